// The object queries on a small road built through the interface: a junction with three arms,
// a 100 m link leaving it on arm 0 with two lane sections (split at 40), an elevation profile
// and a lateral offset, and a second, open link.
#include "road/core/roadRefConv.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadQuery.h"
#include "road/geometry/roadZProfile.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace roadtest;

namespace {

// Holds one answer of an id query: the caller stores the returned count in n and the query fills
// ids, which the destructor releases with free. A refused query leaves a negative count, and vec()
// turns that into an empty vector. Two copies would free the same array, so a list is only read
// through vec() or passed by address.
struct IdList {
    int n = 0;
    int* ids = nullptr;
    ~IdList() { std::free(ids); }
    std::vector<int> vec() const { return n > 0 ? std::vector<int>(ids, ids + n) : std::vector<int>{}; }
};

// road owns the handle and r is the plain pointer taken from it, so road has to stay declared
// before r.
struct QueryRoad : ::testing::Test {
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    int junc = -1, arms[3] = {-1, -1, -1};
    int link = -1, open = -1, refLine = -1, seg = -1, elev = -1, latOff = -1;
    int sections[2] = {-1, -1};

    // The order follows the references: arms need the junction, the link needs the numbers of
    // both, and sections, profile and offset need the link. A failed ASSERT leaves at once, before
    // a later step can look up a record that was never made.
    void SetUp() override
    {
        tRoadJunctionParam jp = {};
        jp.z = 2;
        jp.Friction = 1;
        junc = RoadAddJunction(r, &jp);
        ASSERT_GE(junc, 0);
        for (int i = 0; i < 3; i++) {
            tRoadJunctionArmParam ap = {};
            ap.Angle = 120.0 * i;
            ap.Dist = 10;
            ap.LinkId = -1;
            arms[i] = RoadAddJunctionArm(r, junc, &ap);
            ASSERT_GE(arms[i], 0);
        }
        tRoadLinkParam lp = linkParam(0, 0, 0, 100, 0);
        // The link parameters name junction and arm by their own numbers, not by object ids, so
        // both are read back from the records just made.
        lp.Junc0 = jrec()->JuncId;
        lp.Arm0 = static_cast<tRoadJunctionArm*>(roadObjEntry(r, arms[0])->Record)->ArmIdx;
        link = RoadAddLink(r, &lp);
        ASSERT_GE(link, 0);
        refLine = refLineId(r, link);
        tRoadSegmentParam sp = segParam(ST_Straight, 100);
        seg = RoadAddSegment(r, refLine, &sp, -1, -1, -1);
        ASSERT_GE(seg, 0);
        sections[0] = linkRec(r, link)->FirstLaneSection->ObjId;
        tRoadLaneSectionParam lsp = {40};
        sections[1] = RoadAddLaneSection(r, link, &lsp);
        ASSERT_GE(sections[1], 0);
        elev = linkRec(r, link)->ZProfile[ROAD_ZP_ELEV]->ObjId;
        // Linear from 2 to 4 over 100 m, which gives 2 + 2 * 40 / 100 = 2.8 where the second
        // section starts; Summaries expects that height.
        tRoadNodeParam nodes[] = {{0, 2, U, U, U, 0, NI_Linear}, {100, 4, U, U, U, 0, NI_Linear}};
        tRoadZProfileParam zp = {2, nodes, 1, 0};
        ASSERT_EQ(RoadSetZProfile(r, elev, &zp), 0);
        // Zero at both nodes: the offset adds an object to the child lists without shifting the
        // positions the other tests expect.
        tRoadNodeParam off[] = {{0, 0, U, U, U, 0, NI_Linear}, {100, 0, U, U, U, 0, NI_Linear}};
        tRoadLateralOffsetParam op = {2, off};
        latOff = RoadAddLateralOffset(r, link, &op);
        ASSERT_GE(latOff, 0);

        // This link names no junction and gets no extra section, so it serves the cases that need
        // a single lane section.
        tRoadLinkParam lp2 = linkParam(0, 50, 0, 30, 50);
        open = RoadAddLink(r, &lp2);
        ASSERT_GE(open, 0);
        tRoadSegmentParam sp2 = segParam(ST_Straight, 30);
        ASSERT_GE(RoadAddSegment(r, refLineId(r, open), &sp2, -1, -1, -1), 0);
        ASSERT_EQ(RoadBuilderFinish(r), 0);
    }
    tRoadJunction* jrec() const
    {
        return static_cast<tRoadJunction*>(roadObjEntry(r, junc)->Record);
    }
    tRoadLaneSection* ls(int k) const
    {
        return static_cast<tRoadLaneSection*>(roadObjEntry(r, sections[k])->Record);
    }
    // First lane on one side of section k. On this link side 0 lies at positive y and side 1 at
    // negative y.
    int lane(int k, int side) const { return ls(k)->Lanes[side][0]->ObjId; }
    // Only the newest message is read, so a check on it must directly follow the call that failed.
    std::string lastMsg() const { return r->nMsgs > 0 ? r->Msgs[r->nMsgs - 1].Text : ""; }
};

// Object ids are one numbering across kinds, while LinkId and JuncId count within their own kind;
// the first checks convert between the two.
TEST_F(QueryRoad, IdsAndNumbers)
{
    const tRoadLink* lk = linkRec(r, link);
    EXPECT_EQ(RoadGetLinkId(r, link), lk->LinkId);
    EXPECT_EQ(RoadGetLinkObjId(r, lk->LinkId), link);
    // The two spellings differ in their argument: the one with the small r takes the link's
    // number, the other its object id.
    EXPECT_EQ(roadGetLinkRefLineObjId(r, lk->LinkId), refLine);
    EXPECT_EQ(RoadGetLinkRefLineObjId(r, link), refLine);
    EXPECT_EQ(RoadGetJunctionId(r, junc), jrec()->JuncId);
    EXPECT_EQ(roadGetJuncObjId(r, jrec()->JuncId), junc);
    EXPECT_EQ(RoadGetLinkElevObjId(r, link), elev);
    EXPECT_EQ(RoadGetZProfileObjId(r, link, OT_ElevProfile), elev);
    EXPECT_EQ(RoadGetZProfileObjId(r, link, OT_SlopeProfile), RoadGetLinkSlopeObjId(r, link));
    EXPECT_EQ(RoadGetZProfileObjId(r, link, OT_Lane), -1);

    // Failures: -7 with the check's message, -1 for unused slots.
    EXPECT_EQ(RoadGetLinkId(r, junc), -7);
    EXPECT_NE(lastMsg().find("getting link id"), std::string::npos);
    EXPECT_EQ(RoadGetJunctionId(r, 99999), -7);
    EXPECT_EQ(RoadGetLinkObjId(r, 99), -1);
    EXPECT_EQ(roadGetJuncObjId(r, -1), -1);

    // Lane section by s: the first at s 0, none elsewhere while there are two.
    EXPECT_EQ(RoadGetLinkLaneSectionObjId(r, link, 0), sections[0]);
    EXPECT_EQ(RoadGetLinkLaneSectionObjId(r, link, 10), -1);
    EXPECT_EQ(RoadGetLinkLaneSectionObjId(r, open, 10),
              linkRec(r, open)->FirstLaneSection->ObjId);

    // Roots and neighbours.
    EXPECT_EQ(RoadGetRootObjId(r, lane(1, 0)), link);
    EXPECT_EQ(RoadGetRootObjId(r, link), -1);
    EXPECT_EQ(RoadGetRootObjId(r, arms[1]), junc);
    // The second argument filters by type, with -1 letting any type pass. The third is the
    // direction: -1 the one before, 1 the one after, and 0 finds nothing.
    EXPECT_EQ(RoadGetNeighbourObjId(r, -1, 0, sections[0]), -1);
    EXPECT_EQ(RoadGetNeighbourObjId(r, -1, -1, sections[0]), -1);
    EXPECT_EQ(RoadGetNeighbourObjId(r, -1, 1, sections[0]), sections[1]);
    EXPECT_EQ(RoadGetNeighbourObjId(r, OT_LaneSection, -1, sections[1]), sections[0]);
    EXPECT_EQ(RoadGetNeighbourObjId(r, OT_Segment, 1, sections[0]), -1);   // filter
    EXPECT_EQ(RoadGetNeighbourObjId(r, -1, 1, link), -1);                  // no chain

    // Numbers within the kind.
    const struct {
        int id, no;
    } numbers[] = {
        {junc, jrec()->JuncId},
        {arms[2], static_cast<tRoadJunctionArm*>(roadObjEntry(r, arms[2])->Record)->ArmIdx},
        {link, lk->LinkId},
        {sections[1], ls(1)->Idx},
        {seg, static_cast<tRoadSegment*>(roadObjEntry(r, seg)->Record)->Idx},
        {lane(0, 1), 0},
        {-1, -1},
        {r->MaxUsedObjId + 1, -1},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(RoadGetObjectNo(r, c.id), c.no) << c.id;
    const tRoadNodeList& en = linkRec(r, link)->ZProfile[ROAD_ZP_ELEV]->Nodes;
    ASSERT_EQ(en.Count, 2);
    EXPECT_EQ(RoadGetObjectNo(r, en.Items[1]->Id), 1);
}

/* A lane whose first width node is automatic numbers the nodes after it from 0; its node list
 * leaves the automatic nodes out. */
TEST_F(QueryRoad, NodeNumbersSkipTheAutomaticFirstNode)
{
    const int ln = linkRec(r, open)->FirstLaneSection->Lanes[0][0]->ObjId;
    const tRoadNodeParam w = {20, 3.0, U, U, U, 0, NI_Linear};
    const int node = RoadAddLaneWidth(r, ln, &w, -1, -1);
    ASSERT_GE(node, 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    const tRoadNodeList& wn = static_cast<tRoadLane*>(roadObjEntry(r, ln)->Record)->WidthNodes;
    ASSERT_GE(wn.Count, 2);
    ASSERT_EQ(reinterpret_cast<const tRoadNode1D*>(wn.Items[0])->RefObj, -2);
    // Item 1 has number 0 and item 2 would have number 1, so the number is the list index less
    // one. The elevation nodes above have no such first node, and there index and number agree.
    for (int i = 1; i < wn.Count; i++)
        EXPECT_EQ(RoadGetObjectNo(r, wn.Items[i]->Id), i - 1) << i;
    IdList nodes;
    nodes.n = RoadGetNodeObjIds(r, ln, &nodes.ids);
    EXPECT_EQ(nodes.vec(), std::vector<int>{node});
    IdList none;
    EXPECT_EQ(RoadGetNodeObjIds(r, link, &none.ids), -1);
    EXPECT_EQ(RoadGetNodeObjIds(r, ln, nullptr), -7);
}

TEST_F(QueryRoad, ChildrenInTheirOrder)
{
    const tRoadLink* lk = linkRec(r, link);
    IdList c;
    c.n = RoadGetChildObjIds(r, link, &c.ids);
    // Line, sections in s order, profiles with nodes (only the elevation has any), offset.
    EXPECT_EQ(c.vec(), (std::vector<int>{refLine, sections[0], sections[1], elev, latOff}));

    IdList s;
    s.n = RoadGetChildObjIds(r, sections[1], &s.ids);
    EXPECT_EQ(s.vec(), (std::vector<int>{lane(1, 0), lane(1, 1)}));

    IdList top;
    // Parent -1 stands for the road itself and lists the top level, the junction first and then
    // the links in the order they were added.
    top.n = RoadGetChildObjIds(r, -1, &top.ids);
    EXPECT_EQ(top.vec(), (std::vector<int>{junc, link, open}));

    IdList j;
    j.n = RoadGetChildObjIds(r, junc, &j.ids);
    // Arms in slot order, then the junction's own lines (one per pair of arms; no path
    // depends on them yet).
    IdList jl;
    // Three arms make the pairs 0-1, 0-2 and 1-2. The expected child list takes the ids from this
    // query, so both queries must agree on the order of the lines.
    jl.n = RoadGetRefLineObjIds(r, junc, &jl.ids);
    EXPECT_EQ(jl.n, 3);
    std::vector<int> want{arms[0], arms[1], arms[2]};
    for (int id : jl.vec())
        want.push_back(id);
    EXPECT_EQ(j.vec(), want);

    IdList line;
    line.n = RoadGetChildObjIds(r, refLine, &line.ids);
    ASSERT_GE(line.n, 1);
    EXPECT_EQ(line.ids[0], lk->RefLine.FirstSeg->ObjId);

    IdList p;
    p.n = RoadGetChildObjIds(r, elev, &p.ids);
    EXPECT_EQ(p.n, 2);

    IdList none;
    EXPECT_EQ(RoadGetChildObjIds(r, seg, &none.ids), 0);   // not a point list
    // With nothing to list the pointer stays null, which the destructor can pass to free.
    EXPECT_EQ(none.ids, nullptr);
    EXPECT_EQ(RoadGetChildObjIds(nullptr, link, &none.ids), -110);
    EXPECT_EQ(RoadGetChildObjIds(r, link, nullptr), -23);
    EXPECT_EQ(RoadGetChildObjIds(r, 99999, &none.ids), -7);
}

TEST_F(QueryRoad, IdLists)
{
    IdList links, juncs, arms3, lines, secs, segs, lanes;
    links.n = RoadGetLinkObjIds(r, &links.ids);
    EXPECT_EQ(links.vec(), (std::vector<int>{link, open}));
    juncs.n = RoadGetJunctionObjIds(r, &juncs.ids);
    EXPECT_EQ(juncs.vec(), std::vector<int>{junc});
    arms3.n = RoadGetJunctionArmObjIds(r, junc, &arms3.ids);
    EXPECT_EQ(arms3.vec(), (std::vector<int>{arms[0], arms[1], arms[2]}));
    lines.n = RoadGetRefLineObjIds(r, link, &lines.ids);
    EXPECT_EQ(lines.vec(), std::vector<int>{refLine});
    secs.n = RoadGetLaneSectionObjIds(r, link, &secs.ids);
    EXPECT_EQ(secs.vec(), (std::vector<int>{sections[0], sections[1]}));
    segs.n = RoadGetSegmentObjIds(r, refLine, &segs.ids);
    ASSERT_GE(segs.n, 1);
    EXPECT_EQ(segs.ids[0], seg);
    lanes.n = RoadGetLaneObjIds(r, sections[0], 1, &lanes.ids);
    EXPECT_EQ(lanes.vec(), std::vector<int>{lane(0, 1)});

    IdList x;
    // The calls in the table run while it is initialised, before the loop starts, so lastMsg()
    // could then show only the latest text. The msg column therefore just labels a failed row, and
    // two of the calls are repeated below to compare their messages in full.
    const struct {
        int rv;
        int got;
        const char* msg;
    } refused[] = {
        {-1, RoadGetRefLineObjIds(r, seg, &x.ids), nullptr},
        {-7, RoadGetJunctionArmObjIds(r, link, &x.ids), "getting junction objIds"},
        {-1, RoadGetSegmentObjIds(r, sections[0], &x.ids),
         "Getting segment object ids - invalid parent type '100'"},
        {-25, RoadGetLaneObjIds(r, sections[0], 2, &x.ids),
         "Getting lane object ids - invalid value for side '2'"},
        {-21, RoadGetLinkRouteObjIds(r, link, &x.ids), nullptr},   // no routes
        {-7, RoadGetLinkRouteObjIds(r, junc, &x.ids), "getting link object"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(c.got, c.rv) << (c.msg != nullptr ? c.msg : "");
        EXPECT_EQ(x.ids, nullptr);
    }
    EXPECT_EQ(RoadGetSegmentObjIds(r, sections[0], &x.ids), -1);
    EXPECT_EQ(lastMsg(), "Getting segment object ids - invalid parent type '100'");
    EXPECT_EQ(RoadGetLaneObjIds(r, sections[0], 2, &x.ids), -25);
    EXPECT_EQ(lastMsg(), "Getting lane object ids - invalid value for side '2'");
}

TEST_F(QueryRoad, RangesDirectionsAndPositions)
{
    // Expected bounds for range kind 1, taken from RoadConvertS rather than written as numbers
    // because they depend on how far the junction's area reaches.
    double j0 = RoadConvertS(r, link, 0, 2, 0), j1 = RoadConvertS(r, link, 0, 3, 0);
    ASSERT_GT(j0, 0);   // the start lies in the junction's area
    // Kind 0 is the whole extent in s, kind 1 the part between j0 and j1, and kind 2 is answered
    // for the lane but not for the link. Section 1 and its lane run from 40 to the link's end at
    // 100.
    const struct {
        int id, kind;
        double s0, s1;
        int rv;
    } ranges[] = {
        {link, 0, 0, 100, 0},       {link, 1, j0, j1, 0},       {link, 2, 0, 0, -1},
        {elev, 0, 0, 100, 0},       {refLine, 1, j0, j1, 0},    {seg, 0, 0, 100, 0},
        {seg, 1, j0, std::min(100.0, j1), 0},                   {sections[1], 0, 40, 100, 0},
        {lane(1, 0), 2, 40, 100, 0}, {junc, 0, 0, 0, -1},
    };
    for (const auto& c : ranges) {
        double a = -1, b = -1;
        EXPECT_EQ(RoadGetObjectRange(r, c.id, c.kind, &a, &b), c.rv) << c.id << " " << c.kind;
        if (c.rv == 0) {
            EXPECT_NEAR(a, c.s0, 1e-9) << c.id << " " << c.kind;
            EXPECT_NEAR(b, c.s1, 1e-9) << c.id << " " << c.kind;
        }
    }
    EXPECT_EQ(RoadGetObjectRange(r, 99999, 0, &j0, &j1), -7);

    double d[2];
    ASSERT_EQ(RoadGetObjectDirVec(r, link, 50, d), 0);
    EXPECT_NEAR(d[0], 1, 1e-9);
    EXPECT_NEAR(d[1], 0, 1e-9);
    EXPECT_EQ(RoadGetObjectDirVec(r, sections[0], 50, d), -1);

    // place is a fraction of the object's own length: the middle of section 1 is 40 + 0.5 * 60 =
    // 70. A value above 1 stops at the end, so 7 on the link gives 100. Lanes are taken at their
    // outer edge, 3.5 to either side.
    const struct {
        int id;
        double place, x, y;
    } positions[] = {
        {junc, 0.3, 0, 0},           {arms[1], 1, 0, 0},      {link, 0, 0, 0},
        {link, 0.25, 25, 0},         {link, 7, 100, 0},         {elev, 1, 100, 0},
        {seg, 0.5, 50, 0},           {sections[1], 0.5, 70, 0}, {lane(1, 0), 0.5, 70, 3.5},
        {lane(1, 1), 0, 40, -3.5},   {latOff, 0.5, 50, 0},
    };
    for (const auto& c : positions) {
        double p[2] = {-1, -1};
        ASSERT_EQ(RoadGetObjectPos(r, c.id, c.place, p), 0) << c.id;
        EXPECT_NEAR(p[0], c.x, 1e-9) << c.id << " " << c.place;
        EXPECT_NEAR(p[1], c.y, 1e-9) << c.id << " " << c.place;
    }
    double p[2];
    EXPECT_EQ(RoadGetObjectPos(r, refLine + 100000, 0, p), -1);
    ASSERT_EQ(RoadGetObjectCenterPos(r, link, 0.5, p), 0);
    EXPECT_NEAR(p[0], 50, 1e-9);
    EXPECT_NEAR(p[1], 0, 1e-9);
    EXPECT_EQ(RoadGetObjectCenterPos(r, junc, 0.5, p), -1);
}

TEST_F(QueryRoad, Summaries)
{
    EXPECT_EQ(RoadGetObjectInfo(r, link, nullptr), -1);
    EXPECT_EQ(lastMsg(), "Getting object info - received NULL pointer for output handle");

    tRoadObjInfo info;
    ASSERT_EQ(RoadGetObjectInfo(r, link, &info), 0);
    EXPECT_EQ(info.Type, OT_Link);
    EXPECT_EQ(info.ParentId, -1);
    EXPECT_NEAR(info.Length, 100, 1e-9);
    EXPECT_NEAR(info.Dir[0], 1, 1e-12);
    EXPECT_EQ(info.Values[3], linkRec(r, link)->BBox[3]);

    // The lane is described at its start and across its middle: s is 40 and t is half of 3.5,
    // where RoadGetObjectPos gave the edge. The length is that of its section, 100 - 40 = 60.
    ASSERT_EQ(RoadGetObjectInfo(r, lane(1, 1), &info), 0);
    EXPECT_EQ(info.ParentId, sections[1]);
    EXPECT_NEAR(info.s, 40, 1e-9);
    EXPECT_NEAR(info.t, -1.75, 1e-9);
    EXPECT_NEAR(info.Pos[0], 40, 1e-9);
    EXPECT_NEAR(info.Pos[1], -1.75, 1e-9);
    EXPECT_NEAR(info.Pos[2], 2.8, 1e-9);   // elevation 2 -> 4 over 100 m
    EXPECT_NEAR(info.Length, 60, 1e-9);

    // A connected arm measures the link's first segment, a free one its distance.
    ASSERT_EQ(RoadGetObjectInfo(r, arms[0], &info), 0);
    EXPECT_NEAR(info.Length, linkRec(r, link)->RefLine.FirstSeg->Length, 1e-12);
    EXPECT_NEAR(info.Pos[2], 2, 1e-12);
    ASSERT_EQ(RoadGetObjectInfo(r, arms[1], &info), 0);
    EXPECT_NEAR(info.Length, 10, 1e-12);
    EXPECT_NEAR(info.Dir[0], -0.5, 1e-12);
    EXPECT_EQ(RoadGetObjectInfo(r, 99999, &info), -7);

    tRoadLinkJuncInfo li;
    // The type argument chooses the part of li that is read afterwards and has to match the
    // object. The refusals at the end cover a mismatch, a missing output and a type that is
    // neither link nor junction.
    ASSERT_EQ(RoadGetLinkJuncInfo(r, link, OT_Link, &li), 0);
    EXPECT_EQ(li.Link.ObjId, link);
    EXPECT_EQ(li.Link.Junc[0], jrec()->JuncId);
    EXPECT_EQ(li.Link.Junc[1], -1);
    EXPECT_NEAR(li.Link.Length, 100, 1e-9);
    ASSERT_EQ(RoadGetLinkJuncInfo(r, junc, OT_Junction, &li), 0);
    EXPECT_EQ(li.Junc.nArms, 3);
    EXPECT_EQ(li.Junc.Arms[0].ObjId, arms[0]);
    // The arm was created with LinkId -1; adding the link with Junc0 and Arm0 entered it here,
    // attached by its end 0.
    EXPECT_EQ(li.Junc.Arms[0].LinkId, linkRec(r, link)->LinkId);
    EXPECT_EQ(li.Junc.Arms[0].LinkEnd, 0);
    EXPECT_EQ(li.Junc.Arms[1].LinkEnd, -1);
    EXPECT_NEAR(li.Junc.Arms[2].Angle, 240, 1e-12);
    EXPECT_EQ(RoadGetLinkJuncInfo(r, link, OT_Junction, &li), -7);
    EXPECT_EQ(RoadGetLinkJuncInfo(r, link, OT_Link, nullptr), -1);
    EXPECT_EQ(RoadGetLinkJuncInfo(r, link, OT_Lane, &li), -1);
}

} // namespace
