// The demo's DemoEnv test run as the program runs it: the clock over midnight of a leap day, the
// air of the test run changed by the Generic model along the route, the side wind, the start
// 100 m along the route, and the animation message of the geographic reference in the result.
// The expected air follows the barometric formula and the ideal-gas law (maneuver/tests/
// env_oracle.py) at the height of the car's point of interest.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(DemoEnv, ClockAirAndWindOfTheRun)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demoenv_", root, proj, out);
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoEnv", 10, {"-noyux"});
    ASSERT_GT(e.n, 9000u);
    const auto& t = e["Time"];
    const auto& day = e["Env.YearDay"];
    const auto& hour = e["Env.Time"];

    /* 23:59:55 on 29 February 2024: day 60 until 5 s, then 61 */
    EXPECT_EQ(day[0], 60);
    EXPECT_NEAR(hour[0], 23.998611, 1e-6);
    for (size_t i = 0; i < e.n; i++)
        ASSERT_EQ(day[i], t[i] < 5 - 1e-9 ? 60 : 61) << t[i];
    EXPECT_NEAR(hour[e.n - 1], (t[e.n - 1] - 5) / 3600, 1e-9);
    EXPECT_NEAR(hour[e.n - 1], 0.0013889, 1e-6);

    /* from the first cycle on: 25 degC and 1 K of the route's offset, 0.95 bar, at the height of
     * the point of interest: DemoRoad's geographic origin at 250 m plus the few tenths of a
     * metre it stands above the road (-0.0065 K/m, barometric formula); the density of the
     * ideal gas */
    const double elev = 250.6;
    const double Texp = 299.15 - 0.0065 * elev;
    const double pexp = 0.95 * std::pow(1 - 0.0065 * elev / 298.15, 5.255);
    const auto& T = e["Env.Temperature"];
    const auto& p = e["Env.AirPressure"];
    const auto& rho = e["Env.AirDensity"];
    for (size_t i = 1; i < e.n; i++) {
        ASSERT_NEAR(T[i], Texp, 0.01) << t[i];
        ASSERT_NEAR(p[i], pexp, 1e-4) << t[i];
        ASSERT_NEAR(rho[i], p[i] * 1e5 / (287.058 * T[i]), 1e-9) << t[i];
        ASSERT_NEAR(rho[i], pexp * 1e5 / (287.058 * Texp), 1e-4) << t[i];
        ASSERT_NEAR(e["Env.AirHumidity"][i], 0.8, 1e-12);
        /* 36 km/h from 90 deg */
        ASSERT_NEAR(e["Env.WindVel_tot.x"][i], 0, 1e-6);
        ASSERT_NEAR(e["Env.WindVel_tot.y"][i], 10, 1e-9);
        ASSERT_EQ(e["Env.WindVel_tot.z"][i], 0);
    }
    /* the car starts 100 m along the route (its reference on the front axle, 2.7 m ahead of
     * the start point). It stands in the side wind: the air's force along it, 0.05 q A = 6.6 N
     * at the flow angle of 90 deg, moves it back by 1.5 cm in the 10 s on tires whose rolling
     * resistance vanishes at standstill */
    EXPECT_NEAR(e["Car.Road.sRoad"][0], 102.7, 0.01);
    EXPECT_NEAR(e["Car.Road.sRoad"][e.n - 1], e["Car.Road.sRoad"][0], 0.02);

    /* the animation message of the geographic reference, 104 bytes */
    std::string info;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput"))
        for (const auto& f : fs::directory_iterator(host.path()))
            if (f.path().extension() == ".info" && f.path().stem().extension() == ".erg")
                info = kstest::readFile(f.path());
    const size_t id = info.find(".Id = 21\n");
    ASSERT_NE(id, std::string::npos);
    const size_t key = info.rfind("Anim.Msg.", id);
    const std::string prefix = info.substr(key, id - key);
    EXPECT_NE(info.find(prefix + ".Data:\n\t#BINARY1 104 "), std::string::npos) << prefix;

    std::error_code ec;
    if (!::testing::Test::HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
