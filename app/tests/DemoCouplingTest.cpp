// The ADTF and ADAS-RP couplings in a copy of the demo project, against the python stand-ins of
// the frameworks beside the couplings' code (cosim/adtf/tests/adtf_peer.py and
// cosim/adasrp/tests/adasrp_peer.py), with the program running in this process.
#include "app/App.h"
#include "app/tests/ProgramTestSupport.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "cosim/adtf/ADTF.h"
#include "records/VehicleControlRecord.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

/* the lines of the log: the start and end threads log too */
std::vector<std::string> couplingLog;
std::mutex couplingLogLock;

int couplingHook(int, const char* line)
{
    std::lock_guard<std::mutex> g(couplingLogLock);
    couplingLog.emplace_back(line);
    return 0;
}

int couplingCount(const std::string& t)
{
    std::lock_guard<std::mutex> g(couplingLogLock);
    int n = 0;
    for (const auto& l : couplingLog)
        n += l.find(t) != std::string::npos;
    return n;
}

/* The numbers of a JSON list "key": [ ... ] of the report. */
std::vector<double> jsonList(const std::string& js, const std::string& key)
{
    std::vector<double> v;
    size_t at = js.find("\"" + key + "\": [");
    if (at == std::string::npos)
        return v;
    at = js.find('[', at) + 1;
    const size_t end = js.find(']', at);
    std::string s = js.substr(at, end - at);
    for (size_t i = 0; i < s.size();) {
        size_t c = s.find(',', i);
        if (c == std::string::npos)
            c = s.size();
        const std::string item = s.substr(i, c - i);
        if (item.find_first_not_of(" ") != std::string::npos)
            v.push_back(std::stod(item));
        i = c + 1;
    }
    return v;
}

/* The integer after "key": in the report, -1 without it. */
long jsonInt(const std::string& js, const std::string& key)
{
    const size_t at = js.find("\"" + key + "\": ");
    return at == std::string::npos ? -1 : std::stol(js.substr(at + key.size() + 4));
}

class DemoCoupling : public kstest::DemoProjectTest {
protected:
    DemoCoupling() : DemoProjectTest("ks_democoupling_") {}
    pid_t peerPid = -1;
    fs::path report;
    tLogHook oldHook = nullptr;

    void SetUp() override
    {
        if (std::system("python3 -c 'import socket, struct, json' > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "no python3";
        DemoProjectTest::SetUp();
        {
            std::lock_guard<std::mutex> g(couplingLogLock);
            couplingLog.clear();
        }
        oldHook = Log_SetHook(couplingHook);
        report = root / "peer.json";
    }

    void TearDown() override
    {
        Log_SetHook(oldHook);
        kstest::reap(peerPid);
        DemoProjectTest::TearDown();
    }

    static uint16_t port() { return (uint16_t)(43000 + (getpid() % 400) * 4); }

    void simParam(const std::string& lines)
    {
        std::ofstream(proj / "Data/Config/SimParameters", std::ios::app) << lines;
    }

    /* The ADTF parameter file with the streams of the DDL below. */
    void adtfSetUp(const std::string& extra)
    {
        std::ofstream(proj / "Data/Config/Car.description")
            << "<?xml version=\"1.0\"?>\n<adtf:ddl>\n"
               "<stream name=\"CarS\" type=\"Car\"/>\n<stream name=\"SyncS\" type=\"Sync\"/>\n"
               "<struct name=\"Car\" alignment=\"8\">\n"
               "<element name=\"vx\" type=\"tFloat64\" bytepos=\"0\" alignment=\"8\" arraysize=\"1\"/>\n"
               "<element name=\"brake\" type=\"tFloat64\" bytepos=\"8\" alignment=\"8\" arraysize=\"1\"/>\n</struct>\n"
               "<struct name=\"Sync\"><element name=\"cnt\" type=\"tUInt32\" bytepos=\"0\" alignment=\"4\" "
               "arraysize=\"2\"/></struct>\n</adtf:ddl>\n";
        std::ofstream(proj / "Data/Config/ADTFParams")
            << "#QUORVANT1 - Do not remove this line!\nADTF.active = 1\nADTF.hostname = localhost\n"
            << "ADTF.ADTFPort = " << port() << "\nADTF.KSPort = " << port() + 1 << "\n"
            << "ADTF.DDL_filename = Car.description\n"
               "ADTF.Stream.In:\n\tCarIn CarS\n\tSyncIn SyncS\n"
               "ADTF.Stream.Out:\n\tCarOut CarS 10\n\tSyncOut SyncS 10\n"
               "ADTF.CarIn.StreamMap:\n\tbrake VC.Brake 2\n"
               "ADTF.CarOut.StreamMap:\n\tvx Time\n"
            << extra;
        simParam("ADTFParam.FName = ADTFParams\n");
    }

    void startPeer(const char* script, std::vector<std::string> args)
    {
        std::vector<std::string> words = {"python3", std::string(KS_COSIM_DIR) + script, "--report", report.string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<const char*> argv;
        for (auto& w : words)
            argv.push_back(w.c_str());
        argv.push_back(nullptr);
        ASSERT_EQ(Plat_Spawn(argv.data(), &peerPid), 0);
        for (int i = 0; i < 1000 && !fs::exists(report.string() + ".ready"); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(report.string() + ".ready"));
    }

    /* true once a test run started and came back to Idle: the end of every wait below */
    bool runOver()
    {
        left = left || (SimCore.State != SCState_Idle && SimCore.State != SCState_Init);
        return left && SimCore.State == SCState_Idle;
    }
    bool left = false;

    void startProgram(const char* tstop)
    {
        int code = -1;
        ASSERT_EQ(kstest::startInProcess({"kestrion", "-noyux", "-projectdir", proj.string(), "-tstop", tstop}, &code), 0);
        ASSERT_EQ(SimCore_StartTestRun(nullptr, "tester", "DemoRun", nullptr, nullptr), 0);
    }

    /* The end of the program (which unsubscribes) and the peer's report. */
    std::string finish()
    {
        SimCore_RequestShutdown();
        kstest::runUntil([] { return false; });
        EXPECT_EQ(App_ShutDown(), 0);
        int code = -1;
        if (Plat_WaitProcess(peerPid, 10, &code) == ETIMEDOUT) {
            kill(peerPid, SIGTERM);
            Plat_WaitProcess(peerPid, 10, &code);
        }
        peerPid = -1;
        return kstest::readFile(report);
    }
};

TEST_F(DemoCoupling, AdtfSubscribesBrakesAndSendsTheCar)
{
    adtfSetUp("");
    /* the framework sends vx 0 and brake 0.3 every 10 ms */
    startPeer("/adtf/tests/adtf_peer.py", {"--port", std::to_string(port()), "--send", "0,0.3"});
    startProgram("2.5");
    double brakeSeen = -1;
    /* A cycle with a delivery is one where an input stream's stamp moved: the peer's heartbeat,
     * a stream the program does not know, moves only the last datagram's stamp, and on a loaded
     * machine it can come a cycle before the brake frame sent after it. */
    const auto inStamp = [] {
        uint64_t t = 0;
        for (const auto& s : adtf.InStreams)
            t = std::max(t, s->RxTStamp);
        return t;
    };
    uint64_t lastStamp = inStamp();
    ASSERT_TRUE(kstest::runUntil([&] {
        const uint64_t stamp = inStamp();
        if (SimCore.State == SCState_Simulate && SimCore.Time > 0.5 && stamp != lastStamp)
            brakeSeen = VehicleControl.Brake;   /* a cycle with a delivery */
        lastStamp = stamp;
        return (SimCore.State == SCState_Simulate && SimCore.Time >= 2.2) || runOver();
    }));
    EXPECT_EQ(SimCore.State, SCState_Simulate);
    EXPECT_EQ(adtf.SubState, 2u);
    EXPECT_DOUBLE_EQ(brakeSeen, 0.6);
    ASSERT_TRUE(kstest::runUntil([this] { return runOver(); }));
    const std::string js = finish();
    /* CarOut carries the simulated time: ten cycles apart, 100 per simulated second */
    int inSecond = 0;
    for (double t : jsonList(js, "watched"))
        inSecond += t >= 1.0 - 1e-9 && t < 2.0 - 1e-9;
    EXPECT_EQ(inSecond, 100) << js;
    EXPECT_GE(jsonInt(js, "unsubscribe"), 1) << js;
}

TEST_F(DemoCoupling, AdtfStreamCountersHoldTheCycle)
{
    /* the framework answers the first 50 sync streams, then stays silent; the time-out is long
       enough for the peer's echo on a loaded machine (at 50 ms it fired after 3 echoes there) */
    adtfSetUp("ADTF.Sync.Mode = 3\nADTF.Sync.StreamName = SyncIn\nADTF.Sync.StreamNameOut = SyncOut\n"
              "ADTF.Sync.TimeOut = 0.5\n");
    startPeer("/adtf/tests/adtf_peer.py",
              {"--port", std::to_string(port()), "--echo", "SyncOut", "--echo-as", "SyncIn", "--echo-count", "50"});
    startProgram("3");
    const char* warn = "ADTF: TimeOut waiting for signal";
    bool caughtUp = true;
    double waited = 0, t0 = SysGetTime();
    ASSERT_TRUE(kstest::runUntil([&] {
        const double now = SysGetTime();
        if (couplingCount(warn) == 0 && SimCore.State == SCState_Simulate)
            caughtUp = caughtUp && adtf.SyncSent <= adtf.SyncRecv + 1;
        else if (couplingCount(warn) > 0 && waited == 0)
            waited = now - t0;   /* the pass that timed out */
        t0 = now;
        return couplingCount(warn) > 0 || (SimCore.State == SCState_Simulate && SimCore.Time > 2.5) || runOver();
    }));
    EXPECT_TRUE(caughtUp);
    EXPECT_EQ(couplingCount(warn), 1);
    EXPECT_GE(waited, 0.5);
    EXPECT_GE(adtf.SyncSent, 50u);
    SimCore_StopTestRun(0);
    ASSERT_TRUE(kstest::runUntil([this] { return runOver(); }));
    const std::string js = finish();
    EXPECT_EQ(jsonInt(js, "echoes"), 50) << js;
}

TEST_F(DemoCoupling, AdtfUnansweredSubscriptionEndsTheRun)
{
    adtfSetUp("");
    startPeer("/adtf/tests/adtf_peer.py", {"--port", std::to_string(port()), "--never-answer"});
    startProgram("5");
    double started = 0;
    ASSERT_TRUE(kstest::runUntil([&] {
        if (started == 0 && SimCore.State == SCState_StartSim)
            started = SimCore.TimeWC;
        /* the start runs its cycles as fast as it can until the deadline: the program's wall
         * clock is moved on 20 ms a pass, so the 30 s do not keep a core busy */
        if (started > 0 && SimCore.State == SCState_StartSim)
            SimCore.TimeWC += 0.02;
        return runOver();
    }));
    /* a start that never waited for the subscription ends here, not in a loop that waits for it */
    ASSERT_GT(started, 0);
    EXPECT_EQ(couplingCount("ADTF TimeOut: Can't subscribe to ADTF!"), 1);
    /* not before the time-out; after it by the passes this loop adds while the start thread,
     * which checks the deadline, waits for a processor on a busy machine */
    EXPECT_GE(SimCore.TimeWC - started, 29.5);
    EXPECT_LT(SimCore.TimeWC - started, 33.0);
    finish();
}

TEST_F(DemoCoupling, AdasrpHandshakeStatesAndBatch)
{
    simParam("ADASRP.Host = 127.0.0.1\nADASRP.Port = " + std::to_string(port() + 2) + "\nADASRP.SendInterval = 0.1\n");
    startPeer("/adasrp/tests/adasrp_peer.py", {"--port", std::to_string(port() + 2), "--batch", "2"});
    startProgram("2.5");
    int32_t received = -1;
    ASSERT_TRUE(kstest::runUntil([&] {
        if (SimCore.State == SCState_Simulate)
            if (tDDictEntry* e = DDictFind("ADASRP.nMsgReceived"))
                received = *static_cast<int32_t*>(e->Addr);
        return (SimCore.State == SCState_Simulate && SimCore.Time >= 2.2) || runOver();
    }));
    EXPECT_EQ(received, 2);
    EXPECT_EQ(couplingCount("ADASRP: Connection to ADASRP established\n(AdasRP peer)"), 1);
    ASSERT_TRUE(kstest::runUntil([this] { return runOver(); }));
    const std::string js = finish();
    EXPECT_EQ(jsonInt(js, "ends"), 1) << js;
    EXPECT_EQ(jsonInt(js, "old"), 0) << js;
    EXPECT_NE(js.find("\"order\": 305419896"), std::string::npos) << js;   /* 0x12345678 */
    /* ten states per simulated second */
    size_t at = 0;
    int inSecond = 0;
    while ((at = js.find("\"t_ms\": ", at)) != std::string::npos) {
        const long t = std::stol(js.substr(at + 8));
        inSecond += t >= 1000 && t < 2000;
        at += 8;
    }
    EXPECT_EQ(inSecond, 10) << js;
}

TEST_F(DemoCoupling, AdasrpSilentFrameworkGetsTheOldProtocol)
{
    simParam("ADASRP.Host = 127.0.0.1\nADASRP.Port = " + std::to_string(port() + 2) + "\n");
    startPeer("/adasrp/tests/adasrp_peer.py", {"--port", std::to_string(port() + 2), "--silent"});
    startProgram("1.5");
    bool simulated = false;
    ASSERT_TRUE(kstest::runUntil([&] {
        simulated = simulated || SimCore.State == SCState_Simulate;
        return simulated && SimCore.State == SCState_Idle;
    }));
    EXPECT_EQ(couplingCount("No answer from ADASRP, assuming old protocol version"), 1);
    const std::string js = finish();
    EXPECT_GT(jsonInt(js, "old"), 0) << js;
    EXPECT_EQ(jsonInt(js, "ends"), 0) << js;   /* no end message in the old protocol */
    EXPECT_NE(js.find("\"ident\": \"Kestrion "), std::string::npos) << js;
}

}  // namespace
