/*
 * The driver library's API: creation and connection of an instance, parameters, the step, the
 * finish, value sets and targets. Calling order of the host: ZORDrv_LogInitHook, ZORDrv_New,
 * ZORDrv_IOInit, ZORDrv_ParamRead, ZORDrv_RoadGet, (host block filled) ZORDrv_Init_KS, every cycle
 * ZORDrv_Eval, at the end ZORDrv_Finish. Every entry point reports through the instance's error
 * index (ZORDrvInst.h); a result of 300 or more is a failure.
 *
 * Threads: New, IOInit, ParamRead run in the test-run start thread, Eval in the cycle, Finish in
 * the end thread, never two at once for one instance. The library-wide counter of live instances
 * and the thread mode are plain globals without a lock.
 */
#ifndef KS_DRIVER_LIB_ZORDRVAPI_H
#define KS_DRIVER_LIB_ZORDRVAPI_H

#include "driver/lib/ZORDrvInst.h"

extern int Drv_nlwd_active;     /* live instances */

tZORDrvInst* ZORDrv_New(void);
int    ZORDrv_IOInit(tZORDrvInst* inst, tZORDrvIOFuncs* io);
int    ZORDrv_ParamRead(tZORDrvInst* inst, const char* fname);
int    ZORDrv_ParamNotify(tZORDrvInst* inst);
int    ZORDrv_Eval(tZORDrvInst* inst);
int    ZORDrv_Finish(tZORDrvInst* inst);
void   ZORDrv_Delete(tZORDrvInst* inst);
double ZORDrv_GetDevSDC(tZORDrvInst* inst);
double ZORDrv_GetDevSDV(tZORDrvInst* inst);
double* ZORDrv_GetValsAdr(tZORDrvInst* inst, int set);
double ZORDrv_GetVals(tZORDrvInst* inst, int set);
int    ZORDrv_SetMultiStep(tZORDrvInst* inst, int mode);
int    ZORDrv_GetTarget(tZORDrvInst* inst, double ds, int* iSDC, int* iSDV, double* x, double* y,
                        double* dev, double* vTarget);
void   ZORDrv_ResetDefaults(tZORDrvInst* inst);

/* The default callbacks: nothing done, result 1. */
int  ZORDrv_DefaultReadInput(tZORDrvParam* par);
void ZORDrv_DefaultParamStore(tZORDrvInst* inst, tZORDrvParam* par);
void ZORDrv_DefaultModelCheck(tZORDrvInst* inst, tZORDrvParam* par);

/* Shared steps of Eval, the initialisation and the lite functions. */
double ZORDrv_PedalToInternal(double value, double P, double p);
double ZORDrv_PedalFromInternal(double value, double p, double P);
void   ZORDrv_SteerFeedback(tZORDrvInst* inst);
void   ZORDrv_PedalFeedback(tZORDrvInst* inst);
void   ZORDrv_InputCopy(tZORDrvInst* inst);
void   ZORDrv_AcceptStep(tZORDrvInst* inst);
void   ZORDrv_OutputCopy(tZORDrvInst* inst);
void   ZORDrv_StatePrep(tZORDrvInst* inst);

/* Two-stage filter: one update from the saved stages; output 2 f1 - f2. Inline: the driver
 * steps some thirty of them a cycle, and a call spills the caller's live values each time. */
inline double ZORDrv_Filt2(tZORDrvFilt2* f, double x, double T1, double T2, double dt)
{
    f->f1 = f->s1 + (x - f->s1) * dt / (T1 + dt);
    f->f2 = f->s2 + (f->f1 - f->s2) * dt / (T2 + dt);
    return 2.0 * f->f1 - f->f2;
}

inline void ZORDrv_Filt2Accept(tZORDrvFilt2* f)
{
    f->s1 = f->f1;
    f->s2 = f->f2;
}

/* The accept of a fixed set of filters, unrolled: a loop over a list of their addresses built
 * the list on every step. */
template <class... F> inline void ZORDrv_Filt2AcceptAll(F&... f)
{
    (ZORDrv_Filt2Accept(&f), ...);
}

inline void ZORDrv_Filt2Set(tZORDrvFilt2* f, double value)
{
    f->s1 = f->s2 = f->f1 = f->f2 = value;
}

/* Learning of vehicle limits or controller dynamics is switched on. */
inline bool ZORDrv_Learning(const tZORDrvInst* inst)
{
    return inst->Learn.VehicleLimits != 0 || inst->Learn.ControllerDyn != 0;
}

#endif
