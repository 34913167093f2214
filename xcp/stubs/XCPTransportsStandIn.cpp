/*
 * Stand-in for the XCP on Ethernet and XCP on CAN transports until they are built: their
 * tables register with type 1 and 0, initialise successfully and create no instance, so no
 * protocol instance can be made on them.
 */
#include "xcp/protocol/XCPProt.h"

namespace {
int initNothing(void)
{
    return 0;
}
} // namespace

const tXCPTransportLayer XCP_On_Eth = {XCP_TL_ETH, initNothing, nullptr, nullptr, nullptr, nullptr,
                                       nullptr,    nullptr,     nullptr, nullptr, nullptr};
const tXCPTransportLayer XCP_On_CAN = {XCP_TL_CAN, initNothing, nullptr, nullptr, nullptr, nullptr,
                                       nullptr,    nullptr,     nullptr, nullptr, nullptr};

int XCPoCAN_RxFrame(void*, const tXCPCanMsg*)
{
    return -7;
}
