/*
 * The driver library's parameter records: tZORDrvParam carries every setting, the vehicle
 * knowledge and the learned characteristics of one driver between the host and the library;
 * tZORDrvDr is the host block with which every instance begins (ZORDrvInst.h); tZORDrvLite holds
 * the settings of the lite driver functions. Their sizes are part of the interface (printed by
 * the structure-size check); all three are plain records, copied bytewise and cleared with zero
 * bytes, every field at its natural alignment.
 *
 * Units inside: m, m/s, rad, rad/s (engine and steering wheel), kg, s. Keys in km/h, deg and rpm
 * are converted where they are read (the host). -9999 (anything not above -9990) in a knowledge or
 * shift table means "not given". Fields are named after the "Driver." key that fills them.
 *
 * Threads: the records are filled at test-run start (start thread); ZORDrv_ParamSet and
 * ZORDrv_ParamGet run there too. No shared state.
 */
#ifndef KS_DRIVER_LIB_ZORDRVPARAM_H
#define KS_DRIVER_LIB_ZORDRVPARAM_H

#include <cstdint>

struct tZORDrvInst;
struct tZORDrvParam;

enum {
    ZORDrv_nGearMax = 32,     /* gears, ratios and learned steps 1..32 (entry 0 stays 0) */
    ZORDrv_nGGExpMax = 20,
    ZORDrv_nSlipMax = 32,     /* the arrays hold 34; the key fills at most 32 */
    ZORDrv_nAeroMax = 50,
    ZORDrv_nJunctionMax = 50,
    ZORDrv_TextLen = 1024,
    ZORDrv_IdentLen = 128
};

typedef void (*tZORDrvParamStoreFunc)(tZORDrvInst* inst, tZORDrvParam* par);

struct tZORDrvParam {
    /* Texts and control information */
    char    DrvFName[ZORDrv_TextLen];
    char    Text[3][ZORDrv_TextLen];   /* cleared by the host; nothing reads them */
    int32_t MultiStep;                 /* 1 whole steps, 2 lateral and longitudinal halves */
    int32_t OperatingMode;             /* special: 123, 601, 602, 604, 1003 */
    int32_t CheckIFData;
    int32_t AccTStep;
    int32_t OutSdcv;
    int32_t VehicleClass;              /* 0 car, 1 truck, 2 motorcycle */
    double  tStartActivity;            /* s */

    /* Course selection */
    int32_t IdentifyEndofCourse;
    int32_t LapDriving;
    double  CornerCutCoef;
    double  ApexShiftCoef;
    double  CornerRoundCoef;
    double  CourseShapeCoef;
    double  PylonShiftFdCoef;
    double  PylonShiftBkCoef;
    double  LaneLineCoef;

    struct {
        int32_t Disabled;
        int32_t SteerByTorque;         /* 0 off, 1 on, 2 on for a motorcycle */
        int32_t RiderRollType;
        int32_t TolDriveContraCourse;
        double  DevMax;                /* m */
        double  tReact;                /* s */
        double  DevProReact;           /* m */
        double  tDwell;                /* s */
        double  StAHandOverHand;       /* rad */
        double  tHandOverHand;         /* s */
        double  AccuracyCoef;
        double  StTrqRequestSensitivity;
        double  StTrqRequestCompCoef;
    } Lat;

    struct {
        int32_t Active;
        int32_t nGGExp;                        /* used rows of the three GG arrays */
        float   GGExp_v[ZORDrv_nGGExpMax];     /* m/s */
        float   GGExp_Acc[ZORDrv_nGGExpMax];   /* exponent when accelerating */
        float   GGExp_Brake[ZORDrv_nGGExpMax]; /* exponent when braking */
        int32_t TractionControl;
        int32_t UseAccOSpeed;
        int32_t DrivMaxSpeed;                  /* 0, 1 or 2 */
        int32_t SpeedFromRoad;
        int32_t LatInclFromRoad;
        double  CruisingSpeed;                 /* m/s */
        double  dtAccBrake;                    /* s */
        int32_t dtAccBrakeKind;
        double  axMax;                         /* m/s^2 */
        double  axMin;                         /* m/s^2, negative */
        double  ayMax;                         /* m/s^2 */
        double  DevMax;                        /* m/s */
        double  tReact;                        /* s */
        double  SmoothCoef;
        double  SmoothThrottleLimit;
        double  AccuracyCoef;
        double  Road3DRedCoef;
        int32_t Rally_Active;
        double  Rally_BrakeSlipCoef;
        double  Rally_SideSlipCoef;
        double  DriveCycle_Coef;
        double  DriveCycle_Tol;                /* m/s */
        double  DragTorqueBraking;
        double  SDVRandom_A;                   /* km/h, kept so in the record */
        double  SDVRandom_f;                   /* Hz */
    } Long;
    int32_t PTKind;    /* the vehicle's powertrain kind; 6 has no engine idle speed */
    int32_t GBKind;    /* 1 and 2 are automatic kinds */

    struct {
        int32_t UseBrakePark;
        int32_t nFGears;
        int32_t nBGears;
        double  tSwitchGear;                   /* s */
        double  tSwitchGear_asCoef;
        double  tSwitchGear_asCoef_down;
        double  tSwitchGearChange_Coef;
        double  tSSNeutralGear;                /* s */
        double  nEngineIdle;                   /* rad/s */
        /* per gear, index = gear number, entry 0 stays 0; rad/s */
        double  nEngMin[ZORDrv_nGearMax + 1];  /* "nEngine.Limits" */
        double  nEngMax[ZORDrv_nGearMax + 1];
        double  nEngUp[ZORDrv_nGearMax + 1];   /* "nEngine.Shift" */
        double  nEngDown[ZORDrv_nGearMax + 1];
    } DecShift;

    struct {
        double LenFront;         /* m, centre of gravity to front axle */
        double LenRear;          /* m */
        double Width;            /* m, not used: the width comes from the side distances */
        double Mass;             /* kg */
        double Izz;              /* kg m^2 */
        double Drv2CarEndFront;  /* m, from the driver's reference point */
        double Drv2CarEndRear;
        double Drv2CarEndLeft;
        double Drv2CarEndRight;
        double MinStartPos;      /* m */
    } Vehicle;

    /* The learning switches and learned characteristics, with the identifications and the step
     * count that lie among them in the record. */
    struct {
        int32_t Remember;
        int32_t VehicleLimits;
        int32_t ControllerDyn;
        int32_t NoLaDy;
        int32_t MaxSpeed;                      /* 0, 1 or 2 */
        char    KnowlIdent[ZORDrv_IdentLen];
        char    ResultIdent[ZORDrv_IdentLen];
        int32_t KnowlFlag;
        int32_t MinimizeYFlag;
        int32_t WeakSide;                      /* sign only */
        double  JerkYRed;
        double  PT_SlipMax[4];                 /* fraction */
        int32_t PT_Kind;                       /* 0 front-, 1 rear-driven */
        double  PT_h_COG;                      /* m */
        double  nEngineIdle;                   /* rad/s */
        double  nEngineMax;                    /* rad/s */
        double  vIdle;                         /* m/s */
        double  vMax;                          /* m/s */
        int32_t G2GearNo;
        int32_t G3GearNo;
        double  vG2nEng025;                    /* m/s */
        double  vG2nEng075;                    /* m/s */
        double  axBra_vG2nEng05;               /* m/s^2 */
        double  axAccG2;                       /* m/s^2 */
        double  axDragG1;                      /* m/s^2 */
        double  tYawPro_YawAcc;                /* rad/s^2 */
        double  tYawPro_StWhlA;                /* rad */
        int32_t nLearn;                        /* learned steps in the tables below */
        /* index = step number, entry 0 stays 0 */
        double  vnEng05[ZORDrv_nGearMax + 1];  /* m/s */
        double  axAccMax[ZORDrv_nGearMax + 1]; /* m/s^2 */
        struct {
            double PwrMax[ZORDrv_nGearMax + 1];   /* W */
            double nPwrMax[ZORDrv_nGearMax + 1];  /* rad/s */
            double TrqMax[ZORDrv_nGearMax + 1];   /* Nm */
            double nTrqMax[ZORDrv_nGearMax + 1];  /* rad/s */
        } Engine;
        struct {
            double MaxSpeedMin[ZORDrv_nGearMax + 1];  /* rad/s, sportive driver */
            double MaxSpeedMax[ZORDrv_nGearMax + 1];
            double StandardMin[ZORDrv_nGearMax + 1];  /* rad/s, normal driver */
            double StandardMax[ZORDrv_nGearMax + 1];
        } nEngine;
        int32_t NoLearnNEng_S;
        double  ayMax[ZORDrv_nGearMax + 2];        /* m/s^2 */
        double  StWhlA_ayMax[ZORDrv_nGearMax + 2]; /* rad */
    } Learn;

    struct {
        struct {
            double LimitSideSlip;        /* rad */
            double StWhlAngleMax;        /* rad */
            double StWhlAngleVelMax;     /* rad/s */
            double StWhlAngleAccMax;     /* rad/s^2 */
            double StWhlTorqueMax;       /* Nm */
            double StWhlTorqueVelMax;    /* Nm/s */
            double tPreview;             /* s */
            double tYawPro;              /* s */
            double tPreDyn;
            double StWhlTorqueAmplify;
            double StWhlTorqueAmplifyC;
            double StWhlTorqueAmplifyV;
            double RiderRollAmplify;
        } Lat;
        struct {
            double tActionMin;           /* s */
            double tStart;               /* s */
            double tPreStart;            /* s */
            double StartRpmOffset;       /* rad/s */
            double dtSwitchGear;         /* s */
            double AccPosMax;
            double BrakePedalFMax;
            double BrakeLeverFMax;
            double ThrottleVelRelease;   /* 1/s */
            double ThrottleVelPush;
            double BrakeVelRelease;
            double BrakeVelPush;
            double ActuatorAccMax;       /* 1/s^2 */
            double ThrottleAmp;
            double BrakeAmp;
            double ClutchAmp;
            double RaceLearnRate;        /* key "Driver.Learn.RaceLearnRate" */
            double tPreviewAcc;          /* s */
            double tPreviewBra;
            double tPreEngDyn;
            double tPreBraDyn;
            double tPreEngDead;
            double tPreBraDead;
            double ThrottlePfP;
            double BrakePfP;
            int32_t nSlipMax;            /* "SlipMax": used rows */
            float   SlipMax_v[ZORDrv_nSlipMax + 2];     /* m/s */
            float   SlipMax_Long[ZORDrv_nSlipMax + 2];  /* fraction */
            float   SlipMax_Side[ZORDrv_nSlipMax + 2];  /* rad */
        } Long;
        struct {
            double  xJerkMax;            /* m/s^3 */
            double  yJerkMax;            /* m/s^3 */
            double  psiJerkMax;          /* rad/s^3 */
            double  t_TPacc;             /* s */
            double  LimitSpeed;          /* m/s */
            double  iDiff;
            double  rWheel;              /* m */
            int32_t nFGear;              /* forward ratios */
            double  iFGear[ZORDrv_nGearMax + 1];
            int32_t nBGear;              /* reverse ratios */
            double  iBGear[ZORDrv_nGearMax + 1];
            struct {
                int32_t n;               /* used rows of the map */
                double  Factor_axAccel;
                double  Factor_axDecel;
                double  Factor_ay;
                double  v[ZORDrv_nAeroMax];        /* m/s */
                double  axAccel[ZORDrv_nAeroMax];  /* m/s^2 */
                double  axDecel[ZORDrv_nAeroMax];
                double  ay[ZORDrv_nAeroMax];
            } Aero;
        } Vehicle;
    } Knowl;
    char                  Reserved1[8];
    tZORDrvParamStoreFunc ParamStore;   /* the instance's, copied in by ZORDrv_ParamRead */
    char                  Reserved2[192];

    struct {
        double  TimeGapMin;       /* s */
        double  TimeGapMax;       /* s */
        double  DistMin;          /* m */
        double  DistMax;          /* m */
        double  EcoCoef;
        double  Overtake_Rate;
        double  Overtake_dSpeedMin;   /* m/s */
        int32_t Overtake_Multilane;
    } Traffic;
    struct {
        int32_t No;
        int32_t LapDriving;
        int32_t Dir[ZORDrv_nJunctionMax];
        double  s_in[ZORDrv_nJunctionMax];    /* m */
        double  s_out[ZORDrv_nJunctionMax];   /* m */
    } Junction;

    struct {
        char    FName[ZORDrv_TextLen];
        int32_t nFunc;            /* flags set below */
        int32_t ManipAxy;
        int32_t ManipSteer;
        int32_t ManipSDCV;
        int32_t TestFunc;
    } LuaIF;
};
static_assert(sizeof(tZORDrvParam) == 14840, "tZORDrvParam is part of the interface");

/* The host block of every instance: "in" fields are written by the host before a call, "out"
 * fields by the library, "in/out" by both. */
struct tZORDrvTrg {
    int32_t Dtct;     /* out: detected */
    int32_t ObjId;
    int32_t State;
    double  dDist;    /* m */
    double  dSpeed;   /* m/s */
};

struct tZORDrvDr {
    int32_t LiteFlag;       /* out: 1 for a lite instance */
    int32_t FreshSetUp;     /* out: set by the lite longitudinal set-up, cleared by its first step */
    int32_t StepPart;       /* in: MultiStep 2: 0 lateral half, 1 longitudinal half */
    int32_t WaitFlag;       /* in: "Driver.WaitFlag" */
    int32_t LongPassive;    /* in: "Driver.Long.passive" */
    int32_t LatPassive;     /* in: "Driver.Lat.passive" */
    int32_t AccStep;        /* in: this call starts a new accepted time step */
    int32_t LongRequest;    /* in/out: longitudinal control runs only while non-zero */
    int32_t ShiftRequest;   /* in: the driver shifts gears itself */
    int32_t SetGearRequest; /* in: requested gear */
    double  Time;           /* in: s */
    double  x, y;           /* in: m */
    double  vx, vy, vz;     /* in: m/s */
    double  ax, ay;         /* in: m/s^2 */
    double  Yaw;            /* in: rad */
    double  YawRate;        /* rad/s */
    double  YawAcc;         /* rad/s^2 */
    double  StWhlAng;       /* in: rad */
    double  StWhlAngVel;    /* rad/s */
    double  StWhlAngAcc;    /* rad/s^2 */
    double  StWhlTrq;       /* in: Nm */
    double  nEngine;        /* in: rad/s */
    int32_t Selector;       /* in: the manoeuvre's selector position (8-byte slot) */
    double  GearNo;         /* in */
    double  EngineRef;      /* in: above 1e-6 replaces a learned reference */
    double  Slip[4];        /* in: per wheel */
    double  SideSlip[4];    /* in: rad */
    double  Fz[4];          /* in: N; front pair, then the rear (summed over further axles) */
    double  Roll, RollVel, RollAcc;
    double  LatOffset;      /* in: m, target lateral offset from the course */
    double  LatOffset2;     /* in: receives the random term of the speed profile */
    int32_t DriveMode;      /* in: 0 free, 1 at the requested speed, 2 stop, 3 backwards */
    int32_t StopTask;       /* out */
    int32_t Task;           /* out */
    int32_t LatTask;        /* out */
    double  Speed;          /* in: m/s */
    double  Accel;          /* in: m/s^2 */
    double  Decel;          /* in: m/s^2 */
    double  StopDist;       /* in: m, -1 none */
    double  StopTime;       /* in: s, -1 none */
    tZORDrvTrg Trg[2];      /* out: traffic targets */
    int32_t JunDir;         /* in/out (8-byte slot) */
    double  ADAS_LD_Coef;   /* in: default -99 */
    double  ADAS_LD_T;      /* in: default 0.5 */
    int32_t DrivCharChange; /* in/out (8-byte slot) */
    double  DrivCharExp;    /* in: exponent factor */
    double  DrivCharAcc;    /* in: acceleration factor */
    int32_t TrfConsider;    /* in */
    int32_t TrfOvertake;    /* in */
    int32_t AddDrivOrder;   /* in: 1 swaps in the user orders (8-byte slot) */
    double  CtrlVal[4];     /* in/out */
    double  ReqVal[5];      /* in: read at accepted steps */
    double  ArticAngle;     /* in: rad */
    int32_t ErrInd;         /* out: the error index when >= 300 or 102, else 0 */
    int32_t LearnPhase;     /* out */
    double  SteerAng;       /* out: rad */
    double  SteerAngVel;    /* rad/s */
    double  SteerAngAcc;    /* rad/s^2 */
    double  SteerTrq;       /* Nm */
    double  Gas;            /* out */
    double  Brake;
    double  BrakeLever;
    double  LongValue;      /* out: further longitudinal value */
    double  Clutch;
    int32_t SelectorCtrl;   /* out (8-byte slot) */
    double  GearNoOut;
    double  GearNoTrgOut;
    double  BrakePark;
    double  sRoad[2];       /* out: m, the same value twice */
    double  RiderRollAng;   /* out: rad */
    double  RiderRollVel;   /* rad/s */
    double  CourseValue;
    double  SumCheck;       /* out: OperatingMode 6666 */
    double  SteerAngAct;    /* in: what the steering currently does, rad */
    double  SteerTrqAct;    /* Nm */
    double  PedalFb[5];     /* in: gas, brake, brake lever, clutch, parking brake */
    double  GearFb;         /* in */
};
static_assert(sizeof(tZORDrvDr) == 816, "tZORDrvDr is part of the interface");

struct tZORDrvLite {
    int32_t AccTStep;
    int32_t Lat_SteerByTorque;
    int32_t VehicleClass;
    double  Vehicle_LenFront, Vehicle_LenRear, Vehicle_Mass;
    double  Knowl_Vehicle_xJerkMax, Knowl_Vehicle_yJerkMax, Knowl_Vehicle_psiJerkMax;
    double  Knowl_Vehicle_t_TPacc, Knowl_Vehicle_LimitSpeed;
    double  Lat_DevMax, Lat_tReact, Lat_DevProReact, Lat_tDwell, Lat_StAHandOverHand;
    double  Lat_tHandOverHand, Lat_AccuracyCoef;
    double  Knowl_Lat_LimitSideSlip, Knowl_Lat_StWhlAngleMax, Knowl_Lat_StWhlAngleVelMax;
    double  Knowl_Lat_StWhlAngleAccMax, Knowl_Lat_StWhlTorqueMax, Knowl_Lat_StWhlTorqueVelMax;
    double  Long_DevMax, Long_tReact, Long_SmoothCoef, Long_SmoothThrottleLimit, Long_AccuracyCoef;
    int32_t Long_TractionControl;
    double  Long_DriveCycle_Coef, Long_DriveCycle_Tol, Long_DragTorqueBraking;
    double  Long_SDVRandom_A, Long_SDVRandom_f;
    double  Knowl_Long_ThrottleVelRelease, Knowl_Long_ThrottleVelPush;
    double  Knowl_Long_BrakeVelRelease, Knowl_Long_BrakeVelPush, Knowl_Long_ActuatorAccMax;
    double  Knowl_Long_StartRpmOffset, Knowl_Long_tActionMin, Knowl_Long_tPreStart;
    double  Knowl_Long_dtSwitchGear;
    double  Knowl_Lat_tPreview, Knowl_Long_tPreviewAcc, Knowl_Long_tPreviewBra;
    double  Knowl_Lat_tYawPro, Knowl_Lat_tPreDyn;
    double  Knowl_Lat_StWhlTorqueAmplify, Knowl_Lat_StWhlTorqueAmplifyC;
    double  Knowl_Lat_StWhlTorqueAmplifyV, Knowl_Lat_RiderRollAmplify;
    double  Lat_RiderRollType;    /* read as an integer */
    double  Knowl_Long_tPreEngDyn, Knowl_Long_tPreBraDyn;
    double  Knowl_Long_ThrottleAmp, Knowl_Long_BrakeAmp, Knowl_Long_ClutchAmp;
    double  Knowl_Long_AccPosMax, Knowl_Long_BrakePedalFMax, Knowl_Long_BrakeLeverFMax;
    double  Long_dtAccBrake;
    int32_t Long_dtAccBrakeKind;
    double  DecShift_tSwitchGear, DecShift_tSwitchGear_asCoef, DecShift_tSwitchGear_asCoef_down;
    double  DecShift_tSwitchGearChange_Coef, DecShift_tSSNeutralGear;
    double  Further;              /* the host writes 0 */
    int32_t PTKind, GBKind;
    int32_t DecShift_UseBrakePark;
    double  nFGears, nBGears;
    double  DecShift_nEngineIdle, Learn_vIdle;
    double  Knowl_Vehicle_rWheel, Knowl_Vehicle_iDiff;
    double  Knowl_Vehicle_iFGear[ZORDrv_nGearMax + 1];   /* count first */
    double  Knowl_Vehicle_iBGear[ZORDrv_nGearMax + 1];
    double  nEngMin[ZORDrv_nGearMax + 1];                /* "DecShift.nEngine.Limits" */
    double  nEngMax[ZORDrv_nGearMax + 1];
    int32_t ControlMode;          /* 0..3, the host writes -1 */
    double  Mode1[4];
    int32_t n_road;
    double* x_road;               /* not owned */
    double* y_road;
    double  sStartSpeed;          /* m */
    int32_t n_speed;
    double* s_speed;              /* not owned */
    double* v_speed;
    void*   LongUserData;
    void*   LatUserData;
    void*   LongUserFunc;         /* the lite functions' issue gives their types */
    void*   LatUserFunc;
    double  Knowl_Long_tPreEngDead, Knowl_Long_tPreBraDead;
    double  Knowl_Long_ThrottlePfP, Knowl_Long_BrakePfP;
};
static_assert(sizeof(tZORDrvLite) == 1832, "tZORDrvLite is part of the interface");

/* Clears the record and sets the library defaults; the first argument is not used. */
void ZORDrv_ParamDefaults(void* unused, tZORDrvParam* par);
/* Checks, corrects and applies the record to the instance; completes the record's GG, slip and
 * per-gear tables. Problems are logged and corrected, never fatal: there is no error result. */
void ZORDrv_ParamSet(tZORDrvInst* inst, tZORDrvParam* par);
/* Fills par from the instance's working values (settings and/or knowledge). */
void ZORDrv_ParamGet(tZORDrvInst* inst, tZORDrvParam* par, int settings, int knowledge);
/* Lists the record through ZORDrv_Log at level 10. */
void ZORDrv_ParamPrint(const tZORDrvParam* par);

#endif
