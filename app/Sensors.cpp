/*
 * The sensor block: one row of the module table that calls the ideal sensors in the cycle's
 * order (inertial, slip-angle, object, free-space, road, traffic-sign, line, collision,
 * satellite navigation, pylon detection, object-by-lane); the sensors not built yet take their
 * places between them. The object and free-space sensors have no test-run end step (their
 * records stay to the next start); the collision sensor's end step runs at program end.
 */
#include "app/Sensors.h"

#include "core/SimCore.h"
#include "sensors/CollisionSensor.h"
#include "sensors/FSpaceSensor.h"
#include "sensors/GNavSensor.h"
#include "sensors/InertialSensor.h"
#include "sensors/LineSensor.h"
#include "sensors/ObjectSensor.h"
#include "sensors/PylonDetect.h"
#include "sensors/RoadSensor.h"
#include "sensors/TSignSensor.h"
#include "sensors/ObjByLane.h"
#include "sensors/Surrounding.h"

int Sensors_Init(void)
{
    int rv = 0;
    rv |= InertialSensor_Init();
    rv |= SAngleSensor_Init();
    rv |= ObjectSensor_Init();
    rv |= FSpaceSensor_Init();
    rv |= RoadSensor_Init();
    rv |= TSignSensor_Init();
    rv |= LineSensor_Init();
    CollisionSensor_Init();
    GNavSensor_Init();
    PylonDetect_Init();
    rv |= ObjByLane_Init();
    Surrounding_Init();
    return rv < 0 ? -1 : 0;
}

int Sensors_New(void)
{
    if (InertialSensor_New() < 0 || SAngleSensor_New() < 0 || ObjectSensor_New() < 0 || FSpaceSensor_New() < 0)
        return -1;
    if (RoadSensor_New(SimCore.VehicleInf) < 0 || TSignSensor_New(SimCore.VehicleInf) < 0
        || LineSensor_New(SimCore.VehicleInf) < 0)
        return -1;
    if (GNavSensor_New(SimCore.VehicleInf) < 0)
        return -1;
    if (CollisionSensor_New(SimCore.VehicleInf) < 0)
        return -1;
    if (PylonDetect_New() < 0)
        return -1;
    return ObjByLane_New();
}

int Sensors_Calc(double dt)
{
    InertialSensor_Calc(dt);
    SAngleSensor_Calc(dt);
    ObjectSensor_Calc(dt);
    FSpaceSensor_Calc();
    RoadSensor_Calc(dt);
    TSignSensor_Calc();
    LineSensor_Calc();
    CollisionSensor_Calc();
    GNavSensor_Calc();
    PylonDetect_Calc(dt);
    /* a failing object-by-lane sensor fails the cycle */
    if (ObjByLane_Calc(dt) < 0)
        return -1;
    return 0;
}

void Sensors_Delete(void)
{
    RoadSensor_Delete();
    TSignSensor_Delete();
    LineSensor_Delete();
    PylonDetect_Delete();
    ObjByLane_Delete();
    Surrounding_Delete();
}

void Sensors_Cleanup(void)
{
    CollisionSensor_Delete();
    GNavSensor_Cleanup();
    PylonDetect_Delete();
    LineSensor_Cleanup();
    TSignSensor_Cleanup();
    ObjByLane_Cleanup();
    Surrounding_Delete();
    RoadSensor_Cleanup();
    FSpaceSensor_Cleanup();
    ObjectSensor_Cleanup();
    SAngleSensor_Cleanup();
    InertialSensor_Cleanup();
}
