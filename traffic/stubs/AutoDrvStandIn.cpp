/*
 * Stand-in for the autonomous traffic driver until it is built: an object that asks for one is
 * refused, so a test run never starts with an object that would not move as described.
 */
#include "traffic/TrafficInt.h"

#include "core/Log.h"

#include <cstdlib>

int AutoDrv_New(tInfo*, int i, const char*, double)
{
    LogErrF(EC_Init, "Traffic object %d: autonomous driver not available", i);
    return -1;
}

void AutoDrv_Delete(tAutoDrv* d)
{
    std::free(d);
}

void AutoDrv_DeclQuants(int, int) {}

/* No autonomous driver exists, so none has a route to follow. */
void AutoDrv_SetRoute(tTrafficObj*, tTrafficObjPriv*) {}

/* Without a driver an "auto" object keeps its speed. */
double AutoDrv_Calc(tTrafficObj*, tTrafficObjPriv*, double)
{
    return 0;
}

void AutoDrv_Reset(tTrafficObj*, tTrafficObjPriv*) {}
