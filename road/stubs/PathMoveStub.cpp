/* Stand-in for handing paths over when a lane section is split or removed: the path connection
 * lists are not built yet, so nothing moves. */
#include "road/stubs/roadStubs.h"

int roadLanePathFirstPredecessor(tRoad*, int) { return -1; }

int roadLinkConPathsMove(tRoad*, tRoadLink*, double, double, double, int, int) { return 0; }
