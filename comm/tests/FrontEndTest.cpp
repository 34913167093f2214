// The front-end link inside the process: the handler's checks of each message, the routes of
// channels 1 and 5, and the status messages as a client receives them.
#include "YuxClient.h"
#include "comm/Yux.h"
#include "comm/frontEndInt.h"
#include "core/Core.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FrontEnd : public ::testing::Test {
protected:
    /* a project of our own: paths from messages are checked against its folders */
    fs::path proj = fs::temp_directory_path() / ("ks_fe_" + std::to_string(getpid()));

    void SetUp() override
    {
        SimCore_Init();
        Log_Reset();
        SimCore.State = SimCore.NextState = SCState_Idle;
        SimCoreYuxHooks = tSimCoreYuxHooks{};
        SimCore_YuxReset();
        fs::create_directories(proj / "SimOutput/host");
        fs::create_directories(proj / "Data/TestRun");
        fs::create_directories(proj / "Data/Vehicle");
        snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", (proj / "Data").c_str());
        snprintf(SimCore.Dir.SimOutput, sizeof SimCore.Dir.SimOutput, "%s", (proj / "SimOutput").c_str());
        snprintf(SimCore.Dir.Host, sizeof SimCore.Dir.Host, "%s", (proj / "SimOutput/host").c_str());
    }
    void TearDown() override
    {
        SimCoreYuxHooks = tSimCoreYuxHooks{};
        Log_Reset();
        std::error_code ec;
        fs::remove_all(proj, ec);
    }
    static int eval(int ch, std::vector<uint8_t> m, int who = 1)
    {
        return SimCore_YuxMsgEval(ch, (char*)m.data(), (int)m.size(), who);
    }
    static bool logHas(const char* text) { return std::string(Log_MemoryText()).find(text) != std::string::npos; }
};

TEST_F(FrontEnd, SimStartStartsFromIdleWithItsMode)
{
    struct Case {
        int mode;
        unsigned char mc, snap;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {5, 2, 0}, {6, 3, 0}, {7, 0, 1}, {8, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetUp();
        ASSERT_EQ(eval(2, yt::SimStartMsg(2, c.mode, -1, "DemoRun", "me", "sub", "", "var")), 0);
        EXPECT_EQ(SimCore.NextState, SCState_Start);
        EXPECT_STREQ(SimCore.TestRun.Name, "DemoRun");
        EXPECT_STREQ(SimCore.TestRun.User, "me");
        EXPECT_STREQ(SimCore.TestRun.FName, "DemoRun");
        EXPECT_STREQ(SimCore.TestRun.Variation, "var");
        EXPECT_STREQ(SimCore.Dir.SubProject, "sub");
        EXPECT_EQ(SimCore.DStore.Mode, 2);
        EXPECT_EQ(SimCore.DStore.msHistory, -1);
        EXPECT_EQ(AppStartInfo.ModelCheck, c.mc);
        EXPECT_EQ(AppStartInfo.Snapshot, c.snap);
        EXPECT_EQ(Log_nWarn, 0);
    }
}

TEST_F(FrontEnd, SimStartRefusals)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> msg;
        tSCState state;
        const char* log;
    };
    std::vector<uint8_t> good = yt::SimStartMsg(0, 0, 1000, "DemoRun");
    std::vector<uint8_t> noNul = good;
    noNul.pop_back();   /* the variation does not end inside the message */
    const Case cases[] = {
        {"running", good, SCState_Simulate, "Cannot start simulation, must be in state 'Idle' (currently 'Simulate')"},
        {"mode", yt::SimStartMsg(0, 3, 0, "DemoRun"), SCState_Idle, "Unknown mode flag 3 in simstart message"},
        {"storage mode", yt::SimStartMsg(9, 0, 0, "DemoRun"), SCState_Idle, "Unknown storage mode 9"},
        {"last string open", noNul, SCState_Idle, "Malformed 'simstart' message refused"},
        {"fields cut", std::vector<uint8_t>(good.begin(), good.begin() + 13), SCState_Idle, "Malformed 'simstart'"},
        {"tag only", yt::TagMsg("simstart"), SCState_Idle, "Malformed 'simstart'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        SimCore.State = SimCore.NextState = c.state;
        EXPECT_EQ(eval(2, c.msg), 0) << "taken, refused";
        EXPECT_EQ(SimCore.NextState, c.state);
        EXPECT_TRUE(logHas(c.log)) << Log_MemoryText();
        EXPECT_EQ(Log_nWarn, 1);
        EXPECT_EQ(Log_nError, 0);
    }
    /* every cut of a good message is refused without reading past it */
    for (size_t n = 8; n < good.size(); n++) {
        SetUp();
        std::vector<uint8_t> cut(good.begin(), good.begin() + (ptrdiff_t)n);
        EXPECT_EQ(eval(2, cut), 0);
        EXPECT_EQ(SimCore.NextState, SCState_Idle) << n;
    }
}

TEST_F(FrontEnd, PathsFromMessagesStayInsideTheProject)
{
    /* a symbolic link inside the result folder that leads out of it */
    fs::path outside = proj / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, proj / "SimOutput/host/link");
    struct Case {
        const char* what;
        std::vector<uint8_t> msg;
        const char* log;
    };
    const Case cases[] = {
        {"subfolder up", yt::SimStartMsg(0, 0, -1, "DemoRun", "me", "../x"), "output subfolder '../x'"},
        {"subfolder up inside", yt::SimStartMsg(0, 0, -1, "DemoRun", "me", "a/../../x"), "output subfolder"},
        {"subfolder absolute", yt::SimStartMsg(0, 0, -1, "DemoRun", "me", (outside / "abs").string()),
         "output subfolder"},
        {"subfolder backslash up", yt::SimStartMsg(0, 0, -1, "DemoRun", "me", "a\\..\\..\\x"), "output subfolder"},
        {"subfolder through a link", yt::SimStartMsg(0, 0, -1, "DemoRun", "me", "link/x"), "output subfolder 'link/x'"},
        {"test run up", yt::SimStartMsg(0, 0, -1, "../../../etc/passwd"), "test run '../../../etc/passwd'"},
        {"test-run file absolute", yt::SimStartMsg(0, 0, -1, "DemoRun", "me", "", "/etc/passwd"), "test-run file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log_Reset();
        EXPECT_EQ(eval(2, c.msg), 0);
        EXPECT_EQ(SimCore.NextState, SCState_Idle);
        EXPECT_TRUE(logHas(c.log)) << Log_MemoryText();
        EXPECT_TRUE(logHas("must be a path inside"));
    }
    EXPECT_TRUE(fs::is_empty(outside));

    /* a folder below the result folder is fine, also through a link that stays inside */
    fs::create_directory_symlink(proj / "SimOutput/host", proj / "SimOutput/host/self");
    ASSERT_EQ(eval(2, yt::SimStartMsg(0, 0, -1, "Sub/DemoRun", "me", "self/a/b")), 0);
    EXPECT_EQ(SimCore.NextState, SCState_Start);
    EXPECT_EQ(std::string(SimCore.Dir.Output), (proj / "SimOutput/host/self/a/b").string());

    /* restart: the working directory below the program's own (a refused restart does nothing) */
    for (const char* dir : {"/tmp", "../elsewhere", "a/../../b"}) {
        Log_Reset();
        EXPECT_EQ(eval(2, yt::Bytes().tag("restart").i32(-1).cstr(dir).cstr("").b), 0);
        EXPECT_TRUE(logHas("Restart refused, working directory")) << dir;
        EXPECT_FALSE(logHas("Restart requested")) << dir;
    }

    /* reco: the vehicle data set below Data/Vehicle */
    SimCore.State = SimCore.NextState = SCState_Simulate;
    EXPECT_EQ(eval(2, yt::Bytes().tag("reco").f64(0).f64(0).cstr("../../Car").b), 0);
    EXPECT_EQ(SimCore.Reco.Active, 0);
    EXPECT_TRUE(logHas("vehicle data set '../../Car'"));
}

TEST_F(FrontEnd, RunControlMessages)
{
    /* tacc: only while simulating or paused */
    EXPECT_EQ(eval(2, yt::Bytes().tag("tacc").f64(5).b), 0);
    EXPECT_EQ(SimCore.TAccel, 1);
    EXPECT_TRUE(logHas("Time acceleration can't be changed in state 'Idle'"));
    SimCore.State = SimCore.NextState = SCState_Simulate;
    EXPECT_EQ(eval(2, yt::Bytes().tag("tacc").f64(5).b), 0);
    EXPECT_EQ(SimCore.TAccel, 5);
    struct TAccCase {
        double value, expect;
        tSCState next;
        const char* log;   /* the clamp line, or NULL */
    };
    const TAccCase taccs[] = {
        {0.005, 0.005, SCState_Pause, nullptr},
        {0.01, 0.01, SCState_Pause, nullptr},
        {0, 0.001, SCState_Pause, "Time acceleration 0 clamped to 0.001"},
        {-3, 0.001, SCState_Pause, "Time acceleration -3 clamped to 0.001"},
        {0.0005, 0.001, SCState_Pause, "clamped to 0.001"},
        {5000, 1000, SCState_Simulate, "Time acceleration 5000 clamped to 1000"},
        {0.02, 0.02, SCState_Simulate, nullptr},
    };
    for (const TAccCase& c : taccs) {
        SCOPED_TRACE(c.value);
        Log_Reset();
        SimCore.State = SimCore.NextState = SCState_Simulate;
        EXPECT_EQ(eval(2, yt::Bytes().tag("tacc").f64(c.value).b), 0);
        EXPECT_EQ(SimCore.TAccel, c.expect);
        EXPECT_EQ(SimCore.NextState, c.next);
        if (c.log) {
            EXPECT_TRUE(logHas(c.log)) << Log_MemoryText();
        }
        EXPECT_EQ(Log_nWarn, 0);
    }
    SimCore.TAccel = 5;
    for (double bad : {(double)NAN, (double)INFINITY, -(double)INFINITY}) {
        EXPECT_EQ(eval(2, yt::Bytes().tag("tacc").f64(bad).b), 0);
        EXPECT_EQ(SimCore.TAccel, 5) << bad << ": refused";
    }
    EXPECT_EQ(eval(2, yt::Bytes().tag("tacc").u32(1).b), 0) << "cut: refused";
    SimCore.State = SimCore.NextState = SCState_Simulate;

    /* reco: refused while a model check is requested, then accepted */
    SimCore.NextState = SCState_Simulate;
    AppStartInfo.ModelCheck = 1;
    auto reco = yt::Bytes().tag("reco").f64(2.5).f64(-1).cstr("OtherCar").b;
    EXPECT_EQ(eval(2, reco), 0);
    EXPECT_EQ(SimCore.Reco.Active, 0);
    AppStartInfo.ModelCheck = 0;
    EXPECT_EQ(eval(2, reco), 0);
    EXPECT_EQ(SimCore.Reco.Active, 1);
    EXPECT_EQ(SimCore.Reco.dx, 2.5);
    EXPECT_EQ(SimCore.Reco.dy, -1);
    EXPECT_STREQ(SimCore_RecoVehicle(), "OtherCar");
    EXPECT_EQ(SimCore.NextState, SCState_End);   /* the run ends and starts again reconfigured */
    EXPECT_EQ(eval(2, yt::Bytes().tag("reco").f64(NAN).f64(0).b), 0);

    /* Stop ends the run */
    SimCore.NextState = SCState_Simulate;
    EXPECT_EQ(eval(2, yt::TagMsg("Stop")), 0);
    EXPECT_EQ(SimCore.NextState, SCState_End);
    EXPECT_EQ(Log_nError, 0);
}

TEST_F(FrontEnd, MessageDecoders)
{
    tFERestart r;
    auto restart = yt::Bytes().tag("restart").i32(2).cstr("/tmp").cstr("/bin/evil").cstr("-v").cstr("Run").b;
    ASSERT_EQ(feParseRestart((char*)restart.data(), (int)restart.size(), &r), 0);
    EXPECT_EQ(r.WorkDir, "/tmp");
    EXPECT_EQ(r.Program, "/bin/evil");
    ASSERT_EQ(r.Args.size(), 2u);
    EXPECT_EQ(r.Args[1], "Run");
    for (auto bad : {yt::Bytes().tag("restart").i32(3).cstr("/tmp").cstr("").cstr("a").b,
                     yt::Bytes().tag("restart").i32(-2).cstr("").cstr("").b,
                     yt::Bytes().tag("restart").i32(0x7fffffff).cstr("").cstr("").b,
                     yt::Bytes().tag("restart").i32(0).cstr("/tmp").b})
        EXPECT_EQ(feParseRestart((char*)bad.data(), (int)bad.size(), &r), -1);

    struct Startup {
        std::vector<uint8_t> msg;
        int rv;
    };
    const Startup startups[] = {
        {yt::Bytes().tag("startup").cstr("").b, 0},
        {yt::Bytes().tag("startup").cstr("k").cstr("v").cstr("k2").cstr("").cstr("").b, 0},
        {yt::Bytes().tag("startup").cstr("k").cstr("v").b, -1},          /* no empty key at the end */
        {yt::Bytes().tag("startup").cstr("k").raw("v", 1).b, -1},        /* value runs out */
        {yt::Bytes().tag("startup").b, -1},
    };
    for (const Startup& s : startups)
        EXPECT_EQ(feCheckStartup((char*)s.msg.data(), (int)s.msg.size()), s.rv);

    tFEGPURegister g;
    auto reg = yt::Bytes().u16(1003).u16(2210).i32(4).i32(4).cstr("render1").b;
    ASSERT_EQ(feParseGPURegister((char*)reg.data(), (int)reg.size(), &g), 0);
    EXPECT_EQ(g.Host, "render1");
    EXPECT_EQ(g.Port, 2210);
    reg.pop_back();
    EXPECT_EQ(feParseGPURegister((char*)reg.data(), (int)reg.size(), &g), -1);
    tFEStartSync s;
    auto sync = yt::Bytes().u16(1001).u16(1).u16(25).b;
    ASSERT_EQ(feParseStartSync((char*)sync.data(), (int)sync.size(), &s), 0);
    EXPECT_EQ(s.Cmd, 1);
    EXPECT_EQ(s.Tenths, 25);
    sync[3] = 2;
    EXPECT_EQ(feParseStartSync((char*)sync.data(), (int)sync.size(), &s), -1);
}

struct HookLog {
    int viewer = 0, results = 0, logs = 0, reg = 0, instr = 0, info = 0;
    int resultRv = 0;
} hooks;

TEST_F(FrontEnd, RoutesOfChannelsOneAndFive)
{
    auto id = [](int v) { return yt::Bytes().u16((uint16_t)v).u16(0).b; };
    /* without the subsystems the routes take nothing */
    for (int v : {1000, 1004, 1006, 1003})
        EXPECT_EQ(eval(1, id(v)), -1) << v;
    EXPECT_EQ(eval(5, id(1000)), -1);
    EXPECT_EQ(eval(1, id(18)), -1);
    EXPECT_EQ(eval(2, yt::TagMsg("nosuch")), -1);
    EXPECT_EQ(eval(2, {1, 2, 3}), -1);
    EXPECT_EQ(eval(1, {1}), -1);

    hooks = HookLog{};
    SimCoreYuxHooks.Anim_ViewerRequest = [](int) { hooks.viewer++; };
    SimCoreYuxHooks.GPUSensor_RecvResult = [](int, const char*, int) { hooks.results++; return hooks.resultRv; };
    SimCoreYuxHooks.GPUSensor_RecvLog = [](int, const char*, int) { hooks.logs++; return 0; };
    SimCoreYuxHooks.GPUSensor_Register = [](const char* host, int port, int, int client, int type) {
        hooks.reg += std::string(host) == "h" && port == 7 && client == 3 && type == 4;
        return 0;
    };
    SimCoreYuxHooks.Anim_SendInstrMsg = [](int, const char*, int) { hooks.instr++; };
    SimCoreYuxHooks.GPUSensor_StoreInfo = [](int, const char*, int) { hooks.info++; };

    EXPECT_EQ(eval(1, id(1000)), 0);
    EXPECT_EQ(hooks.viewer, 0) << "no test run yet";
    snprintf(SimCore.TestRun.Name, sizeof SimCore.TestRun.Name, "DemoRun");
    EXPECT_EQ(eval(1, id(1000)), 0);
    EXPECT_EQ(hooks.viewer, 1);
    for (int v : {1004, 1005, 1007, 1009, 1011})
        EXPECT_EQ(eval(1, id(v)), 0);
    hooks.resultRv = 1;
    EXPECT_EQ(eval(1, id(1004)), -1) << "the handler failed";
    for (int v : {1006, 1008, 1010, 1012, 1013})
        EXPECT_EQ(eval(1, id(v)), 0);
    EXPECT_EQ(eval(1, yt::Bytes().u16(1003).u16(7).i32(1).i32(4).cstr("h").b, 3), 0);
    EXPECT_EQ(eval(5, id(1000)), 0);
    EXPECT_EQ(eval(2, yt::Bytes().tag("startup").cstr("a").cstr("b").cstr("").b), 0);
    EXPECT_EQ(eval(2, yt::Bytes().tag("startup").cstr("a").b), 0) << "malformed: refused";
    EXPECT_EQ(hooks.results, 6);
    EXPECT_EQ(hooks.logs, 5);
    EXPECT_EQ(hooks.reg, 1);
    EXPECT_EQ(hooks.instr, 1);
    EXPECT_EQ(hooks.info, 1);

    /* the front end's animation messages: their id, and the bytes after the tag */
    static std::string animGot;
    animGot.clear();   /* the test run again (--gtest_repeat) starts empty */
    EXPECT_EQ(eval(2, yt::Bytes().tag("ifkval").cstr("k").b), -1) << "without the animation link";
    SimCoreYuxHooks.Anim_FrontEndMsg = [](int id, const char* body, int len) {
        animGot += std::to_string(id) + ":" + std::string(body, size_t(len)) + ";";
    };
    EXPECT_EQ(eval(2, yt::Bytes().tag("ifnval").raw("ab", 2).b), 0);
    EXPECT_EQ(eval(2, yt::Bytes().tag("ifkval").b), 0);
    EXPECT_EQ(eval(2, yt::Bytes().tag("ifkvalt").cstr("x").b), 0);
    EXPECT_EQ(animGot, std::string("50:ab;51:;52:x\0;", 16));
    SimCoreYuxHooks.Anim_FrontEndMsg = nullptr;

    /* start synchronisation only while starting */
    auto busy = yt::Bytes().u16(1001).u16(1).u16(30).b;
    EXPECT_EQ(eval(1, busy, 4), 0);
    EXPECT_TRUE(AnmWait_AllReady()) << "ignored in Idle";
    SimCore.State = SCState_StartWaitAnim;
    EXPECT_EQ(eval(1, busy, 4), 0);
    EXPECT_FALSE(AnmWait_AllReady());
    EXPECT_EQ(eval(1, yt::Bytes().u16(1001).u16(0).u16(0).b, 4), 0);
    EXPECT_TRUE(AnmWait_AllReady());
}

/* The status messages as a front-end client sees them. */
class Statuses : public FrontEnd {
protected:
    yt::Client c;
    void SetUp() override
    {
        FrontEnd::SetUp();
        setenv("YUXPORT", "0", 1);
        ASSERT_EQ(YuxsInit(), 0);
        ASSERT_EQ(c.Connect(YuxsGetPort()), 0);
        yt::Bytes b;
        b.u16(1).u16(0).u32(1u << 2).i32(1).u8(1).u8(0).str16("fe").str16("");
        c.Frame(yt::F_Hello, 0, b.b);
        for (int i = 0; i < 200 && c.Id == 0; i++) {
            YuxsMtPoll(0);
            yt::Msg m;
            if (c.Next(m, 0.005) && m.Type == yt::F_Welcome)
                c.Id = (int)yt::getU32(m.Body.data() + 4);
        }
        ASSERT_NE(c.Id, 0);
    }
    void TearDown() override
    {
        YuxsCleanup(0);
        unsetenv("YUXPORT");
        FrontEnd::TearDown();
    }
    /* polls until a channel-2 message with the tag arrives */
    bool await(const char* tag, yt::Msg& m)
    {
        for (int i = 0; i < 200; i++) {
            YuxsMtPoll(SimCore.Time);
            while (c.Next(m, 0.002))
                if (m.Type == yt::F_AppMsgS && m.Aux == 2 && m.Tag() == tag)
                    return true;
        }
        return false;
    }
};

TEST_F(Statuses, StateTextsAndCounts)
{
    SimCore_YuxStatusText("FATAL ERROR - Application stopped");
    SimCore_YuxStatusText("Eliminate the error and restart the application");
    SimCore.Time = 1.5;
    SimCore_YuxSendStatus();
    yt::Msg m;
    std::vector<std::string> texts;
    for (int k = 0; k < 2; k++) {
        ASSERT_TRUE(await("ss2", m));
        const uint8_t* p = m.Body.data();
        EXPECT_EQ((int)yt::getU32(p + 8), SCState_Idle);
        EXPECT_EQ(yt::getF64(p + 16), 1.5);
        texts.emplace_back((const char*)p + 36);
        EXPECT_EQ(std::string((const char*)p + 36 + texts.back().size() + 1), "Idle");
    }
    EXPECT_EQ(texts[0], "FATAL ERROR - Application stopped");
    EXPECT_EQ(texts[1], "Eliminate the error and restart the application");
    ASSERT_TRUE(await("ss3", m));
    EXPECT_EQ(m.Body.size(), 20u);

    /* a state change gives one at once, the text stays */
    SimCore.State = SCState_Simulate;
    SimCore_YuxSendStatus();
    ASSERT_TRUE(await("ss2", m));
    EXPECT_EQ((int)yt::getU32(m.Body.data() + 8), SCState_Simulate);
    EXPECT_EQ(std::string((const char*)m.Body.data() + 36), "Eliminate the error and restart the application");
    ASSERT_TRUE(await("dss", m));
}

TEST_F(Statuses, MarkersDriverPhaseAndStorageEnd)
{
    yt::Msg m;
    SimCore_YuxSend_DMMarker("M1", 10.5, 2.0, 30.0);
    ASSERT_TRUE(await("dst", m));
    EXPECT_EQ(yt::getF64(m.Body.data() + 8), 10.5);
    EXPECT_EQ(std::string((const char*)m.Body.data() + 32), "M1");

    SimCoreYuxHooks.DriverState = [] { return 4; };
    SimCore_SetDistFunc([] { return 483.25; });   /* the program's source: the vehicle's distance */
    SimCore_YuxSend_DriverPhase(std::string(100, 'p').c_str());
    SimCore_SetDistFunc(nullptr);
    ASSERT_TRUE(await("das", m));
    EXPECT_EQ(yt::getF64(m.Body.data() + 16), 483.25) << "the distance in m";
    EXPECT_EQ((int)yt::getU32(m.Body.data() + 24), 4);
    EXPECT_EQ(std::string((const char*)m.Body.data() + 28).size(), 63u);

    SimCore_YuxSend_DStoreEnd("/x/y.erg");
    ASSERT_TRUE(await("dsse", m));
    EXPECT_EQ(std::string((const char*)m.Body.data() + 8), "/x/y.erg");
}

TEST_F(Statuses, ReconfigurationLastsUntilSimulatingAgain)
{
    SimCore.State = SimCore.NextState = SCState_Simulate;
    ASSERT_EQ(eval(2, yt::Bytes().tag("reco").f64(1).f64(0).b), 0);
    const tSCState states[] = {SCState_Simulate, SCState_Start, SCState_StartWait, SCState_StartSim};
    for (tSCState st : states) {
        SimCore.State = st;
        SimCore_YuxSendStatus();
        EXPECT_EQ(SimCore.Reco.Active, 1) << SimCore_StateName(st);
    }
    SimCore.State = SCState_Simulate;
    SimCore_YuxSendStatus();
    EXPECT_EQ(SimCore.Reco.Active, 0);
}

TEST_F(Statuses, DataDictionaryMirror)
{
    DDict_Init();
    double v = 3.0, v4 = 0.5;
    int32_t gear = 2;
    DDefDouble(nullptr, "A.d", "m", &v, DVA_None);
    DDefDouble4(nullptr, "A.d4", "m", &v4, DVA_None);
    tDDictEntry* g = DDefInt(nullptr, "A.gear", "", &gear, DVA_None);
    DDefFlags(DDefDouble(nullptr, "A.hidden", "", &v, DVA_None), DDICT_FLAG_NOSTORE);
    DDictGetOrPlaceholder("A.later");
    EXPECT_EQ(SimCore_YuxPublishDict(), 0);
    EXPECT_EQ(YuxsMtDictCount(), 3);
    EXPECT_EQ(YuxsMtDictUpdate("A.gear", 0, 0), 0);
    DDictSetRepublishHook(SimCore_YuxRepublishEntry);
    DDefStates(g, 5, 0);
    DDictSetRepublishHook(nullptr);
    yt::Client d;
    ASSERT_EQ(d.Connect(YuxsGetPort()), 0);
    yt::Bytes b;
    b.u16(1).u16(2).u32(0).i32(1).u8(2).u8(0).str16("data").str16("");
    d.Frame(yt::F_Hello, 0, b.b);
    yt::Msg m;
    bool got = false;
    for (int i = 0; i < 200 && !got; i++) {
        YuxsMtPoll(0);
        while (!got && d.Next(m, 0.002))
            got = m.Type == yt::F_Dict;
    }
    ASSERT_TRUE(got);
    ASSERT_EQ(d.Dict.size(), 3u);
    EXPECT_EQ(d.Dict[0].Name, "A.d");
    EXPECT_EQ(d.Dict[1].Type, YUXT_Float);
    EXPECT_EQ(d.Dict[2].nStates, 5);
    DDict_Cleanup();
}

} // namespace
