/* Stand-in for external data files and background images: none exist yet. */
#include "road/stubs/roadStubs.h"

void roadDataFileDelete(tRoad*, tRoadDataFile**) {}
void roadBgImagesDeleteAll(tRoad*) {}
