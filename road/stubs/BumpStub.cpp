/* Stand-in for the bumps: none exist yet. */
#include "road/stubs/roadStubs.h"
#include "road/geometry/roadLink.h"

void roadRefLineReverseBumps(tRoad*, tRoadRefLine*) {}

int roadRefLineBuildBumpIntervals(tRoad*, int, int, tRoadLinkFinList* out)
{
    if (out != nullptr)
        *out = {};
    return 0;
}
