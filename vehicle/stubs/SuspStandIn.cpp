/*
 * Stand-in for the rest of the suspension until it is built. Each function goes when the
 * suspension part that owns it is built.
 */
#include "vehicle/Suspension.h"

#include "vehicle/Car.h"

void SuspCorner_SumFrc(tSuspCorner* c)
{
    (void)c;
}
