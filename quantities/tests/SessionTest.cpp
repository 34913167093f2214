#include "quantities/Session.h"
#include "core/Core.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class SessionTest : public ::testing::Test {
protected:
    double t = 0, out0 = 0, out1 = 0, bad = 0;
    tInfo* tr = nullptr;

    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        DDefDouble(nullptr, "Time", "s", &t, DVA_None);
        DDefDouble(nullptr, "UserOut_00", "", &out0, DVA_IO_Out);
        DDefDouble(nullptr, "UserOut_01", "", &out1, DVA_IO_Out);
        DDefDouble(nullptr, "Bad", "", &bad, DVA_None);
        tr = InfoCreate();
    }
    void TearDown() override
    {
        Session_Cleanup();
        Audit_Delete();
        InfoDestroy(tr);
        DDict_Cleanup();
        unsetenv("KS_BIGAUDIT");
        Log_Reset();
    }
};

TEST_F(SessionTest, ScriptsRunEveryCycleInTheirPhase)
{
    const char* in[] = {"# in phase", "UserOut_00 = Time*2", nullptr};
    InfoSetText(tr, "Session.In", in);
    InfoSetString(tr, "Session.Out", "UserOut_01 = UserOut_01 + 1");
    ASSERT_EQ(Session_New(tr), 0);
    for (int i = 1; i <= 3; i++) {
        t = i * 0.5;
        Session_In();
        EXPECT_DOUBLE_EQ(out0, t * 2);
        Session_Out();
    }
    EXPECT_DOUBLE_EQ(out1, 3);
    ASSERT_EQ(Session_AddCmd(SESSION_OUT, "UserOut_01 = 100"), 0);
    Session_Out();
    EXPECT_DOUBLE_EQ(out1, 100);
    EXPECT_EQ(Session_AddCmd(SESSION_IN, "UserOut_00 = ("), -1);
    EXPECT_EQ(Session_AddCmd(7, "UserOut_00 = 1"), -1);
    Session_Delete();
    Session_In();
    Session_Out();
    EXPECT_DOUBLE_EQ(out1, 100);   /* nothing runs after the end */
}

/* an empty phase is passed without its lock: a command added to it later must still run, and a
 * new test run without commands must drop the old ones */
TEST_F(SessionTest, EmptyPhaseTakesCommandsAddedLater)
{
    InfoSetString(tr, "Session.In", "UserOut_00 = UserOut_00 + 1");
    ASSERT_EQ(Session_New(tr), 0);
    Session_Out();
    EXPECT_DOUBLE_EQ(out1, 0);
    ASSERT_EQ(Session_AddCmd(SESSION_OUT, "UserOut_01 = UserOut_01 + 1"), 0);
    Session_Out();
    Session_Out();
    EXPECT_DOUBLE_EQ(out1, 2);
    Session_In();
    EXPECT_DOUBLE_EQ(out0, 1);
    tInfo* none = InfoCreate();
    ASSERT_EQ(Session_New(none), 0);
    InfoDestroy(none);
    Session_In();
    Session_Out();
    EXPECT_DOUBLE_EQ(out0, 1);
    EXPECT_DOUBLE_EQ(out1, 2);
    ASSERT_EQ(Session_AddCmd(SESSION_IN, "UserOut_00 = 7"), 0);
    Session_In();
    EXPECT_DOUBLE_EQ(out0, 7);
}

/* a tool's commands arrive from another thread while the phase runs, outside the lock */
TEST_F(SessionTest, CommandsFromAnotherThreadJoinTheRunningPhase)
{
    ASSERT_EQ(Session_New(tr), 0);
    std::atomic<bool> done{false};
    std::thread tool([&] {
        for (int i = 0; i < 20; i++)
            EXPECT_EQ(Session_AddCmd(SESSION_OUT, "UserOut_01 = UserOut_01 + 1"), 0);
        done = true;
    });
    while (!done)
        Session_Out();
    tool.join();
    out1 = 0;
    Session_Out();
    EXPECT_DOUBLE_EQ(out1, 20);
}

TEST_F(SessionTest, AuditsWarnOnceAndTheBigAuditFindsNaN)
{
    InfoSetString(tr, "Audit.0.Cond", "UserOut_00 < 10");
    InfoSetString(tr, "Audit.0.Text", "UserOut_00 too large");
    setenv("KS_BIGAUDIT", "1", 1);
    ASSERT_EQ(Audit_New(tr), 0);
    Audit_Out();
    EXPECT_EQ(Audit_nFailed(), 0);
    out0 = 12;
    bad = NAN;
    Audit_Out();
    Audit_Out();
    EXPECT_EQ(Audit_nFailed(), 2);
    std::string log = Log_MemoryText();
    EXPECT_NE(log.find("Audit failed at T=0: UserOut_00 too large"), std::string::npos) << log;
    EXPECT_NE(log.find("quantity 'Bad' is nan"), std::string::npos) << log;

    /* Declared during the run and sorted in front of the others: it is checked too, and the
     * reports already made stay with their quantities. */
    double late = INFINITY;
    DDefDouble(nullptr, "AAA.Late", "", &late, DVA_None);
    Audit_Out();
    Audit_Out();
    EXPECT_EQ(Audit_nFailed(), 3);
    log = Log_MemoryText();
    EXPECT_NE(log.find("quantity 'AAA.Late' is inf"), std::string::npos) << log;
    EXPECT_EQ(log.find("quantity 'Bad' is nan"), log.rfind("quantity 'Bad' is nan")) << log;
    DDefDouble(nullptr, "AAA.Late", "", &bad, DVA_None);   /* parked before its variable goes */
}

/* The big audit reads every quantity while its run lasts; audits of named quantities read those. */
TEST_F(SessionTest, BigAuditCountsEveryQuantityAsRead)
{
    InfoSetString(tr, "Audit.0.Cond", "UserOut_00 < 10");
    ASSERT_EQ(Audit_New(tr), 0);
    EXPECT_EQ(DDictIsRead("UserOut_00"), 1);
    EXPECT_EQ(DDictIsRead("UserOut_01"), 0);
    setenv("KS_BIGAUDIT", "1", 1);
    ASSERT_EQ(Audit_New(tr), 0);
    EXPECT_EQ(DDictIsRead("UserOut_01"), 1);
    ASSERT_EQ(Audit_New(tr), 0);   /* a new start ends the old run's reading first */
    Audit_Delete();
    EXPECT_EQ(DDictIsRead("UserOut_01"), 0);
    EXPECT_EQ(DDictIsRead("UserOut_00"), 1);

    /* so does the end's dump of every value ("DumpDDict" in the start-up file) */
    unsetenv("KS_BIGAUDIT");
    tInfo* startup = InfoCreate();
    InfoSetString(startup, "DumpDDict", "1");
    tInfo* const before = SimCore.StartupInf;
    SimCore.StartupInf = startup;
    ASSERT_EQ(Audit_New(tr), 0);
    EXPECT_EQ(DDictIsRead("UserOut_01"), 1);
    Audit_Delete();
    EXPECT_EQ(DDictIsRead("UserOut_01"), 0);
    SimCore.StartupInf = before;
    InfoDestroy(startup);
}

} // namespace
