/* Stand-in for the junction reference lines of the reference-line operations: until they are
 * built, junctions get no automatic reference lines between their arms. */
#include "road/stubs/roadStubs.h"

int roadJunctionAddArmRefLine(tRoad*, int, int, int) { return -1; }
