// The radar "RA" of DemoCarSensors in the whole DemoTraffic run: the Lead cruising ahead in slot
// 0 at its speed and the distance of its rear, the parked car as the second object, and a
// detection every 50 ms; the Lead is the relevant target and the sensor's lane the only one;
// from the standing car, the Lead moving off has DynProp 4.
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

TEST(DemoRadar, LeadAheadAndParkedCar)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demoradar_", root, proj, out);
    kstest::storeToo(proj / "Data/TestRun/DemoTraffic", "Sensor.Radar.RA.* Car.Fr1.tx");
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoTraffic", 9);
    ASSERT_GT(e.n, 8000u);
    const auto &time = e["Time"], &rol = e["Sensor.Radar.RA.RolCount"], &nObj = e["Sensor.Radar.RA.nObj"],
               &id = e["Sensor.Radar.RA.Obj0.ObjId"], &vrel = e["Sensor.Radar.RA.Obj0.Vrel"],
               &dx = e["Sensor.Radar.RA.Obj0.DistX"], &len = e["Sensor.Radar.RA.Obj0.Length"],
               &lead = e["Traffic.Lead.tx"], &car = e["Car.Fr1.tx"], &relv = e["Sensor.Radar.RA.RelvTgt"],
               &lanesL = e["Sensor.Radar.RA.nLanesL"], &lanesR = e["Sensor.Radar.RA.nLanesR"],
               &dyn = e["Sensor.Radar.RA.Obj0.DynProp"];
    int pubs = 0;
    for (size_t i = 1; i < e.n; i++) {
        const double t = time[i];
        if (t < 0.1)
            continue;
        ASSERT_EQ(id[i], 16000000) << t;
        ASSERT_NEAR(vrel[i], 10, 0.01) << t;
        ASSERT_EQ(nObj[i], 2) << t;
        /* the Lead in the corridor is the relevant target (its slot); the sensor's own lane of
         * the right-hand list counts to the left, and no lane lies right of it */
        ASSERT_EQ(relv[i], 0) << t;
        ASSERT_EQ(lanesL[i], 1) << t;
        ASSERT_EQ(lanesR[i], 0) << t;
        /* the car stands: the Lead moving off counts as oncoming, whatever the jitter of the
         * sensor's velocity */
        ASSERT_EQ(dyn[i], 4) << t;
        if (rol[i] == rol[i - 1])
            continue;
        /* in a publication cycle: DistX is the centre of the estimated footprint anchored at the
         * Lead's rear (or the visible centre while the estimate is within 10 %), so that half
         * the length back is the rear, 3.6 m ahead of the car's origin */
        pubs++;
        ASSERT_NEAR(dx[i] - len[i] / 2, lead[i] - car[i] - 3.6, 0.21) << t;
    }
    EXPECT_EQ(pubs, 178);
    EXPECT_EQ(rol[e.at(8.0)] - rol[e.at(7.0)], 20);
    /* the Lead's rear 49.95 m along the road, the car's origin at s 0 (its rear wheels 0.1 m
     * ahead of it, on the road) and the radar 3.6 m ahead of it: 49.95 - 3.6 */
    EXPECT_NEAR(lead[e.at(2.0)] - car[e.at(2.0)] - 3.6, 46.35, 0.05);
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

/* Two runs with DemoTraffic's RandomSeed (42) write the same result file. */
TEST(DemoRadar, SameSeedSameResultFile)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demoradarseed_", root, proj, out);
    kstest::storeToo(proj / "Data/TestRun/DemoTraffic", "Sensor.Radar.RA.*");
    std::string first;
    for (int run = 0; run < 2; run++) {
        const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoTraffic", 3);
        ASSERT_GT(e.n, 2900u);
        std::string data;
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            for (const auto& f : fs::directory_iterator(host.path(), ec))
                if (f.path().extension() == ".erg")
                    data = kstest::readFile(f.path());
        ASSERT_FALSE(data.empty());
        if (run == 0)
            first = data;
        else
            EXPECT_TRUE(data == first) << "result files differ";
    }
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
