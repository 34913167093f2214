/*
 * The CCP CAN transport alone: ring capacity and overflow, identifiers with the extended
 * flag, results in sending order, reply time-outs by command code, slot exhaustion, DTO
 * scanning, the frame log, and a driver thread feeding the ring while the main thread drains.
 */
#include "xcp/ccp/tests/ccpTestUtil.h"

#include <atomic>
#include <thread>

using namespace ccptest;

namespace {

// Gives a test a fresh transport on a clock that moves when the test writes now(), so a time-out
// can be checked to the millisecond without waiting. The usual path is CCP_CAN_SendCmd, crm() to
// put a reply into the ring, CCP_CAN_Process to move it to its slot, then result() to collect it.
class CCPCan : public ::testing::Test {
protected:
    tCCP_CAN* T = nullptr;
    void SetUp() override
    {
        Log_Reset();
        unsetenv("CCP");
        // The init has to follow the unsetenv: the frame log test shows that a changed CCP
        // variable takes effect through this call.
        CCP_CAN_Init();
        // Starting well above 0 lets a DTO scan with time 0 mean "received at any time", since
        // DTOs are stamped with a later time.
        now() = 100.0;
        sent().clear();
        CCP_SetClock(testClock);
        T = CCP_CAN_New(CRO, DTO, 0, okHook, 3, 4);
        ASSERT_NE(T, nullptr);
    }
    void TearDown() override
    {
        CCP_CAN_Delete(T);
        CCP_SetClock(nullptr);
        unsetenv("CCP");
        // Run again after the variable is cleared, so that frame logging switched on by one test
        // does not reach the next.
        CCP_CAN_Init();
        Log_Reset();
    }
    static tCCP_CANFrame frame(uint32_t id, std::vector<uint8_t> d, int dlc = -1) { return canFrame(id, d, dlc); }
    // Puts a command reply into the ring: first byte 0xFF, then the error code, then the counter
    // that picks the slot it answers. Returns what the receive call gave, 0 for stored and 1 for a
    // full ring. The reply reaches its slot with the next CCP_CAN_Process.
    int crm(int ctr, int err = 0)
    {
        tCCP_CANFrame f = frame(DTO, {0xFF, (uint8_t)err, (uint8_t)ctr, 1, 2, 3, 4, 5});
        return CCP_CAN_Receive(T, &f);
    }
    // Collects the oldest outstanding command's result and hands on its counter and command code
    // when asked. Origin, error code and data are dropped. Tests pass the pointers where they
    // expect a reply, as -1 means there is nothing to report yet.
    int result(int* ctr = nullptr, int* cmd = nullptr)
    {
        int     o, c, e, k, n;
        uint8_t d[6];
        int     r = CCP_CAN_GetResult(T, &o, &c, &e, &k, d, &n);
        if (ctr)
            *ctr = k;
        if (cmd)
            *cmd = c;
        return r;
    }
};

TEST_F(CCPCan, RingCapacityAndOverflow)
{
    EXPECT_EQ(T->Capacity, 256) << "capacity 0 gives 256";
    EXPECT_EQ(T->Ring.size(), 256u);
    // Leaves counter 0 outstanding. Without it the final result() would be -1 instead of a
    // time-out, and the loss of the reply would not show.
    ASSERT_EQ(CCP_CAN_SendCmd(T, 0, 0x01, nullptr, 0), 0);
    tCCP_CANFrame f = frame(DTO, {7, 1, 2, 3});
    // 255 frames fill a ring of 256, so it holds one frame less than its capacity.
    for (int i = 0; i < 255; i++)
        ASSERT_EQ(CCP_CAN_Receive(T, &f), 0) << i;
    EXPECT_EQ(crm(0), 1) << "the 256th frame is dropped";
    CCP_CAN_Process(T);
    // 26 ms is just past the 25 ms that command 0x01 waits.
    now() += 0.026;
    EXPECT_EQ(result(), CCP_RESULT_TIMEOUT) << "the dropped reply's command times out";
}

TEST_F(CCPCan, ExtendedIdentifiersBelongToTheirTransport)
{
    // Both transports share the low bits 0x123 and differ in bit 31 alone, so a match that ignored
    // the flag would give a frame to the wrong one. -3 is the answer for a foreign identifier.
    tCCP_CAN* plain = CCP_CAN_New(0x123, 0x123, 0, okHook, 0, 0);
    tCCP_CAN* ext = CCP_CAN_New(0x80000123u, 0x80000123u, 0, okHook, 0, 0);
    ASSERT_TRUE(plain && ext);
    const struct {
        bool Ext;
        int  Plain, Extended;
    } cases[] = {{true, -3, 0}, {false, 0, -3}};
    for (const auto& c : cases) {
        tCCP_CANFrame f = frame(c.Ext ? 0x80000123u : 0x123u, {1, 2});
        EXPECT_EQ(CCP_CAN_Receive(plain, &f), c.Plain) << c.Ext;
        EXPECT_EQ(CCP_CAN_Receive(ext, &f), c.Extended) << c.Ext;
    }
    /* a sent frame carries bits 0 to 28 and the flag from bit 31 */
    ASSERT_EQ(CCP_CAN_SendCmd(ext, 0, 0x01, nullptr, 0), 0);
    EXPECT_EQ(sent().back().Id, 0x123u);
    // 1 | 8 << 2 is 33: the extended flag in bit 0 and the length 8 from bit 2 up.
    EXPECT_EQ(sent().back().Flags, 1 | 8 << 2);
    CCP_CAN_Delete(plain);
    CCP_CAN_Delete(ext);
}

TEST_F(CCPCan, ResultsComeInSendingOrder)
{
    // The return value is the counter the command went out with, here 0 and then 1.
    ASSERT_EQ(CCP_CAN_SendCmd(T, 0, 0x14, nullptr, 0), 0);
    ASSERT_EQ(CCP_CAN_SendCmd(T, 1, 0x15, nullptr, 0), 1);
    crm(1);
    CCP_CAN_Process(T);
    EXPECT_EQ(result(), -1) << "the younger reply waits behind the older command";
    crm(0);
    CCP_CAN_Process(T);
    int ctr = -1, cmd = -1;
    EXPECT_EQ(result(&ctr, &cmd), CCP_RESULT_REPLY);
    EXPECT_EQ(ctr, 0);
    EXPECT_EQ(cmd, 0x14);
    EXPECT_EQ(result(&ctr, &cmd), CCP_RESULT_REPLY);
    EXPECT_EQ(ctr, 1);
    EXPECT_EQ(cmd, 0x15);
    EXPECT_EQ(result(), -1);
}

TEST_F(CCPCan, TimeoutsByCommandCode)
{
    const struct {
        int    Cmd;
        double Timeout;
    } cases[] = {{0x01, 0.025}, {0x20, 0.5}, {0x21, 5.0}, {0x18, 0.1}, {0x10, 30.0}};
    for (const auto& c : cases) {
        const double t0 = now();
        ASSERT_GE(CCP_CAN_SendCmd(T, 0, c.Cmd, nullptr, 0), 0);
        // Checks 2 % on either side of the limit, for command 0x01 at 24.5 ms and 25.5 ms. No
        // CCP_CAN_Process is needed, as fetching the result tests the time-out itself. The
        // time-out is collected before the next case sends, so one command is outstanding at a
        // time.
        now() = t0 + c.Timeout * 0.98;
        EXPECT_EQ(result(), -1) << std::hex << c.Cmd;
        now() = t0 + c.Timeout * 1.02;
        EXPECT_EQ(result(), CCP_RESULT_TIMEOUT) << std::hex << c.Cmd;
    }
}

TEST_F(CCPCan, ReplyToATimedOutCommandWaitsForItsCounter)
{
    const uint8_t p[2] = {0x39, 0};
    ASSERT_EQ(CCP_CAN_SendCmd(T, 0, 0x01, p, 2), 0);
    now() += 0.03;
    EXPECT_EQ(result(), CCP_RESULT_TIMEOUT);
    crm(0);   /* late */
    CCP_CAN_Process(T);
    EXPECT_EQ(result(), -1) << "nothing outstanding";
    EXPECT_GE(T->Slots[0].ReplyTime, 0) << "the late reply is kept in its slot";
    // Uses up counters 1 to 255, so that the next command gets 0 again. The 30 ms step times out
    // each command before the following one is sent.
    for (int i = 1; i < 256; i++) {
        ASSERT_EQ(CCP_CAN_SendCmd(T, 0, 0x01, p, 2), i);
        now() += 0.03;
        ASSERT_EQ(result(), CCP_RESULT_TIMEOUT);
    }
    ASSERT_EQ(CCP_CAN_SendCmd(T, 0, 0x01, p, 2), 0) << "the counter comes round again";
    EXPECT_EQ(T->Slots[0].ReplyTime, -1) << "and drops the old reply";
    // The late reply must not be taken as the answer to the new command with the same counter.
    EXPECT_EQ(result(), -1);
}

TEST_F(CCPCan, AllSlotsOutstandingBlockTheNextSend)
{
    // Command 0x10 waits 30 s and the clock stands still, so none of the 256 slots comes free by a
    // time-out.
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(CCP_CAN_SendCmd(T, 0, 0x10, nullptr, 0), i);
    EXPECT_EQ(CCP_CAN_SendCmd(T, 0, 0x10, nullptr, 0), -2);
    crm(0);
    CCP_CAN_Process(T);
    // With all slots taken the next counter has wrapped to 0, the same as the oldest one.
    // Comparing the two counters alone would read this as an empty queue.
    EXPECT_EQ(result(), CCP_RESULT_REPLY) << "256 outstanding are not 'none outstanding'";
    EXPECT_EQ(CCP_CAN_SendCmd(T, 0, 0x10, nullptr, 0), 0);
}

TEST_F(CCPCan, FailingHookLeavesNoTrace)
{
    tCCP_CAN* t = CCP_CAN_New(CRO, DTO, 8, failHook, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(CCP_CAN_SendCmd(t, 0, 0x01, nullptr, 0), -3);
    EXPECT_EQ(t->Slots[0].Cmd, 0);
    // The counter does not advance on a failed send, so the next command would again use 0.
    EXPECT_EQ(t->NextCounter, 0);
    CCP_CAN_Delete(t);
    EXPECT_EQ(CCP_CAN_New(CRO, DTO, 0, nullptr, 0, 0), nullptr);
}

TEST_F(CCPCan, DTOScanSkipsPid253AndKeepsEightBytes)
{
    tCCP_CANFrame f = frame(DTO, {253, 9, 9, 9, 9, 9, 9, 9});
    CCP_CAN_Receive(T, &f);
    f = frame(DTO, {5, 1, 2, 3, 4, 5, 6, 7}, 15);   /* data length 15: 8 bytes kept */
    EXPECT_EQ(CCP_CAN_Receive(T, &f), 0);
    f = frame(DTO, {0xFE, 1});   /* event message: dropped */
    CCP_CAN_Receive(T, &f);
    CCP_CAN_Process(T);
    EXPECT_GT(T->DTO[253].Time, 0) << "PID 253 is stored";
    int            pid = -1;
    const uint8_t* d = nullptr;
    ASSERT_EQ(CCP_CAN_NextDTO(T, 0, &pid, &d), 0);
    EXPECT_EQ(pid, 5);
    // The data pointer starts behind the PID, so index 6 is the last of the seven data bytes.
    EXPECT_EQ(d[6], 7);
    EXPECT_EQ(CCP_CAN_NextDTO(T, 0, &pid, &d), -1) << "253 is never delivered";
    EXPECT_EQ(CCP_CAN_NextDTO(T, 0, &pid, &d), 0) << "the next scan starts at 0 again";
    // The clock has not moved since the frame came in, and a DTO stamped with exactly the given
    // time does not count as newer.
    EXPECT_EQ(CCP_CAN_NextDTO(T, now(), &pid, &d), -1) << "only DTOs received after the time";
    CCP_CAN_Reset(T);
    EXPECT_EQ(CCP_CAN_NextDTO(T, 0, &pid, &d), -1);
}

TEST_F(CCPCan, FrameLogWritesEightBytesSent)
{
    setenv("CCP", "xLx", 1);
    CCP_CAN_Init();
    const uint8_t p[2] = {0x39, 0x00};
    ASSERT_EQ(CCP_CAN_SendCmd(T, 0, 0x01, p, 2), 0);
    // Two parameter bytes still give a full frame: code 01, counter 00, the parameters 39 00 and
    // four zero bytes. The clock stands at 100, yet the time logged is 0, so log times are
    // relative.
    EXPECT_TRUE(xcptest::logHas("Tx ---> at Time = 0.000000; Length=8\nData: 01 00 39 00 00 00 00 00\n"))
        << Log_MemoryText();
    now() += 0.5;
    tCCP_CANFrame f = frame(DTO, {0xFF, 0, 0});
    CCP_CAN_Receive(T, &f);
    EXPECT_TRUE(xcptest::logHas("Rx <--- at Time = 0.500000; Length=3\nData: ff 00 00\n")) << Log_MemoryText();
}

/* A driver thread fills the ring while the main thread drains it (run under ThreadSanitizer). */
TEST_F(CCPCan, DriverThreadFeedsTheRing)
{
    // Far more frames than the ring holds, so its indices wrap many times, yet below 65536, so
    // that the running number fits into two bytes.
    constexpr int     N = 20000;
    std::atomic<int>  stored{0};
    std::thread       driver([&] {
        for (int i = 0; i < N; i++) {
            // The modulus keeps the PID below 253, away from the event and reply codes. The
            // running number follows, low byte first: 19999 is 0x4E1F and goes out as 1F 4E.
            tCCP_CANFrame f = frame(DTO, {(uint8_t)(i % 200), (uint8_t)i, (uint8_t)(i >> 8)});
            // 1 means the ring is full. Trying again instead of dropping the frame lets the reader
            // expect an unbroken sequence.
            while (CCP_CAN_Receive(T, &f) == 1)
                std::this_thread::yield();
            stored++;
        }
    });
    int     got = 0, last = -1;
    bool    ordered = true;
    uint8_t e[8];
    while (got < N) {
        // Reads the ring directly, because the DTO table behind CCP_CAN_Process is indexed by PID
        // and would not show the sequence.
        if (CCP_CAN_RingGet(T, e) == 0) {
            int i = e[1] | e[2] << 8;
            // last starts at -1, so the first number expected is 0.
            ordered = ordered && i == ((last + 1) & 0xFFFF);
            last = i;
            got++;
        }
    }
    driver.join();
    EXPECT_EQ(stored.load(), N);
    EXPECT_TRUE(ordered);
}

} // namespace
