/*
 * Course optimisation (corner cutting): the usable width is narrowed at the start and, on an
 * open course, at the end; a strongly cutting driver gets a lateral shift profile around every
 * curve (apex shift, corner rounding, course shape); the road points moved by it are the targets
 * of a weighted smoothing spline, fitted again and again with the weight raised where the course
 * leaves the corridor, until it stays inside. Runs inside the construction on its record; the
 * result is in the work splines. The widths are narrowed in place: the lookups and the course
 * file use the narrowed ones.
 */
#include "driver/course/sdcInt.h"

#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zordrv_sdc;

namespace {

const char kFn[] = "ZORDrv_SDCInit";

struct Shape {
    double t;   /* curvature threshold of a curve, 1/m */
    double C;   /* rounding: CornerRoundCoef + 0.25 */
    double K;   /* apex shift */
    double csc; /* CourseShapeCoef as given */
};

/* The profile value of a point at dist from the apex (sigma +1 exit side, -1 entry side). */
double profileValue(const Shape& sh, double A, double bendJ, double dist, double d1, double sigma)
{
    // Values are for positive apex curvature; pass negates them otherwise. A must be above 0, as w
    // divides by it; pass ensures that by requiring A above the threshold.
    const double K = sh.K, C = sh.C;
    if (dist >= d1) {
        // Beyond the curve end the shift no longer follows the local curvature. It grows with the
        // sharpness of the curve: e is 0 when A equals t and nears csc for a sharp one. With t
        // 0.0001, csc 1 and A 0.02 it is about 0.99.
        const double e = (A - sh.t) * sh.csc / (A + sh.t);
        return sigma * e * K - e * C;
    }
    // Share of the apex curvature already lost: 0 at the apex, 0.5 where the curvature has halved,
    // 1 on a straight.
    const double w = (A - std::fabs(bendJ)) / A;
    if (w >= 0.99)
        return sigma * K - C;
    if (w < 0.25) {
        // Falls from 1 at the apex to about 0 at w 0.25; the last branch carries the cosine on to
        // about -1 at w 0.99.
        const double g = std::cos(3.14 * 4 * 0.5 * w);
        return -sigma * K * (g - std::fabs(K)) + (g - std::max(0.0, C - 1)) * (C + 1);
    }
    const double g = std::cos(((w - 0.25) / 0.74 + 1) * 1.57);
    return -sigma * K * (g - std::fabs(K)) + (g - std::max(0.0, C - 1)) * C;
}

/* One pass over the curves: exit side (dirn +1, filling from the apex forwards) or entry side
 * (dirn -1, the mirror image). */
void pass(const tZORDrvSDC& c, const std::vector<float>& bend, const Shape& sh, int dirn, std::vector<float>& out)
{
    const int n = c.n;
    const int lo = c.iBOLap, hi = c.iEOLap - 1;
    auto B = [&](int i) { return std::fabs((double)bend[i]); };
    auto inside = [&](int i) { return i >= lo && i <= hi; };
    // Index 0 doubles as "no apex", so an apex at point 0 fills nothing.
    int a = 0;
    double ka = 0, A = 0;
    int i = dirn > 0 ? lo : hi;
    while (inside(i)) {
        // The apex is known once a point falls below the running maximum. On a stretch of equal
        // curvature the maximum stays at the first point reached, its start in the exit pass and
        // its end in the entry pass, so both passes cover the stretch.
        if (A > sh.t && B(i) < A) {
            double sEnd, sRun;
            bool atEnd = false;
            /* curve end: the curvature still falls above the threshold */
            if (dirn > 0) {
                if (i > 0 && i < n)
                    while (i < n && B(i) >= sh.t && B(i) <= B(i - 1))
                        ++i;
                atEnd = i >= n;
            } else {
                if (i >= 0 && i < n - 1)
                    while (i >= 0 && B(i) >= sh.t && B(i) <= B(i + 1))
                        --i;
                atEnd = i < 0;
            }
            if (atEnd) {
                sEnd = sRun = dirn > 0 ? c.s[n - 1] : c.s[0];
            } else if ((dirn > 0 && i == 0) || (dirn < 0 && i == n - 1)) {
                // Here the run-out search would have no B(prev) to read, so curve end and run-out
                // end coincide.
                sEnd = sRun = c.s[i];
            } else {
                sEnd = c.s[i];
                /* run-out end: where the next curve begins, at its least curvature */
                for (int k = i;; k += dirn) {
                    const int prev = k - dirn;
                    if (B(k) > sh.t || B(k) > B(prev)) {
                        int m = k - dirn;
                        if (dirn > 0)
                            while (m >= 1 && B(m - 1) < B(m))
                                --m;
                        else
                            while (m <= n - 2 && B(m + 1) < B(m))
                                ++m;
                        sRun = c.s[m];
                        break;
                    }
                    const int next = k + dirn;
                    if (next == n || next < 0) {
                        sRun = c.s[dirn > 0 ? n - 1 : 0];
                        break;
                    }
                    if (std::fabs((double)c.s[k] - sEnd) >= 1000) {
                        sRun = c.s[next];
                        break;
                    }
                }
            }
            int resume = a + dirn;
            if (a > 0 && a < n) {
                const double sa = c.s[a];
                // At least 1 m each: dist is 0 at the apex, so the apex itself takes a curve
                // branch of profileValue and not the run-out one.
                const double d1 = std::max(1.0, std::fabs(sEnd - sa)), d2 = std::max(1.0, std::fabs(sRun - sa));
                int j = a;
                for (;; j += dirn) {
                    const double dist = std::fabs((double)c.s[j] - sa);
                    double v = profileValue(sh, A, bend[j], dist, d1, dirn);
                    out[j] = (float)(ka < 0 ? -v : v);
                    if (dist >= d2 || (dirn > 0 ? j + 1 == n : j - 1 < 1))
                        break;
                }
                resume = j + 2 * dirn;
            }
            i = resume;
            a = 0;
            ka = 0;
            A = 0;
            continue;
        }
        if (B(i) > std::fabs(ka)) {
            ka = bend[i];
            A = std::fabs(ka);
            a = i;
        }
        i += dirn;
    }
}

// Gives each point a shift from -1 to 1, a share of the room that corner multiplies in later. The
// two passes fill separate arrays, which are then added, limited and smoothed along the course.
void shiftProfile(Build& b, const std::vector<float>& bend, std::vector<float>& delta)
{
    tZORDrvInst* inst = b.inst;
    const tZORDrvSDC& c = b.c;
    const int n = c.n;
    Shape sh;
    const double cs = inst->CourseShapeCoef;
    // A CourseShapeCoef of 0 gives 0.01 (radius 100 m), 1 gives about 0.0001 (radius 10100 m), so
    // a larger value lets gentler bends count as curves.
    sh.t = 0.01 / (100 * std::clamp(cs, 0.0, 10.0) + 1);
    sh.C = inst->CornerRoundCoef + 0.25;
    sh.K = inst->ApexShiftCoef;
    sh.csc = cs;
    std::vector<float> dv(n, 0.0f), dh(n, 0.0f);
    pass(c, bend, sh, +1, dh);
    pass(c, bend, sh, -1, dv);
    for (int m = 0; m < n; ++m) {
        // Exit side of one curve and entry side of the next can pull opposite ways; if both do so
        // clearly, the point is not shifted. 0.5 and -0.4 give 0, 0.5 and -0.05 give 0.45, 0.8 and
        // 0.6 are cut to 1.
        const double v = dv[m], h = dh[m];
        delta[m] = std::fabs(v) > 0.1 && std::fabs(h) > 0.1 && (v > 0) != (h > 0)
                       ? 0.0f
                       : (float)std::clamp(v + h, -1.0, 1.0);
    }
    // The averages below read this copy, so no point depends on neighbours already smoothed. The
    // three points at each end get no shift.
    const std::vector<float> copy = delta;
    for (int m = 0; m < std::min(3, n); ++m) {
        delta[m] = 0;
        delta[n - 1 - m] = 0;
    }
    if (n <= 6)
        return;
    for (int o = 3; o <= n - 4; ++o) {
        const double k = std::fabs((double)bend[o]);
        // Half the averaging window is half the curve radius, held between 1 m and 10 m: a
        // curvature of 0.1 gives 5 m.
        const double om = k > 0.5 ? 1.0 : (k >= 0.05 ? 0.5 / k : 10.0);
        int back = 0;
        for (int q = o - 2; q >= 0; --q)
            if ((double)c.s[o] - c.s[q] >= om) {
                back = q;
                break;
            }
        const int b0 = std::min(o - 3, back);
        int fwd = o;
        for (int q = o + 1; q < n && (double)c.s[q] < (double)c.s[o] + om; ++q)
            fwd = q;
        const int e0 = std::max(o + 2, std::min(fwd, n - 1));
        double sum = 0;
        // Each value counts with the length of the interval before it, so uneven point spacing
        // does not distort the mean.
        for (int q = b0 + 1; q <= e0; ++q)
            sum += ((double)c.s[q] - c.s[q - 1]) * copy[q];
        const double span = (double)c.s[e0] - c.s[b0];
        delta[o] = span > 0 ? (float)(sum / span) : copy[o];
    }
}

void narrow(tZORDrvSDC& c, int m, double f, double h)
{
    c.WidthLeft[m] = (float)(((double)c.WidthLeft[m] - h) * f * f + h);
    c.WidthRight[m] = (float)(((double)c.WidthRight[m] - h) * f * f + h);
}

/* Lateral distance of the road point m from the course, on chords widening up to 1 m. */
double lateralDistance(tZORDrvInst* inst, const tZORDrvSDC& c, int m, int& hint)
{
    const double sm = c.s[m];
    if (sm > c.sMax - 0.1)
        return 0;
    const double Px = c.x[m], Py = c.y[m];
    auto flush = [](double v) { return std::fabs(v) < 1e-20 ? 0.0 : v; };
    double lam = 1e10;
    for (int k = 1; k <= 10; ++k) {
        const double hk = std::min(1.0, 0.05 * k);
        if (sm + hk > c.sMax)
            return 0;
        double x1, y1, x2, y2, nx, ny;
        pos(inst, c, sm - hk, &hint, &x1, &y1, &nx, &ny, 2);
        pos(inst, c, sm + hk, &hint, &x2, &y2, &nx, &ny, 2);
        x1 = flush(x1); y1 = flush(y1); x2 = flush(x2); y2 = flush(y2);
        const double th = std::atan2(y2 - y1, x2 - x1), st = std::sin(th), ct = std::cos(th);
        // along is the foot of the road point on the chord, lk its distance, positive to the left.
        // The search ends when the foot falls on the chord or a wider chord brings no smaller
        // distance.
        const double along = flush(st * (Py - y1) + ct * (Px - x1));
        const double lk = flush((Py - y1) * ct - (Px - x1) * st);
        if (!(std::fabs(lk) < std::fabs(lam)))
            return k == 1 ? lk : lam;
        lam = lk;
        if ((0 <= along && along < (y2 - y1) * st + (x2 - x1) * ct) || k == 10)
            return lam;
    }
    return lam;
}

} // namespace

void zordrv_sdc::corner(Build& b, double u)
{
    tZORDrvInst* inst = b.inst;
    tZORDrvSDC& c = b.c;
    const int n = c.n;
    const double h = inst->VhclWidth / 2, cc = inst->CornerCutCoef;
    int hint = 0;
    auto kappa = [&](int m) { return curv(inst, c, &hint, c.s[m], 2); };

    if (inst->Learn.MaxSpeed == 0) {
        // The narrowed stretch is at most 100 m and a tenth of the course, so 600 m of course
        // gives 60 m; a curvature above 0.02 shortens it.
        double R = std::min(100.0, c.sMax / 10), km = 0;
        for (int m = 0; m < n; ++m) {
            const double s = c.s[m];
            if (s <= u)
                continue;
            if (s - u >= R)
                break;
            km = std::max(km, std::fabs(kappa(m)));
            if (km > 0.02)
                R = R * 0.02 / km;
            narrow(c, m, (s - u) / R, h);
        }
    }
    if (b.lap == 0 && c.iEOLap > 0) {
        double R = std::min(100.0, c.sMax / 10), km = 0;
        for (int m = std::min(c.iEOLap, n - 1); m >= 1; --m) {
            km = std::max(km, std::fabs(kappa(m)));
            if (km > 0.02)
                R = R * 0.02 / km;
            if (c.s[m] <= c.sLapEnd - R)
                break;
            narrow(c, m, (c.sLapEnd - c.s[m]) / R, h);
        }
    }

    // Sampled once, before the fitting loop replaces the work splines; freeWidth and the weight
    // rule use this same curvature in every fit.
    std::vector<float> delta(n, 0.0f), bend(n);
    for (int m = 0; m < n; ++m)
        bend[m] = (float)kappa(m);
    if (cc > 0.1)
        shiftProfile(b, bend, delta);

    c.x_new = allocN<float>(n);
    c.y_new = allocN<float>(n);
    if (c.x_new == nullptr || c.y_new == nullptr) {
        report(inst, 401, 401, kFn, c.x_new == nullptr ? "Cannot allocate r->x_new." : "Cannot allocate r->y_new.");
        return;
    }
    auto freeWidth = [&](int m) {
        // Room on the side picked by the curvature's sign. Where the narrowing has left just h, W
        // - h is 0; the floor of 0.05 m keeps a corridor there.
        const double W = bend[m] >= 0 ? c.WidthLeft[m] : c.WidthRight[m];
        return std::max(0.05, W - h);
    };
    hint = 0;
    for (int m = 0; m < n; ++m) {
        double nx, ny;
        normalAt(inst, c, c.s[m], &hint, 2, &nx, &ny);
        // The targets stay a tenth inside the corridor am checked below: cc 1 and 1.5 m of room
        // give 1.35 m. The cap at the curve radius keeps a point from being moved past the centre
        // of its curve.
        double D = 0.9 * cc * freeWidth(m);
        if (std::fabs((double)bend[m]) > 1e-5)
            D = std::min(D, std::fabs(1 / (double)bend[m]));
        c.x_new[m] = (float)(c.x[m] + nx * delta[m] * D);
        c.y_new[m] = (float)(c.y[m] + ny * delta[m] * D);
    }
    for (int m = 1; m < n; ++m)
        c.Weight[m] = 1e-8f;

    int it = 0, count = 0;
    bool stable = false;
    double Bbest = 1e10, maxEx = 0, sumEx = 0, exX = 0, exY = 0;
    int M = 1000000;
    for (;;) {
        ZORDrv_SplineDelete(inst->SplXWork);
        ZORDrv_SplineDelete(inst->SplYWork);
        inst->SplXWork = ZORDrv_GenApproxSpline(n, c.s, c.x_new, c.Weight, 0);
        inst->SplYWork = ZORDrv_GenApproxSpline(n, c.s, c.y_new, c.Weight, 0);
        if (inst->SplXWork == nullptr || inst->SplYWork == nullptr) {
            report(inst, 401, 401, kFn, "Not enough memory for optimized static desired course (xy).");
            return;
        }
        count = 0;
        maxEx = sumEx = 0;
        exX = exY = 0;
        hint = 0;
        for (int m = 0; m < n; ++m) {
            const double lam = lateralDistance(inst, c, m, hint);
            const double am = cc * freeWidth(m), q = lam / am;
            const double d = delta[m], bm = bend[m];
            double base = 0;
            // A point meant to swing to the outside of its curve but falling short gains weight by
            // the shortfall: delta -0.6 and q 0.2 give base 0.4, a factor of 1.4.
            if (bm > 0.01 && d < -0.1 && q < -d)
                base = -d - q;
            else if (bm < -0.01 && d > 0.1 && q > -d)
                base = d + q;
            // Outside the corridor the factor grows with the overshoot, 3 at q 1.2, up to 10. The
            // factors multiply from fit to fit, which takes a stubborn point from 1e-8 towards 1.
            const double v = std::fabs(q) > 1 ? std::min(10.0, 1 + 10 * (std::fabs(q) - 1)) : 1 + base;
            c.Weight[m] = (float)std::clamp(v * c.Weight[m], 1e-8, 1.0);
            const double x = std::fabs(lam) - am;
            if (x > 0) {
                ++count;
                sumEx += x;
                if (x > maxEx) {
                    maxEx = x;
                    exX = c.x[m];
                    exY = c.y[m];
                }
            }
        }
        c.Weight[0] = std::max(c.Weight[0], 0.01f);
        bool end = false;
        // Standstill: the largest excess no longer beats the best earlier pass and the count
        // equals the lowest earlier one. Bbest and M are updated after this test for that reason.
        // Two such passes in a row end the loop.
        if (it >= 11 && maxEx < 0.25 && !(maxEx < Bbest - 1e-10) && count == M) {
            if (stable)
                end = true;
            stable = true;
        } else {
            stable = false;
        }
        // The limit of 52 fits ends the loop whatever excess is left. The count rule needs at
        // least 1000 points, as its bound is cut to 0 below that; 5000 points allow up to 4
        // outside.
        if (end || maxEx <= 0.05 || it == 51 || (count < (int)(0.001 * n) && it > 10 && maxEx < 0.25))
            break;
        ++it;
        if (inst->ErrState > 299)
            break;
        Bbest = std::min(Bbest, maxEx);
        M = std::min(M, count);
    }
    ZORDrv_Log(10, " ");
    ZORDrv_Log(10, "Generating SDC: Course optimization successful.");
    ZORDrv_Log(10, "\t   Numbers of spline points: %d ", n);
    ZORDrv_Log(10, "\t   Numbers of optimization loops: %d ", it);
    ZORDrv_Log(10, "\t   Max. distance lane borders crossed:  %.2fm (at x=%.1fm / y=%.1fm)", maxEx, exX, exY);
    ZORDrv_Log(10, "\t   %d road points (%5.3f %%) crossed (avg. dist. %.2fm).", count, 100.0 * count / n,
               count > 0 ? sumEx / count : 0.0);
    ZORDrv_Log(10, "Function: %s", kFn);
    if (inst->OutSdcv)
        ZORDrv_SDCWrite(inst);
}
