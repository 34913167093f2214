/*
 * Kane's equations for body groups, the wheel carriers and mounted bodies hanging on them. A
 * body whose reference point moves with the twists (V_k, W_k) of the rows k it depends on (the
 * partial velocity of the point and the partial angular velocity) and which has, about that
 * point, the mass m, first moment S and inertia J0 (Fr0 axes) adds
 *   A[k][l] += m V_k.V_l + V_k.(W_l x S) + V_l.(W_k x S) + W_k.J0 W_l
 * and B[k] += V_k.F + W_k.M for the resultant F and the moment M about the point, applied minus
 * inertial. A point at r from a group's origin has the twist (V_k + W_k x r, W_k) of row k.
 * The Fr0 translations (rows 0..2) never couple with each other and e_psi is the Fr0 z axis, so
 * A[1][0], A[2][0], A[2][1] and A[5][2] are zero by structure and never added to.
 */
#include "vehicle/generated/KaneAsm.h"

#include "numerics/Vec3.h"
#include "base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

/* Where an output record is marked __restrict no caller passes one that overlaps an input. */

/* The solver's loops, whose row count is known when compiled, unroll in full under GCC (the
 * release build, whose instruction counts are measured): without it the solve of the four-corner
 * cars costs 1 300 instructions a cycle more. Other compilers decide themselves. */
#if defined(__GNUC__) && !defined(__clang__)
#define KANE_UNROLL _Pragma("GCC unroll 32")
#else
#define KANE_UNROLL
#endif

namespace {

/* Two lanes, each one IEEE operation: a lane's value is that of its scalar expression to the
 * bit. The carrier's kinematics and its sums on the car body come in pairs of the same shape
 * (the same products and sums in the same order, other operands), which one packed operation
 * forms at once where SSE2 would take two scalar ones and, the operands being reused, a copy
 * for each. */
typedef double tPair __attribute__((vector_size(16)));

inline tPair both(double x)
{
    return tPair{x, x};
}

inline tPair pairAt(const double* p)
{
    tPair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storePair(double* p, tPair v)
{
    std::memcpy(p, &v, sizeof v);
}

/* The body's mass on the translations' diagonal and its translational load on their rows. */
inline void addTranslations(tKaneSys* sys, int nT, double m, const double* Ft)
{
    for (int k = 0; k < nT; k++) {
        sys->A[k][k] += m;
        sys->B[k] += Ft[k];
    }
}

using vec3::cross;
using vec3::dot;
using vec3::mulMV;
using vec3::mulMM;

/* Q I Q^T for an inertia I given in the axes that Q turns into Fr0. */
KANE_AVX2_CLONES
void rotInertia(const double Q[9], const double I[9], double out[9])
{
    double QI[9];
    mulMM(Q, I, QI);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[3 * i + j] =
                QI[3 * i] * Q[3 * j] + QI[3 * i + 1] * Q[3 * j + 1] + QI[3 * i + 2] * Q[3 * j + 2];
}

/* a x r + w x (w x r) */
void pointAcc(const double a[3], const double w[3], const double r[3], double out[3])
{
    double t[3], u[3];
    cross(a, r, t);
    cross(w, r, u);
    cross(w, u, out);
    for (int i = 0; i < 3; i++)
        out[i] += t[i];
}

/* The twists of a body's reference point, one per row it moves with, rows ascending. */
struct tTwists {
    int    n = 0;
    int    nTrans = 0;     /* leading twists that are the Fr0 translations, rows 0..2 */
    int    nGroup = 0;     /* leading twists that are the group's own, row k for twist k */
    int    row[KANE_TWIST_NMAX];
    double V[KANE_TWIST_NMAX][3];
    double W[KANE_TWIST_NMAX][3];
};

/* The group's twists carried to its point at r from the origin. The translations are the
 * same at every point and addBody takes them as (e_k, 0) without reading them. */
void groupTwists(const tKaneGroup& g, const double r[3], tTwists* tw)
{
    /* rows 0..2 of every group with rows are Fr1's translations: V_k = e_k, W_k = 0 */
    tw->nTrans = g.n >= 3 ? 3 : 0;
    for (int k = 0; k < tw->nTrans; k++)
        tw->row[k] = k;
    for (int k = tw->nTrans; k < g.n; k++) {
        double wr[3];
        cross(g.W[k], r, wr);
        tw->row[k] = k;
        for (int i = 0; i < 3; i++) {
            tw->V[k][i] = g.V[k][i] + wr[i];
            tw->W[k][i] = g.W[k][i];
        }
    }
    tw->n = tw->nGroup = g.n;
}

void addTwist(tTwists* tw, int row, const double V[3], const double W[3])
{
    const int k = tw->n++;
    tw->row[k] = row;
    for (int i = 0; i < 3; i++) {
        tw->V[k][i] = V[i];
        tw->W[k][i] = W[i];
    }
}

/* A body with mass m, first moment S and inertia J0 about its reference point, and the
 * resultant Ft and moment Mt about that point (applied minus inertial), into A and B.
 * A translation twist (e_k, 0) reduces the terms to m on the diagonal, m V_k[l] + (W_k x S)[l]
 * against a rotating twist k and Ft[k] on the right side: the products with its zeros add
 * nothing but zeros, so the sums are the same to the bit, at a third of the work.
 * NG > 0 is the count of the group's own twists (row k for twist k, the three translations
 * first) and NX that of the body's further twists, both known when compiled: the loops unroll,
 * the terms and their order stay those of the run-time counts (NG = 0). */
template <int NG, int NX>
void addBodyRows(tKaneSys* __restrict sys, const tTwists& tw, double m, const double S[3],
                 const double J0[9], const double Ft[3], const double Mt[3])
{
    const int n = NG > 0 ? NG + NX : tw.n;
    const int nT = NG > 0 ? 3 : tw.nTrans;
    auto row = [&](int k) { return k < NG ? k : tw.row[k]; };
    double P[KANE_TWIST_NMAX][3], JW[KANE_TWIST_NMAX][3];
    for (int k = nT; k < n; k++) {
        cross(tw.W[k], S, P[k]);
        mulMV(J0, tw.W[k], JW[k]);
    }
    addTranslations(sys, nT, m, Ft);
    for (int k = nT; k < n; k++) {
        const int rk = row(k);
        for (int l = 0; l < nT; l++)
            if (rk != 5 || l != 2)
                sys->A[rk][l] += m * tw.V[k][l] + P[k][l];
        for (int l = nT; l <= k; l++) {
            const int rl = row(l);
            /* with the three translations first, rk and rl are both rotating rows */
            if (NG == 0 && ((rk < 3 && rk != rl) || (rk == 5 && rl == 2)))
                continue;
            sys->A[rk][rl] += m * dot(tw.V[k], tw.V[l]) + dot(tw.V[k], P[l])
                + dot(tw.V[l], P[k]) + dot(tw.W[k], JW[l]);
        }
        sys->B[rk] += dot(tw.V[k], Ft) + dot(tw.W[k], Mt);
    }
}

/* The car's bodies: the rigid and the flexible frame's groups (6, 8 rows) with no further twist,
 * their carriers with one and their mounted bodies with five; any other count takes the
 * run-time loops. */
void addBody(tKaneSys* sys, const tTwists& tw, double m, const double S[3], const double J0[9],
             const double Ft[3], const double Mt[3])
{
    const int nx = tw.n - tw.nGroup;
    if (tw.nTrans == 3 && nx < 8) {
        switch (tw.nGroup * 8 + nx) {
        case 6 * 8 + 0: return addBodyRows<6, 0>(sys, tw, m, S, J0, Ft, Mt);
        case 6 * 8 + 1: return addBodyRows<6, 1>(sys, tw, m, S, J0, Ft, Mt);
        case 6 * 8 + 5: return addBodyRows<6, 5>(sys, tw, m, S, J0, Ft, Mt);
        case 8 * 8 + 0: return addBodyRows<8, 0>(sys, tw, m, S, J0, Ft, Mt);
        case 8 * 8 + 1: return addBodyRows<8, 1>(sys, tw, m, S, J0, Ft, Mt);
        case 8 * 8 + 5: return addBodyRows<8, 5>(sys, tw, m, S, J0, Ft, Mt);
        default: break;
        }
    }
    addBodyRows<0, 0>(sys, tw, m, S, J0, Ft, Mt);
}

/* A carrier about its centre of mass (S = 0) on a group of NG rows, its own row last: the terms
 * of W x S are left out. */
template <int NG>
void addCarrierRows(tKaneSys* __restrict sys, const tKaneGroup& g, const double r[3],
                    const double Vc[3], const double Wc[3], int ownRow, double m,
                    const double J0[9], const double Ft[3], const double Mt[3])
{
    constexpr int n = NG + 1, nT = 3;
    auto row = [&](int k) { return k < NG ? k : ownRow; };
    /* the twists as groupTwists and addTwist give them, the translations not read */
    double V[n][3];
    const double* W[n];
    for (int k = nT; k < NG; k++) {
        double wr[3];
        cross(g.W[k], r, wr);
        for (int i = 0; i < 3; i++)
            V[k][i] = g.V[k][i] + wr[i];
        W[k] = g.W[k];
    }
    for (int i = 0; i < 3; i++)
        V[NG][i] = Vc[i];
    W[NG] = Wc;

    double JW[n][3], X[n][3], E[n][n];
    for (int k = nT; k < n; k++)
        mulMV(J0, W[k], JW[k]);
    for (int k = nT; k < n; k++) {
        for (int l = 0; l < nT; l++) {
            X[k][l] = m * V[k][l];
        }
        for (int l = nT; l <= k; l++) {
            E[k][l] = m * dot(V[k], V[l]) + dot(W[k], JW[l]);
        }
    }

    addTranslations(sys, nT, m, Ft);
    for (int k = nT; k < n; k++) {
        const int rk = row(k);
        for (int l = 0; l < nT; l++)
            if (rk != 5 || l != 2)
                sys->A[rk][l] += X[k][l];
        for (int l = nT; l <= k; l++)
            sys->A[rk][row(l)] += E[k][l];
        sys->B[rk] += dot(V[k], Ft) + dot(W[k], Mt);
    }
}

/* A carrier at r from group g's origin with its own twist (Vc, Wc) on ownRow, about its centre
 * of mass: the car's groups of 6 and 8 rows without the terms of S, others in full. */
void addCarrierBody(tKaneSys* sys, const tKaneGroup& g, const double r[3], const double Vc[3],
                    const double Wc[3], int ownRow, double m, const double J0[9],
                    const double Ft[3], const double Mt[3])
{
    if (g.n == 6)
        return addCarrierRows<6>(sys, g, r, Vc, Wc, ownRow, m, J0, Ft, Mt);
    if (g.n == 8)
        return addCarrierRows<8>(sys, g, r, Vc, Wc, ownRow, m, J0, Ft, Mt);
    tTwists tw;
    groupTwists(g, r, &tw);
    addTwist(&tw, ownRow, Vc, Wc);
    const double zero[3] = {0.0, 0.0, 0.0};
    addBody(sys, tw, m, zero, J0, Ft, Mt);
}

/* Applied minus inertial about the reference point of a body with mass m, first moment S,
 * inertia J0 and weight W (along Fr0 z, its moment sW x e_z from the weighted first moment sW),
 * whose point has the velocity-product acceleration a0 and which turns with omega at the
 * velocity-product angular acceleration al0. */
void netLoad(double m, const double S[3], const double J0[9], double W, const double sW[3],
             const double a0[3], const double al0[3], const double omega[3], const double F[3],
             const double M[3], double Ft[3], double Mt[3])
{
    double aS[3], Sa[3], Ja[3], Jw[3], wJw[3];
    pointAcc(al0, omega, S, aS);
    cross(S, a0, Sa);
    mulMV(J0, al0, Ja);
    mulMV(J0, omega, Jw);
    cross(omega, Jw, wJw);
    Ft[0] = F[0] - m * a0[0] - aS[0];
    Ft[1] = F[1] - m * a0[1] - aS[1];
    Ft[2] = F[2] + W - m * a0[2] - aS[2];
    Mt[0] = M[0] + sW[1] - Sa[0] - Ja[0] - wJw[0];
    Mt[1] = M[1] - sW[0] - Sa[1] - Ja[1] - wJw[1];
    Mt[2] = M[2] - Sa[2] - Ja[2] - wJw[2];
}

/* netLoad for a body about its centre of mass: S = 0 and sW = 0, so their terms are left out. */
void netLoadAtCentre(double m, const double J0[9], double W, const double a0[3],
                     const double al0[3], const double omega[3], const double F[3],
                     const double M[3], double Ft[3], double Mt[3])
{
    double Ja[3], Jw[3], wJw[3];
    mulMV(J0, al0, Ja);
    mulMV(J0, omega, Jw);
    cross(omega, Jw, wJw);
    Ft[0] = F[0] - m * a0[0];
    Ft[1] = F[1] - m * a0[1];
    Ft[2] = F[2] + W - m * a0[2];
    for (int i = 0; i < 3; i++)
        Mt[i] = M[i] - Ja[i] - wJw[i];
}

void addLoad(const double* Frc0, const double* r, const double* Trq0, double F[3], double M[3])
{
    if (Frc0) {
        for (int i = 0; i < 3; i++)
            F[i] += Frc0[i];
        if (r) {
            double m[3];
            cross(r, Frc0, m);
            for (int i = 0; i < 3; i++)
                M[i] += m[i];
        }
    }
    if (Trq0)
        for (int i = 0; i < 3; i++)
            M[i] += Trq0[i];
}

} // namespace

void Kane_RotZYX(const double r[3], double R[9])
{
    double sp, cp, st, ct, ss, cs;
    detmath::sincos(r[0], &sp, &cp);
    detmath::sincos(r[1], &st, &ct);
    detmath::sincos(r[2], &ss, &cs);
    kanefr1::rotZYX(sp, cp, st, ct, ss, cs, R);
}

void Kane_Fr1Kin(const double r[3], const double rv[3], tKaneFr1* __restrict fr)
{
    double ss, cs;
    detmath::sincos(r[2], &ss, &cs);
    kanefr1::fr1Kin(r, rv, ss, cs, fr);
}

void Kane_Fr1KinKept(const double r[3], const double rv[3], const double yaw[3],
                     tKaneFr1* __restrict fr)
{
    double ss, cs;
    Kane_SinCosFrom(yaw, r[2], &ss, &cs);
    kanefr1::fr1Kin(r, rv, ss, cs, fr);
}

void Kane_Fr1Group(const tKaneFr1& fr, const double t0[3], const double v0[3],
                   tKaneGroup* __restrict g)
{
    kanefr1::fr1GroupLayout(g);
    kanefr1::fr1GroupMotion(fr, t0, v0, g);
}

/*
 * One hinge: the axis n, column `axis` of R_a, is fixed in both bodies. About the joint the rows
 * of a move it as a point of a and the new row only turns the body, so its origin has the
 * velocity-product acceleration of that point and the body that of a plus rate (omega_a x n).
 */
void Kane_AxisGroup(const tKaneGroup& a, const double J[3], int axis, double angle, double rate,
                    tKaneGroup* __restrict g)
{
    double s, c;
    detmath::sincos(angle, &s, &c);
    const double* RA = a.R;
    const int i1 = (axis + 1) % 3, i2 = (axis + 2) % 3;   /* the turned pair, right-handed */
    double nA[3];
    for (int i = 0; i < 3; i++) {
        const double e1 = RA[3 * i + i1], e2 = RA[3 * i + i2];
        nA[i] = RA[3 * i + axis];
        g->R[3 * i + axis] = nA[i];
        g->R[3 * i + i1] = c * e1 + s * e2;
        g->R[3 * i + i2] = c * e2 - s * e1;
    }
    const double Jl[3] = {J[0] - a.base[0], J[1] - a.base[1], J[2] - a.base[2]};
    double rJ[3];   /* the joint point from a's origin */
    mulMV(RA, Jl, rJ);

    g->n = a.n + 1;
    for (int k = 0; k < a.n; k++) {
        double wr[3];
        cross(a.W[k], rJ, wr);
        for (int i = 0; i < 3; i++) {
            g->V[k][i] = a.V[k][i] + wr[i];
            g->W[k][i] = a.W[k][i];
        }
    }
    double wn[3], wr[3], aJ[3];
    cross(a.omega, nA, wn);
    cross(a.omega, rJ, wr);
    pointAcc(a.alpha0, a.omega, rJ, aJ);
    for (int i = 0; i < 3; i++) {
        g->V[a.n][i] = 0.0;
        g->W[a.n][i] = nA[i];
        g->base[i] = 0.0;
        g->omega[i] = a.omega[i] + rate * nA[i];
        g->alpha0[i] = a.alpha0[i] + rate * wn[i];
        g->a0[i] = a.a0[i] + aJ[i];
        g->t[i] = a.t[i] + rJ[i];
        g->v[i] = a.v[i] + wr[i];
    }
}

/*
 * The rear half: two hinges at the joint point, bx about a's x axis, then by about the turned y
 * axis, so R_B = R_A Rx(bx) Ry(by); its points are given in design coordinates from J.
 */
void Kane_JointGroup(const tKaneGroup& a, const double J[3], double bx, double by, double bvx,
                     double bvy, tKaneGroup* __restrict g, tBodyFrame* __restrict frame,
                     double* __restrict origin)
{
    tKaneGroup gx;
    Kane_AxisGroup(a, J, 0, bx, bvx, &gx);
    const double at[3] = {0.0, 0.0, 0.0};
    Kane_AxisGroup(gx, at, 1, by, bvy, g);
    for (int i = 0; i < 3; i++)
        g->base[i] = J[i];

    /* the half's frame: its origin, design coordinates 0, at -R_B J from the joint */
    double RJ[3], wo[3];
    mulMV(g->R, J, RJ);
    for (int i = 0; i < 3; i++)
        origin[i] = -RJ[i];
    cross(g->omega, origin, wo);
    for (int i = 0; i < 3; i++) {
        frame->t_0[i] = g->t[i] + origin[i];
        frame->v_0[i] = g->v[i] + wo[i];
        frame->omega_0[i] = g->omega[i];
    }
    for (int i = 0; i < 9; i++)
        frame->Tr2Fr0[i] = g->R[i];
}

void Kane_GroupPointKin(const tKaneGroup& g, const double pos[3], double* __restrict r,
                        double* __restrict t, double* __restrict v)
{
    const double P[3] = {pos[0] - g.base[0], pos[1] - g.base[1], pos[2] - g.base[2]};
    mulMV(g.R, P, r);
    double wr[3];
    cross(g.omega, r, wr);
    for (int i = 0; i < 3; i++) {
        t[i] = g.t[i] + r[i];
        v[i] = g.v[i] + wr[i];
    }
}

namespace {

/* FixedN > 0: the row count known when compiled (the loops unroll), as in solveRows. */
template <int FixedN>
void beginRows(tKaneSys* sys, int count)
{
    const int n = FixedN > 0 ? FixedN : std::min(count, int(KANE_NMAX));
    for (int i = 0; i < n; i++) {
        for (int j = 0; j <= i; j++)
            sys->A[i][j] = 0.0;
        sys->B[i] = 0.0;
    }
}

/* FixedN > 0: the row count known when compiled, as in beginRows. */
template <int FixedN>
void storeRows(const tKaneSys* __restrict sys, double* __restrict A, int ld,
               double* __restrict B)
{
    const int n = FixedN > 0 ? FixedN : std::min(sys->n, int(KANE_NMAX));
    /* a row's lower part is contiguous in both: copied whole, in wide moves where its length
     * is known when compiled */
    for (int i = 0; i < n; i++)
        std::memcpy(A + ld * i, sys->A[i], sizeof(double) * (i + 1));
    std::memcpy(B, sys->B, sizeof(double) * n);
}

} // namespace

void Kane_Begin(tKaneSys* sys, int n)
{
    sys->n = n;
    switch (n) {
    case 10: return beginRows<10>(sys, n);
    case 12: return beginRows<12>(sys, n);
    case 15: return beginRows<15>(sys, n);
    default: return beginRows<0>(sys, n);
    }
}

void Kane_RigidBegin(tKaneRigid* rig)
{
    *rig = tKaneRigid{};
}

void Kane_RigidAdd(tKaneRigid* rig, const tMassBody* body, const double pos[3])
{
    const double m = body->mass;
    const double pp = dot(pos, pos);
    rig->m += m;
    for (int i = 0; i < 3; i++) {
        rig->s[i] += m * pos[i];
        rig->sW[i] += body->weight * pos[i];
        for (int j = 0; j < 3; j++)
            rig->J[3 * i + j] += body->I[i][j] + m * ((i == j ? pp : 0.0) - pos[i] * pos[j]);
    }
    rig->W += body->weight;
}

void Kane_RigidAddAtOrigin(tKaneRigid* rig, const tMassBody* body, const double pos[3])
{
    rig->m += body->mass;
    for (int i = 0; i < 3; i++) {
        rig->sW[i] += body->weight * pos[i];
        for (int j = 0; j < 3; j++)
            rig->J[3 * i + j] += body->I[i][j];
    }
    rig->W += body->weight;
}

void Kane_AddLoad1(const double R[9], const double Frc[3], const double pos[3],
                   const double Trq[3], double F[3], double M[3])
{
    double f0[3], r0[3], t0[3];
    if (Frc)
        mulMV(R, Frc, f0);
    if (pos)
        mulMV(R, pos, r0);
    if (Trq)
        mulMV(R, Trq, t0);
    addLoad(Frc ? f0 : nullptr, pos ? r0 : nullptr, Trq ? t0 : nullptr, F, M);
}

void Kane_AddLoad0(const double R[9], const double Frc[3], const double pos[3],
                   const double Trq[3], double F[3], double M[3])
{
    double r0[3];
    if (pos)
        mulMV(R, pos, r0);
    addLoad(Frc, pos ? r0 : nullptr, Trq, F, M);
}

/* A point in design coordinates from the group's origin, group axes; NULL stays NULL. */
const double* groupLocal(const tKaneGroup& g, const double* pos, double out[3])
{
    if (!pos)
        return nullptr;
    for (int i = 0; i < 3; i++)
        out[i] = pos[i] - g.base[i];
    return out;
}

void Kane_GroupLoad1(const tKaneGroup& g, const double Frc[3], const double pos[3],
                     const double Trq[3], double F[3], double M[3])
{
    double p[3];
    Kane_AddLoad1(g.R, Frc, groupLocal(g, pos, p), Trq, F, M);
}

void Kane_GroupLoad0(const tKaneGroup& g, const double Frc[3], const double pos[3],
                     const double Trq[3], double F[3], double M[3])
{
    double p[3];
    Kane_AddLoad0(g.R, Frc, groupLocal(g, pos, p), Trq, F, M);
}

namespace {

/* Whether every value is a zero of either sign: no bit set but the sign. */
inline bool allZero(const double* v, int n)
{
    uint64_t b = 0;
    for (int i = 0; i < n; i++)
        b |= std::bit_cast<uint64_t>(v[i]);
    return (b << 1) == 0;
}

/* A term into an entry of A or B: added, or with First, where nothing has been added to the
 * entry since Kane_BeginFirst, stored. */
template <bool First>
inline void putTerm(double& to, double v)
{
    if (First)
        to = v;
    else
        to += v;
}

/* The car body's group as Kane_Fr1Group builds it: six rows, the angles' rows turning about the
 * origin (V_3..V_5 zero), e_theta without a z part and e_psi the Fr0 z axis. */
inline bool fr1Layout(const tKaneGroup& g)
{
    return g.n == 6 && allZero(g.V[3], 9) && allZero(&g.W[4][2], 3) && g.W[5][2] == 1.0;
}

/* A carrier body whose inertia has zero products (of either sign). */
inline bool diagonalInertia(const tMassBody* body)
{
    const auto& I = body->I;
    const uint64_t b = std::bit_cast<uint64_t>(I[0][1]) | std::bit_cast<uint64_t>(I[0][2])
        | std::bit_cast<uint64_t>(I[1][0]) | std::bit_cast<uint64_t>(I[1][2])
        | std::bit_cast<uint64_t>(I[2][0]) | std::bit_cast<uint64_t>(I[2][1]);
    return (b << 1) == 0;
}

/*
 * Kane_AddGroup's rows on the car body's group (fr1Layout): the lump's twists at the origin are
 * the group's, so the angles' rows have zero V_k, e_theta's z and e_psi's x, y are zero and the
 * origin has no velocity-product acceleration. Left out: every product with those zeros, the
 * translations' zero V against the angles' rows, and the terms of the zero origin acceleration
 * in the load. S, J0, sW are the lump's, rotated as Kane_AddGroup does.
 */
/* What addGroupFr1 forms before it writes, in passes of their own reading their inputs from
 * here and from the records. */
struct tFr1GroupTerms {
    double Ft[3], Mt[3];               /* N, N m, the load at the origin */
    double P3[3], P4[3], P5[2];        /* W_k x S against the translations */
    double E33, E43, E44, E53, E54, E55;
    double b3, b4, b5;
};

/* netLoad at a zero a0: no m a0, no S x a0 */
KANE_AVX2_CLONES
void fr1GroupLoad(const tKaneGroup& g, const tKaneRigid& rig,
                                            const double S[3], const double J0[9],
                                            const double sW[3], const double F[3],
                                            const double M[3], tFr1GroupTerms* __restrict c)
{
    double aS[3], Ja[3], Jw[3], wJw[3];
    pointAcc(g.alpha0, g.omega, S, aS);
    mulMV(J0, g.alpha0, Ja);
    mulMV(J0, g.omega, Jw);
    cross(g.omega, Jw, wJw);
    c->Ft[0] = F[0] - aS[0];
    c->Ft[1] = F[1] - aS[1];
    c->Ft[2] = F[2] + rig.W - aS[2];
    c->Mt[0] = M[0] + sW[1] - Ja[0] - wJw[0];
    c->Mt[1] = M[1] - sW[0] - Ja[1] - wJw[1];
    c->Mt[2] = M[2] - Ja[2] - wJw[2];
}

/* The entries and right sides. */
KANE_AVX2_CLONES
void fr1GroupEntries(const tKaneGroup& g, const double S[3], const double J0[9],
                     tFr1GroupTerms* __restrict c)
{
    const double* Mt = c->Mt;
    const double* W3 = g.W[3];
    const double* W4 = g.W[4];
    /* W_k x S, the angles' rows against the translations */
    double* P3 = c->P3;
    double* P4 = c->P4;
    cross(W3, S, P3);
    P4[0] = W4[1] * S[2];
    P4[1] = -(W4[0] * S[2]);
    P4[2] = W4[0] * S[1] - W4[1] * S[0];
    c->P5[0] = -S[1];   /* e_z x S; its z part is no entry */
    c->P5[1] = S[0];
    double JW3[3];
    mulMV(J0, W3, JW3);
    const double JW4[3] = {J0[0] * W4[0] + J0[1] * W4[1], J0[3] * W4[0] + J0[4] * W4[1],
                           J0[6] * W4[0] + J0[7] * W4[1]};
    c->E33 = dot(W3, JW3);
    c->E43 = W4[0] * JW3[0] + W4[1] * JW3[1];
    c->E44 = W4[0] * JW4[0] + W4[1] * JW4[1];
    c->E53 = JW3[2];
    c->E54 = JW4[2];
    c->E55 = J0[8];
    c->b3 = dot(W3, Mt);
    c->b4 = W4[0] * Mt[0] + W4[1] * Mt[1];
    c->b5 = Mt[2];
}

template <bool First>
KANE_AVX2_CLONES_T
void addGroupFr1(tKaneSys* __restrict sys, const tKaneGroup& g, const tKaneRigid& rig,
                 const double S[3], const double J0[9], const double sW[3], const double F[3],
                 const double M[3])
{
    const double m = rig.m;
    tFr1GroupTerms c;
    fr1GroupLoad(g, rig, S, J0, sW, F, M, &c);
    fr1GroupEntries(g, S, J0, &c);

    auto put = [](double& to, double v) { putTerm<First>(to, v); };
    for (int k = 0; k < 3; k++) {
        put(sys->A[k][k], m);
        put(sys->B[k], c.Ft[k]);
    }
    for (int l = 0; l < 3; l++) {
        put(sys->A[3][l], c.P3[l]);
        put(sys->A[4][l], c.P4[l]);
    }
    put(sys->A[5][0], c.P5[0]);
    put(sys->A[5][1], c.P5[1]);
    put(sys->A[3][3], c.E33);
    put(sys->B[3], c.b3);
    put(sys->A[4][3], c.E43);
    put(sys->A[4][4], c.E44);
    put(sys->B[4], c.b4);
    put(sys->A[5][3], c.E53);
    put(sys->A[5][4], c.E54);
    put(sys->A[5][5], c.E55);
    put(sys->B[5], c.b5);
}

} // namespace

void Kane_AddGroup(tKaneSys* sys, const tKaneGroup& g, const tKaneRigid& rig, const double F[3],
                   const double M[3])
{
    Kane_AddGroupOn(sys, g, fr1Layout(g), rig, F, M);
}

namespace {

template <bool First>
KANE_AVX2_CLONES_T
void addGroupOn(tKaneSys* sys, const tKaneGroup& g, bool fr1, const tKaneRigid& rig,
                const double F[3], const double M[3])
{
    double S[3], J0[9], sW[3];
    mulMV(g.R, rig.s, S);
    rotInertia(g.R, rig.J, J0);
    /* mulMV's rows one by one: the short sums take the weights' moment about x and y only */
    auto sWRow = [&](int i) {
        sW[i] = g.R[3 * i] * rig.sW[0] + g.R[3 * i + 1] * rig.sW[1] + g.R[3 * i + 2] * rig.sW[2];
    };
    sWRow(0);
    sWRow(1);
    if (fr1)
        return addGroupFr1<First>(sys, g, rig, S, J0, sW, F, M);
    sWRow(2);
    if (First)
        for (int i = 0; i < 6; i++)
            Kane_ZeroRow(sys, i);
    double Ft[3], Mt[3];
    netLoad(rig.m, S, J0, rig.W, sW, g.a0, g.alpha0, g.omega, F, M, Ft, Mt);
    tTwists tw;
    const double origin[3] = {0.0, 0.0, 0.0};
    groupTwists(g, origin, &tw);
    addBody(sys, tw, rig.m, S, J0, Ft, Mt);
}

} // namespace

void Kane_AddGroupOn(tKaneSys* sys, const tKaneGroup& g, bool fr1, const tKaneRigid& rig,
                     const double F[3], const double M[3])
{
    addGroupOn<false>(sys, g, fr1, rig, F, M);
}

void Kane_AddGroupFirstOn(tKaneSys* sys, const tKaneGroup& g, bool fr1, const tKaneRigid& rig,
                          const double F[3], const double M[3])
{
    addGroupOn<true>(sys, g, fr1, rig, F, M);
}

namespace {

/*
 * Kane_AddCarrier on the car body's group (fr1Layout) for two carriers at once, one a lane, each
 * with a diagonal inertia and no bias accelerations and its own row after the car body's: the
 * products with the inertia's zero products in Q I Q^T, with the zero V_3..V_5 of the group and
 * the zero components of e_theta and e_psi, and R times the zero bias are left out. The two
 * share the group and differ in their rows; the shared entries take the first carrier's term,
 * then the second's.
 */
struct tFr1PairTerms {
    tPair Q[9];            /* the carriers' rotations */
    tPair J0[9];           /* kg m^2 */
    tPair Ft[3], Mt[3];    /* N, N m */
    tPair JW3[3], JWc[3];  /* J0 e_phi, J0 Wc */
    tPair al0[3], T[3];    /* the angular acceleration at qpp = 0 and the torque (Fr0), for the
                            * second pass */
};

struct tFr1PairEntries {
    tPair X3[3], X4[3], X5[2], Xr[3];
    tPair E33, E43, E44, E53, E54, E55, E63, E64, E65, E66;
    tPair b3, b4, b5, b6;
    tPair V3[3], V4[3], JW4[3];   /* the angles' twists and J0 e_theta, for the second pass */
};

inline tPair lanes(const double* a, const double* b, int i)
{
    return tPair{a[i], b[i]};
}

/* dot's sums, lane by lane */
inline tPair dot3p(const tPair* a, const tPair* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/* The rotations and the rotated inertias, a pass of their own */
KANE_AVX2_CLONES
void fr1PairInertia(const tKaneCarrierIn in[2],
                                              tFr1PairTerms* __restrict c)
{
    const tKaneCarrier* const ck[2] = {in[0].ck, in[1].ck};
    const tMassBody* const body[2] = {in[0].body, in[1].body};
    tPair* Q = c->Q;
    for (int n = 0; n < 9; n++)
        Q[n] = lanes(ck[0]->Q, ck[1]->Q, n);
    tPair QI[3][3];
    for (int k = 0; k < 3; k++) {
        const tPair Id = tPair{body[0]->I[k][k], body[1]->I[k][k]};
        for (int i = 0; i < 3; i++)
            QI[i][k] = Q[3 * i + k] * Id;
    }
    tPair* J0 = c->J0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            J0[3 * i + j] = QI[i][0] * Q[3 * j] + QI[i][1] * Q[3 * j + 1] + QI[i][2] * Q[3 * j + 2];
}

/* The load's moment and J0's products, from what fr1PairTerms left in c. */
KANE_AVX2_CLONES
void fr1PairMoments(const tKaneGroup& g, const tKaneCarrierIn in[2],
                                              tFr1PairTerms* __restrict c)
{
    const tKaneCarrier& c0 = *in[0].ck;
    const tKaneCarrier& c1 = *in[1].ck;
    const tPair* J0 = c->J0;
    const tPair* al0 = c->al0;
    tPair om[3], W3[3], Wc[3];
    for (int i = 0; i < 3; i++) {
        om[i] = lanes(c0.omega, c1.omega, i);
        W3[i] = both(g.W[3][i]);
        Wc[i] = lanes(c0.Wc, c1.Wc, i);
    }
    tPair Ja[3], Jw[3];
    for (int i = 0; i < 3; i++) {
        const tPair* j = J0 + 3 * i;
        Ja[i] = j[0] * al0[0] + j[1] * al0[1] + j[2] * al0[2];
        Jw[i] = j[0] * om[0] + j[1] * om[1] + j[2] * om[2];
        c->JW3[i] = j[0] * W3[0] + j[1] * W3[1] + j[2] * W3[2];
        c->JWc[i] = j[0] * Wc[0] + j[1] * Wc[1] + j[2] * Wc[2];
    }
    const tPair wJw[3] = {om[1] * Jw[2] - om[2] * Jw[1], om[2] * Jw[0] - om[0] * Jw[2],
                          om[0] * Jw[1] - om[1] * Jw[0]};
    for (int i = 0; i < 3; i++)
        c->Mt[i] = c->T[i] - Ja[i] - wJw[i];
}

/* The load at the centre of mass in two passes, the force here, the moment in
 * fr1PairMoments. */
KANE_AVX2_CLONES
void fr1PairTerms(const tKaneGroup& g, const tKaneCarrierIn in[2],
                                            tFr1PairTerms* __restrict c)
{
    const tKaneCarrier& c0 = *in[0].ck;
    const tKaneCarrier& c1 = *in[1].ck;
    const double* const Frc_2[2] = {in[0].Frc_2, in[1].Frc_2};
    const double* const Trq_2[2] = {in[0].Trq_2, in[1].Trq_2};
    const tPair* Q = c->Q;
    const tPair m = tPair{in[0].body->mass, in[1].body->mass};
    const tPair weight = tPair{in[0].body->weight, in[1].body->weight};
    tPair r[3], a0[3];
    for (int i = 0; i < 3; i++)
        r[i] = lanes(c0.r, c1.r, i);
    const tPair ga[3] = {both(g.alpha0[0]), both(g.alpha0[1]), both(g.alpha0[2])};
    const tPair t[3] = {ga[1] * r[2] - ga[2] * r[1], ga[2] * r[0] - ga[0] * r[2],
                        ga[0] * r[1] - ga[1] * r[0]};
    for (int i = 0; i < 3; i++) {
        a0[i] = lanes(c0.wwr, c1.wwr, i) + t[i];
        a0[i] += both(g.a0[i]);
        a0[i] += both(2.0) * lanes(c0.ww, c1.ww, i);
        c->al0[i] = ga[i] + lanes(c0.wOm, c1.wOm, i);
    }
    tPair F[3];
    const tPair f[3] = {lanes(Frc_2[0], Frc_2[1], 0), lanes(Frc_2[0], Frc_2[1], 1),
                        lanes(Frc_2[0], Frc_2[1], 2)};
    const tPair tq[3] = {lanes(Trq_2[0], Trq_2[1], 0), lanes(Trq_2[0], Trq_2[1], 1),
                         lanes(Trq_2[0], Trq_2[1], 2)};
    for (int i = 0; i < 3; i++) {
        const tPair* q = Q + 3 * i;
        F[i] = q[0] * f[0] + q[1] * f[1] + q[2] * f[2];
        c->T[i] = q[0] * tq[0] + q[1] * tq[1] + q[2] * tq[2];
    }
    c->Ft[0] = F[0] - m * a0[0];
    c->Ft[1] = F[1] - m * a0[1];
    c->Ft[2] = F[2] + weight - m * a0[2];
    fr1PairMoments(g, in, c);
}

/* The entries of the carrier's own row and of the yaw row, from the angles' twists the first
 * pass left in e. */
KANE_AVX2_CLONES
void fr1PairOwnEntries(const tKaneCarrierIn in[2],
                                                 const tFr1PairTerms& c,
                                                 tFr1PairEntries* __restrict e)
{
    const tKaneCarrier& c0 = *in[0].ck;
    const tKaneCarrier& c1 = *in[1].ck;
    const tPair m = tPair{in[0].body->mass, in[1].body->mass};
    const tPair* J0 = c.J0;
    const tPair* Ft = c.Ft;
    const tPair* Mt = c.Mt;
    tPair Vc[3], Wc[3];
    for (int i = 0; i < 3; i++) {
        Vc[i] = lanes(c0.Vc, c1.Vc, i);
        Wc[i] = lanes(c0.Wc, c1.Wc, i);
    }
    const tPair V5[2] = {-lanes(c0.r, c1.r, 1), lanes(c0.r, c1.r, 0)};
    const tPair* V3 = e->V3;
    const tPair* V4 = e->V4;
    const tPair* JW4 = e->JW4;
    const tPair JW5[3] = {J0[2], J0[5], J0[8]};
    const tPair* JW3 = c.JW3;
    const tPair* JWc = c.JWc;
    for (int l = 0; l < 3; l++)
        e->Xr[l] = m * Vc[l];
    e->X5[0] = m * V5[0];
    e->X5[1] = m * V5[1];
    e->E66 = m * dot3p(Vc, Vc) + dot3p(Wc, JWc);
    e->E63 = m * dot3p(Vc, V3) + dot3p(Wc, JW3);
    e->E64 = m * dot3p(Vc, V4) + dot3p(Wc, JW4);
    e->E53 = m * (V5[0] * V3[0] + V5[1] * V3[1]) + JW3[2];
    e->E54 = m * (V5[0] * V4[0] + V5[1] * V4[1]) + JW4[2];
    e->E55 = m * (V5[0] * V5[0] + V5[1] * V5[1]) + JW5[2];
    e->E65 = m * (Vc[0] * V5[0] + Vc[1] * V5[1]) + dot3p(Wc, JW5);
    e->b6 = dot3p(Vc, Ft) + dot3p(Wc, Mt);
    e->b5 = (V5[0] * Ft[0] + V5[1] * Ft[1]) + Mt[2];
}

/* The entries, in two passes: the angles' rows phi and theta here, the carrier's own row and
 * the yaw row in fr1PairOwnEntries. */
KANE_AVX2_CLONES
void fr1PairEntries(const tKaneGroup& g, const tKaneCarrierIn in[2],
                                              const tFr1PairTerms& c,
                                              tFr1PairEntries* __restrict e)
{
    const tKaneCarrier& c0 = *in[0].ck;
    const tKaneCarrier& c1 = *in[1].ck;
    const tPair m = tPair{in[0].body->mass, in[1].body->mass};
    const tPair* J0 = c.J0;
    const tPair* Ft = c.Ft;
    const tPair* Mt = c.Mt;
    tPair r[3], W3[3];
    for (int i = 0; i < 3; i++) {
        r[i] = lanes(c0.r, c1.r, i);
        W3[i] = both(g.W[3][i]);
    }
    const tPair W40 = both(g.W[4][0]), W41 = both(g.W[4][1]);
    tPair* V3 = e->V3;
    tPair* V4 = e->V4;
    tPair* JW4 = e->JW4;
    V3[0] = W3[1] * r[2] - W3[2] * r[1];
    V3[1] = W3[2] * r[0] - W3[0] * r[2];
    V3[2] = W3[0] * r[1] - W3[1] * r[0];
    V4[0] = W41 * r[2];
    V4[1] = -(W40 * r[2]);
    V4[2] = W40 * r[1] - W41 * r[0];
    for (int i = 0; i < 3; i++)
        JW4[i] = J0[3 * i] * W40 + J0[3 * i + 1] * W41;
    const tPair* JW3 = c.JW3;

    for (int l = 0; l < 3; l++) {
        e->X3[l] = m * V3[l];
        e->X4[l] = m * V4[l];
    }
    e->E33 = m * dot3p(V3, V3) + dot3p(W3, JW3);
    e->E43 = m * dot3p(V4, V3) + (W40 * JW3[0] + W41 * JW3[1]);
    e->E44 = m * dot3p(V4, V4) + (W40 * JW4[0] + W41 * JW4[1]);
    e->b3 = dot3p(V3, Ft) + dot3p(W3, Mt);
    e->b4 = dot3p(V4, Ft) + (W40 * Mt[0] + W41 * Mt[1]);
    fr1PairOwnEntries(in, c, e);
}

/* One pair's terms and entries, formed from the records alone (nothing in A or B is read). */
struct tFr1Pair {
    tFr1PairTerms   c;
    tFr1PairEntries e;
};

KANE_AVX2_CLONES
void fr1PairForm(const tKaneGroup& g, const tKaneCarrierIn in[2], tFr1Pair* __restrict p)
{
    fr1PairInertia(in, &p->c);
    fr1PairTerms(g, in, &p->c);
    fr1PairEntries(g, in, p->c, &p->e);
}

/*
 * The terms of NP formed pairs, carriers in[0 .. 2 NP - 1], into A and B. A shared entry (the car
 * body's rows) is read once, takes every carrier's term in the carriers' order and is written
 * once: the same additions in the same order as pair after pair, lane after lane, without a
 * load and a store per carrier. Each carrier's own row follows, carrier by carrier.
 */
template <int NP, bool First>
KANE_AVX2_CLONES_T
void writeFr1Pairs(tKaneSys* __restrict sys, const tFr1Pair* __restrict p,
                                     const tKaneCarrierIn* __restrict in)
{
    auto& A = sys->A;
    double* B = sys->B;
    auto add = [&](double& to, auto term) {
        double v = to;
        for (int q = 0; q < NP; q++)
            for (int k = 0; k < 2; k++)
                v += term(p[q], k);
        to = v;
    };
    for (int l = 0; l < 3; l++) {
        double v = A[l][l];
        for (int n = 0; n < 2 * NP; n++)
            v += in[n].body->mass;
        A[l][l] = v;
        add(B[l], [l](const tFr1Pair& x, int k) { return x.c.Ft[l][k]; });
        add(A[3][l], [l](const tFr1Pair& x, int k) { return x.e.X3[l][k]; });
        add(A[4][l], [l](const tFr1Pair& x, int k) { return x.e.X4[l][k]; });
    }
    add(A[3][3], [](const tFr1Pair& x, int k) { return x.e.E33[k]; });
    add(A[4][3], [](const tFr1Pair& x, int k) { return x.e.E43[k]; });
    add(A[4][4], [](const tFr1Pair& x, int k) { return x.e.E44[k]; });
    add(A[5][0], [](const tFr1Pair& x, int k) { return x.e.X5[0][k]; });
    add(A[5][1], [](const tFr1Pair& x, int k) { return x.e.X5[1][k]; });
    add(A[5][3], [](const tFr1Pair& x, int k) { return x.e.E53[k]; });
    add(A[5][4], [](const tFr1Pair& x, int k) { return x.e.E54[k]; });
    add(A[5][5], [](const tFr1Pair& x, int k) { return x.e.E55[k]; });
    add(B[3], [](const tFr1Pair& x, int k) { return x.e.b3[k]; });
    add(B[4], [](const tFr1Pair& x, int k) { return x.e.b4[k]; });
    add(B[5], [](const tFr1Pair& x, int k) { return x.e.b5[k]; });
    /* the own rows (> 5): never a shared entry; one carrier's after the other's, so that two
     * carriers on one row still add in their order (with First no two share one) */
    for (int n = 0; n < 2 * NP; n++) {
        const tFr1PairEntries& e = p[n / 2].e;
        const int k = n % 2, row = in[n].row;
        double* Ar = A[row];
        for (int l = 0; l < 3; l++)
            putTerm<First>(Ar[l], e.Xr[l][k]);
        putTerm<First>(Ar[3], e.E63[k]);
        putTerm<First>(Ar[4], e.E64[k]);
        putTerm<First>(Ar[5], e.E65[k]);
        putTerm<First>(Ar[row], e.E66[k]);
        putTerm<First>(B[row], e.b6[k]);
        B[row] += *in[n].genFrc;
    }
}

/* Both carriers' terms. */
void addCarrierPairFr1(tKaneSys* __restrict sys, const tKaneGroup& g, const tKaneCarrierIn in[2])
{
    tFr1Pair p;
    fr1PairForm(g, in, &p);
    writeFr1Pairs<1, false>(sys, &p, in);
}

} // namespace

bool Kane_GroupIsFr1(const tKaneGroup& g)
{
    return fr1Layout(g);
}

void Kane_AddCarrier(tKaneSys* sys, const tKaneGroup& g, const tKaneCarrier& ck,
                     const tMassBody* body, const double bias[6], const double Frc_2[3],
                     const double Trq_2[3], double genFrc, int row)
{
    Kane_AddCarrierOn(sys, g, fr1Layout(g), ck, body, bias, Frc_2, Trq_2, genFrc, row);
}

void Kane_AddCarrierOn(tKaneSys* sys, const tKaneGroup& g, bool /*fr1*/, const tKaneCarrier& ck,
                       const tMassBody* body, const double bias[6], const double Frc_2[3],
                       const double Trq_2[3], double genFrc, int row)
{
    const double m = body->mass;
    double I0[9];
    rotInertia(ck.Q, &body->I[0][0], I0);

    /* velocity-product accelerations of the centre of mass and of the carrier */
    double a0[3], Rab[3], al0[3], Ral[3];
    Kane_PointAccWith(g.alpha0, ck.r, ck.wwr, a0);
    mulMV(g.R, bias, Rab);
    mulMV(g.R, bias + 3, Ral);
    for (int i = 0; i < 3; i++) {
        a0[i] += g.a0[i];
        a0[i] += 2.0 * ck.ww[i] + Rab[i];
        al0[i] = g.alpha0[i] + ck.wOm[i] + Ral[i];
    }

    /* at the centre of mass: no first moment, no moment of the weight */
    double F0[3], T0[3], Ft[3], Mt[3];
    mulMV(ck.Q, Frc_2, F0);
    mulMV(ck.Q, Trq_2, T0);
    netLoadAtCentre(m, I0, body->weight, a0, al0, ck.omega, F0, T0, Ft, Mt);

    addCarrierBody(sys, g, ck.r, ck.Vc, ck.Wc, row, m, I0, Ft, Mt);
    sys->B[row] += genFrc;
}

namespace {

/* Whether a pair may take addCarrierPairFr1's short sums on the car body's group, before its
 * terms are formed. */
bool pairShortSums(const tKaneCarrierIn in[2])
{
    auto shortSums = [](const tKaneCarrierIn& c) {
        return c.row > 5 && diagonalInertia(c.body) && allZero(c.bias, 6);
    };
    return in[0].row != in[1].row && shortSums(in[0]) && shortSums(in[1]);
}

/* With First the own rows take their first terms: zeroed before the sums add to them. */
template <bool First = false>
void addCarriersOneByOne(tKaneSys* sys, const tKaneGroup& g, bool fr1, const tKaneCarrierIn in[2])
{
    if (First)
        for (int k = 0; k < 2; k++)
            Kane_ZeroRow(sys, in[k].row);
    for (int k = 0; k < 2; k++)
        Kane_AddCarrierOn(sys, g, fr1, *in[k].ck, in[k].body, in[k].bias, in[k].Frc_2, in[k].Trq_2,
                          *in[k].genFrc, in[k].row);
}

/* Every pair formed before anything is written (their terms read no entry of A or B), then all
 * at once. */
template <int NP, bool First>
KANE_AVX2_CLONES_T
void addCarrierPairsFr1(tKaneSys* sys, const tKaneGroup& g, const tKaneCarrierIn* in)
{
    tFr1Pair p[NP];
    for (int q = 0; q < NP; q++)
        fr1PairForm(g, in + 2 * q, &p[q]);
    writeFr1Pairs<NP, First>(sys, p, in);
}

} // namespace

void Kane_AddCarrierPairOn(tKaneSys* sys, const tKaneGroup& g, bool fr1, const tKaneCarrierIn in[2])
{
    if (fr1 && pairShortSums(in))
        return addCarrierPairFr1(sys, g, in);
    addCarriersOneByOne(sys, g, fr1, in);
}

namespace {

template <bool First>
void addCarrierPairsOn(tKaneSys* sys, const tKaneGroup& g, bool fr1, const tKaneCarrierIn* in,
                       int nPairs)
{
    bool all = fr1 && nPairs >= 2 && nPairs <= 4;
    for (int q = 0; q < nPairs && all; q++)
        all = pairShortSums(in + 2 * q);
    if (all) {
        switch (nPairs) {
        case 2: return addCarrierPairsFr1<2, First>(sys, g, in);
        case 3: return addCarrierPairsFr1<3, First>(sys, g, in);
        case 4: return addCarrierPairsFr1<4, First>(sys, g, in);
        default: break;
        }
    }
    for (int q = 0; q < nPairs; q++) {
        if (First) {
            Kane_ZeroRow(sys, in[2 * q].row);
            Kane_ZeroRow(sys, in[2 * q + 1].row);
        }
        Kane_AddCarrierPairOn(sys, g, fr1, in + 2 * q);
    }
}

} // namespace

void Kane_AddCarrierPairsOn(tKaneSys* sys, const tKaneGroup& g, bool fr1, const tKaneCarrierIn* in,
                            int nPairs)
{
    addCarrierPairsOn<false>(sys, g, fr1, in, nPairs);
}

void Kane_AddCarrierPairsFirstOn(tKaneSys* sys, const tKaneGroup& g, bool fr1,
                                 const tKaneCarrierIn* in, int nPairs)
{
    addCarrierPairsOn<true>(sys, g, fr1, in, nPairs);
}

void Kane_AddJointTorque(tKaneSys* sys, const tKaneGroup& a, const tKaneGroup& b,
                         const double T[2])
{
    const double Ta[3] = {T[0], T[1], 0.0};
    double T0[3];
    mulMV(a.R, Ta, T0);
    for (int k = a.n; k < b.n; k++)
        sys->B[k] -= dot(b.W[k], T0);
}

namespace {

/* The solve's last pass, from the last row up: q_j = z_j / U[j][j], then z_k -= U[j][k] q_j for
 * the rows above (rows 0..2 with A's own columns), z0 holding z_0..z_2 and z z_3 on; u(j, k) is
 * U[j][k] for 3 <= k < j. A count n known when compiled unrolls the loops. */
template <class UAt>
inline void backSubstitute(const double (&A)[KANE_NMAX][KANE_NMAX], int n, const double* R,
                           double R0, double* z0, double* z, UAt u, double* qpp)
{
    KANE_UNROLL
    for (int j = n - 1; j >= 3; j--) {
        const double q = z[j] * R[j];
        qpp[j] = q;
        const double* aj = A[j];
        /* U[5][2] is zero by structure */
        if (j != 5)
            z0[2] -= aj[2] * q;
        z0[1] -= aj[1] * q;
        z0[0] -= aj[0] * q;
        KANE_UNROLL
        for (int k = 3; k < j; k++)
            z[k] -= u(j, k) * q;
    }
    for (int k = 0; k < 3; k++)
        qpp[k] = z0[k] * R0;
}

/* FixedN > 0: the row count known when compiled, so that the loops unroll; the operations and
 * their order are those of the run-time count. Columns 0..2 of U are A's own and are read from
 * it. */
template <int FixedN>
void solveRows(const tKaneSys* __restrict sys, double* __restrict qpp)
{
    /* never more rows than the arrays hold */
    const int n = FixedN > 0 ? FixedN : std::min(sys->n, int(KANE_NMAX));
    const auto& A = sys->A;
    const double* B = sys->B;
    double U[KANE_NMAX][KANE_NMAX];   /* lower triangle from column 3 on */
    double R[KANE_NMAX];              /* reciprocal pivots */
    double z[KANE_NMAX];              /* B, then the transformed right side, then x */

    /* the translations' columns: U[i][k] = A[i][k] for k <= 2 */
    const double R0 = 1.0 / A[0][0];
    R[0] = R[1] = R[2] = R0;
    for (int k = 0; k < 3; k++)
        z[k] = B[k];
    KANE_UNROLL
    for (int i = 3; i < n; i++) {
        const double* ai = A[i];
        const bool no2 = i == 5;
        KANE_UNROLL
        for (int k = 3; k <= i; k++) {
            const double* ak = A[k];
            double t = ai[0] * ak[0] + ai[1] * ak[1];
            if (!no2 && k != 5)
                t += ai[2] * ak[2];
            U[i][k] = ai[k] - t * R0;
        }
        double t = ai[0] * B[0] + ai[1] * B[1];
        if (!no2)
            t += ai[2] * B[2];
        z[i] = B[i] - t * R0;
    }

    KANE_UNROLL
    for (int j = 3; j < n; j++) {
        const double r = 1.0 / U[j][j];
        R[j] = r;
        const double zj = z[j];
        /* column j stays as it is while the columns after it take its terms */
        KANE_UNROLL
        for (int i = j + 1; i < n; i++) {
            const double u = U[i][j];
            double* ui = U[i];
            KANE_UNROLL
            for (int k = j + 1; k <= i; k++)
                ui[k] -= u * U[k][j] * r;
            z[i] -= u * zj * r;
        }
    }

    backSubstitute(A, n, R, R0, z, z, [&U](int j, int k) { return U[j][k]; }, qpp);
}

/* backSubstitute with z's rows 3, 4 then 5, 6, .. as the lanes of pairs (a last row without a
 * partner alone), and z_1, z_2 as one pair against A's neighbouring entries A[j][1], A[j][2]:
 * each lane takes its terms in the order of j. Where row j is the upper lane of a pair, the
 * lower one alone takes its term; row 5 has no term on z_2. z is the column ZC of UT. */
template <int N, int NP>
inline void backSubstitutePairs(const double (&A)[KANE_NMAX][KANE_NMAX], const double* R,
                                double R0, const double* z, const double (&UT)[N + 1][NP],
                                double* qpp)
{
    constexpr int MP = (N - 3) / 2;   /* pairs of rows 3 + 2 m, 4 + 2 m */
    const double* zc = UT[N];
    tPair zp[MP > 0 ? MP : 1];
    KANE_UNROLL
    for (int m = 0; m < MP; m++)
        zp[m] = pairAt(zc + 3 + 2 * m);
    double z0 = z[0];
    tPair z12 = tPair{z[1], z[2]};
    KANE_UNROLL
    for (int j = N - 1; j >= 3; j--) {
        const int mj = (j - 3) / 2;
        const double zj = mj >= MP ? zc[j] : zp[mj][(j - 3) % 2];
        const double q = zj * R[j];
        qpp[j] = q;
        const tPair qq = both(q);
        const double* aj = A[j];
        /* U[5][2] is zero by structure */
        if (j != 5)
            z12 -= pairAt(aj + 1) * qq;
        else
            z12[0] -= aj[1] * q;
        z0 -= aj[0] * q;
        KANE_UNROLL
        for (int m = 0; m < MP; m++) {
            const int a = 3 + 2 * m;
            if (a + 1 < j)
                zp[m] -= tPair{UT[a][j], UT[a + 1][j]} * qq;
            else if (a < j)
                zp[m][0] -= UT[a][j] * q;
        }
    }
    qpp[0] = z0 * R0;
    qpp[1] = z12[0] * R0;
    qpp[2] = z12[1] * R0;
}

/*
 * solveRows's operations with the rows two at a time: U is kept by columns (UT[k][i] = U[i][k])
 * with the transformed right side z as the column after the last, so that two neighbouring
 * rows of a column are one packed operand. Each lane is the scalar code's operation on its own
 * entry, and every entry takes its terms in the same order, so every bit is that of solveRows.
 * Lanes pair rows 2m and 2m + 1; a column's slot above its diagonal in such a pair (U's upper
 * triangle, never read as a result) is formed from the symmetric entry, so every lane reads
 * defined values. Rows 0..2 stay scalar, as the shared pivot and the structural zeros
 * A[1][0], A[2][0], A[2][1], A[5][2] make them.
 * A column is finished before the next is begun: its entries take the terms of the columns
 * before it, in their order, in registers, and are stored once; the finished columns are
 * read from memory. z, the last column, is finished two rows at a time from the top, each pair
 * taking the rows of z above it.
 */
template <int N>
KANE_AVX2_CLONES_T
void solvePairs(const tKaneSys* __restrict sys, double* __restrict qpp)
{
    static_assert(N >= 6 && N <= KANE_NMAX);
    constexpr int NP = (N + 1) & ~1;   /* row slots: whole pairs */
    constexpr int ZC = N;              /* the right side's column */
    constexpr bool oddN = N % 2 != 0;  /* the last row has no partner */
    const auto& A = sys->A;
    const double* B = sys->B;
    alignas(16) double UT[N + 1][NP];
    double R[N];
    tPair RR[N];   /* R[j] in both lanes */

    const double R0 = 1.0 / A[0][0];
    const tPair r0 = both(R0);
    double z[3] = {B[0], B[1], B[2]};

    /* A's columns 0..2 of rows 2m, 2m + 1 as lanes; a lane past the last row repeats it */
    tPair ac[NP / 2][3];
    KANE_UNROLL
    for (int m = 1; m < NP / 2; m++)
        for (int c = 0; c < 3; c++)
            ac[m][c] = tPair{A[2 * m][c], A[2 * m + 1 < N ? 2 * m + 1 : 2 * m][c]};

    /* column k (k = ZC: z) at rows i, i + 1: A - (a_i . a_k) R0 */
    auto start = [&](int k, int i) {
        const double* ak = k == ZC ? B : A[k];
        const int m = i / 2;
        /* the slot above the diagonal takes row k's own entry left of it, A being symmetric */
        const tPair a = k == ZC ? pairAt(B + i)
            : i < k       ? pairAt(&A[k][k - 1])
                          : tPair{A[i][k], A[i + 1][k]};
        tPair t = ac[m][0] * both(ak[0]) + ac[m][1] * both(ak[1]);
        if (k != 5) {
            tPair p = ac[m][2] * both(ak[2]);
            /* row 5 has no column-2 term: -0 adds nothing to any value */
            if (i == 4)
                p[1] = -0.0;
            t += p;
        }
        return a - t * r0;
    };
    /* the same at the last row where it has no partner */
    auto startLast = [&](int k) {
        constexpr int i = N - 1;
        const double* ak = k == ZC ? B : A[k];
        const double* ai = A[i];
        double t = ai[0] * ak[0] + ai[1] * ak[1];
        if (k != 5 && i != 5)
            t += ai[2] * ak[2];
        return (k == ZC ? B[i] : ai[k]) - t * R0;
    };

    KANE_UNROLL
    for (int k = 3; k < N; k++) {
        constexpr int MP = NP / 2;
        const int m0 = k / 2;   /* the pair of rows k & ~1, k | 1 */
        tPair col[MP];
        KANE_UNROLL
        for (int m = m0; m < MP; m++)
            if (2 * m + 1 < N)
                col[m] = start(k, 2 * m);
        double last = oddN ? startLast(k) : 0.0;
        KANE_UNROLL
        for (int j = 3; j < k; j++) {
            const double f = UT[j][k];   /* U[k][j] */
            const tPair ff = both(f);
            KANE_UNROLL
            for (int m = m0; m < MP; m++)
                if (2 * m + 1 < N)
                    col[m] = col[m] - pairAt(UT[j] + 2 * m) * ff * RR[j];
            if (oddN)
                last -= UT[j][N - 1] * f * R[j];
        }
        KANE_UNROLL
        for (int m = m0; m < MP; m++)
            if (2 * m + 1 < N)
                storePair(UT[k] + 2 * m, col[m]);
        if (oddN)
            UT[k][N - 1] = last;
        const double r = 1.0 / UT[k][k];
        R[k] = r;
        RR[k] = both(r);
    }

    /* z from the top: rows i, i + 1 take every row j of z above them, row i + 1 then row i */
    double* zc = UT[ZC];
    tPair zz[N];   /* z_j in both lanes */
    KANE_UNROLL
    for (int i = 2; i + 1 < N; i += 2) {
        tPair p = start(ZC, i);
        KANE_UNROLL
        for (int j = 3; j < i; j++)
            p = p - pairAt(UT[j] + i) * zz[j] * RR[j];
        if (i >= 3)
            p[1] -= UT[i][i + 1] * p[0] * R[i];
        storePair(zc + i, p);
        zz[i] = both(p[0]);
        zz[i + 1] = both(p[1]);
    }
    if (oddN) {
        constexpr int i = N - 1;
        double last = startLast(ZC);
        KANE_UNROLL
        for (int j = 3; j < i; j++)
            last -= UT[j][i] * zc[j] * R[j];
        zc[i] = last;
    }

    backSubstitutePairs<N, NP>(A, R, R0, z, UT, qpp);
}

} // namespace

/*
 * Root-free Cholesky, A = U D^-1 U^T with U's diagonal D the pivots, in the order of the rows:
 *   U[i][k] = A[i][k] - sum over j < k of (U[i][j] U[k][j]) / U[j][j],
 *   z[i] = B[i] - sum over j < i of (U[i][j] z[j]) / U[j][j],
 *   qpp[k] = (z[k] - sum over j > k of U[j][k] qpp[j]) / U[k][k].
 * Each pivot is inverted once and every other step multiplies. Rows 0..2 (the Fr1 origin) share
 * the pivot m = A[0][0] and do not couple, so their three terms are summed first and multiplied
 * by the one reciprocal 1/m: n - 2 divisions in all. U[1][0], U[2][0], U[2][1] and U[5][2] are
 * zero by structure and their terms are left out. Each finished column is subtracted from the
 * columns after it at once, so every entry takes its terms in the order of the sums above while
 * the entries are updated side by side, not in one long chain of additions. No pivot is tested:
 * a singular system gives non-finite accelerations, which the car's state check reports.
 * The row counts of the car variants with four corners (rigid, flexible, with an engine) take
 * unrolled loops; the larger systems the run-time ones.
 */
void Kane_Solve(const tKaneSys* sys, double* qpp)
{
    switch (sys->n) {
    case 10: return solvePairs<10>(sys, qpp);
    case 12: return solvePairs<12>(sys, qpp);
    case 15: return solvePairs<15>(sys, qpp);
    default: return solveRows<0>(sys, qpp);
    }
}

void Kane_GroupAcc(const tKaneGroup& g, const double* qpp, double* __restrict a,
                   double* __restrict alpha)
{
    Kane_GroupAccOn(g, fr1Layout(g), qpp, a, alpha);
}

void Kane_GroupPointAcc(const tKaneGroup& g, const double a[3], const double alpha[3],
                        const double r[3], double out[3])
{
    pointAcc(alpha, g.omega, r, out);
    for (int i = 0; i < 3; i++)
        out[i] += a[i];
}

void Kane_Store(const tKaneSys* sys, double* A, int ld, double* B)
{
    switch (sys->n) {
    case 10: return storeRows<10>(sys, A, ld, B);
    case 12: return storeRows<12>(sys, A, ld, B);
    case 15: return storeRows<15>(sys, A, ld, B);
    default: return storeRows<0>(sys, A, ld, B);
    }
}

void Kane_LogAnB(const char* title, const double* A, int ld, const double* B,
                 const double* qpp, int n, const char* prefix)
{
    Log("%s: A * qpp = B:  %s\n", prefix ? prefix : "car", title ? title : "");
    for (int i = 0; i < n; i++) {
        Log("%2d:", i);
        for (int j = 0; j <= i; j++)
            Log("  %12g", A[ld * i + j]);
        for (int j = i + 1; j < n; j++)
            Log("  %12g", 0.0);
        Log("  %12g = %12g\n", qpp[i], B[i]);
    }
}

/*
 * Mounted bodies: the group's twists carried to the body's origin, then its own five rows:
 * translations along the group's axes, rx about the group's x axis, ry about the turned y.
 */
void Kane_MountedKin(const tKaneGroup& g, const double jointPos[3], const double t[3],
                     const double v[3], double rx, double ry, double rvx, double rvy,
                     tKaneMounted* __restrict mk, tBodyFrame* __restrict frame)
{
    double sx, cx;
    detmath::sincos(rx, &sx, &cx);
    double sy, cy;
    detmath::sincos(ry, &sy, &cy);
    const double RxRy[9] = {cy, 0.0, sy, sx * sy, cx, -sx * cy, -cx * sy, sx, cx * cy};
    const double* R = g.R;
    mulMM(R, RxRy, mk->Q);
    const double p[3] = {jointPos[0] - g.base[0] + t[0], jointPos[1] - g.base[1] + t[1],
                         jointPos[2] - g.base[2] + t[2]};
    mulMV(R, p, mk->rM);
    mulMV(R, v, mk->w);
    const double ay[3] = {0.0, cx, sx};
    mulMV(R, ay, mk->ey);
    mk->ex[0] = R[0];
    mk->ex[1] = R[3];
    mk->ex[2] = R[6];
    mk->sx = sx;
    mk->cx = cx;
    mk->rvx = rvx;
    mk->rvy = rvy;
    double wr[3];
    cross(g.omega, mk->rM, wr);
    for (int i = 0; i < 3; i++) {
        mk->Om[i] = mk->ex[i] * rvx + mk->ey[i] * rvy;
        mk->omega[i] = g.omega[i] + mk->Om[i];
        frame->t_0[i] = g.t[i] + mk->rM[i];
        frame->v_0[i] = g.v[i] + wr[i] + mk->w[i];
        frame->omega_0[i] = mk->omega[i];
    }
    for (int i = 0; i < 9; i++)
        frame->Tr2Fr0[i] = mk->Q[i];
}

void Kane_MountedLoad(const tKaneMounted& mk, const double Frc0[3], const double pos[3],
                      double F[3], double M[3])
{
    double r[3];
    mulMV(mk.Q, pos, r);
    addLoad(Frc0, r, nullptr, F, M);
}

void Kane_AddMounted(tKaneSys* sys, const tKaneGroup& g, const tKaneMounted& mk,
                     const tKaneRigid& rig, const double F[3], const double M[3], int row)
{
    const double* R = g.R;
    double S[3], J0[9], sW[3];
    mulMV(mk.Q, rig.s, S);
    rotInertia(mk.Q, rig.J, J0);
    mulMV(mk.Q, rig.sW, sW);

    tTwists tw;
    groupTwists(g, mk.rM, &tw);
    const double zero[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; i++) {
        const double axis[3] = {R[i], R[3 + i], R[6 + i]};
        addTwist(&tw, row + i, axis, zero);
    }
    addTwist(&tw, row + 3, zero, mk.ex);
    addTwist(&tw, row + 4, zero, mk.ey);

    /* velocity-product accelerations of the origin and of the body */
    double a0[3], ww[3], wOm[3], al0[3];
    Kane_GroupPointAcc(g, g.a0, g.alpha0, mk.rM, a0);
    cross(g.omega, mk.w, ww);
    cross(g.omega, mk.Om, wOm);
    const double rr = mk.rvx * mk.rvy;
    const double relAl[3] = {0.0, -rr * mk.sx, rr * mk.cx};
    double RrelAl[3];
    mulMV(R, relAl, RrelAl);
    for (int i = 0; i < 3; i++) {
        a0[i] += 2.0 * ww[i];
        al0[i] = g.alpha0[i] + wOm[i] + RrelAl[i];
    }

    double Ft[3], Mt[3];
    netLoad(rig.m, S, J0, rig.W, sW, a0, al0, mk.omega, F, M, Ft, Mt);
    addBody(sys, tw, rig.m, S, J0, Ft, Mt);
}

void Kane_MountedAcc(const tKaneGroup& g, const tKaneMounted& mk, const double a[3],
                     const double alpha[3], const double acc[5], tBodyFrame* __restrict frame)
{
    double pa[3], ww[3], wOm[3], Ra[3], RrelAl[3];
    Kane_GroupPointAcc(g, a, alpha, mk.rM, pa);
    cross(g.omega, mk.w, ww);
    cross(g.omega, mk.Om, wOm);
    mulMV(g.R, acc, Ra);
    const double rr = mk.rvx * mk.rvy;
    const double relAl[3] = {acc[3], acc[4] * mk.cx - rr * mk.sx, acc[4] * mk.sx + rr * mk.cx};
    mulMV(g.R, relAl, RrelAl);
    for (int i = 0; i < 3; i++) {
        frame->a_0[i] = pa[i] + 2.0 * ww[i] + Ra[i];
        frame->alpha_0[i] = alpha[i] + wOm[i] + RrelAl[i];
    }
}

namespace kanelanes {

typedef double tPair __attribute__((vector_size(16)));

/* N carriers' values side by side, one a lane: a lane's operations are those of one carrier
 * alone, in the same order, so every lane gives that carrier's bits. */
template <int N>
struct tLanes;
template <>
struct tLanes<1> {
    using V = double;
    static V all(double x) { return x; }
    template <class Get>
    static V load(Get get, int i) { return get(0)[i]; }
    template <class Get>
    static void store(Get get, int i, V v) { get(0)[i] = v; }
};
template <>
struct tLanes<2> {
    using V = tPair;
    static V all(double x) { return V{x, x}; }
    template <class Get>
    static V load(Get get, int i) { return V{get(0)[i], get(1)[i]}; }
    template <class Get>
    static void store(Get get, int i, V v)
    {
        get(0)[i] = v[0];
        get(1)[i] = v[1];
    }
};

} // namespace kanelanes

template <int N, bool BaseZero>
KANE_AVX2_CLONES_T
void Kane_CarrierKinLanes(const tKaneGroup& g, const tKaneCarrierKinArgs* in,
                          tKaneCarrier* const* ck, tBodyFrame* const* frame)
{
    using L = kanelanes::tLanes<N>;
    using V = typename L::V;
    /* every argument is read before anything is written, so that no store can alias a load */
    V P[3], dt[3], dr[3], rot[9];
    for (int k = 0; k < 3; k++) {
        const V p = L::load([in](int n) { return in[n].refPos; }, k)
            + L::load([in](int n) { return in[n].trans; }, k);
        P[k] = BaseZero ? p : p - L::all(g.base[k]);
        dt[k] = L::load([in](int n) { return in[n].dt; }, k);
        dr[k] = L::load([in](int n) { return in[n].dr; }, k);
    }
    for (int k = 0; k < 9; k++)
        rot[k] = L::load([in](int n) { return in[n].rot; }, k);
    const V qp = L::load([in](int n) { return &in[n].qp; }, 0);

    const double* R = g.R;
    V r[3], Vc[3], Wc[3], Q[9];
    for (int i = 0; i < 3; i++) {
        const V R0 = L::all(R[3 * i]), R1 = L::all(R[3 * i + 1]), R2 = L::all(R[3 * i + 2]);
        r[i] = R0 * P[0] + R1 * P[1] + R2 * P[2];
        Vc[i] = R0 * dt[0] + R1 * dt[1] + R2 * dt[2];
        Wc[i] = R0 * dr[0] + R1 * dr[1] + R2 * dr[2];
        for (int j = 0; j < 3; j++)
            Q[3 * i + j] = R0 * rot[j] + R1 * rot[3 + j] + R2 * rot[6 + j];
    }
    /* the velocity w and angular velocity Om relative to the group, and omega x r, are only
     * steps on the way: nothing reads them after this call */
    V w[3], Om[3], om[3];
    for (int i = 0; i < 3; i++) {
        w[i] = Vc[i] * qp;
        Om[i] = Wc[i] * qp;
        om[i] = L::all(g.omega[i]) + Om[i];
    }
    const V o[3] = {L::all(g.omega[0]), L::all(g.omega[1]), L::all(g.omega[2])};
    auto omegaX = [&o](const V b[3], V out[3]) {
        out[0] = o[1] * b[2] - o[2] * b[1];
        out[1] = o[2] * b[0] - o[0] * b[2];
        out[2] = o[0] * b[1] - o[1] * b[0];
    };
    V wr[3], ww[3], wwr[3], wOm[3];
    omegaX(r, wr);
    omegaX(w, ww);
    omegaX(wr, wwr);
    omegaX(Om, wOm);

    for (int k = 0; k < 9; k++) {
        L::store([ck](int n) { return ck[n]->Q; }, k, Q[k]);
        L::store([frame](int n) { return frame[n]->Tr2Fr0; }, k, Q[k]);
    }
    for (int i = 0; i < 3; i++) {
        L::store([ck](int n) { return ck[n]->r; }, i, r[i]);
        L::store([ck](int n) { return ck[n]->Vc; }, i, Vc[i]);
        L::store([ck](int n) { return ck[n]->Wc; }, i, Wc[i]);
        L::store([ck](int n) { return ck[n]->omega; }, i, om[i]);
        L::store([frame](int n) { return frame[n]->omega_0; }, i, om[i]);
        L::store([ck](int n) { return ck[n]->ww; }, i, ww[i]);
        L::store([ck](int n) { return ck[n]->wwr; }, i, wwr[i]);
        L::store([ck](int n) { return ck[n]->wOm; }, i, wOm[i]);
        L::store([frame](int n) { return frame[n]->t_0; }, i, L::all(g.t[i]) + r[i]);
        L::store([frame](int n) { return frame[n]->v_0; }, i, L::all(g.v[i]) + wr[i] + w[i]);
    }
    /* v_1 and omega_1 are left to SuspCorner_AddRelVel, which forms them from the velocities
     * with the corner's own rates added, before anything reads them */
}
template void Kane_CarrierKinLanes<1, false>(const tKaneGroup&, const tKaneCarrierKinArgs*,
                                             tKaneCarrier* const*, tBodyFrame* const*);
template void Kane_CarrierKinLanes<1, true>(const tKaneGroup&, const tKaneCarrierKinArgs*,
                                            tKaneCarrier* const*, tBodyFrame* const*);
template void Kane_CarrierKinLanes<2, false>(const tKaneGroup&, const tKaneCarrierKinArgs*,
                                             tKaneCarrier* const*, tBodyFrame* const*);
template void Kane_CarrierKinLanes<2, true>(const tKaneGroup&, const tKaneCarrierKinArgs*,
                                            tKaneCarrier* const*, tBodyFrame* const*);

template <int N>
KANE_AVX2_CLONES_T
void Kane_CarrierAccLanes(const tKaneGroup& g, const tKaneCarrier* const* ck, const double a[3],
                          const double alpha[3], const tKaneCarrierAccArgs* in,
                          tBodyFrame* const* frame)
{
    using L = kanelanes::tLanes<N>;
    using V = typename L::V;
    auto ckLoad = [ck](auto field, int i) {
        return L::load([ck, field](int n) { return field(*ck[n]); }, i);
    };
    V r[3], wwr[3], ww[3], wOm[3], rt[3], rr[3];
    const V qpp = L::load([in](int n) { return &in[n].qpp; }, 0);
    for (int k = 0; k < 3; k++) {
        r[k] = ckLoad([](const tKaneCarrier& c) { return c.r; }, k);
        wwr[k] = ckLoad([](const tKaneCarrier& c) { return c.wwr; }, k);
        ww[k] = ckLoad([](const tKaneCarrier& c) { return c.ww; }, k);
        wOm[k] = ckLoad([](const tKaneCarrier& c) { return c.wOm; }, k);
        /* the relative acceleration and angular acceleration in the group's axes */
        rt[k] = L::load([in](int n) { return in[n].dt; }, k) * qpp
            + L::load([in](int n) { return in[n].bias; }, k);
        rr[k] = L::load([in](int n) { return in[n].dr; }, k) * qpp
            + L::load([in](int n) { return in[n].bias; }, 3 + k);
    }
    /* alpha x r + omega x (omega x r) (Kane_PointAccWith's order), then the group's origin
     * acceleration */
    const V al[3] = {L::all(alpha[0]), L::all(alpha[1]), L::all(alpha[2])};
    const V t[3] = {al[1] * r[2] - al[2] * r[1], al[2] * r[0] - al[0] * r[2],
                    al[0] * r[1] - al[1] * r[0]};
    const double* R = g.R;
    V a0[3], alpha0[3];
    for (int i = 0; i < 3; i++) {
        const V pa = wwr[i] + t[i] + L::all(a[i]);
        const V R0 = L::all(R[3 * i]), R1 = L::all(R[3 * i + 1]), R2 = L::all(R[3 * i + 2]);
        a0[i] = pa + L::all(2.0) * ww[i] + (R0 * rt[0] + R1 * rt[1] + R2 * rt[2]);
        alpha0[i] = al[i] + wOm[i] + (R0 * rr[0] + R1 * rr[1] + R2 * rr[2]);
    }
    for (int i = 0; i < 3; i++) {
        L::store([frame](int n) { return frame[n]->a_0; }, i, a0[i]);
        L::store([frame](int n) { return frame[n]->alpha_0; }, i, alpha0[i]);
    }
}
template void Kane_CarrierAccLanes<1>(const tKaneGroup&, const tKaneCarrier* const*,
                                       const double*, const double*,
                                       const tKaneCarrierAccArgs*, tBodyFrame* const*);
template void Kane_CarrierAccLanes<2>(const tKaneGroup&, const tKaneCarrier* const*,
                                       const double*, const double*,
                                       const tKaneCarrierAccArgs*, tBodyFrame* const*);
