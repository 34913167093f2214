/* The object sensor on hand-placed traffic boxes: parameter limits and messages, update rate and
 * start offset, no traffic, the observation radius, ties, the nearest point and its range rate,
 * the image area behind the sensor, lane tracking on a trailer and the viewer message. */
#include "sensors/ObjectSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/objectSensorInt.h"
#include "sensors/tests/sensorTrafficTestUtil.h"
#include "traffic/Contour.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the object sensor against a vehicle frame and traffic boxes that the tests set by hand,
// with no road or driving car behind them. A test writes sensor keys into an info set, places
// boxes, calls ObjectSensor_New to build the sensors from the keys, and may then step the clock
// with cycles(). Results are read from the ObjectSensor array and, for one box, through
// ObjectSensor_GetObjByIdx. Simulation core, traffic list and frame are global, so SetUp builds
// them afresh and TearDown resets them. Viewer messages end up in this vector through the send
// hook.
std::vector<std::vector<uint8_t>> objSensMsgs;
// Registered by address and changed by the tests afterwards, so it lives at file scope and is
// zeroed again in SetUp.
tBodyFrame objSensFr1;

class ObjectSensorTest : public ::testing::Test {
protected:
    tInfo* vhcl = nullptr;
    tInfo* trl = nullptr;
    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        SimCore.VehicleInf = vhcl = InfoCreate();
        SimCore.CycPerSec = 1000;
        SimCore.Time = 0;
        ASSERT_EQ(BodyFrame_Init(), 0);
        objSensFr1 = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &objSensFr1), nullptr);
        // Elements 0, 4 and 8 are the diagonal of the 3x3 matrix. With the rest zeroed this is the
        // identity at the origin, so a box placed at x 20 is 20 m ahead of a sensor at position 0.
        objSensFr1.Tr2Fr0[0] = objSensFr1.Tr2Fr0[4] = objSensFr1.Tr2Fr0[8] = 1;
        ASSERT_EQ(Traffic_Init(), 0);
        Traffic.nObjs = 0;
        ASSERT_EQ(ObjectSensor_Init(), 0);
        objSensMsgs.clear();
        Anim_InvalidateMsgs();
        Anim_SetSendHook([](int, const void* data, int size) {
            const auto* p = static_cast<const uint8_t*>(data);
            // Copies the bytes, so the checks don't depend on the sender's buffer after the call.
            objSensMsgs.emplace_back(p, p + size);
        });
        SimCore.State = SCState_Idle;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        ObjectSensor_Cleanup();
        sensortest::freeTrafficObjects();
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        BodyFrame_Cleanup();
        InfoDestroy(vhcl);
        InfoDestroy(trl);
        // The info sets are destroyed by now, so the global pointers to them must not survive into
        // the next test.
        SimCore.VehicleInf = SimCore.TrailerInf[0] = nullptr;
        SimCore.nTrailer = 0;
        DDict_Cleanup();
    }
    // Writes to the vehicle's info set unless another one, such as the trailer's, is passed.
    void set(const std::string& k, const std::string& v, tInfo* inf = nullptr)
    {
        InfoSetString(inf ? inf : vhcl, k.c_str(), v.c_str());
    }
    /* One sensor "OS" at the origin looking along x. */
    void sensor(const std::string& extra_range = "150", tInfo* inf = nullptr)
    {
        set("Sensor.Object.N", "1", inf);
        set("Sensor.Object.0.name", "OS", inf);
        set("Sensor.Object.0.pos", "0 0 0", inf);
        set("Sensor.Object.0.rot", "0 0 0", inf);
        set("Sensor.Object.0.range", extra_range, inf);
        set("Sensor.Object.0.alpha", "20", inf);
        set("Sensor.Object.0.theta", "10", inf);
        set("Sensor.Object.0.tracking", "ClosestObject", inf);
        set("Sensor.Object.0.UpdRate", "1000", inf);
    }
    /* A box of length l, width w, height h with its rear end's centre at (x, y, 0), along x. */
    void box(int i, double x, double y, double l = 4, double w = 2, double h = 1.5)
    {
        tTrafficObj* t = sensortest::putBox(i, x, y, l, w, h);
        ASSERT_NE(t, nullptr);
        std::snprintf(t->Name, sizeof t->Name, "B%d", i);
        t->Width = w;
        t->Height = h;
        t->Length = l;
    }
    // Runs n sensor cycles of 1 ms in the Simulate state and leaves that state set.
    void cycles(int n)
    {
        SimCore.State = SCState_Simulate;
        for (int i = 0; i < n; i++) {
            SimCore.CycleNo++;
            objSensFr1.CycleNo = -1;
            ObjectSensor_Calc(0.001);
            // Time moves on after the calculation, so the first cycle still sees the start time
            // and the n-th sees start + (n - 1) ms.
            SimCore.Time += 0.001;
        }
    }
    std::string log() const { return Log_MemoryText(); }
};

TEST_F(ObjectSensorTest, ApertureAndUpdateRateLimits)
{
    // A result of 0 means the value is corrected or the mode switched off and the sensor still
    // exists; -1 means the start is refused.
    const struct { const char* key; const char* value; int result; const char* msg; } rows[] = {
        {"alpha", "200", 0, "Vehicle ObjectSensor 0: max. horizontal aperture is 180deg. Value is limited to 180deg"},
        {"alpha", "0", -1, "Vehicle ObjectSensor 0: horizontal aperture must have a positive non-zero value"},
        {"theta", "-1", -1, "Vehicle ObjectSensor 0: vertical aperture must have a positive non-zero value"},
        {"range", "0", -1, "Vehicle ObjectSensor 0: sensor range must have a positive non-zero value"},
        {"tracking", "Sideways", 0, "Vehicle ObjectSensor 0: Unknown target detection mode. Detection mode is disabled"},
    };
    for (const auto& r : rows) {
        Log_Reset();
        // Rewrites every basic key, so the bad value of the row before is gone and only one key is
        // wrong at a time.
        sensor();
        set(std::string("Sensor.Object.0.") + r.key, r.value);
        EXPECT_EQ(ObjectSensor_New(), r.result) << r.key;
        EXPECT_NE(log().find(r.msg), std::string::npos) << log();
        EXPECT_EQ(ObjectSensorCount, r.result == 0 ? 1 : 0);
    }
    sensor();
    set("Sensor.Object.0.alpha", "200");
    ASSERT_EQ(ObjectSensor_New(), 0);
    // The stored angle is half the aperture in radians: 200 is limited to 180 deg, half of it 90
    // deg. The expected value lies about 5e-8 below pi/2, and the tolerance of 1e-9 tells the two
    // apart.
    EXPECT_NEAR(ObjectSensor[0].alpha, 1.57079628, 1e-9);

    // At 1000 cycles per second, 2000 is cut to 1000 (each cycle) and 0 is raised to 1 (one update
    // in 1000 cycles). For 60 the quotient 16.67 is cut to 16 cycles.
    const struct { const char* rate; int updRate, nCycle; } rates[] = {{"2000", 1000, 1}, {"0", 1, 1000}, {"60", 60, 16}};
    for (const auto& r : rates) {
        sensor();
        set("Sensor.Object.0.UpdRate", r.rate);
        ASSERT_EQ(ObjectSensor_New(), 0);
        EXPECT_EQ(ObjectSensor[0].UpdRate, r.updRate) << r.rate;
        EXPECT_EQ(ObjectSensor_GetPrivByIdx(0)->nCycle, r.nCycle) << r.rate;
    }
}

TEST_F(ObjectSensorTest, StartOffsetAndTimeStampWithoutTraffic)
{
    sensor();
    set("Sensor.Object.0.UpdRate", "100");
    set("Sensor.Object.0.nCycleOffset", "3");
    // 100 updates per second at 1000 cycles per second make one update in 10 cycles, shifted by
    // the offset of 3.
    ASSERT_EQ(ObjectSensor_New(), 0);
    const tObjectSensor& os = ObjectSensor[0];
    std::vector<double> stamps;
    // Starting at 1.0 keeps the stamp of a real update apart from the 0 of a sensor that has not
    // run yet.
    SimCore.Time = 1.0;
    for (int i = 0; i < 15; i++) {
        cycles(1);
        stamps.push_back(os.TimeStamp);
    }
    /* cycles 1-3 wait, cycle 4 (time 1.003) updates, cycle 14 (1.013) again */
    EXPECT_EQ(stamps[2], 0);
    EXPECT_NEAR(stamps[3], 1.003, 1e-12);
    // Index 12 is cycle 13, the last one before the next update, so the old stamp must still
    // stand.
    EXPECT_NEAR(stamps[12], 1.003, 1e-12);
    EXPECT_NEAR(stamps[13], 1.013, 1e-12);
    /* no traffic: no target */
    EXPECT_EQ(os.relvTgtObjId, -1);
    EXPECT_EQ(os.relvTgt.ObjId, -1);
    EXPECT_EQ(os.dtct, 0);
}

TEST_F(ObjectSensorTest, ObservationRadiusIsTheLargestRangeInWholeMetres)
{
    sensor("100.7");
    // Inside the range of 100.7 m but outside the radius, which is cut to 100 m. Only the radius
    // can keep this box from being observed.
    box(0, 100.5, 0);
    ASSERT_EQ(ObjectSensor_New(), 0);
    EXPECT_EQ(ObjectSensor_ObservRadius(), 100);
    cycles(1);
    const tObjectSensorObj* o = ObjectSensor_GetObjByIdx(0, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->obsv, 0);
    // The distance stays 0 instead of 100.5 because the box is not observed; its id is filled in
    // all the same.
    EXPECT_EQ(o->RefPnt.ds_p, 0);
    EXPECT_EQ(o->ObjId, 16000000);
    EXPECT_EQ(ObjectSensor[0].dtct, 0);
    /* a radius below the range is raised to it */
    set("Sensor.Object.ObservRadius", "50");
    ASSERT_EQ(ObjectSensor_New(), 0);
    EXPECT_EQ(ObjectSensor_ObservRadius(), 100);
    EXPECT_NE(log().find("observation radius=100m is used instead"), std::string::npos);
}

TEST_F(ObjectSensorTest, NearestPointTargetAndTies)
{
    sensor();
    // Its near corner at (30, 4) is 7.6 deg off the axis, inside the half aperture of 10 deg, so
    // it is seen but farther away.
    box(0, 30, 5);    /* rear face at x 30, but off axis */
    box(1, 20, 0);    /* rear face at x 20 ahead */
    box(2, 20, -0.5);    /* same distance to its rear face, later index */
    ASSERT_EQ(ObjectSensor_New(), 0);
    Traffic_GetByIdx(1)->v_0[0] = 5;   /* receding at 5 m/s */
    cycles(1);
    const tObjectSensor& os = ObjectSensor[0];
    EXPECT_EQ(os.dtct, 1);
    // Ids are 16000000 plus the traffic index. Boxes 1 and 2 both cross the axis at x 20, and the
    // lower index wins the tie.
    EXPECT_EQ(os.relvTgtObjId, 16000001);
    EXPECT_NEAR(os.relvTgt.NearPnt.ds_p, 20, 1e-9);
    // The car stands still and the box moves straight away from it, so the range rate is the box's
    // full speed, positive when receding.
    EXPECT_NEAR(os.relvTgt.NearPnt.dv_p, 5, 1e-9);
    EXPECT_NEAR(os.relvTgt.NearPnt.ds[0], 20, 1e-9);
    // The chosen target gets level 2, the two other boxes level 1.
    EXPECT_EQ(Traffic_GetByIdx(1)->DetectLevel, 2);
    EXPECT_EQ(Traffic_GetByIdx(2)->DetectLevel, 1);
    EXPECT_EQ(Traffic_GetByIdx(0)->DetectLevel, 1);
    EXPECT_EQ(os.nObsv, 3);
    EXPECT_EQ(DDictFind("Sensor.Object.OS.relvTgt.NearPnt.ds_p") != nullptr, true);
}

TEST_F(ObjectSensorTest, RangeRateAtTheSensorPositionIsZero)
{
    sensor();
    set("Sensor.Object.0.CalcClass", "ReferencePoint");
    box(0, 0, 0);   /* the object's reference point is the sensor's position */
    ASSERT_EQ(ObjectSensor_New(), 0);
    Traffic_GetByIdx(0)->v_0[0] = 3;
    cycles(1);
    const tObjectSensorObj* o = ObjectSensor_GetObjByIdx(0, 0);
    EXPECT_EQ(o->RefPnt.ds_p, 0);
    // At distance 0 there is no line of sight to project the 3 m/s on, and a division by the
    // distance would give NaN.
    EXPECT_EQ(o->RefPnt.dv_p, 0);
    EXPECT_FALSE(std::isnan(o->RefPnt.dv_p));
}

TEST_F(ObjectSensorTest, ImageAreaBehindKeepsTheDefaults)
{
    sensor();
    set("Sensor.Object.0.CalcClass", "ImageArea");
    box(0, -10, 0);   /* wholly behind */
    box(1, 20, 0);    /* ahead on the axis */
    ASSERT_EQ(ObjectSensor_New(), 0);
    cycles(1);
    const tObjectSensorObj* b = ObjectSensor_GetObjByIdx(0, 0);
    // The box spans x -10 to -6 and is observed, as the radius counts in all directions, yet its
    // image values stay at the default of -2.
    EXPECT_EQ(b->obsv, 1);
    EXPECT_EQ(b->ImgArea_NearP, -2);
    EXPECT_EQ(b->ImgArea_LeftP, -2);
    EXPECT_EQ(b->ImgArea_RightP, -2);
    const tObjectSensorObj* a = ObjectSensor_GetObjByIdx(0, 1);
    EXPECT_NEAR(a->ImgArea_NearP, 0, 1e-9);
    /* its rear face spans y +-1 at 20 m: image -+1 / (20 tan 10 deg) */
    const double edge = 1 / (20 * std::tan(10 * M_PI / 180));
    // Left is negative in the image although y is positive to the left. The edge is 1 / (20 *
    // 0.1763) = 0.284, where 1 would be the border of the 20 deg aperture.
    EXPECT_NEAR(a->ImgArea_LeftP, -edge, 1e-6);
    EXPECT_NEAR(a->ImgArea_RightP, edge, 1e-6);
}

TEST_F(ObjectSensorTest, LaneTrackingPrefersTheObjectInTheLane)
{
    sensor();
    set("Sensor.Object.0.tracking", "LaneTracking");
    set("Sensor.Object.0.LaneWidth", "3");
    box(0, 15, 3.5);   /* nearer, in the lane to the left (y 2.5 .. 4.5) */
    box(1, 30, 0);     /* farther, ahead in the lane */
    ASSERT_EQ(ObjectSensor_New(), 0);
    cycles(1);
    const tObjectSensor& os = ObjectSensor[0];
    EXPECT_EQ(os.relvTgtObjId, 16000001);
    EXPECT_EQ(ObjectSensor_GetObjByIdx(0, 0)->InLane, 0);
    EXPECT_EQ(ObjectSensor_GetObjByIdx(0, 1)->InLane, 1);
    // The edge at y 2.5 is 9.5 deg off the axis, under the half aperture of 10. The nearer box is
    // thus detected and loses only because it is outside the lane.
    EXPECT_EQ(ObjectSensor_GetObjByIdx(0, 0)->dtct, 1);
    // A straight lane is reported as 1e-10 and not as 0, so a comparison with 0 would miss it.
    EXPECT_EQ(os.DrvLaneCurv, 1e-10);   /* standing: a straight lane */
}

TEST_F(ObjectSensorTest, TrailerLaneTrackingRunsAsNone)
{
    SimCore.TrailerInf[0] = trl = InfoCreate();
    SimCore.nTrailer = 1;
    // The vehicle's info set gets no sensor keys, so sensor 0 is the trailer's.
    sensor("150", trl);
    set("Sensor.Object.0.tracking", "LaneTracking", trl);
    ASSERT_EQ(ObjectSensor_New(), 0);
    EXPECT_NE(log().find("Trailer ObjectSensor 0: Lane Tracking not supported"), std::string::npos);
    EXPECT_EQ(ObjectSensor[0].tracking, ObjSensTrack_None);
}

TEST_F(ObjectSensorTest, ViewerMessage)
{
    sensor();
    set("Sensor.Object.0.pos", "3.1 0 0.5");
    set("Sensor.Object.0.movietheme", "RadarLong");
    ASSERT_EQ(ObjectSensor_New(), 0);
    // ObjectSensor_New sends the message itself; no cycle has run.
    ASSERT_EQ(objSensMsgs.size(), 1u);
    const auto& m = objSensMsgs[0];
    // The name starts at byte 44 and takes three bytes with its terminating zero: 44 + 3 = 47.
    ASSERT_EQ(m.size(), 47u);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[1], 17);
    EXPECT_EQ(m[2], 0);
    EXPECT_EQ(m[3], 1);
    // The range is a 32-bit float with its high byte first. It is put together by shifts, so the
    // check works on either byte order of the host.
    const uint32_t u = uint32_t(m[4]) << 24 | uint32_t(m[5]) << 16 | uint32_t(m[6]) << 8 | m[7];
    float range;
    std::memcpy(&range, &u, 4);
    EXPECT_EQ(range, 150.0f);
    EXPECT_EQ(m[4 + 36], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(&m[44]), "OS");
}

} // namespace
