/*
 * Stand-ins for the trailer step and the trailers' start conditions until they are built: the
 * step leaves the trailer where New put it (in "SP Init") and succeeds, as do both start
 * conditions, so that a test run with a trailer runs its car.
 */
#include "vehicle/Trailer.h"

int Trailer_Step(tTrailer* tp, tTrailerModel*, double dt)
{
    tp->LastDt = dt;
    return 0;
}

int Trailer_StartCond(void)
{
    return 0;
}

int CarTrailer_StartCond(void)
{
    return 0;
}
