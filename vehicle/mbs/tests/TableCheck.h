/* Comparing an equation set's tables with a reference's: the largest magnitude, the lower
 * triangle of an n x n row-major matrix, and each element within tol of the reference relative
 * to the reference's largest magnitude; a bound record's derivative tables and the entries
 * they change; the plan's solve of a diagonal system. */
#ifndef KS_VEHICLE_MBS_TESTS_TABLECHECK_H
#define KS_VEHICLE_MBS_TESTS_TABLECHECK_H

#include "vehicle/mbs/Mbs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace mbs_test {

inline double maxAbs(const std::vector<double>& v)
{
    double r = 0.0;
    for (double x : v)
        r = std::max(r, std::fabs(x));
    return r;
}

inline std::vector<double> lowerOf(const double* X, int n)
{
    std::vector<double> out;
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            out.push_back(X[i * n + j]);
    return out;
}

/* what and cs (the case) name a failure */
inline void expectClose(const char* what, size_t cs, const std::vector<double>& got,
                        const std::vector<double>& ref, double tol)
{
    ASSERT_EQ(got.size(), ref.size()) << what;
    const double scale = maxAbs(ref);
    for (size_t e = 0; e < ref.size(); e++)
        EXPECT_NEAR(got[e], ref[e], tol * scale) << what << " case " << cs << " element " << e;
}

/* A zero-filled record bound as the kind's New binds it; null when the set has no plan. */
template <class M> std::unique_ptr<M> boundRecord(int (*bind)(M*))
{
    auto m = std::make_unique<M>();
    std::memset(m.get(), 0, sizeof *m);
    if (bind(m.get()) != 0)
        return nullptr;
    return m;
}

/* Both derivative tables dQdq and dQdqp of the record filled with v. */
template <class M> void fillInitTables(M* m, double v)
{
    std::fill(std::begin(m->dQdq), std::end(m->dQdq), v);
    std::fill(std::begin(m->dQdqp), std::end(m->dQdqp), v);
}

/* The bushing-derivative tables an equation set's Init writes into the record's dQdq and dQdqp
 * (n x n each). */
struct tInitTables {
    std::vector<double> K, D;
};

template <class M> tInitTables initTables(M* m, void (*init)(M*), int n)
{
    init(m);
    return {std::vector<double>(m->dQdq, m->dQdq + n * n),
            std::vector<double>(m->dQdqp, m->dQdqp + n * n)};
}

/* The entries (row, column) of the n x n table a that differ from b by more than rounding of
 * a's largest entry. */
inline std::set<std::pair<int, int>> changedEntries(const std::vector<double>& a,
                                                    const std::vector<double>& b, int n)
{
    double big = 0.0;
    for (double x : a)
        big = std::max(big, std::abs(x));
    std::set<std::pair<int, int>> out;
    for (int ij = 0; ij < n * n; ij++)
        if (std::abs(a[ij] - b[ij]) > 1e-11 * big)
            out.insert({ij / n, ij % n});
    return out;
}

/* The plan's solve of a diagonal n x n system: every x from its pivot's reciprocal, the pivot of
 * coordinate divided (the last of the order) by one division, bit for bit. */
inline void expectDiagonalSolve(const tMbsPlan* p, int n, int divided)
{
    auto w = std::make_unique<tMbsWork>();
    std::vector<double> A(n * n, 0.0), B(n), x(n);
    for (int i = 0; i < n; i++) {
        A[i * n + i] = 0.3 + 0.7 * i + 1.0 / (i + 3.0);
        B[i] = 1.1 - 0.37 * i;
    }
    Mbs_Solve(p, A.data(), B.data(), w.get(), x.data());
    for (int i = 0; i < n; i++) {
        if (i == divided)
            EXPECT_EQ(x[i], B[i] / A[i * n + i]);
        else
            EXPECT_EQ(x[i], B[i] * (1.0 / A[i * n + i])) << i;
    }
}

} // namespace mbs_test

#endif
