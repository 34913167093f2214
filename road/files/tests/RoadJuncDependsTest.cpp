// Junctions read from a road file: the dependencies of their reference lines and connection
// paths, and the updates that carry a changed lane through to the connection curves and the
// routes that run along them.
#include "road/files/tests/RoadFileLinkTestUtil.h"
#include "bench/roadJunctionGrid.h"
#include "road/eval/roadPath.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadLane.h"

#include <algorithm>
#include <cmath>
#include <set>

using namespace roadfiletest;

namespace {

std::set<int> ids(const tRoadObjPtrList& list)
{
    std::set<int> out;
    for (int i = 0; i < list.nSlots; ++i)
        if (list.Slots[i] != nullptr)
            out.insert(list.Slots[i]->Id);
    return out;
}

const tRoadJunction* junctionOf(tRoad* road, int objId)
{
    const tRoadObj* e = roadObjEntry(road, objId);
    return e != nullptr && e->Type == OT_Junction ? static_cast<tRoadJunction*>(e->Record)
                                                  : nullptr;
}

const tRoadLink* linkOf(tRoad* road, int objId)
{
    const tRoadObj* e = roadObjEntry(road, objId);
    return e != nullptr && e->Type == OT_Link ? static_cast<tRoadLink*>(e->Record) : nullptr;
}

/* The grid with lane paths, connection paths and the snake route, written and read back. */
class JuncDepends : public ProjectDir {
protected:
    benchgrid::Grid g;
    RoadPtr built, road;
    int route = -1;
    void SetUp() override
    {
        ProjectDir::SetUp();
        g = benchgrid::junctionGridWithPaths();
        built.reset(g.road);
        route = benchgrid::snakeRoute(g);
        ASSERT_GE(route, 0);
        const std::string file = path("grid.rd");
        ASSERT_EQ(RoadWriteFile(built.get(), file.c_str(), nullptr), 0);
        road.reset(RoadNew());
        ASSERT_EQ(RoadReadFile(road.get(), file.c_str()), 0);
    }
};

/* The four-arm junction's connection paths and the reference lines of its junction. */
TEST_F(JuncDepends, ReadJunctionLinesAndPathsDependAsWhenBuilt)
{
    tRoad* r = road.get();
    const tRoadJunction* j = junctionOf(r, g.junc[1][1]);
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(j->nArms, 4);
    int nLines = 0, nArmLines = 0, nCurves = 0;
    for (int k = 0; k < j->nRefLineSlots; ++k) {
        const tRoadRefLine* rl = j->RefLines[k];
        if (rl == nullptr)
            continue;
        ++nLines;
        const tRoadObj* e = roadObjEntry(r, rl->ObjId);
        ASSERT_NE(e, nullptr);
        /* Each end's object, and nothing else. */
        std::set<int> want;
        for (const int ref : {rl->StartRef, rl->EndRef})
            if (ref != -1)
                want.insert(ref);
        EXPECT_EQ(ids(roadObjDependsOn(e)), want) << "line " << rl->ObjId;
        const int startType = RoadGetObjectType(r, rl->StartRef);
        nArmLines += startType == OT_JunctionArm && RoadGetObjectType(r, rl->EndRef) == OT_JunctionArm;
        nCurves += startType == OT_LanePath;
        /* As the API made them on the built road. */
        EXPECT_EQ(ids(roadObjDependsOn(e)),
                  ids(roadObjDependsOn(roadObjEntry(built.get(), rl->ObjId))));
        for (const int ref : want)
            EXPECT_EQ(ids(roadObjDependants(roadObjEntry(r, ref))).count(rl->ObjId), 1u);
    }
    EXPECT_GT(nArmLines, 0);
    EXPECT_GT(nCurves, 0);
    EXPECT_EQ(nLines, nArmLines + nCurves);

    int nPaths = 0;
    for (int k = 0; k < j->nConPathSlots; ++k) {
        if (j->ConPaths[k] == -1)
            continue;
        ++nPaths;
        const int id = j->ConPaths[k];
        const tRoadConPath* cp = roadConPathOf(r, id);
        ASSERT_NE(cp, nullptr);
        ASSERT_NE(cp->OwnCurve, nullptr);
        EXPECT_EQ(ids(roadObjDependsOn(roadObjEntry(r, id))), std::set<int>{cp->OwnCurve->ObjId});
        EXPECT_EQ(ids(roadObjDependants(roadObjEntry(r, cp->OwnCurve->ObjId))), std::set<int>{id});
        EXPECT_EQ(ids(roadObjDependsOn(roadObjEntry(r, id))),
                  ids(roadObjDependsOn(roadObjEntry(built.get(), id))));
    }
    EXPECT_EQ(nPaths, nCurves);
    /* A line a path rests on may not be deleted. */
    const int curve = roadConPathOf(r, j->ConPaths[0])->OwnCurve->ObjId;
    RoadDeleteRefLine(r, curve);
    EXPECT_EQ(RoadGetObjectType(r, curve), OT_RefLine);
}

/* Every successor edge has its predecessor edge and the other way round, on the built road and
 * on the road read back. */
TEST_F(JuncDepends, UpdateRulesAgreeBothWays)
{
    EXPECT_EQ(roadUpdSelfTest(built.get()), 0);
    EXPECT_EQ(roadUpdSelfTest(road.get()), 0);
}

TEST_F(JuncDepends, WiderLaneMovesConnectionCurveAndRouteStaysContinuous)
{
    tRoad* r = road.get();
    /* The right lane of the link from junction (1,0) to (1,1), driven towards (1,1). */
    const tRoadLink* in = linkOf(r, g.east[1][0]);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(in->FirstLaneSection, nullptr);
    ASSERT_EQ(in->FirstLaneSection->nLanes[1], 1);
    const tRoadLane* lane = in->FirstLaneSection->Lanes[1][0];
    const int lp = lane->LanePathId;
    ASSERT_NE(lp, -1);

    /* Its connection path straight on through the junction. */
    const tRoadJunction* j = junctionOf(r, g.junc[1][1]);
    ASSERT_NE(j, nullptr);
    const tRoadConPath* straight = nullptr;
    for (int k = 0; k < j->nConPathSlots; ++k) {
        const tRoadConPath* cp = j->ConPaths[k] != -1 ? roadConPathOf(r, j->ConPaths[k]) : nullptr;
        const tRoadPath* end = cp != nullptr ? roadPathGetCommon(r, cp->EndPathId) : nullptr;
        if (cp != nullptr && cp->StartPathId == lp && end != nullptr &&
            end->ParentId == g.east[1][1])
            straight = cp;
    }
    ASSERT_NE(straight, nullptr);
    const tRoadRefLine* curve = straight->OwnCurve;
    ASSERT_NE(curve, nullptr);
    const tRoadPath* lanePath = roadPathGetCommon(r, lp);
    /* Lane 3.5 m wide along +x at y = 1000: its centre 1.75 m right of the line. */
    ASSERT_NEAR(lanePath->EndPoint[1], 1000 - 1.75, 1e-6);
    ASSERT_NEAR(curve->StartPos[1], lanePath->EndPoint[1], 1e-3);

    tRoadLaneParam p = {};
    int side = -1;
    ASSERT_EQ(RoadGetLane(r, lane->ObjId, &p, &side), 0);
    ASSERT_EQ(side, 1);
    ASSERT_NEAR(p.Width[0], 3.5, 1e-12);
    p.Width[0] = p.Width[1] = 5.0;
    free(p.Nodes);
    p.Nodes = nullptr;
    p.nNodes = 0;
    ASSERT_EQ(RoadSetLane(r, lane->ObjId, &p), 0);
    ASSERT_GE(RoadBuilderFinish(r), 0);

    /* 5 m wide now: the centre 2.5 m right, and the curve starts there. */
    EXPECT_NEAR(lanePath->EndPoint[1], 1000 - 2.5, 1e-6);
    EXPECT_NEAR(curve->StartPos[0], lanePath->EndPoint[0], 1e-3);
    EXPECT_NEAR(curve->StartPos[1], lanePath->EndPoint[1], 1e-3);
    /* It still ends on the next link's lane, 1.75 m right. */
    EXPECT_NEAR(curve->EndPos[1], 1000 - 1.75, 1e-3);

    /* In path mode the route follows the lane, the curve and the next lane without a step:
     * points 0.1 m of route apart lie 0.1 m apart (the curve is barely longer than the straight
     * line between the arms it is measured on). */
    tRoadRouteLinkInfo* links = nullptr;
    const int nLinks = RoadRouteGetLinkListById(r, route, &links);
    double sIn = -1, sOut = -1;
    for (int i = 0; i < nLinks; ++i) {
        if (links[i].LinkObjId == g.east[1][0])
            sIn = links[i].s1;
        if (links[i].LinkObjId == g.east[1][1])
            sOut = links[i].s0;
    }
    free(links);
    ASSERT_GT(sIn, 0);
    ASSERT_GT(sOut, sIn);

    roadeval::HandlePtr h(RoadNewEvalHandle(r, 0, 0, "route"));
    ASSERT_EQ(RoadRouteSelect(h.get(), route, 1), 0);
    const int n = static_cast<int>(std::lround((sOut - sIn + 20) / 0.1));
    double prev[2] = {0, 0}, maxStep = 0;
    for (int i = 0; i <= n; ++i) {
        tRoadRouteEvalIn rin = {sIn - 10 + 0.1 * i, 0, 0, 0, 0};
        tRoadRouteEvalOut out = {};
        ASSERT_EQ(RoadRouteEval(h.get(), nullptr, 0, &rin, &out), 0) << rin.s;
        if (i == 0) {
            EXPECT_NEAR(out.y, 1000 - 2.5, 1e-6);
        }
        if (i == n) {
            EXPECT_NEAR(out.y, 1000 - 1.75, 1e-6);
        }
        if (i > 0)
            maxStep = std::max(maxStep, std::fabs(std::hypot(out.x - prev[0], out.y - prev[1]) - 0.1));
        prev[0] = out.x;
        prev[1] = out.y;
    }
    EXPECT_LT(maxStep, 1e-3);
}

} // namespace
