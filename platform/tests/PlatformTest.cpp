#include "platform/PlatMemAlloc.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

TEST(PlatformThread, SmallStackIsRaisedToTheMinimumAndJoinTimesOut)
{
    static std::atomic<int> go{0};
    go = 0;
    tPlatThread th{};
    ASSERT_EQ(Plat_ThreadCreate(&th, 1024, [](void*) -> void* {
        while (!go)
            Plat_SleepNs(1000000);
        return nullptr;
    }, nullptr), 0);
    EXPECT_EQ(Plat_ThreadJoin(&th, 0.02), ETIMEDOUT);
    go = 1;
    EXPECT_EQ(Plat_ThreadJoin(&th, 10.0), 0);
    EXPECT_FALSE(th.Valid);
    EXPECT_GT(Plat_ThreadIdSelf(), 0);
}

TEST(PlatformProcess, SpawnAndWait)
{
    const char* ok[] = {"sh", "-c", "exit 3", nullptr};
    pid_t pid;
    ASSERT_EQ(Plat_Spawn(ok, &pid), 0);
    int code = -1;
    ASSERT_EQ(Plat_WaitProcess(pid, 10.0, &code), 0);
    EXPECT_EQ(code, 3);

    const char* slow[] = {"sleep", "5", nullptr};
    ASSERT_EQ(Plat_Spawn(slow, &pid), 0);
    EXPECT_EQ(Plat_WaitProcess(pid, 0.01, &code), ETIMEDOUT);
    kill(pid, SIGKILL);
    ASSERT_EQ(Plat_WaitProcess(pid, -1, &code), 0);
    EXPECT_EQ(code, 128 + SIGKILL);

    const char* none[] = {"/nonexistent/program", nullptr};
    EXPECT_NE(Plat_Spawn(none, &pid), 0);
}

TEST(PlatformFile, StatMkDirRename)
{
    auto root = std::filesystem::temp_directory_path() / "ks_plat_file";
    std::filesystem::remove_all(root);
    std::string d = root.string();
    EXPECT_EQ(Plat_Stat(d.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(Plat_MkDir(d.c_str()), 0);
    EXPECT_EQ(Plat_MkDir(d.c_str()), EEXIST);
    EXPECT_EQ(Plat_Stat(d.c_str(), nullptr, nullptr), PLAT_DIR);
    std::string a = d + "/a", b = d + "/b";
    FILE* fp = fopen(a.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fputs("12345", fp);
    fclose(fp);
    int64_t size = 0, mtime = 0;
    EXPECT_EQ(Plat_Stat(a.c_str(), &mtime, &size), PLAT_FILE);
    EXPECT_EQ(size, 5);
    EXPECT_GT(mtime, 0);
    EXPECT_EQ(Plat_Rename(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(Plat_Stat(a.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(Plat_Remove(b.c_str()), 0);
    char buf[256];
    EXPECT_EQ(Plat_HostName(buf, sizeof buf), 0);
    EXPECT_EQ(Plat_ExePath(buf, sizeof buf), 0);
    EXPECT_NE(std::string(buf).find("platform_tests"), std::string::npos);
    std::filesystem::remove_all(root);
}

/* Named input files: whatever is not a regular file within the bound is refused at once (a pipe
 * without a writer would block a plain open for ever, /dev/zero never end); a regular file opens
 * and reads whole. */
TEST(PlatformFile, OpenRegularRefusesWhatHasNoEnd)
{
    auto root = std::filesystem::temp_directory_path() / ("ks_plat_openreg_" + std::to_string(Plat_GetPid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string dir = root.string(), fifo = dir + "/fifo", file = dir + "/file";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FILE* w = fopen(file.c_str(), "wb");
    ASSERT_NE(w, nullptr);
    fputs("0123456789", w);
    fclose(w);
    const struct {
        std::string Path;
        int64_t Max;
        int Err;
        const char* Why;
    } cases[] = {
        {fifo, -1, EINVAL, "not a regular file"},
        {"/dev/zero", -1, EINVAL, "not a regular file"},
        {dir, -1, EISDIR, "a folder, not a file"},
        {file, 9, EFBIG, "File too large"},
        {dir + "/missing", -1, ENOENT, nullptr},
        {"", -1, ENOENT, nullptr},
        {file, 10, 0, nullptr},
        {file, -1, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path + " max " + std::to_string(c.Max));
        int err = -1;
        FILE* fp = Plat_OpenRegular(c.Path.c_str(), c.Max, &err);
        EXPECT_EQ(err, c.Err);
        if (c.Why) {
            EXPECT_STREQ(Plat_OpenRegularWhy(err), c.Why);
        }
        if (c.Err != 0) {
            EXPECT_EQ(fp, nullptr);
            continue;
        }
        ASSERT_NE(fp, nullptr);
        char buf[32] = "";
        EXPECT_EQ(fread(buf, 1, sizeof buf - 1, fp), 10u);
        EXPECT_STREQ(buf, "0123456789");
        EXPECT_TRUE(feof(fp));
        fclose(fp);
    }
    EXPECT_EQ(Plat_OpenRegular(nullptr, -1, nullptr), nullptr);
    std::filesystem::remove_all(root);
}

TEST(PlatformLib, DlOpenReportsTheReason)
{
    char err[256] = "";
    EXPECT_EQ(Plat_DlOpen("/nonexistent/lib.so", err, sizeof err), nullptr);
    EXPECT_NE(std::string(err).find("lib.so"), std::string::npos);
    err[0] = 0;
    EXPECT_EQ(Plat_DlOpenResident("/nonexistent/lib2.so", err, sizeof err), nullptr);
    EXPECT_NE(std::string(err).find("lib2.so"), std::string::npos);
    /* a resident library's symbols stay valid after its last close */
    void* h = Plat_DlOpenResident("libz.so.1", err, sizeof err);
    ASSERT_NE(h, nullptr) << err;
    const void* fn = Plat_DlSym(h, "zlibVersion");
    ASSERT_NE(fn, nullptr);
    Plat_DlClose(h);
    void* again = Plat_DlOpenResident("libz.so.1", err, sizeof err);
    EXPECT_EQ(Plat_DlSym(again, "zlibVersion"), fn);
    Plat_DlClose(again);
}

TEST(PlatformMem, RegionsAreZeroedWritableAndHugeOnesAligned)
{
    const size_t huge = Plat_MemHugeBytes();
    ASSERT_GT(huge, 0u);
    /* A region of a huge page or more starts on one, also with a rest of plain pages after its
     * whole huge pages; a smaller one on a page. All come zeroed and are writable to their last
     * byte, and nothing of them stays mapped once they go back. */
    const auto mapped = [](const unsigned char* at) {
        unsigned char in = 0;
        const auto page = reinterpret_cast<uintptr_t>(at) & ~uintptr_t{4095};
        return mincore(reinterpret_cast<void*>(page), 1, &in) == 0;
    };
    for (size_t bytes : {size_t{65536}, size_t{12345}, huge, 3 * huge, huge + 12345, 2 * huge + 4096}) {
        auto* p = static_cast<unsigned char*>(Plat_MemMap(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        if (bytes >= huge) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % huge, 0u) << bytes;
        }
        EXPECT_EQ(p[0] | p[bytes / 2] | p[bytes - 1], 0) << bytes;
        p[0] = 1;
        p[bytes - 1] = 2;
        EXPECT_EQ(p[bytes - 1], 2);
        EXPECT_TRUE(mapped(p + bytes - 1)) << bytes;
        if (bytes >= huge) {
            /* What was mapped beyond the region, to align it, went back when it was made. */
            EXPECT_FALSE(mapped(p + (bytes + 4095) / 4096 * 4096)) << bytes;
        }
        Plat_MemUnmap(p, bytes);
        EXPECT_FALSE(mapped(p)) << bytes;
        EXPECT_FALSE(mapped(p + bytes - 1)) << bytes;
    }
    EXPECT_EQ(Plat_MemMap(0), nullptr);
    Plat_MemUnmap(nullptr, 4096);
}

/* A vector grown past a huge page and shrunk below it again keeps its values across the change
 * of source: each block goes back to where it came from (the sanitizer build refuses a region
 * given to the allocator, and the leak checker a block never given back). */
TEST(PlatformMem, BigVectorsKeepTheirValuesAcrossTheHugePageBound)
{
    const size_t n = Plat_MemHugeBytes() / sizeof(uint64_t) + 1000;
    tPlatBigVector<uint64_t> v;
    for (uint64_t i = 0; i < n; i++)
        v.push_back(i * 7);
    for (uint64_t i = 0; i < n; i += 4099)
        ASSERT_EQ(v[i], i * 7);
    v.resize(100);
    v.shrink_to_fit();
    EXPECT_EQ(v.back(), 99u * 7);
    tPlatBigVector<uint64_t> w(n, 5);   /* made at once on a region, zeroed by the kernel, then filled */
    EXPECT_EQ(w[n - 1], 5u);
}

TEST(PlatformSignalDeathTest, FirstSignalRequestsSecondTerminates)
{
    EXPECT_EXIT({
        Plat_InstallSignalHandlers(0);
        raise(SIGINT);
        if (Plat_SignalCount() != 1)
            _exit(2);
        Plat_SetShutdownPending(1);
        raise(SIGTERM);
        _exit(3);
    }, ::testing::ExitedWithCode(1), "Simulation program terminates");
}

TEST(PlatformSignalDeathTest, SegvWritesItsLine)
{
    EXPECT_EXIT({
        Plat_InstallSignalHandlers(1);
        raise(SIGSEGV);
        _exit(3);
    }, ::testing::ExitedWithCode(1), "Caught signal SIGSEGV \\(11\\)");
}

} // namespace
