/* Stand-in for the update scheduler: no update lists, nothing to update. */
#include "road/stubs/roadStubs.h"

int  roadUpdListsNew(tRoad*) { return 0; }
void roadUpdListsFree(tRoad*) {}
int  RoadBuilderUpdate(tRoad*, int) { return 0; }
int  roadUpdUnregister(tRoad*, int) { return 0; }
void roadUpdFreeSucLists(tRoadObj*) {}
