/*
 * Helpers the tire module's own files share; not for other modules.
 */
#ifndef KS_TIRE_TIREINT_H
#define KS_TIRE_TIREINT_H

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/* The square root of a value that is never negative (a sum of squares, or NaN): the bits of
 * std::sqrt, without its branch to the library for a negative argument (errno), which also made
 * the steps keep values in memory around it. */
inline double Tire_SqrtNonNeg(double q)
{
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(q), _mm_set_sd(q)));
#else
    return std::sqrt(q);
#endif
}

/* A group step compiled for AVX2 beside the base set, chosen when the program loads. Not under
 * ThreadSanitizer: its instrumented chooser would run before the sanitizer's runtime exists. */
#if defined(KS_TSAN)
#define TIRE_AVX2_CLONES
#else
#define TIRE_AVX2_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif

#endif
