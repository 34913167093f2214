/* External data files: the road's list, kinds, point lists with thinning, widths and geographic
 * positions, KML line strings, and binary digitized road files with their converter. */
#include "road/files/roadDataFile.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using roadfiletest::LogCapture;
using roadfiletest::ProjectDir;
using roadtest::RoadPtr;


// Checks, through small files written into a project directory, how external road data files are
// recognised, read, thinned and kept in a road's list, and how digitized text files become binary
// ones. Tests write a file, load it by name into a road, then compare the returned record, error
// code or message with values worked out by hand. The binary tests build expected or damaged files
// byte by byte with the big-endian helpers and the header builder further down. State lives in the
// fixture's road, so tests that need another GCS, another MinDist or an empty message list make a
// fresh one.
class DataFileTest : public ProjectDir {
protected:
    RoadPtr road_{RoadNew()};
    void write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps line ends and zero bytes exactly as given, which the CR LF and DIGROAD
        // files depend on. The temporary stream closes at the end of the statement, so the file is
        // complete before anything loads it.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // The raw result goes to idx when asked for: a list index, or a negative error code on
    // failure. Tests that expect a certain code call roadDataFileLoad themselves.
    tRoadDataFile* load(const std::string& name, int* idx = nullptr)
    {
        const int i = roadDataFileLoad(road_.get(), name.c_str(), 0);
        if (idx != nullptr)
            *idx = i;
        return roadDataFileGet(road_.get(), i);
    }
    /* Points 0.1 m apart along x, from 0 to 1.0. */
    static std::string tenthPoints()
    {
        // The comment and the blank line before the column line must be skipped. Height equals the
        // point number, so a surviving point can still be traced to its source line after
        // thinning.
        std::string s = "# comment\n\n: x y z\n";
        for (int i = 0; i <= 10; ++i)
            s += std::to_string(0.1 * i) + " 0 " + std::to_string(i) + "\n";
        return s;
    }
    // Looks for a part of a message in this test's road only; messages of other roads, such as r2
    // or r3, are not seen here.
    bool hasMsg(const std::string& t) const { return roadtest::hasMsgPart(road_.get(), t); }
};

TEST_F(DataFileTest, SameFoundPathLoadsOnceAndSpellingsDiffer)
{
    // Three points 10 m apart lie well beyond the default MinDist, so nothing is thinned and s
    // ends at 20.
    write("a.txt", ": x y\n0 0\n10 0\n20 0\n");
    int i1 = -1, i2 = -1, i3 = -1;
    tRoadDataFile* df = load("a.txt", &i1);
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->n, 3);
    EXPECT_EQ(df->Kind, DF_PointsXY);
    EXPECT_DOUBLE_EQ(df->s[0], 0);
    EXPECT_NEAR(df->s[2], 20, 1e-9);
    /* The file changes on disk: the second request must not read it again. */
    write("a.txt", ": x y\n0 0\n5 0\n");
    EXPECT_EQ(load("a.txt", &i2), df);
    EXPECT_EQ(i2, i1);
    EXPECT_EQ(df->n, 3);
    // The path is compared as spelled, so ./a.txt gets an entry of its own although it names the
    // same file on disk.
    ASSERT_NE(load("./a.txt", &i3), nullptr);
    EXPECT_NE(i3, i1);
    EXPECT_EQ(road_->DataFiles.n, 2);
    /* The list grows 2, 4, ...; earlier indexes stay valid. */
    for (int k = 0; k < 3; ++k) {
        write("g" + std::to_string(k) + ".txt", ": x y\n0 0\n1 0\n");
        // Two entries exist already, so the new files get indexes 2, 3 and 4.
        EXPECT_EQ(roadDataFileLoad(road_.get(), ("g" + std::to_string(k) + ".txt").c_str(), 0), 2 + k);
    }
    // The same pointer must come back after the list has grown twice, so callers may hold on to a
    // record while more files are loaded.
    EXPECT_EQ(roadDataFileGet(road_.get(), i1), df);
    // Five entries do not fit into four slots, so the last load doubles the list to 8.
    EXPECT_EQ(road_->DataFiles.nSlots, 8);
}

TEST_F(DataFileTest, KindsAndRefusals)
{
    write("r.xodr", ": x y\n0 0\n1 0\n");
    write("nohdr.txt", "# only comments\n0 0\n1 0\n");
    write("caps.CRG", ": lat long\n49 8\n49.001 8\n");
    // The explicit length of 8 keeps the zero byte in the string; without it the text would end
    // after DIGROAD.
    write("bin.txt", std::string("DIGROAD\0", 8) + "rest");
    write("s.crg", "CRG\n");
    write("empty.txt", "# nothing\n\n");
    // A negative Load is the exact error code, while 0 stands for success with any index. The
    // codes separate a missing file (-30), a kind that is not loaded here (-31) and a known kind
    // whose content cannot be read (-32).
    const struct {
        const char* Name;
        int Kind;
        int Load;
    } cases[] = {
        {"r.xodr", DF_XODR, -31}, {"nohdr.txt", DF_Unknown, -31}, {"caps.CRG", DF_PointsGeo, 0},
        {"bin.txt", DF_DigRoadBin, -32}, {"s.crg", DF_CRG, -32}, {"empty.txt", DF_Unknown, -31},
        {"missing.txt", DF_Unknown, -30},
    };
    for (const auto& c : cases) {
        // The kind is tested apart from loading because it is found even where loading fails.
        // r.xodr holds a proper point list and is still DF_XODR, while bin.txt is recognised by
        // its first bytes in spite of its ending.
        EXPECT_EQ(roadDataFileKind(path(c.Name).c_str()), c.Kind) << c.Name;
        const int rv = roadDataFileLoad(road_.get(), c.Name, 0);
        if (c.Load < 0)
            EXPECT_EQ(rv, c.Load) << c.Name;
        else
            EXPECT_GE(rv, 0) << c.Name;
    }
    // Just caps.CRG loaded, so a refused file must not leave an entry in the list.
    EXPECT_EQ(road_->DataFiles.n, 1);
}

TEST_F(DataFileTest, ThinningKeepsEveryThirdAndTheLastPoint)
{
    LogCapture log;
    write("p.txt", tenthPoints());
    tRoadDataFile* df = load("p.txt");
    ASSERT_NE(df, nullptr);
    // With 0.25 m as the smallest distance, 0.1 and 0.2 are dropped and 0.3 stays; then the
    // distance is measured from 0.3, giving 0.6 and 0.9. The end point 1.0 is only 0.1 m further
    // but is put back, so the road keeps its full length.
    const double want[] = {0, 0.3, 0.6, 0.9, 1.0};
    ASSERT_EQ(df->n, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(df->Points[i][0], want[i], 1e-12) << i;
    ASSERT_NE(df->Height, nullptr);
    ASSERT_EQ(df->Height->n, 5);
    EXPECT_DOUBLE_EQ(df->Height->Nodes[4].Value, 10);   /* the put-back last point's height */
    // Node indexes refer to the thinned points, so source point 10 becomes index 4. An index left
    // from the source would point past the five points.
    EXPECT_EQ(df->Height->Nodes[4].Idx, 4);
    EXPECT_EQ(df->Height->nSlots, 5);                   /* cut down to its count */
    EXPECT_TRUE(log.has("w1:Road: number of dig. points reduced (detected min. dist 0.10m, "
                        "allowed 0.25m)"))
        << log.all();

    /* Edit mode: the note goes to the road's list instead. */
    RoadSetEditMode(road_.get(), 1);
    write("q.txt", tenthPoints());
    // A new file name is needed, since asking for p.txt again would return the loaded record
    // without reading and so without a note.
    ASSERT_NE(load("q.txt"), nullptr);
    EXPECT_TRUE(hasMsg("Reading external file - number of dig. points reduced (detected min. "
                       "dist 0.1m, allowed 0.25m)"));

    /* MinDist 0: only exact duplicates go. */
    RoadPtr r2(RoadNew());
    // Of the four points the second 0.1 is an exact repeat and goes; the others stay although they
    // are only 0.1 m apart.
    r2->MinDist = 0;
    write("d.txt", ": x y\n0 0\n0.1 0\n0.1 0\n0.2 0\n");
    const int i = roadDataFileLoad(r2.get(), "d.txt", 0);
    ASSERT_GE(i, 0);
    EXPECT_EQ(roadDataFileGet(r2.get(), i)->n, 3);
}

TEST_F(DataFileTest, LengthTestAppliesToExactlyTwoPoints)
{
    write("two.txt", ": x y\n0 0\n0.4 0\n");
    write("three.txt", ": x y\n0 0\n0.2 0\n0.4 0\n");
    write("one.txt", ": x y\n5 5\n");
    // Two points 0.4 m apart pass the distance limit of 0.25 m but fail the separate minimum
    // length of 0.5 m.
    EXPECT_EQ(roadDataFileLoad(road_.get(), "two.txt", 0), -32);
    EXPECT_TRUE(hasMsg("Reading external file - failed, length (0.4m) too short (min. length: 0.5m)"));
    /* With MinDist 0.25 the middle point goes and the last comes back: two points, too short. */
    EXPECT_EQ(roadDataFileLoad(road_.get(), "three.txt", 0), -32);
    EXPECT_EQ(roadDataFileLoad(road_.get(), "one.txt", 0), -32);
    EXPECT_TRUE(hasMsg("Reading external file - failed, not enough points"));
    // With 0.1 as the limit the point at 0.2 survives. Three points remain, so the length test
    // does not apply, and the same 0.4 m that was refused before now loads. The failed attempt
    // must not have been remembered under this name.
    road_->MinDist = 0.1;
    tRoadDataFile* df = load("three.txt");
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->n, 3);
}

TEST_F(DataFileTest, ColumnsSlopesWidthsAndShortLines)
{
    /* Points 1 m apart: wl steps 3.0 -> 3.5 at x = 5, wr constant over 120 m, z missing on a
     * short line (kept from the line before). */
    std::string s = "  : x y z q wl wr extra\n";
    for (int i = 0; i <= 120; ++i) {
        if (i == 7) {
            s += "7 0\n";
            continue;
        }
        s += std::to_string(i) + " 0 " + std::to_string(i) + " 0.02 " + (i < 5 ? "3.0" : "3.5") +
             " 2.0 99\n";
    }
    write("w.txt", s);
    tRoadDataFile* df = load("w.txt");
    ASSERT_NE(df, nullptr);
    ASSERT_EQ(df->n, 121);
    EXPECT_DOUBLE_EQ(df->Origin[2], 0);
    EXPECT_DOUBLE_EQ(df->Height->Nodes[7].Value, 6);   /* reused from the line before */
    ASSERT_NE(df->Slope, nullptr);
    EXPECT_DOUBLE_EQ(df->Slope->Nodes[3].Value, 0.02);
    ASSERT_NE(df->WidthL, nullptr);
    std::vector<std::pair<int, double>> wl;
    for (int i = 0; i < df->WidthL->n; ++i)
        wl.emplace_back(df->WidthL->Nodes[i].Idx, df->WidthL->Nodes[i].Value);
    // The step from 3.0 to 3.5 gets a node on each side, at 4 and 5, so the old width holds up to
    // the point before the change. After that a constant width is repeated once more than 50 m
    // have passed: 5 + 51 = 56, 56 + 51 = 107. The last point, 120, closes the list.
    const std::vector<std::pair<int, double>> wantL = {{0, 3.0}, {4, 3.0}, {5, 3.5}, {56, 3.5},
                                                       {107, 3.5}, {120, 3.5}};
    EXPECT_EQ(wl, wantL);
    std::vector<int> wr;
    for (int i = 0; i < df->WidthR->n; ++i)
        wr.push_back(df->WidthR->Nodes[i].Idx);
    // With no change in width only the distance rule is at work: 0, 51, 102, and then the end
    // point.
    EXPECT_EQ(wr, (std::vector<int>{0, 51, 102, 120}));

    /* A drifting width: a node whenever the drift from the last node passes 0.05. */
    std::string d = ": x y wl\n";
    // The width grows by 0.01 per point. At point 5 the drift is 0.05, which does not yet pass the
    // limit; at 6 it is 0.06 and a node is set. Counting restarts there, giving 12 and 18, and 20
    // is the end point. Unlike the sharp step, a slow drift gets no extra node at the point
    // before.
    for (int i = 0; i <= 20; ++i)
        d += std::to_string(i) + " 0 " + std::to_string(3.0 + 0.01 * i) + "\n";
    write("drift.txt", d);
    df = load("drift.txt");
    ASSERT_NE(df, nullptr);
    std::vector<int> dl;
    for (int i = 0; i < df->WidthL->n; ++i)
        dl.push_back(df->WidthL->Nodes[i].Idx);
    EXPECT_EQ(dl, (std::vector<int>{0, 6, 12, 18, 20}));
}

/* Numbers are read as atof reads them, whatever their spelling. */
TEST_F(DataFileTest, NumbersInEveryFormAtofReads)
{
    // The forms include a leading plus, hexadecimal (0x10 is 16), exponents, a bare point and a
    // trailing unit, where reading stops at the m. The first value is 0, so the origin in y is 0
    // and adding it back cannot round the others.
    const char* tokens[] = {"0", "+2.5", "0x10", "1e1", "12.25m", "-3", "4.", ".5e2", "7e-1"};
    std::string s = ": x y\n";
    // Points are 10 m apart in x, so none is thinned away and the index of a point matches the
    // index of its token.
    for (int i = 0; i < static_cast<int>(std::size(tokens)); ++i)
        s += std::to_string(10 * i) + " " + tokens[i] + "\n";
    write("forms.txt", s);
    tRoadDataFile* df = load("forms.txt");
    ASSERT_NE(df, nullptr);
    ASSERT_EQ(df->n, static_cast<int>(std::size(tokens)));
    for (int i = 0; i < df->n; ++i)
        EXPECT_EQ(df->Points[i][1] + df->Origin[1], atof(tokens[i])) << tokens[i];
}

/* A value that is no finite number in a column the road uses refuses the file, naming it and
 * the line; the same in a column nobody reads does no harm. */
TEST_F(DataFileTest, NonFiniteValuesAreRefusedWithFileAndLine)
{
    const struct {
        const char* name;
        const char* text;
        const char* message;   /* nullptr: the file loads */
    } cases[] = {
        {"nan.txt", ": x y z\n0 0 0\n1 0 0\n2 nan 0\n", "nan.txt' - line 4: value 'nan'"},
        {"inf.txt", "# heights\n: x y z\n0 0 0\n1 0 inf\n", "inf.txt' - line 4: value 'inf'"},
        {"wl.txt", ": x y wl\n0 0 3\n1 0 -inf\n", "wl.txt' - line 3: value '-inf'"},
        {"unused.txt", ": x y remark\n0 0 nan\n1 0 nan\n", nullptr},
        {"k.kml",
         "<Placemark><LineString><coordinates>\n8,49\n8.001,nan\n</coordinates></LineString>"
         "</Placemark>\n",
         "k.kml' - line 3: value 'nan'"},
    };
    for (const auto& c : cases) {
        // A fresh road per case keeps an earlier case's message from satisfying the check, and the
        // k.kml case from finding a GCS already set.
        road_.reset(RoadNew());
        write(c.name, c.text);
        const int idx = roadDataFileLoad(road_.get(), c.name, 0);
        if (c.message == nullptr) {
            EXPECT_GE(idx, 0) << c.name;
            continue;
        }
        EXPECT_EQ(idx, -32) << c.name;
        std::string all;
        for (const std::string& m : roadtest::msgsSince(road_.get(), 0))
            all += m + "\n";
        EXPECT_TRUE(hasMsg(c.message)) << c.name << "\n" << all;
        EXPECT_TRUE(hasMsg("is not a finite number")) << c.name;
    }
}

TEST_F(DataFileTest, GeographicPointListCreatesTheGCSAtItsFirstPoint)
{
    // Latitude comes first in this list. The first point becomes the zero of the local system, and
    // its 100 m altitude becomes height 0.
    write("geo.txt", ": lat long z\n49.0 8.0 100\n49.001 8.0 101\n49.001 8.001 103\n");
    tRoadDataFile* df = load("geo.txt");
    ASSERT_NE(df, nullptr);
    ASSERT_NE(road_->GCS, nullptr);
    EXPECT_NE(road_->DataFlags & ROAD_DF_GEO, 0u);
    EXPECT_EQ(df->Kind, DF_PointsGeo);
    EXPECT_NEAR(df->Origin[0], 0, 1e-9);
    EXPECT_NEAR(df->Origin[1], 0, 1e-9);
    EXPECT_NEAR(df->Origin[2], 0, 1e-9);
    /* 0.001 degree of latitude northward is about 111 m along y. */
    EXPECT_NEAR(df->Points[1][1], 111.2, 0.5);
    // Going north changes y alone, so x stays at zero for the second point.
    EXPECT_NEAR(df->Points[1][0], 0, 1e-6);
    EXPECT_NEAR(df->Height->Nodes[0].Value, 0, 1e-9);
    // Heights are relative to the first point: 103 - 100 = 3.
    EXPECT_NEAR(df->Height->Nodes[2].Value, 3, 1e-6);
    double geo[3];
    const double origin[3] = {0, 0, 0};
    // Converting the local zero back must give the first point's latitude and longitude, which
    // shows that the GCS was really placed there.
    ASSERT_EQ(RoadFr0ToGCS(road_.get(), origin, geo), 0);
    EXPECT_NEAR(geo[0], 49.0, 1e-12);
    EXPECT_NEAR(geo[1], 8.0, 1e-12);
}

TEST_F(DataFileTest, KmlTakesTheFirstPlacemarkAndMatchesThePointList)
{
    // The values are kept as text in KML order, longitude before latitude, so both files get the
    // same digits and differ just in layout.
    const char* track[][3] = {{"8.0", "49.0", "100"}, {"8.0005", "49.0003", "101"},
                              {"8.001", "49.0008", "102"}, {"8.0012", "49.0015", "104"}};
    // The first Placemark holds a Point and must be passed over; the one with the LineString is
    // taken, and the later one with another LineString is left alone.
    std::string kml = "<?xml version=\"1.0\"?>\n<kml><Document>\n<Placemark id=\"p\">\n"
                      "<name>Point</name><Point><coordinates>1,2,3</coordinates></Point>\n"
                      "</Placemark>\n<Placemark>\n  <LineString>\n   <coordinates>\n";
    std::string list = ": lat long z\n";
    for (const auto& t : track) {
        kml += std::string("     ") + t[0] + "," + t[1] + "," + t[2] + "\n";
        // Columns 0 and 1 are swapped here because the list is declared as lat long.
        list += std::string(t[1]) + " " + t[0] + " " + t[2] + "\n";
    }
    kml += "   </coordinates>\n  </LineString>\n</Placemark>\n<Placemark><LineString>"
           "<coordinates>9,50 9.1,50.1</coordinates></LineString></Placemark>\n</Document></kml>\n";
    write("t.kml", kml);
    write("t.txt", list);
    tRoadDataFile* k = load("t.kml");
    ASSERT_NE(k, nullptr);
    // A second road is needed so that the point list creates its own GCS at its first point
    // instead of using the one the KML file created.
    RoadPtr other(RoadNew());
    const int li = roadDataFileLoad(other.get(), "t.txt", 0);
    tRoadDataFile* l = roadDataFileGet(other.get(), li);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(k->n, 4);
    ASSERT_EQ(l->n, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(k->Points[i][0], l->Points[i][0] + l->Origin[0], 1e-3) << i;
        EXPECT_NEAR(k->Points[i][1], l->Points[i][1] + l->Origin[1], 1e-3) << i;
        EXPECT_NEAR(k->Height->Nodes[i].Value, l->Height->Nodes[i].Value, 1e-3) << i;
    }

    /* A MultiGeometry of two LineStrings is one chain in file order; a coordinates element on
     * one line without altitudes gives altitude 0. */
    write("m.kml", "<Placemark><MultiGeometry>\n<LineString><coordinates>8,49 8.001,49"
                   "</coordinates></LineString>\n<LineString><coordinates>8.002,49 8.003,49"
                   "</coordinates></LineString>\n</MultiGeometry></Placemark>\n");
    RoadPtr r3(RoadNew());
    tRoadDataFile* m = roadDataFileGet(r3.get(), roadDataFileLoad(r3.get(), "m.kml", 0));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->n, 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_GT(m->Points[i][0], m->Points[i - 1][0] + 50);
    EXPECT_NEAR(m->Height->Nodes[3].Value, 0, 1e-6);

    write("none.kml", "<Placemark><Point><coordinates>8,49</coordinates></Point></Placemark>\n");
    // A Placemark without any LineString gives no points, and the file is refused as unreadable.
    EXPECT_EQ(roadDataFileLoad(r3.get(), "none.kml", 0), -32);
}

/* ---------------- Digitized road files ---------------- */

const char* DigExample = "#NAME Test road\n"
                         "#STARTDIR 90\n"
                         "#SMOOTH 0.5 0.1 10\n"
                         "# a comment\n"
                         ": x y z\n"
                         "0 0 1\n"
                         "# skipped\n"
                         "\n"
                         "10 0 2\n"
                         "20 5 3.5\n";

// Returns the whole file unchanged; a file that cannot be opened gives an empty vector, which then
// fails the comparison.
std::vector<unsigned char> bytes(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void be32(std::vector<unsigned char>& v, uint32_t u)
{
    // The highest byte goes first, whatever the byte order of the machine: 432, which is 0x1B0,
    // becomes 00 00 01 B0.
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<unsigned char>(u >> s));
}
void beF(std::vector<unsigned char>& v, float f)
{
    uint32_t u;
    // Copies the bit pattern; a cast would convert the value to an integer and lose the fraction.
    memcpy(&u, &f, 4);
    be32(v, u);
}
void beD(std::vector<unsigned char>& v, double d)
{
    uint64_t u;
    memcpy(&u, &d, 8);
    // The upper half goes first, so the eight bytes as a whole are big-endian too.
    be32(v, static_cast<uint32_t>(u >> 32));
    be32(v, static_cast<uint32_t>(u));
}

TEST_F(DataFileTest, ConverterWritesTheDocumentedLayout)
{
    write("dig.txt", DigExample);
    // Negative widths, a start direction of -1 and empty strings leave the text file's own values
    // in force; the expected header below has 90 from its STARTDIR line.
    const float widths[2] = {-1, -1};
    ASSERT_EQ(RoadDigFileToBin(path("dig.txt").c_str(), path("dig.bin").c_str(), -1, widths, "",
                               "", "", ""),
              0);
    std::vector<unsigned char> want(432, 0);
    memcpy(want.data(), "DIGROAD", 8);
    want[8] = 2;
    want[9] = 1;
    // The example sets no GCS_MODE, and -1 stored in a single byte is 255. RoadDigFileGetInfo must
    // turn it back into -1.
    want[10] = 255;
    std::vector<unsigned char> t;
    be32(t, 432);
    beF(t, 90);
    beF(t, 0);
    beF(t, 0);
    be32(t, 3);
    // These five values fill bytes 12 to 31: header size, start direction, two zeros and the
    // column count.
    std::copy(t.begin(), t.end(), want.begin() + 12);
    // The layout byte tells which floats follow x and y in a record: 0 none, 1 height, 2 slope, 3
    // both.
    want[32] = 1;
    memcpy(want.data() + 41, "Test road", 9);
    t.clear();
    beF(t, 0.5f);
    beF(t, 0.1f);
    beF(t, 10);
    std::copy(t.begin(), t.end(), want.begin() + 368);
    // The point block starts with tag 0 and its count. Each record takes 8 + 8 + 4 = 20 bytes, and
    // tag 5 ends the file.
    be32(want, 0);
    be32(want, 3);
    const double pts[3][3] = {{0, 0, 1}, {10, 0, 2}, {20, 5, 3.5}};
    for (const auto& p : pts) {
        beD(want, p[0]);
        beD(want, p[1]);
        beF(want, static_cast<float>(p[2]));
    }
    be32(want, 5);
    EXPECT_EQ(bytes(path("dig.bin")), want);

    tRoadDigFileInfo info;
    ASSERT_EQ(RoadDigFileGetInfo(path("dig.bin").c_str(), &info), 0);
    EXPECT_STREQ(info.Name, "Test road");
    EXPECT_EQ(info.nPoints, 3);
    EXPECT_EQ(info.GCSMode, -1);
    EXPECT_DOUBLE_EQ(info.StartDir, 90);
    EXPECT_FLOAT_EQ(static_cast<float>(info.Smooth[2]), 10);

    /* Arguments replace the file's values; layouts by columns. */
    write("dig2.txt", "#NAME old\n#GCS_MODE GaussKrueger\n: x y slope w z\n0 0 0.1 7 1\n5 0 0.2 7 1\n");
    const float w2[2] = {3.5f, -2};
    ASSERT_EQ(RoadDigFileToBin(path("dig2.txt").c_str(), path("dig2.bin").c_str(), 45, w2, "v2",
                               "new", "", ""),
              0);
    const auto b = bytes(path("dig2.bin"));
    // Header, tag and count, two records of x, y and slope, and the end tag: 432 + 8 + 40 + 4 =
    // 484 bytes.
    ASSERT_EQ(b.size(), 432u + 8 + 2 * 20 + 4);
    EXPECT_EQ(b[10], 1);
    EXPECT_EQ(b[32], 2);   /* slope only: w ends the column list before z */
    EXPECT_EQ(b[31], 3);   /* column count */
    ASSERT_EQ(RoadDigFileGetInfo(path("dig2.bin").c_str(), &info), 0);
    EXPECT_STREQ(info.Name, "new");
    EXPECT_STREQ(info.Version, "v2");
    EXPECT_DOUBLE_EQ(info.Width[0], 3.5);
    EXPECT_DOUBLE_EQ(info.StartDir, 45);
    EXPECT_EQ(info.GCSMode, 1);
}

TEST_F(DataFileTest, FailedConversionKeepsTheExistingBinary)
{
    write("dig.txt", DigExample);
    const float widths[2] = {-1, -1};
    ASSERT_EQ(RoadDigFileToBin(path("dig.txt").c_str(), path("dig.bin").c_str(), -1, widths, "",
                               "", "", ""),
              0);
    const auto before = bytes(path("dig.bin"));
    write("bad.txt", "#NAME x\nno column line\n1 2\n");
    write("noxy.txt", ": x z\n1 2\n");
    // Faults in the text itself, here no column line and then no y column, give -1; an input or
    // output file that cannot be opened gives -32.
    EXPECT_EQ(RoadDigFileToBin(path("bad.txt").c_str(), path("dig.bin").c_str(), -1, widths, "",
                               "", "", ""),
              -1);
    EXPECT_EQ(RoadDigFileToBin(path("noxy.txt").c_str(), path("dig.bin").c_str(), -1, widths, "",
                               "", "", ""),
              -1);
    EXPECT_EQ(RoadDigFileToBin(path("missing.txt").c_str(), path("dig.bin").c_str(), -1, widths,
                               "", "", "", ""),
              -32);
    EXPECT_EQ(RoadDigFileToBin(path("dig.txt").c_str(), path("nodir/x.bin").c_str(), -1, widths,
                               "", "", "", ""),
              -32);
    EXPECT_EQ(bytes(path("dig.bin")), before);
    /* No temporary file is left behind. */
    int files = 0;
    // rfind with position 0 is a test for the beginning of the name, so a leftover such as dig.bin
    // plus a suffix is counted as well. The result should be the binary file alone.
    for (const auto& e : std::filesystem::directory_iterator(roadDir_))
        files += e.path().filename().string().rfind("dig.bin", 0) == 0;
    EXPECT_EQ(files, 1);
}

/* A binary file built by hand: header fields, then blocks. */
std::vector<unsigned char> digBin(int version, int headerSize, int layout)
{
    // The header is 432 bytes long whatever headerSize says, so a test can state a wrong size; for
    // a version 1 file the caller must cut it down.
    std::vector<unsigned char> v(432, 0);
    memcpy(v.data(), "DIGROAD", 8);
    v[8] = static_cast<unsigned char>(version);
    v[9] = 1;
    std::vector<unsigned char> t;
    be32(t, static_cast<uint32_t>(headerSize));
    std::copy(t.begin(), t.end(), v.begin() + 12);
    v[32] = static_cast<unsigned char>(layout);
    return v;
}

TEST_F(DataFileTest, BinaryReaderThinsAndRefusesBadHeadersAndCounts)
{
    LogCapture log;
    auto v = digBin(2, 432, 3);
    be32(v, 7);   /* a tag of its own */
    be32(v, 0);
    be32(v, 11);
    for (int i = 0; i <= 10; ++i) {
        // The points start at 100, 200, so the reader has to move them to an origin of their own.
        // Thinning then leaves the same five points as for the text file: 0, 0.3, 0.6, 0.9 and
        // 1.0.
        beD(v, 100 + 0.1 * i);
        beD(v, 200);
        beF(v, static_cast<float>(i));
        beF(v, 0.5f);
    }
    be32(v, 5);
    write("thin.bin", std::string(v.begin(), v.end()));
    tRoadDataFile* df = load("thin.bin");
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->Kind, DF_DigRoadBin);
    EXPECT_DOUBLE_EQ(df->Origin[0], 100);
    EXPECT_DOUBLE_EQ(df->Origin[1], 200);
    ASSERT_EQ(df->n, 5);
    EXPECT_NEAR(df->Points[3][0], 0.9, 1e-9);
    EXPECT_NEAR(df->Points[4][0], 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(df->Height->Nodes[4].Value, 10);
    EXPECT_DOUBLE_EQ(df->Slope->Nodes[4].Value, 0.5);
    // The note is found in the road's list although edit mode was not turned on here, and its
    // wording differs from that of the text reader.
    EXPECT_TRUE(hasMsg("Reading ext. file - number of dig. points reduced (detected min. dist "
                       "0.1m, allowed 0.25m)"));

    // Three cases have a version or a header size that does not fit, since version 2 needs exactly
    // 432. The last one has a proper header and a negative point count.
    const struct {
        const char* Name;
        int Version, Size;
        int32_t Count;
    } bad[] = {{"v3.bin", 3, 432, 1}, {"h428.bin", 2, 428, 1}, {"h500.bin", 2, 500, 1},
               {"neg.bin", 2, 432, -5}};
    for (const auto& c : bad) {
        auto b = digBin(c.Version, c.Size, 0);
        be32(b, 0);
        be32(b, static_cast<uint32_t>(c.Count));
        beD(b, 1);
        beD(b, 2);
        write(c.Name, std::string(b.begin(), b.end()));
        EXPECT_EQ(roadDataFileLoad(road_.get(), c.Name, 0), -32) << c.Name;
        tRoadDigFileInfo info;
        // A negative count does not spoil the header, so the info call succeeds while loading is
        // refused. A bad version or size gives -36 here but -32 from the load.
        const int want = c.Count < 0 ? 0 : -36;
        EXPECT_EQ(RoadDigFileGetInfo(path(c.Name).c_str(), &info), want) << c.Name;
        if (want < 0) {
            EXPECT_EQ(info.nPoints, 0);
        }
    }

    /* A count far beyond the data: the records that are there are read. */
    auto big = digBin(1, 368, 0);
    // A version 1 header ends at byte 368, so the rest of the version 2 header is cut off and the
    // blocks follow directly.
    big.resize(368);
    be32(big, 0);
    // The reader must not rely on this count, neither for memory nor for the number of records;
    // the end of the data decides.
    be32(big, 0x7fffffff);
    for (int i = 0; i < 3; ++i) {
        beD(big, 10.0 * i);
        beD(big, 0);
    }
    // Only x of a fourth record is there. It must be dropped, not completed with a made-up y, so
    // three points remain.
    beD(big, 1);   /* half a record */
    write("cut.bin", std::string(big.begin(), big.end()));
    df = load("cut.bin");
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->n, 3);
    EXPECT_EQ(df->Height, nullptr);
}

TEST_F(DataFileTest, ReadLineAllocGrowsAndKeepsTheLineEnd)
{
    // One line of 3000 characters makes the buffer grow, and the shorter lines after it show that
    // no old text remains in the result.
    const std::string longLine(3000, 'a');
    write("l.txt", longLine + "\nshort\r\nlast");
    FILE* fp = fopen(path("l.txt").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    // Starting from a null pointer lets the function allocate the buffer. It is passed in again
    // for every line, may be moved as it grows, and is released once by the caller with free.
    char* buf = nullptr;
    ASSERT_EQ(roadReadLineAlloc(fp, &buf), 0);
    EXPECT_EQ(std::string(buf), longLine + "\n");
    ASSERT_EQ(roadReadLineAlloc(fp, &buf), 0);
    EXPECT_EQ(std::string(buf), "short\r\n");
    ASSERT_EQ(roadReadLineAlloc(fp, &buf), 0);
    // A last line without a line end still counts as a line and returns 0; the call after it
    // returns 1 for the end of the file.
    EXPECT_EQ(std::string(buf), "last");
    EXPECT_EQ(roadReadLineAlloc(fp, &buf), 1);
    EXPECT_EQ(roadReadLineAlloc(nullptr, &buf), -1);
    free(buf);
    fclose(fp);
}

} // namespace
