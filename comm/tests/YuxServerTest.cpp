// The server over real loopback sockets: channel masks, many sending threads, the dictionary,
// subscriptions and data, manual mode, slow clients, the bulk queue and the broker.
#include "YuxClient.h"
#include "comm/Yux.h"
#include "comm/yuxInt.h"
#include "core/Core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Handed to the server as its lock through the hooks below. Tests also take it directly when they
// change sampled variables or look at server state; being recursive, it can be taken again by the
// thread that holds it.
std::recursive_mutex commLock;
void lockIt() { commLock.lock(); }
void unlockIt() { commLock.unlock(); }

/* Quantities of several types, mirrored into the communication dictionary. */
struct Quants {
    double time = 0, speed = 12.5;
    // The dictionary is given the address of this pointer, not of speed. Pointing it elsewhere
    // changes what is sampled without a new publication.
    double* speedPtr = &speed;
    int32_t gear = 3;
    int16_t sh = -7;
    void* timeRef = &time;
    void* gearRef = &gear;
    void* shRef = &sh;
    void publish(bool withShort = true)
    {
        // Entries are collected between Begin and Publish, and the order of the Add calls gives
        // the indices the tests expect: Time 0, Car.v 1, Gear 2, Short 3. Car.v is a double here
        // but a float on the wire.
        YuxsMtDictBegin();
        YuxsMtDictAdd("Time", "s", YUXT_Double, YUXT_Double, &timeRef, 0, 0);
        YuxsMtDictAdd("Car.v", "m/s", YUXT_Double, YUXT_Float, (void* const*)&speedPtr, 0, 0);
        YuxsMtDictAdd("Gear", "", YUXT_Int, YUXT_Int, &gearRef, 8, -1);
        if (withShort)
            YuxsMtDictAdd("Short", "", YUXT_Short, YUXT_Short, &shRef, 0, 0);
        YuxsMtDictPublish();
    }
};

/* A running server with a poll thread, as the program's main loop polls it. */
class Server : public ::testing::Test {
protected:
    std::atomic<bool> stop{false};
    std::atomic<double> simTime{0};
    std::thread poller;
    int port = 0;
    /* A member, so that it outlives the poll thread, which samples it until TearDown. */
    Quants q;

    void SetUp() override
    {
        Log_Reset();
        // Port 0 leaves the choice of port to the server, so the tests ask for the real one after
        // YuxsInit().
        setenv("YUXPORT", "0", 1);
        // The hooks go in before YuxsInit(), so the server has its lock before the poll thread and
        // the test start to share it.
        YuxsSetLockHooks(lockIt, unlockIt);
        ASSERT_EQ(YuxsInit(), 0);
        port = YuxsGetPort();
        ASSERT_GT(port, 0);
        poller = std::thread([this] {
            while (!stop) {
                YuxsMtPoll(simTime);
                YuxsMtWaitIO(1);
            }
        });
    }
    void TearDown() override
    {
        // The poll thread has to end before YuxsCleanup(), or it would go on polling a server that
        // is being taken down. The hooks stay in place until the cleanup is through.
        stop = true;
        poller.join();
        YuxsCleanup(0.2);
        YuxsSetLockHooks(nullptr, nullptr);
        unsetenv("YUXPORT");
        Log_Reset();
    }
    // A failed ASSERT leaves just this helper: the failure is recorded, but the calling test
    // carries on.
    void connect(yt::Client& c, uint32_t mask, bool pack = false, bool dict = false, int kind = YUXCK_Data)
    {
        ASSERT_EQ(c.Connect(port), 0);
        ASSERT_EQ(c.Hello(kind, mask, pack, dict, "tc"), 0);
    }
    /* waits until the server sees the client as up */
    void waitUp(int id)
    {
        // Gives up after 500 tries of 1 ms, about half a second, without reporting a failure; a
        // test that depends on the state checks it afterwards.
        for (int i = 0; i < 500 && !YuxsIsClientUp(id); i++)
            usleep(1000);
    }
};

TEST_F(Server, ChannelMasksDeliverOnlyToTheirClients)
{
    // Bit n stands for channel n, so the last mask is channel 31, the highest. Clients 0 and 1
    // share channel 2, and nobody has channel 7.
    const uint32_t masks[] = {1u << 2, (1u << 1) | (1u << 2), 1u << 5, 0x80000000u};
    yt::Client c[4];
    for (int i = 0; i < 4; i++)
        connect(c[i], masks[i]);
    const int channels[] = {1, 2, 5, 7, 31};
    for (int ch : channels) {
        // The body repeats the channel number, which lets the reader compare it with the frame's
        // aux field. The end mark 'E' is 69 and cannot be mistaken for a channel.
        uint8_t b = (uint8_t)ch;
        YuxsMtSendAppMsg(ch, &b, 1);
    }
    /* a last message on a channel of every client marks the end */
    for (int ch : {2, 5, 31})
        YuxsMtSendAppMsg(ch, "E", 1);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        uint32_t seen = 0;
        yt::Msg m;
        while (c[i].Next(m, 2.0)) {
            ASSERT_EQ(m.Type, yt::F_AppMsgS);
            ASSERT_EQ(m.Body.size(), 1u);
            if (m.Body[0] == 'E')
                break;
            EXPECT_EQ(m.Body[0], m.Aux);
            seen |= 1u << m.Aux;
        }
        // Equality checks both directions: nothing missing and nothing foreign. Client 1 receives
        // channels 1 and 2, which makes 2 | 4 = 6, its mask.
        EXPECT_EQ(seen, masks[i]);
    }
    EXPECT_EQ(YuxsMtSendAppMsg(32, "x", 1), YUXERR_InvalidChannel);
    EXPECT_EQ(YuxsMtSendAppMsg(-1, "x", 1), YUXERR_InvalidChannel);
    std::vector<char> big(YUX_MAX_APPMSG + 1);
    EXPECT_EQ(YuxsMtSendAppMsg(2, big.data(), (int)big.size()), YUXERR_TooLong);
    // A message of exactly the maximum length is accepted. The result is the number of clients
    // that have the channel, here clients 0 and 1.
    EXPECT_EQ(YuxsMtSendAppMsg(2, big.data(), YUX_MAX_APPMSG), 2);
}

TEST_F(Server, FourThreadsLoseNothingAndKeepTheirOrder)
{
    yt::Client c;
    connect(c, 1u << 3);
    constexpr int nThreads = 4, nMsgs = 10000;
    std::vector<std::thread> th;
    std::atomic<int> failed{0};
    for (int t = 0; t < nThreads; t++)
        th.emplace_back([t, &failed] {
            for (uint32_t i = 0; i < nMsgs; i++) {
                yt::Bytes b;
                // Five bytes: the sending thread and its own running number, so the reader can
                // check each thread's order separately.
                b.u8((uint8_t)t).u32(i);
                // One client has channel 3, so any result other than 1 means that a message was
                // not queued for it.
                if (YuxsMtSendAppMsg(3, b.b.data(), (int)b.b.size()) != 1)
                    failed++;
            }
        });
    /* read while they send */
    std::vector<uint32_t> next(nThreads, 0);
    int total = 0, outOfOrder = 0;
    yt::Msg m;
    // The count is tested first, so the loop ends with the last message instead of waiting out the
    // timeout. The threads may interleave freely.
    while (total < nThreads * nMsgs && c.Next(m, 10.0)) {
        ASSERT_EQ(m.Body.size(), 5u);
        int t = m.Body[0];
        ASSERT_LT(t, nThreads);
        if (yt::getU32(&m.Body[1]) != next[t])
            outOfOrder++;
        // Continuing from the number just received counts a gap once: 0, 1, 3, 4 gives one error
        // at 3, not another at 4.
        next[t] = yt::getU32(&m.Body[1]) + 1;
        total++;
    }
    for (auto& x : th)
        x.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(total, nThreads * nMsgs);
    EXPECT_EQ(outOfOrder, 0);
}


/* Look-ups by name follow every publication, also those no client's subscription renews. */
TEST_F(Server, NameLookUpsFollowEachPublication)
{
    EXPECT_EQ(YuxsMtDictUpdate("Gear", 9, 0), YUXERR_UnknownQuant);   /* nothing published yet */
    q.publish();
    EXPECT_EQ(YuxsMtDictUpdate("Short", 1, 0), 0);
    // This publication leaves out "Short", so its name must stop resolving while "Gear" stays
    // known.
    q.publish(false);
    EXPECT_EQ(YuxsMtDictUpdate("Short", 1, 0), YUXERR_UnknownQuant);
    EXPECT_EQ(YuxsMtDictUpdate("Gear", 9, 0), 0);
    q.publish();
    EXPECT_EQ(YuxsMtDictUpdate("Short", 2, 0), 0);
    EXPECT_EQ(YuxsMtDictCount(), 4);

    /* a dictionary in name order (the program's) and one out of it, a name given twice */
    for (bool ordered : {true, false}) {
        SCOPED_TRACE(ordered);
        std::vector<std::string> names = {"A", "B.x", "B.x", "B.y", "Car.v", "Z"};
        // The swap turns the list into Z, B.x, B.x, B.y, Car.v, A. The look-ups must work whether
        // or not the names come sorted, and the repeated name must not hide its neighbours.
        if (!ordered)
            std::swap(names[0], names[5]);
        YuxsMtDictBegin();
        for (const std::string& n : names)
            YuxsMtDictAdd(n.c_str(), "", YUXT_Double, YUXT_Double, &q.timeRef, 0, 0);
        YuxsMtDictPublish();
        for (const char* n : {"A", "B.x", "B.y", "Car.v", "Z"})
            EXPECT_EQ(YuxsMtDictUpdate(n, 3, 0), 0) << n;
        // Near misses: the empty name, one sorting before the first and one after the last,
        // beginnings of existing names, an extended name, and "Gear" from the publication before.
        for (const char* n : {"", "0", "B", "B.xx", "Car", "Gear", "Zz"})
            EXPECT_EQ(YuxsMtDictUpdate(n, 3, 0), YUXERR_UnknownQuant) << n;
    }

    /* a dictionary being built (large enough to grow its index) leaves the published one's
     * look-ups alone until it is published; a build begun anew forgets the names before */
    YuxsMtDictBegin();
    std::vector<std::string> many;
    for (int i = 0; i < 300; i++)
        many.push_back("New." + std::to_string(i));
    for (const std::string& n : many)
        YuxsMtDictAdd(n.c_str(), "m", YUXT_Double, YUXT_Double, &q.timeRef, 0, 0);
    // Between Begin and Publish the old names still resolve and the new ones do not yet.
    EXPECT_EQ(YuxsMtDictUpdate("Car.v", 4, 0), 0);
    EXPECT_EQ(YuxsMtDictUpdate("New.0", 4, 0), YUXERR_UnknownQuant);
    // A second Begin without a Publish drops the 300 names collected so far, so the count below is
    // 1 and not 301.
    YuxsMtDictBegin();
    YuxsMtDictAdd("Only", "", YUXT_Double, YUXT_Double, &q.timeRef, 0, 0);
    YuxsMtDictPublish();
    EXPECT_EQ(YuxsMtDictCount(), 1);
    EXPECT_EQ(YuxsMtDictUpdate("Only", 4, 0), 0);
    for (const char* n : {"New.0", "New.1", "New.299", "Car.v"})
        EXPECT_EQ(YuxsMtDictUpdate(n, 4, 0), YUXERR_UnknownQuant) << n;
}

TEST_F(Server, DictionarySubscriptionAndData)
{
    // Nothing has been begun yet, so there is no dictionary to add to.
    EXPECT_EQ(YuxsMtDictAdd("x", "", YUXT_Double, YUXT_Double, &q.timeRef, 0, 0), YUXERR_NoDict);
    q.publish();
    EXPECT_EQ(YuxsMtDictCount(), 4);
    // An int may not be sent as a float, whereas the double sent as a float in publish() is
    // accepted.
    EXPECT_EQ(YuxsMtDictAdd("x", "", YUXT_Int, YUXT_Float, &q.gearRef, 0, 0), YUXERR_InvalidArg);

    for (bool pack : {false, true}) {
        SCOPED_TRACE(pack);
        yt::Client c;
        connect(c, 0, pack, true);
        // Bit 0 of the welcome's flags confirms whether packing is in use. The rest of the loop
        // body is the same for both cases, as readMsg() unpacks before anything is compared.
        EXPECT_EQ(c.ServerFlags & 1, pack ? 1 : 0);
        yt::Msg m;
        ASSERT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_Dict; }));
        ASSERT_EQ(c.Dict.size(), 4u);
        EXPECT_EQ(c.Dict[1].Name, "Car.v");
        EXPECT_EQ(c.Dict[1].Type, YUXT_Float);
        EXPECT_EQ(c.Dict[2].nStates, 8);
        EXPECT_EQ(c.Dict[2].FirstState, -1);

        c.Subscribe({"Time", "NoSuch", "Car.v", "Gear", "Short"}, 0, 2);
        ASSERT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
        // One index per requested name in the order asked for, with -1 for the unknown one, so
        // positions here differ from dictionary indices after it.
        EXPECT_EQ(c.SubIndex, (std::vector<int32_t>{0, -1, 1, 2, 3}));
        // Time 8, Car.v 4 as a float, Gear 4 and Short 2 make 18 bytes; NoSuch adds none.
        EXPECT_EQ(c.RecSize, 8u + 4 + 4 + 2);
        EXPECT_EQ(YuxsMtClientStatus(c.Id), YUXCS_UpData);

        {
            std::lock_guard<std::recursive_mutex> g(commLock);   /* not torn while sampled */
            q.time = 4.25;
            simTime = 4.25;
        }
        double t = -1;
        std::vector<double> v;
        // Records sampled before the change carry another time and are passed over, so v holds the
        // values that belong to 4.25. In the second pass the time even steps back from 6.
        ASSERT_TRUE(c.WaitFor(m, 2.0, [&](const yt::Msg& x) { return c.DecodeData(x, &t, v) && t == 4.25; }));
        EXPECT_EQ(v[0], 4.25);
        EXPECT_TRUE(std::isnan(v[1]));
        // 12.5 is exact in a float, so the trip through the narrower type allows an exact
        // comparison.
        EXPECT_EQ(v[2], 12.5);
        EXPECT_EQ(v[3], 3);
        EXPECT_EQ(v[4], -7);

        /* the owner moves its variable: the stream follows without a new publication */
        double parked = 99;
        {
            std::lock_guard<std::recursive_mutex> g(commLock);
            q.speedPtr = &parked;
            simTime = 5;
        }
        ASSERT_TRUE(c.WaitFor(m, 2.0, [&](const yt::Msg& x) { return c.DecodeData(x, &t, v) && t == 5; }));
        EXPECT_EQ(v[2], 99);
        {
            std::lock_guard<std::recursive_mutex> g(commLock);
            // parked ends with this pass of the loop while the poll thread goes on sampling, so
            // the pointer has to return to speed before that.
            q.speedPtr = &q.speed;
        }

        /* new states of one entry */
        EXPECT_EQ(YuxsMtDictUpdate("Gear", 9, 0), 0);
        EXPECT_EQ(YuxsMtDictUpdate("NoSuch", 9, 0), YUXERR_UnknownQuant);
        ASSERT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_DictEntry; }));
        EXPECT_EQ(c.Dict[2].nStates, 9);

        /* a new dictionary renews the subscription by name */
        uint32_t seq = c.SubSeq;
        // The client asks for nothing here: the publication itself brings a new SUBACK, in which
        // Short has become -1.
        q.publish(false);
        ASSERT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
        // The higher sequence number lets DecodeData() tell records of the new layout from those
        // still on their way in the old one.
        EXPECT_GT(c.SubSeq, seq);
        EXPECT_EQ(c.SubIndex, (std::vector<int32_t>{0, -1, 1, 2, -1}));
        EXPECT_EQ(c.Dict.size(), 3u);
        simTime = 6;
        ASSERT_TRUE(c.WaitFor(m, 2.0, [&](const yt::Msg& x) { return c.DecodeData(x, &t, v) && t == 6; }));
        // Brings back the fourth entry, as the next pass again expects a dictionary of 4.
        q.publish();
    }
}

TEST_F(Server, ManualDataModeAndClientStatus)
{
    q.publish();
    yt::Client manual, cyclic;
    connect(manual, 0);
    connect(cyclic, 0);
    // Mode 1 sends a record on request; mode 0 sends with the polls.
    manual.Subscribe({"Time"}, 1);
    cyclic.Subscribe({"Time"}, 0);
    yt::Msg m;
    ASSERT_TRUE(manual.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
    ASSERT_TRUE(cyclic.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
    EXPECT_EQ(YuxsMtClientStatus(manual.Id), YUXCS_UpManual);
    EXPECT_EQ(YuxsMtClientStatus(cyclic.Id), YUXCS_UpData);
    EXPECT_FALSE(manual.Next(m, 0.1)) << "no cyclic data in manual mode";

    // The time is the one passed here, not simTime, which is still 0; the check for 7.5 below
    // relies on that.
    EXPECT_GT(YuxsMtSendClientData(manual.Id, 7.5), 0);
    double t;
    std::vector<double> v;
    ASSERT_TRUE(manual.Next(m, 2.0));
    ASSERT_TRUE(manual.DecodeData(m, &t, v));
    EXPECT_EQ(t, 7.5);
    // A cyclic client is known but gets nothing by this call, hence 0; an unknown id is an error
    // instead.
    EXPECT_EQ(YuxsMtSendClientData(cyclic.Id, 1), 0);
    EXPECT_EQ(YuxsMtSendClientData(9999, 1), YUXERR_UnknownClient);
    EXPECT_EQ(YuxsMtClientStatus(9999), YUXERR_UnknownClient);
    YuxsMtSetOption(YUXOPT_ClientMsgsOnly, 1);
    EXPECT_EQ(YuxsMtSendClientData(manual.Id, 1), 0) << "sending suspended";
    YuxsMtSetOption(YUXOPT_ClientMsgsOnly, 0);
    EXPECT_EQ(YuxsMtSetOption(-3, 1), YUXERR_Option);

    int id = manual.Id;
    manual.Close();
    // The server learns of the closed connection some time later, so the test asks again for up to
    // about half a second before it checks.
    for (int i = 0; i < 500 && YuxsMtClientStatus(id) != YUXERR_UnknownClient; i++)
        usleep(1000);
    EXPECT_EQ(YuxsMtClientStatus(id), YUXERR_UnknownClient);
    EXPECT_FALSE(YuxsIsClientUp(id));
}

TEST_F(Server, ClientMsgsOnlyAcceptsNoneAndSendsNoData)
{
    q.publish();
    yt::Client c;
    connect(c, 0);
    c.Subscribe({"Time"});
    yt::Msg m;
    ASSERT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
    YuxsMtSetOption(YUXOPT_ClientMsgsOnly, 1);
    // A poll may be under way as the option changes, so it gets 20 ms to finish. The loop then
    // reads what was already sent until 50 ms pass in silence; just the wait after it is the real
    // check.
    usleep(20000);
    while (c.Next(m, 0.05)) {
    }
    EXPECT_FALSE(c.Next(m, 0.2)) << "data while only client messages are read";
    yt::Client late;
    // The system completes the connection before the server accepts it, so success here says
    // nothing about the server.
    ASSERT_EQ(late.Connect(port), 0);   /* waits in the backlog */
    yt::Bytes b;
    // HELLO is built by hand because Hello() would wait for the welcome, which must not come yet.
    b.u16(1).u16(0).u32(0).i32(1).u8(0).u8(0).str16("late").str16("");
    late.Frame(yt::F_Hello, 0, b.b);
    EXPECT_FALSE(late.Next(m, 0.2));
    YuxsMtSetOption(YUXOPT_ClientMsgsOnly, 0);
    // The greeting sent earlier is answered once the option is cleared; the client does not have
    // to repeat it.
    EXPECT_TRUE(late.Next(m, 2.0));
    EXPECT_EQ(m.Type, yt::F_Welcome);
    EXPECT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_Data; }));
}

TEST_F(Server, NoDataStillAcceptsNewClientsAndTheirMessages)
{
    q.publish();
    yt::Client c;
    connect(c, 0);
    c.Subscribe({"Time"});
    yt::Msg m;
    ASSERT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
    YuxsMtSetOption(YUXOPT_NoData, 1);
    usleep(20000);
    while (c.Next(m, 0.05)) {
    }
    EXPECT_FALSE(c.Next(m, 0.2)) << "data while the quantities are in flux";
    /* a client arriving now gets in and its messages are taken */
    yt::Client late;
    // Unlike with ClientMsgsOnly, the whole greeting has to succeed while data is held back.
    connect(late, 0);   /* waits for its welcome */
    waitUp(late.Id);
    EXPECT_TRUE(YuxsIsClientUp(late.Id));
    late.AppMsg(2, {'h', 'e', 'l', 'l', 'o'});
    int ch = 0, who = 0;
    char buf[64];
    int len = 0;
    // The message travels over a socket, so an empty inbox is asked again every 2 ms, for about a
    // second at most.
    for (int i = 0; i < 500 && len <= 0; i++) {
        len = YuxsMtGetAppMsg(&ch, &who, buf, (int)sizeof buf);
        if (len <= 0)
            usleep(2000);
    }
    ASSERT_EQ(len, 5);
    EXPECT_EQ(who, late.Id);
    EXPECT_EQ(std::string(buf, 5), "hello");
    YuxsMtSetOption(YUXOPT_NoData, 0);
    EXPECT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_Data; }));
}

/* The main loop's lock-free questions: is a message waiting, and the take that looks only
 * when one is. Two messages, so the flag must stay up after the first take. */
TEST_F(Server, HasAppMsgFollowsTheInbox)
{
    EXPECT_EQ(YuxsIsInit(), 1);
    int ch = 0, who = 0;
    char buf[64];
    EXPECT_EQ(YuxsMtHasAppMsg(), 0);
    EXPECT_EQ(YuxsMtGetAppMsg(&ch, &who, buf, (int)sizeof buf), 0);
    yt::Client c;
    connect(c, 0);
    waitUp(c.Id);
    c.AppMsg(3, {'o', 'n', 'e'});
    c.AppMsg(3, {'t', 'w', 'o', '!'});
    for (int i = 0; i < 1000 && !YuxsMtHasAppMsg(); i++)
        usleep(2000);
    ASSERT_EQ(YuxsMtHasAppMsg(), 1);
    std::vector<int> lens;
    // The second message may arrive after the first has been taken, so an empty result is not the
    // end; the loop stops at two messages or after 1000 tries.
    for (int i = 0; i < 1000 && lens.size() < 2; i++) {
        int len = YuxsMtGetAppMsg(&ch, &who, buf, (int)sizeof buf);
        if (len > 0) {
            lens.push_back(len);
            EXPECT_EQ(who, c.Id);
            EXPECT_EQ(ch, 3);
        } else {
            usleep(2000);
        }
    }
    // The different lengths identify the messages, so this also checks that they come out in the
    // order sent.
    ASSERT_EQ(lens, (std::vector<int>{3, 4}));
    EXPECT_EQ(YuxsMtHasAppMsg(), 0);
    EXPECT_EQ(YuxsMtGetAppMsg(&ch, &who, buf, (int)sizeof buf), 0);
}

/* The poll that sets its options itself: no data while it says so, data again after. */
TEST_F(Server, PollWithSetsTheOptionsFirst)
{
    q.publish();
    yt::Client c;
    connect(c, 0);
    c.Subscribe({"Time"});
    yt::Msg m;
    ASSERT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
    // The second argument holds back data. The fixture's thread keeps calling YuxsMtPoll()
    // meanwhile, which must leave the option as set here, so this one call is enough.
    ASSERT_EQ(YuxsMtPollWith(simTime, 1, 0), 0);
    usleep(20000);
    while (c.Next(m, 0.05)) {
    }
    EXPECT_FALSE(c.Next(m, 0.2)) << "data while the poll said no data";
    ASSERT_EQ(YuxsMtPollWith(simTime, 0, 0), 0);
    EXPECT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_Data; }));
}

std::vector<const void*> subscribedRefs;   /* written under the communication lock */
// Records the address of the owner's pointer, the same address that was passed to YuxsMtDictAdd().
void hearSubscribed(void* const* ref) { subscribedRefs.push_back(ref); }

/* The hook hears each item a subscription resolves to before the acknowledgement (and so before
 * any data), and again when a new dictionary renews the subscription. */
TEST_F(Server, SubscribeHookHearsEachResolvedItem)
{
    // Cleared before the hook is set, while no other thread can be writing to it, so no lock is
    // needed.
    subscribedRefs.clear();
    YuxsSetSubscribeHook(hearSubscribed);
    q.publish();
    yt::Client c;
    connect(c, 0);
    c.Subscribe({"Car.v", "NoSuch", "Gear"});
    yt::Msg m;
    ASSERT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
    // In the order of the subscription, not by dictionary index; NoSuch resolves to nothing and is
    // not heard.
    const std::vector<const void*> want = {&q.speedPtr, &q.gearRef};
    {
        std::lock_guard<std::recursive_mutex> g(commLock);
        EXPECT_EQ(subscribedRefs, want);
        // Emptied under the same lock as the check, so what is found after the next publication
        // comes from the renewal.
        subscribedRefs.clear();
    }
    q.publish();
    ASSERT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
    {
        std::lock_guard<std::recursive_mutex> g(commLock);
        EXPECT_EQ(subscribedRefs, want);
    }
    // The list and the hook outlive this test, so the hook is taken out before another test
    // subscribes.
    YuxsSetSubscribeHook(nullptr);
}

TEST_F(Server, SlowClientLosesDataFirstAndIsDroppedOnlyWhenFarBehind)
{
    /* a large record so the socket fills quickly */
    std::vector<double> vals(2000, 1.0);
    // Sized in advance because the dictionary keeps the address of each element; growing the
    // vector would move them.
    std::vector<void*> refs(vals.size());
    YuxsMtDictBegin();
    std::vector<std::string> names;
    for (size_t i = 0; i < vals.size(); i++) {
        refs[i] = &vals[i];
        names.push_back("q" + std::to_string(i));
        YuxsMtDictAdd(names.back().c_str(), "", YUXT_Double, YUXT_Double, &refs[i], 0, 0);
    }
    YuxsMtDictPublish();
    yt::Client slow, fast;
    connect(slow, 1u << 2);
    connect(fast, 1u << 2);
    slow.Subscribe(names);
    yt::Msg m;
    ASSERT_TRUE(slow.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
    /* the slow client stops reading: once the socket is full its data is dropped */
    auto dropped = [&] {
        std::lock_guard<std::recursive_mutex> g(commLock);
        // Looks into the server's own client record, hence the lock held around it.
        tYuxClient* c = yuxFindClient(slow.Id);
        EXPECT_NE(c, nullptr);
        // The slack leaves room for one more whole record on top of the backlog: 8 bytes of
        // header, 12 of sequence and time, and 2000 * 8 of values make 16020.
        EXPECT_LE(c->Out.Pending(), (size_t)YUX_DATA_BACKLOG + 20000);
        return c ? c->DataDropped : 0;
    };
    // How much the socket takes before it is full depends on the system, so the test waits for the
    // first dropped record, for up to about 5 s.
    for (int i = 0; i < 500 && dropped() == 0; i++)
        usleep(10000);
    EXPECT_GT(dropped(), 0u);
    /* and the poll does not wait for it (a blocking send would hang here) */
    double t0 = yt::Now();
    for (int i = 0; i < 20; i++)
        YuxsMtPoll(1);
    EXPECT_LT(yt::Now() - t0, 1.0);
    EXPECT_TRUE(YuxsIsClientUp(slow.Id));
    /* application messages still queue for it; far beyond the bound it is disconnected */
    std::vector<char> chunk(YUX_MAX_APPMSG, 'x');
    // The loop ends as soon as the server has given up the slow client; the 1200 rounds bound it
    // if that does not happen.
    for (int i = 0; i < 1200 && YuxsIsClientUp(slow.Id); i++) {
        YuxsMtSendAppMsg(2, chunk.data(), (int)chunk.size());
        while (fast.Next(m, 0)) {
        }
    }
    EXPECT_FALSE(YuxsIsClientUp(slow.Id));
    // Dropping a client that lags behind must not count as an error in the log.
    EXPECT_EQ(Log_nError, 0);
}

TEST_F(Server, BulkMessagesAreWholeBetweenNormalOnes)
{
    yt::Client c;
    connect(c, 1u << 6);
    std::vector<uint8_t> big(300000);
    // 31 is odd, so 256 bytes in a row are all different and a lost or misplaced piece shows in
    // the comparison: byte 9 is 279 - 256 = 23.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (uint8_t)(i * 31);
    EXPECT_EQ(YuxsMtSendSafelyAppMsg(6, big.data(), (int)big.size()), 1);
    for (int i = 0; i < 50; i++)
        YuxsMtSendAppMsg(6, "n", 1);
    // Channel 1 is not in this client's mask, which has channel 6 alone.
    EXPECT_EQ(YuxsMtSendSafelyAppMsgTo(1, big.data(), 10, c.Id), 1) << "a named client gets it whatever its mask";
    EXPECT_EQ(YuxsMtSendSafelyAppMsgTo(6, big.data(), 10, 9999), YUXERR_UnknownClient);
    int normal = 0, bulk = 0;
    yt::Msg m;
    // 50 normal messages and 2 bulk ones are expected, and the loop stops at 52 without a final
    // wait. How they interleave is left open.
    while (normal + bulk < 52 && c.Next(m, 3.0)) {
        // The size tells the kinds apart: 1, 300000 or 10 bytes. A bulk message broken up or mixed
        // with another would match none of them and end in the failure below.
        if (m.Body.size() == 1)
            normal++;
        else if (m.Body.size() == big.size() && m.Body == big)
            bulk++;
        else if (m.Body.size() == 10 && m.Aux == 1)
            bulk++;
        else
            ADD_FAILURE() << "unexpected message of " << m.Body.size() << " bytes";
    }
    EXPECT_EQ(normal, 50);
    EXPECT_EQ(bulk, 2);
}

TEST_F(Server, BrokerRegistration)
{
    yt::Broker b;
    setenv("YUXBROKERPORT", std::to_string(b.Port).c_str(), 1);
    std::atomic<int> seen{0};
    std::string subsys;
    int kind = 0;
    // The broker answers from its own thread, since the registration below is a blocking exchange
    // with it in this one.
    std::thread t([&] { seen = b.WaitRegistration(3.0, &subsys, &kind); });
    EXPECT_EQ(YuxsBrokerRegister(), 0);
    // After the join the thread no longer writes to subsys and kind, so they can be read without a
    // lock.
    t.join();
    EXPECT_EQ(seen, port);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(subsys, "KS");

    /* nobody at that port: no broker, at once */
    int closedPort = b.Port;
    {
        // A broker that lives just for this block yields a port number that was free a moment ago
        // and has no listener once the block ends.
        yt::Broker other;
        closedPort = other.Port;
    }
    setenv("YUXBROKERPORT", std::to_string(closedPort).c_str(), 1);
    double t0 = yt::Now();
    EXPECT_EQ(YuxsBrokerRegister(), YUXERR_NoBroker);
    EXPECT_LT(yt::Now() - t0, 1.0);
    unsetenv("YUXBROKERPORT");
}

// Per thread, so locks taken by the communication thread do not disturb the count of the test's
// own polls.
thread_local int locksHere = 0;   /* the communication lock taken by this thread */
void lockCounted()
{
    commLock.lock();
    locksHere++;
}

/* The main loop's poll of a run without a client: once it found none, the polls with the same
 * options take no lock (the communication thread accepts); other options, or a client that
 * connects later, bring the full poll back, and that client gets its data. */
TEST(QuietPoll, NoLockWithoutClientsAndALateClientIsServed)
{
    Log_Reset();
    setenv("YUXPORT", "0", 1);
    YuxsSetLockHooks(lockCounted, unlockIt);
    ASSERT_EQ(YuxsInit(), 0);
    Quants q;
    q.publish();
    // The first poll may take the lock to find that there are no clients. The count starts after
    // it.
    ASSERT_EQ(YuxsMtPollWith(0, 0, 0), 0);
    const int n = locksHere;
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(YuxsMtPollWith(0, 0, 0), 0);
    EXPECT_EQ(locksHere, n);
    // A changed option must bring the full poll back, even with no client.
    ASSERT_EQ(YuxsMtPollWith(0, 1, 0), 0);
    EXPECT_GT(locksHere, n);
    // Returns to the options the thread below uses, so the client arrives while the quiet form of
    // the poll is in force.
    ASSERT_EQ(YuxsMtPollWith(0, 0, 0), 0);

    std::atomic<bool> stop{false};
    std::atomic<double> simTime{0};
    std::thread poller([&] {
        while (!stop) {
            YuxsMtPollWith(simTime, 0, 0);
            usleep(1000);
        }
    });
    yt::Client c;
    ASSERT_EQ(c.Connect(YuxsGetPort()), 0);
    ASSERT_EQ(c.Hello(YUXCK_Data, 0, false, false, "tc"), 0);
    c.Subscribe({"Time"});
    yt::Msg m;
    EXPECT_TRUE(c.WaitFor(m, 2.0, [](const yt::Msg& x) { return x.Type == yt::F_SubAck; }));
    {
        // Both change under the lock, so a record with the time 7.5 also holds the value 7.5.
        std::lock_guard<std::recursive_mutex> g(commLock);   /* not torn while sampled */
        q.time = 7.5;
        simTime = 7.5;
    }
    double t = -1;
    std::vector<double> v;
    EXPECT_TRUE(c.WaitFor(m, 2.0, [&](const yt::Msg& x) { return c.DecodeData(x, &t, v) && t == 7.5; }));
    stop = true;
    // The thread samples q and reads the local stop and simTime, so it has to end before they do,
    // and before the cleanup.
    poller.join();
    YuxsCleanup(0.2);
    YuxsSetLockHooks(nullptr, nullptr);
    unsetenv("YUXPORT");
    Log_Reset();
}

} // namespace
