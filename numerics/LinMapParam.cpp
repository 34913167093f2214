/*
 * The linear lookup maps as mapping entries in parameter files: the writers set an entry of the
 * map's own type word ("LinMap", "LinMap2D", "LinMap3D"); the readers take such an entry, whose
 * table they copy into the record as written (no order checks), or an entry of type "MData",
 * from which they build the map with the constructors.
 *
 * The readers log nothing themselves; the calling model reports the NULL in its own words.
 */
#include "numerics/LinMap.h"
#include "numerics/Mapping.h"
#include "numerics/NumUtil.h"
#include "numerics/mappingInt.h"
#include "numerics/numInt.h"

#include "params/Params.h"

#include <algorithm>
#include <memory>
#include <new>

using mapping::Axis;

namespace {

// Own implies that the text was found; MData may come without one, and readMData then gives an
// empty pointer.
enum class Source { None, Own, MData };

/* Where the values of an entry come from, and the text that holds them (NULL when missing).
 * An entry of the map's own type without its own table goes the MData way, which then fails
 * on the type. */
Source findSource(tInfo* inf, const std::string& prefix, const char* word, mapping::Lines& text)
{
    // Mapping_CheckType answers 0 for a match. Two cases go on to the MData key: the map's own
    // type without its table, and the type MData itself.
    if (Mapping_CheckType(inf, prefix.c_str(), word) == 0) {
        text = mapping::textOpt(inf, mapping::key(prefix, word));
        if (text)
            return Source::Own;
    } else if (Mapping_CheckType(inf, prefix.c_str(), "MData") != 0) {
        return Source::None;
    }
    text = mapping::textOpt(inf, mapping::key(prefix, "MData"));
    return Source::MData;
}

/* No grid can have more points than its table text has numbers. */
int64_t pointBound(const mapping::Lines& text)
{
    // The cap at INT32_MAX matters to the grid readers, which multiply the axis counts in int32
    // once readAxes has worked with this bound.
    return std::min<int64_t>(mapping::countPieces(text.get()), INT32_MAX);
}

/* A map axis needs listed values unless it is equidistant. */
bool usable(const Axis& ax)
{
    // For a listed axis the matching size, with count at least 1, also means that values is not
    // empty, which the front() and back() calls on it rely on.
    return ax.count >= 1 && (ax.invStep != 0 || (int32_t)ax.values.size() == ax.count);
}

/* The last axis point; a vector-valued 1-D map counts intervals, so its axis goes one step
 * further than its count. */
double axisEnd(const Axis& ax, bool intervals)
{
    // Dividing by the inverse step gives a length. With start 0, invStep 2 and count 5, an axis of
    // points ends at 4 / 2 = 2 and an axis of intervals at 5 / 2 = 2.5.
    if (ax.invStep != 0)
        return ax.start + (intervals ? ax.count : ax.count - 1) / ax.invStep;
    return ax.values.back();
}

int axisMode(const Axis& ax)
{
    return ax.invStep != 0 ? 1 : 0;
}

using MDataPtr = std::unique_ptr<MData, void (*)(MData*)>;

// Without a text nothing is read. Otherwise the holder calls MData_Delete when the reader returns,
// after the map has been built from the data.
MDataPtr readMData(tInfo* inf, const std::string& prefix, const mapping::Lines& text)
{
    return MDataPtr(text ? MData_ReadParam(inf, prefix.c_str()) : nullptr, MData_Delete);
}

/* Axis fields of a 2-D or 3-D record. */
template <typename Fn>
void setGridAxis(const Axis& ax, double& start, double& end, double& invStep, int32_t& count,
                 std::vector<double>& values, Fn*& intervalFn, Fn* equidist, Fn* listed)
{
    // Expects an axis that passed usable. A zero invStep marks a listed axis, so start, values and
    // the interval function must all follow the same test; a listed function on an equidistant
    // axis would find no values.
    start = ax.invStep != 0 ? ax.start : ax.values.front();
    end = axisEnd(ax, false);
    invStep = ax.invStep;
    count = ax.count;
    if (ax.invStep == 0)
        values = ax.values;
    intervalFn = ax.invStep != 0 ? equidist : listed;
}

template <typename Map>
void writeGridTable(tInfo* inf, const std::string& prefix, const char* word, const Map* map)
{
    const std::vector<float>& table = map->vectorSize == 1 ? map->values : map->vecValues;
    // The count is limited to what the table holds, so a short table gives a short entry instead
    // of a read past its end.
    int64_t n = (int64_t)map->pointCount * std::max(map->vectorSize, 1);
    n = std::min<int64_t>(n, (int64_t)table.size());
    mapping::setLines(inf, mapping::key(prefix, word),
                      Util_FltVecToLines(table.data(), (int32_t)n, 4));
}

} // namespace

/* ---------------- Writers ---------------- */

void LinMap_WriteParam(tInfo* inf, const LinMap* map, const char* prefixText)
{
    std::string prefix = mapping::formPrefix(prefixText);
    mapping::writeHead(inf, prefix, "LinMap", "1D linear mapping", 1, map->vectorSize);
    // When the axis cannot be written, the function stops after the head and sets no table entry.
    if (!mapping::writeAxis(inf, prefix, 0, map->count, map->xStart, map->invStep, map->xValues))
        return;
    size_t n = std::min((size_t)std::max(map->pairCount, 0), map->pairs.size());
    // Each pair becomes two numbers, value then slope, the order in which LinMap_ReadParam takes
    // them back. Slopes are stored, not worked out again on reading.
    std::vector<float> flat;
    flat.reserve(2 * n);
    for (size_t i = 0; i < n; i++) {
        flat.push_back(map->pairs[i].value);
        flat.push_back(map->pairs[i].slope);
    }
    mapping::setLines(inf, mapping::key(prefix, "LinMap"),
                      Util_FltVecToLines(flat.data(), (int32_t)flat.size(), 4));
}

void LinMap2D_WriteParam(tInfo* inf, const LinMap2D* map, const char* prefixText)
{
    std::string prefix = mapping::formPrefix(prefixText);
    mapping::writeHead(inf, prefix, "LinMap2D", "2D linear mapping", 2, map->vectorSize);
    // The chain stops at the first axis that fails, leaving later axes and the table unwritten.
    if (!mapping::writeAxis(inf, prefix, 0, map->x1Count, map->x1Start, map->x1InvStep,
                            map->x1Values) ||
        !mapping::writeAxis(inf, prefix, 1, map->x2Count, map->x2Start, map->x2InvStep,
                            map->x2Values))
        return;
    writeGridTable(inf, prefix, "LinMap2D", map);
}

void LinMap3D_WriteParam(tInfo* inf, const LinMap3D* map, const char* prefixText)
{
    std::string prefix = mapping::formPrefix(prefixText);
    mapping::writeHead(inf, prefix, "LinMap3D", "3D linear mapping", 3, map->vectorSize);
    if (!mapping::writeAxis(inf, prefix, 0, map->x1Count, map->x1Start, map->x1InvStep,
                            map->x1Values) ||
        !mapping::writeAxis(inf, prefix, 1, map->x2Count, map->x2Start, map->x2InvStep,
                            map->x2Values) ||
        !mapping::writeAxis(inf, prefix, 2, map->x3Count, map->x3Start, map->x3InvStep,
                            map->x3Values))
        return;
    // The table goes out in the order it has in the record, and LinMap3D_ReadParam reads it back
    // into the same vector.
    writeGridTable(inf, prefix, "LinMap3D", map);
}

/* ---------------- Readers ---------------- */

LinMap* LinMap_ReadParam(tInfo* inf, const char* prefixText)
{
    std::string prefix = mapping::formPrefix(prefixText);
    return numint::guardedNew([&]() -> LinMap* {
        mapping::Lines text;
        Source src = findSource(inf, prefix, "LinMap", text);
        if (src == Source::None)
            return nullptr;
        Axis ax;
        // The array has a slot for each of three possible directions; those this map lacks are
        // NULL.
        Axis* const axes[3] = {&ax, nullptr, nullptr};
        int32_t vs = 0;
        if (mapping::readAxes(inf, prefix, &vs, axes, pointBound(text), INT32_MAX) != 0 ||
            !usable(ax))
            return nullptr;
        // The axes are read for this source too, because the constructor must be told whether the
        // axis is equidistant or listed.
        if (src == Source::MData) {
            MDataPtr md = readMData(inf, prefix, text);
            return md ? LinMap_NewFromMData(md.get(), axisMode(ax)) : nullptr;
        }

        // A vector size below 1 is taken as 1, a scalar map. Count 5 with vector size 3 gives 15
        // pairs, so the text must supply 30 numbers.
        int32_t m = std::max(vs, 1);
        int64_t pairCount = (int64_t)m * ax.count;   /* within the bound, so within int32 */
        std::vector<float> v;
        if (!mapping::readTable(text.get(), 2 * pairCount, v))
            return nullptr;
        auto map = std::make_unique<LinMap>();
        map->count = ax.count;
        map->vectorSize = m;
        map->pairCount = (int32_t)pairCount;
        // Start and end must be taken before the move below empties ax.values. With m > 1 the
        // count is one of intervals, which puts an equidistant end one step further.
        map->xStart = ax.invStep != 0 ? ax.start : ax.values.front();
        map->xEnd = axisEnd(ax, m > 1);
        map->invStep = ax.invStep;
        if (ax.invStep == 0)
            map->xValues = std::move(ax.values);
        map->intervalFn = ax.invStep != 0 ? LinMap_IdxEquidist : LinMap_IdxListed;
        map->pairs.resize((size_t)pairCount);
        for (size_t i = 0; i < map->pairs.size(); i++)
            map->pairs[i] = {v[2 * i], v[2 * i + 1]};
        // Ownership passes to the caller only here; on an earlier return the unique_ptr frees the
        // partly filled record.
        return map.release();
    });
}

LinMap2D* LinMap2D_ReadParam(tInfo* inf, const char* prefixText)
{
    std::string prefix = mapping::formPrefix(prefixText);
    return numint::guardedNew([&]() -> LinMap2D* {
        mapping::Lines text;
        Source src = findSource(inf, prefix, "LinMap2D", text);
        if (src == Source::None)
            return nullptr;
        Axis ax[2];
        Axis* const axes[3] = {&ax[0], &ax[1], nullptr};
        int32_t vs = 0;
        if (mapping::readAxes(inf, prefix, &vs, axes, pointBound(text), INT32_MAX) != 0 ||
            !usable(ax[0]) || !usable(ax[1]))
            return nullptr;
        // The constructor makes the map from md; of the axes read above it gets only the mode of
        // each direction.
        if (src == Source::MData) {
            MDataPtr md = readMData(inf, prefix, text);
            return md ? LinMap2D_NewFromMData(md.get(), axisMode(ax[0]), axisMode(ax[1]))
                      : nullptr;
        }

        auto map = std::make_unique<LinMap2D>();
        // The vector size must be set before the table is chosen: size 1 fills values, a larger
        // one vecValues.
        map->vectorSize = std::max(vs, 1);
        map->pointCount = ax[0].count * ax[1].count;   /* within the bound */
        std::vector<float>& table = map->vectorSize == 1 ? map->values : map->vecValues;
        // A 4 x 3 grid with vector size 2 needs 12 * 2 = 24 numbers.
        if (!mapping::readTable(text.get(), (int64_t)map->pointCount * map->vectorSize, table))
            return nullptr;
        setGridAxis(ax[0], map->x1Start, map->x1End, map->x1InvStep, map->x1Count,
                    map->x1Values, map->x1IntervalFn, LinMap2D_IdxEquidistX1,
                    LinMap2D_IdxListedX1);
        setGridAxis(ax[1], map->x2Start, map->x2End, map->x2InvStep, map->x2Count,
                    map->x2Values, map->x2IntervalFn, LinMap2D_IdxEquidistX2,
                    LinMap2D_IdxListedX2);
        return map.release();
    });
}

LinMap3D* LinMap3D_ReadParam(tInfo* inf, const char* prefixText)
{
    std::string prefix = mapping::formPrefix(prefixText);
    return numint::guardedNew([&]() -> LinMap3D* {
        mapping::Lines text;
        Source src = findSource(inf, prefix, "LinMap3D", text);
        if (src == Source::None)
            return nullptr;
        Axis ax[3];
        // All three slots are filled, and each axis must pass usable before the code below touches
        // its values.
        Axis* const axes[3] = {&ax[0], &ax[1], &ax[2]};
        int32_t vs = 0;
        if (mapping::readAxes(inf, prefix, &vs, axes, pointBound(text), INT32_MAX) != 0 ||
            !usable(ax[0]) || !usable(ax[1]) || !usable(ax[2]))
            return nullptr;
        if (src == Source::MData) {
            MDataPtr md = readMData(inf, prefix, text);
            return md ? LinMap3D_NewFromMData(md.get(), axisMode(ax[0]), axisMode(ax[1]),
                                              axisMode(ax[2]))
                      : nullptr;
        }

        auto map = std::make_unique<LinMap3D>();
        map->vectorSize = std::max(vs, 1);
        // This int32 product relies on the bound given to readAxes: a 10 x 20 x 30 grid has 6000
        // points, so its text must hold at least that many numbers.
        map->pointCount = ax[0].count * ax[1].count * ax[2].count;   /* within the bound */
        std::vector<float>& table = map->vectorSize == 1 ? map->values : map->vecValues;
        if (!mapping::readTable(text.get(), (int64_t)map->pointCount * map->vectorSize, table))
            return nullptr;
        // Each direction has its own pair of interval functions, and the choice by invStep is the
        // same as in LinMap3D_ReadBin, so a map behaves alike from either source.
        setGridAxis(ax[0], map->x1Start, map->x1End, map->x1InvStep, map->x1Count,
                    map->x1Values, map->x1IntervalFn, LinMap3D_IdxEquidistX1,
                    LinMap3D_IdxListedX1);
        setGridAxis(ax[1], map->x2Start, map->x2End, map->x2InvStep, map->x2Count,
                    map->x2Values, map->x2IntervalFn, LinMap3D_IdxEquidistX2,
                    LinMap3D_IdxListedX2);
        setGridAxis(ax[2], map->x3Start, map->x3End, map->x3InvStep, map->x3Count,
                    map->x3Values, map->x3IntervalFn, LinMap3D_IdxEquidistX3,
                    LinMap3D_IdxListedX3);
        return map.release();
    });
}
