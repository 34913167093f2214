/*
 * Stand-in for the multibody suspension kind of the extended double-wishbone axle until it is
 * built: its registration registers nothing yet.
 */
#include "vehicle/SuspKnC.h"

int SuspKnC_DoubleWishboneExtend_Register(void) { return 0; }
