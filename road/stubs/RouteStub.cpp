/* Stand-in for the routes: no routes exist yet. */
#include "road/stubs/roadStubs.h"

void roadRoutesDeleteAll(tRoad*) {}
