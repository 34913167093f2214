/*
 * Checks the small numeric helpers one by one: approximations, saturation, dead bands,
 * interpolation, search, noise filter, angles, random numbers, token splitting and the friction
 * record. Most expectations are closed formulas or hand-worked values, compared exactly where the
 * helper promises a special value. Objects made by a _New function are released with the matching
 * _Delete, and the tests also pin down that null is accepted there.
 */
#include "numerics/NumUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

TEST(NumUtil, SinCosApprox)
{
    double s = -1, c = -1;
    // A tiny angle is expected to give exactly 0 and 1, not s = 1e-9. Starting from -1 shows that
    // both outputs are written.
    Num_SinCosApprox(1e-9, &s, &c);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(c, 1.0);
    Num_SinCosApprox(0.5, &s, &c);
    EXPECT_DOUBLE_EQ(s, 0.5 - 0.1667 * 0.125 + 0.0083 * 0.03125);
    EXPECT_DOUBLE_EQ(c, 1 - 0.5 * 0.25 + 0.0417 * 0.0625);
}

TEST(NumUtil, SmoothSaturation)
{
    tSmoothSat sat{};
    // The values below follow y = 2x - x*x up to the knee at 1, where the curve meets the limit
    // with zero slope: 0.5 gives 1 - 0.25 = 0.75. Beyond the knee the limit holds, and negative x
    // mirrors the sign.
    EXPECT_DOUBLE_EQ(Num_SmoothSatInit(&sat, 2, 1), 1.0);
    EXPECT_DOUBLE_EQ(sat.xKnee, 1.0);
    struct Case {
        double x, y;
    };
    for (Case c : {Case{0.5, 0.75}, {-0.5, -0.75}, {3, 1}, {-3, -1}, {0, 0}, {1, 1}}) {
        EXPECT_DOUBLE_EQ(Num_SmoothSat(&sat, c.x), c.y) << c.x;
        EXPECT_DOUBLE_EQ(sat.y, c.y);
        EXPECT_EQ(sat.x, c.x);
    }
    /* Degenerate set-up: a plain sign function times the limit. */
    EXPECT_EQ(Num_SmoothSatInit(&sat, 0, 2), 0.0);
    EXPECT_EQ(Num_SmoothSat(&sat, 0.1), 2.0);
    EXPECT_EQ(Num_SmoothSat(&sat, -0.1), -2.0);
}

TEST(NumUtil, DeadBandsAndRamp)
{
    double v = -5;
    EXPECT_EQ(Num_DeadBandReduce(&v, 2, 1), 0);
    EXPECT_EQ(v, -3);
    // Just above the band the result is still 0, and the return value 1 tells the caller so.
    v = 2.1;
    EXPECT_EQ(Num_DeadBandReduce(&v, 2, 1), 1);
    EXPECT_EQ(v, 0);
    v = -5;
    EXPECT_EQ(Num_DeadBandAdd(&v, 2, 1), 0);
    EXPECT_EQ(v, -3);
    v = 2.2;
    EXPECT_EQ(Num_DeadBandAdd(&v, 2, 1), 1);
    EXPECT_EQ(v, 0);

    EXPECT_DOUBLE_EQ(Num_CosRamp(0, 1), 0);
    EXPECT_DOUBLE_EQ(Num_CosRamp(0.5, 1), 0.5);
    EXPECT_DOUBLE_EQ(Num_CosRamp(-1, 1), 1);
    // A ramp of zero width counts as already complete, which avoids 0 / 0.
    EXPECT_DOUBLE_EQ(Num_CosRamp(0, 0), 1);
}

TEST(NumUtil, CubicCoeffsMeetEndConditions)
{
    double c3, c2, c1, c0;
    const double y0 = 1, dy0 = -2, y1 = 4, dy1 = 0.5, h = 2;
    // Coefficients come highest power first. With these inputs c3 = -1.125 and c2 = 4, so the
    // value at h = 2 is 1 - 4 + 16 - 9 = 4.
    Num_CubicCoeffs(&c3, &c2, &c1, &c0, y0, dy0, y1, dy1, h);
    EXPECT_DOUBLE_EQ(c0, y0);
    EXPECT_DOUBLE_EQ(c1, dy0);
    EXPECT_NEAR(c0 + c1 * h + c2 * h * h + c3 * h * h * h, y1, 1e-12);
    EXPECT_NEAR(c1 + 2 * c2 * h + 3 * c3 * h * h, dy1, 1e-12);
}

TEST(NumUtil, BinarySearchLargestNotAbove)
{
    const double v[] = {0, 1, 1, 2};
    // Among equal entries the last index wins. Values outside the table are clamped to the first
    // or last index, so the result can be used as an index without a further check.
    EXPECT_EQ(Num_BinarySearch(v, 4, 1), 2);
    EXPECT_EQ(Num_BinarySearch(v, 4, -1), 0);
    EXPECT_EQ(Num_BinarySearch(v, 4, 5), 3);
    EXPECT_EQ(Num_BinarySearch(v, 4, 0.5), 0);
    EXPECT_EQ(Num_BinarySearch(v, 1, 5), 0);
}

TEST(NumUtil, GaussMarkov)
{
    EXPECT_EQ(GaussMarkov_New(0, 1), nullptr);
    EXPECT_EQ(GaussMarkov_New(0.1, -1), nullptr);
    tGaussMarkov* gm = GaussMarkov_New(0.1, 2);
    ASSERT_NE(gm, nullptr);
    EXPECT_DOUBLE_EQ(gm->phi, std::exp(-0.05));
    EXPECT_DOUBLE_EQ(gm->q, std::sqrt(0.1));
    // The state starts at 0, so the first output is q times the noise value alone.
    EXPECT_DOUBLE_EQ(GaussMarkov_Calc(gm, 0.1, 1.0), std::sqrt(0.1));
    double s = gm->state;
    // A zero step returns the state unchanged and ignores the noise value.
    EXPECT_EQ(GaussMarkov_Calc(gm, 0, 5.0), s);
    /* Another step size: factors for this call only. */
    EXPECT_DOUBLE_EQ(GaussMarkov_Calc(gm, 0.2, 1.0), std::exp(-0.1) * s + std::sqrt(0.2));
    EXPECT_DOUBLE_EQ(gm->phi, std::exp(-0.05));
    EXPECT_EQ(gm->dt, 0.1);

    tGaussMarkov copy{};
    GaussMarkov_Copy(&copy, gm);
    EXPECT_EQ(std::memcmp(&copy, gm, sizeof(copy)), 0);
    GaussMarkov_Reset(gm);
    EXPECT_EQ(gm->state, 0);
    GaussMarkov_Reset(nullptr);
    GaussMarkov_Copy(nullptr, gm);
    GaussMarkov_Delete(gm);
    GaussMarkov_Delete(nullptr);
}

TEST(NumUtil, AnglesFromFrameInvertTheRotation)
{
    // The yaw lies beyond 90 degrees, so an arctangent of a plain quotient would land in the wrong
    // quadrant.
    const double roll = 0.3, pitch = -0.4, yaw = 2.5;
    double cr = std::cos(roll), sr = std::sin(roll), cp = std::cos(pitch), sp = std::sin(pitch),
           cy = std::cos(yaw), sy = std::sin(yaw);
    /* Columns of Rz(yaw) Ry(pitch) Rx(roll). */
    const double ex[3] = {cy * cp, sy * cp, -sp};
    const double ey[3] = {cy * sp * sr - sy * cr, sy * sp * sr + cy * cr, cp * sr};
    const double ez[3] = {cy * sp * cr + sy * sr, sy * sp * cr - cy * sr, cp * cr};
    double r, p, y;
    EXPECT_EQ(Num_AnglesZYXFromFrame(ex, ey, ez, &r, &p, &y), 0);
    EXPECT_NEAR(r, roll, 1e-12);
    EXPECT_NEAR(p, pitch, 1e-12);
    EXPECT_NEAR(y, yaw, 1e-12);
    // Two axes are enough, since the third of a right-handed frame is their cross product.
    EXPECT_EQ(Num_AnglesZYXFromAxes(ex, ey, &r, &p, &y), 0);
    EXPECT_NEAR(r, roll, 1e-12);
    EXPECT_NEAR(p, pitch, 1e-12);
    EXPECT_NEAR(y, yaw, 1e-12);
}

TEST(NumUtil, RandomSequence)
{
    tRand a{1}, b{1};
    EXPECT_EQ(Rand_Next(&a), 476707713u);
    // The stored seed differs from the number returned, so both are pinned down.
    EXPECT_EQ(a.seed, 662824084u);
    EXPECT_EQ(Rand_Next(&a), 1186278907u);
    // Two draws bring b level with a; from then on equal states must give equal numbers.
    Rand_Next(&b);
    Rand_Next(&b);
    tRand c{0xFFFFFFFFu};
    for (int i = 0; i < 100000; i++) {
        EXPECT_EQ(Rand_Next(&a), Rand_Next(&b));
        ASSERT_LT(Rand_Next(&c), 1u << 31);
    }
}

TEST(NumUtil, StrSepGivesEmptyTokens)
{
    // The text has to be a writable array, because the splitter ends tokens inside it.
    char text[] = "a,,b";
    char* cursor = text;
    EXPECT_STREQ(Util_StrSep(&cursor, ","), "a");
    EXPECT_STREQ(Util_StrSep(&cursor, ","), "");
    EXPECT_STREQ(Util_StrSep(&cursor, ","), "b");
    // The cursor becomes null after the last token, which separates the end of the text from an
    // empty token.
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(Util_StrSep(&cursor, ","), nullptr);
}

TEST(NumUtil, StickSlipFricStartsSticking)
{
    StickSlipFric* f = StickSlipFric_New(0.3, 0.5, 7);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Slipping, 0);
    EXPECT_EQ(f->F, 0);
    EXPECT_EQ(f->muSlip, 0.3);
    EXPECT_EQ(f->muStick, 0.5);
    // The sum of both coefficients is stored at creation, so changing muSlip or muStick directly
    // would leave it out of date.
    EXPECT_DOUBLE_EQ(f->muSum, 0.8);
    EXPECT_EQ(f->Gain, 7);
    for (double s : {f->dt, f->F_stick, f->t_last, f->v_pred, f->t_prev, f->x0, f->v_pred_prev,
                     f->F_saved})
        EXPECT_EQ(s, 0);
    StickSlipFric_Delete(f);
    StickSlipFric_Delete(nullptr);
}
