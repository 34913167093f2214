// SimNet's UDP transport on the loopback: default ports, blocking receive with time-out, all
// pending datagrams at once, the partner-address filter, unresolvable hosts.
#include "cosim/simnet/simnetUdp.h"
#include "cosim/tests/SimNetTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"

namespace {

std::vector<int> got;
void onDatagram(const void*, int len)
{
    got.push_back(len);
}

/* A port of this process's own, so that test processes side by side do not share one. */
int port(int k)
{
    return 20000 + (getpid() % 2000) * 8 + k;
}

}  // namespace

class SimNetUdp : public ::testing::Test {
protected:
    void SetUp() override { got.clear(); }
    void TearDown() override
    {
        udp_CloseAll();
        udp_Cleanup();
    }
};

TEST_F(SimNetUdp, PortZeroMeansTheDefaultPorts)
{
    tUDPReceiver* r = udp_OpenReceiver("", 0, onDatagram, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(udp_GetPort(r), 9123);
    EXPECT_GE(udp_GetSocket(r), 0);
    tUDPSender* s = udp_OpenSender("", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(udp_GetSenderPort(s), 9124);
    EXPECT_EQ(udp_Send(nullptr, "x", 1), -1);
    EXPECT_EQ(udp_GetSocket(nullptr), -1);
    EXPECT_EQ(udp_GetSenderSocket(nullptr), -1);
    /* a record without socket */
    tUDPReceiver* none = udp_OpenReceiver("host", 5, onDatagram, 1);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(udp_GetSocket(none), -1);
}

TEST_F(SimNetUdp, BlockingReceiveWaitsItsTimeOutOrTakesAllPending)
{
    tUDPReceiver* r = udp_OpenReceiver("localhost", port(0), onDatagram, 0);
    tUDPSender* s = udp_OpenSender("localhost", port(0));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(s, nullptr);
    udp_SetBlocking(r, 1, 0);
    EXPECT_EQ(udp_IsBlocking(r), 1);
    int64_t t0 = Plat_MonoTimeNs();
    EXPECT_EQ(udp_ReceiveAll(), 0);
    EXPECT_GT(sntest::seconds(t0), 0.9);
    EXPECT_LT(sntest::seconds(t0), 3.0);

    std::vector<unsigned char> d(816, 0x5a);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(udp_Send(s, d.data(), (int)d.size()), 816);
    t0 = Plat_MonoTimeNs();
    EXPECT_EQ(udp_ReceiveAll(), 3 * 816);
    EXPECT_LT(sntest::seconds(t0), 0.5);   /* only the first read may wait, and it had data */
    EXPECT_EQ(got, (std::vector<int>{816, 816, 816}));
    udp_SetNonBlocking(r);
    EXPECT_EQ(udp_IsBlocking(r), 0);
    EXPECT_EQ(udp_ReceiveAll(), 0);
}

/* A socket of a stranger on this machine (bound to another loopback address, 127.0.0.2) and
 * the partner's address on port p; *fd stays -1 when it cannot be made. */
static void stranger(int p, int* fd, sockaddr_in* to)
{
    *fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(*fd, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = inet_addr("127.0.0.2");
    if (bind(*fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        close(*fd);
        *fd = -1;
        FAIL() << "bind 127.0.0.2";
    }
    *to = sockaddr_in{};
    to->sin_family = AF_INET;
    to->sin_addr.s_addr = inet_addr("127.0.0.1");
    to->sin_port = htons((uint16_t)p);
}

TEST_F(SimNetUdp, DatagramFromAnUnlistedAddressIsDropped)
{
    tUDPReceiver* r = udp_OpenReceiver("localhost", port(1), onDatagram, 0);
    tUDPSender* s = udp_OpenSender("localhost", port(1));   /* 127.0.0.1 is the partner */
    ASSERT_NE(r, nullptr);
    ASSERT_NE(s, nullptr);
    /* a stranger on the same machine, from another loopback address */
    int fd = -1;
    sockaddr_in to{};
    stranger(port(1), &fd, &to);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(sendto(fd, "forged", 6, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 6);
    close(fd);
    ASSERT_EQ(udp_Send(s, "partner", 7), 7);
    udp_SetBlocking(r, 1, 0);
    EXPECT_EQ(udp_ReceiveAll(), 7);   /* the partner's only */
    EXPECT_EQ(got, (std::vector<int>{7}));
}

/* A flood from a stranger neither ends the wait for the partner nor fills the log. */
TEST_F(SimNetUdp, StrangersFloodIsCountedAndTheWaitGoesOnForThePartner)
{
    tUDPReceiver* r = udp_OpenReceiver("localhost", port(2), onDatagram, 0);
    tUDPSender* s = udp_OpenSender("localhost", port(2));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(s, nullptr);
    const long before = udp_DroppedCount();
    int fd = -1;
    sockaddr_in to{};
    stranger(port(2), &fd, &to);
    ASSERT_GE(fd, 0);
    std::atomic<bool> stop{false};
    std::thread junk([&] {
        /* junk all the time, the partner's datagram after 0.3 s */
        const int64_t t0 = Plat_MonoTimeNs();
        bool sent = false;
        while (!stop) {
            (void)sendto(fd, "junk", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            if (!sent && sntest::seconds(t0) > 0.3) {
                udp_Send(s, "partner", 7);
                sent = true;
            }
            Plat_SleepNs(1000000);
        }
    });
    static int strangerLines;
    strangerLines = 0;
    tLogHook prev = Log_SetHook([](int, const char* line) {
        strangerLines += std::string(line).find("SimNet UDP: datagram from 127.0.0.2:") != std::string::npos;
        return 1;
    });
    udp_SetBlocking(r, 3, 0);
    const int64_t t0 = Plat_MonoTimeNs();
    const int bytes = udp_ReceiveAll();
    const double took = sntest::seconds(t0);
    stop = true;
    junk.join();
    close(fd);
    Log_SetHook(prev);
    EXPECT_EQ(bytes, 7);
    EXPECT_EQ(got, (std::vector<int>{7}));
    EXPECT_GT(took, 0.25);
    EXPECT_LT(took, 2.0);
    EXPECT_GT(udp_DroppedCount() - before, 20);
    EXPECT_EQ(strangerLines, 10);
}

/* A burst of strangers' datagrams queued ahead of the partner's (a flood while the cycle waits
 * for its time) leaves the partner's datagram in the queue; each receive reads a bounded share of
 * the strangers, and the partner's arrives within a few receives. */
TEST_F(SimNetUdp, StrangersBurstDoesNotPushOutThePartner)
{
    tUDPReceiver* r = udp_OpenReceiver("localhost", port(3), onDatagram, 0);
    tUDPSender* s = udp_OpenSender("localhost", port(3));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(s, nullptr);
    int fd = -1;
    sockaddr_in to{};
    stranger(port(3), &fd, &to);
    ASSERT_GE(fd, 0);
    const std::vector<unsigned char> junk(200, 0xa5);
    constexpr int burst = 5000;   /* some 6 MB of queue: the default of 200 kB holds 170 */
    for (int i = 0; i < burst; i++)
        (void)sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    ASSERT_EQ(udp_Send(s, "partner", 7), 7);
    tLogHook prev = Log_SetHook([](int, const char*) { return 1; });
    const long before = udp_DroppedCount();
    int receives = 0;
    while (got.empty() && receives < 10) {
        udp_ReceiveAll();
        ++receives;
    }
    Log_SetHook(prev);
    EXPECT_EQ(got, (std::vector<int>{7}));
    EXPECT_GE(receives, 3);   /* not all of them at once */
    EXPECT_EQ(udp_DroppedCount() - before, burst);
}

TEST_F(SimNetUdp, UnresolvableHostGivesNoSender)
{
    EXPECT_EQ(udp_OpenSender("no-such-host.invalid", 1234), nullptr);
    EXPECT_EQ(udp_OpenSender("localhost", 70000), nullptr);
    EXPECT_EQ(udp_OpenReceiver("localhost", -5, onDatagram, 0), nullptr);
}

TEST_F(SimNetUdp, DrainDropsOnePendingDatagram)
{
    tUDPReceiver* r = udp_OpenReceiver("localhost", port(2), onDatagram, 0);
    tUDPSender* s = udp_OpenSender("localhost", port(2));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(udp_Send(s, "ab", 2), 2);
    ASSERT_EQ(udp_Send(s, "abc", 3), 3);
    Plat_SleepNs(20000000);
    EXPECT_EQ(udp_Drain(0), 0);
    EXPECT_EQ(udp_ReceiveAll(), 3);
}
