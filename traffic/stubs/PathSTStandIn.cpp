/*
 * Stand-in for the path with time and speed profile until it is built: the reader refuses
 * "s_abs_PathST", so a test run never starts with a trajectory that would not be followed.
 */
#include "traffic/TrafficInt.h"

#include "core/Log.h"

int PathST_Init(tInfo*, int i, int j, tPathST*)
{
    LogErrF(EC_Init, "Traffic object %d: manoever %d: 's_abs_PathST' is not available", i, j);
    return -1;
}

void PathST_Delete(tPathST* p)
{
    if (p)
        *p = tPathST{};
}

int PathST_EvalAtTime(const tPathST*, double, double*, double*)
{
    return -1;
}
