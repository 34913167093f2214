/* Stand-in for the update of older road files: they are read unconverted. */
#include "road/stubs/roadStubs.h"

int roadUpdateFileVersion(tRoad*) { return 0; }
int roadUpdateJuncRefLines(tRoad*) { return 0; }
int roadUpdateFileVersion8(tRoad*) { return 0; }
