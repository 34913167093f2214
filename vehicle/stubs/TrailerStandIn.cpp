/*
 * Stand-in for the trailer quantities and the trailers' model check until they are built: no
 * quantities, nothing to check. The records and corners are vehicle/trailer/.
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
