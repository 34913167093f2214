/*
 * Stand-in for the vehicle operator's share in bringing the vehicle to rest at the end of a run:
 * it turns the steering wheel back to straight ahead at the operator's default rate, as the
 * operator does while the vehicle is brought to rest. Until the manoeuvre step with its vehicle
 * operator runs in that phase nothing else turns it back, and the idle check refuses a vehicle
 * whose steering wheel is still turned, so a run ending in a curve would wait for the idle time
 * limit.
 *
 * Threads: the main thread in the get-idle state; the reset before the test-run start thread.
 */
#include "app/AppInt.h"
#include "brake_steer/Steering.h"
#include "maneuver/DrivMan.h"
#include "maneuver/VehicleControl.h"

namespace {

constexpr double SteerGrad = 30.0 * 0.017453292;   /* rad/s: the operator's default 30 deg/s */

struct {
    bool   started;
    double ang;      /* rad, the angle the operator holds the steering wheel at */
} idleSteer;

} // namespace

void IdleSteer_Reset(void)
{
    idleSteer = {};
}

int IdleSteer_Calc(double dt)
{
    if (!idleSteer.started) {
        /* from where the wheel stands: the command of an angle-steered run, the result of a
         * torque-steered one */
        idleSteer.started = true;
        idleSteer.ang = Steering.WhlAng;
    }
    double& a = idleSteer.ang;
    const double step = SteerGrad * dt;
    double vel = 0.0;
    if (a > 1.1 * step) {
        a -= step;
        vel = -SteerGrad;
    } else if (a < -1.1 * step) {
        a += step;
        vel = SteerGrad;
    } else {
        a = 0.0;
    }
    /* The steering follows the angle from now on; the run's own commands (written again every
     * cycle by its session statements) no longer count. */
    if (DrivMan.SteerBy == SteerBy_Torque)
        DrivMan.SteerBy = SteerBy_Angle;
    VehicleControl.Steering.Ang = a;
    VehicleControl.Steering.AngVel = vel;
    VehicleControl.Steering.AngAcc = 0.0;
    VehicleControl.Steering.Trq = 0.0;
    return a == 0.0 ? 1 : 0;
}
