/*
 * The built-in car's per-cycle calculation: from the cycle's inputs (steering, corners, tires,
 * suspension forces, aerodynamics, mounts, jacks, user hooks) through the generated kinematics
 * and dynamics to new accelerations, the integration while the simulation runs, the outputs and
 * the limit checks. The car's simulation phase chooses between the full calculation, the rest
 * branch that brings the car to a stop and the reset branch that zeroes every rate.
 *
 * No allocation, no file access and no formatting on the per-cycle path but the throttled
 * debug line and the error messages.
 */
#include "vehicle/CarCalc.h"

#include "brake_steer/Steering.h"
#include "base/Log.h"
#include "core/Shortcuts.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "records/VehicleControlRecord.h"
#include "numerics/LinMap.h"
#include "numerics/MassBody.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/BodySensor.h"
#include "vehicle/Car.h"
#include "vehicle/CarQuants.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <cstdio>
#include <cstring>

namespace {

constexpr double G = 9.806;
constexpr double RadToDeg = 57.29577951;
constexpr double MaxWheelSpeed = 1000.0;   /* m/s, either way */

/* The debug line's countdown, 0 at each test run's start so that its first Simulate cycle
 * prints (DebugRun: the run it counts for). */
int DebugCount = 0;
int DebugRun = 0;
/* The test run in which the non-finite state was reported; -1 never. */
int NonFiniteRun = -1;

/* The last sums of the bodies with their loads: each part's ConBdy1 and the car's. While no
 * writer of their terms marked them changed (Car_MassTermsChanged), the cycle writes the kept
 * sums back, which is what summing again gives, so a sum written from outside is undone all the
 * same. */
static_assert(offsetof(tCarPriv, ConBdy1) == offsetof(tCarPriv, ConBdy1Frozen) + sizeof(tMassBody));
struct ConSums {
    tMassBody partA, partB;   /* A's and B's ConBdy1 */
    tMassBody car[2];         /* the car's ConBdy1Frozen and ConBdy1 */
    bool valid = false;
};
ConSums ConSumCache;

/* The aerodynamics' flow angles, which without an aero kind feed only their quantities. */
tCarReadGate flowAngleReads;

bool flowAngleWanted(void)
{
    static const char* const Names[] = {"Car.Aero.tau_1", "Car.Aero.tau2_1"};
    return Car_ReadGateOpen(&flowAngleReads, Names, 2);
}

void mulMV(const double M[9], const double v[3], double r[3])
{
    for (int i = 0; i < 3; i++)
        r[i] = M[3 * i] * v[0] + M[3 * i + 1] * v[1] + M[3 * i + 2] * v[2];
}

void mulMtV(const double M[9], const double v[3], double r[3])
{
    for (int i = 0; i < 3; i++)
        r[i] = M[i] * v[0] + M[3 + i] * v[1] + M[6 + i] * v[2];
}

void zero3(double v[3])
{
    v[0] = v[1] = v[2] = 0.0;
}

/* A block copy: source and destination never overlap, and two moves copy what takes six
 * element by element. */
void copy3(const double* src, double* dst)
{
    std::memcpy(dst, src, 3 * sizeof(double));
}

int nWheels(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

/* Whether wheel i has a twin tire, by the wheels of Car_TwinMask. */
bool hasTwin(unsigned twins, int i)
{
    return (twins >> i & 1u) != 0;
}

tTire* twinTire(int i)
{
    return &car.TireObj[CAR_NWHEELS + i - 2];
}

int firstMount(void)
{
    const int f = car.MountFirstActive;
    return f < 0 ? 0 : f;
}

/* Body-frame values derived from Tr2Fr0 after the kinematics: transpose, body-axis velocity,
 * angular velocity and gravity. */
void frameBodyKin(tBodyFrame& f)
{
    const double* R = f.Tr2Fr0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            f.Tr2Fr0_T[3 * i + j] = R[3 * j + i];
    mulMtV(R, f.v_0, f.v_1);
    mulMtV(R, f.omega_0, f.omega_1);
    for (int i = 0; i < 3; i++)
        f.g_1[i] = -G * R[6 + i];
}

/* The rates and accelerations of a corner's three coordinates and its carrier frame's motion. */
void clearCarrier(tSuspCorner* c)
{
    for (int q = 0; q < SUSP_NCOORD; q++)
        c->q[3 * q + 1] = c->q[3 * q + 2] = 0.0;
    zero3(c->frame.v_0);
    zero3(c->frame.a_0);
    zero3(c->frame.omega_0);
    zero3(c->frame.omega_1);
}

void clearContactForces(tCornerTireOut* t)
{
    zero3(t->FrcC);
    zero3(t->TrqC);
    zero3(t->Frc_W);
    zero3(t->Trq_W);
    t->Trq_T2W = 0.0;
    t->reserved = 0.0;
}

void flexJointTorque(void)
{
    tFlexJoint& J = car.FlexJoint;
    double T[2] = {J.Trq_B2A[0], J.Trq_B2A[1]};
    for (int i = 0; i < 2; i++) {
        if (J.Kind == 1)
            T[i] = J.d[i] * J.dAmplify[i] * J.qp[i] + J.k[i] * J.kAmplify[i] * J.q[i];
        else if (J.Kind == 2 && J.kMap[i])
            T[i] = LinMap_Eval(J.kMap[i], J.q[i]) * J.kAmplify[i]
                   + J.d[i] * J.dAmplify[i] * J.qp[i];
    }
    /* The elastic part is published; the equations read it with the external part added. */
    J.Trq_B2A[0] = T[0];
    J.Trq_B2A[1] = T[1];
}

void calcJacks(double dt)
{
    for (int j = 0; j < CAR_NJACKS; j++) {
        tCarJack& J = car.Jack[j];
        const double target = Car.Jack.tz[j];
        if (!(J.tz > 0.0) && !(target > 0.0)) {
            J.Valid = 0;
            continue;
        }
        BodySensor_CalcKin(&J.Sensor);
        const double* P = J.Sensor.Pos_0;
        const double* V = J.Sensor.Vel_0;
        if (!J.Valid) {
            /* The ground point is found once per lift and then stays where it was. */
            J.Valid = 1;
            char prefix[16];
            Car_JackMsgPrefix(prefix, sizeof prefix, j);
            tRoadGeoEvalOut out{};
            if (RoadGeoEval(J.RoadHandle, prefix, P, &out) == 0) {
                J.Ground[0] = out.x;
                J.Ground[1] = out.y;
                J.Ground[2] = out.z;
            }
        }
        const double maxStep = car.JackTzvMax * dt;
        double d = target - J.tz;
        if (d > maxStep)
            d = maxStep;
        else if (d < -maxStep)
            d = -maxStep;
        J.tz += d;
        const double e = J.tz + J.Ground[2] - P[2];
        if (e <= 0.0) {
            zero3(J.Frc);
            continue;
        }
        const double* C = car.JackC;
        const double* K = car.JackK;
        J.Frc[0] = (J.Ground[0] - P[0]) * C[0] - V[0] * K[0];
        J.Frc[1] = (J.Ground[1] - P[1]) * C[1] - V[1] * K[1];
        /* the lift rate as the step per millisecond, whatever the cycle time */
        J.Frc[2] = (d * 1000.0 - V[2]) * K[2] + e * C[2];
    }
}

/* Whether all virtual loads are +0 in every bit: the user's inputs, which most runs never set. */
bool virtualUnset(void)
{
    uint64_t any = 0;
    for (const auto* v : {&Car.Virtual, &Car.VirtualB})
        for (const double* x : {v->Frc_1, v->Frc_0, v->Trq_1, v->Trq_0})
            any |= std::bit_cast<uint64_t>(x[0]) | std::bit_cast<uint64_t>(x[1])
                   | std::bit_cast<uint64_t>(x[2]);
    return any == 0;
}

/* The entries' sum is finite only if every entry is: a NaN or an infinity stays in it, and
 * finite entries that overflow it only send us the long way. */
bool finiteEntries(const double* R)
{
    double s = R[0];
    for (int i = 1; i < 9; i++)
        s += R[i];
    return s - s == 0.0;
}

/* The sums of set loads. */
void virtualSumsFull(const double* R, const double* RB)
{
    double a[3];
    mulMtV(R, Car.Virtual.Frc_0, a);
    for (int i = 0; i < 3; i++)
        car.VirtualFrc_1[i] = a[i] + Car.Virtual.Frc_1[i];
    mulMtV(R, Car.Virtual.Trq_0, a);
    for (int i = 0; i < 3; i++)
        car.VirtualTrq_1[i] = a[i] + Car.Virtual.Trq_1[i];
    mulMtV(RB, Car.VirtualB.Frc_0, a);
    for (int i = 0; i < 3; i++)
        car.VirtualBFrc_1[i] = a[i] + Car.VirtualB.Frc_1[i];
    mulMtV(RB, Car.VirtualB.Trq_0, a);
    for (int i = 0; i < 3; i++)
        car.VirtualBTrq_1[i] = a[i] + Car.VirtualB.Trq_1[i];
}

void virtualSums(void)
{
    const double* R = car.Fr1.Tr2Fr0;
    const double* RB = car.Fr1B.Tr2Fr0;
    /* shortcut (unset virtual loads): unset loads give each sum R^T 0, a zero of either sign
     * for a finite R, plus +0, which makes +0; a non-finite R makes NaN, so it takes the long
     * way. Skips four rotations of zeros a cycle. */
    if (KS_SHORTCUTS && virtualUnset() && finiteEntries(R) && finiteEntries(RB)) [[likely]] {
        for (double* v : {car.VirtualFrc_1, car.VirtualTrq_1, car.VirtualBFrc_1, car.VirtualBTrq_1})
            zero3(v);
        return;
    }
    virtualSumsFull(R, RB);
}

/* rate += acc dt, then value += rate dt */
inline void step(double& value, double& rate, double acc, double dt)
{
    rate += acc * dt;
    value += rate * dt;
}

void slotCarCorrection(void)
{
    if (!(Car.SlotCar.Deviation >= 0.0) || !car.SlotCar.Handle)
        return;
    double d;
    const double* l;
    if (car.SlotCar.Pos_x != car.Road.FrontAxle_x) {
        Car_SlotCarRouteEval();
        d = car.SlotCar.t;
        l = car.SlotCar.ey;
    } else {
        d = car.Road.Route.DevDist;
        l = car.Road.RouteFr.ey;
    }
    const double dev = Car.SlotCar.Deviation;
    if (dev < std::fabs(d)) {
        car.SlotCar.State = 1;
        d = d >= 0.0 ? d - dev : d + dev;
        for (int i = 0; i < 3; i++)
            car.Fr1.t_0[i] -= d * l[i];
    } else {
        car.SlotCar.State = 0;
    }
}

void integrate(double dt)
{
    tBodyFrame& F = car.Fr1;
    const int n = nWheels();
    if (SimCore.State == SCState_Simulate) {
        if (VehicleModelId == 1)
            for (int i = 0; i < 2; i++)
                step(car.FlexJoint.q[i], car.FlexJoint.qp[i], car.FlexJoint.qpp[i], dt);
        for (int k = firstMount(); k < MOUNT_N; k++) {
            tMount& m = car.Mount[k];
            if (!m.Active)
                continue;
            for (int i = 0; i < 3; i++)
                step(m.t[i], m.v[i], m.a[i], dt);
            step(m.rx, m.rvx, m.rax, dt);
            step(m.ry, m.rvy, m.ray, dt);
        }
        if (Car.StandbyMode == 0) {
            for (int i = 0; i < 3; i++)
                step(F.t_0[i], F.v_0[i], F.a_0[i], dt);
            slotCarCorrection();
        } else if (Car.StandbyMode == 2) {
            /* along the wheel base only, the position stays */
            const double* e = car.Road.FrW.ex;
            const double na = e[0] * F.a_0[0] + e[1] * F.a_0[1] + e[2] * F.a_0[2];
            for (int i = 0; i < 3; i++)
                F.v_0[i] += e[i] * na * dt;
        }
    } else {
        step(F.t_0[2], F.v_0[2], F.a_0[2], dt);
    }
    for (int i = 0; i < 3; i++)
        F.rv_zyx[i] += F.ra_zyx[i] * dt;
    if (Car.StandbyMode == 0) {
        for (int i = 0; i < 3; i++)
            F.r_zyx[i] += F.rv_zyx[i] * dt;
    } else {
        F.rv_zyx[0] = F.rv_zyx[1] = 0.0;
    }
    for (int i = 0; i < n; i++) {
        double* q = car.Corner[i]->q;
        step(q[0], q[1], q[2], dt);
    }
}

void debugLine(void)
{
    if (SimCore.State != SCState_Simulate || SimCore.LogVerbose <= 0)
        return;
    if (DebugRun != SimCore.TestRun.StartNo) {
        DebugRun = SimCore.TestRun.StartNo;
        DebugCount = 0;
    }
    if (--DebugCount >= 1)
        return;
    DebugCount = SimCore.PrintInterval;
    const tBodySensor& S = car.ConBdy1Sensor.Sensor;
    Log("t=%.3f  v=%5.2f  ay=%5.2f %7.2frpm G%d g%4.3f b%4.3f c%4.3f\n", SimCore.Time,
        S.Vel_B[0], S.Acc_B[1], Vehicle.Engine_rotv * 9.549296586, Vehicle.GearNo,
        VehicleControl.Gas, VehicleControl.Brake, VehicleControl.Clutch);
    if (SimCore.LogVerbose > 2)
        CarCorner_PrintTireStatus(nullptr);
}

/* The equations test no pivot and every limit test is false for NaN, so a state that left the
 * numbers would otherwise run on silently. x * 0 is a zero for every finite x and NaN for an
 * infinite or NaN one, and a sum of zeros is a zero (no product or sum can overflow), so one
 * compare of the sum tells whether all are finite: cheaper than a test per value each cycle. */
void checkFinite(void)
{
    double z = 0.0;
    const auto add = [&z](const double* p, int n) {
        for (int k = 0; k < n; k++)
            z += p[k] * 0.0;
    };
    const tBodyFrame& F = car.Fr1;
    add(F.t_0, 3);
    add(F.v_0, 3);
    add(F.r_zyx, 3);
    add(F.rv_zyx, 3);
    for (int i = 0, n = nWheels(); i < n; i++)
        add(car.Corner[i]->q, 2);
    /* the flexible frame's joint angles and rates are integrated coordinates as well */
    if (VehicleModelId == 1) {
        add(car.FlexJoint.q, 2);
        add(car.FlexJoint.qp, 2);
    }
    const bool ok = z == 0.0;
    if (ok || NonFiniteRun == SimCore.TestRun.StartNo)
        return;
    NonFiniteRun = SimCore.TestRun.StartNo;
    LogErrF(EC_Sim, "Vehicle state not finite at t=%.3f s", SimCore.Time);
}

void checkWheelSpeed(double v, const char* what, int i)
{
    if (v > MaxWheelSpeed || v < -MaxWheelSpeed)
        LogErrF(EC_Sim, "Wheelspeed too high of %s %d: %+8.3f", what, i, v * 3.6);
}

void checkLimits(void)
{
    if (std::fabs(Car.Roll) > car.LimitRoll)
        LogErrF(EC_Sim, "Roll angle too high (%5.2f deg)", Car.Roll * RadToDeg);
    if (std::fabs(Car.Pitch) > car.LimitPitch)
        LogErrF(EC_Sim, "Pitch angle too high (%5.2f deg)", Car.Pitch * RadToDeg);
    const unsigned twins = Car_TwinMask();
    for (int i = 0, n = nWheels(); i < n; i++) {
        checkWheelSpeed(Car.Wheel[i].v, "tire", i);
        if (hasTwin(twins, i))
            checkWheelSpeed(Car.Wheel[i + 6].v, "twintire", i);
    }
    checkFinite();
}

void restBranch(double dt)
{
    Car_IdleClear();
    tBodyFrame& F = car.Fr1;
    GetIdle_Calc(&F, &car.Idle, dt);
    /* The ramp works on the body-axis values; the body kinematics below derives those from
     * the Fr0 values again, so the ramp is carried back into them first or it would be lost. */
    mulMV(F.Tr2Fr0, F.v_1, F.v_0);
    mulMV(F.Tr2Fr0, F.a_1, F.a_0);
    mulMV(F.Tr2Fr0, F.omega_1, F.omega_0);
    mulMV(F.Tr2Fr0, F.alpha_1, F.alpha_0);
    Car_CalcBodyKin();
    Car_UpdateMassProps();
    const tBodySensor& S = car.ConBdy1Sensor.Sensor;
    const unsigned twins = Car_TwinMask();
    for (int i = 0, n = nWheels(); i < n; i++) {
        tBodyFrame& f = car.Corner[i]->frame;
        copy3(S.Vel_0, f.v_0);
        copy3(S.Acc_0, f.a_0);
        copy3(car.Fr1.omega_0, f.omega_0);
        copy3(car.Fr1.omega_0, f.omega_1);
        car.Corner[i]->tire.Trq_T2W = 0.0;
        if (hasTwin(twins, i))
            car.Corner[i]->tireTwin.Trq_T2W = 0.0;
    }
    Vhcl_MV_Out();
    Vhcl_MV_InCorners();
}

void resetContact(tCornerTireOut* t)
{
    t->vBelt = 0.0;
    zero3(t->P_v0_W);
    clearContactForces(t);
}

void resetBranch(void)
{
    Car_IdleClear();
    tBodyFrame& F = car.Fr1;
    for (double* v : {F.v_0, F.a_0, F.omega_0, F.alpha_0, F.rv_zyx, F.ra_zyx, F.v_1, F.a_1,
                      F.omega_1, F.alpha_1})
        zero3(v);
    for (int i = 0; i < 9; i++)
        F.AccMat_0[i] = F.AccMat_1[i] = 0.0;
    F.g_1[2] = -G;
    for (int i = 0; i < 2; i++)
        car.FlexJoint.qp[i] = car.FlexJoint.qpp[i] = 0.0;
    for (tMount& m : car.Mount) {
        zero3(m.v);
        zero3(m.a);
        m.rvx = m.rvy = m.rax = m.ray = 0.0;
    }
    Car_CalcBodyKin();
    Car_UpdateMassProps();
    const unsigned twins = Car_TwinMask();
    for (int i = 0, n = nWheels(); i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        clearCarrier(c);
        if (car.Tire[i])
            car.Tire[i]->Rim_rotv = 0.0;
        resetContact(&c->tire);
        if (hasTwin(twins, i)) {
            resetContact(&c->tireTwin);
            if (car.TireTwin[i])
                car.TireTwin[i]->Rim_rotv = 0.0;
        }
        /* what the corner module forms anew every cycle */
        c->trqB2WC = 0.0;
        for (double* v : {c->Frc2C_1, c->Frc2C_2, c->Trq2C_1, c->Trq2C_2, c->TrqGyro_2, c->GenFrc})
            zero3(v);
    }
    Vhcl_MV_Out();
}

void fullCalc(double dt, int phase, int* rv)
{
    const int n = nWheels();
    const unsigned twins = Car_TwinMask();
    if (CarCorner_CalcKin(dt) < 0)
        *rv = -1;

    if (car.UserFuncA) {
        tBodyFrame& F = car.Fr1;
        tCarUserStateA s;
        copy3(F.v_0, s.v_0);
        copy3(F.t_0, s.t_0);
        copy3(F.r_zyx, s.r_zyx);
        copy3(F.rv_zyx, s.rv_zyx);
        car.UserFuncA(&s);
        copy3(s.v_0, F.v_0);
        copy3(s.t_0, F.t_0);
        copy3(s.r_zyx, F.r_zyx);
        copy3(s.rv_zyx, F.rv_zyx);
    }

    Vhcl_MV_Kin_Calc();
    Car_CalcBodyKin();

    /* one answer for the step's term writers (aero, tires, suspension, outputs) */
    PowerBalance_StepBegin();
    for (int i = 0; i < n; i++) {
        CarCorner_TireIn(car.Corner[i], &car.TireObj[i]);
        if (hasTwin(twins, i))
            CarCorner_TireIn(car.Corner[i], twinTire(i));
    }
    SuspExtFrcs_In();
    Car_CalcAero(dt);
    SuspExtFrcs_CalcCar(dt);
    CarCorner_CalcFrcElems(dt);
    if (VehicleModelId == 1)
        flexJointTorque();
    Mount_CalcFrc();
    if (phase == SP_Sim)
        calcJacks(dt);
    virtualSums();
    /* the wheels' tires step side by side, grouped when they were made */
    CarCorner_TireCalcAll(dt);
    CarCorner_CalcGenFrc();
    Vhcl_MV_InHitch();
    Vhcl_MV_InMass();
    Vhcl_MV_Dyn_Calc();

    if (car.UserFuncB) {
        PowerBalance_StepEnd();
        tBodyFrame& F = car.Fr1;
        tCarUserStateB s;
        copy3(F.a_0, s.a_0);
        copy3(F.ra_zyx, s.ra_zyx);
        car.UserFuncB(&s);
        copy3(s.a_0, F.a_0);
        copy3(s.ra_zyx, F.ra_zyx);
    }

    Car_UpdateMassProps();
    if (SimCore.State > SCState_StartLastCycle)
        integrate(dt);
    Vhcl_MV_Out();
    PowerBalance_StepEnd();
    debugLine();
    if (phase == SP_Sim)
        checkLimits();
}

} // namespace

int Car_Calc(double dt)
{
    int rv = 0;
    car.dt = dt;

    switch (SimCore.State) {
    case SCState_EndIdleGet:
        Car_SetSimPhase(SP_EndIdleGet);
        break;
    case SCState_EndIdleSet:
        Car_SetSimPhase(SP_EndIdleSet);
        break;
    case SCState_Idle:
        Car_SetSimPhase(SP_Idle);
        break;
    default:
        break;
    }

    CarCorner_SteerLoads();
    if (SteeringDisabled) {
        if (Steering_CalcDisabled(dt) != 0)
            rv = -1;
    } else if (Steering_Calc(dt) < 0) {
        rv = -1;
    }
    Vhcl_MV_InSteer();
    Vhcl_MV_InCorners();

    const int phase = static_cast<int>(Car.SimPhase);
    if (phase < SP_PrepModelKO || phase > SP_EndIdleSet) {
        Vhcl_MV_Out();
        return rv;
    }
    if (phase == SP_End || phase == SP_EndIdleGet) {
        restBranch(dt);
        return rv;
    }
    if (phase == SP_EndIdleSet) {
        resetBranch();
        return rv;
    }
    fullCalc(dt, phase, &rv);
    return rv;
}

bool Car_ReadGateAsk(tCarReadGate* gate, const char* const* names, int n, unsigned gen)
{
    tCarReadGate& g = *gate;
    g.Read = false;
    for (int i = 0; i < n && !g.Read; i++)
        g.Read = DDictIsRead(names[i]) != 0;
    g.Gen = gen;
    g.Valid = true;
    return g.Read;
}

void Car_CalcBodyKin(void)
{
    frameBodyKin(car.Fr1);
    tBodyFrame& A = car.Fr1;
    tBodyFrame& B = car.Fr1B;
    if (VehicleModelId == 1) {
        frameBodyKin(B);
    } else {
        copy3(A.t_0, B.t_0);
        copy3(A.v_0, B.v_0);
        copy3(A.omega_0, B.omega_0);
        copy3(A.r_zyx, B.r_zyx);
        copy3(A.rv_zyx, B.rv_zyx);
        for (int i = 0; i < 9; i++)
            B.Tr2Fr0_T[i] = A.Tr2Fr0_T[i];
        copy3(A.v_1, B.v_1);
        copy3(A.omega_1, B.omega_1);
        copy3(A.g_1, B.g_1);
    }
    for (int k = firstMount(); k < MOUNT_N; k++)
        if (car.Mount[k].Active) {
            tBodyFrame& f = car.Mount[k].Frame;
            mulMtV(f.Tr2Fr0, f.v_0, f.v_1);
            mulMtV(f.Tr2Fr0, f.omega_0, f.omega_1);
            for (int i = 0; i < 3; i++)
                f.g_1[i] = -G * f.Tr2Fr0[6 + i];
        }
    /* the carriers' velocities in their own axes, which the tires read */
    CarCorner_AddRelVel();
}

namespace {

/* part with the carriers of the corners from .. to - 1 added in order, into gen. */
void carrierSum(tMassBody* gen, const tMassBody& part, int from, int to)
{
    if (from >= to) {
        *gen = part;
        return;
    }
    MassBody_Sum(gen, &part, &car.Corner[from]->carrier);
    for (int i = from + 1; i < to; i++)
        MassBody_Add(gen, &car.Corner[i]->carrier);
}

/* carrierSum's mass, weight and centre of mass alone: the same centre steps as the full sums,
 * so the same bits; gen's inertia is left as it was. */
void carrierCentre(tMassBody* gen, const tMassBody& part, int from, int to)
{
    if (from >= to) {
        *gen = part;
        return;
    }
    gen->mass = part.mass;
    for (int k = 0; k < 3; k++)
        gen->pos[k] = part.pos[k];
    for (int i = from; i < to; i++)
        MassBody_AddPointMass(gen, &car.Corner[i]->carrier);
}

/* The generalized bodies (A's, B's and the car's GenBdy1) from the carriers as they are now:
 * in full, or, for the cycle, their masses and centres only (the sensors take the centres; the
 * inertias are read only by the power balance and the reports, which ask for them). */
void genBodies(bool inertias)
{
    tCarBodyPart& A = car.PartA;
    tCarBodyPart& B = car.PartB;
    const int n = nWheels();
    /* the front carriers on A's sum, all others on B's */
    if (inertias) {
        carrierSum(&A.GenBdy1, A.ConBdy1, 0, n < 2 ? n : 2);
        carrierSum(&B.GenBdy1, B.ConBdy1, 2, n);
        MassBody_Sum(&car.GenBdy1, &A.GenBdy1, &B.GenBdy1);
    } else {
        carrierCentre(&A.GenBdy1, A.ConBdy1, 0, n < 2 ? n : 2);
        carrierCentre(&B.GenBdy1, B.ConBdy1, 2, n);
        car.GenBdy1.mass = A.GenBdy1.mass;
        copy3(A.GenBdy1.pos, car.GenBdy1.pos);
        MassBody_AddPointMass(&car.GenBdy1, &B.GenBdy1);
    }
    car.GenInertiasPending = !inertias;
}

/* centres: the generalized bodies' masses and centres are formed even without their inertias;
 * with neither, all of them are left to Car_FormGenInertias. */
void massSums(int withDisplacement, bool inertias, bool anew, bool centres = true)
{
    tCarBodyPart& A = car.PartA;
    tCarBodyPart& B = car.PartB;
    ConSums& cs = ConSumCache;
    /* shortcut (mass sums): the sums are formed again only when a writer marked a term changed
     * or when asked anew; else the kept ones are written back. Skips six sums a cycle. */
    if (!KS_SHORTCUTS)
        anew = true;
    if (cs.valid && !anew && !car.MassTermsChanged) {
        A.ConBdy1 = cs.partA;
        B.ConBdy1 = cs.partB;
        std::memcpy(&car.ConBdy1Frozen, cs.car, sizeof cs.car);
    } else {
        MassBody_Copy(&A.ConBdy1, &A.Mass);
        MassBody_Add(&A.ConBdy1, &A.VhclLoads);
        MassBody_Add(&A.ConBdy1, &car.MountLoads[MOUNT_CAB].VhclLoads);
        MassBody_Copy(&B.ConBdy1, &B.Mass);
        MassBody_Add(&B.ConBdy1, &B.VhclLoads);
        MassBody_Add(&B.ConBdy1, &car.MountLoads[MOUNT_PLF].VhclLoads);

        MassBody_Copy(&car.ConBdy1, &A.ConBdy1);
        MassBody_Add(&car.ConBdy1, &B.ConBdy1);
        MassBody_Copy(&car.ConBdy1Frozen, &A.Mass);
        MassBody_Add(&car.ConBdy1Frozen, &B.Mass);
        cs.partA = A.ConBdy1;
        cs.partB = B.ConBdy1;
        std::memcpy(cs.car, &car.ConBdy1Frozen, sizeof cs.car);
        cs.valid = true;
        car.MassTermsChanged = 0;
    }

    const int n = nWheels();
    for (int i = 0; i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        for (int k = 0; k < 3; k++)
            c->carrier.pos[k] = c->carrierPos[k] + (withDisplacement ? c->tot[SUSP_TX + k] : 0.0);
    }
    if (inertias || centres)
        genBodies(inertias);
    else
        car.GenInertiasPending = 1;
}

} // namespace

void Car_CalcMassSums(int withDisplacement)
{
    massSums(withDisplacement, true, true);
}

void Car_FormGenInertias(void)
{
    if (car.GenInertiasPending)
        genBodies(true);
}

namespace {

/* A sensor at a centre of mass, moved there first. */
void comSensor(tBodySensor* s, const tMassBody& m)
{
    copy3(m.pos, s->pos);
    copy3(m.pos, s->MountPos);
    BodySensor_CalcKin(s);
}

/* Whether B's centre-of-mass sensor has a reader: the wheel frame's attitude of a flexible
 * frame's rear half and the tire report, which the setup, the start conditions and, at a log
 * level above 2, the cycle print. So in the simulation phase of a rigid car without those, and
 * outside a model check and the rig, none; every other phase forms it, so a report after the
 * run finds it as the run's last steps left it. */
bool partBConRead(void)
{
    return VehicleModelId == 1 || Car.SimPhase != SP_Sim || SimCore.LogVerbose > 2
           || AppStartInfo.ModelCheck != 0 || SimCore.ModelCheckInf != nullptr
           || Vehicle.RigMode != 0;
}

/* The generalized body's sensor feeds nothing but its quantities, the car's copies of it
 * ("Car.Gen.") and the power balance: in the simulation phase it is formed while one of them
 * reads it (values while read); every other phase, a model check and the rig form it. The
 * sensor's own quantities ("car.GenBdy1.", last in the list) are asked for once their optional
 * group was declared: the dictionary counts an unknown name as read. */
tCarReadGate genReads;

bool genSensorRead(void)
{
    static const char* const Names[] = {
        "Car.Gen.tx",        "Car.Gen.ty",        "Car.Gen.tz",        "Car.Gen.vx_1",
        "Car.Gen.vy_1",      "Car.Gen.vz_1",      "Car.Gen.ax",        "Car.Gen.ay",
        "Car.Gen.az",        "Car.Gen.ax_1",      "Car.Gen.ay_1",      "Car.Gen.az_1",
        "car.GenBdy1.t_0.x", "car.GenBdy1.t_0.y", "car.GenBdy1.t_0.z", "car.GenBdy1.t_1.x",
        "car.GenBdy1.t_1.y", "car.GenBdy1.t_1.z", "car.GenBdy1.v_0.x", "car.GenBdy1.v_0.y",
        "car.GenBdy1.v_0.z", "car.GenBdy1.v_1.x", "car.GenBdy1.v_1.y", "car.GenBdy1.v_1.z",
        "car.GenBdy1.a_0.x", "car.GenBdy1.a_0.y", "car.GenBdy1.a_0.z", "car.GenBdy1.a_1.x",
        "car.GenBdy1.a_1.y", "car.GenBdy1.a_1.z"};
    const int n = Car_Bdy1QuantsDeclared() ? static_cast<int>(std::size(Names)) : 12;
    return PowerBalance_Forms() || Car_ReadGateOpen(&genReads, Names, n);
}

/* The hitch sensor feeds the trailers (through Vehicle.Hitch), the hitch's quantities ("Car.Hitch.t",
 * "Car.Hitch.v", "Vhcl.Hitch") and the cycle print above log level 2: in the simulation phase of
 * a car without trailers it is formed while one of them reads it; every other phase, a model check
 * and the rig form it. */
tCarReadGate hitchReads;

bool hitchRead(void)
{
    static const char* const Names[] = {"Car.Hitch.tx", "Car.Hitch.ty", "Car.Hitch.tz",
                                        "Car.Hitch.vx", "Car.Hitch.vy", "Car.Hitch.vz",
                                        "Vhcl.Hitch.x", "Vhcl.Hitch.y", "Vhcl.Hitch.z"};
    return Vehicle_nTrailer > 0 || SimCore.LogVerbose > 2
           || Car_ReadGateOpen(&hitchReads, Names, static_cast<int>(std::size(Names)));
}

} // namespace

void Car_UpdateMassProps(void)
{
    if (VehicleModelId != 1) {
        copy3(car.Fr1.a_0, car.Fr1B.a_0);
        copy3(car.Fr1.ra_zyx, car.Fr1B.ra_zyx);
        copy3(car.Fr1.alpha_0, car.Fr1B.alpha_0);
    }
    /* the generalized bodies feed the power balance, the reports (which ask for them) and their
     * sensor alone: without its reader the cycle leaves them to Car_FormGenInertias */
    const bool gen = genSensorRead();
    massSums(1, false, false, gen);
    /* the rear part of a rigid body moves with Fr1: its frame's derived values are Fr1's */
    if (VehicleModelId != 1)
        BodyFrame_UpdateLike(&car.Fr1B, &car.Fr1);
    BodySensor_CalcKin(&car.PoI);
    if (hitchRead())
        BodySensor_CalcKin(&car.HitchMount);
    comSensor(&car.PartA.Con.Sensor, car.PartA.ConBdy1);
    if (partBConRead())
        comSensor(&car.PartB.Con.Sensor, car.PartB.ConBdy1);
    comSensor(&car.ConBdy1Sensor.Sensor, car.ConBdy1);
    if (gen)
        comSensor(&car.GenBdy1Sensor, car.GenBdy1);
}

int Car_CalcAero(double dt)
{
    const uint32_t p = Car.SimPhase;
    if (p >= SP_Init && p <= SP_PrepModel) {
        Aero_ClearOut(&car.Aero);
        return 0;
    }
    const double* R = car.Fr1.Tr2Fr0;
    copy3(Vehicle.Wind_v, car.AeroWind_0);
    copy3(car.PartA.Con.Sensor.Vel_0, car.AeroBodyVel_0);
    for (int i = 0; i < 9; i++)
        car.AeroBodyRot[i] = R[i];
    mulMV(R, car.AeroMarker_1, car.AeroMarker_0);
    for (int i = 0; i < 3; i++)
        car.AeroMarker_0[i] += car.Fr1.t_0[i];
    tAero& a = car.Aero;
    copy3(car.AeroWind_0, a.WindIn_0);
    copy3(car.AeroBodyVel_0, a.BodyVel_0);
    copy3(car.AeroMarker_0, a.RefPos_0);
    for (int i = 0; i < 9; i++)
        a.BodyTr2Fr0[i] = R[i];
    a.FlowAngleUnread = !flowAngleWanted();
    const int rv = Aero_Calc(&a, dt);
    copy3(a.IF.ApproachVel_1, car.Aero_vres_1);
    car.Aero_tau_1 = a.IF.tau_1;
    car.Aero_tau2_1 = a.IF.tau_1Wrapped;
    copy3(a.IF.Frc_1, car.Aero_Frc_1);
    copy3(a.IF.Trq_1, car.Aero_Trq_1);
    /* the terms feed nothing but the balance's own quantities */
    if (PowerBalance_Forms()) {
        const double* v = car.Aero_vres_1;
        const double* F = car.Aero.IF.Frc_1;
        const double* T = car.Aero.IF.Trq_1;
        /* the body's turn rate in its axes as of the last mass update: every unturned point
         * of Fr1 has it */
        const double* w = car.GenBdy1Sensor.Omega_B;
        auto& P = PowerDelta.Aero;
        P.Drag = v[0] * F[0];
        P.Side = v[1] * F[1];
        P.Lift = v[2] * F[2];
        P.Roll = w[0] * T[0];
        P.Pitch = w[1] * T[1];
        P.Yaw = w[2] * T[2];
        P.Total = P.Drag + P.Side + P.Lift + P.Roll + P.Pitch + P.Yaw;
    }
    return rv;
}

void Car_IdleClear(void)
{
    for (tBodyFrame* f : {&car.Fr1, &car.Fr1B}) {
        f->g_1[0] = f->g_1[1] = 0.0;
        f->g_1[2] = -G;
    }
    for (auto* v : {&Car.Virtual, &Car.VirtualB}) {
        zero3(v->Frc_0);
        zero3(v->Frc_1);
        zero3(v->Trq_0);
        zero3(v->Trq_1);
    }
    zero3(car.VirtualFrc_1);
    zero3(car.VirtualTrq_1);
    zero3(car.VirtualBFrc_1);
    zero3(car.VirtualBTrq_1);
    for (int i = 0; i < 2; i++)
        car.FlexJoint.qp[i] = car.FlexJoint.qpp[i] = 0.0;
    const unsigned twins = Car_TwinMask();
    for (int i = 0, n = nWheels(); i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        clearCarrier(c);
        clearContactForces(&c->tire);
        if (hasTwin(twins, i))
            clearContactForces(&c->tireTwin);
    }
}

void Car_SlotCarRouteEval(void)
{
    const double* R = car.Fr1.Tr2Fr0;
    tRoadRouteEvalIn in{};
    in.s = car.Road.sRoad;
    in.x = car.Fr1.t_0[0] + car.SlotCar.Pos_x * R[0];
    in.y = car.Fr1.t_0[1] + car.SlotCar.Pos_x * R[3];
    in.z = car.Fr1.t_0[2] + car.SlotCar.Pos_x * R[6];
    tRoadRouteEvalOut out{};
    if (RoadRouteEval(car.SlotCar.Handle, nullptr, 1, &in, &out) != 0)
        return;
    car.SlotCar.t = out.t;
    copy3(out.Long, car.SlotCar.ex);
    copy3(out.Lat, car.SlotCar.ey);
    copy3(out.Normal, car.SlotCar.ez);
}

void Car_JackMsgPrefix(char* buf, size_t size, int jack)
{
    std::snprintf(buf, size, "Jack %d: ", jack);
}
