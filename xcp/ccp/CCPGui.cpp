/*
 * Front-end messages of the CCP master: "CCPx", a big-endian 32-bit id, big-endian 32-bit
 * fields, NUL-terminated strings. CCP_YuxMsgEval runs in the message pump of the main thread
 * and holds the module lock shared; the senders run in the main thread.
 *
 * Every incoming message is checked before it changes anything: its length against the fixed
 * fields of its id, a raw command's parameter count, and every count of a DAQ configuration
 * against the message end, the seven entries of an ODT and the 256 DAQ lists and PIDs. A
 * malformed message is taken (0), logged and changes nothing.
 */
#include "xcp/ccp/ccpInt.h"

#include "comm/Yux.h"
#include "core/Core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Null until CCP_GUI_SetSendHook sets it. While it is set, Msg::send passes messages to it instead
// of to the Yux layer.
int (*sendHook)(int, const void*, int) = nullptr;

enum { HEAD = 24 };   /* tag, id, ECU, module index, piece number, entry count of 0x3200 */

// Until a front end has been heard from, FEChannel is negative and messages go to channel 2.
// Afterwards they go to the channel that CCP_YuxMsgEval recorded.
int channel()
{
    return CCPMod.FEChannel >= 0 ? CCPMod.FEChannel : 2;
}

// Builds one outgoing message by appending. The constructor writes the tag and id, so the fields
// must be added in wire order, and nothing leaves before send().
struct Msg {
    std::vector<uint8_t> B;
    explicit Msg(uint32_t id)
    {
        B.reserve(64);
        B.insert(B.end(), {'C', 'C', 'P', 'x'});
        u32(id);
    }
    void u32(uint32_t v)
    {
        // The highest byte goes first: 0x00000200 becomes 00 00 02 00.
        for (int s = 24; s >= 0; s -= 8)
            B.push_back((uint8_t)(v >> s));
    }
    void i32(int v) { u32((uint32_t)v); }
    void f32(float v)
    {
        // The bit pattern is copied with memcpy, which avoids an aliasing violation, and then sent
        // like an integer: 1.0f becomes 3F 80 00 00.
        uint32_t u;
        memcpy(&u, &v, 4);
        u32(u);
    }
    void str(const char* s)
    {
        // A null string still adds its NUL, so the reader finds an empty field and the fields
        // after it keep their places.
        if (s)
            B.insert(B.end(), s, s + strlen(s));
        B.push_back(0);
    }
    // Appends raw bytes without a length of their own. The reader has to know where they end from
    // a count field or from the message length.
    void bytes(const uint8_t* d, int n)
    {
        if (d && n > 0)
            B.insert(B.end(), d, d + n);
    }
    void send() const
    {
        // A message longer than YUX_MAX_APPMSG is cut at that size. CCP_GUI_SendVarList therefore
        // splits its entries over several messages beforehand.
        int n = B.size() > YUX_MAX_APPMSG ? (int)YUX_MAX_APPMSG : (int)B.size();
        if (sendHook)
            sendHook(channel(), B.data(), n);
        else
            YuxsMtSendAppMsg(channel(), B.data(), n);
    }
};

int32_t be32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by
    // 24 would overflow a signed int. FF FF FF FF comes out as -1.
    return (int32_t)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]);
}

void tooShort(uint32_t id, int len)
{
    LogErrF(EC_General, "CCP: Yux message too short or malformed (Id=0x%x, length %d)", id, len);
}

/* ---------------- DAQ configuration (0x4400) ---------------- */

struct CfgEntry {
    // Five 32-bit fields in wire order, 20 bytes per entry. Mod and Meas are the indexes that find
    // the measurement in the ASAP2 data; Addr, Ext and Size are what the front end believes about
    // it.
    int Addr, Ext, Size, Mod, Meas;
};
struct CfgOdt {
    std::vector<CfgEntry> E;
};
// On the wire a list is Number, Prescaler, Event and an ODT count (16 bytes), followed by that
// many ODT blocks, each an entry count and its entries.
struct CfgList {
    int                 Number, Prescaler, Event;
    std::vector<CfgOdt> Odts;
};

/* Reads the whole configuration, or gives false (logged) when it does not fit its message. */
bool parseConfig(const uint8_t* m, int len, const char** name, std::vector<CfgList>& lists)
{
    const uint8_t* end = m + len;
    const uint8_t* p = m + 12;
    // The search stops at the message end, so a name without its NUL is refused. The caller's
    // minimum of 17 bytes leaves at least five here: an empty name's NUL and the list count.
    const void*    z = memchr(p, 0, (size_t)(end - p));
    if (!z) {
        LogErrF(EC_General, "CCP: DAQ configuration without ASAP2 file name");
        return false;
    }
    *name = reinterpret_cast<const char*>(p);
    p = static_cast<const uint8_t*>(z) + 1;
    // Reads the next field and moves p past it. With fewer than four bytes left it gives false and
    // leaves both p and the variable alone.
    auto take = [&](int& v) {
        if (end - p < 4)
            return false;
        v = be32(p);
        p += 4;
        return true;
    };
    int nLists = 0;
    // The count is held against the bytes left after it, at 16 per list at least: with 40 bytes
    // left, 2 lists may follow and 3 are refused. A huge count thus fails before the loop
    // allocates anything. The ODT count (4 bytes each) and the entry count (20 bytes each) are
    // bounded in the same way.
    if (!take(nLists) || nLists < 0 || nLists > (end - p) / 16) {
        LogErrF(EC_General, "CCP: DAQ configuration: list count %d runs past the message", nLists);
        return false;
    }
    for (int i = 0; i < nLists; i++) {
        CfgList l{};
        int     nOdt = 0;
        // The operands run left to right, so their order is the order of the fields in the
        // message, and nOdt is tested only once it has been read.
        if (!take(l.Number) || !take(l.Prescaler) || !take(l.Event) || !take(nOdt) || nOdt < 0 || nOdt > (end - p) / 4) {
            LogErrF(EC_General, "CCP: DAQ configuration: list block %d runs past the message", i);
            return false;
        }
        // Number later indexes the DAQ table directly, so this range check has to come before any
        // use of it.
        if (l.Number < 0 || l.Number > 255) {
            LogErrF(EC_General, "CCP: DAQ configuration: DAQ list %d does not exist", l.Number);
            return false;
        }
        for (int j = 0; j < nOdt; j++) {
            CfgOdt o;
            int    nE = 0;
            if (!take(nE) || nE < 0 || nE > (end - p) / 20) {
                LogErrF(EC_General, "CCP: DAQ configuration: ODT block %d of list %d runs past the message", j, l.Number);
                return false;
            }
            if (nE > 7) {
                LogErrF(EC_General, "CCP: DAQ configuration: %d entries for an ODT of seven (list %d)", nE, l.Number);
                return false;
            }
            for (int k = 0; k < nE; k++) {
                CfgEntry e{};
                // The results of take can be ignored, because the bound on nE has already reserved
                // 20 bytes for each entry.
                take(e.Addr), take(e.Ext), take(e.Size), take(e.Mod), take(e.Meas);
                o.E.push_back(e);
            }
            l.Odts.push_back(std::move(o));
        }
        lists.push_back(std::move(l));
    }
    return true;
}

int lowestBit(uint32_t m)
{
    // With no bit set the loop below would never end, so zero is answered here.
    if (!m)
        return 0;
    int s = 0;
    while (!(m & 1u)) {
        m >>= 1;
        s++;
    }
    return s;
}

// Parses the whole message into temporary lists first and writes the DAQ and ODT tables only after
// every check has passed. The ECU must exist; evalMsg has looked it up. The name points into the
// message, so it is valid only as long as the message buffer is.
void daqConfig(int ecu, const uint8_t* m, int len)
{
    tCCP_ECU&            e = *CCP_GetECU(ecu);
    const char*          name = nullptr;
    std::vector<CfgList> lists;
    if (!parseConfig(m, len, &name, lists))
        return;
    /* an ODT block past the table of PIDs has no record to fill */
    for (const CfgList& l : lists)
        if (e.DAQ[l.Number].FirstPid + (int)l.Odts.size() > 254) {
            // The number logged is the first ODT, counted from 0, that gets no PID. With FirstPid
            // 250 and five ODTs the sum is 255, and ODT 4 is reported.
            LogErrF(EC_General, "CCP: DAQ configuration: list %d has no PID for ODT %d", l.Number,
                    254 - e.DAQ[l.Number].FirstPid);
            return;
        }
    // The timeout starts again from 1.0, and the configured lists can only raise it through the
    // maximum taken below.
    e.DTOTimeout = 1.0f;
    if (e.State > CCP_ST_DAQ_CONFIG) {
        CCP_GUI_SendRefusal(ecu, 4);
        return;
    }
    if (!e.ASAP2File || !e.ASAP2File[0] || !e.ASAP2) {
        CCP_GUI_SendRefusal(ecu, 2);
        return;
    }
    // Module and measurement indexes mean something only within one ASAP2 file, so the front end
    // must have built its configuration from the file this ECU uses.
    if (strcmp(name, e.ASAP2File) != 0) {
        CCP_GUI_SendRefusal(ecu, 3);
        return;
    }
    // All lists are switched off first; only those named in the message are switched on again
    // below.
    for (tCCP_DAQList& l : e.DAQ)
        l.Status = 0;
    for (const CfgList& c : lists) {
        tCCP_DAQList& l = e.DAQ[c.Number];
        l.Prescaler = (uint8_t)c.Prescaler;
        l.Event = (uint8_t)c.Event;
        e.DTOTimeout = (float)std::max<double>(e.DTOTimeout, CCP_ListTimeout(e, c.Prescaler));
        // ODT j of a list lives at FirstPid + j, so the position in the ODT table is also the PID.
        for (size_t j = 0; j < c.Odts.size(); j++) {
            tCCP_ODT& o = e.ODT[l.FirstPid + j];
            int       start = 0;
            for (size_t k = 0; k < c.Odts[j].E.size(); k++) {
                const CfgEntry&  ce = c.Odts[j].E[k];
                tA2LMeasurement* ms = A2L_GetMeasurement(e.ASAP2, ce.Mod, ce.Meas);
                if (!ms) {
                    LogWarnF(EC_General, "ASAP2 variable (Id=%d) does not exist (ASAP2 data might be out of date)", ce.Meas);
                    continue;
                }
                int size = 0;
                int dt = A2L_MeasurementType(e.ASAP2, ce.Mod, ce.Meas, &size);
                if ((int)ms->Address != ce.Addr || ms->AddressExtension != ce.Ext || size != ce.Size) {
                    LogWarnF(EC_General, "ASAP2 variable %s mismatch (RT: 0x%x:%d/%d, GUI: 0x%x:%d/%d)", ms->Name,
                             (unsigned)ms->Address, ms->AddressExtension, size, (unsigned)ce.Addr, ce.Ext, ce.Size);
                    continue;
                }
                tCCP_ODTEntry& en = o.Entry[k];
                // Start is the entry's byte offset among the ODT's data: entries of 2, 1 and 4
                // bytes start at 0, 2 and 3.
                en.Start = start;
                en.Addr = ce.Addr;
                en.AddrExt = ce.Ext;
                en.Size = (uint8_t)size;
                en.DataType = dt;
                en.Mod = ce.Mod;
                en.Meas = ce.Meas;
                // Shift and mask are split so that a value can be shifted down first and masked
                // afterwards: a BitMask of 0x30 gives Shift 4 and Mask 3.
                en.Shift = (uint8_t)lowestBit(ms->BitMask);
                en.Mask = (int32_t)(ms->BitMask >> en.Shift);
                start += size;
            }
            // An ODT has seven entry places. Those the message does not use are cleared, and -1
            // marks them as having no measurement, since 0 is a valid index.
            for (size_t k = c.Odts[j].E.size(); k < 7; k++) {
                o.Entry[k] = tCCP_ODTEntry{};
                o.Entry[k].Mod = o.Entry[k].Meas = -1;
            }
            o.Status = 1;
            o.CurEntry = 0;
            o.BytePos = 0;
        }
        // ODTs the list owns but the message left out are switched off, so nothing of an earlier
        // configuration stays active there.
        for (int j = (int)c.Odts.size(); j < l.nODT && l.FirstPid + j < 256; j++)
            e.ODT[l.FirstPid + j].Status = 0;
        l.Status = 1;
        l.NextODT = 0;
    }
    if (e.State == CCP_ST_DAQ_CONFIG)
        e.State = CCP_ST_DAQ_PROGRAM;
    else if (e.State == 0 || e.State == 1)
        CCP_GUI_SendRefusal(ecu, 1);
    else
        CCP_GUI_SendState(ecu);
}

/* The command a refused message of an ECU without transport would have sent. */
int commandOf(uint32_t id, const uint8_t* m)
{
    // Gives -1 for messages that need no transport; evalMsg then handles them even for an ECU
    // without one. Reading m[12] relies on the 13-byte minimum for 0x1200 in CCP_YuxMsgEval.
    switch (id) {
    case 0x0001: return CCP_CMD_CONNECT;
    case 0x0007: case 0x0300: return CCP_CMD_DISCONNECT;
    case 0x1200: return m[12];
    case 0x4200: return CCP_CMD_GET_DAQ_SIZE;
    case 0x4400: return CCP_CMD_SET_DAQ_PTR;
    case 0x4500: case 0x4600: return CCP_CMD_START_STOP_ALL;
    default: return -1;
    }
}

// Dispatches one message whose fixed length has been checked. The order of the tests matters: the
// list request needs no ECU, a few requests are accepted before any ECU exists, and only then must
// the ECU number be valid.
void evalMsg(uint32_t id, const uint8_t* m, int len)
{
    if (id == 0x0100) {
        if (CCPMod.nECU > 0)
            CCP_GUI_SendECUList();
        return;
    }
    const int ecu = be32(m + 8);
    if (CCPMod.nECU == 0 && (id == 0x0200 || id == 0x3100))
        return;
    // With no ECU configured yet, the request is remembered in PendingWaitECU instead of being
    // reported as an invalid ECU.
    if (CCPMod.nECU == 0 && id == 0x5100) {
        if (ecu >= 0)
            CCPMod.PendingWaitECU = ecu;
        return;
    }
    tCCP_ECU* ep = CCP_GetECU(ecu);
    if (!ep) {
        LogErrF(EC_General, "CCP: invalid ECU #%d", ecu);
        return;
    }
    tCCP_ECU& e = *ep;
    // The parameters start at byte 13, so 19 bytes is the longest raw command. This comes before
    // the transport test, so the notice below echoes six bytes at most.
    if (id == 0x1200 && len - 13 > 6) {
        LogErrF(EC_General, "CCP: raw command with %d parameter bytes (six at most)", len - 13);
        return;
    }
    const int cmd = commandOf(id, m);
    if (cmd >= 0 && !e.CAN) {
        /* no transport: nothing is sent and nothing changes */
        const int n = id == 0x1200 ? len - 13 : 0;
        CCP_GUI_SendNotice(0x1300, ecu, cmd, 0, -3, m + 13, n);
        return;
    }
    switch (id) {
    case 0x0001: {
        // Only a connect from a state of 0 or below starts afresh. The reset must come before the
        // send: it frees every command slot, and run afterwards it would drop the slot of the
        // CONNECT itself.
        const bool fresh = e.State <= 0;
        if (fresh) {
            ccpClearDAQ(e);
            CCP_CAN_Reset(e.CAN);
        }
        ccpSendConnect(ecu);
        if (fresh)
            e.State = CCP_ST_CONNECTING;
        else
            CCP_GUI_SendState(ecu);
        break;
    }
    case 0x0007:
        ccpSendDisconnect(ecu);
        e.State = CCP_ST_DISCONNECTED;
        break;
    case 0x0200:
        CCP_GUI_SendState(ecu);
        break;
    case 0x0300:
        // Acquisition is stopped before the session ends, because the stop command needs the
        // session that the disconnect closes.
        if (e.State >= CCP_ST_DAQ_RUNNING)
            ccpSendStartStopAll(ecu, 0);
        if (e.State >= CCP_ST_CONNECTED)
            ccpSendDisconnect(ecu);
        e.State = CCP_ST_DISCONNECTED;
        CCP_GUI_SendState(ecu);
        break;
    case 0x1200:
        // Origin 1 marks a command the front end asked for; the commands built in this module use
        // 0.
        CCP_SendCmd(ecu, 1, m[12], m + 13, len - 13, 0);
        break;
    case 0x3100:
        if (e.ASAP2)
            CCP_GUI_SendVarList(ecu);
        else
            CCP_GUI_SendRefusal(ecu, 2);
        break;
    case 0x4200:
        // When the sizes are already known they are answered at once. Otherwise the old DAQ tables
        // are cleared and the query state is entered.
        if (e.State == CCP_ST_DAQ_CONFIG) {
            CCP_GUI_SendDAQSizes(ecu);
            break;
        }
        ccpClearDAQ(e);
        if (e.State == 0 || e.State == 1)
            CCP_GUI_SendRefusal(ecu, 1);
        else
            e.State = CCP_ST_DAQ_QUERY;
        break;
    case 0x4400:
        daqConfig(ecu, m, len);
        break;
    case 0x4500:
        if (e.State >= CCP_ST_DAQ_RUNNING) {
            CCP_GUI_SendRefusal(ecu, 5);
        } else if (e.State == CCP_ST_DAQ_PREPARED) {
            ccpSendStartStopAll(ecu, 1);
            e.State = CCP_ST_DAQ_STARTING;
        } else if (e.State == 0 || e.State == 1) {
            CCP_GUI_SendRefusal(ecu, 1);
        } else {
            CCP_GUI_SendState(ecu);
        }
        break;
    case 0x4600:
        if (e.State == 0 || e.State == 1) {
            CCP_GUI_SendRefusal(ecu, 1);
        } else if (e.State >= CCP_ST_DAQ_RUNNING) {
            // A running acquisition only gets the stop command here, and its state is left as it
            // is. When nothing runs, the answer and the state go out at once.
            ccpSendStartStopAll(ecu, 0);
        } else {
            CCP_GUI_SendDAQ(0x4600, ecu, 0);
            CCP_GUI_SendState(ecu);
        }
        break;
    case 0x5100:
        e.StartWait = 1;
        break;
    case 0x5200:
        e.StartWait = 4;
        break;
    default:
        LogErrF(EC_General, "Unknown CCP Yux message (Id=0x%x)", id);
        break;
    }
}

/* One 0x3200 entry of measurement k of module mi. */
void varEntry(Msg& out, tCCP_ECU& e, int mi, int k)
{
    // The fields are written in the order the front end reads them, strings in between, so
    // inserting or moving one shifts all that follow.
    tA2LMeasurement* m = A2L_GetMeasurement(e.ASAP2, mi, k);
    int              size = 0;
    int              dt = A2L_MeasurementType(e.ASAP2, mi, k, &size);
    const tA2LCompuMethod* cm = A2L_GetCompuMethod(e.ASAP2, mi, m->Conversion);
    int refresh = A2L_RefreshPeriod(m->RefreshScalingUnit, m->RefreshRate);
    // Without a usable refresh period from the ASAP2 data, the transport's smallest sample rate
    // stands in, or 1 if the ECU has no transport.
    if (refresh <= 0)
        refresh = e.CAN ? e.CAN->SampleRateMin : 1;
    out.str(m->Name);
    out.str(m->LongIdentifier);
    out.u32(m->Address);
    out.i32(m->AddressExtension);
    out.i32(size);
    out.str(A2L_DataTypeName(dt));
    out.str(cm && cm->Unit ? cm->Unit : "");
    out.f32((float)m->LowerLimit);
    out.f32((float)m->UpperLimit);
    out.i32(refresh);
    // This index, with the module index of the message head, is what a 0x4400 entry sends back to
    // name the measurement.
    out.i32(k);
}

} // namespace

void CCP_GUI_SetSendHook(int (*send)(int ch, const void* data, int len))
{
    sendHook = send;
}

// The station address goes low byte first, as CCP defines for CONNECT: 0x0123 is sent as 23 01.
// The ECU number must be valid, as the pointer is used unchecked.
int ccpSendConnect(int ecu)
{
    const tCCP_ECU& e = *CCP_GetECU(ecu);
    const uint8_t   p[2] = {(uint8_t)e.Addr, (uint8_t)(e.Addr >> 8)};
    return CCP_SendCmd(ecu, 0, CCP_CMD_CONNECT, p, 2, 0);
}

int ccpSendDisconnect(int ecu)
{
    const tCCP_ECU& e = *CCP_GetECU(ecu);
    // The leading 1 ends the session for good, where 0 would be a temporary disconnect. The second
    // byte is unused, and the address follows low byte first.
    const uint8_t   p[4] = {1, 0, (uint8_t)e.Addr, (uint8_t)(e.Addr >> 8)};
    return CCP_SendCmd(ecu, 0, CCP_CMD_DISCONNECT, p, 4, 0);
}

int ccpSendStartStopAll(int ecu, int start)
{
    const uint8_t p[1] = {(uint8_t)(start ? 1 : 0)};
    return CCP_SendCmd(ecu, 0, CCP_CMD_START_STOP_ALL, p, 1, 0);
}

// Gives -1 for a message that is not for this module and 0 for one it has taken, even if it was
// refused. The length test comes before memcmp, which reads four bytes.
int CCP_YuxMsgEval(int ch, char* msg, int len, int)
{
    if ((ch != 2 && ch != 6) || !msg || len <= 3 || memcmp(msg, "CCPx", 4) != 0)
        return -1;
    // The first channel used binds the front end: after a message on 6, one on 2 is turned away
    // and the senders answer on 6.
    if (CCPMod.FEChannel >= 0 && ch != CCPMod.FEChannel)
        return -1;
    CCPMod.FEChannel = ch;
    const auto*    m = reinterpret_cast<const uint8_t*>(msg);
    const uint32_t id = len >= 8 ? (uint32_t)be32(m + 4) : 0;
    // Twelve bytes cover tag, id and ECU number. A raw command adds its code byte, and a
    // configuration adds at least an empty name's NUL and a four-byte list count.
    const int      fixed = id == 0x1200 ? 13 : id == 0x4400 ? 17 : 12;
    if (len < fixed) {
        tooShort(id, len);
        return 0;
    }
    // evalMsg has many early returns; taking and releasing the lock around the call keeps the pair
    // matched for all of them.
    ccpLockShared();
    evalMsg(id, m, len);
    ccpUnlockShared();
    return 0;
}

/* ---------------- senders ---------------- */

void CCP_GUI_SendECUList(void)
{
    Msg out(0x0100);
    out.i32(CCPMod.nECU);
    for (int n = 0; n < CCPMod.nECU; n++) {
        const tCCP_ECU& e = *CCP_GetECU(n);
        const tCCP_CAN* t = e.CAN;
        out.i32(e.Addr);
        out.str(e.Name ? e.Name : "");
        out.str(e.ASAP2File ? e.ASAP2File : "");
        // Without a transport the four transport fields are sent as zeros, not left out, so the
        // layout stays the same for each ECU.
        out.u32(t ? t->CroId : 0);
        out.u32(t ? t->DtoId : 0);
        out.u32(t ? t->Flags & 1 : 0);
        // Two values share one field: event channel 2 and sample rate 10 give 0x0002000A. The rate
        // keeps its low 16 bits only.
        out.u32(t ? (uint32_t)t->EventChannel << 16 | ((uint32_t)t->SampleRateMin & 0xFFFF) : 0);
        out.i32(e.nInitFrame);
        for (int k = 0; k < e.nInitFrame; k++) {
            out.str(e.InitReq[k]);
            out.str(e.InitRep[k]);
        }
        out.i32(e.nResetFrame);
        for (int k = 0; k < e.nResetFrame; k++) {
            out.str(e.ResetReq[k]);
            out.str(e.ResetRep[k]);
        }
    }
    out.send();
}

void CCP_GUI_SendState(int ecu)
{
    tCCP_ECU* e = CCP_GetECU(ecu);
    if (!e)
        return;
    // Recording the state as reported belongs to sending it; a refusal records it too, although
    // its message carries only the reason.
    e->ReportedState = e->State;
    Msg out(0x0200);
    out.i32(ecu);
    out.i32(e->State);
    out.send();
}

// Reasons used here: 1 for a state of 0 or 1, 2 for no ASAP2 data, 3 for a different ASAP2 file, 4
// for a configuration that comes too late, 5 for acquisition already running.
void CCP_GUI_SendRefusal(int ecu, int reason)
{
    tCCP_ECU* e = CCP_GetECU(ecu);
    if (!e)
        return;
    e->ReportedState = e->State;
    Msg out(0x0400);
    out.i32(ecu);
    out.i32(reason);
    out.send();
}

void CCP_GUI_SendNotice(int id, int ecu, int cmd, int counter, int err, const uint8_t* data, int n)
{
    Msg out((uint32_t)id);
    out.i32(ecu);
    out.i32(cmd);
    out.i32(counter);
    out.i32(err);
    out.bytes(data, n);
    out.send();
}

void CCP_GUI_SendASAP2File(int ecu)
{
    const tCCP_ECU* e = CCP_GetECU(ecu);
    if (!e)
        return;
    Msg out(0x3300);
    out.i32(ecu);
    out.str(e->ASAP2File ? e->ASAP2File : "");
    out.send();
}

// Sends the module names first, then the measurements of each module packed into 0x3200 messages.
// The module index counts empty modules too, so it matches the position in the name list.
void CCP_GUI_SendVarList(int ecu)
{
    tCCP_ECU* ep = CCP_GetECU(ecu);
    if (!ep || !ep->ASAP2)
        return;
    tCCP_ECU&    e = *ep;
    tA2LProject* p = e.ASAP2;
    {
        Msg out(0x3100);
        out.i32(ecu);
        out.i32(p->nModules);
        for (int mi = 0; mi < p->nModules; mi++)
            out.str(p->Modules[mi].Name);
        out.send();
    }
    int lastMod = -1;
    for (int mi = 0; mi < p->nModules; mi++)
        if (p->Modules[mi].nMeasurements > 0)
            lastMod = mi;
    int piece = 0;
    for (int mi = 0; mi < p->nModules; mi++) {
        const int nm = p->Modules[mi].nMeasurements;
        if (nm <= 0)
            continue;
        std::vector<uint8_t> body;
        int                  count = 0;
        // Sends what has been collected and empties the buffer, so the next piece starts with no
        // entries.
        auto                 flush = [&](bool last) {
            Msg out(0x3200);
            out.i32(ecu);
            out.i32(mi);
            out.i32(last ? -1 : piece);
            out.i32(count);
            out.bytes(body.data(), (int)body.size());
            out.send();
            piece++;
            body.clear();
            count = 0;
        };
        for (int k = 0; k < nm; k++) {
            // Msg serves only as a byte builder here; its tag and id are removed, since an entry
            // goes into the body of another message.
            Msg one(0);
            one.B.clear();
            varEntry(one, e, mi, k);
            // The entry is built first so its size is known, and the piece is sent before the
            // entry would overflow it. The count test keeps a single oversized entry from causing
            // an empty piece.
            if (count > 0 && HEAD + body.size() + one.B.size() > YUX_MAX_APPMSG)
                flush(mi == lastMod && k == nm - 1);
            body.insert(body.end(), one.B.begin(), one.B.end());
            count++;
        }
        flush(true);
    }
}

void CCP_GUI_SendStartWait(int ecu)
{
    Msg out(0x4100);
    out.i32(ecu);
    out.send();
}

void CCP_GUI_SendDAQSizes(int ecu)
{
    const tCCP_ECU* e = CCP_GetECU(ecu);
    if (!e)
        return;
    Msg out(0x4300);
    out.i32(ecu);
    out.i32(e->nDAQ);
    for (int i = 0; i < e->nDAQ && i < 256; i++) {
        // FirstPid goes along with the ODT count because together they give the PIDs of a list:
        // FirstPid 10 with 3 ODTs covers 10 to 12.
        out.i32(e->DAQ[i].nODT);
        out.i32(e->DAQ[i].FirstPid);
    }
    out.send();
}

void CCP_GUI_SendDAQ(int id, int ecu, int value)
{
    Msg out((uint32_t)id);
    out.i32(ecu);
    out.i32(value);
    out.send();
}
