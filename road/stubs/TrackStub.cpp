/* Stand-in for connected trajectory lists: none exist yet. */
#include "road/stubs/roadStubs.h"

void roadCtlFree(tRoad*, tRoadCtl*) {}
int  roadCtlUpdate(tRoad*) { return 0; }
