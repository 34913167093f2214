/*
 * Stand-ins for what the brake needs of modules built later: the generic plug-ins around an
 * access point (no plug-ins yet) and the trailers' brake records, which the trailer brake
 * will run.
 */
#include "brake_steer/Brake.h"
#include "brake_steer/BrakeKinds.h"

tBrakeIF TrBrake{};
tBrakeIF TrBrake2{};

void Plugins_CalcBefore(int, double)
{
}

void Plugins_CalcAfter(int, double)
{
}
