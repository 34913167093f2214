/*
 * Tire kind FTire: a wheel's tire computed by the FTire run-time library, reached through a
 * small loader: the installation folder comes from the environment variable KS_FTIRE_HOME, the
 * library is "cti" with the platform's suffix in the folder's "lib". The library reads the tire
 * data file itself, holds one tire per tire number and asks the adapter's road callback for the
 * road. The kind does its own road contact and does not serve the vehicle model check.
 *
 * Threads: New and Delete run in the test-run start and end threads and write the module state
 * (loader and entry points, tire count, switches, the road records of the tire numbers, the
 * additional-output names, the quantity storage); Calc runs in the main thread and writes only
 * its instance and the road record of its tire number, which the road callback reads inside
 * the library's step in the same thread. No locks.
 */
#ifndef KS_TIRE_ADAPTERS_TIREFTIRE_H
#define KS_TIRE_ADAPTERS_TIREFTIRE_H

#include "tire/Tire.h"
#include "tire/adapters/TireAdapter.h"

#include <cstdint>

struct tInfo;

/* ---- the loader ---- */

/* The environment variable naming the FTire installation folder. */
#define KS_FTIRE_HOME_ENV "KS_FTIRE_HOME"

typedef void (*tCtiMsgFunc)(int level, const char* text);
typedef void (*tCtiRoadFunc)(int tireNo, double arg, double x, double y, double* z, double* d1,
                             double* d2, double* d3, double* mu, int* err);

struct tCtidlRecord {
    tCtiMsgFunc Msg;          /* the loader's failures arrive here with level 3 */
    int32_t     Reserved;
    int32_t     Reload;       /* 1: load again even when a library is loaded */
    char        Folder[256];  /* installation folder */
};

/* The installation folder into buf: *err 0, 1 without an installation, 2 when the folder does
 * not fit. */
void ctidlGetInstallFolder(char* buf, int size, int* err);
/* Loads <Folder>/lib/cti<suffix> and resolves every entry point: *err 0; 1 when the library
 * cannot be opened, 2 when an entry point is missing (the library is then unloaded). */
void ctidlInit(tCtidlRecord* rec, int* err);
void ctidlUnload(void);

/* The library's entry points, as the adapter calls them. */
typedef void (*tCtiInfoFunc)(int which, char* buf, int len);
typedef void (*tCtiInitFunc)(void* record864);
typedef void (*tCtiTireFunc)(int tireNo);                     /* multithread flag, close tire */
typedef void (*tCtiVoidFunc)(void);                           /* close */
typedef void (*tCtiIntFunc)(int value);                       /* run-time mode */
typedef void (*tCtiLoadFunc)(int tireNo, int* err, const char* path);
typedef void (*tCtiURMFunc)(int tireNo, int* err, tCtiRoadFunc road, const char* text);
typedef void (*tCtiTireIntFunc)(int tireNo, int value);       /* verbose, animate, output */
typedef void (*tCtiKeyDataFunc)(int tireNo, double* r0, double* rDyn, double* rLoaded,
                                double* massRim, double* iRim1, double* iRim2, double* massFree,
                                double* iFree1, double* iFree2, double* c1, double* c2, int* err);
typedef void (*tCtiDimFunc)(int tireNo, int index, double* value);
typedef void (*tCtiRimFunc)(int tireNo, double* radius, double* inertia, int* err);
typedef void (*tCtiTireDblFunc)(int tireNo, double value);    /* temperatures, pressure */
typedef void (*tCtiFindSigFunc)(int tireNo, int* number, const char* name);
typedef void (*tCtiForcesFunc)(int tireNo, double time, const double* pos, const double* rot,
                               const double* vel, const double* omega, int mode, double* frc,
                               double* trq, int* err);
typedef void (*tCtiTydexFunc)(int tireNo, int n, double* signals);
typedef void (*tCtiGetSigFunc)(int tireNo, double* value, int number);

enum { FTireMaxOut = 10, FTireOutName = 128, FTireNTydex = 100, FTireNRoads = 26 };

/* The TYDEX signals the adapter reads. */
enum {
    FTSig_Fx = 0, FTSig_Fz = 2, FTSig_Mx = 3, FTSig_Alpha = 6, FTSig_Slip = 7, FTSig_Inclin = 8,
    FTSig_P = 25, FTSig_W = 28, FTSig_Deflection = 43, FTSig_Cvy = 44, FTSig_LongSlip = 45,
    FTSig_LatSlip = 46, FTSig_Mu = 77, FTSig_FrcC = 81
};

struct tTireFTire {
    tTireCommon Common;
    int         Verbose, Animation, AdditionalOutput;
    int         nAddOut;            /* 0..10 */
    char*       PropFile;           /* owned (malloc) */
    int         PropFileTime;       /* s since 1970 */
    double      RoadTemp;           /* K */
    double      TirePressure;       /* bar, -99999: not set */
    double      RimRadius, UnloadedRadius;   /* m */
    double      C1, C2;             /* radial stiffness coefficients */
    double      MassFree;           /* kg */
    double      P[3];               /* m, contact point */
    double      Deflection;         /* m */
    double      Sig44to49[6];       /* C_v_y, P_v_longslip, P_v_latslip, C_v_x (m/s),
                                       belt_rmax_inflation (m), rim_rotv_2WC (rad/s) */
    double      Friction;
    double      FrcC[3], TrqC[3];   /* N, Nm */
    double      RollingLoss;        /* N */
    double      Belt2Rim, DynRadius;    /* m */
    double      FrcISO[3], TrqISO[3];
    int         ModePrepNoRoad, ModePrepWithRoad, ModePrepWhlNoRoad, ModePrepWhlWithRoad,
                ModeSimulate;
    double      AddOut[FTireMaxOut];
    double      Tydex[FTireNTydex]; /* the last step's signals */
    int         Finished;           /* 1 once New succeeded: its quantities exist */
};

void  Tire_FTire_Register(void);
void* TireFTire_New(tInfo* inf, const char* dir, int tireNo, int side, int twin);
int   TireFTire_Calc(void* inst, void* IF, double dt);
void  TireFTire_Delete(void* inst);
void  TireFTire_DeclQuants(void* inst);
/* The library's side files are not watched: always 1 (reload). */
int   TireFTire_ParamsChanged(void* inst);
/* The road callbacks given to the library: the road under (x, y), or the flat dummy road. */
void  TireFTire_RoadCallback(int tireNo, double arg, double x, double y, double* z, double* d1,
                             double* d2, double* d3, double* mu, int* err);
void  TireFTire_DummyRoad(int tireNo, double arg, double x, double y, double* z, double* d1,
                          double* d2, double* d3, double* mu, int* err);
/* Messages of the library and the loader: below level 2 logged, from 2 on errors. */
void  TireFTire_Message(int level, const char* text);
/* The road record of a tire number (0..25), or NULL. */
tTireLibRoadCtx* TireFTire_RoadCtx(int tireNo);

#endif
