// A carrier's entries of A from the assembler against its terms summed in full, to the bit: the
// assembler leaves out the signed zeros of a carrier's zero first moment where that keeps every
// bit, and must sum them where an entry comes to zero (signed zeros) or is not finite.
#include "vehicle/generated/KaneAsm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

TEST(KaneAsmCarrier, EntriesEqualTheFullSumsToTheBit)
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
                if (std::isnan(exp))
                    EXPECT_TRUE(std::isnan(got)) << c.name << " A[" << i << "][" << j << "]";
                else
                    EXPECT_EQ(bitsOf(got), bitsOf(exp))
                        << c.name << " A[" << i << "][" << j << "] = " << got << ", not " << exp;
            }
    }
}

} // namespace kane_asm_test
