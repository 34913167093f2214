/*
 * Stand-in for the vehicle characteristics report after pre-processing until it is built: the
 * report finds itself not selected.
 */
#include "vehicle/Car.h"

int ModelCheck_VehicleCharAfterPre(tInfo* inf)
{
    (void)inf;
    return 1;
}
