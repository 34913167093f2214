/*
 * Stand-in for the multibody suspension kind of the McPherson extension until it is built: its
 * registration registers nothing yet.
 */
#include "vehicle/SuspKnC.h"

int SuspKnC_McPhersonExtend_Register(void) { return 0; }
