// The demo car with its engine on elastic mounts (DemoCarEngMount), as the program runs the demo's
// BrakeStopEngMount test run: it rolls, brakes to a stop and stands without an error, and the
// forces of the engine's mounts hold the engine's mass, taken from the vehicle data set, against
// gravity and the braking.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using kstest::Erg;
using kstest::readFile;

constexpr double G = 9.806;

class DemoEngMount : public ::testing::Test {
protected:
    fs::path root, proj, out;

    void SetUp() override { kstest::copyDemo("ks_engmount_", root, proj, out); }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }
};

/* The mass on the engine's frame: the trim loads of a vehicle data set mounted on "FrEng". */
double engineMass(const std::string& vehicle)
{
    std::map<std::string, std::string> keys;
    std::istringstream in(vehicle);
    const std::regex kv(R"(^(TrimLoad\.\d+\.(mass|mounted))\s*=\s*(\S*)\s*$)");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, m, kv))
            keys[m[1]] = m[3];
    double mass = 0;
    for (int i = 0; keys.count("TrimLoad." + std::to_string(i) + ".mass"); i++) {
        const std::string p = "TrimLoad." + std::to_string(i);
        if (keys[p + ".mounted"] == "FrEng")
            mass += std::stod(keys[p + ".mass"]);
    }
    return mass;
}

/* The magnitude of the mount's force on the engine, N. */
double mountForce(const Erg& e, size_t i)
{
    return std::hypot(e["Car.Eng.GenFrc.x"][i], e["Car.Eng.GenFrc.y"][i], e["Car.Eng.GenFrc.z"][i]);
}

TEST_F(DemoEngMount, BrakesToAStopWithTheEngineHeldByItsMounts)
{
    const double m = engineMass(readFile(proj / "Data/Vehicle/DemoCarEngMount"));
    ASSERT_GT(m, 0.0);
    const Erg e = kstest::runToErg(root, proj, out, "BrakeStopEngMount", 12);
    ASSERT_GT(e.n, 11000u);
    EXPECT_EQ(kstest::firstLog(proj).find("ERROR"), std::string::npos) << kstest::firstLog(proj);

    size_t stop = e.n;
    for (size_t i = e.at(1.0); i < e.n && stop == e.n; i++)
        if (e["Car.vx"][i] < 0.01)
            stop = i;
    ASSERT_LT(stop, e.n) << "the car does not stop";

    /* Braking steadily, the engine moves with the body: the mounts give it the car's deceleration
     * and carry its weight, m sqrt(g^2 + ax^2) whatever the body's pitch. */
    int checked = 0;
    for (size_t i = e.at(2.5); i < e.n && e["Car.vx"][i] > 3; i++) {
        const double ax = e["Car.ax"][i];
        ASSERT_LT(ax, -3.0) << e["Time"][i];
        ASSERT_NEAR(mountForce(e, i) / (m * std::sqrt(G * G + ax * ax)), 1.0, 0.02) << e["Time"][i];
        checked++;
    }
    EXPECT_GT(checked, 2000);

    /* At rest the mounts carry the engine's weight. */
    checked = 0;
    for (size_t i = e.at(e["Time"][stop] + 3.0); i < e.n; i++) {
        ASSERT_NEAR(mountForce(e, i) / (m * G), 1.0, 0.01) << e["Time"][i];
        checked++;
    }
    EXPECT_GT(checked, 1000);
}

} // namespace
