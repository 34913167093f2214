/*
 * Traffic-sign sensors: ideal detectors of the road's traffic signs within range and apertures,
 * nearest first, with the plates and values the road gives each sign; optionally restricted to
 * at most ten named sign types, each type then filed with its nearest four detections.
 *
 * Threads: New and Delete (test-run start and end threads) write the arrays, the count and the
 * sign selections while no cycle runs; Calc (main thread, state Simulate) writes the
 * detections, pos, rotG and TimeStamp; readers run in the main thread. No locks.
 */
#ifndef KS_SENSORS_TSIGNSENSOR_H
#define KS_SENSORS_TSIGNSENSOR_H

#include <cstdint>

#include "vehicle/BodySensor.h"

struct tInfo;

enum { TSIGN_MAX_DETECT = 40, TSIGN_MAX_SELTYPES = 10, TSIGN_MAX_PER_TYPE = 4 };

struct tTSignPlate {
    char    TypeName[32];
    char    Text[256];
    int32_t TypeId;            /* -1 absent */
    float   val0, val1;
    uint8_t TwoSided;          /* main plate: detectable from its back */
};

struct tTSignDetection {
    uint8_t FacesSensor;       /* 1: face turned toward the sensor */
    int32_t ObjId;             /* -1 empty */
    double  Pos[3];            /* m, global */
    double  Dir[3];            /* face direction, global, as the road gives it */
    double  ds[3];             /* m, sensor axes (or body-frame axes from the reference point) */
    double  dist;              /* m */
    double  Height;            /* m */
    double  Value;
    tTSignPlate Main, Suppl0, Suppl1;
};

struct tTSignSensor {
    tBodySensor mount;
    double  range;             /* m */
    double  alpha;             /* rad, half horizontal aperture */
    double  theta;             /* rad, half vertical aperture */
    double  rot[3];            /* rad */
    double  rx_ext, ry_ext, rz_ext;   /* rad */
    double  tx_ext, ty_ext, tz_ext;   /* m, body-frame axes */
    double  pos[3];            /* m, global sensor origin at the last update */
    double  rotG[9];           /* sensor to global axes at the last update, row-major */
    double  TimeStamp;         /* s */
    int32_t UpdRate;           /* Hz */
    int32_t nSign;
    tTSignDetection Sign[TSIGN_MAX_DETECT];
};

struct tTSignSensorPriv;

extern tTSignSensor* TSignSensor;
extern int           TSignSensorCount;

int  TSignSensor_Init(void);
/* 0 or -1 (everything released, count 0). */
int  TSignSensor_New(tInfo* inf);
int  TSignSensor_Calc(void);
void TSignSensor_Delete(void);
int  TSignSensor_Cleanup(void);
/* The quantities at the real records (0) or at the scratch records (1). */
void TSignSensor_DeclQuants(int scratch);
int  TSignSensor_FindByName(const char* name);
tTSignSensor* TSignSensor_GetByIdx(int index);

#endif
