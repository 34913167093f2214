/* Stand-in for lane widths and lateral offsets: no lanes or offsets exist yet. */
#include "road/stubs/roadStubs.h"

int RoadAddLaneWidth(tRoad*, int, const tRoadNodeParam*, int, int) { return -1; }
int RoadAddLateralOffsetNode(tRoad*, int, const tRoadNodeParam*, int, int) { return -1; }
