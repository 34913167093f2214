// The program as a SimNet master over shared memory: it starts its partner (this program with
// "-SimNet" "01"), both register in the region, and neither leaves an object in /dev/shm.
#include "app/tests/ProgramTestSupport.h"
#include "cosim/simnet/simnetShm.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process id makes the name differ between test processes running at the same time, so each
// works on a region of its own and `leftovers` finds just its own objects.
std::string simNetUser()
{
    return "kssimnet" + std::to_string(getpid());
}

// Matches the region's base name anywhere in the file name, so objects with a prefix or suffix
// around it count too. A directory that cannot be opened gives an empty list.
std::vector<std::string> leftovers()
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator("/dev/shm", ec))
        if (f.path().filename().string().find("KS_SimNet-" + simNetUser()) != std::string::npos)
            out.push_back(f.path().filename().string());
    return out;
}

// The kernel ends each argument with a NUL byte: "a\0-b\0" gives {"a", "-b"}. Text after the last
// NUL is dropped, and an empty file gives no arguments.
std::vector<std::string> cmdline(int pid)
{
    std::string all = kstest::readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    size_t a = 0;
    for (size_t z; (z = all.find('\0', a)) != std::string::npos; a = z + 1)
        args.push_back(all.substr(a, z - a));
    return args;
}

}  // namespace

class SimNetRun : public ::testing::Test {
protected:
    fs::path root, proj, out;
    pid_t master = -1;
    // Started by the master, so not a child of this test: it can be signalled by pid but not
    // waited for.
    int partner = -1;
    tSMHandle* probe = nullptr;

    void SetUp() override
    {
        kstest::copyDemo("ks_simnet_", root, proj, out);
        setenv("USER", simNetUser().c_str(), 1);
    }
    void TearDown() override
    {
        SM_CloseHandle(probe);
        // The check matters: kill with -1 would signal every process this user may signal.
        if (partner > 0)
            kill(partner, SIGKILL);
        kstest::reap(master);
        std::error_code ec;
        fs::remove_all(root, ec);
        for (const auto& f : leftovers())
            fs::remove(fs::path("/dev/shm") / f, ec);
    }
};


TEST_F(SimNetRun, MasterStartsItsPartnerAndBothLeaveNothingBehind)
{
    std::ofstream(proj / "Data/Config/SimNetParameters")
        << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-SimNetParameters 1\n"
        << "Mode = 1\nnEgoVhcls = 2\nDebug = 1\n";
    /* in the project folder, without project options, as the partner will run */
    const std::string cmd = "cd '" + proj.string() + "' && USER=" + simNetUser() + " YUXPORT=0 exec '" KS_EXE
                            "' -SimNet 0 > '" + out.string() + "' 2>&1";
    // The `exec` in the command replaces the shell, so the pid in `master` is the program's own
    // and a signal to it reaches the program.
    const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
    ASSERT_EQ(Plat_Spawn(argv, &master), 0);

    /* join the region as an observer without an element, once the master made it */
    const std::string base = "KS_SimNet-" + simNetUser();
    int reg = 0;
    // Up to 1200 rounds of 50 ms, a minute in all. Opening is retried until a handle exists; from
    // then on just the number of registrations is polled.
    for (int i = 0; i < 1200 && reg < 3; i++) {
        if (!probe) {
            int share = 0, area = 0, elm = 0, n = 0, first = -1;
            SM_Open(&probe, base.c_str(), "observer", SM_SECONDARY, &share, &area, &elm, &n, 0, &first);
        }
        if (probe)
            SM_GetInfo(probe, &reg, nullptr, nullptr, nullptr, 1);
        if (reg < 3)
            Plat_SleepNs(50000000);
        int code;
        // A timeout of 0 only polls, so a master that ends early fails the test at once, with its
        // output, instead of after the full wait.
        ASSERT_NE(Plat_WaitProcess(master, 0, &code), 0) << "the master ended: " << kstest::readFile(out);
    }
    ASSERT_GE(reg, 3) << kstest::readFile(out);
    unsigned char slot[SM_REG_SLOT_SIZE];
    std::vector<std::string> ids;
    for (int o = 0; o < reg; o++) {
        ASSERT_EQ(SM_GetRegEntry(probe, slot, o), 0);
        // In a slot the id is a NUL-terminated string at byte 12 and the pid a 64-bit integer at
        // byte 80, copied by memcpy because the byte buffer guarantees no alignment.
        ids.emplace_back(reinterpret_cast<const char*>(slot + 12));
        if (ids.back() == "AppID1") {
            int64_t pid;
            memcpy(&pid, slot + 80, 8);
            partner = (int)pid;
        }
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), "AppID0"), ids.end());
    ASSERT_GT(partner, 0) << "no partner registered";
    const std::vector<std::string> args = cmdline(partner);
    ASSERT_GE(args.size(), 3u);
    EXPECT_NE(args[0].find("(SimNet01)"), std::string::npos) << args[0];
    EXPECT_EQ(args[1], "-SimNet");
    EXPECT_EQ(args[2], "01");
    EXPECT_NE(std::find(args.begin(), args.end(), "-logdir"), args.end());

    /* the partner ends first and leaves the region; then the master */
    SM_CloseHandle(probe);
    // TearDown closes `probe` too; without the reset it would close the same handle twice.
    probe = nullptr;
    ASSERT_EQ(kill(partner, SIGTERM), 0);
    bool gone = false;
    for (int i = 0; i < 600 && !gone; i++) {
        const std::string st = kstest::readFile("/proc/" + std::to_string(partner) + "/stat");
        // The command name stands in parentheses and may itself hold ')' or spaces, so the last
        // ')' is the one to search for. The state letter follows two places on: in "47 (a) Z" p is
        // 5 and index 7 holds 'Z'. A zombie counts as ended, since only its parent can remove it.
        const size_t p = st.rfind(')');
        gone = st.empty() || (p != std::string::npos && p + 2 < st.size() && st[p + 2] == 'Z');
        if (!gone)
            Plat_SleepNs(50000000);
    }
    EXPECT_TRUE(gone) << "the partner did not end";
    partner = -1;
    ASSERT_EQ(kill(master, SIGTERM), 0);
    int code = -1;
    ASSERT_EQ(Plat_WaitProcess(master, 60, &code), 0);
    // The process has been waited for and its pid may be reused, so TearDown must not act on it.
    master = -1;
    EXPECT_EQ(code, 0) << kstest::readFile(out);
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SimNet00: Starting Slave 'SimNet01'"), std::string::npos) << log;
    /* the traffic's coupling is registered at start-up: no run warns of it */
    EXPECT_EQ(log.find("Traffic_SetCoupling"), std::string::npos) << log;
}
