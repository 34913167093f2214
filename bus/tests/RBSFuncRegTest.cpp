/* The hook and mapping-function registries and the binding of parameter texts. */
#include "bus/rbs/RBS.h"
#include "bus/tests/rbsTestUtil.h"
#include "params/Params.h"

#include <gtest/gtest.h>

using namespace rbstest;

namespace {

// Two functions that differ in address. The tests compare pointers and never use the return
// values.
int fnA(tRBS*, void*, tRBSBinding*) { return 1; }
int fnB(tRBS*, void*, tRBSBinding*) { return 2; }
// Converts to the general function type that the registries store. A pointer stored this way must
// be converted back to its real type before it is called.
tRBSFunc F(int (*f)(tRBS*, void*, tRBSBinding*)) { return reinterpret_cast<tRBSFunc>(f); }

} // namespace

// The registries live outside the fixture and outlast a test, so they are emptied on both sides of
// each one. The test below that fills the table counts on starting with no entries.
struct FuncReg : ::testing::Test {
    void SetUp() override { RBS_FuncReg_Cleanup(); }
    void TearDown() override { RBS_FuncReg_Cleanup(); }
};

// Name and kind together form the key. The second registration of f as HookFunc overwrites the
// first, while f as CRCFunc gets an entry of its own. Names are compared with case, so F is not
// found.
TEST_F(FuncReg, RegistrationReplacesSameNameAndKindOnly)
{
    EXPECT_EQ(RBS_HookFunc_Register("f", RBS_HK_HookFunc, F(fnA)), 0);
    EXPECT_EQ(RBS_HookFunc_Register("f", RBS_HK_HookFunc, F(fnB)), 0);
    EXPECT_EQ(RBS_HookFunc_Register("f", RBS_HK_CRCFunc, F(fnA)), 0);
    EXPECT_EQ(RBS_HookFunc_Find("f", RBS_HK_HookFunc), F(fnB));
    EXPECT_EQ(RBS_HookFunc_Find("f", RBS_HK_CRCFunc), F(fnA));
    EXPECT_EQ(RBS_HookFunc_Find("F", RBS_HK_CRCFunc), nullptr);
    // A null name asks for the first entry of the kind, here the replaced f with fnB. With no
    // entry of that kind the result is null.
    EXPECT_EQ(RBS_HookFunc_Find(nullptr, RBS_HK_HookFunc), F(fnB));
    EXPECT_EQ(RBS_HookFunc_Find(nullptr, RBS_HK_RxHook), nullptr);
    EXPECT_EQ(RBS_HookFunc_Register(nullptr, 1, F(fnA)), -1);

    // The two entries named f already take two places, and the refused null name took none.
    // Starting at 2 therefore fills the table exactly.
    for (int i = 2; i < RBS_FUNCREG_SIZE; i++)
        ASSERT_EQ(RBS_HookFunc_Register(("g" + std::to_string(i)).c_str(), 1, F(fnA)), 0) << i;
    EXPECT_EQ(RBS_HookFunc_Register("one-too-many", 1, F(fnA)), -1);   /* the 101st */
    EXPECT_EQ(RBS_HookFunc_Find("one-too-many", 1), nullptr);
    EXPECT_EQ(RBS_HookFunc_Register("g50", 1, F(fnB)), 0);   /* replacing still works when full */

    /* The module's initialisation empties the hooks but keeps the mapping functions. */
    ASSERT_EQ(RBS_MapFunc_Register("crc", RBS_MK_CRC, F(fnA)), 0);
    // Clearing the hooks must not cost the mapping functions, so crc is registered before the call
    // and looked up after it.
    RBS_HookFunc_Clear();
    EXPECT_EQ(RBS_HookFunc_Find("f", RBS_HK_HookFunc), nullptr);
    EXPECT_EQ(RBS_MapFunc_Find("crc", RBS_MK_CRC), F(fnA));
    EXPECT_EQ(RBS_MapFunc_Find("crc", RBS_MK_RollCnt), nullptr);
}

TEST_F(FuncReg, BindingTexts)
{
    RBS_HookFunc_Register("first", RBS_HK_HookFunc, F(fnA));
    RBS_HookFunc_Register("f", RBS_HK_HookFunc, F(fnB));
    int o1, o2;
    // The first word is the name and the rest are integers in C notation: 0x10 gives 16 and 010
    // gives 8. Reading stops at the first text that is no number, such as x, and after four
    // arguments. A blank text binds the first function registered for the kind, which is why
    // "first" is registered ahead of f.
    struct { const char* text; tRBSFunc want; std::vector<int> args; } rows[] = {
        {"f 0x10 -2 7", F(fnB), {16, -2, 7}},
        {"f  1 2 3 4 5", F(fnB), {1, 2, 3, 4}},
        {"f 010 x", F(fnB), {8, 0}},
        {"", F(fnA), {}},
        {"   ", F(fnA), {}},
    };
    for (auto& r : rows) {
        tRBSBinding b{};
        // A count other than zero beforehand shows that binding sets it anew, also to 0 for the
        // blank texts.
        b.nArgs = 3;
        EXPECT_EQ(RBS_HookFunc_Bind(r.text, RBS_HK_HookFunc, &b, &o1, &o2), r.want) << r.text;
        EXPECT_EQ(std::vector<int>(b.args, b.args + b.nArgs), r.args) << r.text;
        EXPECT_EQ(b.owner1, &o1);
        EXPECT_EQ(b.owner2, &o2);
    }
    // A failed lookup must leave the binding as it was, so the count is preset to 2 and the owners
    // stay null.
    tRBSBinding untouched{};
    untouched.nArgs = 2;
    EXPECT_EQ(RBS_HookFunc_Bind("nope 1", RBS_HK_HookFunc, &untouched, &o1, &o2), nullptr);
    EXPECT_EQ(untouched.nArgs, 2);
    EXPECT_EQ(untouched.owner1, nullptr);
    /* The card and CAN registries find nothing until their layers exist. */
    EXPECT_EQ(RBS_CardFunc_Bind("f", RBS_HK_HookFunc, &untouched, &o1, &o2), nullptr);
    EXPECT_EQ(RBS_CANFunc_Bind("f", RBS_HK_HookFunc, &untouched, &o1, &o2), nullptr);
}

TEST_F(FuncReg, BindingFromAParameterKey)
{
    RBS_HookFunc_Register("crc16", RBS_HK_CRCFunc, F(fnA));
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "Tx.E1.P1.CRCFunc", "crc16 3 4");
    InfoSetString(inf, "Tx.E1.P2.CRCFunc", "crc32 1 2");
    tRBS rbs{};
    rbs.nr = 3;
    tRBSHook cell{};
    LogCapture log;

    // Prefix and name are joined to the key Tx.E1.P1.CRCFunc. Its value "crc16 3 4" gives the
    // function name and two arguments.
    RBS_Func_BindParam(inf, &rbs, "Tx.E1.P1.", "CRCFunc", RBS_REG_Hook, RBS_HK_CRCFunc, &cell.func, &cell.bind,
                       &rbs, nullptr);
    EXPECT_EQ(cell.func, F(fnA));
    EXPECT_EQ(std::vector<int>(cell.bind.args, cell.bind.args + cell.bind.nArgs), (std::vector<int>{3, 4}));

    /* The prefix without its point gets one; a missing key changes nothing and says nothing. */
    RBS_Func_BindParam(inf, &rbs, "Tx.E1.P9", "CRCFunc", RBS_REG_Hook, RBS_HK_CRCFunc, &cell.func, &cell.bind,
                       &rbs, nullptr);
    // The function is still the one bound by the first call.
    EXPECT_EQ(cell.func, F(fnA));
    EXPECT_EQ(log.own.size(), 0u);

    /* An unregistered name clears the cell with one warning that carries the whole text. */
    RBS_Func_BindParam(inf, &rbs, "Tx.E1.P2", "CRCFunc", RBS_REG_Hook, RBS_HK_CRCFunc, &cell.func, &cell.bind,
                       &rbs, nullptr);
    EXPECT_EQ(cell.func, nullptr);
    EXPECT_EQ(log.count(1, "RBS 3: Hook function crc32 1 2 not registered"), 1);
    EXPECT_EQ(log.own.size(), 1u);

    /* Through the card's registry even a registered name ends in the warning. */
    cell.func = F(fnB);
    // With a null name the prefix is taken as the complete key. The cell was set to fnB just
    // before, so the null afterwards proves that the failed binding cleared it.
    RBS_Func_BindParam(inf, &rbs, "Tx.E1.P1.CRCFunc", nullptr, RBS_REG_Card, RBS_HK_CRCFunc, &cell.func,
                       &cell.bind, &rbs, nullptr);
    EXPECT_EQ(cell.func, nullptr);
    EXPECT_EQ(log.count(1, "Hook function crc16 3 4 not registered"), 1);
    InfoDestroy(inf);
}
