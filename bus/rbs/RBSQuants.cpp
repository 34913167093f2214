/*
 * RBSQuants: the rest bus's quantities and its variable listing. Every signal gets an RBS
 * variable in its simulation's name registry and, by the simulation's switches, value, raw and
 * state quantities; simulations, PDUs, ECUs, frames and triggers get state, cycle-time, route
 * and trigger quantities. Each declaration is also a line of the simulation's ".varinfo" file.
 *
 * Three name prefixes (value, raw, state) always grow together, so a signal's three names end
 * alike; the listing's indentations make the unit columns of the three lines line up. Runs in
 * the quantity-declaration phase, never in the cycle.
 */
#include "bus/rbs/RBS.h"
#include "bus/rbs/rbsInt.h"

#include "bus/can/RBSCanIf.h"
#include "base/Log.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/* Quantities over PDU and ECU fields that no record keeps a name of: detached when the
 * simulation is deleted, so that they never point into freed records. */
std::map<const tRBS*, std::vector<std::string>> recordQuants;

// The name is noted only if the declaration succeeded. RBS_QuantsDetachRecords later works through
// these notes, so a quantity over a field whose record keeps no name must be declared here and not
// by DDefAny directly.
void declOwned(const tRBS* rbs, const std::string& name, const char* unit, int type, void* addr, int place,
               int nStates)
{
    if (DDefAny(nullptr, name.c_str(), unit, type, addr, place, 0, nStates, 0) != nullptr)
        recordQuants[rbs].push_back(name);
}

// These values go to DDefAny as the type and index the words in typeWord, so both depend on the
// order. isIntType also relies on the two floating types coming first.
enum { DT_double = 0, DT_float, DT_llong, DT_ullong, DT_long, DT_ulong, DT_int, DT_uint, DT_short, DT_ushort,
       DT_char, DT_uchar };

const char* typeWord(int t)
{
    static const char* const w[] = {"double", "float", "llong", "ullong", "int", "uint",
                                    "int", "uint", "short", "ushort", "char", "uchar"};
    return t >= 0 && t <= DT_uchar ? w[t] : "double";
}

bool isIntType(int t)
{
    return t >= DT_llong;
}

bool isStringLike(int dt)
{
    return dt == RBS_DT_ASCIISTRING || dt == RBS_DT_UNICODE2STRING || dt == RBS_DT_BYTEFIELD || dt == RBS_DT_BITFIELD;
}

// Picks the smallest unsigned type that holds the bits: 12 bits give DT_ushort, 17 to 32 give
// DT_uint, and more than 32 give DT_ullong.
int bySize(int bits)
{
    return bits <= 8 ? DT_uchar : bits <= 16 ? DT_ushort : bits > 32 ? DT_ullong : DT_uint;
}

// NaN is not whole, and neither is an infinity, because fmod then returns NaN and the comparison
// fails.
bool whole(double v)
{
    return !std::isnan(v) && std::fmod(v, 1.0) == 0.0;
}

void typeRange(int dt, double& lo, double& hi)
{
    switch (dt) {
    case RBS_DT_INT8: lo = -128; hi = 127; break;
    case RBS_DT_UINT8: lo = 0; hi = 255; break;
    case RBS_DT_INT16: lo = -32768; hi = 32767; break;
    case RBS_DT_UINT16: lo = 0; hi = 65535; break;
    case RBS_DT_INT32: lo = -2147483648.0; hi = 2147483647.0; break;
    case RBS_DT_UINT32: lo = 0; hi = 4294967295.0; break;
    // A double cannot hold 2^63 - 1, so the upper limit is the next power of two; the same goes
    // for 2^64 in the default case, which also serves a signal with no data type.
    case RBS_DT_INT64: lo = -9223372036854775808.0; hi = 9223372036854775808.0; break;
    default: lo = 0; hi = 18446744073709551616.0; break;
    }
}

} // namespace

// Chooses the type of the converted value, whereas rawType below chooses that of the coded one. A
// UINT8 signal with factor 0.5 is a double here and a DT_uchar there.
int RBS_Signal_VarType(const tRBSSignal* sig)
{
    const int dt = sig->dataType;
    if (dt == RBS_DT_FLOAT64)
        return DT_double;
    if (dt == RBS_DT_FLOAT32)
        return DT_float;
    if (isStringLike(dt))
        return bySize(sig->bitSize);
    if ((sig->compuMethod == RBS_CM_LINEAR || sig->compuMethod == RBS_CM_SCALE_LINEAR) && sig->nCoding > 0 &&
        sig->coding != nullptr) {
        const tRBSCoding& c = sig->coding[0];
        // A fractional or missing factor or offset can yield fractions, so no integer type will
        // do.
        if (!whole(c.offset) || !whole(c.factor))
            return DT_double;
        double lo, hi;
        typeRange(dt, lo, hi);
        // A raw limit given in the coding replaces the data type's own limit, each side by itself;
        // NaN means that none was given.
        if (!std::isnan(c.rawMin))
            lo = c.rawMin;
        if (!std::isnan(c.rawMax))
            hi = c.rawMax;
        // The ends of the raw range are converted and the smallest fitting type is sought. UINT8
        // with factor 2 and offset -100 runs from -100 to 410, which is too wide for DT_char and
        // gives DT_short.
        double a = c.factor * lo + c.offset, b = c.factor * hi + c.offset;
        // A negative factor turns the range round: UINT8 with factor -1 gives 0 and -255, which
        // are swapped so that a is the lower end for the tests below.
        if (!(c.factor > 0))
            std::swap(a, b);
        if (a >= 0)
            return b > 4294967295.0 ? DT_ullong : b > 65535 ? DT_uint : b > 255 ? DT_ushort : DT_uchar;
        if (a < -2147483648.0 || b > 2147483647.0)
            return DT_llong;
        if (a < -32768 || b > 32767)
            return DT_int;
        if (a < -128 || b > 127)
            return DT_short;
        return DT_char;
    }
    switch (dt) {
    case RBS_DT_INT8: return DT_char;
    case RBS_DT_UINT8: return DT_uchar;
    case RBS_DT_INT16: return DT_short;
    case RBS_DT_UINT16: return DT_ushort;
    case RBS_DT_INT32: return DT_int;
    case RBS_DT_UINT32: return DT_uint;
    case RBS_DT_INT64: return DT_llong;
    default: return DT_ullong;
    }
}

namespace {

// The type has to describe the bytes in sig->raw, so the conversion method plays no part. Strings,
// fields and unknown types go by their bit size.
int rawType(const tRBSSignal* sig)
{
    switch (sig->dataType) {
    case RBS_DT_INT8: return DT_char;
    case RBS_DT_UINT8: return DT_uchar;
    case RBS_DT_INT16: return DT_short;
    case RBS_DT_UINT16: return DT_ushort;
    case RBS_DT_INT32: return DT_int;
    case RBS_DT_UINT32: return DT_uint;
    case RBS_DT_INT64: return DT_llong;
    case RBS_DT_UINT64: return DT_ullong;
    case RBS_DT_FLOAT32: return DT_float;
    case RBS_DT_FLOAT64: return DT_double;
    default: return bySize(sig->bitSize);
    }
}

// The old quantity is detached through its own name, so this comes before the string is freed. The
// cell then owns a fresh copy.
void replaceName(char*& cell, const std::string& name)
{
    if (cell) {
        RBS_QuantDetach(cell);
        free(cell);
    }
    cell = strdup(name.c_str());
}

void dropName(char*& cell)
{
    if (cell) {
        RBS_QuantDetach(cell);
        free(cell);
        cell = nullptr;
    }
}

bool hasQuantMapping(const tRBSSignal* sig)
{
    for (int i = 0; sig->funcs && i < sig->nFuncs; i++)
        if (sig->funcs[i] && sig->funcs[i]->kind == 1)
            return true;
    return false;
}

// Directions are coded 0 for Tx, 1 for Rx and 2 for gateway throughout; Tx and gateway both count
// as outputs.
int placeOf(int dir)
{
    return dir == 1 ? DVA_IO_In : DVA_IO_Out;
}

const char* indentOf(bool raw, bool state)
{
    return state ? "      " : raw ? "    " : "";
}

void declState(const tRBS* rbs, const std::string& name, uint8_t* addr, int place, int nStates)
{
    declOwned(rbs, name, "", DT_char, addr, place, nStates);
}

/* The selector of a multiplexed signal among the signals of its parent: the PDU in PDU mode,
 * else the frame. */
tRBSSignal* findSelector(const tRBS* rbs, const tRBSSignal* sig)
{
    // The type behind the untyped parent pointer follows from the mode flag alone, so the flag
    // must agree with how the record tree was built.
    if (sig->parent == nullptr || sig->muxName == nullptr)
        return nullptr;
    void** items;
    int n;
    if (rbs->flags & RBS_F_PDUMode) {
        auto* pdu = static_cast<tRBSPDU*>(sig->parent);
        items = pdu->items;
        n = pdu->nItems;
    } else {
        auto* fr = static_cast<tRBSFrame*>(sig->parent);
        items = fr->items;
        n = fr->nItems;
    }
    for (int i = 0; items && i < n; i++) {
        auto* s = static_cast<tRBSSignal*>(items[i]);
        if (s && s->role == RBS_SIG_Selector && strcmp(s->name, sig->muxName) == 0)
            return s;
    }
    return nullptr;
}

} // namespace

void RBS_Signal_DeclQuants(FILE* f, tRBS* rbs, tRBSSignal* sig, const std::string& vp, const std::string& rp,
                           const std::string& sp, bool decl, bool raw, bool state, int dir, int wSig, int wUnit,
                           int* isNew)
{
    const std::string vName = vp + sig->name, rName = rp + sig->name, sName = sp + sig->name;
    // The old names go before anything is declared; detaching afterwards would send a new quantity
    // of the same name to a dummy.
    dropName(sig->qValue);
    dropName(sig->qRaw);
    dropName(sig->qState);
    const int type = RBS_Signal_VarType(sig);
    if (sig->role == RBS_SIG_Muxed) {
        // A selector found now replaces the stored one. If none is found, an earlier one stays in
        // use without a word, and the warning comes only when there is none at all.
        if (tRBSSignal* sel = findSelector(rbs, sig))
            sig->selector = sel;
        else if (sig->selector == nullptr)
            LogWarnF(EC_General, "RBS %d: Failed to find Multiplexer %s for signal %s", rbs->nr,
                     sig->muxName ? sig->muxName : "", vName.c_str());
    }
    // The registry decides who declares a name. The first signal adds the entry and declares the
    // quantities; a later one with the same name shares the entry, declares nothing and clears
    // isNew. That flag is never set back to 1 here, so one duplicate marks the caller's whole
    // section.
    tRBSNameEntry* e = rbs->nameReg ? RBS_NameReg_Find(rbs->nameReg, vName.c_str()) : nullptr;
    const char* unit = sig->unit ? sig->unit : "";
    if (e != nullptr) {
        if (isNew)
            *isNew = 0;
    } else {
        e = RBS_NameReg_Add(rbs->nameReg, vName.c_str(), unit, type);
        // The first entry becomes the simulation's handle and has to stay it, because
        // RBS_NameReg_Delete needs the oldest entry.
        if (e != nullptr && rbs->nameReg == nullptr)
            rbs->nameReg = e;
        if (e != nullptr)
            rbs->nNames++;
        const bool mapped = hasQuantMapping(sig);
        // Three conditions must hold: the direction's switch, bit 0 of the signal's dictFlags, and
        // the flag for mapped or unmapped signals. If one fails, the registry entry still exists
        // and carries the value, but there is no quantity, and no raw or state quantity either.
        const bool on = decl && (sig->dictFlags & 1) &&
                        (rbs->flags & (mapped ? RBS_F_DictDefMapped : RBS_F_DictDefUnMapped));
        if (e != nullptr && on) {
            const int place = placeOf(dir);
            // Only bit fields of up to 4 bits get a number of states, one for each possible value:
            // 3 bits give 8. Everything else passes 0.
            const int nStates = isIntType(type) ? (sig->dataType == RBS_DT_BITFIELD && sig->bitSize <= 4
                                                       ? 1 << sig->bitSize : 0)
                                                : 0;
            DDefAny(nullptr, vName.c_str(), unit, type, &e->value, place, 0, nStates, 0);
            const int wQ = static_cast<int>(vp.size()) + wSig;
            if (f) {
                fprintf(f, "%-*s\t%s%-*s\t%-*s\t%s\t%d\t%d\t%s", wSig, sig->name, indentOf(raw, state), wQ,
                        vName.c_str(), wUnit, *unit ? unit : "\"\"", typeWord(type), sig->startBit, sig->bitSize,
                        RBS_ByteOrderName(sig->byteOrder));
                if (sig->role == RBS_SIG_Muxed)
                    fprintf(f, "\t\t%s=%d", sig->muxName ? sig->muxName : "", sig->muxValue);
                fputc('\n', f);
            }
            if (state) {
                DDefAny(nullptr, sName.c_str(), "", DT_char, &sig->state, place, 0, 7, 0);
                if (f)
                    fprintf(f, "%-*s\t%s%-*s\t%s\n", wSig, "", "", wQ + 6, sName.c_str(), "\"\"\tchar");
                // The name is kept in the signal so that RBS_Signal_Delete can detach the
                // quantity, whose address lies inside the signal record.
                sig->qState = strdup(sName.c_str());
            }
            if (raw) {
                const int rt = rawType(sig);
                DDefAny(nullptr, rName.c_str(), "", rt, sig->raw, place, 0, 0, 0);
                if (f)
                    fprintf(f, "%-*s\t%s%-*s\t\"\"\t%s\n", wSig, "", state ? "  " : "", wQ + 4, rName.c_str(),
                            typeWord(rt));
                sig->qRaw = strdup(rName.c_str());
            }
        }
    }
    // The name is stored even if no quantity was declared; detaching a name the dictionary does
    // not know just returns -1.
    sig->qValue = strdup(vName.c_str());
    sig->value = e;
    // The raw bytes are reset first, so that the decode call meets the initial value and not what
    // an earlier run left there.
    memcpy(sig->raw, sig->initValue, sizeof sig->raw);
    RBS_Signal_Decode(rbs->sigStateCode[RBS_SS_Valid], rbs->sigStateCode[RBS_SS_Invalid], sig, e);
}

// A null trigger is normal and gets neither quantities nor lines. Both quantities point into the
// trigger record; their names are kept in qValue and qPrev, through which RBS_Trigger_Release
// detaches them.
void RBS_Trigger_DeclQuants(FILE* f, tRBS* rbs, tRBSTrigger* t, const std::string& name, int wSig, int wQ,
                            int wUnit, const char* indent)
{
    (void)rbs;
    if (t == nullptr)
        return;
    const std::string tr = name + "_Trigger", ko = name + "_Kickout";
    DDefAny(nullptr, tr.c_str(), "", DT_char, &t->value, DVA_IO_Out, 0, 2, 0);
    replaceName(t->qValue, tr);
    DDefAny(nullptr, ko.c_str(), "", DT_char, &t->pending, DVA_IO_Out, 0, 2, 0);
    replaceName(t->qPrev, ko);
    if (f) {
        fprintf(f, "%-*s\t%s%-*s\t%-*s\tchar\n", wSig, "Trigger", indent, wQ, tr.c_str(), wUnit, "\"\"");
        fprintf(f, "%-*s\t%s%-*s\t%-*s\tchar\n", wSig, "Kickout", indent, wQ, ko.c_str(), wUnit, "\"\"");
    }
}

namespace {

// The section functions take this by value, so the parts they append do not reach the caller or
// the next section.
struct Prefixes {
    std::string v, r, s;
    void add(const std::string& part)
    {
        v += part;
        r += part;
        s += part;
    }
};

struct Switches {
    bool decl, raw, state;
};

// Any direction other than 0 and 1 is read as gateway.
Switches switchesOf(const tRBS* rbs, int dir)
{
    const uint32_t f = rbs->flags;
    if (dir == 0)
        return {(f & RBS_F_DictDefTx) != 0, (f & RBS_F_DictDefTxRaw) != 0, (f & RBS_F_DictDefTxState) != 0};
    if (dir == 1)
        return {(f & RBS_F_DictDefRx) != 0, (f & RBS_F_DictDefRxRaw) != 0, (f & RBS_F_DictDefRxState) != 0};
    return {(f & RBS_F_DictDefGw) != 0, (f & RBS_F_DictDefGwRaw) != 0, (f & RBS_F_DictDefGwState) != 0};
}

bool isCAN(const tRBS* r)
{
    return r->kind == RBS_BUS_CAN || r->kind == RBS_BUS_CANFD;
}

// Widths only grow, so the caller's starting values act as minimum column widths. The flag mux
// likewise stays set once one signal is not plain.
void widths(tRBSSignal* const* sigs, int n, int& wSig, int& wUnit, bool& mux)
{
    for (int i = 0; i < n; i++) {
        const tRBSSignal* s = sigs[i];
        if (s == nullptr)
            continue;
        wSig = std::max(wSig, static_cast<int>(strlen(s->name)));
        wUnit = std::max(wUnit, static_cast<int>(strlen(s->unit ? s->unit : "")));
        mux = mux || s->role != RBS_SIG_Plain;
    }
}

void pduSection(FILE* f, tRBS* rbs, tRBSECU* ecu, tRBSPDU* pdu, Prefixes p, int dir)
{
    const Switches sw = switchesOf(rbs, dir);
    p.add(pdu->name);
    if (f)
        fprintf(f, "\nPDU %s, Sender %s:\n", pdu->name, ecu->name && *ecu->name ? ecu->name : "unknown");
    int wSig = 9, wUnit = 4;
    bool mux = false;
    tRBSSignal* const* sigs = reinterpret_cast<tRBSSignal* const*>(pdu->items);
    int nSigs = pdu->nItems;
    // A multiplexer's items are not signals, so only its first selector is listed here. Without a
    // selector the section keeps its headings but declares no signal.
    if (pdu->kind == RBS_PDU_Mux) {
        tRBSSignal* sel = pdu->nSelector > 0 && pdu->selector ? pdu->selector[0] : nullptr;
        sigs = pdu->selector;
        nSigs = sel ? 1 : 0;
        wSig = sel ? static_cast<int>(strlen(sel->name)) : 9;
        wUnit = sel ? static_cast<int>(strlen(sel->unit ? sel->unit : "")) : 4;
        mux = true;
    } else {
        widths(sigs, nSigs, wSig, wUnit, mux);
        mux = mux || (nSigs > 0 && pdu->selValue >= 0);
    }
    // The state quantity is named after the PDU itself, so it must be declared before the dot for
    // the signal names is appended.
    if (sw.state)
        declState(rbs, p.s, &pdu->state, placeOf(dir), 7);
    p.add(".");
    const int wQ = static_cast<int>(p.v.size()) + wSig;
    const char* indent = indentOf(sw.raw, sw.state);
    if (f)
        fprintf(f, "%-*s\t%-*s%s\t%-*s\tType\tStart\tSize\tByteorder%s\n", wSig, "Signal", wQ, "Quantity", indent,
                wUnit, "Unit", mux ? "\tMultiplex" : "");
    int isNew = 1;
    for (int i = 0; sigs && i < nSigs; i++)
        if (sigs[i])
            RBS_Signal_DeclQuants(f, rbs, sigs[i], p.v, p.r, p.s, sw.decl, sw.raw, sw.state, dir, wSig, wUnit, &isNew);
    if (dir == 0 && sw.decl) {
        // Trigger names hang on the PDU name, so the trailing dot is cut off: "CAN.0.Pdu." becomes
        // "CAN.0.Pdu_Trigger". A single signal name already taken in this section suppresses the
        // trigger.
        if (isNew)
            RBS_Trigger_DeclQuants(f, rbs, pdu->trigger, p.v.substr(0, p.v.size() - 1), wSig, wQ, wUnit, indent);
        if (pdu->cyclic) {
            // No field of the PDU keeps this name, hence declOwned.
            const std::string ct = p.v + "CycleTime";
            declOwned(rbs, ct, "us", DT_int, &pdu->cycleTime, DVA_VC, 0);
            if (f)
                fprintf(f, "%-*s\t%s%-*s\t%-*s\tint\n", wSig, "CycleTime", indent, wQ, ct.c_str(), wUnit, "us");
        }
    }
}

/* The controller prefix a gateway frame's names start with, or NULL. */
const char* gwCtrlPrefix(const tRBS* rbs, const tRBSFrame* fr)
{
    if (isCAN(rbs)) {
        // The first send interface decides. An index outside 0 to 3 means no prefix, and the
        // caller then stays with its base names.
        const int k = fr->binding.can.sendIf[0];
        return k >= 0 && k < 4 ? rbs->CCs.can[k].prefix : nullptr;
    }
    return nullptr;
}

void frameName(const tRBS* rbs, const tRBSFrame* fr, Prefixes& p)
{
    const uint32_t fl = rbs->flags;
    if ((fl & RBS_F_DictDefPrefixECU) && fr->sender && *fr->sender)
        p.add(std::string(fr->sender) + ".");
    // On CAN the whole word is the identifier. Otherwise it is packed: bits 0 to 11 hold the ID,
    // 12 to 18 the repetition, 19 to 24 the base cycle and 25 to 26 the channel. The word 540682
    // thus means ID 10, repetition 4 and base 1.
    const int id = isCAN(rbs) ? static_cast<int>(fr->idWord) : static_cast<int>(fr->idWord & 0xFFF);
    char buf[512];
    if (fl & RBS_F_DictDefPrefixFrameId) {
        snprintf(buf, sizeof buf, (fl & RBS_F_DictHexIds) ? "%s_%03x" : "%s_%d", fr->name, id);
        p.add(buf);
        if (isCAN(rbs)) {
            // The letters follow the hexadecimal or decimal ID directly: with hexadecimal IDs, a
            // CAN frame "Msg" with ID 256 and lenFlags 5 is named "Msg_100ef".
            snprintf(buf, sizeof buf, "%s%s%s", (fr->lenFlags & 1) ? "e" : "", (fr->lenFlags & 4) ? "f" : "",
                     (fr->lenFlags & 2) ? "h" : "");
        } else {
            snprintf(buf, sizeof buf, "_%d_%d_%s", static_cast<int>((fr->idWord >> 19) & 0x3F),
                     static_cast<int>((fr->idWord >> 12) & 0x7F),
                     FR_If_ChannelName(static_cast<int>((fr->idWord >> 25) & 3)));
        }
        p.add(buf);
    } else {
        p.add(fr->name);
    }
    p.add(".");
}

void frameHeader(FILE* f, const tRBS* rbs, const tRBSFrame* fr)
{
    // The listing shows the ID in decimal even where RBS_F_DictHexIds makes the quantity names
    // hexadecimal.
    const int id = isCAN(rbs) ? static_cast<int>(fr->idWord) : static_cast<int>(fr->idWord & 0xFFF);
    fprintf(f, "\nFrame %s, ID=%d", fr->name, id);
    if (!isCAN(rbs))
        fprintf(f, ", Channel=%s, Base=%d, Rep=%d", FR_If_ChannelName(static_cast<int>((fr->idWord >> 25) & 3)),
                static_cast<int>((fr->idWord >> 19) & 0x3F), static_cast<int>((fr->idWord >> 12) & 0x7F));
    fprintf(f, ", Sender %s:\n", fr->sender && *fr->sender ? fr->sender : "unknown");
}

void frameCycleTime(FILE* f, tRBS* rbs, tRBSFrame* fr, const Prefixes& p, int wSig, int wQ, int wUnit,
                    const char* indent)
{
    // The trailing dot is cut, so the name reads as a property of the frame and not as one of its
    // signals. It is kept in fr->quantity for RBS_Frame_Delete to detach.
    const std::string ct = p.v.substr(0, p.v.size() - 1) + "_CycleTime";
    const char* unit = isCAN(rbs) ? "ms" : "us";
    DDefAny(nullptr, ct.c_str(), unit, DT_int, &fr->cycleTime, DVA_IO_Out, 0, 0, 0);
    replaceName(fr->quantity, ct);
    if (f)
        fprintf(f, "%-*s\t%s%-*s\t%-*s\tint\n", wSig, "CycleTime", indent, wQ, ct.c_str(), wUnit, unit);
}

// The route quantity points at the frame's forward field and has two states. Its name goes to
// fr->quantity2, separate from the cycle time's.
void frameRoute(FILE* f, tRBSFrame* fr, const Prefixes& p, int wSig, int wQ, int wUnit, const char* indent)
{
    const std::string rt = p.v.substr(0, p.v.size() - 1) + "_Route";
    DDefAny(nullptr, rt.c_str(), "", DT_char, &fr->forward, DVA_IO_Out, 0, 2, 0);
    replaceName(fr->quantity2, rt);
    if (f)
        fprintf(f, "%-*s\t%s%-*s\t%-*s\tchar\n", wSig, "Route", indent, wQ, rt.c_str(), wUnit, "\"\"");
}

void frameSection(FILE* f, tRBS* rbs, tRBSFrame* fr, Prefixes p, int dir)
{
    const Switches sw = switchesOf(rbs, dir);
    // A controller prefix replaces the names passed in instead of extending them: the prefix "A"
    // gives "A.", "A_Raw." and "A_State.".
    if (dir == 2 && (rbs->flags & RBS_F_GatewayMode))
        if (const char* cp = gwCtrlPrefix(rbs, fr); cp && *cp)
            p = {std::string(cp) + ".", std::string(cp) + "_Raw.", std::string(cp) + "_State."};
    frameName(rbs, fr, p);
    const char* indent = indentOf(sw.raw, sw.state);
    // In PDU mode the signals are declared by pduSection, so a frame adds only its cycle time for
    // Tx or its route for the gateway, and nothing for Rx.
    if (rbs->flags & RBS_F_PDUMode) {
        if (dir == 1 || !sw.decl)
            return;
        const int wQ = static_cast<int>(p.v.size()) + 9;
        if (f) {
            frameHeader(f, rbs, fr);
            fprintf(f, "%-*s\t%-*s\t%-*s\tType\n", 9, "Signal", wQ, "Quantity", 4, "Unit");
        }
        if (dir == 0)
            frameCycleTime(f, rbs, fr, p, 9, wQ, 4, "");
        else
            frameRoute(f, fr, p, 9, wQ, 4, "");
        return;
    }
    // The gateway copies run parallel to items, so nItems is the length of either array.
    void** items = dir == 2 ? fr->gwItems : fr->items;
    auto* const* sigs = reinterpret_cast<tRBSSignal* const*>(items);
    int wSig = 6, wUnit = 4;
    bool mux = false;
    widths(sigs, items ? fr->nItems : 0, wSig, wUnit, mux);
    const int wQ = static_cast<int>(p.v.size()) + wSig;
    if (f) {
        frameHeader(f, rbs, fr);
        fprintf(f, "%-*s\t%-*s%s\t%-*s\tType\tStart\tSize\tByteorder%s\n", wSig, "Signal", wQ, "Quantity", indent,
                wUnit, "Unit", mux ? "\tMultiplex" : "");
    }
    int isNew = 1;
    for (int i = 0; items && i < fr->nItems; i++)
        if (sigs[i])
            RBS_Signal_DeclQuants(f, rbs, sigs[i], p.v, p.r, p.s, sw.decl, sw.raw, sw.state, dir, wSig, wUnit, &isNew);
    // As with PDUs, one name already taken makes the section skip the trigger, and here the cycle
    // time as well. The gateway route does not depend on isNew.
    if (dir == 0 && sw.decl && isNew) {
        frameCycleTime(f, rbs, fr, p, wSig, wQ, wUnit, indent);
        RBS_Trigger_DeclQuants(f, rbs, fr->trigger, p.v.substr(0, p.v.size() - 1), wSig, wQ, wUnit, indent);
    } else if (dir == 2) {
        frameRoute(f, fr, p, wSig, wQ, wUnit, indent);
    }
}

} // namespace

void RBS_DeclQuantsDir(FILE* f, tRBS* rbs, const std::string& vp, const std::string& rp, const std::string& sp, int dir)
{
    const Switches sw = switchesOf(rbs, dir);
    const Prefixes base{vp, rp, sp};
    if (rbs->flags & RBS_F_PDUMode) {
        for (int e = 0; e < rbs->nECUs; e++) {
            tRBSECU* ecu = rbs->ECUs[e];
            if (ecu == nullptr)
                continue;
            // The gateway array keeps one slot per PDU, NULL where there is no copy.
            bool hasGw = false;
            for (int k = 0; ecu->gwPDUs && k < ecu->nPDUs; k++)
                hasGw = hasGw || ecu->gwPDUs[k] != nullptr;
            // Tx takes the simulated ECUs and Rx the others; the gateway takes those of the others
            // that have at least one PDU copy.
            const bool take = dir == 0 ? ecu->simulated != 0 : dir == 1 ? !ecu->simulated : (!ecu->simulated && hasGw);
            if (!take)
                continue;
            Prefixes p = base;
            if ((rbs->flags & RBS_F_DictDefPrefixECU) && ecu->name && *ecu->name)
                p.add(std::string(ecu->name) + ".");
            tRBSPDU** list = dir == 2 ? ecu->gwPDUs : ecu->PDUs;
            for (int k = 0; list && k < ecu->nPDUs; k++)
                if (list[k] && list[k]->name && list[k]->kind != RBS_PDU_Container)
                    pduSection(f, rbs, ecu, list[k], p, dir);
        }
    }
    // With ECU deactivation supported, the Tx pass declares the ECU states even when the state
    // switch is off. This is done outside PDU mode too.
    if (sw.state || (dir == 0 && (rbs->flags & RBS_F_SupportECUDeactivation)))
        for (int e = 0; e < rbs->nECUs; e++)
            if (tRBSECU* ecu = rbs->ECUs[e]; ecu && ecu->simulated && ecu->name)
                declState(rbs, sp + ecu->name, &ecu->state, placeOf(dir), 3);
    // Gateway frames are received frames, so direction 2 walks RxFrames. Outside PDU mode, those
    // without gateway signals are skipped.
    tRBSFrame** frames = dir == 0 ? rbs->TxFrames : rbs->RxFrames;
    const int n = dir == 0 ? rbs->nTxFrames : rbs->nRxFrames;
    for (int i = 0; frames && i < n; i++) {
        if (frames[i] == nullptr || (dir == 2 && frames[i]->gwItems == nullptr && !(rbs->flags & RBS_F_PDUMode)))
            continue;
        frameSection(f, rbs, frames[i], base, dir);
        if (dir == 0 && !isCAN(rbs))
            FR_If_DeclQuants(rbs);
    }
}

void RBS_DeclQuants(void)
{
    for (int n = 0; n < RBS_GetCount(); n++) {
        tRBS* rbs = RBS_GetInstance(n);
        // Without a file name, or if the file cannot be opened, f is null; the quantities are then
        // declared all the same and only the listing is dropped.
        FILE* f = rbs->varInfoFName ? fopen(rbs->varInfoFName, "w") : nullptr;
        if (f) {
            const char* title = "Kestrion RBS variable info:";
            fprintf(f, "%s\n%s\n", title, std::string(strlen(title), '=').c_str());
        }
        Prefixes base;
        if (rbs->prefix && *rbs->prefix) {
            base = {std::string(rbs->prefix) + ".", std::string(rbs->prefix) + "_Raw.",
                    std::string(rbs->prefix) + "_State."};
        } else {
            // Without a configured prefix the names come from the bus and the index: the second
            // simulation, if on CAN, gets "CAN.1.", "CAN_Raw.1." and "CAN_State.1.".
            const std::string bus = isCAN(rbs) ? "CAN" : "FR";
            std::string nr = ".";
            nr += std::to_string(n);
            nr += '.';
            base = {bus + nr, bus + "_Raw" + nr, bus + "_State" + nr};
        }
        DDefAny(nullptr, (base.v + "State").c_str(), "", DT_char, &rbs->state, DVA_IO_In, 0, 3, 0);
        Prefixes tx = base;
        if (rbs->nTxFrames > 0 && f)
            fputs("\nTx signals:\n-----------", f);
        if (rbs->flags & RBS_F_DictDefPrefixTx)
            tx.add("Tx.");
        // Tx runs before Rx and the gateway, and all three share one registry. Where their
        // prefixes yield the same name, the Tx signal declares the quantity as an output and the
        // later signals share its entry.
        RBS_DeclQuantsDir(f, rbs, tx.v, tx.r, tx.s, 0);
        Prefixes rx = base;
        if (rbs->nRxFrames > 0 && f)
            fputs("\n\nRx signals:\n-----------", f);
        if (rbs->flags & RBS_F_DictDefPrefixRx)
            rx.add("Rx.");
        RBS_DeclQuantsDir(f, rbs, rx.v, rx.r, rx.s, 1);
        if ((rbs->flags & RBS_F_GatewayMode) && (rbs->flags & RBS_F_DictDefGw)) {
            if (rbs->nRxFrames > 0 && f)
                fputs("\n\nGw signals:\n-----------", f);
            Prefixes gw;
            if (rbs->gwPrefix && *rbs->gwPrefix)
                gw = {std::string(rbs->gwPrefix) + ".", std::string(rbs->gwPrefix) + "_Raw.",
                      std::string(rbs->gwPrefix) + "_State."};
            else
                gw = {"Gw." + std::to_string(n) + ".", "Gw_Raw." + std::to_string(n) + ".",
                      "Gw_State." + std::to_string(n) + "."};
            if (rbs->flags & RBS_F_DictDefPrefixGw)
                gw.add("Gw.");
            RBS_DeclQuantsDir(f, rbs, gw.v, gw.r, gw.s, 2);
        }
        // Controllers without a configuration are passed over, since card and controller number
        // are read from it.
        if (!isCAN(rbs))
            for (int c = 0; c < rbs->nCCs; c++)
                if (rbs->CCs.fr[c].cfg)
                    FR_If_DeclCCQuants(rbs->CCs.fr[c].cfg->cardNr, rbs->CCs.fr[c].cfg->ccNr);
        if (f)
            fclose(f);
    }
}

// Must run while the PDU and ECU records still exist, because the noted quantities point into
// them. A simulation with no notes is fine.
void RBS_QuantsDetachRecords(const tRBS* rbs)
{
    auto it = recordQuants.find(rbs);
    if (it == recordQuants.end())
        return;
    for (const std::string& n : it->second)
        RBS_QuantDetach(n.c_str());
    // The key is the simulation's address, so the notes must go with it; otherwise a later
    // simulation at the same address would inherit them.
    recordQuants.erase(it);
}
