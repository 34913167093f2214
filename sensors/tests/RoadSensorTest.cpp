/* The road sensor on the demo road: the preview along the route and its path against the oracle
 * (straight, arc, beyond the ends), the lanes there, the count and mode keys, wrapping on a
 * closed route, the viewer message, parking the quantities at the end and the sensor at the
 * vehicle. */
#include "sensors/RoadSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "vehicle/BodyFrame.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> sent;
tBodyFrame fr1;

class RoadSensorTest : public ::testing::Test {
protected:
    tInfo* tr = nullptr;
    tInfo* vhcl = nullptr;
    void SetUp() override
    {
        Env_Init();
        Log_Reset();
        DDict_Init();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_EXAMPLES "/demo/Data");
        SimCore.TestRunInf = tr = InfoCreate();
        SimCore.SimParam = InfoCreate();
        SimCore.VehicleInf = vhcl = InfoCreate();
        InfoSetString(tr, "FileIdent", "Kestrion-TestRun 9");
        InfoSetString(tr, "Road.FName", "DemoRoad");
        ASSERT_EQ(Env_New(), 0);
        ASSERT_GE(Env.Route.ObjId, 0);
        ASSERT_EQ(BodyFrame_Init(), 0);
        fr1 = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &fr1), nullptr);
        fr1.Tr2Fr0[0] = fr1.Tr2Fr0[4] = fr1.Tr2Fr0[8] = 1;
        ASSERT_EQ(RoadSensor_Init(), 0);
        sent.clear();
        Anim_InvalidateMsgs();
        Anim_SetSendHook([](int, const void* data, int size) {
            const auto* p = static_cast<const uint8_t*>(data);
            sent.emplace_back(p, p + size);
        });
        SimCore.State = SCState_Simulate;
        Vehicle.sRoad = 1.9;
        Vehicle.tRoad = -1.75;
        Vehicle.Yaw = 0;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        RoadSensor_Cleanup();
        BodyFrame_Cleanup();
        Env_Cleanup();
        InfoDestroy(tr);
        InfoDestroy(vhcl);
        InfoDestroy(SimCore.SimParam);
        SimCore.TestRunInf = SimCore.SimParam = SimCore.VehicleInf = nullptr;
        SimCore.Dir.Data[0] = 0;
        Vehicle = tVehicle{};
        DDict_Cleanup();
    }
    void set(const std::string& k, const std::string& v) { InfoSetString(vhcl, k.c_str(), v.c_str()); }
    /* One sensor "RS" along the route with the preview distance. */
    void alongRoute(double dist, const char* mode = "AlongRoute")
    {
        set("Sensor.Road.N", "1");
        set("Sensor.Road.0.name", "RS");
        set("Sensor.Road.0.PreviewMode", mode);
        set("Sensor.Road.0.PreviewDist", std::to_string(dist));
    }
    std::vector<std::vector<uint8_t>> msgs20() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : sent)
            if (m.size() >= 2 && m[0] == 0 && m[1] == 20)
                out.push_back(m);
        return out;
    }
};

std::vector<std::vector<double>> readRows(const std::string& file)
{
    std::ifstream f(file);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream is(line);
        std::vector<double> w;
        for (double x; is >> x;)
            w.push_back(x);
        rows.push_back(w);
    }
    return rows;
}

/* Route and path blocks on the straight, the arc, the last straight and clamped at both ends of
 * the open route: points within 1 cm, curvatures within 0.5 %, angles within 1e-3 rad. */
TEST_F(RoadSensorTest, PreviewAlongRouteAndPathMeetsTheOracle)
{
    const auto rows = readRows(KS_TEST_DATA_DIR "/roadsensor_preview.csv");
    ASSERT_EQ(rows.size(), 6u);
    alongRoute(0);
    ASSERT_EQ(RoadSensor_New(vhcl), 0);
    ASSERT_EQ(RoadSensorCount, 1);
    tRoadSensor& rs = RoadSensor[0];
    for (const auto& w : rows) {
        SCOPED_TRACE(w[0]);
        Vehicle.sRoad = w[0];
        Vehicle.tRoad = w[1];
        Vehicle.Yaw = w[2];
        rs.PreviewDist = w[3];
        ASSERT_EQ(RoadSensor_Calc(0.001), 0);
        EXPECT_EQ(rs.onRoad, 1);
        EXPECT_NEAR(rs.sPreview, w[4], 1e-9);
        const tRoadSensorBlock* b[2] = {&rs.Route, &rs.Path};
        for (int k = 0; k < 2; k++) {
            const double* e = &w[5 + 5 * k];
            EXPECT_NEAR(b[k]->t[0], e[0], 0.01) << k;
            EXPECT_NEAR(b[k]->t[1], e[1], 0.01) << k;
            EXPECT_NEAR(b[k]->CurveXY, e[2], 0.005 * e[2] + 1e-9) << k;
            EXPECT_NEAR(b[k]->DevAng, e[3], 1e-3) << k;
            EXPECT_NEAR(b[k]->DevDist, e[4], 1e-3) << k;
            EXPECT_NEAR(b[k]->ez[2], 1, 1e-9) << k;   /* flat road */
        }
        /* lanes at the path: the right lane, the opposite lane on its left, none on its right */
        EXPECT_EQ(rs.Lane.Act.LaneId, 0);
        EXPECT_EQ(rs.Lane.Act.isRight, 1);
        EXPECT_NEAR(rs.Lane.Act.Width, 3.5, 1e-9);
        EXPECT_NEAR(rs.Lane.Act.tMidLane, -1.75, 1e-9);
        EXPECT_EQ(rs.Lane.OnLeft.LaneId, 0);
        EXPECT_EQ(rs.Lane.OnLeft.isRight, 0);
        EXPECT_NEAR(rs.Lane.OnLeft.tMidLane, 1.75, 1e-9);
        EXPECT_EQ(rs.Lane.OnRight.LaneId, -1);
        EXPECT_EQ(rs.Lane.Layout.nLeft, 1);
        EXPECT_EQ(rs.Lane.Layout.nRight, 1);
    }
    EXPECT_EQ(RoadSensor_FindByName("RS"), 0);
    EXPECT_EQ(RoadSensor_FindByName("rs"), -1);
    EXPECT_EQ(RoadSensor_GetByIdx(0), &rs);
    EXPECT_EQ(RoadSensor_GetByIdx(1), nullptr);
}

/* A closed route wraps the preview at both ends; outside Simulate nothing is computed. */
TEST_F(RoadSensorTest, ClosedRouteWrapsAndOnlySimulateComputes)
{
    alongRoute(100);
    ASSERT_EQ(RoadSensor_New(vhcl), 0);
    tRoadSensor& rs = RoadSensor[0];
    const double L = Env.Route.Length;
    Env.Route.Closed = 1;
    Vehicle.sRoad = L - 30;
    RoadSensor_Calc(0.001);
    EXPECT_NEAR(rs.sPreview, 70, 1e-9);
    rs.PreviewDist = -50;
    Vehicle.sRoad = 20;
    RoadSensor_Calc(0.001);
    EXPECT_NEAR(rs.sPreview, L - 30, 1e-9);
    Env.Route.Closed = 0;
    SimCore.State = SCState_Idle;
    Vehicle.sRoad = 100;
    RoadSensor_Calc(0.001);
    EXPECT_NEAR(rs.sPreview, L - 30, 1e-9);
}

/* The count and mode keys: none (also negative) makes nothing; "AlongRoad" is "AlongRoute";
 * modes are case-sensitive. */
TEST_F(RoadSensorTest, CountAndModeKeys)
{
    for (const char* n : {"0", "-3"}) {
        set("Sensor.Road.N", n);
        EXPECT_EQ(RoadSensor_New(vhcl), 0);
        EXPECT_EQ(RoadSensorCount, 0);
        EXPECT_TRUE(msgs20().empty());
        EXPECT_EQ(DDictFind("Sensor.Road.RS.PreviewDist"), nullptr);
    }
    alongRoute(250, "AlongRoad");
    ASSERT_EQ(RoadSensor_New(vhcl), 0);
    EXPECT_EQ(RoadSensor[0].PreviewMode, 0);
    RoadSensor_Delete();
    Log_Reset();
    alongRoute(250, "alongroute");
    EXPECT_EQ(RoadSensor_New(vhcl), -1);
    EXPECT_EQ(RoadSensorCount, 0);
    EXPECT_EQ(Log_nError, 1);
}

/* The viewer's message: id 20, count, mode and seven zeros per sensor, the names. */
TEST_F(RoadSensorTest, ViewerMessageAndParkedQuantities)
{
    alongRoute(250);
    ASSERT_EQ(RoadSensor_New(vhcl), 0);
    const auto m = msgs20();
    ASSERT_EQ(m.size(), 1u);
    const std::vector<uint8_t> want = {0x00, 0x14, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'S', 0};
    EXPECT_EQ(m[0], want);
    tDDictEntry* e = DDictFind("Sensor.Road.RS.Lane.Act.Width");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Addr, &RoadSensor[0].Lane.Act.Width);
    ASSERT_NE(DDictFind("Sensor.Road.RS.Route.tx"), nullptr);
    ASSERT_NE(DDictFind("Sensor.Road.RS.Path.CurveXY"), nullptr);
    RoadSensor_Delete();
    e = DDictFind("Sensor.Road.RS.Lane.Act.Width");
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->Addr, &RoadSensor[0].Lane.Act.Width);   /* parked, not into the cleared record */
    EXPECT_EQ(RoadSensorCount, 0);
    EXPECT_EQ(RoadSensor[0].RMarkerAttrib[31], -1);
}

/* More sensors than the room for 5: the arrays grow; every one is evaluated. */
TEST_F(RoadSensorTest, SixSensorsGrowTheArrays)
{
    set("Sensor.Road.N", "6");
    for (int i = 0; i < 6; i++) {
        const std::string k = "Sensor.Road." + std::to_string(i);
        set(k + ".name", "S" + std::to_string(i));
        set(k + ".PreviewDist", std::to_string(10 * i));
    }
    ASSERT_EQ(RoadSensor_New(vhcl), 0);
    ASSERT_EQ(RoadSensorCount, 6);
    RoadSensor_Calc(0.001);
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(RoadSensor[i].Route.t[0], 1.9 + 10 * i, 1e-6) << i;
    ASSERT_EQ(msgs20().size(), 1u);
    EXPECT_EQ(msgs20()[0].size(), 4u + 8 * 6 + 6 * 3);
}

/* At the vehicle: the point PreviewDist ahead of the mount towards rot_z; a change of the
 * distance moves it from the next cycle on; off the road only onRoad drops. */
TEST_F(RoadSensorTest, AtTheVehicle)
{
    set("Sensor.Road.N", "1");
    set("Sensor.Road.0.name", "RV");
    set("Sensor.Road.0.PreviewMode", "AlongVhcl");
    set("Sensor.Road.0.PreviewDist", "5");
    set("Sensor.Road.0.pos", "2 -1.75 0.5");
    set("Sensor.Road.0.rot_z", "90");
    ASSERT_EQ(RoadSensor_New(vhcl), 0);
    tRoadSensor& rs = RoadSensor[0];
    fr1.CycleNo = static_cast<int32_t>(SimCore.CycleNo);   /* the frame is current */
    RoadSensor_Calc(0.001);
    EXPECT_EQ(rs.onRoad, 1);
    EXPECT_NEAR(rs.Pnt[0], 2, 1e-6);
    EXPECT_NEAR(rs.Pnt[1], -1.75 + 5, 1e-6);
    rs.PreviewDist = 1.0;
    RoadSensor_Calc(0.001);
    EXPECT_EQ(rs.onRoad, 1);
    EXPECT_NEAR(rs.Pnt[1], -0.75, 1e-6);
    EXPECT_NEAR(rs.Normal[2], 1, 1e-9);
    rs.PreviewDist = 500;
    RoadSensor_Calc(0.001);
    EXPECT_EQ(rs.onRoad, 0);
    EXPECT_NEAR(rs.Pnt[1], -0.75, 1e-6);   /* kept */
}

} // namespace
