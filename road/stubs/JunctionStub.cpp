/* Stand-in for the junctions: no junction records exist yet. */
#include "road/stubs/roadStubs.h"

void roadJunctionFree(tRoad*, tRoadJunction**) {}
