/* Stand-in for the links: no link records exist yet. */
#include "road/stubs/roadStubs.h"

// Neither frees the record nor clears the caller's pointer.
void roadLinkFree(tRoad*, tRoadLink**) {}
int  roadObjCheckLink(const tRoad*, const tRoadObj*, int*) { return 0; }
int  roadObjCheckSegment(const tRoad*, const tRoadObj*) { return 0; }
int* roadLinkSpeedType(tRoadLink*) { return nullptr; }
// Null stands for no list, so callers must check before walking it.
const tRoadObjList* roadLinkGetObjList(tRoad*, tRoadLink*, int) { return nullptr; }
void roadLinkVisitEndJunctions(tRoad*, int, tRoadUpdVisit, void*) {}
void roadLaneSectionVisitLanePaths(tRoad*, int, int, tRoadUpdVisit, void*) {}
// Fails without writing either border, so the outputs keep their earlier values.
int  roadPathGetBordersT(tRoad*, int, double, double*, double*) { return -1; }
