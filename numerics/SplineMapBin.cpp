/*
 * Binary form of the spline maps: a fixed header mirroring the record, the listed axis values
 * (the first interval-count points of each listed axis) and the coefficient cells, all in the
 * machine's byte order, read and written at the current position of the caller's stream.
 *
 * A listed axis whose points all equal its start and end is read as the axis without length
 * that the constructors make of it (equidistant form, inverse step 0), so that a map read back
 * evaluates as the map written.
 *
 * The readers trust nothing: every read is checked, counts must be >= 0, the cell count must be
 * the product of the counts (in 64 bits), the header's numbers finite, and arrays are read in
 * chunks that grow only as data actually arrives, so a hostile header can't make them allocate
 * more than the stream holds.
 */
#include "numerics/SplineMap.h"
#include "numerics/splineInt.h"
#include "numerics/numInt.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

using numint::HeaderReader;
using numint::HeaderWriter;
using numint::readArray;

namespace {

constexpr size_t kHeader1D = 56;
constexpr size_t kHeader2D = 88;

static_assert(sizeof(tSplineCell<float>) == 4 * sizeof(float));
static_assert(sizeof(tSplineCell<double>) == 4 * sizeof(double));
static_assert(sizeof(tSplineCell2D<float>) == 16 * sizeof(float));
static_assert(sizeof(tSplineCell2D<double>) == 16 * sizeof(double));

/* Listed axis points: the first n, or the start for points the record does not hold (a map of
 * one point, or an equidistant axis without length, has inverse step 0 and no array). */
template <typename T>
void writeAxis(FILE* fp, const std::vector<T>& values, int32_t n, double start)
{
    for (int32_t i = 0; i < n; i++) {
        T v = (size_t)i < values.size() ? values[(size_t)i] : (T)start;
        fwrite(&v, sizeof(T), 1, fp);
    }
}

template <typename Cell>
void writeCells(FILE* fp, const std::vector<Cell>& cells, int32_t count)
{
    size_t n = count > 0 ? (size_t)count : 0;
    size_t have = std::min(n, cells.size());
    if (have > 0)
        fwrite(cells.data(), sizeof(Cell), have, fp);
    Cell zero{};
    for (size_t i = have; i < n; i++)
        fwrite(&zero, sizeof(Cell), 1, fp);
}

template <typename Map>
void writeBin1D(FILE* fp, const Map* map)
{
    HeaderWriter h;
    h.put<int32_t>(map->formatWord);
    h.put<int32_t>(map->intervalCount);
    h.put<int32_t>(map->vectorSize);
    h.put<int32_t>(map->reserved0);
    h.put<double>(map->xStart);
    h.put<double>(map->xEnd);
    h.put<double>(map->invStep);
    h.put<int32_t>(map->cellCount);
    h.put<int32_t>(map->reserved1);
    h.putBytes(map->reserved2, sizeof(map->reserved2));
    fwrite(h.bytes().data(), 1, h.bytes().size(), fp);
    if (map->invStep == 0)
        writeAxis(fp, map->xValues, map->intervalCount, map->xStart);
    writeCells(fp, map->cells, map->cellCount);
}

template <typename Map, typename T>
Map* readBin1D(FILE* fp)
{
    unsigned char hdr[kHeader1D];
    if (fp == nullptr || fread(hdr, 1, sizeof(hdr), fp) != sizeof(hdr))
        return nullptr;
    try {
        auto map = std::make_unique<Map>();
        HeaderReader h(hdr);
        map->formatWord = h.get<int32_t>();
        map->intervalCount = h.get<int32_t>();
        map->vectorSize = h.get<int32_t>();
        map->reserved0 = h.get<int32_t>();
        map->xStart = h.get<double>();
        map->xEnd = h.get<double>();
        map->invStep = h.get<double>();
        map->cellCount = h.get<int32_t>();
        map->reserved1 = h.get<int32_t>();
        h.getBytes(map->reserved2, sizeof(map->reserved2));

        int64_t n = map->intervalCount, V = map->vectorSize;
        if (n < 0 || V < 0 || (int64_t)map->cellCount != n * V)
            return nullptr;
        if (!std::isfinite(map->xStart) || !std::isfinite(map->xEnd) ||
            !std::isfinite(map->invStep))
            return nullptr;
        if (map->invStep != 0) {
            map->intervalFn = splineint::Idx<T>::equidist;
        } else {
            if (!readArray(fp, n, map->xValues))
                return nullptr;
            map->intervalFn = splineint::Idx<T>::listed;
            if (splineint::listedWithoutLength(map->xValues, map->xStart, map->xEnd)) {
                map->xValues.clear();
                map->intervalFn = splineint::Idx<T>::equidist;
            }
        }
        if (!readArray(fp, map->cellCount, map->cells))
            return nullptr;
        return map.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <typename Map>
void writeBin2D(FILE* fp, const Map* map)
{
    HeaderWriter h;
    h.put<int32_t>(map->formatWord);
    h.put<int32_t>(map->x1IntervalCount);
    h.put<int32_t>(map->x2IntervalCount);
    h.put<int32_t>(map->vectorSize);
    h.put<double>(map->x1Start);
    h.put<double>(map->x1End);
    h.put<double>(map->x2Start);
    h.put<double>(map->x2End);
    h.put<double>(map->x1InvStep);
    h.put<double>(map->x2InvStep);
    h.putBytes(map->reserved0, sizeof(map->reserved0));
    h.put<int32_t>(map->cellCount);
    h.put<int32_t>(map->reserved1);
    h.putBytes(map->reserved2, sizeof(map->reserved2));
    fwrite(h.bytes().data(), 1, h.bytes().size(), fp);
    if (map->x1InvStep == 0)
        writeAxis(fp, map->x1Values, map->x1IntervalCount, map->x1Start);
    if (map->x2InvStep == 0)
        writeAxis(fp, map->x2Values, map->x2IntervalCount, map->x2Start);
    writeCells(fp, map->cells, map->cellCount);
}

template <typename Map, typename T>
Map* readBin2D(FILE* fp)
{
    unsigned char hdr[kHeader2D];
    if (fp == nullptr || fread(hdr, 1, sizeof(hdr), fp) != sizeof(hdr))
        return nullptr;
    try {
        auto map = std::make_unique<Map>();
        HeaderReader h(hdr);
        map->formatWord = h.get<int32_t>();
        map->x1IntervalCount = h.get<int32_t>();
        map->x2IntervalCount = h.get<int32_t>();
        map->vectorSize = h.get<int32_t>();
        map->x1Start = h.get<double>();
        map->x1End = h.get<double>();
        map->x2Start = h.get<double>();
        map->x2End = h.get<double>();
        map->x1InvStep = h.get<double>();
        map->x2InvStep = h.get<double>();
        h.getBytes(map->reserved0, sizeof(map->reserved0));
        map->cellCount = h.get<int32_t>();
        map->reserved1 = h.get<int32_t>();
        h.getBytes(map->reserved2, sizeof(map->reserved2));

        int64_t K1 = map->x1IntervalCount, K2 = map->x2IntervalCount, V = map->vectorSize;
        if (K1 < 0 || K2 < 0 || V < 0 || (K1 * K2 > INT32_MAX && V > 0) ||
            (int64_t)map->cellCount != K1 * K2 * V)
            return nullptr;
        for (double v : {map->x1Start, map->x1End, map->x2Start, map->x2End, map->x1InvStep,
                         map->x2InvStep})
            if (!std::isfinite(v))
                return nullptr;
        map->x1IntervalFn = splineint::Idx<T>::equidist;
        if (map->x1InvStep == 0) {
            if (!readArray(fp, K1, map->x1Values))
                return nullptr;
            map->x1IntervalFn = splineint::Idx<T>::listed;
            if (splineint::listedWithoutLength(map->x1Values, map->x1Start, map->x1End)) {
                map->x1Values.clear();
                map->x1IntervalFn = splineint::Idx<T>::equidist;
            }
        }
        map->x2IntervalFn = splineint::Idx<T>::equidist;
        if (map->x2InvStep == 0) {
            if (!readArray(fp, K2, map->x2Values))
                return nullptr;
            map->x2IntervalFn = splineint::Idx<T>::listed;
            if (splineint::listedWithoutLength(map->x2Values, map->x2Start, map->x2End)) {
                map->x2Values.clear();
                map->x2IntervalFn = splineint::Idx<T>::equidist;
            }
        }
        if (!readArray(fp, map->cellCount, map->cells))
            return nullptr;
        return map.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void SplineMap_WriteBin(FILE* fp, const SplineMap* map)
{
    writeBin1D(fp, map);
}

void SplineMapDbl_WriteBin(FILE* fp, const SplineMapDbl* map)
{
    writeBin1D(fp, map);
}

void SplineMap2D_WriteBin(FILE* fp, const SplineMap2D* map)
{
    writeBin2D(fp, map);
}

void SplineMap2DDbl_WriteBin(FILE* fp, const SplineMap2DDbl* map)
{
    writeBin2D(fp, map);
}

SplineMap* SplineMap_ReadBin(FILE* fp)
{
    return readBin1D<SplineMap, float>(fp);
}

SplineMapDbl* SplineMapDbl_ReadBin(FILE* fp)
{
    return readBin1D<SplineMapDbl, double>(fp);
}

SplineMap2D* SplineMap2D_ReadBin(FILE* fp)
{
    return readBin2D<SplineMap2D, float>(fp);
}

SplineMap2DDbl* SplineMap2DDbl_ReadBin(FILE* fp)
{
    return readBin2D<SplineMap2DDbl, double>(fp);
}
