/*
 * The XCP measurement storage in direct and in thread mode: slots, file names, ring buffers,
 * and the MDF files as the data storage's independent test walker reads them.
 */
#include "xcp/protocol/XCPStore.h"
#include "xcp/protocol/xcpStoreInt.h"
#include "xcp/tests/a2lTestUtil.h"
#include "xcp/tests/xcpTestUtil.h"

#include "quantities/tests/MdfWalker.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <vector>

namespace {

// Each case runs twice, in direct and in thread mode, against a storage set up afresh in a
// temporary project directory. Cases create a slot, open its file, add streams and channels, start
// recording and write records, then look at return values, the log or the finished file. In thread
// mode a call may return before its work is done, so results are examined after idle(). The
// project directories and the thread attribute are process-wide, which is why SetUp saves or sets
// them and TearDown puts them back.
class XCPStore : public ::testing::TestWithParam<bool> {
protected:
    std::string Dir, SavedProject, SavedOutput, SavedSub;
    a2ltest::Builder B;

    void SetUp() override
    {
        Log_Reset();
        A2L_Init();
        KSTh_Init();
        KSTh_SetAttr(KSTh_XCP, KSTH_ATTR_THREADED, GetParam() ? 1 : 0);
        Dir = xcptest::tmpDir();
        SavedProject = SimCore.Dir.Project;
        SavedOutput = SimCore.Dir.SimOutput;
        SavedSub = SimCore.Dir.SubProject;
        // With SubProject emptied below, the files land in Dir/SimOutput, the path that the walker
        // test and the kill test spell out.
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", Dir.c_str());
        snprintf(SimCore.Dir.SimOutput, sizeof SimCore.Dir.SimOutput, "SimOutput");
        SimCore.Dir.SubProject[0] = '\0';
        ASSERT_EQ(XCPStore_Init(), 0);
        B.P->Name = strdup("P");
        B.P->HeaderComment = strdup("the ECU");
        // The addresses double as the layout of the 8-byte test record: Time in bytes 0 to 3,
        // Counter in 4 and 5, Other in 6, byte 7 unused.
        B.meas("Time", A2L_DT_ULONG).Address = 0;
        B.meas("Counter", A2L_DT_UWORD).Address = 4;
        B.meas("Other", A2L_DT_UBYTE).Address = 6;
    }
    // Runs also after a fatal assertion has left a test early, so slots that are still open and a
    // replaced buffer allocator don't reach the next test.
    void TearDown() override
    {
        XCPStore_Cleanup();
        XCPStore_SetBufferAlloc(nullptr);
        KSTh_SetAttr(KSTh_XCP, KSTH_ATTR_THREADED, 0);
        snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", SavedProject.c_str());
        snprintf(SimCore.Dir.SimOutput, sizeof SimCore.Dir.SimOutput, "%s", SavedOutput.c_str());
        snprintf(SimCore.Dir.SubProject, sizeof SimCore.Dir.SubProject, "%s", SavedSub.c_str());
        Log_Reset();
    }
    bool threaded() const { return GetParam(); }
    // Fails the test if the storage is still busy after 5 s. Direct mode passes through here too,
    // so the tests need no separate branch for waiting.
    void idle() { EXPECT_EQ(XCPStore_WaitIdle(5.0), 0); }
    /* A file with two streams of 8-byte records (time stamp, counter, other). */
    std::string recordFile(tXCPStore* s, int nRec)
    {
        EXPECT_EQ(XCPStore_Open(s), 0);
        const tA2LMeasurement* m = B.mod().Measurements;
        for (int k = 0; k < 2; k++) {
            int idx = XCPStore_AddStream(s, 8, 0, "DAQ list", "ECU");
            EXPECT_EQ(idx, k);
            if (k == 0) {
                EXPECT_EQ(XCPStore_AddChannel(s, idx, &m[0], nullptr, 0, 2, 1, 0), 0);
            } else {
                /* a record of the caller's own, handed over with its contents */
                tA2LMeasurement own{};
                // The name is on the heap because the call takes it over; the null pointer checked
                // afterwards shows that the caller has nothing left to free.
                own.Name = strdup("Time");
                own.DataType = A2L_DT_ULONG;
                own.Conversion = -1;
                own.ArraySize = 1;
                own.Characteristic = -1;
                EXPECT_EQ(XCPStore_AddChannelFree(s, idx, &own, nullptr, 0, 2, 1, 0), 0);
                EXPECT_EQ(own.Name, nullptr);
            }
            // Time was added by itself above, so this one call has to supply the other two of the
            // three channels per group that the walker test counts.
            EXPECT_EQ(XCPStore_AddChannelList(s, idx, 4, 8, 0, -1), 0);
            EXPECT_EQ(XCPStore_SetRecordSize(s, idx, 8), 0);
        }
        idle();
        XCPStore_Start(s);
        for (int i = 0; i < nRec; i++) {
            uint8_t rec[8] = {};
            uint32_t t = (uint32_t)i;
            memcpy(rec, &t, 4);
            rec[4] = (uint8_t)i;
            EXPECT_EQ(XCPStore_Write(s, 0, rec, 8), 8);
            // Set after the write to stream 0, so only stream 1 carries the mark and mixed-up
            // streams would show in the file.
            rec[6] = 0xAA;
            EXPECT_EQ(XCPStore_Write(s, 1, rec, 8), 8);
            // Draining after every 50 records keeps the ring from filling up, as a full ring takes
            // fewer bytes than offered and the checks for 8 would fail.
            if (threaded() && i % 50 == 49)
                idle();
        }
        idle();
        std::string path = XCPStore_GetPath(s);
        EXPECT_TRUE(std::filesystem::exists(path)) << "written in place, as the data storage writes";
        EXPECT_FALSE(std::filesystem::exists(Plat_TempSibling(path.c_str())));
        // Only stream 1 is given an end value; the walker test finds the 9.5 again as the range
        // maximum of that group's time channel.
        EXPECT_EQ(XCPStore_CloseStream(s, 1, 9.5), 0);
        EXPECT_EQ(XCPStore_CloseFile(s, SysGetTime()), 0);
        idle();
        EXPECT_FALSE(std::filesystem::exists(Plat_TempSibling(path.c_str())));
        return path;
    }
};

TEST_P(XCPStore, FileAsTheWalkerReadsIt)
{
    tXCPStore* s = XCPStore_New("run.dat", B.P, 0);
    ASSERT_NE(s, nullptr);
    std::string path = recordFile(s, 3000);
    // The extension .dat is replaced by .mf4, not kept in front of it.
    EXPECT_EQ(path, Dir + "/SimOutput/run.mf4");
    mdfwalk::File f = mdfwalk::walkFile(path);
    // The message is evaluated only on failure, so Errors[0] is never read from an empty list.
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    EXPECT_NE(f.HistoryComment.find("Kestrion XCP module"), std::string::npos) << f.HistoryComment;
    EXPECT_NE(f.HistoryComment.find("2.0"), std::string::npos);
    ASSERT_EQ(f.Groups.size(), 2u) << "one channel group per stream";
    for (const mdfwalk::Group& g : f.Groups) {
        EXPECT_EQ(g.DataBytes, 8u);
        EXPECT_EQ(g.Cycles, 3000u);
        EXPECT_EQ(g.SourceName, "DAQ list");
        EXPECT_EQ(g.SourceType, 1);
        ASSERT_EQ(g.Channels.size(), 3u);
        EXPECT_EQ(g.Channels[0].Name, "Time");
        EXPECT_EQ(g.Channels[0].Type, 2);
        EXPECT_EQ(g.Channels[0].Sync, 1);
        EXPECT_EQ(g.Channels[1].Name, "Counter");
        EXPECT_EQ(g.Channels[1].ByteOffset, 4u);
        ASSERT_EQ(g.Records.size(), 3000u * 8);
        // The counter byte holds the record number modulo 256: record 2999 starts at byte 23992
        // and its byte 4 is 2999 - 11 * 256 = 183.
        EXPECT_EQ(g.Records[8 * 2999 + 4], (uint8_t)2999);
    }
    EXPECT_EQ(f.Groups[1].Records[6], 0xAA);
    EXPECT_EQ(f.Groups[1].Channels[0].RangeMax, 9.5) << "end value of the closed stream";
    EXPECT_EQ(XCPStore_Delete(s), 0);
    idle();
}

TEST_P(XCPStore, NamesOfSuccessiveFiles)
{
    tXCPStore* s = XCPStore_New("run.dat", B.P, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(XCPStore_GetFName(s), "run.mf4");
    // The number counts on from the first name: the third file is run_3, not run_2_2.
    for (const char* want : {"run_2.mf4", "run_3.mf4"}) {
        ASSERT_EQ(XCPStore_NextFile(s, nullptr, nullptr), 0);
        idle();
        EXPECT_STREQ(XCPStore_GetFName(s), want);
    }
    XCPStore_Delete(s);
    s = XCPStore_New("other.MF4", nullptr, 0);
    EXPECT_STREQ(XCPStore_GetFName(s), "other.MF4") << "the extension in any case is kept";
    XCPStore_Delete(s);

    // Without a file name the project supplies the front part, here P from SetUp, and without a
    // project it is DAQ_Data. The digits differ from run to run, so only their count is checked;
    // regex_match covers the whole name, so nothing may follow the extension.
    s = XCPStore_New(nullptr, B.P, 0);
    EXPECT_TRUE(std::regex_match(std::string(XCPStore_GetFName(s)), std::regex("P_M_[0-9]{8}_[0-9]{6}\\.mf4")))
        << XCPStore_GetFName(s);
    XCPStore_Delete(s);
    s = XCPStore_New(nullptr, nullptr, 0);
    EXPECT_TRUE(std::regex_match(std::string(XCPStore_GetFName(s)), std::regex("DAQ_Data_[0-9]{8}_[0-9]{6}\\.mf4")));
    XCPStore_Delete(s);
    idle();
}

// Stream indices belong to the slot and not to the file: six streams in the first file take 0 to
// 5, the next file goes on with 6 to 9, and then the slot is used up although its second file
// holds only four.
TEST_P(XCPStore, TenSlotsTenStreamsOverALife)
{
    std::vector<tXCPStore*> all;
    for (int i = 0; i < XCPSTORE_SLOTS; i++) {
        all.push_back(XCPStore_New(nullptr, nullptr, 4096));
        ASSERT_NE(all.back(), nullptr) << i;
    }
    EXPECT_EQ(XCPStore_New(nullptr, nullptr, 4096), nullptr) << "the eleventh";
    tXCPStore* s = all[0];
    ASSERT_EQ(XCPStore_Open(s), 0);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(XCPStore_AddStream(s, 8, 0, "l", "p"), i);
    XCPStore_CloseFile(s, 0);
    XCPStore_NextFile(s, nullptr, nullptr);
    XCPStore_Open(s);
    for (int i = 6; i < 10; i++)
        EXPECT_EQ(XCPStore_AddStream(s, 8, 0, "l", "p"), i);
    EXPECT_EQ(XCPStore_AddStream(s, 8, 0, "l", "p"), -1) << "the eleventh stream of the slot's life";
    idle();
    for (tXCPStore* x : all)
        XCPStore_Delete(x);
    // Waiting here lets the deletions finish in thread mode before a slot is asked for again.
    idle();
    EXPECT_NE(XCPStore_New(nullptr, nullptr, 4096), nullptr) << "released slots are free again";
}

TEST_P(XCPStore, RingShapeAndWritesOutsideRecording)
{
    tXCPStore* s = XCPStore_New("ring", B.P, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(XCPStore_Open(s), 0);
    int idx = XCPStore_AddStream(s, 100, 0, "l", "p");
    ASSERT_EQ(idx, 0);
    // Exactly one ring full: 5242 vectors of 100 bytes are the 524200 bytes that the dump must
    // report.
    std::vector<uint8_t> data(5242 * 100, 1);
    EXPECT_EQ(XCPStore_Write(s, idx, data.data(), 100), 0) << "created, not recording";
    idle();
    Log_Reset();
    XCPStore_Dump(s);
    EXPECT_TRUE(xcptest::logHas("BufSize[0] = 524200 5242 vecs")) << Log_MemoryText();
    EXPECT_TRUE(xcptest::logHas("VecSize[0] = 100 (100)"));
    XCPStore_Start(s);
    if (threaded()) {
        // 250 bytes hold two whole records of 100; the remaining 50 are not taken, and the return
        // value tells the caller so.
        EXPECT_EQ(XCPStore_Write(s, idx, data.data(), 250), 200) << "whole records only";
        idle();
        // The ring is empty after idle(), so of the 5242 records offered 5241 fit, and the call
        // returns 524100 instead of waiting for room.
        EXPECT_EQ(XCPStore_Write(s, idx, data.data(), (int)data.size()), 5241 * 100) << "one vector stays free";
        // A negative time is accepted as well. The result may still mean busy, so it is the idle()
        // below that makes sure the ring is drained.
        EXPECT_GE(XCPStore_WaitIdle(-1), 0);
    } else {
        EXPECT_EQ(XCPStore_Write(s, idx, data.data(), 100), 100);
    }
    idle();
    XCPStore_Pause(s);
    EXPECT_EQ(XCPStore_Write(s, idx, data.data(), 100), 0) << "paused";
    XCPStore_Start(s);
    EXPECT_EQ(XCPStore_Write(s, 1, data.data(), 100), 100) << "stream not set up: all back, nothing stored";
    // Index 10 lies beyond the ten streams of a slot and gives 0, unlike index 1 above, which is
    // in range but not set up and reports all bytes as taken.
    EXPECT_EQ(XCPStore_Write(s, 10, data.data(), 100), 0);
    XCPStore_Delete(s);
    idle();
}

TEST_P(XCPStore, SlotWithoutBuffersIsNotCreated)
{
    // Static so that the lambda can count without a capture; reset by hand because the test runs
    // once per mode in the same process.
    static int calls;
    calls = 0;
    // The fourth request fails, so XCPStore_New has to give up with three buffers already
    // allocated.
    XCPStore_SetBufferAlloc([](size_t n) -> void* { if (++calls == 4) {
            errno = ENOMEM;
            return nullptr;
        }
        return malloc(n);
    });
    EXPECT_EQ(XCPStore_New("x", nullptr, 0), nullptr);
    XCPStore_SetBufferAlloc(nullptr);
    tXCPStore* s = XCPStore_New("x", nullptr, 0);
    EXPECT_NE(s, nullptr) << "the slot stayed free";
    XCPStore_Delete(s);
    idle();
}

TEST_P(XCPStore, OpenFailureNamesTheFile)
{
    std::filesystem::create_directories(Dir + "/SimOutput");
    // A regular file stands where the path needs a directory, so creating blocker/run.mf4 fails
    // whatever the user's rights are.
    xcptest::writeFile(Dir + "/SimOutput/blocker", "x");
    tXCPStore* s = XCPStore_New("blocker/run", nullptr, 0);
    ASSERT_NE(s, nullptr);
    if (threaded()) {
        // In thread mode the return value can't tell of the failure, as the file is created later;
        // the log is the place to look, and only after idle().
        EXPECT_EQ(XCPStore_Open(s), 0);
        idle();
    } else {
        EXPECT_EQ(XCPStore_Open(s), -1);
    }
    EXPECT_TRUE(xcptest::logHas("Failed to create blocker/run.mf4: "));
    XCPStore_Delete(s);
    idle();
}

/* A process killed while it records leaves a file that reads up to the records of the last
 * fraction of a second: a child records one numbered record a millisecond until it is killed
 * with SIGKILL, and every record it had handed over well before the kill is in the file, whole
 * and in order (1.5 s before: the blocks are due every 0.2 s, the rest is room for a child the
 * scheduler holds back on a loaded machine). */
TEST_P(XCPStore, AKillLeavesTheRecordsOfAllButTheLastFractionOfASecond)
{
    // An ordinary variable would be copied by fork. The shared mapping lets the parent read the
    // child's count, and it outlives the child.
    auto* written = static_cast<std::atomic<uint32_t>*>(
        mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(written, MAP_FAILED);
    new (written) std::atomic<uint32_t>(0);
    const std::string path = Dir + "/SimOutput/killed.mf4";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        tXCPStore* s = XCPStore_New("killed", B.P, 0);
        // _exit ends the child without running the test program's own exit handling; the parent
        // sees a normal exit and fails at WIFSIGNALED.
        if (!s || XCPStore_Open(s) != 0 || XCPStore_AddStream(s, 8, 0, "DAQ list", "ECU") != 0)
            _exit(2);
        XCPStore_AddChannel(s, 0, &B.mod().Measurements[0], nullptr, 0, 2, 1, 0);
        XCPStore_AddChannelList(s, 0, 4, 8, 0, -1);
        XCPStore_SetRecordSize(s, 0, 8);
        XCPStore_WaitIdle(5.0);   /* thread mode: the stream is set up before the first record */
        XCPStore_Start(s);
        for (uint32_t i = 0;; i++) {
            uint8_t rec[8] = {};
            memcpy(rec, &i, 4);
            // Counted only once the record is accepted, so the count never runs ahead of the
            // storage. The number i moves on even after a refused write, which would show as a gap
            // in the file.
            if (XCPStore_Write(s, 0, rec, 8) == 8)
                written->store(i + 1);
            SysSleepUs(1000);
        }
    }
    const double t0 = SysGetTime();
    // At one record a millisecond this takes at least half a second; the 10 s limit keeps a child
    // that ended early from blocking the test.
    while (written->load() < 500 && SysGetTime() - t0 < 10)
        SysSleepUs(1000);
    const uint32_t wellBefore = written->load();
    SysSleepUs(1500000);
    const uint32_t atKill = written->load();
    kill(pid, SIGKILL);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st)) << "the child ended on its own: " << st;
    // Checked only now, since a fatal assertion before the kill would leave the child recording
    // forever.
    ASSERT_GE(wellBefore, 500u);
    // The file was never closed, hence the lenient walk and the identification of an unfinished
    // file.
    mdfwalk::File f = mdfwalk::walkFile(path, mdfwalk::Lenient);
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    EXPECT_EQ(f.Ident, "UnFinMF ") << "not closed";
    ASSERT_EQ(f.Groups.size(), 1u);
    const mdfwalk::Group& g = f.Groups[0];
    ASSERT_EQ(g.Records.size() % 8, 0u) << "whole records";
    const size_t kept = g.Records.size() / 8;
    EXPECT_GE(kept, wellBefore) << atKill << " records handed over at the kill";
    // One more than counted is allowed, as the kill can strike between a write and the update of
    // the count.
    EXPECT_LE(kept, atKill + 1);
    for (size_t i = 0; i < kept; i++) {
        uint32_t n;
        memcpy(&n, g.Records.data() + 8 * i, 4);
        ASSERT_EQ(n, i) << "in order, none lost";
    }
    munmap(written, sizeof(std::atomic<uint32_t>));
}

// The parameter becomes the end of the test name, as in
// Modes/XCPStore.NamesOfSuccessiveFiles/Thread.
INSTANTIATE_TEST_SUITE_P(Modes, XCPStore, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Thread" : "Direct"; });

} // namespace
