/*
 * Stands in for the course record of the driver control until it is built: a flat course, whose
 * slope correction changes nothing.
 */
#include "driver/lib/ZORDrvCourse.h"

void ZORDrv_SlopeCorr(tZORDrvInst*, double, double, int*, double*)
{
}
