// Per-step calculation of the tire library: slips at and below the low-speed limit, the tyre
// routine without load, rolling resistance, the friction cut of the lateral force with a
// falling friction table, job 12, friction takeover by job, a failed road evaluation, the
// contact geometry on a sloped road against an independent oracle, the cross-section contour,
// a spin axis along the road normal and the unsupported TYDEX road.
#include "tire/library/TireLib.h"
#include "tire/tests/tireLibTestUtil.h"
#include "tire/tests/tireModelTestUtil.h"

#include "road/eval/tests/roadEvalTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace roadeval;

namespace {

double fxf(double fz, double s, double) { return fz * std::sin(1.5 * std::atan(8 * s)); }
double fyf(double fz, double s, double) { return -fz * std::sin(1.4 * std::atan(6 * s)); }
double mzf(double fz, double s, double) { return 0.02 * fz * std::sin(2 * std::atan(5 * s)); }

std::string param(const char* key, const char* unit, const char* value)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-10s%-30s%-10s%s\n", key, "Parameter", unit, value);
    return buf;
}

std::string testParams(const std::string& extra = "")
{
    return "**MODELPARAMETERS\n" + param("OVALLDIA", "m", "0.6") + param("KROLRAD", "m", "0.29") +
           param("NOMWIDTH", "m", "0.205") + param("ITVS", "N/m", "200000") +
           param("ITVD", "", "0") + param("ITRORETL", "", "0.01") +
           param("ITSSCLO", "", "2") + param("ITSSCLA", "", "3") + param("ITTIROMY", "", "1") +
           param("ITRLLO", "m", "0") + param("ITRLLA", "m", "0") + extra;
}

/* Road stand-ins: a plane at z 0 with friction 0.5, and one that always fails. */
int halfFrictionRoad(void*, int, double* pos, void* out)
{
    auto* r = static_cast<tTireRoadResult*>(out);
    *r = tTireRoadResult{pos[0], pos[1], 0.0, {0, 0, 1}, 1, 0, 0.5};
    return 0;
}
int failingRoad(void*, int, double*, void*)
{
    return -120;
}
int geoEval(void* road, int, double* pos, void* out)
{
    return RoadGeoEval(static_cast<tRoadEvalHandle*>(road), nullptr, pos,
                       static_cast<tRoadGeoEvalOut*>(out));
}

/* A tyre routine that gives a lateral force of k times the load and nothing else. */
double gLateral = 0.0;
int lateralTira(tTireInst* ti, double)
{
    ti->Frc_A[0] = 0.0;
    ti->Frc_A[1] = gLateral * ti->Frc_A[2];
    ti->Trq_A[0] = ti->Trq_A[1] = ti->Trq_A[2] = 0.0;
    return 0;
}

struct TireCalcF : ::testing::Test {
    TempDir dir;
    TireMsgCatcher catcher;
    tTireInst* ti = nullptr;

    void make(const std::string& extra = "", void* road = nullptr, tTireRoadEvalFunc eval = nullptr)
    {
        const std::string f = dir.write("t.tdx", modelFile(fxf, fyf, mzf, nullptr, 8000, 9, 41,
                                                           testParams(extra)));
        ti = TireCreateMeas(f.c_str(), road, eval, nullptr, nullptr, TireErrorHandler, nullptr);
        for (const auto& m : catcher.msgs())
            if (m.first >= TIRE_MSG_FATAL)
                ADD_FAILURE() << m.second;
        ASSERT_NE(ti, nullptr);
        upright(0.28);
    }
    void upright(double h)
    {
        mat3Identity(ti->WC_Rot);
        ti->WC_Pos[0] = ti->WC_Pos[1] = 0.0;
        ti->WC_Pos[2] = h;
        ti->Job = 4;
        ti->Update = 1;
        ti->dt = 0.001;
        ti->Time = 1.0;
    }
    void TearDown() override
    {
        TireDelete(ti);
        TIRAEval = tira;
    }
};

TEST_F(TireCalcF, SlipsAtAndBelowTheLowSpeedLimit)
{
    make();
    ti->SpinRate = 1.0;   /* V_r = 0.29 */
    double vr = 0;
    /* At 0.5 m/s the low-speed branch with w = 0 equals the branch above. */
    for (double vx : {0.5, -0.5}) {
        TireSlip(ti, vx, 0.2, &vr);
        const double k = ti->LongSlip, a = ti->SlipAngle;
        EXPECT_DOUBLE_EQ(k, 2 * (0.29 - vx));
        EXPECT_DOUBLE_EQ(a, std::atan2(0.2, 0.5));
        TireSlip(ti, vx * (1 + 1e-12), 0.2, &vr);
        EXPECT_NEAR(ti->LongSlip, k, 1e-9);
        EXPECT_NEAR(ti->SlipAngle, a, 1e-9);
    }
    /* At standstill the slips are the states, grown by dt d ITSSCLO and dt vy ITSSCLA. */
    ti->LongSlipState = 0.1;
    ti->SlipAngleState = -0.05;
    TireSlip(ti, 0.0, 0.2, &vr);
    EXPECT_DOUBLE_EQ(ti->LongSlipState, 0.1 + 0.001 * 0.29 * 2);
    EXPECT_DOUBLE_EQ(ti->SlipAngleState, -0.05 + 0.001 * 0.2 * 3);
    EXPECT_DOUBLE_EQ(ti->LongSlip, ti->LongSlipState);
    EXPECT_DOUBLE_EQ(ti->SlipAngle, ti->SlipAngleState);
    /* Without update the states stay; above 0.5 m/s an update clears them. */
    ti->Update = 0;
    TireSlip(ti, 0.0, 0.2, &vr);
    EXPECT_DOUBLE_EQ(ti->LongSlipState, 0.1 + 0.001 * 0.29 * 2);
    TireSlip(ti, 3.0, 0.2, &vr);
    EXPECT_NE(ti->LongSlipState, 0.0);
    ti->Update = 1;
    TireSlip(ti, 3.0, 0.2, &vr);
    EXPECT_EQ(ti->LongSlipState, 0.0);
    EXPECT_EQ(ti->SlipAngleState, 0.0);
}

TEST_F(TireCalcF, TyreRoutineGivesNothingWithoutLoad)
{
    make();
    for (double fz : {0.001, 0.0, -50.0}) {
        ti->Frc_A[0] = ti->Frc_A[1] = 100;
        ti->Trq_A[0] = ti->Trq_A[1] = ti->Trq_A[2] = 10;
        ti->Frc_A[2] = fz;
        ti->LongSlip = 0.1;
        ti->SlipAngle = 0.1;
        EXPECT_EQ(tira(ti, 10.0), 0);
        EXPECT_EQ(ti->Frc_A[0], 0.0);
        EXPECT_EQ(ti->Frc_A[1], 0.0);
        for (double m : ti->Trq_A)
            EXPECT_EQ(m, 0.0);
    }
    ti->Frc_A[2] = 3000;
    tira(ti, 10.0);
    EXPECT_GT(std::fabs(ti->Frc_A[1]), 100.0);
}

/* Load from the deflection, the rolling resistance over the rolling speed, Mx from the lever. */
TEST_F(TireCalcF, RollingResistanceFadesBetweenMinusAndPlusOneMetrePerSecond)
{
    make();
    gLateral = 0.0;
    TIRAEval = lateralTira;
    const double fz = 200000 * (0.3 - 0.28);
    const double m = 0.01 * fz * 0.28;
    const struct { double vr, my; } cases[] = {
        {2.0, -m}, {1.0, -m}, {0.5, -0.5 * m}, {0.0, 0.0}, {-0.5, 0.5 * m}, {-3.0, m}};
    for (const auto& c : cases) {
        ti->SpinRate = c.vr / 0.29;
        ti->WC_Vel[0] = c.vr;
        EXPECT_EQ(TireCalc(ti), 0);
        EXPECT_NEAR(ti->Frc_A[2], fz, 1e-6);
        EXPECT_NEAR(ti->LoadedRadius, 0.28, 1e-12);
        EXPECT_NEAR(ti->Trq_A[1], c.my, 1e-9) << c.vr;
        EXPECT_NEAR(ti->Frc_KWork[2], fz, 1e-6);
    }
    gLateral = 0.1;
    TireCalc(ti);
    EXPECT_NEAR(ti->Trq_A[0], -(-0.28) * 0.1 * fz, 1e-6);
}

/* The lateral force is cut to lambda mu(Fz) Fz with its sign, from the side of the slip angle;
 * a friction table falling beyond its last load gives 0, never a reversed force. */
TEST_F(TireCalcF, LateralForceIsCutWithItsSign)
{
    make();
    TIRAEval = lateralTira;
    tTireChars* c = ti->Ctx->Chars;
    for (int i = 0; i < 10; i++) {
        c->PeakFz[i] = 1000.0 * (i + 1);
        c->PeakMuPos[i] = 1.2 - 0.05 * i;
        c->PeakMuNeg[i] = 1.0 - 0.05 * i;
    }
    for (int i = 0; i < 9; i++)
        c->PeakSlopePos[i] = c->PeakSlopeNeg[i] = -0.05 / 1000.0;
    ti->Mu = 1.0;
    const struct { double h, k, alphaSign, limit; } cases[] = {
        {0.28, 3.0, 1, 1.2 - 0.05 * 3.0},      /* Fz 4000 between table loads */
        {0.28, -3.0, 1, -(1.2 - 0.05 * 3.0)},
        {0.2925, 3.0, -1, 1.0 - 0.05 * 0.5},  /* Fz 1500, negative side */
        {0.28, 0.2, 1, 0.2},                  /* below the limit: unchanged */
        {0.0, 3.0, 1, 0.0},                   /* Fz 60000: mu extrapolated below 0 */
    };
    for (const auto& cs : cases) {
        upright(cs.h);
        ti->WC_Vel[0] = 10;
        ti->WC_Vel[1] = cs.alphaSign;    /* upright: v_K = v, alpha follows v_K.y */
        ti->SpinRate = 10 / 0.29;
        gLateral = cs.k;
        TireCalc(ti);
        const double fz = ti->Frc_A[2];
        ASSERT_GT(fz, 0.0);
        EXPECT_EQ(ti->SlipAngle > 0, cs.alphaSign > 0);
        EXPECT_NEAR(ti->Frc_A[1], cs.limit * fz, 1e-6 * fz) << cs.h << " " << cs.k;
    }
}

TEST_F(TireCalcF, Job12KeepsANegativeLoadAndClearsTheRest)
{
    make();
    ti->WC_Vel[0] = 10;
    ti->WC_Vel[1] = 1;
    ti->SpinRate = 30;
    TireCalc(ti);
    ASSERT_GT(std::fabs(ti->Frc_A[1]), 100.0);
    ti->LongSlipState = 0.3;
    upright(0.31);
    ti->Job = 12;
    ti->Update = 0;
    EXPECT_EQ(TireCalc(ti), 0);
    EXPECT_NEAR(ti->Frc_A[2], -200000 * 0.01, 1e-6);
    EXPECT_EQ(ti->Frc_A[0], 0.0);
    EXPECT_EQ(ti->Frc_A[1], 0.0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ti->Trq_A[i], 0.0);
        EXPECT_EQ(ti->Trq_C[i], 0.0);
    }
    EXPECT_EQ(ti->Time, 0.0);
    EXPECT_EQ(ti->LongSlipState, 0.0);
    EXPECT_NEAR(ti->Frc_C[2], -2000, 1e-6);
}

TEST_F(TireCalcF, FrictionChangeIsTakenByJob4NotByJob0)
{
    int road = 0;
    make("", &road, halfFrictionRoad);
    ti->Job = 0;
    TireCalc(ti);
    EXPECT_EQ(ti->Mu, 1.0);
    ti->Job = 4;
    TireCalc(ti);
    EXPECT_EQ(ti->Mu, 0.5);
    EXPECT_EQ(ti->Ctx->FricScale, 0.5);
}

TEST_F(TireCalcF, FailedRoadEvaluationGivesAFlatRoadAtTheLastHeight)
{
    int road = 0;
    make("", &road, failingRoad);
    TireMsgCatcher::msgs().clear();
    ti->CP_0[2] = 0.05;
    ti->Mu = 0.3;
    ti->WC_Pos[0] = 12;
    ti->WC_Pos[2] = 0.33;
    EXPECT_EQ(TireCalc(ti), 0);
    EXPECT_EQ(ti->RoadArea, 0);
    EXPECT_EQ(ti->Mu, 1.0);
    EXPECT_NEAR(ti->CP_0[0], 12, 1e-12);
    EXPECT_NEAR(ti->CP_0[2], 0.05, 1e-12);
    EXPECT_NEAR(ti->LoadedRadius, 0.28, 1e-12);
    for (const auto& m : catcher.msgs())
        ADD_FAILURE() << m.first << " " << m.second;
}

TEST_F(TireCalcF, ContactGeometryOnASlopedRoadMatchesTheOracle)
{
    RoadPtr road{RoadNew()};
    ASSERT_GE(addLink(road.get(), slopedStraight()).ObjId, 0);
    ASSERT_EQ(RoadBuilderFinish(road.get()), 0);
    HandlePtr h{RoadNewEvalHandle(road.get(), 1, 0x81, "tire test")};
    ASSERT_NE(h, nullptr);
    make("", h.get(), geoEval);
    const auto rows = fixtureRows("tirecontact_sloped.txt");
    ASSERT_GE(rows.size(), 20u);
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 17u);
        double v[17];
        for (int i = 0; i < 17; i++)
            v[i] = std::atof(r[i].c_str());
        std::copy(v, v + 3, ti->WC_Pos);
        std::copy(v + 3, v + 12, ti->WC_Rot);
        EXPECT_EQ(TireCalc(ti), 0);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(ti->CP_0[i], v[12 + i], 1e-9) << r[0];
        EXPECT_NEAR(ti->LoadedRadius, v[15], 1e-9);
        EXPECT_NEAR(ti->InclAngle, v[16], 1e-9);
        EXPECT_EQ(ti->RoadArea, 1);
        EXPECT_NEAR(ti->Mu, 0.9, 1e-12);
        /* The contact frame: x and y in the road plane, z the normal. */
        const double n[3] = {-0.01, -0.02, 1};
        const double nl = std::sqrt(1 + 0.0001 + 0.0004);
        EXPECT_NEAR(ti->ContactFrame[6], n[0] / nl, 1e-12);
        EXPECT_NEAR(vecDotN(ti->ContactFrame, n, 3), 0.0, 1e-12);
    }
}

/* With the one-point contour a tilted wheel rolls on the contour point whose slope equals its
 * inclination, shifted to the side away from the tilt. */
TEST_F(TireCalcF, TiltedWheelRollsOnTheContourPointOfItsInclination)
{
    make("**MODELPARAMETERS2D\nITCRSCYZ\n   0.1  0.05\n");
    const tTireParams* p = ti->Ctx->Chars->Params;
    ASSERT_EQ(p->nContour, 100);
    for (int k : {0, 30, 70}) {
        for (double sign : {1.0, -1.0}) {
            const double g = sign * p->ContourAngle[k];
            const double c = std::cos(g), s = std::sin(g);
            const double O[9] = {1, 0, 0, 0, c, -s, 0, s, c};   /* rotation about x by g */
            upright(0.29);
            std::copy(O, O + 9, ti->WC_Rot);
            EXPECT_EQ(TireCalc(ti), 0);
            EXPECT_NEAR(ti->InclAngle, g, 1e-12);
            EXPECT_NEAR(p->ContourWork[1], g > 0 ? -p->ContourY[k] : p->ContourY[k], 1e-12);
            EXPECT_NEAR(p->ContourWork[2], p->ContourZ[k], 1e-12);
            EXPECT_NEAR(ti->R0, -p->ContourZ[k], 1e-12);
            EXPECT_NEAR(ti->CP_0[2], 0.0, 1e-12);
            EXPECT_NEAR(ti->RollRadius, -p->ContourZ[k] * 0.29 / 0.3, 1e-12);
        }
    }
    /* Time 0 (or job 3) leaves the contour out. */
    upright(0.29);
    ti->Time = 0;
    TireCalc(ti);
    EXPECT_NEAR(ti->CPVec_A[1], 0.0, 1e-12);
}

TEST_F(TireCalcF, SpinAxisAlongTheNormalKeepsTheLastContactFrame)
{
    make();
    const double c = std::cos(0.3), s = std::sin(0.3);
    const double yawed[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    std::copy(yawed, yawed + 9, ti->WC_Rot);
    TireCalc(ti);
    double kept[9];
    std::copy(ti->ContactFrame, ti->ContactFrame + 9, kept);
    const double onSide[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};   /* spin axis straight up */
    std::copy(onSide, onSide + 9, ti->WC_Rot);
    EXPECT_EQ(TireCalc(ti), 0);
    for (int i = 0; i < 9; i++)
        EXPECT_DOUBLE_EQ(ti->ContactFrame[i], kept[i]);
    for (double f : ti->Frc_0)
        EXPECT_TRUE(std::isfinite(f));
}

TEST(TireCalc, TydexRoadIsRefusedWithTheForcesOfJob3)
{
    TempDir dir;
    TireMsgCatcher catcher;
    const std::string f = dir.write("t.tdx", modelFile(fxf, fyf, mzf, nullptr, 8000, 9, 41,
                                                       testParams()));
    /* the routine is a plain function: its count is a static, set anew for each run of the test
     * (a repeated or shuffled run starts with the count of the last) */
    static int calls;
    calls = 0;
    auto routine = +[](double, const double*, int, int, const char*) { return ++calls; };
    char data[] = "road.tdx";
    tTireInst* ti = TireCreateMeas(f.c_str(), nullptr, nullptr, data,
                                   reinterpret_cast<void*>(routine), TireErrorHandler, nullptr);
    ASSERT_NE(ti, nullptr);
    ASSERT_EQ(ti->Ctx->RoadKind, 1);
    mat3Identity(ti->WC_Rot);
    ti->Job = 4;
    ti->Time = 2;
    ti->Frc_A[1] = 500;
    EXPECT_EQ(TireCalc(ti), -1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ti->Frc_A[1], 0.0);
    EXPECT_EQ(ti->Time, 0.0);
    ASSERT_FALSE(catcher.msgs().empty());
    EXPECT_EQ(catcher.msgs().back().first, TIRE_MSG_FATAL);
    EXPECT_EQ(catcher.msgs().back().second.rfind("TydexRoad not yet supported (getroad,", 0), 0u);
    TireDelete(ti);
}

} // namespace
