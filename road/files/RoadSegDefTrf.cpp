/*
 * Traffic furniture items of the segment-based road description: traffic signs and lights on
 * mounts, traffic barriers and road markings, one object per lane word of the item's lane list.
 */
#include "road/files/roadSegDef.h"

void roadSegDefTrfSign(tRoad*, int, int, double, int) {}
void roadSegDefTrfLight(tRoad*, int, int, double, int) {}
void roadSegDefTrfBarrier(tRoad*, int, int, double, int) {}
void roadSegDefRoadMarking(tRoad*, int, int, double, int) {}
int roadSegDefLaneCode(const char*) { return -99; }
int roadSegDefLightKind(const char*) { return 0; }
