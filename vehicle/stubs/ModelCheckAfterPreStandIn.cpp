/*
 * Stand-in for the model check's report after pre-processing until it is built: nothing to
 * report.
 */
#include "vehicle/Car.h"

int ModelCheck_VehicleCharAfterPre(tInfo* inf)
{
    (void)inf;
    return 0;
}
