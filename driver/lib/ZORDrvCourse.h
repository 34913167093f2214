/*
 * The driver's course record and its import from the route through the host's road callbacks
 * (tZORDrvIOFuncs): course points with lateral room, the height and lateral-inclination lists,
 * the speed-limit and road-speed lists, and a stored copy from which ZORDrv_ResetRoad restores
 * it. With a learning switch on the course is a fixed straight. The course construction and the
 * lookups (driver/course/ZORDrvSDC.h) complete the record. All arrays go through the memory
 * accounting (ZORDrvMem.h) and are sized exactly to their counts.
 *
 * Threads: the import runs in the test-run start thread. The GenSDC job builds into its own
 * record (tZORDrvSDCJob) and its release, in the thread that steps the driver, swaps that record
 * into the current one; the step therefore sees the old or the new course, never a mixture.
 */
#ifndef KS_DRIVER_LIB_ZORDRVCOURSE_H
#define KS_DRIVER_LIB_ZORDRVCOURSE_H

#include <cstdint>

struct tZORDrvInst;

/* A float list along the course: s and a value. */
struct tZORDrvSList {
    int32_t n;
    float*  s;
    float*  v;
};

/* The course record. The road part (up to ExtVel) is filled by the import; the construction
 * cleans and extends the points and fills the rest. The splines of the course live in the
 * instance (SplX, SplY current; SplXWork, SplYWork being built). */
struct tZORDrvSDC {
    int32_t  n;
    float*   s;             /* m, ascending */
    float*   x;             /* m */
    float*   y;
    float*   WidthLeft;     /* m, room to the left */
    float*   WidthRight;
    float*   Weight;        /* smoothing weight of the point for the course splines */
    int32_t* PointFlags;
    tZORDrvSList ZPos;      /* height (m) */
    tZORDrvSList LatInc;    /* lateral inclination (tangent of the cross slope) */
    double   sLapBegin;     /* m, where a lap begins */
    double   sLapEnd;       /* m, where a lap ends; for a course without laps its last s */
    double   sMax;          /* m, s of the last point */
    tZORDrvSList SpeedLim;  /* m/s, speed limits of the road */
    tZORDrvSList ExtVel;    /* m/s, speed profile delivered by the road */
    int32_t  Equidist;      /* 1: points equidistant in s, the interval is computed */
    double   sStart;        /* m, s of the first point */
    double   sLapBeginFirst;   /* m, lap begin found on the road points */
    double   sLapEndFirst;     /* m, lap end found on the road points */
    float    InvDs;         /* 1/m, 1/ds of equidistant points */
    float*   x_new;         /* m, work points of the construction, null outside it */
    float*   y_new;
    int32_t  iBOLap, iEOLap;   /* indices of the lap begin and lap end points */
    double   sLapPeriod;    /* m, from a point of the lap to its copy one lap on; 0 without laps */
};

/* The stored copy of the imported course (no tolerances). */
struct tZORDrvSDCSaved {
    int32_t  n;
    float*   s;
    float*   x;
    float*   y;
    float*   WidthLeft;
    float*   WidthRight;
    int32_t* PointFlags;
    tZORDrvSList ZPos, LatInc, SpeedLim, ExtVel;
};

/* The GenSDC job's course: a copy of the road part (the stored road on a reset) that the job
 * builds on, with what the construction decides beside the points. Ready while the job owns it. */
struct tZORDrvSDCJob {
    tZORDrvSDC SDC;
    int32_t    Ready;
    int32_t    LapDriving;
    int32_t    iStart;
};

/* Request to the host road of the lateral ControlMode 2, with its answer. */
struct tZORDrvCbReq {
    double s, sRel;         /* m, course coordinate and s - sRoad */
    double x, y;            /* m */
    double dx, dy;          /* tangent */
    double Curv;            /* 1/m */
};

/* The pylon cursor of the import. */
struct tZORDrvPylon {
    int    idx, n;
    double gap;
    double s, x, y, width;
};

int  ZORDrv_RoadGet(tZORDrvInst* inst);
int  ZORDrv_RoadGetFromZORROAD(tZORDrvInst* inst);
int  ZORDrv_ResetRoad(tZORDrvInst* inst);
void ZORDrv_RoadFree(tZORDrvInst* inst);
double ZORDrv_NextPylon(tZORDrvInst* inst, int (*evalST)(double, double, double*), int n,
                        const double* gates, tZORDrvPylon* cur);

/* The work arrays of an import, grown by ZORDrv_CourseGrow (sizes through the memory accounting). */
struct tZORDrvCourseWork {
    int    n, cap;              /* points and point capacity */
    float *s, *x, *y, *wl, *wr;
    int    nZ, capZ, nL, capL;  /* height and inclination lists */
    float *zs, *zv, *ls, *lv;
};
/* 0, or 401 when an array could not be grown. */
int  ZORDrv_CourseGrow(tZORDrvCourseWork* w, int reserve);
void ZORDrv_CourseFreeWork(tZORDrvCourseWork* w);
/* The spacing with which a reworked piece of length len is filled; 0 when it gets only its end. */
double ZORDrv_CoursePieceSpacing(double len);

/* Corrects the acceleration *acc in place for the course's longitudinal slope at s (9.81 times
 * the slope) and its vertical curvature at speed v; *idx is the caller's search index in the
 * height profile (driver/course). */
void ZORDrv_SlopeCorr(tZORDrvInst* inst, double s, double v, int* idx, double* acc);

#endif
