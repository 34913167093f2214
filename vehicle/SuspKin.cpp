/*
 * Corner kinematics per cycle: runs every axle's kinematics and compliance, turns each corner's
 * ten quantities into the carrier rotation, the angle-rate matrix, the angular velocity per
 * coordinate rate and the inputs of the vehicle equations, integrates the tandem beam of the
 * second rear axle, and later adds the velocities the equations do not contain to the carrier
 * frame.
 *
 * The roll and pitch centres and the corners' compression axes they are built from only feed the
 * centres' quantities (and the model check's rig): in the simulation phase of a test run they are
 * computed while a reader takes one of them. They keep no state the centres use, so a centre
 * computed again after a pause is the same as one computed every cycle. The caster and kingpin
 * values likewise, but they keep their last values while the steering axis does not turn: the
 * inputs of the last turning cycle are kept for them instead (SuspKnC_CalcKinValuesRead).
 *
 * Simulation thread only (the beam's parameters are read by the start thread); the answer of
 * which centres are read is this thread's own.
 */
#include "vehicle/Suspension.h"

#include "numerics/Vec3.h"
#include "core/Shortcuts.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "vehicle/Car.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Vehicle.h"

#include <emmintrin.h>
#include <sleef.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const double Identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

using vec3::mulMV;
using vec3::mulMtV;

/* mulMV written out. */
inline void mulMVUnrolled(const double M[9], const double v[3], double r[3])
{
    const double v0 = v[0], v1 = v[1], v2 = v[2];
    r[0] = M[0] * v0 + M[1] * v1 + M[2] * v2;
    r[1] = M[3] * v0 + M[4] * v1 + M[5] * v2;
    r[2] = M[6] * v0 + M[7] * v1 + M[8] * v2;
}

int nCarWheels(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

/* 1 / (q0 derivative of tz), or 1 when that derivative is exactly 0. */
double invTzGrad(const tSuspCorner& c)
{
    const double d = c.dq[0][SUSP_TZ];
    return d == 0.0 ? 1.0 : 1.0 / d;
}

/* Which centres a reader takes, as of the read check for N wheels, and
 * what each corner forms for them. */
struct CentreReads {
    tDDictReadCheck Check;
    int      N = 0;
    bool     Roll[CAR_NWHEELS / 2] = {};
    bool     Pitch[2] = {};
    bool     Axis[CAR_NWHEELS] = {};     /* a corner's compression axis */
    int      KinVal[CAR_NWHEELS] = {};   /* a corner's caster and kingpin values */
};
CentreReads centreReads;

const int AllKinVals[2] = {1, 1};

const char* const PitchCenterNames[2][5] = {
    {"Car.KinPitchCenter_L.x", "Car.KinPitchCenter_L.z", "Car.KinPitchCenter_L.x_1", "Car.KinPitchCenter_L.y_1",
     "Car.KinPitchCenter_L.z_1"},
    {"Car.KinPitchCenter_R.x", "Car.KinPitchCenter_R.z", "Car.KinPitchCenter_R.x_1", "Car.KinPitchCenter_R.y_1",
     "Car.KinPitchCenter_R.z_1"}};

/* The answer changes only with the generation: a few comparisons a cycle, the names looked up
 * again only after a new mark, entry or reader. */
const CentreReads& readCentres(int n)
{
    CentreReads& r = centreReads;
    if (!DDictReadCheckDue(&r.Check) && r.N == n)
        return r;
    const int nAxles = n / 2;
    for (int a = 0; a < CAR_NWHEELS / 2; a++) {
        r.Roll[a] = a >= nAxles || SuspKnC_RollCenterRead(car.Axle[a]) != 0;
        for (int side = 0; side < 2; side++)
            r.KinVal[2 * a + side] = a >= nAxles || SuspKnC_KinValuesRead(car.Axle[a], side) != 0;
    }
    for (int side = 0; side < 2; side++) {
        r.Pitch[side] = false;
        for (const char* name : PitchCenterNames[side])
            r.Pitch[side] = r.Pitch[side] || DDictIsRead(name) != 0;
    }
    /* a corner's axis serves its axle's roll centre and, on the first two axles, its side's
     * pitch centre */
    for (int i = 0; i < CAR_NWHEELS; i++)
        r.Axis[i] = r.Roll[i / 2] || (i < 4 && n >= 4 && r.Pitch[i & 1]);
    r.N = n;
    return r;
}

void stepBogie(tSuspBogie& b, double dt)
{
    for (int side = 0; side < 2; side++) {
        tSuspCorner& A = *car.Corner[2 + side];
        tSuspCorner& C = *car.Corner[4 + side];
        auto& st = side == 0 ? b.L : b.R;
        const double phi = st.q, phiv = st.qp;
        double stop = 0.0;
        if (std::fabs(phi) > b.roty_max)
            stop = phi > 0.0 ? -10000000.0 * (phi - b.roty_max) - 10000.0 * phiv
                             : -10000000.0 * (phi + b.roty_max) - 10000.0 * phiv;
        const double sp = std::sin(phi), cp = std::cos(phi);
        st.qpp = (A.Trq2C_1[1] + C.Trq2C_1[1] + C.Frc2C_1[2] * b.lever2 * cp
                  - A.Frc2C_1[2] * b.lever1 * cp - b.Damp * phiv + stop) / b.Iyy;
        st.qp += st.qpp * dt;
        st.q += dt * st.qp;
        const double rA = invTzGrad(A), rC = invTzGrad(C);
        A.tot[SUSP_LSPRING] += rA * A.dq[0][SUSP_LSPRING] * b.lever1 * sp;
        A.velTot[SUSP_LDAMP] += rA * A.dq[0][SUSP_LDAMP] * b.lever1 * cp * st.qp;
        C.tot[SUSP_LSPRING] -= rC * C.dq[0][SUSP_LSPRING] * b.lever2 * sp;
        C.velTot[SUSP_LDAMP] -= rC * C.dq[0][SUSP_LDAMP] * b.lever2 * cp * st.qp;
    }
}

/* Both matrices by rows, each entry written once. */
inline void rotMat(int rotOrder, const double sn[3], const double cs[3], double* __restrict R,
                   double* __restrict J)
{
    const double sa = sn[0], sb = sn[1], sg = sn[2];
    const double ka = cs[0], kb = cs[1], kg = cs[2];
    if (rotOrder == 1) {
        /* R = Ry(ry) Rz(rz) Rx(rx) */
        R[0] = kb * kg;
        R[1] = sa * sb - ka * kb * sg;
        R[2] = ka * sb + sa * kb * sg;
        R[3] = sg;
        R[4] = kg * ka;
        R[5] = -kg * sa;
        R[6] = -sb * kg;
        R[7] = sg * sb * ka + kb * sa;
        R[8] = ka * kb - sa * sb * sg;
        J[0] = kb * kg;
        J[1] = 0;
        J[2] = sb;
        J[3] = sg;
        J[4] = 1;
        J[5] = 0;
        J[6] = -sb * kg;
        J[7] = 0;
        J[8] = kb;
    } else {
        /* R = Rz(rz) Rx(rx) Ry(ry) */
        R[0] = kg * kb - sg * sa * sb;
        R[1] = -ka * sg;
        R[2] = kg * sb + sg * sa * kb;
        R[3] = sg * kb + kg * sa * sb;
        R[4] = kg * ka;
        R[5] = sg * sb - kg * sa * kb;
        R[6] = -ka * sb;
        R[7] = sa;
        R[8] = ka * kb;
        J[0] = kg;
        J[1] = -ka * sg;
        J[2] = 0;
        J[3] = sg;
        J[4] = ka * kg;
        J[5] = 0;
        J[6] = 0;
        J[7] = sa;
        J[8] = 1;
    }
}

} // namespace

void SuspCorner_RotMat(int rotOrder, const double sn[3], const double cs[3], double R[9],
                       double J[9])
{
    double r[9], j[9];
    rotMat(rotOrder, sn, cs, r, j);
    std::memcpy(R, r, sizeof r);
    std::memcpy(J, j, sizeof j);
}

namespace {

/* The sines and cosines of the corners' angles rx, ry, rz, up to four corners at once, two
 * angles a call: the vector math library's deterministic sine and cosine without fused
 * multiply-add, the same bits on every x86-64 processor (within 3.5 units in the last place). A
 * corner's results do not depend on the others in its group. */
constexpr int kAngGroup = 4;
void cornerAngles(tSuspCorner* const* cs, int n)
{
    /* unused lanes repeat the last corner */
    alignas(16) double a[3][kAngGroup], sn[3][kAngGroup], co[3][kAngGroup];
    for (int i = 0; i < kAngGroup; i++)
        for (int k = 0; k < 3; k++)
            a[k][i] = cs[std::min(i, n - 1)]->tot[SUSP_RX + k];
    for (int k = 0; k < 3; k++)
        for (int l = 0; l < kAngGroup; l += 2) {
            const Sleef___m128d_2 sc = Sleef_cinz_sincosd2_u35sse2(_mm_load_pd(&a[k][l]));
            _mm_store_pd(&sn[k][l], sc.x);
            _mm_store_pd(&co[k][l], sc.y);
        }
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 3; k++) {
            cs[i]->angSin[k] = sn[k][i];
            cs[i]->angCos[k] = co[k][i];
            cs[i]->angOf[k] = a[k][i];
        }
}

/* Everything of the corner's kinematics but the compression axis and the angles' sines and
 * cosines (cornerAngles before). */
void cornerKin(tSuspCorner* c)
{
    /* shortcut (kept gradients): the gradients of a linear-only axle's corner are its record's
     * constants (linDqOf): what is copied of them is copied once per record (kinDqOf). */
    const bool dqKept = KS_SHORTCUTS && c->linDqOf && c->kinDqOf == c->linDqOf;
    for (int k = 0; k < 3; k++)
        c->eqIn.trans[k] = c->tot[SUSP_TX + k];
    if (!dqKept)
        std::memcpy(c->eqIn.transDq0, &c->dq[0][SUSP_TX], sizeof c->eqIn.transDq0);
    for (double& b : c->eqIn.bias)
        b = 0.0;
    double R[9], J[9];
    rotMat(c->rotOrder, c->angSin, c->angCos, R, J);
    std::memcpy(c->rotRel, R, sizeof R);
    std::memcpy(c->eqIn.rot, R, sizeof R);
    std::memcpy(c->angRateMat, J, sizeof J);

    for (int q = 0; q < SUSP_NCOORD; q++) {
        if (!(c->coordFlags & (1 << q)))
            continue;
        if (!dqKept)
            for (int k = 0; k < 3; k++) {
                c->transDq[q][k] = c->dq[q][SUSP_TX + k];
                c->maggi[q][k] = c->dq[q][SUSP_RX + k];
            }
        mulMVUnrolled(J, c->maggi[q], c->omegaDq[q]);
    }
    /* the equations' omegaDq0 is J times the same rotation per q0 */
    if (c->coordFlags & SUSP_COORD_Q0)
        std::memcpy(c->eqIn.omegaDq0, c->omegaDq[0], sizeof c->eqIn.omegaDq0);
    else
        mulMVUnrolled(J, &c->dq[0][SUSP_RX], c->eqIn.omegaDq0);
    c->kinDqOf = c->linDqOf;
}

/* The instantaneous axis of the compression motion: only the roll and pitch centres use it. With
 * no rotation its direction is zero and its point, which the centres then leave aside, is kept. */
void cornerAxis(tSuspCorner* c)
{
    const double* w = c->omegaDq[0];
    const double* u = c->transDq[0];
    const double w2 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    if (w2 == 0.0) {
        c->axisDir[0] = c->axisDir[1] = c->axisDir[2] = 0.0;
        return;
    }
    const double* B = c->body ? c->body->Tr2Fr0 : Identity;
    double d[3];
    mulMV(B, w, d);
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; k++)
        c->axisDir[k] = d[k] / n;
    const double wu[3] = {(w[1] * u[2] - w[2] * u[1]) / w2, (w[2] * u[0] - w[0] * u[2]) / w2,
                          (w[0] * u[1] - w[1] * u[0]) / w2};
    mulMV(B, wu, c->axisPnt);
    for (int k = 0; k < 3; k++)
        c->axisPnt[k] += c->frame.t_0[k];
}

/* The carrier's velocities relative to its body (outside rates and the steering coordinate's)
 * added to its frame's, body axes rotated to global. */
inline void addRelVel(tSuspCorner* c, const double B[9])
{
    double e[6] = {0, 0, 0, 0, 0, 0};
    if (c->coordFlags & SUSP_COORD_Q2)
        for (int k = 0; k < 6; k++)
            e[k] = c->q[7] * c->dq[2][k];
    const double trans[3] = {c->velExt[0] + e[0], c->velExt[1] + e[1], c->velExt[2] + e[2]};
    const double rates[3] = {c->velExt[3] + e[3], c->velExt[4] + e[4], c->velExt[5] + e[5]};
    double omega[3], add[3];
    mulMV(c->angRateMat, rates, omega);
    tBodyFrame& f = c->frame;
    mulMV(B, trans, add);
    for (int k = 0; k < 3; k++)
        f.v_0[k] += add[k];
    mulMV(B, omega, add);
    for (int k = 0; k < 3; k++)
        f.omega_0[k] += add[k];
}

/* Whether the sum of B's entries is finite, unless B is finiteB, a rotation found finite before
 * for a corner of the same pass: the corners write only their own frames, never a body's. A
 * rotation found finite becomes finiteB. */
inline bool rotFinite(const double B[9], const double*& finiteB)
{
    if (B == finiteB)
        return true;
    double s[2] = {B[8], B[7]};
    for (int k = 0; k < 6; k += 2) {
        s[0] += B[k];
        s[1] += B[k + 1];
    }
    s[0] += B[6];
    if (!std::isfinite(s[0] + s[1]))
        return false;
    finiteB = B;
    return true;
}

/* A carrier that does not move relative to its body (no outside rates, the steering coordinate
 * still or absent: every rear corner, a front one while the wheel is held) would get zeros of
 * either sign added to its velocities. Those change no bit of a velocity that is not -0, as long
 * as the angle-rate matrix and the body's rotation are finite (else the products are NaN): then
 * addRelVel can be left out. The angle-rate matrix holds products of the sines and cosines of
 * the angles cornerAngles took (angOf) and literals: it is finite when those angles are. A sum is
 * finite only when each of its terms is; for the body's rotation the order of the sum does not
 * matter for that, so it is formed in two lanes. */
bool addsOnlyZeros(const tSuspCorner* c, const double B[9], const double*& finiteB)
{
    uint64_t bits = 0;
    for (int k = 0; k < 6; k++)
        bits |= std::bit_cast<uint64_t>(c->velExt[k]);
    if (c->coordFlags & SUSP_COORD_Q2)
        for (int k = 0; k < 6; k++)
            bits |= std::bit_cast<uint64_t>(c->q[7] * c->dq[2][k]);
    const double* a = c->angOf;
    if ((bits << 1) != 0 || !std::isfinite(a[0] + a[1] + a[2]))
        return false;
    if (!rotFinite(B, finiteB))
        return false;
    constexpr uint64_t NegZero = uint64_t {1} << 63;
    const tBodyFrame& f = c->frame;
    for (int k = 0; k < 3; k++)
        if (std::bit_cast<uint64_t>(f.v_0[k]) == NegZero || std::bit_cast<uint64_t>(f.omega_0[k]) == NegZero)
            return false;
    return true;
}

} // namespace

void SuspCorner_CalcKin(tSuspCorner* c)
{
    cornerAngles(&c, 1);
    cornerKin(c);
    cornerAxis(c);
}

namespace {

/* The corner's relative velocities added and its frame's body-axis velocities formed; returns
 * the body rotation known to be finite for the next corner (finiteB or one found now). */
const double* cornerRelVel(tSuspCorner* c, const double* finiteB)
{
    const double* B = c->body ? c->body->Tr2Fr0 : Identity;
    tBodyFrame& f = c->frame;
    const bool steers = (c->coordFlags & SUSP_COORD_Q2) && (std::bit_cast<uint64_t>(c->q[7]) << 1) != 0;
    /* shortcut (still carriers): a carrier that does not move relative to its body
     * (addsOnlyZeros) takes no relative velocities, which would add zeros. */
    if (!KS_SHORTCUTS || steers || !addsOnlyZeros(c, B, finiteB))
        addRelVel(c, B);
    mulMtV(f.Tr2Fr0, f.v_0, f.v_1);
    mulMtV(f.Tr2Fr0, f.omega_0, f.omega_1);
    return finiteB;
}

} // namespace

void SuspCorner_AddRelVel(tSuspCorner* c)
{
    cornerRelVel(c, nullptr);
}

void CarCorner_AddRelVel(void)
{
    const double* finiteB = nullptr;
    for (int i = 0, n = nCarWheels(); i < n; i++)
        finiteB = cornerRelVel(car.Corner[i], finiteB);
}

int CarCorner_CalcKin(double dt)
{
    int rv = 0;
    const int n = nCarWheels();
    const int nAxles = n / 2;
    for (int a = 0; a < nAxles; a++)
        if (SuspKnC_Calc(car.Axle[a], dt) < 0)
            rv = -1;

    if (n >= 6 && car.Axle[2]->Bogie.Active && car.Axle[2]->Bogie.Iyy > 0.0 && Car.SimPhase == SP_Sim
        && AppStartInfo.ModelCheck == 0)
        stepBogie(car.Axle[2]->Bogie, dt);

    /* outside the simulation phase (start conditions), in a model check and while the test rig,
     * which reads the centres' fields directly, runs its variations: every centre */
    const bool all = Car.SimPhase != SP_Sim || AppStartInfo.ModelCheck != 0 || SimCore.ModelCheckInf != nullptr
                     || Vehicle.RigMode != 0;
    const CentreReads* reads = all || n <= 1 ? nullptr : &readCentres(n);
    for (int i = 0; i < n; i += kAngGroup)
        cornerAngles(&car.Corner[i], std::min(kAngGroup, n - i));
    for (int i = 0; i < n; i++) {
        cornerKin(car.Corner[i]);
        if (!reads || reads->Axis[i])
            cornerAxis(car.Corner[i]);
    }
    if (n > 1) {
        for (int a = 0; a < nAxles; a++) {
            /* an axle without steering coordinate has no steering axis that turns, and nothing is
             * put off for it either: no caster and kingpin values to form */
            const tSuspAxle& x = *car.Axle[a];
            const bool kinVals = ((x.Main.coordFlags | x.Opp.coordFlags) & SUSP_COORD_Q2) || x.Main.kinValPending
                                 || x.Opp.kinValPending;
            if (kinVals)
                SuspKnC_CalcKinValuesRead(car.Axle[a], car.ContactFr, reads ? &reads->KinVal[2 * a] : AllKinVals);
            if (!reads || reads->Roll[a])
                SuspKnC_CalcRollCenter(car.Axle[a], car.ContactFr_ez);
        }
    }
    if (n >= 4) {
        double out[8];
        tCarPitchCenter* pc[2] = {&car.KinPitchCenter_L, &car.KinPitchCenter_R};
        for (int side = 0; side < 2; side++) {
            if (reads && !reads->Pitch[side])
                continue;
            SuspKnC_CalcPitchCenter(car.Corner[side], car.Corner[2 + side], out, car.ContactFr_ez);
            pc[side]->x_1 = out[3];
            pc[side]->y_1 = out[4];
            pc[side]->z_1 = out[5];
            pc[side]->x = out[6];
            pc[side]->z = out[7];
        }
    }
    return rv;
}

int CarSusp_ReadBogie(tInfo* inf)
{
    if (Vehicle_nAxle == 0)
        return 0;
    tSuspBogie& b = car.AxleR2.Bogie;
    b.Active = iGetIntDef(inf, "AxleR2.Bogie.Active", 0);
    b.roty_max = iGetDoubleDef(inf, "AxleR2.Bogie.roty_max", 30.0) * 0.017453292;
    b.Iyy = iGetDoubleDef(inf, "AxleR2.Bogie.Iyy", 400.0);
    b.Damp = iGetDoubleDef(inf, "AxleR2.Bogie.Damp", 100.0);
    const double ratio = iGetDoubleDef(inf, "AxleR2.Bogie.LenRatio", 0.5);
    const double d = car.AxleR.Main.carrierPos[0] - car.AxleR2.Main.carrierPos[0];
    b.lever1 = ratio * d;
    b.lever2 = d - b.lever1;
    return 0;
}
