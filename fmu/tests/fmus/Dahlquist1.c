/* Test FMU, FMI 1.0 co-simulation: x' = -k x by explicit Euler, one step per fmiDoStep; the
 * parameters k and x0 are set before fmiInitializeSlave. Also records the instantiation's
 * timeout (output "timeout") and its steps. */
#include <stdlib.h>
#include <string.h>

#include "fmu/FMI.h"

#define EXPORT __attribute__((visibility("default")))
enum { X = 0, K = 1, X0 = 2, TIMEOUT = 3, NR = 4 };

typedef struct {
    fmiCallbackFunctions cb;
    fmiReal r[NR];
    fmiInteger steps;
} Comp1;

EXPORT const char* Dahlquist1_fmiGetVersion(void)
{
    return "1.0";
}

EXPORT fmiComponent Dahlquist1_fmiInstantiateSlave(fmiString name, fmiString guid, fmiString loc, fmiString mime,
                                                   fmiReal timeout, fmiBoolean visible, fmiBoolean interactive,
                                                   fmiCallbackFunctions cb, fmiBoolean loggingOn)
{
    (void)name; (void)guid; (void)loc; (void)mime; (void)visible; (void)interactive; (void)loggingOn;
    Comp1* c = (Comp1*)cb.allocateMemory(1, sizeof(Comp1));
    if (!c)
        return NULL;
    c->cb = cb;
    c->r[K] = 1;
    c->r[X0] = 1;
    c->r[TIMEOUT] = timeout;
    return c;
}

EXPORT fmiStatus Dahlquist1_fmiInitializeSlave(fmiComponent c, fmiReal t, fmiBoolean sd, fmiReal stop)
{
    (void)t; (void)sd; (void)stop;
    Comp1* k = (Comp1*)c;
    k->r[X] = k->r[X0];
    return fmiOK;
}

EXPORT fmiStatus Dahlquist1_fmiTerminateSlave(fmiComponent c)
{
    (void)c;
    return fmiOK;
}

EXPORT void Dahlquist1_fmiFreeSlaveInstance(fmiComponent c)
{
    Comp1* k = (Comp1*)c;
    k->cb.freeMemory(k);
}

EXPORT fmiStatus Dahlquist1_fmiDoStep(fmiComponent c, fmiReal t, fmiReal h, fmiBoolean newStep)
{
    (void)t; (void)newStep;
    Comp1* k = (Comp1*)c;
    k->r[X] += h * (-k->r[K] * k->r[X]);
    k->steps++;
    return fmiOK;
}

EXPORT fmiStatus Dahlquist1_fmiCancelStep(fmiComponent c)
{
    (void)c;
    return fmiOK;
}

EXPORT fmiStatus Dahlquist1_fmiGetReal(fmiComponent c, const fmiValueReference vr[], size_t n, fmiReal v[])
{
    for (size_t j = 0; j < n; j++) {
        if (vr[j] >= NR)
            return fmiError;
        v[j] = ((Comp1*)c)->r[vr[j]];
    }
    return fmiOK;
}

EXPORT fmiStatus Dahlquist1_fmiSetReal(fmiComponent c, const fmiValueReference vr[], size_t n, const fmiReal v[])
{
    for (size_t j = 0; j < n; j++) {
        if (vr[j] >= NR)
            return fmiError;
        ((Comp1*)c)->r[vr[j]] = v[j];
    }
    return fmiOK;
}

EXPORT fmiStatus Dahlquist1_fmiGetInteger(fmiComponent c, const fmiValueReference vr[], size_t n, fmiInteger v[])
{
    for (size_t j = 0; j < n; j++)
        v[j] = vr[j] == 0 ? ((Comp1*)c)->steps : 0;
    return fmiOK;
}

EXPORT fmiStatus Dahlquist1_fmiSetInteger(fmiComponent c, const fmiValueReference vr[], size_t n, const fmiInteger v[])
{
    (void)c; (void)vr; (void)n; (void)v;
    return fmiOK;
}

EXPORT fmiStatus Dahlquist1_fmiGetBoolean(fmiComponent c, const fmiValueReference vr[], size_t n, fmiBoolean v[])
{
    (void)c; (void)vr;
    for (size_t j = 0; j < n; j++)
        v[j] = 0;
    return fmiOK;
}

EXPORT fmiStatus Dahlquist1_fmiSetBoolean(fmiComponent c, const fmiValueReference vr[], size_t n, const fmiBoolean v[])
{
    (void)c; (void)vr; (void)n; (void)v;
    return fmiOK;
}

EXPORT fmiStatus Dahlquist1_fmiGetString(fmiComponent c, const fmiValueReference vr[], size_t n, fmiString v[])
{
    (void)c; (void)vr;
    for (size_t j = 0; j < n; j++)
        v[j] = "";
    return fmiOK;
}

EXPORT fmiStatus Dahlquist1_fmiSetString(fmiComponent c, const fmiValueReference vr[], size_t n, const fmiString v[])
{
    (void)c; (void)vr; (void)n; (void)v;
    return fmiOK;
}
