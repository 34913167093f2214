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
    DDefDouble(nullptr, "VC.Steer.Ang", "rad", &VehicleControl.Steering.Ang, DVA_VC);
    DDefDouble(nullptr, "VC.Steer.AngVel", "rad/s", &VehicleControl.Steering.AngVel, DVA_VC);
    DDefDouble(nullptr, "VC.Steer.AngAcc", "rad/s^2", &VehicleControl.Steering.AngAcc, DVA_VC);
    DDefDouble(nullptr, "VC.Steer.Trq", "Nm", &VehicleControl.Steering.Trq, DVA_VC);
    return 0;
}
