// The tire library's relaxation filter: initialisation, zero load, the speed floor, repeated
// evaluations within one step, the time constants at zero slip and the shared lateral gain
// of the moments.
#include "tire/library/TireLib.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TireLibRelax : ::testing::Test {
    tTireParams* par = TireParamsNew("t");
    tTireChars chars{};
    tTireCtx ctx{};
    tTireInst ti{};

    void SetUp() override
    {
        chars.Params = par;
        ctx.Chars = &chars;
        ctx.FzMax = 8000;
        ctx.RelaxBase = 0.4;
        ti.Ctx = &ctx;
        ti.dt = 0.001;
        ti.Job = 4;
        ti.Update = 1;
    }
    void TearDown() override { TireParamsFree(par); }

    void input(double Fx, double Fy, double Fz, double Mx, double Mz)
    {
        ti.Frc_A[0] = Fx;
        ti.Frc_A[1] = Fy;
        ti.Frc_A[2] = Fz;
        ti.Trq_A[0] = Mx;
        ti.Trq_A[1] = 7;
        ti.Trq_A[2] = Mz;
    }
    /* Time constant seen in one step from a zero state: y = u dt / (tau + dt). */
    double tauOf(double u, double y) const { return ti.dt * (u / y - 1); }
};

TEST_F(TireLibRelax, InitialisationAndZeroLoadPassTheInput)
{
    for (double& s : ctx.Relax)
        s = 123;
    ti.Job = 2;
    input(1000, -2000, 4000, 30, -50);
    TireRelax(&ti, 20);
    EXPECT_DOUBLE_EQ(ti.Frc_A[0], 1000);
    EXPECT_DOUBLE_EQ(ti.Frc_A[1], -2000);
    EXPECT_DOUBLE_EQ(ti.Trq_A[0], 30);
    EXPECT_DOUBLE_EQ(ti.Trq_A[2], -50);
    EXPECT_EQ(ti.Frc_A[2], 4000);   /* Fz and My are not filtered */
    EXPECT_EQ(ti.Trq_A[1], 7);
    EXPECT_EQ(ctx.Relax[8], 123);   /* carried values copied from the previous set */

    ti.Job = 4;
    input(500, 600, 0, 10, 20);
    TireRelax(&ti, 20);
    EXPECT_DOUBLE_EQ(ti.Frc_A[0], 500);
    EXPECT_DOUBLE_EQ(ti.Frc_A[1], 600);
    EXPECT_DOUBLE_EQ(ti.Trq_A[2], 20);

    ti.dt = 0;   /* a zero time constant gives the input also at dt 0 */
    input(-5, -6, 0, -1, -2);
    TireRelax(&ti, 20);
    EXPECT_DOUBLE_EQ(ti.Frc_A[0], -5);
    EXPECT_DOUBLE_EQ(ti.Trq_A[2], -2);
}

TEST_F(TireLibRelax, TimeConstantsOverSpeedAndAtZeroSlip)
{
    const double Fz = 4000;
    auto tauAt = [&](double v, double* tauy, double* tauM) {
        for (double& s : ctx.Relax)
            s = 0;
        input(100, 100, Fz, 100, 100);
        TireRelax(&ti, v);
        *tauy = tauOf(100, ti.Frc_A[1]);
        *tauM = tauOf(100, ti.Trq_A[2]);
        EXPECT_DOUBLE_EQ(ti.Trq_A[0], ti.Trq_A[2]);   /* both moments use the lateral gain */
        return tauOf(100, ti.Frc_A[0]);
    };
    double ty2, tm2, ty10, tm10, ty20, tm20;
    const double tx2 = tauAt(2, &ty2, &tm2);
    const double tx10 = tauAt(10, &ty10, &tm10);
    const double tx20 = tauAt(20, &ty20, &tm20);
    EXPECT_NEAR(tx2, tx10, 1e-12);
    EXPECT_NEAR(ty2, ty10, 1e-12);
    EXPECT_NEAR(tx20, tx10 / 2, 1e-12);
    EXPECT_NEAR(ty20, ty10 / 2, 1e-12);
    EXPECT_NEAR(tm10, ty10, 1e-12);

    const double tau0 = 1.35 * 0.4 * (1 - std::exp(-3 * Fz / 8000)) * 0.1;
    EXPECT_NEAR(tx10, tau0 * par->RelaxLenLong, 1e-12);
    EXPECT_NEAR(ty10, tau0 * par->RelaxLenLat, 1e-12);

    /* Slip shortens the lag by exp(-30 |kappa| |Fx|/Fz). */
    ti.LongSlip = 0.1;
    double ty, tm;
    EXPECT_NEAR(tauAt(10, &ty, &tm), tau0 * par->RelaxLenLong * std::exp(-30 * 0.1 * 100 / Fz), 1e-12);
}

TEST_F(TireLibRelax, UpdateFlagDecidesWhereAStepStarts)
{
    input(1000, 1000, 4000, 0, 0);
    TireRelax(&ti, 15);
    const double first = ti.Frc_A[0];
    ASSERT_GT(first, 0);
    ASSERT_LT(first, 1000);

    ti.Update = 0;
    input(1000, 1000, 4000, 0, 0);
    TireRelax(&ti, 15);
    const double again1 = ti.Frc_A[0];
    input(1000, 1000, 4000, 0, 0);
    TireRelax(&ti, 15);
    EXPECT_DOUBLE_EQ(ti.Frc_A[0], again1);
    EXPECT_DOUBLE_EQ(again1, first);   /* the previous set is still the zero start */

    ti.Update = 1;
    input(1000, 1000, 4000, 0, 0);
    TireRelax(&ti, 15);
    EXPECT_GT(ti.Frc_A[0], first);   /* starts from the last result */
}

TEST_F(TireLibRelax, NoLoadRangeGivesFiniteForces)
{
    ctx.FzMax = 0;
    input(100, 100, 0, 1, 1);
    TireRelax(&ti, 15);
    EXPECT_DOUBLE_EQ(ti.Frc_A[0], 100);
    input(200, 200, 3000, 1, 1);
    TireRelax(&ti, 15);
    EXPECT_TRUE(std::isfinite(ti.Frc_A[0]));
    EXPECT_GT(ti.Frc_A[0], 100);
    EXPECT_LT(ti.Frc_A[0], 200);
}

} // namespace
