// The demo test run DemoTraffic for 25 s with its result stored as ASCII: the car ahead ("Lead")
// drives at 10 m/s for 10 s, brakes at 1 m/s^2 to a stop in its second manoeuvre, and stands
// where its list ends ("FreezePos"); its object frame runs 2.05 m (half its length) behind its
// centre of mass on the right lane; the parked car does not move.
#include "app/tests/AsciiResult.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::AsciiResult;

TEST(DemoTraffic, TheLeadDrivesItsTwoManoeuvres)
{
    fs::path root, proj, out;
    ASSERT_NO_FATAL_FAILURE(kstest::runDemoAscii("ks_demotrf_", "DemoTraffic", "25", root, proj, out));
    const fs::path dat = kstest::asciiResultFile(proj);
    ASSERT_FALSE(dat.empty()) << kstest::readFile(out);
    const AsciiResult r = kstest::readAscii(dat);
    ASSERT_GT(r.rows.size(), 1000u);
    const int cT = r.col("Time"), cS = r.col("Traffic.Lead.sRoad"), cV = r.col("Traffic.Lead.LongVel"),
              cA = r.col("Traffic.Lead.LongAcc"), cM = r.col("Traffic.Lead.ManNo"), cX = r.col("Traffic.Lead.tx"),
              cY = r.col("Traffic.Lead.ty"), cZ = r.col("Traffic.Lead.tz"), cPx = r.col("Traffic.Parked.tx"),
              cPy = r.col("Traffic.Parked.ty"), cPs = r.col("Traffic.Parked.sRoad");
    std::map<int, int> manSeen;
    for (const auto& row : r.rows) {
        const double t = row[cT];
        double s;
        if (t <= 10)
            s = 32.05 + 10 * t;
        else if (t <= 20)
            s = 132.05 + 10 * (t - 10) - (t - 10) * (t - 10) / 2;
        else
            s = 182.05;
        ASSERT_NEAR(row[cS], s, 0.1) << t;
        ASSERT_NEAR(row[cX], row[cS] - 2.05, 0.1) << t;
        ASSERT_NEAR(row[cY], -1.75, 0.01) << t;
        ASSERT_NEAR(row[cZ], 0.8, 0.01) << t;
        manSeen[static_cast<int>(row[cM])]++;
        if (t > 0.1 && t < 9.9) {
            ASSERT_NEAR(row[cV], 10, 1e-9) << t;
        }
        if (t > 10.1 && t < 19.9) {
            ASSERT_NEAR(row[cA], -1, 1e-6) << t;
            ASSERT_NEAR(row[cV], 10 - (t - 10), 0.02) << t;
        }
        if (t > 20.1) {
            ASSERT_EQ(row[cV], 0) << t;
        }
        ASSERT_EQ(row[cPx], 100) << t;
        ASSERT_EQ(row[cPy], 1.75) << t;
        ASSERT_EQ(row[cPs], 102.05) << t;
    }
    EXPECT_EQ(manSeen.size(), 3u);
    EXPECT_GT(manSeen[0], 0);
    EXPECT_GT(manSeen[1], 0);
    EXPECT_GT(manSeen[2], 0);
    EXPECT_GT(r.rows.back()[cT], 24.9);
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
