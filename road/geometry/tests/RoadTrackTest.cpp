// Track lists of barriers and markings: sampling over lane sections, the three point-list
// modes, element evaluation and the public queries with their refusals.
#include "road/geometry/roadTrack.h"

#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using roadeval::HandlePtr;
using roadtest::RoadPtr;

// Bundles a road with one link and short ways to put markings and barriers on its reference line.
// A test adds its objects, calls update and then builds or queries track lists.
struct TrackRoad {
    RoadPtr road{RoadNew()};
    // Depends on the order of the members: road has to be declared first, because r is initialised
    // from it.
    tRoad* r = road.get();
    roadeval::BuiltLink link;

    explicit TrackRoad(std::vector<tRoadSegmentParam> segs = {roadeval::segment(ST_Straight, 100)})
    {
        roadeval::LinkSpec spec;
        spec.segs = std::move(segs);
        link = roadeval::addLink(r, spec);
    }
    // The assertion leaves this function and not the test that called it, so a failed update shows
    // up as an error while the test goes on.
    void update() { ASSERT_EQ(RoadBuilderFinish(r), 0); }
    // Returns the object id, or a negative number on refusal. The count and the points matter for
    // the polyline and spline modes; their coordinates are relative to the start of the marking.
    int marking(double s0, double s1, double t = 0, int mode = 0, int n = 0,
                tRoadSensPoint* pts = nullptr, int lineType = 1)
    {
        tRoadMarkingParam p = {};
        p.sStart = s0;
        p.sEnd = s1;
        p.t = t;
        p.width = 0.12;
        p.lineType = lineType;
        p.mode = mode;
        p.nPoints = n;
        p.points = pts;
        return RoadAddSensorObject(r, link.RefLineId, OT_RoadMarking, &p, -1);
    }
    // Negative t is the right side of the line, so the default stands 5 m to the right.
    int barrier(double s0, double s1, double t = -5)
    {
        tRoadTrfBarrierParam p = {};
        p.sStart = s0;
        p.sEnd = s1;
        p.t = t;
        p.kind = 1;
        return RoadAddSensorObject(r, link.RefLineId, OT_TrfBarrier, &p, -1);
    }
    // Null until a list has been built for the object. The id must be that of a barrier or
    // marking, as the result of the lookup is used unchecked.
    tRoadTrackList* track(int id) { return roadTrackLineObj(r, id, nullptr)->Track; }
};

TEST(RoadTrack, OffsetMarkingIsSampledPerLaneSectionInterval)
{
    TrackRoad m;
    // The second lane section starts at s = 40, inside the marking from 10 to 90.
    const tRoadLaneSectionParam ls = {40};
    ASSERT_GE(RoadAddLaneSection(m.r, m.link.ObjId, &ls), 0);
    const int id = m.marking(10, 90, 1.5);
    ASSERT_GE(id, 0);
    m.update();
    ASSERT_GE(roadTrackListCreate(m.r, id, 0.5), 1);
    const tRoadTrackList* tl = m.track(id);
    ASSERT_NE(tl, nullptr);
    // The section border splits the track into at least two elements, 10 to 40 and 40 to 90.
    ASSERT_GE(tl->nElem, 2);
    const tRoadTrackElem& last = tl->elem[tl->nElem - 1];
    // Offsets are running sums, so the last offset plus the last length must give the length of
    // the list.
    EXPECT_NEAR(last.offset + last.length, tl->length, 1e-9);
    EXPECT_NEAR(tl->length, 80, 1e-5);
    EXPECT_NEAR(tl->elem[0].s0, 10, 1e-9);
    EXPECT_NEAR(last.s1, 90, 1e-9);
    EXPECT_LE(tl->elem[0].s1, 40);
    // Every point of the straight track lies at the marking's t.
    for (int e = 0; e < tl->nElem; ++e)
        for (double u = 0; u <= tl->elem[e].length; u += 0.37) {
            // The step of 0.37 does not divide the sampling distance of 0.5, so most positions
            // fall between the samples and test the curve itself.
            double xy[2];
            ASSERT_EQ(roadTrackElemEvalXY(&tl->elem[e], u, xy, nullptr, nullptr), 0);
            EXPECT_NEAR(xy[1], 1.5, 1e-6);
            EXPECT_NEAR(xy[0], tl->elem[e].s0 + u, 1e-5);
        }
    EXPECT_EQ(tl->ctlId, -1);
    EXPECT_EQ(tl->kind, ROAD_TRACK_MARKING);
    EXPECT_NEAR(tl->xMin, 10, 1e-6);
    EXPECT_NEAR(tl->xMax, 90, 1e-6);
}

TEST(RoadTrack, OffsetTrackOnAnArcHasTheOffsetArcLength)
{
    const double R = 100, deg = 90;
    TrackRoad m({roadeval::segment(ST_TurnLeft, R, deg)});
    const int id = m.barrier(0, R * M_PI / 2, -5);
    ASSERT_GE(id, 0);
    m.update();
    ASSERT_EQ(roadTrackListCreate(m.r, id, 0.5), 1);
    const tRoadTrackList* tl = m.track(id);
    // The barrier lies outside the left turn, so its radius is 100 + 5 and its length 105 * pi / 2
    // = 164.9 m, against 157.1 m on the reference line. The tolerance leaves room for the sampled
    // curve.
    EXPECT_NEAR(tl->length, (R + 5) * M_PI / 2, 2e-3);
    double xy[2], tan[2], curv = 0;
    ASSERT_EQ(roadTrackElemEvalXY(&tl->elem[0], tl->elem[0].length / 2, xy, tan, &curv), 0);
    // Curvature is that of the track and not of the road: 1 / 105 = 0.00952, positive for a left
    // turn.
    EXPECT_NEAR(curv, 1 / (R + 5), 1e-4);
    EXPECT_NEAR(std::hypot(xy[0], xy[1] - R), R + 5, 1e-3);   // centre of the turn at (0, R)
}

TEST(RoadTrack, ShortPiecesAndPolylines)
{
    TrackRoad m;
    const int shortId = m.marking(10, 10.3);
    // The two legs are 3 by 4 m, so each is 5 m long and the lengths and offsets below come out
    // exactly.
    tRoadSensPoint pts[3] = {{0, 0}, {3, 4}, {6, 0}};
    const int poly = m.marking(20, 26, 0, LK_Polyline, 3, pts);
    ASSERT_GE(shortId, 0);
    ASSERT_GE(poly, 0);
    m.update();
    ASSERT_EQ(roadTrackListCreate(m.r, shortId, 0.5), 1);
    EXPECT_EQ(m.track(shortId)->elem[0].nKnot, 3);   // 3 samples below 0.5 m

    // A polyline returns 0 here, where the offset markings return 1.
    ASSERT_EQ(roadTrackListCreate(m.r, poly, 0.5), 0);
    const tRoadTrackList* tl = m.track(poly);
    ASSERT_EQ(tl->nElem, 2);
    EXPECT_NEAR(tl->elem[0].length, 5, 1e-9);
    EXPECT_NEAR(tl->length, 10, 1e-9);
    EXPECT_NEAR(tl->elem[1].offset, 5, 1e-9);
    double xy[2];
    // Half of the first leg is (1.5, 2) from the start of the marking at x = 20, which gives
    // (21.5, 2).
    ASSERT_EQ(roadTrackElemEvalXY(&tl->elem[0], 2.5, xy, nullptr, nullptr), 0);
    EXPECT_NEAR(xy[0], 21.5, 1e-9);
    EXPECT_NEAR(xy[1], 2, 1e-9);
    EXPECT_NEAR(tl->yMax, 4, 1e-9);

    // A polyline marking left with one point loses its track list entirely.
    auto* o = roadTrackLineObj(m.r, poly, nullptr);
    // Changes the stored count directly to reach a state that still has the old track list, then
    // puts it back so that it matches the points again.
    o->M.nPoints = 1;
    EXPECT_EQ(roadTrackListCreate(m.r, poly, 0.5), -1);
    EXPECT_EQ(o->Track, nullptr);
    o->M.nPoints = 3;
}

TEST(RoadTrack, ElementEvaluationLimits)
{
    TrackRoad m;
    const int id = m.marking(10, 30);
    m.update();
    ASSERT_EQ(roadTrackListCreate(m.r, id, 0.5), 1);
    const tRoadTrackElem& e = m.track(id)->elem[0];
    double xy[2];
    // Positions may miss either end by up to 1e-9. Half of that is accepted and twice that is
    // refused.
    struct Case {
        double u;
        int rc;
    } cases[] = {{0, 0}, {-0.5e-9, 0}, {-2e-9, -1}, {e.length, 0}, {e.length + 0.5e-9, 0},
                 {e.length + 2e-9, -1}, {7.3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(roadTrackElemEvalXY(&e, c.u, xy, nullptr, nullptr), c.rc) << c.u;
    // With all fields zero, position 0 is within the length but there is no curve to evaluate.
    tRoadTrackElem empty = {};
    EXPECT_EQ(roadTrackElemEvalXY(&empty, 0, xy, nullptr, nullptr), -1);
}

TEST(RoadTrack, PublicQueriesAndTheirRefusals)
{
    TrackRoad m;
    const int id = m.barrier(10, 30, -3);   // on the lane: the evaluation needs a surface
    tRoadSensPoint pts[4] = {{0, 0}, {5, 1}, {10, 0}, {15, -1}};
    const int spl = m.marking(40, 55, 0, LK_Spline, 4, pts);
    ASSERT_GE(spl, 0);
    m.update();
    HandlePtr h(RoadNewEvalHandle(m.r, 168, 7, "track"));

    tRoadTrackEvalIn in = {0, 0, id, 0, 0};
    tRoadTrackEvalOut out;
    EXPECT_EQ(RoadEvalTrack(h.get(), &in, &out), -1);   // never built: no message
    EXPECT_EQ(m.r->nMsgs, 0);

    double total = -1;
    int n = 0;
    double* lengths = nullptr;
    // Builds the list when there is none, which is why the evaluation that failed above works
    // further down. The lengths belong to the caller, who frees them.
    ASSERT_EQ(RoadGetTrackList(m.r, id, 0, &total, &n, &lengths), 0);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(total, 20, 1e-6);
    EXPECT_NEAR(lengths[0], 20, 1e-6);
    free(lengths);
    ASSERT_EQ(RoadGetTrackList(m.r, id, 1, &total, &n, &lengths), 0);
    // Measured along the reference line the length is sEnd - sStart, with no sampling involved, so
    // the tolerance can be much tighter.
    EXPECT_NEAR(lengths[0], 20, 1e-12);
    free(lengths);

    EXPECT_EQ(RoadGetTrackList(m.r, spl, 1, &total, &n, &lengths), -1);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Getting track list - respect to reference line only valid for "
                            "tracks of type LK_Offset (object " + std::to_string(spl) + ")"));
    EXPECT_EQ(RoadGetTrackList(m.r, m.link.ObjId, 0, &total, &n, &lengths), -1);
    // An object of the wrong type gives -1, an unknown id -7.
    EXPECT_EQ(RoadGetTrackList(m.r, 999999, 0, &total, &n, &lengths), -7);
    ASSERT_EQ(RoadGetTrackList(m.r, spl, 0, &total, &n, &lengths), 0);
    // The ends are 15 m apart and the spline swings to both sides, so it has to be longer than
    // that.
    EXPECT_GT(total, 15);
    free(lengths);

    // pos 0 takes the element's start height as hint; the result lies on the surface.
    ASSERT_EQ(RoadEvalTrack(h.get(), &in, &out), 0);
    EXPECT_NEAR(out.x, 10, 1e-6);
    EXPECT_NEAR(out.y, -3, 1e-6);
    EXPECT_NEAR(out.tangent[0], 1, 1e-6);
    EXPECT_NEAR(out.lateral[1], 1, 1e-6);
    EXPECT_NEAR(out.normal[2], 1, 1e-6);
    const double len = m.track(id)->elem[0].length;
    // The position limits of the element apply here too: half of 1e-9 beyond the end still gives
    // the end point, twice 1e-9 is refused.
    in.pos = len + 0.5e-9;
    in.zHint = 0;
    EXPECT_EQ(RoadEvalTrack(h.get(), &in, &out), 0);
    EXPECT_NEAR(out.x, 30, 1e-6);
    in.pos = len + 2e-9;
    EXPECT_EQ(RoadEvalTrack(h.get(), &in, &out), -1);
    in.pos = 5;
    // The position now counts along the reference line from the start of the barrier, so 5 gives x
    // = 10 + 5.
    in.refLine = 1;
    ASSERT_EQ(RoadEvalTrack(h.get(), &in, &out), 0);
    EXPECT_NEAR(out.x, 15, 1e-9);
    EXPECT_NEAR(out.y, -3, 1e-9);
    EXPECT_EQ(out.curv, 0);
    // The list has a single element with id 0, so 1 is the first invalid value.
    in.elemId = 1;
    EXPECT_EQ(RoadEvalTrack(h.get(), &in, &out), -1);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Evaluate track - invalid value '1' for parameter 'id'"));
    in = {0, 0, spl, 0, 1};
    EXPECT_EQ(RoadEvalTrack(h.get(), &in, &out), -1);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Evaluate track - respect to reference line only valid for tracks "
                            "of type LK_Offset"));
    in.objId = m.link.ObjId;
    EXPECT_EQ(RoadEvalTrack(h.get(), &in, &out), -1);
    EXPECT_TRUE(roadtest::hasMsg(m.r, "Evaluate track - invalid object type 'Link'"));
    // A missing handle has its own code, since there is no road to take a message.
    EXPECT_EQ(RoadEvalTrack(nullptr, &in, &out), -111);
}

TEST(RoadTrack, ListsUpdateBuildsAllAndTheBuilderKeepsThemCurrent)
{
    TrackRoad m;
    const int b = m.barrier(10, 30);
    const int k = m.marking(10, 30);
    m.update();
    EXPECT_EQ(m.track(b), nullptr);
    // Builds nothing, because no earlier call has asked the road to keep tracks.
    ASSERT_EQ(roadTrackListsUpdateIfNeeded(m.r, 3), 0);
    EXPECT_EQ(m.track(b), nullptr);   // nobody asked for tracks yet
    // The value 2 selects the barriers and leaves the markings without a track. It also sets the
    // state flag that makes later builder runs keep these tracks current.
    ASSERT_EQ(roadTrackListsUpdate(m.r, 2), 0);
    ASSERT_NE(m.track(b), nullptr);
    EXPECT_EQ(m.track(k), nullptr);
    EXPECT_NE(m.r->StateFlags & ROAD_SF_BARR_TRACKS, 0u);

    // A changed barrier gets its track rebuilt by the builder, header kept.
    const tRoadTrackList* before = m.track(b);
    tRoadTrfBarrierParam p = {};
    ASSERT_EQ(RoadGetSensorObject(m.r, b, &p), 0);
    p.sEnd = 50;
    ASSERT_EQ(RoadSetSensorObject(m.r, b, &p), 0);
    m.update();
    // The same header is filled again, so a pointer to the list outlives the rebuild. The barrier
    // now runs from 10 to 50, hence the length of 40.
    EXPECT_EQ(m.track(b), before);
    EXPECT_NEAR(m.track(b)->length, 40, 1e-6);
    roadParamClear(m.r, OT_TrfBarrier, &p);
}

TEST(RoadTrack, LocalEvaluationReportsTheNearestBarrierEachSide)
{
    TrackRoad m;
    const int left = m.barrier(20, 80, 4);
    const int farLeft = m.barrier(20, 80, 6);
    const int right = m.barrier(40, 60, -5);
    ASSERT_GE(farLeft, 0);
    m.update();
    HandlePtr h(RoadNewEvalHandle(m.r, 0, 7, "local"));
    // Index 0 is the left side and index 1 the right, as seen along the direction hx. From y = 1
    // the barriers at 4, 6 and -5 are 3, 5 and 6 m away; the one at 6 is hidden by the nearer one
    // and never reported.
    struct Case {
        double x, hx;
        double dist[2];
        int ids[2];
    } cases[] = {
        {50, 1, {3, 6}, {left, right}},
        {50, -1, {6, 3}, {right, left}},
        {30, 1, {3, 0}, {left, -1}},    // the right barrier ends at 40
        {90, 1, {0, 0}, {-1, -1}},
    };
    for (const Case& c : cases) {
        // Turning the direction round swaps the two sides. A side without a barrier at this
        // position gives distance 0 and id -1, so the id has to be looked at before the distance
        // is used.
        const tRoadGeoEvalLocalIn in = {c.x, 1, 0, c.hx, 0};
        tRoadGeoEvalLocalOut out;
        ASSERT_EQ(RoadGeoEvalLocal(h.get(), &in, &out), 0);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(out.Dist[k], c.dist[k], 1e-9) << c.x << " " << c.hx << " " << k;
            EXPECT_EQ(out.LimitId[k], c.ids[k]) << c.x << " " << c.hx << " " << k;
        }
    }
}

} // namespace
