// Paths, continued: the handle placed on a path (link and junction), the single-path queries,
// the public path-s, distance, in/out and driving-path queries, user paths, path widths, the
// missing junction reference line and the slot tables.
#include "road/eval/roadPath.h"

#include "road/core/roadUpd.h"
#include "road/eval/roadEval.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/tests/roadConnectTestUtil.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

using roadeval::HandlePtr;
using roadtest::RoadPtr;

/* A straight 100 m link along x with one lane of 3.5 m a side and 1 m margins. */
struct StraightRoad : ::testing::Test {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::BuiltLink link;
    int right = -1, left = -1;   // lane paths: along the line, against it

    void SetUp() override
    {
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 100)};
        spec.margin = 1;
        link = roadeval::addLink(r, spec);
        ASSERT_GE(link.ObjId, 0);
        ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        right = lanePath(1);
        left = lanePath(0);
        ASSERT_GE(right, 0);
        ASSERT_GE(left, 0);
    }
    int lanePath(int side) const
    {
        int type = -1;
        return static_cast<tRoadLane*>(roadObjGetData(r, link.LaneId[side], &type))->LanePathId;
    }
    /* A user path along the line through (s, t) nodes. */
    int userPath(std::initializer_list<std::pair<double, double>> nodes, double width = 2)
    {
        const tRoadUserPathParam prm = {1, width, width, 1, 0};
        const int id = RoadAddUserPathWithId(r, link.ObjId, &prm, -1);
        for (const auto& [s, t] : nodes) {
            const tRoadPathNodeParam n = {s, t, -999, 0, link.RefLineId};
            EXPECT_EQ(RoadGetObjectType(r, RoadAddPathNode(r, id, &n, -1)), OT_UserPathNode);
        }
        return id;
    }
    HandlePtr finishedHandle()
    {
        EXPECT_EQ(RoadBuilderFinish(r), 0);
        return HandlePtr(RoadNewEvalHandle(r, 0, 0, "test"));
    }
};

/* ---------------- Evaluation-handle steps on a link ---------------- */

TEST_F(StraightRoad, HandlePlacedOnALanePathFromAPathPositionAndFromAPoint)
{
    HandlePtr h = finishedHandle();
    h->Path = roadPathGetCommon(r, left);

    // Path s 30 with 0.5 m to the left of the path: against the line the left is -y.
    const double st[3] = {30, 0.5, 0};
    ASSERT_EQ(roadPathEvalLocate(h.get(), st, 3), 0);
    EXPECT_NEAR(h->s, 70, 1e-9);
    EXPECT_NEAR(h->x, 70, 1e-9);
    EXPECT_NEAR(h->y, 1.25, 1e-9);
    EXPECT_NEAR(h->Tangent[0], -1, 1e-9);   // the driving direction
    EXPECT_NEAR(h->PathOffset[0], 1.75, 1e-9);
    EXPECT_EQ(h->Link->ObjId, link.ObjId);

    const double p[3] = {40, 1.0, 0};
    ASSERT_EQ(roadPathEvalLocate(h.get(), p, 2), 0);
    EXPECT_NEAR(h->PathS, 60, 1e-6);
    EXPECT_NEAR(h->PathT, 0.75, 1e-6);

    // The lateral step alone at a link position of the handle.
    h->s = 25;
    h->t = 2.0;
    ASSERT_EQ(roadPathEvalLateral(h.get()), 0);
    EXPECT_NEAR(h->PathS, 75, 1e-9);
    EXPECT_NEAR(h->PathT, -0.25, 1e-9);

    // Beyond the path's end the position belongs to the next path; off the road is nowhere.
    const double beyond[3] = {100.5, 0, 0}, offRoad[3] = {30, -4, 0};
    EXPECT_EQ(roadPathEvalLocate(h.get(), beyond, 3), -1);
    EXPECT_EQ(roadPathEvalLocate(h.get(), offRoad, 3), -1);
}

TEST_F(StraightRoad, UserPathLateralPositionFollowsItsNodeHint)
{
    const int up = userPath({{10, -1}, {50, -1}, {90, 1}});
    HandlePtr h = finishedHandle();
    ASSERT_TRUE(roadObjIsValid(r, up));
    h->Path = roadPathGetCommon(r, up);
    h->s = 70;
    h->t = 0.5;
    ASSERT_EQ(roadPathEvalLateral(h.get()), 0);
    EXPECT_EQ(h->PathPieceIdx[0], 1);
    EXPECT_NEAR(h->PathS, 60, 1e-9);
    h->s = 20;   // back in the first interval: the hint moves with it
    ASSERT_EQ(roadPathEvalLateral(h.get()), 0);
    EXPECT_EQ(h->PathPieceIdx[0], 0);
    double tp = 0;
    ASSERT_EQ(roadPathGetLateralT(r, up, 20, nullptr, &tp, nullptr), 0);
    EXPECT_NEAR(h->PathT, 0.5 - tp, 1e-12);
    EXPECT_NEAR(h->PathOffset[0], tp, 1e-12);
    h->s = 95;   // beyond the last node
    EXPECT_EQ(roadPathEvalLateral(h.get()), -1);
}

/* The handle's kept border record gives a lane path's lateral t and slope to the bit as the
 * lookup does: inside records, at and around the s where the lookup's rule changes (record
 * borders, section ends), outside the section, NaN, on another path and after a new finish. */
TEST_F(StraightRoad, KeptLateralTIsTheLookupsToTheBit)
{
    tRoadNodeParam n{};
    n.Slope = ROAD_NODE_UNSET;
    n.Interp = NI_Linear;
    for (const auto& [s, w] : {std::pair{30.0, 5.0}, {60.0, 3.5}}) {
        n.s = s;
        n.Value = w;
        ASSERT_GE(RoadAddLaneWidth(r, link.LaneId[1], &n, -1, -1), 0);
    }
    HandlePtr h = finishedHandle();
    int type = -1;
    const auto* lane = static_cast<tRoadLane*>(roadObjGetData(r, link.LaneId[1], &type));
    ASSERT_GE(roadLaneGetSection(r, lane)->BorderRecs.Count, 4);   // records from 0, 30, 60

    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    auto check = [&](int path, double s) {
        double t0 = -7, m0 = -7, t1 = -7, m1 = -7;
        const int rv0 = roadPathGetLateralT(r, path, s, nullptr, &t0, &m0);
        const int rv1 = roadEvalPathLateralT(h.get(), path, s, nullptr, &t1, &m1);
        EXPECT_EQ(rv1, rv0) << path << " s " << s;
        if (rv0 == 0) {
            EXPECT_TRUE(same(t1, t0) && same(m1, m0))
                << path << " s " << s << ": " << t1 << " " << m1 << " for " << t0 << " " << m0;
        }
        return t0;
    };
    const double nan = std::nan("");
    for (const double s : {10.0, 29.9999, 30 - 2e-6, 30 - 5e-7, 30 - 1e-9, 30.0, 30 + 1e-10,
                           30 + 5e-7, 30 + 2e-6, 45.0, 59.999999, 60.0, 75.0, 15.0, 0.0, 1e-10,
                           5e-10, 2e-6, 100.0, 100 - 1e-10, 100 - 2e-6, 99.9999, -1e-10, -1.0,
                           100.5, nan, 45.0, 45.0, 44.0})
        check(right, s);
    for (const int path : {right, left, right, left})
        check(path, 45);

    // A changed width is a new finish: the kept record of the last one is not taken.
    const double before = check(right, 45);
    n.s = 45;
    n.Value = 4.0;
    ASSERT_GE(RoadAddLaneWidth(r, link.LaneId[1], &n, -1, -1), 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    EXPECT_NE(check(right, 45), before);
    check(right, 46);
}

/* ---------------- Single-path queries ---------------- */

TEST_F(StraightRoad, BasePointDistancesAndClassificationOfPoints)
{
    double xy[2], dir[2];
    ASSERT_EQ(roadPathBasePointAt(r, left, 10, 0, xy, dir), 0);
    EXPECT_NEAR(xy[0], 90, 1e-9);
    EXPECT_NEAR(xy[1], 0, 1e-9);
    EXPECT_NEAR(dir[0], 1, 1e-9);   // the base line's own direction
    EXPECT_EQ(roadPathBasePointAt(r, left, 101, 0, xy, dir), -1);

    const double p[2] = {30, 1.5};
    double d = 0;
    ASSERT_EQ(roadPathDistFromEnd(r, left, p, 0, &d), 0);
    EXPECT_NEAR(d, 70, 1e-6);
    ASSERT_EQ(roadPathDistFromEnd(r, left, p, 1, &d), 0);
    EXPECT_NEAR(d, 30, 1e-6);
    EXPECT_EQ(roadPathDistFromEnd(r, left, p, 2, &d), -1);
    const double outside[2] = {103, 1.5};
    EXPECT_EQ(roadPathDistFromEnd(r, left, outside, 0, &d), -1);
    EXPECT_EQ(roadPathDistFromEnd(r, link.ObjId, p, 0, &d), -1);

    // Mode 1 with a margin: near the start (x 99.7 for the left path) snaps to 0 from the start.
    int ref = 0;
    double s = -1;
    const double nearStart[2] = {99.7, 1.75};
    ASSERT_EQ(roadPathDistInfoAtXY(r, left, 1, 0.5, nearStart, &ref, &s), 0);
    EXPECT_EQ(ref, 0);
    EXPECT_NEAR(s, 0, 1e-12);
    ASSERT_EQ(roadPathDistInfoAt(r, right, 1, 0.5, 99.8, &ref, &s), 0);
    EXPECT_EQ(ref, 1);
    EXPECT_NEAR(s, 0, 1e-12);
    ref = 1;
    ASSERT_EQ(roadPathDistInfoAt(r, left, 0, 0, 30, &ref, &s), 0);
    EXPECT_NEAR(s, 30, 1e-12);

    const int empty = userPath({});
    EXPECT_EQ(roadPathDistInfoAt(r, empty, 0, 0, 30, &ref, &s), -1);
}

TEST_F(StraightRoad, PathSOfAPointAndItsFailures)
{
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    double xy[2] = {30, -2}, dir[2], slope = 1;
    EXPECT_NEAR(RoadGetPathS(r, right, 0, xy, dir, &slope), 30, 1e-6);
    EXPECT_NEAR(xy[1], -1.75, 1e-9);   // moved onto the path
    EXPECT_NEAR(dir[0], 1, 1e-9);
    EXPECT_NEAR(slope, 0, 1e-12);
    xy[1] = -2;
    EXPECT_NEAR(RoadGetPathS(r, right, 1, xy, dir, &slope), 70, 1e-6);

    // Beside the end of the path: no s, with the message unless the road is being edited.
    const int before = r->nMsgs;
    double beside[2] = {101, -1.75};
    EXPECT_EQ(RoadGetPathS(r, right, 0, beside, dir, &slope), -22);
    EXPECT_TRUE(roadtest::hasMsg(r, "Getting path s - failed to calculate s"));
    EXPECT_EQ(r->nMsgs, before + 1);
    r->StateFlags |= ROAD_SF_EDIT;
    EXPECT_EQ(RoadGetPathS(r, right, 0, beside, dir, &slope), -22);
    EXPECT_EQ(r->nMsgs, before + 1);
    r->StateFlags &= ~ROAD_SF_EDIT;
    EXPECT_EQ(RoadGetPathS(r, 99999, 0, xy, dir, &slope), -7);

    // Snapping to the nearer end within the margin; which 1 chooses the end itself.
    struct {
        double x;
        int which, stateIn;
        int rc;
        double s;
        int stateOut;
    } const cases[] = {
        {99.8, 1, 0, 0, 0, 1}, {0.3, 1, 1, 0, 0, 0}, {40, 1, 0, 0, 40, 0},
        {40, 0, 1, 0, 60, 1},  {40, 0, 2, -1, 0, 2}, {40, 2, 0, -1, 0, 0},
    };
    for (const auto& c : cases) {
        double p[2] = {c.x, -1.75}, s = -1;
        int state = c.stateIn;
        EXPECT_EQ(RoadGetPathSExt(r, right, c.which, 0.5, p, dir, &slope, &s, &state), c.rc)
            << c.x << " which " << c.which;
        if (c.rc != 0)
            continue;
        EXPECT_NEAR(s, c.s, 1e-6) << c.x;
        EXPECT_EQ(state, c.stateOut) << c.x;
        EXPECT_NEAR(p[0], state == 0 ? s : 100 - s, 1e-6) << c.x;   // moved onto the path
    }
}

TEST_F(StraightRoad, DistancesToTheJunctionEntries)
{
    double back = 0, ahead = 0;
    // Against the line at the middle of the link: as far back as ahead.
    ASSERT_EQ(RoadGetPathDistances(r, left, 50, &back, &ahead), 0);
    EXPECT_NEAR(back, 50, 1e-9);
    EXPECT_NEAR(ahead, 50, 1e-9);
    ASSERT_EQ(RoadGetPathDistances(r, left, 20, &back, nullptr), 0);
    EXPECT_NEAR(back, 20, 1e-9);
    ASSERT_EQ(RoadGetPathDistances(r, right, 20, nullptr, &ahead), 0);
    EXPECT_NEAR(ahead, 80, 1e-9);
    EXPECT_EQ(RoadGetPathDistances(r, right, 100.5, &back, &ahead), -22);
    EXPECT_EQ(RoadGetPathDistances(r, link.ObjId, 10, &back, &ahead), -1);
    EXPECT_EQ(RoadGetPathDistances(r, -5, 10, &back, &ahead), -7);
}

/* ---------------- In and out paths, driving paths ---------------- */

struct FreeArrays {
    int* ids = nullptr;
    double* s = nullptr;
    ~FreeArrays()
    {
        std::free(ids);
        std::free(s);
    }
};

TEST_F(StraightRoad, InAndOutPathsLeaveOutPositionsNotGiven)
{
    tRoadPath* p = roadPathGetCommon(r, right);
    tRoadPath* q = roadPathGetCommon(r, left);
    tRoadPathConn succ[2] = {{q, -1}, {q, 12.5}};
    tRoadPathConn pred[2] = {{q, 3}, {q, 2e9}};
    p->Succ = {2, succ};
    p->Pred = {2, pred};
    {
        FreeArrays out, in;
        EXPECT_EQ(RoadGetPathOutPaths(r, right, &out.ids, &out.s), 1);
        ASSERT_NE(out.ids, nullptr);
        EXPECT_EQ(out.ids[0], left);
        EXPECT_EQ(out.s[0], 12.5);
        EXPECT_EQ(RoadGetPathInPaths(r, right, &in.ids, &in.s), 1);
        EXPECT_EQ(in.s[0], 3);
    }
    p->Succ = p->Pred = {0, nullptr};

    FreeArrays none;
    EXPECT_EQ(RoadGetPathOutPaths(r, right, &none.ids, &none.s), 0);
    EXPECT_EQ(none.ids, nullptr);
    EXPECT_EQ(RoadGetPathInPaths(r, link.ObjId, &none.ids, &none.s), 0);
    EXPECT_EQ(RoadGetPathOutPaths(r, 99999, &none.ids, &none.s), -1);
    EXPECT_TRUE(roadtest::hasMsg(r, "Getting possible out paths - failed"));
    EXPECT_EQ(RoadGetPathInPaths(r, 99999, &none.ids, &none.s), -1);
    EXPECT_TRUE(roadtest::hasMsg(r, "Getting possible in paths - failed"));
}

/* A route with an empty driving path under it, as the routes will make them. */
struct DrvPathRoad : StraightRoad {
    int route = -1, drv = -1;
    tRoadDrvPath dp{};
    int routeRecord = 0;

    void SetUp() override
    {
        StraightRoad::SetUp();
        route = roadObjAdd(r, -1, OT_Route, &routeRecord, -1);
        drv = roadObjAdd(r, route, OT_DrvPath, &dp, -1);
        dp.ObjId = drv;
        ASSERT_GE(drv, 0);
    }
    void TearDown() override { std::free(dp.Elems); }
};

TEST_F(DrvPathRoad, PathsAppendedInOrderAndListed)
{
    EXPECT_EQ(RoadAddPathToDrvPath(r, drv, right), 0);
    const int up = userPath({{10, -1}, {90, -1}});
    EXPECT_EQ(RoadAddPathToDrvPath(r, drv, up), 0);
    ASSERT_EQ(dp.nElems, 2);
    EXPECT_EQ(dp.Elems[1].Path, roadPathGetCommon(r, up));
    EXPECT_EQ(dp.Elems[1].PathS0, 0);
    dp.Elems[1].s0 = 80;   // as the driving-path update would set it: used backwards
    dp.Elems[1].s1 = 5;

    int* ids = nullptr;
    double *s0 = nullptr, *s1 = nullptr;
    ASSERT_EQ(RoadGetDrvPathList(r, drv, &ids, &s0, &s1), 2);
    EXPECT_EQ(ids[0], right);
    EXPECT_EQ(ids[1], up);
    EXPECT_EQ(s0[1], 80);
    EXPECT_EQ(s1[1], 5);
    std::free(ids);
    std::free(s0);
    std::free(s1);

    // Out paths of the last element's path, in paths of the first one's.
    tRoadPath* p = roadPathGetCommon(r, right);
    tRoadPath* u = roadPathGetCommon(r, up);
    tRoadPathConn succ[2] = {{p, -1}, {p, 40}};
    tRoadPathConn pred[1] = {{u, 0}};
    u->Succ = {2, succ};
    p->Pred = {1, pred};
    FreeArrays out, in;
    EXPECT_EQ(RoadGetDrvPathOutPaths(r, drv, &out.ids, &out.s), 1);
    EXPECT_EQ(out.s[0], 40);
    EXPECT_EQ(RoadGetDrvPathInPaths(r, drv, &in.ids, &in.s), 1);
    EXPECT_EQ(in.ids[0], up);
    u->Succ = p->Pred = {0, nullptr};
    FreeArrays none;
    EXPECT_EQ(RoadGetDrvPathOutPaths(r, right, &none.ids, &none.s), -7);
}

TEST_F(DrvPathRoad, WrongTypesAndAFailedGrowthKeepTheElements)
{
    ASSERT_EQ(RoadAddPathToDrvPath(r, drv, right), 0);
    tRoadDrvPathElem* const elems = dp.Elems;

    // A driving path is no path of its own.
    EXPECT_EQ(roadPathGetCommon(r, drv), nullptr);
    int dir = 0;
    EXPECT_EQ(roadPathGetDir(r, drv, &dir), -1);
    EXPECT_EQ(roadPathGetLength(r, drv, 0), -1);

    EXPECT_EQ(RoadAddPathToDrvPath(r, drv, link.LaneId[1]), -1);
    EXPECT_TRUE(roadtest::hasMsg(r, "Adding path to driving path - invalid path object type '101'"));
    EXPECT_EQ(RoadAddPathToDrvPath(r, right, left), -7);
    EXPECT_EQ(RoadAddPathToDrvPath(r, drv, 99999), -7);
    EXPECT_EQ(dp.nElems, 1);

    // An element array that cannot grow any further.
    dp.nElems = INT_MAX / static_cast<int>(sizeof(tRoadDrvPathElem));
    EXPECT_EQ(RoadAddPathToDrvPath(r, drv, left), -4);
    EXPECT_EQ(dp.Elems, elems);
    EXPECT_EQ(dp.nElems, INT_MAX / static_cast<int>(sizeof(tRoadDrvPathElem)));
    dp.nElems = 1;
    EXPECT_EQ(dp.Elems[0].Path, roadPathGetCommon(r, right));

    FreeArrays none;
    double* s1 = nullptr;
    dp.nElems = 0;
    EXPECT_EQ(RoadGetDrvPathList(r, drv, &none.ids, &none.s, &s1), 0);
    EXPECT_EQ(RoadGetDrvPathOutPaths(r, drv, &none.ids, &none.s), 0);
    dp.nElems = 1;
}

TEST_F(DrvPathRoad, TheOlderRouteModelRefusesEveryPathQuery)
{
    r->ModelFlags |= ROAD_MF_OLD_ROUTES;
    int* ids = nullptr;
    double *a = nullptr, *b = nullptr, xy[2] = {30, -1.75}, dir[2], slope = 0, s = 0;
    int state = 0;
    EXPECT_EQ(RoadAddPathToDrvPath(r, drv, right), -1);
    EXPECT_EQ(RoadGetDrvPathList(r, drv, &ids, &a, &b), -1);
    EXPECT_EQ(RoadGetPathOutPaths(r, right, &ids, &a), -1);
    EXPECT_EQ(RoadGetPathInPaths(r, right, &ids, &a), -1);
    EXPECT_EQ(RoadGetDrvPathOutPaths(r, drv, &ids, &a), -1);
    EXPECT_EQ(RoadGetDrvPathInPaths(r, drv, &ids, &a), -1);
    EXPECT_EQ(RoadGetPathS(r, right, 0, xy, dir, &slope), -1);
    EXPECT_EQ(RoadGetPathSExt(r, right, 0, 0, xy, dir, &slope, &s, &state), -1);
    EXPECT_EQ(RoadGetPathDistances(r, right, 10, &s, &s), -1);
    EXPECT_EQ(dp.nElems, 0);
    r->ModelFlags &= ~ROAD_MF_OLD_ROUTES;
}

/* ---------------- User paths, widths, tables ---------------- */

TEST_F(StraightRoad, UserPathsNeedTwoNodes)
{
    const int one = userPath({{20, 0}});
    const int none = userPath({});
    const int two = userPath({{20, 0}, {60, 2}}, -1);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_FALSE(roadObjIsValid(r, one));
    EXPECT_EQ(roadPathGetLength(r, one, 0), 0);
    double xy[2], dir[2];
    EXPECT_EQ(roadUserPathPointAt(r, none, 0, 0, xy, dir, nullptr, nullptr), -1);

    ASSERT_TRUE(roadObjIsValid(r, two));
    EXPECT_NEAR(roadPathGetLength(r, two, 0), 40, 1e-9);
    const tRoadPath* p = roadPathGetCommon(r, two);
    EXPECT_NEAR(p->StartPoint[0], 20, 1e-9);
    EXPECT_NEAR(p->EndPoint[1], 2, 1e-9);
    EXPECT_EQ(roadPathGetWidth(r, two, 10), -1);   // no width anywhere
    EXPECT_EQ(roadPathGetWidth(r, two, 30), -1);
}

TEST(RoadUserPath, HeightsAtItsEndsInPathDirection)
{
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::LinkSpec spec;
    spec.segs = {roadeval::segment(ST_Straight, 100)};
    spec.elevation = {{0, 0}, {100, 10}};
    const roadeval::BuiltLink l = roadeval::addLink(r, spec);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const tRoadUserPathParam prm = {1, -1, -1, 0, 0};   // against the line
    const int id = RoadAddUserPathWithId(r, l.ObjId, &prm, -1);
    for (const double s : {20.0, 60.0}) {
        const tRoadPathNodeParam n = {s, 1, -999, 0, l.RefLineId};
        ASSERT_GE(RoadAddPathNode(r, id, &n, -1), 0);
    }
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    ASSERT_TRUE(roadObjIsValid(r, id));
    EXPECT_NEAR(roadPathGetHeight(r, id, 0), 6, 1e-9);
    EXPECT_NEAR(roadPathGetHeight(r, id, 1), 2, 1e-9);
    EXPECT_NEAR(roadPathGetCommon(r, id)->StartPoint[0], 60, 1e-9);
}

TEST_F(StraightRoad, SlotTablesGrowByDoublingAndReuseEmptySlots)
{
    const tRoadLink* l = r->Links.Slots[link.LinkId];
    int ids[9];
    for (int i = 0; i < 8; ++i)
        ids[i] = userPath({});
    EXPECT_EQ(l->nUserPaths, 8);
    EXPECT_EQ(l->nUserPathSlots, 16);   // the 8th made 8 slots too few
    roadPathDelete(r, ids[3]);
    EXPECT_EQ(RoadGetObjectType(r, ids[3]), -1);
    ids[8] = userPath({});
    EXPECT_EQ(roadUserPathOf(r, ids[8])->Slot, 3);
    EXPECT_EQ(l->nUserPaths, 8);
}

/* ---------------- Junction connection paths ---------------- */

/* Three links of one lane a side out of a junction with arms at 0, 90 and 180 degrees. */
struct TJunction : ::testing::Test {
    roadtest::ConnectRoad c;
    tRoad* r = c.r;
    int j = -1;
    int arms[3] = {-1, -1, -1};

    void build(bool refLines = true)
    {
        if (!refLines)
            r->StateFlags |= ROAD_SF_NO_AUTO_JREFS;
        j = c.junction(0, 0, 0);
        for (int i = 0; i < 3; ++i)
            arms[i] = c.arm(j, 90.0 * i);
        for (int i = 0; i < 3; ++i) {
            roadeval::LinkSpec spec;
            spec.headingDeg = 90.0 * i;
            spec.segs = {roadeval::segment(ST_Straight, 60)};
            const roadeval::BuiltLink l = roadeval::addLink(r, spec);
            ASSERT_GE(l.ObjId, 0);
            ASSERT_EQ(RoadConnectLinkToJunctionArm(r, arms[i], l.ObjId, 0, 0), 0);
            links[i] = l;
        }
        ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    }
    int lanePath(int arm, int side) const
    {
        int type = -1;
        return static_cast<tRoadLane*>(roadObjGetData(r, links[arm].LaneId[side], &type))
            ->LanePathId;
    }
    /* From the lane running into the junction on arm a to the one running out on arm b. */
    int conPath(int a, int b, int wantedId = -1)
    {
        const tRoadConPathParam p = {0, 0, 1, -1, -1, 1, 0, lanePath(a, 0), lanePath(b, 1), 31};
        return RoadAddConPathWithId(r, j, 1, &p, -1, wantedId);
    }
    roadeval::BuiltLink links[3];
};

TEST_F(TJunction, InAndOutPathsThroughTheJunction)
{
    build();
    roadJunctionAutoConPaths(r, j);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // Right-hand traffic: the left lane of a link leaving the junction runs into it.
    const int in0 = lanePath(0, 0), out2 = lanePath(2, 1);
    const double len = roadPathGetLength(r, in0, 0);

    FreeArrays out;
    ASSERT_EQ(RoadGetPathOutPaths(r, in0, &out.ids, &out.s), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(RoadGetObjectType(r, out.ids[k]), OT_ConPath);
        EXPECT_EQ(roadConPathOf(r, out.ids[k])->StartPathId, in0);
        EXPECT_NEAR(out.s[k], len, 1e-9);   // they leave at its end
    }
    FreeArrays in;
    ASSERT_EQ(RoadGetPathInPaths(r, out2, &in.ids, &in.s), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(roadConPathOf(r, in.ids[k])->EndPathId, out2);
        EXPECT_NEAR(in.s[k], 0, 1e-9);
    }

    // A driving path ending on the incoming lane goes on where its out paths go.
    int routeRecord = 0;
    tRoadDrvPath dp{};
    const int route = roadObjAdd(r, -1, OT_Route, &routeRecord, -1);
    const int drv = roadObjAdd(r, route, OT_DrvPath, &dp, -1);
    ASSERT_EQ(RoadAddPathToDrvPath(r, drv, in0), 0);
    FreeArrays next, prev;
    EXPECT_EQ(RoadGetDrvPathOutPaths(r, drv, &next.ids, &next.s), 2);
    EXPECT_EQ(next.ids[0], out.ids[0]);
    EXPECT_EQ(RoadGetDrvPathInPaths(r, drv, &prev.ids, &prev.s), 0);
    std::free(dp.Elems);
}

TEST_F(TJunction, ConversionsScaleByExtentOverLength)
{
    build();
    const int id = conPath(0, 2);
    ASSERT_GE(id, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    ASSERT_TRUE(roadObjIsValid(r, id));
    tRoadConPath* cp = roadConPathOf(r, id);
    const double extent = cp->Path.Extent, length = cp->Path.Length;
    double back = 0, ahead = 0, refS = 0;
    ASSERT_EQ(RoadGetPathDistances(r, id, 0.25 * length, &back, &ahead), 0);
    EXPECT_NEAR(back, 0.25 * length, 1e-9);
    EXPECT_NEAR(back + ahead, length, 1e-9);

    // An own curve of 25 m over 20 m of base line.
    cp->Path.Extent = 20;
    cp->Path.Length = 25;
    cp->sStart = 0;
    cp->sEnd = 20;
    cp->Path.Dir = 1;
    ASSERT_EQ(roadPathSToRefS(r, id, 10, 0, &refS), 0);
    EXPECT_NEAR(refS, 8, 1e-12);
    int ref = 0;
    double s = 0;
    ASSERT_EQ(roadPathDistInfoAt(r, id, 0, 0, 8, &ref, &s), 0);
    EXPECT_NEAR(s, 10, 1e-12);
    cp->Path.Extent = extent;
    cp->Path.Length = length;
}

TEST_F(TJunction, HandlePlacedOnAJunctionConnectionPath)
{
    build();
    const int id = conPath(0, 2);
    ASSERT_GE(id, 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    ASSERT_TRUE(roadObjIsValid(r, id));
    const tRoadConPath* cp = roadConPathOf(r, id);
    HandlePtr h(RoadNewEvalHandle(r, 0, 0, "test"));
    h->Path = roadPathGetCommon(r, id);

    // Half-way along its own curve, on the curve.
    const double half = 0.5 * cp->Path.Length;
    const double st[3] = {half, 0, 0};
    ASSERT_EQ(roadConPathEvalPoint(h.get(), st, 3), 0);
    EXPECT_NE(h->Junction, nullptr);
    EXPECT_NEAR(h->PathS, half, 1e-9);
    double xy[2], dir[2];
    ASSERT_EQ(roadPathPointAt(r, id, half, 0, xy, dir, nullptr, nullptr), 0);
    EXPECT_NEAR(h->x, xy[0], 1e-9);
    EXPECT_NEAR(h->y, xy[1], 1e-9);
    EXPECT_NEAR(h->Tangent[0], dir[0], 1e-6);
    EXPECT_NEAR(h->Tangent[1], dir[1], 1e-6);

    // The same point found again by projection, a little to the side of the curve.
    const double p[3] = {xy[0] - 0.3 * dir[1], xy[1] + 0.3 * dir[0], 0};
    ASSERT_EQ(roadConPathEvalPoint(h.get(), p, 2), 0);
    EXPECT_NEAR(h->PathS, half, 1e-5);
    EXPECT_NEAR(h->PathT, 0.3, 1e-5);
    h->PathS = 0;
    ASSERT_EQ(roadConPathEvalST(h.get()), 0);
    EXPECT_NEAR(h->PathS, half, 1e-5);

    // A lane path is not placed on a junction, nor a junction path on a link.
    h->Path = roadPathGetCommon(r, lanePath(0, 1));
    EXPECT_EQ(roadConPathEvalPoint(h.get(), st, 3), -1);
    h->Path = roadPathGetCommon(r, id);
    EXPECT_EQ(roadPathEvalLocate(h.get(), st, 3), -1);
}

TEST_F(TJunction, PathWidthsAreCheckedAndPlacedByTheirReference)
{
    build();
    const int id = conPath(0, 1);
    ASSERT_GE(id, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const double len = roadPathGetLength(r, id, 0);
    ASSERT_GT(len, 2);

    tRoadNodeParam n = {1, 3, -999, -999, -999, 1, 1};
    const int node = RoadAddPathWidth(r, id, &n, -1);
    ASSERT_GE(node, 0);
    const tRoadNodeList& widths = roadConPathOf(r, id)->Widths;
    bool found = false;
    for (int i = 0; i < widths.Count; ++i)
        found = found || (widths.Items[i]->Id == node &&
                           std::fabs(widths.Items[i]->s - (len - 1)) < 1e-9);
    EXPECT_TRUE(found);

    n.sRefKind = 0;
    n.Value = -1e-8;
    EXPECT_GE(RoadAddPathWidth(r, id, &n, -1), 0);
    n.Value = -2e-8;
    EXPECT_EQ(RoadAddPathWidth(r, id, &n, -1), -1);
    n.Value = 1;
    n.s = len + 1;
    EXPECT_EQ(RoadAddPathWidth(r, id, &n, -1), -1);
    n.s = 1;
    n.sRefKind = 2;
    EXPECT_EQ(RoadAddPathWidth(r, id, &n, -1), -1);
}

TEST_F(TJunction, MissingJunctionReferenceLineLeavesNoObject)
{
    build(false);
    const int before = r->nObjs;
    const int wanted = 5000;
    EXPECT_EQ(conPath(0, 1, wanted), -1);
    const std::string msg = r->nMsgs > 0 ? r->Msgs[r->nMsgs - 1].Text : "";
    EXPECT_EQ(msg.rfind("Adding connection path - missing junction (object ", 0), 0u) << msg;
    EXPECT_EQ(RoadGetObjectType(r, wanted), -1);
    EXPECT_EQ(r->nObjs, before);
    EXPECT_EQ(c.junc(j)->nConPaths, 0);
}

} // namespace
