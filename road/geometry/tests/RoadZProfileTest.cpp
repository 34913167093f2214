/*
 * Checks how the elevation, slope and camber profiles of a link are set, built and read back. The
 * fixture makes a 100 m straight link and keeps pointers to its three profile records along with
 * their ids. Tests change nodes through the interface, which fills a profile's Nodes list;
 * RoadBuilderUpdate then turns those into the Pieces that the surface is evaluated from. A test
 * therefore has to run the update between changing nodes and reading heights, end points or boxes.
 */
#include "road/core/tests/roadTestUtil.h"
#include "road/geometry/roadZProfile.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include "road/core/roadUpd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace roadtest;

/* A straight link of length 100 starting at z 100, with its three profiles. */
struct ZProfileOnLink : ::testing::Test {
    // Made anew for each test and deleted in TearDown, so the raw pointers below are only borrowed
    // from it.
    tRoad* Road = RoadNew();
    tRoadLink* Link = nullptr;
    tRoadZProfile* Profiles[3] = {};
    int LinkId = -1;
    int Ids[3] = {-1, -1, -1};

    void SetUp() override
    {
        ASSERT_NE(Road, nullptr);
        tRoadLinkParam p = linkParam(0, 0, 0, 100, 0);
        p.Node0[2] = 100;
        LinkId = RoadAddLink(Road, &p);
        ASSERT_GE(LinkId, 0);
        Link = linkRec(Road, LinkId);
        tRoadSegmentParam straight = {};
        straight.Kind = ST_Straight;
        straight.P[0] = 100;
        // The reference line gets its length from this segment, and the update has to run before
        // Length reads 100.
        ASSERT_GE(RoadAddSegment(Road, Link->RefLine.ObjId, &straight, -1, -1, -1), 0);
        ASSERT_EQ(RoadBuilderUpdate(Road, MAX_PHASES), 0) << lastMsg(Road);
        ASSERT_DOUBLE_EQ(Link->RefLine.Length, 100);
        for (int k = 0; k < 3; ++k) {
            // The three object types are consecutive, so k serves both as the profile's index and
            // as its offset from OT_ElevProfile.
            Profiles[k] = Link->ZProfile[k];
            ASSERT_NE(Profiles[k], nullptr);
            Ids[k] = Profiles[k]->ObjId;
            ASSERT_EQ(RoadGetObjectType(Road, Ids[k]), OT_ElevProfile + k);
        }
    }
    /* Profiles go with their link. */
    void TearDown() override { RoadDelete(Road); }

    /* z, dz/ds and dz/dt of the link's surface at (s, t). */
    void surface(double s, double t, double out[3])
    {
        ASSERT_EQ(roadLinkCalcZ(Link, s, t, &out[0], &out[1], &out[2]), 0);
    }

    // Replaces all nodes of one profile. The record only borrows the list's array, which lives
    // until the end of the calling statement; the cast is needed because the record's pointer is
    // not const. Height mode 1 takes elevations as absolute, 0 as heights above the link's start.
    int setNodes(int kind, std::initializer_list<tRoadNodeParam> nodes, int heightMode = 1)
    {
        tRoadZProfileParam p = {static_cast<int32_t>(nodes.size()),
                                const_cast<tRoadNodeParam*>(nodes.begin()), heightMode, 0};
        return RoadSetZProfile(Road, Ids[kind], &p);
    }
};

TEST_F(ZProfileOnLink, SurfaceFollowsTheThreeProfiles)
{
    /* No nodes: the link keeps its start height, flat. */
    ASSERT_EQ(RoadBuilderUpdate(Road, MAX_PHASES), 0);
    double z[3];
    for (double s : {0.0, 37.0, 100.0}) {
        surface(s, 3, z);
        EXPECT_DOUBLE_EQ(z[0], 100) << s;
        EXPECT_DOUBLE_EQ(z[1], 0) << s;
        EXPECT_DOUBLE_EQ(z[2], 0) << s;
    }

    /* Heights above the start point; a constant slope and a camber that cancel at t = 2. */
    ASSERT_EQ(setNodes(ROAD_ZP_ELEV, {{0, 0, U, U, U, 0, NI_Linear}, {0, 2, U, U, U, 1, NI_Linear}},
                       0),
              0);
    // The surface adds slope * t + camber * t^2 to the elevation. At t = 2 that is 0.02 * 2 - 0.01
    // * 4 = 0, while dz/dt is 0.02 - 2 * 0.01 * 2 = -0.02. One node is enough for a value that
    // holds along the whole link.
    ASSERT_EQ(setNodes(ROAD_ZP_SLOPE, {{0, 0.02, U, U, U, 0, NI_Linear}}), 0);
    ASSERT_EQ(setNodes(ROAD_ZP_CAMBER, {{0, -0.01, U, U, U, 0, NI_Linear}}), 0);
    ASSERT_EQ(RoadBuilderUpdate(Road, MAX_PHASES), 0);
    surface(0, 0, z);
    EXPECT_DOUBLE_EQ(z[0], 100);
    // The second elevation node lies 0 from the end, at s = 100, so its height is 100 + 2 and
    // dz/ds is 2 / 100 = 0.02.
    surface(100, 0, z);
    EXPECT_DOUBLE_EQ(z[0], 102);
    EXPECT_DOUBLE_EQ(Link->End[0].z, 100);
    EXPECT_DOUBLE_EQ(Link->End[1].z, 102);
    EXPECT_DOUBLE_EQ(Road->BBox[2], 100);
    EXPECT_DOUBLE_EQ(Road->BBox[5], 102);
    for (double s : {0.0, 50.0, 100.0}) {
        double z0[3], z2[3];
        surface(s, 0, z0);
        surface(s, 2, z2);
        EXPECT_NEAR(z2[0], z0[0], 1e-12) << s;
        EXPECT_NEAR(z2[2], -0.02, 1e-12) << s;
        EXPECT_NEAR(z0[1], 0.02, 1e-12) << s;
    }
}

TEST_F(ZProfileOnLink, LastNodeNearTheEndSnapsToIt)
{
    // The two cases lie on either side of the snapping distance: a node at 99.9995 moves to 100,
    // one at 99.998 stays where it is.
    const struct { double before; double lastS; } cases[] = {{0.0005, 100}, {0.002, 99.998}};
    for (const auto& c : cases) {
        ASSERT_EQ(setNodes(ROAD_ZP_ELEV, {{0, 1, U, U, U, 0, NI_Linear},
                                          {100 - c.before, 3, U, U, U, 0, NI_Linear}}),
                  0);
        ASSERT_EQ(RoadBuilderUpdate(Road, MAX_PHASES), 0);
        const tRoadNodeList& w = Profiles[ROAD_ZP_ELEV]->Pieces;
        const int n = c.lastS == 100 ? 2 : 3;   /* else an automatic end node follows */
        ASSERT_EQ(w.Count, n) << c.before;
        EXPECT_DOUBLE_EQ(w.Items[1]->s, c.lastS) << c.before;
        // Absolute heights, so the end is at 3 although the link starts at 100. The automatic end
        // node keeps the last node's value, which gives the same end height in both cases.
        EXPECT_DOUBLE_EQ(Link->End[1].z, 3) << c.before;
    }
}

TEST_F(ZProfileOnLink, NodeBeforeTheLinkStartIsDropped)
{
    tRoadSegment seg = {};   /* over [10, 30] */
    seg.s0 = 10;
    seg.Length = 20;
    const int segId = roadObjAdd(Road, Link->RefLine.ObjId, OT_Segment, &seg, -1);
    const tRoadNodeParam nodes[] = {{-5, 4, U, U, U, 0, NI_Linear},
                                    {-15, 9, U, U, U, 0, NI_Linear}};
    // With a segment given, s counts from the segment's start: -5 lands at 10 - 5 = 5 on the link
    // and is kept, -15 lands at -5 and is refused.
    const int kept = RoadAddZProfileNode(Road, Ids[ROAD_ZP_CAMBER], &nodes[0], segId, -1);
    ASSERT_GE(kept, 0);
    EXPECT_EQ(RoadAddZProfileNode(Road, Ids[ROAD_ZP_CAMBER], &nodes[1], segId, -1), -1);
    /* Moved before the start later: the update drops it with its object. */
    const tRoadNodeParam moved = {-15, 4, U, U, U, 0, NI_Linear};
    // Setting the node accepts the position that adding refused; only the update removes it.
    ASSERT_EQ(RoadSetNode1D(Road, kept, &moved), 0);
    ASSERT_EQ(RoadBuilderUpdate(Road, MAX_PHASES), 0);
    EXPECT_EQ(Profiles[ROAD_ZP_CAMBER]->Nodes.Count, 0);
    EXPECT_EQ(RoadGetObjectType(Road, kept), -1);
    // Starts at -1 so that the check sees the evaluation write a 0 for a profile with no nodes.
    // The derivative output may be null.
    double v = -1;
    EXPECT_EQ(roadZProfileEval(Profiles[ROAD_ZP_CAMBER], 5, &v, nullptr), 0);
    EXPECT_EQ(v, 0);
}

TEST_F(ZProfileOnLink, UnitModeAndRecords)
{
    Road->ModelFlags |= ROAD_MF_PERCENT;
    /* Node operations and set convert percent; the add record is stored as given. */
    const tRoadNodeParam node = {10, 2.5, U, U, U, 0, NI_Linear};
    const int id = RoadAddNode1D(Road, Ids[ROAD_ZP_SLOPE], &node, -1, -1);
    ASSERT_GE(id, 0);
    const tRoadNodeList& given = Profiles[ROAD_ZP_SLOPE]->Nodes;
    ASSERT_EQ(given.Count, 1);
    // The list hands out its items as a general node type, so the cast is needed to reach the 1D
    // node's fields. Stored values are fractions: 2.5 percent becomes 0.025.
    EXPECT_DOUBLE_EQ(reinterpret_cast<const tRoadNode1D*>(given.Items[0])->Value, 0.025);
    tRoadZProfileParam out = {};
    ASSERT_EQ(RoadGetZProfile(Road, Ids[ROAD_ZP_SLOPE], &out), 1);
    EXPECT_DOUBLE_EQ(out.Nodes[0].Value, 2.5);
    EXPECT_EQ(out.Nodes[0].s, 10);
    // The unset mark passes through unscaled; multiplied by 100 it would no longer compare equal
    // to U.
    EXPECT_EQ(out.Nodes[0].Slope, U);
    // The get allocates the node array, and the caller has to free it.
    free(out.Nodes);
    ASSERT_EQ(setNodes(ROAD_ZP_SLOPE, {{5, 4, U, U, U, 0, NI_Linear}}), 0);
    EXPECT_DOUBLE_EQ(reinterpret_cast<const tRoadNode1D*>(given.Items[0])->Value, 0.04);

    tRoadNodeParam nodes[2] = {{0, 1, 3, U, U, 0, NI_Linear}, {20, 2, 4, U, U, 1, NI_Cubic}};
    tRoadZProfileParam in = {2, nodes, 0, 0.5};
    // The link already has its elevation profile, so the add fills that one and returns its id
    // instead of making a second.
    ASSERT_EQ(RoadAddObjectWithId(Road, LinkId, 0, OT_ElevProfile, &in, -1, -1, -1),
              Ids[ROAD_ZP_ELEV]);
    const tRoadNodeList& elev = Profiles[ROAD_ZP_ELEV]->Nodes;
    ASSERT_EQ(elev.Count, 2);
    EXPECT_EQ(reinterpret_cast<const tRoadNode1D*>(elev.Items[0])->Slope, 3);
    // A node counted from the end keeps its distance from there, 20, and not the position 80 along
    // the link.
    EXPECT_EQ(reinterpret_cast<const tRoadNode1D*>(elev.Items[1])->sOffset, 20);
    ASSERT_EQ(RoadGetObject(Road, Ids[ROAD_ZP_ELEV], OT_ElevProfile, &out), 2);
    EXPECT_EQ(out.HeightMode, 0);
    EXPECT_EQ(out.Smoothing, 0.5);
    // The slope went in unconverted as 3, but the get still scales to percent, hence 300.
    EXPECT_DOUBLE_EQ(out.Nodes[0].Slope, 300);
    EXPECT_EQ(out.Nodes[1].sRefKind, 1);
    free(out.Nodes);

    /* In edit mode a set takes the settings but leaves the nodes to the node operations. */
    RoadSetEditMode(Road, 1);
    tRoadZProfileParam none = {0, nullptr, 1, 0};
    ASSERT_EQ(RoadSetZProfile(Road, Ids[ROAD_ZP_ELEV], &none), 0);
    EXPECT_EQ(elev.Count, 2);
    EXPECT_EQ(Profiles[ROAD_ZP_ELEV]->HeightMode, 1);
    RoadSetEditMode(Road, 0);

    /* A delete empties both lists; the profile object stays. */
    ASSERT_EQ(RoadBuilderUpdate(Road, MAX_PHASES), 0);
    EXPECT_GT(Profiles[ROAD_ZP_ELEV]->Pieces.Count, 0);
    // Read before the delete, which empties the list the id comes from.
    const int nodeId = elev.Items[0]->Id;
    RoadDeleteObject(Road, Ids[ROAD_ZP_ELEV]);
    EXPECT_EQ(elev.Count, 0);
    EXPECT_EQ(Profiles[ROAD_ZP_ELEV]->Pieces.Count, 0);
    EXPECT_EQ(RoadGetObjectType(Road, Ids[ROAD_ZP_ELEV]), OT_ElevProfile);
    EXPECT_EQ(RoadGetObjectType(Road, nodeId), -1);
    // Any non-null pointer will do here: it shows that the get resets Nodes to null when there is
    // nothing to return. It is never followed.
    out.Nodes = reinterpret_cast<tRoadNodeParam*>(&out);
    EXPECT_EQ(RoadGetZProfile(Road, Ids[ROAD_ZP_ELEV], &out), 0);
    EXPECT_EQ(out.Nodes, nullptr);
}

TEST_F(ZProfileOnLink, ProfilesGoWithTheirLink)
{
    const tRoadNodeParam node = {10, 1, U, U, U, 0, NI_Linear};
    int nodes[3];
    for (int k = 0; k < 3; ++k)
        ASSERT_GE(nodes[k] = roadAddNode1DAuto(Road, Ids[k], &node), 0);
    ASSERT_EQ(RoadBuilderUpdate(Road, MAX_PHASES), 0);
    // From here on only ids are used, since Link and Profiles point at records that belonged to
    // the deleted link. An id whose object is gone has type -1.
    RoadDeleteLink(Road, LinkId);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(RoadGetObjectType(Road, Ids[k]), -1);
        EXPECT_EQ(RoadGetObjectType(Road, nodes[k]), -1);
    }
}

TEST_F(ZProfileOnLink, Refusals)
{
    const tRoadJunctionParam jp = {0, 0, 0, 1.0, 7, nullptr};
    const int junction = RoadAddJunction(Road, &jp);
    tRoadElevBBox box = {};
    EXPECT_EQ(RoadGetElevationBBox(Road, junction, &box), -7);
    EXPECT_EQ(lastMsg(Road), "Getting elevation bounding box - elevation for objects of type "
                             "'Junction' not available");
    // Written straight into the link so that the z range is known. The elevation box pairs s with
    // z: Min is (0, 98) and Max is (100, 105).
    Link->BBox[2] = 98, Link->BBox[5] = 105;
    ASSERT_EQ(RoadGetElevationBBox(Road, LinkId, &box), 0);
    EXPECT_EQ(box.Min[0], 0);
    EXPECT_EQ(box.Min[1], 98);
    EXPECT_EQ(box.Max[0], 100);
    EXPECT_EQ(box.Max[1], 105);

    EXPECT_EQ(RoadAddZProfile(Road, LinkId, 83, nullptr), -1);
    EXPECT_EQ(lastMsg(Road), "Adding z profile - invalid profile type '83'");
    EXPECT_EQ(RoadAddZProfile(Road, junction, OT_ElevProfile, nullptr), -1);
    tRoadZProfileParam out = {};
    // A known object of the wrong type gives -16, whereas an id that is not registered, such as
    // 9999 below, gives -7.
    EXPECT_EQ(RoadGetZProfile(Road, LinkId, &out), -16);
    EXPECT_EQ(lastMsg(Road), "Getting z profile - invalid or unknown parent object");
    // A registry entry of lane type, whose number 101 appears in the messages below.
    const int stray = roadObjAdd(Road, LinkId, OT_Lane, Link, -1);
    EXPECT_EQ(RoadSetZProfile(Road, stray, &out), -16);
    EXPECT_EQ(lastMsg(Road), "Setting z profile - invalid profile type '101'");
    EXPECT_EQ(RoadGetZProfile(Road, 9999, &out), -7);
    // The delete's refusal is checked through its message alone.
    RoadDeleteZProfile(Road, stray);
    EXPECT_EQ(lastMsg(Road), "Deleting z profile - invalid profile type '101'");
    /* Nodes count from the start or the end only. */
    const tRoadNodeParam node = {10, 1, U, U, U, 2, NI_Linear};
    // This refusal is silent: the add returns -1 and the message count must not move.
    const int msgs = Road->nMsgs;
    EXPECT_EQ(RoadAddZProfileNode(Road, Ids[0], &node, -1, -1), -1);
    EXPECT_EQ(Road->nMsgs, msgs);
}

} // namespace
