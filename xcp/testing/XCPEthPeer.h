/*
 * An XCP on Ethernet protocol instance talking UDP to a peer socket of this process on
 * 127.0.0.1, for the benchmarks and the fuzz target of the receive path: the peer sends
 * datagrams to the transport's own address, learnt from the transport's first packet.
 *
 * Threads: one user thread. Not for the running simulation.
 */
#ifndef KS_XCP_TESTING_XCPETHPEER_H
#define KS_XCP_TESTING_XCPETHPEER_H

#include "xcp/protocol/XCPProt.h"

#include <cstddef>
#include <cstdint>

namespace xcptest {

struct EthPeer {
    tXCPProtocol* P = nullptr;
    int           Sock = -1;
    unsigned char To[16] = {};   /* sockaddr_in of the transport's socket */

    /* Registers the transports (CAN left out), makes and connects the instance: false on any
     * failure. */
    bool Open();
    /* One datagram to the transport: the bytes sent, or -1. */
    long SendDatagram(const uint8_t* data, size_t n);
    ~EthPeer();
};

} // namespace xcptest

#endif
