/*
 * Stand-in for the trailer model until it is built: no trailer, no quantities.
 */
#include "vehicle/Trailer.h"

int Trailer_DeclQuants(void)
{
    return 0;
}
