/* Stand-in for background images in road files: none are read or written yet. */
#include "road/stubs/roadStubs.h"

int roadReadBgImage(tRoad*, tInfo*, const char*) { return 0; }
int roadWriteBgImages(tRoad*, tInfo*, const char*, tRoadWriteState*) { return 0; }
