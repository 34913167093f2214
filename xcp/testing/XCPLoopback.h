/*
 * A scripted loopback transport for tests and benchmarks: it records every packet sent and
 * hands out the replies a test queued, one per Recv. Register it with XCPTL_Register under
 * a type of its own (default: FlexRay's number 2, which has no real transport here).
 *
 * Threads: one user thread; not for the running simulation.
 */
#ifndef KS_XCP_TESTING_XCPLOOPBACK_H
#define KS_XCP_TESTING_XCPLOOPBACK_H

#include "xcp/protocol/XCPProt.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace xcptest {

struct Loopback {
    int                               Type;       /* first field: the transport type */
    tXCPProtocol*                     Owner;
    std::vector<std::vector<uint8_t>> Sent;
    std::deque<std::vector<uint8_t>>  Replies;
    bool                              FailSend = false;
    bool                              RecordSent = true;
    /* a fixed packet handed out Repeat times (benchmarks: no allocation per packet) */
    std::vector<uint8_t>              RepeatPacket;
    long                              Repeat = 0;
    /* what the last Config call was given */
    int                               ConfigCalls = 0;
    std::string                       ConfigPrefix;
    int                               ConfigOverride = -2;
    const tXCPData*                   ConfigDescr = nullptr;
};

/* The table of the loopback transport with the given type number. */
tXCPTransportLayer LoopbackTable(int type = 2);
/* The loopback instance of a protocol made on that table. */
Loopback* LoopbackOf(tXCPProtocol* p);

} // namespace xcptest

#endif
