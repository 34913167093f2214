// The demo's XCP master: ECUParameters names XCPParameters with the ECU DemoECU (its A2L file
// DemoECU.a2l, XCP on UDP to 127.0.0.1:5555). The set-up declares the ECU's measurements and
// opens the transport, but without a front end asking for a measurement no packet leaves.
#include "app/App.h"
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"
#include "xcp/master/XCP.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class DemoXCP : public kstest::DemoProjectTest {
protected:
    DemoXCP() : DemoProjectTest("ks_demoxcp_") {}
};

TEST_F(DemoXCP, EcuDeclaredAndNothingSent)
{
    /* the ECU's port, to see that nothing arrives there (skipped when another program has it) */
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(5555);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool listening = sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;

    int code = -1;
    ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-tstop", "2"}, &code), 0);
    const int err0 = Log_nError;
    ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "DemoRun", nullptr, nullptr), 0);
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Simulate; }));
    EXPECT_NE(DDictFind("XCP.DemoECU.Engine.Counter"), nullptr);
    EXPECT_NE(DDictFind("XCP.DemoECU.Engine.Ramp"), nullptr);
    EXPECT_NE(DDictFind("XCP.DemoECU.Time.DAQ"), nullptr);
    ASSERT_EQ(XCPMod.nECU, 1);
    EXPECT_NE(XCPMod.ECU[0].Prot, nullptr);
    EXPECT_EQ(XCPMod.ECU[0].SessionState, 0);
    ASSERT_TRUE(kstest::runUntil([] { return SimCore.State == SCState_Idle; }));
    EXPECT_EQ(Log_nError, err0);
    SimCore_RequestShutdown();
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);

    if (listening) {
        uint8_t b[64];
        EXPECT_LT(recv(sock, b, sizeof b, MSG_DONTWAIT), 0) << "a packet left for the ECU";
    }
    if (sock >= 0)
        close(sock);
}

/* As "kestrion -projectdir examples/demo -tstop 2 +DemoRun": ends without an error. */
TEST_F(DemoXCP, BatchRunEndsWithoutErrors)
{
    const kstest::Erg e = kstest::runToErg(root, proj, out, "+DemoRun", 2, {"-noyux"});
    ASSERT_GT(e.n, 1000u);
    const std::string end = kstest::readFile(root / "END");
    EXPECT_NE(end.find("nErrors = 0"), std::string::npos) << end;
}

}  // namespace
