/* Stand-in for the file-segment step: no external data files are read yet, so a file segment
 * builds nothing. */
#include "road/geometry/roadRefLine.h"

int roadRefLineUpdFile(tRoad*, tRoadRefLine*, tRoadSegment*, const double[2]) { return 0; }
