/* The segment-based road description and the road of an older test run.
 *
 * The Default line's numbers persist in the process between readings: the first test relies on
 * the built-in 3.5 m (ctest runs every test in its own process, and in one run of the whole
 * binary it comes first); every later test that cares gives a Default line. */
#include "road/files/roadSegDef.h"

#include "road/eval/roadRoute.h"
#include "road/files/roadFiles.h"
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"
#include "params/Info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using roadfiletest::InfoPtr;
using roadtest::RoadPtr;

// Holds the strings and, in ptrs, the null-terminated array of C strings that the readers take.
// The pointers refer into text, so the object has to outlive the call that uses them, and a copy
// of it would still point at the strings of its source.
struct Lines {
    std::vector<std::string> text;
    std::vector<const char*> ptrs;
    explicit Lines(std::vector<std::string> t) : text(std::move(t))
    {
        // The loop runs over the member, after the move, because the pointers must come from the
        // strings that stay in this object.
        for (const std::string& s : text)
            ptrs.push_back(s.c_str());
        // No line count is passed to the readers, so this null entry is what ends the list.
        ptrs.push_back(nullptr);
    }
};

// Hands the lines straight to the reader, so no test run keys such as strips or DigOptions can
// take part. The return value is the reader's own code, 0 on success and negative on refusal.
int readLines(tRoad* road, std::vector<std::string> text)
{
    Lines l(std::move(text));
    return RoadReadSegDefLines(road, l.ptrs.data(), nullptr);
}

// Sends the text through the key Road.Definition instead, so that other keys of the same info take
// effect. A caller who wants such keys sets them first and passes the info; it stays the caller's.
// With no info given, a fresh one is made and released on return.
int readInfo(tRoad* road, std::vector<std::string> text, tInfo* info = nullptr)
{
    InfoPtr own(info == nullptr ? InfoCreate() : nullptr);
    tInfo* inf = info != nullptr ? info : own.get();
    Lines l(std::move(text));
    InfoSetText(inf, "Road.Definition", l.ptrs.data());
    return roadReadSegDefInfo(road, inf);
}

// Gives null when the road has no link at index 0, as after a description that builds nothing. The
// record belongs to the road and is not to be freed here.
tRoadLink* link0(tRoad* road)
{
    const int id = RoadGetLinkObjId(road, 0);
    return id >= 0 ? static_cast<tRoadLink*>(roadObjEntry(road, id)->Record) : nullptr;
}

/* The width nodes of the driving lane of a side. */
std::vector<tRoadNodeParam> widthNodes(tRoad* road, int side)
{
    // The lane ids come from a state that is asked for without naming a road, so call this for the
    // road that was read last, before another reading.
    const int lane = roadSegDefState()->LaneId[side];
    tRoadLaneParam p = {};
    int s = 0;
    std::vector<tRoadNodeParam> out;
    if (RoadGetLane(road, lane, &p, &s) == 0 && p.Nodes != nullptr)
        out.assign(p.Nodes, p.Nodes + p.nNodes);
    // The node array handed out by RoadGetLane has to be freed here, after its contents were
    // copied. Because p starts zeroed, a failed call leaves a null pointer, which free accepts.
    free(p.Nodes);
    return out;
}

// Copies the nodes of one height profile of the first link, chosen by kind. The result is empty
// when there is no link or when the link has no such profile, which shows as a negative ObjId.
// Success is a positive return here, whereas RoadGetLane reports it with 0.
std::vector<tRoadNodeParam> profile(tRoad* road, int kind)
{
    std::vector<tRoadNodeParam> out;
    tRoadLink* L = link0(road);
    if (L == nullptr || L->ZProfile[kind]->ObjId < 0)
        return out;
    tRoadZProfileParam p = {};
    if (RoadGetZProfile(road, L->ZProfile[kind]->ObjId, &p) > 0)
        out.assign(p.Nodes, p.Nodes + p.nNodes);
    free(p.Nodes);
    return out;
}

const char* const Ident = "FileIdent ZORRoad 4.5";
const char* const Default35 = "Default 3.5 3.5 1.0 1.0 1 1 0 0 0 0 0 0";

} // namespace

/* Both routes can be followed on the driving lane of their direction (right-hand traffic):
 * "Route" along the link from its start, "ReverseRoute" back from its end (swapped when
 * reversed). */
void expectRoutesFollowTheDrivingLanes(tRoad* road, bool reversed)
{
    ASSERT_EQ(road->Finished, 1);
    for (int idx = 0; idx < 2; ++idx) {
        // True when the route runs with the link. Unreversed this is index 0 and reversed it is
        // index 1, so exactly one of the two routes goes each way.
        const bool along = (idx == 0) != reversed;
        tRoadEvalHandle* h = RoadNewEvalHandle(road, 0, 3, nullptr);
        ASSERT_NE(h, nullptr);
        // The route has to be selected on the handle before it is evaluated; the evaluation input
        // carries only the distance along it.
        ASSERT_GE(RoadRouteSelectByIdx(h, idx, 1), 0) << idx;
        tRoadRouteEvalIn in = {};
        tRoadRouteEvalOut out = {};
        // Ten metres into the route is x = 10 when it starts at the link's start, and 200 - 10 =
        // 190 when it starts at the end. The lateral position is the middle of a 3.5 m lane, 1.75
        // m to the right of travel: negative y along the link, positive y against it.
        in.s = 10;
        EXPECT_EQ(RoadRouteEval(h, "test", 0, &in, &out), 0) << idx;
        EXPECT_NEAR(out.x, along ? 10 : 190, 1e-6) << idx;
        EXPECT_NEAR(out.y, along ? -1.75 : 1.75, 1e-6) << idx;
        EXPECT_NEAR(RoadRouteGetLengthByIdx(road, idx), 200, 1e-6) << idx;
        RoadDeleteEvalHandle(h);
    }
}

// Walks through everything one plain segment must produce: link, lanes, widths, routes, version,
// surface and route conversion. It gives no Default line on purpose, so the widths it sees are the
// built-in ones.
TEST(RoadSegDefInfo, OneStraightGivesOneLinkWithFourLanesAndTwoRoutes)
{
    RoadPtr road(RoadNew());
    ASSERT_EQ(readInfo(road.get(), {Ident, "Straight 200"}), 0);
    ASSERT_EQ(RoadGetLinkCount(road.get()), 1);
    tRoadLink* L = link0(road.get());
    EXPECT_NEAR(L->RefLine.Length, 200, 1e-9);
    EXPECT_EQ(L->Friction, 1);
    ASSERT_NE(L->FirstLaneSection, nullptr);
    // The count is summed over both sides of the reference line: a driving lane and a margin on
    // each side make four.
    EXPECT_EQ(roadLaneSectionLaneCount(L->FirstLaneSection, 0) +
                  roadLaneSectionLaneCount(L->FirstLaneSection, 1),
              4);
    for (int side = 0; side < 2; ++side) {
        const auto nodes = widthNodes(road.get(), side);
        ASSERT_FALSE(nodes.empty());
        for (const tRoadNodeParam& n : nodes)
            EXPECT_EQ(n.Value, 3.5) << side;
    }
    EXPECT_GE(RoadGetRouteObjIdByName(road.get(), "Route"), 0);
    EXPECT_GE(RoadGetRouteObjIdByName(road.get(), "ReverseRoute"), 0);
    EXPECT_NEAR(RoadRouteGetLengthByIdx(road.get(), 0), 200, 1e-6);
    EXPECT_EQ(road->FileVersionMajor, 4);
    EXPECT_EQ(road->FileVersionMinor, 5);

    /* The surface: driving lanes beside the reference line, margins outside them. */
    {
        tRoadEvalHandle* h = RoadNewEvalHandle(road.get(), 0, 3, nullptr);
        ASSERT_NE(h, nullptr);
        // The probes at y = 1 and -1 fall inside the 3.5 m driving lanes and share class 1. Those
        // at 4 and -4 lie just beyond them, on the margins, where the left one has class 2 and the
        // right one class 3.
        struct Pt {
            double y;
            int cls;
        } pts[] = {{1, 1}, {-1, 1}, {4, 2}, {-4, 3}};
        for (const Pt& p : pts) {
            const double at[3] = {20, p.y, 0};
            tRoadGeoEvalOut out = {};
            EXPECT_EQ(RoadGeoEval(h, "test", at, &out), 0) << p.y;
            EXPECT_EQ(out.Class, p.cls) << p.y;
            EXPECT_NEAR(out.z, 0, 1e-9) << p.y;
        }
        RoadDeleteEvalHandle(h);
    }

    /* The routes were built as link lists and converted: the road is in the current model. */
    EXPECT_EQ(road->ModelFlags & ROAD_MF_OLD_ROUTES, 0u);
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Updating route from version 4.5 to version 9.0"));
    expectRoutesFollowTheDrivingLanes(road.get(), false);
}

// The description as keys of a test run that names no driving side ("Road.Lane"): the road
// drives on the right, so "Route" still starts at the link's start.
TEST(RoadSegDefInfo, TestRunWithoutDrivingSideDrivesOnTheRight)
{
    RoadPtr road(RoadNew());
    InfoPtr info(InfoCreate());
    // This key belongs to the test run itself; the road's own identity line is still needed inside
    // Road.Definition.
    InfoSetString(info.get(), "FileIdent", "Kestrion-TestRun 9");
    Lines l({Ident, "Straight 200"});
    InfoSetText(info.get(), "Road.Definition", l.ptrs.data());
    // Reads through the general entry point for an info, not through roadReadSegDefInfo, so the
    // choice of the segment description is covered as well.
    ASSERT_EQ(RoadReadInfo(road.get(), info.get()), 0);
    // The road goes on reporting -1, no side given, after the reading. Right-hand driving is
    // therefore what the routes assume for an unset side, not a value stored in the road.
    EXPECT_EQ(RoadGetDrivingSide(road.get()), -1);
    expectRoutesFollowTheDrivingLanes(road.get(), false);
}

// DigReverse turns both routes: "Route" runs against the link, "ReverseRoute" along it.
TEST(RoadSegDefInfo, DigReverseTurnsTheRoutes)
{
    RoadPtr road(RoadNew());
    ASSERT_EQ(readInfo(road.get(), {Ident, "DigReverse 1", "Straight 200"}), 0);
    expectRoutesFollowTheDrivingLanes(road.get(), true);
}

TEST(RoadSegDefInfo, DefaultLineWidthsPersistIntoTheNextReading)
{
    {
        // This road is gone before the next reading starts, so the 3.0 m found afterwards can only
        // come from the state kept in the process.
        RoadPtr road(RoadNew());
        ASSERT_EQ(readLines(road.get(), {Ident, "Default 3.0 3.0 1.0 1.0 1 1 0 0 0 0 0 0",
                                         "Straight 100"}),
                  0);
    }
    RoadPtr road(RoadNew());
    ASSERT_EQ(readLines(road.get(), {Ident, "Straight 100"}), 0);
    const auto nodes = widthNodes(road.get(), 0);
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes[0].Value, 3.0);
    EXPECT_EQ(LaneDefaultWidthL.Width[0], 3.0);
    /* Put the process back to the built-in widths for the tests after this one. */
    RoadPtr reset(RoadNew());
    ASSERT_EQ(readLines(reset.get(), {Ident, Default35, "Straight 100"}), 0);
}

TEST(RoadSegDefInfo, RefusedVersionsAndMissingDefinition)
{
    // The version has to match as text: 4.50 is refused although it equals 4.5 as a number. The
    // two spellings of the format name and leading blanks are accepted. A text that starts with a
    // segment gets the same code, -35, as a wrong version.
    struct Case {
        const char* ident;
        int want;
    } cases[] = {{"FileIdent ZORRoad 4.50", -35},
                 {"FileIdent ZORRoad 4.6", -35},
                 {"Straight 100", -35},   // no identity line at all
                 {"FileIdent ZOR-ROAD 4.5", 0},
                 {"  FileIdent ZORRoad 4.5", 0}};
    for (const Case& c : cases) {
        RoadPtr road(RoadNew());
        EXPECT_EQ(readLines(road.get(), {c.ident, "Straight 100"}), c.want) << c.ident;
    }
    RoadPtr road(RoadNew());
    InfoPtr info(InfoCreate());
    // A missing definition gives -1, both for an info without the key and for a null line array,
    // while a file that cannot be opened gives -32.
    EXPECT_EQ(roadReadSegDefInfo(road.get(), info.get()), -1);
    EXPECT_EQ(RoadReadSegDefLines(road.get(), nullptr, nullptr), -1);
    EXPECT_EQ(RoadReadSegDefFile(road.get(), "/nonexistent/road.txt", nullptr), -32);
}

// A number of the description that is not finite fails the read, named with its line.
TEST(RoadSegDefInfo, NonFiniteNumbersFailTheRead)
{
    // Three ways to a value that is not finite: the words inf and nan, and 1e999, which is too
    // large for a double. They sit in different positions so that more than the first parameter is
    // checked.
    const char* lines[] = {"Straight inf", "TurnLeft 50 nan", "TurnRight 1e999 90"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        RoadPtr road(RoadNew());
        EXPECT_NE(readLines(road.get(), {"FileIdent ZORRoad 4.5", line, "Straight 50"}), 0);
        // Finds the word the message must quote. It starts as all that follows the first blank and
        // is cut down to the offending value, so "50 nan" becomes "nan" and "1e999 90" becomes
        // "1e999".
        std::string word = strchr(line, ' ') + 1;
        for (const char* w : {"inf", "nan", "1e999"})
            word = word.find(w) != std::string::npos ? w : word;
        EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Segment 'Road.Definition, line 2': value '" +
                                                         word + "' is not a finite number"));
    }
}

TEST(RoadSegDefReader, SegmentLines)
{
    // A minus leaves a value at its default, so "Straight - 4" is 100 m long with a left lane of 4
    // m. A negative radius turns the curve over: KlothRight with -30 becomes a left clothoid with
    // 30. TurnLeft 100 90 is a quarter circle, 100 * pi / 2 = 50 * pi. Lines of unknown kind are
    // skipped, which leaves 100 + 50 = 150 m, but a comment, Patch or Beam before the first
    // segment fails the read.
    struct Case {
        std::vector<std::string> body;
        int rc;
        int kind;            // of the first segment
        // A negative length is not compared; likewise a p2 of 0 means that the parameter is not
        // looked at.
        double length;       // of the link
        double p2;           // third parameter of the first segment
        double widthLeft;    // first width node of the left lane, -1 not checked
    } cases[] = {
        {{"Straight - 4"}, 0, ST_Straight, 100, 0, 4},
        {{"Straight "}, 0, ST_Straight, 100, 0, -1},
        {{"Straight"}, -1, -1, 0, 0, -1},          // no reading position left for the length
        {{"Straight -"}, -1, -1, 0, 0, -1},        // the minus is the length word
        {{"KlothRight 3 100 200 -30 0"}, 0, ST_ClothLeft, -1, 30, -1},
        {{"KlothLeft 2 100 200 30 0"}, -1, -1, 0, 0, -1},
        {{"TurnLeft 100 90"}, 0, ST_TurnLeft, 50 * M_PI, 0, -1},
        {{"# comment", "Straight 100"}, -1, -1, 0, 0, -1},
        {{"Patch", "Straight 100"}, -1, -1, 0, 0, -1},
        {{"Beam 10 0", "Straight 100"}, -1, -1, 0, 0, -1},
        {{"Whatever 1 2", "Straight 100", "Cylinder 1 2 3", "Straight 50"}, 0, ST_Straight, 150, 0, -1},
        {{}, 0, -1, 0, 0, -1},                     // nothing built: the empty link is deleted
    };
    for (const Case& c : cases) {
        std::vector<std::string> text = {Ident, Default35};
        text.insert(text.end(), c.body.begin(), c.body.end());
        RoadPtr road(RoadNew());
        const std::string what = c.body.empty() ? "(empty)" : c.body[0];
        ASSERT_EQ(readLines(road.get(), text), c.rc) << what;
        // After a refused read only the return code counts; nothing is assumed about what the road
        // holds.
        if (c.rc != 0)
            continue;
        // A read can succeed without a segment, and then no link may remain, so there is nothing
        // more to inspect.
        if (c.kind < 0) {
            EXPECT_EQ(RoadGetLinkCount(road.get()), 0) << what;
            continue;
        }
        tRoadLink* L = link0(road.get());
        ASSERT_NE(L, nullptr) << what;
        ASSERT_NE(L->RefLine.FirstSeg, nullptr) << what;
        EXPECT_EQ(L->RefLine.FirstSeg->Kind, c.kind) << what;
        if (c.length >= 0) {
            EXPECT_NEAR(L->RefLine.Length, c.length, 1e-6) << what;
        }
        if (c.p2 != 0) {
            EXPECT_NEAR(L->RefLine.FirstSeg->P[2], c.p2, 1e-9) << what;
        }
        if (c.widthLeft >= 0) {
            const auto nodes = widthNodes(road.get(), 0);
            ASSERT_FALSE(nodes.empty()) << what;
            EXPECT_EQ(nodes[0].Value, c.widthLeft) << what;
        }
    }
}

TEST(RoadSegDefReader, GradeChangeGivesTransitionNodes)
{
    RoadPtr road(RoadNew());
    ASSERT_EQ(readLines(road.get(), {Ident, Default35, "Straight 100 - - - - 0",
                                     "Straight 100 - - - - 2"}),
              0);
    const auto e = profile(road.get(), ROAD_ZP_ELEV);
    // The grade changes from 0 to 2 % at s = 100 and is blended from 4 m before to 4 m after. Over
    // these 8 m the mean slope is 1 %, which gives 0.08 m at s = 104. The other 96 m at 2 % add
    // 1.92 m, so the road ends at 2 m.
    const double want[4][3] = {{0, 0, 0}, {96, 0, 0}, {104, 0.08, 0.02}, {200, 2, 0.02}};
    ASSERT_EQ(e.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(e[i].s, want[i][0], 1e-9) << i;
        EXPECT_NEAR(e[i].Value, want[i][1], 1e-9) << i;
        EXPECT_NEAR(e[i].Slope, want[i][2], 1e-9) << i;
    }
    /* The surface follows: 2 m up at the end. */
    tRoadLink* L = link0(road.get());
    double z = 0;
    ASSERT_EQ(roadZProfileEval(L->ZProfile[ROAD_ZP_ELEV], 200, &z, nullptr), 0);
    EXPECT_NEAR(z, 2, 1e-9);
}

TEST(RoadSegDefReader, WidthChangesBlendAcrossTheBoundary)
{
    struct Case {
        // m is the distance of the blend nodes from the boundary on either side. With a second
        // segment of 30 m it is 15, half that segment, so 3.5 m holds until s = 85 and 4.0 m
        // starts at s = 115. With two segments of 100 m it is 20, and the nodes lie at 80 and 120.
        double len1, len2, m;
    } cases[] = {{100, 30, 15}, {100, 100, 20}};
    for (const Case& c : cases) {
        RoadPtr road(RoadNew());
        char l1[64], l2[64];
        snprintf(l1, sizeof l1, "Straight %g 3.5 3.5", c.len1);
        snprintf(l2, sizeof l2, "Straight %g 4.0 4.0", c.len2);
        ASSERT_EQ(readLines(road.get(), {Ident, Default35, l1, l2}), 0);
        for (int side = 0; side < 2; ++side) {
            const auto n = widthNodes(road.get(), side);
            // The two nodes may be anywhere in the list and others may stand beside them, so each
            // is searched for by position and value together.
            bool before = false, after = false;
            for (const tRoadNodeParam& x : n) {
                before |= x.sRefKind == 0 && std::fabs(x.s - (c.len1 - c.m)) < 1e-9 && x.Value == 3.5;
                after |= x.sRefKind == 0 && std::fabs(x.s - (c.len1 + c.m)) < 1e-9 && x.Value == 4.0;
            }
            EXPECT_TRUE(before && after) << c.len2 << " side " << side;
        }
    }
}

TEST(RoadSegDefReader, SlopeLeftOutEverywhereIsFlat)
{
    RoadPtr road(RoadNew());
    ASSERT_EQ(readLines(road.get(), {Ident, Default35, "Straight 100", "Straight 100"}), 0);
    // A slope that no line gives still yields a profile, with zero nodes that reach to the end of
    // the link at 200 m, not a missing one.
    const auto s = profile(road.get(), ROAD_ZP_SLOPE);
    ASSERT_FALSE(s.empty());
    for (const tRoadNodeParam& n : s)
        EXPECT_EQ(n.Value, 0);
    EXPECT_NEAR(s.back().s, 200, 1e-9);
}

TEST(RoadSegDefReader, FrictionPatches)
{
    RoadPtr road(RoadNew());
    // The last two numbers are the lateral limits of the patch. From -1 to 1 gives a patch 2 m
    // wide on the second segment, s = 100 to 150. From 1 to 1 has no width, so the third segment
    // adds none, and the first names no friction.
    ASSERT_EQ(readLines(road.get(), {Ident, Default35, "Straight 100",
                                     "Straight 50 - - - - - - - - - 0.5 -1 1",
                                     "Straight 50 - - - - - - - - - 0.5 1 1"}),
              0);
    tRoadLink* L = link0(road.get());
    int n = 0;
    tRoadFrictionParam found = {};
    for (int i = 0; i < road->ObjTableSize; ++i) {
        tRoadObj* e = roadObjEntry(road.get(), i);
        // The table can have empty slots and holds objects of other types, so both are passed over
        // before counting.
        if (e == nullptr || e->Type != OT_BumpFriction)
            continue;
        ++n;
        tRoadBumpParam p = {};
        ASSERT_GE(RoadGetObject(road.get(), i, OT_BumpFriction, &p), 0);
        found = p.Friction;
    }
    (void)L;
    // found keeps only the last patch seen, so the count has to be exactly one before its fields
    // mean anything.
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(found.sStart, 100, 1e-9);
    EXPECT_NEAR(found.sEnd, 150, 1e-9);
    EXPECT_NEAR(found.t, -1, 1e-9);
    EXPECT_NEAR(found.width, 2, 1e-9);
    EXPECT_NEAR(found.friction, 0.5, 1e-9);
}

TEST(RoadSegDefReader, LongLinesAreReadWhole)
{
    /* A line of 5000 characters: the length sits at its end, behind blanks. */
    std::string line = "Straight" + std::string(4980, ' ') + "123";
    // The word, the blanks and the number make 8 + 4980 + 3 = 4991 characters; nine more blanks
    // fill the line to 5000. A reader that cut the line short would miss the number and fall back
    // to the default length of 100.
    line.resize(5000, ' ');
    RoadPtr road(RoadNew());
    ASSERT_EQ(readLines(road.get(), {Ident, Default35, line}), 0);
    EXPECT_NEAR(link0(road.get())->RefLine.Length, 123, 1e-9);

    /* The same from a file. */
    char path[] = "/tmp/segdefXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    fprintf(f, "%s\n%s\n%s\n", Ident, Default35, line.c_str());
    // Flushes the text to disk and also closes fd, which the stream took over, so the reader below
    // sees the whole file.
    fclose(f);
    RoadPtr road2(RoadNew());
    EXPECT_EQ(RoadReadSegDefFile(road2.get(), path, nullptr), 0);
    remove(path);
    EXPECT_NEAR(link0(road2.get())->RefLine.Length, 123, 1e-9);
}

TEST(RoadSegDefInfo, ClosedCircleGetsAJunctionAndLoopRoutes)
{
    RoadPtr road(RoadNew());
    // Two half circles of radius 50 close the ring. The first climbs at 2 % and the second falls
    // at 2 %, about 3.14 m each, so the end meets the start in height as well as in plan.
    ASSERT_EQ(readInfo(road.get(), {Ident, Default35, "TurnLeft 50 180 - - - - 2",
                                    "TurnLeft 50 180 - - - - -2"}),
              0);
    const auto e = profile(road.get(), ROAD_ZP_ELEV);
    ASSERT_GT(e.size(), 1u);
    EXPECT_NEAR(e.front().Value, e.back().Value, 1e-9);
    ASSERT_EQ(road->Junctions.n, 1);
    tRoadJunctionInfo ji = {};
    ASSERT_EQ(RoadGetJunctionInfo(road.get(), 0, &ji), 0);
    // Both arms belong to the same link: its start and its end meet in the one junction.
    EXPECT_EQ(ji.nArms, 2);
    EXPECT_TRUE(roadtest::hasMsgPart(road.get(), "Added Junction to link"));
    const double full = link0(road.get())->RefLine.Length;
    for (int idx = 0; idx < 2; ++idx) {
        double loopS = -1, loopLength = -1;
        // A return of 1 reports a loop. It starts at s = 0 and is as long as the whole link, about
        // 314 m, in both directions.
        ASSERT_EQ(RoadRouteGetLoopByIdx(road.get(), idx, &loopS, &loopLength), 1) << idx;
        EXPECT_EQ(loopS, 0);
        EXPECT_NEAR(loopLength, full, 1e-6);
    }
}

TEST(RoadSegDefInfo, StripsFromTheTestRunKeys)
{
    // The line type is 2 only when the second and third numbers are both non-zero; with either at
    // 0 it is 1. An equals sign separates values just as a blank does. A middle strip gives one
    // marking and the side strips two, so both keys together give three.
    struct Case {
        const char* m;
        const char* s;
        int nMarkings;
        int lineType;   // of the first marking, -1 none
    } cases[] = {{"0.12 3 0", nullptr, 1, 1},
                 {"0.12 0 6", nullptr, 1, 1},
                 {"0.12 3 6", nullptr, 1, 2},
                 {"0.12 3", nullptr, 0, -1},          // a value missing: no strip
                 {nullptr, "0.15 0 0 0.3", 2, 1},
                 {"0.12=3=6", "0.15 3 6 0.3", 3, 2}};
    for (const Case& c : cases) {
        RoadPtr road(RoadNew());
        InfoPtr info(InfoCreate());
        if (c.m != nullptr)
            InfoSetString(info.get(), "Road.2Movie.MStrip", c.m);
        if (c.s != nullptr)
            InfoSetString(info.get(), "Road.2Movie.SStrip", c.s);
        // The strip keys have to be in the info before this call, since the markings are made
        // during the reading.
        ASSERT_EQ(readInfo(road.get(), {Ident, Default35, "Straight 100"}, info.get()), 0);
        std::vector<tRoadMarkingParam> found;
        for (int i = 0; i < road->ObjTableSize; ++i) {
            tRoadObj* e = roadObjEntry(road.get(), i);
            if (e == nullptr || e->Type != OT_RoadMarking)
                continue;
            tRoadMarkingParam p = {};
            ASSERT_GE(RoadGetObject(road.get(), i, OT_RoadMarking, &p), 0);
            // This is a shallow copy whose text and material are released just below, so only the
            // plain numbers in found may be used afterwards.
            found.push_back(p);
            free(p.text);
            free(p.material);
            p.text = p.material = nullptr;
        }
        const std::string what = std::string(c.m ? c.m : "-") + " / " + (c.s ? c.s : "-");
        ASSERT_EQ(static_cast<int>(found.size()), c.nMarkings) << what;
        if (c.lineType >= 0) {
            EXPECT_EQ(found[0].lineType, c.lineType) << what;
        }
        if (c.s != nullptr) {
            /* The side strips lie 0.3 m inside the right and the left road edge. */
            const tRoadMarkingParam& r = found[found.size() - 2];
            const tRoadMarkingParam& l = found.back();
            EXPECT_NEAR(r.t, 0.3, 1e-9) << what;
            EXPECT_EQ(r.tRef, -1) << what;
            EXPECT_NEAR(l.t, -0.3, 1e-9) << what;
            EXPECT_EQ(l.tRef, 1) << what;
        }
    }
}

TEST(RoadSegDefInfo, DigSmoothNeedsThreeWords)
{
    // Equals signs count as separators, even a leading one. Two words are not taken in part: the
    // values fall back to "0" for all three, just as without the key.
    struct Case {
        const char* value;
        const char* want[3];
    } cases[] = {{"1 2 3", {"1", "2", "3"}},
                 {"= 1 = 2=3", {"1", "2", "3"}},
                 {"1 2", {"0", "0", "0"}},
                 {nullptr, {"0", "0", "0"}}};
    for (const Case& c : cases) {
        RoadPtr road(RoadNew());
        InfoPtr info(InfoCreate());
        if (c.value != nullptr)
            InfoSetString(info.get(), "Road.DigSmooth", c.value);
        // Covers three forms: a switch with a value, a bare name that turns its switch on, and a
        // number without blanks around the equals sign. UseSlope is left out and has to keep its
        // value of 1.
        InfoSetString(info.get(), "Road.DigOptions", "UseElev = 0 DigIsAbsolute minDist=0.5");
        ASSERT_EQ(readInfo(road.get(), {Ident, Default35, "Straight 100"}, info.get()), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(road->StartTexts[i], c.want[i]) << (c.value ? c.value : "(none)");
        EXPECT_EQ(road->OldDefSwitches[1] & 1, 1);   // DigIsAbsolute
        EXPECT_EQ(road->OldDefSwitches[2], 0);       // UseElev
        EXPECT_EQ(road->OldDefSwitches[3], 1);       // UseSlope
        EXPECT_EQ(road->MinDist, 0.5);
    }
}

// Supplies a project directory: files are written through path(), and the bare names in DigRoad
// lines are found there.
class RoadSegDefProject : public roadfiletest::ProjectDir {};

TEST_F(RoadSegDefProject, DigRoadNamingARoadFileYieldsThatRoad)
{
    /* A road file of the current format: written from a description road. */
    {
        RoadPtr src(RoadNew());
        ASSERT_EQ(readLines(src.get(), {Ident, Default35, "Straight 80"}), 0);
        ASSERT_GE(RoadBuilderFinish(src.get()), 0);   // 2: the reading finished it
        ASSERT_EQ(RoadWriteFile(src.get(), path("Net.rd").c_str(), nullptr), 0);
    }
    RoadPtr road(RoadNew());
    InfoPtr info(InfoCreate());
    InfoSetString(info.get(), "Road.2Movie.MStrip", "0.12 3 6");
    // The description also has a segment of 200 m. The length of 80 m checked below shows that the
    // file's road is taken alone, with nothing appended to it.
    ASSERT_EQ(readInfo(road.get(), {Ident, "DigRoad Net.rd", "Straight 200"}, info.get()), 0);
    EXPECT_EQ(roadGetSegDefFlag(road.get()), 0);
    ASSERT_EQ(RoadGetLinkCount(road.get()), 1);
    EXPECT_NEAR(link0(road.get())->RefLine.Length, 80, 1e-9);
    EXPECT_EQ(RoadGetNRoutes(road.get()), 0);
    EXPECT_EQ(road->Junctions.n, 0);

    /* A road file that is missing is reported with its code. */
    RoadPtr missing(RoadNew());
    EXPECT_EQ(readLines(missing.get(), {Ident, "DigRoad Nowhere.rd", "Straight 10"}), -30);
    EXPECT_TRUE(roadtest::hasMsgPart(missing.get(), "Using file 'Nowhere.rd' failed (-30)"));
}

TEST_F(RoadSegDefProject, NamedValuesSurviveWritingTheRoad)
{
    RoadPtr road(RoadNew());
    // The flag has to be set before the reading; together with a dollar sign in the text it
    // selects the mode that keeps the names.
    road->StateFlags |= ROAD_SF_KEEP_NAMED;
    ASSERT_EQ(readLines(road.get(), {Ident, "Default $W=3.0 3.0 1.0 1.0 1 1 0 0 0 0 0 0",
                                     "Straight 100 - - - - $g=2", "Straight 100 $W=3.0 - - - $g=2"}),
              0);
    // Three lines of the description use named values, yet the notice may appear only once for the
    // road.
    int infos = 0;
    for (const std::string& m : roadtest::msgsSince(road.get(), 0))
        infos += m.find("Road file contains NamedValues") != std::string::npos;
    EXPECT_EQ(infos, 1);
    EXPECT_NE(road->ModelFlags & ROAD_MF_PERCENT, 0u);
    ASSERT_GE(RoadBuilderFinish(road.get()), 0);   // 2: the reading finished it
    ASSERT_EQ(RoadWriteFile(road.get(), path("nv.rd").c_str(), nullptr), 0);
    const std::string text = roadfiletest::fileText(path("nv.rd"));
    // The search leaves out the decimals, so it holds whether 3.0 is written as 3 or as 3.0.
    EXPECT_NE(text.find("$W=3"), std::string::npos);
    EXPECT_NE(text.find("$g=2"), std::string::npos);

    /* Without a dollar sign the same road reads in plain mode. */
    RoadPtr plain(RoadNew());
    // The same flag is set as above, so the missing dollar sign alone decides for plain mode here.
    plain->StateFlags |= ROAD_SF_KEEP_NAMED;
    ASSERT_EQ(readLines(plain.get(), {Ident, Default35, "Straight 100"}), 0);
    EXPECT_FALSE(roadtest::hasMsgPart(plain.get(), "Road file contains NamedValues"));
}

namespace {

/* The type of the first message holding the text, or 0. */
int msgType(const tRoad* road, const std::string& text)
{
    // The first match decides. The 0 for no match lets the callers check the type and the presence
    // of a message in one comparison, or its absence by expecting 0.
    for (int i = 0; i < road->nMsgs; ++i)
        if (strstr(road->Msgs[i].Text, text.c_str()) != nullptr)
            return road->Msgs[i].Type;
    return 0;
}

} // namespace

// Every line the reader refuses, or leaves out, is named in an error with its line; a line of
// unknown kind is skipped with a warning.
TEST(RoadSegDefReader, RefusedLinesAreNamed)
{
    const struct {
        std::vector<std::string> body;
        int rc;
        const char* message;
        int type;
    } cases[] = {
        {{"# comment", "Straight 10"}, -1, "Road.Definition, line 3: comment before the first segment",
         ROAD_MSG_ERR},
        {{"Beam 10 0.5 0 0.1 0.5 0.2 0.5 0.2 0 0", "Straight 10"}, -1,
         "line 3: 'Beam' before the first segment", ROAD_MSG_ERR},
        {{"Straight 10", "KlothLeft 2 100 200 30 0"}, -1,
         "line 4: 'KlothLeft' needs the form 3, got 2", ROAD_MSG_ERR},
        {{"Straight 10", "Straight 0", "Straight 5"}, -1, "line 4: segment 'Straight' refused",
         ROAD_MSG_ERR},
        {{"Straight 10", "TurnLeft 100 90", "Straight 2e6"}, -1,
         "line 5: segment 'Straight' refused", ROAD_MSG_ERR},
        {{"Straight 10", "Beam 10 0.5 0 0.1"}, 0, "line 4: item 'Beam' refused", ROAD_MSG_ERR},
        {{"Straight 10", "Roadside 0 10 l 0 1"}, 0, "line 4: item 'Roadside' refused",
         ROAD_MSG_ERR},
        {{"Straight 10", "+Marker"}, 0, "line 4: item '+Marker' refused", ROAD_MSG_ERR},
        {{"Straight 10", "Marker VelSign 10"}, 0, "line 4: item 'Marker VelSign' refused",
         ROAD_MSG_ERR},
        {{"Straight 10", "Straigth 20"}, 0, "line 4: line of unknown kind 'Straigth' skipped",
         ROAD_MSG_WARN},
    };
    for (const auto& c : cases) {
        std::vector<std::string> text = {Ident, Default35};
        text.insert(text.end(), c.body.begin(), c.body.end());
        RoadPtr road(RoadNew());
        EXPECT_EQ(readLines(road.get(), text), c.rc) << c.message;
        EXPECT_EQ(msgType(road.get(), c.message), c.type) << c.message;
    }
    /* A well-made item gives no such error. */
    RoadPtr road(RoadNew());
    // The same kind of item as in the refused Beam case, but with all ten numbers. The search for
    // "refused" would find a complaint about the segment as well as one about the item.
    ASSERT_EQ(readLines(road.get(), {Ident, Default35, "Straight 10",
                                     "Beam 5 0.5 0 0.1 0.5 0.2 0.5 0.2 0 0"}),
              0);
    EXPECT_EQ(msgType(road.get(), "refused"), 0);
}

// The step-by-step reading of the NamedValue mode names its lines as well, and a file names
// itself.
TEST(RoadSegDefReader, RefusalsNameTheFileAndTheNamedValueLine)
{
    RoadPtr named(RoadNew());
    named->StateFlags |= ROAD_SF_KEEP_NAMED;
    EXPECT_EQ(readLines(named.get(), {Ident, "Straight $L=10", "Straight 0"}), -1);
    EXPECT_EQ(msgType(named.get(), "Road.Definition, line 3: segment 'Straight' refused"),
              ROAD_MSG_ERR);

    char path[] = "/tmp/ks-segdef-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = std::string(Ident) + "\nStraight 10\nKlothRight 1 100 200 30 0\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The descriptor is closed before the file is opened again by name for reading.
    close(fd);
    RoadPtr road(RoadNew());
    EXPECT_EQ(RoadReadSegDefFile(road.get(), path, nullptr), -1);
    // For a file the message starts with its path in place of Road.Definition, and the lines are
    // counted within the file.
    EXPECT_EQ(msgType(road.get(), std::string(path) + ", line 3: 'KlothRight' needs the form 3"),
              ROAD_MSG_ERR);
    unlink(path);
}

// A thousand segments of alternating grade (0 and 2 %) build the whole road: its length, and
// heights that sum the rises of the segments before (transitions of 4 m at the boundaries).
TEST(RoadSegDefReader, ThousandSegmentsBuildTheWholeRoad)
{
    std::vector<std::string> text = {Ident, Default35};
    // Segments with an odd index climb 1 m each, 50 m at 2 %, and the even ones are level, so the
    // thousand segments rise 500 m in total.
    for (int k = 0; k < 1000; ++k)
        text.push_back(k % 2 == 0 ? "Straight 50 - - - - 0" : "Straight 50 - - - - 2");
    RoadPtr road(RoadNew());
    ASSERT_EQ(readLines(road.get(), text), 0);
    tRoadLink* L = link0(road.get());
    ASSERT_NE(L, nullptr);
    EXPECT_NEAR(L->RefLine.Length, 50000, 1e-6);
    EXPECT_EQ(L->RefLine.nSegs, 1000);
    const struct {
        // The inner points are segment middles, well clear of the transitions at the boundaries.
        // At s = 75 the road has climbed 25 m at 2 %, which is 0.5 m. The point 50 * 501 + 25 is
        // the middle of segment 501, with 250 climbing segments before it, so its height is 250 +
        // 0.5.
        double s, z;
    } want[] = {{25, 0}, {75, 0.5}, {50 * 501 + 25, 250 * 1.0 + 0.5}, {50000, 500}};
    for (const auto& w : want) {
        double z = 0;
        ASSERT_EQ(roadZProfileEval(L->ZProfile[ROAD_ZP_ELEV], w.s, &z, nullptr), 0) << w.s;
        EXPECT_NEAR(z, w.z, 1e-6) << w.s;
    }
}
