/* ASAP2 measurements as quantities: names, types, states, storage and name resolution. */
#include "a2lTestUtil.h"

namespace {

using a2ltest::A2LFixture;
using a2ltest::Builder;

// Declares the measurements of a small built project in the data dictionary and checks what comes
// out: names, types, storage and lookup. Each test fills a Builder, calls A2L_DeclQuants, which
// gives the measurements their storage and quantities, and then looks at the result through
// DDictFind or the A2L_Var functions. The order matters, because a variable cannot be found before
// it has been declared.
class A2LQuants : public A2LFixture {};

TEST_F(A2LQuants, ArrayElementsAndPrefix)
{
    Builder b;
    b.meas("v", A2L_DT_UBYTE, -1, 3);
    b.meas("s", A2L_DT_UBYTE, -1, 1);
    char* buf = A2L_DeclQuants(b.P, "XCP.E1.", nullptr);
    EXPECT_STREQ(buf, "XCP.E1.");
    for (const char* n : {"XCP.E1.M.v[0]", "XCP.E1.M.v[1]", "XCP.E1.M.v[2]", "XCP.E1.M.s"})
        EXPECT_NE(DDictFind(n), nullptr) << n;
    // Three elements give the indexes 0 to 2 and no entry under the bare name, while "s" with a
    // single element has only the bare name.
    EXPECT_EQ(DDictFind("XCP.E1.M.v[3]"), nullptr);
    EXPECT_EQ(DDictFind("XCP.E1.M.v"), nullptr);
    tA2LMeasurement& v = b.mod().Measurements[0];
    EXPECT_STREQ(v.QuantName, "XCP.E1.M.v");
    EXPECT_EQ(v.DeclaredCount, 3);
    // The elements lie one after another in one block; for UBYTE, element 1 is one byte in.
    EXPECT_EQ(DDictFind("XCP.E1.M.v[1]")->Addr, static_cast<uint8_t*>(v.ValueStorage) + 1);
    // The number selects the prefix: 0 gives "CCP.", and one without a prefix, here 7, gives names
    // that start with the module.
    EXPECT_STREQ(A2L_DeclQuantsOf(b.P, 0, nullptr), "CCP.");
    EXPECT_NE(DDictFind("CCP.M.s"), nullptr);
    EXPECT_STREQ(A2L_DeclQuantsOf(b.P, 7, nullptr), "");
    EXPECT_NE(DDictFind("M.s"), nullptr);
}

TEST_F(A2LQuants, QuantityTypesAsATable)
{
    Builder b;
    int lin1 = b.linear("lin1", 1, 0);
    int lin2 = b.linear("lin2", 2, -100);
    int lin05 = b.linear("lin05", 0.5, 0);
    // The factor 0.5 would call for a double, as lin05 shows. The expected DDT_Short for sw_none
    // means that a method of this name is not applied.
    int none = b.compu("NO_COMPU_METHOD", A2L_CT_RAT_FUNC, A2L_Straight, 0.5, 0.5);
    int neg = b.compu("neg", A2L_CT_RAT_FUNC, A2L_Straight, -1, 0);
    int str1 = b.compu("str1", A2L_CT_RAT_FUNC, A2L_Straight, 1, 0);
    int hyp = b.compu("hyp", A2L_CT_RAT_FUNC, A2L_Hyperbolic, 100, 0);
    int cnst = b.compu("const", A2L_CT_RAT_FUNC, A2L_Const, 1, 300);
    int tab = b.compu("tab", A2L_CT_TAB_VERB);
    // The expected type is one that holds the converted range. lin2 turns a byte into 2 * 0 - 100
    // = -100 up to 2 * 255 - 100 = 410, which needs a signed short; a factor of 0.5 needs a
    // double; the constant 300 no longer fits a byte. A mask with a single bit, 0x04, gives a
    // quantity with 2 states even though lin2 is set, while the five bits of 0x1F give none.
    struct Case {
        const char* name;
        int         dt, conv;
        uint32_t    mask;
        int         qt, size, states;
    } cases[] = {
        {"ub_lin1", A2L_DT_UBYTE, lin1, 0, DDT_UChar, 1, 0},
        {"ub_lin2", A2L_DT_UBYTE, lin2, 0, DDT_Short, 2, 0},   /* -100 .. 410 */
        {"uw_lin05", A2L_DT_UWORD, lin05, 0, DDT_Double, 8, 0},
        {"sw_none", A2L_DT_SWORD, none, 0, DDT_Short, 2, 0},
        {"ul_str1", A2L_DT_ULONG, str1, 0, DDT_UInt, 4, 0},
        {"f32", A2L_DT_FLOAT32_IEEE, lin1, 0, DDT_Float, 4, 0},
        {"f64", A2L_DT_FLOAT64_IEEE, -1, 0, DDT_Double, 8, 0},
        {"ub_neg", A2L_DT_UBYTE, neg, 0, DDT_Short, 2, 0},   /* -255 .. 0 */
        {"ub_hyp", A2L_DT_UBYTE, hyp, 0, DDT_Double, 8, 0},
        {"ub_const", A2L_DT_UBYTE, cnst, 0, DDT_UShort, 2, 0},
        {"sl_tab", A2L_DT_SLONG, tab, 0, DDT_Int, 4, 0},
        {"ub_mask04", A2L_DT_UBYTE, lin2, 0x04, DDT_UChar, 1, 2},
        {"ub_mask1F", A2L_DT_UBYTE, -1, 0x1F, DDT_UChar, 1, 0},
        {"uw_maskFF00", A2L_DT_UWORD, lin2, 0xFF00, DDT_Int, 4, 0},   /* the conversion decides */
        {"bit", A2L_DT_BIT, -1, 0, DDT_Double, 8, 0},
        {"unknown", 0, -1, 0, DDT_Double, 8, 0},
    };
    // Measurement i must belong to case i, since the loop below uses one index for both.
    for (const Case& k : cases)
        b.meas(k.name, k.dt, k.conv).BitMask = k.mask;
    A2L_DeclQuants(b.P, "", nullptr);
    for (int i = 0; i < (int)(sizeof cases / sizeof cases[0]); i++) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        // States starts at -1 because 0 is a valid answer: an output left unwritten would show.
        int size = 0, states = -1;
        EXPECT_EQ(A2L_MeasurementQuantType(b.P, 0, i, &size, &states), k.qt);
        EXPECT_EQ(size, k.size);
        EXPECT_EQ(states, k.states);
        tDDictEntry* e = DDictFind((std::string("M.") + k.name).c_str());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Type, k.qt);
        EXPECT_EQ(e->nStates, k.states);
        EXPECT_EQ(e->Place, DVA_IO_In);
        EXPECT_STREQ(e->Unit, k.conv >= 0 ? "u" : "");
    }
}

TEST_F(A2LQuants, NameResolution)
{
    Builder b;
    b.meas("v", A2L_DT_UWORD, -1, 3);
    b.meas("dotted.name", A2L_DT_UBYTE);
    b.meas("own[1]", A2L_DT_UBYTE);
    EXPECT_EQ(A2L_FindVariable(b.P, "M.v", nullptr, nullptr), nullptr);   /* not declared yet */
    A2L_DeclQuants(b.P, "XCP.", nullptr);
    tA2LMeasurement* v = &b.mod().Measurements[0];
    // The name may carry either prefix, whichever was declared, or none. An element index may be
    // hexadecimal and is 0 when left out; 5 and -1 lie outside the three elements and find
    // nothing. "own[1]" is itself a measurement name, so its bracket is not taken as an index and
    // the element is 0.
    struct Case {
        const char*      name;
        tA2LMeasurement* want;
        int              elem;
    } cases[] = {
        {"CCP.M.v[2]", v, 2},
        {"XCP.M.v[2]", v, 2},
        {"M.v[2]", v, 2},
        {"M..v[0x1]", v, 1},
        {"M.v", v, 0},
        {"M.v[5]", nullptr, 0},
        {"M.v[-1]", nullptr, 0},
        {"X.M.v", nullptr, 0},
        {"M.", nullptr, 0},
        {"M", nullptr, 0},
        {"XCP", nullptr, 0},
        {"", nullptr, 0},
        {"M.dotted.name", &b.mod().Measurements[1], 0},
        {"M.own[1]", &b.mod().Measurements[2], 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tA2LModule* mod = nullptr;
        // A value no lookup gives, so an element that was not written is noticed.
        int elem = -7;
        EXPECT_EQ(A2L_FindVariable(b.P, k.name, &mod, &elem), k.want);
        if (k.want) {
            EXPECT_EQ(elem, k.elem);
        }
    }
    tA2LVarRef r{};
    ASSERT_EQ(A2L_VarRef(b.P, "XCP.M.v[2]", &r), 0);
    EXPECT_EQ(r.Module, &b.mod());
    // 513 is 0x201, so the value only comes back right if both bytes of the element were written.
    A2L_VarSet(&r, 513);
    EXPECT_EQ(DDictRead(DDictFind("XCP.M.v[2]")), 513);
    int qt = -1;
    EXPECT_EQ(A2L_VarAddress(b.P, "M.v[2]", &qt), static_cast<uint16_t*>(v->ValueStorage) + 2);
    EXPECT_EQ(qt, DDT_UShort);
    EXPECT_EQ(A2L_VarRef(b.P, "M.nothing", &r), -1);
    // r still held v from the successful call above; a failed lookup clears it.
    EXPECT_EQ(r.Measurement, nullptr);
    EXPECT_EQ(A2L_VarAddress(nullptr, "M.v", &qt), nullptr);
}

TEST_F(A2LQuants, FilterAndRedeclaration)
{
    Builder b;
    b.meas("keep", A2L_DT_UBYTE);
    b.meas("skip", A2L_DT_UBYTE);
    b.meas("bad_size", A2L_DT_UBYTE, -1, 0);
    // The pattern is matched against module and measurement name without the prefix, and the list
    // ends with NULL.
    const char* const pat[] = {"M.k*", nullptr};
    A2L_DeclQuants(b.P, "XCP.", pat);
    EXPECT_NE(DDictFind("XCP.M.keep"), nullptr);
    EXPECT_EQ(DDictFind("XCP.M.skip"), nullptr);
    /* filtered out: found, but no storage */
    tA2LVarRef r{};
    ASSERT_EQ(A2L_VarRef(b.P, "M.skip", &r), 0);
    // Without storage a read gives 0, and the write that follows must do nothing.
    EXPECT_EQ(A2L_VarGet(&r), 0.0);
    A2L_VarSet(&r, 3);
    EXPECT_EQ(A2L_VarAddress(b.P, "M.skip", nullptr), nullptr);
    // With patterns given, a missing measurement or module name does not match; without patterns
    // everything passes.
    EXPECT_EQ(A2L_NameFilter(nullptr, "M", pat), 0);
    EXPECT_EQ(A2L_NameFilter(nullptr, "M", nullptr), 1);
    EXPECT_EQ(A2L_NameFilter("keep", nullptr, pat), 0);

    /* declared again: the quantity follows the new storage, the old one is not used */
    A2L_DeclQuants(b.P, "XCP.", nullptr);
    tDDictEntry* e = DDictFind("XCP.M.keep");
    EXPECT_EQ(e->Addr, b.mod().Measurements[0].ValueStorage);
    EXPECT_EQ(b.mod().Measurements[2].DeclaredCount, 0);   /* an array size below 1 */
    /* under another prefix: the earlier quantities are parked, the name kept is the new one */
    A2L_DeclQuants(b.P, "CCP.", nullptr);
    // The old entry stays in the dictionary but must no longer point at the storage that now
    // belongs to the CCP name.
    EXPECT_NE(DDictFind("XCP.M.keep")->Addr, b.mod().Measurements[0].ValueStorage);
    EXPECT_STREQ(b.mod().Measurements[0].QuantName, "CCP.M.keep");
    EXPECT_EQ(Log_nError.load(), 0);
}

TEST_F(A2LQuants, CharacteristicMadeMeasurementTakesItsLayoutType)
{
    Builder b;
    b.layout("RL", A2L_DT_SWORD, A2L_DIRECT);
    b.layout("RL64", A2L_DT_FLOAT64_IEEE, A2L_PLONG);
    int c = b.characteristic("c", "RL");
    int c64 = b.characteristic("c64", "RL64");
    // Data type 0 alone gives DDT_Double, as the "unknown" case of the type table shows, so the
    // DDT_Short expected below can only come from the layout RL.
    b.meas("c", 0).Characteristic = c;
    b.meas("c64", 0).Characteristic = c64;
    int size = 0, states = 0;
    EXPECT_EQ(A2L_MeasurementQuantType(b.P, 0, 0, &size, &states), DDT_Short);
    EXPECT_EQ(A2L_MeasurementQuantType(b.P, 0, 1, &size, &states), DDT_Double);
    // The unsupported address type is reported, but the layout's data type is still used.
    EXPECT_TRUE(logHas("ASAP2: Record Layout RL64 has unsupported address type PLONG"));
}

} // namespace
