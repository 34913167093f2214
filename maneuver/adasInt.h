/*
 * What the driver-assistance kinds share inside the module: the pedal controller that makes the
 * vehicle follow a desired longitudinal acceleration.
 */
#ifndef KS_MANEUVER_ADASINT_H
#define KS_MANEUVER_ADASINT_H

#include "maneuver/VehicleControl.h"

/* One step of the PI pedal controller towards axDesired (m/s^2) with the vehicle's acceleration
 * ax: gas and brake of VehicleControl, the integrator held so that the sum stays within -1..1. */
inline void Adas_PedalCtrl(double& integ, double axDesired, double ax, double p, double i, double dt)
{
    const double e = axDesired - ax;
    const double P = p * e;
    const double h = integ + dt * i * e + P;
    tVehicleControl& vc = VehicleControl;
    if (h > 1) {
        integ = 1 - P;
        vc.Gas = 1;
        vc.Brake = 0;
    } else if (h < -1) {
        integ = -1 - P;
        vc.Gas = 0;
        vc.Brake = 1;
    } else {
        integ = h - P;
        vc.Gas = h >= 0 ? h : 0;
        vc.Brake = h >= 0 ? 0 : -h;
    }
}

#endif
