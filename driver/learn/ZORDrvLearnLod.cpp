/*
 * The longitudinal halves of a learning run: ZORDrv_LearnProcLod_DecSHift for a vehicle whose
 * clutch and gears the driver operates, ZORDrv_LearnProcLod_NoDShift for one without gear changes
 * (its full-throttle run has no gears; five speed levels of the top speed take their place, and
 * the critical-situation handling of the open-loop runs is built in). Both work through the learn
 * phases from idle to final, set the pedals (and clutch and gear) directly or hand the vehicle to
 * the longitudinal controller with an acceleration command or a speed task, and write the learned
 * values of the driver knowledge.
 *
 * The frame (phase change, ramps, filters, job take-over, slip limiter) is ZORDrvLearnFrame.cpp.
 * Decisions after the idle phases are taken on accepted steps only; repeated evaluations
 * recompute the outputs from the stored times and values.
 *
 * Runs in the thread that steps the driver; nothing here allocates, the jobs are only started.
 */
#include "driver/learn/ZORDrvLearn.h"

#include "driver/learn/learnInt.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvThread.h"
#include "driver/longitudinal/ZORDrvLod.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMpsPerKmh = 1 / 3.6;
/* The rev-match of the gear the full braking ends in: throttle per relative engine-speed
 * shortfall and its largest value (those of the driver's own downshifts), the engine speed's
 * tolerance, the longest wait for it, s, and the time the clutch takes to come in, s. */
constexpr double kRevMatchGain = 3.0, kRevMatchGasMax = 0.4, kRevMatchTol = 0.1, kRevMatchWait = 2.0, kClutchIn = 0.3;
/* The full braking's pedal ramp, s: longer than a car body's pitch period (about 0.75 s), so that
 * the body dives without overshoot. Over 0.1 s the pedal was a step to the body: it pitched 25 %
 * beyond its steady angle and a rear wheel unloaded to 50 N of its 870 N. */
constexpr double kBrakeRamp = 1.0;
/* the full braking's rear slip above which the pedal is lowered, and the rate per slip beyond it, 1/s */
constexpr double kRearSlipMax = 0.1, kRearSlipGain = 10;
constexpr double k20kmh = 5.5555555555555556, k30kmh = 8.3333333333333333;
constexpr double k50kmh = 13.888888888888889, k60kmh = 16.666666666666667, k100kmh = 27.777777777777778;
constexpr double kRpm = 30 / kPi;   /* rad/s to rpm */
// Factors that turn a speed change and an acceleration into the duration of a speed ramp; kC2 is
// twice kC1. previewSetUp uses kC1 for slowing down and kC2 for speeding up, and phaseBrakeRelease
// uses kC2 as well. A change of 5 m/s at 2 m/s^2 takes 4.76 * 5 / 2 = 11.9 s with kC2 and half of
// that with kC1.
constexpr double kC1 = 2.3799944345377217, kC2 = 4.7599888690754435;
constexpr double k1Deg = 0.017453292;

constexpr const char* kFnShift = "ZORDrv_LearnProcLod_DecSHift";
constexpr const char* kFnNoShift = "ZORDrv_LearnProcLod_NoDShift";

// Handed to the phases that serve both procedures, which branch on shift. Each entry point owns
// one constant instance, so the choice cannot change within a call.
struct Proc {
    bool shift;             /* the procedure with shifting */
    const char* fn;
};

// Gate for the diagnostic output. Warnings and errors are logged outside it and so appear in every
// mode.
bool dbg(const tZORDrvInst* inst)
{
    return inst->OperatingMode == 1001;
}

// Phase time. The phases steer themselves by moving tPhase back: tPhase = Time - 10 makes the next
// evaluation start at x = 10 and so skips what was left of a stage, and Time - 99 puts the
// branches for small x out of reach, so that a finished stage is not entered again.
double xPh(const tZORDrvInst* inst)
{
    return inst->Time - inst->LearnBlk.tPhase;
}

/* A ramp over an arbitrary elapsed time u, not the phase time. */
double rampUpAt(double u, double T)
{
    // Half a cosine wave, flat at both ends. The clamp holds 0 before the start and 1 after T, so
    // a caller that runs late gets the end value and no second wave. With T = 0.2 s, u = 0.05 s
    // gives 0.15 and u = 0.1 s gives 0.5. T must not be 0.
    return 0.5 * (1 - std::cos(kPi * std::clamp(u / T, 0.0, 1.0)));
}
double rampDownAt(double u, double T)
{
    return 0.5 * (1 + std::cos(kPi * std::clamp(u / T, 0.0, 1.0)));
}

// Keeps an index within the gear arrays. Gears are counted from 1, so a gear of 0 or below ends up
// in entry 0, apart from the entries of the real gears.
int gIdx(int g)
{
    return std::clamp(g, 0, (int)ZORDrv_nGearMax);
}

/* A learning warning: level 200 with its "Function: " line, and the error index at 200 unless an
 * error is already stored. */
void warnLines(tZORDrvInst* inst, const char* fnLine, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void warnLines(tZORDrvInst* inst, const char* fnLine, const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The finished text is passed as an argument and not as the format: it may contain a percent
    // sign of its own, as the warning about 80 % of the top speed in previewSetUp does. Text
    // beyond 255 characters has been cut by vsnprintf.
    ZORDrv_Log(200, "%s", buf);
    if (fnLine != nullptr)
        ZORDrv_Log(10, "%s", fnLine);
    ZORDrv_ErrRaise(inst, 200);
}

// Restarts the filters between idle phases. A drag of -99 is a marker and not a measurement:
// phaseIdleFinShift sees the negative state and loads the filter with its first sample, so the
// learned drag need not creep up from a wrong start.
void resetIdleFilters(tZORDrvInst* inst, double n, double drag)
{
    auto& B = inst->LearnBlk;
    ZORDrv_Filt2Set(&B.NEngFilt, n);
    ZORDrv_Filt2Set(&B.AxFilt, 0);
    ZORDrv_Filt2Set(&B.AxDevFilt, 0);
    ZORDrv_Filt2Set(&B.DragFilt, drag);
}

// The controller works on sRoad, while the task positions are built from sLearn. Copying one to
// the other first puts the vehicle and its task on the same distance scale.
void controller(tZORDrvInst* inst)
{
    inst->sRoad = inst->sLearn;
    ZORDrv_LongDynCoCo(inst);
}

/* The signed longitudinal slip of wheel i as the host gave it: the magnitude the controllers use
 * would count the small braking slip of an undriven wheel as drive slip, and a car driven on one
 * axle would be learned as driven on both. */
double driveSlip(const tZORDrvInst* inst, int i)
{
    return inst->Dr.Slip[i];
}

// Sets the engaged and the wanted gear together, so that no gear change is left open between them.
// phaseVmaxCG sets them one after the other because it drives a real change with the clutch.
void setGear(tZORDrvInst* inst, int g)
{
    inst->GearNo = inst->GearNoTrg = g;
}

void allWindows(tZORDrvInst* inst)
{
    ZORDrv_LearnForceGear(inst, -1);
}

// Only launches the work; the phases poll jobState on later steps for the outcome. A job number
// without a case is ignored without a message, so a new job needs its own case here.
void startJob(tZORDrvInst* inst, int job)
{
    switch (job) {
    case ZORDrv_Job_AnaFGenSpSDV: ZORDrv_Th_Create_AnaFGenSpSDV(inst); break;
    case ZORDrv_Job_LearnAero: ZORDrv_Th_Create_LearnAero(inst); break;
    case ZORDrv_Job_LearnPowerMap: ZORDrv_Th_Create_LearnPowerMap(inst); break;
    default: break;
    }
}

// The phases act on two values: 0 means that the job is neither running nor waiting to be
// collected, so a new one may be set up, and 2 means that it has finished and must be detached or
// taken over before the next one.
int jobState(const tZORDrvInst* inst, int job)
{
    return ZORDrv_LearnJobState(inst, job);
}

/* A speed task of kind 4 from vS at the vehicle's position; the caller fills the positions. */
void task4(tZORDrvInst* inst, double vS, double dv)
{
    auto& T = inst->LearnBlk.Task;
    T.Kind = 4;
    T.vStart = vS;
    // Signed: vStart + dv is the speed at the end of the ramp, so a slow-down has a negative dv.
    T.dv = dv;
    T.s0 = inst->sLearn;
    inst->LearnBlk.SubPhase = 0;
}

/* The common positions of the kind-4 tasks: s1 two seconds on, the step, ten seconds after it. */
void task4Plain(tZORDrvInst* inst, double vS, double dv, double len)
{
    auto& T = inst->LearnBlk.Task;
    task4(inst, vS, dv);
    // With s0 = 1000 m, vS = 20 m/s, dv = 5 m/s and len = 400 m this gives s1 = 1040, s2 = 1440,
    // sEnd = 1440 + 10 * 25 = 1690 and sCheck = 1400 m. Everything builds on the s0 that task4 has
    // just set, so task4 has to come first.
    T.s1 = T.s0 + 2 * vS;
    T.Len = len;
    T.s2 = T.s1 + T.Len;
    T.sEnd = T.s2 + 10 * (vS + dv);
    T.sCheck = T.s1 + 0.9 * (T.s2 - T.s1);
    startJob(inst, ZORDrv_Job_AnaFGenSpSDV);
}

// Undoes the speed ladder that phaseOLSInit writes over vnEng05 in the procedure with shifting.
// olsEnd calls it before the yaw phases, which take their target speed from vnEng05[G3GearNo] and
// need the speed measured for that gear.
void restoreVnEng05(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    for (int g = 1; g <= std::min((int)B.nGears, (int)ZORDrv_nGearMax); ++g)
        inst->Learn.vnEng05[g] = B.vnEng05Backup[g];
}

/* ---------------------------------------------------------------- prologue and idle phases */

void prologue(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    // Takes the values of the last accepted step as the base for this one. A solver may evaluate a
    // step several times, and each evaluation must start from the same base: with sLearnC = 100 m,
    // 20 m/s and dt = 0.01 s every repetition gives 100.2 m, where adding to sLearn itself would
    // count the distance again each time.
    if (inst->NewTimeStep) {
        B.sLearnC = inst->sLearn;
        B.nEngPrevC = B.nEngPrev;
        B.GasStepC = B.GasStep;
        B.BrakeSavedC = B.BrakeSaved;
    }
    inst->sLearn = B.sLearnC + inst->vAbs * inst->dt;
    // With shifting, LearnGear follows the engaged gear, but it is frozen during a critical
    // situation and from SubPhase 3 on, so that results are stored for the gear under test even if
    // another one is engaged meanwhile. Without shifting LearnGear is a level number that the
    // phases count themselves.
    if (p.shift && B.KritFlag == 0 && B.SubPhase <= 2)
        B.LearnGear = (int32_t)inst->GearNo;
}

void idleRate(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    // The first step has no earlier engine speed to compare with, and a difference against the
    // initial value would look like a violent change, so the rate starts at 0. The difference is
    // taken against nEngPrevC, the value of the last accepted step, and not against nEngPrev,
    // which is overwritten below on every evaluation.
    const double raw = inst->Time <= inst->dt ? 0.0 : (inst->nEng - B.nEngPrevC) * inst->dtInv;
    B.nEngRate = ZORDrv_LearnFilt(inst, &B.nEngRateFilt, raw, 0.05, 0.025);
    B.nEngPrev = inst->nEng;
}

// Learns the idle speed with the clutch pressed. The clutch goes down within 0.1 s, the engine
// speed is filtered for at most 10 s or until it is steady, and then the way divides: a car that
// still has to start goes to the throttle test in phaseGpfpShift, a rolling one to phaseIdleDrive.
void phaseIdleShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    idleRate(inst);
    const double x = xPh(inst);
    if (x < 0.1) {
        // The maximum keeps a clutch that is already pressed where it is; the bare ramp would let
        // it in first and press it again.
        inst->Clutch = std::max(inst->Clutch, ZORDrv_LearnRampUp(inst, 0.1));
        return;
    }
    if (x < 10) {
        inst->Clutch = 1;
        Ln.nEngineIdle = ZORDrv_LearnFilt(inst, &B.NEngFilt, inst->nEng, 0.1, 0.05);
        inst->DecShift.nEngineIdle = Ln.nEngineIdle;
        // The engine gets half a second to settle after declutching. From then on a rate below 1
        // rad/s^2 must last for more than one second before the phase time jumps to 10 s and ends
        // the wait; each evaluation that fails the test restarts that second. An engine that stays
        // restless is accepted after 10 s anyway.
        if (inst->NewTimeStep && x > 0.5 && std::fabs(B.nEngRate) < 1) {
            if (inst->Time - B.tIdleStable > 1)
                B.tPhase = inst->Time - 10;
        } else {
            B.tIdleStable = inst->Time;
        }
        return;
    }
    B.nGears = std::clamp((int)inst->DecShift.nFGears, 0, (int)ZORDrv_nGearMax);
    inst->sRoad = inst->sLearn;
    B.KritFlag = 0;
    inst->tStartActivity = inst->Time;
    ZORDrv_LearnAccCmd(inst, 100, 0, 12, 0);
    if (dbg(inst))
        ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_Idle Learn.nIdle=%f[rpm]\n", inst->Time, Ln.nEngineIdle * kRpm);
    ZORDrv_LearnNEngFractions(inst);
    B.tPhase = inst->Time;
    // A nonzero StartState means that the start from rest is not over yet. Both throttle values
    // are cleared here because phaseGpfpShift is about to determine them anew.
    if (inst->Lod.StartState != 0) {
        setGear(inst, 1);
        inst->Knowl.Long.ThrottlePfP = 0;
        inst->ThrottlePfPInt = 0;
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_Idle_Stand_gpfp, 0);
    } else {
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_Idle_Drive, 0);
        if (inst->vx_l > 20)
            warnLines(inst, "Function: ZORDrv_LearnProcLod",
                      "High initial vehicle speed leads to long simulation time for learning idle speed.");
    }
    if (Ln.Remember && !Ln.VehicleLimits)
        allWindows(inst);
}

// Without a clutch the engine is stirred by a short push: half throttle is built up in 0.5 s, held
// until the car moves at 5 km/h, and released again over 0.5 s. First gear is imposed throughout,
// since the driver of such a vehicle has no other one to choose.
void phaseIdleNoShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    idleRate(inst);
    if (inst->GearNo != 1)
        setGear(inst, 1);
    const double x = xPh(inst);
    if (x < 0.5) {
        inst->Knowl.Long.ThrottlePfP = inst->Knowl.Long.BrakePfP = 0;
        inst->ThrottlePfPInt = inst->BrakePfPInt = 0;
        // GasSaved keeps the pedal actually reached. The hold and the release below work from it,
        // so they continue without a jump even if the last step of the ramp ended a little short
        // of 0.5.
        inst->Gas = B.GasSaved = 0.5 * ZORDrv_LearnRampUp(inst, 0.5);
    } else if (x < 10) {
        inst->Brake = 0;
        inst->Gas = B.GasSaved;
        // At 5 km/h the phase time is set to 10 s, which is exactly where the release ramp begins,
        // so the pedal comes down from its full held value. A car that does not get there is
        // released when 10 s have really passed.
        if (inst->vx_l >= 5 * kMpsPerKmh)
            B.tPhase = inst->Time - 10;
    } else if (x < 10.5) {
        inst->Brake = 0;
        inst->Gas = B.GasSaved * rampDownAt(x - 10, 0.5);
    } else if (x > 12 && x < 200 && std::fabs(B.nEngRate) > 0.25) {
        inst->Gas = inst->Brake = 0;
        Ln.nEngineIdle = ZORDrv_LearnFilt(inst, &B.NEngFilt, inst->nEng, 0.1, 0.05);
    } else {
        inst->Gas = inst->Brake = 0;
        B.nGears = std::clamp((int)inst->DecShift.nFGears, 1, (int)ZORDrv_nGearMax);
        B.GasSaved = 0;
        inst->Lod.ControlMode = 0;
        resetIdleFilters(inst, 0, 0);
        ZORDrv_LearnNEngFractions(inst);
        if (ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_IdleFin, 0)) {
            B.tPhase = inst->Time;
            B.GasSaved = 0;
        }
    }
}

// Finds the throttle position at which the engine begins to respond. With the clutch pressed the
// pedal creeps towards half throttle over 10 s until the engine turns 10 % faster than idle;
// GasSaved then holds that pedal. It is released over 0.5 s and the learned value is derived from
// it.
void phaseGpfpShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& K = inst->Knowl.Long;
    const double x = xPh(inst);
    inst->Clutch = 1;
    setGear(inst, 1);
    if (x < 10 && inst->nEng < 1.1 * inst->DecShift.nEngineIdle) {
        inst->Gas = B.GasSaved = 0.5 * ZORDrv_LearnRampUp(inst, 10);
        B.tMark = inst->Time;
    } else if (inst->Time - B.tMark < 0.5) {
        inst->Gas = B.GasSaved * 0.5 * (1 + std::cos(2 * kPi * (inst->Time - B.tMark)));
        // Once the engine has responded its speed falls back below the threshold during the
        // release. Moving the phase start 99 s back keeps the ramp branch from being entered
        // again.
        B.tPhase = inst->Time - 99;
    } else {
        // The ramp always overshoots the true point a little, so 0.05 is taken off and 90 % of the
        // rest is used: a response at 0.15 gives 0.09, one at 0.06 gives 0.009, which is below
        // 0.01 and counts as 0. If the engine did not respond, the value comes from the end of the
        // ramp near 0.5.
        const double d = (B.GasSaved - 0.05) * 0.9;
        K.ThrottlePfP = d > 0.01 ? d : 0;
        inst->ThrottlePfPInt = 0.1 * K.ThrottlePfP;
        inst->Lod.ControlMode = 0;
        inst->Gas = 0;
        resetIdleFilters(inst, 0, -99);
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_Idle_Stand, 1);
    }
}

// The same search without a clutch: the sign of a response is the car's own acceleration, which
// has to exceed the noise level from phaseIdleFinNoShift by 0.1 m/s^2. That phase must therefore
// have run before. After the release the car coasts for 5 s before the value is taken over.
void phaseGpfpNoShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& K = inst->Knowl.Long;
    const double x = xPh(inst);
    if (x < 10 && inst->ax_l < 0.1 + B.axLimitstat) {
        inst->Brake = 0;
        B.tMark = inst->Time;
        inst->Gas = B.GasSaved = 0.5 * ZORDrv_LearnRampUp(inst, 10);
    } else if (inst->Time - B.tMark < 0.5) {
        inst->Brake = 0;
        // Renewed on each evaluation of the release, so it ends up holding the end of the release;
        // the 5 s of coasting below count from it.
        B.tMark2 = inst->Time;
        B.tPhase = inst->Time - 99;
        inst->Gas = B.GasSaved * rampDownAt(inst->Time - B.tMark, 0.5);
    } else if (inst->Time - B.tMark2 < 5) {
        inst->Gas = inst->Brake = 0;
        B.tMark = B.tPhase = inst->Time - 99;
    } else {
        // More cautious than with shifting, because the car answers later than a free engine: 80 %
        // of the rest is used and anything up to 0.05 becomes 0. A response at 0.15 gives 0.08,
        // one at 0.11 gives 0.048 and therefore 0.
        const double d = (B.GasSaved - 0.05) * 0.8;
        K.ThrottlePfP = d > 0.05 ? d : 0;
        inst->ThrottlePfPInt = 0.1 * K.ThrottlePfP;
        inst->Lod.ControlMode = 0;
        resetIdleFilters(inst, 0, -99);
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_Idle_Check_bpfp, 1);
    }
}

void phaseIdleStand(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    inst->sRoad = inst->sLearn;
    /* the command's times count from the phase start: as absolute times (100 s, 12 s) a start
     * later than 12 s into the run would get no acceleration at all and never move off */
    ZORDrv_LearnAccCmd(inst, B.tPhase + 100, 1, B.tPhase + 12, 0);
    // Left on an accepted step once the controller's start from rest is over. The test on Time
    // keeps the very first evaluation, where StartState may not have been set yet, from ending the
    // phase.
    if (inst->NewTimeStep && inst->Time > 0 && inst->Lod.StartState == 0) {
        inst->Lod.ControlMode = 0;
        resetIdleFilters(inst, 0, -99);
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_IdleFin, 1);
    }
}

// Entry for a car that is already rolling: the clutch comes in over 0.1 s in second gear, or in
// first if the vehicle limits are to be learned, and after one second the coasting measurement of
// phaseIdleFinShift can begin.
void phaseIdleDrive(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const double x = xPh(inst);
    inst->Gas = inst->Brake = 0;
    if (x < 0.1) {
        inst->Clutch = ZORDrv_LearnRampDown(inst, 0.1);
        setGear(inst, inst->Learn.VehicleLimits ? 1 : 2);
        return;
    }
    inst->Clutch = 0;
    if (x >= 1) {
        inst->Lod.ControlMode = 0;
        resetIdleFilters(inst, 0, -99);
        if (ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_IdleFin, 1))
            B.GasSaved = 0;
    }
}

/* Noise level of the acceleration: the smoothed absolute deviation from the smoothed value. */
void noiseLevel(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const double m = ZORDrv_LearnFilt(inst, &B.AxFilt, inst->ax_l, 0.5, 0.25);
    // The constant 0.025 m/s^2 is a floor: on a perfectly smooth signal the deviation is 0, and a
    // limit of 0 would never recognise an acceleration that has died out. A smoothed deviation of
    // 0.01 gives a limit of 0.035. The pedal tests and the end of the full-throttle run compare
    // against this limit.
    B.axLimitstat = ZORDrv_LearnFilt(inst, &B.AxDevFilt, std::fabs(inst->ax_l - m), 0.5, 0.25) + 0.025;
}

// Hands the car to the controller with an acceleration towards the middle engine speed: positive
// below nEng05, negative above it. phaseG2 relies on the sign to tell on which side of the target
// speed the car started, and sets the command to 0 once the target is crossed.
void toG2Cmd(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& L = inst->Lod;
    L.ControlMode = 1;
    L.AxCmdT1 = L.AxCmdT2 = B.tPhase + 1000;   /* no blend to an older second value */
    L.AxCmdAx1 = B.nEng05 > inst->nEng ? inst->Learn.axAccG2 : -inst->Learn.axAccG2;
}

void phaseIdleFinShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    const double x = xPh(inst);
    inst->Gas = x < 0.1 ? B.GasSaved * ZORDrv_LearnRampDown(inst, 0.1) : 0;
    if (x > 0.25)
        noiseLevel(inst);
    // Drag is learned only while the engine turns at more than twice its idle speed, where it
    // really brakes the coasting car. The first sample loads the filter, which resetIdleFilters
    // has marked with -99.
    if (x > 0.5 && inst->nEng > 2 * Ln.nEngineIdle) {
        if (B.DragFilt.s1 < 0)
            ZORDrv_Filt2Set(&B.DragFilt, std::fabs(inst->ax_l));
        Ln.axDragG1 = ZORDrv_LearnFilt(inst, &B.DragFilt, std::fabs(inst->ax_l), 2, 1);
    }
    if (!inst->NewTimeStep)
        return;
    // If the limits are already known and the right gear is engaged, the pedal tests and the
    // full-throttle run are not needed and the car goes straight to the constant-speed phase.
    if (x > 2 && !Ln.VehicleLimits && B.LearnGear == Ln.G2GearNo) {
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_G2nEng05, 0);
        toG2Cmd(inst);
        // A limit that no engine speed reaches, for the gear in which the next phase is driven.
        inst->nEngMax[gIdx(Ln.G2GearNo)] = 9999999;
        inst->DecShift.UseBrakePark = 0;
    }
    // The coasting car has pulled the engine down to idle: after 10 s within 10 % of it, or at any
    // time below 80 % of it, where waiting on would risk a stall. The speed at this moment becomes
    // vIdle, the lowest speed the engaged gear can be driven at without slipping the clutch.
    if ((x > 10 && inst->nEng < 1.1 * Ln.nEngineIdle) || inst->nEng < 0.8 * Ln.nEngineIdle) {
        B.tPhase = inst->Time;
        Ln.vIdle = inst->vx_l;
        ZORDrv_Filt2Set(&B.NEngFilt, inst->nEng);
        ZORDrv_Filt2Set(&B.AxDevFilt, 0);
        Ln.tYawPro_StWhlA = 0.17453292;
        inst->DecShift.UseBrakePark = 0;
        if (dbg(inst)) {
            ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_IdleFin Learn.vIdle=%f[km/h]\n", inst->Time, Ln.vIdle * 3.6);
            ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_IdleFin axLimitstat=%f axDragG1 = %f\n", inst->Time,
                       B.axLimitstat, Ln.axDragG1);
        }
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_Idle_Prep_bpfp, 1);
    }
}

void phaseIdleFinNoShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    const double x = xPh(inst);
    inst->Gas = x < 0.1 ? B.GasSaved * ZORDrv_LearnRampDown(inst, 0.1) : 0;
    if (x > 0.25)
        noiseLevel(inst);
    Ln.nEngineIdle = ZORDrv_LearnFilt(inst, &B.NEngFilt, inst->nEng, 0.1, 0.05);
    if (!inst->NewTimeStep || x <= 5)
        return;
    inst->DecShift.nEngineIdle = Ln.nEngineIdle;
    Ln.tYawPro_StWhlA = 0.17453292;
    Ln.vIdle = inst->vx_l;
    // Without an engine speed the coasting tells nothing about idling, so vIdle is set to 15 km/h.
    // It cannot stay at an arbitrary value, because later phases scale their speed limits with it:
    // braking before the full-throttle run, for instance, goes down to 1.5 * 4.17 = 6.25 m/s.
    if (B.NoEngineSpeed) {
        Ln.vIdle = 15 * kMpsPerKmh;
        ZORDrv_Log(100, "Engine speed not available -> ZORDrv_LPhase_Idle used approximation");
        ZORDrv_Log(10, "Function: ZORDrv_LearnProcLod_NoDShift, case ZORDrv_LPhase_IdleFin");
        ZORDrv_ErrRaise(inst, 200);
    }
    ZORDrv_LearnNEngFractions(inst);
    if (dbg(inst))
        ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_IdleFin axLimitstat=%f\n", inst->Time, B.axLimitstat);
    inst->Lod.ControlMode = 0;
    resetIdleFilters(inst, 0, 0);
    inst->DecShift.UseBrakePark = 0;
    ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_Idle_Stand_gpfp, 1);
}

// Prepares the brake test by finding a throttle position at which the car rolls steadily. A
// quarter throttle brings it to 1.5 times vIdle, then the pedal is lowered slowly over up to 10 s
// until the acceleration has dropped to 0.1 m/s^2, and that pedal is held for 2 s.
void phasePrepBpfp(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const double x = xPh(inst);
    inst->Brake = 0;
    if (x < 1) {
        inst->Gas = B.GasSaved = 0.25 * ZORDrv_LearnRampUp(inst, 1);
        B.tMark = inst->Time;
    } else if (x < 10 && inst->vAbs < 1.5 * inst->Learn.vIdle) {
        inst->Gas = B.GasSaved;
        B.tMark = inst->Time;
    } else if (inst->Time - B.tMark < 10 && inst->ax_l > 0.1) {
        inst->Gas = B.GasSaved * rampDownAt(inst->Time - B.tMark, 10);
        B.tMark2 = inst->Time;
        B.tPhase = inst->Time - 99;
    } else if (inst->Time - B.tMark2 < 2) {
        // Gas is not changed in this branch, so it is still the pedal at which the ramp was
        // stopped. Storing it hands the steady throttle to phaseCheckBpfp, which holds it while it
        // searches for the first effect of the brake.
        B.GasSaved = inst->Gas;
        B.tMark = inst->Time - 99;
    } else {
        inst->Knowl.Long.BrakePfP = 0;
        inst->BrakePfPInt = 0;
        if (ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_Idle_Check_bpfp, 0))
            B.tPhase = inst->Time;
    }
}

// Finds the brake position at which the car begins to slow down: the throttle stays where it was
// and the brake creeps towards 0.5 over 10 s, until the deceleration exceeds the noise level by
// 0.1 m/s^2. Both pedals are then released together over 0.5 s.
void phaseCheckBpfp(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    const double x = xPh(inst);
    if (x < 10 && inst->ax_l > -(0.1 + B.axLimitstat)) {
        inst->Gas = B.GasSaved;
        B.tMark = inst->Time;
        inst->Brake = B.BrakeSaved = 0.5 * ZORDrv_LearnRampUp(inst, 10);
        return;
    }
    if (inst->Time - B.tMark < 0.5) {
        B.tPhase = inst->Time - 99;
        const double r = 0.5 * (1 + std::cos(2 * kPi * (inst->Time - B.tMark)));
        inst->Gas = B.GasSaved * r;
        inst->Brake = B.BrakeSaved * r;
        return;
    }
    // Derived as in phaseGpfpShift: a brake that bites at 0.25 gives 0.18, and a result of 0.01 or
    // less counts as 0.
    const double d = (B.BrakeSaved - 0.05) * 0.9;
    inst->Knowl.Long.BrakePfP = d > 0.01 ? d : 0;
    inst->BrakePfPInt = 0.1 * inst->Knowl.Long.BrakePfP;
    inst->Lod.ControlMode = 0;
    B.BrakeSaved = inst->Brake;
    const int32_t next = Ln.VehicleLimits ? ZORDrv_LPhase_VMAX_Init : ZORDrv_LPhase_G2nEng05;
    if (!ZORDrv_LearnPhaseChange(inst, next, 1))
        return;
    // Makes the mark old. phaseVmaxInit releases its brake for 0.5 s after tMark, and a car that
    // is already slow enough would otherwise run through a release although it had not braked.
    B.tMark = inst->Time - 99;
    if (next == ZORDrv_LPhase_G2nEng05) {
        auto& L = inst->Lod;
        L.ControlMode = 1;
        L.AxCmdT1 = L.AxCmdT2 = B.tPhase + 1000;   /* no blend to an older second value */
        L.AxCmdAx1 = Ln.axAccG2;
        if (!p.shift) {
            B.LearnGear = Ln.G2GearNo;
            resetIdleFilters(inst, 0, 0);
            toG2Cmd(inst);
            return;
        }
    }
    resetIdleFilters(inst, 0, -99);
}

// Slows the car down to 1.5 times vIdle with a light brake of at most 0.1, releases the brake, and
// then clears the results that the full-throttle run collects. The clearing has to follow the
// accepted phase change, so that it happens once and not while the car is still braking.
void phaseVmaxInit(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    inst->Gas = 0;
    const double x = xPh(inst);
    if (x < 1 && inst->vAbs > 1.5 * Ln.vIdle) {
        inst->Brake = B.BrakeSaved = 0.1 * ZORDrv_LearnRampUp(inst, 1);
        B.tMark = inst->Time;
        return;
    }
    if (inst->vAbs > 1.5 * Ln.vIdle) {
        B.tMark = inst->Time;
        inst->Brake = B.BrakeSaved;
        return;
    }
    if (inst->Time - B.tMark < 0.5) {
        inst->Brake = B.BrakeSaved * rampDownAt(inst->Time - B.tMark, 0.5);
        return;
    }
    if (!ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_VMAX, 1))
        return;
    B.BrakeSaved = inst->Brake;
    inst->Lod.ControlMode = 0;
    if (p.shift)
        resetIdleFilters(inst, 0, -99);
    else {
        resetIdleFilters(inst, inst->nEng, 0);
        inst->DecShift.nEngineIdle = Ln.nEngineIdle;
    }
    ZORDrv_Filt2Set(&B.AxEndFilt, 0);
    Ln.vMax = 0;
    // Starts from the present engine speed, so that the full-throttle run records only speeds
    // above it.
    Ln.nEngineMax = inst->nEng;
    const int n = std::clamp((int)B.nGears, 0, (int)ZORDrv_nGearMax);
    // The run collects these values as maxima or sums, so anything left from an earlier run would
    // survive in them.
    for (int g = 1; g <= n; ++g) {
        Ln.vnEng05[g] = Ln.StWhlA_ayMax[g] = Ln.ayMax[g] = Ln.axAccMax[g] = 0;
        Ln.Engine_PwrMax[g] = Ln.Engine_TrqMax[g] = 0;
        Ln.nEngine_MaxSpeedMin[g] = Ln.nEngine_MaxSpeedMax[g] = 0;
        Ln.nEngine_StandardMin[g] = Ln.nEngine_StandardMax[g] = 0;
    }
    if (p.shift)
        Ln.ayMax[n + 1] = 0;
    auto& L = inst->Lod;
    // The range starts inverted, lower end above upper end, so that it counts as empty until the
    // first entry narrows it.
    L.MapBinMin = 50;
    L.MapBinMax = 0;
    B.AccLearnMode = 1;
    for (int i = 0; i < ZORDrv_nAccMapMax; ++i)
        L.AccMap.axAccel[i] = L.AccMap.axBrake[i] = L.AccMap.ay[i] = 0;
    for (double& s : Ln.PT_SlipMax)
        s = 0;
    Ln.PT_h_COG = 0.5;
    B.nPTSample = 0;
    ZORDrv_LearnDriveReset(inst);
    B.nAccG2 = 0;
    Ln.axAccG2 = 0;
    B.AccG2Ratio = 0;
}

/* ---------------------------------------------------------------- full-throttle run */

void powerMapPoint(tZORDrvInst* inst, int g, double P)
{
    auto& B = inst->LearnBlk;
    auto& M = B.PowerMap;
    // The search starts at the cell found last time, since the engine speed moves only a little
    // from one step to the next. The index is clamped afterwards, so a speed beyond the map is
    // stored in the last cell, with a warning.
    const int k = ZORDrv_BSearchHint(M.nEng, ZORDrv_nPwrMap, M.iHint, (float)inst->nEng);
    const int kk = std::clamp(k, 0, ZORDrv_nPwrMap - 1);
    M.iHint = kk;
    if (kk == ZORDrv_nPwrMap - 1)
        warnLines(inst, "Function: ZORDrv_LearnProcLod_DecShift", "Problems in locating the engine rpm for the powermap.");
    B.CH_MinInd = std::min(B.CH_MinInd, (int32_t)kk);
    B.CH_MaxInd = std::max(B.CH_MaxInd, (int32_t)kk);
    float& cell = M.Pwr[std::clamp(g, 0, ZORDrv_nPwrGear - 1)][kk];
    // Below G2GearNo a cell keeps the largest power seen, so a later, weaker pass through the same
    // engine speed does not spoil it. From G2GearNo on the newest value counts.
    cell = g < inst->Learn.G2GearNo ? std::max(cell, (float)P) : (float)P;
}

// Evaluates the slips and load shifts that the full-throttle run has gathered. Wheels marked with
// -99 because they had lost their load count as 0 here, so that the mark does not distort the mean
// of their axle.
void ptKindEnd(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    for (double& s : Ln.PT_SlipMax)
        if (s < -1)
            s = 0;
    const double sVA = 0.5 * (Ln.PT_SlipMax[0] + Ln.PT_SlipMax[1]);
    const double sHA = 0.5 * (Ln.PT_SlipMax[2] + Ln.PT_SlipMax[3]);
    // The axle without drive slip is the undriven one: no slip behind gives 0, no slip in front
    // gives 1, slip on both gives 2. With 0.02 in front and 0.0004 behind the result is 0. The
    // rear axle is tested first, so a car that showed no slip at all is also filed under 0.
    Ln.PT_Kind = sHA < 0.001 ? 0 : (sVA < 0.001 ? 1 : 2);
    if (B.nPTSample > 0)
        Ln.PT_h_COG /= B.nPTSample;
    if (dbg(inst))
        ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_VMAX_RT: slip_VA = %f slip_HA = %f PT_Kind = %d h_COG = %f\n",
                   inst->Time, sVA, sHA, (int)Ln.PT_Kind, Ln.PT_h_COG);
}

// One full-throttle run in the engaged gear. On accepted steps from 0.5 s on it gathers engine
// speed, torque, power, acceleration and wheel slip. When the acceleration dies out or the speed
// limit is reached, phaseVmaxRT prepares the next gear, or phaseVmaxBrake takes over after the top
// gear.
void phaseVmaxShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    auto& L = inst->Lod;
    const double x = xPh(inst);
    inst->Clutch = 0;
    inst->Brake = 0;
    inst->Gas = x < 0.1 ? ZORDrv_LearnRampUp(inst, 0.1) : 1;
    if (x <= 0.5 || !inst->NewTimeStep)
        return;
    const double n = inst->nEng;
    int g = gIdx(B.LearnGear);
    if (B.LearnGear == 1 && n > Ln.nEngineMax) {
        Ln.nEngineMax = ZORDrv_LearnFilt(inst, &B.NEngFilt, n, 0.1, 0.05);
        ZORDrv_LearnNEngFractions(inst);
        // The gears below G2GearNo get the middle engine speed as their reference at once; the
        // others receive theirs when phaseVmaxRT or the top-gear run measures it.
        for (int k = 1; k < std::min((int)Ln.G2GearNo, (int)ZORDrv_nGearMax + 1); ++k)
            B.nEngAtVnEng05[k] = B.nEng05;
        Ln.nEngine_MaxSpeedMax[1] = std::max(Ln.nEngine_MaxSpeedMax[1], n);
        g = 1;
    } else {
        Ln.nEngine_MaxSpeedMax[g] = std::max(Ln.nEngine_MaxSpeedMax[g], n);
    }
    // Sums for two means that are formed at the end of the run: the acceleration between these two
    // engine speeds, and how much of the throttle the slip limiter let through.
    if (B.LearnGear == Ln.G2GearNo && n > B.nEng075 && n < B.nEng0875) {
        ++B.nAccG2;
        Ln.axAccG2 += inst->ax_l;
        B.AccG2Ratio += B.GasSlipFactor;
    }
    // The top gear is not followed by a slow-down through phaseVmaxRT, so its speed is taken on
    // the way up: it is overwritten until the engine passes nEng05 and so keeps the last value
    // below it.
    if (B.LearnGear == B.nGears && n < B.nEng05) {
        Ln.vnEng05[g] = inst->vx_l;
        B.nEngAtVnEng05[g] = n;
    }
    Ln.vMax = std::max(Ln.vMax, inst->vx_l);
    if (inst->ax_l > Ln.axAccMax[g]) {
        Ln.axAccMax[g] = inst->ax_l;
        // Slip and load shift are evaluated only in the lower half of the gears and above 1 m/s^2,
        // where they are large enough to be told from noise, and only when the acceleration sets a
        // new maximum in its gear.
        if (B.LearnGear <= B.nGears / 2 && inst->ax_l > 1) {
            for (int i = 0; i < 4; ++i) {
                if (Ln.PT_SlipMax[i] > -1) {
                    Ln.PT_SlipMax[i] = std::max(Ln.PT_SlipMax[i], driveSlip(inst, i));
                    // A wheel with less than 10 N of load spins freely and its slip says nothing
                    // about the drive. The value -99 fails the test above, so the wheel stays
                    // excluded for the rest of the run.
                    if (inst->Fz[i] < 10)
                        Ln.PT_SlipMax[i] = -99;
                }
            }
            ++B.nPTSample;
            const double* fz = inst->Fz;
            // Moment balance about the centre of gravity: the load moved to the rear, divided by
            // the accelerating force, is its height. With 5500 N behind, 4310 N in front, both
            // axles 1.3 m away, 1000 kg and 4 m/s^2 the sample is 1190 * 1.3 / 4000 = 0.39 m. The
            // samples are summed here and divided by their number in ptKindEnd.
            Ln.PT_h_COG += ((fz[2] + fz[3]) * inst->Vehicle.LenRear - (fz[0] + fz[1]) * inst->Vehicle.LenFront) /
                           (inst->ax_l * std::max(inst->Vehicle.Mass, 1.0));
        }
    }
    const double iG = L.iFGearW[std::clamp(g, 0, (int)ZORDrv_nGearW - 1)];
    // Engine torque worked back from the acceleration: 4 m/s^2 * 1200 kg * 0.3 m are 1440 Nm at
    // the wheels, and with ratios of 4 and 2.5 that is 144 Nm at the engine, 72 kW at 500 rad/s.
    // Only what accelerates the car is counted, not the driving resistance. A ratio of 0 gives 0
    // instead of a division by it.
    const double M = iG != 0 && L.iDiffW != 0 ? inst->ax_l * inst->Vehicle.Mass * L.rWheelW / L.iDiffW / iG : 0;
    const float P = (float)(M * n);
    if (P > Ln.Engine_PwrMax[g]) {
        Ln.Engine_PwrMax[g] = P;
        Ln.Engine_nPwrMax[g] = n;
        B.PowerMapPrinted = 0;
    }
    if (M > Ln.Engine_TrqMax[g]) {
        Ln.Engine_TrqMax[g] = M;
        Ln.Engine_nTrqMax[g] = n;
    }
    powerMapPoint(inst, B.LearnGear, P);
    /* the samples the torque net of the drive line is learned from: settled full throttle that the
     * slip limiter does not cut, with the car under control */
    if (x > 1 && B.GasSlipFactor >= 0.999 && !ZORDrv_LearnCritWatch(inst))
        ZORDrv_LearnDriveSample(inst, g);
    if (jobState(inst, ZORDrv_Job_LearnAero) == 0)
        ZORDrv_LearnAccLimits(inst);
    const double axS = ZORDrv_LearnFilt(inst, &B.AxEndFilt, inst->ax_l, 0.5, 0.25);
    // The filter starts at 0, below the noise limit, so without the 2 s the run would end before
    // the acceleration had passed through it.
    if (!((inst->vx_l > inst->Knowl.Vehicle.LimitSpeed || axS < B.axLimitstat) && x > 2))
        return;
    const bool top = B.LearnGear >= B.nGears;
    if (!ZORDrv_LearnPhaseChange(inst, top ? ZORDrv_LPhase_VMAX_Brake : ZORDrv_LPhase_VMAX_RT, 1))
        return;
    B.tMark = inst->Time;
    if (B.LearnGear == Ln.G2GearNo) {
        // If the run ended before nEng075 was reached, that mark would lie outside what the car
        // can do in this gear. It is moved to 90 % of the way from nEng025 to the engine speed
        // reached: with 200 and 400 rad/s it becomes 380.
        if (n < B.nEng075)
            B.nEng075 = B.nEng025 + 0.9 * (n - B.nEng025);
        if (B.nAccG2 > 0) {
            Ln.axAccG2 /= B.nAccG2;
            B.AccG2Ratio /= B.nAccG2;
        } else {
            Ln.axAccG2 = 3;
            B.AccG2Ratio = 1;
        }
        // Where the slip limiter cut the throttle, the measured acceleration is lowered a little
        // further as a reserve. A mean factor of 0.6 gives 0.9 of the measured value; an uncut run
        // keeps it whole.
        Ln.axAccG2 = (0.25 * B.AccG2Ratio + 0.75) * Ln.axAccG2;
    }
    if (top) {
        Ln.axBra_vG2nEng05 = -9999;
        ZORDrv_LearnDriveFit(inst);
        ptKindEnd(inst);
        startJob(inst, ZORDrv_Job_LearnAero);
    }
    allWindows(inst);
}

// The full-throttle run without gears. The samples that phaseVmaxShift ties to an engine speed
// range of one gear are taken between 50 and 60 km/h here, and the run ends once, at top speed or
// at the speed limit, and goes straight on to the full braking.
void phaseVmaxNoShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    const double x = xPh(inst);
    inst->Brake = 0;
    inst->Gas = x < 0.1 ? ZORDrv_LearnRampUp(inst, 0.1) : 1;
    if (x <= 0.5 || !inst->NewTimeStep)
        return;
    const double n = inst->nEng;
    const int g = std::max(1, gIdx(B.LearnGear));
    if (n > Ln.nEngineMax) {
        Ln.nEngineMax = ZORDrv_LearnFilt(inst, &B.NEngFilt, n, 0.1, 0.05);
        ZORDrv_LearnNEngFractions(inst);
        B.nEngAtVnEng05[1] = B.nEng05;
    }
    if (inst->vx_l > k50kmh && inst->vx_l < k60kmh) {
        ++B.nAccG2;
        Ln.axAccG2 += inst->ax_l;
        B.AccG2Ratio += B.GasSlipFactor;
        for (int i = 0; i < 4; ++i)
            if (inst->Fz[i] > 100)
                Ln.PT_SlipMax[i] = std::max(Ln.PT_SlipMax[i], driveSlip(inst, i));
        // Keeps an acceleration of exactly 0 out of the division below.
        if (inst->ax_l != 0) {
            ++B.nPTSample;
            const double* fz = inst->Fz;
            Ln.PT_h_COG += ((fz[2] + fz[3]) * inst->Vehicle.LenRear - (fz[0] + fz[1]) * inst->Vehicle.LenFront) /
                           (inst->ax_l * std::max(inst->Vehicle.Mass, 1.0));
        }
    }
    Ln.vMax = std::max(Ln.vMax, inst->vx_l);
    if (inst->ax_l > Ln.axAccMax[g])
        Ln.axAccMax[g] = inst->ax_l;
    if (jobState(inst, ZORDrv_Job_LearnAero) == 0)
        ZORDrv_LearnAccLimits(inst);
    const double axS = ZORDrv_LearnFilt(inst, &B.AxEndFilt, inst->ax_l, 2, 1);
    if (!((inst->vx_l > inst->Knowl.Vehicle.LimitSpeed || axS < B.axLimitstat) && x > 2))
        return;
    if (!ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_VMAX_Brake, 1))
        return;
    B.tMark = inst->Time - 99;
    if (B.nAccG2 > 0) {
        Ln.axAccG2 /= B.nAccG2;
        B.AccG2Ratio /= B.nAccG2;
    } else {
        Ln.axAccG2 = 3;
        B.AccG2Ratio = 1;
    }
    Ln.axAccG2 = (0.25 * B.AccG2Ratio + 0.75) * Ln.axAccG2;
    Ln.vG2nEng025 = 0.25 * Ln.vMax;
    // With no gear speeds to go by, the two working speeds are shares of the top speed. At 50 m/s
    // they are 12.5 and 20 m/s; for a vehicle that stays below 100 km/h the upper share is larger,
    // so that 25 m/s gives 6.25 and 16.5 m/s and the two stay far enough apart.
    Ln.vG2nEng075 = (Ln.vMax > k100kmh ? 0.4 : 0.66) * Ln.vMax;
    Ln.axBra_vG2nEng05 = -9999;
    ptKindEnd(inst);
    startJob(inst, ZORDrv_Job_LearnAero);
}

// Lets the engine speed fall after a full-throttle run before the next gear is engaged: throttle
// off, light braking until the engine is down to nEng0375, then the brake released. On the way
// down it records the speeds at which the engine passes its marks, and at the end it decides
// whether G2GearNo and G3GearNo should move up.
void phaseVmaxRT(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    const double x = xPh(inst);
    const double n = inst->nEng;
    const int g = gIdx(B.LearnGear);
    if (x < 0.1) {
        B.tMark = inst->Time;
        inst->Gas = B.GasSaved * ZORDrv_LearnRampDown(inst, 0.1);
        inst->Brake = B.BrakeSaved = B.BrakeRT = 0.25 * ZORDrv_LearnRampUp(inst, 0.1);
    } else {
        inst->Gas = 0;
        // The smaller of the speed itself and its multiple of vIdle; the lower bound of 0.01
        // guards against a vIdle of 0. Above 2 the car has speed to spare and may keep braking.
        const double q = std::min(inst->vx_l, inst->vx_l / std::max(Ln.vIdle, 0.01));
        if (n > B.nEng0375 && q > 2) {
            inst->Brake = B.BrakeSaved;
            B.BrakeRT = B.BrakeSaved;
            B.tMark = inst->Time;
        } else if (inst->Time - B.tMark < 0.5) {
            inst->Brake = B.BrakeSaved = B.BrakeRT * rampDownAt(inst->Time - B.tMark, 0.5);
            // Near idle speed the mark is moved back as well, so that the brake is released sooner
            // and the car does not come to a halt: with q = 1 each evaluation adds 3 dt to the
            // elapsed time.
            if (q < 2)
                B.tMark -= inst->dt * (4 - q);
        } else {
            inst->Brake = B.BrakeSaved = 0;
            if (B.LearnGear == Ln.G2GearNo) {
                // Speed and engine speed are proportional in one gear, so the lower working speed
                // follows from the measured upper one: 30 m/s at 500 rad/s gives 12 m/s at 200.
                Ln.vG2nEng025 = Ln.vG2nEng075 * B.nEng025 / std::max(B.nEng075, 1e-9);
                // A working speed below 30 km/h is too low, so the next gear takes the role. The
                // limit on LearnGear leaves at least one gear above it for G3GearNo, which has to
                // stay the higher of the two. Once the number has moved, LearnGear no longer
                // matches and the step is not repeated while the phase waits.
                if (B.LearnGear < B.nGears - 1 && Ln.vG2nEng025 < k30kmh) {
                    Ln.axAccG2 = 0;
                    Ln.G2GearNo = B.LearnGear + 1;
                    if (Ln.G3GearNo <= Ln.G2GearNo)
                        Ln.G3GearNo = Ln.G2GearNo + 1;
                    if (dbg(inst))
                        ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_VMAX_RT: G2GearNo = %d\n", inst->Time,
                                   (int)Ln.G2GearNo);
                }
            }
            // With more than six gears the ratios lie close together. If this gear reaches its
            // middle engine speed below 90 % of the upper working speed of G2GearNo, the role
            // passes to the next gear.
            if (inst->DecShift.nFGears > 6 && B.LearnGear == Ln.G3GearNo && B.LearnGear < B.nGears &&
                Ln.vnEng05[g] < 0.9 * Ln.vG2nEng075) {
                Ln.G3GearNo = B.LearnGear + 1;
                if (dbg(inst))
                    ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_VMAX_RT: G3GearNo = %d\n", inst->Time,
                               (int)Ln.G3GearNo);
            }
            if (inst->NewTimeStep && jobState(inst, ZORDrv_Job_LearnPowerMap) == 0)
                ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_VMAX_CG, 1);
        }
    }
    if (B.LearnGear == Ln.G2GearNo && n > B.nEng075)
        Ln.vG2nEng075 = inst->vx_l;
    // Overwritten as long as the engine is above its middle speed, so that what remains after the
    // slow-down is the road speed at which it fell through that mark.
    if (n > B.nEng05) {
        Ln.vnEng05[g] = inst->vx_l;
        B.nEngAtVnEng05[g] = n;
        // The last gear but one also fills the entry of the top gear with a provisional value,
        // which phaseVmaxShift replaces if the top-gear run starts below nEng05.
        if (B.LearnGear + 1 == B.nGears) {
            Ln.vnEng05[gIdx(B.nGears)] = inst->vx_l;
            B.nEngAtVnEng05[gIdx(B.nGears)] = n;
        }
    }
    // The power-map job is started once after the first gear. The phase above does not move on
    // until it has been collected, because the later gears go on writing to the map.
    if (B.LearnGear == 1 && B.PowerMapPrinted == 0 && inst->NewTimeStep) {
        B.PowerMapPrinted = 1;
        if (dbg(inst)) {
            const int hi = std::clamp((int)B.CH_MaxInd, -1, ZORDrv_nPwrMap - 1);
            ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_VMAX_RT:  power map 1st gear -> CH_MaxInd= %d  \n",
                       inst->Time, (int)B.CH_MaxInd);
            ZORDrv_Log(2, "n_eng[rpm] = ");
            for (int k = 0; k <= hi; ++k)
                ZORDrv_Log(2, " %g ", B.PowerMap.nEng[k] * kRpm);
            ZORDrv_Log(2, " \n");
            ZORDrv_Log(2, "p_eng[kW]  = ");
            for (int k = 0; k <= hi; ++k)
                ZORDrv_Log(2, " %g ", B.PowerMap.Pwr[1][k] / 1000.0);
            ZORDrv_Log(2, " \n");
        }
        startJob(inst, ZORDrv_Job_LearnPowerMap);
    }
}

// An upshift by the clock: clutch down by 0.2 s, new gear at 0.25 s, clutch in again by 0.5 s, and
// then a second for the drive line to calm down before phaseVmaxShift opens the throttle.
void phaseVmaxCG(tZORDrvInst* inst)
{
    const double x = xPh(inst);
    if (x < 0.2) {
        inst->Clutch = ZORDrv_LearnRampUp(inst, 0.2);
        // The wanted gear is raised only while it still equals the engaged one; otherwise every
        // evaluation within these 0.2 s would raise it by another gear.
        if (inst->GearNoTrg == inst->GearNo)
            inst->GearNoTrg = inst->GearNo + 1;
    } else if (x < 0.3) {
        inst->Clutch = 1;
        if (x > 0.25)
            inst->GearNo = inst->GearNoTrg;
    } else if (x < 0.5) {
        inst->Clutch = rampDownAt(x - 0.3, 0.2);
    } else {
        inst->Clutch = 0;
        if (x >= 1.5 && inst->NewTimeStep)
            ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_VMAX, 0) && (inst->LearnBlk.tPhase = inst->Time, true);
    }
}

// Full braking from top speed to a low one, to learn the deceleration the car can reach.
// Adjustments of the stored pedal are made on accepted steps only, so repeated evaluations give
// the same brake.
void phaseVmaxBrake(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    const double x = xPh(inst);
    if (x < 0.1) {
        if (p.shift)
            inst->Clutch = 0;
        inst->Brake = 0;
        inst->Gas = B.GasSaved * ZORDrv_LearnRampDown(inst, 0.1);
    } else {
        inst->Gas = 0;
        if (x < 0.1 + kBrakeRamp) {
            inst->Brake = B.BrakeSaved = rampUpAt(x - 0.1, kBrakeRamp);
            if (p.shift)
                inst->Clutch = rampUpAt(x - 0.1, 0.1);   /* pressed within 0.1 s as before */
        } else {
            if (p.shift)
                inst->Clutch = 1;
            inst->Brake = B.BrakeSaved;
            if (inst->NewTimeStep) {
                const double beta = std::fabs(std::fabs(inst->Heading) - std::fabs(inst->Yaw));
                // Lowers the pedal while the side slip is above its limit and raises it again
                // below it, with 1 as the ceiling. The change is slow: an excess of 0.1 rad at dt
                // = 0.01 s takes off a thousandth of the pedal per step.
                B.BrakeSaved = std::min(1.0, (1 - inst->dt * (beta - inst->Knowl.Lat.LimitSideSlip)) * B.BrakeSaved);
                /* a rear axle that reaches its grip before the front one: less pedal for the rest
                 * of the stop, as for the side slip (the slip limiter alone let such a car brake
                 * in a limit cycle, the rear pair near locking at every pulse) */
                const double* sl = inst->SlipWheel;
                const double sR = std::max(sl[2], sl[3]), sF = std::max(sl[0], sl[1]);
                // At dt = 0.01 s a rear slip of 0.2 lowers the pedal by 1 % per step. The lower
                // bound of 0 keeps a long step from turning the pedal negative.
                if (sR > kRearSlipMax && sR > sF)
                    B.BrakeSaved *= std::max(0.0, 1 - inst->dt * kRearSlipGain * (sR - kRearSlipMax));
            }
        }
    }
    if (!inst->NewTimeStep)
        return;
    const double v = inst->vx_l;
    /* a car the watch saw lost (a locked wheel pair, a slide) in the last step or within 0.5 s
     * after: its deceleration is not the braking limit, the value from before stays */
    const bool lost = B.CritWatch != 0 || (B.tCritEnd > 0 && inst->Time - B.tCritEnd < 0.5);
    if (!p.shift && x > 0.1 && v > k100kmh && !lost)
        Ln.axBra_vG2nEng05 = std::min(Ln.axBra_vG2nEng05, inst->ax_l);
    // The highest of three speeds ends the braking: with vIdle = 3 m/s and a top speed of 50 m/s
    // they are 4.5, 5.6 and 7.5 m/s, so it ends at 7.5. The speed is stored because
    // phaseVmaxBrakeFin measures against it.
    if (v < 1.5 * Ln.vIdle || v < k20kmh || v < 0.15 * Ln.vMax) {
        B.vBrakeEnd = v;
        if (p.shift) {
            const int nF = std::clamp((int)inst->DecShift.nFGears, 0, (int)ZORDrv_nGearMax);
            // Picks the lowest gear that would run below its middle engine speed here: at 7.5 m/s,
            // with gear speeds of 6, 10 and 15 m/s, that is second. If the car is faster than
            // every one of them the gear stays as it is.
            for (int g = 1; g <= nF; ++g)
                if (v < Ln.vnEng05[g]) {
                    setGear(inst, g);
                    break;
                }
        } else {
            setGear(inst, 1);
        }
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_VMAX_BrakeFin, 0);
        B.tPhase = inst->Time;
    }
    if (p.shift) {
        // Overwritten until the speed falls to the middle speed of G2GearNo, so the value that
        // stays is the deceleration just above it.
        if (v > Ln.vnEng05[gIdx(Ln.G2GearNo)] && !lost)
            Ln.axBra_vG2nEng05 = inst->ax_l;
    } else if (Ln.vG2nEng025 < v && v < Ln.vG2nEng075 && !lost) {
        // The run starts from -9999, so the maximum keeps the weakest deceleration found between
        // the two working speeds, which is the cautious choice for planning a slow-down.
        Ln.axBra_vG2nEng05 = std::max(Ln.axBra_vG2nEng05, inst->ax_l);
    }
    if (jobState(inst, ZORDrv_Job_LearnAero) == 0)
        ZORDrv_LearnAccLimits(inst);
}

/* The engine speed the engaged gear imposes at the car's speed, rad/s (0 without one). */
double engineSpeedOfGear(const tZORDrvInst* inst)
{
    const auto& L = inst->Lod;
    const int g = (int)inst->GearNo;
    if (g < 1 || g >= ZORDrv_nGearW || L.rWheelW <= 0)
        return 0;
    // With a gear ratio of 3, a final ratio of 4, a wheel radius of 0.3 m and 10 m/s the engine
    // has to turn at 400 rad/s.
    return L.iFGearW[g] * inst->vAbs / L.rWheelW * L.iDiffW;
}

/* The clutch of the gear the stop ended in: pressed while the throttle blips the engine towards
 * the gear's speed, then let in over kClutchIn once it is within kRevMatchTol (or after
 * kRevMatchWait). Dropped at once, it closed on an engine at idle where first gear needs 3.7 times
 * that: the rear wheels slipped at -0.39 and the car jerked from -8 to +6 m/s^2. Returns whether
 * the clutch is in. */
bool brakeFinClutch(tZORDrvInst* inst, double x)
{
    auto& B = inst->LearnBlk;
    const double nTrg = engineSpeedOfGear(inst);
    // The unsigned cast lets only the kinds 0 and 1 through, since a negative number becomes a
    // very large one. For other kinds, or without a target speed, there is nothing to match: the
    // blip is 0 and the clutch comes in after the short minimum wait.
    const bool engine = (uint32_t)inst->PowertrainKind <= 1 && nTrg > 0;
    // For a target of 300 rad/s an engine at 270 gets 3 * 0.1 = 0.3 throttle, and one at 200 would
    // get 1.0 and is held to 0.4. An engine that is already too fast gets none.
    const double blip = engine ? std::clamp(kRevMatchGain * (nTrg - inst->nEng) / nTrg, 0.0, kRevMatchGasMax) : 0.0;
    inst->Gas = std::max(inst->Gas, blip);
    // tMark2 still dates from before this phase until the engine speed has matched. Setting it to
    // the present time both ends the wait and starts the ramp that lets the clutch in.
    if (B.tMark2 < B.tPhase) {
        /* still waiting for the engine */
        inst->Clutch = 1;
        const bool matched = !engine || std::fabs(inst->nEng - nTrg) < kRevMatchTol * nTrg;
        if (inst->NewTimeStep && x > 0.05 && (matched || x > kRevMatchWait))
            B.tMark2 = inst->Time;
        return false;
    }
    const double y = inst->Time - B.tMark2;
    inst->Clutch = y < kClutchIn ? rampDownAt(y, kClutchIn) : 0.0;
    return y >= kClutchIn;
}

// Leads from the full braking back to driving: brake off within 0.05 s, a little throttle, clutch
// in with a matched engine, and then on to the constant-speed phase with an acceleration command
// for the controller.
void phaseVmaxBrakeFin(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    const double x = xPh(inst);
    if (x < 0.05) {
        inst->Gas = 0.1 * ZORDrv_LearnRampUp(inst, 0.05);
        inst->Brake = B.BrakeSaved * ZORDrv_LearnRampDown(inst, 0.05);
    } else {
        inst->Brake = 0;
        inst->Gas = 0.1;
    }
    // Has to run on repeated evaluations too, before the return below, because it sets clutch and
    // throttle as well as answering whether the clutch is in.
    const bool clutchIn = !p.shift || brakeFinClutch(inst, x);
    if (!inst->NewTimeStep)
        return;
    // The car counts as settled when its total acceleration has dropped below 2 m/s^2. If it does
    // not calm down, losing a quarter of the speed at which the braking ended is enough, so that
    // it does not roll to a stop.
    if (!clutchIn || !((x > 0.1 && inst->aAbs < 2) || inst->vx_l < 0.75 * B.vBrakeEnd))
        return;
    ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_G2nEng05, 1);
    auto& L = inst->Lod;
    L.ControlMode = 1;
    L.AxCmdAx1 = Ln.axAccG2;
    L.AxCmdT1 = L.AxCmdT2 = inst->Time + 1000;   /* no blend to an older second value */
    startJob(inst, ZORDrv_Job_LearnAero);
    ZORDrv_LearnResetLong(inst, inst->Gas);
    inst->Knowl.Long.tStart = 0;
    if (!p.shift) {
        // Sets up the five speed levels that take the place of gears from here on. A top speed of
        // 48 m/s gives 8, 16, 24, 32 and 40 m/s, so the highest level stays a sixth below the top
        // speed.
        B.nGears = 5;
        B.LearnGear = 1;
        for (int g = 1; g <= 5; ++g) {
            Ln.vnEng05[g] = g * Ln.vMax / 6;
            Ln.axAccMax[g] = 1;
        }
    }
}

/* ---------------------------------------------------------------- constant speed and pedal steps */

void phaseG2(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    auto& L = inst->Lod;
    controller(inst);
    if (p.shift && L.StartState == 0 && std::fabs(L.AxCmdAx1) > 1 && xPh(inst) < 0.05)
        inst->Clutch = 0;
    if (!inst->NewTimeStep)
        return;
    const int g2 = Ln.G2GearNo;
    const double v = inst->vx_l;
    if (p.shift) {
        const int gear = (int)inst->GearNo;
        // The wanted gear is requested only once the speed suits it: from below above the lower
        // working speed, from above below the upper one. Requested earlier, it would lug or
        // overspeed the engine.
        if ((gear < g2 && v > Ln.vG2nEng025) || (gear > g2 && v < Ln.vG2nEng075))
            ZORDrv_LearnForceGear(inst, g2);
        // The command ends when the middle speed is crossed, but only in the wanted gear and with
        // no shift under way, because a crossing in another gear says nothing about this one's
        // engine speed. Setting tPhase starts the clock for the steady drive below.
        if (gear == g2 && L.AxCmdAx1 > 0.001 && v > Ln.vnEng05[gIdx(g2)] && L.ShiftActive == 0) {
            L.AxCmdAx1 = 0;
            B.tPhase = inst->Time;
            ZORDrv_LearnForceGear(inst, g2);
        } else if (gear == g2 && L.AxCmdAx1 < -0.001 && Ln.vnEng05[gIdx(g2)] > v && L.ShiftActive == 0) {
            L.AxCmdAx1 = 0;
            B.tPhase = inst->Time;
        }
    } else if ((L.AxCmdAx1 > 0.001 && v > Ln.vG2nEng025) || (L.AxCmdAx1 < -0.001 && v < Ln.vG2nEng025)) {
        L.AxCmdAx1 = 0;
        B.tPhase = inst->Time;
    }
    if (std::fabs(L.AxCmdAx1) >= 1e-6)
        return;
    const double x = xPh(inst);
    // Steady after 15 s if the acceleration has died out, and accepted after 20 s in any case.
    if (!(x > 20 || (x > 15 && inst->ax_l < 0.01)))
        return;
    // The pedal steps and preview runs are needed only when the controller's dynamics are to be
    // learned; otherwise the speed just held becomes the start of the open-loop runs.
    const int32_t next = Ln.ControllerDyn ? ZORDrv_LPhase_G2nEng05_GPSp01 : ZORDrv_LPhase_OLS_VConst_Init;
    ZORDrv_LearnPhaseChange(inst, next, 1);
    if (p.shift)
        B.tMark = inst->Time;
    B.tOLS = inst->Time;
    L.ControlMode = 0;
    B.JerkMax = -99;
    // The value -999 tells phaseGasStep that no accepted step of the pedal test has been seen yet.
    // The accelerations stored next to it are the reference from which the response is measured.
    B.AxSlopeMax = -999;
    B.AxExtreme = B.AxStepStart = B.AxRef = inst->ax_l;
    L.tPreEngDynInit = 0.01;
    if (next == ZORDrv_LPhase_G2nEng05_GPSp01) {
        if (!p.shift)
            B.dtMaxLod = -99;
    } else {
        B.Task.vAtVehicle = v;
    }
}

/* The check of an identified dynamic time against dead time + 0.25 s. */
void checkDyn(tZORDrvInst* inst, double& dead, double& cand, double& knowl, const char* name, const char* fnLine)
{
    // A dead time of 0.12 s allows a dynamic time of up to 0.37 s: a candidate of 0.2 s is adopted
    // as it is, one of 0.5 s is replaced by 0.37 s with a warning. A dead time below 0.05 s cannot
    // be told from none and is set to 0, which makes the limit 0.25 s.
    double a = dead + 0.25;
    if (dead < 0.05) {
        a = 0.25;
        dead = 0;
    }
    if (a > cand) {
        knowl = cand;
        return;
    }
    char l1[160];
    std::snprintf(l1, sizeof l1, "Learnprocedure: problems with identification of Knowl.LongDyn.%s (2)", name);
    ZORDrv_Log(200, "%s", l1);
    ZORDrv_Log(200, "value = %.3fs seems to be too big, typically it's smaller than %.3fs", cand, a);
    ZORDrv_Log(200, "value will be set to %.3fs, please check the vehicle long. acceleration at time %fs", a, inst->Time);
    ZORDrv_Log(10, "%s", fnLine);
    ZORDrv_ErrRaise(inst, 200);
    cand = knowl = a;
}

void phaseGasStep(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& K = inst->Knowl.Long;
    auto& L = inst->Lod;
    const double x = xPh(inst);
    if (x < 0.025) {
        inst->Gas = B.GasStep = std::min(1.0, B.GasSaved + 0.2 * ZORDrv_LearnRampUp(inst, 0.025));
    } else {
        // The raised pedal fades by 10 % per second so that the car does not run away from its
        // speed. The fading is computed from the value of the last accepted step, otherwise each
        // repeated evaluation would lower the pedal once more.
        B.GasStep = B.GasStepC * (1 - 0.1 * inst->dt);
        inst->Gas = B.GasStep;
    }
    if (!inst->NewTimeStep)
        return;
    B.dtMaxLod = std::max(B.dtMaxLod, inst->dt);
    // The dead time grows with the phase time while the acceleration is within 0.025 m/s^2 of its
    // start. Once a slope has been found AxSlopeMax leaves its two marker values, and an
    // acceleration that later returns to the start no longer changes the dead time.
    if (std::fabs(B.AxStepStart - inst->ax_l) < 0.025 && (B.AxSlopeMax == -999 || B.AxSlopeMax == -99)) {
        K.tPreEngDead = x;
        if (B.AxSlopeMax == -999) {
            B.AxRef = inst->ax_l;
            B.tMark = inst->Time;
            B.AxSlopeMax = -99;
        }
    } else {
        const double y = inst->Time - B.tMark;
        // The slope is that of the straight line from the reference to the present point, and the
        // time of the steepest one is kept. From 0.1 m/s^2, reaching 0.9 after 0.2 s gives a slope
        // of 4; reaching 1.3 after 0.4 s gives only 3, so 0.2 s stays.
        if (y > 0.01 && std::fabs(inst->ax_l) > 2 * std::fabs(B.AxStepStart)) {
            const double k = std::fabs(B.AxRef - inst->ax_l) / y;
            if (k > B.AxSlopeMax) {
                B.AxSlopeMax = k;
                L.tPreEngDynInit = y;
            }
        } else {
            B.AxRef = inst->ax_l;
        }
    }
    B.AxExtreme = std::max(B.AxExtreme, inst->ax_l);
    if (x <= 2)
        return;
    const char* fnLine = p.shift ? "Function: ZORDrv_LearnProcLod_DecSHift, Phase: ZORDrv_LPhase_G2nEng05_GPSp01"
                                 : "Function: ZORDrv_LearnProcLod_NoDShift, Phase: ZORDrv_LPhase_G2nEng05_GPSp01";
    checkDyn(inst, K.tPreEngDead, L.tPreEngDynInit, K.tPreEngDyn, "tPreEngDyn", fnLine);
    // Times of a few hundredths of a second cannot be resolved with longer steps. The result is
    // still used, with a warning, and the largest step is then reset for the brake test.
    if (B.dtMaxLod > 0.011) {
        ZORDrv_Log(200, "Learnprocedure: problems with identification of Knowl.LongDyn.tPreEngDyn");
        if (p.shift) {
            ZORDrv_Log(200, "solver step size was bigger (%fs) than 0.011s, should be limited to 0.01s.", B.dtMaxLod);
            ZORDrv_Log(10, "%s", fnLine);
        } else {
            ZORDrv_Log(200, "solver step size was bigger (%.3fs) than 0.011s, should be limited to 0.01s.", B.dtMaxLod);
            ZORDrv_Log(10, "Function: IZORDrv_LearnProcLod_NoDShift, Phase: ZORDrv_LPhase_G2nEng05_GPSp01");
        }
        ZORDrv_ErrRaise(inst, 200);
    }
    B.dtMaxLod = -99;
    ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_G2nEng05_GPS0, 0);
    B.tPhase = inst->Time;
    // Starting values, in seconds, set before the adjustment to the vehicle. They are then copied
    // to Lod, where the preview runs adapt them.
    K.tPreviewBra = 1;
    K.tPreviewAcc = 1.5;
    ZORDrv_LearnPreviewFromMass(inst);
    L.tPreviewAcc = K.tPreviewAcc;
    L.tPreviewBra = K.tPreviewBra;
    if (dbg(inst))
        ZORDrv_Log(10, p.shift ? "ZORDrv_LPhase_G2nEng05_GPSp01 (t=%f): tPreviewAcc=%f tPreviewBra=%f \n"
                               : "ZORDrv_LPhase_G2nEng05_GPS0 (t=%f): tPreviewAcc=%f tPreviewBra=%f \n",
                   inst->Time, K.tPreviewAcc, K.tPreviewBra);
}

// Takes the throttle back after the pedal step and waits until 2 s have passed, so that the brake
// test starts from a quiet car. With shifting the clutch is pressed as well, which takes the
// engine's drag out of the brake measurement; phaseBrakeRelease lets it in again.
void phaseGasRelease(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    const double x = xPh(inst);
    if (p.shift) {
        if (x < 0.1) {
            inst->Clutch = 0;
            inst->Gas = B.GasStep * ZORDrv_LearnRampDown(inst, 0.1);
        } else {
            inst->Gas = 0;
            // Half a period of this cosine takes 0.5 s, so the clutch is fully pressed at x = 0.6
            // and the constant 1 continues without a jump.
            inst->Clutch = x < 0.6 ? 0.5 * (1 - std::cos(2 * kPi * (x - 0.1))) : 1;
        }
    } else {
        /* held at 0 after the ramp, as with shifting: the pedal has no reason to stay half open */
        inst->Gas = x < 0.025 ? B.GasSaved * ZORDrv_LearnRampDown(inst, 0.025) : 0;
    }
    if (inst->NewTimeStep && x > 2) {
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_G2nEng05_BPKp01, 0);
        B.tPhase = B.tMark = inst->Time;
        B.AxExtreme = B.AxStepStart = B.AxRef = inst->ax_l;
        B.AxSlopeMax = -99;
        inst->Lod.tPreBraDynInit = 0.01;
    }
}

// The counterpart of phaseGasStep for the brake: a step to 0.1 within 0.025 s, fading by 10 % per
// second from the last accepted value, with dead time and steepest slope taken from the
// acceleration.
void phaseBrakeStep(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& K = inst->Knowl.Long;
    auto& L = inst->Lod;
    const double x = xPh(inst);
    inst->Gas = 0;
    if (x < 0.025) {
        inst->Brake = B.BrakeSaved = 0.1 * ZORDrv_LearnRampUp(inst, 0.025);
    } else {
        B.BrakeSaved = B.BrakeSavedC * (1 - 0.1 * inst->dt);
        inst->Brake = B.BrakeSaved;
    }
    if (!inst->NewTimeStep)
        return;
    B.dtMaxLod = std::max(B.dtMaxLod, inst->dt);
    double y;
    // While the acceleration is within 0.05 m/s^2 of its start the dead time follows the phase
    // time. With shifting the mark moves along, so that the half second after which the phase ends
    // counts from the first response; without it the half second counts from the phase start.
    if (std::fabs(B.AxStepStart - inst->ax_l) < 0.05) {
        B.tMark = p.shift ? inst->Time : B.tPhase;
        K.tPreBraDead = x;
        B.AxRef = inst->ax_l;
        y = p.shift ? 0 : inst->Time - B.tMark;
    } else {
        y = inst->Time - B.tMark;
        if (y > 0.01 && std::fabs(inst->ax_l) > 2 * std::fabs(B.AxStepStart)) {
            const double k = std::fabs(B.AxRef - inst->ax_l) / y;
            if (k > B.AxSlopeMax) {
                B.AxSlopeMax = k;
                // Both are times since the phase start: without shifting the mark is the phase
                // start itself, with shifting it has moved on to the first response, so the phase
                // time has to be used.
                L.tPreBraDynInit = p.shift ? x : y;
            }
        } else {
            B.AxRef = inst->ax_l;
        }
    }
    B.AxExtreme = std::min(B.AxExtreme, inst->ax_l);
    if (y <= 0.5)
        return;
    const char* fnLine = p.shift ? "Function: ZORDrv_LearnProcLod_DecSHift, Phase: ZORDrv_LPhase_G2nEng05_BPKp01"
                                 : "Function: ZORDrv_LearnProcLod_NoDShift, Phase: ZORDrv_LPhase_G2nEng05_BPKp01";
    checkDyn(inst, K.tPreBraDead, L.tPreBraDynInit, K.tPreBraDyn, "tPreBraDyn", fnLine);
    if (B.dtMaxLod > 0.011) {
        ZORDrv_Log(200, "Learnprocedure: problems with identification of Knowl.LongDyn.tPreBraDyn");
        ZORDrv_Log(200, "solver step size was bigger (%fs) than 0.011s, should be limited to 0.01s.", B.dtMaxLod);
        ZORDrv_Log(10, "%s", fnLine);
        ZORDrv_ErrRaise(inst, 200);
    }
    B.dtMaxLod = -99;
    ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_G2nEng05_BPKm01, 0);
    B.tPhase = inst->Time;
}

/* The preview-run set-up w: the sum of the two preview times, 2 below 1, else twice the sum. */
double previewW(const tZORDrvInst* inst)
{
    const double w = inst->Lod.tPreviewAcc + inst->Lod.tPreviewBra;
    // The result is a time, which the callers multiply by a speed to get a distance. Preview times
    // of 1.5 and 1 s give 5 s, which is 100 m at 20 m/s.
    return w < 1 ? 2 : 2 * w;
}

// Returns from the brake test to the throttle that held the speed, then prepares the first speed
// task for the preview runs. Setting up and leaving are two separate steps, because the speed
// profile is computed by a job and the phase has to wait for it.
void phaseBrakeRelease(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    auto& L = inst->Lod;
    const double x = xPh(inst);
    if (p.shift) {
        inst->Brake = x < 0.5 ? B.BrakeSaved * ZORDrv_LearnRampDown(inst, 0.5) : 0;
        if (x < 2.5) {
            inst->Gas = B.GasSaved * ZORDrv_LearnRampUp(inst, 2.5);
            inst->Clutch = ZORDrv_LearnRampDown(inst, 2.5);
        } else {
            inst->Gas = B.GasSaved;
            inst->Clutch = 0;
        }
    } else if (x < 0.1) {
        inst->Brake = B.BrakeSaved * ZORDrv_LearnRampDown(inst, 0.1);
        inst->Gas = B.GasSaved * ZORDrv_LearnRampUp(inst, 0.1);
    } else {
        inst->Brake = 0;
        inst->Gas = B.GasSaved;
    }
    if (!inst->NewTimeStep)
        return;
    const int sdv = jobState(inst, ZORDrv_Job_AnaFGenSpSDV);
    // TaskPending keeps the task from being built twice. It also makes sure that the finished job
    // seen below is the one started here.
    if (sdv == 0 && x > 5 && !B.TaskPending) {
        auto& T = B.Task;
        const double vS = inst->vx_l, dv = Ln.vG2nEng075 - vS;
        task4(inst, vS, dv);
        const double ax = Ln.axAccG2 != 0 ? Ln.axAccG2 : 1;
        // The duration of the ramp times the start speed. For 10 m/s more at 4 m/s^2 from 15 m/s,
        // with shifting, that is 11.9 s and about 178 m. An acceleration of 0 has been replaced by
        // 1 above, so the division is defined.
        T.Len = (p.shift ? kC2 : 4.1887902047863905) * dv / ax * vS;
        const double w = p.shift ? previewW(inst) : (L.tPreviewAcc < 1 ? 2 : 2 * L.tPreviewAcc);
        T.s1 = T.s0 + vS * w;
        T.s2 = T.s1 + T.Len;
        T.sDevStop = T.s2;
        T.sEnd = T.s2 + (vS + dv) * w;
        T.sCheck = T.s1 + 0.9 * (T.s2 - T.s1);
        startJob(inst, ZORDrv_Job_AnaFGenSpSDV);
        B.TaskPending = 1;
        return;
    }
    if (sdv == 2 && B.TaskPending) {
        ZORDrv_Th_Detach_AnaFGenSpSDV(inst);
        B.TaskPending = 0;
        B.AdaptEvent = 0;
        B.ConvCount = 0;
        ZORDrv_LearnResetLong(inst, B.GasSaved);
        ZORDrv_Filt2Set(&B.NEngFilt, 0);
        ZORDrv_Filt2Set(&B.AxFilt, 0);
        // The largest deviations start at 0 and the best earlier ones at 9999, so that the first
        // run that is compared counts as an improvement.
        B.DevVelAccMax = 0;
        B.DevVelAccMaxLast = 9999;
        B.DevVelBraMax = 0;
        B.DevVelBraMaxLast = 9999;
        B.nPreviewRuns = 0;
        B.SubPhase = 0;
        L.axAccMax = L.axBraMax = 1;
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_tPreviewAcc, 1);
    }
}

/* ---------------------------------------------------------------- preview-time runs */

void previewSetUp(tZORDrvInst* inst, const Proc& p, bool acc)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    /* the preview times the speed correction adapts */
    auto& K = inst->Lod;
    auto& T = B.Task;
    const double vS = T.vAtVehicle;
    double dv, Tt;
    if (acc) {
        /* phase 300 sets up the slow-down */
        const double ab = Ln.axBra_vG2nEng05 != 0 ? Ln.axBra_vG2nEng05 : -1;
        dv = Ln.vG2nEng025 - vS;
        Tt = std::fabs(dv * kC1 / ab);
        // The speed change must last at least twice the preview time, or the controller would look
        // past its end. From 20 m/s to 18 m/s at -8 m/s^2 takes only 0.6 s; with a preview of 1 s
        // the change is enlarged to -6.7 m/s over 2 s.
        if (2 * K.tPreviewBra > Tt) {
            dv = 2 * K.tPreviewBra / kC1 * ab;
            Tt = 2 * K.tPreviewBra;
            const double vLow = p.shift ? k30kmh : k20kmh;
            // An enlarged slow-down may not end below the lowest speed that can be driven. The
            // target is then moved up to that speed and the duration follows from the smaller
            // change.
            if (vS + dv < vLow) {
                if (p.shift)
                    warnLines(inst, "Function: ZORDrv_LearnProcLod_DecSHift, case ZORDrv_LPhase_tPreviewAcc",
                              "Problems with generating speed profile. Destination speed is too small (%.1f km/h) -> set to 30 km/h",
                              (vS + dv) * 3.6);
                else
                    warnLines(inst, "Function: ZORDrv_LearnProcLod_NoDShift, case ZORDrv_LPhase_tPreviewAcc",
                              "Problems with generating speed profile. Destination speed is too small (%.1f km/h) -> set to 20 km/h",
                              (vS + dv) * 3.6);
                dv = vLow - vS;
                Tt = std::fabs(kC1 * dv / ab);
            }
        }
    } else {
        const double aa = Ln.axAccG2 != 0 ? Ln.axAccG2 : 1;
        dv = Ln.vG2nEng075 - vS;
        Tt = dv * kC2 / aa;
        // The same minimum duration for the speed-up: 5 m/s at 4 m/s^2 take 5.95 s, which is
        // enough for a preview time of up to about 3 s.
        if (2 * K.tPreviewAcc > Tt) {
            dv = 2 * K.tPreviewAcc / kC2 * aa;
            Tt = 2 * K.tPreviewAcc;
            // Close to the top speed the car could not follow the planned acceleration any more,
            // so the target stops at 80 % of it.
            if (vS + dv > 0.8 * Ln.vMax) {
                warnLines(inst,
                          p.shift ? "Function: ZORDrv_LearnProcLod_DecSHift, case ZORDrv_LPhase_tPreviewBra"
                                  : "Function: ZORDrv_LearnProcLod_NoDShift, case ZORDrv_LPhase_tPreviewBra",
                          "Problems with generating speed profile. Destination speed is too big (%.1f km/h) -> set to "
                          "80%% max. speed (%.1f km/h)",
                          (vS + dv) * 3.6, 0.8 * Ln.vMax * 3.6);
                dv = 0.8 * Ln.vMax - vS;
                Tt = kC2 * dv / aa;
            }
        }
    }
    // Sets s0 to the present position and has to come before the distances below, which build on
    // it.
    task4(inst, vS, dv);
    T.Len = Tt * vS;
    const double w = previewW(inst);
    T.s1 = T.s0 + vS * w;
    T.s2 = T.s1 + T.Len;
    T.sEnd = T.s2 + (vS + dv) * w;
    // Logged before sDevStart and sDevStop are set anew, so the line shows the measuring window
    // that belonged to the run just driven.
    if (dbg(inst)) {
        if (acc)
            ZORDrv_Log(10, "ZORDrv_LPhase_tPreviewAcc (t=%f): DevVelAccMax=%f DevVelAccMaxLast=%f sDevCheckStart_Max=%f sDevCheckStop=%f \n",
                       inst->Time, B.DevVelAccMax, B.DevVelAccMaxLast, T.sDevStart, T.sDevStop);
        else
            ZORDrv_Log(10, "ZORDrv_LPhase_tPreviewBra (t=%f): DevVelBraMax=%f DevVelBraMaxLast=%f sDevCheckStart_Max=%f sDevCheckStop=%f \n",
                       inst->Time, B.DevVelBraMax, B.DevVelBraMaxLast, T.sDevStart, T.sDevStop);
    }
    T.sDevStop = T.s2;
    T.sCheck = T.s1 + 0.9 * (T.s2 - T.s1);
    // Deviations are judged in the second half of the speed change only, after the controller has
    // had time to settle into it.
    T.sDevStart = T.s1 + 0.5 * (T.s2 - T.s1);
    startJob(inst, ZORDrv_Job_AnaFGenSpSDV);
}

// Chooses what follows the preview runs: the end if no lateral dynamics are wanted, the open-loop
// runs if the vehicle limits are to be learned, and otherwise directly the yaw-response test.
void previewLeave(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    B.tOLS = inst->Time;
    B.JerkMax = -99;
    int32_t next;
    if (Ln.NoLaDy)
        next = ZORDrv_LPhase_FIN;
    else if (Ln.VehicleLimits)
        next = ZORDrv_LPhase_OLS_VConst_Init;
    else
        next = ZORDrv_LPhase_tyawpro_Init;
    ZORDrv_LearnPhaseChange(inst, next, 1);
    if (!p.shift) {
        // Without shifting LearnGear is free to serve as the speed level, and the two possible
        // next phases expect different ones.
        B.LearnGear = next == ZORDrv_LPhase_OLS_VConst_Init ? 1 : Ln.G3GearNo;
        ZORDrv_LearnResetLong(inst, inst->Lod.Pedal);
    }
}

// Drives speed-ups and slow-downs in turn so that the controller can adapt its preview times. The
// controller runs on every evaluation. When a task is over, previewSetUp prepares the opposite one
// and starts its job, and when that job is finished the phase changes to its counterpart. The runs
// end in the slow-down's counterpart through previewLeave.
void phasePreview(tZORDrvInst* inst, const Proc& p, bool acc)
{
    auto& B = inst->LearnBlk;
    auto& L = inst->Lod;
    controller(inst);
    if (!inst->NewTimeStep)
        return;
    const int sdv = jobState(inst, ZORDrv_Job_AnaFGenSpSDV);
    if (sdv == 0 && B.SubPhase == 1) {
        previewSetUp(inst, p, acc);
        return;
    }
    // Only deviations to one side count in each case: lagging behind the wanted speed is negative
    // in one run and positive in the other, hence the changed sign.
    if (inst->sRoad > B.Task.sDevStart && inst->sRoad < B.Task.sDevStop) {
        if (acc)
            B.DevVelAccMax = std::max(B.DevVelAccMax, -L.DevVel);
        else
            B.DevVelBraMax = std::max(B.DevVelBraMax, L.DevVel);
    }
    if (sdv != 2)
        return;
    ZORDrv_Th_Detach_AnaFGenSpSDV(inst);
    ZORDrv_Filt2Set(&B.NEngFilt, 0);
    ZORDrv_Filt2Set(&B.AxFilt, 0);
    if (acc) {
        // The first rounds are left out of the comparison, since their deviation still reflects
        // the starting values of the preview times.
        if (B.nPreviewRuns > 1)
            B.DevVelAccMaxLast = std::min(B.DevVelAccMaxLast, B.DevVelAccMax);
        B.DevVelAccMax = 0;
    } else {
        if (!p.shift)
            B.DevVelBraMaxLast = B.DevVelBraMax;
        else if (B.nPreviewRuns > 1)
            B.DevVelBraMaxLast = std::min(B.DevVelBraMaxLast, B.DevVelBraMax);
        B.DevVelBraMax = 0;
    }
    B.SubPhase = 0;
    B.tPhase = inst->Time;
    if (acc) {
        // Counts towards convergence: a run without an adaptation, or one whose adaptations
        // cancelled out to 0, adds one. Adaptations that went the same way more than once reset
        // the count, and a single one leaves it as it is.
        if (B.AdaptEvent != 0) {
            B.AdaptEvent = 0;
            if (B.AdaptCountAcc == 0)
                ++B.ConvCount;
            else if (std::abs(B.AdaptCountAcc) > 1)
                B.ConvCount = B.AdaptCountAcc = 0;
        } else {
            ++B.ConvCount;
        }
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_tPreviewBra, 1);
        return;
    }
    B.SteerBackState = 0;
    if (B.AdaptEvent != 0 && B.AdaptCountBra != 0) {
        B.AdaptEvent = 0;
        if (std::abs(B.AdaptCountBra) > 1)
            B.AdaptCountBra = B.ConvCount = 0;
    } else {
        B.AdaptEvent = 0;
        ++B.ConvCount;
    }
    ++B.nPreviewRuns;
    // A round consists of both phases and can add two to the count, so two quiet rounds are
    // enough: 4 exceeds 3. After more than 20 rounds the present values are accepted even without
    // convergence.
    if (B.nPreviewRuns > 20 || B.ConvCount > 3)
        previewLeave(inst, p);
    else
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_tPreviewAcc, 1);
}

/* ---------------------------------------------------------------- open-loop runs */

void phaseOLSInit(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    auto& L = inst->Lod;
    if (!inst->NewTimeStep)
        return;
    const int sdv = jobState(inst, ZORDrv_Job_AnaFGenSpSDV);
    // One less than the array allows, because the ladder below also writes the entry n + 1.
    const int n = std::clamp((int)B.nGears, 1, (int)ZORDrv_nGearMax - 1);
    const int i = std::clamp((int)B.LearnGear, 1, n);
    if (sdv == 0 && !B.TaskPending) {
        const double vS = B.Task.vAtVehicle;
        const double ax = Ln.axAccG2 != 0 ? Ln.axAccG2 : 1;
        if (p.shift) {
            const double f0 = B.nEng05 > 0 ? 1 / B.nEng05 : 0;
            // The measured gear speeds are saved before the ladder replaces them; the limits below
            // and restoreVnEng05 need the originals.
            for (int g = 1; g <= n; ++g)
                B.vnEng05Backup[g] = Ln.vnEng05[g];
            Ln.vnEng05[i] = std::max(k50kmh, Ln.vnEng05[i] * B.nEng0125 * f0);
            // Spreads the remaining speed evenly over the gears and one further entry, and stops
            // one step short of the top speed. From 14 m/s in gear 2 of 5 with a top speed of 64
            // m/s the step is 50 / 5 = 10, which gives 24, 34, 44 and, for entry 6, 54 m/s.
            const double step = (Ln.vMax - Ln.vnEng05[i]) / (n - i + 2);
            for (int j = i + 1; j <= n + 1; ++j) {
                Ln.vnEng05[j] = Ln.vnEng05[j - 1] + step;
                if (dbg(inst))
                    ZORDrv_Log(10, "LearnProc (t=%f): vnEng05[%d] = %f \n", inst->Time, j, Ln.vnEng05[j]);
            }
            // An even ladder may ask for a speed that its gear cannot drive sensibly. Each level
            // is therefore held between the speeds that belong to nEng0125 and nEng0875 in its
            // gear, both scaled from the measured middle speed.
            for (int j = i; j <= n; ++j) {
                const double lo = B.vnEng05Backup[j] * B.nEng0125 * f0, hi = B.vnEng05Backup[j] * B.nEng0875 * f0;
                if (Ln.vnEng05[j] < lo) {
                    Ln.vnEng05[j] = lo;
                    if (dbg(inst))
                        ZORDrv_Log(10, "LearnProc (t=%f): min corr. vnEng05[%d] = %f \n", inst->Time, j, lo);
                }
                if (Ln.vnEng05[j] > hi) {
                    Ln.vnEng05[j] = hi;
                    if (dbg(inst))
                        ZORDrv_Log(10, "LearnProc (t=%f): max corr. vnEng05[%d] = %f \n", inst->Time, j, hi);
                }
            }
            const double dv = Ln.vnEng05[gIdx(B.LearnGear)] - vS;
            // 10 m/s more at 4 m/s^2 gives 3.9 s, at 20 m/s about 79 m. The absolute value is
            // needed because the first level may lie below the present speed.
            task4Plain(inst, vS, dv, std::fabs(kPi / 2 * dv / ax) * vS);
        } else {
            const double dv = Ln.vnEng05[i] - vS;
            const double r = B.AccG2Ratio != 0 ? B.AccG2Ratio : 1;
            task4Plain(inst, vS, dv, std::fabs(kPi / 2 * dv / (ax * r)) * vS);
        }
        B.TaskPending = 1;
        return;
    }
    if (sdv != 2 || !B.TaskPending)
        return;
    ZORDrv_Th_Detach_AnaFGenSpSDV(inst);
    B.TaskPending = 0;
    ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_OLS_VConst, 1);
    B.SubPhase = 0;
    B.SteerBackState = 99;
    B.tOLS = inst->Time;
    B.tMarkSteer = inst->Time;
    // With shifting the working gear is held. Without it the level starts at 0, because olsSteady
    // raises it by one as soon as the speed is steady, so the first run is stored under level 1.
    if (p.shift)
        ZORDrv_LearnForceGear(inst, Ln.G2GearNo);
    else
        B.LearnGear = 0;
    ZORDrv_LearnResetLong(inst, L.Pedal);
    L.SlipCombMax = 0;
    L.MapBinMin = 50;
    L.MapBinMax = 0;
    B.AccLearnMode = 3;
    B.OLS_StWhlAMax = inst->Knowl.Lat.StWhlAngleMax;
    B.JerkMax = -99;
    auto& K = inst->Knowl.Long;
    for (int r = 0; r <= std::min(n, (int)ZORDrv_nSlipMax + 1); ++r) {
        // The value -99 marks the entry as not yet learned. The side slip starts with a limit of
        // one degree in each entry.
        K.SlipMax_v[r] = -99;
        K.SlipMax_Side[r] = (float)k1Deg;
    }
    inst->Knowl.Lat.LimitSideSlip = k1Deg;
}

// Common way out of the open-loop runs with shifting, from the last gear or earlier when the next
// level lies below the present speed. The data gathered go to the LearnAero job, for which
// phaseYawInit then waits.
void olsEnd(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    B.SubPhase = 0;
    B.SteerBackState = 0;
    B.tOLS = inst->Time;
    startJob(inst, ZORDrv_Job_LearnAero);
    if (Ln.ControllerDyn) {
        restoreVnEng05(inst);
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_tyawpro_Init, 1);
    } else {
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_FIN, 1);
    }
    ZORDrv_LearnResetLong(inst, inst->Lod.Pedal);
}

/* SubPhase 1 of an OLS run: steady on the task's speed, or the task end moves on by a second. */
void olsSteady(tZORDrvInst* inst, bool nextLevel)
{
    auto& B = inst->LearnBlk;
    // Only a positive acceleration is held against the car; a slight slow-down does not count as
    // unsteady as long as the speed is within 1 m/s.
    if (std::fabs(inst->Lod.DevVel) > 1 || inst->ax_l > B.axLimitstat) {
        B.SubPhase = 0;
        // One second at the target speed: a task from 20 to 25 m/s is extended by 25 m, and
        // SubPhase 0 lets the controller drive on.
        B.Task.sEnd += B.Task.vStart + B.Task.dv;
        return;
    }
    B.SubPhase = 2;
    B.SteerBackState = 0;
    if (nextLevel)
        ++B.LearnGear;
    B.tPhase = B.tOLS = inst->Time;
}

// One open-loop run per gear, led by SubPhase: 0 drives to the level's speed, 1 checks that it is
// steady, 2 is the manoeuvre at the limit, 3 passes on to 4, which waits until SteerBackState is
// 99, and 5 waits for the speed profile of the next level. After the last gear OLS_VMax does one
// more run, which ends in olsEnd.
void phaseOLSShift(tZORDrvInst* inst, bool vmax)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    inst->sRoad = inst->sLearn;
    // During the manoeuvre and in a critical situation the pedals belong to
    // ZORDrv_LearnProcCritSit. Otherwise the controller has them, and the last pedal it set is
    // kept in GasSaved.
    const bool krit = B.SubPhase == 2 || B.KritFlag != 0;
    if (!krit && (!vmax || B.SubPhase < 2)) {
        ZORDrv_LongDynCoCo(inst);
        B.GasSaved = inst->Gas;
    } else if (krit) {
        ZORDrv_LearnProcCritSit(inst);
        if (vmax && B.KritFlag != 0)
            return;
    }
    // The handling of the critical situation may have ended the whole learning run. Going on here
    // would then start another task or change the phase once more.
    if (!inst->NewTimeStep || B.Phase == ZORDrv_LPhase_FIN)
        return;
    const int sdv = jobState(inst, ZORDrv_Job_AnaFGenSpSDV);
    if (sdv == 0 && B.KritFlag == 0) {
        if (B.SubPhase == 1) {
            olsSteady(inst, false);
        } else if (B.SubPhase == 3) {
            B.SubPhase = 4;
            B.SteerBackState = 0;
        } else if (B.SubPhase == 4 && B.SteerBackState == 99) {
            if (vmax) {
                olsEnd(inst);
                return;
            }
            B.SubPhase = 5;
            B.SteerBackState = 0;
            B.JerkMax = -99;
            const double vS = inst->vx_l;
            const double dv = Ln.vnEng05[gIdx(B.LearnGear + 1)] - vS;
            // The car is already faster than the next level, so there is nothing left to
            // accelerate to and the runs end here.
            if (dv < 0) {
                olsEnd(inst);
                return;
            }
            const double ax = Ln.axAccMax[gIdx(B.LearnGear)] * (B.AccG2Ratio != 0 ? B.AccG2Ratio : 1);
            task4Plain(inst, vS, dv, std::fabs(kPi / 2 * dv / (ax != 0 ? ax : 1)) * vS);
            // Set again because task4 resets SubPhase to 0. Without it the finished job would not
            // be collected below and the run would stay where it is.
            B.SubPhase = 5;
        }
    }
    if (!vmax && sdv == 2 && B.SubPhase == 5) {
        ZORDrv_Th_Detach_AnaFGenSpSDV(inst);
        B.SubPhase = 0;
        B.SteerBackState = 0;
        B.tPhase = B.tOLS = inst->Time;
        // SubPhase is back at 0, so prologue lets LearnGear follow the engaged gear again; the
        // newly requested gear thereby becomes the one under test.
        if (B.LearnGear < B.nGears) {
            ZORDrv_LearnForceGear(inst, B.LearnGear + 1);
            ZORDrv_LearnResetLong(inst, inst->Lod.Pedal);
            if (dbg(inst))
                ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_OLS_VConst Gear=%d\n", inst->Time, (int)B.LearnGear);
        } else {
            ZORDrv_LearnForceGear(inst, B.LearnGear);
            ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_OLS_VMax, 1);
            ZORDrv_LearnResetLong(inst, inst->Lod.Pedal);
        }
    }
}

/* The critical situations of the runs without shifting, without clutch and gear. */
void olsKritNoShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const double x = xPh(inst);
    if (B.KritFlag == 1) {
        // First the throttle is taken away within 0.2 s, without braking, so that the tyres can
        // recover side force. The controller gets the car back only when the wheel is straight and
        // the lateral acceleration is below 2 m/s^2.
        if (x < 0.2) {
            inst->Brake = 0;
            inst->Gas = B.GasSaved * ZORDrv_LearnRampDown(inst, 0.2);
        } else if (inst->NewTimeStep && std::fabs(inst->Steer.Ang) < 0.001 && std::fabs(inst->ay_l) < 2) {
            inst->Gas = inst->Brake = 0;
            B.KritFlag = 2;
            B.GasSaved = B.BrakeSaved = 0;
            B.tPhase = inst->Time - 2;
            ZORDrv_LearnResetLong(inst, 0);
            if (dbg(inst))
                ZORDrv_Log(10, "ZORDrv_LearnProcCritSit_NoDShift (t=%f): kritflag = 2\n", inst->Time);
        } else {
            inst->Gas = inst->Brake = 0;
        }
        return;
    }
    /* KritFlag 2: back to the level's speed with the controller, then hand back */
    const int g = gIdx(B.LearnGear);
    controller(inst);
    if (!inst->NewTimeStep)
        return;
    // Recovered when the speed is within 1 m/s of the level and the car hardly accelerates.
    // SubPhase 4 then joins the normal course at the point where the steering comes back, so the
    // level counts as done and is not repeated.
    if (std::fabs(inst->vx_l - inst->Learn.vnEng05[g]) < 1 && inst->ax_l < B.axLimitstat + 0.5) {
        if (dbg(inst)) {
            ZORDrv_Log(10, "ZORDrv_LearnProcCritSit_NoDShift (t=%f): StWhlA_ayMax[%d] = %f (<1)\n", inst->Time, g,
                       inst->Learn.StWhlA_ayMax[g]);
            ZORDrv_Log(10, "ZORDrv_LearnProcCritSit_NoDShift (t=%f): kritflag = 0\n", inst->Time);
        }
        B.KritFlag = 0;
        B.SubPhase = 4;
        B.SteerBackState = 0;
    }
}

// Watches the manoeuvre for a car that slides, loses too much speed or starts to tip, and opens a
// critical situation for it. Beyond 45 degrees of roll there is nothing to recover, so an error is
// raised and learning ends.
void olsDetectNoShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const double roll = std::fabs(inst->RollVhcl);
    if (roll > 0.78539814) {
        ZORDrv_Log(400, "Learning procedure: vehicle roll angle above 45 deg (t = %f)", inst->Time);
        ZORDrv_ErrRaise(inst, 400);
        ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_FIN, 1);
        return;
    }
    const int g = gIdx(B.LearnGear);
    const double ayRef = std::max(1.0, std::fabs(inst->Learn.ayMax[g]));
    // A side slip of more than 5 degrees alone is not yet a slide: the lateral acceleration must
    // also exceed the best one learned at this level, with 1 m/s^2 as the least reference.
    const bool slide = std::fabs(inst->SideSlip) > 0.08726646 && std::fabs(inst->ay_l) > ayRef;
    const bool slow = inst->vx_l < 0.5 * inst->Learn.vnEng05[g];
    bool lift = false;
    // The sign of the lateral acceleration tells which side is unloaded. If the two wheels there
    // carry less than 100 N together, the car is about to tip; below 1 m/s^2 a low load has other
    // causes and is ignored.
    if (inst->ay_l > 1)
        lift = inst->Fz[0] + inst->Fz[2] < 100;
    else if (inst->ay_l < -1)
        lift = inst->Fz[1] + inst->Fz[3] < 100;
    const bool rollCase = lift || roll > 0.34906584;
    if (!(slide || slow || rollCase))
        return;
    B.KritFlag = 1;
    B.tPhase = B.tOLS = inst->Time;
    B.GasSaved = inst->Gas;
    // The steering angle at which the car was lost becomes the limit of this level.
    inst->Learn.StWhlA_ayMax[g] = std::fabs(inst->Steer.Ang);
    if (dbg(inst))
        ZORDrv_Log(10, rollCase && !slide && !slow ? "ZORDrv_LearnProcCritSit (t=%f, roll): kritflag = 1\n"
                                                   : "ZORDrv_LearnProcCritSit_NoDShift (t=%f): kritflag = 1\n",
                   inst->Time);
}

// Open-loop runs over the five speed levels, with the SubPhase sequence of phaseOLSShift. The
// critical situations are handled by olsDetectNoShift, which opens them, and olsKritNoShift, which
// drives the car out of them. During SubPhase 2 the controller is not called, so it does not work
// against the manoeuvre.
void phaseOLSNoShift(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    inst->sRoad = inst->sLearn;
    if (B.SubPhase != 2 && B.KritFlag == 0) {
        ZORDrv_LongDynCoCo(inst);
        B.GasSaved = inst->Gas;
    }
    if (B.KritFlag != 0)
        olsKritNoShift(inst);
    if (!inst->NewTimeStep)
        return;
    if (B.SubPhase == 2 && B.KritFlag == 0) {
        // Has to come before the SubPhase steps: it may open a critical situation, which blocks
        // them, or end the learning run, after which nothing more may be started.
        olsDetectNoShift(inst);
        if (B.Phase == ZORDrv_LPhase_FIN)
            return;
    }
    const int sdv = jobState(inst, ZORDrv_Job_AnaFGenSpSDV);
    if (B.KritFlag == 0) {
        if (B.SubPhase == 1) {
            olsSteady(inst, true);
        } else if (B.SubPhase == 3) {
            B.SubPhase = 4;
            B.SteerBackState = 0;
        } else if (B.SubPhase == 4 && B.SteerBackState == 99) {
            B.SubPhase = 5;
            B.SteerBackState = 0;
            B.JerkMax = -99;
            // After the highest level, or if the next one lies below the present speed, the runs
            // are over. The order of the test matters little for the index, since gIdx keeps
            // LearnGear + 1 within the array.
            if (B.LearnGear >= B.nGears || Ln.vnEng05[gIdx(B.LearnGear + 1)] < inst->vx_l) {
                B.SubPhase = 0;
                --B.LearnGear;
                B.tOLS = inst->Time;
                startJob(inst, ZORDrv_Job_LearnAero);
                const int32_t next = Ln.ControllerDyn ? ZORDrv_LPhase_tyawpro_Init : ZORDrv_LPhase_FIN;
                ZORDrv_LearnPhaseChange(inst, next, 1);
                ZORDrv_LearnResetLong(inst, inst->Lod.Pedal);
                return;
            }
            const double vS = inst->vx_l, dv = Ln.vnEng05[gIdx(B.LearnGear + 1)] - vS;
            const double ax = (Ln.axAccG2 != 0 ? Ln.axAccG2 : 1) * (B.AccG2Ratio != 0 ? B.AccG2Ratio : 1);
            task4Plain(inst, vS, dv, std::fabs(kPi / 2 * dv / ax) * vS);
            B.SubPhase = 5;
        }
    }
    if (sdv == 2 && B.SubPhase == 5) {
        ZORDrv_Th_Detach_AnaFGenSpSDV(inst);
        B.SubPhase = 0;
        B.tPhase = B.tOLS = inst->Time;
        ZORDrv_LearnResetLong(inst, inst->Lod.Pedal);
        if (dbg(inst))
            ZORDrv_Log(10, "LearnProc (t=%f): ZORDrv_LPhase_OLS_VConst Gear=%d\n", inst->Time, (int)B.LearnGear);
    }
}

/* ---------------------------------------------------------------- yaw-response and closing phases */

void phaseYawInit(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    auto& Ln = inst->Learn;
    controller(inst);
    if (!inst->NewTimeStep)
        return;
    const int sdv = jobState(inst, ZORDrv_Job_AnaFGenSpSDV);
    // Waits for the LearnAero job of the runs before as well, so that its results are taken over
    // before the next task is planned.
    if (sdv == 0 && jobState(inst, ZORDrv_Job_LearnAero) == 0 && !B.TaskPending) {
        // The start speed is at least 1.5 times vIdle with shifting, so that the task does not
        // begin below what the gear can drive.
        const double vS = p.shift ? std::max(1.5 * Ln.vIdle, inst->vx_l) : inst->vx_l;
        const int gT = p.shift ? Ln.G3GearNo : Ln.G2GearNo;
        const double dv = Ln.vnEng05[gIdx(gT)] - vS;
        // Stays 0 if the target is already met or the needed acceleration is not known, which
        // gives a ramp without length. From 25 m/s, 8 m/s less at -8 m/s^2 takes 6.3 s and thus
        // 157 m.
        double T = 0;
        if (dv < 0 && Ln.axBra_vG2nEng05 != 0)
            T = std::fabs(2 * kPi * dv / Ln.axBra_vG2nEng05);
        else if (dv > 0 && Ln.axAccG2 != 0)
            T = std::fabs(2 * kPi * dv / Ln.axAccG2);
        task4Plain(inst, vS, dv, T * vS);
        B.TaskPending = 1;
        return;
    }
    if (sdv != 2 || !B.TaskPending)
        return;
    ZORDrv_Th_Detach_AnaFGenSpSDV(inst);
    B.TaskPending = 0;
    B.SubPhase = 0;
    ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_tyawpro_VConst, 1);
    if (p.shift)
        ZORDrv_LearnForceGear(inst, Ln.G3GearNo);
    ZORDrv_LearnResetLong(inst, inst->Lod.Pedal);
}

void phaseYawVConst(tZORDrvInst* inst, const Proc& p)
{
    auto& B = inst->LearnBlk;
    controller(inst);
    if (!inst->NewTimeStep || B.SubPhase != 1 || B.SteerBackState != 99)
        return;
    // Not yet at the wanted speed: the task is extended by one second at its start speed and the
    // check is repeated at its new end.
    if (std::fabs(inst->Lod.DevVel) > 1) {
        B.SubPhase = 0;
        B.Task.sEnd += B.Task.vStart;
        return;
    }
    if (!ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_tyawpro, 1))
        return;
    B.SubPhase = 2;
    B.SteerBackState = 0;
    B.tOLS = inst->Time;
    auto& T = B.Task;
    T.Kind = 2;
    T.vStart = T.vAtVehicle;
    T.dv = 0;
    T.s0 = inst->sLearn;
    // A constant speed for up to 50 s, at 20 m/s a distance of 1000 m, within which the steering
    // test has to be finished.
    T.sEnd = T.s0 + 50 * T.vStart;
    ZORDrv_LearnResetLong(inst, inst->Lod.Pedal);
    // Below any value the test can produce, so that the first sample replaces them.
    B.YawRateMaxS = B.AyMaxS = -99;
    inst->Learn.tYawPro_YawAcc = -99;
    B.StWhlStepAmp = inst->Learn.tYawPro_StWhlA;
    B.tYawProFound = 0;
    B.dtMax = -99;
    if (!p.shift)
        B.LearnGear = 3;
}

// Holds the speed during the steering test and waits for SubPhase 1, which ends it. The following
// check gets a distance of 500 s at the present speed, long enough not to end by itself during the
// adaptation.
void phaseYaw(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    controller(inst);
    if (!inst->NewTimeStep || B.SubPhase != 1)
        return;
    if (!ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_tdynCheck, 1))
        return;
    B.SubPhase = 0;
    B.tOLS = inst->Time;
    B.Task.sEnd = inst->sLearn + 500 * B.Task.vAtVehicle;
    ZORDrv_LearnResetLong(inst, inst->Lod.Pedal);
    B.AdaptEvent = B.ConvCount = 0;
    inst->Lad.ControlMode = 0;
    // The filters start from the values just learned, so that the check refines them instead of
    // pulling them up from an unrelated start.
    ZORDrv_Filt2Set(&B.tYawProFilt, inst->Knowl.Lat.tYawPro);
    ZORDrv_Filt2Set(&B.tPreDynFilt, inst->Knowl.Lat.tPreDyn);
}

// Last phase with a learning target in this procedure; after it only the controller drives, in
// phase CLS, and the counters it relies on start at 0.
void phaseDynCheck(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    controller(inst);
    if (!inst->NewTimeStep || B.SubPhase != 1)
        return;
    if (!ZORDrv_LearnPhaseChange(inst, ZORDrv_LPhase_CLS, 1))
        return;
    B.SubPhase = 0;
    B.nPreviewRuns = 0;
    B.tOLS = inst->Time;
}

// Runs again on each evaluation for as long as the phase is FIN, so it only assigns fixed values
// and must not count or accumulate anything.
void finish(tZORDrvInst* inst)
{
    inst->ErrState = 328;
    inst->Learn.RaceLearnRate = 0.75;
}

// Reached when the phase has no case in the calling procedure, for instance VMAX_RT without
// shifting. It leaves the phase and the pedals as they are, so the warning repeats on each
// evaluation.
void wrongPhase(tZORDrvInst* inst, const Proc& p)
{
    if (dbg(inst))
        ZORDrv_Log(10, "LearnProc (t=%f): default\n", inst->Time);
    ZORDrv_Log(200, "Wrong phase in function %s", p.fn);
    ZORDrv_ErrRaise(inst, 200);
}

} // namespace

// Each call takes the base values, runs exactly one phase, then looks after the jobs and the slip.
// From rest the idle part goes Idle, Idle_Stand_gpfp, Idle_Stand, IdleFin, Idle_Prep_bpfp,
// Idle_Check_bpfp; a rolling car takes Idle_Drive instead of the two standing phases. VMAX,
// VMAX_RT and VMAX_CG then repeat for each gear.
int ZORDrv_LearnProcLod_DecSHift(tZORDrvInst* inst)
{
    static constexpr Proc p{true, kFnShift};
    auto& B = inst->LearnBlk;
    prologue(inst, p);
    switch (B.Phase) {
    case ZORDrv_LPhase_Idle: phaseIdleShift(inst); break;
    case ZORDrv_LPhase_Idle_Stand_gpfp: phaseGpfpShift(inst); break;
    case ZORDrv_LPhase_Idle_Stand: phaseIdleStand(inst); break;
    case ZORDrv_LPhase_Idle_Drive: phaseIdleDrive(inst); break;
    case ZORDrv_LPhase_IdleFin: phaseIdleFinShift(inst); break;
    case ZORDrv_LPhase_Idle_Prep_bpfp: phasePrepBpfp(inst); break;
    case ZORDrv_LPhase_Idle_Check_bpfp: phaseCheckBpfp(inst, p); break;
    case ZORDrv_LPhase_VMAX_Init: phaseVmaxInit(inst, p); break;
    case ZORDrv_LPhase_VMAX: phaseVmaxShift(inst); break;
    case ZORDrv_LPhase_VMAX_RT: phaseVmaxRT(inst); break;
    case ZORDrv_LPhase_VMAX_CG: phaseVmaxCG(inst); break;
    case ZORDrv_LPhase_VMAX_Brake: phaseVmaxBrake(inst, p); break;
    case ZORDrv_LPhase_VMAX_BrakeFin: phaseVmaxBrakeFin(inst, p); break;
    case ZORDrv_LPhase_G2nEng05: phaseG2(inst, p); break;
    case ZORDrv_LPhase_G2nEng05_GPSp01: phaseGasStep(inst, p); break;
    case ZORDrv_LPhase_G2nEng05_GPS0: phaseGasRelease(inst, p); break;
    case ZORDrv_LPhase_G2nEng05_BPKp01: phaseBrakeStep(inst, p); break;
    case ZORDrv_LPhase_G2nEng05_BPKm01: phaseBrakeRelease(inst, p); break;
    case ZORDrv_LPhase_tPreviewAcc: phasePreview(inst, p, true); break;
    case ZORDrv_LPhase_tPreviewBra: phasePreview(inst, p, false); break;
    case ZORDrv_LPhase_OLS_VConst_Init: phaseOLSInit(inst, p); break;
    case ZORDrv_LPhase_OLS_VConst: phaseOLSShift(inst, false); break;
    case ZORDrv_LPhase_OLS_VMax: phaseOLSShift(inst, true); break;
    case ZORDrv_LPhase_tyawpro_Init: phaseYawInit(inst, p); break;
    case ZORDrv_LPhase_tyawpro_VConst: phaseYawVConst(inst, p); break;
    case ZORDrv_LPhase_tyawpro: phaseYaw(inst); break;
    case ZORDrv_LPhase_tdynCheck: phaseDynCheck(inst); break;
    case ZORDrv_LPhase_CLS: controller(inst); break;
    case ZORDrv_LPhase_FIN: finish(inst); break;
    default: wrongPhase(inst, p); break;
    }
    ZORDrv_LearnWorkerCheck(inst);
    // Comes last because it limits the pedals that the phase or the controller has just set;
    // before the switch its effect would be overwritten.
    ZORDrv_LearnSlipLimit(inst);
    return 0;
}

// The same frame with a different idle order: Idle, IdleFin, Idle_Stand_gpfp, Idle_Check_bpfp.
// IdleFin comes early because the throttle test needs the noise level it measures. The
// full-throttle run passes straight to the braking, and OLS_VConst covers every speed level, so
// there is no OLS_VMax here.
int ZORDrv_LearnProcLod_NoDShift(tZORDrvInst* inst)
{
    static constexpr Proc p{false, kFnNoShift};
    auto& B = inst->LearnBlk;
    prologue(inst, p);
    switch (B.Phase) {
    case ZORDrv_LPhase_Idle: phaseIdleNoShift(inst); break;
    case ZORDrv_LPhase_IdleFin: phaseIdleFinNoShift(inst); break;
    case ZORDrv_LPhase_Idle_Stand_gpfp: phaseGpfpNoShift(inst); break;
    case ZORDrv_LPhase_Idle_Check_bpfp: phaseCheckBpfp(inst, p); break;
    case ZORDrv_LPhase_VMAX_Init: phaseVmaxInit(inst, p); break;
    case ZORDrv_LPhase_VMAX: phaseVmaxNoShift(inst); break;
    case ZORDrv_LPhase_VMAX_Brake: phaseVmaxBrake(inst, p); break;
    case ZORDrv_LPhase_VMAX_BrakeFin: phaseVmaxBrakeFin(inst, p); break;
    case ZORDrv_LPhase_G2nEng05: phaseG2(inst, p); break;
    case ZORDrv_LPhase_G2nEng05_GPSp01: phaseGasStep(inst, p); break;
    case ZORDrv_LPhase_G2nEng05_GPS0: phaseGasRelease(inst, p); break;
    case ZORDrv_LPhase_G2nEng05_BPKp01: phaseBrakeStep(inst, p); break;
    case ZORDrv_LPhase_G2nEng05_BPKm01: phaseBrakeRelease(inst, p); break;
    case ZORDrv_LPhase_tPreviewAcc: phasePreview(inst, p, true); break;
    case ZORDrv_LPhase_tPreviewBra: phasePreview(inst, p, false); break;
    case ZORDrv_LPhase_OLS_VConst_Init: phaseOLSInit(inst, p); break;
    case ZORDrv_LPhase_OLS_VConst: phaseOLSNoShift(inst); break;
    case ZORDrv_LPhase_tyawpro_Init: phaseYawInit(inst, p); break;
    case ZORDrv_LPhase_tyawpro_VConst: phaseYawVConst(inst, p); break;
    case ZORDrv_LPhase_tyawpro: phaseYaw(inst); break;
    case ZORDrv_LPhase_tdynCheck: phaseDynCheck(inst); break;
    case ZORDrv_LPhase_CLS: controller(inst); break;
    case ZORDrv_LPhase_FIN: finish(inst); break;
    default: wrongPhase(inst, p); break;
    }
    /* without a power map only the LearnAero job can be pending */
    if (inst->NewTimeStep && ZORDrv_LearnJobState(inst, ZORDrv_Job_LearnAero) == 2)
        ZORDrv_LearnWorkerCheck(inst);
    ZORDrv_LearnSlipLimit(inst);
    return 0;
}
