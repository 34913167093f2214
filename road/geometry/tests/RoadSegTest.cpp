/*
 * Drives the segment functions of a reference line through parameter records and checks the
 * results in the road's internal records. One fixture starts each test with a fresh road and a
 * single link, and covers adding, ordering, reading, setting and deleting without running the
 * builder. The later tests run RoadBuilderUpdate first, because connect segments, lengths, start
 * positions and pieces exist for them after an update. They then lay new segments over the built
 * line and compare chain, table and registry. Messages are checked by noting nMsgs before a call
 * and collecting what msgsSince returns after it.
 */
#include "road/core/roadUpd.h"
#include "road/files/roadFiles.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace roadtest;

namespace {

/* Segment object ids of a reference line in chain order. */
std::vector<int> chain(const tRoad* road, int linkObjId)
{
    // Follows the Next links from FirstSeg, so it shows the order along the road and not the order
    // of the table slots. A line without segments gives an empty vector.
    std::vector<int> ids;
    for (const tRoadSegment* s = linkRec(road, linkObjId)->RefLine.FirstSeg; s; s = s->Next)
        ids.push_back(s->ObjId);
    return ids;
}

// Holds one road with one link that starts at the origin with heading 90. Each test gets its own
// fixture object, so object ids and message counts never carry over between tests.
class RoadSeg : public ::testing::Test {
protected:
    void SetUp() override
    {
        road.reset(RoadNew());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use road and
        // link without checking them again.
        ASSERT_TRUE(road);
        tRoadLinkParam lp = linkParam(0, 0, 90, 0, 10);
        link = RoadAddLink(r(), &lp);
        ASSERT_GE(link, 0);
        // Segments are added to the reference line, which has its own object id, while linkRec and
        // chain want the id of the link.
        line = refLineId(r(), link);
    }
    tRoad* r() const { return road.get(); }
    // Takes the record by value, so corrections written into it by the call are lost to the test.
    // Tests that look at such values call RoadAddSegment with a record of their own. Position -1
    // appends; a segment id inserts before that segment.
    int add(tRoadSegmentParam p, int position = -1)
    {
        return RoadAddSegment(r(), line, &p, position, -1, -1);
    }

    RoadPtr road;
    int link = -1, line = -1;
};

TEST_F(RoadSeg, RefusalsAndCorrectionsByKind)
{
    const std::string pre = "Adding segment of type '";
    const std::string ref = "' to reference line <ref=" + std::to_string(line) + "> - ";
    // One row is a record, whether it is accepted, and the complete list of messages in order. In
    // the row with radii 100 and 99 over 90 degrees, the length is pi / (1/100 + 1/99) = 156.3, A
    // is sqrt(156.3 / (1/99 - 1/100)) = 1243.9, and 100 / 1243.9 gives the 0.0804 of the message.
    // The row with angle 0 and equal radii expects two messages, so the checks go on after the
    // first failure.
    const struct Case {
        tRoadSegmentParam p;
        bool ok;
        std::vector<std::string> msgs;
    } cases[] = {
        {segParam(ST_Straight, 0), false, {pre + "Straight" + ref + "invalid length '0'"}},
        /* The absolute value is taken only after the checks. */
        {segParam(ST_Straight, -5), false, {pre + "Straight" + ref + "invalid length '-5'"}},
        {segParam(ST_TurnLeft, -10, 30), false, {pre + "TurnLeft" + ref + "invalid radius '-10'"}},
        {segParam(ST_TurnRight, 10, 0), false, {pre + "TurnRight" + ref + "invalid angle '0'"}},
        {segParam(ST_ClothLeft, 100, 100, 90), false,
         {pre + "ClothLeft" + ref + "same start and end radius is not allowed"}},
        {segParam(ST_ClothLeft, 100, 100, 0), false,
         {pre + "ClothLeft" + ref + "invalid angle '0'",
          pre + "ClothLeft" + ref + "same start and end radius is not allowed"}},
        {segParam(ST_ClothRight, 100, 99, 90), false,
         {pre + "ClothRight" + ref +
          "invalid clothoid definition R/A=0.0803926615917762 must be less than "
          "0.0447884516620223"}},
        {segParam(ST_ClothLeft, -1, 100, 20), false,
         {pre + "ClothLeft" + ref +
          "invalid start radius '-1', valid range [0..1.15792089237316e+77]"}},
        {segParam(ST_ClothLeft, 50, 10, 90), true, {}},
        {segParam(ST_ClothLeft, 2e77, 100, 20), true,
         {pre + "ClothLeft" + ref + "invalid start radius '2e+77', changed to 1.15792089237316e+77"}},
        {segParam(ST_PointList, 0, 0), false,
         {pre + "PointList" + ref + "invalid end direction vector 0 0"}},
        {segParam(ST_Polynom, 1, 2, 3), true, {}},
        {segParam(9), false, {}},
    };
    // All rows work on the same line. Accepted segments stay in it, and no row depends on what the
    // earlier ones left there.
    for (const Case& c : cases) {
        const int before = r()->nMsgs;
        // The call may write corrected values into its record, so it gets a copy and the table
        // stays as written.
        tRoadSegmentParam p = c.p;
        const int id = RoadAddSegment(r(), line, &p, -1, -1, -1);
        EXPECT_EQ(id >= 0, c.ok) << c.p.Kind << " " << c.p.P[0];
        // Compares whole lists, so a missing, extra or reordered message fails. The row with kind
        // 9 is refused with no message.
        EXPECT_EQ(msgsSince(r(), before), c.msgs) << c.p.Kind << " " << c.p.P[0];
    }

    /* The clothoid values are written back into the caller's record and kept. */
    tRoadSegmentParam cloth = segParam(ST_ClothLeft, 50, 10, 90);
    const int id = add(cloth);
    ASSERT_GE(id, 0);
    // Passed directly and not through add, because the values written back are what is checked
    // here.
    tRoadSegmentParam back = segParam(ST_ClothLeft, 50, 10, 90);
    ASSERT_GE(RoadAddSegment(r(), line, &back, -1, -1, -1), 0);
    // Radii 50 and 10 over 90 degrees give the length pi / (1/50 + 1/10) = 26.18 and A =
    // sqrt(26.18 / (1/10 - 1/50)) = 18.09. P[4] is A * A / 50 = 6.54 and P[5] is A * A / 10 =
    // 32.72; their difference is the length again.
    EXPECT_NEAR(back.P[3], 18.09, 0.005);
    EXPECT_NEAR(back.P[4], 6.54, 0.005);
    EXPECT_NEAR(back.P[5], 32.72, 0.005);
    // Reads the record stored for the first clothoid, which shows that the derived values reach
    // the road as well as the caller.
    EXPECT_NEAR(static_cast<tRoadSegment*>(roadObjEntry(r(), id)->Record)->P[5], 32.72, 0.005);

    tRoadSegmentParam big = segParam(ST_ClothRight, 2e77, 100, 20);
    const int bigId = RoadAddSegment(r(), line, &big, -1, -1, -1);
    tRoadSegmentParam got = {};
    ASSERT_EQ(RoadGetSegment(r(), bigId, &got), 0);
    // The start radius was cut to the limit before it was stored, so the read returns the limit
    // and not 2e77. The angle comes back within rounding, hence the tolerance on the next check.
    EXPECT_EQ(got.P[0], 1.1579208923731618e77);
    EXPECT_NEAR(got.P[2], 20, 1e-12);
}

TEST_F(RoadSeg, FileSegmentsAreRefusedWhileNoDataFileCanBeLoaded)
{
    tRoadSegmentParam p = segParam(ST_File);
    // Refused before the test has given it a file name.
    EXPECT_EQ(add(p), -1);
    p.FName = const_cast<char*>("road.crg");
    // Interpolation type 4 is refused even with a name set. It goes back to 0 below, so that the
    // last attempt gets as far as reading the file.
    p.InterpType = 4;
    EXPECT_EQ(add(p), -1);
    p.InterpType = 0;
    // Taken after the first two refusals, so their messages do not enter the comparison.
    const int before = r()->nMsgs;
    EXPECT_EQ(add(p), -1);
    EXPECT_EQ(msgsSince(r(), before),
              std::vector<std::string>{"Adding segment of type 'File' to reference line <ref=" +
                                       std::to_string(line) +
                                       "> - failed to read external file 'road.crg' (-30)"});
    // Three refused adds must leave no segment behind in the line.
    EXPECT_EQ(linkRec(r(), link)->RefLine.nSegs, 0);
}

TEST_F(RoadSeg, PlacementInTheChain)
{
    const int a = add(segParam(ST_Straight, 10));
    const int b = add(segParam(ST_Straight, 20));
    // The third argument of add is the id of b, so c goes between a and b although it was created
    // last.
    const int c = add(segParam(ST_TurnLeft, 100, 10), b);   /* before b */
    EXPECT_EQ(chain(r(), link), (std::vector<int>{a, c, b}));

    /* An automatic connect segment goes to the end and stays there. */
    tRoadSegmentParam autoConnect = segParam(ST_Connect);
    // The value -99999 in P[5] marks a connect segment as automatic. The stored record holds 1 for
    // automatic and 0 for one set by a user.
    autoConnect.P[5] = -99999;
    const int con = add(autoConnect);
    EXPECT_EQ(static_cast<tRoadSegment*>(roadObjEntry(r(), con)->Record)->P[5], 1);
    // Asks for the end of the chain, yet lands before the automatic connect segment, which has to
    // stay last.
    const int d = add(segParam(ST_Straight, 5));
    EXPECT_EQ(chain(r(), link), (std::vector<int>{a, c, b, d, con}));

    /* A second connect segment adds nothing; a user's one makes the existing one a user's. */
    const int objects = r()->nObjs;
    // Returns the id of the connect segment already there, so a caller cannot take the returned id
    // as proof of a new object.
    EXPECT_EQ(add(segParam(ST_Connect)), con);
    EXPECT_EQ(r()->nObjs, objects);
    EXPECT_EQ(static_cast<tRoadSegment*>(roadObjEntry(r(), con)->Record)->P[5], 0);

    /* Freed table slots are reused, the lowest first. */
    const int slotOfC = static_cast<tRoadSegment*>(roadObjEntry(r(), c)->Record)->Idx;
    // The slot number was read before this call, since the record it comes from goes away with the
    // segment.
    EXPECT_EQ(RoadDeleteSegment(r(), c), 0);
    const int e = add(segParam(ST_Straight, 1));
    EXPECT_EQ(static_cast<tRoadSegment*>(roadObjEntry(r(), e)->Record)->Idx, slotOfC);
    // Five were added up to the connect segment, one was deleted and one added, which makes five
    // again.
    EXPECT_EQ(linkRec(r(), link)->RefLine.nSegs, 5);
}

TEST_F(RoadSeg, PositionOfAnotherLinesSegmentIsRefused)
{
    // The second link gives an id that is a real segment but belongs to another line.
    tRoadLinkParam lp = linkParam(100, 0, 0, 200, 0);
    const int other = RoadAddLink(r(), &lp);
    const int otherLine = refLineId(r(), other);
    tRoadSegmentParam p = segParam(ST_Straight, 10);
    const int foreign = RoadAddSegment(r(), otherLine, &p, -1, -1, -1);
    const int own = add(segParam(ST_Straight, 10));
    const int objects = r()->nObjs;

    // Three kinds of wrong position: a segment of the other line, an object that is no segment,
    // and an id that is not registered.
    for (int position : {foreign, link, 99999}) {
        tRoadSegmentParam q = segParam(ST_Straight, 7);
        EXPECT_EQ(RoadAddSegment(r(), line, &q, position, -1, -1), -1) << position;
    }
    // A refused add must not leave a half-made object in the registry, and neither line may
    // change.
    EXPECT_EQ(r()->nObjs, objects);
    EXPECT_EQ(chain(r(), link), std::vector<int>{own});
    EXPECT_EQ(chain(r(), other), std::vector<int>{foreign});
    EXPECT_EQ(linkRec(r(), other)->RefLine.nSegs, 1);
}

TEST_F(RoadSeg, AddToObjectTakesALinkOrAReferenceLine)
{
    tRoadSegmentParam p = segParam(ST_Straight, 10);
    EXPECT_GE(RoadAddSegmentToObject(r(), link, &p, -1), 0);
    EXPECT_GE(RoadAddSegmentToObject(r(), line, &p, -1), 0);
    // The id of a segment is a valid object but cannot carry segments, so it serves as the wrong
    // target.
    const int seg = linkRec(r(), link)->RefLine.FirstSeg->ObjId;
    const int before = r()->nMsgs;
    EXPECT_EQ(RoadAddSegmentToObject(r(), seg, &p, -1), -1);
    EXPECT_EQ(msgsSince(r(), before),
              std::vector<std::string>{"Adding segment (object " + std::to_string(seg) +
                                       ") - invalid object type"});
    /* Through the generic interface, with the link as parent. */
    EXPECT_GE(RoadAddObject(r(), link, 0, OT_Segment, &p, -1), 0);
    // One segment came through the link, one through the reference line and one through the
    // generic call. The refused one is not counted.
    EXPECT_EQ(linkRec(r(), link)->RefLine.nSegs, 3);
    /* The first segment made the link's lane section. */
    EXPECT_EQ(linkRec(r(), link)->nLaneSections, 1);
}

TEST_F(RoadSeg, GetAndSet)
{
    const int id = add(segParam(ST_TurnRight, 50, 30));
    tRoadSegmentParam got = {};
    ASSERT_EQ(RoadGetSegment(r(), id, &got), 0);
    EXPECT_EQ(got.Kind, ST_TurnRight);
    EXPECT_EQ(got.P[0], 50);
    EXPECT_EQ(got.P[1], 30);

    /* A refused set changes nothing; a straight keeps P0 only. */
    tRoadSegmentParam bad = segParam(ST_Straight, -1);
    // The set functions tell failures apart by code: -14 for refused parameters and -7 for an
    // unknown id. The get below answers -1 for an object of another type.
    EXPECT_EQ(RoadSetSegment(r(), id, &bad), -14);
    tRoadSegmentParam straight = segParam(ST_Straight, 12, 99, 99);
    EXPECT_EQ(RoadSetSegment(r(), id, &straight), 0);
    ASSERT_EQ(RoadGetSegment(r(), id, &got), 0);
    EXPECT_EQ(got.Kind, ST_Straight);
    EXPECT_EQ(got.P[0], 12);
    // The 99 given for P[1] is not kept, and the 30 of the former turn is gone too.
    EXPECT_EQ(got.P[1], 0);
    EXPECT_EQ(RoadGetSegment(r(), link, &got), -1);
    EXPECT_EQ(RoadSetSegment(r(), 99999, &straight), -7);

    /* Point lists report their points, with the own s or -1. */
    tRoadSegmentParam pl = segParam(ST_PointList, 1, 0);
    // Each point takes three numbers in the order x, y, s. The node record of RoadAddSegmentNode
    // has another order, with s first.
    double pts[] = {0, 0, 0, 5, 1, 5, 5, 1, 5, 10, 0, 10};   /* the repeated point is skipped */
    pl.nPoints = 4;
    pl.Points = pts;
    ASSERT_EQ(RoadSetSegment(r(), id, &pl), 0);
    ASSERT_EQ(RoadGetSegment(r(), id, &got), 0);
    // Four points went in and three come out, because the second and third are equal.
    ASSERT_EQ(got.nPoints, 3);
    EXPECT_EQ(got.P[4], 0);   /* fit kind 5 is reported as 0 */
    // Index 3 is the x of the second point and index 8 the s of the third.
    EXPECT_EQ(got.Points[3], 5);
    EXPECT_EQ(got.Points[8], 10);
    // The points returned by the get belong to the caller. They must be freed before the next get
    // overwrites the pointer.
    free(got.Points);

    pts[2] = -1;   /* one point without own s: all are ordered by index */
    ASSERT_EQ(RoadSetSegment(r(), id, &pl), 0);
    ASSERT_EQ(RoadGetSegment(r(), id, &got), 0);
    // Index 5 is the s of the second point. It was given as 5 but reads -1, since one point
    // without its own s turns off own s for the whole list.
    EXPECT_EQ(got.Points[5], -1);
    free(got.Points);

    /* Setting another kind takes the points out of the registry. */
    const int objects = r()->nObjs;
    ASSERT_EQ(RoadSetSegment(r(), id, &straight), 0);
    // The three points were registered objects of their own. The segment keeps its id, so the
    // count drops by three and not four.
    EXPECT_EQ(r()->nObjs, objects - 3);
}

TEST_F(RoadSeg, PointsOfAPointList)
{
    tRoadSegmentParam pl = segParam(ST_PointList, 1, 0);
    // A point list may be added empty and filled point by point afterwards.
    const int id = add(pl);
    // The pointer is kept over the calls below to watch the flags of the stored segment change.
    auto* seg = static_cast<tRoadSegment*>(roadObjEntry(r(), id)->Record);
    tRoadNode2DParam n = {2.5, 1, 1};
    // The last argument is the wanted object id. With -1 the road picks one; the 500 further down
    // is used as given.
    const int first = RoadAddSegmentNode(r(), id, &n, -1);
    ASSERT_GE(first, 0);
    EXPECT_EQ(RoadGetObjectType(r(), first), OT_Node2D);
    EXPECT_NE(seg->Flags & ROAD_SEG_OWN_S, 0u);

    /* A point without own s is appended with the point count as key and clears the flag. */
    n = {-1, 2, 2};
    const int second = RoadAddSegmentNode(r(), id, &n, 500);
    EXPECT_EQ(second, 500);
    EXPECT_EQ(seg->Flags & ROAD_SEG_OWN_S, 0u);
    // The second point got the count 1 as its key, which is lower than the 2.5 of the first point.
    // The list is ordered by key, so the point added last is found at index 0.
    const auto* appended = static_cast<tRoadNode2D*>(roadNodeListGet(&seg->Points, 0));
    EXPECT_EQ(appended->Head.s, 1);
    EXPECT_EQ(appended->x, 2);
    // No builder has run here, so the flag set by the changed points is still there.
    EXPECT_NE(seg->Flags & ROAD_SEG_REFIT, 0u);

    const int straight = add(segParam(ST_Straight, 3));
    // Points are accepted by a point list; a straight refuses them, and so does a null record.
    EXPECT_EQ(RoadAddSegmentNode(r(), straight, &n, -1), -1);
    EXPECT_EQ(RoadAddSegmentNode(r(), id, nullptr, -1), -1);
}

TEST_F(RoadSeg, DeletingSegmentsAndTheLink)
{
    const int a = add(segParam(ST_Straight, 10));
    const int b = add(segParam(ST_Straight, 20));
    const int c = add(segParam(ST_Straight, 30));
    // The three deletions start in the middle so that both neighbours have to be joined, then take
    // the head so that FirstSeg has to move on.
    EXPECT_EQ(RoadDeleteSegment(r(), b), 0);   /* middle */
    EXPECT_EQ(chain(r(), link), (std::vector<int>{a, c}));
    EXPECT_EQ(RoadDeleteSegment(r(), a), 0);   /* first */
    EXPECT_EQ(chain(r(), link), std::vector<int>{c});
    EXPECT_EQ(RoadGetObjectType(r(), a), -1);
    // The id is no longer registered, so a second delete reports an unknown object.
    EXPECT_EQ(RoadDeleteSegment(r(), a), -7);

    /* Deleting the zero-length connect segment leaves the other segment and the link. */
    const int con = add(segParam(ST_Connect));
    // The connect segment has no length yet, because no update has computed one.
    EXPECT_EQ(RoadDeleteSegment(r(), con), 0);
    EXPECT_EQ(chain(r(), link), std::vector<int>{c});

    /* Deleting the segment beside a zero-length connect segment deletes the link. */
    add(segParam(ST_Connect));
    // After this the line would hold nothing but a segment without length. The link goes with it,
    // so the ids of link and line may not be used after such a delete.
    EXPECT_EQ(RoadDeleteSegment(r(), c), 0);
    EXPECT_EQ(RoadGetObjectType(r(), link), -1);
    EXPECT_EQ(RoadGetObjectType(r(), line), -1);
    EXPECT_EQ(RoadGetLinkCount(r()), 0);
    // Zero objects shows that the connect segment left over went as well.
    EXPECT_EQ(r()->nObjs, 0);
}

TEST_F(RoadSeg, DeletingALinkWithSegmentsAndPointsFreesEverything)
{
    add(segParam(ST_Straight, 10));
    const int pl = add(segParam(ST_PointList, 0, 1));
    for (int i = 0; i < 5; ++i) {
        // The node record is s, x, y, so the points run along y = 1 with s equal to x.
        tRoadNode2DParam n = {double(i), double(i), 1};
        ASSERT_GE(RoadAddSegmentNode(r(), pl, &n, -1), 0);
    }
    add(segParam(ST_ClothLeft, 50, 10, 90));
    // At least ten objects are registered here: the link, its reference line, three segments and
    // five points.
    EXPECT_GT(r()->nObjs, 8);
    // Deletes through the generic call on the link alone; everything below it has to follow.
    RoadDeleteObject(r(), link);
    EXPECT_EQ(r()->nObjs, 0);
    EXPECT_EQ(RoadGetLinkCount(r()), 0);
}

} // namespace

namespace {

/* A link whose node 1 is declared open (junction -1), which fixes its end point and direction. */
struct FixedEnd {
    RoadPtr road{RoadNew()};
    int link = -1;
    // Lays a 10 m straight from the origin along x. The end point and the heading in degrees say
    // where the link has to end, so the gap between the two decides whether a connect segment is
    // needed.
    FixedEnd(double x1, double y1, double heading1)
    {
        tRoadLinkParam p = linkParam(0, 0, 0, x1, y1);
        p.Heading1 = heading1;
        link = RoadAddLink(road.get(), &p);
        tRoadSegmentParam s = segParam(ST_Straight, 10);
        RoadAddSegmentToObject(road.get(), link, &s, -1);
    }
    // Gives a reference into the link record, so a test that holds on to it sees the counts and
    // lengths of later updates.
    const tRoadRefLine& line() const { return linkRec(road.get(), link)->RefLine; }
};

TEST(RoadSegConnect, AutomaticConnectSegmentReachesTheFixedEnd)
{
    // The straight ends at (10, 0) and the link at (15, 1) with heading 10 degrees, so a curved
    // piece has to fill the gap.
    FixedEnd f(15, 1, 10);
    ASSERT_EQ(RoadBuilderUpdate(f.road.get(), MAX_PHASES), 0);
    const tRoadRefLine& rl = f.line();
    ASSERT_EQ(rl.nSegs, 2);
    EXPECT_EQ(rl.LastSeg->Kind, ST_Connect);
    EXPECT_EQ(rl.LastSeg->P[5], 1);
    // The last piece holds the end of the line: x[0] and y[0] are the position, x[1] and y[1] the
    // direction as a unit vector.
    const auto* end = static_cast<const tRoadRefLinePiece*>(
        roadNodeListGet(&rl.Pieces, rl.Pieces.Count - 1));
    EXPECT_NEAR(end->x[0], 15, 1e-9);
    EXPECT_NEAR(end->y[0], 1, 1e-9);
    EXPECT_NEAR(end->x[1], std::cos(10 * M_PI / 180), 1e-9);
    EXPECT_NEAR(end->y[1], std::sin(10 * M_PI / 180), 1e-9);
    // The gap measures sqrt(5 * 5 + 1 * 1) = 5.1 m in a straight line, so the total must exceed 15
    // m.
    EXPECT_GT(rl.Length, 15);

    /* A second update keeps the one connect segment. */
    roadUpdMarkObj(f.road.get(), rl.ObjId);
    ASSERT_EQ(RoadBuilderUpdate(f.road.get(), MAX_PHASES), 0);
    EXPECT_EQ(rl.nSegs, 2);

    /* Freeing the end (a junction named but not connected) takes the connect segment away. */
    tRoadLinkParam p = {};
    // Reads the whole record first, so that the set below changes the junction and leaves the
    // other values alone.
    ASSERT_EQ(RoadGetLink(f.road.get(), f.link, &p), 0);
    p.Junc1 = 3;
    ASSERT_EQ(RoadSetLink(f.road.get(), f.link, &p), 0);
    ASSERT_EQ(RoadBuilderUpdate(f.road.get(), MAX_PHASES), 0);
    EXPECT_EQ(rl.nSegs, 1);
    EXPECT_EQ(rl.LastSeg->Kind, ST_Straight);
    EXPECT_NEAR(rl.Length, 10, 1e-9);
    EXPECT_NEAR(rl.EndPos[0], 10, 1e-9);
    // Here the builder takes the connect segment away, and the link must survive it.
    EXPECT_EQ(RoadGetLinkCount(f.road.get()), 1);
}

TEST(RoadSegConnect, EndWithinReachGetsNoConnectSegment)
{
    // The gap of 0.01 m is small enough to be left open. The line keeps its 10 m and is not
    // stretched to the declared end.
    FixedEnd f(10.01, 0, 0);
    ASSERT_EQ(RoadBuilderUpdate(f.road.get(), MAX_PHASES), 0);
    EXPECT_EQ(f.line().nSegs, 1);
    EXPECT_NEAR(f.line().Length, 10, 1e-9);
}

TEST(RoadSegConnect, SegmentAppendedBeforeTheAutomaticConnect)
{
    FixedEnd f(30, 0, 0);
    ASSERT_EQ(RoadBuilderUpdate(f.road.get(), MAX_PHASES), 0);
    ASSERT_EQ(f.line().nSegs, 2);
    tRoadSegmentParam s = segParam(ST_Straight, 5);
    const int id = RoadAddSegmentToObject(f.road.get(), f.link, &s, -1);
    // The order is right before the next update runs; the update then works out the new lengths.
    EXPECT_EQ(f.line().LastSeg->Kind, ST_Connect);
    EXPECT_EQ(f.line().LastSeg->Prev->ObjId, id);
    ASSERT_EQ(RoadBuilderUpdate(f.road.get(), MAX_PHASES), 0);
    EXPECT_EQ(f.line().nSegs, 3);
    // The straights of 10 and 5 m put the start of the connect segment at 15. It shrinks from 20
    // to 15 m, so the line still ends at 30.
    EXPECT_NEAR(f.line().LastSeg->s0, 15, 1e-9);
    EXPECT_NEAR(f.line().Length, 30, 1e-6);
}

} // namespace

/* ---------------- Laying a segment over a link ---------------- */

namespace {

/* A text record of a segment: kind and the first kind parameters. */
struct SegRecord {
    tRoadParTxt* t = nullptr;
    SegRecord(int kind, std::vector<std::string> params)
    {
        // Entry 0 holds the kind and the parameters follow from entry 1, so parameter i goes to
        // entry 1 + i.
        EXPECT_EQ(roadParTxtNew(OT_Segment, &t), 0);
        // The string made by to_string ends with the statement, so the record needs a copy of its
        // own.
        t[0].Text = strdup(std::to_string(kind).c_str());
        for (size_t i = 0; i < params.size(); ++i)
            t[1 + i].Text = strdup(params[i].c_str());
    }
    // The record stays with the test, which can pass it to several calls and deletes it at the end
    // of the scope.
    ~SegRecord() { roadParTxtDelete(&t, OT_Segment); }
};

// Works on a road that has been through the builder, as laying a segment over others needs their
// start positions and lengths.
class LaySeg : public ::testing::Test {
protected:
    /* A link along x whose reference line is the given straights, updated. */
    void build(const std::vector<double>& lengths)
    {
        // Starts from a new road on each call, so one test can build several lines in turn. Ids
        // and counts from an earlier build no longer apply.
        road.reset(RoadNew());
        double total = 0;
        for (double l : lengths)
            total += l;
        // The link ends exactly where the straights end, so the builder adds no connect segment
        // that would upset the expected lengths.
        tRoadLinkParam lp = linkParam(0, 0, 0, total, 0);
        link = RoadAddLink(r(), &lp);
        ASSERT_GE(link, 0);
        for (double l : lengths) {
            tRoadSegmentParam p = segParam(ST_Straight, l);
            ASSERT_GE(RoadAddSegment(r(), refLineId(r(), link), &p, -1, -1, -1), 0);
        }
        ASSERT_EQ(RoadBuilderUpdate(r(), MAX_PHASES), 0);
    }
    tRoad* r() const { return road.get(); }
    // roadLinkAddSegment takes this number of the link and not its object id.
    int idx() const { return linkRec(r(), link)->LinkId; }
    std::vector<double> lengths() const
    {
        std::vector<double> out;
        for (const tRoadSegment* s = linkRec(r(), link)->RefLine.FirstSeg; s; s = s->Next)
            out.push_back(s->Length);
        return out;
    }

    RoadPtr road;
    int link = -1;
};

TEST_F(LaySeg, CutsTheSegmentsItOverlaps)
{
    // Every row keeps a total of 100 m. With 30, 30 and 40 the middle segment covers 30 to 60;
    // laying 10 m at 40 takes 40 to 50 and leaves 10 m of it on each side, which gives 30, 10, 10,
    // 10, 40.
    const struct Case {
        std::vector<double> before;
        double s, len;
        std::vector<double> after;
    } cases[] = {
        {{100}, 40, 20, {40, 20, 40}},              /* split */
        {{100}, 0, 30, {30, 70}},                   /* at the start */
        {{100}, 80, 20, {80, 20}},                  /* up to the end */
        {{30, 30, 40}, 20, 50, {20, 50, 30}},       /* over a whole middle segment */
        {{30, 30, 40}, 40, 10, {30, 10, 10, 10, 40}},
        {{30, 30, 40}, 10, 30, {10, 30, 20, 40}},   /* ending inside a middle segment */
        {{30, 30, 40}, 30, 30, {30, 30, 40}},       /* exactly over one */
        {{50, 50}, 0, 70, {70, 30}},                /* the first one covered */
    };
    for (const Case& c : cases) {
        build(c.before);
        // Counted after the build, so that the difference below shows what the laying itself added
        // or removed.
        const int objs = r()->nObjs;
        SegRecord t(ST_Straight, {std::to_string(c.len)});
        ASSERT_EQ(roadLinkAddSegment(r(), idx(), t.t, c.s), 0) << c.s << " " << c.len;
        const std::vector<double> got = lengths();
        ASSERT_EQ(got.size(), c.after.size()) << c.s << " " << c.len;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.after[i], 1e-9) << c.s << " " << c.len << " #" << i;

        /* The chain, the table and the registry agree, and the line was rebuilt. */
        const tRoadRefLine& rl = linkRec(r(), link)->RefLine;
        int inChain = 0;
        double s0 = 0;
        for (const tRoadSegment* s = rl.FirstSeg; s; s = s->Next, ++inChain) {
            // Each segment must be found through its table slot and through its object id, and
            // both must give the same record.
            EXPECT_EQ(rl.Segs[s->Idx], s);
            EXPECT_EQ(roadObjEntry(r(), s->ObjId)->Record, s);
            EXPECT_NEAR(s->s0, s0, 1e-9);
            s0 += s->Length;
        }
        EXPECT_EQ(rl.nSegs, inChain);
        // The registry may change by as much as the chain does. Splitting one segment into three
        // adds two objects, and swapping one segment for another adds none.
        EXPECT_EQ(r()->nObjs - objs, inChain - static_cast<int>(c.before.size()));
        EXPECT_NEAR(rl.Length, 100, 1e-6);
        double xy[2];
        // Evaluates the middle of the new segment without another builder call, so the pieces must
        // be up to date when the laying returns.
        ASSERT_EQ(roadRefLineGetXY(&rl, c.s + c.len / 2, xy), 0);
        EXPECT_NEAR(xy[0], c.s + c.len / 2, 1e-6);
        EXPECT_NEAR(xy[1], 0, 1e-6);
    }
}

TEST_F(LaySeg, TheNewSegmentKeepsItsTextRecordAndFollowsItsKind)
{
    build({100});
    SegRecord t(ST_TurnLeft, {"20", "90"});
    // A radius of 20 m over 90 degrees is 10 * pi = 31.4 m long, so the turn replaces the straight
    // from 20 to 51.4 and leaves 48.6 m behind it.
    ASSERT_EQ(roadLinkAddSegment(r(), idx(), t.t, 20), 0);
    const tRoadRefLine& rl = linkRec(r(), link)->RefLine;
    const tRoadSegment* turn = rl.FirstSeg->Next;
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->Kind, ST_TurnLeft);
    EXPECT_NEAR(turn->Length, 10 * M_PI, 1e-9);
    ASSERT_NE(roadObjEntry(r(), turn->ObjId)->ParTxt, nullptr);
    /* The quarter circle ends 20 m ahead and 20 m left of its start, heading y; the rest of
     * the straight (80 - 10 pi m) follows it. */
    double xy[2];
    ASSERT_EQ(roadRefLineGetXY(&rl, 20 + 10 * M_PI, xy), 0);
    EXPECT_NEAR(xy[0], 40, 1e-6);
    EXPECT_NEAR(xy[1], 20, 1e-6);
    EXPECT_NEAR(turn->Next->Length, 80 - 10 * M_PI, 1e-9);
}

TEST_F(LaySeg, Refusals)
{
    build({100});
    const std::vector<double> before = lengths();
    SegRecord ok(ST_Straight, {"20"});
    // The road has one link, so a number five higher is out of range. An invalid link gives -12
    // and invalid input gives -14.
    EXPECT_EQ(roadLinkAddSegment(r(), idx() + 5, ok.t, 10), -12);
    EXPECT_EQ(roadLinkAddSegment(r(), -1, ok.t, 10), -12);
    EXPECT_EQ(roadLinkAddSegment(r(), idx(), nullptr, 10), -14);
    // The line is 100 m long, so the position 100 is its very end.
    EXPECT_EQ(roadLinkAddSegment(r(), idx(), ok.t, 100), -14);   /* nothing to lay over */

    const int msgs = r()->nMsgs;
    SegRecord zero(ST_Straight, {"0"});
    EXPECT_EQ(roadLinkAddSegment(r(), idx(), zero.t, 10), -14);
    EXPECT_EQ(msgsSince(r(), msgs),
              std::vector<std::string>{
                  "Adding segment of type 'Straight' to reference line <ref=" +
                  std::to_string(refLineId(r(), link)) + "> - invalid length '0'"});
    // A text that is no number is refused with the same code as a bad length.
    SegRecord bad(ST_Straight, {"abc"});
    EXPECT_EQ(roadLinkAddSegment(r(), idx(), bad.t, 10), -14);
    // Compares the doubles exactly, since a refused call may not even recompute the lengths.
    EXPECT_EQ(lengths(), before);

    /* A point list cannot be cut: the line stays as it was. */
    build({40});
    tRoadSegmentParam pl = segParam(ST_PointList, 1);
    pl.P[2] = 1;   /* absolute points */
    pl.P[4] = 2;
    const int plId = RoadAddSegment(r(), refLineId(r(), link), &pl, -1, -1, -1);
    ASSERT_GE(plId, 0);
    for (double x : {40.0, 70.0, 100.0}) {
        // With -1 for s the points are ordered by index. They start at x = 40, where the straight
        // ends.
        tRoadNode2DParam n = {-1, x, 0};
        ASSERT_GE(RoadAddSegmentNode(r(), plId, &n, -1), 0);
    }
    ASSERT_EQ(RoadBuilderUpdate(r(), MAX_PHASES), 0);
    const std::vector<double> plBefore = lengths();
    const int objs = r()->nObjs;
    // The 20 m from position 50 would begin and end inside the point list, so it would have to be
    // cut on both sides.
    EXPECT_EQ(roadLinkAddSegment(r(), idx(), ok.t, 50), -14);
    EXPECT_EQ(lengths(), plBefore);
    EXPECT_EQ(r()->nObjs, objs);
}

} // namespace
