/*
 * Stand-in for the mapping-file reader until it is built: a mapping file is refused (-1).
 */
#include "vehicle/SuspKnC.h"

int KnCMap_ReadFile(tInfo* inf, tSuspAxle* axle, const char* fname)
{
    (void)inf;
    (void)axle;
    (void)fname;
    return -1;
}
