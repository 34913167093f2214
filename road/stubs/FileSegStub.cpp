/* Stand-in for the mesh bump of a file segment and the merge of mesh-bump heights (bumps
 * issue): no mesh bump is made, none is merged. */
#include "road/geometry/roadFileSeg.h"

int  roadSegFileMeshUpdate(tRoad*, tRoadRefLine*, tRoadSegment*) { return 0; }
void roadZProfileMergeMeshBumps(tRoad*, tRoadZProfile*, tRoadLink*) {}
