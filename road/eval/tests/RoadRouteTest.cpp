// Routes: the route list with its main route, slots and names; the route update over a chain of
// links and junctions (elements, passages, length, loop, the cut at unconnected paths); the
// link and junction lists; routes made from link lists; and what deleting paths and links does to
// the routes that use them.
#include "road/eval/roadRoute.h"

#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/eval/tests/roadRouteTestUtil.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using roadroute::Chain;

// Owns one malloc'd block that a list query handed out and frees it when the scope ends, also when
// a failing ASSERT returns early. Keep one holder per block: a copy would free the same pointer
// again. Freeing null does nothing, so a holder that was never filled is harmless.
struct FreeLater {
    void* p = nullptr;
    ~FreeLater() { std::free(p); }
};

/* ---------------- Route list ---------------- */

TEST(RoadRouteList, MainRouteSlotsAndQueriesOfRoutesNotYetUpdated)
{
    roadtest::RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    EXPECT_EQ(RoadGetMainRoute(r), -1);
    const int a = RoadAddRoute(r), b = RoadAddRoute(r), c = RoadAddRoute(r);
    ASSERT_GE(c, 0);
    EXPECT_EQ(RoadGetMainRoute(r), a);   // the only route when added
    EXPECT_EQ(RoadGetNRoutes(r), 3);
    EXPECT_EQ(roadObjIsRoute(r, b), 1);
    EXPECT_EQ(roadObjIsRoute(r, 99999), 0);

    // b sat in slot 1, between a and c. Its deletion opens that slot without moving c, so d gets
    // index 1 and not 3. Indices of living routes thus stay valid over a deletion.
    RoadRouteDelete(r, b);
    const int d = RoadAddRoute(r);
    EXPECT_EQ(RoadGetRouteIdx(r, d), 1);   // the first free slot
    EXPECT_EQ(RoadGetRouteObjId(r, 1), d);
    EXPECT_EQ(RoadGetRouteIdx(r, 99999), -7);

    RoadRouteDelete(r, a);
    EXPECT_EQ(RoadGetMainRoute(r), -1);   // others remain, none becomes main
    EXPECT_EQ(RoadGetRouteObjId(r, 0), -1);
    EXPECT_EQ(RoadSetMainRoute(r, c), 0);
    EXPECT_EQ(RoadGetMainRoute(r), c);
    EXPECT_EQ(RoadSetMainRoute(r, 99999), -7);

    FreeLater ids;
    int* out = nullptr;
    // The ids come in slot order, not by age: slot 0 is empty and left out, d is in slot 1 and c
    // in slot 2, so the newer d comes first. Position in this array is therefore not the route
    // index.
    ASSERT_EQ(RoadGetRouteObjIds(r, &out), 2);
    ids.p = out;
    EXPECT_EQ(out[0], d);
    EXPECT_EQ(out[1], c);

    // Never updated: no elements yet; a route without loop leaves the outputs alone.
    ASSERT_GE(RoadRouteAddDrvPath(r, c, -1), 0);
    // A route takes one driving path; the second request on c is refused with -1.
    EXPECT_EQ(RoadRouteAddDrvPath(r, c, -1), -1);
    EXPECT_EQ(RoadRouteGetNLinks(r, RoadGetRouteIdx(r, c)), -21);
    EXPECT_EQ(RoadRouteGetNLinksById(r, c), -21);
    // 7 and 8 are marks to show that nothing was written. The return value 0 is the only sign of a
    // missing loop, so a caller has to test it before reading the outputs.
    double ls = 7, ll = 8;
    EXPECT_EQ(RoadRouteGetLoop(r, c, &ls, &ll), 0);
    EXPECT_EQ(ls, 7);
    EXPECT_EQ(ll, 8);
    // The error depends on the way in: an index without a route gives -1, an unknown id gives -21.
    EXPECT_EQ(RoadRouteGetLoopByIdx(r, 5, &ls, &ll), -1);
    EXPECT_EQ(RoadRouteGetLoop(r, 99999, &ls, &ll), -21);
    EXPECT_EQ(RoadRouteUpdate(r, c), -21);   // an empty driving path
    EXPECT_EQ(RoadRouteGetDrvPathObjId(r, d), -1);
    EXPECT_EQ(RoadRouteGetLength(r, 99999), -21);
}

TEST(RoadRouteList, NamesAreUniqueAndNullIsRefused)
{
    roadtest::RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    const int a = RoadAddRoute(r), b = RoadAddRoute(r);
    EXPECT_EQ(RoadRouteSetName(r, a, "north"), 0);
    EXPECT_EQ(RoadRouteSetName(r, a, "north"), 0);   // its own name again
    // Index 1 is b, as the two routes filled slots 0 and 1 in the order they were added.
    EXPECT_EQ(RoadRouteSetNameByIdx(r, 1, "south"), 0);
    EXPECT_LT(RoadRouteSetName(r, b, "north"), 0);
    const std::string want =
        "Setting route name failed - 'north' already in use by route " + std::to_string(a);
    // The refusal has to be the newest message, and it names the route that holds the name, a, not
    // the one being renamed.
    EXPECT_EQ(std::string(r->Msgs[r->nMsgs - 1].Text), want);
    EXPECT_STREQ(RoadRouteGetName(r, b), "south");
    // A refused null must leave the old name in place; the lookups of "north" below depend on it.
    EXPECT_EQ(RoadRouteSetName(r, a, nullptr), -1);
    EXPECT_EQ(RoadRouteSetNameByIdx(r, 0, nullptr), -1);
    EXPECT_STREQ(RoadRouteGetName(r, a), "north");
    EXPECT_EQ(RoadGetRouteIdxByName(r, "south"), 1);
    EXPECT_EQ(RoadGetRouteObjIdByName(r, "north"), a);
    EXPECT_EQ(RoadGetRouteObjIdByName(r, nullptr), -1);
    EXPECT_STREQ(RoadGetRouteNameByIdx(r, 0), "north");
    EXPECT_EQ(RoadRouteSetName(r, 99999, "x"), -1);
    EXPECT_EQ(RoadRouteSetName(nullptr, a, "x"), -110);
}

/* ---------------- Route update ---------------- */

TEST(RoadRouteUpdate, ThreeLinksTwoJunctionsGiveThreeElementsWithPassages)
{
    Chain c;
    const int route = c.route({c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]});
    ASSERT_EQ(RoadRouteUpdate(c.r, route), 0);
    const tRoadRoute* rt = roadRouteOf(c.r, route);
    ASSERT_EQ(rt->nElems, 3);
    EXPECT_EQ(RoadRouteGetNLinksById(c.r, route), 3);
    EXPECT_EQ(RoadRouteGetNJunctionsById(c.r, route), 2);
    double sum = 0;
    // The route length has to equal the sum over the five driving path elements, connection paths
    // included. The second check gets the same total from the geometry: three links of 100 plus
    // both connection paths.
    for (int i = 0; i < rt->DrvPath->nElems; ++i)
        sum += rt->DrvPath->Elems[i].RefLength;
    const double cpExtent[2] = {roadPathGetCommon(c.r, c.cp[0])->Extent,
                                roadPathGetCommon(c.r, c.cp[1])->Extent};
    EXPECT_NEAR(rt->Length, sum, 1e-9);
    EXPECT_NEAR(rt->Length, 300 + cpExtent[0] + cpExtent[1], 1e-6);
    EXPECT_EQ(rt->LoopElem, -1);
    // Five paths fold into three elements: each link takes the junction passage behind it along.
    // Pass->s is measured from the element's start, so the passage begins at 100 and the element
    // ends at 100 plus the connection path's extent.
    for (int k = 0; k < 2; ++k) {
        const tRoadRouteLinkElem& e = rt->Elems[k];
        ASSERT_NE(e.Pass, nullptr);
        EXPECT_NEAR(e.Pass->s, 100, 1e-6);   // the link part's length
        EXPECT_EQ(e.Pass->Junction, c.junc(k));
        EXPECT_NEAR(e.Length, 100 + cpExtent[k], 1e-6);
        EXPECT_EQ(e.Link, c.link(k));
        EXPECT_EQ(rt->Elems[k + 1].EntryArm, c.link(k)->End[1].ArmObjId);
    }
    // Nothing follows the last link, so its Pass is null and must be tested before use. In the
    // same way the first element has no arm it was entered by.
    EXPECT_EQ(rt->Elems[2].Pass, nullptr);
    EXPECT_EQ(rt->Elems[0].EntryArm, -1);
    EXPECT_NEAR(rt->Elems[2].s0, 200 + cpExtent[0] + cpExtent[1], 1e-6);

    // Straight-line s: before the first passage as it is; past it the chord counts.
    double out = 0;
    // 10.7 lies on the first link, before its passage at 100, so both measures agree. The second
    // position lies behind two passages, where only the offset from the element's start carries
    // over: sChord0 + 5 against s0 + 5.
    EXPECT_EQ(RoadRouteSToChordS(c.r, route, 10.7, &out), 0);
    EXPECT_DOUBLE_EQ(out, 10.7);
    EXPECT_EQ(RoadRouteSToChordS(c.r, route, rt->Elems[2].s0 + 5, &out), 0);
    EXPECT_NEAR(out, rt->Elems[2].sChord0 + 5, 1e-9);
    double back = 0;
    EXPECT_EQ(RoadRouteChordSToS(c.r, route, out, &back), 0);
    EXPECT_NEAR(back, rt->Elems[2].s0 + 5, 1e-9);
    // A position beyond the end is refused, not clamped to the route's length.
    EXPECT_EQ(RoadRouteSToChordS(c.r, route, rt->Length + 1, &out), -21);

    // Link and junction lists.
    tRoadRouteLinkInfo* links = nullptr;
    ASSERT_EQ(RoadRouteGetLinkListById(c.r, route, &links), 3);
    FreeLater fl{links};
    // A link's span leaves out the passage behind it: s1 is s0 + 100, although the element is
    // longer by the connection path.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(links[k].Along, 1);
        EXPECT_EQ(links[k].LinkObjId, c.links[k]);
        EXPECT_NEAR(links[k].s0, rt->Elems[k].s0, 1e-9);
        EXPECT_NEAR(links[k].s1, rt->Elems[k].s0 + 100, 1e-6);
        EXPECT_EQ(links[k].RefLineLength, c.link(k)->RefLine.Length);
    }
    tRoadRouteJuncInfo* juncs = nullptr;
    ASSERT_EQ(RoadRouteGetJunctionListById(c.r, route, &juncs), 2);
    FreeLater fj{juncs};
    EXPECT_EQ(juncs[0].JuncObjId, c.juncs[0]);
    EXPECT_EQ(juncs[0].nArms, 2);
    EXPECT_EQ(juncs[0].ArmLinkId[0], c.link(0)->LinkId);
    EXPECT_EQ(juncs[0].ArmAngle[1], 0);
    EXPECT_EQ(juncs[0].EntryLinkId, c.link(0)->LinkId);
    EXPECT_EQ(juncs[0].ExitLinkId, c.link(1)->LinkId);
    EXPECT_EQ(juncs[0].ExitArm, -1);
    // The junction list takes its arm from End[].Arm, while the route elements hold
    // End[].ArmObjId. The two fields are not interchangeable.
    EXPECT_EQ(juncs[1].EntryArm, c.link(1)->End[1].Arm);
}

TEST(RoadRouteUpdate, OneElementPartOfALinkListsTheWholeLink)
{
    Chain c;
    // The path covers s 30 to 80 of a link of 100, so the route has length 50 and starts 30 into
    // the link.
    const int up = c.userPath(c.links[0], {{30, 0}, {80, 0}});
    const int route = c.route({up});
    ASSERT_EQ(RoadRouteUpdate(c.r, route), 0);
    EXPECT_NEAR(RoadRouteGetLength(c.r, route), 50, 1e-9);
    EXPECT_NEAR(roadRouteOf(c.r, route)->StartOffset, 30, 1e-9);
    tRoadRouteLinkInfo* links = nullptr;
    ASSERT_EQ(RoadRouteGetLinkList(c.r, RoadGetRouteIdx(c.r, route), &links), 1);
    FreeLater fl{links};
    // The span is that of the whole link in route s: it starts at 0 - 30 = -30 and ends at 100 -
    // 30 = 70. A negative s0 and an s1 beyond the route's length of 50 are both valid here.
    EXPECT_NEAR(links[0].s0, -30, 1e-9);
    EXPECT_NEAR(links[0].s1, 70, 1e-9);
}

TEST(RoadRouteUpdate, PathsMeetingEndToStartCloseTheLoop)
{
    roadroute::Ring ring;
    const int route = ring.route();
    ASSERT_EQ(RoadRouteUpdate(ring.r, route), 0);
    double loopS = -1, loopLength = -1;
    ASSERT_EQ(RoadRouteGetLoop(ring.r, route, &loopS, &loopLength), 1);
    // The loop begins at the route's start, so its length is the whole route, 100 pi or about
    // 314.16.
    EXPECT_EQ(loopS, 0);
    EXPECT_NEAR(loopLength, RoadRouteGetLength(ring.r, route), 1e-9);
    EXPECT_NEAR(loopLength, 100 * M_PI, 1e-6);
    // The same on the next update.
    ASSERT_EQ(RoadRouteUpdate(ring.r, route), 0);
    ASSERT_EQ(RoadRouteGetLoopByIdx(ring.r, 0, &loopS, &loopLength), 1);
    EXPECT_NEAR(loopLength, 100 * M_PI, 1e-6);
}

TEST(RoadRouteUpdate, UnconnectedPathsCutTheDrivingPathAndTheTotalsFollow)
{
    Chain c;
    c.r->StateFlags |= ROAD_SF_EDIT;   // cut warnings are given while editing
    const int route = c.route({c.lp[0], c.lp[2], c.lp[1]});
    RoadRouteSetName(c.r, route, "cut");
    // A cut is no error: the update still returns 0, and a caller learns of it from the element
    // count or the message.
    ASSERT_EQ(RoadRouteUpdate(c.r, route), 0);
    const tRoadRoute* rt = roadRouteOf(c.r, route);
    // lp[0] does not lead to lp[2], so everything from there on goes, lp[1] included. The totals
    // must shrink to the 100 of the one path left, not stay at 300 for all three.
    EXPECT_EQ(rt->DrvPath->nElems, 1);
    EXPECT_EQ(rt->nElems, 1);
    EXPECT_NEAR(rt->Length, 100, 1e-9);
    EXPECT_NEAR(rt->DrvPath->RefLength, 100, 1e-9);
    // The message names both sides of the gap: the last path kept, lp[0], and the first one
    // removed, lp[2].
    EXPECT_TRUE(c.hasMsg("Update route 'cut' (" + std::to_string(route) +
                         ") - removed all paths after lanepath " + std::to_string(c.lp[0]) +
                         " from driving path beginning with lanepath " + std::to_string(c.lp[2])));

    // A cut before a path whose lengths were already counted: the first path lists the second as
    // no successor while the second still names the first as predecessor.
    const int route2 = c.route({c.lp[0], c.cp[0], c.lp[1]});
    ASSERT_EQ(RoadRouteUpdate(c.r, route2), 0);
    tRoadPath* cp = roadPathGetCommon(c.r, c.cp[0]);
    // Only the successor entry of the connection path is taken out; the predecessor entry of lp[1]
    // stays, which makes the two sides disagree.
    ASSERT_EQ(roadPathConnRemove(c.r, c.lp[1], &cp->Succ), 0);
    tRoadDrvPath* dp = roadRouteOf(c.r, route2)->DrvPath;
    ASSERT_EQ(roadDrvPathUpdate(c.r, dp->ObjId), 0);
    // lp[1] is dropped and two elements remain. Both totals must be the sums over these two,
    // without what lp[1] had added.
    ASSERT_EQ(dp->nElems, 2);
    EXPECT_NEAR(dp->RefLength, dp->Elems[0].RefLength + dp->Elems[1].RefLength, 1e-12);
    EXPECT_NEAR(dp->Length, dp->Elems[0].Length + dp->Elems[1].Length, 1e-12);
}

TEST(RoadDrvPath, LookupAndInsert)
{
    // The lookup needs only the element starts, lengths and the total, so a path built by hand
    // without a road will do.
    tRoadDrvPathElem e[3] = {};
    const double starts[3] = {0, 10, 10};   // the middle element has length 0
    const double lengths[3] = {10, 0, 5};
    for (int i = 0; i < 3; ++i) {
        e[i].RouteS0 = starts[i];
        e[i].RefLength = lengths[i];
    }
    tRoadDrvPath dp = {};
    dp.nElems = 3;
    dp.Elems = e;
    dp.RefLength = 15;
    // Two elements start at 10; the later one wins, so 10 gives index 2 and the empty element 1 is
    // passed over, while 10 - 2e-9 is still element 0. At both ends of the path 0.5e-9 outside is
    // accepted and 2e-9 outside gives -1. The end itself, 15, belongs to the last element.
    struct Case {
        double s;
        int want;
    } cases[] = {{-2e-9, -1}, {-0.5e-9, 0}, {5, 0}, {10, 2}, {10 - 2e-9, 0}, {15, 2},
                 {15 + 0.5e-9, 2}, {15 + 2e-9, -1}};
    for (const Case& k : cases)
        EXPECT_EQ(roadDrvPathFindElem(&dp, k.s), k.want) << k.s;
    EXPECT_EQ(roadDrvPathGetElemAt(&dp, 11), &e[2]);
    EXPECT_EQ(roadDrvPathFindElem(nullptr, 0), -1);
    // The compare gives -1 for s before the element, 0 inside and 1 from its end on. For element
    // 2, which spans 10 to 15, the end counts as past it, although the lookup above still answers
    // 2 there.
    EXPECT_EQ(roadDrvPathElemCmp(3, &e[2]), -1);
    EXPECT_EQ(roadDrvPathElemCmp(12, &e[2]), 0);
    EXPECT_EQ(roadDrvPathElemCmp(15, &e[2]), 1);

    Chain c;
    // The insert allocates and grows the array from null and 0; the caller owns it and releases it
    // with free.
    tRoadDrvPathElem* elems = nullptr;
    int n = 0;
    ASSERT_EQ(roadDrvPathInsertElem(c.r, c.lp[0], 1, &elems, &n), 0);
    ASSERT_EQ(roadDrvPathInsertElem(c.r, c.lp[1], 2, &elems, &n), 0);
    // lp[0] is in the array already, so no third element appears; its PathS0 is overwritten
    // instead, from 1 to 3.
    ASSERT_EQ(roadDrvPathInsertElem(c.r, c.lp[0], 3, &elems, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(elems[0].PathS0, 3);
    EXPECT_EQ(elems[1].Path, roadPathGetCommon(c.r, c.lp[1]));
    std::free(elems);
}

TEST(RoadRouteUpdate, RoutesFromLinkListsFollowTheDrivingSide)
{
    Chain c;
    tRoadRouteLinkInfo info[3] = {};
    for (int k = 0; k < 3; ++k) {
        info[k].Along = 1;
        info[k].LinkObjId = c.links[k];
    }
    // The list has no count: a null pointer ends it, so it must be there.
    tRoadRouteLinkInfo* const list[] = {&info[0], &info[1], &info[2], nullptr};
    const int route = RoadAddRouteFromLinkList(c.r, 0, list);
    ASSERT_GE(route, 0);
    EXPECT_STREQ(RoadRouteGetName(c.r, route), ("Route_" + std::to_string(route)).c_str());
    const tRoadRoute* rt = roadRouteOf(c.r, route);
    // Three links give five paths, because the connection paths between them are found and put in
    // by the call.
    ASSERT_EQ(rt->DrvPath->nElems, 5);
    const int want[5] = {c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rt->DrvPath->Elems[i].Path->ObjId, want[i]) << i;
    // No RoadRouteUpdate was called here: a route made from a link list comes back already
    // updated, with its elements in place.
    EXPECT_EQ(rt->Valid, 1);
    EXPECT_EQ(rt->nElems, 3);

    // Against the links: the left lanes, from the last link back to the first.
    tRoadRouteLinkInfo back[3] = {};
    // Along stays 0 from the zero initialisation, which means against the link's direction. The
    // order is turned too: k = 0 takes links[2].
    for (int k = 0; k < 3; ++k)
        back[k].LinkObjId = c.links[2 - k];
    tRoadRouteLinkInfo* const list2[] = {&back[0], &back[1], &back[2], nullptr};
    const int route2 = RoadAddRouteFromLinkList(c.r, 0, list2);
    ASSERT_GE(route2, 0);
    const tRoadRoute* rt2 = roadRouteOf(c.r, route2);
    ASSERT_EQ(rt2->nElems, 3);
    EXPECT_EQ(rt2->Elems[0].Dir, -1);
    EXPECT_EQ(rt2->DrvPath->Elems[0].Path->ObjId, c.lpLeft[2]);

    const int before = RoadGetNRoutes(c.r);
    tRoadRouteLinkInfo bad = {};
    // A junction's id in place of a link's makes the list unusable. The equal route count
    // afterwards shows that no half-made route stays behind.
    bad.LinkObjId = c.juncs[0];
    tRoadRouteLinkInfo* const list3[] = {&bad, nullptr};
    EXPECT_EQ(RoadAddRouteFromLinkList(c.r, 0, list3), -1);
    EXPECT_EQ(RoadGetNRoutes(c.r), before);
    EXPECT_EQ(RoadAddRouteFromLinkList(c.r, 0, nullptr), -1);
}

/* ---------------- Deleting what routes use ---------------- */

TEST(RoadRouteUpdate, DeletingPathsAndLinksThatRoutesUse)
{
    Chain c;
    const int route = c.route({c.lp[0], c.cp[0], c.lp[1], c.cp[1], c.lp[2]});
    RoadRouteSetName(c.r, route, "main");
    ASSERT_EQ(RoadRouteUpdate(c.r, route), 0);

    // The public deletion refuses and names the route; nothing goes.
    RoadDeleteConPath(c.r, c.cp[1]);
    EXPECT_TRUE(c.hasMsg(
        "Deleting connection path ignored - path is part of route 'main': delete route first"));
    // The refusal is seen by its effect: the message is there and the path can still be looked up.
    EXPECT_NE(roadPathGetCommon(c.r, c.cp[1]), nullptr);

    // Forced, a path inside the route leaves it with a warning; the route stays.
    ASSERT_EQ(roadConPathDelete(c.r, c.cp[1], 1), 0);
    EXPECT_TRUE(roadObjIsRoute(c.r, route));
    // Only the deleted path leaves the list. lp[2] stays in it, though nothing joins it to lp[1]
    // any more, so four elements are left and the warning is due.
    EXPECT_EQ(roadRouteOf(c.r, route)->DrvPath->nElems, 4);
    EXPECT_TRUE(c.hasMsg("Deleting conpath " + std::to_string(c.cp[1]) + " - driving path " +
                         std::to_string(roadRouteOf(c.r, route)->DrvPath->ObjId) +
                         " of route 'main' might not work anymore"));

    // Forced, the first path takes the route with it.
    roadDeleteLanePath(c.r, c.lp[0]);
    EXPECT_FALSE(roadObjIsRoute(c.r, route));
    EXPECT_TRUE(c.hasMsg("Deleting lanepath " + std::to_string(c.lp[0]) +
                         " - caused also the deleting of route 'main'"));

    // A link deleted takes every route that passes it, not only those starting there.
    const int passing = c.route({c.lp[1]});
    // lp[1] and lp[2] outlived the deleted route, so new routes can be built on them.
    const int other = c.route({c.lp[2]});
    // Both routes are updated before the link goes, since a route has no link elements until its
    // first update.
    ASSERT_EQ(RoadRouteUpdate(c.r, passing), 0);
    ASSERT_EQ(RoadRouteUpdate(c.r, other), 0);
    RoadDeleteLink(c.r, c.links[1]);
    EXPECT_FALSE(roadObjIsRoute(c.r, passing));
    // This route lies on the third link alone and does not touch the deleted one, so it must
    // survive.
    EXPECT_TRUE(roadObjIsRoute(c.r, other));
}

} // namespace
