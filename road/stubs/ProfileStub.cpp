/* Stand-in for the height profiles: links get no profile records, so their surface is flat at
 * the node 0 elevation. */
#include "road/stubs/roadStubs.h"

int RoadAddZProfileNode(tRoad*, int, const tRoadNodeParam*, int, int) { return -1; }

int  roadZProfileInit(tRoad*, tRoadZProfile**, int, int, int, int) { return 0; }
void roadZProfileClear(tRoad*, tRoadZProfile**) {}
int  roadZProfileEval(const tRoadZProfile*, double, double*, double*) { return 1; }
void roadZProfileReverse(tRoad*, tRoadZProfile*, double) {}
