/*
 * Checks what becomes of a published animation message: the bytes sent, the copy stored and the
 * entry in the result info. The main store serves one run and is bounded, the vehicle store
 * survives into the next run and refills the main one, and the instruments message has a single
 * place of its own. Hooks collect sent messages and error lines in globals, which the fixture
 * empties before each test. Entries are numbered in the order of recording, so the expected key
 * numbers depend on every earlier publish since the last invalidation.
 */
#include "sensors/Anim.h"
#include "comm/animPublishInt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DStore.h"

namespace {

std::vector<std::string> gErrors;
int captureErrors(int kind, const char* line)
{
    // Lines of other kinds are dropped, so an empty gErrors means that no error was logged,
    // whatever else was.
    if (kind == 2)
        gErrors.emplace_back(line);
    return 1;
}

struct Sent {
    int channel;
    std::string data;
};
std::vector<Sent> gSent;
void captureSend(int channel, const void* data, int size)
{
    // The size has to be passed on: for ids below 256 the first byte is zero, and a copy up to the
    // terminator would be empty.
    gSent.push_back({channel, std::string(static_cast<const char*>(data), (size_t)size)});
}

// Builds a message as it is sent, the id in two bytes with the high byte first: id 48 becomes 0x00
// 0x30, then the body.
std::string msg(unsigned id, const std::string& body)
{
    std::string m;
    m += (char)(id >> 8);
    m += (char)(id & 0xff);
    return m + body;
}

void publish(unsigned id, const std::string& body)
{
    std::string m = msg(id, body);
    Anim_PublishMsg(id, m.data(), (int)m.size());
}

bool hasError(const std::string& text)
{
    for (const auto& e : gErrors)
        if (e.find(text) != std::string::npos)
            return true;
    return false;
}

class AnimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        Log_SetHook(captureErrors);
        gErrors.clear();
        gSent.clear();
        DStore_Init();
        SimCore.DStore.File = DStoreCreate();
        SimCore.Time = 0;
        Anim_SetSendHook(captureSend);
        // Invalidating also restarts the numbering of the result info keys, so each test finds its
        // first message under Anim.Msg.0.
        Anim_InvalidateMsgs();
        Anim_InvalidateMsgsVhcl();
        Anim_InvalidateInstrMsg();
    }
    void TearDown() override
    {
        Anim_SetSendHook(nullptr);
        Anim_Cleanup();
        Anim_FreeInstrMsg();
        DStore_Cleanup();
        SimCore.DStore.File = nullptr;
        Log_SetHook(nullptr);
        Log_Reset();
    }
    tInfo* info() { return DStoreGetInfo(SimCore.DStore.File); }
    std::string key(int n, const char* what)
    {
        std::string k = "Anim.Msg." + std::to_string(n) + "." + what;
        // The default tells a missing key from an existing one with an empty value; tests compare
        // with it to show that nothing was recorded.
        return iGetStringDef(info(), k.c_str(), "<none>");
    }
};

TEST_F(AnimTest, MainStoreHoldsHundredAndRefusesTheNext)
{
    for (int i = 0; i < ANIM_MAX_MSGS; i++)
        publish(21, std::to_string(i));
    EXPECT_TRUE(gErrors.empty());
    EXPECT_EQ(Anim_nMsgs(), 100);

    publish(21, "over");
    // The number in brackets tells the two refusals apart: 1 comes from publishing a message, 2
    // from publishing the vehicle's messages again.
    EXPECT_TRUE(hasError("Maximal number of movie messages reached (1)"));
    EXPECT_EQ(Anim_nMsgs(), 100);
    EXPECT_EQ(gSent.size(), 100u);                 /* not sent */
    EXPECT_EQ(key(100, "Id"), "<none>");           /* not recorded */
    EXPECT_EQ(key(99, "Id"), "21");

    /* Test-run information and raw-signal messages are never refused nor stored. */
    publish(18, "info");
    // Both get past the full store and are still recorded. They take keys 100 and 101, since the
    // refused message used up no number, and id 48 is filed under the class Sensor.
    publish(48, "raw");
    EXPECT_EQ(Anim_nMsgs(), 100);
    EXPECT_EQ(key(100, "Class"), "Anim");
    EXPECT_EQ(key(101, "Class"), "Sensor");
    EXPECT_EQ(gSent.back().data, msg(48, "raw"));

    /* The stored messages are intact and in order. */
    unsigned id = 0;
    int size = 0;
    const void* m = Anim_GetMsg(42, &id, &size);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(id, 21u);
    EXPECT_EQ(std::string(static_cast<const char*>(m), (size_t)size), msg(21, "42"));
}

TEST_F(AnimTest, RecordsEveryPublishedMessageInTheResultInfo)
{
    // Set before publishing, because the entry takes the simulation time of that moment.
    SimCore.Time = 1.25;
    std::string big(216, 'x');
    publish(11, big);
    EXPECT_EQ(key(0, "Time"), "1.25");
    EXPECT_EQ(key(0, "Class"), "Anim");
    EXPECT_EQ(key(0, "Id"), "11");
    int n = 0;
    const char** lines = iGetTextOpt(info(), "Anim.Msg.0.Data");
    ASSERT_NE(lines, nullptr);
    for (const char** l = lines; *l; l++)
        n++;
    // The line list ends with a null pointer and is released with one free; the lines are not
    // freed singly.
    std::free(lines);
    EXPECT_GT(n, 1);   /* a "#BINARY1" header line and its encoded data */
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].channel, ANIM_CHANNEL);
    EXPECT_EQ(gSent[0].data, msg(11, big));

    /* Either invalidation numbers the keys from 0 again. */
    publish(21, "a");
    EXPECT_EQ(key(1, "Id"), "21");
    // The numbering restarts but the result info is not emptied, so key 0 is overwritten: its Id
    // goes from 11 to 22 and, after the second invalidation, to 23.
    Anim_InvalidateMsgs();
    publish(22, "b");
    EXPECT_EQ(key(0, "Id"), "22");
    Anim_InvalidateInstrMsg();
    publish(23, "c");
    EXPECT_EQ(key(0, "Id"), "23");
}

TEST_F(AnimTest, VehicleStoreIsPublishedAgainInOrder)
{
    // Ids 11, 15 and 23 go to the vehicle store as well as the main one, id 21 to the main one
    // only; hence 3 of the 4 messages are kept for the vehicle.
    publish(11, "car");
    publish(21, "env");
    publish(15, "body");
    publish(23, "mb");
    EXPECT_EQ(Anim_nMsgsVhcl(), 3);

    /* The next run keeps the vehicle: the main store starts empty and gets the vehicle's
     * messages first. */
    Anim_InvalidateMsgs();
    gSent.clear();
    Anim_PublishVhclMsgs();
    ASSERT_EQ(Anim_nMsgs(), 3);
    const unsigned want[] = {11, 15, 23};
    for (int i = 0; i < 3; i++) {
        unsigned id = 0;
        Anim_GetMsg(i, &id, nullptr);
        EXPECT_EQ(id, want[i]);
        EXPECT_EQ(key(i, "Id"), std::to_string(want[i]));
    }
    EXPECT_EQ(gSent[1].data, msg(15, "body"));
    EXPECT_EQ(Anim_nMsgsVhcl(), 3);   /* re-publishing does not store them twice */

    /* A reload forgets them. */
    Anim_InvalidateMsgsVhcl();
    EXPECT_EQ(Anim_nMsgsVhcl(), 0);

    /* Re-publishing into a full main store stops with its own error. */
    Anim_InvalidateMsgs();
    // The vehicle store needs one message to publish again, or the refusal could not occur. The
    // main store is then emptied and filled with id 21, which leaves the vehicle store as it is.
    publish(11, "car");
    Anim_InvalidateMsgs();
    for (int i = 0; i < ANIM_MAX_MSGS; i++)
        publish(21, "x");
    Anim_PublishVhclMsgs();
    EXPECT_TRUE(hasError("Maximal number of movie messages reached (2)"));
}

TEST_F(AnimTest, BuffersAreReusedAndGrown)
{
    publish(21, "short");
    unsigned id;
    int size;
    const void* first = Anim_GetMsg(0, &id, &size);
    // Invalidating forgets the messages but keeps their buffers, so the pointer fetched before may
    // still be compared and read below.
    Anim_InvalidateMsgs();
    publish(21, "tiny");
    EXPECT_EQ(Anim_GetMsg(0, &id, &size), first);   /* same buffer, new content */
    EXPECT_EQ(std::string(static_cast<const char*>(first), (size_t)size), msg(21, "tiny"));
    Anim_InvalidateMsgs();
    std::string large(4000, 'L');
    publish(21, large);
    // The pointer is fetched anew, since a buffer that has to grow to 4002 bytes may move.
    const void* m = Anim_GetMsg(0, &id, &size);
    EXPECT_EQ(std::string(static_cast<const char*>(m), (size_t)size), msg(21, large));
}

TEST_F(AnimTest, InstrumentsMessage)
{
    std::string a = msg(0, "first"), b = msg(0, "second, longer");
    // Only id 0 is accepted. The refused message is neither stored, sent nor recorded, so the next
    // two get keys 0 and 1.
    Anim_PublishInstrMsg(1, a.data(), (int)a.size());
    EXPECT_TRUE(hasError("Unknown instruments message id 1"));
    EXPECT_EQ(Anim_GetInstrMsg(nullptr), nullptr);

    Anim_PublishInstrMsg(0, a.data(), (int)a.size());
    // There is one place for the instruments message: the second replaces the first in the store,
    // while both have been sent and recorded.
    Anim_PublishInstrMsg(0, b.data(), (int)b.size());
    int size = 0;
    const void* m = Anim_GetInstrMsg(&size);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(m), (size_t)size), b);
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[1].channel, ANIM_INSTR_CHANNEL);
    EXPECT_EQ(key(1, "Class"), "Instr");
    EXPECT_EQ(key(1, "Id"), "0");
    EXPECT_EQ(Anim_nMsgs(), 0);

    Anim_InvalidateInstrMsg();
    EXPECT_EQ(Anim_GetInstrMsg(nullptr), nullptr);
}

} // namespace
