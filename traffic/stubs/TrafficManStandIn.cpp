/*
 * Stand-in for the traffic manoeuvre reader until it is built: an object gets no manoeuvre.
 */
#include "traffic/TrafficInt.h"

int Traffic_ReadManeuvers(tInfo*, int i, double)
{
    tTrafficMotion* m = traffic.ObjsPriv[i].Motion;
    if (m)
        m->nMan = 0;
    return 0;
}
