/*
 * The rig's step: one 1 ms cycle of the car model with the rig equations in place of the car's
 * own. The body does not obey its equations: heave, roll and pitch move only by the rates the
 * tests set, x, y and yaw stay. Each wheel stands on a pad that holds the switched-on
 * components of the tire's force and torque at their targets (Fr0 axes) and leaves the others
 * to the tire. Also the state snapshots, the sampling of the result files and the state print.
 *
 * The step runs tens of thousands of times per variation: it allocates nothing and formats
 * nothing.
 */
#include "vehicle/testrig/testrigInt.h"

#include "numerics/Vec3.h"
#include "brake_steer/Brake.h"
#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "records/VehicleControlRecord.h"
#include "powertrain/PowerTrain.h"
#include "quantities/OutQuant.h"
#include "tire/Tire.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

tSPMM      SPMM;
tSPMMState SPMM_init;
tSPMMState SPMM_staruh;
tSPMMRig   spmm;
void (*SPMM_StepHook)(void) = nullptr;

namespace {

using vec3::dot;

/* Holds the switched-on pad components of wheel i at their targets. M turns the wheel frame
 * into Fr0 by rows, so its rows are Fr0's axes in the wheel frame. */
void padConstraint(const tSPMMPads& p, int i)
{
    tTire& T = car.TireObj[i];
    tTireIF& IF = T.IF;
    const double* M = IF.W_Tr2Fr0;
    const double* e[3] = {M, M + 3, M + 6};
    const double* tg = p.target[i];
    double* F = IF.Frc_W;
    double* Tq = IF.Trq_W;

    const double c = p.on[SPMM_PAD_FX] ? dot(e[0], F) - tg[SPMM_PAD_FX] : 0.0;
    const double d = p.on[SPMM_PAD_FY] ? dot(e[1], F) - tg[SPMM_PAD_FY] : 0.0;
    for (int k = 0; k < 3; k++)
        F[k] -= c * e[0][k] + d * e[1][k];
    double s[3];
    for (int j = 0; j < 3; j++)
        s[j] = p.on[SPMM_PAD_TX + j] ? dot(e[j], Tq) - tg[SPMM_PAD_TX + j] : 0.0;
    for (int k = 0; k < 3; k++)
        Tq[k] -= s[0] * e[0][k] + s[1] * e[1][k] + s[2] * e[2][k];

    if (T.instance)
        Tire_TransformForces(static_cast<tTireCommon*>(T.instance), &IF);
    /* the corner's copy as its tire step keeps it, the wheel torque with the belt radius */
    CarCorner_TireStore(IF, car.Corner[i]->tire, Car.SimPhase, 1);
}

void integrate(double dt)
{
    tBodyFrame& F = car.Fr1;
    F.t_0[2] += dt * F.v_0[2];
    F.r_zyx[0] += dt * F.rv_zyx[0];
    F.r_zyx[1] += dt * F.rv_zyx[1];
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        double* q = car.Corner[i]->q;
        q[1] += dt * q[2];
        q[0] += dt * q[1];
    }
    if (spmm.engine) {
        tMount& m = car.Mount[MOUNT_ENG];
        for (int k = 0; k < 3; k++) {
            m.v[k] += dt * m.a[k];
            m.t[k] += dt * m.v[k];
        }
        m.rvx += dt * m.rax;
        m.rvy += dt * m.ray;
        m.rx += dt * m.rvx;
        m.ry += dt * m.rvy;
    }
}

} // namespace

void SPMM_DefaultPads(tSPMMPads* pads)
{
    *pads = tSPMMPads{};
    pads->on[SPMM_PAD_FX] = pads->on[SPMM_PAD_FY] = pads->on[SPMM_PAD_TZ] = 1;
}

int SPMM_Step(const tSPMMPads* pads)
{
    const double dt = SPMM_Dt;
    int rv = 0;
    Brake.Pedal = VehicleControl.Brake;
    Brake.Park = VehicleControl.BrakePark;
    CarCorner_SteerLoads();
    if ((SteeringDisabled ? Steering_CalcDisabled(dt) : Steering_Calc(dt)) < 0)
        rv = -1;
    Vhcl_MV_InSteer();
    Vhcl_MV_InCorners();
    if (CarCorner_CalcKin(dt) < 0)
        rv = -1;
    if (spmm.engine)
        SPMM_Eng_MV_Kin_Calc();
    else
        SPMM_MV_Kin_Calc();
    Car_CalcBodyKin();

    for (int i = 0; i < SPMM_NWHEELS; i++)
        CarCorner_TireIn(car.Corner[i], &car.TireObj[i]);
    SuspExtFrcs_In();
    SuspExtFrcs_CalcCar(dt);
    CarCorner_CalcFrcElems(dt);
    if (spmm.arbOff)
        for (int i = 0; i < SPMM_NWHEELS; i++) {
            tSuspFrcChar& s = car.Corner[i]->stabi;
            s.frc = s.frcTot = 0.0;
        }
    for (int i = 0; i < SPMM_NWHEELS; i++)
        CarCorner_TireCalc(dt, car.Corner[i], &car.TireObj[i]);
    for (int i = 0; i < SPMM_NWHEELS; i++)
        padConstraint(*pads, i);

    CarCorner_CalcGenFrc();
    Vhcl_MV_InMass();
    if (spmm.engine) {
        Mount_CalcFrc();
        SPMM_Eng_MV_Dyn_Calc();
    } else {
        SPMM_MV_Dyn_Calc();
    }
    Car_UpdateMassProps();
    integrate(dt);

    Vhcl_MV_Out();
    if ((BrakeDisabled ? Brake_CalcDisabled(dt) : Brake_Calc(dt)) < 0)
        rv = -2;
    if ((PowerTrainDisabled ? PowerTrain_CalcDisabled() : PowerTrain_Calc(dt)) < 0)
        rv = -3;
    if (SPMM_StepHook)
        SPMM_StepHook();
    return rv;
}

void SPMM_GetState(tSPMMState* s)
{
    const tBodyFrame& F = car.Fr1;
    s->heave = F.t_0[2];
    s->roll = F.r_zyx[0];
    s->pitch = F.r_zyx[1];
    s->steerAng = VehicleControl.Steering.Ang;
    double mean[2] = {0.0, 0.0};
    for (int i = 0; i < SPMM_NWHEELS; i++) {
        const tSuspCorner* c = car.Corner[i];
        const tTireIF& IF = car.TireObj[i].IF;
        auto& w = s->Wheel[i];
        w.q0 = c->q[0];
        w.tz = c->tot[SUSP_TZ];
        w.ry = c->tot[SUSP_RY];
        for (int k = 0; k < 3; k++) {
            w.wc[k] = c->frame.t_0[k];
            w.cp[k] = IF.P_t_0[k];
        }
        w.fz = IF.Frc_W[2];
        mean[0] += 0.25 * w.wc[0];
        mean[1] += 0.25 * w.wc[1];
    }
    if (spmm.engine) {
        const tMount& m = car.Mount[MOUNT_ENG];
        for (int k = 0; k < 3; k++)
            s->engT[k] = m.t[k];
        s->engRx = m.rx;
        s->engRy = m.ry;
    }
    s->origin[0] = mean[0];
    s->origin[1] = mean[1];
    s->origin[2] = 0.0;
    s->trackF = s->Wheel[0].cp[1] - s->Wheel[1].cp[1];
    s->trackR = s->Wheel[2].cp[1] - s->Wheel[3].cp[1];
    s->wbaseL = s->Wheel[0].cp[0] - s->Wheel[2].cp[0];
    s->wbaseR = s->Wheel[1].cp[0] - s->Wheel[3].cp[0];
}

void SPMM_Sample(int write)
{
    SPMM.time += SPMM_Dt;
    SPMM.nCycle++;
    if (write && spmm.decim > 0 && SPMM.nCycle % spmm.decim == 0) {
        OutQuant_WriteSample();
        OutQuant_LogValues();
    }
}

void SPMM_PrintState(const char* text, double time)
{
    const double D = SPMM_RadToDeg;
    const tBodyFrame& F = car.Fr1;
    Log("%s at T=%g\n", text ? text : "", time);
    Log("  Vehicle tz[mm],rx,ry[deg]:  %+8g %+8g %+8g\n", F.t_0[2] * 1000.0, F.r_zyx[0] * D,
        F.r_zyx[1] * D);
    Log("  Carrier q0[mm]:             ");
    for (int i = 0; i < SPMM_NWHEELS; i++)
        Log("%+8g ", car.Corner[i]->q[0] * 1000.0);
    Log("\n");
    double fz[SPMM_NWHEELS];
    for (int i = 0; i < SPMM_NWHEELS; i++)
        fz[i] = car.Corner[i]->tire.Frc_W[2];
    Log("  Force Fz[N]:                ");
    Log("%+8g %+8g (%+8g) ", fz[0], fz[1], fz[0] + fz[1]);
    Log("%+8g %+8g (%+8g)", fz[2], fz[3], fz[2] + fz[3]);
    Log("\n");
    Log("  Steer wheel angle[deg]:     %+8g  -> rz FL,FR[deg]: %+8g %+8g\n",
        VehicleControl.Steering.Ang * D, car.Corner[0]->tot[SUSP_RZ] * D,
        car.Corner[1]->tot[SUSP_RZ] * D);
    if (spmm.engine) {
        const tMount& m = car.Mount[MOUNT_ENG];
        Log("Eng t[mm]: %g %g %g  r_xy[deg]: %g %g\n", m.t[0] * 1000.0, m.t[1] * 1000.0,
            m.t[2] * 1000.0, m.rx * D, m.ry * D);
        Log("\n");
    }
}
