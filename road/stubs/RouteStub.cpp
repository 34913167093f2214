/* Stand-in for the routes: no routes exist yet. */
#include "road/stubs/roadStubs.h"

void roadRoutesDeleteAll(tRoad*) {}
int  roadUpdateRoutes(tRoad*) { return 0; }
int  roadDeleteRoutesOfLink(tRoad*, tRoadLink*) { return 0; }

/* No driving path holds a path: nothing to find or drop. */
int roadRoutesDropPath(tRoad*, int, int* routeId, int)
{
    if (routeId != nullptr)
        *routeId = -1;
    return 0;
}

const char* RoadRouteGetName(tRoad*, int) { return nullptr; }
