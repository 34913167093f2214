/*
 * XCP on CAN over the rest bus's in-process test bus: identifiers (broadcast, master, slave,
 * extended), DLC, the receive ring, the configuration keys and the message log.
 */
#include "xcp/a2l/XCPData.h"
#include "xcp/protocol/XCPProt.h"
#include "xcp/testing/XCPCanBus.h"
#include "xcp/tests/xcpTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace xcptest;

namespace {

// Runs one CAN protocol object against an in-process bus. Packets go out through the transport's
// Send and show up in Bus.AtEcu after a Poll; messages from the ECU side reach the protocol
// through Bus.Rx, leaving their result codes in Bus.RxResults, and are read with Recv. SetUp opens
// the bus before it initialises the transport layer, and TearDown undoes both in reverse order. A
// test calls configure before it sends or receives; several skip the bus and hand messages
// straight to XCPProt_CANRx.
class XCPoCAN : public ::testing::Test {
protected:
    CanBus        Bus;
    tXCPProtocol* P = nullptr;
    tInfo*        Inf = nullptr;

    void SetUp() override
    {
        Log_Reset();
        unsetenv("XCPoCAN");
        setenv("NO_XCPoe", "1", 1);
        ASSERT_EQ(Bus.Open(), 0);
        ASSERT_EQ(XCPTL_Init(), 0);
        P = XCPProt_New(XCP_TL_CAN);
        ASSERT_NE(P, nullptr);
        Bus.Rx = P;
    }
    void TearDown() override
    {
        XCPProt_Delete(P);
        InfoDestroy(Inf);
        XCPTL_Cleanup();
        Bus.Close();
        unsetenv("NO_XCPoe");
        unsetenv("XCPoCAN");
        Log_Reset();
    }
    int configure(const std::string& keys, tXCPData* d = nullptr)
    {
        // Inf is still null on the first call; on a later one the previous object is released
        // here, so a test can configure the same protocol twice.
        InfoDestroy(Inf);
        Inf = infoFromText(keys);
        char prefix[XCP_KEY_PREFIX_SIZE] = "ECU.0.";
        return XCPProt_Configure(P, Inf, prefix, "CAN", d);
    }
    int send(std::vector<uint8_t> pkt) { return P->TL->Send(P->Transport, pkt.data(), (int)pkt.size()); }
    static tXCPCanMsg msg(uint32_t id, bool ext, std::vector<uint8_t> data, int dlc = -1)
    {
        tXCPCanMsg m{};
        m.Id = id;
        // Bit 0 marks an extended identifier and the DLC starts at bit 2: an extended message with
        // two bytes gives 1 | 2 << 2 = 9. A negative dlc means the size of data.
        m.Flags = (uint8_t)((ext ? 1 : 0) | ((dlc < 0 ? (int)data.size() : dlc) << 2));
        // The copy stops at 8 bytes whatever the DLC says, and m{} has already zeroed the bytes
        // behind shorter data.
        memcpy(m.Data, data.data(), data.size() < 8 ? data.size() : 8);
        return m;
    }
    // The order is master, slave, broadcast. Bit 31 marks an extended identifier, so 0x80000123
    // travels as 0x123 with the extended flag, while 0x100 is a standard one.
    const char* ids = "ECU.0.TransportLayer.CAN.IDs = 0x80000123 0x80000124 0x100\n";
};

TEST_F(XCPoCAN, IdentifiersOnTheBus)
{
    ASSERT_EQ(configure(ids), 0);
    ASSERT_EQ(XCPProt_Connect(P), 0);
    // F2 alone does not select the broadcast identifier: F2 FF goes to 0x100, but F2 FE goes to
    // the master identifier just as FF 00 does.
    struct Case {
        std::vector<uint8_t> Pkt;
        uint32_t             Id;
        int                  Ext;
    } cases[] = {{{0xF2, 0xFF, 0x00}, 0x100, 0}, {{0xFF, 0x00}, 0x123, 1}, {{0xF2, 0xFE}, 0x123, 1}};
    for (const Case& c : cases) {
        Bus.AtEcu.clear();
        ASSERT_GE(send(c.Pkt), 0);
        Bus.Poll();
        ASSERT_EQ(Bus.AtEcu.size(), 1u);
        EXPECT_EQ(Bus.AtEcu[0].Id, c.Id);
        EXPECT_EQ(Bus.AtEcu[0].Flags & 1, c.Ext);
        EXPECT_EQ((Bus.AtEcu[0].Flags >> 2) & 15, (int)c.Pkt.size());
        EXPECT_EQ(memcmp(Bus.AtEcu[0].Data, c.Pkt.data(), c.Pkt.size()), 0);
    }
    /* the slave answers on extended 0x124 only */
    ASSERT_EQ(Bus.EcuSend(msg(0x124, true, {0xFF, 0x01})), 0);
    // The number matches but the extended flag does not, so this message is refused with -7 and
    // never queued. That is why the second Recv below finds nothing.
    ASSERT_EQ(Bus.EcuSend(msg(0x124, false, {0xFF, 0x02})), 0);
    Bus.Poll();
    ASSERT_EQ(Bus.RxResults.size(), 2u);
    EXPECT_EQ(Bus.RxResults[0], 0);
    EXPECT_EQ(Bus.RxResults[1], -7);
    uint8_t buf[XCP_RECV_SIZE];
    int     len = 0;
    ASSERT_EQ(P->TL->Recv(P->Transport, buf, &len), 0);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(buf[1], 0x01);
    EXPECT_NE(P->TL->Recv(P->Transport, buf, &len), 0);
}

TEST_F(XCPoCAN, DlcAndLongPackets)
{
    // With this key the two-byte packet goes out with DLC 8; without it, the DLC equals the packet
    // length, as IdentifiersOnTheBus checks.
    ASSERT_EQ(configure(std::string(ids) + "ECU.0.TransportLayer.CAN.MaxDLC_Req = 1\n"), 0);
    ASSERT_GE(send({0xFF, 0x00}), 0);
    Bus.Poll();
    ASSERT_EQ(Bus.AtEcu.size(), 1u);
    EXPECT_EQ((Bus.AtEcu[0].Flags >> 2) & 15, 8);
    EXPECT_EQ(send(std::vector<uint8_t>(9, 1)), -1) << "a packet above 8 bytes fits no message";
    /* a message handed in with a DLC above 8 keeps its 8 data bytes */
    tXCPCanMsg m = msg(0x124, true, {1, 2, 3, 4, 5, 6, 7, 8}, 15);
    ASSERT_EQ(XCPProt_CANRx(P, &m), 0);
    uint8_t buf[XCP_RECV_SIZE];
    int     len = 0;
    ASSERT_EQ(P->TL->Recv(P->Transport, buf, &len), 0);
    EXPECT_EQ(len, 8);
}

TEST_F(XCPoCAN, RingHoldsFifteenAndConnectEmptiesIt)
{
    ASSERT_EQ(configure(ids), 0);
    tXCPCanMsg m = msg(0x124, true, {0xFF});
    for (int i = 0; i < 15; i++)
        ASSERT_EQ(XCPProt_CANRx(P, &m), 0) << i;
    EXPECT_EQ(XCPProt_CANRx(P, &m), -6);
    // The fifteen queued messages are dropped here, so an answer from before the connection cannot
    // be read as a reply to a later command.
    ASSERT_EQ(XCPProt_Connect(P), 0);
    uint8_t buf[XCP_RECV_SIZE];
    int     len = 0;
    EXPECT_NE(P->TL->Recv(P->Transport, buf, &len), 0);
}

TEST_F(XCPoCAN, ConfigKeysAndDaqListIds)
{
    ASSERT_EQ(configure(std::string(ids) +
                        "ECU.0.TransportLayer.CAN.CAN_Slot = 0\nECU.0.TransportLayer.CAN.CAN_Ch = 0\n"
                        "ECU.0.TransportLayer.CAN.Config = 500000 80 TRIPLE 8 1 DUAL\n"
                        "ECU.0.TransportLayer.CAN.nDAQ_List = 2\n"
                        "ECU.0.TransportLayer.CAN.DAQ_List:\n\t1 FIXED 0x200\n\t2 VARIABLE\n\t3 FIXED 0x300\n"),
              0);
    tXCPoCANInfo info{};
    ASSERT_EQ(XCPoCAN_GetInfo(P->Transport, &info), 0);
    // The fields follow the order of the values in the Config key, with its words turned into
    // numbers: TRIPLE becomes 3 and DUAL becomes 2.
    EXPECT_EQ(info.Baudrate, 500000u);
    EXPECT_EQ(info.SamplePoint, 80);
    EXPECT_EQ(info.SampleRate, 3);
    EXPECT_EQ(info.BtlCycles, 8);
    EXPECT_EQ(info.Sjw, 1);
    EXPECT_EQ(info.SyncEdge, 2);
    EXPECT_EQ(info.nDaqListIds, 2);
    EXPECT_EQ(info.IdMaster, 0x80000123u);
    // The first DAQ_List line fixes 0x200, so this standard message is accepted although the
    // slave's own identifier is 0x124.
    tXCPCanMsg daq = msg(0x200, false, {0x00, 1, 2});
    EXPECT_EQ(XCPProt_CANRx(P, &daq), 0);
    tXCPCanMsg third = msg(0x300, false, {0x00});
    EXPECT_EQ(XCPProt_CANRx(P, &third), -7) << "the third line is beyond nDAQ_List";
}

TEST_F(XCPoCAN, DescriptionWinsWithoutOverride)
{
    // The test keeps ownership of d: it serves both configure calls and is freed only at the end.
    auto* d = static_cast<tXCPData*>(calloc(1, sizeof(tXCPData)));
    d->CAN.Version = 0x100;
    d->CAN.IdMaster = 0x321;
    d->CAN.IdSlave = 0x322;
    // Both sources name a master identifier. With 0 the description's 0x321 counts; with 1 the
    // 0x80000123 from the keys replaces it.
    ASSERT_EQ(configure(std::string("ECU.0.OverrideASAP2 = 0\n") + ids, d), 0);
    tXCPoCANInfo info{};
    XCPoCAN_GetInfo(P->Transport, &info);
    EXPECT_EQ(info.IdMaster, 0x321u);
    ASSERT_EQ(configure(std::string("ECU.0.OverrideASAP2 = 1\n") + ids, d), 0);
    XCPoCAN_GetInfo(P->Transport, &info);
    EXPECT_EQ(info.IdMaster, 0x80000123u);
    A2L_FreeXCPData(d);
}

TEST_F(XCPoCAN, LogAndMissingHook)
{
    setenv("XCPoCAN", "L", 1);
    // SetUp has already initialised the layer with XCPoCAN unset, so it is shut down and started
    // again for the new value to count.
    XCPTL_Cleanup();
    ASSERT_EQ(XCPTL_Init(), 0);
    ASSERT_EQ(configure(ids), 0);
    ASSERT_GE(send({0xFF, 0x00}), 0);
    EXPECT_TRUE(logHas("Tx --->"));
    EXPECT_TRUE(logHas("Id=123; Length=2\nData: ff 00\n"));
    XCPProt_Delete(P);
    // TearDown deletes P again, so it must be null by then.
    P = nullptr;
    XCPTL_Cleanup();
    XCP_CAN_Send = nullptr;
    EXPECT_NE(XCPTL_Init(), 0);
    EXPECT_TRUE(logHas("XCP: Interface function not assigned (XCP_CAN_Send)"));
}

} // namespace

namespace {

/* A python3 slave behind the test bus's UDP bridge answers CONNECT and DISCONNECT. */
TEST_F(XCPoCAN, PythonSlaveThroughTheBridge)
{
    int port = Bus.OpenBridge();
    ASSERT_GT(port, 0);
    // The script is given the port instead of reporting one, so PyPeer must not wait for a first
    // line.
    PyPeer peer("can_peer.py", {std::to_string(port), "0x80000123", "0x80000124"}, false);
    ASSERT_EQ(configure(ids), 0);
    ASSERT_EQ(XCPProt_Connect(P), 0);
    // RxResults is never cleared in this test, so n counts from its start: 1 waits for the CONNECT
    // answer, 2 for the DISCONNECT answer. The wait ends after 5 seconds, so a silent peer fails
    // the test rather than hanging it.
    auto pollFor = [&](size_t n) {
        double t0 = SysGetTime();
        while (Bus.RxResults.size() < n && SysGetTime() - t0 < 5.0) {
            Bus.Poll();
            SysSleepUs(1000);
        }
        return Bus.RxResults.size() >= n;
    };
    double t0 = SysGetTime();
    // CONNECT is sent once, so it has to wait until the bridge knows its peer.
    while (!Bus.BridgePeerKnown && SysGetTime() - t0 < 5.0) {
        Bus.Poll();
        SysSleepUs(1000);
    }
    ASSERT_TRUE(Bus.BridgePeerKnown);
    ASSERT_GE(send({0xFF, 0x00}), 0);
    ASSERT_TRUE(pollFor(1));
    EXPECT_EQ(Bus.RxResults[0], 0);
    uint8_t buf[XCP_RECV_SIZE];
    int     len = 0;
    ASSERT_EQ(P->TL->Recv(P->Transport, buf, &len), 0);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(buf[3], 0x08) << "MAX_CTO";
    ASSERT_GE(send({0xFE}), 0);
    ASSERT_TRUE(pollFor(2));
    ASSERT_EQ(P->TL->Recv(P->Transport, buf, &len), 0);
    EXPECT_EQ(len, 1);
}

} // namespace
