/*
 * The sensor block: one row of the module table that calls the ideal sensors in the cycle's
 * order. Only the road sensor exists so far; the later sensors take their places around it.
 */
#include "app/Sensors.h"

#include "core/SimCore.h"
#include "sensors/RoadSensor.h"

int Sensors_Init(void)
{
    return RoadSensor_Init();
}

int Sensors_New(void)
{
    return RoadSensor_New(SimCore.VehicleInf);
}

int Sensors_Calc(double dt)
{
    return RoadSensor_Calc(dt);
}

void Sensors_Delete(void)
{
    RoadSensor_Delete();
}

void Sensors_Cleanup(void)
{
    RoadSensor_Cleanup();
}
