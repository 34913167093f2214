/* Stand-in for the builder finish, the spatial lookup and the coordinate system. */
#include "road/stubs/roadStubs.h"

void roadQuadTreeFree(tRoad*) {}
void RoadGCSDelete(tRoadGCS*) {}
int  roadMarkAllForUpdate(tRoad*) { return 0; }
int  RoadBuilderFinish(tRoad*) { return 0; }
