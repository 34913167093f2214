/* Stand-in for the markers: no marker parameter records exist yet. */
#include "road/stubs/roadStubs.h"

void roadUserMarkerParamClear(tRoad*, void*) {}
void roadRefLineReverseMarkers(tRoad*, tRoadRefLine*) {}
