/*
 * Exercises road nodes through the public add, get, set and delete calls and through the routines
 * that reverse a point list or place user path nodes by s and t. Tests that need a list register
 * an owner with roadObjAdd, tie the list to the owner's id, fill it with roadNodeListInsert and
 * then address nodes by object id. Three things have to stay in step and are checked together: the
 * records in the list, the objects in the road's registry and the messages queued on the road.
 * Many owners are registered with a plain int as their record, so those tests depend on the called
 * code not reading it.
 */
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"
#include "road/core/tests/roadTestUtil.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using roadtest::RoadPtr;
using roadtest::lastMsg;

namespace {

int nodeOpsRecord = 0;   /* a nodeOpsRecord the registry does not look into */

/* A node list owned by a registry object, cleared with the road still alive. */
struct OwnedList : tRoadNodeList {
    // Borrowed, not owned: roadNodeListClear takes the road as well as the list, so the destructor
    // needs its own pointer to it.
    tRoad* Road;
    OwnedList(tRoad* road, int kind, int owner) : tRoadNodeList{0, 0, kind, owner, nullptr},
                                                  Road(road) {}
    // Locals are destroyed in reverse order, so a list declared after its RoadPtr is cleared while
    // the road still exists. Declared before it, the list would hand a freed road to this call.
    ~OwnedList() { roadNodeListClear(Road, this); }
};

// Inserts a node at s and returns its object id, or -1 if the insert fails. The id is read from
// the stored item, because the local record goes in with -1 and is gone after the return.
int addNode1D(tRoad* road, tRoadNodeList* list, double s, int interp = NI_Linear)
{
    tRoadNode1D n = {};
    n.Head.Id = -1;
    n.RefObj = -1;
    n.Interp = interp;
    n.Value = n.Slope = ROAD_NODE_UNSET;
    const int i = roadNodeListInsert(road, list, s, &n, -1);
    return i >= 0 ? list->Items[i]->Id : -1;
}

TEST(RoadNodeOps, AddRefusals)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    const tRoadNode1DParam p1 = {0, 1, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 0, 1};
    const tRoadNode2DParam p2 = {-1, 0, 0};
    const int junction = roadObjAdd(road.get(), -1, OT_Junction, &nodeOpsRecord, -1);
    // Pointer and parent are both unusable here, and the message names the pointer, which shows
    // that the pointer is checked before the parent type.
    EXPECT_EQ(RoadAddNode1D(road.get(), junction, nullptr, -1, -1), -1);
    EXPECT_EQ(road->Msgs[road->nMsgs - 1].Code, -1);
    EXPECT_EQ(lastMsg(road.get()), "Adding node - invalid node pointer");
    EXPECT_EQ(RoadAddNode1D(road.get(), junction, &p1, -1, -1), -1);
    EXPECT_EQ(road->Msgs[road->nMsgs - 1].Code, -2);
    EXPECT_EQ(road->Msgs[road->nMsgs - 1].Type, ROAD_MSG_WARN);
    EXPECT_EQ(lastMsg(road.get()), "Adding node - invalid parent object type '20'");
    // The generic add call has to end in the same refusal as the typed one, with the same text,
    // although it is given a 2D node.
    EXPECT_EQ(RoadAddObjectWithId(road.get(), junction, 0, OT_Node2D, &p2, -1, -1, -1), -1);
    EXPECT_EQ(lastMsg(road.get()), "Adding node - invalid parent object type '20'");
    EXPECT_EQ(RoadAddNode2D(road.get(), junction, nullptr, -1, -1), -1);
    EXPECT_EQ(lastMsg(road.get()), "Adding node - invalid node pointer");

    /* A segment that is not a point list takes no points, silently. */
    tRoadSegment straight = {};
    straight.Kind = ST_Straight;
    const int seg = roadObjAdd(road.get(), -1, OT_Segment, &straight, -1);
    // The count is taken after the failed adds above, so an equal count below proves that this
    // refusal queued no message.
    const int msgs = road->nMsgs;
    EXPECT_EQ(roadAddNode2DAuto(road.get(), seg, &p2), -1);
    EXPECT_EQ(road->nMsgs, msgs);
}

TEST(RoadNodeOps, GetAndSetWithGradesInPercent)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    road->ModelFlags |= ROAD_MF_PERCENT;
    // value and slope are what the caller passes and gets back, keptValue and keptSlope what the
    // record holds. In percent mode a slope profile stores value 2 as 0.02 and leaves slope 5
    // alone, an elevation profile stores slope 3 as 0.03 and leaves value 7 alone, and a camber
    // profile scales neither. The last row checks that the unset marker is not divided by 100.
    const struct { int owner; double value, slope, keptValue, keptSlope; } cases[] = {
        {OT_SlopeProfile, 2, 5, 0.02, 5},
        {OT_ElevProfile, 7, 3, 7, 0.03},
        {OT_CamberProfile, 3, 4, 3, 4},
        {OT_SlopeProfile, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET},
    };
    for (const auto& c : cases) {
        const int owner = roadObjAdd(road.get(), -1, c.owner, &nodeOpsRecord, -1);
        OwnedList nodes(road.get(), NK_Node1D, owner);
        const int id = addNode1D(road.get(), &nodes, 10);
        ASSERT_GE(id, 0);
        // The node sits at s 10 in its list, while the 4 given here lands in sOffset. Setting a
        // node therefore does not reorder the list by itself.
        const tRoadNode1DParam in = {4, c.value, c.slope, 0.5, 0.25, 1, NI_Linear};
        ASSERT_EQ(RoadSetObject(road.get(), id, OT_Node1D, &in), 0);
        const auto* n = reinterpret_cast<const tRoadNode1D*>(nodes.Items[0]);
        EXPECT_DOUBLE_EQ(n->Value, c.keptValue) << c.owner;
        EXPECT_DOUBLE_EQ(n->a, c.keptValue) << c.owner;
        EXPECT_DOUBLE_EQ(n->Slope, c.keptSlope) << c.owner;
        EXPECT_DOUBLE_EQ(n->b, c.keptSlope) << c.owner;
        EXPECT_EQ(n->Head.s, 10);   /* placed by the owner's next update */
        EXPECT_EQ(n->sOffset, 4);
        tRoadNode1DParam out = {};
        // Reading applies the opposite scaling, so 0.02 comes out as 2 again and a get followed by
        // a set leaves the node unchanged.
        ASSERT_EQ(RoadGetObject(road.get(), id, OT_Node1D, &out), 0);
        EXPECT_DOUBLE_EQ(out.Value, c.value) << c.owner;
        EXPECT_DOUBLE_EQ(out.Slope, c.slope) << c.owner;
        EXPECT_EQ(out.c, ROAD_NODE_UNSET);   /* only a cubic node gives its coefficients */
        EXPECT_EQ(out.d, ROAD_NODE_UNSET);
        EXPECT_EQ(out.sRefKind, 1);
        EXPECT_EQ(out.s, 4);
    }
    /* A cubic node gives c and d back. */
    const int lane = roadObjAdd(road.get(), -1, OT_Lane, &nodeOpsRecord, -1);
    OwnedList nodes(road.get(), NK_Node1D, lane);
    const int id = addNode1D(road.get(), &nodes, 0, NI_Poly);
    const tRoadNode1DParam poly = {0, 3, 0.1, 0.5, 0.25, 0, NI_Poly};
    ASSERT_EQ(RoadSetNode1D(road.get(), id, &poly), 0);
    tRoadNode1DParam out = {};
    ASSERT_EQ(RoadGetNode1D(road.get(), id, &out), 0);
    EXPECT_EQ(out.c, 0.5);
    EXPECT_EQ(out.d, 0.25);

    // The same code -7 covers an id of the wrong type and an id that does not exist; the message
    // text tells them apart.
    EXPECT_EQ(RoadGetNode1D(road.get(), lane, &out), -7);
    EXPECT_EQ(lastMsg(road.get()), "getting node - invalid object type (got '101' expected '90')");
    EXPECT_EQ(RoadSetNode1D(road.get(), 9999, &poly), -7);
    EXPECT_EQ(lastMsg(road.get()), "setting node - invalid object id '9999'");
}

TEST(RoadNodeOps, Delete1DFromItsOwnersList)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    tRoadZProfile zp = {};
    const int profile = roadObjAdd(road.get(), -1, OT_CamberProfile, &zp, -1);
    // The list can be set up only after roadObjAdd, since it carries the id that the call returned
    // for the profile.
    zp.Nodes = {0, 0, NK_Node1D, profile, nullptr};
    const int path = roadObjAdd(road.get(), -1, OT_ConPath, &nodeOpsRecord, -1);
    OwnedList widths(road.get(), NK_Node1D, path);
    const int a = addNode1D(road.get(), &zp.Nodes, 0);
    const int b = addNode1D(road.get(), &zp.Nodes, 5);
    const int w = addNode1D(road.get(), &widths, 5);

    // Only the node's id is passed, so the call has to reach zp.Nodes through the owner. Both
    // sides are checked: b moves up to index 0, and the id of a no longer has a type.
    RoadDeleteObject(road.get(), a);
    ASSERT_EQ(zp.Nodes.Count, 1);
    EXPECT_EQ(zp.Nodes.Items[0]->Id, b);
    EXPECT_EQ(RoadGetObjectType(road.get(), a), -1);
    /* A node the owner's list does not hold. */
    tRoadNode1D stray = {};
    // The object names the profile as its parent but was never inserted into zp.Nodes, so the
    // delete finds no matching item and returns -1.
    const int s = roadObjAdd(road.get(), profile, OT_Node1D, &stray, -1);
    EXPECT_EQ(RoadDeleteNode1D(road.get(), s), -1);
    /* A connection path's widths go with their path only. */
    EXPECT_EQ(RoadDeleteNode1D(road.get(), w), -1);
    EXPECT_EQ(widths.Count, 1);
    EXPECT_EQ(RoadDeleteNode1D(road.get(), path), -7);
    // zp.Nodes is not an OwnedList, so it is cleared by hand while the road is still alive.
    roadNodeListClear(road.get(), &zp.Nodes);
}

TEST(RoadNodeOps, PointsOfAPointList)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    tRoadSegment seg = {};
    seg.Kind = ST_PointList;
    seg.Flags = ROAD_SEG_OWN_S;
    const int segId = roadObjAdd(road.get(), -1, OT_Segment, &seg, -1);
    seg.Points = {0, 0, NK_Node2D, segId, nullptr};
    // The list key is the index k, while Position carries the distance along the line: 0, 10 and
    // 20 for keys 0, 1 and 2.
    for (int k = 0; k < 3; ++k) {
        tRoadNode2D p = {};
        p.Head.Id = -1;
        p.x = 10.0 * k;
        p.Position = 10.0 * k;
        ASSERT_EQ(roadNodeListInsert(road.get(), &seg.Points, k, &p, -1), k);
    }
    const int id = seg.Points.Items[1]->Id;

    // Position comes first in the parameter record, then x and y. As 12 is a valid own s,
    // ROAD_SEG_OWN_S survives the edit and ROAD_SEG_REFIT is added.
    tRoadNode2DParam p = {12, 11, 1};
    ASSERT_EQ(RoadSetNode2D(road.get(), id, &p), 0);
    EXPECT_EQ(seg.Flags, ROAD_SEG_OWN_S | ROAD_SEG_REFIT);
    tRoadNode2DParam out = {};
    ASSERT_EQ(RoadGetObject(road.get(), id, OT_Node2D, &out), 0);
    EXPECT_EQ(out.Position, 12);
    EXPECT_EQ(out.x, 11);
    EXPECT_EQ(out.y, 1);
    /* A point without its own s: not every point has one any more. */
    p.Position = -1;
    ASSERT_EQ(RoadSetNode2D(road.get(), id, &p), 0);
    EXPECT_EQ(seg.Flags, ROAD_SEG_REFIT);
    /* Edited one by one in edit mode: own s values are given up too. */
    seg.Flags = ROAD_SEG_OWN_S;
    road->StateFlags |= ROAD_SF_EDIT;
    p.Position = 10;
    ASSERT_EQ(RoadSetNode2D(road.get(), id, &p), 0);
    EXPECT_EQ(seg.Flags, ROAD_SEG_REFIT);
    road->StateFlags &= ~ROAD_SF_EDIT;

    ASSERT_EQ(RoadDeleteNode2D(road.get(), id), 0);
    EXPECT_EQ(seg.Points.Count, 2);
    EXPECT_EQ(RoadGetObjectType(road.get(), id), -1);
    EXPECT_EQ(RoadGetNode2D(road.get(), id, &out), -7);
    roadNodeListClear(road.get(), &seg.Points);
}

TEST(RoadNodeOps, ReversePointList)
{
    // Reversed, the line ends at (0, 0). A start equal to that point adds nothing and leaves 3
    // points; the start (-5, 0) differs from it and is appended as a fourth.
    const struct { double start[2]; int count; } cases[] = {{{0, 0}, 3}, {{-5, 0}, 4}};
    for (const auto& c : cases) {
        RoadPtr road(RoadNew());
        ASSERT_TRUE(road);
        const int segId = roadObjAdd(road.get(), -1, OT_Segment, &nodeOpsRecord, -1);
        OwnedList pts(road.get(), NK_Node2D, segId);
        const double in[3][3] = {{0, 0, 0}, {10, 0, 10}, {20, 5, 22}};
        int ids[3];
        for (int k = 0; k < 3; ++k) {
            tRoadNode2D p = {};
            p.Head.Id = -1;
            p.x = in[k][0], p.y = in[k][1], p.Position = in[k][2];
            ASSERT_EQ(roadNodeListInsert(road.get(), &pts, k, &p, -1), k);
            ids[k] = pts.Items[k]->Id;
        }
        roadPointListReverse(road.get(), &pts, c.start);
        ASSERT_EQ(pts.Count, c.count);
        const double want[4][3] = {{20, 5, 0}, {10, 0, 12}, {0, 0, 22}, {-5, 0, 22}};
        for (int k = 0; k < c.count; ++k) {
            const auto* p = reinterpret_cast<const tRoadNode2D*>(pts.Items[k]);
            EXPECT_EQ(p->Head.s, k);
            EXPECT_EQ(p->x, want[k][0]) << k;
            EXPECT_EQ(p->y, want[k][1]) << k;
            EXPECT_EQ(p->Position, want[k][2]) << k;
            if (k < 3) {   /* each point keeps its object, which now names the new nodeOpsRecord */
                EXPECT_EQ(p->Head.Id, ids[2 - k]);
                EXPECT_EQ(roadObjEntry(road.get(), p->Head.Id)->Record, p);
            } else {
                // The appended point has no earlier id to compare with, so it is enough that it
                // was registered as a 2D node.
                EXPECT_EQ(RoadGetObjectType(road.get(), p->Head.Id), OT_Node2D);
            }
        }
    }
}

/* Reference lines of length 100, links with the junction-free part [10, 90], lanes on the lane
 * section [20, 50]. */
const tRoadObjOps refOps = [] {
    tRoadObjOps o = {};
    o.TypeLo = OT_Link;
    o.TypeHi = OT_Lane;
    o.Geom = [](const tRoad*, const tRoadObj* x, tRoadRefGeom* g) {
        *g = {};
        g->Length = 100, g->J0 = 10, g->J1 = 90;
        // Start and End are filled for lanes alone; for the other types they stay zero from the
        // reset above.
        if (x->Type == OT_Lane)
            g->Start = 20, g->End = 50;
        return x->Type == OT_Link || x->Type == OT_RefLine || x->Type == OT_Lane ? 0 : -1;
    };
    return o;
}();

TEST(RoadNodeOps, UserPathNodesToST)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    const int line = roadObjAdd(road.get(), -1, OT_RefLine, &nodeOpsRecord, -1);
    const int link = roadObjAdd(road.get(), -1, OT_Link, &nodeOpsRecord, -1);
    const int lane = roadObjAdd(road.get(), -1, OT_Lane, &nodeOpsRecord, -1);
    const int path = roadObjAdd(road.get(), -1, OT_UserPath, &nodeOpsRecord, -1);
    OwnedList nodes(road.get(), NK_UserPathNode, path);
    // Kind 1 counts back from the end (100 - 30 = 70), kind 2 forward from J0 (10 + 5 = 15), kind
    // 3 back from J1 (90 - 5 = 85). Refused are 30.5 on a lane section 30 long, 100.5 on a link of
    // 100, kind 2 on a reference line even though refOps fills in J0 for it, and a node without a
    // reference object.
    const struct { int ref, kind; double sOffset, t; bool placed; double s; } cases[] = {
        {line, 1, 30, 1.5, true, 70},   {link, 2, 5, -1, true, 15},
        {link, 3, 5, 0, true, 85},      {lane, 0, 30.5, 0, false, 0},
        {link, 0, 100.5, 0, false, 0},  {line, 2, 5, 0, false, 0},
        {-1, 0, 5, 0, false, 0},
    };
    // The override is set without naming a road, so it outlives this one unless it is reset. It
    // has to cover both the single lookups in the loop and the conversion of the list.
    roadObjOpsSetOverride(&refOps);
    std::vector<int> ids;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        tRoadUserPathNode n = {};
        n.Head.Id = -1;
        n.RefObj = c.ref, n.sRefKind = c.kind, n.sOffset = c.sOffset, n.t = c.t;
        /* Keys far apart in an order the conversion changes. */
        ASSERT_GE(roadNodeListInsert(road.get(), &nodes, 1000.0 - i, &n, -1), 0);
        // Keys fall from 1000 downwards, so each insert goes to the front and the newest node is
        // at index 0.
        ids.push_back(nodes.Items[0]->Id);
        double s = -1, t = -1;
        EXPECT_EQ(roadUserPathNodeGetST(road.get(), &n, &s, &t), c.placed ? 0 : -1) << i;
        if (c.placed) {
            EXPECT_EQ(s, c.s) << i;
            EXPECT_EQ(t, c.t) << i;
        }
    }
    // The call returns 0 even though four of the seven nodes cannot be placed; they are removed
    // instead of failing the conversion.
    ASSERT_EQ(roadUserPathNodesToST(road.get(), &nodes), 0);
    roadObjOpsSetOverride(nullptr);
    ASSERT_EQ(nodes.Count, 3);
    const int order[3] = {1, 0, 2};   /* by converted s: 15, 70, 85 */
    for (int k = 0; k < 3; ++k) {
        const auto* n = reinterpret_cast<const tRoadUserPathNode*>(nodes.Items[k]);
        const auto& c = cases[order[k]];
        EXPECT_EQ(n->Head.s, c.s);
        EXPECT_EQ(n->a, c.t);
        // Sorting by the new s moves records about, so the id has to travel with its node and the
        // registry entry has to point at the record's present place.
        EXPECT_EQ(n->Head.Id, ids[static_cast<size_t>(order[k])]);
        EXPECT_EQ(roadObjEntry(road.get(), n->Head.Id)->Record, n);
    }
    for (size_t i = 3; i < std::size(cases); ++i)   /* dropped with their objects */
        EXPECT_EQ(RoadGetObjectType(road.get(), ids[i]), -1) << i;
}

} // namespace
