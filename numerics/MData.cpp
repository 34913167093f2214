/*
 * MData grid map: creation, axis set-up, element access, text dump, resizing and shifting.
 * The reader and writer of its mapping entries are in Mapping.cpp, the builder from three-column
 * text in MDataXYZ.cpp.
 *
 * Every size and index uses max(count, 1) per axis, so absent axes (count <= 0) count as one
 * point; counts themselves are stored unchanged.
 */
#include "numerics/MData.h"
#include "numerics/numInt.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// Absent axes keep their stored count of 0 or less, so every size and loop bound goes through
// here; using a raw count would turn the table size and the strides into 0.
int32_t atLeast1(int32_t n)
{
    return n > 0 ? n : 1;
}

/* Number of table values, or 0 when it does not fit in memory addressing. */
size_t tableSize(int32_t n1, int32_t n2, int32_t n3, int32_t v)
{
    size_t size = 1;
    for (int32_t n : {atLeast1(n1), atLeast1(n2), atLeast1(n3), v}) {
        // The test divides before multiplying, so the product itself can't wrap around. The 4
        // leaves room for the bytes of one float per value. v must be above 0, since it is a
        // divisor here; MData_New calls this only for a positive vector size.
        if (size > SIZE_MAX / 4 / (size_t)n)
            return 0;
        size *= (size_t)n;
    }
    return size;
}

// Example: vectorSize 2 with 4 x 3 points and no x3 axis puts element 1 of point (1, 2, 0) at 1 +
// 2 * (1 + 4 * 2) = 19 of 24 values. Nothing is range checked here, so callers pass valid indices,
// with 0 for an absent axis.
size_t valueIndex(const MData* md, int32_t i1, int32_t i2, int32_t i3, int32_t k)
{
    size_t n1 = (size_t)atLeast1(md->x1Count), n2 = (size_t)atLeast1(md->x2Count);
    return (size_t)k + (size_t)md->vectorSize * ((size_t)i1 + n1 * ((size_t)i2 + n2 * (size_t)i3));
}

// A view of one axis that lets the three axes be handled in a loop. The members are references, so
// writing to them changes the record, and the view must not outlive it.
struct AxisRef {
    int32_t& count;
    double& start;
    double& end;
    double& invStep;
    std::vector<double>& values;
};

AxisRef axis(MData* md, int a)
{
    switch (a) {
    case 0:  return {md->x1Count, md->x1Start, md->x1End, md->x1InvStep, md->x1Values};
    case 1:  return {md->x2Count, md->x2Start, md->x2End, md->x2InvStep, md->x2Values};
    default: return {md->x3Count, md->x3Start, md->x3End, md->x3InvStep, md->x3Values};
    }
}

// Out-of-range indices are ignored. Only the array changes: start, end and inverse step follow
// when MData_SetAxes is called, so fill the axis values first and set the axes afterwards.
void setAxisValue(int32_t count, std::vector<double>& values, int32_t i, double value)
{
    if (i >= 0 && i < count && (size_t)i < values.size())
        values[(size_t)i] = value;
}

/* Moves the entries of one axis (or of the vector elements) by d positions. stride is the
 * distance of neighbouring positions in the table, outer the number of blocks of n positions. */
void shiftTable(std::vector<float>& table, size_t inner, int32_t n, size_t outer, int32_t d)
{
    if (table.empty())
        return;
    // inner serves twice: it is the distance between neighbouring positions and also the number of
    // interleaved series in a block, each of which is moved separately by the loop over in.
    size_t stride = inner, block = inner * (size_t)n;
    for (size_t o = 0; o < outer; o++) {
        for (size_t in = 0; in < inner; in++) {
            float* base = table.data() + o * block + in;
            // The copy direction keeps a source from being overwritten before it is read: upward
            // shifts start at the top, downward shifts at the bottom. Vacated positions keep their
            // old contents. With a b c d e, d = 2 gives a b a b c and d = -2 gives c d e d e.
            if (d > 0) {
                for (int32_t i = n - 1; i >= d; i--)
                    base[(size_t)i * stride] = base[(size_t)(i - d) * stride];
            } else {
                for (int32_t i = -d; i < n; i++)
                    base[(size_t)(i + d) * stride] = base[(size_t)i * stride];
            }
        }
    }
}

// A shift by the full length or more leaves the contents as they are instead of clearing them.
// Taking the absolute value in 64 bits keeps INT32_MIN valid, and the shift loops can negate d
// because anything that large is stopped here.
bool shiftIsNoop(int32_t d, int32_t n)
{
    return d == 0 || std::llabs((long long)d) >= (long long)n;
}

} // namespace

MData* MData_New(int32_t x1Count, int32_t x2Count, int32_t x3Count, int32_t vectorSize)
{
    // A record with an x1 axis has at least one x2 point, so MData_New(n, 0, 0, 1) reports an x2
    // count of 1, with the x2 value 0.
    if (x1Count > 0 && x2Count <= 0)
        x2Count = 1;
    try {
        // The unique_ptr frees the half-filled record on the early return and when an allocation
        // throws bad_alloc. The inverse steps start at 0, so every axis is listed until
        // MData_SetAxes says otherwise.
        auto md = std::make_unique<MData>();
        md->x1Count = x1Count;
        md->x2Count = x2Count;
        md->x3Count = x3Count;
        md->vectorSize = vectorSize;
        if (x1Count > 0)
            md->x1Values.assign((size_t)x1Count, 0.0);
        if (x2Count > 0)
            md->x2Values.assign((size_t)x2Count, 0.0);
        if (x3Count > 0)
            md->x3Values.assign((size_t)x3Count, 0.0);
        if (vectorSize > 0) {
            size_t size = tableSize(x1Count, x2Count, x3Count, vectorSize);
            if (size == 0)
                return nullptr;
            md->values.assign(size, 0.0f);
        }
        return md.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int MData_SetAxes(MData* md, int32_t mode1, int32_t mode2, int32_t mode3)
{
    const int32_t modes[3] = {mode1, mode2, mode3};
    for (int a = 0; a < 3; a++) {
        AxisRef ax = axis(md, a);
        // Start and end are taken from the array in every mode, also for an axis whose mode stays
        // unchanged. An absent axis has an empty array and keeps its old limits.
        if (!ax.values.empty()) {
            ax.start = ax.values.front();
            ax.end = ax.values.back();
        }
        if (modes[a] == 0) {
            ax.invStep = 0;
        } else if (modes[a] == 1) {
            // An axis of one point fails here, and so does an absent axis of a new record, whose
            // limits are both 0; such axes need mode 0. The failing axis has already received its
            // new start and end.
            if (ax.end - ax.start == 0)
                return 1;
            // Example: 5 points from 0 to 2 give 4 / 2 = 2 points per unit, so point 3 lies at 0 +
            // 3 / 2 = 1.5. The inner array values no longer matter then.
            ax.invStep = (ax.count - 1) / (ax.end - ax.start);
        }
    }
    return 0;
}

void MData_Delete(MData* md)
{
    std::unique_ptr<MData> owned(md);
}

void MData_SetValue(MData* md, int32_t i1, int32_t i2, int32_t i3, int32_t k, double value)
{
    if (md->values.empty() || i1 < 0 || i2 < 0 || i3 < 0 || k < 0 || k >= md->vectorSize)
        return;
    // Index 0 passes even when the count is 0 or less, because an absent axis still has one point
    // in the table. Other indices beyond the axis are dropped silently.
    if ((i1 > 0 && i1 >= md->x1Count) || (i2 > 0 && i2 >= md->x2Count) ||
        (i3 > 0 && i3 >= md->x3Count))
        return;
    md->values[valueIndex(md, i1, i2, i3, k)] = (float)value;
}

// Unlike MData_SetValue this checks nothing: the table must exist and the indices must be in
// range.
double MData_GetValue(const MData* md, int32_t i1, int32_t i2, int32_t i3, int32_t k)
{
    return md->values[valueIndex(md, i1, i2, i3, k)];
}

void MData_SetX1Value(MData* md, int32_t i, double value)
{
    setAxisValue(md->x1Count, md->x1Values, i, value);
}

void MData_SetX2Value(MData* md, int32_t i, double value)
{
    setAxisValue(md->x2Count, md->x2Values, i, value);
}

void MData_SetX3Value(MData* md, int32_t i, double value)
{
    setAxisValue(md->x3Count, md->x3Values, i, value);
}

double MData_GetX1Value(const MData* md, int32_t i)
{
    return numint::gridAxisValue(md->x1Start, md->x1InvStep, md->x1Count, md->x1Values, i);
}

double MData_GetX2Value(const MData* md, int32_t i)
{
    return numint::gridAxisValue(md->x2Start, md->x2InvStep, md->x2Count, md->x2Values, i);
}

double MData_GetX3Value(const MData* md, int32_t i)
{
    return numint::gridAxisValue(md->x3Start, md->x3InvStep, md->x3Count, md->x3Values, i);
}

int32_t MData_GetX1Count(const MData* md)
{
    return md->x1Count;
}

int32_t MData_GetX2Count(const MData* md)
{
    return md->x2Count;
}

int32_t MData_GetX3Count(const MData* md)
{
    return md->x3Count;
}

int32_t MData_GetVectorSize(const MData* md)
{
    return md->vectorSize;
}

void MData_Print(FILE* fp, const MData* md)
{
    static const char* const names[3] = {"x1", "x2", "x3"};
    const int32_t counts[3] = {md->x1Count, md->x2Count, md->x3Count};
    const double starts[3] = {md->x1Start, md->x2Start, md->x3Start};
    const double invSteps[3] = {md->x1InvStep, md->x2InvStep, md->x3InvStep};
    const std::vector<double>* arrays[3] = {&md->x1Values, &md->x2Values, &md->x3Values};

    for (int a = 0; a < 3; a++) {
        // The inverse step is printed as a step, so 2 points per unit appear as 0.5.
        if (invSteps[a] != 0)
            fprintf(fp, "%s = %d %g %g\n", names[a], counts[a], starts[a], 1.0 / invSteps[a]);
        else
            fprintf(fp, "%s = %d\n", names[a], counts[a]);
    }
    fprintf(fp, "VectorSize = %d\n", md->vectorSize);
    for (int a = 0; a < 3; a++) {
        // Equidistant axes are already described by their header line. A listed x2 or x3 axis with
        // a single point is left out too, while x1 always gets its heading.
        if (invSteps[a] != 0 || (a > 0 && counts[a] <= 1))
            continue;
        fprintf(fp, "%sValues:\n", names[a]);
        for (int32_t i = 0; i < counts[a]; i++) {
            double v = (size_t)i < arrays[a]->size() ? (*arrays[a])[(size_t)i] : 0.0;
            fprintf(fp, "\t%g\n", v);
        }
        fprintf(fp, "\n");
    }
    fprintf(fp, "MData:\n");
    if (!md->values.empty()) {
        int32_t n1 = atLeast1(md->x1Count), n2 = atLeast1(md->x2Count), n3 = atLeast1(md->x3Count);
        // The nesting runs x1 outermost, unlike the storage order, so that each text row holds the
        // vector of one grid point and x3 varies fastest from row to row.
        for (int32_t i1 = 0; i1 < n1; i1++) {
            for (int32_t i2 = 0; i2 < n2; i2++) {
                for (int32_t i3 = 0; i3 < n3; i3++) {
                    for (int32_t k = 0; k < md->vectorSize; k++)
                        fprintf(fp, "\t%12g", (double)md->values[valueIndex(md, i1, i2, i3, k)]);
                    fprintf(fp, "\t\n");
                }
                if (md->x3Count > 1)
                    fprintf(fp, "\t\n");
            }
            if (md->x2Count > 1)
                fprintf(fp, "\t\n");
        }
    }
    fprintf(fp, "\n");
}

int MData_Resize(MData** pmd, int32_t d1, int32_t d2, int32_t d3, int32_t dv)
{
    MData* old = *pmd;
    auto newCount = [](int32_t count, int32_t d) {
        long long n = (long long)count + d;
        return (int32_t)std::clamp(n, 0LL, (long long)INT32_MAX);
    };
    long long v = (long long)old->vectorSize + dv;
    // The new record always has a table: a vector size that would fall to 0 or below becomes 1.
    int32_t newV = v <= 0 ? 1 : (int32_t)std::min(v, (long long)INT32_MAX);
    MData* md = MData_New(newCount(old->x1Count, d1), newCount(old->x2Count, d2),
                          newCount(old->x3Count, d3), newV);
    if (md == nullptr)
        return -1;

    const int32_t oldCounts[3] = {old->x1Count, old->x2Count, old->x3Count};
    for (int a = 0; a < 3; a++) {
        AxisRef oa = axis(old, a), na = axis(md, a);
        if (oldCounts[a] <= 0 || na.count <= 0 || na.values.empty())
            continue;
        int32_t n = std::min(oldCounts[a], na.count);
        for (int32_t i = 0; i < n; i++)
            na.values[(size_t)i] =
                numint::gridAxisValue(oa.start, oa.invStep, oa.count, oa.values, i);
    }

    if (!old->values.empty() && !md->values.empty()) {
        // Absent axes count as one point here, so the data survives when an axis appears: going
        // from x3 count 0 to 2 puts the old values at i3 = 0 and leaves zeros at i3 = 1.
        auto common = [](int32_t oldCount, int32_t newCount) {
            return std::min(atLeast1(oldCount), atLeast1(newCount));
        };
        int32_t m1 = common(old->x1Count, md->x1Count);
        int32_t m2 = common(old->x2Count, md->x2Count);
        int32_t m3 = common(old->x3Count, md->x3Count);
        int32_t mv = std::min(old->vectorSize, md->vectorSize);
        for (int32_t i3 = 0; i3 < m3; i3++)
            for (int32_t i2 = 0; i2 < m2; i2++)
                for (int32_t i1 = 0; i1 < m1; i1++)
                    for (int32_t k = 0; k < mv; k++)
                        md->values[valueIndex(md, i1, i2, i3, k)] =
                            old->values[valueIndex(old, i1, i2, i3, k)];
    }

    // The old record is released only after everything has been copied; other pointers to it are
    // invalid from here on.
    MData_Delete(old);
    *pmd = md;
    return 0;
}

void MData_Shift(MData* md, int32_t d1, int32_t d2, int32_t d3, int32_t dv)
{
    const int32_t shifts[3] = {d1, d2, d3};
    const size_t v = md->vectorSize > 0 ? (size_t)md->vectorSize : 1;
    const size_t n[3] = {(size_t)atLeast1(md->x1Count), (size_t)atLeast1(md->x2Count),
                         (size_t)atLeast1(md->x3Count)};
    for (int a = 0; a < 3; a++) {
        int32_t count = atLeast1(axis(md, a).count);
        int32_t d = shifts[a];
        // An absent axis counts as one point, so any shift along it ends here.
        if (shiftIsNoop(d, count))
            continue;
        std::vector<double>& values = axis(md, a).values;
        // Only the listed values move with the table; start, end and inverse step stay, so an
        // equidistant axis keeps its coordinates while the data moves beneath them.
        if (values.size() >= (size_t)count) {
            if (d > 0) {
                for (int32_t i = count - 1; i >= d; i--)
                    values[(size_t)i] = values[(size_t)(i - d)];
            } else {
                for (int32_t i = -d; i < count; i++)
                    values[(size_t)(i + d)] = values[(size_t)i];
            }
        }
        // Everything that varies faster than axis a goes into inner, everything slower into outer.
        // With vector size 2 and 4 x 3 x 5 points, x2 gets inner 2 * 4 = 8 and outer 5.
        size_t inner = v, outer = 1;
        for (int b = 0; b < a; b++)
            inner *= n[b];
        for (int b = a + 1; b < 3; b++)
            outer *= n[b];
        shiftTable(md->values, inner, count, outer, d);
    }
    if (md->vectorSize > 0 && !shiftIsNoop(dv, md->vectorSize))
        shiftTable(md->values, 1, md->vectorSize, n[0] * n[1] * n[2], dv);
}

MData* MData2D_New(int32_t x1Count, int32_t x2Count, int32_t vectorSize)
{
    return MData_New(x1Count, x2Count, 0, vectorSize);
}

// Mode 0 for x3 matters: the absent axis has equal limits, and mode 1 would make the call return
// 1.
int MData2D_SetAxes(MData* md, int32_t mode1, int32_t mode2)
{
    return MData_SetAxes(md, mode1, mode2, 0);
}

void MData2D_Delete(MData* md)
{
    MData_Delete(md);
}

void MData2D_SetValue(MData* md, int32_t i1, int32_t i2, int32_t k, double value)
{
    MData_SetValue(md, i1, i2, 0, k, value);
}

double MData2D_GetValue(const MData* md, int32_t i1, int32_t i2, int32_t k)
{
    return MData_GetValue(md, i1, i2, 0, k);
}

void MData2D_SetX1Value(MData* md, int32_t i, double value)
{
    MData_SetX1Value(md, i, value);
}

void MData2D_SetX2Value(MData* md, int32_t i, double value)
{
    MData_SetX2Value(md, i, value);
}

double MData2D_GetX1Value(const MData* md, int32_t i)
{
    return MData_GetX1Value(md, i);
}

double MData2D_GetX2Value(const MData* md, int32_t i)
{
    return MData_GetX2Value(md, i);
}

int32_t MData2D_GetX1Count(const MData* md)
{
    return md->x1Count;
}

int32_t MData2D_GetX2Count(const MData* md)
{
    return md->x2Count;
}

int32_t MData2D_GetVectorSize(const MData* md)
{
    return md->vectorSize;
}

void MData2D_Print(FILE* fp, const MData* md)
{
    MData_Print(fp, md);
}

// As with MData_Resize, *pmd points to a new record after success, and its axes must be set again
// where they were equidistant.
int MData2D_Resize(MData** pmd, int32_t d1, int32_t d2, int32_t dv)
{
    return MData_Resize(pmd, d1, d2, 0, dv);
}

void MData2D_Shift(MData* md, int32_t d1, int32_t d2, int32_t dv)
{
    MData_Shift(md, d1, d2, 0, dv);
}
