/*
 * Marker items of the segment-based road description: the line "Marker <kind> ..." places driver
 * and manoeuvre markers, wind and user markers and scene objects on the road.
 */
#include "road/files/roadSegDef.h"

void roadSegDefMarker(tRoad*, const char*, int, int, double, int) {}
