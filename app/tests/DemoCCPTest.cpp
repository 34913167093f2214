// The CCP master in the program: ECUParameters naming a CCPParameters file with one ECU declares
// its measurements at the test-run start; without a CAN driver nothing is sent and the run goes
// on; a CCPParameters file that cannot be found fails the start.
#include "app/App.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"
#include "xcp/ccp/CCP.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// UWORD is a 16-bit unsigned type, hence the limits 0 to 65535. Module and measurement name
// reappear in the quantity the first test looks up, CCP.Engine.Counter.
const char* kA2L = "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE Engine \"\"\n"
                   "/begin MEASUREMENT Counter \"\" UWORD NO_COMPU_METHOD 0 0 0 65535 ECU_ADDRESS 0x1000 /end MEASUREMENT\n"
                   "/end MODULE\n/end PROJECT\n";

class DemoCCP : public kstest::DemoProjectTest {
protected:
    DemoCCP() : DemoProjectTest("ks_democcp_") {}

    // Must run before the program starts. The name goes only into the ECUParameters key; the file
    // itself is written as CCPParameters whatever the name, so configure("Missing") leaves the key
    // pointing at a file that does not exist.
    void configure(const char* name)
    {
        fs::path cfg = proj / "Data" / "Config";
        // Appended, so the demo project's own ECUParameters entries stay in force.
        std::ofstream(cfg / "ECUParameters", std::ios::app) << "CCP.CCPParameters = " << name << "\n";
        std::ofstream(cfg / "CCPParameters") << "#QUORVANT1 - Do not remove this line!\nnECU = 1\nECU.0.Name = E\n"
                                                "ECU.0.ASAP2_File = CCPECU.a2l\nECU.0.CAN_ID_CRO = 0x700\n"
                                                "ECU.0.CAN_ID_DTO = 0x701\n";
        // The file name has to match ECU.0.ASAP2_File above.
        std::ofstream(cfg / "CCPECU.a2l") << kA2L;
    }
};

TEST_F(DemoCCP, EcuDeclaredWithoutCanDriver)
{
    configure("CCPParameters");
    int code = -1;
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-tstop", "2"}, &code), 0);
    // Taken after the program start, so the comparison at the end counts only errors logged from
    // the test run on.
    const int err0 = Log_nError;
    ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "DemoRun", nullptr, nullptr), 0);
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Simulate; }));
    EXPECT_NE(DDictFind("CCP.Engine.Counter"), nullptr);
    EXPECT_NE(DDictFind("CCP.Time.DAQ"), nullptr);
    ASSERT_EQ(CCPMod.nECU, 1);
    ASSERT_NE(CCP_GetECU(0)->CAN, nullptr);
    EXPECT_LT(CCP_SendCmd(0, 0, 0x01, nullptr, 0, 0), 0) << "no CAN driver: the send hook fails";
    EXPECT_EQ(CCP_GetECU(0)->State, 0);
    // Nothing here stops the run: it comes back to Idle through the -tstop of 2.
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
    EXPECT_EQ(Log_nError, err0);
    SimCore_RequestShutdown();
    // The condition never holds, so this keeps the program cycling until the requested shutdown
    // ends it; the result says nothing and is dropped.
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
}

TEST_F(DemoCCP, MissingCCPParametersFailsTheStart)
{
    configure("Missing");
    // A process of its own, with DemoRun on the command line, so the failure is read from the log
    // it leaves behind.
    const pid_t pid = kstest::spawnProgram(root, out, {"-noyux", "-projectdir", proj.string(), "-tstop", "2", "DemoRun"});
    int         code = -1;
    ASSERT_EQ(Plat_WaitProcess(pid, 120, &code), 0);
    kstest::reap(pid);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("Unable to find CCPParameters file Missing"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_ABORT"), std::string::npos) << log;
}

}  // namespace
