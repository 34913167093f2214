/* Stand-in for the junction work built later: arm geometry from links, heights copied from
 * links and the junction surfaces. */
#include "road/stubs/roadStubs.h"

#include <cstdlib>

void roadObjRebuildJuncDepends(tRoad*) {}
void roadJunctionTakeLinkHeight(tRoad*, int, tRoadLink*, int) {}
int  roadJunctionEndHeight(tRoad*, const tRoadLink*, int, tRoadJuncHeight*) { return -1; }
int  roadJunctionSurfaceZ(tRoad*, int, const double[2], double*, double[3]) { return -1; }
void roadPatchFree(tRoadPatch** patch)
{
    free(*patch);
    *patch = nullptr;
}
