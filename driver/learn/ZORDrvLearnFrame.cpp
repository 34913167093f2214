/*
 * The frame of the learning run that every learning procedure shares: the phase names and the
 * phase change with its message, the half-cosine pedal ramps, the learning's two-stage filter,
 * course-driving tasks and acceleration commands, the take-over of the LearnAero and LearnPowerMap
 * jobs after the phase dispatch, and the wheel-slip limiter applied to the pedals.
 *
 * The rule of the phase machine: the idle and free-play phases (1, 20, 35, 40, 45, 90) are driven
 * by time alone and may change on any call; every other phase decides on accepted steps only, so
 * a repeated evaluation (NewTimeStep 0) recomputes outputs but never changes the phase, measures
 * or starts and takes over jobs. ZORDrv_LearnPhaseChange enforces it for all callers.
 *
 * Runs in the thread that steps the driver; the jobs are only started and taken over here.
 */
#include "driver/learn/ZORDrvLearn.h"

#include "driver/learn/learnInt.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvThread.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

struct PhaseName {
    int32_t value;
    const char* name;
};

constexpr PhaseName kPhases[] = {
    {ZORDrv_LPhase_Inactive, "ZORDrv_LPhase_Inactive"},
    {ZORDrv_LPhase_Idle, "ZORDrv_LPhase_Idle"},
    {ZORDrv_LPhase_Idle_Stand, "ZORDrv_LPhase_Idle_Stand"},
    {ZORDrv_LPhase_Idle_Drive, "ZORDrv_LPhase_Idle_Drive"},
    {ZORDrv_LPhase_IdleFin, "ZORDrv_LPhase_IdleFin"},
    {ZORDrv_LPhase_Idle_Stand_gpfp, "ZORDrv_LPhase_Idle_Stand_gpfp"},
    {ZORDrv_LPhase_Idle_Prep_bpfp, "ZORDrv_LPhase_Idle_Prep_bpfp"},
    {ZORDrv_LPhase_Idle_Check_bpfp, "ZORDrv_LPhase_Idle_Check_bpfp"},
    {ZORDrv_LPhase_VMAX_Init, "ZORDrv_LPhase_VMAX_Init"},
    {ZORDrv_LPhase_VMAX, "ZORDrv_LPhase_VMAX"},
    {ZORDrv_LPhase_VMAX_RT, "ZORDrv_LPhase_VMAX_RT"},
    {ZORDrv_LPhase_VMAX_CG, "ZORDrv_LPhase_VMAX_CG"},
    {ZORDrv_LPhase_VMAX_Brake, "ZORDrv_LPhase_VMAX_Brake"},
    {ZORDrv_LPhase_VMAX_BrakeFin, "ZORDrv_LPhase_VMAX_BrakeFin"},
    {ZORDrv_LPhase_G2nEng05, "ZORDrv_LPhase_G2nEng05"},
    {ZORDrv_LPhase_G2nEng05_GPSp01, "ZORDrv_LPhase_G2nEng05_GPSp01"},
    {ZORDrv_LPhase_G2nEng05_GPS0, "ZORDrv_LPhase_G2nEng05_GPS0"},
    {ZORDrv_LPhase_G2nEng05_BPKp01, "ZORDrv_LPhase_G2nEng05_BPKp01"},
    {ZORDrv_LPhase_G2nEng05_BPKm01, "ZORDrv_LPhase_G2nEng05_BPKm01"},
    {ZORDrv_LPhase_tPreviewAcc, "ZORDrv_LPhase_tPreviewAcc"},
    {ZORDrv_LPhase_tPreviewBra, "ZORDrv_LPhase_tPreviewBra"},
    {ZORDrv_LPhase_OLS_VConst_Init, "ZORDrv_LPhase_OLS_VConst_Init"},
    {ZORDrv_LPhase_OLS_VConst, "ZORDrv_LPhase_OLS_VConst"},
    {ZORDrv_LPhase_OLS_VMax, "ZORDrv_LPhase_OLS_VMax"},
    {ZORDrv_LPhase_tyawpro_Init, "ZORDrv_LPhase_tyawpro_Init"},
    {ZORDrv_LPhase_tyawpro_VConst, "ZORDrv_LPhase_tyawpro_VConst"},
    {ZORDrv_LPhase_tyawpro, "ZORDrv_LPhase_tyawpro"},
    {ZORDrv_LPhase_tdynCheck, "ZORDrv_LPhase_tdynCheck"},
    {ZORDrv_LPhase_CLS, "ZORDrv_LPhase_CLS"},
    {ZORDrv_LPhase_FIN, "ZORDrv_LPhase_FIN"},
};

constexpr double kPi = 3.14159265358979323846;

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

} // namespace

int ZORDrv_LearnJobState(const tZORDrvInst* inst, int job)
{
    return std::atomic_ref<const int32_t>(inst->ThState[job]).load(std::memory_order_acquire);
}

void ZORDrv_LearnNEngFractions(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    const double n0 = inst->Learn.nEngineIdle, dn = inst->Learn.nEngineMax - n0;
    double* f[] = {&B.nEng0125, &B.nEng025, &B.nEng0375, &B.nEng05, &B.nEng0625, &B.nEng075, &B.nEng0875};
    for (int k = 0; k < 7; ++k)
        *f[k] = n0 + dn * (k + 1) / 8.0;
}

void ZORDrv_LearnStart(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    ZORDrv_LearnNEngFractions(inst);
    /* an unsigned test: a negative kind is no valid kind with an engine either */
    B.NoEngineSpeed = (uint32_t)inst->PowertrainKind > 1;
    /* the pedal factors start at no reduction, not at the zeros of a new instance */
    B.GasSlipFactor = B.BrakeSlipFactor = 1;
    ZORDrv_Filt2Set(&B.GasSlipFilt, 1);
    ZORDrv_Filt2Set(&B.BrakeSlipFilt, 1);
}

const char* ZORDrv_LearnPhaseName(int32_t phase)
{
    for (const PhaseName& p : kPhases)
        if (p.value == phase)
            return p.name;
    return nullptr;
}

bool ZORDrv_LearnTimePhase(int32_t phase)
{
    switch (phase) {
    case ZORDrv_LPhase_Idle:
    case ZORDrv_LPhase_Idle_Drive:
    case ZORDrv_LPhase_Idle_Stand_gpfp:
    case ZORDrv_LPhase_Idle_Prep_bpfp:
    case ZORDrv_LPhase_Idle_Check_bpfp:
    case ZORDrv_LPhase_VMAX_Init: return true;
    default: return false;
    }
}

int ZORDrv_LearnPhaseChange(tZORDrvInst* inst, int32_t phase, int setTime)
{
    auto& B = inst->LearnBlk;
    if (!inst->NewTimeStep && !ZORDrv_LearnTimePhase(B.Phase))
        return 0;
    B.Phase = phase;
    if (setTime) {
        B.tPhase = inst->Time;
        B.GasSaved = inst->Gas;
    }
    if (inst->OperatingMode == 1001) {
        const char* name = ZORDrv_LearnPhaseName(phase);
        if (name != nullptr)
            ZORDrv_Log(10, "LearnProc (t=%f): %s\n", inst->Time, name);
        else
            ZORDrv_Log(10, "LearnProc (t=%f): %ld\n", inst->Time, (long)phase);
    }
    return 1;
}

double ZORDrv_LearnRampUp(const tZORDrvInst* inst, double T)
{
    const double x = clamp01((inst->Time - inst->LearnBlk.tPhase) / std::max(T, 1e-9));
    return 0.5 * (1 - std::cos(kPi * x));
}

double ZORDrv_LearnRampDown(const tZORDrvInst* inst, double T)
{
    const double x = clamp01((inst->Time - inst->LearnBlk.tPhase) / std::max(T, 1e-9));
    return 0.5 * (1 + std::cos(kPi * x));
}

double ZORDrv_LearnFilt(tZORDrvInst* inst, tZORDrvFilt2* f, double x, double T1, double T2)
{
    if (inst->NewTimeStep)
        ZORDrv_Filt2Accept(f);
    return ZORDrv_Filt2(f, x, T1, T2, inst->dt);
}

int ZORDrv_LearnDriveTask(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    inst->Lod.ControlMode = 0;
    ZORDrv_LongDynCoCo(inst);
    if (!inst->NewTimeStep || B.SubPhase != 1)
        return 0;
    if (B.Task.Kind != 4)
        return 1;
    if (ZORDrv_LearnJobState(inst, ZORDrv_Job_AnaFGenSpSDV) != 2)
        return 0;
    ZORDrv_Th_Detach_AnaFGenSpSDV(inst);
    return 1;
}

void ZORDrv_LearnAccCmd(tZORDrvInst* inst, double T1, double ax1, double T2, double ax2)
{
    auto& L = inst->Lod;
    L.ControlMode = 1;
    L.AxCmdT1 = T1;
    L.AxCmdAx1 = ax1;
    L.AxCmdT2 = T2;
    L.AxCmdAx2 = ax2;
    ZORDrv_LongDynCoCo(inst);
}

void ZORDrv_LearnWorkerCheck(tZORDrvInst* inst)
{
    if (!inst->NewTimeStep)
        return;
    auto& B = inst->LearnBlk;
    if (ZORDrv_LearnJobState(inst, ZORDrv_Job_LearnAero) == 2) {
        ZORDrv_Th_Detach_LearnAero(inst);
        inst->Lod.MapBinMin = 50;
        inst->Lod.MapBinMax = 0;
        if (B.AccLearnMode <= 2)
            ++B.AccLearnMode;
    }
    if (ZORDrv_LearnJobState(inst, ZORDrv_Job_LearnPowerMap) == 2)
        ZORDrv_Th_Detach_LearnPowerMap(inst);
}

/* Raw gas factor of the largest wheel slip: full gas up to 0.2, 0.1 from 0.38 on. */
double ZORDrv_LearnGasSlipRaw(double slip)
{
    const double k = (slip - 0.2) * 5;
    if (k < 0)
        return 1;
    return k > 0.9 ? 0.1 : 1 - k;
}

void ZORDrv_LearnSlipLimit(tZORDrvInst* inst)
{
    auto& B = inst->LearnBlk;
    if (B.Phase <= ZORDrv_LPhase_IdleFin)
        return;
    const double* s = inst->SlipWheel;
    if (inst->Gas > 0) {
        const double smax = std::max({s[0], s[1], s[2], s[3]});
        B.GasSlipFactor = ZORDrv_LearnFilt(inst, &B.GasSlipFilt, ZORDrv_LearnGasSlipRaw(smax), 0.5, 0.25);
        inst->Gas *= B.GasSlipFactor;
    } else {
        ZORDrv_Filt2Set(&B.GasSlipFilt, 1);
        B.GasSlipFactor = 1;
    }

    if (inst->NewTimeStep)
        B.BrakeSlipPrevC = B.BrakeSlipPrev;
    if (inst->Brake > 0) {
        const double sF = std::max(s[0], s[1]), sR = std::max(s[2], s[3]);
        /* the rear pair counts on its own too: with the front measure alone a car whose rear
         * axle reaches its grip first braked on locked rear wheels at the full pedal */
        const double m = std::max(sF >= 0.1 ? (sF + sR) / 2 : sF, sR);
        B.BrakeSlipPrev = m;
        double f;
        if (m > 0.1 && m >= B.BrakeSlipPrevC) {
            const double k = (m - 0.1) * 10;
            f = ZORDrv_LearnFilt(inst, &B.BrakeSlipFilt, k < 0 ? 1.0 : std::max(0.1, 1 - k), 0.25, 0.125);
        } else if (m > 0.1) {
            f = ZORDrv_LearnFilt(inst, &B.BrakeSlipFilt, std::max(0.1, 1 - (m - 0.1)), 1.0, 0.5);
        } else {
            f = ZORDrv_LearnFilt(inst, &B.BrakeSlipFilt, 1.0, 0.1, 0.05);
        }
        B.BrakeSlipFactor = f;
        inst->Brake *= f;
    } else {
        ZORDrv_Filt2Set(&B.BrakeSlipFilt, 1);
        B.BrakeSlipFactor = 1;
    }
}
