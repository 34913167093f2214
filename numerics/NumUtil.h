/*
 * Small numeric helpers shared by many models: interval searches on sorted axes, a generic
 * binary search with an insertion index, number arrays as text lines, saturation, ramps,
 * dead bands, noise, angles from frame axes, a pseudo-random sequence, a string tokenizer and
 * the stick-slip friction element record.
 *
 * Nothing here keeps global state: the stateful helpers (tSmoothSat, tGaussMarkov, tRand,
 * StickSlipFric) work on records that the caller owns, so any thread may use its own records.
 */
#ifndef KS_NUMERICS_NUMUTIL_H
#define KS_NUMERICS_NUMUTIL_H

#include "numerics/DetMath.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>

/* ---------------- Lookup utilities ---------------- */

/* Interval index on an ascending array: x <= a[0] gives 0, a[i] < x <= a[i+1] gives i, x above
 * a[n-1] gives n-1 (n = 0 gives 0). Every listed map axis is searched with these. */
int32_t Num_BSearchDbl(const double* a, int32_t n, double x);
int32_t Num_BSearchFlt(const float* a, int32_t n, float x);

/* compare(key, element, base): < 0 key sorts before the element, 0 equal, > 0 after. */
typedef int (*tUtilCompareFunc)(const void* key, const void* elem, const void* base);

/* Binary search on an ordered array. Returns 1 when an equal element was found (*idx its
 * position), else 0 with *idx the position at which the key is to be inserted. */
int Util_BSearch(int32_t* idx, const void* key, const void* base, int32_t count, size_t size,
                 tUtilCompareFunc compare);

/* The values as "%g" text, tab-separated, perLine values per line (<= 0: 5), in a NULL-terminated
 * array of lines. The caller frees every line and the array with free(). NULL for no values. */
char** Util_FltVecToLines(const float* values, int32_t count, int32_t perLine);
char** Util_DblVecToLines(const double* values, int32_t count, int32_t perLine);

/* Whether the n bytes at a and at b are the same bits; inline, so that a record's fixed size
 * unrolls the words without a call (the powertrain compares records in its cycle with it). */
inline bool Num_SameBits(const void* a, const void* b, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    uint64_t diff = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t u, v;
        std::memcpy(&u, p + i, 8);
        std::memcpy(&v, q + i, 8);
        diff |= u ^ v;
    }
    for (; i < n; i++)
        diff |= static_cast<uint64_t>(p[i] ^ q[i]);
    return diff == 0;
}

/* ---------------- Small numeric helpers ---------------- */

/* Short series for small angles (rad); the coefficients are the rounded decimals on purpose. */
void   Num_SinCosApprox(double x, double* s, double* c);

/* Odd parabolic saturation: slope at the origin, limit reached with zero slope at the knee. */
struct tSmoothSat {
    double k;        /* parabola coefficient slope^2 / (4 limit) */
    double xKnee;    /* input at which the limit is reached: 2 limit / slope */
    double x;        /* last input */
    double y;        /* last output */
    double slope;
    double limit;
};
double Num_SmoothSatInit(tSmoothSat* sat, double slope, double limit);   /* returns k */
/* Returns the output; inline: the friction clutches call it in every powertrain sub-step. */
inline double Num_SmoothSat(tSmoothSat* sat, double x)
{
    sat->x = x;
    const double ax = std::fabs(x);
    double y = sat->limit;
    if (ax <= sat->xKnee) {
        const double d = ax - sat->xKnee;
        y = sat->limit - sat->k * d * d;
    }
    sat->y = x < 0 ? -y : y;
    return sat->y;
}

int    Num_DeadBandReduce(double* value, double a, double b);   /* 1 when the value became 0 */
int    Num_DeadBandAdd(double* value, double a, double b);      /* 1 when the value became 0 */
/* 0 at x = 0, 1 from |x| >= T; inline: the tire models call it in every step */
inline double Num_CosRamp(double x, double T)
{
    if (std::fabs(x) >= T)
        return 1.0;
    return (1.0 - detmath::cos(std::numbers::pi * x / T)) * 0.5;
}
/* p(t) = c0 + c1 t + c2 t^2 + c3 t^3 on [0, h] with the given ends and end slopes. */
void   Num_CubicCoeffs(double* c3, double* c2, double* c1, double* c0,
                       double y0, double dy0, double y1, double dy1, double h);
/* Largest i with values[i] <= x on an ascending array of n >= 1, else 0. */
int    Num_BinarySearch(const double* values, int n, double x);
void   Num_Nop(void);

/* First-order Gauss-Markov noise process. */
struct tGaussMarkov {
    double dt;       /* s, step the factors were made for */
    double invT;     /* 1/s, inverse correlation time */
    double phi;      /* exp(-dt/T) */
    double q;        /* sqrt(2 dt/T) */
    double state;
};
tGaussMarkov* GaussMarkov_New(double dt, double T);          /* NULL for dt <= 0 or T <= 0 */
double GaussMarkov_Calc(tGaussMarkov* gm, double dt, double w);
void   GaussMarkov_Reset(tGaussMarkov* gm);
void   GaussMarkov_Copy(tGaussMarkov* dst, const tGaussMarkov* src);
void   GaussMarkov_Delete(tGaussMarkov* gm);

/* Roll, pitch, yaw (rad) of R = Rz(yaw) Ry(pitch) Rx(roll) whose columns are ex, ey, ez. */
int    Num_AnglesZYXFromFrame(const double ex[3], const double ey[3], const double ez[3],
                              double* roll, double* pitch, double* yaw);
int    Num_AnglesZYXFromAxes(const double ex[3], const double ey[3],
                             double* roll, double* pitch, double* yaw);

/* Pseudo-random sequence; the owner seeds it by storing into seed. */
struct tRand {
    uint32_t seed;
};
unsigned Rand_Next(tRand* rng);                               /* 0 .. 2^31 - 1 */

/* Splits *cursor in place at the first delimiter; NULL once the string is used up. */
char*  Util_StrSep(char** cursor, const char* delimiters);

/* ---------------- Stick-slip friction element ---------------- */

/* State of one friction contact. Only the step function of the vehicle model frame
 * (StickSlipFric_Calc) reads and writes the state fields; this module creates and frees the
 * record. The field order is fixed (callers outside the program address it). */
struct StickSlipFric {
    double dt;               /* s, step measured at the last new step */
    double F_stick;          /* N, internal sticking force, scaled by muSum */
    double t_last;           /* s, time of the last call */
    int32_t Slipping;        /* 1 while slipping, 0 while sticking */
    double F;                /* N, last friction force of the element (signed) */
    double v_pred;           /* m/s, predicted velocity of this call */
    double t_prev;           /* s, time of the previous new step */
    double x0;               /* m, displacement where the last sticking phase began */
    double v_pred_prev;      /* m/s, predicted velocity of the previous new step */
    double F_saved;          /* N, F_stick at the start of the current step */
    double muSlip;           /* -, coefficient of the sliding force */
    double muStick;          /* -, coefficient of the sticking limit */
    double muSum;            /* -, muSlip + muStick */
    double Gain;             /* gain of the sticking law */
};
StickSlipFric* StickSlipFric_New(double muSlip, double muStick, double gain);
void StickSlipFric_Delete(StickSlipFric* fric);

#endif
