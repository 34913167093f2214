// Road contact on a road built through the road interface: the contact geometry against an
// independent oracle, the level normal's own way against the plain formulas, the modes that do
// not see the road, far points taken unprojected, and a contact-point modifier that moves the
// point, moves the surface and tilts the normal too steeply.
#include "tire/Tire.h"

#include "base/Model.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "records/VehicleRecord.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace roadeval;

namespace {

/* The modifier of the tests: lifts the point by 0.01 m and, when asked, reports a wall or a
 * moving surface. */
struct LiftMod {
    bool wall, belt;
};
constexpr double kBeltVel[3] = {0.25, -0.5, 0.125};
void* liftNew(tInfo* inf, int, int, int)
{
    return new LiftMod{InfoGetKeyKind(inf, "Lift.Wall") != 0, InfoGetKeyKind(inf, "Lift.Belt") != 0};
}
int liftCalc(void* inst, void* vIF, double)
{
    auto* IF = static_cast<tTireCPModIF*>(vIF);
    IF->CP_0[2] += 0.01;
    IF->Fric = 0.5;
    if (static_cast<LiftMod*>(inst)->belt)
        std::copy(kBeltVel, kBeltVel + 3, IF->CP_Vel_0);
    if (static_cast<LiftMod*>(inst)->wall) {
        IF->Nev_0[0] = 0.95;
        IF->Nev_0[1] = 0;
        IF->Nev_0[2] = std::sqrt(1 - 0.95 * 0.95);
    }
    return 0;
}
void liftDelete(void* inst) { delete static_cast<LiftMod*>(inst); }

struct SlopedRoadTire : ::testing::Test {
    RoadPtr road{RoadNew()};
    tTireCommon tc{};
    tTireIF IF{};
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        tModelClassDescr d{};
        Model_SetSlot(&d, MODEL_SLOT_NEW, liftNew);
        Model_SetSlot(&d, MODEL_SLOT_CALC, liftCalc);
        Model_SetSlot(&d, MODEL_SLOT_DELETE, liftDelete);
        Model_RegisterStd(ModelClass_TireCPMod, "Lift", &d);
    }
    void SetUp() override
    {
        ASSERT_GE(addLink(road.get(), slopedStraight()).ObjId, 0);
        ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
        Env.Road = road.get();
        TireCommon_Init(&tc);
        tc.TireNo = 0;
        tc.NomRadius = 0.31;
        ASSERT_EQ(Tire_GetRoadHandle(&tc), 0);
        IF.TireCalcMode = TireCalcSim;
        IF.C_Tr2Fr0[0] = IF.C_Tr2Fr0[4] = IF.C_Tr2Fr0[8] = 1;
    }
    void TearDown() override
    {
        TireCPMod_Delete(tc.CPMod);
        TireCommon_FreeRoad(&tc);
        Env.Road = nullptr;
    }
    void place(double x, double y, double h)
    {
        IF.WC_t_0[0] = x;
        IF.WC_t_0[1] = y;
        IF.WC_t_0[2] = 100 + 0.01 * x + 0.02 * y + h;
    }
};

TEST_F(SlopedRoadTire, ContactGeometryMatchesTheOracle)
{
    const auto rows = fixtureRows("contact_sloped.txt");
    ASSERT_GE(rows.size(), 20u);
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 19u);
        double v[19];
        for (int i = 0; i < 19; i++)
            v[i] = std::atof(r[i].c_str());
        std::copy(v, v + 3, IF.WC_t_0);
        std::copy(v + 3, v + 12, IF.C_Tr2Fr0);
        std::fill(IF.WC2P_0, IF.WC2P_0 + 3, 0.0);
        for (int pass = 0; pass < 2; pass++) {   /* cold, then from the last contact point */
            Tire_RoadContact(&tc, &IF, 0.001);
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(IF.WC2P_0[i], v[12 + i], 1e-9) << r[0] << " " << i;
                EXPECT_NEAR(IF.Nev_0[i], v[15 + i], 1e-12) << r[0] << " " << i;
                EXPECT_NEAR(IF.P_t_0[i], v[i] + v[12 + i], 1e-9);
            }
            EXPECT_NEAR(IF.InclinAngle, v[18], 1e-9);
            EXPECT_EQ(IF.onRoad, 1);
            EXPECT_NEAR(IF.muRoad, 0.9, 1e-12);
        }
    }
}

/* The contact of the level road of the set-up modes (normal (0, 0, 1)) written out with every
 * product formed: the normal's 1 comes from a volatile, which the compiler cannot multiply away.
 * Results in the order W_Tr2Fr0, WC2P_0, P_t_0, rLoaded, P_v0_W, Rim_turnv, InclinAngle, Frc_W.z. */
std::array<double, 22> levelContactRef(const tTireCommon& tc, const tTireIF& IF)
{
    volatile double oneV = 1.0;
    const double n[3] = {0.0, 0.0, oneV};
    const auto dot = [](const double* p, const double* q) {
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    const auto cross = [](const double* p, const double* q, double* r) {
        r[0] = p[1] * q[2] - p[2] * q[1];
        r[1] = p[2] * q[0] - p[0] * q[2];
        r[2] = p[0] * q[1] - p[1] * q[0];
    };
    const auto mulMV = [](const double* M, const double* v, double* r) {
        for (int i = 0; i < 3; i++)
            r[i] = M[3 * i] * v[0] + M[3 * i + 1] * v[1] + M[3 * i + 2] * v[2];
    };
    const double* t = IF.WC_t_0;
    const double Q[2] = {t[0] + IF.WC2P_0[0], t[1] + IF.WC2P_0[1]};
    const double d[3] = {Q[0] - t[0], Q[1] - t[1], 0.0 - t[2]};
    const double a[3] = {IF.C_Tr2Fr0[1], IF.C_Tr2Fr0[4], IF.C_Tr2Fr0[7]};
    double xW[3], yW[3], c[3], v[3], w[3], wxc[3], u[3];
    cross(a, n, xW);
    const double lx = std::sqrt(dot(xW, xW));
    for (double& x : xW)
        x /= lx;
    cross(n, xW, yW);
    const double s1 = -dot(xW, d);
    const double s2 = -dot(a, d) / dot(yW, a);
    for (int i = 0; i < 3; i++)
        c[i] = d[i] + s1 * xW[i] + s2 * yW[i];
    const double rL = std::sqrt(dot(c, c));
    mulMV(IF.C_Tr2Fr0, IF.WC_v_C, v);
    mulMV(IF.C_Tr2Fr0, IF.C_omega_C, w);
    cross(w, c, wxc);
    for (int i = 0; i < 3; i++)
        u[i] = v[i] + wxc[i];
    const double incl = std::asin(std::clamp(dot(a, n), -1.0, 1.0));
    const double r = dot(c, n) < 0 ? rL : -rL;
    return {xW[0], yW[0], n[0], xW[1], yW[1], n[1], xW[2], yW[2], n[2],
            c[0], c[1], c[2], t[0] + c[0], t[1] + c[1], t[2] + c[2], rL,
            dot(xW, u), dot(yW, u), dot(n, u), dot(n, w), incl,
            (tc.NomRadius - r) * tc.RadialStiffness - dot(n, v) * tc.RadialDamping};
}

/* A normal whose z is exactly 1 takes a way of its own, without the products by that 1: the
 * same bits as the plain formulas, also with signed zeros and infinities in the carrier's state,
 * and NaN where they give NaN (a spin axis that is not finite takes the kept frame, not this
 * way). */
TEST_F(SlopedRoadTire, LevelNormalGivesThePlainFormulasBits)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double ct = std::cos(0.02), st = std::sin(0.02), cc = std::cos(-0.03), sc = std::sin(-0.03);
    struct Case {
        const char* name;
        double t[3], R[9], v[3], w[3];
    };
    const Case cases[] = {
        {"upright", {10, 2, 0.3}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {20, 0.1, -0.01}, {0.01, 60, 0.2}},
        {"toe and camber", {-3, 7, 0.29}, {ct, -st * cc, st * sc, st, ct * cc, -ct * sc, 0, sc, cc},
         {-5, 0.3, 0.02}, {-0.1, -16, 0.05}},
        /* the inclination's cosine of the case before, its sign the other */
        {"camber mirrored", {-3, 7, 0.29}, {ct, -st * cc, -st * sc, st, ct * cc, ct * sc, 0, -sc, cc},
         {-5, 0.3, 0.02}, {-0.1, -16, 0.05}},
        {"signed zeros", {-0.0, -0.0, 0.3}, {1, -0.0, -0.0, -0.0, 1, -0.0, -0.0, -0.0, 1},
         {-0.0, -0.0, -0.0}, {-0.0, 0.0, -0.0}},
        {"NaN and infinite rates", {1, 1, 0.3}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {2, -1, kNaN},
         {kInf, 3, -kNaN}},
        {"infinite place", {-kInf, 4, 0.3}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}, {4, 5, 6}},
        {"NaN in the frame", {0.5, 0.5, 0.31}, {kNaN, 0, 0, 0, 1, 0, -kNaN, 0, 1}, {1, 2, 3},
         {0.1, 0.2, 0.3}},
    };
    tc.StepWritesForces = 1;
    for (const Case& k : cases) {
        IF.TireCalcMode = TireCalcPrepWhlPlane;
        std::copy(k.t, k.t + 3, IF.WC_t_0);
        std::copy(k.R, k.R + 9, IF.C_Tr2Fr0);
        std::copy(k.v, k.v + 3, IF.WC_v_C);
        std::copy(k.w, k.w + 3, IF.C_omega_C);
        std::fill(IF.WC2P_0, IF.WC2P_0 + 3, 0.0);
        IF.WC2P_0[2] = -0.3;
        /* twice: the second time from the contact point found, with the frame of the first */
        for (int pass = 0; pass < 2; pass++) {
            const auto ref = levelContactRef(tc, IF);
            Tire_RoadContact(&tc, &IF, 0.001);
            const double got[22] = {IF.W_Tr2Fr0[0], IF.W_Tr2Fr0[1], IF.W_Tr2Fr0[2], IF.W_Tr2Fr0[3],
                                    IF.W_Tr2Fr0[4], IF.W_Tr2Fr0[5], IF.W_Tr2Fr0[6], IF.W_Tr2Fr0[7],
                                    IF.W_Tr2Fr0[8], IF.WC2P_0[0], IF.WC2P_0[1], IF.WC2P_0[2],
                                    IF.P_t_0[0], IF.P_t_0[1], IF.P_t_0[2], IF.rLoaded,
                                    IF.P_v0_W[0], IF.P_v0_W[1], IF.P_v0_W[2], IF.Rim_turnv,
                                    IF.InclinAngle, IF.Frc_W[2]};
            /* a NaN's sign is the compiler's to choose (it may turn x - (-y) into x + y), so NaN
             * counts as NaN; every other result, signed zeros among them, bit for bit */
            for (int i = 0; i < 22; i++)
                EXPECT_TRUE((std::isnan(got[i]) && std::isnan(ref[i])) ||
                            std::bit_cast<uint64_t>(got[i]) == std::bit_cast<uint64_t>(ref[i]))
                    << k.name << " pass " << pass << " result " << i << ": " << got[i] << " vs " << ref[i];
        }
    }
}

/* Modes without the real road, and the road-off switch, give the flat road at z 0. */
TEST_F(SlopedRoadTire, OnlyModes3To6SeeTheRoad)
{
    for (int mode = 0; mode <= 8; mode++) {
        IF.TireCalcMode = mode;
        place(500, 0, 0.3);
        std::fill(IF.WC2P_0, IF.WC2P_0 + 3, 0.0);
        Tire_RoadContact(&tc, &IF, 0.001);
        const bool real = mode == 3 || mode == 5 || mode == 6;
        EXPECT_NEAR(IF.P_t_0[2], real ? 105.0 : 0.0, 0.01) << mode;
        EXPECT_EQ(IF.Nev_0[2] == 1.0, !real) << mode;
    }
    IF.FlatRoad = 1;
    IF.TireCalcMode = TireCalcSim;
    Tire_RoadContact(&tc, &IF, 0.001);
    IF.FlatRoad = 0;
    EXPECT_EQ(IF.P_t_0[2], 0.0);
    EXPECT_EQ(IF.muRoad, 1.0);
}

/* In mode 6 a road point far from the wheel centre is taken as it is; closer it is projected. */
TEST_F(SlopedRoadTire, FarRoadPointIsTakenUnprojected)
{
    place(500, 0, 2.0);
    IF.C_Tr2Fr0[0] = std::cos(0.3);   /* pitched carrier: projection would shift x */
    IF.C_Tr2Fr0[2] = std::sin(0.3);
    IF.C_Tr2Fr0[6] = -std::sin(0.3);
    IF.C_Tr2Fr0[8] = std::cos(0.3);
    Tire_RoadContact(&tc, &IF, 0.001);
    EXPECT_NEAR(IF.WC2P_0[0], 0, 1e-9);
    EXPECT_NEAR(IF.WC2P_0[1], 0, 1e-9);
    EXPECT_NEAR(IF.WC2P_0[2], -2.0, 1e-9);
    IF.TireCalcMode = TireCalcPrepWhlRoad;
    std::fill(IF.WC2P_0, IF.WC2P_0 + 3, 0.0);
    Tire_RoadContact(&tc, &IF, 0.001);
    EXPECT_GT(std::fabs(IF.WC2P_0[0]), 0.01);
}

/* The wheel's friction quantity: a write job on it gives the contact's friction; without any
 * job the road's friction passes as it is. */
TEST_F(SlopedRoadTire, FrictionQuantityTakesItsWriteJob)
{
    ASSERT_EQ(DDict_Init(), 0);
    double mu = 0;
    tc.MuRoadQuant = DDefDouble(nullptr, "TireRoadTest.muRoad", "", &mu, DVA_Private);
    ASSERT_NE(tc.MuRoadQuant, nullptr);
    place(500, 0, 0.3);
    ASSERT_EQ(DVA_nJobs(), 0);
    Tire_RoadContact(&tc, &IF, 0.001);
    EXPECT_NEAR(IF.muRoad, 0.9, 1e-12);
    ASSERT_EQ(DVA_WriteQuantValue(tc.MuRoadQuant, 0.35), 0);
    Tire_RoadContact(&tc, &IF, 0.001);
    EXPECT_EQ(IF.muRoad, 0.35);
    Tire_RoadContact(&tc, &IF, 0.001);   /* the one-shot job is done */
    EXPECT_NEAR(IF.muRoad, 0.9, 1e-12);
    tc.MuRoadQuant = nullptr;
    DVA_ReleaseAll();
    DDict_Cleanup();
}

/* A modifier's surface velocity is taken off the contact-point velocity; a surface that stands
 * still leaves it as it is. */
TEST_F(SlopedRoadTire, ModifierSurfaceVelocityEntersTheContactVelocity)
{
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "TireCPMod.Kind", "Lift 1");
    const double vC[3] = {10, 0.2, -0.1}, wC[3] = {0.1, 30, 0.05};
    double still[3] = {};
    for (const bool belt : {false, true}) {
        if (belt)
            InfoSetString(inf, "Lift.Belt", "1");
        tc.CPMod = TireCPMod_New(inf, 0, 1, 0);
        ASSERT_NE(tc.CPMod, nullptr);
        place(500, 0, 0.3);
        std::copy(vC, vC + 3, IF.WC_v_C);
        std::copy(wC, wC + 3, IF.C_omega_C);
        std::fill(IF.WC2P_0, IF.WC2P_0 + 3, 0.0);
        Tire_RoadContact(&tc, &IF, 0.001);
        Tire_RoadContact(&tc, &IF, 0.001);   /* from the last contact point */
        TireCPMod_Delete(tc.CPMod);
        tc.CPMod = nullptr;
        if (!belt) {
            std::copy(IF.P_v0_W, IF.P_v0_W + 3, still);
            EXPECT_GT(std::fabs(still[0]), 1);
            continue;
        }
        for (int k = 0; k < 3; k++) {   /* columns of W: x_W, y_W, the normal */
            const double* W = IF.W_Tr2Fr0;
            const double rv = W[k] * kBeltVel[0] + W[3 + k] * kBeltVel[1] + W[6 + k] * kBeltVel[2];
            EXPECT_NEAR(IF.P_v0_W[k], still[k] - rv, 1e-12) << k;
        }
    }
    InfoDestroy(inf);
}

TEST_F(SlopedRoadTire, ModifierMovesThePointAndASteepNormalIsNotTaken)
{
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "TireCPMod.Kind", "Lift 1");
    tc.CPMod = TireCPMod_New(inf, 0, 1, 0);
    ASSERT_NE(tc.CPMod, nullptr);
    place(500, 0, 0.3);
    Tire_RoadContact(&tc, &IF, 0.001);
    EXPECT_NEAR(IF.P_t_0[2], 105.01, 1e-3);
    EXPECT_EQ(IF.muRoad, 0.5);
    double n[3];
    std::copy(IF.Nev_0, IF.Nev_0 + 3, n);
    TireCPMod_Delete(tc.CPMod);

    InfoSetString(inf, "Lift.Wall", "1");
    tc.CPMod = TireCPMod_New(inf, 0, 1, 0);
    Tire_RoadContact(&tc, &IF, 0.001);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(IF.Nev_0[i], n[i]);

    /* an unknown kind gives no attachment and says so */
    TireCPMod_Delete(tc.CPMod);
    LogCatcher log;
    InfoSetString(inf, "TireCPMod.Kind", "Nope 2");
    tc.CPMod = TireCPMod_New(inf, 0, 1, 0);
    Log_Flush();
    EXPECT_EQ(tc.CPMod, nullptr);
    EXPECT_TRUE(log.has("TireCPMod: Unknown kind 'Nope', version 2"));
    InfoDestroy(inf);
}

} // namespace
