/*
 * Stand-ins for the car model check's procedures until they are built: none of them finds itself
 * selected (1).
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

int ModelCheck_VehicleCharBeforePre(void)
{
    return 1;
}

int ModelCheck_SuspKnCSweeps(tInfo* inf)
{
    (void)inf;
    return 1;
}

int ModelCheck_Aero(tInfo* inf)
{
    (void)inf;
    return 1;
}

int ModelCheck_EngineTrq(tInfo* inf)
{
    (void)inf;
    return 1;
}

int ModelCheck_Tire(tInfo* inf)
{
    (void)inf;
    return 1;
}

int ModelCheck_SuspForceElSweeps(tInfo* inf)
{
    (void)inf;
    return 1;
}

int ModelCheck_DriveUnitMount(tInfo* inf)
{
    (void)inf;
    return 1;
}
