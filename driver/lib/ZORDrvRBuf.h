/*
 * Time/value ring buffers of the driver library and its driving-performance helpers.
 *
 * A ring buffer keeps the recent history of one signal in 1024 slots (at most 1023 samples, from
 * Tail to Head - 1; Head == Tail is empty; times strictly increasing) and gives the value at any
 * recent time with cubic, linear or step interpolation; values are stored relative to Offset,
 * which RBufShift moves without touching them. A second buffer can keep the valleys of a signal
 * for a running minimum. A full buffer drops its oldest sample silently.
 *
 * The performance helpers turn the learned limits over speed (splines and tables of ZORDrvNum.h)
 * into acceleration limits on the GG diagram (|ax|/axmax)^n + (|ay|/aymax)^n = 1.
 *
 * Threads: every operation works only on the records passed in; no shared state. No operation
 * allocates except ZORDrv_SmoothProportional.
 */
#ifndef KS_DRIVER_LIB_ZORDRVRBUF_H
#define KS_DRIVER_LIB_ZORDRVRBUF_H

struct tZORDrvInst;
struct tZORDrvSpline;

/* Two-stage filter with prediction: the saved stages (s1, s2) are taken over from the current
 * ones (f1, f2) at an accepted step, so a repeated evaluation of one step gives the same output. */
struct tZORDrvFilt2 {
    double s1, s2, f1, f2;
};

enum { ZORDrvRBuf_Size = 1024 };

struct tZORDrvRBuf {
    int    Tag;        /* the caller's number; not used here */
    int    Tail;       /* slot of the oldest sample */
    int    Head;       /* slot the next sample takes */
    int    iHint;      /* interval of the last lookup, counted from the tail */
    double Offset;     /* added to every value read */
    double Integral;   /* running integral of the moving average */
    int    ExtPhase;   /* valley tracking: 0 rising, 1 falling */
    double CandT;      /* pending extreme (also the last sample after initialisation) */
    double CandV;
    double t[ZORDrvRBuf_Size];
    double v[ZORDrvRBuf_Size];   /* value minus the offset at the time of storing */
};

enum { ZORDrvRBuf_Cubic = 1, ZORDrvRBuf_Linear = 2, ZORDrvRBuf_Step = 3 };

int    ZORDrv_RBufInit(tZORDrvRBuf* rb, int tag, double t, double dt, double v);
void   ZORDrv_RBufInitHist(tZORDrvRBuf* rb, int tag, double t, double dt, double T, double v);
void   ZORDrv_RBufPut(tZORDrvRBuf* rb, double t, double v);
void   ZORDrv_RBufShift(tZORDrvRBuf* rb, double delta);
void   ZORDrv_RBufCopy(tZORDrvRBuf* dst, const tZORDrvRBuf* src);
double ZORDrv_RBufGet(tZORDrvRBuf* rb, double t, int mode);
double ZORDrv_RBufMovAvg(tZORDrvRBuf* rb, double t, double v, double T);
double ZORDrv_RBufDelay(tZORDrvRBuf* rb, double t, double v, double delay);
int    ZORDrv_RBufPutExt(tZORDrvRBuf* ext, tZORDrvRBuf* smp, double t, double v);
double ZORDrv_RBufMinSince(tZORDrvRBuf* ext, tZORDrvRBuf* smp, double t);
double ZORDrv_RBufLastTime(const tZORDrvRBuf* rb);
void   ZORDrv_RBufClear(tZORDrvRBuf* rb);
int    ZORDrv_RBufCount(const tZORDrvRBuf* rb);

double ZORDrv_TimeToDist(double s, double v, double a);
void   ZORDrv_GGLimit(double v, double ax, double ay, double* axOut, double* ayOut,
                      tZORDrvSpline* spAyMax, tZORDrvSpline* spAxAcc, tZORDrvSpline* spAxBrake,
                      tZORDrvSpline* tabExpAcc, tZORDrvSpline* tabExpBrake);
int    ZORDrv_GGCheck(double v, double ax, double ay, double aymax, tZORDrvSpline* spAxAcc,
                      tZORDrvSpline* spAxBrake, tZORDrvSpline* tabExpAcc, tZORDrvSpline* tabExpBrake);
double ZORDrv_GGExpFromPoint(double ax, double ay, double axmax, double aymax);
double ZORDrv_SDVLimits(tZORDrvInst* inst, double s, double v, double ay, double aymax,
                        tZORDrvSpline* spAx, tZORDrvSpline* tabExp, int* slopeIdx);
int    ZORDrv_SmoothProportional(float* y, int count, double factor);

#endif
