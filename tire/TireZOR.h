/*
 * Tire kind ZORTIRE: a wheel's tire computed by the maker's tire library. The tire file names
 * the library's tyre file ("ITFName", a model or TYDEX measurement file); each tire holds one
 * library instance, copies the wheel state into it, runs the library's step (which evaluates
 * the road itself) and copies the results back.
 *
 * Threads: New and Delete run in the test-run start and end threads and change the library's
 * pool and callbacks; Calc runs in the main thread (in the start thread during the static
 * equilibrium and the model check) and touches only its own instance.
 */
#ifndef KS_TIRE_TIREZOR_H
#define KS_TIRE_TIREZOR_H

#include "tire/Tire.h"

struct tTireInst;
struct tTireInfo;

struct tTireZOR {
    tTireCommon Common;
    tTireInst*  Inst;    /* owned, released with TireDelete */
};

void  Tire_ZORTIRE_Register(void);
void* TireZOR_New(tInfo* inf, const char* dir, int tireNo, int side, int twin);
int   TireZOR_Calc(void* inst, void* IF, double dt);
void  TireZOR_Delete(void* inst);
/* The library's message function: levels 101 and 200 become errors, the rest is dropped. The
 * length of the formatted text. */
int   TireZOR_Message(int level, const char* fmt, ...);
/* TireGetInfo with the defaults and repairs of missing or odd tyre data. */
int   TireZOR_GetInfo(const tTireInst* ti, tTireInfo* info);

#endif
