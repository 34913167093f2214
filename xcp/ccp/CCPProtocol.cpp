/*
 * The CCP protocol of one ECU and its data acquisition: results of the transport in sending
 * order (replies, time-outs, the four error classes with their repeats), the state machine
 * that queries, programs and prepares the DAQ lists, and the evaluation of received DTOs into
 * the ASAP2 measurements' quantities and their mappings. Main thread (CCP_In).
 *
 * Design notes: protocol states.
 *   0 --connect--> 1 --CONNECT ok--> 2 --set-up--> 16 -> 17 (GET_DAQ_SIZE per list until one
 *   reports 0 ODTs) -> 18 --configuration--> 19 -> 20 (SET_DAQ_PTR) -> 21 -> 22 (WRITE_DAQ,
 *   back to 19 per entry or byte) -> 23 -> 24 (START_STOP prepare, back to 19 per list) -> 25
 *   --start--> 26 --START_STOP_ALL ok--> 32 --stop--> 25.
 * The transmit step sends at most one command per cycle; a command it cannot send is not
 * repeated and the state moves on as if sent (its reply never comes; the front end recovers).
 * A class-C3 reply gives -1, which stays until the front end connects again.
 * Commands of origin 0 (the master's own) report only through states; origin 1 (the front
 * end's) get the notices 0x1100 to 0x2400.
 */
#include "xcp/ccp/ccpInt.h"

#include "core/Core.h"
#include "quantities/DDict.h"
#include "xcp/master/XCP.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Indices into RepeatMax. The count is raised before it is compared, so a limit of 2, set for
// time-outs and C1 in a new record, allows one repeat, and the 1 set for C2 allows none.
enum { LIM_TIMEOUT = 0, LIM_C1 = 1, LIM_C2 = 2 };

/* 32- and 16-bit parameters in the first module's byte order. */
bool msbFirst(const tCCP_ECU& e)
{
    // Without a database or a module the answer is false, so parameters go out low byte first.
    return e.ASAP2 && e.ASAP2->nModules > 0 && e.ASAP2->Modules && A2L_IsMsbFirst(e.ASAP2->Modules[0].ModCommon.ByteOrder);
}

// For 0x12345678 the bytes are 12 34 56 78 with msb set and 78 56 34 12 without.
void put32(uint8_t* p, uint32_t v, bool msb)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (msb ? 24 - 8 * i : 8 * i));
}

void put16(uint8_t* p, uint32_t v, bool msb)
{
    p[0] = (uint8_t)(msb ? v >> 8 : v);
    p[1] = (uint8_t)(msb ? v : v >> 8);
}

/* A command of the master itself: origin 0, repeat counter 0. */
void sendOwn(int ecu, int cmd, const uint8_t* p, int len)
{
    CCP_SendCmd(ecu, 0, cmd, p, len, 0);
}

/* Sends a command again after a time-out (err 0) or an error reply, carrying its repeat count. */
void repeat(int ecu, int origin, int cmd, const uint8_t* params, int len, int count, int err)
{
    // Reached only from evalResult, so the record and its transport exist. params points at the
    // transport's own LastParams.
    tCCP_ECU& e = *CCP_GetECU(ecu);
    int       ctr = CCP_CAN_SendCmd(e.CAN, origin, cmd, params, len);
    if (ctr >= 0) {
        // The count moves to the counter of the new sending. Left behind, each repeat would start
        // from whatever that slot held and the limit would not hold.
        e.Repeat[ctr] = count;
        if (origin == 1)
            CCP_GUI_SendNotice(0x1400, ecu, cmd, ctr, err, params, len);
    } else if (origin == 1) {
        CCP_GUI_SendNotice(0x1300, ecu, cmd, 0, ctr, params, len);
    }
}

// PIDs index one ODT table shared by all lists of the ECU. With FirstPid 250, ODT 5 is entry 255
// and ODT 6 gives null, which callers must test for.
tCCP_ODT* odtOf(tCCP_ECU& e, const tCCP_DAQList& l, int odtNo)
{
    int pid = l.FirstPid + odtNo;
    return pid < 256 ? &e.ODT[pid] : nullptr;
}

/* After a positive WRITE_DAQ: the entry, the ODT and the list move on. */
void advance(tCCP_ECU& e)
{
    tCCP_DAQList& l = e.DAQ[e.CurDAQ & 0xFF];
    tCCP_ODT*     o = odtOf(e, l, l.NextODT);
    // The list runs past the PID table: it is closed here and goes on to START_STOP with the ODTs
    // done so far.
    if (!o) {
        l.Status = 2;
        e.State = 23;
        return;
    }
    bool finished = true;
    if (o->CurEntry <= 6) {
        const tCCP_ODTEntry& en = o->Entry[o->CurEntry];
        // In byte mode an entry takes one WRITE_DAQ per byte and stays current until all are
        // written. With Start 2 and Size 4, BytePos 3, 4 and 5 leave it open and 6 finishes it.
        if (e.CAN && (e.CAN->Flags & 1)) {
            o->BytePos += 1;
            finished = o->BytePos - en.Start >= en.Size;
        } else {
            o->BytePos += en.Size;
        }
    }
    if (finished)
        o->CurEntry++;
    // An ODT ends after seven bytes, after seven entries or at the first entry with Mod -1. The
    // index test must come before the look at Entry, which would otherwise read past the array.
    bool full = o->BytePos > 6 || o->CurEntry > 6 || o->Entry[o->CurEntry].Mod == -1;
    if (full) {
        o->Status = 2;
        l.NextODT++;
        if (tCCP_ODT* n = odtOf(e, l, l.NextODT)) {
            n->CurEntry = 0;
            n->BytePos = 0;
        }
    }
    // If the ODT was not full, this is still the same one, with Status 1 (to be programmed). An
    // ODT with another status closes the list, even when nODT is not reached.
    tCCP_ODT* next = l.NextODT < l.nODT ? odtOf(e, l, l.NextODT) : nullptr;
    if (next && next->Status == 1) {
        e.State = CCP_ST_DAQ_PROGRAM;
    } else {
        l.Status = 2;
        e.State = 23;
    }
}

// A reply moves the state only if it answers the command that state waits for. The origin is not
// looked at, so a matching front-end command counts as well.
void positiveReply(int ecu, int cmd, const uint8_t* d)
{
    tCCP_ECU& e = *CCP_GetECU(ecu);
    switch (e.State) {
    case CCP_ST_CONNECTING:
        if (cmd == CCP_CMD_CONNECT)
            e.State = CCP_ST_CONNECTED;
        break;
    case 17:
        if (cmd == CCP_CMD_GET_DAQ_SIZE) {
            tCCP_DAQList& l = e.DAQ[e.nDAQ & 0xFF];
            l.nODT = d[0];
            l.FirstPid = d[1];
            /* the table holds 256 lists: an ECU that never reports 0 ODTs ends the query there */
            if (l.nODT != 0 && e.nDAQ < 255) {
                e.nDAQ++;
                e.State = CCP_ST_DAQ_QUERY;
            } else {
                // The list that reports 0 ODTs is not counted: with lists 0 to 2 in use, nDAQ ends
                // at 3. Only a used list 255 is added here, making nDAQ 256, which is why indices
                // are masked or tested elsewhere.
                if (l.nODT != 0)
                    e.nDAQ++;
                CCP_GUI_SendDAQSizes(ecu);
                e.State = CCP_ST_DAQ_CONFIG;
            }
        }
        break;
    case 20:
        if (cmd == CCP_CMD_SET_DAQ_PTR)
            e.State = 21;
        break;
    case 22:
        if (cmd == CCP_CMD_WRITE_DAQ)
            advance(e);
        break;
    case 24:
        if (cmd == CCP_CMD_START_STOP) {
            e.DAQ[e.CurDAQ & 0xFF].Status = 3;
            e.CurDAQ++;
            // CurDAQ can now be 256, one past the table. The write cursors of the next list start
            // at zero here, because advance resets them only between ODTs of one list.
            if (e.CurDAQ < 256) {
                tCCP_DAQList& n = e.DAQ[e.CurDAQ];
                n.NextODT = 0;
                if (tCCP_ODT* o = odtOf(e, n, 0)) {
                    o->CurEntry = 0;
                    o->BytePos = 0;
                }
            }
            // Lists are programmed in unbroken sequence: the first one without Status 1 ends the
            // pass, and lists behind it are not reached.
            if (e.CurDAQ < e.nDAQ && e.CurDAQ < 256 && e.DAQ[e.CurDAQ].Status == 1) {
                e.State = CCP_ST_DAQ_PROGRAM;
            } else {
                e.CurDAQ = 0;
                e.State = CCP_ST_DAQ_PREPARED;
                CCP_GUI_SendDAQ(0x4400, ecu, 0);
            }
        }
        break;
    case CCP_ST_DAQ_STARTING:
        if (cmd == CCP_CMD_START_STOP_ALL) {
            e.State = CCP_ST_DAQ_RUNNING;
            // The time base starts with the ECU's reply, not with the command. DAQTime counts from
            // here, so the DTO time-out does too.
            e.DAQStart = CCP_Now();
            e.DAQTime = 0;
            CCP_GUI_SendDAQ(0x4500, ecu, 1);
        }
        break;
    case CCP_ST_DAQ_RUNNING:
        if (cmd == CCP_CMD_START_STOP_ALL) {
            e.State = CCP_ST_DAQ_PREPARED;
            CCP_GUI_SendDAQ(0x4600, ecu, 0);
        }
        break;
    // Nothing of the master's own sequence is awaited in these states, so replies to other
    // commands pass without effect.
    case 0: case 2: case 18: case 23: case 25:
        break;
    default:
        LogErrF(EC_General, "CCP Rx Protocol state error (%#x) ???", (unsigned)e.State);
        break;
    }
}

void evalResult(int ecu, int kind, int origin, int cmd, int err, int ctr, const uint8_t* d, int len)
{
    tCCP_ECU& e = *CCP_GetECU(ecu);
    // A repeat needs the parameters that were sent; d holds the reply's bytes. The transport is
    // used unchecked because CCP_Protocol_Step skips ECUs without one.
    const uint8_t* own = e.CAN->LastParams;
    const int      ownLen = e.CAN->LastParamLen;
    if (kind == CCP_RESULT_TIMEOUT) {
        int n = ++e.Repeat[ctr & 0xFF];
        if (n < e.RepeatMax[LIM_TIMEOUT])
            repeat(ecu, origin, cmd, own, ownLen, n, 0);
        else if (origin == 1)
            CCP_GUI_SendNotice(0x1500, ecu, cmd, ctr, 0, d, len);
        if (cmd == CCP_CMD_CONNECT && e.State == CCP_ST_CONNECTING)
            e.State = CCP_ST_DISCONNECTED;
        return;
    }
    // Codes by range: 0 is success, 0x01 to 0x0F only notify, 0x10 to 0x1F repeat, 0x20 to 0x2F
    // repeat and then fall back, 0x30 to 0x3F stop in the error state. Higher codes do nothing.
    if (err == 0) {
        positiveReply(ecu, cmd, d);
        if (origin == 1)
            CCP_GUI_SendNotice(0x1100, ecu, cmd, ctr, 0, d, 5);
    } else if (err < 0x10) {
        if (origin == 1)
            CCP_GUI_SendNotice(0x2100, ecu, cmd, ctr, err, d, 5);
    } else if (err < 0x20) {
        int n = ++e.Repeat[ctr & 0xFF];
        if (n < e.RepeatMax[LIM_C1])
            repeat(ecu, origin, cmd, own, ownLen, n, err);
        else if (origin == 1)
            CCP_GUI_SendNotice(0x2200, ecu, cmd, ctr, err, d, 5);
    } else if (err < 0x30) {
        int n = ++e.Repeat[ctr & 0xFF];
        if (n < e.RepeatMax[LIM_C2]) {
            repeat(ecu, origin, cmd, own, ownLen, n, err);
            return;
        }
        // Once the repeats are used up, a cold start request (0x20) drops an established session
        // back to connected. The other codes return to state 16, where transmit asks for the size
        // of list nDAQ.
        if (err == 0x20)
            e.State = e.State <= CCP_ST_CONNECTING ? CCP_ST_DISCONNECTED : CCP_ST_CONNECTED;
        else
            e.State = CCP_ST_DAQ_QUERY;
        if (origin == 1)
            CCP_GUI_SendNotice(0x2300, ecu, cmd, ctr, err, d, 5);
    } else if (err < 0x40) {
        e.State = CCP_ST_ERROR;
        if (origin == 1)
            CCP_GUI_SendNotice(0x2400, ecu, cmd, ctr, err, d, 5);
    }
}

// Each sending state moves at once to the state that waits for its reply, so the command is not
// sent again in the next cycle.
void transmit(int ecu)
{
    tCCP_ECU& e = *CCP_GetECU(ecu);
    const bool msb = msbFirst(e);
    // Zeroed so that bytes a command does not set, such as p[1] of GET_DAQ_SIZE, go out as 0.
    uint8_t    p[6] = {};
    switch (e.State) {
    case CCP_ST_DAQ_QUERY:
        p[0] = (uint8_t)e.nDAQ;
        put32(p + 2, e.CAN->DtoId, msb);
        sendOwn(ecu, CCP_CMD_GET_DAQ_SIZE, p, 6);
        e.State = 17;
        break;
    case CCP_ST_DAQ_PROGRAM: {
        const tCCP_DAQList& l = e.DAQ[e.CurDAQ & 0xFF];
        const tCCP_ODT*     o = odtOf(e, l, l.NextODT);
        p[0] = (uint8_t)e.CurDAQ;
        p[1] = (uint8_t)l.NextODT;
        p[2] = (uint8_t)(o ? o->BytePos : 0);
        sendOwn(ecu, CCP_CMD_SET_DAQ_PTR, p, 3);
        e.State = 20;
        break;
    }
    case 21: {
        const tCCP_DAQList& l = e.DAQ[e.CurDAQ & 0xFF];
        const tCCP_ODT*     o = odtOf(e, l, l.NextODT);
        // Works on a copy: without a valid ODT or entry the zeroed one is sent, and nothing is
        // read outside the table.
        tCCP_ODTEntry       en{};
        if (o && o->CurEntry >= 0 && o->CurEntry <= 6)
            en = o->Entry[o->CurEntry];
        uint32_t addr = (uint32_t)en.Addr;
        int      size = en.Size;
        // One byte per command: with Start 2 and BytePos 4 the address is the entry's plus 2.
        if (e.CAN->Flags & 1) {
            size = 1;
            addr += (uint32_t)((o ? o->BytePos : 0) - en.Start);
        }
        p[0] = (uint8_t)size;
        p[1] = (uint8_t)en.AddrExt;
        put32(p + 2, addr, msb);
        sendOwn(ecu, CCP_CMD_WRITE_DAQ, p, 6);
        e.State = 22;
        break;
    }
    case 23: {
        const tCCP_DAQList& l = e.DAQ[e.CurDAQ & 0xFF];
        p[0] = 2;
        p[1] = (uint8_t)e.CurDAQ;
        // advance has already stepped past the last ODT, so after three ODTs NextODT is 3 and the
        // last number sent is 2.
        p[2] = (uint8_t)(l.NextODT - 1);
        p[3] = l.Event;
        put16(p + 4, l.Prescaler, msb);
        sendOwn(ecu, CCP_CMD_START_STOP, p, 6);
        e.State = 24;
        break;
    }
    case -1: case 0: case 1: case 2: case 17: case 18: case 20: case 22: case 24: case 25: case 26: case 32:
        break;
    // Unlike the receive side, which only logs, an unknown state is reset here, so the message
    // does not come every cycle.
    default:
        LogErrF(EC_General, "CCP Tx Protocol state error (%#x)", (unsigned)e.State);
        e.State = CCP_ST_DISCONNECTED;
        break;
    }
}

// Needs a non-null ValueStorage, which evalODT checks. Integers are rounded to nearest, halves
// away from zero (2.5 to 3), and narrow types wrap rather than clamp: 300 becomes 44 in a
// DDT_UChar.
void storeQuant(tA2LMeasurement* m, double v)
{
    void* q = m->ValueStorage;
    switch (m->QuantType) {
    case DDT_Float: *static_cast<float*>(q) = (float)v; break;
    case DDT_Long: case DDT_Int: *static_cast<int32_t*>(q) = (int32_t)std::lround(v); break;
    case DDT_Short: *static_cast<int16_t*>(q) = (int16_t)std::lround(v); break;
    case DDT_Char: *static_cast<int8_t*>(q) = (int8_t)std::lround(v); break;
    case DDT_UShort: *static_cast<uint16_t*>(q) = (uint16_t)std::lround(v); break;
    case DDT_UChar: *static_cast<uint8_t*>(q) = (uint8_t)std::lround(v); break;
    // llround, because long may have 32 bits and could not hold the upper half of the unsigned
    // range.
    case DDT_ULong: case DDT_UInt: *static_cast<uint32_t*>(q) = (uint32_t)std::llround(v); break;
    /* 64-bit storage keeps its integer meaning rather than a double's bits */
    case DDT_LLong: *static_cast<int64_t*>(q) = std::llround(v); break;
    case DDT_ULLong: *static_cast<uint64_t*>(q) = (uint64_t)std::llround(v); break;
    default: *static_cast<double*>(q) = v; break;
    }
}

void evalODT(tCCP_ECU& e, const tCCP_ODT& o, const uint8_t* data)
{
    for (const tCCP_ODTEntry& en : o.Entry) {
        tA2LMeasurement* m = A2L_GetMeasurement(e.ASAP2, en.Mod, en.Meas);
        // The first entry without a measurement ends the ODT, whereas one that merely has no
        // storage is skipped, mappings included.
        if (!m)
            break;
        if (!m->ValueStorage)
            continue;
        int size = en.Size > 8 ? 8 : en.Size;
        /* seven data bytes follow the PID: an entry reaching past them has no value here */
        if (en.Start < 0 || en.Start + size > 7)
            continue;
        // The bytes above size must be zero, since the mask step below reads all eight.
        uint8_t raw[8] = {};
        if (m->ByteOrder == A2L_MSB_FIRST)
            A2L_CopyBytes(1, data + en.Start, raw, size);
        else
            memcpy(raw, data + en.Start, (size_t)size);
        if (en.Mask != 0) {
            uint64_t u;
            memcpy(&u, raw, 8);
            // The value is cut to its own width, shifted, then masked, so Mask applies to the
            // shifted value: 0xB4 with Shift 4 and Mask 0x03 gives 0x0B, then 0x03. A Mask of 0
            // leaves the whole value.
            if (size == 1)
                u = (uint8_t)((uint8_t)u >> en.Shift);
            else if (size == 2)
                u = (uint16_t)((uint16_t)u >> en.Shift);
            else if (size <= 4)
                u = (uint32_t)((uint32_t)u >> (en.Shift & 31));
            else
                u >>= (en.Shift & 63);
            u &= (uint32_t)en.Mask;
            memcpy(raw, &u, 8);
        }
        double v = XCP_RawValue(en.DataType, raw);
        // Bit values, a negative Conversion and the method named NO_COMPU_METHOD keep the raw
        // number. A linear method with a 0.5 and b -40 turns 100 into 10.
        if (en.DataType != A2L_DT_BIT && m->Conversion >= 0) {
            const tA2LCompuMethod* cm = A2L_GetCompuMethod(e.ASAP2, en.Mod, m->Conversion);
            if (cm && !(cm->Name && strcmp(cm->Name, "NO_COMPU_METHOD") == 0))
                v = cm->ConversionType == A2L_CT_LINEAR ? cm->a * v + cm->b : A2L_CompuPhys(cm, v);
        }
        storeQuant(m, v);
        for (int i = 0; i < m->nMappings; i++) {
            const tA2LMapping* mp = m->Mappings[i];
            /* a "Const" line has no target here and writes nothing */
            if (!mp || mp->Kind != 2 || !mp->Target)
                continue;
            // The value comes through the mapping's own reference, not from v; factor, offset and
            // limits are left to the converter chosen for the target's type.
            double x = A2L_VarGet(&mp->Ref);
            XCP_ConvOf(mp->QuantType)(mp->Target, &x, DDT_Double, mp->Flags, mp->Factor, mp->Offset, mp->Min, mp->Max);
        }
    }
}

} // namespace

const char* CCP_ErrorText(int code)
{
    switch (code) {
    case 0x00: return "no error";
    case 0x01: return "DAQ processor overload";
    case 0x10: return "CMD processor busy";
    case 0x11: return "DAQ processor busy";
    case 0x12: return "internal timeout";
    case 0x18: return "key requested";
    case 0x19: return "session status requested";
    case 0x20: return "COLD START requested";
    case 0x21: return "calibration data init requested";
    case 0x22: return "DAQ list initialization requested";
    case 0x23: return "code update requested";
    case 0x30: return "unknown command";
    case 0x31: return "command syntax";
    case 0x32: return "parameter(s) out of range";
    case 0x33: return "access denied";
    case 0x34: return "overload";
    case 0x35: return "access locked";
    case 0x36: return "resource/function not available";
    default: break;
    }
    // Shared buffer: the next unknown code overwrites the text returned here, so a caller must use
    // or copy it first. The number is decimal, 0x40 giving "error #64".
    static char buf[32];
    snprintf(buf, sizeof buf, "error #%d", code);
    return buf;
}

void ccpClearDAQ(tCCP_ECU& e)
{
    memset(e.DAQ, 0, sizeof e.DAQ);
    for (tCCP_ODT& o : e.ODT) {
        o = tCCP_ODT{};
        // -1 marks an unused entry, on which advance relies to find the end of an ODT. The zeros
        // of a fresh entry would name module 0, measurement 0.
        for (tCCP_ODTEntry& en : o.Entry)
            en.Mod = en.Meas = -1;
    }
    memset(e.Repeat, 0, sizeof e.Repeat);
    e.nDAQ = 0;
    e.CurDAQ = 0;
}

double CCP_ListTimeout(const tCCP_ECU& e, int prescaler)
{
    // Zero or less switches supervision off: no elapsed time exceeds infinity.
    if (e.DAQTimeoutFactor <= 0)
        return std::numeric_limits<double>::infinity();
    const int rate = e.CAN ? e.CAN->SampleRateMin : 1;
    // In seconds: prescaler 10, SampleRateMin 20 and factor 3 give 0.6. Without a transport the
    // rate counts as 1.
    return prescaler * rate * 0.001 * e.DAQTimeoutFactor;
}

int CCP_Protocol_Step(int ecu)
{
    tCCP_ECU* e = CCP_GetECU(ecu);
    if (!e || !e->CAN)
        return 0;
    int     origin, cmd, err, ctr, len;
    uint8_t d[6];
    // All waiting results are evaluated before transmit runs, so a reply that moves the state gets
    // its follow-up command in the same cycle.
    for (;;) {
        int kind = CCP_CAN_GetResult(e->CAN, &origin, &cmd, &err, &ctr, d, &len);
        if (kind < 0)
            break;
        evalResult(ecu, kind, origin, cmd, err, ctr, d, len);
    }
    transmit(ecu);
    return 0;
}

int CCP_DAQ_Step(int ecu)
{
    tCCP_ECU* ep = CCP_GetECU(ecu);
    if (!ep || !ep->ASAP2)
        return -1;
    tCCP_ECU&    e = *ep;
    const double now = CCP_Now();
    const double elapsed = now - e.DAQStart;
    if (e.CAN) {
        /* every DTO received since the last evaluation, also several in one cycle */
        const double   since = e.DAQStart + e.DAQTime;
        int            pid;
        const uint8_t* data;
        while (CCP_CAN_NextDTO(e.CAN, since, &pid, &data) == 0) {
            // PIDs 254 and 255 are CCP's event and command return messages, not data. An ODT
            // counts only once it is fully programmed (Status 2); other DTOs are consumed and
            // dropped.
            if (pid > 253 || e.ODT[pid].Status != 2)
                continue;
            evalODT(e, e.ODT[pid], data);
            // Stored relative to DAQStart: started at 100 s and received at 100.25 s gives 0.25.
            // This also restarts the time-out, so the DTOs must be evaluated before the check
            // below.
            e.DAQTime = now - e.DAQStart;
        }
    }
    if (e.State == CCP_ST_DAQ_RUNNING) {
        if (e.nDAQ == 0) {
            LogWarnF(EC_General, "CCP: No DAQ(s) programmed -> Data Acquisition aborted!");
            e.State = CCP_ST_CONNECTED;
        } else if (elapsed - e.DAQTime > e.DTOTimeout) {
            LogWarnF(EC_General, "CCP: DTO Timeout -> Data Acquisition aborted!");
            e.State = CCP_ST_CONNECTED;
        }
    }
    return 0;
}
