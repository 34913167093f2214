/* Test FMU: x' = -k x by explicit Euler, one Euler step per fmi2DoStep. Outputs the state, the
 * number of steps, the last step size and how often k was set (to see tunables go out). */
#include "fmu2_common.h"

enum { X = 0, K = 1, X0 = 2, H = 3, NSETK = 4 };
enum { NSTEPS = 0 };

static void setup(Comp* c)
{
    c->r[K] = 1;
    c->r[X0] = 1;
}

static void exitInit(Comp* c)
{
    c->r[X] = c->r[X0];
    c->nSetReal[K] = 0;   /* what the importer sends from here on */
}

static fmi2Status doStep(Comp* c, double t, double h)
{
    (void)t;
    c->r[X] += h * (-c->r[K] * c->r[X]);
    c->i[NSTEPS]++;
    c->r[H] = h;
    c->i[1] = c->nSetReal[K];
    return fmi2OK;
}
