/*
 * Checks what Car_SendAnimData derives from the car's records and the data set, and what it sends.
 * The fixture fills the global car and Vehicle records by hand, a test changes a few of them,
 * calls Car_SendAnimData, then reads the results from Vehicle, from the captured messages
 * (sentMsg) and from the log. Because these records are global, SetUp builds them from zero and
 * TearDown clears them again, so no test depends on the one before it.
 */
#include "vehicle/CarAnim.h"

#include "params/Info.h"
#include "params/InfoAccess.h"
#include "vehicle/Car.h"
#include "vehicle/Vehicle.h"
#include "vehicle/tests/vhclMsgTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace vhclmsgtest;

/* The car's records as its New leaves them, as far as the animation data reads them: two
 * axles with the wheels of the test cases below, wheel base 2.8, no tire instances. */
class CarAnim : public ::testing::Test {
protected:
    AnimCapture capture;
    // GoogleTest builds a new fixture object for each test, so keys set in one test are gone in
    // the next; TearDown must destroy this one.
    tInfo* inf = InfoCreate();

    void SetUp() override
    {
        // Must come first: it also wipes the Axle and Corner pointers, which the loop below sets
        // and wheel() then follows.
        std::memset(&car, 0, sizeof car);
        Vehicle_Init();
        SimCore.VhclClass = 1;
        Vehicle.nWheels = 4;
        Vehicle.WheelBaseCfg = 2.8;
        // Goes with the wheel count: 0 here with four wheels, 1 in the test that has six.
        Vehicle_nAxle = 0;
        VehicleModelId = 0;
        // The order fixes the corner numbers: corners 0 and 1 are the front axle, 2 and 3 the
        // rear, 4 and 5 AxleR2. Even numbers are Main, odd ones Opp.
        tSuspAxle* axles[4] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
        for (int a = 0; a < 4; a++) {
            car.Axle[a] = axles[a];
            car.Corner[2 * a] = &axles[a]->Main;
            car.Corner[2 * a + 1] = &axles[a]->Opp;
        }
        // x, y, z per corner, with y positive for the even corners. The values differ from wheel
        // to wheel, so a mixed-up index changes a result.
        const double w[4][3] = {
            {1.40, 0.80, 0.30}, {1.41, -0.79, 0.31}, {-1.30, 0.81, 0.32}, {-1.31, -0.82, 0.33}};
        for (int i = 0; i < 4; i++)
            wheel(i, w[i]);
        car.HitchMount.MountPos[0] = -2.5;
        car.HitchMount.MountPos[2] = 0.4;
        car.ConBdy1.mass = 1160;
        car.ConBdy1.pos[0] = 0.1;
        car.ConBdy1.I[1][1] = 2100;
    }
    void TearDown() override
    {
        InfoDestroy(inf);
        // Also drops the tire instance pointer that one test sets to a local variable, which no
        // longer exists by now.
        std::memset(&car, 0, sizeof car);
        Vehicle_Init();
        SimCore.VhclClass = 0;
        SimCore.Reco.Active = 0;
        VehicleModelId = 0; /* the rigid body, as SetUp makes it */
    }
    /* wheel and carrier at one place, as the corner set-up leaves a single tire */
    static void wheel(int i, const double p[3])
    {
        tSuspCorner* c = car.Corner[i];
        for (int k = 0; k < 3; k++)
            c->wheel.pos[k] = c->carrier.pos[k] = c->kinWheel.pos[k] = c->kinCarrier.pos[k] = p[k];
    }
    static void expectSkin(const double s[6])
    {
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(Vehicle.OuterSkin[k], s[k], 1e-12) << k;
    }
};

// The overhangs are measured from the mean x of an axle's two wheels. Front: (1.40 + 1.41) / 2 =
// 1.405 and 2.61 - 1.405 = 1.205. Rear: the mean is -1.305, so a skin ending at -2.3 gives 0.995.
// With the hitch at -2.0 the skin ends 0.05 behind it, at -2.05, and the overhang shrinks to
// 0.745.
TEST_F(CarAnim, DefaultSkinFromTheWheelsAndTheHitch)
{
    struct Case {
        double hitchX;
        double skin[6];
        double front, rear;
    } cases[] = {
        {-2.5, {-2.3, 0.93, 0.27, 2.61, -0.94, 1.51}, 1.205, 0.995},
        {-2.0, {-2.05, 0.93, 0.27, 2.61, -0.94, 1.51}, 1.205, 0.745},   /* ends behind the hitch */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hitchX);
        car.HitchMount.MountPos[0] = c.hitchX;
        Car_SendAnimData(inf);
        expectSkin(c.skin);
        EXPECT_NEAR(Vehicle.OverhangFront, c.front, 1e-12);
        EXPECT_NEAR(Vehicle.OverhangRear, c.rear, 1e-12);
    }
    EXPECT_TRUE(gLog.empty());
    /* body, hitch and wheel positions go with it */
    EXPECT_EQ(Vehicle.BodyMass, 1160);
    EXPECT_EQ(Vehicle.BodyIyy, 2100);
    EXPECT_EQ(Vehicle.BodyPos[0], 0.1);
    EXPECT_EQ(Vehicle.HitchPos[2], 0.4);
    EXPECT_EQ(Vehicle.WheelCfg[3].pos[1], -0.82);
}

TEST_F(CarAnim, SkinOfTheDataSetOnlyWithSixValues)
{
    InfoSetString(inf, "Vehicle.OuterSkin", "-1 1 0.2 3 -1 1.6");
    // Shifts only SkinY, which is the skin's y relative to this point: 1 - 0.5 = 0.5 and -1 - 0.5
    // = -1.5. OuterSkin itself keeps the given values.
    car.PoI.pos[1] = 0.5;
    Car_SendAnimData(inf);
    const double given[6] = {-1, 1, 0.2, 3, -1, 1.6};
    expectSkin(given);
    EXPECT_NEAR(Vehicle.OverhangFront, 3 - 1.405, 1e-12);
    EXPECT_NEAR(Vehicle.SkinY[0], 0.5, 1e-12);
    EXPECT_NEAR(Vehicle.SkinY[1], -1.5, 1e-12);

    // Five values are not used in part: the whole skin falls back to the default for a hitch at
    // -2.5, replacing the one stored by the call before.
    InfoSetString(inf, "Vehicle.OuterSkin", "-1 1 0.2 3 -1");
    Car_SendAnimData(inf);
    const double def[6] = {-2.3, 0.93, 0.27, 2.61, -0.94, 1.51};
    expectSkin(def);
}

/* A second rear axle behind where the skin must end (at the hitch): warning, overhang 0. */
TEST_F(CarAnim, RearAxleBehindTheSkinWarns)
{
    Vehicle_nAxle = 1;
    Vehicle.nWheels = 6;
    const double rl2[3] = {-3.0, 0.8, 0.3}, rr2[3] = {-3.0, -0.8, 0.3};
    wheel(4, rl2);
    wheel(5, rr2);
    Car_SendAnimData(inf);
    // Again 0.05 behind the hitch at -2.5. The last axle at -3.0 lies 0.45 further back, so the
    // overhang would be negative and is held at 0.
    EXPECT_NEAR(Vehicle.OuterSkin[0], -2.55, 1e-12);
    EXPECT_EQ(Vehicle.OverhangRear, 0.0);
    EXPECT_TRUE(logged("Vehicle Outer Skin: The x-position of the rear lower point is bigger "
                       "than the rear axle"));
}

TEST_F(CarAnim, WheelSizesOffsetsAndTwins)
{
    tTireCommon tc{};
    tc.NomRadius = 0.33;
    tc.RimRadius = 0.2;
    tc.NomWidth = 0.21;
    tc.FLoadMax = 9000;
    // The car keeps only this pointer, so tc has to live until the data is sent. Wheels without an
    // instance get the default sizes checked below.
    car.TireObj[3].instance = &tc;
    // Flag 0 covers the rear axle, wheels 2 and 3. Their twin width equals their own nominal
    // width: 0.21 with the tire, 0.09 by default; wheel 0 stays at 0.
    car.TwinTiresOn[0] = 1;
    // wheel() put both at the same place, so this difference is the whole offset. On the side with
    // negative y, outside means a smaller y, hence -0.05.
    car.Corner[3]->kinWheel.pos[1] = car.Corner[3]->kinCarrier.pos[1] - 0.05;   /* outside */

    Car_SendAnimData(inf);
    const tVehicleWheelCfg& none = Vehicle.WheelCfg[0];
    EXPECT_EQ(none.NomRadius, 0.3);
    EXPECT_EQ(none.RimRadius, 0.22);
    EXPECT_EQ(none.NomWidth, 0.09);
    EXPECT_EQ(none.FLoadMax, 4000);
    EXPECT_EQ(none.WhlOffset, 0.0);
    EXPECT_EQ(none.TwinWidth, 0.0);
    const tVehicleWheelCfg& rr = Vehicle.WheelCfg[3];
    EXPECT_EQ(rr.NomRadius, 0.33);
    EXPECT_EQ(rr.FLoadMax, 9000);
    EXPECT_NEAR(rr.WhlOffset, -0.05, 1e-12);
    EXPECT_NEAR(rr.WhlOffsetNeg, 0.05, 1e-12);
    EXPECT_EQ(rr.TwinWidth, 0.21);
    EXPECT_EQ(Vehicle.WheelCfg[2].TwinWidth, 0.09);

    /* and the wheel message carries them */
    const Sent* w = sentMsg(15);
    ASSERT_NE(w, nullptr);
    // The wheel records start at byte 8 and take 32 bytes each, so wheel 3 begins at 104, with its
    // radius at 108 and its offset at 116.
    EXPECT_FLOAT_EQ(w->f32(8 + 32 * 3 + 4), 0.33f);
    EXPECT_FLOAT_EQ(w->f32(8 + 32 * 3 + 12), -0.05f);
}

/* What goes out and into the result's info; the skin message only during a reconfiguration. */
TEST_F(CarAnim, MessagesAndResultInfo)
{
    InfoSetString(inf, "Movie.Skin.FName", "Skin1");
    Car_SendAnimData(inf);
    tInfo* info = DStoreGetInfo(SimCore.DStore.File);
    EXPECT_STREQ(iGetStringDef(info, "Anim.VehicleClass", ""), "Car");
    EXPECT_STREQ(iGetStringDef(info, "Anim.Vehicle.MovieSkin", ""), "Skin1");
    ASSERT_NE(sentMsg(11), nullptr);
    EXPECT_EQ(sentMsg(11)->data[5], 2);
    ASSERT_NE(sentMsg(15), nullptr);
    ASSERT_NE(sentMsg(23), nullptr);
    EXPECT_EQ(sentMsg(23)->data.size(), 148u);
    EXPECT_EQ(sentMsg(25), nullptr);

    // Forgets the first call's messages, so whatever is found below comes from the second call.
    gSent.clear();
    SimCore.Reco.Active = 1;
    Car_SendAnimData(inf);
    const Sent* skin = sentMsg(25);
    ASSERT_NE(skin, nullptr);
    // The second byte, 0x19, is the message number 25; the name follows from byte 4 with its
    // terminating zero.
    const std::vector<uint8_t> want = {0x00, 0x19, 0x00, 0x00, 'S', 'k', 'i', 'n', '1', 0};
    EXPECT_EQ(skin->data, want);
}

TEST_F(CarAnim, MountedCabAndFlexibleFrame)
{
    tMount& cab = car.Mount[0];
    cab.Active = 1;
    cab.JointPos[0] = 2.5;
    cab.JointPos[2] = 1.0;
    cab.RelBody.pos[0] = 0.3;
    cab.RelBody.pos[2] = 0.5;
    cab.RelBody.mass = 400;
    VehicleModelId = 1;
    car.FlexJoint.pos[0] = 0.7;
    car.SlotCar.Pos_x = 1.1;

    Car_SendAnimData(inf);
    EXPECT_EQ(Vehicle.FlexJointOn, 1);
    EXPECT_EQ(Vehicle.FlexJointPos[0], 0.7);
    EXPECT_EQ(Vehicle.SlotCarPos_x, 1.1);
    EXPECT_EQ(sentMsg(11)->data[3], 1);

    const Sent* m = sentMsg(23);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->data[4], 1);
    EXPECT_FLOAT_EQ(m->f32(8), 2.5f);
    /* default box: x1 the lesser of FL x - 1.5 FL z and joint + centre of mass - 0.5, z1 2.5 FL
     * z, the rest the vehicle's, all relative to the joint */
    const double box[6] = {0.95 - 2.5, 0.93, 0.75 - 1.0, 2.61 - 2.5, -0.94, 1.51 - 1.0};
    // The message holds floats, so the tolerance is wider than the 1e-12 used for the doubles in
    // Vehicle.
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(m->f32(20 + 4 * k), box[k], 1e-6) << k;
    EXPECT_FLOAT_EQ(m->f32(44), 0.3f);
    EXPECT_FLOAT_EQ(m->f32(56), 400.0f);
    // The cab's part runs from byte 4 to 75 and the platform's from 76 to the end at 148, 72 bytes
    // each; an inactive mount leaves its part zero.
    for (size_t o = 76; o < 148; o++)
        EXPECT_EQ(m->data[o], 0) << o;   /* no platform */
}

} // namespace
