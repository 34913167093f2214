/* Stand-in for the junctions: no junction records exist yet. */
#include "road/stubs/roadStubs.h"

void roadJunctionFree(tRoad*, tRoadJunction**) {}
int  roadObjCheckJunction(const tRoad*, const tRoadObj*, int*) { return 0; }
void roadObjRebuildJuncDepends(tRoad*) {}
int* roadJunctionSpeedType(tRoadJunction*) { return nullptr; }
void roadJunctionVisitArmLinks(tRoad*, int, tRoadUpdVisit, void*) {}
int  roadJunctionArmLookup(tRoad*, int, int, int*, int*, int*) { return -1; }
void roadJunctionArmSetLink(tRoad*, int, int, int, int) {}
int  roadJunctionArmCount(const tRoad*, int) { return 0; }
int  roadJunctionKind(const tRoad*, int) { return -1; }
int  roadJunctionMainArmObjId(const tRoad*, int) { return -1; }
int  roadJunctionArmDist(const tRoad*, int, int, int*, double*) { return -1; }
void roadJunctionArmLowerDist(tRoad*, int, int, double) {}
void roadJunctionTakeLinkHeight(tRoad*, int, tRoadLink*, int) {}
void RoadDeleteJunction(tRoad*, int) {}
int  RoadDisconnectLinkFromJunctionArm(tRoad*, int) { return 0; }
void roadLinkCheckArmOrtho(tRoad*, tRoadLink*) {}
int  roadJunctionGetPos(tRoad*, int, double[3]) { return -1; }
int  roadJunctionArmGetAngle(tRoad*, int, double*) { return -1; }
int  roadJunctionArmGetEnd(tRoad*, int, double[3], double[3]) { return -1; }
int  roadJunctionEndHeight(tRoad*, const tRoadLink*, int, tRoadJuncHeight*) { return -1; }
int  roadJunctionSurfaceZ(tRoad*, int, const double[2], double*, double[3]) { return -1; }
