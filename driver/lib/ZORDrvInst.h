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

#include "driver/lib/ZORDrvParam.h"

#include <cstdint>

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
        double  AxAyScale;      /* acceleration scale factor of the longitudinal control */
        double  GGExpScale;     /* exponent scale factor */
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
};

/* The error-index rule: a stored value of 300 or more stays, anything lower is replaced. */
inline void ZORDrv_ErrRaise(tZORDrvInst* inst, int level)
{
    if (inst->ErrState < 300)
        inst->ErrState = level;
}

#endif
