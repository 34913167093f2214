/* Stand-in for traffic-light controls and traffic-sign types: none exist yet. */
#include "road/stubs/roadStubs.h"

void roadTrfLightCtrlsFree(tRoad*) {}
void roadTrfSignTypesFree(tRoad*) {}
int  roadTrfSignTypeNo(tRoad*, const tRoadObjPlace*) { return -1; }
int  roadTrfLightCtrlMarkAll(tRoad*) { return 0; }
void roadRefLineReverseObjects(tRoad*, tRoadRefLine*) {}
void roadLinkShiftObjsForEnd(tRoad*, tRoadLink*, int, double) {}
int  roadTrfLightCtrlAddStopMarker(tRoad*, int, int) { return 0; }
int  roadTrfLightCtrlDelStopMarker(tRoad*, int, int) { return 0; }
