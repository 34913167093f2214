/*
 * Front-end messages of the XCP master: "XCPx", a big-endian 32-bit id, big-endian fields.
 * XCP_YuxMsgEval runs in the message pump of the main thread under the module lock; the
 * senders run on the main thread or in the start and end threads (the send is thread-safe).
 */
#include "comm/Yux.h"
#include "core/Core.h"
#include "quantities/DStore.h"
#include "xcp/master/xcpMasterInt.h"
#include "xcp/protocol/XCPStore.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// While this is set, Msg::send hands each finished message to it in place of YuxsMtSendAppMsg,
// with the same channel, data and length arguments.
int (*sendHook)(int, const void*, int) = nullptr;

int channel()
{
    // A negative FEChannel means no front end has been heard yet; channel 2 is then used, one of
    // the two that XCP_YuxMsgEval accepts.
    return XCPMod.FEChannel >= 0 ? XCPMod.FEChannel : 2;
}

/* A message being built; sizes past the largest application message are cut off. */
struct Msg {
    std::vector<uint8_t> B;
    explicit Msg(uint32_t id)
    {
        B.reserve(64);
        // Tag and id take 8 bytes, so the first field sits at offset 8, where the evaluator also
        // reads the ECU index of a request.
        B.insert(B.end(), {'X', 'C', 'P', 'x'});
        u32(id);
    }
    void u32(uint32_t v)
    {
        // Shifts of 24, 16, 8 and 0 put the high byte first: 0x4400 becomes 00 00 44 00 on any
        // host byte order.
        for (int s = 24; s >= 0; s -= 8)
            B.push_back((uint8_t)(v >> s));
    }
    void u16(uint32_t v)
    {
        // Bits above the low 16 are dropped without notice: 0x12345 is sent as 23 45.
        B.push_back((uint8_t)(v >> 8));
        B.push_back((uint8_t)v);
    }
    void u8(uint32_t v) { B.push_back((uint8_t)v); }
    void str(const char* s)
    {
        // A null string is sent as a lone terminator, so the field still exists and the fields
        // after it keep their order.
        if (s)
            B.insert(B.end(), s, s + strlen(s));
        B.push_back(0);
    }
    void bytes(const uint8_t* d, int n)
    {
        if (d && n > 0)
            B.insert(B.end(), d, d + n);
    }
    void send()
    {
        // The cut ignores field borders and leaves counts written earlier as they are. Senders
        // with long lists therefore apply their own limit while building, as the key list and the
        // event list do.
        int n = B.size() > YUX_MAX_APPMSG ? (int)YUX_MAX_APPMSG : (int)B.size();
        if (sendHook)
            sendHook(channel(), B.data(), n);
        else
            YuxsMtSendAppMsg(channel(), B.data(), n);
    }
};

uint32_t be32(const uint8_t* p)
{
    // The casts come before the shifts because p[0] << 24 would be done in int and could overflow
    // for bytes from 0x80 up. The caller guarantees four readable bytes.
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

bool validEcu(int ecu)
{
    // Indexes arrive as unsigned 32-bit values and are cast to int, so 0xFFFFFFFF turns into -1
    // and fails the lower bound.
    return ecu >= 0 && ecu < XCPMod.nECU;
}

int storageState(const tXCPECU& e)
{
    // The stored state counts only when there is a file name or an open handle; otherwise the
    // front end is told 0.
    return e.Storage && (e.Storage->File || e.Storage->Handle) ? e.Storage->State : 0;
}

const char* transportName(int k)
{
    switch (k) {
    case XCP_TL_CAN: return "CAN";
    case XCP_TL_ETH: return "Ethernet";
    case XCP_TL_FLX: return "FlexRay";
    case XCP_TL_SXI: return "SxI";
    case XCP_TL_USB: return "USB";
    default: return "NULL";
    }
}

/* A NUL-terminated string inside [p, end), or nullptr. */
const char* strIn(const uint8_t* p, const uint8_t* end)
{
    // The search stops at end, so a caller may use strlen on a non-null result without leaving the
    // message. An empty range gives nullptr, while a range starting with a NUL gives an empty
    // string.
    const void* z = p < end ? memchr(p, 0, (size_t)(end - p)) : nullptr;
    return z ? reinterpret_cast<const char*>(p) : nullptr;
}

void prepareAgain(int ecu)
{
    tXCPECU& e = XCPMod.ECU[ecu];
    auto*    st = static_cast<tXCPStore*>(e.Storage->Handle);
    // With SaveCtrl 2 ("dstore") the file is left alone and only the preparation below runs.
    if (st && e.Storage->SaveCtrl != 2) {
        XCPStore_CloseFile(st, e.AcqStartTime);
        // State 3 has to be looked at before the next assignment replaces it with 2, or the
        // overflow warning would be lost.
        if (e.Storage->State == 3)
            LogWarnF(EC_Sim, "XCP: Buffer overflow detected in storage module. Result file (MDF data file) is incomplete!");
        e.Storage->State = 2;
        XCPStore_NextFile(st, e.Storage->File, e.ASAP2);
    }
    // With a worker running, the preparation is queued and this call returns before it is done.
    // Without one it runs here, while the message pump still holds the module lock.
    if (XCP_DAQWorkerRunning()) {
        if (XCP_DAQJobPut(1, ecu) < 0)
            XCP_GUI_SendError(ecu, 0x4400, 1);
    } else {
        XCP_StoragePrepare(ecu);
    }
}

// Takes over a DAQ configuration. With ConfigSource 3 the lists must already be prepared and the
// message body is ignored; otherwise the lists are read from the message. Error codes passed to
// XCP_GUI_SendError index its text table.
void daqConfig(int ecu, int id, const uint8_t* m, int len)
{
    tXCPECU& e = XCPMod.ECU[ecu];
    // Accepting a configuration moves the session from 41 to 48, so a second one is refused with
    // code 4 until the state has dropped again.
    if (e.SessionState > 41) {
        XCP_GUI_SendError(ecu, id, 4);
        return;
    }
    if (XCPMod.ConfigSource == 3) {
        if (!e.DAQListsPrepared) {
            XCP_GUI_SendError(ecu, id, 9);
            return;
        }
        // Storage is prepared again unless both the ECU's and the module's restart flags are set,
        // and only if saving is on.
        if (!(e.RestartAtStart && XCPMod.RestartAtStart) && e.Storage && e.Storage->SaveMode)
            prepareAgain(ecu);
    } else {
        const uint8_t* end = m + len;
        const char*    name = strIn(m + 12, end);
        if (!e.ASAP2FileGiven || !e.ASAP2) {
            XCP_GUI_SendError(ecu, id, 2);
            return;
        }
        // The name must equal, byte for byte, the one sent in the ECU list, so lists made for a
        // different description file are refused.
        if (!name || strcmp(name, e.ASAP2FileGiven) != 0) {
            XCP_GUI_SendError(ecu, id, 3);
            return;
        }
        // After the name come a 16-bit list count, two bytes that are skipped, and the lists. With
        // the name "a.a2l" at offset 12, its NUL is at 17, b points to 18 and the lists start at
        // 22.
        const uint8_t* b = reinterpret_cast<const uint8_t*>(name) + strlen(name) + 1;
        int            rest = (int)(end - b);
        // Four bytes or fewer hold no list data, which is answered as "no DAQ list defined".
        if (rest <= 4) {
            XCP_GUI_SendError(ecu, id, 9);
            return;
        }
        int nList = (int)(b[0] << 8 | b[1]);
        // The lists must have room before they are filled from the message. A nonzero result goes
        // to the front end unchanged as the error code.
        int rv = XCP_DAQListsResize(ecu, nList, nList);
        if (rv) {
            XCP_GUI_SendError(ecu, id, rv);
            return;
        }
        e.DTOTimeout = 1.0;
        int used = XCP_DAQListsFromMsg(ecu, id, b + 4, rest - 4, nList, 0);
        if (used < 0)
            return;
        // The parser returns the bytes it consumed, which is the only way to find where the
        // stimulation part begins.
        const uint8_t* s = b + 4 + used;
        // The stimulation part is optional; with fewer than two bytes left there is no count and
        // the step is skipped.
        if (end - s >= 2) {
            // The resize below takes the total, not the increase: 3 measurement lists and 2
            // stimulation lists ask for 5. The last parser argument is 0 for the first group and 1
            // for this one.
            int nStim = s[0] << 8 | s[1];
            /* the stimulation lists are allocated dynamically as well */
            if ((rv = XCP_DAQListsResize(ecu, nList + nStim, nList + nStim)) != 0) {
                XCP_GUI_SendError(ecu, id, rv);
                return;
            }
            if (XCP_DAQListsFromMsg(ecu, id, s + 2, (int)(end - s - 2), nStim, 1) < 0)
                return;
        }
        e.DAQListsPrepared = 1;
        if ((rv = XCP_StoragePrepare(ecu)) != 0) {
            XCP_GUI_SendError(ecu, id, rv);
            return;
        }
    }
    // Only state 41 advances. Any other connected state, from 2 to 40, just gets a status reply.
    if (e.SessionState == 41)
        e.SessionState = 48;
    else if (e.SessionState < 2)
        XCP_GUI_SendError(ecu, id, 1);
    else
        XCP_GUI_SendStatus(ecu);
}

/* The fixed bytes each request needs. */
int fixedLen(uint32_t id)
{
    // The result 8 doubles as "unknown id" in evalLocked once the ids 0x0100 to 0x0102 are
    // handled. A new request with an ECU index therefore needs an entry here as well as a case in
    // the switch.
    switch (id) {
    case 0x0100: case 0x0101: return 8;
    case 0x0102: return 13;
    case 0x1200: return 13;
    case 0x4400: case 0x4401: case 0x4402: return 13;
    case 0x4703: return 13;
    case 0x5200: return 16;
    case 0x00FE: case 0x00FF: case 0x0200: case 0x0300: case 0x3100: case 0x4200: case 0x4500: case 0x4600:
    // Twelve bytes are the 8-byte header plus the ECU index.
    case 0x4700: case 0x4701: case 0x4702: case 0x5100: return 12;
    default: return 8;
    }
}

// The caller holds the module lock and has checked len against fixedLen(id); the reads at fixed
// offsets below rely on that.
void evalLocked(const uint8_t* m, int len, uint32_t id)
{
    if (id == 0x0100 || id == 0x0101) {
        // 0x0101 sets the source to 2, while 0x0100 only raises it to 1. XCP_GUI_SendECUList picks
        // the layout from this value, so a 0x0100 that follows a 0x0101 is still answered with the
        // full list.
        if (id == 0x0101)
            XCPMod.ConfigSource = 2;
        else if (XCPMod.ConfigSource < 1)
            XCPMod.ConfigSource = 1;
        XCP_GUI_SendECUList();
        return;
    }
    if (id == 0x0102) {
        XCPMod.RestartAtStart = m[8];
        int n = (int)be32(m + 9);
        if (n != XCPMod.nECU) {
            // A differing count is logged only when ECUs are configured; with none, the message is
            // dropped quietly.
            if (XCPMod.nECU > 0)
                LogErrF(EC_General, "XCP: invalid Number of ECU's (expected %d, got %d)", XCPMod.nECU, n);
            return;
        }
        const uint8_t* p = m + 13;
        const uint8_t* end = m + len;
        // Each ECU contributes one flag byte and one string. If the message ends early, the
        // remaining ECUs keep their former values.
        for (int k = 0; k < XCPMod.nECU && p < end; k++) {
            tXCPECU& e = XCPMod.ECU[k];
            e.RestartAtStart = *p++;
            const char* f = strIn(p, end);
            if (!f)
                break;
            // The string lies in the message buffer, so the ECU keeps its own heap copy and the
            // former one is released first.
            free(e.FEDAQParamName);
            e.FEDAQParamName = strdup(f);
            p += strlen(f) + 1;
        }
        return;
    }
    if (fixedLen(id) == 8) {
        LogErrF(EC_General, "Unknown XCP Yux message (Id=0x%x)", id);
        return;
    }
    int ecu = (int)be32(m + 8);
    if (!validEcu(ecu)) {
        // With no ECU configured, status and key list requests are ignored without an error, and
        // 0x5100 leaves its index in PendingReqECU.
        if ((id == 0x0200 || id == 0x3100) && XCPMod.nECU == 0)
            return;
        if (id == 0x5100 && XCPMod.nECU == 0) {
            XCPMod.PendingReqECU = ecu;
            return;
        }
        LogErrF(EC_General, "XCP: invalid ECU #%d", ecu);
        return;
    }
    // Invalid indexes have returned above, so e is not null here and the cases use it unchecked.
    tXCPECU* e = validEcu(ecu) ? &XCPMod.ECU[ecu] : nullptr;
    const bool running = e && e->SessionState >= 80;
    switch (id) {
    case 0x00FE:
        XCP_SendCommand(ecu, 3, 0xFE, nullptr, 0);
        e->SessionState = 0;
        break;
    case 0x00FF: {
        // CONNECT (0xFF) is sent only from state 0, which then becomes 1 without a reply. In any
        // later state the request just returns the status.
        if (e->SessionState < 1) {
            e->StepCounter = 0;
            if (e->Prot)
                XCPProt_ResetQueues(e->Prot);
            uint8_t mode = 0;
            XCP_SendCommand(ecu, 3, 0xFF, &mode, 1);
        }
        if (e->SessionState > 0)
            XCP_GUI_SendStatus(ecu);
        else
            e->SessionState = 1;
        break;
    }
    case 0x0200: XCP_GUI_SendStatus(ecu); break;
    case 0x0300: {
        // Order matters: a running measurement is stopped first (START_STOP_SYNCH, mode 0), then
        // DISCONNECT is sent. In state 1 neither command goes out, and the state just returns to
        // 0.
        if (e->SessionState >= 80) {
            uint8_t mode = 0;
            XCP_SendCommand(ecu, 3, 0xDD, &mode, 1);
        }
        if (e->SessionState > 1)
            XCP_SendCommand(ecu, 3, 0xFE, nullptr, 0);
        e->SessionState = 0;
        XCP_GUI_SendStatus(ecu);
        break;
    }
    case 0x1200: {
        // Byte 12 is the command code and the rest its parameters, possibly none. If sending
        // fails, the 0x1300 report echoes them at once; if it succeeds, CmdState becomes 2 and
        // nothing is reported here.
        int rv = e->Prot ? SendCmd(e->Prot, 2, m[12], m + 13, len - 13) : -1;
        if (rv == 0) {
            e->CmdState = 2;
        } else {
            e->CmdState = 0;
            XCP_GUI_SendCmdReport(0x1300, ecu, m[12], m + 13, len - 13, rv);
        }
        break;
    }
    case 0x3100: XCP_GUI_SendKeyList(ecu); break;
    case 0x4200:
        // In state 41 the ECU information is simply sent again, leaving lists and storage
        // untouched.
        if (e->SessionState == 41) {
            XCP_GUI_SendECUInfo(ecu);
            break;
        }
        // Lists that did not come from the front end (ConfigSource 3) survive this request; others
        // are freed and the open result file is closed.
        if (XCPMod.ConfigSource < 3) {
            if (e->Prot)
                XCPProt_ResetDaqLists(e->Prot);
            XCP_DAQListFree(ecu);
            e->nDynDaq = 0;
            e->DAQListsPrepared = 0;
            if (e->Storage && e->Storage->SaveCtrl != 2 && e->Storage->Handle) {
                XCPStore_CloseFile(static_cast<tXCPStore*>(e->Storage->Handle), e->AcqStartTime);
                e->Storage->State = 2;
            }
        }
        e->StepCounter = 0;
        if (e->SessionState < 2)
            XCP_GUI_SendError(ecu, id, 1);
        else if (e->Prot && e->Prot->CmdSupported[0xD6]) {
            // 0xD6 is FREE_DAQ. An ECU that does not support it skips state 16 and goes straight
            // to 17.
            XCP_SendCommand(ecu, 3, 0xD6, nullptr, 0);
            e->SessionState = 16;
        } else
            e->SessionState = 17;
        break;
    case 0x4400: case 0x4401: case 0x4402: daqConfig(ecu, (int)id, m, len); break;
    case 0x4500:
        // A start takes effect only in state 64, which moves to 65. Other connected states below
        // 80 get their status back, and 80 or above means already running.
        if (e->SessionState >= 80)
            XCP_GUI_SendError(ecu, id, 5);
        else if (e->SessionState == 64)
            e->SessionState = 65;
        else if (e->SessionState > 1)
            XCP_GUI_SendStatus(ecu);
        else
            XCP_GUI_SendError(ecu, id, 1);
        break;
    case 0x4600:
        // A running measurement is only marked with state 81 here, and no "stopped" message is
        // sent yet. When nothing runs, "stopped" is reported at once.
        if (e->SessionState <= 1)
            XCP_GUI_SendError(ecu, id, 1);
        else if (e->SessionState >= 80)
            e->SessionState = 81;
        else {
            XCP_GUI_SendDAQState(ecu, "stopped");
            XCP_GUI_SendStatus(ecu);
        }
        break;
    case 0x4700: case 0x4701: case 0x4702: {
        if (!running) {
            XCP_GUI_SendError(ecu, id, 14);
            break;
        }
        // Start, pause and next file are obeyed only under manual control with an open store;
        // otherwise they are ignored without an error.
        if (!e->Storage || e->Storage->SaveCtrl != 1 || !e->Storage->Handle)
            break;
        auto* st = static_cast<tXCPStore*>(e->Storage->Handle);
        if (id == 0x4700) {
            XCPStore_Start(st);
            e->Storage->State = 0;
        } else if (id == 0x4701) {
            XCPStore_Pause(st);
            e->Storage->State = 1;
        } else {
            prepareAgain(ecu);
        }
        break;
    }
    case 0x4703: {
        if (e->SessionState > 41) {
            XCP_GUI_SendError(ecu, id, 4);
            break;
        }
        const char* w = strIn(m + 12, m + len);
        // Any word other than "manual" or "dstore" selects 0, the value the ECU list shows as
        // "auto". Nothing changes while saving is off.
        if (w && e->Storage && e->Storage->SaveMode)
            e->Storage->SaveCtrl = strcmp(w, "manual") == 0 ? 1 : strcmp(w, "dstore") == 0 ? 2 : 0;
        break;
    }
    case 0x5100: e->FERequestState = 1; break;
    case 0x5200: {
        int            status = (int)be32(m + 12);
        const uint8_t* p = m + 16;
        const uint8_t* end = m + len;
        bool           any = false;
        // The texts follow one another, each with its own NUL. Empty ones are skipped, and a tail
        // without a terminator ends the loop.
        while (p < end) {
            const char* t = strIn(p, end);
            if (!t)
                break;
            if (*t) {
                any = true;
                // A nonzero status makes the texts plain log lines, zero makes them warnings.
                // FERequestState then ends as 5 or 4 accordingly.
                if (status)
                    Log("%s\n", t);
                else
                    LogWarnText(EC_General, t);
            }
            p += strlen(t) + 1;
        }
        (void)any;
        e->FERequestState = status ? 5 : 4;
        break;
    }
    default:
        LogErrF(EC_General, "Unknown XCP Yux message (Id=0x%x)", id);
        break;
    }
}

} // namespace

void XCP_GUI_SetSendHook(int (*send)(int ch, const void* data, int len))
{
    // Passing nullptr goes back to YuxsMtSendAppMsg.
    sendHook = send;
}

// Returns -1 for a message that is not for this module and 0 for one it has consumed, including
// one that is too short or has an unknown id.
int XCP_YuxMsgEval(int ch, char* msg, int len, int)
{
    if ((ch != 2 && ch != 6) || !msg || len < 4 || memcmp(msg, "XCPx", 4) != 0)
        return -1;
    // The first channel that delivers an XCPx message is kept in FEChannel; from then on the other
    // one is refused and replies go to the kept one.
    if (XCPMod.FEChannel >= 0 && ch != XCPMod.FEChannel)
        return -1;
    XCPMod.FEChannel = ch;
    const auto* m = reinterpret_cast<const uint8_t*>(msg);
    // The id is read only if all its bytes are there; a shorter message is logged with id 0.
    uint32_t    id = len >= 8 ? be32(m + 4) : 0;
    if (len < 8 || len < fixedLen(id)) {
        LogErrF(EC_General, "XCP: Yux message too short (Id=0x%x, length %d)", id, len);
        return 0;
    }
    // The lock spans the whole evaluation, including the replies sent from it. The senders take no
    // lock themselves.
    XCP_Lock();
    evalLocked(m, len, id);
    XCP_Unlock();
    return 0;
}

void XCP_GUI_SendStatus(int ecu)
{
    if (!validEcu(ecu))
        return;
    tXCPECU& e = XCPMod.ECU[ecu];
    e.ReportedSessionState = e.SessionState;
    e.ReportedStorageState = e.Storage ? e.Storage->State : 0;
    Msg m(0x0200);
    m.u32((uint32_t)ecu);
    m.u32((uint32_t)e.SessionState);
    m.u32((uint32_t)storageState(e));
    m.send();
}

// The request id is not used, so the front end gets just ECU index and code. An invalid index is
// still sent, but it never touches the ECU array.
void XCP_GUI_SendError(int ecu, int, int code)
{
    if (validEcu(ecu)) {
        tXCPECU& e = XCPMod.ECU[ecu];
        e.ReportedSessionState = e.SessionState;
        e.ReportedStorageState = e.Storage ? e.Storage->State : 0;
    }
    if (XCPMod.ConfigSource == 3 && code != 0) {
        static const char* const text[] = {"", "not connected to ECU, connect first", "no ASAP2 file loaded",
                                           "ASAP2 file mismatch", "busy, stop DAQ first", "DAQ already running",
                                           "Out of Memory", "CTO Error", "Protocol Error",
                                           "Invalid DAQ list configuration (no DAQ list defined)",
                                           "Invalid DAQ list configuration (DAQ list empty)",
                                           "Invalid DAQ list configuration (ODT list empty)", "Could not prepare Storage",
                                           "Could not open Stream for storage", "DAQ not running"};
        // The table has entries 0 to 14; a code outside 1 to 14 is logged as a plain number.
        if (code > 0 && code <= 14)
            LogErrF(EC_General, "XCP: ECU #%d - %s", ecu, text[code]);
        else
            LogErrF(EC_General, "XCP: ECU #%d - Errno: %d", ecu, code);
    }
    Msg m(0x0400);
    m.u32((uint32_t)ecu);
    m.u32((uint32_t)code);
    m.send();
}

void XCP_GUI_SendCmdReport(int msgId, int ecu, int cmd, const uint8_t* data, int len, int result)
{
    Msg m((uint32_t)msgId);
    m.u32((uint32_t)ecu);
    m.u32((uint32_t)cmd);
    m.u32((uint32_t)result);
    m.bytes(data, len);
    m.send();
}

void XCP_GUI_SendDAQProgrammed(int ecu, int result)
{
    Msg m(0x4400);
    m.u32((uint32_t)ecu);
    m.u32((uint32_t)result);
    m.send();
}

void XCP_GUI_SendReady(int ecu)
{
    Msg m(0x4100);
    m.u32((uint32_t)ecu);
    m.send();
}

void XCP_GUI_SendDAQState(int ecu, const char* state)
{
    if (!validEcu(ecu))
        return;
    // Anything but "started", including a null pointer, is sent as a stop.
    bool started = state && strcmp(state, "started") == 0;
    Msg  m(started ? 0x4500 : 0x4600);
    m.u32((uint32_t)ecu);
    m.u32(started ? 1 : 0);
    m.u32((uint32_t)storageState(XCPMod.ECU[ecu]));
    m.send();
}

void XCP_GUI_SendKeyList(int ecu)
{
    if (!validEcu(ecu) || XCPMod.ConfigSource >= 3)
        return;
    tXCPECU& e = XCPMod.ECU[ecu];
    Msg      m(0x3100);
    m.u32((uint32_t)ecu);
    m.str(e.ASAP2FileGiven ? e.ASAP2FileGiven : "");
    // The number of keys is unknown until the size limit has been applied, so a zero is written
    // here and its four bytes are overwritten after the loop. An offset is kept because growth of
    // the vector would invalidate a pointer.
    size_t cntAt = m.B.size();
    m.u32(0);
    uint32_t n = 0;
    // The key array ends with a null pointer.
    for (int k = 0; e.KeyList && e.KeyList[k]; k++) {
        size_t l = strlen(e.KeyList[k]);
        // Beyond the text, 5 more bytes are required, one of them for the NUL. At 16370 bytes a
        // key of 8 characters still fits (16383), while one of 9 ends the list.
        if (m.B.size() + l + 5 > 16383) {
            if (e.KeyFilter == 1)
                LogWarnF(EC_General,
                         "XCP: ECU #%d - Not all ASAP2 Keys will be available.(Exceeded max. size of Yux message)\n", ecu);
            break;
        }
        m.str(e.KeyList[k]);
        n++;
    }
    for (int i = 0; i < 4; i++)
        m.B[cntAt + i] = (uint8_t)(n >> (24 - 8 * i));
    m.send();
}

void XCP_GUI_SendECUInfo(int ecu)
{
    if (!validEcu(ecu) || !XCPMod.ECU[ecu].Prot)
        return;
    tXCPECU&      e = XCPMod.ECU[ecu];
    tXCPProtocol* p = e.Prot;
    Msg           m(0x4300);
    m.u32((uint32_t)ecu);
    // The three bit groups are taken out and put back in their old places, so 0x2C gives 4 | 0x28
    // = 0x2C.
    uint32_t tsb = (p->TimestampMode & 7u) | (((p->TimestampMode >> 3) & 15u) << 3) | ((p->TimestampMode >> 7) << 7);
    // Flags fill bits 0 to 7, options start at bit 8 and the timestamp mode at bit 16: 0x11, 0x22
    // and 0x2C give 0x002C2211.
    m.u32(p->DaqFlags | (uint32_t)p->DaqOptions << 8 | tsb << 16);
    m.u16(p->MaxDaq);
    m.u16(p->MaxEventChannel);
    m.u8(p->MinDaq);
    m.u8(p->GranularityDaq);
    m.u8(p->MaxOdtEntrySizeDaq);
    const int n = p->nDaqLists;
    m.u32((uint32_t)n);
    for (int k = 0; k < n; k++) {
        const tXCPDaqList& d = p->DaqLists[k];
        // Property bits 2 and 3 are repeated from bit 8 on: 0x0C is sent as 0x30C.
        m.u32((uint32_t)(d.Properties & 0xFFu) | (uint32_t)((d.Properties >> 2) & 3u) << 8);
        m.u32((uint32_t)d.nOdts);
        m.u8(d.FirstPid);
        m.u8(d.MaxOdt);
        m.u8(d.MaxOdtEntries);
        m.u16(d.FixedEvent);
    }
    // 27 bytes run from the tag through the list count, each list takes 13 and each event 8. Ten
    // lists leave (12800 - 157) / 8 = 1580 events. A change to the fields written per list or
    // event must be matched here.
    const int limit = (12800 - (27 + 13 * n)) / 8;
    int       ne = p->nEvents;
    if (ne >= limit) {
        // Very many lists can push the limit below zero; no events are sent then.
        ne = limit < 0 ? 0 : limit;
        if (!e.EventLimitWarned) {
            e.EventLimitWarned = 1;
            LogWarnF(EC_General, "XCP ECU %s: Events with Event Channel Number >= %d not available for measurement",
                     e.Name ? e.Name : "", limit);
        }
    }
    m.u32((uint32_t)ne);
    for (int k = 0; k < ne; k++) {
        const tXCPEvent& ev = p->Events[k];
        m.u32(ev.Direction & 3u);
        m.u8(ev.MaxDaqList);
        m.u8(ev.TimeCycle);
        m.u8(ev.TimeUnit);
        m.u8(ev.Priority);
    }
    // No count precedes the ranges. Since unused ones are skipped, each carries its index to
    // identify it.
    if (e.Storage && e.Storage->BlockMode)
        for (int k = 0; k < XCP_MAX_ADDR_RANGES; k++) {
            const int* r = e.Storage->AddrRange[k];
            if (!r[0] && !r[1])
                continue;
            m.u8((uint32_t)k);
            m.u32((uint32_t)r[0]);
            m.u32((uint32_t)r[1]);
            m.u32((uint32_t)r[2]);
        }
    m.send();
}

void XCP_GUI_SendECUList(void)
{
    if (XCPMod.nECU <= 0 || XCPMod.ConfigSource >= 3)
        return;
    // With source 1 each ECU entry ends after the reset frames; the other sources allowed here add
    // timeouts, storage and key settings.
    const bool full = XCPMod.ConfigSource != 1;
    Msg        m(full ? 0x0101 : 0x0100);
    m.u32((uint32_t)XCPMod.nECU);
    // Both tables are indexed by the stored setting, so their order must follow the values of
    // SaveMode and SaveCtrl.
    static const char* const saveWord[] = {"off", "on", "zip", "zip transpose"};
    static const char* const ctrlWord[] = {"auto", "manual", "dstore"};
    for (int k = 0; k < XCPMod.nECU; k++) {
        tXCPECU& e = XCPMod.ECU[k];
        m.u32((uint32_t)k);
        m.str(e.Name ? e.Name : "");
        m.str(e.ASAP2FileGiven ? e.ASAP2FileGiven : "");
        m.str(transportName(e.TransportKind));
        m.u32(e.Prot ? e.Prot->MaxCto : 0);
        m.u32(e.Prot ? e.Prot->MaxDto : 0);
        m.u32((uint32_t)e.nInitFrame);
        for (int i = 0; i < e.nInitFrame; i++) {
            // A missing array still yields one empty string per frame, which keeps the entries in
            // step with the count sent before.
            m.str(e.InitFrameRequest ? e.InitFrameRequest[i] : "");
            m.str(e.InitFrameExpReply ? e.InitFrameExpReply[i] : "");
        }
        m.u32((uint32_t)e.nResetFrame);
        for (int i = 0; i < e.nResetFrame; i++) {
            m.str(e.ResetFrameRequest ? e.ResetFrameRequest[i] : "");
            m.str(e.ResetFrameExpReply ? e.ResetFrameExpReply[i] : "");
        }
        if (!full)
            continue;
        for (int t = 1; t <= 7; t++)
            m.u32(e.Prot ? e.Prot->T[t] : 0);
        const tXCPStorageSettings* s = e.Storage;
        // Values outside the tables fall back to entry 0, so the lookups stay in range. SaveMode 2
        // with SaveCtrl 1 gives "zip ctrl=manual".
        int                        sm = s && s->SaveMode >= 0 && s->SaveMode <= 3 ? s->SaveMode : 0;
        int                        sc = s && s->SaveCtrl >= 0 && s->SaveCtrl <= 2 ? s->SaveCtrl : 0;
        std::string                word = std::string(saveWord[sm]) + " ctrl=" + ctrlWord[sc];
        m.str(word.c_str());
        if (s && s->SaveCtrl == 2) {
            /* the data storage's result file of the running test run */
            tDStoreStatus ds{};
            // Under "dstore" control the name comes from the data storage; if there is no such
            // file or the status query fails, it is sent empty.
            m.str(s->DSFile && DStoreGetStatus(s->DSFile, &ds) == 0 ? ds.FName : "");
        } else {
            m.str(s && s->File ? s->File : "");
        }
        m.str(s && s->BlockMode ? "block" : "single");
        m.u32(s ? (uint32_t)s->DAQ_MinAddr : 0);
        m.u32(s ? (uint32_t)s->DAQ_MaxAddr : 0);
        m.str(e.KeyFilter ? "import" : "ddict");
    }
    m.u32(1);
    m.send();
}
