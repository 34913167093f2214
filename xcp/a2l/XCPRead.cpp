/*
 * The XCP data reader: a pass of its own over an A2L file (with its includes) that collects
 * the module-level IF_DATA XCP into a tXCPData. It walks PROJECT, MODULE and IF_DATA, reads
 * the XCP_ON_CAN, XCP_ON_FLX, XCP_ON_SXI and XCP_ON_USB blocks itself and hands the other
 * blocks to the parsers of XCPParse.cpp. Input is cut as the ASAP2 reader cuts it: lines of
 * 4095 characters, "//" line comments, "/ *"…"* /" comments across tokens and lines.
 *
 * Outside data: every name and string is cut at 255 characters; at most 10 files are open
 * (main file and 9 nested includes) and a file already being read is not included again.
 */
#include "xcp/a2l/A2L.h"
#include "xcp/a2l/A2LTokens.h"
#include "xcp/a2l/XCPData.h"
#include "xcp/a2l/a2lInt.h"
#include "xcp/a2l/xcpInt.h"

#include "core/Core.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <memory>

using namespace xcpa2l;

namespace {

// States ending in _BEGIN and _END wait for the name after the mark, and _SKIP states run until
// Skip is empty. In S_PL, S_DAQ and S_IP tokens go to the external parsers, in S_CAN to S_USB to
// the Reader's own methods.
enum State {
    S_TOP,
    S_TOP_BEGIN,
    S_TOP_SKIP,
    S_PRJ_NAME,
    S_PRJ_LONGID,
    S_PRJ,
    S_PRJ_BEGIN,
    S_PRJ_SKIP,
    S_PRJ_END,
    S_MOD_NAME,
    S_MOD_LONGID,
    S_MOD,
    S_MOD_BEGIN,
    S_MOD_SKIP,
    S_MOD_END,
    S_IF_NAME,
    S_IF_VERSION,
    S_IF,
    S_IF_BEGIN,
    S_IF_SKIP,
    S_IF_END,
    S_PL,
    S_DAQ,
    S_IP,
    S_CAN,
    S_FLX,
    S_SXI,
    S_USB,
    S_INCLUDE,
    S_DEAD   /* a later MODULE after a protocol layer: the rest of the input is ignored */
};

/* Sub-state of a transport block read here. */
enum Nested { N_NONE, N_PL, N_DAQ, N_CANID, N_FLXBUF, N_EP, N_DAQLISTEP };

// Position inside the transport block being read. Nest decides who gets a token: the block itself,
// a nested parser or an entry. The records pointed at hang on D and are not owned here.
struct Transport {
    int                Pos;
    int                Tag;       /* pending tag of the tag section, block-specific */
    Section            S;
    int                Nest;      /* N_* */
    tXCPProtocolLayer* Pl;
    tXCPDaqDescr*      Daq;
    tXCPFlxBuffer*     Buf;       /* by index for the pool: the array may move */
    int32_t            PoolIdx;
    const char*        BufName;
    tXCPUsbEndpoint*   Ep;
    int                EpArray;   /* 0 none, 1 OUT_EP_ONLY_STIM, 2 IN_EP_ONLY_DAQ */
    const char*        EpName;
    bool               InAlt;     /* inside the alternate-setting list */
    bool               AltNumber; /* its number comes next */
    // Serves DaqListCanIds in XCP_ON_CAN and PoolBuffers in XCP_ON_FLX; the open block decides
    // which.
    uint32_t           Cap;
    /* DAQ_LIST_CAN_ID and DAQ_LIST_USB_ENDPOINT entries */
    int                EntryPos, EntryTag;
    Section            Entry;
};

struct Reader {
    tXCPData*             D = nullptr;
    a2l::TokenSource      Src;
    int                   State = S_TOP;
    int                   IncludeReturn = S_TOP;
    bool                  Foreign = false;
    NameStack             Skip{};
    Transport             Tr{};
    char                  Str[A2L_STRING_SIZE] = {};

    void include(const char* name) { Src.include(name); }

    void startInclude(int ret)
    {
        // The file name comes in the following tokens, so State waits in S_INCLUDE and the
        // interrupted state is kept here. One slot is enough, as the name is complete before
        // another "/include" can be acted on.
        IncludeReturn = ret;
        State = S_INCLUDE;
    }

    void enterTransport(int state)
    {
        Tr = Transport{};
        Tr.S.clear();
        Tr.Entry.clear();
        State = state;
    }

    /* Result of a parser at IF_DATA level. */
    void parserResult(int r)
    {
        // State still names the parser that met the include, so the included tokens go back to it.
        // An end under another name leads back to S_IF just like a proper one.
        if (r == 2)
            startInclude(State);
        else if (r != 0)
            State = S_IF;
    }

    bool nestedParsers(const char* t);
    int  entryFrame(const char* t);
    void startEntry(int nest);
    void beginNested(const char* name, tXCPProtocolLayer*& pl, tXCPDaqDescr*& daq);
    void token(char* t);
    /* A token of the project, module or IF_DATA level: "/begin" and "/end" lead to the
     * level's name states, "/include" is followed; others are ignored. */
    void level(const char* t, int begin, int end)
    {
        if (is(t, "/begin"))
            State = begin;
        else if (is(t, "/include"))
            startInclude(State);
        else if (is(t, "/end"))
            State = end;
    }
    void can(const char* t);
    void flx(const char* t);
    void sxi(const char* t);
    void usb(const char* t);
    void usbTag(const char* t);
    void endTransport();
};

/* A PROTOCOL_LAYER or DAQ block inside a transport block fills the record hung on it. */
void Reader::beginNested(const char* name, tXCPProtocolLayer*& pl, tXCPDaqDescr*& daq)
{
    // When memory runs out the condition fails and the name falls through to the skip branch, so
    // the block is read past. A repeated block finds its record set and writes into the same one.
    if (is(name, "PROTOCOL_LAYER") && (pl || (pl = newRec<tXCPProtocolLayer>()))) {
        Tr.Nest = N_PL;
        Tr.Pl = pl;
    } else if (is(name, "DAQ") && (daq || (daq = newRec<tXCPDaqDescr>()))) {
        Tr.Nest = N_DAQ;
        Tr.Daq = daq;
    } else {
        Tr.S.Skip.push(name);
    }
}

/* The frame of a DAQ_LIST_CAN_ID or DAQ_LIST_USB_ENDPOINT entry: nested blocks skipped, "/end"
 * and any name end it. 1: the token is a field or tag of the entry. */
int Reader::entryFrame(const char* t)
{
    switch (Tr.Entry.frame(t)) {
    case Section::SKIPPED: return 0;
    // Clearing Nest hands the next token back to the transport block.
    case Section::END_NAME: Tr.Nest = N_NONE; return 0;
    case Section::BEGIN_NAME: Tr.Entry.Skip.push(t); return 0;
    default: break;
    }
    return Tr.Entry.mark(t) == -2 ? 1 : 0;   /* an include is not followed inside an entry */
}

void Reader::startEntry(int nest)
{
    Tr.Nest = nest;
    Tr.EntryPos = Tr.EntryTag = 0;
    Tr.Entry.clear();
}

/* Tokens of a nested PROTOCOL_LAYER / DAQ / buffer / endpoint; true when taken. */
bool Reader::nestedParsers(const char* t)
{
    int r;
    // N_CANID and N_DAQLISTEP have no case here: they give false, and the caller reads the entry
    // itself.
    switch (Tr.Nest) {
    case N_PL: r = A2L_XCPProtocolLayer(Tr.Pl, t); break;
    case N_DAQ: r = A2L_XCPDaq(Tr.Daq, t); break;
    case N_FLXBUF: {
        // The pool element is addressed by index at each token, since the array may move. The
        // initial buffers lie in D itself and can be held by pointer.
        tXCPFlxBuffer* b = Tr.PoolIdx >= 0 ? &D->FLX.PoolBuffers[Tr.PoolIdx] : Tr.Buf;
        r = A2L_XCPFlxBuffer(b, t, Tr.BufName);
        break;
    }
    case N_EP: {
        tXCPUsbAltSetting* a = D->USB.AltSetting;
        // An array endpoint is filled one past the count, in the zeroed element made by
        // growByOne(), and is counted when its block ends. A file that stops halfway leaves it
        // uncounted. For other endpoints a may be null, but then it is not used.
        tXCPUsbEndpoint* ep = Tr.EpArray == 1 ? &a->OutStim[a->nOutStim] : Tr.EpArray == 2 ? &a->InDaq[a->nInDaq] : Tr.Ep;
        r = A2L_XCPUsbEndpoint(ep, t, Tr.EpName);
        if (r == 1 || r == -1) {
            if (Tr.EpArray == 1)
                a->nOutStim++;
            else if (Tr.EpArray == 2)
                a->nInDaq++;
            Tr.EpArray = 0;
        }
        break;
    }
    default: return false;
    }
    if (r == 2)
        startInclude(State);
    else if (r != 0)
        Tr.Nest = N_NONE;
    // The token that ended the block is used up as well, so the caller must not look at it again.
    return true;
}

void Reader::endTransport()
{
    // State selects the array to trim and is therefore changed last. The USB arrays grow by single
    // elements and have no spare room.
    if (State == S_CAN)
        shrink(D->CAN.DaqListCanIds, D->CAN.nDaqListCanIds, Tr.Cap);
    else if (State == S_FLX)
        shrink(D->FLX.PoolBuffers, D->FLX.nPoolBuffers, Tr.Cap);
    State = S_IF;
}

enum CanTag { CT_NONE, CT_BC, CT_MASTER, CT_SLAVE, CT_BAUD, CT_SP, CT_BTL, CT_SJW, CT_RATE, CT_EDGE };

void Reader::can(const char* t)
{
    tXCPOnCAN& c = D->CAN;
    // Nested blocks come first, otherwise their "/end" would be seen by Tr.S and close XCP_ON_CAN.
    if (nestedParsers(t))
        return;
    if (Tr.Nest == N_CANID) {   /* inside DAQ_LIST_CAN_ID */
        tXCPDaqListCanId& e = c.DaqListCanIds[c.nDaqListCanIds - 1];
        if (!entryFrame(t))
            return;
        // After the list number comes VARIABLE, which stores identifier 0, or FIXED and a number:
        // "2 FIXED 256" gives DaqList 2 and CanId 256. EntryTag just says that the number is due.
        if (Tr.EntryPos == 0) {
            e.DaqList = (uint16_t)num(t);
            Tr.EntryPos = 1;
        } else if (Tr.EntryTag) {
            e.CanId = num(t);
            Tr.EntryTag = 0;
        } else if (is(t, "VARIABLE")) {
            e.CanId = 0;
        } else if (is(t, "FIXED")) {
            Tr.EntryTag = 1;
        }
        return;
    }
    int fr = Tr.S.frame(t);
    if (fr == Section::SKIPPED)
        return;
    // The end name is not compared; whatever follows "/end" closes the block.
    if (fr == Section::END_NAME)
        return endTransport();
    if (fr == Section::BEGIN_NAME) {
        if (is(t, "DAQ_LIST_CAN_ID")) {
            if (!grow(c.DaqListCanIds, c.nDaqListCanIds, Tr.Cap, 4)) {
                /* no room: the rest of the block is read at IF_DATA level */
                shrink(c.DaqListCanIds, c.nDaqListCanIds, Tr.Cap);
                State = S_IF;
                return;
            }
            startEntry(N_CANID);
            return;
        }
        return beginNested(t, c.ProtocolLayer, c.Daq);
    }
    if (Tr.Pos == 0) {
        c.Version = (uint16_t)num(t);
        Tr.Pos = 1;
        return;
    }
    // A pending tag takes this token as its value and is cleared after the switch. Without one the
    // default branch looks for a keyword and returns, so that a tag just set survives until the
    // next call.
    switch (Tr.Tag) {
    case CT_BC: c.IdBroadcast = num(t); break;
    case CT_MASTER: c.IdMaster = num(t); break;
    case CT_SLAVE: c.IdSlave = num(t); break;
    case CT_BAUD: c.Baudrate = num(t); break;
    case CT_SP: c.SamplePoint = (uint8_t)num(t); break;
    case CT_BTL: c.BtlCycles = (uint8_t)num(t); break;
    case CT_SJW: c.Sjw = (uint8_t)num(t); break;
    case CT_RATE: c.SampleRate = (uint32_t)A2L_CANSampleRate(t); break;
    case CT_EDGE: c.SyncEdge = (uint32_t)A2L_CANSampleRate(t); break;
    default: {
        static const struct {
            const char* Name;
            int         Tag;
        } tags[] = {{"CAN_ID_BROADCAST", CT_BC}, {"CAN_ID_MASTER", CT_MASTER}, {"CAN_ID_SLAVE", CT_SLAVE},
                    {"BAUDRATE", CT_BAUD},       {"SAMPLE_POINT", CT_SP},      {"BTL_CYCLES", CT_BTL},
                    {"SJW", CT_SJW},             {"SAMPLE_RATE", CT_RATE},     {"SYNC_EDGE", CT_EDGE}};
        if (int m = Tr.S.mark(t); m != -2) {
            if (m == 2)
                startInclude(State);
        } else if (is(t, "MAX_DLC_REQUIRED"))
            c.MaxDlcRequired = 1;
        else
            for (const auto& tg : tags)
                if (is(t, tg.Name))
                    Tr.Tag = tg.Tag;
        /* a bare DAQ_LIST_CAN_ID (no "/begin") is no tag: it and its numbers are ignored */
        return;
    }
    }
    Tr.Tag = CT_NONE;
}

void Reader::flx(const char* t)
{
    tXCPOnFLX& f = D->FLX;
    if (nestedParsers(t))
        return;
    int fr = Tr.S.frame(t);
    if (fr == Section::SKIPPED)
        return;
    if (fr == Section::END_NAME)
        return endTransport();
    if (fr == Section::BEGIN_NAME) {
        // Set for each nested block, so that an index left by an earlier POOL_BUFFER cannot send
        // the data of an initial buffer into the pool.
        Tr.PoolIdx = -1;
        if (is(t, "INITIAL_CMD_BUFFER") || is(t, "INITIAL_RES_ERR_BUFFER")) {
            bool cmd = is(t, "INITIAL_CMD_BUFFER");
            Tr.Buf = cmd ? &f.InitialCmd : &f.InitialResErr;
            Tr.BufName = cmd ? "INITIAL_CMD_BUFFER" : "INITIAL_RES_ERR_BUFFER";
            Tr.Nest = N_FLXBUF;
        } else if (is(t, "POOL_BUFFER")) {
            if (!grow(f.PoolBuffers, f.nPoolBuffers, Tr.Cap, 4)) {
                shrink(f.PoolBuffers, f.nPoolBuffers, Tr.Cap);
                State = S_IF;
                return;
            }
            Tr.PoolIdx = (int32_t)f.nPoolBuffers - 1;
            Tr.BufName = "POOL_BUFFER";
            Tr.Nest = N_FLXBUF;
        } else {
            beginNested(t, f.ProtocolLayer, f.Daq);
        }
        return;
    }
    if (Tr.Pos < 7) {
        switch (Tr.Pos) {
        case 0: f.Version = (uint16_t)num(t); break;
        case 1: f.T1Flx = (uint16_t)num(t); break;
        case 2: a2l::setStr(f.FibexFile, t); break;
        case 3: a2l::setStr(f.ClusterId, t); break;
        case 4: f.Nax = (uint8_t)num(t); break;
        case 5: f.HeaderType = (uint32_t)A2L_HeaderNax(t); break;
        default: f.PacketAlignment = (uint32_t)A2L_PacketAlignment(t); break;
        }
        Tr.Pos++;
        return;
    }
    // No keywords are read after the seven fields. An include needs action, and other words are
    // passed over.
    if (Tr.S.mark(t) == 2)
        startInclude(State);
}

void Reader::sxi(const char* t)
{
    tXCPOnSxI& x = D->SxI;
    if (nestedParsers(t))
        return;
    int fr = Tr.S.frame(t);
    if (fr == Section::SKIPPED)
        return;
    if (fr == Section::END_NAME)
        return endTransport();
    if (fr == Section::BEGIN_NAME) {
        return beginNested(t, x.ProtocolLayer, x.Daq);
    }
    /* positions: 0 version, 1 baud rate, 2 mode, 3 parity, 4 stop bits, 5 header, 6 checksum */
    if (Tr.Pos < 7) {
        switch (Tr.Pos) {
        case 0: x.Version = (uint16_t)num(t); break;
        case 1: x.Baudrate = num(t); break;
        case 2:
            x.Mode = (uint32_t)A2L_SxIMode(t);
            // Mode 0 goes on to position 3. Otherwise Pos is set to 4 and the increment below
            // makes it 5, so the next token is read as the header length.
            if (x.Mode != 0)
                Tr.Pos = 4;   /* synchronous: no parity and stop bits */
            break;
        case 3: x.Parity = (uint32_t)A2L_SxIParity(t); break;
        case 4: x.StopBits = (uint32_t)A2L_SxIStopBits(t); break;
        case 5: x.HeaderLen = (uint32_t)A2L_HeaderLen(t); break;
        default: x.Checksum = (uint32_t)A2L_SxIChecksum(t); break;
        }
        Tr.Pos++;
        return;
    }
    if (Tr.S.mark(t) == 2)
        startInclude(State);
}

enum UsbTag { UT_NONE, UT_ISD, UT_FIXED_IN, UT_FIXED_OUT };

/* An element of the USB tag section (after the positional fields, outside the list). */
void Reader::usbTag(const char* t)
{
    tXCPOnUSB& u = D->USB;
    if (int m = Tr.S.mark(t); m != -2) {
        if (m == 2)
            startInclude(State);
    } else if (is(t, "ALTERNATE_SETTING_NO")) {
        // Made once; a further ALTERNATE_SETTING_NO writes into the same record.
        if (!u.AltSetting && !(u.AltSetting = newRec<tXCPUsbAltSetting>())) {
            State = S_IF;
            return;
        }
        // InAlt is set after the record exists, so the code in usb() that runs under it can use
        // AltSetting without a null check.
        Tr.InAlt = Tr.AltNumber = true;
    }
}

template <typename T>
T* growByOne(T*& arr, uint32_t count)
{
    // Makes room for one zeroed element at index count and leaves raising the count to the caller.
    // On failure arr still points to the old array. The raw copy and zeroing suit plain records,
    // not types with constructors.
    void* n = realloc(arr, ((size_t)count + 1) * sizeof(T));
    if (!n)
        return nullptr;
    arr = static_cast<T*>(n);
    memset(static_cast<void*>(arr + count), 0, sizeof(T));
    return &arr[count];
}

void Reader::usb(const char* t)
{
    tXCPOnUSB& u = D->USB;
    if (nestedParsers(t))
        return;
    if (Tr.Nest == N_DAQLISTEP) {
        tXCPUsbAltSetting* a = u.AltSetting;
        tXCPUsbDaqListEP& e = a->DaqListEPs[a->nDaqListEPs - 1];
        if (!entryFrame(t))
            return;
        // The list number comes first, then optional pairs. "FIXED_IN 3" takes two calls: the tag
        // is stored, then 3 goes to FixedIn. The Given flags tell endpoint number 0 from a missing
        // one.
        if (Tr.EntryPos == 0) {
            e.DaqList = (uint16_t)num(t);
            Tr.EntryPos = 1;
        } else if (Tr.EntryTag == UT_FIXED_IN) {
            e.FixedIn = (uint8_t)num(t);
            e.FixedInGiven = 1;
            Tr.EntryTag = UT_NONE;
        } else if (Tr.EntryTag == UT_FIXED_OUT) {
            e.FixedOut = (uint8_t)num(t);
            e.FixedOutGiven = 1;
            Tr.EntryTag = UT_NONE;
        } else if (is(t, "FIXED_IN")) {
            Tr.EntryTag = UT_FIXED_IN;
        } else if (is(t, "FIXED_OUT")) {
            Tr.EntryTag = UT_FIXED_OUT;
        }
        return;
    }
    int fr = Tr.S.frame(t);
    if (fr == Section::SKIPPED)
        return;
    if (fr == Section::END_NAME)
        return endTransport();   /* "/end" is marked only outside the alternate-setting list */
    if (fr == Section::BEGIN_NAME) {
        tXCPUsbAltSetting* a = u.AltSetting;
        if (Tr.InAlt && (is(t, "OUT_EP_ONLY_STIM") || is(t, "IN_EP_ONLY_DAQ"))) {
            bool out = is(t, "OUT_EP_ONLY_STIM");
            // The count is not raised here but in nestedParsers() at the end of the endpoint,
            // since until then it is the index of the element being filled.
            if (!(out ? growByOne(a->OutStim, a->nOutStim) : growByOne(a->InDaq, a->nInDaq))) {
                Tr.S.Skip.push(t);
                return;
            }
            Tr.EpArray = out ? 1 : 2;
            Tr.EpName = out ? "OUT_EP_ONLY_STIM" : "IN_EP_ONLY_DAQ";
            Tr.Nest = N_EP;
        } else if (Tr.InAlt && is(t, "IN_EP_ONLY_EVSERV")) {
            Tr.Ep = &a->InEvServ;
            Tr.EpArray = 0;
            Tr.EpName = "IN_EP_ONLY_EVSERV";
            Tr.Nest = N_EP;
        } else if (Tr.InAlt && is(t, "DAQ_LIST_USB_ENDPOINT")) {
            if (!growByOne(a->DaqListEPs, a->nDaqListEPs)) {
                Tr.S.Skip.push(t);
                return;
            }
            // Counted at once, unlike the endpoints above, because the entry code addresses the
            // last counted element.
            a->nDaqListEPs++;
            startEntry(N_DAQLISTEP);
        } else if (Tr.InAlt) {
            // Inside the list PROTOCOL_LAYER and DAQ are not looked for; they are skipped like
            // unknown blocks.
            Tr.S.Skip.push(t);
        } else if (is(t, "OUT_EP_CMD_STIM") || is(t, "IN_EP_RESERR_DAQ_EVSERV")) {
            bool cmd = is(t, "OUT_EP_CMD_STIM");
            Tr.Ep = cmd ? &u.CmdEP : &u.ResEP;
            Tr.EpArray = 0;
            Tr.EpName = cmd ? "OUT_EP_CMD_STIM" : "IN_EP_RESERR_DAQ_EVSERV";
            Tr.Nest = N_EP;
        } else {
            beginNested(t, u.ProtocolLayer, u.Daq);
        }
        return;
    }
    if (Tr.Pos < 5) {
        switch (Tr.Pos) {
        case 0: u.Version = (uint16_t)num(t); break;
        case 1: u.VendorId = (uint16_t)num(t); break;
        case 2: u.ProductId = (uint16_t)num(t); break;
        case 3: u.Interface = (uint8_t)num(t); break;
        default: u.HeaderLen = (uint32_t)A2L_HeaderLen(t); break;
        }
        Tr.Pos++;
        return;
    }
    if (!Tr.InAlt)
        return usbTag(t);
    tXCPUsbAltSetting* a = u.AltSetting;
    if (Tr.AltNumber) {
        a->Number = (uint8_t)num(t);
        Tr.AltNumber = false;
        return;
    }
    if (Tr.Tag == UT_ISD) {
        // At most one character less than the array holds is copied, which leaves room for the
        // terminator.
        size_t n = strnlen(t, sizeof a->InterfaceString - 1);
        memcpy(a->InterfaceString, t, n);
        a->InterfaceString[n] = '\0';
        Tr.Tag = UT_NONE;
        return;
    }
    // The flag is set directly and not through mark(), so that "/end" is not taken here but
    // reaches the test on InEvServ below.
    if (is(t, "/begin")) {
        Tr.S.AfterBegin = true;
    } else if (is(t, "INTERFACE_STRING_DESCRIPTOR")) {
        Tr.Tag = UT_ISD;
    } else if (is(t, "/include")) {
        startInclude(State);
    } else if (a->InEvServ.TransferType != 0) {
        /* the list is complete: this token belongs to the USB tag section */
        Tr.InAlt = false;
        // The token is passed on and not dropped, as it may be the "/end" of XCP_ON_USB or another
        // ALTERNATE_SETTING_NO.
        usbTag(t);
    }
}

void Reader::token(char* t)
{
    // Gathers a quoted string in Str over several tokens and is true when it is complete; until
    // then the state does not change.
    auto str = [&]() { return A2L_QuotedString(Str, t) != 0; };
    switch (State) {
    case S_TOP:
        if (is(t, "/begin"))
            State = S_TOP_BEGIN;
        return;
    case S_TOP_BEGIN:
        if (is(t, "PROJECT")) {
            State = S_PRJ_NAME;
        } else {
            Skip.clear();
            Skip.push(t);
            State = S_TOP_SKIP;
        }
        return;
    case S_TOP_SKIP:
    case S_PRJ_SKIP:
    case S_MOD_SKIP:
    case S_IF_SKIP:
        // One branch serves four levels. Skip holds the open names, and when the last is closed
        // the state returns to the level where the block was met.
        Skip.feed(t);
        if (!Skip.active())
            State = State == S_TOP_SKIP ? S_TOP : State == S_PRJ_SKIP ? S_PRJ : State == S_MOD_SKIP ? S_MOD : S_IF;
        return;
    case S_PRJ_NAME: State = S_PRJ_LONGID; return;
    case S_PRJ_LONGID:
        if (str())
            State = S_PRJ;
        return;
    case S_PRJ: return level(t, S_PRJ_BEGIN, S_PRJ_END);
    case S_PRJ_BEGIN:
        Skip.clear();
        // A further module is read as long as no protocol layer with a nonzero version has been
        // found, so a first module without XCP data does not hide a later one.
        if (is(t, "MODULE") && D->ProtocolLayer.Version == 0) {
            State = S_MOD_NAME;
        } else if (is(t, "MODULE")) {
            State = S_DEAD;   /* its end never comes: the rest of the input is ignored */
        } else {
            Skip.push(t);
            State = S_PRJ_SKIP;
        }
        return;
    case S_PRJ_END: State = S_TOP; return;
    case S_MOD_NAME: State = S_MOD_LONGID; return;
    case S_MOD_LONGID:
        if (str())
            State = S_MOD;
        return;
    case S_MOD: return level(t, S_MOD_BEGIN, S_MOD_END);
    case S_MOD_BEGIN:
        if (is(t, "IF_DATA")) {
            State = S_IF_NAME;
        } else {
            Skip.clear();
            Skip.push(t);
            State = S_MOD_SKIP;
        }
        return;
    case S_MOD_END: State = S_PRJ; return;
    case S_IF_NAME:
        // Inside an IF_DATA of another name, blocks are skipped by way of Foreign. XCPplus has a
        // version number before its blocks, hence the extra state.
        Foreign = !is(t, "XCP") && !is(t, "XCPplus");
        State = is(t, "XCPplus") ? S_IF_VERSION : S_IF;
        return;
    case S_IF_VERSION:
        D->XCPplusVersion = (uint16_t)num(t);
        State = S_IF;
        return;
    case S_IF: return level(t, S_IF_BEGIN, S_IF_END);
    case S_IF_BEGIN:
        if (Foreign) {
            Skip.clear();
            Skip.push(t);
            State = S_IF_SKIP;
        } else if (is(t, "PROTOCOL_LAYER")) {
            State = S_PL;
        } else if (is(t, "DAQ")) {
            State = S_DAQ;
        } else if (is(t, "XCP_ON_UDP_IP") || is(t, "XCP_ON_TCP_IP")) {
            // Tr is not reset here, since the IP parser keeps its own position; this choice is the
            // one member of Tr that the block uses.
            Tr.Tag = is(t, "XCP_ON_TCP_IP");   /* which record, kept for the block */
            State = S_IP;
        } else if (is(t, "XCP_ON_CAN")) {
            enterTransport(S_CAN);
        } else if (is(t, "XCP_ON_FLX")) {
            enterTransport(S_FLX);
        } else if (is(t, "XCP_ON_SXI")) {
            enterTransport(S_SXI);
        } else if (is(t, "XCP_ON_USB")) {
            enterTransport(S_USB);
        } else {
            Skip.clear();
            Skip.push(t);
            State = S_IF_SKIP;
        }
        return;
    case S_IF_END:
        Foreign = false;
        State = S_MOD;
        return;
    case S_PL: return parserResult(A2L_XCPProtocolLayer(&D->ProtocolLayer, t));
    case S_DAQ: return parserResult(A2L_XCPDaq(&D->Daq, t));
    case S_IP: {
        tXCPOnIP* ip = Tr.Tag ? &D->TCP : &D->UDP;
        // Set before the call, because the parser picks the expected end name from it.
        ip->IsTCP = Tr.Tag ? 1 : 0;
        return parserResult(A2L_XCPOnIP(ip, t));
    }
    case S_CAN: return can(t);
    case S_FLX: return flx(t);
    case S_SXI: return sxi(t);
    case S_USB: return usb(t);
    case S_INCLUDE:
        if (A2L_QuotedString(Str, t)) {
            // Restored before the file is included, so that its first token meets the state that
            // was interrupted.
            State = IncludeReturn;
            include(Str);
        }
        return;
    case S_DEAD:
    default: return;
    }
}

} // namespace

// The caller owns the returned record. Null means no path, a file that could not be opened or no
// memory; a file that ends early still gives what was read up to there.
tXCPData* A2L_ReadXCPData(const char* path)
{
    if (!path)
        return nullptr;
    // The parsers and the string collector keep static state, which an earlier read may have left
    // in the middle of a block or string.
    A2L_XCPParseReset();
    a2l::quotedReset();

    auto rd = std::make_unique<Reader>();
    if (!rd->Src.open(path)) {
        LogErrF(EC_General, "open ASAP2 file %s: %s", path, Plat_OpenRegularWhy(errno));
        return nullptr;
    }
    rd->D = newRec<tXCPData>();
    if (!rd->D) {
        LogErrF(EC_General, "create XCP Data: %s", strerror(errno));
        return nullptr;
    }
    rd->Skip.clear();
    /* after a second MODULE nothing more is read: the remaining tokens are passed over */
    rd->Src.run([&](char* t) { rd->token(t); });
    /* a file that ended inside a block leaves its arrays at their growth size: trim them */
    tXCPData* d = rd->D;
    uint32_t cap = 0;
    shrink(d->CAN.DaqListCanIds, d->CAN.nDaqListCanIds, cap);
    shrink(d->FLX.PoolBuffers, d->FLX.nPoolBuffers, cap);
    // A file that ended inside a block has left the parsers there; this drops the position before
    // anyone else uses them.
    A2L_XCPParseReset();
    return d;
}
