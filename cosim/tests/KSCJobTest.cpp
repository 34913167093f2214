// Cyclic jobs: due cycles, the prepare/done kind, missed cycles and the messages of DoJob.
#include "cosim/simnet/KSCJob.h"
#include "cosim/tests/SimNetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct JobDeleter {
    void operator()(tKSCJob* j) const { KSCJob_Delete(j); }
};
using JobPtr = std::unique_ptr<tKSCJob, JobDeleter>;

JobPtr job(const char* name, uint32_t offset, uint32_t period, int kind)
{
    JobPtr j(KSCJob_New(name));
    EXPECT_EQ(KSCJob_Setup(j.get(), offset, period, kind), KSCJob_Success);
    return j;
}

int runs = 0;
void count(tKSCJob*, void*, int)
{
    runs++;
}

}  // namespace

class KSCJobLog : public sntest::LogCapture {};

TEST(KSCJob, PlainJobIsDueEveryPeriodFromItsOffset)
{
    JobPtr j = job("Sim_Out", 1, 10, KSCJob_KindPlain);
    runs = 0;
    std::vector<uint32_t> due;
    for (uint32_t c = 0; c <= 25; c++)
        if (KSCJob_DoJobQuiet(j.get(), c, 1, count, nullptr) == KSCJob_DoSomething)
            due.push_back(c);
    EXPECT_EQ(due, (std::vector<uint32_t>{1, 11, 21}));
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(KSCJob_GetNextCycle(j.get()), 31);
    EXPECT_EQ(KSCJob_GetLastCycle(j.get()), 21);
    EXPECT_EQ(KSCJob_GetCycle(j.get()), 10);
}

TEST(KSCJob, JobLeftDueIsLateInTheNextCycle)
{
    JobPtr j = job("Sim_Out", 1, 10, KSCJob_KindPlain);
    EXPECT_EQ(KSCJob_DoJobQuiet(j.get(), 1, 1, nullptr, nullptr), KSCJob_DoSomething);
    EXPECT_EQ(KSCJob_DoJobQuiet(j.get(), 11, 0, nullptr, nullptr), KSCJob_DoSomething);   /* not re-armed */
    const int rv = KSCJob_DoJobQuiet(j.get(), 12, 1, nullptr, nullptr);
    EXPECT_EQ(rv, KSCJob_ErrTime);
    EXPECT_STREQ(KSCJob_ResultName(rv), "ErrTime");
    /* marking it done late is refused the same way */
    EXPECT_EQ(KSCJob_SetDone(j.get(), 12), KSCJob_ErrTime);
}

TEST(KSCJob, PreparedJobRunsOnceMarkedDone)
{
    JobPtr j = job("Sim_In", 5, 10, KSCJob_KindPrep);
    EXPECT_EQ(KSCJob_DoJobQuiet(j.get(), 5, 1, nullptr, nullptr), KSCJob_DoNothing);   /* prepared */
    EXPECT_EQ(KSCJob_DoJobQuiet(j.get(), 5, 1, nullptr, nullptr), KSCJob_DoNothing);   /* still waits */
    EXPECT_EQ(KSCJob_PrepSetDone(j.get(), 5), KSCJob_Success);
    EXPECT_EQ(KSCJob_PrepSetDone(j.get(), 5), KSCJob_Error);   /* already due */
    EXPECT_EQ(KSCJob_GetDoneCycle(j.get()), 5);
    EXPECT_EQ(KSCJob_DoJobQuiet(j.get(), 5, 1, nullptr, nullptr), KSCJob_DoSomething);
    EXPECT_EQ(KSCJob_GetNextCycle(j.get()), 15);

    /* the prepare step with done does the same in one call */
    runs = 0;
    EXPECT_EQ(KSCJob_Prep(j.get(), 14, 1, count, nullptr), KSCJob_DoNothing);   /* not due yet */
    EXPECT_EQ(KSCJob_Prep(j.get(), 15, 1, count, nullptr), KSCJob_DoSomething);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(KSCJob_DoJobQuiet(j.get(), 15, 1, nullptr, nullptr), KSCJob_DoSomething);
    EXPECT_EQ(KSCJob_GetNextCycle(j.get()), 25);
    /* the wrong kind */
    JobPtr plain = job("Sim_Out", 0, 10, KSCJob_KindPlain);
    EXPECT_EQ(KSCJob_Prep(plain.get(), 0, 1, nullptr, nullptr), KSCJob_ErrInvalid);
    EXPECT_EQ(KSCJob_PrepSetDone(plain.get(), 0), KSCJob_ErrInvalid);
    EXPECT_EQ(KSCJob_GetDoneCycle(plain.get()), KSCJob_ErrInvalid);
}

TEST(KSCJob, SetUpRefusedLeavesTheJobInvalid)
{
    struct Row {
        uint32_t period;
        int kind;
    } rows[] = {{0, KSCJob_KindPlain}, {10, 3}, {10, KSCJob_KindNone}};
    for (const Row& r : rows) {
        JobPtr j(KSCJob_New("J"));
        EXPECT_EQ(KSCJob_Setup(j.get(), 1, r.period, r.kind), KSCJob_Error);
        EXPECT_EQ(KSCJob_DoJobQuiet(j.get(), 1, 1, nullptr, nullptr), KSCJob_ErrInvalid);
        EXPECT_EQ(KSCJob_GetNextCycle(j.get()), KSCJob_ErrInvalid);
        EXPECT_EQ(KSCJob_SetDone(j.get(), 1), KSCJob_ErrInvalid);
    }
    EXPECT_EQ(KSCJob_New(nullptr), nullptr);
    EXPECT_EQ(KSCJob_Setup(nullptr, 0, 1, 1), KSCJob_Error);
    EXPECT_EQ(KSCJob_GetName(nullptr), nullptr);
    EXPECT_STREQ(KSCJob_ResultName(7), "Unknown");
}

TEST(KSCJob, SetDoneReArmsAPlainJob)
{
    JobPtr j = job("Sim_Out", 0, 10, KSCJob_KindPlain);
    EXPECT_EQ(KSCJob_DoJobQuiet(j.get(), 0, 0, nullptr, nullptr), KSCJob_DoSomething);
    EXPECT_EQ(KSCJob_SetDone(j.get(), 0), KSCJob_Success);
    EXPECT_EQ(KSCJob_GetNextCycle(j.get()), 10);
    EXPECT_EQ(KSCJob_DoJobQuiet(j.get(), 5, 1, nullptr, nullptr), KSCJob_DoNothing);
}

TEST_F(KSCJobLog, DoJobNamesCallerJobAndResult)
{
    JobPtr j = job("Sim_In", 1, 10, KSCJob_KindPrep);
    EXPECT_EQ(DoJob(j.get(), 0, 1, nullptr, nullptr, "SimNet"), KSCJob_OK);
    EXPECT_EQ(DoJob(j.get(), 2, 1, nullptr, nullptr, "SimNet"), KSCJob_Error);
    EXPECT_TRUE(sntest::logged("SimNet: Error on DoJob for Job 'Sim_In'! rv=ErrTime")) << sntest::allLines();
    JobPtr bad(KSCJob_New("Sim_Out"));
    EXPECT_EQ(DoJob(bad.get(), 0, 1, nullptr, nullptr, nullptr), KSCJob_Error);
    EXPECT_TRUE(sntest::logged("KSCJob: Error on DoJob for Job 'Sim_Out'! rv=ErrInvalid")) << sntest::allLines();
    JobPtr plain = job("Sim_Out", 3, 10, KSCJob_KindPlain);
    EXPECT_EQ(DoJob(plain.get(), 3, 1, nullptr, nullptr, "SimNet"), KSCJob_Success);
}
