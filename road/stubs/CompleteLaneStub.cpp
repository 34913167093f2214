/* Stand-in for the lane and lateral-offset steps of road completion: each step leaves the road
 * as it is. */
#include "road/stubs/roadStubs.h"

void roadCompleteBorderLanes(tRoad*) {}
void roadCompleteJunctionLanes(tRoad*) {}
void roadCompleteLateralOffsets(tRoad*) {}
void roadCompleteArmOffsets(tRoad*) {}
