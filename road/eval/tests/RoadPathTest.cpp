// Paths: lane paths made with their lanes, the width condition, lane-change connection paths
// with their cubic, the conversions between path s and reference-line s and the distance
// classification, and the connection paths of a T-junction.
#include "road/eval/roadPath.h"

#include "road/core/roadRefConv.h"
#include "road/core/roadUpd.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/tests/roadConnectTestUtil.h"
#include "road/geometry/tests/roadGeomTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using roadtest::RoadPtr;

/* A straight link of `len` m with one lane a side of the given width. */
struct PathRoad {
    // road is declared before r because members are initialised in declaration order and r takes
    // its pointer from road; swapping them would read an unset pointer.
    RoadPtr road{RoadNew()};
    tRoad* r = road.get();
    roadeval::BuiltLink link;

    // The link is built in the constructor but not updated, so each user runs RoadBuilderUpdate
    // before checking calculated values.
    explicit PathRoad(double len = 100, double width = 3.5)
    {
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, len)};
        spec.laneWidth = width;
        spec.margin = 1;
        link = roadeval::addLink(r, spec);
    }
    // Side 0 is the left lane and side 1 the right one. The id is read from the lane on every
    // call, so it follows later changes to the lane.
    int lanePath(int side) const
    {
        int type = -1;
        return static_cast<tRoadLane*>(roadObjGetData(r, link.LaneId[side], &type))->LanePathId;
    }
};

TEST(RoadLanePath, EveryDrivingLaneGetsOneAndAddingAgainOnlySetsParameters)
{
    PathRoad p;
    ASSERT_GE(p.link.ObjId, 0);
    // The path ids are read only after this update, and no lane path has been added by hand before
    // it.
    ASSERT_EQ(RoadBuilderUpdate(p.r, MAX_PHASES), 0);
    const int right = p.lanePath(1), left = p.lanePath(0);
    ASSERT_GE(right, 0);
    ASSERT_GE(left, 0);
    EXPECT_EQ(RoadGetObjectType(p.r, right), OT_LanePath);
    EXPECT_EQ(p.r->LanePaths.n, 2);   // the roadside lanes have none
    EXPECT_EQ(RoadAddLanePathWithId(p.r, p.link.RoadsideId[0], nullptr, -1), -1);

    // Right-hand traffic: the right lane runs along the line, the left one against it.
    const tRoadLanePath* lr = roadLanePathOf(p.r, right);
    const tRoadLanePath* ll = roadLanePathOf(p.r, left);
    EXPECT_EQ(lr->Path.Dir, 1);
    EXPECT_EQ(ll->Path.Dir, -1);
    // The left path covers the same 100 m from the far end, so its sStart is greater than its
    // sEnd, while its start point lies at x 100 and heads towards -x.
    EXPECT_NEAR(ll->sStart, 100, 1e-9);
    EXPECT_NEAR(ll->sEnd, 0, 1e-9);
    EXPECT_NEAR(lr->Path.Length, 100, 1e-9);
    EXPECT_TRUE(roadObjIsValid(p.r, right));
    // Half the 3.5 m lane width, negative because the right lane lies on the negative side of the
    // line.
    EXPECT_NEAR(lr->Path.StartPoint[1], -1.75, 1e-9);
    EXPECT_NEAR(ll->Path.StartPoint[0], 100, 1e-9);
    EXPECT_NEAR(ll->Path.StartDir[0], -1, 1e-9);

    const tRoadLanePathParam prm = {{1, 2, 3}, 2.5};
    // The lane already has a path, so its existing id comes back. lr still points to that same
    // path and shows the new parameters without another lookup.
    EXPECT_EQ(RoadAddLanePathWithId(p.r, p.link.LaneId[1], &prm, -1), right);
    EXPECT_EQ(lr->Path.Param[2], 3);
    EXPECT_EQ(lr->Threshold, 2.5);
    // Asking for a specific id other than the one the lane's path already has is refused, and the
    // count stays at 2.
    EXPECT_EQ(RoadAddLanePathWithId(p.r, p.link.LaneId[1], &prm, right + 100), -1);
    EXPECT_EQ(p.r->LanePaths.n, 2);
}

/* A new lane path takes the first empty slot of the road's table: after deletions the lowest
 * freed one, else the next after the used ones. */
TEST(RoadLanePath, ANewLanePathTakesTheFirstEmptySlot)
{
    RoadPtr road(RoadNew());
    tRoad* r = road.get();
    // Filled as left, right for each link, so lanes[2 * k] and lanes[2 * k + 1] belong to link k,
    // six lanes in all.
    std::vector<int> lanes;
    for (int k = 0; k < 3; ++k) {
        roadeval::LinkSpec spec;
        spec.y0 = 50.0 * k;
        spec.segs = {roadeval::segment(ST_Straight, 100)};
        const roadeval::BuiltLink link = roadeval::addLink(r, spec);
        ASSERT_GE(link.ObjId, 0);
        lanes.push_back(link.LaneId[0]);
        lanes.push_back(link.LaneId[1]);
    }
    // Goes through the lane's current LanePathId each time, because deleting and adding again
    // changes which path the lane has. It gives -1 when there is no such path.
    const auto slotOf = [&](int lane) {
        int type = -1;
        const tRoadLanePath* lp = roadLanePathOf(r, static_cast<tRoadLane*>(roadObjGetData(r, lane, &type))->LanePathId);
        return lp != nullptr ? lp->Slot : -1;
    };
    for (size_t k = 0; k < lanes.size(); ++k) {
        ASSERT_GE(RoadAddLanePathWithId(r, lanes[k], nullptr, -1), 0);
        EXPECT_EQ(slotOf(lanes[k]), static_cast<int>(k));
    }
    int type = -1;
    // Deleted out of slot order, so that reuse by lowest slot can be told apart from reuse by time
    // of deletion: the first freed slot is 4, the last 2, the lowest 1.
    for (int k : {4, 1, 2}) {
        auto* lane = static_cast<tRoadLane*>(roadObjGetData(r, lanes[k], &type));
        roadDeleteLanePath(r, lane->LanePathId);
        // The test clears the id itself, so that the lane no longer refers to the deleted path
        // when a new one is added for it.
        lane->LanePathId = -1;
    }
    // Pairs of lane index and expected slot. Lane 2 is added first and gets slot 1, which lane 1
    // used to hold; lane 4 then gets 2 and lane 1 is left with 4. A lane has no claim to its
    // former slot.
    for (auto [k, slot] : {std::pair{2, 1}, {4, 2}, {1, 4}}) {
        ASSERT_GE(RoadAddLanePathWithId(r, lanes[k], nullptr, -1), 0);
        EXPECT_EQ(slotOf(lanes[k]), slot) << "lane " << k;
    }
    EXPECT_EQ(r->LanePaths.n, 6);
}

TEST(RoadLanePath, ThresholdsAndSensesByLaneType)
{
    // An atLeast of 1 means the condition holds where the width reaches the threshold, so -1.0
    // with 1 is met by any real width. The negative type -3 gives the same pair as types 1 and 17.
    struct {
        int type;
        double threshold;
        int atLeast;
    } const cases[] = {{0, 2.0, 1}, {1, -1.0, 1}, {4, 0.25, 0}, {5, -1.0, 0}, {12, 0.25, 0},
                       {16, 2.0, 1}, {17, -1.0, 1}, {-3, -1.0, 1}};
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a call that fails to write it is caught.
        int atLeast = -1;
        EXPECT_EQ(roadLanePathThreshold(c.type, &atLeast), c.threshold) << c.type;
        EXPECT_EQ(atLeast, c.atLeast) << c.type;
    }
}

TEST(RoadLanePath, WidthConditionStartStateAndToggles)
{
    // A 3 m lane meets its default threshold from the start and never crosses it, hence state 1
    // and no toggles.
    PathRoad p(100, 3.0);
    ASSERT_EQ(RoadBuilderUpdate(p.r, MAX_PHASES), 0);
    const int id = p.lanePath(1);
    const tRoadLanePath* lp = roadLanePathOf(p.r, id);
    EXPECT_EQ(lp->Path.StartState, 1);
    EXPECT_EQ(lp->Path.nToggles, 0);
    // The threshold of 3.5 is now above the constant 3 m width, so the condition fails along the
    // whole path: state 0, still without toggles.
    const tRoadLanePathParam wide = {{10, 0.1, 0.1}, 3.5};
    RoadAddLanePathWithId(p.r, p.link.LaneId[1], &wide, -1);
    // Marks the path so that the next update works out its state again with the new threshold.
    roadUpdMarkObj(p.r, id);
    ASSERT_EQ(RoadBuilderUpdate(p.r, MAX_PHASES), 0);
    EXPECT_EQ(lp->Path.StartState, 0);
    EXPECT_EQ(lp->Path.nToggles, 0);

    // A lane widening from 1 m to 3 m over 10 m reaches 2 m half-way.
    PathRoad g(10, 1.0);
    // The width is 1 + 0.2 * s, which equals 2 at s 5. The path therefore starts in state 0 and
    // has its single toggle there.
    tRoadLaneParam lane = {{1.0, 3.0}, 0, 0, {0, 0, 0}, 1, nullptr};
    ASSERT_EQ(RoadSetLane(g.r, g.link.LaneId[1], &lane), 0);
    ASSERT_EQ(RoadBuilderUpdate(g.r, MAX_PHASES), 0);
    const tRoadLanePath* gp = roadLanePathOf(g.r, g.lanePath(1));
    EXPECT_EQ(gp->Path.StartState, 0);
    ASSERT_EQ(gp->Path.nToggles, 1);
    EXPECT_NEAR(gp->Path.Toggles[0], 5.0, 1e-9);
}

TEST(RoadPathConversion, PathSAndReferenceLineS)
{
    PathRoad p;
    ASSERT_EQ(RoadBuilderUpdate(p.r, MAX_PHASES), 0);
    const int id = p.lanePath(0);
    tRoadLanePath* lp = roadLanePathOf(p.r, id);
    double s = 0;
    // The path is set by hand to run from s 50 down to s 20. No update follows in this test, so
    // these values stay in force for the conversions.
    lp->sStart = 50;
    lp->sEnd = 20;
    lp->Path.Length = lp->Path.Extent = 30;
    // The fourth argument picks the end to measure from: 0 gives 50 - 5 = 45, 1 gives 20 + 5 = 25.
    // A distance of 31 on a 30 m path and an end of 2 are both rejected with -1.
    ASSERT_EQ(roadPathSToRefS(p.r, id, 5, 0, &s), 0);
    EXPECT_NEAR(s, 45, 1e-12);
    ASSERT_EQ(roadPathSToRefS(p.r, id, 5, 1, &s), 0);
    EXPECT_NEAR(s, 25, 1e-12);
    EXPECT_EQ(roadPathSToRefS(p.r, id, 31, 0, &s), -1);
    EXPECT_EQ(roadPathSToRefS(p.r, id, 5, 2, &s), -1);
    ASSERT_EQ(roadPathRefSToS(p.r, id, 45, &s), 0);
    EXPECT_NEAR(s, 5, 1e-12);

    // Positions of objects measured along the path.
    lp->sStart = 80;
    lp->Path.Length = lp->Path.Extent = 60;
    const tRoadObj* rl = roadObjEntry(p.r, p.link.RefLineId);
    EXPECT_NEAR(roadObjCalcRefS(p.r, OT_MarkerDrvSpeed, rl, id, 10, 0, 0, 0), 70, 1e-12);
}

TEST(RoadPathConversion, DistanceClassification)
{
    // Mode 1 chooses the end itself: 0.3 and 99.8 are within 0.5 of an end and become distance 0
    // from it, while 40 stays measured from the start. Mode 0 keeps the given end, so 40 from the
    // end of 100 is 60, and 99.8 from the start snaps to 100. A position well outside the range or
    // an end of 2 gives -1.
    struct {
        double x;
        int mode, refIn;
        int rc, refOut;
        double s;
    } const cases[] = {
        {0.3, 1, 0, 0, 0, 0},     {99.8, 1, 0, 0, 1, 0},   {40, 1, 0, 0, 0, 40},
        {40, 0, 1, 0, 1, 60},     {99.8, 0, 0, 0, 0, 100}, {-5, 0, 0, -1, 0, 0},
        {40, 0, 2, -1, 2, 0},
    };
    for (const auto& c : cases) {
        int ref = c.refIn;
        // No case expects -7, so a successful call that leaves s unwritten fails the check.
        double s = -7;
        const int rc = roadPathDistInfo(c.x, 0, 100, 100, 0.5, 1, c.mode, &ref, &s);
        EXPECT_EQ(rc, c.rc) << c.x << " mode " << c.mode;
        // The outputs are compared only on success; refOut and s in the -1 rows are not checked.
        if (rc == 0) {
            EXPECT_EQ(ref, c.refOut) << c.x;
            EXPECT_NEAR(s, c.s, 1e-12) << c.x;
        }
    }
}

/* Two lanes a side: lane-change paths between the left lanes, which run against the line. */
struct LaneChange : ::testing::Test, PathRoad {
    // Path ids, not lane ids. googletest builds a new fixture for every test, so each one starts
    // with its own road and SetUp fills these again.
    int inner = -1, outer = -1;
    void SetUp() override
    {
        const tRoadLaneParam lane = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
        ASSERT_GE(RoadAddLane(r, link.LaneSectionId, 0, &lane, link.RoadsideId[0]), 0);
        ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
        int type = -1;
        // Index 0 on the left side is the lane next to the line, centred at 1.75, and index 1 is
        // the one added above, centred at 5.25.
        const auto* ls =
            static_cast<tRoadLaneSection*>(roadObjGetData(r, link.LaneSectionId, &type));
        inner = ls->Lanes[0][0]->LanePathId;
        outer = ls->Lanes[0][1]->LanePathId;
        ASSERT_GE(outer, 0);
    }
    // The connection leaves the inner path at off0 and joins the outer one at off1. Both run from
    // s 100 to s 0, so an offset from the start means s = 100 - offset.
    int add(double off0, double off1, int ref1 = 0)
    {
        const tRoadConPathParam cp = {off0, off1, 1.0, -1, -1, 0, ref1, inner, outer, 31};
        return RoadAddConPathWithId(r, link.ObjId, 0, &cp, -1, -1);
    }
};

TEST_F(LaneChange, OffsetsAreKeptInsideThePathsAndReuseComparesTheGivenOffsets)
{
    // Counted beforehand, so the check shows that the adjustment adds exactly one message.
    const int before = r->nMsgs;
    const int a = add(0.2, 10);
    ASSERT_GE(a, 0);
    EXPECT_EQ(roadConPathOf(r, a)->StartOffset, 0.5);
    EXPECT_EQ(r->nMsgs, before + 1);
    EXPECT_EQ(std::string(r->Msgs[r->nMsgs - 1].Text),
              "Adding connection path - start offset adjusted from '0.2' to '0.5'");
    EXPECT_NE(add(0.2, 10), a);   // compared before the adjustment
    // These offsets need no adjustment, so the stored values equal the requested ones and the
    // second call finds the same path.
    const int b = add(5, 10);
    EXPECT_EQ(add(5, 10), b);
}

TEST_F(LaneChange, BackwardPathGetsItsCubicAndOneOfNoLengthStaysInvalid)
{
    // From s 20 on the inner lane to s 10 on the outer one.
    const int id = add(80, 90);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    tRoadConPath* cp = roadConPathOf(r, id);
    ASSERT_TRUE(roadObjIsValid(r, id));
    EXPECT_EQ(cp->Path.Dir, -1);
    // The cubic is kept in rising reference-line s, so s0 is the path's end and s1 its start,
    // although the path itself runs from 20 to 10.
    EXPECT_NEAR(cp->Cubic->s0, 10, 1e-9);
    EXPECT_NEAR(cp->Cubic->s1, 20, 1e-9);
    EXPECT_NEAR(cp->Path.Length, 10, 1e-9);
    const double* c = cp->Cubic->c;
    EXPECT_NEAR(c[0], 5.25, 1e-9);   // the outer lane's centre at s 10
    // The polynomial takes the distance from s0, so 10 here is s 20, where it must meet the inner
    // lane's centre.
    EXPECT_NEAR(((c[3] * 10 + c[2]) * 10 + c[1]) * 10 + c[0], 1.75, 1e-9);
    double t = 0, slope = 0;
    // Takes reference-line s, not path s. At 15, half-way along the cubic, the offset is the mean
    // of its ends: (5.25 + 1.75) / 2 = 3.5.
    ASSERT_EQ(roadPathGetLateralT(r, id, 15, nullptr, &t, &slope), 0);
    EXPECT_NEAR(t, 3.5, 1e-9);

    // From its start the path runs backwards from the end of its cubic.
    double xy[2], dir[2];
    ASSERT_EQ(roadPathPointAt(r, id, 0, 0, xy, dir, &t, &slope), 0);
    EXPECT_NEAR(xy[0], 20, 1e-9);
    EXPECT_NEAR(xy[1], 1.75, 1e-9);
    EXPECT_NEAR(dir[0], -1, 1e-9);
    ASSERT_EQ(roadPathPointAt(r, id, 0, 1, xy, dir, &t, &slope), 0);
    EXPECT_NEAR(xy[0], 10, 1e-9);
    EXPECT_NEAR(xy[1], 5.25, 1e-9);

    // The same s at both ends leaves no stretch for the cubic.
    cp->EndOffset = 80;
    // EndOffset was written directly, so the path has to be marked for the update to see the
    // change. Both offsets now give s 20.
    roadUpdMarkObj(r, id);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    EXPECT_FALSE(roadObjIsValid(r, id));
    // A stretch of zero length must not leave infinity or NaN from a division in the coefficients.
    EXPECT_TRUE(std::isfinite(cp->Cubic->c[3]));
    EXPECT_TRUE(roadtest::hasMsg(r, "failed to update connection path " + std::to_string(id) +
                              " - set invalid due to beeing unable to calculate s coordinates "
                              "on reference line"));
}

/* Three links of one lane a side run out of a junction with arms at 0, 90 and 180 degrees. */
TEST(RoadJunctionConPaths, TJunctionJoinsEveryOrderedPairOfArms)
{
    roadtest::ConnectRoad c;
    tRoad* r = c.r;
    const int j = c.junction(0, 0, 0);
    int arms[3];
    for (int i = 0; i < 3; ++i)
        arms[i] = c.arm(j, 90.0 * i);
    for (int i = 0; i < 3; ++i) {
        roadeval::LinkSpec spec;
        spec.headingDeg = 90.0 * i;
        spec.segs = {roadeval::segment(ST_Straight, 60)};
        const roadeval::BuiltLink l = roadeval::addLink(r, spec);
        ASSERT_GE(l.ObjId, 0);
        ASSERT_EQ(RoadConnectLinkToJunctionArm(r, arms[i], l.ObjId, 0, 0), 0);
    }
    // Runs before the connection paths are made, so that the links' lane paths are up to date; the
    // second update then calculates the new connection paths.
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    roadJunctionAutoConPaths(r, j);
    ASSERT_EQ(RoadBuilderUpdate(r, MAX_PHASES), 0);
    // Three links with two driving lanes each; connection paths are not counted in this table.
    EXPECT_EQ(r->LanePaths.n, 6);
    const tRoadJunction* jr = c.junc(j);
    // Each of the 3 arms leads to the 2 others, giving 3 * 2 = 6 with no path turning back into
    // its own link.
    EXPECT_EQ(jr->nConPaths, 6);
    // The slot table can have empty entries marked -1, so the loop runs over nConPathSlots rather
    // than the number of paths.
    for (int k = 0; k < jr->nConPathSlots; ++k) {
        if (jr->ConPaths[k] == -1)
            continue;
        const tRoadConPath* cp = roadConPathOf(r, jr->ConPaths[k]);
        // Each joins a lane running into the junction to one of another link running out.
        EXPECT_NE(roadPathGetBaseLink(r, cp->StartPathId, nullptr),
                  roadPathGetBaseLink(r, cp->EndPathId, nullptr));
        EXPECT_EQ(cp->Path.AttrBits, 31);
    }
}

} // namespace
