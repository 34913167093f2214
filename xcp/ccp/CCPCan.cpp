/*
 * The CCP CAN transport of one ECU: commands become 8-byte frames on the CRO identifier,
 * handed to the CAN driver's send hook; one slot per command counter matches replies and
 * time-outs; received frames on the DTO identifier go into a ring, which the main thread
 * sorts into the reply slots and a table of the latest DTO per PID.
 *
 * Design notes.
 * - Results are delivered strictly in sending order (the oldest outstanding counter first),
 *   so a reply that overtakes an older command's waits behind it. A slot is outstanding while
 *   its command code is not 0; with all 256 slots outstanding the oldest counter equals the
 *   next one, so "none outstanding" is told by the oldest slot being free, not by the two
 *   counters alone.
 * - The ring is single-producer, single-consumer: CCP_CAN_Receive (any one thread, the CAN
 *   driver's) only advances the write index, the main thread only the read index; one entry
 *   always stays free, so a ring of capacity n holds n - 1 frames.
 * - PID 253 is the scan stop of CCP_CAN_NextDTO: stored, never delivered.
 */
#include "xcp/ccp/CCP.h"

#include "core/Core.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

bool                logOn = false;
std::atomic<double> logT0{0.0};
double (*clockFn)(void) = nullptr;

/* The log's time origin is set by the first frame, logged or not. */
double logTime(double now)
{
    double t0 = logT0.load(std::memory_order_relaxed);
    if (t0 == 0.0 && logT0.compare_exchange_strong(t0, now))
        t0 = now;
    return now - t0;
}

void logFrame(const char* dir, double now, const uint8_t* d, int n)
{
    double t = logTime(now);
    if (!logOn)
        return;
    Log("\n%s at Time = %f; Length=%d\nData:", dir, t, n);
    for (int i = 0; i < n; i++)
        Log(" %02x", d[i]);
    Log("\n");
}

double defaultTimeout(int code)
{
    switch (code) {
    case 0x0E: case 0x10: case 0x19: return 30.0;
    case 0x18: case 0x22: return 0.1;
    case 0x20: return 0.5;
    case 0x21: return 5.0;
    default: return 0.025;
    }
}

void freeSlot(tCCP_CmdSlot& s)
{
    s.Cmd = 0;
    s.SendTime = s.ReplyTime = -1;
}

int hookSend(tCCP_CAN* t, const uint8_t data[8])
{
    tCCP_CANFrame f{};
    f.Id = t->CroId & CCP_CAN_ID_MASK;
    f.Flags = (uint8_t)(((t->CroId & CCP_CAN_EXT) ? 1 : 0) | (8 << 2));
    memcpy(f.Data, data, 8);
    logFrame("Tx --->", CCP_Now(), f.Data, 8);
    return t->Send(t->Slot, t->Channel, &f);
}

} // namespace

double CCP_Now(void)
{
    return clockFn ? clockFn() : SysGetTime();
}

void CCP_SetClock(double (*clock)(void))
{
    clockFn = clock;
}

int CCP_CAN_Init(void)
{
    const char* v = getenv("CCP");
    logOn = v && strchr(v, 'L') != nullptr;
    logT0 = 0.0;
    return 0;
}

tCCP_CAN* CCP_CAN_New(uint32_t croId, uint32_t dtoId, int capacity, tCCP_CANSendFunc send, int slot, int channel)
{
    if (!send)
        return nullptr;
    std::unique_ptr<tCCP_CAN> t(new (std::nothrow) tCCP_CAN);
    if (!t)
        return nullptr;
    t->Capacity = capacity > 0 ? capacity : CCP_RING_DEFAULT;
    try {
        t->Ring.assign((size_t)t->Capacity, std::array<uint8_t, 8>{});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    t->CroId = croId;
    t->DtoId = dtoId;
    t->Send = send;
    t->Slot = slot;
    t->Channel = channel;
    for (int i = 0; i < 256; i++)
        t->Timeout[i] = defaultTimeout(i);
    for (auto& s : t->Slots) {
        s = tCCP_CmdSlot{};
        freeSlot(s);
    }
    for (auto& d : t->DTO)
        d = tCCP_DTOEntry{};
    return t.release();
}

void CCP_CAN_Delete(tCCP_CAN* t)
{
    std::unique_ptr<tCCP_CAN> owned(t);
}

int CCP_CAN_SendCmd(tCCP_CAN* t, int origin, int cmd, const uint8_t* params, int len)
{
    if (!t)
        return -3;
    const int     ctr = t->NextCounter;
    tCCP_CmdSlot& s = t->Slots[ctr];
    if (s.Cmd != 0)
        return -2;
    if (len < 0 || len > 6)
        len = 6;
    s.Origin = origin;
    s.Cmd = (uint8_t)cmd;
    s.Counter = (uint8_t)ctr;
    memset(s.Params, 0, sizeof s.Params);
    if (params && len > 0)
        memcpy(s.Params, params, (size_t)len);
    s.ParamLen = (int8_t)len;
    uint8_t d[8] = {(uint8_t)cmd, (uint8_t)ctr};
    memcpy(d + 2, s.Params, 6);
    if (hookSend(t, d) < 0) {
        freeSlot(s);
        return -3;
    }
    s.SendTime = CCP_Now();
    s.ReplyTime = -1;
    t->NextCounter = (ctr + 1) & 0xFF;
    return ctr;
}

int CCP_CAN_SendFrame(tCCP_CAN* t, const uint8_t rec[9])
{
    if (!t || !rec)
        return -3;
    int     n = rec[8] > 6 ? 6 : rec[8];
    uint8_t d[8] = {rec[0], rec[1]};
    memcpy(d + 2, rec + 2, (size_t)n);
    return hookSend(t, d);
}

int CCP_CAN_Receive(tCCP_CAN* t, const tCCP_CANFrame* f)
{
    if (!t || !f)
        return -3;
    uint32_t id = (f->Id & CCP_CAN_ID_MASK) | ((f->Flags & 1) ? CCP_CAN_EXT : 0u);
    if (id != t->DtoId)
        return -3;
    /* the entry holds 8 bytes: a longer data length keeps those */
    int n = (f->Flags >> 2) & 15;
    if (n > 8)
        n = 8;
    logFrame("Rx <---", CCP_Now(), f->Data, n);
    const int32_t wr = t->Wr.load(std::memory_order_relaxed);
    const int32_t next = (wr + 1) % t->Capacity;
    if (next == t->Rd.load(std::memory_order_acquire))
        return 1;
    auto& e = t->Ring[(size_t)wr];
    e.fill(0);
    e[0] = f->Data[0];
    for (int i = 1; i < n; i++)
        e[(size_t)i] = f->Data[i];
    t->Wr.store(next, std::memory_order_release);
    return 0;
}

int CCP_CAN_RingGet(tCCP_CAN* t, uint8_t entry[8])
{
    const int32_t rd = t->Rd.load(std::memory_order_relaxed);
    if (rd == t->Wr.load(std::memory_order_acquire))
        return -2;
    memcpy(entry, t->Ring[(size_t)rd].data(), 8);
    t->Rd.store((rd + 1) % t->Capacity, std::memory_order_release);
    return 0;
}

void CCP_CAN_RingClear(tCCP_CAN* t)
{
    if (t)
        t->Rd.store(t->Wr.load(std::memory_order_acquire), std::memory_order_release);
}

int CCP_CAN_Process(tCCP_CAN* t)
{
    if (!t)
        return -1;
    const double now = CCP_Now();
    uint8_t      e[8];
    while (CCP_CAN_RingGet(t, e) == 0) {
        const uint8_t pid = e[0];
        if (pid == 0xFE)
            continue;
        if (pid == 0xFF) {
            tCCP_CmdSlot& s = t->Slots[e[2]];
            s.ReplyTime = now;
            memcpy(s.Reply, e, 8);
        } else {
            tCCP_DTOEntry& d = t->DTO[pid];
            d.Time = now;
            memcpy(d.Data, e, 8);
        }
    }
    return 0;
}

int CCP_CAN_GetResult(tCCP_CAN* t, int* origin, int* cmd, int* err, int* counter, uint8_t data[6], int* len)
{
    if (!t)
        return -1;
    tCCP_CmdSlot& s = t->Slots[t->Oldest];
    if (s.Cmd == 0)
        return -1;
    int rv;
    *origin = s.Origin;
    *cmd = s.Cmd;
    if (s.ReplyTime >= 0) {
        *err = s.Reply[1];
        *counter = s.Reply[2];
        memcpy(data, s.Reply + 3, 5);
        data[5] = 0;
        *len = 5;
        rv = CCP_RESULT_REPLY;
    } else if (CCP_Now() - s.SendTime > t->Timeout[s.Cmd]) {
        *err = 0;
        *counter = s.Counter;
        memcpy(data, s.Params, 6);
        *len = s.ParamLen;
        rv = CCP_RESULT_TIMEOUT;
    } else {
        return -1;
    }
    /* a repeat after an error reply needs the command's own parameters */
    memcpy(t->LastParams, s.Params, 6);
    t->LastParamLen = s.ParamLen;
    freeSlot(s);
    t->Oldest = (t->Oldest + 1) & 0xFF;
    return rv;
}

int CCP_CAN_NextDTO(tCCP_CAN* t, double time, int* pid, const uint8_t** data)
{
    if (!t)
        return -1;
    for (int p = t->LastPid >= CCP_PID_STOP ? 0 : t->LastPid + 1; p < t->ScanStop && p < CCP_N_DTO; p++) {
        tCCP_DTOEntry& d = t->DTO[p];
        if (d.Time > time) {
            t->LastPid = p;
            *pid = d.Data[0];
            *data = d.Data + 1;
            return 0;
        }
    }
    t->LastPid = CCP_PID_STOP;
    return -1;
}

void CCP_CAN_Reset(tCCP_CAN* t)
{
    if (!t)
        return;
    t->Oldest = t->NextCounter;
    for (auto& s : t->Slots)
        freeSlot(s);
    CCP_CAN_RingClear(t);
    for (auto& d : t->DTO)
        d.Time = 0;
    t->ScanStop = t->LastPid = CCP_PID_STOP;
}
