/*
 * The hybrid control kinds stepped through PTControl_Calc on the powertrain records, the
 * measurements set by hand: configuration checks, the mode sequences of engine stop and start
 * and the torque requests.
 */
#include "ptHybridFixture.h"

namespace {

class PTHybCtl : public PTHybridCtlFixture {
protected:
    void SetUp() override
    {
        PTHybridCtlFixture::SetUp();
        PTControl_Micro_Register();
    }
    /* A control kind on an automatic gearbox with converter and a closed engine clutch. */
    int newCtl(PTParams& p, const char* kind, int ptKind = PTKind_Generic)
    {
        powerTrain.PT.CfgIF.PTKind = ptKind;
        powerTrain.PT.CfgIF.GBKind = GBKind_AutoWithManual;
        powerTrain.GearBox.CfgIF.ClKind = ClKind_Converter;
        return PTHybridCtlFixture::newCtl(p, kind);
    }
};

TEST_F(PTHybCtl, MicroRefusesOtherLayouts)
{
    struct Case {
        int ptKind, clKind, isgLevel;
        const char* msg;
    } const cases[] = {
        {PTKind_HEV_Parallel_P2, ClKind_Closed, 0, "PowerTrain.Control Micro: supports only Generic or Parallel P1 powertrain"},
        {PTKind_Generic, ClKind_Friction, 0,
         "PowerTrain.Control Micro with an automatic gearbox only supports a closed clutch for K0 clutch"},
        {PTKind_HEV_Parallel_P1, ClKind_Closed, 1, "PowerTrain.Control Micro: supports only ISG motor on low voltage"},
    };
    for (const Case& c : cases) {
        powerTrain.Clutch.CfgIF.ClKind = c.clKind;
        powerTrain.ISG.CfgIF.Level = c.isgLevel;
        PTParams p;
        PTLog log;
        EXPECT_EQ(newCtl(p, "Micro", c.ptKind), -1);
        EXPECT_TRUE(log.has(c.msg)) << log.all();
        EXPECT_EQ(powerTrain.Control.K.Inst, nullptr);
    }
    powerTrain.Clutch.CfgIF.ClKind = ClKind_Closed;
    powerTrain.ISG.CfgIF.Level = 0;
    PTParams p;
    ASSERT_EQ(newCtl(p, "Micro", PTKind_HEV_Parallel_P1), 0);
    /* no accessory state: the machine goes from PowerOff straight to PowerOn */
    EXPECT_EQ(ptControl.OSMCfg.Func_used[OSMFunc_PowerAcc], 0);
    EXPECT_EQ(ptControl.OSMCfg.Func_used[OSMFunc_Drive], 1);
    EXPECT_EQ(powerTrain.Control.CfgIF.Velocity_max, -1.0);   /* no ISG map */
}

/* Standing with the brake pressed: the stop follows after EngStop.tObsv of engine drive;
 * releasing the brake starts again after EngStart.tObsv and, standing, goes straight to
 * engine drive. */
TEST_F(PTHybCtl, MicroStopsAtStandstillAndRestarts)
{
    PTParams p;
    ASSERT_EQ(newCtl(p, "Micro"), 0);
    toDrive();
    In().Brake = 1.0;
    PowerTrain.EngineCUIF.rotv = 0.0;   /* the engine stops as soon as it is told */
    const int nStop = until([] { return mode() != StratMode_EngDrive; });
    EXPECT_NEAR(nStop, 1000, 2);
    EXPECT_EQ(mode(), StratMode_StartStop);   /* the stop was done at once */
    EXPECT_EQ(C().StrategyMode, StratMode_StartStop);
    EXPECT_EQ(C().EngineOut.Load, 0.0);
    EXPECT_EQ(C().ISGOut.Trq_trg, PT_NOTSET);
    PowerTrain.EngineCUIF.Engine_on = 0;
    PTControl_Calc(0.001);
    EXPECT_EQ(mode(), StratMode_StartStop);

    In().Brake = 0.0;
    const int nStart = until([] { return mode() == StratMode_EngStart; });
    EXPECT_NEAR(nStart, 200, 2);
    EXPECT_EQ(C().ISGOut.Load, 1.0);   /* the ISG cranks */
    PowerTrain.EngineCUIF.Engine_on = 1;
    PTControl_Calc(0.001);
    EXPECT_EQ(mode(), StratMode_EngDrive);
    EXPECT_EQ(C().GearBoxOut.Clutch_dis.Pos, PT_NOTSET);
}

TEST_F(PTHybCtl, MicroModeSequencesByManualTarget)
{
    PTParams p;
    p.set("PowerTrain.Control.Coasting.EngineOn", "1");
    ASSERT_EQ(newCtl(p, "Micro"), 0);
    toDrive();
    In().Brake = 0.0;
    In().Velocity = 10.0;
    PowerTrain.EngineCUIF.rotv = 150.0;
    ptControl.SetManual = 1;
    /* from Boost an engine-off target first leads to engine drive, the stop only later */
    ptControl.StrategyMode_trg = StratMode_Boost;
    PTControl_Calc(0.001);
    EXPECT_EQ(mode(), StratMode_Boost);
    ptControl.StrategyMode_trg = StratMode_StartStop;
    PTControl_Calc(0.001);
    EXPECT_EQ(mode(), StratMode_EngDrive);
    EXPECT_NEAR(until([] { return mode() == StratMode_EngStop; }), 1000, 2);

    /* Coasting with the engine kept on is reached from the stop at once ... */
    ptControl.StrategyMode_trg = StratMode_Coasting;
    PTControl_Calc(0.001);
    EXPECT_EQ(mode(), StratMode_Coasting);
    /* ... and a StartStop target then stops the engine without observation */
    ptControl.StrategyMode_trg = StratMode_StartStop;
    PTControl_Calc(0.001);
    EXPECT_EQ(mode(), StratMode_EngStop);
    PowerTrain.EngineCUIF.rotv = 0.0;
    PTControl_Calc(0.001);
    EXPECT_EQ(mode(), StratMode_StartStop);
}

TEST_F(PTHybCtl, MicroOutsideRequestWinsOverTheTransmission)
{
    PTParams p;
    ASSERT_EQ(newCtl(p, "Micro"), 0);
    toDrive();
    In().Brake = 0.0;
    In().Velocity = 10.0;
    struct Case {
        double tcu, ext, want;
    } const cases[] = {
        {500.0, 100.0, 100.0}, {500.0, PT_NOTSET, 300.0}, {PT_NOTSET, -80.0, -40.0},
    };
    for (const Case& k : cases) {
        PowerTrain.TransmCUIF.GearBoxOut.Trq_DriveSrc_trg = k.tcu;
        In().DriveSrcIn[0].Trq_trg = k.ext;
        PTControl_Calc(0.001);
        ASSERT_EQ(mode(), StratMode_EngDrive);
        EXPECT_EQ(C().EngineOut.Trq_trg, k.want) << k.tcu << " " << k.ext;
        EXPECT_EQ(C().ISGOut.Trq_trg, 0.0);
    }
}

} // namespace
