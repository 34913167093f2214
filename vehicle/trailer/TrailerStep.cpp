/*
 * One step of a trailer: suspension kinematics, the kind's generated kinematics, force
 * elements, aerodynamics, the hitch, the tires and the generated dynamics, then integration,
 * publication and the articulation check. At the end of a run the same entry spins the trailer
 * down (get-idle path) and resets it (idle-set path).
 *
 * What the trailer's phase (tTrailer::SimPhase) selects:
 *   2..6  full step without integration; the start conditions evaluate accelerations with dt 0.
 *         The hitch is a pure spring, without torque, and its external inputs read 0.
 *   7     full step; integration while the simulation core is past StartLastCycle.
 *   8, 9  get-idle path; 10 idle-set path; any other phase only publishes.
 * The step itself moves the phase only to 9, 10, 11 (from the core's state) and to 8 (an error
 * logged during a full step).
 *
 * Threads: the simulation thread (Trailer_Calc), or the test-run start thread during the start
 * conditions while no cycle runs. No allocation, no file access; formatting only in the debug
 * prints of Log.Verbose above 3 and in an error message.
 */
#include "vehicle/Trailer.h"

#include "brake_steer/Brake.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "numerics/DetMath.h"
#include "numerics/MassBody.h"
#include "vehicle/Aero.h"
#include "vehicle/PowerBalance.h"
#include "numerics/StickSlip.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <cmath>

namespace {

// Used as a positive magnitude. Weights and the gravity vector get their minus sign where they are
// formed, so gravity acts along the negative third axis of Fr0.
constexpr double G = 9.806;
constexpr double RadToDeg = 57.29577951;
constexpr double DegToRad = 0.017453292;
constexpr double Pi = 3.14159265358979323846;
constexpr double HitchLag = 0.2;   /* share of the way to the spring-damper force per step */

/* The test run in which each trailer's non-finite state was reported; -1 never. */
int NonFiniteRun[2] = {-1, -1};

// Limits the model's wheel count to 0..TRAILER_NWHEELS, so loops that use it as their bound stay
// inside the corner, rotation and tire arrays whatever the model holds.
int nWheelOf(const tTrailerModel* tr)
{
    const int n = tr->nWheel;
    return n < 0 ? 0 : n > TRAILER_NWHEELS ? TRAILER_NWHEELS : n;
}

// Depends on the order of the enumeration: every kind placed after TrailerModel_Semi_3Axle counts
// as a drawbar trailer. A new kind must be inserted on the proper side of that value.
bool drawbar(const tTrailerModel* tr)
{
    return tr->ModelKind > TrailerModel_Semi_3Axle;
}

void copy3(const double* a, double* b)
{
    b[0] = a[0];
    b[1] = a[1];
    b[2] = a[2];
}

void zero3(double* v)
{
    v[0] = v[1] = v[2] = 0.0;
}

// In a 3x3 matrix stored by rows the diagonal sits at indices 0, 4 and 8, the multiples of 4.
void identity(double* M)
{
    for (int i = 0; i < 9; i++)
        M[i] = i % 4 == 0 ? 1.0 : 0.0;
}

// The result must not be the input vector: r[0] is written before v[0] is read again for r[1]. The
// same holds for mulMtV.
void mulMV(const double* M, const double* v, double* r)
{
    for (int i = 0; i < 3; i++)
        r[i] = M[3 * i] * v[0] + M[3 * i + 1] * v[1] + M[3 * i + 2] * v[2];
}

// For a rotation matrix the transpose is the inverse, so with a Tr2Fr0 matrix this takes a vector
// from Fr0 into the local frame, and mulMV takes it back.
void mulMtV(const double* M, const double* v, double* r)
{
    for (int i = 0; i < 3; i++)
        r[i] = M[i] * v[0] + M[3 + i] * v[1] + M[6 + i] * v[2];
}

/* Mᵀ·N, both by rows. */
void mulMtM(const double* M, const double* N, double* R)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            R[3 * i + j] = M[i] * N[j] + M[3 + i] * N[3 + j] + M[6 + i] * N[6 + j];
}

// Returns 0 for an exact 0 and also for NaN, since both comparisons are then false.
double sign(double x)
{
    return x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : 0.0;
}

// Symmetric limit to -lim..lim, for lim not negative. A NaN passes through unchanged because
// neither comparison holds.
double clamp(double x, double lim)
{
    return x > lim ? lim : x < -lim ? -lim : x;
}

// The result is null without a tire and also for a tire without instance data, so callers have to
// test it before use.
const tTireCommon* tireData(const tTire* T)
{
    return T ? static_cast<const tTireCommon*>(T->instance) : nullptr;
}

// Twin tires follow the main tires in the same array: with six corners, the twin of corner 2 is
// entry 8. The entry can be null.
tTire* twinTire(tTrailerModel* tr, int i)
{
    return tr->Tire[TRAILER_NWHEELS + i];
}

/* The hitch frame: the body's for semi-trailers, the drawbar's for drawbar trailers. */
const double* hitchFrame(const tTrailerModel* tr)
{
    return drawbar(tr) ? tr->Drw.Tr2Fr0 : tr->Fr1.Tr2Fr0;
}

// Index 1 selects the second brake interface, every other index the first.
const tBrakeIF& brakeOf(const tTrailerModel* tr)
{
    return tr->Index == 1 ? TrBrake2 : TrBrake;
}

// The comparison is exact, without tolerance, so the smallest edit of a load counts as a change. A
// NaN differs even from itself and would count as a change in every step.
bool sameBody(const tMassBody& a, const tMassBody& b)
{
    if (a.mass != b.mass || a.weight != b.weight)
        return false;
    for (int i = 0; i < 3; i++) {
        if (a.pos[i] != b.pos[i])
            return false;
        for (int j = 0; j < 3; j++)
            if (a.I[i][j] != b.I[i][j])
                return false;
    }
    return true;
}

/* Step 1: the test-run loads of the public record take over the load bodies. */
void takeLiveLoads(const tTrailer* tp, tTrailerModel* tr)
{
    tMassBody* L[3] = {&tr->Load0, &tr->Load1, &tr->Load2};
    bool changed = false;
    for (int i = 0; i < 3; i++) {
        // The public record supplies mass and position here; the inertia stays as the load body
        // already holds it, although the comparison below includes it.
        L[i]->mass = tp->Load[i].mass;
        L[i]->pos[0] = tp->Load[i].tx;
        L[i]->pos[1] = tp->Load[i].ty;
        L[i]->pos[2] = tp->Load[i].tz;
        if (!sameBody(*L[i], tr->LoadPrev[i])) {
            // The weight is renewed before the body is stored as the previous one, otherwise the
            // next comparison would work with an outdated weight. A load of 1000 kg gets -9806 N.
            L[i]->weight = -G * L[i]->mass;
            tr->LoadPrev[i] = *L[i];
            changed = true;
        }
    }
    if (!changed)
        return;
    // The sum is rebuilt from the first load on each change instead of being corrected by the
    // difference, so rounding errors do not build up over many changes.
    MassBody_Copy(&tr->Load, &tr->Load0);
    MassBody_Add(&tr->Load, &tr->Load1);
    MassBody_Add(&tr->Load, &tr->Load2);
    // Loads that cancel or are practically absent leave a tiny remainder of either sign; below
    // 0.01 it is set to exactly zero, together with the weight.
    if (std::fabs(tr->Load.mass) < 0.01)
        tr->Load.mass = tr->Load.weight = 0.0;
}

/* Steps 6 and 7: the transposed rotation, gravity in Fr1 and the articulation angle. */
void bodyExtrasAndArtAngle(tTrailerModel* tr)
{
    tBodyFrame& F = tr->Fr1;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            F.Tr2Fr0_T[3 * i + j] = F.Tr2Fr0[3 * j + i];
    // Gravity in Fr0 is (0, 0, -G). Multiplying it by the transposed rotation leaves just the
    // third row of Tr2Fr0, which is elements 6 to 8.
    for (int k = 0; k < 3; k++)
        F.g_1[k] = -G * F.Tr2Fr0[6 + k];
    double a = F.r_zyx[2] - tr->Vhcl.Fr1.r_zyx[2];
    // Brings the yaw difference back by one full turn when the two angles lie on different sides
    // of the jump at Pi. With 3.1 for the trailer and -3.1 for the vehicle, 6.2 becomes about
    // -0.083.
    if (std::fabs(a) > Pi)
        a += a > 0.0 ? -2.0 * Pi : 2.0 * Pi;
    double av = F.rv_zyx[2] - tr->Vhcl.Fr1.rv_zyx[2];
    // With a drawbar the angle at the hitch also contains the pivot rotation. It is added after
    // the wrap above, so the sum itself is not brought back into -Pi..Pi.
    if (drawbar(tr)) {
        a += tr->Pvt.rz;
        av += tr->Pvt.rzv;
    }
    tr->ArtAngle = a;
    tr->ArtAngleVel = av;
}

/* Step 11: the aerodynamics in the placed phases, nothing before. */
void calcAero(tTrailerModel* tr, int phase, double dt)
{
    tAero& A = tr->Aero;
    // Before the trailer is placed the outputs are cleared instead of left alone, so no forces of
    // an earlier calculation can enter the dynamics.
    if (phase < SP_PrepOrientation) {
        Aero_ClearOut(&A);
        return;
    }
    tVehicle& V = VehicleTr[tr->Index == 1 ? 1 : 0];
    const tBodyFrame& F = tr->Fr1;
    copy3(V.Wind_v, A.WindIn_0);
    for (int i = 0; i < 9; i++)
        A.BodyTr2Fr0[i] = F.Tr2Fr0[i];
    // The velocity comes from the sensor of the loaded body, which massBookkeeping refreshes later
    // in the step, after the dynamics.
    copy3(tr->ConBdy1Sensor.Vel_0, A.BodyVel_0);
    double m[3];
    mulMV(F.Tr2Fr0, A.RefPos_1, m);
    // The reference point is rotated into Fr0 and shifted by the body origin. The same assignment
    // also places the marker in the vehicle's record, so this function writes outside the trailer.
    for (int k = 0; k < 3; k++)
        A.RefPos_0[k] = V.AeroMarker_0[k] = F.t_0[k] + m[k];
    Aero_Calc(&A, dt);
}

/* The FifthWheel's torque in the hitch frame: a spring outside the play, with damping only
 * there. */
void fifthWheelTorque(const tTrailerModel* tr, double T[3])
{
    const auto& H = tr->Hitch;
    const auto& W = tr->FifthWheel;
    for (int a = 0; a < 3; a++) {
        const double d = H.dr_0[a];
        // Subtracting the play makes the spring part start from zero at its edge. With a play of
        // 0.02, a deflection of 0.05 gives c * 0.03 and one of -0.05 gives c * -0.03, plus the
        // damping.
        T[a] = std::fabs(d) >= W.Play[a] ? W.c[a] * (d - W.Play[a] * sign(d)) + W.k[a] * H.drv_0[a] : 0.0;
    }
}

/* The Trapez linkage moves the force point with the articulation angle along its pole table. */
void trapezForcePoint(tTrailerModel* tr)
{
    auto& H = tr->Hitch;
    // The table has one entry per degree, 0 to 89, for the absolute angle. The sign is kept apart,
    // because x is the same on both sides and only y is mirrored.
    const double d = std::fabs(tr->ArtAngle) * RadToDeg;
    const double s = sign(tr->ArtAngle);
    const int i = static_cast<int>(d);
    double x, y;
    // The limit of 88 keeps i + 1 inside the table. For 12.25 degrees, i is 12 and w is 0.25, so x
    // is 0.75 of entry 12 plus 0.25 of entry 13. From 89 degrees on the last entry is held.
    if (i <= 88) {
        const double w = d - i;
        x = (1 - w) * H.TrapezPoleX[i] + w * H.TrapezPoleX[i + 1];
        y = s * ((1 - w) * H.TrapezPoleY[i] + w * H.TrapezPoleY[i + 1]);
    } else {
        x = H.TrapezPoleX[89];
        y = s * H.TrapezPoleY[89];
    }
    // The interpolated pole is then turned by -phi about the hitch position, which gives the force
    // point in the trailer's own axes. At angle 0 the sign is 0, so y and phi vanish and the point
    // is the hitch position plus the first x entry.
    const double phi = s * d * DegToRad;
    double sn, c;
    detmath::sincos(phi, &sn, &c);
    H.FrcPoint_1[0] = H.pos[0] + c * x + sn * y;
    H.FrcPoint_1[1] = H.pos[1] - sn * x + c * y;
}

/* Step 13: deflections, relative angles, the force law and the coupling factor. */
void calcHitch(tTrailer* tp, tTrailerModel* tr, int phase, double dt)
{
    auto& H = tr->Hitch;
    const double* M = hitchFrame(tr);
    // All differences are vehicle minus trailer, so a positive deflection together with a positive
    // stiffness gives a force that pulls the trailer towards the vehicle.
    for (int k = 0; k < 3; k++) {
        H.dt_0[k] = tr->Vhcl.Hitch.t_0[k] - H.t_0[k];
        H.dv_0[k] = tr->Vhcl.Hitch.v_0[k] - H.v_0[k];
        H.da_0[k] = tr->Vhcl.Hitch.a_0[k] - H.a_0[k];
    }
    mulMtV(M, H.dt_0, H.dt_1);
    mulMtV(M, H.dv_0, H.dv_1);
    mulMtV(M, H.da_0, H.da_1);

    // R is the vehicle's orientation seen from the hitch frame. The angles are read from it in the
    // sequence z, x, y: element 7 is the sine of the x angle, and the two quotients give the y and
    // z angles.
    double R[9];
    mulMtM(M, tr->Vhcl.Fr1.Tr2Fr0, R);
    /* rounding can lift the element just past 1 when the frames are nearly aligned */
    const double dr[3] = {detmath::asin(clamp(R[7], 1.0)), detmath::atan2(-R[6], R[8]),
                           detmath::atan2(-R[1], R[4])};
    for (int k = 0; k < 3; k++) {
        // The rate is a difference against the angle of the preceding call, so it has to be formed
        // before dr_0 is overwritten. The start conditions call with dt 0 and get a rate of 0
        // instead of a division by zero.
        H.drv_0[k] = dt > 0.0 ? (dr[k] - H.dr_0[k]) / dt : 0.0;
        H.dr_0[k] = dr[k];
    }

    double F1[3];
    double T1[3] = {0, 0, 0}, T0[3] = {0, 0, 0};
    if (phase < SP_Sim) {
        for (int k = 0; k < 3; k++)
            F1[k] = H.c[k] * H.dt_1[k];
        zero3(tp->Hitch.Frc2TrExt_1);
        zero3(tp->Hitch.Trq2TrExt_1);
    } else {
        // The stored force of the preceding step is the memory of the lag, which makes Frc2Tr_1 a
        // state and not just an output. After steps with a coupling factor of 0 it is 0, and the
        // force builds up from there.
        for (int k = 0; k < 3; k++)
            F1[k] = H.Frc2Tr_1[k] + HitchLag * (H.c[k] * H.dt_1[k] + H.k[k] * H.dv_1[k] - H.Frc2Tr_1[k]);
        switch (tr->HitchKind) {
        // This kind adds no torque of its own; it just shifts the point at which the hitch force
        // acts, and needs the articulation angle formed earlier in the step.
        case TrailerHitch_Trapez:
            trapezForcePoint(tr);
            break;
        case TrailerHitch_BallFric:
            // Without a friction element the torque stays 0. Angle and rate go in negated and the
            // result is negated again, and the torque acts about the vertical axis of Fr0 before
            // it is turned into the hitch frame.
            if (H.Fric)
                T0[2] = -StickSlipFric_Calc(H.Fric, 1, SimCore.Time, -tr->ArtAngle, -tr->ArtAngleVel, 0.0,
                                            0.05 * H.FricFNorm);
            mulMtV(M, T0, T1);
            break;
        case TrailerHitch_BallDamp:
            for (int k = 0; k < 3; k++)
                T0[k] = H.Damp.k * (tr->Vhcl.Fr1.rv_zyx[k] - tr->Fr1.rv_zyx[k]);
            mulMtV(M, T0, T1);
            break;
        case TrailerHitch_FifthWheel:
            // The torque arises in the hitch frame here and is turned into Fr0, the reverse of the
            // two ball kinds. Both forms must be filled, since the _1 and _0 outputs below are
            // built from them separately.
            fifthWheelTorque(tr, T1);
            mulMV(M, T1, T0);
            break;
        default:
            break;
        }
    }

    // The factor scales the force law and its torque but not the external inputs: at 0 the hitch
    // transmits nothing of its own, while external forces and torques still act on the trailer.
    const double f = tp->HitchCoupling;
    const double* EF = tp->Hitch.Frc2TrExt_1;
    const double* ET = tp->Hitch.Trq2TrExt_1;
    double v[3], e[3];
    for (int k = 0; k < 3; k++) {
        // The _1 values stay without the external inputs, the _0 values contain them. That keeps
        // external forces out of the lag's memory and is why hitchPower adds them to the _1 values
        // itself.
        H.Frc2Tr_1[k] = f * F1[k];
        H.Trq2Tr_1[k] = f * T1[k];
        v[k] = f * F1[k] + EF[k];
    }
    mulMV(M, v, H.Frc2Tr_0);
    mulMV(M, ET, e);
    for (int k = 0; k < 3; k++)
        H.Trq2Tr_0[k] = e[k] + f * T0[k];
}

/* Step 14: the powers the hitch passes to the trailer, in the hitch frame. */
void hitchPower(const tTrailer* tp, const tTrailerModel* tr)
{
    const double* M = hitchFrame(tr);
    double u[3], w[3];
    // Uses the velocities of the vehicle's side of the hitch. At 10 m/s forwards and a total
    // longitudinal force of 2000 N, Frc_x is 20 kW into the trailer.
    mulMtV(M, tr->Vhcl.Hitch.v_0, u);
    mulMtV(M, tr->Vhcl.Fr1.rv_zyx, w);
    auto& P = PowerDelta.Hitch;
    const double* F = tr->Hitch.Frc2Tr_1;
    const double* T = tr->Hitch.Trq2Tr_1;
    const double* EF = tp->Hitch.Frc2TrExt_1;
    const double* ET = tp->Hitch.Trq2TrExt_1;
    P.Frc_x = u[0] * (F[0] + EF[0]);
    P.Frc_y = u[1] * (F[1] + EF[1]);
    P.Frc_z = u[2] * (F[2] + EF[2]);
    P.Trq_x = w[0] * (T[0] + ET[0]);
    P.Trq_y = w[1] * (T[1] + ET[1]);
    P.Trq_z = w[2] * (T[2] + ET[2]);
    P.Total = P.Frc_x + P.Frc_y + P.Frc_z + P.Trq_x + P.Trq_y + P.Trq_z;
}

/* Step 18: loaded body and whole trailer with their sensors. */
void massBookkeeping(tTrailerModel* tr)
{
    // The order matters: the loaded body is trim body plus load, and the whole trailer starts from
    // that result. Each sensor is moved to the new centre of mass before its kinematics are
    // calculated.
    MassBody_Copy(&tr->ConBdy1, &tr->BodyTrim);
    MassBody_Add(&tr->ConBdy1, &tr->Load);
    copy3(tr->ConBdy1.pos, tr->ConBdy1Sensor.pos);
    BodySensor_CalcKin(&tr->ConBdy1Sensor);
    MassBody_Copy(&tr->GenBdy1, &tr->ConBdy1);
    /* all six corners: those without a wheel hold no mass */
    for (int i = 0; i < TRAILER_NWHEELS; i++)
        MassBody_AddPointMass(&tr->GenBdy1, &tr->Corner[i]->carrier);
    copy3(tr->GenBdy1.pos, tr->GenBdy1Sensor.pos);
    BodySensor_CalcKin(&tr->GenBdy1Sensor);
}

/* Step 19: semi-implicit Euler of the body (unless the car stands by) and the wheels. */
void integrate(tTrailer* tp, tTrailerModel* tr, double dt)
{
    tBodyFrame& F = tr->Fr1;
    if (Car.StandbyMode == 0) {
        for (int k = 0; k < 3; k++) {
            // The velocity is advanced first and the position uses the new value. From 10 m/s with
            // -2 m/s² and a step of 0.001 s the velocity becomes 9.998 and the position grows by
            // 0.009998 m. Swapping the lines would turn this into the explicit Euler method.
            F.v_0[k] += F.a_0[k] * dt;
            F.t_0[k] += F.v_0[k] * dt;
            F.rv_zyx[k] += F.ra_zyx[k] * dt;
            F.r_zyx[k] += F.rv_zyx[k] * dt;
        }
        if (drawbar(tr)) {
            tr->Pvt.rzv += tr->Pvt.rza * dt;
            tr->Pvt.rz += tr->Pvt.rzv * dt;
            tr->Drw.ryv += tr->Drw.rya * dt;
            tr->Drw.ry += tr->Drw.ryv * dt;
        }
    } else {
        // In standby the body is not moved. Its first two angle rates and the drawbar and pivot
        // rates are cleared, while the translational velocity and the yaw rate keep their values.
        // The wheels below are still integrated.
        F.rv_zyx[0] = F.rv_zyx[1] = 0.0;
        if (drawbar(tr))
            tr->Pvt.rzv = tr->Drw.ryv = 0.0;
    }
    for (int i = 0, n = nWheelOf(tr); i < n; i++) {
        tSuspCorner* c = tr->Corner[i];
        // q[0], q[1] and q[2] are deflection, rate and acceleration of the corner, advanced in the
        // same velocity-first order as the body.
        c->q[1] += c->q[2] * dt;
        c->q[0] += c->q[1] * dt;
        tr->Rot[i]->TrqExt = tp->Wheel[i].Trq_Ext2Whl;
        TrWheel_RotStep(c, tr->Rot[i], dt);
    }
}

bool finite3(const double* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

/* The equations test no pivot and every limit test is false for NaN: a state that left the
 * numbers is reported (once per run) instead of running on. */
void checkFinite(const tTrailerModel* tr)
{
    const tBodyFrame& F = tr->Fr1;
    bool ok = finite3(F.t_0) && finite3(F.v_0) && finite3(F.r_zyx) && finite3(F.rv_zyx);
    for (int i = 0, n = nWheelOf(tr); ok && i < n; i++)
        ok = std::isfinite(tr->Corner[i]->q[0]) && std::isfinite(tr->Corner[i]->q[1]);
    if (ok && drawbar(tr))
        ok = std::isfinite(tr->Pvt.rz) && std::isfinite(tr->Pvt.rzv) && std::isfinite(tr->Drw.ry)
             && std::isfinite(tr->Drw.ryv);
    // One slot per trailer, so a report for one does not silence the other. Comparing with the run
    // number makes the report possible again in the next run without any reset.
    int& reported = NonFiniteRun[tr->Index == 1 ? 1 : 0];
    if (ok || reported == SimCore.TestRun.StartNo)
        return;
    reported = SimCore.TestRun.StartNo;
    LogErrF(EC_Sim, "Trailer state not finite at t=%.3f s", SimCore.Time);
}

void clearTires(tTrailerModel* tr, int i)
{
    tSuspCorner* c = tr->Corner[i];
    for (tCornerTireOut* o : {&c->tire, &c->tireTwin}) {
        zero3(o->FrcC);
        zero3(o->TrqC);
        zero3(o->Frc_W);
        zero3(o->Trq_W);
        o->Trq_T2W = 0.0;
    }
}

int fullStep(tTrailer* tp, tTrailerModel* tr, int phase, double dt, int nErr0)
{
    const int n = nWheelOf(tr);
    if (tr->LiveLoads)
        takeLiveLoads(tp, tr);
    if (phase == SP_PrepOrientation || phase == SP_Sim)
        Trailer_TakeHitchInputs(tp, tr);

    const tBrakeIF& B = brakeOf(tr);
    for (int i = 0; i < n; i++) {
        // The wheel rotation is stepped at the end, in integrate, so the available friction torque
        // must be set before, and the torques handed to the corner are the reactions, with
        // reversed sign, from the step before.
        tr->Rot[i]->TrqFricAvail = B.Trq_tot[i];
        if (phase == SP_Sim) {
            tr->Corner[i]->trqB2WC = -tr->Rot[i]->TrqFric;
            tr->Corner[i]->trqDL2WC = -tr->Rot[i]->TrqExt;
        }
    }

    // The dynamics of this step are not solved yet, so the hitch starts from the body's last known
    // acceleration.
    copy3(tr->Fr1.a_0, tr->Hitch.a_0);
    // A failure leaves at once: nothing is integrated or published in this step, and the phase is
    // not changed here.
    if (TrSusp_CalcKin(tr, dt) < 0)
        return -1;
    if (tr->Kin)
        tr->Kin(tr);
    // Has to come before calcHitch, which uses the articulation angle for the pole table and for
    // the ball friction.
    bodyExtrasAndArtAngle(tr);
    for (int i = 0; i < n; i++)
        SuspCorner_AddRelVel(tr->Corner[i]);
    TrSusp_ExtFrcsIn(tr);
    TrSusp_ExtFrcsCalc(tr, dt);

    const double* R = tr->Fr1.Tr2Fr0;
    double a[3];
    // Virtual loads can be given in Fr0 and in body axes at the same time; the Fr0 part is turned
    // into body axes and both are added.
    mulMtV(R, tp->Virtual.Frc_0, a);
    for (int k = 0; k < 3; k++)
        tr->Virtual.FrcTot_1[k] = a[k] + tp->Virtual.Frc_1[k];
    mulMtV(R, tp->Virtual.Trq_0, a);
    for (int k = 0; k < 3; k++)
        tr->Virtual.TrqTot_1[k] = a[k] + tp->Virtual.Trq_1[k];

    calcAero(tr, phase, dt);
    TrSusp_CalcFrcElems(tr, dt);
    calcHitch(tp, tr, phase, dt);
    /* the terms feed nothing but the balance's own quantities */
    if (tr->Index == 0 && PowerBalance_Forms())
        hitchPower(tp, tr);

    for (int i = 0; i < n; i++) {
        const bool twin = Trailer_HasTwinTire(tr, i) != 0;
        if (phase == SP_Sim) {
            // During the simulation the rim speed follows the integrated wheel rotation. In the
            // earlier phases the tire keeps the value its interface already holds.
            tr->Tire[i]->IF.Rim_rotv = tr->Rot[i]->rotv;
            if (twin && twinTire(tr, i))
                twinTire(tr, i)->IF.Rim_rotv = tr->Rot[i]->rotv;
        }
        TrCorner_TireCalc(dt, tr->Corner[i], tr->Tire[i], phase);
        if (twin)
            TrCorner_TireCalc(dt, tr->Corner[i], twinTire(tr, i), phase);
    }
    // Collects the corner forces, so it has to follow the force elements and the tires and precede
    // the generated dynamics.
    Trailer_CalcGenFrc(tr);
    if (tr->Dyn)
        tr->Dyn(tr);
    massBookkeeping(tr);

    // Up to and including that state the accelerations are evaluated but position and velocity are
    // held.
    if (SimCore.State > SCState_StartLastCycle)
        integrate(tp, tr, dt);
    // Runs after the integration so that it tests the new state, and before the error count is
    // compared, so that its own report ends this step with an error.
    checkFinite(tr);
    Trailer_PublishState(tp, tr);

    // A coupling factor of exactly 0 switches the check off. The limit is symmetric and held in
    // radians; the message converts to degrees.
    if (phase == SP_Sim && tp->HitchCoupling != 0.0
        && (tr->ArtAngle > tr->ArticulationAngle_max || tr->ArtAngle < -tr->ArticulationAngle_max))
        LogErrF(EC_TrailerArtAngle, "Trailer articulation angle too large (alpha=%6.2fdeg > %6.2fdeg)",
                tr->ArtAngle * RadToDeg, tr->ArticulationAngle_max * RadToDeg);
    if (phase == SP_Sim && SimCore.LogVerbose > 3) {
        Trailer_PrintState(tr, "");
        Trailer_PrintAnB(tr, "");
        Log("\n");
    }
    // The count was taken on entry to Trailer_Step, so an error logged by any function called
    // since then ends the run here, even if that function returned nothing.
    if (Log_nError == nErr0)
        return 0;
    Trailer_SetSimPhase(tp, SP_End);
    return -1;
}

void getIdle(tTrailer* tp, tTrailerModel* tr, double dt)
{
    Trailer_PrepIdle(tp, tr);
    tBodyFrame& F = tr->Fr1;
    GetIdle_Calc(&F, &tr->GetIdle, dt);
    /* the ramp works on the body-axis values; what is published and what the sensors read are
     * the Fr0 values, so the ramp is carried back into them */
    mulMV(F.Tr2Fr0, F.v_1, F.v_0);
    mulMV(F.Tr2Fr0, F.a_1, F.a_0);
    bodyExtrasAndArtAngle(tr);
    const int n = nWheelOf(tr);
    for (int i = 0; i < n; i++)
        SuspCorner_AddRelVel(tr->Corner[i]);
    Trailer_CalcGenFrc(tr);
    massBookkeeping(tr);
    // Trailer_PrepIdle has cleared the corner frames, so each wheel is given the motion of the
    // loaded body again.
    for (int i = 0; i < n; i++) {
        tSuspCorner* c = tr->Corner[i];
        copy3(tr->ConBdy1Sensor.Vel_0, c->frame.v_0);
        copy3(tr->ConBdy1Sensor.Acc_0, c->frame.a_0);
        copy3(F.omega_0, c->frame.omega_0);
        copy3(F.omega_0, c->frame.omega_1);
        ControlPID_SetTarget(&tr->IdleCtrl, F.v_1[0]);
        // The controlled value is the wheel's published circumferential speed. It was written at
        // the end of an earlier step, so the controller works on the wheel state before this
        // step's rotation.
        c->tire.Trq_T2W = ControlPID_CalcDt(&tr->IdleCtrl, dt, tp->Wheel[i].v);
        if (Trailer_HasTwinTire(tr, i))
            c->tireTwin.Trq_T2W = ControlPID_CalcDt(&tr->IdleCtrl, dt, tp->Wheel[i].v);
        const double r = tr->Tire[i] ? tr->Tire[i]->IF.rBelt_eff : 0.0;
        // Adds the torque that the wheel inertia needs to follow the body's acceleration. With -2
        // m/s², a radius of 0.5 m and a total inertia of 20 kg m² this is -80 Nm. Without a tire
        // the radius is 0 and the division is skipped.
        if (r > 0.0)
            c->tire.Trq_T2W += F.a_1[0] / r * (c->wheel.I[1][1] + c->wheelTwin.I[1][1]);
        TrWheel_RotStep(c, tr->Rot[i], dt);
    }
    Trailer_PublishState(tp, tr);
}

void idleSet(tTrailer* tp, tTrailerModel* tr)
{
    Trailer_PrepIdle(tp, tr);
    tBodyFrame& F = tr->Fr1;
    identity(F.Tr2Fr0);
    identity(tr->Pvt.Tr2Fr0);
    identity(tr->Drw.Tr2Fr0);
    for (int i = 0; i < 9; i++)
        F.AccMat_0[i] = F.AccMat_1[i] = 0.0;
    for (double* v : {F.v_0, F.a_0, F.omega_0, F.alpha_0, F.v_1, F.a_1, F.omega_1, F.alpha_1})
        zero3(v);
    BodySensor_ClearKin(&tr->ConBdy1Sensor);
    BodySensor_ClearKin(&tr->GenBdy1Sensor);
    tr->ArtAngle = tr->ArtAngleVel = 0.0;
    // Matches the identity orientation set above: gravity then lies entirely on the third axis.
    F.g_1[0] = F.g_1[1] = 0.0;
    F.g_1[2] = -G;
    // Covers all corners and not just the model's wheel count, so that nothing remains in unused
    // ones.
    for (int i = 0; i < TRAILER_NWHEELS; i++) {
        tSuspCorner* c = tr->Corner[i];
        identity(c->frame.Tr2Fr0);
        identity(c->rotRel);
        for (double* v : {c->frame.v_0, c->frame.a_0, c->frame.omega_0, c->frame.omega_1, c->Frc2C_1, c->Frc2C_2,
                          c->Trq2C_1, c->Trq2C_2})
            zero3(v);
        c->trqB2WC = 0.0;
        tr->WheelRot[i].rotv = tr->WheelRot[i].rota = 0.0;
        clearTires(tr, i);
        for (tCornerTireOut* o : {&c->tire, &c->tireTwin}) {
            o->vBelt = 0.0;
            zero3(o->P_v0_W);
        }
        for (tTire* T : {tr->Tire[i], tr->Tire[TRAILER_NWHEELS + i]})
            if (T)
                T->IF.Rim_rotv = 0.0;
    }
    auto& H = tr->Hitch;
    // Also clears the memory of the force lag, so a later step builds the hitch force up from
    // zero.
    for (double* v : {H.Frc2Tr_0, H.Frc2Tr_1, H.Trq2Tr_0, H.Trq2Tr_1})
        zero3(v);
    Trailer_PublishState(tp, tr);
}

} // namespace

void Trailer_TakeHitchInputs(const tTrailer* tp, tTrailerModel* tr)
{
    // Outside these two phases the model keeps the vehicle state it took last. The phase is tested
    // here too, because the function can be called from outside fullStep.
    if (tp->SimPhase != SP_PrepOrientation && tp->SimPhase != SP_Sim)
        return;
    auto& V = tr->Vhcl;
    copy3(tp->Tow.HitchPos, V.Hitch.t_0);
    copy3(tp->Tow.HitchVel, V.Hitch.v_0);
    copy3(tp->Tow.Acc, V.Hitch.a_0);
    copy3(tp->Tow.r_zyx, V.Fr1.r_zyx);
    copy3(tp->Tow.rv_zyx, V.Fr1.rv_zyx);
    for (int i = 0; i < 9; i++)
        V.Fr1.Tr2Fr0[i] = tp->Tow.Tr2Fr0[i];
    copy3(tp->Hitch2.Frc2Tr, tr->Hitch2.Frc2Tr_0);
    copy3(tp->Hitch2.Trq2Tr, tr->Hitch2.Trq2Tr_0);
}

void Trailer_CalcGenFrc(tTrailerModel* tr)
{
    tBodyFrame& F = tr->Fr1;
    // The body-axis velocities are always derived again from the Fr0 values. Whoever changes v_1
    // or omega_1 directly must carry the change back into v_0 or omega_0 first, or it is lost
    // here.
    mulMtV(F.Tr2Fr0, F.v_0, F.v_1);
    mulMtV(F.Tr2Fr0, F.omega_0, F.omega_1);
    for (int i = 0, n = nWheelOf(tr); i < n; i++)
        SuspCorner_CalcGenFrcBody(tr->Corner[i], Trailer_HasTwinTire(tr, i),
                                  tr->Tire[i] ? tr->Tire[i]->IF.Rim_rotv : 0.0);
}

void Trailer_PrepIdle(tTrailer* tp, tTrailerModel* tr)
{
    for (tBodySensor* s : {&tr->ConBdy1Sensor, &tr->GenBdy1Sensor})
        for (int k = 0; k < 3; k++) {
            // Each component is limited on its own: with a limit of 5, a value of -7.2 becomes -5
            // and the other axes are untouched.
            s->Vel_B[k] = clamp(s->Vel_B[k], tr->GetIdle.Limit.BodyVel);
            s->Acc_B[k] = clamp(s->Acc_B[k], tr->GetIdle.Limit.BodyAcc);
        }
    tr->Fr1.g_1[0] = tr->Fr1.g_1[1] = 0.0;
    tr->Fr1.g_1[2] = -G;
    zero3(tr->Virtual.FrcTot_1);
    zero3(tr->Virtual.TrqTot_1);
    // The public inputs are cleared too, otherwise the next full step would read the old virtual
    // loads again.
    for (double* v : {tp->Virtual.Frc_1, tp->Virtual.Frc_0, tp->Virtual.Trq_1, tp->Virtual.Trq_0})
        zero3(v);
    for (int i = 0; i < TRAILER_NWHEELS; i++) {
        tSuspCorner* c = tr->Corner[i];
        zero3(c->frame.v_0);
        zero3(c->frame.a_0);
        zero3(c->frame.omega_0);
        zero3(c->frame.omega_1);
        // Rates and accelerations go to zero while q[0] and q[3] keep their values, so the
        // suspension stays where it stood.
        c->q[1] = c->q[2] = c->q[4] = c->q[5] = 0.0;
        clearTires(tr, i);
    }
}

void Trailer_PublishState(tTrailer* tp, const tTrailerModel* tr)
{
    const tBodyFrame& F = tr->Fr1;
    copy3(F.t_0, tp->Fr1.t);
    copy3(F.v_0, tp->Fr1.v);
    copy3(F.a_0, tp->Fr1.a);
    copy3(F.r_zyx, tp->Fr1.r);
    copy3(F.rv_zyx, tp->Fr1.rv);
    for (int i = 0; i < 9; i++)
        tp->Fr1.Tr2Fr0[i] = F.Tr2Fr0[i];
    // For semi-trailers these fields of the public record are not written and keep what they held.
    if (drawbar(tr)) {
        tp->Pvt.rz = tr->Pvt.rz;
        tp->Pvt.rzv = tr->Pvt.rzv;
        tp->Pvt.rza = tr->Pvt.rza;
        tp->Drw.ry = tr->Drw.ry;
        tp->Drw.ryv = tr->Drw.ryv;
        tp->Drw.rya = tr->Drw.rya;
    }
    tp->Roll = F.r_zyx[0];
    tp->Pitch = F.r_zyx[1];
    tp->Yaw = F.r_zyx[2];
    tp->RollVel = F.rv_zyx[0];
    tp->PitchVel = F.rv_zyx[1];
    tp->YawVel = F.rv_zyx[2];
    tp->RollAcc = F.ra_zyx[0];
    tp->PitchAcc = F.ra_zyx[1];
    tp->YawAcc = F.ra_zyx[2];
    tp->ArtAngle = tr->ArtAngle;
    tp->ArtAngleVel = tr->ArtAngleVel;

    const tBodySensor& S = tr->ConBdy1Sensor;
    copy3(S.Pos_0, tp->Con.t_0);
    copy3(S.Vel_0, tp->Con.v_0);
    copy3(S.Acc_0, tp->Con.a_0);
    copy3(S.Vel_B, tp->Con.v_1);
    copy3(S.Acc_B, tp->Con.a_1);
    const double* v = tp->Con.v_0;
    const double* a = tp->Con.a_0;
    tp->vHori = std::hypot(v[0], v[1]);
    tp->v = std::hypot(tp->vHori, v[2]);
    // Unit vector of the horizontal motion, for the accelerations along and across the path. For v
    // = (3, 4) and a = (1, 2) it is (0.6, 0.8), giving 2.2 along and 0.4 across. Close to
    // standstill the division is left out and both results stay near zero.
    double ex = v[0], ey = v[1];
    if (tp->vHori > 1e-7) {
        ex /= tp->vHori;
        ey /= tp->vHori;
    }
    tp->atHori = ex * a[0] + ey * a[1];
    tp->alHori = ex * a[1] - ey * a[0];
    // The old angle has to be saved before it is overwritten, since the rate below is their
    // difference.
    const double prev = tp->SideSlipAngle;
    // At 1 m/s or less the direction of motion is poorly defined and the angle is set to 0.
    if (tp->vHori > 1.0) {
        const double psi = F.r_zyx[2];
        double s, c;
        detmath::sincos(psi, &s, &c);
        tp->SideSlipAngle = detmath::atan2(c * v[1] - s * v[0], s * v[1] + c * v[0]);
        // The second form runs from 0 to 2 Pi: -0.1 becomes about 6.183.
        tp->SideSlipAngle2 = tp->SideSlipAngle < 0.0 ? tp->SideSlipAngle + 2.0 * Pi : tp->SideSlipAngle;
    } else {
        tp->SideSlipAngle = tp->SideSlipAngle2 = 0.0;
    }
    tp->SideSlipAngleVel = tp->LastDt > 0.0 ? (tp->SideSlipAngle - prev) / tp->LastDt : 0.0;

    for (int i = 0; i < TRAILER_NWHEELS; i++) {
        const tSuspCorner* c = tr->Corner[i];
        const tTrWheelRot& rot = tr->WheelRot[i];
        // Even corners are negated, so mirrored rotations read alike: -0.02 at an even corner and
        // 0.02 at an odd one both give a camber of 0.02.
        const double camber = (i % 2 == 0 ? -1.0 : 1.0) * c->tot[SUSP_RX];
        for (int twin = 0; twin < 2; twin++) {
            if (twin && !Trailer_HasTwinTire(tr, i))
                continue;
            tTrailerWheel& W = twin ? tp->TwinWheel[i] : tp->Wheel[i];
            const tTire* T = tr->Tire[twin ? TRAILER_NWHEELS + i : i];
            const tCornerTireOut& o = twin ? c->tireTwin : c->tire;
            W.WheelSpd = rot.rotv;
            W.rot = rot.rot;
            const tTireCommon* d = tireData(T);
            // The speed is the rolling radius times the wheel's rotation, for example 40 rad/s at
            // 0.5 m gives 20 m/s. The get-idle path reads this value back as its controlled
            // quantity.
            W.v = d ? rot.rotv * d->KinRollRadius : 0.0;
            // Without a tire the slip quantities and the radius are not written and keep their
            // earlier values.
            if (T) {
                W.WheelTurnSpd = T->IF.Rim_turnv;
                W.InclinAngle = T->IF.InclinAngle;
                W.LongSlip = T->IF.Slp;
                W.SlipAngle = T->IF.Alpha;
                W.TurnSlip = T->IF.TurnSlp;
                W.Radius = T->IF.rLoaded;
            }
            W.Fx = o.Frc_W[0];
            W.Fy = o.Frc_W[1];
            W.Fz = o.Frc_W[2];
            W.TrqOvert = o.Trq_W[0];
            W.TrqRoll = o.Trq_W[1];
            W.TrqAlign = o.Trq_W[2];
            W.Camber = camber;
        }
        for (int k = 0; k < 3; k++) {
            tp->Corner[i].t[k] = c->tot[SUSP_TX + k];
            tp->Corner[i].r[k] = c->tot[SUSP_RX + k];
        }
    }
    const auto& H = tr->Hitch;
    copy3(H.t_0, tp->Hitch.t);
    copy3(H.v_0, tp->Hitch.v);
    copy3(H.Frc2Tr_0, tp->Hitch.Frc2Tr);
    copy3(H.Trq2Tr_0, tp->Hitch.Trq2Tr);
    for (int k = 0; k < 3; k++) {
        // The towing side receives the reaction, with opposite sign. It is taken from the _0
        // values and therefore includes the external hitch inputs.
        tp->Tow.Frc[k] = -H.Frc2Tr_0[k];
        tp->Tow.Trq[k] = -H.Trq2Tr_0[k];
    }
    copy3(tr->Hitch2.t_0, tp->Hitch2.t);
    copy3(tr->Hitch2.v_0, tp->Hitch2.v);
}

int Trailer_Step(tTrailer* tp, tTrailerModel* tr, double dt)
{
    // Set before anything else because Trailer_PublishState divides by it for the side slip rate;
    // with 0 that rate is published as 0.
    tp->LastDt = dt;
    const int nErr0 = Log_nError;
    switch (SimCore.State) {
    case SCState_EndIdleGet:
        if (tp->SimPhase != SP_EndIdleGet)
            Trailer_SetSimPhase(tp, SP_EndIdleGet);
        break;
    case SCState_EndIdleSet:
        if (tp->SimPhase != SP_EndIdleSet)
            Trailer_SetSimPhase(tp, SP_EndIdleSet);
        break;
    case SCState_Idle:
        if (tp->SimPhase != SP_Idle)
            Trailer_SetSimPhase(tp, SP_Idle);
        break;
    default:
        break;
    }
    // Read after the switch, so a change of the core's state takes effect in the same step.
    const int phase = tp->SimPhase;
    // A trailer that an error has put into SP_End is slowed down on this path too, and reports 0
    // from then on.
    if (phase == SP_End || phase == SP_EndIdleGet) {
        getIdle(tp, tr, dt);
        return 0;
    }
    if (phase == SP_EndIdleSet) {
        idleSet(tp, tr);
        return 0;
    }
    if (phase < SP_PrepModelKO || phase > SP_Sim) {
        Trailer_PublishState(tp, tr);
        return 0;
    }
    return fullStep(tp, tr, phase, dt, nErr0);
}
