/*
 * Stand-in for the mapping kinematics until it is built: MapNL is not registered yet and a
 * mapping file is refused (-1).
 */
#include "vehicle/SuspKnC.h"

int SuspKnC_MapNL_Register(void)
{
    return 0;
}

int KnCMap_ReadFile(tInfo* inf, tSuspAxle* axle, const char* fname)
{
    (void)inf;
    (void)axle;
    (void)fname;
    return -1;
}
