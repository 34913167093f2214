// The road side of the line sensor: creation and its refusals, polygon sizes, lines followed
// across linked markings, the 200-point cut, the full ring of a closed loop, the 1 m rule of the
// search, clipping to the field of view, the older forms and a search around a junction.
#include "road/eval/roadLineSensor.h"

#include "bench/roadJunctionGrid.h"
#include "road/core/roadSensObj.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using roadtest::RoadPtr;

// Lets a unique_ptr release a sensor through RoadDeleteLineSensor. A refused creation gives a null
// pointer, for which unique_ptr does not call the deleter, so a null delete needs its own check in
// the creation test.
struct SensorFree {
    void operator()(tRoadLineSensor* ls) const { RoadDeleteLineSensor(ls); }
};
using SensorPtr = std::unique_ptr<tRoadLineSensor, SensorFree>;

std::vector<std::string> warnings;
// Stands in for RoadLogWarn and so has to take the same printf-style arguments. Class and text are
// joined with a colon, so one string comparison checks both; vsnprintf cuts text beyond 511
// characters.
void warnHook(int errClass, const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    warnings.push_back(std::to_string(errClass) + ":" + buf);
}

/* A finished road with one link (straight 1000 m along x by default) and its markings. */
struct LsRoad {
    RoadPtr road{RoadNew()};
    // Members are initialised in order of declaration, so this raw pointer has to stay below the
    // owner it is taken from.
    tRoad* r = road.get();
    roadeval::BuiltLink link;

    explicit LsRoad(std::vector<tRoadSegmentParam> segs = {roadeval::segment(ST_Straight, 1000)})
    {
        roadeval::LinkSpec spec;
        spec.segs = std::move(segs);
        link = roadeval::addLink(r, spec);
    }
    // Adds a marking along the link's reference line at lateral offset t and returns its object
    // id, which the sensor reports as lineId unless the marking belongs to a track list. The tests
    // add their objects before finish().
    int marking(double s0, double s1, double t, int lineType = 1)
    {
        tRoadMarkingParam p = {};
        p.sStart = s0;
        p.sEnd = s1;
        p.t = t;
        p.width = 0.12;
        p.dim2 = 0.002;
        p.lineType = lineType;
        p.patternLength1 = 3;
        p.patternLength2 = 6;
        p.opt3 = 4;
        return RoadAddSensorObject(r, link.RefLineId, OT_RoadMarking, &p, -1);
    }
    int barrier(double s0, double s1, double t)
    {
        tRoadTrfBarrierParam p = {};
        p.sStart = s0;
        p.sEnd = s1;
        p.t = t;
        p.kind = 2;
        return RoadAddSensorObject(r, link.RefLineId, OT_TrfBarrier, &p, -1);
    }
    // ASSERT_EQ can only be used in a function that returns void, so the result of the build is
    // checked here and not handed back.
    void finish() { ASSERT_EQ(RoadBuilderFinish(r), 0); }
    // Passes 0 for the kinds, which selects markings and barriers alike. Declare the result after
    // the LsRoad: locals are destroyed in reverse order, so the sensor then goes before its road.
    SensorPtr sensor(double ptDist, double range, int nLineMax = 10, int nPolyMax = 10)
    {
        return SensorPtr(RoadNewLineSensor(r, -1, ptDist, range, 0, nLineMax, nPolyMax));
    }
};

// Output records for one sensor, reused from run to run. out points into det, so det must be
// declared first and never resized. The tests size it to the sensor's nLineMax, the largest number
// of lines it may deliver.
struct Eval {
    std::vector<tRoadLineSensorDet> det;
    tRoadLineSensorOut out;
    explicit Eval(int n) : det(static_cast<size_t>(n)), out{det.data(), 0} {}
    // std::array<double, 2> is just two adjacent doubles, so the vector's data can be passed as an
    // array of points. An empty vector arrives as a polygon of size 0.
    int run(tRoadLineSensor* ls, double x, double y, const std::vector<std::array<double, 2>>& poly)
    {
        const tRoadLineSensorIn in = {reinterpret_cast<const double(*)[2]>(poly.data()),
                                      static_cast<int32_t>(poly.size()), x, y, 0};
        return RoadLineSensorEval(ls, &in, &out);
    }
    // Looks through the first nDet records only, since those behind may be left from an earlier
    // run. The returned pointer leads into det, so the next run overwrites what it shows.
    const tRoadLineSensorDet* find(int lineId) const
    {
        for (int i = 0; i < out.nDet; ++i)
            if (det[i].lineId == lineId)
                return &det[i];
        return nullptr;
    }
};

// A single point switches clipping off, and its position plays no part: lines around x = 500 still
// come whole.
const std::vector<std::array<double, 2>> NoClip = {{0, 0}};

// Counts the points from first to last, both included, across the end of the array. With first = 5
// and last = 2 it gives ROAD_LS_RING - 2. Adding the ring size keeps the remainder from going
// negative. The result is at least 1, so an empty ring cannot be told this way.
int ringCount(const tRoadLineSensorLine& l)
{
    return (l.last - l.first + ROAD_LS_RING) % ROAD_LS_RING + 1;
}

TEST(RoadLineSensor, CreationWarnsRefusesAndSwitchesTheRoadToTracks)
{
    LsRoad m;
    m.marking(0, 1000, 0);
    m.finish();
    auto saved = RoadLogWarn;
    warnings.clear();
    RoadLogWarn = warnHook;
    SensorPtr ls = m.sensor(2, 250);
    // The hook is a global, so it is put back before the first ASSERT, which could otherwise leave
    // the test with warnHook still installed.
    RoadLogWarn = saved;
    ASSERT_NE(ls, nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "1:Road: line sensor range (250.0) exceeds max range (200.0)");
    // The 0 passed for the kinds has become 3, the bits 1 for markings and 2 for barriers
    // together. A mask that is given, such as the 1 further down, is kept.
    EXPECT_EQ(ls->kinds, 3);
    EXPECT_EQ(ls->seg, -1);
    // The range of 250 is only warned about, not cut to 200: the stored square is that of the
    // range plus one metre.
    EXPECT_DOUBLE_EQ(ls->range2, 251.0 * 251.0);
    const unsigned want = ROAD_SF_KEEP_TRACKS | ROAD_SF_CTL_WANTED | ROAD_SF_MARK_TRACKS |
                          ROAD_SF_BARR_TRACKS;
    EXPECT_EQ(m.r->StateFlags & want, want);
    // A lineId of -1 marks an unused line slot, which later tests rely on to skip it. The
    // evaluators for both directions exist from creation on, before any line is assigned.
    for (const tRoadLineSensorLine& l : ls->line) {
        EXPECT_EQ(l.lineId, -1);
        EXPECT_NE(l.evalBack, nullptr);
        EXPECT_NE(l.evalFwd, nullptr);
    }

    // A limit of zero for polygon points or lines, or a null road, gives no sensor. One line and
    // one polygon point are the smallest limits accepted.
    EXPECT_EQ(RoadNewLineSensor(m.r, -1, 2, 50, 0, 10, 0), nullptr);
    EXPECT_EQ(RoadNewLineSensor(m.r, -1, 2, 50, 0, 0, 10), nullptr);
    EXPECT_EQ(RoadNewLineSensor(nullptr, -1, 2, 50, 0, 10, 10), nullptr);
    SensorPtr one(RoadNewLineSensor(m.r, -1, 2, 50, 1, 1, 1));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->kinds, 1);
    RoadDeleteLineSensor(nullptr);
}

TEST(RoadLineSensor, PolygonSizesAndMissingRecords)
{
    LsRoad m;
    m.marking(0, 1000, 0);
    m.finish();
    SensorPtr ls = m.sensor(2, 50, 10, 4);
    Eval e(10);
    const std::vector<std::array<double, 2>> two = {{0, 0}, {1, 1}};
    const std::vector<std::array<double, 2>> five = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0.5, -1}};
    // Two points are neither the single point that means no clipping nor an area, so they are
    // refused like an empty polygon.
    EXPECT_EQ(e.run(ls.get(), 500, 0, two), -1);
    EXPECT_EQ(e.run(ls.get(), 500, 0, five), -1);   // above nPolyMax
    EXPECT_EQ(e.run(ls.get(), 500, 0, {}), -1);
    EXPECT_EQ(RoadLineSensorEval(ls.get(), nullptr, &e.out), -1);
    // run() always hands over both records, so the calls with a missing one are made directly.
    const tRoadLineSensorIn in = {reinterpret_cast<const double(*)[2]>(NoClip.data()), 1, 500, 0, 0};
    EXPECT_EQ(RoadLineSensorEval(ls.get(), &in, nullptr), -1);

    // One point: every ring whole, without clipping.
    ASSERT_EQ(e.run(ls.get(), 500, 0, NoClip), 0);
    ASSERT_EQ(e.out.nDet, 1);
    const tRoadLineSensorLine* l = nullptr;
    for (const tRoadLineSensorLine& x : ls->line)
        if (x.lineId != -1)
            l = &x;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(e.det[0].nPt, ringCount(*l));
    EXPECT_DOUBLE_EQ(e.det[0].pt[0][0], l->pt[l->first].x);
    EXPECT_DOUBLE_EQ(e.det[0].pt[e.det[0].nPt - 1][0], l->pt[l->last].x);
    // The ring reaches just beyond the range circle at both ends, points ptDist apart.
    EXPECT_LT(e.det[0].pt[0][0], 500 - 51);
    // Range 50 plus one metre puts the circle at x = 449. With points 2 m apart, the first one
    // beyond it lies between 447 and 449; the extra 0.01 is tolerance.
    EXPECT_GT(e.det[0].pt[0][0], 500 - 51 - 2.01);
    for (int i = 1; i < e.det[0].nPt; ++i)
        EXPECT_NEAR(e.det[0].pt[i][0] - e.det[0].pt[i - 1][0], 2, 1e-6);
    EXPECT_EQ(e.det[0].type, 1);
    // The colour code is the marking's opt3, passed on unchanged, just as type is its lineType.
    EXPECT_EQ(e.det[0].colorCode, 4);
    EXPECT_FLOAT_EQ(e.det[0].width, 0.12f);
    EXPECT_FLOAT_EQ(e.det[0].height, 0.002f);
}

TEST(RoadLineSensor, LinkedMarkingsComeAsOneLineWithTheListId)
{
    LsRoad m;
    const int a = m.marking(0, 100, 0), b = m.marking(100, 200, 0);
    const int broken = m.marking(0, 200, 3, 2);
    const int rail = m.barrier(0, 200, -3);
    m.finish();
    SensorPtr ls = m.sensor(2, 50);
    // Markings that continue each other share one track list, and the sensor reports the list's
    // ctlId in place of their object ids. The broken line and the barrier are in no such list and
    // keep their own ids.
    const tRoadTrackList* ta = roadTrackLineObj(m.r, a, nullptr)->Track;
    const tRoadTrackList* tb = roadTrackLineObj(m.r, b, nullptr)->Track;
    ASSERT_GE(ta->ctlId, 0);
    ASSERT_EQ(ta->ctlId, tb->ctlId);
    Eval e(10);
    ASSERT_EQ(e.run(ls.get(), 100, 0, NoClip), 0);
    ASSERT_EQ(e.out.nDet, 3);
    const tRoadLineSensorDet* d = e.find(ta->ctlId);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(e.find(a), nullptr);
    EXPECT_EQ(e.find(b), nullptr);
    // Continuous across the border of the two markings, every point on the line.
    EXPECT_LT(d->pt[0][0], 49);
    EXPECT_GT(d->pt[d->nPt - 1][0], 151);
    for (int i = 0; i < d->nPt; ++i) {
        EXPECT_NEAR(d->pt[i][1], 0, 1e-6);
        if (i > 0) {
            const double step = d->pt[i][0] - d->pt[i - 1][0];
            // A border point delivered by both markings would give a step of 0. Steps shorter than
            // 2 m are allowed, so the spacing need not carry on evenly across the border.
            EXPECT_GT(step, 0);
            EXPECT_LE(step, 2 + 1e-6);
        }
    }
    ASSERT_NE(e.find(broken), nullptr);
    EXPECT_EQ(e.find(broken)->type, 2);
    ASSERT_NE(e.find(rail), nullptr);
    // A barrier's type is kept apart from the line types: kind 2 comes out as 12, while the
    // marking of line type 2 above gives 2.
    EXPECT_EQ(e.find(rail)->type, 12);

    // Only barriers asked for: the markings give no line.
    SensorPtr bars(RoadNewLineSensor(m.r, -1, 2, 50, 2, 10, 10));
    ASSERT_EQ(e.run(bars.get(), 100, 0, NoClip), 0);
    ASSERT_EQ(e.out.nDet, 1);
    EXPECT_EQ(e.det[0].lineId, rail);
}

TEST(RoadLineSensor, ALongLineIsCutAt200Points)
{
    LsRoad m;
    m.marking(0, 1000, 1.75);
    m.finish();
    SensorPtr ls = m.sensor(1, 150);
    Eval e(10);
    ASSERT_EQ(e.run(ls.get(), 500, 0, NoClip), 0);
    ASSERT_EQ(e.out.nDet, 1);
    const tRoadLineSensorLine* l = nullptr;
    for (const tRoadLineSensorLine& x : ls->line)
        if (x.lineId != -1)
            l = &x;
    ASSERT_NE(l, nullptr);
    // 151 m to each side at 1 m spacing gives just over 300 ring points, well above what one
    // output record holds.
    EXPECT_GT(ringCount(*l), 300);
    EXPECT_EQ(e.det[0].nPt, ROAD_LS_DET_POINTS);
    // The record takes the first 200 points from the ring's start, so the far end is what gets
    // lost: the line is delivered from about x = 349 to 548. The remainder is needed because the
    // ring may start anywhere in its array.
    EXPECT_DOUBLE_EQ(e.det[0].pt[199][0], l->pt[(l->first + 199) % ROAD_LS_RING].x);
}

TEST(RoadLineSensor, AClosedLoopFillsItsRingAndStops)
{
    const double R = 30;
    // Four left turns of 90 degrees form a circle around (0, 30) that ends where it begins. From
    // the origin no point is farther than 60 m, so the range of 100 never ends the line and only
    // the ring's capacity can.
    LsRoad m({roadeval::segment(ST_TurnLeft, R, 90), roadeval::segment(ST_TurnLeft, R, 90),
              roadeval::segment(ST_TurnLeft, R, 90), roadeval::segment(ST_TurnLeft, R, 90)});
    const double L = 2 * M_PI * R;
    // Three markings of about 62.8 m each cover the whole circle. The third ends where the first
    // starts, and that closes the list.
    const int a = m.marking(0, L / 3, 0), b = m.marking(L / 3, 2 * L / 3, 0);
    m.marking(2 * L / 3, L, 0);
    m.finish();
    SensorPtr ls = m.sensor(0.25, 100);
    const tRoadTrackList* ta = roadTrackLineObj(m.r, a, nullptr)->Track;
    ASSERT_GE(ta->ctlId, 0);
    ASSERT_EQ(roadCtlOf(m.r, ta->ctlId)->closed, 1);
    ASSERT_EQ(roadTrackLineObj(m.r, b, nullptr)->Track->ctlId, ta->ctlId);
    Eval e(10);
    ASSERT_EQ(e.run(ls.get(), 0, 0, NoClip), 0);
    ASSERT_EQ(e.out.nDet, 1);
    EXPECT_EQ(e.det[0].lineId, ta->ctlId);
    int n = 0;
    for (const tRoadLineSensorLine& l : ls->line) {
        if (l.lineId == -1)
            continue;
        ++n;
        EXPECT_EQ(ringCount(l), ROAD_LS_RING);
        EXPECT_EQ(l.wrapped, 1);
        // Every ring point lies on the loop.
        for (int k = l.first;; k = (k + 1) % ROAD_LS_RING) {
            EXPECT_NEAR(std::hypot(l.pt[k].x, l.pt[k].y - R), R, 1e-3);
            if (k == l.last)
                break;
        }
    }
    EXPECT_EQ(n, 1);
    EXPECT_EQ(e.det[0].nPt, ROAD_LS_DET_POINTS);
}

TEST(RoadLineSensor, OnlyAMoveOfMoreThanOneMetreSearchesAgain)
{
    LsRoad m;
    m.marking(0, 1000, 0);
    m.finish();
    SensorPtr ls = m.sensor(2, 50);
    Eval e(10);
    ASSERT_EQ(e.run(ls.get(), 100, 0, NoClip), 0);
    EXPECT_EQ(ls->located, 1);
    EXPECT_EQ(ls->link->ObjId, m.link.ObjId);
    EXPECT_NEAR(ls->s, 100, 1e-6);
    // The stretch along the link is s plus and minus the plain range, 100 - 50 and 100 + 50,
    // without the extra metre used for the circle.
    EXPECT_NEAR(ls->sMin, 50, 1e-6);
    EXPECT_NEAR(ls->sMax, 150, 1e-6);
    const double first = e.det[0].pt[0][0];

    ASSERT_EQ(e.run(ls.get(), 101, 0, NoClip), 0);   // exactly 1 m
    // The stored position stays at 100 and the same points are delivered, so the lines may lag
    // behind the sensor by up to one metre.
    EXPECT_EQ(ls->x, 100);
    EXPECT_EQ(e.det[0].pt[0][0], first);

    // The distance counts from the last search at 100, not from the last call at 101. From there
    // it would be 0.001 m and many small moves would never lead to a search.
    ASSERT_EQ(e.run(ls.get(), 101.001, 0, NoClip), 0);
    EXPECT_EQ(ls->x, 101.001);
    EXPECT_EQ(ls->dir, 1);
    EXPECT_NEAR(ls->s, 101.001, 1e-6);
    EXPECT_GT(e.det[0].pt[0][0], first);

    ASSERT_EQ(e.run(ls.get(), 60, 0, NoClip), 0);
    EXPECT_EQ(ls->dir, -1);

    // Beyond the road: not located, the lines refreshed away; searched again next time.
    ASSERT_EQ(e.run(ls.get(), 1300, 0, NoClip), 0);
    EXPECT_EQ(ls->located, 0);
    EXPECT_EQ(ls->link, nullptr);
    EXPECT_EQ(e.out.nDet, 0);
    // This move is only 0.5 m, yet the stored position changes: while the sensor is not located,
    // the 1 m rule does not hold back the search.
    ASSERT_EQ(e.run(ls.get(), 1300.5, 0, NoClip), 0);
    EXPECT_EQ(ls->x, 1300.5);
}

/* Clipping a marking along y = 0 (ring points every 2 m around x = 100) to quadrilaterals. */
TEST(RoadLineSensor, ClippingToTheFieldOfView)
{
    LsRoad m;
    m.marking(0, 1000, 0);
    m.finish();
    SensorPtr ls = m.sensor(2, 60);
    Eval e(10);
    ASSERT_EQ(e.run(ls.get(), 100, 0, NoClip), 0);
    ASSERT_EQ(e.out.nDet, 1);
    // A copy, because the runs below overwrite det[0]. They all stay at x = 100, so the ring is
    // the same in each case and can be compared with this one.
    const tRoadLineSensorDet whole = e.det[0];
    const double x0 = whole.pt[0][0], x1 = whole.pt[whole.nPt - 1][0];
    const double between = whole.pt[30][0];   // a ring point; the next lies 2 m on

    using Poly = std::vector<std::array<double, 2>>;
    // The corners run clockwise seen from above, which the clipping requires: the same kind of box
    // given counter-clockwise delivers no line. The box spans y from -1 to 1, so the marking
    // crosses just its two end edges.
    auto rect = [](double xa, double xb) { return Poly{{xa, -1}, {xa, 1}, {xb, 1}, {xb, -1}}; };
    struct Case {
        const char* name;
        Poly poly;
        int nPt;            // -1: count the ring points inside and add the crossings
        double first, last; // x of the first and last delivered point
    };
    // The slanted edge from (110, 1) to (120, -1) meets y = 0 halfway, at x = 115. In the case
    // without a ring point, the box lies within one 2 m gap, so just the two crossings are
    // delivered.
    const Case cases[] = {
        {"both ends outside", rect(90.3, 110.5), -1, 90.3, 110.5},
        {"whole ring inside", rect(x0 - 5, x1 + 5), whole.nPt, x0, x1},
        {"first end inside", rect(x0 - 5, 120.7), -1, x0, 120.7},
        {"last end inside", rect(80.2, x1 + 5), -1, 80.2, x1},
        {"no point inside", rect(between + 0.5, between + 1.25), 2, between + 0.5, between + 1.25},
        {"slanted edge", Poly{{80, -1}, {80, 1}, {110, 1}, {120, -1}}, -1, 80, 115},
        {"counter-clockwise", Poly{{90, -1}, {110, -1}, {110, 1}, {90, 1}}, 0, 0, 0},
        {"beside the line", Poly{{90, 2}, {90, 3}, {110, 3}, {110, 2}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(e.run(ls.get(), 100, 0, c.poly), 0);
        // A line fully outside must be missing from the output, not appear as a record without
        // points.
        if (c.nPt == 0) {
            EXPECT_EQ(e.out.nDet, 0);
            continue;
        }
        ASSERT_EQ(e.out.nDet, 1);
        const tRoadLineSensorDet& d = e.det[0];
        int want = c.nPt;
        // The comparisons are strict, so a ring end that is itself delivered, such as x0 with the
        // first end inside, is not counted here. The 2 added afterwards covers it, as it covers a
        // crossing.
        if (want < 0) {
            want = 0;
            for (int i = 0; i < whole.nPt; ++i)
                want += whole.pt[i][0] > c.first && whole.pt[i][0] < c.last;
            want += 2;   // the points where the line enters and leaves
        }
        EXPECT_EQ(d.nPt, want);
        EXPECT_NEAR(d.pt[0][0], c.first, 1e-9);
        EXPECT_NEAR(d.pt[d.nPt - 1][0], c.last, 1e-9);
        EXPECT_NEAR(d.pt[0][1], 0, 1e-6);
        EXPECT_NEAR(d.pt[d.nPt - 1][2], 0, 1e-6);
        for (int i = 1; i < d.nPt; ++i)
            EXPECT_GT(d.pt[i][0], d.pt[i - 1][0]);
    }
}

TEST(RoadLineSensor, OlderFormsShareTheStateAndRefuseLargerOnes)
{
    LsRoad m;
    m.marking(0, 1000, 1.5);
    m.finish();
    // This form takes no limits and fixes them at 25 lines and 10 polygon points, matching its
    // fixed-size records.
    SensorPtr ls(RoadNewLineSensor25(m.r, -1, 2, 50, 0));
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(ls->nLineMax, 25);
    EXPECT_EQ(ls->nPolyMax, 10);
    // make_unique zeroes the records, so the fields not set below, such as y and the polygon
    // point, are 0.
    auto in = std::make_unique<tRoadLineSensorIn25>();
    auto out = std::make_unique<tRoadLineSensorOut25>();
    in->nPoly = 1;
    in->x = 500;
    ASSERT_EQ(RoadLineSensorEval25(ls.get(), in.get(), out.get()), 0);
    ASSERT_EQ(out->nDet, 1);
    EXPECT_NEAR(out->det[0].pt[0][1], 1.5, 1e-6);
    in->nPoly = 2;
    EXPECT_EQ(RoadLineSensorEval25(ls.get(), in.get(), out.get()), -1);

    // The polynomial form in a sensor frame turned by 90 degrees: x' = y - 0, y' = -(x - 500).
    auto pin = std::make_unique<tRoadLineSensorPolyIn>();
    auto pout = std::make_unique<tRoadLineSensorPolyOut>();
    pin->nPoly = 1;
    pin->slopeMax = 1e9;
    pin->x = 500;
    // x is where the sensor searches, origin is where its frame lies. With the matrix below, the
    // road point (510, 1.5) differs by (10, 1.5) and becomes x' = 1.5, y' = -10.
    pin->origin[0] = 500;
    const double M[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};   // columns: the frame's axes in x, y, z
    std::copy(M, M + 9, pin->M);
    ASSERT_EQ(RoadLineSensorEvalPoly(ls.get(), pin.get(), pout.get()), 0);
    // Every point lies at x' = 1.5: the first step is steeper than any limit, one point is
    // left and the fit drops the line.
    EXPECT_EQ(pout->nDet, 0);

    // The marking seen along x: y' = 1.5 - 0 for x' from about -51 to 51.
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(I, I + 9, pin->M);
    ASSERT_EQ(RoadLineSensorEvalPoly(ls.get(), pin.get(), pout.get()), 0);
    ASSERT_EQ(pout->nDet, 1);
    const tRoadLineSensorPolyDet& p = pout->det[0];
    // One piece is enough for a straight line, so the split falls together with the end.
    EXPECT_EQ(p.nPiece, 1);
    EXPECT_NEAR(p.c[0], 1.5, 1e-6);
    EXPECT_NEAR(p.c[1], 0, 1e-6);
    EXPECT_NEAR(p.piece1[0], 1.5, 1e-6);
    // From the nearer end: the points come in whichever order, about 51 m each side.
    EXPECT_GT(std::fabs(p.xStart), 51);
    EXPECT_GT(std::fabs(p.xEnd), 51);
    EXPECT_LT(p.xStart * p.xEnd, 0);
    EXPECT_EQ(p.xSplit, p.xEnd);
    EXPECT_EQ(p.type, 1);

    // A state with more lines than the records hold is refused.
    SensorPtr big = m.sensor(2, 50, 100, 10);
    EXPECT_EQ(RoadLineSensorEval25(big.get(), in.get(), out.get()), -1);
    // With two polygon points, the call above could be refused for the polygon alone. Back at one
    // point, the sensor's 100 lines against the 25 of the records are the remaining reason.
    in->nPoly = 1;
    EXPECT_EQ(RoadLineSensorEval25(big.get(), in.get(), out.get()), -1);
}

TEST(RoadLineSensor, ASearchAtAJunctionCollectsTheLinksAround)
{
    benchgrid::Grid g = benchgrid::junctionGrid(true);
    std::vector<int> marks;
    for (int r = 0; r < benchgrid::Rows; ++r)
        for (int c = 0; c + 1 < benchgrid::Cols; ++c) {
            const auto* link = static_cast<tRoadLink*>(roadObjEntry(g.road, g.east[r][c])->Record);
            // t stays 0, so each marking lies on its link's reference line, and those of row 1 run
            // along y = 1000.
            tRoadMarkingParam p = {};
            p.sEnd = 1000;
            p.width = 0.12;
            p.lineType = 1;
            marks.push_back(RoadAddSensorObject(g.road, link->RefLine.ObjId, OT_RoadMarking, &p, -1));
        }
    ASSERT_EQ(RoadBuilderFinish(g.road), 0);
    SensorPtr ls(RoadNewLineSensor(g.road, -1, 2, 50, 0, 100, 10));
    Eval e(100);
    // At the junction of row 1, column 1: the markings of the links west and east of it.
    ASSERT_EQ(e.run(ls.get(), 1000, 1000, NoClip), 0);
    EXPECT_EQ(ls->located, 1);
    EXPECT_LE(ls->nVisited, ROAD_LS_MAX_VISITED);
    // A lower bound, as the count is not fixed here. The loop below makes sure that whatever is
    // delivered belongs to this row.
    EXPECT_GE(e.out.nDet, 2);
    for (int i = 0; i < e.out.nDet; ++i)
        for (int k = 0; k < e.det[i].nPt; ++k)
            EXPECT_NEAR(e.det[i].pt[k][1], 1000, 1e-6);
    // The grid's road is a plain pointer deleted by hand. Left to its scope, the sensor would be
    // released after its road was gone.
    ls.reset();
    RoadDelete(g.road);
}

} // namespace
