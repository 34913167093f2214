/*
 * Helpers the tire module's own files share; not for other modules.
 */
#ifndef KS_TIRE_TIREINT_H
#define KS_TIRE_TIREINT_H

#include <immintrin.h>
#include <sleef.h>

#include <array>
#include <cstddef>

/* The square root of a value that is never negative (a sum of squares, or NaN): the bits of
 * std::sqrt, without its branch to the library for a negative argument (errno), which also made
 * the steps keep values in memory around it. */
inline double Tire_SqrtNonNeg(double q)
{
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(q), _mm_set_sd(q)));
}

/* The elementary functions of the tires' steps, one value or lanes of two at a time: the vector
 * math library's deterministic functions without fused multiply-add, the same code on every
 * x86-64 processor, whose two-lane and one-value calls give the same bits. The C library's own
 * functions take other paths on processors with AVX2 and FMA, whose last bits differ, and so
 * did whole runs. Errors within 3.5 units in the last place, exp and pow within 1. The four-lane
 * functions for AVX give the bits of the two-lane ones too. */
namespace tiremath {

inline double sin(double x) { return Sleef_cinz_sind1_u35purec(x); }
inline double cos(double x) { return Sleef_cinz_cosd1_u35purec(x); }
inline double tan(double x) { return Sleef_cinz_tand1_u35purec(x); }
inline double atan(double x) { return Sleef_cinz_atand1_u35purec(x); }
inline double acos(double x) { return Sleef_cinz_acosd1_u35purec(x); }
inline double atan2(double y, double x) { return Sleef_cinz_atan2d1_u35purec(y, x); }
inline double exp(double x) { return Sleef_cinz_expd1_u10purec(x); }
inline double pow(double x, double y) { return Sleef_cinz_powd1_u10purec(x, y); }

/* The four-lane functions for processors with AVX (the library's header declares them only
 * where the whole file targets AVX). */
#ifndef Sleef___m256d_2_DEFINED
typedef struct {
    __m256d x, y;
} Sleef___m256d_2;
#define Sleef___m256d_2_DEFINED
#endif
extern "C" {
[[gnu::target("avx")]] __m256d Sleef_cinz_sind4_u35avx(__m256d);
[[gnu::target("avx")]] __m256d Sleef_cinz_cosd4_u35avx(__m256d);
[[gnu::target("avx")]] Sleef___m256d_2 Sleef_cinz_sincosd4_u35avx(__m256d);
[[gnu::target("avx")]] __m256d Sleef_cinz_atand4_u35avx(__m256d);
[[gnu::target("avx")]] __m256d Sleef_cinz_asind4_u35avx(__m256d);
[[gnu::target("avx")]] __m256d Sleef_cinz_expd4_u10avx(__m256d);
[[gnu::target("avx")]] __m256d Sleef_cinz_atan2d4_u35avx(__m256d, __m256d);
}

/* The lanes of a step compiled twice, for the x86-64 base set and for processors with AVX2
 * (the road contact, Tire.cpp, and the Magic Formula group step, TireMF.cpp, each one template
 * of two functions, chosen by hasX86V3): Lanes<false> two values a call, Lanes<true> four,
 * for code compiled for x86-64-v3 only, into which they are inlined (a call of its own for AVX
 * code costs some 30 instructions: the library's four-lane functions make it align its stack).
 * The same bits either way. f over the n values at x in place, n a multiple of 4. */
template <bool Wide>
struct Lanes;
template <>
struct Lanes<false> {
    template <class F2>
    static void each(double* x, std::size_t n, F2 f2)
    {
        for (std::size_t i = 0; i < n; i += 2)
            _mm_storeu_pd(x + i, f2(_mm_loadu_pd(x + i)));
    }
    static void sin(double* x, std::size_t n) { each(x, n, Sleef_cinz_sind2_u35sse2); }
    static void cos(double* x, std::size_t n) { each(x, n, Sleef_cinz_cosd2_u35sse2); }
    static void atan(double* x, std::size_t n) { each(x, n, Sleef_cinz_atand2_u35sse2); }
    static void exp(double* x, std::size_t n) { each(x, n, Sleef_cinz_expd2_u10sse2); }
    static void asin(double* x, std::size_t n) { each(x, n, Sleef_cinz_asind2_u35sse2); }
    /* sin into x, cos into c */
    static void sincos(double* x, double* c, std::size_t n)
    {
        for (std::size_t i = 0; i < n; i += 2) {
            const Sleef___m128d_2 r = Sleef_cinz_sincosd2_u35sse2(_mm_loadu_pd(x + i));
            _mm_storeu_pd(x + i, r.x);
            _mm_storeu_pd(c + i, r.y);
        }
    }
    /* atan2(y, x) into y */
    static void atan2(double* y, const double* x, std::size_t n)
    {
        for (std::size_t i = 0; i < n; i += 2)
            _mm_storeu_pd(y + i, Sleef_cinz_atan2d2_u35sse2(_mm_loadu_pd(y + i), _mm_loadu_pd(x + i)));
    }
};
#if defined(__clang__)
/* clang (the sanitizer builds) passes a second 256-bit argument and a returned pair of them
 * otherwise than the library's AVX functions take them, in a file not compiled for AVX as a
 * whole (atan2 and sincos gave wrong lanes): its copy for AVX2 takes two lanes too. */
template <>
struct Lanes<true> : Lanes<false> {
};
#else
template <>
struct Lanes<true> {
    template <class F4>
    [[gnu::target("arch=x86-64-v3")]] static void each(double* x, std::size_t n, F4 f4)
    {
        for (std::size_t i = 0; i < n; i += 4)
            _mm256_storeu_pd(x + i, f4(_mm256_loadu_pd(x + i)));
    }
    [[gnu::target("arch=x86-64-v3")]] static void sin(double* x, std::size_t n) { each(x, n, Sleef_cinz_sind4_u35avx); }
    [[gnu::target("arch=x86-64-v3")]] static void cos(double* x, std::size_t n) { each(x, n, Sleef_cinz_cosd4_u35avx); }
    [[gnu::target("arch=x86-64-v3")]] static void atan(double* x, std::size_t n) { each(x, n, Sleef_cinz_atand4_u35avx); }
    [[gnu::target("arch=x86-64-v3")]] static void exp(double* x, std::size_t n) { each(x, n, Sleef_cinz_expd4_u10avx); }
    [[gnu::target("arch=x86-64-v3")]] static void asin(double* x, std::size_t n) { each(x, n, Sleef_cinz_asind4_u35avx); }
    [[gnu::target("arch=x86-64-v3")]] static void sincos(double* x, double* c, std::size_t n)
    {
        for (std::size_t i = 0; i < n; i += 4) {
            const Sleef___m256d_2 r = Sleef_cinz_sincosd4_u35avx(_mm256_loadu_pd(x + i));
            _mm256_storeu_pd(x + i, r.x);
            _mm256_storeu_pd(c + i, r.y);
        }
    }
    [[gnu::target("arch=x86-64-v3")]] static void atan2(double* y, const double* x, std::size_t n)
    {
        for (std::size_t i = 0; i < n; i += 4)
            _mm256_storeu_pd(y + i, Sleef_cinz_atan2d4_u35avx(_mm256_loadu_pd(y + i), _mm256_loadu_pd(x + i)));
    }
};
#endif

/* Whether the processor runs the x86-64-v3 set (AVX2, FMA and the rest): the choice of a step
 * compiled twice. */
inline bool hasX86V3()
{
#if defined(__clang__)
    /* clang's probe names no levels: the level's features that compiled code takes (every
     * processor with them also has the level's LZCNT, MOVBE and F16C) */
    static const bool v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    static const bool v3 = __builtin_cpu_supports("x86-64-v3");
#endif
    return v3;
}

}   // namespace tiremath


#endif
