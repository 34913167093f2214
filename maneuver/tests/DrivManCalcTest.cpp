// The manoeuvre step: when manoeuvres start and end, jumps, the closing manoeuvre, the lane-offset
// transition, the results of the step, the user driver hand-over, pedal limits and the replayed
// measurement. The manoeuvre list is filled by hand as the test-run set-up leaves it.
#include "maneuver/tests/drivManStepFixture.h"

#include "numerics/LinMap.h"

namespace dmcalc {

using dmtest::Dt;
using dmtest::DrivManStep;

// The list starts in Simulate, not before: the two start-up states leave ManNo at -2 and the
// manoeuvre in State 0. The starting cycle sets State 1 with Time 0 and leaves the angle at 0; one
// cycle later Time is Dt and the angle is 0.1.
TEST_F(DrivManStep, FirstManoeuvreStartsInTheFirstSimulateCycleAndItsLawsRunFromTheNext)
{
    makeList(1);
    tDrivManManeuver& m = man(0);
    m.LatKind = 2;
    m.SteerMode = 1;
    auto& r = m.Lat.Step.Steer;
    r.Active = 1;
    r.Value = 0.1;
    r.T0 = r.T1 = 0;   /* a step within one cycle */
    r.Rate = 1e10;

    for (tSCState s : {SCState_StartSim, SCState_StartLastCycle}) {
        SimCore.State = s;
        EXPECT_EQ(cycle(), 0);
        EXPECT_EQ(DrivMan.ManNo, -2);
        EXPECT_EQ(m.State, 0);
    }
    SimCore.State = SCState_Simulate;
    EXPECT_EQ(cycle(), 0);
    EXPECT_EQ(DrivMan.ManNo, 0);
    EXPECT_EQ(m.State, 1);
    EXPECT_EQ(m.Time, 0);
    EXPECT_EQ(DrivMan.Steer.Ang, 0) << "the Step law runs from the cycle after the start";
    EXPECT_EQ(DrivMan.SteerBy, 1u);
    cycle();
    EXPECT_DOUBLE_EQ(DrivMan.Steer.Ang, 0.1);
    EXPECT_DOUBLE_EQ(m.Time, Dt);
}

TEST_F(DrivManStep, TimeLimitEndsInTheCycleWhenTheTimeFirstExceedsTheLimitLessOneAndAHalfCycles)
{
    makeList(2);
    man(0).TimeLimit = 1;
    double tEnd = -1;
    for (int k = 0; k < 1100 && tEnd < 0; k++) {
        const double before = man(0).Time;
        cycle();
        if (man(0).State == 2) {
            tEnd = man(0).Time;
            EXPECT_LE(before, 0.9985);
        }
    }
    EXPECT_GT(tEnd, 0.9985);
    EXPECT_NEAR(tEnd, 0.999, 1e-9);
    EXPECT_EQ(DrivMan.ManNo, 0);
    EXPECT_EQ(drivMan.List.iJump, 1);
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 1);
    EXPECT_EQ(man(1).State, 1);
}

// The command falls due at Time 0.005 and just fills iJump; ManNo and Key stay as they were. The
// next cycle enters manoeuvre 2 and runs its Key=acc (2) at once. Manoeuvre 1 keeps State 0, so
// its Key=on has not run.
TEST_F(DrivManStep, AJumpByACommandActsInTheNextCycleWithTheNewManoeuvresTimeZeroCommands)
{
    makeList(3);
    commands(0, {"Time=0.005 DMjmp 2"});
    commands(1, {"Key=on"});
    commands(2, {"Key=acc"});
    DrivMan.Key = 1;
    int k = 0;
    while (drivMan.List.iJump < 0 && k++ < 100)
        cycle();
    ASSERT_EQ(drivMan.List.iJump, 2);
    EXPECT_NEAR(man(0).Time, 0.005, 1e-9);
    EXPECT_EQ(DrivMan.ManNo, 0);
    EXPECT_EQ(DrivMan.Key, 1u);
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 2);
    EXPECT_EQ(DrivMan.Key, 2u) << "the time-0 command of the new manoeuvre runs in its first cycle";
    EXPECT_EQ(man(1).State, 0);
    EXPECT_EQ(history(), " 0,2");
}

// The limit of 0.005 ends the manoeuvre once Time exceeds 0.005 - 0.0015 = 0.0035, that is at
// 0.004, where the jump falls due too. The pending jump must win: the step returns 0, not the 1 of
// a finished list, and manoeuvre 0 follows.
TEST_F(DrivManStep, AJumpInTheLastCycleOfTheLastManoeuvreIsNotLostToTheEndOfTheList)
{
    makeList(2);
    man(1).TimeLimit = 0.005;
    /* the jump back comes in the cycle in which the time limit ends the manoeuvre */
    commands(1, {"Time=0.004 DMjmp 0"});
    drivMan.List.iJump = 1;
    int rv = 0, k = 0;
    while (drivMan.List.iJump != 0 && k++ < 100)
        rv = cycle();
    EXPECT_EQ(man(1).State, 2);
    EXPECT_EQ(rv, 0);
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 0);
}

// The last manoeuvre serves as the closing one when its TimeLimit is 0: the cycle in End enters
// number 2 and runs Key=starter (4). With a limit of 5 it is not entered, so ManNo stays 0 and Key
// 1.
TEST_F(DrivManStep, TheClosingManoeuvreIsEnteredOnceWhenTheRunStops)
{
    struct Case {
        double lastLimit;
        int manNo;       /* after the cycle in End */
        uint32_t key;
    } cases[] = {{0, 2, 4}, {5, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastLimit);
        for (auto& m : mans)
            DrivMan_FreeCmds(&m);
        makeList(3);
        drivMan.List.iMan = 0;
        drivMan.List.ManState = 1;
        SimCore.State = SCState_Simulate;
        man(2).TimeLimit = c.lastLimit;
        commands(2, {"Key=starter"});
        DrivMan.Key = 1;
        for (int k = 0; k < 10; k++)
            cycle();
        ASSERT_EQ(DrivMan.ManNo, 0);
        SimCore.State = SCState_End;
        EXPECT_EQ(cycle(), 0);
        EXPECT_EQ(DrivMan.ManNo, c.manNo);
        EXPECT_EQ(DrivMan.Key, c.key);
        // Key is set back so that a second run of the closing commands would show as 4.
        DrivMan.Key = 1;
        SimCore.State = SCState_EndIdleGet;
        drivMan.Operator.Finished = 0;
        EXPECT_EQ(cycle(), 0);
        EXPECT_EQ(DrivMan.ManNo, c.manNo);
        EXPECT_EQ(DrivMan.Key, 1u) << "entered once";
    }
}

// The offset goes from 0.3 to the target 1.5 by the share of the limit covered: half of it gives
// 0.3 + 0.5 * 1.2 = 0.9. Without a limit there is no share to form.
TEST_F(DrivManStep, TheDriversLaneOffsetMovesWithTheDistanceWhenItIsLimited)
{
    struct Case {
        double distLimit, timeLimit;
        double at50m;
    } cases[] = {
        {100, DBL_MAX, 0.3 + 0.5 * 1.2},   /* linear in the distance */
        {DBL_MAX, DBL_MAX, 0.3},           /* unlimited: the start value stays */
        {DBL_MAX, 10, 0.3 + 0.5 * 1.2},    /* by time: 5 s of 10 s at 10 m/s */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distLimit);
        makeList(1);
        drivMan.List.iMan = 0;
        drivMan.LaneOffset = {0.3, 0.3, 0.3};
        man(0).LatKind = 1;
        man(0).SteerMode = 1;
        man(0).Lat.Driver.LatOffsetTarget = 1.5;
        man(0).DistLimit = c.distLimit;
        man(0).TimeLimit = c.timeLimit;
        // The distance driven before the manoeuvre must not count: if these 20 m did, the first
        // cycle of the 100 m case would give 0.54 instead of 0.3.
        Vehicle.Distance = 20;
        Vehicle.PoI_v_1[0] = 10;
        cycle();
        EXPECT_NEAR(DrivMan.LaneOffset, 0.3, 1e-12);
        while (man(0).Dist < 50 - 1e-9)
            cycle();
        EXPECT_NEAR(DrivMan.LaneOffset, c.at50m, 1e-6);
    }
}

// Once the list is done, the step goes on returning 1. The second part calls UserDriver_Calc
// directly: 2 needs both EndIdleGet and Finished, as EndIdleSet with the same flag gives 0.
TEST_F(DrivManStep, TheListDoneGivesResultOneAndIdleReachedGivesTwo)
{
    makeList(2);
    man(0).TimeLimit = man(1).TimeLimit = 0.005;
    int rv = 0, cycles = 0;
    while (rv == 0 && cycles++ < 100)
        rv = cycle();
    EXPECT_EQ(rv, 1);
    EXPECT_EQ(DrivMan.ManNo, 1);
    EXPECT_EQ(cycle(), 1) << "stays done";
    EXPECT_EQ(history(), " 0-1");

    DrivMan.Init.OperatorActive = 1;
    DrivMan.Init.OperatorState = 4;
    // The first value switches the operator, the second is its target state; in the end states
    // they replace the initial pair 1 and 4.
    drivMan.Operator.Idle = {1, 1};
    struct Case {
        tSCState state;
        int finished, rv;
        uint32_t trg;
    } cases[] = {
        {SCState_StartSim, 1, 0, 4},      /* the run's initial operator state */
        {SCState_EndIdleGet, 0, 0, 1},    /* the idle settings, not there yet */
        {SCState_EndIdleGet, 1, 2, 1},
        {SCState_EndIdleSet, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SimCore.State = c.state;
        drivMan.Operator.Finished = c.finished;
        DrivMan.OperatorActive = 0;
        EXPECT_EQ(UserDriver_Calc(Dt), c.rv) << c.state;
        EXPECT_EQ(DrivMan.OperatorActive, 1);
        EXPECT_EQ(DrivMan.OperationState_trg, c.trg);
    }
    drivMan.Operator.Idle = {0, -1};   /* -1 keeps the target */
    SimCore.State = SCState_EndIdleGet;
    EXPECT_EQ(UserDriver_Calc(Dt), 2);
    EXPECT_EQ(DrivMan.OperatorActive, 0);
    EXPECT_EQ(DrivMan.OperationState_trg, 1u);
}

// Consecutive numbers merge, so 0, 1, 2 read 0-2. The steps 5 to 3 and 3 to 0 start new runs, and
// the second 4 adds nothing. That leaves five runs, which the array must have room for.
TEST_F(DrivManStep, TheHistoryKeepsRunsOfManoeuvreNumbersAndGrows)
{
    makeList(6);
    cycle();
    for (int no : {1, 2, 5, 3, 0, 4, 4}) {
        DrivMan_JumpToMan(no);
        cycle();
    }
    EXPECT_EQ(history(), " 0-2,5,3,0,4");
    EXPECT_GE(drivMan.Hist.nAlloc, 5);
}

// The limits hold in Idle as well. NAN needs care, as a comparison with 0 or 1 is false for it and
// could let it through.
TEST_F(DrivManStep, PedalsAreLimitedToZeroToOne)
{
    SimCore.State = SCState_Idle;
    struct Case {
        double in, out;
    } cases[] = {{-0.5, 0}, {0.4, 0.4}, {1.7, 1}, {NAN, 0}};
    for (const Case& c : cases) {
        DrivMan.Gas = DrivMan.Brake = DrivMan.BrakePark = DrivMan.Clutch = c.in;
        UserDriver_Calc(Dt);
        EXPECT_EQ(DrivMan.Gas, c.out) << c.in;
        EXPECT_EQ(DrivMan.Brake, c.out);
        EXPECT_EQ(DrivMan.BrakePark, c.out);
        EXPECT_EQ(DrivMan.Clutch, c.out);
    }
}

// The rate is the change of angle over the cycle, (0.1003 - 0.1) / 0.001 = 0.3, and the
// acceleration the change of rate, (0.3 - 0.5) / 0.001 = -200. With a cycle of 1e-5 the divisor
// stays at 1e-4, which gives 3 and 25000.
TEST_F(DrivManStep, TheReplayedSteeringAngleGivesItsRateAndAcceleration)
{
    makeList(1);
    cycle();
    DrivMan.ExtInpState = 2;
    // Channel constants count from 1, the array from 0. An entry holds an active flag and the
    // value.
    ExtInp_IF[EXTINP_CH_STEERANG - 1] = {1, 0.1003};
    struct Case {
        double dt, vel, acc;
    } cases[] = {
        {0.001, 0.3, (0.3 - 0.5) / 0.001},
        {1e-5, 3.0, (3.0 - 0.5) / 1e-4},   /* shorter cycles count as 1e-4 s */
    };
    for (const Case& c : cases) {
        DrivMan.Steer.Ang = 0.1;
        DrivMan.Steer.AngVel = 0.5;
        DrivMan.SteerBy = 2;
        cycle(c.dt);
        EXPECT_DOUBLE_EQ(DrivMan.Steer.Ang, 0.1003);
        EXPECT_NEAR(DrivMan.Steer.AngVel, c.vel, 1e-9);
        EXPECT_NEAR(DrivMan.Steer.AngAcc, c.acc, 1e-6);
        EXPECT_EQ(DrivMan.SteerBy, 1u);
    }
    /* not during the start manoeuvres of a measurement */
    DrivMan.ManNo = man(0).No = -1;
    DrivMan.Steer.Ang = 0.2;
    cycle();
    EXPECT_EQ(DrivMan.Steer.Ang, 0.2);
}

// A pressure of 40 is read backwards through the line from (0, 0) to (1, 100) as pedal 0.4. In the
// gear cases the gear and selector channels stay the same; the gearbox kind and the clutch flag
// decide which of GearNo, SetGearNo and SelectorCtrl they reach.
TEST_F(DrivManStep, TheReplayedPedalsAndGearsByGearbox)
{
    makeList(1);
    cycle();
    DrivMan.ExtInpState = 2;
    auto ch = [](int c) -> tExtInpChannel& { return ExtInp_IF[c - 1]; };

    /* the brake from the master-cylinder pressure through the pedal map */
    const double x[] = {0, 1};
    const float y[] = {0, 100};
    LinMap* map = LinMap_NewDbl(x, y, 2, 0);
    ASSERT_NE(map, nullptr);
    Brake_HydSys_Ped2pMC = map;
    ExtInp_File_BrakePedalFromPres = 1;
    ch(EXTINP_CH_PMC) = {1, 40};
    ch(EXTINP_CH_GAS) = {1, 0.25};
    cycle();
    EXPECT_NEAR(DrivMan.Brake, 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(DrivMan.Gas, 0.25);
    ch(EXTINP_CH_BRAKE) = {1, 0.7};
    cycle();
    EXPECT_DOUBLE_EQ(DrivMan.Brake, 0.7) << "a brake channel wins";
    // The global pointer is cleared before the map is deleted, as the cycles below could otherwise
    // read freed memory.
    Brake_HydSys_Ped2pMC = nullptr;
    LinMap_Delete(map);

    struct Case {
        int gbKind;
        int clutchActive;
        int gearNo, setGearNo, selector;
    } cases[] = {
        {1, 1, 3, -99, 0},   /* manual, clutch replayed: the gear itself */
        {1, 0, 0, 3, 0},     /* manual, no clutch: the driver's gear request */
        {2, 0, 3, 0, 2},     /* automatic with manual mode: the manual mode */
        {3, 0, 0, 0, 1},     /* automatic: the selector */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gbKind * 10 + c.clutchActive);
        Vehicle.GBKind = c.gbKind;
        DrivMan.GearNo = 0;
        DrivMan.SelectorCtrl = 0;
        driver.SetGearNo = 0;
        ch(EXTINP_CH_CLUTCH) = {c.clutchActive, 0.3};
        // A gear is rounded: 2.9999999 gives 3, where truncation would give 2.
        ch(EXTINP_CH_GEAR) = {1, 2.9999999};
        // The selector is truncated: 1.6 gives 1 for kind 3. The 2 expected for kind 2 is the
        // manual mode, not 1.6 rounded up.
        ch(EXTINP_CH_SELECTOR) = {1, 1.6};
        cycle();
        EXPECT_EQ(DrivMan.GearNo, c.gearNo);
        EXPECT_EQ(driver.SetGearNo, c.setGearNo);
        EXPECT_EQ(DrivMan.SelectorCtrl, c.selector);
    }
}

// An active operator holds back both parts of the driver until Finished is set. Without an
// operator the operation state decides: PowerOn holds back the longitudinal part, while steering
// stays with the driver.
TEST_F(DrivManStep, TheDriverIsPassiveWhileTheOperatorWorksTheControlsAndOutsideDrive)
{
    struct Case {
        int operatorActive, finished, operationState;
        int longPassive, latPassive;
    } cases[] = {
        {1, 0, OperState_Drive, 1, 1},     /* the operator is at the controls */
        {1, 1, OperState_Drive, 0, 0},     /* it has finished: the driver drives */
        {0, 0, OperState_PowerOn, 1, 0},   /* no operator, but the engine is not running */
        {0, 0, OperState_Drive, 0, 0},
    };
    makeList(1);
    man(0).LongKind = 1;
    DrivMan.DriverOn = 1;
    cycle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operatorActive * 100 + c.finished * 10 + c.operationState);
        DrivMan.OperatorActive = c.operatorActive;
        drivMan.Operator.Finished = c.finished;
        Vehicle.OperationState = c.operationState;
        cycle();
        EXPECT_EQ(drivMan.Lite.LongPassive, c.longPassive);
        EXPECT_EQ(drivMan.Lite.LatPassive, c.latPassive);
        /* the driver's pedals reach DM only while its longitudinal part is not held here */
        driver.Gas = 0.4;
        DrivMan.Gas = 0;
        cycle();
        EXPECT_EQ(DrivMan.Gas, c.longPassive ? 0 : 0.4);
    }
}

/* A user driver model that doubles the gas and turns the key to the starter. */
int userModelCalls = 0;
// Results go to the _out fields, and the return value reports failure: a Brake above 0.5 gives -1,
// which the step turns into -2.
int userModelCalc(void*, double dt)
{
    userModelCalls++;
    EXPECT_EQ(dt, Dt);
    UserDriver.Gas_out = 2 * UserDriver.Gas;
    UserDriver.Key_out = 4;
    return UserDriver.Brake > 0.5 ? -1 : 0;
}

// The driver's gas 0.3 goes into UserDriver, comes back doubled as Gas_out and overwrites
// driver.Gas with 0.6. Taking the outputs depends on IsUserDriver of the running manoeuvre, set
// here for number 0 alone. Calling the model does not: four cycles give four calls.
TEST_F(DrivManStep, TheUserDriverModelsOutputsReplaceTheDriversWhileItsKindRuns)
{
    userModelCalls = 0;
    makeList(2);
    man(0).LongKind = man(1).LongKind = 1;
    man(0).Long.Driver.IsUserDriver = 1;
    DrivMan.DriverOn = 1;
    DrivMan.Key = 3;
    int inst = 0;
    Model_SetSlot(&drivMan.UserModel.Descr, MODEL_SLOT_CALC, &userModelCalc);
    drivMan.UserModel.Inst = &inst;

    driver.Gas = 0.3;
    EXPECT_EQ(cycle(), 0);
    EXPECT_EQ(UserDriver.Active, 1);
    EXPECT_DOUBLE_EQ(UserDriver.Gas, 0.3);
    EXPECT_DOUBLE_EQ(driver.Gas, 0.6);
    EXPECT_EQ(DrivMan.Key, 4u);

    driver.Brake = 0.9;
    EXPECT_EQ(cycle(), -2) << "the user model's failure";

    /* another Driver manoeuvre: the model runs, but its outputs are not taken */
    driver.Brake = 0;
    DrivMan_JumpToMan(1);
    cycle();
    // The inputs are set again after the cycle that changes the manoeuvre, so that the checks see
    // a whole cycle of manoeuvre 1.
    driver.Gas = 0.3;
    DrivMan.Key = 3;
    cycle();
    EXPECT_EQ(UserDriver.Active, 0);
    EXPECT_DOUBLE_EQ(driver.Gas, 0.3);
    EXPECT_EQ(DrivMan.Key, 3u);
    EXPECT_EQ(userModelCalls, 4);
}

} // namespace dmcalc
