/* The ASAP2 database: keyword tables, conversions, effective types, index, typed access,
 * freeing, and the MDF writer's adapter. */
#include "a2lTestUtil.h"

#include "quantities/Mdf.h"
#include "quantities/tests/MdfWalker.h"

#include <cmath>

namespace {

using a2ltest::A2LFixture;
using a2ltest::Builder;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own, while
// the log checks and the temporary directory come from the base.
class A2LDb : public A2LFixture {};

// RAT_FUNC coefficients describe the raw value as a function of the physical one, so the reduction
// has to invert them. With b = 2, c = -4 and f = 1, raw = 2 * phys - 4, which gives phys = 0.5 *
// raw + 2: factor 0.5, offset 2. With c = 100 and e = 1, raw = 100 / phys, and the inverse is
// again 100 / raw. A function that fits none of the simple kinds stays the identity and logs one
// warning.
TEST_F(A2LDb, RatFuncReductionAsATable)
{
    struct Case {
        double c[6];
        int    kind;
        double factor, offset;
        bool   warn;
    } cases[] = {
        {{0, 1, 0, 0, 0, 1}, A2L_Straight, 1, 0, false},
        {{0, 2, -4, 0, 0, 1}, A2L_Straight, 0.5, 2, false},
        {{0, 0, 100, 0, 1, 0}, A2L_Hyperbolic, 100, 0, false},
        {{0, 0, 5, 0, 0, 1}, A2L_Const, 1, 5, false},   /* Const keeps the factor */
        {{1, 0, 0, 0, 0, 1}, A2L_Straight, 1, 0, true},
        {{0, 1, 0, 0, 1, 1}, A2L_Straight, 1, 0, true},   /* b and e: too complex */
    };
    for (const Case& k : cases) {
        // Packs the coefficients into one number that differs for each row, so a failure can be
        // traced to its case: the second row shows as 19996, the third as 110.
        SCOPED_TRACE(k.c[0] * 1e5 + k.c[1] * 1e4 + k.c[2] + k.c[4] * 10);
        // The warning count below is per case, so messages of the previous row must go first.
        Log_Reset();
        tA2LCompuMethod cm{};
        // The defaults come before the coefficients because the reduction leaves some fields
        // alone: the factor 1 in the Const row and the identity in the two refused rows are these
        // defaults.
        A2L_CompuMethodDefaults(&cm);
        cm.Name = const_cast<char*>("cm");
        cm.a = k.c[0], cm.b = k.c[1], cm.c = k.c[2], cm.d = k.c[3], cm.e = k.c[4], cm.f = k.c[5];
        A2L_ReduceRatFunc(&cm);
        EXPECT_EQ(cm.Kind, k.kind);
        EXPECT_DOUBLE_EQ(cm.Factor, k.factor);
        EXPECT_DOUBLE_EQ(cm.Offset, k.offset);
        EXPECT_EQ(logHas("ASAP2 conversion function cm too complex"), k.warn);
        EXPECT_EQ(Log_nWarn.load(), k.warn ? 1 : 0);
    }
}

// Two levels are checked: A2L_CompuPhys applies only Kind, Factor and Offset, while A2L_MeasPhys
// first decides by the measurement's method which rule holds.
TEST_F(A2LDb, ConversionByKindAndMeasurementRules)
{
    tA2LCompuMethod cm{};
    A2L_CompuMethodDefaults(&cm);
    cm.Kind = A2L_Hyperbolic;
    cm.Factor = 100;
    EXPECT_TRUE(std::isinf(A2L_CompuPhys(&cm, 0.0)));   /* the IEEE result, no trap */
    cm.Factor = 0;
    EXPECT_TRUE(std::isnan(A2L_CompuPhys(&cm, 0.0)));
    cm.Kind = A2L_Straight, cm.Factor = 0.5, cm.Offset = 2;
    EXPECT_DOUBLE_EQ(A2L_CompuPhys(&cm, 10), 7);
    cm.Kind = A2L_Const, cm.Offset = 5;
    EXPECT_DOUBLE_EQ(A2L_CompuPhys(&cm, 10), 5);
    // At x = 2 the numerator is 1 * 4 + 2 * 2 + 3 = 11 and the denominator is 2, hence 5.5. Here
    // the polynomial is evaluated directly, not inverted.
    cm.a = 1, cm.b = 2, cm.c = 3, cm.d = 0, cm.e = 0, cm.f = 2;
    EXPECT_DOUBLE_EQ(A2L_RatFunc(&cm, 2), 5.5);

    /* a LINEAR method uses a and b; TAB_VERB converts with its kind and factors (identity);
     * NO_COMPU_METHOD and no method leave the raw value */
    Builder b;
    int lin = b.linear("lin", 2, -100);
    int tab = b.compu("tab", A2L_CT_TAB_VERB);
    // Applied as a Const method this would give 7 for every raw value. The expected 10 shows that
    // the conversion is bypassed.
    int none = b.compu("NO_COMPU_METHOD", A2L_CT_RAT_FUNC, A2L_Const, 0, 7);
    b.meas("a", A2L_DT_UBYTE, lin);
    b.meas("b", A2L_DT_UBYTE, tab);
    b.meas("c", A2L_DT_UBYTE, none);
    b.meas("d", A2L_DT_UBYTE, -1);
    // All four convert raw 10. The first is 2 * 10 - 100 = -80, the others return the raw value.
    const double want[] = {-80, 10, 10, 10};
    for (int i = 0; i < 4; i++)
        EXPECT_DOUBLE_EQ(A2L_MeasPhys(&b.mod(), &b.mod().Measurements[i], 10), want[i]) << i;
}

// Lookups in both directions must cope with input outside their tables: an unknown data type word
// gives 0, and a value without an entry gives a fallback name instead of a null pointer.
TEST_F(A2LDb, KeywordTables)
{
    EXPECT_EQ(A2L_ByteOrder("LITTLE_ENDIAN"), 1);   /* counts as MSB_FIRST */
    EXPECT_EQ(A2L_ByteOrder("BYTE_ORDER_MSB_FIRST"), 1);
    EXPECT_EQ(A2L_ByteOrder("MSB_LAST"), 0);
    EXPECT_EQ(A2L_ByteOrder("BIG_ENDIAN"), 0);
    EXPECT_EQ(A2L_ByteOrder("msb_first"), 0);   /* exact comparison */
    EXPECT_STREQ(A2L_ByteOrderName(1), "MSB_FIRST");
    EXPECT_STREQ(A2L_ByteOrderName(7), "unknown");
    EXPECT_EQ(A2L_DataType("FLOAT64_IEEE"), 8);
    EXPECT_EQ(A2L_DataType("A_UINT64"), 0);
    EXPECT_STREQ(A2L_DataTypeName(0), "unknown");
    EXPECT_EQ(A2L_ConversionType("LINEAR"), 6);
    EXPECT_STREQ(A2L_ConversionTypeName(0), "NO_CONV_TYPE");
    EXPECT_EQ(A2L_AddressType("PWORD"), 1);
    EXPECT_EQ(A2L_AddressType("DIRECT"), 3);
    EXPECT_EQ(A2L_CompuKind("Straigth"), A2L_Const);
    EXPECT_EQ(A2L_IndexMode("ROW_DIR"), 1);
    // Zero and a value beyond the table share one fallback name, so the name alone does not tell
    // them apart.
    EXPECT_STREQ(A2L_BlockModeName(0), "NoBlockMode");
    EXPECT_STREQ(A2L_BlockModeName(5), "NoBlockMode");
    EXPECT_STREQ(A2L_DaqPropertyName(0x40, 1), "TIMESTAMP_FIXED");
    EXPECT_STREQ(A2L_DaqPropertyName(0x50, 0), "UNKNOWN");
}

TEST_F(A2LDb, RefreshPeriodSwapsAndCopies)
{
    // The result is the rate times the weight of its unit: unit 4 weighs 10, so a rate of 5 gives
    // 50. Units below 0 or above 8 give 0.
    EXPECT_EQ(A2L_RefreshPeriod(4, 5), 50);
    EXPECT_EQ(A2L_RefreshPeriod(-1, 5), 0);
    EXPECT_EQ(A2L_RefreshPeriod(9, 5), 0);
    EXPECT_EQ(A2L_RefreshPeriod(7, 1), 360000);
    EXPECT_EQ(A2L_RefreshPeriod(8, 1), 8640000);
    // The first argument of the swap and copy helpers switches the reversal on; with 0 the value
    // passes through unchanged.
    EXPECT_EQ(A2L_Swap32(1, 0x11223344u), 0x44332211u);
    EXPECT_EQ(A2L_Swap16(0, 0x1122), 0x1122);
    uint8_t src[3] = {1, 2, 3}, dst[3] = {};
    A2L_CopyBytes(1, src, dst, 3);
    EXPECT_EQ(dst[0], 3);
    EXPECT_EQ(dst[2], 1);
}

// Each row writes a double through the typed access and reads it back, so the result shows the
// narrowing of the type. 300 wraps to 44 in a byte, -1.9 is cut towards zero, and 1e12 stops at
// the largest int instead of wrapping. DDT_LLong is not handled: the write is dropped and the read
// gives 0.
TEST_F(A2LDb, VarSetAndGetByQuantityType)
{
    struct Case {
        int    qt;
        double in, out;
    } cases[] = {
        {DDT_UChar, 300.0, 44},     {DDT_UShort, -1.0, 65535}, {DDT_Char, -1.9, -1},
        {DDT_Float, 0.1, (float)0.1}, {DDT_UInt, -1.0, 4294967295.0}, {DDT_Int, 1e12, 2147483647},
        {DDT_LLong, 5, 0},           {DDT_Double, 2.5, 2.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.qt);
        // Doubles give storage aligned for the widest type in the table. The second one is where
        // element 1 of the DDT_Double row would land, so it must still be 0 after the refused
        // write.
        double store[2] = {0, 0};
        tA2LMeasurement m{};
        m.QuantType = k.qt;
        m.DeclaredCount = 1;
        m.ValueStorage = store;
        // Project and module stay null: reading and writing need only the measurement and the
        // element index.
        tA2LVarRef r{nullptr, nullptr, &m, 0};
        A2L_VarSet(&r, k.in);
        EXPECT_EQ(A2L_VarGet(&r), k.out);
        r.ElementIndex = 1;   /* beyond the declared elements: nothing is touched */
        A2L_VarSet(&r, 9);
        EXPECT_EQ(store[1], 0.0);
        EXPECT_EQ(A2L_VarGet(&r), 0.0);
    }
    // With exactly one byte of storage, a write wider than the declared type would leave the
    // array, which a sanitizer build reports.
    uint8_t bytes[1] = {};
    tA2LMeasurement m{};
    m.QuantType = DDT_UChar;
    m.DeclaredCount = 1;
    m.ValueStorage = bytes;
    tA2LVarRef r{nullptr, nullptr, &m, 0};
    A2L_VarSet(&r, 300.0);
    EXPECT_EQ(bytes[0], 44);
    m.ValueStorage = nullptr;   /* not declared: 0.0 and no write */
    EXPECT_EQ(A2L_VarGet(&r), 0.0);
    A2L_VarSet(&r, 1.0);
}

// A measurement's effective type depends on its bit mask, its own data type and, if that is 0, the
// record layout of its characteristic. Mask 0x30 covers part of a byte and turns UBYTE into a bit
// type, while 0xFF00 covers a whole byte and leaves UWORD. A missing layout falls back to an
// 8-byte float.
TEST_F(A2LDb, EffectiveTypes)
{
    Builder b;
    b.layout("RL_UW", A2L_DT_UWORD, A2L_DIRECT);
    b.layout("RL_PW", A2L_DT_UWORD, A2L_PWORD);
    int cUw = b.characteristic("c_uw", "RL_UW");
    int cPw = b.characteristic("c_pw", "RL_PW");
    int cNo = b.characteristic("c_none", "RL_MISSING");
    b.meas("mask30", A2L_DT_UBYTE).BitMask = 0x30;
    b.meas("maskFF00", A2L_DT_UWORD).BitMask = 0xFF00;
    b.meas("from_uw", 0).Characteristic = cUw;
    b.meas("from_pw", 0).Characteristic = cPw;
    b.meas("from_none", 0).Characteristic = cNo;
    struct Case {
        int dt, size;
        bool err;
    } want[] = {{A2L_DT_BIT, 1, false},
                {A2L_DT_UWORD, 2, false},
                {A2L_DT_UWORD, 2, false},
                {A2L_DT_FLOAT64_IEEE, 8, true},
                {A2L_DT_FLOAT64_IEEE, 8, false}};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        Log_Reset();
        int size = -1;
        EXPECT_EQ(A2L_MeasurementType(b.P, 0, i, &size), want[i].dt);
        EXPECT_EQ(size, want[i].size);
        EXPECT_EQ(logHas("ASAP2: Record Layout RL_PW has unsupported address type PWORD"), want[i].err);
        Log_Reset();
        // A null size pointer is allowed when only the type is wanted.
        A2L_MeasurementType(b.P, 0, i, nullptr);   /* the type is kept: no second message */
        EXPECT_EQ(Log_nError.load(), 0);
    }
    Log_Reset();
    int size = 0;
    // The same PWORD layout made the measurement fall back to FLOAT64; asked for the
    // characteristic itself, the layout's type is returned, though the error is still logged.
    EXPECT_EQ(A2L_CharacteristicType(b.P, 0, cPw, &size), A2L_DT_UWORD);   /* used anyway */
    EXPECT_EQ(Log_nError.load(), 1);
    EXPECT_EQ(A2L_CharacteristicType(b.P, 0, cNo, &size), A2L_DT_FLOAT64_IEEE);
}

TEST_F(A2LDb, AccessorsAndIndex)
{
    Builder b;
    // Added out of alphabetical order on purpose: the module keeps this order, so its record 2 is
    // "mid", while the sorted index has "zeta" there.
    b.meas("zeta", 1);
    b.meas("alpha", 1);
    b.meas("mid", 1);
    b.compu("cm", A2L_CT_RAT_FUNC);
    EXPECT_EQ(A2L_GetMeasurement(b.P, 1, 0), nullptr);   /* module index == count */
    EXPECT_EQ(A2L_GetMeasurement(b.P, 0, 3), nullptr);
    EXPECT_EQ(A2L_GetMeasurement(b.P, 0, -1), nullptr);
    EXPECT_EQ(A2L_GetMeasurement(nullptr, 0, 0), nullptr);
    EXPECT_EQ(A2L_GetCharacteristic(b.P, 0, 0), nullptr);   /* none there */
    EXPECT_STREQ(A2L_GetMeasurement(b.P, 0, 2)->Name, "mid");
    EXPECT_EQ(A2L_GetSysConst(&b.mod().ModPar, 0), nullptr);

    tA2LIndex* ix = A2L_IndexNew(&b.mod(), A2L_IDX_MEASUREMENTS | A2L_IDX_COMPUMETHODS);
    ASSERT_NE(ix, nullptr);
    EXPECT_STREQ(ix->Measurements[0]->Name, "alpha");
    EXPECT_STREQ(ix->Measurements[2]->Name, "zeta");
    for (const char* n : {"alpha", "mid", "zeta"})
        EXPECT_STREQ(A2L_IndexFindMeasurement(ix, n)->Name, n);
    EXPECT_EQ(A2L_IndexFindMeasurement(ix, "beta"), nullptr);
    EXPECT_EQ(A2L_IndexFindCharacteristic(ix, "alpha"), nullptr);   /* kind not selected */
    int kind = 0;
    // The index refers to the module's own records and does not copy them, so the address must be
    // that of the array element.
    EXPECT_EQ(A2L_IndexFind(ix, "cm", &kind), &b.mod().CompuMethods[0]);
    EXPECT_EQ(kind, A2L_IDX_COMPUMETHODS);
    // A miss also resets kind, so a caller never sees the kind of an earlier hit.
    EXPECT_EQ(A2L_IndexFind(ix, "none", &kind), nullptr);
    EXPECT_EQ(kind, 0);
    A2L_IndexFree(ix);
}

TEST_F(A2LDb, FreedDatabaseLeavesItsQuantitiesFrozen)
{
    // Allocated on the heap so that the project can be freed in the middle of the test, while the
    // dictionary entries live on.
    auto* b = new Builder;
    b->meas("arr", A2L_DT_UBYTE, -1, 2);
    b->meas("one", A2L_DT_FLOAT32_IEEE);
    A2L_DeclQuants(b->P, "XCP.", nullptr);
    tA2LVarRef r{};
    // The reference is looked up without the "XCP." prefix, the dictionary entry with it. Both
    // reach the same element, so the 7 set through one is read through the other.
    ASSERT_EQ(A2L_VarRef(b->P, "M.arr[1]", &r), 0);
    A2L_VarSet(&r, 7);
    tDDictEntry* e = DDictFind("XCP.M.arr[1]");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(DDictRead(e), 7);
    void* before = e->Addr;
    delete b;   /* frees the project */
    e = DDictFind("XCP.M.arr[1]");
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->Addr, before);   /* parked on a dummy of the module */
    DDictRead(e);                 /* readable: no use of freed storage */
    EXPECT_NE(DDictFind("XCP.M.one"), nullptr);
    EXPECT_EQ(Log_nWarn.load(), 0);
}

// Measurements are chosen by address and extension: the window from 0x100 up to but not including
// 0x10A, extension 0. That drops "outside" and "other_ext" and leaves five channels, whose byte
// offsets count from 0x100.
TEST_F(A2LDb, MdfAdapterDescribesAndSelectsMeasurements)
{
    Builder b;
    int lin = b.linear("lin", 0.5, 10);
    int str = b.compu("str", A2L_CT_RAT_FUNC, A2L_Straight, 2, 1);
    tA2LMeasurement* m = &b.meas("ts", A2L_DT_ULONG);
    m->Address = 0x100;
    m = &b.meas("w", A2L_DT_SWORD, lin);
    m->Address = 0x104;
    m = &b.meas("f", A2L_DT_FLOAT32_IEEE, str);
    m->Address = 0x106;
    m = &b.meas("other_ext", A2L_DT_UBYTE);
    m->Address = 0x104;
    m->AddressExtension = 1;
    m = &b.meas("outside", A2L_DT_UBYTE);
    m->Address = 0x10A;
    m = &b.meas("le_bits", A2L_DT_UWORD);   /* bits 8..11 of a little-endian word */
    m->Address = 0x108;
    m->BitMask = 0x0F00;
    m = &b.meas("be_bits", A2L_DT_UWORD);   /* bits 4..7 of a big-endian word: its second byte */
    m->Address = 0x108;
    m->BitMask = 0x00F0;
    m->ByteOrder = A2L_MSB_FIRST;

    std::string path = tmpDir() + "/a2l.mf4";
    tMdfWriter* w = mdf_Create();
    ASSERT_EQ(mdf_FileOpen(w, path.c_str(), "T", "1"), 0);
    // The record length of 10 bytes matches the address window, 0x10A - 0x100.
    tMdfStream* s = mdf_StreamOpen(w, 10, 0, 0);
    ASSERT_EQ(mdf_StreamAddChannelList(s, b.P, 0x100, 0x10A, 0x100, 0), 0);
    tA2LProject empty{};
    EXPECT_EQ(mdf_StreamAddChannelList(s, &empty, 0, 1, 0, -1), -1);   /* no module */
    // Little-endian content: ts is 1, w is -2 and f is 1.0. The two bit channels overlap the last
    // byte of f, 0x3F.
    uint8_t rec[10] = {1, 0, 0, 0, 0xFE, 0xFF, 0, 0, 0x80, 0x3F};
    ASSERT_EQ(mdf_StreamWrite(s, rec, 10, 1), 1);
    ASSERT_EQ(mdf_FileCloseAtAppTime(w, SysGetTime()), 0);
    mdf_Delete(w);

    mdfwalk::File f = mdfwalk::walkFile(path);
    // The streamed Errors[0] is evaluated only when the assertion fails, so an empty list is not
    // indexed.
    ASSERT_TRUE(f.Errors.empty()) << f.Errors[0];
    ASSERT_EQ(f.Groups.size(), 1u);
    const auto& ch = f.Groups[0].Channels;
    ASSERT_EQ(ch.size(), 5u);
    EXPECT_EQ(ch[0].Name, "ts");
    EXPECT_EQ(ch[0].DataType, MDF_DT_UINT_LE);
    EXPECT_EQ(ch[0].BitCount, 32u);
    EXPECT_EQ(ch[1].Name, "w");
    EXPECT_EQ(ch[1].ByteOffset, 4u);
    EXPECT_EQ(ch[1].DataType, MDF_DT_INT_LE);
    EXPECT_EQ(ch[1].Unit, "u");
    EXPECT_TRUE(ch[1].Linear);
    // P2 carries the factor and P1 the offset of the linear conversion: phys = 0.5 * raw + 10.
    EXPECT_EQ(ch[1].P2, 0.5);
    EXPECT_EQ(ch[1].P1, 10);
    EXPECT_EQ(ch[2].ByteOffset, 6u);
    EXPECT_EQ(ch[2].DataType, MDF_DT_REAL_LE);
    EXPECT_EQ(ch[2].P2, 2);
    EXPECT_EQ(ch[2].P1, 1);
    // Mask 0x0F00 starts at bit 8, one byte into the little-endian word at offset 8: byte 9, bit
    // 0. Mask 0x00F0 lies in the low byte, which a big-endian word stores second: also byte 9, but
    // from bit 4.
    EXPECT_EQ(ch[3].ByteOffset, 9u);
    EXPECT_EQ(ch[3].BitOffset, 0);
    EXPECT_EQ(ch[3].BitCount, 4u);
    EXPECT_EQ(ch[3].DataType, MDF_DT_UINT_LE);
    EXPECT_EQ(ch[4].ByteOffset, 9u);
    EXPECT_EQ(ch[4].BitOffset, 4);
    EXPECT_EQ(ch[4].BitCount, 4u);
    EXPECT_EQ(ch[4].DataType, MDF_DT_UINT_LE + 1);   /* the big-endian variant */
}

} // namespace
