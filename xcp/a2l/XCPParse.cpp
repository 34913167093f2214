/*
 * Token-driven parsers of the IF_DATA XCP blocks: PROTOCOL_LAYER, DAQ (with STIM,
 * TIMESTAMP_SUPPORTED, DAQ_LIST, PREDEFINED, ODT, ODT_ENTRY, EVENT), XCP_ON_TCP_IP /
 * XCP_ON_UDP_IP, the USB endpoint and FlexRay buffer blocks, and the DAQ_EVENT block of a
 * measurement. The caller has consumed "/begin" and the name and passes one token per call:
 * 0 go on, 1 ended by its own name, -1 ended by another name (or, for DAQ, out of memory),
 * 2 "/include" met (state kept).
 *
 * State: static, one parse at a time (A2L_XCPParseReset at every read). Outside data: names
 * and strings are cut at 255 characters, nesting of skipped blocks is held in 19 slots.
 */
#include "xcp/a2l/A2L.h"
#include "xcp/a2l/XCPData.h"
#include "xcp/a2l/a2lInt.h"
#include "xcp/a2l/xcpInt.h"

#include "base/Log.h"

using namespace xcpa2l;

namespace {

/* ---------------- PROTOCOL_LAYER ---------------- */

enum PlTag { PT_NONE, PT_OPTCMD, PT_COMM, PT_BLOCK, PT_MASTER1, PT_MASTER2, PT_QUEUE, PT_DTOSTIM };
// Position inside the one PROTOCOL_LAYER block that can be open at a time. Pos counts the
// positional fields taken so far, and Tag names the option whose value is due. Nothing here points
// at the record, so the caller must pass the same one until the block ends.
struct {
    int     Pos;
    int     Tag;
    Section S;
} pls;

void plReset()
{
    pls.Pos = pls.Tag = 0;
    pls.S.clear();
}

/* ---------------- DAQ ---------------- */

enum DaqLevel { L_DAQ, L_STIM, L_TS, L_LIST, L_PREDEF, L_ODT, L_ENTRY, L_EVENT };
enum DaqTag { DT_NONE, DT_LISTTYPE, DT_MAXODT, DT_MAXENTRIES, DT_FIRSTPID, DT_EVFIXED };
// Position given to a level once a block inside it has closed. It lies above the positional counts
// (ten at most), so the level goes on with its tags: after an ODT_ENTRY ends, a further number
// does not overwrite the number of the ODT.
enum { DONE = 99 };

struct {
    int      Level;
    int      Pos;
    int      Tag;
    Section  S;
    // Elements allocated for the growing arrays, as opposed to the counts kept in the record. One
    // value for ODTs and one for entries are enough, because just the last list and the last ODT
    // are extended.
    uint32_t CapLists, CapEvents, CapOdts, CapEntries;
    char     Str[A2L_STRING_SIZE];
} ds;

void daqReset()
{
    ds.Level = L_DAQ;
    ds.Pos = ds.Tag = 0;
    ds.S.clear();
    ds.CapLists = ds.CapEvents = ds.CapOdts = ds.CapEntries = 0;
}

int parentOf(int level)
{
    switch (level) {
    case L_PREDEF: return L_LIST;
    case L_ODT: return L_PREDEF;
    case L_ENTRY: return L_ODT;
    default: return L_DAQ;
    }
}

// The list being read is the last one counted. The result is null until the options, a list and
// its description exist, and the description is made when something other than "/end" follows the
// list number.
tXCPDaqListDescr* curList(tXCPDaqDescr* d)
{
    tXCPDaqOptions* o = d->Options;
    return o && o->nDaqLists ? o->DaqLists[o->nDaqLists - 1].Descr : nullptr;
}
tXCPOdtDescr* curOdt(tXCPDaqDescr* d)
{
    tXCPDaqListDescr* l = curList(d);
    return l && l->nOdts ? &l->Odts[l->nOdts - 1] : nullptr;
}

/* A block of the DAQ nest that cannot go on for lack of memory is read past whole. */
void abandon(const char* name, int parent)
{
    // The level goes back to the parent at once. The pushed name makes the skip stack swallow the
    // block up to its end, so that end is not mistaken for the parent's.
    ds.Level = parent;
    ds.Pos = DONE;
    ds.Tag = DT_NONE;
    ds.S.Skip.push(name);
}

void daqOpen(tXCPDaqDescr* d, const char* name)
{
    // Set by now: the ten positional fields come first, and A2L_XCPDaq creates the options before
    // it notes a "/begin".
    tXCPDaqOptions* o = d->Options;
    int lv = ds.Level;
    auto enter = [&](int level) {
        ds.Level = level;
        ds.Pos = 0;
        ds.Tag = DT_NONE;
    };
    if (lv == L_DAQ && is(name, "STIM")) {
        enter(L_STIM);
    } else if (lv == L_DAQ && is(name, "TIMESTAMP_SUPPORTED")) {
        enter(L_TS);
    } else if (lv == L_DAQ && is(name, "DAQ_LIST")) {
        // On success grow() has counted the new element, which is why later code addresses it as
        // count minus one. The level is entered after that, so L_LIST implies at least one list.
        if (!grow(o->DaqLists, o->nDaqLists, ds.CapLists, 4)) {
            abandon(name, L_DAQ);
            return;
        }
        enter(L_LIST);
    } else if (lv == L_DAQ && is(name, "EVENT")) {
        if (!grow(o->Events, o->nEvents, ds.CapEvents, 4)) {
            abandon(name, L_DAQ);
            return;
        }
        enter(L_EVENT);
    } else if (lv == L_LIST && is(name, "PREDEFINED") && curList(d)) {
        // A list may hold a second PREDEFINED block. The first was trimmed when it closed, so the
        // count is also the capacity: after five ODTs the next block starts from 5 and appends.
        ds.CapOdts = curList(d)->nOdts;
        enter(L_PREDEF);
    } else if (lv == L_PREDEF && is(name, "ODT")) {
        tXCPDaqListDescr* l = curList(d);
        if (!grow(l->Odts, l->nOdts, ds.CapOdts, 4)) {
            abandon(name, L_PREDEF);
            return;
        }
        ds.CapEntries = 0;
        enter(L_ODT);
    } else if (lv == L_ODT && is(name, "ODT_ENTRY")) {
        tXCPOdtDescr* odt = curOdt(d);
        if (!grow(odt->Entries, odt->nEntries, ds.CapEntries, 4)) {
            abandon(name, L_ODT);
            return;
        }
        enter(L_ENTRY);
    } else {
        ds.S.Skip.push(name);
    }
}

// Trims the array filled by the closing level before its capacity is reused for the next sibling.
// The DAQ_LIST and EVENT arrays are left alone because more siblings may follow; they are trimmed
// at the end of DAQ.
void daqClose(tXCPDaqDescr* d)
{
    int lv = ds.Level;
    if (lv == L_ODT) {
        if (tXCPOdtDescr* odt = curOdt(d))
            shrink(odt->Entries, odt->nEntries, ds.CapEntries);
    } else if (lv == L_PREDEF) {
        if (tXCPDaqListDescr* l = curList(d))
            shrink(l->Odts, l->nOdts, ds.CapOdts);
    }
    ds.Level = parentOf(lv);
    ds.Pos = DONE;
    ds.Tag = DT_NONE;
}

/* Positional fields and tags of the current level. */
void daqValue(tXCPDaqDescr* d, const char* t)
{
    tXCPDaqOptions* o = d->Options;
    switch (ds.Level) {
    case L_STIM:
        if (ds.Pos == 0)
            o->GranularityStim = (uint32_t)A2L_GranularityStim(t);
        else if (ds.Pos == 1)
            o->MaxOdtEntrySizeStim = (uint8_t)num(t);
        else if (is(t, "BIT_STIM_SUPPORTED"))
            o->Flags |= 1u << 3;
        break;
    case L_TS:
        if (ds.Pos == 0)
            o->TimestampTicks = (uint16_t)num(t);
        else if (ds.Pos == 1)
            o->TimestampSize = (uint32_t)A2L_TimestampSize(t);
        else if (ds.Pos == 2)
            o->TimestampUnit = (uint32_t)A2L_TimestampUnit(t);
        else if (is(t, "TIMESTAMP_FIXED"))
            o->Flags |= 1u << 5;
        break;
    case L_LIST: {
        tXCPDaqListRef& ref = o->DaqLists[o->nDaqLists - 1];
        // The list number is the one positional field. Its break leads to the increment at the
        // end, so Pos becomes 1, while the tag branches return before it.
        if (ds.Pos == 0) {
            ref.Number = (uint16_t)num(t);
            break;
        }
        tXCPDaqListDescr* l = ref.Descr;
        // A tag takes two calls. For "MAX_ODT 7" the first finds nothing pending and stores
        // DT_MAXODT, the second puts 7 into MaxOdt and clears the tag. An unknown word gives
        // DT_NONE and is passed over.
        switch (ds.Tag) {
        case DT_LISTTYPE: l->ListType = (uint32_t)A2L_DaqDirection(t); break;
        case DT_MAXODT: l->MaxOdt = (uint8_t)num(t); break;
        case DT_MAXENTRIES: l->MaxOdtEntries = (uint8_t)num(t); break;
        case DT_FIRSTPID: l->FirstPid = (uint8_t)num(t); break;
        case DT_EVFIXED:
            l->FixedEvent = (uint16_t)num(t);
            // Tells a fixed event 0 from no fixed event.
            l->EventFixed = 1;
            break;
        default:
            ds.Tag = is(t, "DAQ_LIST_TYPE")     ? DT_LISTTYPE
                     : is(t, "MAX_ODT")         ? DT_MAXODT
                     : is(t, "MAX_ODT_ENTRIES") ? DT_MAXENTRIES
                     : is(t, "FIRST_PID")       ? DT_FIRSTPID
                     : is(t, "EVENT_FIXED")     ? DT_EVFIXED
                                                : DT_NONE;
            // Leaves before the tag is cleared below, otherwise the value would be taken for a
            // keyword.
            return;
        }
        ds.Tag = DT_NONE;
        return;
    }
    case L_ODT:
        if (ds.Pos == 0)
            curOdt(d)->Number = (uint8_t)num(t);
        break;
    case L_ENTRY: {
        tXCPOdtDescr* odt = curOdt(d);
        tXCPOdtEntryDescr& e = odt->Entries[odt->nEntries - 1];
        switch (ds.Pos) {
        case 0: e.Number = (uint8_t)num(t); break;
        case 1: e.Address = num(t); break;
        case 2: e.AddrExt = (uint8_t)num(t); break;
        case 3: e.Size = (uint8_t)num(t); break;
        case 4: e.BitOffset = (uint8_t)num(t); break;
        default: break;
        }
        break;
    }
    case L_EVENT: {
        tXCPEventDescr& ev = o->Events[o->nEvents - 1];
        switch (ds.Pos) {
        case 0:
        case 1:
            // The pieces gather in ds.Str and Pos stays put until the string is complete, so a
            // name delivered in three tokens still counts as one field.
            if (A2L_QuotedString(ds.Str, t) == 0)
                return;   /* the string goes on in the next token */
            a2l::setStr(ds.Pos == 0 ? ev.Name : ev.ShortName, ds.Str);
            break;
        case 2: ev.Channel = (uint16_t)num(t); break;
        case 3: ev.Direction = (uint32_t)A2L_DaqDirection(t); break;
        case 4: ev.MaxDaqList = (uint8_t)num(t); break;
        case 5: ev.TimeCycle = (uint8_t)num(t); break;
        case 6: ev.TimeUnit = (uint8_t)num(t); break;
        case 7: ev.Priority = (uint8_t)num(t); break;
        default: break;
        }
        break;
    }
    default: break;
    }
    if (ds.Pos < DONE)
        ds.Pos++;
}

// Takes the ten fields by position and answers -2 once they are used up, or once an inner block
// has closed and left DONE. That answer sends the token on to the marks and keywords.
int daqTop(tXCPDaqDescr* d, const char* t)
{
    switch (ds.Pos) {
    case 0: d->ConfigType = (uint32_t)A2L_DaqConfigType(t); break;
    case 1: d->MaxDaq = (uint16_t)num(t); break;
    case 2: d->MaxEventChannel = (uint16_t)num(t); break;
    case 3: d->MinDaq = (uint8_t)num(t); break;
    case 4: d->Optimisation = (uint32_t)A2L_OptimisationType(t); break;
    case 5: d->AddrExtension = (uint32_t)A2L_AddressExtension(t); break;
    case 6: d->IdFieldType = (uint32_t)A2L_IdentificationFieldType(t); break;
    case 7: d->GranularityDaq = (uint32_t)A2L_GranularityDaq(t); break;
    case 8: d->MaxOdtEntrySizeDaq = (uint8_t)num(t); break;
    case 9: d->Overload = (uint32_t)A2L_OverloadIndication(t); break;
    default: return -2;
    }
    ds.Pos++;
    return 0;
}

/* ---------------- XCP_ON_TCP_IP / XCP_ON_UDP_IP ---------------- */

enum IpTag { IT_NONE, IT_HOST, IT_ADDR, IT_PL, IT_DAQ };
struct {
    int     Pos;
    int     Tag;
    Section S;
} ips;

/* ---------------- USB endpoint ---------------- */

struct {
    int     Pos;
    bool    BufSize;
    Section S;
} eps;

/* ---------------- FlexRay buffer ---------------- */

enum FlxLevel { F_BUF, F_LPDU, F_PACKET };
// FW_KIND waits for FIXED or VARIABLE, FW_VALUE for the value itself. XCP_PACKET fields have no
// kind and start at FW_VALUE.
enum FlxWait { FW_NONE, FW_KIND, FW_VALUE };
struct {
    int     Level;
    int     Pos;
    int     Field;   /* LPDU_ID: 0 slot, 1 offset, 2 cycle, 3 channel, 4 max length; XCP_PACKET: 0..4 */
    int     Wait;
    Section S;
} fbs;

void fbReset()
{
    fbs.Level = F_BUF;
    fbs.Pos = fbs.Field = fbs.Wait = 0;
    fbs.S.clear();
}

/* ---------------- DAQ_EVENT ---------------- */

enum EvList { EL_FIXED, EL_AVAILABLE, EL_DEFAULT };
// Started tells the first token of the block from later ones, AfterEvent says that an event number
// is due, and List picks the array it goes to. EL_FIXED is also the resting value between lists.
struct {
    bool    Started;
    bool    AfterEvent;
    int     List;
    Section S;
} evs;

void appendEvent(int32_t& n, uint16_t*& list, uint16_t ev)
{
    if (n < 0 || n == INT32_MAX)
        return;
    // The result goes to g first: when realloc fails, the old array is still valid and owned by
    // the record, and just this event is dropped.
    void* g = realloc(list, ((size_t)n + 1) * sizeof(uint16_t));
    if (!g)
        return;
    list = static_cast<uint16_t*>(g);
    list[n++] = ev;
}

} // namespace

// A file that ended inside a block leaves its position behind. Without this reset the first tokens
// of the next read would be taken as its continuation.
void A2L_XCPParseReset(void)
{
    plReset();
    daqReset();
    ips.Pos = ips.Tag = 0;
    ips.S.clear();
    eps.Pos = 0;
    eps.BufSize = false;
    eps.S.clear();
    fbReset();
    evs.Started = evs.AfterEvent = false;
    evs.List = EL_FIXED;
    evs.S.clear();
}

void a2l::daqEventReset()
{
    evs.Started = evs.AfterEvent = false;
    evs.List = EL_FIXED;
    evs.S.clear();
}

// Tests run in a fixed order: skipped blocks and block names, positional fields, the value of a
// pending tag, the marks, and last the keywords. A value is thus used up before it could be
// compared with a keyword.
int A2L_XCPProtocolLayer(tXCPProtocolLayer* pl, const char* t)
{
    if (!pl || !t)
        return 0;
    Section& s = pls.S;
    switch (s.frame(t)) {
    case Section::SKIPPED: return 0;
    case Section::END_NAME: {
        bool own = is(t, "PROTOCOL_LAYER");
        plReset();
        return own ? 1 : -1;
    }
    case Section::BEGIN_NAME: s.Skip.push(t); return 0;   /* PROTOCOL_LAYER knows no nested blocks */
    default: break;
    }
    // Positions 1 to 7 go to T[0] to T[6], so the fourth token (Pos 3) lands in T[2]. Positions 10
    // and 11 are words and are looked up instead of using v.
    if (pls.Pos < 12) {
        uint32_t v = num(t);
        switch (pls.Pos) {
        case 0: pl->Version = (uint16_t)v; break;
        case 8: pl->MaxCto = (uint8_t)v; break;
        case 9: pl->MaxDto = (uint16_t)v; break;
        case 10: pl->ByteOrder = (uint32_t)A2L_ByteOrder(t); break;
        case 11: pl->AddrGranularity = (uint32_t)A2L_AddressGranularity(t); break;
        default: pl->T[pls.Pos - 1] = (uint16_t)v; break;
        }
        pls.Pos++;
        return 0;
    }
    switch (pls.Tag) {
    case PT_OPTCMD: {
        int code = A2L_XCPCommandCode(t);
        // The code serves as an index, so a name that yields anything outside 1..254 is ignored.
        if (code >= 1 && code <= 254)
            pl->OptionalCmd[code] = 1;
        pls.Tag = PT_NONE;
        return 0;
    }
    case PT_COMM:
        if (is(t, "BLOCK")) {
            pl->CommMode = 1;
            pls.Tag = PT_BLOCK;
        } else if (is(t, "INTERLEAVED")) {
            pl->CommMode = 2;
            pls.Tag = PT_QUEUE;
        } else {
            pls.Tag = PT_NONE;   /* dropped */
        }
        return 0;
    // The state stays after SLAVE, so both options can follow. Starting from zero, "BLOCK SLAVE
    // MASTER 10 5" sets BlockFlags to 1 and then 3, MaxBs to 10 and MinSt to 5.
    case PT_BLOCK:
        if (is(t, "SLAVE")) {
            pl->BlockFlags |= 1;
            return 0;
        }
        if (is(t, "MASTER")) {
            pl->BlockFlags |= 2;
            pls.Tag = PT_MASTER1;
            return 0;
        }
        pls.Tag = PT_NONE;   /* ends the block options: an element of the tag section */
        break;
    case PT_MASTER1:
        pl->MaxBs = (uint8_t)num(t);
        pls.Tag = PT_MASTER2;
        return 0;
    case PT_MASTER2:
        pl->MinSt = (uint8_t)num(t);
        pls.Tag = PT_NONE;
        return 0;
    case PT_QUEUE:
        // This field has two meanings. With CommMode 1 it holds the bits set above, with CommMode
        // 2 the number after INTERLEAVED, so it must be read together with CommMode.
        pl->BlockFlags = (uint8_t)num(t);
        pls.Tag = PT_NONE;
        return 0;
    case PT_DTOSTIM:
        pl->MaxDtoStim = (uint16_t)num(t);
        pls.Tag = PT_NONE;
        return 0;
    default: break;
    }
    // A result of -2 means that the token is no mark. Anything else goes straight to the caller,
    // and the position here is kept across an include.
    if (int m = s.mark(t); m != -2)
        return m;
    if (is(t, "OPTIONAL_CMD"))
        pls.Tag = PT_OPTCMD;
    else if (is(t, "COMMUNICATION_MODE_SUPPORTED"))
        pls.Tag = PT_COMM;
    else if (is(t, "MAX_DTO_STIM"))
        pls.Tag = PT_DTOSTIM;
    return 0;
}

int A2L_XCPDaq(tXCPDaqDescr* d, const char* t)
{
    if (!d || !t)
        return 0;
    Section& s = ds.S;
    int fr = s.frame(t);
    if (fr == Section::SKIPPED)
        return 0;
    if (fr == Section::END_NAME) {
        if (ds.Level != L_DAQ) {   /* inner blocks: the name is not compared */
            daqClose(d);
            return 0;
        }
        // Lists and events are collected over the whole block, so their spare room is given back
        // here. This must come before daqReset, which clears the capacities.
        if (tXCPDaqOptions* o = d->Options) {
            shrink(o->DaqLists, o->nDaqLists, ds.CapLists);
            shrink(o->Events, o->nEvents, ds.CapEvents);
        }
        bool own = is(t, "DAQ");
        daqReset();
        return own ? 1 : -1;
    }
    if (fr == Section::BEGIN_NAME) {
        daqOpen(d, t);
        return 0;
    }
    if (ds.Level == L_DAQ) {
        if (daqTop(d, t) == 0)
            return 0;
        // A DAQ block with nothing after its ten fields keeps Options null, because the "/end"
        // that follows them creates no record.
        if (!d->Options && !is(t, "/end")) {
            d->Options = newRec<tXCPDaqOptions>();
            if (!d->Options) {
                daqReset();
                return -1;
            }
        }
        // daqReset zeroes the capacities while the record may hold arrays of an earlier block.
        // With 6 lists present CapLists rises from 0 to 6, so that the capacity never lies below
        // the count.
        if (d->Options) {
            /* a second DAQ block into the same record grows the arrays again */
            if (ds.CapLists < d->Options->nDaqLists)
                ds.CapLists = d->Options->nDaqLists;
            if (ds.CapEvents < d->Options->nEvents)
                ds.CapEvents = d->Options->nEvents;
        }
    }
    // The presence of the block is itself the information, so whatever token arrives in it sets
    // bit 4. Bits 0 to 2 come from the DAQ keywords below, bit 3 from BIT_STIM_SUPPORTED and bit 5
    // from TIMESTAMP_FIXED.
    if (ds.Level == L_TS)
        d->Options->Flags |= 1u << 4;
    if (ds.Level == L_LIST && ds.Pos > 0 && !is(t, "/end")) {
        tXCPDaqListRef& ref = d->Options->DaqLists[d->Options->nDaqLists - 1];
        if (!ref.Descr && !(ref.Descr = newRec<tXCPDaqListDescr>())) {
            abandon("DAQ_LIST", L_DAQ);
            // The current token must reach the skip stack too. If it is "/begin", the nested block
            // would otherwise be missing from the nesting, and its "/end" would close DAQ_LIST
            // early.
            s.Skip.feed(t);
            return 0;
        }
    }
    /* positional fields (strings may span tokens) and pending tag values come first */
    int nPos = ds.Level == L_STIM ? 2 : ds.Level == L_TS ? 3 : ds.Level == L_LIST || ds.Level == L_ODT ? 1
             : ds.Level == L_ENTRY ? 5 : ds.Level == L_EVENT ? 8 : 0;
    // Tested ahead of the marks, so that a piece of an event name that reads "/end" stays part of
    // the string.
    if (ds.Pos < nPos || ds.Tag != DT_NONE) {
        daqValue(d, t);
        return 0;
    }
    if (int m = s.mark(t); m != -2)
        return m;
    if (ds.Level == L_DAQ) {
        tXCPDaqOptions* o = d->Options;
        if (is(t, "PRESCALER_SUPPORTED"))
            o->Flags |= 1;
        else if (is(t, "RESUME_SUPPORTED"))
            o->Flags |= 2;
        else if (is(t, "PID_OFF_SUPPORTED"))
            o->Flags |= 4;
    } else if (ds.Level == L_STIM || ds.Level == L_TS || ds.Level == L_LIST) {
        daqValue(d, t);   /* the level's tags */
    }
    return 0;
}

int A2L_XCPOnIP(tXCPOnIP* ip, const char* t)
{
    if (!ip || !t)
        return 0;
    Section& s = ips.S;
    // An open nested block gets its tokens directly. If the section state here looked at them, the
    // nested "/end" would end the IP block.
    if (ips.Tag == IT_PL || ips.Tag == IT_DAQ) {
        int r = ips.Tag == IT_PL ? A2L_XCPProtocolLayer(ip->ProtocolLayer, t) : A2L_XCPDaq(ip->Daq, t);
        if (r == 2)
            return 2;
        if (r != 0)
            ips.Tag = IT_NONE;
        return 0;
    }
    int fr = s.frame(t);
    if (fr == Section::SKIPPED)
        return 0;
    if (fr == Section::END_NAME) {
        // One parser serves both blocks, so the caller must have set IsTCP; with the wrong value a
        // proper end would give -1.
        bool own = is(t, ip->IsTCP == 1 ? "XCP_ON_TCP_IP" : "XCP_ON_UDP_IP");
        ips.Pos = ips.Tag = 0;
        s.clear();
        return own ? 1 : -1;
    }
    if (fr == Section::BEGIN_NAME) {
        /* a nested block fills the record hung on this one (one per kind: a repeated block
         * reads into the same record) */
        if (is(t, "PROTOCOL_LAYER") && (ip->ProtocolLayer || (ip->ProtocolLayer = newRec<tXCPProtocolLayer>())))
            ips.Tag = IT_PL;
        else if (is(t, "DAQ") && (ip->Daq || (ip->Daq = newRec<tXCPDaqDescr>())))
            ips.Tag = IT_DAQ;
        else
            s.Skip.push(t);
        return 0;
    }
    if (ips.Pos < 2) {
        if (ips.Pos == 0)
            ip->Version = (uint16_t)num(t);
        else {
            /* a port beyond 16 bits was cut to another port without a word */
            const long port = snum(t);
            if (port < 0 || port > 65535)
                LogErrF(EC_General, "ASAP2: XCP_ON_%s_IP: port '%s' is not in 0..65535", ip->IsTCP ? "TCP" : "UDP", t);
            // 70000 is stored as 0 and not as 4464, its low 16 bits. Zero thus stands for a
            // refused port as well as for a 0 in the file.
            ip->Port = port < 0 || port > 65535 ? 0 : (uint16_t)port;
        }
        ips.Pos++;
        return 0;
    }
    if (ips.Tag == IT_HOST || ips.Tag == IT_ADDR) {
        // AddrKind says which member of Address is in use, and kind 0 means an owned string. It is
        // freed before either tag stores its value, so the last of several HOST_NAME and ADDRESS
        // tags wins without leaking the earlier name.
        if (ip->AddrKind == 0)
            free(ip->Address.HostName);
        if (ips.Tag == IT_HOST) {
            ip->AddrKind = 0;
            ip->Address.HostName = a2l::dup(t);
        } else {
            ip->AddrKind = 1;
            ip->Address.Addr = A2L_ParseIPv4(t);
        }
        ips.Tag = IT_NONE;
        return 0;
    }
    if (int m = s.mark(t); m != -2)
        return m;
    if (is(t, "HOST_NAME"))
        ips.Tag = IT_HOST;
    else if (is(t, "ADDRESS"))
        ips.Tag = IT_ADDR;
    return 0;
}

// One parser for several endpoint blocks. The caller names the block it opened, and that name
// decides between 1 and -1 at the end; a null name gives -1.
int A2L_XCPUsbEndpoint(tXCPUsbEndpoint* ep, const char* t, const char* blockName)
{
    if (!ep || !t)
        return 0;
    Section& s = eps.S;
    switch (s.frame(t)) {
    case Section::SKIPPED: return 0;
    case Section::END_NAME: {
        bool own = blockName && is(t, blockName);
        eps.Pos = 0;
        eps.BufSize = false;
        s.clear();
        return own ? 1 : -1;
    }
    case Section::BEGIN_NAME: s.Skip.push(t); return 0;
    default: break;
    }
    if (eps.Pos < 6) {
        switch (eps.Pos) {
        case 0: ep->Number = (uint8_t)num(t); break;
        case 1: ep->TransferType = (uint32_t)A2L_UsbTransferType(t); break;
        case 2: ep->MaxPacketSize = (uint16_t)num(t); break;
        case 3: ep->PollingInterval = (uint8_t)num(t); break;
        case 4: ep->MessagePacking = (uint32_t)A2L_MessagePacking(t); break;
        default: ep->Alignment = (uint32_t)A2L_PacketAlignment(t); break;
        }
        eps.Pos++;
        return 0;
    }
    if (eps.BufSize) {
        ep->HostBufSize = (uint16_t)num(t);
        eps.BufSize = false;
        return 0;
    }
    if (int m = s.mark(t); m != -2)
        return m;
    if (is(t, "RECOMMENDED_HOST_BUFSIZE"))
        eps.BufSize = true;
    return 0;
}

int A2L_XCPFlxBuffer(tXCPFlxBuffer* b, const char* t, const char* blockName)
{
    if (!b || !t)
        return 0;
    Section& s = fbs.S;
    int fr = s.frame(t);
    if (fr == Section::SKIPPED)
        return 0;
    if (fr == Section::END_NAME) {
        if (fbs.Level != F_BUF) {   /* LPDU_ID or XCP_PACKET: the name is not compared */
            fbs.Level = F_BUF;
            fbs.Wait = FW_NONE;
            return 0;
        }
        bool own = blockName && is(t, blockName);
        fbReset();
        return own ? 1 : -1;
    }
    if (fr == Section::BEGIN_NAME) {
        // The two inner blocks are accepted directly in the buffer; one met inside the other is
        // skipped whole.
        if (fbs.Level == F_BUF && is(t, "LPDU_ID"))
            fbs.Level = F_LPDU;
        else if (fbs.Level == F_BUF && is(t, "XCP_PACKET"))
            fbs.Level = F_PACKET;
        else
            s.Skip.push(t);
        fbs.Wait = FW_NONE;
        return 0;
    }
    if (fbs.Level == F_BUF && fbs.Pos == 0) {
        b->BufNo = (uint8_t)num(t);
        fbs.Pos = 1;
        return 0;
    }
    // Field indexes this table, so its order must match the LPDU_ID tags below and the switch that
    // stores the values. Entry 4 belongs to MAX_FLX_LEN_BUF.
    uint8_t* kinds[5] = {&b->SlotKind, &b->OffsetKind, &b->CycleKind, &b->ChannelKind, &b->MaxLenKind};
    if (fbs.Wait == FW_KIND) {
        // For "FLX_SLOT_ID FIXED 20" the tag sets Field 0 and FW_KIND, FIXED stores kind 0 and
        // sets FW_VALUE, and 20 goes to SlotId. "VARIABLE INITIAL_VALUE 20" stores kind 1 and the
        // same number.
        if (is(t, "FIXED")) {
            *kinds[fbs.Field] = 0;
            fbs.Wait = FW_VALUE;
        } else if (is(t, "VARIABLE")) {
            *kinds[fbs.Field] = 1;
            if (fbs.Field == 4)   /* MAX_FLX_LEN_BUF VARIABLE: its value follows */
                fbs.Wait = FW_VALUE;
        } else if (is(t, "INITIAL_VALUE") && fbs.Field < 4) {
            fbs.Wait = FW_VALUE;
        }
        return 0;
    }
    if (fbs.Wait == FW_VALUE) {
        // Field is numbered separately in each level, so the level is asked first: 3 is Channel in
        // LPDU_ID but the DAQ assignment in XCP_PACKET.
        if (fbs.Level == F_PACKET) {
            b->Assign[fbs.Field] = (uint32_t)A2L_PacketAssignment(t);
        } else {
            switch (fbs.Field) {
            case 0: b->SlotId = (uint16_t)num(t); break;
            case 1: b->Offset = (uint8_t)num(t); break;
            case 2: b->CycleRep = (uint8_t)num(t); break;
            case 3: b->Channel = (uint32_t)A2L_FlxChannel(t); break;
            default: b->MaxLen = (uint8_t)num(t); break;
            }
        }
        fbs.Wait = FW_NONE;
        return 0;
    }
    if (int m = s.mark(t); m != -2)
        return m;
    if (fbs.Level == F_BUF) {
        if (is(t, "MAX_FLX_LEN_BUF")) {
            fbs.Field = 4;
            fbs.Wait = FW_KIND;
        }
    } else if (fbs.Level == F_LPDU) {
        static const char* const tags[4] = {"FLX_SLOT_ID", "OFFSET", "CYCLE_REPETITION", "CHANNEL"};
        for (int i = 0; i < 4; i++)
            if (is(t, tags[i])) {
                fbs.Field = i;
                fbs.Wait = FW_KIND;
            }
    } else {
        // The place in this table is the index into Assign, so reordering it would move the stored
        // assignments.
        static const char* const tags[5] = {"CMD", "RES_ERR", "EV_SERV", "DAQ", "STIM"};
        for (int i = 0; i < 5; i++)
            if (is(t, tags[i])) {
                fbs.Field = i;
                fbs.Wait = FW_VALUE;
            }
    }
    return 0;
}

int A2L_DaqEvent(tA2LProject* p, int modIdx, int measIdx, const char* t)
{
    /* without a measurement (one the reader let go) the block is still followed to its end */
    tA2LMeasurement* m = A2L_GetMeasurement(p, modIdx, measIdx);
    if (!t)
        return 0;
    Section& s = evs.S;
    int fr = s.frame(t);
    if (fr == Section::SKIPPED)
        return 0;
    if (fr == Section::END_NAME) {
        // EL_FIXED is also the resting value and cannot show whether a fixed list is open. That
        // list is therefore recognised by its end name in the next test.
        if (evs.List != EL_FIXED) {   /* AVAILABLE or DEFAULT list: any name ends it */
            evs.List = EL_FIXED;
            return 0;
        }
        if (is(t, "FIXED_EVENT_LIST"))
            return 0;
        bool own = is(t, "DAQ_EVENT");
        a2l::daqEventReset();
        return own ? 1 : -1;
    }
    if (fr == Section::BEGIN_NAME) {
        if (is(t, "AVAILABLE_EVENT_LIST"))
            evs.List = EL_AVAILABLE;
        else if (is(t, "DEFAULT_EVENT_LIST"))
            evs.List = EL_DEFAULT;
        else if (!is(t, "FIXED_EVENT_LIST"))
            s.Skip.push(t);
        return 0;
    }
    if (evs.AfterEvent) {
        // Cleared before the measurement is checked, so the number is used up even when there is
        // nowhere to store it.
        evs.AfterEvent = false;
        uint16_t ev = (uint16_t)num(t);
        if (!m)
            return 0;
        if (evs.List == EL_AVAILABLE)
            appendEvent(m->nAvailableEvents, m->AvailableEvents, ev);
        else if (evs.List == EL_DEFAULT)
            appendEvent(m->nDefaultEvents, m->DefaultEvents, ev);
        else
            appendEvent(m->nFixedEvents, m->FixedEvents, ev);
        return 0;
    }
    // The opening word of the block tells its form and is not an event keyword, so EVENT counts
    // from the second token on.
    bool first = !evs.Started;
    evs.Started = true;
    if (int m = s.mark(t); m != -2)
        return m;
    if (!first && is(t, "EVENT"))
        evs.AfterEvent = true;
    /* a first token other than FIXED_EVENT_LIST or VARIABLE is taken like them */
    return 0;
}
