/* The object-by-lane evaluation on a straight road built in code: three lanes each way, cars
 * standing on the lane paths, the evaluation's lanes, distances and lists checked against the
 * cars' boxes. */
#include "sensors/ObjByLane.h"

#include "road/eval/tests/roadEvalTestUtil.h"
#include "traffic/tests/trafficRunFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using trftest::TrafficRun;

// Fixture that builds its own road and puts it into Env.Road in place of the demo road for the
// length of a test. A test places cars with carOn, starts and runs the traffic, makes the handle
// and then calls eval, which fills out. Changing that order changes what the handle sees: the
// lists are sized in makeHandle and the cars are read during the evaluation.
class ObjByLaneRun : public TrafficRun {
protected:
    roadtest::RoadPtr own{RoadNew()};
    // The road and route that the base fixture had set up; TearDown puts them back before the base
    // class tears down.
    tRoad* demo = nullptr;
    int demoRoute = -1;
    int laneL[3] = {}, laneR[3] = {};   /* from the reference line outwards */
    int pathL[3] = {}, pathR[3] = {};
    tObjByLaneHandle* h = nullptr;
    tInfo* vhcl = nullptr;
    // Backing store for every ObjF and ObjR pointer in out. Resizing it moves the memory, so
    // makeHandle assigns it first and sets the pointers afterwards.
    std::vector<tObjByLaneObj> lists;
    tObjByLaneOut out{};
    // Sizes the handle's lists and the backing store alike, so a test that wants another value
    // sets it before makeHandle.
    int nObjMax = 4;

    void SetUp() override
    {
        TrafficRun::SetUp();
        tRoad* r = own.get();
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 600)};
        spec.margin = 2;
        const roadeval::BuiltLink link = roadeval::addLink(r, spec);
        ASSERT_GE(link.ObjId, 0);
        laneL[0] = link.LaneId[0];
        laneR[0] = link.LaneId[1];
        const tRoadLaneParam lp = {{3.5, 3.5}, 0, 0, {0, 0, 0}, 0, nullptr};
        // Index 0 on each side comes with the link itself; the two lanes added here lie further
        // out on the same lane section. With 3.5 m per lane the right side spans 10.5 m before the
        // margin begins.
        for (int k = 1; k < 3; ++k) {
            laneL[k] = RoadAddLane(r, link.LaneSectionId, 0, &lp, link.RoadsideId[0]);
            laneR[k] = RoadAddLane(r, link.LaneSectionId, 1, &lp, link.RoadsideId[1]);
            ASSERT_GE(laneL[k], 0);
            ASSERT_GE(laneR[k], 0);
        }
        // The builder has to be finished before the lane path ids are asked for below.
        ASSERT_EQ(RoadBuilderFinish(r), 0);
        for (int k = 0; k < 3; ++k) {
            pathL[k] = RoadGetLanePathObjId(r, laneL[k]);
            pathR[k] = RoadGetLanePathObjId(r, laneR[k]);
            ASSERT_GE(pathL[k], 0);
            ASSERT_GE(pathR[k], 0);
        }
        // The own road takes the place of the demo road, and the route id becomes -1, so the cars
        // are placed by lane path and not by route.
        demo = Env.Road;
        Env.Road = r;
        demoRoute = Env.Route.ObjId;
        Env.Route.ObjId = -1;
        // The candidate refresh depends on simulation time, so each test begins at zero.
        SimCore.Time = 0;
        /* the traffic keeps boundary points only for a vehicle with object-by-lane sensors */
        SimCore.VehicleInf = vhcl = InfoCreate();
        InfoSetString(vhcl, "Sensor.ObjByLane.N", "1");
    }
    void TearDown() override
    {
        // The handle and the traffic go first, while Env.Road still points to the road they worked
        // on. The road itself lives in own and is released after TearDown, with the fixture
        // object.
        ObjByLane_HandleDelete(h);
        Traffic_Cleanup();
        Env.Road = demo;
        Env.Route.ObjId = demoRoute;
        // The global pointer is cleared before the info it points to is destroyed.
        SimCore.VehicleInf = nullptr;
        InfoDestroy(vhcl);
        TrafficRun::TearDown();
    }
    /* a standing car on a lane path at path s */
    void carOn(int i, int path, double s)
    {
        // Writes the keys of traffic object i, so it has to run before start(), with i counting
        // from 0 without gaps. The s counts along the given path: on a left lane it runs against
        // the road, so s = 480 on the 600 m road lies at x = 120.
        obj(i, "Name", "P" + std::to_string(i));
        obj(i, "ObjectClass", "Car");
        obj(i, "DynPath", std::to_string(path));
        obj(i, "Init.Road", std::to_string(s) + " 0");
        obj(i, "Init.v", "0");
        // A single manoeuvre of 100 s at zero speed holds the car in place, far longer than the
        // tests run.
        obj(i, "Man.N", "1");
        obj(i, "Man.0.Limit", "t 100");
        obj(i, "Man.0.LongDyn", "v 0");
    }
    void makeHandle(const int32_t lanes[3] = nullptr)
    {
        // Default lane counts for left, centre and right; the same order of groups is used in
        // out.Lane and in the masks.
        static const int32_t three[3] = {3, 1, 3};
        // Starts non-zero so that the check for 0 below proves the call wrote it.
        int32_t err = 1;
        h = ObjByLane_HandleNew(&err);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(err, 0);
        const int32_t n[3] = {nObjMax, nObjMax, nObjMax};
        // Flags by lane type, nine in each array: on is set for types 0 and 5, over for all but
        // types 4 and 8.
        const int32_t on[9] = {1, 0, 0, 0, 0, 1, 0, 0, 0}, over[9] = {1, 1, 1, 1, 0, 1, 1, 1, 0};
        ASSERT_EQ(ObjByLane_HandleSetLanes(h, lanes ? lanes : three), 0);
        ASSERT_EQ(ObjByLane_SetnObjMax(h, n), 0);
        // 500 updates per second give the period of 2 ms that the refresh test steps around.
        ASSERT_EQ(ObjByLane_SetUpdRate(h, 500), 0);
        ASSERT_EQ(ObjByLane_SetUpdDist(h, 0.3), 0);
        ASSERT_EQ(ObjByLane_SetMinLaneWidth(h, 2), 0);
        ASSERT_EQ(ObjByLane_SetLaneWidthFac(h, 1.5), 0);
        ASSERT_EQ(ObjByLane_SetLaneTypes(h, on, over), 0);
        // Three groups of three lanes with a front and a rear list each: with nObjMax = 4 that is
        // 3 * 3 * 2 * 4 = 72 entries.
        lists.assign(3 * 3 * 2 * (size_t)nObjMax, tObjByLaneObj{});
        for (int g = 0; g < 3; ++g)
            for (int j = 0; j < 3; ++j) {
                // The front and rear lists of a lane lie next to each other. For g = 1, j = 0 and
                // nObjMax = 4 the front list starts at entry (3 * 2) * 4 = 24 and the rear list at
                // 28.
                out.Lane[g][j].ObjF = lists.data() + ((g * 3 + j) * 2) * (size_t)nObjMax;
                out.Lane[g][j].ObjR = out.Lane[g][j].ObjF + nObjMax;
            }
    }
    // Sets all inputs anew and evaluates once, so nothing carries over from an earlier call except
    // what the handle keeps itself. The point of interest is s along the path and t across it,
    // positive to the left. Returns the code of ObjByLane_Eval unchanged, since several tests
    // expect a failure.
    int eval(int path, double s, double t, const int32_t mask[3], double rear = -50, double front = 150)
    {
        int32_t fwd[10], bwd[10];
        // Entries of -1 mean no path. Here the driving path is the only one ahead, and none is
        // given behind.
        std::fill(fwd, fwd + 10, -1);
        std::fill(bwd, bwd + 10, -1);
        fwd[0] = path;
        const double poi[2] = {s, t};
        // The same range applies to all three groups, measured from the point: with s = 100 the
        // defaults cover road positions 50 to 250.
        const double rmin[3] = {rear, rear, rear}, rmax[3] = {front, front, front};
        ObjByLane_SetPOI(h, poi);
        ObjByLane_SetPathFwd(h, fwd);
        ObjByLane_SetPathBwd(h, bwd);
        ObjByLane_SetRanges(h, rmin, rmax);
        ObjByLane_SetLaneMask(h, mask);
        return ObjByLane_Eval(h, &out);
    }
    /* x of the rear and the front of an object's box */
    std::pair<double, double> xSpan(int i)
    {
        tTrafficObjEnvelope env{};
        env.ObjId = o(i).ObjId;
        EXPECT_EQ(Traffic_GetObjEnvelope(&env), 0);
        // Start values far outside the road, so the first point replaces both. The road runs along
        // x from 0, so for the lanes in road direction x can be compared directly with s.
        double lo = 1e9, hi = -1e9;
        for (int k = 0; k < env.nPnts; ++k) {
            lo = std::min(lo, env.Pnt[k].x);
            hi = std::max(hi, env.Pnt[k].x);
        }
        return {lo, hi};
    }
};

// Mask that asks for as many lanes as makeHandle sets up by default.
const int32_t kAll[3] = {3, 1, 3};

TEST_F(ObjByLaneRun, LanesAroundThePoi)
{
    // The evaluations need no car near the point: this one stands 90 m behind it, beyond the rear
    // range of 50 m.
    carOn(0, pathR[0], 10);
    start(1);
    run(2);
    makeHandle();
    struct {
        const char* what;
        int path;
        double t;
        // Expected lane counts to the left and right, the lane offset between path and point, and
        // the index into laneR of the lane the point stands on.
        int nL, nR, laneDiff, centreLane;
    } cases[] = {
        /* the outer right lane: nothing to the right; to the left the middle and inner right
         * lane and the first oncoming lane (type 0 may be driven on) */
        {"outer right lane", 2, 0, 3, 0, 0, 2},
        {"middle right lane", 1, 0, 3, 1, 0, 1},
        /* a POI one lane to the left of the driving path: the chains start on that lane */
        {"POI on the lane left of the path", 1, 3.5, 3, 2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eval(pathR[c.path], 100, c.t, kAll), 0);
        // The count to the left stops at the three lanes asked for: from the middle right lane
        // they are the inner right lane and the first two oncoming ones, and the third oncoming
        // lane is left out.
        EXPECT_EQ(out.nLanes[0], c.nL);
        EXPECT_EQ(out.nLanes[1], 1);
        EXPECT_EQ(out.nLanes[2], c.nR);
        EXPECT_EQ(out.LaneDiff, c.laneDiff);
        EXPECT_EQ(out.Lane[1][0].ObjID, laneR[c.centreLane]);
        EXPECT_EQ(out.Lane[1][0].InDrvDir, 1);
        EXPECT_NEAR(out.Lane[1][0].Width, 3.5, 1e-9);
        // An entry past the lane count holds -1 as id and type, so a reader can tell it from a
        // real lane without the count.
        if (c.nR == 0) {
            EXPECT_EQ(out.Lane[2][0].ObjID, -1);
            EXPECT_EQ(out.Lane[2][0].Type, -1);
        }
        /* the left neighbour lane lies 3.5 m to the left */
        EXPECT_NEAR(out.Lane[0][0].tPathOff, 3.5, 1e-9);
        if (c.nR > 0) {
            // To the right the offset is negative.
            EXPECT_NEAR(out.Lane[2][0].tPathOff, -3.5, 1e-9);
        }
    }
    /* the oncoming lane runs against the driving direction */
    ASSERT_EQ(eval(pathR[0], 100, 0, kAll), 0);
    EXPECT_EQ(out.Lane[0][0].ObjID, laneL[0]);
    EXPECT_EQ(out.Lane[0][0].InDrvDir, -1);
    // Front and rear lengths follow the driving direction even on the oncoming lane: from s = 100
    // on the 600 m road, 500 m lie ahead and 100 m behind.
    EXPECT_NEAR(out.Lane[0][0].LengthFront, 500, 1e-6);
    EXPECT_NEAR(out.Lane[1][0].LengthRear, 100, 1e-6);
}

TEST_F(ObjByLaneRun, NoLaneWantedClearsTheResult)
{
    carOn(0, pathR[1], 130);
    start(1);
    run(2);
    makeHandle();
    // A successful evaluation first, with one car 30 m ahead, so that the clearing below has
    // something to clear.
    ASSERT_EQ(eval(pathR[1], 100, 0, kAll), 0);
    ASSERT_EQ(out.Lane[1][0].nObjF, 1);
    const int32_t none[3] = {0, 0, 0};
    // With a mask of zeros the call fails with -5, yet it still resets the counts and ids from the
    // evaluation before.
    EXPECT_EQ(eval(pathR[1], 100, 0, none), -5);
    EXPECT_EQ(out.nLanes[1], 0);
    EXPECT_EQ(out.Lane[1][0].nObjF, 0);
    EXPECT_EQ(out.Lane[1][0].ObjID, -1);
    EXPECT_NE(out.Lane[1][0].ObjF, nullptr);   /* the caller's lists stay */
    int32_t nofwd[10];
    std::fill(nofwd, nofwd + 10, -1);
    ObjByLane_SetPathFwd(h, nofwd);
    EXPECT_EQ(ObjByLane_Eval(h, &out), -5);
    EXPECT_EQ(ObjByLane_Eval(nullptr, &out), -1);
}

TEST_F(ObjByLaneRun, ObjectsSortedIntoLanesAndLists)
{
    carOn(0, pathR[1], 140);          /* ahead in the own lane */
    carOn(1, pathR[0], 98);           /* beside the POI, across it */
    carOn(2, pathR[0], 170);          /* ahead on the left lane */
    // The left lane path runs towards the start of the road, so its s is counted from the far end:
    // 600 - 120 puts the car at x = 120.
    carOn(3, pathL[0], 600 - 120);    /* oncoming lane, 20 m ahead */
    carOn(4, pathR[2], 60);           /* behind on the right lane */
    // 300 m ahead of the point, twice the front range, so it must be missing from the centre list
    // checked below.
    carOn(5, pathR[1], 400);          /* beyond the front range */
    start(6);
    run(2);
    makeHandle();
    ASSERT_EQ(eval(pathR[1], 100, 0, kAll, -50, 150), 0);
    // Collects the ids in list order, so comparing the vectors checks the sorting as well as the
    // content.
    const auto ids = [](const tObjByLaneObj* a, int n) {
        std::vector<int> v;
        for (int k = 0; k < n; ++k)
            v.push_back(a[k].ObjID);
        return v;
    };
    const int id0 = o(0).ObjId;
    const tObjByLaneOutLane& C = out.Lane[1][0];
    EXPECT_EQ(ids(C.ObjF, C.nObjF), (std::vector<int>{id0}));
    EXPECT_EQ(C.nObjR, 0);
    /* the rear of a car ahead is what the POI sees of it */
    const auto [lo0, hi0] = xSpan(0);
    (void)hi0;
    // Distances are relative to the point at x = 100, hence the subtraction.
    EXPECT_NEAR(C.ObjF[0].sMin, lo0 - 100, 1e-3);
    EXPECT_EQ(C.ObjF[0].Oncoming, 0);
    // The car stands centred on its lane path, which is also the path of the point, so its box
    // reaches half its width to either side.
    EXPECT_NEAR(C.ObjF[0].tMin, -0.5 * o(0).Width, 0.05);
    EXPECT_NEAR(C.ObjF[0].tMax, 0.5 * o(0).Width, 0.05);
    /* the car beside the POI reaches both sides: in both lists */
    const tObjByLaneOutLane& L0 = out.Lane[0][0];
    // Seen from the middle right lane, the first lane to the left is the inner right one and the
    // second is the first oncoming lane.
    ASSERT_EQ(L0.ObjID, laneR[0]);
    // Nearest first: the car beside the point comes before the one 70 m ahead. The rear list holds
    // only the car that reaches behind the point.
    EXPECT_EQ(ids(L0.ObjF, L0.nObjF), (std::vector<int>{o(1).ObjId, o(2).ObjId}));
    EXPECT_EQ(ids(L0.ObjR, L0.nObjR), (std::vector<int>{o(1).ObjId}));
    const auto [lo1, hi1] = xSpan(1);
    EXPECT_NEAR(L0.ObjF[0].sMin, lo1 - 100, 1e-3);
    EXPECT_NEAR(L0.ObjF[0].sMax, hi1 - 100, 1e-3);
    const tObjByLaneOutLane& L1 = out.Lane[0][1];
    ASSERT_EQ(L1.ObjID, laneL[0]);
    EXPECT_EQ(ids(L1.ObjF, L1.nObjF), (std::vector<int>{o(3).ObjId}));
    // Set because the car drives towards the point; the distance is still counted as ahead.
    EXPECT_EQ(L1.ObjF[0].Oncoming, 1);
    const tObjByLaneOutLane& R0 = out.Lane[2][0];
    EXPECT_EQ(ids(R0.ObjR, R0.nObjR), (std::vector<int>{o(4).ObjId}));
    // Distances behind the point are negative; this car stands about 40 m back.
    EXPECT_LT(R0.ObjR[0].sMin, -30);
}

TEST_F(ObjByLaneRun, NearestObjectsStayBeyondTheListSize)
{
    // Cars at 180, 165, 150, 135 and 120, so a higher index is nearer to the point. An evaluation
    // that just kept the first three objects it met would return the wrong ones.
    for (int i = 0; i < 5; ++i)
        carOn(i, pathR[1], 180 - 15.0 * i);
    start(5);
    run(2);
    // Has to come before makeHandle, which passes it to the handle and sizes the lists by it.
    nObjMax = 3;
    makeHandle();
    ASSERT_EQ(eval(pathR[1], 100, 0, kAll), 0);
    const tObjByLaneOutLane& C = out.Lane[1][0];
    ASSERT_EQ(C.nObjF, 3);
    // The three nearest stay, at 20, 35 and 50 m; the cars at 65 and 80 m drop out.
    EXPECT_EQ(C.ObjF[0].ObjID, o(4).ObjId);
    EXPECT_EQ(C.ObjF[1].ObjID, o(3).ObjId);
    EXPECT_EQ(C.ObjF[2].ObjID, o(2).ObjId);
}

TEST_F(ObjByLaneRun, HiddenOrUndetectableObjectsNeverAppear)
{
    carOn(0, pathR[1], 130);
    carOn(1, pathR[1], 150);
    carOn(2, pathR[1], 170);
    start(3);
    run(2);
    makeHandle();
    // Both changes come before the first evaluation, which is the one that gathers the candidates.
    // The two cars are nearer than the third, so either would head the list if it were let
    // through.
    o(0).State = 0;
    o(1).DetectMask &= ~TRAFFIC_DETECT_SENSORS;
    ASSERT_EQ(eval(pathR[1], 100, 0, kAll), 0);
    ASSERT_EQ(out.Lane[1][0].nObjF, 1);
    EXPECT_EQ(out.Lane[1][0].ObjF[0].ObjID, o(2).ObjId);
}

TEST_F(ObjByLaneRun, CandidatesRefreshOnlyAtTheUpdatePeriod)
{
    carOn(0, pathR[1], 130);
    start(1);
    run(2);
    makeHandle();
    ASSERT_EQ(eval(pathR[1], 100, 0, kAll, -10, 20), 0);
    EXPECT_EQ(out.Lane[1][0].nObjF, 0);   /* 30 m ahead, beyond 20 m */
    // The wider range is passed in, but the car was not among the candidates gathered at time 0,
    // and they are kept until 1/500 s has passed.
    SimCore.Time = 0.001;                 /* below the period of 2 ms */
    ASSERT_EQ(eval(pathR[1], 100, 0, kAll, -10, 150), 0);
    EXPECT_EQ(out.Lane[1][0].nObjF, 0);
    // Exactly one period after the first evaluation the candidates are gathered again, now with
    // the range of 150 m.
    SimCore.Time = 0.002;
    ASSERT_EQ(eval(pathR[1], 100, 0, kAll, -10, 150), 0);
    EXPECT_EQ(out.Lane[1][0].nObjF, 1);
}

TEST_F(ObjByLaneRun, RejectedSettingsAndOffLanePoi)
{
    carOn(0, pathR[0], 500);
    start(1);
    // One value out of bounds for each setter, with the message it must log. The lambdas capture
    // nothing, so they convert to plain function pointers.
    struct {
        const char* what;
        int (*set)(tObjByLaneHandle*);
        const char* msg;
    } cases[] = {
        {"nObjMax", [](tObjByLaneHandle* x) { const int32_t n[3] = {1, -1, 1}; return ObjByLane_SetnObjMax(x, n); }, "ObjectByLane:: Invalid nObjMax!"},
        {"UpdRate", [](tObjByLaneHandle* x) { return ObjByLane_SetUpdRate(x, 2000); }, "ObjectByLane:: Invalid UpdRate!"},
        {"UpdDist", [](tObjByLaneHandle* x) { return ObjByLane_SetUpdDist(x, -1); }, "ObjectByLane:: Invalid UpdDist!"},
        {"MinLaneWidth", [](tObjByLaneHandle* x) { return ObjByLane_SetMinLaneWidth(x, -1); }, "ObjectByLane:: Invalid MinLaneWidth!"},
        {"LaneWidthFac", [](tObjByLaneHandle* x) { return ObjByLane_SetLaneWidthFac(x, -0.5); }, "ObjectByLane:: Invalid LaneWidthFac!"},
        {"lanes", [](tObjByLaneHandle* x) { const int32_t n[3] = {4, 1, 1}; return ObjByLane_HandleSetLanes(x, n); }, "ObjectByLane: Error creating instance!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new log for each case, so the search below cannot match a line from the case before.
        trftest::LogLines log;
        int32_t err = 0;
        // Every case needs its own handle, because a setter that refuses its value also frees the
        // handle; x must not be used after the call.
        tObjByLaneHandle* x = ObjByLane_HandleNew(&err);
        ASSERT_NE(x, nullptr);
        /* the handle is freed by the setter: the sanitizer build sees a leak otherwise */
        EXPECT_EQ(c.set(x), -5);
        EXPECT_NE(log.text().find(c.msg), std::string::npos) << log.text();
    }
    /* a POI on the margin is off the road's lanes: the evaluation fails and clears the result */
    makeHandle();
    // A good evaluation first, so that the failing one has a result to clear.
    ASSERT_EQ(eval(pathR[1], 100, 0, kAll), 0);
    EXPECT_EQ(out.nLanes[1], 1);
    // The path of the middle right lane lies 5.25 m from the reference line, so the point ends up
    // at 11.5 m, past the lanes' edge at 10.5 m.
    EXPECT_EQ(eval(pathR[1], 100, -6.25, kAll), -8);
    EXPECT_EQ(out.nLanes[1], 0);
    EXPECT_EQ(out.Lane[1][0].ObjID, -1);
}

} // namespace

/* ---------------- the sensor ---------------- */

#include "core/BodyFrameRecord.h"
#include "sensors/SensorCycle.h"
#include "records/VehicleRecord.h"

namespace {

// Kept at namespace scope because the lambda given to the send hook captures nothing and could not
// reach a member of the fixture.
std::vector<std::vector<uint8_t>> oblMsgs;
// Registered by address in SetUp, so it has to stay in place until BodyFrame_Cleanup.
tBodyFrame oblFr1;

// Fixture for the sensor module on the base fixture's demo road and route. SetUp places the
// vehicle frame on the route, a test writes the sensor keys and calls ObjByLane_New, and
// ObjByLane_Calc is run with the simulation state set to Simulate.
class ObjByLaneSensorRun : public TrafficRun {
protected:
    tInfo* vhcl = nullptr;
    // Position and direction of the route at the frame's place, kept so that face can turn the
    // frame there again.
    double at[3] = {}, lon[3] = {};
    void SetUp() override
    {
        TrafficRun::SetUp();
        SimCore.VehicleInf = vhcl = InfoCreate();
        ASSERT_EQ(BodyFrame_Init(), 0);
        // The variable outlives a single test, so the last test's position and rotation are wiped
        // here.
        oblFr1 = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &oblFr1), nullptr);
        /* the frame stands on the route 50 m from its start, along it */
        tRoadEvalHandle* e = RoadNewEvalHandle(Env.Road, 0, ROAD_EO_LONG, nullptr);
        ASSERT_NE(e, nullptr);
        ASSERT_GE(RoadRouteSelect(e, Env.Route.ObjId, 1), 0);
        tRoadRouteEvalIn in{};
        in.s = 50;
        tRoadRouteEvalExtOut ro{};
        ASSERT_EQ(RoadRouteEvalExt(e, nullptr, 0, &in, &ro), 0);
        RoadDeleteEvalHandle(e);
        at[0] = ro.x;
        at[1] = ro.y;
        at[2] = ro.z;
        std::copy(ro.Long, ro.Long + 3, lon);
        face(1);
        Anim_InvalidateMsgs();
        oblMsgs.clear();
        Anim_SetSendHook([](int, const void* data, int size) {
            const auto* p = static_cast<const uint8_t*>(data);
            // Copies the bytes, so the tests can look at a message after the send has returned.
            oblMsgs.emplace_back(p, p + size);
        });
        ASSERT_EQ(ObjByLane_Init(), 0);
        AppStartInfo.ModelCheck = 0;
        SimCore.State = SCState_Idle;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        AppStartInfo.ModelCheck = 0;
        ObjByLane_Cleanup();
        BodyFrame_Cleanup();
        SimCore.VehicleInf = nullptr;
        InfoDestroy(vhcl);
        TrafficRun::TearDown();
    }
    /* the frame along (+1) or against (-1) the route */
    void face(int sign)
    {
        // Drops the slope, so the frame stands level even on a climbing route; the division by n
        // then restores unit length.
        const double x[3] = {sign * lon[0], sign * lon[1], 0};
        const double n = std::hypot(x[0], x[1]);
        // The y axis is the x axis turned 90 degrees to the left. For a route direction of (0.6,
        // 0.8) and sign -1, ex is (-0.6, -0.8) and ey is (0.8, -0.6).
        const double ex[3] = {x[0] / n, x[1] / n, 0}, ey[3] = {-ex[1], ex[0], 0};
        for (int r = 0; r < 3; ++r) {
            // The matrix is stored row by row with the frame's axes as its columns.
            oblFr1.Tr2Fr0[3 * r] = ex[r];
            oblFr1.Tr2Fr0[3 * r + 1] = ey[r];
            oblFr1.Tr2Fr0[3 * r + 2] = r == 2 ? 1 : 0;
        }
        std::copy(at, at + 3, oblFr1.t_0);
        // The vehicle's own frame gets the same rotation, so it agrees with the registered one.
        std::copy(oblFr1.Tr2Fr0, oblFr1.Tr2Fr0 + 9, Vehicle.Fr1.Tr2Fr0);
    }
    void vset(const std::string& k, const std::string& v) { InfoSetString(vhcl, k.c_str(), v.c_str()); }
    /* one sensor "OBL" as the demo car has it */
    void sensor(const std::string& range = "-50 150", int active = 1, int cycleTime = 10)
    {
        // The keys are read by ObjByLane_New, so this comes before it. A test may overwrite single
        // keys with vset in between.
        vset("Sensor.ObjByLane.N", "1");
        vset("Sensor.ObjByLane.Visualization", "1");
        for (int k = 0; k < 3; ++k)
            vset("Sensor.ObjByLane.LaneScope." + std::to_string(k) + ".VisColor", "0 1 0");
        const std::string p = "Sensor.ObjByLane.0.";
        vset(p + "name", "OBL");
        vset(p + "pos", "3.1 0 0.5");
        vset(p + "rot", "0 0 0");
        vset(p + "Active", std::to_string(active));
        vset(p + "CycleTime", std::to_string(cycleTime));
        vset(p + "nCycleOffset", "0");
        for (int k = 0; k < 3; ++k) {
            const std::string s = p + "LaneScope." + std::to_string(k) + ".";
            vset(s + "nObj", "4");
            vset(s + "Range", range);
            vset(s + "nLanesMax", "1");
            vset(s + "nLanes", "1");
        }
    }
    // Counts the messages that begin with the bytes 0x00 0x35, which is 53 with the high byte
    // first. The size is checked first, so a message shorter than two bytes is skipped and not
    // read.
    int msgs53() const
    {
        int n = 0;
        for (const auto& m : oblMsgs)
            n += m.size() >= 2 && m[0] == 0 && m[1] == 0x35;
        return n;
    }
};

TEST_F(ObjByLaneSensorRun, NoSensorsOrAModelCheckMakeNothing)
{
    vset("Sensor.ObjByLane.N", "0");
    EXPECT_EQ(ObjByLane_New(), 0);
    EXPECT_EQ(ObjByLaneCount, 0);
    EXPECT_EQ(DDictFind("Sensor.ObjByLane.OBL.Active"), nullptr);
    EXPECT_EQ(msgs53(), 0);
    sensor();
    // The sensor is now fully configured, so the model check alone is what keeps it from being
    // created.
    AppStartInfo.ModelCheck = 1;
    EXPECT_EQ(ObjByLane_New(), 0);
    EXPECT_EQ(ObjByLaneCount, 0);
    EXPECT_EQ(msgs53(), 0);
}

/* Counts that size the object lists are bounded before anything is allocated by them. */
TEST_F(ObjByLaneSensorRun, CountsBeyondTheirLimitsAreRefused)
{
    // The value 2000000000 still fits a signed 32-bit integer, so it shows up whole in the message
    // and it is the limit that refuses it.
    struct {
        const char* key;
        const char* value;
        const char* msg;
    } cases[] = {
        {"Sensor.ObjByLane.0.LaneScope.1.nObj", "2000000000",
         "Vehicle ObjectByLane Sensor 0: LaneScope.1.nObj = 2000000000 exceeds the limit of 1000 objects"},
        {"Sensor.ObjByLane.N", "2000000000",
         "ObjectByLane Sensor: Sensor.ObjByLane.N = 2000000000 exceeds the limit of 64 sensors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        trftest::LogLines log;
        sensor();
        // Written after sensor(), which would otherwise put the ordinary value back.
        vset(c.key, c.value);
        EXPECT_EQ(ObjByLane_New(), -1);
        EXPECT_EQ(ObjByLaneCount, 0);
        EXPECT_TRUE(log.has(c.msg, 2)) << log.text();
        // Clears up after the refused start, so the next case begins without remains of this one.
        ObjByLane_Delete();
    }
}

TEST_F(ObjByLaneSensorRun, RangesAndTheViewerMessage)
{
    struct {
        const char* range;
        int rc;
    } cases[] = {{"-50 0", 0}, {"0 150", 0}, {"0 0", -1}, {"10 150", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        trftest::LogLines log;
        // Only messages sent for this case may count towards the one expected below.
        oblMsgs.clear();
        sensor(c.range);
        EXPECT_EQ(ObjByLane_New(), c.rc);
        EXPECT_EQ(ObjByLaneCount, c.rc == 0 ? 1 : 0);
        if (c.rc != 0) {
            EXPECT_NE(log.text().find("Vehicle ObjectByLane Sensor 0: Range min must be less or equal to 0.0, Range max "
                                      "greater or equal to 0.0 and not both equal to 0.0"),
                      std::string::npos)
                << log.text();
            continue;
        }
        ASSERT_EQ(msgs53(), 1);
        const std::vector<uint8_t>& m = oblMsgs.back();
        ASSERT_EQ(m.size(), 160u);   /* 16 + 140 + "OBL" and its NUL */
        // The message number stands twice at the start, high byte first both times, while the
        // four-byte value after it has its low byte first.
        EXPECT_EQ(m[0], 0x00);
        EXPECT_EQ(m[1], 0x35);
        EXPECT_EQ(m[2], 0x00);
        EXPECT_EQ(m[3], 0x35);
        EXPECT_EQ(m[4] | m[5] << 8 | m[6] << 16 | m[7] << 24, 1);
        EXPECT_EQ(m[8], 1);   /* visualisation flag */
        // The text starts at 16 + 140 = 156 and ends with its NUL at the last byte, 159.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[156])), "OBL");
        // The quantities are named after the sensor's configured name, not its index.
        EXPECT_NE(DDictFind("Sensor.ObjByLane.OBL.LanesC.0.ObjF.0.sMin"), nullptr);
        ObjByLane_Delete();
    }
}

TEST_F(ObjByLaneSensorRun, InactiveSensorReportsEmptyLanes)
{
    sensor("-50 150", 0);
    ASSERT_EQ(ObjByLane_New(), 0);
    SimCore.State = SCState_Simulate;
    tObjByLaneOut* r = ObjByLane_GetResult(0);
    ASSERT_NE(r, nullptr);
    for (int k = 0; k < 3; ++k) {
        // Puts stale values in before every call, so each of the three calls has to clear the
        // lanes itself and not just the first.
        r->nLanes[1] = 5;
        r->Lane[1][0].ObjID = 7;
        ASSERT_EQ(ObjByLane_Calc(0.001), 0);
        for (int g = 0; g < 3; ++g) {
            EXPECT_EQ(r->nLanes[g], 0);
            EXPECT_EQ(r->Lane[g][0].ObjID, -1);
            EXPECT_EQ(r->Lane[g][0].Type, -1);
        }
    }
    // There is one sensor, so index 1 is already past the end.
    EXPECT_EQ(ObjByLane_GetResult(1), nullptr);
    EXPECT_EQ(ObjByLane_FindByName("OBL"), 0);
    EXPECT_EQ(ObjByLane_SensorSetActive(0, 2), -1);
    // Three pairs of minimum and maximum; the middle one begins at 1, which breaks the rule that a
    // minimum is at most 0.
    const double bad[6] = {-10, 10, 1, 10, -10, 10};
    EXPECT_EQ(ObjByLane_SensorSetRanges(0, bad), -1);
}

TEST_F(ObjByLaneSensorRun, ActiveSensorAlongAndAgainstTheRoute)
{
    sensor();
    ASSERT_EQ(ObjByLane_New(), 0);
    SimCore.State = SCState_Simulate;
    ASSERT_EQ(ObjByLane_Calc(0.001), 0);
    const tObjByLaneOut* r = ObjByLane_GetResult(0);
    EXPECT_EQ(r->nLanes[1], 1);
    EXPECT_GE(r->Lane[1][0].ObjID, 0);
    // Turned only after a good evaluation, so the error that follows comes from the direction and
    // not from the setup.
    face(-1);
    trftest::LogLines log;
    int rc = 0;
    // The sensor has a cycle time of 10 ms and each call advances 1 ms, so the turned frame may go
    // unnoticed for some calls; ten of them cover a full cycle.
    for (int k = 0; k < 10 && rc == 0; ++k)
        rc = ObjByLane_Calc(0.001);
    EXPECT_EQ(rc, -1);
    EXPECT_NE(log.text().find("ObjectByLane Sensor 0: Vehicle direction against path direction"), std::string::npos)
        << log.text();
}

TEST(SensorCycle, DueAfterTheOffsetThenEveryPeriod)
{
    tSensorCycle c{};
    /* 100 ms at 1000 cycles per second */
    ASSERT_EQ(SensorCycle_Init(&c, 100, 3, static_cast<int>(100 * 0.001 * 1000), 0, 0), 0);
    std::vector<int> due;
    for (int k = 0; k < 350; ++k)
        if (SensorCycle_Tick(&c))
            due.push_back(k);
    // The first due call is the offset itself, then one follows every 100; the next would be 403,
    // after the 350 calls made.
    EXPECT_EQ(due, (std::vector<int>{3, 103, 203, 303}));
    // A cycle time of 0 and a negative offset are both refused.
    EXPECT_EQ(SensorCycle_Init(&c, 0, 0, 10, 0, 0), -1);
    EXPECT_EQ(SensorCycle_Init(&c, 10, -1, 10, 0, 0), -1);
}

} // namespace

/* ---------------- against the geometry ---------------- */

namespace {

TEST_F(ObjByLaneRun, AgreesWithTheBoxGeometry)
{
    std::ifstream in(KS_TEST_DATA_DIR "/objbylane_oracle.txt");
    ASSERT_TRUE(in.good());
    // One line of the data file: the car's box, the expected distances, and the group and lane
    // pairs it must be listed in.
    struct Car {
        double x, y, yaw, len, wid;
        int onc;
        double sMin, sMax, tMin, tMax;
        std::vector<std::pair<int, int>> lanes;
    };
    std::vector<Car> cars;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        Car c{};
        int n = 0;
        // The last number read tells how many group and lane pairs follow on the same line.
        ls >> c.x >> c.y >> c.yaw >> c.len >> c.wid >> c.onc >> c.sMin >> c.sMax >> c.tMin >> c.tMax >> n;
        for (int k = 0; k < n; ++k) {
            int g = 0, j = 0;
            ls >> g >> j;
            c.lanes.emplace_back(g, j);
        }
        cars.push_back(c);
    }
    // Catches a data file that was cut short, which would otherwise pass with fewer cars compared.
    ASSERT_EQ(cars.size(), 12u);
    /* the corners that face the point are all taken, without the aspect-angle thinning */
    set("Sensor.EdgeDetectOpt.Active", "0");
    // Temporary places, 10 m apart from 450 to 560 m, which fit on the 600 m road; the loop below
    // moves every car to its place from the file.
    for (size_t i = 0; i < cars.size(); ++i)
        carOn((int)i, pathR[0], 450 + 10.0 * i);
    start((int)cars.size());
    run(2);
    for (size_t i = 0; i < cars.size(); ++i) {
        const Car& c = cars[i];
        // The file's distances hold for boxes of its own size, so the cars must have the same
        // length and width.
        ASSERT_NEAR(o((int)i).Length, c.len, 1e-9);
        ASSERT_NEAR(o((int)i).Width, c.wid, 1e-9);
        const double t[3] = {c.x, c.y, 0};
        const double cy = std::cos(c.yaw), sy = std::sin(c.yaw);
        // Rotation by the yaw angle about the vertical axis, stored row by row.
        const double R[9] = {cy, -sy, 0, sy, cy, 0, 0, 0, 1};
        std::copy(t, t + 3, o((int)i).t);
        std::copy(R, R + 9, o((int)i).Tr2Fr0);
        o((int)i).LongVel = 0;
        // The traffic is not run again after the cars are moved by hand, so their boundary points
        // have to be brought up to date here.
        ASSERT_EQ(Traffic_BoundInfoUpdate(p((int)i).BoundInfo, t, R, nullptr, 1), 0);
    }
    nObjMax = 10;
    makeHandle();
    ASSERT_EQ(eval(pathR[1], 100, 0, kAll, -50, 150), 0);
    for (size_t i = 0; i < cars.size(); ++i) {
        const Car& c = cars[i];
        SCOPED_TRACE("car " + std::to_string(i));
        for (int g = 0; g < 3; ++g)
            for (int j = 0; j < out.nLanes[g]; ++j) {
                const tObjByLaneOutLane& L = out.Lane[g][j];
                const bool want = std::find(c.lanes.begin(), c.lanes.end(), std::make_pair(g, j)) != c.lanes.end();
                // Counts over both lists, because a car that reaches past the point on both sides
                // is listed twice.
                int found = 0;
                for (int fr = 0; fr < 2; ++fr) {
                    const tObjByLaneObj* a = fr == 0 ? L.ObjF : L.ObjR;
                    const int n = fr == 0 ? L.nObjF : L.nObjR;
                    for (int k = 0; k < n; ++k) {
                        if (a[k].ObjID != o((int)i).ObjId)
                            continue;
                        ++found;
                        EXPECT_NEAR(a[k].sMin, c.sMin, 1e-3);
                        EXPECT_NEAR(a[k].sMax, c.sMax, 1e-3);
                        EXPECT_NEAR(a[k].tMin, c.tMin, 1e-3);
                        EXPECT_NEAR(a[k].tMax, c.tMax, 1e-3);
                        EXPECT_EQ(a[k].Oncoming, c.onc);
                    }
                }
                // One entry for reaching ahead of the point and one for reaching behind it. A box
                // from 10 to 14 gives 1, from -2 to 2 gives 2, and from -20 to -15 gives 1. A box
                // that ends exactly at 0 counts as behind.
                const int expected = !want ? 0 : (c.sMax > 0) + (c.sMin < 0 || c.sMax <= 0);
                EXPECT_EQ(found, expected) << "group " << g << " lane " << j;
            }
    }
}

} // namespace

/* ---------------- a junction ---------------- */

#include "road/eval/tests/roadRouteTestUtil.h"

namespace {

TEST_F(TrafficRun, ObjByLaneWarnsOncePerPathForAPoiOnAJunction)
{
    roadroute::Chain ch;
    ASSERT_EQ(RoadBuilderFinish(ch.r), 0);
    tRoad* demo = Env.Road;
    const int demoRoute = Env.Route.ObjId;
    Env.Road = ch.r;
    Env.Route.ObjId = -1;
    int32_t err = 0;
    tObjByLaneHandle* h = ObjByLane_HandleNew(&err);
    ASSERT_NE(h, nullptr);
    // The lane counts serve as the mask as well, further down.
    const int32_t lanes[3] = {1, 1, 1}, nObj[3] = {2, 2, 2};
    const int32_t on[9] = {1, 0, 0, 0, 0, 1, 0, 0, 0}, over[9] = {1, 1, 1, 1, 0, 1, 1, 1, 0};
    ASSERT_EQ(ObjByLane_HandleSetLanes(h, lanes), 0);
    ASSERT_EQ(ObjByLane_SetnObjMax(h, nObj), 0);
    ASSERT_EQ(ObjByLane_SetUpdRate(h, 500), 0);
    ASSERT_EQ(ObjByLane_SetUpdDist(h, 0.3), 0);
    ASSERT_EQ(ObjByLane_SetMinLaneWidth(h, 2), 0);
    ASSERT_EQ(ObjByLane_SetLaneWidthFac(h, 1.5), 0);
    ASSERT_EQ(ObjByLane_SetLaneTypes(h, on, over), 0);
    // Evaluates at s = 5 on the connection path cp, with next as the path that follows. No result
    // is asked for, since only the return code and the log matter here.
    const auto eval = [&](int cp, int next, double t) {
        int32_t fwd[10], bwd[10];
        std::fill(fwd, fwd + 10, -1);
        std::fill(bwd, bwd + 10, -1);
        fwd[0] = cp;
        fwd[1] = next;
        const double poi[2] = {5, t}, rmin[3] = {-20, -20, -20}, rmax[3] = {50, 50, 50};
        ObjByLane_SetPOI(h, poi);
        ObjByLane_SetPathFwd(h, fwd);
        ObjByLane_SetPathBwd(h, bwd);
        ObjByLane_SetRanges(h, rmin, rmax);
        ObjByLane_SetLaneMask(h, lanes);
        return ObjByLane_Eval(h, nullptr);
    };
    // Lives through all the evaluations below, so the number of warnings adds up from call to
    // call.
    trftest::LogLines log;
    const auto warnings = [&]() {
        int n = 0;
        for (const auto& l : log.all)
            n += l.second.find("ObjectByLane Sensor: POI is on a junction but not within bounds of the driving path. No "
                               "information about objects can be collected outside the bounds. ZORDriver may not work "
                               "correctly in this case.")
                 != std::string::npos;
        return n;
    };
    EXPECT_EQ(eval(ch.cp[0], ch.lp[1], 0), 0);   /* on the connection path: fine */
    EXPECT_EQ(warnings(), 0);
    EXPECT_EQ(eval(ch.cp[0], ch.lp[1], 3.5), -11);
    // The error comes back on every call, but the warning is not logged again while the current
    // path stays the same.
    EXPECT_EQ(eval(ch.cp[0], ch.lp[1], 3.6), -11);
    EXPECT_EQ(warnings(), 1) << log.text();
    EXPECT_EQ(eval(ch.cp[1], ch.lp[2], 3.5), -11);   /* a new current path warns again */
    EXPECT_EQ(warnings(), 2) << log.text();
    // Deleted while Env.Road still points to the chain's road, before the demo road comes back.
    ObjByLane_HandleDelete(h);
    Env.Road = demo;
    Env.Route.ObjId = demoRoute;
}

} // namespace
