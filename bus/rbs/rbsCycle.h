/*
 * rbsCycle.h: what the transmit, composition and receive files of the rest-bus cycle share.
 */
#ifndef KS_BUS_RBS_RBSCYCLE_H
#define KS_BUS_RBS_RBSCYCLE_H

#include "bus/rbs/RBS.h"
#include "core/SimCore.h"

/* The cycle-begin stamp of the cycle clock (s), refreshed every cycle. */
inline double rbsNow()
{
    return SimCore.TCycleBegin;
}

/* The test-run start and end threads tear simulations down and build them anew meanwhile. */
inline bool rbsSimsBusy()
{
    return SimCore.State == SCState_StartWait || SimCore.State == SCState_EndWait;
}

/* The i-th PDU of a frame in PDU mode: its gateway copy when it has one. */
inline tRBSPDU* rbsFramePDU(const tRBSFrame* f, int i)
{
    if (f->gwItems && f->gwItems[i])
        return static_cast<tRBSPDU*>(f->gwItems[i]);
    return static_cast<tRBSPDU*>(f->items[i]);
}
inline tRBSSignal* rbsFrameSignal(const tRBSFrame* f, int i)
{
    if (f->gwItems && f->gwItems[i])
        return static_cast<tRBSSignal*>(f->gwItems[i]);
    return static_cast<tRBSSignal*>(f->items[i]);
}

inline bool rbsPDUMode(const tRBS* r)
{
    return (r->flags & RBS_F_PDUMode) != 0;
}

/* An authentic PDU: one with a partner that is not itself the secured PDU. */
inline bool rbsIsAuthentic(const tRBSPDU* p)
{
    return p->partner != nullptr && p->kind != RBS_PDU_Secured;
}

/* Header bytes of a container's entries: short 4 (24-bit identifier, 8-bit length), long 8. */
inline int rbsHeaderBytes(const tRBSPDU* ctr)
{
    return ctr->collection ? 4 : 8;
}

/* The selector of a multiplexed PDU, NULL without one. */
inline tRBSSignal* rbsSelector(const tRBSPDU* p)
{
    return (p->selector && p->nSelector > 0) ? p->selector[0] : nullptr;
}

/* Writes value (low nBits) at a start bit of the container-header order. */
void rbsPutField(unsigned char* buf, int len, uint64_t value, int bitPos, int nBits, int msb);
uint64_t rbsGetField(const unsigned char* buf, int len, int bitPos, int nBits, int msb);

/* Applies every binding of a signal for transmit (phase 0), limited to signals of its owner. */
void rbsTakeSignal(tRBS* rbs, tRBSSignal* sig);

#endif
