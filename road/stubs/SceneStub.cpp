/* Stand-in for keeping a link's objects in place when its line grows at an end: nothing moves
 * yet. */
#include "road/roadLib.h"

void roadLinkShiftObjsForEnd(tRoad*, tRoadLink*, int, double) {}
