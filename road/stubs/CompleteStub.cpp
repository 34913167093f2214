/* Stand-in for road completion: nothing is added to a road yet. */
#include "road/stubs/roadStubs.h"

int RoadComplete(tRoad*, int) { return 0; }
