/*
 * Stand-in for the external suspension-force class until it is built: a vehicle never has such a
 * model, so the per-cycle glue reports "no model" (1) and leaves the corners' external forces.
 */
#include "vehicle/Suspension.h"

int SuspExtFrcs_New(tInfo* inf, tSuspExtFrcs** handle, int vehicleClassId, int nWheels)
{
    (void)inf;
    (void)vehicleClassId;
    (void)nWheels;
    *handle = nullptr;
    return 0;
}

void SuspExtFrcs_Delete(tSuspExtFrcs** handle)
{
    *handle = nullptr;
}

int SuspExtFrcs_In(void)
{
    return 1;
}

int SuspExtFrcs_CalcCar(double dt)
{
    (void)dt;
    return 1;
}
