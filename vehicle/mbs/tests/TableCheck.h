/* Comparing an equation set's tables with a reference's: the largest magnitude, the lower
 * triangle of an n x n row-major matrix, and each element within tol of the reference relative
 * to the reference's largest magnitude. */
#ifndef KS_VEHICLE_MBS_TESTS_TABLECHECK_H
#define KS_VEHICLE_MBS_TESTS_TABLECHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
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

} // namespace mbs_test

#endif
