// The Pfeffer steering: parameter checks, column joints, the friction element, the scipy
// reference of the chain, hand torque by angle, and the assistance module (boost, sub-steps,
// user functions), save and restore, the instability test.
#include "brake_steer/SteerPfeffer.h"
#include "brake_steer/SteerPfefferInt.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using tKeys = std::initializer_list<std::pair<const char*, const char*>>;
constexpr double Pi = 3.14159265358979323846;

// Each test starts with no instance. The fixture owns both p and inf, so a test that replaces
// either one must release the old object first, as make does. Vehicle, Car, SimCore, Steering and
// DeltaT are globals, which is why SetUp and TearDown put them into a known state around every
// test.
struct PfefferFixture : ::testing::Test {
    tInfo* inf = nullptr;
    // Steering.CfgIF points here and New writes its choices into it, so it must outlive p. Tests
    // set Ang or PosSign before they build an instance.
    tSteeringCfgIF cfg{0, 1, 0, 0};
    tPfeffer* p = nullptr;

    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        Vehicle_Init();
        Vehicle.nWheels = 4;
        Car.SimPhase = SP_Sim;
        SimCore.ModelCheckInf = nullptr;
        // New puts the Driver.MultiStep default into this info, so it has to exist before the
        // first instance is built.
        SimCore.TestRunInf = InfoCreate();
        DeltaT = 0.001;
        // Clearing the interface also clears CfgIF, so the pointer has to be set after this line.
        Steering = tSteeringIF{};
        Steering.CfgIF = &cfg;
    }
    void TearDown() override
    {
        // p goes before the info it was built from. It is null here if the last New failed or the
        // test built none.
        Steering_Pfeffer_Delete(p);
        InfoDestroy(inf);
        InfoDestroy(SimCore.TestRunInf);
        SimCore.TestRunInf = nullptr;
        SimCore.ModelCheckInf = nullptr;
        Vehicle.PASMode = 0;
        DDict_Cleanup();
        Log_Reset();
    }
    /* New from the base keys and these; p is the instance or NULL. */
    tPfeffer* make(tKeys keys)
    {
        // The old instance and its keys go first, so a test can build many variants in a row
        // without mixing their parameters.
        Steering_Pfeffer_Delete(p);
        p = nullptr;
        InfoDestroy(inf);
        inf = InfoCreate();
        // A ratio of 100 means 0.01 of rack travel per radian at the wheel; the expected rack
        // positions in the tests rest on this.
        InfoSetString(inf, "Steering.Rack2StWhl", "100");
        InfoSetString(inf, "Steering.Mech.TorsBar.k", "2");
        InfoSetString(inf, "Steering.Hyd.BoostCurve", "-10 50 0 0 10 50");
        // These keys come after the base ones, so they override them. A null value takes a base
        // key out, which is how the tests for a missing torsion bar or ratio are written.
        for (const auto& [k, v] : keys) {
            if (v)
                InfoSetString(inf, k, v);
            else
                InfoRemoveKey(inf, k);
        }
        p = static_cast<tPfeffer*>(Steering_Pfeffer_New(inf, &cfg, "Steering.Kind"));
        return p;
    }
    /* The joint's static transfer as the test rig asks for it. */
    double lowerAngle(double whlAng)
    {
        // Only a non-null pointer is wanted, to select the model check path. The int is no tInfo,
        // so nothing on that path may read through it, and the pointer must be cleared before this
        // local goes out of scope.
        int dummy = 0;
        SimCore.ModelCheckInf = reinterpret_cast<tInfo*>(&dummy);
        Vehicle.PASMode = 0;
        Steering.WhlAng = whlAng;
        Steering_Pfeffer_Calc(p, &Steering, 0.001);
        SimCore.ModelCheckInf = nullptr;
        return p->S.phiL;
    }
};

TEST_F(PfefferFixture, ParameterChecksFailNew)
{
    struct Case {
        tKeys keys;
        const char* message;   /* nullptr: New fails without a message of its own */
    };
    // Each case breaks one rule and leaves the other base keys valid, so the message can only come
    // from that rule. The curve, for instance, ends its input at 179 deg and so misses the full
    // half turn by one degree. The key lists live as long as this array because they are bound in
    // its initialisation; assigning a braced list to a Case later would leave it dangling.
    const Case cases[] = {
        {{{"Steering.Mech.Rack.Fric.k", "-1"}}, "Steer Pfeffer: parameter 'Steering.Mech.Rack.Fric.k' must be positive"},
        {{{"Steering.Mech.Rack.mass", "0"}},
         "Steer Pfeffer: parameter 'Steering.Mech.Rack.mass' must be positive and non zero"},
        {{{"Steering.Mech.Column.NonUform.Kind", "Curve"}, {"Steering.Mech.Column.NonUform.Curve", "0 0 90 80 179 180"}},
         "Steer Pfeffer: non-uniform column angle curve 'Steering.Mech.Column.NonUform.Curve' must have a range from "
         "0...pi"},
        {{{"Steering.PAM.Kind", "Magic"}}, "Steering Pfeffer: no supported kind 'Magic' for power assistance module"},
        {{{"Steering.Hyd.BoostKind", "Magic"}}, "Steering Pfeffer: no supported kind 'Magic' for hydraulic boost kind"},
        {{{"Steering.Hyd.Cylinder.L", "0.15"}},
         "Steering Pfeffer: Hydraulic cylinder length must be greater than two times maximum rack travel"},
        {{{"Steering.Mech.TorsBar.k", nullptr}}, nullptr},
        {{{"Steering.Rack2StWhl", nullptr}}, "Steering Pfeffer: Missing steering ratio, key 'Steering.Rack2StWhl'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "missing torsion bar");
        LogCatcher log;
        // Taken anew in each pass, so errors logged by earlier cases do not count.
        const int nErr0 = Log_nError;
        EXPECT_EQ(make(c.keys), nullptr);
        if (c.message)
            EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
        else
            EXPECT_EQ(Log_nError, nErr0) << LogCatcher::text();
    }
}

TEST_F(PfefferFixture, NewSetsUpTheKind)
{
    // New derives the rack's start position from this angle: 0.3 / 100 = 0.003.
    cfg.Ang = 0.3;
    ASSERT_NE(make({{"Steering.Hyd.BoostCurve", "-10 50 0 0 10 50"}}), nullptr) << LogCatcher::text();
    EXPECT_EQ(cfg.SInputKind, SteerInput_AngleAndTorque);
    EXPECT_EQ(cfg.PrefByDriver, 1);
    EXPECT_STREQ(iGetStringDef(SimCore.TestRunInf, "Driver.MultiStep", ""), "1");
    EXPECT_NEAR(Steering.L.q, 0.003, 1e-12);
    EXPECT_NE(DDictFind("Steer.Pfeffer.Mech.Column.iUpp2Low"), nullptr);
    // The base keys name no assistance kind, so finding this quantity also shows that the
    // hydraulic one is the default.
    EXPECT_NE(DDictFind("Steer.Pfeffer.HPS.pDelta_stat"), nullptr);
    /* a two-value limit gives the negative side first */
    ASSERT_NE(make({{"Steering.Mech.Rack.Fric.F_max", "50 80"}, {"Steering.Mech.Fric.Amplify", "2"}}), nullptr);
    // Amplify scales both limits: 50 * 2 = 100 and 80 * 2 = 160.
    EXPECT_EQ(p->S.fRack.Fneg, 100);
    EXPECT_EQ(p->S.fRack.Fpos, 160);
    EXPECT_EQ(p->S.fRack.k, 16e6);
    /* an existing key stays */
    InfoSetString(SimCore.TestRunInf, "Driver.MultiStep", "0");
    ASSERT_NE(make({{"Steering.Hyd.BoostCurve", "-10 50 0 0 10 50"}}), nullptr);
    EXPECT_STREQ(iGetStringDef(SimCore.TestRunInf, "Driver.MultiStep", ""), "0");
}

TEST_F(PfefferFixture, DoubleCardanWithoutDeflectionPassesTheAngle)
{
    const tKeys cases[] = {
        {{"Steering.Mech.Column.NonUform.Kind", "DblCardan"},
         {"Steering.Mech.Column.NonUform.DblCardan.DeflAng1", "0"},
         {"Steering.Mech.Column.NonUform.DblCardan.DeflAng2", "0"},
         {"Steering.Mech.Column.NonUform.DblCardan.NPlane", "1"}},
        /* no points: the default angles have no directions to measure and are 0 */
        {{"Steering.Mech.Column.NonUform.Kind", "DblCardan"}},
        /* a straight shaft: no plane between the axes */
        {{"Steering.Mech.Column.NonUform.Kind", "DblCardan"},
         {"Steering.Mech.Column.NonUform.DblCardan.PntB", "0 0 1"},
         {"Steering.Mech.Column.NonUform.DblCardan.PntC", "0 0 2"},
         {"Steering.Mech.Column.NonUform.DblCardan.PntD", "0 0 3"}},
    };
    for (const tKeys& keys : cases) {
        ASSERT_NE(make(keys), nullptr) << LogCatcher::text();
        // The angles go past pi and past a full turn (7 > 2 pi), so the joint must also carry
        // whole turns through and not fold them back.
        for (double a : {-4.0, -0.5, 0.0, 1.0, 2.5, 7.0}) {
            SCOPED_TRACE(a);
            EXPECT_NEAR(lowerAngle(a), a, 1e-12);
            EXPECT_NEAR(p->S.iUpp2Low, 1, 1e-12);
            EXPECT_NEAR(Steering.L.q, a * 0.01, 1e-12);
        }
    }
}

TEST_F(PfefferFixture, CurveJointMapsPiToPiAndStaysContinuous)
{
    ASSERT_NE(make({{"Steering.Mech.Column.NonUform.Kind", "Curve"},
                    {"Steering.Mech.Column.NonUform.Curve", "0 0 45 30 90 80 135 140 180 180"}}),
              nullptr)
        << LogCatcher::text();
    // The table covers only 0 to 180 deg and maps both ends onto themselves, so each multiple of
    // pi must come out unchanged, in negative turns too.
    for (int n = -3; n <= 3; n++)
        EXPECT_NEAR(lowerAngle(n * Pi), n * Pi, 1e-5) << n;
    double prev = lowerAngle(-3 * Pi);
    // A fine sweep over six half turns finds jumps where the table is continued. The steepest
    // table segment is (140 - 80) / 45 = 1.33, so a step of 0.001 should give about 0.0013; the
    // bound of 0.003 leaves room for the smooth interpolation but not for a jump.
    for (double a = -3 * Pi + 0.001; a < 3 * Pi; a += 0.001) {
        const double y = lowerAngle(a);
        ASSERT_GT(y, prev) << a;
        ASSERT_LT(y - prev, 0.003) << a;
        prev = y;
    }
    /* the ratio follows the table's slope: about 80/90 - 30/45 ... near 67.5 deg */
    lowerAngle(67.5 * Pi / 180);
    // 67.5 deg is the middle of the segment from 45 to 90 deg, away from its knots, where the
    // slope is 50 / 45 = 1.11. The lowerAngle call before it is made only to update iUpp2Low.
    EXPECT_NEAR(p->S.iUpp2Low, (80.0 - 30) / 45, 0.05);
}

TEST_F(PfefferFixture, FrictionElement)
{
    tSteerPfefferFriction e;
    e.k = 1000;
    e.Fneg = 50;
    e.Fpos = 80;
    /* steady positive motion: initial slope k, then the limit */
    SteerPfeffer_Friction(&e, 1, 0, 0);
    // The first call sets the starting point at 0; this one moves 1e-5 away, so little that the
    // curve is still practically straight: 1000 * 1e-5 = 0.01.
    SteerPfeffer_Friction(&e, 1, 1e-5, 0);
    EXPECT_NEAR(e.F, 1000 * 1e-5, 1e-5);
    // The force nears its limit exponentially with a length of 80 / 1000 = 0.08. Two metres are 25
    // such lengths, so the rest is far below the tolerance.
    for (int i = 1; i <= 2000; i++)
        SteerPfeffer_Friction(&e, 1, i * 1e-3, 0);
    EXPECT_NEAR(e.F, 80, 1e-6);
    /* reversal: from 0.99 of the limit down the mirrored branch */
    const double s0 = 2.0;
    // The direction flips at the position where the loop ended, so the drop to 0.99 * 80 = 79.2
    // comes from the reversal alone.
    SteerPfeffer_Friction(&e, -1, s0, 0);
    EXPECT_NEAR(e.F, 0.99 * 80, 1e-9);
    for (double ds : {0.001, 0.01, 0.05}) {
        SteerPfeffer_Friction(&e, -1, s0 - ds, 0);
        // For ds = 0.01 this is 80 * (1.99 * exp(-0.125) - 1) = 60.5. At 0.05 it is still 5.2, so
        // the formula with the positive limit is checked only while the force is positive; the
        // loop below then runs on to -Fneg.
        EXPECT_NEAR(e.F, 80 * (1.99 * std::exp(-ds * 1000 / 80) - 1), 1e-9) << ds;
    }
    for (int i = 1; i <= 4000; i++)
        SteerPfeffer_Friction(&e, -1, s0 - 0.05 - i * 1e-3, 0);
    EXPECT_NEAR(e.F, -50, 1e-6);
    /* the pressure raises the output only */
    e.cp = 1e-4;
    SteerPfeffer_Friction(&e, -1, s0 - 1, 1e5);
    // The factor is 1 + 0.5 * 10 / 50 = 1.1. It is applied to the F left by the same call, so the
    // check holds whatever F that step gives.
    EXPECT_NEAR(e.Fout, (1 + 0.5 * 1e-4 * 1e5 / 50) * e.F, 1e-9);

    /* a limit of 0 is no friction, not NaN */
    tSteerPfefferFriction z;
    z.k = 1000;
    // The direction alternates so that start and reversal both run with a zero limit, the value
    // that stands in the denominator of the formulas above.
    for (int i = 0; i < 3; i++) {
        SteerPfeffer_Friction(&z, i % 2 ? -1 : 1, i * 0.01, 1e5);
        EXPECT_EQ(z.F, 0);
        EXPECT_EQ(z.Fout, 0);
    }
}

/* Keys of a chain without friction, joint or assistance, with (nearly) linear damping. */
const tKeys LinearChain = {{"Steering.Mech.Fric.Amplify", "0"},   {"Steering.PAM.Kind", "DVA"},
                           {"Steering.Mech.Rack.Damp.F_max", "1e8"}, {"Steering.Mech.Column.Damp.M_max", "1e6"},
                           {"Steering.OSRate", "5"}};

TEST_F(PfefferFixture, ChainFollowsTheReference)
{
    ASSERT_NE(make(LinearChain), nullptr) << LogCatcher::text();
    std::vector<std::vector<double>> ref;
    std::ifstream in(KS_TEST_DATA_DIR "/pfeffer_oracle.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        std::vector<double> r(4);
        ls >> r[0] >> r[1] >> r[2] >> r[3];
        ref.push_back(r);
    }
    // A data file that cannot be opened leaves ref empty and ends the test here, before any row is
    // indexed.
    ASSERT_EQ(ref.size(), 101u);
    // The tolerance is 2 % of each column's peak, not of the current value, which would be far too
    // strict near a zero crossing. Entry 0 is the time and stays unused.
    double peak[4] = {};
    for (const auto& r : ref)
        for (int c = 1; c < 4; c++)
            peak[c] = std::max(peak[c], std::fabs(r[c]));

    Steering.SteerBy = SteerBy_Torque;
    Steering.WhlTrq = 2;
    // Row 0 is the start and is not compared.
    size_t next = 1;
    for (int k = 1; k <= 1000; k++) {
        // The load acts like a spring on both sides, computed from the rack position the previous
        // step left.
        Steering.L.Frc = Steering.R.Frc = -5000 * Steering.L.q;
        ASSERT_EQ(Steering_Pfeffer_Calc(p, &Steering, 0.001), 0);
        // Rows are matched by time rounded to whole milliseconds. They must be in rising order and
        // lie on different steps, or next would stall and the final count would fail.
        if (next < ref.size() && k == (int)std::lround(ref[next][0] * 1000)) {
            const double got[4] = {0, Steering.WhlAng, p->S.phiU, Steering.L.q};
            for (int c = 1; c < 4; c++)
                ASSERT_NEAR(got[c], ref[next][c], 0.02 * peak[c]) << "t " << ref[next][0] << " column " << c;
            next++;
        }
    }
    EXPECT_EQ(next, ref.size());
    EXPECT_EQ(Steering.R.q, Steering.L.q);
}

TEST_F(PfefferFixture, HandTorqueByAngle)
{
    ASSERT_NE(make(LinearChain), nullptr);
    Steering.SteerBy = SteerBy_Angle;
    for (int k = 1; k <= 50; k++) {
        const double t = k * 0.001;
        Steering.WhlAng = 0.5 * std::sin(10 * t);
        // Velocity and acceleration are the exact derivatives of the angle, 0.5 * 10 = 5 and 5 *
        // 10 = 50; change all three together.
        Steering.WhlAngVel = 5 * std::cos(10 * t);
        Steering.WhlAngAcc = -50 * std::sin(10 * t);
        Steering.L.Frc = Steering.R.Frc = -5000 * Steering.L.q;
        ASSERT_EQ(Steering_Pfeffer_Calc(p, &Steering, 0.001), 0);
        // TrqUpp and TrqColDamp are read after Calc, so the hand torque must be built from the
        // same values the step leaves in the instance.
        EXPECT_DOUBLE_EQ(Steering.WhlTrq, 0.026 * Steering.WhlAngAcc + p->TrqUpp + p->TrqColDamp);
    }
    EXPECT_NE(Steering.WhlTrq, 0);
    // Both rod forces act through 0.01 of rack travel per radian; a force of -10 on each side
    // would give -0.2.
    EXPECT_DOUBLE_EQ(Steering.WhlTrqStatic, 2 * Steering.L.Frc * 0.01);
}

TEST_F(PfefferFixture, SaveRestoreAndRackLock)
{
    ASSERT_NE(make(LinearChain), nullptr);
    Steering.SteerBy = SteerBy_Torque;
    Steering.WhlTrq = 2;
    Steering_Pfeffer_Calc(p, &Steering, 0.001);
    Steering_Pfeffer_SaveState(p);
    const double x = p->S.x, phi = p->S.phiU;
    for (int k = 0; k < 20; k++)
        Steering_Pfeffer_Calc(p, &Steering, 0.001);
    // Makes sure the state has really moved on, otherwise the restore below would prove nothing.
    EXPECT_NE(p->S.x, x);
    Steering_Pfeffer_RestoreState(p);
    EXPECT_EQ(p->S.x, x);
    EXPECT_EQ(p->S.phiU, phi);

    // With the lock on, position and speed must hold exactly while an acceleration is still
    // reported.
    Vehicle.RackLock = 1;
    const double v = p->S.v;
    Steering_Pfeffer_Calc(p, &Steering, 0.001);
    EXPECT_EQ(p->S.x, x);
    EXPECT_EQ(p->S.v, v);
    EXPECT_NE(Steering.L.qpp, 0);
    // TearDown does not reset this global, so the test does it itself.
    Vehicle.RackLock = 0;
}

TEST_F(PfefferFixture, RunawayRackFailsInTheSimulation)
{
    ASSERT_NE(make(LinearChain), nullptr);
    Steering.SteerBy = SteerBy_Torque;
    // Written straight into the state to stand for a rack that has run away, without having to
    // provoke a real instability.
    p->S.x = 11;
    Car.SimPhase = SP_PrepWhlRoad;
    EXPECT_EQ(Steering_Pfeffer_Calc(p, &Steering, 0.001), 0);
    // Set again because the call before may have moved it. Now only the phase differs, so the -1
    // must come from being in the simulation.
    p->S.x = 11;
    Car.SimPhase = SP_Sim;
    LogCatcher log;
    EXPECT_EQ(Steering_Pfeffer_Calc(p, &Steering, 0.001), -1);
    EXPECT_TRUE(log.has("Steering Pfeffer: rack position too high due to numerial instability (please adapt the "
                        "value for integration substeps OSRate)"))
        << LogCatcher::text();
}

/* ---------------- assistance ---------------- */

TEST_F(PfefferFixture, HydraulicBoostCurve)
{
    ASSERT_NE(make({{"Steering.Hyd.BoostCurve", "-10 50 0 0 10 50"}, {"Steering.Hyd.WithPresLag", "0"}}), nullptr)
        << LogCatcher::text();
    // The ring area of a piston of 0.05 with a rod of 0.03: pi / 4 * (0.0025 - 0.0009) = 0.001257.
    // At 5e6 Pa that gives about 6283 N.
    const double A = 0.7853981633974483 * (0.05 * 0.05 - 0.03 * 0.03);
    struct Case {
        double trq, pDelta;
    };
    // The curve is in bar: 50 bar at a torque of 10 is 5e6 Pa, and 5 gives half by interpolation.
    // For -10 the table also says 50, so the sign is taken from the torque. Without the pressure
    // lag the force follows within the same step.
    for (const Case c : {Case{10, 5e6}, Case{-10, -5e6}, Case{5, 2.5e6}, Case{0, 0}}) {
        SteerPfeffer_PAMStep(p, &Steering, c.trq, 0.0002);
        EXPECT_NEAR(p->Pam.pDeltaStat, c.pDelta, 1e-3) << c.trq;
        EXPECT_NEAR(Steering.AssistFrc, A * c.pDelta, 1e-6) << c.trq;
    }
    /* a negative ratio turns the assistance round */
    cfg.PosSign = -1;
    ASSERT_NE(make({{"Steering.Hyd.BoostCurve", "-10 50 0 0 10 50"}, {"Steering.Hyd.WithPresLag", "0"}}), nullptr);
    SteerPfeffer_PAMStep(p, &Steering, 10, 0.0002);
    EXPECT_NEAR(p->Pam.pDeltaStat, -5e6, 1e-3);
    cfg.PosSign = 1;
}

TEST_F(PfefferFixture, HydraulicPressuresFollowTheDemand)
{
    ASSERT_NE(make({{"Steering.Hyd.BoostCurve", "-10 50 0 0 10 50"}}), nullptr);
    // 5000 steps of 0.0002 make one second, long enough for the lagging pressures to settle. The
    // demand is 4 / 10 * 50 = 20 bar, that is 2e6 Pa.
    for (int k = 0; k < 5000; k++)
        SteerPfeffer_PAMStep(p, &Steering, 4, 0.0002);
    EXPECT_NEAR(p->S.pR - p->S.pL, 2e6, 2e6 * 0.01);
    // The side without demand stays near 1e5 Pa, so the other one carries the whole difference.
    EXPECT_NEAR(p->S.pL, 1e5, 1e3);
    EXPECT_GT(p->Pam.TrqPump, 0);
}

double userBoostLast = 0;
// The callback is a plain function pointer and cannot capture, so it reports through globals. A
// test must zero the count before it relies on it.
int userPAMCalls = 0;
double userPAMStep = 0;
void userPAM(void*, tSteeringIF* IF, double h)
{
    userPAMCalls++;
    userPAMStep = h;
    IF->AssistTrqPin = 1;
}

TEST_F(PfefferFixture, SubStepsAndUserFunctions)
{
    struct Case {
        tKeys keys;
        int nSub;
        bool warns;
    };
    // Besides the default of 5 this covers the bounds: 300 is cut to 200, 0 is raised to 1, and 10
    // becomes 25 with a warning for EPSc_e while EPSc_s keeps it.
    const Case cases[] = {
        {{{"Steering.PAM.Kind", "DVA"}, {"Steering.PAM.OSRate", "300"}}, 200, false},
        {{{"Steering.PAM.Kind", "DVA"}, {"Steering.OSRate", "0"}}, 1, false},
        {{{"Steering.PAM.Kind", "EPSc_e"}, {"Steering.Elec.BoostCurve", "0 0 10 20"}, {"Steering.PAM.OSRate", "10"}},
         25, true},
        {{{"Steering.PAM.Kind", "EPSc_s"}, {"Steering.Elec.BoostCurve", "0 0 10 20"}, {"Steering.PAM.OSRate", "10"}},
         10, false},
        {{{"Steering.PAM.Kind", "User"}}, 5, false},
    };
    for (const Case& c : cases) {
        LogCatcher log;
        ASSERT_NE(make(c.keys), nullptr) << LogCatcher::text();
        EXPECT_EQ(SteerPfeffer_nSubSteps(p), c.nSub);
        EXPECT_EQ(log.has("Steering 'Pfeffer': for extensive model OSRate=25 is minimum"), c.warns);
    }
    /* the user step, installed before New, runs once per sub-step */
    SteerPfeffer_SetUserPAM(&userPAM);
    SteerPfeffer_SetUserPAM(nullptr);   /* ignored */
    ASSERT_NE(make({{"Steering.PAM.Kind", "User"}}), nullptr);
    Steering.SteerBy = SteerBy_Torque;
    // Zeroed after New, so only the calls made by the one Calc count: 0.001 / 5 = 0.0002 per
    // sub-step.
    userPAMCalls = 0;
    Steering_Pfeffer_Calc(p, &Steering, 0.001);
    EXPECT_EQ(userPAMCalls, 5);
    EXPECT_DOUBLE_EQ(userPAMStep, 0.0002);
    EXPECT_EQ(Steering.AssistTrqPin, 1);
}

TEST_F(PfefferFixture, ElectricAssistance)
{
    /* the column kinds keep the boost sign whatever the ratio's sign */
    cfg.PosSign = -1;
    ASSERT_NE(make({{"Steering.PAM.Kind", "EPSc_s"}, {"Steering.Elec.BoostCurve", "0 0 10 20"}}), nullptr);
    EXPECT_EQ(p->Pam.AssistAtCol, 1);
    // Has to follow make, because New sets this global back to 0.
    SteerPfeffer_Trq_Eext = 1;
    SteerPfeffer_PAMStep(p, &Steering, 5, 0.0002);
    EXPECT_DOUBLE_EQ(p->Pam.iAStat, 10);
    // A torque of 5 gives a current of 10 from the curve. The motor torque is 0.3 * 10 = 3, the
    // outside torque adds 1, and the factor 2.5 makes it 10. The outside part is thus geared like
    // the motor's own.
    EXPECT_DOUBLE_EQ(Steering.AssistTrqCol, (0.3 * 10 + 1) * 2.5);
    cfg.PosSign = 1;
    /* New clears the outside motor torque */
    ASSERT_NE(make({{"Steering.PAM.Kind", "EPSapa_s"}, {"Steering.Elec.BoostCurve", "0 0 10 20"}}), nullptr);
    EXPECT_EQ(SteerPfeffer_Trq_Eext, 0);
    SteerPfeffer_PAMStep(p, &Steering, 5, 0.0002);
    // The same current of 10 now acts on the rack as a force: 3 * 2.5 / 0.0016 = 4687.5.
    EXPECT_DOUBLE_EQ(Steering.AssistFrc, 0.3 * 10 * 2.5 / 0.0016);
    EXPECT_NE(DDictFind("Steer.Pfeffer.EPS.Trq_Eext"), nullptr);

    /* the extensive kinds stay bounded under a held torque */
    for (const char* kind : {"EPSc_e", "EPSapa_e"}) {
        SCOPED_TRACE(kind);
        ASSERT_NE(make({{"Steering.PAM.Kind", kind}, {"Steering.Elec.BoostCurve", "-10 20 0 0 10 20"},
                        {"Steering.PAM.OSRate", "200"}}),
                  nullptr)
            << LogCatcher::text();
        Steering.SteerBy = SteerBy_Torque;
        Steering.WhlTrq = 3;
        // Half a second against the spring load. Calc must not fail in any step, and the rack must
        // end on the side the hand torque pushes to.
        for (int k = 0; k < 500; k++) {
            Steering.L.Frc = Steering.R.Frc = -5000 * Steering.L.q;
            ASSERT_EQ(Steering_Pfeffer_Calc(p, &Steering, 0.001), 0);
        }
        EXPECT_TRUE(std::isfinite(Steering.L.q));
        EXPECT_GT(Steering.L.q, 0);
    }
}

TEST_F(PfefferFixture, UserBoostWithoutFunctionKeepsItsValue)
{
    ASSERT_NE(make({{"Steering.Hyd.BoostKind", "User"}, {"Steering.Hyd.WithPresLag", "0"}}), nullptr);
    SteerPfeffer_PAMStep(p, &Steering, 10, 0.0002);
    EXPECT_EQ(p->Pam.pDeltaStat, 0);
    // A value no curve would give: if it is still there after the step, the missing user function
    // left it alone and did not reset it to 0.
    p->Pam.pDeltaStat = 123;
    SteerPfeffer_PAMStep(p, &Steering, 10, 0.0002);
    EXPECT_EQ(p->Pam.pDeltaStat, 123);
    (void)userBoostLast;
}

TEST_F(PfefferFixture, DemoCarPfefferDataSet)
{
    // make is not used, so none of the base keys can hide a gap in the data set. TearDown releases
    // both inf and p.
    inf = InfoCreate();
    ASSERT_EQ(InfoRead(nullptr, inf, KS_TEST_DATA_DIR "/../../../examples/demo/Data/Vehicle/DemoCarPfeffer"), 0);
    p = static_cast<tPfeffer*>(Steering_Pfeffer_New(inf, &cfg, "Steering.Kind"));
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    EXPECT_EQ(p->Pam.Kind, PfPAM_HPS);
    EXPECT_EQ(p->RatioKind, 0);
    SteerPfeffer_PAMStep(p, &Steering, 10, 0.0002);
    EXPECT_NEAR(p->Pam.pDeltaStat, 5e6, 1e-3);
}

TEST_F(PfefferFixture, TorsionBarMap)
{
    /* speed km/h, twist deg, torque Nm: 2 Nm/deg standing, 4 Nm/deg at 100 km/h */
    const char* lines[] = {"0 0 0", "0 5 10", "100 0 0", "100 5 20", nullptr};
    // Each speed block starts at a twist of 1 instead of 0, which New must refuse.
    const char* late[] = {"0 1 0", "0 5 10", "100 1 0", "100 5 20", nullptr};
    struct Case {
        const char** text;
        // Here a null message means that New has to succeed, unlike in the parameter check table.
        const char* message;
    };
    for (const Case& c : {Case{lines, nullptr},
                          Case{late, "Steer Pfeffer: torsion bar angle of torsion bar map must begin with zero"}}) {
        // Built by hand because the map is a multi-line text, while make passes single strings and
        // would first set a constant stiffness under the same key.
        InfoDestroy(inf);
        inf = InfoCreate();
        InfoSetString(inf, "Steering.Rack2StWhl", "100");
        InfoSetString(inf, "Steering.PAM.Kind", "DVA");
        InfoSetText(inf, "Steering.Mech.TorsBar.k", c.text);
        LogCatcher log;
        Steering_Pfeffer_Delete(p);
        p = static_cast<tPfeffer*>(Steering_Pfeffer_New(inf, &cfg, "Steering.Kind"));
        if (c.message) {
            EXPECT_EQ(p, nullptr);
            EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
            continue;
        }
        ASSERT_NE(p, nullptr) << LogCatcher::text();
        Steering.SteerBy = SteerBy_Torque;
        Steering.WhlTrq = 1;
        // The map's speed is in km/h but the vehicle's is in m/s, so this hits the 100 km/h rows
        // exactly.
        Vehicle.v = 100 / 3.6;
        for (int k = 0; k < 5; k++)
            Steering_Pfeffer_Calc(p, &Steering, 0.001);
        // 4 Nm/deg divided by 0.01745 rad/deg is about 229 Nm/rad. The standing rows would give
        // about 115, so the 2 % tolerance clearly tells whether the speed was used.
        EXPECT_NEAR(p->kTB, 4 / 0.017453292, 4 / 0.017453292 * 0.02);
    }
}

} // namespace
