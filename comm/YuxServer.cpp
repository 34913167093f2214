/*
 * The YUX server: listening socket, clients, their queues, the poll and the thread-safe layer.
 *
 * Every public function takes the communication lock (the hooks the application installs) for
 * its whole run. The poll (main thread) accepts clients, reads and handles their messages and
 * encodes the cyclic data into each client's queue; the sender thread ("yuxsend") writes the
 * queues to the sockets outside the lock, so neither the simulation thread nor a sending thread
 * waits for a socket. Without the sender thread the poll sends, non-blocking.
 *
 * A client that does not read never makes anyone wait: its data messages are dropped first;
 * only when its normal or bulk queue passes a generous limit is it disconnected.
 *
 * Sending order per client: the normal queue (handshake answers, dictionary, application and
 * data messages) goes first; a bulk frame is taken only when the normal queue is empty, and is
 * sent to its end before normal bytes continue, so frames never interleave on the stream.
 */
#include "comm/yuxInt.h"
#include "core/KSThread.h"
#include "core/Log.h"
#include "core/Utils.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

tYuxServer yuxS;

namespace {

tYuxLockFunc lockHook = nullptr, unlockHook = nullptr;

/* Receive state kept per poll; none of it is per client. */
std::vector<pollfd> pfds;
std::vector<uint8_t> rxBuf;

constexpr int defaultPort = 16660;
constexpr int defaultPortTries = 20;   /* the next ports are tried when the default one is taken */
constexpr double handshakeTimeout = 10.0;
constexpr size_t maxReadPerPoll = 1 << 20;

const char* const errTexts[] = {
    "No error",
    "General failure",
    "Out of memory",
    "Socket library could not be started",
    "Cannot create socket",
    "Cannot bind socket",
    "Cannot listen on socket",
    "Cannot accept connection",
    "Connection closed by peer",
    "Send failed",
    "Receive failed",
    "Invalid argument",
    "Invalid channel",
    "Message too long",
    "Malformed message",
    "Truncated message",
    "Protocol version mismatch",
    "Queue full",
    "Not initialised",
    "Already initialised",
    "Unknown quantity",
    "No dictionary",
    "Packing failed",
    "Unpacking failed",
    "Compression library too old",
    "Broker not reachable",
    "Unknown option",
    "Unknown client",
    "Timeout",
};

const char* clientLabel(const tYuxClient& c)
{
    thread_local char buf[160];
    snprintf(buf, sizeof buf, "%d (%s%s%s)", c.Id, c.Name.c_str(), c.Name.empty() ? "" : ", ", c.Peer.c_str());
    return buf;
}

int clientStatus(const tYuxClient& c)
{
    if (c.Closing || c.Dead)
        return YUXCS_Down;
    if (c.Status == YUXCS_Accepted)
        return YUXCS_Accepted;
    if (c.OutSent < c.ChangeMark)
        return YUXCS_UpDictChanged;
    if (!c.Sub.Names.empty())
        return c.Sub.Mode == YUXSM_Manual ? YUXCS_UpManual : YUXCS_UpData;
    return YUXCS_Up;
}

bool isUp(const tYuxClient& c)
{
    return !c.Closing && !c.Dead && c.Status != YUXCS_Accepted;
}

int parseEnvInt(const char* name, int def, int lo, int hi, int* out)
{
    const char* s = getenv(name);
    *out = def;
    if (!s || !*s)
        return 0;
    char* end;
    long v = strtol(s, &end, 10);
    if (*end != '\0' || v < lo || v > hi) {
        LogErrF(EC_Init, "YUX: %s = '%s': a number %d..%d is needed", name, s, lo, hi);
        return -1;
    }
    *out = (int)v;
    return 1;
}

int openListen(const char* ip, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return YUXERR_Socket;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return YUXERR_Bind;
    }
    if (listen(fd, 16) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return YUXERR_Listen;
    }
    return fd;
}

/* The lowest number no client holds: numbers stay small (sensor and animation tables index
 * by them). */
int newClientId(void)
{
    for (int id = 1;; id++) {
        bool used = false;
        for (const auto& c : yuxS.Clients)
            used = used || c->Id == id;
        if (!used)
            return id;
    }
}

void acceptClients(void)
{
    for (;;) {
        sockaddr_in a{};
        socklen_t al = sizeof a;
        int fd = accept4(yuxS.ListenFd, (sockaddr*)&a, &al, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;   /* EAGAIN, or an aborted connection */
        char ip[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
        char peer[64];
        snprintf(peer, sizeof peer, "%s:%d", ip, ntohs(a.sin_port));
        int live = 0;
        for (const auto& c : yuxS.Clients)
            live += !c->Dead;
        if (live >= YUX_MAX_CLIENTS) {
            Log("YUX: connection from %s refused: %d clients already\n", peer, live);
            close(fd);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<tYuxClient>();
        c->Id = newClientId();
        c->Fd = fd;
        c->Peer = peer;
        c->AcceptTime = SysGetTime();
        if (yuxS.Debug)
            Log("YUX: client %d connected from %s\n", c->Id, peer);
        yuxS.Clients.push_back(std::move(c));
    }
}

/* Moves the next bytes to send into Wire: everything Out holds, else one bulk frame, so frames
 * never interleave. False when nothing waits. */
bool refillWire(tYuxClient& c)
{
    if (c.WireOff < c.Wire.size())
        return true;
    c.Wire.clear();
    c.WireOff = 0;
    if (c.Out.Pending() > 0) {
        c.Wire.swap(c.Out.Buf);   /* no copy; Out keeps the old buffer's capacity */
        c.WireOff = c.Out.Head;
        c.Out.Head = 0;
        c.Out.Buf.clear();
        c.WireFromOut = true;
    } else if (c.Bulk.Pending() >= YUX_HDR_SIZE) {
        size_t n = YUX_HDR_SIZE + yuxDecodeHdr(c.Bulk.Buf.data() + c.Bulk.Head).Len;
        c.Wire.assign(c.Bulk.Buf.begin() + (ptrdiff_t)c.Bulk.Head, c.Bulk.Buf.begin() + (ptrdiff_t)(c.Bulk.Head + n));
        c.Bulk.Consume(n);
        c.WireFromOut = false;
    }
    c.WirePending = c.Wire.size() - c.WireOff;
    return c.WirePending > 0;
}

ssize_t sendWire(const tYuxClient& c, int* err)
{
    ssize_t k;
    do
        k = send(c.Fd, c.Wire.data() + c.WireOff, c.Wire.size() - c.WireOff, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (k < 0 && errno == EINTR);
    *err = k < 0 ? errno : 0;
    return k;
}

/* The outcome of a send, under the lock. */
void wireSent(tYuxClient& c, ssize_t k, int err)
{
    if (k > 0) {
        c.WireOff += (size_t)k;
        if (c.WireFromOut)
            c.OutSent += (uint64_t)k;
    }
    c.WirePending = c.Wire.size() - c.WireOff;
    if (k < 0 && err != EAGAIN && err != EWOULDBLOCK)
        yuxCloseClient(c, "send failed");
}

/* Sends what the queues hold, without waiting: the poll itself when no sender thread runs. */
void flushClient(tYuxClient& c)
{
    while (c.Fd >= 0 && !c.Dead && !c.InFlight && refillWire(c)) {
        int err;
        ssize_t k = sendWire(c, &err);
        wireSent(c, k, err);
        if (k <= 0 || c.WirePending > 0)
            return;   /* the socket is full, or failed */
    }
}

bool hasOutput(const tYuxClient& c)
{
    return c.WirePending > 0 || c.Out.Pending() > 0 || c.Bulk.Pending() > 0;
}

std::atomic<bool> senderStop{false};
/* The sender sleeps long only after a quiet spell; while data flow it looks every millisecond by
 * itself, so the simulation thread does not pay for waking it every cycle. */
std::atomic<bool> senderDeep{false};
constexpr int shallowWaitMs = 1, deepWaitMs = 50;
constexpr double quietBeforeDeep = 0.1;   /* s */

void wakeSender(bool always = false)
{
    uint64_t one = 1;
    if ((always || senderDeep) && yuxS.WakeFd >= 0 && write(yuxS.WakeFd, &one, sizeof one) < 0) {
        /* the counter is saturated: the sender is awake anyway */
    }
}

/* The sender thread: sends the queued bytes of every client outside the lock, so that neither
 * the simulation thread nor a sending thread waits for the sockets. */
void senderMain(void*)
{
    std::vector<tYuxClient*> batch;
    std::vector<ssize_t> result;
    std::vector<int> errs;
    std::vector<pollfd> fds;
    double lastWork = SysGetTime();
    while (!senderStop) {
        batch.clear();
        {
            YuxLock g;
            for (auto& c : yuxS.Clients)
                if (!c->Dead && c->Fd >= 0 && refillWire(*c)) {
                    c->InFlight = true;
                    batch.push_back(c.get());
                }
        }
        result.resize(batch.size());
        errs.resize(batch.size());
        for (size_t i = 0; i < batch.size(); i++)
            result[i] = sendWire(*batch[i], &errs[i]);
        bool again = false;
        fds.clear();
        fds.push_back(pollfd{yuxS.WakeFd, POLLIN, 0});
        {
            YuxLock g;
            for (size_t i = 0; i < batch.size(); i++) {
                tYuxClient& c = *batch[i];
                c.InFlight = false;
                wireSent(c, result[i], errs[i]);
                if (c.Dead && c.CloseFd) {
                    close(c.Fd);
                    c.Fd = -1;
                    c.CloseFd = false;
                } else if (c.WirePending > 0) {
                    fds.push_back(pollfd{c.Fd, POLLOUT, 0});   /* the socket is full */
                } else if (hasOutput(c)) {
                    again = true;
                }
            }
        }
        double now = SysGetTime();
        if (!batch.empty())
            lastWork = now;
        if (again)
            continue;
        bool deep = now - lastWork > quietBeforeDeep;
        senderDeep = deep;
        if (deep) {
            /* a wake-up may have been skipped just before senderDeep was set: look once more */
            YuxLock g;
            for (auto& c : yuxS.Clients)
                again = again || (!c->Dead && c->Fd >= 0 && hasOutput(*c));
        }
        if (!again && poll(fds.data(), fds.size(), deep ? deepWaitMs : shallowWaitMs) > 0 && (fds[0].revents & POLLIN)) {
            uint64_t n;
            if (read(yuxS.WakeFd, &n, sizeof n) < 0) {
                /* nothing to read: another wake-up took it */
            }
        }
        senderDeep = false;
    }
}

void startSender(void)
{
    if (!lockHook || !unlockHook)
        return;   /* without the lock the library is used by one thread only: the poll sends */
    yuxS.WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int kind = yuxS.WakeFd >= 0 ? KSTh_AddKind("yuxsend") : -1;
    if (kind < 0 || KSTh_SetAttr(kind, KSTH_ATTR_THREADED, 1) != 0 || KSTh_GetAttr(kind, KSTH_ATTR_THREADED) != 1)
        return;   /* the poll sends */
    senderStop = false;
    yuxS.SenderKind = kind;
    yuxS.SenderRunning = KSTh_Create(kind, senderMain) == 0;
}

void stopSender(void)
{
    if (yuxS.SenderRunning) {
        senderStop = true;
        wakeSender(true);
        if (KSTh_Join(yuxS.SenderKind, 5.0) != 0)
            Log("YUX: the sender thread does not stop\n");
        yuxS.SenderRunning = false;
    }
    if (yuxS.WakeFd >= 0)
        close(yuxS.WakeFd);
    yuxS.WakeFd = -1;
}

void readClient(tYuxClient& c)
{
    size_t total = 0;
    while (c.Fd >= 0 && !c.Dead && total < maxReadPerPoll) {
        ssize_t k = recv(c.Fd, rxBuf.data(), rxBuf.size(), MSG_DONTWAIT);
        if (k > 0) {
            total += (size_t)k;
            yuxClientFeed(c, rxBuf.data(), (size_t)k);
            continue;
        }
        if (k == 0) {
            if (!c.In.empty() || c.SkipRemain)
                YuxLogRefused("YUX: client %s closed the connection inside a message (%zu bytes of it read)",
                              clientLabel(c), c.In.size());
            yuxCloseClient(c, "closed by peer");
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            yuxCloseClient(c, "receive failed");
        return;
    }
}

void removeDead(void)
{
    auto& v = yuxS.Clients;
    for (size_t i = 0; i < v.size();) {
        if (v[i]->Dead && !v[i]->InFlight)
            v.erase(v.begin() + (ptrdiff_t)i);
        else
            i++;
    }
}

/* ---------------- frames of a client ---------------- */

void handleHello(tYuxClient& c, const uint8_t* body, size_t n)
{
    YuxReader r(body, n);
    uint16_t version = 0, flags = 0;
    uint32_t mask = 0;
    int32_t pid = 0;
    uint8_t kind = 0, res = 0;
    std::string_view name, session;
    r.u16(&version);
    if (r.ok() && version != YUX_PROTO_VERSION) {
        YuxLogRefused("YUX: client %s speaks protocol version %u, not %d: disconnected", clientLabel(c), version,
                      YUX_PROTO_VERSION);
        yuxQueueError(c, YUXERR_Version, "protocol version not supported");
        c.Closing = true;
        c.ClosingSince = SysGetTime();
        return;
    }
    if (!r.u16(&flags) || !r.u32(&mask) || !r.i32(&pid) || !r.u8(&kind) || !r.u8(&res) || !r.str16(&name) ||
        !r.str16(&session)) {
        YuxLogRefused("YUX: client %s: malformed handshake (%zu bytes) refused", clientLabel(c), n);
        yuxQueueError(c, YUXERR_Malformed, "malformed handshake");
        return;
    }
    if (c.Status != YUXCS_Accepted) {
        YuxLogRefused("YUX: client %s: second handshake refused", clientLabel(c));
        yuxQueueError(c, YUXERR_Malformed, "handshake already done");
        return;
    }
    c.Status = YUXCS_Up;
    c.ChanMask = mask;
    c.Pid = pid;
    c.Kind = kind;
    c.Name.assign(name.substr(0, 63));
    c.Session.assign(session.substr(0, 255));
    c.Pack = (flags & YUXHF_Pack) && yuxS.PackOk;
    c.WantDict = (flags & YUXHF_WantDict) != 0;
    if (c.Pack && !c.Packer) {
        c.Packer = yuxPackerNew();
        c.Pack = c.Packer != nullptr;
    }
    std::vector<uint8_t> b;
    YuxWriter w(b);
    w.u16(YUX_PROTO_VERSION);
    w.u16(c.Pack ? YUXHF_Pack : 0);
    w.u32((uint32_t)c.Id);
    w.i32(YuxsGetPid());
    w.u32(YUX_MAX_APPMSG);
    w.str16(yuxS.Subsys);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    w.str16(host);
    w.str16("kestrion");
    yuxQueueFrame(c, false, YUXF_Welcome, 0, 0, b.data(), b.size());
    if (yuxS.Debug)
        Log("YUX: client %s up (kind %d, mask 0x%08x%s)\n", clientLabel(c), c.Kind, c.ChanMask,
            c.Pack ? ", packed" : "");
    if (c.WantDict && yuxS.DictGen > 0)
        yuxSendDict(c);
}

void handleFrame(tYuxClient& c, const tYuxFrameHdr& h, const uint8_t* body, size_t n)
{
    if (yuxS.Debug >= 2)
        Log("YUX: client %d: frame type 0x%02x, %zu bytes, aux %u\n", c.Id, h.Type, n, h.Aux);
    std::vector<uint8_t> unpacked;
    if (h.Flags & YUX_FLAG_PACKED) {
        size_t limit = h.Type == YUXF_AppMsg ? (size_t)c.BigSize : (size_t)YUX_MAX_CTRL;
        if (yuxUnpack(body, n, limit, unpacked) != 0) {
            YuxLogRefused("YUX: client %s: packed message of %zu bytes does not unpack: refused", clientLabel(c), n);
            yuxQueueError(c, YUXERR_Unpack, "message does not unpack");
            return;
        }
        body = unpacked.data();
        n = unpacked.size();
    } else if (h.Flags != 0) {
        YuxLogRefused("YUX: client %s: unknown frame flags 0x%02x: refused", clientLabel(c), h.Flags);
        yuxQueueError(c, YUXERR_Malformed, "unknown frame flags");
        return;
    }

    if (h.Type == YUXF_Hello) {
        handleHello(c, body, n);
        return;
    }
    if (c.Status == YUXCS_Accepted) {
        YuxLogRefused("YUX: client %s: message type 0x%02x before the handshake refused", clientLabel(c), h.Type);
        yuxQueueError(c, YUXERR_Malformed, "handshake expected");
        return;
    }
    switch (h.Type) {
    case YUXF_ChanMask: {
        YuxReader r(body, n);
        uint32_t mask;
        if (!r.u32(&mask) || r.left() != 0) {
            YuxLogRefused("YUX: client %s: malformed channel mask refused", clientLabel(c));
            yuxQueueError(c, YUXERR_Malformed, "malformed channel mask");
            return;
        }
        c.ChanMask = mask;
        return;
    }
    case YUXF_AppMsg:
        if (h.Aux >= YUX_NCHANNELS) {
            YuxLogRefused("YUX: client %s: application message on channel %u refused", clientLabel(c), h.Aux);
            yuxQueueError(c, YUXERR_InvalidChannel, "channel out of range");
            return;
        }
        if (n == 0) {
            YuxLogRefused("YUX: client %s: empty application message refused", clientLabel(c));
            yuxQueueError(c, YUXERR_Malformed, "empty application message");
            return;
        }
        if (yuxS.InboxBytes + n > YUX_INBOX_LIMIT) {
            if (yuxS.InboxDropped++ == 0)
                YuxLogRefused("YUX: application messages are not taken; dropping them (client %s)", clientLabel(c));
            return;
        }
        yuxS.Inbox.push_back(tYuxAppMsg{c.Id, h.Aux, std::vector<uint8_t>(body, body + n)});
        yuxS.InboxBytes += n;
        return;
    case YUXF_Subscribe:
        yuxHandleSubscribe(c, body, n);
        return;
    case YUXF_DictReq:
        yuxSendDict(c);
        return;
    default:
        YuxLogRefused("YUX: client %s: unknown message type 0x%02x (%zu bytes) refused", clientLabel(c), h.Type, n);
        yuxQueueError(c, YUXERR_Malformed, "unknown message type");
        return;
    }
}

} // namespace

/* ---------------- shared helpers ---------------- */

YuxLock::YuxLock()
{
    if (lockHook)
        lockHook();
}

YuxLock::~YuxLock()
{
    if (unlockHook)
        unlockHook();
}

tYuxClient::~tYuxClient()
{
    if (Fd >= 0)
        close(Fd);
    yuxPackerDelete(Packer);
}

tYuxFrameHdr yuxDecodeHdr(const uint8_t* p)
{
    tYuxFrameHdr h;
    h.Len = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    h.Type = p[4];
    h.Flags = p[5];
    h.Aux = (uint16_t)(p[6] << 8 | p[7]);
    return h;
}

void yuxPutHdr(std::vector<uint8_t>& buf, uint8_t type, uint8_t flags, uint16_t aux, uint32_t len)
{
    YuxWriter w(buf);
    w.u32(len);
    w.u8(type);
    w.u8(flags);
    w.u16(aux);
}

tYuxClient* yuxFindClient(int id)
{
    for (const auto& c : yuxS.Clients)
        if (c->Id == id && !c->Dead)
            return c.get();
    return nullptr;
}

int yuxQueueFrame(tYuxClient& c, bool bulk, uint8_t type, uint8_t flags, uint16_t aux, const void* body, size_t n)
{
    if (c.Dead)
        return YUXERR_Closed;
    tYuxByteQueue& q = bulk ? c.Bulk : c.Out;
    size_t limit = bulk ? YUX_BULK_LIMIT : YUX_OUT_LIMIT;
    if (q.Pending() + (bulk ? 0 : c.WirePending) + YUX_HDR_SIZE + n > limit) {
        YuxLogRefused("YUX: client %s does not read its messages (%zu bytes queued): disconnected", clientLabel(c),
                      q.Pending());
        yuxCloseClient(c, "queue full");
        return YUXERR_QueueFull;
    }
    yuxPutHdr(q.Buf, type, flags, aux, (uint32_t)n);
    if (n)
        q.Buf.insert(q.Buf.end(), (const uint8_t*)body, (const uint8_t*)body + n);
    if (!bulk)
        c.OutQueued += YUX_HDR_SIZE + n;
    return 0;
}

void yuxQueueError(tYuxClient& c, int code, const char* text)
{
    std::vector<uint8_t> b;
    YuxWriter w(b);
    w.i32(code);
    w.str16(text);
    yuxQueueFrame(c, false, YUXF_Error, 0, 0, b.data(), b.size());
}

void yuxCloseClient(tYuxClient& c, const char* why)
{
    if (c.Dead)
        return;
    if (yuxS.Debug || c.Kind == YUXCK_FrontEnd)
        Log("YUX: client %s disconnected: %s\n", clientLabel(c), why);
    c.Dead = true;
    if (c.InFlight) {
        c.CloseFd = true;   /* the sender is using the socket */
    } else {
        if (c.Fd >= 0)
            close(c.Fd);
        c.Fd = -1;
    }
}

void yuxClientFeed(tYuxClient& c, const uint8_t* data, size_t n)
{
    while (n > 0 && !c.Dead) {
        if (c.SkipRemain > 0) {
            size_t k = c.SkipRemain < n ? (size_t)c.SkipRemain : n;
            c.SkipRemain -= k;
            data += k;
            n -= k;
            continue;
        }
        c.In.insert(c.In.end(), data, data + n);
        n = 0;
        size_t off = 0;
        while (!c.Dead && !c.Closing && c.In.size() - off >= YUX_HDR_SIZE) {
            tYuxFrameHdr h = yuxDecodeHdr(c.In.data() + off);
            /* A packed body carries its length word and some zlib overhead on top of the limit. */
            uint64_t limit = (h.Type == YUXF_AppMsg ? c.BigSize : (uint32_t)YUX_MAX_CTRL) +
                             ((h.Flags & YUX_FLAG_PACKED) ? 1024u : 0u);
            if (h.Len > limit) {
                YuxLogRefused("YUX: client %s: message of %u bytes (type 0x%02x) refused, the limit is %u bytes",
                              clientLabel(c), h.Len, h.Type, (unsigned)limit);
                yuxQueueError(c, YUXERR_TooLong, "message too long");
                size_t have = c.In.size() - off - YUX_HDR_SIZE;
                if (have >= h.Len) {
                    off += YUX_HDR_SIZE + h.Len;
                    continue;
                }
                c.SkipRemain = h.Len - have;
                off = c.In.size();
                break;
            }
            if (c.In.size() - off - YUX_HDR_SIZE < h.Len)
                break;   /* the rest comes later */
            handleFrame(c, h, c.In.data() + off + YUX_HDR_SIZE, h.Len);
            off += YUX_HDR_SIZE + h.Len;
        }
        if (c.Closing || c.Dead)
            off = c.In.size();   /* nothing more is read from a client being closed */
        c.In.erase(c.In.begin(), c.In.begin() + (ptrdiff_t)off);
    }
}

int yuxAddTestClient(void)
{
    auto c = std::make_unique<tYuxClient>();
    c->Id = newClientId();
    c->Peer = "test";
    int id = c->Id;
    yuxS.Clients.push_back(std::move(c));
    return id;
}

void yuxResetServer(void)
{
    stopSender();
    yuxRefusedReset();
    yuxDictClear();
    yuxS.Clients.clear();
    if (yuxS.ListenFd >= 0)
        close(yuxS.ListenFd);
    yuxS = tYuxServer{};
    pfds.clear();
}

/* Warnings of refused messages: at most two per five seconds, so that a client that floods bad
 * messages cannot turn them into the "Too many warnings" error that would end a run; the rest
 * go to the log as informational lines. */
namespace {
std::atomic<double> refusedWindowStart{-1e9};
std::atomic<int> refusedInWindow{0};
}

void yuxRefusedReset(void)
{
    refusedWindowStart = -1e9;
    refusedInWindow = 0;
}

void YuxLogRefused(const char* fmt, ...)
{
    char text[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    double now = SysGetTime();
    if (now - refusedWindowStart.load() > 5.0) {
        refusedWindowStart = now;
        refusedInWindow = 0;
    }
    if (++refusedInWindow <= 2)
        LogWarnText(EC_General, text);
    else
        Log("%s\n", text);
}

/* ---------------- public ---------------- */

void YuxsSetLockHooks(tYuxLockFunc lock, tYuxLockFunc unlock)
{
    lockHook = lock;
    unlockHook = unlock;
}

int YuxsInit(void)
{
    YuxLock g;
    if (yuxS.Init)
        return YUXERR_AlreadyInit;
    int debug, port;
    int portSet = parseEnvInt("YUXPORT", defaultPort, 0, 65535, &port);
    if (parseEnvInt("YUXDEBUG", 0, 0, 9, &debug) < 0 || portSet < 0)
        return -1;
    const char* ip = getenv("YUXLISTENIP");
    std::string listenIp = ip && *ip ? ip : "127.0.0.1";
    in_addr probe;
    if (inet_pton(AF_INET, listenIp.c_str(), &probe) != 1) {
        LogErrF(EC_Init, "YUX: YUXLISTENIP = '%s' is no IPv4 address", listenIp.c_str());
        return -1;
    }
    const char* sub = getenv("YUXSUBSYS");

    int tries = portSet ? 1 : defaultPortTries;
    int fd = YUXERR_Bind;
    for (int i = 0; i < tries && fd < 0; i++)
        fd = openListen(listenIp.c_str(), port + i);
    if (fd < 0) {
        LogErrF(EC_Init, "YUX: can't listen on %s port %d%s: %s (%s)", listenIp.c_str(), port,
                tries > 1 ? " or the next ones" : "", yuxStrError(fd), strerror(errno));
        return -1;
    }
    sockaddr_in a{};
    socklen_t al = sizeof a;
    getsockname(fd, (sockaddr*)&a, &al);

    yuxS = tYuxServer{};
    yuxS.ListenFd = fd;
    yuxS.Port = ntohs(a.sin_port);
    yuxS.ListenIp = listenIp;
    yuxS.Debug = debug;
    if (sub && *sub)
        yuxS.Subsys.assign(sub, strnlen(sub, 63));
    yuxS.PackOk = yuxZlibCheck(yuxZlibVersion()) == 0;
    if (!yuxS.PackOk)
        LogWarnF(EC_General, "YUX: zlib %s is older than 1.2.11: messages are sent unpacked", yuxZlibVersion());
    rxBuf.resize(64 * 1024);
    yuxS.Init = true;
    startSender();
    Log("YUX: listening on %s port %d\n", yuxS.ListenIp.c_str(), yuxS.Port);
    return 0;
}

int YuxsIsInit(void)
{
    YuxLock g;
    return yuxS.Init;
}

int YuxsGetPort(void)
{
    YuxLock g;
    return yuxS.Port;
}

int YuxsGetPid(void)
{
    return (int)getpid();
}

void YuxsCleanup(double maxWait)
{
    {
        YuxLock g;
        if (!yuxS.Init)
            return;
        yuxS.ClientMsgsOnly = 1;
        /* the quantities may be gone: nothing is sampled any more */
        for (auto& c : yuxS.Clients) {
            c->Sub = tYuxSub{};
        }
        yuxDictClear();
    }
    stopSender();   /* without the lock: it takes it */
    double until = SysGetTime() + maxWait;
    for (;;) {
        bool pending = false;
        {
            YuxLock g;
            for (auto& c : yuxS.Clients) {
                flushClient(*c);
                pending = pending || (!c->Dead && c->Fd >= 0 && hasOutput(*c));
            }
        }
        if (!pending || SysGetTime() >= until)
            break;
        SysSleep(0.005);
    }
    yuxBrokerUnregister();
    YuxLock g;
    yuxResetServer();
}

int YuxsMtSetOption(int opt, int val)
{
    YuxLock g;
    if (opt == YUXOPT_ClientMsgsOnly) {
        yuxS.ClientMsgsOnly = val != 0;
        return 0;
    }
    return YUXERR_Option;
}

int YuxsMtSendAppMsg(int ch, const void* data, int len)
{
    if (ch < 0 || ch >= YUX_NCHANNELS)
        return YUXERR_InvalidChannel;
    if (len < 0 || (len > 0 && !data))
        return YUXERR_InvalidArg;
    if (len > YUX_MAX_APPMSG)
        return YUXERR_TooLong;
    YuxLock g;
    if (!yuxS.Init)
        return YUXERR_NotInit;
    int n = 0;
    const uint32_t bit = 1u << ch;
    for (auto& c : yuxS.Clients)
        if (isUp(*c) && (c->ChanMask & bit) && yuxQueueFrame(*c, false, YUXF_SAppMsg, 0, (uint16_t)ch, data, (size_t)len) == 0)
            n++;
    return n;
}

int YuxsMtSendSafelyAppMsgTo(int ch, const void* data, int len, int client)
{
    if (ch < 0 || ch >= YUX_NCHANNELS)
        return YUXERR_InvalidChannel;
    if (len < 0 || (len > 0 && !data) || client < 0)
        return YUXERR_InvalidArg;
    YuxLock g;
    if (!yuxS.Init)
        return YUXERR_NotInit;
    if (client > 0) {
        tYuxClient* c = yuxFindClient(client);
        if (!c || !isUp(*c))
            return YUXERR_UnknownClient;
        int rv = yuxQueueFrame(*c, true, YUXF_SAppMsg, 0, (uint16_t)ch, data, (size_t)len);
        return rv == 0 ? 1 : rv;
    }
    int n = 0;
    const uint32_t bit = 1u << ch;
    for (auto& c : yuxS.Clients)
        if (isUp(*c) && (c->ChanMask & bit) && yuxQueueFrame(*c, true, YUXF_SAppMsg, 0, (uint16_t)ch, data, (size_t)len) == 0)
            n++;
    return n;
}

int YuxsMtSendSafelyAppMsg(int ch, const void* data, int len)
{
    return YuxsMtSendSafelyAppMsgTo(ch, data, len, 0);
}

namespace {
thread_local std::vector<uint8_t> lastMsg;
}

int YuxsMtGetAppMsg(int* ch, int* client, void* buf, int size)
{
    YuxLock g;
    if (yuxS.Inbox.empty())
        return 0;
    tYuxAppMsg m = std::move(yuxS.Inbox.front());
    yuxS.Inbox.pop_front();
    yuxS.InboxBytes -= m.Data.size();
    if (yuxS.Inbox.empty())
        yuxS.InboxDropped = 0;
    lastMsg.swap(m.Data);
    if (ch)
        *ch = m.Ch;
    if (client)
        *client = m.Client;
    if (buf && size > 0 && !lastMsg.empty())
        memcpy(buf, lastMsg.data(), lastMsg.size() < (size_t)size ? lastMsg.size() : (size_t)size);
    return (int)lastMsg.size();
}

const void* YuxsMtGetLastAppMsgBuf(int* len)
{
    if (len)
        *len = (int)lastMsg.size();
    return lastMsg.data();
}

int YuxsMtClientStatus(int client)
{
    YuxLock g;
    tYuxClient* c = yuxFindClient(client);
    return c ? clientStatus(*c) : YUXERR_UnknownClient;
}

int YuxsIsClientUp(int client)
{
    YuxLock g;
    tYuxClient* c = yuxFindClient(client);
    return c && isUp(*c) ? 1 : 0;
}

int YuxsMtClientKind(int client)
{
    YuxLock g;
    tYuxClient* c = yuxFindClient(client);
    return c ? c->Kind : YUXERR_UnknownClient;
}

const char* YuxsMtClientPeer(int client, char* buf, int size)
{
    YuxLock g;
    if (!buf || size <= 0)
        return "";
    tYuxClient* c = yuxFindClient(client);
    if (!c)
        buf[0] = '\0';
    else
        snprintf(buf, (size_t)size, "%s%s%s", c->Peer.c_str(), c->Name.empty() ? "" : " ", c->Name.c_str());
    return buf;
}

int YuxsMtFindClient(int kind, const char* session)
{
    YuxLock g;
    for (const auto& c : yuxS.Clients)
        if (isUp(*c) && c->Kind == kind && (!session || c->Session == session))
            return c->Id;
    return 0;
}

int YuxsMtSetBigAppMsgSize(int client, int size)
{
    YuxLock g;
    tYuxClient* c = yuxFindClient(client);
    if (!c)
        return YUXERR_UnknownClient;
    if (size < 0 || size > YUX_MAX_BIGMSG)
        return YUXERR_InvalidArg;
    c->BigSize = size < YUX_MAX_APPMSG ? (uint32_t)YUX_MAX_APPMSG : (uint32_t)size;
    return 0;
}

int YuxsMtSendClientData(int client, double t)
{
    YuxLock g;
    tYuxClient* c = yuxFindClient(client);
    if (!c)
        return YUXERR_UnknownClient;
    if (!yuxS.Init || yuxS.ClientMsgsOnly || clientStatus(*c) != YUXCS_UpManual)
        return 0;
    int rv = yuxSendData(*c, t);
    if (rv > 0) {
        if (yuxS.SenderRunning)
            wakeSender();
        else
            flushClient(*c);
    }
    return rv;
}

namespace {

/* The poll under the lock; true when the sender has something to send. */
bool pollLocked(double t)
{
    /* one system call tells which sockets need attention */
    pfds.clear();
    const bool acceptNew = !yuxS.ClientMsgsOnly;
    if (acceptNew)
        pfds.push_back(pollfd{yuxS.ListenFd, POLLIN, 0});
    for (auto& c : yuxS.Clients)
        pfds.push_back(pollfd{c->Dead ? -1 : c->Fd, POLLIN, 0});
    if (poll(pfds.data(), pfds.size(), 0) < 0 && errno != EINTR)
        return false;

    size_t k = 0;
    if (acceptNew && (pfds[k++].revents & POLLIN))
        acceptClients();
    const size_t nOld = pfds.size() - k;
    const double now = SysGetTime();
    for (size_t i = 0; i < nOld; i++) {
        tYuxClient& c = *yuxS.Clients[i];
        if (pfds[k + i].revents & (POLLIN | POLLHUP | POLLERR))
            readClient(c);
        if (!c.Dead && c.Status == YUXCS_Accepted && now - c.AcceptTime > handshakeTimeout) {
            YuxLogRefused("YUX: client %s sent no handshake within %g s: disconnected", clientLabel(c), handshakeTimeout);
            yuxCloseClient(c, "no handshake");
        }
    }

    if (!yuxS.ClientMsgsOnly) {
        for (auto& c : yuxS.Clients) {
            if (c->Dead || !isUp(*c) || c->Sub.Mode != YUXSM_Cyclic || c->Sub.Names.empty())
                continue;
            if (c->Sub.Countdown > 1) {
                c->Sub.Countdown--;
                continue;
            }
            c->Sub.Countdown = (uint32_t)c->Sub.Interval;
            yuxSendData(*c, t);
        }
    }

    bool wake = false;
    for (auto& c : yuxS.Clients) {
        if (c->Dead)
            continue;
        if (!yuxS.SenderRunning)
            flushClient(*c);
        wake = wake || hasOutput(*c);
        if (c->Closing && !c->Dead && (!hasOutput(*c) || now - c->ClosingSince > 2.0))
            yuxCloseClient(*c, "closed after an error");
    }
    removeDead();
    return wake && yuxS.SenderRunning;
}

} // namespace

int YuxsMtPoll(double t)
{
    bool wake;
    {
        YuxLock g;
        if (!yuxS.Init)
            return YUXERR_NotInit;
        wake = pollLocked(t);
    }
    if (wake)
        wakeSender();   /* after the lock: the sender wants it at once */
    return 0;
}

int YuxsMtWaitIO(int ms)
{
    std::vector<pollfd> fds;
    {
        YuxLock g;
        if (!yuxS.Init)
            return YUXERR_NotInit;
        if (!yuxS.ClientMsgsOnly)
            fds.push_back(pollfd{yuxS.ListenFd, POLLIN, 0});
        for (auto& c : yuxS.Clients)
            if (!c->Dead && c->Fd >= 0)
                fds.push_back(pollfd{c->Fd, POLLIN, 0});
    }
    int rv = poll(fds.data(), fds.size(), ms < 0 ? 0 : ms);
    if (rv < 0)
        return errno == EINTR ? 0 : YUXERR_General;
    return rv;
}

const char* yuxStrError(int code)
{
    if (code > 0 || code < -28)
        return "??? (illegal error code)";
    return errTexts[-code];
}
