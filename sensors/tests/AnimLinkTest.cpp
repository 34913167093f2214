/* The animation link to viewers: what a viewer receives and in which order. */
#include "sensors/Anim.h"
#include "comm/animPublishInt.h"
#include "sensors/gpu/GPUSensor.h"

#include "comm/Yux.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "quantities/DStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct ToClient {
    int channel, client;
    std::string data;
};
// The send hooks are lambdas without captures, so they can only record into a global. Client 0
// marks a message that went through the general hook, any other number the one client it was
// addressed to.
std::vector<ToClient> got;

struct AnimLink : ::testing::Test {
    // Copied when the fixture is constructed, hence before SetUp replaces ClientKind; TearDown
    // puts it back so that the replacement does not reach other tests in the same binary.
    tGPUSensorComm saved = GPUSensorComm;
    void SetUp() override
    {
        got.clear();
        DStore_Init();
        SimCore.DStore.File = DStoreCreate();
        Anim_SetSendHook([](int ch, const void* d, int n) {
            got.push_back({ch, 0, std::string(static_cast<const char*>(d), size_t(n))});
        });
        Anim_SetSendToHook([](int ch, const void* d, int n, int c) {
            got.push_back({ch, c, std::string(static_cast<const char*>(d), size_t(n))});
        });
        // Client 1 plays the front end and every other number a viewer. RoadGeometryInformation
        // stores its start-up parameters as client 1, LateViewerByState asks as client 7.
        GPUSensorComm.ClientKind = [](int c) { return c == 1 ? int(YUXCK_FrontEnd) : int(YUXCK_Viewer); };
        SimCore_GPUSensor_Init();
        // Both stores start empty, so the message counts and indexes in the tests begin at 0.
        Anim_InvalidateMsgs();
        Anim_InvalidateMsgsVhcl();
        std::snprintf(SimCore.TestRun.Name, sizeof SimCore.TestRun.Name, "Examples/Brake");
        SimCore.TestRun.FName[0] = '\0';
        std::snprintf(SimCore.HostName, sizeof SimCore.HostName, "hostA");
        std::snprintf(simCore.WorkDir, sizeof simCore.WorkDir, "/w/d");
    }
    void TearDown() override
    {
        Anim_SetSendHook(nullptr);
        Anim_SetSendToHook(nullptr);
        Anim_Cleanup();
        SimCore_GPUSensor_Cleanup();
        GPUSensorComm = saved;
        DStore_Cleanup();
        SimCore.State = SimCore.NextState = SCState_Idle;
        SimCore.TestRun.Name[0] = '\0';
    }
};

// A command message is id 10 as two bytes, high byte first, and one command byte. The explicit
// length 2 is needed because the literal begins with a zero byte and would otherwise give an empty
// string.
std::string cmd(int c) { return std::string("\0\x0a", 2) + char(c); }

TEST_F(AnimLink, TestRunInformation)
{
    Anim_SendTestRunInfo(5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].client, 5);
    const std::string& m = got[0].data;
    std::string want("\0\x12", 2);
    // Each text is followed by its zero byte. SetUp leaves FName empty, and the test-run name is
    // then expected in both of the last two places.
    for (const char* t : {"linux64", "Offline", SimCoreInfo.Version, "/w/d", "Examples/Brake", "Examples/Brake"})
        want += std::string(t) + '\0';
    const uint32_t v = uint32_t(SimCoreInfo.VersionNum);
    // The version number follows as four bytes, high byte first: 0x01020304 would give 1, 2, 3, 4.
    for (int sh = 24; sh >= 0; sh -= 8)
        want += char((v >> sh) & 0xff);
    EXPECT_EQ(m, want);
}

TEST_F(AnimLink, RoadGeometryInformation)
{
    Anim_SendRoadGeoInfo(0);
    EXPECT_TRUE(got.empty());   /* no start-up parameters */
    // Length 8 takes the terminating zero of "startup" along. Keys and values follow in turn, each
    // with its own zero byte, and the empty string at the end closes the list; GeoFName is present
    // with an empty value.
    std::string s("startup", 8);
    for (const char* kv : {"KSInstance", "1", "GeoFName", "", "MasterPort", "4567", ""})
        s.append(kv, std::strlen(kv) + 1);
    ASSERT_EQ(SimCore_GPUSensor_StoreInfo(1, s.data(), int(s.size())), 0);
    ASSERT_NE(SimCore_GPUSensor_ParseInfo(), nullptr);
    Anim_SendRoadGeoInfo(0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data.size(), 29u);
    // The file name is put together from the host name, the last part of the test-run name and
    // KSInstance. The 29 bytes are 2 for the id, 22 for the name and 5 for the port, each text
    // with its zero. The literal is split before 4567 because "\045" would otherwise be read as
    // one octal escape.
    EXPECT_EQ(got[0].data, std::string("\0\x0ehostA_Brake_1.roadgeo\0" "4567\0", 29));
}

TEST_F(AnimLink, LateViewerByState)
{
    const char a[] = {0, 21, 'x'}, b[] = {0, 24, 'y', 'z'};
    Anim_PublishMsg(21, a, 3);
    Anim_PublishMsg(24, b, 4);
    // Publishing has already sent both messages once; clearing here leaves only the answers to the
    // viewer's request to be counted.
    got.clear();
    SimCore.State = SCState_Idle;
    // When idle, the viewer gets command 3, the test-run information, the stored messages in
    // publishing order, command 2 and finally command 0 for the state.
    Anim_ViewerRequest(7);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].data, cmd(3));
    EXPECT_EQ(got[1].data.substr(0, 2), std::string("\0\x12", 2));
    EXPECT_EQ(got[2].data, std::string(a, 3));
    EXPECT_EQ(got[3].data, std::string(b, 4));
    EXPECT_EQ(got[4].data, cmd(2));
    EXPECT_EQ(got[5].data, cmd(0));
    for (const auto& g : got)
        EXPECT_EQ(g.client, 7);

    struct Case { tSCState st; int last; };
    // In these three start states the answer is command 0 alone; the two stored messages are not
    // replayed.
    for (const Case c : {Case{SCState_StartWait, 0}, Case{SCState_Start, 0}, Case{SCState_StartWaitAnim, 0}}) {
        got.clear();
        SimCore.State = c.st;
        Anim_ViewerRequest(7);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].data, cmd(c.last));
    }
    got.clear();
    // The same six messages as when idle, except that the last one is command 1.
    SimCore.State = SCState_Simulate;
    Anim_ViewerRequest(7);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[5].data, cmd(1));
}

/* The front end's "ifnval", "ifkval", "ifkvalt" wait for the next test-run start and are then
 * published as ids 50 to 52 in arrival order, stored for late viewers; the queue empties. */
TEST_F(AnimLink, FrontEndMessagesWaitForTheNextStart)
{
    // The ids are queued out of numerical order, so the test tells arrival order from sorting by
    // id. The empty body and the one with a zero byte inside show that the size counts, not a
    // terminator.
    Anim_QueueFrontEndMsg(51, "k=1", 3);
    Anim_QueueFrontEndMsg(50, "", 0);
    Anim_QueueFrontEndMsg(52, "t\0v", 3);
    Anim_QueueFrontEndMsg(53, "x", 1);   /* no front-end id */
    EXPECT_TRUE(got.empty());
    Anim_PublishFrontEndMsgs();
    const std::string want[3] = {std::string("\0\x33k=1", 5), std::string("\0\x32", 2), std::string("\0\x34t\0v", 5)};
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(Anim_nMsgs(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(got[i].data, want[i]) << i;
        int size = 0;
        const void* m = Anim_GetMsg(i, nullptr, &size);
        EXPECT_EQ(std::string(static_cast<const char*>(m), size_t(size)), want[i]) << i;
    }
    got.clear();
    Anim_PublishFrontEndMsgs();
    EXPECT_TRUE(got.empty());
    /* a front end that floods the queue loses what does not fit in the store */
    for (int i = 0; i < ANIM_MAX_MSGS + 1; i++)
        Anim_QueueFrontEndMsg(50, "f", 1);
    // With the store emptied, exactly one of the ANIM_MAX_MSGS + 1 queued messages finds no room;
    // the three stored earlier would otherwise take places as well.
    Anim_InvalidateMsgs();
    Anim_PublishFrontEndMsgs();
    EXPECT_EQ(Anim_nMsgs(), ANIM_MAX_MSGS);
}

} // namespace
