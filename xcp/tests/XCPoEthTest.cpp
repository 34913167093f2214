/*
 * XCP on Ethernet against a python3 socket peer (eth_peer.py beside the tests) over TCP and
 * UDP on 127.0.0.1: framing, counters, unframing of bursts and split frames, discarded
 * buffers, the connection states and the configuration.
 */
#include "xcp/a2l/XCPData.h"
#include "xcp/protocol/XCPProt.h"
#include "xcp/tests/xcpTestUtil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace xcptest;

namespace {

class XCPoEth : public ::testing::Test {
protected:
    tXCPProtocol* P = nullptr;
    tInfo*        Inf = nullptr;
    uint8_t       Buf[XCP_RECV_SIZE];

    void SetUp() override
    {
        Log_Reset();
        signal(SIGPIPE, SIG_IGN);
        setenv("NO_XCPoCAN", "1", 1);
        ASSERT_EQ(XCPTL_Init(), 0);
        P = XCPProt_New(XCP_TL_ETH);
        ASSERT_NE(P, nullptr);
    }
    void TearDown() override
    {
        XCPProt_Delete(P);
        InfoDestroy(Inf);
        XCPTL_Cleanup();
        unsetenv("NO_XCPoCAN");
        Log_Reset();
    }
    int configure(const std::string& keys, tXCPData* d = nullptr)
    {
        InfoDestroy(Inf);
        Inf = infoFromText(keys);
        char prefix[XCP_KEY_PREFIX_SIZE] = "ECU.0.";
        return XCPProt_Configure(P, Inf, prefix, "Ethernet", d);
    }
    std::string keysFor(const PyPeer& peer, const char* proto)
    {
        return std::string("ECU.0.TransportLayer.Ethernet.Preferred = ") + proto +
               "\nECU.0.TransportLayer.Ethernet.IP = 127.0.0.1\nECU.0.TransportLayer.Ethernet.Port = " +
               std::to_string(peer.Port) + "\n";
    }
    int send(std::vector<uint8_t> pkt) { return P->TL->Send(P->Transport, pkt.data(), (int)pkt.size()); }
    /* One packet, waiting up to a second for it to arrive. */
    std::string recvHex(double wait = 1.0)
    {
        int    len = 0;
        double t0 = SysGetTime();
        do {
            if (P->TL->Recv(P->Transport, Buf, &len) == 0) {
                std::string s;
                char        h[3];
                for (int i = 0; i < len; i++) {
                    snprintf(h, sizeof h, "%02x", Buf[i]);
                    s += h;
                }
                return s;
            }
            SysSleepUs(1000);
        } while (SysGetTime() - t0 < wait);
        return "none";
    }
};

class XCPoEthProto : public XCPoEth, public ::testing::WithParamInterface<const char*> {};

TEST_P(XCPoEthProto, FramesCountersAndUnframing)
{
    const char* proto = GetParam();
    PyPeer      peer("eth_peer.py", {proto});
    ASSERT_GT(peer.Port, 0);
    ASSERT_EQ(configure(keysFor(peer, proto)), 0);
    ASSERT_EQ(XCPProt_Connect(P), 0);
    ASSERT_EQ(send({0xFF, 0x00, 0x00}), 0);
    EXPECT_EQ(peer.cmd("recv 7"), "03000000ff0000");
    ASSERT_EQ(send({0xFD}), 0);
    EXPECT_EQ(peer.cmd("recv 5"), "01000100fd");

    /* two frames in one read, then half a frame that waits for its rest */
    ASSERT_EQ(peer.cmd("send 02000000ff0002000100ff01"), "ok");
    EXPECT_EQ(recvHex(), "ff00");
    EXPECT_EQ(recvHex(), "ff01");
    ASSERT_EQ(peer.cmd("send 03000200ff"), "ok");
    EXPECT_EQ(recvHex(0.05), "none");
    ASSERT_EQ(peer.cmd("send 0102"), "ok");
    EXPECT_EQ(recvHex(), "ff0102");

    /* LEN 0, and a LEN that can never complete in the 64 KiB buffer, discard what waits */
    for (const char* bad : {"00000300", "fdff0400"}) {
        ASSERT_EQ(peer.cmd(std::string("send ") + bad + "01000500fe"), "ok");
        EXPECT_EQ(recvHex(0.05), "none") << bad;
        ASSERT_EQ(peer.cmd("send 01000600fc"), "ok");
        EXPECT_EQ(recvHex(), "fc") << bad;
    }

    /* a second Connect fails and keeps the socket */
    EXPECT_EQ(XCPProt_Connect(P), -1);
    EXPECT_TRUE(logHas("XCPoe: socket connection already open"));
    ASSERT_EQ(send({0xFC}), 0);
    EXPECT_EQ(peer.cmd("recv 5"), "01000200fc");
    /* after a Disconnect nothing goes out */
    XCPProt_Disconnect(P);
    EXPECT_EQ(send({0xFC}), -1);
    EXPECT_EQ(recvHex(0.01), "none");
}

INSTANTIATE_TEST_SUITE_P(Protocols, XCPoEthProto, ::testing::Values("tcp", "udp"));

TEST_F(XCPoEth, ConnectWithoutPeerReturnsZeroUnconnected)
{
    /* no host and no address: the socket opens but does not connect; Send then fails */
    ASSERT_EQ(configure("ECU.0.TransportLayer.Ethernet.Preferred = tcp\n"), 0);
    EXPECT_EQ(XCPProt_Connect(P), 0);
    EXPECT_EQ(send({0xFF, 0x00}), -1);
    EXPECT_EQ(recvHex(0.01), "none");
}

TEST_F(XCPoEth, HostNameAndPreferredExactLowerCase)
{
    PyPeer peer("eth_peer.py", {"tcp"});
    ASSERT_GT(peer.Port, 0);
    ASSERT_EQ(configure("ECU.0.TransportLayer.Ethernet.Preferred = tcp\n"
                        "ECU.0.TransportLayer.Ethernet.HostName = localhost\n"
                        "ECU.0.TransportLayer.Ethernet.Port = " + std::to_string(peer.Port) + "\n"),
              0);
    ASSERT_EQ(XCPProt_Connect(P), 0);
    ASSERT_EQ(send({0xFF, 0x00}), 0);
    EXPECT_EQ(peer.cmd("recv 6"), "02000000ff00");
    XCPProt_Disconnect(P);

    /* "TCP" chooses neither protocol: the description's UDP block is taken */
    auto* d = static_cast<tXCPData*>(calloc(1, sizeof(tXCPData)));
    d->UDP.Version = 0x100;
    d->UDP.Port = (uint16_t)peer.Port;
    d->UDP.AddrKind = 1;
    d->UDP.Address.Addr = 0x7F000001;
    PyPeer udp("eth_peer.py", {"udp"});
    d->UDP.Port = (uint16_t)udp.Port;
    ASSERT_EQ(configure("ECU.0.OverrideASAP2 = 0\nECU.0.TransportLayer.Ethernet.Preferred = TCP\n", d), 0);
    ASSERT_EQ(XCPProt_Connect(P), 0);
    ASSERT_EQ(send({0xFF, 0x00}), 0);
    EXPECT_EQ(udp.cmd("recv 6"), "02000000ff00");
    A2L_FreeXCPData(d);
}

} // namespace
