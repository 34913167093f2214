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

/* The header's fields in their order, for writing (Put) and for reading (Get): each layout is
 * written down once. */
struct Put {
    HeaderWriter& h;
    template <typename V>
    void operator()(const V& v) { h.put<V>(v); }
    void bytes(const uint8_t* b, size_t n) { h.putBytes(b, n); }
};
struct Get {
    HeaderReader& h;
    template <typename V>
    void operator()(V& v) { v = h.get<V>(); }
    void bytes(uint8_t* b, size_t n) { h.getBytes(b, n); }
};

template <typename M, typename IO>
void header1D(M& m, IO io)
{
    io(m.formatWord);
    io(m.intervalCount);
    io(m.vectorSize);
    io(m.reserved0);
    io(m.xStart);
    io(m.xEnd);
    io(m.invStep);
    io(m.cellCount);
    io(m.reserved1);
    io.bytes(m.reserved2, sizeof(m.reserved2));
}

template <typename M, typename IO>
void header2D(M& m, IO io)
{
    io(m.formatWord);
    io(m.x1IntervalCount);
    io(m.x2IntervalCount);
    io(m.vectorSize);
    io(m.x1Start);
    io(m.x1End);
    io(m.x2Start);
    io(m.x2End);
    io(m.x1InvStep);
    io(m.x2InvStep);
    io.bytes(m.reserved0, sizeof(m.reserved0));
    io(m.cellCount);
    io(m.reserved1);
    io.bytes(m.reserved2, sizeof(m.reserved2));
}

/* An axis after the header: equidistant (inverse step not 0), or its n listed points, read as
 * the axis without length when they all equal its start and end; false when the points are not
 * all there. */
template <typename T, typename Fn>
bool readAxis(FILE* fp, int64_t n, double invStep, double start, double end, std::vector<T>& values, Fn& intervalFn)
{
    intervalFn = splineint::Idx<T>::equidist;
    if (invStep != 0)
        return true;
    if (!readArray(fp, n, values))
        return false;
    intervalFn = splineint::Idx<T>::listed;
    if (splineint::listedWithoutLength(values, start, end)) {
        values.clear();
        intervalFn = splineint::Idx<T>::equidist;
    }
    return true;
}

template <typename Map>
void writeBin1D(FILE* fp, const Map* map)
{
    HeaderWriter h;
    header1D(*map, Put{h});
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
        header1D(*map, Get{h});
        int64_t n = map->intervalCount, V = map->vectorSize;
        if (n < 0 || V < 0 || (int64_t)map->cellCount != n * V)
            return nullptr;
        if (!std::isfinite(map->xStart) || !std::isfinite(map->xEnd) ||
            !std::isfinite(map->invStep))
            return nullptr;
        if (!readAxis(fp, n, map->invStep, map->xStart, map->xEnd, map->xValues, map->intervalFn))
            return nullptr;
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
    header2D(*map, Put{h});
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
        header2D(*map, Get{h});
        int64_t K1 = map->x1IntervalCount, K2 = map->x2IntervalCount, V = map->vectorSize;
        if (K1 < 0 || K2 < 0 || V < 0 || (K1 * K2 > INT32_MAX && V > 0) ||
            (int64_t)map->cellCount != K1 * K2 * V)
            return nullptr;
        for (double v : {map->x1Start, map->x1End, map->x2Start, map->x2End, map->x1InvStep,
                         map->x2InvStep})
            if (!std::isfinite(v))
                return nullptr;
        if (!readAxis(fp, K1, map->x1InvStep, map->x1Start, map->x1End, map->x1Values, map->x1IntervalFn) ||
            !readAxis(fp, K2, map->x2InvStep, map->x2Start, map->x2End, map->x2Values, map->x2IntervalFn))
            return nullptr;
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
