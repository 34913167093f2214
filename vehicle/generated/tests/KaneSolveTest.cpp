// The solver against its formulas written out plainly, to the bit: the row counts of the car
// variants take a form that works on two rows at once, which must give every bit of the plain
// form, also where signed zeros, a NaN, an infinity or a zero pivot reach it.
#include "vehicle/generated/KaneAsm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

/* Root-free LDL^T as Kane_Solve's comment gives it: rows 0..2 on the one reciprocal of A[0][0],
 * A[1][0], A[2][0], A[2][1], A[5][2] left out, each pivot inverted once. */
void plainSolve(const tKaneSys& s, double* x)
{
    const int n = s.n;
    const auto& A = s.A;
    double U[KANE_NMAX][KANE_NMAX] = {}, z[KANE_NMAX], R[KANE_NMAX];
    const double R0 = 1.0 / A[0][0];
    for (int i = 0; i < 3; i++)
        z[i] = s.B[i];
    for (int i = 3; i < n; i++) {
        for (int k = 3; k <= i; k++) {
            double t = A[i][0] * A[k][0] + A[i][1] * A[k][1];
            if (i != 5 && k != 5)
                t += A[i][2] * A[k][2];
            U[i][k] = A[i][k] - t * R0;
        }
        double t = A[i][0] * s.B[0] + A[i][1] * s.B[1];
        if (i != 5)
            t += A[i][2] * s.B[2];
        z[i] = s.B[i] - t * R0;
    }
    for (int j = 3; j < n; j++) {
        R[j] = 1.0 / U[j][j];
        for (int i = j + 1; i < n; i++) {
            for (int k = j + 1; k <= i; k++)
                U[i][k] -= U[i][j] * U[k][j] * R[j];
            z[i] -= U[i][j] * z[j] * R[j];
        }
    }
    for (int j = n - 1; j >= 3; j--) {
        const double q = z[j] * R[j];
        x[j] = q;
        if (j != 5)
            z[2] -= A[j][2] * q;
        z[1] -= A[j][1] * q;
        z[0] -= A[j][0] * q;
        for (int k = 3; k < j; k++)
            z[k] -= U[j][k] * q;
    }
    for (int k = 0; k < 3; k++)
        x[k] = z[k] * R0;
}

std::uint64_t bitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

enum class Fill { Dense, SignedZeros, NaN, Infinite, ZeroPivot };

/* A system of the car's pattern (rows 0..2 the translations with the one mass, the structural
 * zeros in place), diagonally dominant; SignedZeros makes about half of the other entries and
 * of B zeros of either sign and one row's entries off the diagonal all of them, NaN and
 * Infinite put one such entry somewhere in the lower triangle, ZeroPivot clears one diagonal
 * entry after the translations. */
tKaneSys systemOf(int n, Fill fill, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> coin(0, 3);
    auto value = [&]() {
        if (fill == Fill::SignedZeros && coin(rng) < 2)
            return coin(rng) < 2 ? 0.0 : -0.0;
        return u(rng);
    };
    tKaneSys s;
    Kane_Begin(&s, n);
    const double m = 2.0 + std::fabs(u(rng));
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < i; j++)
            s.A[i][j] = value();
        s.A[i][i] = i < 3 ? m : n + std::fabs(u(rng));
        s.B[i] = value();
    }
    std::uniform_int_distribution<int> row(3, n - 1);
    if (fill == Fill::SignedZeros) {
        /* a row coupled by signed zeros only keeps a zero to its result, where its sign shows */
        const int z = coin(rng) < 2 ? 5 : row(rng);
        for (int j = 0; j < n; j++)
            if (j != z)
                (j < z ? s.A[z][j] : s.A[j][z]) = coin(rng) < 2 ? 0.0 : -0.0;
        s.B[z] = coin(rng) < 2 ? 0.0 : -0.0;
    }
    s.A[1][0] = s.A[2][0] = s.A[2][1] = s.A[5][2] = 0.0;
    const int i = row(rng);
    int j = std::uniform_int_distribution<int>(0, i)(rng);
    if (i == 5 && j == 2)
        j = 1;   /* A[5][2] is not read */
    if (fill == Fill::NaN)
        s.A[i][j] = std::numeric_limits<double>::quiet_NaN();
    else if (fill == Fill::Infinite)
        s.A[i][j] = coin(rng) < 2 ? HUGE_VAL : -HUGE_VAL;
    else if (fill == Fill::ZeroPivot)
        s.A[i][i] = coin(rng) < 2 ? 0.0 : -0.0;
    return s;
}

TEST(KaneSolve, EveryRowCountGivesThePlainFormsBits)
{
    const Fill fills[] = {Fill::Dense, Fill::SignedZeros, Fill::NaN, Fill::Infinite,
                          Fill::ZeroPivot};
    std::mt19937_64 rng(20261220);
    for (int n : {6, 9, 10, 11, 12, 15, 17})
        for (Fill fill : fills)
            for (int rep = 0; rep < (fill == Fill::SignedZeros ? 400 : 20); rep++) {
                const tKaneSys s = systemOf(n, fill, rng);
                double got[KANE_NMAX], want[KANE_NMAX];
                Kane_Solve(&s, got);
                plainSolve(s, want);
                for (int i = 0; i < n; i++) {
                    const bool same = std::isnan(want[i]) ? std::isnan(got[i])
                                                          : bitsOf(got[i]) == bitsOf(want[i]);
                    ASSERT_TRUE(same) << "n " << n << ", fill " << int(fill) << ", system " << rep
                                      << ", row " << i << ": " << got[i] << " for " << want[i];
                }
            }
}

} // namespace
