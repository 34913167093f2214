// The object-by-lane sensor "OBL" of DemoCarSensors in whole demo runs: in DemoTraffic the Lead
// ahead in the own lane and the parked car in the left lane, at the distances of their rears
// from the sensor, and no lane on the right of the right lane. DemoFollow: the driver considering
// the traffic starts without a warning and closes on the Lead.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "app/tests/StoreQuants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(DemoObjByLane, LeadInTheOwnLaneAndTheParkedCarOnTheLeft)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demoobl_", root, proj, out);
    kstest::storeToo(proj / "Data/TestRun/DemoTraffic", "Sensor.ObjByLane.OBL.*");
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoTraffic", 25);
    ASSERT_GT(e.n, 20000u);
    const auto &time = e["Time"], &cId = e["Sensor.ObjByLane.OBL.LanesC.0.ObjF.0.ObjID"],
               &cS = e["Sensor.ObjByLane.OBL.LanesC.0.ObjF.0.sMin"], &cOn = e["Sensor.ObjByLane.OBL.LanesC.0.ObjF.0.Oncoming"],
               &lId = e["Sensor.ObjByLane.OBL.LanesL.0.ObjF.0.ObjID"], &lS = e["Sensor.ObjByLane.OBL.LanesL.0.ObjF.0.sMin"],
               &lOn = e["Sensor.ObjByLane.OBL.LanesL.0.ObjF.0.Oncoming"], &nR = e["Sensor.ObjByLane.OBL.LanesR.nLanes"],
               &carS = e["Car.Road.sRoad"], &leadS = e["Traffic.Lead.sRoad"], &parkS = e["Traffic.Parked.sRoad"];
    int n = 0;
    for (size_t i = 0; i < e.n; i++) {
        const double t = time[i];
        if (t < 0.1 || t > 9.9)
            continue;
        n++;
        /* the rears from the sensor at the skin's front (3.1 m ahead of the car's origin): the
         * Lead starts 30 m along the road and cruises at 10 m/s, the car stands 0.54 m along it;
         * the points' path mappings are kept until they move 0.3 m, and the sensor updates every
         * 10 ms: its distance lags by at most 0.3 m + 0.1 m */
        const double sensorS = carS[i] + 3.1;
        ASSERT_EQ(cId[i], 16000000) << t;
        /* the standing parked car gives the sensor's own offset along the road (the car's road
         * position is not taken at its origin) */
        const double bias = parkS[i] - sensorS - lS[i];
        ASSERT_LT(std::fabs(bias), 0.3) << t;
        const double lag = leadS[i] - sensorS - cS[i] - bias;
        ASSERT_GE(lag, -0.02) << t;
        ASSERT_LE(lag, 0.42) << t;
        ASSERT_EQ(cOn[i], 0) << t;
        ASSERT_EQ(lId[i], 16000001) << t;
        ASSERT_NEAR(lS[i], parkS[i] - sensorS, 0.4) << t;
        ASSERT_EQ(lOn[i], 0) << t;
        ASSERT_EQ(nR[i], 0) << t;
    }
    EXPECT_GT(n, 9000);
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

/* The object-by-lane input sets up (no "considering traffic not possible"), the Lead cruises,
 * the car closes on it from 116.4 m and from 15 s keeps the following band: 1.8 s x 15 m/s = 27 m
 * up to 27 m + 0.75 x 27 m = 47.25 m, also through the arc. */
TEST(DemoObjByLane, DemoFollowKeepsTheBand)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demofollow_", root, proj, out);
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoFollow", 30);
    ASSERT_GT(e.n, 14000u);
    const std::string log = kstest::readFile(out);
    EXPECT_EQ(log.find("considering traffic not possible"), std::string::npos) << log;
    const auto &time = e["Time"], &carS = e["Car.Road.sRoad"], &leadS = e["Traffic.Lead.sRoad"],
               &leadV = e["Traffic.Lead.LongVel"];
    /* the route gap: the Lead's rear (2.05 m behind its road point) to the skin's front, 0.9 m
     * ahead of the front axle whose road position "Car.Road.sRoad" is; at the start the Lead's
     * rear 120 m along the road, the front axle at 2.7 m: 120 - 2.7 - 0.9 */
    const auto gap = [&](size_t i) { return leadS[i] - 2.05 - (carS[i] + 0.9); };
    EXPECT_NEAR(gap(0), 116.4, 0.1);
    for (size_t i = 0; i < e.n; i++)
        ASSERT_NEAR(leadV[i], 15, 1e-6) << time[i];
    for (size_t i = e.at(15.0); i < e.n; i++) {
        ASSERT_GT(gap(i), 27) << time[i];
        ASSERT_LT(gap(i), 47.25) << time[i];
    }
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
