// The raw-signal radar and lidar demos (DemoRadarRSI, DemoLidarRSI with StartupUSonic) against
// the stand-in render process: it registers during the program's first run, is assigned to the
// demo's one sensor, gets a data vector per update and answers each with three detections or
// scan points, which reach the sensor's record and the result file.
#include "app/App.h"
#include "app/tests/ErgFile.h"
#include "app/tests/FakeRenderPort.h"
#include "app/tests/ProgramTestSupport.h"
#include "comm/Yux.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "platform/Platform.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/LidarRSI.h"
#include "sensors/rsi/RadarRSI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = kstest::fs;

class DemoRawSignal : public kstest::DemoProjectTest {
protected:
    DemoRawSignal() : DemoProjectTest("ks_demorsi_") {}

    /* Runs testRun for 0.3 s against a stand-in of the kind; count() reads sensor 0's number of
     * entries while simulating. The largest count seen, the number of data vectors and the
     * result file's last row of quantity. */
    void run(const char* kind, const char* testRun, const std::function<int()>& count, const std::string& quantity,
             int* seenMax, int* nData, double* ergLast)
    {
        kstest::FakeRender fr;
        ASSERT_NO_FATAL_FAILURE(kstest::startFakeRender(
            root, proj, {"--kind", kind, "--points", "3", "--timeout", "240"},
            fr));

        setenv("YUXPORT", "0", 1);
        int code = -1;
        ASSERT_EQ(kstest::startInProcess({"kestrion", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000",
                                          "-tstop", "0.3", (proj / "StartupUSonic").string()},
                                         &code),
                  0)
            << code;
        unsetenv("YUXPORT");
        std::ofstream(fr.srvFile) << YuxsGetPort() << "\n";
        /* the process registers while the program is idle after its first run */
        ASSERT_TRUE(kstest::runUntil([] { return SimCore_GPUSensor_Count() == 1; }));
        const int err0 = Log_nError;
        ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", testRun, nullptr, nullptr), 0);
        *seenMax = 0;
        ASSERT_TRUE(kstest::runUntil([&] {
            if (SimCore.State == SCState_Simulate)
                *seenMax = std::max(*seenMax, count());
            return SimCore.State == SCState_End;
        }));
        ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
        EXPECT_EQ(Log_nError, err0);
        SimCore_RequestShutdown();
        kstest::runUntil([] { return false; });
        EXPECT_EQ(App_ShutDown(), 0);
        int fakeCode = -1;
        EXPECT_EQ(Plat_WaitProcess(fr.pid, 30, &fakeCode), 0);
        kstest::reap(fr.pid);
        EXPECT_EQ(fakeCode, 0);

        std::istringstream in(kstest::readFile(fr.report));
        std::string line;
        *nData = 0;
        while (std::getline(in, line))
            *nData += line.rfind("data ", 0) == 0;
        fs::path erg;
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            for (const auto& f : fs::recursive_directory_iterator(host.path(), ec))
                if (f.path().extension() == ".erg")
                    erg = f.path();
        ASSERT_FALSE(erg.empty());
        const kstest::Erg e = kstest::readErg(erg);
        ASSERT_GT(e.n, 0u);
        *ergLast = e[quantity][e.n - 1];
    }
};

TEST_F(DemoRawSignal, RadarDetectionsOfTheStandInReachTheSensor)
{
    int seen = 0, nData = 0;
    double last = -1;
    run("RadarRSI", "DemoRadarRSI", [] { return RadarRSI_GetByIdx(0) ? RadarRSI_GetByIdx(0)->nDetections : 0; },
        "Sensor.RadarRSI.RRFront.nDetections", &seen, &nData, &last);
    EXPECT_EQ(seen, 3);
    /* updates every 50 ms from the first simulated cycle: 0.001 .. 0.251 */
    EXPECT_EQ(nData, 6);
    EXPECT_EQ(last, 3);
}

TEST_F(DemoRawSignal, LidarPointsOfTheStandInReachTheSensor)
{
    int seen = 0, nData = 0;
    double last = -1;
    run("LidarRSI", "DemoLidarRSI", [] { return LidarRSI_GetByIdx(0) ? LidarRSI_GetByIdx(0)->nScanPoints : 0; },
        "Sensor.LidarRSI.LIRoof.nScanPoints", &seen, &nData, &last);
    EXPECT_EQ(seen, 3);
    /* every 100 ms: 0.001, 0.101, 0.201 */
    EXPECT_EQ(nData, 3);
    EXPECT_EQ(last, 3);
}

} // namespace
