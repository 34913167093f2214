// The ideal sensors in whole demo runs: the radar "OS" of DemoCarSensors in DemoTraffic (its
// target, the nearer detected car, its nearest point and range rate against the geometry of the
// stored poses; once the Lead passes the parked car, the parked car is nearer), the
// collision sensor in DemoCrash against the overlap of the two boxes, and the slip-angle and an
// inertial sensor of DemoCar against the car's own motion in DemoRun and SteadyTurn, and the
// free-space, traffic-sign and line sensors of DemoCarSensors in DemoTraffic against the stored
// poses, the road's sign list and the dashed centre line.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "app/tests/StoreQuants.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(DemoSensors, RadarFollowsTheLeadThenThePark)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demosens_", root, proj, out);
    kstest::storeToo(proj / "Data/TestRun/DemoTraffic", "Car.Fr1.tx Car.Fr1.ty Car.Fr1.tz Sensor.Object.OS.*");
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoTraffic", 25);
    ASSERT_GT(e.n, 20000u);
    const auto &time = e["Time"], &id = e["Sensor.Object.OS.relvTgt.ObjId"], &dtct = e["Sensor.Object.OS.relvTgt.dtct"],
               &ds = e["Sensor.Object.OS.relvTgt.NearPnt.ds_p"], &dv = e["Sensor.Object.OS.relvTgt.NearPnt.dv_p"],
               &stamp = e["Sensor.Object.OS.TimeStamp"], &leadX = e["Traffic.Lead.tx"], &carX = e["Car.Fr1.tx"],
               &lvl = e["Traffic.Lead.DetectLevel"], &plvl = e["Traffic.Parked.DetectLevel"],
               &parkX = e["Traffic.Parked.tx"], &parkY = e["Traffic.Parked.ty"], &carY = e["Car.Fr1.ty"],
               &carZ = e["Car.Fr1.tz"], &leadY = e["Traffic.Lead.ty"], &leadZ = e["Traffic.Lead.tz"],
               &parkZ = e["Traffic.Parked.tz"];
    int nUpdates = 0, nLead = 0, nParked = 0;
    for (size_t i = 1; i < e.n; i++) {
        if (time[i] < 0.05 || stamp[i] == stamp[i - 1])
            continue;   /* checked at each update */
        nUpdates++;
        /* The sensor 3.6 m ahead of Fr1 and 0.5 m up; both cars stand straight on the road, so
         * the nearest point of each is on its rear face (y +-0.85, z 0.2 to 1.4 above the road,
         * its frame at mid height 0.8). */
        const double sx = carX[i] + 3.6, sy = carY[i], sz = carZ[i] + 0.5;
        auto rearDist = [&](double x, double y, double zMid) {
            const double dy = std::max(0.0, std::fabs(y - sy) - 0.85);
            const double dz = std::max(0.0, std::max(zMid - 0.6 - sz, sz - (zMid + 0.6)));
            return std::sqrt((x - sx) * (x - sx) + dy * dy + dz * dz);
        };
        const double dLead = rearDist(leadX[i], leadY[i], leadZ[i]);
        const double dPark = rearDist(parkX[i], parkY[i], parkZ[i]);
        if (std::fabs(dLead - 150) < 0.2 || std::fabs(dLead - dPark) < 0.05)
            continue;   /* the range edge or a tie within an update */
        ASSERT_EQ(dtct[i], 1) << time[i];
        const bool lead = dLead < 150 && dLead < dPark;
        ASSERT_EQ(id[i], lead ? 16000000 : 16000001) << time[i];
        ASSERT_NEAR(ds[i], lead ? dLead : dPark, 0.005) << time[i];
        ASSERT_EQ(lvl[i], lead ? 2 : dLead < 150 ? 1 : 0) << time[i];
        ASSERT_EQ(plvl[i], lead ? 1 : 2) << time[i];
        if (lead && time[i] > 0.5 && time[i] < 9.9) {
            ASSERT_NEAR(dv[i], 10.0, 0.05) << time[i];
        }
        (lead ? nLead : nParked)++;
    }
    EXPECT_GT(nUpdates, 2400);
    EXPECT_GT(nLead, 500);
    EXPECT_GT(nParked, 1000);
    /* the car stands at s 0 (its rear wheels, 0.1 m ahead of its origin, on the road): 50 - 3.6 */
    EXPECT_NEAR(ds[e.at(2.0)], 46.4, 0.2);
    EXPECT_EQ(id[e.at(2.0)], 16000000);
    EXPECT_EQ(id[e.at(12.75)], 16000001);
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

TEST(DemoSensors, FreeSpaceSignsAndLinesInDemoTraffic)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demofsl_", root, proj, out);
    kstest::storeToo(proj / "Data/TestRun/DemoTraffic",
             "Car.Fr1.tx Car.Fr1.ty Car.Fr1.tz Sensor.TSign.TS.* Sensor.Line.LN.* Sensor.FSpace.FS.*");
    /* the sign of the road's own list: its position and id */
    tRoad* road = RoadNew();
    ASSERT_EQ(RoadReadFile(road, (proj / "Data/Road/DemoRoad").c_str()), 0);
    tRoadTrfSignInfo* signs = nullptr;
    ASSERT_EQ(RoadGetTrfSignList(road, -1, &signs), 1);
    const tRoadTrfSignInfo sign = signs[0];
    free(signs);
    RoadDelete(road);
    EXPECT_STREQ(sign.Type, "SpeedLimit");
    EXPECT_STREQ(sign.Value, "50");

    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoTraffic", 25);
    ASSERT_GT(e.n, 20000u);
    const auto &time = e["Time"], &carX = e["Car.Fr1.tx"], &carY = e["Car.Fr1.ty"], &carZ = e["Car.Fr1.tz"],
               &nSign = e["Sensor.TSign.TS.nSign"], &signId = e["Sensor.TSign.TS.0.ObjId"],
               &signDs = e["Sensor.TSign.TS.0.ds"], &nLeft = e["Sensor.Line.LN.nLine_Left"],
               &nRight = e["Sensor.Line.LN.nLine_Right"], &lineId = e["Sensor.Line.LN.LLines.1.Id"],
               &leadX = e["Traffic.Lead.tx"], &parkX = e["Traffic.Parked.tx"], &parkY = e["Traffic.Parked.ty"];
    /* the sensors stand on the first straight with the car (flat, heading east) */
    for (double t : {0.5, 2.0, 12.0, 24.0}) {
        const size_t i = e.at(t);
        const double dx = sign.Pos[0] - (carX[i] + 3.6), dy = sign.Pos[1] - carY[i], dz = sign.Pos[2] - (carZ[i] + 1.2);
        EXPECT_EQ(nSign[i], 1) << t;
        EXPECT_EQ(signId[i], sign.ObjId) << t;
        EXPECT_NEAR(signDs[i], std::sqrt(dx * dx + dy * dy + dz * dz), 0.01) << t;
        EXPECT_EQ(nLeft[i], 1) << t;
        EXPECT_EQ(nRight[i], 0) << t;
        EXPECT_GE(lineId[i], 0) << t;
    }
    /* the sign about 100 m along the road, the sensor at 3.6 m */
    EXPECT_NEAR(signDs[e.at(2.0)], 96.4, 0.1);

    /* free space: the Lead's rear face fills the two middle segments until it leaves the 100 m
     * range, then the parked car in the left lane is the nearest in segment 2 */
    auto segDist = [&](int j, size_t i) {
        const std::string p = "Sensor.FSpace.FS.Segm." + std::to_string(j) + ".ds.";
        const double x = e[p + "x"][i], y = e[p + "y"][i], z = e[p + "z"][i];
        return std::sqrt(x * x + y * y + z * z);
    };
    auto segId = [&](int j, size_t i) { return e["Sensor.FSpace.FS.Segm." + std::to_string(j) + ".ObjId"][i]; };
    const size_t i2 = e.at(2.0);
    for (int j : {2, 3}) {
        EXPECT_EQ(segId(j, i2), 16000000) << j;
        EXPECT_NEAR(segDist(j, i2), leadX[i2] - (carX[i2] + 3.6), 0.05) << j;
    }
    for (int j : {0, 1, 4, 5}) {
        EXPECT_EQ(segId(j, i2), -1) << j;
        EXPECT_EQ(segDist(j, i2), 0) << j;
    }
    double tLeave = -1;
    for (size_t i = 1; i < e.n && tLeave < 0; i++)
        if (leadX[i] - (carX[i] + 3.6) > 100 && time[i] > 1)
            tLeave = time[i];
    /* the Lead's rear (30 m + 10 m/s from the first cycle) passes 3.6 + 100 m */
    EXPECT_NEAR(tLeave, 7.365, 0.05);
    const size_t iAfter = e.at(tLeave + 0.2);
    EXPECT_EQ(segId(2, iAfter), 16000001);
    EXPECT_EQ(segId(3, iAfter), -1);
    /* the parked car's rear face, 0.85 m to the right of its middle in the left lane */
    const double px = parkX[iAfter] - (carX[iAfter] + 3.6), py = parkY[iAfter] - 0.85 - carY[iAfter];
    EXPECT_NEAR(segDist(2, iAfter), std::hypot(px, py), 0.05);
    /* hypot(100 - 3.6, 1.75 - 0.85 + 1.75) */
    EXPECT_NEAR(segDist(2, iAfter), 96.44, 0.05);

    /* with a range of 90 m the sign 96 m away is out of reach */
    const fs::path veh = proj / "Data/Vehicle/DemoCarSensors";
    std::string v = kstest::readFile(veh);
    const std::string key = "Sensor.TSign.0.range = 120";
    ASSERT_NE(v.find(key), std::string::npos);
    v.replace(v.find(key), key.size(), "Sensor.TSign.0.range = 90");
    std::ofstream(veh, std::ios::binary) << v;
    const kstest::Erg e90 = kstest::runToErg(root, proj, out, "DemoTraffic", 3);
    ASSERT_GT(e90.n, 2000u);
    EXPECT_EQ(e90["Sensor.TSign.TS.nSign"][e90.at(2.0)], 0);
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

TEST(DemoSensors, CollisionWithTheObstacle)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_democrash_", root, proj, out);
    kstest::storeToo(proj / "Data/TestRun/DemoCrash", "PylonDetect.*");
    std::ofstream(proj / "Data/TestRun/DemoCrash", std::ios::app) << "PylonDetect.Log = Sim\n";
    auto pylonHits = [&] {
        const std::string log = kstest::firstLog(proj);
        int hits = 0;
        for (size_t at = log.find("Pylon 0 "); at != std::string::npos; at = log.find("Pylon 0 ", at + 1))
            hits += log.compare(at, 14, "Pylon 0 L hit,") == 0 || log.compare(at, 14, "Pylon 0 R hit,") == 0;
        return hits;
    };
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoCrash", 8);
    ASSERT_GT(e.n, 7000u);
    /* the gate at s 20 m: its pylons 2.0 m apart; the skin, 1.78 m wide on the lane's centre,
     * passes it clear */
    EXPECT_EQ(e["PylonDetect.MaxJutOut"][e.n - 1], 0);
    EXPECT_EQ(pylonHits(), 0) << kstest::firstLog(proj);
    const auto &time = e["Time"], &count = e["Sensor.Collision.Vhcl.Fr1.Count"], &id = e["Sensor.Collision.Vhcl.Fr1.ObjId"],
               &cx = e["Car.Fr1.tx"], &cz = e["Car.Fr1.tz"], &ox = e["Traffic.Obstacle.tx"], &oz = e["Traffic.Obstacle.tz"];
    /* boxes: the skin x -0.65 .. 3.6, z 0.2 .. 1.45 on Fr1; the obstacle 4.1 m from its rear,
     * 1.2 m high about its frame; both on the road's straight centre line */
    auto overlap = [&](size_t i) {
        const bool x = cx[i] + 3.6 >= ox[i] && cx[i] - 0.65 <= ox[i] + 4.1;
        const bool z = cz[i] + 1.45 >= oz[i] - 0.6 && cz[i] + 0.2 <= oz[i] + 0.6;
        return x && z;
    };
    /* The skin (4.25 x 1.78 m) is longer and wider than the obstacle (4.1 x 1.7 m): for 0.15 m
     * of travel it encloses the obstacle's footprint and no face of one crosses a face of the
     * other; the contact lasts through it and counts once. */
    auto encloses = [&](size_t i) { return cx[i] + 3.6 >= ox[i] + 4.1 && cx[i] - 0.65 <= ox[i]; };
    long first = -1, firstCount = -1, last = -1;
    int enclosed = 0;
    for (size_t i = 0; i < e.n; i++) {
        if (overlap(i)) {
            if (first < 0)
                first = static_cast<long>(i);
            last = static_cast<long>(i);
        }
        enclosed += encloses(i);
        if (firstCount < 0 && count[i] == 1)
            firstCount = static_cast<long>(i);
    }
    ASSERT_GE(first, 0);
    ASSERT_GE(firstCount, 0);
    EXPECT_LE(std::labs(firstCount - first), 1) << time[first] << " " << time[firstCount];
    EXPECT_NEAR(enclosed, 16, 1);   /* 0.15 m at 9.4 m/s */
    for (long i = first + 1; i < last; i++)
        ASSERT_EQ(id[static_cast<size_t>(i)], 16000000) << time[static_cast<size_t>(i)];
    for (size_t i = static_cast<size_t>(last) + 2; i < e.n; i++)
        ASSERT_EQ(id[i], -1) << time[i];
    EXPECT_EQ(count[e.n - 1], 1);

    /* a skin 2.24 m wide juts out of the gate by 0.12 m on each side: both pylons are hit,
     * one PylonHit note with each log line */
    {
        const fs::path veh = proj / "Data/Vehicle/DemoCarSensors";
        std::string v = kstest::readFile(veh);
        ASSERT_EQ(v.find("Vehicle.OuterSkin"), std::string::npos);
        v += "Vehicle.OuterSkin = -0.65 1.12 0.2 3.6 -1.12 1.45\n";
        std::ofstream(veh, std::ios::binary) << v;
    }
    const kstest::Erg w = kstest::runToErg(root, proj, out, "DemoCrash", 3);
    ASSERT_GT(w.n, 2000u);
    EXPECT_NEAR(w["PylonDetect.MaxJutOut"][w.n - 1], 0.12, 0.02);
    EXPECT_EQ(pylonHits(), 2) << kstest::firstLog(proj);
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

TEST(DemoSensors, SlipAngleAndInertialSensorFollowTheCar)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_demosangle_", root, proj, out);
    {
        /* an inertial sensor at the body's centre of mass */
        std::ofstream v(proj / "Data/Vehicle/DemoCar", std::ios::app);
        v << "Sensor.Inertial.N = 1\nSensor.Inertial.0.name = CoM\nSensor.Inertial.0.pos = 1.0 0 0.7\n";
    }
    kstest::storeToo(proj / "Data/TestRun/DemoRun", "Sensor.SAngle.A00.Ang Car.vx");
    kstest::storeToo(proj / "Data/TestRun/SteadyTurn",
             "Sensor.SAngle.A00.Ang Sensor.Inertial.CoM.* Car.Fr1.vx Car.Fr1.vy Car.Fr1.vz Car.Fr1.rx Car.Fr1.ry Car.Fr1.rz");
    {
        const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoRun", 2);
        ASSERT_GT(e.n, 1000u);
        const auto& ang = e["Sensor.SAngle.A00.Ang"];
        for (size_t i = 0; i < e.n; i++)
            ASSERT_EQ(ang[i], 0) << i;
    }
    const kstest::Erg e = kstest::runToErg(root, proj, out, "SteadyTurn", -1);
    ASSERT_GT(e.n, 7000u);
    const auto &time = e["Time"], &ang = e["Sensor.SAngle.A00.Ang"], &vx = e["Car.Fr1.vx"], &vy = e["Car.Fr1.vy"],
               &vz = e["Car.Fr1.vz"], &rx = e["Car.Fr1.rx"], &ry = e["Car.Fr1.ry"], &rz = e["Car.Fr1.rz"],
               &yawRate = e["Car.YawRate"], &ax = e["Sensor.Inertial.CoM.Acc_0.x"], &ay = e["Sensor.Inertial.CoM.Acc_0.y"],
               &ivx = e["Sensor.Inertial.CoM.Vel_0.x"], &ivy = e["Sensor.Inertial.CoM.Vel_0.y"];
    int n = 0;
    for (size_t i = 0; i < e.n; i++) {
        if (time[i] < 0.2)
            continue;
        /* the point (1, 0, 0.7) of Fr1: v + w x R r, in Fr1 axes; w about the vertical */
        const double cx = std::cos(rx[i]), sx = std::sin(rx[i]), cy = std::cos(ry[i]), sy = std::sin(ry[i]);
        const double cz = std::cos(rz[i]), sz = std::sin(rz[i]);
        const double R[9] = {cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz,
                             cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz,
                             -sy,     sx * cy,                cx * cy};
        const double r[3] = {1, 0, 0.7};
        double Rr[3];
        for (int k = 0; k < 3; k++)
            Rr[k] = R[k * 3] * r[0] + R[k * 3 + 1] * r[1] + R[k * 3 + 2] * r[2];
        const double w = yawRate[i];
        const double v0[3] = {vx[i] - w * Rr[1], vy[i] + w * Rr[0], vz[i]};
        const double v1x = R[0] * v0[0] + R[3] * v0[1] + R[6] * v0[2];
        const double v1y = R[1] * v0[0] + R[4] * v0[1] + R[7] * v0[2];
        ASSERT_NEAR(ang[i], std::atan2(v1y, v1x), 0.002) << time[i];
        if (time[i] > 4) {
            const double v = std::hypot(ivx[i], ivy[i]);
            ASSERT_NEAR(std::hypot(ax[i], ay[i]), v * std::fabs(yawRate[i]), 0.03 * v * std::fabs(yawRate[i])) << time[i];
        }
        n++;
    }
    EXPECT_GT(n, 7000);
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
