/*
 * The driver's speed profile (static desired velocity): its generation along the course from the
 * vehicle's limits, the lookups the controllers and the host read it through (the learning
 * task's speed during a learning run), the racing lap, and the course and profile files.
 *
 * The profile is a smoothing spline v(s) over the course points (knots: the course's s, or the
 * spline's own for a profile the lite set-up builds). A generation works on a grid of one point
 * per metre that exists only while it runs, and leaves its spline in SpNew; ZORDrv_SDVTakeOver
 * makes it the active Sp (and swaps in the GG-exponent tables the generation built). Lookups read
 * Sp (modes 0, 1) or SpNew (mode 2); they allocate nothing and take no lock.
 *
 * Threads: ZORDrv_SDVInit runs in the start thread (longitudinal initialisation) or as the GenSDV
 * or SDVDriveNewLap job. It writes the grid, SpNew, the pending GG tables, the course's
 * PointFlags, a few clamped parameter copies (only when they change), sClampOn (relaxed atomic)
 * and the error index, and reads the course and the characteristics without touching their
 * interval hints; the cycle meanwhile reads Sp. The take-over runs in the stepping thread.
 */
#ifndef KS_DRIVER_COURSE_ZORDRVSDV_H
#define KS_DRIVER_COURSE_ZORDRVSDV_H

#include <cstdint>

struct tZORDrvInst;
struct tZORDrvSpline;

struct tZORDrvSDV {
    tZORDrvSpline* SpNew;       /* built by the last generation, not yet taken over (owned) */
    tZORDrvSpline* Sp;          /* the active profile (owned) */
    int32_t  nGrid;             /* grid points while a generation runs, else 0 */
    float*   vGrid;             /* m/s, index i stands for s = i m */
    float*   axGrid;            /* m/s^2, v dv/ds from point i to i + 1 */
    int32_t* LimFlag;           /* 1 where a road speed limit set the speed; only with limits */
    int32_t  iBegin, iEnd;      /* first grid index of the profile proper, last grid index */
    int32_t  LapCount;          /* racing laps begun */
    int32_t  HintV, HintAx;     /* interval hints of ZORDrv_SDVGet */
    double   vStartGen;         /* m/s, profile speed at the car when a job was created */
    /* work arrays of a generation (nGrid each) */
    float*   ayLim;             /* m/s^2, lateral limit of the point */
    float*   ayGrid;            /* m/s^2, lateral acceleration of the point */
    float*   vMean;             /* m/s, moving average */
};

/* ---- Generation ---- */
/* Generates the profile into SpNew; v (the caller's speed) does not influence it. Returns 0, or
 * a negative value when no profile was built (reported). */
int  ZORDrv_SDVInit(tZORDrvInst* inst, double v);
/* Levels the grid between two close speed minima; nothing below tHold 0.01 s. */
void ZORDrv_SDVFlatten(tZORDrvInst* inst, double tHold);
/* Fits SpNew through the grid at the course points. 0, or negative (reported). */
int  ZORDrv_SDVInitVelSp(tZORDrvInst* inst);
/* Grid speed at s (mode 1: times 1 + DevVel), *flag the limit flag; valid only with a grid. */
double ZORDrv_SDVGridGetVel(tZORDrvInst* inst, double s, int mode, int* flag);
/* Makes a new profile active (Sp = SpNew when SpNew exists) and swaps in new GG tables. */
void ZORDrv_SDVTakeOver(tZORDrvInst* inst);

/* ---- Lookups ---- */
/* Mode 0 Sp, 1 Sp times (1 + vFacSDV), 2 SpNew without the s clamp; at least 0.2 m/s. */
double ZORDrv_SDVGetVel(tZORDrvInst* inst, double s, int* hint, int mode);
/* v dv/ds of the profile, m/s^2 (0 beyond the last point and where v < 0). */
double ZORDrv_SDVGetAx(tZORDrvInst* inst, double s, int* hint, int mode);
/* Both at one s: the same as ZORDrv_SDVGetVel, then ZORDrv_SDVGetAx with the same hint. */
void ZORDrv_SDVGetVelAx(tZORDrvInst* inst, double s, int* hint, int mode, double* v, double* a);
/* Speed and acceleration of Sp at s, unclamped (clears sClampOn). Returns 0. */
int  ZORDrv_SDVGet(tZORDrvInst* inst, double s, double* v, double* ax);
/* Builds the learning task's step spline into Task.SpSDVNew. 0, or -1 (reported). */
int  ZORDrv_AnaFGenSpSDV(tZORDrvInst* inst);
/* Counts the lap; for an active longitudinal driver regenerates the profile. Returns 0. */
int  ZORDrv_SDVDriveNewLap(tZORDrvInst* inst);

/* ---- Files ---- */
/* Composes base name of DrvFName (cut at ".input") + suffix into buf; false when it does not
 * fit. */
bool ZORDrv_SDVFileName(const char* drvFName, const char* suffix, char* buf, int size);
/* Writes the profile files of SpNew (and ".driver.road" in operating mode 1006). 0, or
 * negative when a file failed (reported). */
int  ZORDrv_SDVWrite(tZORDrvInst* inst);

#endif
