/*
 * The driver's course, imported from the route through the host's road callbacks
 * (tZORDrvIOFuncs): course points with lateral room, the height and lateral-inclination lists,
 * the speed-limit and external-speed lists (tZORDrvSDC in ZORDrvInst.h), and a stored copy from
 * which ZORDrv_ResetRoad restores it. With a learning switch on the course is a fixed straight.
 * All arrays go through the memory accounting (ZORDrvMem.h).
 *
 * Threads: the import runs in the test-run start thread; ZORDrv_ResetRoad inside the GenSDC job.
 */
#ifndef KS_DRIVER_LIB_ZORDRVCOURSE_H
#define KS_DRIVER_LIB_ZORDRVCOURSE_H

struct tZORDrvInst;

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
 * the slope); *idx is the caller's search index along the course. */
void ZORDrv_SlopeCorr(tZORDrvInst* inst, double s, double v, int* idx, double* acc);

#endif
