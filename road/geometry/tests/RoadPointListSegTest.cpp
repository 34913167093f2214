// The point-list step of the reference-line update: fitting, refitting only on change, own s
// values and the transfer into the line's piece table.
#include "road/core/RoadSpline.h"
#include "road/core/roadUpd.h"
#include "road/core/tests/roadTestUtil.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using roadtest::RoadFree;

namespace {

double deg(double d) { return d * std::numbers::pi / 180.0; }

// A reference line whose piece table holds only its start piece, with one point-list segment.
struct PointListFixture {
    std::unique_ptr<tRoad, RoadFree> road{RoadNew()};
    tRoadRefLine rl{};
    tRoadSegment seg{};

    PointListFixture(double x0, double y0, double headingDeg)
    {
        rl.ObjId = -1;
        rl.Pieces = tRoadNodeList{0, 32, NK_RefLinePoint, -1, nullptr};
        rl.FirstSeg = rl.LastSeg = &seg;
        seg.Kind = ST_PointList;
        seg.ObjId = -1;
        seg.Points = tRoadNodeList{0, 0, NK_Node2D, -1, nullptr};
        seg.LocalPieces = tRoadNodeList{0, 0, NK_RefLinePoint, -1, nullptr};
        seg.P[4] = 2;
        seg.Flags = ROAD_SEG_REFIT;
        restart(x0, y0, headingDeg);
    }
    ~PointListFixture()
    {
        roadNodeListClear(road.get(), &rl.Pieces);
        roadNodeListClear(road.get(), &seg.Points);
        roadNodeListClear(road.get(), &seg.LocalPieces);
    }
    // The table as the update starts it: the start piece alone.
    void restart(double x0, double y0, double headingDeg)
    {
        roadNodeListClear(road.get(), &rl.Pieces);
        tRoadRefLinePiece p{};
        p.id = -1;
        p.x[0] = x0;
        p.y[0] = y0;
        p.x[1] = std::cos(deg(headingDeg));
        p.y[1] = std::sin(deg(headingDeg));
        p.nx[0] = -p.y[1];
        p.ny[0] = p.x[1];
        roadNodeListInsert(road.get(), &rl.Pieces, 0.0, &p, -1);
    }
    void setEndDir(double headingDeg)
    {
        seg.P[0] = std::cos(deg(headingDeg));
        seg.P[1] = std::sin(deg(headingDeg));
    }
    void addPoint(double x, double y, double ownS = -1.0)
    {
        tRoadNode2D n{};
        n.Head.Id = -1;
        n.x = x;
        n.y = y;
        n.Position = ownS;
        roadNodeListInsert(road.get(), &seg.Points, seg.Points.Count, &n, -1);
    }
    int update() { return roadRefLineUpdPointList(road.get(), &rl, &seg, nullptr); }
    const tRoadRefLinePiece& piece(int i) const
    {
        return *static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl.Pieces, i));
    }
    const tRoadNode2D& point(int i) const
    {
        return *static_cast<const tRoadNode2D*>(roadNodeListGet(&seg.Points, i));
    }
    double endS() const { return piece(rl.Pieces.Count - 1).s; }
    // Point and unit tangent of the table at s.
    void eval(double s, double xy[2], double tan[2] = nullptr) const
    {
        const int i = roadNodeListFind(&rl.Pieces, s, -1, nullptr);
        ASSERT_GE(i, 0) << s;
        const tRoadRefLinePiece& p = piece(i);
        const double u = s - p.s;
        xy[0] = p.x[0] + u * (p.x[1] + u * (p.x[2] + u * p.x[3]));
        xy[1] = p.y[0] + u * (p.y[1] + u * (p.y[2] + u * p.y[3]));
        if (tan != nullptr) {
            const double tx = p.ny[0] + u * (p.ny[1] + u * p.ny[2]);
            const double ty = -(p.nx[0] + u * (p.nx[1] + u * p.nx[2]));
            tan[0] = tx / std::hypot(tx, ty);
            tan[1] = ty / std::hypot(tx, ty);
        }
    }
};

} // namespace

TEST(RoadPointListSeg, PointsNearTheStartBuildNothing)
{
    PointListFixture f(3, 4, 0);
    f.seg.P[2] = 1;
    f.setEndDir(0);
    f.addPoint(3.003, 4.0);
    f.addPoint(3.004, 4.002);
    ASSERT_EQ(f.update(), 0);
    EXPECT_EQ(f.seg.Length, 0.0);
    EXPECT_EQ(f.seg.LocalPieces.Count, 0);
    EXPECT_EQ(f.rl.Pieces.Count, 1);
    EXPECT_EQ(f.endS(), 0.0);
}

// One far point: one cubic from the start that leaves in the start direction and arrives at the
// point in the end direction; absolute points are turned into the line's frame and back.
TEST(RoadPointListSeg, OneFarPointGivesOneCubic)
{
    PointListFixture f(10, 5, 30);
    f.seg.P[2] = 1;
    f.setEndDir(75);
    f.addPoint(40, 30);
    ASSERT_EQ(f.update(), 0);
    ASSERT_EQ(f.rl.Pieces.Count, 2);
    const double L = f.endS();
    EXPECT_GT(L, std::hypot(30, 25));
    EXPECT_NEAR(f.seg.Length, L, 1e-12);
    double p[2], t[2];
    f.eval(0, p, t);
    EXPECT_NEAR(p[0], 10, 1e-12);
    EXPECT_NEAR(p[1], 5, 1e-12);
    EXPECT_NEAR(t[0], std::cos(deg(30)), 1e-12);
    EXPECT_NEAR(t[1], std::sin(deg(30)), 1e-12);
    f.eval(L, p, t);
    EXPECT_NEAR(p[0], 40, 1e-9);
    EXPECT_NEAR(p[1], 30, 1e-9);
    EXPECT_NEAR(t[0], std::cos(deg(75)), 1e-9);
    EXPECT_NEAR(t[1], std::sin(deg(75)), 1e-9);
    const tRoadRefLinePiece& end = f.piece(1);
    EXPECT_NEAR(end.x[0], 40, 1e-9);
    EXPECT_NEAR(end.x[1], std::cos(deg(75)), 1e-12);
    EXPECT_EQ(end.ds, 0.0);
    EXPECT_TRUE(f.seg.Flags & ROAD_SEG_LOCAL_PIECES);
    EXPECT_FALSE(f.seg.Flags & ROAD_SEG_REFIT);
}

// Points on a circle of radius 50 (absolute, with the line starting on the circle along it):
// the pieces stay within 1 cm of the circle, and the point nodes learn their s. Corrected
// chords make the parameter the arc length.
TEST(RoadPointListSeg, CircleWithinOneCentimetre)
{
    const double R = 50, cx = 0, cy = 50; // start at the origin heading along x, turning left
    PointListFixture f(0, 0, 0);
    f.seg.P[2] = 1;
    f.seg.P[4] = 3;
    f.setEndDir(120);
    const int n = 13;
    for (int i = 1; i <= n; i++) {
        const double a = deg(120.0 * i / n) - std::numbers::pi / 2;
        f.addPoint(cx + R * std::cos(a), cy + R * std::sin(a));
    }
    ASSERT_EQ(f.update(), 0);
    ASSERT_EQ(f.rl.Pieces.Count, n + 1);
    const double L = f.endS();
    EXPECT_NEAR(L, R * deg(120), 0.05);
    double worst = 0;
    for (int k = 0; k <= 1000; k++) {
        double p[2];
        f.eval(L * k / 1000, p);
        worst = std::max(worst, std::fabs(std::hypot(p[0] - cx, p[1] - cy) - R));
    }
    EXPECT_LT(worst, 0.01);
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(f.point(i).Head.s, f.piece(i + 1).s) << i;
        EXPECT_EQ(f.point(i).Position, f.piece(i + 1).s) << i;
    }
}

// An unchanged list is not refitted: the next update transfers the same pieces. A moved start
// refits absolute points (they stay where they are), and only shifts relative ones.
TEST(RoadPointListSeg, RefitOnlyOnChange)
{
    PointListFixture f(0, 0, 20);
    f.seg.P[2] = 1;
    f.setEndDir(10);
    f.addPoint(30, 15);
    f.addPoint(60, 20);
    f.addPoint(90, 18);
    ASSERT_EQ(f.update(), 0);
    const void* fitted = f.seg.LocalPieces.Items[1];
    std::vector<tRoadRefLinePiece> first;
    for (int i = 0; i < f.rl.Pieces.Count; i++)
        first.push_back(f.piece(i));

    f.restart(0, 0, 20);
    ASSERT_EQ(f.update(), 0);
    EXPECT_EQ(f.seg.LocalPieces.Items[1], fitted);
    ASSERT_EQ(f.rl.Pieces.Count, static_cast<int>(first.size()));
    for (int i = 0; i < f.rl.Pieces.Count; i++)
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(f.piece(i).x[k], first[i].x[k]) << i;
            EXPECT_EQ(f.piece(i).y[k], first[i].y[k]) << i;
        }

    f.restart(-5, 2, 20);
    ASSERT_EQ(f.update(), 0);
    double p[2];
    f.eval(f.endS(), p);
    EXPECT_NEAR(p[0], 90, 1e-9);
    EXPECT_NEAR(p[1], 18, 1e-9);

    f.seg.P[2] = 0; // relative: the same fit, only moved
    f.restart(0, 0, 0);
    ASSERT_EQ(f.update(), 0);
    fitted = f.seg.LocalPieces.Items[1];
    f.restart(7, -3, 0);
    ASSERT_EQ(f.update(), 0);
    EXPECT_EQ(f.seg.LocalPieces.Items[1], fitted);
    f.eval(f.endS(), p);
    EXPECT_NEAR(p[0], 97, 1e-9);
    EXPECT_NEAR(p[1], 15, 1e-9);
}

// Own s values near the natural length (0.5 m off) keep the computed parameters and the values;
// 2 m off they become the fit parameters. Without own s values the points get the fitted ones.
TEST(RoadPointListSeg, OwnSValues)
{
    struct Case {
        double last;     // own s of the last point (natural length 100)
        bool asParam;
        double length;
    } const cases[] = {{100.5, false, 100.0}, {99.5, false, 100.0}, {102.0, true, 102.0},
                       {98.0, true, 98.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        PointListFixture f(0, 0, 0);
        f.seg.P[2] = 1;
        f.setEndDir(0);
        f.seg.Flags |= ROAD_SEG_OWN_S;
        for (int i = 1; i <= 10; i++)
            f.addPoint(10.0 * i, 0, c.last * i / 10);
        ASSERT_EQ(f.update(), 0);
        EXPECT_EQ((f.seg.Flags & ROAD_SEG_S_AS_PARAM) != 0, c.asParam);
        EXPECT_TRUE(f.seg.Flags & ROAD_SEG_OWN_S);
        EXPECT_NEAR(f.endS(), c.length, 1e-9);
        for (int i = 0; i < 10; i++)
            EXPECT_DOUBLE_EQ(f.point(i).Position, c.last * (i + 1) / 10);
        double p[2];
        f.eval(f.endS(), p);
        EXPECT_NEAR(p[0], 100, 1e-9);
    }

    PointListFixture f(0, 0, 0);
    f.seg.P[2] = 1;
    f.setEndDir(0);
    for (int i = 1; i <= 4; i++)
        f.addPoint(10.0 * i, 0);
    f.addPoint(40.001, 0); // within 5 mm: dropped, annotated with its neighbour's s
    ASSERT_EQ(f.update(), 0);
    EXPECT_EQ(f.rl.Pieces.Count, 5);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(f.point(i).Position, 10.0 * (i + 1), 1e-9);
    EXPECT_EQ(f.point(4).Position, f.point(3).Position);
}

// Two points with own s values far off the natural length: the cubic is stretched to end at
// the point's own s.
TEST(RoadPointListSeg, TwoPointsStretchedToOwnS)
{
    PointListFixture f(0, 0, 0);
    f.seg.P[2] = 1;
    f.setEndDir(0);
    f.seg.Flags |= ROAD_SEG_OWN_S;
    f.addPoint(20, 0, 25);
    ASSERT_EQ(f.update(), 0);
    EXPECT_TRUE(f.seg.Flags & ROAD_SEG_S_AS_PARAM);
    EXPECT_NEAR(f.endS(), 25, 1e-12);
    double p[2];
    f.eval(25, p);
    EXPECT_NEAR(p[0], 20, 1e-9);
    f.eval(12.5, p);
    EXPECT_NEAR(p[0], 10, 1e-9);
}

// A fit that cannot be made fails the segment and leaves it marked for a refit.
TEST(RoadPointListSeg, FailedFitKeepsRefit)
{
    PointListFixture f(0, 0, 0);
    f.seg.P[2] = 1;
    f.setEndDir(0);
    f.seg.Flags |= ROAD_SEG_OWN_S;
    f.addPoint(10, 0, 30);
    f.addPoint(20, 0, 20); // own s values going back
    f.addPoint(30, 0, 10);
    EXPECT_LT(f.update(), 0);
    EXPECT_TRUE(f.seg.Flags & ROAD_SEG_REFIT);
    EXPECT_EQ(f.seg.LocalPieces.Count, 0);
}

// Through the builder update of a link: a straight, then absolute points ahead; the segment
// ends at the last point, an unchanged second update transfers the same fit, and the link
// frees everything with it.
TEST(RoadPointListSeg, ThroughTheUpdateOfALink)
{
    std::unique_ptr<tRoad, RoadFree> road(RoadNew());
    tRoadLinkParam lp{};
    lp.Node1[0] = 100;
    lp.Friction = 1.0;
    lp.Junc0 = lp.Junc1 = -1;
    lp.Arm0 = lp.Arm1 = -1;
    lp.SpeedType = 7;
    const int link = RoadAddLink(road.get(), &lp);
    ASSERT_GE(link, 0);
    auto* rec = static_cast<tRoadLink*>(roadObjEntry(road.get(), link)->Record);
    const int line = rec->RefLine.ObjId;
    tRoadSegmentParam straight{};
    straight.Kind = ST_Straight;
    straight.P[0] = 10;
    ASSERT_GE(RoadAddSegment(road.get(), line, &straight, -1, -1, -1), 0);
    tRoadSegmentParam pl{};
    pl.Kind = ST_PointList;
    pl.P[0] = 1;    // end direction along x
    pl.P[2] = 1;    // absolute points
    pl.P[4] = 2;
    const int seg = RoadAddSegment(road.get(), line, &pl, -1, -1, -1);
    ASSERT_GE(seg, 0);
    for (double x : {30.0, 50.0, 70.0}) {
        tRoadNode2DParam n = {-1, x, 0.1 * (x - 10)};
        ASSERT_GE(RoadAddSegmentNode(road.get(), seg, &n, -1), 0);
    }
    ASSERT_EQ(RoadBuilderUpdate(road.get(), 12), 0);
    const tRoadRefLine& rl = rec->RefLine;
    const auto* s = static_cast<const tRoadSegment*>(roadObjEntry(road.get(), seg)->Record);
    EXPECT_NEAR(s->s0, 10, 1e-12);
    EXPECT_TRUE(s->Flags & ROAD_SEG_LOCAL_PIECES);
    // The segment ends at its last point (a connect segment then reaches the fixed link end).
    double xy[2];
    ASSERT_EQ(roadRefLineGetXY(&rl, s->s0 + s->Length, xy), 0);
    EXPECT_NEAR(xy[0], 70, 1e-9);
    EXPECT_NEAR(xy[1], 6, 1e-9);
    ASSERT_EQ(roadRefLineGetXY(&rl, 10, xy), 0);
    EXPECT_NEAR(xy[0], 10, 1e-9);
    EXPECT_NEAR(xy[1], 0, 1e-9);

    const void* fitted = s->LocalPieces.Items[1];
    roadUpdMarkObj(road.get(), line);
    ASSERT_EQ(RoadBuilderUpdate(road.get(), 12), 0);
    EXPECT_EQ(s->LocalPieces.Items[1], fitted);
    ASSERT_EQ(roadRefLineGetXY(&rl, s->s0 + s->Length, xy), 0);
    EXPECT_NEAR(xy[0], 70, 1e-9);
}
