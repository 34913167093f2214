#include "base/KSThread.h"
#include "base/Log.h"
#include "base/Model.h"
#include "base/Utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::pair<int, int>> gActions;

class ErrClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log_Reset();
        gActions.clear();
        ErrClass_SetActionHook([](int ec, int action) { gActions.emplace_back(ec, action); });
    }
    void TearDown() override
    {
        ErrClass_SetActionHook(nullptr);
        Log_Reset();
    }
};

TEST_F(ErrClassTest, Defaults)
{
    struct Case {
        int ec;
        int action;
        int limit;
        const char* text;
    };
    const Case cases[] = {
        {EC_General, EA_Abort, 3, "General"},
        {EC_Init, EA_Abort, 3, "Initialization"},
        {EC_Sim, EA_Abort, 3, "Simulation"},
        {EC_CycleTime, EA_Warn, 100, "CycleTime"},
        {EC_TrailerArtAngle, EA_Abort, 3, "Trailer Articulation Angle"},
        {EC_GPUSensor, EA_Abort, 3, "GPUSensor"},
    };
    for (const auto& c : cases) {
        const tErrClass* cls = ErrClass_Get(c.ec);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->Action, c.action) << c.text;
        EXPECT_EQ(cls->WarnLimit, c.limit) << c.text;
        EXPECT_DOUBLE_EQ(cls->WarnInterval, 5.0);
        EXPECT_STREQ(cls->Text, c.text);
    }
    EXPECT_EQ(ErrClass_Get(EC_nClasses), nullptr);
    EXPECT_EQ(ErrClass_Get(-1), nullptr);
}

TEST_F(ErrClassTest, WarningLimitBecomesTooManyWarnings)
{
    for (int i = 0; i < 6; i++)
        LogWarnF(EC_Sim, "w%d", i);
    std::string mem = Log_MemoryText();
    EXPECT_EQ(mem, "WARNING\t\tw0\nWARNING\t\tw1\nWARNING\t\tw2\nERROR\t\tToo many warnings\n");
    EXPECT_EQ(Log_nError.load(), 1);
    ASSERT_EQ(gActions.size(), 1u);
    EXPECT_EQ(gActions[0], std::make_pair((int)EC_Sim, (int)EA_Abort));
}

/* Notes (misspelt keys, fallbacks) are warnings the limit does not count: however many, the
 * models' own warnings keep their limit, and the fourth of those is still "Too many warnings". */
TEST_F(ErrClassTest, NotesGoPastTheWarningLimit)
{
    for (int i = 0; i < 5; i++)
        LogWarnNoteF(EC_Init, "n%d", i);
    for (int i = 0; i < 4; i++)
        LogWarnF(EC_Init, "w%d", i);
    LogWarnNoteF(EC_Init, "n5");
    EXPECT_EQ(Log_MemoryText(), std::string("WARNING\t\tn0\nWARNING\t\tn1\nWARNING\t\tn2\nWARNING\t\tn3\n"
                                            "WARNING\t\tn4\nWARNING\t\tw0\nWARNING\t\tw1\nWARNING\t\tw2\n"
                                            "ERROR\t\tToo many warnings\nWARNING\t\tn5\n"));
    EXPECT_EQ(Log_nWarn.load(), 9);
    EXPECT_EQ(Log_nError.load(), 1);
    ASSERT_EQ(gActions.size(), 1u);
    EXPECT_EQ(gActions[0], std::make_pair((int)EC_Init, (int)EA_Abort));
}

TEST_F(ErrClassTest, UndefinedClassIsMappedToGeneral)
{
    LogErrF(42, "boom");
    std::string mem = Log_MemoryText();
    EXPECT_EQ(mem, "WARNING\t\tUndefined error class 42 mapped to EC_General\nERROR\t\tboom\n");
    ASSERT_EQ(gActions.size(), 1u);
    EXPECT_EQ(gActions[0].first, EC_General);
}

TEST_F(ErrClassTest, ActionsDecideHowAnErrorIsLogged)
{
    ErrClass_SetAction(EC_Sim, EA_Warn);
    ErrClass_SetAction(EC_HWIO, EA_Ignore);
    ErrClass_SetAction(EC_Init, EA_Abort10);
    LogErrF(EC_Sim, "as warning");
    LogErrF(EC_HWIO, "as info");
    LogErrF(EC_Init, "late abort");
    EXPECT_EQ(std::string(Log_MemoryText()), "WARNING\t\tas warning\n\t\tas info\nERROR\t\tlate abort\n");
    EXPECT_EQ(Log_nWarn.load(), 1);
    EXPECT_EQ(Log_nError.load(), 1);
    ASSERT_EQ(gActions.size(), 1u);
    EXPECT_EQ(gActions[0], std::make_pair((int)EC_Init, (int)EA_Abort10));
    EXPECT_EQ(ErrClass_ActionDelay(EA_Abort10), 10.0);
}

TEST_F(ErrClassTest, ActionNamesRoundTrip)
{
    for (int a = 0; a < EA_nActions; a++)
        EXPECT_EQ(ErrClass_ActionFromName(ErrClass_ActionName(a)), a);
    EXPECT_EQ(ErrClass_ActionFromName("explode"), -1);
    EXPECT_EQ(ErrClass_SetAction(EC_General, EA_nActions), -1);
}

} // namespace
