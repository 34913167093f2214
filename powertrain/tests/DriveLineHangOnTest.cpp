/* The hang-on drive lines Gen2p2Front / Gen2p2Rear (opening above "rotv_open", the sign rule
 * and the 10 % smoothing of a coupling that cannot lock, the mean ratio and the speed balance
 * at h = iF / iR) and GenAxle (its source layouts and their messages, direct wheel drive). */
#include "powertrain/components/DriveLineGen.h"
#include "powertrain/tests/ptTestKinds.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class DLHangOn : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        /* a test before may have left its generic drive line behind the cleared class record */
        DriveLine_Gen_Delete(&MyDLGeneric);
        Model_Init();
        PowerTrain_RegisterAll();
        PowerTrain.OSRate = 1;
        Vehicle.v = 10.0;
    }
    void TearDown() override
    {
        PTDriveLine_Delete();
        for (int id = InfoParamId_PTGenCoupling_Front; id <= InfoParamId_PTGenCoupling_CenterRear; id++)
            InfoParam_Bind(id, nullptr);
        PTFixture::TearDown();
    }
    int make(PTParams& p, const char* kind)
    {
        PTDriveLine_Delete();
        tPTDriveLineCfgIF& cfg = powerTrain.DriveLine.CfgIF;
        cfg = tPTDriveLineCfgIF{};
        cfg.nWheels = 4;
        cfg.iDiff_mean = 2.5;
        for (double& I : cfg.Wheel_Iyy)
            I = 1.0;
        p.set("PowerTrain.DL.Kind", kind);
        return PTDriveLine_New(p.inf);
    }
    static PTParams& diffs(PTParams& p)
    {
        p.set("PowerTrain.DL.FDiff.i", "4.0").set("PowerTrain.DL.FDiff.I_in", "0.01").set("PowerTrain.DL.FDiff.I_out", "0.01");
        return p.set("PowerTrain.DL.RDiff.i", "3.0").set("PowerTrain.DL.RDiff.I_in", "0.01").set("PowerTrain.DL.RDiff.I_out", "0.01");
    }
    /* Both axles, a hang-on of ratio h with a Visco coupling of torque table trq. */
    static PTParams& hangOn(PTParams& p, const char* h, std::vector<const char*> trq)
    {
        diffs(p).set("PowerTrain.DL.HangOn.i", h).set("PowerTrain.DL.HangOn.I_in", "0.01").set("PowerTrain.DL.HangOn.I_out", "0.01");
        return p.set("PowerTrain.DL.HangOn.Cpl.Kind", "Visco").text("PowerTrain.DL.HangOn.Cpl.Trq_drotv", trq);
    }
    static tPTDriveLineIF& IF() { return PowerTrain.DriveLineIF; }
    static void wheels(double front, double rear)
    {
        const double w[PT_NWHEELS] = {front, front, rear, rear};
        ASSERT_EQ(PTDriveLine_StartCond(w), 0);
    }
    static void step() { ASSERT_EQ(PTDriveLine_CalcStep(0.001, 0), 0); }
};

TEST_F(DLHangOn, OpensAboveRotvOpenOnlyWhenTheSecondaryIsFaster)
{
    struct Case {
        const char* rotvOpen;   /* nullptr: the default */
        double front, rear;
        int open;
    } const cases[] = {
        {"1", 10.0, 12.0, 1},     /* rear faster, above the opening speed */
        {nullptr, 10.0, 12.0, 0}, /* the default opening speed is never reached */
        {"1", 12.0, 10.0, 0},     /* front faster: the coupling works */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotvOpen ? c.rotvOpen : "default");
        PTParams p;
        hangOn(p, "1.3333333333333333", {"0 20", "100 20"});
        if (c.rotvOpen)
            p.set("PowerTrain.DL.HangOn.rotv_open", c.rotvOpen);
        ASSERT_EQ(make(p, "Gen2p2Front"), 0);
        EXPECT_EQ(powerTrain.DriveLine.CfgIF.DriveSourcePos[0], DSrcPos_Center);
        wheels(c.front, c.rear);
        step();   /* the hang-on input speed comes from the previous sub-step */
        step();
        const tDLGenHangOn& H = MyDLGeneric.HangOn;
        EXPECT_EQ(H.Open, c.open);
        EXPECT_NEAR(H.drotv_Diff2o, 3.0 * (c.front - c.rear), 0.05);
        EXPECT_EQ(H.Cpl.IF.drotv_A2B, c.open ? 0.0 : H.drotv_Diff2o);
    }
}

TEST_F(DLHangOn, WrongSignTurnedAndTenPercentPerSubStep)
{
    PTParams p;
    /* a characteristic of the wrong sign: -50 Nm at any positive speed difference */
    hangOn(p, "1.3333333333333333", {"0 -50", "100 -50"});
    ASSERT_EQ(make(p, "Gen2p2Front"), 0);
    wheels(12.0, 10.0);
    for (int k = 1; k <= 10; k++) {
        step();
        /* the front stays faster: the torque is turned to +50 and approached by 10 % */
        EXPECT_NEAR(MyDLGeneric.HangOn.Trq_Cpl2B, 50.0 * (1.0 - std::pow(0.9, k)), 1e-9) << k;
    }
    EXPECT_GT(MyDLGeneric.HangOn.drotv_Diff2o, 0.0);
}

TEST_F(DLHangOn, MatchedRatioBalancesAndGivesTheMeanRatio)
{
    struct Case {
        const char* kind;
        const char* h;
        double iMean;
    } const cases[] = {
        {"Gen2p2Front", "1.3333333333333333", 4.0},   /* (h iR + iF) / 2 */
        {"Gen2p2Rear", "0.75", 3.0},                  /* (iF h + iR) / 2 */
        {"Gen2p2Front", "2", 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PTParams p;
        hangOn(p, c.h, {"0 0", "10 100"});
        ASSERT_EQ(make(p, c.kind), 0);
        EXPECT_NEAR(powerTrain.DriveLine.CfgIF.iDiff_mean, c.iMean, 1e-12);
        if (c.iMean == 5.0)
            continue;
        wheels(10.0, 10.0);
        step();
        step();
        EXPECT_NEAR(MyDLGeneric.HangOn.drotv_Diff2o, 0.0, 1e-12);
        EXPECT_NEAR(MyDLGeneric.HangOn.Trq_Cpl2B, 0.0, 1e-9);
        EXPECT_NEAR(IF().WheelOut[0].rotv, 10.0, 1e-12);
    }
}

TEST_F(DLHangOn, GenAxleLayoutsAndMessages)
{
    struct Case {
        const char* front;
        const char* rear;
        const char* message;   /* nullptr: the New succeeds */
        int pos[3];
        double iMean;
    } const cases[] = {
        {"Diff 0", "Wheel 1 2", nullptr, {DSrcPos_Front, DSrcPos_RL, DSrcPos_RR}, 4.0},
        {"Shaft 1 0", "Diff 2", nullptr, {DSrcPos_FR, DSrcPos_FL, DSrcPos_Rear}, 1.0},
        {"no", "no", nullptr, {0, 0, 0}, 2.5},
        {"no", "Wheel 1 1", "DriveLine GenAxle: drive source 1 placed on both wheels", {}, 0},
        {"no", "Shaft 4 1", "DriveLine GenAxle: drive source 4 must be between 0 and 3", {}, 0},
        {"Diff 1", "Wheel 1 2", "DriveLine GenAxle: drive source 1 is used twice", {}, 0},
        {"Diff 7", "no", "DriveLine GenAxle: drive source 7 must be between 0 and 3", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.front) + " / " + c.rear);
        PTParams p;
        diffs(p).set("PowerTrain.DL.FAxle.DrvSrc", c.front).set("PowerTrain.DL.RAxle.DrvSrc", c.rear);
        PTLog log;
        const int rv = make(p, "GenAxle");
        if (c.message) {
            EXPECT_LT(rv, 0);
            EXPECT_TRUE(log.has(c.message)) << log.all();
            continue;
        }
        ASSERT_EQ(rv, 0) << log.all();
        const tPTDriveLineCfgIF& cfg = powerTrain.DriveLine.CfgIF;
        for (int s = 0; s < 3; s++)
            EXPECT_EQ(cfg.DriveSourcePos[s], c.pos[s]) << s;
        EXPECT_EQ(cfg.iDiff_mean, c.iMean);
    }
}

TEST_F(DLHangOn, GenAxleWheelModeAndFreeAxle)
{
    PTParams p;
    diffs(p).set("PowerTrain.DL.FAxle.DrvSrc", "no").set("PowerTrain.DL.RAxle.DrvSrc", "Wheel 1 2");
    ASSERT_EQ(make(p, "GenAxle"), 0);
    wheels(8.0, 5.0);
    IF().DriveIn[1].Trq_in = 100.0;
    IF().DriveIn[1].Inert_in = 0.1;
    PowerTrain.IF.WheelIn[0].Trq_T2W = 10.0;
    step();
    /* the source reports the wheel before the step; the wheel carries source and inertia */
    EXPECT_EQ(IF().DriveOut[1].rotv_in, 5.0);
    EXPECT_NEAR(IF().WheelOut[2].rotv, 5.0 + 100.0 / 1.1 * 0.001, 1e-12);
    EXPECT_EQ(IF().WheelOut[2].Trq_Drive, 100.0);
    EXPECT_EQ(IF().DriveOut[1].i_D2W[2], 1.0);
    EXPECT_EQ(IF().DriveOut[2].i_D2W[3], 1.0);
    /* the front axle rolls freely under its load */
    EXPECT_NEAR(IF().WheelOut[0].rotv, 8.0 + 10.0 * 0.001, 1e-12);
    EXPECT_EQ(IF().WheelOut[1].rotv, 8.0);
}

} // namespace
