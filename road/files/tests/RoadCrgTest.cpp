/* OpenCRG files: the header (sections, keys, options, modifiers, channel definitions), text and
 * big-endian binary data, includes, the header and data checks, and the conversion into
 * reference points, centre heights and the surface grid (against tests/data/crg_grid.txt,
 * written by oracle_crg.py), up to a mesh bump of a road file that names a CRG file. */
#include "road/core/tests/oracleFixture.h"
#include "road/core/tests/roadTestUtil.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/files/roadCrg.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/geometry/roadBump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using roadfiletest::ProjectDir;
using roadtest::RoadPtr;
using roadtest::fixture;

/* A CRG file built from its parts; the data are written as the format letters ask. */
struct Crg {
    // Each string holds whole lines with their line ends. An empty files, opts or mods leaves its
    // section out, which also shifts the line numbers that messages quote.
    std::string files;   /* lines of a $ROAD_CRG_FILE section */
    std::string road = "reference_line_increment = 0.1\n";
    std::string opts, mods;
    // text() looks only for two letters: a D makes the data double precision, an F makes them
    // text, and without an F they are binary.
    std::string fmt = "KRIF";
    std::vector<std::string> defs = {"D:long section at v = -1.0,m", "D:long section at v = 0.0,m",
                                     "D:long section at v = 1.0,m"};
    std::vector<std::vector<double>> rows;
    std::string extra;   /* header lines before the data marker */

    std::string text() const
    {
        std::string t = "* test surface\n";
        if (!files.empty())
            t += "$ROAD_CRG_FILE\n" + files + "$\n";
        t += "$ROAD_CRG\n" + road + "$\n";
        if (!opts.empty())
            t += "$ROAD_CRG_OPTS\n" + opts + "$\n";
        if (!mods.empty())
            t += "$ROAD_CRG_MODS\n" + mods + "$\n";
        t += "$KD_DEFINITION\n#:" + fmt + "\n";
        for (const std::string& d : defs)
            t += d + "\n";
        t += "$\n" + extra + "$$$$\n";
        const bool dbl = fmt.find('D') != std::string::npos;
        const bool text = fmt.find('F') != std::string::npos;
        for (const auto& r : rows) {
            for (double v : r) {
                if (text) {
                    char buf[32];
                    // Fields have a fixed width of 20 or 10 characters and no separator, so a
                    // value that needs more characters would shift every field behind it.
                    snprintf(buf, sizeof buf, dbl ? "%20.12f" : "%10.6f", v);
                    t += buf;
                } else if (dbl) {
                    uint64_t b;
                    memcpy(&b, &v, 8);
                    // Shifting from the top byte down writes big-endian data on any host: 1.0 is
                    // 0x3FF0000000000000 and starts with the byte 3F.
                    for (int k = 7; k >= 0; --k)
                        t += static_cast<char>(b >> (8 * k) & 0xFF);
                } else {
                    // Narrowed to float before the bytes are taken, so only values a float holds
                    // exactly come back unchanged.
                    const float f = static_cast<float>(v);
                    uint32_t b;
                    memcpy(&b, &f, 4);
                    for (int k = 3; k >= 0; --k)
                        t += static_cast<char>(b >> (8 * k) & 0xFF);
                }
            }
            // Binary rows follow each other without any separator; a line end would be read as
            // data.
            if (text)
                t += "\n";
        }
        return t;
    }
};

/* n rows of the given column values, each column f(column, row). */
template <class F>
std::vector<std::vector<double>> rowsOf(int n, int cols, F f)
{
    // Stored by row, then column, while f takes the column first. Swapping the two arguments in a
    // lambda still compiles and gives transposed data.
    std::vector<std::vector<double>> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < cols; ++j)
            r[i].push_back(f(j, i));
    }
    return r;
}

// Deleter that carries the road, because deleting a data file needs it. The pointer is not owned,
// so it is valid only as long as that road exists.
struct DfFree {
    tRoad* road;
    void operator()(tRoadDataFile* df) const
    {
        // The delete function takes the address of the pointer, so it gets a local copy to work
        // on.
        tRoadDataFile* p = df;
        roadDataFileDelete(road, &p);
    }
};

// Fixture with one road and a project directory for files. read() stops after the CRG reader,
// whose result the test frees with roadCRGDelete; mesh() and meshNamed() run the whole conversion
// into a data-file record that records_ owns.
class CrgTest : public ProjectDir {
protected:
    RoadPtr road_{RoadNew()};

    /* Reads a text into crg; the reader's result. */
    int read(const std::string& text, tRoadCRG* crg)
    {
        // The size is passed explicitly because binary data hold zero bytes. The stream is opened
        // for reading only, so the text behind the const_cast is not changed.
        FILE* fp = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
        const int rv = roadCRGRead(road_.get(), fp, crg);
        fclose(fp);
        return rv;
    }
    /* Converts a text into a fresh record (freed with the test). */
    int mesh(const std::string& text, tRoadDataFile** out = nullptr)
    {
        auto* df = static_cast<tRoadDataFile*>(roadCalloc(1, sizeof(tRoadDataFile)));
        // Ownership is taken before the conversion, so the record is freed after a failure too,
        // and *out is set whatever the result.
        records_.emplace_back(df, DfFree{road_.get()});
        FILE* fp = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
        const int rv = roadCRGToMesh(road_.get(), fp, df);
        fclose(fp);
        if (out != nullptr)
            *out = df;
        return rv;
    }
    /* Converts a text read as the file "t.crg"; the reader's result. */
    int meshNamed(const std::string& text)
    {
        auto* df = static_cast<tRoadDataFile*>(roadCalloc(1, sizeof(tRoadDataFile)));
        records_.emplace_back(df, DfFree{road_.get()});
        // The path must be set before the conversion, since error messages quote it as 't.crg'
        // together with the line or record.
        df->Path = strdup("t.crg");
        FILE* fp = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
        const int rv = roadCRGToMesh(road_.get(), fp, df);
        fclose(fp);
        return rv;
    }
    void write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the bytes as they are. The tests then load such a file by its bare
        // name.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    bool hasMsg(const std::string& t) const { return roadtest::hasMsgPart(road_.get(), t); }
    /* The message holding the text: its type and code, or {0, 0}. */
    std::pair<int, int> msg(const std::string& t) const
    {
        // Searches from the oldest message on, so the first match counts. Tests that loop over
        // cases take a new road for each, or an earlier case could supply the match.
        for (int i = 0; i < road_->nMsgs; ++i) {
            if (strstr(road_->Msgs[i].Text, t.c_str()) != nullptr)
                return {road_->Msgs[i].Type, road_->Msgs[i].Code};
        }
        return {0, 0};
    }
    // Heights are stored row by row: with nV = 3, row 23 and column 2 are element 71.
    static float gridAt(const tRoadMeshGrid* g, int i, int j) { return g->z[i * g->nV + j]; }
    std::vector<std::unique_ptr<tRoadDataFile, DfFree>> records_;
};

/* ---------------- The oracle surface ---------------- */

TEST_F(CrgTest, TextAndBinaryGiveTheSameGridOfHeightsAboveTheCentre)
{
    tRoadDataFile* text = nullptr;
    tRoadDataFile* bin = nullptr;
    ASSERT_EQ(mesh(fixture("crg_grid.crg"), &text), 0) << roadtest::msgsSince(road_.get(), 0).back();
    ASSERT_EQ(mesh(fixture("crg_grid_bin.crg"), &bin), 0);
    const tRoadMeshGrid* g = text->Mesh;
    const tRoadMeshGrid* b = bin->Mesh;
    ASSERT_NE(g, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(g->nU, 51);
    ASSERT_EQ(g->nV, 3);
    ASSERT_EQ(b->nU, g->nU);
    ASSERT_EQ(b->nV, g->nV);
    // Compared bit for bit, not within a tolerance: both formats have to end in identical floats.
    // The u axis has one entry more than there are rows, hence 52.
    EXPECT_EQ(memcmp(g->z, b->z, sizeof(float) * 51 * 3), 0);
    EXPECT_EQ(memcmp(g->uPos, b->uPos, sizeof(double) * 52), 0);

    int rows = 0;
    oracle::forEachRecord("crg_grid.txt", [&](const std::string& key, std::istringstream& in) {
        const std::vector<double> r = oracle::readValues(in);
        // This return leaves only the lambda, which skips records of other keys.
        if (key != "grid" || r.size() != 4)
            return;
        const int i = static_cast<int>(r[0]);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(gridAt(g, i, j), r[1 + j], 1e-6) << "row " << i << " column " << j;
        ++rows;
    });
    // Without this count, an oracle file with no grid records would let the comparison pass
    // unnoticed.
    EXPECT_EQ(rows, 51);

    /* 5 m at 0.1 m: a point every 0.5 m from the line's start, arc length to match. */
    ASSERT_EQ(text->n, 11);
    for (int k = 0; k < 11; ++k) {
        EXPECT_NEAR(text->Points[k][0], 0.5 * k, 1e-9);
        EXPECT_NEAR(text->Points[k][1], 0, 1e-12);
        EXPECT_NEAR(text->s[k], 0.5 * k, 1e-9);
    }
    EXPECT_EQ(text->Origin[0], 0);
    /* Axes: 1 at the first line, a unit step before it and behind the last. */
    EXPECT_DOUBLE_EQ(g->uPos[0], 1);
    // Row 50 lies at 1 + 50 * 0.1 = 6, and the closing entry one unit further at 7, which is also
    // totalU.
    EXPECT_DOUBLE_EQ(g->uPos[50], 6);
    EXPECT_DOUBLE_EQ(g->uPos[51], 7);
    EXPECT_NEAR(g->du[25], 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(g->du[0], 1);
    EXPECT_DOUBLE_EQ(g->du[51], 1);
    const double vPos[] = {1, 2, 3, 4};
    for (int j = 0; j < 4; ++j)
        EXPECT_DOUBLE_EQ(g->vPos[j], vPos[j]);
    // The v axis starts at 1 whatever the file says; the offset carries the real place of the
    // first section, here v = -1.
    EXPECT_DOUBLE_EQ(g->vOffset, -1);
    EXPECT_DOUBLE_EQ(g->totalU, 7);
    EXPECT_DOUBLE_EQ(g->totalV, 4);
    /* The centre heights: 1/64 m per row, so 5/64 per 0.5 m point, slope 0.15625 at both ends. */
    ASSERT_NE(text->Height, nullptr);
    ASSERT_EQ(text->Height->n, 11);
    EXPECT_NEAR(text->Height->Nodes[10].Value, 50 / 64.0, 1e-12);
    // One row climbs 1/64 m over 0.1 m, which gives 0.015625 / 0.1 = 0.15625.
    EXPECT_NEAR(text->Height->Slope[0], 0.15625, 1e-9);
    EXPECT_NEAR(text->Height->Slope[1], 0.15625, 1e-9);
}

TEST_F(CrgTest, LoadedFileHandsItsGridToMeshes)
{
    write("grid.crg", fixture("crg_grid.crg"));
    const int idx = roadDataFileLoad(road_.get(), "grid.crg", 0);
    ASSERT_GE(idx, 0);
    EXPECT_EQ(roadDataFileGet(road_.get(), idx)->Kind, DF_CRG);
    EXPECT_NE(roadDataFileMeshGrid(road_.get(), idx), nullptr);
    /* A failing CRG: -11 in the list, -32 from the load. */
    Crg one;
    // A single row spans no length along the line, so no parametrization can be found.
    one.rows = rowsOf(1, 3, [](int, int) { return 0.0; });
    write("one.crg", one.text());
    EXPECT_EQ(roadDataFileLoad(road_.get(), "one.crg", 0), -32);
    EXPECT_EQ(msg("Converting CRG data - parametrization failed"),
              std::make_pair(static_cast<int>(ROAD_MSG_ERR), -11));
}

/* A mesh bump of a road file that names the CRG file: its surface is the grid. */
TEST_F(CrgTest, MeshBumpOfARoadFileGetsTheSurface)
{
    write("grid.crg", fixture("crg_grid.crg"));
    {
        roadeval::LinkSpec s;
        s.segs = {roadeval::segment(ST_Straight, 100)};
        const roadeval::BuiltLink link = roadeval::addLink(road_.get(), s);
        tRoadBumpParam p;
        memset(&p, 0, sizeof p);
        tRoadMeshParam& m = p.Mesh;
        m.s = 10;
        m.fname = const_cast<char*>("grid.crg");
        // The ramps are set to 0.5, yet the heights compared below are the plain oracle values,
        // with no ramp factor.
        for (double& r : m.ramp)
            r = 0.5;
        m.mode = 1;
        m.zScale = m.uScale = m.vScale = 1;
        m.interp = 1;
        ASSERT_GE(RoadAddBump(road_.get(), link.RefLineId, OT_BumpMesh, &p), 0)
            << roadtest::msgsSince(road_.get(), 0).back();
        ASSERT_EQ(RoadBuilderFinish(road_.get()), 0);
        ASSERT_EQ(RoadWriteFile(road_.get(), path("crg.rd").c_str(), nullptr), 0);
    }
    // A second, empty road makes sure that the surface comes through the written road file and not
    // from data the first road has loaded.
    RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadFile(road.get(), "crg.rd"), 0) << roadtest::msgsSince(road.get(), 0).back();
    ASSERT_GE(RoadBuilderFinish(road.get()), 0);   /* the reader may have finished it */
    ASSERT_EQ(road->DataFiles.n, 1);
    EXPECT_EQ(road->DataFiles.Slots[0]->Kind, DF_CRG);
    roadeval::HandlePtr h(RoadNewEvalHandle(road.get(), ROAD_BM_ALL, 0, nullptr));
    // Rows are stored by the index in the record, so the order of records in the oracle file does
    // not matter.
    std::vector<std::vector<double>> expected(51);
    oracle::forEachRecord("crg_grid.txt", [&](const std::string& key, std::istringstream& in) {
        const std::vector<double> r = oracle::readValues(in);
        if (key == "grid" && r.size() == 4)
            expected[static_cast<size_t>(r[0])] = {r[1], r[2], r[3]};
    });
    // A few rows spread over the 5 m of the grid are enough: row 3 lies at s = 10.3, row 44 at s =
    // 14.4.
    for (int i : {3, 17, 30, 44}) {
        for (int j = 0; j < 3; ++j) {
            /* Row i lies 0.1 i m behind the first line at s 10, column j at t = j - 1. */
            const double pt[3] = {10 + 0.1 * i, j - 1.0, 0};
            tRoadGeoEvalOut out;
            ASSERT_EQ(RoadGeoEval(h.get(), nullptr, pt, &out), 0);
            EXPECT_NEAR(out.z, expected[i][j], 1e-6) << "row " << i << " column " << j;
        }
    }
}

/* ---------------- Header ---------------- */

TEST_F(CrgTest, FormatLettersChooseTextOrBinaryAndPrecision)
{
    const struct {
        const char* fmt;
        int flags;
    } cases[] = {
        {"KRBI", CRG_FMT_SINGLE | CRG_FMT_BINARY},
        {"KRBD", CRG_FMT_DOUBLE | CRG_FMT_BINARY},
        {"KRIF", CRG_FMT_SINGLE | CRG_FMT_TEXT},
        {"KRDF", CRG_FMT_DOUBLE | CRG_FMT_TEXT},
    };
    for (const auto& c : cases) {
        Crg f;
        f.fmt = c.fmt;
        /* Exact in a float and in 10 characters; the double rows also need 12 decimals. */
        f.rows = rowsOf(4, 3, [&](int j, int i) {
            return (i * 3 + j) / 64.0 - 0.5 + (c.flags & CRG_FMT_DOUBLE ? 1e-11 * i : 0);
        });
        tRoadCRG crg{};
        ASSERT_EQ(read(f.text(), &crg), 0) << c.fmt;
        // The mask limits the comparison to the precision and data-kind bits; other bits in
        // FmtFlags do not matter here.
        EXPECT_EQ(crg.FmtFlags & (CRG_FMT_SINGLE | CRG_FMT_DOUBLE | CRG_FMT_TEXT | CRG_FMT_BINARY),
                  c.flags)
            << c.fmt;
        ASSERT_EQ(crg.nRows, 4) << c.fmt;
        for (int i = 0; i < 4; ++i) {
            // The double rows carry an extra 1e-11 * i, which a float or six decimals would lose.
            // A reader that took a double format for a single one would fail here from row 1 on.
            for (int j = 0; j < 3; ++j)
                EXPECT_DOUBLE_EQ(crg.LongSecs[j].Data[i], f.rows[i][j]) << c.fmt << " " << i << " " << j;
        }
        roadCRGDelete(&crg);
    }
}

TEST_F(CrgTest, KeysOptionsAndModifiers)
{
    Crg f;
    // In this section a colon, an equals sign and plain blanks all separate key and value, and
    // upper-case keys count too. The last key has no value at all.
    f.road = "reference_line_start_x : 5\nreference_line_start_y=7\n"
             "REFERENCE_LINE_START_PHI   0.5\nreference_line_increment = 0.1\n"
             "reference_line_offset_x = 9\nreference_line_end_z\n";
    f.opts = "border_mode_u 7\nborder_mode_v = 3\nborder_offset_u : 3\n"
             "refline_search_ufrac = 0.25\nwarn_msgs = 1\n";
    f.mods = "refpoint_u_fraction = 0.5\nscale_z_grid=2\ngrid_nan_mode 2\n";
    // An unknown section costs only a warning; the read still returns 0.
    f.extra = "$BOGUS\n";
    f.rows = rowsOf(3, 3, [](int, int) { return 0.0; });
    tRoadCRG crg{};
    ASSERT_EQ(read(f.text(), &crg), 0);
    EXPECT_EQ(crg.xStart, 5);
    EXPECT_EQ(crg.yStart, 7);
    EXPECT_EQ(crg.phiStart, 0.5);
    // Both bits are masked but only the phi bit is expected: a key without a value does not count
    // as defined.
    EXPECT_EQ(crg.DefFlags & (CRG_DEF_START_PHI | CRG_DEF_END_Z), CRG_DEF_START_PHI);
    /* 7 is out of range: the reset value 2 stays. */
    EXPECT_EQ(crg.Opts[CRG_OPT_BORDER_MODE_U].iValue, 2);
    EXPECT_EQ(crg.Opts[CRG_OPT_BORDER_MODE_V].iValue, 3);
    /* ":" is no separator here: it is the value and reads as 0. */
    EXPECT_EQ(crg.Opts[5].Set, 1);
    EXPECT_EQ(crg.Opts[5].dValue, 0);
    EXPECT_EQ(crg.Opts[10].dValue, 0.25);
    EXPECT_EQ(crg.Opts[9].Set, 0);
    // Fatal, since the entries up to index 33 are read directly below.
    ASSERT_GT(crg.Mods.size(), 33u);
    EXPECT_EQ(crg.Mods[33].dValue, 0.5);
    EXPECT_EQ(crg.Mods[32].Set, 0);
    EXPECT_EQ(crg.Mods[CRG_MOD_GRID_NAN_MODE].iValue, 2);
    EXPECT_EQ(roadCRGModifier(&crg, CRG_MOD_SCALE_Z_GRID), 2);
    EXPECT_EQ(msg("Reading CRG header - invalid section '$BOGUS' ignored"),
              std::make_pair(static_cast<int>(ROAD_MSG_WARN), -2));
    EXPECT_TRUE(hasMsg("Reading CRG header - section 'ROAD_CRG_OPTS'"));
    roadCRGDelete(&crg);
}

TEST_F(CrgTest, LongSectionsSortedByPlaceKeepTheirColumns)
{
    {
        /* Given by number: at v right + i * v increment. */
        Crg f;
        f.road = "reference_line_increment = 0.1\nlong_section_v_right = -1\n"
                 "long_section_v_increment = 1\n";
        f.defs = {"D:long section 1,m", "D:long section 2,m", "D:long section 3,m"};
        // Every column holds its own number, so a value read back tells which column it came from.
        f.rows = rowsOf(3, 3, [](int j, int) { return j; });
        tRoadCRG crg{};
        ASSERT_EQ(read(f.text(), &crg), 0);
        ASSERT_EQ(crg.nLongSec, 3);
        // Counting starts at the right edge: section 1 lies at -1, section 2 at 0 and section 3 at
        // 1.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(crg.LongSecs[j].v, j - 1.0);
        roadCRGDelete(&crg);
    }
    {
        /* The section at v = 1 comes first in the file, second by place, with its column;
         * a channel of another kind and a reference-line unit in "km" are counted. */
        Crg f;
        f.defs = {"D:long section at v = 1.0,m", "D:long section at v = -1.0,m",
                  "D:reference line banking,km/m", "D:something else,m"};
        // Again column j holds the value j. After sorting, the section at v = -1 must still
        // deliver 1, the one at v = 1 must deliver 0, and the banking channel 2.
        f.rows = rowsOf(2, 4, [](int j, int) { return j; });
        tRoadCRG crg{};
        ASSERT_EQ(read(f.text(), &crg), 0);
        // All four definitions count as channels, though only two of them are long sections. This
        // keeps the columns of the rows aligned.
        EXPECT_EQ(crg.nChannels, 4);
        ASSERT_EQ(crg.nLongSec, 2);
        EXPECT_EQ(crg.LongSecs[0].v, -1);
        EXPECT_EQ(crg.LongSecs[0].Col, 1);
        EXPECT_EQ(crg.LongSecs[0].Data[0], 1);
        EXPECT_EQ(crg.LongSecs[1].Data[0], 0);
        EXPECT_EQ(crg.Ref[CRG_CH_BANK].Data[1], 2);
        roadCRGDelete(&crg);
    }
}

TEST_F(CrgTest, FieldsThatAreNoNumbers)
{
    /* "**unused**" is 0; letters are not a number: filled from the row, and counted. */
    Crg f;
    f.defs = {"D:long section at v = -2,m", "D:long section at v = -1,m",
              "D:long section at v = 0,m", "D:long section at v = 1,m"};
    // Without rows this is only the header, ending in the data marker. The data lines are added by
    // hand in fields of 10 characters, as the default KRIF format has them.
    std::string text = f.text();
    text += "    0.0000    0.0000    0.0000    0.0000\n";
    text += "   abc        0.2500    0.0000      x   \n";
    text += "**unused**    0.5000    0.0000    0.7500\n";
    text += "    0.0000    0.0000    0.0000    0.0000\n";
    tRoadDataFile* df = nullptr;
    ASSERT_EQ(mesh(text, &df), 0);
    const tRoadMeshGrid* g = df->Mesh;
    // The abc field takes 0.25 from its right neighbour, and the x field takes 0 from its left
    // one. The column at v = 0 is 0 in every row, so the grid, which holds heights above the
    // centre, shows the field values directly.
    const float row1[] = {0.25f, 0.25f, 0, 0};
    const float row2[] = {0, 0.5f, 0, 0.75f};
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(gridAt(g, 1, j), row1[j]) << j;
        EXPECT_FLOAT_EQ(gridAt(g, 2, j), row2[j]) << j;
    }
    // Only abc and x are counted; the "**unused**" field is an ordinary 0.
    EXPECT_EQ(msg("Reading data - replaced 2 NAN in Z channel of CRG"),
              std::make_pair(static_cast<int>(ROAD_MSG_INFO), 0));
}

/* ---------------- Failures ---------------- */

TEST_F(CrgTest, FailuresAreErrorsOfCodeMinus11)
{
    auto zeros = [](int n, int cols) { return rowsOf(n, cols, [](int, int) { return 0.0; }); };
    struct Case {
        const char* what;
        Crg f;
        const char* message;
    };
    std::vector<Case> cases;
    {
        Crg f;
        // The three default sections stay, so x is the fourth column and the missing y is the only
        // thing wrong.
        f.defs.push_back("D:reference line x,m");
        f.rows = zeros(3, 4);
        cases.push_back({"x without y", f, "x and y must be both (un)defined"});
    }
    {
        Crg f;
        // The unit km keeps the second definition from counting as a long section. One is left,
        // and a surface needs at least two.
        f.defs = {"D:long section at v = 0,m", "D:long section at v = 1,km"};
        f.rows = zeros(3, 1);
        cases.push_back({"one long section", f, "no or insufficient long section data available"});
    }
    {
        Crg f;
        // One section is given by place and the other by number; the two ways cannot be mixed.
        f.defs = {"D:long section at v = 0,m", "D:long section 2,m"};
        f.rows = zeros(3, 2);
        cases.push_back({"number and place", f, "inconsistent long section definition"});
    }
    {
        Crg f;
        // Number 2 is left out, and the numbers must run without a gap.
        f.defs = {"D:long section 1,m", "D:long section 3,m"};
        f.rows = zeros(3, 2);
        cases.push_back({"numbers", f, "inconsistent long section numbers"});
    }
    {
        Crg f;
        f.defs = {"D:long section at v = 0,m", "D:long section at v = 0,m"};
        f.rows = zeros(3, 2);
        cases.push_back({"same place", f, "long section definition spacing too small 0"});
    }
    {
        Crg f;
        f.rows = zeros(1, 3);
        cases.push_back({"one row", f, "Converting CRG data - parametrization failed"});
    }
    {
        Crg f;
        f.road = "reference_line_increment = 0\n";
        // Five rows are enough for a surface, so only the increment can be the cause of the
        // failure.
        f.rows = zeros(5, 3);
        cases.push_back({"no increment", f, "Reading data - reference line u spacing too small 0"});
    }
    {
        Crg f;
        f.road = "reference_line_increment = -0.1\n";
        f.rows = zeros(5, 3);
        cases.push_back({"negative increment", f, "reference line u spacing too small -0.1"});
    }
    {
        Crg f;
        // Both coordinates are defined this time, but every row puts the point at 0, 0, so the
        // step between points is 0.
        f.defs.push_back("D:reference line x,m");
        f.defs.push_back("D:reference line y,m");
        f.rows = zeros(3, 5);
        cases.push_back({"points on one spot", f, "reference line s spacing too small: 0"});
    }
    for (Case& c : cases) {
        road_.reset(RoadNew());
        EXPECT_EQ(mesh(c.f.text()), -11) << c.what;
        EXPECT_EQ(msg(c.message), std::make_pair(static_cast<int>(ROAD_MSG_ERR), -11)) << c.what;
    }
    road_.reset(RoadNew());
    // This text ends behind the road section, with neither channel definitions nor a data marker.
    EXPECT_EQ(mesh("$ROAD_CRG\nreference_line_increment = 0.1\n$\n"), -11);
    EXPECT_TRUE(hasMsg("Reading CRG header - unknown error"));
    tRoadCRG crg{};
    // A NULL file gives the same -11 and a message of its own.
    EXPECT_EQ(roadCRGRead(road_.get(), nullptr, &crg), -11);
    EXPECT_TRUE(hasMsg("Reading CRG header - invalid file pointer"));
}

/* Header values and reference-line data that are no finite numbers, and a reference line
 * longer than a road may be, are refused naming the file and the line (or binary record);
 * heights may hold NaN (see FieldsThatAreNoNumbers). Exactly 1000 km is still a road. */
TEST_F(CrgTest, NonFiniteValuesAndOverlongLinesAreRefusedWithFileAndLine)
{
    auto zeros = [](int n, int cols) { return rowsOf(n, cols, [](int, int) { return 0.0; }); };
    const std::vector<std::string> xy = {"D:long section at v = -1.0,m",
                                         "D:long section at v = 0.0,m",
                                         "D:long section at v = 1.0,m", "D:reference line x,m",
                                         "D:reference line y,m"};
    /* x along the line, y 0, heights 0; x of row `bad` NaN. */
    auto xyRows = [](int n, double step, int bad) {
        // Column 3 is x and column 4 is y in the definitions above. With bad = -1 no row matches,
        // and all x values are finite.
        return rowsOf(n, 5, [=](int col, int row) {
            return col != 3 ? 0.0 : row == bad ? NAN : step * row;
        });
    };
    struct Case {
        const char* what;
        Crg f;
        const char* message;   /* nullptr: taken */
    };
    std::vector<Case> cases;
    {
        Crg f;
        f.road = "reference_line_increment = nan\n";
        f.rows = zeros(3, 3);
        cases.push_back({"increment nan", f,
                         "Reading CRG header - 't.crg', line 3: value of "
                         "'reference_line_increment' is not a finite number"});
    }
    {
        Crg f;
        f.road = "reference_line_increment = 0.1\nreference_line_start_x = -inf\n";
        f.rows = zeros(3, 3);
        cases.push_back({"start x -inf", f, "'t.crg', line 4: value of 'reference_line_start_x'"});
    }
    {
        Crg f;
        f.defs = xy;
        f.rows = xyRows(5, 0.1, 2);   /* the third data row: line 16 */
        cases.push_back({"x text", f,
                         "Reading data - 't.crg', line 16: reference line x is not a finite "
                         "number"});
    }
    {
        Crg f;
        f.fmt = "KRBD";
        f.defs = xy;
        // Binary data have no lines, so the message counts records from 1: row 3 is record 4.
        f.rows = xyRows(5, 0.1, 3);
        cases.push_back({"x binary", f, "'t.crg', data record 4: reference line x"});
    }
    {
        Crg f;
        // 51 rows make 50 steps, and 50 * 30000 m are 1500 km.
        f.road = "reference_line_increment = 30000\n";
        f.rows = zeros(51, 3);
        cases.push_back({"increment", f,
                         "Converting CRG data - 't.crg': reference line length 1500 km is beyond "
                         "the limit of 1000 km"});
    }
    {
        /* The file of 51 rows 90 000 km apart. */
        Crg f;
        // Binary doubles are needed here: x reaches 50 * 9e7 = 4.5e9 m, which does not fit a text
        // field of 10 characters.
        f.fmt = "KRBD";
        f.defs = xy;
        f.rows = xyRows(51, 9e7, -1);
        cases.push_back({"rows far apart", f, "reference line length 4500000 km is beyond"});
    }
    {
        Crg f;
        f.road = "reference_line_increment = 100\n";
        // Unscaled, the line is only 5 km long. With the factor 300 it becomes 1500 km, so the
        // limit has to be applied to the scaled length.
        f.mods = "scale_length = 300\n";
        f.rows = zeros(51, 3);
        cases.push_back({"scaled", f, "reference line length 1500 km is beyond"});
    }
    {
        Crg f;
        // 50 * 20000 m are exactly 1000 km: the limit itself is still accepted.
        f.road = "reference_line_increment = 20000\n";
        f.rows = zeros(51, 3);
        cases.push_back({"exactly 1000 km", f, nullptr});
    }
    for (Case& c : cases) {
        // The records' deleter keeps the pointer of the road they were made with, so they must go
        // before that road is replaced.
        records_.clear();
        road_.reset(RoadNew());
        if (c.message == nullptr) {
            EXPECT_EQ(meshNamed(c.f.text()), 0) << c.what;
            continue;
        }
        EXPECT_EQ(meshNamed(c.f.text()), -11) << c.what;
        // Gathered only for the failure text, to show what was reported instead.
        std::string all;
        for (const std::string& m : roadtest::msgsSince(road_.get(), 0))
            all += m + "\n";
        EXPECT_EQ(msg(c.message), std::make_pair(static_cast<int>(ROAD_MSG_ERR), -11))
            << c.what << "\n" << all;
    }
}

TEST_F(CrgTest, ReferenceLineUSpacingMustBeConstant)
{
    // The first step is 0.1 and the second varies. 2 % more or 2.8 % less passes; 4 % more or 3.1
    // % less is refused.
    const struct {
        double gap2;
        bool ok;
    } cases[] = {{0.1, true}, {0.102, true}, {0.104, false}, {0.0972, true}, {0.0969, false}};
    for (const auto& c : cases) {
        road_.reset(RoadNew());
        Crg f;
        // Twelve decimals are needed because the results are compared to within 1e-12.
        f.fmt = "KRDF";
        f.defs.push_back("D:reference line u,m");
        const double u[] = {10, 10.1, 10.1 + c.gap2};
        f.rows = rowsOf(3, 4, [&](int j, int i) { return j == 3 ? u[i] : 0.0; });
        tRoadCRG crg{};
        EXPECT_EQ(read(f.text(), &crg), c.ok ? 0 : -11) << c.gap2;
        EXPECT_EQ(hasMsg("Reading data - non-constant reference line u spacing"), !c.ok) << c.gap2;
        if (c.ok) {
            EXPECT_EQ(crg.uStart, 10);
            // The increment is the mean step from the u column, not the 0.1 of the header: a
            // second step of 0.102 gives (0.1 + 0.102) / 2 = 0.101.
            EXPECT_NEAR(crg.uInc, (0.1 + c.gap2) / 2, 1e-12);
            EXPECT_NEAR(crg.uEnd, 10.1 + c.gap2, 1e-12);
        }
        roadCRGDelete(&crg);
    }
}

/* ---------------- Includes ---------------- */

TEST_F(CrgTest, FileIncludingItselfStopsAtTheDepthLimitAndReadsOn)
{
    Crg f;
    f.files = "self.crg\n";
    // Only the column at v = -1 rises. The centre column stays 0, so the grid holds i / 64 in
    // column 0 unchanged.
    f.rows = rowsOf(51, 3, [](int j, int i) { return j == 0 ? i / 64.0 : 0.0; });
    write("self.crg", f.text());
    const int idx = roadDataFileLoad(road_.get(), "self.crg", 0);
    // The failed include is reported as an error, but the file itself still loads, with its own 51
    // rows counted once.
    ASSERT_GE(idx, 0);
    EXPECT_EQ(msg("Reading CRG header - failed to include file 'self.crg'"),
              std::make_pair(static_cast<int>(ROAD_MSG_ERR), -11));
    const tRoadDataFile* df = roadDataFileGet(road_.get(), idx);
    ASSERT_NE(df->Mesh, nullptr);
    EXPECT_EQ(df->Mesh->nU, 51);
    EXPECT_FLOAT_EQ(gridAt(df->Mesh, 50, 0), 50 / 64.0f);
    /* The depth belongs to that read: the next one includes again. */
    Crg g;
    g.files = "plain.crg\n";
    g.rows = f.rows;
    Crg plain = f;
    // A copy that includes nothing, so the next read goes exactly one level deep.
    plain.files.clear();
    write("plain.crg", plain.text());
    // A new road has no old messages. On road_, the "failed to include" of the first read would
    // still be in the list.
    RoadPtr other(RoadNew());
    const std::string text = g.text();
    FILE* fp = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    tRoadCRG crg{};
    EXPECT_EQ(roadCRGRead(other.get(), fp, &crg), 0);
    fclose(fp);
    EXPECT_FALSE(roadtest::hasMsgPart(other.get(), "failed to include"));
    EXPECT_EQ(crg.nRows, 51);
    roadCRGDelete(&crg);
}

TEST_F(CrgTest, IncludePathsFromVariablesAndTheirFailures)
{
    /* The included file's header values reach the including file; its rows do not. */
    Crg inc;
    inc.road = "reference_line_increment = 0.2\nreference_line_start_x = 3\n";
    inc.rows = rowsOf(7, 3, [](int, int) { return 1.0; });
    write("inc.crg", inc.text());
    setenv("KS_CRG_TEST_DIR", roadDir_.string().c_str(), 1);
    unsetenv("KS_CRG_TEST_UNSET");
    // Two such lines join to 1200 characters, more than an include path may have.
    const std::string longName(600, 'a');
    const struct {
        const char* what;
        std::string files;
        bool included;
        std::string failed;   /* text of the include failure, empty: none */
    } cases[] = {
        {"variable", "$KS_CRG_TEST_DIR/\ninc.crg\n", true, ""},
        {"continued by a variable line", "$KS_CRG_TEST_DIR\n/inc.crg\n", true, ""},
        {"unset variable", "data/$KS_CRG_TEST_UNSET/inc.crg\n", false, "data/$KS_CRG_TEST_UNSET/inc.crg"},
        {"not found", "nowhere.crg\n", false, "nowhere.crg"},
        {"too long", longName + "\n" + longName + "\n", false, longName},
    };
    // The lines of the section are joined into one path, so the break may fall before or behind
    // the slash. An unset variable stays in the reported name as it was written.
    for (const auto& c : cases) {
        road_.reset(RoadNew());
        Crg f;
        f.files = c.files;
        // The increment is left out on purpose: it can only come from the included file, so the
        // result of the read shows whether the include worked.
        f.road = "reference_line_start_y = 1\n";
        f.rows = rowsOf(11, 3, [](int, int) { return 0.5; });
        tRoadCRG crg{};
        if (c.included) {
            ASSERT_EQ(read(f.text(), &crg), 0) << c.what;
            EXPECT_FALSE(hasMsg("failed to include")) << c.what;
            EXPECT_EQ(crg.uInc, 0.2) << c.what;
            EXPECT_EQ(crg.xStart, 3) << c.what;
        } else {
            /* Without the included step the file has none. */
            EXPECT_EQ(read(f.text(), &crg), -11) << c.what;
            EXPECT_EQ(msg("Reading CRG header - failed to include file '" + c.failed),
                      std::make_pair(static_cast<int>(ROAD_MSG_ERR), -11))
                << c.what;
        }
        // Checked for both outcomes: the 11 rows of 0.5 are the file's own, not the 7 rows of 1.0
        // of the included one, and they are in crg even when the read returns -11. The record
        // therefore has to be deleted after a failure too.
        EXPECT_EQ(crg.nRows, 11) << c.what;
        EXPECT_EQ(crg.LongSecs[0].Data[10], 0.5) << c.what;
        EXPECT_EQ(crg.yStart, 1) << c.what;
        roadCRGDelete(&crg);
    }
    // The environment belongs to the process, so the variable is removed for the tests that
    // follow.
    unsetenv("KS_CRG_TEST_DIR");
}

/* ---------------- Conversion ---------------- */

TEST_F(CrgTest, ThinnedPointsFollowTheLength)
{
    // The spacing grows with the length: 5 m keep every 5th row, 60 m every 10th and 150 m every
    // 20th. The point counts follow, for example 150 / 2 + 1 = 76.
    const struct {
        int rows;
        int points;
        double gap;
    } cases[] = {{51, 11, 0.5}, {601, 61, 1.0}, {1501, 76, 2.0}};
    for (const auto& c : cases) {
        Crg f;
        f.road = "reference_line_increment = 0.1\nreference_line_start_phi = 0.3\n";
        f.rows = rowsOf(c.rows, 3, [](int, int) { return 0.0; });
        tRoadDataFile* df = nullptr;
        ASSERT_EQ(mesh(f.text(), &df), 0) << c.rows;
        EXPECT_EQ(df->n, c.points) << c.rows;
        EXPECT_NEAR(df->s[1], c.gap, 1e-9) << c.rows;
        // The heading is constant at 0.3, so the second point lies one gap along a straight line
        // in that direction.
        EXPECT_NEAR(df->Points[1][0], c.gap * std::cos(0.3), 1e-9) << c.rows;
        // Thinning must keep the full length: the last point lies at 5, 60 or 150 m.
        EXPECT_NEAR(df->s[df->n - 1], 0.1 * (c.rows - 1), 1e-6) << c.rows;
    }
}

TEST_F(CrgTest, HeadingChannelMeetsGivenEnds)
{
    Crg f;
    f.road = "reference_line_increment = 0.5\nreference_line_start_x = 100\n"
             "reference_line_start_y = 50\nreference_line_end_x = 108\nreference_line_end_y = 53\n";
    f.defs.push_back("D:reference line phi,rad");
    // The heading grows from 0 to 0.4 rad over 10 m. Followed alone it would end near 9.73, 1.97,
    // so reaching 8, 3 shows that the line is fitted to the given end.
    f.rows = rowsOf(21, 4, [](int j, int i) { return j == 3 ? 0.02 * i : 0.0; });
    tRoadDataFile* df = nullptr;
    ASSERT_EQ(mesh(f.text(), &df), 0);
    // Points are relative to the start, which makes the end 108 - 100 = 8 and 53 - 50 = 3.
    EXPECT_EQ(df->Points[0][0], 0);
    EXPECT_EQ(df->Points[0][1], 0);
    EXPECT_NEAR(df->Points[df->n - 1][0], 8, 1e-12);
    EXPECT_NEAR(df->Points[df->n - 1][1], 3, 1e-12);
}

TEST_F(CrgTest, StartSlopeRaisesTheCentreAndScalesWithTheModifier)
{
    // Here 0 stands for no modifier line at all, which has to act like the factor 1.
    for (double scale : {0.0, 2.0}) {
        Crg f;
        f.road = "reference_line_increment = 0.1\nreference_line_start_s = 0.02\n"
                 "reference_line_start_z = 0.5\n";
        if (scale > 0)
            f.mods = "scale_slope = " + std::to_string(scale) + "\n";
        f.rows = rowsOf(51, 3, [](int, int) { return 0.0; });
        tRoadDataFile* df = nullptr;
        ASSERT_EQ(mesh(f.text(), &df), 0);
        // The expected factor applies to the start height as well as to the slope: with 2, the
        // last point lies at 2 * (0.5 + 0.02 * 5) = 1.2.
        const double d = scale > 0 ? scale : 1;
        ASSERT_EQ(df->Height->n, 11);
        for (int k = 0; k < 11; ++k)
            EXPECT_NEAR(df->Height->Nodes[k].Value, d * (0.5 + 0.02 * 0.5 * k), 1e-12) << k;
        EXPECT_NEAR(df->Height->Slope[0], d * 0.02, 1e-9);
        /* The surface rides on the centre: no deviation left in the grid. */
        EXPECT_NEAR(gridAt(df->Mesh, 23, 2), 0, 1e-6);
    }
}

TEST_F(CrgTest, ReferenceLongSectionAndWidthScale)
{
    // ref is the column taken as the centre: the section at v = 0, or the one nearest to it when
    // all lie on one side, as column 0 for 1 and 2, and column 1 for -2 and -1.
    const struct {
        std::vector<double> v;
        int ref;
        std::string mods;
        double vOffset;
    } cases[] = {
        {{-2, 0, 2}, 1, "", -2},
        {{1, 2}, 0, "", 1},
        {{-2, -1}, 1, "", -2},
        {{-1, 0, 1}, 1, "scale_width = 2\n", -2},
    };
    for (const auto& c : cases) {
        Crg f;
        f.defs.clear();
        for (double v : c.v)
            f.defs.push_back("D:long section at v = " + std::to_string(v) + ",m");
        f.mods = c.mods;
        const int nv = static_cast<int>(c.v.size());
        // The i / 64 part is the same across a row and goes into the centre height. Only 0.25 per
        // column is left in the grid, counted from the reference column.
        f.rows = rowsOf(31, nv, [](int j, int i) { return 0.25 * j + i / 64.0; });
        tRoadDataFile* df = nullptr;
        ASSERT_EQ(mesh(f.text(), &df), 0);
        const tRoadMeshGrid* g = df->Mesh;
        // The offset is the scaled place of the first section: -1 with the width scale 2 gives -2.
        EXPECT_DOUBLE_EQ(g->vOffset, c.vOffset);
        EXPECT_DOUBLE_EQ(g->vPos[nv - 1] - g->vPos[0], (c.v.back() - c.v.front()) * (c.mods.empty() ? 1 : 2));
        for (int i : {0, 7, 30}) {
            for (int j = 0; j < nv; ++j)
                EXPECT_NEAR(gridAt(g, i, j), 0.25 * (j - c.ref), 1e-6) << i << " " << j;
        }
    }
    /* By number, the width scale doubles the places as well. */
    Crg f;
    f.road = "reference_line_increment = 0.1\nlong_section_v_right = -1\n"
             "long_section_v_increment = 1\n";
    f.defs = {"D:long section 1,m", "D:long section 2,m", "D:long section 3,m"};
    f.mods = "scale_width = 2\n";
    f.rows = rowsOf(11, 3, [](int, int) { return 0.0; });
    tRoadDataFile* df = nullptr;
    ASSERT_EQ(mesh(f.text(), &df), 0);
    EXPECT_DOUBLE_EQ(df->Mesh->vOffset, -2);
    // The scaled sections are 2 m apart, so the axis runs 1, 3, 5.
    EXPECT_DOUBLE_EQ(df->Mesh->vPos[2], 5);
}

} // namespace
