/*
 * The powertrain's wheels outside the running test run, where no tire forces are computed: a
 * PID controller per wheel sets the tire torque that keeps the wheel rolling with the vehicle
 * (and at rest when the end of the run has brought the vehicle to rest). Also the set-up of a
 * powertrain marked as disabled, and the wheel loads of the kinds that integrate their wheels
 * themselves.
 */
#include "powertrain/frame/ptFrameInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>

int PowerTrain_IdleCtrl_New(tInfo* inf)
{
    const tPowerTrainCfgIF& cfg = powerTrain.PT.CfgIF;
    double pDef = 50.0;
    for (int i = 0; i < PT_nWheels(); i++)
        pDef = std::max(pDef, 50.0 * cfg.Iyy[i]);
    const double par[7] = {iGetDoubleDef(inf, "PowerTrain.GetIdle.k", 1.0),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.p", pDef),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.i", 0.0),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.d", 0.0),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.Tol", 0.0),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.LimitLow", -1000.0),
                           iGetDoubleDef(inf, "PowerTrain.GetIdle.LimitHigh", 1000.0)};
    int rv = 0;
    for (tControlPID& pid : powerTrain.IdleCtrl)
        if (ControlPID_Init(&pid, ControlPID_Kind_PID, 7, par) < 0)
            rv = -1;
    return rv;
}

void PowerTrain_IdleWheels(double dt)
{
    const tPowerTrainIF& IF = PowerTrain.IF;
    const bool set = SimCore.State == SCState_EndIdleSet;
    for (int i = 0; i < PT_nWheels(); i++) {
        const int vi = PT_VhclWheelIdx(i);
        tVehicleWheel* W = Vehicle.Wheel[vi];
        if (!W)
            continue;
        tControlPID& pid = powerTrain.IdleCtrl[i];
        if (set) {
            ControlPID_SetTarget(&pid, 0.0);
            W->Trq_T2W = 0.0;
            continue;
        }
        ControlPID_SetTarget(&pid, Vehicle.v);
        const double u = ControlPID_CalcDt(&pid, dt, W->vBelt);
        const double r = Vehicle.WheelCfg[vi].NomRadius > 0.0 ? Vehicle.WheelCfg[vi].NomRadius : Vehicle.WhlRadius;
        const double inert = r > 0.0 ? Vehicle.PoI_a_1[0] * powerTrain.PT.CfgIF.Iyy[i] / r : 0.0;
        W->Trq_T2W = inert - IF.WheelOut[i].Trq_Drive + u - IF.WheelIn[i].Trq_WhlBearing;
    }
}

int PowerTrain_InitExtIdle(tInfo* vhcl)
{
    const int err0 = PT_ErrCount();
    const double rpm = iGetDoubleDef(vhcl, "PowerTrain.Engine.rotv", Vehicle.EngRotvIdle * 9.549296586);
    PowerTrain.IF.Engine_rotv = rpm * PT_RpmToRadS;
    PowerTrain.IF.OperationState = PTOperState_Drive;
    PowerTrain_IdleCtrl_New(vhcl);
    Vehicle.PTPresent = 1;
    return PT_ErrCount() != err0 ? -1 : 0;
}

void PT_WheelLoads(double dt, const double* Iyy, double* IyyScaled, double* TrqExt)
{
    if (dt == 0.0)
        dt = 0.001;
    const int n = PT_nWheels();
    const double v = Vehicle.v, vmin = powerTrain.vxMin[0];
    double scale = 1.0;
    if (SimCore.State == SCState_Simulate && vmin > 0.0 && v < vmin)
        scale = v / vmin > 0.1 ? vmin / v : 10.0;
    for (int i = 0; i < n; i++)
        IyyScaled[i] = Iyy[i] * scale;

    tPowerTrainIF& IF = PowerTrain.IF;
    bool braking = false;
    for (int i = 0; i < n; i++)
        braking = braking || IF.WheelIn[i].Trq_Brake > 0.0;
    const bool idle = SimCore.State == SCState_EndIdleGet || SimCore.State == SCState_EndIdleSet;
    for (int i = 0; i < n; i++) {
        auto& in = IF.WheelIn[i];
        auto& out = IF.WheelOut[i];
        if (braking && !idle) {
            /* the brake opposes the wheel's torque and can at most stop it within the step */
            const double T = (IyyScaled[i] + 0.001) * 0.55 * out.rotv / dt + in.Trq_T2W + out.Trq_Drive +
                             in.Trq_WhlBearing;
            const double b = std::min(std::fabs(T), in.Trq_Brake);
            out.Trq_B2W = T < 0.0 ? b : -b;
        } else {
            out.Trq_B2W = 0.0;
        }
        TrqExt[i] = out.Trq_B2W + in.Trq_T2W + in.Trq_WhlBearing;
    }
}
