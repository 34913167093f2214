/* Splitting links, merging them and joining road objects: everything keeps its place. */
#include "road/geometry/roadLinkEdit.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace roadtest;

struct LinkEdit : ::testing::Test, ConnectRoad {
    /* A stop marker at s (kind 0 from the start, 1 from the end) on the link's line. */
    int marker(int link, double s, int kind = 0)
    {
        tRoadMarkerParam p = {};
        p.DrvStop.s = s;
        p.DrvStop.sRef = kind;
        p.DrvStop.tRef = 100;
        p.DrvStop.ctrlId = -1;
        p.DrvStop.dirValid = 1;
        return RoadAddMarkerAuto(r, refLineId(r, link), OT_MarkerDrvStop, &p);
    }
    /* The marker's line, s and kind. */
    void where(int id, int* line, double* s, int* kind)
    {
        tRoadMarkerParam p = {};
        ASSERT_EQ(RoadGetMarker(r, id, &p), 0);
        roadParamClear(r, OT_MarkerDrvStop, &p);
        *line = roadObjEntry(r, id)->Parent->Id;
        *s = p.DrvStop.s;
        *kind = p.DrvStop.sRef;
    }
    /* The markers on a link's line. */
    std::vector<int> markersOn(int link)
    {
        std::vector<int> out;
        const tRoadObjList* l = roadLinkGetObjList(r, linkRec(r, link), OLK_Marker);
        for (int i = 0; l != nullptr && i < l->Count; ++i)
            out.push_back(l->Items[i]->ObjId);
        return out;
    }
    void openEnds(int link)
    {
        linkRec(r, link)->End[0].ConState = 0;
        linkRec(r, link)->End[1].ConState = 0;
    }
};

TEST_F(LinkEdit, SplitKeepsEverythingWhereItWas)
{
    const int link = straightLink(0, 0, 100, 0);
    openEnds(link);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    marker(link, 40);
    const int before = marker(link, 40 - 1e-8);
    marker(link, 10, 1);   // at 90
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);

    const int nLinks = r->Links.n;
    ASSERT_EQ(RoadSplitLink(r, link, 40), 0);
    ASSERT_EQ(r->Links.n, nLinks + 1);
    tRoadLink* old = linkRec(r, link);
    EXPECT_NEAR(old->RefLine.Length, 40, 1e-6);
    tRoadLink* nl = nullptr;
    for (int i = 0; i < r->Links.nSlots; ++i) {
        if (r->Links.Slots[i] != nullptr && r->Links.Slots[i] != old)
            nl = r->Links.Slots[i];
    }
    ASSERT_NE(nl, nullptr);
    EXPECT_NEAR(nl->RefLine.Length, 60, 1e-6);
    EXPECT_NEAR(nl->RefLine.StartPos[0], 40, 1e-6);

    // Moved: only the marker before the split stays on the old line (ids of deleted objects
    // are handed out again, so the old ids may name other objects now).
    EXPECT_EQ(markersOn(link), std::vector<int>{before});
    const std::vector<int> onNew = markersOn(nl->ObjId);
    ASSERT_EQ(onNew.size(), 2u);
    int line = 0, kind = 0;
    double s = 0;
    bool sawZero = false, sawEnd = false;
    for (int id : onNew) {
        where(id, &line, &s, &kind);
        EXPECT_EQ(line, nl->RefLine.ObjId);
        sawZero |= kind == 0 && std::fabs(s) < 1e-9;
        sawEnd |= kind == 1 && std::fabs(s - 10) < 1e-9;   // still 10 m before the end
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawEnd);
    where(before, &line, &s, &kind);
    EXPECT_EQ(line, old->RefLine.ObjId);
    EXPECT_NEAR(s, 40 - 1e-8, 1e-12);
}

TEST_F(LinkEdit, SplitRefusesPointsOutsideTheLink)
{
    const int link = straightLink(0, 0, 100, 0);
    openEnds(link);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    for (double s : {0.0, 100.0, 1e-10, 100 - 1e-10, -5.0, 120.0}) {
        const int n = r->nMsgs;
        EXPECT_EQ(RoadSplitLink(r, link, s), -12) << s;
        EXPECT_EQ(lastMsg(), "Split link - s not in link range") << s;
        EXPECT_GT(r->nMsgs, n);
    }
    EXPECT_EQ(RoadSplitLink(r, refLineId(r, link), 50), -7);
}

TEST_F(LinkEdit, SplitHandsTheEndJunctionToTheNewLink)
{
    const int j = junction(100, 0);
    arm(j, 180);
    const int link = straightLink(0, 0, 100, 0);
    ASSERT_EQ(RoadConnectLinkToJunction(r, j, 0, link, 1, 0), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    ASSERT_EQ(RoadSplitLink(r, link, 40), 0);
    EXPECT_EQ(linkRec(r, link)->End[1].ArmObjId, -1);
    const int held = RoadGetJunctionConnectedLink(r, j, 0);
    EXPECT_NE(held, link);
    ASSERT_GE(held, 0);
    EXPECT_EQ(linkRec(r, held)->End[1].JuncObjId, j);
}

TEST_F(LinkEdit, MergeAppendsTheSecondLinkWithItsMarkers)
{
    const int p = straightLink(0, 0, 100, 0);
    const int q = straightLink(100, 0, 150, 0);
    openEnds(p);
    openEnds(q);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    marker(q, 10);
    const int endOfP = marker(p, 5, 1);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);

    ASSERT_EQ(RoadConnect(r, p, 1, q, 0), p);
    EXPECT_EQ(roadObjEntry(r, q), nullptr);
    RoadBuilderUpdate(r, MAX_PHASES);
    EXPECT_NEAR(linkRec(r, p)->RefLine.Length, 150, 1e-6);
    int line = 0, kind = 0;
    double s = 0;
    where(endOfP, &line, &s, &kind);
    EXPECT_EQ(kind, 1);
    EXPECT_NEAR(s, 55, 1e-6);   // still at 95 from the start
    EXPECT_EQ(markersOn(p).size(), 2u);
    bool sawCopy = false;
    for (int id : markersOn(p)) {
        where(id, &line, &s, &kind);
        sawCopy |= kind == 0 && std::fabs(s - 110) < 1e-6;
    }
    EXPECT_TRUE(sawCopy);
}

TEST_F(LinkEdit, ConnectRefusals)
{
    const int j = junction(0, 0);
    arm(j, 0);
    const int link = straightLink(10, 0, 50, 0);
    const int other = straightLink(50, 0, 80, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    ASSERT_EQ(RoadConnectLinkToJunction(r, j, 0, link, 0, 0), 0);

    EXPECT_EQ(RoadConnect(r, j, 0, refLineId(r, link), 0), -1);
    EXPECT_EQ(lastMsg(), "Road connect - invalid object types '20' and '50'");
    EXPECT_EQ(r->Msgs[r->nMsgs - 1].Code, -100);
    EXPECT_EQ(RoadConnect(r, link, 2, other, 0), -1);
    EXPECT_EQ(lastMsg(), "Road connect - invalid link node id '2'");
    // Merging through an end that sits at a junction would bury the junction inside a link.
    EXPECT_EQ(RoadConnect(r, link, 0, other, 0), -1);
    EXPECT_EQ(lastMsg(), "Road connect - link node 0 already connected to junction " +
                             std::to_string(junc(j)->JuncId));
    EXPECT_EQ(r->Msgs[r->nMsgs - 1].Code, -100);
    EXPECT_NE(roadObjEntry(r, other), nullptr);
    EXPECT_EQ(RoadConnect(r, link, 1, link, 0), -1);
    EXPECT_EQ(lastMsg().rfind("Road connect - failed to connect link", 0), 0u);
}

TEST_F(LinkEdit, LinkJoinedWithItselfGetsAJunctionOfTwoArms)
{
    const int link = straightLink(0, 0, 100, 0);
    openEnds(link);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const int nJ = RoadGetJunctionCount(r);
    ASSERT_EQ(RoadConnect(r, link, 1, link, 0), link);
    EXPECT_EQ(RoadGetJunctionCount(r), nJ + 1);
    const tRoadLink* l = linkRec(r, link);
    EXPECT_NE(l->End[0].ArmObjId, -1);
    EXPECT_NE(l->End[1].ArmObjId, -1);
    EXPECT_EQ(l->End[0].JuncObjId, l->End[1].JuncObjId);
}

TEST_F(LinkEdit, ArmsAreJoinedByANewLink)
{
    const int a = junction(0, 0);
    const int b = junction(100, 0);
    arm(a, 0);
    arm(b, 180);
    const int seg = RoadConnect(r, a, 0, b, 0);
    ASSERT_GT(seg, 0);
    EXPECT_EQ(RoadGetObjectType(r, seg), OT_Segment);
    EXPECT_EQ(RoadConnect(r, a, 0, b, 0), -1);
    EXPECT_EQ(lastMsg().rfind("Road connect - arm 0 of junction", 0), 0u);
    EXPECT_EQ(RoadConnect(r, a, 5, b, 0), -1);
    EXPECT_EQ(lastMsg().rfind("Road connect - invalid arm id '5'", 0), 0u);
}

} // namespace
