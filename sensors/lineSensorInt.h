/* The line sensor's private record and module outputs, for its file and its tests. */
#ifndef KS_SENSORS_LINESENSORINT_H
#define KS_SENSORS_LINESENSORINT_H

#include "sensors/LineSensor.h"

struct tRoadEvalHandle;
struct tRoadLineSensorDet;

struct tLineSensorBeam {
    double HDir[3], HDirG[3];  /* horizontal direction, sensor and global axes */
    double UDir[3], UDirG[3];  /* upper edge */
    double DDir[3], DDirG[3];  /* lower edge */
    double DEnd[3];            /* m, global end of the lower edge at full range */
    double DHeight;            /* m, signed height of DEnd above the road plane */
};

struct tLineSensorPriv {
    int32_t PosInFrB;
    tRoadEvalHandle* EvalHandle;   /* owned */
    double  PosRef[3];         /* m */
    double  M[9], C[9], F[9], G[9];
    uint8_t ExtMotion;
    uint8_t AngleAperture;
    int32_t nCycleOffset, CycleCount, OffsetCount, nCycles;
    tLineSensorBeam Beam[5];
    char    msgPrefix[32];     /* "LineSensor <i>: " for the road evaluation */
};

/* The line-detection selection and its outputs. */
struct tLineDetect {
    int32_t LDSensorId, LineIdxL, LineIdxR;
    int32_t nPtsL, nPtsR;
    double  pL[LINESENSOR_LDPOINTS][3], pR[LINESENSOR_LDPOINTS][3];
};
extern tLineDetect LineDetect;

tLineSensorPriv* LineSensor_GetPrivByIdx(int index);
/* The footprint of the view on the road plane through Q with normal n, for the sensor at P:
 * the number of points written to poly (0: the lower edges never reach the road). Fills the
 * beams' global directions, ends and heights. */
int  LineSensor_Footprint(tLineSensorPriv& p, double range, const double P[3], const double Q[3],
                          const double n[3], double poly[7][2]);

/* The lines the road side returned, converted for the sensor at P (axes p.G, or p.F with
 * PosInFrB), split by their lateral offset at x = 0 and written nearest first (at most 100). */
void LineSensor_TakeLines(tLineSensor& ls, tLineSensorPriv& p, const double P[3], const tRoadLineSensorDet* det,
                          int nDet);

#endif
