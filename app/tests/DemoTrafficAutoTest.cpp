// The demo test run DemoTrafficAuto for 45 s with its result stored as ASCII: the autonomous
// "Follower" (desired 20 m/s) closes on "Slow" (10 m/s) in the same lane and from 40 s keeps the
// Generic follow model's equilibrium gap DistStand + TimeGap * v = 5 + 1.5 * 10 = 20 m between
// Slow's rear and its front (both 4.1 m long, so sRoad differs by 24.1 m); the boxes never overlap.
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
    kstest::copyDemo("ks_demotrfauto_", root, proj, out);
    const fs::path trp = proj / "Data/TestRun/DemoTrafficAuto";
    std::string tr = kstest::readFile(trp);
    const size_t at = tr.find("DStore.Format = erg");
    ASSERT_NE(at, std::string::npos);
    tr.replace(at, 19, "DStore.Format = ascii");
    std::ofstream(trp, std::ios::binary) << tr;

    const pid_t pid = kstest::spawnProgram(
        root, out, {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "45", "DemoTrafficAuto"});
    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
    kstest::reap(pid);
    ASSERT_EQ(code, 0) << kstest::readFile(out);
    /* The run itself reaches -tstop; a result file cut short by the storage (a full disk) is
     * said as such, not as a run that ended early. */
    const std::string log = kstest::firstLog(proj);
    ASSERT_NE(log.find("'DemoTrafficAuto': 45.000 s simulated"), std::string::npos) << log;
    ASSERT_FALSE(kstest::storageStopped(log)) << "the result file is incomplete, the run was not:\n" << log;
    fs::path dat;
    std::error_code ec;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
        for (const auto& f : fs::directory_iterator(host.path(), ec))
            if (f.path().extension() == ".dat")
                dat = f.path();
    ASSERT_FALSE(dat.empty()) << kstest::readFile(out);

    std::ifstream in(dat);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    std::vector<std::string> names;
    std::stringstream hs(line);
    for (std::string w; hs >> w;)
        names.push_back(w);
    auto col = [&](const std::string& n) {
        for (size_t k = 0; k < names.size(); k++)
            if (names[k] == n)
                return static_cast<int>(k);
        ADD_FAILURE() << "no column " << n;
        return 0;
    };
    const int cT = col("Time"), cS = col("Traffic.Slow.sRoad"), cF = col("Traffic.Follower.sRoad"),
              cD = col("Traffic.Follower.AutoDrv.DesrSpd"), cV = col("Traffic.Follower.LongVel");
    int rows = 0, late = 0;
    double tEnd = 0;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::vector<double> row;
        for (double v; ss >> v;)
            row.push_back(v);
        if (row.size() != names.size())
            continue;   /* the unit line */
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
    if (!HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
