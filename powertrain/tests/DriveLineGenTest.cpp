/* The generic drive lines through the class frame: the axle step against the oracle of
 * dl_axle_oracle.py, the centre differential's split and gears, the coupling kinds, the stick
 * logic, the readers, the stability search, the wheel helpers and the support torques. */
#include "powertrain/components/DriveLineGen.h"
#include "powertrain/tests/ptTestKinds.h"

#include "quantities/DDict.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Runs generic drive lines through PTDriveLine_New and PTDriveLine_CalcStep. The inputs, outputs
// and the drive line itself are globals (PowerTrain, powerTrain, MyDLGeneric), so a value one test
// leaves behind can reach the next; tests that change them put them back or rebuild through make.
class DLGen : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        /* the fixture's test drive line is named Gen4WD: start from the program's registry */
        Model_Init();
        PowerTrain_RegisterAll();
        PowerTrain.OSRate = 1;
        Vehicle.v = 10.0;
    }
    void TearDown() override
    {
        /* the last make's drive line: no later test of another fixture deletes it */
        PTDriveLine_Delete();
        // The parameter sets are locals of the test bodies and no longer exist here, so none of
        // the coupling ids may stay bound to one.
        for (int id = InfoParamId_PTGenCoupling_Front; id <= InfoParamId_PTGenCoupling_CenterRear; id++)
            InfoParam_Bind(id, nullptr);
        PTFixture::TearDown();
    }
    /* The drive line of p (kind set here) for nWheels wheels of 1 kgm2. */
    int make(PTParams& p, const char* kind, int nWheels = 4)
    {
        // Deleting first lets a test call make repeatedly in a loop without leaving the earlier
        // drive line behind. The configuration is reset before PTDriveLine_New, so nothing carries
        // over from the earlier kind, and a test that wants other wheel inertias has to put them
        // in after make. Returns what PTDriveLine_New returns: 0, or -1 for refused parameters.
        PTDriveLine_Delete();
        tPTDriveLineCfgIF& cfg = powerTrain.DriveLine.CfgIF;
        cfg = tPTDriveLineCfgIF{};
        cfg.nWheels = nWheels;
        for (double& I : cfg.Wheel_Iyy)
            I = 1.0;
        p.set("PowerTrain.DL.Kind", kind);
        return PTDriveLine_New(p.inf);
    }
    // The smallest valid rear axle: a ratio and the two inertias. It returns p so that a test can
    // chain the one key it is about, and a later set of the same key replaces the value given
    // here.
    static PTParams& rearDiff(PTParams& p, const char* i = "3.9")
    {
        return p.set("PowerTrain.DL.RDiff.i", i).set("PowerTrain.DL.RDiff.I_in", "0.01").set("PowerTrain.DL.RDiff.I_out", "0.01");
    }
    // Front ratio 4.0, rear ratio 3.0 and 60 % of the torque to the front, chosen unequal so that
    // a mix-up of the axles shows: the mean ratio is 0.6 * 4 + 0.4 * 3 = 3.6, and swapped shares
    // would give 3.4.
    static PTParams& fourWD(PTParams& p)
    {
        for (const char* d : {"FDiff", "RDiff"}) {
            const std::string k = std::string("PowerTrain.DL.") + d;
            p.set((k + ".i").c_str(), d[0] == 'F' ? "4.0" : "3.0")
                .set((k + ".I_in").c_str(), "0.01")
                .set((k + ".I_out").c_str(), "0.01");
        }
        return p.set("PowerTrain.DL.CDiff.i_in2cent", "1").set("PowerTrain.DL.CDiff.TrqRatio_front", "0.6");
    }
    static tPTDriveLineIF& IF() { return PowerTrain.DriveLineIF; }
};

TEST_F(DLGen, RigidRearAxleStepMatchesTheOracle)
{
    // Each data row holds eleven inputs (Tin to TR), the start speed w0 and the five expected
    // results. A row that does not yield all 17 numbers fails at once instead of being compared
    // with leftover values.
    std::ifstream f(std::string(KS_TEST_DATA_DIR) + "/dl_axle_step.csv");
    ASSERT_TRUE(f.good());
    std::string line;
    int n = 0;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        double Tin, Isrc, i, I_in, I_Cage, I_out, eta, IyyL, IyyR, TL, TR, w0, aL, aR, rotv_in, react, eAfter;
        s >> Tin >> Isrc >> i >> I_in >> I_Cage >> I_out >> eta >> IyyL >> IyyR >> TL >> TR >> w0 >> aL >> aR >> rotv_in
            >> react >> eAfter;
        ASSERT_FALSE(s.fail());
        SCOPED_TRACE(line);
        char buf[7][32];
        const double vals[] = {i, I_in, I_Cage, I_out, eta};
        const char* keys[] = {"PowerTrain.DL.RDiff.i", "PowerTrain.DL.RDiff.I_in", "PowerTrain.DL.RDiff.I_Cage",
                              "PowerTrain.DL.RDiff.I_out", "PowerTrain.DL.RDiff.Eta"};
        PTParams p;
        for (int k = 0; k < 5; k++) {
            std::snprintf(buf[k], sizeof buf[k], "%.12g", vals[k]);
            p.set(keys[k], buf[k]);
        }
        PTLog log;
        ASSERT_EQ(make(p, "GenRear"), 0) << log.all();
        // make gives every wheel 1 kgm2, so the row's own inertias are put in after it and before
        // the step.
        powerTrain.DriveLine.CfgIF.Wheel_Iyy[2] = IyyL;
        MyDLGeneric.Wheel[2].Iyy = IyyL;
        MyDLGeneric.Wheel[3].Iyy = IyyR;
        PowerTrain.IF.WheelIn[2].Trq_T2W = TL;
        PowerTrain.IF.WheelIn[3].Trq_T2W = TR;
        IF().DriveIn[0].Trq_in = Tin;
        IF().DriveIn[0].Inert_in = Isrc;
        /* both wheels and the input turning at the start speed (the previous step's) */
        IF().WheelOut[2].rotv = IF().WheelOut[3].rotv = w0;
        // A rigid gear ties the input to the wheels, so the input's start speed must be i * w0;
        // any other value would contradict the wheel speeds set just before.
        MyDLGeneric.RDiff.D.rotv_in = i * w0;
        // PT_AddSuppTrq adds to what is already there. Without the reset the reaction compared
        // below would include the torque of the previous row.
        PT_ResetSuppTrq();
        ASSERT_EQ(PTDriveLine_CalcStep(0.001, 0), 0);
        // Tolerance relative to the expected value plus a fixed floor, so that a row expecting an
        // acceleration of 0 can still pass with rounding.
        EXPECT_NEAR(MyDLGeneric.Wheel[2].rota, aL, 1e-9 * std::fabs(aL) + 1e-9);
        EXPECT_NEAR(MyDLGeneric.Wheel[3].rota, aR, 1e-9 * std::fabs(aR) + 1e-9);
        EXPECT_NEAR(IF().DriveOut[0].rotv_in, rotv_in, 1e-11 * (1 + std::fabs(rotv_in)));
        EXPECT_NEAR(IF().WheelOut[2].rotv, w0 + aL * 0.001, 1e-12);
        EXPECT_NEAR(PowerTrain.IF.Trq_Supp2Bdy1B[1], react, 1e-9);
        /* the half shafts carry half the output torque each; the front axle is untouched */
        EXPECT_NEAR(IF().WheelOut[2].Trq_Drive, -react / 2.0, 1e-9);
        EXPECT_NEAR(IF().WheelOut[3].Trq_Drive, -react / 2.0, 1e-9);
        EXPECT_EQ(IF().WheelOut[0].rotv, 0.0);
        EXPECT_EQ(IF().WheelOut[0].Trq_Drive, 0.0);
        // One wheel's share of the ratio from drive source to wheel: half of efficiency times i,
        // with the efficiency in use after the step.
        EXPECT_NEAR(IF().DriveOut[0].i_D2W[2], 0.5 * eAfter * i, 1e-11);
        // The tire torques live in the global record and make does not clear them, so they are
        // taken back before the next row or test.
        PowerTrain.IF.WheelIn[2].Trq_T2W = PowerTrain.IF.WheelIn[3].Trq_T2W = 0.0;
        n++;
    }
    // Guards against a data file that opens but holds too few rows, in which case the loop would
    // pass without testing anything.
    EXPECT_EQ(n, 8);
}

TEST_F(DLGen, AnalyticRearStepAndStandstillOutsideSimulate)
{
    PTParams p;
    rearDiff(p).set("PowerTrain.DL.RDiff.Eta", "0.98");
    ASSERT_EQ(make(p, "GenRear"), 0);
    EXPECT_EQ(powerTrain.DriveLine.CfgIF.DriveSourcePos[0], DSrcPos_Rear);
    EXPECT_DOUBLE_EQ(powerTrain.DriveLine.CfgIF.iDiff_mean, 3.9);
    IF().DriveIn[0].Trq_in = 100.0;
    IF().DriveIn[0].Inert_in = 0.05;
    PT_ResetSuppTrq();
    PTDriveLine_CalcStep(0.001, 0);
    /* the fixed ratio reaches the powertrain's output for the vehicle (its shift speeds) */
    EXPECT_DOUBLE_EQ(PowerTrain.IF.DL_iDiff_mean, 3.9);
    EXPECT_NEAR(MyDLGeneric.Wheel[2].rota, 382.2 / 2.9326, 1e-9);
    EXPECT_NEAR(IF().WheelOut[3].Trq_Drive, 191.1, 1e-9);
    EXPECT_NEAR(PowerTrain.IF.Trq_Supp2Bdy1B[1], -382.2, 1e-9);
    EXPECT_NEAR(IF().DriveOut[0].i_D2W[3], 1.911, 1e-12);
    EXPECT_NEAR(IF().DriveOut[0].rotv_in, 0.50828, 1e-5);

    IF().DriveIn[0].Trq_in = -100.0;
    PTDriveLine_CalcStep(0.001, 0);
    // The wheels still turn forwards from the first step, so -100 Nm is drag and the efficiency
    // now divides: 100 * 3.9 / 0.98 = 397.959. The value is read from the drive line's own
    // interface, where it stands for this step alone, although PT_ResetSuppTrq was not called in
    // between.
    EXPECT_NEAR(IF().Trq_Supp2Bdy1B[1], 397.959, 1e-3);

    const double w = IF().WheelOut[2].rotv;
    // The order matters: the first two states must keep the speed w, while SCState_EndIdleSet sets
    // the wheels to rest and therefore comes last. In all three the acceleration has to be 0.
    for (tSCState s : {SCState_Idle, SCState_StartSim, SCState_EndIdleSet}) {
        SimCore.State = s;
        PTDriveLine_CalcStep(0.001, 0);
        EXPECT_EQ(MyDLGeneric.Wheel[2].rota, 0.0) << s;
        EXPECT_EQ(IF().WheelOut[2].rotv, s == SCState_EndIdleSet ? 0.0 : w) << s;
    }
}

/* The differential loses power in every quadrant: driving forwards and in reverse the wheels get
 * eta of the input's power, braking by the engine and rolling against the drive the input gets
 * eta of the wheels' power; the loss quantity stays positive. */
TEST_F(DLGen, DifferentialLosesPowerWhicheverWayItTurns)
{
    PTParams p;
    rearDiff(p).set("PowerTrain.DL.RDiff.Eta", "0.98");
    ASSERT_EQ(make(p, "GenRear"), 0);
    struct Case {
        double T, w;
        bool toWheels;
    } const cases[] = {{100, 10, true}, {-100, -10, true}, {-100, 10, false}, {100, -10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.T << " Nm at " << c.w << " rad/s");
        IF().DriveIn[0].Trq_in = c.T;
        IF().DriveIn[0].Inert_in = 0.05;
        // The wheel speeds are put back before each step, so the torque cannot turn the motion
        // round and change the direction of power that the case is about.
        for (int k = 0; k < 3; k++) {
            IF().WheelOut[2].rotv = IF().WheelOut[3].rotv = c.w;
            PT_ResetSuppTrq();
            ASSERT_EQ(PTDriveLine_CalcStep(0.001, 0), 0);
        }
        const tDLGenDiff& D = MyDLGeneric.RDiff.D;
        // Both powers are positive when driving and negative when dragging. With -100 W from the
        // wheels and -98 W at the input, PwrI / PwrO is 0.98 and PwrI - PwrO is still +2 W, so a
        // single sign check covers every quadrant. The check for 0 protects the division.
        ASSERT_NE(D.PwrI, 0.0);
        EXPECT_NEAR(c.toWheels ? D.PwrO / D.PwrI : D.PwrI / D.PwrO, 0.98, 1e-12);
        EXPECT_GT(D.PwrI - D.PwrO, 0.0);
    }
}

/* A rigid rear drive line takes a step with its configuration's branches folded; the same
 * inputs through the general step must give the same bits, holding brake, reversals and the
 * states without acceleration or with the wheels set still included. */
TEST_F(DLGen, RigidRearStepEqualsTheGeneralStepBitForBit)
{
    // Negative zeros and values of 1e-300 are in the list because the comparison is by bits: a
    // term dropped or added in a different order can flip the sign of a zero, which an ordinary ==
    // would not notice.
    struct tIn { double Trq, Inert, TL, TR, Brake; tSCState State = SCState_Simulate; };
    const tIn seq[] = {{100.0, 0.05, -20.0, -25.0, 0.0},  {-80.0, 0.05, 10.0, -5.0, 0.0},
                       {0.0, 0.0, -0.0, 0.0, 300.0},      {-0.0, 0.05, 40.0, 40.0, 5.0},
                       {250.0, 0.2, -300.0, 200.0, 0.0},  {-1e-300, 0.05, 1e-300, -1e-300, 0.0},
                       {60.0, 0.05, -5.0, 5.0, 0.0, SCState_Idle}, {60.0, 0.05, -5.0, 5.0, 0.0, SCState_EndIdleSet},
                       {-60.0, 0.05, 5.0, 5.0, 20.0, SCState_EndIdleGet}};
    auto run = [&](bool forceGeneral, std::vector<double>& out) {
        PTParams p;
        rearDiff(p).set("PowerTrain.DL.RDiff.Eta", "0.95");
        ASSERT_EQ(make(p, "GenRear"), 0);
        // Without this check a drive line that never took the folded step would compare the
        // general step with itself and pass.
        ASSERT_EQ(MyDLGeneric.RigidRear, 1);
        if (forceGeneral)
            MyDLGeneric.RigidRear = 0;
        // The wheel outputs carry the integrated angle and speed, so both runs must begin from the
        // same cleared values for their histories to be comparable.
        for (auto& w : IF().WheelOut)
            w = {};
        PT_ResetSuppTrq();
        // Forty steps go through the nine inputs four times and then take the first four again, so
        // each input also meets speeds and angles left by the others.
        for (int k = 0; k < 40; k++) {
            const tIn& in = seq[k % std::size(seq)];
            IF().DriveIn[0].Trq_in = in.Trq;
            IF().DriveIn[0].Inert_in = in.Inert;
            PowerTrain.IF.WheelIn[2].Trq_T2W = in.TL;
            PowerTrain.IF.WheelIn[3].Trq_T2W = in.TR;
            for (auto& w : PowerTrain.IF.WheelIn)
                w.Trq_Brake = in.Brake;
            SimCore.State = in.State;
            ASSERT_EQ(PTDriveLine_CalcStep(0.001, 0), 0);
            for (const auto& w : IF().WheelOut)
                out.insert(out.end(), {w.rot, w.rotv, w.Trq_B2W, w.Trq_Drive, w.Trq_Supp2WC});
            const auto& D = MyDLGeneric.RDiff.D;
            out.insert(out.end(), {IF().DriveOut[0].rot_in, IF().DriveOut[0].rotv_in, IF().DriveOut[0].i_D2W[2],
                                   PowerTrain.IF.Trq_Supp2Bdy1B[1], D.Trq_Cpl2B, D.drotvAB, D.PwrI, D.PwrO,
                                   MyDLGeneric.Wheel[2].rota, MyDLGeneric.Wheel[3].rota});
        }
        SimCore.State = SCState_Simulate;
        for (auto& w : PowerTrain.IF.WheelIn)
            w = {};
    };
    std::vector<double> folded, general;
    run(false, folded);
    run(true, general);
    // An ASSERT inside run leaves only the lambda, so a run that broke off has a shorter list. The
    // sizes must agree before memcmp reads both lists over the length of the first.
    ASSERT_EQ(folded.size(), general.size());
    EXPECT_EQ(std::memcmp(folded.data(), general.data(), folded.size() * sizeof(double)), 0);

    /* anything the folded step leaves out keeps the general one */
    const struct { const char* key; const char* val; int nWheels; } other[] = {
        {"PowerTrain.DL.FlexShaft", "1", 4},
        {"PowerTrain.DL.TrqExt2WheelOn", "1", 4},
        {"PowerTrain.DL.RDiff.Cpl.Kind", "Locked", 4},
        {"PowerTrain.DL.RDiff.Eta", "1", 3},
    };
    // Each entry changes one valid rear axle by a key or the wheel count. The drive line must
    // still be created, only with RigidRear 0.
    for (const auto& o : other) {
        PTParams p;
        rearDiff(p).set(o.key, o.val);
        ASSERT_EQ(make(p, "GenRear", o.nWheels), 0) << o.key;
        EXPECT_EQ(MyDLGeneric.RigidRear, 0) << o.key;
    }
}

/* A cycle's later sub-steps keep what its first formed from the cycle's inputs (wheel torques
 * without the holding brake, the holding and the rigid axle's inertias): cycles of five sub-steps
 * give the bits of the general step forming all of it anew in every sub-step, with the inputs
 * changed and the brake torques overwritten from outside between cycles. */
TEST_F(DLGen, LaterSubStepsKeepTheCycleInputsBitForBit)
{
    struct tIn { double v, TL, TR, Brake; };
    // The speeds 0.3 and 0.05 m/s lie below the vxMin of 1.0 set in run, where the effective wheel
    // inertia is raised. The second and third cycles are equal, so a cycle with unchanged inputs
    // is covered too.
    const tIn seq[] = {{10.0, -20.0, -25.0, 0.0}, {0.3, 10.0, -5.0, 300.0}, {0.3, 10.0, -5.0, 300.0},
                       {0.05, -0.0, 0.0, 0.0},    {2.0, 40.0, 40.0, 5.0},    {10.0, -300.0, 200.0, 0.0}};
    const int n = 5;
    auto run = [&](const char* flex, bool keep, std::vector<double>& out) {
        PTParams p;
        rearDiff(p).set("PowerTrain.DL.RDiff.Eta", "0.95").set("PowerTrain.DL.FlexShaft", flex);
        ASSERT_EQ(make(p, "GenRear"), 0);
        // Only the rigid variant has the folded step. With flexible shafts RigidRear is 0 in both
        // runs, and they differ in the LaterSubStep flag alone.
        ASSERT_EQ(MyDLGeneric.RigidRear, flex[0] == '0');
        if (!keep)
            MyDLGeneric.RigidRear = 0;
        for (auto& w : IF().WheelOut)
            w = {};
        PT_ResetSuppTrq();
        powerTrain.vxMin[0] = 1.0;
        for (int c = 0; c < 24; c++) {
            const tIn& in = seq[c % std::size(seq)];
            Vehicle.v = in.v;
            PowerTrain.IF.WheelIn[2].Trq_T2W = in.TL;
            PowerTrain.IF.WheelIn[3].Trq_T2W = in.TR;
            for (auto& w : PowerTrain.IF.WheelIn) {
                w.Trq_Brake = in.Brake;
                w.Trq_WhlBearing = 0.5 * in.TL;
            }
            // Stands for someone writing to the brake torques between cycles. The value is large
            // and differs in each cycle, so a first sub-step that reused it instead of forming its
            // own would be obvious in the results.
            for (int j = 0; j < 4; j++)
                IF().WheelOut[j].Trq_B2W = 1e6 + c;
            for (int s = 0; s < n; s++) {
                // Over five sub-steps EarlySubStep is 1, 1, 1, 1, 0 and LaterSubStep is 0, 1, 1,
                // 1, 1. In the reference run LaterSubStep stays 0, which makes every sub-step form
                // the cycle's values anew.
                powerTrain.EarlySubStep = s + 1 < n ? 1 : 0;
                powerTrain.LaterSubStep = keep && s > 0 ? 1 : 0;
                // The drive torque changes in every sub-step, for example 80 - 21 - 6 = 53 Nm at s
                // = 3, c = 2. It is not one of the cycle's inputs, so a step that kept it along
                // with the wheel torques would fail.
                IF().DriveIn[0].Trq_in = 80.0 - 7.0 * s - 3.0 * c;
                IF().DriveIn[0].Inert_in = 0.05;
                ASSERT_EQ(PTDriveLine_CalcStep(0.0002, 0), 0);
                for (int j = 0; j < 4; j++) {
                    const auto& w = IF().WheelOut[j];
                    out.insert(out.end(), {w.rot, w.rotv, w.Trq_B2W, w.Trq_Drive});
                    // With no brake torque nothing can be held, so the 1e6 written before the
                    // cycle must be gone from the first sub-step on.
                    if (in.Brake == 0.0) {
                        EXPECT_EQ(w.Trq_B2W, 0.0) << c << " " << s << " " << j;
                    }
                }
                out.insert(out.end(), {IF().DriveOut[0].rot_in, IF().DriveOut[0].rotv_in, MyDLGeneric.Wheel[2].rota,
                                       MyDLGeneric.Wheel[3].rota, MyDLGeneric.RDiff.D.PwrO});
            }
        }
        // Global flags that make does not reset; left set, they would change the steps of the
        // following run and of other tests.
        powerTrain.EarlySubStep = powerTrain.LaterSubStep = 0;
        powerTrain.vxMin[0] = 0.0;
        for (auto& w : PowerTrain.IF.WheelIn)
            w = {};
    };
    for (const char* flex : {"0", "1"}) {
        std::vector<double> kept, anew;
        run(flex, true, kept);
        run(flex, false, anew);
        ASSERT_EQ(kept.size(), anew.size());
        EXPECT_EQ(std::memcmp(kept.data(), anew.data(), kept.size() * sizeof(double)), 0) << flex;
    }
}

TEST_F(DLGen, CentreSplitGearsAndModelCheck)
{
    struct Case {
        const char* cpl;
        double front, rear, ratio;
    } const cases[] = {{nullptr, 0.6, 0.4, 1.5}, {"TrqVec", 0.5, 0.5, 1.0}};
    // Without a coupling the split follows TrqRatio_front: 0.6 / 0.4 = 1.5 and a mean ratio of
    // 3.6. With TrqVec the same parameter gives way to an even split, so the mean becomes 0.5 * 4
    // + 0.5 * 3 = 3.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cpl ? c.cpl : "none");
        PTParams p;
        fourWD(p);
        if (c.cpl)
            p.set("PowerTrain.DL.CDiff.Cpl.Kind", c.cpl);
        PTLog log;
        ASSERT_EQ(make(p, "Gen4x4"), 0) << log.all();
        const tDLGenDiff& C = MyDLGeneric.CDiff;
        EXPECT_DOUBLE_EQ(C.i_front, c.front);
        EXPECT_DOUBLE_EQ(C.i_rear, c.rear);
        EXPECT_DOUBLE_EQ(C.i_front_rear, c.ratio);
        EXPECT_DOUBLE_EQ(powerTrain.DriveLine.CfgIF.iDiff_mean, c.front * 4.0 + c.rear * 3.0);
        EXPECT_EQ(powerTrain.DriveLine.CfgIF.DriveSourcePos[0], DSrcPos_Center);
        PTDriveLine_CalcStep(0.001, 0);
        EXPECT_DOUBLE_EQ(IF().iDiff_mean, c.front * 4.0 + c.rear * 3.0);
        // The expected text holds the figures of the 0.6 / 0.4 split, so it is checked only for
        // the case without a coupling.
        if (!c.cpl) {
            FILE* f = std::tmpfile();
            ASSERT_NE(f, nullptr);
            DriveLine_Gen_ModelCheckWrite(f, &MyDLGeneric, "Gen4WD");
            std::rewind(f);
            std::string text;
            for (int ch; (ch = std::fgetc(f)) != EOF;)
                text += static_cast<char>(ch);
            std::fclose(f);
            EXPECT_NE(text.find("### DriveLine.Kind = Gen4WD"), std::string::npos) << text;
            EXPECT_NE(text.find("DriveLine.CDiff.i_cent2front =  0.6000000"), std::string::npos) << text;
            EXPECT_NE(text.find("DriveLine.CDiff.i_cent2rear =   0.4000000"), std::string::npos) << text;
            EXPECT_NE(text.find("DriveLine.CDiff.i_front2rear =  1.5000000"), std::string::npos) << text;
        }
    }
    /* gears: the number is limited to the table */
    PTParams p;
    fourWD(p).set("PowerTrain.DL.CDiff.i_in2cent", "3 2 1").set("PowerTrain.DL.CDiff.GearNo", "5");
    ASSERT_EQ(make(p, "Gen4WD"), 0);
    tDLGenDiff& C = MyDLGeneric.CDiff;
    // Three ratios are given, so gear 5 becomes gear 3 with ratio 1. The limit also works in the
    // step: gear 0 written at run time becomes gear 1 with ratio 3.
    EXPECT_EQ(C.GearNo, 3);
    EXPECT_DOUBLE_EQ(C.i, 1.0);
    C.GearNo = 0;
    PTDriveLine_CalcStep(0.001, 0);
    EXPECT_EQ(C.GearNo, 1);
    EXPECT_DOUBLE_EQ(C.i, 3.0);
}

/* A coupling made at position pos from p below "PowerTrain.DL.X.Cpl". */
struct Cpl {
    tDLGenCplSlot slot{};
    int rv;
    Cpl(PTParams& p, int pos, const char* prefix = "PowerTrain.DL.X.Cpl")
    {
        rv = DriveLine_Gen_CplNew(p.inf, prefix, &slot, pos, nullptr);
    }
    ~Cpl()
    {
        // A refused or unconfigured coupling may have no instance, and only an existing one is
        // deleted, so the struct can go out of scope after any outcome of CplNew.
        if (auto del = Model_DeleteFunc(&slot.Descr); del && slot.Inst)
            del(slot.Inst);
    }
    // One step of 1 ms; state inside the coupling carries over to the next call. The slot function
    // is called without a check, so use it only when a coupling was really created, not after rv
    // -1 or with an empty slot.
    double calc(double trq, double drotv)
    {
        slot.IF.Trq_Ext2Cage = trq;
        slot.IF.drotv_A2B = drotv;
        Model_SlotFunc<int(void*, tPTGenCouplingIF*, double)>(&slot.Descr, MODEL_SLOT_CALC)(slot.Inst, &slot.IF, 0.001);
        return slot.IF.Trq_A2B;
    }
};

TEST_F(DLGen, CouplingKinds)
{
    {
        PTParams p;
        p.set("PowerTrain.DL.X.Cpl.Kind", "Visco").text("PowerTrain.DL.X.Cpl.Trq_drotv", {"0 0", "10 100"});
        Cpl c(p, 1);
        ASSERT_EQ(c.rv, 0);
        EXPECT_EQ(c.slot.CplType, CplType_NotLockable);
        // Between the table points (0, 0) and (10, 100) a difference of 5 gives 50 Nm. The table
        // covers positive differences only, and negative ones give the mirrored torque.
        EXPECT_NEAR(c.calc(0, 5.0), 50.0, 1e-9);
        EXPECT_NEAR(c.calc(0, -5.0), -50.0, 1e-9);
        p.set("PowerTrain.DL.X.Cpl.Trq_Amplify", "2");
        Cpl d(p, 1);
        EXPECT_NEAR(d.calc(0, 5.0), 100.0, 1e-9);
        EXPECT_NEAR(d.calc(0, -5.0), -100.0, 1e-9);
    }
    {
        PTParams p;
        p.set("PowerTrain.DL.X.Cpl.Kind", "TrqSensing")
            .set("PowerTrain.DL.X.Cpl.TrqBias_Driven", "3")
            .set("PowerTrain.DL.X.Cpl.TrqBias_Dragged", "3");
        // A bias ratio of 3 locks (3 - 1) / (3 + 1) = 0.5 of the torque, hence 50 of 100 Nm at the
        // reference difference of 50 rpm, which is about 5.24 rad/s.
        Cpl c(p, 2);
        ASSERT_EQ(c.rv, 0);
        EXPECT_EQ(c.slot.CplType, CplType_Lockable);
        /* from drotv_ref on the bias ratio alone; at 0 the maximum lock ratio */
        EXPECT_NEAR(c.calc(100.0, 50.0 * 0.104719755), 50.0, 1e-9);
        EXPECT_NEAR(c.calc(100.0, 0.0), 80.0, 1e-9);
        p.set("PowerTrain.DL.X.Cpl.TrqBias_Driven", "1");
        PTLog log;
        Cpl d(p, 2);
        EXPECT_EQ(d.rv, -1);
        EXPECT_TRUE(log.has("Diff Lock TrqSensing: TrqBias_Driven has to be >= 1.0, key "
                            "'PowerTrain.DL.X.Cpl.TrqBias_Driven'"))
            << log.all();
    }
    {
        PTParams p;
        p.set("PowerTrain.DL.X.Cpl.Kind", "TrqVec").set("PowerTrain.DL.X.Cpl.TrqRatio_left", "0.6");
        Cpl c(p, 1);
        ASSERT_EQ(c.rv, 0);
        EXPECT_EQ(c.slot.CplType, CplType_FullyActive);
        // A left share of 0.6 settles at (1 - 2 * 0.6) * 1000 = -200 Nm, but the torque is
        // filtered: the first step reaches a twentieth of it, -10. If each step closes a twentieth
        // of the gap, 400 more leave about 2e-7 Nm, inside the tolerance of 1e-6.
        EXPECT_NEAR(c.calc(1000.0, 0.0), -10.0, 1e-9);
        double t = 0;
        for (int k = 0; k < 400; k++)
            t = c.calc(1000.0, 0.0);
        EXPECT_NEAR(t, -200.0, 1e-6);
        /* a new run starts the filter from 0 */
        Cpl again(p, 1);
        EXPECT_NEAR(again.calc(1000.0, 0.0), -10.0, 1e-9);
    }
    struct Refused {
        const char* kind;
        int pos;
        const char* key;
        const char* value;
        int rv;
        const char* message;
    } const refused[] = {
        {"TrqVec", 6, nullptr, nullptr, -1, "PT Coupling: Unknown coupling position 6, coupling 'PowerTrain.DL.X.Cpl.Kind'"},
        {"TrqVec", 1, "PowerTrain.DL.X.Cpl.TrqRatio_left", "1.2", 0, "TorqueRatio has to be >=0 or <=1.0"},
        {"Foo", 1, nullptr, nullptr, -1, "DL Generic: Unknown coupling kind 'Foo'"},
    };
    // A result of -1 means that no coupling is made. The ratio 1.2 is different: its message is
    // logged, yet CplNew returns 0 and the coupling runs.
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.message);
        PTParams p;
        p.set("PowerTrain.DL.X.Cpl.Kind", r.kind);
        if (r.key)
            p.set(r.key, r.value);
        PTLog log;
        Cpl c(p, r.pos);
        EXPECT_EQ(c.rv, r.rv);
        EXPECT_TRUE(log.has(r.message)) << log.all();
        if (r.rv == 0) {
            EXPECT_NEAR(c.calc(1000.0, 0.0), 0.0, 1e-12);   /* the ratio 0.5 in its place */
        }
    }
    {
        // The coupling registers its torque in the dictionary while it is created, so the
        // dictionary has to be set up first. Position 6 appears in the name as HangOn. Nobody
        // writes the quantity here, so the torque stays 0 even with a speed difference.
        DDict_Init();
        PTParams p;
        p.set("PowerTrain.DL.X.Cpl.Kind", "DVA_Locked");
        Cpl c(p, 6);
        ASSERT_EQ(c.rv, 0);
        tDDictEntry* e = DDictFind("PT.Gen.DL.HangOn.DVA.Trq_A2B");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Place, DVA_VC);
        EXPECT_EQ(c.calc(0, 1.0), 0.0);
    }
    {
        /* none configured: an empty slot, torque 0 in every step */
        PTParams p;
        Cpl c(p, 1);
        EXPECT_EQ(c.rv, 0);
        EXPECT_EQ(c.slot.Inst, nullptr);
    }
}

TEST_F(DLGen, LockableCouplingSticksAndReleases)
{
    tDLGenDiff d{};
    d.k = 10.0;
    d.Trq_Cpl2B = 50.0;   /* its own torque */
    /* speed difference +0.1 -> -0.1: it sticks and holds with k * drotv - x */
    d.drotvAB_last = 0.1;
    d.drotvAB = -0.1;
    DriveLine_Gen_CDiffStick(&d, 20.0);
    // The difference changed sign and the torque needed to hold, 10 * -0.1 - 20 = -21, is smaller
    // in magnitude than the 50 the coupling had, so it sticks.
    EXPECT_EQ(d.Stick, 1);
    EXPECT_DOUBLE_EQ(d.Trq_Cpl2B, -1.0 - 20.0);
    /* a holding torque above its own releases it */
    DriveLine_Gen_CDiffStick(&d, 30.0);
    // The first call left -21 in Trq_Cpl2B, and that is the limit now, not the 50 set at the
    // start: holding would take 10 * -0.1 - 30 = -31, which is more than 21.
    EXPECT_EQ(d.Stick, 0);
    /* own torque 0: no sticking at the next reversal */
    d.Trq_Cpl2B = 0.0;
    d.drotvAB_last = -0.1;
    d.drotvAB = 0.1;
    DriveLine_Gen_CDiffStick(&d, 0.0);
    EXPECT_EQ(d.Stick, 0);

    tDLGenHangOn h{};
    // Same figures as for the centre differential, because the hang-on coupling must follow the
    // same rule on its own fields: hold at 21 against 50, release at 31 against 21.
    h.k = 10.0;
    h.Trq_Cpl2B = 50.0;
    h.drotv_Diff2o_last = 0.1;
    h.drotv_Diff2o = -0.1;
    DriveLine_Gen_HangOnStick(&h, 20.0);
    EXPECT_EQ(h.Stick, 1);
    DriveLine_Gen_HangOnStick(&h, 30.0);
    EXPECT_EQ(h.Stick, 0);

    /* a lockable axle coupling starts stuck */
    PTParams p;
    rearDiff(p).set("PowerTrain.DL.RDiff.Cpl.Kind", "Locked");
    ASSERT_EQ(make(p, "GenRear"), 0);
    // Starting stuck matters at standstill, where there is no reversal of the speed difference yet
    // that could bring the coupling to stick.
    EXPECT_EQ(MyDLGeneric.RDiff.D.Stick, 1);
    /* stuck, a load on one wheel turns both wheels alike */
    PowerTrain.IF.WheelIn[2].Trq_T2W = -50.0;
    IF().DriveIn[0].Trq_in = 100.0;
    PTDriveLine_CalcStep(0.001, 0);
    EXPECT_NEAR(MyDLGeneric.Wheel[2].rota, MyDLGeneric.Wheel[3].rota, 1e-9);
}

TEST_F(DLGen, Readers)
{
    // Each case spoils one thing in an otherwise valid drive line and expects -1 with the message.
    // Gen4x2 and Gen4x4 are other names of GenRear and Gen4WD, and their messages carry the latter
    // names.
    struct Case {
        const char* kind;
        const char* key;
        const char* value;
        int nWheels;
        const char* message;
    } const cases[] = {
        {"GenRear", "PowerTrain.DL.RDiff.i", "0", 4,
         "DL Generic: Negative or zero differential transmission ratio 'PowerTrain.DL.RDiff.i'"},
        {"GenRear", "PowerTrain.DL.RDiff.Eta", "1.2", 4, "Differential efficiency has to be between 0...1"},
        {"GenRear", nullptr, nullptr, 6, "DriveLine 'GenRear' supports only 2-Axle-Vehicle"},
        {"Gen4x2", nullptr, nullptr, 6, "DriveLine 'GenRear' supports only 2-Axle-Vehicle"},
        {"Gen4x4", nullptr, nullptr, 6, "DriveLine 'Gen4WD' supports only 2-Axle-Vehicle"},
        {"GenRear", "PowerTrain.DL.RDiff.Cpl.Kind", "Foo", 4, "DL Generic: Unknown coupling kind 'Foo'"},
        {"Gen4WD", "PowerTrain.DL.CDiff.i_in2cent", "1 2 3 4 5", 4, "DL Generic Center Differential: Wrong number of gears"},
        {"Gen4WD", "PowerTrain.DL.CDiff.i_in2cent", "", 4, "DL Generic Center Differential: Wrong number of gears"},
        {"Gen4WD", "PowerTrain.DL.CDiff.TrqRatio_front", "1", 4,
         "DL Generic: Center Differential TrqRatio_front out of range 0.0<..<1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PTParams p;
        rearDiff(p);
        // Runs before the case's own key is set, since fourWD also writes RDiff.i and
        // CDiff.i_in2cent and would otherwise overwrite the bad value.
        if (std::string(c.kind) == "Gen4WD" || std::string(c.kind) == "Gen4x4")
            fourWD(p);
        if (c.key)
            p.set(c.key, c.value);
        PTLog log;
        EXPECT_EQ(make(p, c.kind, c.nWheels), -1);
        EXPECT_TRUE(log.has(c.message)) << log.all();
    }
    /* repaired values */
    PTParams p;
    p.set("D.i", "3").set("D.I_in", "0").set("D.I_out", "0").set("D.Eta", "1.2").set("D.Cpl.Mounting", "in2left");
    tDLGenDiff d{};
    PTLog log;
    // A reader reports -1 but still leaves usable numbers: the efficiency 1.2 becomes 1.0, and
    // in2left gives the mounting factor 0.5. An unknown mounting falls back to 1.0.
    EXPECT_EQ(DriveLine_Gen_DiffNew(p.inf, &d, DLGenCplPos_FDiff, "D"), -1);
    EXPECT_EQ(d.EtaAct, 1.0);
    EXPECT_EQ(d.MountFac, 0.5);
    p.set("D.Eta", "1").set("D.Cpl.Mounting", "front2rear");
    EXPECT_EQ(DriveLine_Gen_DiffNew(p.inf, &d, DLGenCplPos_FDiff, "D"), -1);
    EXPECT_TRUE(log.has("DL Generic: Unknown coupling mount 'front2rear' for D.Cpl.Mounting")) << log.all();
    EXPECT_EQ(d.MountFac, 1.0);

    PTParams h;
    h.set("H.i", "2").set("H.I_in", "0.1").set("H.I_out", "0.1").set("H.Cpl.Kind", "Locked").set("H.rotv_open", "3000");
    tDLGenHangOn ho{};
    EXPECT_EQ(DriveLine_Gen_HangOnNew(h.inf, &ho, DLGenCplPos_HangOn, "H"), 0);
    // The parameter is given in rpm and kept in rad/s: 3000 * 2 * pi / 60 = 314.159.
    EXPECT_NEAR(ho.rotv_open, 314.159265, 1e-6);
    EXPECT_EQ(ho.Stick, 1);
    DriveLine_Gen_Delete(&MyDLGeneric);
}

TEST_F(DLGen, StabilitySearchRaisesTheRateUntilTheMaximum)
{
    // Static so that calc can reach them without a capture; only a lambda without captures
    // converts to a plain function pointer.
    static std::vector<int> tried;
    static double qpp, q, qp;
    tried.clear();
    PTParams p;
    p.set("PowerTrain.DynOSRate.Active", "1").set("PowerTrain.DynOSRate.OSRateInit", "5");
    MyPTGeneric = tPTGeneric{};
    ASSERT_EQ(DynOSRate_AddState(&MyPTGeneric, &q, &qp, &qpp), 0);
    /* a state whose acceleration reverses with growing magnitude at any rate */
    auto calc = [](void*, tPTDriveLineIF*, double) -> int {
        // A new rate, or an acceleration put back to 0, marks the start of another trial: the rate
        // is noted and the acceleration starts at 2. Each call then gives -4, 8, -16 and so on, so
        // no rate can look stable.
        if (tried.empty() || tried.back() != MyPTGeneric.DynOSRate.OSRate || qpp == 0.0)
            tried.push_back(MyPTGeneric.DynOSRate.OSRate), qpp = 2.0;
        qpp *= -2.0;
        return 0;
    };
    PTLog log;
    EXPECT_EQ(DriveLine_Gen_FindOSRate(p.inf, &MyDLGeneric, &MyPTGeneric.DynOSRate, calc), -1);
    EXPECT_TRUE(log.has("No numerical stability found with OSRate=100")) << log.all();
    // Each rate is the previous one times 4 / 3, rounded down: 5 gives 6, 6 gives 8, 66 gives 88.
    // The next would be 117, beyond the maximum of 100, so the search ends there with -1.
    EXPECT_EQ(tried, (std::vector<int>{5, 6, 8, 10, 13, 17, 22, 29, 38, 50, 66, 88}));
    DynOSRate_Delete(&MyPTGeneric.DynOSRate);

    /* flexible shafts watched by the Generic kind's lists: a real drive line settles */
    PTParams f;
    rearDiff(f).set("PowerTrain.DL.FlexShaft", "1").set("PowerTrain.DynOSRate.OSRateInit", "1");
    PTLog log2;
    ASSERT_EQ(make(f, "GenRear"), 0) << log2.all();
    EXPECT_EQ(MyPTGeneric.nStabStates, 3);
    EXPECT_EQ(MyPTGeneric.StabStates[2], &MyDLGeneric.RShaft.qpp);
    EXPECT_GE(MyPTGeneric.DynOSRate.OSRate, 1);
    // The search steps the drive line to try the rates, so the shaft speed must be back at 0
    // afterwards, or the run would start with motion from the trials.
    EXPECT_EQ(MyDLGeneric.RShaft.qp, 0.0);
    DynOSRate_Delete(&MyPTGeneric.DynOSRate);
}

TEST_F(DLGen, WheelHelpersAndSupportTorques)
{
    tDLGenTrqLoss loss{1, 0.1, 2.0, 0.0, 0.0, 0.0};
    DriveLine_Gen_TrqLossCalc(&loss, 0.05);
    // The loss rises linearly up to the speed 0.1 and then stays at 2: at 0.05 it is 2 * 0.05 /
    // 0.1 = 1, and at -3 it is the full 2 with the sign of the speed.
    EXPECT_DOUBLE_EQ(loss.Trq, 1.0);
    DriveLine_Gen_TrqLossCalc(&loss, -3.0);
    EXPECT_DOUBLE_EQ(loss.Trq, -2.0);

    tDLGeneric& dl = MyDLGeneric;
    dl = tDLGeneric{};
    dl.nWheels = 4;
    for (int j = 0; j < 4; j++)
        dl.Wheel[j].Iyy = 1.0;
    tPTDriveLineIF io{};
    double trq[PT_NWHEELS];
    powerTrain.vxMin[0] = 1.0;
    for (auto [v, factor] : {std::pair{0.05, 10.0}, {0.5, 2.0}, {1.0, 1.0}, {3.0, 1.0}}) {
        Vehicle.v = v;
        DriveLine_Gen_WheelTorques(&io, &dl, trq, 0.001);
        // Below vxMin = 1 the inertia grows by vxMin / v, so 0.5 m/s doubles it. The growth is
        // limited: 0.05 m/s gives 10 rather than 20. From vxMin on the factor is 1.
        EXPECT_NEAR(dl.Wheel[1].Iyy_eff, factor, 1e-12) << v;
    }
    /* the holding brake: every wheel held within its own brake torque, -0 for nothing to hold */
    io.WheelIn[0].Trq_Brake = 500.0;
    io.WheelIn[1].Trq_Brake = 500.0;
    io.WheelOut[0].rotv = 1.0;
    DriveLine_Gen_WheelTorques(&io, &dl, trq, 0.0);
    // The wheel turns forwards, so the brake acts negatively. Holding it would take 1.001 * 0.55 /
    // 0.001 = 550.55 Nm, more than its brake can give, so the result is -500.
    EXPECT_NEAR(io.WheelOut[0].Trq_B2W, -std::min(500.0, 1.001 * 0.55 / 0.001), 1e-9);
    // A plain comparison treats -0.0 and 0.0 as equal, so the sign bit is checked as well.
    EXPECT_TRUE(io.WheelOut[1].Trq_B2W == 0.0 && std::signbit(io.WheelOut[1].Trq_B2W));
    EXPECT_EQ(io.WheelOut[2].Trq_B2W, 0.0);

    PowerTrain.IF.Trq_Supp2BdyEng[2] = 7.0;
    PT_ResetSuppTrq();
    const double y[3] = {0, 1, 0};
    // The mount number picks the body: 0 and 3 book on Trq_Supp2Bdy1, 1 and 2 on Trq_Supp2Bdy1B,
    // others such as 4 on Trq_Supp2BdyEng. The reaction is booked with the opposite sign along the
    // axis, so the tilted one gives -0.6 * 100 = -60 in its third component.
    PT_AddSuppTrq(4, y, 100.0);
    EXPECT_DOUBLE_EQ(PowerTrain.IF.Trq_Supp2BdyEng[1], -100.0);
    PT_AddSuppTrq(3, y, 100.0);
    EXPECT_DOUBLE_EQ(PowerTrain.IF.Trq_Supp2Bdy1[1], -100.0);
    const double tilted[3] = {0, 0.8, 0.6};
    PT_AddSuppTrq(1, tilted, 100.0);
    EXPECT_DOUBLE_EQ(PowerTrain.IF.Trq_Supp2Bdy1B[2], -60.0);
    PT_ResetSuppTrq();
    for (const double* a : {PowerTrain.IF.Trq_Supp2Bdy1, PowerTrain.IF.Trq_Supp2Bdy1B, PowerTrain.IF.Trq_Supp2BdyEng})
        EXPECT_EQ(a[2], 0.0);
}

TEST_F(DLGen, FrontKindsOptionsAndCouplingOnTheAxle)
{
    PTParams p;
    p.set("PowerTrain.DL.FDiff.i", "4").set("PowerTrain.DL.FDiff.I_in", "0.01").set("PowerTrain.DL.FDiff.I_out", "0.01");
    p.set("PowerTrain.DL.TrqExt2WheelOn", "1");
    ASSERT_EQ(make(p, "GenFront"), 0);
    const tPTDriveLineCfgIF& cfg = powerTrain.DriveLine.CfgIF;
    // With the front differential driven by source 0, sources 1 and 2 sit directly on the rear
    // left and rear right wheels.
    EXPECT_EQ(cfg.DriveSourcePos[0], DSrcPos_Front);
    EXPECT_EQ(cfg.DriveSourcePos[1], DSrcPos_RL);
    EXPECT_EQ(cfg.DriveSourcePos[2], DSrcPos_RR);
    IF().DriveIn[1].Trq_in = 10.0;
    IF().DriveIn[1].Inert_in = 1.0;
    PT_ResetSuppTrq();
    PTDriveLine_CalcStep(0.001, 0);
    // Source 1 turns wheel 2 without a gear, so both inertias add up: 10 Nm / (1 + 1) kgm2 = 5
    // rad/s2. Wheel 3 has no torque and stays at rest.
    EXPECT_DOUBLE_EQ(MyDLGeneric.Wheel[2].rota, 5.0);
    EXPECT_EQ(MyDLGeneric.Wheel[3].rota, 0.0);
    EXPECT_DOUBLE_EQ(IF().WheelOut[2].Trq_Supp2WC, -10.0);

    /* a Visco coupling on the rear axle brakes the faster wheel */
    PTParams r;
    rearDiff(r).set("PowerTrain.DL.RDiff.Cpl.Kind", "Visco").text("PowerTrain.DL.RDiff.Cpl.Trq_drotv", {"0 0", "10 100"});
    ASSERT_EQ(make(r, "GenRear"), 0);
    IF().WheelOut[2].rotv = 1.0;
    PTDriveLine_CalcStep(0.001, 0);
    PTDriveLine_CalcStep(0.001, 0);
    // Wheel 2 starts 1 rad/s faster, for which the table gives 10 Nm. A positive coupling torque
    // takes from wheel 2 and gives to wheel 3, so wheel 2 must accelerate less.
    EXPECT_GT(MyDLGeneric.RDiff.D.Trq_Cpl2B, 0.0);
    EXPECT_LT(MyDLGeneric.Wheel[2].rota, MyDLGeneric.Wheel[3].rota);
}

} // namespace
