/* Stand-in for the junctions: no junction records exist yet. */
#include "road/stubs/roadStubs.h"

void roadJunctionFree(tRoad*, tRoadJunction**) {}
int  roadObjCheckJunction(const tRoad*, const tRoadObj*, int*) { return 0; }
void roadObjRebuildJuncDepends(tRoad*) {}
int* roadJunctionSpeedType(tRoadJunction*) { return nullptr; }
void roadJunctionVisitArmLinks(tRoad*, int, tRoadUpdVisit, void*) {}
int  roadJunctionGetPos(tRoad*, int, double[3]) { return -1; }
