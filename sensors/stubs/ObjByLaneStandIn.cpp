/*
 * Stand-in for the object-by-lane evaluation until it is built: creating a handle fails, so a
 * driver that should consider traffic warns and drives without it. The other operations never
 * see a handle.
 */
#include "sensors/ObjByLane.h"

tObjByLaneHandle* ObjByLane_New(const char*)
{
    return nullptr;
}

void ObjByLane_Delete(tObjByLaneHandle*) {}
int ObjByLane_HandleSetLanes(tObjByLaneHandle*, const int32_t*) { return -1; }
int ObjByLane_SetnObjMax(tObjByLaneHandle*, int) { return -1; }
int ObjByLane_SetUpdRate(tObjByLaneHandle*, int) { return -1; }
int ObjByLane_SetUpdDist(tObjByLaneHandle*, double) { return -1; }
int ObjByLane_SetMinLaneWidth(tObjByLaneHandle*, double) { return -1; }
int ObjByLane_SetLaneWidthFac(tObjByLaneHandle*, double) { return -1; }
int ObjByLane_SetLaneTypes(tObjByLaneHandle*, const int32_t*, const int32_t*) { return -1; }
int ObjByLane_SetPOI(tObjByLaneHandle*, double, double) { return -1; }
int ObjByLane_SetPathFwd(tObjByLaneHandle*, const int32_t*) { return -1; }
int ObjByLane_SetPathBwd(tObjByLaneHandle*, const int32_t*) { return -1; }
int ObjByLane_SetRanges(tObjByLaneHandle*, const double*, const double*) { return -1; }
int ObjByLane_SetLaneMask(tObjByLaneHandle*, const int32_t*) { return -1; }
int ObjByLane_Eval(tObjByLaneHandle*, tObjByLaneResult*) { return -1; }
void ObjByLane_DeclQuants(tObjByLaneResult*, int, const char*, const int32_t*, int) {}
