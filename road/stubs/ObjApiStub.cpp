/* Stand-in for the per-type parameter record layouts: no type has a record yet. */
#include "road/stubs/roadStubs.h"

int  roadParamSize(int) { return 0; }
void roadParamClearType(tRoad*, int, void*) {}

/* No type record holds a material yet. */
tRoadMaterial** roadObjMaterialSlot(tRoad*, tRoadObj*, int) { return nullptr; }
