/*
 * Stand-in for the multibody suspension kinds of the twist-beam and double-wishbone families
 * until they are built: their registrations register nothing yet.
 */
#include "vehicle/SuspKnC.h"

int SuspKnC_TwistBeam_Register(void) { return 0; }
int SuspKnC_TwistBeamExtend_Register(void) { return 0; }
int SuspKnC_DoubleWishbone_Register(void) { return 0; }
int SuspKnC_DoubleWishboneExtend_Register(void) { return 0; }
