/*
 * Stand-in for the steering class until the steering kinds are built: every phase succeeds and
 * does nothing, so the rack stays at 0 and the steering record stays zero.
 */
#include "brake_steer/Steering.h"

tSteeringIF Steering{};

int Steering_Init(void)
{
    Steering = tSteeringIF{};
    return 0;
}

int Steering_DeclQuants(void)
{
    return 0;
}

int Steering_New(tInfo*)
{
    return 0;
}

int Steering_NewDisabled(tInfo*)
{
    return 0;
}

int Steering_Calc(double)
{
    return 0;
}

int Steering_CalcDisabled(double)
{
    return 0;
}

int Steering_Delete(void)
{
    return 0;
}

int Steering_Cleanup(void)
{
    return 0;
}
