// Framing, refused and malformed frames, packing and value encoding, without sockets: bytes go
// straight into a client record.
#include "YuxClient.h"
#include "comm/yuxInt.h"
#include "core/Core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <zlib.h>

namespace {

// Holds one server-side client per test. Encoded frames go in through feed(), refused or accepted
// messages show up in taken(), and replies are read from the client's Out queue, which nothing
// drains here. Server and log state is global, so both are reset before and after each test.
class Wire : public ::testing::Test {
protected:
    int id = 0;
    void SetUp() override
    {
        Log_Reset();
        yuxResetServer();
        id = yuxAddTestClient();
    }
    void TearDown() override
    {
        yuxResetServer();
        Log_Reset();
    }
    // Looks the client up by id on each call, so a test that resets the server and adds a new
    // client gets the new one. The id must name a registered client, since the result is
    // dereferenced unchecked.
    tYuxClient& client() { return *yuxFindClient(id); }
    // Hands over the bytes in pieces of at most chunk bytes; 0 means all in one call. The last
    // piece is shorter when the size does not divide evenly.
    void feed(const std::vector<uint8_t>& b, size_t chunk = 0)
    {
        if (!chunk)
            chunk = b.size();
        for (size_t o = 0; o < b.size(); o += chunk)
            yuxClientFeed(client(), b.data() + o, std::min(chunk, b.size() - o));
    }
    // The header is 8 bytes: u32 body length, u8 type, u8 flags, u16 aux. The length does not
    // count the header, so a one-byte message makes a 9-byte frame.
    static std::vector<uint8_t> frame(uint8_t type, uint16_t aux, const std::vector<uint8_t>& body, uint8_t flags = 0)
    {
        yt::Bytes h;
        h.u32((uint32_t)body.size()).u8(type).u8(flags).u16(aux).raw(body.data(), body.size());
        return h.b;
    }
    // The defaults give a handshake the server accepts; any version can be put in its first field.
    // The last string is what ends up as the client's Session.
    static std::vector<uint8_t> hello(uint16_t version = 1)
    {
        yt::Bytes b;
        b.u16(version).u16(0).u32(0xffffffff).i32(1).u8(1).u8(0).str16("fe").str16("s1");
        return frame(yt::F_Hello, 0, b.b);
    }
    static std::vector<uint8_t> app(int ch, size_t n, uint8_t fill)
    {
        return frame(yt::F_AppMsg, (uint16_t)ch, std::vector<uint8_t>(n, fill));
    }
    /* the application messages received so far: (channel, length, first byte) */
    std::vector<std::tuple<int, int, int>> taken()
    {
        std::vector<std::tuple<int, int, int>> v;
        char buf[64];
        int ch, who, len;
        // The 64-byte buffer is deliberately smaller than many messages: the call still returns
        // the full length, and the whole body is read through YuxsMtGetLastAppMsgBuf. The loop
        // empties the queue, so a second call to taken() sees only newer messages.
        while ((len = YuxsMtGetAppMsg(&ch, &who, buf, sizeof buf)) > 0) {
            EXPECT_EQ(who, id);
            int n;
            const uint8_t* all = (const uint8_t*)YuxsMtGetLastAppMsgBuf(&n);
            EXPECT_EQ(n, len);
            v.emplace_back(ch, len, all[0]);
        }
        return v;
    }
    /* the frame types queued for the client */
    std::vector<int> sentTypes()
    {
        std::vector<int> t;
        tYuxByteQueue& q = client().Out;
        // Walks the queue frame by frame from Head without consuming it, stepping 8 header bytes
        // plus the body length. It stops once fewer than 8 bytes are left.
        for (size_t o = q.Head; o + 8 <= q.Buf.size(); o += 8 + yuxDecodeHdr(&q.Buf[o]).Len)
            t.push_back(yuxDecodeHdr(&q.Buf[o]).Type);
        return t;
    }
};

TEST_F(Wire, HandshakeAndMessagesInAnyChunking)
{
    std::vector<uint8_t> all = hello();
    // Channels 0 and 31 are the two ends of the accepted range, and 16384 bytes is the largest
    // body accepted by default; the next test refuses channel 32 and 16385 bytes.
    for (auto part : {app(2, 10, 'a'), app(31, 1, 'b'), app(0, 16384, 'c')})
        all.insert(all.end(), part.begin(), part.end());
    // Chunks of 1 and 7 bytes never hold a whole 8-byte header, 4096 splits only the large body,
    // and 0 delivers several frames in one call. Each pass needs a fresh client because a second
    // handshake is refused.
    for (size_t chunk : {1, 7, 4096, 0}) {
        SCOPED_TRACE(chunk);
        yuxResetServer();
        id = yuxAddTestClient();
        feed(all, chunk);
        EXPECT_EQ(client().Status, YUXCS_Up);
        EXPECT_EQ(client().Kind, YUXCK_FrontEnd);
        EXPECT_EQ(client().Session, "s1");
        auto v = taken();
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0], std::make_tuple(2, 10, (int)'a'));
        EXPECT_EQ(v[1], std::make_tuple(31, 1, (int)'b'));
        EXPECT_EQ(v[2], std::make_tuple(0, 16384, (int)'c'));
        EXPECT_EQ(sentTypes(), std::vector<int>{yt::F_Welcome});
    }
    // Checked once for all four passes, as the loop does not reset the log itself.
    EXPECT_EQ(Log_nWarn, 0);
}

TEST_F(Wire, RefusedFramesLeaveTheStreamInStep)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool errorSent;
        int code = 0;   /* checked when set */
    };
    yt::Bytes shortHello;
    shortHello.u16(1).u16(0);
    /* n zero bytes, packed as a client packs them */
    auto packed = [](size_t n) {
        std::vector<uint8_t> zeros(n, 0), b(4 + compressBound(n));
        // On input k is the room behind the 4 length bytes, on output the size of the stream, to
        // which the buffer is then cut.
        uLongf k = b.size() - 4;
        compress2(b.data() + 4, &k, zeros.data(), zeros.size(), 9);
        b.resize(4 + k);
        yt::Bytes len;
        len.u32((uint32_t)n);
        std::copy(len.b.begin(), len.b.end(), b.begin());
        return b;
    };
    /* the packed allowance: u32 length, 6 bytes of zlib framing, 5 bytes per started 16 KiB */
    const size_t packedMax = 16384 + 4 + 6 + 5 * 2;
    // Flag 1 marks a packed body. packedMax comes to 16404, so the oversized packed case sends
    // 16405 bytes. The two subscription cases announce more than they carry: 1000 entries with no
    // bytes behind them, and a 9-byte name with 2 bytes present.
    const Case cases[] = {
        {"oversized application message", app(2, 16385, 'x'), true, YUXERR_TooLong},
        {"oversized packed message", frame(yt::F_AppMsg, 2, std::vector<uint8_t>(packedMax + 1, 0), 1), true,
         YUXERR_TooLong},
        {"dictionary request with a body", frame(yt::F_DictReq, 0, {0}), true, YUXERR_Malformed},
        {"dictionary request on a channel", frame(yt::F_DictReq, 2, {}), true, YUXERR_Malformed},
        {"oversized control frame", frame(yt::F_Subscribe, 0, std::vector<uint8_t>((1 << 20) + 1, 0)), true},
        {"channel out of range", app(32, 4, 'x'), true},
        {"empty application message", app(2, 0, 0), true},
        {"unknown frame type", frame(0x42, 0, {1, 2, 3}), true},
        {"unknown flags", frame(yt::F_AppMsg, 2, {1}, 0x80), true},
        {"second handshake", hello(), true},
        {"malformed channel mask", frame(yt::F_ChanMask, 0, {1, 2}), true},
        {"subscription count beyond its bytes", frame(yt::F_Subscribe, 0, yt::Bytes().u8(0).u8(0).u16(1).u32(1000).b), true},
        {"subscription name cut", frame(yt::F_Subscribe, 0, yt::Bytes().u8(0).u8(0).u16(1).u32(1).u16(9).raw("Ti", 2).b), true},
        {"packed body that does not unpack", frame(yt::F_AppMsg, 2, {0, 0, 0, 4, 1, 2, 3}, 1), true, YUXERR_Unpack},
        /* small on the wire, too long unpacked: the same answer as the message sent unpacked */
        {"packed body beyond the receive limit", frame(yt::F_AppMsg, 2, packed(1 << 21), 1), true, YUXERR_TooLong},
        {"packed body one byte beyond the limit", frame(yt::F_AppMsg, 2, packed(16385), 1), true, YUXERR_TooLong},
        {"packed control frame beyond its limit", frame(yt::F_Subscribe, 0, packed((1 << 20) + 1), 1), true,
         YUXERR_TooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        yuxResetServer();
        Log_Reset();
        id = yuxAddTestClient();
        // The handshake must be done first, otherwise the application messages around the refused
        // frame would be ignored as well.
        feed(hello());
        /* the refused frame sits between two good ones, fed in small pieces */
        std::vector<uint8_t> all = app(2, 3, 'a');
        all.insert(all.end(), c.bytes.begin(), c.bytes.end());
        auto after = app(2, 5, 'b');
        all.insert(all.end(), after.begin(), after.end());
        // The oversized control frame, 1048585 bytes with its header, spans more than a thousand
        // of these pieces. Skipping a refused body must therefore carry on across calls and end
        // exactly at the next header, or the message of 'b's would be lost.
        feed(all, 1000);
        auto v = taken();
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0], std::make_tuple(2, 3, (int)'a'));
        EXPECT_EQ(v[1], std::make_tuple(2, 5, (int)'b'));
        EXPECT_EQ(Log_nError, 0);
        EXPECT_EQ(Log_nWarn, 1);
        auto t = sentTypes();
        EXPECT_EQ(std::count(t.begin(), t.end(), (int)yt::F_Error), c.errorSent ? 1 : 0);
        if (c.code) {
            const tYuxByteQueue& q = client().Out;
            size_t o = q.Head;
            // Byte 4 of a header is the type. If no error frame is queued, the walk ends with
            // fewer than 8 bytes left, so the check on o + 12 below fails instead of reading past
            // the buffer.
            while (o + 8 <= q.Buf.size() && q.Buf[o + 4] != yt::F_Error)
                o += 8 + yuxDecodeHdr(&q.Buf[o]).Len;
            ASSERT_LE(o + 12, q.Buf.size());
            // The error code is the first 4 bytes of the body, directly behind the 8-byte header.
            EXPECT_EQ((int32_t)yt::getU32(&q.Buf[o + 8]), c.code);
        }
        // A single refusal must not cost the client its connection; only a flood does.
        EXPECT_FALSE(client().Dead);
    }
}

TEST_F(Wire, AFloodOfBadFramesIsCountedNotLogged)
{
    /* one line for the first refusal, the rest counted; a line with the count when it is due */
    feed(hello());
    // Channel 40 is out of range, so each of the 20 messages is refused: the first gives the
    // warning, the other 19 are only counted.
    for (int i = 0; i < 20; i++)
        feed(app(40, 1, 'x'));
    EXPECT_EQ(Log_nError, 0);
    EXPECT_EQ(Log_nWarn, 1);
    EXPECT_EQ(YuxsRefusedNotWarned(), 19) << "the front end's warning count sees every refusal";
    std::string log = Log_MemoryText();
    EXPECT_NE(log.find("channel 40 refused"), std::string::npos);
    // Equal first and last positions mean that the text occurs exactly once.
    EXPECT_EQ(log.find("channel 40 refused"), log.rfind("channel 40 refused")) << log;
    // The time is passed in, so 6 seconds later, beyond the 5-second window, can be tested without
    // waiting.
    yuxRefusedHousekeeping(SysGetTime() + 6);
    EXPECT_NE(std::string(Log_MemoryText()).find("19 more messages refused"), std::string::npos) << Log_MemoryText();

    /* past the limit within the window: disconnected with one warning naming the peer */
    tYuxClient& c = client();
    // The loop stops as soon as the client is marked dead; the 10 extra rounds only bound it. The
    // size 9 is the 8-byte header plus one body byte, and the temporary frame lives until the call
    // returns.
    for (int i = 0; i < YUX_REFUSED_LIMIT + 10 && !c.Dead; i++)
        yuxClientFeed(c, app(40, 1, 'x').data(), 9);
    EXPECT_TRUE(c.Dead);
    log = Log_MemoryText();
    EXPECT_NE(log.find("(fe, test) sent more than 1000 refused messages within 5 s: disconnected"), std::string::npos)
        << log;
    EXPECT_NE(log.find("messages refused in all"), std::string::npos) << "the summary at the disconnect";
    // More than a thousand refusals must leave fewer than ten lines in the log.
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 10) << log;
    EXPECT_EQ(Log_nError, 0);
}

TEST_F(Wire, ASlowClientLosesItsOldestDataFirst)
{
    double v = 0;
    // The dictionary is given the address of this pointer, not of the value, so ref and v must
    // both outlive the sends below.
    void* ref = &v;
    YuxsMtDictBegin();
    YuxsMtDictAdd("x", "", YUXT_Double, YUXT_Double, &ref, 0, 0);
    YuxsMtDictPublish();
    feed(hello());
    yt::Bytes sub;
    // One subscription entry: the u32 is the number of names that follow, here just "x".
    sub.u8(0).u8(0).u16(1).u32(1).str16("x");
    feed(frame(yt::F_Subscribe, 0, sub.b));
    /* nobody reads (the test client has no socket): samples 0, 1, 2, ... and one message between */
    tYuxClient& c = client();
    // Enough samples to queue about three times the backlog. The 28 bytes are 8 of header, 4 ahead
    // of the time, 8 for the time and 8 for the one double.
    const int n = 3 * YUX_DATA_BACKLOG / 28;   /* a DATA frame is 28 bytes */
    for (int i = 0; i < n; i++) {
        // Queued halfway, with about one and a half backlogs of samples still to come. The samples
        // around it are dropped by the end, so it can survive only because it is not a data frame.
        if (i == n / 2)
            yuxQueueFrame(c, false, yt::F_AppMsgS, 0, 2, "keep", 4);
        yuxSendData(c, i);
    }
    // The backlog may be exceeded by one data frame at most.
    EXPECT_LE(c.Out.Pending(), (size_t)YUX_DATA_BACKLOG + 28);
    EXPECT_EQ(c.OutQueued - c.OutSent, c.Out.Pending()) << "dropped bytes count as gone";
    std::vector<double> times;
    bool kept = false;
    const auto& q = c.Out.Buf;
    // The walk works only if whole frames are dropped; a frame cut in the middle would put every
    // later header out of step.
    for (size_t o = c.Out.Head; o + 8 <= q.size(); o += 8 + yuxDecodeHdr(&q[o]).Len) {
        if (q[o + 4] == yt::F_Data)
            times.push_back(yt::getF64(&q[o + 12]));
        kept = kept || (q[o + 4] == yt::F_AppMsgS && memcmp(&q[o + 8], "keep", 4) == 0);
    }
    EXPECT_TRUE(kept) << "only data messages are dropped";
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.back(), n - 1) << "the newest sample is there";
    EXPECT_GT(times.front(), 0) << "the oldest went";
    for (size_t i = 1; i < times.size(); i++)
        ASSERT_EQ(times[i], times[i - 1] + 1) << "what is left is one run, in order";
    EXPECT_GT(c.DataDropped, 0u);
}

TEST_F(Wire, BeforeHandshakeAndWrongVersion)
{
    // A message ahead of the handshake is not delivered and does not change the client's status.
    feed(app(2, 4, 'x'));
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(YuxsMtClientStatus(id), YUXCS_Accepted);
    feed(hello(2));
    EXPECT_TRUE(client().Closing);
    // The public status already says down while the record's own Status stays at accepted, which
    // is why both are checked here and below.
    EXPECT_EQ(YuxsMtClientStatus(id), YUXCS_Down);
    feed(hello());   /* nothing more is read from a client being closed */
    EXPECT_EQ(client().Status, YUXCS_Accepted);
    EXPECT_EQ(Log_nError, 0);
}

TEST_F(Wire, TruncatedFrameWaitsForItsRest)
{
    feed(hello());
    auto m = app(2, 100, 'z');
    // The frame is 108 bytes long, so the first 50 hold the header and 42 body bytes. Nothing may
    // be delivered until the other 58 arrive.
    feed(std::vector<uint8_t>(m.begin(), m.begin() + 50));
    EXPECT_TRUE(taken().empty());
    feed(std::vector<uint8_t>(m.begin() + 50, m.end()));
    EXPECT_EQ(taken().size(), 1u);
}

TEST_F(Wire, ClampNotesGoWithTheRefusalsButAreNoWarnings)
{
    /* a handler's note on messages it carried out in part: one line, then counts, no warning */
    feed(hello());
    char buf[16];
    int ch, who;
    for (int i = 0; i < 20; i++) {
        feed(app(2, 16, 't'));
        ASSERT_EQ(YuxsMtGetAppMsg(&ch, &who, buf, sizeof buf), 16);
        // The call names no client. The note follows the fetch of the message it concerns, and the
        // counts end up in that client's RefusedTotal.
        YuxLogRefusedInfo("Time acceleration %d clamped to 1000", 5000 + i);
    }
    EXPECT_EQ(Log_nWarn, 0);
    EXPECT_EQ(YuxsRefusedNotWarned(), 0) << "nothing for the front end's warning count";
    std::string log = Log_MemoryText();
    EXPECT_NE(log.find("Time acceleration 5000 clamped to 1000"), std::string::npos) << log;
    EXPECT_EQ(log.find("5001 clamped"), std::string::npos) << log;
    yuxRefusedHousekeeping(SysGetTime() + 6);
    // The summary quotes the latest note: the loop ends at i = 19, hence 5019, while 5001 to 5018
    // are never written out.
    EXPECT_NE(std::string(Log_MemoryText()).find("19 more messages refused in the last 6 s (the last: Time "
                                                 "acceleration 5019 clamped to 1000)"),
              std::string::npos)
        << Log_MemoryText();
    EXPECT_EQ(client().RefusedTotal, 20u) << "counted with the refusals";
    EXPECT_EQ(Log_nWarn, 0);
}

TEST_F(Wire, PackedAndBigApplicationMessages)
{
    feed(hello());
    std::vector<uint8_t> payload(40000);
    for (size_t i = 0; i < payload.size(); i++)
        payload[i] = (uint8_t)(i * 7);
    // n goes in as the capacity and comes back as the compressed size; z keeps its full size, so
    // only n bytes of it are put into the body.
    uLongf n = compressBound(payload.size());
    std::vector<uint8_t> z(n);
    compress2(z.data(), &n, payload.data(), payload.size(), 9);
    yt::Bytes body;
    body.u32((uint32_t)payload.size()).raw(z.data(), n);
    feed(frame(yt::F_AppMsg, 1, body.b, 1));
    EXPECT_TRUE(taken().empty()) << "beyond the default receive limit";
    // The same frame is accepted once the limit is raised to 65536, which shows that the limit
    // applies to the 40000 unpacked bytes. It covers unpacked messages too, such as the 50000
    // bytes below.
    ASSERT_EQ(YuxsMtSetBigAppMsgSize(id, 65536), 0);
    feed(frame(yt::F_AppMsg, 1, body.b, 1));
    feed(app(1, 50000, 'q'));
    char buf[16];
    int ch, who;
    ASSERT_EQ(YuxsMtGetAppMsg(&ch, &who, buf, sizeof buf), 40000);
    int len;
    // Must be read before the next fetch, because it returns the message fetched last.
    const uint8_t* all = (const uint8_t*)YuxsMtGetLastAppMsgBuf(&len);
    EXPECT_EQ(std::vector<uint8_t>(all, all + len), payload);
    EXPECT_EQ(YuxsMtGetAppMsg(&ch, &who, buf, sizeof buf), 50000);
    EXPECT_EQ(YuxsMtSetBigAppMsgSize(999, 65536), YUXERR_UnknownClient);
}

TEST(YuxPack, RoundTripAndBrokenBodies)
{
    tYuxPacker* p = yuxPackerNew();
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> raw(5000), packed, out;
    for (size_t i = 0; i < raw.size(); i++)
        raw[i] = (uint8_t)(i % 13);
    for (int round = 0; round < 3; round++) {   /* the stream is reset between messages */
        ASSERT_EQ(yuxPack(p, raw.data(), raw.size(), packed), 0);
        ASSERT_EQ(yuxUnpack(packed.data(), packed.size(), raw.size(), out), 0);
        EXPECT_EQ(out, raw);
    }
    /* standard zlib reads it too */
    uLongf n = raw.size();
    std::vector<uint8_t> z(n);
    // The zlib stream starts behind the 4 length bytes, which standard zlib does not know.
    EXPECT_EQ(uncompress(z.data(), &n, packed.data() + 4, packed.size() - 4), Z_OK);

    // Each change is made to a fresh copy of the intact body. The limit of 1 MiB is far above
    // 5000, so a failure comes from the change and not from the size.
    auto with = [&](auto change) {
        std::vector<uint8_t> b = packed;
        change(b);
        return yuxUnpack(b.data(), b.size(), 1 << 20, out);
    };
    // 5000 bytes against a limit of 4999: one byte over is enough.
    EXPECT_EQ(yuxUnpack(packed.data(), packed.size(), raw.size() - 1, out), YUXERR_TooLong) << "beyond the limit";
    EXPECT_EQ(with([](auto& b) { b.resize(b.size() - 3); }), YUXERR_Unpack) << "cut";
    EXPECT_EQ(with([](auto& b) { b.push_back(0); }), YUXERR_Unpack) << "trailing byte";
    // Byte 3 is the lowest byte of the big-endian length. 5000 is 0x1388, so adding one announces
    // 5001 and subtracting one announces 4999, while the stream still yields 5000.
    EXPECT_EQ(with([](auto& b) { b[3]++; }), YUXERR_Unpack) << "longer than announced";
    EXPECT_EQ(with([](auto& b) { b[3]--; }), YUXERR_Unpack) << "shorter than announced";
    EXPECT_EQ(with([](auto& b) { b[10] ^= 0x55; }), YUXERR_Unpack) << "corrupt";
    EXPECT_EQ(with([](auto& b) { b.resize(2); }), YUXERR_Unpack) << "no length";
    yuxPackerDelete(p);
}

TEST(YuxPack, ZlibVersionCheck)
{
    // Parts are compared as numbers, and 1.2.11 is the lowest version accepted here. A missing
    // third part or an extra fourth one does no harm, but another major version is refused even
    // when it is higher.
    for (const char* ok : {"1.2.11", "1.2.13", "1.3", "1.3.1", "1.2.11.1"})
        EXPECT_EQ(yuxZlibCheck(ok), 0) << ok;
    for (const char* bad : {"1.2.10", "1.1.4", "2.0.0", "0.9", "", "x"})
        EXPECT_EQ(yuxZlibCheck(bad), YUXERR_ZlibVersion) << bad;
    EXPECT_EQ(yuxZlibCheck(nullptr), YUXERR_ZlibVersion);
    EXPECT_EQ(yuxZlibCheck(yuxZlibVersion()), 0);
}

TEST(YuxEncode, EveryTypeBigEndianAndDouble4AsFloat)
{
    double d = -2.5;
    float f = 1.25f;
    int64_t ll = -3;
    int32_t i = -70000;
    uint16_t us = 0xBEEF;
    unsigned char uc = 0xAB;
    void* a[] = {&d, &f, &ll, &i, &us, &uc};
    struct Case {
        int src, wire, ai;
        std::vector<uint8_t> want;
    };
    // The third field is an index into a. For example, -70000 is 0xFFFEEE90 in two's complement
    // and goes out as ff fe ee 90, while the double -2.5 sent as a float becomes C0 20 00 00.
    const Case cases[] = {
        {YUXT_Double, YUXT_Double, 0, {0xC0, 0x04, 0, 0, 0, 0, 0, 0}},
        {YUXT_Double, YUXT_Float, 0, {0xC0, 0x20, 0, 0}},
        {YUXT_Float, YUXT_Float, 1, {0x3F, 0xA0, 0, 0}},
        {YUXT_LLong, YUXT_LLong, 2, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfd}},
        {YUXT_Int, YUXT_Int, 3, {0xff, 0xfe, 0xee, 0x90}},
        {YUXT_UShort, YUXT_UShort, 4, {0xBE, 0xEF}},
        {YUXT_UChar, YUXT_UChar, 5, {0xAB}},
    };
    for (const Case& c : cases) {
        // The item holds the address of the slot in a, not of the value, so the pointer is
        // followed when the value is encoded.
        tYuxSubItem it{&a[c.ai], (uint8_t)c.src, (uint8_t)c.wire};
        uint8_t buf[8] = {};
        uint8_t* end = yuxEncodeValue(buf, it);
        // The returned end pointer sets the length compared, so a wrong size on the wire fails as
        // well as a wrong byte.
        EXPECT_EQ(std::vector<uint8_t>(buf, end), c.want) << c.src << "/" << c.wire;
    }
    void* none = nullptr;
    tYuxSubItem parked{&none, YUXT_Double, YUXT_Double};
    uint8_t buf[8];
    // Filled with 0xff so that the zeros expected for a null pointer must have been written by the
    // call, over the full 8 bytes of a double.
    memset(buf, 0xff, 8);
    yuxEncodeValue(buf, parked);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), std::vector<uint8_t>(8, 0));
}

TEST(YuxErrors, Texts)
{
    EXPECT_STREQ(yuxStrError(0), "No error");
    EXPECT_STREQ(yuxStrError(YUXERR_UnknownClient), "Unknown client");
    EXPECT_STREQ(yuxStrError(-28), "Timeout");
    // The valid codes run from 0 down to -28; 1 and -29 are the first values outside on either
    // side.
    for (int bad : {1, -29, -1000})
        EXPECT_STREQ(yuxStrError(bad), "??? (illegal error code)");
    for (int c = 0; c >= -28; c--)
        EXPECT_NE(std::string(yuxStrError(c)), "??? (illegal error code)");
}

} // namespace
