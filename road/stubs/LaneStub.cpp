/* Stand-in for the lanes: no aligned reference points exist yet. */
#include "road/stubs/roadStubs.h"

int roadARPGetPose(tRoad*, int, double[2], double[2], unsigned*) { return -1; }
