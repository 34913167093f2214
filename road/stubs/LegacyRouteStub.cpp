/* Stand-in for the older route model's evaluation, markers and speed regions. */
#include "road/stubs/roadStubs.h"

int  roadLegacyRouteLocate(tRoadEvalHandle*) { return -1; }
int  roadLegacyRouteEvalOut(tRoadEvalHandle*, const char*, int, const tRoadRouteEvalIn*,
                            tRoadRouteEvalOut*) { return -112; }
int  roadLegacyRouteEvalExtOut(tRoadEvalHandle*, const char*, int, const tRoadRouteEvalIn*,
                               tRoadRouteEvalExtOut*) { return -112; }
int  roadLegacyRouteGetWidth(tRoadEvalHandle*, double, double*, double*) { return -1; }
int  roadLegacyRouteGetRoadWidth(tRoadEvalHandle*, double, double*, double*) { return -1; }
int  roadLegacyRouteHasElems(const tRoadEvalHandle*) { return 0; }
tRoadRouteSpeedIter* roadLegacyNewSpeedIter(tRoad*, int, double, const char*) { return nullptr; }
tRoadRouteSpeedIter* roadLegacyNewSpeedIterByIdx(tRoad*, int, double, const char*) { return nullptr; }
int  roadLegacyResetSpeedIter(tRoadRouteSpeedIter*, int, double) { return -111; }
int  roadLegacyRouteGetSpeed(tRoadRouteSpeedIter*, double, tRoadSpeedRegion*) { return 0; }
int  roadLegacyMarkerIterFirst(tRoadMarkerIter*, double, double, tRoadMarkerInfo*) { return 0; }
int  roadLegacyMarkerIterNext(tRoadMarkerIter*, tRoadMarkerInfo*) { return 0; }
int  roadLegacyGetAllMarkers(tRoad*, int, int, tRoadMarkerInfo**) { return -21; }
int  roadLegacyRouteEval(tRoadEvalHandle*, const char*, int, const tRoadRouteEvalIn*) { return -120; }
int  roadLegacyRouteEvalXYZOnElem(tRoadEvalHandle*, double, const double*, int) { return -1; }
int  roadLegacyPathGetT(tRoad*, int, double, int*, int*, double*, double*) { return -21; }
int  roadLegacyRouteGetPathT(tRoad*, int, double, double*) { return -21; }
int  roadLegacyRouteBorderDist(tRoadEvalHandle*, double*, double*) { return -1; }
int  roadLegacyPathBorderDist(tRoadEvalHandle*, double*, double*) { return -1; }
int  roadLegacyPathCurvature(tRoadEvalHandle*, double*) { return -1; }
int  roadLegacyRouteGetEdgesT(tRoadEvalHandle*, double, double*, double*) { return -1; }
int  roadRouteElemIsForward(const tRoadEvalHandle*) { return 1; }
