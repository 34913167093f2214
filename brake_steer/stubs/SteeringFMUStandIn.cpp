/*
 * Stand-in for the steering FMU proxy until the FMU import of the vehicle classes exists: it
 * registers nothing.
 */
#include "brake_steer/Steering.h"

void Steering_FMU_Register(void)
{
}
