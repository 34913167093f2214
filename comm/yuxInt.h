/*
 * Between the files of the communication library (comm internal): the wire format, the server's
 * records and the helpers its files share. Everything here is used under the communication lock.
 */
#ifndef KS_COMM_YUXINT_H
#define KS_COMM_YUXINT_H

#include "comm/Yux.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/* ---------------- wire format (PROTOCOL.md) ---------------- */

enum {
    YUX_PROTO_VERSION = 1,
    YUX_HDR_SIZE = 8,                         /* u32 body length, u8 type, u8 flags, u16 aux */
    YUX_MAX_CTRL = 1 << 20,                   /* largest control frame a client may send */
    YUX_MAX_BIGMSG = 64 << 20,                /* largest receive limit of YuxsMtSetBigAppMsgSize */
    YUX_FLAG_PACKED = 1                       /* body: u32 unpacked length + zlib stream */
};

/* Frame types: client to server below 0x80, server to client from 0x80. */
enum tYuxFrameType {
    YUXF_Hello = 0x01,
    YUXF_ChanMask = 0x02,
    YUXF_AppMsg = 0x03,
    YUXF_Subscribe = 0x04,
    YUXF_DictReq = 0x05,
    YUXF_Welcome = 0x81,
    YUXF_SAppMsg = 0x82,
    YUXF_Dict = 0x83,
    YUXF_DictEntry = 0x84,
    YUXF_SubAck = 0x85,
    YUXF_Data = 0x86,
    YUXF_Error = 0x87
};

/* Handshake flags of HELLO. */
enum { YUXHF_Pack = 1, YUXHF_WantDict = 2 };
/* Subscription modes. */
enum { YUXSM_Cyclic = 0, YUXSM_Manual = 1 };

/* Big-endian writer appending to a byte vector. */
class YuxWriter {
public:
    explicit YuxWriter(std::vector<uint8_t>& b) : buf(b) {}
    void u8(uint8_t v) { buf.push_back(v); }
    void u16(uint16_t v) { uint8_t p[2] = {(uint8_t)(v >> 8), (uint8_t)v}; bytes(p, 2); }
    void u32(uint32_t v) { uint8_t p[4] = {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v}; bytes(p, 4); }
    void i32(int32_t v) { u32((uint32_t)v); }
    void u64(uint64_t v) { u32((uint32_t)(v >> 32)); u32((uint32_t)v); }
    void f64(double v) { uint64_t u; memcpy(&u, &v, 8); u64(u); }
    void bytes(const void* p, size_t n) { const uint8_t* b = (const uint8_t*)p; buf.insert(buf.end(), b, b + n); }
    /* u16 length, then the bytes (cut to 65535) */
    void str16(std::string_view s) { size_t n = s.size() < 65535 ? s.size() : 65535; u16((uint16_t)n); bytes(s.data(), n); }
    /* the bytes, then a NUL */
    void cstr(std::string_view s) { bytes(s.data(), s.size()); u8(0); }
    /* an 8-byte NUL-padded tag */
    void tag(const char* t) { char b[8] = {}; memcpy(b, t, strnlen(t, 8)); bytes(b, 8); }
    size_t size() const { return buf.size(); }
private:
    std::vector<uint8_t>& buf;
};

/* Big-endian reader: every read checks the remaining length; after a failed read every further
 * read fails too, so a decoder checks ok() once at its end. */
class YuxReader {
public:
    YuxReader(const void* p, size_t n) : d((const uint8_t*)p), n(n) {}
    bool u8(uint8_t* v) { if (!need(1)) return false; *v = d[pos++]; return true; }
    bool u16(uint16_t* v) { if (!need(2)) return false; *v = (uint16_t)(d[pos] << 8 | d[pos + 1]); pos += 2; return true; }
    bool u32(uint32_t* v)
    {
        if (!need(4)) return false;
        *v = (uint32_t)d[pos] << 24 | (uint32_t)d[pos + 1] << 16 | (uint32_t)d[pos + 2] << 8 | d[pos + 3];
        pos += 4;
        return true;
    }
    bool i32(int32_t* v) { uint32_t u; if (!u32(&u)) return false; *v = (int32_t)u; return true; }
    bool u64(uint64_t* v) { uint32_t a, b; if (!u32(&a) || !u32(&b)) return false; *v = (uint64_t)a << 32 | b; return true; }
    bool f64(double* v) { uint64_t u; if (!u64(&u)) return false; memcpy(v, &u, 8); return true; }
    bool skip(size_t k) { if (!need(k)) return false; pos += k; return true; }
    bool str16(std::string_view* s)
    {
        uint16_t len;
        if (!u16(&len) || !need(len)) return fail();
        *s = std::string_view((const char*)d + pos, len);
        pos += len;
        return true;
    }
    /* a NUL-terminated string that must end inside the data */
    bool cstr(std::string_view* s)
    {
        if (!good) return false;
        const void* z = pos < n ? memchr(d + pos, 0, n - pos) : nullptr;
        if (!z) return fail();
        size_t len = (const uint8_t*)z - (d + pos);
        *s = std::string_view((const char*)d + pos, len);
        pos += len + 1;
        return true;
    }
    size_t left() const { return good ? n - pos : 0; }
    const uint8_t* here() const { return d + pos; }
    bool ok() const { return good; }
private:
    bool need(size_t k) { if (!good || n - pos < k) return fail(); return true; }
    bool fail() { good = false; return false; }
    const uint8_t* d;
    size_t n, pos = 0;
    bool good = true;
};

struct tYuxFrameHdr {
    uint32_t Len;      /* body bytes after the header */
    uint8_t  Type;
    uint8_t  Flags;
    uint16_t Aux;      /* the channel of application messages */
};
/* Decodes a header from at least YUX_HDR_SIZE bytes. */
tYuxFrameHdr yuxDecodeHdr(const uint8_t* p);
/* Appends a header to buf. */
void yuxPutHdr(std::vector<uint8_t>& buf, uint8_t type, uint8_t flags, uint16_t aux, uint32_t len);

/* ---------------- packing (YuxPack.cpp) ---------------- */

/* 0 when the zlib found at run time is 1.2.11 or a newer compatible one. */
int  yuxZlibCheck(const char* version);
const char* yuxZlibVersion(void);     /* of the library found at run time */
/* A deflate stream kept per client: deflateInit2 once, deflateReset for every message. */
struct tYuxPacker;
tYuxPacker* yuxPackerNew(void);
void yuxPackerDelete(tYuxPacker* p);
/* Packs raw into out (replacing it): u32 raw length + zlib stream. 0 or YUXERR_Pack. */
int  yuxPack(tYuxPacker* p, const uint8_t* raw, size_t n, std::vector<uint8_t>& out);
/* Unpacks a packed body (u32 length + zlib stream) of at most maxRaw bytes into out: 0,
 * YUXERR_TooLong when its announced length passes maxRaw, YUXERR_Unpack when it does not unpack
 * to exactly that length. */
int  yuxUnpack(const uint8_t* body, size_t n, size_t maxRaw, std::vector<uint8_t>& out);

/* ---------------- the server's records ---------------- */

/* Bytes waiting to be sent: whole frames, appended at the end and sent from `head`. */
struct tYuxByteQueue {
    std::vector<uint8_t> Buf;
    size_t Head = 0;
    size_t Pending() const { return Buf.size() - Head; }
    void Consume(size_t k)
    {
        Head += k;
        if (Head == Buf.size()) {
            Buf.clear();
            Head = 0;
        } else if (Head > 65536 && Head * 2 > Buf.size()) {
            Buf.erase(Buf.begin(), Buf.begin() + (ptrdiff_t)Head);
            Head = 0;
        }
    }
};

struct tYuxSubItem {
    void* const* AddrRef;
    uint8_t Src, Wire;
};

struct tYuxSub {
    uint32_t Seq = 0;             /* raised by every SUBACK; DATA carries it */
    int Mode = YUXSM_Cyclic;
    int Interval = 1;             /* polls between two cyclic samples */
    std::vector<std::string> Names;
    std::vector<tYuxSubItem> Items;     /* the names found in the dictionary */
    std::vector<int32_t> Index;         /* per name: dictionary index or -1 */
    size_t RecSize = 0;                 /* bytes of one sample's values */
    uint32_t Countdown = 0;
};

struct tYuxClient {
    int Id = 0;
    int Fd = -1;
    int Status = YUXCS_Accepted;   /* YUXCS_Accepted until the handshake, then YUXCS_Up */
    bool Closing = false;          /* close after its queues are sent */
    bool Dead = false;             /* closed; removed at the end of the poll */
    double ClosingSince = 0;
    std::string Peer;              /* "ip:port" */
    std::string Name, Session;
    int Kind = YUXCK_Other;
    int32_t Pid = 0;
    uint32_t ChanMask = 0;
    bool Pack = false, WantDict = false;
    double AcceptTime = 0;

    /* receiving: In, SkipRemain, RxHello, RxLimit and Rx belong to whoever reads the socket (the
     * communication thread outside the lock while InFlight, else the poll); the decoded frames
     * in Rx are applied under the lock. */
    std::vector<uint8_t> In;
    uint64_t SkipRemain = 0;       /* bytes of a refused frame still to be discarded */
    uint32_t BigSize = YUX_MAX_APPMSG;
    uint32_t RxLimit = YUX_MAX_APPMSG;   /* BigSize as of the last look under the lock */
    bool RxHello = false;          /* a valid HELLO was decoded */
    bool RxReady = true;           /* the socket may have bytes to read */
    bool RxEof = false, RxErr = false;
    std::vector<struct tYuxRxFrame> Rx;

    /* refused frames and messages: counted; at most one log line per client per 5 s */
    uint64_t RefusedTotal = 0;
    uint32_t RefusedUnlogged = 0;  /* since the last line */
    double RefusedLineAt = -1e9;
    std::string RefusedLast;       /* the reason of the last refusal */
    double RefWindowStart = -1e9;
    uint32_t RefInWindow = 0;

    /* a dictionary request waits (served by the communication thread); DictMark: OutQueued at
     * the end of the last dictionary queued, so requests while it is unsent are one request */
    bool DictRequested = false;
    uint64_t DictMark = 0;
    uint32_t DictMarkGen = 0;
    bool RxStop = false;           /* the reader discards the rest (the client is being closed) */

    /* sending: frames wait in Out (normal) and Bulk; the sender moves them to Wire, the bytes on
     * their way to the socket (Out's whole content, or one bulk frame), and sends Wire outside
     * the lock while InFlight. Nobody else touches Wire and WireOff while InFlight. */
    tYuxByteQueue Out, Bulk;
    std::vector<uint8_t> Wire;
    size_t WireOff = 0;
    size_t WirePending = 0;        /* bytes of Wire not yet sent, as of the last update under the lock */
    bool WireFromOut = true;
    bool InFlight = false;
    bool CloseFd = false;          /* died while in flight: the sender closes the socket */
    uint64_t OutQueued = 0, OutSent = 0;   /* bytes ever queued to / sent from the normal queue */
    uint64_t ChangeMark = 0;       /* OutQueued after the last dictionary change; status 68 until sent */
    uint64_t DataDropped = 0;
    bool DropLogged = false;
    tYuxPacker* Packer = nullptr;

    tYuxSub Sub;

    ~tYuxClient();
};

/* A frame decoded and checked by the reader; applied under the lock. Code != 0: refused with
 * that error code and reason. */
struct tYuxRxFrame {
    uint8_t Type = 0;
    uint16_t Aux = 0;
    int Code = 0;
    std::string Why;
    std::vector<uint8_t> Body;             /* unpacked */
    /* HELLO */
    uint16_t Flags = 0;
    uint32_t Mask = 0;
    int32_t Pid = 0;
    uint8_t Kind = 0;
    std::string Name, Session;
    bool Close = false;                    /* close the client after the answer */
    /* SUBSCRIBE */
    uint8_t Mode = 0;
    uint16_t Interval = 0;
    std::vector<std::string> Names;
};

struct tYuxDictEntry {
    std::string_view Name, Unit;   /* NUL-terminated copies in the dictionary's text (YuxDict.cpp) */
    int Src = YUXT_Double, Wire = YUXT_Double;
    void* const* AddrRef = nullptr;
    int nStates = 0, FirstState = 0;
};

struct tYuxAppMsg {
    int Client, Ch;
    std::vector<uint8_t> Data;
};

struct tYuxServer {
    bool Init = false;
    int ListenFd = -1;
    int Port = 0;
    std::string ListenIp = "127.0.0.1";
    std::string Subsys = "KS";
    int Debug = 0;
    int ClientMsgsOnly = 0;
    int NoData = 0;                /* YUXOPT_NoData */
    bool PackOk = true;            /* the zlib version passed the check */
    std::vector<std::unique_ptr<tYuxClient>> Clients;
    std::deque<tYuxAppMsg> Inbox;
    size_t InboxBytes = 0;
    uint64_t InboxDropped = 0;
    /* the per-cycle budget of taking application messages (reset by every poll) */
    bool PollSeen = false;
    int TakenThisCycle = 0;
    double TakeStart = 0;
    /* the encoded dictionary of the current generation, raw and packed (built once) */
    uint32_t DictCacheGen = 0;
    std::vector<uint8_t> DictRaw, DictPacked;

    /* dictionary */
    uint32_t DictGen = 0;
    std::vector<tYuxDictEntry> Dict, DictNext;
    bool DictBuilding = false;

    /* the sender thread; without it the poll sends */
    int SenderKind = -1;
    int WakeFd = -1;               /* eventfd that wakes the sender */
    bool SenderRunning = false;

    /* scratch buffers of the poll (kept to avoid allocation per cycle) */
    std::vector<uint8_t> Scratch, Packed;
};
extern tYuxServer yuxS;
/* Refusals that got no WARNING line of their own (the front end's warning count includes them). */
extern std::atomic<int> yuxRefusedNotWarned;

enum {
    YUX_MAX_CLIENTS = 64,
    YUX_OUT_LIMIT = 16 << 20,        /* normal queue: beyond it the client is disconnected */
    YUX_BULK_LIMIT = 128 << 20,      /* bulk queue: the same */
    YUX_DATA_BACKLOG = 256 << 10,    /* normal queue: beyond it data messages are dropped */
    YUX_INBOX_LIMIT = 32 << 20,      /* received application messages not yet taken */
    YUX_INBOX_READ_MAX = 2048,       /* messages waiting: the communication thread stops reading */
    YUX_TAKE_PER_CYCLE = 32,         /* application messages handed to the simulation per cycle */
    YUX_REFUSED_LIMIT = 1000         /* refused frames within YUX_REFUSED_WINDOW: disconnected */
};
constexpr double YUX_REFUSED_WINDOW = 5.0;     /* s */
constexpr double YUX_REFUSED_LINE_GAP = 5.0;   /* s between two log lines of one client */
constexpr double YUX_TAKE_BUDGET = 20e-6;      /* s of message handling per cycle */

/* The lock of the thread-safe layer (RAII). */
class YuxLock {
public:
    YuxLock();
    ~YuxLock();
    YuxLock(const YuxLock&) = delete;
    YuxLock& operator=(const YuxLock&) = delete;
};

tYuxClient* yuxFindClient(int id);
/* Queues a whole frame (header + body) for a client: normal or bulk queue. A queue beyond its
 * limit closes the client. 0, or YUXERR_QueueFull. */
int  yuxQueueFrame(tYuxClient& c, bool bulk, uint8_t type, uint8_t flags, uint16_t aux, const void* body, size_t n);
void yuxQueueError(tYuxClient& c, int code, const char* text);
void yuxCloseClient(tYuxClient& c, const char* why);
/* Handles received bytes of a client: frames are parsed and handled; a refused frame is skipped. */
void yuxClientFeed(tYuxClient& c, const uint8_t* data, size_t n);
/* The two halves of it: decoding into c.Rx (no lock needed, touches only the reader's fields)
 * and applying c.Rx under the lock. */
void yuxClientDecode(tYuxClient& c, const uint8_t* data, size_t n);
void yuxClientApply(tYuxClient& c);
/* A refused frame or message of client id (0: unknown): counted, answered with ERROR when code
 * != 0 and the client is known, logged at most once per client per 5 s; past the limit the
 * client is disconnected. */
void yuxRefuse(tYuxClient* c, int code, const char* why);
/* The refusal summary of a client, logged when it goes. */
void yuxRefusedSummary(tYuxClient& c);
/* The log line of refusals counted but not yet logged, when it is due. */
void yuxRefusedHousekeeping(double now);
/* A client record without a socket, for the fuzz target and the tests; returns its id. */
int  yuxAddTestClient(void);
void yuxResetServer(void);
void yuxRefusedReset(void);      /* the warning limit of YuxLogRefused starts anew (tests) */
void yuxBrokerUnregister(void);

/* Dictionary and data (YuxDict.cpp). */
void yuxSendDict(tYuxClient& c);
/* A client's DictRequested was set: the communication thread (or at once, without it) sends. */
void yuxDictRequested(void);
void yuxResolveSub(tYuxClient& c);
void yuxSendSubAck(tYuxClient& c);
/* Queues one data message for the client; > 0 bytes queued, 0 dropped. */
int  yuxSendData(tYuxClient& c, double t);
/* Writes one value of a subscribed item, big-endian in its wire type. */
uint8_t* yuxEncodeValue(uint8_t* p, const tYuxSubItem& it);
int  yuxWireSize(int type);
void yuxDictClear(void);
/* Room for n entries in the dictionary being built (after YuxsMtDictBegin), so that a large
 * dictionary is not copied at every growth. */
void yuxDictReserve(size_t n);

#endif
