/*
 * The rest bus's CAN interface layer: binding interface slots, reading the CAN settings of a
 * description, sending composed frames, receiving (callbacks of the CAN interface table or a
 * slot's own receive function), the frame trace and the CAN hook registry.
 *
 * The interface hooks of the description keys CAN_If.<f>.Config.RxHook and .TxHook live in the
 * simulation's bus-layer hook cells (cardRxHook, cardTxHook): the simulation's own RxHook and
 * TxHook belong to its parameter entry.
 *
 * Frames are handed over with at most the bytes their message holds: classic messages carry 8,
 * so a longer frame goes only to a CAN FD slot (module 1), as a CAN FD message whose DLC code is
 * the smallest that holds the length; received lengths are cut to the message's buffer.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/rbs/rbsCycle.h"
#include "bus/rbs/rbsInt.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/InfoAccess.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Carries frames between the rest-bus simulation and its CAN interface slots. CAN_If_Config binds
// the slots, reads the frames and then builds the sorted receive index from them, so it has to run
// before any traffic. A send composes the frame, checks its due pass and length, lets the hooks
// stop it and packs it for the slot's module. A receive, by callback or by polling a slot's own
// function, ends in one shared helper that finds the frame by key, copies the data, runs the hooks
// and decodes. Both directions share the trace switches declared here.
int CAN_If_TraceOn = 0, CAN_If_TraceTx = 0, CAN_If_TraceRx = 0;

namespace {

// A NULL name marks a free entry; otherwise the entry owns its copy of the name.
struct HookEntry {
    char*    name;
    int      kind;
    tRBSFunc func;
};
HookEntry hookReg[RBS_FUNCREG_SIZE];

// Packs the identifier into bits 0-31 and the three format flags into bits 32-34. The flags are
// reduced to 0 or 1 first because callers pass masked values such as lenFlags & 4. Identifier
// 0x123 with fd and brs set gives 0x600000123.
uint64_t rxKey(uint32_t id, int ext, int fd, int brs)
{
    return static_cast<uint64_t>(id) | (static_cast<uint64_t>(ext ? 1 : 0) << 32) |
           (static_cast<uint64_t>(fd ? 1 : 0) << 33) | (static_cast<uint64_t>(brs ? 1 : 0) << 34);
}

// idWord enters unmasked, so a frame is found only when its whole word equals the identifier that
// the receive path passes.
uint64_t frameKey(const tRBSFrame* f)
{
    return rxKey(f->idWord, f->lenFlags & 1, f->lenFlags & 2, f->lenFlags & 4);
}

/* The receive index: every receive frame's key with the first frame that has it. */
int buildRxIndex(tRBS* rbs)
{
    // The old index goes first and its count is zeroed, so a failed allocation further down leaves
    // an empty index that findRx can still search.
    free(rbs->rxIndex);
    rbs->rxIndex = nullptr;
    rbs->nRxIndex = 0;
    if (rbs->nRxFrames <= 0)
        return 0;
    std::vector<tRBSRxKey> keys;
    keys.reserve(rbs->nRxFrames);
    for (int i = 0; i < rbs->nRxFrames; i++)
        if (rbs->RxFrames[i])
            keys.push_back({frameKey(rbs->RxFrames[i]), rbs->RxFrames[i]});
    // The stable sort keeps frames with equal keys in table order, and unique keeps the first of
    // each run, so of two frames with one key the one earlier in RxFrames receives.
    std::stable_sort(keys.begin(), keys.end(), [](const tRBSRxKey& a, const tRBSRxKey& b) { return a.key < b.key; });
    keys.erase(std::unique(keys.begin(), keys.end(), [](const tRBSRxKey& a, const tRBSRxKey& b) { return a.key == b.key; }),
               keys.end());
    rbs->rxIndex = static_cast<tRBSRxKey*>(malloc(keys.size() * sizeof(tRBSRxKey)));
    if (rbs->rxIndex == nullptr)
        return -1;
    std::copy(keys.begin(), keys.end(), rbs->rxIndex);
    rbs->nRxIndex = static_cast<int>(keys.size());
    return 0;
}

tRBSFrame* findRx(const tRBS* rbs, uint64_t key)
{
    // Searches for the first key not below the wanted one. With keys 5, 9, 12 and 9 wanted, mid 1
    // sets hi to 1, mid 0 sets lo to 1, and entry 1 matches. An empty index skips the loop and
    // returns nullptr without reading rxIndex.
    int lo = 0, hi = rbs->nRxIndex;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (rbs->rxIndex[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < rbs->nRxIndex && rbs->rxIndex[lo].key == key) ? rbs->rxIndex[lo].frame : nullptr;
}

// Compares addresses, so s must point into this simulation's own slot array; a copy of a slot
// yields -1.
int slotIndex(const tRBS* rbs, const tRBSIfSlot* s)
{
    for (int i = 0; i < rbs->nCCs && i < 4; i++)
        if (&rbs->CCs.can[i] == s)
            return i;
    return -1;
}

/* Steps 2 to 5 of a receive: find the frame, run the hooks, decode; or route in gateway mode.
 * 0 taken, 1 not taken or stopped by a hook. */
int receive(tRBS* rbs, tRBSIfSlot* s, uint32_t id, int ext, int fd, int brs, const unsigned char* data, int len,
            const char* hdr)
{
    if (CAN_If_TraceRx)
        CAN_If_Trace(hdr, SysGetTime(), data, len, s->slot, s->channel, id);
    tRBSFrame* f = findRx(rbs, rxKey(id, ext, fd, brs));
    // Only frames absent from the index are routed here, and the result is 1 whether or not a
    // route took them.
    if (f == nullptr) {
        if (rbs->flags & RBS_F_GatewayMode)
            CAN_If_Route(rbs, slotIndex(rbs, s), id, ext, fd, brs, data, len);
        return 1;
    }
    // The copy comes before the hooks so that they see the new bytes and may change them; decoding
    // reads f->data, not the message. Callers have already limited len to 8 for classic messages
    // and 64 for CAN FD.
    memcpy(f->data, data, len);
    f->xferLen = len;
    // The interface hook runs before the simulation's own. A negative result leaves the frame
    // undecoded, though its data and xferLen are already the new ones.
    if (rbs->cardRxHook.func) {
        auto h = reinterpret_cast<tRBSCanHook>(rbs->cardRxHook.func);
        if (h(rbs, f, s->slot, s->channel, &rbs->cardRxHook.bind) < 0)
            return 1;
    }
    if (rbs->RxHook.func) {
        auto h = reinterpret_cast<tRBSHookFunc>(rbs->RxHook.func);
        if (h(rbs, f, &rbs->RxHook.bind) < 0)
            return 1;
    }
    RBS_FrameReceive(rbs, s->slot, s->channel, f, f->data, len);
    return 0;
}

/* The slot a callback was registered with, checked against its simulation. */
tRBSIfSlot* checkedSlot(int index, const void* msg, void* p)
{
    auto* s = static_cast<tRBSIfSlot*>(p);
    if (s == nullptr || msg == nullptr || s->sim == nullptr)
        return nullptr;
    // Slots at or beyond nCCs do not count as bound, so a callback for one that a later
    // configuration no longer uses is turned away.
    if (slotIndex(s->sim, s) < 0 || index != s->slot)
        return nullptr;
    return s;
}

// lenWarned limits the warning to one per frame; a cyclic frame would otherwise repeat it each
// time it falls due.
void warnTooLong(tRBS* rbs, tRBSFrame* f, const tRBSIfSlot* s, int len)
{
    if (f->lenWarned)
        return;
    f->lenWarned = 1;
    LogWarnF(EC_General, "RBS %d: Frame %s (0x%x) of %d bytes refused: slot %s carries classic CAN frames of at most 8 bytes",
             rbs->nr, f->name ? f->name : "", f->idWord, len, s->name ? s->name : "");
}

// Joins with exactly one dot: "A" and "A." both give "A.GwRoute", and an empty or NULL prefix
// gives the bare key.
std::string keyBelow(const char* prefix, const std::string& k)
{
    std::string p = prefix ? prefix : "";
    if (!p.empty() && p.back() != '.')
        p += '.';
    return p + k;
}

} // namespace

/* ---------------- Hook registry ---------------- */

int RBS_HookFuncCAN_Register(const char* name, int kind, tRBSFunc func)
{
    if (name == nullptr)
        return -1;
    // Entries fill from the front and are only ever cleared all together, so an existing entry of
    // the same name and kind is met before the first free one and gets replaced, not doubled.
    for (HookEntry& e : hookReg)
        if (e.name == nullptr || (e.kind == kind && strcmp(e.name, name) == 0)) {
            // Copying before the old name is freed leaves the entry intact when memory runs out,
            // and allows name to be the entry's own string.
            char* copy = strdup(name);
            if (copy == nullptr)
                return -1;
            free(e.name);
            e = {copy, kind, func};
            return 0;
        }
    return -1;
}

// A NULL name matches the first registered function of the kind.
tRBSFunc RBS_HookFuncCAN_Find(const char* name, int kind)
{
    for (const HookEntry& e : hookReg)
        if (e.name != nullptr && e.kind == kind && (name == nullptr || strcmp(e.name, name) == 0))
            return e.func;
    return nullptr;
}

static void clearHookReg()
{
    for (HookEntry& e : hookReg) {
        free(e.name);
        e = {};
    }
}

/* ---------------- Life cycle ---------------- */

int CAN_If_Init(void)
{
    CAN_If_TraceOn = CAN_If_TraceTx = CAN_If_TraceRx = 0;
    // "T" and "R" count only together with "l": "lT" traces sending, while "T" alone switches
    // nothing on.
    if (const char* v = getenv("CAN_RBS")) {
        CAN_If_TraceOn = strchr(v, 'l') != nullptr;
        if (CAN_If_TraceOn) {
            CAN_If_TraceTx = strchr(v, 'T') != nullptr;
            CAN_If_TraceRx = strchr(v, 'R') != nullptr;
        }
    }
    // Hooks registered before this call are dropped, so registration has to follow it.
    clearHookReg();
    return 0;
}

int CAN_If_Prepare(void)
{
    return 0;
}
int CAN_If_Start(void)
{
    return 0;
}
int CAN_If_Stop(void)
{
    return 0;
}
void CAN_If_TearDown(void) {}

int CAN_If_Config(tRBS* rbs, tInfo* par, const char* prefix)
{
    if (rbs == nullptr)
        return -1;
    int n = 0;
    // The loop ends at the first missing or malformed key, which keeps the bound slots contiguous:
    // with CAN_If.0 and CAN_If.2 but no CAN_If.1, one slot is bound.
    for (; n < 4; n++) {
        const std::string key = keyBelow(prefix, "CAN_If." + std::to_string(n));
        const char* v = iGetStringDef(par, key.c_str(), nullptr);
        if (v == nullptr)
            break;
        char name[128] = "";
        int  module = 0, slotNr = 0, channel = 0, reserve = -1;
        // Accepts a bare alias (1 item), "X M2 0 1" (4 items) or the same with a reserve number (5
        // items). Two or three items count as malformed. The width 127 leaves room for the
        // terminator in name.
        const int items = sscanf(v, "%127s M%d %d %d %d", name, &module, &slotNr, &channel, &reserve);
        if (items != 1 && items != 4 && items != 5)
            break;
        tRBSIfSlot& s = rbs->CCs.can[n];
        free(s.name);
        s = tRBSIfSlot{};
        s.name = strdup(name);
        s.sim = rbs;
        s.reserve = -1;
        s.descIndex = n;
        // A bare alias gets its slot number from CANIf_Open and its module from the bus kind; the
        // long form states both itself.
        if (items == 1) {
            s.slot = CANIf_Open(name);
            s.module = rbs->kind == RBS_BUS_CAN ? 0 : 1;
        } else {
            s.module = module;
            s.slot = slotNr;
            s.channel = channel;
            s.reserve = items == 5 ? reserve : -1;
        }
        if (s.module == 0) {
            s.send = CANIf_Send;
            // The callback receives the slot's address, so the simulation must stay at the same
            // place in memory while it is registered.
            CANIf_AddCallback(s.slot, CAN_If_RxCallback, &s);
        } else if (s.module == 1) {
            s.sendFD = CANIf_SendFD;
            CANIf_AddCallbackFD(s.slot, CAN_If_RxCallbackFD, &s);
        } else {
            s.send = CAN_If_TraceSend;
            s.receive = CAN_If_DefaultReceive;
        }
    }
    // Must be set before CAN_If_ReadDesc, which visits only the first nCCs slots.
    rbs->nCCs = n;
    if (CAN_If_ReadDesc(rbs->desc, rbs) < 0)
        return -1;
    for (int j = 0; j < rbs->nTxFrames; j++) {
        tRBSFrame* f = rbs->TxFrames[j];
        // Spreads cyclic frames over the passes so that they do not all fall due together: with a
        // cycle time of 10, frame 3 gets offset 3 and frame 12 gets offset 2.
        f->cycleOffset = (f->cyclic && f->cycleTime > 0) ? j % f->cycleTime : 0;
    }
    if (rbs->flags & RBS_F_GatewayMode)
        CAN_If_ReadRoutes(par, keyBelow(prefix, "GwRoute").c_str(), rbs);
    buildRxIndex(rbs);
    return 0;
}

int CAN_If_ReadDesc(tInfo* desc, tRBS* rbs)
{
    if (desc == nullptr || rbs == nullptr)
        return -1;
    // A description without these keys means gateway mode off and PDU mode on.
    rbs->flags = iGetIntDef(desc, "GatewayMode", 0) ? (rbs->flags | RBS_F_GatewayMode) : (rbs->flags & ~RBS_F_GatewayMode);
    rbs->flags = iGetIntDef(desc, "PDUMode", 1) ? (rbs->flags | RBS_F_PDUMode) : (rbs->flags & ~RBS_F_PDUMode);
    for (int i = 0; i < rbs->nCCs && i < 4; i++) {
        tRBSIfSlot& s = rbs->CCs.can[i];
        int f = i;
        if (s.name && s.name[0])
            for (int k = 0;; k++) {
                const char* p = iGetStringDef(desc, ("Config.CAN_If." + std::to_string(k) + ".Prefix").c_str(), nullptr);
                if (p == nullptr)
                    break;
                // The description may list interfaces in another order than the slots. A slot
                // named "B" at position 0 reads CAN_If.1.Config when entry 1 has the prefix "B";
                // without a match it uses its own position.
                if (strcmp(p, s.name) == 0) {
                    f = k;
                    break;
                }
            }
        s.descIndex = f;
        const std::string base = "CAN_If." + std::to_string(f) + ".Config.";
        free(s.prefix);
        s.prefix = nullptr;
        if (const char* p = iGetStringDef(desc, (base + "Prefix").c_str(), nullptr))
            s.prefix = strdup(p);
        // Both hook cells belong to the simulation, not to the slot, so every slot's keys are
        // bound into the same pair.
        RBS_Func_BindParam(desc, rbs, (base + "RxHook").c_str(), nullptr, RBS_REG_CAN, RBS_CANHK_Rx,
                           &rbs->cardRxHook.func, &rbs->cardRxHook.bind, rbs, &s);
        RBS_Func_BindParam(desc, rbs, (base + "TxHook").c_str(), nullptr, RBS_REG_CAN, RBS_CANHK_Tx,
                           &rbs->cardTxHook.func, &rbs->cardTxHook.bind, rbs, &s);
        const char* c = iGetStringDef(desc, "Config.Container", nullptr);
        rbs->containerMSB = (c && strcasecmp(c, "MSB") == 0) ? 1 : 0;
    }
    return RBS_ReadFrames(desc, rbs, "", nullptr) < 0 ? -1 : 0;
}

/* ---------------- Sending ---------------- */

int CAN_If_Update(uint32_t pass, tRBS* rbs)
{
    const bool gw = (rbs->flags & RBS_F_GatewayMode) != 0;
    for (int i = 0; i < rbs->nTxFrames; i++) {
        tRBSFrame* f = rbs->TxFrames[i];
        if (gw) {
            // One frame can go out on up to four interfaces; a negative entry is unused. ifIndex
            // is rewritten before each call and keeps the last interface used.
            for (int k = 0; k < 4; k++)
                if (f->binding.can.sendIf[k] >= 0) {
                    f->ifIndex = f->binding.can.sendIf[k];
                    CAN_If_UpdateFrame(pass, rbs, f, 0);
                }
        } else if (f->ifIndex >= 0) {
            CAN_If_UpdateFrame(pass, rbs, f, 0);
        }
    }
    if (gw)
        for (int i = 0; i < rbs->nRxFrames; i++) {
            tRBSFrame* f = rbs->RxFrames[i];
            // Received frames go out again only while their forward mark is set, and then with the
            // forced argument 1.
            if (!f->forward)
                continue;
            for (int k = 0; k < 4; k++)
                if (f->binding.can.sendIf[k] >= 0) {
                    f->ifIndex = f->binding.can.sendIf[k];
                    CAN_If_UpdateFrame(pass, rbs, f, 1);
                }
        }
    return 0;
}

// Returns 0 once the message has been handed over and -1 when a check or hook held it back. The
// result of the slot's send function does not enter into it.
int CAN_If_SendFrame(uint32_t pass, tRBS* rbs, tRBSFrame* f, tRBSIfSlot* s)
{
    if (rbs == nullptr || f == nullptr)
        return -1;
    // Frames of an ECU in state 1 stay silent, except those a gateway is forwarding.
    if ((rbs->flags & RBS_F_SupportECUDeactivation) && f->ecu && f->ecu->state == 1 &&
        !((rbs->flags & RBS_F_GatewayMode) && f->forward))
        return -1;
    if (s == nullptr || s->slot < 0 || s->channel < 0)
        return -1;
    // Runs ahead of the cycle test, so containers are composed even on passes in which the frame
    // is not due.
    RBS_FrameContainersCompose(pass, rbs, f);
    if (!f->pending)
        return -1;
    if (f->cyclic && f->cycleTime < 0)
        return -1;
    // With a cycle time of 10 and offset 3 the frame passes at 3, 13, 23 and so on. A cycle time
    // of 0 skips this test, and a negative one has already blocked the frame.
    if (f->cyclic && f->cycleTime > 0 && static_cast<int>(pass % static_cast<uint32_t>(f->cycleTime)) != f->cycleOffset)
        return -1;
    int len = f->length;
    if ((rbs->flags & RBS_F_PDUMode) && f->nItems > 0) {
        const auto* last = static_cast<const tRBSPDU*>(f->items[f->nItems - 1]);
        // A trailing container sets the length by its fill level: start bit 16 and 5 filled bytes
        // give (16 + 7) / 8 + 5 = 7 bytes.
        if (last && last->kind == RBS_PDU_Container)
            len = (last->startBit + 7) / 8 + last->fillLen;
    }
    const int maxLen = s->module == 1 ? 64 : 8;
    if (len < 0 || len > maxLen) {
        warnTooLong(rbs, f, s, len);
        return -1;
    }
    f->xferLen = len;
    if (RBS_FrameCompose(pass, rbs, f, f->data, len) != 0)
        return -1;
    // Hooks run after composing, so they see the final bytes and their changes are sent. The
    // simulation's hook comes first here, the reverse of the receive order.
    if (rbs->TxHook.func && reinterpret_cast<tRBSHookFunc>(rbs->TxHook.func)(rbs, f, &rbs->TxHook.bind) < 0)
        return -1;
    if (rbs->cardTxHook.func &&
        reinterpret_cast<tRBSCanHook>(rbs->cardTxHook.func)(rbs, f, s->slot, s->channel, &rbs->cardTxHook.bind) < 0)
        return -1;
    const auto fill = static_cast<unsigned char>(rbs->initTxDataValue);
    if (s->module == 1) {
        tCANFDMsg m{};
        // A CAN FD message can carry only certain lengths: 10 bytes need code 9, which stands for
        // 12, and the two surplus bytes keep the fill value set below.
        const int dlc = CANIf_Len2DLC(len);
        m.id = (f->idWord & CANIF_ID_MASK) | ((f->lenFlags & 1) ? CANIF_ID_EXT : 0);
        /* Beyond 8 bytes a frame can only travel in the CAN FD format. */
        const bool edl = (f->lenFlags & 2) || len > 8;
        m.flags = static_cast<uint8_t>(dlc | (edl ? CANIF_FD_EDL : 0) | ((edl && (f->lenFlags & 4)) ? CANIF_FD_BRS : 0));
        memset(m.data, fill, CANIf_DLC2Len(dlc));
        memcpy(m.data, f->data, len);
        if (CAN_If_TraceTx)
            CAN_If_Trace("\nTx[%d/%d] 0x%03x", SysGetTime(), m.data, CANIf_DLC2Len(dlc), s->slot, s->channel, f->idWord);
        if (s->sendFD)
            s->sendFD(s->slot, s->channel, &m);
    } else {
        tCANMsg m{};
        m.id = f->idWord;
        // The length sits in bits 2-5, so an extended frame of 8 bytes gives 1 | (8 << 2) = 0x21.
        m.flags = static_cast<uint8_t>((f->lenFlags & 1) | ((len & 0x0F) << 2));
        memset(m.data, fill, sizeof m.data);
        memcpy(m.data, f->data, len);
        if (CAN_If_TraceTx)
            CAN_If_Trace("\nTx[%d/%d] 0x%03x", SysGetTime(), m.data, len, s->slot, s->channel, f->idWord);
        if (s->send)
            s->send(s->slot, s->channel, &m);
    }
    // CAN_If_Receive compares this time with the current one to clear the forward mark.
    f->lastSend = SysGetTime();
    return 0;
}

/* ---------------- Receiving ---------------- */

int CAN_If_RxCallback(int index, int, tCANMsg* msg, void* p)
{
    tRBSIfSlot* s = checkedSlot(index, msg, p);
    if (s == nullptr || rbsSimsBusy())   /* the start or end thread rebuilds the simulations */
        return -1;
    int len = (msg->flags >> 2) & 0x0F;
    if (len > 8)
        len = 8;   /* a classic message holds 8 data bytes whatever its length field says */
    return receive(s->sim, s, msg->id, msg->flags & 1, 0, 0, msg->data, len, "\nRx[%d/%d] 0x%03x");
}

int CAN_If_RxCallbackFD(int index, int, tCANFDMsg* msg, void* p)
{
    tRBSIfSlot* s = checkedSlot(index, msg, p);
    if (s == nullptr || rbsSimsBusy())
        return -1;
    // Flags 0x39 split into DLC code 9 (12 bytes), CAN FD format and bit-rate switch. The mask
    // strips the format bits from the identifier, since they enter the key separately.
    return receive(s->sim, s, msg->id & CANIF_ID_MASK, (msg->id & CANIF_ID_EXT) != 0, (msg->flags & CANIF_FD_EDL) != 0,
                   (msg->flags & CANIF_FD_BRS) != 0, msg->data, CANIf_DLC2Len(msg->flags & 0x0F), "\nRx[%d/%d] 0x%03x");
}

void CAN_If_Receive(tRBS* rbs)
{
    if (rbs == nullptr)
        return;
    for (int i = 0; i < rbs->nCCs && i < 4; i++) {
        tRBSIfSlot& s = rbs->CCs.can[i];
        // Modules 0 and 1 deliver through their callbacks, so only the other modules are polled.
        if (s.slot < 0 || s.channel < 0 || s.module == 0 || s.module == 1 || s.receive == nullptr)
            continue;
        tCANMsg m;
        // Drains the slot: a receive function must return something other than 0 once it has no
        // more messages, or this loop does not end.
        while (s.receive(s.slot, s.channel, &m) == 0) {
            int len = (m.flags >> 2) & 0x0F;
            if (len > 8)
                len = 8;
            receive(rbs, &s, m.id, m.flags & 1, 0, 0, m.data, len, "\nRx[%d/%d] 0x%03x");
        }
    }
    if (rbs->flags & RBS_F_SupportECUDeactivation)
        for (int e = 0; e < rbs->nECUs; e++)
            if (rbs->ECUs[e]->simulated)
                rbs->ECUs[e]->prevState = rbs->ECUs[e]->state;
    const double now = SysGetTime();
    // Ends the forwarding of frames sent less than one DeltaT ago. With DeltaT 0.001 and now
    // 2.000, a frame sent at 1.9995 loses its mark and one last sent at 1.998 keeps it.
    for (int i = 0; i < rbs->nRxFrames; i++)
        if (now - rbs->RxFrames[i]->lastSend < DeltaT)
            rbs->RxFrames[i]->forward = 0;
}

int CAN_If_DefaultReceive(int, int, tCANMsg*)
{
    return -1;
}

/* ---------------- Trace ---------------- */

void CAN_If_Trace(const char* fmt, double time, const unsigned char* data, int len, int slot, int channel, uint32_t id)
{
    if (!CAN_If_TraceOn)
        return;
    Log(fmt, slot, channel, id);
    if (!CAN_If_TraceOn)
        return;
    Log(" at Time = %f; Length=%d\nData:", time, len);
    for (int i = 0; i < len && CAN_If_TraceOn; i++)
        Log(" %02x", data[i]);
    if (CAN_If_TraceOn)
        Log("\n");
}

int CAN_If_TraceSend(int slot, int channel, tCANMsg* msg)
{
    const int was = CAN_If_TraceOn;
    // Forces the trace on for this one message whatever the environment chose, and restores the
    // former state afterwards.
    CAN_If_TraceOn = 1;
    if (msg) {
        int len = (msg->flags >> 2) & 0x0F;
        if (len > 8)
            len = 8;
        CAN_If_Trace("\nTx[%d/%d] 0x%03x", SysGetTime(), msg->data, len, slot, channel, msg->id);
    }
    CAN_If_TraceOn = was;
    return -1;
}

/* ---------------- Frame predicates and clean-up ---------------- */

int CAN_If_FrameIsRx(const tRBSFrame* f)
{
    // Only the first entry is tested, so the interface lists must be filled from index 0, with -1
    // there meaning none.
    return f->binding.can.recvIf[0] != -1;
}

int CAN_If_FrameIsTx(const tRBSFrame* f)
{
    return f->binding.can.sendIf[0] != -1;
}

int CAN_If_FrameIsGw(const tRBSFrame* f)
{
    return CAN_If_FrameIsRx(f) && CAN_If_FrameIsTx(f);
}

void CAN_If_Cleanup(tRBS* rbs)
{
    // The registry is shared by all simulations, so cleaning up any one of them, or passing NULL,
    // empties it for all.
    clearHookReg();
    if (rbs == nullptr)
        return;
    for (int i = 0; i < rbs->nRoutes; i++)
        free(rbs->routes[i].dest);
    free(rbs->routes);
    rbs->routes = nullptr;
    rbs->nRoutes = 0;
    free(rbs->rxIndex);
    rbs->rxIndex = nullptr;
    rbs->nRxIndex = 0;
    if (rbs->kind == RBS_BUS_FlexRay)
        return;   /* the controller slots are not interface slots */
    // Goes through all four slots, not just nCCs, because a configuration with fewer slots leaves
    // the names of the later ones allocated. Clearing the pointers makes a second call harmless.
    for (tRBSIfSlot& s : rbs->CCs.can) {
        free(s.name);
        free(s.prefix);
        s.name = s.prefix = nullptr;
    }
}
