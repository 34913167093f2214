// Tire characteristics: friction scaling, limiting with its flags and the timed out-of-range
// report, the two-axis third input, lateral-only fitted data with the derived longitudinal force,
// and the conversion of fits into grids.
#include "tire/library/TireLib.h"
#include "tire/tests/tireLibTestUtil.h"
#include "tire/tests/tireModelTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The signs matter below: a positive slip angle gives a negative lateral force, a positive
// longitudinal slip a positive longitudinal force. The third argument is unused and only fits the
// signature the model writer and fitOf expect.
double fyCurve(double fz, double a, double) { return -fz * std::sin(1.3 * std::atan(8.0 * a)); }
double fxCurve(double fz, double k, double) { return fz * std::sin(1.5 * std::atan(12.0 * k)); }
double mzCurve(double fz, double a, double) { return 0.02 * fz * std::sin(2.0 * std::atan(6.0 * a)); }

/* An instance over grid characteristics of the curves above, loads 0..8000 N. */
class GridInst : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.write("g.tdx", modelFile(fxCurve, fyCurve, mzCurve, nullptr, 8000.0, 9, 201));
        ti_ = TireCreateMeas(path_.c_str(), nullptr, nullptr, nullptr, nullptr, TireErrorHandler, nullptr);
        ASSERT_NE(ti_, nullptr);
        // Drops whatever creating the instance reported, so that the tests can count messages from
        // zero.
        catcher_.msgs().clear();
    }
    void TearDown() override { TireDelete(ti_); }

    // Load, slips and friction go in through the instance, and the forces and torques come back in
    // the same arrays. Update, dt and InclAngle are left as they are, so a test's settings and the
    // report timers carry over from one call to the next.
    void eval(double fz, double kappa, double alpha, double mu)
    {
        ti_->Frc_A[2] = fz;
        ti_->LongSlip = kappa;
        ti_->SlipAngle = alpha;
        ti_->Mu = mu;
        TireCharEval(ti_);
    }

    TireMsgCatcher catcher_;
    TempDir dir_;
    std::string path_;
    tTireInst* ti_ = nullptr;
};

TEST_F(GridInst, FrictionScalesForceAndSlip)
{
    eval(4000, 0.1, 0.08, 1.0);
    const double fx1 = ti_->Frc_A[0], fy1 = ti_->Frc_A[1], mz1 = ti_->Trq_A[2];
    // The grid only approximates the curve between its points, hence the margin of 1 % of the
    // load, 40 N.
    EXPECT_NEAR(fx1, fxCurve(4000, 0.1, 0), 0.01 * 4000);
    EXPECT_NEAR(fy1, fyCurve(4000, 0.08, 0), 0.01 * 4000);
    EXPECT_DOUBLE_EQ(ti_->Ctx->FricScale, 1.0);

    // With friction mu the curve is read at slip / mu and the result multiplied by mu. Here 0.05 /
    // 0.5 = 0.1 and 0.04 / 0.5 = 0.08 are the slips of the first call, so exactly half of its
    // forces must come out.
    eval(4000, 0.05, 0.04, 0.5);
    EXPECT_NEAR(ti_->Frc_A[0], 0.5 * fx1, 1e-9 * 4000);
    EXPECT_NEAR(ti_->Frc_A[1], 0.5 * fy1, 1e-9 * 4000);
    EXPECT_NEAR(ti_->Trq_A[2], 0.5 * mz1, 1e-9 * 100);

    // Friction 0 would make slip / mu undefined. The result is zero forces and torques, marked by
    // flag 2.
    eval(4000, 0.05, 0.04, 0.0);
    EXPECT_EQ(ti_->Frc_A[0], 0.0);
    EXPECT_EQ(ti_->Frc_A[1], 0.0);
    EXPECT_EQ(ti_->Trq_A[0], 0.0);
    EXPECT_EQ(ti_->Trq_A[2], 0.0);
    EXPECT_EQ(ti_->Ctx->RangeFlag[0], 2);
}

TEST_F(GridInst, LoadAboveRangeIsLimitedAndReportedOncePerTenSeconds)
{
    ti_->Update = 1;
    ti_->dt = 0.001;
    eval(9000, 0.02, 0.02, 1.0);
    const double fyAtMax = ti_->Frc_A[1];
    EXPECT_EQ(ti_->Ctx->RangeFlag[0], 1);
    EXPECT_EQ(ti_->Ctx->RangeFlag[1], 1);
    // A reference to the growing list, so the sizes checked further down include the later calls.
    const auto& m = catcher_.msgs();
    ASSERT_GE(m.size(), 6u);
    EXPECT_EQ(m[0], std::make_pair(2, std::string("Out of range of tyre 0 in characteristics of longitudinal force:")));
    EXPECT_EQ(m[1], std::make_pair(0, std::string("-> maximal value of wheel load exceeded.")));
    EXPECT_EQ(m[2], std::make_pair(0, std::string("Input:")));
    EXPECT_EQ(m[3], std::make_pair(0, std::string("  wheel load        =   8000.00 N")));
    // The report shows the load after limiting, 8000 N, and not the 9000 N that was asked for.
    EXPECT_EQ(m[4], std::make_pair(0, std::string("  longitudinal slip =      2.00 %")));
    EXPECT_EQ(m[6], std::make_pair(2, std::string("Out of range of tyre 0 in characteristics of lateral force and aligning torque:")));
    // Two reports of six messages each, one for the longitudinal and one for the lateral group.
    EXPECT_EQ(m.size(), 12u);

    eval(8000, 0.02, 0.02, 1.0);
    // A load at the limit gives the same force as one above it, so the excess is cut off and not
    // extrapolated.
    EXPECT_DOUBLE_EQ(ti_->Frc_A[1], fyAtMax);
    ti_->dt = 11.0;
    eval(9000, 0.02, 0.02, 1.0); /* timers at 0.002: no report, then past 10 s */
    EXPECT_EQ(m.size(), 12u);
    eval(9000, 0.02, 0.02, 1.0);
    EXPECT_EQ(m.size(), 24u);
}

TEST_F(GridInst, ThirdInputOfTwoAxesIsNeitherLimitedNorReported)
{
    ti_->Update = 1;
    ti_->dt = 0.001;
    eval(4000, 0.02, 0.02, 1.0);
    const double fy = ti_->Frc_A[1];
    // The characteristics have only load and slip as axes, so the inclination must leave the force
    // unchanged to the last bit and raise no flag.
    ti_->InclAngle = 0.5;
    eval(4000, 0.02, 0.02, 1.0);
    EXPECT_EQ(ti_->Frc_A[1], fy);
    EXPECT_EQ(ti_->Ctx->RangeFlag[0], 0);
    EXPECT_EQ(ti_->Ctx->RangeFlag[1], 0);
    EXPECT_TRUE(catcher_.msgs().empty());
}

/* Fitted characteristics from scattered points of f over (load, slip). */
tSmoothSpline* fitOf(double (*f)(double, double, double), double slipMax)
{
    std::vector<double> x, y, w;
    const int nl = 5, ns = 15, N = nl * ns;
    x.resize(2 * N);
    for (int i = 0; i < nl; i++)
        for (int j = 0; j < ns; j++) {
            const int p = i * ns + j;
            x[p] = 1000.0 + 1500.0 * i;
            // All loads come first, then all slips. With slipMax 0.5 the slips run from -0.5 to
            // 0.5 in steps of 1/14, and j = 7 falls on 0.
            x[N + p] = -slipMax + 2 * slipMax * j / (ns - 1);
            y.push_back(f(x[p], x[N + p], 0));
            w.push_back(1.0);
        }
    tSmoothSpline* s = SmoothSplineNew(2, N, 2);
    const double scale[2] = {1.0, 1.0};
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a pointer.
    EXPECT_EQ(alpha2(x.data(), y.data(), 0.0, w.data(), scale, s), 0);
    return s;
}

tTireChars* fittedChars(bool withFx)
{
    // Zeroed memory matters here: every characteristic not filled below keeps a null fit and a
    // point count of 0. The caller releases the whole with TireCharFree.
    auto* c = static_cast<tTireChars*>(std::calloc(1, sizeof(tTireChars)));
    c->Params = TireParamsNew("fit");
    c->Params->MuFxAccel = 1.2;
    c->Params->MuFy = 0.9;
    c->Kind = 1;
    for (int k = 0; k < 4; k++) {
        const bool lateral = k != TIRE_FX;
        if (!lateral && !withFx)
            continue;
        if (k == TIRE_MX)
            continue;
        c->Fit[k] = fitOf(k == TIRE_FX ? fxCurve : k == TIRE_FY ? fyCurve : mzCurve,
                          lateral ? 0.5 : 1.0);
        c->Present[k] = c->Fit[k]->N;
        c->Dim[k] = 2;
        // Each characteristic owns three range entries: load, slip and third input. The limits
        // equal the outermost points of fitOf, 1000 and 7000 N, so the fits are not evaluated
        // outside their data.
        c->RangeMin[3 * k] = 1000.0;
        c->RangeMax[3 * k] = 7000.0;
        c->RangeMin[3 * k + 1] = lateral ? -0.5 : -1.0;
        c->RangeMax[3 * k + 1] = lateral ? 0.5 : 1.0;
    }
    return c;
}

TEST(TireLibChars, LateralOnlyFitsGiveTheDerivedLongitudinalForce)
{
    tTireChars* c = fittedChars(false);
    int flags[4] = {0, 0, 0, 0};
    double timers[4] = {999, 999, 999, 999};
    double fx, fy, mz, mx;
    TireCharEvalFit(c, 0, 0, 0.0, flags, timers, 0.1, 0.03, 0.0, 4000, &fx, &fy, &mz, &mx);
    const double at[2] = {4000, 0.2};
    // Without a longitudinal fit, the force at slip kappa comes from the lateral one at angle 2
    // kappa, scaled by 1.2 / 0.9. For kappa 0.1 this is the angle 0.2, and the minus turns the
    // negative lateral force into a positive drive force of about 5160 N.
    EXPECT_NEAR(fx, -(1.2 / 0.9) * SmoothSplineEval(at, c->Fit[TIRE_FY]), 1e-9);
    EXPECT_GT(fx, 0.0);
    EXPECT_EQ(mx, 0.0);
    // 2 kappa beyond pi/2 is held at the range end of the lateral fit.
    TireCharEvalFit(c, 0, 0, 0.0, flags, timers, 1.0, 0.03, 0.0, 4000, &fx, &fy, &mz, &mx);
    const double end[2] = {4000, 0.5};
    EXPECT_NEAR(fx, -(1.2 / 0.9) * SmoothSplineEval(end, c->Fit[TIRE_FY]), 1e-9);
    TireCharFree(c);
}

TEST(TireLibChars, GridsFromFitsAgreeWithTheFitsAtTheGridPoints)
{
    for (bool withFx : {true, false}) {
        tTireChars* c = fittedChars(withFx);
        const int n[3] = {7, 21, 1};
        // The conversion prints to standard output; capturing it keeps the test's own output
        // readable.
        testing::internal::CaptureStdout();
        ASSERT_EQ(TireCharToGrid(c, n), 0);
        testing::internal::GetCapturedStdout();
        int flags[4] = {0, 0, 0, 0};
        for (int k = 0; k < 3; k++) {
            const tGridSpline* g = c->Grid[k];
            ASSERT_NE(g, nullptr);
            // The largest value of the grid sets an absolute margin. Near slip 0 the expected
            // value vanishes and a purely relative one would shrink to nothing.
            double scaleMax = 0;
            for (int p = 0; p < g->nPoints; p++)
                scaleMax = std::fmax(scaleMax, std::fabs(g->Coef[p][0]));
            for (int p = 0; p < g->nPoints; p++) {
                // Points are numbered with the slip running fastest. With 21 slips per load, point
                // 50 is load 2 (50 / 21) and slip 8 (50 % 21).
                const double x[2] = {g->Axis[0][p / g->Stride[0]], g->Axis[1][p % g->Size[1]]};
                double want;
                if (k == TIRE_FX && !withFx) {
                    double in[3];
                    TireCharClampGrid(TIRE_FY, c, flags, x[0], std::fmin(2 * x[1], M_PI / 2), 0, in);
                    const double zero[2] = {in[0], 0.0};
                    // The lateral value at slip 0 is subtracted so that the derived longitudinal
                    // force is exactly 0 there.
                    want = -(1.2 / 0.9) * (SmoothSplineEval(in, c->Fit[TIRE_FY])
                                           - SmoothSplineEval(zero, c->Fit[TIRE_FY]));
                } else {
                    double in[3];
                    // The fit is asked at the limited inputs, so a grid point outside its range is
                    // expected to hold the value at the range end.
                    TireCharClampGrid(k, c, flags, x[0], x[1], 0, in);
                    want = SmoothSplineEval(in, c->Fit[k]);
                }
                EXPECT_NEAR(g->Coef[p][0], want, 1e-4 * std::fabs(want) + 1e-6 * scaleMax)
                    << withFx << " " << k << " " << p;
            }
        }
        if (!withFx) {
            // Since slip kappa reads the lateral fit at 2 kappa, its range of -0.5 is already
            // reached at -0.25, where the derived axis begins.
            EXPECT_DOUBLE_EQ(c->Grid[TIRE_FX]->Axis[1][0], -0.25);
            EXPECT_EQ(c->Grid[TIRE_MX], nullptr);
        }
        TireCharFree(c);
    }
}

} // namespace
