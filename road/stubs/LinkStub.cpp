/* Stand-in for the links: no link records exist yet. */
#include "road/stubs/roadStubs.h"

void roadLinkFree(tRoad*, tRoadLink**) {}
int  roadObjCheckLink(const tRoad*, const tRoadObj*, int*) { return 0; }
int  roadObjCheckSegment(const tRoad*, const tRoadObj*) { return 0; }
int* roadLinkSpeedType(tRoadLink*) { return nullptr; }
const tRoadObjList* roadLinkGetObjList(tRoad*, tRoadLink*, int) { return nullptr; }
void roadLinkVisitEndJunctions(tRoad*, int, tRoadUpdVisit, void*) {}
void roadLaneSectionVisitLanePaths(tRoad*, int, int, tRoadUpdVisit, void*) {}
int  roadLinkGetLaneBordersT(tRoad*, const tRoadObj*, double, int code, double* width, double* t,
                             double* slope)
{
    /* No lanes yet: only the reference line itself. */
    if (code != 100)
        return -1;
    *width = *t = *slope = 0;
    return 0;
}
int  roadLaneGetBordersT(tRoad*, const tRoadObj*, double, double*, double*, double*) { return -1; }
int  roadPathGetBordersT(tRoad*, int, double, double*, double*) { return -1; }
