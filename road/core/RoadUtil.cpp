/*
 * Small helpers of the road library: allocation with the library's conventions, strings and
 * numbers as text, a string hash, the clock and progress call, swaps, 2-D line computations, the
 * search of data files along RoadDataDirs, and object parameter records.
 *
 * The only state is RoadDataDirs, which the host sets before handles are made.
 */
#include "road/core/roadInt.h"
#include "road/roadLib.h"

#include "params/Info.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

/* ---------------- Allocation ---------------- */

namespace {

/* n × size in bytes, or false when either is negative or the product passes INT_MAX. */
bool byteCount(int n, int size, size_t* bytes)
{
    if (n < 0 || size < 0)
        return false;
    // Multiplied in 64 bits, where two ints cannot overflow, so the limit is tested on the true
    // product: 65536 × 65536 is 4294967296 and is refused, while in 32 bits it would wrap to 0.
    long long b = static_cast<long long>(n) * size;
    if (b > INT_MAX)
        return false;
    *bytes = static_cast<size_t>(b);
    return true;
}

} // namespace

// A request for zero bytes reaches malloc(0), which may return null, so null means failure only
// when n and size are both positive.
void* roadMalloc(int n, int size)
{
    size_t bytes = 0;
    return byteCount(n, size, &bytes) ? malloc(bytes) : nullptr;
}

void* roadCalloc(int n, int size)
{
    size_t bytes = 0;
    return byteCount(n, size, &bytes) ? calloc(bytes > 0 ? 1 : 0, bytes) : nullptr;
}

// Null has two meanings here. With n or size 0 the block has been freed; with a negative or too
// large request, or when realloc fails, the old block is untouched and still belongs to the
// caller.
void* roadRealloc(void* p, int n, int size)
{
    size_t bytes = 0;
    if (n == 0 || size == 0) {
        free(p);
        return nullptr;
    }
    if (!byteCount(n, size, &bytes))
        return nullptr;
    return realloc(p, bytes);
}

void* roadReallocZero(void* p, int oldN, int newN, int size)
{
    if (p == nullptr)
        return roadCalloc(newN, size);
    size_t bytes = 0;
    // A new size of zero returns null and leaves p allocated, unlike in roadRealloc.
    if (!byteCount(newN, size, &bytes) || bytes == 0)
        return nullptr;
    auto* q = static_cast<char*>(realloc(p, bytes));
    // Only the added part is cleared: growing from 4 to 10 elements of 8 bytes zeroes 48 bytes
    // from offset 32. Shrinking clears nothing.
    if (q != nullptr && newN > oldN && oldN >= 0)
        memset(q + static_cast<size_t>(oldN) * size, 0, static_cast<size_t>(newN - oldN) * size);
    return q;
}

// Makes room for index n, growing at most once per call: 0, 2, 4, 8 slots. It suits appending one
// element at a time, where n does not run ahead of *slots.
void* roadGrowDouble(void** p, int n, int* slots, int size)
{
    if (n < *slots)
        return *p;
    int grown = *slots > 0 ? *slots * 2 : 2;
    size_t bytes = 0;
    void* q = byteCount(grown, size, &bytes) ? realloc(*p, bytes) : nullptr;
    if (q == nullptr) {
        // On failure the old block is given up as well, and pointer and slot count are reset
        // together, so the caller has nothing left to free but loses the contents.
        free(*p);
        *p = nullptr;
        *slots = 0;
        return nullptr;
    }
    *p = q;
    *slots = grown;
    return q;
}

/* ---------------- Strings and numbers ---------------- */

char* roadStrDup(const char* s, const char* fallback)
{
    if (s == nullptr)
        s = fallback;
    // The result is a heap copy that the caller frees; it is null if both strings are null or
    // memory runs out.
    return s != nullptr ? strdup(s) : nullptr;
}

namespace {

char* copyMaybeUnquoted(const char* s, unsigned flags)
{
    size_t start = 0;
    size_t end = strlen(s);
    if ((flags & ROAD_STR_UNQUOTE) != 0) {
        if (s[0] == '"')
            start = 1;
        // Each quote is removed on its own, so a text with only a leading one loses it too. The
        // test against start keeps a lone quote from being counted twice: start and end are both 1
        // and the result is empty.
        if (end > start && s[end - 1] == '"')
            --end;
    }
    return strndup(s + start, end - start);
}

} // namespace

void roadStrSet(const char* s, char** field, unsigned flags)
{
    if (field == nullptr)
        return;
    if (s == nullptr || s[0] == '\0') {
        if ((flags & ROAD_STR_REPLACE) != 0)
            free(*field);
        *field = nullptr;
        return;
    }
    if (*field != nullptr) {
        // Without ROAD_STR_REPLACE a field that is already set keeps its value. The comparison
        // uses s as passed in, before quotes are removed.
        if (*field == s || strcmp(*field, s) == 0 || (flags & ROAD_STR_REPLACE) == 0)
            return;
        // Copied before the old string is freed, since s may point into it; a failed copy also
        // leaves the field as it was.
        char* copy = copyMaybeUnquoted(s, flags);
        if (copy == nullptr)
            return;
        free(*field);
        *field = copy;
        return;
    }
    *field = copyMaybeUnquoted(s, flags);
}

// The first byte seeds the hash; each further byte is XORed with the hash rotated left by 7 bits.
// For "ab", 97 shifted by 7 is 12416, and XOR 98 gives 12514. Reading unsigned bytes keeps the
// result independent of the signedness of char. Null and "" both give 0.
unsigned roadStrHash(const char* s)
{
    if (s == nullptr || s[0] == '\0')
        return 0;
    auto* p = reinterpret_cast<const unsigned char*>(s);
    uint32_t h = *p++;
    for (; *p != '\0'; ++p)
        h = *p ^ ((h << 7) | (h >> 25));
    return h;
}

char* roadIntToStr(int v)
{
    // The longest int, -2147483648, needs 12 bytes with its terminator.
    char buf[16];
    snprintf(buf, sizeof buf, "%d", v);
    return strdup(buf);
}

char* roadDblToStr(double v)
{
    char buf[64];
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3. In exchange,
    // reading the text back need not give the identical double.
    snprintf(buf, sizeof buf, "%.*g", 15, v);
    return strdup(buf);
}

char* roadFltToStr(float v)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%.*g", 6, static_cast<double>(v));
    return strdup(buf);
}

int roadInfoGetStr(char** out, tInfo* inf, const char* key)
{
    *out = nullptr;
    const char* value = nullptr;
    int rv = InfoGetString(&value, inf, key);
    // Errors of InfoGetString are passed on with *out null. A null value becomes "", so a return
    // of 0 guarantees a string, which the caller must free; -4 means the copy failed.
    if (rv != 0)
        return rv;
    *out = roadStrDup(value, "");
    return *out != nullptr ? 0 : -4;
}

// The array must end with a null pointer, and both it and its strings must come from malloc.
void roadStrListFree(char*** list)
{
    if (list == nullptr || *list == nullptr)
        return;
    for (char** p = *list; *p != nullptr; ++p)
        free(*p);
    free(*list);
    *list = nullptr;
}

/* ---------------- Time, progress, small helpers ---------------- */

double roadClock(void)
{
    // Processor time used by the process, not time of day: waiting does not advance it.
    return static_cast<double>(clock()) / CLOCKS_PER_SEC;
}

int roadProgress(tRoad*, int, const char* message, double percent, double value)
{
    return RoadProgress(message, percent, value);
}

void roadSwapInt(int* a, int* b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

void roadSwapDbl(double* a, double* b)
{
    double t = *a;
    *a = *b;
    *b = t;
}

void roadSwapPointer(void** a, void** b)
{
    void* t = *a;
    *a = *b;
    *b = t;
}

// Swaps 0 with 1 and 2 with 3, so applying it twice restores the kind; other values give -1.
int roadReverseSRef(int kind)
{
    switch (kind) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    default: return -1;
    }
}

int roadIsLittleEndian(void)
{
    const uint16_t one = 1;
    unsigned char first = 0;
    memcpy(&first, &one, 1);
    return first == 1 ? 1 : 0;
}

/* ---------------- 2-D lines ---------------- */

namespace {

/* Parameter of X on the line P + t·D, from x, or from y when D.x is exactly 0. */
double paramOnLine(const double X[2], const double P[2], const double D[2])
{
    return D[0] != 0 ? (X[0] - P[0]) / D[0] : (X[1] - P[1]) / D[1];
}

} // namespace

// Returns 0 for a single crossing, 1 when both are the same line and -1 when they are parallel but
// apart; in that last case t and X are not written. Both directions must be non-zero.
int roadCrossLines(const double P1[2], const double D1[2], const double P2[2], const double D2[2],
                   double t[2], double X[2])
{
    if (std::fabs(D1[0] * D2[1] - D1[1] * D2[0]) < 1e-9) {
        if (std::fabs(D2[1] * (P2[0] - P1[0]) - D2[0] * (P2[1] - P1[1])) >= 1e-9)
            return -1;
        // Every point is shared, so the middle between P1 and P2 is taken.
        X[0] = 0.5 * (P1[0] + P2[0]);
        X[1] = 0.5 * (P1[1] + P2[1]);
        t[0] = paramOnLine(X, P1, D1);
        t[1] = paramOnLine(X, P2, D2);
        return 1;
    }
    // For P1 (0,0), D1 (1,1), P2 (2,0), D2 (0,1) this is -2 / -1 = 2, so X is (2,2). D2 has no x
    // component, so t[1] comes from y and is 2.
    t[0] = (P1[0] * D2[1] - P1[1] * D2[0] - D2[1] * P2[0] + P2[1] * D2[0]) /
           (D1[1] * D2[0] - D1[0] * D2[1]);
    X[0] = P1[0] + t[0] * D1[0];
    X[1] = P1[1] + t[0] * D1[1];
    t[1] = paramOnLine(X, P2, D2);
    return 0;
}

// The segments run from P to P + D, and touching at an end counts as a hit. Parallel segments give
// 0 even if they overlap, and t is written only on a hit.
int roadIntersectSegs(const double P1[2], const double D1[2], const double P2[2],
                      const double D2[2], double t[2])
{
    double den = D2[0] * D1[1] - D2[1] * D1[0];
    if (den == 0)
        return 0;
    double t1 = (D2[1] * P1[0] - D2[0] * P1[1] - D2[1] * P2[0] + D2[0] * P2[1]) / den;
    // Written as a negation so that a NaN parameter is rejected too.
    if (!(t1 >= 0 && t1 <= 1))
        return 0;
    /* Divide by the larger component: a segment a rounding error off the vertical has a
     * tiny x component that would blow the parameter up. */
    double t2 = std::fabs(D2[0]) >= std::fabs(D2[1]) ? (D1[0] * t1 + P1[0] - P2[0]) / D2[0]
                                                     : (D1[1] * t1 + P1[1] - P2[1]) / D2[1];
    if (!(t2 >= 0 && t2 <= 1))
        return 0;
    t[0] = t1;
    t[1] = t2;
    return 1;
}

// Scales a and b to unit length in place, so the caller's vectors change; those shorter than 1e-9
// stay as they are.
double roadSignedAngle(double a[2], double b[2])
{
    for (double* v : {a, b}) {
        double len = std::hypot(v[0], v[1]);
        if (len >= 1e-9) {
            v[0] /= len;
            v[1] /= len;
        }
    }
    // Rounding can push the product just past 1, where acos would return NaN.
    double dot = std::fmin(1.0, std::fmax(-1.0, a[0] * b[0] + a[1] * b[1]));
    double angle = std::acos(dot);
    // Negative when b lies clockwise of a: (1,0) to (0,-1) gives -π/2.
    return a[0] * b[1] - a[1] * b[0] < 0 ? -angle : angle;
}

// *t is the signed distance of P from the line in units of |D|, positive on the left of D, not a
// position along it. With Q (0,0), D (2,0), P (3,4) it is 8 / 4 = 2. A non-zero return leaves *t
// unwritten.
int roadProjectOnLine(const double P[2], const double Q[2], const double D[2], double* t)
{
    double d2 = D[0] * D[0] + D[1] * D[1];
    if (d2 < 1e-5) {
        if (std::fabs(D[0]) <= 1e-9 || std::fabs(D[1]) <= 1e-9)
            return 4;
        return D[0] * P[0] > 0 ? 2 : 3;
    }
    *t = (D[0] * (P[1] - Q[1]) - D[1] * (P[0] - Q[0])) / d2;
    return 0;
}

/* ---------------- Data files ---------------- */

void RoadSetDataDirs(const char* const* dirs)
{
    if (dirs == nullptr)
        return;
    int n = 0;
    for (const char* const* p = dirs; *p != nullptr; ++p)
        n += (*p)[0] != '\0' ? 1 : 0;
    char** list = nullptr;
    if (n > 0) {
        // One slot more than there are names; calloc leaves it null as the end mark, which also
        // lets roadStrListFree clean up a half-filled list.
        list = static_cast<char**>(calloc(static_cast<size_t>(n) + 1, sizeof(char*)));
        if (list == nullptr)
            return;
        int k = 0;
        for (const char* const* p = dirs; *p != nullptr; ++p) {
            if ((*p)[0] == '\0')
                continue;
            if ((list[k++] = strdup(*p)) == nullptr) {
                roadStrListFree(&list);
                return;
            }
        }
    }
    // The old list goes only after all copies exist, so a failure above keeps it in force. If dirs
    // held no non-empty name, the search list becomes null.
    roadStrListFree(&RoadDataDirs);
    RoadDataDirs = list;
}

namespace {

bool fileExists(const char* path)
{
    return access(path, F_OK) == 0;
}

bool isAbsolute(const char* path)
{
    // Covers a leading slash, a drive letter with colon and a leading double backslash.
    return path[0] == '/' || (path[0] != '\0' && path[1] == ':') ||
           (path[0] == '\\' && path[1] == '\\');
}

} // namespace

// Tries the path as given, then below each directory in order, and takes the first hit; absolute
// paths are not searched for in the directories. Returns 1 with a copy the caller frees, otherwise
// 0 with *out null.
int roadFindDataFile(const char* path, char** out)
{
    *out = nullptr;
    if (path == nullptr)
        return 0;
    const char* found = nullptr;
    // Declared outside the loop because found may point into it until the copy is made.
    char joined[ROAD_PATH_MAX + 1];
    if (isAbsolute(path)) {
        if (!fileExists(path))
            return 0;
        found = path;
    } else if (fileExists(path)) {
        found = path;
    } else if (RoadDataDirs != nullptr) {
        for (char** dir = RoadDataDirs; *dir != nullptr && found == nullptr; ++dir) {
            /* A joined path that does not fit is not a candidate: cutting it would name
             * another file. */
            int len = snprintf(joined, sizeof joined, "%s/%s", *dir, path);
            if (len < 0 || len > ROAD_PATH_MAX)
                continue;
            if (fileExists(joined))
                found = joined;
        }
    }
    if (found == nullptr)
        return 0;
    *out = strdup(found);
    return *out != nullptr ? 1 : 0;
}

/* ---------------- Object parameter records ---------------- */

int roadParamNew(int type, void** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    int size = roadParamSize(type);
    // A type without a parameter record is no error: the result is 0 with *out null, so callers
    // must check the pointer too.
    if (size <= 0)
        return 0;
    *out = roadCalloc(1, size);
    return *out != nullptr ? 0 : -1;
}

// Clears what the record holds but does not free the record itself. Marker types go through both
// steps, the marker one first.
void roadParamClear(tRoad* road, int type, void* record)
{
    if (record == nullptr)
        return;
    if (roadMarkerIsType(type))
        roadMarkerParamClear(road, type, record);
    roadParamClearType(road, type, record);
}

void roadParamDelete(tRoad* road, int type, void** record)
{
    if (record == nullptr || *record == nullptr)
        return;
    roadParamClear(road, type, *record);
    free(*record);
    *record = nullptr;
}
