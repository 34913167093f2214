/*
 * Two- and three-dimensional linear lookup maps: construction from arrays or an MData,
 * resampling, and bilinear / trilinear evaluation without extrapolation.
 *
 * Evaluation never reads a neighbour in a direction whose fraction is 0, so the last grid line of
 * every axis is read without stepping past the table.
 */
#include "numerics/LinMap.h"
#include "numerics/numInt.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

using numint::guardedNew;
using numint::idxEquidist;
using numint::idxListed;
using numint::nonDecreasing;
using numint::reduceGridAxis;

namespace {

/* One axis of a map under construction. */
struct GridAxis {
    // invStep stays 0 for a listed axis, and that value later tells the finished map which form
    // the axis has.
    double start = 0, end = 0, invStep = 0;
    int32_t count = 0;
    // Differs from count only for a single input point, where srcCount is 1 and count is 2;
    // fillTable needs both to repeat the one input line.
    int32_t srcCount = 0;            /* points of the input table along this axis */
    bool equidist = false;
    // Filled for a listed axis only. takeAxis moves it into the map, so it is empty afterwards.
    std::vector<double> values;
};

/* Checks and sets up one axis; a single point becomes the equidistant pair a, a + 1. */
bool makeAxis(const double* x, int32_t count, int mode, bool checkOrder, GridAxis& ax)
{
    if (count < 1 || x == nullptr)
        return false;
    // The 3-D builder passes checkOrder false for x1. For that axis only the first and last values
    // are compared, further down, and the points between them are taken as they come.
    if (checkOrder && !nonDecreasing(x, count))
        return false;
    ax.srcCount = count;
    double first = x[0], last = x[count - 1];
    // One point at 5 becomes the axis 5 to 6 with two points and an inverse step of 1. fillTable
    // gives both points the same values, so the map is constant along this axis. The mode is
    // forced to equidistant because the input has no second value that a listed axis could copy.
    if (count == 1) {
        last = first + 1;
        count = 2;
        mode = 1;
    }
    // Written as a negated comparison so that a NaN at either end is refused too. It also catches
    // a widened point so large that adding 1 doesn't change it, such as 1e17.
    if (!(first < last))
        return false;
    ax.start = first;
    ax.end = last;
    ax.count = count;
    if (mode == 1) {
        // Five points from 0 to 2 give 4 / 2 = 2 intervals per axis unit.
        ax.invStep = (count - 1) / (last - first);
        // A tiny range can overflow the quotient to infinity, and a range beyond the double limit
        // makes it 0. Zero has to be refused because it would mark the axis as listed while no
        // listed values are stored.
        if (!std::isfinite(ax.invStep) || ax.invStep == 0)
            return false;
        ax.equidist = true;
    } else {
        ax.invStep = 0;
        // count still equals the input count here, since the widened single point always takes the
        // equidistant branch; the copy therefore stays within x.
        ax.values.assign(x, x + count);
    }
    return true;
}

/* A map's fields of one axis from its set-up; the listed or the equidistant look-up by the
 * axis' form. */
template <typename Fn>
void takeAxis(GridAxis& ax, double& start, double& end, double& invStep, int32_t& count, std::vector<double>& values,
              Fn& intervalFn, Fn equidist, Fn listed)
{
    // The template lets one body serve the 2-D and 3-D callback types. The field and both
    // functions must have the same pointer type, so a 3-D look-up can't be put into a 2-D map by
    // mistake.
    start = ax.start;
    end = ax.end;
    invStep = ax.invStep;
    count = ax.count;
    // For an equidistant axis this moves an empty vector, which keeps the rule that listed values
    // exist only on listed axes.
    values = std::move(ax.values);
    intervalFn = ax.equidist ? equidist : listed;
}

/* The grid table of the new map: input point-major with the element fastest, output scalar
 * (m == 1) or one full grid per element; a widened axis repeats its single input line. */
bool fillTable(const GridAxis* axes, int nAxes, const float* in, int32_t m,
               std::vector<float>& scalar, std::vector<float>& vec, int32_t* pointCount)
{
    int64_t points = 1;
    for (int a = 0; a < nAxes; a++)
        points *= axes[a].count;
    // Evaluation addresses grid points with int32_t, hence the limit on the table size.
    if (points * m > INT32_MAX)
        return false;
    *pointCount = (int32_t)points;
    // Only one of the two tables is filled and the other stays empty. The EvalVec functions pick
    // their table by the same test on the vector size, so the two places must agree.
    std::vector<float>& out = m == 1 ? scalar : vec;
    out.resize((size_t)(points * m));
    // Counts through the output grid like an odometer with axis 0 fastest, in step with g. Three
    // entries are enough for the two callers, which pass two or three axes.
    int32_t idx[3] = {0, 0, 0};
    for (int64_t g = 0; g < points; g++) {
        // The input position uses the input's own counts as strides, and min() holds a widened
        // axis on its single line. With x1 widened from 1 to 2 points and 3 points in x2, output
        // point g = 3 has indices (1, 1) and reads input point 0 * 1 + 1 * 1 = 1.
        int64_t src = 0, stride = 1;
        for (int a = 0; a < nAxes; a++) {
            src += std::min(idx[a], axes[a].srcCount - 1) * stride;
            stride *= axes[a].srcCount;
        }
        // Turns the point-major input into one grid per element. With 6 points and m = 2, element
        // 1 of point 4 moves from in[4 * 2 + 1] = in[9] to out[1 * 6 + 4] = out[10].
        for (int32_t k = 0; k < m; k++)
            out[(size_t)(k * points + g)] = in[(size_t)(src * m + k)];
        // The next index is advanced only when the present one has reached its count and goes back
        // to 0, so the loop normally stops at axis 0.
        for (int a = 0; a < nAxes && ++idx[a] == axes[a].count; a++)
            idx[a] = 0;
    }
    return true;
}

// The 2-D constructors end here. Both axes are checked for order, whichever constructor was
// called, and m = 1 builds a scalar map even when the call came through a vector constructor.
LinMap2D* newMap2D(const double* x1, int32_t count1, const double* x2, int32_t count2,
                   const float* values, int32_t m, int mode1, int mode2)
{
    if (values == nullptr || m < 1)
        return nullptr;
    return guardedNew([&]() -> LinMap2D* {
        GridAxis ax[2];
        if (!makeAxis(x1, count1, mode1, true, ax[0]) || !makeAxis(x2, count2, mode2, true, ax[1]))
            return nullptr;
        // Held by a unique_ptr until everything is set, so an early return or an exception while
        // the table grows frees the half-built map.
        auto map = std::make_unique<LinMap2D>();
        if (!fillTable(ax, 2, values, m, map->values, map->vecValues, &map->pointCount))
            return nullptr;
        map->vectorSize = m;
        takeAxis(ax[0], map->x1Start, map->x1End, map->x1InvStep, map->x1Count, map->x1Values,
                 map->x1IntervalFn, LinMap2D_IdxEquidistX1, LinMap2D_IdxListedX1);
        takeAxis(ax[1], map->x2Start, map->x2End, map->x2InvStep, map->x2Count, map->x2Values,
                 map->x2IntervalFn, LinMap2D_IdxEquidistX2, LinMap2D_IdxListedX2);
        return map.release();
    });
}

/* x1 is checked by the callers (the three-dimensional constructors' contract). */
LinMap3D* newMap3D(const double* x1, int32_t count1, const double* x2, int32_t count2,
                   const double* x3, int32_t count3, const float* values, int32_t m,
                   int mode1, int mode2, int mode3)
{
    if (values == nullptr || m < 1)
        return nullptr;
    return guardedNew([&]() -> LinMap3D* {
        GridAxis ax[3];
        // x1 is the one axis passed without the order check. LinMap3D_NewDbl, LinMap3D_NewVecDbl
        // and LinMap3D_NewFromMData check it before they come here; LinMap3D_NewInt and
        // LinMap3D_NewVecInt leave it to their own callers.
        if (!makeAxis(x1, count1, mode1, false, ax[0]) ||
            !makeAxis(x2, count2, mode2, true, ax[1]) || !makeAxis(x3, count3, mode3, true, ax[2]))
            return nullptr;
        auto map = std::make_unique<LinMap3D>();
        if (!fillTable(ax, 3, values, m, map->values, map->vecValues, &map->pointCount))
            return nullptr;
        map->vectorSize = m;
        takeAxis(ax[0], map->x1Start, map->x1End, map->x1InvStep, map->x1Count, map->x1Values,
                 map->x1IntervalFn, LinMap3D_IdxEquidistX1, LinMap3D_IdxListedX1);
        takeAxis(ax[1], map->x2Start, map->x2End, map->x2InvStep, map->x2Count, map->x2Values,
                 map->x2IntervalFn, LinMap3D_IdxEquidistX2, LinMap3D_IdxListedX2);
        takeAxis(ax[2], map->x3Start, map->x3End, map->x3InvStep, map->x3Count, map->x3Values,
                 map->x3IntervalFn, LinMap3D_IdxEquidistX3, LinMap3D_IdxListedX3);
        return map.release();
    });
}

// A null pointer or a count below 1 gives an empty vector, so no range is formed from bad
// arguments; the constructor called next judges the count.
std::vector<double> toDouble(const float* x, int32_t n)
{
    return n > 0 && x != nullptr ? std::vector<double>(x, x + n) : std::vector<double>();
}

// Interpolates between grid point g and its neighbour s1 entries further on, with t1 as the
// fraction of the interval: values 2 and 6 with t1 = 0.25 give 3. The neighbour is touched only
// for a non-zero fraction, because on the last grid line g + s1 can lie behind the table or in the
// next row.
double lerpGrid(const float* v, int32_t g, int32_t s1, double t1)
{
    double z = v[g];
    return t1 != 0 ? z + t1 * ((double)v[g + s1] - z) : z;
}

/* Bilinear value on one plane: a neighbour is read only where its fraction is non-zero. */
double eval2D(const LinMap2D* map, const float* v, double x1, double x2)
{
    int32_t i1, i2;
    double t1, t2;
    reduceGridAxis(x1, map->x1Start, map->x1InvStep, map->x1Count, map->x1Values.data(), &i1, &t1);
    reduceGridAxis(x2, map->x2Start, map->x2InvStep, map->x2Count, map->x2Values.data(), &i2, &t2);
    // With x1Count = 4, i1 = 2 and i2 = 1 the cell starts at entry 6. Its neighbour in x1 is entry
    // 7 and its neighbour in x2 is entry 10.
    int32_t g = i1 + map->x1Count * i2;
    double a = lerpGrid(v, g, 1, t1);
    // On the last x2 line, g + x1Count would lie past the end of the table, so the second row must
    // not be read when its weight is 0.
    if (t2 == 0)
        return a;
    double b = lerpGrid(v, g + map->x1Count, 1, t1);
    return a + t2 * (b - a);
}

// Interpolates along x1 first, then x2, then x3, which takes up to four edges, two planes and one
// final step. Names ending in 0 belong to the lower x3 plane, and c01 and c1 to the upper one.
double eval3D(const LinMap3D* map, const float* v, double x1, double x2, double x3)
{
    int32_t i1, i2, i3;
    double t1, t2, t3;
    reduceGridAxis(x1, map->x1Start, map->x1InvStep, map->x1Count, map->x1Values.data(), &i1, &t1);
    reduceGridAxis(x2, map->x2Start, map->x2InvStep, map->x2Count, map->x2Values.data(), &i2, &t2);
    reduceGridAxis(x3, map->x3Start, map->x3InvStep, map->x3Count, map->x3Values.data(), &i3, &t3);
    // s2 and s3 are the distances to the next x2 line and the next x3 plane. With counts 4, 3 and
    // 2 they are 4 and 12, so the indices (1, 2, 1) address entry 1 + 8 + 12 = 21.
    int32_t s2 = map->x1Count, s3 = map->x1Count * map->x2Count;
    int32_t b = i1 + s2 * i2 + s3 * i3;
    double c00 = lerpGrid(v, b, 1, t1);
    double c0 = c00;
    if (t2 != 0)
        c0 = c00 + t2 * (lerpGrid(v, b + s2, 1, t1) - c00);
    // Leaves before the upper plane is touched, since on the last x3 plane b + s3 is behind the
    // table.
    if (t3 == 0)
        return c0;
    double c01 = lerpGrid(v, b + s3, 1, t1);
    double c1 = c01;
    if (t2 != 0)
        c1 = c01 + t2 * (lerpGrid(v, b + s2 + s3, 1, t1) - c01);
    return c0 + t3 * (c1 - c0);
}

// Point i of count evenly spaced ones: from 0 to 10 with 5 points, point 3 is 2.5 * 3 = 7.5.
double gridPoint(double start, double end, int32_t count, int32_t i)
{
    return (end - start) / (count - 1) * i + start;
}

} // namespace

/* ---------------- Interval functions ---------------- */

int LinMap2D_IdxEquidistX1(const LinMap2D* map, double* x)
{
    // *x goes in as the axis value and is overwritten with the local coordinate, so a caller that
    // still needs the axis value keeps a copy. The Eval functions below don't go through these
    // callbacks but call reduceGridAxis directly; a change to the look-up rule has to be made in
    // both paths.
    return idxEquidist(map->x1Start, map->x1InvStep, map->x1Count, *x, x);
}

int LinMap2D_IdxListedX1(const LinMap2D* map, double* x)
{
    // Works on the listed values alone; start and inverse step play no part.
    return idxListed(map->x1Values.data(), map->x1Count, *x, x);
}

int LinMap2D_IdxEquidistX2(const LinMap2D* map, double* x)
{
    // The callback type carries no axis number, so each axis needs its own pair of functions bound
    // to its own fields.
    return idxEquidist(map->x2Start, map->x2InvStep, map->x2Count, *x, x);
}

int LinMap2D_IdxListedX2(const LinMap2D* map, double* x)
{
    return idxListed(map->x2Values.data(), map->x2Count, *x, x);
}

int LinMap3D_IdxEquidistX1(const LinMap3D* map, double* x)
{
    return idxEquidist(map->x1Start, map->x1InvStep, map->x1Count, *x, x);
}

int LinMap3D_IdxListedX1(const LinMap3D* map, double* x)
{
    return idxListed(map->x1Values.data(), map->x1Count, *x, x);
}

int LinMap3D_IdxEquidistX2(const LinMap3D* map, double* x)
{
    return idxEquidist(map->x2Start, map->x2InvStep, map->x2Count, *x, x);
}

int LinMap3D_IdxListedX2(const LinMap3D* map, double* x)
{
    return idxListed(map->x2Values.data(), map->x2Count, *x, x);
}

int LinMap3D_IdxEquidistX3(const LinMap3D* map, double* x)
{
    return idxEquidist(map->x3Start, map->x3InvStep, map->x3Count, *x, x);
}

int LinMap3D_IdxListedX3(const LinMap3D* map, double* x)
{
    return idxListed(map->x3Values.data(), map->x3Count, *x, x);
}

/* ---------------- Two-dimensional map ---------------- */

LinMap2D* LinMap2D_NewInt(const double* x1, int32_t count1, const double* x2, int32_t count2,
                          const float* values, int mode1, int mode2)
{
    return newMap2D(x1, count1, x2, count2, values, 1, mode1, mode2);
}

LinMap2D* LinMap2D_NewDbl(const double* x1, int32_t count1, const double* x2, int32_t count2,
                          const float* values, int mode1, int mode2)
{
    // makeAxis would refuse such counts as well; the result is the same as from LinMap2D_NewInt.
    if (count1 <= 0 || count2 <= 0)
        return nullptr;
    return LinMap2D_NewInt(x1, count1, x2, count2, values, mode1, mode2);
}

LinMap2D* LinMap2D_NewFlt(const float* x1, int32_t count1, const float* x2, int32_t count2,
                          const float* values, int mode1, int mode2)
{
    if (count1 <= 0 || count2 <= 0)
        return nullptr;
    // The double copies live only during this call. That is enough, because makeAxis copies the
    // listed values it keeps and fillTable copies the table.
    return guardedNew([&]() {
        std::vector<double> a = toDouble(x1, count1), b = toDouble(x2, count2);
        return LinMap2D_NewInt(a.data(), count1, b.data(), count2, values, mode1, mode2);
    });
}

LinMap2D* LinMap2D_NewVecInt(const double* x1, int32_t count1, const double* x2, int32_t count2,
                             const float* values, int32_t m, int mode1, int mode2)
{
    if (count1 <= 0 || count2 <= 0)
        return nullptr;
    // A vector size below 1 is refused in newMap2D, together with a null table.
    return newMap2D(x1, count1, x2, count2, values, m, mode1, mode2);
}

LinMap2D* LinMap2D_NewVecFlt(const float* x1, int32_t count1, const float* x2, int32_t count2,
                             const float* values, int32_t m, int mode1, int mode2)
{
    return guardedNew([&]() {
        std::vector<double> a = toDouble(x1, count1), b = toDouble(x2, count2);
        return LinMap2D_NewVecInt(a.data(), count1, b.data(), count2, values, m, mode1, mode2);
    });
}

LinMap2D* LinMap2D_NewFromMData(const MData* md, int mode1, int mode2)
{
    // Adds the x1 check that LinMap2D_NewFromMDataInt leaves out; the null test has to come first
    // because md->x1Count is read in the same condition.
    if (md == nullptr || !numint::mdataAxisIncreasing(md, MData_GetX1Value, md->x1Count))
        return nullptr;
    return LinMap2D_NewFromMDataInt(md, mode1, mode2);
}

LinMap2D* LinMap2D_NewFromMDataInt(const MData* md, int mode1, int mode2)
{
    // Only x2 is checked on the MData itself. For x1 the order check in makeAxis is what remains,
    // so callers wanting the MData check on x1 do it before this call.
    if (md == nullptr || !numint::mdataAxisIncreasing(md, MData_GetX2Value, md->x2Count))
        return nullptr;
    int32_t n1 = md->x1Count, n2 = md->x2Count, m = md->vectorSize;
    // The counts and the arrays are separate fields of the MData, so the arrays are measured
    // before their raw pointers are handed on. The product is formed in size_t, as it could exceed
    // the int32_t range.
    if (n1 <= 0 || n2 <= 0 || m < 1 || md->x1Values.size() < (size_t)n1 ||
        md->x2Values.size() < (size_t)n2 ||
        md->values.size() < (size_t)n1 * (size_t)n2 * (size_t)m)
        return nullptr;
    if (m == 1)
        return LinMap2D_NewInt(md->x1Values.data(), n1, md->x2Values.data(), n2,
                               md->values.data(), mode1, mode2);
    return LinMap2D_NewVecInt(md->x1Values.data(), n1, md->x2Values.data(), n2,
                              md->values.data(), m, mode1, mode2);
}

LinMap2D* LinMap2D_Resample(const LinMap2D* map, int32_t count1, int32_t count2)
{
    if (map == nullptr || count1 <= 0 || count2 <= 0)
        return nullptr;
    int32_t m = map->vectorSize;
    // The new grid is first collected in an MData, which the unique_ptr gives back through
    // MData_Delete on every way out. An x3 count of 0 marks it as two-dimensional.
    std::unique_ptr<MData, void (*)(MData*)> md(MData_New(count1, count2, 0, m), MData_Delete);
    if (!md)
        return nullptr;
    return guardedNew([&]() -> LinMap2D* {
        // Scratch for one point's elements, allocated once for the whole grid.
        std::vector<double> out((size_t)(m > 0 ? m : 1));
        for (int32_t i = 0; i < count1; i++)
            MData_SetX1Value(md.get(), i, gridPoint(map->x1Start, map->x1End, count1, i));
        for (int32_t j = 0; j < count2; j++)
            MData_SetX2Value(md.get(), j, gridPoint(map->x2Start, map->x2End, count2, j));
        for (int32_t j = 0; j < count2; j++) {
            for (int32_t i = 0; i < count1; i++) {
                // The coordinates are read back from the MData so that each value belongs to the
                // coordinate actually stored. Rounding may put the last one slightly beyond the
                // old axis end; that does no harm, as evaluation then uses the last grid line.
                double a = MData_GetX1Value(md.get(), i), b = MData_GetX2Value(md.get(), j);
                if (m == 1) {
                    MData_SetValue(md.get(), i, j, 0, 0, LinMap2D_Eval(map, a, b));
                } else {
                    LinMap2D_EvalVec(map, a, b, out.data());
                    for (int32_t k = 0; k < m; k++)
                        MData_SetValue(md.get(), i, j, 0, k, out[(size_t)k]);
                }
            }
        }
        // LinMap2D_NewFromMDataInt doesn't make this check for x1, so it is made here.
        if (!numint::mdataAxisIncreasing(md.get(), MData_GetX1Value, count1))
            return nullptr;
        // Mode 1 fits both axes because gridPoint spaced them evenly, and only their first and
        // last values are needed.
        return LinMap2D_NewFromMDataInt(md.get(), 1, 1);
    });
}

LinMap2D* LinMap2D_NewFromMDataResampled(const MData* md, int32_t count1, int32_t count2)
{
    if (md == nullptr || !numint::mdataAxisIncreasing(md, MData_GetX1Value, md->x1Count))
        return nullptr;
    // Built as listed (mode 0), so the measured points keep their true, possibly uneven positions;
    // only the resampling brings them onto an even grid. This map is temporary, and the result
    // shares no data with it.
    std::unique_ptr<LinMap2D, void (*)(LinMap2D*)> listed(LinMap2D_NewFromMDataInt(md, 0, 0),
                                                          LinMap2D_Delete);
    if (!listed)
        return nullptr;
    return LinMap2D_Resample(listed.get(), count1, count2);
}

void LinMap2D_Delete(LinMap2D* map)
{
    // Taking ownership is the deletion: the map is freed at the end of the scope, and a null
    // pointer does nothing.
    std::unique_ptr<LinMap2D> owned(map);
}

int32_t LinMap2D_GetX1Count(const LinMap2D* map)
{
    // An axis built from a single point reports 2, because the widened axis is what the map
    // stores.
    return map->x1Count;
}

int32_t LinMap2D_GetX2Count(const LinMap2D* map)
{
    return map->x2Count;
}

int32_t LinMap2D_GetVectorSize(const LinMap2D* map)
{
    return map->vectorSize;
}

double LinMap2D_GetX1Value(const LinMap2D* map, int32_t i)
{
    // An equidistant axis stores no points, so they are worked out from start and inverse step. If
    // the input was unevenly spaced but built with mode 1, its inner x values don't come back.
    return numint::gridAxisValue(map->x1Start, map->x1InvStep, map->x1Count, map->x1Values, i);
}

double LinMap2D_GetX2Value(const LinMap2D* map, int32_t i)
{
    return numint::gridAxisValue(map->x2Start, map->x2InvStep, map->x2Count, map->x2Values, i);
}

double LinMap2D_Eval(const LinMap2D* map, double x1, double x2)
{
    // For maps of vector size 1 only: a vector-valued map leaves this table empty and must be read
    // with LinMap2D_EvalVec.
    return eval2D(map, map->values.data(), x1, x2);
}

void LinMap2D_EvalVec(const LinMap2D* map, double x1, double x2, double* out)
{
    // A map of one element keeps its only table in the scalar slot.
    const float* table = map->vectorSize == 1 ? map->values.data() : map->vecValues.data();
    // Every element shares the grid cell: find it once (the cycle's compliance maps ask often).
    int32_t i1, i2;
    double t1, t2;
    reduceGridAxis(x1, map->x1Start, map->x1InvStep, map->x1Count, map->x1Values.data(), &i1, &t1);
    reduceGridAxis(x2, map->x2Start, map->x2InvStep, map->x2Count, map->x2Values.data(), &i2, &t2);
    const int32_t g = i1 + map->x1Count * i2;
    // out must have room for vectorSize values. Each element uses the same formula as eval2D, so a
    // change to the interpolation there belongs here too.
    for (int32_t k = 0; k < map->vectorSize; k++) {
        const float* v = table + (size_t)k * (size_t)map->pointCount;
        const double a = lerpGrid(v, g, 1, t1);
        // The t2 test guards the read of the next x2 line, which doesn't exist on the last one.
        out[k] = t2 == 0 ? a : a + t2 * (lerpGrid(v, g + map->x1Count, 1, t1) - a);
    }
}

/* ---------------- Three-dimensional map ---------------- */

LinMap3D* LinMap3D_NewInt(const double* x1, int32_t count1, const double* x2, int32_t count2,
                          const double* x3, int32_t count3, const float* values,
                          int mode1, int mode2, int mode3)
{
    // Passes x1 on without an order check; callers who can't vouch for it use LinMap3D_NewDbl.
    return newMap3D(x1, count1, x2, count2, x3, count3, values, 1, mode1, mode2, mode3);
}

LinMap3D* LinMap3D_NewDbl(const double* x1, int32_t count1, const double* x2, int32_t count2,
                          const double* x3, int32_t count3, const float* values,
                          int mode1, int mode2, int mode3)
{
    // The counts are tested first so that nonDecreasing sees only a positive count. The x1 check
    // is made here because newMap3D skips it; x2 and x3 are checked there.
    if (count1 <= 0 || count2 <= 0 || count3 <= 0 || !nonDecreasing(x1, count1))
        return nullptr;
    return LinMap3D_NewInt(x1, count1, x2, count2, x3, count3, values, mode1, mode2, mode3);
}

LinMap3D* LinMap3D_NewFlt(const float* x1, int32_t count1, const float* x2, int32_t count2,
                          const float* x3, int32_t count3, const float* values,
                          int mode1, int mode2, int mode3)
{
    return guardedNew([&]() {
        std::vector<double> a = toDouble(x1, count1), b = toDouble(x2, count2),
                            c = toDouble(x3, count3);
        // Goes through the Dbl form, not the Int one, so x1 from a float array is checked for
        // order as well.
        return LinMap3D_NewDbl(a.data(), count1, b.data(), count2, c.data(), count3, values,
                               mode1, mode2, mode3);
    });
}

LinMap3D* LinMap3D_NewVecInt(const double* x1, int32_t count1, const double* x2, int32_t count2,
                             const double* x3, int32_t count3, const float* values, int32_t m,
                             int mode1, int mode2, int mode3)
{
    return newMap3D(x1, count1, x2, count2, x3, count3, values, m, mode1, mode2, mode3);
}

LinMap3D* LinMap3D_NewVecDbl(const double* x1, int32_t count1, const double* x2, int32_t count2,
                             const double* x3, int32_t count3, const float* values, int32_t m,
                             int mode1, int mode2, int mode3)
{
    // The same x1 check as in LinMap3D_NewDbl, needed again because LinMap3D_NewVecInt leads
    // straight to newMap3D.
    if (count1 <= 0 || count2 <= 0 || count3 <= 0 || !nonDecreasing(x1, count1))
        return nullptr;
    return LinMap3D_NewVecInt(x1, count1, x2, count2, x3, count3, values, m, mode1, mode2, mode3);
}

LinMap3D* LinMap3D_NewVecFlt(const float* x1, int32_t count1, const float* x2, int32_t count2,
                             const float* x3, int32_t count3, const float* values, int32_t m,
                             int mode1, int mode2, int mode3)
{
    return guardedNew([&]() {
        std::vector<double> a = toDouble(x1, count1), b = toDouble(x2, count2),
                            c = toDouble(x3, count3);
        return LinMap3D_NewVecDbl(a.data(), count1, b.data(), count2, c.data(), count3, values, m,
                                  mode1, mode2, mode3);
    });
}

LinMap3D* LinMap3D_NewFromMData(const MData* md, int mode1, int mode2, int mode3)
{
    // All three axes are checked here, unlike in the 2-D pair of functions, so the unchecked Int
    // constructors can be used below.
    if (md == nullptr || !numint::mdataAxisIncreasing(md, MData_GetX1Value, md->x1Count) ||
        !numint::mdataAxisIncreasing(md, MData_GetX2Value, md->x2Count) ||
        !numint::mdataAxisIncreasing(md, MData_GetX3Value, md->x3Count))
        return nullptr;
    int32_t n1 = md->x1Count, n2 = md->x2Count, n3 = md->x3Count, m = md->vectorSize;
    // The x3 count must be positive, so a two-dimensional MData, which has 0 there, is refused.
    if (n1 <= 0 || n2 <= 0 || n3 <= 0 || m < 1 || md->x1Values.size() < (size_t)n1 ||
        md->x2Values.size() < (size_t)n2 || md->x3Values.size() < (size_t)n3 ||
        md->values.size() < (size_t)n1 * (size_t)n2 * (size_t)n3 * (size_t)m)
        return nullptr;
    if (m == 1)
        return LinMap3D_NewInt(md->x1Values.data(), n1, md->x2Values.data(), n2,
                               md->x3Values.data(), n3, md->values.data(), mode1, mode2, mode3);
    return LinMap3D_NewVecInt(md->x1Values.data(), n1, md->x2Values.data(), n2,
                              md->x3Values.data(), n3, md->values.data(), m, mode1, mode2, mode3);
}

LinMap3D* LinMap3D_Resample(const LinMap3D* map, int32_t count1, int32_t count2, int32_t count3)
{
    if (map == nullptr || count1 <= 0 || count2 <= 0 || count3 <= 0)
        return nullptr;
    int32_t m = map->vectorSize;
    // Works like LinMap2D_Resample, with the new grid collected in an MData before the map is
    // built from it.
    std::unique_ptr<MData, void (*)(MData*)> md(MData_New(count1, count2, count3, m),
                                                MData_Delete);
    if (!md)
        return nullptr;
    return guardedNew([&]() -> LinMap3D* {
        std::vector<double> out((size_t)(m > 0 ? m : 1));
        for (int32_t i = 0; i < count1; i++)
            MData_SetX1Value(md.get(), i, gridPoint(map->x1Start, map->x1End, count1, i));
        for (int32_t j = 0; j < count2; j++)
            MData_SetX2Value(md.get(), j, gridPoint(map->x2Start, map->x2End, count2, j));
        for (int32_t l = 0; l < count3; l++)
            MData_SetX3Value(md.get(), l, gridPoint(map->x3Start, map->x3End, count3, l));
        for (int32_t l = 0; l < count3; l++) {
            for (int32_t j = 0; j < count2; j++) {
                for (int32_t i = 0; i < count1; i++) {
                    double a = MData_GetX1Value(md.get(), i), b = MData_GetX2Value(md.get(), j),
                           c = MData_GetX3Value(md.get(), l);
                    if (m == 1) {
                        MData_SetValue(md.get(), i, j, l, 0, LinMap3D_Eval(map, a, b, c));
                    } else {
                        // Writes m values, which is why out is sized by the vector size.
                        LinMap3D_EvalVec(map, a, b, c, out.data());
                        for (int32_t k = 0; k < m; k++)
                            MData_SetValue(md.get(), i, j, l, k, out[(size_t)k]);
                    }
                }
            }
        }
        // This constructor checks all three axes itself, so no separate x1 check is needed as in
        // the 2-D version.
        return LinMap3D_NewFromMData(md.get(), 1, 1, 1);
    });
}

LinMap3D* LinMap3D_NewFromMDataResampled(const MData* md, int32_t count1, int32_t count2,
                                         int32_t count3)
{
    // A null md is refused inside LinMap3D_NewFromMData. Mode 0 keeps the measured positions until
    // the resampling reads them.
    std::unique_ptr<LinMap3D, void (*)(LinMap3D*)> listed(LinMap3D_NewFromMData(md, 0, 0, 0),
                                                          LinMap3D_Delete);
    if (!listed)
        return nullptr;
    return LinMap3D_Resample(listed.get(), count1, count2, count3);
}

void LinMap3D_Delete(LinMap3D* map)
{
    std::unique_ptr<LinMap3D> owned(map);
}

int32_t LinMap3D_GetX1Count(const LinMap3D* map)
{
    return map->x1Count;
}

int32_t LinMap3D_GetX2Count(const LinMap3D* map)
{
    return map->x2Count;
}

int32_t LinMap3D_GetX3Count(const LinMap3D* map)
{
    return map->x3Count;
}

int32_t LinMap3D_GetVectorSize(const LinMap3D* map)
{
    return map->vectorSize;
}

double LinMap3D_GetX1Value(const LinMap3D* map, int32_t i)
{
    return numint::gridAxisValue(map->x1Start, map->x1InvStep, map->x1Count, map->x1Values, i);
}

double LinMap3D_GetX2Value(const LinMap3D* map, int32_t i)
{
    return numint::gridAxisValue(map->x2Start, map->x2InvStep, map->x2Count, map->x2Values, i);
}

double LinMap3D_GetX3Value(const LinMap3D* map, int32_t i)
{
    return numint::gridAxisValue(map->x3Start, map->x3InvStep, map->x3Count, map->x3Values, i);
}

double LinMap3D_Eval(const LinMap3D* map, double x1, double x2, double x3)
{
    // Reads the scalar table, which is filled only for vector size 1; other maps need
    // LinMap3D_EvalVec.
    return eval3D(map, map->values.data(), x1, x2, x3);
}

void LinMap3D_EvalVec(const LinMap3D* map, double x1, double x2, double x3, double* out)
{
    const float* table = map->vectorSize == 1 ? map->values.data() : map->vecValues.data();
    // Element k's grid starts at k * pointCount: with 24 grid points, element 2 begins at entry
    // 48. eval3D finds the cell anew for each element, so the look-up cost grows with the vector
    // size.
    for (int32_t k = 0; k < map->vectorSize; k++)
        out[k] = eval3D(map, table + (size_t)k * (size_t)map->pointCount, x1, x2, x3);
}
