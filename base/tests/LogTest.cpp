/*
 * Checks the log by comparing whole texts: the memory log or a file read back must match what the
 * calls should have produced, down to tabs and newlines. The log is state shared by the process,
 * so the fixture resets it around each test and gives the test its own temporary directory. Tests
 * that write to a file open it first, log, and then flush or stop the writer before reading,
 * because the text is compared from disk. The hook and the time source take no context argument,
 * so what they share with a test sits in globals.
 */
#include "base/KSThread.h"
#include "base/Log.h"
#include "base/Model.h"
#include "base/Utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> gLines;

int captureHook(int, const char* line)
{
    gLines.emplace_back(line);
    return 0;
}

// A file that can't be opened gives an empty string, so a missing log shows up as a failed text
// comparison and not as an error here.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        gLines.clear();
        // The test's name keeps the directories of different tests apart. Removing the directory
        // first clears what an aborted run left behind, so no test reads old text.
        dir = std::filesystem::temp_directory_path() /
              ("kslog_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "test.log").string();
    }
    void TearDown() override
    {
        Log_Reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string path;
};

TEST_F(LogTest, LinesAreAssembledFromPieces)
{
    struct Case {
        std::vector<const char*> pieces;
        const char* expect;   /* the memory log afterwards */
    };
    // The tab rule looks at the start of the assembled line, not of each piece: "first" then
    // "\tsecond\n" still gets the two tabs in front and keeps its inner tab.
    const Case cases[] = {
        {{"hello\n"}, "\t\thello\n"},
        {{"a", "b", "c\n"}, "\t\tabc\n"},
        {{"\tx\n"}, "\tx\n"},                 /* a leading tab suppresses the two tabs */
        {{"first", "\tsecond\n"}, "\t\tfirst\tsecond\n"},
        {{"no newline"}, ""},                /* stays pending */
    };
    for (const auto& c : cases) {
        // Each expectation is the whole memory text, so text from the case before has to go first.
        Log_Reset();
        for (const char* p : c.pieces)
            Log("%s", p);
        EXPECT_EQ(std::string(Log_MemoryText()), c.expect) << c.pieces[0];
    }
}

TEST_F(LogTest, LogReturnsCharactersHandledAndCountsLines)
{
    // The return value counts the formatted text without the two added tabs: "42\n" gives 3. Only
    // the second call ends a line, so both calls together count as one line, "abc42".
    EXPECT_EQ(Log("abc"), 3);
    EXPECT_EQ(Log("%d\n", 42), 3);
    EXPECT_EQ(Log_nLog.load(), 1);
}

TEST_F(LogTest, OverlongPendingLineIsPassedOnFirst)
{
    // 2000 pending characters and 101 new ones don't fit one line of LOG_LINE_SIZE. The pending
    // part is therefore ended with a newline of its own, and the new text starts a fresh line with
    // its own two tabs; nothing is lost.
    std::string big(2000, 'x');
    Log("%s", big.c_str());
    Log("%s\n", std::string(100, 'y').c_str());
    std::string mem = Log_MemoryText();
    EXPECT_EQ(mem, "\t\t" + big + "\n" + "\t\t" + std::string(100, 'y') + "\n");
}

TEST_F(LogTest, OverlongTextIsCutWithAWarning)
{
    std::string big(3000, 'z');
    int n = Log("%s\n", big.c_str());
    EXPECT_EQ(n, LOG_LINE_SIZE - 1);
    EXPECT_EQ(Log_nWarn.load(), 1);
    std::string mem = Log_MemoryText();
    EXPECT_NE(mem.find("WARNING\t\tLog: message cut to 2047 characters\n"), std::string::npos);
    /* the cut line: two tabs and at most 2045 characters of text, its newline kept */
    EXPECT_NE(mem.find("\t\t" + std::string(LOG_LINE_SIZE - 4, 'z') + "\n"), std::string::npos);
}

TEST_F(LogTest, TwoThreadsNeverMixTheirLines)
{
    Log_OpenFile(path.c_str());
    auto work = [](char c) {
        for (int i = 0; i < 500; i++) {
            // Each line is made by two calls on purpose. If pending text were shared between
            // threads, the other thread could get in between and give a line such as "aaabbb".
            Log("%c%c%c", c, c, c);
            Log("%c%c%c\n", c, c, c);
        }
    };
    std::thread t1(work, 'a'), t2(work, 'b');
    t1.join();
    t2.join();
    // Both threads must be joined before the flush, or the count of 2 * 500 = 1000 lines could
    // come up short.
    Log_Flush();
    std::istringstream in(readFile(path));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        EXPECT_TRUE(line == "\t\taaaaaa" || line == "\t\tbbbbbb") << line;
        n++;
    }
    EXPECT_EQ(n, 1000);
}

TEST_F(LogTest, MemoryLogMovesIntoTheFile)
{
    Log("before open\n");
    // Until a file is open the name is this placeholder. Opening moves the earlier lines to the
    // head of the file, and the memory text stays empty from then on.
    EXPECT_STREQ(Log_FileName(), "@LogBuffer@");
    ASSERT_EQ(Log_OpenFile(path.c_str()), 0);
    EXPECT_EQ(Log_FileName(), path);
    Log("after open\n");
    Log_Flush();
    EXPECT_EQ(readFile(path), "\t\tbefore open\n\t\tafter open\n");
    EXPECT_STREQ(Log_MemoryText(), "");
}

TEST_F(LogTest, ErrorAndWarningLinesAndTags)
{
    // These calls add the newline themselves and the error class doesn't appear in the text. The
    // tagged line raises neither the error nor the warning counter.
    LogErrF(EC_Init, "bad %s", "thing");
    LogWarnF(EC_Sim, "careful");
    LogTagF("SIM_START", "Testrun '%s'", "x");
    EXPECT_EQ(Log_nError.load(), 1);
    EXPECT_EQ(Log_nWarn.load(), 1);
    EXPECT_EQ(std::string(Log_MemoryText()), "ERROR\t\tbad thing\nWARNING\t\tcareful\nSIM_START\t\tTestrun 'x'\n");
}

TEST_F(LogTest, SizeLimitNoticesAreWrittenOnceEach)
{
    ASSERT_EQ(Log_OpenFile(path.c_str()), 0);
    // The expected ten lines fit a count of 11 characters each, without the tabs: nine make 99,
    // still below 100, and the tenth makes 110. With the first error, 110 + 48 = 158 is still
    // below 100 + 60, so the second error is written too and the third is dropped.
    Log_SetSizeLimit(100, 60);
    for (int i = 0; i < 20; i++)
        Log("0123456789\n");   /* 10 lines reach the limit */
    LogErrF(EC_General, "%s", "0123456789012345678901234567890123456789");   /* 48 characters: within the offset */
    LogErrF(EC_General, "%s", "0123456789012345678901234567890123456789");   /* beyond it */
    LogErrF(EC_General, "dropped");
    Log("dropped too\n");
    LogTagF("SIM_START", "dropped as well");
    /* the lines of the run's and the program's end are never dropped */
    LogTagF("SIM", "run summary");
    LogTagF("SHUTDOWN", "end of program");
    Log_Flush();
    std::string text = readFile(path);
    auto count = [&](const std::string& s) {
        size_t n = 0;
        for (size_t p = text.find(s); p != std::string::npos; p = text.find(s, p + 1))
            n++;
        return n;
    };
    EXPECT_EQ(count("\t\t0123456789\n"), 10u);
    EXPECT_EQ(count("(Informational log messages suppressed, log size limit exceeded)\n"), 1u);
    EXPECT_EQ(count("(All log messages suppressed, log size limit exceeded)\n"), 1u);
    EXPECT_EQ(count("ERROR\t\t"), 2u);
    // One search covers three messages, as the dropped error, the plain line and the SIM_START
    // line all contain this word. SIM_START is dropped although SIM passes, so the tag's beginning
    // alone doesn't exempt a line.
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find("SIM\t\trun summary\nSHUTDOWN\t\tend of program\n"), std::string::npos) << text;
    EXPECT_EQ(Log_nError.load(), 3);   /* dropped errors still count */
}

TEST_F(LogTest, HugeSizeLimitsMeanNoLimit)
{
    ASSERT_EQ(Log_OpenFile(path.c_str()), 0);
    // In the first two pairs limit plus offset exceeds INT64_MAX. A sum that wrapped to a negative
    // number would suppress everything, and the three "informed" lines would be missing.
    const int64_t cases[][2] = {{INT64_MAX, INT64_MAX}, {INT64_MAX - 10, 100}, {INT64_MAX, 0}};
    for (auto& c : cases) {
        Log_SetSizeLimit(c[0], c[1]);
        Log("informed\n");
        LogWarnF(EC_CycleTime, "warned");
        LogErrF(EC_CycleTime, "failed");
    }
    /* a small limit with a huge offset: information stops, errors go on */
    Log_SetSizeLimit(10, INT64_MAX);
    Log("kept back\n");
    LogErrF(EC_CycleTime, "still there");
    Log_Flush();
    std::string text = readFile(path);
    size_t n = 0;
    for (size_t p = text.find("\t\tinformed\n"); p != std::string::npos; p = text.find("\t\tinformed\n", p + 1))
        n++;
    EXPECT_EQ(n, 3u) << text;
    EXPECT_EQ(text.find("(All log messages suppressed"), std::string::npos) << text;
    EXPECT_EQ(text.find("kept back"), std::string::npos);
    EXPECT_NE(text.find("still there"), std::string::npos);
}

TEST_F(LogTest, HookSeesLinesAndMaySwallowThem)
{
    Log_SetHook(captureHook);
    Log("a");
    Log("b\n");
    LogErrF(EC_General, "e");
    // Two pieces give one hook call: the hook gets finished lines, with prefix and newline.
    ASSERT_EQ(gLines.size(), 2u);
    EXPECT_EQ(gLines[0], "\t\tab\n");
    EXPECT_EQ(gLines[1], "ERROR\t\te\n");
    // A result of 1 swallows the line, so it never gets to the memory log.
    Log_SetHook([](int, const char*) { return 1; });
    Log("gone\n");
    EXPECT_EQ(std::string(Log_MemoryText()).find("gone"), std::string::npos);
}

double gSimTime = 0;

TEST_F(LogTest, TimeLinesEveryTwoSeconds)
{
    Log_SetTimeSource([] { return gSimTime; });
    // A time line comes first at 0.0, then at 2.5. 4.5 is exactly 2.0 later and gets one too, so
    // the interval is inclusive. The step back to 1.0 also gives one, although less than two
    // seconds lie between.
    const double times[] = {0.0, 1.0, 2.5, 3.0, 4.5, 1.0};
    for (double t : times) {
        gSimTime = t;
        Log("m\n");
    }
    EXPECT_EQ(std::string(Log_MemoryText()), "TIME\t\t0.000\n\t\tm\n\t\tm\nTIME\t\t2.500\n\t\tm\n\t\tm\n"
                                             "TIME\t\t4.500\n\t\tm\nTIME\t\t1.000\n\t\tm\n");
}

TEST_F(LogTest, WriterThreadDrainsAndNeverDropsErrors)
{
    KSTh_Init();
    KSTh_SetAttr(KSTh_Logging, KSTH_ATTR_THREADED, 1);
    ASSERT_EQ(Log_OpenFile(path.c_str()), 0);
    ASSERT_EQ(Log_StartWriter(), 0);
    EXPECT_TRUE(KSTh_IsRunning(KSTh_Logging));
    std::string line(200, 'i');
    for (int i = 0; i < 400; i++)   /* 80 kB: more than the ring holds */
        Log("%s\n", line.c_str());
    LogErrF(EC_General, "kept");
    // No flush follows, so stopping the writer must itself bring everything queued into the file.
    Log_StopWriter();
    EXPECT_FALSE(KSTh_IsRunning(KSTh_Logging));
    std::string text = readFile(path);
    EXPECT_NE(text.find("ERROR\t\tkept\n"), std::string::npos);
    size_t written = 0;
    // Stepping by one can't count a line twice: from the second character on only 199 of its 200
    // are left before the newline.
    for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1))
        written++;
    // How many lines get through depends on how fast the writer runs, so either outcome passes as
    // long as losses are reported.
    if (written < 400) {   /* drops are said in a later line */
        EXPECT_NE(text.find("log lines dropped, log buffer full"), std::string::npos);
    }
    // SetUp and TearDown reset only the log, so the thread settings are initialised again here.
    KSTh_Init();
}

} // namespace
