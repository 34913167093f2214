// The FMU proxies of the brake classes: what they declare, a missing catalogue entry, and an FMU
// control unit and hydraulic system run inside the hydraulic brake with the catalogue double.
#include "brake_steer/BrakeFMU.h"
#include "brake_steer/tests/BrakeTestUtil.h"
#include "fmu/testing/FMUTestDouble.h"
#include "numerics/LinMap.h"

#include <cstddef>
#include <string>

namespace {

struct BrakeFMUFixture : BrakeFixture {
    void SetUp() override
    {
        BrakeFixture::SetUp();
        fmu_double::Reset();
        Model_SetFMULookup(FMU_ModelLookup);
        SimCore.DeltaT = 0.001;
    }
    void TearDown() override
    {
        BrakeFixture::TearDown();
        EXPECT_EQ(fmu_double::LiveCount(), 0);
        fmu_double::Reset();
        Model_SetFMULookup(nullptr);
    }
};

TEST_F(BrakeFMUFixture, ProxiesDeclareTheInterfaceFields)
{
    struct Case {
        int cls;
        const char* name;
        int flags;
        size_t offset;
    };
    const Case cases[] = {
        {ModelClass_Brake, "Trq_DriveSrc_trg.d3", FMU_IFVAR_OUT, offsetof(tBrakeIF, Trq_DriveSrc_trg) + 3 * sizeof(double)},
        {ModelClass_Brake, "Trq_Reg_max.RR", FMU_IFVAR_IN, offsetof(tBrakeIF, Trq_Reg_max) + 3 * sizeof(double)},
        {ModelClass_Brake, "CfgIF.nWheels", FMU_IFVAR_PARAM, 0},
        {ModelClass_HydBrakeSystem, "Valve.V_4", FMU_IFVAR_IN, offsetof(tHydBrakeSystemIF, Valve) + 15 * sizeof(double)},
        {ModelClass_HydBrakeSystem, "pWB.RL", FMU_IFVAR_OUT, offsetof(tHydBrakeSystemIF, pWB) + 2 * sizeof(double)},
        {ModelClass_HydBrakeSystem, "CfgIF.BrakeKind", FMU_IFVAR_PARAM, 0},
        {ModelClass_HydBrakeControl, "Valve.V_4", FMU_IFVAR_OUT, offsetof(tHydBrakeControlIF, Valve) + 15 * sizeof(double)},
        /* the control unit may rewrite the pedal it reads */
        {ModelClass_HydBrakeControl, "Pedal", FMU_IFVAR_IN | FMU_IFVAR_OUT, offsetof(tHydBrakeControlIF, Pedal)},
        {ModelClass_HydBrakeControl, "CfgIF.BrakeKind", FMU_IFVAR_PARAM, 0},
    };
    for (const Case& c : cases) {
        tFMU_Proxy* p = FMU_GetProxy(c.cls);
        ASSERT_TRUE(p && p->Registered) << c.name;
        tFMU_IFVar* v = FMU_FindIFVar(p->Var, c.name, FMU_IFVAR_IN | FMU_IFVAR_OUT | FMU_IFVAR_PARAM);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->Flags, c.flags) << c.name;
        EXPECT_EQ(v->Offset, (int)c.offset) << c.name;
        EXPECT_EQ(v->Addr, nullptr) << c.name;
    }
    /* Four wheels and four drive sources only. */
    tFMU_Proxy* b = FMU_GetProxy(ModelClass_Brake);
    EXPECT_EQ(FMU_FindIFVar(b->Var, "Trq_WB.RL2", FMU_IFVAR_OUT), nullptr);
    EXPECT_EQ(FMU_FindIFVar(b->Var, "Trq_DriveSrc_trg.d4", FMU_IFVAR_OUT), nullptr);
    EXPECT_EQ(b->nVar, 2 + 3 + 4 * 5 + 4);
    EXPECT_EQ(FMU_GetProxy(ModelClass_HydBrakeSystem)->nCfg, 5);
}

TEST_F(BrakeFMUFixture, NewWithoutCatalogueEntryFails)
{
    vhcl = infoWith({{"Brake.System.Kind", "X"}});
    tHydBrakeCfgIF cfg{};
    LogCatcher log;
    EXPECT_EQ(HydBrakeSystem_FMU_New(vhcl, &cfg, "Brake.System.Kind"), nullptr);
    EXPECT_TRUE(log.has("Internal error, FMU lookup failed: Brake.System::X")) << LogCatcher::text();
    EXPECT_TRUE(fmu_double::Instances().empty());
}

TEST_F(BrakeFMUFixture, ControlUnitFMURunsInTheHydraulicBrake)
{
    fmu_double::AddEntry(ModelClass_HydBrakeControl, "CU");
    std::vector<void*> ioSeen;
    fmu_double::SetStep([&](fmu_double::Instance&, double, void* io) {
        ioSeen.push_back(io);
        return 0;
    });
    ASSERT_EQ(make(hydBrakeKeys, {{"Brake.Control.Kind", "CU"}}), 0);
    fmu_double::Instance* inst = fmu_double::Last();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->prefix, "Brake.Control");
    EXPECT_EQ(inst->entry, "CU");
    EXPECT_EQ(inst->dt, 0.001);
    ASSERT_EQ(inst->addr.count("CfgIF.nWheels"), 1u);
    EXPECT_EQ(*static_cast<int*>(inst->addr["CfgIF.nWheels"]), 4);
    EXPECT_EQ(*static_cast<int*>(inst->addr["CfgIF.BrakeKind"]), BrakeKind_Hyd);
    EXPECT_EQ(*static_cast<int*>(inst->addr["CfgIF.VehicleClassId"]), 1);

    EXPECT_EQ(run(3, 0.002, 0.5), 0);
    ASSERT_EQ(inst->stepDt.size(), 3u);
    EXPECT_EQ(inst->stepDt[2], 0.002);
    EXPECT_EQ(ioSeen[0], &Brake.HydCtrl);

    fmu_double::FailSteps(true);
    EXPECT_EQ(Brake_Calc(0.001), -1);
    Brake_Delete();
    EXPECT_TRUE(inst->deleted);
    EXPECT_EQ(inst->userData, nullptr);
}

TEST_F(BrakeFMUFixture, SystemFMUHandsItsStaticMapsToTheControlUnit)
{
    /* The plug-in file lacks the map of wheel RL. */
    tInfo* plug = infoWith({{"Brake.System.Wheel.0.Trq_stat", "0 0 1 1000"},
                            {"Brake.System.Wheel.1.Trq_stat", "0 0 1 1000"},
                            {"Brake.System.Wheel.3.Trq_stat", "0 0 1 500"},
                            {"Brake.System.Ped2pMC", "0 0 1 100"}});
    fmu_double::AddEntry(ModelClass_HydBrakeSystem, "Sys", nullptr, plug);
    ASSERT_EQ(make({{"Brake.Kind", "Hyd"}, {"Brake.System.Kind", "Sys"}}), 0);
    fmu_double::Instance* inst = fmu_double::Last();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->prefix, "Brake.System");
    const tHydBrakeCfgIF* cu = Brake.HydCtrl.CfgIF;
    ASSERT_NE(cu->Trq_stat[0], nullptr);
    EXPECT_EQ(cu->Trq_stat[2], nullptr);
    EXPECT_DOUBLE_EQ(LinMap_Eval(cu->Trq_stat[3], 0.5), 250);
    EXPECT_EQ(Brake.HydSys.CfgIF->MapsOwned, 0);
    EXPECT_EQ(run(2, 0.001, 0.2), 0);
    /* Delete frees the maps (the sanitizer build checks it) and leaves no pointer to them. */
    Brake_Delete();
    EXPECT_TRUE(inst->deleted);
    InfoDestroy(plug);
}

TEST_F(BrakeFMUFixture, BrakeFMUIsTheWholeBrake)
{
    fmu_double::AddEntry(ModelClass_Brake, "Whole");
    fmu_double::SetStep([](fmu_double::Instance&, double, void* io) {
        auto* b = static_cast<tBrakeIF*>(io);
        b->Trq_WB[0] = 123;
        return 0;
    });
    ASSERT_EQ(make({{"Brake.Kind", "Whole"}}), 0);
    EXPECT_EQ(fmu_double::Last()->prefix, "Brake");
    EXPECT_EQ(run(1, 0.001, 0.1), 0);
    EXPECT_EQ(Vehicle.Wheel[0]->Trq_Brake, 123);
}

} // namespace
