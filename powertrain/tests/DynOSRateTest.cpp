/* The adaptive sub-step count: lowered after calm cycles, raised at once by a growing
 * oscillation of a watched derivative, bounded by its limits. */
#include "powertrain/PowerTrain.h"

#include "params/Info.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own settings tree with adaptation switched on, so a test only adds the keys
// it varies.
class DynOSRateT : public ::testing::Test {
protected:
    void SetUp() override
    {
        inf = InfoCreate();
        InfoSetString(inf, "PowerTrain.DynOSRate.Active", "1");
    }
    void TearDown() override
    {
        DynOSRate_Delete(&r);
        InfoDestroy(inf);
    }
    // Settings must be in inf before this call. Deleting first lets one test rebuild r several
    // times; the first call deletes the zero-initialised record.
    void make(int nValues = 2, int init = 5)
    {
        DynOSRate_Delete(&r);
        DynOSRate_New(inf, "PowerTrain.", &r, 0, nValues, init);
    }
    tInfo* inf = nullptr;
    tDynOSRate r{};
};

TEST_F(DynOSRateT, CalmCyclesLowerTheCountStepByStep)
{
    make();
    const double calm[2] = {0.5, 2.0};
    for (int cycle = 1; cycle <= 12; cycle++) {
        EXPECT_EQ(DynOSRate_CheckStab(&r, calm), 0);
        DynOSRate_Adapt(&r);
        // Every sixth calm cycle takes one step off: 5 up to cycle 5, 4 from cycle 6, 3 at cycle
        // 12.
        EXPECT_EQ(r.OSRate, cycle < 6 ? 5 : cycle < 12 ? 4 : 3) << cycle;
    }
    /* never below the minimum */
    InfoSetString(inf, "PowerTrain.DynOSRate.OSRateMin", "3");
    make();
    // Adapting without any check in between counts as calm; 40 cycles would allow six steps down,
    // so the limit of 3 is what stops it.
    for (int cycle = 0; cycle < 40; cycle++)
        DynOSRate_Adapt(&r);
    EXPECT_EQ(r.OSRate, 3);
}

TEST_F(DynOSRateT, GrowingOscillationRaisesCountAndMinimum)
{
    make(1);
    // The sign flips and the magnitude grows at each value; only the fifth value, the fourth
    // reversal, reports instability.
    const double series[5] = {2, -3, 4, -5, 6};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(DynOSRate_CheckStab(&r, &series[k]), k == 4 ? 1 : 0) << k;
    DynOSRate_Adapt(&r);
    EXPECT_EQ(r.OSRate, 7);
    EXPECT_EQ(r.OSRateMin, 6);
    EXPECT_EQ(r.RevCount[0], 0);
    // The raised minimum outlasts the oscillation: calm cycles bring 7 down to 6, not back to 5.
    for (int cycle = 0; cycle < 40; cycle++)
        DynOSRate_Adapt(&r);
    EXPECT_EQ(r.OSRate, 6);
}

TEST_F(DynOSRateT, OscillationsThatDoNotGrowNeverCount)
{
    struct Case {
        const char* what;
        double a, b;
    } const cases[] = {{"small", 0.5, -0.9}, {"constant", 3.0, -3.0}, {"same sign", 2.0, 4.0}};
    for (const Case& c : cases) {
        make(1);
        // Twenty values are four times what the growing series needs to trigger.
        for (int k = 0; k < 20; k++) {
            const double v = k % 2 ? c.b * (1 + 0.0 * k) : c.a;
            EXPECT_EQ(DynOSRate_CheckStab(&r, &v), 0) << c.what << k;
        }
    }
}

TEST_F(DynOSRateT, LimitsAndSettings)
{
    InfoSetString(inf, "PowerTrain.DynOSRate.OSRateMin", "0");
    InfoSetString(inf, "PowerTrain.DynOSRate.OSRateMax", "6");
    make(1);
    EXPECT_EQ(r.OSRateMin, 1);
    EXPECT_EQ(r.StabCountReq, 5);
    const double series[5] = {2, -3, 4, -5, 6};
    for (double v : series)
        DynOSRate_CheckStab(&r, &v);
    DynOSRate_Adapt(&r);
    // The same series gave 7 without the limit; here the maximum caps both count and minimum at 6.
    EXPECT_EQ(r.OSRate, 6);
    EXPECT_EQ(r.OSRateMin, 6);

    /* not active: the owner's count, nothing watched */
    InfoSetString(inf, "PowerTrain.DynOSRate.Active", "0");
    make(1, 8);
    // OSRateMax is still 6 in inf, yet the 8 passed in stays unclamped.
    EXPECT_EQ(r.OSRate, 8);
    EXPECT_EQ(r.RevCount, nullptr);
    for (double v : series)
        EXPECT_EQ(DynOSRate_CheckStab(&r, &v), 0);
    DynOSRate_Adapt(&r);
    EXPECT_EQ(r.OSRate, 8);
}

} // namespace
