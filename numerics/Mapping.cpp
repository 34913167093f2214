/*
 * Mapping entries in parameter files: the type check, the axis readers, the reader and writer of
 * "MData" entries, and the readers of number lists in keys.
 *
 * An entry is a group of keys below one prefix ("MappingType", "VectorSize", "x1", "x1Values",
 * ..., and the value table under the type word). The readers add no log lines of their own: a
 * missing required key is reported by the parameter access layer, everything else only through
 * the result.
 *
 * A count in a file says how much to allocate, so the readers check every count before they
 * allocate anything: the grid of an "MData" entry may not hold more values than its table text
 * has numbers, which also bounds the arrays of the equidistant axes.
 */
#include "numerics/Mapping.h"
#include "numerics/MData.h"
#include "numerics/NumUtil.h"
#include "numerics/mappingInt.h"

#include "params/Params.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace mapping {

namespace {

const char* const kAxisNames[3] = {"x1", "x2", "x3"};
const char* const kValuesKeys[3] = {"x1Values", "x2Values", "x3Values"};
const char* const kDescKeys[3] = {"x1Description", "x2Description", "x3Description"};
const char* const kUnitKeys[3] = {"x1Unit", "x2Unit", "x3Unit"};

/* Words of the first kLineMax characters of s, split at runs of the delimiters. */
std::vector<std::string> words(const char* s, const char* delimiters)
{
    std::vector<std::string> out;
    std::string_view v(s);
    v = v.substr(0, std::min(v.size(), kLineMax));
    size_t i = 0;
    while (i < v.size()) {
        i = v.find_first_not_of(delimiters, i);
        if (i == std::string_view::npos)
            break;
        size_t j = v.find_first_of(delimiters, i);
        if (j == std::string_view::npos)
            j = v.size();
        out.emplace_back(v.substr(i, j - i));
        i = j;
    }
    return out;
}

/* What phase one of the axis reader learns from an axis line. */
struct AxisLine {
    int32_t count = 0;
    bool equidist = false;
    double start = 0;
    double step = 0;
};

/* false for a line that can't give an axis: no word (x1, x2), a count below 0 or beyond
 * maxCount, or an equidistant line without a usable step or with fewer than one point. */
bool parseAxisLine(const char* line, bool emptyIsNone, int32_t maxCount, AxisLine& out)
{
    std::vector<std::string> w = words(line, " \t");
    if (w.empty())
        return emptyIsNone;
    double c = atof(w[0].c_str());
    /* Truncated to an integer; NaN fails every comparison. */
    if (!(c > -1.0 && c < 2147483648.0))
        return false;
    out.count = (int32_t)c;
    if (out.count > maxCount)
        return false;
    if (w.size() == 1)
        return true;
    if (w.size() < 3)
        return false;
    out.equidist = true;
    out.start = atof(w[1].c_str());
    out.step = atof(w[2].c_str());
    /* A step of 0 (or a word that is no number) would make the inverse step infinite. */
    if (!std::isfinite(out.step) || out.step == 0 || !std::isfinite(1.0 / out.step))
        return false;
    return out.count >= 1;
}

} // namespace

std::string formPrefix(const char* text)
{
    if (text == nullptr || *text == '\0')
        return std::string();
    std::string p(text);
    if (p.back() != '.')
        p += '.';
    return p;
}

Lines textOpt(tInfo* inf, const std::string& key)
{
    return Lines(iGetTextOpt(inf, key.c_str()));
}

double pieceValue(std::string_view piece)
{
    size_t i = 0;
    while (i < piece.size() && isspace((unsigned char)piece[i]))
        i++;
    piece.remove_prefix(i);
    double v = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    if (ec == std::errc() && end == piece.data() + piece.size())
        return v;
    /* Anything else (a sign, hexadecimal, a range error, text after the number): exactly as
     * atof reads it. */
    char buf[kLineMax + 1];
    size_t n = std::min(piece.size(), kLineMax);
    std::memcpy(buf, piece.data(), n);
    buf[n] = '\0';
    return atof(buf);
}

int64_t countPieces(const char* const* lines)
{
    int64_t n = 0;
    for (size_t i = 0; lines != nullptr && lines[i] != nullptr; i++)
        forEachPiece(lines[i], [&](std::string_view) {
            n++;
            return true;
        });
    return n;
}

bool readTable(const char* const* lines, int64_t want, std::vector<float>& out)
{
    out.clear();
    out.reserve((size_t)std::max<int64_t>(want, 0));
    for (size_t i = 0; lines != nullptr && lines[i] != nullptr; i++) {
        bool fits = forEachPiece(lines[i], [&](std::string_view piece) {
            if ((int64_t)out.size() >= want)
                return false;
            out.push_back((float)pieceValue(piece));
            return true;
        });
        if (!fits)
            return false;
    }
    return (int64_t)out.size() == want;
}

int readAxes(tInfo* inf, const std::string& prefix, int32_t* vectorSize, Axis* const axes[3],
             int64_t maxPoints, int32_t maxCount)
{
    for (int a = 0; a < 3; a++)
        if (axes[a] != nullptr)
            *axes[a] = Axis();
    int32_t vs = iGetLong(inf, key(prefix, "VectorSize").c_str());
    if (vectorSize != nullptr)
        *vectorSize = vs;
    if (vs < 0)
        return 1;

    /* Phase one: every axis line, with all counts checked, before anything is allocated. */
    AxisLine lines[3];
    int64_t points = std::max(vs, 1);
    for (int a = 0; a < 3; a++) {
        if (axes[a] == nullptr)
            continue;
        std::string k = key(prefix, kAxisNames[a]);
        const char* line = a < 2 ? iGetString(inf, k.c_str()) : iGetStringDef(inf, k.c_str(), "");
        if (line == nullptr || !parseAxisLine(line, a == 2, maxCount, lines[a]))
            return 1;
        points *= std::max(lines[a].count, 1);
        if (points > maxPoints)
            return 1;
    }

    /* Phase two: the axis values. */
    int failed = 0;
    for (int a = 0; a < 3; a++) {
        if (axes[a] == nullptr)
            continue;
        Axis& ax = *axes[a];
        const AxisLine& ln = lines[a];
        ax.count = ln.count;
        if (ln.equidist) {
            ax.start = ln.start;
            ax.invStep = 1.0 / ln.step;
            ax.values.resize((size_t)ln.count);
            double x = ln.start;
            for (int32_t i = 0; i < ln.count; i++, x += ln.step)
                ax.values[(size_t)i] = x;
            ax.ok = true;
            continue;
        }
        if (ln.count == 0 && a > 0) {
            ax.ok = true;
            continue;
        }
        Lines text = textOpt(inf, key(prefix, kValuesKeys[a]));
        if (text) {
            ax.values.reserve((size_t)std::min(ln.count, 4096));
            for (size_t i = 0; text[i] != nullptr && (int32_t)ax.values.size() < ln.count; i++)
                forEachPiece(text[i], [&](std::string_view piece) {
                    ax.values.push_back(pieceValue(piece));
                    return (int32_t)ax.values.size() < ln.count;
                });
        }
        ax.ok = text && (int32_t)ax.values.size() == ln.count;
        if (!ax.ok) {
            ax.values.clear();
            failed = 1;
        }
    }
    return failed;
}

void writeHead(tInfo* inf, const std::string& prefix, const char* typeWord,
               const char* description, int nAxes, int32_t vectorSize)
{
    std::string type = std::string(kTag) + " " + typeWord;
    InfoSetString(inf, key(prefix, "MappingType").c_str(), type.c_str());
    InfoSetInt(inf, key(prefix, "VectorSize").c_str(), vectorSize);
    InfoSetString(inf, key(prefix, "Description").c_str(), description);
    for (int a = 0; a < nAxes; a++) {
        InfoSetString(inf, key(prefix, kDescKeys[a]).c_str(), kAxisNames[a]);
        InfoSetString(inf, key(prefix, kUnitKeys[a]).c_str(), "");
    }
    size_t n = (size_t)std::max(vectorSize, 0);
    std::vector<const char*> desc(n, ""), unit(n, "-");
    desc.push_back(nullptr);
    unit.push_back(nullptr);
    InfoSetText(inf, key(prefix, "VectorDescription").c_str(), desc.data());
    InfoSetText(inf, key(prefix, "VectorUnit").c_str(), unit.data());
}

bool writeAxis(tInfo* inf, const std::string& prefix, int a, int32_t count, double start,
               double invStep, const std::vector<double>& values)
{
    char line[96];
    std::string k = key(prefix, kAxisNames[a]);
    if (invStep != 0) {
        snprintf(line, sizeof line, "%d\t%g\t%g", count, start, 1.0 / invStep);
        InfoSetString(inf, k.c_str(), line);
        return true;
    }
    snprintf(line, sizeof line, "%d", count);
    InfoSetString(inf, k.c_str(), line);
    /* A record whose array is shorter than its count has no values to give. */
    if (values.empty() || count <= 0 || values.size() < (size_t)count)
        return false;
    setLines(inf, key(prefix, kValuesKeys[a]), Util_DblVecToLines(values.data(), count, 5));
    return true;
}

bool setLines(tInfo* inf, const std::string& key, char** lines)
{
    if (lines == nullptr)
        return false;
    InfoSetText(inf, key.c_str(), lines);
    for (size_t i = 0; lines[i] != nullptr; i++)
        free(lines[i]);
    free(lines);
    return true;
}

} // namespace mapping

using mapping::Axis;

namespace {

/* The reading shared by the number-list readers: up to n words of the value into out; the
 * number of words read, and whether more follow. */
int readNumbers(const char* value, double* out, int n, bool* more)
{
    n = std::max(n, 0);
    std::vector<std::string> w = mapping::words(value, " \t,;");
    double v = 0;
    int i = 0;
    for (; i < n && (size_t)i < w.size(); i++) {
        sscanf(w[(size_t)i].c_str(), "%lg", &v);   /* no number: the previous one stays */
        out[i] = v;
    }
    *more = w.size() > (size_t)n;
    return i;
}

template <typename T>
void copyOut(const Axis& ax, T** values, T* start, T* invStep, int* count)
{
    if (values != nullptr) {
        *values = nullptr;
        if (!ax.values.empty()) {
            *values = static_cast<T*>(malloc(ax.values.size() * sizeof(T)));
            if (*values != nullptr)
                std::copy(ax.values.begin(), ax.values.end(), *values);
        }
    }
    if (start != nullptr)
        *start = (T)ax.start;
    if (invStep != nullptr)
        *invStep = (T)ax.invStep;
    if (count != nullptr)
        *count = ax.count;
}

} // namespace

/* ---------------- Mapping entries ---------------- */

int Mapping_CheckType(tInfo* inf, const char* prefix, const char* word)
{
    std::string k = mapping::key(prefix != nullptr ? prefix : "", "MappingType");
    const char* type = iGetStringDef(inf, k.c_str(), nullptr);
    if (type == nullptr)
        return 1;
    std::vector<std::string> w = mapping::words(type, " \t");
    if (w.empty() || w[0] != mapping::kTag)
        return 2;
    if (w.size() < 2)
        return 3;
    if (word == nullptr || *word == '\0')
        return 0;
    return w[1] == word ? 0 : 3;
}

int Mapping_ReadAxes(tInfo* inf, const char* prefix, int* vectorSize,
                     double** x1, double* x1Start, double* x1InvStep, int* x1Count,
                     double** x2, double* x2Start, double* x2InvStep, int* x2Count,
                     double** x3, double* x3Start, double* x3InvStep, int* x3Count)
{
    try {
        Axis ax[3];
        Axis* const given[3] = {x1 ? &ax[0] : nullptr, x2 ? &ax[1] : nullptr,
                                x3 ? &ax[2] : nullptr};
        int32_t vs = 0;
        int rv = mapping::readAxes(inf, prefix != nullptr ? prefix : "", &vs, given, INT32_MAX,
                                   INT32_MAX);
        if (vectorSize != nullptr)
            *vectorSize = vs;
        copyOut(ax[0], x1, x1Start, x1InvStep, x1Count);
        copyOut(ax[1], x2, x2Start, x2InvStep, x2Count);
        copyOut(ax[2], x3, x3Start, x3InvStep, x3Count);
        return rv;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int Mapping_ReadAxes2D(tInfo* inf, const char* prefix, int* vectorSize,
                       double** x1, double* x1Start, double* x1InvStep, int* x1Count,
                       double** x2, double* x2Start, double* x2InvStep, int* x2Count)
{
    return Mapping_ReadAxes(inf, prefix, vectorSize, x1, x1Start, x1InvStep, x1Count, x2, x2Start,
                            x2InvStep, x2Count, nullptr, nullptr, nullptr, nullptr);
}

int Mapping_ReadAxes2DFlt(tInfo* inf, const char* prefix, int* vectorSize,
                          float* x1, float* x1Start, float* x1InvStep, int* x1Count,
                          float* x2, float* x2Start, float* x2InvStep, int* x2Count,
                          int capacity)
{
    try {
        Axis ax[2];
        Axis* const given[3] = {x1 ? &ax[0] : nullptr, x2 ? &ax[1] : nullptr, nullptr};
        int32_t vs = 0;
        /* The caller's arrays hold capacity values: a longer axis is refused before it is read. */
        int rv = mapping::readAxes(inf, prefix != nullptr ? prefix : "", &vs, given, INT32_MAX,
                                   std::max(capacity, 0));
        if (vectorSize != nullptr)
            *vectorSize = vs;
        float* arrays[2] = {x1, x2};
        float* starts[2] = {x1Start, x2Start};
        float* invSteps[2] = {x1InvStep, x2InvStep};
        int* counts[2] = {x1Count, x2Count};
        for (int a = 0; a < 2; a++) {
            if (arrays[a] != nullptr)
                std::copy(ax[a].values.begin(), ax[a].values.end(), arrays[a]);
            if (starts[a] != nullptr)
                *starts[a] = (float)ax[a].start;
            if (invSteps[a] != nullptr)
                *invSteps[a] = (float)ax[a].invStep;
            if (counts[a] != nullptr)
                *counts[a] = ax[a].count;
        }
        return rv;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

/* ---------------- MData entries ---------------- */

MData* MData_ReadParam(tInfo* inf, const char* prefixText)
{
    std::string prefix = mapping::formPrefix(prefixText);
    if (Mapping_CheckType(inf, prefix.c_str(), "MData") != 0)
        return nullptr;
    try {
        /* The grid can't hold more values than the table text has numbers: that bound is
         * checked before the axes or the table are allocated. */
        mapping::Lines table = mapping::textOpt(inf, mapping::key(prefix, "MData"));
        int64_t bound = std::min<int64_t>(mapping::countPieces(table.get()), INT32_MAX);

        auto md = std::make_unique<MData>();
        Axis ax[3];
        Axis* const given[3] = {&ax[0], &ax[1], &ax[2]};
        if (mapping::readAxes(inf, prefix, &md->vectorSize, given, bound, INT32_MAX) != 0)
            return nullptr;

        int32_t* counts[3] = {&md->x1Count, &md->x2Count, &md->x3Count};
        double* starts[3] = {&md->x1Start, &md->x2Start, &md->x3Start};
        double* ends[3] = {&md->x1End, &md->x2End, &md->x3End};
        double* invSteps[3] = {&md->x1InvStep, &md->x2InvStep, &md->x3InvStep};
        std::vector<double>* arrays[3] = {&md->x1Values, &md->x2Values, &md->x3Values};
        int64_t size = std::max(md->vectorSize, 1);
        for (int a = 0; a < 3; a++) {
            *counts[a] = ax[a].count;
            size *= std::max(ax[a].count, 1);
            if (ax[a].invStep != 0) {
                *starts[a] = ax[a].start;
                *ends[a] = ax[a].start + (ax[a].count - 1) / ax[a].invStep;
                *invSteps[a] = ax[a].invStep;
            } else if (!ax[a].values.empty()) {
                *starts[a] = ax[a].values.front();
                *ends[a] = ax[a].values.back();
            }
            *arrays[a] = std::move(ax[a].values);
        }
        if (!table || !mapping::readTable(table.get(), size, md->values))
            return nullptr;
        return md.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void MData_WriteParam(tInfo* inf, const MData* md, const char* prefixText)
{
    std::string prefix = mapping::formPrefix(prefixText);
    mapping::writeHead(inf, prefix, "MData", "Mapping data", 3, md->vectorSize);
    const int32_t counts[3] = {md->x1Count, md->x2Count, md->x3Count};
    const double starts[3] = {md->x1Start, md->x2Start, md->x3Start};
    const double invSteps[3] = {md->x1InvStep, md->x2InvStep, md->x3InvStep};
    const std::vector<double>* arrays[3] = {&md->x1Values, &md->x2Values, &md->x3Values};
    for (int a = 0; a < 3; a++) {
        bool written = mapping::writeAxis(inf, prefix, a, counts[a], starts[a], invSteps[a],
                                          *arrays[a]);
        /* Without values a listed x1 ends the entry; x2 and x3 simply have none. */
        if (!written && a == 0)
            return;
    }
    int64_t n = (int64_t)std::max(md->vectorSize, 1);
    for (int32_t c : counts)
        n *= std::max(c, 1);
    n = std::min<int64_t>(n, (int64_t)md->values.size());
    int32_t perLine;
    if (md->vectorSize == 1)
        perLine = md->x2Count <= 0 ? 5 : std::min(md->x2Count, 5);
    else
        perLine = std::min(md->vectorSize, 5);
    mapping::setLines(inf, mapping::key(prefix, "MData"),
                      Util_FltVecToLines(md->values.data(), (int32_t)n, perLine));
}

MData* MData2D_ReadParam(tInfo* inf, const char* prefixText)
{
    return MData_ReadParam(inf, prefixText);
}

void MData2D_WriteParam(tInfo* inf, const MData* md, const char* prefixText)
{
    MData_WriteParam(inf, md, prefixText);
}

/* ---------------- Number lists ---------------- */

int DblVecKey(tInfo* inf, const char* key, double* values, int n)
{
    const char* value = iGetString(inf, key);
    if (value == nullptr)
        return -1;
    bool more;
    int got = readNumbers(value, values, n, &more);
    if (more)
        return 2;
    return got == n ? 0 : 1;
}

int DblVecKeyUpTo(tInfo* inf, const char* key, double* values, int n)
{
    const char* value = iGetString(inf, key);
    if (value == nullptr)
        return -1;
    bool more;
    readNumbers(value, values, n, &more);
    return more ? 1 : 0;
}

void DblVecKeyPairs(tInfo* inf, const char* key, double** values, int* count)
{
    *values = nullptr;
    *count = 0;
    mapping::Lines lines(iGetText(inf, key));
    if (!lines)
        return;
    size_t n = 0;
    while (lines[n] != nullptr)
        n++;
    auto* out = static_cast<double*>(calloc(2 * n, sizeof(double)));
    if (out == nullptr)
        return;
    for (size_t i = 0; i < n; i++) {
        double pair[2] = {0, 0};
        bool more;
        readNumbers(lines[i], pair, 2, &more);
        out[i] = pair[0];
        out[n + i] = pair[1];
    }
    *values = out;
    *count = (int)n;
}
