/* Road completion, lanes: border lanes, lanes at split and fork junctions, centring lateral
 * offsets and the offsets that make the road edges at split and fork junctions meet. */
#include "road/core/roadNodeList.h"
#include "road/geometry/roadComplete.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace roadtest;

namespace {

struct LaneSpec {
    int    Type;
    double w;
};
constexpr int D = 0;   /* driving */

/* Replaces the lanes of every section of a link: the given ones, then a roadside lane a side. */
void setLanes(tRoad* r, int link, const std::vector<LaneSpec>& left,
              const std::vector<LaneSpec>& right)
{
    for (tRoadLaneSection* ls = linkRec(r, link)->FirstLaneSection; ls != nullptr; ls = ls->Next) {
        ASSERT_EQ(RoadDeleteLaneSectionLanes(r, ls->ObjId), 0);
        const std::vector<LaneSpec>* sides[2] = {&left, &right};
        for (int side = 0; side < 2; ++side) {
            for (const LaneSpec& l : *sides[side]) {
                tRoadLaneParam p{};
                p.Width[0] = p.Width[1] = l.w;
                p.Type = l.Type;
                ASSERT_GE(RoadAddLane(r, ls->ObjId, side, &p, -1), 0);
            }
            ASSERT_GE(RoadAddRoadsideLane(r, ls->ObjId, side), 0);
        }
    }
}

std::vector<int> types(const tRoadLaneSection* ls, int side)
{
    std::vector<int> out;
    for (int i = 0; i < ls->nLanes[side]; ++i)
        out.push_back(ls->Lanes[side][i]->Type);
    return out;
}

double offsetAt(const tRoadLink* link, double s)
{
    double t = 0, slope = 0;
    EXPECT_EQ(roadLinkCenterLineOffsetAdd(link, s, &t, &slope), 0);
    return t;
}

int offsetNodes(const tRoadLink* link)
{
    return link->LatOffset != nullptr ? link->LatOffset->Nodes.Count : 0;
}

double laneWidthAt(tRoad* r, const tRoadLane* lane, double localS)
{
    double w = -1, slope = 0;
    EXPECT_EQ(roadLaneGetWidthAt(r, lane, localS, &w, &slope), 0);
    return w;
}

/* A junction at the origin with arms in the given order and the first two as main arms; each
 * arm gets a straight link of the given length that starts there (or ends there for `into`). */
struct ArmSpec {
    double angle;
    double len;
    bool   into;   /* the link ends at the junction */
};
struct JunctionRoad : ConnectRoad {
    int              juncId = -1;
    std::vector<int> arms, links;

    JunctionRoad(const std::vector<ArmSpec>& spec, int kind)
    {
        juncId = junction(0, 0);
        for (const ArmSpec& a : spec) {
            const double c = std::cos(a.angle * M_PI / 180), s = std::sin(a.angle * M_PI / 180);
            arms.push_back(arm(juncId, a.angle, 0));
            links.push_back(a.into ? straightLink(a.len * c, a.len * s, 0, 0)
                                   : straightLink(0, 0, a.len * c, a.len * s));
        }
        for (size_t i = 0; i < spec.size(); ++i) {
            const int rc = RoadConnectLinkToJunctionArm(r, arms[i], links[i], spec[i].into ? 1 : 0, 0);
            EXPECT_GE(rc, 0);
        }
        EXPECT_EQ(RoadSetJunctionMainArms(r, juncId, arms[0], arms[1]), 0);
        junc(juncId)->Kind = kind;
        EXPECT_EQ(RoadBuilderFinish(r), 0);
    }
    tRoadLink* link(int i) const { return linkRec(r, links[i]); }
};

} // namespace

TEST(RoadCompleteLanes, BorderLanesByRoadSpeedTypeAndOnlyOnce)
{
    struct Case {
        int    speedType;
        double w;
    };
    for (const Case c : {Case{2, 0.5}, Case{0, 0.1}, Case{1, 0.25}, Case{7, 0.2}}) {
        SCOPED_TRACE(c.speedType);
        ConnectRoad t;
        const int link = t.straightLink(0, 0, 100, 0);
        linkRec(t.r, link)->SpeedType = c.speedType;
        setLanes(t.r, link, {{D, 3.5}, {D, 3.5}}, {{D, 3.5}, {D, 3.5}});
        ASSERT_EQ(RoadBuilderFinish(t.r), 0);

        for (int run = 0; run < 2; ++run) {
            RoadComplete(t.r, RCO_BorderLanes);
            const tRoadLaneSection* ls = linkRec(t.r, link)->FirstLaneSection;
            for (int side = 0; side < 2; ++side) {
                EXPECT_EQ(types(ls, side), (std::vector<int>{D, D, 4, 5})) << run;
                EXPECT_DOUBLE_EQ(ls->Lanes[side][2]->Width[0], c.w);
                EXPECT_DOUBLE_EQ(ls->Lanes[side][2]->Width[1], c.w);
            }
        }
    }
}

TEST(RoadCompleteLanes, BorderLaneGoesOutsideAnythingButABorderLane)
{
    /* The step on its own, on sides the preparation of RoadComplete would have changed. */
    ConnectRoad t;
    const int link = t.straightLink(0, 0, 100, 0);
    linkRec(t.r, link)->SpeedType = 2;
    tRoadLaneSection* ls = linkRec(t.r, link)->FirstLaneSection;
    ASSERT_EQ(RoadDeleteLaneSectionLanes(t.r, ls->ObjId), 0);
    tRoadLaneParam p{};
    p.Width[0] = p.Width[1] = 0.5;
    p.Type = 4;
    ASSERT_GE(RoadAddLane(t.r, ls->ObjId, 1, &p, -1), 0);   /* right: ends in a border lane */
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    roadCompleteBorderLanes(t.r);
    EXPECT_EQ(types(ls, 0), (std::vector<int>{4}));   /* an empty side gets one */
    EXPECT_EQ(types(ls, 1), (std::vector<int>{4}));
    p.Type = D;
    ASSERT_GE(RoadAddLane(t.r, ls->ObjId, 0, &p, -1), 0);
    roadCompleteBorderLanes(t.r);
    EXPECT_EQ(types(ls, 0), (std::vector<int>{4, D, 4}));
}

TEST(RoadCompleteLanes, LateralOffsetCentresTheDrivingLanes)
{
    struct Case {
        std::vector<LaneSpec> left, right;
        double                offset;   /* NAN: the offset stays empty */
    };
    const Case cases[] = {
        {{{D, 3.5}, {D, 3.5}}, {{D, 3.5}}, -1.75},
        {{{D, 3.0}}, {{D, 3.5}, {D, 3.5}, {D, 3.5}}, 3.5},
        {{{D, 3.5}}, {{D, 3.5}}, NAN},
        /* No driving lane on the left: K = 0, so the offset is the right's inner width. */
        {{{4, 2.0}}, {{D, 3.0}, {D, 3.5}}, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ConnectRoad t;
        const int link = t.straightLink(0, 0, 100, 0);
        setLanes(t.r, link, c.left, c.right);
        /* Nodes from before are replaced, also when the new offset is empty. */
        tRoadNodeParam old[1] = {{0, 7.0, -999, -999, -999, 0, 0}};
        tRoadLateralOffsetParam op{1, old};
        ASSERT_GE(RoadAddLateralOffset(t.r, link, &op), 0);
        ASSERT_EQ(RoadBuilderFinish(t.r), 0);

        RoadComplete(t.r, RCO_LateralOffsets);
        const tRoadLink* L = linkRec(t.r, link);
        if (std::isnan(c.offset)) {
            EXPECT_EQ(offsetNodes(L), 0);
            EXPECT_NEAR(offsetAt(L, 50), 0.0, 1e-12);
            continue;
        }
        EXPECT_EQ(offsetNodes(L), 2);
        for (double s : {0.0, 50.0, 100.0})
            EXPECT_NEAR(offsetAt(L, s), c.offset, 1e-9) << s;
    }
}

TEST(RoadCompleteLanes, MainRoadKeepsTheSmallerOffsetThroughASplit)
{
    /* A (into the junction) has two left lanes and one right: -1.75. B continues with equal
     * counts and no offset, so A's end at the junction takes B's 0. */
    JunctionRoad t({{180, 100, true}, {0, 100, false}, {0, 100, false}}, JK_Straight);
    setLanes(t.r, t.links[0], {{D, 3.5}, {D, 3.5}}, {{D, 3.5}});
    setLanes(t.r, t.links[1], {{D, 3.5}}, {{D, 3.5}});
    setLanes(t.r, t.links[2], {{D, 3.5}}, {{D, 3.5}});
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, RCO_LateralOffsets);
    const tRoadLink* A = t.link(0);
    ASSERT_EQ(offsetNodes(A), 2);
    EXPECT_NEAR(offsetAt(A, 0), -1.75, 1e-9);
    EXPECT_NEAR(offsetAt(A, 100), 0.0, 1e-9);
    EXPECT_EQ(offsetNodes(t.link(1)), 0);
}

TEST(RoadCompleteLanes, SplitTrunkGetsASectionAndAGoreNextToTheJunction)
{
    /* Trunk A (200 m, into the junction), continuing B and branch C leaving side by side. */
    JunctionRoad t({{180, 200, true}, {0, 100, false}, {0, 100, false}}, JK_Straight);
    for (int link : t.links)
        setLanes(t.r, link, {{D, 3.5}}, {{D, 3.5}});
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, RCO_BorderLanes | RCO_JunctionLanes);

    const tRoadLink* A = t.link(0);
    ASSERT_EQ(A->nLaneSections, 2);
    const tRoadLaneSection* far = A->FirstLaneSection;
    const tRoadLaneSection* near = A->LastLaneSection;
    EXPECT_NEAR(near->s0, 100.0, 1e-9);   /* 100 m from the junction: the section was > 150 m */
    EXPECT_EQ(types(far, 0), (std::vector<int>{D, 4, 5}));
    EXPECT_EQ(types(far, 1), (std::vector<int>{D, 4, 5}));
    EXPECT_EQ(types(near, 1), (std::vector<int>{D, 4, 5}));

    /* Toward the far end: B's lane, the gore where B's and C's border lanes meet, then C's
     * lanes, both sides of it, with C's border lane outside. */
    ASSERT_EQ(types(near, 0), (std::vector<int>{D, 12, D, D, 4, 5}));
    const tRoadLane* gore = near->Lanes[0][1];
    EXPECT_DOUBLE_EQ(gore->Width[1], 0.4);
    EXPECT_NEAR(laneWidthAt(t.r, gore, near->Length), 0.4, 1e-9);
    EXPECT_NEAR(laneWidthAt(t.r, gore, near->Length - 0.2 * near->Length), 0.0, 1e-9);
    /* C's lanes reach full width 20 m from the far end of the section; the one that was a
     * border lane starts from 0 there. */
    const tRoadLane* was4 = near->Lanes[0][2];
    EXPECT_NEAR(laneWidthAt(t.r, was4, 0.0), 0.0, 1e-9);
    EXPECT_NEAR(laneWidthAt(t.r, was4, 20.0), 3.5, 1e-9);
    EXPECT_NEAR(laneWidthAt(t.r, near->Lanes[0][4], 50.0), 0.2, 1e-9);
    EXPECT_NEAR(laneWidthAt(t.r, near->Lanes[0][3], near->Length), 3.5, 1e-9);
}

TEST(RoadCompleteLanes, ForkTrunkTakesTheBranchLanes)
{
    /* P comes into the junction; E and F leave side by side, E first in the arm order. */
    JunctionRoad t({{0, 100, false}, {0, 100, false}, {180, 100, true}}, JK_Fork);
    setLanes(t.r, t.links[0], {{D, 2.5}}, {{D, 2.6}});   /* E */
    setLanes(t.r, t.links[1], {{D, 3.0}}, {{D, 3.1}});   /* F */
    setLanes(t.r, t.links[2], {{D, 3.5}}, {{D, 3.5}});   /* P */
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    const tRoadJunction* j = t.junc(t.juncId);
    ASSERT_EQ(j->FirstArm->LinkObjId, t.links[0]) << "arm order as added";

    RoadComplete(t.r, RCO_JunctionLanes);
    const tRoadLaneSection* ls = t.link(2)->LastLaneSection;
    /* P ends at the junction: its left lanes leave it and take F's right lanes first, then its
     * own lane meets F's left lane; the right side likewise from E. */
    ASSERT_EQ(types(ls, 0), (std::vector<int>{D, D, 5}));
    ASSERT_EQ(types(ls, 1), (std::vector<int>{D, D, 5}));
    struct Want {
        int    side, idx;
        double w0, w1;
    };
    for (const Want w : {Want{0, 0, 0.0, 3.1}, Want{0, 1, 3.5, 3.0}, Want{1, 0, 0.0, 2.5},
                         Want{1, 1, 3.5, 2.6}}) {
        SCOPED_TRACE(w.side * 10 + w.idx);
        EXPECT_DOUBLE_EQ(ls->Lanes[w.side][w.idx]->Width[0], w.w0);
        EXPECT_DOUBLE_EQ(ls->Lanes[w.side][w.idx]->Width[1], w.w1);
    }
}

TEST(RoadCompleteLanes, ForkArmsMeetAtTheReferenceLine)
{
    JunctionRoad t({{0, 300, false}, {0, 300, false}, {180, 100, true}}, JK_Fork);
    for (int link : t.links)
        setLanes(t.r, link, {{D, 3.5}}, {{D, 3.5}});
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, RCO_ArmOffsets);

    /* Both leave to the east from one point: one lies left of the line, the other right, with
     * the edges that face each other on it. */
    double l[2], r[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(roadLinkGetEdgesT(t.link(i), 0.0, &l[i], nullptr, &r[i], nullptr), 0);
        SCOPED_TRACE(i);
        ASSERT_EQ(offsetNodes(t.link(i)), 4);   /* 300 m: inner nodes at 120 and 180 */
        EXPECT_NEAR(t.link(i)->LatOffset->Nodes.Items[1]->s, 120.0, 1e-9);
        EXPECT_NEAR(t.link(i)->LatOffset->Nodes.Items[2]->s, 180.0, 1e-9);
    }
    const bool eLeft = std::fabs(r[0]) < 1e-6;
    EXPECT_NEAR(eLeft ? r[0] : l[0], 0.0, 1e-6);
    EXPECT_NEAR(eLeft ? l[1] : r[1], 0.0, 1e-6);
    EXPECT_GT(eLeft ? l[0] : -r[0], 3.0);
    /* The third arm has no edge to meet: its offset stays empty. */
    EXPECT_EQ(offsetNodes(t.link(2)), 0);
}

TEST(RoadCompleteLanes, ArmOffsetInnerNodesByLength)
{
    /* Nodes kept between the junction ends from the offsets before the step. */
    struct Case {
        double              len;
        double              v0, v1;   /* offsets at the start and the end before */
        std::vector<double> inner;    /* s of the inner nodes */
    };
    const Case cases[] = {
        {300, 1, 1, {120, 180}},
        {200, 0, 1, {80}},
        {200, 1, 0, {120}},
        {100, 1, 1, {50}},
        {100, 1, 0, {}},
        {60, 1, 1, {}},
        {100, 0, 0, {}},   /* nothing to hold: the offset stays empty */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len * 10 + c.v0 + 2 * c.v1);
        /* The link is the third arm of a fork: it is treated, but its end values stay. */
        JunctionRoad t({{0, 100, false}, {0, 100, false}, {180, c.len, true}}, JK_Fork);
        const int link = t.links[2];
        tRoadNodeParam nodes[2] = {{0, c.v0, -999, -999, -999, 0, 0},
                                   {0, c.v1, -999, -999, -999, 1, 0}};
        tRoadLateralOffsetParam op{2, nodes};
        ASSERT_GE(RoadAddLateralOffset(t.r, link, &op), 0);
        ASSERT_EQ(RoadBuilderFinish(t.r), 0);
        const tRoadLink* L = linkRec(t.r, link);
        std::vector<double> before;
        for (double s : c.inner)
            before.push_back(offsetAt(L, s));

        RoadComplete(t.r, RCO_ArmOffsets);
        if (c.v0 == 0 && c.v1 == 0) {
            EXPECT_EQ(offsetNodes(L), 0);
            continue;
        }
        ASSERT_EQ(offsetNodes(L), 2 + static_cast<int>(c.inner.size()));
        for (size_t k = 0; k < c.inner.size(); ++k) {
            EXPECT_NEAR(L->LatOffset->Nodes.Items[k + 1]->s, c.inner[k], 1e-9);
            EXPECT_NEAR(offsetAt(L, c.inner[k]), before[k], 1e-9);
        }
        EXPECT_NEAR(offsetAt(L, 0), c.v0, 1e-9);
        EXPECT_NEAR(offsetAt(L, c.len), c.v1, 1e-9);
    }
}

TEST(RoadCompleteLanes, SplitBranchEdgeMeetsItsNeighbour)
{
    JunctionRoad t({{180, 100, true}, {0, 100, false}, {0, 100, false}}, JK_Straight);
    setLanes(t.r, t.links[0], {{D, 3.5}}, {{D, 3.5}});
    setLanes(t.r, t.links[1], {{D, 3.5}}, {{D, 3.5}});
    setLanes(t.r, t.links[2], {{D, 3.0}}, {{D, 3.0}});
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, RCO_ArmOffsets);

    /* B and the branch C leave to the east from one point: C lies beside B, edge on edge. */
    double lb, rb, lc, rc;
    ASSERT_EQ(roadLinkGetEdgesT(t.link(1), 0.0, &lb, nullptr, &rb, nullptr), 0);
    ASSERT_EQ(roadLinkGetEdgesT(t.link(2), 0.0, &lc, nullptr, &rc, nullptr), 0);
    EXPECT_TRUE(std::fabs(rc - lb) < 1e-6 || std::fabs(lc - rb) < 1e-6)
        << lb << " " << rb << " " << lc << " " << rc;
    EXPECT_EQ(offsetNodes(t.link(1)), 0);   /* main arms are left alone */
    EXPECT_EQ(offsetNodes(t.link(0)), 0);
}
