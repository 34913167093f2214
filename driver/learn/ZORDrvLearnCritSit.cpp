/*
 * Critical situations of the open-loop runs (phases 410 and 420): while the lateral procedure
 * steers ever harder at constant gas, ZORDrv_LearnProcCritSit watches for a slide, a stall, a
 * lifting wheel pair or a large roll angle, then takes over pedals, clutch and gear: it opens the
 * clutch and releases the gas (KritFlag 1) until the car is stable, brakes to a speed that suits a
 * restart gear, accelerates again to the run's speed (KritFlag 2) and hands back with SubPhase 3.
 * A roll angle above 45 degrees ends the learning run with error 400, also in the middle of a
 * restart. The times of the restart are steps of y = Time - tPhase; a step ends by moving tPhase
 * into the past.
 *
 * Decisions are taken on accepted steps only; the pedal values are recomputed on every call.
 * Runs in the thread that steps the driver.
 */
#include "driver/learn/ZORDrvLearn.h"
#include "driver/learn/learnInt.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double k5Deg = 0.08726646, k20Deg = 0.34906584, k45Deg = 0.78539814;
/* a wheel counts as locked beyond this slip (1 when it stands), while the car moves faster than
 * this, m/s: below it the slip of a rolling wheel is no longer a steady measure */
constexpr double kLockSlip = 0.9, kLockSpeed = 1.0;

bool dbg(const tZORDrvInst* inst)
{
    return inst->OperatingMode == 1001;
}

void enterKrit(tZORDrvInst* inst, const char* how)
{
    auto& B = inst->LearnBlk;
    B.KritFlag = 1;
    B.tPhase = inst->Time;
    B.GasSaved = inst->Gas;
    if (dbg(inst))
        ZORDrv_Log(10, "ZORDrv_LearnProcCritSit (t=%f%s): kritflag = 1\n", inst->Time, how);
}

double gearSpeed(const tZORDrvInst* inst, int g)
{
    return inst->Learn.vnEng05[std::clamp(g, 0, (int)ZORDrv_nGearMax)];
}

void detect(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const double psi = inst->Heading, r = inst->YawRate;
    const double vt = inst->vxG * std::cos(psi) + inst->vyG * std::sin(psi);
    const double an = inst->ayG * std::cos(psi) - inst->axG * std::sin(psi);
    const double ak = r * vt;
    const int g = std::clamp((int)B.LearnGear, 0, (int)ZORDrv_nGearMax + 1);
    const double ayRef = std::max(1.0, std::fabs(inst->Learn.ayMax[g]));
    const bool slide = std::fabs(an - ak) / ayRef > 1 && ak * an > 0 && std::fabs(inst->SideSlip) > k5Deg;
    const bool slow = vt < 0.5 * gearSpeed(inst, B.LearnGear);
    const bool stall = (uint32_t)inst->PowertrainKind <= 1 && inst->nEng < 1.1 * inst->Learn.nEngineIdle;
    if (slide || slow || stall) {
        enterKrit(inst, "");
        return;
    }
    /* a wheel pair lifting on the inner side, or a large roll angle */
    bool lift = false;
    if (an > 1)
        lift = inst->Fz[0] + inst->Fz[2] < 100;
    else if (an < -1)
        lift = inst->Fz[1] + inst->Fz[3] < 100;
    if (lift || std::fabs(inst->RollVhcl) > k20Deg)
        enterKrit(inst, ", roll");
}

/* The open-loop runs' criteria of a lost car, for any learning phase: the reason, or null. */
const char* lostCar(const tZORDrvInst* inst)
{
    const auto& B = inst->LearnBlk;
    const double psi = inst->Heading, r = inst->YawRate;
    const double vt = inst->vxG * std::cos(psi) + inst->vyG * std::sin(psi);
    const double an = inst->ayG * std::cos(psi) - inst->axG * std::sin(psi);
    const double at = inst->axG * std::cos(psi) + inst->ayG * std::sin(psi);
    const double ak = r * vt;
    const int g = std::clamp((int)B.LearnGear, 0, (int)ZORDrv_nGearMax + 1);
    const double ayRef = std::max(1.0, std::fabs(inst->Learn.ayMax[g]));
    if (std::fabs(an - ak) / ayRef > 1 && ak * an > 0 && std::fabs(inst->SideSlip) > k5Deg)
        return "the car slides";
    /* the rear stepping out: beyond 5 deg of side slip the car yaws faster than its lateral
     * acceleration carries it round (the slip angle still growing), well before the mismatch
     * above reaches the car's whole lateral limit */
    if (ak * an > 0 && std::fabs(ak) - std::fabs(an) > 0.5 && std::fabs(inst->SideSlip) > k5Deg)
        return "the car slides";
    if (vt < -0.5)
        return "the car goes backwards";
    const double* F = inst->Fz;
    if ((an > 1 && F[0] + F[2] < 100) || (an < -1 && F[1] + F[3] < 100))
        return "a wheel pair lifts";
    /* braking lifts the rear pair, accelerating the front pair */
    if ((at < -1 && F[2] + F[3] < 100) || (at > 1 && F[0] + F[1] < 100))
        return "a wheel pair lifts";
    if (std::fabs(inst->RollVhcl) > k20Deg)
        return "roll angle above 20 deg";
    /* two wheels locked: the car slides on them, so its deceleration is that of their sliding
     * friction (and of the other wheels' share), not the limit of a car braking on its tires'
     * grip (two of them: an axle, a side, or one of each) */
    if (vt > kLockSpeed) {
        const double* s = inst->SlipWheel;
        const int n = (s[0] > kLockSlip) + (s[1] > kLockSlip) + (s[2] > kLockSlip) + (s[3] > kLockSlip);
        if (n >= 2)
            return "a wheel pair locks";
    }
    return nullptr;
}

void stabilise(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const double y = inst->Time - B.tPhase;
    const double gas = B.GasSaved * 0.5 * (1 + std::cos(kPi * std::min(y, 0.2) / 0.2));
    if (y < 0.1) {
        inst->Clutch = 0.5 * (1 - std::cos(kPi * y / 0.1));
        inst->Brake = 0;
        inst->Gas = gas;
        return;
    }
    if (y < 0.2) {
        inst->Clutch = 1;
        inst->Brake = 0;
        inst->Gas = gas;
        return;
    }
    if (inst->NewTimeStep && std::fabs(inst->Steer.Ang) < 0.001 && std::fabs(inst->ay_l) < 2) {
        inst->Clutch = B.ClutchKrit = 1;
        inst->Gas = inst->Brake = 0;
        B.GasSaved = B.BrakeSaved = 0;
        B.KritFlag = 2;
        B.tPhase = inst->Time - 2;
        /* the restart's lateral factor starts at no reduction */
        B.KritAyFac = 1;
        ZORDrv_Filt2Set(&B.KritAyFilt, 1);
        ZORDrv_LearnResetLong(inst, 0);
        ZORDrv_LearnForceGear(inst, -1);
        if (B.Phase == ZORDrv_LPhase_OLS_VMax)
            B.Task.vAtVehicle = gearSpeed(inst, 3);
        if (dbg(inst))
            ZORDrv_Log(10, "ZORDrv_LearnProcCritSit (t=%f): kritflag = 2\n", inst->Time);
        return;
    }
    inst->Clutch = 1;
    inst->Gas = inst->Brake = 0;
}

/* The restart's lateral factor: the acceleration command shrinks while |ay| exceeds 2 m/s^2. */
double ayFactor(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const double k = std::fabs(inst->ay_l) - 2;
    const double raw = k > 0.9 ? 0.1 : 1 - k;
    if (k < 0 || raw > 0.999) {
        B.KritAyFac = 1;
        B.KritAyFac = ZORDrv_LearnFilt(inst, &B.KritAyFilt, B.KritAyFac, 1.0, 0.5);
    } else {
        B.KritAyFac = std::min(B.KritAyFac, raw);
        B.KritAyFac = ZORDrv_LearnFilt(inst, &B.KritAyFilt, B.KritAyFac, 0.25, 0.125);
    }
    return B.KritAyFac;
}

void restart(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& L = inst->Lod;
    const double t = inst->Time, y = t - B.tPhase;
    const bool acc = inst->NewTimeStep != 0;
    if (inst->Gas > 0)
        inst->Gas = B.GasSaved * 0.5 * (1 + std::cos(2 * kPi * (y - 2)));
    else
        B.GasSaved = inst->Gas = 0;
    const int nG = std::clamp((int)B.nGears, 0, (int)ZORDrv_nGearMax);
    int b = 1;
    for (int i = 1; i <= nG; ++i)
        if (inst->vx_l > gearSpeed(inst, i))
            b = i;
    const double vb = gearSpeed(inst, b);
    const bool belowGear = vb > inst->vAbs && inst->DrvDir == 1;

    if (y < 4) {
        inst->GearNoTrg = b;
        inst->Clutch = B.ClutchKrit;
        inst->Brake = B.BrakeSaved = 0.5 * (1 - std::cos(kPi * (y - 2) / 2));
        if (acc && inst->Brake > 0.5 && belowGear)
            B.tPhase = t - 4.001;
    } else if (y < 12) {
        inst->Clutch = B.ClutchKrit;
        inst->GearNo = inst->GearNoTrg;
        inst->Brake = B.BrakeSaved;
        if (acc && (belowGear || inst->vAbs < 0.2777777777777778))
            B.tPhase = t - 12.001;
    } else if (y < 12.25) {
        inst->Clutch = B.ClutchKrit;
        inst->GearNo = inst->GearNoTrg = 1;
        inst->Brake = B.BrakeSaved * 0.5 * (1 + std::cos(4 * kPi * (y - 12)));
    } else if (y < 15) {
        inst->Brake = 0;
        inst->sRoad = inst->sLearn;
        if (acc)
            B.tPhase = t - 15.5;
        if (b == 1 && inst->vx_l < 1.2 * inst->Learn.vIdle) {
            ZORDrv_LongDynStartBegin(inst);
            ZORDrv_LongDynStartGear(inst);
        }
        ZORDrv_LearnAccCmd(inst, t + 1000, inst->Learn.axAccG2 * B.AccG2Ratio, t + 1012, 0);
    } else if (inst->DrvDir == -1 && inst->vAbs > 0.1 && y < 25.5) {
        /* rolling backwards: hold the brake near a quarter */
        const double step = 10 * inst->dt;
        inst->Brake = std::clamp(0.25, inst->Brake - step, inst->Brake + step);
    } else {
        if (acc)
            B.tPhase = 0;
        L.AxCmdAx1 = inst->vAbs < B.Task.vAtVehicle ? inst->Learn.axAccG2 * B.AccG2Ratio : 0;
        L.AxCmdAx1 *= ayFactor(inst);
        L.ControlMode = 1;
        ZORDrv_LongDynCoCo(inst);
        if (acc && L.StartState == 0 && L.ShiftActive == 0 && (B.SteerBackState == 0 || B.SteerBackState == 99)
            && inst->vAbs > B.Task.vAtVehicle && std::fabs(inst->ax_l) < 0.1 + B.axLimitstat) {
            L.ControlMode = 0;
            B.SubPhase = 3;
            B.KritFlag = 0;
            B.tPhase = t;
            B.GasSaved = inst->Gas;
            const int g = std::clamp((int)B.LearnGear, 1, (int)ZORDrv_nGearMax + 1);
            if (B.LearnGear < 3) {
                B.OLS_StWhlAMax = inst->Knowl.Lat.StWhlAngleMax;
            } else if (inst->Learn.StWhlA_ayMax[g - 1] > 1) {
                B.OLS_StWhlAMax = inst->Learn.StWhlA_ayMax[g - 1];
            } else if (dbg(inst)) {
                ZORDrv_Log(10, "ZORDrv_LearnProcCritSit (t=%f): StWhlA_ayMax[%d] = %f (<1)\n", t, g - 1,
                           inst->Learn.StWhlA_ayMax[g - 1]);
            }
            if (dbg(inst))
                ZORDrv_Log(10, "ZORDrv_LearnProcCritSit (t=%f): kritflag = 0\n", t);
        }
    }
}

/* The recorded limits into a checkpoint, and back. */
void takeCheck(const tZORDrvInst* inst, tZORDrvLearnCheck* c)
{
    const auto& L = inst->Lod;
    const auto& K = inst->Knowl.Long;
    c->t = inst->Time;
    c->Phase = inst->LearnBlk.Phase;
    c->MapBinMin = L.MapBinMin;
    c->MapBinMax = L.MapBinMax;
    std::memcpy(c->axAccel, L.AccMap.axAccel, sizeof c->axAccel);
    std::memcpy(c->axBrake, L.AccMap.axBrake, sizeof c->axBrake);
    std::memcpy(c->ay, L.AccMap.ay, sizeof c->ay);
    std::memcpy(c->ayMax, inst->Learn.ayMax, sizeof c->ayMax);
    c->nSlipMax = K.nSlipMax;
    std::memcpy(c->SlipMax_v, K.SlipMax_v, sizeof c->SlipMax_v);
    std::memcpy(c->SlipMax_Long, K.SlipMax_Long, sizeof c->SlipMax_Long);
    std::memcpy(c->SlipMax_Side, K.SlipMax_Side, sizeof c->SlipMax_Side);
    c->LimitSideSlip = inst->Knowl.Lat.LimitSideSlip;
}

void restoreCheck(tZORDrvInst* inst, const tZORDrvLearnCheck& c)
{
    auto& L = inst->Lod;
    auto& K = inst->Knowl.Long;
    /* the speed-bin map is the LearnAero job's while it runs */
    if (ZORDrv_LearnJobState(inst, ZORDrv_Job_LearnAero) == 0) {
        L.MapBinMin = c.MapBinMin;
        L.MapBinMax = c.MapBinMax;
        std::memcpy(L.AccMap.axAccel, c.axAccel, sizeof c.axAccel);
        std::memcpy(L.AccMap.axBrake, c.axBrake, sizeof c.axBrake);
        std::memcpy(L.AccMap.ay, c.ay, sizeof c.ay);
    }
    std::memcpy(inst->Learn.ayMax, c.ayMax, sizeof c.ayMax);
    K.nSlipMax = c.nSlipMax;
    std::memcpy(K.SlipMax_v, c.SlipMax_v, sizeof c.SlipMax_v);
    std::memcpy(K.SlipMax_Long, c.SlipMax_Long, sizeof c.SlipMax_Long);
    std::memcpy(K.SlipMax_Side, c.SlipMax_Side, sizeof c.SlipMax_Side);
    inst->Knowl.Lat.LimitSideSlip = c.LimitSideSlip;
}

/* A situation begins: back to the newest checkpoint of this phase at least 1 s old. */
void forgetBuildUp(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    for (int k = 0; k < ZORDrv_nLearnCheck; ++k) {
        const tZORDrvLearnCheck& c = B.Check[k];
        if (c.t > 0 && c.Phase == B.Phase && inst->Time - c.t >= 1.0) {
            restoreCheck(inst, c);
            if (dbg(inst))
                ZORDrv_Log(10, "ZORDrv_LearnCritWatch (t=%f): the limits recorded since t=%f are dropped\n", inst->Time, c.t);
            /* the newer ones hold the build-up too */
            for (int i = 0; i < k; ++i)
                B.Check[i] = c;
            return;
        }
    }
}

/* Every 0.5 s while the car is under control: a new checkpoint, the oldest dropped. */
void rotateChecks(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    auto& C = B.Check;
    if (C[0].t > 0 && inst->Time - C[0].t < 0.5 && C[0].Phase == B.Phase)
        return;
    for (int i = ZORDrv_nLearnCheck - 1; i > 0; --i)
        C[i] = C[i - 1];
    takeCheck(inst, &C[0]);
}

} // namespace

void ZORDrv_LearnProcCritSit(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    /* the watch sees the open-loop runs' lost cars too, so that each is logged */
    if (inst->NewTimeStep)
        ZORDrv_LearnCritWatch(inst);
    if (inst->NewTimeStep && B.KritFlag == 0) {
        detect(inst);
        /* its own signs may see the car go before the watch does */
        if (B.KritFlag != 0)
            forgetBuildUp(inst);
    }
    if (std::fabs(inst->RollVhcl) > k45Deg && B.Phase != ZORDrv_LPhase_FIN) {
        B.Phase = ZORDrv_LPhase_FIN;
        ZORDrv_Log(400, "LearnProc (t=%f, roll angle > 45deg (%f)): procedure will be stopped -> ZORDrv_LPhase_FIN\n",
                   inst->Time, inst->RollVhcl * 57.29577951);
        ZORDrv_Log(10, "Function: ZORDrv_LearnProcCritSit, Phase: %s", ZORDrv_LearnPhaseName(ZORDrv_LPhase_FIN));
        ZORDrv_ErrRaise(inst, 400);
    }
    if (B.KritFlag == 1)
        stabilise(inst);
    else if (B.KritFlag == 2)
        restart(inst);
}

bool ZORDrv_LearnCritWatch(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const char* why = lostCar(inst);
    if (why != nullptr) {
        /* a spinning car shows one sign after another: signs within 2 s of the last are one
         * situation */
        const bool same = B.tCritEnd > 0 && inst->Time - B.tCritEnd < 2.0;
        if (!B.CritWatch && inst->NewTimeStep) {
            if (!same) {
                /* a warning for the first in a phase, the further ones as information: the host
                 * takes a few warnings in a row as a run gone wrong */
                const int level = B.CritWarnPhase != B.Phase ? 200 : 100;
                ZORDrv_Log(level, "Learn procedure: critical situation in phase %d (%s) at t=%fs: %s; its measurements are not learned.",
                           (int)B.Phase, ZORDrv_LearnPhaseName(B.Phase), inst->Time, why);
                ZORDrv_Log(10, "Function: ZORDrv_LearnCritWatch");
                ZORDrv_ErrRaise(inst, level);
                B.CritWarnPhase = B.Phase;
            }
            /* what came in since a second before, between the signs too */
            forgetBuildUp(inst);
        }
        B.CritWatch = 1;
        B.tCritEnd = inst->Time;
        return true;
    }
    B.CritWatch = 0;
    const bool after = B.tCritEnd > 0 && inst->Time - B.tCritEnd < 0.5;
    if (!after && inst->NewTimeStep && B.KritFlag == 0)
        rotateChecks(inst);
    return after;
}
