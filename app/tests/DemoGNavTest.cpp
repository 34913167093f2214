// The satellite navigation sensor in the demo run DemoGNav: on 1 January 2014 at 12:00 the
// receiver's GPS time is week 1773 and 302400 s plus the 16 leap seconds of the broadcast file,
// it sees the satellites the reference (sensors/tests/oracle_gnav.py) puts above the 10 degree
// mask at the demo road's origin, and without error processes its fix matches the true antenna
// position and clock.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

/* Satellites above 10 degrees in the reference, five seconds after the start. */
int OracleSatsInView()
{
    std::ifstream f(std::string(KS_EXAMPLES) + "/../sensors/tests/data/gnav_oracle.txt");
    std::string line;
    int n = 0;
    while (std::getline(f, line)) {
        std::istringstream is(line);
        std::string key;
        int prn;
        double el;
        if (is >> key >> prn >> el && key == "elaz" && el > 10)
            ++n;
    }
    return n;
}

TEST(DemoGNav, TimeSatellitesAndFix)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demognav_", root, proj, out);
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoGNav", 5);
    ASSERT_GT(e.n, 4000u);
    const auto &time = e["Time"], &week = e["Sensor.GNav.Receiver.Time.GPSWeek"],
               &sow = e["Sensor.GNav.Receiver.Time.secsOfWeek"],
               &nView = e["Sensor.GNav.Receiver.SatNoDirectView"],
               &dx = e["Sensor.GNav.Receiver.Position.ECEF_Delta.x"],
               &dy = e["Sensor.GNav.Receiver.Position.ECEF_Delta.y"],
               &dz = e["Sensor.GNav.Receiver.Position.ECEF_Delta.z"],
               &dclk = e["Sensor.GNav.Receiver.Time.ClockError_Delta"],
               &lat = e["Sensor.GNav.Receiver.Position.LLH.Lat"],
               &vx = e["Sensor.GNav.Receiver.Position.ECEFVel.x"],
               &vy = e["Sensor.GNav.Receiver.Position.ECEFVel.y"],
               &vz = e["Sensor.GNav.Receiver.Position.ECEFVel.z"];
    /* The car stands: the first fix has nothing to difference against and every later one
       moves by numerical noise only, never by the distance from the Earth's centre. */
    for (size_t i = 0; i < e.n; ++i)
        ASSERT_LT(std::sqrt(vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]), 1e-3) << time[i];
    const int expect = OracleSatsInView();
    ASSERT_GT(expect, 4);
    int updates = 0;
    for (size_t i = 1; i < e.n; ++i) {
        if (sow[i] == sow[i - 1])
            continue;   /* checked at each update, 10 per second */
        ++updates;
        EXPECT_EQ(week[i], 1773) << time[i];
        EXPECT_NEAR(sow[i], 302416 + time[i], 1e-6) << time[i];
        EXPECT_EQ(nView[i], expect) << time[i];
        EXPECT_LT(std::sqrt(dx[i] * dx[i] + dy[i] * dy[i] + dz[i] * dz[i]), 0.05) << time[i];
        EXPECT_LT(std::fabs(dclk[i]), 0.05) << time[i];
        EXPECT_NEAR(lat[i], 48.78 * M_PI / 180, 1e-4) << time[i];
    }
    EXPECT_GE(updates, 49);
}

} // namespace
