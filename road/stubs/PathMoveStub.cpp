/* Stand-in for handing paths and path-bound objects over when a lane section is split or
 * removed: no lane paths, connection paths or markers on paths exist yet, so nothing moves. */
#include "road/stubs/roadStubs.h"

int roadLanePathMoveConPaths(tRoad*, int oldPathId, int newPathId)
{
    return oldPathId == -1 || newPathId == -1 ? -1 : 0;
}

int roadLanePathFirstPredecessor(tRoad*, int) { return -1; }

int roadLinkConPathsMove(tRoad*, tRoadLink*, double, double, double, int, int) { return 0; }

int roadRefLineMovePathObjects(tRoad*, tRoadRefObjLists*, double, double, int, int) { return 0; }
