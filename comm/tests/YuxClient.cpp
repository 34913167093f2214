// The test client and broker (see YuxClient.h).
#include "YuxClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace yt {

// Seconds as a double from a clock that cannot be set back, so deadlines survive changes of the
// wall clock. Its zero point is arbitrary, so use differences between two calls.
double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Bytes& Bytes::u8(uint8_t v)
{
    b.push_back(v);
    return *this;
}
Bytes& Bytes::u16(uint16_t v)
{
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
    return *this;
}
// Written as two halves, high one first: 0x01020304 becomes the bytes 01 02 03 04.
Bytes& Bytes::u32(uint32_t v)
{
    u16((uint16_t)(v >> 16));
    return u16((uint16_t)v);
}
// The bit pattern goes through a 64-bit integer, so shifts decide the byte order, whatever the
// host's own order is.
Bytes& Bytes::f64(double v)
{
    uint64_t u;
    memcpy(&u, &v, 8);
    u32((uint32_t)(u >> 32));
    return u32((uint32_t)u);
}
Bytes& Bytes::tag(const char* t)
{
    char p[8] = {};
    // An 8-character tag such as "simstart" fills the field and leaves no NUL; a longer one is cut
    // at 8.
    memcpy(p, t, strnlen(t, 8));
    return raw(p, 8);
}
Bytes& Bytes::cstr(const std::string& s)
{
    raw(s.data(), s.size());
    return u8(0);
}
Bytes& Bytes::str16(const std::string& s)
{
    // The length field has 16 bits while the text is appended whole, so s must be at most 65535
    // bytes long.
    u16((uint16_t)s.size());
    return raw(s.data(), s.size());
}
Bytes& Bytes::raw(const void* p, size_t n)
{
    b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n);
    return *this;
}

uint16_t getU16(const uint8_t* p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}
uint32_t getU32(const uint8_t* p)
{
    // The cast must come before the shift: a uint16_t would be promoted to int, where a high half
    // of 0x8000 or more does not fit once shifted.
    return (uint32_t)getU16(p) << 16 | getU16(p + 2);
}
double getF64(const uint8_t* p)
{
    uint64_t u = (uint64_t)getU32(p) << 32 | getU32(p + 4);
    double d;
    memcpy(&d, &u, 8);
    return d;
}

std::vector<uint8_t> SimStartMsg(int storageMode, int mode, int32_t msHistory, const std::string& testRun,
                                 const std::string& user, const std::string& subFolder, const std::string& trFile,
                                 const std::string& variation)
{
    Bytes m;
    // A fixed part of 8 + 1 + 1 + 2 + 4 = 16 bytes, then five NUL-terminated strings. Their order
    // on the wire differs from that of the parameters.
    m.tag("simstart").u8((uint8_t)storageMode).u8((uint8_t)mode).u16(0).i32(msHistory);
    m.cstr(subFolder).cstr(user).cstr(testRun).cstr(trFile).cstr(variation);
    return m.b;
}

std::vector<uint8_t> TagMsg(const char* tag)
{
    return Bytes().tag(tag).b;
}

std::string Msg::Tag() const
{
    // A body shorter than 8 bytes gives a shorter tag. With no NUL found, find() returns npos and
    // substr() keeps the full 8 characters.
    size_t n = Body.size() < 8 ? Body.size() : 8;
    std::string t((const char*)Body.data(), n);
    return t.substr(0, t.find('\0'));
}

Client::~Client()
{
    Close();
}

// May be called repeatedly. With Fd at -1, Raw() sends nothing and readMsg() hands out just what
// it had already buffered.
void Client::Close()
{
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
}

int Client::Connect(int port)
{
    Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(Fd, (sockaddr*)&a, sizeof a) != 0) {
        Close();
        return -1;
    }
    // Without this, small frames could be held back until earlier ones are acknowledged, which
    // would distort the timing the tests rely on.
    int one = 1;
    setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return 0;
}

// send() may take part of the bytes, so the loop goes on with the rest. An error ends it silently;
// the caller notices through missing answers or the end of the connection.
void Client::Raw(const void* p, size_t n)
{
    const uint8_t* b = (const uint8_t*)p;
    while (n > 0 && Fd >= 0) {
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; otherwise
        // SIGPIPE would end the test program.
        ssize_t k = send(Fd, b, n, MSG_NOSIGNAL);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        b += k;
        n -= (size_t)k;
    }
}

void Client::Frame(uint8_t type, uint16_t aux, const std::vector<uint8_t>& body, uint8_t flags)
{
    // The 8-byte header carries the body's length without the header itself, then type, flags and
    // aux. Header and body go out through one Raw() call.
    Bytes h;
    h.u32((uint32_t)body.size()).u8(type).u8(flags).u16(aux);
    h.raw(body.data(), body.size());
    Raw(h.b.data(), h.b.size());
}

void Client::AppMsgPacked(int ch, const std::vector<uint8_t>& payload)
{
    // compress2() needs room for the worst case and then sets n to the size really used, so only n
    // bytes of z are sent. The unpacked size goes in front, and flag bit 0 marks the body as
    // packed, the same form readMsg() unpacks.
    uLongf n = compressBound(payload.size());
    std::vector<uint8_t> z(n);
    compress2(z.data(), &n, payload.data(), payload.size(), 9);
    Bytes body;
    body.u32((uint32_t)payload.size()).raw(z.data(), n);
    Frame(F_AppMsg, (uint16_t)ch, body.b, 1);
}

int Client::Hello(int kind, uint32_t mask, bool pack, bool wantDict, const std::string& name, const std::string& session)
{
    Bytes b;
    // Bit 0 of the second field asks for packing and bit 1 for the dictionary, so pack and
    // wantDict together give 3.
    b.u16(1).u16((uint16_t)((pack ? 1 : 0) | (wantDict ? 2 : 0))).u32(mask).i32((int32_t)getpid());
    b.u8((uint8_t)kind).u8(0).str16(name).str16(session);
    Frame(F_Hello, 0, b.b);
    Msg m;
    // Messages that arrive before the welcome are discarded here, though track() has already taken
    // in their contents. The size check covers the reads at offsets 2 and 4 below.
    if (!WaitFor(m, 5.0, [](const Msg& x) { return x.Type == F_Welcome; }) || m.Body.size() < 12)
        return -1;
    ServerFlags = getU16(m.Body.data() + 2);
    Id = (int)getU32(m.Body.data() + 4);
    return 0;
}

// Sends the request without waiting. SubIndex and SubTypes stay as they were until the SUBACK
// passes through Next(), so wait for that before calling DecodeData().
void Client::Subscribe(const std::vector<std::string>& names, int mode, int interval)
{
    Bytes b;
    b.u8((uint8_t)mode).u8(0).u16((uint16_t)interval).u32((uint32_t)names.size());
    for (const auto& n : names)
        b.str16(n);
    Frame(F_Subscribe, 0, b.b);
}

bool Client::readMsg(Msg& m, double timeout)
{
    double until = Now() + timeout;
    for (;;) {
        // Buffered frames come before the checks of socket and deadline. Messages received before
        // the connection ended are therefore still delivered, and a timeout of 0 can return one
        // that is already complete.
        if (in.size() >= 8) {
            uint32_t len = getU32(in.data());
            if (in.size() >= 8 + (size_t)len) {
                m.Type = in[4];
                m.Flags = in[5];
                m.Aux = getU16(in.data() + 6);
                m.Body.assign(in.begin() + 8, in.begin() + 8 + len);
                // The frame leaves the buffer before it is unpacked, so after a failed unpacking
                // the next call starts at the following frame.
                in.erase(in.begin(), in.begin() + 8 + len);
                if (m.Flags & 1) {
                    if (m.Body.size() < 4)
                        return false;
                    uLongf raw = getU32(m.Body.data());
                    // An unpacked size of 0 still gets a one-byte buffer, so uncompress() has a
                    // valid pointer; resize() then brings it back to the real length.
                    std::vector<uint8_t> out(raw ? raw : 1);
                    if (uncompress(out.data(), &raw, m.Body.data() + 4, m.Body.size() - 4) != Z_OK)
                        return false;
                    out.resize(raw);
                    m.Body.swap(out);
                }
                return true;
            }
        }
        if (Fd < 0 || closed)
            return false;
        double left = until - Now();
        if (left <= 0)
            return false;
        pollfd p{Fd, POLLIN, 0};
        // The added millisecond rounds up: with 0.4 ms left, poll() would otherwise get 0 and the
        // loop would spin until the deadline.
        if (poll(&p, 1, (int)(left * 1000) + 1) <= 0)
            continue;
        uint8_t buf[65536];
        ssize_t k = recv(Fd, buf, sizeof buf, 0);
        if (k <= 0) {
            if (k < 0 && errno == EINTR)
                continue;
            // The loop goes round once more and leaves through the check of closed above.
            closed = true;
            continue;
        }
        in.insert(in.end(), buf, buf + k);
    }
}

void Client::track(const Msg& m)
{
    const uint8_t* p = m.Body.data();
    size_t n = m.Body.size();
    // Reads one entry at offset o and moves o behind it: 16 fixed bytes, of which 5 to 7 are
    // skipped, then name and unit, each with a 16-bit length. "Gear" without a unit takes 16 + 2 +
    // 4 + 2 = 24 bytes.
    auto entry = [&](size_t& o, DictEntry& e) {
        e.Index = getU32(p + o);
        e.Type = p[o + 4];
        e.nStates = (int32_t)getU32(p + o + 8);
        e.FirstState = (int32_t)getU32(p + o + 12);
        o += 16;
        uint16_t l = getU16(p + o);
        e.Name.assign((const char*)p + o + 2, l);
        o += 2 + l;
        l = getU16(p + o);
        e.Unit.assign((const char*)p + o + 2, l);
        o += 2 + l;
    };
    if (m.Type == F_Dict && n >= 8) {
        DictGen = getU32(p);
        uint32_t count = getU32(p + 4);
        Dict.clear();
        size_t o = 8;
        for (uint32_t i = 0; i < count; i++) {
            DictEntry e;
            entry(o, e);
            Dict.push_back(e);
        }
    } else if (m.Type == F_DictEntry && n >= 4) {
        size_t o = 4;
        DictEntry e;
        entry(o, e);
        // An index outside the dictionary held here is ignored; a single entry replaces one, it
        // never adds one.
        if (e.Index < Dict.size())
            Dict[e.Index] = e;
    } else if (m.Type == F_SubAck && n >= 16) {
        SubSeq = getU32(p);
        uint32_t count = getU32(p + 12);
        SubIndex.clear();
        SubTypes.clear();
        size_t o = 16;
        // Five bytes per subscribed name: an index, negative if the name was not found, and a type
        // code. With 5 names the record size stands at 16 + 5 * 5 = 41.
        for (uint32_t i = 0; i < count; i++, o += 5) {
            SubIndex.push_back((int32_t)getU32(p + o));
            SubTypes.push_back(p[o + 4]);
        }
        RecSize = getU32(p + o);
    }
}

bool Client::Next(Msg& m, double timeout)
{
    if (!readMsg(m, timeout))
        return false;
    track(m);
    return true;
}

bool Client::DecodeData(const Msg& m, double* t, std::vector<double>& values) const
{
    // Data from before a renewed subscription carries the old sequence number and is refused,
    // because SubIndex and SubTypes no longer describe its layout.
    if (m.Type != F_Data || m.Body.size() < 12 || getU32(m.Body.data()) != SubSeq)
        return false;
    *t = getF64(m.Body.data() + 4);
    values.clear();
    size_t o = 12;
    for (size_t i = 0; i < SubIndex.size(); i++) {
        // A name that was not found takes no bytes in the record. The NaN keeps the later values
        // at their subscribed positions.
        if (SubIndex[i] < 0) {
            values.push_back(NAN);
            continue;
        }
        const uint8_t* p = m.Body.data() + o;
        double v = 0;
        // The type code fixes the width: codes 0, 1, 4 and 8 in a row take 8 + 4 + 4 + 2 = 18
        // bytes and move o from 12 to 30.
        switch (SubTypes[i]) {
        case 0: v = getF64(p); o += 8; break;
        case 1: { uint32_t u = getU32(p); float f; memcpy(&f, &u, 4); v = f; o += 4; break; }
        case 2: v = (double)(int64_t)((uint64_t)getU32(p) << 32 | getU32(p + 4)); o += 8; break;
        case 3: v = (double)((uint64_t)getU32(p) << 32 | getU32(p + 4)); o += 8; break;
        case 4: case 6: v = (int32_t)getU32(p); o += 4; break;
        case 5: case 7: v = getU32(p); o += 4; break;
        case 8: v = (int16_t)getU16(p); o += 2; break;
        case 9: v = getU16(p); o += 2; break;
        case 10: v = (int8_t)p[0]; o += 1; break;
        default: v = p[0]; o += 1; break;
        }
        values.push_back(v);
    }
    // The values must end exactly at the end of the body. On a mismatch the result is false,
    // although t and values have been filled by then.
    return o == m.Body.size();
}

Broker::Broker()
{
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in a is still 0, so the system picks a free one; getsockname() then tells which.
    bind(fd, (sockaddr*)&a, sizeof a);
    socklen_t al = sizeof a;
    getsockname(fd, (sockaddr*)&a, &al);
    Port = ntohs(a.sin_port);
}

Broker::~Broker()
{
    if (fd >= 0)
        close(fd);
}

int Broker::WaitRegistration(double timeout, std::string* subsys, int* kind)
{
    double until = Now() + timeout;
    while (Now() < until) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 50 ms brings the loop back to its deadline check even if nothing
        // arrives.
        if (poll(&p, 1, 50) <= 0)
            continue;
        uint8_t b[2048];
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        ssize_t k = recvfrom(fd, b, sizeof b, 0, (sockaddr*)&from, &fl);
        // Datagrams shorter than the 18 fixed bytes or without the magic are skipped, and the wait
        // goes on.
        if (k < 18 || memcmp(b, "YUXB", 4) != 0)
            continue;
        int tcpPort = getU16(b + 8);
        if (kind)
            *kind = getU16(b + 6);
        if (subsys)
            subsys->assign((const char*)b + 18, getU16(b + 16));
        /* the acknowledgement: magic, version, kind 3, the port, 0, our pid */
        Bytes ack;
        ack.raw("YUXB", 4).u16(1).u16(3).u16((uint16_t)tcpPort).u16(0).i32((int32_t)getpid());
        sendto(fd, ack.b.data(), ack.b.size(), 0, (sockaddr*)&from, fl);
        return tcpPort;
    }
    return 0;
}

} // namespace yt
