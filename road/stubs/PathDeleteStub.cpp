/* Stand-in for the deletion of paths: no paths exist yet. */
#include "road/stubs/roadStubs.h"

void roadPathsDeleteAll(tRoad*) {}
void roadLinkDeletePaths(tRoad*, tRoadLink*) {}
void roadLinkReverseUserPaths(tRoad*, tRoadLink*) {}
void roadDeleteLanePath(tRoad*, int) {}
void roadDeleteConPathList(tRoad*, int, int, int) {}
