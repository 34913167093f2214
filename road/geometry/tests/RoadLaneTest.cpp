// Lane sections and lanes: section and border-record lookups, lanes by code and by (s, t), the
// public queries, turning a link's sections round, and the whole road's deletion of them.
#include "road/geometry/roadLane.h"

#include "road/core/roadNodeList.h"
#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/tests/roadConnectTestUtil.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SideSpec {
    std::vector<double> widths;   // innermost first; a roadside lane last when `roadside`
    bool roadside = false;
};

// A registered link of the given length with lane sections at the given starts. Each section
// gets constant-width lanes and border records at local s 0, at `inner` (when inside) and at its
// end; the centre line has offset `centre0` + `centreSlope` * x in each record.
struct LinkFixture {
    tRoad* road = RoadNew();
    tRoadLink link{};
    int linkId = -1;
    std::vector<tRoadLaneSection*> sections;
    double centre0 = 0, centreSlope = 0;

    LinkFixture(double length, const std::vector<double>& starts, const SideSpec& left,
                const SideSpec& right, double inner = -1)
    {
        link.RefLine.Length = length;
        link.End[0].sJuncEntry[0] = 0;
        link.End[1].sJuncEntry[0] = length;
        road->Links.Slots[0] = &link;
        linkId = roadObjAdd(road, -1, OT_Link, &link, -1);
        link.ObjId = linkId;
        for (size_t k = 0; k < starts.size(); k++) {
            auto* ls = static_cast<tRoadLaneSection*>(calloc(1, sizeof(tRoadLaneSection)));
            ls->Idx = static_cast<int>(k);
            ls->LinkIdx = 0;
            ls->s0 = starts[k];
            ls->Length = (k + 1 < starts.size() ? starts[k + 1] : length) - starts[k];
            ls->ObjId = roadObjAdd(road, linkId, OT_LaneSection, ls, -1);
            ls->BorderRecs = tRoadNodeList{0, 0, NK_Buffers, -1, nullptr};
            if (!sections.empty()) {
                ls->Prev = sections.back();
                sections.back()->Next = ls;
            }
            sections.push_back(ls);
            const SideSpec* specs[2] = {&left, &right};
            for (int side = 0; side < 2; side++) {
                const auto& w = specs[side]->widths;
                ls->nLanes[side] = static_cast<int>(w.size());
                ls->Lanes[side] = static_cast<tRoadLane**>(calloc(w.size() + 1, sizeof(void*)));
                for (size_t i = 0; i < w.size(); i++) {
                    auto* lane = static_cast<tRoadLane*>(
                        roadStoreGetZero(roadStoreOf(road), sizeof(tRoadLane)));
                    lane->Width[0] = lane->Width[1] = w[i];
                    lane->Idx = static_cast<int>(i);
                    lane->Side = side;
                    lane->Type = specs[side]->roadside && i + 1 == w.size() ? 5 : 0;
                    lane->LanePathId = 1000 + 100 * side + static_cast<int>(i);
                    lane->LaneSectionId = ls->ObjId;
                    lane->ObjId = roadObjAdd(road, ls->ObjId, OT_Lane, lane, -1);
                    lane->WidthNodes = tRoadNodeList{0, 0, NK_Node1D, lane->ObjId, nullptr};
                    ls->Lanes[side][i] = lane;
                }
            }
            addRecord(ls, 0.0);
            if (inner > 0 && inner < ls->Length)
                addRecord(ls, inner);
            addRecord(ls, ls->Length);
        }
        link.nLaneSections = link.nLaneSectionSlots = static_cast<int>(sections.size());
        link.LaneSections = static_cast<tRoadLaneSection**>(calloc(sections.size(), sizeof(void*)));
        for (size_t k = 0; k < sections.size(); k++)
            link.LaneSections[k] = sections[k];
        link.FirstLaneSection = sections.front();
        link.LastLaneSection = sections.back();
    }

    // Constant lanes; the record's values follow the section's start so records differ.
    void addRecord(tRoadLaneSection* ls, double s)
    {
        tRoadLaneBorderRec r{};
        r.Head.Id = -1;
        r.Line[BL_Centre][0] = centre0;
        r.Line[BL_Centre][1] = centreSlope;
        for (int side = 0; side < 2; side++) {
            const double sgn = side == 0 ? 1 : -1;
            r.nLanes[side] = ls->nLanes[side];
            r.Lanes[side] = static_cast<tRoadLanePoly*>(roadNodeBufAlloc(road, ls->nLanes[side]));
            double t = centre0, edge = centre0;
            for (int i = 0; i < ls->nLanes[side]; i++) {
                const tRoadLane* lane = ls->Lanes[side][i];
                r.Lanes[side][i].w[0] = lane->Width[0];
                r.Lanes[side][i].c[0] = t + sgn * lane->Width[0] / 2;
                r.Lanes[side][i].c[1] = centreSlope;
                t += sgn * lane->Width[0];
                if (lane->Type != 5)
                    edge = t;
            }
            r.Line[side == 0 ? BL_EdgeL : BL_EdgeR][0] = edge;
            r.Line[side == 0 ? BL_EdgeL : BL_EdgeR][1] = centreSlope;
            r.Line[side == 0 ? BL_MarginL : BL_MarginR][0] = t;
        }
        roadNodeListInsert(road, &ls->BorderRecs, s, &r, -1);
    }

    ~LinkFixture()
    {
        while (link.LastLaneSection != nullptr)
            roadLaneSectionFree(road, link.LastLaneSection);
        free(link.LaneSections);
        roadLinkDeleteLatOffset(road, &link);
        roadNodeListClear(road, &link.RefLine.Pieces);
        road->Links.Slots[0] = nullptr;
        RoadDelete(road);
    }

    // The reference line: a straight along x from the origin.
    void straightLine()
    {
        link.RefLine.Pieces = tRoadNodeList{0, 4, NK_RefLinePoint, -1, nullptr};
        for (double s : {0.0, link.RefLine.Length}) {
            tRoadRefLinePiece p{};
            p.id = -1;
            p.x[0] = s;
            p.x[1] = 1;
            p.nx[0] = 0;
            p.ny[0] = 1;
            p.tBound[0] = 1e9;
            p.tBound[1] = -1e9;
            roadNodeListInsert(road, &link.RefLine.Pieces, s, &p, -1);
        }
    }

    const char* lastMsg() const { return road->nMsgs > 0 ? road->Msgs[road->nMsgs - 1].Text : ""; }
};

const tRoadLane* laneOfId(const LinkFixture& f, int id)
{
    return static_cast<const tRoadLane*>(roadObjEntry(f.road, id)->Record);
}

} // namespace

TEST(RoadLane, SectionAndRecordLookup)
{
    LinkFixture f(100, {0, 40, 70}, {{3.5}}, {{3.5}}, 10);
    tRoadLaneSection *s0 = f.sections[0], *s1 = f.sections[1], *s2 = f.sections[2];
    struct Case {
        double s;
        tRoadLaneSection* want;
        double local;
        int recIdx;    // index of the record in the section's list
        double recS;
    } const cases[] = {
        {0, s0, 0, 0, 0},
        {-1e-10, s0, -1e-10, 0, 0},       // still inside
        {-2e-9, nullptr, -1, -1, 0},      // outside
        {100, s2, 30, 1, 20},             // the end: the record before the closing one
        {100 + 2e-9, nullptr, -1, -1, 0},
        {40, s1, 0, 0, 0},                // a boundary gives the next section at 0
        {40 - 5e-10, s1, -5e-10, 0, 0},
        {55, s1, 15, 1, 5},
        {39, s0, 39, 1, 29},
        {70 - 5e-10, s2, -5e-10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        double local = 99;
        EXPECT_EQ(roadLinkGetLaneSectionAt(&f.link, c.s, &local), c.want);
        EXPECT_NEAR(local, c.local, 1e-12);
        double recS = -5;
        tRoadLaneSection* ls = nullptr;
        tRoadLaneBorderRec* rec = nullptr;
        const int rc = roadLinkGetBorderRecAt(&f.link, c.s, &local, &recS, &ls, &rec);
        if (c.want == nullptr) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(ls, nullptr);
            EXPECT_EQ(local, -1);
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(ls, c.want);
        EXPECT_EQ(static_cast<void*>(rec), roadNodeListGet(&c.want->BorderRecs, c.recIdx));
        EXPECT_NEAR(recS, c.recS, 1e-9);
    }
    // A section without records fails every record lookup.
    roadNodeListClear(f.road, &s1->BorderRecs);
    double t = 7, slope = 7;
    EXPECT_EQ(roadLaneSectionGetBorderLineT(s1, 5, BL_Centre, &t, &slope), -1);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(slope, 0);
    EXPECT_EQ(roadLinkGetBorderRec(&f.link, 50, nullptr, nullptr, nullptr), nullptr);
}

// A lane's section from the lane's entry: its parent when that is the section the lane names,
// else the section the lane names, as the lookup by id.
TEST(RoadLane, SectionOfLaneEntry)
{
    LinkFixture f(100, {0, 40, 70}, {{3.5, 3}}, {{3.5}});
    for (tRoadLaneSection* ls : f.sections)
        for (int side = 0; side < 2; side++)
            for (int i = 0; i < ls->nLanes[side]; i++) {
                const tRoadLane* lane = ls->Lanes[side][i];
                const tRoadObj* e = roadObjEntry(f.road, lane->ObjId);
                EXPECT_EQ(roadLaneEntryGetSection(f.road, e), ls);
                EXPECT_EQ(roadLaneGetSection(f.road, lane), ls);
            }
    // A lane that names another section than its parent: the named one, as by id; one that
    // names no section has none.
    tRoadLane* lane = f.sections[0]->Lanes[1][0];
    const tRoadObj* e = roadObjEntry(f.road, lane->ObjId);
    lane->LaneSectionId = f.sections[2]->ObjId;
    EXPECT_EQ(roadLaneEntryGetSection(f.road, e), f.sections[2]);
    lane->LaneSectionId = f.linkId;
    EXPECT_EQ(roadLaneEntryGetSection(f.road, e), nullptr);
    EXPECT_EQ(roadLaneGetSection(f.road, lane), nullptr);
    lane->LaneSectionId = f.sections[0]->ObjId;
    // Only a lane's entry has a section.
    EXPECT_EQ(roadLaneEntryGetSection(f.road, roadObjEntry(f.road, f.sections[1]->ObjId)), nullptr);
    EXPECT_EQ(roadLaneEntryGetSection(f.road, nullptr), nullptr);
}

// Border lines and lanes by lane code: 3.5 m lanes, a left roadside lane of 1 m outermost.
TEST(RoadLane, LaneCodes)
{
    LinkFixture f(100, {0}, {{3.5, 1.0}, true}, {{3.5}});
    struct Case {
        int code;
        int rc;
        double w, t;
    } const cases[] = {
        {0, 0, 0, 0},          {1, 0, 0, 3.5},      {-1, 0, 0, -3.5},    {2, 0, 3.5, 1.75},
        {3, 0, 1.0, 4.0},      {-2, 0, 3.5, -1.75}, {-3, -25, 0, 0},     {4, -25, 0, 0},
        {100, 0, 0, 0},        {98, -1, 0, 0},      {99, -1, 0, 0},      {32, -1, 0, 0},
        {-32, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        double w = -7, t = -7, slope = -7;
        EXPECT_EQ(roadLinkGetLaneBordersT(&f.link, 30, c.code, &w, &t, &slope), c.rc);
        if (c.rc != 0)
            continue;
        EXPECT_DOUBLE_EQ(w, c.w);
        EXPECT_DOUBLE_EQ(t, c.t);
        EXPECT_DOUBLE_EQ(slope, 0);
    }
    double t;
    ASSERT_EQ(roadLaneSectionGetBorderLineT(f.sections[0], 30, BL_MarginL, &t, nullptr), 0);
    EXPECT_DOUBLE_EQ(t, 4.5);
    ASSERT_EQ(roadLaneSectionGetBorderLineT(f.sections[0], 100, BL_MarginR, &t, nullptr), 0);
    EXPECT_DOUBLE_EQ(t, -3.5);
    // Outside the link even code 100 gives its zeros; others fail.
    EXPECT_EQ(roadLinkGetLaneBordersT(&f.link, 101, 2, nullptr, &t, nullptr), -1);
    // Lane paths by code.
    EXPECT_EQ(roadLaneSectionGetLaneObjId(f.sections[0], 3), 1001);
    EXPECT_EQ(roadLaneSectionGetLaneObjId(f.sections[0], -2), 1100);
    EXPECT_EQ(roadLaneSectionGetLaneObjId(f.sections[0], -3), -1);
    EXPECT_EQ(roadLaneSectionGetLaneObjId(f.sections[0], 1), -1);
    // The entry form the core calls.
    const tRoadObj* e = roadObjEntry(f.road, f.linkId);
    double w;
    ASSERT_EQ(roadLinkGetLaneBordersT(f.road, e, 30, -2, &w, &t, nullptr), 0);
    EXPECT_DOUBLE_EQ(t, -1.75);
    const tRoadLane* lane = f.sections[0]->Lanes[0][1];
    double dw = 9;
    ASSERT_EQ(roadLaneGetWidthAt(f.road, lane, 50, &w, &dw), 0);
    EXPECT_DOUBLE_EQ(w, 1.0);
    EXPECT_DOUBLE_EQ(dw, 0.0);
    ASSERT_EQ(roadLaneGetBordersT(f.road, roadObjEntry(f.road, lane->ObjId), 50, &w, &t, nullptr),
              0);
    EXPECT_DOUBLE_EQ(t, 4.0);
}

TEST(RoadLane, LaneAtST)
{
    LinkFixture f(100, {0}, {{3.5, 1.0}, true}, {{3.0, 2.0}});
    f.centre0 = 0;
    struct Case {
        double t;
        int side, idx;   // -1: none
        double dt;
    } const cases[] = {
        {1.0, 0, 0, 0.75},  {3.5, 0, 0, -1.75}, {4.2, 0, 1, -0.2}, {4.5 + 1e-10, 0, 1, -0.5},
        {4.6, -1, 0, 0},    {-0.5, 1, 0, -1.0}, {-4.0, 1, 1, 0.0}, {-5.1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        double dt = 99;
        const tRoadLane* lane = roadLinkFindLaneAtST(f.road, &f.link, 20, c.t, &dt);
        if (c.side < 0) {
            EXPECT_EQ(lane, nullptr);
            continue;
        }
        ASSERT_EQ(lane, f.sections[0]->Lanes[c.side][c.idx]);
        EXPECT_NEAR(dt, c.dt, 1e-9);
    }
    EXPECT_EQ(roadLinkFindLaneAtST(f.road, &f.link, 120, 1.0, nullptr), nullptr);
}

TEST(RoadLane, PublicQueries)
{
    LinkFixture f(100, {0, 40}, {{3.5}}, {{3.5}});
    const int ls0 = f.sections[0]->ObjId, ls1 = f.sections[1]->ObjId;
    const int lane = f.sections[1]->Lanes[1][0]->ObjId;

    double t = 5, slope = 5;
    EXPECT_EQ(RoadGetLaneSectionBorderT(f.road, ls1, 20, BL_EdgeL, &t, &slope), 0);
    EXPECT_DOUBLE_EQ(t, 3.5);
    EXPECT_EQ(RoadGetLaneSectionBorderT(f.road, ls1, 60.5, BL_EdgeL, &t, &slope), -12);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(std::string(f.lastMsg()), "getting border t of ls " + std::to_string(ls1) +
                                            " for s=60.5 failed - out of range [0,60]");
    EXPECT_EQ(RoadGetLaneSectionBorderT(f.road, lane, 20, BL_EdgeL, &t, &slope), -1);

    double w = 0;
    EXPECT_EQ(RoadGetLaneTW(f.road, lane, 60, &t, &w), 0);
    EXPECT_DOUBLE_EQ(t, -1.75);
    EXPECT_DOUBLE_EQ(w, 3.5);
    EXPECT_EQ(RoadGetLaneTW(f.road, ls0, 60, &t, &w), -7);

    double* v = nullptr;
    ASSERT_EQ(RoadGetLaneSectionBorders(f.road, ls0, 10, &v), 3);
    EXPECT_DOUBLE_EQ(v[0], -3.5);
    EXPECT_DOUBLE_EQ(v[1], 0.0);
    EXPECT_DOUBLE_EQ(v[2], 3.5);
    free(v);
    v = nullptr;
    ASSERT_EQ(RoadGetLinkLaneBorders(f.road, f.linkId, 100, &v), 3);
    free(v);
    EXPECT_EQ(RoadGetLinkLaneBorders(f.road, f.linkId, 100.1, &v), -1);
    EXPECT_STREQ(f.lastMsg(), "Failed to determine lane section");

    // Conversions: section [40, 100], junction entries at 10 (start) and 90 (end).
    f.link.End[0].sJuncEntry[0] = 10;
    f.link.End[1].sJuncEntry[0] = 90;
    struct Case {
        int id;
        double s;
        int mode;
        double want;
    } const cases[] = {
        {ls1, 50, 0, 10},  {ls1, 50, 1, 50},  {lane, 50, 0, 10}, {ls1, 39, 0, -1},
        {ls1, 50, 2, 10},  // the start entry lies outside the section
        {ls1, 85, 3, 0},   {ls1, 95, 3, 5},   {ls0, 5, 2, 0},    {ls0, 25, 2, 15},
        {ls1, 50, 4, -1},  {f.linkId, 50, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoadConvertLinkS(f.road, c.id, c.s, c.mode), c.want)
            << c.id << " " << c.s << " " << c.mode;
    EXPECT_DOUBLE_EQ(RoadConvertLaneS(f.road, ls1, 10, 0), 50);
    EXPECT_DOUBLE_EQ(RoadConvertLaneS(f.road, ls1, 10, 1), 90);
    EXPECT_DOUBLE_EQ(RoadConvertLaneS(f.road, lane, 70, 0), 100);   // limited to the section
    EXPECT_DOUBLE_EQ(RoadConvertLaneS(f.road, ls1, -3, 1), 100);
    EXPECT_DOUBLE_EQ(RoadConvertLaneS(f.road, ls1, 10, 2), -1);
}

// Reversing a link's sections: order, starts, sides, indices, ARP slots, widths and width
// nodes; twice restores everything.
TEST(RoadLane, ReverseTwiceRestores)
{
    LinkFixture f(100, {0, 40}, {{3.5, 3.0}}, {{2.5}});
    tRoadLaneSection *a = f.sections[0], *b = f.sections[1];
    tRoadLane* l0 = a->Lanes[0][0];
    tRoadLane* l1 = a->Lanes[0][1];
    tRoadLane* r0 = a->Lanes[1][0];
    l0->Width[0] = 3.5;
    l0->Width[1] = 4.0;
    for (int k = 0; k < 6; k++) {
        l0->ARP[k] = static_cast<tRoadARP*>(roadStoreGetZero(roadStoreOf(f.road), sizeof(tRoadARP)));
        l0->ARP[k]->Slot = k;
        l0->ARP[k]->ObjId = 500 + k;
    }
    tRoadNode1D n{};
    n.Head.Id = -1;
    n.sOffset = 10;
    n.Value = 3.7;
    n.Slope = ROAD_NODE_UNSET;
    n.Interp = NI_Linear;
    n.RefObj = -1;
    ASSERT_GE(roadNodeListInsert(f.road, &l0->WidthNodes, 10, &n, -1), 0);

    roadLinkReverseLaneSections(f.road, &f.link);
    EXPECT_EQ(f.link.FirstLaneSection, b);
    EXPECT_EQ(f.link.LastLaneSection, a);
    EXPECT_EQ(b->Next, a);
    EXPECT_EQ(a->Prev, b);
    EXPECT_EQ(b->Prev, nullptr);
    EXPECT_DOUBLE_EQ(b->s0, 0);
    EXPECT_DOUBLE_EQ(a->s0, 60);
    ASSERT_EQ(a->nLanes[1], 2);
    ASSERT_EQ(a->nLanes[0], 1);
    EXPECT_EQ(a->Lanes[1][0], l0);
    EXPECT_EQ(a->Lanes[1][1], l1);
    EXPECT_EQ(a->Lanes[0][0], r0);
    EXPECT_EQ(l1->Side, 1);
    EXPECT_EQ(l1->Idx, 1);
    EXPECT_EQ(r0->Side, 0);
    EXPECT_EQ(l0->ARP[0]->ObjId, 505);
    EXPECT_EQ(l0->ARP[2]->ObjId, 503);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(l0->ARP[k]->Slot, k);
    EXPECT_DOUBLE_EQ(l0->Width[0], 4.0);
    EXPECT_DOUBLE_EQ(l0->Width[1], 3.5);
    // The given node now lies 10 m before the section's end, between the automatic ends.
    bool found = false;
    for (int i = 0; i < l0->WidthNodes.Count; i++) {
        const auto* nd = static_cast<const tRoadNode1D*>(roadNodeListGet(&l0->WidthNodes, i));
        if (nd->RefObj != ROAD_NODE_AUTO_REF) {
            EXPECT_DOUBLE_EQ(nd->Head.s, 30);
            found = true;
        }
    }
    EXPECT_TRUE(found);

    roadLinkReverseLaneSections(f.road, &f.link);
    EXPECT_EQ(f.link.FirstLaneSection, a);
    EXPECT_EQ(a->Next, b);
    EXPECT_DOUBLE_EQ(a->s0, 0);
    EXPECT_DOUBLE_EQ(b->s0, 40);
    EXPECT_EQ(a->Lanes[0][0], l0);
    EXPECT_EQ(a->Lanes[0][1], l1);
    EXPECT_EQ(a->Lanes[1][0], r0);
    EXPECT_EQ(l0->Side, 0);
    EXPECT_EQ(l1->Idx, 1);
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(l0->ARP[k]->ObjId, 500 + k);
        EXPECT_EQ(l0->ARP[k]->Slot, k);
    }
    EXPECT_DOUBLE_EQ(l0->Width[0], 3.5);
    for (int i = 0; i < l0->WidthNodes.Count; i++) {
        const auto* nd = static_cast<const tRoadNode1D*>(roadNodeListGet(&l0->WidthNodes, i));
        if (nd->RefObj != ROAD_NODE_AUTO_REF) {
            EXPECT_DOUBLE_EQ(nd->Head.s, 10);
        }
    }
}

// Positions across a lane and along its centre on a straight reference line.
TEST(RoadLane, PositionsOnTheLine)
{
    LinkFixture f(100, {0, 40}, {{3.5, 0.0}}, {{3.5}});
    f.straightLine();
    const int right = f.sections[1]->Lanes[1][0]->ObjId;
    const int zero = f.sections[1]->Lanes[0][1]->ObjId;
    struct Case {
        int lane;
        double x, y;
        double rel;
    } const cases[] = {
        {right, 50, -3.5, 1.0}, {right, 50, 0.0, -1.0}, {right, 70, -1.75, 0.0},
        {right, 99, -2.625, 0.5}, {zero, 60, 3.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        double w = -1, rel = 9;
        ASSERT_EQ(RoadGetLaneRelPosXY(f.road, c.lane, c.x, c.y, &w, &rel), 0);
        EXPECT_NEAR(rel, c.rel, 1e-9);
        EXPECT_DOUBLE_EQ(w, c.lane == right ? 3.5 : 0.0);
    }
    double rel;
    EXPECT_EQ(RoadGetLaneRelPosXY(f.road, f.sections[1]->ObjId, 50, 0, nullptr, &rel), -1);

    // The centre line of a lane whose centre drifts left by 0.1 per metre.
    LinkFixture g(100, {0, 40}, {{3.5}}, {{3.5}});
    g.centre0 = 0;
    g.straightLine();
    for (tRoadLaneSection* ls : g.sections) {
        roadNodeListClear(g.road, &ls->BorderRecs);
        g.centreSlope = 0.1;
        g.addRecord(ls, 0);
        g.addRecord(ls, ls->Length);
    }
    double st[2], pos[2], dir[2];
    ASSERT_EQ(roadLaneGetCentreXY(g.road, g.sections[1]->Lanes[0][0], 10, st, pos, dir), 0);
    EXPECT_DOUBLE_EQ(st[0], 50);
    EXPECT_DOUBLE_EQ(st[1], 1.75 + 1.0);
    EXPECT_NEAR(pos[0], 50, 1e-12);
    EXPECT_NEAR(pos[1], 2.75, 1e-12);
    EXPECT_NEAR(dir[0], 1 / std::sqrt(1.01), 1e-12);
    EXPECT_NEAR(dir[1], 0.1 / std::sqrt(1.01), 1e-12);
}

// The lane-section update builds the border records from widths and offsets.
TEST(RoadLaneUpdate, BorderRecordsFromLanes)
{
    struct Case {
        const char* name;
        SideSpec left, right;
        double line[4];   // lines 0..3 at s 10
    } const cases[] = {
        {"3.5 both", {{3.5}}, {{3.5}}, {3.5, -3.5, 3.5, -3.5}},
        {"left roadside", {{3.5, 1.0}, true}, {{3.5}}, {3.5, -3.5, 4.5, -3.5}},
        {"two right lanes", {{3.0}}, {{3.0, 2.5}}, {3.0, -5.5, 3.0, -5.5}},
        {"roadside only right", {{3.5}}, {{2.0}, true}, {3.5, 0.0, 3.5, -2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f(40, {0}, c.left, c.right);
        tRoadLaneSection* ls = f.sections[0];
        roadNodeListClear(f.road, &ls->BorderRecs);
        ASSERT_EQ(roadLaneSectionUpdate(f.road, ls), 0);
        ASSERT_EQ(ls->BorderRecs.Count, 2);
        EXPECT_EQ(ls->BorderRecs.Items[1]->s, 40);
        for (int line = 0; line < 4; line++) {
            double t;
            ASSERT_EQ(roadLaneSectionGetBorderLineT(ls, 10, line, &t, nullptr), 0);
            EXPECT_DOUBLE_EQ(t, c.line[line]) << line;
        }
        double t;
        ASSERT_EQ(roadLaneSectionGetBorderLineT(ls, 10, BL_Centre, &t, nullptr), 0);
        EXPECT_EQ(t, 0);
        double w;
        ASSERT_EQ(roadLinkGetLaneBordersT(&f.link, 40, 2, &w, &t, nullptr), 0);
        EXPECT_DOUBLE_EQ(t, c.left.widths[0] / 2);
        ASSERT_EQ(roadLinkGetLaneBordersT(&f.link, 40, -2, &w, &t, nullptr), 0);
        EXPECT_DOUBLE_EQ(t, -c.right.widths[0] / 2);
    }
}

// A width node in the middle splits the section: each record's cubics in its own local s, and
// the lane's width range covers the node. A section offset shifts every centre.
TEST(RoadLaneUpdate, WidthNodesAndOffsets)
{
    LinkFixture f(40, {0}, {{3.5, 3.0}}, {{3.5}});
    tRoadLaneSection* ls = f.sections[0];
    tRoadLane* inner = ls->Lanes[0][0];
    inner->WidthKind = NI_Linear;
    tRoadNode1D n{};
    n.Head.Id = -1;
    n.sOffset = 20;
    n.Value = 5.0;
    n.Slope = ROAD_NODE_UNSET;
    n.Interp = NI_Linear;
    n.RefObj = -1;
    ASSERT_GE(roadNodeListInsert(f.road, &inner->WidthNodes, 20, &n, -1), 0);
    ASSERT_EQ(roadLaneSectionUpdate(f.road, ls), 0);
    ASSERT_EQ(ls->BorderRecs.Count, 3);
    EXPECT_EQ(ls->BorderRecs.Items[1]->s, 20);
    struct Case {
        double s, w, edge;
    } const cases[] = {{0, 3.5, 6.5}, {10, 4.25, 7.25}, {20, 5.0, 8.0}, {30, 4.25, 7.25},
                       {40, 3.5, 6.5}};
    for (const Case& c : cases) {
        double w, t, edge;
        ASSERT_EQ(roadLaneGetWidthAt(f.road, inner, c.s, &w, nullptr), 0);
        EXPECT_NEAR(w, c.w, 1e-12) << c.s;
        ASSERT_EQ(roadLinkGetLaneBordersT(&f.link, c.s, 3, &w, &t, nullptr), 0);
        EXPECT_NEAR(t, c.w + 1.5, 1e-12) << c.s;
        ASSERT_EQ(roadLaneSectionGetBorderLineT(ls, c.s, BL_EdgeL, &edge, nullptr), 0);
        EXPECT_NEAR(edge, c.edge, 1e-12) << c.s;
    }
    EXPECT_DOUBLE_EQ(inner->MinWidth, 3.5);
    EXPECT_DOUBLE_EQ(inner->MaxWidth, 5.0);

    // A constant section offset of 0.5 shifts the centre line and every lane.
    auto* off = static_cast<tRoadLateralOffset*>(calloc(1, sizeof(tRoadLateralOffset)));
    off->ObjId = roadObjAdd(f.road, ls->ObjId, OT_LatOffset, off, -1);
    off->Nodes = tRoadNodeList{0, 0, NK_Node1D, off->ObjId, nullptr};
    n.sOffset = 0;
    n.Value = 0.5;
    n.Interp = NI_StepStart;
    ASSERT_GE(roadNodeListInsert(f.road, &off->Nodes, 0, &n, -1), 0);
    ls->LatOffset = off;
    ASSERT_EQ(roadLaneSectionUpdate(f.road, ls), 0);
    double t;
    ASSERT_EQ(roadLaneSectionGetBorderLineT(ls, 5, BL_Centre, &t, nullptr), 0);
    EXPECT_NEAR(t, 0.5, 1e-12);
    ASSERT_EQ(roadLinkGetLaneBordersT(&f.link, 5, -2, nullptr, &t, nullptr), 0);
    EXPECT_NEAR(t, 0.5 - 1.75, 1e-12);
}

TEST(RoadLaneUpdate, EmptyAndRefusedSections)
{
    LinkFixture f(40, {0}, {{}}, {{}});
    tRoadLaneSection* ls = f.sections[0];
    ASSERT_EQ(roadLaneSectionUpdate(f.road, ls), 0);
    EXPECT_EQ(ls->BorderRecs.Count, 0);
    double t;
    EXPECT_EQ(roadLinkGetLaneBordersT(&f.link, 10, 0, nullptr, &t, nullptr), -1);

    // A section starting at the end of its (built) line is refused and keeps its records.
    LinkFixture g(40, {0, 40}, {{3.5}}, {{3.5}});
    g.straightLine();
    tRoadLaneSection* last = g.sections[1];
    const void* kept = last->BorderRecs.Items[0];
    EXPECT_EQ(roadLaneSectionUpdate(g.road, last), -1);
    EXPECT_STREQ(g.lastMsg(), "Lane section update - s (40) must be in the range [0.0 40]");
    EXPECT_EQ(last->BorderRecs.Items[0], kept);
    EXPECT_FALSE(roadObjIsValid(g.road, last->ObjId));
    last->LinkIdx = 7;
    EXPECT_EQ(roadLaneSectionUpdate(g.road, last), -72);
    last->LinkIdx = 0;
}

// The link's edges, lanes, roadside widths and centre-line offset read from the records.
TEST(RoadLaneUpdate, LinkEdgesFromRecords)
{
    LinkFixture f(60, {0, 40}, {{3.5, 1.0}, true}, {{3.0}});
    tRoadLaneSection* second = f.sections[1];
    auto* off = static_cast<tRoadLateralOffset*>(calloc(1, sizeof(tRoadLateralOffset)));
    off->ObjId = roadObjAdd(f.road, second->ObjId, OT_LatOffset, off, -1);
    off->Nodes = tRoadNodeList{0, 0, NK_Node1D, off->ObjId, nullptr};
    tRoadNode1D n{};
    n.Head.Id = -1;
    n.Value = 0.5;
    n.Slope = ROAD_NODE_UNSET;
    n.Interp = NI_StepStart;
    n.RefObj = -1;
    ASSERT_GE(roadNodeListInsert(f.road, &off->Nodes, 0, &n, -1), 0);
    second->LatOffset = off;
    for (tRoadLaneSection* ls : f.sections)
        ASSERT_EQ(roadLaneSectionUpdate(f.road, ls), 0);
    struct Case {
        double s, left, right, roadside, centre;
    } const cases[] = {{0, 3.5, -3.0, 1.0, 0}, {20, 3.5, -3.0, 1.0, 0}, {50, 4.0, -2.5, 1.0, 0.5},
                       {60, 3.5, -3.0, 1.0, 0}};   // the completed offset ends at 0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        double t, w, centre, slope;
        ASSERT_EQ(roadLinkGetEdgeT(&f.link, c.s, 0, &t, nullptr), 0);
        EXPECT_NEAR(t, c.left, 1e-12);
        ASSERT_EQ(roadLinkGetEdgeT(&f.link, c.s, 1, &t, nullptr), 0);
        EXPECT_NEAR(t, c.right, 1e-12);
        ASSERT_EQ(roadLinkGetMarginEdgeT(&f.link, c.s, 0, &t, nullptr), 0);
        EXPECT_NEAR(t, c.left + 1.0, 1e-12);
        ASSERT_EQ(roadLinkGetRoadsideWidth(&f.link, c.s, 0, &w), 0);
        EXPECT_DOUBLE_EQ(w, c.roadside);
        ASSERT_EQ(roadLinkGetRoadsideWidth(&f.link, c.s, 1, &w), 0);
        EXPECT_DOUBLE_EQ(w, 0.0);
        ASSERT_EQ(roadLinkGetLaneWidthCentre(&f.link, c.s, 0, 1, &w, &centre), 0);
        EXPECT_DOUBLE_EQ(w, 1.0);
        EXPECT_NEAR(centre, c.left + 0.5, 1e-12);
        EXPECT_EQ(roadLinkGetLaneWidthCentre(&f.link, c.s, 1, 1, &w, &centre), -1);
        ASSERT_EQ(roadLinkGetCenterLineOffset(&f.link, c.s, &t, &slope), 0);
        EXPECT_NEAR(t, c.centre, 1e-12);
    }
}

// The link update prunes the section chain to the line; freeing the first section hands its
// stretch to the next one.
TEST(RoadLinkUpdate, SectionChain)
{
    {
        LinkFixture f(100, {0, 40, 100, 120}, {{3.5}}, {{3.5}});
        f.straightLine();
        ASSERT_EQ(roadLinkUpdate(f.road, &f.link), 0);
        ASSERT_NE(f.link.FirstLaneSection, nullptr);
        tRoadLaneSection* a = f.link.FirstLaneSection;
        ASSERT_EQ(a->Next, f.link.LastLaneSection);
        EXPECT_DOUBLE_EQ(a->Length, 40);
        EXPECT_DOUBLE_EQ(a->Next->s0, 40);
        EXPECT_DOUBLE_EQ(a->Next->Length, 60);
        EXPECT_EQ(a->Next->Next, nullptr);
        // A lookup at 40 gives the second section at local s 0.
        double local = -5;
        EXPECT_EQ(roadLinkGetLaneSectionAt(&f.link, 40, &local), a->Next);
        EXPECT_EQ(local, 0);

        const int firstId = a->ObjId;
        roadLaneSectionFree(f.road, a);
        EXPECT_EQ(roadObjEntry(f.road, firstId), nullptr);
        ASSERT_EQ(f.link.FirstLaneSection, f.link.LastLaneSection);
        EXPECT_DOUBLE_EQ(f.link.FirstLaneSection->s0, 0);
        EXPECT_DOUBLE_EQ(f.link.FirstLaneSection->Length, 100);
    }
    {
        LinkFixture f(100, {0, 0, 50}, {{3.5}}, {{3.5}});
        f.sections[1]->s0 = -1e-10;
        f.straightLine();
        ASSERT_EQ(roadLinkUpdate(f.road, &f.link), 0);
        EXPECT_EQ(f.link.FirstLaneSection, f.sections[1]);
        EXPECT_EQ(f.sections[1]->s0, 0);
        EXPECT_DOUBLE_EQ(f.sections[1]->Length, 50);
    }
    {
        LinkFixture f(100, {0}, {{3.5}}, {{3.5}});
        const int before = f.road->nMsgs;
        EXPECT_EQ(roadLinkUpdate(f.road, &f.link), -71);   // no pieces yet
        EXPECT_EQ(f.road->nMsgs, before);
    }
}

namespace {

tRoadLaneParam laneParam(double w, int type = 0)
{
    tRoadLaneParam p{};
    p.Width[0] = p.Width[1] = w;
    p.Type = type;
    return p;
}

} // namespace

// The lane rules through the interface: the 30-lane limit counting the roadside lane, one
// roadside lane outermost, type changes, deletion and renumbering, width nodes, ARPs.
TEST(RoadLaneOps, LaneRules)
{
    LinkFixture f(100, {0}, {{}}, {{}});
    const int ls = f.sections[0]->ObjId;
    const tRoadLaneParam p = laneParam(3.5);
    std::vector<int> left;
    for (int i = 0; i < 29; i++)
        left.push_back(RoadAddLane(f.road, ls, 0, &p, -1));
    const int roadside = RoadAddRoadsideLane(f.road, ls, 0);
    ASSERT_GE(roadside, 0);
    EXPECT_EQ(RoadGetLaneCount(f.road, ls, 0), 30);
    EXPECT_EQ(RoadAddLane(f.road, ls, 0, &p, -1), -1);
    EXPECT_EQ(std::string(f.lastMsg()), "Adding lane failed (object " + std::to_string(ls) +
                                            ") - max number of 30 lanes reached");
    EXPECT_EQ(RoadGetLaneCount(f.road, ls, 0), 30);
    // A second roadside lane is the first one, with a warning from RoadAddLane only.
    const int msgs = f.road->nMsgs;
    EXPECT_EQ(RoadAddRoadsideLane(f.road, ls, 0), roadside);
    EXPECT_EQ(f.road->nMsgs, msgs);
    // ARPs: six per normal lane, none on the roadside lane.
    const tRoadLane* l0 = f.sections[0]->Lanes[0][0];
    for (int k = 0; k < 6; k++) {
        ASSERT_NE(l0->ARP[k], nullptr);
        EXPECT_EQ(l0->ARP[k]->Slot, k);
        EXPECT_EQ(roadObjGetParentType(f.road, l0->ARP[k]->ObjId), OT_Lane);
    }
    for (const tRoadARP* a : f.sections[0]->Lanes[0][29]->ARP)
        EXPECT_EQ(a, nullptr);

    // Right side: three lanes; index 1 deleted renumbers the old index 2.
    const int r0 = RoadAddLane(f.road, ls, 1, &p, -1);
    const int r1 = RoadAddLane(f.road, ls, 1, &p, -1);
    const int r2 = RoadAddLane(f.road, ls, 1, &p, -1);
    tRoadLaneParam t5 = laneParam(3.5, 5);
    EXPECT_EQ(RoadSetLane(f.road, r1, &t5), -25);   // an inner lane
    EXPECT_EQ(RoadGetLaneSibling(f.road, r0, 1), r1);
    EXPECT_EQ(RoadGetLaneSibling(f.road, r0, -1), -1);
    RoadDeleteLane(f.road, r1);
    EXPECT_EQ(roadObjEntry(f.road, r1), nullptr);
    EXPECT_EQ(RoadGetLaneCount(f.road, ls, 1), 2);
    EXPECT_EQ(laneOfId(f, r2)->Idx, 1);
    EXPECT_EQ(RoadGetLaneSibling(f.road, r0, 1), r2);
    EXPECT_EQ(RoadSetLane(f.road, r2, &t5), 0);      // the outermost may become roadside
    RoadDeleteLane(f.road, r2);
    EXPECT_STREQ(f.lastMsg(), "Deleting lane - roadside lane can not be deleted");
    EXPECT_EQ(RoadGetLaneCount(f.road, ls, 1), 2);
    // A normal lane at the roadside lane's position goes just inside it.
    const int inner = RoadAddLane(f.road, ls, 1, &p, r2);
    EXPECT_EQ(laneOfId(f, inner)->Idx, 1);
    EXPECT_EQ(laneOfId(f, r2)->Idx, 2);

    // Width nodes: at the length + 1e-10 accepted, reference 2 and beyond the length refused.
    tRoadNodeParam n{};
    n.s = 100 + 1e-10;
    n.Value = 3.0;
    n.Slope = ROAD_NODE_UNSET;
    n.Interp = NI_Linear;
    EXPECT_GE(RoadAddLaneWidth(f.road, r0, &n, -1, -1), 0);
    n.sRefKind = 2;
    EXPECT_EQ(RoadAddLaneWidth(f.road, r0, &n, -1, -1), -1);
    n.sRefKind = 0;
    n.s = 100.1;
    EXPECT_EQ(RoadAddLaneWidth(f.road, r0, &n, -1, -1), -1);
    n.s = 50;
    n.Value = -1;
    EXPECT_EQ(RoadAddLaneWidth(f.road, r0, &n, -1, -1), -1);
    tRoadLaneParam got{};
    int side = -1;
    ASSERT_EQ(RoadGetLane(f.road, r0, &got, &side), 0);
    EXPECT_EQ(side, 1);
    ASSERT_EQ(got.nNodes, 1);
    EXPECT_DOUBLE_EQ(got.Nodes[0].Value, 3.0);
    free(got.Nodes);
}

// Lanes of 3.5 m on both sides made through the interface, then the section update.
TEST(RoadLaneOps, TwoLanesThroughTheUpdate)
{
    LinkFixture f(100, {0}, {{}}, {{}});
    const int ls = f.sections[0]->ObjId;
    const tRoadLaneParam p = laneParam(3.5);
    ASSERT_GE(RoadAddLane(f.road, ls, 0, &p, -1), 0);
    ASSERT_GE(RoadAddLane(f.road, ls, 1, &p, -1), 0);
    ASSERT_EQ(roadLaneSectionUpdate(f.road, f.sections[0]), 0);
    EXPECT_EQ(f.sections[0]->BorderRecs.Count, 2);
    const double want[] = {3.5, -3.5, 3.5, -3.5, 0, 0};
    for (int line = 0; line < 6; line++) {
        double t = 9;
        ASSERT_EQ(roadLaneSectionGetBorderLineT(f.sections[0], 70, line, &t, nullptr), 0);
        EXPECT_DOUBLE_EQ(t, want[line]) << line;
    }
    double w = 9, t = 9;
    EXPECT_EQ(roadLinkGetLaneBordersT(&f.link, 70, 2, &w, &t, nullptr), 0);
    EXPECT_DOUBLE_EQ(t, 1.75);
    EXPECT_EQ(RoadGetLaneWidth(f.road, f.linkId, 100, 70, &w, &t), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(RoadGetLaneWidth(f.road, f.linkId, 32, 70, &w, &t), -1);
    EXPECT_EQ(RoadGetLaneWidth(f.road, f.linkId, -2, 70, &w, &t), 0);
    EXPECT_DOUBLE_EQ(w, 3.5);
    EXPECT_DOUBLE_EQ(t, -1.75);
}

// Adding a section splits the one holding its start; it gets one default lane a side.
TEST(RoadLaneOps, SplittingSections)
{
    LinkFixture f(100, {0}, {{3.0}}, {{3.0}});
    const int first = f.sections[0]->ObjId;
    tRoadLaneSectionParam p{40};
    const int second = RoadAddLaneSection(f.road, f.linkId, &p);
    ASSERT_GE(second, 0);
    tRoadLaneSection* a = f.link.FirstLaneSection;
    tRoadLaneSection* b = f.link.LastLaneSection;
    EXPECT_EQ(a->ObjId, first);
    EXPECT_EQ(b->ObjId, second);
    EXPECT_DOUBLE_EQ(a->Length, 40);
    EXPECT_DOUBLE_EQ(b->s0, 40);
    EXPECT_DOUBLE_EQ(b->Length, 60);
    EXPECT_EQ(b->nLanes[0], 1);
    EXPECT_EQ(b->nLanes[1], 1);
    EXPECT_DOUBLE_EQ(b->Lanes[1][0]->Width[0], 3.5);
    double local = -1;
    EXPECT_EQ(roadLinkGetLaneSectionAt(&f.link, 40, &local), b);
    EXPECT_EQ(local, 0);

    p.s = 0;
    EXPECT_EQ(RoadAddLaneSection(f.road, f.linkId, &p), first);
    p.s = 40;
    EXPECT_EQ(RoadAddLaneSectionWithId(f.road, f.linkId, &p, 9999), -1);
    EXPECT_STREQ(f.lastMsg(), "Adding lane section - invalid operation");
    p.s = -1;
    EXPECT_EQ(RoadAddLaneSection(f.road, f.linkId, &p), -1);
    EXPECT_STREQ(f.lastMsg(), "Adding lane section - s (-1) must be in the range [0.0 100]");

    // Freeing the first hands its stretch to the second and its table slot to the next
    // section; the count follows the sections held.
    EXPECT_EQ(f.link.nLaneSections, 2);
    roadLaneSectionFree(f.road, a);
    EXPECT_EQ(f.link.FirstLaneSection, b);
    EXPECT_DOUBLE_EQ(b->s0, 0);
    EXPECT_DOUBLE_EQ(b->Length, 100);
    EXPECT_EQ(f.link.nLaneSections, 1);
    p.s = 70;
    const int third = RoadAddLaneSection(f.road, f.linkId, &p);
    ASSERT_GE(third, 0);
    EXPECT_EQ(f.link.nLaneSections, 2);
    EXPECT_EQ(f.link.nLaneSectionSlots, 2);
    EXPECT_EQ(f.link.LaneSections[0]->ObjId, third);
    EXPECT_EQ(f.link.LaneSections[0]->Idx, 0);
}

// Section queries and edits through the interface: a split link, the section at an s, the
// refused starts, pruning after a move, and deleting the first and the only section.
TEST(RoadLaneOps, SectionQueriesAndEdits)
{
    LinkFixture f(100, {0}, {{3.0}}, {{3.0}});
    const int first = f.sections[0]->ObjId;
    tRoadLaneSectionParam p{40};
    const int second = RoadAddLaneSection(f.road, f.linkId, &p);
    ASSERT_GE(second, 0);
    struct At {
        double s;
        int id;
    } const at[] = {{0, first}, {1e-10, first}, {39.9, first}, {40, second}, {250, second}};
    for (const At& a : at)
        EXPECT_EQ(RoadGetLaneSectionObjId(f.road, f.linkId, a.s), a.id) << a.s;
    EXPECT_EQ(RoadGetLaneSectionStart(f.road, second), 40);
    EXPECT_EQ(RoadGetLaneSectionLength(f.road, second), 60);
    EXPECT_EQ(RoadGetLaneSectionLength(f.road, first), 40);
    EXPECT_EQ(RoadGetLaneSectionStart(f.road, 999999), -7);
    EXPECT_EQ(RoadGetLaneSectionSibling(f.road, first, 1), second);
    EXPECT_EQ(RoadGetLaneSectionSibling(f.road, second, -1), first);
    EXPECT_EQ(RoadGetLaneSectionSibling(f.road, second, 1), -1);
    EXPECT_EQ(RoadGetLaneSectionSibling(f.road, first, 0), -1);
    tRoadLaneSectionParam got{-1};
    ASSERT_EQ(RoadGetLaneSection(f.road, second, &got), 0);
    EXPECT_EQ(got.s, 40);

    p.s = 70;
    const int third = RoadAddLaneSection(f.road, f.linkId, &p);
    ASSERT_GE(third, 0);
    const std::string sid = std::to_string(second);
    struct Refused {
        int id;
        double s;
        std::string msg;
    } const refused[] = {
        {first, 5, "Setting lane section (object " + std::to_string(first) +
                       ") failed - s=5m is invalid for first lane section, must be s=0m"},
        {second, 0, "Setting lane section (object " + sid + ") failed - s=0m must be greater than 0m"},
        {second, -1, "Setting lane section (object " + sid + ") failed - s=-1m must be greater than 0m"},
        {third, 100, "Setting lane section (object " + std::to_string(third) +
                         ") failed - s=100m must be less than the length of the link 100m"},
        {second, 80, "Setting lane section (object " + sid +
                         ") failed - s=80m must be less than start of the next lane section 70m"},
    };
    for (const Refused& r : refused) {
        tRoadLaneSectionParam q{r.s};
        EXPECT_EQ(RoadSetLaneSection(f.road, r.id, &q), -25) << r.msg;
        EXPECT_EQ(f.lastMsg(), r.msg);
    }
    EXPECT_EQ(f.link.LastLaneSection->Prev->s0, 40);   // unchanged by the refusals

    // A move takes effect on the starts; the lengths follow with the pruning.
    tRoadLaneSectionParam q{50};
    ASSERT_EQ(RoadSetLaneSection(f.road, second, &q), 0);
    roadLinkPruneLaneSections(f.road, &f.link);
    EXPECT_EQ(RoadGetLaneSectionLength(f.road, first), 50);
    EXPECT_EQ(RoadGetLaneSectionLength(f.road, second), 20);
    // A line shortened below a start loses that section.
    f.link.RefLine.Length = 60;
    roadLinkPruneLaneSections(f.road, &f.link);
    EXPECT_EQ(roadObjEntry(f.road, third), nullptr);
    EXPECT_EQ(RoadGetLaneSectionLength(f.road, second), 10);
    f.link.RefLine.Length = 100;
    roadLinkPruneLaneSections(f.road, &f.link);

    // Deleting the first makes the second start at 0 with the whole length; the last stays.
    RoadDeleteLaneSection(f.road, first);
    EXPECT_EQ(roadObjEntry(f.road, first), nullptr);
    EXPECT_EQ(RoadGetLaneSectionStart(f.road, second), 0);
    EXPECT_EQ(RoadGetLaneSectionLength(f.road, second), 100);
    EXPECT_EQ(RoadGetLaneSectionObjId(f.road, f.linkId, 20), second);
    RoadDeleteLaneSection(f.road, second);
    EXPECT_STREQ(f.lastMsg(), "Deleting lane section failed - at least one lane section must exist");
    EXPECT_EQ(f.link.FirstLaneSection->ObjId, second);
}

// Lateral offsets of a link and of a section: the corrected references, replacement, the
// record read back without update-made nodes, node adds, and the parents refused.
TEST(RoadLaneOps, LateralOffsets)
{
    LinkFixture f(100, {0, 40}, {{3.0}}, {{3.0}});
    tRoadNodeParam nodes[2] = {};
    nodes[0] = {0, 0.5, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 0, NI_Linear};
    nodes[1] = {10, 1.5, 0.2, 0.01, 0.001, 3, NI_Poly};
    tRoadLateralOffsetParam p{2, nodes};
    const int off = RoadAddLateralOffset(f.road, f.linkId, &p);
    ASSERT_GE(off, 0);
    EXPECT_STREQ(f.lastMsg(),
                 "Adding lateral offset - invalid longitudinal reference for node[1]: '3' changed to '1'");
    EXPECT_EQ(nodes[1].sRefKind, 1);   // the caller's record too
    EXPECT_EQ(RoadGetLateralOffsetObjId(f.road, f.linkId), off);
    ASSERT_NE(f.link.LatOffset, nullptr);
    EXPECT_EQ(f.link.LatOffset->ObjId, off);

    tRoadLateralOffsetParam got{};
    ASSERT_EQ(RoadGetLateralOffset(f.road, off, &got), 0);
    ASSERT_EQ(got.nNodes, 2);
    EXPECT_EQ(got.Nodes[0].Value, 0.5);
    EXPECT_EQ(got.Nodes[0].c, ROAD_NODE_UNSET);
    EXPECT_EQ(got.Nodes[1].sRefKind, 1);
    EXPECT_EQ(got.Nodes[1].Slope, 0.2);
    EXPECT_EQ(got.Nodes[1].d, 0.001);
    free(got.Nodes);
    EXPECT_EQ(RoadGetLateralOffset(f.road, off, nullptr), -1);

    // A second offset replaces the first.
    tRoadLateralOffsetParam none{0, nullptr};
    const int off2 = RoadAddLateralOffset(f.road, f.linkId, &none);
    ASSERT_GE(off2, 0);
    EXPECT_EQ(f.link.LatOffset->ObjId, off2);
    EXPECT_EQ(f.link.LatOffset->Nodes.Count, 0);   // the first one's nodes went with it
    EXPECT_EQ(RoadGetLateralOffsetObjId(f.road, f.linkId), off2);

    // A node on an empty offset takes key 0 whatever its s; the next one the key after it.
    tRoadNodeParam n{30, 1.0, 0.0, 0.0, 0.0, 2, NI_Linear};
    ASSERT_GE(RoadAddLateralOffsetNode(f.road, off2, &n, -1, -1), 0);
    EXPECT_STREQ(f.lastMsg(),
                 "Adding lateral offset node - invalid longitudinal reference '2' changed to '0'");
    n.s = 5;
    n.sRefKind = 0;
    ASSERT_GE(RoadAddLateralOffsetNode(f.road, off2, &n, -1, -1), 0);
    const tRoadNodeList& list = f.link.LatOffset->Nodes;
    ASSERT_EQ(list.Count, 2);
    const auto* n0 = static_cast<const tRoadNode1D*>(roadNodeListGet(&list, 0));
    EXPECT_EQ(n0->Head.s, 0);
    EXPECT_EQ(n0->sOffset, 30);
    EXPECT_EQ(n0->sRefKind, 0);
    EXPECT_EQ(static_cast<const tRoadNode1D*>(roadNodeListGet(&list, 1))->Head.s, 1);

    // Nodes the update made are not handed out.
    tRoadNode1D autoNode{};
    autoNode.Head.Id = -1;
    autoNode.RefObj = ROAD_NODE_AUTO_REF;
    const int secId = f.sections[1]->ObjId;
    const int secOff = RoadAddLateralOffset(f.road, secId, nullptr);
    ASSERT_GE(secOff, 0);
    roadNodeListInsert(f.road, &f.sections[1]->LatOffset->Nodes, 0, &autoNode, -1);
    got = {};
    ASSERT_EQ(RoadGetLateralOffset(f.road, secOff, &got), 0);
    EXPECT_EQ(got.nNodes, 0);
    EXPECT_EQ(got.Nodes, nullptr);
    // Set replaces the nodes (outside edit mode).
    ASSERT_EQ(RoadSetLateralOffset(f.road, secOff, &p), 0);
    EXPECT_EQ(f.sections[1]->LatOffset->Nodes.Count, 2);

    RoadDeleteLateralOffset(f.road, secOff);
    EXPECT_EQ(f.sections[1]->LatOffset, nullptr);
    EXPECT_EQ(roadObjEntry(f.road, secOff), nullptr);
    EXPECT_EQ(RoadGetLateralOffsetObjId(f.road, secId), -1);

    const int lane = f.sections[0]->Lanes[0][0]->ObjId;
    EXPECT_EQ(RoadGetLateralOffsetObjId(f.road, lane), -1);
    EXPECT_EQ(RoadAddLateralOffset(f.road, lane, &none), -1);
    EXPECT_STREQ(f.lastMsg(), "Adding lateral offset - invalid parent object type");
}

// Aligned reference points: six per lane placed on the borders and the centre at the ends of
// the section or at the junction entries inside it, the refused slots, and the hand-over to
// another lane with the reference lines that name them.
TEST(RoadLaneOps, AlignedReferencePoints)
{
    LinkFixture f(100, {0, 40}, {{3.5, 1.0}, true}, {{3.5}});
    f.straightLine();
    f.link.End[0].sJuncEntry[0] = 10;   // inside the first section
    f.link.End[1].sJuncEntry[0] = 100;
    tRoadLane* a = f.sections[0]->Lanes[0][0];
    tRoadLane* b = f.sections[1]->Lanes[0][0];
    ASSERT_EQ(roadLaneAddARPs(f.road, a->ObjId), 0);
    ASSERT_EQ(roadLaneAddARPs(f.road, b->ObjId), 0);
    EXPECT_EQ(roadLaneAddARP(f.road, a->ObjId, 6, -1), -1);

    struct Want {
        tRoadLane* lane;
        int slot;
        double x, y;
        int flags;
    } const want[] = {
        {a, 0, 10, 3.5, 0x80}, {a, 1, 10, 1.75, 0x80}, {a, 2, 10, 0, 0x80},
        {a, 3, 40, 3.5, 0},    {a, 5, 40, 0, 0},       {b, 0, 40, 3.5, 0},
        {b, 3, 100, 3.5, 0x100}, {b, 4, 100, 1.75, 0x100},
    };
    for (const Want& w : want) {
        SCOPED_TRACE(w.slot);
        tRoadARP* arp = w.lane->ARP[w.slot];
        ASSERT_NE(arp, nullptr);
        EXPECT_EQ(RoadGetLaneARP(f.road, w.lane->ObjId, w.slot), arp->ObjId);
        ASSERT_EQ(roadARPOpUpdate(f.road, roadObjEntry(f.road, arp->ObjId), PHASE_3), 0);
        EXPECT_NEAR(arp->Pos[0], w.x, 1e-12);
        EXPECT_NEAR(arp->Pos[1], w.y, 1e-12);
        EXPECT_NEAR(arp->Dir[0], 1, 1e-12);
        EXPECT_NEAR(arp->Dir[1], 0, 1e-12);
        EXPECT_EQ(arp->Flags, w.flags);
    }
    EXPECT_EQ(RoadGetLaneARP(f.road, a->ObjId, 6), -1);
    EXPECT_STREQ(f.lastMsg(), "Get lane ARP - invalid ARP position 6");
    EXPECT_EQ(RoadGetLaneARP(f.road, f.sections[0]->Lanes[0][1]->ObjId, 0), -1);   // roadside
    EXPECT_STREQ(f.lastMsg(), "Get lane ARP - not available");

    // A reference line anchored at a's start slot 1 and end slot 4 (at the section's end):
    // mode 1 hands over only points not at the start entry.
    tRoadRefLine rl{};
    rl.ObjId = roadObjAdd(f.road, -1, OT_RefLine, &rl, -1);
    rl.StartRef = a->ARP[1]->ObjId;
    rl.EndRef = a->ARP[4]->ObjId;
    ASSERT_EQ(roadObjAddDepend(f.road, rl.StartRef, rl.ObjId), 0);
    ASSERT_EQ(roadObjAddDepend(f.road, rl.EndRef, rl.ObjId), 0);
    roadLaneMoveARPDependants(f.road, 1, a, b);
    EXPECT_EQ(rl.StartRef, a->ARP[1]->ObjId);
    EXPECT_EQ(rl.EndRef, b->ARP[4]->ObjId);
    const tRoadObj* rlEntry = roadObjEntry(f.road, rl.ObjId);
    const tRoadObjPtrList& on = roadObjDependsOn(rlEntry);
    EXPECT_TRUE(roadObjPtrListHas(f.road, roadObjEntry(f.road, b->ARP[4]->ObjId), &on));
    EXPECT_FALSE(roadObjPtrListHas(f.road, roadObjEntry(f.road, a->ARP[4]->ObjId), &on));
    // Deleting a lane's points clears the ends that named them.
    roadLaneDeleteARPs(f.road, a->ObjId);
    EXPECT_EQ(rl.StartRef, -1);
    EXPECT_EQ(rl.EndRef, b->ARP[4]->ObjId);
    EXPECT_EQ(RoadGetLaneARP(f.road, a->ObjId, 0), -1);
    roadObjDel(f.road, rl.ObjId);
}

// In edit mode a split continues the lanes; what is anchored at the end junction entry, now in
// the new section, follows the continued lane, what sits at the start stays.
TEST(RoadLaneOps, EditModeSplitHandsOverEndPoints)
{
    LinkFixture f(100, {0}, {{3.0, 0.0}}, {{3.0}});
    tRoadLane* a = f.sections[0]->Lanes[0][0];
    ASSERT_EQ(roadLaneAddARPs(f.road, a->ObjId), 0);
    for (int k = 0; k < 6; k++)   // as their update leaves them: both entries in the section
        a->ARP[k]->Flags = k < 3 ? 0x80 : 0x100;
    tRoadRefLine rl{};
    rl.ObjId = roadObjAdd(f.road, -1, OT_RefLine, &rl, -1);
    rl.StartRef = a->ARP[1]->ObjId;
    rl.EndRef = a->ARP[4]->ObjId;
    ASSERT_EQ(roadObjAddDepend(f.road, rl.StartRef, rl.ObjId), 0);
    ASSERT_EQ(roadObjAddDepend(f.road, rl.EndRef, rl.ObjId), 0);
    f.road->StateFlags = (f.road->StateFlags & ~0x50003u) | 2u;
    tRoadLaneSectionParam p{40};
    ASSERT_GE(RoadAddLaneSection(f.road, f.linkId, &p), 0);
    f.road->StateFlags &= ~2u;
    const tRoadLaneSection* b = f.link.LastLaneSection;
    ASSERT_EQ(b->nLanes[0], 1);   // the lane of width 0 is not continued
    EXPECT_EQ(b->Lanes[0][0]->Width[0], 3.0);
    ASSERT_NE(b->Lanes[0][0]->ARP[4], nullptr);
    EXPECT_EQ(rl.EndRef, b->Lanes[0][0]->ARP[4]->ObjId);
    EXPECT_EQ(rl.StartRef, a->ARP[1]->ObjId);
    roadObjDel(f.road, rl.ObjId);
}

// In edit mode a split cuts the split section's lateral offset: the new section starts with its
// value and slope at the split and takes the nodes beyond it (those measured from the start
// moved back), the old one keeps the nodes before and ends with the same value.
TEST(RoadLaneOps, EditModeSplitCutsTheSectionOffset)
{
    LinkFixture f(100, {0}, {{3.0}}, {{3.0}});
    f.straightLine();
    tRoadNodeParam nodes[3] = {};
    nodes[0] = {0, 1.0, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 0, NI_Linear};
    nodes[1] = {60, 2.0, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 0, NI_Linear};
    nodes[2] = {0, 3.0, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 1, NI_Linear};
    tRoadLateralOffsetParam p{3, nodes};
    tRoadLaneSection* a = f.sections[0];
    const int offA = RoadAddLateralOffset(f.road, a->ObjId, &p);
    ASSERT_GE(offA, 0);
    ASSERT_EQ(roadLaneSectionUpdate(f.road, a), 0);   // the cubics the cut reads

    f.road->StateFlags = (f.road->StateFlags & ~0x50003u) | 2u;
    tRoadLaneSectionParam at{40};
    const int bId = RoadAddLaneSection(f.road, f.linkId, &at);
    f.road->StateFlags &= ~2u;
    ASSERT_GE(bId, 0);
    const tRoadLaneSection* b = f.link.LastLaneSection;
    ASSERT_NE(b->LatOffset, nullptr);

    const double v = 1.0 + 40.0 / 60.0, slope = 1.0 / 60.0;
    tRoadLateralOffsetParam got{};
    ASSERT_EQ(RoadGetLateralOffset(f.road, b->LatOffset->ObjId, &got), 0);
    ASSERT_EQ(got.nNodes, 3);
    struct Want {
        double s, value;
        int ref;
    } const wantB[] = {{0, v, 0}, {20, 2.0, 0}, {0, 3.0, 1}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got.Nodes[i].s, wantB[i].s, 1e-12);
        EXPECT_NEAR(got.Nodes[i].Value, wantB[i].value, 1e-12);
        EXPECT_EQ(got.Nodes[i].sRefKind, wantB[i].ref);
        EXPECT_EQ(got.Nodes[i].Interp, NI_Linear);
    }
    EXPECT_NEAR(got.Nodes[0].Slope, slope, 1e-12);
    free(got.Nodes);

    got = {};
    ASSERT_EQ(RoadGetLateralOffset(f.road, offA, &got), 0);
    ASSERT_EQ(got.nNodes, 2);
    EXPECT_EQ(got.Nodes[0].Value, 1.0);
    EXPECT_EQ(got.Nodes[1].sRefKind, 1);
    EXPECT_EQ(got.Nodes[1].s, 0);
    EXPECT_NEAR(got.Nodes[1].Value, v, 1e-12);
    EXPECT_NEAR(got.Nodes[1].Slope, slope, 1e-12);
    free(got.Nodes);

    // Both sections' updates give one continuous centre line at the split.
    ASSERT_EQ(roadLaneSectionUpdate(f.road, a), 0);
    ASSERT_EQ(roadLaneSectionUpdate(f.road, f.link.LastLaneSection), 0);
    double tA = 0, tB = 0;
    ASSERT_EQ(roadLaneSectionGetBorderLineT(a, 40, BL_Centre, &tA, nullptr), 0);
    ASSERT_EQ(roadLaneSectionGetBorderLineT(b, 0, BL_Centre, &tB, nullptr), 0);
    EXPECT_NEAR(tA, v, 1e-9);
    EXPECT_NEAR(tB, v, 1e-9);
}

// Copying a section's lanes: a target with other lanes than roadside lanes is refused; a lone
// roadside lane is replaced; a neighbour gets the widths where it meets the source, another
// section both widths.
TEST(RoadLaneOps, CopyingSectionLanes)
{
    LinkFixture f(100, {0, 30, 60, 80}, {{3.0, 1.0}, true}, {{3.5}});
    tRoadLaneSection* src = f.sections[1];
    src->Lanes[0][0]->Width[1] = 4.0;
    src->Lanes[0][0]->Attr[1] = 7;
    const int srcId = src->ObjId;
    const int firstId = f.sections[0]->ObjId;
    EXPECT_EQ(RoadCopyLaneSectionLanes(f.road, srcId, firstId), -1);
    EXPECT_EQ(std::string(f.lastMsg()), "cpy lanesection " + std::to_string(srcId) +
                                            " lanes - delete lanes of " + std::to_string(firstId) +
                                            " first: 1 2");
    EXPECT_EQ(f.sections[0]->nLanes[0], 2);
    EXPECT_EQ(RoadCopyLaneSectionLanes(f.road, 999999, firstId), -7);

    struct Case {
        int dst;
        double w0, w1;
    } const cases[] = {{0, 3.0, 3.0}, {2, 4.0, 4.0}, {3, 3.0, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dst);
        tRoadLaneSection* dst = f.sections[c.dst];
        ASSERT_EQ(RoadDeleteLaneSectionLanes(f.road, dst->ObjId), 0);
        ASSERT_GE(RoadAddRoadsideLane(f.road, dst->ObjId, 0), 0);
        ASSERT_EQ(RoadCopyLaneSectionLanes(f.road, srcId, dst->ObjId), 0);
        ASSERT_EQ(dst->nLanes[0], 2);   // the lone roadside lane gave way to the copies
        ASSERT_EQ(dst->nLanes[1], 1);
        const tRoadLane* l0 = dst->Lanes[0][0];
        EXPECT_EQ(l0->Width[0], c.w0);
        EXPECT_EQ(l0->Width[1], c.w1);
        EXPECT_EQ(l0->Attr[1], 7);
        EXPECT_EQ(l0->Idx, 0);
        EXPECT_EQ(dst->Lanes[0][1]->Type, ROAD_LANE_TYPE_ROADSIDE);
        EXPECT_EQ(dst->Lanes[1][0]->Width[0], 3.5);
        EXPECT_NE(l0->ARP[0], nullptr);
    }
}

// The automatic offset of version-5 roads: made for a branch arm of a straight junction unless
// road setting bit 0 or an offset given by hand says otherwise; a second evaluation clears the
// arm-orthogonal flags again and leaves an existing offset alone.
TEST(RoadLinkUpdate, AutomaticLateralOffset)
{
    struct Case {
        const char* name;
        int settings;
        bool ortho, linkOffset, sectionOffset, atBranch;
        bool wantOffset;
        int wantOrtho;
    } const cases[] = {
        {"branch arm", 0, false, false, false, true, true, 1},
        {"no junction", 0, false, false, false, false, true, 0},
        {"setting bit 0", 1, false, false, false, true, false, 0},
        {"offset given", 0, false, true, false, true, true, 0},
        {"section offset decides", 0, false, false, true, true, true, 0},
        {"second evaluation", 0, true, true, false, true, true, 0},
        {"second evaluation, bit 0", 1, true, false, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f(100, {0}, {{3.5}}, {{3.5}});
        f.link.RefLine.nSegs = 1;
        f.road->Settings = c.settings;
        tRoadJunctionParam jp{};
        const int junc = RoadAddJunction(f.road, &jp);
        std::vector<int> arms;
        for (double angle : {0.0, 180.0, 0.0}) {
            tRoadJunctionArmParam ap{};
            ap.Angle = angle;
            ap.LinkId = -1;
            arms.push_back(RoadAddJunctionArm(f.road, junc, &ap));
        }
        ASSERT_EQ(RoadSetJunctionMainArms(f.road, junc, arms[0], arms[1]), 0);
        ASSERT_EQ(RoadGetJunctionType(f.road, junc), JK_Straight);
        f.link.End[0].Junc = f.link.End[1].Junc = -1;
        if (c.atBranch)
            f.link.End[1].Junc = static_cast<tRoadJunction*>(roadObjEntry(f.road, junc)->Record)->JuncId;
        f.link.End[0].ArmOrtho = f.link.End[1].ArmOrtho = c.ortho ? 1 : 0;
        tRoadNodeParam node{10, 0.5, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 0, NI_Linear};
        tRoadLateralOffsetParam given{1, &node};
        if (c.linkOffset) {
            ASSERT_GE(RoadAddLateralOffset(f.road, f.linkId, &given), 0);
        }
        if (c.sectionOffset) {
            ASSERT_GE(RoadAddLateralOffset(f.road, f.sections[0]->ObjId, &given), 0);
        }

        roadLinkAutoLateralOffset(f.road, &f.link);
        EXPECT_EQ(f.link.LatOffset != nullptr, c.wantOffset);
        EXPECT_EQ(f.link.End[0].ArmOrtho, 0);
        EXPECT_EQ(f.link.End[1].ArmOrtho, c.wantOrtho);
    }
}

// The generic object functions reach lane sections, lanes (row = side, position = the lane to go
// inside of), lateral offsets and their width and offset nodes.
TEST(RoadLaneOps, GenericObjectFunctions)
{
    LinkFixture f(100, {0}, {{3.0, 1.0}, true}, {{3.5}});
    tRoadLaneSectionParam sp{40};
    const int ls = RoadAddObject(f.road, f.linkId, -1, OT_LaneSection, &sp, -1);
    ASSERT_GE(ls, 0);
    tRoadLaneSectionParam sgot{-1};
    ASSERT_EQ(RoadGetObject(f.road, ls, OT_LaneSection, &sgot), 0);
    EXPECT_EQ(sgot.s, 40);
    sp.s = 50;
    ASSERT_EQ(RoadSetObject(f.road, ls, OT_LaneSection, &sp), 0);
    EXPECT_EQ(RoadGetLaneSectionStart(f.road, ls), 50);

    const int roadside = f.sections[0]->Lanes[0][1]->ObjId;
    tRoadLaneParam lp{};
    lp.Width[0] = lp.Width[1] = 2.5;
    const int lane = RoadAddObject(f.road, f.sections[0]->ObjId, 0, OT_Lane, &lp, roadside);
    ASSERT_GE(lane, 0);
    EXPECT_EQ(f.sections[0]->Lanes[0][1]->ObjId, lane);   // inside the roadside lane
    tRoadNodeParam wn{20, 2.0, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 0, NI_Linear};
    const int node = RoadAddNode1D(f.road, lane, &wn, -1, -1);
    ASSERT_GE(node, 0);
    tRoadNodeParam ngot{};
    ASSERT_EQ(RoadGetNode1D(f.road, node, &ngot), 0);
    EXPECT_EQ(ngot.Value, 2.0);
    ASSERT_EQ(RoadDeleteNode1D(f.road, node), 0);
    EXPECT_EQ(laneOfId(f, lane)->WidthNodes.Count, 0);
    tRoadLaneParam lgot{};
    ASSERT_EQ(RoadGetObject(f.road, lane, OT_Lane, &lgot), 0);
    EXPECT_EQ(lgot.Width[1], 2.5);
    lp.Width[1] = 3.0;
    ASSERT_EQ(RoadSetObject(f.road, lane, OT_Lane, &lp), 0);
    EXPECT_EQ(laneOfId(f, lane)->Width[1], 3.0);

    tRoadNodeParam on{0, 0.5, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 3, NI_Linear};
    const tRoadLateralOffsetParam op{1, &on};
    const int off = RoadAddObject(f.road, f.linkId, -1, OT_LatOffset, &op, -1);
    ASSERT_GE(off, 0);
    EXPECT_EQ(on.sRefKind, 3);   // a read-only record stays as it was; the offset has 1
    tRoadLateralOffsetParam ogot{};
    ASSERT_EQ(RoadGetObject(f.road, off, OT_LatOffset, &ogot), 0);
    ASSERT_EQ(ogot.nNodes, 1);
    EXPECT_EQ(ogot.Nodes[0].sRefKind, 1);
    free(ogot.Nodes);

    RoadDeleteObject(f.road, off);
    EXPECT_EQ(f.link.LatOffset, nullptr);
    RoadDeleteObject(f.road, lane);
    EXPECT_EQ(f.sections[0]->nLanes[0], 2);
    RoadDeleteObject(f.road, ls);
    EXPECT_EQ(f.link.LastLaneSection, f.sections[0]);
}

// Changes made through the interface reach the builder update: a lane's widths and width nodes
// rebuild its section's border records and move its aligned reference points; a link's and a
// section's lateral offsets move the centre line.
TEST(RoadLaneUpdate, ChangesReachTheUpdate)
{
    roadtest::RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    tRoadLinkParam lp = roadtest::linkParam(0, 0, 0, 100, 0);
    const int link = RoadAddLink(r, &lp);
    ASSERT_GE(link, 0);
    tRoadSegmentParam sp = roadtest::segParam(ST_Straight, 100);
    ASSERT_GE(RoadAddSegmentToObject(r, link, &sp, -1), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    tRoadLaneSection* ls = roadtest::linkRec(r, link)->FirstLaneSection;
    ASSERT_NE(ls, nullptr);
    ASSERT_EQ(ls->nLanes[0], 1);
    tRoadLane* lane = ls->Lanes[0][0];
    ASSERT_NE(lane->ARP[3], nullptr);
    EXPECT_NEAR(lane->ARP[3]->Pos[1], 3.5, 1e-9);

    const auto at50 = [&](int line) {
        double t = -99;
        EXPECT_EQ(roadLaneSectionGetBorderLineT(ls, 50, line, &t, nullptr), 0);
        return t;
    };
    tRoadLaneParam p{};
    p.Width[0] = p.Width[1] = 5.0;
    ASSERT_EQ(RoadSetLane(r, lane->ObjId, &p), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_NEAR(at50(BL_EdgeL), 5.0, 1e-9);
    EXPECT_NEAR(lane->ARP[3]->Pos[0], 100, 1e-9);
    EXPECT_NEAR(lane->ARP[3]->Pos[1], 5.0, 1e-9);

    tRoadNodeParam n{50, 2.0, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 0, NI_Linear};
    ASSERT_GE(RoadAddLaneWidth(r, lane->ObjId, &n, -1, -1), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_NEAR(at50(BL_EdgeL), 2.0, 1e-9);

    tRoadNodeParam on{0, 1.0, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, 0, NI_StepStart};
    tRoadLateralOffsetParam op{1, &on};
    ASSERT_GE(RoadAddLateralOffset(r, link, &op), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_NEAR(at50(BL_Centre), 1.0, 1e-9);
    on.Value = 0.5;
    ASSERT_GE(RoadAddLateralOffset(r, ls->ObjId, &op), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_NEAR(at50(BL_Centre), 1.5, 1e-9);
    EXPECT_NEAR(at50(BL_EdgeR), 1.5 - 3.5, 1e-9);
}

namespace {

int toldGone = 0;

} // namespace

/* The whole road's deletion of a link with lanes, width nodes, aligned points, a mount with a
 * sign and a marking, every object tagged: drawn, every object is told once that it goes, as
 * when the objects are deleted one by one; undrawn, the entries left to the registry free their
 * tags (the sanitizer build finds any left behind). */
TEST(RoadLane, WholeRoadDeletionDrawnAndUndrawn)
{
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "drawn" : "undrawn");
        roadtest::ConnectRoad m;
        const int link = m.straightLink(0, 0, 100, 0);
        const tRoadLaneSectionParam lsp = {0};
        const int ls = RoadAddLaneSection(m.r, link, &lsp);
        ASSERT_GE(ls, 0);
        const tRoadLaneParam lane = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
        const int extra = RoadAddLane(m.r, ls, 1, &lane, -1);
        ASSERT_GE(extra, 0);
        RoadBuilderUpdateAll(m.r);
        tRoadNodeParam n{};
        n.s = 50;
        n.Value = 4;
        n.Slope = ROAD_NODE_UNSET;
        n.Interp = NI_Linear;
        ASSERT_GE(RoadAddLaneWidth(m.r, extra, &n, -1, -1), 0);
        tRoadMountParam mp = {};
        mp.s = 50;
        mp.t = -6;
        mp.height = 3;
        mp.kind = 1;
        const int mount = RoadAddSensorObject(m.r, refLineId(m.r, link), OT_Mount, &mp, -1);
        ASSERT_GE(mount, 0);
        tRoadTrfSignParam sp = {};
        sp.type = const_cast<char*>("Speed");
        sp.value = const_cast<char*>("50");
        sp.width = sp.height = 0.6;
        sp.slotHeight = 2;
        ASSERT_GE(RoadAddSensorObject(m.r, mount, OT_TrfSign, &sp, -1), 0);
        tRoadMarkingParam mk = {};
        mk.sStart = 10;
        mk.sEnd = 90;
        mk.t = 2;
        mk.width = 0.12;
        mk.lineType = 1;
        ASSERT_GE(RoadAddSensorObject(m.r, refLineId(m.r, link), OT_RoadMarking, &mk, -1), 0);
        RoadBuilderUpdateAll(m.r);
        int objects = 0, arps = 0;
        for (int id = 0; id <= roadGetHighestObjId(m.r); ++id) {
            if (RoadSetObjectTag(m.r, id, "tag") != 0)
                continue;
            ++objects;
            arps += RoadGetObjectType(m.r, id) == OT_ARP;
        }
        EXPECT_GT(arps, 0);
        toldGone = 0;
        if (drawn) {
            m.r->DrawMode = 1;
            roadDrawDelObject = [](tRoad*, tRoadObj*) { ++toldGone; };
        }
        m.road.reset();
        RoadHooksReset();
        if (drawn)
            EXPECT_EQ(toldGone, objects);
        else
            EXPECT_EQ(toldGone, 0);
    }
}
