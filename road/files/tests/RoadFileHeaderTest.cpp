// Road-wide keys of a road file and of a test run, traffic-light controls and areas.
#include "road/core/tests/roadTestUtil.h"
#include "road/files/roadFiles.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "road/core/roadSensObj.h"
#include "params/Info.h"
#include "params/infoInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using roadtest::InfoPtr;

using roadtest::RoadPtr;

using roadfiletest::infoFrom;
namespace {

std::string value(tInfo* info, const char* key)
{
    const char* v = nullptr;
    return InfoGetString(&v, info, key) == 0 && v != nullptr ? v : "<none>";
}

int nCtls(const tRoad* road)
{
    return road->TrfLightCtrls.n;
}

} // namespace

// One table drives both directions: the in column builds the text to read, the out column is
// compared with what the writer produces from the road. The two differ where reading normalizes or
// fills in a value.
TEST(RoadFileHeader, RoadWideKeysRoundTrip)
{
    struct Case {
        const char* key;
        const char* in;    /* nullptr: not in the file */
        const char* out;   /* as written */
    };
    const Case cases[] = {
        {"Country", "FRA BEL", "FRA BEL"},
        {"GCS", "GaussKrueger 10 20 1 48.5 9.25 300", "GaussKrueger 10 20 1 48.5 9.25 300"},
        {"RST.Unit", "kmh", "kmh"},
        /* 50 km/h is kept in m/s and comes back as 50; a negative speed is none. */
        {"RST", "50 100 -5 30 70 50 -1 120", "50 100 -1 30 70 50 -1 120"},
        /* Missing and "-" tokens keep the road's values (defaults 0.2 1 0.01 1.5 1.5 1 1). */
        {"Movie", "0.5 - 0.02", "0.5 1 0.02 1.5 1.5 1 1"},
        {"Movie.BgGeoFName", "\"bg geo.obj\"", "\"bg geo.obj\""},
        {"Movie.BgGeoOptions", "scale 2 shift 3", "scale 2 shift 3"},
        {"Movie.TerrainFName", "terrain.crg", "terrain.crg"},
        {"Movie.RoadTexture", "asphalt.png", "asphalt.png"},
        {"Settings", "3", "3"},
        {"PathMode", "1", "1"},
        {"GradeAndSlopeInPercentage", "1", "1"},
        {"RMT.0", "MyMarker ds", "MyMarker ds"},
        {"RMT.1", "Other i", "Other i"},
        {"Movie.TerrainTexture", nullptr, "<none>"},
    };
    std::string text;
    for (const Case& c : cases) {
        // A row without input stays out of the text but is still compared after the write, which
        // shows that the writer adds no key for a texture that was never set.
        if (c.in != nullptr)
            text += std::string(c.key) + " = " + c.in + "\n";
    }
    text += "Description:\n\tFirst line\n\tSecond line\n";
    InfoPtr in = infoFrom(text);
    RoadPtr road(RoadNew());
    EXPECT_EQ(roadReadHeader(road.get(), in.get(), nullptr), 0);
    // The stored speed is checked in m/s, 50 / 3.6 = 13.889, because the text compare below would
    // also pass if the number were kept in km/h and copied through.
    EXPECT_NEAR(RoadGetRSTSpeed(road.get(), 0), 50 / 3.6, 1e-9);
    // Must stop the test on null, since the next line indexes the array. Index 1 is the second
    // line of the text.
    ASSERT_NE(road->Description, nullptr);
    EXPECT_STREQ(road->Description[1], "Second line");

    InfoPtr out(InfoCreate());
    tRoadWriteState ws{};
    // The write state is set by hand around the direct writer call and cleared with a mask, so the
    // other state bits stay as they are. The prefixed write further down runs without it.
    road->StateFlags |= ROAD_SF_WRITING;
    EXPECT_EQ(roadWriteHeader(road.get(), out.get(), nullptr, &ws), 0);
    road->StateFlags &= ~ROAD_SF_WRITING;
    for (const Case& c : cases)
        EXPECT_EQ(value(out.get(), c.key), c.out) << c.key;

    /* With a prefix every key gets it; the unit defaults to m/s, no PathMode for -99. */
    RoadPtr plain(RoadNew());
    RoadSetDrivingSide(plain.get(), -99);
    InfoPtr pre(InfoCreate());
    roadWriteHeader(plain.get(), pre.get(), "Road", &ws);
    EXPECT_EQ(value(pre.get(), "Road.RST.Unit"), "ms");
    // Nothing was read into this road, so the country is the one a new road starts with.
    EXPECT_EQ(value(pre.get(), "Road.Country"), "DEU");
    EXPECT_EQ(value(pre.get(), "Road.PathMode"), "<none>");
    EXPECT_EQ(value(pre.get(), "Road.Settings"), "<none>");
    EXPECT_EQ(value(pre.get(), "Road.GCS"), "<none>");
}

// The rows sit on both sides of the limit: with file version 6.0, creator 6.0.2 sets the mark and
// 6.0.3 does not. A 5.0 file without a creator is marked as well, while for 5.1 and 9.0 the
// creator is not even stored and the mark stays off.
TEST(RoadFileHeader, OldCreatorMarkFollowsFileAndCreatorVersion)
{
    struct Case {
        int major, minor;
        const char* creator;
        bool mark;
        bool stored;
    };
    const Case cases[] = {
        {6, 0, "Kestrion 6.0.2", true, true},
        {6, 0, "Kestrion 6.0.3", false, true},
        {5, 0, "Kestrion 7.1.0", false, true},
        {5, 0, nullptr, true, false},
        {5, 1, "Kestrion 5.0.0", false, false},   /* minor above 0: never read */
        {9, 0, "Kestrion 5.0.0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        RoadPtr road(RoadNew());
        // The version has to be in the road before the header is read, because the text holds at
        // most the creator and the result depends on both.
        road->FileVersionMajor = c.major;
        road->FileVersionMinor = c.minor;
        // Without a creator the text is empty, so the key is absent and not merely blank.
        InfoPtr in = infoFrom(c.creator != nullptr ? std::string("FileCreator = ") + c.creator + "\n"
                                                   : std::string());
        roadReadHeader(road.get(), in.get(), nullptr);
        EXPECT_EQ((road->ModelFlags & ROAD_MF_OLD_CREATOR) != 0, c.mark);
        EXPECT_EQ(road->FileCreator != nullptr, c.stored);
    }
}

TEST(RoadFileHeader, TestRunRoadKeys)
{
    // The switch takes no info handle, so it would outlast this test; the old value is kept for
    // putting back. It is off during parsing and reading so that the token $Slope=5 still carries
    // its name, which the message checked below quotes.
    const int expand = InfoGetNamedValueExpansion();
    InfoSetNamedValueExpansion(0);
    InfoPtr in = infoFrom("Road.LinkMaxIter = 7\n"
                          "Road.JuncEPS = 0.001\n"
                          "Road.Country = CHE\n"
                          "Road.2Movie.GStrip = 2.5 $Slope=5\n"
                          "Road.2Movie.MaxErrXY = 0.05\n"
                          "Road.GCS.RefPos_0 = 1 2 3\n"
                          "Road.GCS.RefPos_GCS = 50 10 200\n"
                          "Road.GCS.Projection = FlatEarth\n"
                          "Road.Lane = left\n"
                          "Road.2Movie.GenBridges = 1\n");
    RoadPtr road(RoadNew());
    roadReadTestRunRoadKeys(road.get(), in.get());
    // Put back before the first ASSERT, which would leave the function on failure and let the
    // changed setting reach later tests.
    InfoSetNamedValueExpansion(expand);

    EXPECT_EQ(road->LinkMaxIter, 7);
    EXPECT_DOUBLE_EQ(road->JuncEPS, 0.001);
    EXPECT_STREQ(road->Country, "CHE");
    EXPECT_EQ(RoadGetDrivingSide(road.get()), 1);
    EXPECT_EQ(RoadGetGenBridges(road.get()), 1);
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Converting natural slope - unable to keep NamedValue 'Slope'"));
    tRoadMovieParam mv = {};
    ASSERT_EQ(RoadGetMovie(road.get(), &mv), 0);
    EXPECT_DOUBLE_EQ(mv.Val[2], 0.05);   /* max xy error */
    // GStrip gives one width and one slope, and each fills two entries: 2.5 goes to 3 and 4, 5
    // percent becomes 5 / 100 = 0.05 in 5 and 6. MaxErrXY is also 0.05, so swapping it with a
    // slope would not show here.
    EXPECT_DOUBLE_EQ(mv.Val[3], 2.5);    /* both strip widths */
    EXPECT_DOUBLE_EQ(mv.Val[4], 2.5);
    EXPECT_DOUBLE_EQ(mv.Val[5], 0.05);   /* both strip slopes, from percent */
    EXPECT_DOUBLE_EQ(mv.Val[6], 0.05);
    EXPECT_DOUBLE_EQ(mv.Val[0], 0.2);    /* untouched */
    // The caller owns these strings after RoadGetMovie. As mv starts zeroed, one that was left
    // unset is null, which free accepts.
    free(mv.BgGeoFName);
    free(mv.BgGeoOptions);
    free(mv.TerrainFName);
    // Starts at -1 so that the 0 expected for FlatEarth can only come from the call.
    int proj = -1;
    double local[3], geo[3];
    ASSERT_EQ(RoadGetGCS(road.get(), &proj, local, geo), 0);
    EXPECT_EQ(proj, 0);
    EXPECT_NEAR(geo[0], 50, 1e-9);

    /* Without Road.Lane the side is -99, and no PathMode is written. */
    RoadPtr other(RoadNew());
    InfoPtr none = infoFrom("Road.Country = DEU\n");
    roadReadTestRunRoadKeys(other.get(), none.get());
    EXPECT_EQ(RoadGetDrivingSide(other.get()), -99);
    InfoPtr out(InfoCreate());
    tRoadWriteState ws{};
    roadWriteHeader(other.get(), out.get(), nullptr, &ws);
    EXPECT_EQ(value(out.get(), "PathMode"), "<none>");
}

// A bad entry ends the list instead of being skipped: the two good controls before it stay, and
// the well-formed one after it is not read.
TEST(RoadFileCtl, MalformedControlEndsTheList)
{
    // The quotes keep a name with a space as one token, and "" holds the place of an empty start
    // condition so that the numbers after it do not shift. The second id is hexadecimal: 0x65 = 6
    // * 16 + 5 = 101.
    const char* good = "Control.TrfLight.0 = 100 \"Main Ctl\" start 1 10 3 20 3 1\n"
                       "Control.TrfLight.1 = 0x65 Side \"\" 0 5 2 5 2 0\n";
    const char* bad[] = {
        "Control.TrfLight.2 = 102 Third cond 1 10 3 20 3\n",     /* eight tokens */
        "Control.TrfLight.2 = 10x Third cond 1 10 3 20 3 1\n",   /* id not a whole integer */
        "Control.TrfLight.2 = - Third cond 1 10 3 20 3 1\n",     /* id not given */
        "Control.TrfLight.3 = 103 Fourth cond 1 10 3 20 3 1\n",  /* gap at 2 */
    };
    // In the gap case this repeats key 3, which makes no difference, as reading has already
    // stopped at the missing 2.
    const char* after = "Control.TrfLight.3 = 104 Later cond 1 10 3 20 3 1\n";
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        RoadPtr road(RoadNew());
        InfoPtr in = infoFrom(std::string(good) + b + after);
        roadReadTrfLightCtrls(road.get(), in.get(), nullptr);
        EXPECT_EQ(nCtls(road.get()), 2);
        EXPECT_EQ(RoadGetObjectType(road.get(), 100), OT_Control);
        EXPECT_EQ(RoadGetObjectType(road.get(), 101), OT_Control);   /* 0x65 */
        EXPECT_EQ(RoadGetObjectType(road.get(), 104), -1);
    }

    /* Written back in the file order: id, name, start condition, kind, five times. */
    RoadPtr road(RoadNew());
    InfoPtr in = infoFrom(good);
    // An empty prefix reads the same bare keys as the null one in the loop above.
    roadReadTrfLightCtrls(road.get(), in.get(), "");
    InfoPtr out(InfoCreate());
    tRoadWriteState ws{};
    road->StateFlags |= ROAD_SF_WRITING;
    roadWriteTrfLightCtrls(road.get(), out.get(), "Road", &ws);
    road->StateFlags &= ~ROAD_SF_WRITING;
    EXPECT_EQ(value(out.get(), "Road.Control.TrfLight.0"), "100 \"Main Ctl\" start 1 10 3 20 3 1");
    // The writer records the largest object id it met: 101 out of 100 and 101, starting from a
    // zeroed state.
    EXPECT_EQ(ws.MaxObjId, 101);
}

// Area.2 has a type but no points, so the list ends there and Area.3 is not reached although it
// has points.
TEST(RoadFileArea, AreasReadFromTheFirstKeyAndEndAtAGap)
{
    InfoPtr in = infoFrom("Area.0.Type = 4\n"
                          "Area.0.PointList:\n\t0 0 0\n\t10 0 0\n\t10 10 1\n"
                          "Area.1.Type = 5\n"
                          "Area.1.PointList = 1 2 3 4 5 6\n"
                          "Area.2.Type = 6\n"
                          "Area.3.PointList = 1 2 3\n");
    RoadPtr road(RoadNew());
    roadReadAreas(road.get(), in.get());
    ASSERT_EQ(road->Areas.n, 2);
    const tRoadArea* a = road->Areas.Slots[0];
    EXPECT_EQ(a->Type, 4);
    ASSERT_EQ(a->nPoints, 3);
    // Points are stored flat, three numbers each, so coordinate j of point i is at 3 * i + j: here
    // 3 * 2 + 1 = 7.
    EXPECT_DOUBLE_EQ(a->Points[7], 10);   /* third point's y */
    EXPECT_DOUBLE_EQ(a->Points[8], 1);
    EXPECT_EQ(RoadGetObjectType(road.get(), a->ObjId), OT_Area);
    // Six numbers on one line make 6 / 3 = 2 points, the same as rows of three would.
    EXPECT_EQ(road->Areas.Slots[1]->nPoints, 2);

    /* A second read adds the file's areas again, from Area.0 on. */
    roadReadAreas(road.get(), in.get());
    ASSERT_EQ(road->Areas.n, 4);
    EXPECT_EQ(road->Areas.Slots[2]->Type, 4);
}
