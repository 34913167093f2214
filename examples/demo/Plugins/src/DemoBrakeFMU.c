/*
 * The demo's brake FMU (FMI 2.0 co-simulation): wheel torques proportional to the pedal,
 * trq_front = k_front * pedal and trq_rear = k_rear * pedal, with the tunable gains k_front
 * (1000 N m) and k_rear (800 N m). Built by CMake and imported into Plugins/ by scripts/demo.
 */
#include <stdlib.h>
#include <string.h>

#include "fmu/FMI.h"

/* Computes two torques from a pedal value and two gains, all held in one array of reals that the
   value references index directly. An importer creates an instance, may set the pedal and gains,
   and leaves initialization mode; each step then recomputes the torques. Setting a value does not
   touch the outputs, which change at the next step or at the end of initialization. Time and step
   size have no influence. */
#define EXPORT __attribute__((visibility("default")))

/* These numbers are both the importer's value references and the indices into r, so NR has to stay
   last as the count. */
enum { PEDAL = 0, TRQ_FRONT = 1, TRQ_REAR = 2, K_FRONT = 3, K_REAR = 4, NR = 5 };

typedef struct {
    fmi2CallbackFunctions cb;
    fmi2Real r[NR];
} Brake;

/* The outputs follow the inputs at once, also before the first step. */
static void update(Brake* b)
{
    b->r[TRQ_FRONT] = b->r[K_FRONT] * b->r[PEDAL];
    b->r[TRQ_REAR] = b->r[K_REAR] * b->r[PEDAL];
}

EXPORT const char* fmi2GetVersion(void)
{
    return "2.0";
}

EXPORT fmi2Component fmi2Instantiate(fmi2String name, fmi2Type type, fmi2String guid, fmi2String res,
                                     const fmi2CallbackFunctions* cb, fmi2Boolean visible, fmi2Boolean logging)
{
    (void)name; (void)guid; (void)res; (void)visible; (void)logging;
    /* The logger is not required because nothing here calls it; the memory callbacks are needed
       for creation and release. */
    if (type != fmi2CoSimulation || !cb || !cb->allocateMemory || !cb->freeMemory)
        return NULL;
    /* FMI expects zeroed memory from this callback, as from calloc; the pedal and torques rely on
       that for their start value of 0. */
    Brake* b = (Brake*)cb->allocateMemory(1, sizeof(Brake));
    if (!b)
        return NULL;
    /* Copied because fmi2FreeInstance needs freeMemory long after this call. */
    b->cb = *cb;
    b->r[K_FRONT] = 1000;
    b->r[K_REAR] = 800;
    return b;
}

EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean td, fmi2Real tol, fmi2Real t0, fmi2Boolean sd,
                                      fmi2Real t1)
{
    (void)c; (void)td; (void)tol; (void)t0; (void)sd; (void)t1;
    return fmi2OK;
}

EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c)
{
    (void)c;
    return fmi2OK;
}

EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c)
{
    /* With the default gains and a pedal of 0.5, the torques read 500 and 400 from here on. */
    update((Brake*)c);
    return fmi2OK;
}

EXPORT fmi2Status fmi2Terminate(fmi2Component c)
{
    (void)c;
    return fmi2OK;
}

EXPORT void fmi2FreeInstance(fmi2Component c)
{
    if (c)
        ((Brake*)c)->cb.freeMemory(c);
}

EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real t, fmi2Real h, fmi2Boolean noSet)
{
    (void)t; (void)h; (void)noSet;
    update((Brake*)c);
    return fmi2OK;
}

EXPORT fmi2Status fmi2CancelStep(fmi2Component c)
{
    (void)c;
    return fmi2OK;
}

EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Real v[])
{
    for (size_t i = 0; i < n; i++) {
        /* References are unsigned, so one comparison checks the range. Values before a bad
           reference have already been delivered when the error returns. */
        if (vr[i] >= NR)
            return fmi2Error;
        v[i] = ((Brake*)c)->r[vr[i]];
    }
    return fmi2OK;
}

EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Real v[])
{
    for (size_t i = 0; i < n; i++) {
        /* The torques are results and are refused; entries ahead of the refused one stay set. */
        if (vr[i] >= NR || vr[i] == TRQ_FRONT || vr[i] == TRQ_REAR)
            return fmi2Error;
        ((Brake*)c)->r[vr[i]] = v[i];
    }
    return fmi2OK;
}

/* No variables of the other types. */
EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Integer v[])
{
    (void)c; (void)vr; (void)v;
    /* An empty request succeeds, so n = 0 needs no special case in the importer. */
    return n ? fmi2Error : fmi2OK;
}

EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Integer v[])
{
    (void)c; (void)vr; (void)v;
    return n ? fmi2Error : fmi2OK;
}

EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Boolean v[])
{
    (void)c; (void)vr; (void)v;
    return n ? fmi2Error : fmi2OK;
}

EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Boolean v[])
{
    (void)c; (void)vr; (void)v;
    return n ? fmi2Error : fmi2OK;
}

EXPORT fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2String v[])
{
    (void)c; (void)vr; (void)v;
    return n ? fmi2Error : fmi2OK;
}

EXPORT fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2String v[])
{
    (void)c; (void)vr; (void)v;
    return n ? fmi2Error : fmi2OK;
}
