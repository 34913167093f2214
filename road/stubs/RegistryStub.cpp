/* Stand-in for the object registry and the user marker types: no objects, no types. */
#include "road/stubs/roadStubs.h"

int  roadObjRegistryNew(tRoad* road) { road->ObjTableSize = 32; road->MaxUsedObjId = -1; return 0; }
void roadObjRegistryFree(tRoad*) {}
int  roadObjExists(const tRoad*, int) { return 0; }
void roadChangeListClear(tRoad*, int) {}
int  roadUserMarkerTypesNew(tRoad*, int) { return 0; }
int  RoadAddUserMarkerType(tRoad*, const char*, const char*) { return -1; }
void roadUserMarkerTypesFree(tRoad*) {}
void roadUserMarkerParamClear(tRoad*, void*) {}
