/* Stand-in for the renaming of traffic-sign names of older road files (the version update of
 * older files): the names of a sign's text record stay as read. */
#include "road/stubs/roadStubs.h"

void roadUpdateSignNames6(tRoad*, tRoadParTxt*) {}
void roadUpdateSignNames7(tRoad*, tRoadParTxt*) {}
