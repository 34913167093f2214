// The manoeuvre messages "DMjmp" and "DMsmc" sent by a python3 front end (dm_client.py beside this
// file) to the kestrion program over the protocol.
#include "YuxClient.h"
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

class DrivManLink : public ::testing::Test {
protected:
    fs::path root, proj, out;
    yt::Broker broker;
    pid_t pid = -1;

    void SetUp() override { kstest::copyDemo("ks_dmlink_", root, proj, out); }
    void TearDown() override
    {
        kstest::reap(pid);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

TEST_F(DrivManLink, PythonFrontEndSendsJumpsAndCommands)
{
    if (std::system("python3 -c 'import struct, socket' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3";
    pid = kstest::spawnProgram(root, out, {"-projectdir", proj.string()},
                               "YUXBROKERIP=127.0.0.1 YUXBROKERPORT=" + std::to_string(broker.Port) + " ");
    ASSERT_GT(pid, 0);
    const int port = broker.WaitRegistration(30.0);
    ASSERT_GT(port, 0) << kstest::readFile(out);

    const std::string cmd = "python3 '" KS_DM_CLIENT "' " + std::to_string(port) + " 2>&1";
    std::string client;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        client += buf;
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << client << kstest::readFile(out);
    EXPECT_NE(client.find("dm client done"), std::string::npos) << client;

    int code = -1;
    EXPECT_EQ(Plat_WaitProcess(pid, 60, &code), 0);
    pid = -1;
    EXPECT_EQ(code, 0) << kstest::readFile(out);

    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("YUX msg 'DMjmp': Ignored, not in state 'Simulate'"), std::string::npos) << log;
    /* the messages of the run reached the manoeuvre module: the last one named no label */
    EXPECT_NE(log.find("DrivMan: Label 'NoSuchMan' doesn't exist"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unknown YUX msg"), std::string::npos) << log;
}

} // namespace
