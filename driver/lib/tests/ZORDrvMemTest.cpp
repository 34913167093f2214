/*
 * Checks the driver's byte counter around its allocation calls: what raises and lowers it, which
 * requests are refused and which log lines low memory brings. The counter goes by the sizes the
 * caller passes, so a wrong size at the free leaves it off, which one test does on purpose.
 * Counter, peak, size limit and test hooks outlive a single test; the fixture resets them, except
 * for the limit, which its own test puts back.
 */
#include "driver/lib/ZORDrvMem.h"

#include "driver/lib/tests/DrvLogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

size_t probeFree = 0;   /* bytes the test probe reports as free */
// Answers whether a block of this size would still fit, so a test can move free memory across the
// thresholds without using any up.
int probeFreeBytes(size_t bytes)
{
    return bytes <= probeFree;
}

void* failingAlloc(size_t)
{
    return nullptr;
}

}  // namespace

/* Outside the anonymous namespace: the tests derive from it. */
class ZORDrvMemTest : public testing::Test {
protected:
    void SetUp() override
    {
        ZORDrv_MemInUseReset();
        ZORDrv_MemPeakReset();
    }
    void TearDown() override
    {
        // Without this the next test would inherit the failing allocator or the probe.
        ZORDrv_MemTestHooks(nullptr, nullptr);
        ZORDrv_MemInUseReset();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it collects through
    // both.
    DrvLogCapture log;
};

TEST_F(ZORDrvMemTest, CountAndCheck)
{
    void* p = ZORDrv_malloc(400);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZORDrv_MemInUseGet(), 400);
    ZORDrv_free(400, p);
    EXPECT_EQ(ZORDrv_MemInUseGet(), 0);
    ZORDrv_CheckMemoryInUse();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(ZORDrv_MemPeakGet(), 400);

    // Takes 500 but gives back 400: the check reports the remaining 100 and then sets the counter
    // to 0.
    p = ZORDrv_malloc(500);
    ZORDrv_free(400, p);
    ZORDrv_CheckMemoryInUse();
    EXPECT_EQ(log.lines(), (std::vector<DrvLogLine>{{200, "DriverMemoryInUse = 100, should be zero.\n"},
                                                    {10, "Function: ZORDrv_CheckMemoryInUse"}}));
    EXPECT_EQ(ZORDrv_MemInUseGet(), 0);
    EXPECT_EQ(ZORDrv_MemPeakGet(), 500);
}

TEST_F(ZORDrvMemTest, CallocZeroesAndReallocCountsTheChange)
{
    auto* p = static_cast<unsigned char*>(ZORDrv_calloc(10, 8));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 80; i++)
        ASSERT_EQ(p[i], 0);
    p[79] = 7;
    // The old size comes first, as the counter changes by the difference: 80 + (200 - 80) = 200.
    // The last old byte shows that the contents moved along.
    p = static_cast<unsigned char*>(ZORDrv_realloc(80, p, 200));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[79], 7);
    EXPECT_EQ(ZORDrv_MemInUseGet(), 200);
    ZORDrv_free(200, p);
    ZORDrv_free(50, nullptr);   /* a null block only lowers the count */
    EXPECT_EQ(ZORDrv_MemInUseGet(), -50);
}

TEST_F(ZORDrvMemTest, RefusedRequestsLeaveTheCount)
{
    ZORDrv_MemTestHooks(failingAlloc, nullptr);
    EXPECT_EQ(ZORDrv_malloc(1000), nullptr);
    EXPECT_EQ(ZORDrv_calloc(10, 10), nullptr);
    ZORDrv_MemTestHooks(nullptr, nullptr);
    /* A negative size and a count times size beyond the int range are refused, not wrapped. */
    EXPECT_EQ(ZORDrv_malloc(-1), nullptr);
    EXPECT_EQ(ZORDrv_calloc(-2, 8), nullptr);
    // 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits and look like a harmless empty
    // request.
    EXPECT_EQ(ZORDrv_calloc(65536, 65536), nullptr);
    EXPECT_EQ(ZORDrv_calloc(INT_MAX, 2), nullptr);
    void* p = ZORDrv_malloc(16);
    // Being refused this way leaves p with the caller, who still has to free it.
    EXPECT_EQ(ZORDrv_realloc(16, p, -4), nullptr);   /* the block stays valid */
    ZORDrv_free(16, p);
    EXPECT_EQ(ZORDrv_MemInUseGet(), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ZORDrvMemTest, LowMemoryRefusesOrWarns)
{
    ZORDrv_MemTestHooks(nullptr, probeFreeBytes);
    const std::vector<DrvLogLine> refused = {{401, "Not enough memory (<200 kByte)"},
                                             {10, "Function: ZORDrv_malloc (1)"}};
    probeFree = 150000;
    EXPECT_EQ(ZORDrv_malloc(1024), nullptr);
    EXPECT_EQ(log.lines(), refused);
    EXPECT_EQ(ZORDrv_MemInUseGet(), 0);
    log.clear();
    EXPECT_EQ(ZORDrv_calloc(4, 256), nullptr);
    EXPECT_EQ(log.lines(), refused);
    EXPECT_EQ(ZORDrv_MemInUseGet(), 0);
    EXPECT_EQ(ZORDrv_MemPeakGet(), 0);

    log.clear();
    // The probe says yes up to 500000 bytes, so the warning shows that the library asks for more
    // than that. The request itself still succeeds.
    probeFree = 500000;
    void* p = ZORDrv_malloc(1024);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(log.lines(), (std::vector<DrvLogLine>{{200, "Free memory less than 500 kByte"},
                                                    {10, "Function: ZORDrv_malloc (1)"}}));
    EXPECT_EQ(ZORDrv_MemInUseGet(), 1024);

    /* A refused reallocation has released the old block: the count drops by its size. */
    log.clear();
    probeFree = 0;
    // Unlike the negative size in the test above, this failure takes the block with it: p must not
    // be used or freed afterwards.
    EXPECT_EQ(ZORDrv_realloc(1024, p, 4096), nullptr);
    EXPECT_EQ(log.lines(), (std::vector<DrvLogLine>{{401, "Not enough memory (<200 kByte)"},
                                                    {10, "Function: ZORDrv_malloc (2)"}}));
    EXPECT_EQ(ZORDrv_MemInUseGet(), 0);
}

TEST_F(ZORDrvMemTest, LimitIsKeptButNeverCompared)
{
    EXPECT_EQ(ZORDrv_MemSizeLimitGet(), INT_MAX);
    ZORDrv_MemSizeLimitSet(100);
    void* p = ZORDrv_malloc(1000);
    EXPECT_NE(p, nullptr);
    ZORDrv_free(1000, p);
    EXPECT_EQ(ZORDrv_MemSizeLimitGet(), 100);
    // The limit is global and the first check of this test expects INT_MAX, so a repeated run
    // depends on this line.
    ZORDrv_MemSizeLimitSet(INT_MAX);
}
