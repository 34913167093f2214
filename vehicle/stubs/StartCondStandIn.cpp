/*
 * Stand-in for the start conditions and the model check until they are built: nothing to read,
 * nothing to check.
 */
#include "vehicle/Car.h"

int VhclStartCond_Read(tInfo* inf)
{
    (void)inf;
    return 0;
}

int ModelCheck_VehicleCharAfterPre(tInfo* inf)
{
    (void)inf;
    return 0;
}
