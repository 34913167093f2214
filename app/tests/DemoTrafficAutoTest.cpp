// The demo test run DemoTrafficAuto for 45 s with its result stored as ASCII: the autonomous
// "Follower" (desired 20 m/s) closes on "Slow" (10 m/s) in the same lane and from 40 s keeps the
// Generic follow model's equilibrium gap DistStand + TimeGap * v = 5 + 1.5 * 10 = 20 m between
// Slow's rear and its front (both 4.1 m long, so sRoad differs by 24.1 m); the boxes never overlap.
#include "app/tests/AsciiResult.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(DemoTrafficAuto, TheFollowerKeepsTheGenericGapBehindTheSlowCar)
{
    fs::path root, proj, out;
    ASSERT_NO_FATAL_FAILURE(kstest::runDemoAscii("ks_demotrfauto_", "DemoTrafficAuto", "45", root, proj, out));
    /* The run itself reaches -tstop; a result file cut short by the storage (a full disk) is
     * said as such, not as a run that ended early. */
    const std::string log = kstest::firstLog(proj);
    ASSERT_NE(log.find("'DemoTrafficAuto': 45.000 s simulated"), std::string::npos) << log;
    ASSERT_FALSE(kstest::storageStopped(log)) << "the result file is incomplete, the run was not:\n" << log;
    const fs::path dat = kstest::asciiResultFile(proj);
    ASSERT_FALSE(dat.empty()) << kstest::readFile(out);
    const kstest::AsciiResult r = kstest::readAscii(dat);
    const int cT = r.col("Time"), cS = r.col("Traffic.Slow.sRoad"), cF = r.col("Traffic.Follower.sRoad"),
              cD = r.col("Traffic.Follower.AutoDrv.DesrSpd"), cV = r.col("Traffic.Follower.LongVel");
    int rows = 0, late = 0;
    double tEnd = 0;
    for (const auto& row : r.rows) {
        rows++;
        const double t = row[cT], gap = row[cS] - row[cF] - 4.1;
        tEnd = t;
        ASSERT_GT(gap, 0) << t;   /* the boxes never overlap */
        if (t > 0.1) {
            ASSERT_EQ(row[cD], 20) << t;
        }
        if (t >= 40) {
            late++;
            ASSERT_NEAR(gap, 20, 2) << t;
            ASSERT_NEAR(row[cV], 10, 0.5) << t;
        }
    }
    EXPECT_GT(rows, 1000);
    EXPECT_GT(late, 100);
    EXPECT_GT(tEnd, 44.9) << log;
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
