/*
 * Preparation of the measured points before the fits: the load-dependent curvature correction
 * of the lateral points, and support points that keep the fits sound where tyre tests measure
 * nothing: zero force at zero load over the slip range, points along the load axis between
 * the small-slip measurements, and the camber stiffness between the +/-1 degree inclination
 * measurements.
 *
 * New points are appended behind the measured ones; minima and maxima change only where said
 * (the zero-load step lowers minima to 0), so the fits' ranges stay those of the measurements.
 */
#include "tire/library/tireLibInt.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double SlipLo = 0.015707963267948967;      /* 0.9 deg */
constexpr double SlipHi = 0.019198621771937627;      /* 1.1 deg */
constexpr double InclSmall = 0.0017453292519943296;  /* 0.1 deg */
constexpr double InclLo = 0.013962634015954637;      /* 0.8 deg */
constexpr double InclHi = 0.020943951023931952;      /* 1.2 deg */
constexpr double SlipSmall = 0.003490658503988659;   /* 0.2 deg */
constexpr double OneDeg = 0.017453292519943295;
constexpr int MaxGrid = 10000;                        /* slip range 200 */

/* Which arrays a step extends: present load, slip and inclination, the force always, the
 * torques whenever they hold values. */
struct tExtend {
    bool var[MEAS_NVAR];
};

tExtend extended(const tMeasForce* m)
{
    const int n = m->count[MEAS_FORCE];
    tExtend e{};
    for (int k : {MEAS_SLIP, MEAS_INCL, MEAS_LOAD})
        e.var[k] = m->count[k] == n;
    e.var[MEAS_FORCE] = true;
    e.var[MEAS_MZ] = m->count[MEAS_MZ] > 0;
    e.var[MEAS_MX] = m->count[MEAS_MX] > 0;
    return e;
}

/* Makes room for add more points; returns the index of the first new one. */
int grow(tMeasForce* m, const tExtend& e, int add)
{
    const int first = m->nalloc - 1;
    const int oldAlloc = m->nalloc;
    m->nalloc += add;
    for (int k = 0; k < MEAS_NVAR; k++) {
        double* q = static_cast<double*>(std::realloc(measVar(m, k),
                                                      static_cast<size_t>(m->nalloc) * sizeof(double)));
        if (q == nullptr)
            std::abort();
        std::memset(q + oldAlloc, 0, static_cast<size_t>(add) * sizeof(double));
        measVar(m, k) = q;
        if (e.var[k])
            m->count[k] = m->nalloc - 1;
    }
    return first;
}

void set(tMeasForce* m, const tExtend& e, int k, int i, double v)
{
    if (e.var[k])
        measVar(m, k)[i] = v;
}

/* Indices below limit whose variable a lies in (lo, hi) and whose variable b, where it has a
 * value, is within small of 0; at most max of them, sorted by ascending load. */
std::vector<int> group(const tMeasForce* m, int a, int b, double lo, double hi, double small,
                       int max)
{
    std::vector<int> g;
    const double* A = a == MEAS_SLIP ? m->slip : m->inclangl;
    const double* B = b == MEAS_SLIP ? m->slip : m->inclangl;
    for (int i = 0; i < m->count[a] && static_cast<int>(g.size()) < max; i++) {
        if (!(A[i] > lo && A[i] < hi))
            continue;
        if (i < m->count[b] && !(std::fabs(B[i]) <= small))
            continue;
        g.push_back(i);
    }
    /* Exchange sort: equal loads keep their order. */
    for (size_t p = 0; p + 1 < g.size(); p++)
        for (size_t q = p + 1; q < g.size(); q++)
            if (m->load[g[p]] > m->load[g[q]]) {
                const int t = g[p];
                g[p] = g[q];
                g[q] = t;
            }
    return g;
}

void zeroLoadPoints(tMeasForce* m)
{
    if (m->count[MEAS_SLIP] <= 0)
        return;
    const tExtend e = extended(m);
    const double smin = m->min[MEAS_SLIP], smax = m->max[MEAS_SLIP];
    const double g = 50.0 * (smax - smin);
    /* A slip range no tyre has (a wrong unit, an infinite value) would ask for more points
     * than an int holds: the grid stops at MaxGrid values. */
    const int n = g < 20.0 ? 20 : g < MaxGrid ? static_cast<int>(g) : MaxGrid;
    const int add = 3 * n;
    const int first = grow(m, e, add);
    const double gmin = m->min[MEAS_INCL], gmax = m->max[MEAS_INCL];
    for (int k = 0; k < add; k++) {
        const int i = first + k;
        set(m, e, MEAS_LOAD, i, 0.0);
        set(m, e, MEAS_SLIP, i, smin + (k % n) * (smax - smin) / (n - 1));
        double incl;
        const int block = k / n;
        if (i % 2 != 0)
            incl = block == 0 ? gmin : block == 1 ? 0.0 : gmax;
        else if (block == 0)
            incl = gmin / 2;
        else if (block == 2)
            incl = gmax / 2;
        else
            incl = i % 4 == 0 ? gmin / 4 : gmax / 4;
        set(m, e, MEAS_INCL, i, incl);
        set(m, e, MEAS_FORCE, i, 0.0);
        set(m, e, MEAS_MZ, i, 0.0);
        set(m, e, MEAS_MX, i, 0.0);
    }
    for (int k : {MEAS_LOAD, MEAS_FORCE, MEAS_MZ, MEAS_MX})
        if (e.var[k] && m->min[k] > 0.0)
            m->min[k] = 0.0;
}

void smallSlipPoints(tMeasForce* m)
{
    const tExtend e = extended(m);
    const std::vector<int> pos = group(m, MEAS_SLIP, MEAS_INCL, SlipLo, SlipHi, InclSmall, 20);
    const std::vector<int> neg = group(m, MEAS_SLIP, MEAS_INCL, -SlipHi, -SlipLo, InclSmall, 20);
    const int add = static_cast<int>((pos.size() > 1 ? pos.size() - 1 : 0)
                                     + (neg.size() > 1 ? neg.size() - 1 : 0));
    if (add == 0)
        return;
    int i = grow(m, e, add);
    for (const std::vector<int>* g : {&pos, &neg})
        for (size_t p = 0; p + 1 < g->size(); p++, i++) {
            const int a = (*g)[p], b = (*g)[p + 1];
            for (int k : {MEAS_LOAD, MEAS_SLIP, MEAS_FORCE, MEAS_MZ, MEAS_MX})
                if (e.var[k])
                    measVar(m, k)[i] = (measVar(m, k)[a] + measVar(m, k)[b]) / 2;
            set(m, e, MEAS_INCL, i, 0.0);
        }
}

void camberPoints(tMeasForce* m)
{
    if (m->third != MEAS_THIRD_INCL || m->count[MEAS_INCL] <= 0)
        return;
    const std::vector<int> pos = group(m, MEAS_INCL, MEAS_SLIP, InclLo, InclHi, SlipSmall, 10);
    const std::vector<int> neg = group(m, MEAS_INCL, MEAS_SLIP, -InclHi, -InclLo, SlipSmall, 10);
    const int p = static_cast<int>(pos.size()), q = static_cast<int>(neg.size());
    if (3 * (p + q - 2) <= 0) {
        tireReport(TIRE_MSG_WARNING, "No camber +/-1 deg. measurements for \n"
                                     "   calculation of camber stiffness found (%d).",
                   3 * (p + q - 2));
        return;
    }
    const tExtend e = extended(m);
    const int add = 2 + 3 * (p > 1 ? p - 1 : 0) + 3 * (q > 1 ? q - 1 : 0);
    int i = grow(m, e, add);
    for (double incl : {OneDeg, -OneDeg}) {
        for (int k = 0; k < MEAS_NVAR; k++)
            set(m, e, k, i, 0.0);
        set(m, e, MEAS_INCL, i, incl);
        i++;
    }
    for (const std::vector<int>* g : {&pos, &neg})
        for (size_t j = 0; j + 1 < g->size(); j++) {
            const int a = (*g)[j], b = (*g)[j + 1];
            for (double t : {0.25, 0.5, 0.75}) {
                for (int k : {MEAS_LOAD, MEAS_INCL, MEAS_FORCE, MEAS_MZ, MEAS_MX})
                    if (e.var[k])
                        measVar(m, k)[i] = measVar(m, k)[a] + t * (measVar(m, k)[b] - measVar(m, k)[a]);
                set(m, e, MEAS_SLIP, i, 0.0);
                i++;
            }
        }
}

} // namespace

void CurvTrsfCorr(const tTireParams* p, tMeasForce* y)
{
    if (y->count[MEAS_FORCE] == 0)
        return;
    if (p->CorrFzMax <= 0.0) {
        tireReport(TIRE_MSG_ERROR, "CurvTrsfCorr: \n    ETRTO = Maximal wheel load too small: \n"
                                   "    ETRTO = %f\n", p->CorrFzMax);
        return;
    }
    /* CorrCoeff: CTSCOSFY, CTSCALFY, CTSCARFY, CTSCOSMZ, CTSCALMZ, CTSCARMZ */
    const double r0 = p->OverallDiam / 2.0;
    const double cFy = p->CorrCoeff[2] * r0 * p->CorrCurvFactor + p->CorrCoeff[0];
    const double cMz = p->CorrCoeff[5] * r0 * p->CorrCurvFactor + p->CorrCoeff[3];
    const int n = y->count[MEAS_SLIP];
    for (int i = 0; i < n; i++) {
        const double fz = i < y->count[MEAS_LOAD] ? y->load[i] : 0.0;
        const double kFy = p->CorrCoeff[1] * fz / p->CorrFzMax + cFy + 1.0;
        const double kMz = p->CorrCoeff[4] * fz / p->CorrFzMax + cMz + 1.0;
        y->slip[i] /= kFy;
        if (y->count[MEAS_MZ] == n)
            y->Ztorque[i] = kMz * y->Ztorque[i] / kFy;
        if (y->count[MEAS_MX] == n)
            y->Xtorque[i] = kMz * y->Xtorque[i] / kFy;
    }
}

void measAddSupportPoints(tMeasForce* m)
{
    if (m->count[MEAS_FORCE] == 0)
        return;
    zeroLoadPoints(m);
    smallSlipPoints(m);
    camberPoints(m);
}
