/*
 * Internal to the driver host (DriverHost.cpp, DriverCallbacks.cpp, DriverLite.cpp,
 * DriverOBLS.cpp): the hand-over of pedals, commands and vehicle state onto an instance's host
 * block, shared by the full driver and the lite instances, the callbacks handed to the library,
 * and the object-by-lane input.
 *
 * Threads: as Driver.h; the hand-over runs in the main thread, the callbacks in the thread that
 * calls the library.
 */
#ifndef KS_DRIVER_DRIVERINT_H
#define KS_DRIVER_DRIVERINT_H

#include "driver/Driver.h"
#include "driver/learn/ZORDrvLearn.h"   /* the library's enumeration identities */

#include <cstdint>

struct tZORDrvInst;
struct tZORDrvParam;
struct tZORDrvRoadEnv;
struct tDrivManManeuver;

/* The manoeuvres' list and uses (Driver_SetManeuverList); NULL before it. */
extern const tDrivManList* driverManList;
extern const tDrivManUse*  driverManUse;

/* Steps 3 to 8 of the cycle onto inst: pedals and commands from the manoeuvre output, the ReCon
 * update from the manoeuvre's longitudinal kind, the vehicle state when phase is 0. */
void Driver_HandOver(tZORDrvInst* inst, tDrivManManeuver* man, int phase, int firstCycle);
/* Step 11: the longitudinal outputs of inst into the driver record. */
void Driver_TakeLongOutputs(tZORDrvInst* inst, const tDrivManManeuver* man);
/* Step 10: the steering outputs of inst. */
void Driver_TakeSteerOutputs(tZORDrvInst* inst);

/* Steps of Driver_New: the results file's name below the output folder (refusing a name that
 * leaves it), the gas transfer maps of the vehicle data set, the library's memory limit. */
int     Driver_ResultFNameNew(tInfo* testRun);
int     Driver_GasMapsNew(tInfo* vhcl, int errors0);
int32_t Driver_MemSizeLimit(tInfo* simParam);

/* Callbacks of the I/O record (DriverCallbacks.cpp). */
int   Driver_RoadIsLeftHand(void);
int   Driver_RoadGetWidth(double s, double* out);
int   Driver_RoadGetLoop(double* sLoop, double* lLoop);
float Driver_RoadGetLength(void);
int   Driver_RoadRouteEvalST(double s, double t, double* out);
int   Driver_RoadEnv(double lookAhead, tZORDrvRoadEnv* env);
void  Driver_ModelCheckCourse(tZORDrvInst* inst, tZORDrvParam* par);
int   Driver_ModelCheckCourseRun(tZORDrvInst* inst, tZORDrvParam* par);
/* The course range of the model check ("Driver.sCourse" of the selection sel), from at least
 * sStart: 0, or -1 after the error for a range outside the route of that length. */
int   Driver_ModelCheckRange(tInfo* sel, double sStart, double length, double range[2]);
void  Driver_LogCallback(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void  Driver_ResultCallback(tZORDrvInst* inst, tZORDrvParam* par);
const char* Driver_PhaseName(int phase);
/* The 20-byte "sdr" message: kind 1 an event, 2 the results file written. */
void  Driver_SendResultMsg(int kind, int count);
void  Driver_EncodeResultMsg(unsigned char buf[20], int kind, int count);

/* Object-by-lane input (DriverOBLS.cpp). The request and the output record as the driver
 * library hands them over (its traffic perception reads them). */
enum { DriverOBLS_nObj = 10 };
struct tDriverOBLSRange {
    double Min;     /* m, rear range (negative) */
    double Max;     /* m, front range */
};
struct tDriverOBLSRequest {
    int32_t LaneOn[3];              /* left, centre, right */
    tDriverOBLSRange Range[3];      /* in/out */
};
struct tDriverOBLSObj {
    int32_t ObjId;
    int32_t Kind;
    double  dsNear, dsFar;          /* m, along the path */
    double  tNear, tFar;            /* m */
    double  dSpeed;                 /* m/s, the object's speed along the path minus Vhcl.v */
    double  LatVelOnPath;           /* m/s */
};
struct tDriverOBLSLane {
    int32_t Active;
    int32_t LaneId;
    double  tLane;
    int32_t Type;
    double  Width, tLeft, tRight;
    int32_t nFront, nRear;
    tDriverOBLSObj Front[DriverOBLS_nObj];
    tDriverOBLSObj Rear[DriverOBLS_nObj];
};
struct tDriverOBLSOut {
    int32_t Status;
    double  Values[2];
    int32_t nLanes[3];
    tDriverOBLSLane Lane[3][3];
};

void Driver_ObjByLane_New(tInfo* testRun);
/* 0; -2 inactive; -3 too slow or against the route; -1 the evaluation failed. */
int  Driver_ObjByLane_Eval(void* request, void* out);
void Driver_ObjByLane_Delete(void);
/* Read-only views for the tests and the quantities. */
int  Driver_ObjByLane_IsActive(void);
int  Driver_ObjByLane_nObjMax(void);
void Driver_ObjByLane_nLanes(int32_t out[3]);

/* Lite host (DriverLite.cpp). */
void Driver_LiteParamFill(tZORDrvLite* lite);
int  Driver_LadInit(tDrivManManeuver* man);
int  Driver_LadCalc(void);
/* The restart flag of a lite set-up: 1 when man is the previous manoeuvre or its kind
 * (longitudinal when lon, else lateral) differs from the previous one's. */
int  Driver_LiteRestart(const tDrivManManeuver* man, bool lon);

#endif
