/* Stand-in for the per-type parameter record layouts: only the scene objects and controls have
 * theirs yet. */
#include "road/stubs/roadStubs.h"

int  roadParamSize(int type) { return roadSensObjParamSize(type); }
void roadParamClearType(tRoad*, int type, void* record) { roadSensObjParamClear(type, record); }

tRoadMaterial** roadObjMaterialSlot(tRoad*, tRoadObj* entry, int which)
{
    return roadSensObjMaterialSlot(entry, which);
}
