/* Stand-in for the surface grids of external data files: no data file holds one yet. */
#include "road/stubs/roadStubs.h"

tRoadMeshGrid* roadDataFileMeshGrid(tRoad*, int) { return nullptr; }
