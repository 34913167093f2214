/* Stand-in for the older road files: no rename tables, names stay, no older routes. */
#include "road/stubs/roadStubs.h"

void roadRenameTablesFree(tRoad*) {}
void roadUpdateDataFileName(tRoad*, char**, int) {}
void roadOldRoutesDeleteAll(tRoad*) {}
int  roadRouteConvertAll(tRoad*) { return 0; }
int  roadLegacyDeleteRoutesUsing(tRoad*, tRoadLink*, tRoadJunction*, int) { return 0; }
