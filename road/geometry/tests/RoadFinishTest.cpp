// The builder finish through the interface: the empty road, the repeated finish, link and
// reference-line lookup boxes, the header box, the quadtree against a brute-force scan and its
// shape on a fixed road, and the helpers around the finish (height at a point, thinning node
// lists, the junction arm check).
#include "road/geometry/roadFinish.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadZProfile.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace roadtest;

namespace {

int addStraight(tRoad* road, double x0, double y0, double headingDeg, double len)
{
    const double h = headingDeg * M_PI / 180;
    tRoadLinkParam lp = linkParam(x0, y0, headingDeg, x0 + len * std::cos(h),
                                  y0 + len * std::sin(h));
    const int link = RoadAddLink(road, &lp);
    if (link < 0)
        return link;
    tRoadSegmentParam sp = {};
    sp.Kind = ST_Straight;
    sp.P[0] = len;
    return RoadAddSegment(road, refLineId(road, link), &sp, -1, -1, -1) < 0 ? -1 : link;
}

TEST(RoadFinish, EmptyRoadAndRepeatedFinish)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    for (int k = 0; k < 2; k++) {
        const int n = r->nMsgs;
        EXPECT_EQ(RoadBuilderFinish(r), -9);
        EXPECT_EQ(msgsSince(r, n), std::vector<std::string>{"Road builder finish - no links, no "
                                                             "junctions and no background images "
                                                             "defined"});
        EXPECT_EQ(RoadIsFinished(r), 1);
    }
    double mn[3], mx[3];
    RoadGetBBox(r, mn, mx);
    EXPECT_EQ(mn[0], -100);
    EXPECT_EQ(mx[2], 1);
    EXPECT_EQ(RoadBuilderFinish(nullptr), -110);

    ASSERT_GE(addStraight(r, 0, 0, 0, 100), 0);
    EXPECT_EQ(RoadIsFinished(r), 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    EXPECT_EQ(RoadIsFinished(r), 1);
    EXPECT_NE(r->StateFlags & 0x8, 0u);
    EXPECT_EQ(r->StateFlags & 0x4, 0u);
    EXPECT_EQ(RoadBuilderFinish(r), 2);
}

TEST(RoadFinish, FlatLinkGivesTwoBoxesAndTheHeaderBoxEnclosesTheRoad)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    ASSERT_GE(addStraight(r, 10, 20, 0, 100), 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    EXPECT_NEAR(RoadGetTotalLength(r), 100, 1e-9);
    ASSERT_EQ(RoadGetLookupBoxCount(r), 2);
    const auto& boxes = r->QuadTree->Boxes;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[0].s0, 0, 1e-12);
    EXPECT_NEAR(boxes[0].s1, 52, 1e-12);
    EXPECT_NEAR(boxes[1].s0, 51.999, 1e-12);
    EXPECT_NEAR(boxes[1].s1, 100, 1e-12);
    EXPECT_NEAR(boxes[0].Min[0], 10, 1e-9);
    EXPECT_NEAR(boxes[1].Max[0], 110, 1e-9);
    EXPECT_NEAR(boxes[0].Min[2], -1, 1e-9);   // flat: grown by 1 up and down

    double mn[3], mx[3];
    RoadGetBBox(r, mn, mx);
    EXPECT_NEAR(mn[0], 10, 1e-9);
    EXPECT_NEAR(mx[0], 110, 1e-9);
    for (int i = 0; i < 3; i++) {
        EXPECT_LE(r->HeaderBBox[i], r->BBox[i] - 10);
        EXPECT_GE(r->HeaderBBox[i + 3], r->BBox[i + 3] + 10);
    }
    const double on[2] = {60, 20}, off[2] = {60, 500};
    const tRoadQuadNode* leaf = roadQuadTreeFind(r, on);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->Kind, 2);   // ten boxes or fewer: one leaf
    EXPECT_EQ(roadQuadTreeFind(r, off), nullptr);
}

// Every box that holds a point is in the leaf the tree gives for it.
TEST(RoadFinish, QuadTreeFindsWhatABruteForceScanFinds)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(-2000, 2000), head(0, 360), len(20, 600);
    for (int i = 0; i < 60; i++)
        ASSERT_GE(addStraight(r, pos(rng), pos(rng), head(rng), len(rng)), 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    ASSERT_NE(r->QuadTree, nullptr);
    EXPECT_EQ(r->QuadTree->Root->Kind, 1);   // enough boxes to split
    const auto& boxes = r->QuadTree->Boxes;
    EXPECT_EQ(RoadGetLookupBoxCount(r), int(boxes.size()));
    int hits = 0;
    for (int k = 0; k < 20000; k++) {
        const double p[2] = {pos(rng), pos(rng)};
        const tRoadQuadNode* leaf = roadQuadTreeFind(r, p);
        for (const tRoadBox& b : boxes) {
            if (!(p[0] > b.Min[0] && p[0] < b.Max[0] && p[1] > b.Min[1] && p[1] < b.Max[1]))
                continue;
            hits++;
            ASSERT_NE(leaf, nullptr) << p[0] << " " << p[1];
            EXPECT_NE(std::find(leaf->Boxes.begin(), leaf->Boxes.end(), &b), leaf->Boxes.end())
                << p[0] << " " << p[1];
        }
    }
    EXPECT_GT(hits, 100);
}

/* Linear elevation nodes (s, z), absolute. */
int setElevation(tRoad* road, int linkObjId, std::vector<tRoadNodeParam> nodes)
{
    tRoadZProfileParam p = {int32_t(nodes.size()), nodes.data(), 1, 0};
    return RoadSetZProfile(road, linkRec(road, linkObjId)->ZProfile[ROAD_ZP_ELEV]->ObjId, &p);
}

tRoadNodeParam lin(double s, double z) { return {s, z, U, U, U, 0, NI_Linear}; }

TEST(RoadFinish, SteepPiecesCloseAt12AndTheComputedHeightIsClamped)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    const int steep = addStraight(r, 0, 0, 0, 100);
    const int high = addStraight(r, 0, 100, 0, 100);
    ASSERT_GE(steep, 0);
    ASSERT_GE(high, 0);
    ASSERT_EQ(setElevation(r, steep, {lin(0, 0), lin(100, 25)}), 0);
    ASSERT_EQ(setElevation(r, high, {lin(0, 20000), lin(100, 20000)}), 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    const tRoadLink* link = linkRec(r, steep);
    ASSERT_GE(link->nBoxes, 2);
    const tRoadBox& first = r->QuadTree->Boxes[0];
    ASSERT_EQ(first.Link, link);
    EXPECT_NEAR(first.s1, 12, 1e-12);   // 3 m of rise after 12 m: closed at the first step past 10
    EXPECT_NEAR(first.Max[2] - first.Min[2], 3 + 2, 1e-6);
    EXPECT_EQ(r->BBox[5], 9990);
    EXPECT_GE(r->HeaderBBox[5], 20001 + 10);
    double mn[3], mx[3];
    RoadGetBBox(r, mn, mx);
    EXPECT_EQ(mx[2], 9990);
}

/* Ten pieces stay one leaf; an eleventh spread along x makes the root split in x only. */
TEST(RoadFinish, ElevenPiecesAlongXSplitTheRootInX)
{
    for (int n : {10, 11}) {
        RoadPtr road(RoadNew());
        tRoad* r = road.get();
        for (int i = 0; i < n; i++)
            ASSERT_GE(addStraight(r, i * 100.0, 0, 0, 40), 0);
        ASSERT_EQ(RoadBuilderFinish(r), 0);
        ASSERT_EQ(RoadGetLookupBoxCount(r), n);
        const tRoadQuadNode& root = *r->QuadTree->Root;
        if (n == 10) {
            EXPECT_EQ(root.Kind, 2);
            continue;
        }
        ASSERT_EQ(root.Kind, 1);
        EXPECT_GT(root.Split[0], r->BBox[0]);
        EXPECT_LT(root.Split[0], r->BBox[3]);
        EXPECT_EQ(root.Split[1], r->BBox[4]);
        EXPECT_NE(root.Child[0], nullptr);
        EXPECT_NE(root.Child[1], nullptr);
        EXPECT_EQ(root.Child[2], nullptr);
        EXPECT_EQ(root.Child[3], nullptr);
    }
}

/* The lookup tree of a fixed road, node by node in preorder ("I split x, split y, the children
 * present" for an inner node, "L" and the box numbers for a leaf), against the tree written down
 * when the split rule was settled (data/lookup_tree.txt): 48 straight links of many headings and
 * lengths over 900 x 700 m and a row of 30 short ones far off, so that splits in both axes and
 * in x alone, children left out, leaves of up to ten boxes and ties of the split's candidates
 * all occur. */
TEST(RoadFinish, TheLookupTreeOfAFixedRoadKeepsItsShape)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    for (int i = 0; i < 48; i++)
        ASSERT_GE(addStraight(r, (i * 137) % 900, (i * 251) % 700, (i * 47) % 360,
                              30 + (i * 71) % 250),
                  0);
    for (int i = 0; i < 30; i++)
        ASSERT_GE(addStraight(r, 2000 + i * 60.0, 2500, 0, 40), 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);

    const tRoadBox* base = r->QuadTree->Boxes.data();
    std::vector<std::string> got{"boxes " + std::to_string(r->QuadTree->Boxes.size())};
    auto walk = [&](auto& self, const tRoadQuadNode* n) -> void {
        char text[80];
        if (n->Kind == 2) {
            std::string line = "L";
            ASSERT_FALSE(n->Boxes.empty());
            EXPECT_EQ(n->Boxes.back(), nullptr);
            for (const tRoadBox* b : n->Boxes.first(n->Boxes.size() - 1))
                line += " " + std::to_string(b - base);
            got.push_back(line);
            return;
        }
        std::snprintf(text, sizeof text, "I %.17g %.17g %d%d%d%d", n->Split[0], n->Split[1],
                      n->Child[0] != nullptr, n->Child[1] != nullptr, n->Child[2] != nullptr,
                      n->Child[3] != nullptr);
        got.push_back(text);
        for (const tRoadQuadNode* c : n->Child)
            if (c != nullptr)
                self(self, c);
    };
    walk(walk, r->QuadTree->Root);

    std::ifstream in(KS_TEST_DATA_DIR "/lookup_tree.txt");
    ASSERT_TRUE(in) << "data/lookup_tree.txt";
    std::vector<std::string> want;
    for (std::string line; std::getline(in, line);)
        want.push_back(line);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
}

/* A reference line gets pieces of about 300 m, each at least 0.4 wide, overlapping by 0.1. */
TEST(RoadFinish, ReferenceLineBoxes)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    const int link = addStraight(r, 0, 5, 0, 700);
    ASSERT_GE(link, 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    const tRoadRefLine& rl = linkRec(r, link)->RefLine;
    ASSERT_EQ(rl.nBoxes, 3);
    EXPECT_NEAR(rl.Boxes[0].s0, 0, 1e-12);
    EXPECT_NEAR(rl.Boxes[0].s1, 303, 1e-9);
    EXPECT_NEAR(rl.Boxes[1].s0, 302.9, 1e-9);
    EXPECT_NEAR(rl.Boxes[2].s1, 700, 1e-9);
    for (int i = 0; i < rl.nBoxes; i++) {
        const tRoadBox& b = rl.Boxes[i];
        EXPECT_EQ(b.Kind, 3);
        EXPECT_EQ(b.RefLine, &rl);
        EXPECT_NEAR(b.Min[1], 4.8, 1e-9);   // a line along x: grown to 0.4 in y
        EXPECT_NEAR(b.Max[1], 5.2, 1e-9);
        EXPECT_NEAR(b.Min[2], -1, 1e-9);
    }
    EXPECT_NEAR(rl.BBox[3], 700, 1e-9);
    EXPECT_NEAR(rl.BBox[5] - rl.BBox[2], 2, 1e-9);
    // The link's own boxes (lanes wide) bound the road, not the line's.
    EXPECT_LT(r->BBox[1], 4.8 - 1);
}

TEST(RoadFinish, HeightAtAPointOfThePlane)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    const double origin[2] = {0, 0};
    EXPECT_EQ(RoadGetZAtXY(r, origin), 0);   // no links, no junctions

    const int link = addStraight(r, 0, 0, 0, 1000);
    ASSERT_GE(link, 0);
    ASSERT_EQ(setElevation(r, link, {lin(0, 100), lin(1000, 110)}), 0);
    tRoadJunctionParam jp = {};
    jp.x = 3000;
    jp.y = 3000;
    jp.z = 42;
    jp.Friction = 1;
    ASSERT_GE(RoadAddJunction(r, &jp), 0);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    const tRoadRefLine& rl = linkRec(r, link)->RefLine;

    const struct {
        double x, y, z;
        const char* what;
    } cases[] = {
        {0, 0, rl.StartPos[2], "link start point"},
        {1000, 0, rl.EndPos[2], "link end point"},
        {3000, 3000, 42, "junction centre"},
        {500, 1, 105, "inside the link's box: its elevation"},
        {250, 400, 102.5, "beside the link: projected onto the nearest"},
        {-200, 2, rl.StartPos[2], "before the start: no projection, the nearer end point"},
    };
    for (const auto& c : cases) {
        const double xy[2] = {c.x, c.y};
        EXPECT_NEAR(RoadGetZAtXY(r, xy), c.z, 1e-9) << c.what;
    }
}

TEST(RoadFinish, ThinNodeLists)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    const int a = addStraight(r, 0, 0, 0, 100);
    const int b = addStraight(r, 0, 50, 0, 100);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::vector<tRoadNodeParam> line;
    for (int i = 0; i <= 10; i++)
        line.push_back(lin(i * 10.0, 100 + i * 0.5));   // on one straight: thinned to its ends
    ASSERT_EQ(setElevation(r, a, line), 0);
    ASSERT_EQ(setElevation(r, b, line), 0);
    const tRoadZProfile* pa = linkRec(r, a)->ZProfile[ROAD_ZP_ELEV];
    const tRoadZProfile* pb = linkRec(r, b)->ZProfile[ROAD_ZP_ELEV];
    ASSERT_EQ(pa->Nodes.Count, 11);
    ASSERT_EQ(RoadBuilderFinish(r), 0);

    EXPECT_EQ(RoadThinNodeLists(r, pa->ObjId, 0, 0.01, 0), 0);
    EXPECT_LT(pa->Nodes.Count, 11);
    EXPECT_EQ(pb->Nodes.Count, 11);   // only the one named
    EXPECT_EQ(RoadIsFinished(r), 0);  // its owner is due for an update
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    double z0 = 0, z1 = 0;   // the thinned profile still spans the link
    ASSERT_EQ(roadZProfileEval(pa, 0, &z0, nullptr), 0);
    ASSERT_EQ(roadZProfileEval(pa, 100, &z1, nullptr), 0);
    EXPECT_NEAR(z0, 100, 1e-9);
    EXPECT_NEAR(z1, 105, 1e-9);

    EXPECT_EQ(RoadThinNodeLists(r, -1, OT_ElevProfile, 0.01, 0), 0);
    EXPECT_LT(pb->Nodes.Count, 11);

    const struct {
        int id, kind, rv;
    } refused[] = {
        {a, 0, -1},                     // a link has no node list of its own
        {r->ObjTableSize, 0, -7},       // beyond the table
        {-1, OT_Link, -1},              // no such kind on every link
    };
    for (const auto& c : refused)
        EXPECT_EQ(RoadThinNodeLists(r, c.id, c.kind, 0.01, 0), c.rv) << c.id << " " << c.kind;
    EXPECT_EQ(RoadThinNodeLists(r, -1, OT_LatOffset, 0.01, 0), 0);   // links without one skip
}

/* A crossing of virtual arms: the central patch (once, for the main arms) and the two side
 * patches get kind-1 boxes in arm order; the junction's box holds them; the tree finds them. */
TEST(RoadFinish, JunctionPatchBoxes)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadJunctionParam jp = {};
    jp.z = 1;
    jp.Friction = 1;
    const int junc = RoadAddJunction(r, &jp);
    ASSERT_GE(junc, 0);
    int arm[4];
    for (int i = 0; i < 4; i++) {   // east, north, west, south
        tRoadJunctionArmParam ap = {};
        ap.Angle = 90.0 * i;
        ap.Dist = 10;
        ap.LinkId = -1;
        arm[i] = RoadAddJunctionArm(r, junc, &ap);
        ASSERT_GE(arm[i], 0);
    }
    ASSERT_EQ(RoadSetJunctionMainArms(r, junc, arm[2], arm[0]), 0);
    RoadSetJunctionAutoBoundary(r, 1);
    ASSERT_EQ(RoadBuilderFinish(r), 0);
    const auto* j = static_cast<const tRoadJunction*>(roadObjEntry(r, junc)->Record);
    auto patchOf = [&](int id) {
        return static_cast<const tRoadJunctionArm*>(roadObjEntry(r, id)->Record)->Patch;
    };
    ASSERT_NE(patchOf(arm[1]), nullptr);
    ASSERT_NE(patchOf(arm[3]), nullptr);

    ASSERT_EQ(RoadGetLookupBoxCount(r), 3);
    const auto& boxes = r->QuadTree->Boxes;
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Patch, &j->CentralPatch);
    EXPECT_EQ(boxes[1].Patch, patchOf(arm[1]));
    EXPECT_EQ(boxes[2].Patch, patchOf(arm[3]));
    for (const tRoadBox& b : boxes) {
        EXPECT_EQ(b.Kind, 1);
        EXPECT_EQ(b.Junction, j);
        EXPECT_NEAR(b.Min[2], 0, 1e-9);   // a flat patch at z 1, grown by 1
        EXPECT_NEAR(b.Max[2], 2, 1e-9);
        for (int k = 0; k < 3; k++) {
            EXPECT_GE(b.Min[k], j->BBox[k]);
            EXPECT_LE(b.Max[k], j->BBox[k + 3]);
        }
    }
    EXPECT_NEAR(j->BBox[0], -10, 1e-9);
    EXPECT_NEAR(j->BBox[4], 10, 1e-9);
    EXPECT_NEAR(r->BBox[3], 10, 1e-9);   // the junction alone bounds the road
    const double north[2] = {0.5, 7};
    const tRoadQuadNode* leaf = roadQuadTreeFind(r, north);
    ASSERT_NE(leaf, nullptr);
    EXPECT_NE(std::find(leaf->Boxes.begin(), leaf->Boxes.end(), &boxes[1]), leaf->Boxes.end());
}

TEST(RoadFinish, UnconnectedJunctionArmsAreReported)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    tRoadJunctionParam jp = {};
    jp.Friction = 1;
    const int junc = RoadAddJunction(r, &jp);
    ASSERT_GE(junc, 0);
    int arms[3];
    for (int i = 0; i < 3; i++) {
        tRoadJunctionArmParam ap = {};
        ap.Angle = 120.0 * i;
        ap.Dist = 10;
        ap.LinkId = -1;
        arms[i] = RoadAddJunctionArm(r, junc, &ap);
        ASSERT_GE(arms[i], 0);
    }
    const tRoadJunction* j = static_cast<tRoadJunction*>(roadObjEntry(r, junc)->Record);
    for (int i = 0; i < 2; i++) {
        const double h = 120.0 * i * M_PI / 180;
        tRoadLinkParam lp = linkParam(10 * std::cos(h), 10 * std::sin(h), 120.0 * i,
                                      110 * std::cos(h), 110 * std::sin(h));
        lp.Junc0 = j->JuncId;
        lp.Arm0 = static_cast<tRoadJunctionArm*>(roadObjEntry(r, arms[i])->Record)->ArmIdx;
        ASSERT_GE(RoadAddLink(r, &lp), 0);
    }
    const int n = r->nMsgs;
    EXPECT_EQ(roadCheckJuncArms(r), 0);
    EXPECT_EQ(msgsSince(r, n),
              std::vector<std::string>{"Junction " + std::to_string(junc) +
                                       " - unconnected junction arm (object " +
                                       std::to_string(arms[2]) + ")"});
}

} // namespace

namespace {

/* A 300 m link with one lane section (one lane a side) from (0, y). */
int laneLink(tRoad* road, double y)
{
    const int link = addStraight(road, 0, y, 0, 300);
    const tRoadLaneSectionParam ls = {0};
    return link >= 0 && RoadAddLaneSection(road, link, &ls) >= 0 ? link : -1;
}

/* The first lane of side 1 made width wide. */
int widenLane(tRoad* road, int link, double width)
{
    const int lane = linkRec(road, link)->FirstLaneSection->Lanes[1][0]->ObjId;
    tRoadLaneParam lp = {};
    int side = 0;
    if (RoadGetLane(road, lane, &lp, &side) != 0)
        return -1;
    free(lp.Nodes);
    lp.Nodes = nullptr;
    lp.nNodes = 0;
    lp.Width[0] = lp.Width[1] = width;
    return RoadSetLane(road, lane, &lp);
}

struct BoxRow {
    const tRoadLink* Link;
    double s0, s1, Min[3], Max[3];
};

std::vector<BoxRow> lookupBoxes(const tRoad* road)
{
    std::vector<BoxRow> rows;
    for (const tRoadBox& b : road->QuadTree->Boxes)
        rows.push_back({b.Link, b.s0, b.s1, {b.Min[0], b.Min[1], b.Min[2]}, {b.Max[0], b.Max[1], b.Max[2]}});
    return rows;
}

/* The lookup tree in preorder: kind, split, children (-1 missing), a leaf's boxes by index. */
std::vector<double> treeShape(const tRoad* road)
{
    std::vector<double> out;
    const tRoadBox* base = road->QuadTree->Boxes.data();
    auto walk = [&](auto& self, const tRoadQuadNode* n) -> void {
        if (n == nullptr) {
            out.push_back(-1);
            return;
        }
        out.insert(out.end(), {double(n->Kind), n->Split[0], n->Split[1]});
        if (n->Kind == 2) {
            for (const tRoadBox* b : n->Boxes)
                out.push_back(b != nullptr ? double(b - base) : -2);
            return;
        }
        for (const auto& c : n->Child)
            self(self, c);
    };
    walk(walk, road->QuadTree->Root);
    return out;
}

} // namespace

/* A later finish makes the boxes of what changed again and hands on those of the rest: after
 * each change the boxes and the lookup tree (kept from the last finish where no box moved) equal
 * those of a road built in its final state and finished once. */
TEST(RoadFinish, ALaterFinishBoxesWhatChangedAsAFreshRoadDoes)
{
    enum Change { Nothing, LaneWidth, Elevation, Moved, NewLink };
    for (Change change : {Nothing, LaneWidth, Elevation, Moved, NewLink}) {
        SCOPED_TRACE(int(change));
        RoadPtr again(RoadNew()), fresh(RoadNew());
        tRoad* a = again.get();
        tRoad* f = fresh.get();
        const int la = laneLink(a, 0), lb = laneLink(a, 50);
        const int fa = laneLink(f, 0), fb = laneLink(f, 50);
        ASSERT_GE(std::min({la, lb, fa, fb}), 0);
        ASSERT_EQ(RoadBuilderFinish(a), 0);
        const auto before = lookupBoxes(a);
        switch (change) {
        case Nothing:
            roadClearFinished(a);
            break;
        case LaneWidth:
            ASSERT_EQ(widenLane(a, lb, 6), 0);
            ASSERT_EQ(widenLane(f, fb, 6), 0);
            break;
        case Elevation:
            ASSERT_EQ(setElevation(a, lb, {lin(0, 0), lin(300, 30)}), 0);
            ASSERT_EQ(setElevation(f, fb, {lin(0, 0), lin(300, 30)}), 0);
            break;
        case Moved: {   /* the second link starts 20 m further up: its line moves */
            tRoadLinkParam p = {};
            ASSERT_EQ(RoadGetLink(a, lb, &p), 0);
            p.Node0[1] += 20;
            p.Node1[1] += 20;
            ASSERT_EQ(RoadSetLink(a, lb, &p), 0);
            ASSERT_EQ(RoadGetLink(f, fb, &p), 0);
            p.Node0[1] += 20;
            p.Node1[1] += 20;
            ASSERT_EQ(RoadSetLink(f, fb, &p), 0);
            break;
        }
        case NewLink:
            ASSERT_GE(laneLink(a, 100), 0);
            ASSERT_GE(laneLink(f, 100), 0);
            break;
        }
        ASSERT_EQ(RoadBuilderFinish(a), 0);
        ASSERT_EQ(RoadBuilderFinish(f), 0);
        const auto got = lookupBoxes(a), want = lookupBoxes(f);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].Link->LinkId, want[i].Link->LinkId) << i;
            EXPECT_EQ(got[i].s0, want[i].s0) << i;
            EXPECT_EQ(got[i].s1, want[i].s1) << i;
            for (int c = 0; c < 3; c++) {
                EXPECT_EQ(got[i].Min[c], want[i].Min[c]) << i;
                EXPECT_EQ(got[i].Max[c], want[i].Max[c]) << i;
            }
        }
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(a->BBox[i], f->BBox[i]) << i;
        EXPECT_EQ(RoadGetLookupBoxCount(a), RoadGetLookupBoxCount(f));
        for (int l = 0; l < a->Links.nSlots; l++) {   /* the lines' own boxes */
            ASSERT_EQ(a->Links.Slots[l] == nullptr, f->Links.Slots[l] == nullptr) << l;
            if (a->Links.Slots[l] == nullptr)
                continue;
            const tRoadRefLine& x = a->Links.Slots[l]->RefLine;
            const tRoadRefLine& y = f->Links.Slots[l]->RefLine;
            ASSERT_EQ(x.nBoxes, y.nBoxes) << l;
            for (int k = 0; k < x.nBoxes; k++) {
                EXPECT_EQ(x.Boxes[k].s1, y.Boxes[k].s1) << l;
                for (int c = 0; c < 3; c++) {
                    EXPECT_EQ(x.Boxes[k].Min[c], y.Boxes[k].Min[c]) << l;
                    EXPECT_EQ(x.Boxes[k].Max[c], y.Boxes[k].Max[c]) << l;
                }
            }
        }
        const auto sameBox = [](const BoxRow& x, const BoxRow& y) {
            return x.s1 == y.s1 && x.Min[1] == y.Min[1] && x.Max[2] == y.Max[2];
        };
        const bool same =
            got.size() == before.size() && std::equal(got.begin(), got.end(), before.begin(), sameBox);
        EXPECT_EQ(same, change == Nothing);   // a change shows in the boxes
        EXPECT_EQ(treeShape(a), treeShape(f));
    }
}
