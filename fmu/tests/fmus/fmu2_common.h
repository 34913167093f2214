/*
 * The common part of the FMI 2.0 test FMUs: one instance record with value arrays by type
 * (indexed by value reference), the get and set functions over them, and the life-cycle calls.
 * Each FMU file defines its variables' count and start values (setup), its step (doStep) and
 * includes this file once. The FMUs only serve the tests and the demo; they trust the importer.
 */
#include <stdlib.h>
#include <string.h>

#include "fmu/FMI.h"

/* Implements the FMI 2.0 co-simulation calls around three hooks supplied by the including FMU.
   fmi2Instantiate allocates a record and has setup fill it. The set calls write into its arrays,
   exitInit runs when initialization ends, and fmi2DoStep passes the record to doStep, whose
   results the get calls read back. The component handle is the record's address, and this code
   keeps no state outside it. */
#define NV 24

/* A reference indexes one type's array, so reference 3 names a separate Real, Integer, Boolean and
   String. Entries of s are NULL or come from cb.allocateMemory, because fmi2FreeInstance releases
   each of them with cb.freeMemory. */
typedef struct {
    fmi2CallbackFunctions cb;
    char name[128];
    fmi2Real r[NV];
    fmi2Integer i[NV];
    fmi2Boolean b[NV];
    char* s[NV];
    int nSetReal[NV];   /* how often each Real was set */
    double time;
    int initDone;
} Comp;

/* Runs on a zeroed record whose cb is already filled in, so start strings can be allocated through
   it. */
static void setup(Comp* c);
static fmi2Status doStep(Comp* c, double t, double h);
static void exitInit(Comp* c);

#define EXPORT __attribute__((visibility("default")))

EXPORT const char* fmi2GetVersion(void)
{
    return "2.0";
}

EXPORT fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String guid,
                                     fmi2String resources, const fmi2CallbackFunctions* functions,
                                     fmi2Boolean visible, fmi2Boolean loggingOn)
{
    (void)guid; (void)resources; (void)visible; (void)loggingOn;
    if (fmuType != fmi2CoSimulation || !functions || !functions->allocateMemory)
        return NULL;
    Comp* c = (Comp*)functions->allocateMemory(1, sizeof(Comp));
    if (!c)
        return NULL;
    c->cb = *functions;
    /* FMI's allocateMemory returns zeroed memory, which supplies the final NUL: at most 127
       characters go into the 128 bytes. */
    strncpy(c->name, instanceName ? instanceName : "", sizeof c->name - 1);
    setup(c);
    return c;
}

EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean td, fmi2Real tol, fmi2Real start,
                                      fmi2Boolean sd, fmi2Real stop)
{
    (void)td; (void)tol; (void)sd; (void)stop;
    ((Comp*)c)->time = start;
    return fmi2OK;
}

EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c)
{
    (void)c;
    return fmi2OK;
}

EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c)
{
    Comp* k = (Comp*)c;
    exitInit(k);
    k->initDone = 1;
    return fmi2OK;
}

EXPORT fmi2Status fmi2Terminate(fmi2Component c)
{
    (void)c;
    return fmi2OK;
}

EXPORT void fmi2FreeInstance(fmi2Component c)
{
    Comp* k = (Comp*)c;
    if (!k)
        return;
    /* Entries that were never set are NULL, on which FMI's freeMemory does nothing. The strings go
       first, since their pointers lie in the record. */
    for (int n = 0; n < NV; n++)
        k->cb.freeMemory(k->s[n]);
    k->cb.freeMemory(k);
}

EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real t, fmi2Real h, fmi2Boolean noSet)
{
    (void)noSet;
    Comp* k = (Comp*)c;
    fmi2Status st = doStep(k, t, h);
    /* Written after doStep, which therefore still finds the time from before this step in the
       record. */
    k->time = t + h;
    return st;
}

EXPORT fmi2Status fmi2CancelStep(fmi2Component c)
{
    (void)c;
    return fmi2OK;
}

/* Leaves the calling function: references 0 to 23 pass, 24 returns fmi2Error. Entries ahead of the
   bad one have already been transferred by then. */
#define CHECK_VR(v) if ((v) >= NV) return fmi2Error

EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Real v[])
{
    for (size_t j = 0; j < n; j++) { CHECK_VR(vr[j]); v[j] = ((Comp*)c)->r[vr[j]]; }
    return fmi2OK;
}

EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Real v[])
{
    for (size_t j = 0; j < n; j++) {
        /* The counter rises even when the value stays the same, and twice for a reference listed
           twice. */
        CHECK_VR(vr[j]);
        ((Comp*)c)->r[vr[j]] = v[j];
        ((Comp*)c)->nSetReal[vr[j]]++;
    }
    return fmi2OK;
}

EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Integer v[])
{
    for (size_t j = 0; j < n; j++) { CHECK_VR(vr[j]); v[j] = ((Comp*)c)->i[vr[j]]; }
    return fmi2OK;
}

EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Integer v[])
{
    for (size_t j = 0; j < n; j++) { CHECK_VR(vr[j]); ((Comp*)c)->i[vr[j]] = v[j]; }
    return fmi2OK;
}

EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Boolean v[])
{
    for (size_t j = 0; j < n; j++) { CHECK_VR(vr[j]); v[j] = ((Comp*)c)->b[vr[j]]; }
    return fmi2OK;
}

EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Boolean v[])
{
    for (size_t j = 0; j < n; j++) { CHECK_VR(vr[j]); ((Comp*)c)->b[vr[j]] = v[j]; }
    return fmi2OK;
}

EXPORT fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2String v[])
{
    /* The caller gets the record's own pointer, valid until that reference is set again or the
       instance is freed. */
    for (size_t j = 0; j < n; j++) { CHECK_VR(vr[j]); v[j] = ((Comp*)c)->s[vr[j]] ? ((Comp*)c)->s[vr[j]] : ""; }
    return fmi2OK;
}

EXPORT fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2String v[])
{
    Comp* k = (Comp*)c;
    for (size_t j = 0; j < n; j++) {
        CHECK_VR(vr[j]);
        k->cb.freeMemory(k->s[vr[j]]);
        /* The length includes the NUL, so "abc" takes 4 bytes. */
        size_t len = strlen(v[j]) + 1;
        k->s[vr[j]] = (char*)k->cb.allocateMemory(len, 1);
        if (k->s[vr[j]])
            memcpy(k->s[vr[j]], v[j], len);
    }
    return fmi2OK;
}
