/* Stand-in for the renaming of names from older road files: no rename tables, names stay. */
#include "road/stubs/roadStubs.h"

void roadRenameTablesFree(tRoad*) {}
void roadUpdateDataFileName(tRoad*, char**, int) {}
void roadUpdateSurfaceFileName(tRoad*, char**, int) {}
