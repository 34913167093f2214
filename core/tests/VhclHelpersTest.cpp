#include "core/VhclHelpers.h"

#include "base/Log.h"
#include "params/Info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {

constexpr double kDeg = 0.017453292519943295;

class VhclHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        inf = InfoCreate();
        ASSERT_NE(inf, nullptr);
    }
    void TearDown() override
    {
        InfoDestroy(inf);
        DeltaT = 0.001;
        Log_Reset();
    }
    tInfo* inf = nullptr;
};

TEST_F(VhclHelpersTest, GetIdleReadsMagnitudesInSIWithinBounds)
{
    tGetIdle gi;
    gi.Started = 1;   /* reading starts a new ramp */
    gi.v_1[0] = 7;
    GetIdle_ReadParams(inf, &gi);
    EXPECT_EQ(gi.Started, 0);
    EXPECT_EQ(gi.v_1[0], 0);
    EXPECT_DOUBLE_EQ(gi.BodyDecel, 4);
    EXPECT_DOUBLE_EQ(gi.RotVelDecel, 20 * kDeg);
    EXPECT_DOUBLE_EQ(gi.Limit.BodyVel, 500 / 3.6);
    EXPECT_DOUBLE_EQ(gi.Limit.BodyAcc, 100);
    EXPECT_DOUBLE_EQ(gi.Limit.RotVel, 1000 * kDeg);
    EXPECT_DOUBLE_EQ(gi.Limit.RotAcc, 10000 * kDeg);

    struct Case {
        const char* key;
        const char* value;
        double tGetIdle::*field;
        double expect;
    };
    const Case cases[] = {
        {"GetIdle.BodyDecel", "-8", &tGetIdle::BodyDecel, 8},          /* magnitude */
        {"GetIdle.BodyDecel", "0", &tGetIdle::BodyDecel, 0.1},         /* lower bound */
        {"GetIdle.BodyDecel", "0.05", &tGetIdle::BodyDecel, 0.1},
        {"GetIdle.BodyDecel", "1e40", &tGetIdle::BodyDecel, 1e38},     /* upper bound */
        {"GetIdle.BodyDecel", "nan", &tGetIdle::BodyDecel, 4},         /* refused on reading: the default */
        {"GetIdle.RotVelDecel", "180", &tGetIdle::RotVelDecel, std::numbers::pi},  /* deg/s^2 */
        {"GetIdle.RotVelDecel", "5", &tGetIdle::RotVelDecel, 0.1},     /* bound applies in SI */
    };
    for (const auto& c : cases) {
        ASSERT_EQ(InfoSetString(inf, c.key, c.value), 0);
        GetIdle_ReadParams(inf, &gi);
        EXPECT_DOUBLE_EQ(gi.*c.field, c.expect) << c.key << " = " << c.value;
    }

    InfoSetString(inf, "GetIdle.Limit.BodyVel", "-36");
    InfoSetString(inf, "GetIdle.Limit.BodyAcc", "2.5");
    InfoSetString(inf, "GetIdle.Limit.RotVel", "90");
    InfoSetString(inf, "GetIdle.Limit.RotAcc", "360");
    GetIdle_ReadParams(inf, &gi);
    EXPECT_DOUBLE_EQ(gi.Limit.BodyVel, 10);
    EXPECT_DOUBLE_EQ(gi.Limit.BodyAcc, 2.5);
    EXPECT_DOUBLE_EQ(gi.Limit.RotVel, std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(gi.Limit.RotAcc, 2 * std::numbers::pi);
}

TEST_F(VhclHelpersTest, GetIdleRampsAMovingFrameToRest)
{
    tGetIdle gi;
    GetIdle_ReadParams(inf, &gi);   /* defaults: 4 m/s^2, 20 deg/s^2 */
    tBodyFrame fr{};
    const double v0[3] = {2, -1, 0.5}, w0[3] = {0.1, -0.05, 0}, r0[3] = {0, 0.02, -0.1};
    for (int i = 0; i < 3; i++) {
        fr.v_1[i] = v0[i];
        fr.omega_1[i] = w0[i];
        fr.rv_zyx[i] = r0[i];
    }

    const double dt = 0.0625;   /* exact in binary, so the step count is exact */
    int steps = 0, rest = 0;
    double prevVx = fr.v_1[0];
    while (!rest && steps < 1000) {
        rest = GetIdle_Calc(&fr, &gi, dt);
        steps++;
        /* The vehicle model writes over the frame between steps; the ramp goes on regardless. */
        double vx = fr.v_1[0];
        EXPECT_NEAR(fr.a_1[0], (vx - prevVx) / dt, 1e-9);
        EXPECT_LE(std::fabs(fr.a_1[0]), 4 + 1e-9);
        EXPECT_LE(std::fabs(fr.alpha_1[0]), 20 * kDeg + 1e-9);
        EXPECT_LE(std::fabs(fr.ra_zyx[2]), 20 * kDeg + 1e-9);
        EXPECT_GE(vx, 0);   /* no overshoot through zero */
        prevVx = vx;
        fr.v_1[0] = 99;
    }
    EXPECT_EQ(rest, 1);
    EXPECT_EQ(steps, 8);   /* 2 m/s at 4 m/s^2 in steps of 1/16 s */
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(fr.omega_1[i], 0);
        EXPECT_EQ(fr.rv_zyx[i], 0);
    }

    /* At rest it stays there, without acceleration. */
    EXPECT_EQ(GetIdle_Calc(&fr, &gi, dt), 1);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(fr.v_1[i], 0);
        EXPECT_EQ(fr.a_1[i], 0);
        EXPECT_EQ(fr.alpha_1[i], 0);
        EXPECT_EQ(fr.ra_zyx[i], 0);
    }
}

TEST_F(VhclHelpersTest, GetIdleKeepsWithinTheLimits)
{
    tGetIdle gi;
    InfoSetString(inf, "GetIdle.BodyDecel", "50");
    InfoSetString(inf, "GetIdle.Limit.BodyAcc", "10");   /* below the ramp: it wins */
    InfoSetString(inf, "GetIdle.Limit.BodyVel", "36");   /* 10 m/s */
    InfoSetString(inf, "GetIdle.Limit.RotVel", "57.29577951308232");   /* 1 rad/s */
    GetIdle_ReadParams(inf, &gi);

    tBodyFrame fr{};
    fr.v_1[0] = 300;
    fr.v_1[1] = -300;
    fr.v_1[2] = std::numeric_limits<double>::quiet_NaN();   /* a blown-up run still comes to rest */
    fr.omega_1[2] = -5;
    EXPECT_EQ(GetIdle_Calc(&fr, &gi, 0.1), 0);
    EXPECT_DOUBLE_EQ(fr.v_1[0], 9);
    EXPECT_DOUBLE_EQ(fr.v_1[1], -9);
    EXPECT_EQ(fr.v_1[2], 0);
    EXPECT_DOUBLE_EQ(fr.a_1[0], -10);
    EXPECT_DOUBLE_EQ(fr.a_1[1], 10);
    EXPECT_NEAR(fr.omega_1[2], -1 + 20 * kDeg * 0.1, 1e-12);

    /* dt <= 0 takes the cycle time. */
    DeltaT = 0.2;
    EXPECT_EQ(GetIdle_Calc(&fr, &gi, 0), 0);
    EXPECT_DOUBLE_EQ(fr.v_1[0], 7);
    EXPECT_DOUBLE_EQ(fr.a_1[0], -10);

    /* Without any cycle time nothing moves and nothing divides by zero. */
    DeltaT = 0;
    fr.a_1[0] = 123;
    EXPECT_EQ(GetIdle_Calc(&fr, &gi, -1), 0);
    EXPECT_DOUBLE_EQ(fr.v_1[0], 7);
    EXPECT_EQ(fr.a_1[0], 123);
}

TEST_F(VhclHelpersTest, RefPointReadSubAddRoundTrip)
{
    struct Case {
        const char* value;   /* NULL: key absent */
        double expect[3];
    };
    const Case cases[] = {
        {"1 -2 0.5", {1, -2, 0.5}},
        {"0.3", {0.3, 0, 0}},            /* missing numbers are 0 */
        {nullptr, {0, 0, 0}},            /* a missing key resets the point */
        {"1 2 3 4", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        if (c.value)
            ASSERT_EQ(InfoSetString(inf, "RefPointInputSystem", c.value), 0);
        else
            InfoRemoveKey(inf, "RefPointInputSystem");
        double out[3] = {9, 9, 9};
        EXPECT_EQ(RefPointInputSystem_Read(inf, out), 0);
        double pos[3] = {1.5, 0, 0.4};
        RefPointInputSystem_Sub(pos);
        for (int i = 0; i < 3; i++) {
            EXPECT_DOUBLE_EQ(out[i], c.expect[i]) << (c.value ? c.value : "(none)") << " " << i;
            EXPECT_DOUBLE_EQ(pos[i], (i == 0 ? 1.5 : i == 1 ? 0 : 0.4) - c.expect[i]);
        }
        RefPointInputSystem_Add(pos);
        EXPECT_DOUBLE_EQ(pos[0], 1.5);
        EXPECT_DOUBLE_EQ(pos[1], 0);
        EXPECT_DOUBLE_EQ(pos[2], 0.4);
    }
}

TEST(VhclNamesTest, NameTables)
{
    const char* const phases[] = {
        "SP unknown", "SP Init", "SP PrepModel (KO)", "SP PrepModel", "SP PrepWhlPlane",
        "SP PrepOrientation", "SP PrepWhlRoad", "SP Sim", "SP End", "SP End IdleGet",
        "SP End IdleSet", "SP Idle",
    };
    for (int i = 0; i < 12; i++)
        EXPECT_STREQ(SPState_Name(i), phases[i]) << i;
    EXPECT_STREQ(SPState_Name(-1), "");
    EXPECT_STREQ(SPState_Name(12), "");

    const std::pair<int, const char*> classes[] = {
        {0, "Generic"}, {1, "Car"},      {2, "MCycle"},  {3, "Truck"},
        {4, "Trailer"}, {5, "Trailer2"}, {6, "Generic"}, {-1, "Generic"},
    };
    for (const auto& [cls, name] : classes)
        EXPECT_STREQ(VhclClass_Name(cls), name) << cls;
}

} // namespace
