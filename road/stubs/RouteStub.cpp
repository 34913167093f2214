/* Stand-in for the routes: no routes exist yet. */
#include "road/stubs/roadStubs.h"

void roadRoutesDeleteAll(tRoad*) {}
int  roadUpdateRoutes(tRoad*) { return 0; }
int  roadDeleteRoutesOfLink(tRoad*, tRoadLink*) { return 0; }
