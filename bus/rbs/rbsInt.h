/*
 * rbsInt.h: helpers shared by the rest-bus files: the numeric conversions every value path uses
 * and the growing of the records' pointer arrays.
 *
 * Out-of-range conversions of doubles to integers are defined here as the processor's
 * truncating conversion makes them (the most negative value of the width; NaN likewise), so that
 * values from outside never reach an undefined conversion.
 */
#ifndef KS_BUS_RBS_RBSINT_H
#define KS_BUS_RBS_RBSINT_H

#include "bus/rbs/RBS.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

/* Truncation toward zero to 64 and 32 bits. */
inline int64_t rbsTrunc64(double v)
{
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(v);
}
inline int32_t rbsTrunc32(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
/* To 64-bit unsigned: values of 2^63 and more as (v - 2^63) with the top bit set. */
inline uint64_t rbsToU64(double v)
{
    if (v >= 9223372036854775808.0)
        return static_cast<uint64_t>(rbsTrunc64(v - 9223372036854775808.0)) | (1ull << 63);
    return static_cast<uint64_t>(rbsTrunc64(v));
}

/* Stores v into a variable of data-dictionary type `type` by the rules of a decoded value: 1
 * float, 2 llong, 3 ullong, 6 int, 7 uint (low 32 bits of the 64-bit truncation), 8/9 and 10/11
 * the low 16 or 8 bits of the 32-bit truncation, anything else the double itself. */
void rbsStoreDouble(void* dst, int type, double v);
/* A variable of data-dictionary type `type` as a double (ullong exactly as unsigned; types 4, 5
 * and unknown ones read as double). */
double rbsReadDouble(const void* src, int type);
/* The same variable as a 32-bit integer (floating values truncated). */
int32_t rbsReadInt(const void* src, int type);

/* Appends p to a heap array of pointers growing by RBS_ARRAY_STEP; 0 or -1. */
template <typename T>
int rbsAppend(T**& arr, int& n, T* p)
{
    if (n % RBS_ARRAY_STEP == 0) {
        auto* a = static_cast<T**>(realloc(arr, (n + RBS_ARRAY_STEP) * sizeof(T*)));
        if (a == nullptr)
            return -1;
        arr = a;
    }
    arr[n++] = p;
    return 0;
}

/* Words of description lines: separated by blanks and tabs; numbers with base detection. */
namespace rbsw {

inline bool isSep(char c)
{
    return c == ' ' || c == '\t';
}

/* Words separated by blanks and tabs, taken one at a time. */
struct Words {
    std::string_view rest;

    std::string_view next()
    {
        size_t b = 0;
        while (b < rest.size() && isSep(rest[b]))
            b++;
        size_t e = b;
        while (e < rest.size() && !isSep(rest[e]))
            e++;
        std::string_view w = rest.substr(b, e - b);
        rest.remove_prefix(e);
        return w;
    }
};

/* A whole word as an integer with base detection (decimal, 0x, leading 0). */
inline bool toLong(std::string_view w, long long* out)
{
    if (w.empty() || w.size() > 64)
        return false;
    std::string s(w);
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(s.c_str(), &end, 0);
    if (end == s.c_str() || *end != '\0')
        return false;
    *out = v;
    return true;
}

inline bool toInt(std::string_view w, int* out)
{
    long long v;
    if (!toLong(w, &v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int>(v);
    return true;
}

inline bool toDouble(std::string_view w, double* out)
{
    if (w.empty() || w.size() > 128)
        return false;
    std::string s(w);
    char* end = nullptr;
    double v = strtod(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0')
        return false;
    *out = v;
    return true;
}

/* A heap copy (malloc) of a word or text piece; NULL when out of memory. */
inline char* dupView(std::string_view v)
{
    auto* p = static_cast<char*>(malloc(v.size() + 1));
    if (p) {
        if (!v.empty())
            memcpy(p, v.data(), v.size());
        p[v.size()] = '\0';
    }
    return p;
}

} // namespace rbsw

/* ---------------- Quantities and listing lines (RBSQuants.cpp) ---------------- */

#include <cstdio>
#include <string>

/* The data-dictionary type of a signal's RBS variable. */
int  RBS_Signal_VarType(const tRBSSignal* sig);
/* Declares a signal's variable and quantities under the three prefixes and lists them in f
 * (NULL: no listing); *isNew is cleared when the value name was registered before. */
void RBS_Signal_DeclQuants(FILE* f, tRBS* rbs, tRBSSignal* sig, const std::string& vp, const std::string& rp,
                           const std::string& sp, bool decl, bool raw, bool state, int dir, int wSig, int wUnit,
                           int* isNew);
/* name + "_Trigger" and name + "_Kickout" over the trigger's value and pending flag. */
void RBS_Trigger_DeclQuants(FILE* f, tRBS* rbs, tRBSTrigger* t, const std::string& name, int wSig, int wQ,
                            int wUnit, const char* indent);
/* Parks the quantities over the simulation's PDU and ECU fields on dummies (before the records
 * are freed). */
void RBS_QuantsDetachRecords(const tRBS* rbs);
/* One direction (0 transmit, 1 receive, 2 gateway) of a simulation. */
void RBS_DeclQuantsDir(FILE* f, tRBS* rbs, const std::string& vp, const std::string& rp, const std::string& sp,
                       int dir);

#endif
