/* Bit layout against the canmatrix fixture, the buffer bounds, and decoding received values. */
#include "bus/rbs/RBS.h"
#include "bus/tests/rbsTestUtil.h"
#include "quantities/DDict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace rbstest;

namespace {

struct BitCase {
    int start, size, order, len;
    std::vector<unsigned char> value, background, expected;
};

std::vector<BitCase> readBitCases()
{
    std::ifstream in(KS_TEST_DATA_DIR "/bits_cases.txt");
    std::vector<BitCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        BitCase c;
        std::string value, bg, exp;
        ls >> c.start >> c.size >> c.order >> c.len >> value >> bg >> exp;
        unsigned long long v = std::stoull(value, nullptr, 16);
        c.value.resize(8);
        memcpy(c.value.data(), &v, 8);
        c.background = fromHex(bg);
        c.expected = fromHex(exp);
        cases.push_back(c);
    }
    return cases;
}

} // namespace

TEST(RBSBits, SetAndGetAgreeWithCanmatrix)
{
    const std::vector<BitCase> cases = readBitCases();
    ASSERT_EQ(cases.size(), 300u);
    for (size_t i = 0; i < cases.size(); i++) {
        const BitCase& c = cases[i];
        std::vector<unsigned char> buf = c.background;
        RBS_Bits_Set(buf.data(), c.len, c.value.data(), c.start, c.size, c.order);
        EXPECT_EQ(buf, c.expected) << "case " << i << ": start " << c.start << " size " << c.size;
        unsigned char got[8] = {};
        RBS_Bits_Get(got, c.expected.data(), c.len, c.start, c.size, c.order);
        EXPECT_EQ(memcmp(got, c.value.data(), 8), 0) << "case " << i;
    }
}

TEST(RBSBits, InsertKeepsTheOtherBits)
{
    unsigned char buf[2] = {0xFF, 0x5A};
    const unsigned char v = 0x2;   /* 3 bits: 010 */
    unsigned char* last = RBS_Bits_Set(buf, 2, &v, 5, 3, 0);
    EXPECT_EQ(buf[0], 0x5F);
    EXPECT_EQ(buf[1], 0x5A);
    EXPECT_EQ(last, &buf[0]);
}

/* Start bits and sizes from descriptions may reach past the buffer (or before it): those bits
 * read as 0 and are never written. The buffer is a heap block of exactly its length, so ASan
 * sees any access beyond it. */
TEST(RBSBits, BitsOutsideTheBufferAreNeitherReadNorWritten)
{
    struct {
        int start, size, order;
        unsigned long long wantGet;
        std::vector<unsigned char> afterSet;   /* over A5 x 8 with all-ones written */
    } cases[] = {
        {60, 8, 0, 0x0A, {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xF5}},   /* high half past the end */
        {63, 16, 1, 0xA500, {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xFF}}, /* low byte past the end */
        {-4, 8, 0, 0x50, {0xAF, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}},    /* low half before byte 0 */
        {200, 64, 0, 0, std::vector<unsigned char>(8, 0xA5)},                   /* wholly outside */
        {3, 12, 1, 0x5A5, {0xAF, 0xFF, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}},    /* inside, for contrast */
        /* whole bytes: the last two inside, then one past the end, then one before byte 0 */
        {48, 16, 0, 0xA5A5, {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xFF, 0xFF}},
        {56, 16, 0, 0xA5, {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xFF}},
        {-8, 16, 0, 0xA500, {0xFF, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}},
    };
    const unsigned char ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (auto& c : cases) {
        auto* pdu = static_cast<unsigned char*>(malloc(8));
        memset(pdu, 0xA5, 8);
        unsigned char got[8] = {};
        RBS_Bits_Get(got, pdu, 8, c.start, c.size, c.order);
        unsigned long long g;
        memcpy(&g, got, 8);
        EXPECT_EQ(g, c.wantGet) << "start " << c.start;
        RBS_Bits_Set(pdu, 8, ones, c.start, c.size, c.order);
        EXPECT_EQ(std::vector<unsigned char>(pdu, pdu + 8), c.afterSet) << "start " << c.start;
        free(pdu);
    }
    unsigned char buf[2] = {1, 2};
    EXPECT_EQ(RBS_Bits_Set(buf, 2, ones, 16, 8, 0), nullptr);   /* visited no byte */
    EXPECT_EQ(RBS_Bits_Set(buf, 2, ones, -9, 8, 0), nullptr);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], 2);
}

namespace {

void setRaw(tRBSSignal& s, unsigned long long r)
{
    memcpy(s.raw, &r, 8);
}

} // namespace

struct DecodeFixture : ::testing::Test {
    tRBSNameEntry* var = nullptr;
    void TearDown() override { RBS_NameReg_Delete(var); }
    tRBSNameEntry* variable(int type, double init)
    {
        RBS_NameReg_Delete(var);
        var = RBS_NameReg_Add(nullptr, "v", "", type);
        var->value.d = 0;
        rbsStore(type, init);
        return var;
    }
    void rbsStore(int type, double v)
    {
        switch (type) {
        case DDT_Int: var->value.i = static_cast<int32_t>(v); break;
        case DDT_UChar: var->value.uc = static_cast<uint8_t>(v); break;
        default: var->value.d = v; break;
        }
    }
};

TEST_F(DecodeFixture, SignExtensionInvalidValuesAndRanges)
{
    const double nan = NAN;
    struct Row {
        const char* what;
        int type, size;
        unsigned long long raw;
        int hasInv;
        unsigned long long inv;
        double want;       /* decoded value */
        int wantState;     /* 1 valid, 2 invalid */
    } rows[] = {
        {"12-bit INT16 0x800", RBS_DT_INT16, 12, 0x800, 0, 0, -2048, 1},
        {"12-bit INT16 0x7FF", RBS_DT_INT16, 12, 0x7FF, 0, 0, 2047, 1},
        {"64-bit INT64 ~1", RBS_DT_INT64, 64, ~1ull, 0, 0, -2, 1},
        {"UINT8 invalid", RBS_DT_UINT8, 8, 0xFE, 1, 0xFE, 254, 2},
        {"12-bit INT16 invalid -1", RBS_DT_INT16, 12, 0xFFF, 1, 0xFFF, -1, 2},
        {"UINT16 not invalid", RBS_DT_UINT16, 16, 0x1234, 1, 0xFFFF, 0x1234, 1},
        {"UINT64 top bit", RBS_DT_UINT64, 64, 1ull << 63, 0, 0, 9223372036854775808.0, 1},
        {"type 0, 20 bits", RBS_DT_None, 20, 0xFFFFF, 0, 0, 0xFFFFF, 1},
    };
    for (const Row& r : rows) {
        tRBSSignal s{};
        s.dataType = r.type;
        s.bitSize = r.size;
        s.invFlags = r.hasInv;
        memcpy(s.invalidValue, &r.inv, 8);
        setRaw(s, r.raw);
        variable(DDT_Double, 77);
        double v = RBS_Signal_Decode(1, 2, &s, var);
        EXPECT_EQ(v, r.want) << r.what;
        EXPECT_EQ(s.state, r.wantState) << r.what;
        /* An invalid value leaves the variable as it was. */
        EXPECT_EQ(var->value.d, r.wantState == 2 ? 77 : r.want) << r.what;
    }

    /* Floats compare as floats; NaN never matches. */
    tRBSSignal f{};
    f.dataType = RBS_DT_FLOAT32;
    f.bitSize = 32;
    f.invFlags = 1;
    float fn = nan;
    memcpy(f.invalidValue, &fn, 4);
    memcpy(f.raw, &fn, 4);
    RBS_Signal_Decode(1, 2, &f, nullptr);
    EXPECT_EQ(f.state, 1);

    /* Conversion ranges: the first range that holds the value; NaN limits match everything; a
     * value in no range is stored unscaled. */
    tRBSCoding cod[2] = {};
    cod[0].factor = 10; cod[0].offset = 0; cod[0].rawMin = 0; cod[0].rawMax = 9;
    cod[1].factor = 0.5; cod[1].offset = 1; cod[1].rawMin = nan; cod[1].rawMax = nan;
    tRBSSignal lin{};
    lin.dataType = RBS_DT_UINT8;
    lin.bitSize = 8;
    lin.compuMethod = RBS_CM_LINEAR;
    lin.coding = cod;
    lin.nCoding = 2;
    setRaw(lin, 5);
    EXPECT_EQ(RBS_Signal_Decode(1, 2, &lin, nullptr), 50);
    setRaw(lin, 20);
    EXPECT_EQ(RBS_Signal_Decode(1, 2, &lin, nullptr), 11);
    lin.nCoding = 1;
    EXPECT_EQ(RBS_Signal_Decode(1, 2, &lin, nullptr), 20);

    /* Stored by the variable's type: int truncates, uchar keeps the low 8 bits. */
    setRaw(lin, 25);
    lin.nCoding = 2;
    variable(DDT_Int, 0);
    RBS_Signal_Decode(1, 2, &lin, var);
    EXPECT_EQ(var->value.i, 13);   /* 25 * 0.5 + 1 = 13.5 */
    lin.coding = nullptr;
    lin.nCoding = 0;
    setRaw(lin, 200);
    lin.dataType = RBS_DT_INT16;
    lin.bitSize = 16;
    setRaw(lin, 300);
    variable(DDT_UChar, 0);
    RBS_Signal_Decode(1, 2, &lin, var);
    EXPECT_EQ(var->value.uc, 44);
}

namespace {

int hookCalls = 0;
int countHook(tRBS*, void* ctx, tRBSBinding* b)
{
    hookCalls += 1 + (ctx != nullptr) * 0 + b->nArgs * 0;
    return 0;
}

} // namespace

/* A selector listed after its multiplexed signal: the multiplexed signal compares the previous
 * reception; a multiplexed signal of another selector value is not decoded but gets its hook;
 * a cleared update bit gives NoUpdate and keeps the old value. */
TEST(RBSRxSignals, MultiplexedSignalsFollowTheSelectorsPreviousValue)
{
    tRBS rbs{};
    for (int i = 0; i < RBS_SS_nStates; i++)
        rbs.sigStateCode[i] = static_cast<uint8_t>(10 + i);
    tRBSSignal* muxed = newSignal("M", 8, 8, 0, RBS_DT_UINT8);
    tRBSSignal* sel = newSignal("Sel", 0, 8, 0, RBS_DT_UINT8);
    tRBSSignal* upd = newSignal("U", 16, 8, 0, RBS_DT_UINT8);
    muxed->role = RBS_SIG_Muxed;
    muxed->selector = sel;
    muxed->muxValue = 2;
    muxed->hookFunc.func = reinterpret_cast<tRBSFunc>(countHook);
    upd->updateBit = 24;
    tRBSPDU* pdu = newPDU("P");
    pdu->items = toArray(std::vector<tRBSSignal*>{muxed, sel, upd});
    pdu->nItems = 3;
    tRBSNameEntry* h = RBS_NameReg_Add(nullptr, "M", "", DDT_Double);
    muxed->value = h;
    sel->value = RBS_NameReg_Add(h, "Sel", "", DDT_Double);
    upd->value = RBS_NameReg_Add(h, "U", "", DDT_Double);

    unsigned char frame1[4] = {2, 0x11, 0x33, 0x01};   /* selector 2 now; was 0 before */
    hookCalls = 0;
    RBS_PDU_RxSignals(&rbs, nullptr, pdu, frame1, 4);
    EXPECT_EQ(muxed->value->value.d, 0);    /* not decoded: the selector held 0 */
    EXPECT_EQ(muxed->state, rbs.sigStateCode[RBS_SS_Valid]);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(sel->value->value.d, 2);
    EXPECT_EQ(upd->value->value.d, 0x33);

    unsigned char frame2[4] = {2, 0x22, 0x44, 0x00};   /* update bit of U cleared */
    RBS_PDU_RxSignals(&rbs, nullptr, pdu, frame2, 4);
    EXPECT_EQ(muxed->value->value.d, 0x22);
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(upd->state, rbs.sigStateCode[RBS_SS_NoUpdate]);
    EXPECT_EQ(upd->value->value.d, 0x33);

    /* A PDU shorter than its signals: they read zeros from beyond it. */
    RBS_PDU_RxSignals(&rbs, nullptr, pdu, frame2, 1);
    EXPECT_EQ(muxed->value->value.d, 0);

    RBS_NameReg_Delete(h);
    RBS_PDU_Delete(pdu);
}
