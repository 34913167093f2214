/*
 * Binary form of the linear lookup maps, read and written at the current position of the
 * caller's stream, one map after another, in the byte order of the machine that wrote them.
 *
 * Version 3 is the record's own header with doubles; versions 1 and 2 are older layouts with
 * float header fields that the readers still accept (the two-dimensional reader also byte-reversed),
 * and the two-dimensional writer still writes version 1. Whatever a file's version, the record
 * read holds the version-3 layout.
 *
 * The readers trust nothing: every read is checked, counts and vector sizes must be at least 1,
 * pair and point counts must be the products of the counts (computed in 64 bits), header numbers
 * must be finite, and arrays grow only as data arrives, so a hostile or truncated file gives NULL
 * without a huge allocation.
 */
#include "numerics/LinMap.h"
#include "numerics/numInt.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

using numint::HeaderReader;
using numint::HeaderWriter;
using numint::readArray;

namespace {

constexpr int32_t kVersion = 3;
constexpr size_t kHeader1D = 48;
constexpr size_t kHeader1DOld = 40;
constexpr size_t kHeader2D = 72;
constexpr size_t kHeader2DV1 = 64;
constexpr size_t kHeader3D = 104;

bool allFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

bool readHeader(FILE* fp, unsigned char* buf, size_t n)
{
    return fread(buf, 1, n, fp) == n;
}

void writeBytes(FILE* fp, const HeaderWriter& h)
{
    fwrite(h.bytes().data(), 1, h.bytes().size(), fp);
}

/* n floats of the table; a record shorter than its counts (never made by the constructors) is
 * padded with zeros rather than read past its end. */
void writeFloats(FILE* fp, const std::vector<float>& v, int64_t n)
{
    size_t want = n > 0 ? (size_t)n : 0;
    size_t have = std::min(want, v.size());
    if (have > 0)
        fwrite(v.data(), sizeof(float), have, fp);
    const float zero = 0;
    for (size_t i = have; i < want; i++)
        fwrite(&zero, sizeof(float), 1, fp);
}

/* Listed axis values; points the record does not hold are written as 0. */
void writeAxisDoubles(FILE* fp, int32_t count, const std::vector<double>& values)
{
    std::vector<double> out((size_t)std::max(count, 0));
    for (int32_t i = 0; i < count; i++)
        out[(size_t)i] = numint::gridAxisValue(0, 0, count, values, i);
    if (!out.empty())
        fwrite(out.data(), sizeof(double), out.size(), fp);
}

/* The axis block of the float layouts: count float32 values and 4 * count zero bytes, the
 * count * 8 bytes the readers expect, of which they take the first count floats. */
void writeAxisBlockFlt(FILE* fp, int32_t count, const std::vector<double>& values)
{
    HeaderWriter h;
    for (int32_t i = 0; i < count; i++)
        h.put<float>((float)numint::gridAxisValue(0, 0, count, values, i));
    h.putZeros((size_t)std::max(count, 0) * 4);
    writeBytes(fp, h);
}

void swapFloats(std::vector<float>& v)
{
    for (float& f : v) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        u = __builtin_bswap32(u);
        std::memcpy(&f, &u, 4);
    }
}

/* The first count floats of a count * 8-byte axis block, as doubles. */
bool readAxisBlockFlt(FILE* fp, int32_t count, bool swap, std::vector<double>& out)
{
    std::vector<float> block;
    if (!readArray(fp, 2 * (int64_t)count, block))
        return false;
    block.resize((size_t)count);
    if (swap)
        swapFloats(block);
    out.assign(block.begin(), block.end());
    return true;
}

/* Points of a grid (product of the counts, each >= 1), or -1 when a count is below 1 or the
 * table of points * vectorSize would not fit the int32 indices of the maps. */
int64_t gridPoints(std::initializer_list<int32_t> counts, int32_t vectorSize)
{
    if (vectorSize < 1)
        return -1;
    int64_t points = 1;
    for (int32_t c : counts) {
        if (c < 1)
            return -1;
        points *= c;
        if (points * vectorSize > INT32_MAX)
            return -1;
    }
    return points;
}

/* The value table of a 2-D or 3-D map: scalar table for vector size 1, else one full grid per
 * element. */
template <typename Map>
bool readTable(FILE* fp, Map* map, bool swap)
{
    std::vector<float>& table = map->vectorSize == 1 ? map->values : map->vecValues;
    if (!readArray(fp, (int64_t)map->pointCount * map->vectorSize, table))
        return false;
    if (swap)
        swapFloats(table);
    return true;
}

template <typename Map>
void writeTable(FILE* fp, const Map* map)
{
    int64_t n = (int64_t)map->pointCount * std::max(map->vectorSize, 1);
    writeFloats(fp, map->vectorSize == 1 ? map->values : map->vecValues, n);
}

} // namespace

/* ---------------- One-dimensional map ---------------- */

void LinMap_WriteBin(FILE* fp, const LinMap* map)
{
    HeaderWriter h;
    h.put<int32_t>(kVersion);
    h.putZeros(4);
    h.put<double>(map->xStart);
    h.put<double>(map->xEnd);
    h.put<double>(map->invStep);
    h.put<int32_t>(map->count);
    h.put<int32_t>(map->vectorSize);
    h.put<int32_t>(map->pairCount);
    h.putZeros(4);
    writeBytes(fp, h);
    if (map->invStep == 0)
        writeAxisDoubles(fp, map->count, map->xValues);
    HeaderWriter pairs;
    size_t n = (size_t)std::max(map->pairCount, 0);
    for (size_t i = 0; i < n; i++) {
        LinMapPair p = i < map->pairs.size() ? map->pairs[i] : LinMapPair{0, 0};
        pairs.put<float>(p.value);
        pairs.put<float>(p.slope);
    }
    writeBytes(fp, pairs);
}

LinMap* LinMap_ReadBin(FILE* fp)
{
    int32_t version;
    if (fp == nullptr || fread(&version, 4, 1, fp) != 1)
        return nullptr;
    if (version < 1 || version > 3)
        return nullptr;
    return numint::guardedNew([&]() -> LinMap* {
        auto map = std::make_unique<LinMap>();
        unsigned char hdr[kHeader1D];
        if (version == 3) {
            if (!readHeader(fp, hdr, kHeader1D - 4))
                return nullptr;
            HeaderReader h(hdr);
            h.skip(4);
            map->xStart = h.get<double>();
            map->xEnd = h.get<double>();
            map->invStep = h.get<double>();
            map->count = h.get<int32_t>();
            map->vectorSize = h.get<int32_t>();
            map->pairCount = h.get<int32_t>();
        } else {
            if (!readHeader(fp, hdr, kHeader1DOld - 4))
                return nullptr;
            HeaderReader h(hdr);
            map->xStart = h.get<float>();
            map->xEnd = h.get<float>();
            map->invStep = h.get<float>();
            map->count = h.get<int32_t>();
            map->vectorSize = h.get<int32_t>();
            h.skip(4);
            map->pairCount = h.get<int32_t>();
        }
        if (gridPoints({map->count}, map->vectorSize) < 0 ||
            (int64_t)map->pairCount != (int64_t)map->count * map->vectorSize ||
            !allFinite({map->xStart, map->xEnd, map->invStep}))
            return nullptr;
        if (map->invStep != 0) {
            map->intervalFn = LinMap_IdxEquidist;
        } else {
            bool ok = version == 3 ? readArray(fp, map->count, map->xValues)
                                   : readAxisBlockFlt(fp, map->count, false, map->xValues);
            if (!ok)
                return nullptr;
            map->intervalFn = LinMap_IdxListed;
        }
        std::vector<float> raw;
        if (!readArray(fp, 2 * (int64_t)map->pairCount, raw))
            return nullptr;
        map->pairs.resize((size_t)map->pairCount);
        for (size_t i = 0; i < map->pairs.size(); i++)
            map->pairs[i] = {raw[2 * i], raw[2 * i + 1]};
        return map.release();
    });
}

/* ---------------- Two-dimensional map ---------------- */

void LinMap2D_WriteBin(FILE* fp, const LinMap2D* map)
{
    HeaderWriter h;
    h.put<int32_t>(1);
    h.put<float>((float)map->x1Start);
    h.put<float>((float)map->x1End);
    h.put<float>((float)map->x2Start);
    h.put<float>((float)map->x2End);
    h.put<float>((float)map->x1InvStep);
    h.put<float>((float)map->x2InvStep);
    h.put<int32_t>(map->x1Count);
    h.put<int32_t>(map->x2Count);
    h.put<int32_t>(map->vectorSize);
    h.putZeros(8);
    h.put<int32_t>((int32_t)((uint32_t)map->pointCount * 4u));
    h.putZeros(12);
    writeBytes(fp, h);
    if (map->x1InvStep == 0)
        writeAxisBlockFlt(fp, map->x1Count, map->x1Values);
    if (map->x2InvStep == 0)
        writeAxisBlockFlt(fp, map->x2Count, map->x2Values);
    writeTable(fp, map);
}

LinMap2D* LinMap2D_ReadBin(FILE* fp)
{
    int32_t version;
    if (fp == nullptr || fread(&version, 4, 1, fp) != 1)
        return nullptr;
    bool swap = false;
    if (version != 1 && version != 2) {
        int32_t reversed = (int32_t)__builtin_bswap32((uint32_t)version);
        if (reversed == 1 || reversed == 2) {
            swap = true;
            version = reversed;
        } else if (version != 3) {
            return nullptr;
        }
    }
    return numint::guardedNew([&]() -> LinMap2D* {
        auto map = std::make_unique<LinMap2D>();
        unsigned char hdr[kHeader2D];
        if (version == 3) {
            if (!readHeader(fp, hdr, kHeader2D - 4))
                return nullptr;
            HeaderReader h(hdr);
            h.skip(4);
            map->x1Start = h.get<double>();
            map->x1End = h.get<double>();
            map->x2Start = h.get<double>();
            map->x2End = h.get<double>();
            map->x1InvStep = h.get<double>();
            map->x2InvStep = h.get<double>();
            map->x1Count = h.get<int32_t>();
            map->x2Count = h.get<int32_t>();
            map->vectorSize = h.get<int32_t>();
            map->pointCount = h.get<int32_t>();
        } else {
            if (!readHeader(fp, hdr, (version == 1 ? kHeader2DV1 : kHeader2D) - 4))
                return nullptr;
            HeaderReader h(hdr, swap);
            map->x1Start = h.get<float>();
            map->x1End = h.get<float>();
            map->x2Start = h.get<float>();
            map->x2End = h.get<float>();
            map->x1InvStep = h.get<float>();
            map->x2InvStep = h.get<float>();
            map->x1Count = h.get<int32_t>();
            map->x2Count = h.get<int32_t>();
            map->vectorSize = h.get<int32_t>();
            h.skip(8);
            int32_t stored = h.get<int32_t>();
            if (version == 1 && stored % 4 != 0)
                return nullptr;
            map->pointCount = version == 1 ? stored / 4 : stored;
        }
        int64_t points = gridPoints({map->x1Count, map->x2Count}, map->vectorSize);
        if (points < 1 || points != map->pointCount ||
            !allFinite({map->x1Start, map->x1End, map->x2Start, map->x2End, map->x1InvStep,
                        map->x2InvStep}))
            return nullptr;
        auto readAxis = [&](int32_t count, std::vector<double>& out) {
            return version == 3 ? readArray(fp, count, out)
                                : readAxisBlockFlt(fp, count, swap, out);
        };
        map->x1IntervalFn = LinMap2D_IdxEquidistX1;
        if (map->x1InvStep == 0) {
            if (!readAxis(map->x1Count, map->x1Values))
                return nullptr;
            map->x1IntervalFn = LinMap2D_IdxListedX1;
        }
        map->x2IntervalFn = LinMap2D_IdxEquidistX2;
        if (map->x2InvStep == 0) {
            if (!readAxis(map->x2Count, map->x2Values))
                return nullptr;
            map->x2IntervalFn = LinMap2D_IdxListedX2;
        }
        if (!readTable(fp, map.get(), swap))
            return nullptr;
        return map.release();
    });
}

/* ---------------- Three-dimensional map ---------------- */

void LinMap3D_WriteBin(FILE* fp, const LinMap3D* map)
{
    HeaderWriter h;
    h.put<int32_t>(kVersion);
    h.putZeros(4);
    for (double v : {map->x1Start, map->x1End, map->x2Start, map->x2End, map->x3Start,
                     map->x3End, map->x1InvStep, map->x2InvStep, map->x3InvStep})
        h.put<double>(v);
    for (int32_t v : {map->x1Count, map->x2Count, map->x3Count, map->vectorSize, map->pointCount})
        h.put<int32_t>(v);
    h.putZeros(4);
    writeBytes(fp, h);
    if (map->x1InvStep == 0)
        writeAxisDoubles(fp, map->x1Count, map->x1Values);
    if (map->x2InvStep == 0)
        writeAxisDoubles(fp, map->x2Count, map->x2Values);
    if (map->x3InvStep == 0)
        writeAxisDoubles(fp, map->x3Count, map->x3Values);
    writeTable(fp, map);
}

LinMap3D* LinMap3D_ReadBin(FILE* fp)
{
    int32_t version;
    if (fp == nullptr || fread(&version, 4, 1, fp) != 1 || version != kVersion)
        return nullptr;
    return numint::guardedNew([&]() -> LinMap3D* {
        auto map = std::make_unique<LinMap3D>();
        unsigned char hdr[kHeader3D];
        if (!readHeader(fp, hdr, kHeader3D - 4))
            return nullptr;
        HeaderReader h(hdr);
        h.skip(4);
        for (double* v : {&map->x1Start, &map->x1End, &map->x2Start, &map->x2End, &map->x3Start,
                          &map->x3End, &map->x1InvStep, &map->x2InvStep, &map->x3InvStep})
            *v = h.get<double>();
        for (int32_t* v : {&map->x1Count, &map->x2Count, &map->x3Count, &map->vectorSize,
                           &map->pointCount})
            *v = h.get<int32_t>();
        int64_t points = gridPoints({map->x1Count, map->x2Count, map->x3Count}, map->vectorSize);
        if (points < 1 || points != map->pointCount ||
            !allFinite({map->x1Start, map->x1End, map->x2Start, map->x2End, map->x3Start,
                        map->x3End, map->x1InvStep, map->x2InvStep, map->x3InvStep}))
            return nullptr;
        map->x1IntervalFn = LinMap3D_IdxEquidistX1;
        if (map->x1InvStep == 0) {
            if (!readArray(fp, map->x1Count, map->x1Values))
                return nullptr;
            map->x1IntervalFn = LinMap3D_IdxListedX1;
        }
        map->x2IntervalFn = LinMap3D_IdxEquidistX2;
        if (map->x2InvStep == 0) {
            if (!readArray(fp, map->x2Count, map->x2Values))
                return nullptr;
            map->x2IntervalFn = LinMap3D_IdxListedX2;
        }
        map->x3IntervalFn = LinMap3D_IdxEquidistX3;
        if (map->x3InvStep == 0) {
            if (!readArray(fp, map->x3Count, map->x3Values))
                return nullptr;
            map->x3IntervalFn = LinMap3D_IdxListedX3;
        }
        if (!readTable(fp, map.get(), false))
            return nullptr;
        return map.release();
    });
}
