/*
 * Object sensors: ideal detectors of traffic objects mounted on body frames of the vehicle and
 * its trailers. Each one measures, for every traffic object within the observation radius, a
 * reference point and (by calculation class) the nearest visible point of the object's
 * envelope, decides which objects it detects within its range and apertures, and selects one
 * relevant target: the closest detected object, or the nearest one in the driving lane
 * predicted from the lateral acceleration. The ACC and AEB controls read the records by name.
 *
 * There is no Delete: a test run's records stay until the next New, whose first step parks the
 * quantities on template records.
 *
 * Threads: New (test-run start thread) writes the arrays, ObjectSensorCount and the per-object
 * records while no cycle runs; Calc (main thread's cycle, state Simulate) writes the results
 * and the traffic objects' DetectLevel; readers run in the main thread. No locks.
 */
#ifndef KS_SENSORS_OBJECTSENSOR_H
#define KS_SENSORS_OBJECTSENSOR_H

#include <cstdint>

#include "vehicle/BodySensor.h"

struct tInfo;

enum tObjectSensorTracking { ObjSensTrack_None = 0, ObjSensTrack_LaneTracking = 1, ObjSensTrack_ClosestObject = 2 };
enum tObjectSensorCalcClass {
    ObjSensCalc_ReferencePoint = 0, ObjSensCalc_RelativeAngles = 1, ObjSensCalc_NearestPoint = 2,
    ObjSensCalc_ImageArea = 3
};

struct tObjectSensorPnt {
    double ds[3];              /* m, point relative to the sensor, sensor axes */
    double dv[3];              /* m/s, its relative velocity, sensor axes */
    double r_zyx[3];           /* rad, rotation of the object relative to the sensor */
    double ds_p;               /* m, distance */
    double dv_p;               /* m/s, range rate (negative when approaching) */
    double alpha;              /* rad, azimuth */
    double theta;              /* rad, elevation */
};

/* One traffic object seen by one sensor, and the relevant target's copy. */
struct tObjectSensorObj {
    int32_t ObjId;
    char    name[10];
    double  width, height, length, zOff;   /* m, from the object */
    int32_t obsv;              /* 1: within the observation radius */
    int32_t dtct;              /* 1: detected */
    int32_t InLane;            /* 1: in the predicted lane (LaneTracking) */
    tObjectSensorPnt RefPnt;
    tObjectSensorPnt NearPnt;
    double  IncAngle_alpha, IncAngle_beta;   /* rad (ImageArea) */
    double  ImgArea_NearP, ImgArea_LeftP, ImgArea_RightP;   /* -1 left .. +1 right, -2 none */
};

struct tObjectSensor {
    tBodySensor mount;         /* name, mounting (pos: m in the frame), kinematics, frame */
    double  range;             /* m */
    double  alpha;             /* rad, half horizontal aperture */
    double  theta;             /* rad, half vertical aperture */
    double  rot[3];            /* rad, view mounting rotation (x always 0) */
    double  rx_ext, ry_ext, rz_ext;   /* rad, external rotation (ExtMotion) */
    double  tx_ext, ty_ext, tz_ext;   /* m, external offset, frame axes (ExtMotion) */
    double  pos[3];            /* m, global sensor position at the last evaluation */
    double  rotMat[9];         /* sensor to global axes at the last evaluation */
    int32_t tracking;          /* tObjectSensorTracking */
    int32_t nObsv;
    int32_t* obsvIds;          /* ids of the observed objects (room for all) */
    tObjectSensorObj relvTgt;
    int32_t relvTgtObjId;      /* -1 none */
    int32_t dtct;              /* 1: a relevant target exists */
    double  DrvLaneCurv;       /* 1/m (LaneTracking) */
    int32_t UpdRate;           /* 1/s */
    double  TimeStamp;         /* s, simulation time of the last evaluation */
};

struct tObjectSensorPriv;

extern tObjectSensor* ObjectSensor;
extern int            ObjectSensorCount;

int  ObjectSensor_Init(void);
/* Test-run start: the sensors of the vehicle and trailer files. 0, or -1 with the count 0. */
int  ObjectSensor_New(void);
int  ObjectSensor_Calc(double dt);
int  ObjectSensor_Cleanup(void);
void ObjectSensor_FreeAll(void);
/* One sensor below prefix: 0, -1 (logged) or -2 (the table reader logged). */
int  ObjectSensor_ReadParams(tInfo* inf, tObjectSensor* os, tObjectSensorPriv* priv,
                             const char* prefix, const char* mname);
void ObjectSensor_Eval(tObjectSensor* os, tObjectSensorPriv* priv);
void ObjectSensor_DeclQuants(int dummy);

int  ObjectSensor_FindByName(const char* name);
tObjectSensor*     ObjectSensor_GetByIdx(int index);
tObjectSensorPriv* ObjectSensor_GetPrivByIdx(int index);
tObjectSensorObj*  ObjectSensor_GetObjByIdx(int sensor, int trafficIdx);
tObjectSensorObj*  ObjectSensor_GetObjByObjId(int sensor, int objId);
tObjectSensorObj*  ObjectSensor_GetObjByName(const char* sensorName, const char* objName);
int  ObjectSensor_Deactivate(int index);
int  ObjectSensor_Activate(int index);
/* The observation radius in use (m). */
int  ObjectSensor_ObservRadius(void);

#endif
