/*
 * The driver instance tZORDrvInst: one heap block per simulated driver, zero-filled at creation
 * and passed to every entry point of the library. It begins with the host block tZORDrvDr
 * (ZORDrvParam.h), through which the host hands in the vehicle state and reads the commands,
 * followed by the instance's reference to itself. Then come the control settings and the working
 * values that ZORDrv_ParamSet fills from a tZORDrvParam; the instance, course, controller and
 * learning blocks are added after them by the code that owns them.
 *
 * Units as in tZORDrvParam, SI throughout. Error index (ErrState): 0 all well, otherwise the level
 * of the worst message since it was cleared; a value of 300 or more is kept, a lower one is
 * replaced (ZORDrv_ErrRaise).
 *
 * Threads: written in the test-run start thread (creation, parameters) and in the thread that
 * steps the driver; the host reads its block in the main thread between steps. No locks.
 */
#ifndef KS_DRIVER_LIB_ZORDRVINST_H
#define KS_DRIVER_LIB_ZORDRVINST_H

#include "driver/course/ZORDrvSDV.h"
#include "driver/learn/ZORDrvLearn.h"
#include "driver/lib/ZORDrvCourse.h"
#include "driver/lib/ZORDrvParam.h"
#include "driver/lateral/ZORDrvLad.h"
#include "driver/longitudinal/ZORDrvLod.h"
#include "driver/lib/ZORDrvRBuf.h"
#include "driver/traffic/ZORDrvTrf.h"

#include <cstdint>

struct tZORDrvSpline;

/* The speed environment the host's RoadEnv fills; the arrays are the host's (malloc) and the
 * course import frees them. */
struct tZORDrvRoadEnv {
    int32_t nSpeed;
    double* Speed;      /* nSpeed pairs (s m, v m/s) */
    int32_t nMarker;
    double* Marker;     /* nMarker entries x, y, z, s, width (m) */
    int32_t nExtVel;
    double* ExtVel;     /* nExtVel pairs (s, v) */
};

/* The host callbacks, handed to ZORDrv_IOInit. out[] of RouteEvalST: x, y, z, grade, slope,
 * curvature, heading curvature, then values not read here (at least 9 doubles). */
struct tZORDrvIOFuncs {
    int32_t MemSizeLimit;
    int   (*InputFileRead)(tZORDrvParam* par);
    void  (*ParamStore)(tZORDrvInst* inst, tZORDrvParam* par);
    void  (*ModelCheck)(tZORDrvInst* inst, tZORDrvParam* par);
    void*   Road;
    int   (*RouteEvalST)(double s, double t, double* out);
    int   (*RoadEnv)(double sEnd, tZORDrvRoadEnv* env);
    float (*RouteLength)(void);
    int   (*RouteLoop)(double* sLoop, double* lLoop);
    int   (*RouteWidth)(double s, double* out);
    int   (*ObjByLaneEval)(void* in, void* out);
    int   (*DrivingSide)(void);
    int32_t ThreadKind[2];      /* the host's; not read */
    int32_t MultiThread;        /* "Driver.MultiThread"; not read */
    int32_t Reserved[4];
};

enum {
    ZORDrv_Job_AnaFGenSpSDV, ZORDrv_Job_LearnPowerMap, ZORDrv_Job_LearnAero, ZORDrv_Job_GenSDC,
    ZORDrv_Job_GenSDV, ZORDrv_Job_GENSDC_Curve, ZORDrv_Job_GENSDC_Straight,
    ZORDrv_Job_SDVDriveNewLap, ZORDrv_nJobs
};

struct tZORDrvInst {
    tZORDrvDr    Dr;            /* host block */
    tZORDrvInst* Self;          /* the instance's own address */

    int32_t VehicleClass;       /* 0 car, 1 truck, 2 motorcycle */
    int32_t ErrState;           /* error index */
    char    DrvFName[ZORDrv_TextLen];   /* base name of the instance's files */
    int32_t Parameterised;      /* ZORDrv_ParamSet ran without a pending error */

    /* Control settings */
    int32_t MultiStep;
    int32_t OperatingMode;
    int32_t CheckIFData;
    int32_t AccTStep;
    int32_t OutSdcv;
    double  tStartActivity;     /* s */
    /* Set by the host: every call of it that runs the lateral half is an accepted step. With
     * AccTStep 1 (or -1 alone) no step is then repeated, and the steps keep no copy of their
     * state for a repeat to restore (SkipStepCopy, decided per accepted step). */
    int32_t HostStepsAccepted;
    int32_t SkipStepCopy;

    /* Time-step state */
    double  Time;               /* s, the library's current time */

    /* Course selection */
    int32_t IdentifyEndofCourse;
    int32_t LapDriving;
    double  CornerCutCoef;      /* >= 0 */
    double  ApexShiftCoef;
    double  CornerRoundCoef;
    double  CourseShapeCoef;
    double  PylonShiftFdCoef;
    double  PylonShiftBkCoef;
    double  JunLaneOffsCoef;    /* "LaneLineCoef", -2..2 */

    struct {
        int32_t Disabled;
        int32_t SteerByTorque;
        int32_t RiderRollType;
        int32_t TolDriveContraCourse;
        double  DevMax;         /* m; 0 in band mode (the band keeps it) */
        double  tReact;
        double  DevProReact;
        double  tDwell;
        double  StAHandOverHand;
        double  tHandOverHand;
        double  AccuracyCoef;
        double  StTrqRequestSensitivity;
        double  StTrqRequestCompCoef;
        int32_t BandOn;         /* operating mode 123 */
        double  Band[4];        /* corner cut, apex shift, corner roundness, deviation */
    } Lat;

    struct {
        int32_t Active;
        int32_t passive;        /* the host's "Driver.Long.passive" */
        int32_t nGGExp;
        float   GGExp_v[ZORDrv_nGGExpMax];
        float   GGExp_Acc[ZORDrv_nGGExpMax];
        float   GGExp_Brake[ZORDrv_nGGExpMax];
        int32_t TractionControl;
        int32_t UseAccOSpeed;
        int32_t DrivMaxSpeed;
        int32_t SpeedFromRoad;
        int32_t LatInclFromRoad;
        double  CruisingSpeed;  /* m/s */
        double  dtAccBrake;     /* s, >= 0.001 */
        int32_t dtAccBrakeKind;
        double  axMax;
        double  axMin;          /* always negative */
        double  ayMax;
        double  DevMax;         /* m/s; 0 in band mode */
        double  tReact;
        double  SmoothCoef;
        double  SmoothThrottleLimit;
        double  AccuracyCoef;
        double  Road3DRedCoef;
        int32_t RallyActive;
        double  Rally_BrakeSlipCoef;
        double  Rally_SideSlipCoef;
        double  DriveCycle_Coef;
        double  DriveCycle_Tol;
        double  DragTorqueBraking;
        double  SDVRandom_A;    /* m/s */
        double  SDVRandom_T;    /* s, period of the random speed term */
        int32_t BandOn;         /* operating mode 123 */
        double  Band[4];        /* lower, upper, upper limit, speed band (km/h) */
    } Long;

    int32_t PowertrainKind;
    int32_t GBKind;
    int32_t DecShiftOn;         /* automatic: GBKind 1, or 2 without basic or vehicle-limit learning */

    struct {
        int32_t UseBrakePark;
        int32_t nFGears;
        int32_t nBGears;
        double  tSwitchGear;
        double  tSwitchGear_asCoef;
        double  tSwitchGear_asCoef_down;
        double  tSwitchGearChange_Coef;
        double  tSSNeutralGear;
        double  nEngineIdle;
    } DecShift;
    /* per-gear engine-speed windows, rad/s, index = gear */
    double  nEngMin[ZORDrv_nGearMax + 1];
    double  nEngMax[ZORDrv_nGearMax + 1];
    double  nEngUp[ZORDrv_nGearMax + 1];
    double  nEngDown[ZORDrv_nGearMax + 1];

    struct {
        double LenFront, LenRear, Mass, Izz;
        double Drv2CarEndFront, Drv2CarEndRear, Drv2CarEndLeft, Drv2CarEndRight;
        double MinStartPos;
    } Vehicle;
    double  VhclWidth;          /* m, |Drv2CarEndLeft| + |Drv2CarEndRight| */
    double  VhclLength;         /* m, wheel base: max(2, |LenFront| + |LenRear|) */
    double  VhclLenBody;        /* m, max(2, |Drv2CarEndFront| + |Drv2CarEndRear|) */

    struct {
        int32_t Remember, VehicleLimits, ControllerDyn, NoLaDy, MaxSpeed;
        char    KnowlIdent[ZORDrv_IdentLen];
        char    ResultIdent[ZORDrv_IdentLen];
        int32_t KnowlFlag, MinimizeYFlag;
        int32_t WeakSide;       /* -1 or +1 */
        double  JerkYRed;
        double  PT_SlipMax[4];
        int32_t PT_Kind;
        double  PT_h_COG;
        double  nEngineIdle, nEngineMax, vIdle, vMax;
        int32_t G2GearNo, G3GearNo;
        double  vG2nEng025, vG2nEng075, axBra_vG2nEng05, axAccG2, axDragG1;
        double  tYawPro_YawAcc, tYawPro_StWhlA;
        double  RaceLearnRate;
        int32_t nLearn;
        double  vnEng05[ZORDrv_nGearMax + 1];
        double  axAccMax[ZORDrv_nGearMax + 1];
        double  Engine_PwrMax[ZORDrv_nGearMax + 1];
        double  Engine_nPwrMax[ZORDrv_nGearMax + 1];
        double  Engine_TrqMax[ZORDrv_nGearMax + 1];
        double  Engine_nTrqMax[ZORDrv_nGearMax + 1];
        double  nEngine_MaxSpeedMin[ZORDrv_nGearMax + 1];
        double  nEngine_MaxSpeedMax[ZORDrv_nGearMax + 1];
        double  nEngine_StandardMin[ZORDrv_nGearMax + 1];
        double  nEngine_StandardMax[ZORDrv_nGearMax + 1];
        double  ayMax[ZORDrv_nGearMax + 2];
        double  StWhlA_ayMax[ZORDrv_nGearMax + 2];
    } Learn;
    int32_t NoLearnNEng_S;
    double  OLSRampTime;        /* s: 25, or 18.75, 12.5, 6.25 for operating modes 601, 602, 604 */

    struct {
        struct {
            double LimitSideSlip, StWhlAngleMax, StWhlAngleVelMax, StWhlAngleAccMax;
            double StWhlTorqueMax, StWhlTorqueVelMax;
            double tPreview, tYawPro, tPreDyn;
            double StWhlTorqueAmplify, StWhlTorqueAmplifyC, StWhlTorqueAmplifyV, RiderRollAmplify;
        } Lat;
        struct {
            double tActionMin, tStart, tPreStart, StartRpmOffset, dtSwitchGear;
            double AccPosMax, BrakePedalFMax, BrakeLeverFMax;
            double ThrottleVelRelease, ThrottleVelPush, BrakeVelRelease, BrakeVelPush;
            double ActuatorAccMax;
            double ThrottleAmp, BrakeAmp, ClutchAmp;
            double tPreviewAcc, tPreviewBra, tPreEngDyn, tPreBraDyn, tPreEngDead, tPreBraDead;
            double ThrottlePfP, BrakePfP;
            int32_t nSlipMax;
            float   SlipMax_v[ZORDrv_nSlipMax + 2];
            float   SlipMax_Long[ZORDrv_nSlipMax + 2];
            float   SlipMax_Side[ZORDrv_nSlipMax + 2];
        } Long;
        struct {
            double  xJerkMax, yJerkMax, psiJerkMax, t_TPacc, LimitSpeed, iDiff, rWheel;
            int32_t nFGear, nBGear;
            double  iFGear[ZORDrv_nGearMax + 1];
            double  iBGear[ZORDrv_nGearMax + 1];
            double  Factor_axAccel, Factor_axDecel, Factor_ay;
            int32_t nAero;
            float   Aero_v[ZORDrv_nAeroMax];
            float   Aero_axAccel[ZORDrv_nAeroMax];
            float   Aero_axDecel[ZORDrv_nAeroMax];
            float   Aero_ay[ZORDrv_nAeroMax];
        } Vehicle;
    } Knowl;
    double  tHoldSDV;           /* s, max(0, Knowl.Long.tActionMin) */

    /* Values kept beside the working values, unchanged from the record. */
    struct {
        double dtAccBrake;
        double tSwitchGear, tSwitchGear_asCoef, tSwitchGear_asCoef_down, tSwitchGearChange_Coef;
        double tSSNeutralGear;
        double LongDevMax, LatDevMax;
        double StWhlAngleVelMax, StWhlAngleAccMax;
        double tActionMin;
        double ThrottleVelRelease, ThrottleVelPush, BrakeVelRelease, BrakeVelPush;
        double ActuatorAccMax;
    } Given;

    struct {
        double  TimeGapMin, TimeGapMax, DistMin, DistMax, EcoCoef;
        double  Overtake_Rate, Overtake_dSpeedMin;
        int32_t Overtake_Multilane;
    } Traffic;
    struct {
        int32_t No;
        int32_t LapDriving;
        int32_t Dir[ZORDrv_nJunctionMax];
        double  s_in[ZORDrv_nJunctionMax];
        double  s_out[ZORDrv_nJunctionMax];
    } Junction;

    /* ---- Host callbacks (ZORDrv_IOInit) ---- */
    tZORDrvIOFuncs IO;
    int32_t IOReady;            /* ZORDrv_IOInit succeeded */

    /* Controller defaults (ZORDrv_New, ZORDrv_ResetDefaults) */
    double  SteerGainBase, tGainFiltMin, tGainFiltSlow;   /* -, s, s */
    double  TransDur, TransDurDef;                        /* s */
    double  DrvCharScale;       /* third scale factor beside Lod.AxAyScale and Lod.GGExpScale */
    tZORDrvRBuf Hist;           /* time/value history */

    /* ---- Time-step state ---- */
    int32_t LiteMode;           /* 1 for the reduced instance of the manoeuvre functions */
    double  TimeAcc;            /* s, time of the last accepted step */
    double  TimeAccPrev;        /* s, the accepted step before it */
    double  dt, dtInv;          /* s, 1/s */
    int32_t NewTimeStep;        /* the current call starts an accepted step */
    int32_t Stopped;            /* never cleared: a stopped driver only fades out */
    int32_t StopErr;            /* the index that stopped the driver */
    int32_t ModeMsgDone;
    double  tStop;              /* s */
    struct {
        double StAng, StTrq, RollAng, RollVel, Gas, Brake, BrakeLever, Time;
    } Held;                     /* outputs of the last full step, for the fade-out */
    double  tLearnStart;        /* s, start time of the learning procedures */
    double  tCtrl[2];           /* s, elapsed-time counters of the controllers */

    /* ---- Working copy of the vehicle state (prepared each step) ---- */
    tZORDrvDr In;               /* host inputs of the last evaluated call */
    int32_t InValid;            /* In holds a call */
    double  xVhcl, yVhcl;       /* m */
    double  vxG, vyG, vzG;      /* m/s, global */
    double  axG, ayG;           /* m/s^2, global */
    double  Yaw, cosYaw, sinYaw;   /* rad, direction of the horizontal velocity */
    double  Heading;            /* rad, vehicle yaw */
    double  vAbs;               /* m/s */
    double  vx_l, vy_l;         /* m/s, course frame */
    double  ax_l, ay_l;         /* m/s^2, course frame, filtered */
    double  ax_lOld, ay_lOld, YawAccOld;   /* values of the previous accepted step */
    double  axJerk, ayJerk, psiJerk;
    double  aAbs;               /* m/s^2 */
    int32_t MoveDir, DrvDir;    /* +1 forward, -1 backward */
    double  sRoad;              /* m, the vehicle's course coordinate */
    double  YawRate, YawAcc;
    double  RollVhcl, RollVelVhcl, RollAccVhcl;
    double  ArticAngle;
    double  nEng;               /* rad/s */
    double  ClutchHost;         /* the host's actual clutch, 0 closed .. 1 open */
    double  SlipWheel[4], SlipAngWhl[4], SlipAngWhlAbs[4], Fz[4];
    double  StTrqRequest;       /* Nm, host torque minus the applied torque */
    double  SDCOffset, SDCOffset2;  /* m, filtered offsets */
    int32_t OffsFiltOn;
    int32_t RandState;
    double  tRandLast, vSDVRandom;
    int32_t LatPassive;
    int32_t HostWait;
    int32_t RoadAvail;          /* course ready */
    double  vxOld, vyOld, YawRateOld;   /* previous accepted step (OperatingMode 501) */
    double  SideSlip, SideSlipRate, SideSlipRatePeak;
    double  SideSlipFront;
    double  VertSpeedDev;
    double  Gradient;           /* road gradient along the course */
    int32_t ZHint;              /* search index in the height list */
    double  PreDynGain;         /* s, weighted dynamic preview time (value set 23) */
    double  tYawProEff;         /* s, effective yaw-prognosis time (value set 24) */
    double  YawProFac;          /* 0..1, contact factor of the yaw prognosis */
    double  YawRatePred, axVehicle, ayVehicle;
    int32_t WheelStateFlag;
    double  tWheelContact;
    double  FrontLoadVar;       /* <= 0.1, filtered squared front-axle load fluctuation */
    double  FrontLoadKeep;      /* FrontLoadVar of the previous accepted step */
    double  EngineRef;
    struct {
        tZORDrvFilt2 Beta, BetaRatePeak, Vz, VzDev, ax, ay, psiAcc, ax2, ay2, psiAcc2;
        tZORDrvFilt2 Fz, StAcc, YawPro, FzFront, FzFrontFast, FrontVar, Offs, Offs2;
    } Filt;

    /* ---- Remote-control inputs taken at accepted steps ---- */
    struct {
        int32_t DriveMode, DriveModeOld, GearNoReq, LongPassive, ShiftReq, ShiftReqPrev;
        double  Speed, Accel, Decel, StopTime, ADAS_LD_Coef, ADAS_LD_T, JunDir;
        double  ReqVal[10];
        int32_t Trf_Consider, Trf_Overtake;
    } ReCon;
    int32_t ReConHoldFlag;      /* gearbox kind 2 while the host shifts: the starting logic stands aside */
    double  vFolModeChange;     /* m/s, course reference speed */

    /* ---- Controller outputs (written by the controllers of the control code) ---- */
    struct { double Ang, AngVel, AngAcc, Trq, AngAct; } Steer;
    struct { double RollAng, RollVel, RollAcc; } Rider;
    double  Gas, Brake, BrakeLever, Clutch, BrakePark, LongValue, LongCmd;   /* internal scale */
    double  GearNo, GearNoTrg;
    int32_t Selector;
    int32_t SelState;           /* selector hand-over state */
    double  tSel;
    int32_t GearLogicCnt;
    int32_t ForceGas;           /* the controller demands the gas as the longitudinal command */
    double  ThrottlePfPInt, BrakePfPInt;   /* internal pedal thresholds, 0.1 x the given ones */
    double  CourseValue;
    /* Lateral controller values the state preparation reads (the lateral controller writes them) */
    double  tYawProW, tPreDynW; /* s, yaw-prognosis and dynamic preview times in use */
    double  LatDevPrevAbsF;     /* m, filtered preview deviation magnitude */
    double  ReactFac;           /* reaction factor of the steering law */
    double  CtrlOut[4];
    struct { int32_t lad_ID, lod_ID; } Order;
    struct { int32_t Active; int32_t LatKind, LongKind; } OrderSwap;   /* the order kinds the swap replaced, -1 none */

    /* ---- Value sets of ZORDrv_GetValsAdr / ZORDrv_GetVals ---- */
    double  Vals[18];           /* sets 1..17 (1 lateral deviation m, 2 speed deviation m/s, 16 Nm) */
    double  ValsAdr[5];         /* ZORDrv_GetValsAdr sets 18..22 */
    double  ValsLat[3];         /* ZORDrv_GetVals sets 18..20 */
    double  ValsTrf[2];         /* ZORDrv_GetVals sets 21, 22 */
    int32_t TrfInts[3];         /* ZORDrv_GetVals sets 23..25 */

    /* ---- Initialisation (ZORDrvInit.cpp) ---- */
    int32_t InitByHost;         /* ZORDrv_Init_KS ran */
    int32_t CtrlReady;          /* controller flag of the control code, set once by ZORDrv_Init */
    int32_t PTFlag;             /* powertrain kind above 1 */
    int32_t CourseMarker;       /* -1 none */
    int32_t CourseState;        /* -99 before the first step */
    double  sSDVStart;          /* m, where the speed profile starts */
    struct {                    /* the controllers' copy of the vehicle knowledge */
        double  xJerkMax, yJerkMax, psiJerkMax, t_TPacc, LimitSpeed, rWheel, iDiff;
        int32_t nFGear, nBGear;
        double  iFGear[ZORDrv_nGearMax + 1];
        double  iBGear[ZORDrv_nGearMax + 1];
    } CtrlVhcl;
    tZORDrvFilt2 nEngFilt;      /* engine speed, rad/s */
    tZORDrvFilt2 ScaleFilt[3];  /* scale filters of the control code, start at 1 */
    double  UserCourse[5];      /* values of the user course order */
    tZORDrvFilt2 UserCourseFilt;
    double  SumMin;             /* sum-check bookkeeping: 9999999 after the set-up */
    int32_t SumState;

    /* ---- Lite set-up and step (ZORDrvLite.cpp) ---- */
    int32_t LiteCourse;         /* the lateral lite course is built (control mode 0) */
    int32_t LatOrderKind;       /* lite control mode, lateral */
    int32_t LongOrderKind, LongOrderKindCopy;
    double  LatMode1[4], LongMode1[4];
    void*   LatUserData;
    void*   LatUserFunc;
    void*   LongUserData;
    void*   LongUserFunc;
    double  LatAccGain, LatAccCompl;   /* from the lateral accuracy coefficient */
    tZORDrvFilt2 LatAccFilt;
    double  LongAcc1, LongAcc1Pow, LongAccGain;
    double  sCoursePrev[2];     /* m, course positions of the previous course */
    double  LatCourseV;         /* m/s, the lateral controller's course speed */
    double  LodSpeedLimit;      /* m/s */
    double  LodTau;             /* s */
    int32_t ShiftReqSaved;

    /* ---- Sum check (OperatingMode 6666) ---- */
    struct {
        double Dt, GearNo, StWhlAngle, StWhlTorque, RiderRoll, vact, ax_l, ay_l, LatDev, DevVel;
        double Gas, Clutch, Brake, BrakeLever, Longitudinal, Lateral, All;
    } Sum;

    /* ---- Owned memory: course, splines, jobs ---- */
    tZORDrvSDC      SDC;
    tZORDrvSDCSaved SDCSaved;
    tZORDrvSDCJob   SDCJob;     /* the GenSDC job's own course, taken over by its release */
    struct { int32_t n; float* s; float* v; int32_t* flags; } SDVSamples;
    tZORDrvSpline* SplX;        /* course x(s), current and pending */
    tZORDrvSpline* SplY;
    tZORDrvSpline* SplXWork;
    tZORDrvSpline* SplYWork;
    tZORDrvSpline* SmoothSpline;

    struct {
        int32_t idx[5];         /* course-point indices */
        double  s[3];           /* course positions, m */
        double  sPreview, dsPreview;   /* look-ahead position and distance, m */
        double  xRef, yRef;
        double  LapComp;        /* lap-driving companion value */
    } Follow;
    double  sLearn;             /* course position kept by the learning procedures, m */

    /* Job block (jobs of ZORDrvThread.h) */
    int32_t ThPolicy, ThPrio;
    int32_t ThState[ZORDrv_nJobs];   /* 0 idle, 1 running, 2 finished */
    int32_t ThTid[ZORDrv_nJobs];
    int32_t GenSDC_StartIdx;
    struct { double s, x, y, phi, v; } Start;
    int32_t GenSDC_ResetRoad;

    /* ---- Course lookups and construction (driver/course) ---- */
    tZORDrvLad   Lad;           /* lateral controller; its ControlMode is the course source */
    tZORDrvCbReq CbReq;         /* request to the host road of ControlMode 2 */
    int   (*CbRoadEval)(void* data, tZORDrvCbReq* req);   /* > 0: s beyond the end of the road */
    void*   CbUserData;
    /* Lane shift of traffic (0 until traffic perception writes it); every position lookup writes
     * LatShift, LatShiftTrg and LatOffsLanes, in whichever thread calls it. */
    double  LaneWidth;          /* m, width of one lane shift */
    int32_t nLaneShift;         /* whole lanes shifted */
    double  LatShift, LatShiftTrg;   /* m, shift of a lane change in progress and its target */
    int32_t LatShiftSide;       /* +1 left, -1 right */
    int32_t OvtState;           /* lane state of overtaking */
    double  LatOffsLanes;       /* m, lane part of the offset of the last position lookup */
    /* Junction memory, kept between rebuilds of one test run */
    int32_t JunIdx;             /* junction of the last request, -99 none */
    int32_t JunMode;            /* 1 entered at s_in, 2 at s_out, 0 none */
    int32_t JunDirStored;       /* direction of the last request, negated against the course */

    /* ---- Speed profile, longitudinal controller, learning (their headers say who writes what) ---- */
    tZORDrvSDV   SDV;
    tZORDrvLod   Lod;
    tZORDrvLearn LearnBlk;
    tZORDrvTrf   Trf;           /* traffic perception and orders (driver/traffic/ZORDrvTrf.h) */
};

/* The error-index rule: a stored value of 300 or more stays, anything lower is replaced. */
inline void ZORDrv_ErrRaise(tZORDrvInst* inst, int level)
{
    if (inst->ErrState < 300)
        inst->ErrState = level;
}

#endif
