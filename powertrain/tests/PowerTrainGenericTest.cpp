/* The Generic kind with test kinds of every component class: its sub-step order, the crank-to-
 * wheel ratios for the control unit, the start conditions and the retarder; with the demo car's
 * own kinds, the first sub-step that asks each class against one that steps them all. */
#include "powertrain/tests/ptTestKinds.h"

#include "maneuver/VehicleControl.h"
#include "maneuver/VhclOperator.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class PTGeneric : public PTFixture {
protected:
    void newGeneric(PTParams& p)
    {
        p.genericKeys();
        PTLog log;
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
        ASSERT_EQ(powerTrain.PT.K.Inst, static_cast<void*>(&MyPTGeneric));
    }
};

TEST_F(PTGeneric, ControlOnceThenFiveSubStepsInOrder)
{
    PTParams p;
    newGeneric(p);
    Tk.trace.clear();
    ASSERT_EQ(PowerTrain_Calc(0.001), 0);
    std::vector<std::string> want = {"Ctl 0.001"};
    for (int s = 0; s < 5; s++)
        for (const char* c : {"ECU", "Eng", "MCU", "Mot", "TCU", "Cl", "GB", "DL"})
            want.push_back(std::string(c) + " 0.0002");
    EXPECT_EQ(Tk.trace, want);
    EXPECT_EQ(PowerTrain.OSRate, 5);
    /* what the Generic New copied into the configuration and the vehicle */
    const tPowerTrainCfgIF& cfg = powerTrain.PT.CfgIF;
    EXPECT_EQ(cfg.PTKind, PTKind_Generic);
    EXPECT_EQ(cfg.DL_iDiff_mean, 4.1);
    EXPECT_EQ(cfg.nFGears, 2);
    EXPECT_EQ(Vehicle.iFGear[2], 1.5);
    EXPECT_EQ(Vehicle.iBGear[1], -3.0);
    EXPECT_EQ(Vehicle.GBKind, GBKind_Manual);
    EXPECT_EQ(PowerTrain.IF.DL_iDiff_mean, 4.1);
    /* the model-check report needs an open report */
    EXPECT_EQ(PowerTrain_Generic_ModelCheck(&MyPTGeneric, nullptr), -1);
}

TEST_F(PTGeneric, CrankToWheelRatiosByStartElements)
{
    struct Case {
        int clKind;
        double clRatio;
        int gbClKind;
        double gbClRatio;
        double want;
    } const cases[] = {
        {ClKind_Closed, 1.0, ClKind_Closed, 1.0, 3.5 * 2.0},
        {ClKind_Open, 1.0, ClKind_Closed, 1.0, 0.0},
        {ClKind_Converter, 1.5, ClKind_Closed, 1.0, 3.5 * 2.0 * 1.5},
        {ClKind_Friction, 1.5, ClKind_Converter, 1.2, 3.5 * 2.0 * 1.2},
        {ClKind_Closed, 1.0, ClKind_Open, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clKind * 10 + c.gbClKind);
        Tk.clKind = c.clKind;
        Tk.clutchRatio = c.clRatio;
        Tk.gbClKind = c.gbClKind;
        Tk.gbClutchRatio = c.gbClRatio;
        PTParams p;
        newGeneric(p);
        /* the ratios of the previous cycle's components reach the control unit */
        PowerTrain_Calc(0.001);
        PowerTrain_Calc(0.001);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(PowerTrain.ControlIF.ISGIn.i_M2W[i], c.want, 1e-12) << i;
        PowerTrain_Delete();
    }
}

TEST_F(PTGeneric, StartConditionsReachTheComponents)
{
    struct Case {
        double v0;         /* the manoeuvre's start speed */
        int gbKind;
        double engine, gbOut, clutchPos;
    } const cases[] = {
        {10.0, GBKind_Manual, 150.0, 40.0, 1.0},
        {10.0, GBKind_AutoWithManual, 150.0, 40.0, 1.0},
        {0.3, GBKind_Manual, 77.0, 12.0, 1.0},   /* slow: the powertrain's own speeds */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v0 * 10 + c.gbKind);
        Tk.gbKind = c.gbKind;
        PTParams p;
        newGeneric(p);
        DrivMan.Init.GearNo = 2;
        DrivMan.Init.Velocity = c.v0;
        DrivMan.Init.Clutch = c.gbKind == GBKind_Manual ? 1.0 : 0.0;
        Vehicle.EngRotvStart = 150.0;
        Vehicle.DriveRotvStart = 40.0;
        for (int i = 0; i < 4; i++)
            Vehicle.WhlRotvStart[i] = 30.0 + i;
        PowerTrain.ClutchIF.rotv_in = 77.0;
        PowerTrain.GearBoxIF.rotv_out = 12.0;
        SimCore.State = SCState_StartLastCycle;
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
        ASSERT_EQ(Tk.dlStart.size(), 8u);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(Tk.dlStart[i], 30.0 + i);
        EXPECT_EQ(Tk.clStart.Pos, c.clutchPos);
        EXPECT_EQ(Tk.clStart.rotv, c.engine);
        EXPECT_EQ(Tk.gbStart.GearNo, 2);
        EXPECT_EQ(Tk.gbStart.rotv_out, c.gbOut);
        EXPECT_EQ(Tk.gbStart.Flag, 1.0);
        EXPECT_EQ(Tk.gbStart.Engine_rotv, c.engine);
        EXPECT_EQ(Tk.tcuStart, 2);
        /* without a manual mode in the transmission control unit an automatic one runs without */
        EXPECT_EQ(Vehicle.GBKind, c.gbKind == GBKind_AutoWithManual ? GBKind_AutoNoManual : c.gbKind);
        PowerTrain_Delete();
        SimCore.State = SCState_Simulate;
    }
    /* a manual gearbox takes the start clutch pedal */
    PTParams p;
    newGeneric(p);
    DrivMan.Init.Clutch = 0.0;
    SimCore.State = SCState_StartLastCycle;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(Tk.clStart.Pos, 0.0);
}

TEST_F(PTGeneric, RetarderWithoutMapFailsTheNew)
{
    PTParams p;
    p.genericKeys().set("PowerTrain.Retarder.Active", "1");
    PTLog log;
    EXPECT_EQ(PowerTrain_New(p.inf, {}), -1);
    EXPECT_TRUE(log.has("PowerTrain.Retarder.Data")) << log.all();
    EXPECT_NE(powerTrain.PT.K.Inst, static_cast<void*>(&MyPTGeneric));   /* the Dummy runs */
}

TEST_F(PTGeneric, RetarderOpposesTheShaftInTheNextSubStep)
{
    struct Case {
        int stage;
        double speed;   /* rad/s at the gearbox output */
        double trq;
    } const cases[] = {{1, -10.0, 800.0}, {1, 10.0, -800.0}, {0, -10.0, 0.0}, {2, -10.0, 1600.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage * 100 + c.speed);
        PTParams p;
        p.set("PowerTrain.Retarder.Active", "1").set("PowerTrain.Retarder.Ratio", "2");
        p.text("PowerTrain.Retarder.Data", {"0 0 0", "0 1 400", "0 2 800", "2000 0 0", "2000 1 400", "2000 2 800"});
        newGeneric(p);
        Tk.dlOutSpeed = c.speed;
        PowerTrain_Calc(0.001);   /* the output speed is the drive line's */
        PowerTrain.Retarder.Stage = c.stage;
        Tk.dlDriveTrq.clear();
        PowerTrain_Calc(0.001);
        EXPECT_NEAR(PowerTrain.Retarder.Trq_R2GB_Out, c.trq, 1e-6);
        EXPECT_EQ(PowerTrain.Retarder.Trq_R2GB_In, 0.0);
        ASSERT_EQ(Tk.dlDriveTrq.size(), 5u);
        EXPECT_EQ(Tk.dlDriveTrq[0], 0.0);   /* last cycle's stage 0 */
        for (int s = 1; s < 5; s++)
            EXPECT_NEAR(Tk.dlDriveTrq[s], c.trq, 1e-6) << s;
        PowerTrain_Delete();
    }
}

TEST_F(PTGeneric, ExternalTorquesReachEverySourceInEverySubStep)
{
    PTParams p;
    newGeneric(p);
    PowerTrain.GearBox.Trq_Ext2GB_Out = 0.0;
    std::array<double, PT_NDRIVESRC> ext = {1.5, 2.0, -0.0, -3.0, 0.0, 7.25, 1e300, -1e-300};
    for (int cycle = 0; cycle < 3; cycle++) {
        SCOPED_TRACE(cycle);
        for (int k = 0; k < PT_NDRIVESRC; k++)
            PowerTrain.DL.Trq_ext[k] = ext[k];
        PowerTrain.GearBoxIF.Trq_out = 10.0 * (cycle + 1);
        Tk.dlSrcTrq.clear();
        ASSERT_EQ(PowerTrain_Calc(0.001), 0);
        ASSERT_EQ(Tk.dlSrcTrq.size(), 5u);
        for (int s = 0; s < 5; s++)
            for (int k = 0; k < PT_NDRIVESRC; k++) {
                /* a cleared source plus its external torque: -0 comes out as +0 */
                const double want = (k == 0 ? PowerTrain.GearBoxIF.Trq_out : 0.0) + ext[k];
                EXPECT_EQ(std::bit_cast<uint64_t>(Tk.dlSrcTrq[s][k]), std::bit_cast<uint64_t>(want))
                    << "sub-step " << s << " source " << k;
            }
        /* the next cycle's external torques replace this one's in all its sub-steps */
        for (double& e : ext)
            e = -2.0 * e + cycle;
    }
}

TEST_F(PTGeneric, SubStepCountAdaptsOnlyInSimulateAndEndIdleGet)
{
    PTParams p;
    newGeneric(p);
    tDynOSRate& r = MyPTGeneric.DynOSRate;
    r.Active = 1;
    r.OSRateMin = 1;
    r.OSRateMax = 100;
    r.StabCountReq = 0;
    SimCore.State = SCState_StartSim;
    PowerTrain_Calc(0.001);
    PowerTrain_Calc(0.001);
    EXPECT_EQ(r.OSRate, 5);
    SimCore.State = SCState_EndIdleGet;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(PowerTrain.OSRate, 5);   /* the count of the cycle just run */
    EXPECT_EQ(r.OSRate, 4);
}

/* The demo car's powertrain with its own kinds, idling in neutral with the clutch pedal down:
 * once the idle settles its cycles repeat the engine side, and each first sub-step after such a
 * cycle asks class by class before stepping. */
class PTGenericIdle : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        Model_Init();
        PowerTrain_RegisterAll();
        VhclOperator_Register_ZOROperator();
        tr_ = InfoCreate();
    }
    void TearDown() override
    {
        VhclOperator_Delete();
        PTFixture::TearDown();
        InfoDestroy(tr_);
    }
    struct Run {
        std::vector<tPowerTrain> after;   /* the record after each idle cycle */
        int asked = 0;                    /* cycles that went in with the ask allowed */
    };
    /* A fresh powertrain started to Drive, then idled for nCycles; without ask, each cycle
     * goes in as if the last had not repeated (its first sub-step steps every class). */
    void idle(bool ask, int nCycles, Run& r)
    {
        PTParams p;
        PTLog log;
        ASSERT_EQ(InfoRead(nullptr, p.inf, KS_TEST_DATA_DIR "/../../../examples/demo/Data/Vehicle/DemoCar"), 0);
        std::memset(&PowerTrain, 0, sizeof PowerTrain);
        DrivMan = tDrivMan{};
        VehicleControl = tVehicleControl{};
        ASSERT_EQ(PowerTrain_New(p.inf, {}), 0) << log.all();
        ASSERT_EQ(VhclOperator_New(tr_), 0) << log.all();
        ASSERT_GT(MyPTGeneric.DynOSRate.OSRate, 2);
        DrivMan.OperatorActive = 1;
        DrivMan.OperationState_trg = PTOperState_Drive;
        DrivMan.Clutch = 1.0;
        const double dt = SimCore.DeltaT;
        for (int i = 0; i < 5000 && PowerTrain.IF.OperationState != PTOperState_Drive; i++) {
            VhclOperator_Calc(dt);
            VehicleControl_Calc();
            PowerTrain_Calc(dt);
        }
        ASSERT_EQ(PowerTrain.IF.OperationState, PTOperState_Drive) << log.all();
        for (int i = 0; i < nCycles; i++) {
            if (!ask)
                MyPTGeneric.EngineSideRepeated = 0;
            r.asked += MyPTGeneric.EngineSideRepeated;
            VhclOperator_Calc(dt);
            VehicleControl_Calc();
            VehicleControl.GearNo = 0;
            PowerTrain_Calc(dt);
            r.after.push_back(PowerTrain);
        }
        EXPECT_EQ(log.errors(), 0) << log.all();
        VhclOperator_Delete();
        PowerTrain_Delete();
    }
    tInfo* tr_ = nullptr;
};

TEST_F(PTGenericIdle, AskedFirstSubStepsWriteWhatFullStepsWrite)
{
    constexpr int nCycles = 400;
    Run asked, stepped;
    idle(true, nCycles, asked);
    idle(false, nCycles, stepped);
    ASSERT_EQ(asked.after.size(), static_cast<size_t>(nCycles));
    ASSERT_EQ(stepped.after.size(), static_cast<size_t>(nCycles));
    EXPECT_GT(asked.asked, nCycles / 2);   /* the idle repeats: the ask path is what runs */
    EXPECT_EQ(stepped.asked, 0);
    for (int i = 0; i < nCycles; i++)
        ASSERT_EQ(std::memcmp(&asked.after[i], &stepped.after[i], sizeof(tPowerTrain)), 0) << "cycle " << i;
}

} // namespace
