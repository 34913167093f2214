/* Signal and selector lines with their coding, invalid-value and multiplexer keys. */
#include "bus/rbs/RBS.h"
#include "params/Params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The bytes are copied out with memcpy, so the cell needs no alignment for T. The cell must hold
// at least sizeof(T) bytes, and the value is read in the byte order of the host.
template <typename T>
T valueOf(const unsigned char* cell)
{
    T v;
    memcpy(&v, cell, sizeof v);
    return v;
}

} // namespace

struct SignalDesc : ::testing::Test {
    tInfo* inf = nullptr;
    void SetUp() override { inf = InfoCreate(); }
    void TearDown() override { InfoDestroy(inf); }
    // The prefix "P." is what ties a line to its extra keys: a test that sets "P.Coding.",
    // "P.InvalidVal" or "P.Multiplexed" in inf must do so before parsing. The fixture itself
    // serves only as the parent pointer. The caller deletes the returned signal.
    tRBSSignal* parse(const char* line) { return RBS_Signal_Parse(inf, "P.", line, this); }
};

TEST_F(SignalDesc, SpeedLine)
{
    tRBSSignal* s = parse("Speed 16 8 LSB \"km/h\" UINT16 LINEAR 0 -1");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "Speed");
    EXPECT_EQ(s->bitSize, 16);
    EXPECT_EQ(s->startBit, 8);
    EXPECT_EQ(s->byteOrder, 0);
    EXPECT_STREQ(s->unit, "km/h");
    EXPECT_EQ(s->dataType, RBS_DT_UINT16);
    EXPECT_EQ(s->compuMethod, RBS_CM_LINEAR);
    EXPECT_EQ(valueOf<uint16_t>(s->initValue), 0);
    EXPECT_EQ(s->updateBit, -1);
    EXPECT_EQ(s->dictFlags & 1, 1);
    EXPECT_EQ(s->role, RBS_SIG_Plain);
    EXPECT_EQ(s->muxValue, -1);
    EXPECT_EQ(s->parent, this);
    RBS_Signal_Delete(s);
}

TEST_F(SignalDesc, MalformedLinesGiveNoSignal)
{
    // In turn: a unit without quotes, a unit whose quote is not closed, a size that is no number,
    // a line ending before the byte order, an empty line, and a line ending before the unit.
    for (const char* line : {"Speed 16 8 LSB km/h UINT16 LINEAR 0 -1", "Speed 16 8 LSB \"km/h UINT16",
                             "Speed x 8 LSB \"\"", "Speed 16 8", "", "Speed 16 8 LSB"})
        EXPECT_EQ(parse(line), nullptr) << line;
    EXPECT_EQ(parse(nullptr), nullptr);
}

TEST_F(SignalDesc, WordsAfterTheUnit)
{
    // A tab separates as well as a blank, and the byte order, type and method words are accepted
    // in lower case. The unit "(null)" reads as an empty one. 2.5 is the initial value and 12 the
    // update bit.
    tRBSSignal* s = parse("Gear\t4 0 msb \"(null)\" a_int8 identical 2.5 12 NoDict");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->unit, "");
    EXPECT_EQ(s->byteOrder, 1);
    EXPECT_EQ(s->compuMethod, RBS_CM_IDENTICAL);
    EXPECT_EQ(s->updateBit, 12);
    EXPECT_EQ(s->dictFlags & 1, 0);
    RBS_Signal_Delete(s);
    s = parse("Gear 4 0 LSB \"\" INT8 LINEAR 0 -1 nodict");
    EXPECT_EQ(s->dictFlags & 1, 1);   /* "NoDict" is case-sensitive */
    RBS_Signal_Delete(s);
}

TEST_F(SignalDesc, InitialValuesByType)
{
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, while 1000.4 gives 1000. A
    // word that is no number gives 0. The size also selects the C type with which the cell is read
    // back below.
    struct { const char* type; const char* init; int size; long long want; } ints[] = {
        {"A_INT8", "2.5", 8, 3}, {"A_INT8", "-2.5", 8, -3}, {"UINT16", "1000.4", 16, 1000},
        {"INT32", "-70000", 32, -70000}, {"UINT64", "x", 64, 0}, {"BYTEFIELD", "300", 12, 300}};
    for (auto& r : ints) {
        std::string line = std::string("S ") + std::to_string(r.size) + " 0 LSB \"\" " + r.type + " IDENTICAL " + r.init;
        tRBSSignal* s = parse(line.c_str());
        ASSERT_NE(s, nullptr) << line;
        long long got = 0;
        switch (r.size) {
        case 8: got = valueOf<int8_t>(s->initValue); break;
        case 12:
        case 16: got = r.want < 0 ? valueOf<int16_t>(s->initValue) : valueOf<uint16_t>(s->initValue); break;
        case 32: got = valueOf<int32_t>(s->initValue); break;
        default: got = valueOf<int64_t>(s->initValue); break;
        }
        EXPECT_EQ(got, r.want) << line;
        RBS_Signal_Delete(s);
    }
    tRBSSignal* f = parse("F 32 0 LSB \"\" A_FLOAT32 IDENTICAL 2.5");
    EXPECT_EQ(valueOf<float>(f->initValue), 2.5f);
    RBS_Signal_Delete(f);
}

TEST_F(SignalDesc, CodingLines)
{
    // In the first line the third number divides: the factor is 1 / 100 = 0.01, so raw 65535
    // becomes 655.35. Missing limits are NaN, and an empty line means offset 0 and factor 1. In
    // the last line only the lower limit is unreadable, so the upper one still counts: 10 * 1 + 7
    // = 17.
    const char* lines[] = {"[0, 65535] 0 1 100", "5 2", "", "[x, 10] 7", nullptr};
    InfoSetText(inf, "P.Coding.", lines);
    tRBSSignal* s = parse("Speed 16 8 LSB \"km/h\" UINT16 LINEAR 0 -1");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->nCoding, 4);
    EXPECT_DOUBLE_EQ(s->coding[0].factor, 0.01);
    EXPECT_DOUBLE_EQ(s->coding[0].offset, 0);
    EXPECT_DOUBLE_EQ(s->coding[0].physMin, 0);
    EXPECT_DOUBLE_EQ(s->coding[0].physMax, 655.35);
    EXPECT_DOUBLE_EQ(s->coding[1].offset, 5);
    EXPECT_DOUBLE_EQ(s->coding[1].factor, 2);
    EXPECT_TRUE(std::isnan(s->coding[1].rawMin));
    EXPECT_DOUBLE_EQ(s->coding[2].offset, 0);
    EXPECT_DOUBLE_EQ(s->coding[2].factor, 1);
    EXPECT_TRUE(std::isnan(s->coding[3].rawMin));
    EXPECT_DOUBLE_EQ(s->coding[3].rawMax, 10);
    EXPECT_TRUE(std::isnan(s->coding[3].physMin));
    EXPECT_DOUBLE_EQ(s->coding[3].physMax, 17);
    RBS_Signal_Delete(s);

    InfoSetString(inf, "P.Coding.", "[0, 1] 0 \"Off\" 1 \"On\"");
    s = parse("Lamp 1 0 LSB \"\" UINT8 TEXTTABLE");
    ASSERT_EQ(s->nCoding, 1);
    EXPECT_STREQ(s->coding[0].text, "0 \"Off\" 1 \"On\"");
    RBS_Signal_Delete(s);   /* frees the text (leak check) */
}

TEST_F(SignalDesc, InvalidValuesMaskedToTheSignal)
{
    // 0x1FF has nine bits: an 8-bit signal keeps 0xFF, a 12-bit one keeps all of it across two
    // bytes. Likewise -1 becomes 0xFFF in 12 bits.
    InfoSetString(inf, "P.InvalidVal", "0x1FF");
    tRBSSignal* s = parse("A 8 0 LSB \"\" A_UINT8");
    EXPECT_EQ(s->invFlags & 1, 1);
    EXPECT_EQ(s->invalidValue[0], 0xFF);
    EXPECT_EQ(s->invalidValue[1], 0);
    RBS_Signal_Delete(s);
    s = parse("B 12 0 LSB \"\"");
    EXPECT_EQ(valueOf<uint16_t>(s->invalidValue), 0x1FF);
    EXPECT_EQ(s->invalidValue[2], 0);
    RBS_Signal_Delete(s);
    InfoSetString(inf, "P.InvalidVal", "-1");
    s = parse("C 12 0 LSB \"\" A_INT16");
    EXPECT_EQ(valueOf<uint16_t>(s->invalidValue), 0xFFF);
    RBS_Signal_Delete(s);
    /* A size wider than the type keeps the type's width. */
    s = parse("D 12 0 LSB \"\" A_UINT8");
    EXPECT_EQ(s->invalidValue[0], 0xFF);
    RBS_Signal_Delete(s);
    tRBSSignal plain{};
    // An empty Info takes the place of the one holding InvalidVal. It is stored in inf again, so
    // that TearDown destroys the new one and not the one already gone.
    InfoDestroy(inf);
    inf = InfoCreate();
    EXPECT_EQ(RBS_ReadInvalidValue(inf, "P.", &plain), -1);
    EXPECT_EQ(plain.invFlags, 0);
}

TEST_F(SignalDesc, SelectorAndMultiplexedSignals)
{
    InfoSetString(inf, "P.Multiplexed", "Mode 0x3");
    tRBSSignal* s = parse("A 8 0 LSB \"\" UINT8");
    EXPECT_EQ(s->role, RBS_SIG_Muxed);
    EXPECT_STREQ(s->muxName, "Mode");
    EXPECT_EQ(s->muxValue, 3);
    RBS_Signal_Delete(s);
    InfoSetString(inf, "P.Multiplexed", "Mode");
    s = parse("A 8 0 LSB \"\" UINT8");
    EXPECT_EQ(s->muxValue, 0);
    RBS_Signal_Delete(s);

    // A selector line has no unit, type or method, so the parser fills in an empty unit, BYTEFIELD
    // and IDENTICAL. The key P.Multiplexed is still set here, yet the role is Selector and not
    // Muxed.
    tRBSSignal* sel = RBS_Selector_Parse(inf, "P.", "Mode 4 3 MSB NoDict", this);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->role, RBS_SIG_Selector);
    EXPECT_EQ(sel->dataType, RBS_DT_BYTEFIELD);
    EXPECT_EQ(sel->compuMethod, RBS_CM_IDENTICAL);
    EXPECT_EQ(sel->byteOrder, 1);
    EXPECT_EQ(sel->dictFlags & 1, 0);
    EXPECT_STREQ(sel->unit, "");
    RBS_Signal_Delete(sel);
    EXPECT_EQ(RBS_Selector_Parse(inf, "P.", "Mode 4", this), nullptr);
}
