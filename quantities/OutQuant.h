/*
 * Output quantities: the result files of the model check and the test rig, written sample by
 * sample from registered variables through the data storage's writers (erg or ASCII table),
 * each with its ".info" description.
 *
 * Values are held in SI units and multiplied on output by the factor of the unit given at
 * registration ("mm" 1000, "deg" 57.29577951, ...; 1 for units not in the table). In-memory
 * logs (OutQuant_EnableLog) keep the unconverted values.
 *
 * Order of use: OutQuant_Init, the Def calls, OutQuant_OpenFile (or ModelCheck_OpenData),
 * OutQuant_AddInfoLine, OutQuant_WriteSample per sample, OutQuant_Cleanup. One thread at a time
 * (the test-run start thread of a model check).
 */
#ifndef KS_QUANTITIES_OUTQUANT_H
#define KS_QUANTITIES_OUTQUANT_H

#include <cstdint>

#include "base/Log.h"   /* KS_PRINTF */

struct tDDictPrefix;

/* A detached in-memory log: the number of values and the values (SI). */
struct tOutQuantLog {
    int     n;
    double* v;
};

/* Starts a new set of output quantities with empty lists; the argument is ignored. 0. */
int  OutQuant_Init(int ignored);
/* Opens the result file (format "ascii", else erg); the columns registered so far are its
 * columns. 0, or -1 after "Can't open file '%s' for writing". */
int  OutQuant_OpenFile(const char* name, const char* fmt);

/* Registers a column read from the address at every sample (prefix or NULL). 0, or -1 when the
 * module is not set up or the file is already open. */
int  OutQuant_DefDouble(tDDictPrefix* pfx, const char* name, const char* unit, double* addr);    /* stored as double */
int  OutQuant_DefDouble4(tDDictPrefix* pfx, const char* name, const char* unit, double* addr);   /* as float */
int  OutQuant_DefInt(tDDictPrefix* pfx, const char* name, const char* unit, int32_t* addr);
/* name + ".x", ".y", ".z" (NoDot: "x", "y", "z") over three doubles, each as DefDouble4. */
int  OutQuant_DefVecDouble4(tDDictPrefix* pfx, const char* name, const char* unit, double* addr);
int  OutQuant_DefVecDouble4NoDot(tDDictPrefix* pfx, const char* name, const char* unit, double* addr);
/* A define hook (DDictSetDefineHook): every declared quantity becomes a column of the same
 * name, unit and address (doubles and floats stored as float, integers as int). */
void OutQuant_DDictDef(const char* name, const char* unit, int type, void* addr, int place, int flags);

/* A "key = value" line (or a comment) of the ".info" written at close. 0 or -1. */
int  OutQuant_AddInfoLine(const char* fmt, ...) KS_PRINTF(1, 2);
/* One row of all columns into the open file. 0, or -1 on a write failure. */
int  OutQuant_WriteSample(void);
/* Closes the file, writes its ".info", warns "Quantity '%s': Data was logged but never used"
 * for logs still holding values, frees everything. 0 at once when nothing was started; -1 when
 * the file could not be completed. */
int  OutQuant_Cleanup(void);

int  OutQuant_EnableLog(const char* name);   /* 0, or -1: "OutQuant_EnableLog(%s): No such quantity" */
void OutQuant_LogValues(void);
tOutQuantLog* OutQuant_TakeLog(const char* name);   /* NULL when the quantity has no log */
void OutQuant_FreeLog(tOutQuantLog* log);

/* The output factor of a unit. */
double OutQuant_UnitFactor(const char* unit);

#endif
