/* Test FMU following the OSI sensor-model packaging: it hands the sensor view it gets (address
 * halves and size) back as its sensor data, untouched. */
#include "fmu2_common.h"

enum { IN_LO = 0, IN_HI = 1, IN_SIZE = 2, OUT_LO = 3, OUT_HI = 4, OUT_SIZE = 5 };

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
    c->i[OUT_LO] = c->i[IN_LO];
    c->i[OUT_HI] = c->i[IN_HI];
    c->i[OUT_SIZE] = c->i[IN_SIZE];
    return fmi2OK;
}
