/* The double-wishbone axle on a subframe (DemoDoubleWishboneExtF). The equations are not
 * generated yet: the tests install a linear double through the kind's equation set, in which
 * each wheel's height follows its own compression, a tenth of the opposite one and half the
 * rack's travel (upwards on the left, downwards on the right), and a longitudinal wheel force
 * moves its own carrier along x by 1e-6 m/N and the opposite one by a fifth of that. */
#include "AxleEnv.h"
#include "vehicle/mbs_susp/SuspMBSFrame.h"
#include "vehicle/mbs_susp/SuspMBS_DoubleWishboneExtend.h"

#include "comm/AnimPublish.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "numerics/MassBody.h"
#include "numerics/SplineMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kDemo = std::string(KS_TEST_DATA_DIR)
                          + "/demo_axles_2m/DemoDoubleWishboneExtF";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using MDX = tSuspMBS_DoubleWishboneExtend;

/* ---- the linear double of the equation set ---- */
struct DoubleCtl {
    bool fail = false;          /* NaN at (qComp, rack travel) = failAt */
    double failAt[2] = {};
    int nanB = -1;              /* this residual NaN (its acceleration 0) */
    int nanQpp = -1;            /* this acceleration NaN (the residuals finite) */
    int kin = 0, dyn = 0;       /* calls */
};
// The equation set holds plain functions without a context argument, so the tests steer the double
// and count its calls through this one global. ResetCtl inside Doubles sets it back to its
// defaults at both ends of a test. The counters run on through New and its map sweeps, so tests
// compare differences of them, not totals.
DoubleCtl gCtl;

// Only the carrier's translation enters; its angles have no effect on the points. The wheel height
// is therefore the design height plus WC.t[2], which lets the tests read the solved coordinate
// straight from Kin[2] and Com[2].
void dblKin(MDX* m)
{
    gCtl.kin++;
    for (auto& S : m->S)
        susp_test::placeCarrierSide(S, S.WC.t);
}

// Each residual is a target minus the coordinate, so the root is known exactly: coordinates
// without a target go to 0, the others to their target. Residual and acceleration get the same
// value, so a solver finds the same root from either and a time step sees a unit mass on a unit
// spring. The time and step arguments play no part.
void dblDyn(MDX* m, double, double)
{
    gCtl.dyn++;
    // The compressions are not passed in; they are recovered from how far each tire link's
    // reference has moved from its foot tz0. The sweep, the static solve and the time step all
    // reach the double this way.
    const double q0 = m->S[0].Tire->zRef - m->S[0].Tire->tz0;
    const double q1 = m->S[1].Tire->zRef - m->S[1].Tire->tz0;
    const double rack = m->Rack.t[1];
    for (int i = 0; i < SUSP_DWX_NQ; i++)
        m->B[i] = -*m->qRef[i];
    const double FxL = m->S[0].Whl.Frc2WC[0], FxR = m->S[1].Whl.Frc2WC[0];
    m->B[0] += 1e-6 * FxL + 0.2e-6 * FxR;
    m->B[3] += 1e-6 * FxR + 0.2e-6 * FxL;
    // Coordinates 2 and 5 are the heights of the left and right carrier. With q0 = 0.08, q1 = 0
    // and the rack at rest the roots are 0.08 on the left and 0.008 on the right. With equal
    // compressions q and no rack travel both sides come to 1.1 q.
    m->B[2] += q0 + 0.1 * q1 + 0.5 * rack;
    m->B[5] += q1 + 0.1 * q0 - 0.5 * rack;
    // q0 is a difference of two stored heights and carries rounding, so an exact comparison with
    // failAt could miss the point. The right compression is not compared: the failure strikes
    // whatever the opposite wheel does.
    auto near = [](double a, double b) { return std::fabs(a - b) < 1e-12; };
    const bool fail = gCtl.fail && near(q0, gCtl.failAt[0]) && near(rack, gCtl.failAt[1]);
    for (int i = 0; i < SUSP_DWX_NQ; i++) {
        if (fail)
            m->B[i] = kNaN;
        *m->qppRef[i] = m->B[i];
    }
    // This has to follow the copy loop above. Set earlier, the NaN would be copied into the
    // acceleration too, and a test could no longer tell whether the residual alone is noticed.
    if (gCtl.nanB >= 0)
        m->B[gCtl.nanB] = kNaN, *m->qppRef[gCtl.nanB] = 0.0;
    // The opposite case: B keeps its finite value, so only a check of the accelerations can find
    // this one.
    if (gCtl.nanQpp >= 0)
        *m->qppRef[gCtl.nanQpp] = kNaN;
}

// The double keeps no data of its own besides gCtl, so there is nothing to prepare, but the slot
// still needs a function to call.
void dblInit(MDX*) {}

/* Installs the double for the life of the object. */
struct Doubles {
    // Members are destroyed in reverse order: the control record is reset first, then the previous
    // equations return to the slot. Tests declare Doubles before they make an instance and delete
    // the instance inside the same scope, so one instance sees the same equations from New to
    // Delete.
    susp_test::InstalledEqns<tSuspDWX_Eqns> eq {SuspKnC_DoubleWishboneExtend_Eqns(),
                                                {dblKin, dblDyn, dblInit}};
    susp_test::ResetCtl<DoubleCtl> ctl {gCtl};
};

/* DemoCar's front wheels, carriers and tires. */
struct Env : susp_test::AxleEnv {
    // Front sets SuspNo to 0, the left corner, for which New builds the whole axle, and leaves the
    // twin wheel bodies unset.
    Env() : AxleEnv(Front) {}
};

// The map fixture passes false because it checks the file's own grid; the other tests take the
// three-step grids to keep New short. The caller owns the record and destroys it.
tInfo* readDemo(bool small = true) { return susp_test::readAxle(kDemo, small, true); }

using susp_test::beFloat;
using susp_test::clearIF;

// Gives null when New refuses the file. The parameter record stays with the caller, who may build
// several instances from it one after the other, and a returned instance must go to Delete.
void* make(tInfo* inf, Env& env) { return SuspKnC_DoubleWishboneExtend_New(inf, &env.cfg, nullptr, nullptr); }

/* ---------------- set-up ---------------- */

TEST(DoubleWishboneExtKeys, RefusalsComeFirst)
{
    Doubles d;
    Env env;
    /* an empty file: any key read after these would report its own message */
    tInfo* empty = InfoCreate();
    {
        InfoSetString(empty, "WithSteering", "0");
        LogCatcher log;
        EXPECT_EQ(make(empty, env), nullptr);
        EXPECT_TRUE(log.has("Double Wishbone Extended without Steering System not possible!"));
        // A single newline means a single message. Since the record holds no other key, it shows
        // that New stopped at the steering check before it read anything more.
        EXPECT_EQ(std::count(LogCatcher::text().begin(), LogCatcher::text().end(), '\n'), 1)
            << LogCatcher::text();
    }
    {
        /* a right corner: a bare record, nothing else read */
        InfoSetString(empty, "WithSteering", "1");
        // Corner 1 is the right wheel of the front axle, whose work the left corner's instance
        // does for both. The instance made here must still accept Calc, Anim and Delete, with Calc
        // returning 0, because the caller treats every corner alike.
        env.cfg.SuspNo = 1;
        LogCatcher log;
        void* p = make(empty, env);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(LogCatcher::text(), "");
        EXPECT_EQ(SuspKnC_DoubleWishboneExtend_Model(p)->CornerIdx, 1);
        // The configuration is filled in for the right corner as well, although no parameters are
        // read for it.
        EXPECT_EQ(env.cfg.DoubleSided, 1);
        EXPECT_EQ(env.cfg.Use_qSteer, 1);
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        EXPECT_EQ(SuspKnC_DoubleWishboneExtend_Calc(p, &L, &R, 0.001), 0);
        SuspKnC_DoubleWishboneExtend_Anim(p, 0, 0);
        SuspKnC_DoubleWishboneExtend_Delete(p);
        // Back to the left corner: the integrator check below is reached only when the axle is
        // really built, so with SuspNo still 1 New would hand out a bare record instead of
        // refusing.
        env.cfg.SuspNo = 0;
    }
    InfoDestroy(empty);
    tInfo* inf = readDemo();
    InfoSetString(inf, "Integrator", "leif");
    LogCatcher log;
    EXPECT_EQ(make(inf, env), nullptr);
    EXPECT_TRUE(log.has("Integrator leif is not supported for DoubleWishboneExtend model"))
        << LogCatcher::text();
    InfoDestroy(inf);
}

// The mode word is compared with its case: "map" is not taken for "Map" and ends up as the dynamic
// mode. The file asks for one sub-step in every case, yet at a step of 1.5 ms the instance must
// use two, of 0.75 ms each, while at 1 ms it stays at one.
TEST(DoubleWishboneExtKeys, ModesSubStepsAlignmentAndBar)
{
    Doubles d;
    struct Case {
        const char* mode;
        double dT;
        int calc, os;
    } cases[] = {{"map", 0.001, SUSPMBS_CALC_DYN, 1}, {"Map", 0.0015, SUSPMBS_CALC_MAP, 2},
                 {"Stat", 0.001, SUSPMBS_CALC_STAT, 1}, {"Dyn", 0.0015, SUSPMBS_CALC_DYN, 2}};
    for (const Case& c : cases) {
        Env env;
        // Set after Env, whose constructor puts the step to 1 ms, and before make, which derives
        // the sub-steps from it. Env's destructor restores 1 ms at the end of each round.
        SimCore.DeltaT = c.dT;
        tInfo* inf = readDemo();
        InfoSetString(inf, "CalcMode", c.mode);
        InfoSetString(inf, "OSRate", "1");
        InfoSetString(inf, "CarrierL.StaticCamber", "1");
        InfoSetString(inf, "CarrierR.StaticCamber", "1");
        InfoSetString(inf, "CarrierL.StaticToe", "60");
        InfoSetString(inf, "CarrierR.StaticToe", "60");
        InfoSetString(inf, "StabiBar.mass", "6");
        InfoSetString(inf, "StabiBar.I", "0.4 0.002 0.4 0.01 0.02 0.03");
        void* p = make(inf, env);
        ASSERT_NE(p, nullptr) << c.mode << LogCatcher::text();
        const MDX* m = SuspKnC_DoubleWishboneExtend_Model(p);
        EXPECT_EQ(m->CalcMode, c.calc) << c.mode;
        EXPECT_EQ(m->OSRate, c.os) << c.dT;
        EXPECT_EQ(m->dano, 0.6);
        EXPECT_EQ(env.cfg.FrcFrame, 2);
        EXPECT_EQ(env.cfg.Use_qCompOpp, 0);
        // Camber is given in degrees and toe in minutes, so 1 and 60 are the same angle. Equal
        // file values get opposite signs on the two sides, negative on the left. The expected
        // number is the conversion factor with nine decimals; a factor with all digits of pi / 180
        // would differ by more than EXPECT_DOUBLE_EQ allows.
        EXPECT_DOUBLE_EQ(m->S[0].StaticCamber, -0.017453292);
        EXPECT_DOUBLE_EQ(m->S[1].StaticCamber, 0.017453292);
        EXPECT_DOUBLE_EQ(m->S[0].StaticToe, -0.017453292);
        EXPECT_DOUBLE_EQ(m->S[1].StaticToe, 0.017453292);
        for (int s = 0; s < 2; s++) {
            // The bar is split between the sides: of 6 kg each gets 3, and the diagonal inertias
            // 0.4 and 0.002 become 0.2 and 0.001.
            const tMassBody& b = m->S[s].StabiBar;
            EXPECT_DOUBLE_EQ(b.mass, 3.0);
            EXPECT_DOUBLE_EQ(b.I[0][0], 0.2);
            EXPECT_DOUBLE_EQ(b.I[1][1], 0.001);
            EXPECT_DOUBLE_EQ(b.I[1][2], 0.01);
            EXPECT_DOUBLE_EQ(b.I[0][1], 0.03);
            EXPECT_DOUBLE_EQ(b.I[0][2], 0.02);
        }
        SuspKnC_DoubleWishboneExtend_Delete(p);
        InfoDestroy(inf);
    }
}

TEST(DoubleWishboneExtKeys, GeometryOnTheSubframe)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo();
    void* p = make(inf, env);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    const MDX* m = SuspKnC_DoubleWishboneExtend_Model(p);
    /* the subframe at the mean of its body mounts, the box between its two mounts */
    EXPECT_NEAR(m->Subframe.pos[0], 1.925, 1e-12);
    EXPECT_NEAR(m->Subframe.pos[1], 0.0, 1e-12);
    EXPECT_NEAR(m->SteerBox.pos[0], 2.08, 1e-12);
    EXPECT_NEAR(m->SteerBox.pos[2], 0.25, 1e-12);
    /* the lower wishbone hangs from the subframe: its front bushing relative to both bodies */
    const tSuspDWX_Side& L = m->S[0];
    // The vector starts at the subframe's centre, not at the vehicle's origin: the bushing at x
    // 2.1 and the centre at 1.925 give 0.175.
    EXPECT_NEAR(L.Sub2WishF[0], 2.1 - 1.925, 1e-12);
    EXPECT_NEAR(L.Sub2WishFP.Tr2Fr0[0], 1.0, 0);
    // These compare addresses, not matrix values. A point has to refer to its body's own matrix,
    // so that it turns with the body when the kinematics update that matrix; a copy with equal
    // numbers would pass at design and stay behind afterwards.
    EXPECT_EQ(L.Sub2WishFP.Tr2Fr0, m->Sub.Tr2Fr0);
    EXPECT_EQ(L.WishLow2SubFP.Tr2Fr0, L.WishLowS.Tr2Fr0);
    EXPECT_NEAR(L.Sub2StabiBar[1], 0.72, 1e-12);
    /* the coordinate table in its order: box, subframe, then the box's and subframe's angles */
    EXPECT_EQ(m->qRef[6], &m->StrBox.t[0]);
    EXPECT_EQ(m->qRef[11], &m->Sub.t[2]);
    EXPECT_EQ(m->qRef[12], &m->S[0].WishLowS.r[2]);
    EXPECT_EQ(m->qRef[25], &m->S[0].WC.r[1]);
    EXPECT_EQ(m->qRef[26], &m->S[1].WishLowS.r[2]);
    EXPECT_EQ(m->qRef[40], &m->StrBox.r[2]);
    EXPECT_EQ(m->qRef[41], &m->StrBox.r[0]);
    EXPECT_EQ(m->qRef[44], &m->Sub.r[0]);
    /* the tire links' feet below the wheels */
    const tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    // The foot lies one nominal tire radius below the wheel centre, here 15.5 mm under the origin.
    EXPECT_NEAR(f->Tire[0].tz0, 0.298 - 0.3135, 1e-12);
    SuspKnC_DoubleWishboneExtend_Delete(p);
    InfoDestroy(inf);
}

// Each unknown gets its own value, 0.001 times its position counted from one, so an expected
// length tells which unknown it came from: 0.017 is x[16]. Bushings that expect the same number
// share one unknown. The residuals in fv are not looked at; what counts is what the call writes
// into the tire links and bushings.
TEST(DoubleWishboneExtStart, OffsetsGroupedByTheirBushings)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo();
    void* p = make(inf, env);
    ASSERT_NE(p, nullptr);
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    MDX* m = SuspKnC_DoubleWishboneExtend_Model(p);
    EXPECT_EQ(f->Kind->nPre, 43);
    double x[43];
    for (int i = 0; i < 43; i++)
        x[i] = 0.001 * (i + 1);
    // The unknowns are taken relative to base. With the base at zero the lengths hold the bare
    // values of x, which the expectations below rely on.
    std::fill(f->base.begin(), f->base.end(), 0.0);
    tSuspKnCIF L, R;
    clearIF(&L), clearIF(&R);
    tSuspMBSCtx ctx {f, &L, &R};
    double fv[43];
    SuspKnC_DoubleWishboneExtend_StartResidual(x, fv, &ctx);
    /* the bushings' frames are the body frames here, so Length0 keeps the values */
    auto L0 = [](const tSuspMBS_Bush& b, int k) { return b.Length0[k]; };
    EXPECT_DOUBLE_EQ(f->Tire[0].tz0, 0.001);
    EXPECT_DOUBLE_EQ(f->Tire[1].tz0, 0.002);
    // Both lower bushings take their x offset from x[2], so they are shifted along x together.
    EXPECT_DOUBLE_EQ(L0(m->S[0].Bush[DWX_BUSH_LOWF], 0), 0.003);
    EXPECT_DOUBLE_EQ(L0(m->S[0].Bush[DWX_BUSH_LOWR], 0), 0.003);
    EXPECT_DOUBLE_EQ(L0(m->S[0].Bush[DWX_BUSH_LOWR], 2), 0.007);
    EXPECT_DOUBLE_EQ(L0(m->S[0].Bush[DWX_BUSH_UPPR], 2), 0.017);
    /* the right side's bushings are mirrored: their z axis points down */
    EXPECT_DOUBLE_EQ(L0(m->S[1].Bush[DWX_BUSH_UPPR], 2), -0.022);
    const tSuspMBS_Bush* B = m->SubBush;
    // The box has five unknowns for six offsets: x and z are separate for the two mounts, but y is
    // common, so 0.036 must appear in both.
    EXPECT_DOUBLE_EQ(L0(B[DWX_SUB_BOXL], 0), 0.035);
    EXPECT_DOUBLE_EQ(L0(B[DWX_SUB_BOXL], 1), 0.036);
    EXPECT_DOUBLE_EQ(L0(B[DWX_SUB_BOXL], 2), 0.037);
    EXPECT_DOUBLE_EQ(L0(B[DWX_SUB_BOXR], 1), 0.036);
    EXPECT_DOUBLE_EQ(L0(B[DWX_SUB_BOXR], 0), 0.038);
    EXPECT_DOUBLE_EQ(L0(B[DWX_SUB_BOXR], 2), 0.039);
    // This loop relies on the four subframe mounts being consecutive enumerators from FL to RR.
    // They share x and y. In z the mounts FR and RL take x[41] and x[42], the last of the 43
    // unknowns.
    for (int b = DWX_SUB_FL; b <= DWX_SUB_RR; b++) {
        EXPECT_DOUBLE_EQ(L0(B[b], 0), 0.040);
        EXPECT_DOUBLE_EQ(L0(B[b], 1), 0.041);
    }
    EXPECT_DOUBLE_EQ(L0(B[DWX_SUB_FR], 2), 0.042);
    EXPECT_DOUBLE_EQ(L0(B[DWX_SUB_RL], 2), 0.043);
    SuspKnC_DoubleWishboneExtend_Delete(p);
    InfoDestroy(inf);
}

// Recomputes the generalised carrier mass from the demo axle's geometry, as the carrier's own mass
// plus the part of each link's mass that its slope gives to the carrier, and compares it with what
// the instance reports. It then feeds that result back as the carrier body to find the limits of
// the advice.
TEST(DoubleWishboneExtCarrier, AdviceUsesEachWishbonesDirection)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo();
    void* p = make(inf, env);
    ASSERT_NE(p, nullptr);
    double G[2][4];
    SuspMBS_InstGenCarrier(p, G[0], G[1]);
    /* the shares by slope: a wishbone from its carrier joint to its bushings' midpoint */
    const MDX* m = SuspKnC_DoubleWishboneExtend_Model(p);
    for (int s = 0; s < 2; s++) {
        const tSuspDWX_Side& S = m->S[s];
        // The vector runs from the joint at the carrier to the inner end, so its sign tells
        // whether the link rises or falls inwards; the arcsine of its height over its length is
        // the slope. A null b stands for a rod with a single inner point instead of a midpoint.
        auto share = [](const double* a, const double* b, const double* j) {
            double d[3];
            for (int k = 0; k < 3; k++)
                d[k] = (b != nullptr ? 0.5 * (a[k] + b[k]) : a[k]) - j[k];
            return SuspMBS_CosBlend(std::asin(d[2] / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
        };
        // Mirrors the y coordinates for the right side, so one set of left-hand numbers serves
        // both.
        const double sy = s ? -1 : 1;
        const double jLow[3] = {1.9, sy * 0.88, 0.16}, jUpp[3] = {1.92, sy * 0.8, 0.5},
                     jRod[3] = {2.03, sy * 0.84, 0.22};
        const double want = 13.7478 + 0.4
                            + 1.0 * share(S.Bush[DWX_BUSH_ROD].pos, nullptr, jRod)
                            + 3.0 * share(S.Bush[DWX_BUSH_LOWF].pos, S.Bush[DWX_BUSH_LOWR].pos, jLow)
                            + 1.5 * share(S.Bush[DWX_BUSH_UPPF].pos, S.Bush[DWX_BUSH_UPPR].pos, jUpp);
        /* damper and spring: their lower points' nearness to the lower ball joint */
        auto near = [&](double x, double y, double z) {
            // Strut share by distance: 1 at the ball joint, falling to 0 at the reference length
            // and held there by fmax. For the damper l1 is sqrt(0.0026) = 0.051 m and l2 is
            // sqrt(0.225) = 0.474 m, so about 0.89 of its mass counts.
            const double l1 = std::hypot(x - 1.9, y - sy * 0.88, z - 0.16);
            const double l2 = std::hypot(2.1 - 1.9, sy * (0.45 - 0.88), 0.17 - 0.16);
            return std::fmax(0.0, 1.0 - l1 / l2);
        };
        const double withStruts = want + 2.0 * near(1.93, sy * 0.84, 0.17) + 1.5 * near(1.9, sy * 0.82, 0.17);
        EXPECT_NEAR(G[s][0], withStruts, 1e-9) << s;
    }
    SuspKnC_DoubleWishboneExtend_Delete(p);

    /* within 0.1 kg and 0.01 kg m^2 the advice is silent; beyond it names the corner */
    struct Case {
        // Offsets are added to the exact advice. The pair of negative values shows that a body
        // that is slightly too light is tolerated just as one slightly too heavy, and the last two
        // cases that mass and inertia each trigger the advice alone.
        double dm, dI;
        bool advice;
    } cases[] = {{0.09, 0.009, false}, {-0.09, -0.009, false}, {0.2, 0.0, true}, {0.0, 0.02, true}};
    for (const Case& c : cases) {
        for (int s = 0; s < 2; s++) {
            env.carrier[s].mass = G[s][0] + c.dm;
            for (int k = 0; k < 3; k++)
                env.carrier[s].I[k][k] = G[s][1 + k] + c.dI;
        }
        LogCatcher log;
        void* q = make(inf, env);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(log.has("DoubleWishboneExtend MBS Model: Please adapt the mass/inertia of the"), c.advice)
            << c.dm << " " << c.dI << LogCatcher::text();
        SuspKnC_DoubleWishboneExtend_Delete(q);
    }
    InfoDestroy(inf);
}

/* ---------------- maps ---------------- */

class DoubleWishboneExtMaps : public ::testing::Test {
protected:
    // The fine grids make New expensive, so the two instances are built once for all tests of this
    // suite. The double has to be installed before them because New solves the sweeps with it. The
    // tests share these instances and gCtl, so each must set whatever state it depends on.
    static void SetUpTestSuite()
    {
        dbl = new Doubles();
        env = new Env();
        for (int k = 0; k < 2; k++) {
            inf[k] = readDemo(false);
            InfoSetString(inf[k], "CalcMode", k ? "Map" : "Dyn");
            inst[k] = make(inf[k], *env);
        }
    }
    static void TearDownTestSuite()
    {
        // Reverse order of the set-up: instances first, then the environment whose bodies and tire
        // their configuration points to, and the double last.
        for (int k = 0; k < 2; k++) {
            SuspKnC_DoubleWishboneExtend_Delete(inst[k]);
            InfoDestroy(inf[k]);
        }
        delete env;
        delete dbl;
    }
    static Doubles* dbl;
    static Env* env;
    static tInfo* inf[2];
    static void* inst[2];   /* dynamic, map mode */
};
Doubles* DoubleWishboneExtMaps::dbl = nullptr;
Env* DoubleWishboneExtMaps::env = nullptr;
tInfo* DoubleWishboneExtMaps::inf[2] = {};
void* DoubleWishboneExtMaps::inst[2] = {};

TEST_F(DoubleWishboneExtMaps, GridsAndZeroAtZeroLoad)
{
    for (int k = 0; k < 2; k++) {
        ASSERT_NE(inst[k], nullptr) << k;
        const tSuspMBSFrame* f = SuspMBS_InstFrame(inst[k]);
        for (int s = 0; s < 2; s++) {
            const SplineMap2D* km = f->KinMap[s];
            ASSERT_NE(km, nullptr);
            /* steps of 0.0125 m and 0.005 m (the file's own steer grid), the right map on the
             * same steer axis */
            EXPECT_EQ(km->x1IntervalCount, 16);
            EXPECT_EQ(km->x2IntervalCount, 32);
            EXPECT_NEAR(km->x1Start, -0.1, 1e-7);
            EXPECT_NEAR(km->x1End, 0.1, 1e-7);
            EXPECT_NEAR(km->x2Start, -0.08, 1e-7);
            EXPECT_NEAR(km->x2End, 0.08, 1e-7);
        }
        /* compliance compressions: +-1 % of the range outside map mode, 7 points in it */
        const int n1 = k ? 7 : 3;
        // Outside map mode three points span +-0.001 m, a step of 0.001 m. In map mode seven
        // points span +-0.1 m, a step of 0.2 / 6 = 0.0333 m, which the reciprocal of x1InvStep
        // must confirm.
        const double q1 = k ? 0.1 : 0.001;
        for (auto& row : f->ComMap)
            for (const LinMap2D* cm : row) {
                ASSERT_NE(cm, nullptr);
                EXPECT_EQ(cm->x1Count, n1);
                EXPECT_NEAR(cm->x1Start, -q1, 1e-12);
                EXPECT_NEAR(cm->x1End, q1, 1e-12);
                EXPECT_NEAR(1.0 / cm->x1InvStep, k ? 0.1 / 3 : 0.001, 1e-12);
                EXPECT_EQ(cm->x2Count, 11);
                /* every value at zero load is exactly zero */
                for (int i = 0; i < n1; i++) {
                    double out[6];
                    // Samples the map exactly at its compression nodes: with seven points i = 2
                    // gives -0.1 + 0.0667 = -0.0333.
                    LinMap2D_EvalVec(cm, -q1 + i * 2 * q1 / (n1 - 1), 0.0, out);
                    for (double v : out)
                        EXPECT_EQ(v, 0.0);
                }
            }
        /* the longitudinal load moves its own carrier and a fifth of that the other */
        double out[6];
        LinMap2D_EvalVec(f->ComMap[SUSPMBS_COM_LL][0], 0.0, 7000.0, out);
        // 7000 N times 1e-6 m/N is 7 mm for the loaded carrier, and a fifth of it, 1.4 mm, for the
        // other one.
        EXPECT_NEAR(out[0], 7e-3, 1e-6);
        LinMap2D_EvalVec(f->ComMap[SUSPMBS_COM_LR][0], 0.0, 7000.0, out);
        EXPECT_NEAR(out[0], 1.4e-3, 1e-6);
    }
}

// The two steering values differ on purpose, to show which record each side reads. The left map
// takes the right record's steering, 0.033 - 0.01 = 0.023, and the right map the left record's,
// -0.022 - 0.02 = -0.042. The factor 1.1 arises because the maps were swept with equal
// compressions, so the opposite wheel's tenth is already inside them.
TEST_F(DoubleWishboneExtMaps, LookupCrossesTheRecordsAndTheRackFollowsTheLeft)
{
    void* p = inst[0];
    MDX* m = SuspKnC_DoubleWishboneExtend_Model(p);
    tSuspKnCIF L, R;
    clearIF(&L), clearIF(&R);
    L.qComp = 0.03, R.qComp = -0.02;
    L.qSteer = 0.04, R.qSteer = -0.02;
    L.qpSteer = 0.5;
    L.Frc2WC[2] = 5000;   /* carried by the tire link, never taken over */
    ASSERT_EQ(SuspKnC_DoubleWishboneExtend_Calc(p, &L, &R, 0.001), 0);
    EXPECT_NEAR(L.Kin[2], 1.1 * 0.03 + 0.5 * -0.02, 1e-6);
    EXPECT_NEAR(R.Kin[2], 1.1 * -0.02 - 0.5 * 0.04, 1e-6);
    EXPECT_NEAR(L.dqSteer[2], 0.5, 1e-5);
    EXPECT_NEAR(R.dqSteer[2], -0.5, 1e-5);
    EXPECT_NEAR(L.dqComp[2], 1.1, 1e-5);
    // The single rack cannot follow two different records, so position and speed both come from
    // the left one.
    EXPECT_EQ(m->Rack.t[1], 0.04);
    EXPECT_EQ(m->Rack.v[1], 0.5);
    EXPECT_EQ(m->S[0].Whl.Frc2WC[2], 0.0);
    for (tSuspKnCIF* r : {&L, &R})
        for (double v : r->dqCompOpp)
            EXPECT_EQ(v, 0.0);
    /* the secondary spring force is reported and kept on the carrier */
    EXPECT_EQ(m->S[0].FrcSecSpring, L.FrcSecSpring);
}

// Three independent reasons lead to a pure map lookup: a zero time step, the model check, and map
// mode. In each the equations must not be called and the coordinates must stay as they were, while
// Kin and Com are still filled from the maps.
TEST_F(DoubleWishboneExtMaps, MapBranchWhenDtIsZeroOrCheckingOrMapMode)
{
    struct Case {
        int k, mc;
        double dt;
    } cases[] = {{0, 0, 0.0}, {0, 1, 0.001}, {1, 0, 0.001}};
    for (const Case& c : cases) {
        void* p = inst[c.k];
        MDX* m = SuspKnC_DoubleWishboneExtend_Model(p);
        const int oldMC = AppStartInfo.ModelCheck;
        AppStartInfo.ModelCheck = c.mc;
        // The dynamic instance is shared and another test of the suite steps it, so its
        // coordinates may differ from zero. Clearing them makes any write by the lookup visible
        // below.
        for (int i = 0; i < SUSP_DWX_NQ; i++)
            *m->qRef[i] = 0.0;
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        L.qComp = 0.02, R.qComp = 0.01, L.qSteer = R.qSteer = 0.01;
        L.Frc2WC[0] = 3500;
        const int dyn0 = gCtl.dyn, kin0 = gCtl.kin;
        ASSERT_EQ(SuspKnC_DoubleWishboneExtend_Calc(p, &L, &R, c.dt), 0);
        AppStartInfo.ModelCheck = oldMC;
        EXPECT_EQ(gCtl.dyn, dyn0) << c.k << c.mc;
        EXPECT_EQ(gCtl.kin, kin0);
        for (int i = 0; i < SUSP_DWX_NQ; i++)
            EXPECT_EQ(*m->qRef[i], 0.0) << i;
        /* the maps hold equal compressions: the left at the right record's steering */
        EXPECT_NEAR(L.Kin[2], 1.1 * 0.02 + 0.5 * 0.01, 1e-6);
        EXPECT_NEAR(R.Kin[2], 1.1 * 0.01 - 0.5 * 0.01, 1e-6);
        // 3500 N on the left wheel gives 3.5 mm there and a fifth, 0.7 mm, on the right, although
        // the right record carries no force.
        EXPECT_NEAR(L.Com[0], 3.5e-3, 1e-6);
        EXPECT_NEAR(R.Com[0], 0.7e-3, 1e-6);
        for (int j = 6; j < 10; j++)
            EXPECT_EQ(L.Com[j], 0.0);
    }
}

// Both failing points lie at the end of the steering range, at opposite ends of the compression
// range, and which end fails decides which pass the message names. New must give up with null and
// print the point, so a user can find the geometry that cannot be solved.
TEST(DoubleWishboneExtSweep, FailingPointNamesItsPass)
{
    Doubles d;
    struct Case {
        double qC, qS;
        const char* msg;
    } cases[] = {
        {-0.1, 0.08, "Calculating doublewishbone steer&comp kinematics (nIter="},
        {0.1, 0.08, "Calculating doublewishbone steer&comp L kinematics (nIter="},
    };
    for (const Case& c : cases) {
        Env env;
        gCtl.fail = true;
        gCtl.failAt[0] = c.qC, gCtl.failAt[1] = c.qS;
        tInfo* inf = readDemo();
        LogCatcher log;
        EXPECT_EQ(make(inf, env), nullptr);
        std::ostringstream tail;
        tail << "for qComp=" << c.qC << " qSteer=" << c.qS;
        EXPECT_TRUE(log.has(c.msg)) << LogCatcher::text();
        EXPECT_TRUE(log.has(tail.str())) << LogCatcher::text();
        InfoDestroy(inf);
    }
}

/* ---------------- time step ---------------- */

TEST(DoubleWishboneExtCalc, SubStepsAndOnlyTheLastWritesTheOutputs)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo();
    InfoSetString(inf, "OSRate", "4");
    void* p = make(inf, env);
    ASSERT_NE(p, nullptr);
    MDX* m = SuspKnC_DoubleWishboneExtend_Model(p);
    EXPECT_EQ(m->OSRate, 4);
    tSuspKnCIF L, R;
    clearIF(&L), clearIF(&R);
    L.qComp = 0.05;
    const int dyn0 = gCtl.dyn;
    ASSERT_EQ(SuspKnC_DoubleWishboneExtend_Calc(p, &L, &R, 0.001), 0);
    EXPECT_EQ(gCtl.dyn - dyn0, 4);
    /* the multibody result of the fourth sub-step: map plus compliance is its wheel travel */
    const double tz = m->S[0].Whl.t[2] - 0.298;
    EXPECT_NE(tz, 0.0);
    EXPECT_NEAR(L.Kin[2] + L.Com[2], tz, 1e-12);
    EXPECT_NEAR(m->S[0].tz_RefWheel2WishLow, m->S[0].Whl.t[2] - 0.17, 1e-12);
    /* the fourth step's position: each sub-step weights its acceleration with 0.6 h^2 */
    double q = 0, qp = 0;
    const double h = 0.00025;
    // Repeats the integrator by hand. The position uses the speed from before the sub-step, so the
    // speed is updated last; swapping the two lines would give another result. The first pass has
    // qpp = 0.05, q = 0.6 h^2 * 0.05 = 1.875e-9 and qp = 1.25e-5; the second brings q to about
    // 6.875e-9.
    for (int i = 0; i < 4; i++) {
        const double qpp = 0.05 - q;
        q += (qp + 0.6 * h * qpp) * h;
        qp += h * qpp;
    }
    EXPECT_NEAR(m->S[0].WC.t[2], q, 1e-15);
    SuspKnC_DoubleWishboneExtend_Delete(p);
    InfoDestroy(inf);
}

TEST(DoubleWishboneExtCalc, SpringDamperGeometryAndForcesOutsideSimulate)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo();
    void* p = make(inf, env);
    ASSERT_NE(p, nullptr);
    MDX* m = SuspKnC_DoubleWishboneExtend_Model(p);
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    tSuspDWX_Side& S = m->S[0];
    tSuspKnCIF L, R;
    clearIF(&L), clearIF(&R);
    // In this state the spring, damper and buffer forces come from the side records, which lets
    // the test prescribe them.
    SimCore.State = SCState_Simulate;
    L.FrcSpring = 1000, L.FrcDamp = 200, L.FrcBuf = 50;
    SuspKnC_DoubleWishboneExtend_Eval(p, &L, &R, 0.0, 1);
    const double lDesign = 0.6 - 0.17;
    EXPECT_NEAR(L.Kin[6], std::hypot(0.04, lDesign), 1e-12);
    EXPECT_EQ(L.Kin[8], L.Kin[7]);
    /* the buffer acts along the damper together with the damper */
    const double dl = std::hypot(0.04, 0.45);
    // Damper 200 N plus buffer 50 N make 250 N along the damper's axis, of which 0.45 / dl is
    // vertical. The spring force on the lower wishbone points down, hence the minus sign in the
    // next check.
    EXPECT_NEAR(S.DamperFrc[2], 250 * 0.45 / dl, 1e-9);
    EXPECT_NEAR(S.SpringFrcWL[2], -1000 * lDesign / std::hypot(0.04, lDesign), 1e-9);
    /* an upper mount below the lower one: a negative length; coinciding mounts: none at all */
    const double up = S.SpringUppP.pDesign[2];
    S.SpringUppP.pDesign[2] = 0.1;
    SuspKnC_DoubleWishboneExtend_Eval(p, &L, &R, 0.0, 1);
    EXPECT_NEAR(L.Kin[6], -std::hypot(0.04, 0.07), 1e-12);
    // The upper mount is moved onto the lower one, at y 0.82 and z 0.17. A direction taken as
    // vector over length would be 0 / 0 here, so length and force have to come out as exactly 0.
    S.SpringUppP.pDesign[2] = 0.17;
    S.SpringUppP.pDesign[1] = 0.82;
    SuspKnC_DoubleWishboneExtend_Eval(p, &L, &R, 0.0, 1);
    EXPECT_EQ(L.Kin[6], 0.0);
    for (double v : S.SpringFrc)
        EXPECT_EQ(v, 0.0);
    // Restores the design geometry before the instance is used again.
    S.SpringUppP.pDesign[2] = up, S.SpringUppP.pDesign[1] = 0.78;
    /* outside Simulate the damper and buffer keep what they had */
    SimCore.State = SCState_Idle;
    // Absurd values in the records make it plain that they are ignored: the frame must still hold
    // 200 and 50 from the evaluation under Simulate.
    L.FrcDamp = 9999, L.FrcBuf = 9999;
    SuspKnC_DoubleWishboneExtend_Eval(p, &L, &R, 0.0, 1);
    EXPECT_EQ(f->FrcDamp[0], 200);
    EXPECT_EQ(f->FrcBuf[0], 50);
    SuspKnC_DoubleWishboneExtend_Delete(p);
    InfoDestroy(inf);
}

// The cases put the NaN at the first and the last residual, and at the first and a middle
// acceleration, so a check that covers only one array or stops short of index 44 would fail. An
// instability is only logged: Calc still returns 0.
TEST(DoubleWishboneExtCalc, InstabilityInAnyCoordinateOrResidual)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo();
    struct Case {
        int nanB, nanQpp;
        bool reported;
    } cases[] = {{-1, -1, false}, {0, -1, true}, {44, -1, true}, {-1, 30, true}, {-1, 0, true}};
    for (const Case& c : cases) {
        // A new instance for each case, since a NaN acceleration spoils the coordinates for every
        // later step. The fault is armed after make so that the map sweeps run undisturbed, and
        // cleared before the next round builds its maps.
        void* p = make(inf, env);
        ASSERT_NE(p, nullptr);
        gCtl.nanB = c.nanB, gCtl.nanQpp = c.nanQpp;
        tSuspKnCIF L, R;
        clearIF(&L), clearIF(&R);
        LogCatcher log;
        EXPECT_EQ(SuspKnC_DoubleWishboneExtend_Calc(p, &L, &R, 0.001), 0);
        EXPECT_EQ(log.has("Model instability detected at T="), c.reported) << c.nanB << " " << c.nanQpp;
        gCtl.nanB = gCtl.nanQpp = -1;
        SuspKnC_DoubleWishboneExtend_Delete(p);
    }
    InfoDestroy(inf);
}

TEST(DoubleWishboneExtCalc, StaticStepReportsAndFailures)
{
    Doubles d;
    Env env;
    tInfo* inf = readDemo();
    InfoSetString(inf, "CalcMode", "Stat");
    void* p = make(inf, env);
    ASSERT_NE(p, nullptr);
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    tSuspKnCIF L, R;
    clearIF(&L), clearIF(&R);
    L.qComp = 0.08;
    const int verbose = SimCore.LogVerbose;
    for (int v : {3, 4}) {
        SimCore.LogVerbose = v;
        LogCatcher log;
        EXPECT_EQ(SuspKnC_DoubleWishboneExtend_Calc(p, &L, &R, 0.001), 0);
        EXPECT_NEAR(L.Kin[2] + L.Com[2], 0.08, 1e-6);
        EXPECT_NEAR(R.Kin[2] + R.Com[2], 0.008, 1e-6);
        /* one line per residual call, each with all 45 unknowns and residuals */
        std::istringstream in(LogCatcher::text());
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            const size_t fpos = line.find("   f:");
            ASSERT_NE(fpos, std::string::npos) << line;
            // Cuts out the text between "x:" and "   f:" and counts the numbers in it. The line
            // total is then compared with nIter, so the solver must count each residual call
            // exactly once.
            std::istringstream xs(line.substr(line.find("x:") + 2, fpos - line.find("x:") - 2));
            int n = 0;
            for (double x; xs >> x;)
                n++;
            EXPECT_EQ(n, 45);
            lines++;
        }
        EXPECT_EQ(lines, v > 3 ? f->nIter : 0) << v;
    }
    /* the report on its own: nothing at 3, one line of n values each above */
    const double xs[2] = {1, 2}, fs[2] = {3, 4};
    for (int v : {3, 4}) {
        SimCore.LogVerbose = v;
        LogCatcher log;
        SuspKnC_DoubleWishboneExtend_IterReport(7, 2, xs, fs);
        const std::string line = "  7: x:            1            2   f:            3            4\n";
        EXPECT_EQ(log.has(line), v > 3) << LogCatcher::text();
        EXPECT_EQ(std::count(LogCatcher::text().begin(), LogCatcher::text().end(), '\n'), v > 3 ? 1 : 0);
    }
    SimCore.LogVerbose = verbose;
    gCtl.fail = true;
    // The failure sits at a compression of 0.05 with the rack at rest, so the solves at 0.08 above
    // were not affected. The residual is NaN for every trial at the new compression, the solver
    // cannot converge, and Calc returns -1.
    gCtl.failAt[0] = 0.05, gCtl.failAt[1] = 0.0;
    L.qComp = 0.05;
    LogCatcher log;
    EXPECT_EQ(SuspKnC_DoubleWishboneExtend_Calc(p, &L, &R, 0.001), -1);
    EXPECT_TRUE(log.has("Calculating DoubleWishboneExtend simulation step failed(nIter="))
        << LogCatcher::text();
    SuspKnC_DoubleWishboneExtend_Delete(p);
    InfoDestroy(inf);
}

/* ---------------- animation, quantities, registration ---------------- */

std::vector<unsigned char> gSent;
// Stands in for the sender and copies the bytes, so a message can be examined after the call
// whatever becomes of the sender's buffer.
void catchSend(int, const void* data, int size)
{
    auto* b = static_cast<const unsigned char*>(data);
    gSent.assign(b, b + size);
}

TEST(DoubleWishboneExtAnim, LayoutFlagsAndLowerMounts)
{
    Doubles d;
    Env env;
    Anim_SetSendHook(catchSend);
    tInfo* inf = readDemo();
    InfoSetString(inf, "Vehicle.SpringFrcOnWC", "0");
    InfoSetString(inf, "Vehicle.DamperFrcOnWC", "0");
    InfoSetString(inf, "StabiLink.BushFrcOnWC", "0");
    void* p = make(inf, env);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    MDX* m = SuspKnC_DoubleWishboneExtend_Model(p);
    // Returns a copy, so messages sent before and after a change can be compared although gSent is
    // overwritten each time.
    auto send = [&] {
        gSent.clear();
        SuspKnC_DoubleWishboneExtend_Anim(p, 0, 0);
        return gSent;
    };
    const std::vector<unsigned char> a = send();
    // Four head bytes and two blocks of 256, one for each side. A block opens with four flag
    // bytes, at 4 and at 260, and its floats follow from 8 and from 264, which is the offset the
    // flt helper adds.
    ASSERT_EQ(a.size(), 516u);
    EXPECT_EQ(a[0], 0x00);
    EXPECT_EQ(a[1], 0x2B);
    EXPECT_EQ(a[2], 0x00);
    EXPECT_EQ(a[3], 0x00);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(a[4 + i], a[260 + i]);
    EXPECT_EQ(a[4], 1);
    auto flt = [](const std::vector<unsigned char>& b, int s, int off) {
        return beFloat(b.data() + 8 + 256 * s + off);
    };
    // Positions are sent relative to the own wheel centre at x 1.9 and y +-1. The lower front
    // bushing at y 0.45 thus becomes -0.55 on the left and +0.55 on the right.
    for (int s = 0; s < 2; s++) {
        const double sy = s ? -1 : 1;
        EXPECT_FLOAT_EQ(flt(a, s, 0), float(2.1 - 1.9));
        EXPECT_FLOAT_EQ(flt(a, s, 4), float(sy * 0.45 - sy * 1.0));
        /* the bar bearing: the subframe's centre plus its pivot vector */
        EXPECT_FLOAT_EQ(flt(a, s, 84), float(1.65 - 1.9));
        EXPECT_FLOAT_EQ(flt(a, s, 88), float(sy * 0.72 - sy * 1.0));
        /* the wishbones' bushings: on the left axes along the body's, angles 0; on the right
         * mirrored, half a turn about x */
        for (int off = 192; off < 228; off += 4)
            EXPECT_NEAR(std::fabs(flt(a, s, off)), off % 12 == 0 && s ? M_PI : 0.0, 1e-6) << off;
    }
    /* the rack rows differ by the wheels' difference */
    EXPECT_FLOAT_EQ(flt(a, 0, 76) - flt(a, 1, 76), float(-2.0));
    EXPECT_FLOAT_EQ(flt(a, 0, 72), flt(a, 1, 72));
    /* with every flag 0 the lower mounts ride on the lower wishbone: move it and see them go */
    for (double& v : m->S[0].WishLow.pos)
        v += 1.0;
    const std::vector<unsigned char> moved = send();
    // The three lower mount rows must follow the wishbone by the full metre; the row at 108 does
    // not hang on it and has to stay.
    for (int off : {144, 156, 168})
        EXPECT_FLOAT_EQ(flt(moved, 0, off), flt(a, 0, off) + 1.0f) << off;
    EXPECT_FLOAT_EQ(flt(moved, 0, 108), flt(a, 0, 108));
    /* one flag brings only its own row back to the carrier */
    m->SpringFrcOnWC = 1;
    const std::vector<unsigned char> spring = send();
    EXPECT_EQ(spring[5], 1);
    EXPECT_EQ(spring[261], 1);
    EXPECT_FLOAT_EQ(flt(spring, 0, 156), flt(a, 0, 156));
    EXPECT_FLOAT_EQ(flt(spring, 0, 144), flt(moved, 0, 144));
    EXPECT_FLOAT_EQ(flt(spring, 0, 168), flt(moved, 0, 168));
    SuspKnC_DoubleWishboneExtend_Delete(p);
    InfoDestroy(inf);
    // The hook and the message state are global and would otherwise reach into the tests that run
    // afterwards.
    Anim_SetSendHook(nullptr);
    Anim_InvalidateMsgs();
    Anim_InvalidateMsgsVhcl();
}

TEST(DoubleWishboneExtQuantities, NamesAndTheOptionalPair)
{
    Doubles d;
    Env env;
    tInfo* sim = InfoCreate();
    tInfo* const oldSim = SimParameters;
    // The extra quantities are chosen in the simulation parameters, a global, so the test puts its
    // own record there for the time being.
    SimParameters = sim;
    for (const char* words : {"", "DoubleWishbone", "DoubleWishboneExtend"}) {
        // The dictionary and the option word must be ready before make, because New is what enters
        // the quantities.
        DDict_Cleanup();   /* no quantities of a test before */
        DDict_Init();
        InfoSetString(sim, "DataDict.AddQuants", words);
        tInfo* inf = readDemo();
        void* p = make(inf, env);
        ASSERT_NE(p, nullptr) << LogCatcher::text();
        for (const char* q : {"DoubleWishbone.SuspF.OSRate", "DoubleWishbone.SuspF.WCL.tx",
                              "DoubleWishbone.SuspF.WCR.r_zxy.y", "DoubleWishbone.SuspF.WishLowL.BushF2Vhcl.Frc.x",
                              "DoubleWishbone.SuspF.WishLowR.BushR2Vhcl.rz", "DoubleWishbone.SuspF.WishUppR.ra_zyx.z",
                              "DoubleWishbone.SuspF.Subfrm.BushL2StrBox.tx", "DoubleWishbone.SuspF.Subfrm.BushRR2Vhcl.Frc.z",
                              "DoubleWishbone.SuspF.Subfrm.ty", "DoubleWishbone.SuspF.Subfrm.rv_zyx.y",
                              "DoubleWishbone.SuspF.StrBox.az", "DoubleWishbone.SuspF.StrBox.r_zx.z",
                              "DoubleWishbone.SuspF.StrRack.t_y", "DoubleWishbone.SuspF.StrRodL.Bush2StrRack.Frc.y",
                              "DoubleWishbone.SuspF.StrRodR.rv_zx.z", "DoubleWishbone.SuspF.StabiBar.Trq_y",
                              "DoubleWishbone.SuspF.StbBarL.ra_y", "DoubleWishbone.SuspF.StbLinkL.Bush.Frc.x",
                              "DoubleWishbone.SuspF.StbLinkR.r_yx.y", "DoubleWishbone.SuspF.PlungR.Frc2Wheel"})
            EXPECT_NE(DDictFind(q), nullptr) << q;
        // The wishbone's bushings sit on the subframe, but their names end in 2Vhcl; a name with
        // 2Sub must not turn up.
        EXPECT_EQ(DDictFind("DoubleWishbone.SuspF.WishLowL.BushF2Sub.Frc.x"), nullptr);
        // Only the full word switches the pair on: "DoubleWishbone", which is a part of it, must
        // not.
        const bool want = std::string(words) == "DoubleWishboneExtend";
        EXPECT_EQ(DDictFind("DoubleWishbone.SuspF.tz_RefWheel2WishLowL") != nullptr, want) << words;
        EXPECT_EQ(DDictFind("DoubleWishbone.SuspF.tz_RefWheel2WishLowR") != nullptr, want) << words;
        SuspKnC_DoubleWishboneExtend_Delete(p);
        InfoDestroy(inf);
        DDict_Cleanup();
    }
    // The old record goes back before the test's own is destroyed, so the global does not point to
    // freed memory.
    SimParameters = oldSim;
    InfoDestroy(sim);
}

// No Doubles here, so New runs its sweeps and its start condition on the equations the kind has
// installed itself. The registry is set up only afterwards, as New is called directly and not
// through the model class.
TEST(DoubleWishboneExtEquations, RealEquationsStartTheAxleAndTheKindIsRegistered)
{
    Env env;
    tInfo* inf = readDemo();
    susp_test::expectCleanStart([&] { return make(inf, env); }, SuspKnC_DoubleWishboneExtend_Model,
                                SuspKnC_DoubleWishboneExtend_Delete, SUSP_DWX_NQ);
    InfoDestroy(inf);

    Model_Init();
    SuspKnC_RegisterAll();
    susp_test::expectKindSlots("DoubleWishboneExtend");
    Model_Cleanup();
}

} // namespace

namespace {

/* The quasi-static step of the real equations as the running car drives it (state Simulate:
 * the accelerations are the residual, the forces come from the side records): under the design
 * spring and stabiliser forces and 5 cm compression the first step from the design position
 * reaches the loaded state, and the following steps, each 2 mm further, start from the last
 * solution and reach theirs. */
TEST(DoubleWishboneExtEquations, StaticStepReachesTheLoadedStateAndContinues)
{
    Env env;
    tInfo* inf = readDemo();
    InfoSetString(inf, "CalcMode", "Stat");
    void* p = SuspKnC_DoubleWishboneExtend_New(inf, &env.cfg, nullptr, nullptr);
    ASSERT_NE(p, nullptr) << LogCatcher::text();
    tSuspMBSFrame* f = SuspMBS_InstFrame(p);
    // Taken while the state is still Idle, where the forces come from the look-up outside the
    // simulation. Under Simulate they would be read from the cleared records and be zero.
    const susp_test::DesignForces design = susp_test::designForces(f);
    tSuspKnCIF L, R;
    SimCore.State = SCState_Simulate;
    for (int step = 0; step < 3; step++) {
        const double comp = 0.05 + 0.002 * step;
        susp_test::loadCorners(&L, &R, comp, design);
        LogCatcher log;
        EXPECT_EQ(SuspKnC_DoubleWishboneExtend_Calc(p, &L, &R, 0.001), 0) << LogCatcher::text();
        // Both sides carry the same load and compression, so a difference would point to a sign or
        // mirror error in one of them. The travel itself is held to the compression only within 1
        // cm, because the real axle deflects under load and does not follow it exactly.
        EXPECT_NEAR(L.Kin[2] + L.Com[2], R.Kin[2] + R.Com[2], 1e-6) << step;
        EXPECT_NEAR(L.Kin[2] + L.Com[2], comp, 0.01) << step;
    }
    SimCore.State = SCState_Idle;
    SuspKnC_DoubleWishboneExtend_Delete(p);
    InfoDestroy(inf);
}

} // namespace
