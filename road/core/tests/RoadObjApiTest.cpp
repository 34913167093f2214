/*
 * Drives the id-based object calls (add, get, set, delete, depends-on, tags, user types,
 * materials, node lists) and checks both what reaches a type's operations and what comes back.
 * Apart from the pure rule table, each test makes its own road, registers bare entries with
 * roadObjAdd and then works through the public calls. Some tests install a table of lambdas with
 * roadObjOpsSetOverride to watch or replace the dispatch. That setting is not tied to a road, so
 * it is put back to null at the end of its use. Node lists are plain locals, cleared by hand while
 * the road still exists.
 */
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"
#include "road/core/tests/roadTestUtil.h"
#include "road/geometry/roadLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using roadtest::RoadPtr;
using roadtest::lastMsg;

namespace {

int objApiRecord = 0;   /* stands in for type records the registry does not look into */

/* A type's operations as the generic API reaches them: every call is recorded. */
struct Seen {
    // Held by value: the argument block belongs to the call, so its fields have to be copied to be
    // compared after the call has returned.
    tRoadObjAddArgs Add;
    int GetId, SetId, DelId;
};
// At namespace scope because the lambdas below capture nothing and have no other way to hand their
// findings to the test.
Seen seen;

// Covers one type only, since TypeLo and TypeHi are equal. Add answers 77 so the test can tell
// that the operation's own result is passed back unchanged; the other three answer 0.
const tRoadObjOps linkOps = [] {
    tRoadObjOps o = {};
    o.TypeLo = o.TypeHi = OT_Link;
    o.Add = [](tRoad*, const tRoadObjAddArgs* a) { seen.Add = *a; return 77; };
    o.Get = [](tRoad*, int id, int, void*) { seen.GetId = id; return 0; };
    o.Set = [](tRoad*, int id, int, const void*) { seen.SetId = id; return 0; };
    o.Delete = [](tRoad*, int id) { seen.DelId = id; return 0; };
    return o;
}();

TEST(RoadObjApi, DispatchThroughTheTypesOperations)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    // Neither these four types nor the unknown number 12345 can be added through the generic call.
    // The refusal is silent: the message count is still 0 afterwards.
    for (int type : {int(OT_ARP), int(OT_Route), int(OT_Area), int(OT_Polygon), 12345})
        EXPECT_EQ(RoadAddObject(road.get(), -1, 0, type, &objApiRecord, 0), -1) << type;
    EXPECT_EQ(RoadGetObject(road.get(), 0, OT_DrvPath, &objApiRecord), -1);
    EXPECT_EQ(road->nMsgs, 0);

    // From here on links are served by linkOps. The reset of seen makes sure that the values
    // compared below come from the calls that follow.
    roadObjOpsSetOverride(&linkOps);
    seen = {};
    EXPECT_EQ(RoadAddObject(road.get(), 3, 1, OT_Link, &objApiRecord, 2), 77);
    EXPECT_EQ(seen.Add.ParentId, 3);
    EXPECT_EQ(seen.Add.Side, 1);
    EXPECT_EQ(seen.Add.Index, 2);
    // The plain add has no parameters for these two fields and fills them with -1; the variant
    // with an id passes on its last arguments, here 9 and 500.
    EXPECT_EQ(seen.Add.Extra, -1);
    EXPECT_EQ(seen.Add.WantedId, -1);
    EXPECT_EQ(seen.Add.Param, &objApiRecord);
    EXPECT_EQ(RoadAddObjectWithId(road.get(), -1, 0, OT_Link, &objApiRecord, 0, 9, 500), 77);
    EXPECT_EQ(seen.Add.Extra, 9);
    EXPECT_EQ(seen.Add.WantedId, 500);

    // These entries give the get, set and delete calls real ids to look up. The junction serves as
    // an object of the wrong type.
    const int link = roadObjAdd(road.get(), -1, OT_Link, &objApiRecord, -1);
    const int junction = roadObjAdd(road.get(), -1, OT_Junction, &objApiRecord, -1);
    ASSERT_GE(junction, 0);
    EXPECT_EQ(RoadGetObject(road.get(), link, OT_Link, &objApiRecord), 0);
    EXPECT_EQ(seen.GetId, link);
    EXPECT_EQ(RoadSetObject(road.get(), link, OT_Link, &objApiRecord), 0);
    EXPECT_EQ(seen.SetId, link);

    /* A set checks the type before the type's function sees the object. */
    seen.SetId = -5;
    // The object is a junction (type 20) while the caller names a link (type 40). An id that is
    // not registered counts as type -1 in the same comparison, which gives the second message.
    EXPECT_EQ(RoadSetObject(road.get(), junction, OT_Link, &objApiRecord), -1);
    EXPECT_EQ(lastMsg(road.get()), "Setting object - type mismatch: object has type '20' but got '40'");
    EXPECT_EQ(RoadSetObject(road.get(), 9999, OT_Link, &objApiRecord), -1);
    EXPECT_EQ(lastMsg(road.get()), "Setting object - type mismatch: object has type '-1' but got '40'");
    // With an unknown id and type -1 both sides of the comparison are -1, so no mismatch is
    // reported. The call still fails and the message count stays put. SetId keeps its -5, which
    // shows that none of the three refused calls got as far as the operation.
    const int msgs = road->nMsgs;
    EXPECT_EQ(RoadSetObject(road.get(), 9999, -1, &objApiRecord), -1);
    EXPECT_EQ(road->nMsgs, msgs);
    EXPECT_EQ(seen.SetId, -5);

    // Delete takes no type argument, so the operation has to be found from the registered object.
    // For 9999 there is none, and DelId keeps its marker -5.
    RoadDeleteObject(road.get(), link);
    EXPECT_EQ(seen.DelId, link);
    seen.DelId = -5;
    RoadDeleteObject(road.get(), 9999);
    EXPECT_EQ(seen.DelId, -5);
    // Null ends the override; otherwise later tests in the same process would still reach linkOps.
    roadObjOpsSetOverride(nullptr);

    /* Lane paths have no delete: the object stays. */
    const int lanePath = roadObjAdd(road.get(), -1, OT_LanePath, &objApiRecord, -1);
    RoadDeleteObject(road.get(), lanePath);
    EXPECT_EQ(RoadGetObjectType(road.get(), lanePath), OT_LanePath);
}

TEST(RoadObjApi, DependsOnRules)
{
    // Whether a dependency is allowed hangs on all three types: a node under a lane may refer to a
    // lane, but a node under a camber profile may not. The road passed below is null, so these
    // answers come from the types alone.
    const struct { int type, parent, target, want; } cases[] = {
        {OT_Node1D, OT_ElevProfile, OT_Segment, 1}, {OT_Node1D, OT_CamberProfile, OT_Lane, 0},
        {OT_Node1D, OT_Lane, OT_Lane, 1},           {OT_Node1D, OT_Lane, OT_Link, 0},
        {OT_Node1D, OT_LatOffset, OT_LaneSection, 1}, {OT_Node1D, OT_UserPath, OT_RefLine, 1},
        {OT_Node1D, OT_UserPath, OT_Link, 0},       {OT_BumpWave, OT_RefLine, OT_Lane, 1},
        {OT_BumpBeam, OT_Link, OT_Lane, 0},         {OT_GuidePost, OT_RefLine, OT_ConPath, 1},
        {OT_TrfSign, OT_RefLine, OT_Link, 0},       {OT_MarkerDrvSpeed, OT_RefLine, OT_Lane, 0},
        {OT_MarkerUser, OT_RefLine, OT_UserPath, 1}, {OT_Bridge, OT_Junction, OT_LaneSection, 1},
        {OT_Tunnel, OT_RefLine, OT_Lane, 0},        {OT_RoadSurface, OT_RefLine, OT_Lane, 1},
        {OT_TreeStrip, OT_RefLine, OT_LanePath, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roadObjCanDependOn(nullptr, c.type, c.parent, c.target), c.want)
            << c.type << " under " << c.parent << " on " << c.target;
}

// Tells the failures apart: a target of a forbidden type gives -1 and a message naming both types,
// an unknown target gives -7. A refused change must leave the earlier reference in force.
TEST(RoadObjApi, SetDependsOn)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    const int refLine = roadObjAdd(road.get(), -1, OT_RefLine, &objApiRecord, -1);
    const int marker = roadObjAdd(road.get(), refLine, OT_MarkerDrvSpeed, &objApiRecord, -1);
    const int lane = roadObjAdd(road.get(), -1, OT_Lane, &objApiRecord, -1);
    ASSERT_GE(lane, 0);
    EXPECT_EQ(RoadSetObjectDependsOn(road.get(), marker, lane, 0), -1);
    EXPECT_EQ(lastMsg(road.get()), "Setting depending on - object of type 'Marker Driver Speed' "
                                   "cannot depend on object of type 'Lane'");
    EXPECT_EQ(RoadSetObjectDependsOn(road.get(), marker, 9999, 0), -7);

    /* A node of a profile measures its position against a segment. */
    const int profile = roadObjAdd(road.get(), -1, OT_ElevProfile, &objApiRecord, -1);
    const int line = roadObjAdd(road.get(), -1, OT_RefLine, &objApiRecord, -1);
    const int segment = roadObjAdd(road.get(), line, OT_Segment, &objApiRecord, -1);
    {
        // The fourth field is the owner, and it makes this a node of the elevation profile. The
        // node goes in with Head.Id -1, and its real id is read back from Items[0] after the
        // insert.
        tRoadNodeList nodes{0, 0, NK_Node1D, profile, nullptr};
        tRoadNode1D n = {};
        n.Head.Id = -1;
        n.RefObj = -1;
        ASSERT_EQ(roadNodeListInsert(road.get(), &nodes, 5, &n, -1), 0);
        const int node = nodes.Items[0]->Id;
        EXPECT_EQ(RoadGetObjectDependsOn(road.get(), node), -1);
        EXPECT_EQ(RoadSetObjectDependsOn(road.get(), node, segment, 0), 0);
        EXPECT_EQ(RoadGetObjectDependsOn(road.get(), node), segment);
        // A lane is not allowed for this node; the next line checks that the segment set before is
        // still its reference.
        EXPECT_EQ(RoadSetObjectDependsOn(road.get(), node, lane, 0), -1);
        EXPECT_EQ(RoadGetObjectDependsOn(road.get(), node), segment);
        roadNodeListClear(road.get(), &nodes);
    }
    roadObjEntry(road.get(), marker)->Record = nullptr;   /* a stand-in, no marker objApiRecord */
}

/* Segments [20, 60] and lane sections [40, 90] on a line of length 100; a lane path that runs
 * against its link over [10, 80]. */
const tRoadObjOps placeOps = [] {
    tRoadObjOps o = {};
    o.TypeLo = OT_Link;
    o.TypeHi = OT_LanePath;
    // Supplies made-up extents so that expected places can be worked out by hand. A type outside
    // the switch answers -1, meaning no geometry; the reference line uses that path in the last
    // case below.
    o.Geom = [](const tRoad*, const tRoadObj* x, tRoadRefGeom* g) {
        *g = {};
        g->Dir = 1, g->Length = 100, g->J0 = 0, g->J1 = 100, g->LinkId = -1;
        switch (x->Type) {
        case OT_Segment: g->Start = 20, g->End = 60; return 0;
        case OT_LaneSection: g->Start = 40, g->End = 90; return 0;
        case OT_LanePath: g->Start = 10, g->End = 80, g->Dir = -1; return 0;
        default: return -1;
        }
    };
    return o;
}();

TEST(RoadObjApi, SetDependsOnKeepingThePlace)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    /* The registry checks a link against the road's link table, a segment by its line. */
    tRoadLink linkRec = {};
    // The slot has to be filled before the link is added, and it points at a local that is
    // destroyed before the road, which was declared earlier. That is why the slot is emptied again
    // at the end of the test.
    road->Links.Slots[0] = &linkRec;
    road->Links.n = 1;
    const int link = roadObjAdd(road.get(), -1, OT_Link, &linkRec, -1);
    const int offset = roadObjAdd(road.get(), link, OT_LatOffset, &objApiRecord, -1);
    const int profile = roadObjAdd(road.get(), link, OT_ElevProfile, &objApiRecord, -1);
    const int line = roadObjAdd(road.get(), link, OT_RefLine, &objApiRecord, -1);
    const int segment = roadObjAdd(road.get(), line, OT_Segment, &objApiRecord, -1);
    const int section = roadObjAdd(road.get(), -1, OT_LaneSection, &objApiRecord, -1);
    const int lanePath = roadObjAdd(road.get(), -1, OT_LanePath, &objApiRecord, -1);
    // Each node sits at s 30. Against the segment [20, 60] that is 30 - 20 = 10 from the start or
    // 60 - 30 = 30 from the end; against the section starting at 40 it is 30 - 40 = -10.
    const struct { int owner, kind, oldRef, target; double wantS; int wantKind; } cases[] = {
        {profile, 0, -1, segment, 10, 0},     /* s 30 from the segment's start */
        {profile, 1, -1, segment, 30, 1},     /* 30 before the segment's end */
        {offset, 0, -1, section, -10, 0},     /* before the section: measured all the same */
        {profile, 0, -1, lanePath, 7, 0},     /* no node may depend on a lane path: refused */
        {offset, 0, lanePath, segment, 30, 3},/* from a path against its link: the kind turns
                                                 round, then counts from the junction entry */
        {offset, 0, -1, line, 7, 0},          /* a line without extent: the place stays */
    };
    roadObjOpsSetOverride(&placeOps);
    for (const auto& c : cases) {
        tRoadNodeList nodes{0, 0, NK_Node1D, c.owner, nullptr};
        tRoadNode1D n = {};
        n.Head.Id = -1;
        n.RefObj = c.oldRef;
        n.sRefKind = c.kind;
        // The starting offset 7 differs from every recomputed result, so a 7 afterwards means the
        // offset was left alone.
        n.sOffset = 7;
        ASSERT_EQ(roadNodeListInsert(road.get(), &nodes, 30, &n, -1), 0);
        const int node = nodes.Items[0]->Id;
        const int want = c.target == lanePath ? -1 : 0;
        // The final argument 1 asks to keep the place, so the offset is rewritten for the new
        // reference. Head.s must stay 30 in each case.
        EXPECT_EQ(RoadSetObjectDependsOn(road.get(), node, c.target, 1), want) << c.target;
        const auto* kept = reinterpret_cast<const tRoadNode1D*>(nodes.Items[0]);
        EXPECT_DOUBLE_EQ(kept->sOffset, c.wantS) << c.target;
        EXPECT_EQ(kept->sRefKind, c.wantKind) << c.target;
        EXPECT_EQ(kept->Head.s, 30);
        // For the line without extent the new reference is still taken, although its offset could
        // not be recomputed. Only the refused lane path leaves the old reference.
        EXPECT_EQ(RoadGetObjectDependsOn(road.get(), node), want == 0 ? c.target : c.oldRef);
        roadNodeListClear(road.get(), &nodes);
    }
    roadObjOpsSetOverride(nullptr);
    road->Links.Slots[0] = nullptr;
    road->Links.n = 0;
}

TEST(RoadObjApi, TagsAndUserTypes)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    const int id = roadObjAdd(road.get(), -1, OT_Route, &objApiRecord, -1);
    EXPECT_EQ(RoadGetObjectTag(road.get(), id), nullptr);
    std::string tag = "exit ramp";
    EXPECT_EQ(RoadSetObjectTag(road.get(), id, tag.c_str()), 0);
    // Changing the caller's string after the call shows that the object holds its own copy of the
    // tag.
    tag = "changed";
    EXPECT_STREQ(RoadGetObjectTag(road.get(), id), "exit ramp");
    EXPECT_EQ(RoadSetObjectTag(road.get(), id, "second"), 0);
    EXPECT_STREQ(RoadGetObjectTag(road.get(), id), "second");
    EXPECT_EQ(RoadSetObjectTag(road.get(), id, nullptr), -23);
    EXPECT_EQ(RoadSetObjectTag(road.get(), 9999, "x"), -7);
    // An unknown object and an object without a tag both read as null, so this call cannot tell
    // them apart.
    EXPECT_EQ(RoadGetObjectTag(road.get(), 9999), nullptr);

    // An object whose user type was never set answers -2000, whereas an unknown object or a null
    // road answers -1. Zero is refused with a message and leaves the earlier 5 in place.
    EXPECT_EQ(RoadGetObjectUserType(road.get(), id), -2000);
    EXPECT_EQ(RoadSetObjectUserType(road.get(), id, 5), 0);
    EXPECT_EQ(RoadGetObjectUserType(road.get(), id), 5);
    EXPECT_EQ(RoadSetObjectUserType(road.get(), id, 0), -1);
    EXPECT_EQ(lastMsg(road.get()),
              "Setting object user type - invalid value for user type '0'");
    EXPECT_EQ(RoadGetObjectUserType(road.get(), id), 5);
    EXPECT_EQ(RoadGetObjectUserType(road.get(), 9999), -1);
    EXPECT_EQ(RoadGetObjectUserType(nullptr, id), -1);
}

TEST(RoadObjApi, MaterialOfATypeWithoutOne)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    const int strip = roadObjAdd(road.get(), -1, OT_TreeStrip, &objApiRecord, -1);
    tRoadMaterialParam m = {};
    // For a type without a material the set reports success, but the get answers -1; an unknown id
    // gives -7 instead.
    EXPECT_EQ(RoadSetObjectMaterial(road.get(), strip, 0, &m), 0);
    EXPECT_EQ(RoadGetObjectMaterial(road.get(), strip, 0, &m), -1);
    EXPECT_EQ(RoadGetObjectMaterial(road.get(), 9999, 0, &m), -7);
}

/* Profiles keep their nodes in their objApiRecord here; grades in percent are converted at the API. */
TEST(RoadObjApi, Node1DListsInPercent)
{
    RoadPtr road(RoadNew());
    ASSERT_TRUE(road);
    // The nodes are found through the entry's Record, so each profile registered below must be
    // given the address of a tRoadNodeList.
    static const tRoadObjOps profileOps = [] {
        tRoadObjOps o = {};
        o.TypeLo = OT_ElevProfile;
        o.TypeHi = OT_CamberProfile;
        o.Node1DList = [](tRoad*, tRoadObj* x) { return static_cast<tRoadNodeList*>(x->Record); };
        return o;
    }();
    roadObjOpsSetOverride(&profileOps);
    road->ModelFlags |= ROAD_MF_PERCENT;
    // In percent mode a slope profile's value and an elevation profile's slope are divided by 100
    // (2 becomes 0.02, 3 becomes 0.03); camber stays as given. The -999 passes through undivided.
    const struct { int type; double set[2], kept[2]; } cases[] = {
        {OT_SlopeProfile, {2, -999}, {0.02, -999}},
        {OT_ElevProfile, {10, 3}, {10, 0.03}},
        {OT_CamberProfile, {3, 1}, {3, 1}},
    };
    for (const auto& c : cases) {
        tRoadNodeList nodes{0, 0, NK_Node1D, -1, nullptr};
        const int profile = roadObjAdd(road.get(), -1, c.type, &nodes, -1);
        // The list's address is needed to register the profile and the profile's id is needed by
        // the list, so the owner is filled in second.
        nodes.OwnerId = profile;
        tRoadNode1DElem elems[2] = {
            {-1, -1, 0, {c.set[0], c.set[1], 0, 0}, 0, NI_Linear},
            {-1, -1, 50, {1, 0, 0, 0}, 0, NI_Linear},
        };
        tRoadNode1DElemList in{2, elems};
        ASSERT_EQ(RoadSetObjectNode1DList(road.get(), profile, &in), 0);
        ASSERT_EQ(nodes.Count, 2);
        const auto* n = reinterpret_cast<const tRoadNode1D*>(nodes.Items[0]);
        EXPECT_DOUBLE_EQ(n->Value, c.kept[0]) << c.type;
        EXPECT_DOUBLE_EQ(n->Slope, c.kept[1]) << c.type;
        EXPECT_DOUBLE_EQ(nodes.Items[1]->s, 50);

        /* An automatic node is not handed out. */
        tRoadNode1D autoNode = {};
        autoNode.Head.Id = -1;
        autoNode.RefObj = ROAD_NODE_AUTO_REF;
        ASSERT_GE(roadNodeListInsert(road.get(), &nodes, 80, &autoNode, -1), 0);
        tRoadNode1DElemList out{0, nullptr};
        // The list now holds three nodes but two come back, with their values in percent again.
        // The array handed out belongs to the caller, hence the free below.
        ASSERT_EQ(RoadGetObjectNode1DList(road.get(), profile, &out), 0);
        ASSERT_EQ(out.Count, 2);
        EXPECT_DOUBLE_EQ(out.Elems[0].Val[0], c.set[0]) << c.type;
        EXPECT_DOUBLE_EQ(out.Elems[0].Val[1], c.set[1]) << c.type;
        EXPECT_DOUBLE_EQ(out.Elems[0].Val[2], -999);
        EXPECT_EQ(out.Elems[0].Id, nodes.Items[0]->Id);
        free(out.Elems);
        roadNodeListClear(road.get(), &nodes);
    }
    const int route = roadObjAdd(road.get(), -1, OT_Route, &objApiRecord, -1);
    tRoadNode1DElemList none{0, nullptr};
    EXPECT_EQ(RoadGetObjectNode1DList(road.get(), route, &none), -1);
    EXPECT_EQ(RoadSetObjectNode1DList(road.get(), route, &none), -1);
    roadObjOpsSetOverride(nullptr);
}

} // namespace
