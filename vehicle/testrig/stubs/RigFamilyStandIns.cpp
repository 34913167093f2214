/*
 * Stand-ins for the rig's six test families until they are built: each finds nothing to do and
 * answers 0, so a selected rig runs its equilibrium and writes the head of its results file.
 */
#include "vehicle/testrig/testrigInt.h"

int SPMM_TestVertical(tInfo*, tInfo*)
{
    return 0;
}

int SPMM_TestRoll(tInfo*, tInfo*)
{
    return 0;
}

int SPMM_TestSteer(tInfo*, tInfo*)
{
    return 0;
}

int SPMM_TestLatComp(tInfo*, tInfo*)
{
    return 0;
}

int SPMM_TestAlignComp(tInfo*, tInfo*)
{
    return 0;
}

int SPMM_TestLongComp(tInfo*, tInfo*)
{
    return 0;
}
