/* Stand-in for the bumps: none exist yet. */
#include "road/stubs/roadStubs.h"

void roadRefLineReverseBumps(tRoad*, tRoadRefLine*) {}
int  roadEvalBumps(tRoadEvalHandle*) { return 0; }
