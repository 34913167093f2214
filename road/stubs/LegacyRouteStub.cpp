/* Stand-in for the older route model: no road is in it until older files are read. */
#include "road/stubs/roadStubs.h"

void roadOldRoutesDeleteAll(tRoad*) {}
int  roadLegacyDeleteRoutesUsing(tRoad*, tRoadLink*, tRoadJunction*, int) { return 0; }

/* The older route model: no road is in it until older files are read. */
int  roadLegacyAddRoute(tRoad*, int) { return -1; }
void roadLegacyRouteDelete(tRoad*, int) {}
int  roadLegacyRouteAddLink(tRoad*, int, int, int) { return -1; }
int  roadLegacyRouteResolveLinks(tRoad*, int) { return -21; }
int  roadLegacyRouteBuild(tRoad*, int, int) { return -21; }
int  roadLegacyRouteSetEntry(tRoad*, int, int, double, int, double) { return -21; }
int  roadLegacyRouteSetMode(tRoad*, int, int) { return -21; }
int  roadLegacyGetNRoutes(tRoad*) { return 0; }
int  roadLegacyGetRouteObjId(tRoad*, int) { return -1; }
int  roadLegacyGetRouteIdx(tRoad*, int) { return -1; }
int  roadLegacyGetRouteObjIds(tRoad*, int** out)
{
    if (out != nullptr)
        *out = nullptr;
    return -1;
}
int  roadLegacyGetRouteIdxByName(tRoad*, const char*) { return -1; }
int  roadLegacyGetRouteObjIdByName(tRoad*, const char*) { return -1; }
const char* roadLegacyGetRouteNameByIdx(tRoad*, int) { return nullptr; }
const char* roadLegacyRouteGetName(tRoad*, int) { return nullptr; }
int  roadLegacyRouteSetNameByIdx(tRoad*, int, const char*) { return -1; }
int  roadLegacyRouteSetName(tRoad*, int, const char*) { return -1; }
double roadLegacyRouteGetLengthByIdx(tRoad*, int) { return -21; }
double roadLegacyRouteGetLength(tRoad*, int) { return -21; }
int  roadLegacyRouteGetNLinks(tRoad*, int) { return -21; }
int  roadLegacyRouteGetNJunctions(tRoad*, int) { return -21; }
int  roadLegacyRouteGetNLinksById(tRoad*, int) { return -21; }
int  roadLegacyRouteGetNJunctionsById(tRoad*, int) { return -21; }
int  roadLegacyRouteGetLoop(tRoad*, int, double*, double*) { return -21; }
int  roadLegacyRouteGetLinkList(tRoad*, int, tRoadRouteLinkInfo**) { return -21; }
int  roadLegacyRouteGetJunctionList(tRoad*, int, tRoadRouteJuncInfo**) { return -1; }
int  roadLegacyRouteUpdate(tRoad*, int) { return -21; }
int  roadLegacyUpdateRoutes(tRoad*) { return 0; }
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
tRoadLegacyRoute* roadLegacyRouteGet(tRoad*, int) { return nullptr; }
int  roadLegacyRouteReverse(tRoad*, int) { return -21; }
int  roadLegacyRouteSetSide(tRoad*, int, int) { return -21; }
int  roadLegacyRouteSetPassageTangents(tRoad*, int, int, double, double) { return -21; }
int  roadLegacyRouteDelLastLink(tRoad*, int) { return -21; }
void roadLegacyRouteBuildPassage(tRoad*, tRoadLegacyRouteElem*, tRoadLink*, int) {}
void roadLegacyRouteClearElems(tRoad*, tRoadLegacyRoute*) {}
int  roadLegacyGetRouteCount(tRoad*) { return 0; }
int  roadLegacyRouteGetNextLinks(tRoad*, int, int** out)
{
    if (out != nullptr)
        *out = nullptr;
    return 0;
}
int  roadLegacyRouteEval(tRoadEvalHandle*, const char*, int, const tRoadRouteEvalIn*) { return -120; }
int  roadLegacyRouteEvalXYZOnElem(tRoadEvalHandle*, double, const double*, int) { return -1; }
int  roadLegacyPathGetT(tRoad*, int, double, int*, int*, double*, double*) { return -21; }
int  roadLegacyRouteGetPathT(tRoad*, int, double, double*) { return -21; }
int  roadLegacyRouteBorderDist(tRoadEvalHandle*, double*, double*) { return -1; }
int  roadLegacyPathBorderDist(tRoadEvalHandle*, double*, double*) { return -1; }
int  roadLegacyPathCurvature(tRoadEvalHandle*, double*) { return -1; }
int  roadLegacyRouteGetEdgesT(tRoadEvalHandle*, double, double*, double*) { return -1; }
int  roadRouteElemIsForward(const tRoadEvalHandle*) { return 1; }
