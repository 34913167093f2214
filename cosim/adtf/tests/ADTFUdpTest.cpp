// UDP transport: the handshake, data datagrams and what is dropped, fragments on the wire.
#include "cosim/adtf/tests/ADTFTestSupport.h"

#include <gtest/gtest.h>

using namespace adtftest;

namespace {

class ADTFUdp : public Fixture {
protected:
    // Bound to a free port when the fixture is constructed, so SetUp can already read the port,
    // and closed only after TearDown.
    Peer peer;
    tADTFStream* in = nullptr;

    void SetUp() override
    {
        Fixture::SetUp();
        ASSERT_GE(peer.sock, 0);
        ASSERT_EQ(build("<stream name=\"S\" type=\"T\"/><struct name=\"T\">"
                        "<element name=\"x\" type=\"tUInt32\" bytepos=\"0\" alignment=\"4\" arraysize=\"1\"/></struct>",
                        &in),
                  0);
        adtf.HostName = "127.0.0.1";
        adtf.RemotePort = peer.port;
        // With 0 the system picks the port, and ourPort() asks the socket for it. Host and ports
        // have to be set before the sockets are opened.
        adtf.LocalPort = 0;
        ASSERT_EQ(ADTF_OpenSockets(), 0);
    }

    uint16_t ourPort() const
    {
        sockaddr_in a{};
        socklen_t l = sizeof a;
        getsockname(adtf.RecvSock, reinterpret_cast<sockaddr*>(&a), &l);
        return ntohs(a.sin_port);
    }

    // Goes past the socket: the result is there on return, and the sender's address plays no part.
    void feed(const std::vector<unsigned char>& d) { ADTF_ProcessDatagram(d.data(), (int)d.size()); }

    uint32_t x() const
    {
        uint32_t v;
        memcpy(&v, in->Elems[0]->Data, 4);
        return v;
    }
};

// Control names match by their beginning, so "subscriber" and "unsubscribedXY" act as control
// words. A subscribe request is answered in state 1 only: 0 stays 0, and 2 sends no second reply.
// A case without a reply costs the 0.2 s that recv() waits.
TEST_F(ADTFUdp, SubscriptionHandshake)
{
    struct {
        unsigned from;
        const char* name;
        unsigned to;
        const char* reply;   /* "" none */
    } cases[] = {
        {1, "subscribe", 2, "subscribed"}, {0, "subscribe", 0, ""},     {2, "subscribe", 2, ""},
        {1, "subscriber", 2, "subscribed"}, {0, "subscribed", 2, ""},  {1, "subscribed", 2, ""},
        {2, "unsubscribe", 0, "unsubscribed"}, {1, "unsubscribedXY", 0, "unsubscribed"},
    };
    for (const auto& c : cases) {
        adtf.SubState = c.from;
        adtf.TimeOffset = 5;
        feed(dgram(c.name, {}, 123456789));
        EXPECT_EQ(adtf.SubState, c.to) << c.name << " from " << c.from;
        const auto r = peer.recv();
        EXPECT_EQ(dgName(r), c.reply) << c.name << " from " << c.from;
        if (c.to == 2 && c.from != 2) {   /* learnt again at each subscription */
            EXPECT_EQ(adtf.TimeOffset, 123456789 - ADTF_WallUs()) << c.name;
        }
        if (*c.reply) {
            ASSERT_EQ(r.size(), (size_t)ADTF_HDR_SIZE);
            EXPECT_EQ(le32(r, 0), ADTF_MAGIC);
            EXPECT_EQ(r[167], 1);
        }
    }
}

TEST_F(ADTFUdp, DataDatagramsAndWhatIsDropped)
{
    const std::vector<unsigned char> four = {4, 3, 2, 1};
    adtf.SubState = 1;
    feed(dgram("In", four, 10, 4, 0, 1));   /* not subscribed: ignored */
    EXPECT_EQ(in->Status, ADTF_ST_Idle);
    adtf.SubState = 2;
    std::vector<unsigned char> shortOne = dgram("In", four, 20);
    // 100 bytes end inside the header, which takes 168.
    shortOne.resize(100);
    struct {
        std::vector<unsigned char> d;
        const char* what;
    } dropped[] = {
        {shortOne, "short header"},
        {dgram("In", four, 21, 4, 1, 2), "fragment index beyond the count"},
        {dgram("In", {1, 2}, 22, 4, 0, 1), "payload shorter than the fragment"},
        {dgram("Other", four, 23, 4, 0, 1), "stream not configured"},
        {dgram("subscriberIn", four, 24, 4, 0, 1), "name beginning with a control word"},
    };
    for (const auto& c : dropped) {
        feed(c.d);
        EXPECT_EQ(in->Status, ADTF_ST_Idle) << c.what;
        EXPECT_EQ(x(), 0u) << c.what;
    }
    feed(dgram("In", four, 30, 4, 0, 1));
    EXPECT_EQ(in->Status, ADTF_ST_Complete);
    // The payload is copied as it comes, so a little-endian host reads the bytes 4, 3, 2, 1 as
    // 0x01020304.
    EXPECT_EQ(x(), 0x01020304u);
    EXPECT_EQ(adtf.LastRxTStamp, 30);

    /* the other byte order is reported on every datagram and processed all the same */
    in->Status = ADTF_ST_Idle;
    // The fixture does not reset Log_nError, so only the difference means anything.
    const int e0 = Log_nError;
    feed(dgram("In", {9, 0, 0, 0}, 40, 4, 0, 1, 0x0FAD0FAD));
    feed(dgram("In", {8, 0, 0, 0}, 41, 4, 0, 1, 0x0FAD0FAD));
    EXPECT_EQ(Log_nError - e0, 2);
    EXPECT_EQ(count("ADTF: Wrong Byte-Order, byte swapping is not supported!"), 2);
    EXPECT_EQ(x(), 8u);
}

TEST_F(ADTFUdp, OnlyTheFrameworkIsHeard)
{
    Peer stranger(0, "127.0.0.2");
    if (stranger.sock < 0)
        GTEST_SKIP() << "no second loopback address";
    adtf.SubState = 2;
    // The stranger sends first. If its datagram were taken, the stream would be complete with x =
    // 1 and stamp 50, and the loop could end before the second one.
    stranger.sendTo(ourPort(), dgram("In", {1, 0, 0, 0}, 50, 4, 0, 1));
    peer.sendTo(ourPort(), dgram("In", {2, 0, 0, 0}, 51, 4, 0, 1));
    for (int i = 0; i < 100 && in->Status != ADTF_ST_Complete; i++) {
        ADTF_Recv();
        usleep(1000);
    }
    EXPECT_EQ(x(), 2u);
    EXPECT_EQ(adtf.LastRxTStamp, 51);
}

// A datagram from the framework is a sign of life even if its stream is not configured. Once it is
// received, 5 s run on TimeWC: 4.9 s keep state 2, 5.1 s drop it to 1.
TEST_F(ADTFUdp, SilenceWhileSubscribedFallsBackToSubscribing)
{
    adtf.SubState = 2;
    peer.sendTo(ourPort(), dgram("nothing", {}, 60));
    for (int i = 0; i < 100 && ADTF_Recv() <= 0; i++)
        usleep(1000);
    SimCore.TimeWC += 4.9;
    ADTF_Recv();
    EXPECT_EQ(adtf.SubState, 2u);
    SimCore.TimeWC += 0.2;
    ADTF_Recv();
    EXPECT_EQ(adtf.SubState, 1u);
}

// A datagram takes up to 65000 bytes, 168 of header and 64832 of payload. So 64833 bytes is the
// smallest size that needs a second one, which then carries a single byte.
TEST_F(ADTFUdp, LargeStreamGoesOutInTwoFragments)
{
    tADTFStream* out = nullptr;
    ASSERT_EQ(build("<stream name=\"S\" type=\"T\"/><struct name=\"T\">"
                    "<element name=\"b\" type=\"tUInt8\" bytepos=\"0\" alignment=\"1\" arraysize=\"64833\"/></struct>",
                    &out, false),
              0);
    // The period of 251 does not divide the fragment size: byte 64832 has the value 74, so a
    // second fragment taken from the start of the buffer would show up as 0.
    for (size_t i = 0; i < out->Buf.size(); i++)
        out->Buf[i] = (unsigned char)(i % 251);
    // Marks the stream as ready to go; sending puts it back to Idle.
    out->Status = ADTF_ST_Complete;
    ADTF_SendStream(out);
    EXPECT_EQ(out->Status, ADTF_ST_Idle);
    // The two declarators are evaluated left to right, so a is the datagram that arrived first.
    const auto a = peer.recv(), b = peer.recv();
    ASSERT_EQ(a.size(), 65000u);
    ASSERT_EQ(b.size(), (size_t)ADTF_HDR_SIZE + 1);
    for (const auto* d : {&a, &b}) {
        EXPECT_EQ(dgName(*d), "Out");
        EXPECT_EQ(le32(*d, 162), 64833u);
        EXPECT_EQ((*d)[167], 2);
    }
    EXPECT_EQ(a[166], 0);
    EXPECT_EQ(b[166], 1);
    EXPECT_EQ(le32(a, 17), 64832u);
    EXPECT_EQ(le32(b, 17), 1u);
    EXPECT_TRUE(std::equal(a.begin() + 9, a.begin() + 17, b.begin() + 9));   /* one time stamp */
    EXPECT_EQ(b[ADTF_HDR_SIZE], (unsigned char)(64832 % 251));
    EXPECT_EQ(a[ADTF_HDR_SIZE + 300], (unsigned char)(300 % 251));
}

// Only a newer stamp starts the collection afresh. In the end fragment 1 of stamp 200 and fragment
// 0 of stamp 100 complete the stream together.
TEST_F(ADTFUdp, NewTimeStampRestartsTheCollection)
{
    tADTFStream* big = nullptr;
    ASSERT_EQ(build("<stream name=\"S\" type=\"T\"/><struct name=\"T\">"
                    "<element name=\"b\" type=\"tUInt8\" bytepos=\"0\" alignment=\"1\" arraysize=\"64833\"/></struct>",
                    &big),
              0);
    // build() calls an input stream "In", a name the fixture's own stream already has; datagrams
    // find their stream by name.
    strcpy(big->Name, "Big");
    adtf.SubState = 2;
    const std::vector<unsigned char> f0(64832, 1), f1 = {2};
    feed(dgram("Big", f0, 100, 64833, 0, 2));
    feed(dgram("Big", f1, 200, 64833, 1, 2));   /* newer: fragment 0 of 100 no longer counts */
    EXPECT_EQ(big->Status, ADTF_ST_Idle);
    feed(dgram("Big", f0, 100, 64833, 0, 2));   /* a late one of the older stamp is still taken */
    EXPECT_EQ(big->Status, ADTF_ST_Complete);
    EXPECT_EQ(big->Buf[64832], 2);
}

}  // namespace
