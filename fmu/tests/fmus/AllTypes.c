/* Test FMU: one input and one output of each exchanged type (outputs copy the inputs), a fixed
 * Enumeration, and a Real v (value reference 12) that its log message names as "#r12#" in every
 * step while the Boolean input is true. */
#include "fmu2_common.h"

enum { IN = 0, OUT = 1, V = 12 };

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
    c->r[OUT] = c->r[IN];
    c->r[V] = c->r[IN];
    c->i[OUT] = c->i[IN];
    c->b[OUT] = c->b[IN];
    c->cb.freeMemory(c->s[OUT]);
    c->s[OUT] = NULL;
    if (c->s[IN]) {
        size_t n = strlen(c->s[IN]) + 1;
        c->s[OUT] = (char*)c->cb.allocateMemory(n, 1);
        if (c->s[OUT])
            memcpy(c->s[OUT], c->s[IN], n);
    }
    if (c->b[IN] && c->cb.logger)
        c->cb.logger(c->cb.componentEnvironment, c->name, fmi2OK, "logAll", "Value #r12# out of range");
    return fmi2OK;
}
