// SimNet's cycle exchange over UDP: the master's steps run cycle by cycle against a partner
// played by a plain socket of this test, the early-message queue, the single application, the
// idle master's messages, and the checks of received datagrams.
#include "cosim/simnet/simnetUdp.h"
#include "cosim/tests/SimNetRecord.h"
#include "cosim/tests/SimNetTestSupport.h"
#include "base/KSThread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void exchangeNoHook(tSimNet_VhclData*)
{
}

/* A UDP port nobody uses now. */
int freePort(void)
{
    // Binding with port 0 lets the kernel pick an unused UDP port, and getsockname reads back
    // which one. Closing the socket frees the number again for the real user, so it is not
    // reserved: callers bind it soon after.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    close(s);
    return ntohs(a.sin_port);
}

// One datagram as the partner saw it. cycle is the loop counter handed to drain, not a header
// field, so a test can check in which step the master sent; id and cycleUse come from the header.
struct Sent {
    int cycle, id, cycleUse;
};

// Runs the started module as application 0 and lets sock play application 1. simulating() then
// puts the record straight into a coupled run, without exchanging any start messages; tests that
// need another state set it themselves.
class SimNetExchange : public sntest::LogCapture {
protected:
    fs::path dir;
    // The -1 tells TearDown that no socket was opened, as gtest runs TearDown even after a fatal
    // failure in SetUp.
    int sock = -1, masterPort = 0, partnerPort = 0;
    std::vector<Sent> sent;

    void SetUp() override
    {
        sntest::LogCapture::SetUp();
        KSTh_Init();
        SimNet_Clear();
        // The process id keeps parallel test processes apart; the removal that follows clears what
        // an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("ks_simnet_x_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Config");
        snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", dir.c_str());
        SimCore.Dir.ConfigExt[0] = '\0';
        masterPort = freePort();
        partnerPort = freePort();
        // Both applications share the loopback address, so only the two ports tell them apart.
        std::ofstream(dir / "Config/SimNetParameters")
            << "#QUORVANT1 - Do not remove this line!\nMode = 2\nnEgoVhcls = 2\nSimNet00.Address = 127.0.0.1\n"
            << "SimNet01.Address = 127.0.0.1\nSimNet00.Port = " << masterPort << "\nSimNet01.Port = " << partnerPort
            << "\n";
        /* the partner first: the master's receiver reads stale datagrams when it opens */
        sock = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)partnerPort);
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        SimCore.SimNetId = 0;
        SimCore.State = SCState_Idle;
        SimNet_Init();
        SimNet_SetDataSetHook(exchangeNoHook);
        ASSERT_EQ(SimNet_StartApps(), 0) << sntest::allLines();
        sntest::trafficObjs(4, 1.5, 0.2);
        SimCore.DeltaT = 0.001;
    }
    void TearDown() override
    {
        SimNet_Cleanup();
        KSTh_Cleanup();
        Traffic_Cleanup();
        if (sock >= 0)
            close(sock);
        SimCore.SimNetId = -1;
        SimCore.State = SimCore.NextState = SCState_Idle;
        std::error_code ec;
        // The error_code overload does not throw when the removal fails, so the base class's
        // TearDown still runs.
        fs::remove_all(dir, ec);
        sntest::LogCapture::TearDown();
    }
    /* A coupled run in Simulate with Sync.dt 10, Sync.tStart 1. */
    void simulating(int nApps)
    {
        // This sets up the input job for cycles 1, 11, 21 and the output job for cycles 0, 10, 20.
        // It also resets the time-outs and SimCycle, so a test that wants other values sets them
        // after calling simulating().
        sntest::syncParams(10, 1);
        sntest::buildQueue(4);
        SimNet.SimParams.nApps = nApps;
        SimNet.SimParams.Timeout = 1;
        SimNet.Role.assign(2, 1);
        SimNet.CfgState = SimNet.State = SimNet_State_Simulate;
        SimNet.App[1].Basic.SCState = SCState_Simulate;
        tSimNet_VhclDataRec r = sntest::vd(1);
        // Index 2 lies within the four traffic objects of SetUp and equals the one in partnerData,
        // so the partner keeps the same object throughout.
        r.Vhcl.TrfIdx = 2;
        sntest::setVd(1, r);
        SimCore.State = SimCore.NextState = SCState_Simulate;
    }
    void toMaster(const std::vector<unsigned char>& m)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)masterPort);
        sendto(sock, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    /* The partner's Simulate message for the given use cycle, its vehicle at x. */
    std::vector<unsigned char> partnerData(int cycleUse, double x)
    {
        // The vehicle element starts at byte 40, directly behind the header. The callers derive x
        // from the use cycle, so the position found later in the record shows which message was
        // applied.
        std::vector<unsigned char> m = sntest::message(1, SimNet_Msg_S2MS_Simulate, 348, SCState_Simulate, cycleUse);
        tSimNet_VhclElm el{};
        el.TrfIdx = 2;
        el.Fr1A.t[0] = x;
        memcpy(m.data() + 40, &el, sizeof el);
        return m;
    }
    /* Everything the master sent since the last call. */
    std::vector<tSimNet_Msg_Hdr> drain(int cycle)
    {
        std::vector<tSimNet_Msg_Hdr> out;
        unsigned char buf[65536];
        for (;;) {
            // With MSG_DONTWAIT an empty socket gives -1 at once, which ends the loop. The cast of
            // sizeof keeps the comparison signed; unsigned, -1 would become a huge length and pass
            // as a message.
            const ssize_t n = recv(sock, buf, sizeof buf, MSG_DONTWAIT);
            if (n < (ssize_t)sizeof(tSimNet_Msg_Hdr))
                break;
            tSimNet_Msg_Hdr h;
            memcpy(&h, buf, sizeof h);
            out.push_back(h);
            sent.push_back({cycle, h.MsgID, h.Basic.CycleUse});
        }
        return out;
    }
};

TEST_F(SimNetExchange, MessagesEveryPeriodAndTheEarlyQueue)
{
    // Each message is sent one cycle before its use: what leaves in cycle 10 carries CycleUse 11.
    // The partner answers in the same cycle, so its reply is already in the socket when SimNet_In
    // of cycle 11 looks for it.
    simulating(2);
    std::vector<int> newData;
    for (int c = 0; c <= 25; c++) {
        if (c == 1)
            toMaster(partnerData(11, 11.0));   /* far too early: it waits for cycle 11 */
        SimNet_In();
        // Two datagrams are waiting here: the reply to cycle 0's message, for use now, and the one
        // for cycle 11. Only the first may reach the vehicle record, hence x is 1 and not 11.
        if (c == 1) {
            EXPECT_EQ(SimNet.nQueued, 1);
            EXPECT_EQ(+sntest::vd(1).Vhcl.Fr1A.t[0], 1.0);
        }
        // No reply for cycle 11 was sent after the master's message of cycle 10, so x = 11 can
        // only come from the queue, whose slot is free again afterwards.
        if (c == 11) {
            EXPECT_EQ(SimNet.nQueued, 0);
            EXPECT_EQ(+sntest::vd(1).Vhcl.Fr1A.t[0], 11.0);
        }
        // The step returns 1 in a cycle that takes over new data, 0 in the others and a negative
        // value on failure.
        const int rv = SimNet_Trf_Update();
        ASSERT_GE(rv, 0) << "cycle " << c << "\n" << sntest::allLines();
        if (rv == 1)
            newData.push_back(c);
        SimNet_Out();
        // The message for cycle 11 stays unanswered because its reply was sent ahead in cycle 1.
        // drain still records it in sent, so the count of three below includes it.
        for (const tSimNet_Msg_Hdr& h : drain(c))
            if (h.MsgID == SimNet_Msg_M2S_Simulate && h.Basic.CycleUse != 11)
                toMaster(partnerData(h.Basic.CycleUse, h.Basic.CycleUse));
    }
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(sent[i].cycle, 10 * (int)i);
        EXPECT_EQ(sent[i].id, SimNet_Msg_M2S_Simulate);
        EXPECT_EQ(sent[i].cycleUse, 10 * (int)i + 1);
    }
    EXPECT_EQ(newData, (std::vector<int>{1, 11, 21}));
    EXPECT_EQ(+sntest::vd(1).Vhcl.Fr1A.t[0], 21.0);
}

TEST_F(SimNetExchange, SingleApplicationNeverWaits)
{
    // With nApps 1 the partner's socket stays silent, yet the traffic step must still report new
    // data in the same cycles as in a coupled run.
    simulating(1);
    const int64_t t0 = Plat_MonoTimeNs();
    std::vector<int> newData;
    for (int c = 0; c <= 25; c++) {
        SimNet_In();
        if (SimNet_Trf_Update() == 1)
            newData.push_back(c);
        SimNet_Out();
    }
    EXPECT_LT(sntest::seconds(t0), 0.5);   /* a wait would last Sync.Timeout (1 s) */
    EXPECT_EQ(newData, (std::vector<int>{1, 11, 21}));
    EXPECT_FALSE(sntest::logged("ERROR")) << sntest::allLines();
}

TEST_F(SimNetExchange, IdleMasterSendsEveryThreeSeconds)
{
    SimCore.State = SimCore.NextState = SCState_Idle;
    SimNet.CfgState = SimNet_State_Idle;
    SimNet.App[1].Basic.SCState = SCState_Idle;
    // All five calls succeed, but only the first puts a datagram on the wire; the others fall
    // within the interval.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(SimNet_Out(), 1);
    std::vector<tSimNet_Msg_Hdr> m = drain(0);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].MsgID, SimNet_Msg_M2S_Idle);
    // Moving the time of the last send back replaces real waiting. 2.9 s is still below the 3 s
    // interval, and the further 0.2 s makes 3.1 s, which triggers the next message.
    SimNet.LastSendWC -= 2.9;
    SimNet_Out();
    EXPECT_TRUE(drain(0).empty());
    SimNet.LastSendWC -= 0.2;
    SimNet_Out();
    m = drain(0);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].MsgID, SimNet_Msg_M2S_Idle);
}

// Works without sockets: the tests hand byte buffers directly to simnet_UDP_ReadFnc. The jobs made
// by syncParams are freed before SimNet_Clear, while the record still holds their pointers.
class SimNetRecv : public sntest::LogCapture {
protected:
    void TearDown() override
    {
        sntest::freeJobs();
        SimNet_Clear();
        SimCore.State = SimCore.NextState = SCState_Idle;
        sntest::LogCapture::TearDown();
    }
};

/* The datagram checks of the receive path: what does not fit its layout or the fixed arrays
 * is dropped before any of it is used. */
TEST_F(SimNetRecv, MalformedDatagramsAreDropped)
{
    // As application 2 of 3, the receiver can get messages both from the master (0) and from
    // another secondary (1).
    sntest::handRecord(3, 2, SimNet_Mode_UDP);   /* a secondary, no transport needed */
    sntest::syncParams(10, 1);
    sntest::buildQueue(2);
    SimNet.SimParams.nTrfObjs = 3;
    SimNet.SimParams.nTLCtrl = 1;
    // Only the two counts differ between the calls. The row with 300 and 100 is accepted, which
    // shows that the rest of the message is in order and that 301 or 101 alone causes the drop.
    auto withParams = [](int nTrf, int nTL) {
        std::vector<unsigned char> m = sntest::message(0, SimNet_Msg_M2S_StartSim, 3268 + 3, SCState_StartSim);
        tSimNet_SimParams p{};
        p.nApps = 3;
        p.nTrfObjs = nTrf;
        p.nTLCtrl = nTL;
        p.dt = 10;
        p.tStart = 1;
        p.TestRun.Cfg = 2;
        memcpy(m.data() + 40, &p, sizeof p);
        m[3265] = m[3266] = m[3267] = 1;
        return m;
    };
    auto trailers = [](int n) {
        std::vector<unsigned char> m = sntest::message(1, SimNet_Msg_S2MS_Simulate, 660, SCState_StartLastCycle);
        memcpy(m.data() + 652, &n, 4);
        return m;
    };
    // The length is right for 3 objects and 1 light (668 + 444 + 16 = 1128 bytes), so only the
    // trailer count at byte 348 can get the message dropped.
    auto m2sTrailers = [](int n) {
        std::vector<unsigned char> m = sntest::message(0, SimNet_Msg_M2S_Simulate, 668 + 148 * 3 + 16, SCState_StartLastCycle);
        memcpy(m.data() + 348, &n, 4);
        return m;
    };
    struct Row {
        const char* what;
        std::vector<unsigned char> m;
        bool taken;
    } rows[] = {
        {"master Simulate, 3 objects, 1 light", sntest::message(0, 5, 668 + 148 * 3 + 16, SCState_Simulate), true},
        {"master Simulate one byte short", sntest::message(0, 5, 668 + 148 * 3 + 15, SCState_Simulate), false},
        {"longer than a queue slot", sntest::message(0, 5, 46669, SCState_Simulate), false},
        {"parameters with 300 objects", withParams(300, 100), true},
        {"parameters with 301 objects", withParams(301, 0), false},
        {"parameters with 101 lights", withParams(0, 101), false},
        {"two trailers", trailers(2), true},
        {"three trailers", trailers(3), false},
        {"master with three trailers", m2sTrailers(3), false},
        {"header only", sntest::message(0, 1, 40, SCState_Idle), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // An accepted message may change the record, so every row starts again from the same state
        // and the counts 3 and 1, on which the expected length depends.
        SimCore.State = SCState_Idle;
        SimNet.StartTaken = 0;
        SimNet.SimParams.nTrfObjs = 3;
        SimNet.SimParams.nTLCtrl = 1;
        // Byte 32 holds the sender's application number and byte 36 the message id.
        const int b = r.m[32];
        // message() writes CycleNo 4242 into every header. Zeroing the sender's entry first means
        // that 4242 can only appear there if this very datagram was taken.
        SimNet.App[(size_t)b].Basic.CycleNo = 0;
        simnet_UDP_ReadFnc(r.m.data(), (int)r.m.size());
        const bool taken = SimNet.App[(size_t)b].Basic.CycleNo == 4242 &&
                           (r.m[36] != SimNet_Msg_M2S_StartSim || SimNet.StartTaken);
        EXPECT_EQ(taken, r.taken);
    }
    /* in Simulate an early message that does not fit is not queued either */
    SimCore.State = SCState_Simulate;
    std::vector<unsigned char> big = sntest::message(0, 5, 46669, SCState_Simulate, 11);
    simnet_UDP_ReadFnc(big.data(), (int)big.size());
    // 700 bytes is less than the 1128 that 3 objects and 1 light need. The third message has the
    // full length and the same use cycle, so its queueing shows that length alone decided.
    std::vector<unsigned char> shortEarly = sntest::message(0, 5, 700, SCState_Simulate, 11);
    simnet_UDP_ReadFnc(shortEarly.data(), (int)shortEarly.size());
    EXPECT_EQ(SimNet.nQueued, 0);
    std::vector<unsigned char> early = sntest::message(0, 5, 668 + 148 * 3 + 16, SCState_Simulate, 11);
    simnet_UDP_ReadFnc(early.data(), (int)early.size());
    EXPECT_EQ(SimNet.nQueued, 1);
    /* an unknown message id is reported */
    std::vector<unsigned char> unknown = sntest::message(0, 11, 44, SCState_Idle);
    simnet_UDP_ReadFnc(unknown.data(), (int)unknown.size());
    EXPECT_TRUE(sntest::logged("SimNet02: Received message with unknown ID!")) << sntest::allLines();
}

/* A partner that sends nothing: the wait ends after Sync.Timeout (not the longer receive
 * time-out), is no error by itself, and the next traffic step reports the missing exchange. */
TEST_F(SimNetExchange, SilentPartnerTimesOutAndTheTrafficStepReportsIt)
{
    simulating(2);
    // The two limits lie far apart so that the measured time tells which one ended the wait: about
    // 0.3 s for this one, 5 s for the other.
    SimNet.SimParams.Timeout = 0.3;
    SimNet.SimParams.EthTimeout = 5;
    SimNet_In();   /* cycle 0 */
    ASSERT_EQ(SimNet_Trf_Update(), 0);
    SimNet_Out();
    const int64_t t0 = Plat_MonoTimeNs();
    SimNet_In();   /* cycle 1: waits for the partner */
    const double waited = sntest::seconds(t0);
    EXPECT_GE(waited, 0.29);
    EXPECT_LT(waited, 1.5);
    EXPECT_FALSE(sntest::logged("ERROR")) << sntest::allLines();
    // In the cycle of the missed exchange the step still returns 0; the failure shows one cycle
    // later, as -1 together with the logged error.
    EXPECT_EQ(SimNet_Trf_Update(), 0);
    SimNet_Out();
    SimNet_In();   /* cycle 2 */
    EXPECT_EQ(SimNet_Trf_Update(), -1);
    EXPECT_TRUE(sntest::logged("SimNet00: Error during data exchange with other applications!")) << sntest::allLines();
}

} // namespace
