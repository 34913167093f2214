// The reference-line update through the interface (links, segments, builder update): pieces of
// each kind, sampling density, the automatic Connect segment, failures; then the evaluation of
// the built line.
#include "road/eval/roadProject.h"
#include "road/geometry/tests/roadGeomTestUtil.h"
#include "road/core/RoadPSpline.h"
#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace roadtest;

namespace {

// The list stores untyped entries, hence the cast. A line of n intervals has n + 1 pieces; the
// last one has ds 0 and holds the end position and direction.
const tRoadRefLinePiece* piece(const tRoadRefLine& rl, int i)
{
    return static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl.Pieces, i));
}

// There is no SetUp: a test calls makeLink, adds segments in driving order and then builds, and
// may call makeLink again to start over. Lengths, pieces and start values of segments are
// meaningful only after the update.
class RoadRefLineUpd : public ::testing::Test {
protected:
    /* A link from (0, 0) heading 90 degrees; end junction -1 fixes node 1 at (x1, y1), any
     * other leaves it free. */
    void makeLink(double x1, double y1, int junc1 = -1, double heading1 = 90)
    {
        // A new road also starts with an empty message list, so hasMsg sees nothing from an
        // earlier case of the same test.
        road.reset(RoadNew());
        ASSERT_TRUE(road);
        tRoadLinkParam lp = linkParam(0, 0, 90, x1, y1);
        lp.Heading1 = heading1;
        lp.Junc1 = junc1;
        link = RoadAddLink(r(), &lp);
        ASSERT_GE(link, 0);
        line = refLineId(r(), link);
    }
    tRoad* r() const { return road.get(); }
    // Looked up through the link at each call, so the reference follows the road that makeLink
    // made last.
    tRoadRefLine& rl() const { return linkRec(r(), link)->RefLine; }
    // Taken by value so that a temporary from segParam can be passed on by address. The result is
    // the new segment's id, or negative on failure.
    int add(tRoadSegmentParam p) { return RoadAddSegment(r(), line, &p, -1, -1, -1); }
    int build() { return RoadBuilderUpdate(r(), 12); }
    std::vector<const tRoadSegment*> segs() const
    {
        // Follows the Next chain, so the order is that of the line and an automatic Connect
        // segment is included. An update can delete segments, so the list is fetched again after
        // each build.
        std::vector<const tRoadSegment*> v;
        for (const tRoadSegment* s = rl().FirstSeg; s != nullptr; s = s->Next)
            v.push_back(s);
        return v;
    }
    const tRoadSegment* segRec(int id) const
    {
        // The id must belong to a living segment: the entry of a deleted one is null, and it is
        // dereferenced here.
        return static_cast<const tRoadSegment*>(roadObjEntry(r(), id)->Record);
    }
    bool hasMsg(const std::string& text) const
    {
        // Compares whole texts. Messages that contain computed values are matched by prefix or
        // substring in the tests themselves.
        const auto m = msgsSince(r(), 0);
        return std::find(m.begin(), m.end(), text) != m.end();
    }

    RoadPtr road;
    int link = -1, line = -1;
};

TEST_F(RoadRefLineUpd, StraightGivesTwoPieces)
{
    makeLink(0, 10);
    const int seg = add(segParam(ST_Straight, 10));
    ASSERT_GE(seg, 0);
    ASSERT_EQ(build(), 0);
    ASSERT_EQ(rl().Pieces.Count, 2);
    const tRoadRefLinePiece* p0 = piece(rl(), 0);
    EXPECT_EQ(p0->s, 0);
    EXPECT_NEAR(p0->ds, 10, 1e-12);
    // u is the distance from the start of the piece, 0 to ds. Evaluating the cubics at three
    // places tests the curve itself, not how its coefficients are stored.
    for (double u : {0.0, 3.0, 10.0}) {   // x(u) = 0, y(u) = u
        EXPECT_NEAR(p0->x[0] + u * (p0->x[1] + u * (p0->x[2] + u * p0->x[3])), 0, 1e-12);
        EXPECT_NEAR(p0->y[0] + u * (p0->y[1] + u * (p0->y[2] + u * p0->y[3])), u, 1e-12);
    }
    // The end piece repeats where the last interval stops: position (0, 10) and, in the linear
    // coefficients, the unit direction (0, 1).
    const tRoadRefLinePiece* end = piece(rl(), 1);
    EXPECT_NEAR(end->s, 10, 1e-12);
    EXPECT_NEAR(end->x[0], 0, 1e-12);
    EXPECT_NEAR(end->y[0], 10, 1e-12);
    EXPECT_NEAR(end->x[1], 0, 1e-12);
    EXPECT_NEAR(end->y[1], 1, 1e-12);
    EXPECT_EQ(end->ds, 0);
    EXPECT_NEAR(rl().Length, 10, 1e-12);
    EXPECT_NEAR(segRec(seg)->Length, 10, 1e-12);
    EXPECT_EQ(segRec(seg)->s0, 0);
    // The entry s at end 1 has to be the very number in Length, so it is compared exactly.
    EXPECT_EQ(linkRec(r(), link)->End[1].sJuncEntry[0], rl().Length);
    EXPECT_EQ(segs().size(), 1u);   // the end was reached: no connection

    // A free end takes the built end.
    makeLink(50, 50, 5);
    // The link was given (50, 50) as its end, but with junction 5 that point does not bind: EndPos
    // becomes (0, 10) and no connection is added towards (50, 50).
    ASSERT_GE(add(segParam(ST_Straight, 10)), 0);
    ASSERT_EQ(build(), 0);
    EXPECT_NEAR(rl().EndPos[0], 0, 1e-12);
    EXPECT_NEAR(rl().EndPos[1], 10, 1e-12);
    EXPECT_EQ(rl().EndFixed[1], 0);
}

TEST_F(RoadRefLineUpd, TurnIsSampledEveryTenDegreesOnTheCircle)
{
    makeLink(100, 100, 5);
    ASSERT_GE(add(segParam(ST_TurnLeft, 100, 90)), 0);
    ASSERT_EQ(build(), 0);
    ASSERT_EQ(rl().Pieces.Count, 11);   // 10 intervals and the end piece
    // The count is the whole tens of degrees plus one: 90 / 10 + 1 = 10 intervals of 9 degrees,
    // each 15.708 m long.
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(piece(rl(), i)->ds, 100 * M_PI / 20, 1e-9) << i;
    EXPECT_NEAR(rl().Length, 50 * M_PI, 1e-9);
    EXPECT_NEAR(rl().EndDir[0], -1, 1e-12);   // heading 90 turned by +90
    EXPECT_NEAR(rl().EndDir[1], 0, 1e-12);
    // The circle of radius 100 around (-100, 0).
    double worst = 0;
    // The pieces are cubics, so they can leave the circle between their ends. 401 evenly spread
    // places catch the largest deviation, which has to stay below 1 mm on a radius of 100 m.
    for (int k = 0; k <= 400; ++k) {
        double xy[2];
        ASSERT_EQ(roadRefLineCalcXY(r(), &rl(), rl().Length * k / 400, 0, xy, nullptr, 0), 0);
        worst = std::max(worst, std::fabs(std::hypot(xy[0] + 100, xy[1]) - 100));
    }
    EXPECT_LT(worst, 1e-3);
    double kappa = 0;
    ASSERT_EQ(roadRefLineGetCurvature(r(), &rl(), 40, &kappa), 0);
    // A left turn has positive curvature, 1 / 100. It comes from the cubic's derivatives, not from
    // the segment's radius, so 2 percent is allowed.
    EXPECT_NEAR(kappa, 0.01, 2e-4);
}

TEST_F(RoadRefLineUpd, SamplingDensityAndExactEnds)
{
    struct Case {
        tRoadSegmentParam p;
        int intervals;
    };
    // Turns follow angle / 10 + 1, rounded down, with at least two intervals: 5 degrees give 2 and
    // 200 give 21. The clothoid counts are P[2] / 10 rounded down: 25 gives 2, 75 gives 7 and 90
    // gives 9.
    const Case cases[] = {
        {segParam(ST_TurnRight, 50, 5), 2},
        {segParam(ST_TurnRight, 30, 200), 21},
        {segParam(ST_ClothLeft, ROAD_INF_RADIUS, 100, 25), 2},
        {segParam(ST_ClothLeft, ROAD_INF_RADIUS, 100, 75), 7},
        {segParam(ST_ClothRight, 50, 10, 90), 9},
        {segParam(ST_ClothLeft, 10, 50, 90), 9},
    };
    for (const Case& c : cases) {
        // The end is free, because a fixed one at (500, 500) would draw a Connect segment and
        // change both the piece count and the length.
        makeLink(500, 500, 5);
        const int id = add(c.p);
        ASSERT_GE(id, 0);
        ASSERT_EQ(build(), 0);
        EXPECT_EQ(rl().Pieces.Count, c.intervals + 1) << c.p.Kind << " " << c.p.P[2];
        // The built end is the segment's exact end.
        tRoadSegment seg = *static_cast<tRoadSegment*>(roadObjEntry(r(), id)->Record);
        // pos and dir go in as the start of the segment, (0, 0) heading 90 degrees, and come back
        // as its end. The line's end has to agree with this direct calculation however coarse the
        // sampling is.
        double pos[2] = {0, 0}, dir[2] = {0, 1};
        ASSERT_EQ(roadSegGetEnd(r(), &seg, 0, pos, dir), 0);
        EXPECT_NEAR(rl().EndPos[0], pos[0], 1e-9);
        EXPECT_NEAR(rl().EndPos[1], pos[1], 1e-9);
        EXPECT_NEAR(rl().EndDir[0], dir[0], 1e-12);
        EXPECT_NEAR(rl().EndDir[1], dir[1], 1e-12);
        EXPECT_NEAR(rl().Length, roadSegCalcLength(r(), &seg), 1e-9);
    }
}

// A straight, a polynomial and a turn in one line, then the limits of evaluation along s and t.
// The free end keeps a Connect segment out of the lengths.
TEST_F(RoadRefLineUpd, ChainWithPolynomAndEvaluationLimits)
{
    makeLink(0, 0, 5);
    const int a = add(segParam(ST_Straight, 10));
    const int poly = add(segParam(ST_Polynom, 1, 2, 3));
    const int b = add(segParam(ST_TurnLeft, 20, 45));
    ASSERT_GE(b, 0);
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(segRec(poly)->s0, 10);
    // The polynomial adds no length, so the turn after it starts at the same s of 10, and the line
    // is 10 + 15.708 = 25.708 long.
    EXPECT_EQ(segRec(poly)->Length, 0);
    EXPECT_EQ(segRec(b)->s0, 10);
    EXPECT_NEAR(rl().Length, 10 + 20 * M_PI / 4, 1e-9);
    (void)a;

    const double L = rl().Length;
    // 7 occurs in none of the expected results, so a value that was not written is recognisable.
    double xy[2] = {7, 7}, dir[2] = {7, 7};
    // An s just outside the line is taken as the end itself: 1e-10 is within the tolerance, 1e-8
    // is not.
    EXPECT_EQ(roadRefLineCalcXY(r(), &rl(), -1e-10, 0, xy, dir, 0), 0);
    EXPECT_NEAR(xy[1], 0, 1e-9);
    EXPECT_NEAR(dir[1], 1, 1e-12);
    // The successful call has overwritten xy, so the marker is set again before the two calls that
    // must leave it alone.
    xy[0] = 7;
    EXPECT_EQ(roadRefLineCalcXY(r(), &rl(), -1e-8, 0, xy, dir, 0), -1);
    EXPECT_EQ(roadRefLineCalcXY(r(), &rl(), L + 1e-8, 0, xy, dir, 0), -1);
    EXPECT_EQ(xy[0], 7);   // outputs untouched
    ASSERT_EQ(roadRefLineCalcXY(r(), &rl(), L, 0, xy, nullptr, 0), 0);
    EXPECT_NEAR(xy[0], rl().EndPos[0], 1e-9);
    EXPECT_NEAR(xy[1], rl().EndPos[1], 1e-9);

    // The offset is applied with and without a direction; |t| < 1e-9 counts as 0.
    ASSERT_EQ(roadRefLineCalcXY(r(), &rl(), 5, 2, xy, nullptr, 0), 0);
    // The line heads along +y and positive t lies to the left, so t = 2 gives x = -2.
    EXPECT_NEAR(xy[0], -2, 1e-12);
    ASSERT_EQ(roadRefLineCalcXY(r(), &rl(), 5, 2, xy, dir, 0), 0);
    EXPECT_NEAR(xy[0], -2, 1e-12);
    // The clamp limits t to the margin edge: a new link has one 3.5 m lane a side.
    ASSERT_EQ(roadRefLineCalcXY(r(), &rl(), 5, 2, xy, dir, 1), 0);
    EXPECT_NEAR(xy[0], -2, 1e-12);
    // t = 10 lies beyond the margin edge and comes back as 3.5. The call still succeeds, so the
    // caller is not told that its t was cut.
    ASSERT_EQ(roadRefLineCalcXY(r(), &rl(), 5, 10, xy, dir, 1), 0);
    EXPECT_NEAR(xy[0], -3.5, 1e-12);
    ASSERT_EQ(roadRefLineGetXY(&rl(), 5, xy), 0);
    EXPECT_NEAR(xy[1], 5, 1e-12);
    ASSERT_EQ(roadRefLineGetDir(r(), &rl(), 5, dir), 0);
    EXPECT_NEAR(dir[1], 1, 1e-12);

    // Headings are in degrees: 90 at the start and 90 + 45 at the end of the turn.
    EXPECT_NEAR(roadRefLineGetHeading(r(), line, 0), 90, 1e-9);
    EXPECT_NEAR(roadRefLineGetHeading(r(), line, L), 135, 1e-9);
    // Halfway through the turn. Its 45 degrees make five intervals, so this s falls inside the
    // third one, where the cubic only approximates the circle; hence the wider tolerance.
    EXPECT_NEAR(roadRefLineGetHeading(r(), line, 10 + 20 * M_PI / 8), 112.5, 1e-3);
    // 0 is also the value returned on failure, both for an object of the wrong kind and for an s
    // beyond the line.
    EXPECT_EQ(roadRefLineGetHeading(r(), link, 5), 0);   // not a reference line
    EXPECT_EQ(roadRefLineGetHeading(r(), line, L + 1), 0);
}

TEST_F(RoadRefLineUpd, HeadingRangeAndZeroDirection)
{
    makeLink(0, -10, 5);
    tRoadLinkParam lp = linkParam(0, 0, 270, 0, -10);
    lp.Junc1 = 5;
    // makeLink fixes the start heading at 90, so the link is turned round to 270 here, before any
    // segment is built on it.
    ASSERT_EQ(RoadSetLink(r(), link, &lp), 0);
    ASSERT_GE(add(segParam(ST_Straight, 10)), 0);
    ASSERT_EQ(build(), 0);
    // Downward comes out as 270 and not as -90.
    EXPECT_NEAR(roadRefLineGetHeading(r(), line, 4), 270, 1e-9);
    // Reaches into the built piece, since a built straight always has a direction.
    auto* p0 = const_cast<tRoadRefLinePiece*>(piece(rl(), 0));
    // At u = 0 the derivative consists of the linear coefficients alone, so clearing these two
    // leaves no direction at s 0.
    p0->x[1] = p0->y[1] = 0;
    EXPECT_EQ(roadRefLineGetHeading(r(), line, 0), 0);
}

// Whether a Connect segment is added depends on the fixed end as seen from the built one: it has
// to lie ahead and not be reached already. Later updates must neither add a second one nor keep it
// once the end is free.
TEST_F(RoadRefLineUpd, AutomaticConnectSegment)
{
    // The fixed end 5 m ahead: a Connect segment reaches it exactly.
    makeLink(3, 15);
    ASSERT_GE(add(segParam(ST_Straight, 10)), 0);
    ASSERT_EQ(build(), 0);
    auto s = segs();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(roadSegIsAutoConnect(s[1]), 1);
    EXPECT_NE(rl().Flags & ROAD_RL_HAS_CONNECT, 0u);
    EXPECT_EQ(s[1]->s0, 10);
    // No connection can be shorter than the straight distance from (0, 10) to (3, 15), which is
    // 5.83 m.
    EXPECT_GT(s[1]->Length, 5.5);
    double xy[2], dir[2];
    ASSERT_EQ(roadRefLineCalcXY(r(), &rl(), rl().Length, 0, xy, dir, 0), 0);
    EXPECT_NEAR(xy[0], 3, 1e-9);
    EXPECT_NEAR(xy[1], 15, 1e-9);
    // The link's end heading of 90 degrees is met as well as its position.
    EXPECT_NEAR(dir[0], 0, 1e-9);
    EXPECT_NEAR(dir[1], 1, 1e-9);
    const auto msgs = msgsSince(r(), 0);
    EXPECT_TRUE(std::any_of(msgs.begin(), msgs.end(), [&](const std::string& m) {
        return m.rfind("Added connect segment to end of reference line " + std::to_string(line) +
                       " (dist ", 0) == 0;
    }));

    // Another update keeps the one Connect segment.
    roadUpdMarkObj(r(), line);
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(segs().size(), 2u);

    // Freed end: the Connect segment goes at the next update.
    tRoadLinkParam lp = linkParam(0, 0, 90, 3, 15);
    lp.Junc1 = 5;
    // Junction 5 in place of -1 frees the end, which leaves the Connect segment without a target.
    ASSERT_EQ(RoadSetLink(r(), link, &lp), 0);
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(segs().size(), 1u);
    EXPECT_NEAR(rl().Length, 10, 1e-12);
    EXPECT_NEAR(rl().EndPos[1], 10, 1e-12);

    // 0.01 m ahead is already there.
    makeLink(0, 10.01);
    ASSERT_GE(add(segParam(ST_Straight, 10)), 0);
    // The gap of 1 cm stays open: the length remains 10 and does not become 10.01.
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(segs().size(), 1u);
    EXPECT_NEAR(rl().Length, 10, 1e-12);

    // Behind the built end: no connection either.
    makeLink(0, 4);
    // The straight ends at (0, 10), 6 m past the fixed end at (0, 4).
    ASSERT_GE(add(segParam(ST_Straight, 10)), 0);
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(segs().size(), 1u);
}

TEST_F(RoadRefLineUpd, GivenConnectBeforeOtherSegmentsEndsThemAtTheFixedEnd)
{
    // Straight 10, Connect, Straight 10, end fixed at (5, 40): the connection is built so that
    // the last straight ends exactly at the fixed end.
    makeLink(5, 40);
    ASSERT_GE(add(segParam(ST_Straight, 10)), 0);
    ASSERT_GE(add(segParam(ST_Connect)), 0);
    ASSERT_GE(add(segParam(ST_Straight, 10)), 0);
    ASSERT_EQ(build(), 0);
    // The given Connect segment closes the gap, so no automatic one follows. With the end at (5,
    // 40) and heading 90, the last straight must start at (5, 30), and the connection runs there
    // from (0, 10).
    EXPECT_EQ(segs().size(), 3u);
    double xy[2], dir[2];
    ASSERT_EQ(roadRefLineCalcXY(r(), &rl(), rl().Length, 0, xy, dir, 0), 0);
    EXPECT_NEAR(xy[0], 5, 1e-9);
    EXPECT_NEAR(xy[1], 40, 1e-9);
    EXPECT_NEAR(segs()[2]->s0 + 10, rl().Length, 1e-9);
}

// The same broken segment is met in both states. A normal update reports -71, deletes it and stops
// there; while reading, the update succeeds, skips it and keeps it in the list.
TEST_F(RoadRefLineUpd, FailingSegmentIsDeletedUnlessReading)
{
    for (bool whileReading : {false, true}) {
        makeLink(0, 0, 5);
        ASSERT_GE(add(segParam(ST_Straight, 10)), 0);
        const int bad = add(segParam(ST_Straight, 5));
        ASSERT_GE(add(segParam(ST_Straight, 7)), 0);
        // The kind is changed in the record after the segment was added, so that the update is
        // what meets the unknown value, not RoadAddSegment.
        static_cast<tRoadSegment*>(roadObjEntry(r(), bad)->Record)->Kind = 11;
        if (whileReading)
            r()->StateFlags |= ROAD_SF_READING;
        // The update is called directly because its own return value is what differs between the
        // two states.
        EXPECT_EQ(roadRefLineUpdate(r(), &rl()), whileReading ? 0 : -71);
        EXPECT_TRUE(hasMsg("Adding segment - unknown segment type '11'"));
        if (whileReading) {
            EXPECT_EQ(segs().size(), 3u);
            // 10 + 7: the straight after the bad segment joins on at s 10.
            EXPECT_NEAR(rl().Length, 17, 1e-12);   // built without it
            r()->StateFlags &= ~ROAD_SF_READING;
        } else {
            EXPECT_TRUE(hasMsg(
                "Adding segment - failed to add segment of type '\"\"' to reference line"));
            // The straight of 7 m is still in the segment list even though this update built no
            // pieces for it.
            EXPECT_EQ(segs().size(), 2u);
            EXPECT_EQ(roadObjEntry(r(), bad), nullptr);
            // The segment before it is in the piece table, the one after it is not.
            EXPECT_NEAR(piece(rl(), rl().Pieces.Count - 1)->s, 10, 1e-12);
        }
    }
}

// Limits on length and angle are tested at update time, since RoadAddSegment accepts all these
// values. The turn of radius 1e5 and 3600 degrees would be about 6283 km long.
TEST_F(RoadRefLineUpd, SegmentsBeyondAnyRoadFail)
{
    struct Case {
        tRoadSegmentParam seg;
        bool whileReading;
        const char* msg;
    };
    const char* tooLong = "would be longer than 1000 km";
    const char* angle = "Adding segment - angle '5.5e+16' too large";
    const Case cases[] = {
        {segParam(ST_Straight, 2e6), false, tooLong},
        {segParam(ST_Straight, 2e6), true, tooLong},
        {segParam(ST_Straight, 1.1e43), true, tooLong},   // a 0.2 m step would not move along it
        {segParam(ST_TurnLeft, 1e5, 3600), true, tooLong},
        {segParam(ST_TurnLeft, 1, 5.5e16), true, angle},     // length fine, samples not
        {segParam(ST_TurnRight, 1, 5.5e16), false, angle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        makeLink(0, 0, 5);
        ASSERT_GE(add(segParam(ST_Straight, 10)), 0);
        ASSERT_GE(add(c.seg), 0);
        ASSERT_GE(add(segParam(ST_Straight, 7)), 0);
        if (c.whileReading)
            r()->StateFlags |= ROAD_SF_READING;
        EXPECT_EQ(roadRefLineUpdate(r(), &rl()), c.whileReading ? 0 : -71);
        const auto msgs = msgsSince(r(), 0);
        // Exactly one: the message must appear, and must not be repeated for the same segment.
        EXPECT_EQ(std::count_if(msgs.begin(), msgs.end(),
                                [&](const std::string& m) { return m.find(c.msg) != m.npos; }),
                  1);
        // Kept while reading, it adds nothing; otherwise it is deleted with what follows it.
        EXPECT_NEAR(piece(rl(), rl().Pieces.Count - 1)->s, c.whileReading ? 17 : 10, 1e-9);
        EXPECT_EQ(segs().size(), c.whileReading ? 3u : 2u);
        // The flag has to be off again before the road is used or replaced as a normal one.
        r()->StateFlags &= ~ROAD_SF_READING;
    }
}

TEST_F(RoadRefLineUpd, ZeroLengthAndRefusals)
{
    // The fixed end coincides with the start, so a line of length 0 has already reached it and
    // needs no connection.
    makeLink(0, 0);
    ASSERT_GE(add(segParam(ST_Polynom, 1, 2, 3)), 0);
    ASSERT_EQ(build(), 0);
    EXPECT_EQ(rl().Length, 0);   // its only message is a trace, which the list drops
    EXPECT_EQ(r()->nMsgs, 0);
    double xy[2];
    // Even a line without length can be evaluated at s 0.
    EXPECT_EQ(roadRefLineCalcXY(r(), &rl(), 0, 0, xy, nullptr, 0), 0);

    // An unknown id gives -7 together with a message; the link's id exists but is no reference
    // line, hence -1.
    EXPECT_EQ(RoadUpdateRefLine(r(), 9999), -7);
    EXPECT_TRUE(hasMsg("Update reference line - invalid object id '9999'"));
    EXPECT_EQ(RoadUpdateRefLine(r(), link), -1);
    EXPECT_EQ(RoadUpdateRefLine(r(), line), 0);

    // Value initialisation leaves the segment list and the link null, the two things these calls
    // need.
    tRoadRefLine empty{};   // no segments
    EXPECT_EQ(roadRefLineUpdate(r(), &empty), -1);
    EXPECT_EQ(roadRefLineUpdateSegExtents(r(), &empty), -1);   // no link
}

TEST_F(RoadRefLineUpd, JunctionLineWithoutSegmentsWhileReading)
{
    // A junction's line read from a file without segments gets a Connect segment and is built
    // again; its ends name objects that are not there (left alone before the file is done).
    road.reset(RoadNew());
    const tRoadJunctionParam jp = {};
    const int junc = RoadAddJunction(r(), &jp);
    tRoadRefLineParam lp = {};
    lp.EndPos[0] = 8;
    lp.StartRef = lp.EndRef = 4711;
    // The flag is on only while the line is added, so that references to 4711 are accepted. The
    // refused update below needs it off again.
    r()->StateFlags |= ROAD_SF_READING;   // the reader names objects it has not made yet
    const int id = RoadAddJunctionRefLineWithId(r(), junc, &lp, 300);
    r()->StateFlags &= ~ROAD_SF_READING;
    ASSERT_EQ(id, 300);
    tRoadRefLine& jl = *static_cast<tRoadRefLine*>(roadObjEntry(r(), id)->Record);
    ASSERT_EQ(jl.FirstSeg, nullptr);
    // The refusal must also leave the line without segments, or the next call would not take the
    // path that creates one.
    EXPECT_EQ(roadRefLineUpdate(r(), &jl), -1);   // not while reading
    r()->StateFlags |= ROAD_SF_READING;
    EXPECT_EQ(roadRefLineUpdate(r(), &jl), 0);
    ASSERT_NE(jl.FirstSeg, nullptr);
    EXPECT_EQ(jl.FirstSeg->Kind, ST_Connect);
    // Although the update made this segment itself, it counts as a given one, unlike the
    // connection added at the fixed end of a link.
    EXPECT_EQ(roadSegIsAutoConnect(jl.FirstSeg), 0);
    EXPECT_NE(jl.Flags & ROAD_RL_HAS_CONNECT, 0u);
    r()->StateFlags &= ~ROAD_SF_READING;

    // Evaluation on a junction line: no surface gives a height, which stays; the clamp flag
    // has no effect.
    tRoadRefLinePiece* p0 = const_cast<tRoadRefLinePiece*>(piece(jl, 0));
    // 42 and the zero normal are preset because the call is expected to leave both alone where
    // there is no surface, and still return 0.
    double xyz[3] = {0, 0, 42}, dir[3], lat[3], n[3] = {0, 0, 0};
    ASSERT_EQ(roadRefObjCalcXYZ(r(), roadObjEntry(r(), jl.ObjId), 0, 1, xyz, dir, lat, n), 0);
    EXPECT_EQ(xyz[2], 42);
    EXPECT_NEAR(xyz[1], 1, 1e-12);
    EXPECT_EQ(n[2], 0);
    double xy[2];
    ASSERT_EQ(roadRefLineCalcXY(r(), &jl, 0, 3, xy, nullptr, 1), 0);
    EXPECT_NEAR(xy[1], 3, 1e-12);
    EXPECT_EQ(p0->s, 0);
}

// Objects are put into the list out of order; after the call they have to stand by the start of
// their range, 1, 3, 5.
TEST_F(RoadRefLineUpd, ObjectListsAreSortedByStart)
{
    makeLink(0, 10);
    tRoadObjList* list = roadRefLineGetObjList(r(), roadObjEntry(r(), line), OLK_Bump);
    ASSERT_NE(list, nullptr);
    tRoadObjPlace a{}, b{}, c{};
    a.sRange[0] = 5;
    b.sRange[0] = 1;
    c.sRange[0] = 3;
    /* A list's slots are the road store's. */
    list->Items = static_cast<tRoadObjPlace**>(roadStoreGetZero(roadStoreOf(r()), 4 * sizeof(void*)));
    // Must match the four slots just allocated. Only three are filled.
    list->Capacity = 4;
    list->Items[0] = &a;
    list->Items[1] = &b;
    list->Items[2] = &c;
    list->Count = 3;
    // Despite its name the call keeps these entries: the count stays 3 and only their order
    // changes.
    ASSERT_EQ(roadRefLineClearObjLists(r(), &rl()), 0);
    ASSERT_EQ(list->Count, 3);
    EXPECT_EQ(list->Items[0], &b);
    EXPECT_EQ(list->Items[1], &c);
    EXPECT_EQ(list->Items[2], &a);
    // The road is a member of the fixture and outlives a, b and c, so it must not find pointers to
    // them when it is destroyed.
    list->Count = 0;   // the places are the test's
}

TEST_F(RoadRefLineUpd, HeightNormalAndLateralOnTheLink)
{
    road.reset(RoadNew());
    // Heading 0 makes the line run along +x to (20, 0), so s equals x and t equals y in all the
    // checks below.
    tRoadLinkParam lp = linkParam(0, 0, 0, 20, 0);
    lp.Node0[2] = 2.5;
    link = RoadAddLink(r(), &lp);
    line = refLineId(r(), link);
    ASSERT_GE(add(segParam(ST_Straight, 20)), 0);
    ASSERT_EQ(build(), 0);
    double xyz[3], dir[3], lat[3], n[3];
    ASSERT_EQ(roadRefObjCalcXYZ(r(), roadObjEntry(r(), line), 5, 1, xyz, dir, lat, n), 0);
    EXPECT_NEAR(xyz[0], 5, 1e-12);
    EXPECT_NEAR(xyz[1], 1, 1e-12);
    // The height comes from the link's surface, which starts at 2.5, and not from the line, which
    // has x and y only.
    EXPECT_EQ(xyz[2], 2.5);
    EXPECT_NEAR(n[2], 1, 1e-12);
    EXPECT_NEAR(dir[0], 1, 1e-12);
    // (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
    EXPECT_NEAR(lat[1], 1, 1e-12);   // normal x direction points left
    double xy[2], d2[2];
    ASSERT_EQ(roadRefObjCalcXY(r(), roadObjEntry(r(), line), 5, 1, xy, d2), 0);
    EXPECT_NEAR(xy[1], 1, 1e-12);
    // Spoils the height left by the earlier call, so that 2.5 has to be written anew.
    xyz[2] = -1;
    ASSERT_EQ(roadRefObjCalcXYZN(r(), roadObjEntry(r(), line), 5, 1, xyz, d2, n), 0);
    EXPECT_EQ(xyz[2], 2.5);
    // s = 21 is past the 20 m line; the call after it fails because a link is not a reference
    // object.
    EXPECT_EQ(roadRefObjCalcXYZ(r(), roadObjEntry(r(), line), 21, 0, xyz, dir, lat, n), -1);
    EXPECT_EQ(roadRefObjCalcXYZ(r(), roadObjEntry(r(), link), 1, 0, xyz, dir, lat, n), -1);

    double st[2] = {0, 0};
    // The link's own projection (lateral limit 0 on the margin edges of its 3.5 m lanes).
    const double p[2] = {12, 0}, aside[2] = {12, -0.5}, beyond[2] = {12, -4};
    ASSERT_EQ(roadRefObjCalcST(r(), roadObjEntry(r(), line), p, st, xyz, d2, n), 0);
    EXPECT_NEAR(st[0], 12, 1e-6);
    EXPECT_NEAR(xyz[0], 12, 1e-6);
    // 0.5 m to the right is still on the 3.5 m lane, 4 m is beyond its edge and counts as not
    // found. The plain lookup on a line has no such limit and accepts a t of 70.
    EXPECT_EQ(roadRefObjCalcST(r(), roadObjEntry(r(), line), aside, st, xyz, d2, n), 0);
    EXPECT_EQ(roadRefObjCalcST(r(), roadObjEntry(r(), line), beyond, st, xyz, d2, n), -1);
}

TEST_F(RoadRefLineUpd, ProjectPointsAndResample)
{
    makeLink(0, 20);
    ASSERT_GE(add(segParam(ST_Straight, 20)), 0);
    ASSERT_EQ(build(), 0);
    double s0, t0, s1, t1;
    // Without points the range stays inverted, with minima of 1e9 and maxima of -1e9, and the call
    // still succeeds. A caller has to test for that before using the range.
    EXPECT_EQ(roadRefLineProjectPoints(r(), &rl(), 0, -1, 0, nullptr, &s0, &t0, &s1, &t1), 0);
    EXPECT_EQ(s0, 1e9);
    EXPECT_EQ(t0, 1e9);
    EXPECT_EQ(s1, -1e9);
    EXPECT_EQ(t1, -1e9);
    const double same[2][2] = {{1, 5}, {-2, 5}};
    // Both points project to s 5, so the range along the line is empty and the result is -1. The t
    // range is filled in all the same: x = 1 lies right of the line at -1, x = -2 left at 2.
    EXPECT_EQ(roadRefLineProjectPoints(r(), &rl(), 0, -1, 2, same, &s0, &t0, &s1, &t1), -1);
    EXPECT_NEAR(t0, -1, 1e-9);
    EXPECT_NEAR(t1, 2, 1e-9);
    // A point beyond the end counts at the end.
    const double spread[3][2] = {{0.5, 3}, {-1, 12}, {0, 30}};
    // Outputs that are not wanted may be null. The point at y = 30 is counted at s 20, the end of
    // the line, so the range is 3..20.
    EXPECT_EQ(roadRefLineProjectPoints(r(), &rl(), 0, 5, 3, spread, &s0, nullptr, &s1, nullptr), 0);
    EXPECT_NEAR(s0, 3, 1e-9);
    EXPECT_NEAR(s1, 20, 1e-12);

    // A lateral spline t = 1 along s in 0..10, resampled 0.5 further left: x = -1.5.
    const double st[3][2] = {{0, 1}, {5, 1}, {10, 1}};
    tRoadPSpline* in = roadPSplineFit(3, st, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_NE(in, nullptr);
    // The input spline holds (s, t) pairs and the result holds x and y. t = 1 plus the offset 0.5
    // is 1.5 to the left of a line heading along +y, so x = -1.5.
    tRoadPSpline* out = roadRefLineResamplePoints(&rl(), in, 1.0, 0.5);
    ASSERT_NE(out, nullptr);
    double q[2], tan[2];
    ASSERT_GE(roadPSplineEval(out, 0, q, tan), 0);
    EXPECT_NEAR(q[0], -1.5, 1e-9);
    EXPECT_NEAR(q[1], 0, 1e-9);
    // The resampled curve has to reach the last s of the input, 10, whatever the step.
    ASSERT_GE(roadPSplineEval(out, roadPSplineGetLength(out), q, tan), 0);
    EXPECT_NEAR(q[0], -1.5, 1e-9);
    EXPECT_NEAR(q[1], 10, 1e-9);
    // The result belongs to the caller. Resampling does not take over its input either, so in and
    // beyond are deleted here too.
    roadPSplineDelete(&out);
    // s runs from 15 to 25 on a line of 20 m. A spline that leaves the line gives null and not a
    // shortened curve.
    const double off[3][2] = {{15, 0}, {20, 0}, {25, 0}};
    tRoadPSpline* beyond = roadPSplineFit(3, off, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(roadRefLineResamplePoints(&rl(), beyond, 1.0, 0), nullptr);
    roadPSplineDelete(&beyond);
    roadPSplineDelete(&in);
}

} // namespace
