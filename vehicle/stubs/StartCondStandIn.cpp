/*
 * Stand-in for the start conditions and the model check until they are built: nothing to read,
 * nothing to check, and a start that solves no equilibrium. Car_StartCond puts the car as it
 * was set up onto the start point of the ego route, its axes those of the route half a wheel
 * base ahead, and gives body and wheels the start speed of the manoeuvre. Without an
 * equilibrium to hold it, a car whose rear wheels stood at the route's very beginning could
 * settle or creep back off the road: a start that close is moved forward until every wheel
 * stands a margin inside the route.
 *
 * Threads: the test-run start thread, while no cycle runs.
 */
#include "core/Log.h"
#include "core/SimCore.h"
#include "maneuver/DrivMan.h"
#include "maneuver/Env.h"
#include "numerics/NumUtil.h"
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

/* m: how far inside the route the rearmost wheel centre stands at the least, so that its contact
 * patch stays on the road while the car settles onto its springs. */
constexpr double RearWheelMargin = 0.5;

/* The longitudinal offset along the route that the start needs so that every wheel centre lies
 * at least RearWheelMargin past the route's beginning; 0 when the start point already gives it. */
double startOffsetForWheels(void)
{
    const double c = std::cos(Env.StartPos.Yaw), sn = std::sin(Env.StartPos.Yaw);
    const int n = std::min(Vehicle.nWheels, static_cast<int>(CAR_NWHEELS));
    bool any = false;
    double rear = 0;   /* m, the rearmost wheel centre along the route from the car's origin */
    for (int i = 0; i < n; i++) {
        if (car.Corner[i] == nullptr)
            continue;
        const double* p = car.Corner[i]->wheel.pos;
        const double along = c * p[0] - sn * p[1];
        rear = any ? std::min(rear, along) : along;
        any = true;
    }
    if (!any)
        return 0;
    return std::max(0.0, RearWheelMargin - (Env.StartPos.s + rear));
}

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

int Car_StartCondMC(void)
{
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
        const double ds = startOffsetForWheels();
        if (ds > 0)
            Log("StartCondition: vehicle start moved from s=%.3f m to s=%.3f m on the route to "
                "put its wheels on the road\n",
                Env.StartPos.s, Env.StartPos.s + ds);
        /* the axes half a wheel base ahead follow the road between the axles */
        const double dsAxes = ds + 0.5 * std::fabs(car.WheelBase);
        double pos[3], ex[3], ey[3];
        const double dt = DrivMan.Init.LaneOffset;
        if (Env_GetStartPos("StartCondition: ", ds, dt, pos, nullptr, nullptr, nullptr) < 0 ||
            Env_GetStartPos("StartCondition: ", dsAxes, dt, nullptr, ex, ey, nullptr) < 0) {
            Car_SetSimPhase(SP_End);
            return -1;
        }
        double roll, pitch, yaw;
        Num_AnglesZYXFromAxes(ex, ey, &roll, &pitch, &yaw);
        for (int k = 0; k < 3; k++)
            fr.t_0[k] += pos[k];
        fr.r_zyx[0] += roll;
        fr.r_zyx[1] += pitch;
        fr.r_zyx[2] += yaw;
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
