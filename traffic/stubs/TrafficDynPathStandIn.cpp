/*
 * Stand-in for the dynamic paths until the path changes are built: the object keeps the path
 * ids as given (at most 10).
 */
#include "traffic/TrafficInt.h"

int Traffic_SetDynPath(int i, int n, const int32_t* ids, int)
{
    tTrafficPathSel& ps = traffic.ObjsPriv[i].PathSel;
    ps.nDynPath = n < 0 ? 0 : (n > TRAFFIC_MAX_DYNPATH ? TRAFFIC_MAX_DYNPATH : n);
    for (int k = 0; k < ps.nDynPath; k++)
        ps.DynPathIds[k] = ids[k];
    return 0;
}
