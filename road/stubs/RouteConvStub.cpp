/* Stand-in for the conversion of the older model's routes into driving-path routes: nothing
 * to convert. */
#include "road/stubs/roadStubs.h"

int  roadRouteConvertAll(tRoad*) { return 0; }
