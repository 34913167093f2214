/*
 * The XCP on CAN transport on the rest bus's in-process test bus: a project folder with a
 * CANIfParameters file naming two interfaces of slot 0 ("XCP" on channel 0 for the master,
 * "ECU" on channel 1 for the slave side), XCP_CAN_Send routed to the interface of the hook's
 * slot and channel, and frames arriving on "XCP" handed to a protocol instance.
 *
 * A UDP bridge carries the slave side to a peer outside the process (a python3 script): every
 * frame seen on "ECU" goes to the peer as one datagram of 13 bytes (identifier little-endian
 * with bit 31 for an extended one, flags as tXCPCanMsg, 8 data bytes), and every such datagram
 * from the peer is sent on "ECU". The peer makes itself known with any first datagram.
 *
 * Threads: one user thread, like the bus. Tests only.
 */
#ifndef KS_XCP_TESTING_XCPCANBUS_H
#define KS_XCP_TESTING_XCPCANBUS_H

#include "xcp/protocol/XCPProt.h"

#include <string>
#include <vector>

namespace xcptest {

struct CanBus {
    std::string              Dir;           /* the temporary project folder */
    std::string              SavedProject;
    tXCPProtocol*            Rx = nullptr;  /* frames on "XCP" go here */
    std::vector<tXCPCanMsg>  AtEcu;         /* frames seen by the slave side */
    std::vector<int>         RxResults;     /* XCPProt_CANRx results, or MasterRx's */
    /* When set, frames on "XCP" go here instead of Rx (another master on the bus: CCP). */
    int                    (*MasterRx)(const tXCPCanMsg& m, void* data) = nullptr;
    void*                    MasterRxData = nullptr;
    int                      XcpIndex = -1, EcuIndex = -1;

    /* 0, or -1 when the bus cannot be set up. */
    int  Open();
    void Close();
    int                      BridgeSock = -1;
    bool                     BridgePeerKnown = false;
    unsigned char            BridgePeer[16] = {};   /* sockaddr_in of the peer */

    /* The master side sends on "XCP"; the frame arrives at the next Poll. */
    int  MasterSend(const tXCPCanMsg& m);
    /* The slave side sends; the frame arrives at the next Poll. */
    int  EcuSend(const tXCPCanMsg& m);
    /* Datagrams of the bridge go on the bus, then the bus delivers. */
    void Poll();
    /* The bridge's UDP port on 127.0.0.1, or -1. */
    int  OpenBridge();
};

} // namespace xcptest

#endif
