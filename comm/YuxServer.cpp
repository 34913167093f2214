/*
 * The YUX server: listening socket, clients, their queues, the poll and the thread-safe layer.
 *
 * Every public function takes the communication lock (the hooks the application installs) for
 * its whole run. With the lock installed a communication thread (thread kind "yuxsend") does all
 * socket work outside the lock: it accepts clients, reads their bytes, decodes and checks the
 * frames, and writes the queues to the sockets. Under the lock it only applies what it decoded:
 * valid application messages go to a bounded inbox, handshakes, channel masks and subscriptions
 * take effect, dictionary requests are answered. The poll (main thread) encodes the cyclic data
 * into each client's queue and hands the simulation a bounded number of application messages
 * per cycle (YuxsMtGetAppMsg), so neither a flood of frames nor a slow socket costs the
 * simulation thread more than that. Without the lock (one thread) the poll does it all itself,
 * non-blocking.
 *
 * Which thread owns what: a client's receive state (In, SkipRemain, Rx*, the decoded frames) is
 * the reader's (the communication thread while InFlight); its Wire is the sender's while
 * InFlight; everything else is under the lock. A client is removed only when not InFlight.
 *
 * Refused frames and messages are counted per client and logged at most once per 5 s per
 * client (see yuxRefuse); too many within 5 s disconnect the client.
 *
 * A client that does not read never makes anyone wait: its data messages are dropped first;
 * only when its normal or bulk queue passes a generous limit is it disconnected.
 *
 * Sending order per client: the normal queue (handshake answers, dictionary, application and
 * data messages) goes first; a bulk frame is taken only when the normal queue is empty, and is
 * sent to its end before normal bytes continue, so frames never interleave on the stream.
 */
#include "comm/yuxInt.h"
#include "base/KSThread.h"
#include "base/Log.h"
#include "base/Utils.h"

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
/* Mirrors of yuxS.Init and of a non-empty inbox, written under the lock: the main thread's
 * per-cycle questions (is the link up, is a message waiting) need no lock pair when the
 * answer is no, which is every cycle of a run without a client. */
std::atomic<bool> initMirror{false};
std::atomic<bool> inboxMirror{false};

namespace {

/* The options of the last poll that found the communication thread running and no client, or -1
 * once anything such a poll looks at has changed (written under the lock): the next poll with
 * the same options would change nothing and takes no lock. */
std::atomic<int> quietPoll{-1};

void pollUnquiet(void)
{
    quietPoll.store(-1, std::memory_order_release);
}

tYuxLockFunc lockHook = nullptr, unlockHook = nullptr;

/* Receive state kept per poll; none of it is per client. */
std::vector<pollfd> pfds;
/* Receive buffers are written by recv before they are read: taken without zeroing, so that a run
 * no front end connects to never touches their pages. */
constexpr size_t kRxBufSize = 64 * 1024;
std::unique_ptr<uint8_t[]> rxBuf;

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
        pollUnquiet();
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

/* Sends what the queues hold, without waiting: the poll itself when no communication thread runs. */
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
/* The communication thread sleeps long only after a quiet spell; while data flow it looks every
 * millisecond by itself, so the simulation thread does not pay for waking it every cycle. */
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

/* Reads what the socket holds (at most cap bytes) and decodes it into c.Rx. Touches only the
 * reader's fields of the client: the communication thread calls it outside the lock. */
void readSocket(tYuxClient& c, uint8_t* buf, size_t cap)
{
    size_t total = 0;
    while (total < cap) {
        ssize_t k = recv(c.Fd, buf, kRxBufSize, MSG_DONTWAIT);
        if (k > 0) {
            total += (size_t)k;
            yuxClientDecode(c, buf, (size_t)k);
            continue;
        }
        if (k == 0) {
            c.RxEof = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            c.RxErr = true;
        }
        c.RxReady = false;
        return;
    }
}

/* Dictionary requests are served here, by the communication thread (or the poll without it).
 * A request while the current dictionary is still on its way to the client is answered by that
 * one: a client that asks again and again costs one dictionary per dictionary it reads. */
void serveDictRequests(void)
{
    for (auto& c : yuxS.Clients) {
        if (!c->DictRequested || c->Dead || c->Status == YUXCS_Accepted)
            continue;
        c->DictRequested = false;
        if (c->DictMarkGen == yuxS.DictGen && c->OutSent < c->DictMark)
            continue;
        yuxSendDict(*c);
    }
}

bool serveDictPending(void)
{
    for (auto& c : yuxS.Clients)
        if (c->DictRequested && !c->Dead)
            return true;
    return false;
}

/* The communication thread: accepts clients, reads, decodes and checks their frames and writes
 * their queues, all socket work outside the lock. Under the lock it only applies what it decoded
 * (valid application messages go to the inbox, which the simulation takes a bounded number of
 * per cycle) and answers dictionary requests. */
void ioMain(void*)
{
    struct Item {
        tYuxClient* C;
        bool Send, Read;
        ssize_t Sent;
        int Err;
    };
    std::vector<Item> batch;
    std::vector<pollfd> fds;
    std::vector<int> fdClient;   /* client id per entry of fds from index 2 */
    const auto buf = std::make_unique_for_overwrite<uint8_t[]>(kRxBufSize);
    constexpr size_t readCap = 256 * 1024;   /* per client and round, so one client cannot hog the thread */
    double lastWork = SysGetTime(), lastHouse = 0;
    while (!senderStop) {
        batch.clear();
        bool inboxRoom;
        {
            YuxLock g;
            const double now = SysGetTime();
            if (!yuxS.ClientMsgsOnly)
                acceptClients();
            serveDictRequests();
            if (now - lastHouse > 0.25) {
                lastHouse = now;
                yuxRefusedHousekeeping(now);
            }
            inboxRoom = yuxS.Inbox.size() < YUX_INBOX_READ_MAX && yuxS.InboxBytes < YUX_INBOX_LIMIT / 2;
            for (auto& c : yuxS.Clients) {
                if (c->Dead || c->Fd < 0)
                    continue;
                bool send = refillWire(*c);
                bool read = inboxRoom && c->RxReady && !c->Closing;
                if (!send && !read)
                    continue;
                c->InFlight = true;
                c->RxLimit = c->BigSize;
                batch.push_back(Item{c.get(), send, read, 0, 0});
            }
        }
        bool again = false;
        for (Item& it : batch) {
            if (it.Send)
                it.Sent = sendWire(*it.C, &it.Err);
            if (it.Read) {
                readSocket(*it.C, buf.get(), readCap);
                again = again || it.C->RxReady;   /* stopped at the cap: more is waiting */
            }
        }
        fds.clear();
        fdClient.clear();
        fds.push_back(pollfd{yuxS.WakeFd, POLLIN, 0});
        {
            YuxLock g;
            for (Item& it : batch) {
                tYuxClient& c = *it.C;
                c.InFlight = false;
                if (it.Send)
                    wireSent(c, it.Sent, it.Err);
                yuxClientApply(c);
                if (c.Dead && c.CloseFd) {
                    close(c.Fd);
                    c.Fd = -1;
                    c.CloseFd = false;
                } else if (!c.Dead && hasOutput(c) && c.WirePending == 0) {
                    again = true;
                }
            }
            inboxRoom = yuxS.Inbox.size() < YUX_INBOX_READ_MAX && yuxS.InboxBytes < YUX_INBOX_LIMIT / 2;
            fds.push_back(pollfd{yuxS.ClientMsgsOnly ? -1 : yuxS.ListenFd, POLLIN, 0});
            for (auto& c : yuxS.Clients) {
                if (c->Dead || c->Fd < 0)
                    continue;
                short ev = (short)((c->WirePending > 0 ? POLLOUT : 0) | (inboxRoom && !c->RxReady && !c->Closing ? POLLIN : 0));
                if (ev) {
                    fds.push_back(pollfd{c->Fd, ev, 0});
                    fdClient.push_back(c->Id);
                }
            }
            again = again || serveDictPending();
        }
        double now = SysGetTime();
        if (!batch.empty())
            lastWork = now;
        bool deep = !again && now - lastWork > quietBeforeDeep;
        senderDeep = deep;
        if (deep) {
            /* a wake-up may have been skipped just before senderDeep was set: look once more */
            YuxLock g;
            for (auto& c : yuxS.Clients)
                again = again || (!c->Dead && c->Fd >= 0 && hasOutput(*c));
        }
        /* With work left the poll does not wait, but it still runs: the clients that were quiet
         * are seen as soon as they send, however busy another one keeps the thread. */
        int wait = again ? 0 : deep ? deepWaitMs : shallowWaitMs;
        if (poll(fds.data(), fds.size(), wait) > 0) {
            if (fds[0].revents & POLLIN) {
                uint64_t n;
                if (read(yuxS.WakeFd, &n, sizeof n) < 0) {
                    /* nothing to read: another wake-up took it */
                }
            }
            YuxLock g;
            for (size_t i = 2; i < fds.size(); i++)
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    if (tYuxClient* c = yuxFindClient(fdClient[i - 2]); c && c->Fd == fds[i].fd)
                        c->RxReady = true;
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
    yuxS.SenderRunning = KSTh_Create(kind, ioMain) == 0;
}

void stopSender(void)
{
    if (yuxS.SenderRunning) {
        senderStop = true;
        wakeSender(true);
        if (KSTh_Join(yuxS.SenderKind, 5.0) != 0)
            Log("YUX: the communication thread does not stop\n");
        yuxS.SenderRunning = false;
    }
    if (yuxS.WakeFd >= 0)
        close(yuxS.WakeFd);
    yuxS.WakeFd = -1;
}

/* Reads what a readable client sent and applies it: the poll's own reading, without the
 * communication thread. */
void readClient(tYuxClient& c)
{
    c.RxLimit = c.BigSize;
    readSocket(c, rxBuf.get(), maxReadPerPoll);
    c.RxReady = true;   /* the poll asks the socket every time */
    yuxClientApply(c);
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

/* ---------------- frames of a client: decoded by the reader, applied under the lock ---------------- */

void decodeHello(tYuxClient& c, tYuxRxFrame& f, const uint8_t* body, size_t n)
{
    YuxReader r(body, n);
    uint16_t version = 0;
    uint8_t res = 0;
    std::string_view name, session;
    r.u16(&version);
    if (r.ok() && version != YUX_PROTO_VERSION) {
        f.Code = YUXERR_Version;
        f.Why = "protocol version " + std::to_string(version) + " not supported";
        f.Close = true;
        c.RxStop = true;
        return;
    }
    if (!r.u16(&f.Flags) || !r.u32(&f.Mask) || !r.i32(&f.Pid) || !r.u8(&f.Kind) || !r.u8(&res) || !r.str16(&name) ||
        !r.str16(&session)) {
        f.Code = YUXERR_Malformed;
        f.Why = "malformed handshake";
        return;
    }
    if (c.RxHello) {
        f.Code = YUXERR_Malformed;
        f.Why = "handshake already done";
        return;
    }
    c.RxHello = true;
    f.Name.assign(name.substr(0, 63));
    f.Session.assign(session.substr(0, 255));
}

void decodeSubscribe(tYuxRxFrame& f, const uint8_t* body, size_t n)
{
    YuxReader r(body, n);
    uint8_t res = 0;
    uint32_t count = 0;
    r.u8(&f.Mode);
    r.u8(&res);
    r.u16(&f.Interval);
    r.u32(&count);
    /* every name needs at least its two length bytes */
    bool ok = r.ok() && f.Mode <= YUXSM_Manual && count <= r.left() / 2;
    if (ok) {
        f.Names.reserve(count);
        for (uint32_t i = 0; i < count && ok; i++) {
            std::string_view sv;
            ok = r.str16(&sv);
            f.Names.emplace_back(sv);
        }
        ok = ok && r.left() == 0;
    }
    if (!ok) {
        f.Code = YUXERR_Malformed;
        f.Why = "malformed subscription (" + std::to_string(n) + " bytes)";
        f.Names.clear();
    }
}

/* Checks one whole frame and appends what it asks for (or its refusal) to c.Rx. */
void decodeFrame(tYuxClient& c, const tYuxFrameHdr& h, const uint8_t* body, size_t n)
{
    tYuxRxFrame& f = c.Rx.emplace_back();
    f.Type = h.Type;
    f.Aux = h.Aux;
    char why[160];
    std::vector<uint8_t> unpacked;
    if (h.Flags & YUX_FLAG_PACKED) {
        size_t limit = h.Type == YUXF_AppMsg ? (size_t)c.RxLimit : (size_t)YUX_MAX_CTRL;
        int rv = yuxUnpack(body, n, limit, unpacked);
        if (rv == YUXERR_TooLong) {
            uint32_t raw = 0;
            YuxReader(body, n).u32(&raw);
            snprintf(why, sizeof why,
                     "packed message of %zu bytes (type 0x%02x) unpacking to %u bytes, over the limit of %zu bytes", n,
                     h.Type, raw, limit);
            f.Code = YUXERR_TooLong;
            f.Why = why;
            return;
        }
        if (rv != 0) {
            snprintf(why, sizeof why, "packed message of %zu bytes (type 0x%02x) does not unpack", n, h.Type);
            f.Code = YUXERR_Unpack;
            f.Why = why;
            return;
        }
        body = unpacked.data();
        n = unpacked.size();
    } else if (h.Flags != 0) {
        snprintf(why, sizeof why, "unknown frame flags 0x%02x", h.Flags);
        f.Code = YUXERR_Malformed;
        f.Why = why;
        return;
    }
    if (h.Type != YUXF_AppMsg && h.Aux != 0) {
        snprintf(why, sizeof why, "channel field %u on a frame of type 0x%02x", h.Aux, h.Type);
        f.Code = YUXERR_Malformed;
        f.Why = why;
        return;
    }
    if (h.Type == YUXF_Hello) {
        decodeHello(c, f, body, n);
        return;
    }
    if (!c.RxHello) {
        snprintf(why, sizeof why, "message type 0x%02x before the handshake", h.Type);
        f.Code = YUXERR_Malformed;
        f.Why = why;
        return;
    }
    switch (h.Type) {
    case YUXF_ChanMask: {
        YuxReader r(body, n);
        if (!r.u32(&f.Mask) || r.left() != 0) {
            f.Code = YUXERR_Malformed;
            f.Why = "malformed channel mask";
        }
        return;
    }
    case YUXF_AppMsg:
        if (h.Aux >= YUX_NCHANNELS) {
            snprintf(why, sizeof why, "application message on channel %u", h.Aux);
            f.Code = YUXERR_InvalidChannel;
            f.Why = why;
        } else if (n == 0) {
            f.Code = YUXERR_Malformed;
            f.Why = "empty application message";
        } else {
            f.Body.assign(body, body + n);
        }
        return;
    case YUXF_Subscribe:
        decodeSubscribe(f, body, n);
        return;
    case YUXF_DictReq:
        if (n != 0) {
            snprintf(why, sizeof why, "dictionary request with a body of %zu bytes", n);
            f.Code = YUXERR_Malformed;
            f.Why = why;
        }
        return;
    default:
        snprintf(why, sizeof why, "unknown message type 0x%02x (%zu bytes)", h.Type, n);
        f.Code = YUXERR_Malformed;
        f.Why = why;
        return;
    }
}

void applyHello(tYuxClient& c, tYuxRxFrame& f)
{
    c.Status = YUXCS_Up;
    c.ChanMask = f.Mask;
    c.Pid = f.Pid;
    c.Kind = f.Kind;
    c.Name = std::move(f.Name);
    c.Session = std::move(f.Session);
    c.Pack = (f.Flags & YUXHF_Pack) && yuxS.PackOk;
    c.WantDict = (f.Flags & YUXHF_WantDict) != 0;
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

void applyFrame(tYuxClient& c, tYuxRxFrame& f)
{
    if (yuxS.Debug >= 2)
        Log("YUX: client %d: frame type 0x%02x, %zu bytes, aux %u\n", c.Id, f.Type, f.Body.size(), f.Aux);
    if (f.Code != 0) {
        char line[256];
        snprintf(line, sizeof line, "%s refused", f.Why.c_str());
        yuxRefuse(&c, f.Code, line);
        if (f.Close && !c.Dead) {
            c.Closing = true;
            c.ClosingSince = SysGetTime();
        }
        return;
    }
    switch (f.Type) {
    case YUXF_Hello:
        applyHello(c, f);
        return;
    case YUXF_ChanMask:
        c.ChanMask = f.Mask;
        return;
    case YUXF_AppMsg:
        if (yuxS.InboxBytes + f.Body.size() > YUX_INBOX_LIMIT) {
            yuxS.InboxDropped++;
            yuxRefuse(&c, YUXERR_QueueFull, "application message dropped: messages are not taken");
            return;
        }
        yuxS.InboxBytes += f.Body.size();
        yuxS.Inbox.push_back(tYuxAppMsg{c.Id, f.Aux, std::move(f.Body)});
        inboxMirror.store(true, std::memory_order_release);
        return;
    case YUXF_Subscribe:
        c.Sub.Mode = f.Mode;
        c.Sub.Interval = f.Interval > 0 ? f.Interval : 1;
        c.Sub.Names = std::move(f.Names);
        yuxResolveSub(c);
        yuxSendSubAck(c);
        return;
    case YUXF_DictReq:
        c.DictRequested = true;
        if (!yuxS.SenderRunning)
            serveDictRequests();
        return;
    default:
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
        char why[96];
        snprintf(why, sizeof why, "does not read its messages (%zu bytes queued): disconnected", q.Pending());
        yuxRefuse(&c, 0, why);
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
    yuxRefusedSummary(c);
    c.Dead = true;
    if (c.InFlight) {
        c.CloseFd = true;   /* the communication thread is using the socket */
    } else {
        if (c.Fd >= 0)
            close(c.Fd);
        c.Fd = -1;
    }
}

void yuxClientDecode(tYuxClient& c, const uint8_t* data, size_t n)
{
    while (n > 0 && !c.RxStop) {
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
        while (!c.RxStop && c.In.size() - off >= YUX_HDR_SIZE) {
            tYuxFrameHdr h = yuxDecodeHdr(c.In.data() + off);
            /* A packed body carries its length word and the zlib overhead on top of the limit:
             * deflate's worst case is 5 bytes per 16 KiB block plus 6 bytes of stream framing. */
            uint64_t raw = h.Type == YUXF_AppMsg ? c.RxLimit : (uint32_t)YUX_MAX_CTRL;
            uint64_t limit = raw + ((h.Flags & YUX_FLAG_PACKED) ? 4 + 6 + 5 * (raw / 16384 + 1) : 0);
            if (h.Len > limit) {
                tYuxRxFrame& f = c.Rx.emplace_back();
                f.Type = h.Type;
                f.Code = YUXERR_TooLong;
                f.Why = "message of " + std::to_string(h.Len) + " bytes (type " + std::to_string(h.Type) +
                        ") over the limit of " + std::to_string(limit) + " bytes";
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
            decodeFrame(c, h, c.In.data() + off + YUX_HDR_SIZE, h.Len);
            off += YUX_HDR_SIZE + h.Len;
        }
        if (c.RxStop)
            off = c.In.size();   /* nothing more is read from a client being closed */
        c.In.erase(c.In.begin(), c.In.begin() + (ptrdiff_t)off);
    }
}

void yuxClientApply(tYuxClient& c)
{
    for (tYuxRxFrame& f : c.Rx) {
        if (c.Dead || c.Closing)
            break;
        applyFrame(c, f);
    }
    c.Rx.clear();
    if (c.Dead)
        return;
    if (c.RxEof) {
        if (!c.In.empty() || c.SkipRemain)
            yuxRefuse(&c, 0, ("closed the connection inside a message (" + std::to_string(c.In.size()) +
                              " bytes of it read)").c_str());
        yuxCloseClient(c, "closed by peer");
    } else if (c.RxErr) {
        yuxCloseClient(c, "receive failed");
    }
}

void yuxClientFeed(tYuxClient& c, const uint8_t* data, size_t n)
{
    c.RxLimit = c.BigSize;
    yuxClientDecode(c, data, n);
    yuxClientApply(c);
}

int yuxAddTestClient(void)
{
    auto c = std::make_unique<tYuxClient>();
    c->Id = newClientId();
    c->Peer = "test";
    int id = c->Id;
    yuxS.Clients.push_back(std::move(c));
    pollUnquiet();
    return id;
}

void yuxResetServer(void)
{
    stopSender();
    yuxRefusedReset();
    yuxDictClear();
    /* the hook belongs to the dictionary it was installed with: entries of the next one may not
     * be the program's quantities */
    YuxsSetSubscribeHook(nullptr);
    yuxS.Clients.clear();
    if (yuxS.ListenFd >= 0)
        close(yuxS.ListenFd);
    yuxS = tYuxServer{};
    initMirror.store(false, std::memory_order_release);
    inboxMirror.store(false, std::memory_order_release);
    pollUnquiet();
    pfds.clear();
}

/* ---------------- refused frames and messages ----------------
 *
 * Every refusal is counted. A client's refusals reach the log as one line, then at most one line
 * per 5 s with the count since the last one, and a summary when it goes; past YUX_REFUSED_LIMIT
 * refusals within YUX_REFUSED_WINDOW it is disconnected with one warning. Of all these lines at
 * most two per 5 s are warnings (more would turn into the "Too many warnings" error that ends a
 * run); the others are informational, and yuxRefusedNotWarned keeps the front end's warning
 * count whole. A message carried out in part (a value clamped) is counted and logged the same
 * way but is no warning: its lines stay informational and it adds nothing to that count.
 * Refusals of messages whose client is gone share one record. All under the lock. */

std::atomic<int> yuxRefusedNotWarned{0};

namespace {

struct RefusedRecord {
    uint64_t Total = 0;
    uint32_t Unlogged = 0;
    double LineAt = -1e9;
    std::string Last;
    double WindowStart = -1e9;
    uint32_t InWindow = 0;
};
RefusedRecord refusedOrphans;
double warnWindowStart = -1e9;
int warnsInWindow = 0;
thread_local int lastTakenClient = 0;   /* the client of the message this thread took last */

/* One log line of a refusal; true when it was a warning. */
bool refusedLine(const char* text, bool asWarning)
{
    double now = SysGetTime();
    if (now - warnWindowStart > YUX_REFUSED_LINE_GAP) {
        warnWindowStart = now;
        warnsInWindow = 0;
    }
    if (asWarning && ++warnsInWindow <= 2) {
        LogWarnText(EC_General, text);
        return true;
    }
    Log("%s\n", text);
    return false;
}

/* Counts a refusal into r and writes its line when due (a warning when warn); true when the
 * client must go (the caller stores r first, so that the summary at the disconnect is complete). */
bool refuseInto(tYuxClient* c, RefusedRecord& r, const char* who, const char* text, const char* reason, bool warn = true)
{
    const double now = SysGetTime();
    r.Total++;
    if (now - r.WindowStart > YUX_REFUSED_WINDOW) {
        r.WindowStart = now;
        r.InWindow = 0;
    }
    if (c && ++r.InWindow > YUX_REFUSED_LIMIT) {
        char line[LOG_LINE_SIZE];
        snprintf(line, sizeof line, "YUX: client %s sent more than %d refused messages within %g s: disconnected", who,
                 YUX_REFUSED_LIMIT, YUX_REFUSED_WINDOW);
        if (!refusedLine(line, true))
            yuxRefusedNotWarned++;
        r.LineAt = now;
        return true;
    }
    if (now - r.LineAt >= YUX_REFUSED_LINE_GAP && r.Unlogged == 0) {
        r.LineAt = now;
        if (!refusedLine(text, warn) && warn)
            yuxRefusedNotWarned++;
        return false;
    }
    r.Unlogged++;
    r.Last = reason;
    if (warn)
        yuxRefusedNotWarned++;
    return false;
}

/* The pending count of a record as one informational line. */
void refusedFlush(RefusedRecord& r, const char* who, double now)
{
    if (r.Unlogged == 0)
        return;
    char line[LOG_LINE_SIZE];
    snprintf(line, sizeof line, "YUX: %s: %u more messages refused in the last %.0f s (the last: %.200s)", who,
             r.Unlogged, now - r.LineAt, r.Last.c_str());
    refusedLine(line, false);
    r.Unlogged = 0;
    r.LineAt = now;
}

/* The client's refusal counters live in its record; the orphans' in refusedOrphans. */
RefusedRecord clientRecord(const tYuxClient& c)
{
    RefusedRecord r;
    r.Total = c.RefusedTotal;
    r.Unlogged = c.RefusedUnlogged;
    r.LineAt = c.RefusedLineAt;
    r.Last = c.RefusedLast;
    r.WindowStart = c.RefWindowStart;
    r.InWindow = c.RefInWindow;
    return r;
}

void storeRecord(tYuxClient& c, RefusedRecord& r)
{
    c.RefusedTotal = r.Total;
    c.RefusedUnlogged = r.Unlogged;
    c.RefusedLineAt = r.LineAt;
    c.RefusedLast = std::move(r.Last);
    c.RefWindowStart = r.WindowStart;
    c.RefInWindow = r.InWindow;
}

} // namespace

void yuxRefuse(tYuxClient* c, int code, const char* why)
{
    if (c && c->Dead)
        c = nullptr;
    if (c && code != 0)
        yuxQueueError(*c, code, why);
    char text[LOG_LINE_SIZE];
    if (!c) {
        snprintf(text, sizeof text, "%s", why);
        refuseInto(nullptr, refusedOrphans, "", text, why);
        return;
    }
    std::string who = clientLabel(*c);
    snprintf(text, sizeof text, "YUX: client %s: %s", who.c_str(), why);
    RefusedRecord r = clientRecord(*c);
    bool close = refuseInto(c, r, who.c_str(), text, why);
    storeRecord(*c, r);
    if (close)
        yuxCloseClient(*c, "too many refused messages");
}

void yuxRefusedSummary(tYuxClient& c)
{
    if (c.RefusedTotal == 0)
        return;
    if (c.RefusedUnlogged)
        Log("YUX: client %s: %llu messages refused in all, %u of them since the last line (the last: %.200s)\n",
            clientLabel(c), (unsigned long long)c.RefusedTotal, c.RefusedUnlogged, c.RefusedLast.c_str());
    else
        Log("YUX: client %s: %llu messages refused in all\n", clientLabel(c), (unsigned long long)c.RefusedTotal);
    c.RefusedUnlogged = 0;
}

void yuxRefusedHousekeeping(double now)
{
    for (auto& c : yuxS.Clients) {
        if (c->Dead || c->RefusedUnlogged == 0 || now - c->RefusedLineAt < YUX_REFUSED_LINE_GAP)
            continue;
        std::string who = std::string("client ") + clientLabel(*c);
        RefusedRecord r = clientRecord(*c);
        refusedFlush(r, who.c_str(), now);
        storeRecord(*c, r);
    }
    if (refusedOrphans.Unlogged && now - refusedOrphans.LineAt >= YUX_REFUSED_LINE_GAP)
        refusedFlush(refusedOrphans, "messages of clients gone", now);
}

void yuxRefusedReset(void)
{
    refusedOrphans = RefusedRecord{};
    warnWindowStart = -1e9;
    warnsInWindow = 0;
    yuxRefusedNotWarned = 0;
    lastTakenClient = 0;
}

namespace {

/* A line about the message this thread took last, counted with its client's refusals. */
void logTaken(const char* text, bool warn)
{
    YuxLock g;
    if (lastTakenClient == 0) {
        /* not about a message taken from a client (a direct call): every line is written */
        if (!refusedLine(text, warn) && warn)
            yuxRefusedNotWarned++;
        return;
    }
    /* the text as the handler wrote it: it is the system's own message */
    tYuxClient* c = yuxFindClient(lastTakenClient);
    RefusedRecord r = c ? clientRecord(*c) : RefusedRecord{};
    bool close = refuseInto(c, c ? r : refusedOrphans, c ? clientLabel(*c) : "", text, text, warn);
    if (c) {
        storeRecord(*c, r);
        if (close)
            yuxCloseClient(*c, "too many refused messages");
    }
}

} // namespace

void YuxLogRefused(const char* fmt, ...)
{
    char text[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    logTaken(text, true);
}

void YuxLogRefusedInfo(const char* fmt, ...)
{
    char text[LOG_LINE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    logTaken(text, false);
}

void yuxDictRequested(void)
{
    if (yuxS.SenderRunning)
        wakeSender(true);
    else
        serveDictRequests();
}

int YuxsRefusedNotWarned(void)
{
    return yuxRefusedNotWarned;
}

/* ---------------- public ---------------- */

void YuxsSetLockHooks(tYuxLockFunc lock, tYuxLockFunc unlock)
{
    lockHook = lock;
    unlockHook = unlock;
}

int YuxsInit(void)
{
    return YuxsInitEx(0);
}

int YuxsInitEx(int optional)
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
        if (optional) {
            LogWarnF(EC_Init, "YUX: can't listen on %s port %d%s: %s (%s); the run goes on without a front end",
                     listenIp.c_str(), port, tries > 1 ? " or the next ones" : "", yuxStrError(fd), strerror(errno));
            return 1;
        }
        LogErrF(EC_Init, "YUX: can't listen on %s port %d%s: %s (%s)", listenIp.c_str(), port,
                tries > 1 ? " or the next ones" : "", yuxStrError(fd), strerror(errno));
        return -1;
    }
    sockaddr_in a{};
    socklen_t al = sizeof a;
    getsockname(fd, (sockaddr*)&a, &al);

    yuxS = tYuxServer{};
    inboxMirror.store(false, std::memory_order_release);
    pollUnquiet();
    yuxS.ListenFd = fd;
    yuxS.Port = ntohs(a.sin_port);
    yuxS.ListenIp = listenIp;
    yuxS.Debug = debug;
    if (sub && *sub)
        yuxS.Subsys.assign(sub, strnlen(sub, 63));
    yuxS.PackOk = yuxZlibCheck(yuxZlibVersion()) == 0;
    if (!yuxS.PackOk)
        LogWarnF(EC_General, "YUX: zlib %s is older than 1.2.11: messages are sent unpacked", yuxZlibVersion());
    if (!rxBuf)
        rxBuf = std::make_unique_for_overwrite<uint8_t[]>(kRxBufSize);
    yuxS.Init = true;
    initMirror.store(true, std::memory_order_release);
    startSender();
    Log("YUX: listening on %s port %d\n", yuxS.ListenIp.c_str(), yuxS.Port);
    return 0;
}

int YuxsIsInit(void)
{
    return initMirror.load(std::memory_order_acquire) ? 1 : 0;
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
        pollUnquiet();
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
    for (auto& c : yuxS.Clients)
        if (!c->Dead)
            yuxRefusedSummary(*c);
    yuxResetServer();
}

int YuxsMtSetOption(int opt, int val)
{
    YuxLock g;
    pollUnquiet();
    if (opt == YUXOPT_ClientMsgsOnly) {
        yuxS.ClientMsgsOnly = val != 0;
        return 0;
    }
    if (opt == YUXOPT_NoData) {
        yuxS.NoData = val != 0;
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

int YuxsMtHasAppMsg(void)
{
    return inboxMirror.load(std::memory_order_acquire) ? 1 : 0;
}

int YuxsMtGetAppMsg(int* ch, int* client, void* buf, int size)
{
    lastTakenClient = 0;
    if (!inboxMirror.load(std::memory_order_acquire))
        return 0;
    YuxLock g;
    if (yuxS.Inbox.empty())
        return 0;
    if (yuxS.PollSeen) {
        /* A bounded share of each cycle: the rest waits for the next one. */
        if (yuxS.TakenThisCycle >= YUX_TAKE_PER_CYCLE)
            return 0;
        double now = SysGetTime();
        if (yuxS.TakenThisCycle == 0)
            yuxS.TakeStart = now;
        else if (now - yuxS.TakeStart > YUX_TAKE_BUDGET)
            return 0;
        yuxS.TakenThisCycle++;
        pollUnquiet();
    }
    tYuxAppMsg m = std::move(yuxS.Inbox.front());
    yuxS.Inbox.pop_front();
    yuxS.InboxBytes -= m.Data.size();
    if (yuxS.Inbox.empty()) {
        yuxS.InboxDropped = 0;
        inboxMirror.store(false, std::memory_order_release);
    }
    lastMsg.swap(m.Data);
    lastTakenClient = m.Client;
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
    if (!yuxS.Init || yuxS.ClientMsgsOnly || yuxS.NoData || clientStatus(*c) != YUXCS_UpManual)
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

/* The poll under the lock; true when the communication thread has something to send. */
bool pollLocked(double t)
{
    /* the clock is only needed to read sockets or to time clients: without either (a batch run
     * with the communication thread and no client) the pass reads none */
    const double now = !yuxS.SenderRunning || !yuxS.Clients.empty() ? SysGetTime() : 0.0;
    yuxS.PollSeen = true;
    yuxS.TakenThisCycle = 0;
    if (!yuxS.SenderRunning) {
        /* no communication thread: the poll reads, one system call tells which sockets need it */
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
        for (size_t i = 0; i < nOld; i++)
            if (pfds[k + i].revents & (POLLIN | POLLHUP | POLLERR))
                readClient(*yuxS.Clients[i]);
        serveDictRequests();
        yuxRefusedHousekeeping(now);
    }
    for (auto& c : yuxS.Clients) {
        if (!c->Dead && c->Status == YUXCS_Accepted && now - c->AcceptTime > handshakeTimeout) {
            char why[96];
            snprintf(why, sizeof why, "sent no handshake within %g s: disconnected", handshakeTimeout);
            yuxRefuse(c.get(), 0, why);
            yuxCloseClient(*c, "no handshake");
        }
    }

    if (!yuxS.ClientMsgsOnly && !yuxS.NoData) {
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
        wakeSender();   /* after the lock: the communication thread wants it at once */
    return 0;
}

int YuxsMtPollWith(double t, int noData, int clientMsgsOnly)
{
    /* every cycle of a run without a client: the communication thread accepts new ones */
    const int opts = (noData != 0 ? 1 : 0) | (clientMsgsOnly != 0 ? 2 : 0);
    if (quietPoll.load(std::memory_order_acquire) == opts)
        return 0;
    bool wake;
    {
        YuxLock g;
        yuxS.NoData = noData != 0;
        yuxS.ClientMsgsOnly = clientMsgsOnly != 0;
        if (!yuxS.Init)
            return YUXERR_NotInit;
        wake = pollLocked(t);
        /* such a poll only marks the cycle (PollSeen, TakenThisCycle), which this one did */
        quietPoll.store(yuxS.SenderRunning && yuxS.Clients.empty() ? opts : -1, std::memory_order_release);
    }
    if (wake)
        wakeSender();
    return 0;
}

int YuxsMtWaitIO(int ms)
{
    std::vector<pollfd> fds;
    {
        YuxLock g;
        if (!yuxS.Init)
            return YUXERR_NotInit;
        if (yuxS.SenderRunning) {
            /* the communication thread reads the sockets: wait for what it hands over */
            fds.push_back(pollfd{-1, 0, 0});
        }
    }
    if (!fds.empty()) {
        for (double until = SysGetTime() + (ms < 0 ? 0 : ms) * 1e-3;;) {
            {
                YuxLock g;
                if (!yuxS.Inbox.empty())
                    return 1;
            }
            if (SysGetTime() >= until)
                return 0;
            SysSleep(0.001);
        }
    }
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
