/*
 * Stand-ins for the rest-bus cycle, until those layers exist: the transmit decision
 * marks a due cyclic frame (or a forced one) pending, composition writes only fill bytes,
 * and container composition and receive decoding do nothing.
 */
#include "bus/can/RBSCanIf.h"

#include <cstring>

int CAN_If_UpdateFrame(uint32_t, tRBS*, tRBSFrame* frame, int forced)
{
    if (frame != nullptr && (forced || frame->cyclic))
        frame->pending = 1;
    return 0;
}

int RBS_FrameContainersCompose(uint32_t, tRBS*, tRBSFrame*)
{
    return 0;
}

int RBS_FrameCompose(uint32_t, tRBS* rbs, tRBSFrame*, unsigned char* buf, int len)
{
    if (buf != nullptr && len > 0)
        memset(buf, rbs ? rbs->initTxDataValue : 0, len > RBS_PDU_DATA_SIZE ? RBS_PDU_DATA_SIZE : len);
    return 0;
}

int RBS_FrameReceive(tRBS*, int, int, tRBSFrame*, const unsigned char*, int)
{
    return 0;
}
