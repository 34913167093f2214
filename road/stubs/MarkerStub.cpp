/* Stand-in for the markers: no marker parameter records exist yet. */
#include "road/stubs/roadStubs.h"
#include "road/geometry/roadLink.h"

void roadUserMarkerParamClear(tRoad*, void*) {}
void roadRefLineReverseMarkers(tRoad*, tRoadRefLine*) {}

int roadRefLineBuildMarkerList(tRoad*, int, tRoadLinkFinList* out)
{
    if (out != nullptr)
        *out = {};
    return 0;
}
