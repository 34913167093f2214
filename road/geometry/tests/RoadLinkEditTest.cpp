/* Splitting links, merging them and joining road objects: everything keeps its place. */
#include "road/geometry/roadLinkEdit.h"
#include "params/Info.h"
#include "road/files/roadFiles.h"
#include "road/files/roadParTxtRec.h"
#include "road/eval/roadPath.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using namespace roadtest;

// Helpers shared by the tests. They look objects up by id or by walking the link's lists on every
// call, because a split or merge moves objects to other lines, deletes some and may give their ids
// to new ones.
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
        // An ASSERT in a helper ends only the helper. If the marker is missing, the outputs keep
        // the caller's values and the test goes on.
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
        // The list may be null when the link holds no markers; the result is then empty.
        const tRoadObjList* l = roadLinkGetObjList(r, linkRec(r, link), OLK_Marker);
        for (int i = 0; l != nullptr && i < l->Count; ++i)
            out.push_back(l->Items[i]->ObjId);
        return out;
    }
    /* The road as the road-file writer sees it: every object's text record. */
    std::string written()
    {
        // Writes the road to a temporary file and reads it back as text. Two such strings, taken
        // before and after a call, show at once whether any written object was changed, added or
        // lost.
        tInfo* inf = InfoCreate();
        EXPECT_EQ(RoadWriteInfo(r, inf, nullptr), 0);
        const std::string path = ::testing::TempDir() + "link_edit_written.road";
        EXPECT_EQ(InfoWrite(inf, path.c_str()), 0);
        InfoDestroy(inf);
        std::ifstream in(path);
        std::string text, line;
        while (std::getline(in, line)) {
            if (line.rfind("FileCreator", 0) != 0)   // carries the time of writing
                text += line + "\n";
        }
        std::filesystem::remove(path);
        return text;
    }
    /* The ground position of a placed object (after an update). */
    std::array<double, 2> ground(int id)
    {
        const tRoadObjPlace* p = nullptr;
        // The placed record hangs in one of the lists of the object's own reference line, so the
        // parent is checked for its type before its record is cast.
        for (int k : {OLK_Marker, OLK_Bump}) {
            const tRoadObj* e = roadObjEntry(r, id);
            const tRoadObjList* l = e != nullptr && e->Parent != nullptr && e->Parent->Type == OT_RefLine
                                        ? &static_cast<tRoadRefLine*>(e->Parent->Record)->ObjLists->Lists[k]
                                        : nullptr;
            for (int i = 0; l != nullptr && i < l->Count; ++i) {
                if (l->Items[i]->ObjId == id)
                    p = l->Items[i];
            }
        }
        // NAN when the object has no place. It fails every EXPECT_NEAR, so a lost object cannot
        // pass as one at the origin.
        return p != nullptr ? std::array<double, 2>{p->Pos[0], p->Pos[1]}
                            : std::array<double, 2>{NAN, NAN};
    }
    void openEnds(int link)
    {
        // Written directly into the records; a connected end carries 1 here.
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
    // Two markers sit on either side of the limit: the one at exactly 40 belongs to the new link,
    // the one 1e-8 m before it to the old.
    const int before = marker(link, 40 - 1e-8);
    marker(link, 10, 1);   // at 90
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);

    const int nLinks = r->Links.n;
    // The call answers 0 and not the new link's id, so the tests search for the new link
    // themselves.
    ASSERT_EQ(RoadSplitLink(r, link, 40), 0);
    ASSERT_EQ(r->Links.n, nLinks + 1);
    tRoadLink* old = linkRec(r, link);
    EXPECT_NEAR(old->RefLine.Length, 40, 1e-6);
    tRoadLink* nl = nullptr;
    // Slots can be empty, so the loop runs to nSlots and skips nulls. There are only two links, so
    // the one that is not the old one must be new.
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
    // The order of the markers on the new line is not part of the contract, so the loop only notes
    // that each was seen.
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
    // The tight tolerance shows that a marker which stays is left alone, not snapped to the cut.
    EXPECT_NEAR(s, 40 - 1e-8, 1e-12);
}

TEST_F(LinkEdit, SplitWhoseTransferFailsLeavesTheOldLinkAsItWas)
{
    const int link = straightLink(0, 0, 100, 0);
    openEnds(link);
    tRoadLaneSectionParam lsp = {0};
    const int ls = RoadAddLaneSection(r, link, &lsp);
    ASSERT_GE(ls, 0);
    // Removes the lanes the section came with, so that the two added below are the only ones.
    RoadDeleteLaneSectionLanes(r, ls);
    tRoadLaneParam left = {};
    left.Width[0] = left.Width[1] = 3.5;
    ASSERT_GE(RoadAddLane(r, ls, 0, &left, -1), 0);
    // A right lane whose cubic width runs below zero before the split point: the copy cannot
    // take a negative width, so the lane-section copy fails after the left lane was handled.
    tRoadNodeParam poly = {0, 0.5, -0.02, 0, 0, 0, 4};
    // The width falls by 0.02 per metre from 0.5: it reaches zero at 25 m and is 0.5 - 0.8 = -0.3
    // at the split point 40.
    tRoadLaneParam right = {};
    right.Width[0] = 0.5;
    right.Width[1] = 0;
    right.WidthKind = 4;
    right.nNodes = 1;
    right.Nodes = &poly;
    const int rightLane = RoadAddLane(r, ls, 1, &right, -1);
    ASSERT_GE(rightLane, 0);
    // Content behind the split that a half-done transfer used to cut off the old link.
    tRoadLateralOffsetParam lo = {};
    const int off = RoadAddLateralOffset(r, link, &lo);
    ASSERT_GE(off, 0);
    // One node on each side of the split. The one at 70 would be missing from the old link if it
    // were cut before the copy is known to work.
    for (double s : {10.0, 70.0}) {
        const tRoadNodeParam n = {s, s / 100, 0, -999, -999, 0, 1};
        ASSERT_GE(RoadAddLateralOffsetNode(r, off, &n, -1, -1), 0);
    }
    // The second height node, at 60, likewise lies behind the split.
    tRoadNodeParam elev[] = {{0, 0, -999, -999, -999, 0, 0}, {60, 2, -999, -999, -999, 0, 0}};
    tRoadZProfileParam zp = {2, elev, 1, 0};
    ASSERT_GE(RoadAddZProfile(r, link, OT_ElevProfile, &zp), 0);
    const int mk = marker(link, 50);
    tRoadBumpParam b = {};
    // The bump runs from 30 to 50, across the split, so a transfer would have to cut it in two.
    b.Friction.sStart = 30;
    b.Friction.sEnd = 50;
    b.Friction.width = 2;
    b.Friction.friction = 0.5;
    const int bump = RoadAddBump(r, refLineId(r, link), OT_BumpFriction, &b);
    ASSERT_GE(bump, 0);
    // The road-file writer leaves these two out here: their own text records are compared.
    const auto record = [&](int id, int type) {
        tRoadParTxtRec rec(type);
        EXPECT_EQ(roadGetObjectParTxt(r, id, type, rec.get()), 0);
        std::string out;
        // Fields are joined with a bar, and a null field is written as a dash so that it differs
        // from an empty one.
        for (int k = 0; k < roadParTxtCount(type); ++k)
            out += std::string(rec.text(k) != nullptr ? rec.text(k) : "-") + "|";
        return out;
    };
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    double w = 0;
    ASSERT_EQ(roadLaneGetWidthAt(r, static_cast<tRoadLane*>(roadObjEntry(r, rightLane)->Record), 40,
                                 &w, nullptr), 0);
    // Makes sure the trap is set: with a width of zero or more here the copy could succeed, and
    // the test would prove nothing.
    ASSERT_LT(w, 0);

    // All three texts are taken after the update and right before the split. No update runs until
    // they are compared, so a rebuild cannot hide damage.
    const std::string before = written();
    const std::string markerBefore = record(mk, OT_MarkerDrvStop);
    const std::string bumpBefore = record(bump, OT_BumpFriction);
    const int nLinks = r->Links.n;
    // The same code as for a point outside the link, but 40 is well inside, so here it comes from
    // the failed transfer.
    EXPECT_EQ(RoadSplitLink(r, link, 40), -12);
    // The new link, already begun when the lane copy failed, has been taken away again.
    EXPECT_EQ(r->Links.n, nLinks);
    EXPECT_EQ(written(), before);
    EXPECT_EQ(record(mk, OT_MarkerDrvStop), markerBefore);
    EXPECT_EQ(record(bump, OT_BumpFriction), bumpBefore);
}

TEST_F(LinkEdit, SplitMovesUserPathsBehindItAndDropsThoseAcrossIt)
{
    const int link = straightLink(0, 0, 100, 0);
    openEnds(link);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const int line = refLineId(r, link);
    // Adds a path of two nodes, both given as distances from the start. With endKind 1 the second
    // is stored from the end instead: s1 = 90 becomes 100 - 90 = 10.
    const auto path = [&](double s0, double s1, int endKind) {
        tRoadUserPathParam up = {0, -1, -1, 1, 0};
        const int id = RoadAddUserPath(r, link, &up);
        tRoadPathNodeParam a = {s0, 1, -999, 0, line};
        tRoadPathNodeParam b = {endKind == 1 ? 100 - s1 : s1, 1, -999, endKind, line};
        EXPECT_GE(RoadAddPathNode(r, id, &a, -1), 0);
        EXPECT_GE(RoadAddPathNode(r, id, &b, -1), 0);
        return id;
    };
    path(20, 60, 0);               // across the split: dropped
    path(50, 70, 0);               // behind it: 10 to 30 on the new link
    const int kept = path(5, 30, 0);
    path(55, 90, 1);               // its end 10 m before the link end stays so
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);

    ASSERT_EQ(RoadSplitLink(r, link, 40), 0);
    const tRoadLink* old = linkRec(r, link);
    ASSERT_EQ(old->nUserPaths, 1);
    // The path from 5 to 30 lies wholly before the cut and keeps its id; it is not made anew.
    EXPECT_EQ(roadUserPathOf(r, kept) != nullptr, true);
    const tRoadLink* nl = nullptr;
    for (int i = 0; i < r->Links.nSlots; ++i) {
        if (r->Links.Slots[i] != nullptr && r->Links.Slots[i] != old)
            nl = r->Links.Slots[i];
    }
    ASSERT_NE(nl, nullptr);
    ASSERT_EQ(nl->nUserPaths, 2);
    std::vector<std::pair<double, double>> ranges;
    for (int i = 0; i < nl->nUserPathSlots; ++i) {
        if (nl->UserPaths[i] == nullptr)
            continue;
        const tRoadUserPath* up = roadUserPathOf(nl->UserPaths[i]);
        ASSERT_EQ(up->Nodes.Count, 2);
        ranges.emplace_back(up->Nodes.Items[0]->s, up->Nodes.Items[1]->s);
    }
    // Sorted by start, because the slot order on the new link is not what is tested.
    std::sort(ranges.begin(), ranges.end());
    // The path from 50 to 70 becomes 10 to 30 after taking off the 40 m of the old link.
    EXPECT_NEAR(ranges[0].first, 10, 1e-6);
    EXPECT_NEAR(ranges[0].second, 30, 1e-6);
    EXPECT_NEAR(ranges[1].first, 15, 1e-6);
    // The path from 55 to 90 becomes 15 to 50. Its end node still lies 10 m before the end, and
    // the new link is 60 m long.
    EXPECT_NEAR(ranges[1].second, 50, 1e-6);
}

TEST_F(LinkEdit, SplitInsideAWideningLaneJoinsTheWidthsAndKeepsNodeNames)
{
    const int link = straightLink(0, 0, 100, 0);
    openEnds(link);
    // Set before the node gets its named text, so that the name is kept and can be read back at
    // the end.
    r->StateFlags |= ROAD_SF_KEEP_NAMED;
    tRoadLaneSectionParam lsp = {0};
    const int ls = RoadAddLaneSection(r, link, &lsp);
    ASSERT_GE(ls, 0);
    RoadDeleteLaneSectionLanes(r, ls);
    // The width grows from 3 at the start to 5 at 80, a slope of 2 / 80 = 0.025, so the split at
    // 40 falls in the middle of the ramp where the width is 4.
    tRoadNodeParam nodes[] = {{0, 3, -999, -999, -999, 0, 1}, {80, 5, -999, -999, -999, 0, 1}};
    tRoadLaneParam lp = {};
    lp.Width[0] = 3;
    lp.Width[1] = 5;
    lp.WidthKind = 1;
    lp.nNodes = 2;
    lp.Nodes = nodes;
    const int lane = RoadAddLane(r, ls, 0, &lp, -1);
    ASSERT_GE(lane, 0);
    // The node at 80 publishes its width as a NamedValue.
    const tRoadLane* lr = static_cast<tRoadLane*>(roadObjEntry(r, lane)->Record);
    // The lane was added with its nodes in one call, which gives back only the lane's id. The
    // node's id has to be found by its place.
    int named = -1;
    for (int k = 0; k < lr->WidthNodes.Count; ++k) {
        const auto* n = static_cast<const tRoadNode1D*>(roadNodeListGet(&lr->WidthNodes, k));
        // Nodes marked ROAD_NODE_AUTO_REF are passed over, as one of them could lie at the same s.
        if (n->RefObj != ROAD_NODE_AUTO_REF && std::fabs(n->sOffset - 80) < 1e-9)
            named = n->Head.Id;
    }
    ASSERT_GE(named, 0);
    {
        tRoadParTxtRec rec(OT_Node1D);
        ASSERT_EQ(roadGetObjectParTxt(r, named, OT_Node1D, rec.get()), 0);
        // Reads the whole text record, replaces one field and writes it back, so the node's other
        // values stay as they are.
        rec.set(3, "$W=5");
        ASSERT_EQ(roadSetObjectParTxt(r, named, OT_Node1D, rec.get()), 0);
    }
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);

    ASSERT_EQ(RoadSplitLink(r, link, 40), 0);
    const tRoadLink* old = linkRec(r, link);
    const tRoadLink* nl = nullptr;
    for (int i = 0; i < r->Links.nSlots; ++i) {
        if (r->Links.Slots[i] != nullptr && r->Links.Slots[i] != old)
            nl = r->Links.Slots[i];
    }
    ASSERT_NE(nl, nullptr);
    const tRoadLane* a = old->FirstLaneSection->Lanes[0][0];
    const tRoadLane* b = nl->FirstLaneSection->Lanes[0][0];
    double w = 0, slope = 0;
    // Read just before the end of the old lane: 3 + 0.025 * 40 = 4. The slope is checked too,
    // because equal widths alone would allow a kink at the joint.
    ASSERT_EQ(roadLaneGetWidthAt(r, a, 40 - 1e-6, &w, &slope), 0);
    EXPECT_NEAR(w, 4, 1e-4);
    EXPECT_NEAR(slope, 0.025, 1e-6);
    ASSERT_EQ(roadLaneGetWidthAt(r, b, 0, &w, &slope), 0);
    EXPECT_NEAR(w, 4, 1e-9);
    EXPECT_NEAR(slope, 0.025, 1e-6);
    // The lane's own start and end widths are stored apart from its nodes and have to follow the
    // cut as well.
    EXPECT_NEAR(a->Width[1], 4, 1e-9);
    EXPECT_NEAR(b->Width[0], 4, 1e-9);
    // A node carrying the slope at the joint on both sides; the named node moved along.
    const auto given = [](const tRoadLane* l, double s, int kind) {
        // Finds a node by reference kind and offset and gives null when there is none, hence the
        // ASSERT_NE before each use.
        for (int k = 0; k < l->WidthNodes.Count; ++k) {
            const auto* n = static_cast<const tRoadNode1D*>(roadNodeListGet(&l->WidthNodes, k));
            if (n->RefObj != ROAD_NODE_AUTO_REF && n->sRefKind == kind && std::fabs(n->sOffset - s) < 1e-9)
                return n;
        }
        return static_cast<const tRoadNode1D*>(nullptr);
    };
    // The same joint seen from two sides: offset 0 from the end on the old lane, offset 0 from the
    // start on the new one.
    ASSERT_NE(given(a, 0, 1), nullptr);
    EXPECT_NEAR(given(a, 0, 1)->Slope, 0.025, 1e-9);
    ASSERT_NE(given(b, 0, 0), nullptr);
    EXPECT_NEAR(given(b, 0, 0)->Slope, 0.025, 1e-9);
    // The node from 80 now stands at 80 - 40 = 40 on the new lane.
    const tRoadNode1D* moved = given(b, 40, 0);
    ASSERT_NE(moved, nullptr);
    tRoadParTxtRec rec(OT_Node1D);
    ASSERT_EQ(roadGetObjectParTxt(r, moved->Head.Id, OT_Node1D, rec.get()), 0);
    // The name must survive the move; a plain 5 would give the same width but lose the published
    // value.
    EXPECT_STREQ(rec.text(3), "$W=5");
}

TEST_F(LinkEdit, SplitInsideARelativePointListEndsTheOldLineAtTheCut)
{
    tRoadLinkParam lp = linkParam(5, 5, 0, 85, 5);
    lp.Junc0 = lp.Junc1 = -2;
    const int link = RoadAddLink(r, &lp);
    // Three numbers for each point, the first two relative to the start at (5, 5). On the ground
    // the points are (25, 7), (45, 5), (65, 3) and (85, 5).
    double pts[] = {20, 2, -1, 40, 0, -1, 60, -2, -1, 80, 0, -1};
    tRoadSegmentParam sp = {};
    sp.Kind = ST_PointList;
    sp.P[0] = 1;
    sp.P[4] = 5;
    sp.nPoints = 4;
    sp.Points = pts;
    ASSERT_GE(RoadAddSegment(r, refLineId(r, link), &sp, -1, -1, -1), 0);
    openEnds(link);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    tRoadLink* old = linkRec(r, link);
    const double L = old->RefLine.Length;
    // The straight distance from start to last point is 80 m, and the curve swings to both sides
    // of it, so it must be longer.
    ASSERT_GT(L, 80);
    double at[2], dir[2];
    // The place of the cut is taken from the old line before the split. Both halves are measured
    // against it after the rebuild.
    ASSERT_EQ(roadLinkCalcXY(old, 30, 0, at, dir), 0);

    ASSERT_EQ(RoadSplitLink(r, link, 30), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const tRoadLink* nl = nullptr;
    for (int i = 0; i < r->Links.nSlots; ++i) {
        if (r->Links.Slots[i] != nullptr && r->Links.Slots[i] != old)
            nl = r->Links.Slots[i];
    }
    ASSERT_NE(nl, nullptr);
    EXPECT_NEAR(nl->RefLine.StartPos[0], at[0], 1e-6);
    EXPECT_NEAR(nl->RefLine.StartPos[1], at[1], 1e-6);
    // The old line, rebuilt from its shortened point list, ends exactly there.
    double end[2], endDir[2];
    // Calculated at the rebuilt length and not at 30, since refitting can change the length a
    // little while the end point has to stay.
    ASSERT_EQ(roadLinkCalcXY(old, old->RefLine.Length, 0, end, endDir), 0);
    EXPECT_NEAR(end[0], at[0], 1e-6);
    EXPECT_NEAR(end[1], at[1], 1e-6);
    // The new line still runs through every point behind the cut, the first of them too.
    for (const auto& pt : {std::array<double, 2>{45, 5}, {65, 3}, {85, 5}}) {
        // The point is turned into s and t on the new line; t = 0 means the line passes through
        // it.
        double st[2] = {0, 0};
        ASSERT_EQ(roadLinkCalcXYZAtXY(r, nl, pt.data(), st, nullptr, nullptr, nullptr), 0);
        EXPECT_NEAR(st[1], 0, 1e-6) << pt[0];
    }
    // Both lines are refitted through fewer points: their lengths move a little.
    EXPECT_NEAR(old->RefLine.Length, 30, 0.1);
    EXPECT_NEAR(old->RefLine.Length + nl->RefLine.Length, L, 0.2);
}

TEST_F(LinkEdit, SplitRefusesPointsOutsideTheLink)
{
    const int link = straightLink(0, 0, 100, 0);
    openEnds(link);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // Both ends, points within 1e-10 m of them and points beyond. Splitting there would leave a
    // link of no length or none at all.
    for (double s : {0.0, 100.0, 1e-10, 100 - 1e-10, -5.0, 120.0}) {
        // All refusals give the same text, so the message count has to grow each time. Otherwise
        // the message of the round before could satisfy the check.
        const int n = r->nMsgs;
        EXPECT_EQ(RoadSplitLink(r, link, s), -12) << s;
        EXPECT_EQ(lastMsg(), "Split link - s not in link range") << s;
        EXPECT_GT(r->nMsgs, n);
    }
    // The id of the link's reference line is an object of the wrong type and gives -7, not the
    // range error.
    EXPECT_EQ(RoadSplitLink(r, refLineId(r, link), 50), -7);
}

TEST_F(LinkEdit, SplitHandsTheEndJunctionToTheNewLink)
{
    const int j = junction(100, 0);
    arm(j, 180);
    const int link = straightLink(0, 0, 100, 0);
    // Arm index 0 takes node 1, the end that lies behind the later split.
    ASSERT_EQ(RoadConnectLinkToJunction(r, j, 0, link, 1, 0), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    ASSERT_EQ(RoadSplitLink(r, link, 40), 0);
    // The old link now ends at the cut, away from the junction, so it must not go on naming the
    // arm.
    EXPECT_EQ(linkRec(r, link)->End[1].ArmObjId, -1);
    // Asks from the junction's side which link holds arm 0, then checks the way back from that
    // link's node 1. A one-sided handover would fail one of the two.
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
    // Lies at 95 and is measured from the end of P. The merge moves that end by 50 m, so the
    // stored distance has to grow from 5 to 55.
    const int endOfP = marker(p, 5, 1);
    // User paths: one on P ending 5 m before its end, one on Q from 10 to 20.
    tRoadUserPathParam up = {0, -1, -1, 1, 0};
    const int onP = RoadAddUserPath(r, p, &up);
    const tRoadPathNodeParam p0 = {50, 0, -999, 0, refLineId(r, p)};
    // The path's second node is measured from the end in the same way and needs the same
    // correction.
    const tRoadPathNodeParam p1 = {5, 0, -999, 1, refLineId(r, p)};
    ASSERT_GE(RoadAddPathNode(r, onP, &p0, -1), 0);
    const int p1Id = RoadAddPathNode(r, onP, &p1, -1);
    ASSERT_GE(p1Id, 0);
    const int onQ = RoadAddUserPath(r, q, &up);
    const tRoadPathNodeParam q0 = {10, 0, -999, 0, refLineId(r, q)};
    const tRoadPathNodeParam q1 = {20, 0, -999, 0, refLineId(r, q)};
    ASSERT_GE(RoadAddPathNode(r, onQ, &q0, -1), 0);
    ASSERT_GE(RoadAddPathNode(r, onQ, &q1, -1), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);

    // The first link survives under its id and is the result; the second is gone afterwards.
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
        // The marker from Q lies 10 m behind the joint at 100, hence at 110, and is still measured
        // from the start.
        sawCopy |= kind == 0 && std::fabs(s - 110) < 1e-6;
    }
    EXPECT_TRUE(sawCopy);

    tRoadPathNodeParam n = {};
    // The node is asked for by its old id, so the path on P must have been adjusted in place.
    ASSERT_EQ(RoadGetPathNode(r, p1Id, &n), 0);
    EXPECT_EQ(n.sRefKind, 1);
    EXPECT_NEAR(n.s, 55, 1e-6);
    const tRoadLink* l = linkRec(r, p);
    ASSERT_EQ(l->nUserPaths, 2);
    bool sawQ = false;
    for (int i = 0; i < l->nUserPathSlots; ++i) {
        const tRoadUserPath* u = l->UserPaths[i] != nullptr ? roadUserPathOf(l->UserPaths[i]) : nullptr;
        // The path that is not onP came over from Q. Its nodes at 10 and 20 are now at 110 and
        // 120.
        if (u != nullptr && u->Path.ObjId != onP) {
            ASSERT_EQ(u->Nodes.Count, 2);
            EXPECT_NEAR(u->Nodes.Items[0]->s, 110, 1e-6);
            EXPECT_NEAR(u->Nodes.Items[1]->s, 120, 1e-6);
            sawQ = true;
        }
    }
    EXPECT_TRUE(sawQ);
}

TEST_F(LinkEdit, JoiningNode0WithNode1ReversesBothLinksFirst)
{
    // Both links run towards smaller x, so Q's end meets P's start. P can only be extended at its
    // end, so both have to be turned round first.
    const int p = straightLink(100, 0, 0, 0);     // node 0 at the joint
    const int q = straightLink(200, 0, 100, 0);   // node 1 at the joint
    openEnds(p);
    openEnds(q);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const int onQ = marker(q, 30);   // at x = 170
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // The marker's s changes when its line is reversed and appended, so the ground position is
    // what can be compared.
    const std::array<double, 2> was = ground(onQ);
    EXPECT_NEAR(was[0], 170, 1e-6);

    ASSERT_EQ(RoadConnect(r, p, 0, q, 1), p);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // From P's former node 1 through the joint to Q's former node 0.
    const tRoadLink* l = linkRec(r, p);
    EXPECT_NEAR(l->RefLine.Length, 200, 1e-6);
    // P keeps its id, but its line now starts at x = 0, the former node 1, and runs towards larger
    // x.
    EXPECT_NEAR(l->RefLine.StartPos[0], 0, 1e-6);
    EXPECT_NEAR(l->RefLine.EndPos[0], 200, 1e-6);
    EXPECT_NEAR(l->RefLine.StartDir[0], 1, 1e-9);
    const std::vector<int> ms = markersOn(p);
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_NEAR(ground(ms[0])[0], was[0], 1e-6);
    EXPECT_NEAR(ground(ms[0])[1], was[1], 1e-6);
}

TEST_F(LinkEdit, ConnectRefusals)
{
    const int j = junction(0, 0);
    arm(j, 0);
    const int link = straightLink(10, 0, 50, 0);
    const int other = straightLink(50, 0, 80, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // Node 0 now sits at the junction while node 1 stays open. The refusals below depend on this
    // difference.
    ASSERT_EQ(RoadConnectLinkToJunction(r, j, 0, link, 0, 0), 0);

    EXPECT_EQ(RoadConnect(r, j, 0, refLineId(r, link), 0), -1);
    EXPECT_EQ(lastMsg(), "Road connect - invalid object types '20' and '50'");
    // The call itself answers -1; the message entry carries its own code, here -100.
    EXPECT_EQ(r->Msgs[r->nMsgs - 1].Code, -100);
    EXPECT_EQ(RoadConnect(r, link, 2, other, 0), -1);
    EXPECT_EQ(lastMsg(), "Road connect - invalid link node id '2'");
    // Merging through an end that sits at a junction would bury the junction inside a link.
    EXPECT_EQ(RoadConnect(r, link, 0, other, 0), -1);
    EXPECT_EQ(lastMsg(), "Road connect - link node 0 already connected to junction " +
                             std::to_string(junc(j)->JuncId));
    EXPECT_EQ(r->Msgs[r->nMsgs - 1].Code, -100);
    // A refused merge must not have deleted the second link.
    EXPECT_NE(roadObjEntry(r, other), nullptr);
    // Joining a link with itself works when both ends are open, as the next test shows. Here node
    // 0 is already held by the junction.
    EXPECT_EQ(RoadConnect(r, link, 1, link, 0), -1);
    // rfind with position 0 asks whether the text starts with the given words; the rest of the
    // message is left open.
    EXPECT_EQ(lastMsg().rfind("Road connect - failed to connect link", 0), 0u);
}

TEST_F(LinkEdit, LinkJoinedWithItselfGetsAJunctionOfTwoArms)
{
    const int link = straightLink(0, 0, 100, 0);
    openEnds(link);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const int nJ = RoadGetJunctionCount(r);
    // A link cannot be merged into itself, so the two ends are brought together at a new junction
    // and the link's own id is the result.
    ASSERT_EQ(RoadConnect(r, link, 1, link, 0), link);
    EXPECT_EQ(RoadGetJunctionCount(r), nJ + 1);
    const tRoadLink* l = linkRec(r, link);
    EXPECT_NE(l->End[0].ArmObjId, -1);
    EXPECT_NE(l->End[1].ArmObjId, -1);
    // Both ends hold an arm, and both arms belong to the same junction, the one just added.
    EXPECT_EQ(l->End[0].JuncObjId, l->End[1].JuncObjId);
}

TEST_F(LinkEdit, ArmsAreJoinedByANewLink)
{
    const int a = junction(0, 0);
    const int b = junction(100, 0);
    arm(a, 0);
    arm(b, 180);
    // For two arms the result is the id of a segment, not of the link that was made. The type
    // check below pins this down.
    const int seg = RoadConnect(r, a, 0, b, 0);
    ASSERT_GT(seg, 0);
    EXPECT_EQ(RoadGetObjectType(r, seg), OT_Segment);
    // The first call filled both arms, so the same pair is refused now.
    EXPECT_EQ(RoadConnect(r, a, 0, b, 0), -1);
    EXPECT_EQ(lastMsg().rfind("Road connect - arm 0 of junction", 0), 0u);
    EXPECT_EQ(RoadConnect(r, a, 5, b, 0), -1);
    EXPECT_EQ(lastMsg().rfind("Road connect - invalid arm id '5'", 0), 0u);
}

TEST_F(LinkEdit, MergeKeepsLaneChangesInPlaceAndCopiesThoseOfTheSecondLink)
{
    // A 10 m gap: the merge closes it with a connect segment, so P's lane paths grow at the joint.
    const int p = straightLink(0, 0, 100, 0);
    const int q = straightLink(110, 0, 160, 0);
    openEnds(p);
    openEnds(q);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // One more lane on side 1 of each link, because a lane change needs two lanes next to each
    // other.
    tRoadLaneParam lane = {};
    lane.Width[0] = lane.Width[1] = 3.5;
    for (int link : {p, q})
        ASSERT_GE(RoadAddLane(r, linkRec(r, link)->FirstLaneSection->ObjId, 1, &lane, -1), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    ASSERT_EQ(RoadAddLanePaths(r), 0);
    const auto lanePaths = [&](int link) {
        // Reads the last lane section. On P this is its own before the merge but the one that came
        // from Q afterwards, so the same helper later gives the ids of the copied paths.
        const tRoadLaneSection* ls = linkRec(r, link)->LastLaneSection;
        return std::array<int, 2>{ls->Lanes[1][0]->LanePathId, ls->Lanes[1][1]->LanePathId};
    };
    // Both offsets use the same reference. With ref 1 they count back from the end, so 20 and 10
    // on the 100 m link mean 80 to 90.
    const auto laneChange = [&](int link, double a, double b, int ref) {
        tRoadConPathParam cp = {};
        cp.StartOffset = a;
        cp.EndOffset = b;
        cp.StartWidth = cp.EndWidth = -1;
        cp.StartRef = cp.EndRef = ref;
        cp.StartPath = lanePaths(link)[0];
        cp.EndPath = lanePaths(link)[1];
        return RoadAddConPath(r, link, &cp);
    };
    const int onP = laneChange(p, 20, 10, 1);   // from 80 to 90, measured from the joint
    ASSERT_GE(onP, 0);
    ASSERT_GE(laneChange(q, 10, 20, 0), 0);     // from 120 to 130 once merged
    tRoadMarkerParam mp = {};
    mp.DrvStop.s = 5;
    mp.DrvStop.sRef = 1;
    mp.DrvStop.tRef = 100;
    mp.DrvStop.ctrlId = -1;
    mp.DrvStop.dirValid = 1;
    // The marker hangs on the lane path, not on the reference line, 5 m before its end. When the
    // path grows at the joint, this distance has to be corrected too.
    const int stop = RoadAddMarkerAuto(r, lanePaths(p)[0], OT_MarkerDrvStop, &mp);
    ASSERT_GE(stop, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const tRoadConPath* before = roadConPathOf(r, onP);
    ASSERT_NE(before, nullptr);
    EXPECT_NEAR(before->sStart, 80, 1e-6);
    // Gives the marker's x by id, or NAN if it is no longer on the link, which fails the
    // comparison.
    const auto stopX = [&]() -> double {
        const tRoadObjList* l = roadLinkGetObjList(r, linkRec(r, p), OLK_Marker);
        for (int i = 0; l != nullptr && i < l->Count; ++i) {
            if (l->Items[i]->ObjId == stop)
                return l->Items[i]->Pos[0];
        }
        return NAN;
    };
    EXPECT_NEAR(stopX(), 95, 1e-6);

    ASSERT_EQ(RoadConnect(r, p, 1, q, 0), p);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const tRoadLink* l = linkRec(r, p);
    // 100 m of P, 10 m of connecting segment and 50 m of Q.
    ASSERT_NEAR(l->RefLine.Length, 160, 1e-6);
    ASSERT_EQ(l->nConPaths, 2);
    const std::array<int, 2> copied = lanePaths(p);
    bool sawCopy = false;
    for (int i = 0; i < l->nConPathSlots; ++i) {
        if (l->ConPaths[i] == nullptr)
            continue;
        const tRoadConPath* cp = roadConPathOf(r, l->ConPaths[i]->ObjId);
        ASSERT_NE(cp, nullptr);
        // The lane change of P is known by its id and must still run from 80 to 90, although the
        // end it was measured from has moved.
        if (cp->Path.ObjId == onP) {
            EXPECT_NEAR(cp->sStart, 80, 1e-6);
            EXPECT_NEAR(cp->sEnd, 90, 1e-6);
            continue;
        }
        sawCopy = true;
        // The copy has to name the lane paths that came over with it. The ids used on Q went away
        // with that link.
        EXPECT_EQ(cp->StartPathId, copied[0]);
        EXPECT_EQ(cp->EndPathId, copied[1]);
        // Q now begins at 110, so its change from 10 to 20 lies at 120 to 130.
        EXPECT_NEAR(cp->sStart, 120, 1e-6);
        EXPECT_NEAR(cp->sEnd, 130, 1e-6);
    }
    EXPECT_TRUE(sawCopy);
    // Still on the same ground point, although the end of its lane path has moved away from it.
    EXPECT_NEAR(stopX(), 95, 1e-6);
}

TEST_F(LinkEdit, MergeOfEndsThatTouchAtAnAngleWarnsAndGoesOn)
{
    const int p = straightLink(0, 0, 100, 0);
    // Q begins exactly at the end of P but leaves at 0.2 rad, about 11.5 degrees. There is no gap
    // to bridge, only a kink.
    const int q = straightLink(100, 0, 100 + 50 * std::cos(0.2), 50 * std::sin(0.2));
    openEnds(p);
    openEnds(q);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // Remembers where the messages of this call begin, so that earlier ones are not searched.
    const int from = r->nMsgs;
    ASSERT_EQ(RoadConnect(r, p, 1, q, 0), p);
    bool warned = false;
    for (int i = from; i < r->nMsgs; ++i) {
        const std::string text = r->Msgs[i].Text;
        // Checks the beginning and the last 16 characters and leaves the ids in between open. The
        // size test keeps the subtraction from wrapping round.
        if (text.rfind("Road connect - link ", 0) == 0 &&
            text.size() > 16 && text.compare(text.size() - 16, 16, " will be rotated") == 0) {
            warned = true;
            EXPECT_EQ(r->Msgs[i].Code, -2);
        }
    }
    EXPECT_TRUE(warned);
    EXPECT_EQ(roadObjEntry(r, q), nullptr);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // 100 + 50: turning Q into line keeps its length, and no segment is put in.
    EXPECT_NEAR(linkRec(r, p)->RefLine.Length, 150, 1e-6);
}

TEST_F(LinkEdit, SplitCarriesALaneSectionOffsetAcrossTheCut)
{
    const int link = straightLink(0, 0, 100, 0);
    openEnds(link);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // The section's own offset rises linearly from 0 to 2 m over the link.
    const int sec = linkRec(r, link)->FirstLaneSection->ObjId;
    // The second node lies at offset 0 from the end with value 2, which gives 2 / 100 = 0.02 per
    // metre.
    tRoadNodeParam nodes[2] = {{0, 0, -999, -999, -999, 0, 1}, {0, 2, -999, -999, -999, 1, 1}};
    tRoadLateralOffsetParam op = {2, nodes};
    // Added to the lane section and not to the link, so the split has to carry it over together
    // with the section.
    ASSERT_GE(RoadAddLateralOffset(r, sec, &op), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);

    ASSERT_EQ(RoadSplitLink(r, link, 40), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const tRoadLink* old = linkRec(r, link);
    const tRoadLink* nl = nullptr;
    for (int i = 0; i < r->Links.nSlots; ++i) {
        if (r->Links.Slots[i] != nullptr && r->Links.Slots[i] != old)
            nl = r->Links.Slots[i];
    }
    ASSERT_NE(nl, nullptr);
    ASSERT_NE(nl->FirstLaneSection->LatOffset, nullptr);
    // Every ground point keeps its offset: 0.02 m per metre from the old start.
    const auto offset = [](const tRoadLink* l, double s) {
        double t = 0, slope = 0;
        EXPECT_EQ(roadLinkCenterLineOffsetAdd(l, s, &t, &slope), 0);
        return t;
    };
    // The old link keeps its part of the ramp and ends with 0.8 at the cut.
    for (double s : {0.0, 20.0, 40.0})
        EXPECT_NEAR(offset(old, s), 0.02 * s, 1e-9) << s;
    // The new link starts with the same 0.8 and reaches 2 at its end, 60 m on. Starting again from
    // 0 would shift the lanes sideways at the joint.
    for (double s : {0.0, 30.0, 60.0})
        EXPECT_NEAR(offset(nl, s), 0.02 * (s + 40), 1e-9) << s;
}

TEST_F(LinkEdit, SplitHandsJunctionLinesAtTheEndPointsToTheNewLanes)
{
    const int j = junction(100, 0);
    arm(j, 180);
    arm(j, 0);
    const int link = straightLink(0, 0, 100, 0);
    ASSERT_EQ(RoadConnectLinkToJunction(r, j, 0, link, 1, 0), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // A junction line from a point of the right lane at the link's end entry.
    const tRoadLane* lane = linkRec(r, link)->LastLaneSection->Lanes[1][0];
    // Slots without a point are null. The search stops at the first one with bit 0x100 set.
    int arpId = -1;
    for (int k = 0; k < ROAD_LANE_N_ARPS && arpId < 0; ++k) {
        if (lane->ARP[k] != nullptr && (lane->ARP[k]->Flags & 0x100) != 0)
            arpId = lane->ARP[k]->ObjId;
    }
    ASSERT_GE(arpId, 0);
    tRoadRefLineParam lp = {};
    lp.StartPos[0] = 100;
    lp.StartPos[1] = -1.75;
    lp.EndPos[0] = 120;
    lp.EndPos[1] = -1.75;
    lp.Shape[0] = 0.25;
    lp.Shape[1] = 0.75;
    // The start is tied to the lane's point. The coordinates given above say x = 100, but the line
    // will begin where that point lies, at 90.
    lp.StartRef = arpId;
    lp.EndRef = -1;
    const int jl = RoadAddJunctionRefLine(r, j, &lp);
    ASSERT_GE(jl, 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);

    ASSERT_EQ(RoadSplitLink(r, link, 40), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // Read again from the record after the split: the lane at the junction now belongs to another
    // link, so the line has to name another point.
    const int ref = static_cast<tRoadRefLine*>(roadObjEntry(r, jl)->Record)->StartRef;
    ASSERT_EQ(RoadGetObjectType(r, ref), OT_ARP);
    const auto* arp = static_cast<const tRoadARP*>(roadObjEntry(r, ref)->Record);
    // From the point to its lane, and from the lane's parent section to the link, which shows who
    // owns the point now.
    const tRoadObj* owner = roadObjEntry(r, arp->LaneId);
    ASSERT_NE(owner, nullptr);
    const auto* ls = static_cast<const tRoadLaneSection*>(owner->Parent->Record);
    EXPECT_NE(roadLaneSectionGetLink(r, ls), linkRec(r, link));   // the new link's lane
    // Still at the junction entry, 10 m before the junction, and the line still starts there.
    EXPECT_NEAR(arp->Pos[0], 90, 1e-6);
    // The line itself did not move; only the object it refers to was exchanged.
    EXPECT_NEAR(static_cast<tRoadRefLine*>(roadObjEntry(r, jl)->Record)->StartPos[0], 90, 1e-6);
}

TEST_F(LinkEdit, SplitKeepsTheReferenceObjectsOfWidthNodes)
{
    const int link = straightLink(0, 0, 100, 0);
    openEnds(link);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const int lane = linkRec(r, link)->FirstLaneSection->Lanes[1][0]->ObjId;
    // Width nodes placed along the link's reference line, one before and one behind the split.
    for (const double s : {20.0, 70.0}) {
        // Width is s / 10, so 2 at 20 and 7 at 70. The nodes name the link's reference line as the
        // object they are measured on.
        const tRoadNodeParam n = {s, s / 10, 0, -999, -999, 0, 0};
        ASSERT_GE(RoadAddLaneWidth(r, lane, &n, refLineId(r, link), -1), 0);
    }
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const auto widthAt = [&](int l, double s) {
        double w = -1;
        EXPECT_EQ(RoadGetLaneWidth(r, l, -2, s, &w, nullptr), 0);
        return w;
    };
    // Both widths are read before the split and serve as the measure for the two halves.
    const double w20 = widthAt(link, 20), w70 = widthAt(link, 70);
    EXPECT_NEAR(w70, 7, 1e-6);

    ASSERT_EQ(RoadSplitLink(r, link, 40), 0);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    const tRoadLink* old = linkRec(r, link);
    const tRoadLink* nl = nullptr;
    for (int i = 0; i < r->Links.nSlots; ++i) {
        if (r->Links.Slots[i] != nullptr && r->Links.Slots[i] != old)
            nl = r->Links.Slots[i];
    }
    ASSERT_NE(nl, nullptr);
    // Collects the reference objects of the nodes on the first lane of side 1, leaving out those
    // marked ROAD_NODE_AUTO_REF.
    const auto refsOf = [](const tRoadLink* l) {
        std::vector<int> out;
        const tRoadLane* ln = l->FirstLaneSection->Lanes[1][0];
        for (int i = 0; i < ln->WidthNodes.Count; ++i) {
            const auto* n = static_cast<const tRoadNode1D*>(roadNodeListGet(&ln->WidthNodes, i));
            if (n->RefObj != ROAD_NODE_AUTO_REF)
                out.push_back(n->RefObj);
        }
        return out;
    };
    const std::vector<int> oldRefs = refsOf(old), newRefs = refsOf(nl);
    EXPECT_NE(std::find(oldRefs.begin(), oldRefs.end(), old->RefLine.ObjId), oldRefs.end());
    // The moved node must name the new link's line. If it still named the old one, its s would
    // count from the wrong start.
    EXPECT_NE(std::find(newRefs.begin(), newRefs.end(), nl->RefLine.ObjId), newRefs.end());
    EXPECT_NEAR(widthAt(link, 20), w20, 1e-6);
    // The point at 70 on the old link is at 70 - 40 = 30 on the new one and keeps its width of 7.
    EXPECT_NEAR(widthAt(nl->ObjId, 30), w70, 1e-6);
}

} // namespace
