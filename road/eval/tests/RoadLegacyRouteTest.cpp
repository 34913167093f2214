// The older route model: building routes from links (directions, passages, loop, finalisation
// and its automatic path nodes), rebuilding and reversing, deleting, and the queries.
#include "road/eval/roadLegacyRoute.h"

#include "road/eval/roadMarker.h"
#include "road/eval/tests/roadLegacyRouteTestUtil.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using roadlegacy::LegacyChain;
using roadlegacy::Loop;
using roadlegacy::rec;

tRoadLegacyRouteElem* elem(tRoad* r, int route, int i)
{
    return roadLegacyRouteElem(rec(r, route), i);
}

/* ---------------- Building ---------------- */

TEST(RoadLegacyRoute, OneLinkWithBothEndsAtOneJunctionLoopsOntoItself)
{
    Loop f;
    tRoad* r = f.r;
    const int id = roadlegacy::route(r, {{f.link, 0}}, false);
    const int idx = RoadGetRouteIdx(r, id);
    EXPECT_EQ(RoadRouteGetNLinks(r, idx), -21);   // not finalized yet
    EXPECT_EQ(RoadRouteUpdate(r, id), 0);
    EXPECT_EQ(RoadRouteGetNLinks(r, idx), 1);
    EXPECT_EQ(RoadRouteGetNJunctions(r, idx), 0);

    double loopS = -1, loopLen = -1;
    EXPECT_EQ(RoadRouteGetLoop(r, id, &loopS, &loopLen), 1);
    EXPECT_EQ(rec(r, id)->LoopElem, 0);
    EXPECT_DOUBLE_EQ(loopS, 0);
    EXPECT_DOUBLE_EQ(loopLen, RoadRouteGetLength(r, id));

    // The loop passage crosses the junction from the north arm back to the east arm.
    const tRoadLegacyRouteElem* e = elem(r, id, 0);
    EXPECT_NE(e->Junction, nullptr);
    EXPECT_NEAR(e->Passage.ds, std::hypot(10.0, 10.0), 1e-6);
    EXPECT_NEAR(RoadRouteGetLength(r, id), roadLegacyElemLinkLen(e) + e->Passage.ds, 1e-9);
}

TEST(RoadLegacyRoute, ChainElementsPassagesAndLinkList)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int id = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}, {f.links[2], 0}});
    EXPECT_EQ(RoadRouteGetNLinksById(r, id), 3);
    EXPECT_EQ(RoadRouteGetNJunctionsById(r, id), 2);
    EXPECT_EQ(RoadRouteGetLoop(r, id, nullptr, nullptr), 0);

    // Link borders lie where each link enters its junction; the passages bridge the gap.
    double s = 0;
    for (int k = 0; k < 3; ++k) {
        const tRoadLegacyRouteElem* e = elem(r, id, k);
        EXPECT_EQ(e->Forward, 1);
        EXPECT_NEAR(e->Head.s, s, 1e-9) << k;
        EXPECT_NEAR(roadLegacyElemLinkLen(e), f.part(k), 1e-9);
        if (k < 2) {
            EXPECT_EQ(e->Junction, f.junc(k));
            // Straight links on one line: the passage is the straight chord between the borders
            // (10 m before and after the junction centre).
            const double x1 = 100 + 120.0 * k;
            EXPECT_NEAR(e->Passage.ds, 20, 1e-9);
            EXPECT_NEAR(e->Passage.x[0], x1, 1e-9);
            EXPECT_NEAR(e->Passage.x[1], 1.0, 1e-9);   // unit speed along sigma
            EXPECT_NEAR(e->Passage.y[0], 0, 1e-9);
        } else {
            EXPECT_EQ(e->Junction, nullptr);
        }
        s += roadLegacyElemLinkLen(e) + e->Passage.ds;
    }
    EXPECT_NEAR(RoadRouteGetLength(r, id), s, 1e-9);

    tRoadRouteLinkInfo* list = nullptr;
    ASSERT_EQ(RoadRouteGetLinkList(r, RoadGetRouteIdx(r, id), &list), 3);
    EXPECT_EQ(list[1].LinkObjId, f.links[1]);
    EXPECT_EQ(list[1].Junc[0], f.junc(0)->JuncId);
    EXPECT_EQ(list[1].Junc[1], f.junc(1)->JuncId);
    EXPECT_NEAR(list[1].s1 - list[1].s0, f.part(1), 1e-9);
    std::free(list);

    tRoadRouteJuncInfo* jl = nullptr;
    ASSERT_EQ(RoadRouteGetJunctionList(r, RoadGetRouteIdx(r, id), &jl), 2);
    EXPECT_EQ(jl[0].JuncObjId, f.juncs[0]);
    EXPECT_EQ(jl[0].nArms, 2);
    EXPECT_EQ(jl[0].EntryLinkId, f.link(0)->LinkId);
    EXPECT_EQ(jl[0].ExitLinkId, f.link(1)->LinkId);
    EXPECT_EQ(jl[1].ExitLinkId, f.link(2)->LinkId);
    std::free(jl);
}

TEST(RoadLegacyRoute, AppendErrorsLeaveTheElements)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int id = roadlegacy::route(r, {{f.links[0], 0}});
    // A link sharing no junction with the route's exit.
    EXPECT_EQ(RoadRouteAddLink(r, id, f.links[2], 0), -21);
    EXPECT_EQ(rec(r, id)->Elems.Count, 1);   // finalisation withdrawn: no end node
    EXPECT_EQ(rec(r, id)->Finalized, 0);
    EXPECT_EQ(RoadRouteGetNLinksById(r, id), -21);

    // Only a link that is no link object gives the message.
    EXPECT_EQ(RoadRouteAddLink(r, id, f.juncs[0], 0), -12);
    EXPECT_TRUE(roadlegacy::hasMsgStart(r, "Adding link (object "));
    EXPECT_EQ(RoadRouteAddLink(r, 99999, f.links[1], 0), -21);
}

TEST(RoadLegacyRoute, DirectionsFollowTheSharedJunctions)
{
    LegacyChain f;
    tRoad* r = f.r;
    // Starting on the middle link towards the first: the first element is turned to leave its
    // link at junction 0, the second runs against link 0.
    const int back = roadlegacy::route(r, {{f.links[1], 0}, {f.links[0], 0}});
    EXPECT_EQ(elem(r, back, 0)->Forward, 0);
    EXPECT_EQ(elem(r, back, 1)->Forward, 0);
    EXPECT_EQ(elem(r, back, 0)->Junction, f.junc(0));

    // With two elements the first keeps its direction; the third must connect at its exit.
    const int fwd = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 1}});
    EXPECT_EQ(elem(r, fwd, 0)->Forward, 1);
    EXPECT_EQ(elem(r, fwd, 1)->Forward, 1);   // entered at its start: the flag does not choose
    EXPECT_EQ(RoadRouteAddLink(r, fwd, f.links[2], 0), 0);
    EXPECT_EQ(RoadRouteGetNLinksById(r, fwd), 3);   // finalized again
}

TEST(RoadLegacyRoute, ReverseTurnsOrderAndDirections)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int id = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}, {f.links[2], 0}});
    const double len = RoadRouteGetLength(r, id);
    EXPECT_EQ(roadLegacyRouteReverse(r, id), 0);
    EXPECT_EQ(RoadRouteGetNLinksById(r, id), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(elem(r, id, k)->Link, f.link(2 - k));
        EXPECT_EQ(elem(r, id, k)->Forward, 0);
    }
    EXPECT_NEAR(RoadRouteGetLength(r, id), len, 1e-9);

    const int one = roadlegacy::route(r, {{f.links[1], 0}});
    EXPECT_EQ(roadLegacyRouteReverse(r, one), 0);
    EXPECT_EQ(elem(r, one, 0)->Forward, 0);
}

/* ---------------- Paths ---------------- */

TEST(RoadLegacyRoute, GivenPathNodesGetAutomaticNeighboursAndSmoothCubics)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int id = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}}, false);
    // Offsets alone (lane code 0): 1 m left from s 20 on the first link, 2 m right at 30 on the
    // second.
    EXPECT_EQ(roadLegacyRouteSetEntry(r, id, 0, 20, 0, 1.0), 0);
    EXPECT_EQ(roadLegacyRouteSetEntry(r, id, 1, 30, 0, -2.0), 0);
    EXPECT_EQ(roadLegacyRouteSetEntry(r, id, 2, 30, 0, -2.0), -21);
    EXPECT_EQ(RoadRouteUpdate(r, id), 0);

    const tRoadLegacyRouteElem* e0 = elem(r, id, 0);
    const tRoadLegacyRouteElem* e1 = elem(r, id, 1);
    ASSERT_EQ(e0->Path.Count, 3);   // 0 (added), 20 (given), element end (added)
    EXPECT_DOUBLE_EQ(roadLegacyPathNode(e0, 0)->GivenS, -1.0);
    EXPECT_NEAR(roadLegacyPathNode(e0, 2)->Head.s, e0->Head.ds, 1e-9);
    // The node at the end of an element with a passage takes the next element's start value.
    EXPECT_DOUBLE_EQ(roadLegacyPathNode(e0, 2)->Offset, -2.0);

    struct Case { double s, t; };
    const double s1 = e1->Head.s;
    // The second element starts at its own added node (offset 0) and, without a loop, ends
    // with the last node's lane code and offset 0.
    const Case cases[] = {{0, 0},         {20, 1.0},      {s1 - 1e-7, -2.0},
                          {s1, 0},        {s1 + 30, -2.0}, {RoadRouteGetLength(r, id), 0}};
    for (const Case& c : cases) {
        double t = 99;
        EXPECT_EQ(roadLegacyRouteGetPathT(r, id, c.s, &t), 0) << c.s;
        EXPECT_NEAR(t, c.t, 1e-6) << c.s;
    }
    // Between nodes the Hermite cubic with zero end slopes: the midpoint is the mean.
    double t = 0;
    EXPECT_EQ(roadLegacyRouteGetPathT(r, id, 10, &t), 0);
    EXPECT_NEAR(t, 0.5, 1e-9);
    EXPECT_EQ(roadLegacyRouteGetPathT(r, id, -1, &t), -21);

    // A new entry withdraws the finalisation and drops the added nodes.
    EXPECT_EQ(roadLegacyRouteSetEntry(r, id, 0, 40, 0, 0.5), 0);
    EXPECT_EQ(rec(r, id)->Finalized, 0);
    EXPECT_EQ(e0->Path.Count, 2);
}

TEST(RoadLegacyRoute, BuildForADrivingSideKeepsTheLaneOnThatSide)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int id = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}, {f.links[2], 0}});
    EXPECT_EQ(roadLegacyRouteBuild(r, id, -1), 0);
    EXPECT_EQ(RoadRouteGetNLinksById(r, id), 3);
    // One 3.5 m lane a side: right-hand traffic follows the centre of the right lane.
    for (double s : {1.0, 50.0, 150.0, RoadRouteGetLength(r, id) - 1}) {
        double t = 0;
        ASSERT_EQ(roadLegacyRouteGetPathT(r, id, s, &t), 0) << s;
        if (s < 80 || s > 130) {
            EXPECT_NEAR(t, -1.75, 1e-6) << s;
        }
    }
    // Left-hand traffic against the links: the link's right lane, which is the left one now.
    const int back = roadlegacy::route(r, {{f.links[1], 0}, {f.links[0], 0}});
    EXPECT_EQ(roadLegacyRouteBuild(r, back, 1), 0);
    double t = 0;
    ASSERT_EQ(roadLegacyRouteGetPathT(r, back, 40, &t), 0);
    EXPECT_NEAR(t, 1.75, 1e-6);
}

/* Adds a second right lane (3.5 m, a driving lane) to every lane section of link k. */
void addRightLane(const LegacyChain& f, int k)
{
    const tRoadLaneParam lane = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    for (const tRoadLaneSection* s = f.link(k)->FirstLaneSection; s != nullptr; s = s->Next)
        EXPECT_GE(RoadAddLane(f.r, s->ObjId, 1, &lane, -1), 0);
}

double pathT(tRoad* r, int route, double s)
{
    double t = 0;
    EXPECT_EQ(roadLegacyRouteGetPathT(r, route, s, &t), 0) << s;
    return t;
}

TEST(RoadLegacyRoute, StraightThroughJunctionsCarryTheLaneOver)
{
    // Right-hand traffic, lane centres -1.75 (inner) and -5.25 (outer). Route s = x.
    struct Case {
        int kind;          // of junction 0 (x = 110)
        double before;     // path t at the end of link 0 (two lanes; link 1 has one)
    };
    for (const Case& c : {Case{0, -5.25}, Case{JK_Straight, -1.75}}) {
        LegacyChain f(false);
        tRoad* r = f.r;
        addRightLane(f, 0);
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        f.junc(0)->Kind = c.kind;
        const int id = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}});
        ASSERT_EQ(roadLegacyRouteBuild(r, id, -1), 0);
        // Beyond a straight-through junction the path does not move out further than the
        // lane that goes on; elsewhere it keeps to the outermost lane.
        EXPECT_NEAR(pathT(r, id, 100 - 0.01), c.before, 1e-6) << c.kind;
        EXPECT_NEAR(pathT(r, id, 170), -1.75, 1e-6) << c.kind;
    }
    // Right after one the lane the route came in on is kept on sections that end close to
    // the junction (here 30 m into a 100 m link), the outer lane taken only further on.
    for (const Case& c : {Case{0, -5.25}, Case{JK_Straight, -1.75}}) {
        LegacyChain f(false);
        tRoad* r = f.r;
        for (double s0 : {20.0, 40.0}) {   // link s; the link part starts at link s 10
            const tRoadLaneSectionParam lsp = {s0};
            EXPECT_GE(RoadAddLaneSection(r, f.links[1], &lsp), 0);
        }
        addRightLane(f, 1);
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        f.junc(0)->Kind = c.kind;
        const int id = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}, {f.links[2], 0}});
        ASSERT_EQ(roadLegacyRouteBuild(r, id, -1), 0);
        EXPECT_NEAR(pathT(r, id, 120 + 10.01), c.before, 1e-6) << c.kind;
        EXPECT_NEAR(pathT(r, id, 120 + 30.01), -5.25, 1e-6) << c.kind;
    }
}

TEST(RoadLegacyRoute, LaneChangesBeforeAnEndingLaneTakeHalfTheLength)
{
    // Link 1 (its part from link s 10 to 110) has two right lanes up to link s 80, one from
    // there: the change into the inner lane is complete half a link part (50 m) after the
    // previous node, not 70 m in where the section starts.
    LegacyChain f(false);
    tRoad* r = f.r;
    const tRoadLaneSectionParam lsp = {80};
    const int sec2 = RoadAddLaneSection(r, f.links[1], &lsp);
    ASSERT_GE(sec2, 0);
    const tRoadLaneParam lane = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    EXPECT_GE(RoadAddLane(r, f.link(1)->FirstLaneSection->ObjId, 1, &lane, -1), 0);
    EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const int id = roadlegacy::route(r, {{f.links[1], 0}, {f.links[2], 0}});
    ASSERT_EQ(roadLegacyRouteBuild(r, id, -1), 0);
    const tRoadLegacyRouteElem* e = elem(r, id, 0);
    ASSERT_GE(e->Path.Count, 2);
    EXPECT_NEAR(roadLegacyPathNode(e, 0)->Head.s, 0, 1e-9);
    EXPECT_NEAR(roadLegacyPathNode(e, 1)->Head.s, 0.5 * (100 + 0.02), 1e-9);
    EXPECT_NEAR(pathT(r, id, 0), -5.25, 1e-6);
    EXPECT_NEAR(pathT(r, id, 0.5 * (100 + 0.02)), -1.75, 1e-6);
}

TEST(RoadLegacyRoute, PassageTangentsReshapeOnlyRealPassages)
{
    Loop f;
    tRoad* r = f.r;
    const int id = roadlegacy::route(r, {{f.link, 0}});
    tRoadLegacyRouteElem* e = elem(r, id, 0);
    const double h = e->Passage.ds;
    ASSERT_GT(h, 1);
    const double x0[4] = {e->Passage.x[0], e->Passage.x[1], e->Passage.x[2], e->Passage.x[3]};
    const auto endTangent = [&](const tRoadLegacyRouteElem* el, int end, double* d) {
        const double* cx = el->Curve;
        const double* cy = el->Curve + 4;
        d[0] = end == 0 ? cx[1] : cx[1] + 2 * cx[2] + 3 * cx[3];
        d[1] = end == 0 ? cy[1] : cy[1] + 2 * cy[2] + 3 * cy[3];
    };
    double a0[2], b0[2];
    endTangent(e, 0, a0);
    endTangent(e, 1, b0);

    // Scale 1 keeps both tangents; 0 or less keeps the stored scale.
    EXPECT_EQ(roadLegacyRouteSetPassageTangents(r, id, 0, 1.0, -1.0), 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(e->Passage.x[k], x0[k], 1e-9) << k;

    // Other scales: unit direction times scale x chord, end points unchanged.
    ASSERT_EQ(roadLegacyRouteSetPassageTangents(r, id, 0, 2.0, 0.5), 0);
    EXPECT_EQ(e->ExitScale, 2.0);
    EXPECT_EQ(e->EntryScale, 0.5);
    double a1[2], b1[2];
    endTangent(e, 0, a1);
    endTangent(e, 1, b1);
    EXPECT_NEAR(std::hypot(a1[0], a1[1]), 2.0 * h, 1e-9);
    EXPECT_NEAR(std::hypot(b1[0], b1[1]), 0.5 * h, 1e-9);
    EXPECT_NEAR(a1[0] * a0[1] - a1[1] * a0[0], 0, 1e-9);   // same directions
    EXPECT_NEAR(b1[0] * b0[1] - b1[1] * b0[0], 0, 1e-9);
    EXPECT_NEAR(e->Passage.x[0], x0[0], 1e-9);
    const double* g = e->Passage.x;
    const double* gy = e->Passage.y;
    const auto at = [h](const double* p) { return ((p[3] * h + p[2]) * h + p[1]) * h + p[0]; };
    EXPECT_NEAR(at(g), at(x0), 1e-6);
    // The derivative coefficients follow the curve: (ny, -nx) is its tangent.
    EXPECT_NEAR(e->Passage.ny[0], g[1], 1e-12);
    EXPECT_NEAR(e->Passage.nx[0], -gy[1], 1e-12);

    EXPECT_EQ(roadLegacyRouteSetPassageTangents(r, id, 1, 2.0, 2.0), -21);   // the end node
    EXPECT_EQ(roadLegacyRouteSetPassageTangents(r, id, 5, 2.0, 2.0), -21);
    EXPECT_EQ(roadLegacyRouteSetPassageTangents(r, 99999, 0, 2.0, 2.0), -21);

    // An element without passage only stores the scales.
    LegacyChain c;
    const int cid = roadlegacy::route(c.r, {{c.links[0], 0}, {c.links[1], 0}});
    tRoadLegacyRouteElem* last = elem(c.r, cid, 1);
    ASSERT_LT(last->Passage.ds, 1e-9);
    EXPECT_EQ(roadLegacyRouteSetPassageTangents(c.r, cid, 1, 3.0, 3.0), 0);
    EXPECT_EQ(last->ExitScale, 3.0);
    EXPECT_LT(last->Passage.ds, 1e-9);
    EXPECT_EQ(last->Passage.x[1], 0);
}

TEST(RoadLegacyRoute, DeletingTheLastLinkRefinalizes)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int id = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}, {f.links[2], 0}});
    // Three elements and the end node; two left plus a new end node.
    EXPECT_EQ(roadLegacyRouteDelLastLink(r, id), 3);
    EXPECT_EQ(rec(r, id)->Finalized, 1);
    EXPECT_EQ(RoadRouteGetNLinksById(r, id), 2);
    // The new last element leads nowhere: its passage is gone and the route ends with its link.
    const tRoadLegacyRouteElem* e = elem(r, id, 1);
    EXPECT_EQ(e->Junction, nullptr);
    EXPECT_LT(e->Passage.ds, 1e-9);
    EXPECT_NEAR(RoadRouteGetLength(r, id), e->Head.s + roadLegacyElemLinkLen(e), 1e-9);

    // An unfinalized route stays so and just loses its last element.
    const int open = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}}, false);
    EXPECT_EQ(roadLegacyRouteDelLastLink(r, open), 1);
    EXPECT_EQ(rec(r, open)->Finalized, 0);
    EXPECT_NEAR(RoadRouteGetLength(r, open), f.part(0), 1e-9);
    EXPECT_EQ(roadLegacyRouteDelLastLink(r, open), 0);
    EXPECT_EQ(roadLegacyRouteDelLastLink(r, open), 0);
    EXPECT_EQ(roadLegacyRouteDelLastLink(r, 99999), -21);
}

TEST(RoadLegacyRoute, LinksEndingRightAtTheJunctionGetNoPassage)
{
    LegacyChain f;
    tRoad* r = f.r;
    // Move the borders to the link ends: the links meet the junction without a gap.
    f.link(0)->End[1].sJuncEntry[0] = f.link(0)->RefLine.Length;
    f.link(1)->End[0].sJuncEntry[0] = 0;
    const int id = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}});
    const tRoadLegacyRouteElem* e0 = elem(r, id, 0);
    EXPECT_LT(e0->Passage.ds, 1e-9);
    EXPECT_EQ(e0->Junction, f.junc(0));   // the junction is still passed
    EXPECT_NEAR(elem(r, id, 1)->Head.s, e0->Head.s + roadLegacyElemLinkLen(e0), 1e-9);
}

/* ---------------- Deleting and the list ---------------- */

TEST(RoadLegacyRoute, DeletingByJunctionArmOnlyHitsRoutesEnteringThere)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int ab = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}});
    const int ba = roadlegacy::route(r, {{f.links[1], 0}, {f.links[0], 0}});
    const int bc = roadlegacy::route(r, {{f.links[1], 0}, {f.links[2], 0}});
    const int armToB = elem(r, ab, 0)->EntryArm;
    EXPECT_EQ(roadLegacyDeleteRoutesUsing(r, nullptr, f.junc(0), armToB), 0);
    EXPECT_EQ(rec(r, ab), nullptr);
    EXPECT_NE(rec(r, ba), nullptr);
    EXPECT_NE(rec(r, bc), nullptr);
    EXPECT_EQ(roadLegacyDeleteRoutesUsing(r, nullptr, f.junc(0), 8), 0);
    EXPECT_EQ(rec(r, ba), nullptr);
    EXPECT_EQ(roadLegacyDeleteRoutesUsing(r, f.link(2), nullptr, 8), 0);
    EXPECT_EQ(rec(r, bc), nullptr);
    EXPECT_EQ(RoadGetNRoutes(r), 0);
}

TEST(RoadLegacyRoute, ListNamesAndMainRoute)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int a = RoadAddRoute(r), b = RoadAddRoute(r), c = RoadAddRoute(r);
    EXPECT_EQ(RoadGetMainRoute(r), a);
    EXPECT_EQ(RoadGetRouteIdx(r, c), 2);
    // Names are not checked for uniqueness.
    EXPECT_EQ(RoadRouteSetName(r, b, "R"), 0);
    EXPECT_EQ(RoadRouteSetName(r, c, "R"), 0);
    EXPECT_EQ(RoadGetRouteIdxByName(r, "R"), 1);
    EXPECT_EQ(RoadGetRouteObjIdByName(r, "R"), b);
    EXPECT_EQ(RoadGetRouteIdxByName(r, nullptr), -1);
    EXPECT_EQ(RoadRouteSetName(r, b, nullptr), -1);

    RoadRouteDelete(r, a);
    EXPECT_EQ(RoadGetMainRoute(r), -1);
    EXPECT_EQ(RoadGetRouteObjId(r, 0), -1);
    const int added = RoadAddRoute(r);   // sequenced: the comparison reads the list after the add
    EXPECT_EQ(added, RoadGetRouteObjId(r, 0));   // the first free slot again
    int* ids = nullptr;
    EXPECT_EQ(RoadGetRouteObjIds(r, &ids), 3);
    std::free(ids);

    // An empty route is deleted by its update.
    EXPECT_EQ(RoadRouteUpdate(r, b), -21);
    EXPECT_EQ(RoadGetRouteIdx(r, b), -7);
    EXPECT_EQ(RoadRouteGetLength(r, b), -21.0);
}

} // namespace

/* ---------------- Markers and speed regions ---------------- */

namespace {

int addMarker(tRoad* r, int link, double s0, double s1, double kmh, int dirValid)
{
    tRoadMarkerParam p = {};
    p.DrvSpeed = {s0, s1, 0, 0, 0, 0, dirValid, kmh, const_cast<char*>("kmh"), nullptr};
    return RoadAddMarkerAuto(r, link, OT_MarkerDrvSpeed, &p);
}

/* LegacyChain route over all links (route s = x, link k's usable part from route s 120 k) with
 * speed markers: link 0 at 30 (along) and 60 (against only), link 1 at 10, link 2 at 50. */
struct MarkedChain : LegacyChain {
    int id = -1;
    int m[4];
    MarkedChain()
    {
        m[0] = addMarker(r, links[0], 30, 30, 30, 1);
        m[1] = addMarker(r, links[0], 60, 60, 60, -1);
        m[2] = addMarker(r, links[1], 10, 10, 80, 1);
        m[3] = addMarker(r, links[2], 50, 50, 90, 1);
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        id = roadlegacy::route(r, {{links[0], 0}, {links[1], 0}, {links[2], 0}});
    }
};

std::vector<double> iterate(tRoad* r, int id, int mask, double from, double to)
{
    std::vector<double> s;
    tRoadMarkerIter* it = RoadNewMarkerIter(r, id, mask);
    tRoadMarkerInfo info = {};
    for (int rv = RoadMarkerIterFirst(it, from, to, &info); rv == 1;
         rv = RoadMarkerIterNext(it, &info))
        s.push_back(info.s);
    RoadDeleteMarkerIter(it);
    return s;
}

} // namespace

TEST(RoadLegacyRouteMarkers, IteratorWindowsInBothDirections)
{
    MarkedChain f;
    tRoad* r = f.r;
    using V = std::vector<double>;
    struct Case { double from, to; int mask; V s; };
    const Case cases[] = {
        {0, 340, -1, {30, 120, 280}},   // the marker valid against link 0 is passed over
        {340, 0, -1, {60}},              // towards smaller s: markers valid that way
        {100, 200, -1, {120}},
        {30, 30, -1, {}},                // a point marker does not reach beyond the start
        {0, 340, 0, {}},                 // empty kind mask
        {-50, 1000, 1 << MK_DrvSpeed, {30, 120, 280}},   // window clipped to the route
    };
    for (const Case& c : cases) {
        const V got = iterate(r, f.id, c.mask, c.from, c.to);
        ASSERT_EQ(got.size(), c.s.size()) << c.from << " " << c.to;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.s[i], 1e-9) << c.from << " " << c.to;
    }
    // Against the links only the marker of link 0 valid that way counts: link 0 is entered at
    // route s 120 at its end border (100), so link s 60 lies at route s 160.
    const int back = roadlegacy::route(r, {{f.links[1], 0}, {f.links[0], 0}});
    EXPECT_EQ(iterate(r, back, -1, 0, 1000), (V{160}));

    tRoadMarkerInfo* all = nullptr;
    ASSERT_EQ(RoadGetAllMarkers(r, f.id, -1, &all), 3);
    EXPECT_EQ(all[0].objId, f.m[0]);
    EXPECT_NEAR(all[1].s, 120, 1e-9);
    EXPECT_EQ(all[2].objId, f.m[3]);
    std::free(all);
}

TEST(RoadLegacyRouteMarkers, SpeedRegionsPerElementWithoutMarkers)
{
    LegacyChain f;
    tRoad* r = f.r;
    const int id = roadlegacy::route(r, {{f.links[0], 0}, {f.links[1], 0}, {f.links[2], 0}});
    const double vl = r->RSTSpeed[f.link(0)->SpeedType];
    const double vj = r->RSTSpeed[f.junc(0)->SpeedType];
    tRoadRouteSpeedIter* it = RoadRouteNewSpeedIter(r, id, 1000, "test");
    ASSERT_NE(it, nullptr);
    tRoadSpeedRegion out[3];
    // One region per element link part with its link's class, the passages with the junction's.
    ASSERT_EQ(RoadRouteGetSpeed(it, 130, out), 3);
    const tRoadSpeedRegion want[3] = {{vl, 120}, {vj, 220}, {vl, 240}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(out[i].speed, want[i].speed) << i;
        EXPECT_NEAR(out[i].s, want[i].s, 1e-9) << i;
    }
    // The look-ahead limits the regions; the end of a route without loop has none.
    EXPECT_EQ(RoadRouteResetSpeedIter(it, id, 50), 0);
    EXPECT_EQ(RoadRouteGetSpeed(it, 130, out), 1);
    EXPECT_EQ(RoadRouteGetSpeed(it, 340, out), 0);
    RoadRouteDeleteSpeedIter(it);
}

TEST(RoadLegacyRouteMarkers, SpeedMarkersAndTheLoop)
{
    MarkedChain f;
    tRoad* r = f.r;
    const double vl = r->RSTSpeed[f.link(1)->SpeedType];
    tRoadRouteSpeedIter* it = RoadRouteNewSpeedIterByIdx(r, RoadGetRouteIdx(r, f.id), 200, nullptr);
    tRoadSpeedRegion out[3];
    // A point marker begins a region of its speed that runs to the element's next marker or
    // the end of its link part.
    struct Case { double s; tRoadSpeedRegion want[3]; int n; };
    const double vj = r->RSTSpeed[f.junc(0)->SpeedType];
    const Case cases[] = {
        {10, {{vl, 0}, {30 / 3.6, 30}, {vj, 100}}, 3},
        {50, {{30 / 3.6, 30}, {vj, 100}, {80 / 3.6, 120}}, 3},
        {250, {{vl, 240}, {90 / 3.6, 280}}, 2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RoadRouteGetSpeed(it, c.s, out), c.n) << c.s;
        for (int i = 0; i < c.n; ++i) {
            EXPECT_NEAR(out[i].speed, c.want[i].speed, 1e-9) << c.s << " " << i;
            EXPECT_NEAR(out[i].s, c.want[i].s, 1e-9) << c.s << " " << i;
        }
    }
    RoadRouteDeleteSpeedIter(it);

    Loop loop;
    const int id = roadlegacy::route(loop.r, {{loop.link, 0}});
    const double len = RoadRouteGetLength(loop.r, id);
    tRoadRouteSpeedIter* li = RoadRouteNewSpeedIter(loop.r, id, 5, nullptr);
    tRoadSpeedRegion a[3], b[3];
    const int na = RoadRouteGetSpeed(li, 3, a);
    ASSERT_EQ(RoadRouteGetSpeed(li, len + 3, b), na);
    for (int i = 0; i < na; ++i)
        EXPECT_NEAR(a[i].s, b[i].s, 1e-9);
    RoadRouteDeleteSpeedIter(li);
}

TEST(RoadLegacyRoute, ParallelLinksTheReverseFlagDecidesOnlyWhileOneElement)
{
    // Two links a (y = 2) and b (y = -2) between junctions at x = 0 and x = 100.
    roadroute::RoadBase f;
    tRoad* r = f.r;
    const int j0 = f.c.junction(0, 0), j1 = f.c.junction(100, 0);
    const double a = std::atan2(2.0, 10.0) * 180 / M_PI;
    const int a0 = f.c.arm(j0, a), b0 = f.c.arm(j0, 360 - a);
    const int a1 = f.c.arm(j1, 180 - a), b1 = f.c.arm(j1, 180 + a);
    const double cx = 10, cy = 2;
    const int la = f.c.straightLink(cx, cy, 100 - cx, cy);
    const int lb = f.c.straightLink(cx, -cy, 100 - cx, -cy);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a0, la, 0, 0), 0);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, a1, la, 1, 0), 0);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, b0, lb, 0, 0), 0);
    EXPECT_EQ(RoadConnectLinkToJunctionArm(r, b1, lb, 1, 0), 0);
    EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    roadlegacy::toLegacy(r);

    // One element: b's reverse flag chooses b's direction and turns a to meet it.
    const int fwd = roadlegacy::route(r, {{la, 0}, {lb, 0}}, false);
    EXPECT_EQ(elem(r, fwd, 0)->Forward, 0);   // a leaves at junction 0, where b starts
    EXPECT_EQ(elem(r, fwd, 1)->Forward, 1);
    const int rev = roadlegacy::route(r, {{la, 0}, {lb, 1}}, false);
    EXPECT_EQ(elem(r, rev, 0)->Forward, 1);
    EXPECT_EQ(elem(r, rev, 1)->Forward, 0);
    // With two elements the earlier direction stays and the flag is ignored.
    EXPECT_EQ(RoadRouteAddLink(r, rev, la, 1), 0);
    EXPECT_EQ(elem(r, rev, 1)->Forward, 0);
    EXPECT_EQ(elem(r, rev, 2)->Forward, 1);
}
