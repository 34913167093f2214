/*
 * The XCP session of one ECU: connect, read the DAQ properties, program the DAQ lists, start
 * and stop acquisition, and the error handling (pre-action, action) of every failed command.
 * Driven once per cycle from XCP_In; no allocation, lock or file access.
 */
#include "core/Core.h"
#include "xcp/master/xcpMasterInt.h"
#include "xcp/protocol/XCPStore.h"

#include <cstdio>
#include <cstring>

namespace {

// Command codes as they stand in the first byte of a command packet. The same value indexes
// CmdSupported, so a code the ECU refused as unknown is found again by the code itself.
enum {
    CONNECT = 0xFF, SYNCH = 0xFC, CLEAR_DAQ_LIST = 0xE3, SET_DAQ_PTR = 0xE2, WRITE_DAQ = 0xE1,
    SET_DAQ_LIST_MODE = 0xE0, START_STOP_DAQ_LIST = 0xDE, START_STOP_SYNCH = 0xDD,
    GET_DAQ_PROCESSOR_INFO = 0xDA, GET_DAQ_RESOLUTION_INFO = 0xD9, GET_DAQ_LIST_INFO = 0xD8,
    GET_DAQ_EVENT_INFO = 0xD7, FREE_DAQ = 0xD6, ALLOC_DAQ = 0xD5, ALLOC_ODT = 0xD4, ALLOC_ODT_ENTRY = 0xD3
};
// Error codes from the first data byte of a 0xFE packet. ERR_TIMEOUT also arises locally: send
// puts it into a response it builds itself when a command could not be queued.
enum { ERR_CMD_SYNCH = 0x00, ERR_TIMEOUT = 0x01, ERR_CMD_UNKNOWN = 0x20, ERR_OUT_OF_RANGE = 0x22 };

// Goes through memcpy because the 16-bit fields of a response may start at odd addresses, such as
// Data + 1, where a direct uint16_t access is not allowed on every platform.
uint16_t rd16(tXCPProtocol* p, const uint8_t* b)
{
    uint16_t v;
    memcpy(&v, b, 2);
    return XCPProt_Swap16(p, v);
}

// Returns the number of bytes written, so callers can build a parameter block with n += put16(p, b
// + n, v). The caller must leave room for them in b.
int put16(tXCPProtocol* p, uint8_t* b, uint16_t v)
{
    v = XCPProt_Swap16(p, v);
    memcpy(b, &v, 2);
    return 2;
}

int put32(tXCPProtocol* p, uint8_t* b, uint32_t v)
{
    v = XCPProt_Swap32(p, v);
    memcpy(b, &v, 4);
    return 4;
}

// cmd points at the whole command with its code first and cmdLen counts that code, so the
// parameters are cmd + 1 with cmdLen - 1 bytes. Origins other than 2 and 3 get no report.
void report(int ecu, int origin, int msgId, const uint8_t* cmd, int cmdLen, int result)
{
    if (origin == 2 || origin == 3)
        XCP_GUI_SendCmdReport(msgId, ecu, cmd[0], cmd + 1, cmdLen - 1, result);
}

// The counters limit repetitions and are indexed by pre-action. They start again from zero after a
// positive answer and when the error handling finishes.
void clearCounters(tXCPECU& e)
{
    for (int& c : e.ErrCounters)
        c = 0;
}

// Moves the command state: 0 is idle, 2 waits for an answer, 32 and 33 take up an error, 34 waits
// for a pre-action delay, 35 waits for the answer to SYNCH, 37 is done and -1 gives the session
// up. Declared ahead because send calls it; its own repetitions go through SendCmd and not send,
// so the two do not recurse.
void handle(int ecu, int origin, const tXCPPacket& res, const tXCPPacket& cmd, bool timedOut);

/* Sends one command of the sequence. A command that could not even be queued is handled as
 * its own time-out at once; one queued but not sent times out in the protocol layer. */
int send(int ecu, int origin, int code, const uint8_t* par, int n)
{
    tXCPECU& e = XCPMod.ECU[ecu];
    int      rv = SendCmd(e.Prot, origin, code, par, n);
    if (rv == 0) {
        e.CmdState = 2;
        return 0;
    }
    if (origin == 2) {
        uint8_t c = (uint8_t)code;
        XCP_GUI_SendCmdReport(0x1300, ecu, c, par, n, rv);
    }
    // The command is queued although not sent, so it counts as outstanding and its time-out
    // arrives later through GetResponse.
    if (rv == -2) {
        e.CmdState = 2;
        return rv;
    }
    e.CmdState = 0;
    // The time-out is handled with a made-up pair: the command as it would have been sent, and an
    // error packet 0xFE with ERR_TIMEOUT as its one data byte. From here on it takes the same path
    // as a real one.
    tXCPPacket c{}, r{};
    c.Pid = (uint8_t)code;
    c.Count = (uint8_t)(n > 255 ? 255 : n);
    if (n > 0)
        memcpy(c.Data, par, c.Count);
    r.Pid = 0xFE;
    r.Count = 1;
    r.Data[0] = ERR_TIMEOUT;
    handle(ecu, origin, r, c, true);
    return rv;
}


// Chooses what follows the list queries: state 38 walks the events from index 0, while an ECU
// without events goes straight to 40, where the collected information is reported.
void onEvents(tXCPECU& e)
{
    if (e.Prot->nEvents > 0) {
        e.StepCounter = 0;
        e.SessionState = 38;
    } else {
        e.SessionState = 40;
    }
}

/* The next list from index k on that the ECU allocates dynamically, or the list count. */
int nextDynList(tXCPECU& e, int k)
{
    // k and the result are indexes into L, not list numbers. With lists numbered 0 to 3 and MinDaq
    // 2, a search from 0 gives 2, one from 3 gives 3, and one from 4 gives 4, the list count,
    // meaning none is left.
    auto& L = xcpm::lists(e).L;
    for (; k < (int)L.size(); k++)
        if (L[k].Number >= e.Prot->MinDaq)
            break;
    return k;
}

// Rewinds a list to its first ODT, first entry and first byte, so that programming it again starts
// from the beginning. The State fields of the list and its ODTs stay as they are.
void clearProgress(xcpm::DaqList& l)
{
    l.CurOdt = 0;
    for (auto& o : l.Odts) {
        o.EntryIdx = 0;
        for (auto& en : o.Entries)
            en.Written = 0;
    }
}

// Holds back the "programmed" report of state 62 while the storage still works. Without storage,
// with SaveMode 0, with SaveCtrl 2 or without a handle there is nothing to wait for.
bool storageBusy(tXCPECU& e)
{
    if (!e.Storage || e.Storage->SaveMode == 0 || e.Storage->SaveCtrl == 2 || !e.Storage->Handle)
        return false;
    return XCPStore_WaitIdle(-1) > 0;
}

// Appends one line to txt if the two values differ. line must hold exactly two %u, the master's
// value first. When txt is full the text is cut off, but any is still set, so the warning is not
// lost.
void compareBits(char* txt, size_t sz, bool& any, const char* line, unsigned held, unsigned got)
{
    if (held == got)
        return;
    size_t n = strlen(txt);
    if (n < sz)
        snprintf(txt + n, sz - n, line, held, got);
    any = true;
}

// The comparisons must run before the fields are overwritten, or the master's old values would be
// gone. A mismatch only leads to a warning: the ECU's values are taken over in any case and steer
// the commands that follow.
void takeProcessorInfo(int ecu, tXCPECU& e, const tXCPPacket& r)
{
    tXCPProtocol* p = e.Prot;
    char          txt[1024];
    snprintf(txt, sizeof txt, "XCP: ECU #%d - Detected Processor info mismatch:", ecu);
    bool    any = false;
    uint8_t props = r.Data[0], key = r.Data[6];
    // The index is the bit number in the properties byte. With 0x01 held and 0x11 received only
    // bit 4 differs, which gives "TimeStamp Support (Master: 0 Slave: 1)".
    static const char* const propLines[8] = {
        "\n\tConfig type (Master: %u Slave: %u)", "\n\tPrescaler Support (Master: %u Slave: %u)",
        "\n\tResume Support (Master: %u Slave: %u)", "\n\tBitStim Support (Master: %u Slave: %u)",
        "\n\tTimeStamp Support (Master: %u Slave: %u)", "\n\tPID Offset Support (Master: %u Slave: %u)",
        "\n\tOverload_MSB (Master: %u Slave: %u)", "\n\tOverload_Event (Master: %u Slave: %u)"};
    for (int b = 7; b >= 0; b--)
        compareBits(txt, sizeof txt, any, propLines[b], (p->DaqFlags >> b) & 1u, (props >> b) & 1u);
    // The key byte holds the identity field type in bits 6 and 7, the address extension flags in
    // bits 5 and 4 and the optimisation type in bits 0 to 3.
    compareBits(txt, sizeof txt, any, "\n\tIdentity Field Type (Master: %u Slave: %u)", p->DaqOptions >> 6, key >> 6);
    compareBits(txt, sizeof txt, any, "\n\tAddress Extension DAQ (Master: %u Slave: %u)", (p->DaqOptions >> 5) & 1u,
                (key >> 5) & 1u);
    compareBits(txt, sizeof txt, any, "\n\tAddress Extension ODT (Master: %u Slave: %u)", (p->DaqOptions >> 4) & 1u,
                (key >> 4) & 1u);
    compareBits(txt, sizeof txt, any, "\n\tOptimisation Type (Master: %u Slave: %u)", p->DaqOptions & 15u, key & 15u);
    p->DaqFlags = props;
    p->DaqOptions = key;
    p->MaxDaq = rd16(p, r.Data + 1);
    p->MaxEventChannel = rd16(p, r.Data + 3);
    p->MinDaq = r.Data[5];
    if (any)
        LogWarnF(EC_General, "%s\n", txt);
}

// Works like takeProcessorInfo: compare first, then take over the ECU's values whether they match
// or not.
void takeResolutionInfo(int ecu, tXCPECU& e, const tXCPPacket& r)
{
    tXCPProtocol* p = e.Prot;
    char          txt[1024];
    snprintf(txt, sizeof txt, "XCP: ECU #%d - Detected Resolution info mismatch:", ecu);
    bool     any = false;
    uint8_t  ts = r.Data[4];
    // The response and TimestampMode pack the same three values differently. The response has size
    // in bits 0-2, fixed in bit 3 and unit in bits 4-7; TimestampMode has size in bits 0-2, unit
    // in bits 3-6 and fixed in bit 7. A received 0x3C means size 4, fixed 1, unit 3 and is stored
    // as 0x9C.
    unsigned unit = ts >> 4, fixed = (ts >> 3) & 1u, size = ts & 7u;
    compareBits(txt, sizeof txt, any, "\n\tEntry Size Granularity DAQ (Master: %u Slave: %u)", p->GranularityDaq, r.Data[0]);
    compareBits(txt, sizeof txt, any, "\n\tMax Entry Size DAQ (Master: %u Slave: %u)", p->MaxOdtEntrySizeDaq, r.Data[1]);
    compareBits(txt, sizeof txt, any, "\n\tEntry Size Granularity STIM (Master: %u Slave: %u)", p->GranularityStim,
                r.Data[2]);
    compareBits(txt, sizeof txt, any, "\n\tMax Entry Size STIM (Master: %u Slave: %u)", p->MaxOdtEntrySizeStim, r.Data[3]);
    compareBits(txt, sizeof txt, any, "\n\tTimeStamp Unit (Master: %u Slave: %u)", (p->TimestampMode >> 3) & 15u, unit);
    compareBits(txt, sizeof txt, any, "\n\tTimeStamp Fixed (Master: %u Slave: %u)", p->TimestampMode >> 7, fixed);
    compareBits(txt, sizeof txt, any, "\n\tTimeStamp Size (Master: %u Slave: %u)", p->TimestampMode & 7u, size);
    p->GranularityDaq = r.Data[0];
    // A value of 1 here switches the later allocation and writing of the lists to one ODT entry
    // per byte, so it must be known before state 55 counts the entries.
    p->MaxOdtEntrySizeDaq = r.Data[1];
    p->GranularityStim = r.Data[2];
    p->MaxOdtEntrySizeStim = r.Data[3];
    p->TimestampMode = (uint8_t)(size | (unit << 3) | (fixed << 7));
    p->TimestampTicks = rd16(p, r.Data + 5);
    if (any)
        LogWarnF(EC_General, "%s\n", txt);
}

/* The session state's reaction to a positive response of the command it waits for. */
void positive(int ecu, tXCPECU& e, const tXCPPacket& r, int code)
{
    tXCPProtocol* p = e.Prot;
    auto&         L = xcpm::lists(e).L;
    const int     st = e.SessionState;
    // Most states move on only for the command they wait for. A positive answer to another command
    // leaves the session state unchanged.
    auto          is = [&](int c) { return code == c; };
    switch (st) {
    case 0: case 2: case 41: case 64: case 80: case 83:
        break;
    case 1:
        if (is(CONNECT)) {
            uint8_t basic = r.Data[1];
            // Bits 0-2 of the basic mode move to bits 4-6 and bit 6 moves to bit 7, so 0x41
            // becomes 0x90. Bit 0 is the byte order in XCP, which is why CommMode is set before
            // rd16 decodes the DTO size below.
            p->CommMode = (uint8_t)(((basic & 7u) << 4) | ((basic & 0x40u) ? 0x80u : 0u));
            // A zero size in the answer is ignored and the value already held stays; the DTO size
            // below is treated the same way.
            if (r.Data[2])
                p->MaxCto = r.Data[2];
            if (uint16_t d = rd16(p, r.Data + 3))
                p->MaxDto = d;
            e.SessionState = 2;
        }
        break;
    case 16:
        if (is(FREE_DAQ))
            e.SessionState = 19;
        break;
    case 18:
        if (is(CLEAR_DAQ_LIST)) {
            // StepCounter is the list just cleared. With three lists, states 17 and 18 alternate
            // until the counter reaches 3, then the sequence goes on at 19.
            e.StepCounter++;
            e.SessionState = e.StepCounter < p->nDaqLists ? 17 : 19;
        }
        break;
    case 20: case 21: case 22: case 23: case 24:
        e.SessionState = 32;
        break;
    case 33:
        if (is(GET_DAQ_PROCESSOR_INFO)) {
            takeProcessorInfo(ecu, e, r);
            e.SessionState = 34;
        }
        break;
    case 35:
        if (is(GET_DAQ_RESOLUTION_INFO)) {
            takeResolutionInfo(ecu, e, r);
            e.SessionState = 42;
        }
        break;
    case 37:
        if (is(GET_DAQ_LIST_INFO)) {
            if (e.StepCounter < p->nDaqLists) {
                tXCPDaqList& d = p->DaqLists[e.StepCounter];
                // Only the low four property bits come from the ECU, the high four keep the
                // configured value: 0xA5 held and 0x03 received give 0xA3.
                d.Properties = (uint8_t)((d.Properties & 0xF0u) | (r.Data[0] & 0x0Fu));
                d.MaxOdt = r.Data[1];
                d.MaxOdtEntries = r.Data[2];
                d.FixedEvent = rd16(p, r.Data + 3);
            }
            e.StepCounter++;
            e.SessionState = e.StepCounter < p->nDaqLists ? 36 : 43;
        }
        break;
    case 39:
        if (is(GET_DAQ_EVENT_INFO)) {
            if (e.StepCounter < p->nEvents) {
                tXCPEvent& ev = p->Events[e.StepCounter];
                // The direction sits in bits 2 and 3, so 0x0C gives 3. Data[2], the length of the
                // event name in XCP, is skipped.
                ev.Direction = (r.Data[0] >> 2) & 3u;
                ev.MaxDaqList = r.Data[1];
                ev.TimeCycle = r.Data[3];
                ev.TimeUnit = r.Data[4];
                ev.Priority = r.Data[5];
            }
            e.StepCounter++;
            e.SessionState = e.StepCounter < p->nEvents ? 38 : 40;
        }
        break;
    case 51:
        if (is(SET_DAQ_PTR))
            e.SessionState = 57;
        break;
    case 52:
    case 54: {
        if (!(st == 52 ? is(ALLOC_DAQ) : is(ALLOC_ODT)))
            break;
        // After ALLOC_DAQ (52) the search includes the current index, after ALLOC_ODT (54) it
        // starts behind the list just served.
        int k = nextDynList(e, st == 52 ? e.StepCounter : e.StepCounter + 1);
        if (k < (int)L.size()) {
            e.StepCounter = (uint16_t)k;
            e.SessionState = 53;
        } else {
            // All dynamic lists have their ODTs, so a second pass from the first dynamic list
            // allocates the entries. XCP wants this order: ALLOC_DAQ, then all ALLOC_ODT, then all
            // ALLOC_ODT_ENTRY. Mixing the passes would earn a sequence error from the ECU.
            k = nextDynList(e, 0);
            e.StepCounter = (uint16_t)k;
            if (k < (int)L.size()) {
                L[k].CurOdt = 0;
                e.SessionState = 55;
            } else {
                e.SessionState = 49;
            }
        }
        break;
    }
    case 56:
        if (is(ALLOC_ODT_ENTRY) && e.StepCounter < L.size()) {
            xcpm::DaqList& l = L[e.StepCounter];
            // CurOdt counts the ODTs of the list whose entries are allocated. After the last one
            // the next dynamic list follows, and after the last list state 49 rewinds the progress
            // and starts writing.
            if (++l.CurOdt >= l.Odts.size()) {
                int k = nextDynList(e, e.StepCounter + 1);
                e.StepCounter = (uint16_t)k;
                if (k < (int)L.size()) {
                    L[k].CurOdt = 0;
                    e.SessionState = 55;
                } else {
                    e.SessionState = 49;
                }
            } else {
                e.SessionState = 55;
            }
        }
        break;
    case 58:
        if (is(WRITE_DAQ) && e.StepCounter < L.size()) {
            xcpm::DaqList& l = L[e.StepCounter];
            xcpm::Odt&     o = l.Odts[l.CurOdt];
            if (o.EntryIdx < o.Entries.size()) {
                xcpm::OdtEntry& en = o.Entries[o.EntryIdx];
                // Progress counts only after the ECU has confirmed it. A 4-byte entry is finished
                // by one WRITE_DAQ normally, but takes four when the ECU allows one byte per
                // entry, with Written going from 1 to 4.
                en.Written = (uint8_t)(en.Written + (p->MaxOdtEntrySizeDaq == 1 ? 1 : en.Size));
                if (en.Written >= en.Size)
                    o.EntryIdx++;
            }
            // Skips empty entries before deciding whether the ODT is complete. If an ODT ended in
            // such entries and they were left for state 57, that state would find nothing to write
            // and go to the failure state 63.
            while (p->MaxOdtEntrySizeDaq == 1 && o.EntryIdx < o.Entries.size() && o.Entries[o.EntryIdx].Size == 0)
                o.EntryIdx++;
            if (o.EntryIdx < o.Entries.size()) {
                // Within one ODT the ECU advances its DAQ pointer after each WRITE_DAQ, so the
                // next entry needs no SET_DAQ_PTR. A new ODT or list does, and therefore goes
                // through state 50.
                e.SessionState = 57;
                break;
            }
            o.State = 2;
            if (++l.CurOdt < l.Odts.size()) {
                e.SessionState = 50;
                break;
            }
            l.State = 2;
            if (++e.StepCounter < L.size()) {
                clearProgress(L[e.StepCounter]);
                e.SessionState = 50;
            } else {
                // Everything is written, so the counter returns to the first list for the mode and
                // select commands of states 59 to 62.
                e.StepCounter = 0;
                e.SessionState = 59;
            }
        }
        break;
    case 60:
        if (is(SET_DAQ_LIST_MODE))
            e.SessionState = 61;
        break;
    case 62:
        if (is(START_STOP_DAQ_LIST)) {
            if (e.StepCounter < L.size()) {
                // The answer carries the first PID of the list. StepCounter still means the list
                // of the command, so it may advance only after this.
                L[e.StepCounter].FirstPid = r.Data[0];
                L[e.StepCounter].State = 3;
            }
            e.StepCounter++;
            // After the last list the state stays 62, where transmit checks the closing conditions
            // and reports success.
            if (e.StepCounter < L.size())
                e.SessionState = 59;
        }
        break;
    case 66:
        if (is(START_STOP_SYNCH)) {
            XCP_GUI_SendDAQState(ecu, "started");
            e.AcqStartTime = SysGetTime();
            e.TimeLastDTO = 0;
            e.SessionState = 80;
        }
        break;
    case 82:
        if (is(START_STOP_SYNCH)) {
            XCP_GUI_SendDAQState(ecu, "stopped");
            e.SessionState = 83;
        }
        break;
    default:
        LogErrF(EC_Sim, "XCP Rx Session status error (%#x) ???", (unsigned)st);
        break;
    }
}

/* Session state of a failed command that the error handling continues from; -1: no row. */
int failRow(int st, int code, int err)
{
    // Maps a refusal to the state to go on from. Missing optional information is skipped, for
    // example error 0x22 in state 37 leads to 43, while other errors there lead to 47. A refused
    // programming command leads to 63. An unknown FREE_DAQ leads to 17, which clears the lists one
    // by one instead. A refusal of a command the state does not wait for returns the state itself,
    // so the error is still handled.
    bool unknown = err == ERR_CMD_UNKNOWN, unknownOrRange = unknown || err == ERR_OUT_OF_RANGE;
    switch (st) {
    case 16: return code == FREE_DAQ ? (unknown ? 17 : 31) : st;
    case 33: return code == GET_DAQ_PROCESSOR_INFO ? (unknown ? 34 : 47) : st;
    case 35: return code == GET_DAQ_RESOLUTION_INFO ? (unknownOrRange ? 42 : 47) : st;
    case 37: return code == GET_DAQ_LIST_INFO ? (unknownOrRange ? 43 : 47) : st;
    case 39: return code == GET_DAQ_EVENT_INFO ? (unknownOrRange ? 40 : 47) : st;
    case 51: return code == SET_DAQ_PTR ? 63 : st;
    case 52: case 54: return code == ALLOC_DAQ || code == ALLOC_ODT ? 63 : st;
    case 56: return code == ALLOC_ODT_ENTRY ? 63 : st;
    case 58: return code == WRITE_DAQ ? 63 : st;
    case 60: return code == SET_DAQ_LIST_MODE ? 63 : st;
    case 62: return code == START_STOP_DAQ_LIST ? 63 : st;
    default: return -1;
    }
}

void fallBack(tXCPECU& e)
{
    // Returns to the nearest resting point: 0 if not yet connected, 80 during acquisition with its
    // times started afresh, otherwise 2, so that an established connection is kept.
    if (e.SessionState < 2) {
        e.SessionState = 0;
    } else if (e.SessionState > 79) {
        e.SessionState = 80;
        e.AcqStartTime = SysGetTime();
        e.TimeLastDTO = 0;
    } else {
        e.SessionState = 2;
    }
}

/* Action of the error table; leaves the command state at 2 (repeated) or 37 (done). */
void carryOut(int ecu, int origin, tXCPECU& e, bool wasError)
{
    const uint8_t* fc = e.FailedCmd;
    const int      fl = e.FailedLen;
    switch (e.Action) {
    case 1:
        LogErrF(EC_General, "XCP: %s", XCP_ErrorText(e.FailedCode));
        e.CmdState = 37;
        report(ecu, origin, 0x2000, fc, fl, e.FailedCode);
        break;
    case 6:
    case 7: {
        int  pre = e.PreAction >= 0 && e.PreAction < XCP_N_ERRCOUNTERS ? e.PreAction : 0;
        int  limit = e.Action == 6 ? e.Repeat2xMax : e.RepeatNxMax;
        // The count goes up before the comparison. With pre-action 0 or 1 and a limit of 2, the
        // first and second failures send the command again and the third gives up and falls back.
        if (++e.ErrCounters[pre] > limit) {
            fallBack(e);
            e.CmdState = 37;
            report(ecu, origin, 0x1300, fc, fl, e.FailedCode);
        } else if (wasError) {
            if (origin == 2)
                XCP_GUI_SendCmdReport(0x1400, ecu, fc[0], fc + 1, fl - 1, e.FailedCode);
            /* the command that failed goes out again, not the SYNCH of a pre-action */
            if (SendCmd(e.Prot, origin, fc[0], fc + 1, fl - 1) == -4) {
                // Only -4 gives up at once. After other results the command counts as outstanding,
                // and its answer or time-out decides.
                report(ecu, origin, 0x1300, fc, fl, -4);
                fallBack(e);
                e.CmdState = 37;
            } else {
                e.CmdState = 2;
            }
        } else {
            e.CmdState = 37;
        }
        break;
    }
    case 8:
        LogErrF(EC_General, "XCP: Restarting Session");
        e.SessionState = 0;
        e.CmdState = 37;
        break;
    case 9:
        LogErrF(EC_General, "XCP: Session Terminated");
        e.SessionState = 0;
        e.CmdState = 37;
        break;
    default:
        e.CmdState = 37;
        break;
    }
}

/* Command states -1 and 37 end the error handling. */
void finish(int ecu, int origin, tXCPECU& e)
{
    // The order matters: -1 resets the session and becomes 37, which the next test then turns into
    // idle. Command states 2, 34 and 35 pass through untouched because their repetition, delay or
    // SYNCH is still running.
    if (e.CmdState == -1) {
        e.CmdState = 37;
        e.SessionState = 0;
        report(ecu, origin, 0x2000, e.FailedCmd, e.FailedLen, e.FailedCode);
    }
    if (e.CmdState == 37) {
        e.CmdState = 0;
        clearCounters(e);
    }
}

/* Pre-action of command state 33. */
void preAction(int ecu, int origin, tXCPECU& e)
{
    // Pre-action 0 goes straight to the action, 1 waits first, and 2 to 6 synchronise with SYNCH
    // first. 7 to 11 end the handling without an action, and a value outside 0 to 11 gives the
    // session up.
    int pre = e.PreAction;
    if (pre > 11 || pre < 0) {
        e.CmdState = -1;
    } else if (pre == 0) {
        e.CmdState = 38;
        carryOut(ecu, origin, e, true);
    } else if (pre == 1) {
        e.Wait->Duration = XCPProt_Timeout(e.Prot, 7);
        e.Wait->Start = SysGetTime();
        // XCP_Session polls this timer while the command state is 34. A cleared flag in that state
        // means a cancelled wait and ends the session, so the flag must be set together with the
        // state.
        e.Wait->Flag = 1;
        e.CmdState = 34;
    } else if (pre <= 6) {
        if (++e.ErrCounters[pre] > e.Repeat2xMax) {
            e.CmdState = -1;
        } else {
            e.Wait->Flag = 0;
            int rv = SendCmd(e.Prot, origin, SYNCH, nullptr, 0);
            if (rv != 0 && origin == 2)
                XCP_GUI_SendCmdReport(0x1300, ecu, SYNCH, nullptr, 0, rv);
            e.CmdState = rv == -4 ? -1 : 35;
        }
    } else {
        e.CmdState = 37;
    }
}

void handle(int ecu, int origin, const tXCPPacket& res, const tXCPPacket& cmd, bool timedOut)
{
    tXCPECU&   e = XCPMod.ECU[ecu];
    const bool isErr = res.Pid == 0xFE;
    // err is 0 for a positive answer too, the same value as ERR_CMD_SYNCH, so isErr must be tested
    // along with it.
    const int  err = isErr ? res.Data[0] : 0;
    bool       handling = false;

    if (origin == 2) {
        uint8_t b[256];
        b[0] = res.Pid;
        memcpy(b + 1, res.Data, res.Count);
        XCP_GUI_SendCmdReport(0x1100, ecu, cmd.Pid, b, res.Count + 1, err);
    }
    auto remember = [&] {
        // The command is copied, code first, because the packets belong to the caller's loop while
        // a repetition after a delay or SYNCH may come cycles later.
        e.FailedCmd[0] = cmd.Pid;
        memcpy(e.FailedCmd + 1, cmd.Data, cmd.Count);
        e.FailedLen = cmd.Count + 1;
        e.FailedCode = err;
        e.FailedOrigin = origin;
    };
    // A time-out starts the error handling from any command state but 35, and the session state is
    // kept. In 35 the SYNCH itself got no answer, which the branch for that state handles.
    if (timedOut && e.CmdState != 35) {
        remember();
        e.CmdState = 32;
        handling = true;
    } else if (e.CmdState == 2 || e.CmdState == 3) {
        e.CmdState = 16;
        if (isErr) {
            // transmit asks this table before the optional queries, so a command the ECU does not
            // know is not sent again by those states.
            if (err == ERR_CMD_UNKNOWN)
                e.Prot->CmdSupported[cmd.Pid] = 0;
            int row = failRow(e.SessionState, cmd.Pid, err);
            /* the lists fail on the ECU's refusal: which command it refused, and why */
            if (row == 63)
                LogWarnF(EC_General, "XCP: ECU #%d refused command 0x%02X while the DAQ lists were programmed: %s",
                         ecu, (unsigned)cmd.Pid, XCP_ErrorText(err));
            if (row >= 0) {
                remember();
                // The state is moved before the action runs, because the action may replace it,
                // with 0 on a restart or through fallBack when the repetitions are used up.
                e.SessionState = row;
                e.CmdState = 32;
                handling = true;
            } else {
                e.CmdState = 0;   /* the session state ignores a negative answer */
            }
        } else {
            /* a positive answer ends the error handling of a repeated command */
            e.CmdState = 0;
            clearCounters(e);
            positive(ecu, e, res, cmd.Pid);
        }
    } else if (e.CmdState == 35) {
        // XCP answers SYNCH with an error packet of code 0x00, so this "error" is the expected
        // success. A time-out also goes on to the action, whose counter limits the repetitions.
        // Other answers leave the state at 35, still waiting.
        if (e.PreAction < 2 || e.PreAction > 6)
            e.CmdState = -1;
        else if (isErr && (err == ERR_CMD_SYNCH || err == ERR_TIMEOUT)) {
            e.CmdState = 38;
            carryOut(ecu, origin, e, true);
        }
        finish(ecu, origin, e);
        return;
    } else if (e.CmdState != 33 && e.CmdState != 16) {
        // An answer arriving with no command outstanding, as in command state 0 or 34, ends the
        // session: finish turns -1 into session state 0.
        e.CmdState = -1;
        finish(ecu, origin, e);
        return;
    }
    if (!handling)
        return;
    // PreAction and Action must both be stored before preAction runs, since pre-action 0 carries
    // the action out within the same call. The first parameter byte goes into the lookup as well,
    // or 0 if the command has none.
    int action = 1;
    e.PreAction = XCPProt_ErrorAction(e.Prot, err, cmd.Pid, cmd.Count > 0 ? cmd.Data[0] : 0, &action);
    e.Action = action;
    e.CmdState = 33;
    preAction(ecu, origin, e);
    finish(ecu, origin, e);
}

// Takes one step of the sequence and sends at most one command. States that only choose the next
// one change SessionState and continue in the next cycle.
void transmit(int ecu, tXCPECU& e, int origin)
{
    tXCPProtocol* p = e.Prot;
    auto&         L = xcpm::lists(e).L;
    uint8_t       b[16];
    int           n = 0;
    auto          sup = [&](int c) { return p->CmdSupported[c] != 0; };
    // The state must change before send: a command that cannot be queued runs the whole error
    // handling inside send, and setting the state afterwards would overwrite the one it chose. b
    // and n are captured by reference, so the parameters must be complete before the call.
    auto          go = [&](int next, int code) {
        e.SessionState = next;
        send(ecu, origin, code, b, n);
    };
    switch (e.SessionState) {
    case 0: case 1: case 2: case 16: case 18: case 20: case 22: case 24: case 33: case 35: case 37: case 39:
    case 41: case 51: case 52: case 54: case 56: case 58: case 60: case 64: case 66: case 80: case 82: case 83:
        break;
    case 17:
        if (e.StepCounter >= p->nDaqLists) {
            e.SessionState = 19;
            break;
        }
        // The first parameter byte is reserved in XCP; it puts the 16-bit list number at an even
        // offset of the packet.
        b[n++] = 0;
        n += put16(p, b + n, e.StepCounter);
        go(18, CLEAR_DAQ_LIST);
        break;
    case 19: case 21: case 23:
        /* no dedicated transport buffers to assign on the transports built here */
        e.SessionState = 32;
        break;
    case 31:
        // A result of -1 reports failure, 0 in state 62 reports success.
        XCP_GUI_SendDAQProgrammed(ecu, -1);
        e.SessionState = 2;
        break;
    case 32:
        if (sup(GET_DAQ_PROCESSOR_INFO))
            go(33, GET_DAQ_PROCESSOR_INFO);
        else
            e.SessionState = 34;
        break;
    case 34:
        if (sup(GET_DAQ_RESOLUTION_INFO))
            go(35, GET_DAQ_RESOLUTION_INFO);
        else if (p->nDaqLists > 0) {
            e.StepCounter = 0;
            e.SessionState = 36;
        } else
            onEvents(e);
        break;
    case 36:
        // Support is asked again for each list, since a refusal of the previous query may have
        // cleared the entry.
        if (e.StepCounter < p->nDaqLists && sup(GET_DAQ_LIST_INFO)) {
            b[n++] = 0;
            n += put16(p, b + n, e.StepCounter);
            go(37, GET_DAQ_LIST_INFO);
        } else
            onEvents(e);
        break;
    case 38:
        if (e.StepCounter < p->nEvents && sup(GET_DAQ_EVENT_INFO)) {
            b[n++] = 0;
            n += put16(p, b + n, e.StepCounter);
            go(39, GET_DAQ_EVENT_INFO);
        } else
            e.SessionState = 40;
        break;
    case 40:
        XCP_GUI_SendECUInfo(ecu);
        e.SessionState = 41;
        break;
    case 42:
        if (p->nDaqLists > 0) {
            e.StepCounter = 0;
            e.SessionState = 36;
        } else
            onEvents(e);
        break;
    case 43:
        onEvents(e);
        break;
    case 47:
    case 63: {
        XCP_GUI_SendDAQProgrammed(ecu, -1);
        // Below source 3 the failure leads on, from 47 to a new round of queries and from 63 to
        // the connected state 2. From source 3 on the state stays as it is, and ProgFailWarned
        // limits the log to one message.
        if (XCPMod.ConfigSource < 3) {
            e.SessionState = e.SessionState == 47 ? 32 : 2;
        } else if (!e.ProgFailWarned) {
            e.ProgFailWarned = 1;
            LogErrF(EC_Sim, "XCP: ECU #%d - Programming DAQ Lists failed\n\t(Recv from ECU: %s)", ecu,
                    e.SessionState == 47 ? "DAQ List error" : "Cannot allocate ODT Entry memory");
        }
        break;
    }
    case 48:
        if (e.nDynDaq > 0) {
            b[n++] = 0;
            n += put16(p, b + n, e.nDynDaq);
            // The search for the first dynamic list after ALLOC_DAQ starts at this counter, so it
            // must be zero before the command goes out.
            e.StepCounter = 0;
            go(52, ALLOC_DAQ);
        } else
            e.SessionState = 49;
        break;
    case 49:
        // Rewinds all lists and goes on to the first SET_DAQ_PTR within the same cycle.
        e.StepCounter = 0;
        for (auto& l : L)
            clearProgress(l);
        [[fallthrough]];
    case 50: {
        if (e.StepCounter >= L.size()) {
            e.StepCounter = 0;
            e.SessionState = 59;
            break;
        }
        xcpm::DaqList& l = L[e.StepCounter];
        // A list without ODTs cannot be programmed, and indexing Odts with CurOdt below would run
        // past the end.
        if (l.Odts.empty()) {
            e.SessionState = 63;
            break;
        }
        b[n++] = 0;
        n += put16(p, b + n, l.Number);
        b[n++] = l.CurOdt;
        b[n++] = l.Odts[l.CurOdt].EntryIdx;
        go(51, SET_DAQ_PTR);
        break;
    }
    case 53:
        if (e.StepCounter >= L.size()) {
            e.SessionState = 63;
            break;
        }
        b[n++] = 0;
        n += put16(p, b + n, L[e.StepCounter].Number);
        b[n++] = (uint8_t)L[e.StepCounter].Odts.size();
        go(54, ALLOC_ODT);
        break;
    case 55: {
        if (e.StepCounter >= L.size() || L[e.StepCounter].CurOdt >= L[e.StepCounter].Odts.size()) {
            e.SessionState = 63;
            break;
        }
        xcpm::DaqList& l = L[e.StepCounter];
        xcpm::Odt&     o = l.Odts[l.CurOdt];
        int            cnt = (int)o.Entries.size();
        // With one byte per entry the ECU needs as many entries as there are bytes: entries of
        // size 4, 2 and 0 need 6 instead of 3. The number must match the WRITE_DAQ commands that
        // state 57 sends later.
        if (p->MaxOdtEntrySizeDaq == 1) {
            cnt = 0;
            for (auto& en : o.Entries)
                cnt += en.Size;
        }
        b[n++] = 0;
        n += put16(p, b + n, l.Number);
        b[n++] = l.CurOdt;
        b[n++] = (uint8_t)cnt;
        go(56, ALLOC_ODT_ENTRY);
        break;
    }
    case 57: {
        if (e.StepCounter >= L.size()) {
            e.SessionState = 63;
            break;
        }
        xcpm::DaqList& l = L[e.StepCounter];
        xcpm::Odt&     o = l.Odts[l.CurOdt];
        const bool     single = p->MaxOdtEntrySizeDaq == 1;
        /* byte-wise, an entry that failed its check has no byte allocated: nothing to write */
        while (single && o.EntryIdx < o.Entries.size() && o.Entries[o.EntryIdx].Size == 0)
            o.EntryIdx++;
        if (o.EntryIdx >= o.Entries.size()) {
            e.SessionState = 63;
            break;
        }
        xcpm::OdtEntry& en = o.Entries[o.EntryIdx];
        b[n++] = en.BitOffset;
        b[n++] = single ? (en.Size ? 1 : 0) : en.Size;
        b[n++] = en.AddrExt;
        // Byte by byte, the address moves on with the confirmed bytes: 4 bytes at 0x1000 become
        // four entries of size 1 at 0x1000 to 0x1003.
        n += put32(p, b + n, en.Addr + (single ? en.Written : 0));
        go(58, WRITE_DAQ);
        break;
    }
    case 59: {
        if (e.StepCounter >= L.size()) {
            e.SessionState = 62;
            break;
        }
        xcpm::DaqList& l = L[e.StepCounter];
        // Timestamps (0x10) are requested only if the ECU supports them and their size is not
        // zero. The direction bit (0x02) needs Dir 1 and flag 0x08. DaqFlags 0x18 with a timestamp
        // size of 4 and Dir 1 gives 0x12.
        uint8_t        mode = (p->DaqFlags & 0x10) && (p->TimestampMode & 7) ? 0x10 : 0;
        if (l.Dir == 1 && (p->DaqFlags & 0x08))
            mode |= 0x02;
        // Takes the priority of the first event on the list's channel; without a match it stays 0.
        uint8_t prio = 0;
        for (int k = 0; k < p->nEvents; k++)
            if (p->Events[k].Channel == l.Event) {
                prio = p->Events[k].Priority;
                break;
            }
        b[n++] = mode;
        n += put16(p, b + n, l.Number);
        n += put16(p, b + n, l.Event);
        // An ECU without prescaler support gets 1, which means no reduction.
        b[n++] = (p->DaqFlags & 0x02) ? l.Prescaler : 1;
        b[n++] = prio;
        go(60, SET_DAQ_LIST_MODE);
        break;
    }
    case 61:
        if (e.StepCounter >= L.size()) {
            e.SessionState = 62;
            break;
        }
        // Mode 2 only selects the list. The START_STOP_SYNCH of state 65 then starts the selected
        // lists together, which keeps their data aligned from the start.
        b[n++] = 2;
        n += put16(p, b + n, L[e.StepCounter].Number);
        go(62, START_STOP_DAQ_LIST);
        break;
    case 62:
        // State 62 also waits for the answer of each START_STOP_DAQ_LIST, so success is reported
        // only once all lists are through, no command is open and the storage is idle.
        if (e.StepCounter >= L.size() && e.CmdState == 0 && !storageBusy(e)) {
            XCP_GUI_SendDAQProgrammed(ecu, 0);
            e.SessionState = 64;
        }
        break;
    case 65:
        b[n++] = 1;
        go(66, START_STOP_SYNCH);
        break;
    case 81:
        // Mode 0 stops all lists at once, in contrast to mode 1 in state 65, which starts the
        // selected ones.
        b[n++] = 0;
        go(82, START_STOP_SYNCH);
        break;
    default:
        LogErrF(EC_Sim, "XCP Tx Session status error (%#x)", (unsigned)e.SessionState);
        e.SessionState = 0;
        break;
    }
}

} // namespace

// One pass per call: finish an expired wait, handle the answers and time-outs at hand, then take
// at most one step of the sequence. Returns -1 for an index out of range or an ECU without a
// protocol, otherwise 0, even if a command failed.
int XCP_Session(int ecu)
{
    if (ecu < 0 || ecu >= XCPMod.nECU || !XCPMod.ECU[ecu].Prot)
        return -1;
    tXCPECU&   e = XCPMod.ECU[ecu];
    int        origin = 1;
    int        tag = 0;
    tXCPPacket res, cmd;
    for (;;) {
        if (e.CmdState == 34 && e.Wait) {
            if (!e.Wait->Flag) {
                e.CmdState = -1;
                finish(ecu, e.FailedOrigin, e);
            } else if (SysGetTime() - e.Wait->Start > e.Wait->Duration) {
                e.Wait->Flag = 0;
                e.CmdState = 38;
                carryOut(ecu, e.FailedOrigin, e, true);
                finish(ecu, e.FailedOrigin, e);
            }
        }
        // Cleared before each call so that the command of an earlier pass cannot reach handle.
        cmd.Count = 0;
        cmd.Pid = 0;
        int rv = GetResponse(e.Prot, &tag, &res, &cmd);
        // 0 is an answer and 65536 a time-out; any other result means there is nothing more to
        // handle in this cycle.
        if (rv != 0 && rv != 65536)
            break;
        origin = tag;
        handle(ecu, origin, res, cmd, rv == 65536);
    }
    // Nothing new is sent while a command waits for its answer (2, 3) or error handling is under
    // way (32 and above), so the sequence has one command open at a time.
    if (e.CmdState < 32 && e.CmdState != 2 && e.CmdState != 3)
        transmit(ecu, e, origin);
    return 0;
}

// Tells whether a call of XCP_Session would have nothing to do. A running pre-action delay counts
// as work because only polling ends it. Unlike XCP_Session this does not check ecu, so the index
// must be valid and the ECU must have its protocol.
int XCP_SessionQuiet(int ecu)
{
    const tXCPECU& e = XCPMod.ECU[ecu];
    /* state 0 transmits nothing (see transmit); the DAQ set must exist already, since the
     * session's first pass makes it */
    return e.SessionState == 0 && !(e.CmdState == 34 && e.Wait) && e.DaqLists && XCPProt_RingsEmpty(e.Prot);
}

const char* XCP_EventText(int code)
{
    switch (code) {
    case 0x00: return "slave starting in RESUME mmode";
    case 0x01: return "DAQ configuration in non-volatile memory cleared";
    case 0x02: return "DAQ configuration stored in non-volatile memory";
    case 0x03: return "calibration data stored in non-volatile memory";
    case 0x05: return "slave requests to restart timeout";
    case 0x06: return "DAQ processor overload";
    case 0x07: return "session terminated by slave device";
    case 0xFE: return "user-defined event";
    case 0xFF: return "transport layer specific event";
    default: break;
    }
    // Codes without a text, such as 4, give "event #4" in a buffer per thread. That text holds
    // until the next such code on the same thread, so a caller that keeps it must copy it.
    static thread_local char buf[32];
    snprintf(buf, sizeof buf, "event #%d", code);
    return buf;
}

const char* XCP_ServiceText(int code)
{
    if (code == 0)
        return "slave requests to be reset";
    if (code == 1)
        return "text message received from slave";
    // This buffer is separate from the one in XCP_EventText, so results of both functions can be
    // used in the same message.
    static thread_local char buf[32];
    snprintf(buf, sizeof buf, "error #%d", code);
    return buf;
}
