/*
 * Stand-in for the start conditions and the model check until they are built: nothing to read,
 * nothing to check, and a start that solves no equilibrium. Car_StartCond puts the car as it
 * was set up onto the start point of the ego route, heading along the route, and gives body and
 * wheels the start speed of the manoeuvre.
 *
 * Threads: the test-run start thread, while no cycle runs.
 */
#include "core/Log.h"
#include "core/SimCore.h"
#include "maneuver/DrivMan.h"
#include "maneuver/Env.h"
#include "vehicle/Car.h"
#include "vehicle/CarReport.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>

/* The pose the car was set up in, taken at the first start after the car's parameters were read:
 * every start puts the car there, shifted to the start point, whether or not the vehicle was
 * loaded again (a run that kept the car must not start from where the last one left it). */
struct tVhclStartCond {
    double t_0[3];
    double r_zyx[3];
};

namespace {
tVhclStartCond setupPose;

/* The start-condition switch "-c" or a log verbosity above 3 asks for the vehicle's status
 * around the start conditions. */
void printStatus(const char* title)
{
    if (AppStartInfo.DiagOutput == 0 && SimCore.LogVerbose <= 3)
        return;
    CarCorner_PrintTireStatus(title);
    if (Vhcl_Log_AnB != nullptr)
        Vhcl_Log_AnB("");
    Log("\n");
}
}  // namespace

int VhclStartCond_Read(tInfo* inf)
{
    /* read with the car's parameters: a new set-up, its pose is taken again */
    if (inf == nullptr)
        car.vhclStartCond = nullptr;
    return 0;
}

int ModelCheck_VehicleCharAfterPre(tInfo* inf)
{
    (void)inf;
    return 0;
}

int Car_StartCond(void)
{
    tBodyFrame& fr = car.Fr1;
    printStatus("Vehicle before starting conditions calculation");
    if (car.vhclStartCond == nullptr) {
        for (int k = 0; k < 3; k++) {
            setupPose.t_0[k] = fr.t_0[k];
            setupPose.r_zyx[k] = fr.r_zyx[k];
        }
        car.vhclStartCond = &setupPose;
    }
    for (int k = 0; k < 3; k++) {
        fr.t_0[k] = setupPose.t_0[k];
        fr.r_zyx[k] = setupPose.r_zyx[k];
    }
    if (Env.Road != nullptr && Env.Route.ObjId >= 0) {
        double pos[3], ex[3];
        if (Env_GetStartPos("StartCondition: ", 0, DrivMan.Init.LaneOffset, pos, ex, nullptr,
                            nullptr) < 0) {
            Car_SetSimPhase(SP_End);
            return -1;
        }
        for (int k = 0; k < 3; k++)
            fr.t_0[k] += pos[k];
        fr.r_zyx[1] += std::atan2(-ex[2], std::hypot(ex[0], ex[1]));
        fr.r_zyx[2] += std::atan2(ex[1], ex[0]);
    }
    if (Vhcl_MV_Fr1_Tr2Fr0_Calc != nullptr)
        Vhcl_MV_Fr1_Tr2Fr0_Calc();

    /* along the car's x axis, which now follows the route */
    const double v = DrivMan.Init.Velocity;
    for (int k = 0; k < 3; k++) {
        fr.v_0[k] = v * fr.Tr2Fr0[3 * k];
        fr.omega_0[k] = fr.rv_zyx[k] = 0;
        fr.a_0[k] = fr.alpha_0[k] = fr.ra_zyx[k] = 0;
        Car.Fr1.t[k] = fr.t_0[k];
        Car.Fr1.r[k] = fr.r_zyx[k];
        Car.Fr1.v[k] = fr.v_0[k];
    }

    Vehicle_SetStartSpeeds();
    const int n = std::min(Vehicle.nWheels, static_cast<int>(CAR_NWHEELS));
    for (int i = 0; i < n; i++) {
        const double w = Vehicle.WhlRotvStart[i];
        if (Vehicle.Wheel[i] != nullptr)
            Vehicle.Wheel[i]->rotv = w;
        for (tTireIF* IF : {car.Tire[i], car.TireTwin[i]})
            if (IF != nullptr)
                IF->Rim_rotv = w;
    }
    Car_SetSimPhase(SP_Sim);
    printStatus("Vehicle after starting conditions calculation");
    return 0;
}
