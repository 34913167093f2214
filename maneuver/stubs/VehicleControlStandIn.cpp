/*
 * Stand-in for the vehicle-control chain: only its quantities. Nothing computes the commands
 * yet; "Session.In" statements or direct-variable-access jobs at the place VC set them before
 * the vehicle reads them.
 */
#include "maneuver/VehicleControl.h"

#include "quantities/DDict.h"

int VehicleControl_DeclQuants(void)
{
    DDefDouble(nullptr, "VC.Brake", "", &VehicleControl.Brake, DVA_VC);
    DDefDouble(nullptr, "VC.BrakePark", "", &VehicleControl.BrakePark, DVA_VC);
    return 0;
}
