/*
 * Checks how the vehicle operator and user driver models are exposed to FMUs, with a test double
 * in place of real ones. Each test initialises a model class, then looks up its ports or registers
 * a named entry and drives New, Calc and Delete against it. The double's entries, step function
 * and failure switch are set through free functions and shared, so the fixture resets them before
 * and after each test.
 */
#include "fmu/testing/FMUTestDouble.h"
#include "maneuver/DrivMan.h"
#include "maneuver/VhclOperator.h"

#include "base/Model.h"
#include "params/Info.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

class ManeuverFMU : public ::testing::Test {
protected:
    void SetUp() override
    {
        fmu_double::Reset();
        FMU_Init();
        inf = InfoCreate();
    }
    void TearDown() override
    {
        InfoDestroy(inf);
        FMU_Cleanup();
        fmu_double::Reset();
    }
    // Searches the class proxy's port list, so the model's Init has to run first. The mask is the
    // port direction that must match; null means no such port.
    const tFMU_IFVar* var(int cls, const char* name, int mask)
    {
        return FMU_FindIFVar(FMU_GetProxy(cls)->Var, name, mask);
    }
    tInfo* inf = nullptr;
};

/* The ports sit on the fields of the interface records. */
TEST_F(ManeuverFMU, PortsAreBoundToTheRecordFields)
{
    VhclOperator_Init();
    struct Case {
        int         cls;
        const char* name;
        int         flag;
        unsigned    type;
        const char* unit;
        // For UserSignal.s3 this is the array's offset plus 3 * sizeof(int), 12 bytes with a
        // 4-byte int. s3 is an input and s4 an output, so the two cases pin where the direction
        // changes.
        size_t      offset;
    } cases[] = {
        {ModelClass_VhclOperator, "Velocity", FMU_IFVAR_IN, DDT_Double, "m/s", offsetof(tVhclOperatorIF, Velocity)},
        {ModelClass_VhclOperator, "OperatorFinished", FMU_IFVAR_OUT, DDT_Char, "",
         offsetof(tVhclOperatorIF, OperatorFinished)},
        {ModelClass_VhclOperator, "Steering.Trq", FMU_IFVAR_OUT, DDT_Double, "Nm",
         offsetof(tVhclOperatorIF, Steering.Trq)},
        {ModelClass_VhclOperator, "UserSignal.s3", FMU_IFVAR_IN, DDT_Int, "",
         offsetof(tVhclOperatorIF, UserSignal) + 3 * sizeof(int)},
        {ModelClass_VhclOperator, "UserSignal.s4", FMU_IFVAR_OUT, DDT_Int, "",
         offsetof(tVhclOperatorIF, UserSignal) + 4 * sizeof(int)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tFMU_IFVar* v = var(c.cls, c.name, c.flag);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Type, c.type);
        EXPECT_STREQ(v->Unit, c.unit);
        EXPECT_EQ(v->Offset, static_cast<int>(c.offset));
    }
    // Found as an output above, the same name must not be found as an input: the mask counts too.
    EXPECT_EQ(var(ModelClass_VhclOperator, "OperatorFinished", FMU_IFVAR_IN), nullptr);
    EXPECT_NE(var(ModelClass_VhclOperator, "CfgIF.StartEngineWithSST", FMU_IFVAR_PARAM), nullptr);
}

/* The instance gets the vehicle configuration bound to its parameters and owns it: Delete
 * frees it (the sanitizer build reports a leak otherwise). */
TEST_F(ManeuverFMU, OperatorInstanceOwnsItsConfiguration)
{
    VhclOperator_Init();
    fmu_double::AddEntry(ModelClass_VhclOperator, "MyOp");
    InfoSetString(inf, "DrivMan.VhclOperator.Kind", "MyOp 1");
    tVhclOperatorCfg cfg{2, 1};
    void* inst = VhclOperator_FMU_New(inf, &cfg, "DrivMan.VhclOperator.Kind");
    ASSERT_NE(inst, nullptr);
    fmu_double::Instance* fi = fmu_double::Last();
    EXPECT_EQ(fi->prefix, "DrivMan.VhclOperator");
    // Presence is asserted first because the next checks read through the stored pointer.
    ASSERT_EQ(fi->addr.count("CfgIF.GearBoxKind"), 1u);
    EXPECT_EQ(*static_cast<int*>(fi->addr["CfgIF.GearBoxKind"]), 2);
    EXPECT_EQ(*static_cast<int*>(fi->addr["CfgIF.StartEngineWithSST"]), 1);

    tVhclOperatorIF io{};
    // The step succeeds only for the address of io, so a 0 from Calc proves that the caller's own
    // record reaches the FMU.
    fmu_double::SetStep([&](fmu_double::Instance&, double, void* rec) { return rec == &io ? 0 : 1; });
    EXPECT_EQ(VhclOperator_FMU_Calc(inst, &io, 0.001), 0);
    fmu_double::FailSteps(true);
    EXPECT_EQ(VhclOperator_FMU_Calc(inst, &io, 0.001), -1);

    VhclOperator_FMU_Delete(inst);
    EXPECT_TRUE(fi->deleted);
    EXPECT_EQ(fi->userData, nullptr);

    fmu_double::LogLines log;
    // No entry named Other was registered, so New must return null and log the key's prefix with
    // the name.
    InfoSetString(inf, "DrivMan.VhclOperator.Kind", "Other 1");
    EXPECT_EQ(VhclOperator_FMU_New(inf, &cfg, "DrivMan.VhclOperator.Kind"), nullptr);
    EXPECT_TRUE(log.Has("Internal error, FMU lookup failed: DrivMan.VhclOperator::Other"));
}

/* The user driver model's FMU steps on the UserDriver record. */
TEST_F(ManeuverFMU, UserDriverInstance)
{
    Model_Init();
    DDict_Init();
    ASSERT_EQ(UserDriver_Init(), 0);
    const tFMU_IFVar* v = var(ModelClass_UserDriver, "Rider_RollAngVel_out", FMU_IFVAR_OUT);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Offset, static_cast<int>(offsetof(tUserDriver, Rider_RollAngVel_out)));
    EXPECT_STREQ(v->Unit, "rad/s");

    fmu_double::AddEntry(ModelClass_UserDriver, "MyDriver");
    // The entry name is the part after the last hyphen, without the trailing number: MyDriver.
    InfoSetString(inf, "FileIdent", "Kestrion-UserDriver-MyDriver 1");
    void* inst = UserDriver_FMU_New(inf, nullptr, "FileIdent");
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(fmu_double::Last()->entry, "MyDriver");
    // Calc takes no record here, so the step checks that it is handed the global UserDriver.
    fmu_double::SetStep([](fmu_double::Instance&, double, void* rec) { return rec == &UserDriver ? 0 : 1; });
    EXPECT_EQ(UserDriver_FMU_Calc(inst, 0.001), 0);
    UserDriver_FMU_Delete(inst);
    EXPECT_EQ(fmu_double::LiveCount(), 0);
    UserDriver_Cleanup();
    DDict_Cleanup();
    Model_Cleanup();
}

} // namespace
