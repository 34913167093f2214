/* Benchmark FMU: ten Real inputs u0..u9 and ten outputs y0..y9; its step only copies the inputs
 * to the outputs, so a benchmark of FMU_Calc measures the coupling. */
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
    (void)t; (void)h;
    for (int i = 0; i < 10; i++)
        c->r[10 + i] = c->r[i];
    return fmi2OK;
}
