// The ultrasonic demo with a render process that gets in only while the test run starts: the
// program keeps taking new clients during a start, so the process registers in the start's
// wait for the outside sensor processes and both sensors get it; the start-up wait then waits
// for its ready, also when its answers come after the start thread has ended.
#include "app/App.h"
#include "app/tests/FakeRenderPort.h"
#include "app/tests/ProgramTestSupport.h"
#include "comm/Yux.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "platform/Platform.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/USonicRSI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = kstest::fs;

class DemoUSonicLate : public kstest::DemoProjectTest {
protected:
    DemoUSonicLate() : DemoProjectTest("ks_demousonic_late_") {}
};

TEST_F(DemoUSonicLate, RenderProcessRegisteringDuringTheStartServesTheRun)
{
    /* The process also answers its configuration late (as one still setting up would): its busy
     * and ready come only after the start thread has ended, so the start-up wait has to hold for
     * the assigned process, not only for the clients that have said busy. */
    kstest::FakeRender fr;
    ASSERT_NO_FATAL_FAILURE(kstest::startFakeRender(
        root, proj, {"--echo", "0:0:0.5", "--echo", "0:0:0.3", "--echo", "0:0:0.4", "--timeout", "240",
                     "--answer-delay", "0.5"},
        fr));

    const char* oldPort = getenv("YUXPORT");
    const std::string keep = oldPort ? oldPort : "";
    setenv("YUXPORT", "0", 1);
    int code = -1;
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1000",
                                      "-kv", "SimCore.Log=GPUSensor", "-tstop", "0.2",
                                      (proj / "StartupUSonic").string()},
                                     &code),
              0)
        << code;
    if (oldPort)
        setenv("YUXPORT", keep.c_str(), 1);
    else
        unsetenv("YUXPORT");
    EXPECT_EQ(SimCore_GPUSensor_Count(), 0) << "the process has not connected yet";

    const int err0 = Log_nError;
    ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "DemoUSonic", nullptr, nullptr), 0);
    /* the process learns the program's port only once the start thread runs */
    bool told = false;
    int nEchoes = -1;
    ASSERT_TRUE(kstest::runUntil([&] {
        if (!told && SimCore.State == SCState_StartWait) {
            std::ofstream(fr.srvFile) << YuxsGetPort() << "\n";
            told = true;
        }
        const tUSonicRSI* fl = SimCore.State == SCState_Simulate ? USonicRSI_GetByIdx(0) : nullptr;
        if (fl && nEchoes < 0 && fl->nEchoes > 0)
            nEchoes = fl->nEchoes;
        return SimCore.State == SCState_End;
    }));
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
    EXPECT_TRUE(told);
    EXPECT_EQ(Log_nError, err0) << kstest::firstLog(proj);
    EXPECT_EQ(SimCore_GPUSensor_Count(), 1);
    EXPECT_EQ(nEchoes, 3);

    SimCore_RequestShutdown();
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
    int fakeCode = -1;
    EXPECT_EQ(Plat_WaitProcess(fr.pid, 30, &fakeCode), 0);
    kstest::reap(fr.pid);
    EXPECT_EQ(fakeCode, 0);

    const std::string rep = kstest::readFile(fr.report);
    std::istringstream in(rep);
    int nData = 0;
    for (std::string line; std::getline(in, line);)
        nData += line.rfind("data ", 0) == 0;
    EXPECT_EQ(nData, 5) << rep;
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(log.find("Not enough free GPUSensors available"), std::string::npos) << log;
    EXPECT_NE(log.find("GPUSensors: nGPUSensorsUsed=1"), std::string::npos) << log;
}

} // namespace
