// SimNet's shared-memory transport: names and sizes, registration limits, the barrier with its
// bounded waits, slot reuse, the element locks, and that nothing stays in /dev/shm.
#include "cosim/simnet/SimNetMsg.h"
#include "cosim/simnet/simnetShm.h"
#include "cosim/tests/SimNetTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The name goes to SM_Open without a leading slash. Tests that reach the object directly put "/"
// or "/dev/shm/" in front themselves.
std::string baseName()
{
    return "KS_SimNet-" + sntest::testUser();
}

}  // namespace

// The fixture closes whatever a test leaves open. A test that closes a handle itself must also
// take it out of secondaries or set primary to null, or TearDown would close it a second time.
class SimNetShm : public sntest::LogCapture {
protected:
    tSMHandle* primary = nullptr;
    std::vector<tSMHandle*> secondaries;

    // Secondaries go first, so the primary is the last to leave the region. In tests that never
    // open a primary, SM_CloseHandle gets null here and has to accept it.
    void TearDown() override
    {
        for (tSMHandle* h : secondaries)
            SM_CloseHandle(h);
        SM_CloseHandle(primary);
        sntest::LogCapture::TearDown();
    }
    // SM_Open takes the sizes by address, so they are passed as the local copies of the
    // parameters. The result is the first element given to the caller, 0 for the primary, or a
    // negative error code.
    int openPrimary(int share, int elm, int n, int req = 1)
    {
        int area = 0, first = -1;
        return SM_Open(&primary, baseName().c_str(), "AppID0", SM_PRIMARY, &share, &area, &elm, &n, req, &first);
    }
    // The sizes start at 0 because a secondary learns them from the region. Only a handle that was
    // really made is kept for TearDown; out is written after a failure too, then with null.
    int openSecondary(const char* id, int req = 1, tSMHandle** out = nullptr)
    {
        int share = 0, area = 0, elm = 0, n = 0, first = -1;
        tSMHandle* h = nullptr;
        int rv = SM_Open(&h, baseName().c_str(), id, SM_SECONDARY, &share, &area, &elm, &n, req, &first);
        if (h)
            secondaries.push_back(h);
        if (out)
            *out = h;
        return rv;
    }
};



TEST_F(SimNetShm, RefusedArguments)
{
    int share = 10, area = 0, elm = 10, n = 1, first = -1;
    tSMHandle* h = nullptr;
    struct sigaction termBefore{};
    sigaction(SIGTERM, nullptr, &termBefore);
    const std::string longName(227, 'x');
    EXPECT_EQ(SM_Open(&h, longName.c_str(), "A", SM_PRIMARY, &share, &area, &elm, &n, 1, &first), SM_ERR_NAME);
    const std::string longest(225, 'y');   /* "/" and 225 characters: the longest name */
    // With a null handle pointer the name can be judged without leaving a region behind: a result
    // other than SM_ERR_NAME means that "/" and 225 characters passed the name check.
    EXPECT_NE(SM_Open(nullptr, longest.c_str(), "A", SM_PRIMARY, &share, &area, &elm, &n, 1, &first), SM_ERR_NAME);
    EXPECT_EQ(SM_Open(nullptr, baseName().c_str(), "A", SM_PRIMARY, &share, &area, &elm, &n, 1, &first),
              SM_ERR_NOHANDLE);
    EXPECT_EQ(SM_Open(&h, baseName().c_str(), "A", 3, &share, &area, &elm, &n, 1, &first), SM_ERR_MODE);
    EXPECT_EQ(h, nullptr);
    /* a refused open leaves the signal handlers as they were */
    struct sigaction termAfter{};
    sigaction(SIGTERM, nullptr, &termAfter);
    EXPECT_EQ(termAfter.sa_handler, termBefore.sa_handler);
    EXPECT_STREQ(SM_ErrorText(-12), "Invalid Range");
    EXPECT_STREQ(SM_ErrorText(-24), "Invalid Error Code");
}

TEST_F(SimNetShm, SecondaryBeforePrimaryFailsAtOnce)
{
    const int64_t t0 = Plat_MonoTimeNs();
    EXPECT_EQ(openSecondary("AppID1"), SM_ERR_OPEN);
    // The time limit shows that a missing region is reported at once and not waited for.
    EXPECT_LT(sntest::seconds(t0), 0.5);
}

TEST_F(SimNetShm, TwoApplicationsRegionSizeAndRegistration)
{
    ASSERT_EQ(openPrimary(SimNet_ShareSize(2), (int)sizeof(tSimNet_SMElm_App), 2), 0);
    const std::string file = std::string("/dev/shm/") + baseName();
    // Worked out, 15592 + 96169 + 2 * 2168 = 116097. In the region each element takes 2168 bytes,
    // four more than the 2164 of its data.
    EXPECT_EQ(std::filesystem::file_size(file), 15592u + 96169u + 2u * 2168u);
    EXPECT_EQ(std::filesystem::file_size(file), 116097u);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    int share = 0, area = 0, elm = 0, n = 0, first = -1;
    tSMHandle* s = nullptr;
    // Opened without the helper, since the sizes written back are what is checked. The primary
    // holds element 0, so this one gets element 1.
    EXPECT_EQ(SM_Open(&s, baseName().c_str(), "AppID1", SM_SECONDARY, &share, &area, &elm, &n, 1, &first), 1);
    secondaries.push_back(s);
    EXPECT_EQ(share, 96169);
    EXPECT_EQ(elm, 2164);
    EXPECT_EQ(n, 2);
    // The area counts element data only: 2 * 2164 = 4328, not the 4336 bytes that the elements
    // occupy in the file.
    EXPECT_EQ(area, 2 * 2164);
    int reg = 0, size = 0, count = -1, alloc = 0;
    SM_GetInfo(primary, &reg, &size, &count, &alloc, 1);
    EXPECT_EQ(reg, 2);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(alloc, 2);
    unsigned char slot[SM_REG_SLOT_SIZE];
    ASSERT_EQ(SM_GetRegEntry(primary, slot, 1), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(slot + 12), "AppID1");
    // Entries count from 0 in order of registration, so with two participants index 2 is the first
    // one past the end.
    EXPECT_EQ(SM_GetRegEntry(primary, slot, 2), -1);
    /* no third element */
    EXPECT_EQ(openSecondary("AppID2"), SM_ERR_NOROOM);
    EXPECT_EQ(SM_CfgChanged(primary, 0), 2);
    // Asking takes the notice away: the first call reports the two participants, the second finds
    // nothing new.
    EXPECT_EQ(SM_CfgChanged(primary, 0), 0);
}

TEST_F(SimNetShm, AHundredAndTwentyNinthParticipantFindsNoRoom)
{
    // No elements exist and none are requested, so the refusal at the end can only come from the
    // full participant table and not from a lack of elements.
    ASSERT_EQ(openPrimary(16, 8, 0, 0), 0);
    for (int i = 1; i < SM_MAX_PARTICIPANTS; i++)
        ASSERT_EQ(openSecondary(("AppID" + std::to_string(i)).c_str(), 0), 0) << i;
    EXPECT_EQ(openSecondary("AppID128", 0), SM_ERR_NOROOM);
}

TEST_F(SimNetShm, ClosedSecondarysSlotIsReused)
{
    ASSERT_EQ(openPrimary(16, 8, 3), 0);
    tSMHandle *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(openSecondary("AppID1", 1, &a), 1);
    ASSERT_EQ(openSecondary("AppID2", 1, &b), 2);
    const int slotA = SM_GetSlot(a);
    // The first entry is a, because openSecondary appends in order of opening. It has to leave the
    // list before the close below, or TearDown would close it again.
    secondaries.erase(secondaries.begin());
    SM_CloseHandle(a);
    int reg = 0, size = 0;
    SM_GetInfo(primary, &reg, &size, nullptr, nullptr, 1);
    EXPECT_EQ(reg, 2);
    EXPECT_EQ(size, 2);
    /* the restarted partner gets the free slot; the order table still names b */
    ASSERT_GE(openSecondary("AppID1", 0, &c), 0);
    EXPECT_EQ(SM_GetSlot(c), slotA);
    unsigned char slot[SM_REG_SLOT_SIZE];
    ASSERT_EQ(SM_GetRegEntry(primary, slot, 1), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(slot + 12), "AppID2");
    // Slot order and registration order differ here: the new AppID1 sits in the slot that a had,
    // yet is listed after AppID2 because it registered later.
    ASSERT_EQ(SM_GetRegEntry(primary, slot, 2), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(slot + 12), "AppID1");
    (void)b;
}

TEST_F(SimNetShm, BarrierHoldsTheFirstUntilTheSecondEnters)
{
    ASSERT_EQ(openPrimary(16, 8, 2), 0);
    tSMHandle* s = nullptr;
    ASSERT_EQ(openSecondary("AppID1", 1, &s), 1);
    for (int pass = 0; pass < 3; pass++) {   /* the barrier can be used again */
        // -2 stands for "not returned yet". The barrier calls themselves give 1 for a pass, 0 when
        // the barrier is off and -1 after a time-out, so the value can't be mistaken for a result.
        std::atomic<int> entered{-2}, left{-2};
        std::thread t([&] {
            entered = SM_SyncEnter(primary, 10);
            left = SM_SyncLeave(primary, 10);
        });
        // The pause gives the thread time to reach the barrier, so that an unchanged entered means
        // it is held there and not merely slow to start.
        Plat_SleepNs(100000000);
        EXPECT_EQ(entered.load(), -2) << "passed the barrier alone";
        EXPECT_EQ(SM_SyncEnter(s, 10), 1);
        // By now the thread should have passed the entry and be waiting in SM_SyncLeave, which
        // must hold it until the second participant leaves as well.
        Plat_SleepNs(50000000);
        EXPECT_EQ(entered.load(), 1);
        EXPECT_EQ(left.load(), -2) << "left before the second";
        EXPECT_EQ(SM_SyncLeave(s, 10), 1);
        // The join comes before the check of left, and before the two atomics that the thread
        // refers to go out of scope.
        t.join();
        EXPECT_EQ(left.load(), 1);
    }
    /* off: nobody waits */
    SM_SyncSetMode(primary, 0);
    const int64_t t0 = Plat_MonoTimeNs();
    EXPECT_EQ(SM_SyncEnter(primary, 10), 0);
    EXPECT_EQ(SM_SyncLeave(primary, 10), 0);
    EXPECT_LT(sntest::seconds(t0), 0.5);
    EXPECT_EQ(SM_SyncTrySetMode(primary, 1), 1);
    // The result tells whether the mode changed: 1 when the barrier went from off to on, 0 when it
    // was on already.
    EXPECT_EQ(SM_SyncTrySetMode(primary, 1), 0);
}

TEST_F(SimNetShm, DeadParticipantHoldsTheBarrierForTheTimeOutOnly)
{
    ASSERT_EQ(openPrimary(16, 8, 2), 0);
    ASSERT_EQ(openSecondary("AppID1"), 1);   /* registered, then never comes */
    SM_SetTimeout(primary, 0.3);
    const int64_t t0 = Plat_MonoTimeNs();
    // A time-out argument of 0 falls back to the 0.3 s set on the handle; the two bounds below
    // show that the wait really lasts that long and then ends.
    EXPECT_EQ(SM_SyncEnter(primary, 0), -1);
    EXPECT_GT(sntest::seconds(t0), 0.25);
    EXPECT_LT(sntest::seconds(t0), 3.0);
}

TEST_F(SimNetShm, ElementsAndShareAreaUnderTheLocks)
{
    ASSERT_EQ(openPrimary(SimNet_ShareSize(2), (int)sizeof(tSimNet_SMElm_App), 2), 0);
    tSMHandle* s = nullptr;
    ASSERT_EQ(openSecondary("AppID1", 1, &s), 1);
    std::vector<unsigned char> e0(2164, 0x11), e1(2164, 0x22), all(2 * 2164);
    EXPECT_EQ(SM_SecSetElmByID(primary, e0.data(), 0, 1), 0);
    EXPECT_EQ(SM_SecSetElmByID(s, e1.data(), 1, 1), 0);
    EXPECT_EQ(SM_SecSetElmByID(s, e1.data(), 2, 1), SM_ERR_RANGE);
    // The copy is packed: element 1 starts at byte 2164 of the buffer, without the four extra
    // bytes it has in the region.
    EXPECT_EQ(SM_SecGetAllElms(primary, all.data(), 1), 2);
    EXPECT_EQ(memcmp(all.data(), e0.data(), 2164), 0);
    EXPECT_EQ(memcmp(all.data() + 2164, e1.data(), 2164), 0);
    std::vector<unsigned char> one(2164);
    EXPECT_EQ(SM_SecGetElmByID(s, one.data(), 0), 0);
    EXPECT_EQ(one, e0);
    EXPECT_EQ(SM_SecGetNumElms(s), 2);
    EXPECT_EQ(SM_SecGetElmSize(s), 2164);

    const char msg[] = "state";
    EXPECT_EQ(SM_PrimarySet(primary, msg, sizeof msg, 129, 1), 0);
    char back[sizeof msg] = {};
    EXPECT_EQ(SM_PrimaryGet(s, back, sizeof back, 129, 1), 0);
    EXPECT_STREQ(back, "state");
    // Six bytes from offset 96167 would end at 96173, beyond the share area's 96169.
    EXPECT_EQ(SM_PrimarySet(primary, msg, sizeof msg, 96169 - 2, 1), SM_ERR_RANGE);
    EXPECT_EQ(SM_PrimaryGet(s, back, 8, -1, 1), SM_ERR_RANGE);
}

TEST_F(SimNetShm, StaleObjectsOfACrashedRunAreReplaced)
{
    /* a region of this name as a crashed primary leaves it, with a busy barrier mutex */
    tPlatShm old;
    ASSERT_EQ(Plat_ShmCreate(&old, ("/" + baseName()).c_str(), 100), 0);
    Plat_ShmClose(&old);
    tPlatSem sem = nullptr;
    // A semaphore created with count 0 looks taken. If the new primary used it as it stands,
    // SM_SyncEnter below would run into its two-second time-out instead of returning 1.
    ASSERT_EQ(Plat_SemCreate(&sem, ("/" + baseName() + "_SMSemSLV").c_str(), 0), 0);
    Plat_SemClose(&sem);
    ASSERT_EQ(openPrimary(16, 8, 1), 0);
    // With a count of one the primary fills the barrier alone, so no partner is needed.
    SM_SyncSetCount(primary, 1);
    EXPECT_EQ(SM_SyncEnter(primary, 2), 1);
    EXPECT_EQ(SM_SyncLeave(primary, 2), 1);
}

namespace {
std::atomic<int> termSeen{0};
void onTerm(int)
{
    termSeen++;
}
}  // namespace

TEST_F(SimNetShm, SignalRemovesThePrimarysNamesAndPassesTheSignalOn)
{
    struct sigaction mine{}, before{};
    mine.sa_handler = onTerm;
    sigemptyset(&mine.sa_mask);
    // This handler must be in place before the region is opened, since the open is what remembers
    // the handler to pass the signal on to.
    ASSERT_EQ(sigaction(SIGTERM, &mine, &before), 0);
    termSeen = 0;
    ASSERT_EQ(openPrimary(16, 8, 1), 0);
    // Without this check the later one for an empty list would also pass if the names had never
    // been there.
    ASSERT_FALSE(sntest::shmLeftovers().empty());
    // raise returns only after the handler has run in this thread, so the results can be checked
    // directly afterwards.
    raise(SIGTERM);
    EXPECT_EQ(termSeen.load(), 1);             /* the handler installed before ours ran */
    EXPECT_TRUE(sntest::shmLeftovers().empty());   /* and nothing of the region is left */
    std::vector<unsigned char> e(8, 1);
    EXPECT_EQ(SM_SecSetElmByID(primary, e.data(), 0, 1), 0);   /* the mapping still works */
    SM_CloseHandle(primary);
    primary = nullptr;
    struct sigaction now{};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, onTerm);   /* given back at the last close */
    // Signal handlers belong to the whole process; later tests must not inherit onTerm.
    sigaction(SIGTERM, &before, nullptr);
}
