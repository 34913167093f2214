/*
 * The longitudinal controller's initialisation and release (see ZORDrvLod.h): the learning-run
 * adaptations of the parameter copies, the working acceleration map (flat from the fixed limits,
 * or the learned aero map), the characteristics fitted to it, the slip tables, the state of the
 * race driver's online map adaptation, then the continued initialisation and, for a driver that
 * follows the speed profile, the profile.
 *
 * Runs in the test-run start thread, once per driver start, after the lateral controller and the
 * course exist.
 */
#include "driver/longitudinal/ZORDrvLod.h"

#include "driver/course/ZORDrvSDV.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

constexpr char kFunc[] = "Function: ZORDrv_LongDynInit";
constexpr double kRaceCruise = 277.7777777777778;   /* m/s, 1000 km/h */

void report(tZORDrvInst* inst, int code, const char* msg)
{
    ZORDrv_Log(code, "%s", msg);
    ZORDrv_Log(10, "%s", kFunc);
    ZORDrv_ErrRaise(inst, code);
}

/* Preview time added for the vehicle mass (s): nothing up to 1 t, 0.4 s at 3.5 t, 1.0 s at 38 t. */
double massTerm(double m)
{
    if (m <= 1000)
        return 0;
    if (m <= 3500)
        return (m - 1000) / 2500 * 0.4;
    return 0.4 + (m - 3500) / 34500 * 0.6;
}

/* A correction for basic learning: the reason at 100, old and new value and the function at 10. */
void correction(tZORDrvInst* inst, const char* why, const char* oldFmt, double oldV, const char* newLine)
{
    ZORDrv_Log(100, "%s", why);
    ZORDrv_Log(10, oldFmt, oldV);
    ZORDrv_Log(10, "%s", newLine);
    ZORDrv_Log(10, "%s", kFunc);
    ZORDrv_ErrRaise(inst, 100);
}

void flatMap(tZORDrvInst* inst)
{
    tZORDrvAccMap& m = inst->Lod.AccMap;
    m.nop = ZORDrv_nAccMapMax;
    for (int i = 0; i < ZORDrv_nAccMapMax; ++i) {
        m.v[i] = (float)((i + 2) * 2.7777777);
        m.axAccel[i] = (float)inst->Long.axMax;
        m.axBrake[i] = (float)inst->Long.axMin;
        m.ay[i] = (float)inst->Long.ayMax;
    }
}

void mapFromAero(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const auto& kv = inst->Knowl.Vehicle;
    const int n = std::clamp(kv.nAero, 0, (int)ZORDrv_nAccMapMax);
    if (n < 5) {
        ZORDrv_Log(400, "Not enough points for long. acceleration map (nop = %d, min. 5).", kv.nAero);
        ZORDrv_Log(10, "%s", kFunc);
        ZORDrv_ErrRaise(inst, 400);
    }
    L.AccMap.nop = n;
    for (int i = 0; i < n; ++i) {
        L.AccMap.v[i] = kv.Aero_v[i];
        L.AccMap.axAccel[i] = (float)(kv.Aero_axAccel[i] * kv.Factor_axAccel);
        const double d = kv.Aero_axDecel[i] * kv.Factor_axDecel;
        const double y = kv.Aero_ay[i] * kv.Factor_ay;
        /* The rally driver keeps 2 m/s^2 in reserve, but at least half the limit. */
        L.AccMap.axBrake[i] = (float)(L.RallyActive ? std::min(0.5 * d, d + 2) : d);
        L.AccMap.ay[i] = (float)(L.RallyActive ? std::max(0.5 * y, y - 2) : y);
    }
}

/* Spline of a map column over the map speeds with ZORDrv_ApproxSplineNew; the columns are scaled
 * copies for the remembered limits. */
tZORDrvSpline* columnSpline(int n, const float* v, const float* y, double factor)
{
    float buf[ZORDrv_nAccMapMax];
    n = std::clamp(n, 0, (int)ZORDrv_nAccMapMax);
    for (int i = 0; i < n; ++i)
        buf[i] = (float)(y[i] * factor);
    return ZORDrv_ApproxSplineNew(n, v, buf, 0);
}

/* Builds the four characteristics of step 17; false when the initialisation must end. */
bool characteristics(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const tZORDrvAccMap& m = L.AccMap;
    const int n = std::clamp(m.nop, 0, (int)ZORDrv_nAccMapMax);
    if ((L.SpaxAccel = ZORDrv_ApproxSplineNew(n, m.v, m.axAccel, 0)) == nullptr)
        report(inst, 302, "Can't generate axAccel-characteristic.");
    if ((L.SpaxBrake = ZORDrv_ApproxSplineNew(n, m.v, m.axBrake, 0)) == nullptr)
        report(inst, 304, "Can't generate axBrake-characteristic.");
    ZORDrv_SplineDelete(L.Spay_vx);
    if ((L.Spay_vx = ZORDrv_ApproxSplineNew(n, m.v, m.ay, 0)) == nullptr)
        report(inst, 307, "Can't generate ay-characteristic (Spay_vx).");
    float x[ZORDrv_nAccMapMax], y[ZORDrv_nAccMapMax];
    for (int i = 0; i < n; ++i) {
        const float v2 = m.v[i] * m.v[i];
        x[i] = v2 >= 1 ? m.ay[i] / v2 : m.ay[i];
        y[i] = m.ay[i];
    }
    ZORDrv_SortIdx(x, y, n);
    if ((L.SpayCurv = ZORDrv_ApproxSplineNew(n, x, y, 0)) == nullptr) {
        report(inst, 306, "Can't generate ay-characteristic.");
        return false;
    }
    return inst->ErrState < 300;
}

/* The saved gear windows are the remembered engine speeds at which shifting up gives more power
 * (and the next gear's lowest useful speed). A gear the knowledge leaves without a window keeps
 * its set-up window: an empty one (0 rpm) would shift the racing driver up at once, into the top
 * gear, and never down again. */
void rememberedWindows(tZORDrvInst* inst, int nG)
{
    tZORDrvLod& L = inst->Lod;
    const auto& ln = inst->Learn;
    int kept = 0;
    for (int g = 1; g <= nG; ++g) {
        const bool learned = ln.nEngine_MaxSpeedMax[g] > 0 && ln.nEngine_MaxSpeedMax[g] > ln.nEngine_MaxSpeedMin[g];
        L.LearnSaveNEngMin[g - 1] = learned ? ln.nEngine_MaxSpeedMin[g] : inst->nEngMin[g];
        L.LearnSaveNEngMax[g - 1] = learned ? ln.nEngine_MaxSpeedMax[g] : inst->nEngMax[g];
        kept += learned ? 0 : 1;
    }
    if (kept > 0 && (inst->Long.DrivMaxSpeed != 0 || inst->Learn.MaxSpeed != 0)) {
        ZORDrv_Log(200, "Knowl.Learn.NEngMin/NEngMax (S) (Driver.Learn.nEngine.MaxSpeed) not learned for %d of %d gears:",
                   kept, nG);
        ZORDrv_Log(10, "%s", "  -> these gears shift at their minimal and maximal engine speed (Driver.DecShift.nEngine.Limits)");
        ZORDrv_Log(10, "%s", kFunc);
        ZORDrv_ErrRaise(inst, 200);
    }
}

void slipTables(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const auto& kl = inst->Knowl.Long;
    const int n = std::clamp(kl.nSlipMax, 0, (int)ZORDrv_nSlipMax);
    float x[ZORDrv_nSlipMax], y[ZORDrv_nSlipMax];
    for (int i = 0; i < n; ++i) {
        x[i] = std::max(0.001f, kl.SlipMax_v[i]);
        y[i] = std::max(0.001f, kl.SlipMax_Long[i]);
    }
    ZORDrv_SortIdx(x, y, n);
    ZORDrv_TableDelete(L.TabSlipLong);
    L.TabSlipLong = ZORDrv_TableNew(n, x, y);
    for (int i = 0; i < n; ++i) {
        x[i] = kl.SlipMax_v[i];
        y[i] = kl.SlipMax_Side[i];
    }
    ZORDrv_SortIdx(x, y, n);
    ZORDrv_TableDelete(L.TabSlipSide);
    L.TabSlipSide = ZORDrv_TableNew(n, x, y);
}

}  // namespace

int ZORDrv_LongDynInit(tZORDrvInst* inst)
{
    if (inst->Long.Active == 0)
        return 0;
    tZORDrvLod& L = inst->Lod;
    auto& lon = inst->Long;
    auto& kl = inst->Knowl.Long;
    auto& kv = inst->Knowl.Vehicle;
    const bool remember = inst->Learn.Remember != 0;
    const bool vehLimits = inst->Learn.VehicleLimits != 0;
    const bool learning = vehLimits || inst->Learn.ControllerDyn != 0;
    const bool race = lon.DrivMaxSpeed != 0 || inst->Learn.MaxSpeed != 0;
    const double term = massTerm(inst->Vehicle.Mass);

    /* 2, 3: preview times and the neutral driving style of the learning runs */
    if (!remember) {
        kl.tPreviewAcc += term;
        kl.tPreviewBra = 0.75 * kl.tPreviewAcc;
    }
    if (learning) {
        lon.SmoothCoef = 0;
        lon.DriveCycle_Coef = 0;
        lon.DriveCycle_Tol = 0;
        lon.SmoothThrottleLimit = 1;
        lon.DragTorqueBraking = 0;
        lon.SDVRandom_A = 0;
        lon.SDVRandom_T = 1;
        lon.AccuracyCoef = 1;
        if (inst->Learn.ControllerDyn) {
            kl.tPreviewAcc = 1.5 + term;
            kl.tPreviewBra = 0.75 * kl.tPreviewAcc;
        }
    }
    /* 4 .. 6 */
    L.SmoothExp = std::pow(learning ? 0.0 : std::clamp(lon.SmoothCoef, 0.0, 1.0), 0.2);
    L.AccuracyExp = lon.AccuracyCoef > 0.999 ? 99 : 2 + 50 * std::pow(std::clamp(lon.AccuracyCoef, 0.0, 1.0), 4);
    L.PreviewSwitch = 0;
    L.RallyActive = lon.RallyActive;
    L.SideSlipLimit = std::max(0.01, (lon.Rally_SideSlipCoef + 0.5) * inst->Knowl.Lat.LimitSideSlip);
    L.tPreviewAcc = kl.tPreviewAcc;
    L.tPreviewBra = kl.tPreviewBra;
    L.tPreEngDynInit = kl.tPreEngDyn;
    L.tPreBraDynInit = kl.tPreBraDyn;

    /* 7: basic learning runs without pedal change time, long shifts, tolerance or reaction */
    if (inst->Learn.ControllerDyn) {
        if (lon.dtAccBrake > 0.001) {
            const double old = lon.dtAccBrake;
            lon.dtAccBrake = 0.001;
            char line[96];
            std::snprintf(line, sizeof line, "  New duration of changing pedals = %.3f ", lon.dtAccBrake);
            correction(inst, "Correction of duration of changing accel.-brake (longitudinal controller): For basic learning it is set to zero",
                       "  Old duration of changing pedals = %.3f ", old, line);
        }
        if (inst->DecShiftOn && inst->DecShift.tSwitchGear > 0.5) {
            const double old = inst->DecShift.tSwitchGear;
            inst->DecShift.tSwitchGear = 0.5;
            char line[96];
            std::snprintf(line, sizeof line, "  New time for shifting = %.3f ", inst->DecShift.tSwitchGear);
            correction(inst, "Correction of time for shifting (longitudinal controller): For basic learning time for shifting is set to 0.5s",
                       "  Old time for shifting = %.3f ", old, line);
        }
        if (lon.DevMax != 0) {
            const double old = lon.DevMax;
            lon.DevMax = 0;
            correction(inst, "Correction of tolerated speed deviation (longitudinal controller): For basic learning tolerated speed deviation is set to zero",
                       "  Old tolerated speed deviation = %.3f ", old, "  New tolerated speed deviation = 0.0 ");
        }
        if (lon.tReact != 0) {
            const double old = lon.tReact;
            lon.tReact = 0;
            correction(inst, "Correction of reaction time (longitudinal controller): For basic learning reaction time is set to zero",
                       "  Old reaction time = %.3f ", old, "  New reaction time = 0.0 ");
        }
    }
    ZORDrv_SetDriveChar(inst);
    if (learning) {
        inst->Learn.vIdle = std::max(inst->Learn.vIdle, 1.3888888888888888);
        L.RallyActive = 0;
    }

    /* 10 .. 13: drivetrain, race driver, gear counts, rally check */
    L.rWheelW = kv.rWheel;
    L.iDiffW = kv.iDiff;
    if (std::fabs(kv.rWheel) < 1e-20) {
        report(inst, 400, "Knowl.Vehc.rWheel = 0, please check your input");
        L.rWheelW = 0.3;
    }
    if (std::fabs(kv.iDiff) < 1e-20) {
        report(inst, 400, "Knowl.Vehc.iDiff = 0, please check your input");
        L.iDiffW = 1.0;
    }
    for (int g = 0; g < ZORDrv_nLearnGear; ++g) {
        L.iFGearW[g] = kv.iFGear[g];
        L.iBGearW[g] = kv.iBGear[g];
    }
    if (race)
        lon.CruisingSpeed = kRaceCruise;
    if (!remember) {
        kv.nFGear = inst->DecShift.nFGears;
        kv.nBGear = inst->DecShift.nBGears;
    }
    if (L.RallyActive && inst->Learn.PT_Kind < 1)
        report(inst, 400, "Rally driver only for rear driven cars available.");

    /* 14, 15: where the working map and the remembered limits come from */
    const int nG = std::clamp(inst->DecShift.nFGears, 0, (int)ZORDrv_nLearnGear);
    bool fromAeroOrFlat = false;   /* continue with 14.4 */
    if (!remember) {
        for (int g = 1; g <= nG; ++g) {
            L.LearnSaveNEngMin[g - 1] = inst->nEngMin[g];
            L.LearnSaveNEngMax[g - 1] = inst->nEngMax[g];
        }
        L.axFullThrottle = 5;
        L.axFullBrake = 10;
        kl.nSlipMax = 2;
        kl.SlipMax_v[0] = 2.777778f;
        kl.SlipMax_v[1] = 5.555555f;
        kl.SlipMax_Long[0] = kl.SlipMax_Long[1] = 0.2f;
        kl.SlipMax_Side[0] = kl.SlipMax_Side[1] = 0.2013579f;
        flatMap(inst);
        /* learning starts from the flat map */
        kv.nAero = ZORDrv_nAccMapMax;
        std::memcpy(kv.Aero_v, L.AccMap.v, sizeof L.AccMap.v);
        std::memcpy(kv.Aero_axAccel, L.AccMap.axAccel, sizeof L.AccMap.axAccel);
        std::memcpy(kv.Aero_axDecel, L.AccMap.axBrake, sizeof L.AccMap.axBrake);
        std::memcpy(kv.Aero_ay, L.AccMap.ay, sizeof L.AccMap.ay);
    } else if (!vehLimits && race) {
        rememberedWindows(inst, nG);
        for (int g = 1; g <= nG; ++g) {
            inst->nEngMin[g] = L.LearnSaveNEngMin[g - 1];
            inst->nEngMax[g] = L.LearnSaveNEngMax[g - 1];
        }
        if (L.RallyActive && nG > 1)
            for (int g = 2; g <= nG; ++g)
                inst->nEngMin[g] = (inst->nEngMin[g] + inst->nEngMin[1]) / 2;
        fromAeroOrFlat = true;
    } else {
        rememberedWindows(inst, nG);
        const int n = std::clamp(kv.nAero, 0, (int)ZORDrv_nAccMapMax);
        L.AccMap.nop = n;
        if ((L.SpaxAlimit = columnSpline(n, kv.Aero_v, kv.Aero_axAccel, kv.Factor_axAccel)) == nullptr)
            report(inst, 302, "Can't generate axAlimit-characteristic.");
        if ((L.SpaxBlimit = columnSpline(n, kv.Aero_v, kv.Aero_axDecel, kv.Factor_axDecel)) == nullptr)
            report(inst, 304, "Can't generate axBlimit-characteristic.");
        if (vehLimits)
            flatMap(inst);
        else
            fromAeroOrFlat = true;
    }
    if (fromAeroOrFlat) {
        if (!race && !lon.UseAccOSpeed)
            flatMap(inst);
        else
            mapFromAero(inst);
    }

    /* 16 */
    std::memcpy(L.LearnSaveNEngMin2, L.LearnSaveNEngMin, sizeof L.LearnSaveNEngMin);
    std::memcpy(L.LearnSaveNEngMax2, L.LearnSaveNEngMax, sizeof L.LearnSaveNEngMax);
    L.MapBinCur = L.MapBinPrev = 0;
    L.MapBinMin = 50;
    L.MapBinMax = 0;
    L.AxAyScale = 1;
    L.GGExpScale = 1;

    /* 17, 18 */
    if (!characteristics(inst))
        return -1;
    slipTables(inst);

    /* 19, 20: the race driver's online map adaptation */
    L.MapAdaptCount = 0;
    std::fill(std::begin(L.MapAdaptSum), std::end(L.MapAdaptSum), 0.0);
    ZORDrv_FilterInit(L.MapAdaptFilt, 0);
    L.SlipCombMax = 0.05;
    const double r = inst->Learn.RaceLearnRate;
    L.RaceRedStep = r <= 1 ? (1 - r) * 0.1 : 0;
    L.RaceRate = std::clamp(r, 0.0, 1.0);
    L.RaceAngleMax = L.RaceRate * 0.52359876;
    const int nop = std::clamp(L.AccMap.nop, 0, (int)ZORDrv_nAccMapMax);
    const float* v = L.AccMap.v;
    L.MapBinV[0] = 1.0f;
    for (int i = 1; i <= nop - 2; ++i)
        L.MapBinV[i] = v[i] + (v[i + 1] - v[i]) * 0.5f;
    if (nop > 2)
        L.MapBinV[nop - 1] = v[nop - 1] + 1000;
    else
        L.MapBinV[1] = v[1] + 1000;

    /* 21, 22 */
    L.tLearnSample = L.tLearnAero = L.tLearnAeroC = 0;
    L.ControlModeInit = L.ControlMode;
    ZORDrv_LongDynInitCont(inst);
    if (L.ControlMode == 0 && lon.Active == 1) {
        ZORDrv_SDVInit(inst, inst->vx_l);
        ZORDrv_SDVTakeOver(inst);
    }
    return 0;
}

void ZORDrv_LongDynDelete(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    /* an unclaimed LearnAero result goes with the rest (the workers are gone by now) */
    for (tZORDrvSpline** p : {&L.SpaxAccel, &L.SpaxBrake, &L.Spay_vx, &L.SpayCurv, &L.SpaxAlimit, &L.SpaxBlimit,
                              &L.SpaxAccelLearn, &L.SpaxBrakeLearn, &L.Spay_vxLearn, &L.SpayCurvLearn}) {
        ZORDrv_SplineDelete(*p);
        *p = nullptr;
    }
    for (tZORDrvSpline** p : {&L.TabGGExpAcc, &L.TabGGExpBrake, &L.TabSlipLong, &L.TabSlipSide, &L.TabGGExpAccNew,
                              &L.TabGGExpBrakeNew}) {
        ZORDrv_TableDelete(*p);
        *p = nullptr;
    }
}
