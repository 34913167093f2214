/* The four-link multibody axles (FourLink, FourLinkExtend) and the FourLinkModExtend
 * registration on the frame's coupled sweep. The equations are not generated yet: the tests
 * install a linear double through the kind's equation set, in which each wheel's height follows
 * its own compression plus a tenth of the opposite one. */
#include "AxleEnv.h"
#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBS_FourLink.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "numerics/SplineMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/SuspCorner.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

// The trailing slash matters: readDemo appends the bare file name to this path.
const std::string kDemo = std::string(KS_TEST_DATA_DIR) + "/demo_axles_2m/";
const std::string kCheck = std::string(KS_TEST_DATA_DIR) + "/../../mbs_susp/tests/data/fourlink_check.txt";

/* ---- the linear double of the equation set ---- */
struct DoubleCtl {
    // With this flag alone nothing fails; dblDyn also needs armed, which it sets itself during the
    // sweep.
    bool failInPassR = false;   /* fail at (qCompR 0.1, qCompL -0.05) once pass L is done */
    // Set by dblDyn on its first call with both compressions at -0.1. A test that sets failInPassR
    // must start with this false, otherwise the failure can come up while the left side's maps are
    // still being filled.
    bool armed = false;
    // Looks at the left wheel only; a force on the right wheel alone does not trigger it.
    bool failOnLoad = false;    /* NaN while a longitudinal wheel force acts */
};
// Global because the double's functions receive only the model and two numbers, so a test has no
// other way to reach them. It is shared by both instantiations of the templates.
DoubleCtl gCtl;

// Places both carriers from the current translation of their wheel centres, so that positions read
// after a kinematics call agree with the coordinates dblDyn is driving.
template <class M> void dblKin(M* m)
{
    for (auto& S : m->C.S)
        susp_test::placeCarrierSide(S, S.WC.t);
}

// Each coordinate gets the acceleration target minus position: unit mass on a unit spring, with no
// damping. The target is 0 except for the two wheel heights. The equilibrium is therefore known in
// closed form: compressions 0.03 left and -0.02 right settle at 0.03 - 0.002 = 0.028 and -0.02 +
// 0.003 = -0.017. FourLinkMaps and the dynamic test compare with exactly this rule.
template <class M> void dblDyn(M* m, double, double)
{
    // The compression input is read back from the tire's reference height, as the difference from
    // its design value tz0; index 0 is the left side and 1 the right.
    const double q0 = m->C.S[0].Tire->zRef - m->C.S[0].Tire->tz0;
    const double q1 = m->C.S[1].Tire->zRef - m->C.S[1].Tire->tz0;
    // Taken from the model's own array, so the same template serves both kinds although their
    // numbers of coordinates differ. qRef and qppRef must have a valid pointer for each index
    // below n.
    constexpr int n = sizeof m->B / sizeof m->B[0];
    for (int i = 0; i < n; i++)
        m->B[i] = -*m->qRef[i];
    // Entries 2 and 5 are the left and right wheel heights; they have to match the order in which
    // the model fills qRef and qppRef.
    m->B[2] += q0 + 0.1 * q1;
    m->B[5] += q1 + 0.1 * q0;
    // Grid values come from floating-point arithmetic, so a node meant as 0.1 may miss the literal
    // by a rounding error; an exact comparison could skip the failure point.
    auto near = [](double a, double b) { return std::fabs(a - b) < 1e-12; };
    bool fail = gCtl.failOnLoad && m->C.S[0].Whl.Frc2WC[0] != 0.0;
    if (gCtl.failInPassR) {
        // The pair q0 = -0.05, q1 = 0.1 is a grid node for either side: as qComp -0.05 with
        // qCompOpp 0.1 for the left, and as qComp 0.1 with qCompOpp -0.05 for the right. Only
        // armed tells the two visits apart.
        if (gCtl.armed && near(q1, 0.1) && near(q0, -0.05))
            fail = true;
        // Tested after the failure condition, so a call can arm the failure only for later calls.
        if (near(q0, -0.1) && near(q1, -0.1))
            gCtl.armed = true;
    }
    // A failure puts NaN into all of B and all accelerations, not just the wheel heights, so it
    // shows wherever the solver looks for it.
    for (int i = 0; i < n; i++) {
        if (fail)
            m->B[i] = std::numeric_limits<double>::quiet_NaN();
        *m->qppRef[i] = m->B[i];
    }
}

// Nothing to prepare, since the double keeps no constants; the function is there to fill the third
// slot of the equation set.
template <class M> void dblInit(M*) {}

/* Installs the double for the life of the object. */
struct Doubles {
    // Create this object before any New that should use the double: New already runs the sweep
    // through the installed equations.
    susp_test::InstalledEqns<tSuspFL_Eqns<tSuspMBS_FourLink>> eq4 {SuspKnC_FourLink_Eqns(),
                                                                  {dblKin, dblDyn, dblInit}};
    susp_test::InstalledEqns<tSuspFL_Eqns<tSuspMBS_FourLinkExtend>> eqX {
        SuspKnC_FourLinkExtend_Eqns(), {dblKin, dblDyn, dblInit}};
    // StaticStepFailureReturnsMinusOne leaves failOnLoad set and relies on this member to take the
    // flags back, so that they do not reach the next test.
    susp_test::ResetCtl<DoubleCtl> ctl {gCtl};
};

/* DemoCar's rear wheels, carriers and tires. */
struct Env : susp_test::AxleEnv {
    Env() : AxleEnv(Rear) {}
};

// The caller owns the result and frees it with InfoDestroy. Only the shared FourLinkMaps instance
// passes small = false, as its test checks a grid of 16 by 16 intervals.
tInfo* readDemo(const char* name, bool small = true)
{
    return susp_test::readAxle(kDemo + name, small, false);
}

using susp_test::clearIF;

// The y value of cT must be at least 1 unless spring, damper and link forces all act on the
// carrier. The cases sit on both sides of the limit (0.99 refused, 1 accepted) and show that two
// of the three switches are not enough to lift the rule.
TEST(FourLinkKeys, LowerWishboneRotationalStiffnessRule)
{
    Doubles d;
    Env env;
    const char* msg = "FourLink MBS Model: Rotational stiffness of the bushing 'WishLow.Bush2Vhcl' y-axis must have an important value";
    struct Case {
        const char* switches;   /* spring, damper, link on the carrier; "" keeps the file's */
        const char* cT;         /* WishLowL cT, nullptr: no key */
        bool ok;
    } cases[] = {
        {"1 1 1", nullptr, true},
        {"", "50 0.99 50", false},
        {"", "50 1 50", true},
        {"1 1 0", "50 0.5 50", false},
    };
    for (const Case& c : cases) {
        tInfo* inf = readDemo("DemoFourLinkR");
        if (c.switches[0] != '\0') {
            // The digits stand at indices 0, 2 and 4 with blanks between, so "1 1 0" gives 1, 1
            // and 0. The temporary string lives until the call has returned, which keeps the
            // pointer valid.
            InfoSetString(inf, "Vehicle.SpringFrcOnWC", std::string(1, c.switches[0]).c_str());
            InfoSetString(inf, "Vehicle.DamperFrcOnWC", std::string(1, c.switches[2]).c_str());
            InfoSetString(inf, "StabiLink.BushFrcOnWC", std::string(1, c.switches[4]).c_str());
        } else {
            // For an empty switch string the keys are removed, so these cases run on the values
            // the kind assumes when the keys are absent.
            InfoRemoveKey(inf, "Vehicle.SpringFrcOnWC");
            InfoRemoveKey(inf, "Vehicle.DamperFrcOnWC");
            InfoRemoveKey(inf, "StabiLink.BushFrcOnWC");
        }
        if (c.cT == nullptr)
            InfoRemoveKey(inf, "WishLowL.Bush2Vhcl.cT");
        else
            InfoSetString(inf, "WishLowL.Bush2Vhcl.cT", c.cT);
        // One catcher per case: the third case expects no message directly after the second has
        // produced it, so the text must not carry over.
        LogCatcher log;
        void* p = SuspKnC_FourLink_New(inf, &env.cfg, nullptr, nullptr);
        EXPECT_EQ(p != nullptr, c.ok) << c.switches << " " << (c.cT ? c.cT : "-") << LogCatcher::text();
        EXPECT_EQ(log.has(msg), !c.ok) << c.switches;
        // Refused cases pass a null p here, so Delete has to accept null.
        SuspKnC_FourLink_Delete(p);
        InfoDestroy(inf);
    }
}

// Camber is given in degrees and toe in minutes of arc, so 1 and 60 both become 0.017453292 rad.
// The sign depends on the side: the same camber input is stored negative on the left and positive
// on the right.
TEST(FourLinkKeys, AlignmentWeightSubStepsTwinWheelAndTrailArmTorsion)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo("DemoFourLinkR");
    InfoSetString(inf, "CarrierL.StaticCamber", "1");
    InfoSetString(inf, "CarrierR.StaticCamber", "1");
    InfoSetString(inf, "CarrierL.StaticToe", "60");
    // Without these two keys the defaults apply, checked below as w = 0.6 and OSRate = 3.
    InfoRemoveKey(inf, "dano");
    InfoRemoveKey(inf, "OSRate");
    InfoRemoveKey(inf, "TrailArmR.kT");
    // Log_nError is a running count that earlier tests may have raised, so only the difference
    // means anything.
    const int nErr = Log_nError;
    // Cleared beforehand, so that the 0 found after New shows that New does not switch steering
    // on, while it does write the other flags checked with it.
    env.cfg.Use_qSteer = 0;
    LogCatcher log;
    void* p = SuspKnC_FourLink_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    /* the missing torsion damping is reported and counted, and reads 0 */
    EXPECT_TRUE(log.has("TrailArmR.kT")) << LogCatcher::text();
    EXPECT_EQ(Log_nError, nErr + 1);
    tSuspMBS_FourLink* m = SuspKnC_FourLink_Model(p);
    EXPECT_EQ(m->C.S[1].kT, 0.0);
    EXPECT_DOUBLE_EQ(m->C.S[0].StaticCamber, -0.017453292);
    EXPECT_DOUBLE_EQ(m->C.S[1].StaticCamber, 0.017453292);
    EXPECT_DOUBLE_EQ(m->C.S[0].StaticToe, -0.017453292);
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    EXPECT_EQ(f->w, 0.6);
    EXPECT_EQ(f->OSRate, 3);
    EXPECT_EQ(env.cfg.Use_qCompOpp, 1);
    EXPECT_EQ(env.cfg.Use_qSteer, 0);
    EXPECT_EQ(env.cfg.DoubleSided, 1);
    EXPECT_EQ(env.cfg.FrcFrame, 2);
    /* a twin wheel of mass 0 leaves the wheel as it is */
    EXPECT_EQ(std::memcmp(&m->C.S[0].Wheel, &env.wheel[0], sizeof(tMassBody)), 0);
    SuspKnC_FourLink_Delete(p);

    /* a twin wheel with mass joins the wheel, the reference offset on the combined centre */
    env.twin[0].mass = 20;
    env.twin[0].pos[0] = 0.1, env.twin[0].pos[1] = 1.2, env.twin[0].pos[2] = 0.298;
    InfoSetString(inf, "RefPointInputSystem", "0.01 0 0");
    p = SuspKnC_FourLink_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    m = SuspKnC_FourLink_Model(p);
    EXPECT_DOUBLE_EQ(m->C.S[0].Wheel.mass, 40.0);
    EXPECT_NEAR(m->C.S[0].Wheel.pos[1], 1.1, 1e-12);
    EXPECT_NEAR(m->C.S[0].Wheel.pos[0], 0.11, 1e-12);
    SuspKnC_FourLink_Delete(p);
    InfoDestroy(inf);
}

// One instance, built once, serves the whole suite, so a test must leave it and the environment
// usable for the others. The double stays installed between the tests as well, so a flag set in
// gCtl stays set until the test itself clears it.
class FourLinkMaps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The order counts: the double and the environment must exist before New, which sweeps
        // with the one and reads the configuration of the other. Teardown runs the other way
        // round, so the instance is gone before the double is removed.
        dbl = new Doubles();
        env = new Env();
        inf = readDemo("DemoFourLinkR", false);
        inst = SuspKnC_FourLink_New(inf, &env->cfg, nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        SuspKnC_FourLink_Delete(inst);
        InfoDestroy(inf);
        delete env;
        delete dbl;
    }
    static Doubles* dbl;
    static Env* env;
    static tInfo* inf;
    static void* inst;
};
Doubles* FourLinkMaps::dbl = nullptr;
Env* FourLinkMaps::env = nullptr;
tInfo* FourLinkMaps::inf = nullptr;
void* FourLinkMaps::inst = nullptr;

// The double is linear in both compressions, so the interpolated maps must reproduce it between
// nodes too. The nodes are 0.2 / 16 = 0.0125 apart, and 0.03 is not one of them. For the point
// (-0.07, 0.05) the heights are -0.065 on the left and 0.043 on the right.
TEST_F(FourLinkMaps, GridsOverBothCompressionsAndTheirSlopes)
{
    ASSERT_NE(inst, nullptr);
    tSuspMBSFrame* f = SuspMBS_InstFrame(inst);
    for (int s = 0; s < 2; s++) {
        ASSERT_NE(f->KinMap[s], nullptr);
        EXPECT_EQ(f->KinMap[s]->x1IntervalCount, 16);
        EXPECT_EQ(f->KinMap[s]->x2IntervalCount, 16);
        EXPECT_NEAR(f->KinMap[s]->x1Start, -0.1, 1e-7);
        EXPECT_NEAR(f->KinMap[s]->x1End, 0.1, 1e-7);
        EXPECT_NEAR(f->KinMap[s]->x2Start, -0.1, 1e-7);
        EXPECT_NEAR(f->KinMap[s]->x2End, 0.1, 1e-7);
    }
    const double pts[][2] = {{0, 0}, {0.03, -0.02}, {-0.07, 0.05}};
    for (const auto& q : pts) {
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        L.qComp = q[0], R.qComp = q[1];
        /* steering inputs have no effect on this kind */
        L.qSteer = 0.05, L.qpSteer = 1, L.qppSteer = 3;
        // 7.0 is a marker that no calculation would produce here: finding it unchanged proves that
        // Calc does not write the steering derivatives at all, which a zero could not show.
        for (double& v : L.dqSteer)
            v = 7.0;
        ASSERT_EQ(SuspKnC_FourLink_Calc(inst, &L, &R, 0.0), 0);
        /* the maps hold floats */
        EXPECT_NEAR(L.Kin[2], q[0] + 0.1 * q[1], 1e-7);
        EXPECT_NEAR(R.Kin[2], q[1] + 0.1 * q[0], 1e-7);
        // Both sides give the same slopes because each is differentiated by its own compression
        // first and the opposite one second; swapping the two for the right side would show as 0.1
        // and 1.0.
        for (tSuspKnCIF* r : {&L, &R}) {
            EXPECT_NEAR(r->dqComp[2], 1.0, 1e-6);
            EXPECT_NEAR(r->dqCompOpp[2], 0.1, 1e-6);
        }
        for (double v : L.dqSteer)
            EXPECT_EQ(v, 7.0);
        for (double v : R.dqSteer)
            EXPECT_EQ(v, 0.0);
    }
}

TEST_F(FourLinkMaps, SweepFailureInPassRNamesTheRightSideFirst)
{
    tInfo* in = readDemo("DemoFourLinkR");
    // Five points from -0.1 to 0.1 lie 0.05 apart, which makes both 0.1 and -0.05 nodes. With a
    // spacing that misses either of them the double would never fail.
    InfoSetString(in, "Cfg.nSteps_qComp", "5");
    gCtl.failInPassR = true;
    gCtl.armed = false;
    LogCatcher log;
    EXPECT_EQ(SuspKnC_FourLink_New(in, &env->cfg, nullptr, nullptr), nullptr);
    // Cleared straight after New because the suite's double outlives this test. The check before
    // it is an EXPECT, so this line is reached even when that check fails.
    gCtl.failInPassR = false;
    // The message is checked in two pieces, around the iteration count, which is left open.
    EXPECT_TRUE(log.has("Calculating FourLink comp&compOpp R kinematics (nIter="))
        << LogCatcher::text();
    EXPECT_TRUE(log.has(") for qComp=0.1 qCompOpp=-0.05")) << LogCatcher::text();
    EXPECT_FALSE(log.has("comp&compOpp L kinematics"));
    InfoDestroy(in);
}

TEST(FourLinkCalc, StaticStepFailureReturnsMinusOne)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo("DemoFourLinkR");
    InfoSetString(inf, "CalcMode", "Stat");
    void* p = SuspKnC_FourLink_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    /* qComp 0.08: far enough from the design for the step's threshold */
    susp_test::expectStaticStepThenFailure("FourLink", p, SuspKnC_FourLink_Calc,
                                           [] { gCtl.failOnLoad = true; });
    SuspKnC_FourLink_Delete(p);
    InfoDestroy(inf);
}

// Only the left compression is set, so the left wheel's target is 0.02. The first sub-step starts
// with a = 0.02 and ends near q = 1.1e-9 and v = 6.7e-6; the tolerance of 1e-15 is small against
// both.
TEST(FourLinkCalc, DynamicStepsFollowTheDoubleWithTheWeight)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo("DemoFourLinkR");
    InfoSetString(inf, "dano", "0.5");
    void* p = SuspKnC_FourLink_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    EXPECT_EQ(f->w, 0.5);
    tSuspMBS_FourLink* m = SuspKnC_FourLink_Model(p);
    tSuspKnCIF L, R;
    clearIF(&L), clearIF(&R);
    L.qComp = 0.02;
    ASSERT_EQ(SuspKnC_FourLink_Calc(p, &L, &R, 0.001), 0);
    /* three sub-steps of h = 1/3 ms from rest under qpp = 0.02 - q: with w = 0.5 the position
     * update is the exact one for each sub-step's constant acceleration */
    double q = 0, v = 0;
    const double h = 0.001 / 3;
    for (int i = 0; i < 3; i++) {
        const double a = 0.02 - q;
        // The position uses the speed from before this sub-step, so it has to be updated ahead of
        // v. With the lines swapped each sub-step would add a further a * h * h, far above the
        // tolerance.
        q += (a * 0.5 * h + v) * h;
        v += a * h;
    }
    EXPECT_NEAR(m->C.S[0].WC.t[2], q, 1e-15);
    EXPECT_NEAR(m->C.S[0].WC.v[2], v, 1e-15);
    SuspKnC_FourLink_Delete(p);
    InfoDestroy(inf);
}

TEST(FourLinkCarrier, DemoAxleAgainstThePythonCheck)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo("DemoFourLinkR");
    void* p = SuspKnC_FourLink_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    susp_test::expectGenCarriers(p, kCheck, "");
    /* the message, float by float (each group of four bytes reversed from byte 8 on, so that the
     * groups read natively on this host) */
    susp_test::expectAnim(SuspKnC_FourLink_AnimMsg(p), 468, kCheck, "", 8, 236,
                          susp_test::nativeFloat);
    SuspKnC_FourLink_Delete(p);
    InfoDestroy(inf);
}

// Each case changes one part and compares the left carrier's mass, out[0], with the unedited axle,
// so a difference is that part's share alone.
TEST(FourLinkCarrier, GeneralisedCarrierShares)
{
    Doubles d;
    Env env;
    /* no other link or lower point adds to the carrier unless a case says so */
    auto gen = [&](void (*edit)(tInfo*), double out[4]) {
        susp_test::leftGenCarrier(readDemo("DemoFourLinkR"), SuspKnC_FourLink_New,
                                  SuspKnC_FourLink_Delete, &env.cfg,
                                  {"WishLowL", "WishUppL", "SteerRodL", "TrailArmL", "DamperL",
                                   "SpringL"}, edit, out);
    };
    double base[4], level[4], dampAtJoint[4], dampAtBush[4], stabi[4];
    gen(nullptr, base);
    EXPECT_DOUBLE_EQ(base[0], 14.0);
    gen([](tInfo* inf) {
        /* the trailing arm level with its carrier joint */
        InfoSetString(inf, "TrailArmL.Bush2Vhcl.pos", "0.55 0.84 0.28");
        InfoSetString(inf, "TrailArmL.Bush2Vhcl.pntaxis", "0.65 0.84 0.28");
        InfoSetString(inf, "TrailArmL.Bush2Vhcl.pntplane", "0.55 0.94 0.28");
        InfoSetString(inf, "TrailArmL.mass", "2");
    }, level);
    // Half of the arm's 2 kg goes to the carrier.
    EXPECT_NEAR(level[0] - base[0], 1.0, 1e-12);
    gen([](tInfo* inf) {
        InfoSetString(inf, "DamperFrcL_Low.pos", "0.1 0.9 0.15");
        InfoSetString(inf, "DamperL.mass", "2");
    }, dampAtJoint);
    // With the damper's lower point on the arm's carrier joint, the carrier takes all of the 2 kg.
    EXPECT_NEAR(dampAtJoint[0] - base[0], 2.0, 1e-12);
    gen([](tInfo* inf) {
        /* the bushing is 0.4205 from the joint: a point farther on the other side counts none */
        InfoSetString(inf, "DamperFrcL_Low.pos", "0.1 1.33 0.15");
        InfoSetString(inf, "DamperL.mass", "2");
    }, dampAtBush);
    EXPECT_NEAR(dampAtBush[0] - base[0], 0.0, 1e-12);
    gen([](tInfo* inf) {
        InfoSetString(inf, "StabiLinkL.mass", "5");
        InfoSetString(inf, "StabiBar.mass", "30");
    }, stabi);
    // The stabiliser's link and bar add nothing to the carrier, however heavy they are.
    EXPECT_NEAR(stabi[0], base[0], 1e-12);
}

// Turns bytes into text so that a failed comparison prints readable values; each byte gives two
// upper-case digits, and b has room for them and the terminator.
std::string hex(const unsigned char* p, int n)
{
    std::string s;
    char b[4];
    for (int i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

TEST(FourLinkAnim, MessageLayoutAndTheSubframeKindSendsTheSame)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo("DemoFourLinkR");
    InfoSetString(inf, "Vehicle.DamperFrcOnWC", "1");
    InfoSetString(inf, "WishLowL.Bush2Vhcl.pos", "0.1 0.48 0.17");
    /* the link bushings' axes as the subframe axle has them, which the message carries */
    {
        // The second axle file serves only as a source of strings, so it is destroyed after the
        // last of them has been copied over.
        tInfo* ext = readDemo("DemoFourLinkExtR");
        for (const char* b : {"WishLowL", "WishLowR", "WishUppL", "WishUppR", "SteerRodL", "SteerRodR"})
            for (const char* pnt : {".Bush2Vhcl.pntaxis", ".Bush2Vhcl.pntplane"}) {
                const std::string key = std::string(b) + pnt;
                InfoSetString(inf, key.c_str(), iGetString(ext, key.c_str()));
            }
        InfoDestroy(ext);
    }
    void* p = SuspKnC_FourLink_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    const unsigned char* a = SuspKnC_FourLink_AnimMsg(p);
    // Four head bytes, then the left side's four switches, which match the right side's at byte
    // 236.
    EXPECT_EQ(hex(a, 8), "0029000200010100");
    /* the right side's switches: link on the carrier, damper on the carrier, spring not */
    EXPECT_EQ(hex(a + 236, 4), "00010100");
    /* left WishLow bushing, x relative to the wheel centre: 0.1 - 0.1 = 0; y 0.48 - 1 */
    float y = -0.52f;
    // The expected bytes are built by shifts, lowest byte first, so they do not depend on the byte
    // order of the host.
    unsigned char be[4];
    uint32_t u;
    std::memcpy(&u, &y, 4);
    for (int k = 0; k < 4; k++)
        be[k] = static_cast<unsigned char>(u >> (8 * k));
    EXPECT_EQ(hex(a + 32 + 4, 4), hex(be, 4));
    // All four bytes must be 0, so the difference has to come out as exactly +0.0; a rounding
    // residue or a negative zero would fail.
    EXPECT_EQ(hex(a + 32, 4), "00000000");
    /* 1.0 written reversed: 00 00 80 3F */
    std::memcpy(&u, "\0\0\x80\x3f", 4);
    float one;
    std::memcpy(&one, &u, 4);
    EXPECT_EQ(one, 1.0f);

    /* the same design points on a subframe give the same message */
    tInfo* infX = readDemo("DemoFourLinkExtR");
    // Repeats the damper switch and bushing position set for the first axle; the messages can
    // match only if both inputs describe the same design.
    InfoSetString(infX, "Vehicle.DamperFrcOnWC", "1");
    InfoSetString(infX, "WishLowL.Bush2Vhcl.pos", "0.1 0.48 0.17");
    void* px = SuspKnC_FourLinkExtend_New(infX, &env.cfg, nullptr, nullptr);
    ASSERT_NE(px, nullptr) << LogCatcher::text();
    EXPECT_EQ(hex(SuspKnC_FourLinkExtend_AnimMsg(px), 468), hex(a, 468));
    SuspKnC_FourLinkExtend_Delete(px);
    InfoDestroy(infX);
    // p is kept until here because a, its message, is still needed for the comparison above.
    SuspKnC_FourLink_Delete(p);
    InfoDestroy(inf);
}

// The subframe's centre is the mean of its mounts: x = (0.45 - 0.25) / 2 = 0.1, while y cancels to
// 0. The dictionary must be initialised before New, which enters the quantities looked up below.
TEST(FourLinkExtend, SubframeCentreBarPivotKeyAndQuantities)
{
    Doubles d;
    Env env;
    DDict_Init();
    tInfo* inf = readDemo("DemoFourLinkExtR");
    void* p = SuspKnC_FourLinkExtend_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    tSuspMBS_FourLinkExtend* m = SuspKnC_FourLinkExtend_Model(p);
    /* mounts at x 0.45 and -0.25, y +-0.5, z 0.25 */
    EXPECT_NEAR(m->Subframe.pos[0], 0.1, 1e-12);
    EXPECT_NEAR(m->Subframe.pos[1], 0.0, 1e-12);
    EXPECT_NEAR(m->Subframe.pos[2], 0.25, 1e-12);
    EXPECT_EQ(SuspMBS_InstFrame(p)->Kind->nQ, 44);
    // The names begin with "FourLink", not with the name of the extended kind, so anything that
    // looks up these quantities must use the shorter prefix.
    for (const char* q : {"FourLink.SuspR.Subfrm.tx", "FourLink.SuspR.Subfrm.r_zyx.y",
                          "FourLink.SuspR.Subfrm.BushFL2Vhcl.Frc.z", "FourLink.SuspR.WCL.tz",
                          "FourLink.SuspR.TrlArmL.Trq2WC_z", "FourLink.SuspR.OSRate"})
        EXPECT_NE(DDictFind(q), nullptr) << q;
    EXPECT_EQ(DDictFind("FourLink.SuspR.tz_RefWheel2WishLowL"), nullptr);
    SuspKnC_FourLinkExtend_Delete(p);
    DDict_Cleanup();

    /* the optional pair follows "FourLinkExtend" in the added quantities, not "FourLink" */
    tInfo* sim = InfoCreate();
    // SimParameters is a global that New consults for the added quantities, so the old pointer is
    // kept and put back before sim is destroyed.
    tInfo* const oldSim = SimParameters;
    SimParameters = sim;
    for (const char* words : {"FourLink", "FourLinkExtend"}) {
        DDict_Cleanup();   /* no quantities of a test before */
        DDict_Init();
        InfoSetString(sim, "DataDict.AddQuants", words);
        p = SuspKnC_FourLinkExtend_New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        const bool want = std::string(words) == "FourLinkExtend";
        EXPECT_EQ(DDictFind("FourLink.SuspR.tz_RefWheel2WishLowL") != nullptr, want) << words;
        EXPECT_EQ(DDictFind("FourLink.SuspR.tz_RefWheel2WishLowR") != nullptr, want) << words;
        SuspKnC_FourLinkExtend_Delete(p);
        DDict_Cleanup();
    }
    SimParameters = oldSim;
    InfoDestroy(sim);

    /* the vehicle's bar pivots are not read: without the subframe's the getter reports */
    InfoRemoveKey(inf, "Subframe.Joint2StBarL.pos");
    InfoSetString(inf, "Vehicle.Joint2StBarL.pos", "0.35 0.55 0.18");
    InfoSetString(inf, "Vehicle.Joint2StBarR.pos", "0.35 -0.55 0.18");
    LogCatcher log;
    EXPECT_EQ(SuspKnC_FourLinkExtend_New(inf, &env.cfg, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.has("Missing entry")) << LogCatcher::text();
    EXPECT_TRUE(log.has("Subframe.Joint2StBarL.pos")) << LogCatcher::text();
    InfoDestroy(inf);
}

// No Doubles object here, on purpose of the check: New has to get through its sweep with the
// equation set the kind itself brings along.
TEST(FourLinkEquations, ExtendedKindBuildsOnItsGeneratedSet)
{
    Env env;
    /* the extended kind's equations exist: its New reports nothing about them */
    tInfo* inf = readDemo("DemoFourLinkExtR");
    const int nErr = Log_nError;
    LogCatcher log;
    void* p = SuspKnC_FourLinkExtend_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    EXPECT_FALSE(log.has("not available")) << LogCatcher::text();
    EXPECT_EQ(Log_nError, nErr);
    tSuspMBS_FourLinkExtend* m = SuspKnC_FourLinkExtend_Model(p);
    // Index 43 is the last of the 44 coordinates. The order of these pointers must agree with the
    // order of unknowns in the equations, or accelerations would land in the wrong coordinates.
    EXPECT_EQ(m->qppRef[43], &m->Subfrm.ra[0]);
    SuspKnC_FourLinkExtend_Delete(p);
    InfoDestroy(inf);
}

TEST(FourLinkModExtend, RegisteredBetweenItsNeighboursAndRefusesToBuild)
{
    Model_Init();
    SuspKnC_RegisterAll();
    susp_test::expectKindSlots("FourLinkModExtend");
    for (const char* k : {"FourLink", "FourLinkExtend"})
        EXPECT_NE(Model_Lookup(ModelClass_SuspKnC, k), nullptr) << k;
    // RegisterAll has already entered this kind, so a second registration is turned down with -4.
    EXPECT_EQ(SuspKnC_FourLinkModExtend_Register(), -4);
    Model_Cleanup();

    Env env;
    const tSuspKnCCfg before = env.cfg;
    const int nErr = Log_nError;
    LogCatcher log;
    // The parameter pointer is null, so New must refuse before it reads any input.
    EXPECT_EQ(SuspKnC_FourLinkModExtend_New(nullptr, &env.cfg, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.has("Suspension KnC FourLinkModExtend: Model not part of Kestrion Distribution."))
        << LogCatcher::text();
    // The first and the last "ERROR" are at the same place, so the text does not hold a second
    // one.
    EXPECT_EQ(LogCatcher::text().find("ERROR"), LogCatcher::text().rfind("ERROR"));
    EXPECT_EQ(Log_nError, nErr + 1);
    // Compared byte by byte, so a change to any flag in the configuration would show.
    EXPECT_EQ(std::memcmp(&before, &env.cfg, sizeof before), 0);
}

} // namespace
