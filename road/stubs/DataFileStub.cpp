/* Stand-in for external data files and background images: none exist yet. */
#include "road/stubs/roadStubs.h"

void roadDataFileDelete(tRoad*, tRoadDataFile**) {}
void roadBgImagesDeleteAll(tRoad*) {}
int  roadBgImageUpdate(tRoad*, tRoadBgImage*, int) { return 0; }
int  roadBgImageObjId(const tRoadBgImage*) { return -1; }
double roadSegFileCalcLength(tRoad*, tRoadSegment*) { return -1; }
/* No data file can be found yet. */
int  roadDataFileLoad(tRoad*, const char*, int) { return -30; }
