// Segment geometry (Fresnel integrals, end poses forward and backward, lengths, trims, lookup)
// and the reference-line records (start piece, ends, object lists, flags).
#include "road/core/tests/roadTestUtil.h"
#include "road/core/roadStore.h"
#include "road/geometry/roadLink.h"
#include "road/core/tests/oracleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using roadtest::RoadPtr;
using roadtest::lastMsg;

namespace {

// Builds a segment from its given parameters and, for a clothoid, the derived ones: P[0] and P[1]
// are the end radii, P[2] the turned angle in degrees, P[3] is A, and P[4] and P[5] are the
// distances A * A / R from the point of zero curvature. For 50, 10, 90 this gives A = 18.09 and
// distances 6.545 and 32.725, so a length of 26.18. The two radii must differ, as their squares
// are subtracted in the divisor. Length and s0 stay 0.
tRoadSegment makeSeg(int kind, double p0 = 0, double p1 = 0, double p2 = 0)
{
    tRoadSegment seg{};
    seg.Kind = kind;
    seg.P[0] = p0;
    seg.P[1] = p1;
    seg.P[2] = p2;
    seg.Points.Kind = NK_Node2D;
    seg.Points.OwnerId = -1;
    if (kind == ST_ClothLeft || kind == ST_ClothRight) {
        const double theta = p2 * M_PI / 180.0;
        const double A = p0 * p1 * std::sqrt(2 * theta / std::fabs(p0 * p0 - p1 * p1));
        seg.P[3] = A;
        seg.P[4] = A * A / p0;
        seg.P[5] = A * A / p1;
    }
    return seg;
}

TEST(RoadSegGeom, FresnelIntegralsMatchTheQuadrature)
{
    int n = 0;
    oracle::forEachRecord("clothoid_oracle.txt", [&](const std::string& key, auto& in) {
        // The oracle file also holds records of other kinds; each test picks its own by the key.
        if (key != "fresnel")
            return;
        const auto v = oracle::readValues(in);
        const double x = v[0], A = v[1];
        // The fixed 34-term series: its exact value within rounding (the terms cancel more
        // digits the larger x/A gets, at most 7 in use), and the integral itself up to 5.6.
        EXPECT_NEAR(roadFresnelC(x, A), v[4], 1e-6 * A) << x << " " << A;
        EXPECT_NEAR(roadFresnelS(x, A), v[5], 1e-6 * A) << x << " " << A;
        if (x / A <= 5.6) {
            // The wider tolerance from x/A = 3 on leaves room for the digits lost when large terms
            // of the series cancel.
            const double tol = x / A < 3 ? 1e-10 * A : 1e-7 * A;
            EXPECT_NEAR(roadFresnelC(x, A), v[2], tol) << x << " " << A;
            EXPECT_NEAR(roadFresnelS(x, A), v[3], tol) << x << " " << A;
        }
        ++n;
    });
    // Without the count the test would pass on a file with no matching record, since the checks
    // sit inside the callback.
    EXPECT_EQ(n, 7);
    // Small arguments: the integrals of cos ~ 1 and sin ~ w^2/(2A^2).
    const double A = 200, x = 0.5;
    // The first neglected term of C is x^5 / (40 A^4), here about 5e-13 and so below the
    // tolerance. S is about 5.2e-7, which is why it needs a much tighter bound.
    EXPECT_NEAR(roadFresnelC(x, A), x, 1e-12);
    EXPECT_NEAR(roadFresnelS(x, A), x * x * x / (6 * A * A), 1e-15);
    EXPECT_EQ(roadFresnelC(0, A), 0.0);
    // S is an odd function, and the sign has to carry over exactly.
    EXPECT_EQ(roadFresnelS(-x, A), -roadFresnelS(x, A));
}

TEST(RoadSegGeom, ClothoidEndMatchesTheIntegratedHeading)
{
    // A straight start is written as a very large but finite radius; a true infinity would turn
    // the formula for A into NaN. With 20 degrees, A is close to 100 * sqrt(2 * 0.34907) = 83.554,
    // the start distance vanishes and the end distance is A * A / 100 = 69.813.
    const tRoadSegment straightStart = makeSeg(ST_ClothLeft, ROAD_INF_RADIUS, 100, 20);
    EXPECT_NEAR(straightStart.P[3], 83.554, 5e-4);
    EXPECT_NEAR(straightStart.P[4], 0, 1e-12);
    EXPECT_NEAR(straightStart.P[5], 69.813, 5e-4);

    int n = 0;
    oracle::forEachRecord("clothoid_oracle.txt", [&](const std::string& key, auto& in) {
        if (key != "cloth")
            return;
        const auto v = oracle::readValues(in);
        // A record holds the side, the two radii and the angle, then the start point and heading
        // in degrees, the length, and last the end point and end direction.
        tRoadSegment seg = makeSeg(v[0] != 0 ? ST_ClothLeft : ST_ClothRight, v[1], v[2], v[3]);
        EXPECT_NEAR(roadSegCalcLength(nullptr, &seg), v[7], 1e-9);
        const double h = v[6] * M_PI / 180;
        double pos[2] = {v[4], v[5]}, dir[2] = {std::cos(h), std::sin(h)};
        // pos and dir are both input and output: they carry the start pose in and the end pose
        // out. The third argument 0 means forward. No road is passed, as these kinds are worked
        // out from P alone.
        ASSERT_EQ(roadSegGetEnd(nullptr, &seg, 0, pos, dir), 0);
        EXPECT_NEAR(pos[0], v[8], 1e-6) << n;
        EXPECT_NEAR(pos[1], v[9], 1e-6) << n;
        EXPECT_NEAR(dir[0], v[10], 1e-12);
        EXPECT_NEAR(dir[1], v[11], 1e-12);
        ++n;
    });
    EXPECT_EQ(n, 7);
}

TEST(RoadSegGeom, ForwardEndsOfStraightAndTurn)
{
    tRoadSegment straight = makeSeg(ST_Straight, 10);
    double pos[2] = {1, 2}, dir[2] = {0, 1};
    ASSERT_EQ(roadSegGetEnd(nullptr, &straight, 0, pos, dir), 0);
    EXPECT_DOUBLE_EQ(pos[0], 1);
    EXPECT_DOUBLE_EQ(pos[1], 12);

    // A quarter circle to the right of radius 100 heading east ends 100 east, 100 south.
    tRoadSegment turn = makeSeg(ST_TurnRight, 100, 90);
    double p[2] = {0, 0}, d[2] = {2, 0};   // the direction is normalised first
    ASSERT_EQ(roadSegGetEnd(nullptr, &turn, 0, p, d), 0);
    EXPECT_NEAR(p[0], 100, 1e-12);
    EXPECT_NEAR(p[1], -100, 1e-12);
    EXPECT_NEAR(d[0], 0, 1e-15);
    EXPECT_NEAR(d[1], -1, 1e-15);
    // Radius times angle: 100 * pi / 2.
    EXPECT_NEAR(roadSegCalcLength(nullptr, &turn), 50 * M_PI, 1e-12);

    // These kinds have no end that follows from P, so the call is refused and must leave the given
    // pose as it was.
    for (int kind : {ST_Polynom, ST_File, ST_Connect}) {
        tRoadSegment seg = makeSeg(kind, 1, 2, 3);
        double q[2] = {5, 6}, e[2] = {1, 0};
        EXPECT_EQ(roadSegGetEnd(nullptr, &seg, 0, q, e), -1);
        EXPECT_EQ(q[0], 5);
        EXPECT_EQ(e[0], 1);
    }
    tRoadSegment poly = makeSeg(ST_Polynom);
    tRoadSegment conn = makeSeg(ST_Connect);
    EXPECT_EQ(roadSegCalcLength(nullptr, &poly), -1);
    EXPECT_EQ(roadSegCalcLength(nullptr, &conn), -1);
}

// With the third argument 1 the given pose is the one to arrive at. The call rewrites the segment
// for forward use and returns its new start pose, so a forward call from there must come back to
// the given pose. Run the other way, a left curve becomes a right one.
TEST(RoadSegGeom, ReversedSegmentLeadsForwardToTheGivenPose)
{
    struct Case {
        int kind, forwardKind;
        double p0, p1, p2;
    };
    const Case cases[] = {
        {ST_Straight, ST_Straight, 25, 0, 0},
        {ST_TurnLeft, ST_TurnRight, 80, 35, 0},
        {ST_TurnRight, ST_TurnLeft, 40, 120, 0},
        {ST_ClothLeft, ST_ClothRight, 50, 10, 90},
        {ST_ClothRight, ST_ClothLeft, ROAD_INF_RADIUS, 100, 20},
        {ST_ClothLeft, ST_ClothRight, 60, 200, 25},
    };
    for (const Case& c : cases) {
        tRoadSegment seg = makeSeg(c.kind, c.p0, c.p1, c.p2);
        const double end[2] = {12, -7};
        const double endDir[2] = {std::cos(0.3), std::sin(0.3)};
        double pos[2] = {end[0], end[1]}, dir[2] = {endDir[0], endDir[1]};
        ASSERT_EQ(roadSegGetEnd(nullptr, &seg, 1, pos, dir), 0);
        EXPECT_EQ(seg.Kind, c.forwardKind);
        if (c.kind == ST_ClothLeft || c.kind == ST_ClothRight) {
            // seg has been rewritten by now, so the values before the exchange come from a fresh
            // segment.
            const tRoadSegment given = makeSeg(c.kind, c.p0, c.p1, c.p2);
            EXPECT_EQ(seg.P[0], c.p1);   // radii and clothoid lengths exchanged
            EXPECT_EQ(seg.P[1], c.p0);
            EXPECT_EQ(seg.P[4], given.P[5]);
            EXPECT_EQ(seg.P[5], given.P[4]);
        }
        // pos and dir still hold the start pose returned by the reversed call; resetting them
        // would break the round trip.
        ASSERT_EQ(roadSegGetEnd(nullptr, &seg, 0, pos, dir), 0);
        EXPECT_NEAR(pos[0], end[0], 1e-9) << c.kind;
        EXPECT_NEAR(pos[1], end[1], 1e-9) << c.kind;
        EXPECT_NEAR(dir[0], endDir[0], 1e-12) << c.kind;
        EXPECT_NEAR(dir[1], endDir[1], 1e-12) << c.kind;
    }
}

TEST(RoadSegGeom, PointListEndForwardAndReversed)
{
    RoadPtr road(RoadNew());
    // For a point list P[0] and P[1] are the end direction and P[2] tells absolute points from
    // relative ones.
    tRoadSegment seg = makeSeg(ST_PointList, 1, 0, 0);   // relative points, end direction x
    const double pts[3][2] = {{0, 0}, {5, 0}, {10, 2}};
    for (int i = 0; i < 3; ++i) {
        tRoadNode2D n{};
        n.Head.Id = -1;
        n.x = pts[i][0];
        n.y = pts[i][1];
        n.Position = -1;
        ASSERT_GE(roadNodeListInsert(road.get(), &seg.Points, i, &n, -1), 0);
    }
    // The chords add up to 5 + 5.385 = 10.385. A curve through the points cannot be shorter, and
    // the upper bound keeps the fit from swinging far out.
    const double chordSum = 5 + std::hypot(5.0, 2.0);
    EXPECT_GT(roadSegCalcLength(road.get(), &seg), chordSum - 1e-9);   // along the fitted curve
    EXPECT_LT(roadSegCalcLength(road.get(), &seg), chordSum + 0.1);
    double pos[2] = {1, 1}, dir[2] = {0, 1};
    tRoadSegment fwd = seg;
    ASSERT_EQ(roadSegGetEnd(road.get(), &fwd, 0, pos, dir), 0);
    // The last point (10, 2) is added to the start (1, 1). The end direction comes from P, not
    // from the direction passed in.
    EXPECT_EQ(pos[0], 11);
    EXPECT_EQ(pos[1], 3);
    EXPECT_EQ(dir[0], 1);
    EXPECT_EQ(dir[1], 0);
    seg.P[2] = 1;   // absolute points: the last point itself
    double abs[2] = {1, 1}, d[2] = {0, 1};
    ASSERT_EQ(roadSegGetEnd(road.get(), &seg, 0, abs, d), 0);
    EXPECT_EQ(abs[0], 10);

    // Backwards from (1, 1) heading y: the old end direction negated, the given direction
    // becomes the end direction and the points run the other way, ending at the given point.
    seg.P[2] = 0;
    double rp[2] = {1, 1}, rd[2] = {0, 1};
    ASSERT_EQ(roadSegGetEnd(road.get(), &seg, 1, rp, rd), 0);
    EXPECT_EQ(rp[0], 11);
    EXPECT_EQ(rd[0], -1);
    EXPECT_EQ(seg.P[0], 0);
    EXPECT_EQ(seg.P[1], 1);
    // The three points have become four, because the given point is added as the new last one.
    ASSERT_EQ(seg.Points.Count, 4);
    const auto* first = static_cast<const tRoadNode2D*>(roadNodeListGet(&seg.Points, 0));
    const auto* last = static_cast<const tRoadNode2D*>(roadNodeListGet(&seg.Points, 3));
    EXPECT_EQ(first->x, 10);
    EXPECT_EQ(last->x, 1);
    EXPECT_EQ(last->y, 1);
    // The segment is a local variable, so its nodes are given back by hand while the road still
    // exists.
    roadNodeListClear(road.get(), &seg.Points);

    // A list without points has neither an end nor a length, and both calls say so with -1.
    tRoadSegment none = makeSeg(ST_PointList, 1, 0, 0);
    double q[2] = {0, 0}, e[2] = {1, 0};
    EXPECT_EQ(roadSegGetEnd(road.get(), &none, 0, q, e), -1);
    EXPECT_EQ(roadSegCalcLength(road.get(), &none), -1);
}

TEST(RoadSegGeom, TrimKeepsTheRestOfTheCurve)
{
    // The head trimmed at its end and the tail trimmed at its start, laid one after the
    // other, end where the whole segment ends.
    const double d = 3;
    for (int kind : {ST_Straight, ST_TurnLeft, ST_ClothLeft, ST_ClothRight}) {
        const tRoadSegment whole = kind == ST_Straight ? makeSeg(kind, 20)
                                   : kind == ST_TurnLeft ? makeSeg(kind, 30, 60)
                                                        : makeSeg(kind, 50, 10, 90);
        tRoadSegment ref = whole;
        const double len = roadSegCalcLength(nullptr, &ref);
        double endPos[2] = {0, 0}, endDir[2] = {1, 0};
        ASSERT_EQ(roadSegGetEnd(nullptr, &ref, 0, endPos, endDir), 0);

        tRoadSegment head = whole, tail = whole;
        // The trims work on Length and s0, which makeSeg leaves at 0, so the length has to be set
        // first.
        head.Length = tail.Length = len;
        tail.s0 = 100;
        // The second argument is the length taken away, not the one kept. The straight of 20 loses
        // 17 at its end and leaves a head of 3; the tail loses 3 at its start and keeps 17, with
        // s0 moved from 100 to 103.
        ASSERT_EQ(roadSegTrimEnd(&head, len - d), 0);
        ASSERT_EQ(roadSegTrimStart(&tail, d), 0);
        EXPECT_DOUBLE_EQ(tail.s0, 100 + d);
        EXPECT_DOUBLE_EQ(tail.Length, len - d);
        EXPECT_DOUBLE_EQ(head.Length, d);
        EXPECT_NEAR(roadSegCalcLength(nullptr, &head), d, 1e-9) << kind;
        EXPECT_NEAR(roadSegCalcLength(nullptr, &tail), len - d, 1e-9) << kind;
        // One pose runs through both pieces: the end of the head is the start of the tail, so a
        // kink or gap at the cut would show up in the final pose.
        double p[2] = {0, 0}, dir[2] = {1, 0};
        ASSERT_EQ(roadSegGetEnd(nullptr, &head, 0, p, dir), 0);
        ASSERT_EQ(roadSegGetEnd(nullptr, &tail, 0, p, dir), 0);
        EXPECT_NEAR(p[0], endPos[0], 1e-7) << kind;
        EXPECT_NEAR(p[1], endPos[1], 1e-7) << kind;
        EXPECT_NEAR(dir[0], endDir[0], 1e-9) << kind;
        EXPECT_NEAR(dir[1], endDir[1], 1e-9) << kind;
    }
}

TEST(RoadSegGeom, RefusedTrimChangesNothing)
{
    // A = 83.554: a start moved to 600 m along the clothoid puts max(l1, l2)/A above 7.
    tRoadSegment cloth = makeSeg(ST_ClothLeft, ROAD_INF_RADIUS, 100, 20);
    cloth.s0 = 7;
    cloth.Length = roadSegCalcLength(nullptr, &cloth);
    const tRoadSegment before = cloth;
    // The start would lie 600 m from the point of zero curvature, and 600 / 83.554 is about 7.18.
    // Comparing the whole record shows that s0, Length and P are all left alone, not just the
    // parameters.
    EXPECT_EQ(roadSegTrimStart(&cloth, 600), -1);
    EXPECT_EQ(std::memcmp(&cloth, &before, sizeof cloth), 0);
    // The mirrored case: the curve runs out into a straight, and the end is moved instead of the
    // start.
    tRoadSegment falling = makeSeg(ST_ClothRight, 100, ROAD_INF_RADIUS, 20);
    const tRoadSegment same = falling;
    EXPECT_EQ(roadSegTrimEnd(&falling, 600), -1);
    EXPECT_EQ(std::memcmp(&falling, &same, sizeof falling), 0);

    // Kinds that cannot be trimmed by changing P are refused at both ends, even for a length that
    // would fit.
    for (int kind : {ST_Polynom, ST_PointList, ST_File, ST_Connect}) {
        tRoadSegment seg = makeSeg(kind, 1, 2, 3);
        seg.s0 = 4;
        seg.Length = 5;
        const tRoadSegment kept = seg;
        EXPECT_EQ(roadSegTrimStart(&seg, 1), -1);
        EXPECT_EQ(roadSegTrimEnd(&seg, 1), -1);
        EXPECT_EQ(std::memcmp(&seg, &kept, sizeof seg), 0) << kind;
    }
}

TEST(RoadSegGeom, FindSegmentAndAutomaticConnect)
{
    // The chain covers 0 to 10 with a and 10 to 15 with c, while b has length 0 at 10. A segment
    // holds its start but not its end, so 10 belongs to c and 15 to nothing.
    tRoadSegment a = makeSeg(ST_Straight, 10), b = makeSeg(ST_Polynom), c = makeSeg(ST_Connect);
    a.Length = 10;
    b.s0 = 10;
    c.s0 = 10;
    c.Length = 5;
    a.Next = &b;
    b.Next = &c;
    tRoadRefLine rl{};
    rl.FirstSeg = &a;
    EXPECT_EQ(roadRefLineFindSeg(&rl, 0), &a);
    EXPECT_EQ(roadRefLineFindSeg(&rl, 9.99), &a);
    EXPECT_EQ(roadRefLineFindSeg(&rl, 10), &c);   // the zero-length segment holds nothing
    EXPECT_EQ(roadRefLineFindSeg(&rl, 15), nullptr);
    EXPECT_EQ(roadRefLineFindSeg(&rl, -1), nullptr);

    EXPECT_EQ(roadSegIsAutoConnect(&c), 0);
    // P[5] is compared with 1 within a tolerance, so a deviation of 1e-10 still counts. The kind
    // matters too: the straight with the same value is not an automatic connection.
    c.P[5] = 1 + 1e-10;
    EXPECT_EQ(roadSegIsAutoConnect(&c), 1);
    a.P[5] = 1;
    EXPECT_EQ(roadSegIsAutoConnect(&a), 0);
}

TEST(RoadRefLineRec, InitPiecesHoldsTheStartPose)
{
    RoadPtr road(RoadNew());
    tRoadRefLine rl{};
    rl.StartPos[0] = 3;
    rl.StartPos[1] = 4;
    rl.StartDir[1] = 1;
    ASSERT_EQ(roadRefLineInitPieces(road.get(), &rl), 0);
    ASSERT_EQ(rl.Pieces.Count, 1);
    EXPECT_EQ(rl.Pieces.Kind, NK_RefLinePoint);
    EXPECT_EQ(rl.Pieces.OwnerId, -1);
    EXPECT_EQ(rl.Pieces.Capacity, 32);
    // The single piece stores the pose as coefficients: entry 0 of x and y is the start point,
    // entry 1 the direction. For the direction (0, 1) the normal points to the left, which is (-1,
    // 0).
    const auto* pc = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl.Pieces, 0));
    EXPECT_EQ(pc->s, 0);
    EXPECT_EQ(pc->x[0], 3);
    EXPECT_EQ(pc->y[0], 4);
    EXPECT_EQ(pc->x[1], 0);
    EXPECT_EQ(pc->y[1], 1);
    EXPECT_EQ(pc->nx[0], -1);
    EXPECT_EQ(pc->ny[0], 0);
    roadNodeListClear(road.get(), &rl.Pieces);
}

TEST(RoadRefLineRec, EndsOfLinkAndJunctionLines)
{
    RoadPtr road(RoadNew());
    tRoadLink link{};
    link.RefLine.Link = &link;
    // No arm and no junction at this end, so ConState alone decides: 1 fixes the end where EndPos
    // already is, 0 leaves it free.
    link.End[1].ArmObjId = link.End[1].JuncObjId = -1;
    link.End[1].ConState = 1;
    link.RefLine.EndPos[0] = 5;
    double lim[2] = {0, 0};
    ASSERT_EQ(roadRefLineResolveEnd(road.get(), &link.RefLine, 1, lim), 0);
    EXPECT_EQ(link.RefLine.EndFixed[1], 1);
    EXPECT_EQ(link.RefLine.EndPos[0], 5);
    // The limits come back as a reversed range, low above high, in place of the zeros passed in.
    EXPECT_EQ(lim[0], 1e9);
    EXPECT_EQ(lim[1], -1e9);
    link.End[1].ConState = 0;
    ASSERT_EQ(roadRefLineResolveEnd(road.get(), &link.RefLine, 1, lim), 0);
    EXPECT_EQ(link.RefLine.EndFixed[1], 0);

    // A junction line whose reference names no object: cleared with a warning only once the
    // road was built from a file.
    tRoadRefLine jl{};
    jl.ObjId = 12;
    jl.StartRef = -1;
    jl.EndRef = 4711;
    ASSERT_EQ(roadRefLineResolveEnd(road.get(), &jl, 0, lim), 0);
    ASSERT_EQ(roadRefLineResolveEnd(road.get(), &jl, 1, lim), 0);
    EXPECT_EQ(jl.EndRef, 4711);
    EXPECT_EQ(road->nMsgs, 0);
    road->StateFlags |= ROAD_SF_READ_FROM_FILE;
    ASSERT_EQ(roadRefLineResolveEnd(road.get(), &jl, 1, lim), 0);
    EXPECT_EQ(jl.EndRef, -1);
    EXPECT_EQ(lastMsg(road.get()), "Refline 12 has invalid reference object 4711");
    EXPECT_EQ(road->Msgs[road->nMsgs - 1].Code, -2);
    EXPECT_EQ(roadRefLineResolveEnd(road.get(), &jl, 2, lim), -1);
}

TEST(RoadRefLineRec, ObjectListsAndFlags)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadRefLine rl{};
    // Plain ints serve as records here, because the lookup goes by the entries and their parents
    // and not by the contents of these objects.
    int linkRec = 0, mountRec = 0, mount2Rec = 0;
    const int link = roadObjAdd(r, -1, OT_Link, &linkRec, -1);
    const int line = roadObjAdd(r, link, OT_RefLine, &rl, -1);
    const int mount = roadObjAdd(r, line, OT_Mount, &mountRec, -1);
    const int mountOnLink = roadObjAdd(r, link, OT_Mount, &mount2Rec, -1);
    ASSERT_GE(mountOnLink, 0);

    // The first request makes the lists, empty. A mount below the line finds the same ones through
    // its parent, while a mount directly on the link has no line above it and gets null.
    tRoadObjList* bumps = roadRefLineGetObjList(r, roadObjEntry(r, line), 0);
    ASSERT_NE(bumps, nullptr);
    EXPECT_EQ(bumps->Count, 0);
    EXPECT_EQ(roadRefLineGetObjList(r, roadObjEntry(r, mount), 0), bumps);
    // Index 14 is the last valid one; 15 is past the end and gives null.
    EXPECT_EQ(roadRefLineGetObjList(r, roadObjEntry(r, line), 14), &rl.ObjLists->Lists[14]);
    EXPECT_EQ(roadRefLineGetObjList(r, roadObjEntry(r, line), 15), nullptr);
    EXPECT_EQ(roadRefLineGetObjList(r, roadObjEntry(r, mountOnLink), 0), nullptr);
    EXPECT_EQ(roadRefLineGetObjList(r, roadObjEntry(r, link), 0), nullptr);

    // The third argument sets the named bits with 1 and clears them with 0, leaving the others
    // alone: 0x1 and 0x4 make 0x5, and clearing 0x4 leaves 0x1. An id that is not a reference line
    // is refused.
    ASSERT_EQ(roadRefLineSetFlags(r, line, 1, ROAD_RL_AUTO_CONNECT | ROAD_RL_HAS_FILE), 0);
    EXPECT_EQ(rl.Flags, 0x5u);
    ASSERT_EQ(roadRefLineSetFlags(r, line, 0, ROAD_RL_HAS_FILE), 0);
    EXPECT_EQ(rl.Flags, 0x1u);
    EXPECT_EQ(roadRefLineSetFlags(r, link, 1, 1), -1);
    roadStorePut(roadStoreOf(r), rl.ObjLists, sizeof(tRoadRefObjLists));   /* the line's, made in the road's store */
}

} // namespace
