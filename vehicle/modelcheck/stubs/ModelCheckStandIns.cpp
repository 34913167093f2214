/*
 * Stand-ins for the car model check's procedures still to be built: the aerodynamics, engine and
 * tire checks find themselves not selected (1), and the test rig, whose 0 already means
 * "nothing to do", answers 0.
 */
#include "vehicle/modelcheck/ModelCheckInt.h"

int SPMM_ModelCheck(tInfo* inf)
{
    (void)inf;
    return 0;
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

