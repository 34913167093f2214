/* Stand-in for the attribute and object lists along the lane paths: nothing to carry along. */
#include "road/stubs/roadStubs.h"

int roadLanePathsUpdate(tRoad*) { return 0; }
