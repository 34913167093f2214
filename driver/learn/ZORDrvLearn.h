/*
 * The learning block of the driver instance: the learn phase machine's state, the learning task
 * whose speed the profile lookups return during a learning run, the power map of the full-throttle
 * run, and the states of the critical-situation logic and of the lateral learning procedure. The
 * longitudinal procedures own the phase sequence; the lateral one and the critical-situation logic
 * read the phase and advance SubPhase. Every decision is taken on accepted steps only (after the
 * idle phases), so a step evaluated again at the same time gives the same outputs.
 *
 * Threads: written in the thread that steps the driver; the AnaFGenSpSDV job writes only
 * Task.SpSDVNew, which its release (in the stepping thread) moves into Task.SpSDV. The task
 * lookups write SubPhase and Task.vAtVehicle in whichever thread calls them (the profile fit
 * during a learning run evaluates the task too). The LearnPowerMap job writes the power map while
 * the procedure that started it waits in its phase and records nothing; the learning-course jobs
 * write sLearnEnd, which the lateral procedure reads once they are finished. The host's main
 * thread sees only Phase, through the driver record ZORDrv_Eval fills.
 */
#ifndef KS_DRIVER_LEARN_ZORDRVLEARN_H
#define KS_DRIVER_LEARN_ZORDRVLEARN_H

#include "driver/lib/ZORDrvParam.h"
#include "driver/lib/ZORDrvRBuf.h"
#include "driver/longitudinal/ZORDrvLod.h"

#include <cstdint>

struct tZORDrvSpline;

/* Learn phases; the values are written to result files and compared by the host. */
enum : int32_t {
    ZORDrv_LPhase_Inactive = 0,
    ZORDrv_LPhase_Idle = 1,
    ZORDrv_LPhase_Idle_Stand = 10,
    ZORDrv_LPhase_Idle_Drive = 20,
    ZORDrv_LPhase_IdleFin = 30,
    ZORDrv_LPhase_Idle_Stand_gpfp = 35,
    ZORDrv_LPhase_Idle_Prep_bpfp = 40,
    ZORDrv_LPhase_Idle_Check_bpfp = 45,
    ZORDrv_LPhase_VMAX_Init = 90,
    ZORDrv_LPhase_VMAX = 100,
    ZORDrv_LPhase_VMAX_RT = 110,
    ZORDrv_LPhase_VMAX_CG = 120,
    ZORDrv_LPhase_VMAX_Brake = 130,
    ZORDrv_LPhase_VMAX_BrakeFin = 140,
    ZORDrv_LPhase_G2nEng05 = 200,
    ZORDrv_LPhase_G2nEng05_GPSp01 = 210,
    ZORDrv_LPhase_G2nEng05_GPS0 = 220,
    ZORDrv_LPhase_G2nEng05_BPKp01 = 230,
    ZORDrv_LPhase_G2nEng05_BPKm01 = 240,
    ZORDrv_LPhase_tPreviewAcc = 300,
    ZORDrv_LPhase_tPreviewBra = 310,
    ZORDrv_LPhase_OLS_VConst_Init = 400,
    ZORDrv_LPhase_OLS_VConst = 410,
    ZORDrv_LPhase_OLS_VMax = 420,
    ZORDrv_LPhase_tyawpro_Init = 500,
    ZORDrv_LPhase_tyawpro_VConst = 510,
    ZORDrv_LPhase_tyawpro = 520,
    ZORDrv_LPhase_tdynCheck = 560,
    ZORDrv_LPhase_CLS = 600,
    ZORDrv_LPhase_FIN = 999,
};

/* The task a learning run drives: its speed over the course coordinate s (m). */
/* The identities the library exports of its error-code and learn-phase enumerations. */
enum : int32_t { ZORDrv_EnumID_Ex = 8000000, ZORDrv_EnumID_LearnPhase = 8100000 };

/* The task a learning run drives: its speed over the course coordinate s (m). */
struct tZORDrvLearnTask {
    int32_t Kind;           /* 1 periodic cosine, 2 constant, 3 cosine step, 4 task spline */
    double  dv;             /* m/s, speed change of the step */
    double  vStart;         /* m/s */
    double  s0;             /* m, start of the task */
    double  Len;            /* m, length of one cosine part */
    double  s1, s2;         /* m, begin and end of the step */
    double  s3, s4;         /* m, further bends of a kind-4 profile */
    double  sEnd;           /* m, end of the task */
    double  vAtVehicle;     /* m/s, task speed at the vehicle */
    double  sCheck;         /* m, 90 % of the way from s1 to s2 */
    double  sDevStart, sDevStop;   /* m, window of the preview-time adaptation */
    tZORDrvSpline* SpSDV;      /* kind 4 spline the lookups read (owned) */
    tZORDrvSpline* SpSDVNew;   /* built by ZORDrv_AnaFGenSpSDV, taken over by its job's release */
};

enum { ZORDrv_nPwrMap = 100, ZORDrv_nPwrGear = 33 };
/* engine-speed cells of the full-throttle samples (ZORDrvLearnDriveLine.cpp), 10 rad/s wide */
enum { ZORDrv_nDriveCell = 128 };

/* What the limit recording had learned at one moment (ZORDrv_LearnCritWatch): the speed-bin
 * limits, the lateral limits per gear, the rear slip angles and the side-slip limit. */
struct tZORDrvLearnCheck {
    double  t;              /* s, when it was taken; 0: none */
    int32_t Phase;
    int32_t MapBinMin, MapBinMax;
    float   axAccel[ZORDrv_nAccMapMax], axBrake[ZORDrv_nAccMapMax], ay[ZORDrv_nAccMapMax];
    double  ayMax[ZORDrv_nGearMax + 2];
    int32_t nSlipMax;
    float   SlipMax_v[ZORDrv_nSlipMax + 2], SlipMax_Long[ZORDrv_nSlipMax + 2], SlipMax_Side[ZORDrv_nSlipMax + 2];
    double  LimitSideSlip;
};
enum { ZORDrv_nLearnCheck = 3 };

struct tZORDrvLearn {
    int32_t Phase;          /* ZORDrv_LPhase_*; 1 at the start of a learning run */
    int32_t SubPhase;       /* 0 task set up, 1 task end reached, 2 critical branch, 3..5 OLS steps */
    int32_t KritFlag;       /* 0 normal, 1 stabilising, 2 restarting */
    double  tPhase;         /* s, start of the current phase or ramp */
    double  tMark, tMark2, tOLS;   /* s */
    double  GasSaved, GasStep, BrakeSaved, ClutchKrit;   /* pedal fractions 0..1 */
    int32_t LearnGear;
    int32_t nGears;
    /* rad/s, nIdle + f (nMax - nIdle) for f = 1/8 .. 7/8 (ZORDrv_LearnNEngFractions) */
    double  nEng0125, nEng025, nEng0375, nEng05, nEng0625, nEng075, nEng0875;
    double  axLimitstat;    /* m/s^2, noise of the longitudinal acceleration at idle plus 0.025 */
    double  AccG2Ratio;     /* sum, then mean of the gas-limiting factor while axAccG2 is sampled */
    int32_t nAccG2;
    int32_t AccLearnMode;   /* characteristic of the next LearnAero pass: 1 accel, 2 brake, 3 lateral */
    /* wheel-slip limiter of the pedals */
    double  GasSlipFactor, BrakeSlipFactor;
    tZORDrvFilt2 GasSlipFilt, BrakeSlipFilt;
    double  BrakeSlipPrev, BrakeSlipPrevC;   /* slip measure of the step, and of the last accepted one */
    int32_t AdaptEvent;     /* a gain adaptation of the controllers is due */
    int32_t AdaptCountAcc, AdaptCountBra;
    double  DevVelAccMax, DevVelAccMaxLast;   /* m/s, speed deviations of the preview runs */
    double  DevVelBraMax, DevVelBraMaxLast;
    int32_t nPreviewRuns;   /* preview runs, and closing laps of the lateral procedure */
    int32_t ConvCount;      /* runs in a row without adaptation */
    tZORDrvLearnTask Task;

    /* Power map of the full-throttle run: the grid (rad/s, ascending) and the power per gear (W,
     * row = gear); the visited grid range is [CH_MinInd, CH_MaxInd], 100 and 0 when empty. */
    struct {
        float   nEng[ZORDrv_nPwrMap];
        float   Pwr[ZORDrv_nPwrGear][ZORDrv_nPwrMap];
        int32_t iHint;
    } PowerMap;
    int32_t CH_MinInd, CH_MaxInd;

    /* Full-throttle samples per gear (row) and engine-speed cell: their count and the sums of the
     * longitudinal acceleration (m/s^2), speed (m/s) and engine speed (rad/s); and what is learned
     * from them at the end of the run: the rotating inertia seen at the engine (kg m^2, the
     * drive line's efficiency in it) and the driving resistance F0 + F2 v^2 (N, N s^2/m^2). */
    struct {
        int32_t n[ZORDrv_nPwrGear][ZORDrv_nDriveCell];
        float   ax[ZORDrv_nPwrGear][ZORDrv_nDriveCell];
        float   vx[ZORDrv_nPwrGear][ZORDrv_nDriveCell];
        float   nEng[ZORDrv_nPwrGear][ZORDrv_nDriveCell];
    } DriveCells;
    double  DriveJ, DriveF0, DriveF2;

    /* Longitudinal learning procedures (ZORDrvLearnLod.cpp) */
    int32_t NoEngineSpeed;  /* the powertrain reports no engine speed (kind above 1) */
    double  sLearnC;        /* m, travelled distance committed at the last accepted step */
    double  nEngPrev, nEngPrevC;   /* rad/s, engine speed of the last call and accepted step */
    double  nEngRate;       /* rad/s^2, smoothed engine-speed derivative at idle */
    double  tIdleStable;    /* s, since when the idle speed is unsteady */
    tZORDrvFilt2 nEngRateFilt, NEngFilt, AxFilt, AxDevFilt, DragFilt, AxEndFilt;
    double  vBrakeEnd;      /* m/s */
    double  BrakeRT;
    double  nEngAtVnEng05[ZORDrv_nPwrGear + 1];   /* rad/s, per gear */
    double  vnEng05Backup[ZORDrv_nPwrGear + 1];   /* m/s, per gear */
    int32_t PowerMapPrinted;
    int32_t nPTSample;
    double  dtMaxLod;       /* s, largest step of a pedal step, -99 reset */
    double  AxStepStart, AxRef, AxSlopeMax, AxExtreme;
    double  GasStepC, BrakeSavedC;   /* the step values at the last accepted step */
    int32_t TaskPending;    /* a phase's own speed task is being generated */

    /* Critical situations of the open-loop runs */
    double  KritAyFac;      /* lateral-acceleration factor of the restart's acceleration command */
    tZORDrvFilt2 KritAyFilt;

    /* Lateral learning procedure */
    double  sLearnEnd;      /* m, where the manoeuvre on the generated course ends */
    int32_t SteerBackState; /* 0 start requested, 1 in, 2 hold, 3 out, 4 settle, 99 finished */
    double  SteerBackAmp;   /* rad */
    double  OLS_ayMax;      /* m/s^2, reference of the steer-back */
    double  SteerBackFac;
    tZORDrvFilt2 SteerBackFilt;
    double  OLS_StWhlAMax;  /* rad, amplitude of the open-loop ramp (the steering limit) */
    double  StWhlStepAmp;   /* rad, amplitude of the steering step */
    double  tMarkSteer;     /* s */
    double  JerkF, JerkMax; /* m/s^3 */
    tZORDrvFilt2 JerkFilt;
    int32_t TyawStep;       /* 0..6 steering by angle, 101..106 by torque */
    double  TrqHold;        /* Nm */
    double  tStep, tStep0;  /* s */
    double  YawRateRef;     /* rad/s */
    double  PreDynRateMax;
    double  YawRateMaxS, tYawRateMax, AyMaxS;   /* rad/s, s, m/s^2 */
    int32_t tYawProFound;
    double  dtMax;          /* s, largest step during the yaw measurement, -99 after it */
    double  hfs;            /* rad, or Nm when steering by torque */
    tZORDrvFilt2 HfsMeanFilt, HfsDevFilt;
    int32_t HfsReported;
    tZORDrvFilt2 tYawProFilt, tPreDynFilt;
    double  dyMax;          /* m, largest deviation towards the inside in a closing lap */
    int32_t CritWatch;      /* 1 while the car is in a critical situation (ZORDrv_LearnCritWatch) */
    double  tCritEnd;       /* s, when the last one ended */
    int32_t CritWarnPhase;  /* phase of the last one logged as a warning */
    /* the recording as it stood 0 .. 0.5, 0.5 .. 1 and 1 .. 1.5 s ago, newest first */
    tZORDrvLearnCheck Check[ZORDrv_nLearnCheck];
};

struct tZORDrvInst;

/* ---- The frame every learning procedure shares (ZORDrvLearnFrame.cpp) ---- */
/* The engine-speed fractions nEng0125 .. nEng0875 from Learn.nEngineIdle and Learn.nEngineMax. */
void ZORDrv_LearnNEngFractions(tZORDrvInst* inst);
/* At the start of a driver (ZORDrv_Init): the fractions, and the slip limiter settled at 1. */
void ZORDrv_LearnStart(tZORDrvInst* inst);
/* "ZORDrv_LPhase_..." of a phase value, null outside the enumeration. */
const char* ZORDrv_LearnPhaseName(int32_t phase);
/* The phases driven by time alone, which may change on repeated evaluations too. */
bool ZORDrv_LearnTimePhase(int32_t phase);
/* Enters a phase: sets Phase, with setTime tPhase = Time and GasSaved = Gas, and logs the phase in
 * operating mode 1001. Refused (returns 0) on a repeated step after the idle phases, else 1. */
int  ZORDrv_LearnPhaseChange(tZORDrvInst* inst, int32_t phase, int setTime);
/* Half-cosine ramps over x = (Time - tPhase) / T, clamped to 0..1: rising 0 -> 1, falling 1 -> 0. */
double ZORDrv_LearnRampUp(const tZORDrvInst* inst, double T);
double ZORDrv_LearnRampDown(const tZORDrvInst* inst, double T);
/* The two-stage filter of the learning: commits on an accepted step, then one update. */
double ZORDrv_LearnFilt(tZORDrvInst* inst, tZORDrvFilt2* f, double x, double T1, double T2);
/* A course-driving task: the longitudinal controller on its profile for one call; 1 once the task
 * is complete (SubPhase 1, and a kind-4 profile's job finished and taken over), on accepted steps. */
int  ZORDrv_LearnDriveTask(tZORDrvInst* inst);
/* An acceleration command (ControlMode 1) and one controller step. */
void ZORDrv_LearnAccCmd(tZORDrvInst* inst, double T1, double ax1, double T2, double ax2);
/* After the phase dispatch, on accepted steps: takes over finished LearnAero and LearnPowerMap jobs. */
void ZORDrv_LearnWorkerCheck(tZORDrvInst* inst);
/* The wheel-slip limiter of the pedals, after every call whose Phase is above 30. */
void ZORDrv_LearnSlipLimit(tZORDrvInst* inst);

/* ---- Helpers (ZORDrvLearnHelp.cpp) ---- */
void ZORDrv_LearnAccLimits(tZORDrvInst* inst);
void ZORDrv_LearnResetLong(tZORDrvInst* inst, double p);
void ZORDrv_LearnForceGear(tZORDrvInst* inst, int g);
void ZORDrv_LearnPreviewFromMass(tZORDrvInst* inst);

/* ---- Engine torque and power net of the drive line (ZORDrvLearnDriveLine.cpp) ---- */
/* Clears the full-throttle samples and what was learned from them. */
void ZORDrv_LearnDriveReset(tZORDrvInst* inst);
/* One full-throttle sample of gear g (1 .. 32) at the instance's engine speed, speed and
 * acceleration; samples beyond the cells are dropped. */
void ZORDrv_LearnDriveSample(tZORDrvInst* inst, int g);
/* At the end of the full-throttle run: learns the rotating inertia and the driving resistance from
 * the gears' samples at equal engine speeds and, when at least two gears share an engine speed,
 * sets each gear's torque and power maxima (Learn.Engine_TrqMax, _PwrMax with their engine
 * speeds) to ((m + J k^2) ax + F0 + F2 v^2) / k, k = i_gear i_diff / r_wheel, and their product
 * with the engine speed. Returns 1 when it did, else 0 (the maxima stay as recorded). */
int  ZORDrv_LearnDriveFit(tZORDrvInst* inst);

/* ---- Critical situations of the open-loop runs (ZORDrvLearnCritSit.cpp) ---- */
void ZORDrv_LearnProcCritSit(tZORDrvInst* inst);
/* The watch of every learning phase: true while the car slides, goes backwards, lifts a wheel
 * pair or rolls beyond 20 degrees, and for 0.5 s after; each situation is logged once. What is
 * measured meanwhile is no limit of the car and stays out of the learned tables. A car is lost
 * before these signs show (an oversteering car yaws away a second before it slides): when a
 * situation begins, the recorded limits go back to what they were at least 1 s before, in the
 * same phase. */
bool ZORDrv_LearnCritWatch(tZORDrvInst* inst);

/* ---- Lateral learning procedure (ZORDrvLearnLat.cpp; ZORDrv_LearnProcLat in ZORDrvCtrl.h) ---- */
void ZORDrv_SteerBackToX(tZORDrvInst* inst, double amp);

#endif
