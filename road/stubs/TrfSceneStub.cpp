/* Stand-in for the road markings, traffic barriers and mounts (with their signs and lights) of
 * the object sections: nothing is read or written yet. */
#include "road/stubs/roadStubs.h"
#include "road/files/roadFileObjSec.h"

void roadReadTrfSceneObjects(tRoad*, tInfo*, const char*, int) {}
void roadWriteTrfSceneObjects(tRoad*, tInfo*, const char*, int, tRoadWriteState*) {}
