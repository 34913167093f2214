// Road-file lane sections, lanes, lateral offsets and profiles: layouts that round-trip, the
// node tables of older versions, and what reading skips or ignores.
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <cmath>

using namespace roadfiletest;

namespace {

// Checks how lane sections, lanes, lateral offsets and profiles are read from road files and
// written again. Each test puts text below one common straight link, writes it into a temporary
// project through the fixture, reads it into a new road and then looks at objects, messages or the
// rewritten text. The large layout is checked by the same function after the first read and after
// a round trip, so that function asks only for what must survive both. The other tests use small
// files for older table forms, skipped keys, links that fail and values that are not finite. Lists
// and texts handed out by the getters are freed by the caller.
std::vector<tRoadNode1DElem> nodesOf(tRoad* road, int id)
{
    tRoadNode1DElemList list = {};
    RoadGetObjectNode1DList(road, id, &list);
    // The elements are copied before the list is freed. If the list stays zeroed, the range runs
    // from null to null and the vector is empty.
    std::vector<tRoadNode1DElem> out(list.Elems, list.Elems + list.Count);
    free(list.Elems);
    return out;
}

// The base that each test extends: link 1, 200 long, with free ends. It closes with a line break
// so that appended keys start on a line of their own, and further ids must differ from 1.
const char* StraightSeg =
    "Link.0.ID = 1\n"
    "Link.0.Junctions = -1 -1 -1 -1\n"
    "Link.0.Node0 = 0 0 0 0\n"
    "Link.0.Seg.0.Type = Straight\n"
    "Link.0.Seg.0.Param = 200 0 0 0 0 0 0 0\n";

/* Two sections, lanes of every kind, width nodes, offsets of link and section, profiles. */
const char* Layout =
    "Link.0.LateralCenterLineOffset.ID = 30\n"
    "Link.0.LateralCenterLineOffset:\n"
    "\t31 -1 0 0 1 0.5 -999 -999 -999\n"
    "\t32 -1 200 0 1 1 -999 -999 -999\n"
    "Link.0.LaneSection.0.ID = 10\n"
    "Link.0.LaneSection.0.Start = 0\n"
    "Link.0.LaneSection.0.LaneL.0.ID = 11\n"
    "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.LaneSection.0.LaneL.0.Material.0 = tex.png 1 1 2 2 0 0 0.5 0.25 1 2 30\n"
    "Link.0.LaneSection.0.LaneL.1.ID = 12\n"
    "Link.0.LaneSection.0.LaneL.1 = 1 3 4 0 1 2 3\n"
    "Link.0.LaneSection.0.LaneL.2.ID = 13\n"
    "Link.0.LaneSection.0.LaneL.2 = 0 1 1 5 0 0 0\n"
    "Link.0.LaneSection.0.LaneR.0.ID = 14\n"
    "Link.0.LaneSection.0.LaneR.0 = 4 3.5 3.5 0 0 0 0\n"
    "Link.0.LaneSection.0.LaneR.0.Width:\n"
    "\t15 -1 50 0 0 4 -999 -999 -999\n"
    "Link.0.LaneSection.1.ID = 20\n"
    "Link.0.LaneSection.1.Start = 120\n"
    "Link.0.LaneSection.1.LaneR.0.ID = 21\n"
    "Link.0.LaneSection.1.LaneR.0 = 0 3.25 3.25 0 0 0 0\n"
    "Link.0.LaneSection.1.LateralCenterLineOffset.ID = 22\n"
    "Link.0.LaneSection.1.LateralCenterLineOffset:\n"
    "\t23 -1 10 0 0 -0.5 -999 -999 -999\n"
    "Link.0.ElevationProfile.ID = 40\n"
    "Link.0.ElevationProfile.Params = 0 0.5\n"
    "Link.0.ElevationProfile:\n"
    "\t41 -1 0 0 0 0 0\n"
    "\t42 -1 100 0 0 5 0.05\n"
    "\t43 -1 200 0 0 10 0\n"
    "Link.0.SlopeProfile.ID = 44\n"
    "Link.0.SlopeProfile:\n"
    "\t45 -1 0 0 0 0.02 -999\n"
    "Link.0.CamberProfile.ID = 46\n"
    "Link.0.Material.0 = blue 0 0 0 0 0 0 1 1 0 0 0\n"
    "MaxUsedObjId = 46\n";

// Runs on the road as read and again on the road read back, so it can't expect ids that the writer
// drops.
void checkLayout(tRoad* road)
{
    // The last argument is the side: 0 counts the LaneL lanes and 1 the LaneR lanes. Section 20
    // has no LaneL keys, hence the 0 below.
    EXPECT_EQ(RoadGetLaneCount(road, 10, 0), 3);
    EXPECT_EQ(RoadGetLaneCount(road, 10, 1), 1);
    EXPECT_EQ(RoadGetLaneCount(road, 20, 0), 0);
    EXPECT_EQ(RoadGetLaneCount(road, 20, 1), 1);
    tRoadLaneParam lp = {};
    int side = -1;
    // Lane 12 is stored as "1 3 4 0 1 2 3": width kind 1, widths 3 and 4, then a 0, then the three
    // attributes, so Width[1] is 4 and Attr[2] is 3.
    ASSERT_EQ(RoadGetLane(road, 12, &lp, &side), 0);
    EXPECT_EQ(side, 0);
    EXPECT_EQ(lp.WidthKind, 1);
    EXPECT_DOUBLE_EQ(lp.Width[1], 4.0);
    EXPECT_EQ(lp.Attr[2], 3);
    // The node list belongs to the caller. Clearing the struct afterwards keeps the freed pointer
    // from being passed into the next call.
    free(lp.Nodes);
    lp = {};
    ASSERT_EQ(RoadGetLane(road, 14, &lp, &side), 0);
    EXPECT_EQ(lp.WidthKind, 0);   /* a stored 4 reads as 0 */
    free(lp.Nodes);
    EXPECT_EQ(RoadGetObjectType(road, 13), OT_Lane);
    const auto width = nodesOf(road, 14);
    ASSERT_EQ(width.size(), 1u);
    EXPECT_EQ(width[0].Id, 15);
    // In the nine-column row "15 -1 50 0 0 4 ..." the first value is the sixth column, after id, a
    // -1, s, reference and kind.
    EXPECT_DOUBLE_EQ(width[0].Val[0], 4.0);
    EXPECT_EQ(nodesOf(road, 30).size(), 2u);
    EXPECT_EQ(nodesOf(road, 22).size(), 1u);
    const auto elev = nodesOf(road, 40);
    ASSERT_EQ(elev.size(), 3u);
    EXPECT_EQ(elev[1].Id, 42);
    // Profile rows have seven columns, so the second value of "42 -1 100 0 0 5 0.05" is the last
    // one.
    EXPECT_DOUBLE_EQ(elev[1].Val[1], 0.05);
    EXPECT_EQ(nodesOf(road, 44).size(), 1u);
    /* An empty profile is not written: it comes back with a new id. */
    const int camber = RoadGetZProfileObjId(road, 1, OT_CamberProfile);
    EXPECT_EQ(RoadGetObjectType(road, camber), OT_CamberProfile);
    EXPECT_TRUE(nodesOf(road, camber).empty());
    /* The roadside lane gets no aligned reference points; the others get theirs. */
    EXPECT_GE(RoadGetLaneARP(road, 11, 0), 0);
    tRoadMaterialParam mp = {};
    ASSERT_EQ(RoadGetObjectMaterial(road, 11, 0, &mp), 0);
    EXPECT_STREQ(mp.Text, "tex.png");
    // The rotation is the last number of the material row, which starts with the text.
    EXPECT_FLOAT_EQ(mp.Rotation, 30.0f);
    free(mp.Text);
    mp = {};
    // The same getter works on any object id: 1 is the link itself, whose material has a key
    // directly below Link.0.
    ASSERT_EQ(RoadGetObjectMaterial(road, 1, 0, &mp), 0);
    EXPECT_STREQ(mp.Text, "blue");
    free(mp.Text);
}

} // namespace

TEST_F(ProjectDir, LaneLayoutRoundTrips)
{
    writeRoad("Layout", std::string(StraightSeg) + Layout);
    RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadFile(road.get(), "Layout"), 0);
    {
        // Both calls report the same lines on failure; the trace tells which of the two roads was
        // wrong.
        SCOPED_TRACE("read");
        checkLayout(road.get());
    }
    /* A profile with an ID key and no table keeps the id the file gives it. */
    EXPECT_EQ(RoadGetZProfileObjId(road.get(), 1, OT_CamberProfile), 46);
    const RoundTrip rt = roundTrip(road.get(), roadDir_.string());
    // Equal texts show that reading what was written loses nothing the writer can express; the
    // creator line is taken out of both.
    EXPECT_EQ(withoutCreator(rt.First), withoutCreator(rt.Second));
    {
        SCOPED_TRACE("read again");
        checkLayout(rt.Again.get());
    }
    /* Written in the nine- and seven-column forms with the smoothing kept. */
    EXPECT_NE(rt.First.find("Link.0.LaneSection.0.LaneR.0.Width:\n\t15 -1 50 0 0 4 -999 -999 -999\n"),
              std::string::npos) << rt.First;
    EXPECT_NE(rt.First.find("Link.0.ElevationProfile.Params = 0 0.5\n"), std::string::npos);
    EXPECT_NE(rt.First.find("\t42 -1 100 0 0 5 0.05\n"), std::string::npos);
    EXPECT_EQ(rt.First.find("Link.0.CamberProfile"), std::string::npos);
    EXPECT_EQ(rt.First.find("LaneL.2.ARP"), std::string::npos);
    InfoPtr info(InfoCreate());
    // The round trip leaves its first output in the project under this name, and it is read as
    // plain keys here.
    ASSERT_GE(InfoRead(nullptr, info.get(), path("rt-a.rd").c_str()), 0);
    int maxId = -1;
    ASSERT_EQ(InfoGetInt(&maxId, info.get(), "MaxUsedObjId"), 0);
    // The expected maximum comes from the written text and not from the 46 in the layout, because
    // objects without an id in the file receive new ones.
    EXPECT_EQ(maxId, highestIdIn(rt.First));
}

// Node tables of older files: seven columns up to 7.0 with automatic ids, nine after it; the
// codes of 5.x tables; three-column profiles before 7.1 with the kind from their Params.
TEST_F(ProjectDir, OlderNodeTables)
{
    // Has to come last before the table: it ends with the Width header, and the rows of each case
    // become its body.
    const std::string lanes = "Link.0.LaneSection.0.Start = 0\n"
                              "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                              "Link.0.LaneSection.0.LaneR.0.ID = 14\n"
                              "Link.0.LaneSection.0.LaneR.0.Width:\n";
    struct Row {
        double s;
        int ref, kind;
    };
    struct Case {
        const char* version;
        std::string table;
        std::vector<Row> expect;
    };
    // The 5.1 codes are translated: a row starting "10 2 3" comes back with reference 0 and kind
    // 4, and one starting "30 3 1" with reference 1 and kind 0. In the 7.1 case the read still
    // succeeds, but the lane has no nodes.
    const Case cases[] = {
        {"7.0", "\t50 0 0 4 -999 -999 -999\n", {{50, 0, 0}}},
        {"7.1", "\t50 0 0 4 -999 -999 -999\n", {}},   /* seven columns no longer read */
        {"5.1",
         "\t10 2 3 1 0.1 0 0\n\t20 0 4 1 -999 -999 -999\n\t30 3 1 1 0 -999 -999\n",
         {{10, 0, 4}, {20, 0, 0}, {30, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string name = std::string("Old") + c.version;
        writeRoad(name, std::string(StraightSeg) + lanes + c.table, c.version);
        RoadPtr road(RoadNew());
        ASSERT_EQ(RoadReadFile(road.get(), name.c_str()), 0);
        const auto nodes = nodesOf(road.get(), 14);
        // The sizes must agree before the loop indexes both lists; for 7.1 both are empty and the
        // loop does not run.
        ASSERT_EQ(nodes.size(), c.expect.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_DOUBLE_EQ(nodes[i].sOffset, c.expect[i].s);
            EXPECT_EQ(nodes[i].sRefKind, c.expect[i].ref);
            EXPECT_EQ(nodes[i].Interp, c.expect[i].kind);
        }
    }

    /* A 6.0 profile: the kind from Params in every node, written back in its column with 0
     * as the first Params value; the link's material text is part of its record. */
    writeRoad("Old6", std::string(StraightSeg) +
                          "Link.0.Material = red\n"
                          "Link.0.ElevationProfile.Params = 2 0.25\n"
                          "Link.0.ElevationProfile:\n\t0 0 0\n\t100 5 0.05\n",
              "6.0");
    RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadFile(road.get(), "Old6"), 0);
    // The old file gives the profile no id, so it is looked up by link and type.
    const int zp = RoadGetZProfileObjId(road.get(), 1, OT_ElevProfile);
    const auto nodes = nodesOf(road.get(), zp);
    ASSERT_EQ(nodes.size(), 2u);
    // The three-column rows hold just s and two values; the 2 can only come from the first number
    // of Params.
    EXPECT_EQ(nodes[1].Interp, 2);
    EXPECT_DOUBLE_EQ(nodes[1].Val[0], 5.0);
    const RoundTrip rt = roundTrip(road.get(), roadDir_.string());
    EXPECT_NE(rt.First.find("Link.0.ElevationProfile.Params = 0 0.25\n"), std::string::npos)
        << rt.First;
    // The row is searched for without its id, which was assigned during reading. The fifth column
    // of the full row now carries the kind 2, and this is why Params can start with 0.
    const std::string row = "-1 100 0 2 5 0.05\n";
    EXPECT_NE(rt.First.find(row), std::string::npos);
    // The old key without a number is written as entry 0 of the numbered form, and the space after
    // "red" shows that the other fields follow.
    EXPECT_NE(rt.First.find("Link.0.Material.0 = red "), std::string::npos);
}

// What reading skips: a second section at the same s (warned, its lanes unread), an offset
// without id; a link without profile keys still gets its three profiles.
TEST_F(ProjectDir, SkippedAndDefaultedKeys)
{
    writeRoad("Skips", std::string(StraightSeg) +
                           "Link.0.LaneSection.0.Start = 0\n"
                           "Link.0.LaneSection.0.LaneL.0 = 0 3 3 0 0 0 0\n"
                           "Link.0.LaneSection.1.Start = 0\n"
                           "Link.0.LaneSection.1.LaneL.0 = 0 2 2 0 0 0 0\n"
                           "Link.0.LaneSection.1.LaneL.1 = 0 2 2 0 0 0 0\n"
                           "Link.0.LateralCenterLineOffset:\n\t-1 -1 0 0 1 0.5 -999 -999 -999\n");
    // Has to exist before the read, as the warning is logged while the file is being read.
    LogCapture log;
    RoadPtr road(RoadNew());
    ASSERT_EQ(RoadReadFile(road.get(), "Skips"), 0);
    EXPECT_TRUE(log.has("w1:Road:  LaneSection at 0 already defined ('Link.0.LaneSection.1' will "
                        "be ignored)"))
        << log.all();
    const int ls = RoadGetLaneSectionObjId(road.get(), 1, 0);
    // Section 1 holds two lanes, so a count of 1 shows that the first section was kept and that
    // the lanes of the second were not merged into it.
    EXPECT_EQ(RoadGetLaneCount(road.get(), ls, 0), 1);
    EXPECT_EQ(RoadGetLaneCount(road.get(), ls, 1), 0);
    EXPECT_EQ(RoadGetLateralOffsetObjId(road.get(), 1), -1);
    for (int type : {OT_ElevProfile, OT_SlopeProfile, OT_CamberProfile})
        EXPECT_EQ(RoadGetObjectType(road.get(), RoadGetZProfileObjId(road.get(), 1, type)), type);
}

// A lane that cannot be added fails its link; a width row that cannot be added is skipped.
TEST_F(ProjectDir, LaneFailuresEndTheLink)
{
    // The lane is given id 1, which the link already holds, so adding it fails.
    writeRoad("BadLane", std::string(StraightSeg) +
                             "Link.0.LaneSection.0.Start = 0\n"
                             "Link.0.LaneSection.0.LaneL.0 = 0 3 3 0 0 0 0\n"
                             "Link.0.LaneSection.0.LaneL.0.ID = 1\n");
    RoadPtr road(RoadNew());
    RoadReadFile(road.get(), "BadLane");
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(),
                       "Reading link 'Link.0' failed - unable to add lane 'Link.0.LaneSection.0'"));
    // The link had already been created when its lane failed; none may remain in the table.
    EXPECT_EQ(road->Links.n, 0);

    // Row 0 has a width of -1 and is refused; row 1 with width 4 is accepted. Rows are numbered
    // from 0 in the message, and an id of -1 leaves the choice of id to the reader.
    writeRoad("BadRow", std::string(StraightSeg) +
                            "Link.0.LaneSection.0.Start = 0\n"
                            "Link.0.LaneSection.0.LaneL.0 = 0 3 3 0 0 0 0\n"
                            "Link.0.LaneSection.0.LaneL.0.ID = 14\n"
                            "Link.0.LaneSection.0.LaneL.0.Width:\n"
                            "\t-1 -1 50 0 0 -1 -999 -999 -999\n"
                            "\t-1 -1 60 0 0 4 -999 -999 -999\n");
    RoadPtr road2(RoadNew());
    ASSERT_EQ(RoadReadFile(road2.get(), "BadRow"), 0);
    EXPECT_TRUE(roadtest::hasMsgPart(road2.get(), "Adding node - row 0 of table "
                                    "'Link.0.LaneSection.0.LaneL.0.Width' ignored"));
    EXPECT_EQ(nodesOf(road2.get(), 14).size(), 1u);
}

// A number that is not finite is refused where it is read, with the type, key and value; the
// object is not added.
TEST_F(ProjectDir, NonFiniteValuesAreRefusedWithTheirKey)
{
    // Each message must quote the value as the file spells it. The text 1e999 looks like a number
    // but exceeds the range of a double, so it is refused like an infinity, and a named value such
    // as "$s=NaN" is reported without its name.
    struct Case {
        const char* Name;
        const char* Extra;
        const char* Msg;
    } cases[] = {
        {"LaneWidth", "Link.0.LaneSection.0.Start = 0\n"
                      "Link.0.LaneSection.0.LaneL.0 = 0 nan 3 0 0 0 0\n",
         "Road: Lane 'Link.0.LaneSection.0.LaneL.0': value 'nan' is not a finite number"},
        {"SectionStart", "Link.0.LaneSection.0.Start = -inf\n",
         "Road: Lanesection 'Link.0.LaneSection.0.Start': value '-inf' is not a finite number"},
        {"WidthRow", "Link.0.LaneSection.0.Start = 0\n"
                     "Link.0.LaneSection.0.LaneL.0 = 0 3 3 0 0 0 0\n"
                     "Link.0.LaneSection.0.LaneL.0.ID = 14\n"
                     "Link.0.LaneSection.0.LaneL.0.Width:\n"
                     "\t-1 -1 50 0 0 1e999 -999 -999 -999\n",
         "'Link.0.LaneSection.0.LaneL.0.Width': value '1e999' is not a finite number"},
        {"Elevation", "Link.0.ElevationProfile.ID = 40\n"
                      "Link.0.ElevationProfile.Params = 0 $s=NaN\n"
                      "Link.0.ElevationProfile:\n\t41 -1 0 0 0 0 0\n",
         "Elevation Profile 'Link.0.ElevationProfile': value 'NaN' is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        writeRoad(c.Name, std::string(StraightSeg) + c.Extra);
        RoadPtr road(RoadNew());
        // The return value is left open here; the test asks for the message, which is matched as a
        // part, so some cases give it without its beginning.
        RoadReadFile(road.get(), c.Name);
        EXPECT_TRUE(roadtest::hasMsgPart(road.get(), c.Msg));
    }
}
