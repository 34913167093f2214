/* Stand-in for the junction work built later: junction dependencies and link disconnection. */
#include "road/stubs/roadStubs.h"

void roadObjRebuildJuncDepends(tRoad*) {}
int  RoadDisconnectLinkFromJunctionArm(tRoad*, int) { return 0; }
void roadLinkCheckArmOrtho(tRoad*, tRoadLink*) {}
