/* Stand-in for the segment-based road description of a test run: nothing is read. */
#include "road/stubs/roadStubs.h"

int roadReadSegDefInfo(tRoad*, tInfo*) { return 0; }
