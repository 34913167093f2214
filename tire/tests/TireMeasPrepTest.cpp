// Preparation of measured points: the curvature correction and the three kinds of support
// points (zero load over the slip range, small-slip pairs along the load, camber stiffness).
#include "tire/tests/tireLibTestUtil.h"
#include "tire/tests/tireMeasTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double Deg = M_PI / 180.0;

using Rows = std::vector<std::vector<double>>;

/* A lateral record of the given rows: slip, load, force (and inclination when incl is set). */
MeasForcePtr lateral(const Rows& rows, const char* third = nullptr)
{
    // The reader fills a longitudinal and a lateral record; x is needed only for the call and is
    // released on return. The name in third becomes the fourth channel, INCLANGL or ADDPARAM, so
    // the rows need four values with it and three without.
    MeasForcePtr x{measForceNew()}, y{measForceNew()};
    std::vector<std::string> chans = {"SLIPANGL", "FZ", "FY"};
    if (third != nullptr)
        chans.push_back(third);
    measReadText(measFileText({{chans, rows}}), x.get(), y.get());
    return y;
}

} // namespace

TEST(MeasPrep, CurvatureCorrectionWithDefaults)
{
    TireMsgCatcher msgs;
    tTireParams* p = TireParamsNew("c");
    MeasForcePtr x{measForceNew()}, y{measForceNew()};
    measReadText(measFileText({{{"SLIPANGL", "FZ", "FY", "MZ"}, {{0.05, 5000, 1000, 100}}}}), x.get(),
                 y.get());
    // kFy 0.937001448 and kMz 0.900258102 at 5000 N
    CurvTrsfCorr(p, y.get());
    // The slip is divided by kFy: 0.05 / 0.937001448 = 0.05336171.
    EXPECT_NEAR(y->slip[0], 0.05336171, 5e-9);
    // The torque is multiplied by kMz / kFy: 100 * 0.900258102 / 0.937001448 = 96.0786. The force
    // keeps its value.
    EXPECT_NEAR(y->Ztorque[0], 96.0786244, 5e-8);
    EXPECT_NEAR(0.05 / y->slip[0], 0.937001448, 1e-9);
    EXPECT_DOUBLE_EQ(y->force[0], 1000);
    EXPECT_DOUBLE_EQ(y->min[MEAS_SLIP], 0.05);  // extremes stay those of the measurement

    // With a maximal load of 0 the call reports an error and leaves the points alone: the slip is
    // still the one from the first correction and has not been divided a second time.
    p->CorrFzMax = 0;
    CurvTrsfCorr(p, y.get());
    EXPECT_NEAR(y->slip[0], 0.05336171, 5e-9);
    ASSERT_EQ(msgs.count(TIRE_MSG_ERROR), 1);
    EXPECT_EQ(TireMsgCatcher::msgs().back().second,
              "CurvTrsfCorr: \n    ETRTO = Maximal wheel load too small: \n    ETRTO = 0.000000\n");
    TireParamsFree(p);
}

TEST(MeasPrep, ZeroLoadPointsOverTheSlipRange)
{
    // Slip range and the points expected in each of the three runs: 25 for a range of 0.5, and 20
    // for 0.4 as well as for the much smaller 0.1.
    const struct {
        double lo, hi;
        int n;
    } cases[] = {{-0.2, 0.2, 20}, {-0.25, 0.25, 25}, {-0.05, 0.05, 20}};
    for (const auto& c : cases) {
        MeasForcePtr y = lateral({{c.lo, 3000, 900}, {c.hi, 5000, -900}});
        measAddSupportPoints(y.get());
        // At least this many and not exactly: with a narrow slip range, zero-load points can
        // themselves fall into the small-slip windows and lead to further points behind them.
        ASSERT_GE(y->count[MEAS_FORCE], 2 + 3 * c.n) << c.hi;
        for (int k = 0; k < 3 * c.n; k++) {
            const int i = 2 + k;
            // All three runs cover the same slips, hence k % n. Both ends are included, so n
            // points make n - 1 steps.
            EXPECT_NEAR(y->slip[i], c.lo + (k % c.n) * (c.hi - c.lo) / (c.n - 1), 1e-15);
            EXPECT_EQ(y->load[i], 0.0);
            EXPECT_EQ(y->force[i], 0.0);
        }
        // The added points widen the load range down to 0, while the force range stays, as 0 lies
        // between the measured -900 and 900.
        EXPECT_EQ(y->min[MEAS_LOAD], 0.0);
        EXPECT_EQ(y->min[MEAS_FORCE], -900.0);
        EXPECT_EQ(y->max[MEAS_LOAD], 5000.0);
    }
    MeasForcePtr y = lateral({{-0.25, 3000, 900}, {0.25, 5000, -900}});
    measAddSupportPoints(y.get());
    EXPECT_EQ(y->count[MEAS_FORCE], 77);
    // 25 points over a range of 0.5 have 24 gaps. The two measured points come first, so the run
    // starts at index 2.
    EXPECT_NEAR(y->slip[3] - y->slip[2], 0.5 / 24, 1e-15);
}

TEST(MeasPrep, ZeroLoadInclinationsByBlockAndIndex)
{
    Rows rows;
    // The inclination alternates between -0.04 and 0.06, which makes these the extremes from which
    // the support points take theirs. The slip range of 0.2 gives runs of 20, starting at 100, 120
    // and 140.
    for (int i = 0; i < 100; i++)
        rows.push_back({-0.1 + 0.2 * i / 99, 1000.0 + 10 * i, 5.0 * i, i % 2 == 0 ? -0.04 : 0.06});
    MeasForcePtr y = lateral(rows, "INCLANGL");
    measAddSupportPoints(y.get());
    const double gmin = -0.04, gmax = 0.06;
    // The first run uses the negative extreme, halved at 100 and full at 101; the last does the
    // same with the positive one. The middle run starts with a quarter of the negative extreme,
    // zero and a quarter of the positive one, here -0.01, 0 and 0.015.
    const struct {
        int i;
        double incl;
    } cases[] = {{100, gmin / 2}, {101, gmin}, {120, gmin / 4}, {121, 0},
                 {122, gmax / 4}, {140, gmax / 2}, {141, gmax}, {159, gmax}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(y->inclangl[c.i], c.incl) << c.i;
}

TEST(MeasPrep, SmallSlipPairsAlongTheLoad)
{
    // one degree slip at three loads; the wide slips keep the zero-load grid out of the windows
    const Rows rows = {{Deg, 3000, 900, 0}, {Deg, 1000, 300, 0}, {Deg, 2000, 600, 0},
                       {-0.3, 4000, -2000, 0}, {0.3, 4000, 2000, 0}};
    MeasForcePtr y = lateral(rows, "INCLANGL");
    // A copy of the values, since the record may move its arrays when points are added.
    const std::vector<double> before(y->force, y->force + 5);
    measAddSupportPoints(y.get());
    // 90 zero-load points, then one point less than the small-slip group; the camber step
    // finds nothing
    ASSERT_EQ(y->count[MEAS_FORCE], 5 + 90 + 2);
    EXPECT_EQ(y->count[MEAS_INCL], 97);
    // Means of neighbours after ordering by load: 1000 and 2000 give 1500 with force 450, 2000 and
    // 3000 give 2500 with 750. Pairs in file order would give loads of 2000 and 1500 instead.
    const double expected[2][2] = {{1500, 450}, {2500, 750}};
    for (int j = 0; j < 2; j++) {
        EXPECT_DOUBLE_EQ(y->load[95 + j], expected[j][0]);
        EXPECT_DOUBLE_EQ(y->force[95 + j], expected[j][1]);
        EXPECT_DOUBLE_EQ(y->slip[95 + j], Deg);
        EXPECT_EQ(y->inclangl[95 + j], 0.0);
    }
    // The ordering by load must not reach the measured points, which keep their places in the
    // record.
    EXPECT_EQ(std::vector<double>(y->force, y->force + 5), before);
}

TEST(MeasPrep, CamberStiffnessPoints)
{
    TireMsgCatcher msgs;
    MeasForcePtr y = lateral({{0, 2000, 100, Deg}, {0, 4000, 300, Deg}, {0, 2000, -100, -Deg},
                              {0, 4000, -300, -Deg}, {-0.3, 4000, -2000, 0}, {0.3, 4000, 2000, 0}},
                             "INCLANGL");
    measAddSupportPoints(y.get());
    ASSERT_EQ(y->count[MEAS_FORCE], 6 + 90 + 8);
    // For each sign of the inclination one point without load and force, then three that divide
    // the gap between the two measured loads into quarters. The force is linear: 100 at 2000 and
    // 300 at 4000 give 150 at 2500.
    const struct {
        double load, incl, force;
    } added[8] = {{0, Deg, 0},           {0, -Deg, 0},          {2500, Deg, 150},      {3000, Deg, 200},
                  {3500, Deg, 250},      {2500, -Deg, -150},    {3000, -Deg, -200},    {3500, -Deg, -250}};
    for (int j = 0; j < 8; j++) {
        // The new points follow the 6 measured and 90 zero-load points, first the two at zero
        // load, then the positive and the negative side.
        const int i = 96 + j;
        EXPECT_DOUBLE_EQ(y->load[i], added[j].load) << j;
        EXPECT_DOUBLE_EQ(y->inclangl[i], added[j].incl) << j;
        EXPECT_DOUBLE_EQ(y->force[i], added[j].force) << j;
        EXPECT_EQ(y->slip[i], 0.0);
    }
    EXPECT_EQ(msgs.count(TIRE_MSG_WARNING), 0);
}

TEST(MeasPrep, CamberGroupSizes)
{
    // Three points on one side are enough for all 8 support points, while a single one on each
    // side gives none. In the cases with a message its value goes from -6 without points to -3
    // with one and 0 with two. With ADDPARAM the fourth column is no inclination, so nothing is
    // added and nothing reported.
    const struct {
        int plus, minus;
        int added;       // by the camber step
        int message;     // value in the level-100 message, or 99 for none
        const char* third;
    } cases[] = {
        {3, 0, 8, 99, "INCLANGL"}, {1, 1, 0, 0, "INCLANGL"}, {1, 0, 0, -3, "INCLANGL"},
        {0, 0, 0, -6, "INCLANGL"}, {3, 3, 0, 99, "ADDPARAM"},
    };
    for (const auto& c : cases) {
        TireMsgCatcher msgs;
        // These two rows are in every case; their slip range of 0.6 fixes the zero-load points at
        // 3 * 30 = 90 and leaves the camber groups to the loops below.
        Rows rows = {{-0.3, 4000, -2000, 0}, {0.3, 4000, 2000, 0}};
        for (int k = 0; k < c.plus; k++)
            rows.push_back({0, 1000.0 * (k + 1), 50.0 * (k + 1), Deg});
        for (int k = 0; k < c.minus; k++)
            rows.push_back({0, 1000.0 * (k + 1), -50.0 * (k + 1), -Deg});
        MeasForcePtr y = lateral(rows, c.third);
        const int n = y->count[MEAS_FORCE];
        measAddSupportPoints(y.get());
        EXPECT_EQ(y->count[MEAS_FORCE], n + 90 + c.added) << c.plus << " " << c.minus;
        if (c.message == 99) {
            EXPECT_EQ(msgs.count(TIRE_MSG_WARNING), 0);
        } else {
            ASSERT_EQ(msgs.count(TIRE_MSG_WARNING), 1);
            EXPECT_EQ(TireMsgCatcher::msgs().back().second,
                      "No camber +/-1 deg. measurements for \n   calculation of camber stiffness found ("
                          + std::to_string(c.message) + ").");
        }
    }
}
