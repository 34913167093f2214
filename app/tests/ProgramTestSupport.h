// What the tests that run the kestrion program itself share: a copy of the example project in a
// temporary folder of its own, starting the program there, ending one a failed check left
// running, and reading its files. The including test defines KS_EXE and KS_EXAMPLES.
#ifndef KS_APP_TESTS_PROGRAMTESTSUPPORT_H
#define KS_APP_TESTS_PROGRAMTESTSUPPORT_H

#include "app/App.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kstest {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* Removes the demo copies a test made once it has passed; a failed test's copies stay for a look.
 * Tests that take copies without a fixture of their own would otherwise leave one in the temporary
 * folder at every run. */
class DemoCopyCleaner : public ::testing::EmptyTestEventListener {
public:
    static void add(const fs::path& root)
    {
        static DemoCopyCleaner* cleaner = [] {
            auto* c = new DemoCopyCleaner;   // the listener list owns it
            ::testing::UnitTest::GetInstance()->listeners().Append(c);
            return c;
        }();
        cleaner->Roots.push_back(root);
    }

private:
    std::vector<fs::path> Roots;
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (info.result() && !info.result()->Failed()) {
            std::error_code ec;
            for (const auto& r : Roots)
                fs::remove_all(r, ec);
        }
        Roots.clear();
    }
};

/* root: a fresh folder named after the running test; proj: the example project copied into it,
 * without results; out: the file for the program's output. The folder goes when the test passes. */
inline void copyDemo(const std::string& prefix, fs::path& root, fs::path& proj, fs::path& out)
{
    /* a parameterised test's name ends in "/<n>": one folder, not a folder in a folder that
     * the clean-up below leaves behind empty */
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    root = fs::temp_directory_path() / (prefix + std::to_string(getpid()) + "_" + name);
    fs::remove_all(root);
    proj = root / "demo";
    fs::create_directories(root);
    DemoCopyCleaner::add(root);
    /* without the results of runs made in the source tree, which can be gigabytes */
    fs::create_directories(proj);
    for (const auto& ent : fs::directory_iterator(KS_EXAMPLES "/demo"))
        if (ent.path().filename() != "SimOutput")
            fs::copy(ent.path(), proj / ent.path().filename(), fs::copy_options::recursive);
    out = root / "stdout.txt";
#ifdef KS_DEMO_FMU_DIR
    /* the demo's FMU as scripts/import-fmu leaves it: the archive and what it unpacks */
    const fs::path fmu = fs::path(KS_DEMO_FMU_DIR) / "DemoBrakeFMU";
    fs::remove_all(proj / "Plugins/DemoBrakeFMU");
    fs::copy(fmu, proj / "Plugins/DemoBrakeFMU", fs::copy_options::recursive);
    fs::copy_file(fs::path(KS_DEMO_FMU_DIR) / "DemoBrakeFMU.fmu", proj / "Plugins/DemoBrakeFMU.fmu",
                  fs::copy_options::overwrite_existing);
#endif
}

/* A test on its own copy of the demo project (see copyDemo), removed after a test that passed
 * and kept for a look after one that failed. */
class DemoProjectTest : public ::testing::Test {
protected:
    explicit DemoProjectTest(const char* prefix) : Prefix(prefix) {}
    fs::path root, proj, out;
    void SetUp() override { copyDemo(Prefix, root, proj, out); }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }
    /* Adds lines to a test run of the project. */
    void append(const std::string& run, const std::string& lines)
    {
        std::ofstream(proj / "Data/TestRun" / run, std::ios::app) << lines;
    }

private:
    const char* Prefix;
};

/* The braking test runs of the project (BrakeStop and its copies) go on after the car stands,
 * until -tstop: their braking manoeuvre loses its end condition. For tests of the car held by
 * its brake. */
inline void brakeRunsPastTheStop(const fs::path& proj)
{
    for (const auto& f : fs::directory_iterator(proj / "Data/TestRun")) {
        if (f.path().filename().string().rfind("BrakeStop", 0) != 0)
            continue;
        std::string tr = readFile(f.path());
        const std::string key = "DrivMan.1.EndCondition = Car.vx < 0.01\n";
        const size_t at = tr.find(key);
        if (at == std::string::npos)
            continue;
        tr.erase(at, key.size());
        std::ofstream(f.path(), std::ios::binary) << tr;
    }
}

/* Starts the program in root with its output in out; env (shell words such as "A=1 ") goes before
 * it. YUXPORT=0 gives every program a free port of the system's choice, so that tests running side
 * by side never collide. The process id, -1 when it could not be started. */
inline pid_t spawnProgram(const fs::path& root, const fs::path& out, const std::vector<std::string>& args,
                          const std::string& env = "")
{
    std::string cmd = "cd '" + root.string() + "' && " + env + " YUXPORT=0 exec '" KS_EXE "'";
    for (const auto& a : args)
        cmd += " '" + a + "'";
    cmd += " > '" + out.string() + "' 2>&1";
    const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(Plat_Spawn(argv, &pid), 0);
    return pid;
}

/* Ends a program that a failed check left running. */
inline void reap(pid_t pid)
{
    int code;
    if (pid > 0 && Plat_WaitProcess(pid, 0, &code) == ETIMEDOUT) {
        kill(pid, SIGKILL);
        Plat_WaitProcess(pid, 10, &code);
    }
}

/* The log of the only run so far in the project, "" while there is none. */
inline std::string firstLog(const fs::path& proj)
{
    std::error_code ec;
    for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
        for (const auto& f : fs::directory_iterator(host.path() / "Log", ec))
            return readFile(f.path());
    return "";
}

/* Starts the application in this process as main() would with these words (the program name
 * first); App_StartUp's result, its exit code in *code. */
inline int startInProcess(std::vector<std::string> args, int* code)
{
    std::vector<char*> av;
    for (auto& a : args)
        av.push_back(a.data());
    av.push_back(nullptr);
    return App_StartUp((int)args.size(), av.data(), code);
}

/* Runs passes of the main loop until done() holds; false when the loop ended first or neither
 * two million passes nor a minute brought it. A pass that only waits for a start or end thread
 * is short, and on a loaded machine with the sanitizers such a thread can outlast the passes. */
template <class F> bool runUntil(F done)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; !done(); i++) {
        if (i >= 2000000 && std::chrono::steady_clock::now() - t0 > std::chrono::seconds(60))
            return false;
        if (App_Pass())
            return false;
    }
    return true;
}

/* The data storage stopped during the run (a write error such as a full disk, or a buffer
 * overflow): the result file then ends before the run did, which a test that reads the file
 * must not take for an early end of the run. */
inline bool storageStopped(const std::string& log)
{
    return log.find("Storage is stopped.") != std::string::npos;
}

}  // namespace kstest

#endif
