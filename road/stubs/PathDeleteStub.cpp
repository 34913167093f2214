/* Stand-in for the deletion of connection paths by lane-path end: the connection lists that
 * would name them are not built yet. */
#include "road/stubs/roadStubs.h"

void roadDeleteConPathList(tRoad*, int, int, int) {}
