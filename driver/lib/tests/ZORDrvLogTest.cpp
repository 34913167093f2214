/*
 * Drives the logger through its public calls and compares the exact text that comes out, be it in
 * a temporary file, on captured standard output or error, or as lines collected by a
 * DrvLogCapture. The logger's state is one global, ZORDrvLog, so the fixture closes the log after
 * each test to keep a file or hook of one test out of the next. A log file is closed before it is
 * read back, either by ZORDrv_LogClose or by the next open.
 */
#include "driver/lib/ZORDrvLog.h"

#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string tempPath(const char* tag)
{
    // The tag separates the files of one run, the process id those of runs going on at the same
    // time.
    return testing::TempDir() + "zordrvlog_" + tag + "_" + std::to_string(getpid()) + ".log";
}

std::string readFile(const std::string& path)
{
    // A missing file gives an empty string, just as an empty file does.
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

/* Outside the anonymous namespace: the tests derive from it. */
class ZORDrvLogTest : public testing::Test {
protected:
    // Runs even when an ASSERT has left the test body early.
    void TearDown() override { ZORDrv_LogClose(); }
};

TEST_F(ZORDrvLogTest, DefaultHookWritesTheLineOfEachLevel)
{
    const std::string path = tempPath("levels");
    ASSERT_EQ(ZORDrv_LogOpen(path.c_str()), 0);
    // expected is the whole file after one call. Level 1 gets a tab but no line end, level 2
    // neither, 10 and -5 both; 150 to 450 get a tag, and 500 and 9999 write nothing.
    struct Case {
        int level;
        const char* expected;
    } cases[] = {
        {1, "\tcont"},   {2, "raw\r\n"},          {10, "\tnext\n"},          {-5, "\tneg\n"},
        {150, "MESSAGE\tm\n"}, {250, "WARNING\tw\n"}, {350, "ERROR\te\n"},
        {450, "FATALERROR\tf\n"}, {500, ""}, {9999, ""},
    };
    const char* texts[] = {"cont", "raw\r\n", "next", "neg", "m", "w", "e", "f", "none", "none"};
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].level);
        // Each round needs the open to start the file afresh: if it appended, the second round
        // would read "\tcontraw\r\n".
        ZORDrv_LogClose();
        ASSERT_EQ(ZORDrv_LogOpen(path.c_str()), 0);
        ZORDrv_Log(cases[i].level, "%s", texts[i]);
        ZORDrv_LogClose();
        EXPECT_EQ(readFile(path), cases[i].expected);
    }
    std::remove(path.c_str());
}

TEST_F(ZORDrvLogTest, LevelZeroGoesToStandardOutputEvenWithAFileOpen)
{
    const std::string path = tempPath("zero");
    ASSERT_EQ(ZORDrv_LogOpen(path.c_str()), 0);
    testing::internal::CaptureStdout();
    // Level 0 passes the open file by and gets a line end but no tab or tag.
    ZORDrv_Log(0, "plain %d", 7);
    ZORDrv_Log(150, "into the file");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain 7\n");
    ZORDrv_LogClose();
    EXPECT_EQ(readFile(path), "MESSAGE\tinto the file\n");
    std::remove(path.c_str());
}

TEST_F(ZORDrvLogTest, TrailingLineEndsAreReplacedByOne)
{
    testing::internal::CaptureStdout();
    ZORDrv_Log(150, "a\r\n\n");
    ZORDrv_Log(10, "\n\n");       /* line ends only: written unchanged */
    ZORDrv_Log(2, "b\n");         /* raw: exactly as formatted */
    // No log is open, so the lines go to standard output. The middle one is the tab, the two line
    // ends of the text and one more added after them.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MESSAGE\ta\n\t\n\n\nb\n");
}

TEST_F(ZORDrvLogTest, LongMessagesAreCutToTheBuffer)
{
    /* Callers pass paths of up to 2047 characters. */
    DrvLogCapture cap;
    const std::string path(2047, 'p');
    // The full text would have 12 + 2047 + 1 = 2060 characters. Of the 1023 kept, 12 are the
    // opening words and 1011 the path; the closing quote is lost.
    ZORDrv_Log(300, "Can't read '%s'", path.c_str());
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(cap.lines()[0].text.size(), 1023u);
    EXPECT_EQ(cap.lines()[0].text.substr(0, 12), "Can't read '");
}

TEST_F(ZORDrvLogTest, EmptyNameLogsToStandardError)
{
    ASSERT_EQ(ZORDrv_LogOpen(""), 0);
    EXPECT_EQ(ZORDrvLog.active, 1);
    EXPECT_EQ(ZORDrvLog.fp, stderr);
    testing::internal::CaptureStderr();
    ZORDrv_Log(250, "to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING\tto stderr\n");
    ZORDrv_LogClose();
    EXPECT_EQ(ZORDrvLog.active, 0);
    ASSERT_EQ(ZORDrv_LogOpen(nullptr), 0);
    EXPECT_EQ(ZORDrvLog.fp, stderr);
}

TEST_F(ZORDrvLogTest, SecondOpenClosesTheFirstFile)
{
    const std::string first = tempPath("first");
    const std::string second = tempPath("second");
    ASSERT_EQ(ZORDrv_LogOpen(first.c_str()), 0);
    ZORDrv_Log(150, "one");
    // Nothing closes the first file here, so this open has to do it, or "one" might not have
    // reached the disk when it is read below.
    ASSERT_EQ(ZORDrv_LogOpen(second.c_str()), 0);
    EXPECT_EQ(std::string(ZORDrvLog.FName), second);
    ZORDrv_Log(150, "two");
    ZORDrv_LogClose();
    EXPECT_EQ(readFile(first), "MESSAGE\tone\n");
    EXPECT_EQ(readFile(second), "MESSAGE\ttwo\n");
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST_F(ZORDrvLogTest, UnwritablePathIsReportedAndLeavesTheLogInactive)
{
    const char* path = "/nonexistent-dir-zordrv/x.log";
    // The capture starts before the open because the failure is reported during that call. The
    // later message also lands on standard output, as no log is active.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZORDrv_LogOpen(path), 1);
    ZORDrv_Log(150, "later");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Can't open the ZORDriver logfile '/nonexistent-dir-zordrv/x.log'\nMESSAGE\tlater\n");
    EXPECT_EQ(ZORDrvLog.active, 0);
}

TEST_F(ZORDrvLogTest, HookModeSendsEverythingToTheHookAndCloseRestoresTheDefault)
{
    {
        // The inner block ends the life of the capture, so that the state it leaves behind can be
        // checked. The hook gets the level and the bare text: tags and line ends are added by the
        // default hook, as is the silence at high levels.
        DrvLogCapture cap;
        EXPECT_EQ(ZORDrvLog.active, 1);
        EXPECT_EQ(ZORDrvLog.FName[0], '\0');
        ZORDrv_Log(0, "zero");
        ZORDrv_Log(600, "any level reaches the hook");
        EXPECT_EQ(cap.lines(), (std::vector<DrvLogLine>{{0, "zero"}, {600, "any level reaches the hook"}}));
    }
    EXPECT_EQ(ZORDrvLog.active, 0);
    EXPECT_EQ(ZORDrvLog.Hook, &ZORDrv_LogDefaultHook);
    // Cleared first, so that the 1 expected below can only come from the init call.
    ZORDrv_LogBannerOff();
    EXPECT_EQ(ZORDrvLog.Banner, 0);
    ZORDrv_LogInitHook(nullptr);   /* null keeps the default hook; the banner flag is set again */
    EXPECT_EQ(ZORDrvLog.Hook, &ZORDrv_LogDefaultHook);
    EXPECT_EQ(ZORDrvLog.Banner, 1);
}

TEST_F(ZORDrvLogTest, BannerAndBuildInformation)
{
    // rfind with position 0 can match at the start alone, so a result of 0 means "begins with".
    EXPECT_EQ(std::string(ZORDrv_LibInfo).rfind("(@@)ZORDriver win64 ", 0), 0u);
    EXPECT_NE(std::string(ZORDrv_LibInfo).find(ZORDrv_LibVersion), std::string::npos);
    EXPECT_NE(std::string(ZORDrv_LibVersion).find('.'), std::string::npos);
    DrvLogCapture cap;
    ZORDrv_LogBanner(0);
    ASSERT_EQ(cap.lines().size(), 8u);
    EXPECT_EQ(cap.lines()[0].text, std::string(77, '_'));
    EXPECT_EQ(cap.lines()[2].text, std::string(" ZORDriver  Version ") + ZORDrv_LibVersion);
    EXPECT_EQ(cap.lines()[5].text.rfind(std::string(" Version ") + ZORDrv_LibVersion + " #", 0), 0u);
    EXPECT_EQ(cap.lines()[7].text, "");
}
