// The demo car with its engine on elastic mounts (DemoCarEngMount), as the program runs the demo's
// BrakeStopEngMount test run, and a copy of both with the engine on three hydromounts: each rolls,
// brakes to a stop and stands without an error, and the forces of the engine's mounts hold the
// engine's mass, taken from the vehicle data set, against gravity and the braking.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using kstest::Erg;
using kstest::readFile;

using kstest::G;

class DemoEngMount : public ::testing::Test {
protected:
    fs::path root, proj, out;

    void SetUp() override
    {
        kstest::copyDemo("ks_engmount_", root, proj, out);
        kstest::brakeRunsPastTheStop(proj);
    }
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

/* The magnitude of the mounts' force on the engine, N: the joint's generalized forces, or with
 * point mounts (elements along the car body's axes) the sum of their elements. */
double mountForce(const Erg& e, size_t i, int points)
{
    if (points == 0)
        return std::hypot(e["Car.Eng.GenFrc.x"][i], e["Car.Eng.GenFrc.y"][i], e["Car.Eng.GenFrc.z"][i]);
    double f[3] = {0, 0, 0};
    for (int p = 0; p < points; p++)
        for (int k = 0; k < 3; k++)
            f[k] += e["Car.Eng.Frc." + std::to_string(p) + ".Frc." + "xyz"[k]][i];
    return std::hypot(f[0], f[1], f[2]);
}

/* The run of a BrakeStop copy with an engine of mass m on its mounts. */
void expectEngineHeld(const Erg& e, double m, int points)
{
    ASSERT_GT(e.n, 11000u);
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
        ASSERT_NEAR(mountForce(e, i, points) / (m * std::sqrt(G * G + ax * ax)), 1.0, 0.02) << e["Time"][i];
        checked++;
    }
    EXPECT_GT(checked, 2000);

    /* At rest the mounts carry the engine's weight. */
    checked = 0;
    for (size_t i = e.at(e["Time"][stop] + 3.0); i < e.n; i++) {
        ASSERT_NEAR(mountForce(e, i, points) / (m * G), 1.0, 0.01) << e["Time"][i];
        checked++;
    }
    EXPECT_GT(checked, 1000);
}

TEST_F(DemoEngMount, BrakesToAStopWithTheEngineHeldByItsMounts)
{
    const double m = engineMass(readFile(proj / "Data/Vehicle/DemoCarEngMount"));
    ASSERT_GT(m, 0.0);
    const Erg e = kstest::runToErg(root, proj, out, "BrakeStopEngMount", 12);
    EXPECT_EQ(kstest::firstLog(proj).find("ERROR"), std::string::npos) << kstest::firstLog(proj);
    expectEngineHeld(e, m, 0);
}

/* The same engine on three hydromounts (vertical; springs across), each set to carry its share
 * of the weight at rest. The dynamic data: stiffness N/mm and phase deg over frequency Hz at one
 * amplitude (mm) of a mount of 200 N/mm static stiffness. */
TEST_F(DemoEngMount, OnHydromountsTheEngineIsHeldToo)
{
    const std::string car = readFile(proj / "Data/Vehicle/DemoCarEngMount");
    const double m = engineMass(car);
    ASSERT_GT(m, 0.0);
    /* the engine's centre of mass in the data set (x, z) */
    std::smatch at;
    ASSERT_TRUE(std::regex_search(car, at, std::regex(R"(\nTrimLoad\.0\.pos\s*=\s*(\S+)\s+\S+\s+(\S+))")));
    const double xe = std::stod(at[1]), ze = std::stod(at[2]);
    std::string hydro = std::regex_replace(car, std::regex(R"(\nEng\.[^\n]*)"), "");
    hydro += "Eng.Joint.pos = " + std::to_string(xe) + " 0.0 " + std::to_string(ze) + "\nEng.Kind = 3xFrc\n";
    /* the joint at the engine's centre of mass: points 0.2 m ahead (left and right) and 0.3 m
     * behind it share the weight 0.3 : 0.3 : 0.4 (the moments about y balance: 2 * 0.3 * 0.2 =
     * 0.4 * 0.3), 0.05 m below it */
    const double dx[3] = {0.2, 0.2, -0.3}, y[3] = {0.3, -0.3, 0.0};
    const double share[3] = {0.3, 0.3, 0.4};
    for (int p = 0; p < 3; p++) {
        const std::string P = "Eng.Frc." + std::to_string(p);
        hydro += P + ".pos = " + std::to_string(xe + dx[p]) + " " + std::to_string(y[p]) + " " +
                 std::to_string(ze - 0.05) + "\n" + P + ".RefFr = FrD\n";
        for (const char* ax : {"X", "Y"})
            hydro += P + "." + ax + ".Spring.c = 70000\n" + P + "." + ax + ".Damper.d = 800\n";
        hydro += P + ".Z.Kind = Hydromount\n" + P + ".Z.Hydromount.Amplify = 1\n" + P +
                 ".Z.Hydromount.Static.Preload = " + std::to_string(share[p] * m * G) + "\n" + P +
                 ".Z.Hydromount.Static.Data:\n\t-0.01 -2000\n\t0 0\n\t0.01 2000\n" + P +
                 ".Z.Hydromount.Dynamic.Data:\n"
                 "\t0.5 0.1 199.99 0.534\n\t0.5 4.667 202.84 37.90\n\t0.5 10 711.09 45.36\n"
                 "\t0.5 15.33 661.33 9.848\n\t0.5 20.67 581.79 4.287\n\t0.5 26 549.31 3.084\n"
                 "\t0.5 31.33 533.20 2.868\n\t0.5 36.67 524.08 2.977\n\t0.5 42 518.44 3.217\n";
    }
    std::ofstream(proj / "Data/Vehicle/DemoCarEngHydro", std::ios::binary) << hydro;
    std::string tr = readFile(proj / "Data/TestRun/BrakeStopEngMount");
    tr = std::regex_replace(tr, std::regex("\nVehicle = DemoCarEngMount\n"), "\nVehicle = DemoCarEngHydro\n");
    tr = std::regex_replace(tr, std::regex(R"(\tCar\.Eng\.GenFrc[^\n]*\n)"),
                            "\tCar.Eng.Frc.0.Frc.x Car.Eng.Frc.0.Frc.y Car.Eng.Frc.0.Frc.z\n"
                            "\tCar.Eng.Frc.1.Frc.x Car.Eng.Frc.1.Frc.y Car.Eng.Frc.1.Frc.z\n"
                            "\tCar.Eng.Frc.2.Frc.x Car.Eng.Frc.2.Frc.y Car.Eng.Frc.2.Frc.z\n");
    std::ofstream(proj / "Data/TestRun/BrakeStopEngHydro", std::ios::binary) << tr;

    const Erg e = kstest::runToErg(root, proj, out, "BrakeStopEngHydro", 12);
    EXPECT_EQ(kstest::firstLog(proj).find("ERROR"), std::string::npos) << kstest::firstLog(proj);
    expectEngineHeld(e, m, 3);
}

} // namespace
