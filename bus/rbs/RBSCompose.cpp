/*
 * Composing and sending the pending transmit frames: signal encoding, update bits, counters
 * and CRCs of the bindings, multiplexed, secured and container PDUs, and the CRC functions bound
 * to PDUs and frames.
 *
 * Main thread, out phase (user code after RBS_Out), no allocation: every working buffer is a
 * record's 256-byte data buffer or a copy of that size on the stack.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/rbs/rbsCycle.h"
#include "bus/rbs/rbsInt.h"
#include "bus/secoc/SecOC.h"
#include "base/Log.h"

#include <cmath>
#include <cstring>

namespace {

bool isCRCBinding(const tRBSSignalFunc* sf)
{
    return sf->kind == 3 || (sf->kind == 5 && (sf->u1.isCRC & 1));
}

bool hasCRCBinding(const tRBSSignal* s)
{
    for (int k = 0; k < s->nFuncs; k++)
        if (isCRCBinding(s->funcs[k]))
            return true;
    return false;
}

/* A multiplexed signal is sent only while its selector holds its multiplexer value. */
bool muxPresent(const tRBSSignal* s)
{
    if (s->role != RBS_SIG_Muxed)
        return true;
    const tRBSSignal* sel = s->selector;
    return sel && sel->value && rbsReadInt(&sel->value->value, sel->value->type) == s->muxValue;
}

void callHook(tRBS* rbs, tRBSFrame* frame, tRBSSignal* s)
{
    if (s->hookFunc.func)
        reinterpret_cast<tRBSHookFunc>(s->hookFunc.func)(rbs, frame, &s->hookFunc.bind);
}

/* A bound CRC function; on 0 the signal bound with it is encoded again. */
void crcFunc(tRBS* rbs, tRBSFrame* frame, tRBSHook& h, unsigned char* buf, int offset, int len)
{
    if (h.func == nullptr)
        return;
    if (reinterpret_cast<tRBSHookFunc>(h.func)(rbs, frame, &h.bind) == 0 && h.bind.owner2 != nullptr) {
        auto* s = static_cast<tRBSSignal*>(h.bind.owner2);
        RBS_SignalEncode(rbs, s, buf, offset + s->startBit, len);
    }
}

void phase1(uint32_t pass, tRBS* rbs, tRBSSignal* s, tRBSFrame* frame, tRBSPDU* pdu, unsigned char* buf)
{
    for (int k = 0; k < s->nFuncs; k++)
        if (s->funcs[k]->kind == 4 || s->funcs[k]->kind == 5)
            RBS_BindingApply(pass, rbs, s->funcs[k], frame, pdu, 1, buf);
}

void phase2(uint32_t pass, tRBS* rbs, tRBSSignal* s, tRBSFrame* frame, tRBSPDU* pdu, unsigned char* buf)
{
    for (int k = 0; k < s->nFuncs; k++)
        RBS_BindingApply(pass, rbs, s->funcs[k], frame, pdu, 2, buf);
}

void zeroHeader(const tRBS* rbs, const tRBSPDU* ctr, unsigned char* buf, int len, int pos)
{
    rbsPutField(buf, len, 0, pos, rbsHeaderBytes(ctr) == 4 ? 24 : 32, rbs->containerMSB != 0);
}

/* A PDU's bytes (or a container's content) into buf at bit pos. */
void placePDU(tRBS* rbs, tRBSFrame* frame, tRBSPDU* p, unsigned char* buf, int len, int pos)
{
    if (p->kind != RBS_PDU_Container)
        RBS_Bits_Set(buf, len, p->data, pos, 8 * p->length, p->byteOrder);
    else if (p->sendFlag)
        RBS_ContainerFlush(rbs, frame, p, buf, pos);
    else
        zeroHeader(rbs, p, buf, len, pos);
}

int sendOn(uint32_t pass, tRBS* r, tRBSFrame* f, int slot)
{
    if (slot < 0 || slot >= r->nCCs || slot >= 4)
        return -1;
    return CAN_If_SendFrame(pass, r, f, &r->CCs.can[slot]);
}

/* A frame on each of its gateway send interfaces up to the first unused one: the sum. */
int sendGw(uint32_t pass, tRBS* r, tRBSFrame* f)
{
    int sum = 0;
    bool any = false;
    for (int k = 0; k < 4 && f->binding.can.sendIf[k] != -1; k++) {
        f->ifIndex = f->binding.can.sendIf[k];
        sum += sendOn(pass, r, f, f->ifIndex);
        any = true;
    }
    return any ? sum : -1;
}

} // namespace

int RBS_GetPDUDataId(const tRBSPDU* pdu)
{
    return SecOC_GetDataId(pdu);
}

void RBS_SignalEncode(tRBS* rbs, tRBSSignal* sig, unsigned char* buf, int startBit, int len)
{
    if (rbs == nullptr || sig == nullptr || sig->value == nullptr || sig->bitSize > 64 || buf == nullptr)
        return;
    double v = rbsReadDouble(&sig->value->value, sig->value->type);
    if ((sig->compuMethod == RBS_CM_LINEAR || sig->compuMethod == RBS_CM_SCALE_LINEAR) && sig->nCoding > 0 &&
        sig->coding != nullptr) {
        const tRBSCoding* use = nullptr;
        for (int i = 0; i < sig->nCoding && use == nullptr; i++) {
            const tRBSCoding& c = sig->coding[i];
            if ((std::isnan(c.physMin) || c.physMin <= v) && (std::isnan(c.physMax) || c.physMax >= v))
                use = &c;
        }
        if (use == nullptr) {
            for (int i = 0; i < sig->nCoding; i++) {
                const tRBSCoding& c = sig->coding[i];
                if (!std::isnan(c.physMax) && c.physMax < v && (use == nullptr || c.physMax > use->physMax))
                    use = &c;
            }
            if (use != nullptr) {
                v = use->physMax;
            } else {
                for (int i = 0; i < sig->nCoding; i++) {
                    const tRBSCoding& c = sig->coding[i];
                    if (!std::isnan(c.physMin) && c.physMin > v && (use == nullptr || c.physMin < use->physMin))
                        use = &c;
                }
                if (use != nullptr)
                    v = use->physMin;
            }
        }
        if (use != nullptr) {
            if (use->offset != 0)
                v -= use->offset;
            if (use->factor != 0 && use->factor != 1)
                v /= use->factor;
        }
    }
    const double r = std::round(v);
    uint64_t raw = 0;
    switch (sig->dataType) {
    case RBS_DT_INT8:
    case RBS_DT_UINT8: raw = static_cast<uint8_t>(rbsTrunc64(r)); break;
    case RBS_DT_INT16:
    case RBS_DT_UINT16: raw = static_cast<uint16_t>(rbsTrunc64(r)); break;
    case RBS_DT_INT32: raw = static_cast<uint32_t>(rbsTrunc32(r)); break;
    case RBS_DT_UINT32: raw = static_cast<uint32_t>(rbsTrunc64(r)); break;
    case RBS_DT_INT64: raw = static_cast<uint64_t>(rbsTrunc64(r)); break;
    case RBS_DT_UINT64: raw = rbsToU64(r); break;
    case RBS_DT_FLOAT32: {
        const float f = static_cast<float>(v);
        uint32_t u;
        memcpy(&u, &f, 4);
        raw = u;
        break;
    }
    case RBS_DT_FLOAT64: memcpy(&raw, &v, 8); break;
    default:
        if (sig->bitSize <= 8)
            raw = static_cast<uint8_t>(rbsTrunc64(r));
        else if (sig->bitSize <= 16)
            raw = static_cast<uint16_t>(rbsTrunc64(r));
        else if (sig->bitSize <= 32)
            raw = static_cast<uint32_t>(rbsTrunc64(r));
        else
            raw = rbsToU64(r);
        break;
    }
    memcpy(sig->raw, &raw, 8);
    if ((sig->invFlags & 1) && sig->state == rbs->sigStateCode[RBS_SS_Invalid])
        memcpy(sig->raw, sig->invalidValue, 8);
    RBS_Bits_Set(buf, len, sig->raw, startBit, sig->bitSize, sig->byteOrder);
}

int RBS_BindingApply(uint32_t pass, tRBS* rbs, tRBSSignalFunc* sf, tRBSFrame* frame, tRBSPDU* pdu, int phase,
                     unsigned char* buf)
{
    if (rbs == nullptr || sf == nullptr || sf->signals == nullptr)
        return -1;
    if (phase == 0)
        return RBS_Map_ApplyTx(nullptr, rbs, sf, nullptr, rbsPDUMode(rbs) ? pdu : nullptr);
    const uint8_t valid = rbs->sigStateCode[RBS_SS_Valid];
    const bool pduMode = rbsPDUMode(rbs) && pdu != nullptr;
    for (tRBSSignal** p = sf->signals; *p; p++) {
        tRBSSignal* s = *p;
        if ((pduMode && s->parent != pdu) || s->value == nullptr || s->state != valid)
            continue;
        /* The bytes a CRC or counter runs over: in PDU mode a copy of the PDU (a description
         * gives lengths up to 255), else the frame's own bytes. */
        auto withData = [&](auto&& fn) {
            if (pduMode) {
                unsigned char copy[RBS_PDU_DATA_SIZE] = {};
                RBS_Bits_Get(copy, buf, RBS_PDU_DATA_SIZE, 0, 8 * pdu->length, pdu->byteOrder);
                return fn(copy, static_cast<int>(pdu->length));
            }
            return fn(buf, frame ? frame->length : 0);
        };
        tRBSNameEntry* var = s->value;
        if (sf->kind == 3 && phase == 2 && sf->u1.func) {
            const int c = withData([&](unsigned char* d, int n) { return sf->u1.func(d, n, sf->u2.nArgs, sf->args.iargs); });
            rbsStoreDouble(&var->value, var->type, c);
        } else if (sf->kind == 4 && phase == 1 && sf->u1.func) {
            if (sf->counterPass != pass) {
                sf->args.iargs[1] = sf->counter;
                sf->counter = withData(
                    [&](unsigned char* d, int n) { return sf->u1.func(d, n, sf->args.iargs[0], sf->args.iargs + 1); });
                sf->counterPass = pass;
            }
            rbsStoreDouble(&var->value, var->type, sf->counter);
        } else if (sf->kind == 5 && (sf->u1.isCRC & 1) && phase == 2 && sf->u2.func) {
            int n;
            memcpy(&n, sf->args.bytes, sizeof n);
            int* ids = reinterpret_cast<int*>(sf->args.bytes + 4);
            const int c = withData([&](unsigned char* d, int len) { return sf->u2.func(d, len, n, ids); });
            rbsStoreDouble(&var->value, var->type, c);
        } else if (sf->kind == 5 && !(sf->u1.isCRC & 1) && phase == 1) {
            /* Unlike a rolling counter, at every application, also twice in a pass. */
            sf->prevCounter = sf->counter;
            sf->counter = sf->counter >= 15 ? 0 : sf->counter + 1;
            sf->counterPass = pass;
            rbsStoreDouble(&var->value, var->type, sf->counter);
        }
    }
    return -1;
}

int RBS_SignalsPack(uint32_t pass, tRBS* rbs, void* group, tRBSFrame* frame, unsigned char* buf, int offset, int len,
                    uint8_t pduState)
{
    if (rbs == nullptr || group == nullptr || buf == nullptr)
        return 0;
    const bool pduMode = rbsPDUMode(rbs);
    auto* pdu = pduMode ? static_cast<tRBSPDU*>(group) : nullptr;
    auto* owner = pduMode ? nullptr : static_cast<tRBSFrame*>(group);
    void** items = pduMode ? pdu->items : owner->items;
    const int n = pduMode ? pdu->nItems : owner->nItems;
    const uint8_t noUpd = rbs->sigStateCode[RBS_SS_NoUpdate];
    for (int i = 0; i < n; i++) {
        auto* s = static_cast<tRBSSignal*>(items[i]);
        if (s == nullptr)
            continue;
        if (s->updateBit >= 0) {
            const unsigned char bit = s->state == noUpd ? 0 : 1;
            RBS_Bits_Set(buf, len, &bit, offset + s->updateBit, 1, 0);
        }
        callHook(rbs, frame, s);
        if (pduState != noUpd && s->state != noUpd)
            phase1(pass, rbs, s, frame, pdu, buf);
        if (muxPresent(s))
            RBS_SignalEncode(rbs, s, buf, offset + s->startBit, len);
    }
    crcFunc(rbs, frame, pduMode ? pdu->pduFunc : owner->frameFunc, buf, offset, len);
    for (int i = 0; i < n; i++) {
        auto* s = static_cast<tRBSSignal*>(items[i]);
        if (s == nullptr || s->nFuncs == 0)
            continue;
        if (pduState != noUpd && s->state != noUpd)
            phase2(pass, rbs, s, frame, pdu, buf);
        if (hasCRCBinding(s) && muxPresent(s))
            RBS_SignalEncode(rbs, s, buf, offset + s->startBit, len);
    }
    return 0;
}

int RBS_MuxCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, unsigned char* buf, int offset, int len)
{
    if (rbs == nullptr || pdu == nullptr)
        return -1;
    tRBSSignal* sel = rbsSelector(pdu);
    if (sel == nullptr || sel->value == nullptr)
        return -1;
    if (pdu->state != rbs->sigStateCode[RBS_SS_NoUpdate])
        phase1(pass, rbs, sel, frame, pdu, buf);
    RBS_SignalEncode(rbs, sel, buf, offset + sel->startBit, len);
    const int v = rbsReadInt(&sel->value->value, sel->value->type);
    for (int i = 0; i < pdu->nItems; i++) {
        auto* part = static_cast<tRBSPDU*>(pdu->items[i]);
        if (part && (part->selValue == v || part->selValue == -1))
            RBS_SignalsPack(pass, rbs, part, frame, buf, offset + part->startBit, len, pdu->state);
    }
    return 0;
}

int RBS_SecuredPDUCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, unsigned char* buf)
{
    if (rbs == nullptr || pdu == nullptr || buf == nullptr)
        return -1;
    const int L = RBS_PDU_DATA_SIZE;
    tRBSPDU* a = pdu->partner;
    auto* rec = static_cast<tSecOCPDU*>(pdu->secoc);
    if (a != nullptr && a != pdu) {
        RBS_PDUCompose(pass, rbs, frame, a);
        if (rec == nullptr || !rec->msgLinkFlag) {
            if (a->kind != RBS_PDU_Container)
                memcpy(buf, a->data, a->length);
            else
                placePDU(rbs, frame, a, buf, L, 0);
        }
    } else {
        RBS_SignalsPack(pass, rbs, pdu, frame, buf, 0, L, pdu->state);
    }
    if (rbs->secoc && rec && pdu->state != rbs->sigStateCode[RBS_SS_NoUpdate] &&
        SecOC_TxPDU(static_cast<tSecOC*>(rbs->secoc), rec, buf) < 0)
        return -1;
    return 0;
}

int RBS_PDUCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu)
{
    if (rbs == nullptr || pdu == nullptr || pdu->updated == 2)
        return -1;
    const int L = RBS_PDU_DATA_SIZE;
    if (pdu->kind == RBS_PDU_Mux) {
        RBS_MuxCompose(pass, rbs, frame, pdu, pdu->data, 0, L);
        crcFunc(rbs, frame, pdu->pduFunc, pdu->data, 0, L);
    } else if (pdu->kind == RBS_PDU_Secured) {
        /* a failed securing leaves the unsecured bytes in place */
        RBS_SecuredPDUCompose(pass, rbs, frame, pdu, pdu->data);
        crcFunc(rbs, frame, pdu->pduFunc, pdu->data, 0, L);
    } else if (pdu->kind != RBS_PDU_Container) {
        RBS_SignalsPack(pass, rbs, pdu, frame, pdu->data, 0, L, pdu->state);
    }
    pdu->updated = 2;
    return 0;
}

void RBS_ContainerFlush(tRBS* rbs, tRBSFrame* frame, tRBSPDU* c, unsigned char* buf, int pos)
{
    if (rbs == nullptr || c == nullptr || buf == nullptr)
        return;
    if (rbs->secoc) {
        tRBSPDU* sec = c->partner;
        bool anySecured = false;
        for (int i = 0; i < c->nCtrEntries && i < c->nCtrSlots; i++)
            anySecured |= c->ctrSlots[i].pdu && c->ctrSlots[i].pdu->secoc;
        if (sec == nullptr && anySecured) {
            /* Nothing to secure into: the entries go out unsecured. */
            if (!(c->reserved & 1))
                LogWarnF(EC_General, "RBS %d: Container PDU %s has no secured partner: its PDUs are sent unsecured",
                         rbs->nr, c->name ? c->name : "");
            c->reserved |= 1;
        } else if (sec != nullptr) {
            for (int i = 0; i < c->nCtrEntries && i < c->nCtrSlots; i++) {
                tRBSPDU* p = c->ctrSlots[i].pdu;
                if (p && p->secoc &&
                    SecOC_TxPDU(static_cast<tSecOC*>(rbs->secoc), static_cast<tSecOCPDU*>(p->secoc), sec->data) < 0)
                    break;
            }
        }
    }
    RBS_Bits_Set(buf, RBS_PDU_DATA_SIZE, c->data, pos, 8 * c->fillLen, c->byteOrder);
    c->fillLen = 0;
    c->timer = c->timeout;
    c->timerRunning = 0;
    c->sendFlag = 0;
    RBS_ContainerEntriesClear(c);
    crcFunc(rbs, frame, c->pduFunc, c->data, 0, RBS_PDU_DATA_SIZE);
}

int RBS_ContainerCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame, tRBSPDU* c)
{
    if (rbs == nullptr || c == nullptr || c->kind != RBS_PDU_Container)
        return -1;
    for (int k = 0; k < c->nCtrEntries && k < c->nCtrSlots; k++) {
        const tRBSCtrSlot& e = c->ctrSlots[k];
        tRBSPDU* p = e.pdu;
        if (p == nullptr || !(p->collection == 1 ? e.pass == pass : c->sendFlag != 0))
            continue;
        RBS_PDUCompose(pass, rbs, frame, p);
        placePDU(rbs, frame, p, c->data, RBS_PDU_DATA_SIZE, e.bitOffset);
    }
    if (c->sendFlag)
        c->updated = 2;
    return 0;
}

int RBS_FrameContainersCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame)
{
    if (rbs == nullptr || frame == nullptr || !rbsPDUMode(rbs))
        return -1;
    for (int i = 0; i < frame->nItems; i++) {
        tRBSPDU* c = rbsFramePDU(frame, i);
        if (c != nullptr && c->kind == RBS_PDU_Container)
            RBS_ContainerCompose(pass, rbs, frame, c);
    }
    return 0;
}

int RBS_FrameCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame, unsigned char* buf, int len)
{
    if (rbs == nullptr || frame == nullptr || buf == nullptr)
        return 0;
    if (len > RBS_PDU_DATA_SIZE)
        len = RBS_PDU_DATA_SIZE;
    if (len < 0)
        len = 0;
    const bool gw = (rbs->flags & RBS_F_GatewayMode) != 0;
    if (!(gw && frame->forward))
        memset(buf, rbs->initTxDataValue, len);
    const uint8_t noUpd = rbs->sigStateCode[RBS_SS_NoUpdate];
    if (rbsPDUMode(rbs)) {
        for (int i = 0; i < frame->nItems; i++) {
            tRBSPDU* p = rbsFramePDU(frame, i);
            if (p == nullptr)
                continue;
            if (p->updateBit >= 0) {
                const unsigned char bit = p->state == noUpd ? 0 : 1;
                RBS_Bits_Set(buf, len, &bit, p->updateBit, 1, 0);
            }
            RBS_PDUCompose(pass, rbs, frame, p);
            placePDU(rbs, frame, p, buf, len, p->startBit);
        }
        return 0;
    }
    for (int i = 0; i < frame->nItems; i++) {
        tRBSSignal* s = rbsFrameSignal(frame, i);
        if (s == nullptr)
            continue;
        callHook(rbs, frame, s);
        phase1(pass, rbs, s, frame, nullptr, buf);
        if (muxPresent(s))
            RBS_SignalEncode(rbs, s, buf, s->startBit, len);
    }
    crcFunc(rbs, frame, frame->frameFunc, buf, 0, len);
    for (int i = 0; i < frame->nItems; i++) {
        tRBSSignal* s = rbsFrameSignal(frame, i);
        if (s == nullptr || s->nFuncs == 0)
            continue;
        phase2(pass, rbs, s, frame, nullptr, buf);
        if (hasCRCBinding(s) && muxPresent(s))
            RBS_SignalEncode(rbs, s, buf, s->startBit, len);
    }
    return 0;
}

int RBS_Send(uint32_t pass)
{
    if (rbsSimsBusy())
        return RBS_GetCount();
    const int n = RBS_GetCount();
    for (int i = 0; i < n; i++) {
        tRBS* r = RBS_GetInstance(i);
        if (r == nullptr || r->state != RBS_STATE_Running)
            continue;
        const bool gw = (r->flags & RBS_F_GatewayMode) != 0;
        for (int k = 0; k < r->nTxFrames; k++) {
            tRBSFrame* f = r->TxFrames[k];
            if (f == nullptr)
                continue;
            if (r->kind == RBS_BUS_FlexRay) {
                for (int b = 0; f->TxBufs && f->TxBufs[b]; b++)
                    FR_If_SendFrame(pass, r, f);
                continue;
            }
            int res;
            if (gw)
                res = sendGw(pass, r, f);
            else if (f->ifIndex < 0) {
                f->pending = 0;
                continue;
            } else
                res = sendOn(pass, r, f, f->ifIndex);
            if (res >= 0)
                f->pending = 0;
        }
        if (gw && r->kind != RBS_BUS_FlexRay)
            for (int k = 0; k < r->nRxFrames; k++) {
                tRBSFrame* f = r->RxFrames[k];
                if (f && f->forward && sendGw(pass, r, f) >= 0)
                    f->pending = 0;
            }
    }
    return n;
}
