#include "road/roadLib.h"

void roadLaneSectionVisitLanePaths(tRoad*, int, int, tRoadUpdVisit, void*) {}
