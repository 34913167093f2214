/*
 * Stand-in for the traffic objects and traffic lights until the traffic simulation is built: no
 * traffic object and no traffic light, unless a test hands it objects.
 */
#include "traffic/stubs/TrafficStandIn.h"

tTraffic Traffic = {};
tTrafficObj* TrafficStandIn_Objs = nullptr;

tTrafficObj* Traffic_GetByObjId(int objId)
{
    constexpr int firstId = 16000000;
    const long idx = static_cast<long>(objId) - firstId;
    if (!TrafficStandIn_Objs || idx < 0 || idx >= Traffic.nObjs)
        return nullptr;
    return &TrafficStandIn_Objs[idx];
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
