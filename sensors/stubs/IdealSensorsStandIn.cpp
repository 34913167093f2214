/*
 * Stand-in for the object and line sensors until they are built: no sensor exists, so every
 * lookup by name gives -1. Tests fill the arrays to play a sensor.
 */
#include "sensors/LineSensor.h"
#include "sensors/ObjectSensor.h"

#include <cstring>

tObjectSensor* ObjectSensor = nullptr;
int            ObjectSensorCount = 0;
tLineSensor*   LineSensor = nullptr;
int            LineSensorCount = 0;

namespace {

template <class T>
int findByName(const T* list, int n, const char* name)
{
    if (!list || !name)
        return -1;
    for (int i = 0; i < n; i++)
        if (list[i].Name && std::strcmp(list[i].Name, name) == 0)
            return i;
    return -1;
}

} // namespace

int ObjectSensor_FindByName(const char* name)
{
    return findByName(ObjectSensor, ObjectSensorCount, name);
}

int LineSensor_FindByName(const char* name)
{
    return findByName(LineSensor, LineSensorCount, name);
}
