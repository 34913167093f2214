/*
 * Stand-in for the compliance kinds Dummy and SetZero until they are built: their registrations
 * register nothing yet, so data choosing them are refused as an unknown compliance kind.
 */
#include "vehicle/SuspKnC.h"

int SuspKnC_Com_Dummy_Register(void)
{
    return 0;
}

int SuspKnC_Com_SetZero_Register(void)
{
    return 0;
}
