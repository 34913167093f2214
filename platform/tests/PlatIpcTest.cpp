// Named shared memory and semaphores: creation over leftovers, opening, the timed wait, removal.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The process id keeps test runs going on at the same time apart. The single leading slash is
// needed: the shared memory test expects EINVAL for a name without one or with a second.
std::string ipcName(const char* what)
{
    return "/ks_platipc_" + std::to_string(getpid()) + "_" + what;
}

// Seconds passed since t0, a Plat_MonoTimeNs value in nanoseconds.
double since(int64_t t0)
{
    return (double)(Plat_MonoTimeNs() - t0) * 1e-9;
}

}  // namespace

TEST(PlatIpc, SharedMemoryCreateOpenRemove)
{
    const std::string n = ipcName("shm");
    tPlatShm a, b;
    EXPECT_EQ(Plat_ShmOpen(&b, n.c_str(), 0), ENOENT);
    ASSERT_EQ(Plat_ShmCreate(&a, n.c_str(), 5000), 0);
    EXPECT_EQ(Plat_ShmFileSize(&a), 5000u);
    static_cast<char*>(a.Addr)[4999] = 'x';
    // Size 0 asks for the whole object, so b.Size comes back as 5000. The 'x' written through a
    // and read through b shows that both map the same memory.
    ASSERT_EQ(Plat_ShmOpen(&b, n.c_str(), 0), 0);
    EXPECT_EQ(b.Size, 5000u);
    EXPECT_EQ(static_cast<char*>(b.Addr)[4999], 'x');
    EXPECT_EQ(Plat_ShmRemap(&b, 6000), EINVAL);   /* beyond the object */
    EXPECT_EQ(Plat_ShmRemap(&b, 100), 0);
    Plat_ShmClose(&b);
    EXPECT_EQ(Plat_ShmOpen(&b, n.c_str(), 6000), EINVAL);
    /* a second creation replaces the object, zeroed */
    tPlatShm c;
    // a still maps the first object, whose last byte is 'x'; reading 0 through c shows that c got
    // a new one.
    ASSERT_EQ(Plat_ShmCreate(&c, n.c_str(), 5000), 0);
    EXPECT_EQ(static_cast<char*>(c.Addr)[4999], 0);
    Plat_ShmClose(&c);
    Plat_ShmClose(&a);
    EXPECT_EQ(Plat_ShmUnlink(n.c_str()), 0);
    EXPECT_EQ(Plat_ShmUnlink(n.c_str()), ENOENT);
    EXPECT_EQ(Plat_ShmCreate(&a, "no-slash", 10), EINVAL);
    EXPECT_EQ(Plat_ShmCreate(&a, "/a/b", 10), EINVAL);
}

TEST(PlatIpc, SemaphoreWaitIsBounded)
{
    const std::string n = ipcName("sem");
    tPlatSem s = nullptr, t = nullptr;
    EXPECT_EQ(Plat_SemOpen(&t, n.c_str()), ENOENT);
    ASSERT_EQ(Plat_SemCreate(&s, n.c_str(), 0), 0);
    char path[300];
    ASSERT_TRUE(Plat_SemPath(n.c_str(), path, sizeof path));
    EXPECT_TRUE(std::filesystem::exists(path));
    // The mask drops the set-id and sticky bits, leaving exactly 0600 to compare.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    int64_t t0 = Plat_MonoTimeNs();
    // The count is 0 and nobody posts, so the wait must run out. The bounds around 0.2 s leave
    // room for timer tolerance and a busy machine.
    EXPECT_EQ(Plat_SemWait(s, 0.2), ETIMEDOUT);
    EXPECT_GT(since(t0), 0.15);
    EXPECT_LT(since(t0), 2.0);
    ASSERT_EQ(Plat_SemOpen(&t, n.c_str()), 0);
    EXPECT_EQ(Plat_SemPost(t), 0);
    EXPECT_EQ(Plat_SemWait(s, 0.2), 0);
    EXPECT_EQ(Plat_SemPost(s), 0);
    // The post before it left the count at 1, so this wait with a negative time returns at once
    // instead of hanging the test.
    EXPECT_EQ(Plat_SemWait(s, -1), 0);
    Plat_SemClose(&t);
    Plat_SemClose(&s);
    /* removal with unlink alone, as a signal handler does it */
    EXPECT_EQ(Plat_UnlinkPath(path), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Plat_SemUnlink(n.c_str()), ENOENT);
}

TEST(PlatIpc, ExecutableAndSpawnWithOwnArgumentZero)
{
    const std::string dir = "/tmp/ks_platipc_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string script = dir + "/p.sh";
    // The temporary stream closes at the end of the statement, so the script is complete and no
    // longer open for writing when it is spawned.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << dir << "/out\"\n";
    EXPECT_EQ(Plat_IsExecutable(script.c_str()), 0);
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    EXPECT_EQ(Plat_IsExecutable(script.c_str()), 1);
    // A folder normally has execute bits too, so the mode alone cannot decide.
    EXPECT_EQ(Plat_IsExecutable(dir.c_str()), 0);
    EXPECT_EQ(Plat_IsExecutable((dir + "/none").c_str()), 0);
    // Entry 0 is just a label, unlike the script's path; the script's $1 is "first".
    const char* argv[] = {"anything(SimNet01)", "first", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(Plat_SpawnPath(script.c_str(), argv, &pid), 0);
    int code = -1;
    // Only after the script has ended is its output file sure to be complete for the read below.
    ASSERT_EQ(Plat_WaitProcess(pid, 10, &code), 0);
    EXPECT_EQ(code, 0);
    std::ifstream in(dir + "/out");
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "first");
    std::filesystem::remove_all(dir);
}
