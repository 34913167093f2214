/* Camera set-up: the keys and their refusals, the room of the arrays, the order and prefixes of
 * vehicle and trailer cameras, message 54 and its size bound, the quantities, and the rendering
 * library's path and its failure. */
#include "camFixture.h"

#include "quantities/DDict.h"

#include <cstring>

namespace {

using camtest::CameraRun;

// Assembles four bytes, lowest first, so the result does not depend on the host's byte order: FF
// FF FF FF gives -1. There is no bounds check; the caller must know that at + 3 lies inside the
// message.
int32_t le32(const std::vector<unsigned char>& m, size_t at)
{
    // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more moved
    // up by 24 would not fit a signed int.
    return static_cast<int32_t>(m[at] | m[at + 1] << 8 | m[at + 2] << 16 | static_cast<uint32_t>(m[at + 3]) << 24);
}

float lef(const std::vector<unsigned char>& m, size_t at)
{
    const int32_t i = le32(m, at);
    float f;
    // Copies the bit pattern; a cast of i would convert the number instead, and a float pointer to
    // it would break the aliasing rules.
    std::memcpy(&f, &i, 4);
    return f;
}

// Follows one camera from its keys to the derived record, the quantities and the bytes of message
// 54, which CameraSensor_New itself has sent by the time it returns.
TEST_F(CameraRun, DemoCameraRecordMessageAndQuantities)
{
    key("Sensor.Camera.N", "1");
    camera(0, {{"Resolution", "641 481"}, {"rot", "0 0 90"}});
    ASSERT_EQ(CameraSensor_New(), 0) << Log_MemoryText();
    ASSERT_EQ(CameraSensorCount, 1);
    const tCameraSensor& c = CameraSensor[0];
    /* 641 x 481 at 0.5: both truncated */
    EXPECT_EQ(c.Resolution[0], 320);
    EXPECT_EQ(c.Resolution[1], 240);
    // The tolerance pins the rounded factor 0.017453292: the full pi/180 would differ by about
    // 2e-8 at 40 degrees and fail here.
    EXPECT_NEAR(c.FoV[0], 40 * 0.017453292, 1e-12);
    EXPECT_EQ(c.Cycle.nCycles, 100);
    EXPECT_NEAR(c.MountRot[1], -1, 1e-8);   /* z turned by 90 degrees: camera x along frame y */
    EXPECT_NEAR(c.MountRot[3], 1, 1e-8);
    EXPECT_EQ(c.Type, 0);
    EXPECT_EQ(c.nTrack, c.Surr->Capacity);
    EXPECT_EQ(nSurObjTotal, c.Surr->Capacity);
    EXPECT_EQ(CameraSensor_FindByName("CA"), 0);
    EXPECT_EQ(CameraSensor_FindByName("CB"), -1);
    EXPECT_EQ(CameraSensor_GetOutput(1), nullptr);
    ASSERT_NE(CameraSensor_GetOutput(0), nullptr);
    // The last of the five output objects already reads as empty before any update has run.
    EXPECT_EQ(CameraSensor_GetOutput(0)->Obj[4].ObjID, -1);
    EXPECT_NE(DDictFind("Sensor.Camera.CA.nObj"), nullptr);
    EXPECT_NE(DDictFind("Sensor.Camera.CA.Obj.4.SignMain.Val1"), nullptr);
    EXPECT_EQ(DDictFind("Sensor.Camera.CA.Obj.5.ObjID"), nullptr);
    /* message 54: header, the seven type names, one camera of 52 bytes, its name */
    const auto* m = msg54();
    ASSERT_NE(m, nullptr);
    // 128 fixed bytes (12 of header, 7 names of 16, one int at 124), then 52 for the camera, then
    // "CA" with its terminating zero: 128 + 52 + 3 = 183.
    ASSERT_EQ(m->size(), 183u);
    EXPECT_EQ(le32(*m, 4), 1);
    EXPECT_EQ(le32(*m, 8), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(m->data() + 12 + 16 * 3), "Pedestrian");
    EXPECT_STREQ(reinterpret_cast<const char*>(m->data() + 12 + 16 * 6), "Unknown");
    EXPECT_EQ(le32(*m, 124), 0);
    // The camera's record starts at 128, so the offsets up to 176 below are fields of it, and its
    // name follows at 180.
    EXPECT_FLOAT_EQ(lef(*m, 128), 2.0f);
    EXPECT_FLOAT_EQ(lef(*m, 136), 1.3f);
    EXPECT_FLOAT_EQ(lef(*m, 148), static_cast<float>(90 * 0.017453292));
    EXPECT_EQ(le32(*m, 152), 1);
    EXPECT_FLOAT_EQ(lef(*m, 160), 1.0f);   /* green */
    EXPECT_EQ(le32(*m, 168), 5);
    EXPECT_FLOAT_EQ(lef(*m, 176), static_cast<float>(30 * 0.017453292));
    EXPECT_STREQ(reinterpret_cast<const char*>(m->data() + 180), "CA");
}

// Each row changes one key of an otherwise accepted camera, so the logged text can be tied to that
// key. A refusal must return -1, log its reason and leave no camera counted.
TEST_F(CameraRun, KeyRefusals)
{
    struct Row {
        const char* key;
        const char* value;
        const char* msg;
    } rows[] = {
        {"Range", "0.5 150", "Vehicle Camera Sensor 0: min. Range min must be greater than 1.000000"},
        {"Range", "10 5", "max. range must be greater than min. range"},
        {"CycleTime", "0", "cycle time must have a positive non-zero value"},
        {"nCycleOffset", "-1", "Cycle offset must have a non-negative value"},
        {"VisColor", "0 1.2 0", "specify rgb color values between 0.0 and 1.0"},
        {"FoV", "0 30", "min. FoV h must be positive non-zero"},
        {"FoV", "40 -1", "max. FoV v must be positive non-zero"},
        {"Resolution", "640 0", "max. Resolution v must be positive non-zero"},
        {"ResolutionFactor", "1.5", "ResolutionFactor has to be in (0,1]"},
        {"nObj", "-1", "nObj must be positive"},
        /* sizes beyond the bounds are refused with the bound before anything is allocated */
        {"nObj", "2000000000", "Vehicle Camera Sensor 0: nObj = 2000000000 exceeds the limit of 1000 objects"},
        {"nObj", "100000000", "nObj = 100000000 exceeds the limit of 1000 objects"},
        {"Resolution", "100000 480", "Vehicle Camera Sensor 0: Resolution 100000 480 exceeds the limit of 16384 pixels a side"},
        {"Resolution", "640 1e12", "Resolution 640 1e+12 exceeds the limit of 16384 pixels a side"},
        {"Type", "Colour", "Camera type has to be Mono or Stereo"},
        {"AccuracyDistance", "<none>", "Could not read AccuracyDistance data"},
        {"AccuracyDistance", "0 -0.1", "AccuracyDistance data has to be positive"},
        {"FocalLength", "0", "FocalLength has to be positive"},
        {"Threshold", "0 1.5", "Threshold data has to be between 0.0 and 1.0"},
        {"Threshold", "<none>", "Could not read threshold data"},
        {"VisRangeMax", "-1", "VisRangeMax has to be positive"},
        {"RainRateMax", "-1", "RainRateMax has to be positive"},
    };
    for (const Row& r : rows) {
        Log_Reset();
        InfoDestroy(vh);
        // A fresh set per row keeps the previous row's bad value from being refused first. Both
        // pointers must move together, since the old set has just been destroyed.
        SimCore.VehicleInf = vh = InfoCreate();
        key("Sensor.Camera.N", "1");
        camera(0, {{r.key, r.value}});
        EXPECT_EQ(CameraSensor_New(), -1) << r.key << " " << r.value;
        EXPECT_TRUE(logHas(r.msg)) << r.msg << "\n" << Log_MemoryText();
        EXPECT_EQ(CameraSensorCount, 0);
    }
    /* the stereo keys replace the accuracy table */
    InfoDestroy(vh);
    SimCore.VehicleInf = vh = InfoCreate();
    key("Sensor.Camera.N", "1");
    // The missing accuracy table is refused for a mono camera in the rows above; here the refusal
    // must come from the baseline instead.
    camera(0, {{"Type", "Stereo"}, {"AccuracyDistance", "<none>"}, {"Baseline", "0"}, {"DisparityError", "0.1"}});
    Log_Reset();
    EXPECT_EQ(CameraSensor_New(), -1);
    EXPECT_TRUE(logHas("BaseLine has to be greater than 0"));
    // Only the baseline is repaired. Success with the accuracy table still missing shows that a
    // stereo camera does not need it.
    key("Sensor.Camera.0.Baseline", "0.3");
    ASSERT_EQ(CameraSensor_New(), 0) << Log_MemoryText();
    EXPECT_EQ(CameraSensor[0].Type, 1);
    EXPECT_DOUBLE_EQ(CameraSensor[0].Baseline, 0.3);

    /* no output objects is a valid camera: nothing to mark, no null pointer handed on */
    InfoDestroy(vh);
    SimCore.VehicleInf = vh = InfoCreate();
    key("Sensor.Camera.N", "1");
    camera(0, {{"nObj", "0"}});
    ASSERT_EQ(CameraSensor_New(), 0) << Log_MemoryText();
    EXPECT_EQ(CameraSensor[0].nObj, 0);

    /* a camera count far beyond any vehicle */
    InfoDestroy(vh);
    SimCore.VehicleInf = vh = InfoCreate();
    key("Sensor.Camera.N", "2000000000");
    camera(0);
    Log_Reset();
    EXPECT_EQ(CameraSensor_New(), -1);
    EXPECT_TRUE(logHas("Camera Sensor: Sensor.Camera.N = 2000000000 exceeds the limit of 1000 cameras")) << Log_MemoryText();
    EXPECT_EQ(CameraSensorCount, 0);
}

// Vehicle cameras come first and the trailer's follow in the same array, so the trailer's camera 0
// has the overall index 8. Log texts use its own number 0.
TEST_F(CameraRun, NineCamerasAndATrailerCamera)
{
    key("Sensor.Camera.N", "8");
    for (int i = 0; i < 8; i++)
        camera(i);
    SimCore.TrailerInf[0] = tr1 = InfoCreate();
    Vehicle_nTrailer = 1;
    key("Sensor.Camera.N", "1", tr1);
    camera(0, {{"name", "TC"}}, tr1);
    ASSERT_EQ(CameraSensor_New(), 0) << Log_MemoryText();
    EXPECT_EQ(CameraSensorCount, 9);
    // The room exceeds the nine cameras in use; loops over the array must go by CameraSensorCount,
    // not by this value.
    EXPECT_EQ(CameraSensorCountMax, 16);
    EXPECT_STREQ(CameraSensor[7].Mount.name, "CA7");
    EXPECT_STREQ(CameraSensor[8].Mount.name, "TC");
    EXPECT_EQ(CameraSensor[8].Index, 8);
    ASSERT_NE(msg54(), nullptr);
    EXPECT_EQ(le32(*msg54(), 4), 9);
    /* a fault in the trailer's camera names the trailer and its own number */
    key("Sensor.Camera.0.FoV", "40 0", tr1);
    Log_Reset();
    // Set-up is repeated without a CameraSensor_Delete before it, so it must replace the earlier
    // cameras and not add to them.
    EXPECT_EQ(CameraSensor_New(), -1);
    EXPECT_TRUE(logHas("Trailer Camera Sensor 0: max. FoV v must be positive non-zero")) << Log_MemoryText();
    /* without the trailer attached its set is not read */
    Vehicle_nTrailer = 0;
    // The trailer's set still holds the faulty FoV, so success proves that it was skipped; the
    // count is 8 again, not 9 or 17.
    ASSERT_EQ(CameraSensor_New(), 0);
    EXPECT_EQ(CameraSensorCount, 8);
}

TEST_F(CameraRun, MessageSizeBound)
{
    key("Sensor.Camera.N", "1");
    camera(0);
    ASSERT_EQ(CameraSensor_New(), 0);
    /* the bound is checked before anything is read of the records: 239 fit, 240 do not */
    Log_Reset();
    const int cap = CameraSensorCountMax;
    ASSERT_GE(cap, 1);
    // Every name is charged 16 bytes whatever its length. One more camera adds 68, giving 16448,
    // which is above 16384.
    EXPECT_EQ(128 + 52 * 239 + 16 * 239, 16380);
    CameraSensorCount = 0;
    /* the record array is only as big as its room: the bound alone decides for large n */
    EXPECT_EQ(CameraSensor_SendAnimMsg(240), -1);
    EXPECT_TRUE(logHas("Camera Sensor: maximal message size is greater than allowed \t\t(16448 > 16384)"))
        << Log_MemoryText();
}

// The same limit reached through the whole set-up, where a message that cannot be sent makes
// CameraSensor_New fail.
TEST_F(CameraRun, TwoHundredThirtyNineCamerasPassTheSizeCheck)
{
    for (int n : {239, 240}) {
        InfoDestroy(vh);
        SimCore.VehicleInf = vh = InfoCreate();
        key("Sensor.Camera.N", std::to_string(n));
        for (int i = 0; i < n; i++)
            camera(i, {{"name", "C" + std::to_string(i)}, {"Resolution", "8 8"}, {"Range", "1 20"}});
        Log_Reset();
        // Drops the messages of the previous pass, so that the one examined below belongs to this
        // set-up.
        msgs.clear();
        EXPECT_EQ(CameraSensor_New(), n == 239 ? 0 : -1) << n;
        if (n == 239) {
            ASSERT_NE(msg54(), nullptr);
            EXPECT_LE(msg54()->size(), 16384u);
        } else {
            // The estimate decides, not the packed size: with these short names 240 cameras would
            // need only about 13.7 kB.
            EXPECT_TRUE(logHas("(16448 > 16384)"));
            EXPECT_TRUE(logHas("Sending animation msg. failed"));
        }
    }
}

// Walks down the order of the path sources, then loads a file that does not exist and one that is
// the wrong library.
TEST_F(CameraRun, LibraryPathAndMissingLibrary)
{
    char buf[600];
    std::snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", "/proj");
    InfoSetString(SimCore.SimParam, "Sensor.Camera.LibPath", "lib/x.so");
    Camera_LibPath(buf, sizeof buf);
    EXPECT_STREQ(buf, "/proj/lib/x.so");
    // The general key is still set, so this shows that the platform's key wins; being absolute,
    // its path is not joined to the project folder.
    InfoSetString(SimCore.SimParam, "Sensor.Camera.LibPath.linux64", "/abs/y.so");
    Camera_LibPath(buf, sizeof buf);
    EXPECT_STREQ(buf, "/abs/y.so");
    InfoDestroy(SimCore.SimParam);
    // An empty parameter set removes both path keys at once, leaving the installation folder and
    // the bare name.
    SimCore.SimParam = InfoCreate();
    std::snprintf(SimCore.Dir.Home, sizeof SimCore.Dir.Home, "%s", "/nonexistent-home");
    Camera_LibPath(buf, sizeof buf);
    EXPECT_STREQ(buf, "libOSMesa.so.8");   /* no copy in the installation: the loader's search */
    SimCore.Dir.Home[0] = 0;

    InfoSetString(SimCore.SimParam, "Sensor.Camera.LibPath", "no/such/libOSMesa.so");
    key("Sensor.Camera.N", "1");
    camera(0);
    Log_Reset();
    EXPECT_EQ(CameraSensor_New(), -1);
    EXPECT_TRUE(logHas("Camera Sensor: Could not load library '/proj/no/such/libOSMesa.so': ")) << Log_MemoryText();
    EXPECT_EQ(cameraLib, nullptr);
    EXPECT_EQ(CameraSensorCount, 0);
    /* a library without the entry points is refused and unloaded */
    InfoSetString(SimCore.SimParam, "Sensor.Camera.LibPath", "libz.so.1");
    // With a project folder set, the name would become a path below it and fail to load. Left
    // bare, it goes to the loader's search, so the test needs zlib on the machine.
    SimCore.Dir.Project[0] = 0;
    Log_Reset();
    EXPECT_EQ(CameraSensor_New(), -1);
    EXPECT_TRUE(logHas("Camera Sensor: can't get symbols from OSMesa library.")) << Log_MemoryText();
    EXPECT_EQ(cameraLib, nullptr);
    // An entry point kept after the unload would point into unmapped code.
    EXPECT_EQ(p_OSMesaCreateContext, nullptr);
}

// Both cases count as success: the return is 0 although a camera is configured, so callers must
// look at CameraSensorCount to know whether there is one.
TEST_F(CameraRun, FirstInternalRunAndModelCheckMakeNothing)
{
    key("Sensor.Camera.N", "1");
    camera(0);
    SimCore.TestRun.NotFirst = 0;
    EXPECT_EQ(CameraSensor_New(), 0);
    EXPECT_EQ(CameraSensorCount, 0);
    // The first condition is lifted before the model check is set, so each is tested alone.
    SimCore.TestRun.NotFirst = 1;
    AppStartInfo.ModelCheck = 1;
    EXPECT_EQ(CameraSensor_New(), 0);
    EXPECT_EQ(CameraSensorCount, 0);
    // This flag is global; left set, it would make later set-ups in the same process create
    // nothing.
    AppStartInfo.ModelCheck = 0;
    EXPECT_EQ(msg54(), nullptr);
}

} // namespace
