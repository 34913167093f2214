/*
 * The frame the tire kinds of the tire libraries share: the road record and road callback of
 * kinds whose library queries the road itself, the debug switch, the kind and version check of
 * the tire file, the property-file path, the rule that loads a run-time library with the first
 * tire of its kind and unloads it with the last, the publication of the tire's dimensions, the
 * results of kinds with their own road contact, the quantity names with their redirection
 * before Delete, and the wheel-inertia correction of libraries that model a part of the wheel.
 *
 * Threads: New and Delete (the start and end threads) write the library records (handle, entry
 * points, count) and the quantity storage; Calc (the main thread) only reads the entry points
 * and the road record of its own tire. The two never run at once, so nothing here locks.
 */
#ifndef KS_TIRE_ADAPTERS_TIREADAPTER_H
#define KS_TIRE_ADAPTERS_TIREADAPTER_H

#include "tire/Tire.h"

#include <string>

struct tDDictPrefix;

/* Road record of a library that calls back for the road under a point. */
struct tTireLibRoadCtx {
    int              onRoad;         /* out: road-area class of the last evaluation */
    int              Twin;           /* 1: evaluate with the twin's handle and attachment */
    int              TireCalcMode;   /* written by Calc before the library step */
    int              FlatRoad;       /* the tire's flat-road flag, written with TireCalcMode */
    double           MuModelCheck;   /* friction returned in calc mode 8 */
    double           ZHint;          /* m, height hint of the query */
    tDDictEntry*     MuRoadQuant;    /* the wheel's friction quantity, or NULL */
    tRoadEvalHandle* RoadHandle[2];  /* main, twin */
    tTireCPMod*      CPMod[2];       /* main, twin */
};

/* Takes the road handle and attachment of the tire into its slot; onRoad and MuModelCheck 0. */
void TireLibRoadCtx_Init(tTireLibRoadCtx* rc, const tTireCommon* tc);

/* The road under (x, y): *z the height, *mu the friction. Returns the road-area class (also
 * kept in onRoad); 0 after the "Vehicle leaves road" error, *z then the height hint. */
int TireLibRoad_Eval(tTireLibRoadCtx* rc, double x, double y, double* z, double* mu);

/* The debug switch of a kind from the simulation parameters (key such as "TameTire.Debug"). */
int TireAdapter_DebugSwitch(const char* key);

/* 0 when the tire file is of the kind ownKind, version 1; -1 after the error otherwise. */
int TireAdapter_CheckKind(tInfo* inf, int tireNo, const char* ownKind);

/* The tyre or property file named by key, relative to the tire file's folder dir or found in
 * the search folders (else the joined name as it is). -1 when the key is missing (the getter
 * logged it) or empty. */
int TireAdapter_PropertyPath(tInfo* inf, const char* dir, const char* key, std::string& path);

/* Run-time library of a kind, loaded once for all its tires. */
struct tTireAdapterLib {
    const char*        Kind;        /* key prefix: "<Kind>.LibPath" */
    const char*        MsgName;     /* name in the messages */
    const char*        DefaultBase; /* default file name without the platform's suffix */
    const char* const* Entries;     /* entry point names */
    int                nEntries;
    void**             Procs;       /* resolved entry points, nEntries */
    void*              Handle;      /* NULL while not loaded */
    int                Count;       /* live tires of the kind */
    const char*        MissingMsg;  /* error of a missing entry point (the kind's own words), or
                                       NULL for the entry point's name */
};

/* The platform's file-name suffix of run-time libraries. */
extern const char* const TireAdapter_LibSuffix;

/* The path the library is loaded from: "<Kind>.LibPath" of the simulation parameters (the
 * platform key first) below the project folder, else <home>/lib/<DefaultBase><suffix>. */
std::string TireAdapterLib_Path(const tTireAdapterLib* lib);
/* Loads the library unless it is loaded and takes one tire on it: 0, or -1 after the error
 * (the library is then not loaded). */
int TireAdapterLib_Acquire(tTireAdapterLib* lib, int debug);
/* Gives one tire back; the last one unloads the library. */
void TireAdapterLib_Release(tTireAdapterLib* lib, int debug);

/* Writes the library's dimensions into the tire file for TireCommon_Read, with radial damping
 * 0 and no maximal load. */
void TireAdapter_PublishDims(tInfo* inf, double kinRollRadius, double radialStiffness,
                             double nomWidth, double nomRadius, double aspectRatio,
                             double rimRadius);

/* Results of a kind with its own road contact: onRoad, Frc_C, Trq_C (with the twin term),
 * P_t_0, WC2P_0 (when wc2p), rBelt_eff and vBelt. */
void TireAdapter_OwnContactResults(tTireIF* IF, int onRoad, const double frcC[3],
                                   const double trqC[3], const double pt0[3], double rBeltEff,
                                   bool wc2p);
/* Trq_C += TwinOffset_C x Frc_C when the twin offset's y exceeds 0.01 m. */
void TireAdapter_TwinTorque(tTireIF* IF);

/* Sets pfx to the quantity prefix of a kind ("TameTire", "MFSwift", "FTire") for a tire. */
void TireAdapter_QuantPrefix(tDDictPrefix* pfx, const char* kind, int tireNo, int twin);
/* Declares a tire's quantities with decl over the record rec (an instance, or before the
 * instance is freed the kind's storage record, so no quantity points into freed memory). */
void TireAdapter_DeclQuants(const char* kind, int tireNo, int twin,
                            void (*decl)(tDDictPrefix* pfx, void* rec), void* rec);

/* Takes the library's part of the wheel out of "Wheel.mass" and "Wheel.I" of a tire file that
 * carries the wheel's data ("Wheel.mass" given); nothing otherwise. */
void TireAdapter_WheelInertia(tInfo* inf, double libMass, const double libI[3]);

#endif
