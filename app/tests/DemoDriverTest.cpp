// The demo's driver runs as whole runs of the program: DemoDriver, where the driver model steers
// DemoCar from a standing start and stops it 50 m on; with "-mcbefore" the model check writes the
// driver's course along DemoRoad.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class DemoDriver : public ::testing::Test {
protected:
    void SetUp() override { kstest::copyDemo("ks_demodrv_", root, proj, out); }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }
    /* The model check's output folder of the run. */
    fs::path modelCheckDir() const
    {
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            if (fs::exists(host.path() / "ModelCheck"))
                return host.path() / "ModelCheck";
        return {};
    }
    fs::path root, proj, out;
};

TEST_F(DemoDriver, StopCommandReachesTheDriver)
{
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoDriver", 5, {"-noyux"});
    ASSERT_GT(e.n, 100u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const size_t last = e.n - 1;
    EXPECT_EQ(e["Driver.ReCon.DriveMode"][last], 2);
    EXPECT_EQ(e["Driver.ReCon.Decel"][last], 3);
    /* the remaining distance: 50 m less the distance covered in the manoeuvre */
    const double sDone = e["Car.Road.sRoad"][last] - e["Car.Road.sRoad"][1];
    EXPECT_NEAR(e["Driver.ReCon.StopDist"][last], 50 - sDone, 0.5);
    EXPECT_NEAR(e["DM.StopDist"][last], e["Driver.ReCon.StopDist"][last], 1e-3);
    EXPECT_NEAR(e["Driver.ReCon.StopDist"][1], 50, 1e-3);
}

TEST_F(DemoDriver, ModelCheckWritesTheCourse)
{
    kstest::runToErg(root, proj, out, "DemoDriver", 0.5, {"-noyux", "-mcbefore"});
    const fs::path dir = modelCheckDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(fs::exists(dir / "Driver_sdcv.erg.info")) << dir;
    const kstest::Erg c = kstest::readErg(dir / "Driver_sdcv.erg");
    /* the course model of DemoRoad has 352 points, the last one is not written */
    EXPECT_NEAR((double)c.n, 351, 5);
    /* The course follows the right lane's centre, 1.75 m outside the reference line in the
     * left turn: along the route (Road.s) it runs from 0.1 m to the route's end with points
     * 0.97 m apart through the arc, while the course's own s is longer by the lane's detour. */
    const auto& s = c["SDC.s"];
    const auto& r = c["Road.s"];
    ASSERT_EQ(r.size(), c.n);
    EXPECT_NEAR(s.front(), 0.1, 1e-4);
    EXPECT_NEAR(r.front(), 0.1, 1e-3);
    EXPECT_NEAR(r.back(), 656.5, 0.5);
    EXPECT_NEAR(s.back() - r.back(), 1.75 * M_PI / 2, 0.1);
    double gapArc = 0, side = 0;
    for (size_t i = 1; i < c.n; i++)
        if (r[i] > 200 && r[i] < 357) {
            gapArc = std::max(gapArc, r[i] - r[i - 1]);
        }
    for (double t : c["Road.Side"])
        side = std::max(side, std::fabs(t));
    EXPECT_LE(gapArc, 0.97 + 1e-4);
    EXPECT_LE(side, 0.01);
    const std::string info = kstest::readFile(dir.string() + "/Driver_sdcv.erg.info");
    EXPECT_NE(info.find("Driver.Version"), std::string::npos);
}

} // namespace
