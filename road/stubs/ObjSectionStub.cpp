/* Stand-in for the object sections below each reference line (bumps, markers, scene objects):
 * nothing is read or written yet. */
#include "road/stubs/roadStubs.h"
#include "road/files/roadFileObjSec.h"

int roadReadBumps(tRoad*, tInfo*, const char*, int) { return 0; }
int roadReadMarkers(tRoad*, tInfo*, const char*, int) { return 0; }
int roadReadSceneObjects(tRoad*, tInfo*, const char*, int) { return 0; }
int roadWriteRefLineObjects(tRoad*, tInfo*, const char*, tRoadWriteState*) { return 0; }
