// SimNet's init and partner start with their parameter file, the record layouts' size table,
// and the state machine of the master and of the secondaries.
#include "cosim/simnet/simnetInt.h"
#include "cosim/simnet/simnetUdp.h"
#include "cosim/tests/SimNetTestSupport.h"
#include "base/KSThread.h"
#include "core/SimCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Tests set this as the data hook where the start should not complain about a missing vehicle
// function.
void noHook(tSimNet_VhclData*)
{
}

}  // namespace

// Each test gets its own data folder with a Config directory, and a SimNet record reset before and
// after. Most tests go through init(), which writes the parameter file, sets the application's
// number and then calls SimNet_Init; SimNet_StartApps follows where partners, sockets or jobs
// matter.
class SimNetInit : public sntest::LogCapture {
protected:
    fs::path dir;

    void SetUp() override
    {
        sntest::LogCapture::SetUp();
        KSTh_Init();
        SimNet_Clear();
        // Process id and test name together keep test processes that run side by side out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("ks_simnet_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would otherwise bring its old files
        // into this test.
        fs::remove_all(dir);
        fs::create_directories(dir / "Config");
        snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
        SimCore.Dir.ConfigExt[0] = '\0';
        SimCore.Dir.Home[0] = '\0';
        // -1 means that the program was started without the SimNet option. A test that wants
        // SimNet sets a number from 0 up before SimNet_Init.
        SimCore.SimNetId = -1;
        SimCore.State = SCState_Idle;
        AppStartInfo.Screen = 0;
    }
    // SimNet is shut down while the thread layer and the data folder still exist; both go
    // afterwards. The SimCore fields are global to the process and are reset for the tests that
    // follow.
    void TearDown() override
    {
        SimNet_Cleanup();
        KSTh_Cleanup();
        SimCore.SimNetId = -1;
        SimCore.Dir.Data[0] = SimCore.Dir.Log[0] = SimCore.Dir.LogFile[0] = '\0';
        std::error_code ec;
        // With the error code a folder that can't be removed does not throw out of the teardown.
        fs::remove_all(dir, ec);
        sntest::LogCapture::TearDown();
    }
    void params(const std::string& body)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before SimNet_Init reads it.
        std::ofstream(dir / "Config/SimNetParameters") << "#QUORVANT1 - Do not remove this line!\n" << body;
    }
    // The order matters: SimNet_Init reads both the file and SimNetId, so they have to be in place
    // first.
    void init(int id, const std::string& body)
    {
        params(body);
        SimCore.SimNetId = id;
        SimNet_Init();
    }
};


TEST_F(SimNetInit, WithoutTheOptionNothingIsRead)
{
    params("Mode = 3\n");   /* would be an error if read */
    SimNet_Init();
    EXPECT_EQ(SimNet.AppType, SimNet_AppType_None);
    EXPECT_EQ(SimNet_StartApps(), 0);
    EXPECT_EQ(SimNet_IsActive(), 0);
    // Name and role start with values that the call would not produce, so the checks below prove
    // that an inactive SimNet leaves the caller's variables alone. The null pointers stand for
    // values not asked for.
    char name[16] = "unchanged";
    int role = -7;
    SimNet_GetAppInfo(name, sizeof name, &role, nullptr, nullptr, nullptr, 0);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(role, -7);
    EXPECT_TRUE(sntest::lines().empty()) << sntest::allLines();
}

TEST_F(SimNetInit, ParameterTable)
{
    // Each row starts SimNet as application id with the given file. Texts in lines must appear in
    // the log, texts in absent must not. For 150 vehicles nAlloc becomes 100, and only application
    // 0 reports the limit. Application numbers run from 0 to nEgoVhcls - 1: 5 is refused with five
    // vehicles, and 0 is refused with none. Without nEgoVhcls one application is assumed.
    struct Row {
        int id;
        const char* file;
        int active;
        int nAlloc;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    } rows[] = {
        {0, "Mode = 3\n", 0, 0,
         {"SimNet: Value '3' is not valid for parameter 'Mode'!", "-> Possible values are:",
          "   - '1' for Shared Memory mode (simulation on a single system)",
          "   - '2' for Ethernet UDP mode (simulation on multiple systems)"}, {}},
        {0, "Mode = 1\nnEgoVhcls = 150\n", 1, 100, {"SimNet00: Parameter 'nEgoVhcls' is limited to 100!"}, {}},
        {1, "Mode = 1\nnEgoVhcls = 150\n", 1, 100, {}, {"is limited to"}},
        {5, "Mode = 2\nnEgoVhcls = 5\n", 0, 0,
         {"SimNet05: Committed AppID exceeds number of ego vehicles set in 'SimNetParameters'!"}, {}},
        {0, "Mode = 1\nnEgoVhcls = 0\n", 0, 0, {"Committed AppID exceeds"}, {}},
        {0, "Mode = 2\n", 1, 1, {}, {"ERROR"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        // The captured lines pile up over the rows; without the clear, a text from an earlier row
        // could satisfy or break this one.
        sntest::lines().clear();
        init(r.id, r.file);
        EXPECT_EQ(SimNet_IsActive(), r.active);
        EXPECT_EQ(SimNet.nAlloc, r.nAlloc);
        for (const auto& l : r.lines)
            EXPECT_TRUE(sntest::logged(l)) << l << "\n" << sntest::allLines();
        for (const auto& l : r.absent)
            EXPECT_FALSE(sntest::logged(l)) << l << "\n" << sntest::allLines();
        // Each row ends with a cleanup, so the next SimNet_Init doesn't start on top of an active
        // record.
        SimNet_Cleanup();
    }
}

TEST_F(SimNetInit, OwnEnvironmentVariablesAreSet)
{
    // The variable might come from the environment the test was started in; removed first, it can
    // only be set by SimNet_Init.
    unsetenv("KS_SN_VAR");
    // A name and its value are separated by a tab, so "value 1" keeps its blank. The entry without
    // a tab has no value and sets nothing, and the block of SimNet00 is not for application 1.
    init(1, "Mode = 2\nnEgoVhcls = 2\nDebug = 1\nSimNet01.EnvVar:\n\tKS_SN_VAR\tvalue 1\n\tKS_SN_NOTAB\n"
            "SimNet00.EnvVar:\n\tKS_SN_OTHER\tx\n");
    ASSERT_NE(getenv("KS_SN_VAR"), nullptr);
    EXPECT_STREQ(getenv("KS_SN_VAR"), "value 1");
    EXPECT_EQ(getenv("KS_SN_NOTAB"), nullptr);
    EXPECT_EQ(getenv("KS_SN_OTHER"), nullptr);   /* another application's */
    EXPECT_TRUE(sntest::logged("SimNet01: EnvVar - KS_SN_VAR=value 1")) << sntest::allLines();
    // The environment and the instance name outlive the SimNet record, so the test takes both back
    // itself.
    unsetenv("KS_SN_VAR");
    SimCore_SetInstance("");
}

TEST_F(SimNetInit, MissingFileSwitchesSimNetOff)
{
    // params() is not called: the Config directory exists, but the file in it doesn't.
    SimCore.SimNetId = 0;
    SimNet_Init();
    EXPECT_TRUE(sntest::logged("SimNet00: Cannot read SimNetParameters file!")) << sntest::allLines();
    EXPECT_TRUE(sntest::logged("SimNet will be disabled."));
    EXPECT_EQ(SimNet_IsActive(), 0);
    // Once switched off, starting the partners is no error: the call returns 0, just as it does
    // without the option.
    EXPECT_EQ(SimNet_StartApps(), 0);
}

TEST_F(SimNetInit, SecondaryIdentity)
{
    init(2, "Mode = 2\nnEgoVhcls = 3\n");
    // The role begins as "x", so the empty string found later shows that the call wrote it. No
    // test run has assigned a role at this point.
    char name[16], role[8] = "x";
    int type = 0, id = -1, n = 0;
    SimNet_GetAppInfo(name, sizeof name, &type, &id, &n, role, sizeof role);
    // The name is built from the number with two digits, and the same text becomes the instance
    // name of the core.
    EXPECT_STREQ(name, "SimNet02");
    EXPECT_STREQ(SimCore_GetInstance(), "SimNet02");
    EXPECT_EQ(type, SimNet_AppType_Slave);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(role, "");
    SimCore_SetInstance("");
}

TEST_F(SimNetInit, UdpPortsByApplicationAndSizeTable)
{
    init(0, "Mode = 2\nnEgoVhcls = 3\nDebug = 9\n");
    // No data hook is set here on purpose: the missing vehicle function is logged, yet the start
    // still succeeds.
    ASSERT_EQ(SimNet_StartApps(), 0) << sntest::allLines();
    EXPECT_TRUE(sntest::logged("SimNet: Vehicle function pointer not set!"));
    ASSERT_NE(SimNet.Rx, nullptr);
    // Without port parameters the ports go up by ten with the application number: 16670 for 0,
    // 16680 for 1 and 16690 for 2. Application 0 receives on its own port and sends to those of
    // the others.
    EXPECT_EQ(udp_GetPort(SimNet.Rx), 16670);
    EXPECT_EQ(udp_GetSenderPort(SimNet.Sender[1]), 16680);
    EXPECT_EQ(udp_GetSenderPort(SimNet.Sender[2]), 16690);
    EXPECT_EQ(SimNet.QueueLength, 16);
    EXPECT_STREQ(KSCJob_GetName(SimNet.JobIn), "Sim_In");
    EXPECT_STREQ(KSCJob_GetName(SimNet.JobOut), "Sim_Out");
    // The line end belongs to the searched text, so that a size such as 10 or 16 is not taken for
    // 1.
    EXPECT_TRUE(sntest::logged("sizeof(tSimNet_Mode)              = 1\n")) << sntest::allLines();
    // These sizes are the layout that the applications exchange. Changing a field in one of these
    // records changes its number here, and programs built with different layouts could no longer
    // read each other's data.
    for (const char* l : {"sizeof(tSimNet_SimParams)         = 3224", "sizeof(tSimNet_SMElm_Share)       = 96168",
                          "sizeof(tSimNet_Msg_M2S_Simulate)  = 46668", "sizeof(tSimNet_Union_Msg)         = 46668",
                          "sizeof(tSimNet_Msg_S2MS_Simulate) = 660"})
        EXPECT_TRUE(sntest::logged(l)) << l;
    // A type added to the size table or taken out of it has to be reflected in this count.
    EXPECT_EQ(SimNet_nTypeSizes, 33);
}

TEST_F(SimNetInit, ReceiverThatCannotOpenSwitchesSimNetOff)
{
    // A UDP port has 16 bits, so 70000 is above the highest one, 65535, and the receiver can't be
    // opened. Names under .invalid are reserved and never resolve, which makes the sender fail as
    // well.
    init(0, "Mode = 2\nnEgoVhcls = 2\nSimNet00.Port = 70000\nSimNet01.Address = no-such-host.invalid\n");
    SimNet_SetDataSetHook(noHook);
    EXPECT_LT(SimNet_StartApps(), 0);
    EXPECT_TRUE(sntest::logged("SimNet00: Can't receive on UDP port 70000!")) << sntest::allLines();
    EXPECT_EQ(SimNet_IsActive(), 0);
    // The second half needs a fresh start; it keeps the unknown partner address but leaves out the
    // bad port.
    SimNet_Cleanup();
    /* a missing sender is a warning only */
    sntest::lines().clear();
    init(0, "Mode = 2\nnEgoVhcls = 2\nSimNet01.Address = no-such-host.invalid\n");
    EXPECT_EQ(SimNet_StartApps(), 0);
    EXPECT_TRUE(sntest::logged("WARNING")) << sntest::allLines();
    // A sender that could not be opened stays as a null entry while SimNet remains active, so code
    // that sends has to allow for null.
    EXPECT_EQ(SimNet.Sender[1], nullptr);
    EXPECT_EQ(SimNet_IsActive(), 1);
}

TEST_F(SimNetInit, PartnerThatIsNoExecutableFailsTheStart)
{
    init(0, "Mode = 1\nnEgoVhcls = 2\nAppPath = " + (dir / "nothing-here").string() + "\n");
    SimNet_SetDataSetHook(noHook);
    // The file was never created. Unlike a receiver that can't open, this failure is reported
    // through the return value alone and doesn't switch SimNet off.
    EXPECT_EQ(SimNet_StartApps(), -3);
    EXPECT_TRUE(sntest::logged("SimNet00: '" + (dir / "nothing-here").string() + "' is not executable!"))
        << sntest::allLines();
    EXPECT_EQ(SimNet_IsActive(), 1);   /* the mode stays; the system start fails */
}

TEST_F(SimNetInit, PartnersGetTheirIdAndLogFile)
{
    /* a partner that only writes down its arguments */
    const fs::path script = dir / "partner.sh";
    // The script writes one argument per line. The first is -SimNet and the second the two-digit
    // number, so $2 makes partner 02 write to args_02 and keeps the partners' files apart.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << dir.string() << "/args_$2\"\n";
    // The start refuses a partner file that is not executable, so the script needs the execute
    // permission.
    fs::permissions(script, fs::perms::owner_all);
    // The name's extension decides whether a partner gets its own log file: Run.log becomes
    // Run_SimNet02.log, the application name going in before the dot. Runlog has no dot, so only
    // the directory is passed on.
    struct Row {
        const char* logFile;
        std::vector<std::string> expect;   /* arguments of partner 02 */
    } rows[] = {
        {"Run.log", {"-SimNet", "02", "-logdir", dir.string(), "-logfile", "Run_SimNet02.log"}},
        {"Runlog", {"-SimNet", "02", "-logdir", dir.string()}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.logFile);
        // The second row must not read the arguments that the first one left behind.
        fs::remove(dir / "args_02");
        snprintf(SimCore.Dir.Log, sizeof SimCore.Dir.Log, "%s", dir.c_str());
        snprintf(SimCore.Dir.LogFile, sizeof SimCore.Dir.LogFile, "%s/%s", dir.c_str(), r.logFile);
        init(0, "Mode = 1\nnEgoVhcls = 3\nAppPath = " + script.string() + "\n");
        SimNet_SetDataSetHook(noHook);
        ASSERT_EQ(SimNet_StartApps(), 0) << sntest::allLines();
        // Three vehicles make three applications. The master is one of them, which leaves partners
        // 01 and 02 to start.
        ASSERT_EQ(SimNet.PartnerPid.size(), 2u);
        for (int pid : SimNet.PartnerPid) {
            int code = -1;
            // Waiting for the exit ensures that the argument file is complete before it is read;
            // ten seconds bound the wait.
            EXPECT_EQ(Plat_WaitProcess(pid, 10, &code), 0);
            EXPECT_EQ(code, 0);
        }
        // These processes have ended and been waited for, so their ids are dropped before
        // SimNet_Cleanup runs.
        SimNet.PartnerPid.clear();
        std::ifstream in(dir / "args_02");
        std::vector<std::string> args;
        for (std::string l; std::getline(in, l);)
            args.push_back(l);
        EXPECT_EQ(args, r.expect);
        SimNet_Cleanup();
    }
}

/* The state machine over a record set up by hand: two applications. */
class SimNetStates : public sntest::LogCapture {
protected:
    // No file, socket or region is opened; the tests fill in the fields that the state machine
    // reads and call its functions directly.
    void SetUp() override
    {
        sntest::LogCapture::SetUp();
        SimNet_Clear();
        SimNet.nAlloc = 2;
        SimNet.App.assign(2, tSimNetApp{});
        SimNet.Role.assign(2, 0);
        snprintf(SimNet.App[0].Name, 16, "SimNet00");
        snprintf(SimNet.App[1].Name, 16, "SimNet01");
        SimNet.SimParams.nApps = 2;
        SimNet.Mode = SimNet_Mode_UDP;
    }
    void TearDown() override
    {
        SimNet_Clear();
        SimCore.State = SimCore.NextState = SCState_Idle;
        sntest::LogCapture::TearDown();
    }
    // Must come after SetUp has sized App, as the own name is taken from its first entry.
    void asMaster()
    {
        SimNet.AppType = SimNet_AppType_Master;
        SimNet.AppID = 0;
        SimNet.AppName = SimNet.App[0].Name;
    }
};


TEST_F(SimNetStates, MasterStateTable)
{
    // A row gives the state before, the core states of master and partner, and the state expected
    // after one update. A null line means that the log is not looked at. For example, Idle goes to
    // StartSim once simStart is 2, while in Init a partner still in SCState_Start holds the change
    // to Idle back. After Stopped even two idle cores don't lead back to Idle.
    struct Row {
        int mode;
        int from;
        int masterCore;
        int otherCore;
        int simStart;
        int to;
        const char* line;
    } rows[] = {
        {2, SimNet_State_Idle, SCState_Idle, SCState_Init, 0, SimNet_State_Init, nullptr},
        {2, SimNet_State_Idle, SCState_Idle, SCState_Unknown, 0, SimNet_State_Init, nullptr},
        {2, SimNet_State_Init, SCState_Idle, SCState_Idle, 0, SimNet_State_Idle, nullptr},
        {2, SimNet_State_Init, SCState_StartWait, SCState_Idle, 0, SimNet_State_Idle, nullptr},
        {2, SimNet_State_Init, SCState_Idle, SCState_Start, 0, SimNet_State_Init, nullptr},
        {2, SimNet_State_Idle, SCState_StartSim, SCState_Idle, 2, SimNet_State_StartSim, nullptr},
        {2, SimNet_State_StartSim, SCState_StartLastCycle, SCState_StartLastCycle, 0, SimNet_State_Simulate, nullptr},
        {2, SimNet_State_StartSim, SCState_StartSim, SCState_End, 0, SimNet_State_End,
         "SimNet00: Simulation stopped by slave application 'SimNet01'."},
        {2, SimNet_State_Simulate, SCState_End, SCState_Simulate, 0, SimNet_State_End, nullptr},
        {2, SimNet_State_Simulate, SCState_Pause, SCState_Simulate, 0, SimNet_State_Pause, nullptr},
        {2, SimNet_State_Pause, SCState_Simulate, SCState_Pause, 0, SimNet_State_Simulate, nullptr},
        {2, SimNet_State_End, SCState_Idle, SCState_StartWait, 0, SimNet_State_End, nullptr},
        {2, SimNet_State_End, SCState_Idle, SCState_Simulate, 0, SimNet_State_End, nullptr},
        {2, SimNet_State_End, SCState_EndClean, SCState_EndIdleGet, 0, SimNet_State_EndWait, nullptr},
        {2, SimNet_State_EndWait, SCState_Idle, SCState_Idle, 0, SimNet_State_Idle, nullptr},
        {1, SimNet_State_Simulate, SCState_Simulate, SCState_ShutDown, 0, SimNet_State_Stopped,
         "SimNet: Application 'SimNet01' has been stopped."},
        {1, SimNet_State_Stopped, SCState_Idle, SCState_Idle, 0, SimNet_State_Stopped, nullptr},
        {1, SimNet_State_StartSim, SCState_StartSim, SCState_End, 0, SimNet_State_End, "Right-click to change Session Log."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "from " << SimNet_StateName(r.from) << " master "
                                        << SimCore_StateName(r.masterCore) << " other " << SimCore_StateName(r.otherCore));
        sntest::lines().clear();
        asMaster();
        SimNet.Mode = (tSimNet_Mode)r.mode;
        // simnet_StateUpdate changes CfgState, so each row sets its inputs again and doesn't
        // depend on the one before it.
        SimNet.CfgState = (tSimNet_State)r.from;
        SimNet.SimStart = (tSimNet_SimStart)r.simStart;
        SimCore.State = (tSCState)r.masterCore;
        SimNet.App[1].Basic.SCState = r.otherCore;
        int idx = -1;
        simnet_StateUpdate(&idx);
        EXPECT_EQ((int)SimNet.CfgState, r.to) << SimNet_StateName(SimNet.CfgState);
        if (r.line) {
            EXPECT_TRUE(sntest::logged(r.line)) << sntest::allLines();
        }
    }
    // Stopped has no name of its own, so the trace of the row that starts from it also reads
    // "Unknown".
    EXPECT_STREQ(SimNet_StateName(SimNet_State_Stopped), "Unknown");
}

TEST_F(SimNetStates, SecondaryFollowsTheMaster)
{
    SimNet.AppType = SimNet_AppType_Slave;
    SimNet.AppID = 1;
    SimNet.AppName = SimNet.App[1].Name;
    // received is the master's state, core the secondary's own state, and next what the core is
    // asked to do. The last row shows the limit: a pause received while the core is idle requests
    // nothing.
    struct Row {
        int received;
        int core;
        int next;   /* requested core state afterwards */
    } rows[] = {
        {SimNet_State_Pause, SCState_Simulate, SCState_Pause},
        {SimNet_State_Simulate, SCState_Pause, SCState_Simulate},
        {SimNet_State_End, SCState_Simulate, SCState_End},
        {SimNet_State_End, SCState_Pause, SCState_End},
        {SimNet_State_Pause, SCState_Idle, SCState_Idle},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << SimNet_StateName(r.received) << " / " << SimCore_StateName(r.core));
        // NextState starts equal to State, so a row without a request can be told from one with a
        // request.
        SimCore.State = SimCore.NextState = (tSCState)r.core;
        SimNet.State = (tSimNet_State)r.received;
        simnet_StateUpdate(nullptr);
        EXPECT_EQ(SimNet.CfgState, SimNet.State);   /* a secondary copies the received state */
        // Following is a separate step after the update: simnet_StateUpdate only takes over the
        // state, and simnet_FollowState turns it into a request to the core.
        simnet_FollowState();
        EXPECT_EQ((int)SimCore.NextState, r.next);
    }
    /* Idle with the own core idle gives the role back */
    SimCore.State = SimCore.NextState = SCState_Idle;
    // The flag is set by hand so that the check below sees it being cleared.
    SimNet.Role[1] = 1;
    SimNet.State = SimNet_State_Idle;
    simnet_FollowState();
    EXPECT_EQ(SimNet.Role[1], 0);
}

TEST(SimNetMsg, ReceivedMessagesAreCheckedBeforeUse)
{
    // Builds a message of exactly len bytes, zero apart from the header at its start. len must be
    // at least the size of the header, as the header is copied in whole.
    auto msg = [](uint32_t appId, int msgId, int appType, int len, int scState = SCState_Idle) {
        std::vector<unsigned char> m((size_t)len, 0);
        tSimNet_Msg_Hdr h{};
        h.Basic.SCState = scState;
        memcpy(h.Magic, "SimNet\0\0", 8);
        h.AppID = appId;
        h.MsgID = (uint8_t)msgId;
        h.AppType = (uint8_t)appType;
        memcpy(m.data(), &h, sizeof h);
        return m;
    };
    // expect is the message number when the message is accepted and -1 when it is refused. The
    // checks run for two applications and three traffic objects, so message 5 needs 668 + 148 * 3
    // + 16 = 1128 bytes and is refused with 1127. For message 6 the needed size depends on the
    // sender's core state: 348 bytes do while it is idle, but in SCState_StartLastCycle 655 are
    // refused and 660 accepted.
    struct Row {
        std::vector<unsigned char> m;
        int expect;
    } rows[] = {
        {msg(0, 1, 1, 176), 1},
        {msg(0, 1, 1, 175), -1},          /* short */
        {msg(0, 1, 2, 176), -1},          /* the master is no secondary */
        {msg(2, 2, 2, 40), -1},           /* no application 2 of two */
        {msg(1, 2, 2, 40), 2},
        {msg(0, 3, 1, 3268 + 2), 3},
        {msg(0, 3, 1, 3268 + 1), -1},
        {msg(0, 5, 1, 668 + 148 * 3 + 16), 5},
        {msg(0, 5, 1, 668 + 148 * 3 + 15), -1},
        {msg(1, 6, 2, 348), 6},
        {msg(1, 6, 2, 348 + 3 * 156), -1},   /* three trailers */
        {msg(1, 6, 2, 655, SCState_StartLastCycle), -1},
        {msg(1, 6, 2, 660, SCState_StartLastCycle), 6},
        {msg(1, 11, 2, 44), -1},
        {msg(1, 10, 2, 48), 10},
        {msg(1, 10, 2, 47), -1},
        {msg(1, 6, 2, 46669), -1},
    };
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
        EXPECT_EQ(simnet_MsgCheck(rows[i].m.data(), (int)rows[i].m.size(), 2, 3, 1), rows[i].expect) << "row " << i;
    /* a user data length beyond its room or beyond the datagram */
    std::vector<unsigned char> u = msg(1, 10, 2, 48 + 4);
    // The length field is at byte 40 and the message has four bytes of data after its first 48.
    // Only 4 agrees with that; 5 and 2000 reach past the end, and -1 is no length.
    for (int32_t n : {4, 5, -1, 2000}) {
        memcpy(u.data() + 40, &n, 4);
        EXPECT_EQ(simnet_MsgCheck(u.data(), (int)u.size(), 2, 0, 0), n == 4 ? 10 : -1) << n;
    }
    std::vector<unsigned char> bad = msg(0, 1, 1, 176);
    // One changed byte in a message otherwise like the first row's is enough for a refusal.
    bad[29] = 'X';
    EXPECT_EQ(simnet_MsgCheck(bad.data(), 176, 2, 0, 0), -1);
}
