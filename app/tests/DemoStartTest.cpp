// Where the demo car starts on its road, as the program places it for copies of DemoRun: every
// tire stands on the road from the first record on, and on a rising road the braked car stands
// where it was put. Contact points are located on the road by the road library reading the same
// road file; expected distances come from the wheel positions of the vehicle data set.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

using kstest::Wheels;

/* A result file in the ascii format (a line of names, a line of units, then one record a line),
 * held as the erg reader holds its channels. */
using Table = kstest::Erg;

Table readTable(const fs::path& file)
{
    Table t;
    std::istringstream in(readFile(file));
    std::string line, cell;
    std::vector<std::string> names;
    std::getline(in, line);
    for (std::istringstream ls(line); std::getline(ls, cell, '\t');)
        names.push_back(cell);
    std::getline(in, line);   /* units */
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream ls(line);
        for (const auto& name : names) {
            std::getline(ls, cell, '\t');
            t.ch[name].push_back(std::stod(cell));
        }
        t.n++;
    }
    return t;
}

/* The first number of a vehicle data set key such as "Wheel.fl.pos". */
double firstValue(const std::string& text, const std::string& key)
{
    std::smatch m;
    const std::regex re("\n" + std::regex_replace(key, std::regex("\\."), "\\.") +
                        "[ \t]*=[ \t]*([-+0-9.eE]+)");
    EXPECT_TRUE(std::regex_search(text, m, re)) << key;
    return m.empty() ? NAN : std::stod(m[1]);
}

/* The route s of points near a road file's first route, by the road library. */
class RouteLocator {
public:
    explicit RouteLocator(const fs::path& roadFile)
    {
        EXPECT_EQ(RoadReadFile(road_.get(), roadFile.c_str()), 0) << roadFile;
        h_ = RoadNewEvalHandle(road_.get(), 0, ROAD_EO_NORMAL | ROAD_EO_LONG | ROAD_EO_LAT, "test");
        EXPECT_NE(h_, nullptr);
        if (h_ != nullptr) {
            EXPECT_GE(RoadRouteSelectByIdx(h_, 0, 1), 0);
        }
    }
    ~RouteLocator() { RoadDeleteEvalHandle(h_); }
    RouteLocator(const RouteLocator&) = delete;
    RouteLocator& operator=(const RouteLocator&) = delete;

    /* The route s of the point, NAN when the road does not find it on the route. */
    double s(double x, double y, double z, double hint)
    {
        if (h_ == nullptr)
            return NAN;
        tRoadRouteEvalIn in{};
        in.s = hint;
        in.x = x;
        in.y = y;
        in.z = z;
        tRoadRouteEvalOut out{};
        return RoadRouteEval(h_, "test: ", 1, &in, &out) == 0 ? out.s : NAN;
    }

private:
    struct RoadDel {
        void operator()(tRoad* r) const { RoadDelete(r); }
    };
    std::unique_ptr<tRoad, RoadDel> road_{RoadNew()};
    tRoadEvalHandle* h_ = nullptr;
};

class DemoStart : public ::testing::Test {
protected:
    fs::path root, proj, out;
    double xFront = 0, xRear = 0;   /* m, the axles' x in the vehicle data set */

    void SetUp() override
    {
        kstest::copyDemo("ks_demostart_", root, proj, out);
        const std::string car = readFile(proj / "Data/Vehicle/DemoCar");
        xFront = 0.5 * (firstValue(car, "Wheel.fl.pos") + firstValue(car, "Wheel.fr.pos"));
        xRear = 0.5 * (firstValue(car, "Wheel.rl.pos") + firstValue(car, "Wheel.rr.pos"));
        ASSERT_GT(xFront - xRear, 1.0);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }

    /* A copy of DemoRun under another name that stores the tire contact points in the ascii
     * format; extra keys appended, session statements added to its "Session.In". */
    void copyDemoRun(const std::string& name, const std::string& keys, const std::string& session = "")
    {
        std::string tr = readFile(proj / "Data/TestRun/DemoRun");
        tr = std::regex_replace(tr, std::regex("DStore\\.Format = [a-z]+"), "DStore.Format = ascii");
        std::string q = "\tCar.vx Car.Fr1.tx Car.Fr1.ry";
        for (const char* w : Wheels)
            for (const char* c : {"x", "y", "z"})
                q += std::string(" Car.C") + w + ".P.t_0." + c;
        tr = std::regex_replace(tr, std::regex("(DStore\\.Quantities:\n)"), "$1" + q + "\n");
        if (!session.empty())
            tr = std::regex_replace(tr, std::regex("(Session\\.In:\n)"), "$1" + session);
        std::ofstream(proj / "Data/TestRun" / name, std::ios::binary) << tr << keys;
    }

    /* Runs a test run of the project in batch for tstop seconds; its result table. */
    Table run(const std::string& testRun, double tstop)
    {
        fs::remove_all(proj / "SimOutput");
        pid_t pid = kstest::spawnProgram(root, out, {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000",
                                                     "-tstop", std::to_string(tstop), testRun});
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
        kstest::reap(pid);
        EXPECT_EQ(code, 0) << readFile(out);
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            for (const auto& f : fs::directory_iterator(host.path(), ec))
                if (f.path().extension() == ".dat")
                    return readTable(f.path());
        ADD_FAILURE() << "no result file\n" << readFile(out);
        return {};
    }

    /* Each tire's contact point in record i located on the route of the road file. */
    std::map<std::string, double> contactS(const Table& t, size_t i, RouteLocator& route)
    {
        std::map<std::string, double> s;
        for (const char* w : Wheels) {
            const std::string p = std::string("Car.C") + w + ".P.t_0.";
            s[w] = route.s(t[p + "x"][i], t[p + "y"][i], t[p + "z"][i], t["Car.Fr1.tx"][i]);
        }
        return s;
    }
};

/* DemoRun starts at the route's beginning: every tire's contact lies on the road there, the
 * car where the test run puts it, as a start further along the route does. The contacts lie a wheel base apart along the route. */
TEST_F(DemoStart, EveryTireStandsOnTheRoadAtTheStart)
{
    RouteLocator route(proj / "Data/Road/DemoRoad");
    const double wheelBase = xFront - xRear;
    const struct {
        const char* Name;
        const char* Keys;
        double sStart;   /* m, the start the test run asks for */
    } cases[] = {
        {"DemoStartAtRoadStart", "", 0.0},
        {"DemoStartAt50", "Road.VhclStartPos = 50\n", 50.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        copyDemoRun(c.Name, c.Keys);
        const Table t = run(c.Name, 0.2);
        ASSERT_GT(t.n, 100u);
        ASSERT_EQ(t["Time"][0], 0.0);
        auto s = contactS(t, 0, route);
        for (const char* w : Wheels)
            EXPECT_GE(s[w], 0.1) << w;
        for (const char* side : {"L", "R"})
            EXPECT_NEAR(s[std::string("F") + side] - s[std::string("R") + side], wheelBase, 0.01) << side;
        /* at s 0 too: the rear wheels, 0.1 m ahead of the origin, stand on the road */
        EXPECT_NEAR(s["RL"], c.sStart + xRear, 0.01);
        EXPECT_NEAR(s["RR"], c.sStart + xRear, 0.01);
        /* still on the road at the end */
        s = contactS(t, t.n - 1, route);
        for (const char* w : Wheels)
            EXPECT_GE(s[w], 0.1) << w << " at the end";
    }
}

/* On a copy of DemoRoad rising at 5 % the car of DemoRun, its brake pedal held, stands: no tire
 * leaves the road and it does not roll back noticeably. */
TEST_F(DemoStart, BrakedCarStandsOnARisingRoad)
{
    /* an elevation profile rising 5 % from the link's start over its first 600 m, its objects
     * numbered after the road's last */
    std::string road = readFile(proj / "Data/Road/DemoRoad");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(road, m, std::regex("\nMaxUsedObjId = ([0-9]+)\n")));
    const int id = std::stoi(m[1]);
    std::ostringstream profile;
    profile << "\nLink.0.ElevationProfile.ID = " << id + 1 << "\nLink.0.ElevationProfile:\n"
            << "\t" << id + 2 << " -1 0 0 0 0 0.05\n"
            << "\t" << id + 3 << " -1 600 0 0 30 0.05\n"
            << "MaxUsedObjId = " << id + 3 << "\n";
    road = m.prefix().str() + profile.str() + m.suffix().str();
    std::ofstream(proj / "Data/Road/DemoRoadUp", std::ios::binary) << road;
    copyDemoRun("DemoStartUphill", "Road.FName = DemoRoadUp\n", "\tDM.Brake = 0.3\n");

    const Table t = run("DemoStartUphill", 3.0);
    ASSERT_GT(t.n, 2900u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(log.find("Vehicle leaves road"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END"), std::string::npos) << log;
    /* the road rises under the car: nose up by the grade's angle */
    EXPECT_NEAR(t["Car.Fr1.ry"][0], -std::atan(0.05), 0.002);

    RouteLocator route(proj / "Data/Road/DemoRoadUp");
    for (size_t i : {size_t{0}, t.n - 1}) {
        const auto s = contactS(t, i, route);
        /* it starts at s 0, its rear wheels 0.1 m on the road, and rolls back less than 5 cm */
        for (const char* w : Wheels)
            EXPECT_GE(s.at(w), 0.05) << w << " at " << t["Time"][i];
    }
    double rolledBack = 0;
    for (size_t i = 0; i < t.n; i++)
        rolledBack = std::max(rolledBack, t["Car.Fr1.tx"][0] - t["Car.Fr1.tx"][i]);
    EXPECT_LT(rolledBack, 0.05);
    EXPECT_LT(std::fabs(t["Car.vx"][t.n - 1]), 0.005);
}

} // namespace
