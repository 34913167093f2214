/*
 * Lookup utilities: the interval searches of every listed map axis, the generic binary search
 * with an insertion index, and number arrays as text lines for parameter files.
 *
 * The interval searches keep the exact tie rule of the maps: with repeated axis values an x on
 * the repeated value may land on either copy, and the maps rely on the one this search picks
 * (a zero-width interval is how a step is stored).
 */
#include "numerics/NumUtil.h"
#include "numerics/numInt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename T>
char** vecToLines(const T* values, int32_t count, int32_t perLine)
{
    if (values == nullptr || count <= 0)
        return nullptr;
    if (perLine <= 0)
        perLine = 5;
    size_t nLines = (size_t)count / (size_t)perLine + 2;
    auto lines = static_cast<char**>(calloc(nLines, sizeof(char*)));
    if (lines == nullptr)
        return nullptr;

    std::string line;
    size_t iLine = 0;
    char num[64];
    auto flush = [&]() -> bool {
        char* s = strdup(line.c_str());
        if (s == nullptr)
            return false;
        lines[iLine++] = s;
        line.clear();
        return true;
    };
    for (int32_t i = 0; i < count; i++) {
        snprintf(num, sizeof(num), "%g", (double)values[i]);
        if (!line.empty())
            line += '\t';
        line += num;
        bool endOfLine = (i + 1) % perLine == 0 || i + 1 == count;
        if (endOfLine && !flush()) {
            for (size_t k = 0; k < iLine; k++)
                free(lines[k]);
            free(lines);
            return nullptr;
        }
    }
    return lines;
}

} // namespace

int32_t Num_BSearchDbl(const double* a, int32_t n, double x)
{
    return numint::bsearchInterval(a, n, x);
}

int32_t Num_BSearchFlt(const float* a, int32_t n, float x)
{
    return numint::bsearchInterval(a, n, x);
}

int Util_BSearch(int32_t* idx, const void* key, const void* base, int32_t count, size_t size,
                 tUtilCompareFunc compare)
{
    if (count <= 0) {
        *idx = 0;
        return 0;
    }
    auto bytes = static_cast<const char*>(base);
    int32_t lo = 0, hi = count - 1, mid;
    int r;
    for (;;) {
        mid = lo + (hi - lo + 1) / 2;
        r = compare(key, bytes + size * (size_t)mid, base);
        if (lo == hi)
            break;
        if (r < 0)
            hi = mid - 1;
        else
            lo = mid;
    }
    *idx = r > 0 ? mid + 1 : mid;
    return r == 0 ? 1 : 0;
}

char** Util_FltVecToLines(const float* values, int32_t count, int32_t perLine)
{
    return vecToLines(values, count, perLine);
}

char** Util_DblVecToLines(const double* values, int32_t count, int32_t perLine)
{
    return vecToLines(values, count, perLine);
}
