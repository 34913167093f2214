// A carrier's entries of A and B from the assembler against its terms summed in full, to the
// bit: the assembler leaves out the signed zeros of a carrier's zero first moment (and of its
// weight's zero moment) where that keeps every bit, and must sum them where a sum comes to zero
// (signed zeros) or is not finite.
#include "vehicle/generated/KaneAsm.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace kane_asm_test {

void crossOf(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double dotOf(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/* The short sums against the full ones within relative 1e-9 (absolute below 1): only where the
 * full sums are finite, as a left-out product of a structural zero with a NaN or an infinity
 * carries them into the full sums alone. */
inline bool closeTo(double got, double want)
{
    if (!std::isfinite(want))
        return true;
    return std::isfinite(got) && std::fabs(got - want) <= 1e-9 * std::max(std::fabs(want), 1.0);
}

std::uint64_t bitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct Case {
    const char* name;
    double angles[3];   /* rad, the car body's phi, theta, psi */
    double r[3];        /* m, the carrier's centre of mass from Fr1's origin */
    double Vc[3], Wc[3];
};

/* The lower triangle of rows 0..6 that one carrier on the car body adds to a cleared system,
 * by the terms m V_k.V_l + V_k.(W_l x S) + V_l.(W_k x S) + W_k.J0 W_l with S = 0, in that order
 * (the carrier's inertia J0 is diagonal in Fr0 here, Q being the identity). */
void expectedRows(const tKaneGroup& g, const Case& c, double m, const double J[3],
                  double A[7][7])
{
    double V[7][3] = {}, W[7][3] = {};
    for (int k = 0; k < 3; k++)
        V[k][k] = 1.0;
    for (int k = 3; k < 6; k++) {
        double wr[3];
        crossOf(g.W[k], c.r, wr);
        for (int i = 0; i < 3; i++) {
            V[k][i] = g.V[k][i] + wr[i];
            W[k][i] = g.W[k][i];
        }
    }
    for (int i = 0; i < 3; i++) {
        V[6][i] = c.Vc[i];
        W[6][i] = c.Wc[i];
    }
    const double S[3] = {0.0, 0.0, 0.0};
    double P[7][3], JW[7][3];
    for (int k = 3; k < 7; k++) {
        crossOf(W[k], S, P[k]);
        for (int i = 0; i < 3; i++)
            JW[k][i] = (i == 0 ? J[0] : 0.0) * W[k][0] + (i == 1 ? J[1] : 0.0) * W[k][1]
                + (i == 2 ? J[2] : 0.0) * W[k][2];
    }
    for (int i = 0; i < 7; i++)
        for (int j = 0; j < 7; j++)
            A[i][j] = 0.0;
    for (int k = 0; k < 3; k++)
        A[k][k] += m;
    for (int k = 3; k < 7; k++) {
        for (int l = 0; l < 3; l++)
            if (k != 5 || l != 2)
                A[k][l] += m * V[k][l] + P[k][l];
        for (int l = 3; l <= k; l++)
            A[k][l] += m * dotOf(V[k], V[l]) + dotOf(V[k], P[l]) + dotOf(V[l], P[k])
                + dotOf(W[k], JW[l]);
    }
}

TEST(KaneAsmCarrier, EntriesEqualTheFullSums)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        /* every entry non-zero: the zeros of S are left out */
        {"general", {0.1, -0.05, 0.3}, {1.2, 0.8, -0.3}, {0.01, 0.02, 0.99}, {0.1, -0.02, 0.03}},
        /* at the group's origin, level: zero entries whose sign the zeros of S decide */
        {"zero entries", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {-0.0, 0.0, 1.0}, {0.0, -0.0, 0.0}},
        {"negative zeros", {-0.0, 0.0, -0.0}, {-0.0, 0.5, -0.0}, {-0.0, -0.0, -1.0}, {-0.0, 0.0, 0.0}},
        /* non-finite partial velocities: the zeros of S meet them as 0 * inf = NaN */
        {"inf", {0.1, 0.0, 0.2}, {1.0, -0.7, 0.1}, {inf, 0.0, 1.0}, {0.0, 0.0, 0.1}},
        {"nan", {0.1, 0.0, 0.2}, {1.0, -0.7, 0.1}, {0.0, 0.0, 1.0}, {nan, 0.0, 0.1}},
    };
    const double m = 40.0, J[3] = {0.7, 1.3, 0.7};
    for (const Case& c : cases) {
        tKaneFr1 fr;
        const double rates[3] = {0.0, 0.0, 0.0}, zero[3] = {0.0, 0.0, 0.0};
        Kane_Fr1Kin(c.angles, rates, &fr);
        tKaneGroup g;
        Kane_Fr1Group(fr, zero, zero, &g);

        tKaneCarrier ck = {};
        const double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < 3; i++) {
            ck.r[i] = c.r[i];
            ck.Vc[i] = c.Vc[i];
            ck.Wc[i] = c.Wc[i];
        }
        std::memcpy(ck.Q, Q, sizeof Q);
        tMassBody body = {};
        body.mass = m;
        for (int i = 0; i < 3; i++)
            body.I[i][i] = J[i];
        const double bias[6] = {};

        tKaneSys sys;
        Kane_Begin(&sys, 7);
        Kane_AddCarrier(&sys, g, ck, &body, bias, zero, zero, 0.0, 6);
        double want[7][7];
        expectedRows(g, c, m, J, want);
        for (int i = 0; i < 7; i++)
            for (int j = 0; j <= i; j++) {
                const double got = sys.A[i][j], exp = want[i][j];
                EXPECT_TRUE(closeTo(got, exp))
                    << c.name << " A[" << i << "][" << j << "] = " << got << ", not " << exp;
            }
    }
}

void mulOf(const double M[9], const double v[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = M[3 * i] * v[0] + M[3 * i + 1] * v[1] + M[3 * i + 2] * v[2];
}

/* The right side: the carrier's applied minus inertial load at its centre of mass (S = 0 and no
 * moment of the weight, both summed as signed zeros) through its twists, plus genFrc on row 6. */
struct LoadCase {
    const char* name;
    double omega[3], alpha0[3], a0[3];   /* the group's velocity-product motion, Fr0 */
    double Frc[3], Trq[3];               /* on the carrier, its axes (= Fr0 here) */
};

TEST(KaneAsmCarrier, RightSideEqualsTheFullSums)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LoadCase cases[] = {
        /* every sum non-zero: the zeros of S and of the weight's moment are left out */
        {"general", {0.1, -0.2, 0.3}, {1.5, -0.5, 0.25}, {0.3, 2.0, -1.0}, {120, -40, 3000}, {5, 7, -2}},
        /* at rest without loads: zero sums whose sign the left-out zeros decide */
        {"at rest", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-0.0, 0, 0}, {0, -0.0, 0}},
        {"nan", {0.1, nan, 0.3}, {1.5, -0.5, 0.25}, {0.3, 2.0, -1.0}, {120, -40, 3000}, {5, 7, -2}},
    };
    const double m = 40.0, J[3] = {0.7, 1.3, 0.7}, weight = -9.806 * m, genFrc = 25.0;
    const double r[3] = {1.2, 0.8, -0.3}, Vc[3] = {0.01, 0.02, 0.99}, Wc[3] = {0.1, -0.02, 0.03};
    const double wwr[3] = {0.02, -0.01, 0.005}, ww[3] = {0.3, 0.1, -0.2}, wOm[3] = {-0.4, 0.2, 0.1};
    const double bias[6] = {0.1, -0.2, 0.05, 0.01, 0.02, -0.03};
    const double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double J0[9] = {J[0], 0, 0, 0, J[1], 0, 0, 0, J[2]};
    for (const LoadCase& c : cases) {
        tKaneFr1 fr;
        const double angles[3] = {0.1, -0.05, 0.3}, rates[3] = {0, 0, 0}, zero[3] = {0, 0, 0};
        Kane_Fr1Kin(angles, rates, &fr);
        tKaneGroup g;
        Kane_Fr1Group(fr, zero, zero, &g);
        tKaneCarrier ck = {};
        for (int i = 0; i < 3; i++) {
            g.omega[i] = c.omega[i];
            g.alpha0[i] = c.alpha0[i];
            g.a0[i] = c.a0[i];
            ck.r[i] = r[i];
            ck.Vc[i] = Vc[i];
            ck.Wc[i] = Wc[i];
            ck.omega[i] = c.omega[i] + Wc[i];
            ck.wwr[i] = wwr[i];
            ck.ww[i] = ww[i];
            ck.wOm[i] = wOm[i];
        }
        std::memcpy(ck.Q, Q, sizeof Q);
        tMassBody body = {};
        body.mass = m;
        body.weight = weight;
        for (int i = 0; i < 3; i++)
            body.I[i][i] = J[i];
        tKaneSys sys;
        Kane_Begin(&sys, 7);
        Kane_AddCarrier(&sys, g, ck, &body, bias, c.Frc, c.Trq, genFrc, 6);

        /* the accelerations at the centre of mass, then the full sums of the load */
        double t[3], Rab[3], Ral[3], a0[3], al0[3];
        crossOf(g.alpha0, r, t);
        mulOf(g.R, bias, Rab);
        mulOf(g.R, bias + 3, Ral);
        for (int i = 0; i < 3; i++) {
            a0[i] = wwr[i] + t[i];
            a0[i] += g.a0[i];
            a0[i] += 2.0 * ww[i] + Rab[i];
            al0[i] = g.alpha0[i] + wOm[i] + Ral[i];
        }
        const double S[3] = {0, 0, 0}, sW[3] = {0, 0, 0};
        double F0[3], T0[3], t1[3], u[3], aS[3], Sa[3], Ja[3], Jw[3], wJw[3];
        mulOf(Q, c.Frc, F0);
        mulOf(Q, c.Trq, T0);
        crossOf(al0, S, t1);
        crossOf(ck.omega, S, u);
        crossOf(ck.omega, u, aS);
        for (int i = 0; i < 3; i++)
            aS[i] += t1[i];
        crossOf(S, a0, Sa);
        mulOf(J0, al0, Ja);
        mulOf(J0, ck.omega, Jw);
        crossOf(ck.omega, Jw, wJw);
        const double Ft[3] = {F0[0] - m * a0[0] - aS[0], F0[1] - m * a0[1] - aS[1],
                              F0[2] + weight - m * a0[2] - aS[2]};
        const double Mt[3] = {T0[0] + sW[1] - Sa[0] - Ja[0] - wJw[0],
                              T0[1] - sW[0] - Sa[1] - Ja[1] - wJw[1], T0[2] - Sa[2] - Ja[2] - wJw[2]};
        double want[7];
        for (int k = 0; k < 3; k++)
            want[k] = 0.0 + Ft[k];
        for (int k = 3; k < 7; k++) {
            double V[3], W[3];
            if (k < 6) {
                double wr[3];
                crossOf(g.W[k], r, wr);
                for (int i = 0; i < 3; i++) {
                    V[i] = g.V[k][i] + wr[i];
                    W[i] = g.W[k][i];
                }
            } else {
                std::memcpy(V, Vc, sizeof V);
                std::memcpy(W, Wc, sizeof W);
            }
            want[k] = 0.0 + (dotOf(V, Ft) + dotOf(W, Mt));
        }
        want[6] += genFrc;
        for (int k = 0; k < 7; k++) {
            EXPECT_TRUE(closeTo(sys.B[k], want[k]))
                << c.name << " B[" << k << "] = " << sys.B[k] << ", not " << want[k];
        }
    }
}

/* A load that Kane_GroupLoadIsZero calls zero must leave sums begun at +0 as they are in every
 * bit through both load functions; one that would change them (a NaN through a non-finite
 * rotation or an overflowing lever) must not be called zero. */
TEST(KaneAsmLoad, ZeroLoadsLeaveSumsAsTheyAre)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double Rturn[9] = {0.8, -0.6, 0.0, 0.6, 0.8, 0.0, 0.0, 0.0, 1.0};
    const double Rinf[9] = {1.0, 0.0, 0.0, 0.0, inf, 0.0, 0.0, 0.0, 1.0};
    const double Rnan[9] = {1.0, 0.0, 0.0, 0.0, 1.0, nan, 0.0, 0.0, 1.0};
    const double Rone[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const double Rlarge[9] = {5e148, -5e148, 5e148, 5e148, 5e148, -5e148, 5e148, 5e148, 5e148};
    const double z[3] = {0.0, 0.0, 0.0}, zm[3] = {-0.0, 0.0, -0.0}, zn[3] = {-0.0, -0.0, -0.0};
    const double frc[3] = {120.0, -40.0, 3000.0}, tiny[3] = {0.0, 5e-324, 0.0};
    const double pos[3] = {1.2, -0.8, 0.3}, far[3] = {1e308, 1e308, 0.0}, pinf[3] = {inf, 0, 0};
    const double large[3] = {1e149, -1e149, 0.0}, edge[3] = {0.0, -KANE_SMALL / 4, 0.0};
    const double pnan[3] = {0.0, nan, 0.0}, fnan[3] = {nan, 0.0, 0.0};
    const double base0[3] = {0.0, 0.0, 0.0}, baseFar[3] = {-1e308, 0.0, 0.0};
    /* a front jack's point and a joint's origin: coordinates on both sides of 2, whose bits'
     * OR has the exponent of infinity */
    const double jack[3] = {2.7, 0.775, 0.298}, baseJoint[3] = {-2.1, 0.0, 0.6};
    struct LoadCase {
        const char* name;
        const double *R, *base, *Frc, *pos, *Trq;
        bool zero;   /* what the answer must be */
    } const cases[] = {
        {"zero force and torque", Rturn, base0, zm, pos, zn, true},
        {"zero force without its point", Rturn, base0, z, nullptr, nullptr, true},
        {"zero torque only", Rone, base0, nullptr, nullptr, zn, true},
        {"nothing given", Rturn, base0, nullptr, nullptr, nullptr, true},
        {"infinite rotation", Rinf, base0, z, nullptr, z, false},
        {"NaN rotation", Rnan, base0, nullptr, nullptr, zm, false},
        {"lever overflows", Rone, base0, z, far, nullptr, false},
        {"large lever", Rone, base0, zm, large, nullptr, true},
        {"lever across 2", Rturn, base0, z, jack, nullptr, true},
        {"origin across 2", Rturn, baseJoint, zm, pos, nullptr, true},
        {"large rotation and lever", Rlarge, base0, zm, large, nullptr, true},
        {"lever at the bound", Rone, base0, z, edge, nullptr, false},
        {"origin far off", Rone, baseFar, z, far, nullptr, false},
        {"infinite point", Rturn, base0, zm, pinf, nullptr, false},
        {"NaN point", Rturn, base0, z, pnan, nullptr, false},
        {"NaN force", Rturn, base0, fnan, pos, z, false},
        {"a force", Rturn, base0, frc, pos, nullptr, false},
        {"a subnormal torque", Rturn, base0, nullptr, nullptr, tiny, false},
    };
    /* sums begun at +0: zeros among them are +0 */
    const double F0[3] = {10.0, 0.0, -3.0}, M0[3] = {0.0, 2.0, 0.0};
    for (const LoadCase& c : cases) {
        tKaneGroup g = {};
        std::memcpy(g.R, c.R, sizeof g.R);
        std::memcpy(g.base, c.base, sizeof g.base);
        const bool zero = Kane_GroupLoadIsZero(Kane_GroupSmall(g), c.Frc, c.pos, c.Trq);
        EXPECT_EQ(zero, c.zero) << c.name;
        if (!zero)
            continue;
        for (bool rotated : {true, false}) {
            double F[3], M[3];
            std::memcpy(F, F0, sizeof F);
            std::memcpy(M, M0, sizeof M);
            if (rotated)
                Kane_GroupLoad1(g, c.Frc, c.pos, c.Trq, F, M);
            else
                Kane_GroupLoad0(g, c.Frc, c.pos, c.Trq, F, M);
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(bitsOf(F[i]), bitsOf(F0[i])) << c.name << " F[" << i << "] " << rotated;
                EXPECT_EQ(bitsOf(M[i]), bitsOf(M0[i])) << c.name << " M[" << i << "] " << rotated;
            }
        }
    }
    /* where a sum is -0 the full sum may turn it to +0, which is why only sums begun at +0 may
     * leave a zero load out */
    tKaneGroup g = {};
    std::memcpy(g.R, Rturn, sizeof g.R);
    double F[3] = {-0.0, 1.0, 1.0}, M[3] = {1.0, 1.0, 1.0};
    Kane_GroupLoad1(g, z, nullptr, nullptr, F, M);
    EXPECT_EQ(bitsOf(F[0]), bitsOf(0.0));
}

/* The inline torque gives Kane_GroupLoad1's bits for a torque alone: random torques and
 * rotations, signed zeros in the sums, and non-finite values in the torque or the rotation. */
TEST(KaneAsmLoad, InlineTorqueEqualsTheGeneralLoad)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double special[] = {0.0, -0.0, inf, -inf, nan};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 0; n < 40; n++) {
        tKaneGroup g = {};
        for (double& x : g.R)
            x = u(rng);
        double trq[3], F0[3], M0[3];
        for (int i = 0; i < 3; i++) {
            trq[i] = 50.0 * u(rng);
            F0[i] = 10.0 * u(rng);
            M0[i] = n % 3 ? 10.0 * u(rng) : -0.0;   /* -0 sums: -0 + -0 stays -0 */
        }
        /* past the first cases a special value in the torque or the rotation */
        if (n >= 10) {
            if (n % 2)
                trq[n % 3] = special[n % 5];
            else
                g.R[n % 9] = special[n % 5];
        }
        double M[3], Fw[3], Mw[3];
        std::memcpy(Fw, F0, sizeof Fw);
        std::memcpy(Mw, M0, sizeof Mw);
        Kane_GroupLoad1(g, nullptr, nullptr, trq, Fw, Mw);
        std::memcpy(M, M0, sizeof M);
        Kane_GroupTorque1(g, trq, M);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(bitsOf(Fw[i]), bitsOf(F0[i])) << n;
            EXPECT_TRUE(std::isnan(Mw[i]) ? std::isnan(M[i]) : bitsOf(M[i]) == bitsOf(Mw[i]))
                << n << " M[" << i << "] = " << M[i] << ", not " << Mw[i];
        }
    }
}

/* A carrier on the car body with every term of its entries summed in full, zeros and all: the
 * rotated inertia Q I Q^T of all nine products, R times the bias, the load about the centre of
 * mass with the zero first moment's terms (netLoad with S = 0) and the entries with W x S. */
void fullCarrier(const tKaneGroup& g, const tKaneCarrier& ck, const tMassBody& body,
                 const double bias[6], const double Frc[3], const double Trq[3], double genFrc,
                 double A[7][7], double B[7])
{
    const double* Q = ck.Q;
    const double m = body.mass;
    double QI[9], J0[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            QI[3 * i + j] = Q[3 * i] * body.I[0][j] + Q[3 * i + 1] * body.I[1][j]
                + Q[3 * i + 2] * body.I[2][j];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            J0[3 * i + j] =
                QI[3 * i] * Q[3 * j] + QI[3 * i + 1] * Q[3 * j + 1] + QI[3 * i + 2] * Q[3 * j + 2];
    double t[3], Rab[3], Ral[3], a0[3], al0[3];
    crossOf(g.alpha0, ck.r, t);
    mulOf(g.R, bias, Rab);
    mulOf(g.R, bias + 3, Ral);
    for (int i = 0; i < 3; i++) {
        a0[i] = ck.wwr[i] + t[i];
        a0[i] += g.a0[i];
        a0[i] += 2.0 * ck.ww[i] + Rab[i];
        al0[i] = g.alpha0[i] + ck.wOm[i] + Ral[i];
    }
    const double S[3] = {0, 0, 0}, sW[3] = {0, 0, 0};
    double F0[3], T0[3], t1[3], u[3], aS[3], Sa[3], Ja[3], Jw[3], wJw[3];
    mulOf(Q, Frc, F0);
    mulOf(Q, Trq, T0);
    crossOf(al0, S, t1);
    crossOf(ck.omega, S, u);
    crossOf(ck.omega, u, aS);
    for (int i = 0; i < 3; i++)
        aS[i] += t1[i];
    crossOf(S, a0, Sa);
    mulOf(J0, al0, Ja);
    mulOf(J0, ck.omega, Jw);
    crossOf(ck.omega, Jw, wJw);
    const double Ft[3] = {F0[0] - m * a0[0] - aS[0], F0[1] - m * a0[1] - aS[1],
                          F0[2] + body.weight - m * a0[2] - aS[2]};
    const double Mt[3] = {T0[0] + sW[1] - Sa[0] - Ja[0] - wJw[0],
                          T0[1] - sW[0] - Sa[1] - Ja[1] - wJw[1], T0[2] - Sa[2] - Ja[2] - wJw[2]};

    double V[7][3], W[7][3], P[7][3], JW[7][3];
    for (int k = 3; k < 7; k++) {
        if (k < 6) {
            double wr[3];
            crossOf(g.W[k], ck.r, wr);
            for (int i = 0; i < 3; i++) {
                V[k][i] = g.V[k][i] + wr[i];
                W[k][i] = g.W[k][i];
            }
        } else {
            std::memcpy(V[k], ck.Vc, sizeof V[k]);
            std::memcpy(W[k], ck.Wc, sizeof W[k]);
        }
        crossOf(W[k], S, P[k]);
        mulOf(J0, W[k], JW[k]);
    }
    for (int i = 0; i < 7; i++) {
        B[i] = 0.0;
        for (int j = 0; j < 7; j++)
            A[i][j] = 0.0;
    }
    for (int k = 0; k < 3; k++) {
        A[k][k] += m;
        B[k] += Ft[k];
    }
    for (int k = 3; k < 7; k++) {
        for (int l = 0; l < 3; l++)
            if (k != 5 || l != 2)
                A[k][l] += m * V[k][l] + P[k][l];
        for (int l = 3; l <= k; l++)
            A[k][l] += m * dotOf(V[k], V[l]) + dotOf(V[k], P[l]) + dotOf(V[l], P[k])
                + dotOf(W[k], JW[l]);
        B[k] += dotOf(V[k], Ft) + dotOf(W[k], Mt);
    }
    B[6] += genFrc;
}

/* On the car body, with a diagonal carrier inertia and no bias, the assembler leaves out the
 * products with the structural zeros (inertia products, the angles' zero partial velocities,
 * e_theta's z and e_psi's x, y, R times the zero bias) where every written term is non-zero and
 * finite; the full sums decide where a term comes to zero or is not finite. */
TEST(KaneAsmCarrier, StructuralZerosLeftOutKeepTheSums)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct CarrierCase {
        const char* name;
        double angles[3], rates[3];   /* the car body's */
        double trans[3];              /* the carrier's travel from its reference point */
        double Ixy;                   /* the inertia's xy product (both triangles) */
        double bias0;                 /* the first bias acceleration, the others zero */
        double trq[3];                /* torque on the carrier, its axes */
    } const cases[] = {
        /* every term non-zero: the zeros are left out */
        {"general", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, {0.0, 0.0, 0.01}, 0.0, 0.0, {3, 0, -1}},
        {"turned", {0.3, -0.2, 2.5}, {0.7, -0.4, 0.9}, {0.0, 0.0, 0.05}, 0.0, 0.0, {30, 4, -10}},
        {"negative-zero products", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, {0, 0, -0.02}, -0.0,
         -0.0, {3, 0, -1}},
        /* exact zeros among the terms: zero yaw, then a level body at rest */
        {"zero yaw", {0.01, -0.02, 0.0}, {0.2, -0.1, 0.0}, {0.0, 0.0, 0.01}, 0.0, 0.0, {3, 0, -1}},
        {"level at rest", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0, 0.0, {0, 0, 0}},
        /* the full sums only: a product of inertia, a bias */
        {"inertia product", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, {0, 0, 0.01}, 0.05, 0.0,
         {3, 0, -1}},
        {"bias", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, {0, 0, 0.01}, 0.0, 0.3, {3, 0, -1}},
        /* not finite: a zero factor meets inf or NaN in the full sums */
        {"infinite travel", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, {0, 0, inf}, 0.0, 0.0,
         {3, 0, -1}},
        {"NaN rate", {0.01, -0.02, 0.003}, {0.2, nan, 0.05}, {0, 0, 0.01}, 0.0, 0.0, {3, 0, -1}},
        {"NaN torque", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, {0, 0, 0.01}, 0.0, 0.0,
         {3, nan, -1}},
    };
    const double refPos[3] = {1.9, 0.8, -0.4}, dt[3] = {0.0, -0.0, 1.0}, dr[3] = {0, 0, 0.02};
    /* toe and camber of the carrier in the body's axes */
    const double c1 = std::cos(0.003), s1 = std::sin(0.003), c2 = std::cos(0.01), s2 = std::sin(0.01);
    const double rot[9] = {c1, -s1 * c2, s1 * s2, s1, c1 * c2, -c1 * s2, -0.0, s2, c2};
    const double frc[3] = {0.07, -28.4, 2843.0}, t0[3] = {0.5, -0.2, 0.3}, v0[3] = {0.1, 0, 0};
    for (const CarrierCase& c : cases) {
        tKaneFr1 fr;
        Kane_Fr1Kin(c.angles, c.rates, &fr);
        tKaneGroup g;
        Kane_Fr1Group(fr, t0, v0, &g);
        tKaneCarrier ck;
        tBodyFrame frame = {};
        Kane_CarrierKin(g, refPos, c.trans, rot, dt, dr, 0.03, &ck, &frame);
        tMassBody body = {};
        body.mass = 40.0;
        body.weight = -9.806 * body.mass;
        body.I[0][0] = 0.7;
        body.I[1][1] = 0.3;
        body.I[2][2] = 0.7;
        body.I[0][1] = body.I[1][0] = c.Ixy;
        const double bias[6] = {c.bias0, 0, 0, 0, 0, 0};
        const double genFrc = -1225.0;

        tKaneSys sys;
        Kane_Begin(&sys, 7);
        Kane_AddCarrier(&sys, g, ck, &body, bias, frc, c.trq, genFrc, 6);
        double A[7][7], B[7];
        fullCarrier(g, ck, body, bias, frc, c.trq, genFrc, A, B);
        for (int i = 0; i < 7; i++) {
            for (int j = 0; j <= i; j++) {
                EXPECT_TRUE(closeTo(sys.A[i][j], A[i][j]))
                    << c.name << " A[" << i << "][" << j << "] = " << sys.A[i][j] << ", not "
                    << A[i][j];
            }
            EXPECT_TRUE(closeTo(sys.B[i], B[i]))
                << c.name << " B[" << i << "] = " << sys.B[i] << ", not " << B[i];
        }
    }
}

/* The lump of a frame half on the car body's group with every term summed in full: the load of
 * netLoad with the origin acceleration's terms, the twists at the origin (W x 0 added to V) and
 * the entries of the body with its first moment S. */
void fullGroup(const tKaneGroup& g, const tKaneRigid& rig, const double F[3], const double M[3],
               double A[6][6], double B[6])
{
    const double* R = g.R;
    const double m = rig.m;
    double RJ[9], S[3], J0[9], sW[3];
    mulOf(R, rig.s, S);
    mulOf(R, rig.sW, sW);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            RJ[3 * i + j] = R[3 * i] * rig.J[j] + R[3 * i + 1] * rig.J[3 + j]
                + R[3 * i + 2] * rig.J[6 + j];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            J0[3 * i + j] =
                RJ[3 * i] * R[3 * j] + RJ[3 * i + 1] * R[3 * j + 1] + RJ[3 * i + 2] * R[3 * j + 2];
    double t1[3], u[3], aS[3], Sa[3], Ja[3], Jw[3], wJw[3];
    crossOf(g.alpha0, S, t1);
    crossOf(g.omega, S, u);
    crossOf(g.omega, u, aS);
    for (int i = 0; i < 3; i++)
        aS[i] += t1[i];
    crossOf(S, g.a0, Sa);
    mulOf(J0, g.alpha0, Ja);
    mulOf(J0, g.omega, Jw);
    crossOf(g.omega, Jw, wJw);
    const double* a0 = g.a0;
    const double Ft[3] = {F[0] - m * a0[0] - aS[0], F[1] - m * a0[1] - aS[1],
                          F[2] + rig.W - m * a0[2] - aS[2]};
    const double Mt[3] = {M[0] + sW[1] - Sa[0] - Ja[0] - wJw[0], M[1] - sW[0] - Sa[1] - Ja[1] - wJw[1],
                          M[2] - Sa[2] - Ja[2] - wJw[2]};
    const double origin[3] = {0, 0, 0};
    double V[6][3], P[6][3], JW[6][3];
    for (int k = 3; k < 6; k++) {
        double wr[3];
        crossOf(g.W[k], origin, wr);
        for (int i = 0; i < 3; i++)
            V[k][i] = g.V[k][i] + wr[i];
        crossOf(g.W[k], S, P[k]);
        mulOf(J0, g.W[k], JW[k]);
    }
    for (int i = 0; i < 6; i++) {
        B[i] = 0.0;
        for (int j = 0; j < 6; j++)
            A[i][j] = 0.0;
    }
    for (int k = 0; k < 3; k++) {
        A[k][k] += m;
        B[k] += Ft[k];
    }
    for (int k = 3; k < 6; k++) {
        for (int l = 0; l < 3; l++)
            if (k != 5 || l != 2)
                A[k][l] += m * V[k][l] + P[k][l];
        for (int l = 3; l <= k; l++)
            A[k][l] += m * dotOf(V[k], V[l]) + dotOf(V[k], P[l]) + dotOf(V[l], P[k])
                + dotOf(g.W[k], JW[l]);
        B[k] += dotOf(V[k], Ft) + dotOf(g.W[k], Mt);
    }
}

/* The lump on the car body's group: its angles' zero V, the zero components of e_theta and
 * e_psi and the zero origin acceleration are left out where every written term is non-zero and
 * finite, and the full sums decide otherwise. */
TEST(KaneAsmGroup, StructuralZerosLeftOutKeepTheSums)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct GroupCase {
        const char* name;
        double angles[3], rates[3];
        double s1;         /* the lump's first moment along y */
        double F0;         /* the load's x force */
        bool accel;        /* an origin acceleration (the full sums only) */
    } const cases[] = {
        {"general", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, 0.0, 35.0, false},
        {"turned", {0.3, -0.2, 2.5}, {0.7, -0.4, 0.9}, 3.0, 350.0, false},
        {"lateral first moment", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, 12.0, 35.0, false},
        /* exact zeros among the terms */
        {"level at rest", {0, 0, 0}, {0, 0, 0}, 0.0, 0.0, false},
        {"zero yaw", {0.01, -0.02, 0.0}, {0.2, -0.1, 0.0}, 0.0, 35.0, false},
        {"negative zero force", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, 0.0, -0.0, false},
        /* not finite */
        {"NaN rate", {0.01, -0.02, 0.003}, {nan, -0.1, 0.05}, 0.0, 35.0, false},
        {"infinite force", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, 0.0, inf, false},
        {"infinite first moment", {0.01, -0.02, 0.003}, {0.2, -0.1, 0.05}, inf, 35.0, false},
    };
    for (const GroupCase& c : cases) {
        tKaneFr1 fr;
        Kane_Fr1Kin(c.angles, c.rates, &fr);
        tKaneGroup g;
        const double t0[3] = {0.5, -0.2, 0.3}, v0[3] = {0.1, 0, 0};
        Kane_Fr1Group(fr, t0, v0, &g);
        if (c.accel)
            g.a0[2] = 0.25;
        /* a body at (1.0, 0, 0.7) with its inertia, as Kane_RigidAdd lumps it */
        tKaneRigid rig;
        Kane_RigidBegin(&rig);
        tMassBody body = {};
        body.mass = 1000.0;
        body.weight = -9806.0;
        body.I[0][0] = 300.0;
        body.I[1][1] = body.I[2][2] = 2000.0;
        const double pos[3] = {1.0, 0.0, 0.7};
        Kane_RigidAdd(&rig, &body, pos);
        rig.s[1] = c.s1;
        const double F[3] = {c.F0, -12.0, 480.0}, M[3] = {3.0, -150.0, 0.5};

        double A[6][6], B[6];
        fullGroup(g, rig, F, M, A, B);
        /* added to Kane_Begin's zeros, or as the first terms of rows Kane_BeginFirst left as
         * they were (NaN here), which the lump must then write whole */
        for (const bool first : {false, true}) {
            tKaneSys sys;
            if (first) {
                std::memset(&sys, 0xff, sizeof sys);
                Kane_BeginFirst(&sys, 6, true, 6, 6);
                Kane_AddGroupFirstOn(&sys, g, Kane_GroupIsFr1(g), rig, F, M);
            } else {
                Kane_Begin(&sys, 6);
                Kane_AddGroup(&sys, g, rig, F, M);
            }
            const char* how = first ? " first" : "";
            for (int i = 0; i < 6; i++) {
                for (int j = 0; j <= i; j++) {
                    EXPECT_TRUE(closeTo(sys.A[i][j], A[i][j]))
                        << c.name << how << " A[" << i << "][" << j << "] = " << sys.A[i][j]
                        << ", not " << A[i][j];
                }
                EXPECT_TRUE(closeTo(sys.B[i], B[i]))
                    << c.name << how << " B[" << i << "] = " << sys.B[i] << ", not " << B[i];
            }
        }
    }
}

/* The car body's origin and angular acceleration from qpp: the products with the group's zero
 * partial velocities and unit vectors are left out where all six results are non-zero and
 * finite, else summed in full (zero accelerations, a NaN). */
TEST(KaneAsmGroup, AccelerationsEqualTheFullSums)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct AccCase {
        const char* name;
        double angles[3];
        double qpp[6];
    } const cases[] = {
        {"general", {0.3, -0.2, 2.5}, {0.4, -1.5, 9.81, 0.25, -0.125, 0.7}},
        {"small angles", {0.01, -0.02, 0.003}, {1e-9, -2e-8, 3e-7, 1e-6, -2e-6, 5e-7}},
        {"zero yaw rate", {0.3, -0.2, 2.5}, {0.4, -1.5, 9.81, 0.0, -0.0, 0.0}},
        {"at rest", {0, 0, 0}, {0, -0.0, 0, 0, 0, -0.0}},
        {"NaN", {0.3, -0.2, 2.5}, {0.4, nan, 9.81, 0.25, -0.125, 0.7}},
        {"infinite pitch rate", {0.3, -0.2, 2.5}, {0.4, -1.5, 9.81, 0.25, inf, 0.7}},
    };
    for (const AccCase& c : cases) {
        tKaneFr1 fr;
        const double rates[3] = {0.2, -0.1, 0.05}, t0[3] = {0, 0, 0.3}, v0[3] = {1, 0, 0};
        Kane_Fr1Kin(c.angles, rates, &fr);
        tKaneGroup g;
        Kane_Fr1Group(fr, t0, v0, &g);
        double a[3], alpha[3], wa[3], walpha[3];
        Kane_GroupAcc(g, c.qpp, a, alpha);
        for (int i = 0; i < 3; i++) {
            wa[i] = g.a0[i];
            walpha[i] = g.alpha0[i];
        }
        for (int k = 0; k < 6; k++)
            for (int i = 0; i < 3; i++) {
                wa[i] += g.V[k][i] * c.qpp[k];
                walpha[i] += g.W[k][i] * c.qpp[k];
            }
        for (int i = 0; i < 3; i++) {
            EXPECT_TRUE(closeTo(a[i], wa[i])) << c.name << " a[" << i << "]";
            EXPECT_TRUE(closeTo(alpha[i], walpha[i]))
                << c.name << " alpha[" << i << "] = " << alpha[i] << ", not " << walpha[i];
        }
    }
}

/* A kept yaw record (angle, sine, cosine) as the car's yaw frame writes it. */
std::array<double, 3> keptYaw(double a)
{
    std::array<double, 3> k = {a, 0.0, 0.0};
    detmath::sincos(a, &k[1], &k[2]);
    return k;
}

/* The body kinematics with the yaw pair taken from a kept record equals the one that forms it,
 * to the bit, whether the record holds the angle or another one: a record of +0 must not serve
 * -0, nor one angle's pair a NaN or an infinity. */
TEST(KaneFr1KinKept, EqualsTheFormedPairForEveryKeptRecord)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double yaws[] = {0.0, -0.0, 1e-300, -0.3, 3.0, 1e6, inf, -inf, nan};
    const double rates[3] = {0.02, -0.01, 0.4};
    for (double yaw : yaws) {
        const double r[3] = {0.01, -0.02, yaw};
        tKaneFr1 want;
        Kane_Fr1Kin(r, rates, &want);
        const double initial[3] = {0.0, 0.0, 1.0};
        const auto same = keptYaw(yaw), other = keptYaw(0.25);
        for (const double* kept : {initial, same.data(), other.data()}) {
            tKaneFr1 got;
            Kane_Fr1KinKept(r, rates, kept, &got);
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "yaw " << yaw << ", kept " << kept[0];
        }
    }
}

/* The car body's frame on a group built before, its constant parts left in place, equals the
 * frame built from nothing, to the bit: the group (every field), the kinematics and the frame's
 * rotation and angular velocity, over a sequence of states, also non-finite ones; and the group
 * it leaves is laid out as the car body's. */
TEST(KaneBodyFr1On, RebuiltGroupEqualsTheFreshOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct State {
        double r[3], rv[3], t[3], v[3];
    };
    const State states[] = {
        {{0.01, -0.02, 0.3}, {0.02, -0.01, 0.4}, {1.0, 2.0, 0.5}, {10.0, 0.2, -0.1}},
        {{-0.0, 0.0, -0.0}, {0.0, -0.0, 0.0}, {0.0, 0.0, 0.0}, {-0.0, 0.0, 0.0}},
        {{nan, 0.1, 2.0}, {inf, 0.0, -1.0}, {nan, 0.0, 0.0}, {0.0, -inf, 0.0}},
        {{0.2, -0.1, -3.0}, {-0.3, 0.2, 0.1}, {-5.0, 7.0, 0.4}, {-3.0, 1.0, 0.0}},
    };
    const auto yawKept = keptYaw(0.3);
    const double* yaw = yawKept.data();
    tKaneFr1 keptFr;
    tKaneGroup kept;
    std::memset(&kept, 0x5a, sizeof kept);   /* what no build writes */
    tBodyFrame keptFrame = {};
    bool built = false;
    for (const State& st : states) {
        tBodyFrame frame = {};
        for (int i = 0; i < 3; i++) {
            frame.r_zyx[i] = keptFrame.r_zyx[i] = st.r[i];
            frame.rv_zyx[i] = keptFrame.rv_zyx[i] = st.rv[i];
            frame.t_0[i] = keptFrame.t_0[i] = st.t[i];
            frame.v_0[i] = keptFrame.v_0[i] = st.v[i];
        }
        tKaneFr1 fr;
        tKaneGroup g;
        std::memset(&g, 0, sizeof g);
        Kane_BodyFr1(frame, yaw, &fr, &g);
        Kane_BodyFr1On(keptFrame, yaw, built, &keptFr, &kept);
        built = true;
        /* every field, the twists of the group's six rows */
        EXPECT_EQ(kept.n, g.n);
        EXPECT_EQ(std::memcmp(kept.V, g.V, sizeof g.V[0] * 6), 0) << "r " << st.r[0];
        EXPECT_EQ(std::memcmp(kept.W, g.W, sizeof g.W[0] * 6), 0) << "r " << st.r[0];
        EXPECT_EQ(std::memcmp(kept.R, g.R, sizeof g - offsetof(tKaneGroup, R)), 0)
            << "r " << st.r[0];
        EXPECT_EQ(std::memcmp(&keptFr, &fr, sizeof fr), 0) << "r " << st.r[0];
        EXPECT_EQ(std::memcmp(keptFrame.Tr2Fr0, frame.Tr2Fr0, sizeof frame.Tr2Fr0), 0);
        EXPECT_EQ(std::memcmp(keptFrame.omega_0, frame.omega_0, sizeof frame.omega_0), 0);
        EXPECT_TRUE(Kane_GroupIsFr1(kept));
    }
}

} // namespace kane_asm_test

namespace kane_asm_pair_test {

using kane_asm_test::bitsOf;
using kane_asm_test::closeTo;

/* The carriers of one to four axles, added a pair at a time (one axle) or all pairs in one call,
 * against the carriers added one after the other: every bit of A and B, whether all take the
 * short sums, one of them (in the first or a later pair) falls back to the full ones or the
 * group is not the car body's. */
struct PairCase {
    const char* name;
    void (*tweak)(tKaneCarrier& ck, tMassBody& body, double bias[6], bool* fr1);
};

TEST(KaneAsmCarrier, PairsAtOnceGiveOneAfterTheOther)
{
    const PairCase cases[] = {
        {"general", [](tKaneCarrier&, tMassBody&, double*, bool*) {}},
        /* at the group's origin, its lever zero: it falls back to the full sums */
        {"zero lever", [](tKaneCarrier& ck, tMassBody&, double*, bool*) {
             for (double& x : ck.r)
                 x = 0.0;
         }},
        {"nan", [](tKaneCarrier& ck, tMassBody&, double*, bool*) {
             ck.Vc[1] = std::numeric_limits<double>::quiet_NaN();
         }},
        {"inertia products", [](tKaneCarrier&, tMassBody& body, double*, bool*) {
             body.I[0][1] = body.I[1][0] = 0.02;
         }},
        {"bias", [](tKaneCarrier&, tMassBody&, double* bias, bool*) { bias[4] = 0.1; }},
        {"no car body", [](tKaneCarrier&, tMassBody&, double*, bool* fr1) { *fr1 = false; }},
        /* every term finite, their product not: the test overflows to the full sums */
        {"huge weight", [](tKaneCarrier&, tMassBody& body, double*, bool*) {
             body.weight = -1e80;
         }},
        /* no mass, its weight -0: zero entries */
        {"zero mass", [](tKaneCarrier&, tMassBody& body, double*, bool*) {
             body.weight = -0.0;
             body.mass = 0.0;
         }},
    };
    constexpr int NC = 8, N = 6 + NC;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int nPairs = 1; nPairs <= NC / 2; nPairs++)
        for (const PairCase& c : cases)
            for (int hit = 0; hit < 2 * nPairs; hit += 2 * nPairs - 1) {
                tKaneFr1 fr;
                const double angles[3] = {0.1, -0.05, 0.3}, rates[3] = {0.2, -0.1, 0.4};
                const double zero[3] = {0, 0, 0};
                Kane_Fr1Kin(angles, rates, &fr);
                tKaneGroup g;
                Kane_Fr1Group(fr, zero, zero, &g);
                tKaneCarrier ck[NC] = {};
                tMassBody body[NC] = {};
                double bias[NC][6] = {}, frc[NC][3], trq[NC][3], gen[NC];
                for (int k = 0; k < NC; k++) {
                    for (double& x : ck[k].Q)
                        x = u(rng);
                    for (int i = 0; i < 3; i++) {
                        ck[k].r[i] = u(rng);
                        ck[k].Vc[i] = u(rng);
                        ck[k].Wc[i] = u(rng);
                        ck[k].omega[i] = u(rng);
                        ck[k].wwr[i] = u(rng);
                        ck[k].ww[i] = u(rng);
                        ck[k].wOm[i] = u(rng);
                        frc[k][i] = 1000.0 * u(rng);
                        trq[k][i] = 10.0 * u(rng);
                        body[k].I[i][i] = 1.0 + std::fabs(u(rng));
                    }
                    body[k].mass = 40.0 + u(rng);
                    body[k].weight = -9.81 * body[k].mass;
                    gen[k] = 100.0 * u(rng);
                }
                bool fr1 = Kane_GroupIsFr1(g);
                ASSERT_TRUE(fr1);
                c.tweak(ck[hit], body[hit], bias[hit], &fr1);

                /* what the car body's lump left before them */
                tKaneSys one;
                Kane_Begin(&one, N);
                for (int i = 0; i < 6; i++) {
                    for (int j = 0; j <= i; j++)
                        one.A[i][j] = u(rng);
                    one.B[i] = u(rng);
                }
                /* two: added pairwise; three: their own rows, left by Kane_BeginFirst as they
                 * were (NaN), take their first terms and must be written whole */
                tKaneSys two = one, three;
                std::memset(&three, 0xff, sizeof three);
                Kane_BeginFirst(&three, N, false, 6, 6 + 2 * nPairs);
                for (int i = 0; i < 6; i++) {
                    for (int j = 0; j <= i; j++)
                        three.A[i][j] = one.A[i][j];
                    three.B[i] = one.B[i];
                }
                tKaneCarrierIn in[NC];
                for (int k = 0; k < NC; k++)
                    in[k] = {&ck[k], &body[k], bias[k], frc[k], trq[k], &gen[k], 6 + k};
                for (int k = 0; k < 2 * nPairs; k++)
                    Kane_AddCarrierOn(&one, g, fr1, ck[k], &body[k], bias[k], frc[k], trq[k],
                                      gen[k], in[k].row);
                if (nPairs == 1)
                    Kane_AddCarrierPairOn(&two, g, fr1, in);
                else
                    Kane_AddCarrierPairsOn(&two, g, fr1, in, nPairs);
                Kane_AddCarrierPairsFirstOn(&three, g, fr1, in, nPairs);
                for (const tKaneSys* sys : {&two, &three}) {
                    const char* how = sys == &three ? " (first)" : "";
                    for (int i = 0; i < N; i++) {
                        for (int j = 0; j <= i; j++) {
                            const double want = one.A[i][j], got = sys->A[i][j];
                            EXPECT_TRUE(closeTo(got, want))
                                << c.name << how << ", " << nPairs << " pairs, carrier " << hit
                                << ": A[" << i << "][" << j << "] = " << got << ", not " << want;
                        }
                        const double want = one.B[i], got = sys->B[i];
                        EXPECT_TRUE(closeTo(got, want))
                            << c.name << how << ", " << nPairs << " pairs, carrier " << hit
                            << ": B[" << i << "] = " << got << ", not " << want;
                    }
                }
            }
}

} // namespace kane_asm_pair_test

namespace kane_carrier_lanes_test {

/* Two carriers side by side give each one's bits alone, kinematics and accelerations, on the
 * car body's group (its origin at design coordinates 0) and on a group with an origin
 * elsewhere, also where one lane's arguments are not finite. */
TEST(KaneCarrierLanes, EachLaneEqualsTheCarrierAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    tKaneFr1 fr;
    const double angles[3] = {0.01, -0.02, 0.4}, rates[3] = {0.2, -0.1, 0.05};
    Kane_Fr1Kin(angles, rates, &fr);
    const double t0[3] = {0.5, -0.2, 0.3}, v0[3] = {12.0, 0.4, -0.1};
    tKaneGroup g0;
    Kane_Fr1Group(fr, t0, v0, &g0);
    tKaneGroup gb = g0;
    gb.base[0] = 2.7;
    gb.base[1] = -0.1;
    gb.base[2] = 0.35;

    const double c1 = std::cos(0.003), s1 = std::sin(0.003), c2 = std::cos(0.01), s2 = std::sin(0.01);
    const double rotA[9] = {c1, -s1 * c2, s1 * s2, s1, c1 * c2, -c1 * s2, -0.0, s2, c2};
    const double rotB[9] = {c2, 0.0, s2, 0.0, 1.0, 0.0, -s2, 0.0, c2};
    const double posA[3] = {1.9, 0.8, -0.4}, posB[3] = {1.9, -0.8, -0.4};
    const double trA[3] = {0.01, -0.003, 0.02}, trB[3] = {-0.004, 0.002, -0.03};
    const double dtA[3] = {0.0, -0.0, 1.0}, dtB[3] = {0.01, 0.05, 0.98};
    const double drA[3] = {0, 0, 0.02}, drB[3] = {0.3, -0.01, 0.0};
    const double drNaN[3] = {0.3, nan, 0.0};
    struct {
        const char*         name;
        const tKaneGroup*   g;
        const double*       drB;
        double              qpB;
    } const cases[] = {
        {"car body", &g0, drB, -0.7},
        {"origin elsewhere", &gb, drB, -0.7},
        {"nan in one lane", &g0, drNaN, 0.4},
        {"infinite rate in one lane", &gb, drB, std::numeric_limits<double>::infinity()},
    };
    auto bits = [](const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; };
    for (const auto& c : cases) {
        const tKaneCarrierKinArgs in[2] = {{posA, trA, rotA, dtA, drA, 0.03},
                                           {posB, trB, rotB, dtB, c.drB, c.qpB}};
        tKaneCarrier one[2], two[2];
        tBodyFrame f1[2] = {}, f2[2] = {};
        tKaneCarrier* const ck[2] = {&two[0], &two[1]};
        tBodyFrame* const fr2[2] = {&f2[0], &f2[1]};
        const bool zeroBase = c.g == &g0;
        for (int n = 0; n < 2; n++) {
            if (zeroBase)
                Kane_CarrierKin<true>(*c.g, in[n].refPos, in[n].trans, in[n].rot, in[n].dt,
                                      in[n].dr, in[n].qp, &one[n], &f1[n]);
            else
                Kane_CarrierKin(*c.g, in[n].refPos, in[n].trans, in[n].rot, in[n].dt, in[n].dr,
                                in[n].qp, &one[n], &f1[n]);
        }
        if (zeroBase)
            Kane_CarrierKinLanes<2, true>(*c.g, in, ck, fr2);
        else
            Kane_CarrierKinLanes<2>(*c.g, in, ck, fr2);
        for (int n = 0; n < 2; n++) {
            EXPECT_TRUE(bits(&one[n], &two[n], sizeof one[n])) << c.name << ", carrier " << n;
            EXPECT_TRUE(bits(f1[n].Tr2Fr0, f2[n].Tr2Fr0, sizeof f1[n].Tr2Fr0)) << c.name;
            EXPECT_TRUE(bits(f1[n].omega_0, f2[n].omega_0, sizeof f1[n].omega_0)) << c.name;
            EXPECT_TRUE(bits(f1[n].t_0, f2[n].t_0, sizeof f1[n].t_0)) << c.name;
            EXPECT_TRUE(bits(f1[n].v_0, f2[n].v_0, sizeof f1[n].v_0)) << c.name;
        }
        /* the lane without NaN keeps its finite values */
        EXPECT_TRUE(std::isfinite(two[0].Wc[1]) && std::isfinite(f2[0].v_0[2])) << c.name;

        /* the accelerations from the solved motion of the group, a bias in one lane */
        const double a[3] = {0.8, -0.3, 9.1}, alpha[3] = {0.02, -0.4, 0.07};
        const double biasA[6] = {}, biasB[6] = {0.1, 0.0, -0.2, 0.0, 0.03, 0.0};
        const tKaneCarrierAccArgs acc[2] = {{dtA, drA, biasA, 3.5}, {dtB, c.drB, biasB, -12.0}};
        const tKaneCarrier* const ckc[2] = {&two[0], &two[1]};
        for (int n = 0; n < 2; n++)
            Kane_CarrierAcc(*c.g, one[n], a, alpha, acc[n].dt, acc[n].dr, acc[n].bias,
                            acc[n].qpp, &f1[n]);
        Kane_CarrierAccLanes<2>(*c.g, ckc, a, alpha, acc, fr2);
        for (int n = 0; n < 2; n++) {
            EXPECT_TRUE(bits(f1[n].a_0, f2[n].a_0, sizeof f1[n].a_0)) << c.name << ", " << n;
            EXPECT_TRUE(bits(f1[n].alpha_0, f2[n].alpha_0, sizeof f1[n].alpha_0)) << c.name;
        }
        EXPECT_TRUE(std::isfinite(f2[0].alpha_0[0])) << c.name;
    }
}

} // namespace kane_carrier_lanes_test
