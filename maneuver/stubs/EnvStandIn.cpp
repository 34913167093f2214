/*
 * Stand-in for the environment's test-run start: only the ambient temperature, which the brake
 * and the tires read. Road, weather and wind follow with the environment module.
 */
#include "maneuver/Env.h"

#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

int Env_New(void)
{
    Env.Temperature = iGetDoubleDef(SimCore.TestRunInf, "Env.Temperature", 20) + 273.15;   /* degC -> K */
    return 0;
}

int Env_DeclQuants(void)
{
    DDefDouble(nullptr, "Env.Temperature", "K", &Env.Temperature, DVA_None);
    return 0;
}
