/*
 * Runs the FMU adapters for tires and contact point modifiers through their New, Calc and Delete
 * slots, with a test double in place of real FMUs. The fixture registers both adapters and builds
 * a tire file, and the tests reach the slots through the class descriptor of the proxy. For New to
 * succeed, an entry matching the kind in the tire file must have been added to the double. A step
 * function then plays the FMU by writing to the interface record, and the double's instance record
 * shows prefix, bound addresses and steps taken. Entries, step function and failure switches are
 * shared state outside the fixture, hence the resets.
 */
#include "tire/TireFMU.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "fmu/testing/FMUTestDouble.h"
#include "params/Info.h"
#include "params/StrVec.h"

#include <gtest/gtest.h>

#include <optional>
#include <cstddef>
#include <string>
#include <vector>

namespace {


using tTireNew = void*(tInfo*, const char*, int, int, int);
using tCPModNew = void*(tInfo*, int, int, int);

class TireFMU : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is emptied before the catcher is created, so messages of an earlier test cannot
        // satisfy a check in this one.
        Log_Reset();
        log.emplace();
        // The model and FMU registries must be set up before the two adapters are registered into
        // them further down.
        Model_Init();
        Tire_RegisterAll();
        FMU_Init();
        fmu_double::Reset();
        // New is expected to hand this step size on to the FMU instance, where a test reads it
        // back as dt.
        SimCore.DeltaT = 0.001;
        Tire_FMU_Register();
        TireCPMod_FMU_Register();
        tireFile = InfoCreate();
        InfoSetString(tireFile, "FileIdent", "Kestrion-Tire-RoadUnit 1");
        InfoSetString(tireFile, "KinRollRadius", "0.32");
        fmuParams = InfoCreate();
    }
    void TearDown() override
    {
        InfoDestroy(tireFile);
        InfoDestroy(fmuParams);
        fmu_double::Reset();
        FMU_Cleanup();
        Model_Cleanup();
        // The catcher ends here and not with the fixture object, so that the final log reset runs
        // after it.
        log.reset();
        Log_Reset();
    }
    const tModelClassDescr& adapter(int cls) { return FMU_GetProxy(cls)->Descr; }
    tTireFMU* newTire(int tireNo, int twin)
    {
        // The slot stores an untyped function, so tTireNew must match the adapter's real
        // signature; the compiler cannot check it. The result is null when New refuses.
        auto fNew = Model_SlotFunc<tTireNew>(&adapter(ModelClass_Tire), MODEL_SLOT_NEW);
        return static_cast<tTireFMU*>(fNew(tireFile, "/not/used", tireNo, 1, twin));
    }
    /* as the tire class deletes a kind instance: its common data's extras first */
    void deleteTire(tTireFMU* T)
    {
        // Modifier and road handle hang on T->Common and must go while T still exists. Clearing
        // the pointer keeps the instance's own delete function from seeing a modifier that is
        // already gone.
        TireCPMod_Delete(T->Common.CPMod);
        T->Common.CPMod = nullptr;
        TireCommon_FreeRoad(&T->Common);
        Model_DeleteFunc(&adapter(ModelClass_Tire))(T);
    }

    tInfo* tireFile = nullptr;
    tInfo* fmuParams = nullptr;
    std::optional<fmu_double::LogLines> log;
};

TEST_F(TireFMU, Declarations)
{
    const tFMU_Proxy* p = FMU_GetProxy(ModelClass_Tire);
    const tFMU_IFVar* frc = FMU_FindIFVar(p->Var, "Frc_W.x", FMU_IFVAR_IN);
    ASSERT_NE(frc, nullptr);
    EXPECT_EQ(frc->Flags, FMU_IFVAR_IN | FMU_IFVAR_OUT);
    EXPECT_EQ(frc->Offset, (int)offsetof(tTireIF, Frc_W));
    // Three doubles make up the vector, so the z component lies 2 * 8 = 16 bytes behind its start.
    EXPECT_EQ(FMU_FindIFVar(p->Var, "Trq_W.rz", FMU_IFVAR_OUT)->Offset, (int)offsetof(tTireIF, Trq_W) + 16);
    const tFMU_IFVar* mode = FMU_FindIFVar(p->Var, "TireCalcMode", FMU_IFVAR_IN);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->Type, (unsigned)DDT_UInt);
    EXPECT_EQ(mode->Flags, FMU_IFVAR_IN);
    EXPECT_EQ(FMU_FindIFVar(p->Var, "vBelt", FMU_IFVAR_OUT)->Offset, (int)offsetof(tTireIF, vBelt));
    // Slp is not offered as an input, so a lookup with the input flag finds nothing.
    EXPECT_EQ(FMU_FindIFVar(p->Var, "Slp", FMU_IFVAR_IN), nullptr);
    ASSERT_EQ(p->nCfg, 1);
    EXPECT_STREQ(p->Cfg[0].Name, "Tire.ConsidersCalcMode");
    EXPECT_EQ(p->Cfg[0].Doc->Count, 4);

    const tFMU_Proxy* cp = FMU_GetProxy(ModelClass_TireCPMod);
    // A variable flagged both ways is counted in both sums, so in + out may exceed nVar.
    int in = 0, out = 0;
    for (int i = 0; i < cp->nVar; i++) {
        in += (cp->Var[i].Flags & FMU_IFVAR_IN) ? 1 : 0;
        out += (cp->Var[i].Flags & FMU_IFVAR_OUT) ? 1 : 0;
    }
    EXPECT_EQ(in, 11);
    EXPECT_EQ(out, 11);
    EXPECT_EQ(FMU_FindIFVar(cp->Var, "onRoad", FMU_IFVAR_OUT)->Type, (unsigned)DDT_Int);
    EXPECT_EQ(FMU_FindIFVar(cp->Var, "Nev_0.z", FMU_IFVAR_IN)->Offset, (int)offsetof(tTireCPModIF, Nev_0) + 16);
}

TEST_F(TireFMU, NewBindsTheTireAndFindsItsEntry)
{
    // No entry has been added yet, so New must fail in the lookup. The message names class, tire
    // number and the kind taken from FileIdent.
    EXPECT_EQ(newTire(2, 1), nullptr);
    EXPECT_TRUE(log->Has("Internal error, FMU lookup failed: Tire.2::RoadUnit"));

    fmu_double::AddEntry(ModelClass_Tire, "RoadUnit", nullptr, fmuParams);
    tTireFMU* T = newTire(2, 1);
    ASSERT_NE(T, nullptr);
    const fmu_double::Instance* rec = fmu_double::Last();
    EXPECT_EQ(rec->prefix, "Tire.2");
    EXPECT_EQ(rec->dt, 0.001);
    EXPECT_EQ(T->Common.TireNo, 2);
    EXPECT_EQ(T->Common.KinRollRadius, 0.32);
    // The FMU's configuration variable must be bound to the field inside the instance itself, not
    // to a copy; the values are then read through the bound addresses as 32-bit integers.
    EXPECT_EQ(rec->addr.at("CfgIF.Twin"), &T->Twin);
    EXPECT_EQ(*static_cast<int32_t*>(rec->addr.at("CfgIF.Twin")), 1);
    EXPECT_EQ(*static_cast<int32_t*>(rec->addr.at("CfgIF.TireNo")), 2);
    EXPECT_EQ(*static_cast<int32_t*>(rec->addr.at("CfgIF.Side")), 1);
    deleteTire(T);
    EXPECT_EQ(fmu_double::LiveCount(), 0);

    /* a tire file of another identity is refused by its reader */
    InfoSetString(tireFile, "FileIdent", "Kestrion-Road 1");
    // The entry for the kind still exists, so this refusal comes from the identity and not from
    // the lookup.
    EXPECT_EQ(newTire(2, 0), nullptr);
    fmu_double::FailNew(true);
    // The valid identity is restored before the last attempt, so the null result there comes from
    // the failing instantiation.
    InfoSetString(tireFile, "FileIdent", "Kestrion-Tire-RoadUnit 1");
    EXPECT_EQ(newTire(3, 0), nullptr);
}

TEST_F(TireFMU, CalcModesWithAndWithoutConsidersCalcMode)
{
    fmu_double::SetStep([](fmu_double::Instance&, double, void* io) {
        auto* IF = static_cast<tTireIF*>(io);
        IF->Frc_W[0] = 1000;
        IF->Slp = 0.1;
        return 0;
    });
    // Without the key, or with "0", the FMU is stepped in the simulation mode but not in the
    // preparation and init modes listed. With "1" or "yes" it is stepped in the other modes too.
    const struct {
        const char* considers;   /* value in the FMU's parameter file, nullptr: none */
        int mode;
        bool stepped;
    } cases[] = {
        {nullptr, TireCalcPrepOrientation, false},
        {nullptr, TireCalcInit, false},
        {nullptr, TireCalcSim, true},
        {"0", TireCalcPrepWhlRoad, false},
        {"1", TireCalcPrepOrientation, true},
        {"yes", TireCalcEnd, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.considers ? c.considers : "-") + " " + std::to_string(c.mode));
        fmu_double::Reset();
        // fmuParams outlives the loop pass, so the previous case's value has to be removed for the
        // cases that expect none.
        InfoRemoveKey(fmuParams, "Tire.ConsidersCalcMode");
        if (c.considers)
            InfoSetString(fmuParams, "Tire.ConsidersCalcMode", c.considers);
        fmu_double::AddEntry(ModelClass_Tire, "RoadUnit", nullptr, fmuParams);
        fmu_double::SetStep([](fmu_double::Instance&, double, void* io) {
            static_cast<tTireIF*>(io)->Frc_W[0] = 1000;
            return 0;
        });
        tTireFMU* T = newTire(0, 0);
        ASSERT_NE(T, nullptr);
        tTireIF IF {};
        IF.TireCalcMode = c.mode;
        IF.Rim_rotv = 50;
        // The record is filled with nonzero values, since a zero result could otherwise be just
        // the initial state.
        IF.Frc_W[0] = IF.Frc_W[1] = 7;
        IF.Frc_W[2] = 4000;
        IF.Trq_W[2] = 3;
        IF.Slp = IF.Alpha = IF.TurnSlp = 0.2;
        EXPECT_EQ(Model_CalcFunc(&adapter(ModelClass_Tire))(T, &IF, 0.001), 0);
        // The length of stepDt counts the steps taken; Calc returns 0 whether or not the FMU was
        // stepped.
        EXPECT_EQ(fmu_double::Last()->stepDt.size(), c.stepped ? 1u : 0u);
        EXPECT_EQ(IF.Frc_W[2], 4000);
        if (c.stepped) {
            EXPECT_EQ(IF.Frc_W[0], 1000);
        } else {
            // Without a step the adapter fills in free rolling: belt speed 0.32 * 50 = 16, zero
            // slips and zero forces in the plane, while the load of 4000 stays.
            EXPECT_DOUBLE_EQ(IF.vBelt, 0.32 * 50);
            EXPECT_EQ(IF.rBelt_eff, 0.32);
            EXPECT_EQ(IF.Slp, 0);
            EXPECT_EQ(IF.Alpha, 0);
            EXPECT_EQ(IF.TurnSlp, 0);
            EXPECT_EQ(IF.Frc_W[0], 0);
            EXPECT_EQ(IF.Frc_W[1], 0);
            EXPECT_EQ(IF.Trq_W[2], 0);
        }
        deleteTire(T);
    }

    // The entry of the last loop pass is still in place, so New succeeds and the failure shows up
    // in Calc, as -1.
    fmu_double::FailSteps(true);
    tTireFMU* T = newTire(0, 0);
    tTireIF IF {};
    IF.TireCalcMode = TireCalcSim;
    EXPECT_EQ(Model_CalcFunc(&adapter(ModelClass_Tire))(T, &IF, 0.001), -1);
    deleteTire(T);
}

TEST_F(TireFMU, ContactPointModifier)
{
    const tModelClassDescr& d = adapter(ModelClass_TireCPMod);
    auto fNew = Model_SlotFunc<tCPModNew>(&d, MODEL_SLOT_NEW);
    InfoSetString(tireFile, "TireCPMod.Kind", "Bumps");
    EXPECT_EQ(fNew(tireFile, 5, -1, 0), nullptr);
    // Unlike for a tire, the lookup name and the prefix carry no tire number; it reaches the FMU
    // through CfgIF.TireNo.
    EXPECT_TRUE(log->Has("Internal error, FMU lookup failed: TireCPMod::Bumps"));

    fmu_double::AddEntry(ModelClass_TireCPMod, "Bumps");
    fmu_double::SetStep([](fmu_double::Instance&, double, void* io) {
        // Adding instead of assigning lets the check tell one step from several: from 0, one step
        // gives 0.01 and two would give 0.02.
        static_cast<tTireCPModIF*>(io)->CP_0[2] += 0.01;
        return 0;
    });
    void* inst = fNew(tireFile, 5, -1, 0);
    ASSERT_NE(inst, nullptr);
    fmu_double::Instance* rec = fmu_double::Last();
    EXPECT_EQ(rec->prefix, "TireCPMod");
    EXPECT_EQ(*static_cast<int32_t*>(rec->addr.at("CfgIF.TireNo")), 5);
    EXPECT_EQ(*static_cast<int32_t*>(rec->addr.at("CfgIF.Side")), -1);
    tTireCPModIF IF {};
    EXPECT_EQ(Model_CalcFunc(&d)(inst, &IF, 0.001), 0);
    EXPECT_DOUBLE_EQ(IF.CP_0[2], 0.01);
    fmu_double::FailSteps(true);
    EXPECT_EQ(Model_CalcFunc(&d)(inst, &IF, 0.001), -1);
    // The instance is still owned after a failed step and has to be deleted, which the live count
    // of 0 confirms.
    Model_DeleteFunc(&d)(inst);
    EXPECT_EQ(fmu_double::LiveCount(), 0);
}

}  // namespace
