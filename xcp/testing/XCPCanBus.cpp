/*
 * The XCP on CAN test bus (see XCPCanBus.h).
 */
#include "xcp/testing/XCPCanBus.h"

#include "bus/can/CANIf.h"
#include "bus/testing/CANLoopback.h"
#include "core/Core.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xcptest {
namespace {

// Runs two CAN interfaces inside the process, one for the master and one for the slave side, on a
// temporary project folder. Open must come first: it installs the receive callbacks and the send
// hook, and Close takes them back and restores the project path. MasterSend and EcuSend only hand
// frames to the bus; Poll moves bridge datagrams onto it and then lets it deliver, which calls
// onXcp and onEcu. These record what arrived in the CanBus object passed to them as callback data.
enum { MODULE = 9 };

// All 8 data bytes are copied whatever the frame holds; fields not set here stay zero.
tCANMsg toCan(const tXCPCanMsg& m)
{
    tCANMsg c{};
    c.id = m.Id & CANIF_ID_MASK;
    c.flags = m.Flags;
    memcpy(c.data, m.Data, 8);
    return c;
}

tXCPCanMsg fromCan(const tCANMsg& c)
{
    tXCPCanMsg m{};
    m.Id = c.id & CANIF_ID_MASK;
    // Bit 1 of the bus flags is dropped, so 3 arrives as 1.
    m.Flags = (uint8_t)(c.flags & ~2);
    memcpy(m.Data, c.data, 8);
    return m;
}

int hookSend(int slot, int channel, const tXCPCanMsg* m)
{
    // Slot and channel must both match; without such an interface the send fails with -1.
    for (int i = 0; i < CANIf_Count; i++)
        if (CANIf_Table[i]->slot == slot && CANIf_Table[i]->channel == channel) {
            tCANMsg c = toCan(*m);
            return CANIf_Send(i, 0, &c);
        }
    return -1;
}

int onXcp(int, int, tCANMsg* msg, void* data)
{
    auto*      bus = static_cast<CanBus*>(data);
    tXCPCanMsg m = fromCan(*msg);
    // One result is stored per frame, in order of arrival. MasterRx, when set, takes the frame and
    // Rx does not see it.
    bus->RxResults.push_back(bus->MasterRx ? bus->MasterRx(m, bus->MasterRxData) : XCPProt_CANRx(bus->Rx, &m));
    return 0;
}

void toWire(const tXCPCanMsg& m, uint8_t out[13])
{
    // Flag bit 0 travels as bit 31: Id 0x123 with Flags 1 becomes 0x80000123, sent as bytes 23 01
    // 00 80.
    uint32_t id = (m.Id & CANIF_ID_MASK) | ((m.Flags & 1) ? 0x80000000u : 0);
    for (int i = 0; i < 4; i++)
        out[i] = (uint8_t)(id >> (8 * i));
    out[4] = m.Flags;
    memcpy(out + 5, m.Data, 8);
}

int onEcu(int, int, tCANMsg* msg, void* data)
{
    auto* bus = static_cast<CanBus*>(data);
    bus->AtEcu.push_back(fromCan(*msg));
    // Until the peer has sent something its address is unknown, so earlier frames are recorded but
    // not forwarded.
    if (bus->BridgeSock >= 0 && bus->BridgePeerKnown) {
        uint8_t w[13];
        toWire(bus->AtEcu.back(), w);
        sendto(bus->BridgeSock, w, sizeof w, 0, reinterpret_cast<const sockaddr*>(bus->BridgePeer), sizeof(sockaddr_in));
    }
    return 0;
}

} // namespace

int CanBus::Open()
{
    char tmpl[] = "/tmp/ks_xcp_can_XXXXXX";
    if (!mkdtemp(tmpl))
        return -1;
    Dir = tmpl;
    SavedProject = SimCore.Dir.Project;
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", Dir.c_str());
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // CANIf_Param_Get runs.
    std::ofstream(Dir + "/CANIfParameters") << "#QUORVANT1 - Do not remove this line!\n"
                                               "FileIdent = Kestrion-CANIfParameters 1\n"
                                               "CAN.Bus = 0 M9\nCAN.Bus.Channel.0 = XCP\nCAN.Bus.Channel.1 = ECU\n";
    if (CANLoopback_Register(MODULE) < 0 || CANIf_Param_Get(nullptr, nullptr) < 0 || CANIf_Init() < 0)
        return -1;
    XcpIndex = CANIf_Open("XCP");
    EcuIndex = CANIf_Open("ECU");
    if (XcpIndex < 0 || EcuIndex < 0)
        return -1;
    // The callbacks keep this pointer, so the object must neither move nor go away before Close.
    CANIf_AddCallback(XcpIndex, onXcp, this);
    CANIf_AddCallback(EcuIndex, onEcu, this);
    XCP_CAN_Send = hookSend;
    return 0;
}

void CanBus::Close()
{
    CANIf_Cleanup();
    CANIf_RegisterModule(MODULE, nullptr);
    CANLoopback_Reset();
    XCP_CAN_Send = nullptr;
    if (BridgeSock >= 0)
        close(BridgeSock);
    // Back to -1, so that a later Poll skips the bridge and a second Close does not close the
    // descriptor again.
    BridgeSock = -1;
    BridgePeerKnown = false;
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", SavedProject.c_str());
    if (!Dir.empty()) {
        // rmdir removes only an empty folder, so the file goes first.
        unlink((Dir + "/CANIfParameters").c_str());
        rmdir(Dir.c_str());
    }
}

int CanBus::MasterSend(const tXCPCanMsg& m)
{
    tCANMsg c = toCan(m);
    return CANIf_Send(XcpIndex, 0, &c);
}

int CanBus::EcuSend(const tXCPCanMsg& m)
{
    tCANMsg c = toCan(m);
    return CANIf_Send(EcuIndex, 0, &c);
}

int CanBus::OpenBridge()
{
    static_assert(sizeof(sockaddr_in) <= sizeof(CanBus::BridgePeer), "peer address");
    // Non-blocking, because Poll reads until recvfrom fails. The port stays 0 in the address, so
    // the system picks a free one and getsockname tells which.
    BridgeSock = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (BridgeSock < 0 || bind(BridgeSock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(BridgeSock, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

void CanBus::Poll()
{
    for (;;) {
        if (BridgeSock < 0)
            break;
        // Larger than a frame, so that a datagram that is too long shows as n != 13 instead of
        // being cut to a valid length.
        uint8_t     w[64];
        sockaddr_in from{};
        socklen_t   len = sizeof from;
        ssize_t     n = recvfrom(BridgeSock, w, sizeof w, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            break;
        // Taken from every datagram, whatever its length: the latest sender is the one that gets
        // the frames.
        memcpy(BridgePeer, &from, sizeof from);
        BridgePeerKnown = true;
        if (n != 13)
            continue;   /* the peer's greeting, or nothing a frame can be made of */
        tXCPCanMsg m{};
        uint32_t   id = (uint32_t)w[0] | (uint32_t)w[1] << 8 | (uint32_t)w[2] << 16 | (uint32_t)w[3] << 24;
        m.Id = id & CANIF_ID_MASK;
        // Bit 31 of the identifier decides flag bit 0, whatever the flags byte says: flags 4 with
        // bit 31 set gives 5.
        m.Flags = (uint8_t)((w[4] & ~1) | ((id & 0x80000000u) ? 1 : 0));
        memcpy(m.Data, w + 5, 8);
        EcuSend(m);
    }
    CANIf_Poll(0);
}

} // namespace xcptest
