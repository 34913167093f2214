/* Checks of an equation set's record that need only its kinematics and its description, for the
 * kinds whose fixtures set a whole state from q and qp: the force points' velocities against
 * differences of their positions, and the mass matrix and the velocity part of B against the
 * kinetic energy of the evaluator's body states. */
#ifndef KS_VEHICLE_MBS_TESTS_KINCHECKS_H
#define KS_VEHICLE_MBS_TESTS_KINCHECKS_H

#include "numerics/MassBody.h"
#include "vehicle/SuspMBSBush.h"
#include "vehicle/mbs/Mbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace mbs_test {

/* A record M: its coordinates and force points, its state from q and qp (a null qp: at rest),
 * its kinematics, kinematics with dynamics at h = 0, and its description. */
template <class M> struct tRecordKin {
    int nQ, nPnt;
    tSuspMBS_Pnt* (*point)(M* m, int k);
    void (*setState)(M* m, const double* q, const double* qp);
    void (*kin)(M* m);
    void (*kinDyn)(M* m);
    const tMbsDescr* (*descr)(void);
};

/* t_0 or v_0 (field) of the record's nPnt points, flattened. */
template <class M>
std::vector<double> pointValues(M* m, int nPnt, tSuspMBS_Pnt* (*point)(M*, int),
                                double (tSuspMBS_Pnt::*field)[3])
{
    std::vector<double> v;
    for (int k = 0; k < nPnt; k++)
        for (int c = 0; c < 3; c++)
            v.push_back((point(m, k)->*field)[c]);
    return v;
}

inline std::vector<double> uniformVec(std::mt19937& rng, double lo, double hi, int n)
{
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(n);
    for (double& x : v)
        x = u(rng);
    return v;
}

/* Over three random states (q within ±0.6, qp within ±2): each point's velocity against the
 * central difference of its position along qp. */
template <class M>
void expectVelocitiesAreDerivatives(const tRecordKin<M>& K, M* m, std::mt19937& rng)
{
    for (int trial = 0; trial < 3; trial++) {
        const std::vector<double> q = uniformVec(rng, -0.6, 0.6, K.nQ),
                                  qp = uniformVec(rng, -2.0, 2.0, K.nQ);
        K.setState(m, q.data(), qp.data());
        K.kin(m);
        const std::vector<double> vel = pointValues(m, K.nPnt, K.point, &tSuspMBS_Pnt::v_0);
        const double h = 1e-6;
        std::vector<double> qa(q), qb(q);
        for (int i = 0; i < K.nQ; i++)
            qa[i] += h * qp[i], qb[i] -= h * qp[i];
        K.setState(m, qa.data(), qp.data());
        K.kin(m);
        const std::vector<double> pa = pointValues(m, K.nPnt, K.point, &tSuspMBS_Pnt::t_0);
        K.setState(m, qb.data(), qp.data());
        K.kin(m);
        const std::vector<double> pb = pointValues(m, K.nPnt, K.point, &tSuspMBS_Pnt::t_0);
        for (size_t k = 0; k < vel.size(); k++)
            EXPECT_NEAR(vel[k], (pa[k] - pb[k]) / (2 * h), 1e-6) << "point " << k / 3;
    }
}

/* Random force-element Jacobians on the plan's pattern (Jq within ±1e4, Jqp within ±1e2, drawn in
 * that order) into the record's n x n tables; the rest stays as it is. */
inline void randomJacobians(const tMbsPlan* p, int n, double* Jq, double* Jqp, std::mt19937& rng)
{
    const std::vector<double> k = uniformVec(rng, -1e4, 1e4, p->nPattern),
                              d = uniformVec(rng, -1e2, 1e2, p->nPattern);
    for (int e = 0; e < p->nPattern; e++) {
        Jq[p->patRow[e] * n + p->patCol[e]] = k[e];
        Jqp[p->patRow[e] * n + p->patCol[e]] = d[e];
    }
}

/* Kinetic energy from the bodies' own velocities in the workspace, independent of M; bodies
 * without a mass (markers) bring none. */
inline double kineticEnergy(const tMbsDescr* d, const void* rec, const tMbsWork& w)
{
    double T = 0.0;
    for (int b = 0; b < d->nBody; b++) {
        const tMbsBodyDescr& bd = d->body[b];
        if (bd.mass == MBS_NONE)
            continue;
        const tMassBody* mb = reinterpret_cast<const tMassBody*>(
            reinterpret_cast<const char*>(rec) + bd.mass);
        const tMbsBodyState& S = w.body[b];
        const double mass = bd.massMask & MBS_M_MASS ? mb->mass : 0.0;
        const int bit[3] = {MBS_M_IXX, MBS_M_IYY, MBS_M_IZZ};
        T += 0.5 * mass * (S.vO[0] * S.vO[0] + S.vO[1] * S.vO[1] + S.vO[2] * S.vO[2]);
        for (int k = 0; k < 3; k++) {
            /* the body-axis component: column k of R against omega */
            const double wk =
                S.R[k] * S.omega[0] + S.R[3 + k] * S.omega[1] + S.R[6 + k] * S.omega[2];
            if (bd.massMask & bit[k])
                T += 0.5 * mb->I[k][k] * wk * wk;
        }
    }
    return T;
}

/* At (q, qp): M (A's lower triangle) is the Hessian of T in the rates, and the velocity part of
 * B (B at qp less B at rest) is -(dM/dt·qp - grad_q T), by central differences of M. */
template <class M>
void expectEnergyForms(const tRecordKin<M>& K, M* m, const std::vector<double>& q,
                       const std::vector<double>& qp)
{
    const int n = K.nQ;
    auto Mat = [&](const std::vector<double>& qq) {
        K.setState(m, qq.data(), nullptr);
        K.kinDyn(m);
        std::vector<double> Mq(n * n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                Mq[i * n + j] = m->A[std::max(i, j) * n + std::min(i, j)];
        return Mq;
    };
    const std::vector<double> M0 = Mat(q);
    const std::vector<double> Brest(m->B, m->B + n);
    /* T is quadratic in the rates: central differences of step 1 give its Hessian exactly */
    auto T = [&](const std::vector<double>& v) {
        K.setState(m, q.data(), v.data());
        K.kin(m);
        return kineticEnergy(K.descr(), m, m->Mbs);
    };
    double mmax = 0.0;
    for (double x : M0)
        mmax = std::max(mmax, std::fabs(x));
    std::vector<double> z(n, 0.0);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            std::vector<double> a(z), b(z), c(z), d(z);
            a[i] += 1, a[j] += 1;
            b[i] += 1, b[j] -= 1;
            c[i] -= 1, c[j] += 1;
            d[i] -= 1, d[j] -= 1;
            const double H = (T(a) - T(b) - T(c) + T(d)) / 4.0;
            ASSERT_NEAR(M0[i * n + j], H, 1e-8 * mmax) << i << "," << j;
        }
    K.setState(m, q.data(), qp.data());
    K.kinDyn(m);
    const std::vector<double> Bv(m->B, m->B + n);
    const double h = 1e-5;
    std::vector<std::vector<double>> dM(n);
    for (int k = 0; k < n; k++) {
        std::vector<double> qa(q), qb(q);
        qa[k] += h, qb[k] -= h;
        const std::vector<double> Ma = Mat(qa), Mb = Mat(qb);
        dM[k].resize(n * n);
        for (int e = 0; e < n * n; e++)
            dM[k][e] = (Ma[e] - Mb[e]) / (2 * h);
    }
    for (int i = 0; i < n; i++) {
        double s = 0.0;
        for (int j = 0; j < n; j++)
            for (int k = 0; k < n; k++)
                s += (dM[k][i * n + j] - 0.5 * dM[i][j * n + k]) * qp[j] * qp[k];
        EXPECT_NEAR(Bv[i] - Brest[i], -s, 1e-6 * (1 + std::fabs(s))) << i;
    }
}

} // namespace mbs_test

#endif
