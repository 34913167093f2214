/*
 * Corner forces and generalized forces: what acts on each wheel carrier (external loads, tires,
 * wheel gyroscopics, brake and drive-line reactions, bearing friction) summed in carrier, body
 * and, on request, wheel axes; the force elements and carrier loads projected onto the
 * suspension coordinates; the axle load.
 *
 * Simulation thread only. "AxleFrc" carries over to the next cycle's bearing friction. Values
 * that only quantities read are formed while a reader takes them (readQuants).
 */
#include "vehicle/Suspension.h"

#include "numerics/Vec3.h"
#include "core/SimCore.h"
#include "quantities/DDict.h"
#include "vehicle/Car.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/Vehicle.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

using vec3::mulMV;
using vec3::mulMtV;
using vec3::dot;

int nCarWheels(void)
{
    const int n = Vehicle.nWheels;
    return n < 0 ? 0 : n > CAR_NWHEELS ? CAR_NWHEELS : n;
}

bool hasTwin(int i)
{
    return ((i == 2 || i == 3) && car.TwinTiresOn[0]) || ((i == 4 || i == 5) && car.TwinTiresOn[1]);
}

double wheelSpeed(int i)
{
    return car.Tire[i] ? car.Tire[i]->Rim_rotv : 0.0;
}

/* No external load in global, carrier or wheel-carrier axes, every component +0: the common
 * case, where nothing writes them. */
bool noCarrierLoads(const tSuspCorner* c)
{
    uint64_t bits = 0;
    for (const double* v : {c->Frc2CExt_0, c->Frc2CExt_1, c->Trq2CExt_1, c->Frc2CExt_2, c->Trq2CExt_2})
        for (int k = 0; k < 3; k++)
            bits |= std::bit_cast<uint64_t>(v[k]);
    return bits == 0;
}

/* Whether v and the rotation R are finite: a sum is finite only when each of its terms is (one
 * that overflows only sends us the long way). */
bool finiteWith(const double v[3], const double R[9])
{
    double s = v[0] + v[1] + v[2];
    for (int i = 0; i < 9; i++)
        s += R[i];
    return std::isfinite(s);
}

/* The corner loads in wheel-carrier axes, each external load rotated in. */
void sumLoads(tSuspCorner* c, const double* Q, const double* R)
{
    double a[3], b[3];
    mulMtV(Q, c->Frc2CExt_1, a);
    mulMtV(R, c->Frc2CExt_0, b);
    for (int k = 0; k < 3; k++)
        c->Frc2C_2[k] = c->Frc2CExt_2[k] + c->tire.FrcC[k] + a[k] + b[k];
    mulMtV(Q, c->Trq2CExt_1, a);
    for (int k = 0; k < 3; k++)
        c->Trq2C_2[k] = c->Trq2CExt_2[k] + c->tire.TrqC[k] + a[k] + c->TrqGyro_2[k];
}

/* Brake, drive-line and bearing torques and the twin tire added, then both in the carrier's
 * reference axes. */
inline void finishLoads(tSuspCorner* c, int twin, const double* Q)
{
    c->Trq2C_2[1] += c->trqB2WC + c->trqDL2WC - c->bearing.trq;
    if (twin)
        for (int k = 0; k < 3; k++) {
            c->Frc2C_2[k] += c->tireTwin.FrcC[k];
            c->Trq2C_2[k] += c->tireTwin.TrqC[k];
        }
    mulMV(Q, c->Frc2C_2, c->Frc2C_1);
    mulMV(Q, c->Trq2C_2, c->Trq2C_1);
}

void fullLoads(tSuspCorner* c, int twin, const double* Q, const double* R)
{
    sumLoads(c, Q, R);
    finishLoads(c, twin, Q);
}

/* The carrier's inertia about the coordinate: rotation w and translation t per unit of it. */
double genInert(const tMassBody& b, const double w[3], const double t[3])
{
    double Jw[3];
    for (int i = 0; i < 3; i++)
        Jw[i] = b.I[i][0] * w[0] + b.I[i][1] * w[1] + b.I[i][2] * w[2];
    return dot(w, Jw) + b.mass * dot(t, t);
}

/* Off the diagonal only zeros, and a positive mass: the usual carrier. */
bool diagonalInertia(const tMassBody& b)
{
    uint64_t bits = 0;
    for (double v : {b.I[0][1], b.I[0][2], b.I[1][0], b.I[1][2], b.I[2][0], b.I[2][1]})
        bits |= std::bit_cast<uint64_t>(v);
    return (bits << 1) == 0 && b.mass > 0.0;
}

/* genInert of a diagonal inertia. The products left out are zeros; they could only change the
 * sign of a zero rotational part, and the mass part added last (+0 or positive) takes that sign
 * away. A rotation that is not finite (its products would be NaN) makes this sum not finite too:
 * then the full one. */
double genInertDiag(const tMassBody& b, const double w[3], const double t[3])
{
    const double Jw[3] = {b.I[0][0] * w[0], b.I[1][1] * w[1], b.I[2][2] * w[2]};
    const double r = dot(w, Jw) + b.mass * dot(t, t);
    return std::isfinite(r) ? r : genInert(b, w, t);
}

/* The generalized inertias of q0 and q1 feed only their quantities (that of q2 also the
 * steering). In the simulation phase
 * of a test run, outside a model check, the rig's variations and the cycle's tire report, they
 * are formed while a reader takes them. They keep no state: one formed again after a pause is
 * the one every cycle would have given. The answer changes only with the dictionary's read
 * generation. */
struct QuantReads {
    tDDictReadCheck Check;
    bool     Inert[CAR_NWHEELS][2] = {};
};
QuantReads quantReads;

const QuantReads* readQuants(int n)
{
    if (Car.SimPhase != SP_Sim || AppStartInfo.ModelCheck != 0 || SimCore.ModelCheckInf != nullptr
        || Vehicle.RigMode != 0 || SimCore.LogVerbose > 2)
        return nullptr;
    QuantReads& r = quantReads;
    if (!DDictReadCheckDue(&r.Check))
        return &r;
    for (int i = 0; i < n; i++) {
        r.Inert[i][0] = SuspCorner_QuantRead(i, SUSP_READ_GENINERT0) != 0;
        r.Inert[i][1] = SuspCorner_QuantRead(i, SUSP_READ_GENINERT1) != 0;
    }
    return &r;
}

/* Coordinate q's generalized forces and, where inert, its inertia; one copy per coordinate, so
 * that the tests of q fold away. */
template <int q>
inline void coordGen(tSuspCorner* c, tSuspFrcChar* const elem[4], bool diag, bool inert)
{
    if (!(c->coordFlags & (1 << q))) {
        c->GenInert[q] = 0.0;
        c->GenFrc[q] = 0.0;
        for (int e = 0; e < 4; e++)
            elem[e]->genFrc[q] = 0.0;
        return;
    }
    const double* t = c->transDq[q];
    const double* w = c->omegaDq[q];
    if (inert)
        c->GenInert[q] = diag ? genInertDiag(c->carrier, w, t) : genInert(c->carrier, w, t);
    double sum = 0.0;
    for (int e = 0; e < 4; e++) {
        elem[e]->genFrc[q] = elem[e]->frcTot * c->dq[q][SUSP_LSPRING + e];
        sum += elem[e]->genFrc[q];
    }
    c->GenFrc[q] = sum;
    if constexpr (q == 1) {
        c->GenFrc[1] += dot(t, c->Frc2C_1) + dot(w, c->Trq2C_1);
    } else if constexpr (q == 2) {
        const double* g = c->body ? c->body->g_1 : nullptr;
        c->GenFrc[2] += (g ? c->carrier.mass * dot(g, t) : 0.0) + dot(t, c->Frc2C_1) + dot(w, c->Trq2C_1);
    }
}

/* The generalized forces of the corner; the inertias of q0 and q1 only where inert[q]. */
void frcElemGen(tSuspCorner* c, const bool inert[2])
{
    tSuspFrcChar* const elem[4] = {&c->spring, &c->damp, &c->buf, &c->stabi};
    /* the inertia's form only where an inertia is formed: not on a corner without steering
     * coordinate while nobody reads the other two */
    const int f = c->coordFlags;
    const bool inertAny = (f & SUSP_COORD_Q2) || (inert[0] && (f & SUSP_COORD_Q0))
                          || (inert[1] && (f & SUSP_COORD_Q1));
    const bool diag = inertAny && diagonalInertia(c->carrier);
    coordGen<0>(c, elem, diag, inert[0]);
    coordGen<1>(c, elem, diag, inert[1]);
    coordGen<2>(c, elem, diag, true);
    /* the secondary spring acts on the wheel travel, q0 only */
    c->secSpring.genFrc[0] = c->secSpringOn ? -c->secSpring.frcTot * c->dq[0][SUSP_TZ]
                                            : c->knc.FrcSecSpring;
    c->GenFrc[0] += c->secSpring.genFrc[0];
}

} // namespace

void SuspCorner_CalcGenFrcBody(tSuspCorner* c, int twin, double w)
{
    const double* R = c->frame.Tr2Fr0;
    const double* Q = c->rotRel;
    const double* Om = c->frame.omega_1;
    double I = c->wheel.I[1][1];
    if (twin)
        I += c->wheelTwin.I[1][1];
    c->TrqGyro_2[0] = Om[2] * I * w;
    c->TrqGyro_2[2] = -Om[0] * I * w;

    /* Without external loads their rotated terms are zeros of either sign, and the sums they
     * join are never -0 (the +0 load comes first): skipping them changes no bit. A rotation that
     * is not finite would make them NaN: the carrier's rotation Q shows in the image below, the
     * frame's R is asked along with it, and the sums are then formed again in full. */
    const bool plain = noCarrierLoads(c);
    if (plain) {
        for (int k = 0; k < 3; k++)
            c->Frc2C_2[k] = c->Frc2CExt_2[k] + c->tire.FrcC[k];
        for (int k = 0; k < 3; k++)
            c->Trq2C_2[k] = c->Trq2CExt_2[k] + c->tire.TrqC[k] + c->TrqGyro_2[k];
    } else {
        sumLoads(c, Q, R);
    }
    finishLoads(c, twin, Q);
    if (plain && !finiteWith(c->Frc2C_1, R)) [[unlikely]]
        fullLoads(c, twin, Q, R);
    double a[3];
    if (c->frcFrame == 1) {
        const double* W = twin ? c->tireTwin.Tr_W2Fr0 : c->tire.Tr_W2Fr0;
        mulMV(R, c->Frc2C_2, a);
        mulMtV(W, a, c->Frc2C_W);
        mulMV(R, c->Trq2C_2, a);
        mulMtV(W, a, c->Trq2C_W);
    }
}

void SuspCorner_CalcFrcElemGen(tSuspCorner* c)
{
    const bool all[2] = {true, true};
    frcElemGen(c, all);
}

int CarCorner_CalcGenFrc(void)
{
    const int n = nCarWheels();
    const QuantReads* reads = readQuants(n);
    static const bool all[2] = {true, true};
    /* each corner's bearing, loads and generalized forces take only that corner's values: one
     * pass per corner */
    for (int i = 0; i < n; i++) {
        tSuspCorner* c = car.Corner[i];
        const double w = wheelSpeed(i);
        if (c->bearing.On)
            WhlBearing_Calc(&c->bearing, c->AxleFrc, w);
        SuspCorner_CalcGenFrcBody(c, hasTwin(i) ? 1 : 0, w);
        frcElemGen(c, reads ? reads->Inert[i] : all);
    }
    for (int i = 0; i < n; i += 2) {
        tSuspCorner* L = car.Corner[i];
        tSuspCorner* R = i + 1 < n ? car.Corner[i + 1] : nullptr;
        if (R) {
            const double fromR = R->GenFrc[1], fromL = L->GenFrc[1];
            L->GenFrc[0] += fromR;
            R->GenFrc[0] += fromL;
        }
        for (tSuspCorner* c : {L, R})
            if (c) {
                const double d = c->dq[0][SUSP_TZ];
                c->AxleFrc = d == 0.0 ? c->GenFrc[0] : c->GenFrc[0] / d;
            }
    }
    if (PowerBalance_Forms())
        for (int i = 0; i < n && i < POWER_NWHEELS; i++) {
            const tSuspCorner* c = car.Corner[i];
            tPowerSusp& p = PowerDelta.Susp.Whl[i];
            p.Spring = -c->spring.frc * c->vel[SUSP_LSPRING];
            p.Damper = -c->damp.frc * c->vel[SUSP_LDAMP];
            p.Buffer = -c->buf.frc * c->vel[SUSP_LBUF];
            p.Stabi = -c->stabi.frc * c->vel[SUSP_LSTABI];
            p.Total = p.Spring + p.Damper + p.Buffer + p.Stabi;
        }
    return 0;
}
