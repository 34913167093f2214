/* Stand-in for the links: no link records exist yet. */
#include "road/stubs/roadStubs.h"

void roadLinkFree(tRoad*, tRoadLink**) {}
