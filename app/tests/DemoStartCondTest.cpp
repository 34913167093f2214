// The demo car's static start, run by the program on copies of the demo project: it starts at
// rest on its wheels, each axle carrying its share of the weight computed from the masses and
// positions of the vehicle data set; the snapshot written at the end starts a later run from the
// same state.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

constexpr double kGravity = 9.806;
const char* const kWheelNames[4] = {"FL", "FR", "RL", "RR"};

/* The numbers of a vehicle data set key such as "Body.pos"; empty when the key is missing. */
std::vector<double> values(const std::string& text, const std::string& key)
{
    std::smatch m;
    const std::regex re("\n" + std::regex_replace(key, std::regex("\\."), "\\.") + "[ \t]*=[ \t]*([^\n#]*)");
    std::vector<double> v;
    if (!std::regex_search(text, m, re))
        return v;
    std::istringstream in(m[1].str());
    for (double d; in >> d;)
        v.push_back(d);
    return v;
}

/* Weight and per-wheel static loads of a two-axle car from its data set: body, trim loads,
 * carriers and wheels, each at its position; front and rear axle share the weight by the lever
 * of the centre of mass. */
struct StaticLoads {
    double weight = 0;     /* N */
    double front = 0;      /* N per front wheel */
    double rear = 0;       /* N per rear wheel */
};

StaticLoads staticLoads(const std::string& car)
{
    double m = 0, mx = 0;
    auto add = [&](const std::string& p) {
        const auto mass = values(car, p + ".mass"), pos = values(car, p + ".pos");
        if (mass.empty() || pos.empty())
            return false;
        m += mass[0];
        mx += mass[0] * pos[0];
        return true;
    };
    EXPECT_TRUE(add("Body"));
    for (int i = 0; add("TrimLoad." + std::to_string(i));)
        i++;
    for (const char* w : {"fl", "fr", "rl", "rr"}) {
        EXPECT_TRUE(add(std::string("WheelCarrier.") + w));
        EXPECT_TRUE(add(std::string("Wheel.") + w));
    }
    const double xf = values(car, "WheelCarrier.fl.pos").at(0), xr = values(car, "WheelCarrier.rl.pos").at(0);
    const double xg = mx / m;
    StaticLoads s;
    s.weight = m * kGravity;
    s.front = 0.5 * s.weight * (xg - xr) / (xf - xr);
    s.rear = 0.5 * s.weight * (xf - xg) / (xf - xr);
    return s;
}

class DemoStartCond : public ::testing::Test {
protected:
    fs::path root, proj, out;
    StaticLoads loads;

    void SetUp() override
    {
        kstest::copyDemo("ks_demostartcond_", root, proj, out);
        loads = staticLoads(readFile(proj / "Data/Vehicle/DemoCar"));
        ASSERT_GT(loads.weight, 1000.0);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }
    /* A copy of a demo test run with further quantities stored and keys appended. */
    void copyRun(const std::string& from, const std::string& name, const std::string& quantities,
                 const std::string& keys = "")
    {
        std::string tr = readFile(proj / "Data/TestRun" / from);
        tr = std::regex_replace(tr, std::regex("(DStore\\.Quantities:\n)"), "$1\t" + quantities + "\n");
        std::ofstream(proj / "Data/TestRun" / name, std::ios::binary) << tr << keys;
    }
    kstest::Erg run(const std::string& testRun, double tstop, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"-kv", "SimParam.TAccel=1000"};
        args.insert(args.end(), extra.begin(), extra.end());
        return kstest::runToErg(root, proj, out, testRun, tstop, args);
    }
    fs::path snapshotFile() const
    {
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            for (const auto& f : fs::directory_iterator(host.path(), ec))
                if (f.path().filename().string().find("_snapshot") != std::string::npos)
                    return f.path();
        return {};
    }
};

/* DemoRun from its first record: every wheel carries its axle's share, the body does not move
 * vertically, its height stays where the start put it and it does not creep along the road (its
 * cambered, toed-in tires give no force standing); the snapshot of the end is a "value" start at
 * the same place, and a run started from it starts there at rest. */
TEST_F(DemoStartCond, DemoRunStartsAtRestAndItsSnapshotStartsTheSame)
{
    const kstest::Erg e = run("DemoRun", 10, {"-snapshot"});
    ASSERT_GT(e.n, 9000u);
    EXPECT_EQ(e["Time"][0], 0.0);
    double sum = 0;
    for (const char* w : kWheelNames) {
        const double fz = e[std::string("Car.Fz") + w][0];
        EXPECT_NEAR(fz, w[0] == 'F' ? loads.front : loads.rear, 0.01 * loads.weight / 4) << w;
        sum += fz;
    }
    EXPECT_NEAR(sum, loads.weight, 0.005 * loads.weight);
    const double tz0 = e["Car.Fr1.tz"][0];
    double vzMax = 0, tzDev = 0;
    for (size_t i = 0; i < e.n; i++) {
        if (e["Time"][i] <= 1.5)
            vzMax = std::max(vzMax, std::fabs(e["Car.Fr1.vz"][i]));
        tzDev = std::max(tzDev, std::fabs(e["Car.Fr1.tz"][i] - tz0));
    }
    EXPECT_LT(vzMax, 1e-3);
    EXPECT_LT(tzDev, 1e-3);
    EXPECT_NEAR(e["Car.Road.sRoad"][e.n - 1], e["Car.Road.sRoad"][0], 5e-3);

    const fs::path snap = snapshotFile();
    ASSERT_FALSE(snap.empty()) << readFile(out);
    EXPECT_EQ(snap.filename().string(), "DemoRun_snapshot");
    const std::string keys = readFile(snap);
    EXPECT_NE(keys.find("\nVhclStartCond.Kind = value\n"), std::string::npos) << keys;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(keys, m, std::regex("\nVhclStartCond\\.Fr1\\.t_0 = (-?[0-9]+\\.[0-9]{5})\t"
                                                      "(-?[0-9]+\\.[0-9]{5})\t(-?[0-9]+\\.[0-9]{5})\n")))
        << keys;
    const double t0[3] = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
    EXPECT_NEAR(t0[2], e["Car.Fr1.tz"][e.n - 1], 1e-5);

    /* the keys in a copy of the test run: it starts where the snapshot says, at rest */
    std::string body = keys.substr(keys.find('\n') + 1);
    copyRun("DemoRun", "DemoFromSnapshot", "Car.Fr1.tx Car.Fr1.ty", body);
    const kstest::Erg s = run("DemoFromSnapshot", 2);
    ASSERT_GT(s.n, 1900u);
    EXPECT_NEAR(s["Car.Fr1.tx"][0], t0[0], 1e-5);
    EXPECT_NEAR(s["Car.Fr1.ty"][0], t0[1], 1e-5);
    EXPECT_NEAR(s["Car.Fr1.tz"][0], t0[2], 1e-5);
    double vz = 0;
    for (size_t i = 0; i < s.n; i++)
        vz = std::max(vz, std::fabs(s["Car.Fr1.vz"][i]));
    EXPECT_LT(vz, 1e-3);
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

/* BrakeStop rolls at 72 km/h for its first second: the tires carry the weight less the
 * aerodynamic lift and what slows the car is the tires' rolling resistance and the drag alone,
 * from the first record on: the start turns each wheel where its tire's longitudinal force
 * carries the rolling resistance, and pitches the body under those forces, so nothing settles
 * after the start and the body does not move vertically. */
TEST_F(DemoStartCond, BrakeStopRollsOffAtRest)
{
    /* DemoCar's aerodynamics (Aero.*: drag 0.30 and lift 0.10 on 2.2 m^2) in the default air of
     * a test run without air keys, 1.205 kg/m^3: N per (m/s)^2 */
    const double drag = 0.5 * 1.205 * 2.2 * 0.30, lift = 0.5 * 1.205 * 2.2 * 0.10;
    copyRun("BrakeStop", "BrakeStopVz", "Car.Fr1.vz");
    const kstest::Erg e = run("BrakeStopVz", 1.0);
    ASSERT_GT(e.n, 900u);
    for (size_t i = 0; i < e.n; i++) {
        const double vx = e["Car.vx"][i];
        double sum = 0;
        for (const char* w : kWheelNames)
            sum += e[std::string("Car.Fz") + w][i];
        ASSERT_NEAR(sum, loads.weight - lift * vx * vx, 0.005 * loads.weight) << e["Time"][i];
        ASSERT_LT(std::fabs(e["Car.Fr1.vz"][i]), 2e-3) << e["Time"][i];
        /* rolling resistance 131 N (DemoBrakeStopTest) and the drag, 159 N at 20 m/s, over the
         * car's 1300 kg and the wheels' and drive line's inertia (46 kg): 0.216 m/s^2 at 20 m/s,
         * 0.213 at 19.8 m/s a second later */
        ASSERT_NEAR(-e["Car.ax"][i], (131.0 + drag * vx * vx) / 1345.8, 0.03) << e["Time"][i];
    }
    /* The start balances each wheel at a constant spin, so in the first record the rolling
     * resistance and the drag slow the car's 1300 kg alone; within the first cycles the wheels
     * take up their share of the deceleration and the car's 1345.8 kg with the rotating parts
     * settle to the steady value: 0.2225 -> 0.2147 m/s^2 at 20 m/s (0.0078 of the 0.0087 the
     * half second shows, the rest the drag's fall with the speed). */
    const double v0 = e["Car.vx"][0], v5 = e["Car.vx"][e.at(0.5)];
    EXPECT_NEAR(-e["Car.ax"][0], (131.0 + drag * v0 * v0) / 1300.0, 0.002);
    EXPECT_NEAR(-e["Car.ax"][e.at(0.5)], (131.0 + drag * v5 * v5) / 1345.8, 0.002);
    /* along the body's x axis, which the braking of the rolling resistance and the drag pitches
     * nose down by about a mrad */
    EXPECT_NEAR(e["Car.vx"][0], 20.0, 1e-4);
}

} // namespace
