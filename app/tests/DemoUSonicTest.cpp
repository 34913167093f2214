// The ultrasonic demo (DemoUSonic with StartupUSonic) against the stand-in render process: the
// program sends the process its connect request, the process registers, is assigned to the two
// sensors, gets one data vector per 40 ms update and answers each with three echoes for USFL,
// which reach the sensor's echo list sorted by arrival, its quantities and the result file.
#include "app/App.h"
#include "app/tests/ErgFile.h"
#include "app/tests/FakeRenderPort.h"
#include "app/tests/ProgramTestSupport.h"
#include "comm/Yux.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "platform/Platform.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/USonicRSI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = kstest::fs;

/* An environment variable set for the test's life. */
struct EnvVar {
    EnvVar(const char* name, const std::string& value) : Name(name)
    {
        if (const char* v = getenv(name)) {
            Had = true;
            Old = v;
        }
        setenv(name, value.c_str(), 1);
    }
    ~EnvVar()
    {
        if (Had)
            setenv(Name, Old.c_str(), 1);
        else
            unsetenv(Name);
    }
    const char* Name;
    bool Had = false;
    std::string Old;
};

class DemoUSonic : public kstest::DemoProjectTest {
protected:
    DemoUSonic() : DemoProjectTest("ks_demousonic_") {}
};

TEST_F(DemoUSonic, EchoesOfTheStandInProcessReachTheSensorAndTheResults)
{
    kstest::FakeRender fr;
    ASSERT_NO_FATAL_FAILURE(kstest::startFakeRender(
        root, proj, {"--echo", "0:0:0.5", "--echo", "0:0:0.3", "--echo", "0:0:0.4", "--log",
                     "-65:coarse sound lobe", "--timeout", "240"},
        fr));

    EnvVar yuxPort("YUXPORT", "0");
    int code = -1;
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000",
                                      "-kv", "SimCore.Log=GPUSensor", "-tstop", "0.2",
                                      (proj / "StartupUSonic").string()},
                                     &code),
              0)
        << code;
    std::ofstream(fr.srvFile) << YuxsGetPort() << "\n";
    /* the request came with the program's internal first run; the process is let in and
     * registers while the program is idle (DemoUSonicLate registers during the start) */
    ASSERT_TRUE(kstest::runUntil([] { return SimCore_GPUSensor_Count() == 1; }));

    const int err0 = Log_nError;
    ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "DemoUSonic", nullptr, nullptr), 0);
    /* the echo list of USFL as the first complete result left it */
    struct Seen {
        bool taken = false;
        int n = 0;
        double len[3] = {0, 0, 0}, tof[3] = {0, 0, 0};
        int tx[3] = {-1, -1, -1};
        int nRight = -1;
    } seen;
    ASSERT_TRUE(kstest::runUntil([&seen] {
        /* the records are the start thread's until the run simulates */
        const tUSonicRSI* fl = SimCore.State == SCState_Simulate ? USonicRSI_GetByIdx(0) : nullptr;
        if (!seen.taken && fl && fl->nEchoes > 0) {
            seen.taken = true;
            seen.n = fl->nEchoes;
            for (int j = 0; j < 3 && j < fl->nEchoes; j++) {
                seen.len[j] = fl->Echo[j].LengthOF;
                seen.tof[j] = fl->Echo[j].TimeOF;
                seen.tx[j] = fl->Echo[j].Tx;
            }
            seen.nRight = USonicRSI_GetByIdx(1)->nEchoes;
        }
        return SimCore.State == SCState_End;
    }));
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
    EXPECT_EQ(Log_nError, err0);

    ASSERT_TRUE(seen.taken);
    EXPECT_EQ(seen.n, 3);
    const double lengths[3] = {0.3, 0.4, 0.5};
    for (int j = 0; j < 3; j++) {
        EXPECT_NEAR(seen.len[j], lengths[j], 1e-6) << j;
        EXPECT_NEAR(seen.tof[j], lengths[j] / 343.0, 1e-8) << j;
        EXPECT_EQ(seen.tx[j], 0) << j;
    }
    EXPECT_EQ(seen.nRight, 0);

    SimCore_RequestShutdown();
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
    int fakeCode = -1;
    EXPECT_EQ(Plat_WaitProcess(fr.pid, 30, &fakeCode), 0);
    kstest::reap(fr.pid);
    EXPECT_EQ(fakeCode, 0);

    /* the stand-in: the connect request, then one data vector per update from the first
     * simulated cycle on (0.001 s; none at time 0), every 40 cycles of 1 ms */
    const std::string rep = kstest::readFile(fr.report);
    std::istringstream in(rep);
    std::string line, connect;
    std::vector<double> times;
    while (std::getline(in, line)) {
        if (line.rfind("connect ", 0) == 0 && connect.empty())
            connect = line.substr(8);
        else if (line.rfind("data ", 0) == 0)
            times.push_back(std::stod(line.substr(5)));
    }
    EXPECT_EQ(connect, "Reconnect " + std::string(SimCore.HostName) + " 0 " + std::to_string(getpid())) << rep;
    ASSERT_EQ(times.size(), 5u) << rep;
    for (size_t i = 0; i < times.size(); i++)
        EXPECT_NEAR(times[i], 0.001 + 0.04 * i, 1e-9) << i;
    EXPECT_NE(rep.find("results 5"), std::string::npos) << rep;

    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("USonicRSI: coarse sound lobe (-65)"), std::string::npos) << log;
    EXPECT_NE(log.find("GPUSensors: nGPUSensorsUsed=1"), std::string::npos) << log;

    /* the result file: USFL's echoes from the first result on, USFR without any; its info
     * counts the one process in use */
    fs::path erg;
    std::error_code ec;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
        for (const auto& f : fs::recursive_directory_iterator(host.path(), ec))
            if (f.path().extension() == ".erg")
                erg = f.path();
    ASSERT_FALSE(erg.empty());
    const kstest::Erg e = kstest::readErg(erg);
    ASSERT_GT(e.n, 0u);
    const size_t last = e.n - 1;
    EXPECT_EQ(e["Sensor.USonicRSI.USFL.nEchoes"][last], 3);
    EXPECT_EQ(e["Sensor.USonicRSI.USFR.nEchoes"][last], 0);
    for (int j = 0; j < 3; j++)
        EXPECT_NEAR(e["Sensor.USonicRSI.USFL.Echo." + std::to_string(j) + ".LengthOF"][last], lengths[j], 1e-6);
    const std::string info = kstest::readFile(erg.string() + ".info");
    EXPECT_TRUE(std::regex_search(info, std::regex("(^|\n)GPUSensors\\.Count = 1\n"))) << info;
}

} // namespace
