#include "numerics/StickSlip.h"

#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

struct FricDeleter {
    void operator()(StickSlipFric* f) const { StickSlipFric_Delete(f); }
};
using FricPtr = std::unique_ptr<StickSlipFric, FricDeleter>;

/* Every call sequence of the oracle, element by element: force and phase after each call. */
TEST(StickSlip, FollowsTheOracleThroughStickingSlippingAndReversal)
{
    const auto rows = fixtureRows("stickslip.txt");
    ASSERT_GT(rows.size(), 100u);
    std::string current;
    FricPtr fr;
    int n = 0;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 12u);
        if (r[0] != current) {
            current = r[0];
            fr.reset(StickSlipFric_New(std::stod(r[1]), std::stod(r[2]), std::stod(r[3])));
            ASSERT_NE(fr, nullptr);
            n = 0;
        }
        const double got = StickSlipFric_Calc(fr.get(), std::stoi(r[4]), std::stod(r[5]),
                                              std::stod(r[6]), std::stod(r[7]), std::stod(r[8]),
                                              std::stod(r[9]));
        const double want = std::stod(r[10]);
        ASSERT_NEAR(got, want, 1e-9 * (1 + std::fabs(want))) << current << " call " << n;
        ASSERT_EQ(fr->Slipping, std::stoi(r[11])) << current << " call " << n;
        ++n;
    }
}

TEST(StickSlip, StickingForceStaysWithinTheLimitAndSlipsOnlyOnANewStep)
{
    FricPtr fr(StickSlipFric_New(0.3, 0.5, 1));
    ASSERT_NE(fr, nullptr);
    EXPECT_EQ(StickSlipFric_Calc(fr.get(), 1, 0.001, 0, 0, 0, 1000), 0.0);
    EXPECT_EQ(fr->Slipping, 0);

    /* A displacement far beyond the limit, first within the step: limited, still sticking. */
    const double inStep = StickSlipFric_Calc(fr.get(), 0, 0.001, 100, 0, 0, 1000);
    EXPECT_DOUBLE_EQ(inStep, -505.0);
    EXPECT_EQ(fr->Slipping, 0);
    /* The next new step breaks loose; the force it returns is still the limited one. */
    EXPECT_DOUBLE_EQ(StickSlipFric_Calc(fr.get(), 1, 0.002, 100, 0, 0, 1000), -505.0);
    EXPECT_EQ(fr->Slipping, 1);
    /* Slipping with v = 0: the sliding force on the element, negated for the caller. */
    EXPECT_DOUBLE_EQ(StickSlipFric_Calc(fr.get(), 1, 0.003, 100, 0, 0, 1000), -300.0);
    EXPECT_DOUBLE_EQ(StickSlipFric_Calc(fr.get(), 1, 0.004, 100, -1, 0, 1000), 300.0);
}

TEST(StickSlip, NegativeNormalForceOrNoFrictionGivesNoForce)
{
    FricPtr fr(StickSlipFric_New(0.3, 0.5, 1));
    ASSERT_NE(fr, nullptr);
    EXPECT_EQ(StickSlipFric_Calc(fr.get(), 1, 0.001, 3, 2, 1, -1000), 0.0);
    EXPECT_EQ(fr->Slipping, 0);

    /* Both coefficients 0: no division result may leak out as NaN. */
    FricPtr none(StickSlipFric_New(0, 0, 1));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(StickSlipFric_Calc(none.get(), 1, 0.001, 0, 0, 0, 1000), 0.0);
    EXPECT_EQ(StickSlipFric_Calc(none.get(), 1, 0.002, 1, 1, 0, 1000), 0.0);
}

} // namespace
