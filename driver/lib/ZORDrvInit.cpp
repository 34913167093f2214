/*
 * The driver's initialisation: ZORDrv_Init_KS and ZORDrv_Init with its plausibility check, the
 * race and basic-learning set-ups and the start values; see ZORDrvInit.h.
 *
 * Order inside ZORDrv_Init: checks (warnings correct and go on, every fatal combination is
 * reported before the instance stops) -> race set-up (also after failed checks) -> engine-speed
 * warnings -> stop on an index of 300 or more -> working copies and start values (the index of
 * the checks is cleared there) -> learning set-up -> controllers -> model check.
 * Engine speeds are rad/s inside and rpm in the messages.
 */
#include "driver/lib/ZORDrvInit.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvThread.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>

namespace {

// Engine speeds are multiplied by kRpm on the way in and by kToRpm for a message: 500 rpm is
// stored as 52.36 rad/s and printed as 500 again.
constexpr double kRpm = 0.104719755;      /* rad/s per rpm */
constexpr double kToRpm = 9.549296586;
constexpr double kKmh = 1 / 3.6;
constexpr double kToDeg = 57.29577951;
// Serves both as a lower limit for plausible engine speeds and as the margin by which two speeds
// may overlap before a warning is given.
constexpr double k100rpm = 10.4719755;
constexpr double k200rpm = 20.943951;
constexpr double k800rpm = 83.775804;
constexpr double kHighRpm = 104719.65;    /* 999999 rpm: "never" */
constexpr double kRaceUpshift = 10471.87078;   /* 99999 rpm */
constexpr const char* kPlausi = "Function: ZORDrv_PlausiCheck\n";

/* One message: the first line at its level, the others as continuation lines. */
void block(int level, std::initializer_list<const char*> lines)
{
    // Splitting the level keeps a multi-line text one message: three lines at level 400 come out
    // as one entry at 400 and two at 10, so a message is not counted as several errors by its
    // level.
    bool first = true;
    for (const char* l : lines) {
        ZORDrv_Log(first ? level : 10, "%s", l);
        first = false;
    }
}

// Raises the index but does not end the initialisation. The caller goes on to its next check, and
// ZORDrv_Init acts on the index after the checks have run.
void fatal(tZORDrvInst* inst, std::initializer_list<const char*> lines)
{
    block(400, lines);
    ZORDrv_Log(10, "%s", kPlausi);
    ZORDrv_ErrRaise(inst, 400);
}

// Must run before the other checks: it can switch gearshifting off, and both the gear-count check
// of learningChecks and engineSpeedChecks depend on DecShiftOn.
void shiftingChecks(tZORDrvInst* inst)
{
    if (!inst->DecShiftOn)
        return;
    // This case warns and leaves the idle speed as it was read; the limit is 10.47 rad/s.
    if (inst->DecShift.nEngineIdle < k100rpm) {
        ZORDrv_Log(200, "%s", "Very small 'Idle speed' identified: ");
        ZORDrv_Log(10, "  -> nEngineIdle    = %g [rpm]", inst->DecShift.nEngineIdle * kToRpm);
        ZORDrv_Log(10, "%s", kPlausi);
        ZORDrv_ErrRaise(inst, 200);
    }
    if (!inst->Long.Active) {
        block(200, {"Gearshifting enabled, longitudinal dynamics disabled: ", "-> gearshifting will be disabled  ",
                    "\t\t  Longitudinal dynamics ", "\t\t  --------------------- ",
                    "\t\t  Switched on (1) or off (0) :        off \n", "\t\t  Declutching/Gear shifting ",
                    "\t\t  ------------------------- ", "corrected! ->\t  Switched on (1) or off (0) :        off \n",
                    kPlausi});
        // Shifting has no meaning without the pedals being controlled, so the setting is corrected
        // here and the initialisation continues with index 200.
        inst->DecShiftOn = 0;
        ZORDrv_ErrRaise(inst, 200);
    }
}

// Reads the switches and changes none of them. The tests are independent and have no early return,
// so one run can report several conflicts: ControllerDyn with MaxSpeed, but without VehicleLimits
// and Remember, gives three messages for a car with longitudinal dynamics on.
void learningChecks(tZORDrvInst* inst)
{
    const auto& L = inst->Learn;
    const bool cd = L.ControllerDyn != 0, vl = L.VehicleLimits != 0, ms = L.MaxSpeed != 0;
    const bool race = inst->Long.DrivMaxSpeed != 0, rem = L.Remember != 0;
    if (inst->VehicleClass == 2 && (cd || vl || ms))
        fatal(inst, {"Learning for motorcycle driver not yet implemented! ", "\t\t  Learn controller dynamics:          no",
                     "\t\t  Learn vehicle limits (OL):          no\n", "\t\t  Learn maximal speed:                no\n"});
    if ((cd || vl) && !inst->Long.Active)
        fatal(inst, {"Basic learning needs longitudinal dynamics! ", "\t\t  Learn controller dynamics:          yes",
                     "\t\t  Learn vehicle limits (OL):          yes\n", "\t\t  Longitudinal dynamics",
                     "\t\t  ---------------------", "wrong! ->\t  Switched on (1) or off (0) :        off \n"});
    // The gear count matters only while shifting is on. With longitudinal dynamics off,
    // shiftingChecks has already cleared DecShiftOn, and the check above reports the conflict
    // instead.
    if (vl && inst->DecShiftOn && inst->DecShift.nFGears < 3) {
        ZORDrv_Log(400, "%s", "Basic learning needs at least 3 gears! ");
        ZORDrv_Log(10, "  -> nFGears   = %d ", inst->DecShift.nFGears);
        ZORDrv_Log(10, "%s", kPlausi);
        ZORDrv_ErrRaise(inst, 400);
    }
    // Controller learning builds on vehicle data. They come either from limits learned in the same
    // run or from stored knowledge; learningSetUp makes the same distinction when it chooses the
    // learning gears.
    if (cd && !vl && !rem)
        fatal(inst, {"Basic learning controller dynamics needs knowledge! ", "\t\t  Learn controller dynamics:          yes",
                     "wrong! ->\t  Remember:                           no \n"});
    if (cd && ms)
        fatal(inst, {"Only Basic learning, please! ", "\t\t  Learn controller dynamics:          yes",
                     "\t\t  Learn vehicle limits (OL):          yes", "wrong! ->\t  Learn maximal speed:                yes\n"});
    if (cd && race)
        fatal(inst, {"No Race driver for Basic learning! ", "\t\t  Learn controller dynamics:          yes",
                     "\t\t  Learn vehicle limits (OL):          yes", "wrong! ->\t  Driving with max. speed:            yes\n"});
    if (ms && !rem)
        fatal(inst, {"Race driver needs knowledge! ", "\t\t  Learn maximal speed:                yes",
                     "wrong! ->\t  Remember:                           no \n"});
    if (race && !rem)
        fatal(inst, {"Race driver needs knowledge! ", "\t\t  Driving with max. speed:            yes",
                     "wrong! ->\t  Remember:                           no \n"});
}

// Overwrites inputs and knowledge in the instance itself, so it has to run before the controllers
// are initialised. Knowledge limits are only raised and the two durations only lowered; a value
// already beyond the bound is kept.
void raceSetUp(tZORDrvInst* inst)
{
    // The comparison is with exactly 1: DrivMaxSpeed = 2 still drives at maximum speed but keeps
    // the user's values, unless Learn.MaxSpeed is 1. Other places test for != 0 and so cover both
    // modes.
    if (inst->Long.DrivMaxSpeed != 1 && inst->Learn.MaxSpeed != 1)
        return;
    block(100, {"race setup: ", "=========== ",
                "(choose 'Driving with max. speed' = 2 (DWMS2) for using the original values) ", " ",
                "Correction of inputs: ", "  Upshift r.p.m at constant-speed     [1/min] = 99999 ",
                "  Downshifting r.p.m for acceleration [1/min] = 0 ", "  Tolerated course deviation              [m] = 0 ",
                "  Tolerated speed deviation               [m] = 0 "});
    constexpr const char* kReduce = "Too big value, will be reduced, smaller value you can set without DWMS2: ";
    // A cap, not a fixed setting: 0.04 s becomes 0.025 s, while 0.02 s stays and produces no
    // message. The shifting time below is treated the same way.
    if (inst->Long.dtAccBrake > 0.025) {
        inst->Long.dtAccBrake = 0.025;
        block(10, {" ", kReduce, "  Duration of changing accel.-brake  [s] = 0.025 "});
    }
    if (inst->DecShift.tSwitchGear > 0.1) {
        inst->DecShift.tSwitchGear = 0.1;
        block(10, {" ", kReduce, "  Time for shifting                  [s] = 0.1 "});
    }
    auto& kl = inst->Knowl.Lat;
    auto& ko = inst->Knowl.Long;
    // The floors are 1500 deg/s and 10000 deg/s² in radians. They are converted to degrees for the
    // log below.
    kl.StWhlAngleVelMax = std::max(kl.StWhlAngleVelMax, 26.179938);
    kl.StWhlAngleAccMax = std::max(kl.StWhlAngleAccMax, 174.53292);
    for (double* v : {&ko.ThrottleVelRelease, &ko.ThrottleVelPush, &ko.BrakeVelRelease, &ko.BrakeVelPush})
        *v = std::max(*v, 100.0);
    ko.ActuatorAccMax = std::max(ko.ActuatorAccMax, 10000.0);
    block(10, {" ", "Correction of knowledge (Misc): "});
    ZORDrv_Log(10, "  Knowl.LatDyn.StWhlAngleVelMax  [deg/s] = %f ", kl.StWhlAngleVelMax * kToDeg);
    ZORDrv_Log(10, "  Knowl.LatDyn.StWhlAngleAccMax [deg/ss] = %f ", kl.StWhlAngleAccMax * kToDeg);
    // A fixed text, because tActionMin itself is set to 0 only at the end of this function.
    ZORDrv_Log(10, "%s", "  Knowl.LongDyn.tActionMin           [s] = 0 ");
    /* The knowledge record's order: release before push, throttle before brake. */
    ZORDrv_Log(10, "  Knowl.LongDyn.ThrottleVelMax     [1/s] = %f ", ko.ThrottleVelRelease);
    ZORDrv_Log(10, "  Knowl.LongDyn.ThrottleVelMin     [1/s] = %f ", ko.ThrottleVelPush);
    ZORDrv_Log(10, "  Knowl.LongDyn.BrakeVelMax        [1/s] = %f ", ko.BrakeVelRelease);
    ZORDrv_Log(10, "  Knowl.LongDyn.BrakeVelMin        [1/s] = %f ", ko.BrakeVelPush);
    ZORDrv_Log(10, "  Knowl.LongDyn.ActuatorAccMax    [1/ss] = %f ", ko.ActuatorAccMax);
    block(10, {" ", "Recommended inputs: ", "  Corner cutting coefficient               > 0.9 ",
               "  G-G - Diagram: Exponent for acceleration = 2.0 ", "  G-G - Diagram: Exponent for braking      ~ 1.75 ",
               "Function: ZORDrv_LongDynInit\n"});
    // Index 100 is information and stays under the stop limit of 300.
    ZORDrv_ErrRaise(inst, 100);
    // Gears count from 1 and entry 0 is left alone. The loop covers the full gear range, not just
    // nFGears, so the race thresholds hold whatever gear count was read.
    for (int g = 1; g <= ZORDrv_nGearMax; ++g) {
        inst->nEngUp[g] = kRaceUpshift;
        inst->nEngDown[g] = 0;
    }
    inst->Lat.DevMax = 0;
    inst->Long.DevMax = 0;
    ko.tActionMin = 0;
}

// Gives warnings only and corrects nothing. It is skipped when learning, since learningSetUp
// replaces the speed limits anyway, and for both race modes.
void engineSpeedChecks(tZORDrvInst* inst)
{
    if (!inst->DecShiftOn || ZORDrv_Learning(inst) || inst->Long.DrivMaxSpeed != 0 || inst->Learn.MaxSpeed != 0)
        return;
    // Keeps the index inside the per-gear arrays if the gear count read is negative or too large;
    // the stored count is not changed.
    const int n = std::clamp(inst->DecShift.nFGears, 0, (int)ZORDrv_nGearMax);
    for (int i = 1; i <= n; ++i) {
        const double mn = inst->nEngMin[i], mx = inst->nEngMax[i], idle = inst->DecShift.nEngineIdle;
        auto head = [](const char* text) { ZORDrv_Log(200, "%s", text); };
        auto minLine = [i, mn] { ZORDrv_Log(10, "  -> nEngineMin[%d] = %g [rpm]", i, mn * kToRpm); };
        auto maxLine = [i, mx] { ZORDrv_Log(10, "  -> nEngineMax[%d] = %g [rpm]", i, mx * kToRpm); };
        bool warned = true;
        // The chain gives at most one warning per gear, the first that applies. The top gear is
        // exempt from this first test, and gear 1 is exempt from the minimum and idle tests
        // further down.
        if (i < n && mx < k800rpm) {
            head("Very small 'Maximal engine speed' identified: ");
            maxLine();
        } else if (mn > mx + k100rpm && (i == 1 || mn >= k100rpm)) {
            head("'Minimal engine speed' bigger than 'Maximal engine speed': ");
            minLine();
            maxLine();
        } else if (i == 1) {
            warned = false;
        } else if (mn < k100rpm) {
            head("Very small 'Minimal engine speed' identified: ");
            // The 100 rpm margin tolerates small overlaps: with a minimum of 750 rpm an idle speed
            // of 800 rpm passes, while 900 rpm is above 850 rpm and is reported.
            minLine();
        } else if (idle > mn + k100rpm) {
            head("'Idle speed' bigger than 'Minimal engine speed': ");
            ZORDrv_Log(10, "  -> nEngineIdle   = %g [rpm]", idle * kToRpm);
            minLine();
        } else {
            warned = false;
        }
        if (warned) {
            ZORDrv_Log(10, "%s", kPlausi);
            ZORDrv_ErrRaise(inst, 200);
        }
    }
}

// Fills the record the controllers work on from the vehicle knowledge, then brings the feedback
// and input values to an accepted state before the start values are set.
void workingCopies(tZORDrvInst* inst)
{
    const auto& kv = inst->Knowl.Vehicle;
    auto& cv = inst->CtrlVhcl;
    cv.xJerkMax = kv.xJerkMax;
    cv.yJerkMax = kv.yJerkMax;
    cv.psiJerkMax = kv.psiJerkMax;
    cv.t_TPacc = kv.t_TPacc;
    cv.LimitSpeed = kv.LimitSpeed;
    cv.rWheel = kv.rWheel;
    cv.iDiff = kv.iDiff;
    // The gear counts are limited here because the ratio arrays below are copied whole, whatever
    // the count says.
    cv.nFGear = std::clamp(kv.nFGear, 0, (int)ZORDrv_nGearMax);
    cv.nBGear = std::clamp(kv.nBGear, 0, (int)ZORDrv_nGearMax);
    std::copy(std::begin(kv.iFGear), std::end(kv.iFGear), cv.iFGear);
    std::copy(std::begin(kv.iBGear), std::end(kv.iBGear), cv.iBGear);
    // Only 0 is turned into 1; a different value already present survives a further
    // initialisation.
    if (inst->CtrlReady == 0)
        inst->CtrlReady = 1;
    ZORDrv_SteerFeedback(inst);
    ZORDrv_PedalFeedback(inst);
    ZORDrv_InputCopy(inst);
    ZORDrv_AcceptStep(inst);
}

// Puts the instance into a defined state at course position s0. It must follow the stop test in
// ZORDrv_Init, because it clears the error index that test reads.
void startValues(tZORDrvInst* inst, double s0)
{
    // dt and dtInv are a pair and must be changed together: 1 / 0.001 = 1000.
    inst->dt = 0.001;
    inst->dtInv = 1000;
    // From here on the index shows only what the later steps raise, so a warning from the checks
    // does not reach the final result.
    inst->ErrState = 0;
    inst->Dr.LongRequest = 1;
    inst->sRoad = s0;
    inst->sSDVStart = s0;
    inst->Follow.s[0] = inst->Follow.s[1] = s0;
    inst->CourseMarker = -1;
    inst->CourseState = -99;
    inst->Dr.vz = 0;
    // Set one start step of 0.001 s before the activity begins, so that the time difference at
    // tStartActivity is 0.001 s and not zero.
    inst->TimeAcc = inst->TimeAccPrev = inst->tStartActivity - 0.001;
    auto& F = inst->Filt;
    for (tZORDrvFilt2* f : {&F.Beta, &F.BetaRatePeak, &F.Vz, &F.VzDev, &F.ax, &F.ay, &F.psiAcc, &F.ax2,
                            &F.ay2, &F.psiAcc2, &F.StAcc, &F.FzFront, &F.FzFrontFast, &F.FrontVar, &F.Offs, &F.Offs2})
        ZORDrv_Filt2Set(f, 0);
    // Starts at the weight instead of zero to avoid a run-in. With 1500 kg both stages hold 14715
    // N, and the output 2 f1 - f2 is 14715 N at once.
    ZORDrv_Filt2Set(&F.Fz, inst->Vehicle.Mass * 9.81);
    ZORDrv_Filt2Set(&F.YawPro, 1);

    ZORDrv_StatePrep(inst);
    inst->tLearnStart = inst->Time;
    // Taken after ZORDrv_StatePrep, so that the filter begins at the engine speed then present in
    // the instance and does not climb from zero.
    ZORDrv_Filt2Set(&inst->nEngFilt, inst->Dr.nEngine);
    for (tZORDrvFilt2& f : inst->ScaleFilt)
        ZORDrv_Filt2Set(&f, 1);
}

// Runs after startValues, since its warnings would otherwise be cleared with the index. It
// overwrites shifting inputs when learning is on and settles which gears the learning uses.
void learningSetUp(tZORDrvInst* inst)
{
    auto& L = inst->Learn;
    const int nF = std::clamp(inst->DecShift.nFGears, 0, (int)ZORDrv_nGearMax);
    if (L.VehicleLimits) {
        auto& B = inst->LearnBlk;
        for (int i = 0; i < ZORDrv_nPwrMap; ++i)
            B.PowerMap.nEng[i] = (float)(500.0 * (i + 1) * 0.104719755);
        for (auto& row : B.PowerMap.Pwr)
            std::fill(std::begin(row), std::end(row), 0.0f);
        // The minimum index lies above the maximum, which marks a range that is still empty.
        B.CH_MinInd = 100;
        B.CH_MaxInd = 0;
        B.PowerMap.iHint = 0;
    }
    if (ZORDrv_Learning(inst)) {
        inst->LearnBlk.Phase = 1;
        block(100, {"basic learning setup: ", "===================== ", "Correction of inputs: ",
                    "  Minimal engine speed                [1/min] = 100 ",
                    "  Maximal engine speed                [1/min] = 999999 ",
                    "  Upshift r.p.m at constant-speed     [1/min] = 999999 ",
                    "  Downshifting r.p.m for acceleration [1/min] = 0 "});
        // Opens the speed range so that the user's shifting limits do not restrict the learning
        // manoeuvres; unlike the race set-up, it touches only the gears the vehicle has.
        for (int g = 1; g <= nF; ++g) {
            inst->nEngMin[g] = k100rpm;
            inst->nEngMax[g] = inst->nEngUp[g] = kHighRpm;
            inst->nEngDown[g] = 0;
        }
        inst->LapDriving = 0;
        inst->Junction.LapDriving = 0;
    } else {
        inst->LearnBlk.Phase = 0;
    }
    inst->PTFlag = inst->PowertrainKind > 1;
    inst->LearnBlk.tPhase = inst->Time;
    ZORDrv_LearnStart(inst);

    // Without usable stored knowledge the gears follow from the gear count, with integer division:
    // 10 gears give 4 and 6, 8 give 3 and 4, 7 give 2 and 4. Below 7 gears it is 2 and 3.
    if (!L.Remember || L.VehicleLimits) {
        L.G2GearNo = nF < 7 ? 2 : 2 * nF / 5;
        // Reached only with Remember on and VehicleLimits off, so the values come from stored
        // knowledge and may be unset. Each one is tested and, if too small, replaced with a
        // warning.
        L.G3GearNo = nF < 7 ? 3 : 3 * nF / 5;
    } else if (L.ControllerDyn) {
        auto warn = [inst](auto... args) {
            ZORDrv_Log(200, args...);
            ZORDrv_Log(10, "%s", "Function: ZORDrv_Init");
            ZORDrv_ErrRaise(inst, 200);
        };
        // The test limit and the replacement differ on purpose of range: 0.8 becomes 2.5, but 1.2
        // is accepted unchanged. The idle speed works likewise, with 200 rpm as limit and 500 rpm
        // as replacement.
        if (L.axAccG2 < 1) {
            warn("Basic learning setup: Learn.axAccG2 = %g m/ss -> too small, will be set to 2.5 m/ss", L.axAccG2);
            L.axAccG2 = 2.5;
        }
        if (L.vG2nEng025 < 20 * kKmh) {
            warn("Basic learning setup: Learn.vG2nEng025 = %g km/h -> too small, will be set to 20 km/h",
                 L.vG2nEng025 * 3.6);
            L.vG2nEng025 = 20 * kKmh;
        }
        if (L.vG2nEng075 < 40 * kKmh) {
            warn("Basic learning setup: Learn.vG2nEng075 = %g km/h -> too small, will be set to 40 km/h",
                 L.vG2nEng075 * 3.6);
            L.vG2nEng075 = 40 * kKmh;
        }
        if (L.nEngineIdle < k200rpm) {
            warn("Basic learning setup: Learn.nIdle = %g rpm -> too small, will be set to 500 rpm",
                 L.nEngineIdle * kToRpm);
            L.nEngineIdle = 500 * kRpm;
        }
        // G2GearNo has to be settled before G3GearNo, whose replacement is derived from it: with
        // both at 0 the result is 2 and 3.
        if (L.G2GearNo < 1) {
            warn("Basic learning setup: Learn.G2GearNo = %d -> not set, will be set to 2", L.G2GearNo);
            L.G2GearNo = 2;
        }
        if (L.G3GearNo < 2) {
            warn("Basic learning setup: Learn.G3GearNo = %d -> not set, will be set to G2GearNo+1 = %d", L.G3GearNo,
                 L.G2GearNo + 1);
            L.G3GearNo = L.G2GearNo + 1;
        }
        // The idle speed from the knowledge, corrected if necessary, replaces the shifting input
        // that shiftingChecks looked at.
        inst->DecShift.nEngineIdle = L.nEngineIdle;
    }
}

}  // namespace

// Returns 400 for a null instance, 0 on success and otherwise the result of ZORDrv_StopInst. The
// index is tested again after the steps that can raise it, so later steps do not build on a failed
// one.
int ZORDrv_Init(tZORDrvInst* inst, double s0)
{
    if (inst == nullptr) {
        ZORDrv_Log(400, "No drv struct available.");
        ZORDrv_Log(10, "Function: ZORDrv_Init");
        return 400;
    }
    DrvTh_Init(inst);
    shiftingChecks(inst);
    learningChecks(inst);
    raceSetUp(inst);
    engineSpeedChecks(inst);
    // The last point at which the result of the checks is available; startValues resets it.
    if (inst->ErrState >= 300)
        return ZORDrv_StopInst(inst);

    workingCopies(inst);
    startValues(inst, s0);
    learningSetUp(inst);
    ZORDrv_LatDynInit(inst);

    if (inst->ErrState < 300) {
        if (inst->Order.lad_ID == 10) {
            std::fill(std::begin(inst->UserCourse), std::end(inst->UserCourse), 0.0);
            ZORDrv_Filt2Set(&inst->UserCourseFilt, 0);
        }
        if (inst->Long.Active) {
            ZORDrv_LongDynInit(inst);
            if (inst->ErrState >= 300)
                return ZORDrv_StopInst(inst);
        }
        inst->ThrottlePfPInt = 0.1 * inst->Knowl.Long.ThrottlePfP;
        inst->BrakePfPInt = 0.1 * inst->Knowl.Long.BrakePfP;
        /* About 15 kB: kept off the stack of the start thread. */
        auto par = std::make_unique<tZORDrvParam>();
        // Taken after the corrections and controller starts, so that the printout and the model
        // check see the values in effect and not those read from the file.
        ZORDrv_ParamGet(inst, par.get(), 1, 1);
        if (ZORDrvLog.Banner)
            ZORDrv_ParamPrint(par.get());
        if (inst->ErrState < 300) {
            // The callback may use the parameter record only during the call, as it is released at
            // the end of this block. An error it raises is caught by the final test below.
            inst->IO.ModelCheck(inst, par.get());
            ZORDrv_OutputCopy(inst);
            if (inst->OperatingMode == 6666) {
                inst->Sum = {};
                // A large start value, so that the first smaller one can take its place as
                // minimum.
                inst->SumMin = 9999999;
                inst->SumState = 1;
            }
        }
    }
    // Index 102 stops the instance although it is below 300. Other indices under 300 are reported
    // as 0: a replaced learning value with index 200 still counts as success.
    if (inst->ErrState < 300 && inst->ErrState != 102)
        return 0;
    return ZORDrv_StopInst(inst);
}

// The host's entry: prepares the orders, runs ZORDrv_Init and then, without stored knowledge, sets
// preview times by vehicle mass. The result of ZORDrv_Init is returned unchanged.
int ZORDrv_Init_KS(tZORDrvInst* inst, double s0)
{
    // Passed on so that the message and the 400 come from one place; the assignment below would
    // dereference the null pointer.
    if (inst == nullptr)
        return ZORDrv_Init(inst, s0);
    inst->InitByHost = 1;
    ZORDrv_ClearOrder(inst);
    bool velocityRejected = false;
    if (inst->Order.lad_ID == 10) {
        ZORDrv_Log(100, "User Function of course is prepared for using: Order.lad_ID = %d", inst->Order.lad_ID);
        ZORDrv_Log(10, "%s", "Function: ZORDrv_Init_KS\n");
        if (inst->Long.Active && inst->Order.lod_ID != 10) {
            ZORDrv_Log(300, "%s", "For User Function of course the velocity also has to be defined with User Function of velocity!\n");
            ZORDrv_Log(10, "Function: ZORDrv_Init_KS, Order.lod_ID = %d -> choose 10!", inst->Order.lod_ID);
            velocityRejected = true;
        }
    }
    if (inst->Order.lod_ID == 10 && !velocityRejected) {
        ZORDrv_Log(100, "User Function of velocity is prepared for using: Order.lod_ID = %d", inst->Order.lod_ID);
        ZORDrv_Log(10, "%s", "Function: ZORDrv_Init_KS\n");
    }
    inst->OrderSwap.Active = 0;
    const int rv = ZORDrv_Init(inst, s0);

    if (!inst->Learn.Remember) {
        /* Heavier vehicles look further ahead: linear from 1 t to 3.5 t, flatter up to 38 t. */
        const double m = std::fabs(inst->Vehicle.Mass);
        // The pieces meet at their limits. For base 0.65, 1000 kg gives 0.65 s, 2000 kg 0.81 s,
        // 3500 kg 1.05 s and 20 t about 1.34 s; 38 t gives base + 1.0.
        auto massTerm = [m](double base) {
            if (m <= 1000)
                return base;
            if (m <= 3500)
                return base + 0.4 * (m - 1000) / 2500;
            return base + 0.4 + 0.6 * (m - 3500) / 34500;
        };
        auto& kl = inst->Knowl.Lat;
        // While controller dynamics are being learned these three lateral times keep their values;
        // the longitudinal times below are set in either case.
        if (!inst->Learn.ControllerDyn) {
            kl.tPreview = massTerm(0.65);
            kl.tYawPro = 0.05;
            kl.tPreDyn = 0.09;
        }
        // Comes after the mass rule so that its fixed values win for this vehicle class.
        if (inst->VehicleClass == 2) {
            kl.tPreview = 1.0;
            kl.tYawPro = -0.1;
            kl.tPreDyn = 0.1;
        }
        // At 2000 kg this is 1.06 s for accelerating and 0.795 s for braking.
        const double e = massTerm(0.9);
        inst->Knowl.Long.tPreviewAcc = e;
        inst->Knowl.Long.tPreviewBra = 0.75 * e;
        /* The controllers were started inside ZORDrv_Init: they take these defaults now, or
         * they would steer with the library's 1.2 s and pedal with 1.5 s. */
        ZORDrv_LatDynPreviewSet(inst);
        // ZORDrv_Init starts the longitudinal controller only when Long.Active is set, so there is
        // nothing to update otherwise.
        if (inst->Long.Active)
            ZORDrv_LongDynPreviewSet(inst);
    }
    return rv;
}
