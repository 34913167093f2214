/* Stand-in for the builder finish, and the spatial lookup. */
#include "road/stubs/roadStubs.h"

void roadQuadTreeFree(tRoad*) {}
int  roadMarkAllForUpdate(tRoad*) { return 0; }
int  RoadBuilderFinish(tRoad*) { return 0; }
