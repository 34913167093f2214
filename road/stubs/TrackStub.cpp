/* Stand-in for connected trajectory lists: none exist yet. */
#include "road/stubs/roadStubs.h"

void roadCtlFree(tRoad*, tRoadCtl*) {}
int  roadCtlUpdate(tRoad*) { return 0; }
/* No connected list takes a change over yet: the barrier or marking applies it alone. */
int  roadCtlPropagateBarrier(tRoad*, int, const tRoadTrfBarrierParam*) { return 1; }
int  roadCtlPropagateMarking(tRoad*, int, const tRoadMarkingParam*) { return 1; }
void roadCtlDetach(tRoad*, int) {}
