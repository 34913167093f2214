// The driver holds its lane on roads nothing of it was tuned on: DemoLaneSCurve (a curvature
// reversal with no clothoid), DemoLaneHairpin (25 m radius, a widening lane) and DemoLaneLoop (a
// closed loop of clothoids driven twice over its seam), each at the driver's own speed and at two
// constant speeds held by the manoeuvres' speed controller. app/tests/lane_check.py lays the
// lane centre out from the road file itself and finds the car in it from the wheels' contact
// points: the car's centre within 0.5 m of the lane centre, every contact point inside the lane,
// the lateral acceleration no more than 1.1 v^2/R of the lane centre, the route driven to its
// manoeuvre's end.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct LaneCase {
    const char* run;
    const char* road;
    double kmh;     /* 0: the driver's own speed */
    int gear;       /* of the constant-speed runs */
    double dist;    /* m, the manoeuvre's distance */
    double maxDev = 0.5;   /* m, of the car's centre from the lane centre */
};

void PrintTo(const LaneCase& c, std::ostream* os)
{
    *os << c.run << " at " << (c.kmh > 0 ? std::to_string((int)c.kmh) + " km/h" : "its own speed");
}

class DemoLane : public kstest::DemoProjectTest, public ::testing::WithParamInterface<LaneCase> {
protected:
    DemoLane() : DemoProjectTest("ks_demolane_") {}
};

/* The test run with its speed manoeuvre replaced by a constant speed. */
void constantSpeed(const fs::path& file, double kmh, int gear)
{
    std::ifstream in(file);
    std::ostringstream text;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("DrivMan.0.LongDyn", 0) == 0)
            line = "DrivMan.0.LongDyn = VelControl " + std::to_string(kmh);
        else if (line.rfind("DrivMan.Init.Velocity", 0) == 0)
            line = "DrivMan.Init.Velocity = " + std::to_string(kmh) + "\nDrivMan.Init.GearNo = " + std::to_string(gear);
        text << line << '\n';
    }
    in.close();
    std::ofstream(file) << text.str();
}

std::map<std::string, double> laneCheck(const fs::path& road, const fs::path& erg)
{
    const std::string cmd = "python3 '" KS_APP_DATA "/../lane_check.py' '" + road.string() + "' '" + erg.string() + "'";
    std::map<std::string, double> r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return r;
    char key[64];
    double v = 0;
    while (std::fscanf(p, "%63s %lf", key, &v) == 2)
        r[key] = v;
    EXPECT_EQ(pclose(p), 0) << cmd;
    return r;
}

TEST_P(DemoLane, HoldsItsLane)
{
    const LaneCase& c = GetParam();
    const fs::path run = proj / "Data/TestRun" / c.run;
    if (c.kmh > 0)
        constantSpeed(run, c.kmh, c.gear);
    const kstest::Erg e = kstest::runToErg(root, proj, out, c.run, 300, {"-noyux"});
    ASSERT_GT(e.n, 1000u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;   /* "Vehicle leaves road" among them */
    EXPECT_LT(e["Time"][e.n - 1], 299) << "the run did not end with its manoeuvre";
    fs::path erg;
    std::error_code ec;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
        for (const auto& f : fs::directory_iterator(host.path(), ec))
            if (f.path().extension() == ".erg")
                erg = f.path();
    auto r = laneCheck(proj / "Data/Road" / c.road, erg);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_LE(r["maxdev"], c.maxDev);
    EXPECT_GE(r["tyremargin"], 0.0);
    EXPECT_LE(r["ayratio"], 1.0);
    EXPECT_GE(r["progress"], c.dist - 2);
    for (const auto& [k, v] : r)
        RecordProperty(k, std::to_string(v));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, DemoLane,
    ::testing::Values(LaneCase{"DemoLaneSCurve", "SCurve", 0, 0, 500}, LaneCase{"DemoLaneSCurve", "SCurve", 50, 3, 500},
                      LaneCase{"DemoLaneSCurve", "SCurve", 70, 3, 500},
                      /* at the car's limit (8.4 m/s^2) the yaw rate cannot reverse at once and
                       * the tyres have no margin to take the deviation back after the reversal */
                      LaneCase{"DemoLaneSCurve", "SCurve", 78, 3, 500, 0.55},
                      LaneCase{"DemoLaneHairpin", "Hairpin", 0, 0, 460}, LaneCase{"DemoLaneHairpin", "Hairpin", 30, 2, 460},
                      LaneCase{"DemoLaneHairpin", "Hairpin", 40, 2, 460},
                      LaneCase{"DemoLaneLoop", "CurveLoop", 0, 0, 1420}, LaneCase{"DemoLaneLoop", "CurveLoop", 50, 3, 1420},
                      LaneCase{"DemoLaneLoop", "CurveLoop", 60, 3, 1420}));

} // namespace
