/* Stand-in for the point-list operations of the node code: nothing is reversed yet. */
#include "road/stubs/roadStubs.h"

void roadPointListReverse(tRoad*, tRoadNodeList*, const double[2]) {}
