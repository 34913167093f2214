/* Stand-in for handing markers on paths over when a lane section is split: markers on paths
 * are not built yet, so nothing moves. */
#include "road/stubs/roadStubs.h"

int roadRefLineMovePathObjects(tRoad*, tRoadRefObjLists*, double, double, int, int) { return 0; }
