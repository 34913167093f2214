/* Stand-in for the junction work built later: the rebuilt dependencies of junctions. */
#include "road/stubs/roadStubs.h"

void roadObjRebuildJuncDepends(tRoad*) {}
