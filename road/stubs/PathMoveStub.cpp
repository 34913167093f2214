/* Stand-in for handing paths and path-bound objects over when a lane section is split or
 * removed: the path connection lists and markers on paths are not built yet, so nothing moves. */
#include "road/stubs/roadStubs.h"

int roadLinkConPathsMove(tRoad*, tRoadLink*, double, double, double, int, int) { return 0; }

int roadRefLineMovePathObjects(tRoad*, tRoadRefObjLists*, double, double, int, int) { return 0; }
