/*
 * Tests the expression compiler and evaluator: a text is compiled to a UDF, evaluated against live
 * variables and deleted. Names are found in the data dictionary, where the fixture declares its
 * own members, so an assignment inside an expression shows up in a C++ variable. Some tests add a
 * name resolver, which answers with an absolute address or with an offset into a frame passed at
 * evaluation. The last three tests compile the same calculation in two ways and compare the
 * results, since the faster forms must not change a value.
 */
#include "quantities/RTExpr.h"
#include "quantities/DDict.h"
#include "quantities/rtexprInt.h"
#include "core/Core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The dictionary entries point at the members of the fixture object. GoogleTest builds a new
// object for each test, so changed values do not carry over, but dictionary, cycle state and hooks
// are global and have to be reset in SetUp.
class RTExprTest : public ::testing::Test {
protected:
    double carV = 20, a = 2, b = 3, meas3 = 5;
    float  f = 0.5f;

    void SetUp() override
    {
        Log_Reset();
        DDict_Init();
        RTExpr_ResetTestRun();
        // Without this, hooks set by an earlier test would still be called.
        RTExpr_SetManJumpHook(nullptr, nullptr);
        DDefDouble(nullptr, "Car.v", "m/s", &carV, DVA_VC);
        DDefDouble(nullptr, "A", "", &a, DVA_None);
        DDefDouble(nullptr, "B", "", &b, DVA_None);
        DDefDouble(nullptr, "Meas[3]", "", &meas3, DVA_IO_In);
        DDefFloat(nullptr, "F", "", &f, DVA_None);
    }
    void TearDown() override
    {
        // The entries hold addresses of this object's members, so they have to go before the
        // object does.
        DDict_Cleanup();
        Log_Reset();
    }

    /* Compiles, evaluates once and deletes. */
    double eval(const char* text)
    {
        // EXPECT is used because ASSERT cannot return from a function with a result. After a
        // failed compilation u is null, which UDF_Eval reports as an error and UDF_Delete accepts,
        // so the test fails with a message instead of crashing.
        UDF* u = nullptr;
        EXPECT_EQ(UDF_Compile(&u, text, "Test"), 0) << text << "\n" << Log_MemoryText();
        double v = -999;
        EXPECT_EQ(UDF_Eval(u, &v), 0) << text;
        UDF_Delete(u);
        return v;
    }

    // Searches what was logged since the last Log_Reset, so an old message can still match if a
    // test does not reset in between.
    static bool logHas(const std::string& s) { return std::string(Log_MemoryText()).find(s) != std::string::npos; }
};

TEST_F(RTExprTest, TableOfExpressions)
{
    const double pi = std::acos(-1.0);
    struct Case {
        const char* text;
        double      value;
    };
    // Many rows are chosen so that a wrong grouping changes the value. '1 || 0 && 0' is 1 because
    // && binds tighter; grouped from the left it would be 0. '10 - 4 - 3' is 3 and not 9, and '-7
    // % 3' keeps the sign of the left operand. With several statements the last one gives the
    // value, and empty ones are skipped, so '1;;2;' is 2.
    const Case cases[] = {
        /* precedence and associativity */
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 4 - 3", 3},
        {"24 / 4 / 3", 2},
        {"2 * 3 % 4", 2},
        {"-2 * 3", -6},
        {"-A * B", -6},
        {"-(A) - -B", 1},
        {"7 % 3", 1},
        {"-7 % 3", -1},
        {"1 + 2 < 4", 1},
        {"1 < 2 == 1", 1},
        {"1 || 0 && 0", 1},
        {"!0 + 1", 2},
        {"0 ? 1 : 0 ? 2 : 3", 3},
        {"1 ? 2 : 3 + 4", 2},
        {"A > 1 ? 10 : 20", 10},
        /* comparisons and logic */
        {"1 < 2", 1},
        {"2 <= 2", 1},
        {"3 > 4", 0},
        {"A >= B", 0},
        {"A == 2", 1},
        {"A != 2", 0},
        {"!A", 0},
        {"!!A", 1},
        {"0 || 0", 0},
        {"A && B", 1},
        {"A && 0", 0},
        {"0 || B", 1},
        /* functions */
        {"abs(-3)", 3},
        {"sqrt(16)", 4},
        {"sin(0) + cos(0) + tan(0)", 1},
        {"asin(1)", pi / 2},
        {"acos(1)", 0},
        {"atan(1)", pi / 4},
        {"atan2(1, 1)", pi / 4},
        {"exp(0) + log(1)", 1},
        {"log10(1000)", 3},
        {"pow(2, 10)", 1024},
        {"min(A, B) * 10 + max(A, B)", 23},
        {"floor(-1.5) + ceil(1.2)", 0},
        {"round(2.5)", 3},
        {"sign(-0.5) + sign(0) * 10", -1},
        /* numbers, names, statements */
        {"1.5e2 + .5 + 2E-1", 150.7},
        {"Car.v * 3.6", 72},
        {"Meas[3] + 1", 6},
        {"F * 4", 2},
        {"1;;2;", 2},
        {"1 +\n 2", 3},
        {"(A = 5) + 1; A * 2", 10},
    };
    for (const Case& c : cases) {
        // The last row assigns to A, so each row starts again from 2 and the rows can be
        // reordered.
        a = 2;
        EXPECT_NEAR(eval(c.text), c.value, 1e-12) << c.text;
    }
    EXPECT_EQ(Log_nError.load(), 0);
}

TEST_F(RTExprTest, AssignmentToEveryTypeUsesTheDictionaryConversion)
{
    struct Case {
        int         type;
        const char* text;
        double      stored;
    };
    // Storing into an integer rounds first and then limits to the range of the type: 41.6 becomes
    // 42, 40000 in a short 32767, and -128.6 rounds to -129 and ends at -128. Negative values in
    // unsigned types become 0, and so does NaN.
    const Case cases[] = {
        {DDT_Double, "Q = 1e300", 1e300},  {DDT_Float, "Q = 0.25", 0.25},     {DDT_LLong, "Q = -3e12", -3e12},
        {DDT_ULLong, "Q = -5", 0},         {DDT_Int, "Q = 41.6", 42},         {DDT_Int, "Q = 0/0", 0},
        {DDT_UInt, "Q = 4294967296", 4294967295.0},                           {DDT_Short, "Q = 40000", 32767},
        {DDT_UShort, "Q = 65535.4", 65535}, {DDT_Char, "Q = -128.6", -128},   {DDT_UChar, "Q = 300", 255},
    };
    for (const Case& c : cases) {
        // Eight aligned bytes are enough for every type in the table, so one buffer serves all of
        // them.
        alignas(8) unsigned char var[8] = {};
        tDDictEntry* e = DDefAny(nullptr, DDictTypeName(c.type), "", c.type, var, DVA_None, 0, 0, 0);
        ASSERT_NE(e, nullptr);
        // The entry is named after its type, which keeps the names apart. Skipping the first
        // character of 'Q = 41.6' and putting the entry's name in front gives the real statement.
        std::string text = std::string(e->Name) + (c.text + 1);   /* "Q" stands for the quantity */
        /* the value of an assignment is what the quantity holds afterwards */
        EXPECT_DOUBLE_EQ(eval(text.c_str()), c.stored) << text;
        EXPECT_DOUBLE_EQ(DDictRead(e), c.stored) << text;
    }
    signed char ch = 0;
    DDefChar(nullptr, "Ch", "", &ch, DVA_None);
    // Assignment groups from the right, and its value is what was stored: Ch limits 200 to 127, so
    // A receives 127 and not 200.
    EXPECT_EQ(eval("A = Ch = 200"), 127);
    EXPECT_EQ(a, 127);
    EXPECT_EQ(ch, 127);
}

TEST_F(RTExprTest, RunTimeFaultsGiveIeeeValues)
{
    EXPECT_TRUE(std::isinf(eval("1 / 0")));
    EXPECT_TRUE(std::isnan(eval("0 / 0")));
    EXPECT_TRUE(std::isnan(eval("5 % 0")));
    EXPECT_TRUE(std::isnan(eval("sqrt(-1)")));
    EXPECT_TRUE(std::isinf(eval("log(0)")));
    EXPECT_EQ(eval("0/0 ? 1 : 2"), 1);   /* NaN counts as true, as in C */

    double v = 0;
    EXPECT_NE(UDF_Eval(nullptr, &v), 0);
    // The invalid pointer shows that the compiler itself sets the result to null. An empty text is
    // a success without a program, so a return of 0 does not mean that there is something to
    // evaluate.
    UDF* u = reinterpret_cast<UDF*>(1);
    EXPECT_EQ(UDF_Compile(&u, nullptr, "Null"), 0);
    EXPECT_EQ(u, nullptr);
    u = reinterpret_cast<UDF*>(1);
    EXPECT_EQ(UDF_Compile(&u, " ;\n ", "Blank"), 0);
    EXPECT_EQ(u, nullptr);
    const char* const comments[] = {"# nothing", "   ", nullptr};
    u = reinterpret_cast<UDF*>(1);
    EXPECT_EQ(UDF_CompileLines(&u, comments, "Comments"), 0);
    EXPECT_EQ(u, nullptr);
    UDF_Delete(nullptr);

    // The result pointer may be null when only the effect of the assignment is wanted.
    ASSERT_EQ(UDF_Compile(&u, "A = 7", "NoOut"), 0);
    EXPECT_EQ(UDF_Eval(u, nullptr), 0);
    EXPECT_EQ(a, 7);
    UDF_Delete(u);
}

TEST_F(RTExprTest, SyntaxErrorsNameTheExpressionAndThePosition)
{
    double ro = 1;
    DDefFlags(DDefDouble(nullptr, "RO.q", "", &ro, DVA_None), DDICT_FLAG_RDONLY);
    // The message expected for this text names column 101, so 100 open parentheses are accepted
    // and the next one is refused. The limit stops the nesting before all 300 are read.
    const std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
    struct Case {
        std::string text;
        const char* msg;
    };
    // Columns count from 1, and an unexpected end is reported one past the last character: '1 +'
    // has three characters, so column 4. Errors about a call or an assignment point at the name,
    // as in 'A = 1; RO.q = 1', where RO.q starts at column 8.
    const Case cases[] = {
        {"1 +", "line 1, column 4: unexpected end of expression"},
        {"(1 + 2", "line 1, column 7: ')' expected before end of expression"},
        {"1 2", "line 1, column 3: ';' expected before '2'"},
        {"foo(1)", "line 1, column 1: unknown function 'foo'"},
        {"min(1)", "line 1, column 1: 'min' takes 2 arguments"},
        {"A + 3 = 4", "line 1, column 1: the left side of '=' must be a quantity name"},
        {"A $ B", "line 1, column 3: unexpected character '$'"},
        {"1.2.3", "line 1, column 1: bad number '1.2.3'"},
        {"2x", "line 1, column 1: bad number '2x'"},
        {"\"abc\"", "line 1, column 1: a text is allowed only as the argument of ManJump"},
        {"ManJump(\"x)", "line 1, column 9: text without closing '\"'"},
        {"T = 1", "line 1, column 1: 'T' is not writable"},
        {"A = 1; RO.q = 1", "line 1, column 8: quantity 'RO.q' is read-only"},
        {deep, "line 1, column 101: expression too deeply nested"},
    };
    int nErr = 0;
    for (const Case& c : cases) {
        UDF* u = reinterpret_cast<UDF*>(1);
        EXPECT_LT(UDF_Compile(&u, c.text.c_str(), "Man 3, cmd line 2"), 0) << c.text;
        EXPECT_EQ(u, nullptr);
        // Each failed compilation logs exactly one error, so parsing stops at the first fault and
        // no follow-up messages appear.
        EXPECT_EQ(Log_nError.load(), ++nErr);
        EXPECT_TRUE(logHas(std::string("RTExpr 'Man 3, cmd line 2', ") + c.msg)) << c.text << "\n"
                                                                                << Log_MemoryText();
    }
    EXPECT_EQ(ro, 1);

    /* without a name the text names the expression; lines count as the caller numbers them */
    UDF* u = nullptr;
    EXPECT_LT(UDF_Compile(&u, "Car.v >", nullptr), 0);
    EXPECT_TRUE(logHas("RTExpr 'Car.v >', line 1, column 8: unexpected end of expression"));
    const char* const lines[] = {"A = 1", "# set B", "", "B = (2", nullptr};
    EXPECT_LT(UDF_CompileLines(&u, lines, "Block"), 0);
    EXPECT_TRUE(logHas("RTExpr 'Block', line 4, column 7: ')' expected before end of line"));
    // Both 'A = 1; RO.q = 1' and this block start with a valid assignment to A, yet A keeps its
    // value: a compilation that fails runs nothing.
    EXPECT_EQ(a, 2);
}

TEST_F(RTExprTest, LinesAreStatements)
{
    // The list ends with a null pointer. Later lines see what earlier ones stored: A = 10 makes B
    // = 20, and the last line gives 30.
    const char* const lines[] = {"A = 10", "# comment", "   ", "B = A * 2", "A + B", nullptr};
    UDF* u = nullptr;
    ASSERT_EQ(UDF_CompileLines(&u, lines, "ManeuverCmds"), 0);
    double v = 0;
    EXPECT_EQ(UDF_Eval(u, &v), 0);
    EXPECT_EQ(v, 30);
    EXPECT_EQ(b, 20);
    UDF_Delete(u);
}

TEST_F(RTExprTest, PlaceholdersFollowTheLaterDeclaration)
{
    const int nBefore = DDict_Count();
    UDF* bad = nullptr;
    // Ghost.q is met before the syntax error, so its placeholder already exists by then and has to
    // be taken back.
    EXPECT_LT(UDF_Compile(&bad, "Ghost.q + (", "Bad"), 0);
    EXPECT_EQ(DDict_Count(), nBefore);   /* a failed compilation leaves no placeholder */

    UDF* rd = nullptr;
    UDF* wr = nullptr;
    // An unknown name is not an error at compile time. It gets a placeholder that reads as 0, so
    // the first result is 0 * 2 + 20 = 20, and DDictFind does not show it as a declared quantity.
    ASSERT_EQ(UDF_Compile(&rd, "Late.q * 2 + Car.v", "Reader"), 0);
    ASSERT_EQ(UDF_Compile(&wr, "Late.w = 7", "Writer"), 0);
    EXPECT_EQ(DDictFind("Late.q"), nullptr);
    double v = 0;
    EXPECT_EQ(UDF_Eval(rd, &v), 0);
    EXPECT_EQ(v, 20);
    EXPECT_EQ(UDF_Eval(wr, &v), 0);

    Log_Reset();
    // The check returns the number of open placeholders and logs one warning for each, with the
    // expression that uses it.
    EXPECT_EQ(RTExpr_CheckPlaceholders(), 2);
    EXPECT_TRUE(logHas("RTExpr 'Reader': quantity 'Late.q' is not declared"));
    EXPECT_TRUE(logHas("RTExpr 'Writer': quantity 'Late.w' is not declared"));
    EXPECT_EQ(Log_nWarn.load(), 2);

    /* declared later with another type; then moved to another variable */
    int32_t late = 21;
    int16_t w = 0;
    double carV2 = 1;
    DDefInt(nullptr, "Late.q", "", &late, DVA_None);
    DDefShort(nullptr, "Late.w", "", &w, DVA_None);
    // Declaring Car.v again moves it to another variable. The program compiled earlier has to
    // follow both changes without a new compilation: 21 * 2 + 1 = 43.
    DDefDouble(nullptr, "Car.v", "m/s", &carV2, DVA_VC);
    EXPECT_EQ(UDF_Eval(rd, &v), 0);
    EXPECT_EQ(v, 43);
    EXPECT_EQ(UDF_Eval(wr, &v), 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(RTExpr_CheckPlaceholders(), 0);

    /* a placeholder that turns out read-only is not written */
    UDF* ro = nullptr;
    // When this compiles, nothing says that Late.ro will be read-only, so the refusal has to
    // happen at evaluation. The write is dropped without an error, and the result is the value the
    // quantity keeps.
    ASSERT_EQ(UDF_Compile(&ro, "Late.ro = 5", "RO"), 0);
    double roVar = 1;
    DDefAny(nullptr, "Late.ro", "", DDT_Double, &roVar, DVA_None, DDICT_FLAG_RDONLY, 0, 0);
    EXPECT_EQ(UDF_Eval(ro, &v), 0);
    EXPECT_EQ(roVar, 1);
    EXPECT_EQ(v, 1);

    /* deleted UDFs are no longer checked */
    UDF* never = nullptr;
    // Only this program is counted, since the other placeholders are declared by now. Without a
    // name, the text itself stands for the expression in the message.
    ASSERT_EQ(UDF_Compile(&never, "Never.q", nullptr), 0);
    EXPECT_EQ(RTExpr_CheckPlaceholders(), 1);
    EXPECT_TRUE(logHas("RTExpr 'Never.q': quantity 'Never.q' is not declared"));
    UDF_Delete(never);
    EXPECT_EQ(RTExpr_CheckPlaceholders(), 0);
    UDF_Delete(rd);
    UDF_Delete(wr);
    UDF_Delete(ro);
}

TEST_F(RTExprTest, CycleStateAndFirstTimeHelpers)
{
    // The arguments are manoeuvre number, time and distance: 3 * 100 + 1.5 * 10 + 20 = 335.
    RTExpr_SetCycleState(3, 1.5, 20);
    EXPECT_EQ(eval("ManNo * 100 + T * 10 + Dist"), 335);

    UDF* u = nullptr;
    // The tens digit shows First() and the units digit ManFirst(), so one number tells which of
    // them fired: 11 on the first evaluation, 0 on the next.
    ASSERT_EQ(UDF_Compile(&u, "First() * 10 + ManFirst()", "First"), 0);
    // Captures u by reference, so after the recompilation below the same lambda evaluates the new
    // program.
    auto ev = [&] {
        double v = -1;
        EXPECT_EQ(UDF_Eval(u, &v), 0);
        return v;
    };
    EXPECT_EQ(ev(), 11);
    EXPECT_EQ(ev(), 0);
    RTExpr_SetCycleState(3, 1.6, 21);   /* same manoeuvre */
    EXPECT_EQ(ev(), 0);
    // Only a changed manoeuvre number makes ManFirst() fire again; First() stays 0, hence 1.
    // RTExpr_ResetTestRun renews both and sets ManNo back to -1.
    RTExpr_SetCycleState(4, 1.7, 22);
    EXPECT_EQ(ev(), 1);
    EXPECT_EQ(ev(), 0);
    RTExpr_ResetTestRun();
    EXPECT_EQ(eval("ManNo"), -1);
    EXPECT_EQ(ev(), 11);
    UDF_Delete(u);

    /* every call has its own flag */
    ASSERT_EQ(UDF_Compile(&u, "First() + First()", "Two"), 0);
    // A flag shared by both calls would give 1 + 0 here.
    EXPECT_EQ(ev(), 2);
    EXPECT_EQ(ev(), 0);
    UDF_Delete(u);
}

// Kept outside the test so that the hooks, lambdas without captures, can reach it.
std::vector<std::string> jumps;

TEST_F(RTExprTest, ManJumpCallsTheHooks)
{
    EXPECT_EQ(eval("ManJump(2)"), -2);   /* no manoeuvres yet */
    jumps.clear();
    // The first hook takes a manoeuvre number, the second a text. What a hook returns becomes the
    // value of ManJump, so the different returns 0 and -1 show which one was called.
    RTExpr_SetManJumpHook([](int no) { jumps.push_back("#" + std::to_string(no)); return 0; },
                          [](const char* t) { jumps.push_back(t); return -1; });
    // ManNo is -1 after the reset in SetUp, so the argument is 1.4, and it is rounded to 1 before
    // the call.
    EXPECT_EQ(eval("ManJump(ManNo + 2.4)"), 0);
    EXPECT_EQ(eval("ManJump(\"End\")"), -1);
    EXPECT_EQ(eval("Car.v > 30 && ManJump(\"+1\")"), 0);   /* short circuit: no jump */
    EXPECT_EQ(eval("Car.v > 10 ? ManJump(\"-1\") : 0"), -1);
    // NaN is no manoeuvre number: the result is -1 and no hook is called, so the list below has
    // only three entries.
    EXPECT_EQ(eval("ManJump(0/0)"), -1);
    EXPECT_EQ(jumps, (std::vector<std::string>{"#1", "End", "-1"}));
}

/* ---------------- resolver ---------------- */

struct Frame {
    // One field for each numeric type a frame reference can have. The resolver returns only
    // offsets into this struct; the object itself is passed to UDF_EvalFrame.
    double   d;
    float    f;
    int64_t  i64;
    int32_t  i32;
    int16_t  i16;
    int8_t   i8;
    uint64_t u64;
    uint32_t u32;
    uint16_t u16;
    uint8_t  u8;
};

// Variables reached by a fixed address, with start values that tell them apart in a sum.
struct Abs {
    double  d = 1.25;
    float   f = 2;
    int32_t i32 = 3;
    int16_t i16 = 4;
    int8_t  i8 = 5;
    double  out = 9;
    // Records each name the compiler asked for, in order, with its assigned flag.
    std::vector<std::pair<std::string, int>> asked;
};

// The return value tells the compiler the kind of the reference and thereby which output counts:
// the offset for the IF:: names, the address for the FMU:: names. It is called at compile time,
// once it meets a name, with assigned set for the left side of '='.
int resolve(void* ud, const char* name, int len, int assigned, void** addr, long* off)
{
    Abs* abs = static_cast<Abs*>(ud);
    abs->asked.emplace_back(std::string(name, len), assigned);
    struct Rel {
        const char* n;
        int         kind;
        long        off;
    };
    static const Rel rel[] = {
        {"IF::d", 22, offsetof(Frame, d)},     {"IF::f", 23, offsetof(Frame, f)},
        {"IF::i64", 24, offsetof(Frame, i64)}, {"IF::i32", 25, offsetof(Frame, i32)},
        {"IF::i16", 26, offsetof(Frame, i16)}, {"IF::i8", 27, offsetof(Frame, i8)},
        {"IF::u64", 28, offsetof(Frame, u64)}, {"IF::u32", 29, offsetof(Frame, u32)},
        {"IF::u16", 30, offsetof(Frame, u16)}, {"IF::u8", 31, offsetof(Frame, u8)},
    };
    for (const Rel& r : rel)
        if (strcmp(name, r.n) == 0) {
            *off = r.off;
            return r.kind;
        }
    struct AbsRef {
        const char* n;
        int         kind;
        void*       addr;
    };
    const AbsRef absRefs[] = {{"FMU::d", 2, &abs->d},
                              {"FMU::f", 3, &abs->f},
                              {"FMU::i32", 5, &abs->i32},
                              {"FMU::i16", 6, &abs->i16},
                              {"FMU::i8", 7, &abs->i8}};
    for (const AbsRef& r : absRefs)
        if (strcmp(name, r.n) == 0) {
            *addr = r.addr;
            return r.kind;
        }
    if (strcmp(name, "FMU::out") == 0) {
        *addr = &abs->out;
        // The same name can be read but not assigned: the negative answer makes the compiler
        // report it as not writable.
        return assigned ? -2 : 2;
    }
    // A kind the compiler does not know, to show that it is refused at compile time with a
    // message.
    if (strcmp(name, "Odd") == 0)
        return 13;
    // Leaves the name to the normal lookup. This is how Car.v and ManNo still work in expressions
    // compiled with this resolver.
    return 40;
}

TEST_F(RTExprTest, ResolverReferences)
{
    Abs abs;
    Frame fr{};
    // Worked through: 1.25 * 2 + 2 + 3 + 4 + 5 + 20 = 36.5 goes to the frame as a double, and the
    // second line then reads it back from there and stores it in an int8.
    const char* const lines[] = {"IF::d = FMU::d * 2 + FMU::f + FMU::i32 + FMU::i16 + FMU::i8 + Car.v",
                                 "FMU::i8 = IF::d", nullptr};
    UDF* u = nullptr;
    ASSERT_EQ(UDF_CompileWithResolver(&u, lines, "FMU 'x', OutputUDF", resolve, &abs), 0) << Log_MemoryText();
    // The target of an assignment is resolved before the names on its right side.
    EXPECT_EQ(abs.asked.front(), (std::pair<std::string, int>{"IF::d", 1}));
    EXPECT_EQ(abs.asked[1], (std::pair<std::string, int>{"FMU::d", 0}));
    double v = 0;
    EXPECT_NE(UDF_Eval(u, &v), 0);   /* frame references need a frame */
    EXPECT_EQ(UDF_EvalFrame(u, &v, &fr), 0);
    EXPECT_EQ(fr.d, 2.5 + 2 + 3 + 4 + 5 + 20);
    EXPECT_EQ(abs.i8, 36);   /* 36.5 rounded to even */
    EXPECT_EQ(v, 36);
    UDF_Delete(u);

    /* every frame kind, signed and unsigned limits */
    const char* names[] = {"IF::d", "IF::f", "IF::i64", "IF::i32", "IF::i16", "IF::i8", "IF::u64", "IF::u32", "IF::u16", "IF::u8"};
    for (const char* n : names) {
        for (double in : {200.6, -1.0}) {
            // The second statement reads the field again, so v comes from a real load and not from
            // the value of the assignment.
            std::string text = std::string(n) + " = " + std::to_string(in) + "; " + n + " + 0";
            const char* const l[] = {text.c_str(), nullptr};
            ASSERT_EQ(UDF_CompileWithResolver(&u, l, nullptr, resolve, &abs), 0) << text;
            EXPECT_EQ(UDF_EvalFrame(u, &v, &fr), 0);
            // For 200.6 an int8 is limited to 127 and the other integers round to 201. For -1 the
            // unsigned kinds give 0; n[4] is the first letter after 'IF::', which is 'u' for them.
            // The float kind keeps only float precision.
            double want = strcmp(n, "IF::d") == 0 ? in : strcmp(n, "IF::f") == 0 ? (double)(float)in
                        : strcmp(n, "IF::i8") == 0 && in > 0 ? 127 : in > 0 ? 201 : n[4] == 'u' ? 0 : -1;
            EXPECT_EQ(v, want) << text;
            UDF_Delete(u);
        }
    }
    // The loop ends with -1 for each kind, so the frame still holds that last store.
    EXPECT_EQ(fr.u8, 0);
    EXPECT_EQ(fr.i16, -1);

    /* not writable, unknown kinds; a read of the same name is fine */
    const char* const ro[] = {"FMU::out = 1", nullptr};
    EXPECT_LT(UDF_CompileWithResolver(&u, ro, "FMU 'x', FMUIn.a.Rel", resolve, &abs), 0);
    EXPECT_TRUE(logHas("RTExpr 'FMU 'x', FMUIn.a.Rel', line 1, column 1: 'FMU::out' is not writable"));
    const char* const odd[] = {"Odd + 1", nullptr};
    EXPECT_LT(UDF_CompileWithResolver(&u, odd, "Odd", resolve, &abs), 0);
    EXPECT_TRUE(logHas("'Odd': unknown reference kind 13 from the name resolver"));
    const char* const rd[] = {"FMU::out + ManNo", nullptr};
    ASSERT_EQ(UDF_CompileWithResolver(&u, rd, "Read", resolve, &abs), 0);
    EXPECT_EQ(UDF_Eval(u, &v), 0);   /* no frame references: no frame needed */
    // FMU::out is 9 and ManNo is -1 after the reset, which gives 8.
    EXPECT_EQ(v, 8);
    UDF_Delete(u);
}

/* The fused steps ("q*k", "x + q/k", "q op q") give bit for bit what the plain steps give. The
 * same random expressions are compiled over dictionary quantities (fused) and over the same
 * variables through a resolver (absolute references, which are never fused) and compared. */
double fuseVars[3];

// Maps V0, V1 and V2 to the elements of fuseVars. The digit is used as an index without a check,
// so expressions may contain no other name starting with V. Names with another first letter go to
// the normal lookup.
int plainRefs(void*, const char* name, int, int, void** addr, long*)
{
    if (name[0] != 'V')
        return RTEXPR_REF_Unresolved;
    *addr = &fuseVars[name[1] - '0'];
    return RTEXPR_REF_Double;
}

// Builds a random expression text of limited depth, with '#' where the letter of the variable
// goes. The generator state is passed by reference and starts from a fixed seed, so a failing
// expression comes up again in the next run of the same build.
std::string randomExpr(unsigned& seed, int depth)
{
    auto rnd = [&seed](unsigned n) {
        // Unsigned overflow wraps by definition, as this generator needs. The upper bits are used
        // because the low ones repeat after a short period.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    static const char* const leaves[] = {"#0", "#1", "#2", "0.1", "3", "0.5", "4", "-1.5", "0"};
    static const char* const ops[] = {" + ", " - ", " * ", " / ", " < ", " && ", " || "};
    // Depth 0 always ends in a leaf, which bounds the recursion. Above that one draw in four stops
    // early, so short and long shapes mix.
    if (depth == 0 || rnd(4) == 0)
        return leaves[rnd(9)];
    switch (rnd(8)) {
    case 0: return "(" + randomExpr(seed, depth - 1) + ") ? " + randomExpr(seed, depth - 1) + " : " + randomExpr(seed, depth - 1);
    case 1: return "-(" + randomExpr(seed, depth - 1) + ")";
    case 2: return "(" + randomExpr(seed, depth - 1) + ")";
    // Five of eight draws end here. The operands are joined without parentheses, so the precedence
    // rules regroup the text: '#0 + 3' followed by ' * #1' multiplies 3 and not the sum.
    default: return randomExpr(seed, depth - 1) + ops[rnd(7)] + randomExpr(seed, depth - 1);
    }
}

TEST_F(RTExprTest, FusedStepsAgreeWithThePlainSteps)
{
    double q[3];
    DDefDouble(nullptr, "Q0", "", &q[0], DVA_None);
    DDefDouble(nullptr, "Q1", "", &q[1], DVA_None);
    DDefDouble(nullptr, "Q2", "", &q[2], DVA_None);
    // Chosen to reach the special cases too: the 0 leads to divisions by zero, and 1e300 overflows
    // to infinity when squared.
    const double values[][3] = {{2, 3, 0.7}, {-1.25, 0, 1e300}, {0.1, 0.2, 0.3}};
    unsigned seed = 12345;
    for (int n = 0; n < 2000; n++) {
        std::string shape = randomExpr(seed, 5), fused = shape, plain = shape;
        // Replacing one character by another keeps the length, so a position found in shape fits
        // the two copies: '#0 * 3' becomes 'Q0 * 3' and 'V0 * 3'.
        for (size_t p = shape.find('#'); p != std::string::npos; p = shape.find('#', p + 1)) {
            fused.replace(p, 1, "Q");
            plain.replace(p, 1, "V");
        }
        UDF *uf = nullptr, *up = nullptr;
        const char* const lines[] = {plain.c_str(), nullptr};
        ASSERT_EQ(UDF_Compile(&uf, fused.c_str(), "fused"), 0) << fused;
        ASSERT_EQ(UDF_CompileWithResolver(&up, lines, "plain", plainRefs, nullptr), 0) << plain;
        for (const auto& v : values) {
            for (int i = 0; i < 3; i++)
                q[i] = fuseVars[i] = v[i];
            double a = 0, b = 0;
            ASSERT_EQ(UDF_Eval(uf, &a), 0);
            ASSERT_EQ(UDF_Eval(up, &b), 0);
            // Comparing bytes tells -0.0 from 0.0, which == would not. Two NaN count as equal even
            // if their bits differ.
            ASSERT_TRUE(memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)))
                << fused << " = " << a << ", plain " << b;
        }
        UDF_Delete(uf);
        UDF_Delete(up);
    }
    EXPECT_EQ(Log_nError.load(), 0);
}

/* A comparison with a number is one step: the same truth as against a quantity holding it, for
 * NaN, both zeros and the infinities. */
TEST_F(RTExprTest, ComparisonWithANumberAgreesWithTheTwoOperandForm)
{
    double q[2];
    DDefDouble(nullptr, "Q0", "", &q[0], DVA_None);
    DDefDouble(nullptr, "Q1", "", &q[1], DVA_None);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double xs[] = {nan, -0.0, 0.0, 1.5, 3, -inf, inf};
    // Text and number have to stay equal in each pair: the text is compiled into one program, and
    // the number is put into Q1 for the other.
    const std::pair<const char*, double> ks[] = {{"0", 0.0}, {"1.5", 1.5}, {"3", 3.0}, {"1e308", 1e308}};
    for (const char* op : {"<", "<=", ">", ">=", "==", "!="}) {
        for (const auto& [kText, k] : ks) {
            UDF *withK = nullptr, *withQ = nullptr;
            ASSERT_EQ(UDF_Compile(&withK, (std::string("Q0 ") + op + " " + kText).c_str(), "k"), 0);
            ASSERT_EQ(UDF_Compile(&withQ, (std::string("Q0 ") + op + " Q1").c_str(), "q"), 0);
            for (double x : xs) {
                q[0] = x;
                q[1] = k;
                // Different start values, so two results left unwritten would not pass as equal.
                double a = -1, b = -2;
                ASSERT_EQ(UDF_Eval(withK, &a), 0);
                ASSERT_EQ(UDF_Eval(withQ, &b), 0);
                EXPECT_EQ(a, b) << x << " " << op << " " << kText;
            }
            UDF_Delete(withK);
            UDF_Delete(withQ);
        }
    }
}

/* A program of one value runs without the stack: every kind of first and later step gives the
 * bits, and writes the quantity, as the stack machine does with the same statement after
 * another one, for NaN, both zeros, the infinities and integer quantities. */
TEST_F(RTExprTest, OneValueProgramsAgreeWithTheStackMachine)
{
    double q[3] = {};
    int32_t qi = 0;
    DDefDouble(nullptr, "Q0", "", &q[0], DVA_None);
    DDefDouble(nullptr, "Q1", "", &q[1], DVA_None);
    DDefDouble(nullptr, "Q2", "", &q[2], DVA_None);
    DDefInt(nullptr, "QI", "", &qi, DVA_None);
    // The distance is -0.0 so that the shape 'Dist' also shows whether the sign of a zero
    // survives.
    RTExpr_SetCycleState(4, 2.5, -0.0);
    const char* const shapes[] = {
        "2.5", "Q0", "V0", "ManNo", "T", "Dist", "Q0 * 3", "Q0 / 3", "Q0 + Q1", "Q0 - Q1", "Q0 * Q1", "Q0 / Q1",
        "Q2 = Q0", "QI = Q0 * 1.5", "V1 = Q0 - Q1", "-Q0", "!Q0", "!(Q0 / Q1)", "Q0 * 3 + Q1", "Q0 * 3 - Q1",
        "Q0 * 3 * Q1", "Q0 * 3 / Q1", "Q0 + 3", "Q0 - 3", "Q0 / Q1 * 3", "Q0 * Q1 / 3", "sqrt(Q0)", "1 + Q0 * 2",
        "1 - Q0 * 2", "1 + Q0 / 2", "1 - Q0 / 2", "Q0 < 1.5", "Q0 <= 0", "Q0 > 0", "Q0 >= 0", "Q0 == 0",
        "Q0 != 0", "Q2 = -Q0 * 2 + Q1 > 1", "Q0 && Q1", "Q0 + Q1 + Q0 * 2 - Q1 / 4"};
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double xs[] = {nan, -0.0, 0.0, 1.5, -inf, 1e308, 3};
    int nOne = 0;
    for (const char* shape : shapes) {
        // The leading '0; ' does not change the result, but it makes a second value, which rules
        // out the form without the stack.
        const std::string two = std::string("0; ") + shape;
        const char* const l1[] = {shape, nullptr};
        const char* const l2[] = {two.c_str(), nullptr};
        UDF *one = nullptr, *stack = nullptr;
        ASSERT_EQ(UDF_CompileWithResolver(&one, l1, "one", plainRefs, nullptr), 0) << shape;
        ASSERT_EQ(UDF_CompileWithResolver(&stack, l2, "stack", plainRefs, nullptr), 0) << shape;
        EXPECT_FALSE(stack->OneValue) << shape;
        nOne += one->OneValue;
        for (double x : xs) {
            for (double y : {-0.0, 2.0, nan}) {
                double got[5], want[5];
                // Some shapes write Q2, QI or V1, so both passes have to start from the same
                // values; otherwise the second would see what the first stored.
                for (int pass = 0; pass < 2; pass++) {
                    q[0] = fuseVars[0] = x;
                    q[1] = fuseVars[1] = y;
                    q[2] = fuseVars[2] = 7;
                    qi = 9;
                    double* r = pass ? want : got;
                    ASSERT_EQ(UDF_Eval(pass ? stack : one, &r[0]), 0) << shape;
                    // Next to the result, the variables a shape may write are compared, and Q0,
                    // which has to stay unchanged.
                    r[1] = q[2];
                    r[2] = qi;
                    r[3] = fuseVars[1];
                    r[4] = q[0];
                }
                // Stricter than the test of the fused steps: here the bits of a NaN have to match
                // as well.
                EXPECT_EQ(memcmp(got, want, sizeof got), 0) << shape << " with " << x << ", " << y;
            }
        }
        UDF_Delete(one);
        UDF_Delete(stack);
    }
    // Of the 40 shapes at least 35 have to take the short form. Without this bound the test would
    // still pass if none did, by comparing the stack machine with itself.
    EXPECT_GE(nOne, 35);   /* all but the logic, which jumps */
    EXPECT_EQ(Log_nError.load(), 0);
}

} // namespace
