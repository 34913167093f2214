/*
 * Residuals of the car's static equilibria. Each function writes base values plus offsets into
 * the car, evaluates the model once without integrating (time step 0) and returns what must
 * vanish at rest. Once an error has been logged during the calculation every evaluation returns
 * zeros, so that the solver stops and the calling phase finds the error by its own count.
 */
#include "vehicle/startcond/CarEquilInt.h"
#include "vehicle/startcond/VhclStartCond.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "numerics/NumSolve.h"
#include "numerics/NumUtil.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"
#include "numerics/DetMath.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Shared by the solver start and all residual functions, so only one equilibrium can be solved at
// a time. Before CarEquil_Solve, nUnk, the base values x0 and the error count nErrStart must be
// set. The solver varies only the offsets x; the car gets x0 + x.
tCarEquil carEquil;

namespace {

constexpr double RadToDeg = 57.29577951;

int nCorners(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

bool flexFrame(void)
{
    return VehicleModelId == 1;
}

/* The unknown of corner i: the spring's unloaded length while it is open, else q0. */
double& cornerUnknown(int i)
{
    tSuspCorner* c = car.Corner[i];
    return c->spring.l0Free ? c->spring.offset : c->q[0];
}

// Any difference from nErrStart freezes the residuals. An outdated nErrStart therefore zeroes them
// from the first evaluation, and the solve ends without having moved the car to equilibrium.
bool frozen(double* f, int n)
{
    if (Log_nError == carEquil.nErrStart)
        return false;
    for (int i = 0; i < n; i++)
        f[i] = 0.0;
    return true;
}

/* x of the car's whole-car centre of mass in Fr1: the lever of the pitch coupling. */
double couplingLever(void)
{
    return car.ConBdy1.pos[0];
}

bool hasTwin(int i)
{
    return ((i == 2 || i == 3) && car.TwinTiresOn[0]) || ((i == 4 || i == 5) && car.TwinTiresOn[1]);
}

/* A twin tire turns with its main tire. */
void setRimSpeed(int i, double w)
{
    // The twins are stored behind the main tires: wheel 2 has its twin at CAR_NWHEELS, wheel 5 at
    // CAR_NWHEELS + 3.
    car.TireObj[i].IF.Rim_rotv = w;
    if (hasTwin(i))
        car.TireObj[CAR_NWHEELS + i - 2].IF.Rim_rotv = w;
}

} // namespace

// Clears the accelerations before each evaluation so that none from the previous trial can enter
// the next one. Positions and speeds stay. The corners' q is laid out in groups of three with the
// acceleration last, hence 2, 5 and 8. Every corner up to the wheel count must exist.
void CarEquil_ResetAcc(void)
{
    tBodyFrame& F = car.Fr1;
    for (int k = 0; k < 3; k++)
        F.a_0[k] = F.ra_zyx[k] = F.alpha_0[k] = 0.0;
    car.FlexJoint.qpp[0] = car.FlexJoint.qpp[1] = 0.0;
    for (tMount& m : car.Mount) {
        m.a[0] = m.a[1] = m.a[2] = 0.0;
        m.rax = m.ray = 0.0;
    }
    for (int i = 0, n = nCorners(); i < n; i++) {
        double* q = car.Corner[i]->q;
        q[2] = q[5] = q[8] = 0.0;
    }
}

// Fills the base values in the order that Car_GlsModel unpacks: height, roll, pitch, corners,
// frame joint, bodies. Returns their number: four wheels, a rigid frame and one active body give 3
// + 4 + 5 = 12.
int CarEquil_ModelBase(double* x0, bool withBodies)
{
    int k = 0;
    x0[k++] = car.Fr1.t_0[2];
    x0[k++] = car.Fr1.r_zyx[0];
    x0[k++] = car.Fr1.r_zyx[1];
    for (int i = 0, n = nCorners(); i < n; i++)
        x0[k++] = cornerUnknown(i);
    if (flexFrame()) {
        x0[k++] = car.FlexJoint.q[0];
        x0[k++] = car.FlexJoint.q[1];
    }
    // Leave the bodies out only while they are switched off. CarEquil_PutFrameBodies and
    // CarEquil_GetFrameBodies go by Active alone and would use entries beyond the returned count.
    if (withBodies)
        for (const tMount& m : car.Mount)
            if (m.Active) {
                x0[k++] = m.t[0];
                x0[k++] = m.t[1];
                x0[k++] = m.t[2];
                x0[k++] = m.rx;
                x0[k++] = m.ry;
            }
    return k;
}

// Writes base plus offset for joint and active bodies from index k on and returns the next free
// index. The order must stay that of CarEquil_ModelBase and CarEquil_GetFrameBodies.
int CarEquil_PutFrameBodies(const double* x0, const double* x, int k)
{
    if (flexFrame()) {
        car.FlexJoint.q[0] = x0[k] + x[k];
        k++;
        car.FlexJoint.q[1] = x0[k] + x[k];
        k++;
    }
    for (tMount& m : car.Mount)
        if (m.Active) {
            for (int j = 0; j < 3; j++, k++)
                m.t[j] = x0[k] + x[k];
            m.rx = x0[k] + x[k];
            k++;
            m.ry = x0[k] + x[k];
            k++;
        }
    return k;
}

// Collects the accelerations that belong to the unknowns of CarEquil_PutFrameBodies, in the same
// order, so that there are as many equations as unknowns.
int CarEquil_GetFrameBodies(double* f, int k)
{
    if (flexFrame()) {
        f[k++] = car.FlexJoint.qpp[0];
        f[k++] = car.FlexJoint.qpp[1];
    }
    for (const tMount& m : car.Mount)
        if (m.Active) {
            f[k++] = m.a[0];
            f[k++] = m.a[1];
            f[k++] = m.a[2];
            f[k++] = m.rax;
            f[k++] = m.ray;
        }
    return k;
}

int CarEquil_AnyBodyOn(void)
{
    for (const tMount& m : car.Mount)
        if (m.Active)
            return 1;
    return 0;
}

// Stores the flags in on for CarEquil_BodiesRestore. A second call with the same array before
// restoring would overwrite them with zeros, and the bodies would stay off.
void CarEquil_BodiesOff(int on[3])
{
    for (int b = 0; b < MOUNT_N; b++) {
        tMount& m = car.Mount[b];
        on[b] = m.Active;
        m.Active = 0;
        /* nothing of a body that is off may still push on the frames that carry it */
        std::memset(m.FrcOnFr1A, 0, sizeof m.FrcOnFr1A);
        std::memset(m.FrcOnFr1B, 0, sizeof m.FrcOnFr1B);
        std::memset(m.FrcOnBody, 0, sizeof m.FrcOnBody);
        for (tMountGenFrcEl& e : m.GenFrcEl) {
            e.El.Frc = 0.0;
            e.NegFrc = 0.0;
        }
    }
    // The choice of equations follows the Active flags, so it is renewed after they change, here
    // and in CarEquil_BodiesRestore.
    Car_SelectEquations();
}

// Restores only the flags. The forces cleared by CarEquil_BodiesOff stay zero until they are
// computed again.
void CarEquil_BodiesRestore(const int on[3])
{
    for (int b = 0; b < MOUNT_N; b++)
        car.Mount[b].Active = on[b];
    Car_SelectEquations();
}

int CarEquil_Solve(void (*func)(const double*, double*, void*))
{
    tCarEquil& E = carEquil;
    // Car_GlsKinCfg takes the zero as the sign of a new solve and saves the spring lengths then.
    E.nIter = 0;
    for (int i = 0; i < E.nUnk; i++)
        E.x[i] = 1e-5;
    int perm[CAREQUIL_NUNK];
    return Num_NewtonSolve(E.nUnk, func, E.x, E.work, perm, nullptr, 1e-6);
}

void Car_GlsModel(const double* x, double* f, void*)
{
    tCarEquil& E = carEquil;
    E.nIter++;
    if (frozen(f, E.nUnk))
        return;
    const double* x0 = E.x0;
    const double L = couplingLever();
    // Taken from the base pitch, so the factor stays constant during a solve. With a base pitch of
    // 0.02, L = 1.5 and a trial pitch of 0.021 the height rises by 1.5 * 0.02 * 0.021 = 0.00063;
    // at base pitch 0 the coupling vanishes.
    const double s = detmath::sin(std::fabs(x0[2]));
    const double pitch = x0[2] + x[2];
    car.Fr1.t_0[2] = x0[0] + x[0] + L * s * pitch;
    car.Fr1.r_zyx[0] = x0[1] + x[1];
    car.Fr1.r_zyx[1] = pitch;
    int k = 3;
    const int n = nCorners();
    for (int i = 0; i < n; i++, k++)
        cornerUnknown(i) = x0[k] + x[k];
    CarEquil_PutFrameBodies(x0, x, k);

    CarEquil_ResetAcc();
    Car_Calc(0.0);

    // The vertical equation uses the same L * s as the height above, so that unknown and residual
    // are coupled alike. Change both together.
    f[0] = car.Fr1.a_0[2] - L * s * car.Fr1.ra_zyx[1];
    f[1] = car.Fr1.ra_zyx[0];
    f[2] = car.Fr1.ra_zyx[1];
    k = 3;
    for (int i = 0; i < n; i++)
        f[k++] = car.Corner[i]->q[2];
    CarEquil_GetFrameBodies(f, k);
    Car_EquilTrace(E.nUnk, x, f, "glsModel");
}

void Car_GlsKinCfg(const double* x, double* f, void*)
{
    tCarEquil& E = carEquil;
    const int n = nCorners();
    // Saved once per solve. Each evaluation starts from these lengths, so trial offsets do not add
    // up from one evaluation to the next.
    if (E.nIter == 0)
        for (int i = 0; i < n; i++)
            E.l0Saved[i] = car.Corner[i]->spring.offset;
    E.nIter++;
    if (frozen(f, E.nUnk))
        return;
    const double* x0 = E.x0;
    // Here the first three unknowns are changes of spring length, not the pose of the car: common,
    // front against rear, left against right. With a saved length of 0.3, h = 0.01, p = 0.002 and
    // r = 0.001, wheels 0 to 3 get 0.313, 0.311, 0.309 and 0.307.
    const double h = x0[0] + x[0], p = x0[1] + x[1], r = x0[2] + x[2];
    CarEquil_PutFrameBodies(x0, x, 3);
    /* corners 0..3 always, 4 and 5 with a third axle, 6 and 7 with a fourth */
    const int nSet = Vehicle_nAxle == 0 ? 4 : Vehicle_nAxle == 1 ? 6 : 8;
    for (int i = 0; i < nSet && i < n; i++) {
        const double side = i % 2 == 0 ? 1.0 : -1.0;
        const double end = i < 2 || i >= 6 ? 1.0 : -1.0;
        car.Corner[i]->spring.offset = E.l0Saved[i] + h + side * r + end * p;
    }

    CarEquil_ResetAcc();
    Car_Calc(0.0);

    const double L = couplingLever();
    f[0] = -(car.Fr1.a_0[2] - L * car.Fr1.ra_zyx[1]);
    f[1] = car.Fr1.ra_zyx[0];
    f[2] = -car.Fr1.ra_zyx[1];
    CarEquil_GetFrameBodies(f, 3);
    Car_EquilTrace(E.nUnk, x, f, "glsKinCfg");
}

/* Both wheel-speed systems: the wheels at base plus offset, each tire (and twin) evaluated at rest
 * in time; false when the residuals are frozen after an error. */
static bool tiresAtRimSpeeds(const double* x, double* f, int n)
{
    tCarEquil& E = carEquil;
    E.nIter++;
    if (frozen(f, n))
        return false;
    // All speeds are set before the first tire is evaluated. The main tire and its twin use the
    // same corner but separate tire objects.
    for (int i = 0; i < n; i++)
        setRimSpeed(i, E.x0[i] + x[i]);
    CarEquil_ResetAcc();
    for (int i = 0; i < n; i++) {
        CarCorner_TireStatic(0.0, car.Corner[i], &car.TireObj[i]);
        if (hasTwin(i))
            CarCorner_TireStatic(0.0, car.Corner[i], &car.TireObj[CAR_NWHEELS + i - 2]);
    }
    return true;
}

void Car_GlsTireSlip(const double* x, double* f, void*)
{
    const int n = nCorners();
    if (!tiresAtRimSpeeds(x, f, n))
        return;
    for (int i = 0; i < n; i++) {
        const tTireIF& IF = car.TireObj[i].IF;
        // Vanishes when the belt runs as fast as the contact point moves along the first axis,
        // that is, when the wheel rolls without longitudinal slip.
        f[i] = IF.vBelt - IF.P_v0_W[0];
    }
    Car_EquilTrace(n, x, f, "glsTireSlip");
}

/* The torque about the spin axis that tire (and twin) and wheel bearing put on wheel i. The
 * bearing's friction fades out at a standing belt as the rolling resistance does, so that it
 * does not turn a wheel at rest. */
double CarEquil_WheelSpinTorque(int i)
{
    const tSuspCorner* c = car.Corner[i];
    double t = c->tire.Trq_T2W;
    if (hasTwin(i))
        t += c->tireTwin.Trq_T2W;
    if (c->bearing.On) {
        const tTireIF& IF = car.TireObj[i].IF;
        // The friction grows with the size of the axle force, whatever its sign, and is subtracted
        // with the sign of the rim speed, so it opposes the rotation. A force of -4000, Coeff
        // 0.002, Radius 0.04 and Amplify 1 give b = 0.32.
        const double b = std::fabs(c->AxleFrc) * c->bearing.Coeff * c->bearing.Radius * c->bearing.Amplify;
        t -= (IF.Rim_rotv >= 0.0 ? b : -b) * Num_CosRamp(IF.vBelt, 0.01);
    }
    return t;
}

void Car_GlsWheelTrq(const double* x, double* f, void*)
{
    const int n = nCorners();
    if (!tiresAtRimSpeeds(x, f, n))
        return;
    for (int i = 0; i < n; i++)
        f[i] = CarEquil_WheelSpinTorque(i);
    Car_EquilTrace(n, x, f, "glsWheelTrq");
}

// Prints only with LogVerbose above 3, and above 5 also the tire status. It is called after the
// residuals are filled, so it shows the values the solver receives.
void Car_EquilTrace(int n, const double* x, const double* f, const char* label)
{
    if (SimCore.LogVerbose <= 3)
        return;
    char sx[512], sf[512];
    auto build = [n](char* buf, const char* head, const double* v) {
        int len = std::snprintf(buf, 512, "%s", head);
        // snprintf returns the length the text would have had, so len can pass the buffer size
        // when it is cut off. The test on len stops the loop before 512 - len turns negative.
        for (int i = 0; i < n && len < 511; i++)
            len += std::snprintf(buf + len, 512 - len, " %8g", v[i]);
    };
    build(sx, "x:", x);
    build(sf, "f:", f);
    Log("%3d: %s   %s   %s\n", carEquil.nIter, sx, sf, SPState_Name(static_cast<int>(Car.SimPhase)));
    if (SimCore.LogVerbose > 5) {
        CarCorner_PrintTireStatus(label);
        if (Vhcl_Log_AnB != nullptr)
            Vhcl_Log_AnB(label);
    }
}

// Prints the coordinates left of the arrow and the matching accelerations right of it; near
// equilibrium the right side should be close to zero. Inactive bodies are skipped.
void Car_PrintEquilState(void)
{
    const tBodyFrame& F = car.Fr1;
    Log("Vehicle tz,rx,ry:  %+8g %+8g %+8g -> %+8g %+8g %+8g\n", F.t_0[2], F.r_zyx[0], F.r_zyx[1],
        F.a_0[2], F.ra_zyx[0], F.ra_zyx[1]);
    if (flexFrame())
        Log("Vehicle A/B.r:     %+8g %+8g -> %+8g %+8g\n", car.FlexJoint.q[0], car.FlexJoint.q[1],
            car.FlexJoint.qpp[0], car.FlexJoint.qpp[1]);
    static const char* const names[MOUNT_N] = {"Cab", "Plf", "Eng"};
    for (int b = 0; b < MOUNT_N; b++) {
        const tMount& m = car.Mount[b];
        if (!m.Active)
            continue;
        Log("Vehicle %s tx,ty,tz,rx,ry:     %+8g %+8g %+8g %+8g %+8g -> %+8g %+8g %+8g %+8g %+8g\n",
            names[b], m.t[0], m.t[1], m.t[2], m.rx, m.ry, m.a[0], m.a[1], m.a[2], m.rax, m.ray);
    }
    const int n = nCorners();
    Log("C q0:          ");
    for (int i = 0; i < n; i++)
        Log("%+8g ", car.Corner[i]->q[0]);
    Log("-> ");
    for (int i = 0; i < n; i++)
        Log("%+8g ", car.Corner[i]->q[2]);
    Log("\n");
}

void Car_PrintWheelSpin(void)
{
    const int n = nCorners();
    Log("TireRim rotv: ");
    for (int i = 0; i < n; i++)
        Log("%+12.4f  ", car.TireObj[i].IF.Rim_rotv);
    Log("rad/s\n");
    Log("        rotv: ");
    for (int i = 0; i < n; i++)
        Log("%+12.4f  ", car.TireObj[i].IF.Rim_rotv * RadToDeg);
    Log("deg/s\n");
    Log("Tire slip:    ");
    for (int i = 0; i < n; i++)
        Log("%+12.6f  ", car.TireObj[i].IF.Slp);
    Log("\n");
}
