/*
 * The program's side of the driver model: one full and two lite driver instances per test run,
 * their parameters, road and vehicle state, the driver quantities "Driver.*" and the learned
 * results. All of it lives in the module record `driver`.
 *
 * Threads: New and Delete in the test-run start and end threads while no cycle calls Calc;
 * everything else in the main thread. The parameter callback (DriverParam.h) writes StepDivisor,
 * Learning, LearnMaxSpeed, CruisingSpeed, ModelCheckRun and the record copies in the start thread.
 * No locks.
 */
#ifndef KS_DRIVER_DRIVER_H
#define KS_DRIVER_DRIVER_H

#include "driver/lib/ZORDrvParam.h"

#include <cstdint>

struct tInfo;
struct LinMap;
struct tRoadEvalHandle;
struct tZORDrvInst;
struct tDrivManManeuver;
struct tDrivManList;
struct tDrivManUse;

struct tDriver {
    uint8_t  Ready;             /* New succeeded, until Delete */
    uint8_t  QuantsDefined;     /* value-set and flag quantities declared */
    int8_t   Debug;             /* "Driver.Debug" */
    char*    ResultFName;       /* owned */
    void*    OutSet6;           /* output value sets of the full instance */
    void*    OutSet7;
    void*    OutSet9;
    void*    OutSet8;
    int32_t  LatOutput;         /* the steering outputs come from the instance */
    int32_t  LongActive;
    int32_t  DrivMaxSpeed;
    int32_t  CycleCount;        /* Calc calls since New */
    int32_t  StepDivisor;       /* a full step every StepDivisor-th cycle */
    tZORDrvInst*     Inst;
    tRoadEvalHandle* RoadEval;  /* owner "ZORDriver" */
    uint8_t  ManFlag;           /* the manoeuvre set-up's */
    tZORDrvInst*     LiteLong;
    tZORDrvInst*     LiteLat;
    int32_t  SteerBy;           /* 1 angle, 2 torque */
    double   SteerAng;          /* rad */
    double   SteerAngVel;       /* rad/s */
    double   SteerAngAcc;       /* rad/s^2 */
    double   SteerTrq;          /* Nm */
    double   RiderQ;            /* rad, motorcycle */
    double   RiderQp;           /* rad/s */
    LinMap*  GasMap;            /* pedal to vehicle gas, NULL none */
    LinMap*  GasMapInv;
    double   Gas;
    double   Brake;
    double   BrakeLever;
    double   BrakePark;
    double   Clutch;
    int32_t  GearNo;
    int32_t  GearNoTrgt;
    int32_t  SelectorCtrl;
    int32_t  Shifting;
    int32_t  SetGearNo;         /* -99 none */
    struct {                    /* "Driver.ReCon." */
        uint32_t DriveMode;     /* 0 none, 1 drive at Speed, 2 stop at StopDist, 3 backward */
        double   Speed;         /* km/h */
        double   Accel;         /* m/s^2 */
        double   Decel;         /* m/s^2 */
        double   StopDist;      /* m */
        double   StopTime;      /* s */
        int32_t  StopTask;
        int32_t  Task;
        int32_t  Task_lat;
        int32_t  JunDir;
        double   ADAS_LD_Coef;
        double   ADAS_LD_T;
        int32_t  AddDrivOrder_active;
    } ReCon;
    struct {
        int32_t Consider;
        struct {
            int32_t Targ_Dtct;
            int32_t ObjId;
            int32_t State;
            double  dDist;      /* m */
            double  dSpeed;     /* m/s */
        } FOL, ONC;             /* followed and oncoming target */
        int32_t Overtake;
        int32_t SetIndicator;
    } Trf;
    int32_t  DriveCharIChange;
    double   DriveCharCF_GGExp;
    double   DriveCharCF_axy;
    int32_t  ResultCount;
    int32_t  AdaptPhase;
    int32_t  Learning;
    int32_t  LearnMaxSpeed;
    uint8_t  FullOutput;
    tInfo*   Results;
    double   CruisingSpeed;     /* km/h */
    int32_t  ModelCheckRun;
    double   TimeOffset;        /* s, simulation time at the instance's creation */
    /* Copies of the library records: the parameters (filled by Driver_ParamCallback) and the
     * settings of the lite instances LiteLat and LiteLong, in this order. */
    tZORDrvParam Param;
    tZORDrvLite  Lite[2];
};

extern tDriver driver;

void Driver_Reset(void);
/* Program start, by the application for the manoeuvres, which stand above the driver
 * (App_RegisterHooks): their list, whose previous manoeuvre a lite instance compares with the
 * current one, and what the list uses (the steering by torque). Until then there is no previous
 * manoeuvre and the steering is by angle, and every Driver_New warns of it. */
void Driver_SetManeuverList(const tDrivManList* list, const tDrivManUse* use);
int  Driver_DeclQuants(void);
void Driver_PutVersionInfo(void);
int  Driver_New(tInfo* testRun);
int  Driver_Calc(tDrivManManeuver* man);
void Driver_Delete(void);
void Driver_Cleanup(void);
void Driver_SetPassive(void);
void Driver_SetLatPassive(void);
void Driver_ClrLatPassive(void);
int  Driver_IsLatPassive(void);
void Driver_SetLongPassive(void);
void Driver_ClrLongPassive(void);
int  Driver_IsLongPassive(void);
void Driver_LongActivate(tDrivManManeuver* man);
void Driver_LatActivate(void);
void Driver_ResetOutputs(void);
void Driver_GetIdentInfo(int reply[2]);
int  Driver_GetAdaptPhase(void);
int  Driver_GetStatusBits(void);
tZORDrvInst* Driver_GetInst(void);
tZORDrvInst* Driver_GetLiteLat(void);
tZORDrvInst* Driver_GetLiteLong(void);
/* The lite driver's longitudinal part following a manoeuvre's speed function. */
int  Driver_LodInit(tDrivManManeuver* man);
int  Driver_LodCalc(tDrivManManeuver* man);

#endif
