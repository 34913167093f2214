// The module frame: set-up, ports, status messages, the "adtf" command, the output schedule and
// the synchronisation modes against a framework socket in this process.
#include "cosim/adtf/tests/ADTFTestSupport.h"

#include "base/Utils.h"

#include <gtest/gtest.h>

using namespace adtftest;

namespace {

// Car serializes to 16 bytes, vx at 0 and brake at 8. In Sync, cnt is 4 bytes wide and w only 2,
// which lets a test offer w as a sync signal of the wrong size.
const char* carDDL = "<stream name=\"CarS\" type=\"Car\"/><stream name=\"SyncS\" type=\"Sync\"/>"
                     "<struct name=\"Car\"><element name=\"vx\" type=\"tFloat64\" bytepos=\"0\" alignment=\"8\" arraysize=\"1\"/>"
                     "<element name=\"brake\" type=\"tFloat64\" bytepos=\"8\" alignment=\"8\" arraysize=\"1\"/></struct>"
                     "<struct name=\"Sync\"><element name=\"cnt\" type=\"tUInt32\" bytepos=\"0\" alignment=\"4\" arraysize=\"1\"/>"
                     "<element name=\"w\" type=\"tUInt16\" bytepos=\"4\" alignment=\"2\" arraysize=\"1\"/></struct>";

// Derives the port from the process id so that test processes running side by side seldom share
// one. Process 1234 gets 41000 + 234 * 4 = 41936. The step of 4 leaves room for two port pairs:
// base and base + 1 here, base + 2 and base + 3 in FramePeer.
uint16_t basePort()
{
    return (uint16_t)(41000 + (getpid() % 500) * 4);
}

class ADTFFrame : public Fixture {
protected:
    std::string ddl;

    void SetUp() override
    {
        // Comes first because it creates the folder that write() needs.
        Fixture::SetUp();
        ddl = write("Car.description", ddlDoc(carDDL));
    }

    /* An active coupling with the streams CarIn (input), CarOut (output, rate) and the extra
     * keys; the framework on this host at the base port. */
    std::string keys(const std::string& extra, unsigned rate = 10, uint16_t port = 0)
    {
        // The extra text goes last so that a test can add keys of its own, tables with indented
        // lines included. A rate is the number of cycles from one send to the next; port 0 stands
        // for basePort().
        return "ADTF.active = 1\nADTF.hostname = localhost\nADTF.Port = " + std::to_string(port ? port : basePort()) +
               "\nADTF.DDL_filename = " + ddl + "\nADTF.Stream.In:\n\tCarIn CarS\n\tSyncIn SyncS\n" +
               "ADTF.Stream.Out:\n\tCarOut CarS " + std::to_string(rate) + "\n\tSyncOut SyncS 1\n" + extra;
    }

    void simulate() { SimCore.State = SCState_Simulate; }
};

// A missing parameter file is a normal case: nothing is logged, the one status message reports 4,
// and start and ramp-up both go straight through, so a simulation does not wait for a framework.
TEST_F(ADTFFrame, WithoutParameterFileSilentAndInactive)
{
    SimCore.SimParam = InfoCreate();
    ADTF_Init();
    EXPECT_TRUE(lines().empty()) << all();
    EXPECT_EQ(adtf.Active, 0);
    ASSERT_EQ(appMsgs().size(), 1u);
    EXPECT_EQ(lastStatus(), 4);
    EXPECT_EQ(ADTF_RampUpReady(), 1);
    EXPECT_EQ(ADTF_TestRun_Start(), 0);
}

// The lower number of the pair is the base port P. With the framework on this host the module
// listens on P + 1 and sends to P; with another host it is the reverse. An ADTFport message goes
// out when the keys disagree with that result, as in the second case, where KSPort is P + 1 but
// the module listens on P.
TEST_F(ADTFFrame, PortsFollowWhereTheFrameworkRuns)
{
    const uint16_t P = basePort();
    struct {
        const char* host;
        std::string ports;
        uint16_t local, remote;
        bool portMsg;
    } cases[] = {
        {"localhost", "ADTF.ADTFPort = " + std::to_string(P) + "\nADTF.KSPort = " + std::to_string(P + 1), (uint16_t)(P + 1), P,
         false},
        {"127.0.0.2", "ADTF.ADTFPort = " + std::to_string(P) + "\nADTF.KSPort = " + std::to_string(P + 1), P,
         (uint16_t)(P + 1), true},
        {"localhost", "ADTF.ADTFPort = " + std::to_string(P + 1) + "\nADTF.KSPort = " + std::to_string(P), (uint16_t)(P + 1), P,
         true},
        {"localhost", "ADTF.Port = " + std::to_string(P), (uint16_t)(P + 1), P, false},
    };
    for (const auto& c : cases) {
        appMsgs().clear();
        params("ADTF.active = 1\nADTF.hostname = " + std::string(c.host) + "\n" + c.ports + "\nADTF.DDL_filename = " +
               ddl + "\nADTF.Stream.In:\n\tCarIn CarS\n");
        ADTF_Init();
        ASSERT_EQ(adtf.Errors, 0) << all();
        EXPECT_EQ(adtf.LocalPort, c.local) << c.host << c.ports;
        EXPECT_EQ(adtf.RemotePort, c.remote) << c.host << c.ports;
        EXPECT_EQ(ntohs(adtf.RemoteAddr.sin_port), c.remote);
        int portMsgs = 0;
        for (const auto& m : appMsgs())
            if (m.compare(0, 8, "ADTFport") == 0) {
                portMsgs++;
                // The port follows the 8-byte tag, low byte first: 41936 is sent as 0xD0, 0xA3.
                // The casts matter because a plain char may be signed, and 0xD0 would then spread
                // its sign into the upper byte.
                EXPECT_EQ((unsigned char)m[8] | (unsigned char)m[9] << 8, P);
                EXPECT_EQ(m.size(), 16u);
            }
        EXPECT_EQ(portMsgs, c.portMsg ? 1 : 0) << c.host << c.ports;
    }
    /* only one of the pair: the base port is required */
    lines().clear();
    params("ADTF.active = 1\nADTF.hostname = localhost\nADTF.KSPort = 5\nADTF.DDL_filename = " + ddl + "\n");
    ADTF_Init();
    EXPECT_EQ(adtf.Errors, 1);
    EXPECT_TRUE(logged("ADTF.Port")) << all();
    EXPECT_TRUE(logged("ADTF: Errors in initialization - interface is inactive")) << all();
}

// There are two grades of refusal: bad sync signals switch synchronisation off and leave Errors at
// 0, while too much output counts as an error and makes the whole interface inactive.
TEST_F(ADTFFrame, SetUpRefusals)
{
    struct {
        std::string extra;
        unsigned rate;
        const char* msg;
        int errors;
    } cases[] = {
        {"ADTF.Sync.Mode = 4\nADTF.Sync.SigNameIn = SyncIn.cnt\n", 10, "ADTF: Sync signals are not defined", 0},
        {"ADTF.Sync.Mode = 4\nADTF.Sync.SigNameIn = SyncIn.cnt\nADTF.Sync.SigNameOut = SyncOut.w\n", 10,
         "ADTF: Can't get correct sync-signal 'SyncOut.w', got variable size of '2' but expected '4'", 0},
    };
    for (const auto& c : cases) {
        lines().clear();
        params(keys(c.extra, c.rate));
        ADTF_Init();
        EXPECT_TRUE(logged(c.msg)) << all();
        EXPECT_EQ(adtf.Errors, c.errors);
        EXPECT_EQ(adtf.SyncMode, 0);
    }
    /* 30000 elements every second cycle at 1 ms */
    lines().clear();
    const std::string big = write("Big.description",
                                  ddlDoc("<stream name=\"B\" type=\"T\"/><struct name=\"T\"><element name=\"b\" "
                                         "type=\"tUInt8\" bytepos=\"0\" alignment=\"1\" arraysize=\"30000\"/></struct>"));
    // The load is the element count spread over the send interval: 30000 / (2 * 1 ms) = 15000 per
    // ms, above the limit of 10000.
    params("ADTF.active = 1\nADTF.hostname = localhost\nADTF.Port = " + std::to_string(basePort()) +
           "\nADTF.DDL_filename = " + big + "\nADTF.Stream.Out:\n\tBigOut B 2\n");
    ADTF_Init();
    EXPECT_TRUE(logged("Too many elements to send per ms(15000) (Maximum is 10000)")) << all();
    EXPECT_EQ(adtf.Errors, 1);
    EXPECT_EQ(adtf.Active, 0);
}

TEST_F(ADTFFrame, StatusAndCommands)
{
    params(keys(""));
    ADTF_Init();
    ASSERT_EQ(adtf.Errors, 0) << all();
    adtf.SubState = 2;
    ADTF_SendStatus();
    EXPECT_EQ(lastStatus(), 2);
    const size_t n = appMsgs().size();
    ADTF_SendStatus();
    EXPECT_EQ(appMsgs().size(), n);          /* unchanged */
    SimCore.TimeWC += 5.1;
    ADTF_SendStatus();
    EXPECT_EQ(appMsgs().size(), n + 1);      /* again after 5 s */

    char shortMsg[] = "adt";
    EXPECT_EQ(ADTF_YuxMsgEval(2, shortMsg, 3, 0), -1);
    char other[] = "adtfStop";
    // The text is a valid command, but channel 3 is not where commands are taken from. The 9
    // counts the 8 characters and the NUL.
    EXPECT_EQ(ADTF_YuxMsgEval(3, other, 9, 0), -1);
    char unknown[] = "adtfWhat";
    EXPECT_EQ(ADTF_YuxMsgEval(2, unknown, 9, 0), -1);
    // Commands match by their beginning, so the trailing "Now" is accepted.
    char stop[] = "adtfStopNow";
    EXPECT_EQ(ADTF_YuxMsgEval(2, stop, (int)sizeof stop, 0), 0);
    EXPECT_EQ(lastStatus(), 4);              /* at once */
    EXPECT_EQ(adtf.Active, 0);

    /* "Reinit" with only the NUL keeps the file; with a name takes it */
    char reinit[] = "adtfReinit";
    EXPECT_EQ(ADTF_YuxMsgEval(2, reinit, (int)sizeof reinit, 0), 0);
    EXPECT_EQ(adtf.Active, 1);
    EXPECT_TRUE(adtf.ParamFName.empty());
    const std::string other2 = write("Other", std::string(INFO_HEADER_LINE) + "\nADTF.active = 0\n");
    // The file name follows the command word without a separator, and the length passed covers the
    // NUL, as sizeof does for the arrays above.
    std::string cmd = "adtfReinit" + other2;
    cmd.push_back('\0');
    EXPECT_EQ(ADTF_YuxMsgEval(2, cmd.data(), (int)cmd.size(), 0), 0);
    EXPECT_EQ(adtf.ParamFName, other2);
    EXPECT_EQ(adtf.Active, 0);
}

// The start sets a limit of 30 s on TimeWC. After 29.9 s there is no message, after 30.1 s there
// is one error, yet the ramp-up is not ready until SubState is 2, even if that comes late.
TEST_F(ADTFFrame, SubscriptionDeadline)
{
    params(keys(""));
    ADTF_Init();
    ASSERT_EQ(ADTF_TestRun_Start(), 0);
    EXPECT_EQ(ADTF_RampUpReady(), 0);
    SimCore.TimeWC += 29.9;
    EXPECT_EQ(ADTF_RampUpReady(), 0);
    EXPECT_FALSE(logged("ADTF TimeOut"));
    SimCore.TimeWC += 0.2;
    const int e0 = Log_nError;
    EXPECT_EQ(ADTF_RampUpReady(), 0);
    EXPECT_EQ(Log_nError - e0, 1);
    EXPECT_TRUE(logged("ADTF TimeOut: Can't subscribe to ADTF!"));
    adtf.SubState = 2;
    EXPECT_EQ(ADTF_RampUpReady(), 1);
}

// Adds a framework on the loopback interface. It takes base + 2, so by the rule for localhost the
// module listens on base + 3. As a member the peer outlives TearDown, where the module disconnects
// from it.
struct FramePeer : ADTFFrame {
    std::unique_ptr<Peer> peer;
    void SetUp() override
    {
        ADTFFrame::SetUp();
        peer = std::make_unique<Peer>(basePort() + 2);
        ASSERT_GE(peer->sock, 0);
    }
    // Brings the module to a confirmed subscription: ADTF_Out sends the request, the peer answers,
    // and ADTF_In is polled up to 200 times because the answer may take a moment to arrive. The
    // switch to Simulate comes last, since the handshake has to work in Idle.
    void up(const std::string& extra, unsigned rate = 10)
    {
        params(keys(extra, rate, (uint16_t)(basePort() + 2)));
        ADTF_Init();
        ASSERT_EQ(adtf.Errors, 0) << all();
        ASSERT_EQ(adtf.Active, 1);
        ASSERT_EQ(ADTF_TestRun_Start(), 0);
        /* subscribing in Idle, confirmed by the framework */
        ADTF_Out();
        ASSERT_EQ(dgName(peer->recv()), "subscribe");
        peer->sendTo(adtf.LocalPort, dgram("subscribed", {}, 5000000));
        for (int i = 0; i < 200 && adtf.SubState != 2; i++) {
            ADTF_In();
            usleep(1000);
        }
        ASSERT_EQ(adtf.SubState, 2u);
        simulate();
    }
    /* the datagrams of one cycle's output phase, by name */
    int sentOf(const std::string& name, int cycles)
    {
        // CycleNo must move before each ADTF_Out, as the schedule goes by it. Draining the peer in
        // each cycle keeps its receive buffer from filling up; streams of other names are read but
        // not counted.
        int n = 0;
        for (int c = 0; c < cycles; c++) {
            SimCore.CycleNo++;
            ADTF_Out();
            for (auto d = peer->poll(); !d.empty(); d = peer->poll())
                n += dgName(d) == name;
        }
        return n;
    }
};

TEST_F(FramePeer, OutputScheduleHookAndFactor)
{
    up("ADTF.CarOut.StreamMap:\n\tvx Car.vx 2\n", 10);
    double vx = 8.0;
    DDefDouble(nullptr, "Car.vx", "m/s", &vx, DVA_None);
    // The start inside up() ran before Car.vx existed, so another one follows the definition.
    ADTF_TestRun_Start();
    /* the cycle number is far ahead of the first due cycle: no burst */
    SimCore.CycleNo = 50000;
    // One send in 10 cycles gives 100 in 1000. Making up for the sends missed before cycle 50000
    // would give more.
    EXPECT_EQ(sentOf("CarOut", 1000), 100);
    // A result of -1 from the hook holds CarOut back. The due cycle still moves on by 100 in 100
    // cycles, so no backlog builds up meanwhile.
    ADTF_TxHookFct = [](const char* s, uint32_t, uint64_t) { return strcmp(s, "CarOut") == 0 ? -1 : 0; };
    const uint64_t due0 = adtf.OutStreams[0]->DueCycle;
    EXPECT_EQ(sentOf("CarOut", 100), 0);
    EXPECT_EQ(adtf.OutStreams[0]->DueCycle, due0 + 100);
    // The hook is global and would reach into later tests.
    ADTF_TxHookFct = nullptr;
    double sent = 0;
    memcpy(&sent, adtf.OutStreams[0]->Elems[0]->Data, 8);
    EXPECT_DOUBLE_EQ(sent, 4.0);
}

TEST_F(FramePeer, InputReachesItsQuantity)
{
    up("ADTF.CarIn.StreamMap:\n\tbrake VC.Brake 2\n");
    double brake = 0;
    DDefDouble(nullptr, "VC.Brake", "", &brake, DVA_IO_In);
    adtf.UseDVA = 0;
    ADTF_TestRun_Start();
    std::vector<unsigned char> p(16, 0);
    const double b = 0.3;
    // The second tFloat64 of Car lies at offset 8; with the factor, 0.3 * 2 = 0.6 arrives in the
    // quantity.
    memcpy(p.data() + 8, &b, 8);
    peer->sendTo(adtf.LocalPort, dgram("CarIn", p, 6000000, 16, 0, 1));
    for (int i = 0; i < 200 && brake == 0; i++) {
        ADTF_In();
        usleep(1000);
    }
    EXPECT_DOUBLE_EQ(brake, 0.6);
}

// Mode 3 counts datagrams, not their content: the payload is all zeros and SyncRecv still rises.
// ADTF_In waits while fewer sync streams have come in than gone out.
TEST_F(FramePeer, StreamCountersHoldTheCycle)
{
    up("ADTF.Sync.Mode = 3\nADTF.Sync.StreamName = SyncIn\nADTF.Sync.StreamNameOut = SyncOut\nADTF.Sync.TimeOut = 0.05\n");
    ASSERT_EQ(adtf.SyncMode, 3);
    sentOf("SyncOut", 1);
    EXPECT_EQ(adtf.SyncSent, 1u);
    /* the framework answers with its counter stream: no wait */
    peer->sendTo(adtf.LocalPort, dgram("SyncIn", std::vector<unsigned char>(6, 0), 7000000, 6, 0, 1));
    // Lets the datagram arrive first, so that the time measured is ADTF_In's own wait.
    usleep(20000);
    double t0 = SysGetTime();
    ADTF_In();
    EXPECT_LT(SysGetTime() - t0, 0.04);
    EXPECT_EQ(adtf.SyncRecv, 1u);
    /* a silent framework costs the time-out and its warning */
    sentOf("SyncOut", 1);
    t0 = SysGetTime();
    ADTF_In();
    EXPECT_GE(SysGetTime() - t0, 0.05);
    EXPECT_TRUE(logged("ADTF: TimeOut waiting for signal \n(SyncCounter: out = 2, in = 1 / Counter: out = 2, in = 1)"))
        << all();
    // After the time-out the receive count is raised to the send count, so one lost datagram does
    // not make later cycles wait for it again.
    EXPECT_EQ(adtf.SyncRecv, 2u);
}

TEST_F(FramePeer, TimeModeSleepsOffTheLead)
{
    up("ADTF.Sync.Mode = 1\n");
    adtf.StartTStamp = 1000;
    adtf.LastRxTStamp = 1000 + 5000;   /* the framework is 5 ms on */
    // The framework stands at (6000 - 1000) us = 5 ms, so a simulation time of 5.2 ms is a lead of
    // 0.2 ms.
    SimCore.Time = 0.0052;
    ADTF_In();
    EXPECT_NEAR(adtf.TimeLag, 0.0002, 1e-9);   /* below 0.5 ms: no sleep */
    SimCore.Time = 0.5;
    const double t0 = SysGetTime();
    ADTF_In();
    const double slept = SysGetTime() - t0;
    EXPECT_GE(slept, 0.0019);              /* at most 2 ms however far ahead */
    EXPECT_LT(slept, 0.05);
}

// SyncCycles counts ADTF_In calls since the last sync stream. Two may pass freely, as
// ExpUpdCycleCount says; the third waits, and its time-out sets the count back to 0. An arriving
// stream restarts it with the current call already counted, hence 1 at the end.
TEST_F(FramePeer, SyncStreamResetsTheCycleCount)
{
    up("ADTF.Sync.Mode = 2\nADTF.Sync.StreamName = SyncIn\nADTF.Sync.ExpUpdCycleCount = 2\nADTF.Sync.TimeOut = 0.02\n");
    ADTF_In();
    ADTF_In();
    EXPECT_FALSE(logged("ADTF: TimeOut waiting for 'SyncIn'"));
    const double t0 = SysGetTime();
    ADTF_In();   /* the third cycle without the sync stream waits */
    EXPECT_GE(SysGetTime() - t0, 0.02);
    EXPECT_TRUE(logged("ADTF: TimeOut waiting for 'SyncIn'\nCheck if adtf is ready and if expected receive cycles are set correct"));
    EXPECT_EQ(adtf.SyncCycles, 0);
    ADTF_In();
    ADTF_In();
    EXPECT_EQ(adtf.SyncCycles, 2);
    peer->sendTo(adtf.LocalPort, dgram("SyncIn", std::vector<unsigned char>(8, 0), 9000000, 8, 0, 1));
    usleep(20000);
    ADTF_In();   /* the sync stream restarts the count */
    EXPECT_EQ(adtf.SyncCycles, 1);
}

// The module goes on as long as the framework's counter is not behind its own. First 0 >= 0 passes
// and out becomes 1; then 0 < 1 waits for the time-out. Out counts up after a time-out too, so it
// reaches 2.
TEST_F(FramePeer, SyncSignalsCountUp)
{
    up("ADTF.Sync.Mode = 4\nADTF.Sync.SigNameIn = SyncIn.cnt\nADTF.Sync.SigNameOut = SyncOut.cnt\nADTF.Sync.TimeOut = 0.02\n");
    ASSERT_EQ(adtf.SyncMode, 4);
    ASSERT_NE(adtf.SyncSigOutPtr, nullptr);
    ADTF_In();                 /* in >= out: goes on at once, out counts */
    EXPECT_EQ(*adtf.SyncSigOutPtr, 1u);
    const double t0 = SysGetTime();
    ADTF_In();                 /* the framework never counted: time-out */
    EXPECT_GE(SysGetTime() - t0, 0.02);
    EXPECT_TRUE(logged("ADTF: TimeOut waiting for Sync-Counter (out = 1, in = 0)"));
    EXPECT_EQ(*adtf.SyncSigOutPtr, 2u);
}

// Collecting and delivering are separate steps: in StartWait the datagram still completes the
// stream, but the quantity stays untouched. The complete stream is kept, and ADTF_In delivers it
// in StartWaitAnim without a new datagram.
TEST_F(FramePeer, NoDeliveryWhileAStartBuilds)
{
    up("ADTF.CarIn.StreamMap:\n\tvx Car.vxIn\n");
    double v = 0;
    DDefDouble(nullptr, "Car.vxIn", "", &v, DVA_IO_In);
    adtf.UseDVA = 0;
    ADTF_TestRun_Start();
    SimCore.State = SCState_StartWait;
    std::vector<unsigned char> p(16, 0);
    const double x = 2.5;
    memcpy(p.data(), &x, 8);
    peer->sendTo(adtf.LocalPort, dgram("CarIn", p, 8000000, 16, 0, 1));
    for (int i = 0; i < 50 && adtf.InStreams[0]->Status != ADTF_ST_Complete; i++) {
        ADTF_In();
        usleep(1000);
    }
    EXPECT_EQ(adtf.InStreams[0]->Status, ADTF_ST_Complete);
    EXPECT_EQ(v, 0.0);
    SimCore.State = SCState_StartWaitAnim;
    ADTF_In();
    EXPECT_DOUBLE_EQ(v, 2.5);
}

TEST_F(FramePeer, DisconnectUnsubscribes)
{
    up("");
    // The unsubscribe has to go out before the socket is closed. TearDown calls ADTF_Disconnect
    // once more, so the call must cope with RecvSock at -1.
    ADTF_Disconnect();
    EXPECT_EQ(dgName(peer->recv()), "unsubscribe");
    EXPECT_EQ(adtf.SubState, 0u);
    EXPECT_EQ(adtf.RecvSock, -1);
    EXPECT_EQ(lastStatus(), 4);
}

}  // namespace
