/* The GPU sensor processes, the raw-signal frame and the ultrasonic sensor. */
#include "sensors/SensorCycle.h"
#include "sensors/Anim.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/RSI.h"
#include "sensors/rsi/USonicRSI.h"

#include "comm/Yux.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "traffic/tests/trafficTestUtil.h"
#include "vehicle/BodyFrame.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

/* ---------------- update cycle ---------------- */

TEST(RSISensorCycle, FirstUpdateAndPeriodTable)
{
    // The due list holds the 0-based indexes of the SensorCycle_Tick calls that are expected to
    // report the sensor as due.
    struct Case { int offset, nCycles, external, ignore; std::vector<int> due; };
    const Case cases[] = {
        {3, 10, 0, 1, {0, 10, 20}},      /* OffsetIgnore: the first Calc */
        {3, 10, 0, 0, {3, 13, 23}},      /* without: the fourth Calc */
        {0, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {0, 5, 1, 0, {}},                /* External never falls due */
    };
    for (const Case& c : cases) {
        tSensorCycle s{};
        // The second argument stays at 40 in each case while the due calls lie nCycles apart, so
        // the period comes from nCycles: with 10 the sensor is due at calls 3, 13 and 23, not 40
        // calls apart. With nCycles 0 it is due at every call.
        ASSERT_EQ(SensorCycle_Init(&s, 40, c.offset, c.nCycles, c.external, c.ignore), 0);
        std::vector<int> due;
        // 25 calls are enough to see the third due call of both ten-cycle cases (20 and 23), which
        // shows that the offset delays the start but does not stretch the period.
        for (int k = 0; k < 25; k++)
            if (SensorCycle_Tick(&s))
                due.push_back(k);
        EXPECT_EQ(due, c.due) << c.offset << " " << c.ignore;
    }
    tSensorCycle s{};
    // The refused arguments are a zero second argument, a negative offset, a negative cycle count
    // and a null object. A zero offset and a zero cycle count stay legal, as the table above
    // shows.
    EXPECT_EQ(SensorCycle_Init(&s, 0, 0, 1, 0, 0), -1);
    EXPECT_EQ(SensorCycle_Init(&s, 10, -1, 1, 0, 0), -1);
    EXPECT_EQ(SensorCycle_Init(&s, 10, 0, -1, 0, 0), -1);
    EXPECT_EQ(SensorCycle_Init(nullptr, 10, 0, 1, 0, 0), -1);
}

TEST(RSIFrame, ColourCodes)
{
    EXPECT_EQ(RSI_ColorCode("Cyan"), 1);
    EXPECT_EQ(RSI_ColorCode("Violet"), 9);
    // The lookup is case-sensitive: the lower-case name gives 0, the same answer as a null
    // pointer, so 0 means that no colour was recognised.
    EXPECT_EQ(RSI_ColorCode("red"), 0);
    EXPECT_EQ(RSI_ColorCode(nullptr), 0);
}

/* ---------------- GPU sensor processes ---------------- */

std::vector<int> upClients;
// Points to the bytes of the last message given to GPUFixture::recv and does not own them. The
// GetLastAppMsgBuf stub hands it out together with lastLen, so the two must be set as a pair.
const void* lastMsg = nullptr;
int lastLen = 0;
// Counts the calls of the WaitIO stub, which lets a test see how long a wait lasted and end it at
// a chosen call.
int waitCalls = 0;

// Replaces the global communication hooks with stubs so that registration, results and waits run
// without a real connection. The original hook table is copied when the fixture object is built,
// which is before SetUp overwrites it, and TearDown writes it back.
struct GPUFixture : ::testing::Test {
    tGPUSensorComm saved = GPUSensorComm;
    void SetUp() override
    {
        upClients.clear();
        waitCalls = 0;
        // The stubs capture nothing and therefore keep their state in the namespace variables. A
        // client counts as connected only while its id is in upClients, so a test that waits for
        // results has to fill that list first.
        GPUSensorComm.IsClientUp = [](int c) {
            for (int u : upClients)
                if (u == c)
                    return 1;
            return 0;
        };
        GPUSensorComm.SetOption = [](int, int) { return 0; };
        GPUSensorComm.WaitIO = [](int) { waitCalls++; return 0; };
        GPUSensorComm.Poll = [](double) { return 0; };
        GPUSensorComm.SetBigAppMsgSize = [](int, int) { return 0; };
        GPUSensorComm.GetLastAppMsgBuf = [](int* len) { *len = lastLen; return lastMsg; };
        // Client 1 alone poses as the front end and any other id as a viewer, which the start-up
        // message test relies on.
        GPUSensorComm.ClientKind = [](int c) { return c == 1 ? int(YUXCK_FrontEnd) : int(YUXCK_Viewer); };
        // Cleanup comes before Init so that no instance from an earlier test stays in the global
        // table. Both run after the stubs are in place.
        SimCore_GPUSensor_Cleanup();
        SimCore_GPUSensor_Init();
        SimCore.State = SimCore.NextState = SCState_Idle;
        SimCore.Time = 0;
        SimCore.CycleNo = 0;
    }
    void TearDown() override
    {
        // The instances are removed while the stubs are still installed, so whatever the cleanup
        // does through the hooks does not reach the real communication layer.
        SimCore_GPUSensor_Cleanup();
        GPUSensorComm = saved;
        SimCore.State = SimCore.NextState = SCState_Idle;
    }
    // Delivers m as a message from the given client: it publishes the bytes for the
    // GetLastAppMsgBuf stub first and then passes the same bytes on. It returns 0 when the result
    // is taken and 1 when it is refused. The stub's pointer refers to m's own storage, so m must
    // live as long as anything reads it.
    static int recv(int client, const std::vector<char>& m)
    {
        lastMsg = m.data();
        lastLen = static_cast<int>(m.size());
        return SimCore_GPUSensor_RecvResult(client, m.data(), lastLen);
    }
};

TEST_F(GPUFixture, RegistrationLimitReRegistrationAndVDS)
{
    trftest::LogLines log;
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(SimCore_GPUSensor_Register("hostA", 11000 + i, i, 10 + i, -1), 0);
    // IDs 0 to 63 fill the table. ID 64 is new and would need a 65th slot, so it is refused with 1
    // and the count stays at 64.
    EXPECT_EQ(SimCore_GPUSensor_Register("hostA", 12000, 64, 200, -1), 1);
    EXPECT_TRUE(log.has("GPUSensor: Max. no. of GPU Sensors (64) is exceeded.", 2));
    EXPECT_TRUE(log.has("SimCore.GPUSensor.Instance: Memory allocation\t\t       \tfailed.", 2));
    EXPECT_EQ(SimCore_GPUSensor_Count(), 64);
    /* same ID and host again: the instance stays, the client id is new */
    tGPUSensor* g = SimCore_GPUSensor_GetInstanceByID(5);
    // The table is still full here, yet this call succeeds because it takes no new slot. The port
    // and the last argument differ from the first registration, so ID and host alone decide that
    // it is the same instance. Client 300 then leads to it.
    ASSERT_EQ(SimCore_GPUSensor_Register("hostA", 1, 5, 300, 1), 0);
    EXPECT_EQ(SimCore_GPUSensor_GetInstanceByYuxID(300), g);
    EXPECT_EQ(SimCore_GPUSensor_Count(), 64);

    SimCore_GPUSensor_Cleanup();
    SimCore_GPUSensor_Init();
    ASSERT_EQ(SimCore_GPUSensor_Register("hostB", 1, 0, 7, GPUType_VDS), 0);
    // An instance registered as GPUType_VDS is not given to another sensor kind, so there is no
    // candidate yet. The next registration passes -1, which leaves the kind open, and that
    // instance (ID 1) is the one assigned.
    EXPECT_EQ(SimCore_GPUSensor_Assign(10, 0, GPUType_USonicRSI), nullptr);
    ASSERT_EQ(SimCore_GPUSensor_Register("hostB", 2, 1, 8, -1), 0);
    tGPUSensor* a = SimCore_GPUSensor_Assign(10, 0, GPUType_USonicRSI);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ID, 1);
    EXPECT_EQ(SimCore_GPUSensor_Assign(10, 0, GPUType_USonicRSI), a);   /* same kind and timing share */
    // Only the timing differs from the shared assignment (20 instead of 10). That calls for an
    // instance of its own, and none is left.
    EXPECT_EQ(SimCore_GPUSensor_Assign(20, 0, GPUType_USonicRSI), nullptr);
}

TEST_F(GPUFixture, ResultPartsAndLogMessages)
{
    trftest::LogLines log;
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 2, 1, 8, -1), 0);
    // Instances are handed out in the order of registration: the first assignment gets client 7
    // and the second gets client 8. The calls of recv below depend on this.
    tGPUSensor* fs = SimCore_GPUSensor_Assign(10, 0, GPUType_FSpace);
    tGPUSensor* us = SimCore_GPUSensor_Assign(20, 0, GPUType_USonicRSI);
    SimCore_GPUSensor_SetResultSize(fs, 30);
    SimCore_GPUSensor_SetResultSize(us, 60);
    ASSERT_EQ(SimCore_GPUSensor_AllocResults(), 0);
    // The size read back can be larger than the size asked for: 60 bytes were requested and 64 are
    // reported.
    EXPECT_EQ(SimCore_GPUSensor_GetResultSize(us), 64u);
    // Three parts of 10 bytes fill the 30-byte result of the FSpace instance: it holds 10, then
    // 20, then 30 and only then changes to Buffering. A fourth part would need 40 bytes and is
    // refused.
    const std::vector<char> part(10, 'x');
    EXPECT_EQ(recv(7, part), 0);
    EXPECT_EQ(recv(7, part), 0);
    EXPECT_NE(fs->State, GPUState_Buffering);
    EXPECT_EQ(recv(7, part), 0);
    EXPECT_EQ(fs->State, GPUState_Buffering);   /* the third part fills it */
    EXPECT_EQ(recv(7, part), 1);                /* no room left */
    EXPECT_TRUE(log.has("GPUSensor 0: Result msg corrupted."));
    EXPECT_EQ(recv(8, part), 0);
    EXPECT_EQ(us->State, GPUState_Buffering);   /* a typed result completes at once */
    // No instance is registered for client 99, so its message is refused.
    EXPECT_EQ(recv(99, part), 1);

    // Pairs a message code with the log kind it must produce: -65 is logged as kind 1, while -59
    // and -70 are logged as kind 2.
    struct Case { int code; int kind; };
    for (const Case c : {Case{-65, 1}, Case{-59, 2}, Case{-70, 2}}) {
        // The message is two leading bytes, the code as 16 bits with the low byte first, then the
        // zero-terminated text. For -65 (0xFFBF) the code bytes are BF FF, so the receiver has to
        // restore the sign to print "(-65)". The prefix in the log comes from the kind assigned to
        // client 8.
        std::vector<char> m = {char(0x03), char(0xEE), char(c.code & 0xff), char((c.code >> 8) & 0xff)};
        for (char ch : std::string("lamp"))
            m.push_back(ch);
        m.push_back(0);
        EXPECT_EQ(SimCore_GPUSensor_RecvLog(8, m.data(), int(m.size())), 0);
        EXPECT_TRUE(log.has("USonicRSI: lamp (" + std::to_string(c.code) + ")", c.kind)) << c.code;
    }
    /* a text without its terminator is not read */
    const char bad[] = {0x03, char(0xEE), 0, 0, 'a', 'b'};
    EXPECT_EQ(SimCore_GPUSensor_RecvLog(8, bad, sizeof bad), 1);
}

TEST_F(GPUFixture, WaitAtCycleBegin)
{
    trftest::LogLines log;
    upClients = {7, 8};
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 2, 1, 8, -1), 0);
    tGPUSensor* a = SimCore_GPUSensor_Assign(10, 0, GPUType_USonicRSI);
    tGPUSensor* b = SimCore_GPUSensor_Assign(20, 0, GPUType_USonicRSI);
    // Assignment alone does not make an instance ready. The check answers 0 and logs until the
    // state of both has been set, which is done below through their client ids, not their sensor
    // IDs.
    EXPECT_EQ(SimCore_GPUSensor_CheckReady(), 0);
    EXPECT_TRUE(log.has("One or more GPUSensors not ready in time", 2));
    SimCore_GPUSensor_setStateByYuxID(7, GPUState_Ready);
    SimCore_GPUSensor_setStateByYuxID(8, GPUState_Ready);
    EXPECT_EQ(SimCore_GPUSensor_CheckReady(), 1);
    // Takes the count that nUsed reports. Later in this test the count falls from 2 to 1 when an
    // instance is disabled, without another call of CountUsed.
    SimCore_GPUSensor_CountUsed();
    EXPECT_EQ(SimCore_GPUSensor_nUsed(), 2);
    SimCore_GPUSensor_SetResultSize(a, 16);
    ASSERT_EQ(SimCore_GPUSensor_AllocResults(), 0);

    SimCore.State = SimCore.NextState = SCState_Simulate;
    SimCore.Time = 1.0;
    SimCore.CycleNo = 100;
    // The handler below captures nothing, so its counter has to be static. A static is initialised
    // only once, hence the separate reset for repeated runs of the test in one process.
    static int handed = 0;
    handed = 0;
    // The handler must call ResultDone itself: that is the step that lets the instance go back to
    // Ready, which is checked after the result has been handed over.
    SimCore_GPUSensor_SetResultFunc(GPUType_USonicRSI, [](tGPUSensor* g) {
        handed++;
        SimCore_GPUSensor_ResultDone(g);
        return 0;
    });
    SimCore_GPUSensor_JobStart(a, 2, 5);   /* used from 102, expected by 105 */
    // With CycleNo at 100 this job may be used from cycle 100 on and is expected by 101, so b
    // falls due earlier than a, which is expected by 105.
    SimCore_GPUSensor_JobStart(b, 0, 1);
    // Moving the start time back makes the time-out elapse at once, without the test having to
    // sleep.
    b->TimeStartWC -= 10;                  /* silent for longer than the time-out */
    SimCore.CycleNo = 101;
    /* b is expected now: the wait lasts, without time-out, until a stop request arrives */
    GPUSensorComm.WaitIO = [](int) {
        // The third call requests the stop, and the wait ends with it. The count therefore stays
        // at 3, and b is still Processing: a stop request ends the wait but does not disable the
        // instance.
        if (++waitCalls == 3)
            SimCore.NextState = SCState_End;
        return 0;
    };
    SimCore_GPUSensor_WaitResults(nullptr);
    EXPECT_EQ(waitCalls, 3);
    EXPECT_EQ(b->State, GPUState_Processing);
    // The stop request is withdrawn first so that it no longer ends the wait. Cycle 102 is one
    // past the cycle in which b was expected, and now the same silence counts as a time-out and
    // disables it.
    SimCore.NextState = SCState_Simulate;
    SimCore.CycleNo = 102;
    SimCore_GPUSensor_WaitResults(nullptr);
    EXPECT_EQ(b->State, GPUState_Disabled);
    EXPECT_TRUE(log.has("Timeout", 2));
    EXPECT_EQ(SimCore_GPUSensor_nUsed(), 1);

    const std::vector<char> part(10, 'x');
    // The cycle is set back to 101, one before a's first cycle of use. A single 10-byte part
    // completes the typed result, so only the cycle number holds the hand-over back.
    SimCore.CycleNo = 101;
    EXPECT_EQ(recv(7, part), 0);
    SimCore_GPUSensor_WaitResults(nullptr);
    EXPECT_EQ(handed, 0);                  /* complete, but not before its cycle of use */
    SimCore.CycleNo = 102;
    SimCore_GPUSensor_WaitResults(nullptr);
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(a->State, GPUState_Ready);

    // With no client connected, a is disabled although it was Ready and had no job running.
    upClients = {};
    SimCore_GPUSensor_WaitResults(nullptr);
    EXPECT_EQ(a->State, GPUState_Disabled);
    EXPECT_TRUE(log.has("Connection lost", 2));
    // TearDown has no step that puts the result handler back, so the test restores the regular one
    // itself.
    SimCore_GPUSensor_SetResultFunc(GPUType_USonicRSI, USonicRSI_ResultIn);
}

TEST_F(GPUFixture, StartupMessageOnlyFromTheFrontEnd)
{
    trftest::LogLines log;
    // The explicit length 8 takes the terminating zero along with the seven letters. Each key and
    // value is then appended with its own zero, and the empty string adds the lone zero that ends
    // the list: 8 + 13 + 2 + 11 + 2 + 1 = 37 bytes.
    std::string m("startup", 8);
    for (const char* kv : {"GPU.Sensor.N", "1", "KSInstance", "2", ""})
        m.append(kv, std::strlen(kv) + 1);
    const int err0 = Log_nError;
    // Client 5 is a viewer for the ClientKind stub. The refusal must store nothing, so parsing
    // afterwards yields no parameters, and it must not raise the error counter. The same bytes
    // from client 1 are accepted.
    EXPECT_EQ(SimCore_GPUSensor_StoreInfo(5, m.data(), int(m.size())), -1);
    EXPECT_EQ(SimCore_GPUSensor_ParseInfo(), nullptr);
    EXPECT_EQ(Log_nError, err0) << "refused, not an error that could end a run";
    EXPECT_TRUE(log.has("'startup' message refused (len=" + std::to_string(m.size()) + ", client 5)")) << log.text();
    EXPECT_EQ(SimCore_GPUSensor_StoreInfo(1, m.data(), int(m.size())), 0);
    tInfo* inf = SimCore_GPUSensor_ParseInfo();
    ASSERT_NE(inf, nullptr);
    EXPECT_EQ(iGetIntDef(inf, "KSInstance", 0), 2);
}

/* A start-up file's sensor count is bounded by the table: each sensor is waited for and
 * connected to in turn, so 2e9 of them kept the start busy for ever. */
TEST_F(GPUFixture, SensorCountBeyondTheTableIsRefused)
{
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "GPU.Sensor.N", "2000000000");
    trftest::LogLines log;
    EXPECT_EQ(SimCore_GPUSensor_New(inf), -1);
    EXPECT_TRUE(log.has("GPUSensors: GPU.Sensor.N = 2000000000 exceeds the limit of 64 sensors", 2)) << log.text();
    // The refusal comes before the count is taken over, so the maximum stays at 0.
    EXPECT_EQ(SimCore_GPUSensor_GetMaxCount(), 0);
    InfoDestroy(inf);
}

TEST_F(GPUFixture, ConnectRequestToTheDefaultPort)
{
    /* port 0 with KSInstance 2 and ID 3: 11020 + 128 + 3 */
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    // Without this option, connections of an earlier run that are still in TIME_WAIT could make
    // the bind fail.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(11151);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port follows from the instance and sensor numbers and cannot be chosen freely, so a port
    // held by another process skips the test and does not fail it.
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        GTEST_SKIP() << "port 11151 is taken";
    }
    // Listening starts before the thread and before SimCore_GPUSensor_New, so a connection made
    // before accept is reached waits in the queue and is not refused.
    listen(fd, 1);
    std::string got;
    // Plays the sensor process: it takes one connection and reads until the other side closes it.
    // It writes got without a lock, which is sound only because the test reads got after the join.
    std::thread peer([&] {
        const int c = accept(fd, nullptr, nullptr);
        char buf[256];
        ssize_t n;
        while (c >= 0 && (n = read(c, buf, sizeof buf)) > 0)
            got.append(buf, size_t(n));
        if (c >= 0)
            close(c);
    });
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "GPU.Sensor.N", "1");
    InfoSetString(inf, "KSInstance", "2");
    InfoSetString(inf, "GPU.Sensor.0.ID", "3");
    InfoSetString(inf, "GPU.Sensor.0.Host", "127.0.0.1");
    InfoSetString(inf, "GPU.Sensor.0.Port", "0");
    InfoSetString(inf, "GPU.Sensor.0.DeviceID", "0");
    EXPECT_EQ(SimCore_GPUSensor_New(inf), 0);
    // The thread ends when read no longer delivers data, so the join returning also shows that the
    // connection was closed after the request.
    peer.join();
    close(fd);
    InfoDestroy(inf);
    EXPECT_EQ(got, "Reconnect " + std::string(SimCore.HostName) + " 0 " + std::to_string(YuxsGetPid()) + "\n");
    // The maximum comes from the parameters, not from registrations. The peer above only read the
    // request and never registered, so AllRegistered still answers 0.
    EXPECT_EQ(SimCore_GPUSensor_GetMaxCount(), 1);
    EXPECT_EQ(SimCore_GPUSensor_AllRegistered(), 0);
    /* a local process's documented command line: thirteen blanks before "-headless" */
    std::snprintf(SimCore.Dir.Home, sizeof SimCore.Dir.Home, "/opt/ks");
    char line[256];
    SimCore_GPUSensor_StartCmdLine(line, sizeof line, 3, 2, 1);
    EXPECT_STREQ(line, "/opt/ks/GUI/kestrion-render -GPUSensor 3 -KSInstance 2 -apphost localhost"
                       "             -headless -GPU 1");
    // SimCore is global and the fixture does not reset the home folder, so each test that sets it
    // clears it again.
    SimCore.Dir.Home[0] = '\0';
}

/* The local start runs <installation>/GUI/kestrion-render with the documented words, no shell
 * between (a blank-separated word list would not survive one); a missing program is reported. */
TEST_F(GPUFixture, LocalStartOfTheRenderProcess)
{
    namespace fs = std::filesystem;
    trftest::LogLines log;
    // The process id in the folder name keeps test processes that run at the same time apart.
    // Leftovers under the same name are removed before the folder is built.
    const fs::path home = fs::temp_directory_path() / ("ks_gpustart_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "GUI");
    const fs::path args = home / "args.txt";
    {
        std::ofstream f(home / "GUI/kestrion-render");
        f << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << args.string() << ".tmp' && mv '"
          << args.string() << ".tmp' '" << args.string() << "'\n";
    }
    // A newly written file has no execute permission, and without it the script could not be
    // started.
    fs::permissions(home / "GUI/kestrion-render", fs::perms::owner_all);
    std::snprintf(SimCore.Dir.Home, sizeof SimCore.Dir.Home, "%s", home.c_str());
    ASSERT_EQ(SimCore_GPUSensor_StartLocal(3, 2, 1), 0);
    std::string got;
    // The started program runs on its own, so its output has to be polled for: 500 rounds of 10
    // ms, about 5 seconds at most. While the file does not exist, got stays empty and the loop
    // goes on.
    for (int i = 0; i < 500 && got.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(args);
        got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(got, "-GPUSensor\n3\n-KSInstance\n2\n-apphost\nlocalhost\n-headless\n-GPU\n1\n");

    // Removing the GUI folder takes the program away while the home path stays set. The start must
    // then return -1 and raise the error counter by exactly one.
    fs::remove_all(home / "GUI");
    const int err0 = Log_nError;
    EXPECT_EQ(SimCore_GPUSensor_StartLocal(0, 0, 0), -1);
    EXPECT_EQ(Log_nError, err0 + 1);
    EXPECT_TRUE(log.has("CreateProcess failed (", 2)) << log.text();
    SimCore.Dir.Home[0] = '\0';
    fs::remove_all(home);
}

TEST_F(GPUFixture, DataVectorSendCodes)
{
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    tGPUSensor* g = SimCore_GPUSensor_Assign(10, 0, GPUType_USonicRSI);
    ASSERT_NE(g, nullptr);
    // The -1 is a marker that no job start time has here, so it shows whether the call wrote the
    // time at all.
    double t = -1;
    EXPECT_EQ(RSI_SendDataVector(nullptr, &t, 0, 1), 4);
    EXPECT_EQ(t, -1);   /* no instance: the result time is not written */
    // 0.25 has an exact binary form, so the result time can be compared for equality below.
    g->TimeJobStart = 0.25;
    struct Case { int state; int code; };
    // Ready gives 0, a job still under way or buffered gives 2, one that takes too long gives 3,
    // and an instance that cannot serve gives 4, the same code as for no instance. The state is
    // set by hand, and the call must leave it unchanged.
    for (const Case c : {Case{GPUState_Ready, 0}, Case{GPUState_Processing, 2}, Case{GPUState_ProcessingFirst, 2},
                         Case{GPUState_Buffering, 2}, Case{GPUState_ProcessingTooLong, 3},
                         Case{GPUState_Disabled, 4}, Case{GPUState_Assigned, 4}, Case{GPUState_Unused, 4}}) {
        g->State = c.state;
        SimCore.Time = 0;   /* the first cycle sends nothing */
        t = -1;
        EXPECT_EQ(RSI_SendDataVector(g, &t, 0, 1), c.code) << c.state;
        EXPECT_EQ(t, 0.25);
        EXPECT_EQ(g->State, c.state);
    }
}

/* ---------------- ultrasonic ---------------- */

std::vector<std::vector<unsigned char>> sent;
// Records a message by copying its bytes, so the sender may reuse or free its buffer afterwards.
// The first argument is ignored.
int captureSend(int, const void* d, int n)
{
    const auto* p = static_cast<const unsigned char*>(d);
    sent.emplace_back(p, p + n);
    return 0;
}
// Adapts captureSend to the signature of the animation hook. Both routes append to the same list,
// so sent keeps the order in which the messages went out.
void captureAnim(int, const void* d, int n) { captureSend(1, d, n); }
tBodyFrame usFr1;

// Adds message capture and the ultrasonic module to the GPU fixture. The module is started after
// the GPU instances and cleaned up before them, since its sensors are set up with pointers to
// those instances.
struct USonicFixture : GPUFixture {
    tRSISendFunc savedSend = RSI_SendMsg;
    void SetUp() override
    {
        GPUFixture::SetUp();
        sent.clear();
        RSI_SendMsg = captureSend;
        USonicRSI_Init();
    }
    void TearDown() override
    {
        RSI_SendMsg = savedSend;
        USonicRSI_Cleanup();
        GPUFixture::TearDown();
    }
    /* What USonicRSI_New finds at a test run's start: the animation hook, the vehicle's frame
     * Fr1A, the demo's data folder, 1000 cycles per second and one sensor process. */
    void startOfTestRun()
    {
        Anim_SetSendHook(captureAnim);
        Anim_InvalidateMsgs();
        BodyFrame_Init();
        // Elements 0, 4 and 8 are the diagonal of the 3 x 3 matrix, so the frame is not rotated.
        usFr1.Tr2Fr0[0] = usFr1.Tr2Fr0[4] = usFr1.Tr2Fr0[8] = 1;
        BodyFrame_Register("Vehicle_Fr1A", &usFr1);
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_EXAMPLES "/demo/Data");
        SimCore.CycPerSec = 1000;
        // TearDown undoes neither this flag nor the animation hook, so the tests that call this
        // function clear both at their end.
        SimCore.TestRun.NotFirst = 1;
        ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    }
};

TEST_F(USonicFixture, MessageSplitsAndSizeLimit)
{
    const float m[4] = {1, 2, 3, 4};
    USonicRSI_SendCrossEchoes(m, 2);
    // Two sensors give 2 x 2 factors: 16 bytes of header and 4 x 4 bytes of values make 32. The
    // message carries its total size at offset 4 and the number of values at offset 12.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 32u);
    EXPECT_EQ(RSI_GetI32(sent[0].data() + 4), 32);
    EXPECT_EQ(RSI_GetI32(sent[0].data() + 12), 4);

    sent.clear();
    std::vector<float> map(10000);
    // Each value equals its index, so the first value of a part tells where in the map that part
    // begins.
    for (size_t i = 0; i < map.size(); i++)
        map[i] = float(i);
    const float fov[2] = {120, 60}, d[2] = {1, 1};
    USonicRSI_SendSoundLobe(0, 1, fov, d, 5.0f, map.data(), 10000);
    ASSERT_EQ(sent.size(), 3u);
    // A part has 44 bytes of header and 4 bytes per value: 44 + 4 x 4084 = 16380 and 44 + 4 x 1832
    // = 7372. The counts add up to 10000, and offset 12 repeats the number of parts in each of
    // them.
    const int counts[3] = {4084, 4084, 1832}, sizes[3] = {16380, 16380, 7372};
    int at = 0;
    for (int p = 0; p < 3; p++) {
        EXPECT_EQ(int(sent[p].size()), sizes[p]);
        EXPECT_EQ(RSI_GetI32(sent[p].data() + 12), 3);
        EXPECT_EQ(RSI_GetI32(sent[p].data() + 40), counts[p]);
        EXPECT_EQ(RSI_GetF32(sent[p].data() + 44), float(at));
        at += counts[p];
    }
    trftest::LogLines log;
    // The size grows by 104 bytes per sensor on top of 32: 157 sensors need 16360 bytes and fit,
    // while 158 need 16464 and exceed 16384.
    EXPECT_EQ(USonicRSI_CheckConfigSize(157), 0);
    EXPECT_EQ(USonicRSI_CheckConfigSize(158), -1);
    EXPECT_TRUE(log.has("(16464 > 16384)", 2));
}

TEST_F(USonicFixture, MaterialMessages)
{
    Anim_SetSendHook(captureAnim);
    // The library is split into 370 materials and 1. At 44 bytes each after a 12-byte header, that
    // gives 16292 and 56 bytes. Both parts carry the part count 2 at offset 4, which is also the
    // return value.
    std::vector<tRSIMaterial> mats(371);
    EXPECT_EQ(RSI_SendMaterials(mats.data(), 371), 2);
    Anim_SetSendHook(nullptr);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 16292u);
    EXPECT_EQ(sent[1].size(), 56u);
    for (auto& s : sent)
        EXPECT_EQ(RSI_GetI32(s.data() + 4), 2);
}

/* A result message: (tx, rx, length, spa) per echo, speed 340 m/s. */
std::vector<char> result(const std::vector<std::array<float, 4>>& echoes, int extraCut = 0)
{
    // After a 12-byte header with the echo count at 4 and the speed at 8 come five arrays of one
    // 4-byte entry per echo, not one record per echo. For two echoes they start at 12, 20, 28, 36
    // and 44, and the message is 52 bytes long.
    const int a = int(echoes.size());
    std::vector<unsigned char> b(12 + 20 * a);
    RSI_PutI32(b.data() + 4, a);
    RSI_PutF32(b.data() + 8, 340.0f);
    for (int i = 0; i < a; i++) {
        RSI_PutI32(b.data() + 12 + 4 * i, int(echoes[i][0]));
        RSI_PutI32(b.data() + 12 + 4 * a + 4 * i, int(echoes[i][1]));
        RSI_PutF32(b.data() + 12 + 8 * a + 4 * i, echoes[i][2]);
        RSI_PutF32(b.data() + 12 + 12 * a + 4 * i, echoes[i][3]);
        RSI_PutI32(b.data() + 12 + 16 * a + 4 * i, 1);
    }
    // Cuts bytes off the end while the header still announces the full count, which makes a result
    // that is too short for its arrays.
    b.resize(b.size() - extraCut);
    return std::vector<char>(b.begin(), b.end());
}

TEST_F(USonicFixture, EchoListsAndCorruptResults)
{
    trftest::LogLines log;
    ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
    tGPUSensor* g = SimCore_GPUSensor_Assign(10, 0, GPUType_USonicRSI);
    SimCore_GPUSensor_SetResultSize(g, 2000);
    SimCore_GPUSensor_SetDataSize(g, 2000);
    ASSERT_EQ(SimCore_GPUSensor_AllocResults(), 0);
    // The number after the name bounds the echo list, so sensor 0 keeps two echoes and sensor 1
    // four. Both sensors share the instance g, and one result message serves them both.
    const tUSonicRSISetup s[2] = {{"USFL", 2, g, 5.0}, {"USFR", 4, g, 5.0}};
    ASSERT_EQ(USonicRSI_SetUp(s, 2), 0);
    EXPECT_EQ(USonicRSI_FindByName("USFR"), 1);
    EXPECT_EQ(USonicRSI_GetByIdx(2), nullptr);
    const float c = 340.0f;
    // Rewinds the write position first so that each message starts in an empty buffer and is not
    // appended to the one before. The return value is that of USonicRSI_ResultIn, not that of
    // recv.
    auto run = [&](const std::vector<char>& m) {
        g->ResultEnd = g->ResultBuf;
        recv(7, m);
        return USonicRSI_ResultIn(g);
    };
    /* arrivals 1 ms and 2 ms at sensor 0 (echoes from sensor 1), then 3 ms: dropped */
    ASSERT_EQ(run(result({{1, 0, 0.002f * c, 0.1f}, {1, 0, 0.001f * c, 0.1f}})), 0);
    // The time of flight is the length divided by the speed: 0.68 m at 340 m/s is 2 ms. The
    // message names the 2 ms echo first, yet the list is ordered by arrival.
    const tUSonicRSI* r = USonicRSI_GetByIdx(0);
    ASSERT_EQ(r->nEchoes, 2);
    EXPECT_NEAR(r->Echo[0].TimeOF, 0.001, 1e-7);
    EXPECT_NEAR(r->Echo[1].TimeOF, 0.002, 1e-7);
    // With an amplitude of 0.1 this is 20 x log10(100000) = 100.
    EXPECT_NEAR(r->Echo[0].SPL, 20 * std::log10(0.1 * 1e6), 1e-4);
    /* the new job fired at T = 0: older cross echoes still arrive after T and stay */
    ASSERT_EQ(run(result({{1, 0, 0.003f * c, 0.1f}})), 0);
    // The new echo is merged with the two kept ones. At 3 ms it would be third in a list of two,
    // so the list does not change.
    EXPECT_EQ(r->nEchoes, 2);
    EXPECT_NEAR(r->Echo[1].TimeOF, 0.002, 1e-7);
    ASSERT_EQ(run(result({{1, 0, 0.0005f * c, 0.1f}})), 0);
    ASSERT_EQ(r->nEchoes, 2);
    EXPECT_NEAR(r->Echo[0].TimeOF, 0.0005, 1e-7);
    EXPECT_NEAR(r->Echo[1].TimeOF, 0.001, 1e-7);   /* the 2 ms echo fell out */
    /* equal arrival times keep message order */
    ASSERT_EQ(run(result({{1, 1, 0.5f, 0.2f}, {0, 1, 0.5f, 0.3f}})), 0);
    const tUSonicRSI* r1 = USonicRSI_GetByIdx(1);
    ASSERT_EQ(r1->nEchoes, 2);
    // Both echoes arrive after 0.5 / 340 s, so the sort has to be stable for transmitter 1 to stay
    // ahead of transmitter 0.
    EXPECT_EQ(r1->Echo[0].Tx, 1);
    EXPECT_EQ(r1->Echo[1].Tx, 0);
    /* a receiver equal to the count; then a result shorter than its announced arrays */
    EXPECT_EQ(run(result({{0, 2, 1.0f, 0.1f}})), -1);
    // Receiver 2 is out of range because the two sensors have indexes 0 and 1.
    EXPECT_EQ(g->State, GPUState_Buffering);   /* not consumed */
    EXPECT_EQ(log.count("USonicRSI: Result msg corrupted.", 2), 1);
    EXPECT_EQ(run(result({{0, 1, 1.0f, 0.1f}, {0, 1, 1.0f, 0.1f}}, 1)), -1);
    // 11 bytes do not even hold the 12-byte header, so the length must be checked before the echo
    // count is read. The message before it had 51 of its 52 bytes.
    EXPECT_EQ(run(std::vector<char>(11, 0)), -1);
    EXPECT_EQ(log.count("USonicRSI: Result msg corrupted.", 2), 3);
}

} // namespace

namespace {

/* Two vehicle sensors on the demo's sound lobe and material library. */
tInfo* usonicVehicle(const char* detection)
{
    // The caller owns the returned object and has to destroy it. Only the detection type varies,
    // because it must match the type of the sound lobe file.
    tInfo* inf = InfoCreate();
    auto set = [&](const std::string& k, const char* v) { InfoSetString(inf, k.c_str(), v); };
    set("Sensor.USonicRSI.N", "2");
    set("Sensor.USonicRSI.Latency", "0 1");
    set("Sensor.USonicRSI.Reflections", "2");
    set("Sensor.USonicRSI.Sensitivity", "0.5");
    set("Sensor.USonicRSI.Detection", detection);
    set("Sensor.USonicRSI.Visualization", "0");
    set("Sensor.USonicRSI.Scattering", "0");
    set("Sensor.USonicRSI.Quantities", "1");
    set("Sensor.USonicRSI.CycleOffsetIgnore", "0");
    const char* names[2] = {"USFL", "USFR"};
    // The two sensors differ only in name and in the sign of their lateral position. CrossEchoes
    // is one row of the matrix and needs one value per sensor, so adding a sensor means extending
    // each row.
    for (int i = 0; i < 2; i++) {
        const std::string p = "Sensor.USonicRSI." + std::to_string(i);
        set(p + ".name", names[i]);
        set(p + ".pos", i ? "3.8 -0.6 0.5" : "3.8 0.6 0.5");
        set(p + ".rot", "0 0 0");
        set(p + ".CycleTime", "40");
        set(p + ".nCycleOffset", "0");
        set(p + ".FoV", "60 30");
        set(p + ".Range", "0.1 5");
        set(p + ".nRays", "10 10");
        set(p + ".nEchoesMax", "3");
        set(p + ".Frequency", "48");
        set(p + ".TransTime", "1");
        set(p + ".EchoSepa", "0.5");
        set(p + ".VisColor", "Green");
        set(p + ".ThresSPA", "1 0.1");
        set(p + ".CrossEchoes", "1 0.5");
    }
    return inf;
}

TEST_F(USonicFixture, NewReadsSendsAndFailsOnALobeMismatch)
{
    trftest::LogLines log;
    // A failed assertion inside the helper returns only from the helper. This wrapper ends the
    // test as well, so it does not go on with half a setup.
    ASSERT_NO_FATAL_FAILURE(startOfTestRun());
    tInfo* inf = usonicVehicle("3DFoV");
    SimCore.VehicleInf = inf;
    ASSERT_EQ(USonicRSI_New(), 0) << log.text();
    EXPECT_EQ(USonicRSICount, 2);
    EXPECT_EQ(USonicRSI_FindByName("USFR"), 1);
    /* both sensors on one instance: 2 x (3 x 48 + 4) bytes of result */
    EXPECT_EQ(SimCore_GPUSensor_GetResultSize(SimCore_GPUSensor_Get(0)), 296u);
    /* configuration (45, kept), cross echoes (one part of 4 values), two thresholds, two lobes,
     * material library (48) */
    ASSERT_GE(sent.size(), 7u);
    // The header is 32 bytes, each sensor has a record of 88 bytes, and the names follow with
    // their terminating zeros, 5 bytes each: 218 bytes in all.
    EXPECT_EQ(sent[0].size(), size_t(32 + 2 * 88 + 5 + 5));
    EXPECT_EQ(RSI_GetI32(sent[0].data() + 4), 2);
    EXPECT_EQ(RSI_GetI32(sent[0].data() + 32 + 60), 7);   /* Green */
    EXPECT_EQ(sent[1].size(), 32u);
    // The second value of the first row, the 0.5 from "1 0.5".
    EXPECT_EQ(RSI_GetF32(sent[1].data() + 16 + 4), 0.5f);
    // The message number stands in the first two bytes with the high byte first, so 00 and 48 mean
    // the material library, which has to be the last message sent.
    EXPECT_EQ(sent.back()[0], 0x00);
    EXPECT_EQ(sent.back()[1], 48);
    EXPECT_EQ(USonicRSI_Trigger(0, 0, 10, nullptr), 6);   /* an internal sensor */
    // Index 2 equals the sensor count and gives 5 for a sensor that does not exist, while an
    // existing sensor that is not triggered externally gives 6.
    EXPECT_EQ(USonicRSI_Trigger(2, 0, 10, nullptr), 5);
    InfoDestroy(inf);

    inf = usonicVehicle("SPA");
    SimCore.VehicleInf = inf;
    EXPECT_EQ(USonicRSI_New(), -1);
    EXPECT_TRUE(log.has("Vehicle USonicRSI 0: Detection (SPA) does not match sound lobe file type (3DFoV)", 2))
        << log.text();
    // A failed USonicRSI_New leaves no sensors at all, not even the two from the successful call
    // before.
    EXPECT_EQ(USonicRSICount, 0);
    InfoDestroy(inf);
    SimCore.VehicleInf = nullptr;
    SimCore.TestRun.NotFirst = 0;
    Anim_SetSendHook(nullptr);
    Anim_InvalidateMsgs();
}

/* A sound-lobe step so fine that the map's column count leaves its bound is refused before the
 * table is read (a tiny step overflowed the count). */
TEST_F(USonicFixture, LobeStepBeyondTheColumnBoundRefused)
{
    trftest::LogLines log;
    Anim_SetSendHook(captureAnim);
    Anim_InvalidateMsgs();
    BodyFrame_Init();
    usFr1.Tr2Fr0[0] = usFr1.Tr2Fr0[4] = usFr1.Tr2Fr0[8] = 1;
    BodyFrame_Register("Vehicle_Fr1A", &usFr1);
    std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_EXAMPLES "/demo/Data");
    SimCore.CycPerSec = 1000;
    SimCore.TestRun.NotFirst = 1;
    const std::string lobe = (std::filesystem::temp_directory_path() / ("ks_lobe_" + std::to_string(getpid()))).string();
    // With a field of view of 60, a step of 0.0005 gives about 120000 columns, which fits an int
    // but exceeds 100000. A step of 1e-30 gives a number far outside the range of an int.
    for (const char* step : {"1e-30 10", "0.0005 10"}) {
        // Each round begins with an empty instance table, so the assignment of the previous step
        // does not take part.
        SimCore_GPUSensor_Cleanup();
        SimCore_GPUSensor_Init();
        ASSERT_EQ(SimCore_GPUSensor_Register("h", 1, 0, 7, -1), 0);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before USonicRSI_New opens it. The map holds a single short row; the expected
        // message is about the column count, not about missing values.
        std::ofstream(lobe) << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-SoundLobeMap\n"
                               "SoundLobe.Type = 3DFoV\nSoundLobe.FoV = 60 30\nSoundLobe.DeltaFoV = "
                            << step << "\nSoundLobe.Map:\n\t1 1\n";
        tInfo* inf = usonicVehicle("3DFoV");
        for (int i = 0; i < 2; i++)
            InfoSetString(inf, ("Sensor.USonicRSI." + std::to_string(i) + ".SLobeFName").c_str(), lobe.c_str());
        SimCore.VehicleInf = inf;
        EXPECT_EQ(USonicRSI_New(), -1) << step;
        EXPECT_TRUE(log.has("Vehicle USonicRSI 0: SoundLobe.FoV / SoundLobe.DeltaFoV give", 2)) << log.text();
        EXPECT_TRUE(log.has("map columns, at most 100000", 2)) << log.text();
        EXPECT_EQ(USonicRSICount, 0);
        // The global pointer is cleared before the object it refers to is destroyed.
        SimCore.VehicleInf = nullptr;
        InfoDestroy(inf);
    }
    std::remove(lobe.c_str());
    SimCore.TestRun.NotFirst = 0;
    Anim_SetSendHook(nullptr);
    Anim_InvalidateMsgs();
}

/* A trailer's sensors follow the vehicle's in one index; a trailer sensor's error names it. */
TEST_F(USonicFixture, TrailerSensorsFollowTheVehicles)
{
    trftest::LogLines log;
    ASSERT_NO_FATAL_FAILURE(startOfTestRun());
    tInfo* inf = usonicVehicle("3DFoV");
    // With the trailer's sensor there are three sensors in all, so the vehicle's rows need a third
    // value.
    InfoSetString(inf, "Sensor.USonicRSI.0.CrossEchoes", "1 0.5 0");
    InfoSetString(inf, "Sensor.USonicRSI.1.CrossEchoes", "0.5 1 0");
    tInfo* trl = InfoCreate();
    const char* keys[][2] = {{"N", "1"}, {"0.name", "USRL"}, {"0.pos", "-1 0.5 0.5"}, {"0.rot", "0 0 180"},
                             {"0.CycleTime", "40"}, {"0.nCycleOffset", "0"}, {"0.FoV", "60 30"},
                             {"0.Range", "0.1 5"}, {"0.nRays", "10 10"}, {"0.nEchoesMax", "2"},
                             {"0.Frequency", "48"}, {"0.TransTime", "1"}, {"0.EchoSepa", "0.5"},
                             {"0.VisColor", "Red"}, {"0.CrossEchoes", "0 0 1"}};
    for (const auto& kv : keys)
        InfoSetString(trl, (std::string("Sensor.USonicRSI.") + kv[0]).c_str(), kv[1]);
    SimCore.VehicleInf = inf;
    SimCore.TrailerInf[0] = trl;
    SimCore.nTrailer = 1;
    ASSERT_EQ(USonicRSI_New(), 0) << log.text();
    EXPECT_EQ(USonicRSICount, 3);
    EXPECT_EQ(USonicRSI_FindByName("USRL"), 2);
    ASSERT_GE(sent.size(), 2u);
    const unsigned char* cfg = sent[0].data();
    EXPECT_EQ(RSI_GetI32(cfg + 4), 3);
    EXPECT_EQ(RSI_GetI32(cfg + 32 + 2 * 88 + 60), 4);   /* Red */
    // The index counts through the vehicle's sensors and then the trailer's, so the trailer's only
    // sensor has index 2 here.
    EXPECT_EQ(RSI_GetI32(cfg + 32 + 2 * 88 + 72), 2);   /* sensor index */
    // The names follow the three records. The explicit length 15 is needed because the literal
    // contains zeros and would otherwise end after "USFL".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cfg) + 32 + 3 * 88, 15), std::string("USFL\0USFR\0USRL\0", 15));
    /* the 3 x 3 cross-echo matrix, row after row */
    EXPECT_EQ(sent[1].size(), size_t(16 + 9 * 4));
    // Value 8 is row 2, column 2 of the matrix: the trailer sensor's factor for its own echo.
    EXPECT_EQ(RSI_GetF32(sent[1].data() + 16 + 8 * 4), 1.0f);
    /* 2 x (3 x 48 + 4) + (2 x 48 + 4) bytes of result on the one instance */
    EXPECT_EQ(SimCore_GPUSensor_GetResultSize(SimCore_GPUSensor_Get(0)), 396u);

    InfoSetString(trl, "Sensor.USonicRSI.0.CycleTime", "0");
    EXPECT_EQ(USonicRSI_New(), -1);
    // The message counts from 0 within the trailer, although the same sensor has index 2 in the
    // common list.
    EXPECT_TRUE(log.has("Trailer USonicRSI 0: cycle time must have a positive non-zero value", 2)) << log.text();
    EXPECT_EQ(USonicRSICount, 0);
    // The trailer count and the pointers are reset before the objects are destroyed, so the global
    // state does not refer to freed parameters.
    SimCore.nTrailer = 0;
    SimCore.TrailerInf[0] = nullptr;
    SimCore.VehicleInf = nullptr;
    InfoDestroy(trl);
    InfoDestroy(inf);
    SimCore.TestRun.NotFirst = 0;
    Anim_SetSendHook(nullptr);
    Anim_InvalidateMsgs();
}

} // namespace
