/* The legacy radar raw-signal sensor: its own update counters, the set-up and the channel lists. */
#include "sensors/Anim.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/RSI.h"
#include "sensors/rsi/RadarRSILeg.h"

#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "traffic/tests/trafficTestUtil.h"
#include "vehicle/BodyFrame.h"
#include "sensors/tests/rsiResultTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the legacy radar sensor from configuration keys to stored channels on hand-made messages:
// what it sends lands in legSent through the animation hook, and what it receives is a byte buffer
// built by legResult. The set-up tests pass the keys of legVehicle through SimCore.VehicleInf to
// RadarRSILeg_New, after registering a GPU sensor instance. The result test skips the keys, calls
// RadarRSILeg_SetUp itself and feeds its buffers to RadarRSILeg_ResultIn. The fixture sets the
// shared globals before a test and puts them back after it.
std::vector<std::vector<unsigned char>> legSent;
void legAnim(int, const void* d, int n)
{
    const auto* p = static_cast<const unsigned char*>(d);
    legSent.emplace_back(p, p + n);
}

tBodyFrame legFr1;

struct RadarRSILegFixture : ::testing::Test {
    // Copied while the fixture is constructed, before SetUp replaces a function pointer in the
    // global, so that TearDown can restore it.
    tGPUSensorComm savedComm = GPUSensorComm;
    void SetUp() override
    {
        GPUSensorComm.SetBigAppMsgSize = [](int, int) { return 0; };
        SimCore_GPUSensor_Cleanup();
        SimCore_GPUSensor_Init();
        SimCore.State = SimCore.NextState = SCState_Idle;
        SimCore.Time = 0;
        legSent.clear();
        Anim_SetSendHook(legAnim);
        Anim_InvalidateMsgs();
        BodyFrame_Init();
        // Entries 0, 4 and 8 are the diagonal of a 3 x 3 matrix. The others are zero from static
        // storage, which makes it the identity.
        legFr1.Tr2Fr0[0] = legFr1.Tr2Fr0[4] = legFr1.Tr2Fr0[8] = 1;
        BodyFrame_Register("Vehicle_Fr1A", &legFr1);
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_EXAMPLES "/demo/Data");
        SimCore.CycPerSec = 1000;
        RadarRSILeg_Init();
    }
    void TearDown() override
    {
        RadarRSILeg_Cleanup();
        // The tests free their tInfo themselves, so the global must not keep pointing at it.
        SimCore.VehicleInf = nullptr;
        SimCore.State = SimCore.NextState = SCState_Idle;
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        SimCore_GPUSensor_Cleanup();
        GPUSensorComm = savedComm;
    }
};

// Gives one sensor a set-up that passes, so a test overrides just the key it is about. The caller
// owns the result and frees it with InfoDestroy.
tInfo* legVehicle(const char* offsetIgnore)
{
    tInfo* inf = InfoCreate();
    auto set = [&](const std::string& k, const char* v) { InfoSetString(inf, k.c_str(), v); };
    set("Sensor.RadarRSILeg.N", "1");
    set("Sensor.RadarRSILeg.Latency", "0 1");
    set("Sensor.RadarRSILeg.Reflections", "2");
    set("Sensor.RadarRSILeg.Sensitivity", "1.5");
    set("Sensor.RadarRSILeg.Visualization", "0");
    set("Sensor.RadarRSILeg.Scattering", "1");
    set("Sensor.RadarRSILeg.Quantities", "1");
    set("Sensor.RadarRSILeg.CycleOffsetIgnore", offsetIgnore);
    const std::string p = "Sensor.RadarRSILeg.0";
    set(p + ".name", "RL0");
    set(p + ".pos", "3.8 0 0.5");
    set(p + ".rot", "0 0 0");
    set(p + ".CycleTime", "5");   /* 5 cycles at 1 kHz */
    set(p + ".nCycleOffset", "2");
    set(p + ".FoV", "90 20");
    set(p + ".Range", "0.5 150");
    set(p + ".nRays", "100 10");
    set(p + ".nChansMax", "4");
    set(p + ".Frequency", "77");
    set(p + ".SepaDist", "0.5");
    set(p + ".SepaAzim", "1");
    set(p + ".SepaElev", "1");
    set(p + ".SepaSpeed", "36");
    set(p + ".VisColor", "Red");
    return inf;
}

/* The Calc calls that update, with and without the offset switch; the stored set-up values. */
TEST_F(RadarRSILegFixture, UpdateCountersAndSetUp)
{
    struct Case { const char* ignore; std::vector<int> due; };
    // With the offset of 2 in force, the first update falls on call 1 + 2 = 3; with it ignored, on
    // call 1. After that the cycle time of 5 sets the spacing: 3, 8, 13 or 1, 6, 11.
    for (const Case& c : {Case{"0", {3, 8, 13}}, Case{"1", {1, 6, 11}}}) {
        trftest::LogLines log;
        SimCore_GPUSensor_Cleanup();
        SimCore_GPUSensor_Init();
        ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
        tInfo* inf = legVehicle(c.ignore);
        SimCore.VehicleInf = inf;
        legSent.clear();
        ASSERT_EQ(RadarRSILeg_New(), 0) << log.text();
        // Holds in the second round too, although the sensors were not cleaned up in between: New
        // replaces the earlier set-up and does not add to it.
        ASSERT_EQ(RadarRSILegCount, 1);
        EXPECT_EQ(RadarRSILeg_FindByName("RL0"), 0);
        tRadarRSILegCounters k{};
        ASSERT_EQ(RadarRSILeg_GetCounters(0, &k), 0);
        EXPECT_EQ(k.Countdown, 4);
        EXPECT_EQ(k.OffsetCount, 0);
        // The key says 36 and the stored value is 36 / 3.6 = 10, so the speed is converted from
        // km/h to m/s.
        EXPECT_NEAR(k.SepaSpeed, 10.0, 1e-12);
        // legVehicle sets no key for this, so the value is the default.
        EXPECT_EQ(k.RayLengthMin, 0.01f);
        /* configuration 55 with 4 x 96 + 4 bytes of result on the instance */
        ASSERT_FALSE(legSent.empty());
        EXPECT_EQ(legSent[0][1], 55);
        // 32 bytes of header, 100 for the one sensor and 4 for its name "RL0" with the closing
        // zero.
        EXPECT_EQ(legSent[0].size(), size_t(32 + 100 + 4));
        EXPECT_EQ(RSI_GetF32(legSent[0].data() + 32 + 68), 10.0f);
        EXPECT_EQ(SimCore_GPUSensor_GetResultSize(SimCore_GPUSensor_Get(0)), size_t(4 * 96 + 4));
        SimCore.State = SCState_Simulate;
        std::vector<int> due;
        for (int call = 1; call <= 14; call++) {
            RadarRSILeg_Calc(0.001);
            ASSERT_EQ(RadarRSILeg_GetCounters(0, &k), 0);
            // Countdown is 0 right after a call that updates, and this is how the test recognises
            // one.
            if (k.Countdown == 0)
                due.push_back(call);
        }
        EXPECT_EQ(due, c.due) << c.ignore;
        SimCore.State = SCState_Idle;
        InfoDestroy(inf);
    }
    trftest::LogLines log;
    // 140 is the largest count that fits: 141 x 116 + 32 = 16388 is already 4 bytes over 16384.
    EXPECT_EQ(RadarRSILeg_CheckConfigSize(140), 0);   /* 140 x 116 + 32 = 16272 */
    EXPECT_EQ(RadarRSILeg_CheckConfigSize(142), -1);
    EXPECT_TRUE(log.has("RadarRSILeg: maximal message size is greater than allowed \t\t(16504 > 16384)", 2));
}

TEST_F(RadarRSILegFixture, SetUpErrorsTable)
{
    struct Case { const char* key; const char* value; const char* msg; };
    // Each row replaces or adds one key on top of the valid set-up, so its message can come from
    // that key alone. A single latency value is refused with the same text as a negative one.
    const Case cases[] = {
        {"Sensor.RadarRSILeg.Latency", "-0.1 0.2", "Vehicle RadarRSILeg 0: Latency must have a positive non-zero value"},
        {"Sensor.RadarRSILeg.Latency", "0.2", "Vehicle RadarRSILeg 0: Latency must have a positive non-zero value"},
        {"Sensor.RadarRSILeg.Sensitivity", "0.5", "Vehicle RadarRSILeg 0: Sensitivity must be greater than 1.0"},
        {"Sensor.RadarRSILeg.0.nChansMax", "0", "Vehicle RadarRSILeg 0: max. echos must be at least 1"},
        {"Sensor.RadarRSILeg.0.SepaSpeed", "-1", "Vehicle RadarRSILeg 0: Separability Speed must have a positive value"},
        {"Sensor.RadarRSILeg.0.RayRangeFactor", "0", "Ray range factor must have a positive non-zero \t\tvalue"},
        {"Sensor.RadarRSILeg.0.nCycleOffset", "-1", "Vehicle RadarRSILeg 0: Cycle offset must have a non-negative value"},
    };
    for (const Case& c : cases) {
        trftest::LogLines log;
        SimCore_GPUSensor_Cleanup();
        SimCore_GPUSensor_Init();
        ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
        tInfo* inf = legVehicle("0");
        InfoSetString(inf, c.key, c.value);
        SimCore.VehicleInf = inf;
        EXPECT_EQ(RadarRSILeg_New(), -1) << c.key;
        EXPECT_TRUE(log.has(c.msg, 2)) << log.text();
        // A refused set-up leaves no sensor behind.
        EXPECT_EQ(RadarRSILegCount, 0);
        InfoDestroy(inf);
    }
}

/* a channels for the given receivers, lengths 10, 20, ...; cut bytes off the end */
std::vector<unsigned char> legResult(const std::vector<int>& rx, int cut = 0, int announce = -1)
{
    const int a = int(rx.size());
    // The channels are stored as parallel arrays after 8 bytes of header: receiver at 8, length at
    // 8 + 4a, 16-byte records at 8 + 8a, 8-byte records at 8 + 32a, doubles at 8 + 40a and the
    // reflection count at 8 + 48a. For a = 3 that makes 164 bytes, with the last length at 8 + 12
    // + 8 = 28. Fields not written below stay zero.
    std::vector<unsigned char> b(8 + 52 * size_t(a));
    // A non-negative announce puts a false count in the header while the arrays keep their real
    // size.
    RSI_PutI32(b.data() + 4, announce >= 0 ? announce : a);
    for (int i = 0; i < a; i++) {
        RSI_PutI32(b.data() + 8 + 4 * i, rx[i]);
        RSI_PutF32(b.data() + 8 + 4 * a + 4 * i, 10.0f * (i + 1));
        RSI_PutF32(b.data() + 8 + 8 * a + 16 * i + 12, 0.25f);
        RSI_PutF32(b.data() + 8 + 32 * a + 8 * i + 4, -0.5f);
        const double d = 123.5 + i;
        std::memcpy(b.data() + 8 + 40 * a + 8 * i, &d, 8);
        RSI_PutI32(b.data() + 8 + 48 * a + 4 * i, i + 1);
    }
    b.resize(b.size() - size_t(cut));
    return b;
}

TEST_F(RadarRSILegFixture, ChannelListsAndCorruptResults)
{
    tGPUSensor* g = sensortest::rsiResultProcess(GPUType_RadarRSILeg);
    ASSERT_NE(g, nullptr);
    // The number is the room in the channel list: two for RA, four for RB.
    const tRadarRSILegSetup s[2] = {{"RA", 2, g}, {"RB", 4, g}};
    ASSERT_EQ(RadarRSILeg_SetUp(s, 2), 0);
    g->TimeJobStart = 2.0;
    auto run = [&](const std::vector<unsigned char>& m) { return sensortest::rsiFeed(g, m, RadarRSILeg_ResultIn); };
    // Receiver 1 gets the first and third channel, so its Chan[1] below comes from i = 2: length
    // 30, shift 123.5 + 2, count 3.
    ASSERT_EQ(run(legResult({1, 0, 1})), 0);
    EXPECT_EQ(g->State, GPUState_Ready);
    ASSERT_EQ(RadarRSILeg[1].nChans, 2);
    const tRadarRSILegChan& c = RadarRSILeg[1].Chan[1];
    EXPECT_EQ(c.LengthOF, 30.0);
    // The factor is 1 / 299792458, the seconds light needs for one metre.
    EXPECT_DOUBLE_EQ(c.TimeOF, 30.0 * 3.3356409519815204e-9);
    EXPECT_EQ(c.e_vv, 0.25);
    EXPECT_EQ(c.Dir_Rx_ele, -0.5);
    EXPECT_EQ(c.dshift, 125.5);
    EXPECT_EQ(c.nRefl, 3);
    EXPECT_EQ(RadarRSILeg[0].TimeFired, 2.0);
    /* a = 0: cleared and consumed */
    ASSERT_EQ(run(legResult({})), 0);
    EXPECT_EQ(RadarRSILeg[1].nChans, 0);

    struct Case { std::vector<unsigned char> msg; int kept0; };
    // Channels accepted before the bad one stay in the list, hence 2 and 1. The cut message comes
    // after a case that left 1 and still ends at 0, so the old list is cleared even when the size
    // is wrong.
    const Case cases[] = {
        {legResult({0, 0, 0}), 2},          /* a third channel for a list of two */
        {legResult({0, 2}), 1},             /* a receiver equal to the count */
        {legResult({0, 0}, 1), 0},          /* one byte short of 8 + 52 a */
        {legResult({0}, 0, 1000), 0},       /* a count far beyond what arrived */
        {std::vector<unsigned char>(7, 0), 0},
    };
    for (const Case& k : cases) {
        trftest::LogLines log;
        EXPECT_EQ(run(k.msg), -1);
        EXPECT_EQ(g->State, GPUState_Buffering);
        EXPECT_TRUE(log.has("RadarRSILeg: Result msg corrupted.", 2));
        EXPECT_EQ(RadarRSILeg[0].nChans, k.kept0);
    }
}

} // namespace
