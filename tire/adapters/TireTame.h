/*
 * Tire kind TameTire: the horizontal forces and the thermal state of a tire computed by the
 * TameTire run-time library. The tire class does the road contact (the kind registers without
 * OwnRoadContact); the library gets the whole interface record each step, returns forces,
 * torques, slips and temperatures, and renews the radial stiffness and unloaded radius that the
 * next road contact uses.
 *
 * Threads: New and Delete run in the test-run start and end threads and write the module state
 * (library handle, entry points, tire count, the quantity storage); Calc runs in the main thread
 * and reads only the entry points and its own instance. They never run at once: no locks.
 */
#ifndef KS_TIRE_ADAPTERS_TIRETAME_H
#define KS_TIRE_ADAPTERS_TIRETAME_H

#include "tire/Tire.h"

#include <cstdio>

struct tInfo;

/* The library's entry points, as the adapter calls them. */
typedef int         (*tTameInitFunc)(const char* propertyFile, int side);
typedef int         (*tTameReinitFunc)(int handle, double tempAir, double tempCore, double tempSurf);
typedef int         (*tTameUseFunc)(int handle, double dt, tTireIF* IF, double rimRotv,
                                    double tempRim, double fz, double inclin, double mu,
                                    double tempTrack, double tempAmb, double time, double heading,
                                    double* out);
typedef int         (*tTameEndFunc)(int handle);
typedef void        (*tTameVersionFunc)(char* buf16);
typedef const char* (*tTameErrStrFunc)(void);

/* The output array of "tametire_use". */
enum {
    TameOut_Fx, TameOut_Fy, TameOut_Mx, TameOut_My, TameOut_Mz,
    TameOut_TempCore, TameOut_TempCoreAvg, TameOut_TempSurf, TameOut_Press,
    TameOut_Unused, TameOut_rEff, TameOut_Alpha, TameOut_Slip,
    TameOut_RadialStiffness, TameOut_UnloadedRadius,
    TameOut_N
};

struct tTireTame {
    tTireCommon Common;
    char*       PropFile;        /* owned (malloc) */
    int         PropFileTime;    /* s since 1970 */
    int         Handle;          /* the library's tire */
    int         Initialised;     /* 1 once tametire_init succeeded */
    double      TempInitAir;     /* degC */
    double      TempInitCore;    /* degC */
    double      TempInitSurf;    /* degC */
    double      TempTrack;       /* degC */
    double      TempAmbient;     /* degC, renewed each Calc */
    double      Heading;         /* rad, integrated turning of the wheel */
    double      Press;           /* bar */
    double      TempCore;        /* degC */
    double      TempCoreAvg;     /* degC */
    double      TempSurf;        /* degC */
    double      TempRim;         /* degC */
    double      Out[TameOut_N];  /* the library's last outputs */
};

/* The library's entry points while it is loaded, NULL otherwise. */
extern tTameInitFunc    p_tametire_init;
extern tTameReinitFunc  p_tametire_reinit;
extern tTameUseFunc     p_tametire_use;
extern tTameEndFunc     p_tametire_end;
extern tTameVersionFunc p_tametire_version;
extern tTameErrStrFunc  p_tametire_errstr;

void  Tire_TameTire_Register(void);
void* TireTame_New(tInfo* inf, const char* dir, int tireNo, int side, int twin);
int   TireTame_Calc(void* inst, void* IF, double dt);
void  TireTame_Delete(void* inst);
void  TireTame_DeclQuants(void* inst);
/* Scans the property file for the keys the adapter needs and publishes the dimensions into the
 * tire file. 0, or -1 after the error (New goes on). */
int   TireTame_ReadPropertyFile(tInfo* inf, const char* path, int tireNo);
/* The scan over an open property file (path for the messages). */
int   TireTame_ScanPropertyFile(tInfo* inf, FILE* fp, const char* path, int tireNo);

#endif
