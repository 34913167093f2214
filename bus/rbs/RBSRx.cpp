/*
 * Receiving: a received frame into PDU and signal states, values and quantities, with the
 * SecOC check of secured PDUs, container and multiplexed PDUs and the receive mapping; and
 * RBS_In, the per-cycle step that polls the buses and does the transmit-side housekeeping.
 *
 * Thread of whoever polls the CAN interfaces (the main thread through RBS_In or the poll of the
 * interface table), no allocation. Received bytes come from outside: a frame's payload is taken
 * into the frame's 256-byte buffer with the bytes beyond the received length zeroed, and every
 * header or contained PDU of a container is read only inside the received length.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/rbs/rbsCycle.h"
#include "bus/rbs/rbsInt.h"
#include "bus/secoc/SecOC.h"

#include <cstring>

namespace {

typedef int (*tRBSCardRxFunc)(int ifIndex, tRBS* rbs, int channel, tRBSFrame* frame, tRBSBinding* bind);

void pduFunc(tRBS* rbs, tRBSFrame* frame, tRBSPDU* p)
{
    if (p->pduFunc.func)
        reinterpret_cast<tRBSHookFunc>(p->pduFunc.func)(rbs, frame, &p->pduFunc.bind);
}

tRBSFrame* firstFrame(const tRBSPDU* p, tRBSFrame* fallback)
{
    return (p->nFrames > 0 && p->frames && p->frames[0]) ? p->frames[0] : fallback;
}

int clampLen(int len, int max)
{
    return len < 0 ? 0 : len > max ? max : len;
}

void rxSignals(tRBS* rbs, tRBSFrame* frame, tRBSPDU* p)
{
    RBS_PDU_RxSignals(rbs, frame, p, p->data, p->length);
}

/* A secured PDU's own signals and its authentic part, read from src at startBit. */
void securedReceive(tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, const unsigned char* src, int srcLen, int startBit,
                    int byteOrder)
{
    rxSignals(rbs, frame, pdu);
    tRBSPDU* a = pdu->partner;
    if (a == nullptr || a == pdu)
        return;
    const auto* rec = static_cast<const tSecOCPDU*>(pdu->secoc);
    if (rec == nullptr || !rec->msgLinkFlag) {
        memset(a->data, 0, sizeof a->data);
        RBS_Bits_Get(a->data, src, srcLen, startBit, 8 * a->length, byteOrder);
    }
    a->state = pdu->state;
    if (a->kind == RBS_PDU_Container)
        RBS_ContainerReceive(rbs, frame, a, a->data, a->length);
    else if (a->kind == RBS_PDU_Mux)
        RBS_MuxReceive(rbs, frame, a, a->data);
    else
        rxSignals(rbs, frame, a);
    pduFunc(rbs, firstFrame(a, frame), a);
}

/* Keeps the received parts of a PDU taking part in SecOC and checks the secured one: 0 passed
 * (or nothing to check), else the check's result. *target becomes the PDU decoding goes on with. */
int secocCheck(tRBS* rbs, tRBSPDU* p, const unsigned char* src, int srcLen, int startBit, tRBSPDU** target)
{
    *target = p;
    auto* cfg = static_cast<tSecOC*>(rbs->secoc);
    if (cfg == nullptr || !(p->kind == RBS_PDU_Secured || rbsIsAuthentic(p)))
        return 0;
    tRBSPDU* sec = p->kind == RBS_PDU_Secured ? p : p->partner;
    auto* rec = static_cast<tSecOCPDU*>(sec->secoc);
    if (rec == nullptr)
        return 0;
    if (p == sec) {
        memset(rec->rxSecured, 0, sizeof rec->rxSecured);
        memcpy(rec->rxSecured, p->data, clampLen(p->length, SECOC_RXBUF_SIZE));
        rec->rxSecuredPresent = 1;
        if (!rec->msgLinkFlag) {
            memset(rec->rxAuthentic, 0, sizeof rec->rxAuthentic);
            if (p->partner && p->partner != p)
                RBS_Bits_Get(rec->rxAuthentic, src, srcLen, startBit, 8 * p->partner->length, p->byteOrder);
            else
                memcpy(rec->rxAuthentic, p->data, clampLen(p->length, SECOC_RXBUF_SIZE));
            rec->rxAuthenticPresent = 1;
        }
    } else {
        memset(rec->rxAuthentic, 0, sizeof rec->rxAuthentic);
        memcpy(rec->rxAuthentic, p->data, clampLen(p->length, SECOC_RXBUF_SIZE));
        rec->rxAuthenticPresent = 1;
    }
    *target = sec;
    if (sec->state == rbs->sigStateCode[RBS_SS_NoUpdate])
        return 0;
    return SecOC_RxPDU(cfg, rec, src);
}

void decodePDU(tRBS* rbs, tRBSFrame* frame, tRBSPDU* q, const unsigned char* d, int len)
{
    switch (q->kind) {
    case RBS_PDU_Mux: RBS_MuxReceive(rbs, frame, q, q->data); break;
    case RBS_PDU_Secured: RBS_SecuredReceive(rbs, frame, q, d); break;
    case RBS_PDU_Container:
        RBS_ContainerReceive(rbs, frame, q, q->data, clampLen(len - q->startBit / 8, q->length));
        break;
    default: rxSignals(rbs, frame, q); break;
    }
    pduFunc(rbs, frame, q);
}

/* Steps a to e of a PDU of a received frame; the PDU whose mapping runs, NULL when none. */
tRBSPDU* receivePDU(tRBS* rbs, tRBSFrame* frame, tRBSPDU* p, const unsigned char* d, int len, const tRBSPDU* orig)
{
    const uint8_t valid = rbs->sigStateCode[RBS_SS_Valid];
    p->state = valid;
    if (p->updateBit >= 0) {
        unsigned char bit = 0;
        RBS_Bits_Get(&bit, d, len, p->updateBit, 1, 0);
        if (bit == 0)
            p->state = rbs->sigStateCode[RBS_SS_NoUpdate];
    }
    memset(p->data, 0, sizeof p->data);
    RBS_Bits_Get(p->data, d, len, p->startBit, 8 * p->length, p->byteOrder);
    tRBSPDU* q = p;
    if (orig != nullptr) {
        /* A gateway copy takes the states of its original. */
        p->state = orig->state;
        if (p->state == rbs->sigStateCode[RBS_SS_Invalid])
            return nullptr;
    } else if (secocCheck(rbs, p, d, len, p->startBit, &q) != 0) {
        p->state = rbs->sigStateCode[RBS_SS_Invalid];
        if (q != p)
            q->state = p->state;
        return nullptr;
    }
    decodePDU(rbs, frame, q, d, len);
    return q;
}

void rxMapPDU(tRBS* rbs, tRBSFrame* frame, tRBSPDU* q)
{
    const uint8_t noUpd = rbs->sigStateCode[RBS_SS_NoUpdate], inv = rbs->sigStateCode[RBS_SS_Invalid];
    if (q == nullptr || q->state == noUpd || q->state == inv)
        return;
    if (q->kind == RBS_PDU_Container) {
        for (int i = 0; i < q->nCtrEntries && i < q->nCtrSlots; i++) {
            tRBSPDU* e = q->ctrSlots[i].pdu;
            if (e == nullptr || e->state == inv)
                continue;
            if (e->kind == RBS_PDU_Mux)
                RBS_MuxRxMap(rbs, frame, e, e->data);
            else
                RBS_PDU_RxMap(rbs, frame, e, 0, e->data);
        }
        RBS_ContainerEntriesClear(q);
    } else if (q->kind == RBS_PDU_Mux) {
        RBS_MuxRxMap(rbs, frame, q, q->data);
    } else {
        RBS_PDU_RxMap(rbs, frame, q, 0, q->data);
        const auto* rec = static_cast<const tSecOCPDU*>(q->secoc);
        if (q->kind == RBS_PDU_Secured && q->partner && q->partner != q && !(rec && rec->msgLinkFlag))
            RBS_PDU_RxMap(rbs, frame, q->partner, 0, q->partner->data);
    }
}

void rxSignalMode(tRBS* rbs, tRBSSignal* s, const unsigned char* d, int len, tRBSFrame* frame)
{
    bool present = true;
    if (s->role == RBS_SIG_Muxed) {
        const tRBSSignal* sel = s->selector;
        present = sel && sel->value && rbsReadInt(&sel->value->value, sel->value->type) == s->muxValue;
    }
    if (present)
        RBS_Signal_RxBits(rbs, s, d, len, s->startBit, 0, rbs->sigStateCode[RBS_SS_Valid]);
    if (s->hookFunc.func)
        reinterpret_cast<tRBSHookFunc>(s->hookFunc.func)(rbs, frame, &s->hookFunc.bind);
}

void mapSignal(tRBS* rbs, tRBSSignal* s, tRBSFrame* frame, const unsigned char* d)
{
    for (int k = 0; k < s->nFuncs; k++)
        for (int phase : {5, 4, 3})
            RBS_Map_ApplyRx(rbs, s->funcs[k], frame, nullptr, 0, phase, d);
}

/* Transmit housekeeping of one PDU after its frame's sending. */
void txHousekeep(tRBS* rbs, tRBSPDU* p, bool sent, double now)
{
    const uint8_t valid = rbs->sigStateCode[RBS_SS_Valid];
    if (now - p->lastUpdate < DeltaT || p->cycleTime < 0)
        p->cycleTime = p->txTime;
    if (p->kind == RBS_PDU_Signal || p->kind == RBS_PDU_Contained || p->kind == RBS_PDU_Secured)
        for (int i = 0; i < p->nItems; i++) {
            auto* s = static_cast<tRBSSignal*>(p->items[i]);
            if (s && s->nFuncs > 0)
                s->state = valid;
        }
    if (p->kind == RBS_PDU_Mux)
        if (tRBSSignal* sel = rbsSelector(p); sel && sel->nFuncs > 0)
            sel->state = valid;
    const auto* rec = static_cast<const tSecOCPDU*>(p->secoc);
    if (p->kind == RBS_PDU_Secured && rec && rec->msgLinkSignal && rec->msgLinkSignal->value) {
        tRBSSignal* s = rec->msgLinkSignal;
        const uint64_t ones = s->bitSize >= 64 ? ~0ull : (1ull << s->bitSize) - 1;
        memcpy(s->raw, &ones, 8);
        RBS_Signal_Decode(valid, rbs->sigStateCode[RBS_SS_Invalid], s, s->value);
    }
    if (sent && p->trigger)
        p->trigger->pending = 0;
}

} // namespace

int RBS_ContainerEntryFind(const tRBSPDU* pdu, const tRBSPDU* ctr)
{
    if (pdu == nullptr || ctr == nullptr || ctr->ctrSlots == nullptr)
        return -1;
    for (int i = 0; i < ctr->nCtrEntries && i < ctr->nCtrSlots; i++)
        if (ctr->ctrSlots[i].pdu == pdu)
            return ctr->ctrSlots[i].bitOffset;
    return -1;
}

int RBS_ContainerEntrySet(tRBSPDU* pdu, tRBSPDU* ctr, int offset, uint32_t pass, int replace)
{
    if (pdu == nullptr || ctr == nullptr || ctr->ctrSlots == nullptr)
        return -1;
    if (replace)
        for (int i = 0; i < ctr->nCtrEntries && i < ctr->nCtrSlots; i++)
            if (ctr->ctrSlots[i].pdu == pdu) {
                ctr->ctrSlots[i].bitOffset = offset;
                ctr->ctrSlots[i].pass = pass;
                pdu->ctrPos = offset;
                return 0;
            }
    if (ctr->nCtrEntries < ctr->nCtrSlots) {
        ctr->ctrSlots[ctr->nCtrEntries++] = {pdu, offset, pass};
        pdu->ctrPos = offset;
    }
    return 0;
}

int RBS_ContainerEntriesClear(tRBSPDU* ctr)
{
    if (ctr == nullptr)
        return -1;
    for (int i = 0; i < ctr->nCtrEntries && i < ctr->nCtrSlots; i++) {
        if (ctr->ctrSlots[i].pdu)
            ctr->ctrSlots[i].pdu->ctrPos = -1;
        ctr->ctrSlots[i] = {};
    }
    ctr->nCtrEntries = 0;
    return 0;
}

int RBS_PDU_RxMap(tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, int offset, const unsigned char* data)
{
    if (rbs == nullptr || pdu == nullptr || pdu->kind == RBS_PDU_Container || pdu->kind == RBS_PDU_Mux)
        return 0;
    const uint8_t noUpd = rbs->sigStateCode[RBS_SS_NoUpdate];
    for (int i = 0; i < pdu->nItems; i++) {
        auto* s = static_cast<tRBSSignal*>(pdu->items[i]);
        if (s == nullptr || s->nFuncs == 0 || s->state == noUpd)
            continue;
        for (int k = 0; k < s->nFuncs; k++)
            for (int phase : {5, 4, 3})
                RBS_Map_ApplyRx(rbs, s->funcs[k], frame, pdu, offset, phase, data);
    }
    return 0;
}

int RBS_MuxRxMap(tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, const unsigned char* data)
{
    if (rbs == nullptr || pdu == nullptr)
        return -1;
    tRBSSignal* sel = rbsSelector(pdu);
    if (sel == nullptr)
        return -1;
    for (int k = 0; k < sel->nFuncs; k++)
        for (int phase : {5, 4, 3})
            RBS_Map_ApplyRx(rbs, sel->funcs[k], frame, pdu, 0, phase, data);
    const int v = sel->value ? rbsReadInt(&sel->value->value, sel->value->type) : 0;
    for (int i = 0; i < pdu->nItems; i++) {
        auto* part = static_cast<tRBSPDU*>(pdu->items[i]);
        if (part && (part->selValue == v || part->selValue == -1))
            RBS_PDU_RxMap(rbs, frame, part, part->startBit, data);
    }
    return 0;
}

int RBS_MuxReceive(tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, const unsigned char* data)
{
    if (rbs == nullptr || pdu == nullptr || data == nullptr)
        return -1;
    tRBSSignal* sel = rbsSelector(pdu);
    if (sel == nullptr || sel->value == nullptr)
        return -1;
    RBS_Signal_RxBits(rbs, sel, data, RBS_PDU_DATA_SIZE, sel->startBit, 0, pdu->state);
    const int v = rbsReadInt(&sel->value->value, sel->value->type);
    for (int i = 0; i < pdu->nItems; i++) {
        auto* part = static_cast<tRBSPDU*>(pdu->items[i]);
        if (part == nullptr || !(part->selValue == v || part->selValue == -1))
            continue;
        memset(part->data, 0, sizeof part->data);
        RBS_Bits_Get(part->data, data, RBS_PDU_DATA_SIZE, part->startBit, 8 * part->length, part->byteOrder);
        part->state = pdu->state;
        rxSignals(rbs, frame, part);
        pduFunc(rbs, firstFrame(pdu, frame), part);
    }
    return 0;
}

int RBS_ContainerReceive(tRBS* rbs, tRBSFrame* frame, tRBSPDU* ctr, const unsigned char* data, int len)
{
    if (rbs == nullptr || ctr == nullptr || data == nullptr)
        return 0;
    len = clampLen(len, ctr->length);
    ctr->fillLen = len;
    const int64_t end = 8 * static_cast<int64_t>(len);
    const int hdr = rbsHeaderBytes(ctr);
    const int idBits = hdr == 4 ? 24 : 32, lenBits = hdr == 4 ? 8 : 32;
    const int msb = rbs->containerMSB != 0;
    const uint8_t valid = rbs->sigStateCode[RBS_SS_Valid];
    int64_t pos = 0;
    while (pos + 8 * hdr <= end) {
        const int ipos = static_cast<int>(pos);
        const uint64_t id = rbsGetField(data, len, ipos, idBits, msb);
        if (id == 0)
            break;
        const uint64_t plen = rbsGetField(data, len, ipos + idBits, lenBits, msb);
        pos += 8 * hdr;
        tRBSPDU* p = nullptr;
        for (int i = 0; i < ctr->nItems && p == nullptr; i++) {
            auto* c = static_cast<tRBSPDU*>(ctr->items[i]);
            if (c && static_cast<uint32_t>(c->startBit) == id)
                p = c;
        }
        if (p == nullptr) {
            pos += 8 * static_cast<int64_t>(plen);
            continue;
        }
        if (pos + 8 * static_cast<int64_t>(p->length) > end)
            break;   /* a contained PDU crossing the received length ends the container */
        const int dpos = static_cast<int>(pos);
        memset(p->data, 0, sizeof p->data);
        RBS_Bits_Get(p->data, data, len, dpos, 8 * p->length, p->byteOrder);
        p->state = valid;
        const bool listed = RBS_ContainerEntryFind(p, ctr) >= 0;
        RBS_ContainerEntrySet(p, ctr, dpos, 0, p->collection == 0 && listed);
        tRBSPDU* q = p;
        if (secocCheck(rbs, p, data, len, dpos, &q) != 0) {
            p->state = rbs->sigStateCode[RBS_SS_Invalid];
            break;
        }
        if (q->kind == RBS_PDU_Mux)
            RBS_MuxReceive(rbs, frame, q, q->data);
        else if (q->kind == RBS_PDU_Secured)
            securedReceive(rbs, frame, q, data, len, dpos, q->byteOrder);
        else
            rxSignals(rbs, frame, q);
        pduFunc(rbs, firstFrame(ctr, frame), q);
        pos += 8 * static_cast<int64_t>(p->length);
    }
    return 0;
}

int RBS_SecuredReceive(tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, const unsigned char* data)
{
    if (rbs == nullptr || pdu == nullptr || data == nullptr)
        return 0;
    securedReceive(rbs, frame, pdu, data, RBS_PDU_DATA_SIZE, pdu->startBit, pdu->byteOrder);
    return 0;
}

int RBS_FrameReceive(tRBS* rbs, int ifIndex, int channel, tRBSFrame* frame, const unsigned char* data, int len)
{
    if (rbs == nullptr || frame == nullptr)
        return 0;
    len = clampLen(data ? len : 0, RBS_PDU_DATA_SIZE);
    if (data != frame->data && len > 0)
        memmove(frame->data, data, len);
    memset(frame->data + len, 0, RBS_PDU_DATA_SIZE - len);
    const unsigned char* d = frame->data;
    if (rbsPDUMode(rbs)) {
        for (int i = 0; i < frame->nItems; i++) {
            auto* p = static_cast<tRBSPDU*>(frame->items[i]);
            if (p == nullptr)
                continue;
            receivePDU(rbs, frame, p, d, len, nullptr);
            if (frame->gwItems && frame->gwItems[i])
                receivePDU(rbs, frame, static_cast<tRBSPDU*>(frame->gwItems[i]), d, len, p);
        }
    } else {
        for (int i = 0; i < frame->nItems; i++) {
            if (auto* s = static_cast<tRBSSignal*>(frame->items[i]))
                rxSignalMode(rbs, s, d, len, frame);
            if (frame->gwItems && frame->gwItems[i])
                rxSignalMode(rbs, static_cast<tRBSSignal*>(frame->gwItems[i]), d, len, frame);
        }
    }
    if (rbs->kind == RBS_BUS_FlexRay) {
        if (frame->cardFunc.func)
            reinterpret_cast<tRBSCardRxFunc>(frame->cardFunc.func)(ifIndex, rbs, channel, frame, &frame->cardFunc.bind);
    } else if (frame->canFunc.func) {
        reinterpret_cast<tRBSCanHook>(frame->canFunc.func)(rbs, frame, ifIndex, channel, &frame->canFunc.bind);
    }
    if (frame->frameFunc.func)
        reinterpret_cast<tRBSHookFunc>(frame->frameFunc.func)(rbs, frame, &frame->frameFunc.bind);
    if (rbsPDUMode(rbs)) {
        for (int i = 0; i < frame->nItems; i++) {
            auto* p = static_cast<tRBSPDU*>(frame->items[i]);
            if (p == nullptr)
                continue;
            tRBSPDU* q = rbsIsAuthentic(p) && rbs->secoc ? p->partner : p;
            rxMapPDU(rbs, frame, q);
        }
    } else {
        for (int i = 0; i < frame->nItems; i++)
            if (auto* s = static_cast<tRBSSignal*>(frame->items[i]); s && s->nFuncs > 0)
                mapSignal(rbs, s, frame, d);
    }
    if (rbs->flags & RBS_F_GatewayMode)
        frame->forward = 1;
    return 0;
}

void RBS_In(uint32_t)
{
    if (rbsSimsBusy())
        return;
    const double now = rbsNow();
    const int n = RBS_GetCount();
    for (int i = 0; i < n; i++) {
        tRBS* r = RBS_GetInstance(i);
        if (r == nullptr)
            continue;
        if (r->state != r->prevState)
            r->prevState = r->state;
        if (r->state != RBS_STATE_Running)
            continue;
        if (r->kind == RBS_BUS_FlexRay)
            FR_If_Receive();
        else
            CAN_If_Receive(r);
        const uint8_t valid = r->sigStateCode[RBS_SS_Valid];
        for (int k = 0; k < r->nTxFrames; k++) {
            tRBSFrame* f = r->TxFrames[k];
            if (f == nullptr)
                continue;
            const bool sent = now - f->lastSend < DeltaT;
            if (rbsPDUMode(r)) {
                for (int j = 0; j < f->nItems; j++) {
                    tRBSPDU* p = rbsFramePDU(f, j);
                    if (p == nullptr)
                        continue;
                    txHousekeep(r, p, sent, now);
                    if (p->kind == RBS_PDU_Container || p->kind == RBS_PDU_Mux)
                        for (int s = 0; s < p->nItems; s++)
                            if (auto* sub = static_cast<tRBSPDU*>(p->items[s]))
                                txHousekeep(r, sub, sent, now);
                }
            } else {
                for (int j = 0; j < f->nItems; j++)
                    if (tRBSSignal* s = rbsFrameSignal(f, j); s && s->nFuncs > 0)
                        s->state = valid;
                if (sent && f->trigger)
                    f->trigger->pending = 0;
            }
            if (sent || f->cycleTime < 0)
                f->cycleTime = f->txTime;
        }
        if (auto* cfg = static_cast<tSecOC*>(r->secoc)) {
            if (cfg->fvm && cfg->fvm->Cycle)
                cfg->fvm->Cycle(cfg->fvmData, r, r->nr);
            for (unsigned c = 0; c < cfg->nCSMs; c++) {
                tSecOCCSMUse* u = cfg->csms[c];
                if (u && u->reg && u->reg->Cycle && u->csmData)
                    u->reg->Cycle(u->csmData, r, r->nr);
            }
        }
    }
}
