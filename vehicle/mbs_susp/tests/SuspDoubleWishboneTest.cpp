/* The double-wishbone multibody axle in both forms of its maps: over compression and steering
 * (the frame's steered sweep) and over both compressions. The equations are not generated yet:
 * the tests install a linear double through the kind's equation set, in which each wheel's
 * height follows its own compression, a tenth of the opposite one and half the rack's travel
 * (upwards on the left, downwards on the right). */
#include "AxleEnv.h"
#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBS_DoubleWishbone.h"

#include "comm/AnimPublish.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/MassBody.h"
#include "numerics/SplineMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

namespace {

const std::string kDemo = std::string(KS_TEST_DATA_DIR) + "/demo_axles_2m/DemoDoubleWishboneF";
const std::string kCheck = std::string(KS_TEST_DATA_DIR) + "/../../mbs_susp/tests/data/twistbeam_dw_check.txt";

using MDW = tSuspMBS_DoubleWishbone;

/* ---- the linear double of the equation set ---- */
struct DoubleCtl {
    // The near() comparison in dblDyn matches failAt[0] against the left wheel's compression and
    // failAt[1] against the rack travel. The right wheel's compression plays no part, so in a
    // sweep over both compressions a whole row of points can fail.
    bool fail = false;          /* NaN at (qComp, rack travel) = failAt */
    double failAt[2] = {};
    // Looks at the x component of the left wheel's force alone. A load on the right side does not
    // trigger it.
    bool failOnLoad = false;    /* NaN while a longitudinal wheel force acts */
};
// The equation functions receive nothing but the model, so a test steers them through this one
// global.
DoubleCtl gCtl;

void dblKin(MDW* m)
{
    for (auto& S : m->S)
        susp_test::placeCarrierSide(S, S.WC.t);
}

void dblDyn(MDW* m, double, double)
{
    // Compression is the tire's reference height less its offset tz0, so a changed preload offset
    // does not shift the double's input.
    const double q0 = m->S[0].Tire->zRef - m->S[0].Tire->tz0;
    const double q1 = m->S[1].Tire->zRef - m->S[1].Tire->tz0;
    const double rack = m->Rack.t[1];
    // The residual starts as -q for each coordinate. All coordinates but 2 and 5 therefore settle
    // at zero, which leaves the two wheel heights as the only response to the inputs.
    for (int i = 0; i < SUSP_DOUBLEWISHBONE_NQ; i++)
        m->B[i] = -*m->qRef[i];
    // The residual vanishes where the height equals the sum added here. With both wheels at 0.05
    // and the rack at 0.04, coordinate 2 settles at 0.05 + 0.005 + 0.02 = 0.075 and coordinate 5
    // at 0.055 - 0.02 = 0.035.
    m->B[2] += q0 + 0.1 * q1 + 0.5 * rack;
    m->B[5] += q1 + 0.1 * q0 - 0.5 * rack;
    // A tolerance is needed because q0 is formed by subtraction and the sweep's grid values carry
    // rounding, so an exact comparison with 0.05 could miss the point.
    auto near = [](double a, double b) { return std::fabs(a - b) < 1e-12; };
    const bool fail = (gCtl.failOnLoad && m->S[0].Whl.Frc2WC[0] != 0.0)
                      || (gCtl.fail && near(q0, gCtl.failAt[0]) && near(rack, gCtl.failAt[1]));
    // The result goes into both B and the accelerations, and a failure sets all entries to NaN, so
    // it shows whichever of the two the solver reads.
    for (int i = 0; i < SUSP_DOUBLEWISHBONE_NQ; i++) {
        if (fail)
            m->B[i] = std::numeric_limits<double>::quiet_NaN();
        *m->qppRef[i] = m->B[i];
    }
}

// The set has three slots. The double keeps no data of its own to prepare, so the third one does
// nothing.
void dblInit(MDW*) {}

/* Installs the double for the life of the object. */
struct Doubles {
    susp_test::InstalledEqns<tSuspDW_Eqns> eq {SuspKnC_DoubleWishbone_Eqns(),
                                               {dblKin, dblDyn, dblInit}};
    // The controls are tied to the same object as the equations, since a test may leave a switch
    // raised: StaticStepFailureReturnsMinusOne sets failOnLoad and does not lower it itself.
    susp_test::ResetCtl<DoubleCtl> ctl {gCtl};
};

/* DemoCar's front wheels, carriers and tires. */
struct Env : susp_test::AxleEnv {
    Env() : AxleEnv(Front) {}
};

// The caller owns the returned set and destroys it after the axle built from it. Only the shared
// map fixture passes small = false, because its tests check the full grid of 16 intervals.
tInfo* readDemo(bool small = true) { return susp_test::readAxle(kDemo, small, true); }

using susp_test::beFloat;
using susp_test::clearIF;

// Four axles are built, one per value of the key. A missing key must act like "1", while "2" picks
// the same steered maps but has to stay readable as 2 in the model.
TEST(DoubleWishboneKeys, WithSteeringPicksTheMapsAndTheRest)
{
    Doubles d;
    struct Case {
        const char* ws;       /* nullptr: no key */
        int steer;            /* Use_qSteer */
        int stored;
    } cases[] = {{nullptr, 1, 1}, {"0", 0, 0}, {"1", 1, 1}, {"2", 1, 2}};
    for (const Case& c : cases) {
        Env env;
        tInfo* inf = readDemo();
        if (c.ws == nullptr)
            InfoRemoveKey(inf, "WithSteering");
        else
            InfoSetString(inf, "WithSteering", c.ws);
        InfoRemoveKey(inf, "dano");
        // With the key gone, the OSRate of 1 expected below has to come from the default.
        InfoRemoveKey(inf, "OSRate");
        InfoSetString(inf, "CarrierL.StaticCamber", "1");
        // Angles are given on both sides with the same sign, 30 minutes being half a degree. The
        // model stores them in radians with a sign per side: +0.5 * 0.017453292 on the right and
        // the negative on the left.
        InfoSetString(inf, "CarrierL.StaticToe", "30");
        InfoSetString(inf, "CarrierR.StaticToe", "30");
        // The bar is given as a whole and kept as two halves, so 6 kg becomes 3 kg per side. The
        // diagonal inertias are halved too (0.4 to 0.2, 0.002 to 0.001), whereas the last value,
        // 0.03, is expected unhalved in I[0][1].
        InfoSetString(inf, "StabiBar.mass", "6");
        InfoSetString(inf, "StabiBar.I", "0.4 0.002 0.4 0.01 0.02 0.03");
        /* New sets both */
        env.cfg.Use_qCompOpp = c.steer;
        // Both flags start as the opposite of what is expected. For a steered case they enter as
        // CompOpp 1 and qSteer 0, so the checks pass only if New overwrites the two of them.
        env.cfg.Use_qSteer = 1 - c.steer;
        void* p = SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << (c.ws ? c.ws : "-") << LogCatcher::text();
        EXPECT_EQ(env.cfg.Use_qSteer, c.steer);
        EXPECT_EQ(env.cfg.Use_qCompOpp, 1 - c.steer);
        EXPECT_EQ(env.cfg.DoubleSided, 1);
        EXPECT_EQ(env.cfg.FrcFrame, 2);
        EXPECT_EQ(env.cfg.JointType, 0);
        const MDW* m = SuspKnC_DoubleWishbone_Model(p);
        const tSuspMBSFrame* f = SuspMBS_InstFrame(p);
        EXPECT_EQ(m->WithSteering, c.stored);
        // Coupled marks the maps over both compressions, hence it is the inverse of the steering
        // flag.
        EXPECT_EQ(f->Kind->Coupled, 1 - c.steer);
        EXPECT_EQ(f->w, 0.6);
        EXPECT_EQ(f->OSRate, 1);
        EXPECT_DOUBLE_EQ(m->S[0].StaticCamber, -0.017453292);
        EXPECT_DOUBLE_EQ(m->S[1].StaticToe, 0.5 * 0.017453292);
        EXPECT_DOUBLE_EQ(m->S[0].StaticToe, -0.5 * 0.017453292);
        for (int s = 0; s < 2; s++) {
            const tMassBody& b = m->S[s].StabiBar;
            EXPECT_DOUBLE_EQ(b.mass, 3.0);
            EXPECT_DOUBLE_EQ(b.I[0][0], 0.2);
            EXPECT_DOUBLE_EQ(b.I[1][1], 0.001);
            EXPECT_DOUBLE_EQ(b.I[1][2], 0.01);
            EXPECT_DOUBLE_EQ(b.I[0][1], 0.03);
        }
        EXPECT_DOUBLE_EQ(m->S[1].StabiBar.pos[1], -0.72);
        SuspKnC_DoubleWishbone_Delete(p);
        InfoDestroy(inf);
    }
}

// Holds one steered and one unsteered axle for the whole suite. As the instances outlive each
// test, a test that changes CalcMode has to put it back to SUSPMBS_CALC_DYN before it ends.
class DoubleWishboneMaps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The double must be in place before the first New, which already solves the equations to
        // fill the maps, and it is released last in the teardown for the same reason of lifetime.
        dbl = new Doubles();
        env = new Env();
        for (int k = 0; k < 2; k++) {
            inf[k] = readDemo(false);
            InfoSetString(inf[k], "WithSteering", k ? "0" : "1");
            // Both calls write into the same env->cfg, which afterwards describes the unsteered
            // axle. The tests therefore judge each axle by its own frame and model, not by this
            // configuration.
            inst[k] = SuspKnC_DoubleWishbone_New(inf[k], &env->cfg, nullptr, nullptr);
        }
    }
    static void TearDownTestSuite()
    {
        // The instance goes first and its parameter set second, the order used throughout these
        // tests.
        for (int k = 0; k < 2; k++) {
            SuspKnC_DoubleWishbone_Delete(inst[k]);
            InfoDestroy(inf[k]);
        }
        delete env;
        delete dbl;
    }
    static Doubles* dbl;
    static Env* env;
    static tInfo* inf[2];
    static void* inst[2];   /* steered, over both compressions */
};
Doubles* DoubleWishboneMaps::dbl = nullptr;
Env* DoubleWishboneMaps::env = nullptr;
tInfo* DoubleWishboneMaps::inf[2] = {};
void* DoubleWishboneMaps::inst[2] = {};

// Checks the size and range of the maps on each side. The two forms share the first axis,
// compression from -0.1 to 0.1, and differ in the end of the second.
TEST_F(DoubleWishboneMaps, GridsOfBothForms)
{
    for (int k = 0; k < 2; k++) {
        ASSERT_NE(inst[k], nullptr) << k;
        const tSuspMBSFrame* f = SuspMBS_InstFrame(inst[k]);
        EXPECT_EQ(f->Kind->nMapVal, 40);
        for (int s = 0; s < 2; s++) {
            ASSERT_NE(f->KinMap[s], nullptr);
            EXPECT_EQ(f->KinMap[s]->x1IntervalCount, 16);
            EXPECT_EQ(f->KinMap[s]->x2IntervalCount, 16);
            EXPECT_NEAR(f->KinMap[s]->x1Start, -0.1, 1e-7);
            EXPECT_NEAR(f->KinMap[s]->x1End, 0.1, 1e-7);
            /* steering travel 0.08 by default, or the opposite compression */
            EXPECT_NEAR(f->KinMap[s]->x2End, k ? 0.1 : 0.08, 1e-7);
        }
    }
}

TEST_F(DoubleWishboneMaps, SteeredLookupCrossesTheRecordsAndTheRackFollowsMain)
{
    void* p = inst[0];
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    // The same inputs run through the plain map lookup and through the dynamic mode. Kin has to
    // agree in both, as it is the kinematic part without compliance.
    for (int mode : {SUSPMBS_CALC_MAP, SUSPMBS_CALC_DYN}) {
        f->CalcMode = mode;
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        L.qComp = 0.03, R.qComp = -0.02;
        // The two records get different steering values so that a mix-up shows. The left height
        // uses the right record's -0.02, giving 0.033 - 0.01 = 0.023, and the right one uses the
        // left record's 0.04, giving -0.022 - 0.02 = -0.042.
        L.qSteer = 0.04, R.qSteer = -0.02;
        L.qpSteer = 0.5;
        ASSERT_EQ(SuspKnC_DoubleWishbone_Calc(p, &L, &R, mode == SUSPMBS_CALC_MAP ? 0.0 : 0.001), 0);
        /* the steered maps hold equal compressions: 1.1 qComp and half the rack either way */
        EXPECT_NEAR(L.Kin[2], 1.1 * 0.03 + 0.5 * -0.02, 1e-7) << mode;
        EXPECT_NEAR(R.Kin[2], 1.1 * -0.02 - 0.5 * 0.04, 1e-7) << mode;
        // Half the rack's travel enters with opposite signs, so the slopes over steering are +0.5
        // and -0.5. The slope over compression is 1.1 because the sweep moves both wheels
        // together.
        EXPECT_NEAR(L.dqSteer[2], 0.5, 1e-6);
        EXPECT_NEAR(R.dqSteer[2], -0.5, 1e-6);
        EXPECT_NEAR(L.dqComp[2], 1.1, 1e-6);
        // Steered maps have no axis for the opposite wheel, so these derivatives must be exactly
        // zero and are compared without a tolerance.
        for (tSuspKnCIF* r : {&L, &R})
            for (double v : r->dqCompOpp)
                EXPECT_EQ(v, 0.0);
        // The rack's position and speed are checked in the dynamic mode only. They come from the
        // left record, 0.04 and 0.5, and not from the right one's -0.02.
        if (mode == SUSPMBS_CALC_DYN) {
            const MDW* m = SuspKnC_DoubleWishbone_Model(p);
            EXPECT_EQ(m->Rack.t[1], 0.04);
            EXPECT_EQ(m->Rack.v[1], 0.5);
        }
    }
    // The instance is shared with the other tests of the suite, so the mode is restored.
    f->CalcMode = SUSPMBS_CALC_DYN;
}

TEST_F(DoubleWishboneMaps, WithoutSteeringTheMapsRunOverBothCompressions)
{
    void* p = inst[1];
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    for (int mode : {SUSPMBS_CALC_MAP, SUSPMBS_CALC_DYN}) {
        f->CalcMode = mode;
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        L.qComp = 0.03, R.qComp = -0.02;
        // Steering inputs are set although this form has no use for them: the heights, the zero
        // dqSteer and the rack at 0.0 show that they are ignored.
        L.qSteer = 0.04, R.qSteer = -0.02;
        ASSERT_EQ(SuspKnC_DoubleWishbone_Calc(p, &L, &R, mode == SUSPMBS_CALC_MAP ? 0.0 : 0.001), 0);
        // Each wheel now sees the real opposite compression: 0.03 - 0.002 = 0.028 on the left and
        // -0.02 + 0.003 = -0.017 on the right.
        EXPECT_NEAR(L.Kin[2], 0.03 + 0.1 * -0.02, 1e-7) << mode;
        EXPECT_NEAR(R.Kin[2], -0.02 + 0.1 * 0.03, 1e-7) << mode;
        for (tSuspKnCIF* r : {&L, &R}) {
            EXPECT_NEAR(r->dqCompOpp[2], 0.1, 1e-6);
            for (double v : r->dqSteer)
                EXPECT_EQ(v, 0.0);
        }
        EXPECT_EQ(SuspKnC_DoubleWishbone_Model(p)->Rack.t[1], 0.0);
    }
    f->CalcMode = SUSPMBS_CALC_DYN;
}

/* Body-axes Length0 of a bushing (the kind keeps it in bushing axes). */
void bodyL0(const tSuspMBS_Bush& b, double* o)
{
    // The matrix is stored row by row, so row i times the bushing-axes vector gives body component
    // i.
    for (int i = 0; i < 3; i++) {
        o[i] = 0;
        for (int k = 0; k < 3; k++)
            o[i] += b.TrFrBush2Bdy[3 * i + k] * b.Length0[k];
    }
}

TEST(DoubleWishboneStart, PreloadOffsetsShareEachWishbonesX)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo();
    void* p = SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    MDW* m = SuspKnC_DoubleWishbone_Model(p);
    // The 34 unknowns are 2 tire offsets, 4 wishbones with 5 values each, and 3 values for each of
    // the 2 rods and 2 stabiliser links: 2 + 20 + 12.
    double x[34];
    // Each entry has its own value, so an offset written to the wrong bushing or axis cannot pass
    // by chance.
    for (int i = 0; i < 34; i++)
        x[i] = 0.001 * (i + 1);
    // Called directly with made-up values, without a solver run, to test the assignment of
    // unknowns to bushings alone.
    f->Kind->PreloadSet(f, x);
    EXPECT_EQ(f->Tire[0].tz0, x[0]);
    EXPECT_EQ(f->Tire[1].tz0, x[1]);
    /* wishbones in the order lower L, lower R, upper L, upper R: x of both, y, z front, rear */
    const struct { const tSuspMBS_Bush* b; int x, y; } cases[] = {
        {&m->S[0].Bush[DW_BUSH_LOWF], 2, 3}, {&m->S[0].Bush[DW_BUSH_LOWR], 2, 5},
        {&m->S[1].Bush[DW_BUSH_LOWF], 7, 8}, {&m->S[1].Bush[DW_BUSH_LOWR], 7, 10},
        {&m->S[0].Bush[DW_BUSH_UPPF], 12, 13}, {&m->S[0].Bush[DW_BUSH_UPPR], 12, 15},
        {&m->S[1].Bush[DW_BUSH_UPPF], 17, 18}, {&m->S[1].Bush[DW_BUSH_UPPR], 17, 20},
        {&m->S[0].Bush[DW_BUSH_ROD], 22, 23}, {&m->S[1].Bush[DW_BUSH_ROD], 25, 26},
        {&m->S[0].BushStabiLink, 28, 29}, {&m->S[1].BushStabiLink, 31, 32}};
    // The x index is stored apart from y because the front and rear bushing of a wishbone share
    // it. For the lower left one both take x[2], the front takes x[3] and x[4], the rear x[5] and
    // x[6].
    for (const auto& c : cases) {
        double v[3];
        bodyL0(*c.b, v);
        EXPECT_NEAR(v[0], x[c.x], 1e-15) << &c - cases;
        EXPECT_NEAR(v[1], x[c.y], 1e-15) << &c - cases;
        EXPECT_NEAR(v[2], x[c.y + 1], 1e-15) << &c - cases;
    }
    SuspKnC_DoubleWishbone_Delete(p);
    InfoDestroy(inf);
}

// The steered sweep runs in two passes, and the log must say which one failed. The pass marked L
// covers points where compression and steering have the same sign, the other pass those with
// opposite signs.
TEST(DoubleWishboneSweep, FailingSteeredPointNamesItsPass)
{
    Doubles d;
    Env env;
    struct Case {
        double qComp, qSteer;
        const char* msg;
    } cases[] = {
        {0.05, 0.04, "Calculating doublewishbone steer&comp L kinematics (nIter="},
        {0.05, -0.04, "Calculating doublewishbone steer&comp kinematics (nIter="},
        {-0.05, -0.04, "Calculating doublewishbone steer&comp L kinematics (nIter="},
        {-0.05, 0.04, "Calculating doublewishbone steer&comp kinematics (nIter="},
    };
    for (const Case& c : cases) {
        tInfo* inf = readDemo();
        // Five points per axis put the nodes at multiples of 0.05 in compression and 0.04 in
        // steering travel. The failing points must coincide with nodes, or the double would never
        // fail.
        InfoSetString(inf, "Cfg.nSteps_qComp", "5");
        InfoSetString(inf, "Cfg.nSteps_qSteer", "5");
        // Raised before New, because the sweep runs inside it, and lowered straight after so that
        // nothing later fails by accident.
        gCtl.fail = true;
        gCtl.failAt[0] = c.qComp, gCtl.failAt[1] = c.qSteer;
        LogCatcher log;
        EXPECT_EQ(SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr), nullptr);
        gCtl.fail = false;
        EXPECT_TRUE(log.has(c.msg)) << c.qComp << " " << c.qSteer << LogCatcher::text();
        char tail[64];
        // The message is matched in two pieces, since the iteration count between them is not
        // fixed. %g gives the short form, such as qComp=0.05 qSteer=-0.04.
        std::snprintf(tail, sizeof tail, ") for qComp=%g qSteer=%g", c.qComp, c.qSteer);
        EXPECT_TRUE(log.has(tail)) << LogCatcher::text();
        InfoDestroy(inf);
    }
    /* without steering the point names its side and both compressions */
    tInfo* inf = readDemo();
    InfoSetString(inf, "WithSteering", "0");
    InfoSetString(inf, "Cfg.nSteps_qComp", "5");
    gCtl.fail = true;
    // The rack stays at zero without steering, so 0.0 matches at all points and the left
    // compression alone decides. Points with 0.05 on the left fail for any right compression, and
    // the expected report is the one with qCompOpp=0.
    gCtl.failAt[0] = 0.05, gCtl.failAt[1] = 0.0;
    LogCatcher log;
    EXPECT_EQ(SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.has("Calculating DoubleWishbone comp&compOpp L kinematics (nIter="))
        << LogCatcher::text();
    EXPECT_TRUE(log.has(") for qComp=0.05 qCompOpp=0")) << LogCatcher::text();
    InfoDestroy(inf);
}

TEST(DoubleWishboneForces, SpringReactionFollowsItsSwitchOnly)
{
    Doubles d;
    Env env;
    const int oldDiag = AppStartInfo.DiagOutput;
    // Raised so that New writes its listing of positions to the log. It is a process-wide setting
    // and is put back at the end.
    AppStartInfo.DiagOutput = 1;
    std::string print[2];
    double lSpring[2] = {};
    double onWC[2][3] = {}, onWL[2][3] = {}, low[2][3] = {};
    // Two axles are built that differ in this one switch, and their results are kept side by side
    // for comparison after the loop.
    for (int sw = 0; sw < 2; sw++) {
        tInfo* inf = readDemo();
        InfoSetString(inf, "Vehicle.SpringFrcOnWC", sw ? "1" : "0");
        LogCatcher log;
        void* p = SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << LogCatcher::text();
        // Copied before the evaluation below, so the text holds the output of the start alone.
        print[sw] = LogCatcher::text();
        tSuspMBSFrame* f = SuspMBS_InstFrame(p);
        MDW* m = SuspKnC_DoubleWishbone_Model(p);
        /* the state Simulate: the side record's spring force, taken as it is */
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        L.FrcSpring = 1000;
        SimCore.State = SCState_Simulate;
        SuspMBS_FrameEval(f, &L, &R, 0.0);
        // The state is global and would otherwise carry over into the deletion, the next New and
        // later tests.
        SimCore.State = SCState_Idle;
        lSpring[sw] = f->lSpring[0];
        for (int k = 0; k < 3; k++) {
            onWC[sw][k] = m->S[0].SpringFrcWC[k];
            onWL[sw][k] = m->S[0].SpringFrcWL[k];
            // The lower spring point is held relative to the body that carries the force, so the
            // point to read changes with the switch. Its position t_0 must not.
            low[sw][k] = (sw ? m->S[0].SpringLowWCP : m->S[0].SpringLowWLP).t_0[k];
        }
        /* a positive force pushes the lower point of the upright spring downwards */
        EXPECT_LT((sw ? onWC : onWL)[sw][2], -900.0);
        SuspKnC_DoubleWishbone_Delete(p);
        InfoDestroy(inf);
    }
    // The body not chosen must get exactly zero, while the chosen one gets the same force either
    // way within rounding.
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(onWC[0][k], 0.0);
        EXPECT_EQ(onWL[1][k], 0.0);
        EXPECT_NEAR(onWC[1][k], onWL[0][k], 1e-9);
        EXPECT_NEAR(low[0][k], low[1][k], 1e-12);
    }
    EXPECT_NEAR(lSpring[0], lSpring[1], 1e-12);
    EXPECT_NE(print[0].find("Vhcl2WishLowRL:  "), std::string::npos) << print[0];
    EXPECT_NE(print[0].find("Vhcl2CarrierL:    "), std::string::npos);
    EXPECT_NE(print[0].find("SpringFrc2WCR:   "), std::string::npos);
    EXPECT_NE(print[0].find("Bushing StLinkR:"), std::string::npos);
    EXPECT_NE(print[0].find("\n---- Tire l0/tz0: ------------------------------\n"), std::string::npos);
    // The switch changes which body takes the load, not the geometry, so the whole listing has to
    // be identical.
    EXPECT_EQ(print[0], print[1]);
    AppStartInfo.DiagOutput = oldDiag;
}

TEST(DoubleWishboneForces, LinkBushingLoadsTheBodyItsSwitchNames)
{
    Doubles d;
    Env env;
    for (int onWC = 0; onWC < 2; onWC++) {
        tInfo* inf = readDemo();
        InfoSetString(inf, "StabiLink.BushFrcOnWC", onWC ? "1" : "0");
        void* p = SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << LogCatcher::text();
        tSuspMBSFrame* f = SuspMBS_InstFrame(p);
        tSuspDW_Side& L = SuspKnC_DoubleWishbone_Model(p)->S[0];
        /* a preloaded link bushing: its force is c (l0 - t) with the points at rest */
        L.BushStabiLink.Length0[0] = 0.001;
        // Only the force routine is run, so the points stay where the start left them and the
        // changed Length0 is the one source of force along x.
        f->Kind->Forces(f, 0.0);
        const double F = L.BushStabiLink.Frc[0];
        // Stiffness times offset: 1e6 * 0.001 = 1000.
        EXPECT_NEAR(F, 1e6 * 0.001, 1e-6) << onWC;
        EXPECT_EQ(L.StLinkFrcWC[0], onWC ? F : 0.0);
        EXPECT_EQ(L.StLinkFrcWL[0], onWC ? 0.0 : F);
        // The link itself takes the reaction, equal and opposite to the bushing force, whichever
        // body the switch names.
        EXPECT_EQ(L.StLinkFrc_0[0] + L.BushStabiLink.Frc_0[0], 0.0);
        SuspKnC_DoubleWishbone_Delete(p);
        InfoDestroy(inf);
    }
}

TEST(DoubleWishboneCarrier, GeneralisedCarrierShares)
{
    Doubles d;
    Env env;
    // Builds the axle from a freshly read parameter set, with one optional edit, so the variants
    // do not influence each other. Slot 0 of the result is the carrier's mass including the shares
    // of the attached parts.
    auto gen = [&](void (*edit)(tInfo*), double out[4]) {
        susp_test::leftGenCarrier(readDemo(), SuspKnC_DoubleWishbone_New,
                                  SuspKnC_DoubleWishbone_Delete, &env.cfg,
                                  {"WishLowL", "WishUppL", "SteerRodL", "StabiLinkL", "DamperL",
                                   "SpringL"}, edit, out);
    };
    double base[4], link[4], atJoint[4], farOut[4], level[4];
    gen(nullptr, base);
    EXPECT_DOUBLE_EQ(base[0], 14.8078);
    // The link's full 0.4 kg is expected on the carrier.
    gen([](tInfo* inf) { InfoSetString(inf, "StabiLinkL.mass", "0.4"); }, link);
    EXPECT_NEAR(link[0] - base[0], 0.4, 1e-12);
    gen([](tInfo* inf) {
        // With the damper's lower point at the lower wishbone's ball joint, all of its 2 kg counts
        // towards the carrier.
        InfoSetString(inf, "DamperFrcL_Low.pos", "1.9 0.88 0.16");
        InfoSetString(inf, "DamperL.mass", "2");
    }, atJoint);
    EXPECT_NEAR(atJoint[0] - base[0], 2.0, 1e-12);
    gen([](tInfo* inf) {
        /* the front bushing lies 0.474 m from the ball joint */
        InfoSetString(inf, "DamperFrcL_Low.pos", "1.9 0.38 0.16");
        InfoSetString(inf, "DamperL.mass", "2");
    }, farOut);
    EXPECT_NEAR(farOut[0] - base[0], 0.0, 1e-12);
    gen([](tInfo* inf) {
        /* both lower bushings at the ball joint's height */
        for (const char* b : {"WishLowL.BushF2Vhcl.", "WishLowL.BushR2Vhcl."}) {
            const std::string pre(b);
            // Picks the x position, 2.1 for the front bushing and 1.65 for the rear one. The axis
            // and plane points move along with the position, 0.1 away in x and in y, which keeps
            // the bushing axes parallel to the vehicle's.
            const bool f = pre.find("BushF") != std::string::npos;
            InfoSetString(inf, (pre + "pos").c_str(), f ? "2.1 0.45 0.16" : "1.65 0.45 0.16");
            InfoSetString(inf, (pre + "pntaxis").c_str(), f ? "2.2 0.45 0.16" : "1.75 0.45 0.16");
            InfoSetString(inf, (pre + "pntplane").c_str(), f ? "2.1 0.55 0.16" : "1.65 0.55 0.16");
        }
        InfoSetString(inf, "WishLowL.mass", "3");
    }, level);
    // With the bushings level with the joint, half of the wishbone's 3 kg goes to the carrier.
    EXPECT_NEAR(level[0] - base[0], 1.5, 1e-12);
}

TEST(DoubleWishboneCarrier, DemoAxleAgainstThePythonCheck)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo();
    void* p = SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    susp_test::expectGenCarriers(p, kCheck, "DemoDoubleWishboneF ");
    susp_test::expectAnim(SuspKnC_DoubleWishbone_AnimMsg(p), 516, kCheck, "DemoDoubleWishboneF ", 8,
                          260, beFloat);
    SuspKnC_DoubleWishbone_Delete(p);
    InfoDestroy(inf);
}

TEST(DoubleWishboneQuantities, NamesAndTheOptionalPair)
{
    Doubles d;
    Env env;
    tInfo* sim = InfoCreate();
    tInfo* const oldSim = SimParameters;
    // The word list is read from the global parameters, so a private set takes their place for the
    // test. The old pointer is restored before this set is destroyed.
    SimParameters = sim;
    for (const char* words : {"", "DoubleWishbone"}) {
        DDict_Cleanup();   /* no quantities of a test before */
        DDict_Init();
        InfoSetString(sim, "DataDict.AddQuants", words);
        tInfo* inf = readDemo();
        void* p = SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << LogCatcher::text();
        for (const char* q : {"DoubleWishbone.SuspF.OSRate", "DoubleWishbone.SuspF.WCL.tx",
                              "DoubleWishbone.SuspF.WCR.r_zxy.y", "DoubleWishbone.SuspF.WishLowL.BushF2Vhcl.Frc.x",
                              "DoubleWishbone.SuspF.WishUppR.BushR2Vhcl.rz", "DoubleWishbone.SuspF.WishUppR.ra_zyx.z",
                              "DoubleWishbone.SuspF.StrRack.t_y", "DoubleWishbone.SuspF.StrRodL.Bush2StrRack.Frc.y",
                              "DoubleWishbone.SuspF.StrRodR.rv_zx.z", "DoubleWishbone.SuspF.StabiBar.Trq_y",
                              "DoubleWishbone.SuspF.StbBarL.ra_y", "DoubleWishbone.SuspF.StbLinkL.Bush.Frc.x",
                              "DoubleWishbone.SuspF.StbLinkR.r_yx.y", "DoubleWishbone.SuspF.PlungR.Frc2Wheel"})
            EXPECT_NE(DDictFind(q), nullptr) << q;
        // The two tz_RefWheel2WishLow quantities exist only if the kind's name is in the list. All
        // names checked above must be there in either case.
        const bool want = std::string(words) == "DoubleWishbone";
        EXPECT_EQ(DDictFind("DoubleWishbone.SuspF.tz_RefWheel2WishLowL") != nullptr, want) << words;
        EXPECT_EQ(DDictFind("DoubleWishbone.SuspF.tz_RefWheel2WishLowR") != nullptr, want) << words;
        SuspKnC_DoubleWishbone_Delete(p);
        InfoDestroy(inf);
        // Cleared after the axle is gone, so the next pass cannot find names that were defined in
        // this one.
        DDict_Cleanup();
    }
    SimParameters = oldSim;
    InfoDestroy(sim);
}

// Holds the last message sent. catchSend copies the bytes, so they remain valid after the sender
// reuses its buffer.
std::vector<unsigned char> gSent;
void catchSend(int, const void* data, int size)
{
    auto* b = static_cast<const unsigned char*>(data);
    gSent.assign(b, b + size);
}


TEST(DoubleWishboneAnim, MessageLayoutAndSwitchBytes)
{
    Doubles d;
    Env env;
    Anim_SetSendHook(catchSend);
    struct Case {
        const char* ws, *spring, *damper, *bush;
        // The switch bytes in message order: steering, spring, damper, link bushing. Each switch
        // takes both values over the three cases.
        unsigned char want[4];
    } cases[] = {{"1", "0", "0", "1", {1, 0, 0, 1}}, {"2", "1", "0", "0", {2, 1, 0, 0}},
                 {"0", "0", "1", "1", {0, 0, 1, 1}}};
    for (const Case& c : cases) {
        tInfo* inf = readDemo();
        InfoSetString(inf, "WithSteering", c.ws);
        InfoSetString(inf, "Vehicle.SpringFrcOnWC", c.spring);
        InfoSetString(inf, "Vehicle.DamperFrcOnWC", c.damper);
        InfoSetString(inf, "StabiLink.BushFrcOnWC", c.bush);
        void* p = SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << LogCatcher::text();
        gSent.clear();
        SuspKnC_DoubleWishbone_SendAnim(p, 0, 0);
        // Kept as a copy because the second send further down overwrites gSent.
        const std::vector<unsigned char> first = gSent;
        // Four header bytes and two blocks of 256, one per side. Each block is four switch bytes
        // and 63 floats, so the right block starts at byte 260.
        ASSERT_EQ(first.size(), 516u);
        EXPECT_EQ(first[0], 0x00);
        EXPECT_EQ(first[1], 0x2B);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(first[4 + i], c.want[i]) << c.ws << " byte " << 4 + i;
            EXPECT_EQ(first[260 + i], c.want[i]) << c.ws << " byte " << 260 + i;
        }
        /* floats from 1: the front lower bushing, the link bushing (43..45), the rack (19..21) */
        for (int s = 0; s < 2; s++) {
            const double sy = s ? -1 : 1;
            // n counts from 1 within a side's block. Float 1 is at byte 8 on the left and at byte
            // 264 on the right.
            auto flt = [&](int n) { return beFloat(first.data() + 8 + 256 * s + 4 * (n - 1)); };
            // Positions are sent relative to the point (1.9, ±1.0, 0.298) of the same side. The
            // bushing at y = 0.45 thus gives -0.55 on the left and +0.55 on the right.
            EXPECT_FLOAT_EQ(flt(1), float(2.1 - 1.9));
            EXPECT_FLOAT_EQ(flt(2), float(sy * 0.45 - sy * 1.0));
            EXPECT_FLOAT_EQ(flt(3), float(0.17 - 0.298));
            EXPECT_FLOAT_EQ(flt(20), float(-sy * 1.0));
            EXPECT_FLOAT_EQ(flt(43), float(1.85 - 1.9));
            EXPECT_FLOAT_EQ(flt(44), float(sy * 0.78 - sy * 1.0));
            /* the front lower bushing's axes: x along the vehicle's x */
            EXPECT_NEAR(flt(51), 0.0, 1e-6);
        }
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        L.qComp = 0.05, L.qSteer = 0.02;
        ASSERT_EQ(SuspKnC_DoubleWishbone_Calc(p, &L, &R, 0.001), 0);
        // A step with compression and steering must not alter a single byte: the message describes
        // the axle as built, not its current motion.
        SuspKnC_DoubleWishbone_SendAnim(p, 0, 0);
        EXPECT_EQ(gSent, first);
        SuspKnC_DoubleWishbone_Delete(p);
        InfoDestroy(inf);
    }
    // The hook is global. Without this, later tests would still send into gSent.
    Anim_SetSendHook(nullptr);
    Anim_InvalidateMsgs();
    Anim_InvalidateMsgsVhcl();
}

TEST(DoubleWishboneCalc, StaticStepFailureReturnsMinusOne)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo();
    InfoSetString(inf, "CalcMode", "Stat");
    void* p = SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    // The fault is handed over as a function because the axle has to start and make a good step
    // first. From then on a longitudinal force on the left wheel turns the residual into NaN.
    susp_test::expectStaticStepThenFailure("DoubleWishbone", p, SuspKnC_DoubleWishbone_Calc,
                                           [] { gCtl.failOnLoad = true; });
    SuspKnC_DoubleWishbone_Delete(p);
    InfoDestroy(inf);
}

TEST(DoubleWishboneEquations, RealEquationsStartTheAxleAndTheKindIsRegistered)
{
    // No Doubles object is created here, so the axle starts with the equation set the kind itself
    // brings along.
    Env env;
    tInfo* inf = readDemo();
    susp_test::expectCleanStart(
        [&] { return SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr); },
        SuspKnC_DoubleWishbone_Model, SuspKnC_DoubleWishbone_Delete, SUSP_DOUBLEWISHBONE_NQ);
    InfoDestroy(inf);

    // Registration needs the model tables set up first, and they are taken down again at the end
    // of the test.
    Model_Init();
    SuspKnC_RegisterAll();
    susp_test::expectKindSlots("DoubleWishbone");
    Model_Cleanup();
}

/* The quasi-static step of the real equations as the running car drives it (state Simulate:
 * the accelerations are the residual, the forces come from the side records): under the
 * design spring and stabiliser forces and 5 cm compression the first step from the design
 * position must reach the loaded state, and the next one starts at its solution and is done
 * at once. (The first still takes thousands of residual calls: the solver's chord steps.) */
TEST(DoubleWishboneEquations, StaticStepReachesTheLoadedStateAndContinues)
{
    Env env;
    tInfo* inf = readDemo();
    InfoSetString(inf, "CalcMode", "Stat");
    void* p = SuspKnC_DoubleWishbone_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    const susp_test::DesignForces design = susp_test::designForces(f);
    tSuspKnCIF L, R;
    SimCore.State = SCState_Simulate;
    // Step 0 starts from the design position, step 1 from the result of step 0. The inputs are
    // loaded anew with the same values, so nothing but the starting point differs.
    for (int step = 0; step < 2; step++) {
        susp_test::loadCorners(&L, &R, 0.05, design);
        LogCatcher log;
        EXPECT_EQ(SuspKnC_DoubleWishbone_Calc(p, &L, &R, 0.001), 0) << LogCatcher::text();
        if (step == 1) {
            // Starting at the solution, the second step may use no more than 37 iterations.
            EXPECT_LE(f->nIter, 2 + 35);
        }
        // Kin and Com are the kinematic and the compliant part of the wheel's motion, so their sum
        // is the actual height. Equal loads must lift both sides equally, close to the 5 cm given.
        EXPECT_NEAR(L.Kin[2] + L.Com[2], R.Kin[2] + R.Com[2], 1e-6) << step;
        EXPECT_NEAR(L.Kin[2] + L.Com[2], 0.05, 0.01) << step;
    }
    /* the car's compression rate moves nothing of the static solution: its rates are zero, so
     * neither the damper nor the tire link's damping is part of its balance */
    double com[2][SUSP_NKIN];
    // The loads and compression are the same in both runs and only the compression rate changes,
    // from 0 to 0.7. The compliance results must agree to 1e-9.
    for (int run = 0; run < 2; run++) {
        susp_test::loadCorners(&L, &R, 0.05, design);
        L.qpComp = R.qpComp = run ? 0.7 : 0.0;
        LogCatcher log;
        ASSERT_EQ(SuspKnC_DoubleWishbone_Calc(p, &L, &R, 0.001), 0) << LogCatcher::text();
        std::memcpy(com[run], L.Com, sizeof com[run]);
    }
    for (int k = 0; k < SUSP_NKIN; k++)
        EXPECT_NEAR(com[1][k], com[0][k], 1e-9) << k;
    SimCore.State = SCState_Idle;
    SuspKnC_DoubleWishbone_Delete(p);
    InfoDestroy(inf);
}

} // namespace
