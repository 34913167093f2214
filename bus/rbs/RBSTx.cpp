/*
 * Transmit scheduling of the rest bus: which frames and PDUs are due in a loop pass, taking the
 * quantities into their signals, collecting contained PDUs into containers and marking frames
 * pending for RBS_Send.
 *
 * Main thread, out phase, no allocation. Waiting times are measured on the cycle clock by the
 * cycle-begin stamp the core takes every cycle; frame cycles are counted in loop passes.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/rbs/rbsCycle.h"
#include "bus/rbs/rbsInt.h"
#include "base/Utils.h"
#include "quantities/RTExpr.h"

#include <cmath>
#include <cstring>

// Decides in each loop pass which frames and PDUs are due, takes their values and marks frames
// pending. Outside PDU mode CAN_If_UpdateFrame tests a frame's trigger and pass count and takes
// its signals directly. In PDU mode it evaluates the triggers first, which also fills containers,
// then takes the data of contained PDUs, and last tests the PDU's own cycle time. The steps share
// state in the records: a set updated or pending flag holds back a further update, and a trigger
// stays pending until an update serves it.
void rbsPutField(unsigned char* buf, int len, uint64_t value, int bitPos, int nBits, int msb)
{
    unsigned char v[8];
    memcpy(v, &value, 8);
    // In MSB order a field starts at the top bit of its first byte, so a field at byte 2 (bit 16)
    // is passed as bit 23.
    RBS_Bits_Set(buf, len, v, msb ? bitPos + 7 : bitPos, nBits, msb ? 1 : 0);
}

uint64_t rbsGetField(const unsigned char* buf, int len, int bitPos, int nBits, int msb)
{
    unsigned char v[8] = {};
    RBS_Bits_Get(v, buf, len, msb ? bitPos + 7 : bitPos, nBits, msb ? 1 : 0);
    uint64_t r;
    memcpy(&r, v, 8);
    return r;
}

void rbsTakeSignal(tRBS* rbs, tRBSSignal* sig)
{
    for (int k = 0; k < sig->nFuncs; k++)
        RBS_Map_ApplyTx(nullptr, rbs, sig->funcs[k], sig->parent, sig->parent);
}

namespace {

bool frameInPass(const tRBSFrame* f, uint32_t pass)
{
    if (f->cycleTime == 0)
        return true;
    if (f->cycleTime < 0)
        return false;
    // With cycleTime 10 and cycleOffset 3 the frame goes in passes 3, 13, 23 and so on.
    return static_cast<int>(pass % static_cast<uint32_t>(f->cycleTime)) == f->cycleOffset;
}

void markFramesPending(tRBSPDU* p)
{
    for (int i = 0; i < p->nFrames; i++)
        if (p->frames[i])
            p->frames[i]->pending = 1;
}

/* Elapsed time since the last update in whole cycles, at least the cycle time (us). */
bool cycleDue(const tRBSPDU* p, double now)
{
    const double elapsed = now - p->lastUpdate;
    // Rounding to whole cycles absorbs clock jitter: 0.0099996 s at DeltaT 0.001 counts as 0.010
    // s. A cycle time of 2500 us is due after three cycles. A negative cycle time passes at once,
    // so callers that need a real cycle test cycleTime >= 0 themselves.
    const double r = DeltaT > 0 ? std::round(elapsed / DeltaT) * DeltaT : elapsed;
    /* The comparison is of whole cycles: a relative margin keeps 10 x 0.001 s at 0.010 s. */
    return r >= p->cycleTime * 1e-6 - 1e-12;
}

void takePDUSignals(tRBS* rbs, tRBSPDU* p)
{
    for (int i = 0; i < p->nItems; i++)
        if (auto* s = static_cast<tRBSSignal*>(p->items[i]))
            rbsTakeSignal(rbs, s);
}

/* Steps 1 to 4 of a PDU update: the fill bytes and the values of its signals. */
void takePDU(tRBS* rbs, tRBSPDU* p)
{
    // The whole buffer is filled before any signal is taken, so bits that no signal covers carry
    // the fill value.
    memset(p->data, p->fillValue, sizeof p->data);
    if (p->kind == RBS_PDU_Mux) {
        tRBSSignal* sel = rbsSelector(p);
        if (sel == nullptr)
            return;
        // The selector must be taken before the parts, as its new value chooses them. With value 2
        // the parts with selValue 2 and -1 are taken.
        rbsTakeSignal(rbs, sel);
        const int v = sel->value ? rbsReadInt(&sel->value->value, sel->value->type) : 0;
        for (int i = 0; i < p->nItems; i++) {
            auto* part = static_cast<tRBSPDU*>(p->items[i]);
            if (part && (part->selValue == v || part->selValue == -1))
                takePDUSignals(rbs, part);
        }
    } else if (p->kind == RBS_PDU_Secured && p->partner && p->partner != p) {
        // A secured PDU takes no signals itself but has its authentic partner taken, unless that
        // is already updated. The partner's frames are not marked pending here.
        tRBSPDU* a = p->partner;
        if (a->updated != 1) {
            takePDU(rbs, a);
            a->updated = 1;
            a->lastUpdate = rbsNow();
        }
    } else {
        takePDUSignals(rbs, p);
    }
}

/* RBS_PDUUpdate without its test of the updated flag. */
void updatePDU(tRBS* rbs, tRBSPDU* p)
{
    takePDU(rbs, p);
    p->updated = 1;
    p->lastUpdate = rbsNow();
    markFramesPending(p);
    if (p->trigger)
        p->trigger->pending = 0;
}

void evalTrigger(tRBSTrigger* t)
{
    // The old value is kept before evaluating, so edges compare consecutive evaluations. If the
    // evaluation fails, both values are equal and no edge is seen.
    t->prevValue = t->value;
    double v = 0;
    if (UDF_Eval(t->compiled, &v) == 0)
        t->value = v != 0 ? 1 : 0;
}

} // namespace

int RBS_Out(uint32_t pass)
{
    if (rbsSimsBusy())
        return 0;
    const int n = RBS_GetCount();
    for (int i = 0; i < n; i++) {
        tRBS* r = RBS_GetInstance(i);
        if (r == nullptr)
            continue;
        if (r->kind == RBS_BUS_FlexRay)
            FR_If_Update();
        else
            CAN_If_Update(pass, r);
    }
    return 0;
}

int RBS_FramePending(uint32_t, tRBS*, tRBSFrame* frame)
{
    return frame ? frame->pending : 0;
}

int RBS_SetFramePending(uint32_t, tRBS*, tRBSFrame* frame, int value)
{
    if (frame)
        frame->pending = static_cast<uint8_t>(value);
    return value;
}

int RBS_PDUUpdated(uint32_t, tRBS*, tRBSPDU* pdu)
{
    return pdu ? pdu->updated : 0;
}

// Kinds 1 and 2 fire on the rising and falling edge, 3 and 4 on the level 1 and 0. A firing is
// latched in pending: with kind 1 and values 0, 1, 1 the third call still returns 1 if no update
// has cleared it. Each call moves the edge history on.
int RBS_TriggerFired(tRBSTrigger* t)
{
    if (t == nullptr || t->compiled == nullptr)
        return 0;
    evalTrigger(t);
    bool fire = false;
    switch (t->kind) {
    case 1: fire = t->value == 1 && t->prevValue == 0; break;
    case 2: fire = t->value == 0 && t->prevValue == 1; break;
    case 3: fire = t->value == 1; break;
    case 4: fire = t->value == 0; break;
    default: t->pending = 0; return 0;
    }
    if (fire) {
        t->pending = 1;
        return 1;
    }
    return t->pending;
}

int RBS_PDUCycleDue(tRBSPDU* pdu)
{
    return pdu && cycleDue(pdu, rbsNow()) ? 1 : 0;
}

int RBS_FrameCycleDue(tRBSFrame* frame, double now)
{
    // Here cycleTime is read in microseconds, the unit RBS_SetFrameCycle stores for FlexRay; for
    // other buses it stores passes.
    return frame && frame->cyclic && now - frame->lastSend > frame->cycleTime * 1e-6 ? 1 : 0;
}

int RBS_SetFrameCycle(tRBS* rbs, tRBSFrame* frame, int us)
{
    if (rbs == nullptr || frame == nullptr)
        return -1;
    if (us < 0) {
        frame->cyclic = 0;
        frame->cycleTime = -1;
        return 0;
    }
    frame->cyclic = 1;
    if (rbs->kind == RBS_BUS_FlexRay) {
        frame->cycleTime = us;
    } else {
        // An old offset at or above the new cycle would never match in frameInPass.
        frame->cycleOffset = 0;
        // 10000 us at DeltaT 0.001 gives 10 passes and 1500 us gives 1. A time shorter than DeltaT
        // gives 0, which means every pass.
        frame->cycleTime = DeltaT > 0 ? rbsTrunc32(us / (1e6 * DeltaT)) : 0;
    }
    return 0;
}

int RBS_SetPDUUpdated(tRBSPDU* pdu, int value)
{
    if (pdu == nullptr)
        return -1;
    pdu->updated = static_cast<uint8_t>(value);
    // Other values only change the flag; frames already pending stay so.
    if (value == 1)
        markFramesPending(pdu);
    return 0;
}

int RBS_ContainerCollect(uint32_t pass, tRBS* rbs, tRBSPDU* ctr)
{
    if (rbs == nullptr || ctr == nullptr || ctr->kind != RBS_PDU_Container)
        return -1;
    const double now = rbsNow();
    const int hdr = rbsHeaderBytes(ctr);
    const int len = ctr->length;
    for (int i = 0; i < ctr->nItems; i++) {
        auto* p = static_cast<tRBSPDU*>(ctr->items[i]);
        if (p == nullptr)
            continue;
        // A stamp of 0 means never updated: the waiting time starts now, so the first cyclic entry
        // comes one cycle time later.
        if (p->lastUpdate == 0)
            p->lastUpdate = now;
        const bool cyc = p->cyclic && p->cycleTime >= 0;
        const bool due = cyc && cycleDue(p, now);
        bool fired = false;
        // The trigger is evaluated even when the cycle is due, so that its edge history stays
        // current.
        if (p->trigger)
            fired = RBS_TriggerFired(p->trigger) != 0;
        if (!due && !fired)
            continue;
        const int off = RBS_ContainerEntryFind(p, ctr);
        // With collection 1 each collection adds a new entry; otherwise a PDU already in the
        // container keeps its one entry and needs no room.
        const bool needsRoom = p->collection == 1 || off < 0;
        if (needsRoom) {
            const int newFill = ctr->fillLen + hdr + p->length;
            if (ctr->threshold >= 0 && newFill >= ctr->threshold)
                ctr->sendFlag = 1;
            // With a 4-byte header, fill 20 and a PDU of 8 bytes, newFill is 32 and still fits a
            // length of 32. A PDU left out keeps its lastUpdate, so a cyclic one is due again at
            // the next collection.
            if (newFill > len) {
                ctr->sendFlag = 1;
                continue;   /* left out this time; its trigger stays pending */
            }
        }
        if (p->trigger)
            p->trigger->pending = 0;
        if (p->cyclic)
            p->lastUpdate = now;
        // The first entry starts the timer with the smaller of the two timeouts; a negative one
        // counts as not set. Later entries can only shorten it.
        if (!ctr->timerRunning) {
            const double a = p->timeout, b = ctr->timeout;
            if (a >= 0 && b >= 0) {
                ctr->timer = a < b ? a : b;
                ctr->timerRunning = 1;
            } else if (a >= 0 || b >= 0) {
                ctr->timer = a >= 0 ? a : b;
                ctr->timerRunning = 1;
            }
        }
        if (p->timeout > 0 && ctr->timerRunning && p->timeout < ctr->timer)
            ctr->timer = p->timeout;
        // An entry with sendAlways other than 0 waits for another reason to send, unless the
        // container's own sendAlways is 1.
        if (p->sendAlways == 0 || ctr->sendAlways == 1)
            ctr->sendFlag = 1;
        if (!needsRoom) {
            RBS_ContainerEntrySet(p, ctr, off, pass, 1);
            continue;
        }
        // With fillLen 12 and a short header the identifier is at bit 96, the length at 120 and
        // the data at 128.
        const int pos = 8 * ctr->fillLen;
        const int idBits = hdr == 4 ? 24 : 32, lenBits = hdr == 4 ? 8 : 32;
        const int msb = rbs->containerMSB != 0;
        rbsPutField(ctr->data, RBS_PDU_DATA_SIZE, static_cast<uint32_t>(p->startBit), pos, idBits, msb);
        rbsPutField(ctr->data, RBS_PDU_DATA_SIZE, p->length, pos + idBits, lenBits, msb);
        const int dataOff = pos + 8 * hdr;
        if (ctr->nCtrEntries < ctr->nCtrSlots)
            RBS_ContainerEntrySet(p, ctr, dataOff, pass, 0);
        ctr->fillLen += hdr + p->length;
    }
    return 0;
}

int RBS_PDUTriggered(uint32_t pass, tRBS* rbs, tRBSPDU* p)
{
    if (rbs == nullptr || p == nullptr)
        return 0;
    if (p->kind != RBS_PDU_Container)
        return RBS_TriggerFired(p->trigger);
    // Counting down before collecting gives a timer started in this pass its full time: 0.002 s at
    // DeltaT 0.001 runs out two passes later. Each call takes off one DeltaT, so a container needs
    // one call per pass.
    if (p->timerRunning && p->timer > 0)
        p->timer -= DeltaT;
    RBS_ContainerCollect(pass, rbs, p);
    if (p->timerRunning && p->timer <= 0)
        p->sendFlag = 1;
    if (!p->sendFlag)
        return 0;
    if (p->fillLen < p->length) {
        /* The end marker: a zero identifier, cut where the container ends. */
        int bits = rbsHeaderBytes(p) == 4 ? 24 : 32;
        // With length 64 and fillLen 62 only 16 of the marker's bits are written; a full container
        // gets none.
        const int room = 8 * (p->length - p->fillLen);
        if (bits > room)
            bits = room;
        rbsPutField(p->data, RBS_PDU_DATA_SIZE, 0, 8 * p->fillLen, bits, rbs->containerMSB != 0);
    }
    return p->sendFlag;
}

int RBS_FrameTriggered(uint32_t pass, tRBS* rbs, tRBSFrame* frame)
{
    if (rbs == nullptr || frame == nullptr)
        return 0;
    if (!rbsPDUMode(rbs))
        return RBS_TriggerFired(frame->trigger);
    int any = 0;
    // The loop does not stop at the first hit, since each call also advances triggers, timers and
    // containers.
    for (int i = 0; i < frame->nItems; i++)
        if (tRBSPDU* p = rbsFramePDU(frame, i))
            any |= RBS_PDUTriggered(pass, rbs, p) ? 1 : 0;
    return any;
}

int RBS_ContainerUpdate(uint32_t pass, tRBS* rbs, tRBSPDU* ctr)
{
    if (rbs == nullptr || ctr == nullptr || ctr->kind != RBS_PDU_Container)
        return 0;
    for (int i = 0; i < ctr->nCtrEntries && i < ctr->nCtrSlots; i++) {
        const tRBSCtrSlot& e = ctr->ctrSlots[i];
        tRBSPDU* p = e.pdu;
        if (p == nullptr)
            continue;
        // PDUs with collection 1 are taken in the pass that collected them, so the caller must
        // give the same pass number as to RBS_ContainerCollect. The others are taken only when the
        // container is sent, with their latest values.
        const bool take = p->collection == 1 ? e.pass == pass : ctr->sendFlag != 0;
        if (!take)
            continue;
        // For an authentic PDU the secured partner is updated, which takes the authentic one's
        // signals in turn.
        tRBSPDU* t = rbsIsAuthentic(p) ? p->partner : p;
        if (t->updated == 1)
            continue;
        updatePDU(rbs, t);
    }
    if (ctr->sendFlag) {
        ctr->updated = 1;
        markFramesPending(ctr);
    }
    return 0;
}

int RBS_FrameContainersUpdate(uint32_t pass, tRBS* rbs, tRBSFrame* frame)
{
    if (rbs == nullptr || frame == nullptr || !rbsPDUMode(rbs))
        return -1;
    for (int i = 0; i < frame->nItems; i++)
        RBS_ContainerUpdate(pass, rbs, rbsFramePDU(frame, i));
    return 0;
}

int RBS_PDUUpdate(uint32_t, tRBS* rbs, tRBSPDU* pdu)
{
    // A PDU still marked updated is not taken again, and containers go through RBS_ContainerUpdate
    // instead.
    if (rbs == nullptr || pdu == nullptr || pdu->updated == 1 || pdu->kind == RBS_PDU_Container)
        return 0;
    updatePDU(rbs, pdu);
    return 0;
}

int RBS_FrameUpdate(uint32_t, tRBS* rbs, tRBSFrame* frame)
{
    if (rbs == nullptr || frame == nullptr)
        return -1;
    if (rbsPDUMode(rbs)) {
        for (int i = 0; i < frame->nItems; i++) {
            tRBSPDU* p = rbsFramePDU(frame, i);
            if (p == nullptr || p->kind == RBS_PDU_Container)
                continue;
            // The PDUs are taken whatever their updated flag says, and no frame is marked pending;
            // CAN_If_UpdateFrame does that after the call.
            takePDU(rbs, p);
            p->updated = 1;
            p->lastUpdate = rbsNow();
        }
    } else {
        for (int i = 0; i < frame->nItems; i++)
            if (tRBSSignal* s = rbsFrameSignal(frame, i))
                rbsTakeSignal(rbs, s);
    }
    if (frame->trigger)
        frame->trigger->pending = 0;
    return 0;
}

int CAN_If_UpdateFrame(uint32_t pass, tRBS* rbs, tRBSFrame* f, int forced)
{
    if (rbs == nullptr || f == nullptr || f->ifIndex < 0)
        return 0;
    const bool gw = (rbs->flags & RBS_F_GatewayMode) != 0;
    // The early return also leaves triggers unevaluated while the ECU is in state 1.
    if ((rbs->flags & RBS_F_SupportECUDeactivation) && f->ecu && f->ecu->state == 1 && !(gw && f->forward))
        return 0;
    if (!rbsPDUMode(rbs) || f->nItems == 0) {
        // Evaluated on its own line so that the trigger advances even if the frame is forced or
        // cyclic.
        const bool fired = RBS_TriggerFired(f->trigger) != 0;
        const bool due = forced || fired || (f->cyclic && frameInPass(f, pass));
        if (due && !f->pending) {
            RBS_FrameUpdate(pass, rbs, f);
            f->pending = 1;
        }
        return 0;
    }
    const double now = rbsNow();
    for (int i = 0; i < f->nItems; i++) {
        tRBSPDU* p = rbsFramePDU(f, i);
        if (p == nullptr || p->updated == 1)
            continue;
        // RBS_PDUTriggered stands before forced, as the short circuit would otherwise skip the
        // container's collection and timer.
        const bool triggered = RBS_PDUTriggered(pass, rbs, p) != 0 || forced;
        bool suits = false;
        // The PDU may go only if at least one of its frames can carry it in this pass: one that is
        // not cyclic, or whose cycle falls on it.
        for (int k = 0; k < p->nFrames && !suits; k++) {
            const tRBSFrame* c = p->frames[k];
            suits = c && (!c->cyclic || c->cycleTime == 0 || (c->cycleTime > 0 && frameInPass(c, pass)));
        }
        // This comes before the test of suits because entries with collection 1 can be taken only
        // in the pass that collected them.
        RBS_ContainerUpdate(pass, rbs, p);
        if (!suits)
            continue;
        const bool due = cycleDue(p, now);
        // A triggered cyclic PDU goes at once, while for a non-cyclic one cycleTime is a minimum
        // distance. With 20000 us and a trigger 5 ms after the last update it waits, its trigger
        // pending, until 20 ms have passed.
        if ((triggered && (p->cyclic || due)) || (p->cyclic && p->cycleTime >= 0 && due))
            RBS_PDUUpdate(pass, rbs, rbsIsAuthentic(p) ? p->partner : p);
    }
    return 0;
}
