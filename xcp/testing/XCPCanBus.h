/*
 * The XCP on CAN transport on the rest bus's in-process test bus: a project folder with a
 * CANIfParameters file naming two interfaces of slot 0 ("XCP" on channel 0 for the master,
 * "ECU" on channel 1 for the slave side), XCP_CAN_Send routed to the interface of the hook's
 * slot and channel, and frames arriving on "XCP" handed to a protocol instance.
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
    std::vector<int>         RxResults;     /* XCPProt_CANRx results */
    int                      XcpIndex = -1, EcuIndex = -1;

    /* 0, or -1 when the bus cannot be set up. */
    int  Open();
    void Close();
    /* The slave side sends; the frame arrives at the next Poll. */
    int  EcuSend(const tXCPCanMsg& m);
    void Poll();
};

} // namespace xcptest

#endif
