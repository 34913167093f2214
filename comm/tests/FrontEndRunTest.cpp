// The kestrion program driven over the protocol, as the front end drives it, on copies of the
// example project. Everything stays on the loopback address: the program's server port comes
// from our stand-in broker.
#include "YuxClient.h"
#include "comm/Yux.h"
#include "app/tests/ProgramTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

class ProgramLink : public ::testing::Test {
protected:
    fs::path root, proj, out;
    yt::Broker broker;
    pid_t pid = -1;
    int srvPort = 0;

    void SetUp() override
    {
        kstest::copyDemo("ks_comm_", root, proj, out);
    }
    void TearDown() override
    {
        kstest::reap(pid);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    /* Starts the program (server on a free loopback port, registering with our broker). */
    void start(const std::vector<std::string>& args, const std::string& env = "")
    {
        pid = kstest::spawnProgram(root, out, args,
                                   "YUXBROKERIP=127.0.0.1 YUXBROKERPORT=" + std::to_string(broker.Port) + " " + env);
        ASSERT_GT(pid, 0);
    }
    int wait(double timeout = 60)
    {
        int code = -1;
        EXPECT_EQ(Plat_WaitProcess(pid, timeout, &code), 0);
        pid = -1;
        return code;
    }
    std::string logText() { return kstest::firstLog(proj); }
    /* Connects as the front end once the program has registered. */
    void connectFrontEnd(yt::Client& fe, const std::string& session = "")
    {
        srvPort = broker.WaitRegistration(30.0);
        ASSERT_GT(srvPort, 0) << readFile(out);
        ASSERT_EQ(fe.Connect(srvPort), 0);
        ASSERT_EQ(fe.Hello(YUXCK_FrontEnd, 1u << 2, false, true, "test front end", session), 0);
    }
    /* The state and status text of an "ss2"; false for any other message. */
    static bool ss2(const yt::Msg& m, int* state, std::string* text)
    {
        if (m.Type != yt::F_AppMsgS || m.Aux != 2 || m.Tag() != "ss2" || m.Body.size() < 37)
            return false;
        const uint8_t* p = m.Body.data() + 8;
        *state = (int)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]);
        *text = std::string((const char*)m.Body.data() + 36);
        return true;
    }
    static bool isStatus(const yt::Msg& m, const char* text)
    {
        if (m.Type != yt::F_AppMsgS || m.Aux != 2 || m.Tag() != "ss2" || m.Body.size() < 37)
            return false;
        return std::string((const char*)m.Body.data() + 36) == text;
    }
};

TEST_F(ProgramLink, FrontEndRunsATestRunAndQuits)
{
    /* the demo run stores as ASCII so the test can read the values back */
    fs::path tr = proj / "Data/TestRun/DemoRun";
    std::string text = readFile(tr);
    size_t at = text.find("DStore.Format =");
    if (at != std::string::npos)
        text.erase(at, text.find('\n', at) + 1 - at);
    std::ofstream(tr) << text << "DStore.Format = ascii\n";
    start({"-projectdir", proj.string()});
    yt::Client fe;
    connectFrontEnd(fe);
    yt::Msg m;
    ASSERT_TRUE(fe.WaitFor(m, 30.0, [](const yt::Msg& x) { return isStatus(x, "Idle"); })) << readFile(out);
    fe.Subscribe({"Time"});
    ASSERT_TRUE(fe.WaitFor(m, 5.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
    ASSERT_EQ(fe.SubIndex.size(), 1u);
    ASSERT_GE(fe.SubIndex[0], 0);

    /* refused without harm: a cut simstart and an oversized message */
    auto start = yt::SimStartMsg(0, 0, -1, "DemoRun");
    fe.AppMsg(2, std::vector<uint8_t>(start.begin(), start.end() - 3));
    fe.AppMsg(2, std::vector<uint8_t>(YUX_MAX_APPMSG + 100, 'x'));
    ASSERT_TRUE(fe.WaitFor(m, 5.0, [](const yt::Msg& x) { return x.Type == yt::F_Error; }));

    /* the states as PROTOCOL.md's table tells them: each state the run passes through has its
     * "ss2", in order (repeats of the cyclic one aside), with the texts it names */
    std::vector<int> states;
    std::vector<std::string> texts;
    auto record = [&](const yt::Msg& x) {
        int st;
        std::string tx;
        if (!ss2(x, &st, &tx))
            return false;
        if (states.empty() || states.back() != st)
            states.push_back(st);
        if (texts.empty() || texts.back() != tx)
            texts.push_back(tx);
        return true;
    };
    fe.AppMsg(2, start);
    ASSERT_TRUE(fe.WaitFor(m, 60.0, [&](const yt::Msg& x) { return record(x) && isStatus(x, "Running"); }))
        << readFile(out);
    EXPECT_EQ(states, (std::vector<int>{3, 4, 5, 6, 7, 8}));
    /* the start thread may already be loading the test run when the first "ss2"s go out */
    if (!texts.empty() && texts.front() == "Idle")
        texts.erase(texts.begin());
    EXPECT_EQ(texts, (std::vector<std::string>{"Preprocessing", "Running"}));
    fe.AppMsg(2, start);   /* a second start while running is refused */

    std::vector<double> times;
    double t;
    std::vector<double> v;
    while (times.size() < 300 && fe.Next(m, 10.0))
        if (fe.DecodeData(m, &t, v)) {
            EXPECT_EQ(t, v[0]);
            if (v[0] > 0)
                times.push_back(v[0]);
        }
    ASSERT_EQ(times.size(), 300u);
    fe.AppMsg(2, yt::TagMsg("Stop"));
    std::string resultPath;
    states = {8};
    texts = {"Running"};
    ASSERT_TRUE(fe.WaitFor(m, 60.0, [&](const yt::Msg& x) {
        if (fe.DecodeData(x, &t, v) && v[0] > 0)
            times.push_back(v[0]);
        record(x);
        return x.Type == yt::F_AppMsgS && x.Tag() == "dsse";
    })) << readFile(out);
    resultPath.assign((const char*)m.Body.data() + 8);
    ASSERT_TRUE(fe.WaitFor(m, 30.0, [&](const yt::Msg& x) { return record(x) && isStatus(x, "Idle"); }));
    /* End and its steps to Idle, the text "Running" until Idle */
    EXPECT_EQ(states, (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 2}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Running", "Idle"}));
    fe.AppMsg(2, yt::TagMsg("quit"));
    EXPECT_EQ(wait(), 0) << readFile(out);

    std::string log = logText();
    /* the first refusal has its line, the later ones are counted into the summary */
    /* which of the first two refusals comes first depends on the reading */
    EXPECT_TRUE(log.find("over the limit of 16384 bytes refused") != std::string::npos ||
                log.find("Malformed 'simstart' message refused") != std::string::npos)
        << log;
    EXPECT_NE(log.find("(test front end, 127.0.0.1:"), std::string::npos) << "the peer is named";
    EXPECT_NE(log.find("(the last: Cannot start simulation, must be in state 'Idle' (currently 'Simulate'))"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    /* every value received is a row of the result file (ASCII: names, units, then rows) */
    ASSERT_FALSE(resultPath.empty());
    std::ifstream res(resultPath);
    std::string header, units, line;
    std::getline(res, header);
    std::getline(res, units);
    ASSERT_NE(header.find("Time"), std::string::npos) << resultPath;
    size_t col = (size_t)std::count(header.begin(), header.begin() + (ptrdiff_t)header.find("Time"), '\t');
    std::set<double> stored;
    while (std::getline(res, line)) {
        std::istringstream row(line);
        std::string cell;
        for (size_t i = 0; i <= col; i++)
            std::getline(row, cell, '\t');
        stored.insert(std::strtod(cell.c_str(), nullptr));
    }
    ASSERT_GT(stored.size(), 300u);
    int missing = 0;
    for (double x : times)
        missing += stored.count(x) == 0;
    EXPECT_EQ(missing, 0) << "of " << times.size() << " values";
}

TEST_F(ProgramLink, FiveRunsWhileTheSimulationParametersChange)
{
    /* each start reads the changed file in its start thread; pacing takes it over after the join */
    fs::path sp = proj / "Data/Config/SimParameters";
    const std::string base = readFile(sp);
    start({"-projectdir", proj.string(), "-tstop", "0.1"});
    yt::Client fe;
    connectFrontEnd(fe);
    yt::Msg m;
    ASSERT_TRUE(fe.WaitFor(m, 30.0, [](const yt::Msg& x) { return isStatus(x, "Idle"); })) << readFile(out);
    for (int run = 0; run < 5; run++) {
        SCOPED_TRACE(run);
        std::ofstream(sp) << base << "SimParam.DeltaT = " << (run % 2 ? "0.002" : "0.001") << "\n"
                          << "TSInterval = " << 5 + run << "\nSimParam.TAccel = 100\n";
        /* a distinct modification time even within one second */
        fs::last_write_time(sp, fs::file_time_type::clock::now() + std::chrono::seconds(10 * (run + 1)));
        fe.AppMsg(2, yt::SimStartMsg(0, 0, -1, "DemoRun"));
        ASSERT_TRUE(fe.WaitFor(m, 60.0, [](const yt::Msg& x) { return isStatus(x, "Running"); })) << readFile(out);
        ASSERT_TRUE(fe.WaitFor(m, 60.0, [](const yt::Msg& x) { return isStatus(x, "Idle"); })) << readFile(out);
    }
    fe.AppMsg(2, yt::TagMsg("quit"));
    EXPECT_EQ(wait(), 0) << readFile(out);   /* a ThreadSanitizer report gives another code */
    std::string log = logText();
    size_t nEnd = 0, nRead = 0;
    for (size_t at = 0; (at = log.find("Test run 'DemoRun' finished", at)) != std::string::npos; at++)
        nEnd++;
    for (size_t at = 0; (at = log.find("read anew", at)) != std::string::npos; at++)
        nRead++;
    EXPECT_EQ(nEnd, 5u) << log;
    EXPECT_EQ(nRead, 5u) << log;
    EXPECT_NE(log.find("TCPU mean values (TSInterval: 9 cycles"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(ProgramLink, TheSessionSurvivesAReconnectAndEndsAfterItsGrace)
{
    start({"-projectdir", proj.string()}, "KS_SESSION=s42");
    yt::Msg m;
    {
        yt::Client fe;
        connectFrontEnd(fe, "s42");
        ASSERT_TRUE(fe.WaitFor(m, 30.0, [](const yt::Msg& x) { return isStatus(x, "Idle"); }));
    }
    /* back within a second: the program goes on */
    usleep(600 * 1000);
    yt::Client fe;
    ASSERT_EQ(fe.Connect(srvPort), 0);
    ASSERT_EQ(fe.Hello(YUXCK_FrontEnd, 1u << 2, false, false, "again", "s42"), 0);
    ASSERT_TRUE(fe.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_AppMsgS && x.Tag() == "ss2"; }));
    int code;
    EXPECT_EQ(Plat_WaitProcess(pid, 1.5, &code), ETIMEDOUT) << "ended although the front end came back";
    /* away for good: the end comes 1.23 s after the close, not much later */
    fe.Close();
    double closed = yt::Now();
    EXPECT_EQ(wait(30), 0) << readFile(out);
    double after = yt::Now() - closed;
    EXPECT_GE(after, 1.23);
    EXPECT_LE(after, 2.5);
    EXPECT_NE(logText().find("Connection to GUI lost, initiate shutdown"), std::string::npos) << logText();
}

TEST_F(ProgramLink, ResultPathsFromTheNetworkStayInside)
{
    start({"-projectdir", proj.string()});
    yt::Client fe;
    connectFrontEnd(fe);
    yt::Msg m;
    ASSERT_TRUE(fe.WaitFor(m, 30.0, [](const yt::Msg& x) { return isStatus(x, "Idle"); })) << readFile(out);
    fs::path outside = root / "outside";
    fs::create_directories(outside);
    fs::path host = fs::directory_iterator(proj / "SimOutput")->path();
    fs::create_directory_symlink(outside, host / "link");
    for (std::string sub : {std::string("../../../escape"), (root / "abs").string(), std::string("link/x")})
        fe.AppMsg(2, yt::SimStartMsg(0, 0, -1, "DemoRun", "tester", sub));
    /* nothing starts: the status stays Idle over a few statuses */
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(fe.WaitFor(m, 5.0, [](const yt::Msg& x) { return x.Type == yt::F_AppMsgS && x.Tag() == "ss2"; }));
        EXPECT_TRUE(isStatus(m, "Idle"));
    }
    fe.AppMsg(2, yt::TagMsg("quit"));
    EXPECT_EQ(wait(), 0) << readFile(out);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(root / "escape"));
    EXPECT_FALSE(fs::exists(root / "abs"));
    std::string log = logText();
    EXPECT_NE(log.find("Cannot start simulation, output subfolder '../../../escape' of the simstart message must be a "
                       "path inside SimOutput"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("3 messages refused in all"), std::string::npos) << log;
    EXPECT_EQ(log.find("SIM_START"), log.rfind("SIM_START")) << "only the first internal run started";
}

TEST_F(ProgramLink, AFloodOfJunkLeavesTheRunAndTheLogAlone)
{
    /* a short real-time run while ten clients send junk and one asks for the dictionary 40 000 times */
    start({"-projectdir", proj.string(), "-tstop", "2", "DemoRun"});
    int port = broker.WaitRegistration(30.0);
    ASSERT_GT(port, 0) << readFile(out);
    double t0 = yt::Now();
    std::vector<yt::Client> junk(10);
    uint32_t seed = 12345;
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u; };
    std::vector<uint8_t> bytes(64 * 1024);
    for (size_t k = 0; k < junk.size(); k++) {
        ASSERT_EQ(junk[k].Connect(port), 0);
        if (k % 2) {
            ASSERT_EQ(junk[k].Hello(YUXCK_Data, 1u << 2, false, false, "junk"), 0);
        }
    }
    yt::Client dict;
    ASSERT_EQ(dict.Connect(port), 0);
    ASSERT_EQ(dict.Hello(YUXCK_Data, 0, true, false, "dict"), 0);
    std::vector<uint8_t> reqs;
    for (int i = 0; i < 40000; i++)
        reqs.insert(reqs.end(), {0, 0, 0, 0, yt::F_DictReq, 0, 0, 0});
    dict.Raw(reqs.data(), reqs.size());
    /* 3 MB each: well-framed junk (unknown types, junk application messages), then raw bytes
     * (their first header announces a huge frame, so the rest is skipped unread) */
    for (int round = 0; round < 48; round++)
        for (size_t k = 0; k < junk.size(); k++) {
            if (round >= 32) {
                for (auto& b : bytes)
                    b = (uint8_t)rnd();
            } else {
                yt::Bytes f;
                while (f.b.size() + 64 < bytes.size()) {
                    uint32_t n = 8 + rnd() % 48;
                    f.u32(n).u8(round % 2 ? 0x42 : yt::F_AppMsg).u8(0).u16(2);
                    for (uint32_t i = 0; i < n; i++)
                        f.u8((uint8_t)rnd());
                }
                bytes.assign(f.b.begin(), f.b.end());
                bytes.resize(64 * 1024, 0);
            }
            junk[k].Raw(bytes.data(), bytes.size());
        }
    EXPECT_EQ(wait(60), 0) << readFile(out);
    double wall = yt::Now() - t0;
    EXPECT_LT(wall, 30.0) << "a 2 s run";
    std::string log = logText();
    size_t lines = (size_t)std::count(log.begin(), log.end(), '\n');
    EXPECT_LT(lines, 400u) << log.substr(0, 20000);
    EXPECT_NE(log.find("refused messages within 5 s: disconnected"), std::string::npos) << log.substr(0, 20000);
    EXPECT_NE(log.find("SIM\t\t"), std::string::npos) << "the run summary";
    EXPECT_NE(log.find("end of program"), std::string::npos);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log.substr(0, 20000);
}

TEST_F(ProgramLink, AFloodOfClampedTimeAccelerationsCostsAFewLines)
{
    /* ten clients ask 100 000 times each for a time acceleration beyond the range while a batch
     * run simulates: each clamp is counted with the client's refusals, not logged one by one */
    start({"-projectdir", proj.string(), "-tstop", "20", "DemoRun"});
    srvPort = broker.WaitRegistration(30.0);
    ASSERT_GT(srvPort, 0) << readFile(out);
    yt::Client fe;
    ASSERT_EQ(fe.Connect(srvPort), 0);
    ASSERT_EQ(fe.Hello(YUXCK_FrontEnd, 1u << 2, false, false, "watch"), 0);
    yt::Msg m;
    ASSERT_TRUE(fe.WaitFor(m, 60.0, [](const yt::Msg& x) { return isStatus(x, "Running"); })) << readFile(out);

    yt::Bytes flood;
    for (int i = 0; i < 100000; i++) {
        auto body = yt::Bytes().tag("tacc").f64(i % 2 ? 5000 : 1e9).b;
        flood.u32((uint32_t)body.size()).u8(yt::F_AppMsg).u8(0).u16(2).raw(body.data(), body.size());
    }
    std::vector<yt::Client> clients(10);
    for (size_t k = 0; k < clients.size(); k++) {
        ASSERT_EQ(clients[k].Connect(srvPort), 0);
        ASSERT_EQ(clients[k].Hello(YUXCK_Data, 0, false, false, "tacc" + std::to_string(k)), 0);
    }
    double t0 = yt::Now();
    std::vector<std::thread> senders;
    for (auto& c : clients)
        senders.emplace_back([&c, &flood] { c.Raw(flood.b.data(), flood.b.size()); });
    int code = wait(120);
    for (auto& c : clients)
        shutdown(c.Fd, SHUT_RDWR);   /* a sender still blocked returns */
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(code, 0) << readFile(out);
    EXPECT_LT(yt::Now() - t0, 60.0);

    std::string log = logText();
    size_t lines = (size_t)std::count(log.begin(), log.end(), '\n');
    EXPECT_LT(lines, 200u) << log.substr(0, 20000);
    EXPECT_NE(log.find("Time acceleration 1e+09 clamped to 1000"), std::string::npos) << log.substr(0, 20000);
    /* thousands were taken (one line each before): the clients' summaries count them. How many
     * depends on how fast the program takes them within the run's 20 000 cycles. */
    const std::string inAll = " messages refused in all";
    uint64_t counted = 0;
    for (size_t at = 0; (at = log.find(inAll, at)) != std::string::npos; at++) {
        size_t from = log.find_last_of(' ', at - 1) + 1;
        counted += std::stoull(log.substr(from, at - from));
    }
    EXPECT_GE(counted, 1000u) << log.substr(0, 20000);
    EXPECT_NE(log.find("clamped to 1000)"), std::string::npos) << "a count names the clamp";
    /* the run's last lines are there */
    EXPECT_NE(log.find("SIM_END"), std::string::npos) << log.substr(0, 20000);
    EXPECT_NE(log.find("TCPU mean values"), std::string::npos);
    EXPECT_NE(log.find("end of program"), std::string::npos);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log.substr(0, 20000);
}

TEST_F(ProgramLink, TheWorkedExampleOfTheProtocolHolds)
{
    /* the example session of PROTOCOL.md, its bytes taken from the document itself */
    std::string doc = readFile(KS_PROTOCOL_MD);
    size_t at = doc.find("## 12. Example");
    ASSERT_NE(at, std::string::npos);
    at = doc.find("```\n", at) + 4;
    std::istringstream block(doc.substr(at, doc.find("```", at) - at));
    struct Step {
        bool Send;
        std::vector<uint8_t> Bytes;   /* to send */
        int Type = 0;                 /* to wait for, with the tag and the status text of an APPMSG */
        std::string Tag, Text;
    };
    std::vector<Step> steps;
    for (std::string line; std::getline(block, line);) {
        std::istringstream ws(line);
        std::string dir, tok;
        ws >> dir;
        Step st{};
        st.Send = dir == "C->S";
        if (dir == "C->S") {
            while (ws >> tok && tok.size() == 2 && isxdigit((unsigned char)tok[0]) && isxdigit((unsigned char)tok[1]))
                st.Bytes.push_back((uint8_t)std::stoi(tok, nullptr, 16));
            if (!steps.empty() && steps.back().Send) {
                steps.back().Bytes.insert(steps.back().Bytes.end(), st.Bytes.begin(), st.Bytes.end());
                continue;
            }
        } else if (dir == "S->C") {
            ws >> tok;
            st.Type = std::stoi(tok, nullptr, 16);
            if (st.Type == yt::F_AppMsgS) {
                ws >> st.Tag;
                if (st.Tag == "ss2")
                    ws >> st.Text;
            }
        } else {
            continue;
        }
        steps.push_back(st);
    }
    ASSERT_EQ(std::count_if(steps.begin(), steps.end(), [](const Step& x) { return x.Type == yt::F_Data; }), 3);

    start({"-projectdir", proj.string()});
    srvPort = broker.WaitRegistration(30.0);
    ASSERT_GT(srvPort, 0) << readFile(out);
    yt::Client fe;
    ASSERT_EQ(fe.Connect(srvPort), 0);
    for (const Step& st : steps) {
        if (st.Send) {
            fe.Raw(st.Bytes.data(), st.Bytes.size());
            continue;
        }
        yt::Msg m;
        ASSERT_TRUE(fe.WaitFor(m, 60.0, [&](const yt::Msg& x) {
            if (x.Type != st.Type)
                return false;
            if (st.Tag.empty())
                return true;
            return x.Tag() == st.Tag && (st.Text.empty() || isStatus(x, st.Text.c_str()));
        })) << "waiting for 0x" << std::hex << st.Type << " " << st.Tag << " " << st.Text << "\n"
            << readFile(out);
        if (st.Type == yt::F_Data) {
            double t;
            std::vector<double> v;
            ASSERT_TRUE(fe.DecodeData(m, &t, v));
            EXPECT_EQ(v.at(0), t);
        }
        if (st.Tag == "dsse") {
            EXPECT_EQ(m.Body.at(8), '/') << "an absolute path";
        }
    }
    fe.AppMsg(2, yt::TagMsg("quit"));
    EXPECT_EQ(wait(), 0) << readFile(out);
}

TEST_F(ProgramLink, NoYuxRunsWithoutTheLink)
{
    /* an address the server could not use: only "-noyux" gets the run through */
    std::vector<std::string> run = {"-projectdir", proj.string(), "-taccel", "1000", "-tstop", "0.2", "DemoRun"};
    start(run, "YUXLISTENIP=no.such.address");
    EXPECT_EQ(wait(), 1);
    EXPECT_NE(readFile(out).find("YUXLISTENIP"), std::string::npos) << readFile(out);
    run.insert(run.begin(), "-noyux");
    start(run, "YUXLISTENIP=no.such.address");
    EXPECT_EQ(wait(), 0) << readFile(out);
    EXPECT_EQ(broker.WaitRegistration(0.1), 0) << "no registration with -noyux";
}

} // namespace
