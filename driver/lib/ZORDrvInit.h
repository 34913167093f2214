/*
 * The driver's initialisation and the lite driver functions.
 *
 * ZORDrv_Init_KS (the host's entry) prepares the user orders, runs ZORDrv_Init and sets the
 * mass-dependent preview defaults when no knowledge is stored. ZORDrv_Init checks the learning,
 * racing and shifting switches and the gears' engine speeds, corrects inputs for the race driver
 * and for basic learning, starts the filters and controllers and hands the final parameters to
 * the host's model check. A result of 300 or more (or 102) leaves the instance stopped.
 *
 * The lite instances steer along a given course (lateral) or follow a given speed profile
 * (longitudinal) alone: ZORDrv_liteNew creates one, ZORDrv_IniLad / ZORDrv_IniLod set it up from
 * a tZORDrvLite for each manoeuvre (restart 1 when the manoeuvre changes), ZORDrv_FunLad /
 * ZORDrv_FunLod step it instead of ZORDrv_Eval, ZORDrv_EndLad ends either kind. Control modes:
 * 0 points, 1 the four-value law, 2 a user function; 3 only longitudinally.
 *
 * Threads: Init, liteNew and the set-ups in the test-run start thread, the steps in the cycle,
 * the end in the end thread. ZORDrv_LiteMarker is a plain global written there.
 */
#ifndef KS_DRIVER_LIB_ZORDRVINIT_H
#define KS_DRIVER_LIB_ZORDRVINIT_H

#include "driver/lib/ZORDrvInst.h"

/* 123456789 while lite instances exist (set by the first ZORDrv_liteNew). */
extern int ZORDrv_LiteMarker;
enum { ZORDrv_LiteMarkerSet = 123456789 };

int ZORDrv_Init_KS(tZORDrvInst* inst, double s0);
int ZORDrv_Init(tZORDrvInst* inst, double s0);

tZORDrvInst* ZORDrv_liteNew(const char* logName, int vehicleClass);
int ZORDrv_IniLad(tZORDrvInst* inst, const tZORDrvLite* lite, int restart);
int ZORDrv_FunLad(tZORDrvInst* inst);
int ZORDrv_IniLod(tZORDrvInst* inst, const tZORDrvLite* lite, int restart);
int ZORDrv_FunLod(tZORDrvInst* inst);
/* The same operation; 0, or 400 when the finish reported a problem. */
int ZORDrv_EndLad(tZORDrvInst* inst);
int ZORDrv_EndLod(tZORDrvInst* inst);

/* Stops the instance with its current error index: every later step only fades out. */
inline int ZORDrv_StopInst(tZORDrvInst* inst)
{
    if (!inst->Stopped) {
        inst->Stopped = 1;
        inst->StopErr = inst->ErrState;
        inst->tStop = inst->Dr.Time;
    }
    return inst->ErrState;
}

#endif
