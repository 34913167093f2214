// The builder finish through the interface: the empty road, the repeated finish, link lookup
// boxes, the header box, and the quadtree against a brute-force scan.
#include "road/geometry/roadFinish.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <random>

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

} // namespace
