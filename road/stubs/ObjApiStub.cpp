/* Stand-in for the material slots of the object types: only the scene objects keep theirs here
 * yet. */
#include "road/stubs/roadStubs.h"

tRoadMaterial** roadObjMaterialSlot(tRoad*, tRoadObj* entry, int which)
{
    return roadSensObjMaterialSlot(entry, which);
}
