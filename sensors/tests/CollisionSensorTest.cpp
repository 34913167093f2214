/* The collision sensor against hand-placed boxes: contact events and the partner id, objects
 * above the body with and without the top and bottom faces, the face-pair test, no traffic and
 * the contour message. */
#include "sensors/CollisionSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "sensors/tests/sensorTrafficTestUtil.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> collMsgs;

class CollisionSensorTest : public ::testing::Test {
protected:
    tInfo* vhcl = nullptr;
    int offset0 = 0;
    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        vhcl = InfoCreate();
        Vehicle = tVehicle{};
        const double skin[6] = {-0.05, 1.12, 0.248, 3.1, -1.12, 1.498};
        std::memcpy(Vehicle.OuterSkin, skin, sizeof skin);
        Vehicle.Fr1.Tr2Fr0[0] = Vehicle.Fr1.Tr2Fr0[4] = Vehicle.Fr1.Tr2Fr0[8] = 1;
        Vehicle.nWheels = 4;
        SimCore.VhclClass = 1;
        ASSERT_EQ(Traffic_Init(), 0);
        Traffic.nObjs = 0;
        offset0 = ObjId_Offset[3];
        ObjId_Offset[3] = 16000000;
        CollisionSensor_Init();
        collMsgs.clear();
        Anim_InvalidateMsgs();
        Anim_SetSendHook([](int, const void* data, int size) {
            const auto* p = static_cast<const uint8_t*>(data);
            collMsgs.emplace_back(p, p + size);
        });
        InfoSetString(vhcl, "Sensor.Collision.Active", "1");
        SimCore.State = SCState_Simulate;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        CollisionSensor_Delete();
        sensortest::freeTrafficObjects();
        ObjId_Offset[3] = offset0;
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        InfoDestroy(vhcl);
        Vehicle = tVehicle{};
        DDict_Cleanup();
    }
    /* An l x w x 1.5 m box whose rear end's centre (mid height) is at (x, y, z). */
    void place(int i, double x, double y, double z, double l = 4, double w = 2)
    {
        Traffic.nObjs = std::max(Traffic.nObjs, i + 1);
        tTrafficObj* t = Traffic_GetByIdx(i);
        if (!t->EnvGlobal) {
            t->ObjId = 16000000 + i;
            t->State = 1;
            ASSERT_EQ(Contour_NewCuboid(&t->Envelope, "T", l, w, 1.5), 0);
            t->Envelope.Radius = std::sqrt(l * l + w * w / 4 + 0.5625);
            t->EnvGlobal = Contour_NewFaces(t->Envelope.nFaces);
            for (int k = 0; k < t->Envelope.nFaces; k++) {
                t->EnvGlobal[k].No = k;
                t->EnvGlobal[k].Len = t->Envelope.Faces[k].Len;
                t->EnvGlobal[k].HalfExt = t->Envelope.Faces[k].HalfExt;
            }
        }
        const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const double p[3] = {x, y, z};
        std::memcpy(t->Tr2Fr0, R, sizeof R);
        std::memcpy(t->t, p, sizeof p);
        Contour_Update(&t->Envelope, t->EnvGlobal, R, p);
    }
};

TEST_F(CollisionSensorTest, ContactEventsCountNewPartners)
{
    place(0, 10, 0, 0.873);
    place(1, 20, 0, 0.873);
    ASSERT_EQ(CollisionSensor_New(vhcl), 0);
    tCollisionSensor& cs = CollisionSensor;
    ASSERT_EQ(cs.Active, 1);
    EXPECT_NEAR(cs.Length, 3.15, 1e-12);
    EXPECT_NEAR(cs.Width, 2.24, 1e-12);
    EXPECT_EQ(cs.ObjId, -1);
    /* x of object 0's rear face relative to the body's front (3.1): gap, touch, stay, leave, again */
    const struct { double x0, x1; int objId, count; } steps[] = {
        {3.2, 20, -1, 0}, {3.05, 20, 16000000, 1}, {2.0, 20, 16000000, 1}, {10, 20, -1, 1},
        {3.0, 20, 16000000, 2}, {10, 3.0, 16000001, 3}, {3.0, 3.0, 16000001, 3}};
    for (const auto& s : steps) {
        place(0, s.x0, 0, 0.873);
        place(1, s.x1, 0.5, 0.873);
        CollisionSensor_Calc();
        EXPECT_EQ(cs.ObjId, s.objId) << s.x0 << " " << s.x1;
        EXPECT_EQ(cs.Count, s.count) << s.x0 << " " << s.x1;
    }
    ASSERT_EQ(collMsgs.size(), 1u);
    ASSERT_EQ(collMsgs[0].size(), 1620u);
    EXPECT_EQ(collMsgs[0][1], 30);
    EXPECT_EQ(collMsgs[0][4], 0);
    EXPECT_NE(DDictFind("Sensor.Collision.Vhcl.Fr1.Count"), nullptr);
    EXPECT_NE(DDictFind("Sensor.Collision.Vhcl.WFL.ObjId"), nullptr);
}

/* A short box that the body overruns lies wholly inside its outline for a while, and the body
 * lies wholly inside a long box it drives into: no face cuts another then, yet the contact
 * lasts, and counts once. */
TEST_F(CollisionSensorTest, AContactLastsWhileOneOutlineEnclosesTheOther)
{
    const struct { double l, w; std::vector<double> x; } cases[] = {
        {1.0, 1.0, {3.2, 3.05, 2.5, 1.0, 0.0, -0.9, -1.2}},      // in through the front, out at the rear
        {8.0, 3.0, {3.2, 3.05, 2.0, -1.0, -3.0, -4.0, -9.0}},    // the body passes inside the box
    };
    for (const auto& c : cases) {
        place(0, c.x.front(), 0, 0.873, c.l, c.w);
        ASSERT_EQ(CollisionSensor_New(vhcl), 0);
        const tCollisionSensor& cs = CollisionSensor;
        for (size_t i = 0; i < c.x.size(); i++) {
            place(0, c.x[i], 0, 0.873, c.l, c.w);
            CollisionSensor_Calc();
            const bool apart = i == 0 || i + 1 == c.x.size();
            EXPECT_EQ(cs.ObjId, apart ? -1 : 16000000) << c.l << " x " << c.x[i];
        }
        EXPECT_EQ(cs.Count, 1) << c.l;
        CollisionSensor_Delete();
        Contour_Free(&Traffic_GetByIdx(0)->Envelope);
        Contour_FreeFaces(Traffic_GetByIdx(0)->EnvGlobal);
        Traffic_GetByIdx(0)->EnvGlobal = nullptr;
    }
}

TEST_F(CollisionSensorTest, ObjectsAboveTheBodyNeedTheTopFaces)
{
    /* a box lying on the roof (its lower face 1 cm below the roof), inside the roof's outline */
    const double zMid = 1.498 - 0.01 + 0.75;
    place(0, 0.5, 0, zMid, 2, 1.5);
    ASSERT_EQ(CollisionSensor_New(vhcl), 0);
    CollisionSensor_Calc();
    EXPECT_EQ(CollisionSensor.ObjId, -1);
    InfoSetString(vhcl, "Sensor.Collision.Fr1.AboveBelowOn", "1");
    ASSERT_EQ(CollisionSensor_New(vhcl), 0);
    CollisionSensor_Calc();
    EXPECT_EQ(CollisionSensor.ObjId, 16000000);
    /* wholly above: never */
    place(0, 0.5, 0, 1.498 + 0.5 + 0.75, 2, 1.5);
    CollisionSensor_Calc();
    EXPECT_EQ(CollisionSensor.ObjId, -1);
}

TEST_F(CollisionSensorTest, WheelsTouchWhatTheirCylinderReaches)
{
    /* the front left wheel (r 0.3 m, 0.2 m wide) at x 2.5, y 0.8, z 0.3 on Fr1, axis along y */
    tVehicleWheel wheels[4]{};
    for (int i = 0; i < 4; i++) {
        Vehicle.Wheel[i] = &wheels[i];
        Vehicle.WheelCfg[i].NomRadius = 0.3;
        Vehicle.WheelCfg[i].NomWidth = 0.2;
        wheels[i].tx = i < 2 ? 2.5 : 0;
        wheels[i].ty = i % 2 == 0 ? 0.8 : -0.8;
        wheels[i].tz = 0.3;
    }
    /* a low box (1.5 m high, its top at 0.3 + 0.75) whose left face is 5 cm inside the wheel's
     * tread in x and passes its side planes: rear end at x 2.75, y 0.8 */
    place(0, 2.75, 0.8, 0.3);
    ASSERT_EQ(CollisionSensor_New(vhcl), 0);
    CollisionSensor_Calc();
    EXPECT_EQ(CollisionSensor.Whl[0].ObjId, -1);   /* wheels off: never tested */
    EXPECT_EQ(CollisionSensor.Whl[0].Count, 0);
    InfoSetString(vhcl, "Sensor.Collision.WithWheels", "1");
    ASSERT_EQ(CollisionSensor_New(vhcl), 0);
    EXPECT_NEAR(CollisionSensor.Whl[0].HalfWidth, 0.1, 1e-12);
    const struct { double x; int32_t id; int count; } steps[] = {
        {2.75, 16000000, 1}, {2.85, -1, 1}, {2.79, 16000000, 2}};
    for (const auto& st : steps) {
        place(0, st.x, 0.8, 0.3);
        CollisionSensor_Calc();
        EXPECT_EQ(CollisionSensor.Whl[0].ObjId, st.id) << st.x;
        EXPECT_EQ(CollisionSensor.Whl[0].Count, st.count) << st.x;
        EXPECT_EQ(CollisionSensor.Whl[3].ObjId, -1) << st.x;
    }
    for (auto& w : Vehicle.Wheel)
        w = nullptr;
}

TEST_F(CollisionSensorTest, WithoutTrafficInactiveAndIdZero)
{
    ASSERT_EQ(CollisionSensor_New(vhcl), 0);
    EXPECT_EQ(CollisionSensor.Active, 0);
    EXPECT_EQ(CollisionSensor.ObjId, 0);
    EXPECT_NE(DDictFind("Sensor.Collision.Vhcl.Fr1.ObjId"), nullptr);
    CollisionSensor_Calc();
    EXPECT_EQ(CollisionSensor.ObjId, 0);
}

} // namespace
