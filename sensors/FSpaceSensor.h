/*
 * Free-space sensors: a grid of segments over the field of view, each reporting the nearest
 * point of any traffic object within range (distance, direction, position, range rate, object
 * id), with occlusion between the objects' envelope faces. With FSpace Plus a GPU sensor
 * process renders the segments instead and FSpaceSensor_Result takes its result blocks over.
 *
 * Threads: New (test-run start thread) writes the arrays, FSpaceSensorCount and the face
 * buffer while no cycle runs; Calc and Result (main thread) write the segment outputs, pos,
 * rotMat and TimeStamp; readers run in the main thread. No locks.
 */
#ifndef KS_SENSORS_FSPACESENSOR_H
#define KS_SENSORS_FSPACESENSOR_H

#include <cstdint>

#include "vehicle/BodySensor.h"

struct tInfo;
struct tGPUSensor;

enum { FSPACE_MAX_FACES = 3000 };
/* Bounds of the segment counts ("nHorSegm", "nVerSegm"): each side and all cells. */
enum { FSPACE_MAX_SEGM_SIDE = 10000, FSPACE_MAX_SEGM = 1000000 };

struct tFSpaceSegm {
    int32_t ObjId;             /* -1 free */
    double  point[3];          /* m, global nearest point */
    double  dsv[3];            /* m, point relative to the sensor, sensor axes */
    double  dvv[3];            /* m/s, relative velocity of the point, sensor axes */
    double  ds;                /* m, 0 when free */
    double  dv;                /* m/s, range rate */
    double  alpha;             /* rad, azimuth */
    double  theta;             /* rad, elevation */
    int32_t MatId;             /* material id (FSpace Plus) */
    double  CosIncid;          /* cosine of the incidence angle (FSpace Plus) */
};

struct tFSpaceSensor {
    tBodySensor mount;
    double  range;             /* m */
    double  alpha;             /* rad, half horizontal field of view */
    double  theta;             /* rad, half vertical aperture */
    double  rot[3];            /* rad, mounting rotation about x, y, z */
    double  rx_ext, ry_ext, rz_ext;   /* rad (ExtMotion) */
    double  tx_ext, ty_ext, tz_ext;   /* m, frame axes (ExtMotion) */
    double  pos[3];            /* m, global sensor position of the last update */
    double  rotMat[9];         /* sensor to global axes of the last update, row-major */
    int32_t UpdRate;           /* 1/s */
    int32_t nHorSegm, nVerSegm, nSegm;
    tFSpaceSegm* segm;         /* nSegm outputs (owned); (r, c) at r * nHorSegm + c */
    double  TimeStamp;         /* s */
    int32_t PlusActive;
    int32_t PlusQuantities;
    int32_t nSegmResHor, nSegmResVer;
    int32_t PlusFilter;        /* 1 nearest, 0 strongest */
    double  range_min;         /* m */
    double  Latency[2];        /* update periods */
    int32_t CycleOffsetIgnore;
};

struct tFSpaceSensorPriv;

extern tFSpaceSensor* FSpaceSensor;
extern int            FSpaceSensorCount;

int  FSpaceSensor_Init(void);
/* Test-run start: the sensors of the vehicle and trailer files. 0, or -1 with the count 0. */
int  FSpaceSensor_New(void);
int  FSpaceSensor_Calc(void);
int  FSpaceSensor_Cleanup(void);
void FSpaceSensor_FreeAll(void);
/* One sensor below prefix: 0, -1, -2 (rot table) or -3 (FSpace Plus keys). */
int  FSpaceSensor_ReadParams(tInfo* inf, tFSpaceSensor* fs, tFSpaceSensorPriv* p, const char* prefix,
                             const char* mname);
int  FSpaceSensor_ReadPlusParams(tInfo* inf, tFSpaceSensor* fs, tFSpaceSensorPriv* p, const char* prefix,
                                 const char* mname);
/* The GPU sensor link at cycle begin, when the instance's result is complete: 0 or -1. */
int  FSpaceSensor_Result(tGPUSensor* g);
int  FSpaceSensor_FindByName(const char* name);
tFSpaceSensor* FSpaceSensor_GetByIdx(int index);

#endif
