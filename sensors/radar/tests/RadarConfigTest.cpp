/* Radar set-up: the keys and their checks, the derived schedule, the capacity, the viewer
 * message, the quantities and the RCS map reader with its refusals. */
#include "radarFixture.h"

#include "numerics/LinMap.h"
#include "quantities/DDict.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using radartest::RadarRun;
namespace fs = std::filesystem;

// With a count of zero New still succeeds, but leaves no quantity, no viewer message and no use of
// the random seed.
TEST_F(RadarRun, NoSensorsDeclareNothingAndSendNothing)
{
    SimCore.RandomSeedUsed = 0;   /* as each start begins, whichever test drew numbers before */
    key("Sensor.Radar.N", "0");
    ASSERT_EQ(RadarSensor_New(), 0);
    EXPECT_EQ(RadarCount, 0);
    EXPECT_EQ(DDictFind("Sensor.Radar.nSensors"), nullptr);
    EXPECT_EQ(msg31(), nullptr);
    EXPECT_EQ(SimCore.RandomSeedUsed, 0);
}

TEST_F(RadarRun, DemoSensorDerivedValues)
{
    key("Sensor.Radar.N", "1");
    // Both values are chosen for the rounding: half of 7 cycles is 3.5, and a latency of 3 shows
    // that it is cut, not rounded.
    radar(0, {{"CycleTime", "7"}, {"Latency", "0.5"}});
    ASSERT_EQ(RadarSensor_New(), 0);
    ASSERT_EQ(RadarCount, 1);
    const tRadarSensor& s = RadarSensor[0];
    const tRadarSensorPriv& p = radarSensor[0];
    EXPECT_EQ(RadarSensor_GetIdxByName("RA"), 0);
    // An unknown name gives -1 and an index one past the last sensor gives a null pointer, so
    // callers can test for both.
    EXPECT_EQ(RadarSensor_GetIdxByName("RB"), -1);
    EXPECT_EQ(RadarSensor_GetByIdx(1), nullptr);
    EXPECT_EQ(p.Period, 7);
    EXPECT_EQ(p.Latency, 3);
    // The counter starts one short of the period, not at zero.
    EXPECT_EQ(p.Counter, 7 - 1);
    EXPECT_DOUBLE_EQ(s.Frequency, 76.5e9);
    EXPECT_NEAR(s.FoVAzim, 20 * M_PI / 180, 1e-15);
    EXPECT_NEAR(s.AccuracySpeed, 0, 0);
    // The speed resolution is configured in km/h and kept in m/s, hence the 3.6.
    EXPECT_NEAR(s.ResolutionSpeed, 0.5 / 3.6, 1e-15);
    // Compared as float because the threshold table holds floats; a double comparison would fail
    // on the digits beyond them.
    EXPECT_FLOAT_EQ(static_cast<float>(s.DetectThreshold), 3.361178f);
    EXPECT_NEAR(s.BeamWidth[0], 20 * M_PI / 180, 1e-6);
    EXPECT_NEAR(s.BeamWidth[1], 5 * M_PI / 180, 1e-6);
    // The gain map takes elevation first and azimuth second, both in radians.
    EXPECT_NEAR(LinMap2D_Eval(s.GainMap, 0.01, -0.2), 25, 1e-6);
    // Creating a sensor marks the seed as used, in contrast to the run with no sensors.
    EXPECT_EQ(SimCore.RandomSeedUsed, 1);
    EXPECT_EQ(radarRand.seed, 42u);
    /* the class maps of the demo: Car 10, Truck 20, the others 0 dB m^2 */
    for (int c = 0; c < RADAR_NCLASS; c++) {
        ASSERT_NE(RCSMaps[c].Map, nullptr) << c;
        EXPECT_EQ(RCSMaps[c].Type, 1);
        EXPECT_NEAR(LinMap_Eval(RCSMaps[c].Map, 1.0), c == 3 ? 10 : c == 4 ? 20 : 0, 1e-6);
    }
    ASSERT_NE(DDictFind("Sensor.Radar.nSensors"), nullptr);
    // Obj7 exists and Obj8 does not, so this set-up declares eight object slots, numbered from 0.
    EXPECT_NE(DDictFind("Sensor.Radar.RA.Obj7.RelCourseAngle"), nullptr);
    EXPECT_EQ(DDictFind("Sensor.Radar.RA.Obj8.ObjId"), nullptr);
    EXPECT_NE(DDictFind("Sensor.Radar.RA.TransmitPower"), nullptr);
    EXPECT_EQ(s.Surr->Capacity, Surrounding_nSlots);
    // An object slot that holds nothing carries the id -1, already before the first cycle.
    EXPECT_EQ(s.ObjOut[7].ObjId, -1);
}

/* The schedule: a whole-cycle latency publishes in the cycle before the next detection; a cycle
 * time below one core cycle detects every cycle and (whatever the factor) publishes at once. */
TEST_F(RadarRun, ScheduleTable)
{
    // Period is the cycle time in ms times cps / 1000, cut to an integer: 1 ms at 500 cycles per
    // second is 0.5 and becomes 0. A latency factor of 1 on 50 cycles gives 49, one less than the
    // period.
    struct Row {
        const char* cycle;
        const char* lat;
        int cps, period, latency;
    } rows[] = {
        {"7", "0.5", 1000, 7, 3}, {"50", "1", 1000, 50, 49}, {"50", "0", 1000, 50, 0},
        {"1", "0", 500, 0, 0}, {"1", "1", 500, 0, 0},
    };
    for (const Row& r : rows) {
        SimCore.CycPerSec = r.cps;
        key("Sensor.Radar.N", "1");
        radar(0, {{"CycleTime", r.cycle}, {"Latency", r.lat}});
        ASSERT_EQ(RadarSensor_New(), 0) << r.cycle;
        EXPECT_EQ(radarSensor[0].Period, r.period) << r.cycle << " " << r.lat;
        EXPECT_EQ(radarSensor[0].Latency, r.latency) << r.cycle << " " << r.lat;
    }
    // SimCore is global, so the rate changed by the last rows has to be put back by hand.
    SimCore.CycPerSec = 1000;
}

TEST_F(RadarRun, EmptyFoVIsHalfSpaceAndSixSensorsDoubleTheCapacity)
{
    key("Sensor.Radar.N", "6");
    for (int i = 0; i < 6; i++)
        radar(i, {{"FoV", i == 2 ? "" : "20 10"}, {"movietheme", i == 0 ? "Red" : "<none>"}});
    // Read before New to show the starting capacity of 5; the sixth sensor no longer fits and
    // makes it 10.
    EXPECT_EQ(Radar_Capacity(), 5);
    ASSERT_EQ(RadarSensor_New(), 0);
    EXPECT_EQ(Radar_Capacity(), 10);
    ASSERT_EQ(RadarCount, 6);
    // An empty FoV is accepted and gives pi for both angles, unlike a single number, which New
    // refuses.
    EXPECT_DOUBLE_EQ(RadarSensor[2].FoVAzim, M_PI);
    EXPECT_DOUBLE_EQ(RadarSensor[2].FoVElev, M_PI);
    EXPECT_STREQ(RadarSensor_GetByIdx(5)->Mount.name, "RA5");
    /* only the red sensor is described: 4 + 36 bytes and its name */
    const auto* m = msg31();
    ASSERT_NE(m, nullptr);
    // The last 3 bytes are the two letters of the name and its terminating zero.
    ASSERT_EQ(m->size(), 4u + 36u + 3u);
    EXPECT_EQ((*m)[3], 1);
    float x;
    // The message stores floats with the high byte first; the bytes are reversed here for a host
    // that keeps the low byte first.
    const unsigned char be[4] = {(*m)[7], (*m)[6], (*m)[5], (*m)[4]};
    std::memcpy(&x, be, 4);
    EXPECT_FLOAT_EQ(x, 3.1f);
    EXPECT_EQ((*m)[4 + 32], 4);   /* "Red" */
    EXPECT_EQ((*m)[4 + 33], 0);   /* Fr1A */
    // The shift binds tighter than the bitwise or, so this joins two bytes, high one first, into
    // one number.
    EXPECT_EQ((*m)[4 + 34] << 8 | (*m)[4 + 35], 8);
    // The name follows the 4 byte header and the 36 byte record, hence offset 40.
    EXPECT_STREQ(reinterpret_cast<const char*>(m->data() + 40), "RA");
}

/* 300 configured sensors overflow the message bound: that is logged, and the message (of the
 * one active sensor) is sent all the same. */
TEST_F(RadarRun, MessageBoundOnlyLogs)
{
    key("Sensor.Radar.N", "300");
    radar(0);
    // Switching the others off spares them a full set of keys, while they still count towards the
    // message bound.
    for (int i = 1; i < 300; i++)
        key("Sensor.Radar." + std::to_string(i) + ".Active", "0");
    trftest::LogLines log;
    ASSERT_EQ(RadarSensor_New(), 0);
    // The bound is worked out from all configured sensors: 4 + 300 * 56 = 16804.
    EXPECT_EQ(log.count("RadarSensor: Maximal MsgSize is greater than allowed (16804 > 16384)"), 1) << log.text();
    const auto* m = msg31();
    ASSERT_NE(m, nullptr);
    // Byte 3 counts the sensors described in the message, not the 300 configured.
    EXPECT_EQ((*m)[3], 1);
    // The capacity grows by doubling: 5 doubled six times is 320, the first step that holds 300.
    EXPECT_EQ(Radar_Capacity(), 320);
}

/* A count far beyond any vehicle is refused before anything is sized or read by it. */
TEST_F(RadarRun, SensorCountBeyondTheLimitIsRefused)
{
    // 1001 is the first count over the limit, and 2147483647 is the largest 32-bit int, which any
    // size computed from it would overflow.
    for (const char* n : {"1001", "2147483647"}) {
        // Each round gets an empty key set, so nothing from the round before can decide the
        // result.
        InfoDestroy(vh);
        SimCore.VehicleInf = vh = InfoCreate();
        key("Sensor.Radar.N", n);
        radar(0);
        trftest::LogLines log;
        EXPECT_EQ(RadarSensor_New(), -1) << n;
        EXPECT_EQ(RadarCount, 0);
        EXPECT_EQ(log.count(std::string("RadarSensor: Sensor.Radar.N = ") + n + " exceeds the limit of 1000 sensors"), 1)
            << log.text();
    }
}

/* Refusals of New: each ends it with RadarCount 0 and its own message. */
TEST_F(RadarRun, RefusedKeysTable)
{
    struct Row {
        const char* key;
        const char* value;
        const char* text;
    } rows[] = {
        {"ProbFalseAlarmIdx", "11", "RadarSensor: ProbFalseAlarmIdx not in valid range [0, 10]!"},
        {"GainFName", "<none>", "RadarSensor: missing file - antenna gain map!"},
        {"GainFName", "NoSuchGainMap", "RadarSensor: couldn't read antenna gain map file!"},
        {"MaxNumObj", "101", "RadarSensor: MaxNumObj must be in [0, 100]!"},
        {"Frequency", "0", "RadarSensor: Freqency must have a positive non-zero value!"},
        {"FoV", "20", "RadarSensor: Invalid FoV parameter"},
        {"CycleTime", "0", "RadarSensor: CycleTime must have a positive non-zero value!"},
        {"nCycleOffset", "-1", "RadarSensor: StartOffset must have a positive value!"},
        {"Latency", "1.5", "RadarSensor: LatencyFactor not in valid range [0.0, 1.0]!"},
        {"NoiseBandWidth", "0", "RadarSensor: NoiseBandWidth  must have a positive non-zero value!"},
        {"FalsePosActive", "2", "RadarSensor: FalsePosActive has to be 0 or 1!"},
        /* zero accuracies and resolutions would divide by zero in the cell and step counts */
        {"AccuracyAzimuth", "0", "RadarSensor: AccuracyAzimuth must have a positive non-zero value!"},
        {"ResolutionAzimuth", "-1", "RadarSensor: ResolutionAzimuth must have a positive non-zero value!"},
        {"ResolutionDistance", "0", "RadarSensor: ResolutionDistance must have a positive non-zero value!"},
        /* the range sizes the signal tables: a huge one asked for gigabytes */
        {"Range_max", "1e9", "RadarSensor: Range_max must be in (0, 10000] m (1e+09)!"},
        {"Range_max", "-5", "RadarSensor: Range_max must be in (0, 10000] m (-5)!"},
        {"Range_min", "-1", "RadarSensor: Range_min must be in [0, Range_max) (-1, Range_max 150)!"},
        {"Range_min", "200", "RadarSensor: Range_min must be in [0, Range_max) (200, Range_max 150)!"},
        {"FoV", "-20 10", "RadarSensor: FoV must be in (0, 360] deg (-20 10)!"},
        {"FoV", "20 0", "RadarSensor: FoV must be in (0, 360] deg (20 0)!"},
    };
    for (const Row& r : rows) {
        InfoDestroy(vh);
        SimCore.VehicleInf = vh = InfoCreate();
        // The bad key goes to the second sensor, so a valid first one has been configured by then
        // and RadarCount must still end at 0.
        key("Sensor.Radar.N", "2");
        radar(0);
        // FalsePosActive is always passed along; when it is itself the key under test both entries
        // carry the bad value, so it does not matter which one counts.
        radar(1, {{r.key, r.value}, {"FalsePosActive", std::strcmp(r.key, "FalsePosActive") ? "0" : r.value}});
        trftest::LogLines log;
        EXPECT_EQ(RadarSensor_New(), -1) << r.key;
        EXPECT_EQ(RadarCount, 0) << r.key;
        // Exactly one hit is asked for, so a message logged twice fails as well as a missing one.
        EXPECT_EQ(log.count(r.text), 1) << r.key << ": " << log.text();
    }
}

TEST_F(RadarRun, ClutterObjMeanBoundsAndInactiveSensor)
{
    key("Sensor.Radar.N", "2");
    radar(0, {{"FalsePosActive", "1"}, {"ClutterObjMean", "2.5"}});
    // The missing gain map would make New fail for an active sensor; an inactive one is let
    // through, and below it has no quantities either.
    radar(1, {{"Active", "0"}, {"GainFName", "<none>"}});
    ASSERT_EQ(RadarSensor_New(), 0);
    // Two records per possible clutter object: 2 * int(2.5 + 1) = 6.
    EXPECT_EQ(radarSensor[0].nFalseRec, 6);
    EXPECT_EQ(RadarSensor[1].Active, 0);
    EXPECT_EQ(DDictFind("Sensor.Radar.RA1.nObj"), nullptr);
    // 101 is just over the upper bound; the key is changed in place and New is called again on the
    // same set.
    key("Sensor.Radar.0.ClutterObjMean", "101");
    trftest::LogLines log;
    EXPECT_EQ(RadarSensor_New(), -1);
    EXPECT_EQ(log.count("RadarSensor: ClutterObjMean must be in [0, 100]!"), 1);
}

/* RCS map files of a scratch data folder. */
class RadarMaps : public RadarRun {
protected:
    fs::path dir;
    // The base set-up runs first, and only then is the data folder pointed at the scratch one, so
    // the readers find just the files a test writes.
    void SetUp() override
    {
        RadarRun::SetUp();
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("ks_radarmaps_" + std::to_string(::getpid()));
        fs::create_directories(dir / "Sensor");
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
    }
    void TearDown() override
    {
        // The error code overload keeps a failed removal from throwing out of the tear-down.
        std::error_code ec;
        fs::remove_all(dir, ec);
        RadarRun::TearDown();
    }
    void file(const char* name, const std::string& body)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a reader opens it.
        std::ofstream(dir / "Sensor" / name) << "#QUORVANT1 - Do not remove this line!\n" << body;
    }
};

TEST_F(RadarMaps, ReaderTable)
{
    const std::string head = "FileIdent = Kestrion-RCS Map\n";
    // The first row checks degrees turned into radians: 45 degrees is three quarters of the way
    // from -90 to 90, so 0 to 20 gives 15. The second leaves out both types, so the angles are
    // radians and the type is 0; halfway between 2 and 5 is 3.5.
    struct Row {
        std::string body;
        const char* error;   /* nullptr: read */
        int type;
        double at, value;    /* the map at this angle (rad) */
    } rows[] = {
        {head + "Azim.type = deg\nAzim.data:\n\t-90\n\t90\nAzimRCS.type = 20log10\nAzimRCS.data:\n\t0\n\t20\n", nullptr, 2,
         M_PI / 4, 15},
        {head + "Azim.data:\n\t-1\n\t0\n\t1\nAzimRCS.data:\n\t1\n\t2\n\t5\n", nullptr, 0, 0.5, 3.5},
        /* a value column shorter than the angles is refused, not read past its end */
        {head + "Azim.data:\n\t-1\n\t0\n\t1\nAzimRCS.data:\n\t1\n\t2\n", "RadarSensor: couldn't read PhiRCS.data!", 0, 0, 0},
        {head + "AzimRCS.data:\n\t1\n", "RadarSensor: couldn't read Azim.data!", 0, 0, 0},
        {head + "Azim.data:\n\t1\n\t-1\nAzimRCS.data:\n\t1\n\t2\n", "RadarSensor: couldn't create lin. RCS-map (azimuth)!", 0,
         0, 0},
        {"FileIdent = Kestrion-AntennaGainMap\n", "is no RCS map", 0, 0, 0},
    };
    for (const Row& r : rows) {
        // Class 4 reads its map from this file name, so each row overwrites the same file.
        file("RCS_Truck", r.body);
        trftest::LogLines log;
        const int rc = Radar_ReadRCSMap(4);
        if (r.error) {
            EXPECT_EQ(rc, -1) << r.body;
            EXPECT_EQ(log.count(r.error), 1) << log.text();
            // A refused file must leave no half-built map behind.
            EXPECT_EQ(RCSMaps[4].Map, nullptr);
        } else {
            ASSERT_EQ(rc, 0) << log.text();
            ASSERT_NE(RCSMaps[4].Map, nullptr);
            EXPECT_EQ(RCSMaps[4].Type, r.type);
            EXPECT_NEAR(LinMap_Eval(RCSMaps[4].Map, r.at), r.value, 1e-5);
        }
        LinMap_Delete(RCSMaps[4].Map);
        // Cleared so that the null check of the next refused row speaks for that row alone.
        RCSMaps[4].Map = nullptr;
    }
    /* no file: no map and no error */
    trftest::LogLines log;
    // The scratch folder holds no file for class 0; a class without a map is allowed.
    EXPECT_EQ(Radar_ReadRCSMap(0), 0);
    EXPECT_EQ(RCSMaps[0].Map, nullptr);
    EXPECT_EQ(log.count("RadarSensor"), 0);
}

TEST_F(RadarMaps, GainMapTable)
{
    // Two azimuths and three elevations, so a complete Gain table has two rows of three values.
    const std::string axes = "Type = deg\nAzimuth:\n\t-30\n\t30\nElevation:\n\t-10\n\t0\n\t10\n";
    // A missing BeamWidth is only logged and the map is still read, whereas a present but
    // incomplete or zero one is refused.
    struct Row {
        std::string body;
        const char* text;
        int rc;
    } rows[] = {
        {"BeamWidth = 20 5\n" + axes + "Gain:\n\t1 2 3\n\t4 5 6\n", nullptr, 0},
        {axes + "Gain:\n\t1 2 3\n\t4 5 6\n", "RadarSensor: using outdated antenna gain map!", 0},
        {"BeamWidth = 20\n" + axes, "RadarSensor: Wrong BeamWidth parameters!", -1},
        {"BeamWidth = 0 5\n" + axes, "RadarSensor: BeamWidth must have a positive non-zero value", -1},
        {"BeamWidth = 20 5\nAntennaEff = 0\n" + axes, "RadarSensor: Antenna Efficiency must have a positive non-zero value", -1},
        {"BeamWidth = 20 5\nScanRange = 1\n" + axes, "RadarSensor: Wrong ScanRange parameters!", -1},
        {"BeamWidth = 20 5\n" + axes + "Gain:\n\t1 2 3\n",
         "RadarSensor: AntennaGainMap: Can't get mapping data, 3 columns, key 'Gain'", -1},
    };
    for (const Row& r : rows) {
        file("G", "FileIdent = Kestrion-AntennaGainMap\n" + r.body);
        // A fresh zeroed sensor for each row, so no map or beam width carries over.
        tRadarSensor s{};
        trftest::LogLines log;
        EXPECT_EQ(Radar_ReadGainMap(&s, "G"), r.rc) << r.body;
        if (r.text) {
            EXPECT_EQ(log.count(r.text), 1) << log.text();
        }
        if (r.rc == 0) {
            /* rows are azimuths, columns elevations */
            EXPECT_NEAR(LinMap2D_Eval(s.GainMap, 10 * M_PI / 180, 30 * M_PI / 180), 6, 1e-5);
            EXPECT_NEAR(LinMap2D_Eval(s.GainMap, -10 * M_PI / 180, 30 * M_PI / 180), 4, 1e-5);
            // The centre lies on the middle column, halfway between its values 2 and 5.
            EXPECT_NEAR(LinMap2D_Eval(s.GainMap, 0, 0), 3.5, 1e-5);
        }
        LinMap2D_Delete(s.GainMap);
    }
    // A file with a valid header but the identity of the other map kind must be turned down by its
    // identity, not by missing data.
    file("W", "FileIdent = Kestrion-RCS Map\n");
    tRadarSensor s{};
    trftest::LogLines log;
    EXPECT_EQ(Radar_ReadGainMap(&s, "W"), -1);
    EXPECT_EQ(log.count("RadarSensor: Wrong file type for antenna gain map"), 1);
}

} // namespace
