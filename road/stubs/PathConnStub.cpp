/* Stand-in for the path connections and the path lists: no connection or list to rebuild. */
#include "road/stubs/roadStubs.h"

int roadPathsUpdate(tRoad*) { return 0; }
int roadLanePathsUpdate(tRoad*) { return 0; }
