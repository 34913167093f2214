/*
 * Frames and PDUs of bus descriptions: the frame lists (RxFrame, TxFrame, or Frame in gateway
 * mode), the frame and PDU lines and the keys below them, and the ECUs they create.
 *
 * Ownership follows RBS.h: an ECU owns its PDUs (and their gateway copies); a frame in PDU mode
 * only refers to them, so a PDU named by two frames of one ECU is one record. Description files
 * come from outside: every word is checked, and a frame list ends silently at its first missing
 * or unreadable frame, as the description format defines.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"
#include "bus/secoc/SecOC.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace rbsw;

// RBS_Frame_Parse compares this with 2 to choose the key prefix of FlexRay PDUs. Left at 0, it
// selects the old layout below "CC.0.PDU.".
int BusInfoVersion = 0;

namespace {

// The views point into line and own no text, so line must outlive the result. A null line gives an
// empty vector, which lets callers pass a missing key's value straight in and test only the word
// count.
std::vector<std::string_view> split(const char* line)
{
    std::vector<std::string_view> out;
    if (line == nullptr)
        return out;
    Words w{line};
    for (std::string_view s = w.next(); !s.empty(); s = w.next())
        out.push_back(s);
    return out;
}


// The bus kind of the description, not the frame's isCAN flag, decides which interface is asked
// for the direction. A gateway frame can be received and sent at once, so a true result here does
// not rule out isTxFrame.
bool isRxFrame(const tRBS* rbs, const tRBSFrame* f)
{
    return rbs->kind == RBS_BUS_FlexRay ? FR_If_FrameIsRx(f) != 0 : CAN_If_FrameIsRx(f) != 0;
}
bool isTxFrame(const tRBS* rbs, const tRBSFrame* f)
{
    return rbs->kind == RBS_BUS_FlexRay ? FR_If_FrameIsTx(f) != 0 : CAN_If_FrameIsTx(f) != 0;
}

/* TxMode: send type, then time, minimum and maximum (us). toCycles turns the times into cycles
 * of DeltaT, truncated (CAN frames); -1 stays -1. */
void readTxMode(tInfo* desc, const std::string& key, uint8_t* cyclic, int* t, int* tMin, int* tMax, bool toCycles)
{
    // A missing key and a short line give different results. Without the key all three times are
    // -1. With the key but only a send type, the time is -1 while minimum and maximum are 0, and a
    // minimum or maximum that is not a number takes over the time.
    const char* v = iGetStringDef(desc, key.c_str(), nullptr);
    if (v == nullptr) {
        *cyclic = 0;
        *t = *tMin = *tMax = -1;
        return;
    }
    std::vector<std::string_view> w = split(v);
    *cyclic = (!w.empty() && RBS_IsCyclic(std::string(w[0]).c_str())) ? 1 : 0;
    int x;
    *t = (w.size() > 1 && toInt(w[1], &x)) ? x : -1;
    *tMin = w.size() > 2 ? (toInt(w[2], &x) ? x : *t) : 0;
    *tMax = w.size() > 3 ? (toInt(w[3], &x) ? x : *t) : 0;
    /* -1 is "no time"; any other negative time meant a frame that is never sent */
    for (int* p : {t, tMin, tMax})
        if (*p < -1) {
            // The message names the key because this is the last point where the wrong value is
            // known; afterwards it looks like a time that was never given.
            LogErrF(EC_Init, "RBS: '%s' has the negative time %d us", key.c_str(), *p);
            *p = -1;
        }
    if (!toCycles)
        return;
    // Microseconds per simulation cycle. With DeltaT 0.001 this is 1000, so 10500 us become 10
    // cycles and 500 us become 0. If DeltaT is not positive the times stay as they are, which
    // avoids a division by zero.
    const double perCycle = 1e6 * DeltaT;
    for (int* p : {t, tMin, tMax})
        if (*p != -1)
            *p = perCycle > 0 ? rbsTrunc32(*p / perCycle) : *p;
}

// The first frame that names a sender creates its ECU, and that frame alone decides the simulated
// flag; later frames with the same sender get the existing record unchanged. A frame without a
// sender skips the search and gets a new ECU with an empty name. Null means that memory ran out.
tRBSECU* findOrAddECU(tRBS* rbs, const char* sender, bool received)
{
    if (sender != nullptr)
        for (int i = 0; i < rbs->nECUs; i++)
            if (strcmp(rbs->ECUs[i]->name, sender) == 0)
                return rbs->ECUs[i];
    auto* e = static_cast<tRBSECU*>(calloc(1, sizeof(tRBSECU)));
    if (e == nullptr)
        return nullptr;
    e->name = strdup(sender ? sender : "");
    e->simulated = received ? 0 : 1;
    e->state = 1;
    // Until rbsAppend succeeds the record belongs to this function, so both failures release it
    // here.
    if (e->name == nullptr || rbsAppend(rbs->ECUs, rbs->nECUs, e) != 0) {
        free(e->name);
        free(e);
        return nullptr;
    }
    return e;
}

/* Appends p to a NULL-terminated heap list. */
template <typename T>
bool appendNT(T**& list, T* p)
{
    int n = 0;
    while (list && list[n])
        n++;
    // Room for the new entry and the terminator: a list of 3 entries grows to 5 pointers. The
    // caller's list is replaced only after realloc has succeeded, so on failure it keeps its old,
    // still terminated contents.
    auto* a = static_cast<T**>(realloc(list, (n + 2) * sizeof(T*)));
    if (a == nullptr)
        return false;
    a[n] = p;
    a[n + 1] = nullptr;
    list = a;
    return true;
}

// The struct copy shares each pointer of the source, so those pointers are then duplicated or
// cleared; otherwise deleting one signal would free memory of the other. Quantities, functions and
// the hook belong to the source's registration and start empty here. The parent still points to
// the source's parent until a caller changes it.
tRBSSignal* copySignalForGw(const tRBSSignal* s)
{
    auto* c = static_cast<tRBSSignal*>(malloc(sizeof(tRBSSignal)));
    if (c == nullptr)
        return nullptr;
    *c = *s;
    c->name = s->name ? strdup(s->name) : nullptr;
    c->unit = s->unit ? strdup(s->unit) : nullptr;
    c->muxName = s->muxName ? strdup(s->muxName) : nullptr;
    c->qValue = c->qRaw = c->qState = nullptr;
    c->funcs = nullptr;
    c->nFuncs = 0;
    c->value = nullptr;
    c->hookFunc = {};
    c->coding = nullptr;
    if (s->nCoding > 0 && s->coding) {
        c->coding = static_cast<tRBSCoding*>(malloc(s->nCoding * sizeof(tRBSCoding)));
        if (c->coding) {
            memcpy(c->coding, s->coding, s->nCoding * sizeof(tRBSCoding));
            // For these two methods a coding entry carries a heap string, so the bytewise copy
            // above is not enough and each text is duplicated. Entries of the other methods are
            // complete after memcpy.
            if (s->compuMethod == RBS_CM_TEXTTABLE || s->compuMethod == RBS_CM_FORMULA)
                for (int i = 0; i < s->nCoding; i++)
                    c->coding[i].text = s->coding[i].text ? strdup(s->coding[i].text) : nullptr;
        } else {
            // Without memory for the table the copy stays usable as a signal without coding; the
            // count has to follow, or a reader would index a null table.
            c->nCoding = 0;
        }
    }
    return c;
}

/* Lines of a text key, each handed to f with its index; f false ends the list. */
template <typename F>
void eachLine(tInfo* desc, const std::string& key, F f)
{
    // One free releases the result, so the line pointers handed to f are valid only during the
    // call. Whatever f wants to keep it has to copy.
    const char** lines = iGetTextOpt(desc, key.c_str());
    if (lines == nullptr)
        return;
    for (int i = 0; lines[i] != nullptr; i++)
        if (!f(lines[i], i))
            break;
    free(lines);
}

// Creates a record with its owner noted but not yet entered in the ECU; addToECU does that after
// parsing. The -1 values mean "not given", because the zero from calloc would be a valid bit
// position, selector value or data ID.
tRBSPDU* newPDU(std::string_view name, tRBSECU* ecu)
{
    auto* p = static_cast<tRBSPDU*>(calloc(1, sizeof(tRBSPDU)));
    if (p == nullptr)
        return nullptr;
    p->name = dupView(name);
    p->selValue = -1;
    p->updateBit = -1;
    p->e2eDataId = -1;
    p->ctrPos = -1;
    p->ecu = ecu;
    if (p->name == nullptr) {
        free(p);
        return nullptr;
    }
    return p;
}

// The name has to match exactly, including case. Null tells the caller that the ECU has no such
// PDU yet and that it must be read.
tRBSPDU* ecuPDU(const tRBSECU* ecu, std::string_view name)
{
    for (int i = 0; i < ecu->nPDUs; i++)
        if (ecu->PDUs[i] && std::string_view(ecu->PDUs[i]->name) == name)
            return ecu->PDUs[i];
    return nullptr;
}

/* Appends a PDU to its ECU (and a NULL gateway entry beside it, so that both arrays keep one
 * index per PDU). */
bool addToECU(tRBSECU* ecu, tRBSPDU* p, tRBSPDU* gw)
{
    // The count before the append is the index of the new PDU. It has to be taken here, because
    // rbsAppend raises nPDUs.
    int n = ecu->nPDUs;
    if (rbsAppend(ecu->PDUs, ecu->nPDUs, p) != 0)
        return false;
    // gwPDUs has no count of its own. It grows by one step whenever the index reaches a multiple
    // of RBS_ARRAY_STEP, so its capacity follows from nPDUs alone.
    if (n % RBS_ARRAY_STEP == 0) {
        auto* a = static_cast<tRBSPDU**>(realloc(ecu->gwPDUs, (n + RBS_ARRAY_STEP) * sizeof(tRBSPDU*)));
        if (a == nullptr) {
            // Taking the count back removes p from the ECU again. A false result therefore means
            // in both cases that the caller still owns p and gw and has to delete them.
            ecu->nPDUs--;
            return false;
        }
        ecu->gwPDUs = a;
    }
    ecu->gwPDUs[n] = gw;
    return true;
}

// Turns the zero that rbsAppend returns for success into true. On false the item was not stored
// and its ownership has not changed.
bool addItem(void**& items, int& n, void* p)
{
    return rbsAppend(items, n, p) == 0;
}

/* Signals (and a leading selector) of a PDU or a frame without PDU mode of len bytes. A signal
 * whose bits do not lie inside them is refused with a message: it was read and never sent. */
void readSignals(tInfo* desc, const std::string& k, void* parent, void**& items, int& nItems, int len)
{
    // False from the callback ends the whole list, so after the first signal that cannot be used
    // the following ones are not read either, while the signals before it stay.
    eachLine(desc, k + ".Signals", [&](const char* line, int i) {
        const std::string pre = k + ".Signal." + std::to_string(i) + ".";
        tRBSSignal* s = RBS_Signal_Parse(desc, pre.c_str(), line, parent);
        if (s == nullptr)
            return false;
        // With 2 bytes, start bits 0 to 15 and sizes 1 to 16 pass this test; a start bit of 16 or
        // a size of 17 is refused. The 64-bit limit applies however long the PDU is.
        if (s->bitSize < 1 || s->bitSize > 64 || s->startBit < 0 || s->startBit >= 8 * len ||
            s->bitSize > 8 * len) {
            LogErrF(EC_Init, "RBS: signal '%s' of '%s' (%d bits at bit %d) lies outside its %d bytes", s->name,
                    k.c_str(), s->bitSize, s->startBit, len);
            RBS_Signal_Delete(s);
            return false;
        }
        if (!addItem(items, nItems, s)) {
            RBS_Signal_Delete(s);
            return false;
        }
        return true;
    });
}

/* A trimmed array back to the capacity rbsAppend expects (a later controller appends more). */
bool regrowFrames(tRBSFrame**& arr, int n)
{
    // rbsAppend allocates only when the count is a multiple of the step, so at such a count, or
    // with an empty list, it makes room by itself and nothing has to be done here.
    if (n == 0 || n % RBS_ARRAY_STEP == 0)
        return true;
    // Rounds up to the next full step. If the step were 16, a trimmed list of 5 frames would get
    // 16 places and one of 20 would get 32. Without this the next append would write behind the
    // trimmed block.
    const int cap = (n / RBS_ARRAY_STEP + 1) * RBS_ARRAY_STEP;
    auto* a = static_cast<tRBSFrame**>(realloc(arr, cap * sizeof(tRBSFrame*)));
    if (a == nullptr)
        return false;
    arr = a;
    return true;
}

// An empty list is freed explicitly, because realloc with size 0 does not behave the same
// everywhere. If shrinking fails, the larger block stays in use and nothing is lost.
void trimFrames(tRBSFrame**& arr, int n)
{
    if (n == 0) {
        free(arr);
        arr = nullptr;
        return;
    }
    if (auto* a = static_cast<tRBSFrame**>(realloc(arr, n * sizeof(tRBSFrame*))))
        arr = a;
}

} // namespace

/* The PDUs being read, outermost first: container, multiplexed and secured PDUs read the PDUs
 * they name recursively, and a description may name a PDU inside itself. Such a PDU is refused
 * instead of being read without end. */
thread_local std::vector<std::string> pduChain;

// Removing the key in the destructor covers each return of RBS_PDU_Parse, the early failures
// included. A key left behind would make a later, legitimate use of the same PDU look like a
// recursion.
struct ChainEntry {
    explicit ChainEntry(const std::string& k) { pduChain.push_back(k); }
    ~ChainEntry() { pduChain.pop_back(); }
};

// Fills a record that the caller has prepared: kind, startBit, byteOrder and ecu must be set
// before the call, because the position is adjusted and nested PDUs are attached from them.
// Returns 0, or -1 when the PDU cannot be read; the caller then still owns the record and deletes
// it. Nested PDUs enter the ECU before the PDU that names them, since callers add the latter only
// after this returns.
int RBS_PDU_Parse(tInfo* desc, tRBS* rbs, const char* prefix, const char* name, tRBSPDU* pdu)
{
    if (desc == nullptr || rbs == nullptr || pdu == nullptr || name == nullptr)
        return -1;
    const std::string P = prefix ? prefix : "PDU.";
    const std::string K = P + name;
    for (const std::string& outer : pduChain)
        if (outer == K) {
            LogWarnF(EC_General, "RBS %d: PDU %s contains itself", rbs->nr, name);
            return -1;
        }
    // Has to come after the loop above; entered earlier, the key would find itself and each PDU
    // would be refused.
    ChainEntry inChain(K);
    std::vector<std::string_view> w = split(iGetStringDef(desc, K.c_str(), nullptr));
    int len;
    // The first word is the length in bytes and is required; 0 is accepted. Everything else below
    // has a default.
    if (w.empty() || !toInt(w[0], &len) || len < 0 || len > RBS_PDU_DATA_SIZE - 1)
        return -1;
    pdu->length = static_cast<uint8_t>(len);
    // With byte order 1 the start bit is moved by the PDU's length less one byte: a 4-byte PDU at
    // bit 24 gets 24 + 8 - 32 = 0. Contained PDUs are left out because their startBit holds the
    // header ID and not a position.
    if (pdu->byteOrder == 1 && pdu->kind != RBS_PDU_Contained)
        pdu->startBit += 8 - 8 * len;
    long long fill;
    // The optional second word; only its low 8 bits are kept, so 300 becomes 44. Without a
    // readable word the bus-wide initial value applies.
    pdu->fillValue = (w.size() > 1 && toLong(w[1], &fill)) ? static_cast<uint8_t>(fill)
                                                           : static_cast<uint8_t>(rbs->initTxDataValue);
    pdu->reserved = 0;
    int id;
    const char* e2e = iGetStringDef(desc, (K + ".E2E").c_str(), nullptr);
    pdu->e2eDataId = (e2e && toInt(split(e2e).empty() ? "" : split(e2e)[0], &id)) ? id : -1;

    tRBSECU* ecu = pdu->ecu;
    // This key alone makes a PDU a container. Such a PDU reads contained PDUs only, and its
    // TxMode, Multiplexer and Signals keys are not looked at.
    if (const char* ctr = iGetStringDef(desc, (K + ".Container").c_str(), nullptr)) {
        pdu->kind = RBS_PDU_Container;
        std::vector<std::string_view> c = split(ctr);
        double d;
        pdu->timeout = (!c.empty() && toDouble(c[0], &d)) ? d : 0;
        // The words after the timeout, in this order. A word that is missing or not a number
        // leaves its field at 0 without refusing the container.
        int* fields[4] = {&pdu->sendAlways, &pdu->collection, &pdu->ctrParam3, &pdu->threshold};
        for (int i = 0; i < 4; i++)
            *fields[i] = (c.size() > size_t(i + 1) && toInt(c[i + 1], &id)) ? id : 0;
        int smallest = 0;
        // A line needs six readable words, and the first line that falls short ends the list; the
        // PDUs read before it stay in the container.
        eachLine(desc, K + ".ContainedPdus", [&](const char* line, int) {
            std::vector<std::string_view> cw = split(line);
            int clen, hid, coll, trig;
            double tmo;
            if (cw.size() < 6 || !toInt(cw[1], &clen) || !toInt(cw[2], &hid) || !toInt(cw[3], &coll) ||
                !toInt(cw[4], &trig) || !toDouble(cw[5], &tmo))
                return false;
            tRBSPDU* sub = newPDU(cw[0], ecu);
            if (sub == nullptr)
                return false;
            sub->kind = RBS_PDU_Contained;
            sub->container = pdu;
            // A contained line has no word for the byte order, so the container's order is
            // inherited.
            sub->byteOrder = pdu->byteOrder;
            // The header ID is kept in startBit, since a contained PDU has no fixed position in
            // its container.
            sub->startBit = hid;
            sub->collection = coll;
            sub->sendAlways = trig;
            sub->timeout = tmo;
            // The PDU enters the ECU first and the container's items second. From then on the ECU
            // owns it and items only refers to it, which is why a failing addItem below must not
            // delete it.
            if (RBS_PDU_Parse(desc, rbs, P.c_str(), sub->name, sub) != 0 || !addToECU(ecu, sub, nullptr)) {
                RBS_PDU_Delete(sub);
                return false;
            }
            if (!addItem(pdu->items, pdu->nItems, sub))
                return false;
            if (smallest == 0 || sub->length < smallest)
                smallest = sub->length;
            return true;
        });
        const int header = pdu->collection != 0 ? 4 : 8;
        // Enough slots for a container filled with its smallest PDU, plus one. With 64 bytes, a
        // 4-byte header and a smallest PDU of 8 bytes this is 64 / 12 + 1 = 6. The header keeps
        // the divisor above zero even for PDUs of length 0.
        pdu->nCtrSlots = pdu->nItems > 0 ? len / (header + smallest) + 1 : 1;
        pdu->ctrSlots = static_cast<tRBSCtrSlot*>(calloc(pdu->nCtrSlots, sizeof(tRBSCtrSlot)));
        if (pdu->ctrSlots == nullptr)
            pdu->nCtrSlots = 0;
    } else {
        // False keeps PDU times in microseconds, while CAN frames get theirs in cycles.
        readTxMode(desc, K + ".TxMode", &pdu->cyclic, &pdu->txTime, &pdu->txTimeMin, &pdu->txTimeMax, false);
        pdu->cycleTime = pdu->txTime;
        const char* mux = iGetStringDef(desc, (K + ".Multiplexer").c_str(), nullptr);
        const bool subs = InfoGetKeyKind(desc, (K + ".PDUs").c_str()) != 0;
        // Both keys are needed for a multiplexed PDU. A Multiplexer key without a PDUs list
        // describes multiplexed signals, and its selector then becomes the first item, ahead of
        // the signals.
        if (mux && subs) {
            pdu->kind = RBS_PDU_Mux;
            const std::string mp = K + ".Multiplexer.";
            if (tRBSSignal* sel = RBS_Selector_Parse(desc, mp.c_str(), mux, pdu)) {
                // Two places: the selector and a null terminator.
                pdu->selector = static_cast<tRBSSignal**>(calloc(2, sizeof(tRBSSignal*)));
                if (pdu->selector) {
                    pdu->selector[0] = sel;
                    pdu->nSelector = 1;
                } else {
                    RBS_Signal_Delete(sel);
                }
            }
            eachLine(desc, K + ".PDUs", [&](const char* line, int) {
                std::vector<std::string_view> sw = split(line);
                if (sw.empty())
                    return false;
                // Words of the line: name, start bit, byte order, ECU name, selector value. Those
                // after the name are optional and default to 0, 0, "None" and -1. Start bit and
                // order have to be in the record before RBS_PDU_Parse, which may shift the one
                // according to the other.
                tRBSPDU* sub = newPDU(sw[0], ecu);
                if (sub == nullptr)
                    return false;
                int v;
                if (sw.size() > 1 && toInt(sw[1], &v))
                    sub->startBit = v;
                if (sw.size() > 2)
                    sub->byteOrder = RBS_IsMSB(std::string(sw[2]).c_str());
                sub->ecuName = dupView(sw.size() > 3 ? sw[3] : "None");
                if (sw.size() > 4 && toInt(sw[4], &v))
                    sub->selValue = v;
                if (RBS_PDU_Parse(desc, rbs, P.c_str(), sub->name, sub) != 0 || !addToECU(ecu, sub, nullptr)) {
                    RBS_PDU_Delete(sub);
                    return false;
                }
                // If this fails the list ends, but the PDU is not deleted, as the ECU already owns
                // it.
                return addItem(pdu->items, pdu->nItems, sub);
            });
        } else {
            if (mux) {
                const std::string mp = K + ".Multiplexer.";
                if (tRBSSignal* sel = RBS_Selector_Parse(desc, mp.c_str(), mux, pdu))
                    if (!addItem(pdu->items, pdu->nItems, sel))
                        RBS_Signal_Delete(sel);
            }
            readSignals(desc, K, pdu, pdu->items, pdu->nItems, pdu->length);
        }
    }

    // The secured PDU refers to the PDU it protects. One that the ECU already has is reused, so
    // that both uses share one record; otherwise it is read and added here. If it cannot be read,
    // the secured PDU is still accepted, just without a partner.
    if (const char* auth = iGetStringDef(desc, (K + ".AuthenticPDU").c_str(), nullptr); auth && ecu) {
        tRBSPDU* a = ecuPDU(ecu, auth);
        if (a == nullptr && (a = newPDU(auth, ecu)) != nullptr) {
            if (RBS_PDU_Parse(desc, rbs, P.c_str(), a->name, a) != 0 || !addToECU(ecu, a, nullptr)) {
                RBS_PDU_Delete(a);
                a = nullptr;
            }
        }
        if (a) {
            // The link goes both ways, so either PDU leads to the other. The byte order is cleared
            // after parsing, when any shift of the start bit has already been made.
            a->partner = pdu;
            pdu->partner = a;
            a->byteOrder = 0;
        }
    }
    // Comes last, so that the record handed over already has its length, kind, items and partner.
    if (rbs->secoc)
        pdu->secoc = iRead_SecOCPDUNew(static_cast<tSecOC*>(rbs->secoc), desc, pdu, P.c_str());
    return 0;
}

// Adds one buffer from a word "controller,buffer" to the frame's receive or transmit list; pos is
// the 1-based position of the word. "1,4" means controller 1 and buffer index 6, and "1" alone
// gives index -1. A word without a leading number is skipped, and the result is 0 in each case.
int RBS_Frame_AddSendBuf(tRBS* rbs, tRBSFrame* frame, const char* word, int pos, int rx)
{
    int cc = 0;
    short buf = -1;
    if (word == nullptr || sscanf(word, "%d,%hd", &cc, &buf) < 1)
        return 0;
    if (cc < 0 || cc > 3) {
        LogWarnF(EC_General, "RBS %d: unknown Send buffer %s specified for frame %s", rbs->nr, word, frame->name);
        cc = 0;
    }
    // The word holds the controller number used in the description, which can differ from the slot
    // when slots are matched by prefix. The slot whose nr equals it is used, and without a match
    // the number itself serves as slot, which the check above keeps within 0 to 3.
    int slot = cc;
    for (int i = 0; i < rbs->nCCs && i < 4; i++)
        if (rbs->CCs.fr[i].nr == cc) {
            slot = i;
            break;
        }
    auto* e = static_cast<tRBSSendBuf*>(calloc(1, sizeof(tRBSSendBuf)));
    if (e == nullptr)
        return 0;
    e->cfg = rbs->CCs.fr[slot].cfg;
    e->bufIdx = static_cast<int16_t>(buf >= 0 ? buf + 2 : buf);
    e->channel = static_cast<int>((frame->idWord >> 25) & 3);
    tRBSSendBuf**& list = rx ? frame->RxBufs : frame->TxBufs;
    int n = 0;
    while (list && list[n])
        n++;
    // Two neighbouring buffers on the same controller and channel setting are taken as one frame
    // on both channels, so the first gets channel 1 and the second channel 2. For "0,3 0,4" buffer
    // index 5 goes to channel 1 and 6 to channel 2. An entry without a buffer (-1) does not split
    // its predecessor.
    if (pos > 1 && n > 0 && e->bufIdx != -1) {
        tRBSSendBuf* prev = list[n - 1];
        const auto* pc = static_cast<tRBSCardCfg*>(prev->cfg);
        const auto* ec = static_cast<tRBSCardCfg*>(e->cfg);
        if (pc && ec && pc->ccNr == ec->ccNr && prev->channel == e->channel) {
            prev->channel = 1;
            e->channel = 2;
        }
    }
    if (!appendNT(list, e))
        free(e);
    return 0;
}

// Lets a frame refer to a PDU that its ECU owns; nothing is copied here. ecuGw is the ECU's array
// of gateway copies and nECU its number of entries.
int RBS_Frame_AddPDU(tRBS* rbs, tRBSPDU** ecuGw, int nECU, tRBSFrame* frame, tRBSPDU* pdu)
{
    if (!addItem(frame->items, frame->nItems, pdu))
        return 0;
    // Copies are needed only where one frame is both received and sent on; the received and the
    // outgoing values then need separate records.
    if ((rbs->flags & RBS_F_GatewayMode) && (rbs->flags & RBS_F_DictDefGw) && ecuGw && isRxFrame(rbs, frame) &&
        isTxFrame(rbs, frame)) {
        tRBSPDU* gw = nullptr;
        // The copy is found by name, and null entries, which stand for PDUs without a copy, are
        // passed over. If none matches, null is stored, so that the indexes still agree with
        // items.
        for (int i = 0; i < nECU && gw == nullptr; i++)
            if (ecuGw[i] && strcmp(ecuGw[i]->name, pdu->name) == 0)
                gw = ecuGw[i];
        int n = frame->nItems - 1;   /* gwItems keeps the index of items */
        auto* a = static_cast<void**>(realloc(frame->gwItems, (n + 1) * sizeof(void*)));
        if (a) {
            a[n] = gw;
            frame->gwItems = a;
        }
    }
    return 0;
}

// Makes a second record of a PDU for the sending side of a gateway. Links to frames, partner,
// trigger, SecOC and container slots are cleared, since they belong to the original. Only a PDU of
// kind RBS_PDU_Signal gets its items copied; for other kinds the copy has none.
tRBSPDU* RBS_PDU_CopyForGw(tRBSECU* ecu, tRBSPDU* pdu, int)
{
    auto* c = static_cast<tRBSPDU*>(malloc(sizeof(tRBSPDU)));
    if (c == nullptr)
        return nullptr;
    *c = *pdu;
    c->name = strdup(pdu->name);
    c->ecuName = pdu->ecuName ? strdup(pdu->ecuName) : nullptr;
    c->ecu = ecu;
    c->selector = nullptr;
    c->nSelector = 0;
    c->items = nullptr;
    c->nItems = 0;
    c->frames = nullptr;
    c->nFrames = 0;
    c->trigger = nullptr;
    c->secoc = nullptr;
    c->partner = nullptr;
    c->ctrSlots = nullptr;
    c->nCtrSlots = 0;
    c->pduFunc = {};
    if (pdu->kind == RBS_PDU_Signal)
        for (int i = 0; i < pdu->nItems; i++)
            if (tRBSSignal* s = copySignalForGw(static_cast<tRBSSignal*>(pdu->items[i]))) {
                // copySignalForGw leaves the parent of the source in place, so the signal has to
                // be attached to the new PDU here.
                s->parent = c;
                if (!addItem(c->items, c->nItems, s))
                    RBS_Signal_Delete(s);
            }
    return c;
}

// Reads one frame and links it to its ECU. Null means a missing key, an unreadable line or no
// memory, and RBS_ReadFrames takes each of these as the end of its list. On success the caller
// gets the frame and puts it into the receive or transmit list.
tRBSFrame* RBS_Frame_Parse(tInfo* desc, tRBS* rbs, const char* fkey, tRBSCardCfg* cfg, int rx)
{
    const char* line = iGetStringDef(desc, fkey, nullptr);
    if (line == nullptr)
        return nullptr;
    auto* f = static_cast<tRBSFrame*>(calloc(1, sizeof(tRBSFrame)));
    if (f == nullptr)
        return nullptr;
    // -1 means "no interface"; the zeros from calloc would name interface 0.
    for (int i = 0; i < 4; i++)
        f->binding.can.recvIf[i] = f->binding.can.sendIf[i] = -1;
    const std::string F = fkey;
    const bool gw = (rbs->flags & RBS_F_GatewayMode) != 0;
    std::vector<std::string_view> w = split(line);
    size_t senderPos;
    bool ok = true;
    int v[8] = {};
    // CAN line: name, ID, flag, length, flag, flag, sender. "Msg 256 0 8 1 0 ECU1" gives idWord
    // 256, length 8, lenFlags 2 and sender ECU1. The five numbers are required and the sender is
    // optional.
    if (rbs->kind != RBS_BUS_FlexRay) {
        f->isCAN = 1;
        ok = w.size() >= 6;
        for (size_t i = 1; ok && i < 6; i++)
            ok = toInt(w[i], &v[i]);
        if (ok) {
            f->idWord = static_cast<uint32_t>(v[1]);
            f->lenFlags = static_cast<uint8_t>((v[2] ? 1 : 0) | (v[4] ? 2 : 0) | (v[5] ? 4 : 0));
            ok = v[3] >= 0 && v[3] <= 64;
            f->length = v[3];
        }
        senderPos = 6;
    } else {
        ok = w.size() >= 7;
        // Word 2 is the channel name, so it is left out of the number check and translated below.
        for (size_t i = 1; ok && i < 7; i++)
            if (i != 2)
                ok = toInt(w[i], &v[i]);
        if (ok) {
            const int ch = FR_If_ChannelFromName(std::string(w[2]).c_str()) & 3;
            // Bits 0-11 hold the slot ID, 12-18 the cycle repetition, 19-24 the base cycle and
            // 25-26 the channel. Slot 5, base cycle 1, repetition 2 and channel 1 give 5 + 8192 +
            // 524288 + 33554432 = 34086917. Other code in these readers shifts the fields out
            // again, so the layout must stay the same everywhere.
            f->idWord = static_cast<uint32_t>((v[1] & 0xFFF) | ((v[4] & 0x7F) << 12) | ((v[3] & 0x3F) << 19) | (ch << 25));
            f->lenFlags = static_cast<uint8_t>(v[5] & 0x7F);
            int blen = 0;
            ok = toInt(w[6], &blen) && blen >= 0 && blen <= RBS_PDU_DATA_SIZE;
            f->length = blen;
        }
        senderPos = 7;
        // Outside gateway mode the line has one more word, the buffer index, before the sender.
        // Gateway frames take their buffers from the SendIdx and RecvIdx keys instead.
        if (ok && !gw) {
            int idx = -2;
            if (w.size() > 7 && !toInt(w[7], &idx))
                idx = -2;
            senderPos = 8;
            auto* e = static_cast<tRBSSendBuf*>(calloc(1, sizeof(tRBSSendBuf)));
            auto** list = static_cast<tRBSSendBuf**>(calloc(2, sizeof(tRBSSendBuf*)));
            if (e && list) {
                e->cfg = cfg;
                e->bufIdx = static_cast<int16_t>(idx >= 0 ? idx + 2 : idx);
                e->channel = static_cast<int>((f->idWord >> 25) & 3);
                list[0] = e;
                (rx ? f->RxBufs : f->TxBufs) = list;
                f->binding.fr = *e;
                f->binding.fr.bufIdx = static_cast<int16_t>(idx);
            } else {
                free(e);
                free(list);
                ok = false;
            }
        }
    }
    if (ok) {
        f->name = dupView(w[0]);
        // senderPos only tells whether a sender is present; the name itself is the last word of
        // the line.
        if (w.size() > senderPos)
            f->sender = dupView(w.back());
        ok = f->name != nullptr;
    }
    if (!ok) {
        // The frame is not yet in any ECU or list, so it can simply be deleted here.
        RBS_Frame_Delete(rbs, f);
        return nullptr;
    }
    if (const char* r = iGetStringDef(desc, (F + ".Receiver").c_str(), nullptr))
        f->receiver = strdup(r);
    readTxMode(desc, F + ".TxMode", &f->cyclic, &f->txTime, &f->txTimeMin, &f->txTimeMax, f->isCAN != 0);

    if (!f->isCAN) {
        if (gw) {
            // Pass 0 reads SendIdx into the transmit list and pass 1 RecvIdx into the receive
            // list; pass also serves as the rx argument.
            for (int pass = 0; pass < 2; pass++) {
                std::vector<std::string_view> bw =
                    split(iGetStringDef(desc, (F + (pass ? ".RecvIdx" : ".SendIdx")).c_str(), nullptr));
                for (size_t i = 0; i < bw.size(); i++)
                    RBS_Frame_AddSendBuf(rbs, f, std::string(bw[i]).c_str(), static_cast<int>(i + 1), pass);
            }
            // The receive side wins when the frame has both directions. A frame with no usable
            // buffer is still bound to the first controller, with index -1, so that the cycle
            // length can be looked up below.
            if (FR_If_FrameIsRx(f) && f->RxBufs && f->RxBufs[0])
                f->binding.fr = *f->RxBufs[0];
            else if (FR_If_FrameIsTx(f) && f->TxBufs && f->TxBufs[0])
                f->binding.fr = *f->TxBufs[0];
            else {
                f->binding.fr = {};
                f->binding.fr.cfg = rbs->CCs.fr[0].cfg;
                f->binding.fr.bufIdx = -1;
            }
        } else if (const char* si = iGetStringDef(desc, (F + ".SendIdx").c_str(), nullptr)) {
            // The list made from the frame line has to go first, because RBS_Frame_AddSendBuf
            // appends and the buffer from the line would otherwise stay in front.
            if (!rx && f->TxBufs) {
                for (int i = 0; f->TxBufs[i]; i++)
                    free(f->TxBufs[i]);
                free(f->TxBufs);
                f->TxBufs = nullptr;
            }
            std::vector<std::string_view> bw = split(si);
            for (size_t i = 0; i < bw.size(); i++)
                RBS_Frame_AddSendBuf(rbs, f, std::string(bw[i]).c_str(), static_cast<int>(i + 1), 0);
            if (f->TxBufs && f->TxBufs[0])
                f->binding.fr = *f->TxBufs[0];
        }
        const auto* c = static_cast<const tRBSCardCfg*>(f->binding.fr.cfg ? f->binding.fr.cfg : cfg);
        const int slotId = static_cast<int>(f->idWord & 0xFFF);
        const int rep = static_cast<int>((f->idWord >> 12) & 0x7F);
        if (c) {
            // Repetition period in microseconds: a cycle of 0.005 s and repetition 4 give 5000 * 4
            // = 20000. Repetition 0 counts as 1.
            int t = rbsTrunc32(1e6 * c->cycleLen);
            if (rep != 0)
                t *= rep;
            // The slot number decides the segment. With 60 static slots, slot 60 is static and 61
            // dynamic. A static frame is cyclic with the period from the schedule, whatever its
            // TxMode says; a dynamic one takes the period only if it is cyclic without a time of
            // its own.
            if (slotId <= c->nStaticSlots) {
                f->cyclic = 1;
                f->txTime = t;
            } else {
                f->segFlags |= 1;
                if (f->cyclic && f->txTime < 0)
                    f->txTime = t;
            }
        }
    } else if (gw) {
        // Up to four interfaces for each direction. A word that is not a number leaves its place
        // at -1 and does not shift the following ones.
        for (int pass = 0; pass < 2; pass++) {
            int* dst = pass ? f->binding.can.recvIf : f->binding.can.sendIf;
            std::vector<std::string_view> iw =
                split(iGetStringDef(desc, (F + (pass ? ".RecvIf" : ".SendIf")).c_str(), nullptr));
            for (size_t i = 0; i < iw.size() && i < 4; i++) {
                int n;
                dst[i] = toInt(iw[i], &n) ? n : -1;
            }
        }
        f->ifIndex = CAN_If_FrameIsRx(f) ? f->binding.can.recvIf[0] : f->binding.can.sendIf[0];
    }
    // Has to follow the FlexRay part above, which may still replace txTime.
    f->cycleTime = f->txTime;

    // A gateway frame that is both received and sent counts as received: an ECU created for it is
    // not simulated, and the frame is not entered in the ECU's Frames.
    const bool received = rx || (gw && isRxFrame(rbs, f));
    tRBSECU* ecu = findOrAddECU(rbs, f->sender, received);
    if (ecu == nullptr) {
        RBS_Frame_Delete(rbs, f);
        return nullptr;
    }
    if (!received)
        rbsAppend(ecu->Frames, ecu->nFrames, f);
    f->ecu = ecu;

    const bool both = gw && isRxFrame(rbs, f) && isTxFrame(rbs, f);
    /* FlexRay descriptions up to version 2 kept their PDUs below the first controller. */
    const char* pduPrefix = (rbs->kind == RBS_BUS_FlexRay && !gw && BusInfoVersion <= 2) ? "CC.0.PDU." : "PDU.";
    if (rbs->flags & RBS_F_PDUMode) {
        // Words of the line: name, start bit, byte order and an optional update bit, which is -1
        // when missing or unreadable. The first bad line ends the list but does not refuse the
        // frame.
        eachLine(desc, F + ".PDUs", [&](const char* pl, int) {
            std::vector<std::string_view> pw = split(pl);
            int sb, ub = -1;
            if (pw.size() < 3 || !toInt(pw[1], &sb))
                return false;
            if (pw.size() > 3 && !toInt(pw[3], &ub))
                ub = -1;
            const int order = RBS_IsMSB(std::string(pw[2]).c_str());
            // A PDU that an earlier frame of this ECU brought in is taken over without parsing its
            // keys again.
            tRBSPDU* p = ecuPDU(ecu, pw[0]);
            if (p != nullptr) {
                p->startBit = sb;
                p->byteOrder = order;
                p->updateBit = ub;
                p->ecu = ecu;
            } else {
                p = newPDU(pw[0], ecu);
                if (p == nullptr)
                    return false;
                p->startBit = sb;
                p->byteOrder = order;
                p->updateBit = ub;
                if (RBS_PDU_Parse(desc, rbs, pduPrefix, p->name, p) != 0) {
                    RBS_PDU_Delete(p);
                    return false;
                }
                // The copy is made after parsing, because it duplicates the signals that parsing
                // has just created.
                tRBSPDU* gwc = both ? RBS_PDU_CopyForGw(ecu, p, 0) : nullptr;
                if (!addToECU(ecu, p, gwc)) {
                    RBS_PDU_Delete(p);
                    RBS_PDU_Delete(gwc);
                    return false;
                }
            }
            rbsAppend(p->frames, p->nFrames, f);
            // gwPDUs and nPDUs are read only now, since addToECU may have moved the array and
            // raised the count.
            RBS_Frame_AddPDU(rbs, ecu->gwPDUs, ecu->nPDUs, f, p);
            return true;
        });
    } else {
        // Without PDU mode the frame owns its selectors and signals itself. The selectors are read
        // first, so they come before the signals in items.
        eachLine(desc, F + ".Multiplexers", [&](const char* sl, int i) {
            const std::string pre = F + ".Multiplexer." + std::to_string(i) + ".";
            tRBSSignal* s = RBS_Selector_Parse(desc, pre.c_str(), sl, f);
            if (s == nullptr)
                return false;
            if (!addItem(f->items, f->nItems, s)) {
                RBS_Signal_Delete(s);
                return false;
            }
            return true;
        });
        readSignals(desc, F, f, f->items, f->nItems, f->length);
        if (!received)
            for (int i = 0; i < f->nItems; i++) {
                const std::string pre = F + ".Signal." + std::to_string(i);
                RBS_Func_BindParam(desc, rbs, pre.c_str(), "CRCFunc", f->isCAN ? RBS_REG_CAN : RBS_REG_Card,
                                   RBS_HK_CRCFunc, f->isCAN ? &f->canFunc.func : &f->cardFunc.func,
                                   f->isCAN ? &f->canFunc.bind : &f->cardFunc.bind, f, f->items[i]);
            }
        // gwItems gets one entry per item at the same index, null where a copy failed.
        if (both && (rbs->flags & RBS_F_DictDefGw) && f->nItems > 0) {
            f->gwItems = static_cast<void**>(calloc(f->nItems, sizeof(void*)));
            for (int i = 0; f->gwItems && i < f->nItems; i++)
                f->gwItems[i] = copySignalForGw(static_cast<tRBSSignal*>(f->items[i]));
        }
    }
    tRBSHook& h = f->isCAN ? f->canFunc : f->cardFunc;
    // A received frame gets a FrameFunc. A sent one gets a CRCFunc, but only without PDU mode.
    if (received)
        RBS_Func_BindParam(desc, rbs, F.c_str(), "FrameFunc", f->isCAN ? RBS_REG_CAN : RBS_REG_Card, RBS_HK_FrameFunc,
                           &h.func, &h.bind, f, nullptr);
    else if (!(rbs->flags & RBS_F_PDUMode))
        RBS_Func_BindParam(desc, rbs, F.c_str(), "CRCFunc", f->isCAN ? RBS_REG_CAN : RBS_REG_Card, RBS_HK_CRCFunc,
                           &h.func, &h.bind, f, nullptr);
    return f;
}

// Adds the frames below prefix to the bus lists. It may be called once per controller, as later
// calls append to what is there. An empty description is no error; -1 stands for a null argument
// or failed memory.
int RBS_ReadFrames(tInfo* desc, tRBS* rbs, const char* prefix, tRBSCardCfg* cfg)
{
    if (desc == nullptr || rbs == nullptr)
        return -1;
    std::string pre = prefix ? prefix : "";
    // "CC.0" becomes "CC.0.", which leads to keys such as "CC.0.RxFrame.0". An empty prefix stays
    // empty, so that gateway frames are read from the top level.
    if (!pre.empty() && pre.back() != '.')
        pre += '.';
    if (!regrowFrames(rbs->RxFrames, rbs->nRxFrames) || !regrowFrames(rbs->TxFrames, rbs->nTxFrames))
        return -1;
    auto readList = [&](const char* word, int rx, bool split) {
        // Numbers have to follow each other without a gap: with Frame.0 and Frame.2 present, only
        // Frame.0 is read.
        for (int n = 0;; n++) {
            const std::string key = pre + word + std::to_string(n);
            tRBSFrame* f = RBS_Frame_Parse(desc, rbs, key.c_str(), cfg, rx);
            if (f == nullptr)
                break;
            const bool toRx = split ? isRxFrame(rbs, f) : rx != 0;
            if (rbsAppend(toRx ? rbs->RxFrames : rbs->TxFrames, toRx ? rbs->nRxFrames : rbs->nTxFrames, f) != 0) {
                RBS_Frame_Delete(rbs, f);
                break;
            }
        }
    };
    // Gateway descriptions keep both directions in one list, and each frame is sorted by its own
    // direction. A frame with both goes to RxFrames.
    if (rbs->flags & RBS_F_GatewayMode) {
        readList("Frame.", 0, true);
    } else {
        readList("RxFrame.", 1, false);
        readList("TxFrame.", 0, false);
    }
    trimFrames(rbs->RxFrames, rbs->nRxFrames);
    trimFrames(rbs->TxFrames, rbs->nTxFrames);
    return 0;
}
