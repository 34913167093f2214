// Path connections and path access: the connection lists of a T-junction, user paths meeting
// end to start, the list primitives, get and set of paths and nodes, the path id lists, the
// deletions of paths, nodes, links, arms and junctions, and the extended evaluation next to a
// junction.
#include "road/eval/roadPath.h"

#include "road/core/roadUpd.h"
#include "road/eval/roadEval.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using roadtest::RoadPtr;

int lanePathOf(tRoad* r, int laneId)
{
    int type = -1;
    return static_cast<tRoadLane*>(roadObjGetData(r, laneId, &type))->LanePathId;
}

std::vector<int> conPathsOf(const tRoadJunction* j)
{
    std::vector<int> ids;
    for (int k = 0; k < j->nConPathSlots; ++k)
        if (j->ConPaths[k] != -1)
            ids.push_back(j->ConPaths[k]);
    return ids;
}

/* Three links of one lane a side (right-hand traffic) run out of a junction with arms at 0, 90
 * and 180 degrees; all connection paths made and the graph built. */
struct PathGraphT : ::testing::Test {
    roadtest::ConnectRoad c;
    tRoad* r = c.r;
    int junc = -1;
    int arms[3] = {-1, -1, -1};
    roadeval::BuiltLink links[3];

    void SetUp() override
    {
        RoadSetDrivingSide(r, -1);
        junc = c.junction(0, 0, 0);
        for (int i = 0; i < 3; ++i)
            arms[i] = c.arm(junc, 90.0 * i);
        for (int i = 0; i < 3; ++i) {
            roadeval::LinkSpec spec;
            spec.x0 = 10 * std::cos(M_PI / 2 * i);
            spec.y0 = 10 * std::sin(M_PI / 2 * i);
            spec.headingDeg = 90.0 * i;
            spec.segs = {roadeval::segment(ST_Straight, 60)};
            links[i] = roadeval::addLink(r, spec);
            ASSERT_GE(links[i].ObjId, 0);
            ASSERT_EQ(RoadConnectLinkToJunctionArm(r, arms[i], links[i].ObjId, 0, 0), 0);
        }
        ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        ASSERT_EQ(RoadJunctionAutoConPaths(r, junc), 0);
        ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        ASSERT_EQ(conPathsOf(c.junc(junc)).size(), 6u);
    }
    /* The lane path running into the junction (left lane: against the line) and out of it. */
    int incoming(int i) { return lanePathOf(r, links[i].LaneId[0]); }
    int outgoing(int i) { return lanePathOf(r, links[i].LaneId[1]); }
};

TEST_F(PathGraphT, LanePathsLeadIntoTheirConnectionPathsAndEachNamesItsEnds)
{
    for (int i = 0; i < 3; ++i) {
        const int in = incoming(i);
        const tRoadPath* p = roadPathGetCommon(r, in);
        int* ids = nullptr;
        double* pos = nullptr;
        // Both connection paths leave where the incoming lane path ends.
        ASSERT_EQ(roadPathGetOutPathsFrom(r, in, 0, &ids, &pos), 2) << i;
        std::set<int> ends;
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(pos[k], p->Length, 1e-9);
            const tRoadConPath* cp = roadConPathOf(r, ids[k]);
            ASSERT_NE(cp, nullptr);
            EXPECT_EQ(cp->StartPathId, in);
            ends.insert(roadPathGetBaseLink(r, cp->EndPathId, nullptr)->ObjId);
            // Predecessor and successor are the start and end path.
            ASSERT_EQ(cp->Path.Pred.n, 1);
            ASSERT_EQ(cp->Path.Succ.n, 1);
            EXPECT_EQ(cp->Path.Pred.Items[0].Path->ObjId, in);
            EXPECT_EQ(cp->Path.Pred.Items[0].s, 0);
            EXPECT_EQ(cp->Path.Succ.Items[0].Path->ObjId, cp->EndPathId);
            EXPECT_NEAR(cp->Path.Succ.Items[0].s, cp->Path.Length, 1e-12);
            // The end path has it as predecessor at its start.
            const tRoadPath* end = roadPathGetCommon(r, cp->EndPathId);
            EXPECT_GE(roadPathConnFind(r, ids[k], &end->Pred), 0);
        }
        EXPECT_EQ(ends.count(links[i].ObjId), 0u);
        EXPECT_EQ(ends.size(), 2u);
        free(ids);
        free(pos);
        // The public query lists the same two with the s where they leave.
        ASSERT_EQ(RoadGetPathOutPaths(r, in, &ids, &pos), 2);
        EXPECT_NEAR(pos[0], p->Length, 1e-9);
        EXPECT_NEAR(pos[1], p->Length, 1e-9);
        free(ids);
        free(pos);
        // Nothing joins before the end: the query from the start of the path finds none.
        EXPECT_EQ(roadPathGetInPathsUpTo(r, in, p->Length, &ids, &pos), 0);
    }
    // The answers for an object that is no path and for no object.
    int* ids = nullptr;
    double* pos = nullptr;
    EXPECT_EQ(roadPathGetOutPathsFrom(r, links[0].ObjId, 0, &ids, &pos), 0);
    EXPECT_EQ(roadPathGetOutPathsFrom(r, 999999, 0, &ids, &pos), -1);
}

/* Every lane and connection path's neighbours and connection lists, by ids and positions. */
std::vector<double> connections(tRoad* r, const tRoadJunction* j)
{
    std::vector<double> out;
    auto add = [&](const tRoadPath* p) {
        out.push_back(p->ObjId);
        out.push_back(p->Left != nullptr ? p->Left->ObjId : -1);
        out.push_back(p->Right != nullptr ? p->Right->ObjId : -1);
        for (const tRoadPathConnList* l : {&p->Pred, &p->Succ}) {
            out.push_back(l->n);
            for (int k = 0; k < l->n; ++k) {
                out.push_back(l->Items[k].Path->ObjId);
                out.push_back(l->Items[k].s);
            }
        }
    };
    for (int i = 0; i < r->LanePaths.nSlots; ++i)
        if (const tRoadPath* p = r->LanePaths.Slots[i])
            add(p);
    for (int id : conPathsOf(j))
        add(roadPathGetCommon(r, id));
    return out;
}

TEST_F(PathGraphT, ConnectionsAreMadeAgainOnlyWhenAnObjectChanged)
{
    /* A position no connection has shows whether an update made the lists again. */
    const int cp = conPathsOf(c.junc(junc))[0];
    auto stamp = [&] { roadPathGetCommon(r, cp)->Pred.Items[0].s = -7; };
    auto stamped = [&] { return roadPathGetCommon(r, cp)->Pred.Items[0].s == -7; };
    /* What the builder update leaves must be what making them all again gives. */
    auto madeAgainAlike = [&] {
        const std::vector<double> kept = connections(r, c.junc(junc));
        roadPathsUpdate(r);
        return kept == connections(r, c.junc(junc));
    };

    stamp();
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_TRUE(stamped()) << "nothing changed: kept";

    roadUpdMarkObj(r, links[1].ObjId);   /* an update of a link and what depends on it */
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_FALSE(stamped()) << "an object updated";
    EXPECT_TRUE(madeAgainAlike());

    stamp();
    const int gone = conPathsOf(c.junc(junc))[5];
    RoadDeleteObject(r, gone);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_FALSE(stamped()) << "a connection path deleted";
    EXPECT_TRUE(madeAgainAlike());
    ASSERT_EQ(conPathsOf(c.junc(junc)).size(), 5u);
    for (double v : connections(r, c.junc(junc)))
        EXPECT_NE(v, gone);
}

TEST_F(PathGraphT, AStartGivenByJunctionEntryIsListedAtMinusOneAndLeftOutOfTheOutPaths)
{
    // A lane change on link 0 from the outgoing lane path, placed by the junction entry.
    const int lp = outgoing(0);
    const tRoadLaneParam lane = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    ASSERT_GE(RoadAddLane(r, links[0].LaneSectionId, 1, &lane, -1), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    int type = -1;
    const auto* ls =
        static_cast<tRoadLaneSection*>(roadObjGetData(r, links[0].LaneSectionId, &type));
    const int outer = ls->Lanes[1][1]->LanePathId;
    const tRoadConPathParam cp = {5, 30, 1.0, -1, -1, 2, 0, lp, outer, 0};
    const int id = RoadAddConPath(r, links[0].ObjId, &cp);
    ASSERT_GE(id, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const tRoadPath* p = roadPathGetCommon(r, lp);
    const int at = roadPathConnFind(r, id, &p->Succ);
    ASSERT_GE(at, 0);
    EXPECT_EQ(p->Succ.Items[at].s, -1);
    int* ids = nullptr;
    double* pos = nullptr;
    for (const bool pub : {false, true}) {
        const int n = pub ? RoadGetPathOutPaths(r, lp, &ids, &pos)
                          : roadPathGetOutPathsFrom(r, lp, 0, &ids, &pos);
        EXPECT_GE(n, 0);
        for (int k = 0; k < n; ++k) {
            EXPECT_NE(ids[k], id);
            EXPECT_GE(pos[k], 0);
        }
        free(ids);
        free(pos);
    }
    // The lane paths of one side are each other's neighbours: the outer lane on the right.
    EXPECT_EQ(p->Right, roadPathGetCommon(r, outer));
    EXPECT_EQ(p->Left, nullptr);
    EXPECT_EQ(roadPathGetCommon(r, outer)->Left, p);
}

TEST_F(PathGraphT, DeletingALanePathTakesItsConnectionPathsAlong)
{
    const int in = incoming(1);
    tRoadConPathParam got{};
    std::vector<int> on;
    for (const int id : conPathsOf(c.junc(junc))) {
        ASSERT_EQ(RoadGetConPath(r, id, &got), 0);
        if (got.StartPath == in || got.EndPath == in)
            on.push_back(id);
    }
    ASSERT_EQ(on.size(), 2u);
    RoadDeleteObject(r, in);
    EXPECT_EQ(RoadGetPath(r, in), nullptr);
    EXPECT_EQ(RoadGetLanePathObjId(r, links[1].LaneId[0]), -1);
    for (const int id : on)
        EXPECT_FALSE(roadObjExists(r, id));
    EXPECT_EQ(conPathsOf(c.junc(junc)).size(), 4u);
    // No list keeps the deleted paths.
    for (int i = 0; i < 3; ++i)
        for (const int lp : {incoming(i), outgoing(i)}) {
            const tRoadPath* p = roadPathGetCommon(r, lp);
            if (p == nullptr)
                continue;
            for (const int id : on) {
                EXPECT_EQ(roadPathConnFind(r, id, &p->Pred), -1);
                EXPECT_EQ(roadPathConnFind(r, id, &p->Succ), -1);
            }
        }
    ASSERT_EQ(RoadBuilderFinish(r), 0);
}

TEST_F(PathGraphT, DeletingArmsLinksAndJunctionsBeforeTheRoadLeavesNothingBehind)
{
    // An arm goes with the connection paths along its lines.
    RoadDeleteJunctionArm(r, arms[2]);
    EXPECT_EQ(conPathsOf(c.junc(junc)).size(), 2u);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // A link with its lane paths, then the junction with the rest.
    RoadDeleteLink(r, links[1].ObjId);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_EQ(conPathsOf(c.junc(junc)).size(), 0u);
    EXPECT_EQ(r->LanePaths.n, 4);
    RoadDeleteJunction(r, junc);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    // The road goes as a whole under the sanitizers.
}

TEST_F(PathGraphT, JunctionConnectorOperations)
{
    // Deleting at one arm takes the paths that start or end on its link.
    EXPECT_EQ(RoadArmDeleteConPaths(r, arms[0], 1), 0);
    EXPECT_EQ(conPathsOf(c.junc(junc)).size(), 2u);
    EXPECT_EQ(RoadArmAddConPaths(r, arms[0]), 0);
    EXPECT_EQ(conPathsOf(c.junc(junc)).size(), 6u);
    EXPECT_EQ(RoadJunctionDeleteConPaths(r, junc, 0), 0);
    EXPECT_EQ(conPathsOf(c.junc(junc)).size(), 0u);
    EXPECT_EQ(RoadJunctionDeleteConPaths(r, links[0].ObjId, 0), -7);
    EXPECT_EQ(RoadArmDeleteConPaths(r, junc, 0), -7);
    ASSERT_EQ(RoadJunctionAutoConPaths(r, junc), 0);
    EXPECT_EQ(conPathsOf(c.junc(junc)).size(), 6u);

    // A junction path's own curve; set ignores the offsets and kinds of the record.
    const int id = conPathsOf(c.junc(junc))[0];
    const int own = RoadGetPathTrajRefLine(r, id);
    EXPECT_EQ(RoadGetObjectType(r, own), OT_RefLine);
    tRoadConPathParam p{};
    ASSERT_EQ(RoadGetConPath(r, id, &p), 0);
    p.StartOffset = 3;
    p.EndOffset = 4;
    p.StartRef = 0;
    p.EndRef = 1;
    p.Param0 = 7;
    ASSERT_EQ(RoadSetConPath(r, id, &p), 0);
    tRoadConPathParam back{};
    ASSERT_EQ(RoadGetConPath(r, id, &back), 0);
    EXPECT_EQ(back.StartOffset, 0);
    EXPECT_EQ(back.EndOffset, 0);
    EXPECT_EQ(back.StartRef, 1);
    EXPECT_EQ(back.EndRef, 0);
    EXPECT_EQ(back.Param0, 7);

    // Junction ids: connection paths only, and none without flag 4.
    int* ids = nullptr;
    EXPECT_EQ(RoadGetPathObjIds(r, junc, 4, &ids), 6);
    free(ids);
    EXPECT_EQ(RoadGetPathObjIds(r, junc, 3, &ids), 0);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(RoadGetPathObjIds(r, arms[0], 7, &ids), -1);
    EXPECT_EQ(RoadGetPathObjIds(r, junc, 4, nullptr), -1);
}

TEST_F(PathGraphT, FirstNodeAtTheJunctionEntryWithAPredecessorKeepsItsPlace)
{
    const tRoadLink* link = static_cast<tRoadLink*>(roadObjEntry(r, links[0].ObjId)->Record);
    const double entry0 = link->End[0].sJuncEntry[0];
    const tRoadUserPathParam up = {1.0, -1, -1, 1, 0};
    const int user = RoadAddUserPath(r, links[0].ObjId, &up);
    const tRoadPathNodeParam first = {0, -1.75, -999, 2, links[0].ObjId};
    const tRoadPathNodeParam second = {40, -1.75, -999, 0, links[0].ObjId};
    const int node = RoadAddPathNodeAutoId(r, user, &first);
    ASSERT_GE(node, 0);
    ASSERT_GE(RoadAddPathNodeAutoId(r, user, &second), 0);
    // From the lane running into the junction on link 1 onto the user path.
    const tRoadConPathParam cp = {0, 0, 1.0, -1, -1, 1, 0, incoming(1), user, 0};
    ASSERT_GE(RoadAddConPath(r, junc, &cp), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    ASSERT_EQ(roadUserPathOf(r, user)->Path.Pred.n, 1);
    tRoadPathNodeParam n = {15, -1.75, -999, 0, links[0].ObjId};
    ASSERT_EQ(RoadSetPathNode(r, node, &n), 0);
    EXPECT_EQ(n.s, 0);   // the stored place is written back
    EXPECT_EQ(n.sRefKind, 2);
    EXPECT_NEAR(roadUserPathOf(r, user)->Nodes.Items[0]->s, entry0, 1e-9);
    // Without a predecessor the node moves; a place before the entry is set onto it.
    RoadDeleteJunctionArm(r, arms[1]);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    ASSERT_EQ(roadUserPathOf(r, user)->Path.Pred.n, 0);
    ASSERT_GT(link->End[0].sJuncEntry[0], 5);
    struct Case {
        double s;
        double sOut;
        int kindOut;
    };
    for (const Case k : {Case{15, 15, 0}, Case{5, 0, 2}}) {
        n = {k.s, -1.75, -999, 0, links[0].ObjId};
        ASSERT_EQ(RoadSetPathNode(r, node, &n), 0);
        EXPECT_EQ(n.s, k.sOut) << k.s;
        EXPECT_EQ(n.sRefKind, k.kindOut) << k.s;
    }
}

TEST_F(PathGraphT, ExtendedEvaluationFindsTheJunctionAndMeasuresTheLinkBetweenItsEntries)
{
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    roadeval::HandlePtr h(RoadNewEvalHandle(r, 0, ROAD_EO_NORMAL | ROAD_EO_DRIVING, nullptr));
    roadeval::HandlePtr g(RoadNewEvalHandle(r, 0, ROAD_EO_NORMAL, nullptr));
    tRoadGeoEvalExtOut out;
    tRoadGeoEvalOut ref;
    // Next to the junction point, inside its surface.
    const tRoadGeoEvalExtIn at = {2, 1, 0, 1, 0};
    const double p[3] = {2, 1, 0};
    ASSERT_EQ(RoadGeoEval(g.get(), nullptr, p, &ref), 0);
    ASSERT_EQ(RoadGeoEvalExt(h.get(), nullptr, &at, &out), 0);
    EXPECT_EQ(ref.OnJunction, 1);
    EXPECT_EQ(out.OnJunction, 1);
    EXPECT_EQ(out.JuncObjId, junc);
    EXPECT_NEAR(out.z, ref.z, 1e-9);
    EXPECT_EQ(out.JuncAheadObjId, -1);
    // On link 0 driving away from the junction: ahead and behind span its junction-free part.
    const tRoadLink* link = static_cast<tRoadLink*>(roadObjEntry(r, links[0].ObjId)->Record);
    const double s0 = link->End[0].sJuncEntry[0], s1 = link->End[1].sJuncEntry[0];
    const tRoadGeoEvalExtIn on = {40, -1.75, 0, 1, 0};
    ASSERT_EQ(RoadGeoEvalExt(h.get(), nullptr, &on, &out), 0);
    ASSERT_EQ(out.OnJunction, 0);
    EXPECT_EQ(out.DirSign, 1);
    EXPECT_NEAR(out.DistAhead, s1 - out.s, 1e-9);
    EXPECT_NEAR(out.DistBehind, out.s - s0, 1e-9);
    EXPECT_NEAR(out.DistAhead + out.DistBehind, s1 - s0, 1e-9);
}

/* User paths: straight lines at t 0 between two s values. */
struct UserPaths : ::testing::Test {
    roadtest::ConnectRoad c;
    tRoad* r = c.r;

    int add(int link, double s0, double s1, int dir = 1)
    {
        // Nodes are placed on the link's line, which needs its length.
        EXPECT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        const tRoadUserPathParam up = {1.0, -1, -1, dir, 0};
        const int id = RoadAddUserPath(r, link, &up);
        for (const double s : {s0, s1}) {
            const tRoadPathNodeParam n = {s, 0, -999, 0, link};
            EXPECT_GE(RoadAddPathNodeAutoId(r, id, &n), 0);
        }
        return id;
    }
    bool joined(int a, int b)
    {
        const tRoadPath* pa = roadPathGetCommon(r, a);
        const tRoadPath* pb = roadPathGetCommon(r, b);
        return roadPathConnFind(r, b, &pa->Succ) >= 0 && roadPathConnFind(r, a, &pb->Pred) >= 0;
    }
};

TEST_F(UserPaths, EndsMeetWithinOneCentimetreAcrossLinksAndExactlyOnOneLink)
{
    // Across links, each pair at its own y: ends 1 cm apart touch, 2 cm apart do not.
    struct Case {
        double gap;   // between link A's end and link B's start
        bool joins;
        int ua = -1, ub = -1;
    };
    Case cases[] = {{0.01, true}, {0.02, false}};
    double y = 100;
    for (Case& k : cases) {
        const int a = c.straightLink(0, y, 50, y);
        const int b = c.straightLink(50 + k.gap, y, 100, y);
        k.ua = add(a, 0, 50);
        k.ub = add(b, 0, 50 - k.gap);
        y += 100;
    }
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    for (const Case& k : cases) {
        EXPECT_EQ(joined(k.ua, k.ub), k.joins) << k.gap;
        EXPECT_FALSE(joined(k.ub, k.ua)) << k.gap;
    }

    // On one link: end to start with the same direction, to 1e-9.
    const int link = c.straightLink(0, 20, 100, 20);
    const int u1 = add(link, 10, 30);
    const int u2 = add(link, 30, 50);
    const int u3 = add(link, 30 + 1e-8, 60);
    const int back = add(link, 50, 70, -1);   // runs from 70 back to 50
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_TRUE(joined(u1, u2));
    EXPECT_FALSE(joined(u1, u3));
    EXPECT_FALSE(joined(u2, back));
    EXPECT_FALSE(joined(back, u2));
    EXPECT_EQ(roadPathGetCommon(r, u2)->Pred.Items[0].s, 0);
}

TEST_F(UserPaths, GetSetAndNodeDeletion)
{
    const int link = c.straightLink(0, 0, 100, 0);
    const int id = add(link, 10, 30);
    tRoadUserPathParam p{};
    for (const auto& [given, dir] : {std::pair{0, -1}, std::pair{5, 1}, std::pair{-3, -1}}) {
        const tRoadUserPathParam set = {2.0, 1.0, 1.5, given, 0};
        ASSERT_EQ(RoadSetUserPath(r, id, &set), 0);
        ASSERT_EQ(RoadGetUserPath(r, id, &p), 0);
        EXPECT_EQ(p.Dir, dir) << given;
        EXPECT_EQ(RoadGetPathDir(r, id), dir);
    }
    EXPECT_EQ(p.Param0, 2.0);
    EXPECT_EQ(p.EndWidth, 1.5);
    EXPECT_EQ(RoadGetUserPath(r, link, &p), -7);
    EXPECT_EQ(RoadGetPathDir(r, link), 0);

    // A node is read back and set; one that cannot be placed is refused.
    const tRoadUserPath* up = roadUserPathOf(r, id);
    const int node = up->Nodes.Items[0]->Id;
    tRoadPathNodeParam n{};
    ASSERT_EQ(RoadGetPathNode(r, node, &n), 0);
    EXPECT_EQ(n.s, 10);
    n.s = 5;
    n.t = 1;
    ASSERT_EQ(RoadSetPathNode(r, node, &n), 0);
    n = {};
    ASSERT_EQ(RoadGetPathNode(r, node, &n), 0);
    EXPECT_EQ(n.s, 5);
    EXPECT_EQ(n.t, 1);
    n.RefObj = 999999;
    EXPECT_EQ(RoadSetPathNode(r, node, &n), -23);
    EXPECT_EQ(c.lastMsg(), "Setting path node - invalid parameters");

    // A third node keeps the path when one goes; the second-last takes the path along.
    const tRoadPathNodeParam third = {60, 0, -999, 0, link};
    ASSERT_GE(RoadAddPathNodeAutoId(r, id, &third), 0);
    RoadDeletePathNode(r, node);
    ASSERT_NE(RoadGetPath(r, id), nullptr);
    EXPECT_EQ(roadUserPathOf(r, id)->Nodes.Count, 2);
    RoadDeletePathNode(r, roadUserPathOf(r, id)->Nodes.Items[0]->Id);
    EXPECT_EQ(RoadGetPath(r, id), nullptr);
    EXPECT_FALSE(roadObjExists(r, id));
    ASSERT_EQ(RoadBuilderFinish(r), 0);
}

TEST_F(UserPaths, PathIdsOfALinkComeByKindInOrder)
{
    roadeval::LinkSpec spec;
    spec.segs = {roadeval::segment(ST_Straight, 100)};
    const roadeval::BuiltLink l = roadeval::addLink(r, spec);
    const tRoadLaneParam lane = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    ASSERT_GE(RoadAddLane(r, l.LaneSectionId, 1, &lane, -1), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const int user = add(l.ObjId, 10, 30);
    int type = -1;
    const auto* ls = static_cast<tRoadLaneSection*>(roadObjGetData(r, l.LaneSectionId, &type));
    const int right0 = ls->Lanes[1][0]->LanePathId, right1 = ls->Lanes[1][1]->LanePathId;
    const int left = ls->Lanes[0][0]->LanePathId;
    const tRoadConPathParam cp = {10, 40, 1.0, -1, -1, 0, 0, right0, right1, 0};
    const int con = RoadAddConPath(r, l.ObjId, &cp);
    ASSERT_GE(con, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    struct Case {
        int flags;
        std::vector<int> ids;
    };
    for (const Case& k : {Case{7, {con, user, left, right0, right1}}, Case{2, {user}},
                          Case{5, {con, left, right0, right1}}, Case{0, {}}}) {
        int* ids = nullptr;
        const int n = RoadGetPathObjIds(r, l.ObjId, k.flags, &ids);
        EXPECT_EQ(std::vector<int>(ids, ids + std::max(n, 0)), k.ids) << k.flags;
        free(ids);
    }
    // The link's lane change is a successor of its start path at its start offset; a link
    // path has no own curve.
    EXPECT_EQ(RoadGetPathTrajRefLine(r, con), -1);
    const tRoadPath* start = roadPathGetCommon(r, right0);
    const int at = roadPathConnFind(r, con, &start->Succ);
    ASSERT_GE(at, 0);
    EXPECT_EQ(start->Succ.Items[at].s, 10);

    // Deleting the start lane path takes the lane change along.
    RoadDeleteObject(r, right0);
    EXPECT_FALSE(roadObjExists(r, con));
    EXPECT_EQ(RoadGetLanePathObjId(r, ls->Lanes[1][0]->ObjId), -1);
    EXPECT_EQ(roadPathGetCommon(r, right1)->Left, nullptr);
    // Deleting the link then takes its user path; the road follows in the teardown.
    RoadDeleteLink(r, l.ObjId);
    EXPECT_FALSE(roadObjExists(r, user));
    EXPECT_EQ(r->LanePaths.n, 0);
}

TEST_F(UserPaths, LaneChangeEndsBehindASplitFollowTheNewLanePath)
{
    roadeval::LinkSpec spec;
    spec.segs = {roadeval::segment(ST_Straight, 100)};
    const roadeval::BuiltLink l = roadeval::addLink(r, spec);
    const tRoadLaneParam lane = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
    ASSERT_GE(RoadAddLane(r, l.LaneSectionId, 1, &lane, -1), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    int type = -1;
    const auto* ls = static_cast<tRoadLaneSection*>(roadObjGetData(r, l.LaneSectionId, &type));
    const int a = ls->Lanes[1][0]->LanePathId, b = ls->Lanes[1][1]->LanePathId;
    const int other = ls->Lanes[0][0]->LanePathId;   // stands in for the new section's path
    // From s 10 on a to s 40 on b (end counted from b's end: 60), then from 50 on b to 80 on a.
    const tRoadConPathParam p1 = {10, 60, 1.0, -1, -1, 0, 1, a, b, 0};
    const tRoadConPathParam p2 = {50, 80, 1.0, -1, -1, 0, 0, b, a, 0};
    const int c1 = RoadAddConPath(r, l.ObjId, &p1), c2 = RoadAddConPath(r, l.ObjId, &p2);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // b is split at t 30: u 0, the new section 70 long.
    ASSERT_EQ(roadLinkConPathsMove(r, reinterpret_cast<tRoadLink*>(
                                          roadObjEntry(r, l.ObjId)->Record),
                                   0, 30, 70, b, other),
              0);
    tRoadConPathParam g{};
    ASSERT_EQ(RoadGetConPath(r, c1, &g), 0);
    EXPECT_EQ(g.EndPath, other);   // at s 40: moves, counted from the end it keeps its offset
    EXPECT_EQ(g.EndOffset, 60);
    ASSERT_EQ(RoadGetConPath(r, c2, &g), 0);
    EXPECT_EQ(g.StartPath, other);   // at s 50: moves, counted from the start it shifts
    EXPECT_EQ(g.StartOffset, 20);
    EXPECT_EQ(g.EndPath, a);
    EXPECT_EQ(g.EndOffset, 80);
}

TEST(RoadPathConnList, AddingTwiceKeepsOneEntryWithTheNewerPosition)
{
    roadtest::ConnectRoad c;
    tRoad* r = c.r;
    const int link = c.straightLink(0, 0, 100, 0);
    const tRoadUserPathParam up = {1.0, -1, -1, 1, 0};
    const int a = RoadAddUserPath(r, link, &up), b = RoadAddUserPath(r, link, &up);
    tRoadPathConnList list{};
    EXPECT_EQ(roadPathConnAdd(r, a, 5, &list), 0);
    EXPECT_EQ(roadPathConnAdd(r, b, 6, &list), 0);
    EXPECT_EQ(roadPathConnAdd(r, a, 7, &list), 0);
    ASSERT_EQ(list.n, 2);
    EXPECT_EQ(list.Items[0].s, 7);
    EXPECT_EQ(roadPathConnFind(r, b, &list), 1);
    EXPECT_EQ(roadPathConnAdd(r, link, 1, &list), -1);   // no path
    EXPECT_EQ(roadPathConnPrune(r, OT_UserPath, &list), 0);
    EXPECT_EQ(list.n, 0);
    EXPECT_EQ(list.Items, nullptr);
    EXPECT_EQ(roadPathConnRemove(r, a, &list), -1);   // empty
}

TEST(RoadPathLegacy, PathOperationsRefuseInTheOlderRouteModel)
{
    roadtest::ConnectRoad c;
    tRoad* r = c.r;
    const int link = c.straightLink(0, 0, 100, 0);
    r->ModelFlags |= ROAD_MF_OLD_ROUTES;
    const tRoadUserPathParam up = {1.0, -1, -1, 1, 0};
    tRoadLanePathParam lp{};
    EXPECT_EQ(RoadAddUserPath(r, link, &up), -1);
    EXPECT_EQ(RoadSetUserPath(r, link, &up), -151);
    EXPECT_EQ(RoadGetLanePath(r, link, &lp), -151);
    EXPECT_EQ(RoadGetPathDir(r, link), -151);
    EXPECT_EQ(RoadGetPath(r, link), nullptr);
    EXPECT_EQ(RoadArmAddConPaths(r, link), -1);
    r->ModelFlags &= ~ROAD_MF_OLD_ROUTES;
}

} // namespace
