/*
 * The lateral controller's block of the driver instance (tZORDrvLad, inside tZORDrvInst as Lad)
 * and its functions: initialisation (builds the course of course source 0), restart, course
 * correlation of a point, the per-cycle step with its tolerated deviation, gain, reaction model,
 * preview adaptation, sideslip-limit and off-course manoeuvres, trailer stabilisation, lap change,
 * steering actuator, steering by torque and the motorcycle rider.
 *
 * Every value that evolves over time keeps a committed and a new value; the new ones are
 * committed only when a call starts an accepted step (NewTimeStep), so a step evaluated again
 * at the same time gives the same outputs and states. The settings (inst->Lat), the knowledge
 * (inst->Knowl.Lat) and the values the state preparation reads (inst->tYawProW, tPreDynW,
 * LatDevPrevAbsF, ReactFac) live in the instance beside this block.
 *
 * Fields written by later parts of the driver (RallyState, PreviewDist, SlipExcessInt,
 * OvtBlockedUntil, vTrgPre) are read here and stay 0 until those parts exist.
 *
 * Threads: written in the test-run start thread (initialisation, restart) and in the thread that
 * steps the driver; the new-lap worker is only started and released from the step. The host's
 * main thread reads none of it except through the outputs of the host block. No allocation in
 * the step: the histories are the fixed ring buffers below.
 */
#ifndef KS_DRIVER_LATERAL_ZORDRVLAD_H
#define KS_DRIVER_LATERAL_ZORDRVLAD_H

#include "driver/lib/ZORDrvRBuf.h"

#include <cstdint>

struct tZORDrvInst;

/* Result of a course correlation and start of the next search. */
struct tZORDrvLadCorr {
    int32_t Index;              /* course point index, the lookups' hint */
    double  x, y;               /* m, course point found */
    double  s0;                 /* m, start of the next search */
    double  x0, y0;             /* m, course point at s0 */
    double  NormLong, NormLat;  /* unit left normal, in the frame of the direction of motion */
};

/* Everything of the block but the histories: a call that repeats a step (NewTimeStep 0) starts
 * again from the copy taken when the step was first evaluated. */
struct tZORDrvLadVals {
    int32_t ControlMode;        /* course source: 0 own, 1 none (ramp), 2 host road callback */

    /* ---- Working knowledge ---- */
    double  tPreview, tPreviewNew;          /* s */
    int32_t PreviewAdaptState;              /* 0 idle, 1 lengthening, -1 shortening, 2 done */
    double  StWhlTorqueAmplifyW, StWhlTorqueAmplifyCW, StWhlTorqueAmplifyVW, RiderRollAmplifyW;
    double  LatAccuracyExp;
    double  tAccuracy;
    double  FiltAccuracy[4];

    /* ---- Preview ---- */
    double  tPreviewDyn, tPreviewTrg;       /* s */
    double  FiltPreviewDyn[4];
    double  PrevFac, PrevFacDelayed, PrevFacSpeed;
    double  tPrevFacUpd, tStart;            /* s */
    double  dsPreview;                      /* m */
    double  sAdvMin;                        /* m */
    double  FiltSAdvMin[4];
    int32_t HintAhead, HintPrev[3];         /* search hints of the curvature look-ups */
    double  OffCourseDevMin;                /* m */
    double  CurvPreview, CurvChange, CurvAheadFilt, CurvMaxFilt, CurvDDCAbsPrev;
    double  FiltCurvAhead[4], FiltCurvMax[4];
    double  CurvDDC, CurvDDCMax, CurvDDCPrev, CurvDDCRate, CurvLaneOffsRate;   /* 1/m, 1/(m s) */
    double  FiltCurvDDC[4], FiltCurvDDCRate[4];
    double  SDCOffsetOld;                   /* m, lane offset at the last commit */
    double  CurvPreviewF, FiltCurvPreview[4];

    /* ---- Correlation ---- */
    tZORDrvLadCorr CorrVhcl, CorrPrev;
    double  sPreview, sPreviewMax;          /* m */
    double  LatDevOld;                      /* m, committed */
    double  LatDev, LatDevPrev;             /* m, left positive */
    double  LatDevSign;
    double  LatDevPrevAbs;
    double  FiltLatDevPrevAbs[4];
    double  DevTol;                         /* m */
    double  LatOffset;                      /* m */
    double  FiltLatOffsA[4], FiltLatOffsB[4];
    double  xPrev, yPrev;                   /* m */
    double  TanCourseVhcl[2];               /* course tangent (dx, dy) at the vehicle; only overtaking
                                               reads its angle, so the angle is taken there */
    double  tPreviewOld, tPreviewDynOld;    /* s, committed */

    /* ---- Manoeuvres ---- */
    int32_t OffCourseState;
    double  tOffCourse;
    int32_t TrlStabState;
    double  tTrlStab, TrlStabAdd;
    int32_t SideslipState;
    double  SideslipExcess, tSideslip, SideslipAtEntry;
    double  StWhlAngleHold, StWhlAngleLimTrg, StWhlAngleLim;   /* rad */
    double  FiltAngleLim[4];
    int32_t ReactPhase;
    double  tReactStart, tReactDur;
    int32_t DevState;
    double  tDevSettle;
    int32_t ReactState;                     /* survives a restart, as ReactFac does */
    double  ReactFacMem, tReactMark, tReactMark2, ayErrInt, ayErrIntOld;
    double  tHold;

    /* ---- Steering law ---- */
    double  ayErr, ayErrMean, ayErrPrev, ayErrRate;   /* m/s^2 */
    double  FiltAyErr[4], FiltAyErrMean[4], FiltAyErrRate[4];
    double  SteerGain, SteerGainF, SteerGainPrev, SteerGainPrev2, SteerGainFPrev;
    double  FiltGain[4];
    double  GainHold, GainSpeedFac, GainLengthFac, GainCurvFac, tGainFilt;
    double  SteerUnrest, SteerAccRatioF, FiltUnrest[4], FiltAccRatio[4];
    double  SteerInt, SteerIntAcc, SteerIntDelayed, SteerRateDem;
    double  StWhlAngleDem, StWhlAngleVelDem, StWhlAngleAccDem;
    double  StWhlAngleDemOld, StWhlAngleVelDemOld, StWhlAngleAccDemOld;
    double  StWhlAngleCorr, AccLimCorrFac, FiltCorrFac[4], FiltAngleCorr[4];
    double  tBufPutA, tBufPutB, tBufDelay, tPredFilt, tBufSample;   /* s */
    double  SteerAngOld, SteerAngVelOld, SteerAngAccOld;
    int32_t SteerLimState;                  /* 0 free, 1 angle limit, 2 velocity, 3 acceleration */
    double  StWhlAngleMaxAdd, StWhlAngleVelMaxAdd;
    double  FiltSteerDem[4];
    double  Filt33[4];                      /* class-33 deviation filter */
    double  AngActOld, AngActNow, AngVelAct, AngVelActOld, AngAccAct;   /* actual steering and its rates */

    /* ---- Steering by torque and rider ---- */
    int32_t TrqHoldState;
    double  tTrqHold, TrqOld, TrqCorr, TrqCorrOld;
    double  TrqBlend, FiltTrqBlend[4];
    int32_t TrqReqState;
    double  TrqReqStep, TrqReqSum;
    double  RollGainAdapt, RollGainSpeed, RollRateDem, RollInt, RollIntAcc, RollIntDelayed;
    double  tMCBufA, tMCBufB;
    double  FiltMCErr[4], FiltMCGain[4], FiltMCTrq[4], FiltRider[4];
    double  RiderRollAngOld, RiderRollVelOld;

    /* ---- Laps ---- */
    int32_t nLaps;
    double  tLapStart, tLap;                /* s */

    /* ---- Read here, written by later parts (0 until then) ---- */
    int32_t RallyState;
    double  PreviewDist;        /* m, the longitudinal controller's preview distance */
    double  SlipExcessInt;      /* race-limit learning integral */
    double  OvtBlockedUntil;    /* m, no overtaking before this course coordinate */
    double  vTrgPre;            /* m/s, target speed at the longitudinal preview point */
    int32_t UserFunc;           /* set up by the lateral user function */
    double  CurvChange40;

    /* ---- What the histories and the instance hold of a step, for its repetition ---- */
    double  BufOffset[7];
    int32_t MinHead, MinTail, MinPhase;
    double  MinCandT, MinCandV;
    double  InstSave[16];
    int32_t InstSaveI[4];
};

struct tZORDrvLad : tZORDrvLadVals {
    tZORDrvLadVals Committed;   /* the block as it was before the step's first evaluation */

    /* ---- Histories ---- */
    tZORDrvRBuf RBufPrevFacDelay, RBufPrevFac, RBufPrevFacMin;
    tZORDrvRBuf RBufSteerDem, RBufSteerInt, RBufMCRoll, RBufMCRollInt;
};

/* Lateral initialisation, restart and step are declared for the API in driver/lib/ZORDrvCtrl.h. */
/* Correlates (x, y) with the course; *s in: previous result, out: the new one. Returns the index. */
int  ZORDrv_LatDynZuord(tZORDrvInst* inst, tZORDrvLadCorr* rec, double sAdvMin, double x, double y,
                        double* s, double* dLong, double* dLat, double* dist);
/* A new course was installed (the course jobs' releases): both correlations start again at
 * course point index, the vehicle's at (s, x, y), the preview point dsPreview further on. */
void ZORDrv_LatDynCourseReset(tZORDrvInst* inst, int index, double s, double x, double y);
void ZORDrv_LatDynGain(tZORDrvInst* inst);
void ZORDrv_LatDynSteerTorque(tZORDrvInst* inst);
void ZORDrv_MC_Eval(tZORDrvInst* inst);
/* The demanded curvature of the circle through the vehicle and the target (dLong ahead, dLat
 * left), limited to cmax. */
double ZORDrv_LatDynCircle(double dLong, double dLat, double cmax);
/* The demanded lateral acceleration of path curvature curv at the speeds vx, vy (m/s^2). */
double ZORDrv_LatDynAyDem(double curv, double vx, double vy, double axVehicle);

#endif
