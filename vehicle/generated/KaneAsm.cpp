/*
 * Kane's equations for bodies moving with the car body and wheel carriers with one coordinate
 * each. For a point at r from the Fr1 origin (Fr0 axes) on a body moving with Fr1 the partial
 * velocities are the Fr0 unit vectors (rows 0..2) and e_a x r (rows 3..5), the partial angular
 * velocities 0 and e_a. A body therefore adds, about the Fr1 origin with first moment S = m r
 * and inertia J0 = I0 + m (|r|^2 1 - r r^T):
 *   A[i][i] = m (i < 3),  A[3+a][i] = (e_a x S)_i,  A[3+a][3+b] = e_a . J0 e_b,
 * and to B the resultant force and, through e_a, its moment about the origin. e_psi is the Fr0
 * z axis, so A[5][2] is zero by structure and never added to.
 */
#include "vehicle/generated/KaneAsm.h"

#include "core/Log.h"

#include <cmath>

namespace {

inline void cross(const double a[3], const double b[3], double out[3])
{
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void mulMV(const double M[9], const double v[3], double out[3])
{
    const double x = M[0] * v[0] + M[1] * v[1] + M[2] * v[2];
    const double y = M[3] * v[0] + M[4] * v[1] + M[5] * v[2];
    const double z = M[6] * v[0] + M[7] * v[1] + M[8] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

inline void mulMM(const double A[9], const double B[9], double out[9])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
}

/* Q I Q^T for an inertia I given in the axes that Q turns into Fr0. */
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

/* The rows 0..5 block of a body with mass m, first moment S and inertia J0 about the origin. */
void addBlock(tKaneSys* sys, const tKaneFr1& fr, double m, const double S[3], const double J0[9])
{
    for (int i = 0; i < 3; i++)
        sys->A[i][i] += m;
    for (int a = 0; a < 3; a++) {
        double eS[3];
        cross(fr.e[a], S, eS);
        const int na = a == 2 ? 2 : 3;   /* (e_psi x S)_z is zero by structure */
        for (int i = 0; i < na; i++)
            sys->A[3 + a][i] += eS[i];
        double Je[3];
        mulMV(J0, fr.e[a], Je);
        for (int b = 0; b <= a; b++)
            sys->A[3 + a][3 + b] += dot(fr.e[b], Je);
    }
}

/* Rows 0..5 of B from a force at the origin and a moment about it. */
void addFrcMoment(tKaneSys* sys, const tKaneFr1& fr, const double F[3], const double M[3])
{
    for (int i = 0; i < 3; i++)
        sys->B[i] += F[i];
    for (int a = 0; a < 3; a++)
        sys->B[3 + a] += dot(fr.e[a], M);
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

/* Rz(psi) Ry(theta) Rx(phi) from the sines and cosines; [2][0] is -sin(theta) itself, so it is
 * -0.0 at zero pitch. */
void rotZYX(double sp, double cp, double st, double ct, double ss, double cs, double R[9])
{
    R[0] = ct * cs;
    R[1] = sp * st * cs - cp * ss;
    R[2] = cp * st * cs + sp * ss;
    R[3] = ct * ss;
    R[4] = sp * st * ss + cp * cs;
    R[5] = cp * st * ss - sp * cs;
    R[6] = -st;
    R[7] = sp * ct;
    R[8] = cp * ct;
}

} // namespace

void Kane_RotZYX(const double r[3], double R[9])
{
    rotZYX(std::sin(r[0]), std::cos(r[0]), std::sin(r[1]), std::cos(r[1]), std::sin(r[2]),
           std::cos(r[2]), R);
}

void Kane_Fr1Kin(const double r[3], const double rv[3], tKaneFr1* fr)
{
    const double sp = std::sin(r[0]), cp = std::cos(r[0]);
    const double st = std::sin(r[1]), ct = std::cos(r[1]);
    const double ss = std::sin(r[2]), cs = std::cos(r[2]);
    rotZYX(sp, cp, st, ct, ss, cs, fr->R);
    fr->e[0][0] = ct * cs;
    fr->e[0][1] = ct * ss;
    fr->e[0][2] = -st;
    fr->e[1][0] = -ss;
    fr->e[1][1] = cs;
    fr->e[1][2] = 0.0;
    fr->e[2][0] = 0.0;
    fr->e[2][1] = 0.0;
    fr->e[2][2] = 1.0;
    const double p = rv[0], t = rv[1], s = rv[2];
    for (int i = 0; i < 3; i++)
        fr->omega[i] = fr->e[0][i] * p + fr->e[1][i] * t + fr->e[2][i] * s;
    /* d e_phi/dt and d e_theta/dt; e_psi is constant */
    const double dephi[3] = {-st * cs * t - ct * ss * s, -st * ss * t + ct * cs * s, -ct * t};
    const double deth[3] = {-cs * s, -ss * s, 0.0};
    for (int i = 0; i < 3; i++)
        fr->alpha0[i] = p * dephi[i] + t * deth[i];
}

void Kane_CarrierKin(const tKaneFr1& fr, const double t0[3], const double v0[3],
                     const double refPos[3], const double trans[3], const double rot[9],
                     const double dt[3], const double dr[3], double qp, tKaneCarrier* ck,
                     tBodyFrame* frame)
{
    const double P[3] = {refPos[0] + trans[0], refPos[1] + trans[1], refPos[2] + trans[2]};
    mulMV(fr.R, P, ck->r);
    mulMV(fr.R, dt, ck->Vc);
    mulMV(fr.R, dr, ck->Wc);
    mulMM(fr.R, rot, ck->Q);
    double wr[3];
    cross(fr.omega, ck->r, wr);
    for (int i = 0; i < 3; i++) {
        ck->w[i] = ck->Vc[i] * qp;
        ck->Om[i] = ck->Wc[i] * qp;
        ck->omega[i] = fr.omega[i] + ck->Om[i];
        frame->t_0[i] = t0[i] + ck->r[i];
        frame->v_0[i] = v0[i] + wr[i] + ck->w[i];
        frame->omega_0[i] = ck->omega[i];
    }
    for (int i = 0; i < 9; i++)
        frame->Tr2Fr0[i] = ck->Q[i];
    /* the carrier-axis values: the tire takes the wheel centre's motion from them */
    for (int i = 0; i < 3; i++) {
        frame->v_1[i] = frame->omega_1[i] = 0.0;
        for (int j = 0; j < 3; j++) {
            frame->v_1[i] += ck->Q[3 * j + i] * frame->v_0[j];
            frame->omega_1[i] += ck->Q[3 * j + i] * frame->omega_0[j];
        }
    }
}

void Kane_Begin(tKaneSys* sys, int n)
{
    sys->n = n;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j <= i; j++)
            sys->A[i][j] = 0.0;
        sys->B[i] = 0.0;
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

void Kane_AddRigidFr1(tKaneSys* sys, const tKaneFr1& fr, const tKaneRigid& rig,
                      const double F[3], const double M[3])
{
    double S[3], J0[9];
    mulMV(fr.R, rig.s, S);
    rotInertia(fr.R, rig.J, J0);
    addBlock(sys, fr, rig.m, S, J0);

    /* applied: loads, weights (their moment is (R sW) x e_z); inertial: about the origin */
    double sW[3], aS[3], Ja[3], Jw[3], wJw[3];
    mulMV(fr.R, rig.sW, sW);
    pointAcc(fr.alpha0, fr.omega, S, aS);
    mulMV(J0, fr.alpha0, Ja);
    mulMV(J0, fr.omega, Jw);
    cross(fr.omega, Jw, wJw);
    const double Ft[3] = {F[0] - aS[0], F[1] - aS[1], F[2] + rig.W - aS[2]};
    const double Mt[3] = {M[0] + sW[1] - Ja[0] - wJw[0], M[1] - sW[0] - Ja[1] - wJw[1],
                          M[2] - Ja[2] - wJw[2]};
    addFrcMoment(sys, fr, Ft, Mt);
}

void Kane_AddCarrier(tKaneSys* sys, const tKaneFr1& fr, const tKaneCarrier& ck,
                     const tMassBody* body, const double bias[6], const double Frc_2[3],
                     const double Trq_2[3], double genFrc, int row)
{
    const double m = body->mass;
    const double* r = ck.r;
    double I0[9], J0[9];
    rotInertia(ck.Q, &body->I[0][0], I0);
    const double rr = dot(r, r);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            J0[3 * i + j] = I0[3 * i + j] + m * ((i == j ? rr : 0.0) - r[i] * r[j]);
    const double S[3] = {m * r[0], m * r[1], m * r[2]};
    addBlock(sys, fr, m, S, J0);

    /* its own row against the body rows and itself */
    double IWc[3], rVc[3];
    mulMV(I0, ck.Wc, IWc);
    cross(r, ck.Vc, rVc);
    double* Ac = sys->A[row];
    for (int i = 0; i < 3; i++)
        Ac[i] += m * ck.Vc[i];
    const double cpl[3] = {m * rVc[0] + IWc[0], m * rVc[1] + IWc[1], m * rVc[2] + IWc[2]};
    for (int a = 0; a < 3; a++)
        Ac[3 + a] += dot(fr.e[a], cpl);
    Ac[row] += m * dot(ck.Vc, ck.Vc) + dot(ck.Wc, IWc);

    /* velocity-product accelerations */
    double a0[3], ww[3], Rab[3], al0[3], wOm[3], Ral[3];
    pointAcc(fr.alpha0, fr.omega, r, a0);
    cross(fr.omega, ck.w, ww);
    mulMV(fr.R, bias, Rab);
    cross(fr.omega, ck.Om, wOm);
    mulMV(fr.R, bias + 3, Ral);
    for (int i = 0; i < 3; i++) {
        a0[i] += 2.0 * ww[i] + Rab[i];
        al0[i] = fr.alpha0[i] + wOm[i] + Ral[i];
    }

    /* resultant force at the centre of mass and torque, applied minus inertial */
    double F0[3], T0[3], Ia[3], Iw[3], wIw[3];
    mulMV(ck.Q, Frc_2, F0);
    mulMV(ck.Q, Trq_2, T0);
    mulMV(I0, al0, Ia);
    mulMV(I0, ck.omega, Iw);
    cross(ck.omega, Iw, wIw);
    double F[3], T[3];
    for (int i = 0; i < 3; i++) {
        F[i] = F0[i] - m * a0[i];
        T[i] = T0[i] - Ia[i] - wIw[i];
    }
    F[2] += body->weight;
    double M[3];
    cross(r, F, M);
    for (int i = 0; i < 3; i++)
        M[i] += T[i];
    addFrcMoment(sys, fr, F, M);
    sys->B[row] += dot(ck.Vc, F) + dot(ck.Wc, T) + genFrc;
}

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
 */
void Kane_Solve(const tKaneSys* sys, double* qpp)
{
    const int n = sys->n;
    double U[KANE_NMAX][KANE_NMAX];   /* lower triangle, A until its terms are taken off */
    double R[KANE_NMAX];              /* reciprocal pivots */
    double z[KANE_NMAX];              /* B, then the transformed right side, then x */
    double col[KANE_NMAX];            /* column j of U, side by side */
    for (int i = 0; i < n; i++) {
        for (int k = 0; k <= i; k++)
            U[i][k] = sys->A[i][k];
        z[i] = sys->B[i];
    }

    /* the translations' columns: U[i][k] = A[i][k] for k <= 2 */
    const double R0 = 1.0 / sys->A[0][0];
    R[0] = R[1] = R[2] = R0;
    for (int i = 3; i < n; i++) {
        const double* ui = U[i];
        const bool no2 = i == 5;
        for (int k = 3; k <= i; k++) {
            const double* uk = U[k];
            double t = ui[0] * uk[0] + ui[1] * uk[1];
            if (!no2 && k != 5)
                t += ui[2] * uk[2];
            U[i][k] -= t * R0;
        }
        double t = ui[0] * z[0] + ui[1] * z[1];
        if (!no2)
            t += ui[2] * z[2];
        z[i] -= t * R0;
    }

    for (int j = 3; j < n; j++) {
        const double r = 1.0 / U[j][j];
        R[j] = r;
        const double zj = z[j];
        for (int i = j + 1; i < n; i++)
            col[i] = U[i][j];
        for (int i = j + 1; i < n; i++) {
            const double u = col[i];
            double* ui = U[i];
            for (int k = j + 1; k <= i; k++)
                ui[k] -= u * col[k] * r;
            z[i] -= u * zj * r;
        }
    }

    for (int j = n - 1; j >= 3; j--) {
        const double q = z[j] * R[j];
        qpp[j] = q;
        const double* uj = U[j];
        const int left = j == 5 ? 2 : -1;   /* U[5][2] is zero by structure */
        for (int k = 0; k < j; k++)
            if (k != left)
                z[k] -= uj[k] * q;
    }
    for (int k = 0; k < 3; k++)
        qpp[k] = z[k] * R0;
}

void Kane_Fr1Alpha(const tKaneFr1& fr, const double ra[3], double alpha[3])
{
    for (int i = 0; i < 3; i++)
        alpha[i] = fr.e[0][i] * ra[0] + fr.e[1][i] * ra[1] + fr.e[2][i] * ra[2] + fr.alpha0[i];
}

void Kane_CarrierAcc(const tKaneFr1& fr, const tKaneCarrier& ck, const double a0[3],
                     const double alpha[3], const double dt[3], const double dr[3],
                     const double bias[6], double qpp, tBodyFrame* frame)
{
    double pa[3], ww[3], wOm[3];
    pointAcc(alpha, fr.omega, ck.r, pa);
    cross(fr.omega, ck.w, ww);
    cross(fr.omega, ck.Om, wOm);
    const double relA[3] = {dt[0] * qpp + bias[0], dt[1] * qpp + bias[1], dt[2] * qpp + bias[2]};
    const double relAl[3] = {dr[0] * qpp + bias[3], dr[1] * qpp + bias[4], dr[2] * qpp + bias[5]};
    double RrelA[3], RrelAl[3];
    mulMV(fr.R, relA, RrelA);
    mulMV(fr.R, relAl, RrelAl);
    for (int i = 0; i < 3; i++) {
        frame->a_0[i] = a0[i] + pa[i] + 2.0 * ww[i] + RrelA[i];
        frame->alpha_0[i] = alpha[i] + wOm[i] + RrelAl[i];
    }
}

void Kane_Store(const tKaneSys* sys, double* A, int ld, double* B)
{
    for (int i = 0; i < sys->n; i++) {
        for (int j = 0; j <= i; j++)
            A[ld * i + j] = sys->A[i][j];
        B[i] = sys->B[i];
    }
}

void Kane_LogAnB(const char* title, const double* A, int ld, const double* B,
                 const double* qpp, int n)
{
    Log("car: A * qpp = B:  %s\n", title ? title : "");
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
 * Mounted bodies. A row k of the system moves the body's origin with V_k and turns the body
 * with W_k (its twist at the origin), so a point at rho from the origin has the partial
 * velocity V_k + W_k x rho. Lumped about the origin with mass m, first moment S = sum m rho and
 * inertia J0 about the origin, the body adds
 *   A[k][l] += m V_k.V_l + V_k.(W_l x S) + V_l.(W_k x S) + W_k.J0 W_l
 * and B[k] += V_k.F + W_k.M for the resultant F and the moment M about the origin, applied
 * minus inertial.
 */
void Kane_MountedKin(const tKaneFr1& fr, const double t0[3], const double v0[3],
                     const double jointPos[3], const double t[3], const double v[3], double rx,
                     double ry, double rvx, double rvy, tKaneMounted* mk, tBodyFrame* frame)
{
    const double sx = std::sin(rx), cx = std::cos(rx);
    const double sy = std::sin(ry), cy = std::cos(ry);
    const double RxRy[9] = {cy, 0.0, sy, sx * sy, cx, -sx * cy, -cx * sy, sx, cx * cy};
    const double* R = fr.R;
    mulMM(R, RxRy, mk->Q);
    const double p[3] = {jointPos[0] + t[0], jointPos[1] + t[1], jointPos[2] + t[2]};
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
    cross(fr.omega, mk->rM, wr);
    for (int i = 0; i < 3; i++) {
        mk->Om[i] = mk->ex[i] * rvx + mk->ey[i] * rvy;
        mk->omega[i] = fr.omega[i] + mk->Om[i];
        frame->t_0[i] = t0[i] + mk->rM[i];
        frame->v_0[i] = v0[i] + wr[i] + mk->w[i];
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

void Kane_AddMounted(tKaneSys* sys, const tKaneFr1& fr, const tKaneMounted& mk,
                     const tKaneRigid& rig, const double F[3], const double M[3], int row)
{
    enum { NT = 11 };
    const double m = rig.m;
    const double* R = fr.R;
    double S[3], J0[9];
    mulMV(mk.Q, rig.s, S);
    rotInertia(mk.Q, rig.J, J0);

    /* the twists of rows 0..5 and of the body's own five rows */
    int g[NT];
    double V[NT][3] = {}, Wt[NT][3] = {};
    for (int i = 0; i < 3; i++) {
        g[i] = i;
        V[i][i] = 1.0;
        g[3 + i] = 3 + i;
        cross(fr.e[i], mk.rM, V[3 + i]);
        for (int j = 0; j < 3; j++)
            Wt[3 + i][j] = fr.e[i][j];
        g[6 + i] = row + i;
        for (int j = 0; j < 3; j++)
            V[6 + i][j] = R[3 * j + i];
    }
    g[9] = row + 3;
    g[10] = row + 4;
    for (int j = 0; j < 3; j++) {
        Wt[9][j] = mk.ex[j];
        Wt[10][j] = mk.ey[j];
    }

    double P[NT][3], JW[NT][3];
    for (int k = 0; k < NT; k++) {
        cross(Wt[k], S, P[k]);
        mulMV(J0, Wt[k], JW[k]);
    }
    for (int k = 0; k < NT; k++)
        for (int l = 0; l <= k; l++) {
            /* the Fr0 translations do not couple with each other, nor z with the yaw rate */
            if ((k < 3 && k != l) || (k == 5 && l == 2))
                continue;
            sys->A[g[k]][g[l]] += m * dot(V[k], V[l]) + dot(V[k], P[l]) + dot(V[l], P[k])
                + dot(Wt[k], JW[l]);
        }

    /* velocity-product accelerations of the origin and of the body */
    double a0[3], ww[3], wOm[3], al0[3];
    pointAcc(fr.alpha0, fr.omega, mk.rM, a0);
    cross(fr.omega, mk.w, ww);
    cross(fr.omega, mk.Om, wOm);
    const double rr = mk.rvx * mk.rvy;
    const double relAl[3] = {0.0, -rr * mk.sx, rr * mk.cx};
    double RrelAl[3];
    mulMV(R, relAl, RrelAl);
    for (int i = 0; i < 3; i++) {
        a0[i] += 2.0 * ww[i];
        al0[i] = fr.alpha0[i] + wOm[i] + RrelAl[i];
    }

    /* applied minus inertial, about the origin */
    double aS[3], Sa[3], Ja[3], Jw[3], wJw[3], sW[3];
    pointAcc(al0, mk.omega, S, aS);
    cross(S, a0, Sa);
    mulMV(J0, al0, Ja);
    mulMV(J0, mk.omega, Jw);
    cross(mk.omega, Jw, wJw);
    mulMV(mk.Q, rig.sW, sW);
    const double Ft[3] = {F[0] - m * a0[0] - aS[0], F[1] - m * a0[1] - aS[1],
                          F[2] + rig.W - m * a0[2] - aS[2]};
    const double Mt[3] = {M[0] + sW[1] - Sa[0] - Ja[0] - wJw[0],
                          M[1] - sW[0] - Sa[1] - Ja[1] - wJw[1], M[2] - Sa[2] - Ja[2] - wJw[2]};
    for (int k = 0; k < NT; k++)
        sys->B[g[k]] += dot(V[k], Ft) + dot(Wt[k], Mt);
}

void Kane_MountedAcc(const tKaneFr1& fr, const tKaneMounted& mk, const double a0[3],
                     const double alpha[3], const double acc[5], tBodyFrame* frame)
{
    double pa[3], ww[3], wOm[3], Ra[3], RrelAl[3];
    pointAcc(alpha, fr.omega, mk.rM, pa);
    cross(fr.omega, mk.w, ww);
    cross(fr.omega, mk.Om, wOm);
    mulMV(fr.R, acc, Ra);
    const double rr = mk.rvx * mk.rvy;
    const double relAl[3] = {acc[3], acc[4] * mk.cx - rr * mk.sx, acc[4] * mk.sx + rr * mk.cx};
    mulMV(fr.R, relAl, RrelAl);
    for (int i = 0; i < 3; i++) {
        frame->a_0[i] = a0[i] + pa[i] + 2.0 * ww[i] + Ra[i];
        frame->alpha_0[i] = alpha[i] + wOm[i] + RrelAl[i];
    }
}
