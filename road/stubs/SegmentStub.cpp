/* Stand-in for the segment operations: no point list takes points yet. */
#include "road/stubs/roadStubs.h"

int RoadAddSegmentNode(tRoad*, int, const tRoadNode2DParam*, int) { return -1; }
