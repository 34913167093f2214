/*
 * The vehicle-control record. It stays zero until the vehicle-control chain copies the
 * manoeuvre commands into it.
 */
#include "maneuver/VehicleControl.h"

tVehicleControl VehicleControl{};
