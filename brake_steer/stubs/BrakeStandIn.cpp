/*
 * Stand-ins for what the brake needs of modules built later: the generic plug-ins around an
 * access point (no plug-ins yet).
 */
#include "brake_steer/Brake.h"
#include "brake_steer/BrakeKinds.h"

void Plugins_CalcBefore(int, double)
{
}

void Plugins_CalcAfter(int, double)
{
}
