// The tire library's TYDEX syntax and tyre parameters: significant lines, section heads, units,
// parameter values and derived dimensions, the cross-section contour, channel lines, data rows
// and the written parameter block read back. Also the default printer and the compares.
#include "tire/library/tireLibInt.h"
#include "tire/tests/tireLibTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Feeds small texts built in memory to the TYDEX reader and checks what arrives in the parameter,
// channel and data structures. Text passes through tydexReadLine, which drops comments and blank
// lines, then tydexHeadSection sorts the lines by section, and collected lines go to
// TireParamsRead or TireParamsRead2D. Errors are reported as numbered messages and through the
// global ZORTIRE_ErrInd, so tests that expect them hold a TireMsgCatcher while they call. The last
// test runs the whole path, from written block to parameters read back. The owning pointers
// release each C object through its own free function.
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

FilePtr memFile(std::string& text)
{
    // The stream reads straight from the string's buffer, so the string must outlive it and must
    // not be resized meanwhile. That is why the text comes in by reference.
    return FilePtr(fmemopen(text.data(), text.size(), "r"));
}

std::vector<std::string> significantLines(std::string text)
{
    // The text parameter is this function's own copy and is destroyed after f, so the stream stays
    // valid throughout.
    FilePtr f = memFile(text);
    std::vector<std::string> out;
    char buf[TYDEX_LINE_SIZE];
    // A result of 0 or less ends the loop, be it the end of the text or a fatal line.
    while (tydexReadLine(buf, sizeof buf, f.get()) > 0)
        out.emplace_back(buf);
    return out;
}

/* A parameter line: key, description up to column 40, unit, value and factor fields. */
std::string paramLine(const std::string& key, const std::string& unit, const std::string& value,
                      const std::string& factor = "")
{
    char buf[128];
    // The unit starts at column 40, the value at 50 and the factor at 60, counted from 0. Padding
    // does not cut, so a longer text would shift the fields behind it.
    std::snprintf(buf, sizeof buf, "%-40s%-10s%-10s%s", key.c_str(), unit.c_str(), value.c_str(),
                  factor.c_str());
    std::string s(buf);
    // The readers go by line length, so trailing blanks must go: with all fields empty, PARTNUM
    // shrinks to its 7 characters.
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

struct ListFree {
    void operator()(tLineList* l) const { lineListFree(l); }
};
using ListPtr = std::unique_ptr<tLineList, ListFree>;

ListPtr listOf(const std::vector<std::string>& lines)
{
    ListPtr l(lineListNew());
    for (const auto& s : lines)
        lineListAppend(s.c_str(), l.get());
    return l;
}

struct ParamsFree {
    void operator()(tTireParams* p) const { TireParamsFree(p); }
};
using ParamsPtr = std::unique_ptr<tTireParams, ParamsFree>;

} // namespace

TEST(TireLibBasics, CompareAndPrinterFrames)
{
    EXPECT_EQ(strCaseCmp("kPa", "KPA"), 0);
    EXPECT_EQ(strCaseCmp("abc", "abd"), -1);
    EXPECT_EQ(strCaseCmp("abd", "ABC"), 1);
    // A text that is the beginning of the other one sorts first.
    EXPECT_EQ(strCaseCmp("ab", "abc"), -1);
    // The limit of 7 covers just "**MODEL"; the differing eighth characters are not compared.
    EXPECT_EQ(strNCaseCmp("**MODELx", "**modelY", 7), 0);
    EXPECT_EQ(strNCaseCmp("ab", "abc", 5), -1);

    testing::internal::CaptureStdout();
    // Codes 0 and 1 print the bare text and 101 adds a heading, while 7 and -3 stand for codes
    // without a meaning of their own, which are set off by a blank line.
    TireMessage(0, "line %d", 1);
    TireMessage(1, "text");
    TireMessage(101, "bad %s", "file");
    TireMessage(7, "other");
    TireMessage(-3, "neg");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "line 1\ntext\nFATAL_ERROR of ZORTire:\nbad file\n\n\nother\n\nneg\n");
}

TEST(TireLibTydex, LineReaderSkipsCommentsAndLosesAnUnendedLastLine)
{
    // A comment mark counts in the first column only, so " ! not one" is kept. Lines of blanks or
    // a carriage return vanish, and trailing ones are cut from kept lines.
    const auto lines = significantLines("! comment\n$ comment\n!\tcomment with tab\n ! not one\n"
                                        "\n   \r\nkept line   \r\nlast without end");
    EXPECT_EQ(lines, (std::vector<std::string>{" ! not one", "kept line"}));

    // An overlong line is delivered in pieces that fill the buffer, with one byte left for the
    // terminator: 1023 + 477 = 1500.
    std::string big(1500, 'x');
    const auto pieces = significantLines(big + "\n");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), 1023u);
    EXPECT_EQ(pieces[1].size(), 477u);
}

TEST(TireLibTydex, TabOutsideACommentEndsTheReadingFatally)
{
    TireMsgCatcher c;
    const auto lines = significantLines("first\nsec\tond\nthird\n");
    // Neither the line with the tab nor the valid one after it is delivered.
    EXPECT_EQ(lines, (std::vector<std::string>{"first"}));
    EXPECT_EQ(ZORTIRE_ErrInd, 101);
    ASSERT_EQ(c.count(101), 1);
    EXPECT_NE(c.msgs()[0].second.find("Tabs found in line: \n       sec\tond\n"), std::string::npos);
}

TEST(TireLibTydex, SectionHeads)
{
    const struct {
        const char* line;
        int code;
    } cases[] = {
        {"**modelparameters", 9}, {"  **HEADER", 1}, {"**ModelParameters2D", 10}, {"**END", 15},
        {"**DATA", 7}, {"** END", 0}, {"**END of file", 0}, {"**unknown", 0}, {"*HEADER", -1},
        {"x **END", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tydexHeadSection(c.line), c.code) << c.line;
}

TEST(TireLibTydex, FieldsAndWords)
{
    char dst[32];
    // The result is the position behind the last character taken, not the length copied. In the 8
    // columns "  ab c  " the text ends at 6, though dst holds 4 characters.
    EXPECT_EQ(strFieldCopy(dst, "  ab c   xyz", 8), 6);
    EXPECT_STREQ(dst, "ab c");
    EXPECT_EQ(strFieldCopy(dst, "      ", 4), 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(strFieldCopy(dst, " q", 10), 2);
    EXPECT_STREQ(dst, "q");
    // Here too the result is an offset into the source, so a caller can add it to the pointer and
    // go on with the next word.
    EXPECT_EQ(strNextWord(dst, "  12.5  7", 9), 6);
    EXPECT_STREQ(dst, "12.5");
    EXPECT_EQ(strNextWord(dst, "   ", 3), 0);
}

TEST(TireLibTydex, UnitsAndParameterValues)
{
    TireMsgCatcher c;
    EXPECT_DOUBLE_EQ(tydexParamValue("mm", "580", ""), 0.58);
    // The Celsius shift is applied to the value as a whole: 20 + 273.15. unit2si alone gives 1 for
    // this unit, as checked below.
    EXPECT_DOUBLE_EQ(tydexParamValue("deg C", "20", ""), 293.15);
    EXPECT_DOUBLE_EQ(tydexParamValue("bar", "2.2", "1"), 220000);
    // The factor field multiplies the value, and an empty one counts as 1.
    EXPECT_DOUBLE_EQ(tydexParamValue("", "3", "2"), 6);
    EXPECT_DOUBLE_EQ(tydexParamValue("m", "", ""), 0);
    EXPECT_EQ(unit2si("KPA"), unit2si("kPa"));
    EXPECT_DOUBLE_EQ(unit2si("km/h"), 1 / 3.6);
    EXPECT_DOUBLE_EQ(unit2si("deg C"), 1);
    EXPECT_DOUBLE_EQ(tydexChanUnitFactor("RAD/S"), 1);
    // Checked before the unknown unit is tried, since that call sets the indicator.
    EXPECT_EQ(ZORTIRE_ErrInd, 0);
    EXPECT_TRUE(c.msgs().empty());

    // An unknown unit still yields the usable factor 1; the failure shows in the message and the
    // indicator.
    EXPECT_DOUBLE_EQ(unit2si("furlong"), 1);
    EXPECT_EQ(ZORTIRE_ErrInd, 101);
    ASSERT_EQ(c.msgs().size(), 1u);
    EXPECT_EQ(c.msgs()[0].first, 101);
    EXPECT_EQ(c.msgs()[0].second, "unknown unit:  furlong (function unit2si)\n");
}

TEST(TireLibParams, KeysUnitsAndDerivedDimensions)
{
    ParamsPtr p(TireParamsNew("tyre.tdx"));
    // The name of the fit file is formed from the name given plus ".it", and texts not yet read
    // say NOTAVAIL.
    EXPECT_STREQ(p->FitFileName, "tyre.tdx.it");
    EXPECT_STREQ(p->Identity, "NOTAVAIL");
    // rho_input is a global that reading ITSRHO overwrites; it is put back at the end so that
    // other tests see the old value.
    const double rhoBefore = rho_input;
    auto l = listOf({
        paramLine("OVALLDIA", "mm", "580"),
        paramLine("intytemp", "deg C", "20"),
        paramLine("INFLPRES", "bar", "2.2", "1"),
        paramLine("ITTIROMY", "", "0"),
        paramLine("NOMWIDTH", "", "0.205"),
        paramLine("ASPRATIO", "", "0.55"),
        paramLine("NOMDIAME", "", "-1"),
        paramLine("RIMDIAM", "", "0"),
        paramLine("KROLRAD", "", "0"),
        paramLine("ITCTSCYN", "", "yes"),
        paramLine("ITSRHO", "", "0.001"),
        paramLine("NOSUCHKY", "", "5"),
        paramLine("IDENTITY", "", "  205/55 R16"),
        paramLine("PARTNUM", "", ""),   /* too short: unchanged */
        std::string("ITFITFIL") + std::string(41, ' ') + "x",   /* 50 characters: empty text */
    });
    TireParamsRead(l.get(), p.get());
    EXPECT_DOUBLE_EQ(p->OverallDiam, 0.58);
    EXPECT_DOUBLE_EQ(p->TyreTemp, 293.15);
    EXPECT_DOUBLE_EQ(p->InflPress, 220000);
    // A friction of 0 is not kept but raised to a small positive value.
    EXPECT_DOUBLE_EQ(p->MuMeas, 1e-5);
    // The -1 is replaced by the rim diameter plus two sidewalls: 0.4064 + 2 * 0.205 * 0.55 =
    // 0.6319.
    EXPECT_NEAR(p->NomDiam, 0.6319, 1e-12);
    EXPECT_NEAR(p->RimDiam, 0.4064, 1e-12);
    // The 0 is replaced by 0.475 times the nominal diameter, 0.475 * 0.6319 = 0.3001525. The
    // overall diameter of 0.58 is not used for it.
    EXPECT_NEAR(p->RollRadius, 0.3001525, 1e-12);
    EXPECT_EQ(p->CorrSwitch, 1);
    EXPECT_DOUBLE_EQ(rho_input, 0.001);
    EXPECT_STREQ(p->Identity, "205/55 R16");
    // A line that ends before the value column leaves the old text, whereas one that reaches it
    // with a blank field sets an empty text, as FitFileName shows.
    EXPECT_STREQ(p->PartNum, "NOTAVAIL");
    EXPECT_STREQ(p->FitFileName, "");
    rho_input = rhoBefore;
}

TEST(TireLibParams, ContourOnePointFormIsAnEllipse)
{
    ParamsPtr p(TireParamsNew("t"));
    // The crown of the contour lies at half this diameter, so it must be set before the contour is
    // read.
    p->OverallDiam = 0.6;
    // A single point is taken as half width and height of an ellipse, which is then sampled. The
    // parameter line after it must not count as a second point, or the other form would apply.
    auto l = listOf({"ITCRSCYZ", "   0.1  0.05", paramLine("OTHER", "", "1")});
    TireParamsRead2D(l.get(), p.get());
    ASSERT_EQ(p->nContour, 100);
    EXPECT_DOUBLE_EQ(p->ContourY[0], 0);
    EXPECT_DOUBLE_EQ(p->ContourZ[0], -0.3);
    EXPECT_DOUBLE_EQ(p->ContourY[99], 0.1);
    // Heights are stored as negative distances from the wheel centre: -(0.3 - 0.05) = -0.25.
    EXPECT_DOUBLE_EQ(p->ContourZ[99], -0.25);
    EXPECT_EQ(p->ContourAngle[0], 0);
    for (int k = 1; k < 100; k++)
        EXPECT_GT(p->ContourAngle[k], p->ContourAngle[k - 1]) << k;
    EXPECT_DOUBLE_EQ(p->EllipseHalfWidth, 0.1);
    EXPECT_DOUBLE_EQ(p->EllipseHeight, 0.05);
    EXPECT_DOUBLE_EQ(p->RadiusRatio, p->RollRadius / 0.3);
}

TEST(TireLibParams, ContourPointsAcceptedOrRefused)
{
    // The drop per width must grow from point to point. In the first case it goes from 0.001 /
    // 0.05 = 0.02 to 0.009 / 0.03 = 0.3; in the third it falls from 0.2 to about 0.003 and is
    // refused.
    const struct {
        std::vector<std::string> points;
        const char* error;
    } cases[] = {
        {{" 0 0.3", " 0.05 0.299", " 0.08 0.29"}, nullptr},
        {{" 0.01 0.3", " 0.05 0.299", " 0.08 0.29"}, "Parameter 'ITCRSCYZ': first x value must be zero\n"},
        {{" 0 0.3", " 0.05 0.29", " 0.08 0.2899"},
         "Parameter 'ITCRSCYZ': gradient must be extremely monotonic increasing\n"},
        {{}, "Parameter 'ITCRSCYZ': no points found\n"},
    };
    for (const auto& c : cases) {
        // A new catcher for each case keeps the message count to that case.
        TireMsgCatcher catcher;
        ParamsPtr p(TireParamsNew("t"));
        std::vector<std::string> lines{"ITCRSCYZ"};
        lines.insert(lines.end(), c.points.begin(), c.points.end());
        auto l = listOf(lines);
        TireParamsRead2D(l.get(), p.get());
        if (c.error == nullptr) {
            EXPECT_TRUE(catcher.msgs().empty());
            ASSERT_EQ(p->nContour, 3);
            EXPECT_DOUBLE_EQ(p->ContourZ[0], -0.3);
            EXPECT_DOUBLE_EQ(p->ContourZ[1], -0.299);
            EXPECT_DOUBLE_EQ(p->ContourZ[2], -0.29);
            EXPECT_DOUBLE_EQ(p->ContourY[2], 0.08);
            continue;
        }
        // A refused contour leaves nothing behind, no count and no array.
        EXPECT_EQ(p->nContour, 0) << c.error;
        EXPECT_EQ(p->ContourY, nullptr);
        ASSERT_EQ(catcher.msgs().size(), 1u) << c.error;
        EXPECT_EQ(catcher.msgs()[0].first, 200);
        EXPECT_EQ(catcher.msgs()[0].second, c.error);
    }
}

TEST(TireLibTydex, ChannelLines)
{
    TireMsgCatcher c;
    struct ChanFree {
        void operator()(tTydexChanList* l) const { chanListFree(l); }
    };
    std::unique_ptr<tTydexChanList, ChanFree> l(chanListNew());
    // Ends exactly where the value column starts, so there is no value field and the factor stays
    // 1.
    std::string l50 = std::string("FX") + std::string(38, ' ') + "kN" + std::string(8, ' ');
    ASSERT_EQ(l50.size(), 50u);
    // Reaches 5 columns into the value field, which is blank and therefore read as 0. That is the
    // factor 0 expected below.
    std::string l55 = std::string("ALPHA") + std::string(35, ' ') + "deg" + std::string(12, ' ');
    ASSERT_EQ(l55.size(), 55u);
    std::string full = paramLine("TEMP", "deg C", "2", "0.5");
    // paramLine cut the trailing blanks, so the line is padded again to put the last field at
    // column 70.
    full.resize(70, ' ');
    full += "1.5";
    StoreChan(l50.c_str(), static_cast<int>(l50.size()), l.get());
    StoreChan(l55.c_str(), static_cast<int>(l55.size()), l.get());
    StoreChan(full.c_str(), static_cast<int>(full.size()), l.get());
    for (int i = 0; i < 12; i++)   /* grows past its first capacity */
        StoreChan("SHORT", 5, l.get());
    ASSERT_EQ(l->count, 15);
    EXPECT_STREQ(l->names[0], "FX");
    EXPECT_DOUBLE_EQ(l->unitFactor[0], 1000);
    EXPECT_DOUBLE_EQ(l->factor[0], 1);
    // The expected factor is this shortened constant; pi / 180 in full precision would miss the
    // comparison.
    EXPECT_DOUBLE_EQ(l->unitFactor[1], 0.017453292);
    EXPECT_DOUBLE_EQ(l->factor[1], 0);
    EXPECT_DOUBLE_EQ(l->unitFactor[2], 1);   /* channel values stay in Celsius */
    EXPECT_DOUBLE_EQ(l->factor[2], 2);
    EXPECT_DOUBLE_EQ(l->offsetBefore[2], 0.5);
    EXPECT_DOUBLE_EQ(l->offsetAfter[2], 1.5);
    // An entry added after the growth must carry the defaults too.
    EXPECT_DOUBLE_EQ(l->factor[14], 1);
    EXPECT_DOUBLE_EQ(l->unitFactor[14], 1);
    EXPECT_TRUE(c.msgs().empty());

    // A blank within the name is reported, yet the channel is stored. The message has code 200
    // while the indicator goes to 101.
    StoreChan("FX LEFT", 7, l.get());
    EXPECT_STREQ(l->names[15], "FX LEFT");
    EXPECT_EQ(c.count(200), 1);
    EXPECT_EQ(ZORTIRE_ErrInd, 101);
}

TEST(TireLibTydex, DataRows)
{
    TireMsgCatcher c;
    struct TableFree {
        void operator()(tTydexDataTable* t) const { dataTableFree(t); }
    };
    std::unique_ptr<tTydexDataTable, TableFree> t(dataTableNew());
    // The column count must be known before rows are stored, since it decides how many cells each
    // row takes.
    t->columns = 3;
    // The surplus fourth word is dropped without a message.
    StoreData("a b c d", 7, t.get());
    // One missing cell passes silently and is stored as an empty text; with two missing, as in the
    // next row, the message comes, but that row is stored as well.
    StoreData(" x  y", 5, t.get());
    EXPECT_TRUE(c.msgs().empty());
    StoreData("one", 3, t.get());
    EXPECT_EQ(c.count(200), 1);
    EXPECT_EQ(c.msgs()[0].second, "StoreData: \n    Error during reading **DATA - inputs,\n"
                                   "    more **CHANNELS than **DATA defined.\n");
    for (int i = 0; i < 20; i++)
        StoreData("1 2 3", 5, t.get());
    ASSERT_EQ(t->rows, 23);
    const std::vector<std::string> first{"a", "b", "c", "x", "y", "", "one", "", ""};
    for (size_t i = 0; i < first.size(); i++)
        EXPECT_EQ(t->cells[i], first[i]) << i;
    // Cells lie row after row, so row 22, column 2 is at 22 * 3 + 2 = 68.
    EXPECT_STREQ(t->cells[22 * 3 + 2], "3");
}

TEST(TireLibParams, WrittenBlockReadsBack)
{
    ParamsPtr p(TireParamsNew("orig"));
    /* Distinct values in every written number field. */
    int k = 0;
    for (double* f : {&p->OverallDiam, &p->RollRadius, &p->NomWidth, &p->AspectRatio, &p->MuFy,
                      &p->MuFxAccel, &p->MuFxDecel, &p->MuMz, &p->RelaxLenLong, &p->RelaxLenLat,
                      &p->SlipCoeffLong, &p->SlipCoeffLat, &p->RollResist, &p->MuMeas,
                      &p->LeverFyMz, &p->LoadScale[0], &p->LoadScale[1], &p->LoadScale[2],
                      &p->LoadScale[3], &p->SlipScale[0], &p->SlipScale[1], &p->SlipScale[2],
                      &p->SlipScale[3], &p->ThirdScale[0], &p->ThirdScale[1], &p->ThirdScale[2],
                      &p->ThirdScale[3], &p->NomDiam, &p->RimDiam, &p->RimWidth, &p->TyreTemp,
                      &p->AmbTemp})
        *f = 0.1234567 + 0.0111111 * k++;
    p->VertStiff = 234567.8;
    p->VertDamp = 1234.5;
    p->InflPress = 245000.0;
    // The parameter set owns its texts as malloc memory, so the old one is freed and the new one
    // must come from strdup.
    std::free(p->Identity);
    p->Identity = strdup("205/55 R16 91V");
    std::free(p->FitFileName);
    p->FitFileName = strdup("fit.it");
    auto pts = listOf({"ITCRSCYZ", " 0 0.3", " 0.05 0.299", " 0.08 0.29"});
    TireParamsRead2D(pts.get(), p.get());
    ASSERT_EQ(p->nContour, 3);

    char* text = nullptr;
    size_t size = 0;
    FILE* mf = open_memstream(&text, &size);
    TireParamsWrite(mf, p.get());
    // Closing the stream brings text and size up to date; the buffer then belongs to the caller,
    // who copies and frees it.
    std::fclose(mf);
    std::string written(text, size);
    std::free(text);
    EXPECT_NE(written.find("\n**MODELPARAMETERS\n!---------!"), std::string::npos);
    // The first value, 0.1234567, is written with five decimals, which is where the tolerance of
    // 5e-6 comes from.
    EXPECT_NE(written.find("OVALLDIA  Tyre diameter                              0.12346\n"),
              std::string::npos);

    FilePtr f = memFile(written);
    ListPtr one(lineListNew()), two(lineListNew());
    tLineList* cur = nullptr;
    char buf[TYDEX_LINE_SIZE];
    while (tydexReadLine(buf, sizeof buf, f.get()) > 0) {
        const int sec = tydexHeadSection(buf);
        // Any head switches the target, an unknown one to null, so lines of foreign sections are
        // dropped along with those before the first head.
        if (sec >= 0)
            cur = sec == TYDEX_SEC_MODELPARAMETERS ? one.get() : sec == TYDEX_SEC_MODELPARAMETERS2D ? two.get() : nullptr;
        else if (cur != nullptr)
            lineListAppend(buf, cur);
    }
    ASSERT_EQ(one->count, 38);
    // Made under another name, so the default FitFileName differs and "fit.it" can only come from
    // the written text.
    ParamsPtr q(TireParamsNew("other"));
    TireParamsRead(one.get(), q.get());
    TireParamsRead2D(two.get(), q.get());

    const auto* a = reinterpret_cast<const double*>(&p->OverallDiam);
    const auto* b = reinterpret_cast<const double*>(&q->OverallDiam);
    // Walks the members from OverallDiam to ThirdScale[3] as one run of doubles. This needs them
    // to stay adjacent and of that type; a member of another type among them would be compared as
    // a meaningless number.
    for (int i = 0; &a[i] <= &p->ThirdScale[3]; i++)
        EXPECT_NEAR(a[i], b[i], 5e-6) << i;
    // The remaining numbers are compared by name, with a wider tolerance for the much larger
    // pressure.
    EXPECT_NEAR(q->NomDiam, p->NomDiam, 5e-6);
    EXPECT_NEAR(q->RimDiam, p->RimDiam, 5e-6);
    EXPECT_NEAR(q->RimWidth, p->RimWidth, 5e-6);
    EXPECT_NEAR(q->InflPress, p->InflPress, 0.05);
    EXPECT_NEAR(q->TyreTemp, p->TyreTemp, 5e-6);
    EXPECT_NEAR(q->AmbTemp, p->AmbTemp, 5e-6);
    EXPECT_STREQ(q->Identity, "205/55 R16 91V");
    EXPECT_STREQ(q->FitFileName, "fit.it");
    EXPECT_STREQ(q->PartNum, "NOTAVAIL");
    ASSERT_EQ(q->nContour, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(q->ContourY[i], p->ContourY[i], 5e-6);
        EXPECT_NEAR(q->ContourZ[i], p->ContourZ[i], 5e-6);
    }
}
