// The camera "CA" of DemoCarSensors in the whole DemoTraffic run: the Lead ahead in a slot of
// its own, its rear face square to the view at the distance of its rear, with a confident
// detection at every update.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "app/tests/StoreQuants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(DemoCamera, LeadInASlotAtItsRearDistance)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_democamera_", root, proj, out);
    kstest::storeToo(proj / "Data/TestRun/DemoTraffic", "Sensor.Camera.CA.* Car.Fr1.tx");
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoTraffic", 9);
    ASSERT_GT(e.n, 8000u);
    const auto &time = e["Time"], &lead = e["Traffic.Lead.tx"], &car = e["Car.Fr1.tx"];
    int seen = 0, updates = 0;
    double prev = std::nan(""), at2 = -1, want2 = 0, conf2 = 0, bz2 = 0, tz2 = 0;
    for (size_t i = 0; i < e.n; i++) {
        if (time[i] < 0.2)
            continue;
        int slot = -1;
        for (int j = 0; j < 5 && slot < 0; j++)
            if (e["Sensor.Camera.CA.Obj." + std::to_string(j) + ".ObjID"][i] == 16000000)
                slot = j;
        ASSERT_GE(slot, 0) << time[i];
        const std::string p = "Sensor.Camera.CA.Obj." + std::to_string(slot) + ".";
        /* the projected box counts whole pixels round the far corners too: the share drops
         * with the distance, above the threshold all along */
        ASSERT_GE(e[p + "Confidence"][i], 0.5) << time[i];
        ASSERT_EQ(e[p + "Type"][i], 0) << time[i];   /* Car */
        ASSERT_GT(e["Sensor.Camera.CA.nObj"][i], 0) << time[i];
        seen++;
        /* in the cycle of an update, the depth of the rear face is the distance of the rear from
         * the camera, 2.5 m ahead of the car's origin */
        const double bl = e[p + "MBR.BL_X"][i];
        if (!std::isnan(prev) && bl != prev) {
            updates++;
            ASSERT_NEAR(bl, lead[i] - car[i] - 2.5, 0.05) << time[i];
            if (at2 < 0 && time[i] >= 2.0) {
                at2 = bl;
                conf2 = e[p + "Confidence"][i];
                bz2 = e[p + "MBR.BL_Z"][i];
                tz2 = e[p + "MBR.TR_Z"][i];
                want2 = lead[i] - car[i] - 2.5;
            }
        }
        prev = bl;
    }
    EXPECT_GT(seen, 8000);
    EXPECT_GE(updates, 85);   /* every 100 ms while the Lead drives off */
    EXPECT_GT(conf2, 0.7);
    std::printf("camera update after 2 s: BL_X %.3f m, Lead - Car - 2.5 = %.3f m, BL_Z %.3f m, TR_Z %.3f m, "
                "confidence %.3f, %d updates\n",
                at2, want2, bz2, tz2, conf2, updates);
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

/* A rendering library that cannot be loaded fails the start, with the path in the message. */
TEST(DemoCamera, MissingRenderingLibraryFailsTheStart)
{
    fs::path root, proj, out;
    kstest::copyDemo("ks_democamlib_", root, proj, out);
    std::ofstream(proj / "Data/Config/SimParameters", std::ios::app) << "Sensor.Camera.LibPath = no/such/libOSMesa.so\n";
    const pid_t pid = kstest::spawnProgram(
        root, out, {"-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000", "-tstop", "1", "DemoTraffic"});
    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
    kstest::reap(pid);
    EXPECT_NE(code, 0);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("Camera Sensor: Could not load library '" + (proj / "no/such/libOSMesa.so").string() + "': "),
              std::string::npos)
        << log;
    std::error_code ec;
    if (!HasFailure())
        fs::remove_all(root, ec);
}

} // namespace
