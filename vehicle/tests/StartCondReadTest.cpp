// The start-condition settings: the number lists, the keys read from test run and vehicle data
// set, their messages, and the snapshot's keys at the run's end.
#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "records/DrivManRecord.h"
#include "params/InfoAccess.h"
#include "vehicle/startcond/VhclStartCond.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace cartest;

// Each row runs the parser once and compares its return value and all three slots, so it also pins
// which slots stay untouched. In "1,2,3" the comma takes a slot of its own: 1 goes to slot 0, slot
// 1 keeps its preset, 2 lands in slot 2 and the 3 finds no room.
TEST(StartCondNumbers, ParseTable)
{
    // No row contains a 7, so a slot that still reads 7 was not written by the parser.
    const double P = 7.0;   /* preset of every slot */
    const struct {
        const char* text;
        // Number of slots offered to the parser. With 2 for "1 2 3 4" the third slot must keep its
        // preset, although the array has room for it.
        int n;
        // -1 stands for a syntax error; numbers read before it stay stored, as in "1 . 2", which
        // leaves 1 in slot 0. Text that merely holds no number, such as "abc", gives 0.
        int rv;
        double v[3];
    } cases[] = {
        {"1 2 3 # m", 3, 0, {1, 2, 3}},
        {"1 2", 3, 0, {1, 2, P}},
        {"1,2,3", 3, 0, {1, P, 2}},
        {"abc", 3, 0, {P, P, P}},
        {"\t-1.5e1\r\n+.5", 3, 0, {-15, 0.5, P}},
        {"# 1 2 3", 3, 0, {P, P, P}},
        {"", 3, 0, {P, P, P}},
        {"1 2 3 4", 2, 0, {1, 2, P}},
        {"- 1", 3, -1, {P, P, P}},
        {"1 . 2", 3, -1, {1, P, P}},
        {"1 +inf", 3, -1, {1, P, P}},
    };
    for (const auto& c : cases) {
        double v[3] = {P, P, P};
        // The count is passed by address and the table is const, so the parser gets a copy.
        int n = c.n;
        EXPECT_EQ(VhclStartCond_ParseNumbers(c.text, v, &n), c.rv) << c.text;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(v[i], c.v[i]) << c.text << " slot " << i;
    }
}

// Gives each test a newly built car and resets the global records around it. DrivMan and SimCore
// outlive the fixture, so a velocity or parameter object set by one test would otherwise reach the
// next one's read.
class StartCondRead : public ::testing::Test {
protected:
    CarBuild cb;
    void SetUp() override
    {
        ASSERT_EQ(cb.make(), 0);
        DrivMan.Init = tDrivManInit{};
        // VhclStartCond_Read also looks into these two objects; with both null, the object a test
        // passes in is the sole source of keys.
        SimCore.TestRunInf = SimCore.VehicleInf = nullptr;
        Log_Reset();
    }
    void TearDown() override
    {
        DrivMan.Init = tDrivManInit{};
        InfoDestroy(SimCore.SnapshotInf);
        SimCore.SnapshotInf = nullptr;
        Log_Reset();
    }
};

/* No keys: kind "default", everything 0, the springs' own lengths, wheel speeds v / r. */
TEST_F(StartCondRead, DefaultsAndSpeedsFromTheTireRadius)
{
    DrivMan.Init.Velocity = 20;
    // Taken before the read, as the expected value for a car whose data has no Spring.l0 key.
    const double l0 = car.Corner[1]->spring.offset;
    ASSERT_EQ(VhclStartCond_Read(cb.inf), 0);
    // A reference, so the checks after the second read below see the new settings.
    const tVhclStartCond& S = car.vhclStartCond;
    EXPECT_EQ(S.Kind, VSC_Default);
    EXPECT_EQ(S.Fr1_v_0[0], 20.0);
    EXPECT_EQ(S.Fr1_t_0[2], 0.0);
    EXPECT_EQ(S.Corner[1].Spring_l0, l0);
    EXPECT_EQ(S.Corner[1].rotvGiven, 0);
    /* the dummy tire's unloaded radius */
    const double r = static_cast<const tTireCommon*>(car.TireObj[0].instance)->NomRadius;
    EXPECT_NEAR(S.Corner[0].rotv, 20 / r, 1e-9);

    /* a tire of 0.32 m gives 62.5 rad/s, a wheel without tire model 20 / 0.3 */
    static_cast<tTireCommon*>(car.TireObj[2].instance)->NomRadius = 0.32;
    // The instance pointer is taken out for one read to imitate a wheel without tire model, then
    // put back.
    void* inst = car.TireObj[3].instance;
    car.TireObj[3].instance = nullptr;
    // Corners are indexed FL, FR, RL, RR, so this key sets Corner[1], and its 5 replaces the speed
    // derived from 20 m/s and the radius.
    cb.set("VhclStartCond.WFR.rotv", "5");
    ASSERT_EQ(VhclStartCond_Read(cb.inf), 0);
    car.TireObj[3].instance = inst;
    EXPECT_NEAR(S.Corner[2].rotv, 62.5, 1e-9);
    EXPECT_NEAR(S.Corner[3].rotv, 66.667, 1e-3);
    EXPECT_EQ(S.Corner[1].rotv, 5.0);
}

/* The keys in their units; a key of the first object wins over the later ones. */
TEST_F(StartCondRead, KeysAndTheirConversion)
{
    tInfo* tr = InfoCreate();
    SimCore.TestRunInf = tr;
    InfoSetString(tr, "VhclStartCond.Fr1.r_zyx", "0 0 90");
    InfoSetString(tr, "VhclStartCond.Fr1.t_0", "1 2 3");
    cb.set("VhclStartCond.Fr1.t_0", "9 9 9");
    cb.set("VhclStartCond.Fr1B.r_xyz", "1 2 3");
    cb.set("VhclStartCond.FrCab.r_xy", "10 20");
    cb.set("VhclStartCond.SuspRL.q", "0.01 0.02 0.03");
    cb.set("VhclStartCond.SuspRL.Spring.l0", "0.3");
    EXPECT_EQ(VhclStartCond_Read(nullptr), 0);   /* the test run alone */
    const tVhclStartCond& S = car.vhclStartCond;
    EXPECT_NEAR(S.Fr1_r_zyx[2], 1.5707963, 1e-7);
    EXPECT_EQ(S.Fr1_t_0[0], 1.0);

    // Both objects now hold Fr1.t_0, "1 2 3" in the test run and "9 9 9" in the vehicle; a 3 in
    // slot 2 shows which one won.
    SimCore.VehicleInf = cb.inf;
    EXPECT_EQ(VhclStartCond_Read(nullptr), 0);   /* test run before vehicle */
    EXPECT_EQ(S.Fr1_t_0[2], 3.0);
    // The tolerance ties the reader to this nine-digit factor: pi / 180 differs from it by about
    // 5e-10, far more than 1e-12.
    EXPECT_NEAR(S.Fr1B_r[0], 0.017453292, 1e-12);
    EXPECT_NEAR(S.Fr1B_r[1], 2 * 0.017453292, 1e-12);
    // The key holds "1 2 3", but its third number is not taken. The same goes for the 0.03 of
    // SuspRL.q below.
    EXPECT_EQ(S.Fr1B_r[2], 0.0);
    EXPECT_NEAR(S.Body[MOUNT_CAB].r_xy[1], 20 * 0.017453292, 1e-12);
    EXPECT_EQ(S.Corner[2].q[0], 0.01);
    EXPECT_EQ(S.Corner[2].q[1], 0.02);
    EXPECT_EQ(S.Corner[2].q[2], 0.0);
    EXPECT_EQ(S.Corner[2].Spring_l0, 0.3);
    // TearDown does not clear these pointers, so they are reset here before tr is freed.
    SimCore.TestRunInf = SimCore.VehicleInf = nullptr;
    InfoDestroy(tr);
}

/* Every malformed setting is logged with the module's name and fails the read; the read goes on. */
TEST_F(StartCondRead, Errors)
{
    // A null key means that the kind alone provokes the message. Kinds are case-sensitive: "Value"
    // is unsupported while "value" is known.
    const struct {
        const char* kind;
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {
        {"Value", nullptr, nullptr, "Start Conditions: Unsupported mode, 'Value'"},
        {"default", "VhclStartCond.Fr1.t_0", "- 1", "Start Conditions: Syntax error in '- 1', key 'VhclStartCond.Fr1.t_0'"},
        {"value", nullptr, nullptr, "Start Conditions: Missing entry 'VhclStartCond.WRL.rotv'"},
        {"substmodel", "VhclStartCond.SuspFR.Frc", "0.3 20000 1",
         "Start Conditions: Missing characteristic, key 'VhclStartCond.SuspFR.Frc'"},
        {"substmodel", "VhclStartCond.SuspFR.Frc", "0.3 -1",
         "Start Conditions: Force characteristic c=-1 <=0, key 'VhclStartCond.SuspFR.Frc'"},
    };
    LogCatcher log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        tInfo* inf = InfoCreate();
        // Emptied per row, so that a message from an earlier row cannot satisfy this one's check.
        log.text().clear();
        InfoSetString(inf, "VhclStartCond.Kind", c.kind);
        if (c.key)
            InfoSetString(inf, c.key, c.value);
        // Three of the four wheel speeds are given, which leaves WRL.rotv as the missing entry.
        // The comparison goes through std::string because comparing the char pointers would
        // compare addresses.
        if (std::string(c.kind) == "value")
            for (const char* w : {"FL", "FR", "RR"})
                InfoSetString(inf, (std::string("VhclStartCond.W") + w + ".rotv").c_str(), "3");
        // The other three corners get a valid length and stiffness, so the row's own SuspFR.Frc is
        // the one at fault. Exactly two numbers are wanted: "0.3 20000 1" counts as a missing
        // characteristic.
        if (std::string(c.kind) == "substmodel")
            for (const char* w : {"FL", "RL", "RR"})
                InfoSetString(inf, (std::string("VhclStartCond.Susp") + w + ".Frc").c_str(), "0.3 20000");
        EXPECT_EQ(VhclStartCond_Read(inf), -1);
        InfoDestroy(inf);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        // An unsupported kind still leaves a defined one behind, the default.
        if (std::string(c.kind) == "Value") {
            EXPECT_EQ(car.vhclStartCond.Kind, VSC_Default);
        }
        if (std::string(c.kind) == "value") {
            EXPECT_EQ(car.vhclStartCond.Corner[2].rotv, 0.0);
        }
    }
}

/* "substmodel" hands each corner's linear substitute to the force elements. */
TEST_F(StartCondRead, SubstituteSpringsReachTheCorners)
{
    cb.set("VhclStartCond.Kind", "substmodel");
    for (const char* w : {"FL", "FR", "RL", "RR"})
        cb.set((std::string("VhclStartCond.Susp") + w + ".Frc").c_str(), "0.4 30000");
    ASSERT_EQ(VhclStartCond_Read(cb.inf), 0) << LogCatcher::text();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(car.StartSpring[i].On, 1);
        EXPECT_EQ(car.StartSpring[i].l, 0.4);
        EXPECT_EQ(car.StartSpring[i].c, 30000.0);
    }
    /* the next read without the kind takes them away */
    cb.set("VhclStartCond.Kind", "default");
    ASSERT_EQ(VhclStartCond_Read(cb.inf), 0);
    EXPECT_EQ(car.StartSpring[0].On, 0);
}

/* The snapshot: the car's state at the end as keys the reader takes again; the kind flips
 * between a found and a given start. */
TEST_F(StartCondRead, SnapshotKeys)
{
    // A start that was solved for ("default", "KinCfg") or given ("value") changes its kind in the
    // snapshot; "substmodel" keeps its own.
    const struct {
        const char* kind;
        const char* written;
    } kinds[] = {{"default", "value"}, {"value", "default"}, {"KinCfg", "default"}, {"substmodel", "substmodel"}};
    for (const auto& k : kinds) {
        // All wheel speeds and characteristics are set for every kind, because "value" fails
        // without the former and "substmodel" without the latter.
        cb.set("VhclStartCond.Kind", k.kind);
        for (const char* w : {"FL", "FR", "RL", "RR"}) {
            cb.set((std::string("VhclStartCond.W") + w + ".rotv").c_str(), "3");
            cb.set((std::string("VhclStartCond.Susp") + w + ".Frc").c_str(), "0.4 30000");
        }
        ASSERT_EQ(VhclStartCond_Read(cb.inf), 0) << LogCatcher::text();
        // The state is changed after the read, so the snapshot must come from the car and not from
        // the settings: the rotv keys say 3, yet 31.5 is expected for the rear left wheel.
        car.Fr1.t_0[0] = 12.3456789;
        car.Fr1.t_0[1] = -1.75;
        car.Fr1.t_0[2] = 0.0044;
        car.Fr1.r_zyx[2] = 0.5;
        car.Corner[2]->q[0] = 0.012;
        car.TireObj[2].IF.Rim_rotv = 31.5;
        ASSERT_EQ(VhclStartCond_Save(), 0);
        ASSERT_EQ(VhclStartCond_Write(), 0);
        tInfo* s = SimCore.SnapshotInf;
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(iGetStringDef(s, "VhclStartCond.Kind", ""), k.written);
        // Lengths are written with five decimals, so 12.3456789 becomes 12.34568.
        EXPECT_STREQ(iGetStringDef(s, "VhclStartCond.Fr1.t_0", ""), "12.34568\t-1.75000\t0.00440");
        // Angles go out in degrees with three decimals: 0.5 rad is 28.648. The unit after the # is
        // a comment to the number parser, so the text can be read back unchanged.
        EXPECT_STREQ(iGetStringDef(s, "VhclStartCond.Fr1.r_zyx", ""), "0.000\t0.000\t28.648  # deg");
        EXPECT_STREQ(iGetStringDef(s, "VhclStartCond.SuspRL.q", ""), "0.01200\t0.00000\t0.00000");
        EXPECT_STREQ(iGetStringDef(s, "VhclStartCond.WRL.rotv", ""), "31.5000");
        EXPECT_EQ(iKeyExists(s, "VhclStartCond.FrCab.t"), 0);
        EXPECT_EQ(iKeyExists(s, "VhclStartCond.TwinTRL.Radius"), 0);
        // Dropped after each kind, so that the next round's checks cannot be met by keys left from
        // this one.
        InfoDestroy(SimCore.SnapshotInf);
        SimCore.SnapshotInf = nullptr;
    }

    /* read back as a "value" start: the same state */
    ASSERT_EQ(VhclStartCond_Read(cb.inf), 0);
    ASSERT_EQ(VhclStartCond_Save(), 0);
    ASSERT_EQ(VhclStartCond_Write(), 0);
    tInfo* back = SimCore.SnapshotInf;
    // The object changes owner: with SnapshotInf null, TearDown does not free it again after the
    // InfoDestroy below.
    SimCore.SnapshotInf = nullptr;
    SimCore.TestRunInf = back;
    // The loop ended with "substmodel", which the snapshot repeats, so the kind is overwritten to
    // have the stored state read as a given start.
    InfoSetString(back, "VhclStartCond.Kind", "value");
    EXPECT_EQ(VhclStartCond_Read(nullptr), 0) << LogCatcher::text();
    SimCore.TestRunInf = nullptr;
    InfoDestroy(back);
    const tVhclStartCond& S = car.vhclStartCond;
    EXPECT_NEAR(S.Fr1_t_0[0], 12.34568, 1e-9);
    // Compared with the rounded text value, not with 0.5: 28.648 degrees is about 0.500002 rad,
    // outside the tolerance of 1e-9.
    EXPECT_NEAR(S.Fr1_r_zyx[2], 28.648 * 0.017453292, 1e-9);
    EXPECT_EQ(S.Corner[2].q[0], 0.012);
    EXPECT_EQ(S.Corner[2].rotv, 31.5);
}

} // namespace
