// The manoeuvre messages "DMjmp" and "DMsmc" of a python3 front end (dm_client.py beside this
// file), sent over the protocol to the program running in this process, whose test run has three
// manoeuvres with commands.
#include "app/App.h"
#include "app/tests/ProgramTestSupport.h"
#include "comm/tests/YuxClient.h"
#include "core/SimCore.h"
#include "maneuver/DrivMan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

/* Sets an environment variable for the test and puts the old value back. */
class DmMsgEnvVar {
public:
    DmMsgEnvVar(const char* name, const std::string& value) : name(name)
    {
        const char* v = std::getenv(name);
        had = v != nullptr;
        if (had)
            old = v;
        setenv(name, value.c_str(), 1);
    }
    ~DmMsgEnvVar()
    {
        if (had)
            setenv(name, old.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    bool had = false;
    std::string old;
};

TEST(DrivManMsgRun, PythonFrontEndReplacesCommandsWithoutAJump)
{
    if (std::system("python3 -c 'import struct, socket' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3";
    std::filesystem::path root, proj, out;
    kstest::copyDemo("ks_dmmsg_", root, proj, out);
    /* DemoRun, which the client starts, with three manoeuvres whose commands the client
     * replaces: the first without limits */
    {
        std::string tr = kstest::readFile(proj / "Data/TestRun/DemoRun");
        const std::string one = "DrivMan.nDMan = 1\n";
        const size_t at = tr.find(one);
        ASSERT_NE(at, std::string::npos);
        std::string three = "DrivMan.nDMan = 3\n";
        for (int i = 0; i < 3; i++)
            three += "DrivMan." + std::to_string(i) + ".Cmds:\n\tLog \"as read\"\n";
        tr.replace(at, one.size(), three);
        std::ofstream(proj / "Data/TestRun/DemoRun", std::ios::binary) << tr;
    }
    yt::Broker broker;
    DmMsgEnvVar port("YUXPORT", "0"), ip("YUXBROKERIP", "127.0.0.1"),
        bport("YUXBROKERPORT", std::to_string(broker.Port));
    int srvPort = 0;
    std::thread reg([&] { srvPort = broker.WaitRegistration(30.0); });
    int code = -1;
    const int started = kstest::startInProcess(
        {"kestrion", "-projectdir", proj.string(), "-kv", "SimParam.TAccel=1", "-tstop", "60"}, &code);
    reg.join();
    ASSERT_EQ(started, 0) << code;
    ASSERT_GT(srvPort, 0);

    std::atomic<bool> clientDone{false};
    std::string client;
    int status = -1;
    std::thread py([&] {
        const std::string cmd = "python3 '" KS_DM_CLIENT "' " + std::to_string(srvPort) + " 2>&1";
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (fgets(buf, sizeof buf, p))
                client += buf;
            status = pclose(p);
        }
        clientDone = true;
    });

    /* what the replacement left in the list, taken while the run simulates (the client then
     * asks for an unknown label, whose error ends the run and frees the list) */
    struct Seen {
        bool taken = false;
        int nMan = 0, n1 = 0, n2 = 0, iMan = -1, iJump = 0;
        std::string cmd1, cmd2a, cmd2b;
        double trig2b = 0;
    } seen;
    kstest::runUntil([&] {
        const auto& l = drivMan.List;
        if (!seen.taken && SimCore.State == SCState_Simulate && l.nMan == 3 && l.Man[2].nCmds != 1) {
            seen.taken = true;
            seen.nMan = l.nMan;
            seen.n1 = l.Man[1].nCmds;
            seen.n2 = l.Man[2].nCmds;
            seen.iMan = l.iMan;
            seen.iJump = l.iJump;
            if (seen.n1 == 1)
                seen.cmd1 = l.Man[1].Cmds[0].Text;
            if (seen.n2 == 2) {
                seen.cmd2a = l.Man[2].Cmds[0].Text;
                seen.cmd2b = l.Man[2].Cmds[1].Text;
                seen.trig2b = l.Man[2].Cmds[1].TTrigger;
            }
        }
        return clientDone.load();
    });
    py.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << client;

    ASSERT_TRUE(seen.taken);
    EXPECT_EQ(seen.nMan, 3);
    ASSERT_EQ(seen.n2, 2);
    EXPECT_EQ(seen.cmd2a, "Lfrom the front end");
    EXPECT_EQ(seen.cmd2b, "+1");
    EXPECT_EQ(seen.trig2b, 1);
    ASSERT_EQ(seen.n1, 1);
    EXPECT_EQ(seen.cmd1, "Las read");
    /* no jump: still in the first manoeuvre */
    EXPECT_EQ(seen.iMan, 0);
    EXPECT_EQ(seen.iJump, -1);

    SimCore_RequestShutdown();
    kstest::runUntil([] { return false; });
    EXPECT_EQ(App_ShutDown(), 0);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("YUX msg 'DMjmp': Ignored, not in state 'Simulate'"), std::string::npos) << log;
    EXPECT_NE(log.find("DrivMan: Label 'NoSuchMan' doesn't exist"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unknown YUX msg"), std::string::npos) << log;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

} // namespace
