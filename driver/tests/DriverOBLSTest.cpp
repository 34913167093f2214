// The driver's object-by-lane input with a double of the object-by-lane evaluation (defined
// here, it takes the place of the program's evaluation in this binary): the limits of its keys,
// the lane-type tables, the answers for a reversing vehicle and for a failed set-up.
#include "driver/driverInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"
#include "sensors/ObjByLane.h"
#include "traffic/RouteUtils.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

/* ---- the double ---- */
struct tObjByLaneHandle {
    // The handle carries no state: the host passes the pointer around, and what the double records
    // sits in dbl.
    int dummy;
};
namespace {
// Shared between the double and the tests: a test sets failNew and objects to steer the answers,
// the setters store what the host passed, and the tests read it back. The -1 entries mean that no
// setter has been called yet.
struct {
    bool failNew = false;
    int nObjMax = -1;
    int32_t lanes[3] = {-1, -1, -1};
    int32_t drvOn[ObjByLane_nLaneTypes] = {};
    int objects = 12;   /* per list, more than any list holds */
    tObjByLaneHandle h{};
} dbl;
} // namespace

// On failure both channels report it, a null handle and -2 in err. On success the handle is a
// member of dbl, so the delete function has nothing to free.
tObjByLaneHandle* ObjByLane_HandleNew(int32_t* err)
{
    *err = dbl.failNew ? -2 : 0;
    return dbl.failNew ? nullptr : &dbl.h;
}
void ObjByLane_HandleDelete(tObjByLaneHandle*) {}
// One lane count for each of the three groups; the evaluation reports these same numbers back as
// nLanes.
int ObjByLane_HandleSetLanes(tObjByLaneHandle*, const int32_t* n)
{
    std::copy(n, n + 3, dbl.lanes);
    return 0;
}
// Just the second entry is kept, and it also bounds how many objects the evaluation writes.
int ObjByLane_SetnObjMax(tObjByLaneHandle*, const int32_t* n)
{
    dbl.nObjMax = n[1];
    return 0;
}
int ObjByLane_SetUpdRate(tObjByLaneHandle*, double) { return 0; }
int ObjByLane_SetUpdDist(tObjByLaneHandle*, double) { return 0; }
int ObjByLane_SetMinLaneWidth(tObjByLaneHandle*, double) { return 0; }
int ObjByLane_SetLaneWidthFac(tObjByLaneHandle*, double) { return 0; }
// Stores the first table alone, so that a test can compare what reached the evaluation with the
// defaults.
int ObjByLane_SetLaneTypes(tObjByLaneHandle*, const int32_t* on, const int32_t*)
{
    std::copy(on, on + ObjByLane_nLaneTypes, dbl.drvOn);
    return 0;
}
int ObjByLane_SetPOI(tObjByLaneHandle*, const double*) { return 0; }
int ObjByLane_SetPathFwd(tObjByLaneHandle*, const int32_t*) { return 0; }
int ObjByLane_SetPathBwd(tObjByLaneHandle*, const int32_t*) { return 0; }
int ObjByLane_SetRanges(tObjByLaneHandle*, const double*, const double*) { return 0; }
int ObjByLane_SetLaneMask(tObjByLaneHandle*, const int32_t*) { return 0; }
int ObjByLane_Eval(tObjByLaneHandle*, tObjByLaneOut* res)
{
    for (int g = 0; g < 3; ++g) {
        res->nLanes[g] = dbl.lanes[g];
        for (int i = 0; i < dbl.lanes[g]; ++i) {
            /* the double claims more objects than the lists hold: the host limits the counts */
            res->Lane[g][i].nObjF = res->Lane[g][i].nObjR = dbl.objects;
            // The count above stays at 12, but the entries written stop at the limit the host has
            // set: with nObjMax 10, j runs from 0 to 9.
            for (int j = 0; j < std::min(dbl.objects, dbl.nObjMax); ++j) {
                // Ids from 100 in front and from 200 behind tell the two lists apart. The speeds
                // 12 and 8 lie on either side of the vehicle's 10 m/s, which gives differences of
                // opposite sign.
                res->Lane[g][i].ObjF[j] = {100 + j, 0, 10.0 + j, 14.0 + j, 0, 0, 12, {1, 0, 0}, {0, 1, 0}};
                res->Lane[g][i].ObjR[j] = {200 + j, 0, -10.0 - j, -14.0 - j, 0, 0, 8, {1, 0, 0}, {0, 1, 0}};
            }
        }
    }
    return 0;
}
void ObjByLane_DeclQuants(tObjByLaneOut*, int, const char*, const int32_t*, const int32_t*) {}

namespace {

std::vector<std::string> oblsLines;
// Lines of kind 0 are dropped; the others are kept for logged() to search.
int oblsLogHook(int kind, const char* line)
{
    if (kind != 0)
        oblsLines.push_back(line);
    return 0;
}

// Builds a 1000 m straight road with the vehicle on its route, collects log lines and resets the
// double before each test. Tests put their keys into tr and change dbl first, then call
// Driver_ObjByLane_New, as the set-up is where both are read.
class DriverOBLS : public ::testing::Test {
protected:
    tLogHook prev = nullptr;
    tInfo* tr = nullptr;
    void SetUp() override
    {
        Log_Reset();
        oblsLines.clear();
        prev = Log_SetHook(oblsLogHook);
        SimCore.State = SCState_StartSim;
        const char* def[] = {"FileIdent ZORRoad 4.5", "Straight 1000", nullptr};
        tInfo* inf = InfoCreate();
        InfoSetText(inf, "Road.Definition", def);
        Env.Road = RoadNew();
        ASSERT_EQ(RoadReadInfo(Env.Road, inf), 0);
        InfoDestroy(inf);
        /* the segment road's route runs along +x: the car stands 100 m along it */
        Env.Route.ObjId = RoadGetRouteObjId(Env.Road, 0);
        ASSERT_GE(Env.Route.ObjId, 0);
        RouteUtils_Cleanup();
        ASSERT_EQ(RouteUtils_Init(), 0);
        Vehicle.PoI[0] = 100;
        Vehicle.PoI[1] = Vehicle.PoI[2] = 0;
        Vehicle.PoI_v_1[0] = 10;
        Vehicle.v = 10;
        // Indices 0, 4 and 8 are the diagonal of the 3x3 matrix: the identity, so the vehicle
        // points along +x like the route.
        for (int i = 0; i < 9; ++i)
            Vehicle.Fr1.Tr2Fr0[i] = i == 0 || i == 4 || i == 8 ? 1 : 0;
        tr = InfoCreate();
        // Brings back the member initialisers, so no recorded value or failNew survives from an
        // earlier test.
        dbl = {};
        dbl.objects = 12;
    }
    void TearDown() override
    {
        // The driver's input goes first, while the road and the route utilities it was set up with
        // still exist.
        Driver_ObjByLane_Delete();
        InfoDestroy(tr);
        RouteUtils_Cleanup();
        RoadDelete(Env.Road);
        Env.Road = nullptr;
        Env.Route.ObjId = 0;
        Vehicle.PoI[0] = Vehicle.PoI_v_1[0] = Vehicle.v = 0;
        SimCore.State = SCState_Unknown;
        Log_SetHook(prev);
        Log_Reset();
    }
    static bool logged(const std::string& text)
    {
        for (const std::string& l : oblsLines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Requests all three groups over the range -30 to 50 and hands back the bare return code,
    // since the tests tell 0, -2 and -3 apart.
    int eval(tDriverOBLSOut& out)
    {
        tDriverOBLSRequest req{};
        for (int g = 0; g < 3; ++g) {
            req.LaneOn[g] = 1;
            req.Range[g] = {-30, 50};
        }
        return Driver_ObjByLane_Eval(&req, &out);
    }
};

TEST_F(DriverOBLS, ListsOfAtMostTen)
{
    // A key above the list size is cut to 10, both in the driver's own answer and in what the
    // double receives.
    InfoSetString(tr, "Driver.OBLS.nObjMax", "25");
    Driver_ObjByLane_New(tr);
    ASSERT_EQ(Driver_ObjByLane_IsActive(), 1) << (oblsLines.empty() ? "" : oblsLines.back());
    EXPECT_EQ(Driver_ObjByLane_nObjMax(), 10);
    EXPECT_EQ(dbl.nObjMax, 10);
    static tDriverOBLSOut out;
    ASSERT_EQ(eval(out), 0);
    EXPECT_EQ(out.nLanes[0], 3);
    EXPECT_EQ(out.nLanes[1], 1);
    EXPECT_EQ(out.Lane[1][0].Active, 1);
    EXPECT_EQ(out.Lane[1][0].nFront, 10);
    EXPECT_EQ(out.Lane[1][0].nRear, 10);
    // The last entry that fits: index 9 has the id 100 + 9.
    EXPECT_EQ(out.Lane[1][0].Front[9].ObjId, 109);
    EXPECT_NEAR(out.Lane[1][0].Front[0].dSpeed, 2, 1e-12);   /* 12 m/s against the vehicle's 10 */
    EXPECT_NEAR(out.Lane[1][0].Rear[0].dSpeed, -2, 1e-12);
}

TEST_F(DriverOBLS, NoLanesAndDefaultLists)
{
    // Zero lanes is a valid setting, not a failure: the input stays active and the evaluation
    // succeeds with empty groups. As nObjMax has no key here, its default of 4 shows.
    InfoSetString(tr, "Driver.OBLS.nLanesMax", "0");
    Driver_ObjByLane_New(tr);
    ASSERT_EQ(Driver_ObjByLane_IsActive(), 1);
    EXPECT_EQ(Driver_ObjByLane_nObjMax(), 4);
    int32_t n[3];
    Driver_ObjByLane_nLanes(n);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 0);
    EXPECT_EQ(n[2], 0);
    static tDriverOBLSOut out;
    ASSERT_EQ(eval(out), 0);
    EXPECT_EQ(out.nLanes[0] + out.nLanes[1] + out.nLanes[2], 0);
}

TEST_F(DriverOBLS, ReversingVehicleIsTooSlow)
{
    Driver_ObjByLane_New(tr);
    ASSERT_EQ(Driver_ObjByLane_IsActive(), 1);
    static tDriverOBLSOut out;
    // The speed is in m/s, hence the division by 3.6: -0.5 km/h is about -0.14 m/s, over the limit
    // of about -0.83, while -3.5 km/h is about -0.97 and falls below it.
    Vehicle.PoI_v_1[0] = -0.5 / 3.6;   /* above the default -3 km/h */
    EXPECT_EQ(eval(out), 0);
    Vehicle.PoI_v_1[0] = -3.5 / 3.6;
    EXPECT_EQ(eval(out), -3);
    /* driving against the route */
    Vehicle.PoI_v_1[0] = 10;
    // Turns the vehicle's x axis round, so its forward 10 m/s counts as motion against the route
    // and gives the same -3. The next SetUp writes the matrix anew.
    Vehicle.Fr1.Tr2Fr0[0] = -1;
    EXPECT_EQ(eval(out), -3);
}

TEST_F(DriverOBLS, ShortLaneTypeTableKeepsTheDefaults)
{
    // Five values for nine lane types. Each differs from the default at its index (0 against 1,
    // then 1 against 0), so a table adopted even in part would show in the comparison below.
    const char* five[] = {"0", "1", "1", "1", "1", nullptr};
    InfoSetText(tr, "Driver.OBLS.LTDrvOn", five);
    Driver_ObjByLane_New(tr);
    EXPECT_TRUE(logged("Driver ObjectByLane: not enough values for lane type driving on. Default values are used."));
    const int32_t defaults[ObjByLane_nLaneTypes] = {1, 0, 0, 0, 0, 1, 1, 1, 1};
    for (int i = 0; i < ObjByLane_nLaneTypes; ++i)
        EXPECT_EQ(dbl.drvOn[i], defaults[i]) << i;
}

TEST_F(DriverOBLS, FailedSetUpDrivesWithoutTraffic)
{
    // Must come after SetUp, which resets dbl, and before the set-up call that asks for the
    // handle.
    dbl.failNew = true;
    Driver_ObjByLane_New(tr);
    EXPECT_EQ(Driver_ObjByLane_IsActive(), 0);
    EXPECT_TRUE(logged("Driver ObjectByLane: considering traffic not possible"));
    static tDriverOBLSOut out;
    // Evaluating without a successful set-up is allowed and answers with an error code instead of
    // lanes.
    EXPECT_EQ(eval(out), -2);
}

} // namespace
