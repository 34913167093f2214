/*
 * The shift-time characteristic and the continued initialisation of the longitudinal controller
 * (see ZORDrvLod.h). A gear change has three marks inside its duration T: the clutch is open, the
 * gear changes, the clutch starts to close. Three sets are prepared (upshift, downshift, fast
 * shift); the start of a shift points the active references at one of them.
 *
 * Runs in the test-run start thread (initialisation) or the stepping thread (lite set-up).
 */
#include "driver/longitudinal/ZORDrvLod.h"

#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"
#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvRBuf.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

/* The three marks of one set from the style coefficient c (clamped to -0.99..0.99 and stored
 * back): 40, 50, 60 % of T at c = 0, closing up towards T as c grows, shrinking as it falls. */
void styleMarks(double T, double& c, double m[3])
{
    double f1, f2, f3;
    if (c >= 0.99) {
        c = 0.99;
        // The factors stop just short of T and keep the marks apart and in order: 0.4 * 2.485 =
        // 0.994 T, 0.5 * 1.99 = 0.995 T and 0.6 * 1.66 = 0.996 T.
        f1 = 2.485, f2 = 1.99, f3 = 1.66;
    } else if (c > 0) {
        // Each factor is chosen so that its mark would reach exactly T at c = 1. With c = 0.5 they
        // are 1.75, 1.5 and 1.333, which puts the marks at 0.70, 0.75 and 0.80 T.
        f1 = 1 + 1.5 * c, f2 = 1 + c, f3 = 1 + c * 2 / 3;
    } else if (c >= -0.99) {
        // One common factor scales all three marks, so their proportions stay 4:5:6. With c = -0.5
        // they lie at 0.20, 0.25 and 0.30 T; c = 0 also lands here and gives the plain 40, 50 and
        // 60 %.
        f1 = f2 = f3 = 1 + c;
    } else {
        c = -0.99;
        f1 = f2 = f3 = 0.01;
    }
    m[0] = 0.4 * T * f1;
    m[1] = 0.5 * T * f2;
    m[2] = 0.6 * T * f3;
}

/* Moves the middle mark towards the third (c3 > 0) or the first (c3 < 0). */
void middleMark(double& c3, double m[3])
{
    if (c3 >= 0.99) {
        c3 = 0.99;
        // One percent of the gap to the third mark is left, so the two marks do not coincide as
        // long as the gap was not zero.
        m[1] = m[2] - (m[2] - m[1]) * 0.01;
    } else if (c3 > 0) {
        // The remaining gap to the third mark shrinks by the share c3: marks 0.4, 0.5, 0.6 with c3
        // = 0.5 give 0.6 - 0.1 * 0.5 = 0.55.
        m[1] = m[2] - (m[2] - m[1]) * (1 - c3);
    } else if (c3 >= -0.99) {
        // The same rule towards the first mark: 0.4, 0.5, 0.6 with c3 = -0.5 give 0.4 + 0.1 * 0.5
        // = 0.45. For c3 = 0 the factor is 1 and the mark stays where styleMarks put it.
        m[1] = m[0] + (m[1] - m[0]) * (1 + c3);
    } else {
        c3 = -0.99;
        m[1] = m[0] + (m[1] - m[0]) * 0.01;
    }
}

void filt(double* f, double v)
{
    ZORDrv_FilterInit(f, v);
}

}  // namespace

// Computes all three sets from the current tSwitchGear, so it has to run again whenever that time
// or a style coefficient changes; ZORDrv_LongDynInit calls it after its cap on the shift time for
// that reason. The clamped coefficients are written back into DecShift, and repeating the call
// with them gives the same marks.
void ZORDrv_SetDriveChar(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    auto& ds = inst->DecShift;
    const double T = ds.tSwitchGear;
    styleMarks(T, ds.tSwitchGear_asCoef, L.ShiftA);
    middleMark(ds.tSwitchGearChange_Coef, L.ShiftA);
    // A downshift coefficient of -99 or less means that downshifts use the upshift marks. It is
    // not clamped on this path, so the setting survives a repeated call. Values between -99 and
    // -0.99 are ordinary coefficients, which styleMarks limits to -0.99. The copy needs the
    // finished upshift set, middle mark included.
    if (ds.tSwitchGear_asCoef_down <= -99) {
        std::copy(std::begin(L.ShiftA), std::end(L.ShiftA), L.ShiftB);
    } else {
        styleMarks(T, ds.tSwitchGear_asCoef_down, L.ShiftB);
        middleMark(ds.tSwitchGearChange_Coef, L.ShiftB);
    }
    // The fast set ignores the style coefficients and lasts at most 0.2 s: T = 0.5 gives marks at
    // 0.08, 0.10 and 0.12 s, while T = 0.1 keeps its own duration.
    const double Tf = std::min(T, 0.2);
    L.ShiftC[0] = 0.4 * Tf;
    L.ShiftC[1] = 0.5 * Tf;
    L.ShiftC[2] = 0.6 * Tf;
    L.ShiftCTotal = Tf;
    L.tShift1 = &L.ShiftA[0];
    L.tShift2 = &L.ShiftA[1];
    L.tShift3 = &L.ShiftA[2];
}

// Moves only pointers, so the marks must already have been computed by ZORDrv_SetDriveChar. For
// the normal sets the total points at the live tSwitchGear, whereas the marks are stored numbers:
// changing that time without computing them anew would leave marks and duration out of step.
void ZORDrv_LongDynSelShiftTimes(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const double* set = L.ShiftA;
    L.tShiftTotal = &inst->DecShift.tSwitchGear;
    // The flying start is tested first and therefore wins over the shift direction. It also needs
    // its own total, because its marks belong to the shortened duration and not to tSwitchGear.
    if (L.FlyingStart == 1) {
        set = L.ShiftC;
        L.tShiftTotal = &L.ShiftCTotal;
    } else if (L.ShiftActive < 0) {
        set = L.ShiftB;
    }
    L.tShift1 = &set[0];
    L.tShift2 = &set[1];
    L.tShift3 = &set[2];
}

namespace {

/* The start values that follow from the two preview times. */
void previewStart(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    L.tPreviewCur = L.tPreviewDDC = L.tPreviewAcc;
    // The preview time becomes a distance at the present speed: 20 m/s and 2 s give 40 m. The
    // filters and the preview position below start from this distance, so it has to be computed
    // first.
    L.dsPreview = inst->vx_l * L.tPreviewDDC;
    filt(L.dsPreviewFilt, L.dsPreview);
    L.sPreview = inst->sRoad + L.dsPreview;
    L.tPreviewNew = L.tPreviewAcc;
    L.tPreviewRamp = 0;
    // The two times are also kept as smaller value, distance and direction. Acceleration 2.0 s and
    // braking 1.5 s give 1.5, 0.5 and 1; with the times swapped only the direction changes, to -1.
    L.tPreviewMin = std::min(L.tPreviewAcc, L.tPreviewBra);
    L.tPreviewDiff = std::fabs(L.tPreviewAcc - L.tPreviewBra);
    L.tPreviewOrder = L.tPreviewAcc >= L.tPreviewBra ? 1 : -1;
    L.tPreviewAccC = L.tPreviewAcc;
    L.tPreviewBraC = L.tPreviewBra;
    L.tPreviewSpd = L.tPreviewGear0 = L.tPreviewGear = L.tPreviewDDC;
    L.PreviewDist = L.dsPreview;
    ZORDrv_Filt2Set(&L.fPreviewDist, L.dsPreview);
}

}  // namespace

void ZORDrv_LongDynPreviewSet(tZORDrvInst* inst)
{
    // Fetches the preview times from the parameter copies again and restarts the whole preview
    // from them, discarding any transition between the two that was under way.
    inst->Lod.tPreviewAcc = inst->Knowl.Long.tPreviewAcc;
    inst->Lod.tPreviewBra = inst->Knowl.Long.tPreviewBra;
    previewStart(inst);
}

// Expects the working preview times, dynamic times, wheel radius and gear ratios in Lod, which
// ZORDrv_LongDynInit fills beforehand. Many assignments copy a value set a few lines earlier, so
// their order matters.
int ZORDrv_LongDynInitCont(tZORDrvInst* inst)
{
    tZORDrvLod& L = inst->Lod;
    const auto& kl = inst->Knowl.Long;

    /* speed correction */
    L.DevVel = 0;
    L.axDev = 0;
    filt(L.axDevFilt, 0);
    L.axTrg = 0;
    L.PedalMax = 1;
    filt(L.PedalMaxFilt, 1);
    L.DrvDir = 1;
    L.axAccMax = L.axBraMax = 1;
    L.ayMax = 5;
    L.ReConAccelOut = L.ReConDecelOut = 1;
    L.PedalLimState = L.PedalChange = 0;
    L.HintV = L.HintAx = L.HintPre = 0;
    L.vOffsLat = 0;
    filt(L.vOffsLatFilt, 0);
    L.tOffsLat = 2;
    filt(L.DriveCycleFilt, 0);
    L.TolState = L.TolFlag = 0;
    L.DevTol = L.vTolCorr = 0;
    filt(L.vTolCorrFilt, 0);
    L.tTolStart = L.tTolWait = 0;
    L.GainHoldState = 0;
    L.DevVelPre = L.DevVel;
    filt(L.DevVelPreRateFilt, 0);
    L.DevVelPrePrev = L.DevVel;
    L.axTrgPrev = 0;

    /* preview */
    previewStart(inst);
    filt(L.vFilt, inst->vx_l);
    // Same split as for the preview times: smaller value, distance and direction, here for the
    // engine and brake dynamics. The engine's time is the one in force at the start.
    L.tDynMin = std::min(L.tPreEngDynInit, L.tPreBraDynInit);
    L.tDynRange = std::fabs(L.tPreEngDynInit - L.tPreBraDynInit);
    L.tDynSign = L.tPreEngDynInit >= L.tPreBraDynInit ? 1 : -1;
    L.tDyn = L.tPreEngDynInit;

    /* starting logic */
    L.StartState = L.StartCount = 0;
    L.ShiftActive = L.ShiftPhase = L.ShiftClutchState = L.ShiftClutchPhase = L.ClutchInState = 0;
    /* no host gear request until the host's inputs are copied; a learning run never copies them,
     * and a zero left here would read as a request for neutral */
    inst->ReCon.GearNoReq = -99;
    L.GearNoReqOld = -999;
    L.vStartEnd = 1.0;
    L.sClamp = 0;
    L.nEngRate = 0;
    filt(L.nEngRateFilt, 0);
    L.tStartLimit = std::max(kl.tStart, 60.0);
    L.tShiftStart = L.tLaunchRise = inst->Time;
    // The last shift is dated half a second back, so its end lies before the start time set above.
    L.tShiftEnd = inst->Time - 0.5;
    L.nEngStart = inst->DecShift.nEngineIdle + kl.StartRpmOffset;
    L.nEngStartHalf = L.nEngStart / 2;
    L.nEngWhl = L.nEngLaunch = L.nEngStart;
    filt(L.nEngLaunchFilt, L.nEngStart);
    L.ClutchLast = inst->Clutch;
    filt(L.ClutchFilt, inst->Clutch);
    inst->GearNoTrg = inst->GearNo;
    const int g = (int)std::lround(inst->GearNo);
    double ratio = 0;
    // Neutral or a gear number outside the table leaves the ratio at 0, and the engine speed
    // derived from the wheels is then 0 as well.
    if (g > 0 && g < ZORDrv_nGearW)
        ratio = L.iFGearW[g];
    else if (g < 0 && -g < ZORDrv_nGearW)
        ratio = L.iBGearW[-g];
    // Vehicle speed over wheel radius, times both ratios: 10 / 0.5 * 4 * 2 = 160. The test keeps a
    // zero radius from dividing.
    L.nEngWhlRaw = L.rWheelW != 0 ? inst->vx_l / L.rWheelW * L.iDiffW * ratio : 0;
    filt(L.nEngWhlRawFilt, L.nEngWhlRaw);
    filt(L.StartRelFilt, 1);
    L.AccLimActive = 0;
    if (inst->DecShift.tSwitchGear <= 0.01)
        L.ShiftInstant = 1;
    L.FlyingStart = L.StartPhase = L.Neutral = L.ClutchForced = L.ClutchOpenFlag = L.BrakeParkState = 0;
    L.GearSteps = 0;
    // Unlike the ratio above, this one is negative in reverse, and neutral or an out-of-range gear
    // takes first gear's ratio instead of 0.
    L.GearRatio = g < 0 && -g < ZORDrv_nGearW ? -L.iBGearW[-g] : L.iFGearW[g > 0 && g < ZORDrv_nGearW ? g : 1];
    L.nEngTrgWhl = L.nEngStart;
    L.nEngSlip = 0;
    L.nEngLast = inst->nEng;
    L.tStartBegin = L.tPhaseChange = L.tThrLow = inst->Time;
    L.tEngRise = -1;
    L.StartBrake = L.StartBrakeRel = L.LaunchThrRate = 0;
    L.ClutchOut = inst->Clutch;
    L.ClutchSlipStart = 99;
    L.nEngSlipStart = L.nEngStart;
    L.SlipCloseFac = 0;
    ZORDrv_Filt2Set(&L.fStartRel, 1);
    ZORDrv_Filt2Set(&L.fClutch, inst->Clutch);
    ZORDrv_Filt2Set(&L.fClutchOut, inst->Clutch);
    ZORDrv_Filt2Set(&L.fSlipClose, 0);
    ZORDrv_Filt2Set(&L.fSlipRise, 0);
    ZORDrv_Filt2Set(&L.fnEngWhl, L.nEngStart);
    ZORDrv_Filt2Set(&L.fnEngWhlRaw, L.nEngWhlRaw);
    ZORDrv_Filt2Set(&L.fnEngRate, 0);
    ZORDrv_Filt2Set(&L.fLaunchF, 0);
    ZORDrv_Filt2Set(&L.fLaunchRate, 0);
    ZORDrv_Filt2Set(&L.fBrakePark, inst->BrakePark);
    /* driving at the limit */
    L.GGAngle = 0.78539814;
    L.GGSteady = 0;
    L.SlipComb1 = L.SlipComb2 = L.SlipComb2C = L.SlipRate = L.SlipExcessInt = 0;
    L.vFacSDV = L.vFacSDVTrg = L.vFacSDVRate = 0;
    ZORDrv_Filt2Set(&L.fSlipRate, 0);
    ZORDrv_Filt2Set(&L.fvFacSDV, 0);
    ZORDrv_Filt2Set(&L.fAxLearn, 0);
    ZORDrv_Filt2Set(&L.fAyLearn, 0);

    /* pedal controller */
    L.PedalC = L.PedalOld2 = L.Pedal;
    L.PedalDem = L.PedalDemPrev = L.PedalInt = L.PedalIntPrev = L.Pedal;
    L.PedalRate = L.PedalDemRate = L.PedalIntRate = 0;
    L.SmoothFac = 1;
    L.tPedalSample = 0.01;
    L.tPedalDem = 0.1;
    L.StartPedalFlag = 0;
    L.tPedalChange = 0;
    L.PedalAtShift = L.TimeAtShift = 0;
    L.GasBlip = 0;
    L.Gain = L.GainHist = 0.5 * kl.ThrottleAmp;
    filt(L.GainFilt, L.Gain);
    L.GainDevBase = 0;
    filt(L.GainDevBaseFilt, 0);
    filt(L.JitterFilt[0], 0);
    filt(L.JitterFilt[1], 0);
    filt(L.PedalDemFilt, L.PedalDem);
    filt(L.CorrFilt[0], 10);
    ZORDrv_FilterShift(L.CorrFilt[0], -10);   /* settled at 10, moved to 0 without a transient */
    filt(L.CorrFilt[1], 0);
    filt(L.LaunchFilt[0], 0.001);
    filt(L.LaunchFilt[1], 0);
    L.PedalVelMax = kl.ThrottleVelPush;
    filt(L.PedalVelMaxFilt, L.PedalVelMax);
    L.PedalAccMax = kl.ActuatorAccMax;

    /* history buffers */
    const double t0 = std::max(inst->tStartActivity, inst->Time);
    ZORDrv_RBufInit(&L.RBufDem, 1, t0, 0.01, L.PedalDem);
    ZORDrv_RBufInit(&L.RBufInt, 2, t0, 0.01, L.PedalInt);
    // The order buffer runs on TimeAcc, not on Time like the two pedal buffers, and starts 0.01
    // before it. The matching tRBuf times below must keep the same start values as their buffers.
    ZORDrv_RBufInit(&L.RBufOrder, 3, inst->TimeAcc - 0.01, 0.01, -99);
    L.tRBufDem = L.tRBufInt = t0;
    L.tRBufOrder = inst->TimeAcc - 0.01;

    /* controller step */
    L.SpeedOrderActive = L.StopOrder = 0;
    L.vTrgVhcl = inst->vx_l;
    L.HintVhcl = L.HintGear = L.HintDC = 0;
    L.vDriveCycle = L.DCInt = L.DCExt = 0;
    L.vDriveCycleMax = 0;
    L.DevVelPreC = L.DevVelPreRate = L.axTrgC = L.axTrgRate = 0;
    L.tTolQuiet = inst->Time;
    L.vTrgPre = L.vDes = L.vTrgGear = L.vPred = inst->vx_l;
    L.axTrgPre = L.axTrgGear = L.DevVelGear = L.aDesRate = 0;
    L.axTrgPreC = L.axDevC = L.axDevF = L.dAxDev = 0;
    L.SlipExcess = 0;
    L.AsrActive = L.FullThrottle = 0;
    L.RallyState = 0;
    L.RallyBrake = 0;
    for (tZORDrvFilt2* f : {&L.fDriveCycle, &L.fDevVelPreRate, &L.fTolCorr, &L.fOffsLat, &L.fAxDev, &L.fAxDevF,
                            &L.fDAxDev, &L.fDesRate, &L.fDCExt, &L.fJitPedal, &L.fJit, &L.fGainDevBase, &L.fCorrJ})
        ZORDrv_Filt2Set(f, 0);
    // These filters start at the present value of their signal instead of 0, so that they do not
    // have to climb to it first.
    ZORDrv_Filt2Set(&L.fPred, inst->vx_l);
    ZORDrv_Filt2Set(&L.fSmooth, 1);
    ZORDrv_Filt2Set(&L.fCorrK, 10);
    ZORDrv_Filt2Set(&L.fGain, L.Gain);
    ZORDrv_Filt2Set(&L.fVelMax, L.PedalVelMax);
    L.ControlModeOld = L.ControlMode;
    L.TransActive = 0;
    L.tDynDir = L.RampDir = L.SwitchFlag = 0;
    L.AccBraState = 1;
    L.TransT0 = L.tDynT0 = L.tSwitch = inst->Time;
    L.tDynOld = L.tDyn;
    L.axTrgOld = 0;
    L.GainRaw = L.GainFast = L.GainFastC = L.GainPrev = L.GainPrev2 = L.Gain;
    L.GainTC = inst->TransDur;
    L.GainHoldT0 = L.JitFac = 0;
    L.JitT0 = inst->Time;
    L.EngDTState = L.BraDTState = 0;
    L.EngDTT0 = L.BraDTT0 = inst->Time;
    L.PedalOld = L.Pedal;
    L.PedalRatePrev = L.PedalAcc = L.PedalAccPrev = 0;
    L.PedalDemRatePrev = L.PedalDemAcc = L.PedalDemAccPrev = 0;
    L.PedalChangeMax = L.PedalCorr = 0;
    L.AdasCoefDelayed = -99;
    L.AdasPedalLim = L.AdasPedalLimC = L.Pedal;
    ZORDrv_FilterInit(L.PedalDemFiltS, L.PedalDem);
    L.PedalVelMaxC = L.PedalVelMax;
    // Replaces the 0 assigned further up: the last pedal change counts as one second old.
    L.tPedalChange = inst->Time - 1;
    L.Replay = 0;
    L.tAsrLog = -1e30;

    /* a shift without its own time correction takes the engine's dead time */
    auto& k = inst->Knowl.Long;
    // Applies only if the correction is practically zero and the dead time exceeds 0.05 s: 0 and
    // 0.12 give -0.12. The result is stored in the parameter copies, so a second initialisation
    // finds 0.12 in magnitude and leaves it alone.
    if (std::fabs(k.dtSwitchGear) < 0.01 && k.tPreEngDead > 0.05) {
        const double old = k.dtSwitchGear;
        k.dtSwitchGear = -k.tPreEngDead;
        ZORDrv_Log(10, "\nLong.dtSwitchGear (%.3fs) correction with tPreEngDead (%.3fs) -> new value = %.3fs", old,
                   k.tPreEngDead, k.dtSwitchGear);
        ZORDrv_Log(10, "Function: ZORDrv_LongDynInitCont");
    }
    // Comes last, when the start values and the shift-time correction are all in place.
    ZORDrv_LongDynCommit(inst);
    return 0;
}
