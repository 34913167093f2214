/* Stand-in for the junction work built later: the rebuilt dependencies of junctions. */
#include "road/roadLib.h"

void roadObjRebuildJuncDepends(tRoad*) {}
