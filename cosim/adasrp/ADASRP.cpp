/*
 * The ADAS-RP coupling (see ADASRP.h): one connection, one receive queue, module state only.
 *
 * Handshake: not done at the test-run start; done by the framework's hello (ADASRP_In) or, 1 s
 * of wall-clock time after the first check in StartSim, by the fallback to the old protocol
 * (ADASRP_CheckHandshake), which then holds for the rest of the run.
 *
 * The queue is allocated at the test-run start; the in and out phases only make system calls
 * and copy records.
 */
#include "cosim/adasrp/ADASRP.h"

#include "core/Core.h"
#include "core/SimCore.h"
#include "records/VehicleControlRecord.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "records/VehicleRecord.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Moves data between a nonblocking UDP socket and the module state adasrp, which the functions
// here share. Incoming datagrams go from readOne through decode and queueRecords into a ring
// queue, from which ADASRP_GetMsg takes them. Outgoing ones are built as a body by sendHello,
// sendState or ADASRP_SendMsg, and sendMsg puts the header before it. ADASRP_In and ADASRP_Out
// look at HandshakeDone and SimCore.State to decide which of this happens in a due cycle.
enum { HELLO = 1, END = 2, STATE = 5, RECORD = 6, BATCH = 7 };
// A record is 4 + 8 + 2 + 8 = 22 bytes; a full batch takes 12 + 10 * 22 = 232 and so fits
// MAX_DGRAM.
enum { MAX_DGRAM = 256, STATE_BODY = 57, REC_SIZE = 22, MAX_BATCH = 10, TEXT_MAX = 127 };
constexpr uint16_t V_NEW = 0x0101, V_OLD = 0x0100;

// Ring buffer in which Rd is the oldest record and Wr the newest, not the next free place. Rd ==
// Wr holds for one record as well as for none; NotEmpty tells the two apart, and so the whole
// Capacity can be used.
struct tADASRP_Queue {
    std::unique_ptr<tADASRP_Msg[]> Msgs;
    int     Capacity = 0;
    int     Rd = 0, Wr = 0;
    int     Wrapped = 0;
    int     NotEmpty = 0;
    int32_t nReceived = 0, nLost = 0;
};

struct tADASRP_Conn {
    int         Open = 0;
    int         Sock = -1;
    sockaddr_in Addr{};
    uint16_t    Version = V_NEW;
    uint16_t    Word2 = 0x0100;
    char        Ident[TEXT_MAX + 1] = {};   /* the hello's text */
    char        OldText[TEXT_MAX + 1] = {}; /* precedes old-protocol state bodies */
    char        PeerText[TEXT_MAX + 1] = {};
};

struct tADASRP {
    tADASRP_Conn  C;
    int           HandshakeDone = 0;
    double        HandshakeStart = -1;   /* s, wall clock */
    double        RxAcc = 0, TxAcc = 0;  /* s, simulated */
    double        RxInt = 0.001, TxInt = 0.1;
    double        PrevDist = 0;          /* m */
    tADASRP_Queue Q;
};
tADASRP adasrp;

void put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (24 - 8 * i));
}

void put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = (uint8_t)(v >> (56 - 8 * i));
}

void putDouble(uint8_t* p, double d)
{
    uint64_t v;
    memcpy(&v, &d, 8);
    put64(p, v);
}

uint16_t get16(const uint8_t* p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}

uint32_t get32(const uint8_t* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

uint64_t get64(const uint8_t* p)
{
    return (uint64_t)get32(p) << 32 | get32(p + 4);
}

/* value in the unit given, plus 0.5, truncated toward zero */
int32_t wireInt(double v)
{
    // 123.4 gives 123 and 12.7 gives 13, but -2.7 becomes -2.2 and then -2. The sum has to fit 32
    // bits.
    return (int32_t)(v + 0.5);
}

void closeConn(void)
{
    if (adasrp.C.Sock >= 0)
        close(adasrp.C.Sock);
    adasrp.C.Sock = -1;
    adasrp.C.Open = 0;
}

// Appends one record, at the cost of the oldest when the ring is full; without an allocated queue
// the record is neither kept nor counted.
void queuePut(const tADASRP_Msg& m)
{
    tADASRP_Queue& q = adasrp.Q;
    if (q.Capacity <= 0)
        return;
    if (q.NotEmpty) {
        q.Wr = (q.Wr + 1) % q.Capacity;
        // With Capacity 4, Rd 1 and Wr 0 the ring holds four records; the next put moves Wr to 1,
        // meets Rd and pushes Rd on to 2.
        if (q.Wr == q.Rd) {
            /* full: the oldest record goes */
            q.nLost++;
            q.Rd = (q.Rd + 1) % q.Capacity;
            q.Wrapped = 1;
        }
    }
    q.Msgs[(size_t)q.Wr] = m;
    q.nReceived++;
    q.NotEmpty = 1;
}

tADASRP_Msg decodeRecord(const uint8_t* p)
{
    tADASRP_Msg m{};
    m.Id = get32(p);
    memcpy(m.Data, p + 4, 8);
    m.Value = get16(p + 12);
    m.TStamp = get64(p + 14);
    return m;
}

/* Decoded datagram: kind 0 nothing usable, else the message type; for BATCH and RECORD the
 * records. */
struct tRx {
    int         Type = 0;
    int         nRec = 0;
    tADASRP_Msg Rec[MAX_BATCH];
    uint32_t    ByteOrder = 0;
    uint16_t    HelloVersion = 0;
};

// Checks the length for each type before reading its fields; a datagram that is too short leaves
// Type 0, and one below 8 bytes is refused before d is touched. A hello overwrites PeerText even
// if ADASRP_In then rejects it.
tRx decode(const uint8_t* d, int len)
{
    tRx r;
    if (len < 8)
        return r;
    const uint16_t ver = get16(d);
    uint32_t type = get32(d + 4);
    if (ver == V_OLD)
        type = BATCH;   /* the old protocol sends nothing else */
    if (type == HELLO) {
        if (len < 8 + 14)
            return r;
        r.Type = HELLO;
        r.ByteOrder = get32(d + 16);
        r.HelloVersion = get16(d + 20);
        const int n = std::min(len - 22, (int)TEXT_MAX);
        const char* t = reinterpret_cast<const char*>(d + 22);
        // The text need not be terminated in the datagram, so the search is bounded by the bytes
        // received and by TEXT_MAX.
        const size_t tl = strnlen(t, (size_t)std::max(n, 0));
        memcpy(adasrp.C.PeerText, t, tl);
        adasrp.C.PeerText[tl] = '\0';
    } else if (type == RECORD) {
        if (len < 8 + REC_SIZE)
            return r;
        r.Type = RECORD;
        r.nRec = 1;
        r.Rec[0] = decodeRecord(d + 8);
    } else if (type == BATCH) {
        if (len < 12)
            return r;
        /* as many as the count says and the datagram holds, at most ten */
        const uint32_t count = get32(d + 8);
        const int fit = (len - 12) / REC_SIZE;
        // Compared unsigned, so that a huge count cannot turn negative. A count of 200 in 78 bytes
        // gives fit = 66 / 22 = 3 and thus three records.
        int n = (int)std::min<uint32_t>(count, (uint32_t)fit);
        n = std::min(n, (int)MAX_BATCH);
        if (n <= 0)
            return r;   /* an empty batch counts as nothing read */
        r.Type = BATCH;
        r.nRec = n;
        for (int i = 0; i < n; i++)
            r.Rec[i] = decodeRecord(d + 12 + REC_SIZE * i);
    } else {
        r.Type = (int)std::min<uint32_t>(type, 1000u) + 1000;   /* read, but of no use */
    }
    return r;
}

/* One datagram from the framework: true when one was read. */
bool readOne(tRx* r)
{
    uint8_t buf[MAX_DGRAM];
    for (;;) {
        sockaddr_in src{};
        socklen_t sl = sizeof src;
        // With nothing waiting the nonblocking socket gives -1 here, which ends the drain loop in
        // ADASRP_In.
        const ssize_t n = recvfrom(adasrp.C.Sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &sl);
        if (n < 0)
            return false;
        if (src.sin_addr.s_addr != adasrp.C.Addr.sin_addr.s_addr || src.sin_port != adasrp.C.Addr.sin_port)
            continue;   /* not the framework */
        *r = decode(buf, (int)n);
        return true;
    }
}

void queueRecords(const tRx& r)
{
    if (r.Type == RECORD || r.Type == BATCH)
        for (int i = 0; i < r.nRec; i++)
            queuePut(r.Rec[i]);
}

// Sends header and body as one datagram; -1 when the connection is closed or the datagram is not
// sent whole. The buffer has to hold the largest cases: a hello of 8 + 14 + 128 = 150 bytes, an
// old-protocol state of 8 + 128 + 57 = 193.
int sendMsg(int type, const uint8_t* body, int bodyLen)
{
    if (!adasrp.C.Open)
        return -1;
    uint8_t d[8 + TEXT_MAX + 1 + 64 + 32];
    int n = 0;
    put16(d, adasrp.C.Version);
    put16(d + 2, adasrp.C.Word2);
    put32(d + 4, (uint32_t)type);
    n = 8;
    // The old protocol carries only the vehicle state, behind a zero-terminated text. Other types
    // are left out and still return 0, so ADASRP_SendMsg then reports success with nothing sent.
    if (adasrp.C.Version == V_OLD) {
        if (type != STATE)
            return 0;
        const size_t tl = strlen(adasrp.C.OldText) + 1;
        memcpy(d + n, adasrp.C.OldText, tl);
        n += (int)tl;
    }
    if ((type == HELLO || type == END || type == STATE || type == RECORD) && bodyLen > 0) {
        memcpy(d + n, body, (size_t)bodyLen);
        n += bodyLen;
    }
    const ssize_t s = send(adasrp.C.Sock, d, (size_t)n, 0);
    return s == n ? 0 : -1;
}

int sendHello(void)
{
    uint8_t b[8 + 4 + 2 + TEXT_MAX + 1];
    put64(b, (uint64_t)(uint32_t)SysGetTimeUs());
    put32(b + 8, 0x12345678u);
    put16(b + 12, adasrp.C.Version);
    const size_t tl = strlen(adasrp.C.Ident) + 1;
    memcpy(b + 14, adasrp.C.Ident, tl);
    return sendMsg(HELLO, b, (int)(14 + tl));
}

// Fills the body from the current records. The distance is the increment since the previous call,
// and PrevDist moves on whether or not the datagram can be sent.
int sendState(void)
{
    constexpr double deg = 57.29577951;
    uint8_t b[STATE_BODY];
    putDouble(b, Vehicle.YawRate);
    putDouble(b + 8, Vehicle.Distance - adasrp.PrevDist);
    adasrp.PrevDist = Vehicle.Distance;
    put32(b + 16, (uint32_t)(int32_t)SimCore.Time);
    put32(b + 20, (uint32_t)wireInt(Vehicle.PoI_GCS_Lat * deg * 1e7));
    put32(b + 24, (uint32_t)wireInt(Vehicle.PoI_GCS_Long * deg * 1e7));
    put32(b + 28, (uint32_t)wireInt(Vehicle.PoI_GCS_Elev * 100.0));
    put32(b + 32, (uint32_t)wireInt(Vehicle.PoI_v[1] * 100.0));
    put32(b + 36, (uint32_t)wireInt(Vehicle.PoI_v[0] * 100.0));
    put32(b + 40, (uint32_t)wireInt(Vehicle.PoI_v[2] * 100.0));
    put32(b + 44, (uint32_t)(int64_t)(SimCore.Time * 1000.0));
    put32(b + 48, (uint32_t)(int64_t)SimCore.TimeWC);
    // Milliseconds within the whole second sent just before: a TimeWC of 1000.25 s gives 1000 and
    // 250.
    put32(b + 52, (uint32_t)((int64_t)(SimCore.TimeWC * 1000.0) % 1000));
    b[56] = VehicleControl.GearNo < 0 ? 1 : 0;
    return sendMsg(STATE, b, STATE_BODY);
}

// Sock and Open are set only after every step has worked. A failure after socket() closes the
// descriptor here, so the caller has nothing to clean up.
int openConn(const char* host, int port)
{
    if (port < 1024 || port > 65535) {
        LogErrF(EC_Init, "ADASRP: Invalid Portnumber '%d' (must be in the range 1024..65535)", port);
        return -1;
    }
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
        LogErrF(EC_Init, "ADASRP: Unknown Host: %s", host);
        return -1;
    }
    adasrp.C.Addr = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
    freeaddrinfo(res);
    adasrp.C.Addr.sin_family = AF_INET;
    adasrp.C.Addr.sin_port = htons((uint16_t)port);
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        LogErrF(EC_Init, "ADASRP: Failed to create socket at port %d", port);
        return -1;
    }
    const int fl = fcntl(s, F_GETFL, 0);
    if (fl < 0 || fcntl(s, F_SETFL, fl | O_NONBLOCK) < 0) {
        close(s);
        LogErrF(EC_Init, "ADASRP: Failed to set nonblocking mode for socket");
        return -1;
    }
    /* connected: the kernel picks the local port once and keeps the route, and only the
     * framework's datagrams reach the socket */
    if (connect(s, reinterpret_cast<const sockaddr*>(&adasrp.C.Addr), sizeof adasrp.C.Addr) != 0) {
        close(s);
        LogErrF(EC_Init, "ADASRP: Failed to create socket at port %d", port);
        return -1;
    }
    adasrp.C.Sock = s;
    adasrp.C.Open = 1;
    return 0;
}

// out must hold TEXT_MAX + 1 bytes. A text longer than TEXT_MAX is not cut but replaced by the
// empty one.
void formatIdent(char* out)
{
    char t[512];
    snprintf(t, sizeof t, "Kestrion %s '%s'", SimCoreInfo.Version, SimCore.TestRun.Name);
    out[0] = '\0';
    if (strlen(t) <= TEXT_MAX)
        strcpy(out, t);
}

} // namespace

// Returns 0 also when the coupling is not configured (no host, or a port missing or negative); -1
// means that a configured one could not start. A dummy test run returns before anything is
// changed.
int ADASRP_TestRun_Start(void)
{
    if (SimCore.TestRunInf && iGetIntDef(SimCore.TestRunInf, "~SimCore.DummyTestRun", 0) != 0)
        return 0;
    closeConn();
    tInfo* sp = SimCore.SimParam;
    const char* host = sp ? iGetStringDef(sp, "ADASRP.Host", nullptr) : nullptr;
    const int port = sp ? iGetIntDef(sp, "ADASRP.Port", -1) : -1;
    if (!host || port < 0)
        return 0;
    if (openConn(host, port) < 0)
        return -1;
    adasrp.PrevDist = Vehicle.Distance;
    adasrp.RxInt = iGetDoubleDef(sp, "ADASRP.ReceiveInterval", 0.001);
    adasrp.TxInt = iGetDoubleDef(sp, "ADASRP.SendInterval", 0.1);
    // 2480 records per millisecond of receive interval, at least 1024: 0.01 s gives 24800, 0.0001
    // s gives 248 and thus 1024. QueueSize can only raise this.
    int def = (int)(2.48e6 * adasrp.RxInt);
    if (def < 1024)
        def = 1024;
    int size = iGetIntDef(sp, "ADASRP.QueueSize", def);
    if (size < def)
        size = def;
    tADASRP_Queue& q = adasrp.Q;
    // Resets indices and counters and frees an earlier array; the counters stay at the addresses
    // that ADASRP_DeclQuants hands out.
    q = tADASRP_Queue{};
    /* not touched before use: a large queue costs only what it holds */
    q.Msgs.reset(new (std::nothrow) tADASRP_Msg[(size_t)size]);
    if (!q.Msgs) {
        LogErrF(EC_Init, "ADASRP: Can't allocate a receive queue of %d records", size);
        closeConn();
        return -1;
    }
    q.Capacity = size;
    adasrp.RxAcc = adasrp.RxInt;
    adasrp.TxAcc = adasrp.TxInt;
    ADASRP_DeclQuants();
    adasrp.C.Version = V_NEW;
    adasrp.C.Word2 = 0x0100;
    formatIdent(adasrp.C.Ident);
    adasrp.C.OldText[0] = '\0';
    adasrp.HandshakeDone = 0;
    adasrp.HandshakeStart = -1;
    return 0;
}

void ADASRP_DeclQuants(void)
{
    if (adasrp.Q.Capacity <= 0)
        return;
    DDefInt(nullptr, "ADASRP.nMsgReceived", "", &adasrp.Q.nReceived, DVA_None);
    DDefInt(nullptr, "ADASRP.nMsgLost", "", &adasrp.Q.nLost, DVA_None);
}

// Holds back the start by clearing SimStartReady on each call until the handshake is done or the
// wait is over; it does not set the flag to 1 itself.
void ADASRP_CheckHandshake(void)
{
    if (!adasrp.C.Open || adasrp.HandshakeDone)
        return;
    if (adasrp.HandshakeStart < 0)
        adasrp.HandshakeStart = SimCore.TimeWC;
    if (SimCore.TimeWC - adasrp.HandshakeStart < 1.0) {
        SimStartReady = 0;
        return;
    }
    adasrp.C.Version = V_OLD;
    adasrp.HandshakeDone = 1;
    LogWarnF(EC_Init, "No answer from ADASRP, assuming old protocol version");
    formatIdent(adasrp.C.OldText);
}

/* The in and out phases act once per interval of simulated time. */
static bool due(double* acc, double interval)
{
    *acc += SimCore.DeltaT;
    // What exceeds the interval is dropped with the reset: at a DeltaT of 1 ms, an interval of 1.5
    // ms acts every 2 ms.
    if (*acc < interval)
        return false;
    *acc = 0;
    return true;
}

// Takes at most one datagram per due call before the run, and in Simulate everything that has
// arrived.
int ADASRP_In(void)
{
    if (!adasrp.C.Open || !due(&adasrp.RxAcc, adasrp.RxInt))
        return 0;
    const int st = SimCore.State;
    tRx r;
    if (!adasrp.HandshakeDone && st <= SCState_StartSim) {
        if (readOne(&r)) {
            if (r.Type == HELLO && r.ByteOrder == 0x87654321u && r.HelloVersion == V_NEW) {
                adasrp.HandshakeDone = 1;
                Log("ADASRP: Connection to ADASRP established\n(%s)\n", adasrp.C.PeerText);
            }
            return 0;
        }
    }
    if (st == SCState_StartSim) {
        readOne(&r);   /* dropped: no records before the run */
        return 0;
    }
    // State is looked at again before each datagram, so the drain stops once the run leaves
    // Simulate.
    if (st == SCState_Simulate)
        while (SimCore.State == SCState_Simulate && readOne(&r))
            queueRecords(r);
    return 0;
}

// The hello is repeated at each due call until the handshake is done, and its failure is ignored;
// a failed state returns -1.
int ADASRP_Out(void)
{
    if (!adasrp.C.Open || !due(&adasrp.TxAcc, adasrp.TxInt))
        return 0;
    const int st = SimCore.State;
    if (!adasrp.HandshakeDone && st <= SCState_StartLastCycle)
        sendHello();
    if (st == SCState_Simulate)
        return sendState() < 0 ? -1 : 0;
    return 0;
}

// The end message has to go out before closeConn, as sendMsg needs the open socket. The counters
// keep their values, and a second call finds nothing open.
int ADASRP_TestRun_End(void)
{
    if (adasrp.C.Open)
        sendMsg(END, nullptr, 0);
    closeConn();
    adasrp.Q.Msgs.reset();
    adasrp.Q.Capacity = 0;
    adasrp.Q.NotEmpty = 0;
    return 0;
}

// Takes out the oldest record: 1 when one was delivered, 0 when the queue is empty, -1 without a
// queue. A null pointer skips that field, but the record is used up all the same.
int ADASRP_GetMsg(uint32_t* id, uint8_t data[8], uint16_t* value)
{
    tADASRP_Queue& q = adasrp.Q;
    if (q.Capacity <= 0)
        return -1;
    if (!q.NotEmpty)
        return 0;
    const tADASRP_Msg& m = q.Msgs[(size_t)q.Rd];
    if (id)
        *id = m.Id;
    if (data)
        memcpy(data, m.Data, 8);
    if (value)
        *value = m.Value;
    if (q.Rd == q.Wr)
        q.NotEmpty = 0;   /* the last one: the next put starts at this place */
    else
        q.Rd = (q.Rd + 1) % q.Capacity;
    return 1;
}

int ADASRP_SendMsg(uint32_t id, const uint8_t data[8], uint16_t value)
{
    uint8_t b[REC_SIZE];
    put32(b, id);
    if (data)
        memcpy(b + 4, data, 8);
    else
        memset(b + 4, 0, 8);
    put16(b + 12, value);
    put64(b + 14, (uint64_t)(int64_t)(SimCore.Time * 1000.0));
    return sendMsg(RECORD, b, REC_SIZE) < 0 ? -1 : 0;
}

tADASRP_Info ADASRP_GetInfo(void)
{
    return {adasrp.C.Open, adasrp.HandshakeDone, adasrp.C.Version, adasrp.Q.Capacity, adasrp.Q.nReceived,
            adasrp.Q.nLost};
}

// Accepts a null d with len 0, since decode looks at the length first. Records are queued in any
// state, and HandshakeDone is left alone.
void ADASRP_HandleDatagram(const uint8_t* d, int len)
{
    queueRecords(decode(d, len));
}
