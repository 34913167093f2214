/*
 * The longitudinal controller's block of the driver instance (tZORDrvLod, inside tZORDrvInst as
 * Lod): the working acceleration map of the vehicle and the characteristics fitted to it, the
 * drivetrain data the controller works with, the shift-time characteristic, and the dynamic state
 * of the speed correction, pedal controller and starting logic. ZORDrv_LongDynInit builds the
 * characteristics once per driver start, ZORDrv_LongDynDelete frees them; ZORDrv_LongDynInitCont
 * resets the dynamic state for every (re)start of the controller. Fields of the controller step
 * are declared here for the initialisation to set and stay 0 until the step reads them.
 *
 * Ownership: every characteristic pointer is NULL or owned by the block. ZORDrv_LongDynInit does
 * not free what it replaces (but Spay_vx): ZORDrv_LongDynDelete runs before a second
 * initialisation of one instance. The GG-exponent tables are built by the speed-profile
 * generation into TabGGExpAccNew/TabGGExpBrakeNew and swapped in where its profile is taken over.
 *
 * Threads: all of it is written in the test-run start thread (initialisation, deletion) and in
 * the thread that steps the driver; the GenSDV and SDVDriveNewLap jobs read the characteristics
 * (never through their interval hints, see driver/course) and write only the two pending tables
 * and sClampOn (relaxed atomic, the cycle's lookups read it). The host's main thread reads none
 * of it.
 */
#ifndef KS_DRIVER_LONGITUDINAL_ZORDRVLOD_H
#define KS_DRIVER_LONGITUDINAL_ZORDRVLOD_H

#include "driver/lib/ZORDrvRBuf.h"

#include <cstdint>

struct tZORDrvInst;
struct tZORDrvSpline;

enum { ZORDrv_nAccMapMax = 50, ZORDrv_nGearW = 33, ZORDrv_nLearnGear = 32 };

/* The working acceleration map: limits over speed. */
struct tZORDrvAccMap {
    int32_t nop;                          /* points, at most 50 */
    float   v[ZORDrv_nAccMapMax];         /* m/s, ascending */
    float   axAccel[ZORDrv_nAccMapMax];   /* m/s^2, >= 0 */
    float   axBrake[ZORDrv_nAccMapMax];   /* m/s^2, negative */
    float   ay[ZORDrv_nAccMapMax];        /* m/s^2, >= 0 */
};

/* The user speed function of ControlMode 2 (answers at UserLod.s) and 3 (at the preview time
 * UserLod.dt); the function writes v and a. */
struct tZORDrvUserLod {
    double s;                   /* m, course position asked for */
    double ds;                  /* m, s - sRoad */
    double dt;                  /* s, preview time */
    double v;                   /* m/s, answer: target speed */
    double a;                   /* m/s^2, answer: target acceleration */
};

struct tZORDrvLod {
    /* ---- Derived coefficients ---- */
    double  SmoothExp;          /* smoothing exponent */
    double  AccuracyExp;        /* accuracy exponent */
    double  tPreEngDynInit, tPreBraDynInit;   /* s, engine and brake dynamics compensation */
    double  tPreviewAcc, tPreviewBra;         /* s, preview times accelerating and braking */
    int32_t RallyActive;
    double  SideSlipLimit;      /* rad */
    double  axFullThrottle, axFullBrake;      /* m/s^2 of full pedal in the direct pedal modes */

    /* ---- Characteristics (owned, NULL when not built) ---- */
    tZORDrvSpline* SpaxAccel;   /* acceleration limit over speed */
    tZORDrvSpline* SpaxBrake;   /* deceleration limit over speed (negative) */
    tZORDrvSpline* Spay_vx;     /* lateral limit over speed */
    tZORDrvSpline* SpayCurv;    /* lateral limit over the limit curvature ay / max(v^2, 1) */
    tZORDrvSpline* SpaxAlimit, *SpaxBlimit;   /* remembered limits, without the rally reduction */
    tZORDrvSpline* TabSlipLong, *TabSlipSide; /* tables: longitudinal slip, side-slip angle (rad) */
    tZORDrvSpline* TabGGExpAcc, *TabGGExpBrake;         /* GG exponent over speed */
    tZORDrvSpline* TabGGExpAccNew, *TabGGExpBrakeNew;   /* built by the last generation */
    /* Learned twins, filled only by the LearnAero job; its release moves them in. */
    tZORDrvSpline* SpaxAccelLearn, *SpaxBrakeLearn, *Spay_vxLearn, *SpayCurvLearn;

    tZORDrvAccMap AccMap;

    /* ---- Working drivetrain data ---- */
    double  rWheelW;            /* m */
    double  iDiffW;
    double  iFGearW[ZORDrv_nGearW];   /* index = gear */
    double  iBGearW[ZORDrv_nGearW];

    /* ---- Online map adaptation of the race driver ---- */
    float   MapBinV[ZORDrv_nAccMapMax];   /* m/s, upper speed bound of each point's bin */
    int32_t MapBinCur, MapBinPrev, MapBinMin, MapBinMax;
    double  RaceRedStep, RaceRate;
    double  RaceAngleMax;       /* rad */
    int32_t MapAdaptCount;      /* samples taken */
    double  MapAdaptSum[4];     /* accumulators of the samples */
    double  MapAdaptFilt[4];    /* four-value filter state */
    double  SlipCombMax;        /* largest combined slip of all tyres */
    double  tLearnSample, tLearnAero;     /* s, current values of the step timers */
    double  tLearnAeroC;        /* s, committed value of the second timer */
    double  vMaxReached;        /* m/s, highest speed the map recording saw */

    /* ---- Saved engine-speed windows (rad/s, index = gear - 1) ---- */
    double  LearnSaveNEngMin[ZORDrv_nLearnGear], LearnSaveNEngMax[ZORDrv_nLearnGear];
    double  LearnSaveNEngMin2[ZORDrv_nLearnGear], LearnSaveNEngMax2[ZORDrv_nLearnGear];

    /* ---- Mode ---- */
    int32_t ControlMode;        /* 0 profile, 1 acceleration command, 2 user f(s), 3 user f(t) */
    int32_t ControlModeInit;
    double  AxAyScale;          /* scale of the limits (traffic perception may change it) */
    double  GGExpScale;         /* scale of the GG exponent */
    int32_t PreviewSwitch;      /* latched preview switch of the step */
    void*   UserLodData;        /* user speed function of ControlMode 2 and 3 */
    void  (*UserLodFunc)(void* data, tZORDrvUserLod* rec);
    double  AxCmdAx1, AxCmdAx2; /* m/s^2, acceleration command of ControlMode 1 ... */
    double  AxCmdT1, AxCmdT2;   /* s, ... blended between these times */
    int32_t Replay;             /* the current call repeats the last accepted step */
    double  tAsrLog;            /* s, time of the last slip-reduction message */

    /* ---- Speed-profile lookups ---- */
    int32_t sClampOn;           /* 1: lookups of the active profile read s >= sClamp */
    double  sClamp;             /* m */
    double  vFacSDV;            /* relative speed factor of lookup mode 1 */

    /* ---- Shift-time characteristic (s) ---- */
    double  ShiftA[3], ShiftB[3], ShiftC[3];   /* first, second, third mark: up, down, fast */
    double  ShiftCTotal;
    const double* tShift1;      /* the active set */
    const double* tShift2;
    const double* tShift3;
    const double* tShiftTotal;

    /* ---- Speed correction ---- */
    double  DevVel, axDev, axDevFilt[4], axTrg;
    double  PedalMax, PedalMaxFilt[4];
    int32_t DrvDir;             /* +1 forward, -1 backward */
    double  axAccMax, axBraMax, ayMax;        /* current relative limits; ayMax m/s^2 */
    double  ReConAccelOut, ReConDecelOut;     /* m/s^2 */
    int32_t PedalLimState, PedalChange;
    int32_t HintV, HintAx, HintPre;           /* profile lookup hints */
    double  vOffsLat, vOffsLatFilt[4], tOffsLat;
    double  DriveCycleFilt[4];
    int32_t TolState, TolFlag;
    double  DevTol, vTolCorr, vTolCorrFilt[4], tTolStart, tTolWait;
    int32_t GainHoldState;
    double  DevVelPre, DevVelPreRateFilt[4], DevVelPrePrev, axTrgPrev;

    /* ---- Preview ---- */
    double  tPreviewCur, tPreviewDDC;         /* s */
    double  dsPreview, dsPreviewFilt[4];      /* m */
    double  sPreview;           /* m */
    double  vFilt[4];           /* m/s */
    double  tPreviewNew;
    int32_t tPreviewRamp;
    double  tPreviewMin, tPreviewDiff;
    int32_t tPreviewOrder;      /* +1 when tPreviewAcc >= tPreviewBra */
    double  tDyn, tDynMin, tDynRange;         /* s, dynamics compensation ramp */
    int32_t tDynSign;

    /* ---- Starting logic ---- */
    int32_t StartState, StartCount;
    int32_t GearNoReqOld;       /* the host's request itself is ReCon.GearNoReq */
    double  vStartEnd;          /* m/s */
    double  nEngRate, nEngRateFilt[4];
    double  tStartLimit, tShiftStart, tLaunchRise, tShiftEnd;   /* s */
    double  nEngStart, nEngStartHalf, nEngWhl, nEngLaunch, nEngLaunchFilt[4];   /* rad/s */
    double  ClutchLast, ClutchFilt[4];
    double  nEngWhlRaw, nEngWhlRawFilt[4];
    double  StartRelFilt[4];
    int32_t AccLimActive;

    /* ---- Pedal controller (signed pedal: > 0 gas, < 0 brake) ---- */
    double  Pedal, PedalC, PedalOld2;
    double  PedalDem, PedalDemPrev, PedalInt, PedalIntPrev;
    double  PedalRate, PedalDemRate, PedalIntRate;
    double  SmoothFac;
    double  tPedalSample, tPedalDem, tPedalChange;   /* s */
    int32_t StartPedalFlag;
    double  PedalAtShift, TimeAtShift;
    double  GasBlip;            /* throttle of a downshift's rev-match while braking or coasting, 0..1 */
    double  Gain, GainHist, GainFilt[4];
    double  GainDevBase, GainDevBaseFilt[4];
    double  JitterFilt[2][4];
    double  PedalDemFilt[4];
    double  CorrFilt[2][4];
    double  LaunchFilt[2][4];
    double  PedalVelMax, PedalVelMaxFilt[4], PedalAccMax;

    /* ---- Controller step, speed correction and pedal logic (ZORDrvLongDyn.cpp) ----
     * Values called committed (C) are those of the last accepted step; a repeated call of a step
     * starts from them only, so it gives the same result. */
    tZORDrvUserLod UserLod;
    int32_t SpeedOrderActive;   /* the remote-control speed order caps the target */
    int32_t TrfCmdActive, StopMode, StopOrder, StopNear;   /* traffic and stop orders (0 until built) */
    double  dvOvt;              /* m/s, extra speed of an overtaking manoeuvre */
    double  vTrgVhcl;           /* m/s, target at sRoad */
    int32_t HintVhcl, HintGear, HintDC;
    double  tPreviewAccC, tPreviewBraC;       /* s */
    double  DriveCycleTolS, vDriveCycle, vDriveCycleMax;   /* m/s */
    double  DevVelPreC, DevVelPreRate, axTrgC, axTrgRate;
    double  tTolQuiet;          /* s */
    double  tPreviewSpd, tPreviewGear0, tPreviewGear, sPreviewGear;   /* s, s, s, m */
    double  vTrgPre, axTrgPre, vTrgGear, DevVelGear, axTrgGear, vDes, vPred, aDesRate;
    double  axTrgPreC, axDevC, axDevF, dAxDev, PreviewDist;
    double  SlipExcess, tAsrOn;
    int32_t AsrActive, FullThrottle;
    int32_t RallyState;
    double  RallyBrake;
    int32_t HintRally;
    double  DevVelStart;        /* m/s, speed deviation before the check window of a learning pass */
    /* GG-exponent identification (operating mode 1004) */
    double  GGExpLearnID, GGExpPrevAbs, GGExpRate, GGExpRateMax, GGExpIdAtMax, GGExpLast, GGExpVel, GGExpTime;
    double  GGExpJerkOld;
    tZORDrvFilt2 fGGExpID, fGGExpRate;
    tZORDrvFilt2 fDriveCycle, fDevVelPreRate, fTolCorr, fOffsLat, fAxDev, fAxDevF, fDAxDev;
    tZORDrvFilt2 fPreviewDist, fPred, fDesRate, fSmooth, fDCExt;
    /* step: mode transition, preview and dynamics ramps */
    int32_t ControlModeOld, TransActive, tDynDir, RampDir, AccBraState, SwitchFlag;
    double  TransT0, tDynT0, tDynOld, tSwitch, axTrgOld, DCInt, DCExt;
    /* gain adaptation */
    double  GainRaw;            /* the gain before its smoothing */
    double  GainFast, GainFastC, GainPrev, GainPrev2, GainTC, GainHoldT0, JitFac, JitT0;
    int32_t EngDTState, BraDTState;
    double  EngDTT0, BraDTT0;
    tZORDrvFilt2 fGain, fGainDevBase, fJitPedal, fJit;
    /* pedal logic */
    double  PedalOld, PedalRatePrev, PedalAcc, PedalAccPrev, PedalDemRatePrev, PedalDemAcc;
    double  PedalDemAccPrev, PedalChangeMax, PedalCorr, AdasCoefDelayed, AdasPedalLim;
    double  PedalDemFiltS[4];   /* predictive filter of the demand */
    double  PedalVelMaxC, AdasPedalLimC;
    tZORDrvFilt2 fCorrK, fCorrJ, fVelMax;

    /* ---- Starting logic, gears, clutch and parking brake (ZORDrvLongStart.cpp, ZORDrvLongGear.cpp) ---- */
    int32_t FlyingStart;        /* 1 the run began rolling in neutral, 2 after its first shift */
    int32_t ShiftActive;        /* > 0 upshift, < 0 downshift, 0 none */
    int32_t ShiftPhase;         /* 0 idle .. 5 closing with synchronisation, 6 to neutral, 7 start's request */
    int32_t ShiftClutchPhase;   /* the clutch phase of a shift: 1 waiting, 2 open, 3 engaging */
    int32_t ShiftClutchState;   /* 1 while the throttle is held after a shift's clutch opened with throttle */
    int32_t ClutchInState;      /* throttle release while the clutch opens: 0 idle, 1 slow, 2 fast, 3 done */
    double  tClutchIn;          /* s */
    int32_t ShiftInstant;       /* 1 gears change without the clutch, -1 clutch output held at 0 */
    int32_t DownHeld;           /* operating mode 1005: a downshift waits for the brake pedal to rise */
    int32_t GearSteps, StartPhase, Neutral, ClutchForced, ClutchOpenFlag, BrakeParkState;
    int32_t GearNoC, GearNoTrgC;          /* gears when the last accepted step began */
    double  ClutchC, BrakeParkC;
    double  GearRatio;          /* ratio of the current gear, negative for reverse */
    double  tStartBegin, StartBrake, StartBrakeRel;  /* s, pedal (<= 0), pedal */
    double  nEngSlip, nEngTrgWhl;         /* rad/s */
    double  ClutchOut, ClutchSlipStart, nEngSlipStart, SlipCloseFac;
    double  tEngRise;           /* s, time the engine first ran ahead in a launch (-1 none) */
    double  tPhaseChange;       /* s, time of the last phase change (engine-speed rate window) */
    double  tThrLow;            /* s, last time the launch throttle was below 0.1 */
    double  LaunchThrRate;
    double  nEngLast;           /* rad/s, engine speed of the previous call */
    double  ShiftPedalRate, LaunchClutchRate;   /* 1/s */
    int32_t EngSpeedCatch;
    tZORDrvFilt2 fStartRel, fClutch, fClutchOut, fSlipClose, fSlipRise, fnEngWhl, fnEngWhlRaw, fnEngRate;
    tZORDrvFilt2 fLaunchF, fLaunchRate, fBrakePark, fShiftPedal;
    /* driving at the limit (ZORDrvLongRace.cpp) */
    double  GGAngle;            /* rad, operating point in the normalised GG plane */
    int32_t GGSteady;
    double  SlipComb1, SlipComb2, SlipComb2C, SlipLimDir, SlipExcessGG, SlipMargin, SlipRate;
    double  vFacSDVTrg, vFacSDVRate, SlipExcessInt, axLearnF, ayLearnF;
    tZORDrvFilt2 fSlipRate, fvFacSDV, fAxLearn, fAyLearn;

    /* ---- History buffers (appended in accepted steps only; outside the committed state) ---- */
    tZORDrvRBuf RBufDem, RBufInt, RBufOrder;
    double  tRBufDem, tRBufInt, tRBufOrder;   /* s, last storage times */
    /* last preview-time decision of a learning pass, so that a repeated step makes it again */
    double  tAdaptEvent, tPreviewNewAdapt;   /* s */

    /* The step's state from DevVel up to RBufDem as it stood when the last accepted step began;
     * a repeated call starts again from it (see ZORDrvLongDyn.cpp). */
    unsigned char StepCommit[4096];
};

/* Longitudinal initialisation and release (declared for the API in driver/lib/ZORDrvCtrl.h). */
int  ZORDrv_LongDynInit(tZORDrvInst* inst);
void ZORDrv_LongDynDelete(tZORDrvInst* inst);
void ZORDrv_SetDriveChar(tZORDrvInst* inst);
void ZORDrv_LongDynSelShiftTimes(tZORDrvInst* inst);
int  ZORDrv_LongDynInitCont(tZORDrvInst* inst);
void ZORDrv_LongDynPreviewSet(tZORDrvInst* inst);

/* Controller step and its parts (ZORDrvLongDyn.cpp); run in the thread that steps the driver. */
void ZORDrv_LongDynZuord(tZORDrvInst* inst, int* hint, double dtPre, double s, double vCmp, int applyOrder,
                         double* vTrg, double* aTrg, double* dev);
void ZORDrv_LongDynSpeedCorr(tZORDrvInst* inst);
void ZORDrv_LongDynGain(tZORDrvInst* inst);
void ZORDrv_LongDynPedal(tZORDrvInst* inst);
void ZORDrv_LongDynPedalMove(tZORDrvInst* inst, int dir);
void ZORDrv_LongDynPedalReset(tZORDrvInst* inst, int full);
/* Takes the step's present state as the committed one (after a restart of the controller). */
void ZORDrv_LongDynCommit(tZORDrvInst* inst);
/* Starting, shifting and race-limit logic the step calls (ZORDrvLongStart.cpp, ZORDrvLongGear.cpp,
 * ZORDrvLongRace.cpp). */
void ZORDrv_LongDynStartingLogic(tZORDrvInst* inst);
void ZORDrv_LongDynStartBegin(tZORDrvInst* inst);
void ZORDrv_LongDynStartGear(tZORDrvInst* inst);
void ZORDrv_LongDynGearClutch(tZORDrvInst* inst);
void ZORDrv_LongDynRaceLimits(tZORDrvInst* inst);
/* One sample of the acceleration map at the present operating point (learning of the maximal speeds). */
void ZORDrv_LongDynMapSample(tZORDrvInst* inst);

/* Test seam of the controller step: its call count, and a function run before the starting logic
 * (the step tests raise the error index from inside a step with it). Null in a simulation. */
struct tZORDrvLongProbe {
    int nCalls;
    void (*BeforeStart)(tZORDrvInst* inst);
};
extern tZORDrvLongProbe ZORDrvLongProbe;

#endif
