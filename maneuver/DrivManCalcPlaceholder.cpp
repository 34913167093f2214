/*
 * Placeholder of the velocity callback of VelExtInput until the manoeuvre step is in: it gives
 * no profile.
 */
#include "maneuver/DrivMan.h"

int DrivMan_ExtInpVelocity(tDrivManManeuver*, void*)
{
    return -1;
}
