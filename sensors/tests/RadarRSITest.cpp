/* The radar raw-signal sensor: set-up checks, messages, result sizes and the result parser. */
#include "sensors/Anim.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/RSI.h"
#include "sensors/rsi/RadarRSI.h"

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

// Checks the radar sensor on both sides of its message interface. RadarRSI_New turns the keys of
// rrVehicle into a configuration and follow-up messages, which the fixture collects in rrSent by
// replacing RSI_SendMsg and the animation hook. In the other direction, rrResult builds result
// messages that RadarRSI_ResultIn must store or refuse. Tests that call RadarRSI_New register a
// GPU sensor instance and set SimCore.VehicleInf first, whereas the result test sets its two
// sensors up directly with RadarRSI_SetUp.
std::vector<std::vector<unsigned char>> rrSent;
// Stores a copy of the bytes, so a test can read a message after the sender's buffer is gone. The
// return value 0 tells the sender that it went out.
int rrCapture(int, const void* d, int n)
{
    const auto* p = static_cast<const unsigned char*>(d);
    rrSent.emplace_back(p, p + n);
    return 0;
}
// Both routes end in the same list, which therefore keeps the order of sending across them.
void rrAnim(int, const void* d, int n) { rrCapture(1, d, n); }

tBodyFrame rrFr1;

struct RadarRSIFixture : ::testing::Test {
    tGPUSensorComm savedComm = GPUSensorComm;
    // Like savedComm, read at construction, before SetUp installs the capture function.
    tRSISendFunc savedSend = RSI_SendMsg;
    void SetUp() override
    {
        GPUSensorComm.SetBigAppMsgSize = [](int, int) { return 0; };
        SimCore_GPUSensor_Cleanup();
        SimCore_GPUSensor_Init();
        SimCore.State = SimCore.NextState = SCState_Idle;
        SimCore.Time = 0;
        rrSent.clear();
        RSI_SendMsg = rrCapture;
        Anim_SetSendHook(rrAnim);
        Anim_InvalidateMsgs();
        BodyFrame_Init();
        rrFr1.Tr2Fr0[0] = rrFr1.Tr2Fr0[4] = rrFr1.Tr2Fr0[8] = 1;
        BodyFrame_Register("Vehicle_Fr1A", &rrFr1);
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_EXAMPLES "/demo/Data");
        SimCore.CycPerSec = 1000;
        SimCore.TestRun.NotFirst = 1;
        RadarRSI_Init();
    }
    void TearDown() override
    {
        // Runs while the capture hooks are still installed, so anything sent during the cleanup
        // does not reach the real send function.
        RadarRSI_Cleanup();
        SimCore.VehicleInf = nullptr;
        SimCore.TestRun.NotFirst = 0;
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        RSI_SendMsg = savedSend;
        SimCore_GPUSensor_Cleanup();
        GPUSensorComm = savedComm;
    }
};

/* n vehicle sensors on the demo's transceiver file and material library. */
tInfo* rrVehicle(int n, int outputType)
{
    tInfo* inf = InfoCreate();
    auto set = [&](const std::string& k, const std::string& v) { InfoSetString(inf, k.c_str(), v.c_str()); };
    set("Sensor.RadarRSI.N", std::to_string(n));
    set("Sensor.RadarRSI.Latency", "0 1");
    set("Sensor.RadarRSI.Reflections", "2");
    set("Sensor.RadarRSI.Visualization", "1");
    set("Sensor.RadarRSI.CycleOffsetIgnore", "0");
    // All sensors share these values except for the name. A test that needs two different ones
    // overrides a key of one index afterwards, as the output type 2 test does for sensor 1.
    for (int i = 0; i < n; i++) {
        const std::string p = "Sensor.RadarRSI." + std::to_string(i);
        set(p + ".name", "RR" + std::to_string(i));
        set(p + ".pos", "3.8 0 0.5");
        set(p + ".rot", "0 0 0");
        set(p + ".CycleTime", "50");
        set(p + ".nCycleOffset", "0");
        set(p + ".FoV", "90 20");
        set(p + ".Range", "0.5 200");
        set(p + ".nRays", "100 10");
        set(p + ".Frequency", "77");
        set(p + ".TransmitPower", "10");
        set(p + ".NoiseBandwidth", "1e6");
        set(p + ".SystemLosses", "3");
        set(p + ".NoiseFigure", "10");
        set(p + ".NoiseTemperature", "290");
        set(p + ".NoiseScaling", "0");
        set(p + ".OutputType", std::to_string(outputType));
        set(p + ".DiscreteRange", "0 200 256 0");
        set(p + ".DiscreteDopplerVel", "-50 50 128 0");
        set(p + ".DiscreteAngle", "-60 60 32 32");
        set(p + ".FilterRD", "8 2 1 50");
        set(p + ".FilterAngle", "4 1 1");
        set(p + ".PeakRD", "1");
        set(p + ".PeakAngle", "1");
        set(p + ".VisColor", "Cyan");
        set(p + ".nMaxDetections", "100");
    }
    return inf;
}

/* Each override of sensor 0's keys and the message it gives ("" passes). */
TEST_F(RadarRSIFixture, SetUpChecksTable)
{
    struct Case { const char* key; const char* value; const char* msg; };
    // The rows start from a set-up that passes and change one key each. Equality counts as an
    // error for the filter: 8 layers with 8 guards are refused. The peak finder's 200 is below the
    // 256 range samples but above the 128 Doppler samples. The last row shows that a known window
    // name is accepted, so the key itself is not what fails further up.
    const Case cases[] = {
        {".DiscreteRange", "0.5 200 256 0", "Vehicle RadarRSI 0: Discretization: Min Range has to be zero"},
        {".DiscreteRange", "0 200 3.00005 0", "Vehicle RadarRSI 0: Discretization: At least 4 Samples have to be evaluated"},
        {".DiscreteRange", "0 200 16.5 0", "Discretization: Sample Number has to be an integer"},
        {".DiscreteDopplerVel", "50 -50 128 0", "Discretization: Limits are not valid (Max < Min)"},
        {".DiscreteAngle", "-60 60 32 -4", "Discretization: Zero-Padding has to be non-negative"},
        {".FilterRD", "8 8 1 50", "RD-CFAR-Layers must be larger than RD-CFAR-Guards"},
        {".FilterRD", "8 2 1 150", "RD-CFAR-Threshold must be between 0 and 100 Percent"},
        {".PeakRD", "200", "Layers of peak finder (RD) are larger than samples size."},
        {".NoiseScaling", "2", "Noise Scaling must be 1 (on) or 0 (off)"},
        {".WindowFunction", "Hamming", "WindowFunction unknown"},
        {".PolarizationReceive", "1.5", "Expert Parameter PolarizationReceive not valid"},
        {".AntennaFName", "NoSuchFile", "Vehicle RadarRSI 0: Could not obtain Antenna / VRx configuration"},
        {".WindowFunction", "Hann", ""},
    };
    for (const Case& c : cases) {
        trftest::LogLines log;
        SimCore_GPUSensor_Cleanup();
        SimCore_GPUSensor_Init();
        ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
        tInfo* inf = rrVehicle(1, 0);
        InfoSetString(inf, (std::string("Sensor.RadarRSI.0") + c.key).c_str(), c.value);
        SimCore.VehicleInf = inf;
        const int rc = RadarRSI_New();
        // A row with a message must fail and leave no sensor; the row without one must give
        // exactly one sensor.
        if (*c.msg) {
            EXPECT_EQ(rc, -1) << c.key << " " << c.value;
            EXPECT_TRUE(log.has(c.msg, 2)) << c.key << " " << c.value << ": " << log.text();
            EXPECT_EQ(RadarRSICount, 0);
        } else {
            EXPECT_EQ(rc, 0) << log.text();
            EXPECT_EQ(RadarRSICount, 1);
        }
        InfoDestroy(inf);
    }
}

/* With noise scaling on, equal range knots fail, equal Doppler knots pass; the tables go in one
 * kind-3 message with R and D. */
TEST_F(RadarRSIFixture, NoiseScalingTables)
{
    trftest::LogLines log;
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    tInfo* inf = rrVehicle(1, 0);
    InfoSetString(inf, "Sensor.RadarRSI.0.NoiseScaling", "1");
    trftest::setRows(inf, "Sensor.RadarRSI.0.NoiseScalingRange", {"1 0.1", "2 0.2", "3 0.3"});
    // The knot 2 appears twice here and is accepted, while the same repetition in the range table
    // further down is refused.
    trftest::setRows(inf, "Sensor.RadarRSI.0.NoiseScalingDopplerVel", {"1 0.5", "2 0.6", "2 0.7"});
    SimCore.VehicleInf = inf;
    ASSERT_EQ(RadarRSI_New(), 0) << log.text();
    // Points into rrSent, where a further message may move the elements. The reads must therefore
    // stay ahead of the second RadarRSI_New.
    const std::vector<unsigned char>* trx = nullptr;
    for (const auto& m : rrSent)
        if (m[1] == 46 && RSI_GetI32(m.data() + 8) == 3)
            trx = &m;
    ASSERT_NE(trx, nullptr);
    EXPECT_EQ(RSI_GetI32(trx->data() + 20), 3);   /* R */
    EXPECT_EQ(RSI_GetI32(trx->data() + 24), 3);   /* D */
    EXPECT_EQ(RSI_GetI32(trx->data() + 28), 0);   /* V: output type 0 */
    // Number of floats after the 40-byte header: 3 rows of 2 columns for range and the same for
    // Doppler, 6 + 6 = 12.
    EXPECT_EQ(RSI_GetI32(trx->data() + 36), 12);
    // The tables are stored by column: floats 0 to 2 are the knots 1, 2, 3 and float 3 is the
    // first factor.
    EXPECT_EQ(RSI_GetF32(trx->data() + 40 + 4 * 3), 0.1f);   /* second column follows the first */

    trftest::setRows(inf, "Sensor.RadarRSI.0.NoiseScalingRange", {"1 0.1", "2 0.2", "2 0.3"});
    EXPECT_EQ(RadarRSI_New(), -1);
    EXPECT_TRUE(log.has("Vehicle RadarRSI 0: NoiseScalingRange is not growing strictly monotonously", 2));
    InfoDestroy(inf);
}

/* Output type 2 on the demo's 8 receivers with 100 detections, two sensors on one instance. */
TEST_F(RadarRSIFixture, OutputType2SizesAndConfiguration)
{
    trftest::LogLines log;
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    tInfo* inf = rrVehicle(2, 2);
    InfoSetString(inf, "Sensor.RadarRSI.1.OutputType", "0");
    SimCore.VehicleInf = inf;
    ASSERT_EQ(RadarRSI_New(), 0) << log.text();
    ASSERT_EQ(RadarRSICount, 2);
    // A detection takes 2 x (8 + 1) = 18 floats, so 100 of them are 100 x 18 x 4 = 7200 bytes,
    // plus a block header of 16.
    EXPECT_EQ(RadarRSI_ResultSize(2, 100, 8), 7216);
    tGPUSensor* g = SimCore_GPUSensor_Get(0);
    /* one 16-byte header for the instance, then 7216 and 100 x 20 + 16 */
    EXPECT_EQ(SimCore_GPUSensor_GetDataSize(g), size_t(16 + 7216 + 2016));
    EXPECT_EQ(SimCore_GPUSensor_GetResultSize(g), size_t(16 + 7216 + 2016));
    EXPECT_EQ(RadarRSI_GetNVRx(0), 8);
    // The receiver count is given just for output type 2; sensor 1 has type 0 and answers -1, as
    // an index out of range does.
    EXPECT_EQ(RadarRSI_GetNVRx(1), -1);
    EXPECT_EQ(RadarRSI_GetMaxDetections(1), 100);
    EXPECT_EQ(RadarRSI_GetCycleTime(0), 50);
    EXPECT_EQ(RadarRSI_GetOutputType(0), 2);
    // The two indices next to the valid range 0 to 1.
    for (int bad : {-1, 2}) {
        EXPECT_EQ(RadarRSI_GetNVRx(bad), -1);
        EXPECT_EQ(RadarRSI_GetMaxDetections(bad), -1);
        EXPECT_EQ(RadarRSI_GetCycleTime(bad), -1);
        EXPECT_EQ(RadarRSI_GetOutputType(bad), -1);
    }
    ASSERT_FALSE(rrSent.empty());
    const unsigned char* cfg = rrSent[0].data();
    EXPECT_EQ(cfg[1], 46);
    EXPECT_EQ(RSI_GetI32(cfg + 4), 1);
    EXPECT_EQ(RSI_GetI32(cfg + 12), int(rrSent[0].size()));
    // 52 bytes of header, two sensor blocks of 224, then the names "RR0" and "RR1" with their
    // closing zeros.
    EXPECT_EQ(rrSent[0].size(), size_t(52 + 2 * 224 + 4 + 4));
    EXPECT_EQ(RSI_GetI32(cfg + 16), 2);
    const unsigned char* b = cfg + 52;
    // 77 in the key is GHz; the message carries Hz.
    EXPECT_EQ(RSI_GetF32(b + 64), 77e9f);
    // For output type 2 the 32 samples and 32 padding of DiscreteAngle are replaced by the 8
    // receivers and 0. The filter values for the angle are sent as 0 as well.
    EXPECT_EQ(RSI_GetF32(b + 128), 8.0f);   /* angle samples: receivers */
    EXPECT_EQ(RSI_GetF32(b + 132), 0.0f);
    for (int off : {156, 160, 164})
        EXPECT_EQ(RSI_GetF32(b + off), 0.0f) << off;
    EXPECT_EQ(RSI_GetI32(b + 168), 1);
    EXPECT_EQ(RSI_GetI32(b + 172), 1);   /* PeakRD twice */
    EXPECT_EQ(RSI_GetF32(b + 136), 0.5f);
    EXPECT_EQ(RSI_GetI32(b + 220), -1);
    EXPECT_EQ(RSI_GetF32(b + 224 + 128), 32.0f);   /* the second sensor keeps its angle samples */
    EXPECT_EQ(RSI_GetF32(b + 224 + 160), 4.0f);
    // The length 8 is needed on the expected side: without it the string would end at the first
    // zero byte and hold just "RR0".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 2 * 224, 8), std::string("RR0\0RR1\0", 8));
    /* follow-ups: per sensor receive, transmit, and for output type 2 the calibration (4 x 8) */
    int kinds[4] = {0, 0, 0, 0};
    for (const auto& m : rrSent)
        if (m[1] == 46)
            kinds[RSI_GetI32(m.data() + 8)]++;
    EXPECT_EQ(kinds[1], 2);
    EXPECT_EQ(kinds[2], 2);
    EXPECT_EQ(kinds[3], 1);
    InfoDestroy(inf);
}

TEST_F(RadarRSIFixture, GainMapPartsAndConfigSize)
{
    std::vector<float> map(64 * 128);
    // Each entry equals its own index, so the first float of a part shows where in the map that
    // part begins. A gap or an overlap between parts would change it.
    for (size_t i = 0; i < map.size(); i++)
        map[i] = float(i);
    const float fov[2] = {120, 30};
    ASSERT_EQ(RadarRSI_SendGainMap(0, 1, fov, 64, 128, map.data(), 3), 0);
    ASSERT_EQ(rrSent.size(), 3u);
    // 64 x 128 = 8192 floats do not fit in one message. A full part is 40 + 4 x 4085 = 16380
    // bytes, just under 16384, and 8192 - 2 x 4085 = 22 floats remain for the last.
    const int counts[3] = {4085, 4085, 22};
    int at = 0;
    for (int p = 0; p < 3; p++) {
        const unsigned char* m = rrSent[p].data();
        EXPECT_EQ(int(rrSent[p].size()), 40 + 4 * counts[p]);
        EXPECT_EQ(RSI_GetI32(m + 4), 3);
        EXPECT_EQ(RSI_GetI32(m + 8), 1);
        EXPECT_EQ(RSI_GetI32(m + 12), 40 + 4 * counts[p]);
        EXPECT_EQ(RSI_GetI32(m + 36), counts[p]);
        EXPECT_EQ(RSI_GetF32(m + 40), float(at));
        at += counts[p];
    }
    trftest::LogLines log;
    EXPECT_EQ(RadarRSI_CheckConfigSize(68), 0);    /* 68 x 240 + 52 = 16372 */
    // One sensor more gives 69 x 240 + 52 = 16612, the size named in the message below.
    EXPECT_EQ(RadarRSI_CheckConfigSize(69), -1);
    EXPECT_TRUE(log.has("RadarRSI: maximal message size is greater than allowed \t\t(16612 > 16384)", 2));
}

/* Blocks: (sensor, n, h) with h 0 for output types 0 and 1. */
struct RrBlk { int sensor, n, h; };
// Writes a 16-byte message header with the block count at 4 and the byte total of the blocks at
// 12, then the blocks one after another. totalDelta falsifies the total and cut removes bytes from
// the end, so the header can disagree with what follows it.
std::vector<char> rrResult(const std::vector<RrBlk>& blocks, int totalDelta = 0, int cut = 0)
{
    std::vector<unsigned char> b(16);
    int total = 0;
    for (const RrBlk& k : blocks) {
        // Five floats per detection, or a pair for each receiver plus one more pair: h = 4 gives
        // 10.
        const int per = k.h ? 2 * (k.h + 1) : 5;
        std::vector<unsigned char> blk(16 + 4 * per * size_t(k.n));
        // The position of the -1 tells the two block forms apart: in the first word for blocks
        // with receivers, in the third for those without. The detection count moves from the first
        // word to the second accordingly.
        if (k.h) {
            RSI_PutI32(blk.data(), -1);
            RSI_PutI32(blk.data() + 4, k.n);
            RSI_PutI32(blk.data() + 8, k.h);
        } else {
            RSI_PutI32(blk.data(), k.n);
            RSI_PutI32(blk.data() + 8, -1);
        }
        RSI_PutI32(blk.data() + 12, k.sensor);
        // The values count up from 100 times the sensor index, so a float stored for the wrong
        // sensor or at the wrong place is noticed.
        for (int i = 0; i < per * k.n; i++)
            RSI_PutF32(blk.data() + 16 + 4 * i, float(100 * k.sensor + i));
        total += int(blk.size());
        b.insert(b.end(), blk.begin(), blk.end());
    }
    RSI_PutI32(b.data() + 4, int(blocks.size()));
    // The total leaves out the message header: blocks {0, 2, 0} and {1, 3, 4} give 56 + 136 = 192
    // in a message of 208 bytes.
    RSI_PutI32(b.data() + 12, total + totalDelta);
    b.resize(b.size() - size_t(cut));
    return std::vector<char>(b.begin(), b.end());
}

TEST_F(RadarRSIFixture, ResultBlocksAndCorruptMessages)
{
    tGPUSensor* g = sensortest::rsiResultProcess(GPUType_RadarRSI);
    ASSERT_NE(g, nullptr);
    // RA has output type 0 and room for 4 detections; RB has type 2, room for 3 and 4 receivers.
    // The refused cases below go just past these limits.
    const tRadarRSISetup s[2] = {{"RA", 0, 4, 0, g}, {"RB", 2, 3, 4, g}};
    ASSERT_EQ(RadarRSI_SetUp(s, 2), 0);
    g->TimeJobStart = 1.5;
    auto run = [&](const std::vector<char>& m) { return sensortest::rsiFeed(g, m, RadarRSI_ResultIn); };
    ASSERT_EQ(run(rrResult({{0, 2, 0}, {1, 3, 4}})), 0);
    EXPECT_EQ(g->State, GPUState_Ready);
    const tRadarRSI* a = RadarRSI_GetByIdx(0);
    const tRadarRSI* b = RadarRSI_GetByIdx(1);
    EXPECT_EQ(a->nDetections, 2);
    EXPECT_EQ(a->TimeFired, 1.5);
    // The last of RA's 2 x 5 floats.
    EXPECT_EQ(a->Detection[9], 9.0);
    EXPECT_EQ(b->nDetections, 3);
    // Row 2 starts at float 2 x 10 = 20, so its entry 9 is float 29 of the block, and sensor 1
    // adds 100.
    EXPECT_EQ(b->DetectionVRx[2][9], 100.0 + 29);
    EXPECT_EQ(RadarRSI_FindByName("RB"), 1);
    EXPECT_EQ(RadarRSI_GetByIdx(2), nullptr);

    struct Case { std::vector<char> msg; const char* text; };
    // The rows go through the checks in turn: a total 4 bytes too large, sensor index 2 of 2, 5
    // detections for 4, a block form that does not match the sensor, and 5 receivers for 4. In the
    // cut messages the header stays as it was. One loses its last float; the other keeps the first
    // block whole and only 6 of the 16 header bytes of the second.
    const Case cases[] = {
        {rrResult({{0, 2, 0}}, 4), "RadarRSI: Output-Transfer failed. Msg-Size not consistent."},
        {rrResult({{2, 1, 0}}), "RadarRSI: Result msg corrupted - nSensors."},
        {rrResult({{0, 5, 0}}), "RadarRSI: Result msg corrupted - nDetections."},
        {rrResult({{1, 1, 0}}), "RadarRSI: Result msg corrupted - nDetections."},   /* marker in the wrong word */
        {rrResult({{1, 1, 5}}), "RadarRSI: Result msg corrupted - MsgBlockSize."},  /* more receivers than room */
        /* the counts announce more than arrived */
        {rrResult({{0, 2, 0}}, 0, 4), "RadarRSI: Result msg corrupted -DataBlockSize."},
        {rrResult({{0, 1, 0}, {1, 1, 4}}, 0, 50), "RadarRSI: Output-Transfer failed. Msg-Size not consistent."},
        {std::vector<char>(8, 0), "RadarRSI: Output-Transfer failed. Msg-Size not consistent."},
    };
    for (const Case& c : cases) {
        trftest::LogLines log;
        EXPECT_EQ(run(c.msg), -1) << c.text;
        EXPECT_EQ(g->State, GPUState_Buffering);   /* not consumed */
        EXPECT_TRUE(log.has(c.text, 2)) << log.text();
        // A refused message logs two lines, the cause checked above and this general one.
        EXPECT_TRUE(log.has("RadarRSI: Result-Message could not be retrieved", 2));
    }
    // The 2 detections of the good message are gone: refused results do not leave the old list
    // standing.
    EXPECT_EQ(a->nDetections, 0);
}

} // namespace
