// Road-file links, reference lines and segments: reading from a project, the write-read-write
// round trip, every segment kind, the segment errors, and free link ends.
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/files/roadFilesInt.h"
#include "road/files/tests/roadStraightLink.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace roadfiletest;

namespace {

const std::string StraightLink = roadfiletest::straightLink() + "MaxUsedObjId = 6\n";

} // namespace

TEST_F(ProjectDir, StraightLinkReadsFromProjectAndRoundTrips)
{
    writeRoad("Straight", StraightLink);
    RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadFile(road.get(), "Straight"), 0);
    EXPECT_NEAR(RoadGetTotalLength(road.get()), 1000.0, 1e-9);
    EXPECT_EQ(RoadGetObjectType(road.get(), 1), OT_Link);
    EXPECT_EQ(RoadGetObjectType(road.get(), 5), OT_Lane);

    const RoundTrip rt = roundTrip(road.get(), roadDir_.string());
    EXPECT_EQ(withoutCreator(rt.First), withoutCreator(rt.Second));
    InfoPtr info(InfoCreate());
    ASSERT_GE(InfoRead(nullptr, info.get(), path("rt-a.rd").c_str()), 0);
    int maxId = -1;
    ASSERT_EQ(InfoGetInt(&maxId, info.get(), "MaxUsedObjId"), 0);
    EXPECT_EQ(maxId, highestIdIn(rt.First));
    EXPECT_NEAR(RoadGetTotalLength(rt.Again.get()), 1000.0, 1e-9);
}

namespace {

/* A link from (0, 0) heading 0 with the given segment keys (".Type" ... below "Link.0.Seg.<m>")
 * and extra link keys. */
std::string linkWithSegs(const std::vector<std::string>& segs, const std::string& extra = "")
{
    std::string s = "Link.0.ID = 1\nLink.0.Node0 = 0 0 0 0\n" + extra;
    for (size_t m = 0; m < segs.size(); ++m) {
        std::istringstream in(segs[m]);
        std::string line;
        while (std::getline(in, line))
            s += (line[0] == '\t' ? "" : "Link.0.Seg." + std::to_string(m) + ".") + line + "\n";
    }
    return s;
}

std::string msgs(const tRoad* road)
{
    std::string all;
    for (const std::string& m : roadtest::msgsSince(road, 0))
        all += m + "\n";
    return all;
}

} // namespace

// Every segment kind reads, builds and comes back identical from a write-read-write.
TEST_F(ProjectDir, SegmentKindsRoundTrip)
{
    struct Case {
        const char* name;
        std::vector<std::string> segs;
        std::string extra;
        double length;      /* < 0: only > 0 asked */
        const char* shows;  /* a line the written file holds */
    };
    const std::string straight = "Type = Straight\nParam = 100 0 0 0 0 0 0 0";
    const Case cases[] = {
        {"Straight", {straight}, "", 100, "Link.0.Seg.0.Param = 100 0 0 0 0 0 0 0"},
        {"TurnLeft", {"Type = TurnLeft\nParam = 100 90 0 0 0 0 0 0"}, "", 50 * M_PI,
         "Link.0.Seg.0.Type = TurnLeft"},
        /* Named values, plain and in parentheses. */
        {"Named", {"Type = TurnLeft\nParam = $R=100 $(Angle=90) 0 0 0 0 0 0"}, "", 50 * M_PI,
         "Link.0.Seg.0.Param = 100 90 0 0 0 0 0 0"},
        {"TurnRight", {"Type = TurnRight\nParam = 100 45 0 0 0 0 0 0"}, "", 25 * M_PI,
         "Link.0.Seg.0.Param = 100 45 0 0 0 0 0 0"},
        {"ClothLeft", {straight, "Type = ClothLeft\nParam = 1e30 100 10 0 0 0 0 0"}, "", -1,
         "Link.0.Seg.1.Type = ClothLeft"},
        {"ClothRight", {"Type = ClothRight\nParam = 200 100 10 0 0 0 0 0"}, "", -1,
         "Link.0.Seg.0.Type = ClothRight"},
        {"Polynom", {straight, "Type = Polynom\nParam = 1 2 3 4 0 0 0 0"}, "", 100,
         "Link.0.Seg.1.Param = 1 2 3 4 0 0 0 0"},
        {"PointList",
         {"Type = PointList\nParam = 1 0 0 0 2 0 0 0\n"
          "PointList:\n\t-1 -1 0 0\n\t-1 -1 50 5\n\t-1 -1 100 0"},
         "",
         -1,
         "\t-1 -1 50 5"},
        {"Connect",
         {straight, "Type = Connect\nParam = 0 0 0 0 0 1 0 0"},
         "Link.0.Junctions = -1 -1 -1 -1\nLink.0.Node1 = 200 50 0 0\n",
         -1,
         "Link.0.Node1 = 200 50 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoad(c.name, linkWithSegs(c.segs, c.extra));
        RoadPtr road(RoadNew());
        ASSERT_EQ(RoadReadFile(road.get(), c.name), 0) << msgs(road.get());
        ASSERT_EQ(RoadGetObjectType(road.get(), 1), OT_Link) << msgs(road.get());
        const double len = RoadGetTotalLength(road.get());
        if (c.length > 0)
            EXPECT_NEAR(len, c.length, 1e-6);
        else
            EXPECT_GT(len, 0);
        const RoundTrip rt = roundTrip(road.get(), roadDir_.string());
        EXPECT_EQ(withoutCreator(rt.First), withoutCreator(rt.Second)) << rt.First;
        EXPECT_NE(rt.First.find(std::string("\n") + c.shows + "\n"), std::string::npos)
            << rt.First;
        EXPECT_NEAR(RoadGetTotalLength(rt.Again.get()), len, 1e-6);
    }
}

// A segment's parameters are held at the 15 digits the file writes them with, however the
// file wrote them; a NamedValue's too.
TEST_F(ProjectDir, SegmentParametersKeepFifteenDigits)
{
    const char* forms[] = {"100", "+100", "100.", "099.5", "0.1", "2.675", "100.00000000000001",
                           "1.0000000000000002", "0.30000000000000004", "123.45678901234567",
                           "1e2", "1.00000000000000011e2", "$L=100.00000000000001", "0x64"};
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        const std::string name = std::string("Seg") + std::to_string(&form - forms);
        writeRoad(name, linkWithSegs({std::string("Type = Straight\nParam = ") + form +
                                      " 0 0 0 0 0 0 0"}));
        RoadPtr road(RoadNew());
        ASSERT_EQ(RoadReadFile(road.get(), name.c_str()), 0) << msgs(road.get());
        int seg = -1;
        for (int id = 0; id < 100 && seg < 0; ++id)
            if (RoadGetObjectType(road.get(), id) == OT_Segment)
                seg = id;
        tRoadSegmentParam p = {};
        ASSERT_EQ(RoadGetObject(road.get(), seg, OT_Segment, &p), 0);
        const char* number = form[0] == '$' ? strchr(form, '=') + 1 : form;
        char fifteen[64];
        snprintf(fifteen, sizeof fifteen, "%.15g", strtod(number, nullptr));
        const double want = strtod(fifteen, nullptr);
        EXPECT_EQ(memcmp(&p.P[0], &want, sizeof want), 0) << p.P[0] << " against " << fifteen;
        roadParamClearType(road.get(), OT_Segment, &p);
    }
}

// Segment errors go only to the error log (class 1, with the road's prefix); the link that
// holds the segment fails and is gone.
TEST_F(ProjectDir, SegmentErrorsFailTheLink)
{
    struct Case {
        const char* name;
        std::string seg;   /* keys below Link.0.Seg.0 */
        const char* logged;   /* NULL: nothing logged */
        const char* linkMsg;
    };
    const std::string segFail = "Reading link 'Link.0' failed - unable to add segment 'Link.0.Seg.0'";
    const Case cases[] = {
        {"Unknown", "Type = Spiral\nParam = 1 0 0 0 0 0 0 0", "1:Road: unknown segment type 'Spiral'",
         segFail.c_str()},
        {"NoParam", "Type = Straight",
         "1:Road: missing segment parameter definition (Link.0.Seg.0)", segFail.c_str()},
        {"SevenParams", "Type = Straight\nParam = 1 0 0 0 0 0 0",
         "1:Road: invalid segment parameter definition (Link.0.Seg.0)", segFail.c_str()},
        {"DashParam", "Type = Straight\nParam = 1 0 - 0 0 0 0 0",
         "1:Road: invalid segment parameter definition (Link.0.Seg.0)", segFail.c_str()},
        {"NotANumber", "Type = Straight\nParam = 1 0 x 0 0 0 0 0",
         "1:Road: invalid segment parameter definition (Link.0.Seg.0)", segFail.c_str()},
        {"NamedNotANumber", "Type = Straight\nParam = $L=x 0 0 0 0 0 0 0",
         "1:Road: invalid segment parameter definition (Link.0.Seg.0)", segFail.c_str()},
        {"ZeroStraight", "Type = Straight\nParam = 0 0 0 0 0 0 0 0",
         "1:Road: length (0.0) for straight segment must be positive (Link.0.Seg.0)",
         segFail.c_str()},
        {"NegativeTurn", "Type = TurnLeft\nParam = 50 -90 0 0 0 0 0 0",
         "1:Road: radius (50.0) and angle (-90.0) for turn segment must be "
         "positive(Link.0.Seg.0)",
         segFail.c_str()},
        {"Clothoid", "Type = ClothRight\nParam = 50 0 10 0 0 0 0 0",
         "1:Road: all parameters for clothoide segment must be positive(Link.0.Seg.0)",
         segFail.c_str()},
        {"NoPoints", "Type = PointList\nParam = 1 0 0 0 2 0 0 0",
         "1:Road: missing PointList for pointlist segment (Link.0.Seg.0)", segFail.c_str()},
        {"BadPoints", "Type = PointList\nParam = 1 0 0 0 2 0 0 0\nPointList = 1 2 3",
         nullptr, segFail.c_str()},
        /* The table reader refuses a point that is no finite number. */
        {"NaNPoint",
         "Type = PointList\nParam = 1 0 0 0 2 0 0 0\nPointList:\n\t-1 -1 0 0\n\t-1 -1 50 nan\n"
         "\t-1 -1 100 0",
         nullptr, segFail.c_str()},
        {"NoFile", "Type = File\nParam = 0 0 0 0 0 0 0 0",
         "1:Road: missing file for segment type referencing external file (Link.0.Seg.0)",
         segFail.c_str()},
        {"ShortFileAddParam", "Type = File\nFile = a.crg\nFileAddParam = 1 0 0 0 0\n"
                              "Param = 0 0 0 0 0 0 0 0",
         nullptr, segFail.c_str()},
        {"NoSegments", "Param = 1 0 0 0 0 0 0 0", nullptr,
         "Reading link 'Link.0' failed - no segments defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoad(c.name, linkWithSegs({c.seg}) + "Link.1.ID = 20\nLink.1.Node0 = 0 50 0 0\n"
                                                   "Link.1.Seg.0.Type = Straight\n"
                                                   "Link.1.Seg.0.Param = 10 0 0 0 0 0 0 0\n");
        LogCapture log;
        RoadPtr road(RoadNew());
        const int nBefore = road->nMsgs;
        EXPECT_EQ(RoadReadFile(road.get(), c.name), 0);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.has(c.logged)) << log.all();
        }
        EXPECT_TRUE(roadtest::hasMsgPart(road.get(), c.linkMsg)) << msgs(road.get());
        EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Reading link 'Link.0' failed"));
        /* The segment's own text stays out of the handle's messages. */
        for (const std::string& m : roadtest::msgsSince(road.get(), nBefore))
            EXPECT_EQ(m.find("segment parameter"), std::string::npos) << m;
        EXPECT_EQ(RoadGetObjectType(road.get(), 1), -1);
        /* The next link is still read. */
        EXPECT_EQ(RoadGetObjectType(road.get(), 20), OT_Link);
    }
}

// A segment's parameters are checked where they are read; one that is not written back as it
// stands is checked again as the text it becomes. Any number is a parameter: the largest double,
// whose 15 digits would read back beyond the range, keeps its exact text, and a plain decimal of
// more digits is written as its value and read.
TEST_F(ProjectDir, SegmentParamsCheckedAsTheyAreKept)
{
    struct Case {
        const char* name;
        const char* param;
        const char* msg;   /* NULL: the segment is read */
        double length;
    };
    const Case cases[] = {
        {"Plain", "200 0 0 0 0 0 0 0", nullptr, 200.0},
        {"ManyDigits", "200 0.1234567890123456789 0 0 0 0 0 0", nullptr, 200.0},
        {"Largest", "200 1.7976931348623157e308 0 0 0 0 0 0", nullptr, 200.0},
        {"LargestNegative", "200 0 -1.7976931348623157e308 0 0 0 0 0", nullptr, 200.0},
        {"Infinite", "200 0 inf 0 0 0 0 0", "Segment 'Link.0.Seg.0.Param': value 'inf'", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoad(c.name, std::string("Link.0.ID = 1\nLink.0.Seg.0.Type = Straight\n"
                                      "Link.0.Seg.0.Param = ") + c.param + "\n");
        RoadPtr road(RoadNew());
        RoadReadFile(road.get(), c.name);
        if (c.msg != nullptr) {
            EXPECT_TRUE(roadtest::hasMsgPart(road.get(), c.msg)) << msgs(road.get());
        } else {
            EXPECT_FALSE(roadtest::hasMsgPart(road.get(), "not a finite number")) << msgs(road.get());
        }
        EXPECT_EQ(RoadGetTotalLength(road.get()), c.length) << msgs(road.get());
    }
    /* the text a number becomes: 15 digits, but the largest doubles' exact text */
    const struct {
        double v;
        const char* text;
    } texts[] = {{1.5, "1.5"},
                 {0.1234567890123456789, "0.123456789012346"},
                 {1.79769313486231e308, "1.79769313486231e+308"},
                 {1.7976931348623157e308, "1.7976931348623157e+308"},
                 {-1.7976931348623157e308, "-1.7976931348623157e+308"}};
    for (const auto& t : texts) {
        char buf[ROAD_VALUE_FMT_BUF];
        roadNamedValueFormatIn(0, nullptr, &t.v, RVK_Double, buf);
        EXPECT_STREQ(buf, t.text);
        EXPECT_TRUE(std::isfinite(std::strtod(buf, nullptr))) << buf;
    }
}

// A link's number that is not finite refuses the link with the key that holds it: the first key
// in reading order with such a value, whatever later keys hold.
TEST_F(ProjectDir, NonFiniteLinkValuesNameTheirKey)
{
    struct Case {
        const char* name;
        const char* keys;   /* the link's keys besides its segment */
        const char* msg;
    };
    const Case cases[] = {
        {"Junctions", "Link.0.Junctions = -1 nan -1 -1\nLink.0.Node0 = inf 0 0 0\n",
         "Link 'Link.0.Junctions': value 'nan' is not a finite number"},
        {"Node0", "Link.0.Node0 = 0 0 0 -inf\nLink.0.Node1 = inf 0 0 0\nLink.0.Friction = nan\n",
         "Link 'Link.0.Node0': value '-inf' is not a finite number"},
        {"Node1", "Link.0.Node1 = 0 1e999 0 0\nLink.0.Friction = nan\n",
         "Link 'Link.0.Node1': value '1e999' is not a finite number"},
        {"Friction", "Link.0.Node0 = 0 0 0 0\nLink.0.Friction = NaN\n",
         "Link 'Link.0': value 'NaN' is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRoad(c.name, std::string("Link.0.ID = 1\n") + c.keys +
                              "Link.0.Seg.0.Type = Straight\n"
                              "Link.0.Seg.0.Param = 200 0 0 0 0 0 0 0\n");
        RoadPtr road(RoadNew());
        RoadReadFile(road.get(), c.name);
        EXPECT_TRUE(roadtest::hasMsgPart(road.get(), c.msg)) << msgs(road.get());
        EXPECT_EQ(RoadGetTotalLength(road.get()), 0.0);
    }
}
