/*
 * Tire kind TASS_MF: a wheel's tire computed by the MF-Tyre/MF-Swift run-time library through
 * its C interface ("mfs_api_..."). The library keeps one simulation object for the process and
 * one tire object per wheel, reads the property file itself and asks the adapter's road
 * callback for the road (road method "external"). The kind does its own road contact: Calc
 * hands the wheel state to the library and writes contact geometry, forces and slips back.
 *
 * Threads: New and Delete run in the test-run start and end threads and write the module state
 * (library handle, entry points, simulation object, tire count, quantity storage, message
 * buffer); Calc runs in the main thread (the start thread in the static equilibrium and the
 * model check). The library calls the road callback and the message function only from inside
 * the adapter's own calls, in the calling thread. No locks.
 */
#ifndef KS_TIRE_ADAPTERS_TIREMFSWIFT_H
#define KS_TIRE_ADAPTERS_TIREMFSWIFT_H

#include "tire/Tire.h"
#include "tire/adapters/TireAdapter.h"

#include <cstdint>

struct tInfo;

/* What the adapter gives the library. */
typedef int  (*tMFSRoadFunc)(void* a, void* b, const double* xy, double* z, double* fric3,
                             void* ctx);
typedef void (*tMFSMsgFunc)(int level, const char* text);

/* The library's entry points, as the adapter calls them. */
typedef int   (*tMFSVersionFunc)(void);
typedef void* (*tMFSSimCreateFunc)(void);
typedef int   (*tMFSSimLogFunc)(void* sim, tMFSMsgFunc handler);
typedef int   (*tMFSSimVarinfFunc)(void* sim, int64_t* size);
typedef int   (*tMFSObjFunc)(void* obj);                  /* terminate, tire_init, tire_update */
typedef void* (*tMFSTireCreateFunc)(void* sim);
typedef int   (*tMFSTireIntFunc)(void* tire, int value);  /* the initialize_..._mode calls */
typedef int   (*tMFSTireCallbackFunc)(void* tire, tMFSRoadFunc cb, int kind, void* ctx);
typedef int   (*tMFSTireTextFunc)(void* tire, const char* path);
typedef int   (*tMFSTirePropFunc)(void* tire, const char* path, double* value);
typedef int   (*tMFSTireInputFunc)(void* tire, const double* input);
typedef int   (*tMFSTireOutputFunc)(void* tire, double* frc, double* trq, double* out,
                                    int64_t len);

/* Indexes of the library's output array that the adapter reads. */
enum {
    MFSOut_Fx = 0, MFSOut_Fy = 1, MFSOut_Fz = 2, MFSOut_Mx = 3, MFSOut_My = 4, MFSOut_Mz = 5,
    MFSOut_Slip = 6, MFSOut_Alpha = 7, MFSOut_Inclin = 8, MFSOut_TurnSlip = 9,
    MFSOut_Vx = 10, MFSOut_rLoaded = 11, MFSOut_rEff = 12, MFSOut_MuX = 16,
    MFSOut_VSlipY = 21, MFSOut_VCompress = 22, MFSOut_YawRate = 23,
    MFSOut_Px = 30, MFSOut_Nx = 33,
    MFSOut_MinLen = 40   /* the array is never shorter, whatever the library says */
};

/* Codes of the tire file's words. */
enum { MFSRoad_DefaultFlat = 1, MFSRoad_Internal = 2, MFSRoad_External = 3 };
enum { MFSDyn_SteadyState = 0, MFSDyn_Linear = 1, MFSDyn_NonLinear = 2, MFSDyn_RigidRing = 3 };

struct tTireMFSwift {
    tTireCommon     Common;
    char*           PropFile;       /* owned (malloc) */
    int             PropFileTime;   /* s since 1970 */
    double          R0;             /* m, unloaded radius */
    double          REff;           /* m, Q_RE0 R0 */
    double          FNomin;         /* N */
    double          VertStiffness;  /* N/m, after the pressure correction */
    double          QFz1, QFz2;
    double          FNom;           /* N, nominal load after the pressure correction */
    void*           Tire;           /* the library's tire object */
    tTireLibRoadCtx Road;           /* handed to the library */
    int             RoadMethod, TireSide, ContactMethod, Dynamics, SlipForces;
    double          Input[21];      /* time, position (0), velocity (C), angular velocity (C),
                                       orientation column by column, rim angle, rim speed */
    double          Frc[3];         /* N, at the wheel centre, frame C */
    double          Trq[3];         /* Nm */
    double*         Out;            /* owned (malloc), OutAlloc values */
    int64_t         OutLen;         /* what the library fills */
    int64_t         OutAlloc;       /* at least MFSOut_MinLen */
    int             LastMode;       /* calc mode of the previous call, -1 none */
};

void  Tire_TASS_MF_Register(void);
void* TireMFSwift_New(tInfo* inf, const char* dir, int tireNo, int side, int twin);
int   TireMFSwift_Calc(void* inst, void* IF, double dt);
void  TireMFSwift_Delete(void* inst);
void  TireMFSwift_DeclQuants(void* inst);
/* The library's side files are not watched: always 1 (reload). */
int   TireMFSwift_ParamsChanged(void* inst);
/* The library's road query; ctx is the tire's tTireLibRoadCtx. 1 with the road, 0 off it. */
int   TireMFSwift_RoadCallback(void* a, void* b, const double* xy, double* z, double* fric3,
                               void* ctx);
/* The library's messages: above level 2 errors, the rest logged with "TASS_MF.LogGenMsg". */
void  TireMFSwift_Message(int level, const char* text);

#endif
