// SIGTERM and SIGINT sent to the kestrion program in each phase of a run of the example project:
// the program ends within a second of the signal, with its exit code and a log that says why.
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

class SignalPhase : public kstest::DemoProjectTest {
protected:
    SignalPhase() : DemoProjectTest("ks_sig_") {}
    std::vector<pid_t> started;
    void TearDown() override
    {
        for (pid_t pid : started)
            kstest::reap(pid);   /* a failed check must not leave a program running */
        DemoProjectTest::TearDown();
    }

    bool hasResultFile()
    {
        std::error_code ec;
        for (const auto& host : fs::directory_iterator(proj / "SimOutput", ec))
            for (const auto& f : fs::directory_iterator(host.path(), ec))
                if (f.path().extension() == ".erg")
                    return true;
        return false;
    }
};

/* Waits up to a minute (a loaded machine) for `reached`; false when it never came or the program
 * ended first. */
bool waitFor(pid_t pid, const std::function<bool()>& reached)
{
    for (int i = 0; i < 6000; i++) {
        if (reached())
            return true;
        if (kill(pid, 0) != 0)
            return false;
        usleep(10000);
    }
    return false;
}

/* The cases of the report: a cycle time of 1e-8 s keeps BrakeStop in the start's cycles for hours
 * and its idle phase (5.8 s simulated) for days; at 1e-6 s both take seconds; at real time the idle
 * phase takes as long as bringing the car to rest does; a large road's start computes for a while. */
TEST_F(SignalPhase, EndsTheProgramWithinASecondInEachPhase)
{
    using namespace std::chrono;
    const double bound = 1.0
#ifdef KS_SANITIZED
                         * 3   /* a loaded machine with the sanitizers: still far below any phase's length */
#endif
        ;
    /* a road of 5000 copies of the demo road's link: its start reads for a good part of a second */
    ASSERT_EQ(std::system(("python3 '" KS_EXAMPLES "/../bench/make_links_road.py' '" KS_EXAMPLES
                           "/demo/Data/Road/DemoRoad' 5000 '" +
                           (proj / "Data/Road/Links5000").string() + "' > /dev/null")
                              .c_str()),
              0);
    const auto log = [this] { return kstest::firstLog(proj); };
    const auto logHas = [log](const char* s) { return [log, s] { return log().find(s) != std::string::npos; }; };
    const auto after = [](std::function<bool()> cond, double s) {
        return [cond, s, at = steady_clock::time_point()]() mutable {
            if (at == steady_clock::time_point()) {
                if (!cond())
                    return false;
                at = steady_clock::now();
            }
            return steady_clock::now() - at > duration<double>(s);
        };
    };
    const std::string bySignal = "aborted: ended by signal ";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<bool()> reached;   /* the phase is reached */
        int sig;
        int code;
        std::vector<std::string> logged;   /* one of them among the log's last lines */
    };
    const Case cases[] = {
        {"start cycles at 1e-8 s", {"-dt", "1e-8", "BrakeStop"}, after([this] { return hasResultFile(); }, 0.5), SIGTERM,
         1, {bySignal + "SIGTERM"}},
        {"start cycles or the run at 1e-6 s", {"-dt", "1e-6", "BrakeStop"}, after([this] { return hasResultFile(); }, 1),
         SIGINT, 1, {bySignal + "SIGINT"}},
        {"the run at real time", {"BrakeStop"}, after(logHas("SIMULATE\t"), 1), SIGTERM, 1, {bySignal + "SIGTERM"}},
        /* -tstop 0.2 leaves the car at some 70 km/h: some 6 s simulated to bring it to rest, which a
         * batch run computes as fast as it can: at 1e-6 s some 6 million cycles */
        {"the idle phase", {"-dt", "1e-6", "-tstop", "0.2", "BrakeStop"}, after(logHas("SIMULATE\t"), 2),
         SIGTERM, 1,
         {"Shut-down pending: the vehicle is not brought to rest",
          bySignal + "SIGTERM"}},   /* the sanitizers' slower cycles can still be in the run */
        /* the signal lands in the start, or in the run when the start is done before the log shows it */
        {"a large road's start", {"-kv", "Road.FName=Links5000", "-tstop", "100", "DemoRun"}, logHas("SIM_START\t"),
         SIGINT, 1, {bySignal + "SIGINT", "the start of test run 'DemoRun' did not end within 0.5 s"}},
        {"the front end's idle", {}, logHas("IDLE\t"), SIGTERM, 0, {"Signal received, initiate shutdown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(proj / "SimOutput");
        std::vector<std::string> args = {"-projectdir", proj.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const pid_t pid = kstest::spawnProgram(root, out, args);
        started.push_back(pid);
        ASSERT_TRUE(waitFor(pid, c.reached)) << readFile(out) << log();
        kill(pid, c.sig);
        const auto sent = steady_clock::now();
        int code = -1;
        ASSERT_EQ(Plat_WaitProcess(pid, 60, &code), 0) << log();
        const double took = duration<double>(steady_clock::now() - sent).count();
        EXPECT_LT(took, bound) << log();
        EXPECT_EQ(code, c.code) << readFile(out) << log();
        const std::string text = log();
        const size_t tail = text.rfind("Signal received");
        ASSERT_NE(tail, std::string::npos) << text;
        bool found = false;
        for (const std::string& l : c.logged)
            found = found || text.find(l, tail) != std::string::npos;
        EXPECT_TRUE(found) << text;
        const size_t lastLine = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
        EXPECT_EQ(text.compare(lastLine + 1, 10, "SHUTDOWN\t\t"), 0) << text;
        if (c.code != 0) {
            EXPECT_NE(readFile(out).find("did not end cleanly (interrupted by a signal"), std::string::npos)
                << readFile(out);
        }
    }
}

/* A run aborted at speed at real time (the car steered off the road) ends the program within a
 * second of the abort: a batch run, whose program ends with it, does not bring the car to rest
 * after an abort, as after a signal. */
TEST_F(SignalPhase, AnAbortAtRealTimeEndsTheProgramWithinASecond)
{
    using namespace std::chrono;
    std::ofstream(proj / "Data/TestRun/BrakeStop", std::ios::app) << "DrivMan.1.LatDyn = Step 200 0 0.1\n";
    const auto t0 = steady_clock::now();
    const pid_t pid = kstest::spawnProgram(root, out, {"-projectdir", proj.string(), "-tstop", "20", "BrakeStop"});
    started.push_back(pid);
    int code = -1;
    ASSERT_EQ(Plat_WaitProcess(pid, 120, &code), 0);
    const double took = duration<double>(steady_clock::now() - t0).count();
    EXPECT_EQ(code, 1) << readFile(out);
    const std::string log = kstest::firstLog(proj);
    const size_t at = log.find("Vehicle leaves road");
    ASSERT_NE(at, std::string::npos) << log;
    /* the abort's simulated time, paced at real time, plus the start and the end */
    const double tAbort = std::strtod(readFile(out).substr(readFile(out).find("SIM_ABORT at ") + 13).c_str(), nullptr);
    EXPECT_GT(tAbort, 1.0) << readFile(out);
    EXPECT_LT(took, tAbort + 1.0) << readFile(out);
    EXPECT_NE(log.find("Run aborted in batch mode: the vehicle is not brought to rest", at), std::string::npos) << log;
}

}  // namespace
