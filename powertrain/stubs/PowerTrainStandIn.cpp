/*
 * Stand-in for the powertrain until its frame is built. Nothing drives the wheels, but they
 * still turn freely: each wheel's speed follows the tire torque, the bearing friction and the
 * brake on its spin inertia, so a rolling car keeps rolling and a braked one stops. Outside the
 * running test run, where the tire forces are not computed, each wheel is held rolling with the
 * vehicle (at rest once the end of the run has brought the body to rest), as the powertrain's
 * idle wheel control does. The public record stays zero. Of the powertrain's share of the power
 * balance only the wheels' spin-inertia power is booked: it is the drive line's stored power, so
 * the drive-line value holds it as the powertrain's drive line does.
 *
 * The operation state is that of a key-operated vehicle: it starts in the test run's initial
 * operator state and then follows the ignition key every cycle (out Absent, off PowerOff,
 * accessory PowerAcc, on PowerOn, which keeps a running engine in Drive, starter Drive), with
 * the ignition on from PowerOn; without it the vehicle operator would wait in StartSim for a
 * state that never comes. The clutches and gearboxes work replaces this stand-in.
 */
#include "powertrain/stubs/PTFreeWheel.h"

#include "core/SimCore.h"
#include "maneuver/DrivMan.h"
#include "maneuver/VehicleControl.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/Vehicle.h"

#include <cmath>

namespace {

void setOperationState(int state)
{
    Vehicle.OperationState = state;
    Vehicle.Ignition = state >= OperState_PowerOn ? 1 : 0;
}

/* The state the ignition key leaves the vehicle in; other key values change nothing. */
void followKey(void)
{
    const int key = VehicleControl.Key;
    if (key < 0 || key > OperState_Drive)
        return;
    if (key == OperState_PowerOn && Vehicle.OperationState == OperState_Drive)
        return;   /* a running engine keeps running with the key back on "on" */
    setOperationState(key);
}

} // namespace

int PTFreeWheel_DeclQuants(void)
{
    return 0;
}

int PTFreeWheel_New(tInfo*)
{
    const int s = DrivMan.Init.OperatorState;
    setOperationState(s >= OperState_Absent && s <= OperState_Drive ? s : OperState_Absent);
    return 0;
}

int PTFreeWheel_Calc(double dt)
{
    followKey();
    const int n = Vehicle.nWheels < 0 ? 0 : Vehicle.nWheels > 8 ? 8 : Vehicle.nWheels;
    if (SimCore.State < SCState_Start || SimCore.State > SCState_Simulate) {
        const bool hold = SimCore.State == SCState_EndIdleSet;
        for (int i = 0; i < n; i++) {
            tVehicleWheel* W = Vehicle.Wheel[i];
            if (!W)
                continue;
            const double r = Vehicle.WheelCfg[i].NomRadius > 0 ? Vehicle.WheelCfg[i].NomRadius : Vehicle.WhlRadius;
            W->rotv = hold || !(r > 0.0) ? 0.0 : Vehicle.v / r;
            W->rot += W->rotv * dt;
            W->Trq_B2WC = 0.0;
        }
        PowerDelta.PT = {};
        return 0;
    }
    PowerDelta.PT = {};
    double inert = 0.0;
    for (int i = 0; i < n; i++) {
        tVehicleWheel* W = Vehicle.Wheel[i];
        const double I = Vehicle.WhlIyy[i];
        if (!W || !(I > 0.0))
            continue;
        const double free = W->rotv + dt * (W->Trq_T2W + W->Trq_WhlBearing) / I;
        /* the brake works against the spin and stops the wheel, never turns it back */
        const double dBrake = dt * std::fabs(W->Trq_Brake) / I;
        double w = free;
        if (free > 0.0)
            w = std::fmax(0.0, free - dBrake);
        else if (free < 0.0)
            w = std::fmin(0.0, free + dBrake);
        const double rota = dt > 0.0 ? (w - W->rotv) / dt : 0.0;
        W->Trq_B2WC = dt > 0.0 ? (free - w) * I / dt : 0.0;
        W->rotv = w;
        W->rot += w * dt;
        /* with the new speed, as the balance takes the brake and bearing powers, so that each
         * wheel's torques and its spin power cancel exactly */
        inert += rota * I * w;
    }
    if (PowerCalcOn) {
        PowerDelta.PT.Inert_DL = inert;
        PowerDelta.PT.DriveLine = inert;
    }
    return 0;
}

int PTFreeWheel_Delete(void)
{
    return 0;
}
