/* Road completion: junctions at link ends that meet, junction heights, split and fork kinds. */
#include "road/geometry/roadComplete.h"
#include "road/geometry/tests/roadConnectTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace roadtest;

namespace {

/* A straight link of length 50 leaving (x, y) at `angle` degrees, so its node 0 lies there. */
int linkFrom(ConnectRoad& t, double x, double y, double angle, double z = 0)
{
    // std::cos and std::sin take radians. An angle of 40 becomes about 0.698, and the far node
    // lands at (x + 38.3, y + 32.1).
    const double a = angle * M_PI / 180;
    return t.straightLink(x, y, x + 50 * std::cos(a), y + 50 * std::sin(a), z);
}

// Collects the angles in the order in which roadJunctionForEachArm visits the ring. The caller
// compares them position by position, so they must not be sorted here.
std::vector<double> ringAngles(const tRoadJunction* j)
{
    std::vector<double> out;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) { out.push_back(a->Angle); });
    return out;
}

// Slots can be empty, so the scan returns the first occupied one, or null for a road without
// junctions. With several junctions it would pick the lowest slot, so it suits roads that are
// expected to have one.
tRoadJunction* onlyJunction(const tRoad* r)
{
    for (int i = 0; i < r->Junctions.nSlots; ++i)
        if (r->Junctions.Slots[i] != nullptr)
            return r->Junctions.Slots[i];
    return nullptr;
}

} // namespace

// Link a ends at x = 100 and b starts at 100 + gap, dz higher. A gap of 0.2 joins, 0.3 does not,
// and a height difference of 60 keeps apart two ends that coincide in plan.
TEST(RoadComplete, LinkEndsJoinOnlyWhenCloseInPlanAndHeight)
{
    struct Case {
        double gap, dz;
        int    junctions;
    };
    for (const Case c : {Case{0.2, 0, 1}, Case{0.3, 0, 0}, Case{0.0, 60, 0}}) {
        // The sums 0.2, 0.3 and 60 differ, so the trace tells which case failed.
        SCOPED_TRACE(c.gap + c.dz);
        ConnectRoad t;
        const int a = t.straightLink(0, 0, 100, 0);
        const int b = t.straightLink(100 + c.gap, 0, 200, 0, c.dz);
        ASSERT_EQ(RoadBuilderFinish(t.r), 0);
        // Taken after the finish and before the completion: RoadComplete has to hand the road back
        // with these same bits and still finished.
        const unsigned flags = t.r->StateFlags;

        RoadComplete(t.r, RCO_LinkEndJunctions);
        EXPECT_EQ(RoadGetJunctionCount(t.r), c.junctions);
        EXPECT_EQ(t.r->StateFlags, flags);
        EXPECT_NE(t.r->Finished, 0);
        if (c.junctions == 0)
            continue;
        const tRoadJunction* j = onlyJunction(t.r);
        ASSERT_NE(j, nullptr);
        ASSERT_EQ(j->nArms, 2);
        EXPECT_NE(j->MainArm[0], j->MainArm[1]);
        EXPECT_EQ(linkRec(t.r, a)->End[1].JuncObjId, j->ObjId);
        EXPECT_EQ(linkRec(t.r, b)->End[0].JuncObjId, j->ObjId);
        EXPECT_EQ(j->Friction, 1.0);
        // a's end looks back at 180 degrees and b's start along 0, so the centre is x = 100.2 and
        // not the midpoint 100.1.
        EXPECT_DOUBLE_EQ(j->x, 100 + c.gap);   /* the end of the smallest angle: b's start */
        /* The far ends stay open and a second run makes nothing new. */
        EXPECT_LT(linkRec(t.r, a)->End[0].Junc, 0);
        RoadComplete(t.r, RCO_All);   /* also sets and ends the rebuild flag */
        EXPECT_EQ(RoadGetJunctionCount(t.r), 1);
        EXPECT_EQ(t.r->StateFlags, flags);
        EXPECT_NE(t.r->Finished, 0);
    }
}

TEST(RoadComplete, NineEndsAtOnePointGiveEightArms)
{
    ConnectRoad t;
    std::vector<int> links;
    // The directions run 0, 40, ... 320. No two ends share one, so the count of eight below comes
    // from the limit on arms and not from equal angles.
    for (int i = 0; i < 9; ++i)
        links.push_back(linkFrom(t, 0, 0, i * 40.0));
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, RCO_LinkEndJunctions);
    ASSERT_EQ(RoadGetJunctionCount(t.r), 1);
    EXPECT_EQ(onlyJunction(t.r)->nArms, 8);
    EXPECT_LT(linkRec(t.r, links[8])->End[0].Junc, 0);   /* the ninth in table order is left */
}

TEST(RoadComplete, MainPairIsTheEndsClosestToOppositeInWholeDegrees)
{
    /* Deviation 3.7 is held as 3, so the later pair with 3.3 does not replace it. */
    ConnectRoad t;
    // Deviations from 180: 0 with 183.7 gives 3.7, 0 with 193.3 gives 13.3, 10 with 183.7 gives
    // 6.3 and 10 with 193.3 gives 3.3. Cut to whole degrees, the first and the last both hold 3,
    // and the pair found first stays.
    for (double a : {0.0, 10.0, 183.7, 193.3})
        linkFrom(t, 0, 0, a);
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, RCO_LinkEndJunctions);
    const tRoadJunction* j = onlyJunction(t.r);
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(j->nArms, 4);
    EXPECT_NEAR(j->MainArm[0]->Angle, 0.0, 1e-9);
    EXPECT_NEAR(j->MainArm[1]->Angle, 183.7, 1e-9);
}

TEST(RoadComplete, ClosedLoopMeetsItself)
{
    ConnectRoad t;
    tRoadLinkParam p = linkParam(0, 0, 0, 0, 0);
    const int loop = RoadAddLink(t.r, &p);
    // A full left turn of radius 50 brings the line back to the origin, so node 0 and node 1 of
    // the same link meet there and give the junction both its arms.
    tRoadSegmentParam seg = segParam(ST_TurnLeft, 50, 360);
    ASSERT_GE(RoadAddSegment(t.r, refLineId(t.r, loop), &seg, -1, -1, -1), 0);
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, RCO_LinkEndJunctions);
    ASSERT_EQ(RoadGetJunctionCount(t.r), 1);
    const tRoadLink* L = linkRec(t.r, loop);
    EXPECT_EQ(onlyJunction(t.r)->nArms, 2);
    EXPECT_GE(L->End[0].Junc, 0);
    EXPECT_EQ(L->End[0].JuncObjId, L->End[1].JuncObjId);
}

TEST(RoadComplete, JunctionHeightTakenByEndNodeWithinThreeMetres)
{
    // The limit is strict: a first node at s = 2.9 takes the junction's height 5.0, one at 3.0
    // keeps its own 1.0. The second node, at s = 50, stays at 1.0 in both cases.
    for (const double s0 : {2.9, 3.0}) {
        SCOPED_TRACE(s0);
        ConnectRoad t;
        const int junc = t.junction(0, 0, 5.0);
        const int arm = t.arm(junc, 0);
        t.arm(junc, 180);
        const int link = t.straightLink(0, 0, 100, 0);
        tRoadNodeParam nodes[2] = {{s0, 1.0, 0.0, -999, -999, 0, 0},
                                   {50, 1.0, 0.0, -999, -999, 0, 0}};
        tRoadZProfileParam zp = {2, nodes, 1, 0};
        ASSERT_GE(RoadAddZProfile(t.r, link, OT_ElevProfile, &zp), 0);
        /* -92: the link starts 5 m below the junction; the connection stays. */
        const int rc = RoadConnectLinkToJunctionArm(t.r, arm, link, 0, 0);
        ASSERT_TRUE(rc == 0 || rc == -92) << rc;
        ASSERT_EQ(RoadBuilderFinish(t.r), 0);

        RoadComplete(t.r, RCO_JunctionHeights);
        tRoadZProfileParam out = {};
        ASSERT_EQ(RoadGetZProfile(t.r, RoadGetZProfileObjId(t.r, link, OT_ElevProfile), &out), 2);
        EXPECT_DOUBLE_EQ(out.Nodes[0].Value, s0 < 3.0 ? 5.0 : 1.0);
        EXPECT_EQ(out.Nodes[0].Slope, s0 < 3.0 ? -999.0 : 0.0);
        EXPECT_DOUBLE_EQ(out.Nodes[1].Value, 1.0);
        // RoadGetZProfile filled out.Nodes with an array that the caller has to free, here once
        // per pass of the loop.
        std::free(out.Nodes);
    }
}

TEST(RoadComplete, ClassifiesSplitAndForkJunctions)
{
    struct Case {
        std::vector<double> arms;     /* added in this order; the ring sorts them by angle */
        // For JK_General the test asks just that the kind is neither straight nor fork; the other
        // two kinds are compared exactly.
        int                 kind;
        std::vector<double> after;    /* ring order after classification */
    };
    const Case cases[] = {
        {{0, 175, 10}, JK_Straight, {180, 0, 0}},     /* 175 opposite, 10 aligned with 0 */
        {{0, 160, 200}, JK_Fork, {0, 180, 180}},      /* 160 and 200 leave together */
        {{0, 100, 200}, JK_General, {0, 100, 200}},
        {{0, 90, 180, 270}, JK_General, {0, 90, 180, 270}},   /* a plain crossing */
        /* Main road 5 - 185; both branches take the direction of the main arm at 185. */
        {{0, 5, 178, 185}, JK_Straight, {5, 185, 185, 185}},
    };
    for (const Case& c : cases) {
        // Arm count times 1000 plus the second angle: 3175, 3160, 3100, 4090 and 4005, a different
        // number for each case.
        SCOPED_TRACE(c.arms.size() * 1000 + c.arms[1]);
        ConnectRoad t;
        const int junc = t.junction(0, 0);
        for (double a : c.arms)
            ASSERT_GE(t.arm(junc, a), 0);
        tRoadJunction* j = t.junc(junc);
        // Classification happens once per junction, so the junction must start out unclassified
        // for the pass to work on it.
        j->Kind = JK_Unclassified;
        RoadBuilderFinish(t.r);

        RoadComplete(t.r, RCO_JunctionKinds);
        if (c.kind == JK_General)   /* left alone: neither split nor fork */
            EXPECT_TRUE(j->Kind != JK_Straight && j->Kind != JK_Fork) << j->Kind;
        else
            EXPECT_EQ(j->Kind, c.kind);
        const std::vector<double> got = ringAngles(j);
        ASSERT_EQ(got.size(), c.after.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.after[i], 1e-9) << i;
        if (c.kind == JK_General)
            continue;
        ASSERT_NE(j->MainArm[0], nullptr);
        ASSERT_NE(j->MainArm[1], nullptr);
        // A fork's main arms end up with one shared angle, 180 and 180 in the table, while those
        // of a split lie opposite each other, as 5 and 185 do.
        if (c.kind == JK_Fork)
            EXPECT_EQ(j->MainArm[0]->Angle, j->MainArm[1]->Angle);
        else
            EXPECT_NEAR(std::fabs(j->MainArm[0]->Angle - j->MainArm[1]->Angle), 180, 1e-9);
        roadJunctionForEachArm(j, [](tRoadJunctionArm* a) {
            EXPECT_EQ(a->Dist, 0.0);
            EXPECT_EQ(a->DistKind, AD_Length);
        });
        /* Classified once: a second run keeps everything but resets arm lengths. */
        RoadComplete(t.r, RCO_JunctionKinds);
        EXPECT_EQ(j->Kind, c.kind);
    }
}

TEST(RoadComplete, PickMainArmBySpeedTypeThenLaneCount)
{
    ConnectRoad t;
    // 170 and 190 both lie 10 degrees off the direction opposite to 0, so the angles favour
    // neither y nor z.
    const int junc = t.junction(0, 0);
    const int ax = t.arm(junc, 0), ay = t.arm(junc, 170), az = t.arm(junc, 190);
    const int lx = linkFrom(t, 0, 0, 0), ly = linkFrom(t, 0, 0, 170), lz = linkFrom(t, 0, 0, 190);
    ASSERT_GE(RoadConnectLinkToJunctionArm(t.r, ax, lx, 0, 0), 0);
    ASSERT_GE(RoadConnectLinkToJunctionArm(t.r, ay, ly, 0, 0), 0);
    ASSERT_GE(RoadConnectLinkToJunctionArm(t.r, az, lz, 0, 0), 0);
    tRoadJunctionArm *x = t.armRec(ax), *y = t.armRec(ay), *z = t.armRec(az);
    /* Equal speed types and lane counts: y. */
    EXPECT_EQ(roadJunctionPickMainArm(t.r, x, y, z), y);
    // Now x and z share speed type 2 and y does not, so z wins although y is the answer when the
    // arms are equal.
    linkRec(t.r, lx)->SpeedType = 2;
    linkRec(t.r, lz)->SpeedType = 2;
    EXPECT_EQ(roadJunctionPickMainArm(t.r, x, y, z), z);
    linkRec(t.r, ly)->SpeedType = 2;   /* both match again: lane counts decide, equal: y */
    EXPECT_EQ(roadJunctionPickMainArm(t.r, x, y, z), y);
}

TEST(RoadComplete, NullRoadOrNoOptionsDoNothing)
{
    RoadComplete(nullptr, RCO_All);
    ConnectRoad t;
    t.straightLink(0, 0, 100, 0);
    // The links touch at (100, 0), close enough to be joined under RCO_LinkEndJunctions, so a
    // count of 0 shows that the options held it back.
    t.straightLink(100, 0, 200, 0);
    ASSERT_EQ(RoadBuilderFinish(t.r), 0);
    RoadComplete(t.r, 0);
    // As a bit mask -1 has all bits set, yet it must not act like RCO_All.
    RoadComplete(t.r, -1);
    EXPECT_EQ(RoadGetJunctionCount(t.r), 0);
}
