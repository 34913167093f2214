/*
 * Stand-in for the multibody suspension kinds of the McPherson extension and four-link families
 * until they are built: their registrations register nothing yet.
 */
#include "vehicle/SuspKnC.h"

int SuspKnC_McPhersonExtend_Register(void) { return 0; }
int SuspKnC_FourLink_Register(void) { return 0; }
int SuspKnC_FourLinkExtend_Register(void) { return 0; }
