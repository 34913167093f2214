/* Stand-in for the user marker types: no types. */
#include "road/stubs/roadStubs.h"

int  roadUserMarkerTypesNew(tRoad*, int) { return 0; }
int  RoadAddUserMarkerType(tRoad*, const char*, const char*) { return -1; }
void roadUserMarkerTypesFree(tRoad*) {}
void roadUserMarkerParamClear(tRoad*, void*) {}
