// Marker iterators along routes in both directions, their windows and refusals, their answer
// after the route is gone, and the marker lists of routes, reference lines, links and the road.
#include "road/eval/roadMarker.h"

#include "road/eval/tests/roadLookAheadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using roadahead::addPylon;
using roadahead::addSpeed;
using roadahead::addStop;
using roadahead::Straight;

// One bit per marker kind, so masks combine with |: MaskStop | MaskSpeed is 3 and asks for both
// kinds in one search.
constexpr int MaskSpeed = 1, MaskStop = 2, MaskPylon = 4;

// unique_ptr calls this only for a non-null pointer, so an iterator that was refused needs no
// check of its own.
struct IterDel {
    void operator()(tRoadMarkerIter* it) const { RoadDeleteMarkerIter(it); }
};
using IterPtr = std::unique_ptr<tRoadMarkerIter, IterDel>;

/* Every marker of one search as (object id, route s). */
std::vector<std::pair<int, double>> walk(tRoadMarkerIter* it, double from, double to)
{
    // First starts a search and Next carries it on. The loop stops at any code other than 1, so an
    // error from First looks like an empty window here; tests that care about the code call First
    // themselves.
    std::vector<std::pair<int, double>> out;
    tRoadMarkerInfo info = {};
    for (int rc = RoadMarkerIterFirst(it, from, to, &info); rc == 1;
         rc = RoadMarkerIterNext(it, &info))
        out.emplace_back(info.objId, info.s);
    return out;
}

// Eight markers on one straight, added out of order of s. The two pylons at 110 share their place,
// and back at 300 is added with -1 as its last argument, which keeps it out of the route's pylon
// lists below.
struct Marked : Straight {
    int p90 = -1, p110 = -1, p110b = -1, p500 = -1, back = -1, stop0 = -1, stop2 = -1, speed = -1;
    Marked()
    {
        p90 = addPylon(r, link.ObjId, 90);
        p110 = addPylon(r, link.ObjId, 110);
        p110b = addPylon(r, link.ObjId, 110);
        p500 = addPylon(r, link.ObjId, 500);
        back = addPylon(r, link.ObjId, 300, -1);
        stop0 = addStop(r, link.ObjId, 200, 0);
        stop2 = addStop(r, link.ObjId, 210, 2);
        speed = addSpeed(r, link.ObjId, 400, 50);
        makeRoute();
    }
};

TEST(RoadMarkerIter, WalksTheWindowInBothDirections)
{
    Marked m;
    IterPtr it(RoadNewMarkerIter(m.r, m.route, MaskPylon));
    ASSERT_NE(it, nullptr);
    /* The two markers at 110 come in the order of the path's list upward, reversed downward. */
    const tRoadPathObjList* objs = roadPathGetObjList(m.r, m.lp);
    // Equal s leaves the order of the pair at 110 open. The test therefore reads it from the
    // path's list, where the pair follows the pylon at 90, and only checks that both ids are
    // there.
    ASSERT_EQ(objs->n, 7);
    const int a = objs->Items[1].ObjId, b = objs->Items[2].ObjId;
    ASSERT_TRUE((a == m.p110 && b == m.p110b) || (a == m.p110b && b == m.p110));
    using V = std::vector<std::pair<int, double>>;
    // A from greater than to asks for a downward walk. Both bounds belong to the window, as 90 to
    // 90 still finds the pylon at 90, and bounds beyond the route's ends are accepted.
    struct Case {
        const char* what;
        double from, to;
        V want;
    } cases[] = {
        {"down from 120 to 80", 120, 80, {{b, 110}, {a, 110}, {m.p90, 90}}},
        {"up from 80 to 120", 80, 120, {{m.p90, 90}, {a, 110}, {b, 110}}},
        {"whole route from -50", -50, 5000, {{m.p90, 90}, {a, 110}, {b, 110}, {m.p500, 500}}},
        {"window ends inside the element", 100, 499, {{a, 110}, {b, 110}}},
        {"downward window ends inside", 499, 100, {{b, 110}, {a, 110}}},
        {"one point", 90, 90, {{m.p90, 90}}},
    };
    // The same iterator serves all cases, so First must drop whatever the previous walk left
    // behind.
    for (const Case& c : cases) {
        const V got = walk(it.get(), c.from, c.to);
        // The size is asserted, not just expected, because the loop below indexes both vectors by
        // got's size.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].first, c.want[k].first) << c.what << " " << k;
            EXPECT_NEAR(got[k].second, c.want[k].second, 1e-9) << c.what << " " << k;
        }
    }
    /* The search is over: Next reports nothing. */
    tRoadMarkerInfo info = {};
    EXPECT_EQ(RoadMarkerIterNext(it.get(), &info), 0);

    /* What a report holds. */
    ASSERT_EQ(RoadMarkerIterFirst(it.get(), 480, 520, &info), 1);
    EXPECT_EQ(info.kind, MK_DrvPylon);
    EXPECT_EQ(info.dirValid, 1);
    EXPECT_NEAR(info.x, 500, 1e-6);
    ASSERT_NE(info.values, nullptr);
    // The type behind values follows from kind, so this cast holds only because kind was
    // MK_DrvPylon.
    EXPECT_EQ(static_cast<tRoadMarkerValDrvPylon*>(info.values)->width, 3.0);
}

TEST(RoadMarkerIter, StopsOfMode2AreNeverReported)
{
    Marked m;
    IterPtr it(RoadNewMarkerIterByIdx(m.r, 0, MaskStop | MaskSpeed));
    ASSERT_NE(it, nullptr);
    const auto got = walk(it.get(), 0, 1000);
    // The window covers both stops and the speed marker, yet stop2 at 210 is missing. The two
    // kinds come merged by s: the stop at 200, then the speed marker at 400.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, m.stop0);
    EXPECT_EQ(got[1].first, m.speed);
}

TEST(RoadMarkerIter, RefusalsAndAGoneRoute)
{
    Marked m;
    tRoadMarkerInfo info = {};
    // A null road, an id of another object type, an unused id and a route index past the single
    // route all give no iterator.
    EXPECT_EQ(RoadNewMarkerIter(nullptr, m.route, MaskPylon), nullptr);
    EXPECT_EQ(RoadNewMarkerIter(m.r, m.link.ObjId, MaskPylon), nullptr);
    EXPECT_EQ(RoadNewMarkerIter(m.r, 1 << 30, MaskPylon), nullptr);
    EXPECT_EQ(RoadNewMarkerIterByIdx(m.r, 3, MaskPylon), nullptr);
    EXPECT_EQ(RoadMarkerIterFirst(nullptr, 0, 10, &info), 0);
    EXPECT_EQ(RoadMarkerIterNext(nullptr, &info), 0);

    const int bare = RoadAddRoute(m.r);   /* no driving path */
    IterPtr none(RoadNewMarkerIter(m.r, bare, MaskPylon));
    ASSERT_NE(none, nullptr);
    // A route without a path still gets its iterator; the error appears at the first search, and
    // as -18 rather than the 0 of an empty result.
    EXPECT_EQ(RoadMarkerIterFirst(none.get(), 0, 100, &info), -18);

    // Declared after m, so it is destroyed first, while the road still exists.
    IterPtr it(RoadNewMarkerIter(m.r, m.route, MaskPylon));
    EXPECT_EQ(RoadMarkerIterNext(it.get(), &info), 0);   /* before any search */
    ASSERT_EQ(RoadMarkerIterFirst(it.get(), 0, 1000, &info), 1);
    /* A rebuild keeps it working, a deleted marker is not reported. */
    RoadDeleteMarker(m.r, m.p110);
    ASSERT_EQ(m.update(), 0);
    // Of the four pylons 90, 110, 110 and 500, three are left.
    EXPECT_EQ(walk(it.get(), 0, 1000).size(), 3u);
    // Starts a search so that Next is in the middle of one when the route goes.
    ASSERT_EQ(RoadMarkerIterFirst(it.get(), 0, 1000, &info), 1);
    RoadRouteDelete(m.r, m.route);
    EXPECT_EQ(RoadMarkerIterNext(it.get(), &info), 0);
    EXPECT_EQ(RoadMarkerIterFirst(it.get(), 0, 1000, &info), 0);
}

TEST(RoadMarkerLists, RouteRefLineLinkAndRoad)
{
    Marked m;
    // The caller owns each returned array and releases it with free. Setting list back to null
    // afterwards lets the check after the refusals show that none of them handed out a block.
    tRoadMarkerInfo* list = nullptr;
    ASSERT_EQ(RoadGetAllMarkers(m.r, m.route, MaskPylon, &list), 4);
    EXPECT_EQ(list[3].objId, m.p500);
    EXPECT_NEAR(list[3].s, 500, 1e-9);
    free(list);
    list = nullptr;
    ASSERT_EQ(RoadGetAllMarkersByRouteIdx(m.r, 0, MaskStop, &list), 1);
    free(list);
    list = nullptr;
    /* The road and the reference-line lists take every marker of the kinds, any direction. */
    ASSERT_EQ(RoadGetAllMarkers(m.r, -1, MaskPylon, &list), 5);
    EXPECT_NEAR(list[2].s, 110, 1e-9);
    free(list);
    list = nullptr;
    // An index of -1 means the whole road. Both stops count here, while the route's list above
    // gave 1 because it drops the stop of mode 2.
    ASSERT_EQ(RoadGetAllMarkersByRouteIdx(m.r, -1, MaskStop, &list), 2);
    free(list);
    list = nullptr;
    // Five pylons, back included, and one speed marker.
    ASSERT_EQ(RoadGetRefLineMarkers(m.r, m.link.RefLineId, MaskPylon | MaskSpeed, &list), 6);
    free(list);
    list = nullptr;
    ASSERT_EQ(RoadGetLinkMarkers(m.r, m.link.ObjId, MaskSpeed, &list), 1);
    EXPECT_EQ(list[0].objId, m.speed);
    free(list);
    list = nullptr;
    ASSERT_EQ(RoadGetLinkMarkersByIdx(m.r, m.link.LinkId, MaskSpeed, &list), 1);
    free(list);
    list = nullptr;

    // The calls run while the array is being filled, before the loop compares anything. The code
    // tells what was wrong: -110 for no road, -7 for an id of the wrong type, -21 for a route
    // index and -1 for a link index.
    struct Case {
        const char* what;
        int got, want;
    } cases[] = {
        {"no road", RoadGetAllMarkers(nullptr, -1, 1, &list), -110},
        {"no such route", RoadGetAllMarkers(m.r, m.link.ObjId, 1, &list), -7},
        {"index outside", RoadGetAllMarkersByRouteIdx(m.r, 4, 1, &list), -21},
        {"no reference line", RoadGetRefLineMarkers(m.r, m.link.ObjId, 1, &list), -7},
        {"no link", RoadGetLinkMarkers(m.r, m.link.RefLineId, 1, &list), -7},
        {"link index outside", RoadGetLinkMarkersByIdx(m.r, 99, 1, &list), -1},
        {"no markers of the kind", RoadGetLinkMarkers(m.r, m.link.ObjId, 1 << 20, &list), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(m.hasMsgWith("getting all link marker"));

    roadahead::Straight plain;
    EXPECT_EQ(RoadGetAllMarkers(plain.r, 0, 1, &list), -21);   /* no routes at all */
}

TEST(RoadMarkerLists, LinkMarkerIteratorsPositionButYieldNothing)
{
    Marked m;
    tRoadMarkerIter* it = RoadNewLinkMarkerIter(m.r, MaskPylon);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->mode, 1);
    tRoadMarkerInfo info = {};
    // A marker value: it must still be 77 after all the calls below, since none of them reports
    // anything.
    info.objId = 77;
    // Before a First this iterator answers -1, where a route iterator answers 0. Once positioned
    // on a link, Next gives 0.
    EXPECT_EQ(RoadLinkMarkerIterNext(it, &info), -1);
    EXPECT_EQ(RoadLinkMarkerIterFirstByIdx(it, m.link.LinkId, 0, 0, &info), 0);
    EXPECT_EQ(RoadLinkMarkerIterNext(it, &info), 0);
    EXPECT_EQ(RoadLinkMarkerIterFirst(it, m.link.ObjId, 0, 0, &info), 0);
    EXPECT_EQ(RoadLinkMarkerIterFirst(it, m.route, 0, 0, &info), -1);
    EXPECT_EQ(RoadLinkMarkerIterFirstByIdx(it, 9, 0, 0, &info), -1);
    EXPECT_EQ(RoadLinkMarkerIterFirst(it, m.link.ObjId, 0, 0, nullptr), -1);
    EXPECT_EQ(info.objId, 77);
    // Link iterators have their own delete function, so they are not held in an IterPtr.
    RoadDeleteLinkMarkerIter(it);
    tRoadMarkerIter* moded = RoadNewLinkMarkerIterMode(m.r, MaskPylon, 3);
    EXPECT_EQ(moded->mode, 3);
    RoadDeleteLinkMarkerIter(moded);
    EXPECT_EQ(RoadNewLinkMarkerIterMode(nullptr, 1, 1), nullptr);
}

} // namespace
