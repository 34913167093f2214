/* Stand-in for the OpenCRG reader (segment-based road issue): no ".crg" file can be read yet,
 * so loading one fails with -32, and no record holds mesh data. */
#include "road/files/roadDataFile.h"

int  roadDataFileReadCRG(tRoad*, FILE*, tRoadDataFile*) { return -1; }
