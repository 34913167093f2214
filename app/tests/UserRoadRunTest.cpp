// A user's own roads driven by the program: every road of road/FORMAT.md, taken from the page,
// driven by the driver to the end of its route; the road's speed limits kept by the driver on a
// straight link (a road speed type, a speed marker to the link's end, a slow zone before a fast
// one); and reversing from the start of a route, which ends only when the rear crosses it.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "road/files/tests/roadFormatPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

/* The road files road/FORMAT.md shows (its code blocks of whole files). */
std::vector<std::string> pageRoads()
{
    return roadtest::formatPageRoads(kstest::readFile(KS_EXAMPLES "/../road/FORMAT.md"));
}

/* A straight link of 300 m with a lane a side and a route on the right one; extra keys added. */
std::string straightRoad(const std::string& extra)
{
    return "#QUORVANT1 - Do not remove this line!\nFileIdent = ZORRoad 9.0\n"
           "RST.Unit = kmh\nRST = 30 80 130 30 60 30 30 -1\n"
           "Link.0.ID = 0\nLink.0.Node0 = 0 0 0 0\nLink.0.RL.ID = 1\n"
           "Link.0.Seg.0.ID = 2\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 300 0 0 0 0 0 0 0\n"
           "Link.0.LaneSection.0.ID = 3\nLink.0.LaneSection.0.Start = 0\n"
           "Link.0.LaneSection.0.LaneL.0.ID = 4\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
           "Link.0.LaneSection.0.LaneR.0.ID = 5\nLink.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
           "LanePath.0 = 6 4 2 10 0.1 0.1\nLanePath.1 = 7 5 2 10 0.1 0.1\n"
           "Route.0.ID = 8\nRoute.0.Name = Route\nRoute.0.DrvPath:\n\t7\nRoute.0.DrvPath.ID = 9\n" +
           extra + "MaxUsedObjId = 99\n";
}

std::string speedMarker(int k, double s, double kmh)
{
    const std::string m = "RL.1.Marker." + std::to_string(k);
    return m + ".Type = DrvSpeed\n" + m + ".ID = " + std::to_string(20 + k) + "\n" + m + ".Param = " +
           std::to_string(s) + " 0 1 " + std::to_string(kmh) + " kmh\n";
}

class UserRoad : public kstest::DemoProjectTest {
protected:
    UserRoad() : DemoProjectTest("ks_userroad_") {}

    void writeRoad(const std::string& name, const std::string& text)
    {
        std::ofstream(proj / "Data/Road" / name, std::ios::binary) << text;
    }
    /* Test run `run`: DemoDrive's car and driver on the road, from kmh at the route's start, the
     * driver at kmh until the route ends; the driver's speed from the road switched on. */
    void driverRun(const std::string& run, const std::string& road, int kmh)
    {
        std::string tr = kstest::readFile(proj / "Data/TestRun/DemoDrive");
        tr = std::regex_replace(tr, std::regex("Road.FName = DemoRoad"), "Road.FName = " + road);
        tr = std::regex_replace(tr, std::regex("DrivMan.Init.Velocity = 90"), "DrivMan.Init.Velocity = " + std::to_string(kmh));
        tr = std::regex_replace(tr, std::regex("Driver.Long.SpeedFromRoad = 0"), "Driver.Long.SpeedFromRoad = 1");
        tr = tr.substr(0, tr.find("# Manoeuvres"));
        tr += "DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver 1 0 " + std::to_string(kmh) +
              "\nDStore.Format = erg\nDStore.Quantities:\n\tCar.vx Car.Road.sRoad Car.Distance\n";
        std::ofstream(proj / "Data/TestRun" / run, std::ios::binary) << tr;
    }
    /* Test run `run`: the car of `like` (FullThrottleAuto: automatic, FullThrottle: manual) on the
     * road with the controls of cmds. */
    void commandRun(const std::string& run, const std::string& road, const std::string& cmds,
                    const std::string& like = "FullThrottleAuto")
    {
        std::string tr = kstest::readFile(proj / "Data/TestRun" / like);
        const size_t r0 = tr.find("Road.Definition:"), r1 = tr.find("RandomSeed");
        tr.replace(r0, r1 - r0, "Road.FName = " + road + "\n");
        tr = tr.substr(0, tr.find("DrivMan.Cmds:"));
        tr += "DrivMan.Cmds:\n" + cmds +
              "DStore.Format = erg\nDStore.Quantities:\n\tCar.vx Car.Road.sRoad Car.Distance\n";
        std::ofstream(proj / "Data/TestRun" / run, std::ios::binary) << tr;
    }
    /* The log's line of the end of the manoeuvres: time, distance and reason; empty without. */
    static std::smatch listEnd(const std::string& log, std::string* copy)
    {
        *copy = log;
        std::smatch m;
        std::regex_search(*copy, m, std::regex(R"(DrivMan: the manoeuvres end at T=(\S+) s \(distance (\S+) m\): ([^\n]*))"));
        return m;
    }
};

double maxOver(const kstest::Erg& e, const std::string& ch, double s0, double s1)
{
    double v = -1e9;
    for (size_t i = 0; i < e.n; ++i)
        if (e["Car.Road.sRoad"][i] >= s0 && e["Car.Road.sRoad"][i] <= s1)
            v = std::max(v, e[ch][i]);
    return v;
}

/* The page's roads as a user copies them: the driver drives each route to its end, with no
 * warning on the way. */
TEST_F(UserRoad, EveryRoadOfTheFormatPageDrivesToItsRoutesEnd)
{
    const std::vector<std::string> roads = pageRoads();
    const double lengths[] = {200, 250};   /* the straight, the junction road */
    ASSERT_EQ(roads.size(), std::size(lengths));
    for (size_t i = 0; i < roads.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string name = "PageRoad" + std::to_string(i);
        writeRoad(name, roads[i]);
        driverRun(name, name, 50);
        const kstest::Erg e = kstest::runToErg(root, proj, out, name, 60, {"-noyux"});
        ASSERT_GT(e.n, 100u);
        std::string log;
        const std::smatch m = listEnd(kstest::firstLog(proj), &log);
        ASSERT_FALSE(m.empty()) << log;
        EXPECT_EQ(m[3].str(), "the vehicle passed the end of its route");
        /* the front passes the end: the reference point is the front overhang short of it */
        EXPECT_NEAR(std::strtod(m[2].str().c_str(), nullptr), lengths[i] - 3.6, 0.5);
        EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    }
}

/* On a straight link driven at 70 km/h a 30 km/h limit over the link holds the car near 30 km/h
 * to the link's end, from a road speed type and from one speed marker alike; a 30 km/h zone
 * before an 80 km/h one holds 30 to its end. */
TEST_F(UserRoad, TheDriverKeepsTheRoadsSpeedLimits)
{
    struct Case {
        const char* name;
        std::string extra;
        double s0, s1, vMax;   /* km/h at most over [s0, s1] */
        double s2, vMin;       /* and more than vMin at s2 and beyond */
    };
    const Case cases[] = {
        {"NoLimit", "", 0, 296, 72, 0, 65},
        {"SpeedType", "Link.0.RST = urban\n", 60, 296, 33, 400, 0},
        {"OneMarker", speedMarker(0, 60, 30), 75, 296, 33, 400, 0},
        {"SlowThenFast", speedMarker(0, 60, 30) + speedMarker(1, 160, 80), 75, 160, 33, 220, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoad(c.name, straightRoad(c.extra));
        driverRun(c.name, c.name, 70);
        const kstest::Erg e = kstest::runToErg(root, proj, out, c.name, 60, {"-noyux"});
        ASSERT_GT(e.n, 100u);
        EXPECT_LT(maxOver(e, "Car.vx", c.s0, c.s1) * 3.6, c.vMax);
        if (c.s2 < 300) {
            double vMin = 1e9;
            for (size_t i = 0; i < e.n; ++i)
                if (e["Car.Road.sRoad"][i] >= c.s2)
                    vMin = std::min(vMin, e["Car.vx"][i] * 3.6);
            EXPECT_GT(vMin, c.vMin);
        }
    }
}

/* The car's rear stands behind the route's start when its front is at it: a run that reverses
 * from there drives backwards to -tstop; one that first drives on and then backs out ends when
 * its rear crosses the start. The route begins on the second of two links, with road behind. */
TEST_F(UserRoad, ReversingEndsWhereTheRearCrossesTheRoutesStart)
{
    std::string road = pageRoads().at(1);
    for (const char* arm : {"Junction.0.Arm.0 = 180 0 10", "Junction.0.Arm.1 = 0 0 10"}) {
        const std::string a = arm;
        road.replace(road.find(a), a.size(), a.substr(0, a.size() - 2) + "0");
    }
    const std::string through = "Route.0.DrvPath:\n\t31\n\t50\n\t33\n";
    road.replace(road.find(through), through.size(), "Route.0.DrvPath:\n\t33\n");
    road.erase(road.find("ConPath.0 "), road.find('\n', road.find("ConPath.0 ")) - road.find("ConPath.0 ") + 1);
    writeRoad("Behind", road);

    /* selector in reverse (automatic), reverse gear and the clutch let in (manual) */
    const struct {
        const char* like;
        const char* cmds;
    } backs[] = {
        {"FullThrottleAuto", "\tDM.SelectorCtrl = -(Time >= 1)\n\tDM.Gas = 0.2 * (Time >= 1)\n\tDM.Brake = Time < 1\n"},
        {"FullThrottle",
         "\tDM.GearNo = -(Time >= 0.5)\n\tDM.Brake = Time < 1\n\tDM.Gas = 0.3 * (Time >= 1)\n"
         "\tDM.Clutch = Time < 1 ? 1 : max(0, 2 - Time)\n"},
    };
    kstest::Erg e;
    std::string log;
    for (const auto& b : backs) {
        SCOPED_TRACE(b.like);
        commandRun("BackFromStart", "Behind", b.cmds, b.like);
        e = kstest::runToErg(root, proj, out, "BackFromStart", 3, {"-noyux"});
        ASSERT_GT(e.n, 100u);
        EXPECT_TRUE(listEnd(kstest::firstLog(proj), &log).empty()) << log;
        EXPECT_NEAR(e["Time"][e.n - 1], 3, 1e-6);
        EXPECT_LT(e["Car.vx"][e.n - 1], -0.5);
        EXPECT_LT(e["Car.Road.sRoad"][e.n - 1], e["Car.Road.sRoad"][0] - 0.5);
    }

    commandRun("OnAndBack", "Behind",
               "\tDM.SelectorCtrl = (Time >= 1) * (Time < 8) - (Time >= 12)\n"
               "\tDM.Gas = 0.2 * (Time >= 1) * (Time < 6) + 0.2 * (Time >= 12)\n"
               "\tDM.Brake = (Time < 1) + (Time >= 6) * (Time < 12)\n");
    e = kstest::runToErg(root, proj, out, "OnAndBack", 40, {"-noyux"});
    ASSERT_GT(e.n, 100u);
    const std::smatch m = listEnd(kstest::firstLog(proj), &log);
    ASSERT_FALSE(m.empty()) << log;
    EXPECT_EQ(m[3].str(), "the vehicle backed out of the start of its route");
    const double tEnd = std::strtod(m[1].str().c_str(), nullptr);
    EXPECT_GT(tEnd, 12);
    EXPECT_LT(tEnd, 40);
    EXPECT_NEAR(e["Time"][e.n - 1], tEnd, 0.01);
    EXPECT_LT(e["Car.vx"][e.n - 1], 0);
}

}  // namespace
