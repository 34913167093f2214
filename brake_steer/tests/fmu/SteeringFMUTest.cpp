#include "brake_steer/Steering.h"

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


using tSteerNew = void*(tInfo*, tSteeringCfgIF*, const char*);
using tSteerCalc = int(void*, tSteeringIF*, double);

class SteeringFMU : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        log.emplace();
        FMU_Init();
        fmu_double::Reset();
        SimCore.DeltaT = 0.001;
        Steering_Init();   /* registers the proxy */
        inf = InfoCreate();
        InfoSetString(inf, "Steering.Kind", "EPS");
        fmuParams = InfoCreate();
    }
    void TearDown() override
    {
        InfoDestroy(inf);
        InfoDestroy(fmuParams);
        fmu_double::Reset();
        FMU_Cleanup();
        log.reset();
        Log_Reset();
    }
    const tModelClassDescr& adapter() { return FMU_GetProxy(ModelClass_Steering)->Descr; }
    void* create(tSteeringCfgIF* cfg)
    {
        return Model_SlotFunc<tSteerNew>(&adapter(), MODEL_SLOT_NEW)(inf, cfg, "Steering");
    }

    tInfo* inf = nullptr;
    tInfo* fmuParams = nullptr;
    std::optional<fmu_double::LogLines> log;
};

TEST_F(SteeringFMU, Declarations)
{
    const tFMU_Proxy* p = FMU_GetProxy(ModelClass_Steering);
    ASSERT_TRUE(p->Registered);
    const struct {
        const char* name;
        int flags;
        const char* unit;
        unsigned type;
        int offset;
    } cases[] = {
        {"CfgIF.Ang", FMU_IFVAR_PARAM, "rad", DDT_Double, 0},
        {"CfgIF.SInputKind", FMU_IFVAR_PARAM, "", DDT_Int, 0},
        {"SteerBy", FMU_IFVAR_IN, "", DDT_Int, (int)offsetof(tSteeringIF, SteerBy)},
        {"WhlAng", FMU_IFVAR_IN | FMU_IFVAR_OUT, "rad", DDT_Double, (int)offsetof(tSteeringIF, WhlAng)},
        {"WhlTrqStatic", FMU_IFVAR_OUT, "Nm", DDT_Double, (int)offsetof(tSteeringIF, WhlTrqStatic)},
        {"AssistTrqPin_Ext", FMU_IFVAR_IN, "Nm", DDT_Double, (int)offsetof(tSteeringIF, AssistTrqPin_Ext)},
        {"R.Inert", FMU_IFVAR_IN, "kg", DDT_Double, (int)offsetof(tSteeringIF, R.Inert)},
        {"R.iSteer2q", FMU_IFVAR_OUT, "", DDT_Double, (int)offsetof(tSteeringIF, R.iSteer2q)},
        {"L.qpp", FMU_IFVAR_OUT, "m/s^2", DDT_Double, (int)offsetof(tSteeringIF, L.qpp)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tFMU_IFVar* v = FMU_FindIFVar(p->Var, c.name, ~0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->Flags, c.flags);
        EXPECT_STREQ(v->Unit, c.unit);
        EXPECT_EQ(v->Type, c.type);
        EXPECT_EQ(v->Offset, c.offset);
    }
    EXPECT_EQ(p->nVar, 4 + 15 + 16 - 7);   /* seven names both ways */
    ASSERT_EQ(p->nCfg, 2);
    EXPECT_STREQ(p->Cfg[0].Name, "Steering.SInputKind");
    EXPECT_STREQ(p->Cfg[1].Name, "Steering.PrefByDriver");
    EXPECT_EQ(p->Cfg[0].Doc->Count, 4);
}

TEST_F(SteeringFMU, NewReadsTheInputKindsFromTheFMUParameters)
{
    tSteeringCfgIF cfg {0.1, -1, 0, 0};
    EXPECT_EQ(create(&cfg), nullptr);
    EXPECT_TRUE(log->Has("Internal error, FMU lookup failed: Steering::EPS"));

    fmu_double::AddEntry(ModelClass_Steering, "EPS", nullptr, fmuParams);
    InfoSetString(fmuParams, "Steering.SInputKind", "AngleAndTorque");
    InfoSetString(fmuParams, "Steering.PrefByDriver", "Torque");
    void* inst = create(&cfg);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(cfg.SInputKind, SteerInput_AngleAndTorque);
    EXPECT_EQ(cfg.PrefByDriver, 1);
    fmu_double::Instance* rec = fmu_double::Last();
    EXPECT_EQ(rec->prefix, "Steering");
    EXPECT_EQ(rec->dt, 0.001);
    EXPECT_EQ(*static_cast<int32_t*>(rec->addr.at("CfgIF.SInputKind")), SteerInput_AngleAndTorque);
    EXPECT_EQ(*static_cast<int32_t*>(rec->addr.at("CfgIF.PrefByDriver")), 1);
    EXPECT_EQ(*static_cast<double*>(rec->addr.at("CfgIF.PosSign")), -1);
    EXPECT_EQ(*static_cast<double*>(rec->addr.at("CfgIF.Ang")), cfg.Ang);
    EXPECT_NE(rec->addr.at("CfgIF.Ang"), &cfg.Ang);   /* the instance's own record */

    fmu_double::SetStep([](fmu_double::Instance&, double, void* io) {
        static_cast<tSteeringIF*>(io)->L.q = 0.02;
        return 0;
    });
    tSteeringIF IF {};
    auto calc = Model_SlotFunc<tSteerCalc>(&adapter(), MODEL_SLOT_CALC);
    EXPECT_EQ(calc(inst, &IF, 0.001), 0);
    EXPECT_EQ(IF.L.q, 0.02);
    fmu_double::FailSteps(true);
    EXPECT_EQ(calc(inst, &IF, 0.001), -1);
    Model_DeleteFunc(&adapter())(inst);
    EXPECT_EQ(fmu_double::LiveCount(), 0);

    /* an input kind the steering does not know fails New before any instance is made */
    InfoSetString(fmuParams, "Steering.SInputKind", "Force");
    log->Clear();
    EXPECT_EQ(create(&cfg), nullptr);
    EXPECT_TRUE(log->Has("Steering: 'Force' is not a valid steering input kind"));
    EXPECT_EQ(fmu_double::Instances().size(), 1u);
}

}  // namespace
