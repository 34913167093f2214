#include "maneuver/VhclOperator.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "maneuver/DrivMan.h"
#include "params/Info.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string opLog;

int opLogHook(int, const char* line)
{
    opLog += line;
    return 1;
}

constexpr double Kmh = 1 / 3.6;

/* The operator over the test run's parameters, driving a test vehicle whose operation state
 * follows the key one cycle late: key 4 starts the engine (Drive), key 3 keeps a running engine,
 * otherwise the state is the key position. */
class Operator : public ::testing::Test {
protected:
    void SetUp() override
    {
        Model_Init();
        VhclOperator_Register_ZOROperator();
        oldHook = Log_SetHook(opLogHook);
        opLog.clear();
        tr = InfoCreate();
        DrivMan = tDrivMan{};
        drivMan.Operator = {};
        Vehicle.OperationState = 0;
        Vehicle.OperationError = 0;
        Vehicle.v = 0;
        Vehicle.GBKind = 1;
        Vehicle.StartEngineWithSST = 0;
        SimCore.State = SCState_Simulate;
    }
    void TearDown() override
    {
        VhclOperator_Delete();
        InfoDestroy(tr);
        Log_SetHook(oldHook);
        Model_Cleanup();
        DrivMan = tDrivMan{};
        drivMan.Operator = {};
        SimCore.State = SCState_Unknown;
        Vehicle.GBKind = 0;
    }
    void start(int cur, int trg)
    {
        VhclOperator_Delete();
        ASSERT_EQ(VhclOperator_New(tr), 0) << opLog;
        DrivMan.OperatorActive = 1;
        DrivMan.OperationState_trg = static_cast<uint32_t>(trg);
        Vehicle.OperationState = cur;
    }
    void vehicleFollowsKey()
    {
        const int key = static_cast<int>(DrivMan.Key);
        int& s = Vehicle.OperationState;
        if (key == 4)
            s = OperState_Drive;
        else if (!(key == 3 && s == OperState_Drive))
            s = key;
    }
    bool finished() const { return drivMan.Operator.Finished != 0; }

    tInfo* tr = nullptr;
    tLogHook oldHook = nullptr;
};

/* From Absent to Drive: PowerOff at once, then each further key position 0.5 s after the
 * vehicle reported the previous state; starting with brake and clutch pressed, then the
 * driving set. */
TEST_F(Operator, DrivesOffFromAbsentTurningTheKeyStepByStep)
{
    const double dt = 0.01;
    start(OperState_Absent, OperState_Drive);
    DrivMan.BrakePark = 0;

    ASSERT_EQ(VhclOperator_Calc(dt), 0);
    EXPECT_EQ(DrivMan.Key, 1u);
    EXPECT_EQ(DrivMan.BrakePark, 1);
    EXPECT_EQ(DrivMan.SteerBy, 1u);
    EXPECT_FALSE(finished());

    double t = dt;
    double tReported = -1;        /* the vehicle reported PowerOff */
    double tKey[5] = {-1, -1, -1, -1, -1};
    uint32_t lastKey = DrivMan.Key;
    for (int i = 0; i < 400 && !finished(); i++) {
        vehicleFollowsKey();
        if (tReported < 0 && Vehicle.OperationState == OperState_PowerOff)
            tReported = t;
        ASSERT_EQ(VhclOperator_Calc(dt), 0);
        t += dt;
        if (DrivMan.Key != lastKey) {
            lastKey = DrivMan.Key;
            if (lastKey < 5 && tKey[lastKey] < 0) {
                tKey[lastKey] = t;
                if (lastKey == 4) {
                    EXPECT_EQ(DrivMan.Brake, 1);
                    EXPECT_EQ(DrivMan.Clutch, 1);
                    EXPECT_EQ(DrivMan.BrakePark, 0);
                }
            }
        }
    }
    ASSERT_GE(tReported, 0);
    for (int k = 2; k <= 4; k++) {
        SCOPED_TRACE(k);
        const double expected = tReported + 0.5 * (k - 1);
        EXPECT_GE(tKey[k], expected - 1e-9);
        EXPECT_LE(tKey[k], expected + 2 * dt + 1e-9);
    }
    ASSERT_TRUE(finished());
    EXPECT_EQ(Vehicle.OperationState, OperState_Drive);
    EXPECT_EQ(DrivMan.Key, 3u);
    EXPECT_EQ(DrivMan.GearNo, 1);
    EXPECT_EQ(DrivMan.Clutch, 1);
    EXPECT_EQ(DrivMan.Brake, 0);

    /* finished: no further call changes anything */
    DrivMan.Gas = 0.4;
    EXPECT_EQ(VhclOperator_Calc(dt), 0);
    EXPECT_EQ(DrivMan.Gas, 0.4);
}

/* With a start button the operator presses it with the starting set instead of turning the key;
 * an automatic gearbox gets the selector instead of gear and clutch. */
TEST_F(Operator, StartsWithTheButtonWhenTheVehicleHasOne)
{
    Vehicle.StartEngineWithSST = 1;
    Vehicle.GBKind = 3;
    SimCore.State = SCState_StartSim;
    start(OperState_PowerOff, OperState_Drive);
    DrivMan.Key = 1;
    DrivMan.GearNo = 2;
    SimStartReady = 1;
    ASSERT_EQ(VhclOperator_Calc(0.01), 0);
    EXPECT_EQ(DrivMan.SST, 1);
    EXPECT_EQ(DrivMan.Key, 1u);
    EXPECT_EQ(DrivMan.Brake, 1);
    EXPECT_EQ(DrivMan.SelectorCtrl, 0);
    EXPECT_EQ(DrivMan.GearNo, 2);
    EXPECT_EQ(SimStartReady, 0);   /* not there yet: the start waits */

    Vehicle.OperationState = OperState_Drive;
    SimStartReady = 1;
    ASSERT_EQ(VhclOperator_Calc(0.01), 0);
    EXPECT_TRUE(finished());
    EXPECT_EQ(DrivMan.SST, 0);
    EXPECT_EQ(DrivMan.SelectorCtrl, 1);
    EXPECT_EQ(SimStartReady, 1);
}

/* Stopping from Drive: fast, the key goes off with the stand set after the wait; slow, the
 * brake first rises at 500/s to 0.7 and returns to its saved value at standstill. */
TEST_F(Operator, StopsTheVehicleBeforeSwitchingOff)
{
    const double dt = 0.001;
    start(OperState_Drive, OperState_PowerOff);
    DrivMan.Key = 3;
    DrivMan.GearNo = 3;
    DrivMan.Gas = 0.3;
    Vehicle.v = 50 * Kmh;
    int n = 0;
    while (DrivMan.Key == 3 && n < 1000) {
        ASSERT_EQ(VhclOperator_Calc(dt), 0);
        n++;
    }
    EXPECT_NEAR(n * dt, 0.5, 2 * dt);
    EXPECT_EQ(DrivMan.Key, 1u);
    EXPECT_EQ(DrivMan.Brake, 0.7);
    EXPECT_EQ(DrivMan.GearNo, 0);
    EXPECT_EQ(DrivMan.Clutch, 1);
    EXPECT_EQ(DrivMan.Gas, 0);

    /* slow: a new transition */
    Vehicle.v = 3 * Kmh;
    DrivMan = tDrivMan{};
    DrivMan.OperatorActive = 1;
    DrivMan.OperationState_trg = OperState_PowerOff;
    DrivMan.Key = 3;
    DrivMan.GearNo = 2;
    DrivMan.Gas = 0.2;
    DrivMan.Brake = 0.1;
    Vehicle.OperationState = OperState_PowerOn;   /* another pair: the wait starts anew */
    ASSERT_EQ(VhclOperator_Calc(dt), 0);
    Vehicle.OperationState = OperState_Drive;
    n = 0;
    while (DrivMan.Gas > 0 && n < 1000) {
        ASSERT_EQ(VhclOperator_Calc(dt), 0);
        n++;
    }
    EXPECT_NEAR(n * dt, 0.5, 2 * dt);
    EXPECT_EQ(DrivMan.GearNo, 0);
    EXPECT_DOUBLE_EQ(DrivMan.Brake, 0.6);
    for (double b : {0.7, 0.7}) {
        ASSERT_EQ(VhclOperator_Calc(dt), 0);
        EXPECT_DOUBLE_EQ(DrivMan.Brake, b);
        EXPECT_EQ(DrivMan.Key, 3u);
    }
    Vehicle.v = 0.05 * Kmh;
    ASSERT_EQ(VhclOperator_Calc(dt), 0);
    EXPECT_DOUBLE_EQ(DrivMan.Brake, 0.1);
    ASSERT_EQ(VhclOperator_Calc(dt), 0);
    EXPECT_EQ(DrivMan.Key, 1u);
    EXPECT_EQ(DrivMan.Brake, 0.7);
}

/* The wheel turns back at 30 deg/s before the brake is touched. */
TEST_F(Operator, TurnsTheWheelStraightBeforeBraking)
{
    const double dt = 0.001;
    const double grad = 30 * M_PI / 180;
    SimCore.State = SCState_EndIdleGet;
    InfoSetString(tr, "DrivMan.VhclOperator.tWaitForNextState", "0");
    start(OperState_Drive, OperState_PowerOff);
    DrivMan.Steer.Ang = 0.002;
    DrivMan.Brake = 0.1;
    Vehicle.v = 1 * Kmh;
    for (int i = 1; i <= 3; i++) {
        ASSERT_EQ(VhclOperator_Calc(dt), 0);
        EXPECT_NEAR(DrivMan.Steer.Ang, 0.002 - i * grad * dt, 1e-12);
        EXPECT_NEAR(DrivMan.Steer.AngVel, -grad, 1e-12);
        EXPECT_EQ(DrivMan.Brake, 0.1);
    }
    ASSERT_EQ(VhclOperator_Calc(dt), 0);
    EXPECT_EQ(DrivMan.Steer.Ang, 0);
    EXPECT_EQ(DrivMan.Steer.AngVel, 0);
    EXPECT_DOUBLE_EQ(DrivMan.Brake, 0.6);
}

/* -99999 leaves a control alone: the power-on set keeps the steering angle by default, and a
 * test run may keep any other control so. */
TEST_F(Operator, KeepValueLeavesTheControlAlone)
{
    InfoSetString(tr, "DrivMan.VhclOperator.PowerOn.Brake", "-99999");
    SimCore.State = SCState_StartSim;   /* no wait outside Simulate */
    start(OperState_PowerAcc, OperState_PowerOn);
    DrivMan.Steer.Ang = 0.3;
    DrivMan.Steer.AngVel = 1;
    DrivMan.Brake = 0.4;
    ASSERT_EQ(VhclOperator_Calc(0.01), 0);
    EXPECT_EQ(DrivMan.Key, 3u);
    EXPECT_EQ(DrivMan.Steer.Ang, 0.3);
    EXPECT_EQ(DrivMan.Steer.AngVel, 0);
    EXPECT_EQ(DrivMan.Brake, 0.4);
    EXPECT_EQ(DrivMan.BrakePark, 1);
}

/* User states are never reported reached and their controls stay as they are. */
TEST_F(Operator, LeavesUserStatesAlone)
{
    for (auto [cur, trg] : {std::pair{2, 5}, std::pair{6, 3}}) {
        SCOPED_TRACE(trg);
        start(cur, trg);
        DrivMan.Key = 2;
        DrivMan.Brake = 0.25;
        for (int i = 0; i < 100; i++)
            ASSERT_EQ(VhclOperator_Calc(0.01), 0);
        EXPECT_FALSE(finished());
        EXPECT_EQ(DrivMan.Key, 2u);
        EXPECT_EQ(DrivMan.Brake, 0.25);
    }
}

/* In the last start cycle a run that starts driving gets its initial gear and steering. */
TEST_F(Operator, StartLastCycleAppliesTheInitialState)
{
    SimCore.State = SCState_StartLastCycle;
    start(OperState_Drive, OperState_Drive);
    DrivMan.Init.GearNo = 2;
    DrivMan.Init.Clutch = 0;
    DrivMan.Init.SteerAng = 0.1;
    DrivMan.Clutch = 1;
    ASSERT_EQ(VhclOperator_Calc(0.01), 0);
    EXPECT_EQ(DrivMan.GearNo, 2);
    EXPECT_EQ(DrivMan.Clutch, 0);
    EXPECT_EQ(DrivMan.Steer.Ang, 0.1);

    Vehicle.OperationState = OperState_PowerOff;   /* not driving: nothing to apply */
    DrivMan.GearNo = 0;
    ASSERT_EQ(VhclOperator_Calc(0.01), 0);
    EXPECT_EQ(DrivMan.GearNo, 0);
}

TEST_F(Operator, InactiveDoesNothing)
{
    start(OperState_Absent, OperState_Drive);
    DrivMan.OperatorActive = 0;
    ASSERT_EQ(VhclOperator_Calc(0.01), 0);
    EXPECT_EQ(DrivMan.Key, 0u);
    EXPECT_EQ(DrivMan.SteerBy, 0u);
}

/* An unknown kind fails the start and leaves the idle operator settings in charge. */
TEST_F(Operator, UnknownKindRestoresTheIdleSettings)
{
    struct Case {
        int      idleState;
        uint32_t trg;
    } cases[] = {{2, 2}, {-1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idleState);
        opLog.clear();
        InfoSetString(tr, "DrivMan.VhclOperator.Kind", "Foo 1");
        drivMan.Operator.Idle.OperatorActive = 1;
        drivMan.Operator.Idle.OperatorState = c.idleState;
        DrivMan.OperatorActive = 0;
        DrivMan.OperationState_trg = 4;
        DrivMan.Steer.AngVel = 2;
        EXPECT_EQ(VhclOperator_New(tr), -1);
        EXPECT_NE(opLog.find("DrivMan.VhclOperator: Unknown kind 'Foo', version 1"), std::string::npos) << opLog;
        EXPECT_EQ(DrivMan.OperatorActive, 1);
        EXPECT_EQ(DrivMan.OperationState_trg, c.trg);
        EXPECT_EQ(DrivMan.Steer.AngVel, 0);
        EXPECT_EQ(VhclOperator_Calc(0.01), 0);   /* no model: nothing runs */
        EXPECT_EQ(DrivMan.Key, 0u);
    }
}

/* Deleting after a reloaded vehicle data set leaves the controls neutral. */
TEST_F(Operator, DeleteAfterReloadClearsTheControls)
{
    start(OperState_PowerOn, OperState_PowerOn);
    DrivMan.Key = 3;
    DrivMan.Gas = 0.5;
    DrivMan.UserSignal[2] = 1;
    DrivMan.Steer.Ang = 0.2;
    SimCore.VhclReloaded = 1;
    VhclOperator_Delete();
    SimCore.VhclReloaded = 0;
    EXPECT_EQ(DrivMan.Key, 0u);
    EXPECT_EQ(DrivMan.Gas, 0);
    EXPECT_EQ(DrivMan.UserSignal[2], 0);
    EXPECT_EQ(DrivMan.Steer.Ang, 0);
}

} // namespace
