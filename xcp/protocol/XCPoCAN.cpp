/*
 * XCP on CAN: one packet per CAN message. The transport never touches a controller: it sends
 * through the application's hook XCP_CAN_Send and gets received messages handed in through
 * XCPProt_CANRx, filters them by identifier and queues them until the protocol layer reads.
 *
 * Identifiers are kept as 32-bit values whose bit 31 marks an extended identifier.
 *
 * Threads: no locks. The receive ring has one writer (XCPoCAN_RxFrame) and one reader
 * (XCPoCAN_Recv), both on the main thread. The initialised mark, the log switch and the log's
 * start time are process-wide, written by the init phase and the main thread.
 */
#include "xcp/protocol/XCPProt.h"

#include "xcp/a2l/A2L.h"
#include "xcp/a2l/XCPData.h"

#include "core/Core.h"
#include "numerics/NumUtil.h"
#include "params/Params.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

tXCPCanSendFunc XCP_CAN_Send = nullptr;

namespace {

enum { RING = 16, CAN_DATA = 8 };
constexpr uint32_t EXT = 0x80000000u;

struct RxEntry {
    uint32_t Id;
    int      DaqList;   /* -1: the slave identifier */
    int      Len;
    uint8_t  Data[CAN_DATA];
};

struct CanInst {
    int               Type;   /* first field: transport type */
    tXCPProtocol*     Owner;
    uint32_t          IdBroadcast, IdMaster, IdSlave;
    int               Slot, Channel;
    tXCPCanSendFunc   Send;
    uint32_t          Baudrate;
    uint8_t           SamplePoint, BtlCycles, Sjw;
    uint8_t           Mode;   /* bits 0-1 sample rate, 2-3 sync edge, 4 MAX_DLC_REQUIRED */
    int               nDaqIds;
    tXCPDaqListCanId* DaqIds; /* malloc, owned */
    RxEntry           Ring[RING];
    int               Wr, Rd;
};

bool   initialised = false;
bool   logOn = false;
bool   logStarted = false;
double logStart = 0;

void logMsg(const char* dir, const tXCPCanMsg& m)
{
    double now = SysGetTime();
    if (!logStarted) {
        logStarted = true;
        logStart = now;
    }
    if (!logOn)
        return;
    int dlc = (m.Flags >> 2) & 0x0F;
    if (dlc > CAN_DATA)
        dlc = CAN_DATA;
    Log("\n%s at Time = %f; Id=%03x; Length=%d\nData:", dir, now - logStart, (unsigned)(m.Id & 0x1FFFFFFF), dlc);
    for (int i = 0; i < dlc; i++)
        Log(" %02x", m.Data[i]);
    Log("\n");
}

int canInit(void)
{
    const char* env = getenv("XCPoCAN");
    logOn = env && strchr(env, 'L');
    if (initialised)
        return 0;
    if (XCP_CAN_Send) {
        initialised = true;
        return 0;
    }
    LogErrF(EC_Init, "XCP: Interface function not assigned (XCP_CAN_Send)");
    return -1;
}

void canCleanup(void)
{
    initialised = false;
}

void* canNew(tXCPProtocol* owner)
{
    auto* c = static_cast<CanInst*>(calloc(1, sizeof(CanInst)));
    if (!c)
        return nullptr;
    c->Type = XCP_TL_CAN;
    c->Owner = owner;
    return c;
}

void canDelete(void* inst)
{
    auto* c = static_cast<CanInst*>(inst);
    if (!c)
        return;
    free(c->DaqIds);
    free(c);
}

int canConnect(void* inst)
{
    auto* c = static_cast<CanInst*>(inst);
    c->Wr = c->Rd = 0;
    return 0;
}

uint32_t numTok(const char* s)
{
    return (uint32_t)strtoul(s, nullptr, 0);
}

/* Fields of one DAQ_List line, separated by single blanks or tabs (empty fields count). */
int splitFields(std::string& line, char* f[3])
{
    int   n = 0;
    char* cur = line.data();
    while (n < 3) {
        char* tok = Util_StrSep(&cur, " \t");
        if (!tok)
            break;
        f[n++] = tok;
    }
    return n;
}

int canConfig(void* inst, tInfo* inf, const char* prefix, tXCPData* d, int override_)
{
    auto*       c = static_cast<CanInst*>(inst);
    std::string k;
    auto        key = [&](const char* name) {
        k = prefix ? prefix : "";
        k += name;
        return k.c_str();
    };
    c->Slot = inf ? iGetIntDef(inf, key("CAN_Slot"), 0) : 0;
    c->Channel = inf ? iGetIntDef(inf, key("CAN_Ch"), 0) : 0;
    c->Send = XCP_CAN_Send;
    if (d) {
        const tXCPOnCAN& b = d->CAN;
        c->IdBroadcast = b.IdBroadcast;
        c->IdMaster = b.IdMaster;
        c->IdSlave = b.IdSlave;
        c->Baudrate = b.Baudrate;
        c->SamplePoint = b.SamplePoint;
        c->BtlCycles = b.BtlCycles;
        c->Sjw = b.Sjw;
        c->Mode = (uint8_t)((b.SampleRate & 3) | ((b.SyncEdge & 3) << 2) | (b.MaxDlcRequired ? 0x10 : 0));
        free(c->DaqIds);
        c->DaqIds = nullptr;
        c->nDaqIds = 0;
        if (b.nDaqListCanIds > 0) {
            c->DaqIds = static_cast<tXCPDaqListCanId*>(malloc(b.nDaqListCanIds * sizeof(tXCPDaqListCanId)));
            if (!c->DaqIds) {
                LogErrF(EC_General, "XCP on CAN Config: %s", strerror(errno));
                return -1;
            }
            memcpy(c->DaqIds, b.DaqListCanIds, b.nDaqListCanIds * sizeof(tXCPDaqListCanId));
            c->nDaqIds = (int)b.nDaqListCanIds;
        }
        if (b.Version != 0 && override_ == 0)
            return 0;
    }
    if (!inf)
        return 0;
    if (const char* v = iGetStringDef(inf, key("IDs"), nullptr)) {
        char a[64], b[64], e[64];
        int  n = sscanf(v, "%63s %63s %63s", a, b, e);
        if (n >= 1)
            c->IdMaster = numTok(a);
        if (n >= 2)
            c->IdSlave = numTok(b);
        if (n >= 3)
            c->IdBroadcast = numTok(e);
    }
    if (const char* v = iGetStringDef(inf, key("Config"), nullptr)) {
        char t[6][64];
        int  n = sscanf(v, "%63s %63s %63s %63s %63s %63s", t[0], t[1], t[2], t[3], t[4], t[5]);
        if (n >= 1)
            c->Baudrate = numTok(t[0]);
        if (n >= 2)
            c->SamplePoint = (uint8_t)numTok(t[1]);
        if (n >= 3)
            c->Mode = (uint8_t)((c->Mode & ~3) | (A2L_CANSampleRate(t[2]) & 3));
        if (n >= 4)
            c->BtlCycles = (uint8_t)numTok(t[3]);
        if (n >= 5)
            c->Sjw = (uint8_t)numTok(t[4]);
        if (n >= 6)
            c->Mode = (uint8_t)((c->Mode & ~0x0C) | ((A2L_CANSampleRate(t[5]) & 3) << 2));
    }
    if (const char* v = iGetStringDef(inf, key("MaxDLC_Req"), nullptr))
        c->Mode = (uint8_t)((c->Mode & ~0x10) | ((numTok(v) & 1) ? 0x10 : 0));
    int nList = iGetIntDef(inf, key("nDAQ_List"), 0);
    const char** lines = nList > 0 ? iGetTextOpt(inf, key("DAQ_List")) : nullptr;
    if (lines) {
        int nLines = 0;
        while (lines[nLines])
            nLines++;
        int n = nList < nLines ? nList : nLines;
        auto* ids = static_cast<tXCPDaqListCanId*>(calloc((size_t)(n > 0 ? n : 1), sizeof(tXCPDaqListCanId)));
        if (!ids) {
            free(lines);
            LogErrF(EC_General, "XCP on CAN Config: %s", strerror(errno));
            return -1;
        }
        for (int i = 0; i < n; i++) {
            std::string line = lines[i];
            char*       f[3] = {nullptr, nullptr, nullptr};
            int         nf = splitFields(line, f);
            if (nf >= 1)
                ids[i].DaqList = (uint16_t)numTok(f[0]);
            if (nf >= 3 && strcmp(f[1], "FIXED") == 0)
                ids[i].CanId = numTok(f[2]);
        }
        free(lines);
        free(c->DaqIds);
        c->DaqIds = ids;
        c->nDaqIds = n;
    }
    return 0;
}

int canRecv(void* inst, uint8_t* buf, int* len)
{
    auto* c = static_cast<CanInst*>(inst);
    if (c->Rd == c->Wr)
        return -1;
    const RxEntry& e = c->Ring[c->Rd];
    memcpy(buf, e.Data, (size_t)e.Len);
    *len = e.Len;
    c->Rd = (c->Rd + 1) % RING;
    return 0;
}

int canSend(void* inst, const uint8_t* data, int len)
{
    auto* c = static_cast<CanInst*>(inst);
    /* one message carries at most 8 bytes: a longer packet cannot be sent whole */
    if (len < 0 || len > CAN_DATA || (len > 0 && !data))
        return -1;
    uint32_t id = (len >= 2 && data[0] == 0xF2 && data[1] == 0xFF) ? c->IdBroadcast : c->IdMaster;
    tXCPCanMsg m{};
    m.Id = id & 0x1FFFFFFF;
    int dlc = (c->Mode & 0x10) ? CAN_DATA : len;
    m.Flags = (uint8_t)(((id & EXT) ? 1 : 0) | (dlc << 2));
    if (len > 0)
        memcpy(m.Data, data, (size_t)len);
    logMsg("Tx --->", m);
    if (!c->Send)
        return -1;
    return c->Send(c->Slot, c->Channel, &m);
}

} // namespace

int XCPoCAN_RxFrame(void* inst, const tXCPCanMsg* msg)
{
    auto* c = static_cast<CanInst*>(inst);
    if (!c || !msg)
        return -7;
    uint32_t id = (msg->Id & 0x1FFFFFFF) | ((msg->Flags & 1) ? EXT : 0);
    int      daq = -1;
    if (id != c->IdSlave) {
        int i = 0;
        while (i < c->nDaqIds && c->DaqIds[i].CanId != id)
            i++;
        if (i == c->nDaqIds)
            return -7;
        daq = c->DaqIds[i].DaqList;
    }
    logMsg("Rx <---", *msg);
    int next = (c->Wr + 1) % RING;
    if (next == c->Rd)
        return -6;
    RxEntry& e = c->Ring[c->Wr];
    int      dlc = (msg->Flags >> 2) & 0x0F;
    e.Id = id;
    e.DaqList = daq;
    e.Len = dlc > CAN_DATA ? CAN_DATA : dlc;   /* a CAN FD length code keeps the classic 8 bytes */
    memcpy(e.Data, msg->Data, CAN_DATA);
    c->Wr = next;
    return 0;
}

int XCPoCAN_GetInfo(const void* inst, tXCPoCANInfo* out)
{
    const auto* c = static_cast<const CanInst*>(inst);
    if (!c || !out)
        return -1;
    *out = tXCPoCANInfo{c->IdBroadcast, c->IdMaster, c->IdSlave, c->Slot,    c->Channel,
                        c->Baudrate,    c->SamplePoint, c->Mode & 3, c->BtlCycles, c->Sjw,
                        (c->Mode >> 2) & 3, (c->Mode >> 4) & 1, c->nDaqIds};
    return 0;
}

const tXCPTransportLayer XCP_On_CAN = {XCP_TL_CAN, canInit,    nullptr,  canNew,  canConfig, canConnect,
                                       canConnect, canDelete, canCleanup, canRecv, canSend};
