/*
 * Stand-ins for the car model check's procedures still to be built: the aerodynamics, engine and
 * tire checks find themselves not selected (1).
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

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
