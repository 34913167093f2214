/* Stand-in for the bumps: none exist yet. */
#include "road/stubs/roadStubs.h"
#include "road/geometry/roadLink.h"

void roadRefLineReverseBumps(tRoad*, tRoadRefLine*) {}
int  roadEvalBumps(tRoadEvalHandle*) { return 0; }
int  roadSetHRVText(tRoad*, int, const char*) { return -1; }
int  roadGetHRVText(tRoad*, int, char**) { return -1; }

// Succeeds with an empty list: out is cleared when given, so the caller finds no leftover entries
// in it.
int roadRefLineBuildBumpIntervals(tRoad*, int, int, tRoadLinkFinList* out)
{
    if (out != nullptr)
        *out = {};
    return 0;
}
