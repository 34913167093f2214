/*
 * Stand-in for the traffic objects and traffic lights until the traffic simulation is built: no
 * traffic object and no traffic light.
 */
#include "traffic/Traffic.h"

tTraffic Traffic = {};

tTrafficObj* Traffic_GetByObjId(int)
{
    return nullptr;
}

tTrfLight* TrfLight = nullptr;

int TrfLight_FindNext(int, double, double* dist)
{
    if (dist != nullptr)
        *dist = -1.0;
    return -1;
}

int TrfLight_GetIdxByObjId(int)
{
    return -1;
}
