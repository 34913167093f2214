/*
 * Checks the animation messages built from the global vehicle summary by comparing sent bytes with
 * values at fixed offsets. Each test starts from a summary filled by hand, changes a few fields,
 * calls a send function and looks the captured messages up by id or channel. The geometry and
 * wheel messages leave in one call, the instrument data in a second one that also reads a data
 * set. The offsets are the layout the receiver relies on, so moving a field in a message has to
 * show up here.
 */
#include "vehicle/Vehicle.h"
#include "vehicle/tests/vhclMsgTestUtil.h"

#include "params/Info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace vhclmsgtest;

/* The configuration summary as the vehicle configuration's defaults leave it (class 1). */
void setDefaults()
{
    // Clearing comes first and Vehicle_Init second, so that whatever the init sets is not wiped
    // again.
    std::memset(&Vehicle, 0, sizeof Vehicle);
    Vehicle_Init();
    SimCore.VhclClass = 1;
    Vehicle.nWheels = 4;
    Vehicle.nFGears = 5;
    Vehicle.nBGears = 1;
    Vehicle.GBKind = 1;
    Vehicle.EngRotvMax = 837.75804;
    Vehicle.vMax = 72.22222222222223;
    const double skin[6] = {0.1, -0.8, 0.25, 4.0, 0.8, 1.2};
    std::memcpy(Vehicle.OuterSkin, skin, sizeof skin);
    Vehicle.BodyPos[0] = 2.0;
    Vehicle.BodyPos[2] = 0.6;
    Vehicle.BodyMass = 1000;
    Vehicle.BodyIyy = 2000;
    Vehicle.HitchPos[2] = 0.4;
    // Front wheels come first, and within an axle the one with negative y: index 0 is front at
    // -0.75, index 3 rear at +0.75.
    const double wx[4] = {3.2, 3.2, 0.8, 0.8}, wy[4] = {-0.75, 0.75, -0.75, 0.75};
    for (int i = 0; i < 4; i++) {
        tVehicleWheelCfg& w = Vehicle.WheelCfg[i];
        w.pos[0] = wx[i];
        w.pos[1] = wy[i];
        w.pos[2] = 0.31;
        w.NomRadius = 0.31;
        w.RimRadius = 0.22;
        w.NomWidth = 0.18;
        w.FLoadMax = 10000;
    }
}

// The summary is a global, so TearDown clears it and the class again for the tests that follow.
struct VehicleMsg : ::testing::Test {
    AnimCapture capture;
    void SetUp() override { setDefaults(); }
    void TearDown() override
    {
        SimCore.VhclClass = 0;
        std::memset(&Vehicle, 0, sizeof Vehicle);
        Vehicle_Init();
    }
};

TEST_F(VehicleMsg, GeometryAndWheelMessagesOfTheDefaults)
{
    ASSERT_EQ(Vehicle_SendAnimCfg(1), 0);
    ASSERT_EQ(gSent.size(), 2u);
    const Sent& g = gSent[0];
    ASSERT_EQ(g.data.size(), 216u);
    EXPECT_EQ(g.id(), 11);
    EXPECT_EQ(g.i8(2), 4);
    EXPECT_EQ(g.data[3], 0);
    EXPECT_EQ(g.data[5], 2);
    EXPECT_FLOAT_EQ(g.f32(8), 0.1f);       /* skin */
    EXPECT_FLOAT_EQ(g.f32(28), 1.2f);
    EXPECT_FLOAT_EQ(g.f32(44), 2.0f);      /* body */
    EXPECT_FLOAT_EQ(g.f32(56), 1000.0f);
    EXPECT_FLOAT_EQ(g.f32(60), 2000.0f);
    EXPECT_FLOAT_EQ(g.f32(72), 0.4f);      /* hitch z */
    // Wheel positions start at byte 76 with three floats, 12 bytes, per wheel, so the y of wheel 3
    // is at 76 + 36 + 4 = 116.
    EXPECT_FLOAT_EQ(g.f32(76 + 12 * 3 + 4), 0.75f);   /* RR y */
    EXPECT_EQ(g.f32(76 + 12 * 4), 0.0f);   /* only nWheels filled */
    EXPECT_FLOAT_EQ(g.f32(212), 0.4f);     /* hitch again */

    const Sent& w = gSent[1];
    ASSERT_EQ(w.data.size(), 136u);
    EXPECT_EQ(w.id(), 15);
    EXPECT_EQ(w.i8(2), 4);
    for (int k = 0; k < 4; k++) {
        // Eight bytes of header, then 32 per wheel: wheel 3 starts at 104 and the message ends at
        // 136.
        const size_t o = 8 + 32 * k;
        EXPECT_EQ(w.data[o], k);
        // The side flag is 1 for the even wheels at negative y and -1 for the odd ones.
        EXPECT_EQ(w.i8(o + 1), k % 2 == 0 ? 1 : -1);
        EXPECT_FLOAT_EQ(w.f32(o + 4), 0.31f);
        EXPECT_FLOAT_EQ(w.f32(o + 16), 0.18f);
        EXPECT_FLOAT_EQ(w.f32(o + 28), 10000.0f);
    }
}

TEST_F(VehicleMsg, FlexibleFrameAndEightWheels)
{
    Vehicle.FlexJointOn = 1;
    Vehicle.FlexJointPos[0] = 2.0;
    Vehicle.nWheels = 8;
    Vehicle.WheelCfg[7].pos[0] = -3.5;
    ASSERT_EQ(Vehicle_SendAnimCfg(1), 0);
    const Sent* g = sentMsg(11);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->data[3], 1);
    // Eight positions fill the bytes from 76 to 171, so the joint position follows directly at
    // 172.
    EXPECT_FLOAT_EQ(g->f32(172), 2.0f);
    EXPECT_FLOAT_EQ(g->f32(76 + 12 * 7), -3.5f);
    const Sent* w = sentMsg(15);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->data.size(), 8u + 32 * 8);
    EXPECT_EQ(w->data[8 + 32 * 7], 7);
}

TEST_F(VehicleMsg, UnsupportedClassesSendNothing)
{
    for (int cls : {2, 4, 5}) {
        // Cleared for each class, so the message of the class before cannot satisfy the check.
        gLog.clear();
        EXPECT_EQ(Vehicle_SendAnimCfg(cls), -1) << cls;
        EXPECT_TRUE(logged("Vehicle Message: unsupported vehicle class")) << cls;
    }
    EXPECT_TRUE(gSent.empty());
}

TEST_F(VehicleMsg, InstrumentsInBothForms)
{
    tInfo* inf = InfoCreate();
    Vehicle.HasESP = 1;
    Vehicle.PTKind = 6;
    Vehicle_SendInstruments(inf);
    const Sent* instr = sentMsg(0, ANIM_INSTR_CHANNEL);
    const Sent* anim = sentMsg(22);
    ASSERT_NE(instr, nullptr);
    ASSERT_NE(anim, nullptr);
    for (const Sent* m : {instr, anim}) {
        ASSERT_EQ(m->data.size(), 20u);
        EXPECT_EQ(m->data[3], 1);
        EXPECT_EQ(m->i16(4), 5);
        EXPECT_EQ(m->i16(6), 1);
        // The scale end is sent in revolutions per minute: 837.75804 * 30 / pi = 8000.
        EXPECT_NEAR(m->f32(8), 8000.0, 0.01);
        // The top speed of 72.22 m/s is 260 km/h, and the scale ends 5 percent above it: 260 *
        // 1.05 = 273.
        EXPECT_NEAR(m->f32(12), 273.0, 1e-3);
        EXPECT_EQ(m->i16(16), 6);
        EXPECT_EQ(m->i16(18), 1);
    }
    // The first two bytes are left out because they tell the two forms apart; the other 18 must be
    // equal.
    EXPECT_EQ(std::memcmp(instr->data.data() + 2, anim->data.data() + 2, 18), 0);

    /* the data set's scale ends replace the derived ones */
    gSent.clear();
    // Values from the data set are sent as they are: 180 stays 180, without the 5 percent on top.
    InfoSetString(inf, "Instruments.vMax", "180");
    InfoSetString(inf, "Instruments.Engine_rotv_Max", "6500");
    Vehicle_SendInstruments(inf);
    ASSERT_NE(sentMsg(22), nullptr);
    EXPECT_FLOAT_EQ(sentMsg(22)->f32(8), 6500.0f);
    EXPECT_FLOAT_EQ(sentMsg(22)->f32(12), 180.0f);
    InfoDestroy(inf);
}

} // namespace
