/* The lidar raw-signal sensor (beams file, messages, point lists) and the raw-signal camera's
 * reservation of render processes. */
#include "sensors/Anim.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/LidarRSI.h"
#include "sensors/rsi/RSI.h"

#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "traffic/tests/trafficTestUtil.h"
#include "vehicle/BodyFrame.h"
#include "sensors/tests/rsiResultTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Runs the set-up and the result parser of the lidar without a render process at the other end.
// The fixture swaps the send function and the viewer hook for captures that append to this list,
// and points the data folder at a temporary one. A test builds a vehicle set and perhaps a beams
// file, calls LidarRSI_New and reads the captured bytes, or builds a result by hand and feeds it
// to LidarRSI_ResultIn. The swapped functions and the process list are global, so TearDown has to
// put them back.
std::vector<std::vector<unsigned char>> lidSent;
// Copies the bytes, so that the test can read them after the sender has reused its buffer, and
// returns 0 like a send that worked.
int lidCapture(int, const void* d, int n)
{
    const auto* p = static_cast<const unsigned char*>(d);
    lidSent.emplace_back(p, p + n);
    return 0;
}
// The viewer hook has no return value; through this adapter its messages land in the same list, in
// the order of the calls.
void lidAnim(int, const void* d, int n) { lidCapture(1, d, n); }

tBodyFrame lidFr1;
namespace fs = std::filesystem;

struct LidarRSIFixture : ::testing::Test {
    // These initializers run when the fixture is constructed, before SetUp replaces the functions,
    // so they hold the originals for TearDown.
    tGPUSensorComm savedComm = GPUSensorComm;
    tRSISendFunc savedSend = RSI_SendMsg;
    fs::path dir;
    void SetUp() override
    {
        // The stub reports success without a process to talk to.
        GPUSensorComm.SetBigAppMsgSize = [](int, int) { return 0; };
        // Drops processes that are still registered, so that each test starts with an empty list.
        SimCore_GPUSensor_Cleanup();
        SimCore_GPUSensor_Init();
        SimCore.State = SimCore.NextState = SCState_Idle;
        SimCore.Time = 0;
        SimCore.DeltaT = 0.001;
        SimCore.CycPerSec = 1000;
        lidSent.clear();
        RSI_SendMsg = lidCapture;
        Anim_SetSendHook(lidAnim);
        Anim_InvalidateMsgs();
        BodyFrame_Init();
        lidFr1.Tr2Fr0[0] = lidFr1.Tr2Fr0[4] = lidFr1.Tr2Fr0[8] = 1;
        BodyFrame_Register("Vehicle_Fr1A", &lidFr1);
        /* a data folder of the demo's material library and the test's beams files */
        dir = fs::temp_directory_path() / ("ks_lidar_" + std::to_string(::getpid()));
        // The process id in the folder's name keeps test programs that run at the same time apart.
        fs::create_directories(dir / "Sensor");
        fs::copy_file(KS_EXAMPLES "/demo/Data/Sensor/MaterialLib", dir / "Sensor" / "MaterialLib",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(KS_EXAMPLES "/demo/Data/Sensor/LidarBeams_Demo", dir / "Sensor" / "LidarBeams_Demo",
                      fs::copy_options::overwrite_existing);
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
        SimCore.TestRun.NotFirst = 1;
        LidarRSI_Init();
    }
    void TearDown() override
    {
        // The sensors end while the capture is still in place; the real send function returns
        // after that.
        LidarRSI_Cleanup();
        SimCore.VehicleInf = nullptr;
        SimCore.TrailerInf[0] = nullptr;
        SimCore.TestRun.NotFirst = 0;
        Anim_SetSendHook(nullptr);
        Anim_InvalidateMsgs();
        RSI_SendMsg = savedSend;
        SimCore_GPUSensor_Cleanup();
        GPUSensorComm = savedComm;
        // With an error code remove_all does not throw, so a folder that can't be removed does not
        // fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Width and rays go into the file as plain text, so a test can pass wrong ones such as "4 x".
    // An existing file of that name is replaced, and the stream closes on return, before a start
    // reads the file.
    void beamsFile(const char* name, const char* width, const char* rays, int nBeams)
    {
        std::ofstream f(dir / "Sensor" / name);
        f << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-LidarRSIBeams\n";
        f << "Beam.Width = " << width << "\nBeam.Rays = " << rays << "\nBeams:\n";
        for (int i = 0; i < nBeams; i++)
            f << "\t" << i << " 1 2 3 4 5\n";
    }
};

// Makes the set of a vehicle with one lidar. The caller owns it and has to destroy it; beams file
// and separation distance are the two values the tests vary.
tInfo* lidarVehicle(const char* beams, const char* sepa)
{
    tInfo* inf = InfoCreate();
    auto set = [&](const std::string& k, const char* v) { InfoSetString(inf, k.c_str(), v); };
    set("Sensor.LidarRSI.N", "1");
    set("Sensor.LidarRSI.Latency", "0 1");
    set("Sensor.LidarRSI.Visualization", "1");
    set("Sensor.LidarRSI.Sensitivity", "0.5");
    set("Sensor.LidarRSI.CycleOffsetIgnore", "0");
    set("Sensor.LidarRSI.SleepTime", "0");
    const std::string p = "Sensor.LidarRSI.0";
    set(p + ".name", "LI0");
    set(p + ".pos", "2 0 1.5");
    set(p + ".rot", "0 0 0");
    set(p + ".CycleTime", "100");
    set(p + ".nCycleOffset", "0");
    set(p + ".ExtMotion", "1");
    set(p + ".Range", "0.5 150");
    set(p + ".Wavelength", "905e-9");
    set(p + ".TransmitPower", "50");
    set(p + ".SepaDist", sepa);
    set(p + ".ReceptionArea", "1");
    set(p + ".Threshold", "1");
    set(p + ".VisColor", "Green");
    trftest::setRows(inf, p + ".IntensityGain", {"0 1", "100 0.5"});
    set(p + ".BeamsFName", beams);
    return inf;
}

/* The demo's 1500 beams in three parts; the stored reception area; one gain message. */
TEST_F(LidarRSIFixture, BeamsPartsAndSetUp)
{
    trftest::LogLines log;
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    tInfo* inf = lidarVehicle("LidarBeams_Demo", "0.1");
    SimCore.VehicleInf = inf;
    ASSERT_EQ(LidarRSI_New(), 0) << log.text();
    ASSERT_EQ(LidarRSICount, 1);
    tLidarRSIInfo info{};
    ASSERT_EQ(LidarRSI_GetInfo(0, &info), 0);
    EXPECT_EQ(info.nBeams, 1500);
    // Three points for each of the 1500 beams at a separation distance of 0.1.
    EXPECT_EQ(info.PointCap, 4500);
    // The parameter 1 is stored multiplied by 1e-4.
    EXPECT_EQ(info.ReceptionArea, 1e-4f);
    /* configuration, three beams parts, one gain table, material library */
    ASSERT_GE(lidSent.size(), 5u);
    EXPECT_EQ(lidSent[0][1], 47);
    // 24 bytes of header, one block of 104 bytes for the single sensor and 4 bytes at the end:
    // 132.
    EXPECT_EQ(lidSent[0].size(), size_t(24 + 104 + 4));
    EXPECT_EQ(RSI_GetI32(lidSent[0].data() + 24 + 100), 1);   /* external motion */
    // A part takes 40 bytes and 24 for each beam: 680 * 24 + 40 = 16360 and 140 * 24 + 40 = 3400.
    // The three parts add up to 1500 beams.
    const int beams[3] = {680, 680, 140}, sizes[3] = {16360, 16360, 3400};
    for (int p = 0; p < 3; p++) {
        const unsigned char* m = lidSent[1 + p].data();
        EXPECT_EQ(int(lidSent[1 + p].size()), sizes[p]);
        EXPECT_EQ(RSI_GetI32(m + 8), sizes[p]);
        EXPECT_EQ(RSI_GetI32(m + 16), 3);
        EXPECT_EQ(RSI_GetI32(m + 20), beams[p]);
        // Bytes 2 and 3 hold the count with the low byte first; the parts carry 1, 2 and 3.
        EXPECT_EQ(m[2] | m[3] << 8, p + 1);   /* GlobalMsgCount */
    }
    const unsigned char* gain = lidSent[4].data();
    // 20 bytes of header, then 2 rows of 2 floats, 16 bytes.
    EXPECT_EQ(lidSent[4].size(), size_t(20 + 16));
    EXPECT_EQ(RSI_GetI32(gain + 16), 2);
    // The floats lie as 0, 100, 1, 0.5, so the second one is the first column's second row.
    EXPECT_EQ(RSI_GetF32(gain + 20 + 4), 100.0f);   /* first column, then the second */
    EXPECT_EQ(RSI_GetF32(gain + 20 + 8), 1.0f);
    EXPECT_EQ(GlobalMsgCount, 4);
    /* 4500 points of 72 bytes and 4 */
    EXPECT_EQ(SimCore_GPUSensor_GetResultSize(SimCore_GPUSensor_Get(0)), size_t(4500 * 72 + 4));
    InfoDestroy(inf);
}

/* The render processes read one switch: every block carries the first sensor's. */
TEST_F(LidarRSIFixture, ExternalMotionWordOfTheFirstSensor)
{
    trftest::LogLines log;
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    beamsFile("Beams_T", "0.1 0.1", "1 1", 10);
    tInfo* inf = lidarVehicle("Beams_T", "0.1");
    InfoSetString(inf, "Sensor.LidarRSI.N", "2");
    // Copies the single-value keys of sensor 0. ExtMotion is left out because it is to differ, and
    // IntensityGain because it is a table of rows, which setRows writes below.
    for (const char* k : {"name", "pos", "rot", "CycleTime", "nCycleOffset", "Range", "Wavelength", "TransmitPower",
                          "SepaDist", "ReceptionArea", "Threshold", "VisColor", "BeamsFName"})
        InfoSetString(inf, (std::string("Sensor.LidarRSI.1.") + k).c_str(),
                      iGetString(inf, (std::string("Sensor.LidarRSI.0.") + k).c_str()));
    InfoSetString(inf, "Sensor.LidarRSI.1.name", "LI1");
    // Sensor 1 asks for 0, yet its block is expected to carry the 1 of sensor 0.
    InfoSetString(inf, "Sensor.LidarRSI.1.ExtMotion", "0");
    trftest::setRows(inf, "Sensor.LidarRSI.1.IntensityGain", {"0 1", "100 0.5"});
    SimCore.VehicleInf = inf;
    ASSERT_EQ(LidarRSI_New(), 0) << log.text();
    ASSERT_EQ(LidarRSICount, 2);
    ASSERT_FALSE(lidSent.empty());
    EXPECT_EQ(RSI_GetI32(lidSent[0].data() + 24 + 100), 1);
    // The second block starts 104 bytes after the first: 24 + 104 + 100 = 228.
    EXPECT_EQ(RSI_GetI32(lidSent[0].data() + 24 + 104 + 100), 1);
    EXPECT_EQ(RSI_GetI32(lidSent[0].data() + 24 + 104 + 76), 1);   /* sensor index */
    InfoDestroy(inf);
}

/* The material library's count is bounded before its table is made: 2e9 materials asked for
 * 88 GB. The demo's library reads. */
TEST_F(LidarRSIFixture, MaterialLibraryCountIsBounded)
{
    {
        // The inner block ends this log capture before the loop starts its own.
        trftest::LogLines log;
        EXPECT_EQ(RSI_ReadMaterialLib(), 0) << log.text();
    }
    // 10001 is the first count above the limit and -1 the first below it.
    for (const char* n : {"2000000000", "10001", "-1"}) {
        SCOPED_TRACE(n);
        // The unnamed stream is destroyed at the end of this statement, so the file is written and
        // closed before it is read.
        std::ofstream(dir / "Sensor" / "MaterialLib")
            << "#QUORVANT1 - Do not remove this line!\nFileIdent = MaterialLib 9\nMaterials.N = " << n << "\n";
        trftest::LogLines log;
        EXPECT_EQ(RSI_ReadMaterialLib(), -1);
        EXPECT_TRUE(log.has(std::string("MaterialLib: Materials.N = ") + n + " is outside 0..10000", 2)) << log.text();
    }
}

// With a separation distance of 0 the capacity is beams times the product of the rays: 1000 * 4 *
// 2 = 8000. With 0.1 it is 3 points a beam, 3000.
TEST_F(LidarRSIFixture, PointCapacityAndBeamsFileErrors)
{
    // An empty msg marks a case that has to succeed, and cap is compared only then.
    struct Case { const char* width; const char* rays; const char* sepa; int cap; const char* msg; };
    const Case cases[] = {
        {"0.1 0.1", "4 2", "0", 8000, ""},
        {"0.1 0.1", "4 2", "0.1", 3000, ""},
        {"0.1", "4 2", "0", 0, "Vehicle LidarRSI 0: Wrong Beam.Width parameters!"},
        {"0 0.1", "4 2", "0", 0, "Vehicle LidarRSI 0: Beam.Width parameters have to be greater than 0.0!"},
        {"0.1 0.1", "4 0", "0", 0, "Vehicle LidarRSI 0: Beam.Sampling parameters have to be greater than 0!"},
        {"0.1 0.1", "4 x", "0", 0, "Vehicle LidarRSI 0: Wrong Beam.Sampling parameters!"},
    };
    for (const Case& c : cases) {
        trftest::LogLines log;
        // The process list is built anew for each case, so that nothing registered for the
        // previous one remains.
        SimCore_GPUSensor_Cleanup();
        SimCore_GPUSensor_Init();
        ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
        beamsFile("Beams_T", c.width, c.rays, 1000);
        tInfo* inf = lidarVehicle("Beams_T", c.sepa);
        SimCore.VehicleInf = inf;
        const int rc = LidarRSI_New();
        if (*c.msg) {
            EXPECT_EQ(rc, -1) << c.width << " " << c.rays;
            EXPECT_TRUE(log.has(c.msg, 2)) << log.text();
            EXPECT_TRUE(log.has("Vehicle LidarRSI 0: couldn't read beams file!", 2));
        } else {
            ASSERT_EQ(rc, 0) << log.text();
            tLidarRSIInfo info{};
            ASSERT_EQ(LidarRSI_GetInfo(0, &info), 0);
            EXPECT_EQ(info.PointCap, c.cap);
        }
        InfoDestroy(inf);
    }
    const int rays[2] = {4, 2};
    // A distance as small as 1e-10 counts as 0 and gives the full 8000.
    EXPECT_EQ(LidarRSI_PointCapacity(1e-10, 1000, rays), 8000);
    /* rays whose product over the beams leaves 64 bits: refused as too many echoes */
    const int huge[2] = {2147483647, 2147483647};
    // The product of the two rays, about 4.6e18, still fits 64 bits; times 1000 it does not, and
    // the result stops at INT64_MAX.
    EXPECT_EQ(LidarRSI_PointCapacity(0, 1000, huge), INT64_MAX);
    trftest::LogLines log;
    SimCore_GPUSensor_Cleanup();
    SimCore_GPUSensor_Init();
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    // Three beams are enough to overflow: 3 * 4.6e18 is above 9.2e18.
    beamsFile("Beams_T", "0.1 0.1", "2147483647 2147483647", 3);
    tInfo* inf = lidarVehicle("Beams_T", "0");
    SimCore.VehicleInf = inf;
    EXPECT_EQ(LidarRSI_New(), -1);
    EXPECT_TRUE(log.has("Echoes memory allocation failed.", 2)) << log.text();
    InfoDestroy(inf);
}

/* a points for the given sensors; lengths 1, 2, ... m */
std::vector<unsigned char> lidResult(const std::vector<int>& sensor, int cut = 0, int announce = -1)
{
    const int a = int(sensor.size());
    // The message has 8 bytes of header and 40 for each point, but it is laid out by field: first
    // the sensor numbers of all points, then all beam numbers, and so on. For a = 3 the lengths
    // start at 8 + 12 * 3 = 44 and the whole is 128 bytes.
    std::vector<unsigned char> b(8 + 40 * size_t(a));
    // With announce the stated number of points can differ from the points that follow.
    RSI_PutI32(b.data() + 4, announce >= 0 ? announce : a);
    for (int i = 0; i < a; i++) {
        RSI_PutI32(b.data() + 8 + 4 * i, sensor[i]);
        RSI_PutI32(b.data() + 8 + 4 * a + 4 * i, 100 + i);
        // The top bit is set to show that the word comes back unchanged as an unsigned number.
        RSI_PutI32(b.data() + 8 + 8 * a + 4 * i, int32_t(0x80000001u));
        RSI_PutF32(b.data() + 8 + 12 * a + 4 * i, float(i + 1));
        RSI_PutF32(b.data() + 8 + 16 * a + 4 * i, 0.5f);
        RSI_PutF32(b.data() + 8 + 20 * a + 12 * i + 8, 7.0f);
        RSI_PutF32(b.data() + 8 + 32 * a + 4 * i, 2.0f);
        RSI_PutI32(b.data() + 8 + 36 * a + 4 * i, 3);
    }
    // Cuts bytes off the end and leaves the stated count as it was.
    b.resize(b.size() - size_t(cut));
    return b;
}

TEST_F(LidarRSIFixture, PointListsAndCorruptResults)
{
    tGPUSensor* g = sensortest::rsiResultProcess(GPUType_LidarRSI);
    ASSERT_NE(g, nullptr);
    // LA holds 2 points and LB 4; the first corrupt case below overruns LA.
    const tLidarRSISetup s[2] = {{"LA", 2, g}, {"LB", 4, g}};
    ASSERT_EQ(LidarRSI_SetUp(s, 2), 0);
    g->TimeJobStart = 0.5;
    auto run = [&](const std::vector<unsigned char>& m) { return sensortest::rsiFeed(g, m, LidarRSI_ResultIn); };
    ASSERT_EQ(run(lidResult({1, 0, 1})), 0);
    // The same message again: the scan number rises to 2, but LB still has 2 points, so a result
    // replaces the list and does not extend it.
    ASSERT_EQ(run(lidResult({1, 0, 1})), 0);
    const tLidarRSI* b = LidarRSI_GetByIdx(1);
    EXPECT_EQ(b->ScanNumber, 2);   /* two results */
    EXPECT_EQ(b->ScanTime, 0.5);
    ASSERT_EQ(b->nScanPoints, 2);
    // LB's second point is the message's third, index 2, hence beam 100 + 2 and length 3.
    const tLidarRSIPoint& p = b->Point[1];
    EXPECT_EQ(p.BeamID, 102);
    EXPECT_EQ(p.EchoWord, 0x80000001u);
    EXPECT_EQ(p.LengthOF, 3.0);
    // The factor is the time in nanoseconds that light needs for 1 m, so 3 m give about 10.007.
    EXPECT_DOUBLE_EQ(p.TimeOF, 3.0 * 3.3356409519815204);
    // The 0.5 of the message is stored multiplied by 1000.
    EXPECT_EQ(p.Intensity, 500.0);
    EXPECT_EQ(p.Origin[2], 7.0);
    EXPECT_DOUBLE_EQ(p.PulseTime, 2.0 * 3.3356409519815204);
    EXPECT_EQ(p.nRefl, 3);
    EXPECT_EQ(LidarRSI_FindByName("LB"), 1);

    // kept0 is the number of points that sensor 0 holds after the refusal. Points are stored one
    // by one, so {0, 2} keeps one before the unknown sensor 2 is met. A message of wrong length is
    // refused before a point is stored, and the old list is already emptied: 0.
    struct Case { std::vector<unsigned char> msg; const char* text; int kept0; };
    const Case cases[] = {
        {lidResult({0, 0, 0}), "LidarRSI: Result msg corrupted - nScanPoints.", 2},
        {lidResult({0, 2}), "LidarRSI: Result msg corrupted - nSensors.", 1},
        {lidResult({0, 0}, 1), "LidarRSI: Result msg corrupted.", 0},          /* short of 8 + 40 a */
        {lidResult({0}, 0, 100000), "LidarRSI: Result msg corrupted.", 0},
        {std::vector<unsigned char>(5, 0), "LidarRSI: Result msg corrupted.", 0},
    };
    for (const Case& c : cases) {
        trftest::LogLines log;
        EXPECT_EQ(run(c.msg), -1) << c.text;
        EXPECT_EQ(g->State, GPUState_Buffering);
        EXPECT_TRUE(log.has(c.text, 2)) << log.text();
        EXPECT_EQ(LidarRSI_GetByIdx(0)->nScanPoints, c.kept0);
    }
}

/* nProcesses 2 in the vehicle and 1 in a trailer set (even without a trailer counted). */
TEST_F(LidarRSIFixture, CameraRSIReservesVDSInstances)
{
    // Four processes for a demand of 2 + 1 = 3, so the count below also shows that the fourth is
    // left alone.
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, i, 7 + i, -1), 0);
    tInfo* veh = InfoCreate();
    tInfo* trl = InfoCreate();
    InfoSetString(veh, "Sensor.CameraRSI.nProcesses", "2");
    InfoSetString(trl, "Sensor.CameraRSI.nProcesses", "1");
    SimCore.VehicleInf = veh;
    SimCore.TrailerInf[0] = trl;
    EXPECT_EQ(CameraRSI_New(), 0);
    int vds = 0;
    for (int i = 0; i < SimCore_GPUSensor_Count(); i++)
        vds += SimCore_GPUSensor_Get(i)->Type == GPUType_VDS;
    EXPECT_EQ(vds, 3);
    InfoDestroy(trl);
    InfoDestroy(veh);
}

} // namespace
