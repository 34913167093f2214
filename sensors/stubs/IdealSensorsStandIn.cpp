/*
 * Stand-in for the line sensors until they are built: no sensor exists, so every lookup by
 * name gives -1. Tests fill the array to play a sensor.
 */
#include "sensors/LineSensor.h"

#include <cstring>

tLineSensor* LineSensor = nullptr;
int          LineSensorCount = 0;

int LineSensor_FindByName(const char* name)
{
    if (!LineSensor || !name)
        return -1;
    for (int i = 0; i < LineSensorCount; i++)
        if (LineSensor[i].Name && std::strcmp(LineSensor[i].Name, name) == 0)
            return i;
    return -1;
}
