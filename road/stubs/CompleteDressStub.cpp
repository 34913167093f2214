/* Stand-in for the bridge and road-marking steps of road completion: each step leaves the road
 * as it is. */
#include "road/stubs/roadStubs.h"

void roadCompleteBridges(tRoad*) {}
void roadCompleteRoadMarkings(tRoad*) {}
