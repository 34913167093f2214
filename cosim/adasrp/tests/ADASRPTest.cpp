// ADAS-RP coupling against a framework socket in this process: opening, the queue size, the
// handshake and its fallback, the vehicle-state datagrams and the receive queue.
#include "cosim/adasrp/ADASRP.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "records/VehicleControlRecord.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the coupling against a fake framework on the loopback address and checks both the datagrams
// it sends and the records it queues. The fixture resets the global simulation records, catches
// log lines in logLines and drives the phases by hand through cycles, while start sets the
// parameters and shakeHands completes the handshake. Simulated time and wall clock are plain
// variables here, so only the short sleeps for datagram delivery take real time.
std::vector<std::string> logLines;

int captureLog(int, const char* line)
{
    logLines.emplace_back(line);
    return 1;
}

bool logged(const std::string& t)
{
    for (const auto& l : logLines)
        if (l.find(t) != std::string::npos)
            return true;
    return false;
}

uint32_t be32(const std::vector<uint8_t>& d, size_t o)
{
    return (uint32_t)d[o] << 24 | (uint32_t)d[o + 1] << 16 | (uint32_t)d[o + 2] << 8 | d[o + 3];
}

double beDouble(const std::vector<uint8_t>& d, size_t o)
{
    const uint64_t v = (uint64_t)be32(d, o) << 32 | be32(d, o + 4);
    double x;
    memcpy(&x, &v, 8);
    return x;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The
// coupling's own port is known only from a datagram it sent, so poll has to have returned one
// before send can reach it.
struct Framework {
    int sock = -1;
    uint16_t port = 0;
    sockaddr_in coupling{};   /* where the program sends from */
    Framework()
    {
        sock = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t l = sizeof a;
        getsockname(sock, reinterpret_cast<sockaddr*>(&a), &l);
        port = ntohs(a.sin_port);
    }
    ~Framework() { close(sock); }
    std::vector<uint8_t> poll()
    {
        std::vector<uint8_t> b(512);
        socklen_t l = sizeof coupling;
        const ssize_t n = recvfrom(sock, b.data(), b.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&coupling), &l);
        b.resize(n > 0 ? (size_t)n : 0);
        return b;
    }
    void send(const std::vector<uint8_t>& d)
    {
        sendto(sock, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&coupling), sizeof coupling);
    }
};

std::vector<uint8_t> header(uint16_t ver, uint32_t type)
{
    return {(uint8_t)(ver >> 8), (uint8_t)ver, 1, 0, (uint8_t)(type >> 24), (uint8_t)(type >> 16), (uint8_t)(type >> 8),
            (uint8_t)type};
}

void add32(std::vector<uint8_t>& d, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        d.push_back((uint8_t)(v >> (8 * i)));
}

// An answer with the mark at byte 16, the version at 20 and the text from 22. The defaults are
// what ADASRP_In accepts; a test changes one to have the hello refused.
std::vector<uint8_t> hello(uint32_t byteOrder = 0x87654321u, uint16_t ver = 0x0101)
{
    auto d = header(0x0101, 1);
    d.insert(d.end(), 8, 0);
    add32(d, byteOrder);
    d.push_back((uint8_t)(ver >> 8));
    d.push_back((uint8_t)ver);
    for (char c : std::string("FakeRP 1.0"))
        d.push_back((uint8_t)c);
    d.push_back(0);
    return d;
}

// n records are written while count is only claimed, so the two can disagree. Record i has the
// identifier 100 + i, and i in its data bytes and value. Eleven records make 12 + 242 = 254 bytes,
// still within the 256 the coupling reads.
std::vector<uint8_t> batch(int n, uint32_t count, uint16_t ver = 0x0101)
{
    auto d = header(ver, 7);
    add32(d, count);
    for (int i = 0; i < n; i++) {
        add32(d, 100 + (uint32_t)i);
        d.insert(d.end(), 8, (uint8_t)i);
        d.push_back(0);
        d.push_back((uint8_t)i);
        d.insert(d.end(), 8, 0);
    }
    return d;
}

class ADASRP : public ::testing::Test {
protected:
    Framework fw;
    tLogHook old = nullptr;

    void SetUp() override
    {
        logLines.clear();
        old = Log_SetHook(captureLog);
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        DDict_Init();
        SimCore.DeltaT = 0.001;
        SimCore.Time = 0;
        // Has to be 0 or more: ADASRP_CheckHandshake takes a negative start time as not yet set.
        SimCore.TimeWC = 1000;
        SimCore.State = SCState_StartWait;
        strcpy(SimCore.TestRun.Name, "Run1");
        Vehicle = tVehicle{};
        VehicleControl.GearNo = 1;
    }

    void TearDown() override
    {
        ADASRP_TestRun_End();
        InfoDestroy(SimCore.SimParam);
        SimCore.SimParam = nullptr;
        DDict_Cleanup();
        Log_SetHook(old);
    }

    // Rebuilds the parameters and starts the coupling; extra holds further key=value lines. The
    // default of -2 stands for the fake framework's port, because -1 is itself a case under test.
    int start(const std::string& extra, int port = -2)
    {
        InfoDestroy(SimCore.SimParam);
        SimCore.SimParam = InfoCreate();
        InfoSetString(SimCore.SimParam, "ADASRP.Host", "127.0.0.1");
        InfoSetStringF(SimCore.SimParam, "ADASRP.Port", "%d", port == -2 ? fw.port : port);
        std::string k, v;
        for (size_t i = 0; i < extra.size();) {
            size_t e = extra.find('\n', i);
            const std::string line = extra.substr(i, e - i);
            i = e == std::string::npos ? extra.size() : e + 1;
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                InfoSetString(SimCore.SimParam, line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
        }
        return ADASRP_TestRun_Start();
    }

    /* n cycles of the in and out phases */
    void cycles(int n)
    {
        // In runs before Out, so the answer to a hello is seen in the next cycle at the earliest.
        for (int i = 0; i < n; i++) {
            ADASRP_In();
            ADASRP_Out();
            if (SimCore.State == SCState_Simulate)
                SimCore.Time += SimCore.DeltaT;
        }
    }

    /* the hello handshake, answered */
    void shakeHands()
    {
        SimCore.State = SCState_StartSim;
        // The first cycle is due at once and sends the hello, poll learns the address for the
        // answer, and the second cycle reads it. With 1 ms cycles this needs a receive interval of
        // at most 1 ms.
        cycles(1);
        ASSERT_FALSE(fw.poll().empty());
        fw.send(hello());
        usleep(2000);
        cycles(1);
        ASSERT_EQ(ADASRP_GetInfo().HandshakeDone, 1);
    }
};

// Port 1023 is refused with a log line; -1 counts as not configured, which succeeds silently and
// leaves the coupling closed.
TEST_F(ADASRP, OpeningAndQueueSize)
{
    EXPECT_EQ(start("", 1023), -1);
    EXPECT_TRUE(logged("ADASRP: Invalid Portnumber '1023' (must be in the range 1024..65535)"));
    logLines.clear();
    EXPECT_EQ(start("", -1), 0);
    EXPECT_TRUE(logLines.empty());
    EXPECT_EQ(ADASRP_GetInfo().Open, 0);
    // At 0.01 s the least size is 24800, so a QueueSize of 100 has no effect, while 5000 exceeds
    // the 2480 of the default interval and counts.
    struct {
        const char* keys;
        int cap;
    } cases[] = {{"", 2480},
                 {"ADASRP.ReceiveInterval=0.01", 24800},
                 {"ADASRP.ReceiveInterval=0.01\nADASRP.QueueSize=100", 24800},
                 {"ADASRP.ReceiveInterval=0.0001", 1024},
                 {"ADASRP.QueueSize=5000", 5000}};
    for (const auto& c : cases) {
        ASSERT_EQ(start(c.keys), 0) << c.keys;
        EXPECT_EQ(ADASRP_GetInfo().QueueCapacity, c.cap) << c.keys;
    }
    EXPECT_NE(DDictFind("ADASRP.nMsgReceived"), nullptr);
    EXPECT_NE(DDictFind("ADASRP.nMsgLost"), nullptr);
}

// Records of 24 bytes would add up to 48 GB. The socket is already open when the allocation fails,
// so Open being 0 shows that the start closed it again.
TEST_F(ADASRP, QueueThatCannotBeAllocatedFailsTheStart)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator reports a huge request instead of failing it";
#endif
#endif
    EXPECT_EQ(start("ADASRP.QueueSize=2000000000"), -1);
    EXPECT_TRUE(logged("ADASRP: Can't allocate a receive queue of 2000000000 records"));
    EXPECT_EQ(ADASRP_GetInfo().Open, 0);
}

// The refused hello is used up but leaves the wait going, so a proper one still completes the
// handshake.
TEST_F(ADASRP, HelloHandshake)
{
    ASSERT_EQ(start(""), 0);
    SimCore.State = SCState_StartSim;
    cycles(1);
    const auto h = fw.poll();
    ASSERT_GE(h.size(), 22u);
    EXPECT_EQ(be32(h, 4), 1u);
    EXPECT_EQ(be32(h, 16), 0x12345678u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 22)), "Kestrion " + std::string(SimCoreInfo.Version) + " 'Run1'");
    /* a hello in the wrong byte order does not count */
    fw.send(hello(0x12345678u));
    usleep(2000);
    cycles(1);
    EXPECT_EQ(ADASRP_GetInfo().HandshakeDone, 0);
    fw.send(hello());
    usleep(2000);
    cycles(1);
    EXPECT_EQ(ADASRP_GetInfo().HandshakeDone, 1);
    EXPECT_TRUE(logged("ADASRP: Connection to ADASRP established\n(FakeRP 1.0)\n"));
    ADASRP_CheckHandshake();
    EXPECT_EQ(ADASRP_GetInfo().Version, 0x0101);
}

// The first check at 1000 s starts the clock; at 1000.99 s the start is still held, at 1001.01 s
// the wait is over. SimStartReady is set to 1 before each check because the check only clears it.
TEST_F(ADASRP, SilentFrameworkFallsBackAfterOneSecond)
{
    ASSERT_EQ(start(""), 0);
    SimCore.State = SCState_StartSim;
    SimStartReady = 1;
    ADASRP_CheckHandshake();
    EXPECT_EQ(SimStartReady, 0);
    SimCore.TimeWC += 0.99;
    SimStartReady = 1;
    ADASRP_CheckHandshake();
    EXPECT_EQ(SimStartReady, 0);
    EXPECT_FALSE(logged("No answer"));
    SimCore.TimeWC += 0.02;
    SimStartReady = 1;
    ADASRP_CheckHandshake();
    EXPECT_EQ(SimStartReady, 1);
    EXPECT_TRUE(logged("No answer from ADASRP, assuming old protocol version"));
    EXPECT_EQ(ADASRP_GetInfo().Version, 0x0100);
    while (!fw.poll().empty()) {
    }
    SimCore.State = SCState_Simulate;
    // The first cycle sends, its interval being full since the start; the other 99 gather only
    // 0.099 s, so a single datagram arrives.
    cycles(100);
    const auto d = fw.poll();
    const std::string ident = "Kestrion " + std::string(SimCoreInfo.Version) + " 'Run1'";
    ASSERT_EQ(d.size(), 8 + ident.size() + 1 + 57);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 0);   /* old protocol word */
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 8)), ident);
    /* no end message in the old protocol */
    ADASRP_TestRun_End();
    EXPECT_TRUE(fw.poll().empty());
}

TEST_F(ADASRP, VehicleStateEveryTenthOfASecond)
{
    ASSERT_EQ(start("ADASRP.SendInterval=0.1"), 0);
    shakeHands();
    while (!fw.poll().empty()) {
    }
    SimCore.State = SCState_Simulate;
    Vehicle.PoI_v[0] = 10.0;
    Vehicle.PoI_GCS_Lat = -0.5;
    Vehicle.PoI_GCS_Elev = 1.234;
    VehicleControl.GearNo = -1;
    std::vector<std::vector<uint8_t>> got;
    for (int i = 0; i < 1000; i++) {
        // 0.01 m per cycle, so the 100 cycles between two datagrams make the 1.0 m expected below.
        Vehicle.Distance += 10.0 * SimCore.DeltaT;
        cycles(1);
        for (auto d = fw.poll(); !d.empty(); d = fw.poll())
            got.push_back(d);
    }
    // The handshake leaves 1 ms gathered, so states go out in cycles 99, 199 and so on up to 999.
    // The first covers only 99 cycles, which is why a later one is examined.
    ASSERT_EQ(got.size(), 10u);
    const auto& d = got[5];
    ASSERT_EQ(d.size(), 8u + 57u);
    EXPECT_EQ(be32(d, 4), 5u);
    EXPECT_NEAR(beDouble(d, 8 + 8), 1.0, 1e-9);
    // -286478897.55 + 0.5 is cut toward zero; likewise the elevation, 123.4 + 0.5, is cut to 123.
    EXPECT_EQ((int32_t)be32(d, 8 + 20), -286478897);
    EXPECT_EQ((int32_t)be32(d, 8 + 28), 123);
    EXPECT_EQ((int32_t)be32(d, 8 + 36), 1000);
    EXPECT_EQ(d[8 + 56], 1);
    ADASRP_TestRun_End();
    const auto e = fw.poll();
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(be32(e, 4), 2u);
}

TEST_F(ADASRP, BatchesFillTheQueue)
{
    ASSERT_EQ(start("ADASRP.ReceiveInterval=0.0001"), 0);
    shakeHands();
    SimCore.State = SCState_Simulate;
    auto* rec = static_cast<int32_t*>(DDictFind("ADASRP.nMsgReceived")->Addr);
    auto* lost = static_cast<int32_t*>(DDictFind("ADASRP.nMsgLost")->Addr);
    fw.send(batch(2, 2));
    usleep(2000);
    cycles(1);
    EXPECT_EQ(*rec, 2);
    uint32_t id;
    uint8_t data[8];
    uint16_t value;
    ASSERT_EQ(ADASRP_GetMsg(&id, data, &value), 1);
    EXPECT_EQ(id, 100u);
    ASSERT_EQ(ADASRP_GetMsg(&id, data, &value), 1);
    EXPECT_EQ(id, 101u);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(data[7], 1);
    EXPECT_EQ(ADASRP_GetMsg(&id, data, &value), 0);

    /* eleven records in one datagram: ten are kept; a count beyond the datagram reads what came */
    fw.send(batch(11, 11));
    fw.send(batch(3, 200));
    fw.send(batch(0, 0));
    usleep(2000);
    cycles(1);
    EXPECT_EQ(*rec, 2 + 10 + 3);
    /* fill the queue of 1024 and go beyond it */
    const int32_t r0 = *rec;
    // Drained every 20 datagrams to keep the socket's receive buffer from filling up, since
    // datagrams dropped there would upset the exact counts.
    for (int i = 0; i < 110; i++) {
        fw.send(batch(10, 10));
        if (i % 20 == 19) {
            usleep(2000);
            cycles(1);
        }
    }
    usleep(2000);
    cycles(1);
    EXPECT_EQ(*rec, r0 + 1100);
    // 13 records were still queued, so 1113 pass through 1024 places and 89 are lost.
    EXPECT_EQ(*lost, 13 + 1100 - 1024);
    int n = 0;
    while (ADASRP_GetMsg(&id, data, &value) == 1)
        n++;
    EXPECT_EQ(n, 1024);
}

TEST_F(ADASRP, OldProtocolAnswersAreBatches)
{
    ASSERT_EQ(start(""), 0);
    shakeHands();
    SimCore.State = SCState_Simulate;
    // The datagram's own version word decides, not the one agreed in the handshake: decode takes
    // 0x0100 as a batch even with 6 in the type.
    auto d = batch(1, 1, 0x0100);
    d[7] = 6;   /* whatever the type says */
    fw.send(d);
    usleep(2000);
    cycles(1);
    EXPECT_EQ(ADASRP_GetInfo().nReceived, 1);
}

}  // namespace
