/*
 * XCP protocol layer: transport registry, protocol instances, the three packet rings,
 * commands with their time-outs, data packets, the error classification and the packet log.
 *
 * Per-cycle path (ReceivePackets, GetResponse, GetDTO, SendCmd, SendDTO): no allocation; the
 * rings and buffers are allocated with the instance. Packets from a transport are outside
 * data: their length is checked before any byte is read.
 */
#include "xcp/protocol/XCPProt.h"

#include "core/Core.h"

#include <cstdlib>
#include <cstring>

namespace {

// Commands go out and packets come in through a transport picked by type from this table, with
// three byte rings per instance between the transport and the caller. SendCmd records a command in
// CmdRing and transmits it. ReceivePackets sorts incoming packets by their first byte into ResRing
// and DaqRing. GetResponse then pairs the oldest response with the oldest command or reports a
// time-out, and GetDTO decodes measurement packets. XCPTL_Init has to fill the table before
// XCPProt_New can find a type, and instances keep pointers into it, so it must not be reset while
// instances exist.
tXCPTransportLayer registry[XCP_TL_MAX] = {{-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                                           {-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                                           {-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                                           {-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                                           {-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

// Set from the environment in XCPTL_Init; logStart is the time of the first packet seen, and
// logged times are relative to it.
bool   logOn = false;
bool   logStarted = false;
double logStart = 0;
// Source of the ring time stamps and of the clock they are compared with, in seconds.
double (*timeNow)(void) = SysGetTime;

// 4 bytes of length, 8 of time and 4 of tag make 16. The fields are copied one by one, so padding
// in RecHead never reaches the ring.
enum { HEAD = 16 };   /* ring record head: length, time, tag */

struct RecHead {
    uint32_t Len;
    double   Time;
    int32_t  Tag;
};

// Adding Size before subtracting keeps the unsigned difference from going below zero: with Size
// 100, Wr 10 and Rd 90 the result is 20, and ringFree then gives 79.
uint32_t ringUsed(const tXCPRing& r)
{
    return (r.Wr + r.Size - r.Rd) % r.Size;
}
uint32_t ringFree(const tXCPRing& r)
{
    return r.Size - 1 - ringUsed(r);   /* one byte stays free: equal positions mean empty */
}
bool ringEmpty(const tXCPRing& r)
{
    return r.Wr == r.Rd;
}

// Copies in two parts when the data crosses the end: with Size 100, Wr 95 and n 16, 5 bytes go to
// the end, 11 to the start, and Wr becomes 11. It does not check for room; ringWrite does that
// before calling.
void ringPut(tXCPRing& r, const void* src, uint32_t n)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint32_t first = r.Size - r.Wr < n ? r.Size - r.Wr : n;
    memcpy(r.Buf + r.Wr, s, first);
    memcpy(r.Buf, s + first, n - first);
    r.Wr = (r.Wr + n) % r.Size;
}
// Reads without moving Rd. The position may lie beyond Size, as in Rd + HEAD, and is reduced here;
// the caller makes sure that n bytes are stored there.
void ringPeek(const tXCPRing& r, uint32_t at, void* dst, uint32_t n)
{
    uint8_t* d = static_cast<uint8_t*>(dst);
    at %= r.Size;
    uint32_t first = r.Size - at < n ? r.Size - at : n;
    memcpy(d, r.Buf + at, first);
    memcpy(d + first, r.Buf, n - first);
}

// Stores head and packet together or nothing at all, so a reader never meets a head without its
// packet.
bool ringWrite(tXCPRing& r, const uint8_t* pkt, uint32_t len, double time, int32_t tag)
{
    // The sum is taken in 64 bits because a 32-bit one could wrap: a length of 0xFFFFFFF8 plus 16
    // would come out as 8 and seem to fit.
    if ((uint64_t)HEAD + len > ringFree(r))
        return false;
    uint8_t head[HEAD];
    memcpy(head, &len, 4);
    memcpy(head + 4, &time, 8);
    memcpy(head + 12, &tag, 4);
    ringPut(r, head, HEAD);
    ringPut(r, pkt, len);
    return true;
}

// The ring must not be empty, or stale bytes are read as a head. The record stays in place until
// ringTake gets this head.
RecHead ringHead(const tXCPRing& r)
{
    uint8_t head[HEAD];
    ringPeek(r, r.Rd, head, HEAD);
    RecHead h{};
    memcpy(&h.Len, head, 4);
    memcpy(&h.Time, head + 4, 8);
    memcpy(&h.Tag, head + 12, 4);
    return h;
}

/* Takes the oldest record: up to max bytes of its packet go to dst. */
void ringTake(tXCPRing& r, const RecHead& h, uint8_t* dst, uint32_t max)
{
    if (dst)
        ringPeek(r, r.Rd + HEAD, dst, h.Len < max ? h.Len : max);
    // The whole record is skipped even if dst was null or max cut the copy short; otherwise Rd
    // would stop inside a packet and the next head would be read from its data.
    r.Rd = (r.Rd + HEAD + h.Len) % r.Size;
}

void logPacket(const char* dir, const uint8_t* data, int len)
{
    double now = timeNow();
    // The time origin is taken from the first packet even while logging is off.
    if (!logStarted) {
        logStarted = true;
        logStart = now;
    }
    if (!logOn)
        return;
    Log("\n%s at Time = %f; Length=%d\nData:", dir, now - logStart, len);
    for (int i = 0; i < len; i++)
        Log(" %02x", data[i]);
    Log("\n");
}

bool msbFirst(const tXCPProtocol* p)
{
    return (p->CommMode & 0x10) != 0;
}

// Writes the low n bytes of v in the slave's order, whatever the host's order is: 0x1234 with n 2
// gives 12 34 with msb set and 34 12 without. getN is the inverse.
void putN(uint8_t* dst, uint32_t v, int n, bool msb)
{
    for (int i = 0; i < n; i++)
        dst[i] = (uint8_t)(v >> (8 * (msb ? n - 1 - i : i)));
}
uint32_t getN(const uint8_t* src, int n, bool msb)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v |= (uint32_t)src[i] << (8 * (msb ? n - 1 - i : i));
    return v;
}

// Frees from the inside out, entries before ODTs before lists, and accepts tables that are missing
// or partly built. Clearing the pointers and counts allows a second call and makes lookups such as
// the one in GetDTO find no lists.
void freeTables(tXCPProtocol* p)
{
    for (int i = 0; p->DaqLists && i < p->nDaqLists; i++) {
        for (int k = 0; p->DaqLists[i].Odts && k < p->DaqLists[i].nOdts; k++)
            free(p->DaqLists[i].Odts[k].Entries);
        free(p->DaqLists[i].Odts);
    }
    free(p->DaqLists);
    free(p->Events);
    p->DaqLists = nullptr;
    p->Events = nullptr;
    p->nDaqLists = p->nEvents = 0;
}

// Values that hold until something else sets them. T is in milliseconds, and TimeoutIdx maps a
// command code to an index into T.
void setDefaults(tXCPProtocol* p)
{
    p->Version = 0x0100;
    p->T[0] = 0;
    for (int i = 1; i <= 5; i++)
        p->T[i] = 25;
    p->T[6] = 5;
    p->T[7] = 200;
    // Codes not set below keep index 0, and T[0] is 0, so such a command counts as timed out as
    // soon as any time has passed.
    memset(p->TimeoutIdx, 0, sizeof p->TimeoutIdx);
    // Slot 0 serves as a second entry for CONNECT: XCPProt_CmdTimeout picks it when the first
    // parameter is 1, giving T[6], 5 ms, while other modes use slot 0xFF and T[1], 25 ms.
    p->TimeoutIdx[0] = 6;   /* CONNECT in mode 1 */
    for (int c = 0xD3; c <= 0xFF; c++)
        p->TimeoutIdx[c] = 1;
    p->TimeoutIdx[0xF3] = 2;   /* BUILD_CHECKSUM */
    static const uint8_t pgm[][2] = {{0xC8, 3}, {0xC9, 5}, {0xCA, 1}, {0xCB, 1}, {0xCC, 3}, {0xCD, 1},
                                     {0xCE, 1}, {0xCF, 5}, {0xD0, 5}, {0xD1, 4}, {0xD2, 3}};
    for (const auto& e : pgm)
        p->TimeoutIdx[e[0]] = e[1];
    memset(p->CmdSupported, 0, sizeof p->CmdSupported);
    for (int c : {0xFC, 0xFD, 0xFE, 0xFF, 0xF0, 0xEA, 0xEB, 0xCF, 0xD0, 0xD1, 0xD2})
        p->CmdSupported[c] = 1;
    for (int c = 0xDD; c <= 0xE3; c++)
        p->CmdSupported[c] = 1;
    // Bit 0x10 is set here, so multi-byte values are taken as most significant byte first until
    // CommMode changes.
    p->CommMode = 0x30;
    p->MasterBlockMode = 0;
    p->MaxBs = p->MinSt = p->QueueSize = 0;
    p->MaxCto = 255;
    p->MaxDto = 65535;
    p->DaqFlags = 0;
    // The top two bits select the identification type. With 0, GetDTO finds the list from the
    // packet's first byte and SendDTO sends nothing.
    p->DaqOptions = 0;
    // The low three bits, the time stamp size, are 0 here, so GetDTO takes its stamps from the
    // local clock.
    p->TimestampMode = 0x18;
}

bool inList(int code, std::initializer_list<int> l)
{
    for (int c : l)
        if (c == code)
            return true;
    return false;
}

} // namespace

/* ---------------- registry ---------------- */

int XCPTL_Register(const tXCPTransportLayer* tl)
{
    if (!tl)
        return -1;
    for (tXCPTransportLayer& e : registry)
        if (e.type == tl->type && e.type != -1) {
            LogWarnF(EC_General, "XCP: Transport Layer Type %d already registered", tl->type);
            return 1;
        }
    for (tXCPTransportLayer& e : registry)
        if (e.type == -1) {
            e = *tl;
            return 0;
        }
    return -1;
}

// One failing transport does not stop the others from being initialised, but the result is then
// -1.
int XCPTL_InitAll(void)
{
    int rv = 0;
    for (tXCPTransportLayer& e : registry)
        if (e.type != -1 && e.Init && e.Init() < 0)
            rv = -1;
    if (rv < 0)
        LogErrF(EC_Init, "XCP: Failed to init Transport Layers");
    return rv;
}

void XCPTL_CleanupAll(void)
{
    for (tXCPTransportLayer& e : registry)
        if (e.type != -1 && e.Cleanup)
            e.Cleanup();
}

int XCPTL_Init(void)
{
    // Emptying the table first lets a repeated call register the transports again without hitting
    // the duplicate check. The type needs its own assignment, since -1 and not zero marks a free
    // slot.
    for (tXCPTransportLayer& e : registry) {
        e = tXCPTransportLayer{};
        e.type = -1;
    }
    // The letter L anywhere in the variable XCP turns the packet log on. The two NO_ variables
    // count by being present, whatever their value.
    const char* env = getenv("XCP");
    logOn = env && strchr(env, 'L');
    if (!getenv("NO_XCPoe") && XCPTL_Register(&XCP_On_Eth) < 0) {
        LogErrF(EC_Init, "XCP: Failed to register Transport Layer XCP_On_Eth");
        return -1;
    }
    if (!getenv("NO_XCPoCAN") && XCPTL_Register(&XCP_On_CAN) < 0) {
        LogErrF(EC_Init, "XCP: Failed to register Transport Layer XCP_On_CAN");
        return -1;
    }
    return XCPTL_InitAll();
}

void XCPTL_DeclQuants(void)
{
    for (tXCPTransportLayer& e : registry)
        if (e.type != -1 && e.DeclQuants)
            e.DeclQuants();
}

void XCPTL_Cleanup(void)
{
    XCPTL_CleanupAll();
}

// Null restores the system clock. Commands already in the ring keep stamps of the former clock, so
// a change while some are waiting upsets their time-outs.
void XCPProt_SetTimeSource(double (*now)(void))
{
    timeNow = now ? now : SysGetTime;
}

/* ---------------- instance ---------------- */

tXCPProtocol* XCPProt_New(int transportType)
{
    tXCPTransportLayer* tl = nullptr;
    for (tXCPTransportLayer& e : registry)
        if (e.type != -1 && e.type == transportType) {
            tl = &e;
            break;
        }
    if (!tl || !tl->New)
        return nullptr;
    // Zeroed memory leaves the ring and table pointers null, which lets XCPProt_Delete clean up an
    // instance that is only partly built.
    auto* p = static_cast<tXCPProtocol*>(calloc(1, sizeof(tXCPProtocol)));
    if (!p)
        return nullptr;
    p->TransportType = transportType;
    p->TL = tl;
    // The transport gets the instance while only its type and TL are set; the rings do not exist
    // yet.
    p->Transport = tl->New(p);
    if (!p->Transport) {
        free(p);
        return nullptr;
    }
    // Runs after the transport was created, so it overwrites anything the transport may have
    // written into these fields.
    setDefaults(p);
    p->CmdRing = {static_cast<uint8_t*>(malloc(XCP_CMD_RING)), XCP_CMD_RING, 0, 0};
    p->ResRing = {static_cast<uint8_t*>(malloc(XCP_RES_RING)), XCP_RES_RING, 0, 0};
    p->DaqRing = {static_cast<uint8_t*>(malloc(XCP_DAQ_RING)), XCP_DAQ_RING, 0, 0};
    if (!p->CmdRing.Buf || !p->ResRing.Buf || !p->DaqRing.Buf) {
        XCPProt_Delete(p);
        return nullptr;
    }
    return p;
}

// Returns -1 for a null instance or a transport without this entry, and otherwise the transport's
// own result.
int XCPProt_Connect(tXCPProtocol* p)
{
    return p && p->TL->Connect ? p->TL->Connect(p->Transport) : -1;
}

int XCPProt_Disconnect(tXCPProtocol* p)
{
    return p && p->TL->Disconnect ? p->TL->Disconnect(p->Transport) : -1;
}

void XCPProt_Delete(tXCPProtocol* p)
{
    if (!p)
        return;
    // The transport goes first, while the instance it was given at creation still exists.
    if (p->TL && p->TL->Delete && p->Transport)
        p->TL->Delete(p->Transport);
    free(p->CmdRing.Buf);
    free(p->ResRing.Buf);
    free(p->DaqRing.Buf);
    freeTables(p);
    free(p);
}

// Equal positions mean empty, so the contents are simply forgotten: waiting commands are dropped
// without a time-out report. The tables, settings and LastTimestamp stay.
void XCPProt_ResetQueues(tXCPProtocol* p)
{
    if (!p)
        return;
    p->CmdRing.Wr = p->CmdRing.Rd = 0;
    p->ResRing.Wr = p->ResRing.Rd = 0;
    p->DaqRing.Wr = p->DaqRing.Rd = 0;
}

/* ---------------- sending ---------------- */

int SendCmd(tXCPProtocol* p, int tag, int cmd, const uint8_t* params, int nParams)
{
    if (!p || nParams < 0 || (nParams > 0 && !params) || nParams >= XCP_CMD_RING)
        return -4;
    uint8_t* pkt = p->Scratch;
    pkt[0] = (uint8_t)cmd;
    if (nParams > 0)
        memcpy(pkt + 1, params, (size_t)nParams);
    int len = nParams + 1;
    // Recorded before sending, so a command that finds no room is not sent and one that is sent
    // has a record to pair with. After a failed send the record stays and ends as a time-out in
    // GetResponse.
    if (!ringWrite(p->CmdRing, pkt, (uint32_t)len, timeNow(), tag))
        return -4;
    logPacket("Tx --->", pkt, len);
    return p->TL->Send && p->TL->Send(p->Transport, pkt, len) >= 0 ? 0 : -2;
}

int SendDTO(tXCPProtocol* p, int pid, int daqList, const uint8_t* data, int len, uint32_t timestamp)
{
    if (!p)
        return -1;
    int idType = p->DaqOptions >> 6;
    if (idType == 0)
        return 0;   /* absolute ODT numbers: no stimulation format is defined */
    bool msb = msbFirst(p);
    // SendCmd, SendDTO and GetDTO share this buffer, so its contents last only until the next of
    // these calls.
    uint8_t* pkt = p->Scratch;
    int n = 0;
    pkt[n++] = (uint8_t)pid;
    // Type 1 uses one byte for the list number, type 2 two bytes, and type 3 a fill byte followed
    // by two. For type 3, pid 0, list 5, most significant byte first and a 4-byte stamp, the
    // header is 00 00 00 05 plus the stamp, and data starts at offset 8.
    if (idType == 1) {
        pkt[n++] = (uint8_t)daqList;
    } else {
        if (idType == 3)
            pkt[n++] = 0;
        putN(pkt + n, (uint32_t)daqList, 2, msb);
        n += 2;
    }
    // Only the first ODT of a list carries the stamp, matching what GetDTO expects.
    if (pid == 0 && (p->DaqFlags & 0x10)) {
        int ts = p->TimestampMode & 7;
        if (ts == 1 || ts == 2 || ts == 4) {
            putN(pkt + n, timestamp, ts, msb);
            n += ts;
        }
    }
    if (!data || len <= 0 || len > XCP_RECV_SIZE - n) {
        LogErrF(EC_General, "Data Length out of DTO range! Len=%d, fdb=%d, MAX_DTO_Size=%d", len, n, XCP_RECV_SIZE);
        if (data && len > 0)
            return -1;
    } else {
        memcpy(pkt + n, data, (size_t)len);
        n += len;
    }
    logPacket("Tx --->", pkt, n);
    if (!p->TL->Send || p->TL->Send(p->Transport, pkt, n) < 0) {
        Log("SendDTO: send data failed\n");
        return -1;
    }
    return 0;
}

/* ---------------- receiving ---------------- */

namespace {

/* The packet of len bytes in RecvBuf and those after it into their rings. Most passes receive
 * nothing (see ReceivePackets). */
int sortPackets(tXCPProtocol* p, int len)
{
    // A full ring costs the packet but does not end the loop, so the transport is still drained.
    // -4 stands for a lost response and -6 for a lost data packet; the later of the two is
    // returned.
    int rv = 0;
    // Resetting len means a Recv that reports success without setting it is skipped as empty
    // instead of repeating the previous length.
    auto next = [p, &len] {
        len = 0;
        return p->TL->Recv(p->Transport, p->RecvBuf, &len) == 0;
    };
    // In a do-while loop, continue jumps to the condition, so a skipped packet still fetches the
    // next one.
    do {
        /* an empty packet has no first byte to sort by; a longer one than the buffer cannot
         * have been written into it */
        if (len <= 0 || len > XCP_RECV_SIZE)
            continue;
        double now = timeNow();
        const uint8_t* b = p->RecvBuf;
        logPacket("Rx <---", b, len);
        // 0xFF is a positive response and 0xFE an error; both answer a command and share one ring
        // to keep their order.
        if (b[0] >= 0xFE) {
            if (!ringWrite(p->ResRing, b, (uint32_t)len, now, 0))
                rv = -4;
        } else if (b[0] == 0xFD) {
            /* events are not handled by this layer */
        } else if (b[0] == 0xFC) {
            // The text carries no guaranteed terminator, so the print is bounded by the packet
            // length and by 1024 characters.
            if (len >= 2 && b[1] == 0x01) {
                int n = len - 2 < 1024 ? len - 2 : 1024;
                Log("XCP Slave says: %.*s\n", n, reinterpret_cast<const char*>(b + 2));
            }
        } else if (!ringWrite(p->DaqRing, b, (uint32_t)len, now, 0)) {
            rv = -6;
        }
    } while (next());
    return rv;
}

} // namespace

int ReceivePackets(tXCPProtocol* p)
{
    if (!p)
        return -1;
    if (!p->TL->Recv)
        return 0;
    int len = 0;
    // A nonzero result means that no packet is there, which is reported as 0, not as an error.
    if (p->TL->Recv(p->Transport, p->RecvBuf, &len) != 0)
        return 0;
    return sortPackets(p, len);
}

// Gives seconds from the millisecond table, so 200 becomes 0.2. Indexes outside 0 to 7 are moved
// to the nearest end.
double XCPProt_Timeout(tXCPProtocol* p, int n)
{
    if (!p)
        return 0;
    if (n > 7)
        n = 7;
    if (n < 0)
        n = 0;
    return p->T[n] / 1000.0;
}

double XCPProt_CmdTimeout(tXCPProtocol* p, int cmd, int param1)
{
    if (!p)
        return 0;
    cmd &= 0xFF;
    if (cmd == 0xF2)   /* TRANSPORT_LAYER_COMMAND; no FlexRay transport exists to carry its own */
        return XCPProt_Timeout(p, 1);
    if (cmd == 0xFF && param1 == 1)
        return XCPProt_Timeout(p, p->TimeoutIdx[0]);
    return XCPProt_Timeout(p, p->TimeoutIdx[cmd]);
}

// Returns 0 with a response, 65536 for a time-out, and -3 when there is nothing to report. Each
// call hands out at most one response or time-out, and pairing rests on order alone. The three
// output pointers may be null.
int GetResponse(tXCPProtocol* p, int* tag, tXCPPacket* res, tXCPPacket* cmd)
{
    if (!p)
        return -3;
    auto handOut = [](tXCPPacket* out, const uint8_t* bytes, uint32_t len) {
        if (!out || len == 0)
            return;
        // Count is one byte, so at most 255 bytes follow the Pid; with the Pid that is exactly the
        // 256 bytes of buf.
        uint32_t rest = len - 1 > 255 ? 255 : len - 1;
        out->Count = (uint8_t)rest;
        out->Pid = bytes[0];
        memcpy(out->Data, bytes + 1, rest);
    };
    uint8_t buf[256];
    // Age is looked at only when no response is waiting, so a response already received wins over
    // an expired time-out.
    if (ringEmpty(p->ResRing)) {
        if (ringEmpty(p->CmdRing))
            return -3;
        RecHead h = ringHead(p->CmdRing);
        // Only the code and first parameter are needed to choose the time-out, so the command can
        // stay in the ring while it waits. A command without parameters reads as parameter 0.
        uint8_t head[2] = {0, 0};
        ringPeek(p->CmdRing, p->CmdRing.Rd + HEAD, head, h.Len < 2 ? h.Len : 2);
        // Only the oldest command is tested. With the default 25 ms, a command stored at 10.000 s
        // still waits at 10.020 s and is timed out at 10.030 s.
        if (timeNow() - h.Time <= XCPProt_CmdTimeout(p, head[0], h.Len > 1 ? head[1] : 0))
            return -3;
        ringTake(p->CmdRing, h, buf, sizeof buf);
        if (tag)
            *tag = h.Tag;
        handOut(cmd, buf, h.Len < sizeof buf ? h.Len : (uint32_t)sizeof buf);
        // A time-out is presented as an error packet with code 0x01, the code that
        // XCPProt_ErrorAction and XCP_ErrorText treat as a time-out.
        if (res) {
            res->Count = 1;
            res->Pid = 0xFE;
            res->Data[0] = 0x01;
        }
        return 65536;
    }
    // A response with no command waiting is still handed out, with tag 0 and cmd left untouched.
    if (!ringEmpty(p->CmdRing)) {
        RecHead h = ringHead(p->CmdRing);
        ringTake(p->CmdRing, h, buf, sizeof buf);
        if (tag)
            *tag = h.Tag;
        handOut(cmd, buf, h.Len < sizeof buf ? h.Len : (uint32_t)sizeof buf);
    } else if (tag) {
        *tag = 0;
    }
    RecHead h = ringHead(p->ResRing);
    ringTake(p->ResRing, h, buf, sizeof buf);
    handOut(res, buf, h.Len < sizeof buf ? h.Len : (uint32_t)sizeof buf);
    return 0;
}

// Returns 1 for a null instance too. A command still waiting for its response counts as not empty.
int XCPProt_RingsEmpty(const tXCPProtocol* p)
{
    return !p || (ringEmpty(p->CmdRing) && ringEmpty(p->ResRing) && ringEmpty(p->DaqRing)) ? 1 : 0;
}

// Returns 0 with a decoded packet, or -5 when the ring is empty or the packet was too short and
// has been dropped.
int GetDTO(tXCPProtocol* p, tXCPDto* dto)
{
    if (!p || !dto || ringEmpty(p->DaqRing))
        return -5;
    tXCPRing& r = p->DaqRing;
    RecHead h = ringHead(r);
    uint32_t len = h.Len;
    uint8_t* b = p->Scratch;
    ringTake(r, h, b, XCP_RECV_SIZE);
    if (len > XCP_RECV_SIZE)
        len = XCP_RECV_SIZE;
    if (len <= 1)
        return -5;
    bool msb = msbFirst(p);
    int idType = p->DaqOptions >> 6;
    uint32_t hdr = 1;
    int daq = 0;
    int odt = b[0];
    bool known = false;
    dto->Status = 0;
    if (idType == 0) {
        for (int i = 0; i < p->nDaqLists; i++) {
            const tXCPDaqList& l = p->DaqLists[i];
            // With absolute numbers each list owns a range of first bytes: FirstPid 4 with 3 ODTs
            // covers 4 to 6, so a first byte of 5 is ODT 1 of that list.
            if (l.FirstPid <= b[0] && b[0] < l.FirstPid + l.nOdts) {
                daq = i;
                odt = b[0] - l.FirstPid;
                known = true;
                break;
            }
        }
        // The packet is still delivered, with list 0 and the raw first byte as the ODT number;
        // only Status tells that no list matched.
        if (!known)
            dto->Status = 255;
    } else if (idType == 1) {
        if (len <= 2)
            return -5;
        daq = b[1];
        hdr = 2;
    } else {
        hdr = idType == 3 ? 4 : 3;
        if (len <= hdr) {
            r.Rd = r.Wr;   /* the ring is no longer trusted */
            return -5;
        }
        // The list number is the last two header bytes in both layouts: at offset 1 for type 2 and
        // at offset 2, after the fill byte, for type 3.
        daq = (int)getN(b + hdr - 2, 2, msb);
    }
    // Guards the table access below, since the list number comes from the packet. For a list
    // outside the table, the flags alone decide whether a stamp is expected.
    if (idType != 0)
        known = daq < p->nDaqLists;
    // ODTs other than 0 bring no stamp and take over the one kept from the last ODT 0.
    uint32_t ts = p->LastTimestamp;
    if (odt == 0) {
        bool supported = (p->DaqFlags & 0x10) != 0;
        int tsSize = p->TimestampMode & 7;
        bool carries = supported && (tsSize == 1 || tsSize == 2 || tsSize == 4);
        if (carries && known) {
            const tXCPDaqList& l = p->DaqLists[daq];
            carries = (l.Mode & 2) && l.FirstPid == 0;
        }
        if (carries) {
            if (len <= hdr + (uint32_t)tsSize) {
                if (tsSize >= 2)
                    r.Rd = r.Wr;
                return -5;
            }
            ts = getN(b + hdr, tsSize, msb);
            hdr += (uint32_t)tsSize;
        } else {
            // Local time in microseconds, cut to 32 bits. Going through int64_t matters because
            // converting a double too large for uint32_t directly is undefined: 5000 s is
            // 5000000000, which becomes 705032704.
            ts = (uint32_t)(int64_t)(timeNow() * 1e6);
        }
        p->LastTimestamp = ts;
    }
    // The checks above leave len greater than hdr, so the difference cannot wrap and at least one
    // data byte remains.
    dto->Len = (uint16_t)(len - hdr);
    dto->Odt = (uint8_t)odt;
    dto->DaqList = (uint16_t)daq;
    dto->Timestamp = ts;
    memcpy(dto->Data, b + hdr, len - hdr);
    return 0;
}

int XCPProt_CANRx(tXCPProtocol* p, const tXCPCanMsg* msg)
{
    // The type check matters because Transport is handed to the CAN code, which must not get
    // another transport's object.
    if (!p || p->TransportType != XCP_TL_CAN || !msg)
        return -7;
    return XCPoCAN_RxFrame(p->Transport, msg);
}

/* ---------------- helpers ---------------- */

uint16_t XCPProt_Swap16(tXCPProtocol* p, uint16_t v)
{
    uint8_t b[2];
    putN(b, v, 2, p && msbFirst(p));
    uint16_t out;
    memcpy(&out, b, 2);
    return out;
}

uint32_t XCPProt_Swap32(tXCPProtocol* p, uint32_t v)
{
    uint8_t b[4];
    putN(b, v, 4, p && msbFirst(p));
    uint32_t out;
    memcpy(&out, b, 4);
    return out;
}

// Maps an error and the command it hit to two codes: the preliminary step is returned, and the
// action goes through the pointer unless that is null. Error 0x01 on WRITE_DAQ gives 5 and 6; an
// error not listed gives 0 and 1. The instance is not used.
int XCPProt_ErrorAction(tXCPProtocol*, int err, int cmd, int param1, int* action)
{
    int pre = 0, act = 1;
    enum {
        CONNECT = 0xFF, SYNCH = 0xFC, UNLOCK = 0xF7, UPLOAD = 0xF5, BUILD_CHECKSUM = 0xF3, DOWNLOAD = 0xF0,
        DOWNLOAD_NEXT = 0xEF, DOWNLOAD_MAX = 0xEE, SHORT_DOWNLOAD = 0xED, MODIFY_BITS = 0xEC,
        GET_PAG_PROCESSOR_INFO = 0xE9, GET_SEGMENT_INFO = 0xE8, GET_PAGE_INFO = 0xE7, SET_DAQ_PTR = 0xE2,
        WRITE_DAQ = 0xE1, GET_DAQ_PROCESSOR_INFO = 0xDA, GET_DAQ_RESOLUTION_INFO = 0xD9, GET_DAQ_LIST_INFO = 0xD8,
        GET_DAQ_EVENT_INFO = 0xD7, ALLOC_DAQ = 0xD5, ALLOC_ODT = 0xD4, ALLOC_ODT_ENTRY = 0xD3, PROGRAM_CLEAR = 0xD1,
        PROGRAM = 0xD0, PROGRAM_RESET = 0xCF, GET_PGM_PROCESSOR_INFO = 0xCE, GET_SECTOR_INFO = 0xCD,
        PROGRAM_PREPARE = 0xCC, PROGRAM_FORMAT = 0xCB, PROGRAM_NEXT = 0xCA, PROGRAM_MAX = 0xC9, PROGRAM_VERIFY = 0xC8
    };
    // Keeps the low byte, so a code that arrived sign-extended from a signed char still matches
    // the constants.
    cmd &= 0xFF;
    switch (err) {
    case 0x00: act = 0; break;
    case 0x01:
        act = 6;
        if (inList(cmd, {PROGRAM_MAX, PROGRAM_PREPARE, MODIFY_BITS, DOWNLOAD_MAX, DOWNLOAD, BUILD_CHECKSUM, UPLOAD}))
            pre = 3;
        else if (cmd == PROGRAM_NEXT)
            pre = 6;
        else if (cmd == WRITE_DAQ)
            pre = 5;
        else if (cmd == DOWNLOAD_NEXT)
            pre = 4;
        else if (cmd == CONNECT)
            pre = param1 == 1 ? 1 : 0, act = 7;
        else
            pre = 2;
        break;
    case 0x10: pre = 1, act = 7; break;
    case 0x11:
        act = 6;
        pre = cmd == SET_DAQ_PTR ? 0 : 10;
        break;
    case 0x12:
        if (cmd == PROGRAM_RESET)
            act = 6;
        else
            pre = 1, act = 7;
        break;
    case 0x20:
        if (inList(cmd, {PROGRAM_MAX, PROGRAM_NEXT, SHORT_DOWNLOAD}))
            act = 5;
        else if (inList(cmd, {GET_SECTOR_INFO, GET_PGM_PROCESSOR_INFO, GET_DAQ_EVENT_INFO, GET_DAQ_LIST_INFO,
                              GET_DAQ_RESOLUTION_INFO, GET_DAQ_PROCESSOR_INFO, GET_PAGE_INFO, GET_SEGMENT_INFO,
                              GET_PAG_PROCESSOR_INFO}))
            act = 4;
        else if (inList(cmd, {DOWNLOAD_MAX, DOWNLOAD_NEXT}))
            pre = 8, act = 5;
        else if (cmd == SYNCH)
            act = 8;
        else
            act = 1;
        break;
    case 0x21: act = 2; break;
    case 0x22:
    case 0x26:
    case 0x27:
    case 0x28: act = 3; break;
    case 0x25:
        if (cmd == UNLOCK)
            act = 8;
        else
            pre = 7, act = 6;
        break;
    case 0x29:
        act = 6;
        if (inList(cmd, {PROGRAM_VERIFY, PROGRAM_MAX, PROGRAM_NEXT, PROGRAM_FORMAT, PROGRAM_RESET, PROGRAM, PROGRAM_CLEAR,
                         DOWNLOAD_NEXT}))
            pre = 8;
        else if (inList(cmd, {ALLOC_ODT_ENTRY, ALLOC_ODT, ALLOC_DAQ}))
            pre = 11;
        break;
    case 0x30:
        if (inList(cmd, {ALLOC_ODT_ENTRY, ALLOC_ODT, ALLOC_DAQ}))
            pre = 11, act = 6;
        else
            act = 1;
        break;
    case 0x31: act = 8; break;
    default: act = 1; break;
    }
    if (action)
        *action = act;
    return pre;
}

const char* XCP_ErrorText(int code)
{
    switch (code) {
    case 0x00: return "command processor synchronization";
    case 0x01: return "request timed out";
    case 0x10: return "command not executed";
    case 0x11: return "command rejected because DAQ running";
    case 0x12: return "command rejected because PGM running";
    case 0x20: return "unknown or not implemented command";
    case 0x21: return "command syntax invalid";
    case 0x22: return "parameter(s) out of range";
    case 0x23: return "memory location is write protected";
    case 0x24: return "memory location is not accessible";
    case 0x25: return "access denied, Seed & Key required";
    case 0x26: return "selected page not available";
    case 0x27: return "selected page mode not available";
    case 0x28: return "selected segment not valid";
    case 0x29: return "sequence error";
    case 0x2A: return "DAQ configuration not valid";
    case 0x30: return "memory overflow";
    case 0x31: return "generic error";
    case 0x32: return "error detected by slave internal program verify routine";
    default: {
        // Text for unknown codes lives in one buffer per thread, so the next unknown code on the
        // same thread overwrites it. The other results are string literals; the caller frees
        // neither.
        thread_local char buf[32];
        snprintf(buf, sizeof buf, "error #%d", code);
        return buf;
    }
    }
}
