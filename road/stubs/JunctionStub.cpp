/* Stand-in for the junction work built later: junction dependencies. */
#include "road/stubs/roadStubs.h"

void roadObjRebuildJuncDepends(tRoad*) {}
