// Runs the kestrion program itself on copies of the example project.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ProgramRun : public ::testing::Test {
protected:
    fs::path root, proj, out;

    void SetUp() override
    {
        root = fs::temp_directory_path() / ("ks_run_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        proj = root / "demo";
        fs::create_directories(root);
        fs::copy(KS_EXAMPLES "/demo", proj, fs::copy_options::recursive);
        fs::remove_all(proj / "SimOutput");
        out = root / "stdout.txt";
    }
    std::vector<pid_t> started;

    void TearDown() override
    {
        /* a failed check must not leave a program running */
        for (pid_t pid : started) {
            int code;
            if (Plat_WaitProcess(pid, 0, &code) == ETIMEDOUT) {
                kill(pid, SIGKILL);
                Plat_WaitProcess(pid, -1, &code);
            }
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    /* Starts the program with its output in `out`; the process id. */
    pid_t start(const std::vector<std::string>& args)
    {
        /* YUXPORT=0: a free port of the system's choice, so that tests running side by side never collide */
        std::string cmd = "cd '" + root.string() + "' && YUXPORT=0 exec '" KS_EXE "'";
        for (const auto& a : args)
            cmd += " '" + a + "'";
        cmd += " > '" + out.string() + "' 2>&1";
        const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(Plat_Spawn(argv, &pid), 0);
        started.push_back(pid);
        return pid;
    }

    int wait(pid_t pid, double timeout = 60)
    {
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, timeout, &code), 0);
        return code;
    }

    int run(const std::vector<std::string>& args) { return wait(start(args)); }

    /* The log of the (only) run so far, "" while there is none. */
    std::string logText()
    {
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            for (const auto& f : fs::directory_iterator(host.path() / "Log", ec))
                return readFile(f.path());
        return "";
    }
};

TEST_F(ProgramRun, DemoRunsToItsEnd)
{
    ASSERT_EQ(run({"-projectdir", proj.string(), "-taccel", "100", "-tstop", "1", "DemoRun"}), 0) << readFile(out);
    std::string log = logText();
    size_t a = log.find("SIM_START\t"), b = log.find("SIMULATE\t"), c = log.find("SIM_END\t");
    ASSERT_NE(a, std::string::npos) << log;
    ASSERT_NE(b, std::string::npos) << log;
    ASSERT_NE(c, std::string::npos) << log;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(log.find("TCPU mean values"), std::string::npos);
    EXPECT_NE(log.find("Vehicle data set 'DemoCar' loaded"), std::string::npos);
    EXPECT_TRUE(fs::exists(proj / "SimOutput"));
}

TEST_F(ProgramRun, BadInputEndsBatchModeWithOne)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* expect;   /* in the program's output or log */
    };
    fs::create_directories(root / "empty");
    const Case cases[] = {
        {"no project", {"-projectdir", (root / "empty").string(), "DemoRun"}, "Project directory"},
        {"unknown test run", {"-projectdir", proj.string(), "-tstop", "1", "NoSuchRun"}, "Test run 'NoSuchRun' not found"},
        {"unknown option", {"-frobnicate"}, "Unknown option '-frobnicate'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(proj / "SimOutput");
        EXPECT_EQ(run(c.args), 1);
        std::string text = readFile(out) + (fs::exists(proj / "SimOutput") ? logText() : "");
        EXPECT_NE(text.find(c.expect), std::string::npos) << text;
    }

    /* broken simulation parameters */
    std::ofstream(proj / "Data/Config/SimParameters") << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-TestRun 9\n";
    fs::remove_all(proj / "SimOutput");
    EXPECT_EQ(run({"-projectdir", proj.string(), "DemoRun"}), 1);
    EXPECT_NE((readFile(out) + logText()).find("ERROR"), std::string::npos);
}

/* The paths of every file below the test folder. */
std::vector<std::string> fileTree(const fs::path& dir, const fs::path& skip)
{
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path() != skip)
            all.push_back(e.path().string());
    std::sort(all.begin(), all.end());
    return all;
}

TEST_F(ProgramRun, UnformablePathsAndNamesThatLeadElsewhereWriteNothing)
{
    struct Case {
        std::vector<std::string> args;
        const char* expect;
    };
    const Case cases[] = {
        {{"-simoutput", std::string(5000, 'o')}, "can't be formed"},
        {{"-logdir", "/" + std::string(5000, 'l')}, "can't be formed"},
        {{"-hostdir", "../../x"}, "'../../x' is no folder name"},
        {{"-hostdir", ".."}, "'..' is no folder name"},
        {{"-hostdir", (root / "abs").string()}, "is no folder name"},
        {{"-subproject", "a/../../.."}, "is no folder name"},
        {{"-tstop", "0"}, "a time above 0 s is needed"},
        {{"-dstorebufsize", "-4"}, "a size above 0 bytes is needed"},
    };
    const auto before = fileTree(root, out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1].substr(0, 40));
        std::vector<std::string> args = {"-projectdir", proj.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("DemoRun");
        EXPECT_EQ(run(args), 1);
        EXPECT_NE(readFile(out).find(c.expect), std::string::npos) << readFile(out);
        EXPECT_EQ(fileTree(root, out), before);
    }
}

TEST_F(ProgramRun, SignalsOnceAndTwice)
{
    /* Once: an orderly shut-down of a program waiting in Idle. */
    pid_t pid = start({"-projectdir", proj.string()});
    for (int i = 0; i < 500 && logText().find("IDLE\t") == std::string::npos; i++)
        usleep(10000);
    ASSERT_NE(logText().find("IDLE\t"), std::string::npos);
    kill(pid, SIGTERM);
    EXPECT_EQ(wait(pid), 0);
    EXPECT_NE(logText().find("SHUTDOWN\t"), std::string::npos);

    /* Twice: the second signal ends the program at once. A long batch run is under way. */
    fs::remove_all(proj / "SimOutput");
    pid = start({"-projectdir", proj.string(), "-tstop", "600", "DemoRun"});
    for (int i = 0; i < 500 && logText().find("SIMULATE\t") == std::string::npos; i++)
        usleep(10000);
    ASSERT_NE(logText().find("SIMULATE\t"), std::string::npos);
    kill(pid, SIGINT);
    kill(pid, SIGTERM);   /* a distinct signal: two pending SIGINTs would merge into one */
    EXPECT_EQ(wait(pid), 1);
    EXPECT_NE((readFile(out) + logText()).find("Simulation program terminates"), std::string::npos)
        << readFile(out) << logText();
}

TEST_F(ProgramRun, FatalStartUpWithoutALinkEndsAndWithALinkWaitsForASignal)
{
    /* no link: nobody could end the fatal-error mode, so the program ends itself */
    EXPECT_EQ(run({"-noyux", "-projectdir", (root / "missing").string()}), 1);
    EXPECT_NE(readFile(out).find("Project directory"), std::string::npos) << readFile(out);

    /* with a link it waits in fatal-error mode, and a signal ends it in order */
    std::ofstream(proj / "Data/Config/SimParameters") << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-TestRun 9\n";
    pid_t pid = start({"-projectdir", proj.string()});
    for (int i = 0; i < 1000 && logText().find("FATAL ERROR") == std::string::npos; i++)
        usleep(10000);
    ASSERT_NE(logText().find("FATAL ERROR"), std::string::npos) << readFile(out) << logText();
    kill(pid, SIGTERM);
    EXPECT_EQ(wait(pid), 1);
    EXPECT_NE(logText().find("SHUTDOWN\t"), std::string::npos) << logText();
}

TEST_F(ProgramRun, SessionScriptAndSimEndValues)
{
    /* "+DemoRun": a SimEnd file "END" in the working directory with every quantity's value */
    ASSERT_EQ(run({"-projectdir", proj.string(), "-taccel", "1000", "-tstop", "0.5", "+DemoRun"}), 0) << readFile(out);
    std::string end = readFile(root / "END");
    EXPECT_NE(end.find("FileIdent = Kestrion-TestRunFinished 1"), std::string::npos) << end;
    EXPECT_NE(end.find("EndState = SIM_END"), std::string::npos);
    EXPECT_NE(end.find("Quant.Time = 0.5"), std::string::npos) << end;
    EXPECT_NE(end.find("Quant.UserOut_00 = 1\n"), std::string::npos) << end;   /* Time*2 */
}

TEST_F(ProgramRun, DumpDict)
{
    ASSERT_EQ(run({"-projectdir", proj.string(), "-dump-dict"}), 0) << readFile(out);
    std::string dict;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput"))
        dict = readFile(host.path() / "DataDict");
    EXPECT_NE(dict.find("FileIdent = Kestrion-DataDict 1"), std::string::npos) << dict;
    EXPECT_NE(dict.find(" = Time double s None"), std::string::npos) << dict;
    EXPECT_NE(dict.find(" = UserOut_09 double - IO_Out"), std::string::npos) << dict;
}

TEST_F(ProgramRun, InformationOptions)
{
    EXPECT_EQ(run({"-version"}), 0);
    EXPECT_NE(readFile(out).find("Kestrion 9.1.1"), std::string::npos);
    EXPECT_EQ(run({"-h"}), 0);
    EXPECT_NE(readFile(out).find("Usage: kestrion [options] [testrun]"), std::string::npos);
    EXPECT_NE(readFile(out).find("-io"), std::string::npos);
}

} // namespace
