/*
 * A two-axis MData from a free-form table of text lines "x y z", grouped by x: the steering
 * boost, torsion bar, retarder, fuel consumption and throttle maps of the vehicle components are
 * given this way. Each group (lines of one x) may have its own length and its own y values; the
 * builder resamples every group onto one common, evenly spaced y grid and then every grid line
 * across the groups onto evenly spaced x values.
 *
 * Runs once per data set at model set-up; failures are logged here (class EC_Init), in the
 * words the data set's users know, with the line number counted from 0.
 */
#include "numerics/LinMap.h"
#include "numerics/MData.h"

#include "base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kMaxValues = 1000;   /* groups, values per group, and grid points per axis */

using MDataPtr = std::unique_ptr<MData, void (*)(MData*)>;
using LinMapPtr = std::unique_ptr<LinMap, void (*)(LinMap*)>;

bool skipLine(const char* line)
{
    while (*line == ' ' || *line == '\t' || *line == '\n' || *line == '\v' || *line == '\f' ||
           *line == '\r')
        line++;
    return *line == '\0' || *line == '#';
}

/* The groups read so far, closed into one-axis MData records (x1 = y, value = z). */
struct Groups {
    std::vector<MDataPtr> curves;
    std::vector<float> x;           /* x of each group */
    int32_t maxSize = 0;
    double yMin = 0, yMax = 0;
    double xMin = 0, xMax = 0;
};

/* Closes the current group; false when there would be more than kMaxValues groups. */
bool closeGroup(Groups& g, double x, const std::vector<float>& y, const std::vector<float>& z)
{
    if (y.empty())
        return true;
    if ((int)g.curves.size() >= kMaxValues)
        return false;
    int32_t n = (int32_t)y.size();
    MDataPtr md(MData_New(n, 0, 0, 1), MData_Delete);
    if (!md)
        throw std::bad_alloc();
    for (int32_t i = 0; i < n; i++) {
        MData_SetX1Value(md.get(), i, y[(size_t)i]);
        MData_SetValue(md.get(), i, 0, 0, 0, z[(size_t)i]);
    }
    auto [lo, hi] = std::minmax_element(y.begin(), y.end());
    if (g.curves.empty()) {
        g.yMin = *lo;
        g.yMax = *hi;
        g.xMin = g.xMax = (float)x;
    } else {
        g.yMin = std::min(g.yMin, (double)*lo);
        g.yMax = std::max(g.yMax, (double)*hi);
        g.xMin = std::min(g.xMin, (double)(float)x);
        g.xMax = std::max(g.xMax, (double)(float)x);
    }
    g.maxSize = std::max(g.maxSize, n);
    g.curves.push_back(std::move(md));
    g.x.push_back((float)x);
    return true;
}

MData* build(const char* const* lines, const char* pre, const char* xName, const char* yName,
             double sx, double sy, double sz, double tol)
{
    Groups g;
    std::vector<float> y, z;
    double prevX = -1e10, groupX = prevX;
    for (int i = 0; lines != nullptr && lines[i] != nullptr; i++) {
        if (skipLine(lines[i]))
            continue;
        double a, b, c;
        if (sscanf(lines[i], " %lf %lf %lf", &a, &b, &c) < 3) {
            LogErrF(EC_Init, "%s: expected three values at line %d", pre, i);
            return nullptr;
        }
        double x = a * sx;
        if (prevX > x && prevX - x > tol) {
            LogErrF(EC_Init, "%s: first argument '%s' must increase", pre, xName);
            return nullptr;
        }
        if (!(std::fabs(x - prevX) < tol)) {
            if (!closeGroup(g, groupX, y, z)) {
                LogErrF(EC_Init, "%s: too many different values for the %s (max is %d)", pre,
                        xName, kMaxValues);
                return nullptr;
            }
            y.clear();
            z.clear();
            groupX = x;
        } else if ((int)y.size() >= kMaxValues) {
            LogErrF(EC_Init, "%s: too many different values for the %s (max is %d)", pre, yName,
                    kMaxValues);
            return nullptr;
        }
        y.push_back((float)(b * sy));
        z.push_back((float)(c * sz));
        prevX = x;
    }
    if (!closeGroup(g, groupX, y, z)) {
        LogErrF(EC_Init, "%s: too many different values for the %s (max is %d)", pre, xName,
                kMaxValues);
        return nullptr;
    }
    int32_t G = (int32_t)g.curves.size();
    if (G == 0)
        return MData_New(0, 0, 0, 1);

    /* Every group on the common y grid. */
    int32_t n2 = std::min(10 * g.maxSize, kMaxValues);
    int32_t n1 = std::min(10 * G, kMaxValues);
    std::vector<double> y2((size_t)n2);
    for (int32_t m = 0; m < n2; m++)
        y2[(size_t)m] = g.yMin + m * (g.yMax - g.yMin) / (n2 - 1);
    std::vector<float> grid((size_t)G * (size_t)n2);   /* group-major */
    for (int32_t k = 0; k < G; k++) {
        LinMapPtr curve(LinMap_NewFromMData(g.curves[(size_t)k].get(), 0), LinMap_Delete);
        if (!curve) {
            LogErrF(EC_Init, "%s: problem in generating aequidistant %s curves", pre, yName);
            return nullptr;
        }
        for (int32_t m = 0; m < n2; m++)
            grid[(size_t)k * (size_t)n2 + (size_t)m] = (float)LinMap_Eval(curve.get(), y2[(size_t)m]);
    }
    g.curves.clear();

    /* Every grid line across the groups onto the evenly spaced x values. */
    MDataPtr out(MData_New(n1, n2, 0, 1), MData_Delete);
    if (!out)
        return nullptr;
    for (int32_t k = 0; k < n1; k++)
        MData_SetX1Value(out.get(), k, g.xMin + k * (g.xMax - g.xMin) / (n1 - 1));
    for (int32_t m = 0; m < n2; m++)
        MData_SetX2Value(out.get(), m, y2[(size_t)m]);
    std::vector<double> gx(g.x.begin(), g.x.end());
    bool increasing = true;   /* the listed axis across the groups needs it strictly */
    for (int32_t k = 1; k < G; k++)
        increasing = increasing && gx[(size_t)k] > gx[(size_t)k - 1];
    std::vector<float> line((size_t)G);
    for (int32_t m = 0; m < n2; m++) {
        for (int32_t k = 0; k < G; k++)
            line[(size_t)k] = grid[(size_t)k * (size_t)n2 + (size_t)m];
        LinMapPtr across(increasing ? LinMap_NewInt(gx.data(), line.data(), G, 0) : nullptr,
                         LinMap_Delete);
        if (!across) {
            LogErrF(EC_Init, "%s: problem in generating aequidistant %s curves", pre, xName);
            return nullptr;
        }
        for (int32_t k = 0; k < n1; k++)
            MData_SetValue(out.get(), k, m, 0, 0,
                           LinMap_Eval(across.get(), MData_GetX1Value(out.get(), k)));
    }
    return out.release();
}

} // namespace

MData* MData_NewFromXYZLines(const char* const* lines, const char* msgPrefix, const char* xName,
                             const char* yName, int reserved, double sx, double sy, double sz,
                             double tol)
{
    (void)reserved;
    const char* pre = msgPrefix != nullptr ? msgPrefix : "";
    try {
        return build(lines, pre, xName != nullptr ? xName : "", yName != nullptr ? yName : "",
                     sx, sy, sz, tol);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
