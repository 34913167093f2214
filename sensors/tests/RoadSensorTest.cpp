/* The road sensor on the demo road. */
#include "sensors/RoadSensor.h"

#include <gtest/gtest.h>
