/* Test FMU whose steps fail (fmi2Error) from 0.5 s of its time on. */
#include "fmu2_common.h"

static void setup(Comp* c)
{
    (void)c;
}

static void exitInit(Comp* c)
{
    (void)c;
}

static fmi2Status doStep(Comp* c, double t, double h)
{
    if (t >= 0.5 - 1e-9)
        return fmi2Error;
    c->r[0] += h;
    return fmi2OK;
}
