/* Stand-in for background images: none exist yet. */
#include "road/stubs/roadStubs.h"

void roadBgImagesDeleteAll(tRoad*) {}
int  roadBgImageUpdate(tRoad*, tRoadBgImage*, int) { return 0; }
int  roadBgImageObjId(const tRoadBgImage*) { return -1; }
