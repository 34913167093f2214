/* The kinetic energy of a model's bodies at (q, qp) from their positions and rotations alone,
 * for the oracle tests of the mass matrix: each body's centre velocity and its body-axis angular
 * velocity (the skew part of R^T dR/dt) by central differences along qp; and the check of a
 * mass matrix against that energy's Hessian in the rates. */
#ifndef KS_VEHICLE_MBS_TESTS_POSEENERGY_H
#define KS_VEHICLE_MBS_TESTS_POSEENERGY_H

#include "vehicle/mbs/Mbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mbs_test {

/* bodies: mass and I[3] (principal inertia in body axes) each; pose(q, c, R) gives every body's
 * centre (3 numbers) and rotation (9, row-major) at q. */
template <class Body, class Pose>
double poseEnergy(const std::vector<Body>& bodies, Pose&& pose, const std::vector<double>& q,
                  const std::vector<double>& qp)
{
    const double e = 1e-6;
    const size_t n = q.size();
    std::vector<double> qa(n), qb(n), ca, cb, Ra, Rb, c0, R0;
    for (size_t k = 0; k < n; k++)
        qa[k] = q[k] + e * qp[k], qb[k] = q[k] - e * qp[k];
    pose(qa, ca, Ra);
    pose(qb, cb, Rb);
    pose(q, c0, R0);
    double T = 0;
    for (size_t b = 0; b < bodies.size(); b++) {
        double v2 = 0;
        for (int r = 0; r < 3; r++) {
            const double v = (ca[3 * b + r] - cb[3 * b + r]) / (2 * e);
            v2 += v * v;
        }
        double W[9];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                double s = 0;
                for (int k = 0; k < 3; k++)
                    s += R0[9 * b + 3 * k + i] * (Ra[9 * b + 3 * k + j] - Rb[9 * b + 3 * k + j]) / (2 * e);
                W[3 * i + j] = s;
            }
        const double w[3] = {0.5 * (W[7] - W[5]), 0.5 * (W[2] - W[6]), 0.5 * (W[3] - W[1])};
        T += 0.5 * bodies[b].mass * v2;
        for (int r = 0; r < 3; r++)
            T += 0.5 * bodies[b].I[r] * w[r] * w[r];
    }
    return T;
}

/* The record's n x n matrix A (lower triangle; zero where the plan's pattern has no entry)
 * against the Hessian in the rates of the model's pose energy T(q, qp) at the record's q (its
 * table qRef; model: its bodies and its pose(q, c, R)): M_ii = 2 T(e_i), and
 * M_ij = (T(e_i + e_j) - T(e_i - e_j)) / 2 for i != j, within 1e-6 of A's largest entry. */
template <class Model>
void expectMassIsEnergyHessian(const tMbsPlan* p, const double* Arec, double* const* qRef, int n,
                               Model& model)
{
    const std::vector<double> A(Arec, Arec + n * n);
    std::vector<double> q(n);
    for (int k = 0; k < n; k++)
        q[k] = *qRef[k];
    auto at = [&model](const std::vector<double>& x, std::vector<double>& c,
                       std::vector<double>& R) { model.pose(x, c, R); };
    auto T = [&](const std::vector<double>& qq, const std::vector<double>& qp) {
        return poseEnergy(model.bodies, at, qq, qp);
    };
    double scale = 0;
    for (double v : A)
        scale = std::max(scale, std::abs(v));
    std::vector<double> v(n, 0.0);
    for (int i = 0; i < n; i++) {
        v.assign(n, 0.0);
        v[i] = 1.0;
        EXPECT_NEAR(A[i * n + i], 2.0 * T(q, v), 1e-6 * scale) << i;
        for (int j = 0; j < i; j++) {
            v.assign(n, 0.0);
            v[i] = 1.0, v[j] = 1.0;
            const double tp = T(q, v);
            v[j] = -1.0;
            const double Mij = 0.5 * (tp - T(q, v));
            const double want = p->inPattern[i][j] ? A[i * n + j] : 0.0;
            EXPECT_NEAR(want, Mij, 1e-6 * scale) << i << ", " << j;
        }
    }
}

} // namespace mbs_test

#endif
