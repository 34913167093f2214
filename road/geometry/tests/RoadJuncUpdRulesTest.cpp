// The update order through the junctions: lane and user paths, aligned reference points and
// arms fix the ends of junction reference lines, the lines carry the connection paths, and a
// lane change on a link follows the lane paths it joins.
#include "bench/roadJunctionGrid.h"
#include "road/core/tests/roadTestUtil.h"
#include "road/eval/roadPath.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadRefLine.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

namespace {

using Upd = std::pair<int, int>;   /* object id, phase */

bool follows(tRoad* road, int id, int phase, int sucId, int sucPhase)
{
    tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && roadUpdListFind(sucId, sucPhase, roadUpdSucListIfAny(e, phase)) >= 0;
}

std::set<Upd> predecessors(tRoad* road, int id, int phase)
{
    tRoadUpdList lists[MAX_PHASES] = {};
    roadUpdCollectPreds(road, roadObjEntry(road, id), lists);
    std::set<Upd> out;
    for (int i = 0; i < lists[phase].Count; ++i)
        out.insert({lists[phase].Items[i].Id, lists[phase].Items[i].Phase});
    for (tRoadUpdList& l : lists)
        roadUpdListFree(&l);
    return out;
}

bool pending(const tRoad* road, int id, int phase)
{
    return roadUpdListFind(id, phase, road->UpdLists[phase]) >= 0;
}

std::set<int> dependsOn(tRoad* road, int id)
{
    std::set<int> out;
    const tRoadObjPtrList& l = roadObjDependsOn(roadObjEntry(road, id));
    for (int i = 0; i < l.nSlots; ++i)
        if (l.Slots[i] != nullptr)
            out.insert(l.Slots[i]->Id);
    return out;
}

/* The grid with paths; the right lane of the link into junction (1,1) from the west, its
 * connection path straight on and that path's own curve. */
class JuncUpdRules : public ::testing::Test {
protected:
    benchgrid::Grid g;
    roadtest::RoadPtr owner;
    tRoad* road = nullptr;
    tRoadJunction* junc = nullptr;
    tRoadLink* in = nullptr;
    tRoadLane* lane = nullptr;
    int lanePath = -1, conPath = -1, curve = -1, endPath = -1;

    void SetUp() override
    {
        g = benchgrid::junctionGridWithPaths();
        owner.reset(g.road);
        road = g.road;
        junc = static_cast<tRoadJunction*>(roadObjEntry(road, g.junc[1][1])->Record);
        in = static_cast<tRoadLink*>(roadObjEntry(road, g.east[1][0])->Record);
        lane = in->FirstLaneSection->Lanes[1][0];
        lanePath = lane->LanePathId;
        for (int k = 0; k < junc->nConPathSlots; ++k) {
            const tRoadConPath* cp = junc->ConPaths[k] != -1 ? roadConPathOf(road, junc->ConPaths[k])
                                                             : nullptr;
            const tRoadPath* end = cp != nullptr ? roadPathGetCommon(road, cp->EndPathId) : nullptr;
            if (cp != nullptr && cp->StartPathId == lanePath && end != nullptr &&
                end->ParentId == g.east[1][1]) {
                conPath = junc->ConPaths[k];
                curve = cp->OwnCurve->ObjId;
                endPath = cp->EndPathId;
            }
        }
        ASSERT_NE(lanePath, -1);
        ASSERT_NE(conPath, -1);
    }
};

TEST_F(JuncUpdRules, ConnectionCurveFollowsItsPathsAndCarriesItsConnectionPath)
{
    /* Successor rules of the lane paths, the curve and the junction. */
    EXPECT_TRUE(follows(road, lanePath, PHASE_4, curve, PHASE_5));
    EXPECT_TRUE(follows(road, endPath, PHASE_4, curve, PHASE_5));
    EXPECT_TRUE(follows(road, curve, PHASE_5, conPath, PHASE_6));
    for (int k = 0; k < junc->nRefLineSlots; ++k)
        if (junc->RefLines[k] != nullptr) {
            EXPECT_TRUE(follows(road, junc->ObjId, PHASE_4, junc->RefLines[k]->ObjId, PHASE_5));
        }

    /* Predecessor rules: the curve follows its end paths and its junction, the connection path
     * its curve and the arm-to-arm line it is measured on. */
    const std::set<Upd> curvePreds = predecessors(road, curve, PHASE_5);
    EXPECT_EQ(curvePreds.count({lanePath, PHASE_4}), 1u);
    EXPECT_EQ(curvePreds.count({endPath, PHASE_4}), 1u);
    EXPECT_EQ(curvePreds.count({junc->ObjId, PHASE_4}), 1u);
    const tRoadConPath* cp = roadConPathOf(road, conPath);
    const std::set<Upd> pathPreds = predecessors(road, conPath, PHASE_6);
    EXPECT_EQ(pathPreds.count({curve, PHASE_5}), 1u);
    EXPECT_EQ(pathPreds.count({cp->RefLine->ObjId, PHASE_5}), 1u);
    /* The arm-to-arm line: its arms stand for their junction. */
    const std::set<Upd> basePreds = predecessors(road, cp->RefLine->ObjId, PHASE_5);
    EXPECT_EQ(basePreds.count({junc->ObjId, PHASE_4}), 1u);

    /* A lane's change reaches the curve and the connection path, the next link's lane path not. */
    ASSERT_EQ(roadUpdMarkObj(road, lane->ObjId), 0);
    EXPECT_TRUE(pending(road, in->FirstLaneSection->ObjId, PHASE_2));
    EXPECT_TRUE(pending(road, in->RefLine.ObjId, PHASE_3));
    EXPECT_TRUE(pending(road, lanePath, PHASE_4));
    EXPECT_TRUE(pending(road, curve, PHASE_5));
    EXPECT_TRUE(pending(road, conPath, PHASE_6));
    EXPECT_FALSE(pending(road, endPath, PHASE_4));

    /* Rebuilding the lane section's lane-path lists keeps what the rules give. */
    roadUpdRebuildLanes(road, in->FirstLaneSection->ObjId);
    EXPECT_TRUE(follows(road, lanePath, PHASE_4, curve, PHASE_5));
    EXPECT_EQ(roadUpdSelfTest(road), 0);
}

TEST_F(JuncUpdRules, LanePathsOfASection)
{
    std::set<Upd> seen;
    const auto visit = [](void* ctx, int id, int phase) {
        static_cast<std::set<Upd>*>(ctx)->insert({id, phase});
    };
    const tRoadLaneSection* ls = in->FirstLaneSection;
    roadLaneSectionVisitLanePaths(road, ls->ObjId, 0, visit, &seen);
    EXPECT_EQ(seen, (std::set<Upd>{{ls->Lanes[0][0]->LanePathId, PHASE_4}, {lanePath, PHASE_4}}));

    /* A second section: with its neighbour the first section's paths come too. */
    tRoadLaneSectionParam lsp = {};
    lsp.s = 500;
    const int second = RoadAddLaneSection(road, g.east[1][0], &lsp);
    ASSERT_GE(second, 0);
    const auto* ls2 = static_cast<const tRoadLaneSection*>(roadObjEntry(road, second)->Record);
    seen.clear();
    roadLaneSectionVisitLanePaths(road, second, 0, visit, &seen);
    std::set<Upd> own;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < ls2->nLanes[side]; ++i)
            if (ls2->Lanes[side][i]->LanePathId != -1)
                own.insert({ls2->Lanes[side][i]->LanePathId, PHASE_4});
    EXPECT_EQ(seen, own);
    seen.clear();
    roadLaneSectionVisitLanePaths(road, second, 1, visit, &seen);
    EXPECT_EQ(seen.count({lanePath, PHASE_4}), 1u);
    EXPECT_EQ(seen.size(), own.size() + 2);
    /* No lane section: nothing. */
    seen.clear();
    roadLaneSectionVisitLanePaths(road, g.east[1][0], 1, visit, &seen);
    EXPECT_TRUE(seen.empty());
}

TEST_F(JuncUpdRules, LinesFromAlignedPointsAndUserPaths)
{
    /* A user path with nodes on the link leaving east, and a junction line from a point of the
     * incoming lane to that path. */
    const tRoadUserPathParam upp = {1, -1, -1, 1, 0};
    const int up = RoadAddUserPath(road, g.east[1][1], &upp);
    ASSERT_GE(up, 0);
    const int upLine = static_cast<tRoadLink*>(roadObjEntry(road, g.east[1][1])->Record)->RefLine.ObjId;
    for (const double s : {20.0, 200.0}) {
        const tRoadPathNodeParam np = {s, -1.75, -999, 0, upLine};
        ASSERT_GE(RoadAddPathNodeAutoId(road, up, &np), 0);
    }
    const int arp = RoadGetLaneARP(road, lane->ObjId, 1);
    ASSERT_GE(arp, 0);
    tRoadRefLineParam rp = {};
    rp.StartRef = arp;
    rp.EndRef = up;
    const int line = RoadAddJunctionRefLine(road, junc->ObjId, &rp);
    ASSERT_GE(line, 0);
    EXPECT_EQ(dependsOn(road, line), (std::set<int>{arp, up}));

    const std::set<Upd> preds = predecessors(road, line, PHASE_5);
    EXPECT_EQ(preds.count({arp, PHASE_3}), 1u);
    EXPECT_EQ(preds.count({up, PHASE_4}), 1u);
    EXPECT_EQ(preds.count({junc->ObjId, PHASE_4}), 1u);
    /* The same edges from the other side, also once the ends' lists are made anew. */
    roadUpdRebuildObj(road, arp);
    roadUpdRebuildObj(road, up);
    EXPECT_TRUE(follows(road, arp, PHASE_3, line, PHASE_5));
    EXPECT_TRUE(follows(road, up, PHASE_4, line, PHASE_5));
    /* The user path follows its link's line and heights; the line's second pass names it. */
    roadUpdRebuildObj(road, upLine);
    EXPECT_TRUE(follows(road, upLine, PHASE_3, up, PHASE_4));
    EXPECT_EQ(predecessors(road, up, PHASE_4).count({upLine, PHASE_3}), 1u);

    ASSERT_GE(RoadBuilderFinish(road), 0);
    ASSERT_EQ(roadUpdMarkObj(road, lane->ObjId), 0);
    EXPECT_TRUE(pending(road, arp, PHASE_3));
    EXPECT_TRUE(pending(road, line, PHASE_5));
    EXPECT_EQ(roadUpdSelfTest(road), 0);
}

TEST_F(JuncUpdRules, LaneChangeOnALinkFollowsBothLanePaths)
{
    /* A second right lane on the incoming link and a lane change into it. */
    tRoadLaneParam lp = {};
    lp.Width[0] = lp.Width[1] = 3.5;
    const int lane2 = RoadAddLane(road, in->FirstLaneSection->ObjId, 1, &lp, -1);
    ASSERT_GE(lane2, 0);
    ASSERT_EQ(RoadAddLanePaths(road), 0);
    const int path2 = RoadGetLanePathObjId(road, lane2);
    ASSERT_GE(path2, 0);
    tRoadConPathParam cpp = {};
    cpp.StartOffset = 100;
    cpp.EndOffset = 200;
    cpp.Param0 = 1;
    cpp.StartWidth = cpp.EndWidth = -1;
    cpp.StartPath = lanePath;
    cpp.EndPath = path2;
    const int change = RoadAddConPath(road, g.east[1][0], &cpp);
    ASSERT_GE(change, 0);

    EXPECT_EQ(predecessors(road, change, PHASE_6),
              (std::set<Upd>{{lanePath, PHASE_4}, {path2, PHASE_4}}));
    roadUpdRebuildLanes(road, in->FirstLaneSection->ObjId);
    EXPECT_TRUE(follows(road, lanePath, PHASE_4, change, PHASE_6));
    EXPECT_TRUE(follows(road, path2, PHASE_4, change, PHASE_6));
    EXPECT_EQ(roadUpdSelfTest(road), 0);

    /* Deleting the path takes it out of both lane paths' lists. */
    RoadDeleteConPath(road, change);
    EXPECT_FALSE(follows(road, lanePath, PHASE_4, change, PHASE_6));
    EXPECT_FALSE(follows(road, path2, PHASE_4, change, PHASE_6));
}

} // namespace
