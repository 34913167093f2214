/* Stand-in for the older route model's markers and speed regions. */
#include "road/stubs/roadStubs.h"

// No iterator is ever made, so callers have to be ready for null.
tRoadRouteSpeedIter* roadLegacyNewSpeedIter(tRoad*, int, double, const char*) { return nullptr; }
tRoadRouteSpeedIter* roadLegacyNewSpeedIterByIdx(tRoad*, int, double, const char*) { return nullptr; }
int  roadLegacyResetSpeedIter(tRoadRouteSpeedIter*, int, double) { return -111; }
int  roadLegacyRouteGetSpeed(tRoadRouteSpeedIter*, double, tRoadSpeedRegion*) { return 0; }
// Returns 0 without writing the marker record, so its contents mean nothing after the call.
int  roadLegacyMarkerIterFirst(tRoadMarkerIter*, double, double, tRoadMarkerInfo*) { return 0; }
int  roadLegacyMarkerIterNext(tRoadMarkerIter*, tRoadMarkerInfo*) { return 0; }
// Fails with -21 and leaves the output pointer as the caller set it.
int  roadLegacyGetAllMarkers(tRoad*, int, int, tRoadMarkerInfo**) { return -21; }
