/*
 * Checks how a sensor is mounted on a body frame and how its motion follows from that frame. The
 * mount comes from the keys of a parameter set or straight from BodySensor_Attach; flags then
 * choose the outputs and BodySensor_CalcKin fills them. It has the frame derived first if that has
 * not happened in the current SimCore.CycleNo, so tests raise the cycle number after changing a
 * frame, or stamp the frame themselves when they supply derived values. Outputs ending in _0 are
 * in global axes, those ending in _B in the sensor's axes.
 */
#include "vehicle/BodySensor.h"

#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Slightly below pi / 180, so 90 * kDeg misses a right angle by about 5e-8. That is why turned
// velocities are compared within 1e-6 and not more tightly.
constexpr double kDeg = 0.017453292;

class BodySensorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimCore.CycleNo = 10;
        SimCore.VhclReloaded = 1;
        // With no trailer present, a short name such as Fr1 means the vehicle's frame.
        SimCore.nTrailer = 0;
        ErrClass_ResetDefaults();   /* the warnings of tests run before count towards no limit */
        ASSERT_EQ(BodyFrame_Init(), 0);
        // Just these five frames exist, all aligned with the global axes. Any other name given to
        // a sensor ends in the fallback to Vehicle_Fr1A.
        for (const char* n : {"Vehicle_Fr1A", "Vehicle_Fr1B", "Vehicle_Fr2RL", "Vehicle_FrPlf",
                              "Trailer_Fr1A"}) {
            tBodyFrame* fr = BodyFrame_Register(n, nullptr);
            ASSERT_NE(fr, nullptr);
            for (int i = 0; i < 9; ++i)
                fr->Tr2Fr0[i] = i % 4 == 0 ? 1 : 0;
        }
        inf = InfoCreate();
        ASSERT_NE(inf, nullptr);
    }
    void TearDown() override
    {
        InfoDestroy(inf);
        SimCore.VhclReloaded = 1;
        BodyFrame_Cleanup();
        SimCore.VhclReloaded = 0;
        // The state is global and decides whether BodySensor_CalcKinSim computes, so it must not
        // leak into later tests.
        SimCore.State = SCState_Unknown;
    }
    void set(std::vector<std::pair<const char*, const char*>> keys)
    {
        for (auto& [k, v] : keys)
            InfoSetString(inf, k, v);
    }
    tInfo* inf = nullptr;
};

TEST_F(BodySensorTest, ReadsMountsOnTheFrameNamedAndShiftsToIt)
{
    // The mount is S.pos less the origin that goes with the frame. Without S.Mounting the sensor
    // sits on Vehicle_Fr1A and RefPointInputSystem is taken off: 1.5 - 1 = 0.5. On Vehicle_Fr2RL
    // the wheel carrier position counts instead, 1 - (-1) = 2, and the reference point is ignored.
    // FrPlf depends on Plf.Kind: Rigid gives Vehicle_Fr1B unshifted, Elastic gives Vehicle_FrPlf
    // less the joint position, (0, 1, 2). A missing origin key means no shift.
    const struct {
        std::vector<std::pair<const char*, const char*>> keys;
        const char* frame;
        double mount[3];
        double rotDeg[3];
    } cases[] = {
        {{{"S.pos", "1.5 0 0.4"}, {"RefPointInputSystem", "1 0 0.4"}}, "Vehicle_Fr1A", {0.5, 0, 0}, {0, 0, 0}},
        {{{"S.pos", "1 2 3"}, {"S.rot", "0 0 90"}, {"S.Mounting", "Fr1"}}, "Vehicle_Fr1A", {1, 2, 3}, {0, 0, 90}},
        {{{"S.pos", "1 2 3"}, {"S.Mounting", "Vehicle_Fr2RL"}, {"WheelCarrier.rl.pos", "-1 0.8 0.3"},
          {"RefPointInputSystem", "5 5 5"}}, "Vehicle_Fr2RL", {2, 1.2, 2.7}, {0, 0, 0}},
        {{{"S.pos", "1 2 3"}, {"S.Mounting", "FrPlf"}, {"Plf.Kind", "Rigid"}, {"Plf.Joint.pos", "1 1 1"}},
         "Vehicle_Fr1B", {1, 2, 3}, {0, 0, 0}},
        {{{"S.pos", "1 2 3"}, {"S.Mounting", "FrPlf"}, {"Plf.Kind", "Elastic"}, {"Plf.Joint.pos", "1 1 1"}},
         "Vehicle_FrPlf", {0, 1, 2}, {0, 0, 0}},
        {{{"S.pos", "1 2 3"}, {"S.Mounting", "Trailer_Fr1A"}}, "Trailer_Fr1A", {1, 2, 3}, {0, 0, 0}},
        {{{"S.pos", "1 2 3"}, {"S.Mounting", "Fr2RL"}}, "Vehicle_Fr2RL", {1, 2, 3}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // set() writes to the member inf, so a new parameter set takes its place for each case.
        // Keys such as RefPointInputSystem would otherwise carry over to the next one. The
        // fixture's own is put back for TearDown.
        tInfo* saved = inf;
        inf = InfoCreate();
        set(c.keys);
        tBodySensor bs{};
        EXPECT_EQ(BodySensor_ReadMount(inf, "S", &bs), 0) << c.frame;
        ASSERT_NE(bs.Frame, nullptr);
        EXPECT_STREQ(bs.Frame->name, c.frame);
        // Mounting marks the frame as Used, which is what makes BodyFrame_Calc derive it.
        EXPECT_EQ(bs.Frame->Used, 1);
        EXPECT_STREQ(bs.name, "");
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(bs.MountPos[i], c.mount[i], 1e-12) << c.frame << " " << i;
            EXPECT_EQ(bs.pos[i], bs.MountPos[i]);
            // Keys give angles in degrees and the head holds radians. The match is within a few
            // units in the last place, so the reader has to convert with the same shortened factor
            // as kDeg.
            EXPECT_DOUBLE_EQ(bs.rot[i], c.rotDeg[i] * kDeg);
        }
        InfoDestroy(inf);
        inf = saved;
    }
}

TEST_F(BodySensorTest, TrailerFilesMountOnTheTrailerFrames)
{
    // Entering inf as the set of trailer 0 changes how names in it are read: Fr1 now means
    // Trailer_Fr1A, while the full name works as before.
    SimCore.nTrailer = 1;
    SimCore.TrailerInf[0] = inf;
    set({{"S.pos", "0 0 0"}, {"S.Mounting", "Trailer_Fr1A"}});
    tBodySensor bs{};
    EXPECT_EQ(BodySensor_ReadMount(inf, "S", &bs), 0);
    EXPECT_STREQ(bs.Frame->name, "Trailer_Fr1A");
    InfoSetString(inf, "S.Mounting", "Fr1");
    EXPECT_EQ(BodySensor_ReadMount(inf, "S", &bs), 0);
    EXPECT_STREQ(bs.Frame->name, "Trailer_Fr1A");
    // TearDown destroys inf, so the global must let go of it first.
    SimCore.nTrailer = 0;
    SimCore.TrailerInf[0] = nullptr;
}

TEST_F(BodySensorTest, RejectsBadMountsWithAClearedHead)
{
    // A null message marks the one case that succeeds. Fifteen characters still fit the name and
    // sixteen do not; a position needs exactly three numbers, so two and four both fail.
    const struct {
        std::vector<std::pair<const char*, const char*>> keys;
        bool named;
        const char* message;
    } cases[] = {
        {{{"S.name", "ABCDEFGHIJKLMNO"}, {"S.pos", "1 2 3"}}, true, nullptr},
        {{{"S.name", "ABCDEFGHIJKLMNOP"}, {"S.pos", "1 2 3"}}, true,
         "Sensor name 'S.name' too long. Only 15 characters are allowed."},
        {{{"S.pos", "1 2 3"}}, true, "No entry 'S.name'"},
        {{{"S.pos", "1 2"}}, false, "Can't get parameters for body sensor 'S'"},
        {{{"S.pos", "1 2 3 4"}}, false, "Can't get parameters for body sensor 'S'"},
        {{}, false, "Can't get parameters for body sensor 'S'"},
    };
    for (const auto& c : cases) {
        tInfo* fresh = InfoCreate();
        for (auto& [k, v] : c.keys)
            InfoSetString(fresh, k, v);
        tBodySensor bs{};
        // Values left from an earlier use, to show that a failed read clears the head and does not
        // leave a half-filled one.
        bs.CalcFlags = 3;
        bs.MountPos[0] = 9;
        LogCatcher log;
        const int rc = c.named ? BodySensor_ReadMountNamed(fresh, "S", &bs)
                               : BodySensor_ReadMount(fresh, "S", &bs);
        if (c.message == nullptr) {
            EXPECT_EQ(rc, 0);
            EXPECT_STREQ(bs.name, "ABCDEFGHIJKLMNO");
        } else {
            EXPECT_EQ(rc, -1) << c.message;
            EXPECT_TRUE(log.has(c.message)) << LogCatcher::text();
            // This general message comes on every failure, after or without a more precise one
            // about the name.
            EXPECT_TRUE(log.has("Can't get parameters for body sensor 'S'"));
            EXPECT_EQ(bs.Frame, nullptr);
            EXPECT_EQ(bs.CalcFlags, 0);
            EXPECT_EQ(bs.MountPos[0], 0);
            EXPECT_EQ(BodySensor_CalcKin(&bs), 0) << "a cleared head is left alone";
        }
        InfoDestroy(fresh);
    }
}

TEST_F(BodySensorTest, AttachFallsBackAndChecksTheName)
{
    // Attach takes the angles in radians and stores them as given, unlike the reader of parameter
    // keys.
    const double pos[3] = {1, 2, 3}, rot[3] = {0.1, 0, 0};
    tBodySensor bs{};
    {
        LogCatcher log;
        // An unknown frame is no failure: the result is 0, and only the warning tells that another
        // frame was taken.
        EXPECT_EQ(BodySensor_Attach(&bs, pos, rot, "IMU", "Nowhere"), 0);
        EXPECT_TRUE(log.has("Body frame 'Nowhere' not found, 'Vehicle_Fr1A' used instead"));
    }
    EXPECT_STREQ(bs.Frame->name, "Vehicle_Fr1A");
    EXPECT_STREQ(bs.name, "IMU");
    EXPECT_EQ(bs.MountPos[2], 3);
    EXPECT_EQ(bs.rot[0], 0.1);
    LogCatcher log;
    // The name fails after the frame has been set: the call returns -1, yet the sensor now sits on
    // Vehicle_Fr1B with an empty name. A caller cannot count on the old mount being kept.
    EXPECT_EQ(BodySensor_Attach(&bs, pos, rot, "ABCDEFGHIJKLMNOP", "Vehicle_Fr1B"), -1);
    EXPECT_TRUE(log.has("Sensor name is too long"));
    EXPECT_STREQ(bs.Frame->name, "Vehicle_Fr1B");
    EXPECT_STREQ(bs.name, "");
}

TEST_F(BodySensorTest, CalcFlagsAndTheRestingAccelerometer)
{
    tBodySensor bs{};
    const double pos[3] = {1, 0, 0}, rot[3] = {0, 0, 0};
    ASSERT_EQ(BodySensor_Attach(&bs, pos, rot, "A", "Vehicle_Fr1A"), 0);

    // If neither of the two lowest bits is given, both are added: 0 becomes 3 and 256 becomes 259,
    // while 1 stays 1. With body-axis outputs on, Acc_B starts at the reading of a sensor at rest,
    // before any calculation.
    EXPECT_EQ(BodySensor_SetCalcFlags(&bs, 0), 0);
    EXPECT_EQ(bs.CalcFlags, 3);
    EXPECT_EQ(bs.Acc_B[2], 9.806);
    bs.Acc_B[2] = 0;
    BodySensor_SetCalcFlags(&bs, 1);
    EXPECT_EQ(bs.CalcFlags, 1);
    EXPECT_EQ(bs.Acc_B[2], 0) << "no body-axis outputs: Acc_B untouched";
    BodySensor_SetCalcFlags(&bs, 256);
    EXPECT_EQ(bs.CalcFlags, 259);

    // At rest the frame accelerates by nothing and g_1[2] is -9.806, so the sensor reads 0 -
    // (-9.806) = 9.806. Bit 256 leaves gravity out and gives 0. Acc_0 has no gravity in it either
    // way.
    for (int flags : {3, 259}) {
        BodySensor_SetCalcFlags(&bs, flags);
        BodySensor_CalcKin(&bs);
        EXPECT_EQ(bs.Acc_B[0], 0);
        EXPECT_EQ(bs.Acc_B[1], 0);
        EXPECT_DOUBLE_EQ(bs.Acc_B[2], flags == 3 ? 9.806 : 0) << flags;
        for (double a : bs.Acc_0)
            EXPECT_EQ(a, 0);
        EXPECT_EQ(bs.Pos_0[0], 1);
    }
}

TEST_F(BodySensorTest, KinematicsOfAMovingRotatedMount)
{
    tBodyFrame* fr = BodyFrame_Find("Vehicle_Fr1A", 0, 0);
    fr->v_0[0] = 1;
    fr->v_1[0] = 1;   /* a named frame: its writer gives v_1 */
    fr->t_0[1] = 4;
    tBodySensor bs{};
    // The sensor is turned a quarter to the left, so the frame's forward speed of 1 runs along its
    // negative y axis: Vel_B is (0, -1, 0), while Vel_0 stays (1, 0, 0).
    const double pos[3] = {0, 0, 0}, rot[3] = {0, 0, 90 * kDeg};
    ASSERT_EQ(BodySensor_Attach(&bs, pos, rot, "S", "Vehicle_Fr1A"), 0);
    BodySensor_SetCalcFlags(&bs, 3);
    // A cycle the frame has not been derived in, so CalcKin has to do that itself before it reads
    // g_1 and the matrices.
    SimCore.CycleNo = 11;
    EXPECT_EQ(BodySensor_CalcKin(&bs), 0);
    EXPECT_EQ(fr->CycleNo, 11) << "the frame is derived on demand";
    EXPECT_NEAR(bs.Vel_B[0], 0, 1e-6);
    EXPECT_NEAR(bs.Vel_B[1], -1, 1e-6);
    EXPECT_NEAR(bs.Vel_B[2], 0, 1e-6);
    EXPECT_EQ(bs.Vel_0[0], 1);
    EXPECT_EQ(bs.Vel_0[1], 0);
    EXPECT_EQ(bs.Pos_0[1], 4);
    /* gravity's reaction stays vertical under a yaw-only mounting */
    EXPECT_NEAR(bs.Acc_B[2], 9.806, 1e-12);

    /* A spinning frame: the lever arm adds omega x r and the centripetal acceleration. */
    fr->omega_0[2] = 2;
    // Vehicle_Fr1A does not derive omega_1, so the rate is written in both axes; otherwise Vel_B
    // would miss the turning.
    fr->omega_1[2] = 2;
    const double arm[3] = {1, 0, 0}, none[3] = {0, 0, 0};
    ASSERT_EQ(BodySensor_Attach(&bs, arm, none, "S", "Vehicle_Fr1A"), 0);
    BodySensor_SetCalcFlags(&bs, 3);
    SimCore.CycleNo = 12;
    BodySensor_CalcKin(&bs);
    // omega (0, 0, 2) x (1, 0, 0) is (0, 2, 0), and the centripetal part is -2 * 2 * 1 = -4 along
    // x. Frame and sensor axes coincide here, so Acc_B agrees.
    EXPECT_DOUBLE_EQ(bs.Vel_0[1], 2);
    EXPECT_DOUBLE_EQ(bs.Acc_0[0], -4);
    EXPECT_DOUBLE_EQ(bs.Acc_B[0], -4);
    EXPECT_EQ(bs.MountPos_0[0], 1);
}

TEST_F(BodySensorTest, KinematicsAsTheOracle)
{
    tBodyFrame* fr = BodyFrame_Register("MyFrame", nullptr);   /* derives v_1 and omega_1 */
    ASSERT_NE(fr, nullptr);
    const auto rows = fixtureNumbers("bodysensor.txt");
    ASSERT_EQ(rows.size(), 10u);
    for (size_t k = 0; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].size(), 51u);
        const double* v = rows[k].data();
        putFrameRow(fr, v, true);
        tBodySensor bs{};
        ASSERT_EQ(BodySensor_Attach(&bs, v + 24, v + 27, "S", "MyFrame"), 0);
        BodySensor_SetCalcFlags(&bs, 3);
        SimCore.CycleNo = 100 + (uint32_t)k;
        BodySensor_CalcKin(&bs);
        // The 21 expected numbers follow the mount position at 24 and the angles at 27. They come
        // as seven vectors in the order of got, so Vel_B, index 3, starts at v[39].
        const double* want = v + 30;
        const double* got[] = {bs.Pos_0, bs.Vel_0, bs.Acc_0, bs.Vel_B, bs.Acc_B, bs.Omega_B,
                               bs.Alpha_B};
        for (int q = 0; q < 7; ++q)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[q][i], want[3 * q + i], 1e-11) << "row " << k << " output " << q;
    }
}

/* m[0] q[0] + m[1] q[1] + m[2] q[2], left to right */
double plainRow(const double* m, const double* q)
{
    // The order is part of the reference, since adding the same products in another order can
    // round differently.
    return plainAdd(plainAdd(plainMul(m[0], q[0]), plainMul(m[1], q[1])), plainMul(m[2], q[2]));
}

/* Every bit of every output as the plain sums give it, over random frames with one value at a
 * time made a signed zero, an infinity or a NaN of either sign, with gravity and without. */
TEST_F(BodySensorTest, KinematicsKeepEveryBitOfThePlainSums)
{
    tBodyFrame* fr = BodyFrame_Find("Vehicle_Fr1A", 0, 0);
    const double Inf = HUGE_VAL, NaN = std::nan("3");
    const double specials[] = {0.0, -0.0, Inf, -Inf, NaN, -NaN};
    // The order of fields and sizes must match: together they number the 57 frame values for the
    // walk below.
    double* fields[] = {fr->t_0,  fr->v_0,   fr->a_0,  fr->omega_0,  fr->alpha_0, fr->Tr2Fr0,
                        fr->v_1,  fr->a_1,   fr->omega_1, fr->alpha_1, fr->g_1,   fr->AccMat_0,
                        fr->AccMat_1};
    const int sizes[] = {3, 3, 3, 3, 3, 9, 3, 3, 3, 3, 3, 9, 9};
    auto same = [](const double* a, const double* b) { return std::memcmp(a, b, 3 * sizeof(double)) == 0; };
    uint64_t seed = 12345;
    auto rnd = [&seed]() {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (double)(seed >> 11) / 9007199254740992.0 * 4.0 - 2.0;
    };
    const double none[3] = {0, 0, 0};
    uint32_t cycle = 1000;
    /* each of the 57 frame values and 3 mount coordinates made each special value, with gravity
     * and without, then finite trials */
    for (int trial = 0; trial < 2 * 6 * 60 + 40; ++trial) {
        for (int f = 0; f < 13; ++f)
            for (int i = 0; i < sizes[f]; ++i)
                fields[f][i] = rnd();
        double pos[3] = {rnd(), rnd(), rnd()};
        if (trial < 2 * 6 * 60) {
            // The first 720 trials run through 60 places, six special values and gravity on or
            // off. Trial 500 has special 500 / 60 % 6 = 2, Inf, at place 20; five vectors of 3 use
            // up 15, which leaves Tr2Fr0[5]. As 500 / 360 is 1, gravity is off.
            const double x = specials[trial / 60 % 6];
            const int at = trial % 60;
            if (at < 57) {
                int f = 0, i = at;
                while (i >= sizes[f])
                    i -= sizes[f++];
                fields[f][i] = x;
            } else {
                pos[at - 57] = x;
            }
        }
        tBodySensor bs{};
        ASSERT_EQ(BodySensor_Attach(&bs, pos, none, "S", "Vehicle_Fr1A"), 0);
        const int flags = trial / 360 % 2 ? 3 | BODYSENSOR_CALC_NOG : 3;
        BodySensor_SetCalcFlags(&bs, flags);
        SimCore.CycleNo = ++cycle;
        // Without this stamp CalcKin would derive the frame anew and overwrite the random g_1,
        // a_1, alpha_1 and matrices.
        fr->CycleNo = (int32_t)cycle;   /* the values above are this cycle's */
        BodySensor_CalcKin(&bs);

        const double* T = fr->Tr2Fr0;
        const double r[3] = {plainRow(T, pos), plainRow(T + 3, pos), plainRow(T + 6, pos)};
        // Velocity is v + w x q and acceleration a + A q. The same sums serve twice: with the
        // turned arm r for global axes and with the plain mount pos for body axes, where angles of
        // zero leave nothing to turn.
        auto kin = [](const double* v, const double* a, const double* w, const double* A, const double* q,
                      double* vo, double* ao) {
            vo[0] = plainAdd(v[0], plainSub(plainMul(w[1], q[2]), plainMul(w[2], q[1])));
            vo[1] = plainAdd(v[1], plainSub(plainMul(w[2], q[0]), plainMul(w[0], q[2])));
            vo[2] = plainAdd(v[2], plainSub(plainMul(w[0], q[1]), plainMul(w[1], q[0])));
            for (int i = 0; i < 3; ++i)
                ao[i] = plainAdd(a[i], plainRow(A + 3 * i, q));
        };
        double x[3], v0[3], a0[3], vB[3], aB[3];
        for (int i = 0; i < 3; ++i)
            x[i] = plainAdd(fr->t_0[i], r[i]);
        kin(fr->v_0, fr->a_0, fr->omega_0, fr->AccMat_0, r, v0, a0);
        kin(fr->v_1, fr->a_1, fr->omega_1, fr->AccMat_1, pos, vB, aB);
        // Gravity is switched by a factor and not by skipping the subtraction. With the factor at
        // 0 an infinite g_1 still gives 0 * Inf = NaN in Acc_B, and the expected bits include
        // that.
        const double gravity = flags & BODYSENSOR_CALC_NOG ? 0.0 : 1.0;
        for (int i = 0; i < 3; ++i)
            aB[i] = plainSub(aB[i], plainMul(gravity, fr->g_1[i]));
        EXPECT_TRUE(same(bs.MountPos_0, r)) << trial;
        EXPECT_TRUE(same(bs.Pos_0, x)) << trial;
        EXPECT_TRUE(same(bs.Vel_0, v0)) << trial;
        EXPECT_TRUE(same(bs.Acc_0, a0)) << trial;
        EXPECT_TRUE(same(bs.Omega_0, fr->omega_0)) << trial;
        EXPECT_TRUE(same(bs.Alpha_0, fr->alpha_0)) << trial;
        EXPECT_TRUE(same(bs.Vel_B, vB)) << trial;
        EXPECT_TRUE(same(bs.Acc_B, aB)) << trial;
        EXPECT_TRUE(same(bs.Omega_B, fr->omega_1)) << trial;
        EXPECT_TRUE(same(bs.Alpha_B, fr->alpha_1)) << trial;
    }
}

/* The turn of the sensor axes is kept between cycles: angles written into the head between
 * two calculations (a new mount, a sign of zero) are read in the next one. */
TEST_F(BodySensorTest, MountingAnglesWrittenBetweenCyclesTakeEffect)
{
    tBodyFrame* fr = BodyFrame_Find("Vehicle_Fr1A", 0, 0);
    fr->v_0[0] = fr->v_1[0] = 1;
    tBodySensor bs{};
    const double pos[3] = {0, 0, 0}, yaw[3] = {0, 0, 90 * kDeg};
    ASSERT_EQ(BodySensor_Attach(&bs, pos, yaw, "S", "Vehicle_Fr1A"), 0);
    BodySensor_SetCalcFlags(&bs, 3);
    struct Case {
        double rot[3];
        double vx, vy, vz;   /* the frame's unit x velocity in the sensor axes */
    };
    // Yaw of 90 degrees, its opposite, a pitch, then the first yaw again. A turn kept from an
    // earlier cycle gives a wrong axis or sign in at least one of them.
    const Case cases[] = {{{0, 0, 90 * kDeg}, 0, -1, 0},
                          {{0, 0, -90 * kDeg}, 0, 1, 0},
                          {{0, 90 * kDeg, 0}, 0, 0, 1},
                          {{0, 0, 90 * kDeg}, 0, -1, 0}};
    uint32_t cycle = 20;
    for (const Case& c : cases) {
        // The angles go straight into the head without another Attach, so CalcKin has to notice
        // the change by itself.
        for (int i = 0; i < 3; ++i)
            bs.rot[i] = c.rot[i];
        SimCore.CycleNo = ++cycle;
        BodySensor_CalcKin(&bs);
        EXPECT_NEAR(bs.Vel_B[0], c.vx, 1e-6) << cycle;
        EXPECT_NEAR(bs.Vel_B[1], c.vy, 1e-6) << cycle;
        EXPECT_NEAR(bs.Vel_B[2], c.vz, 1e-6) << cycle;
    }
    /* a roll of -0 against +0: sin(-0) is -0, and the products keep that sign */
    const double zeroRoll[3] = {0.0, 0.0, 1.0};
    const double negRoll[3] = {-0.0, 0.0, 1.0};
    fr->v_1[0] = 0;
    fr->v_1[1] = 0;
    fr->v_1[2] = -1;
    // The two rolls are equal under ==, so a kept turn must be matched by bits. Going from +0 to
    // -0 and back tries both directions against a sensor that has no earlier turn to reuse.
    for (const double* r : {zeroRoll, negRoll, zeroRoll}) {
        tBodySensor fresh{};
        ASSERT_EQ(BodySensor_Attach(&fresh, pos, r, "S", "Vehicle_Fr1A"), 0);
        BodySensor_SetCalcFlags(&fresh, 3);
        for (int i = 0; i < 3; ++i)
            bs.rot[i] = r[i];
        SimCore.CycleNo = ++cycle;
        BodySensor_CalcKin(&fresh);
        BodySensor_CalcKin(&bs);
        for (int i = 0; i < 3; ++i) {
            // EXPECT_EQ takes -0 for +0, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(bs.Vel_B[i]), std::signbit(fresh.Vel_B[i])) << cycle << " " << i;
            EXPECT_EQ(bs.Vel_B[i], fresh.Vel_B[i]) << cycle << " " << i;
        }
    }
    /* zeros of either sign turn nothing: the values of an unturned sensor; a NaN angle turns */
    fr->v_1[0] = -0.0;
    fr->v_1[1] = 2.0;
    fr->v_1[2] = -1.0;
    const double nan = std::nan("");
    tBodySensor plain{};
    ASSERT_EQ(BodySensor_Attach(&plain, pos, pos, "S", "Vehicle_Fr1A"), 0);
    BodySensor_SetCalcFlags(&plain, 3);
    for (const double* r : {negRoll, zeroRoll}) {
        // Only the roll is taken over; the yaw of 1 is dropped, leaving (-0, -0, 0) and (0, -0,
        // 0). Multiplying by a unit matrix would not do here: -0 + 0 * 2 gives +0, and the -0 in
        // v_1[0] would be lost.
        const double zeros[3] = {r[0], -0.0, 0.0};
        for (int i = 0; i < 3; ++i)
            bs.rot[i] = zeros[i];
        SimCore.CycleNo = ++cycle;
        BodySensor_CalcKin(&plain);
        BodySensor_CalcKin(&bs);
        EXPECT_EQ(std::memcmp(bs.Vel_B, plain.Vel_B, sizeof bs.Vel_B), 0) << cycle;
        EXPECT_EQ(std::memcmp(bs.Acc_B, plain.Acc_B, sizeof bs.Acc_B), 0) << cycle;
    }
    bs.rot[0] = 0.0;
    bs.rot[1] = 0.0;
    // NaN is unequal to zero, so it has to count as a turn and spread to the outputs, not pass for
    // an unturned sensor.
    bs.rot[2] = nan;
    SimCore.CycleNo = ++cycle;
    BodySensor_CalcKin(&bs);
    EXPECT_TRUE(std::isnan(bs.Vel_B[0])) << cycle;
}

TEST_F(BodySensorTest, SimVariantComputesOnlyWhileSimulating)
{
    tBodySensor bs{};
    const double pos[3] = {0, 0, 0};
    ASSERT_EQ(BodySensor_Attach(&bs, pos, pos, "S", "Vehicle_Fr1A"), 0);
    BodySensor_SetCalcFlags(&bs, 3);
    // A mark no calculation here would produce: it has to survive every call that computes
    // nothing.
    bs.Pos_0[0] = 42;
    // Outside Simulate the call returns 1 and leaves the outputs alone, so Acc_B still shows the
    // resting value from SetCalcFlags.
    for (tSCState s : {SCState_Idle, SCState_Start, SCState_StartSim, SCState_EndClean}) {
        SimCore.State = s;
        EXPECT_EQ(BodySensor_CalcKinSim(&bs), 1) << s;
        EXPECT_EQ(bs.Pos_0[0], 42);
        EXPECT_EQ(bs.Acc_B[2], 9.806);
    }
    SimCore.State = SCState_Simulate;
    EXPECT_EQ(BodySensor_CalcKinSim(&bs), 0);
    EXPECT_EQ(bs.Pos_0[0], 0);
}

} // namespace
