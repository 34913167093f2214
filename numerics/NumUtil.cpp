/*
 * Small numeric helpers: saturation, dead bands, ramps, Hermite coefficients, noise, angles,
 * pseudo-random numbers and a tokenizer. All state lives in records owned by the caller.
 */
#include "numerics/NumUtil.h"

#include <cmath>
#include <numbers>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

void Num_SinCosApprox(double x, double* s, double* c)
{
    if (std::fabs(x) < 1e-8) {
        *s = 0.0;
        *c = 1.0;
        return;
    }
    double x2 = x * x;
    *s = x - 0.1667 * x2 * x + 0.0083 * x2 * x2 * x;
    *c = 1.0 - 0.5 * x2 + 0.0417 * x2 * x2;
}

double Num_SmoothSatInit(tSmoothSat* sat, double slope, double limit)
{
    sat->slope = slope;
    sat->limit = limit;
    if (limit <= 0 || slope <= 0) {
        sat->k = 0;
        sat->xKnee = 0;
        return 0;
    }
    sat->k = slope * slope / (4.0 * limit);
    sat->xKnee = 2.0 * limit / slope;
    return sat->k;
}

int Num_DeadBandReduce(double* value, double a, double b)
{
    double ab = a * b;
    if (std::fabs(*value) > std::fabs(1.1 * ab)) {
        double mag = std::fabs(*value) - std::fabs(ab);
        *value = *value < 0 ? -mag : mag;
        return 0;
    }
    *value = 0;
    return 1;
}

int Num_DeadBandAdd(double* value, double a, double b)
{
    double ab = a * b;
    if (std::fabs(*value) > std::fabs(1.1 * ab)) {
        *value += ab;
        return 0;
    }
    *value = 0;
    return 1;
}

void Num_CubicCoeffs(double* c3, double* c2, double* c1, double* c0,
                     double y0, double dy0, double y1, double dy1, double h)
{
    double h2 = h * h;
    *c3 = (h * dy0 + h * dy1 + 2.0 * y0 - 2.0 * y1) / (h2 * h);
    *c2 = -(2.0 * h * dy0 + h * dy1 + 3.0 * y0 - 3.0 * y1) / h2;
    *c1 = dy0;
    *c0 = y0;
}

int Num_BinarySearch(const double* values, int n, double x)
{
    /* values[0] is never compared: index 0 is the answer whenever no later value fits. */
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo + 1) / 2;
        if (values[mid] <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

void Num_Nop(void)
{
}

tGaussMarkov* GaussMarkov_New(double dt, double T)
{
    if (!(dt > 0) || !(T > 0))
        return nullptr;
    auto gm = new (std::nothrow) tGaussMarkov{};
    if (gm == nullptr)
        return nullptr;
    gm->dt = dt;
    gm->invT = 1.0 / T;
    gm->phi = std::exp(-dt / T);
    gm->q = std::sqrt(2.0 * dt / T);
    gm->state = 0;
    return gm;
}

double GaussMarkov_Calc(tGaussMarkov* gm, double dt, double w)
{
    if (dt <= 0)
        return gm->state;
    double phi = gm->phi, q = gm->q;
    if (!(std::fabs(dt - gm->dt) < 1e-9)) {
        phi = std::exp(-dt * gm->invT);
        q = std::sqrt(2.0 * dt * gm->invT);
    }
    gm->state = phi * gm->state + q * w;
    return gm->state;
}

void GaussMarkov_Reset(tGaussMarkov* gm)
{
    if (gm != nullptr)
        gm->state = 0;
}

void GaussMarkov_Copy(tGaussMarkov* dst, const tGaussMarkov* src)
{
    if (dst != nullptr && src != nullptr)
        *dst = *src;
}

void GaussMarkov_Delete(tGaussMarkov* gm)
{
    std::unique_ptr<tGaussMarkov> owned(gm);
}

int Num_AnglesZYXFromFrame(const double ex[3], const double ey[3], const double ez[3],
                           double* roll, double* pitch, double* yaw)
{
    double y = std::atan2(ex[1], ex[0]);
    double sy = std::sin(y), cy = std::cos(y);
    double p = std::atan2(-ex[2], ex[0] * cy + ex[1] * sy);
    double sp = std::sin(p), cp = std::cos(p);
    *roll = std::atan2((ey[0] * cy + ey[1] * sy) * sp + ey[2] * cp,
                       (ez[0] * cy + ez[1] * sy) * sp + ez[2] * cp);
    *pitch = p;
    *yaw = y;
    return 0;
}

int Num_AnglesZYXFromAxes(const double ex[3], const double ey[3],
                          double* roll, double* pitch, double* yaw)
{
    double ez[3] = {ex[1] * ey[2] - ex[2] * ey[1],
                    ex[2] * ey[0] - ex[0] * ey[2],
                    ex[0] * ey[1] - ex[1] * ey[0]};
    return Num_AnglesZYXFromFrame(ex, ey, ez, roll, pitch, yaw);
}

unsigned Rand_Next(tRand* rng)
{
    auto step = [](uint32_t v) { return v * 1103515245u + 12345u; };
    uint32_t s1 = step(rng->seed);
    uint32_t r = (s1 >> 16) & 0x7FFu;
    uint32_t s2 = step(s1);
    r = (r << 10) | ((s2 >> 16) & 0x3FFu);
    uint32_t s3 = step(s2);
    r = (r << 10) ^ ((s3 >> 16) & 0x3FFu);
    rng->seed = s3;
    return r;
}

char* Util_StrSep(char** cursor, const char* delimiters)
{
    char* tok = *cursor;
    if (tok == nullptr)
        return nullptr;
    char* end = tok + std::strcspn(tok, delimiters);
    if (*end == '\0') {
        *cursor = nullptr;
    } else {
        *end = '\0';
        *cursor = end + 1;
    }
    return tok;
}
