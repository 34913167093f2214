/*
 * Checks how command lines of a manoeuvre are compiled and run. DrivMan_CompileCmds turns lines
 * into records with a kind, a text, triggers and a condition; DrivMan_CmdsCalc then runs those
 * that are due, and their effects are read from global state such as DrivMan, drivMan.List.iJump
 * and the DVA jobs. The tests share five manoeuvre records and a log text caught by a hook, since
 * some failures show in the log alone. Commands must be freed before a test compiles the same
 * manoeuvre again. A derived fixture adds a collecting result file and counts the records that
 * storage commands save.
 */
#include "maneuver/DrivMan.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "quantities/DStore.h"
#include "quantities/DVA.h"
#include "quantities/RTExpr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

std::string cmdLogText;

int cmdLogHook(int, const char* line)
{
    cmdLogText += line;
    return 1;
}

double cmdTestA, cmdTestV;

/* A manoeuvre list of five records (numbers 0..4) with the labels "Begin" and "End". */
class DrivManCmd : public ::testing::Test {
protected:
    // The dictionary is set up before quantities are declared in it. The state is Simulate because
    // jumps and front-end messages are refused in Idle.
    void SetUp() override
    {
        Model_Init();
        DDict_Init();
        FMU_Cleanup();
        FMU_Init();
        ErrClass_ResetDefaults();   /* the warnings here must not reach the warning limit */
        oldHook = Log_SetHook(cmdLogHook);
        cmdLogText.clear();
        ASSERT_EQ(UserDriver_Init(), 0);
        ASSERT_EQ(UserDriver_DeclQuants(), 0);
        DDefDouble(nullptr, "CmdT.a", "", &cmdTestA, DVA_None);
        DDefDouble(nullptr, "CmdT.v", "", &cmdTestV, DVA_None);
        cmdTestA = cmdTestV = 0;
        savedState = SimCore.State;
        SimCore.State = SCState_Simulate;
        mans.assign(5, tDrivManManeuver{});
        for (int i = 0; i < 5; i++)
            mans[(size_t)i].No = i;
        labels[0] = {"Begin", 0};
        labels[1] = {"End", 4};
        auto& l = drivMan.List;
        // The list holds a raw pointer into the vector, so mans must not grow or be reassigned
        // while a test runs.
        l.Man = mans.data();
        l.nMan = l.nManAlloc = 5;
        l.iMan = 0;
        l.iJump = -1;
        l.First = 0;
        l.DebugMask = 0;
        drivMan.Use.Label = labels;
        drivMan.Use.nLabel = 2;
    }
    // Commands are freed while their records still exist. List and Use point into members of this
    // fixture, so they are emptied before UserDriver_Cleanup, and DVA jobs are released before the
    // dictionary goes.
    void TearDown() override
    {
        for (auto& m : mans)
            DrivMan_FreeCmds(&m);
        drivMan.List = {};
        drivMan.Use = {};
        DVA_ReleaseAll();
        SimCore.State = savedState;
        SimCore.DStore.SaveCmdUsed = 0;
        UserDriver_Cleanup();
        FMU_Cleanup();
        Log_SetHook(oldHook);
        ErrClass_ResetDefaults();
        DDict_Cleanup();
        Model_Cleanup();
    }
    // Takes the lines by value, as DrivMan_CompileCmds gets writable strings in an array closed by
    // a null pointer. The strings die on return, so a compiled record must not point into them.
    int compile(int man, std::vector<std::string> lines)
    {
        std::vector<char*> p;
        for (auto& s : lines)
            p.push_back(s.data());
        p.push_back(nullptr);
        return DrivMan_CompileCmds(&mans[(size_t)man], p.data());
    }
    // An Eval/Exec block has no text, and a std::string must not be built from a null pointer.
    std::string text(int man, int i) { return mans[(size_t)man].Cmds[i].Text ? mans[(size_t)man].Cmds[i].Text : ""; }

    std::vector<tDrivManManeuver> mans;
    tDrivManLabel labels[2];
    tSCState savedState{};
    tLogHook oldHook = nullptr;
};

// The kind and text are compared when nCmds is above 0. An empty log means that the error counter
// must not move; other lines may still be logged.
struct CompileCase {
    std::vector<std::string> lines;
    int result;
    int nCmds;
    int kind;            /* of the first command */
    std::string text;    /* of the first command */
    std::string log;     /* expected in the log; "" none */
};

// There are two ways to fail. A malformed command, or an unknown one of the Log, DVA or DStore
// group, returns -1 and drops what was compiled before it. Any other unknown word is logged and
// ends the compilation, but the result is 0 and the earlier commands stay.
TEST_F(DrivManCmd, CompilesTheCommandWordsIntoStoredTexts)
{
    // 200 characters is the longest name accepted; one more is refused as too long.
    const std::string longName(200, 'q');
    // A DVAwr text is w, the name, a mode number and four numbers. Abs 1.5 0.3 becomes 0 1.5 1 0.3
    // 0: the given numbers take the first and third place, and 1 and 0 are filled in. Without a
    // mode word Abs applies, and 0x10 is stored as 16. DStoreSave 2 gets 1e+06 for its missing
    // second number.
    const CompileCase cases[] = {
        {{"Time=2 Dist=30 Log \"x\""}, 0, 1, 2, "Lx", ""},
        {{"LogWrnS \"careful \"now\"\""}, 0, 1, 2, "Wcareful \"now\"", ""},
        {{"LogErrS \"bad\""}, 0, 1, 2, "Ebad", ""},
        {{"LogFoo \"x\""}, -1, 0, 0, "", "Man 3: Unknown Log command 'LogFoo \"x\"'"},
        {{"Log x"}, -1, 0, 0, "", "Man 3: Log cmd syntax error"},
        {{"DMjmp +1"}, 0, 1, 3, "+1", ""},
        {{"Jump End"}, 0, 1, 3, "End", ""},
        {{"Log \"a\"", "Jump"}, -1, 0, 0, "", "Man 3: command syntax error 'Jump'"},
        {{"ExtInp file enable"}, 0, 1, 4, "f 3", ""},
        {{"ExtInp file"}, -1, 0, 0, "", "Man 3: Incomplete command 'ExtInp file'"},
        {{"ExtInp files wait"}, -1, 0, 0, "", "Man 3: Bad/missing argument for 'ExtInp files wait'"},
        {{"DVAwr DM.Gas Abs 1.5 0.3"}, 0, 1, 5, "w DM.Gas 0 1.5 1 0.3 0", ""},
        {{"DVAwr DM.Gas 1.5 0.3"}, 0, 1, 5, "w DM.Gas 0 1.5 1 0.3 0", ""},
        {{"DVAwr DM.GearNo Off 2 0x10"}, 0, 1, 5, "w DM.GearNo 1 2 1 16 0", ""},
        {{"DVAwr DM.Gas AbsRamp for 2 0.4 0.5"}, 0, 1, 5, "w DM.Gas 4 2 0 0.4 0.5", ""},
        {{"DVAwr DM.Gas FacOffRamp -1 0.5 0.1 1 # ramp"}, 0, 1, 5, "w DM.Gas 7 -1 0.5 0.1 1", ""},
        {{"DVAwr DM.Gas Fac 1 half"}, -1, 0, 0, "", "Man 3: Incomplete DVA command"},
        {{"DVAwr DM.Gas Bogus 1 2"}, -1, 0, 0, "", "Man 3: Bad DVA mode 'Bogus'"},
        {{"DVAwr DM.Gas Abs 1"}, -1, 0, 0, "", "Man 3: Incomplete DVA command 'DVAwr DM.Gas Abs 1'"},
        {{"DVAwr DM.Gas Abs 1 2 3"}, -1, 0, 0, "", "Man 3: Too many arguments for DVA command"},
        {{"DVAwr " + longName + " Abs 1 2"}, 0, 1, 5, "w " + longName + " 0 1 1 2 0", ""},
        {{"DVAwr " + longName + "q Abs 1 2"}, -1, 0, 0, "", "too long"},
        {{"DVArel DM.Gas"}, 0, 1, 5, "c DM.Gas", ""},
        {{"DVArel"}, -1, 0, 0, "", "Man 3: Incomplete DVA command 'DVArel'"},
        {{"DVAread DM.Gas"}, -1, 0, 0, "", "Man 3: Unknown DVA command 'DVAread DM.Gas'"},
        {{"DStoreSave 0 0"}, 0, 0, 0, "", ""},
        {{"DStoreSave 2"}, 0, 1, 6, "Save 2 1e+06", ""},
        {{"DStoreAbort"}, 0, 1, 6, "Abort", ""},
        {{"DStoreKeep"}, -1, 0, 0, "", "Man 3: Unknown command 'DStoreKeep'"},
        {{"FST 1", "# note", "", "   "}, 0, 0, 0, "", ""},
        {{"Kl15=1"}, 0, 1, 8, "Kl15 1", ""},
        {{"Engine=0"}, 0, 1, 8, "Engine 0", ""},
        {{"Key on"}, 0, 1, 8, "Key on", ""},
        {{"VhclOp=user3"}, 0, 1, 8, "VhclOp=user3", ""},
        {{"SelectorCtrl=-1"}, 0, 1, 8, "SCtrl -1", ""},
        {{"Debug Cmd"}, 0, 1, 8, "Debug Cmd", ""},
        {{"Key=ign"}, 0, 0, 0, "", "Man 3: Unknown command 'Key=ign'"},
        /* an unknown word stops the compilation; what came before stays */
        {{"Key=on", "Time=1 Honk", "Log \"after\""}, 0, 1, 8, "Key=on", "Man 3: Unknown command 'Time=1 Honk'"},
        {{"VhclOp=fly"}, 0, 0, 0, "", "Man 3: Unknown command 'VhclOp=fly'"},
        {{"Time=3"}, 0, 0, 0, "", ""},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        cmdLogText.clear();
        const int nErr = Log_nError;
        EXPECT_EQ(compile(3, c.lines), c.result);
        ASSERT_EQ(mans[3].nCmds, c.nCmds) << cmdLogText;
        if (c.nCmds > 0) {
            EXPECT_EQ(mans[3].Cmds[0].Kind, c.kind);
            EXPECT_EQ(text(3, 0), c.text);
        }
        if (c.log.empty())
            EXPECT_EQ(Log_nError, nErr) << cmdLogText;
        else
            EXPECT_NE(cmdLogText.find(c.log), std::string::npos) << cmdLogText;
        DrivMan_FreeCmds(&mans[3]);
    }
    // Compiling alone sets this, as nothing in this test runs a command.
    EXPECT_EQ(SimCore.DStore.SaveCmdUsed, 1);

    /* the parsers as road markers use them, with the number -1 */
    char* out = nullptr;
    // The text comes back in memory that the caller must release with free; on failure the pointer
    // is null.
    EXPECT_EQ(DrivMan_ParseLogCmd(-1, "LogWrnS \"m\"", &out), 1);
    EXPECT_STREQ(out, "Wm");
    std::free(out);
    EXPECT_EQ(DrivMan_ParseLogCmd(-1, "Lo", &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(cmdLogText.find("Man -1: Unknown Log command 'Lo'"), std::string::npos);
}

// -1 stands for a trigger that is not set. The Log command with neither trigger nor condition gets
// time 0, so it is due from the start, while Dist=5 alone keeps time -1. Neighbouring Eval and
// Exec lines merge into one block, which is why seven lines give six commands.
TEST_F(DrivManCmd, TriggersConditionsAndBlocks)
{
    ASSERT_EQ(compile(1, {"Time=2 Dist=30 Log \"x\"", "Dist=5 Key=on", "Time==1.5 Key off", "Log \"now\"",
                          "[CmdT.v>3] DMjmp +1", "Eval CmdT.a = CmdT.a + 1", "Exec CmdT.a = CmdT.a * 2"}),
              0);
    ASSERT_EQ(mans[1].nCmds, 6);
    const struct {
        double t, s;
    } trig[] = {{2, 30}, {-1, 5}, {1.5, -1}, {0, -1}, {-1, -1}, {-1, -1}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(mans[1].Cmds[i].TTrigger, trig[i].t) << i;
        EXPECT_EQ(mans[1].Cmds[i].STrigger, trig[i].s) << i;
    }
    EXPECT_NE(mans[1].Cmds[4].Cond, nullptr);
    EXPECT_EQ(mans[1].Cmds[5].Kind, 1);
    EXPECT_EQ(mans[1].Cmds[5].Text, nullptr);
}

// Time and distance are alternatives: at 1.5 s the 30 m are reached and x is logged, though 2 s
// have not passed. At 2.5 s it is not logged again, because Done is set. The block keeps Done at 0
// and so runs on each call.
TEST_F(DrivManCmd, CommandsRunOnceWhenDueAndBlocksEveryCycle)
{
    drivMan.List.iMan = 1;
    ASSERT_EQ(compile(1, {"Time=2 Dist=30 Log \"x\"", "[DM.ManTime>3] DMjmp +1", "Eval CmdT.a = CmdT.a + 1",
                          "Exec CmdT.a = CmdT.a * 2"}),
              0);
    tDrivManManeuver& m = mans[1];
    auto count = [](const std::string& s) {
        size_t n = 0;
        for (size_t at = 0; (at = cmdLogText.find(s, at)) != std::string::npos; at++)
            n++;
        return n;
    };
    /* the first of 2 s or 30 m */
    const struct {
        double t, s;
        size_t logged;
    } steps[] = {{0.001, 0, 0}, {1, 29.9, 0}, {1.5, 30, 1}, {2.5, 40, 1}};
    for (const auto& st : steps) {
        m.Time = st.t;
        m.Dist = st.s;
        DrivMan_CmdsCalc(&m);
        EXPECT_EQ(count("\t\tx\n"), st.logged) << st.t;
    }
    /* the block ran in each of the four cycles: ((((0+1)*2+1)*2+1)*2+1)*2 */
    EXPECT_EQ(cmdTestA, 30);
    EXPECT_EQ(drivMan.List.iJump, -1);
    // The condition looks at DM.ManTime, not at m.Time, which is still 2.5. The jump +1 counts
    // from iMan 1 and gives 2.
    DrivMan.ManTime = 3.001;
    DrivMan_CmdsCalc(&m);
    EXPECT_EQ(drivMan.List.iJump, 2);
    EXPECT_EQ(m.Cmds[1].Done, 1);
    EXPECT_EQ(m.Cmds[2].Done, 0);

    /* the time trigger alone, reached within the rounding of a summed-up time */
    m.Cmds[0].Done = 0;
    m.Time = 0;
    m.Dist = 0;
    // 0.001 has no exact binary form, so 2000 additions can end just beside 2. A strict comparison
    // could fire one cycle late.
    for (int i = 0; i < 2000; i++)
        m.Time += 0.001;
    cmdLogText.clear();
    DrivMan_CmdsCalc(&m);
    EXPECT_EQ(count("\t\tx\n"), 1u);
}

// The switches are set back before each command, so the table shows its effect. Kl15=1 turns the
// key to 3; Kl15=0 turns it to 0 and asks for state 1. VhclOp=keep switches the operator on and
// leaves the target alone, and disable switches it off.
TEST_F(DrivManCmd, CarriesOutSwitchesDvaAndStorage)
{
    const struct {
        std::vector<std::string> lines;
        int opBefore, operatorActive;
        uint32_t key, trg;
        int sst, selector;
    } cases[] = {
        {{"Kl15=1"}, 0, 0, 3, 0, 1, 0},
        {{"Kl15=0"}, 1, 1, 0, 1, 1, 0},
        {{"Kl50=1"}, 0, 0, 4, 0, 1, 0},
        {{"Key=acc"}, 0, 0, 2, 0, 1, 0},
        {{"Key starter"}, 0, 0, 4, 0, 1, 0},
        {{"SST=1"}, 0, 0, 0, 0, 1, 0},
        {{"Engine=0"}, 0, 0, 0, 0, 0, 0},
        {{"SelectorCtrl=-9"}, 0, 0, 0, 0, 1, -9},
        {{"VhclOp=drive"}, 0, 1, 0, 4, 1, 0},
        {{"VhclOp user2"}, 0, 1, 0, 7, 1, 0},
        {{"VhclOp=keep"}, 0, 1, 0, 0, 1, 0},
        {{"VhclOp=disable"}, 1, 0, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        DrivMan.Key = 0;
        DrivMan.SST = 1;
        DrivMan.OperationState_trg = 0;
        DrivMan.SelectorCtrl = 0;
        DrivMan.OperatorActive = c.opBefore;
        ASSERT_EQ(compile(2, c.lines), 0);
        DrivMan_CmdsCalc(&mans[2]);
        EXPECT_EQ(DrivMan.OperatorActive, c.operatorActive);
        EXPECT_EQ(DrivMan.Key, c.key);
        EXPECT_EQ(DrivMan.OperationState_trg, c.trg);
        EXPECT_EQ(DrivMan.SST, c.sst);
        EXPECT_EQ(DrivMan.SelectorCtrl, c.selector);
        DrivMan_FreeCmds(&mans[2]);
    }

    /* DVA and storage commands are done whatever their result (no storage file here) */
    ASSERT_EQ(compile(2, {"DVAwr DM.Gas Abs 1.5 0.3", "DStoreSave 1 2", "DVAwr Nowhere.x Abs 1 1"}), 0);
    // Done is set even where a command fails, as for the unknown Nowhere.x, so it is not tried
    // again in later cycles. The write to DM.Gas leaves the one DVA job, which DVArel then
    // removes.
    DrivMan_CmdsCalc(&mans[2]);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(mans[2].Cmds[i].Done, 1) << i;
    EXPECT_EQ(DVA_nJobs(), 1);
    ASSERT_EQ(compile(3, {"DVArel DM.Gas"}), 0);
    DrivMan_CmdsCalc(&mans[3]);
    EXPECT_EQ(DVA_nJobs(), 0);

    /* a name of the full 200 characters is read back whole */
    const std::string longName(200, 'n');
    // No such quantity exists, so the call fails. The message must still show the whole name,
    // which a shorter read buffer would cut off.
    EXPECT_LT(DrivMan_ExecDVACmd(("w " + longName + " 0 1 1 2 0").c_str(), 2), 0);
    EXPECT_NE(cmdLogText.find(longName), std::string::npos);
}

// Targets are limited to the indices 0 to 4. A plain number counts from First: with First 1,
// target 2 gives index 3. A number with a plus counts from iMan, so +1 leads from 2 to 3.
// +99999999999 does not fit an int and must still end at 4 instead of wrapping. An unknown label
// gives -1 and leaves iJump alone.
TEST_F(DrivManCmd, JumpsAreLimitedAndTheLaterOneWins)
{
    const struct {
        int first, cur;
        const char* target;
        int result, jump;
    } cases[] = {
        {0, 1, "3", 0, 3},       {1, 1, "2", 0, 3},    {0, 2, "-5", 0, 0}, {0, 2, "+1", 0, 3},
        {0, 2, "+99999999999", 0, 4}, {0, 2, "99", 0, 4}, {1, 0, "End", 0, 4}, {0, 1, "Nope", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        drivMan.List.First = c.first;
        drivMan.List.iMan = c.cur;
        drivMan.List.iJump = -1;
        EXPECT_EQ(DrivMan_Jump(c.target), c.result);
        EXPECT_EQ(drivMan.List.iJump, c.jump);
    }
    EXPECT_NE(cmdLogText.find("Jump to undefined label 'Nope'"), std::string::npos);

    drivMan.List.First = 0;
    drivMan.List.iJump = -1;
    EXPECT_EQ(DrivMan_JumpToMan(-3), 0);
    EXPECT_EQ(drivMan.List.iJump, 0);
    EXPECT_EQ(DrivMan_JumpToMan(42), 0);
    EXPECT_EQ(drivMan.List.iJump, 4);

    /* ManJump of the expressions reaches the jump operations */
    UDF* u = nullptr;
    ASSERT_EQ(UDF_Compile(&u, "ManJump(2)", "cmdtest"), 0);
    EXPECT_EQ(UDF_Eval(u, nullptr), 0);
    EXPECT_EQ(drivMan.List.iJump, 2);
    UDF_Delete(u);

    /* two jump commands due in one cycle: the later one wins */
    drivMan.List.iJump = -1;
    ASSERT_EQ(compile(0, {"DMjmp 3", "Jump 1"}), 0);
    DrivMan_CmdsCalc(&mans[0]);
    EXPECT_EQ(drivMan.List.iJump, 1);

    SimCore.State = SCState_Idle;
    drivMan.List.iJump = -1;
    EXPECT_EQ(DrivMan_Jump("+1"), -2);
    EXPECT_EQ(DrivMan_JumpToMan(1), -2);
    EXPECT_EQ(drivMan.List.iJump, -1);
    /* a failing jump command logs its target */
    mans[0].Cmds[0].Done = 0;
    // Jump 1 is still marked done, so the message below can come only from DMjmp 3.
    DrivMan_CmdsCalc(&mans[0]);
    EXPECT_NE(cmdLogText.find("Man 0: bad jump to 3"), std::string::npos);
}

/* A message in a buffer of exactly its length, so that any write beyond it is caught. */
std::vector<char> dmMsg(const char* tag, std::initializer_list<std::string> parts, size_t len = 0)
{
    // The tag sits in a field of eight bytes filled up with NULs, so it must not be longer than
    // that.
    std::vector<char> m(8, '\0');
    std::memcpy(m.data(), tag, std::strlen(tag));
    for (const std::string& p : parts)
        m.insert(m.end(), p.begin(), p.end());
    if (len)
        m.resize(len, ' ');
    return m;
}

// A DMsmc message holds the tag field, eight bytes with the jump flag, then the target and the
// command lines, separated by NULs. Comment and empty lines fall away. In the literals the s
// suffix keeps the embedded NULs; a digit right after \0 would be read as part of the escape.
TEST_F(DrivManCmd, FrontEndMessagesJumpAndReplaceCommands)
{
    // A vector may reserve more than it holds, which could hide a write past the end, so the
    // message is copied to a heap block of its exact size.
    auto handle = [](const std::vector<char>& m) {
        auto heap = std::make_unique<char[]>(m.size());
        std::memcpy(heap.get(), m.data(), m.size());
        return DrivMan_HandleMsg(heap.get(), (int)m.size());
    };
    // -1 says that the message is not one of this handler's. The whole tag must match, so DMjmpX
    // is refused as well.
    EXPECT_EQ(handle(dmMsg("Stop", {})), -1);
    EXPECT_EQ(handle(dmMsg("DMjmpX", {"1"})), -1);
    EXPECT_EQ(handle(dmMsg("DMabc", {"1"})), -1);

    ASSERT_EQ(compile(3, {"Log \"old\""}), 0);
    /* flag 0: the commands of a later manoeuvre are replaced, no jump */
    EXPECT_EQ(handle(dmMsg("DMsmc", {std::string(8, '\0'), "3\0Log \"new\"\0# c\0\0  Key=on\0"s})), 0);
    ASSERT_EQ(mans[3].nCmds, 2);
    EXPECT_EQ(text(3, 0), "Lnew");
    EXPECT_EQ(text(3, 1), "Key=on");
    EXPECT_EQ(drivMan.List.iJump, -1);
    /* flag set and a label: replaced and pending */
    EXPECT_EQ(handle(dmMsg("DMsmc", {"\1\0\0\0\0\0\0\0"s, "End\0DMjmp 0"s})), 0);
    // The new commands are stored but not run: iJump becomes 4 from the flag and the label, not 0
    // from the DMjmp 0 inside.
    ASSERT_EQ(mans[4].nCmds, 1);
    EXPECT_EQ(drivMan.List.iJump, 4);
    EXPECT_EQ(handle(dmMsg("DMsmc", {std::string(8, '\0'), "Nope\0Log \"x\"\0"s})), 0);
    EXPECT_NE(cmdLogText.find("DrivMan: Label 'Nope' doesn't exist"), std::string::npos);
    EXPECT_EQ(handle(dmMsg("DMsmc", {std::string(8, '\0'), "9\0Log \"x\"\0"s})), 0);

    /* more than 99 lines: the first 99 are taken */
    std::string many;
    for (int i = 0; i < 120; i++)
        many += "Key=on" + std::string(1, '\0');
    EXPECT_EQ(handle(dmMsg("DMsmc", {std::string(8, '\0'), "2" + std::string(1, '\0') + many})), 0);
    // The message has its own limit on lines, one below the 100 commands that a manoeuvre takes
    // when compiled directly.
    EXPECT_EQ(mans[2].nCmds, 99);
    EXPECT_NE(cmdLogText.find("YUX msg 'DMsmc': Too many commands"), std::string::npos);

    /* "DMjmp" and a full 16384-byte message without a NUL at its end */
    drivMan.List.iMan = 1;
    EXPECT_EQ(handle(dmMsg("DMjmp", {"+2"}, 16384)), 0);
    EXPECT_EQ(drivMan.List.iJump, 3);
    EXPECT_EQ(handle(dmMsg("DMsmc", {std::string(8, '\0'), "1\0Log \"full\"\0"s}, 16384)), 0);
    EXPECT_EQ(text(1, 0), "Lfull");

    /* outside Simulate, and a bare 5-byte tag, are ignored with a warning */
    cmdLogText.clear();
    // Five bytes are fewer than the tag field holds, so the message is dropped. Its warning is the
    // one for a wrong state, although the state here is still Simulate.
    EXPECT_EQ(handle(std::vector<char>{'D', 'M', 's', 'm', 'c'}), 0);
    ErrClass_ResetDefaults();
    SimCore.State = SCState_Idle;
    drivMan.List.iJump = -1;
    EXPECT_EQ(handle(dmMsg("DMjmp", {"+1"})), 0);
    EXPECT_EQ(drivMan.List.iJump, -1);
    EXPECT_NE(cmdLogText.find("YUX msg 'DMsmc': Ignored, not in state 'Simulate'"), std::string::npos);
    EXPECT_NE(cmdLogText.find("YUX msg 'DMjmp': Ignored, not in state 'Simulate'"), std::string::npos);
}

// Names and numbers are combined bit by bit: 0x10 and RoadMarker (4) give 0x14. 010 is read as
// octal 8, since a decimal 10 would also set bit value 2. The star sets all 16 bits, and an
// unknown name adds nothing.
TEST_F(DrivManCmd, DebugTopics)
{
    const struct {
        const char* topics;
        uint32_t mask;
    } cases[] = {{"Man Cmd", 3}, {"0x10\tRoadMarker", 0x14}, {"ExtInp 010", 8}, {"* Man", 0xffff},
                 {"Other", 0}, {"", 0}};
    for (const auto& c : cases) {
        DrivMan_SetDebug(c.topics);
        EXPECT_EQ(drivMan.List.DebugMask, c.mask) << c.topics;
    }
    EXPECT_NE(cmdLogText.find("DebugMode 0x14"), std::string::npos);
    /* in manoeuvre 0 a Debug command applies at once; later ones when they run */
    ASSERT_EQ(compile(0, {"Debug Cmd Man"}), 0);
    EXPECT_EQ(drivMan.List.DebugMask, 3u);
    DrivMan_FreeCmds(&mans[0]);
    ASSERT_EQ(compile(1, {"Debug RoadMarker"}), 0);
    EXPECT_EQ(drivMan.List.DebugMask, 3u);
    DrivMan_CmdsCalc(&mans[1]);
    EXPECT_EQ(drivMan.List.DebugMask, 4u);
    /* a switch-on at the very start of manoeuvre 0 keeps the operator off at the start */
    DrivMan.Init.OperatorActive = 1;
    ASSERT_EQ(compile(0, {"Dist=1 VhclOp=drive"}), 0);
    // The flag is decided while compiling, before any command runs: with Dist=1 it stays 1,
    // without a trigger it becomes 0.
    EXPECT_EQ(DrivMan.Init.OperatorActive, 1);
    DrivMan_FreeCmds(&mans[0]);
    ASSERT_EQ(compile(0, {"VhclOp=drive"}), 0);
    EXPECT_EQ(DrivMan.Init.OperatorActive, 0);
}

// Too many commands are cut off: 101 lines give 100 commands and result 0. Too long a block is an
// error: 1999 lines make one command, while 2000 return -1 and store nothing.
TEST_F(DrivManCmd, LimitsOfCommandsAndBlocks)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 101; i++)
        lines.push_back("Key=on");
    EXPECT_EQ(compile(1, lines), 0);
    EXPECT_EQ(mans[1].nCmds, 100);
    EXPECT_NE(cmdLogText.find("Man 1: Too many commands"), std::string::npos);

    std::vector<std::string> block(1999, "Eval CmdT.a = CmdT.a + 1");
    EXPECT_EQ(compile(2, block), 0);
    EXPECT_EQ(mans[2].nCmds, 1);
    block.push_back("Exec CmdT.a = 0");
    EXPECT_EQ(compile(3, block), -1);
    EXPECT_EQ(mans[3].nCmds, 0);
    EXPECT_NE(cmdLogText.find("Man 3: Too many (>= 2000) Eval/Exec commands"), std::string::npos);

    /* a block that does not compile frees what was compiled before it */
    EXPECT_EQ(compile(4, {"Key=on", "Eval CmdT.a = (", "Log \"x\""}), -1);
    EXPECT_EQ(mans[4].nCmds, 0);
    EXPECT_NE(cmdLogText.find("Man 4, cmd line 2"), std::string::npos) << cmdLogText;
}

} // namespace

namespace {

/* "DStoreSave" on a result file that collects: the history and follow-up it asks for. */
class DrivManCmdStore : public DrivManCmd {
protected:
    // The base comes first, since Time is declared in its dictionary. The file is set up, started
    // in collect mode and then put into SimCore for the storage commands. In this mode samples are
    // held back and become records when a save asks for them.
    void SetUp() override
    {
        DrivManCmd::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("ks_dmstore_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        DDefDouble(nullptr, "Time", "s", &storeTime, DVA_None);
        savedDeltaT = SimCore.DeltaT;
        // One sample is taken per millisecond, so record counts can be read as milliseconds.
        SimCore.DeltaT = 0.001;
        SimCore.Time = 0;
        std::snprintf(SimCore.Dir.Output, sizeof SimCore.Dir.Output, "%s", dir.c_str());
        std::snprintf(SimCore.TestRun.ResultName, sizeof SimCore.TestRun.ResultName, "Res");
        DStore_Init();
        DStore_SetBufSize(1 << 20);
        f = DStoreCreate();
        tr = InfoCreate();
        InfoSetString(tr, "DStore.Quantities", "CmdT.a");
        InfoSetString(tr, "DStore.Format", "erg");
        ASSERT_EQ(DStoreSetup_FromParams(f, tr, nullptr), 0);
        ASSERT_EQ(DStoreStart(f, DSM_Collect, -1), 0);
        SimCore.DStore.File = f;
    }
    // The shared file pointer is cleared before DStore_Cleanup, and the folder is removed after
    // it. The base comes last because it takes down the dictionary.
    void TearDown() override
    {
        SimCore.DStore.File = nullptr;
        DStore_Cleanup();
        InfoDestroy(tr);
        SimCore.Time = 0;
        SimCore.DeltaT = savedDeltaT;
        SimCore.Dir.Output[0] = SimCore.TestRun.ResultName[0] = '\0';
        std::filesystem::remove_all(dir);
        DrivManCmd::TearDown();
    }
    // The writer is stepped by hand after each sample, so the records are up to date when they are
    // counted. The time is formed from the cycle number instead of being summed up, so no rounding
    // builds up.
    void cycles(int k)
    {
        for (int i = 0; i < k; i++, cycle++) {
            storeTime = SimCore.Time = cycle * 0.001;
            DStore_Sample(storeTime);
            DStore_WriterPass();
        }
    }
    /* the commands run in the model cycle before its sample */
    void runCmds()
    {
        // cycle is the number of the sample still to come, so a save's history ends with the last
        // sample taken and its follow-up starts with the next one.
        SimCore.Time = cycle * 0.001;
        DrivMan_CmdsCalc(&mans[1]);
    }
    int64_t records()
    {
        tDStoreStatus st{};
        DStoreGetStatus(f, &st);
        return st.nRecords;
    }

    std::filesystem::path dir;
    tDStoreFile* f = nullptr;
    tInfo* tr = nullptr;
    double storeTime = 0, savedDeltaT = 0;
    int64_t cycle = 0;
};

// mans[1].Time is set by hand to make one more command due at each step. Of the 3000 samples the
// first save takes the last 2000 and then the 1000 that follow; after DStoreStop 100 samples add
// nothing. Next, 0.0104 s and 0.0051 s round to 10 and 5 ms, which makes 3015. DStoreAbort is not
// reached, as Time stops at 3.
TEST_F(DrivManCmdStore, SaveAsksItsHistoryAndFollowUp)
{
    cycles(3000);
    /* 2 s of history and the default follow-up of 1000000 s: everything from here on */
    ASSERT_EQ(compile(1, {"DStoreSave 2", "Time=1 DStoreStop", "Time=2 DStoreSave 0.0104 0.0051",
                          "Time=3 DStoreSave 0 3000000", "Time=4 DStoreAbort"}),
              0);
    mans[1].Time = 0;
    runCmds();
    cycles(1000);
    EXPECT_EQ(records(), 2000 + 1000);
    mans[1].Time = 1;
    runCmds();
    cycles(100);
    EXPECT_EQ(records(), 3000);
    /* milliseconds rounded: 10 of history, 5 more */
    mans[1].Time = 2;
    runCmds();
    cycles(100);
    EXPECT_EQ(records(), 3000 + 10 + 5);
    /* seconds beyond the milliseconds of an int (the sanitizer build catches a conversion that
     * overflows): still a save that goes on */
    mans[1].Time = 3;
    // The follow-up of 3000000 s is 3e9 ms, above 2147483647, the largest 32-bit int.
    runCmds();
    cycles(50);
    EXPECT_EQ(records(), 3015 + 50);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(mans[1].Cmds[i].Done, 1) << i;
}

} // namespace
