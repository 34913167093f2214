/*
 * Stand-in for the trailer model until it is built: no trailer, no quantities, nothing to check.
 */
#include "vehicle/Trailer.h"

int Trailer_DeclQuants(void)
{
    return 0;
}

int Trailer_ModelCheck(tInfo* inf)
{
    (void)inf;
    return 0;
}
