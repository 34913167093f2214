// A batch run needs no front end: with its front-end port taken by another program it warns and
// runs to its end (exit 0) instead of failing the start-up.
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

class BatchPort : public kstest::DemoProjectTest {
protected:
    BatchPort() : DemoProjectTest("ks_batchport_") {}
};

TEST_F(BatchPort, ATakenPortCostsOnlyTheFrontEnd)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The empty initialiser leaves sin_port at 0, so bind lets the kernel pick a free port and the
    // test can't collide with one already in use on the host.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    // Reads back the port the kernel chose; it comes in network byte order, hence the ntohs before
    // it goes into the command line.
    socklen_t al = sizeof a;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));
    // exec replaces the shell, so pid and the exit code are the program's own.
    const std::string cmd = "cd '" + root.string() + "' && YUXPORT=" + port + " exec '" KS_EXE "' -projectdir '" +
                            proj.string() + "' -kv SimParam.TAccel=1000 -tstop 0.5 DemoRun > '" + out.string() +
                            "' 2>&1";
    const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(Plat_Spawn(argv, &pid), 0);
    int code = -1;
    // EXPECT, not ASSERT: after a failed wait the child must still be reaped and the socket
    // closed.
    EXPECT_EQ(Plat_WaitProcess(pid, 300, &code), 0);
    kstest::reap(pid);
    // Held until the program has ended, so the port stays taken throughout its run.
    close(fd);
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(code, 0) << kstest::readFile(out) << log;
    EXPECT_NE(log.find("port " + port + ": Cannot bind socket"), std::string::npos) << log;
    EXPECT_NE(log.find("the run goes on without a front end"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
}

}  // namespace
