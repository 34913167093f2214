/*
 * Path with time and speed profile: the table of a "s_abs_PathST" manoeuvre read into parts
 * (plane quintic curves in route coordinates with a degree-7 arc-length parameterisation and a
 * quintic speed profile), the fit of the start to the object, and the evaluation at a time.
 *
 * The table is outside data: a part that would divide by zero (no time between two different
 * points, a manoeuvre not longer than its ramp) is refused with the point named.
 */
#include "traffic/PathST.h"

#include "base/Log.h"
#include "params/InfoAccess.h"
#include "route/RouteUtils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns a table of points into a position for a given time through a chain of polynomials. For
// each pair of rows PathST_Init builds a curve over a parameter u, a map from driven distance to
// u, and a profile of distance over time; PathST_Eval runs the chain the other way, from time to
// distance to u to the point. Between the two, PathST_StartRamp puts a lead-in before the table,
// or PathST_StartRelative bends the first part to the object's state. All of them work on the same
// tPathST, so Init has to succeed first, and PathST_Delete releases the parts.
constexpr double Deg = 0.017453292;
constexpr double Kmh = 0.2777777777777778;
constexpr double Unlimited = 1e98;   /* a limit without value */

void point(const double cs[6], const double ct[6], double u, double out[2])
{
    out[0] = PathST_PolyEval(cs, 5, u);
    out[1] = PathST_PolyEval(ct, 5, u);
}

/* p(a + h) - p(a) of a quintic without the cancellation of two near values. */
double polyDiff(const double c[6], double a, double h)
{
    // Uses b^k - a^k = h * (b^(k-1) + b^(k-2) a + ... + a^(k-1)); for k = 2 the inner loop gives a
    // + b. The small factor h is thus taken out before anything is subtracted, which matters for
    // the chords of about 1 mm in PathST_PartBuild.
    const double b = a + h;
    double sum = 0;
    for (int k = 1; k <= 5; k++) {
        double t = 0, bp = 1;
        for (int j = k - 1; j >= 0; j--) {
            t += bp * std::pow(a, j);
            bp *= b;
        }
        sum += c[k] * t;
    }
    return h * sum;
}

/* |p(a + h) - p(a)| of the part's curve. */
double chord(const tPathSTPart& P, double a, double h)
{
    return std::hypot(polyDiff(P.cs, a, h), polyDiff(P.ct, a, h));
}

double dist(const double a[2], const double b[2])
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

/* Coefficients c0 .. c5 of the quintic with the six end conditions on [0, L]. */
void quintic(double p0, double d0, double a0, double p1, double d1, double a1, double L, double c[6])
{
    // The conditions at 0 give c0 to c2 directly, c2 being half the second derivative; those at L
    // give the other three. L must be above 0, since c5 divides by its fifth power.
    const double L2 = L * L, L3 = L2 * L;
    c[0] = p0;
    c[1] = d0;
    c[2] = a0 / 2;
    c[3] = (20 * (p1 - p0) - (12 * d0 + 8 * d1) * L - (3 * a0 - a1) * L2) / (2 * L3);
    c[4] = (30 * (p0 - p1) + (16 * d0 + 14 * d1) * L + (3 * a0 - 2 * a1) * L2) / (2 * L3 * L);
    c[5] = (12 * (p1 - p0) - 6 * (d0 + d1) * L - (a0 - a1) * L2) / (2 * L3 * L2);
}

/* Solves the n x n system A x = b (row-major, overwritten) by elimination with partial pivoting;
 * false when singular. */
bool solve(int n, double* A, double* b)
{
    // On success the solution stands in b, while A is left eliminated and of no further use.
    for (int c = 0; c < n; c++) {
        int piv = c;
        for (int r = c + 1; r < n; r++)
            if (std::fabs(A[r * n + c]) > std::fabs(A[piv * n + c]))
                piv = r;
        // Written as a negated comparison so that a NaN pivot counts as singular too.
        if (!(std::fabs(A[piv * n + c]) > 1e-300))
            return false;
        if (piv != c) {
            for (int k = 0; k < n; k++)
                std::swap(A[c * n + k], A[piv * n + k]);
            std::swap(b[c], b[piv]);
        }
        for (int r = c + 1; r < n; r++) {
            const double f = A[r * n + c] / A[c * n + c];
            for (int k = c; k < n; k++)
                A[r * n + k] -= f * A[c * n + k];
            b[r] -= f * b[c];
        }
    }
    // Back substitution from the last row up: the b[k] with k > r already hold solved unknowns.
    for (int r = n - 1; r >= 0; r--) {
        double s = b[r];
        for (int k = r + 1; k < n; k++)
            s -= A[r * n + k] * b[k];
        b[r] = s / A[r * n + r];
    }
    return true;
}

/* The profile of a part in the tTrafficQuintic order c5 .. c0. */
void profile(tPathSTPart& p, double vs, double ve, double a, double T, double s0, double s1)
{
    // The profile gives distance over the time since the part's start. It runs from s0 to s1,
    // counted from the start of the whole path, so readers subtract sigma0.
    tTrafficQuintic q{};
    Traffic_QuinticCoefOffs(vs, ve, a, T, s0, s1, &q);
    std::memcpy(p.prof, q.c, sizeof p.prof);
}

double profEval(const tPathSTPart& p, double x)
{
    tTrafficQuintic q;
    std::memcpy(q.c, p.prof, sizeof q.c);
    return Traffic_QuinticEval(&q, x);
}

/* The route's scale at p, with a point past the end of a closed route brought back. */
double scaleAt(tTrafficPathSel* sel, double s, double t)
{
    if (sel->PathMode == 2)
        return 1;
    const tRU_Route* r = RouteUtils_GetRoute(sel->RouteObjId);
    if (!r)
        return 1;
    const double L = RouteUtils_GetLength(r);
    // One length is taken off: s = 1010 on a closed route of 1000 becomes 10. A point still
    // outside the route gets scale 1.
    if (s > L && RouteUtils_IsClosed(r))
        s -= L;
    if (s < 0 || s > L)
        return 1;
    const double p[2] = {s, t};
    return PathST_RouteScale(sel, p);
}

double timeScale(const tTrafficMan* man)
{
    const tPathST& p = man->PathST;
    // The factor by which the table is played faster than written. Example: total 10 s, limit 6 s,
    // ramp 1 s give 10 / 5 = 2. Without a usable limit the table keeps its own times.
    const double span = man->LimitValue - p.RampTime;
    return man->LimitValue < Unlimited && span > 0 && p.TotalTime > 0 ? p.TotalTime / span : 1;
}

} // namespace

double PathST_PolyEval(const double* c, int deg, double x)
{
    // Horner's scheme with the coefficients stored lowest power first; c must hold deg + 1 values.
    double v = c[deg];
    for (int k = deg - 1; k >= 0; k--)
        v = v * x + c[k];
    return v;
}

// Fills only the geometry of a part: end points, curve, length and the distance map. Start time,
// duration, speeds, sigma0 and the profile are left to the caller, who needs the new S for them.
void PathST_PartBuild(tPathSTPart* part, const double p0[2], const double p1[2], double psi0, double psi1,
                      double k0, double k1)
{
    tPathSTPart& P = *part;
    P.p0[0] = p0[0], P.p0[1] = p0[1], P.p1[0] = p1[0], P.p1[1] = p1[1];
    P.L = dist(p0, p1);
    std::memset(P.cs, 0, sizeof P.cs);
    std::memset(P.ct, 0, sizeof P.ct);
    std::memset(P.cu, 0, sizeof P.cu);
    // Equal end points have no direction and would divide by zero in quintic. Such a part is
    // marked, and PathST_Eval returns its point without using the zeroed polynomials.
    if (!(P.L > 0)) {
        P.Standstill = 1;
        P.S = 0;
        return;
    }
    P.Standstill = 0;
    const double L = P.L;
    // The curve runs over u = 0..L, with L the straight distance between the points. The end
    // slopes are unit vectors, so a second derivative of size k at right angles to them gives
    // exactly the curvature k.
    double d0[2] = {std::cos(psi0), std::sin(psi0)}, d1[2] = {std::cos(psi1), std::sin(psi1)};
    const double a0[2] = {-k0 * std::sin(psi0), k0 * std::cos(psi0)};
    const double a1[2] = {-k1 * std::sin(psi1), k1 * std::cos(psi1)};
    if ((p1[0] - p0[0]) * d0[0] + (p1[1] - p0[1]) * d0[1] < 0) {
        /* driven backwards: the curve runs against the headings */
        for (int c = 0; c < 2; c++)
            d0[c] = -d0[c], d1[c] = -d1[c];
    }
    // After a reversal the second derivatives stay as they are: running along a curve the other
    // way flips its first derivative but not its second.
    quintic(p0[0], d0[0], a0[0], p1[0], d1[0], a1[0], L, P.cs);
    quintic(p0[1], d0[1], a0[1], p1[1], d1[1], a1[1], L, P.ct);

    int N = static_cast<int>(std::floor(L / 0.2));
    // Between 3 and 100 chords measure the length. At least 3 are needed so that the marks at one
    // and two thirds are different inner points; L = 30 gives N = 100 and marks at 33 and 66.
    N = N < 3 ? 3 : N > 100 ? 100 : N;
    const int i1 = N / 3, i2 = 2 * N / 3;
    double prev[2], cur[2], S = 0, s1 = 0, s2 = 0;
    point(P.cs, P.ct, 0, prev);
    for (int k = 1; k <= N; k++) {
        point(P.cs, P.ct, k * L / N, cur);
        S += dist(prev, cur);
        if (k == i1)
            s1 = S;
        if (k == i2)
            s2 = S;
        prev[0] = cur[0], prev[1] = cur[1];
    }
    P.S = S;
    const double u1 = i1 * L / N, u2 = i2 * L / N;

    // Slopes of u over distance at both ends, from chords about 1 mm long. g0 is the step in u
    // divided by the distance it covers, and g0p is the change of that ratio to the next chord per
    // distance; gE and gEp are the same at the far end.
    const double Mr = std::floor(L / 0.001);
    double g0 = 0, g0p = 0, gE = 0, gEp = 0;
    if (Mr >= 1) {
        const double dl = L / Mr;
        const double a = chord(P, 0, dl), b = chord(P, dl, dl), c = chord(P, L - dl, dl), d = chord(P, L - 2 * dl, dl);
        if (a > 0 && b > 0 && c > 0 && d > 0) {
            g0 = dl / a;
            const double g1 = dl / b;
            g0p = (g1 - g0) / b;
            gE = dl / c;
            gEp = (gE - dl / d) / c;
        }
    }
    double* cu = P.cu;
    // The first three coefficients follow from the start alone: u is 0 there, with slope g0 and
    // second derivative g0p.
    cu[0] = 0, cu[1] = g0, cu[2] = g0p / 2;
    /* c3 .. c7 from u(s1) = u1, u(s2) = u2, u(S) = L, u'(S) = gE, u''(S) = gE' */
    /* solved for e_k = c_k S^k over z = sigma/S: the powers up to S^7 are badly conditioned */
    double A[25], b[5];
    const double xs[3] = {s1 / S, s2 / S, 1}, us[3] = {u1, u2, L};
    for (int r = 0; r < 3; r++) {
        const double z = xs[r];
        for (int k = 0; k < 5; k++)
            A[5 * r + k] = std::pow(z, k + 3);
        // The share of the three known coefficients is moved to the right-hand side, leaving the
        // five unknowns.
        b[r] = us[r] - (cu[1] * S * z + cu[2] * S * S * z * z);
    }
    // First and second derivative of z^e at z = 1, which are e and e * (e - 1).
    for (int k = 0; k < 5; k++) {
        const int e = k + 3;
        A[15 + k] = e;
        A[20 + k] = e * (e - 1);
    }
    // Derivatives over z are S and S * S times those over distance, hence the factors.
    b[3] = (gE - (cu[1] + 2 * cu[2] * S)) * S;
    b[4] = (gEp - 2 * cu[2]) * S * S;
    if (S > 0 && solve(5, A, b)) {
        // Back from the scaled unknowns to coefficients over distance, as PathST_Eval uses them.
        for (int k = 0; k < 5; k++)
            cu[3 + k] = b[k] / std::pow(S, k + 3);
    } else {
        /* a degenerate curve: proportional parameterisation */
        cu[1] = S > 0 ? L / S : 0;
        cu[2] = 0;
    }
}

// How far s advances per unit of distance really covered, measured over a step of 0.05 in s. If
// that step covers only 0.04 in space, the result is 1.25, and a speed times this gives the speed
// in s. A failed evaluation or no movement gives 1.
double PathST_RouteScale(tTrafficPathSel* sel, const double p[2])
{
    tTrafficRoadEval in{}, a{}, b{};
    in.s = p[0];
    in.t = p[1];
    if (Traffic_PathEval(sel, nullptr, 0, 0, &in, &a) != 0)
        return 1;
    in.s = p[0] + 0.05;
    if (Traffic_PathEval(sel, nullptr, 0, 0, &in, &b) != 0)
        return 1;
    const double d = std::sqrt((a.P[0] - b.P[0]) * (a.P[0] - b.P[0]) + (a.P[1] - b.P[1]) * (a.P[1] - b.P[1]) +
                               (a.P[2] - b.P[2]) * (a.P[2] - b.P[2]));
    return d > 1e-12 ? 0.05 / d : 1;
}

int PathST_Init(tInfo* inf, tTrafficPathSel* sel, tPathST* pst, const char* prefix)
{
    tPathST& P = *pst;
    const std::string key = std::string(prefix) + "PathST";
    int rows = 0;
    double* tab = iGetTableDef(inf, key.c_str(), nullptr, 6, &rows);
    // These three settings are saved because PathST_Delete resets the whole structure; they have
    // to outlive a repeated Init.
    const int abs = P.Abs;
    const double ramp = P.RampTime, limit = P.LimitTime;
    PathST_Delete(pst);
    P.Abs = abs;
    P.RampTime = ramp;
    P.LimitTime = limit;
    if (!tab || rows < 2) {
        std::free(tab);
        LogErrF(EC_Init, "%sPathST: at least two points needed", prefix);
        return -1;
    }
    // The table has to fit between the end of the ramp and the limit. The negated comparison also
    // refuses a NaN.
    if (abs && ramp > 0 && !(limit > ramp)) {
        std::free(tab);
        LogErrF(EC_Init, "%sPathST: the limit %g s must be above the ramping time %g s", prefix, limit, ramp);
        return -1;
    }
    const int n = rows - 1;
    P.Parts = static_cast<tPathSTPart*>(std::calloc(static_cast<size_t>(n), sizeof(tPathSTPart)));
    if (!P.Parts) {
        std::free(tab);
        LogErrF(EC_Init, "%sPathST: failed to allocate memory", prefix);
        return -1;
    }
    P.nParts = n;
    // The table lies column by column, each with rows values: s, t, heading, curvature, time,
    // speed.
    const double* cs = tab;
    const double* ct = tab + rows;
    const double* ch = tab + 2 * rows;
    const double* ck = tab + 3 * rows;
    const double* ctm = tab + 4 * rows;
    const double* cv = tab + 5 * rows;
    // Route scaling is applied here for absolute paths only. For others PathST_StartRelative does
    // it, once the object's position is known.
    const bool onRoute = abs && sel->PathMode != 2 && RouteUtils_GetRoute(sel->RouteObjId) != nullptr;
    bool estimated = false;
    int rv = 0;
    double facPrev = 1;
    for (int k = 0; k < n && rv == 0; k++) {
        tPathSTPart& pt = P.Parts[k];
        const double p0[2] = {cs[k], ct[k]}, p1[2] = {cs[k + 1], ct[k + 1]};
        // Headings and curvatures are both given in degrees and turned into radians here.
        PathST_PartBuild(&pt, p0, p1, ch[k] * Deg, ch[k + 1] * Deg, ck[k] * Deg, ck[k + 1] * Deg);
        if (k > 0) {
            pt.u0 = P.Parts[k - 1].u0 + P.Parts[k - 1].L;
            pt.sigma0 = P.Parts[k - 1].sigma0 + P.Parts[k - 1].S;
        }
        double vs = cv[k] * Kmh, ve = cv[k + 1] * Kmh;
        if (onRoute) {
            if (k == 0)
                facPrev = std::fabs(vs) > 0.1 ? scaleAt(sel, p0[0], p0[1]) : 1;
            vs *= facPrev;
            // The scale at the end of one part is used again at the start of the next, so the
            // speeds match at the joint and each point is evaluated once. At 0.1 m/s or less the
            // scale is taken as 1.
            facPrev = std::fabs(ve) > 0.1 ? scaleAt(sel, p1[0], p1[1]) : 1;
            ve *= facPrev;
        }
        pt.vs = vs, pt.ve = ve;
        // Waiting at a point is allowed from the second part on, with both speeds practically
        // zero.
        if (pt.Standstill && (k == 0 || std::fabs(vs) > 0.001 || std::fabs(ve) > 0.001)) {
            LogErrF(EC_Init, "%sPathST: standstill at same point not possible at first path part or velocity non zero",
                    prefix);
            rv = -1;
            break;
        }
        if (k == 0) {
            P.v0 = vs, P.v1 = ve;
            P.p0[0] = p0[0], P.p0[1] = p0[1], P.p1[0] = p1[0], P.p1[1] = p1[1];
            P.Yaw0 = ch[0] * Deg, P.Yaw1 = ch[1] * Deg, P.Curv0 = ck[0] * Deg, P.Curv1 = ck[1] * Deg;
            if (ctm[0] > 0) {
                LogErrF(EC_Init, "%sPathST: time at first point must be zero", prefix);
                rv = -1;
                break;
            }
        }
        // A row's time is the duration since the row before, not a clock time. Times 0, 2, 3 give
        // parts starting at 0 and 2 and a total of 5 s.
        double T = ctm[k + 1];
        if (T < 0) {
            // A negative time asks for an estimate from length and mean speed: 30 m from 10 to 20
            // m/s takes 30 / 15 = 2 s. Opposite speeds such as 5 and -5 cancel out and are
            // refused.
            const double mean = std::fabs(vs + ve) / 2;
            if (mean < 0.01) {
                LogErrF(EC_Init, "%sPathST: time can't be estimated with zero mean velocity", prefix);
                rv = -1;
                break;
            }
            T = pt.S / mean;
            estimated = true;
            Log("%sPathST: estimated time for point %d is %4.2fs\n", prefix, k + 1, T);
        } else if (!(T > 0) && !pt.Standstill) {
            /* the speed profile divides by the part's duration */
            LogErrF(EC_Init, "%sPathST: time for point %d must be above zero", prefix, k + 1);
            rv = -1;
            break;
        }
        pt.T = T;
        if (k > 0)
            pt.tStart = P.Parts[k - 1].tStart + P.Parts[k - 1].T;
        profile(pt, vs, ve, 0, T, pt.sigma0, pt.sigma0 + pt.S);
        P.TotalTime += T;
    }
    std::free(tab);
    if (rv != 0) {
        // A path that fails halfway is dropped completely, so no partly filled parts remain; only
        // the three saved settings survive.
        PathST_Delete(pst);
        P.Abs = abs;
        P.RampTime = ramp;
        P.LimitTime = limit;
        return -1;
    }
    if (estimated)
        Log("%sPathST: estimated time for total minimaveuver is %4.2fs\n", prefix, P.TotalTime);
    return 0;
}

void PathST_Delete(tPathST* pst)
{
    if (!pst)
        return;
    std::free(pst->Parts);
    *pst = tPathST{};
}

int PathST_Eval(const tTrafficMan* man, double tau, double* s, double* t)
{
    const tPathST& P = man->PathST;
    const tPathSTPart* part = nullptr;
    double x;
    // The ramp runs in real time. The table behind it is scaled: with a factor of 2 and a ramp of
    // 1 s, tau = 3.5 s is 5 s of table time.
    if (P.RampTime > 0 && tau <= P.RampTime) {
        part = &P.Ramp;
        x = tau;
    } else {
        x = (tau - P.RampTime) * timeScale(man);
        // Without parts the object stays at the start point.
        if (P.nParts < 1 || !P.Parts) {
            *s = P.p0[0];
            *t = P.p0[1];
            return 0;
        }
        int k = 0;
        // Finds the last part that has begun. At a joint the later part is taken, and a time past
        // the end stays with the last part.
        while (k + 1 < P.nParts && P.Parts[k + 1].tStart <= x)
            k++;
        part = &P.Parts[k];
        x -= part->tStart;
    }
    if (part->Standstill) {
        *s = part->p0[0];
        *t = part->p0[1];
        return 0;
    }
    // From time to distance within the part, from there to u, and from u to the point.
    const double b = profEval(*part, x) - part->sigma0;
    const double u = PathST_PolyEval(part->cu, 7, b);
    *s = PathST_PolyEval(part->cs, 5, u);
    *t = PathST_PolyEval(part->ct, 5, u);
    return 0;
}

// Returns -1 before the ramp is touched when the object or the table would have to move against
// the direction to the start point.
int PathST_StartRamp(tTrafficMan* man, tTrafficPathSel* sel, const double p[2], double v, double a, double psi)
{
    tPathST& P = man->PathST;
    v *= scaleAt(sel, p[0], p[1]);
    const double d[2] = {std::cos(psi), std::sin(psi)};
    // The way to the start point measured along the object's heading; negative means it lies
    // behind.
    const double e = (P.p0[0] - p[0]) * d[0] + (P.p0[1] - p[1]) * d[1];
    // The ramp has to end at the speed at which the scaled table begins, or the speed would jump
    // there.
    const double vS = P.v0 * timeScale(man);
    if ((e < 0 && (v > 0 || vS > 0)) || (e > 0 && (v < 0 || vS < 0)))
        return -1;
    PathST_PartBuild(&P.Ramp, p, P.p0, psi, P.Yaw0, 0, P.Curv0);
    P.Ramp.tStart = 0;
    P.Ramp.sigma0 = 0;
    P.Ramp.T = P.RampTime;
    profile(P.Ramp, v, vS, a, P.RampTime, 0, P.Ramp.S);
    return 0;
}

int PathST_StartRelative(tTrafficMan* man, tTrafficPathSel* sel, const double p[2], double v, double a, double psi)
{
    tPathST& P = man->PathST;
    if (P.nParts < 1 || !P.Parts)
        return 0;
    tPathSTPart& first = P.Parts[0];
    const double T0 = first.T, vs0 = first.vs, ve0 = first.ve;
    // Rebuilt from the end points kept in P with the object's heading and curvature 0 at the
    // start. This changes the part's length S, so the distances and profiles of the parts after it
    // are renewed in the loop below.
    PathST_PartBuild(&first, P.p0, P.p1, psi, P.Yaw1, 0, P.Curv1);
    first.T = T0, first.vs = vs0, first.ve = ve0, first.tStart = 0;
    first.u0 = first.sigma0 = 0;
    // The object's real speed is converted to table time: with a total of 10 s and a limit of 5 s
    // the table plays twice as fast, so its start speed is half the real one.
    const double ts = P.TotalTime > 0 && man->LimitValue < Unlimited ? man->LimitValue / P.TotalTime : 1;
    v *= ts;
    const bool route = sel->PathMode != 2 && RouteUtils_GetRoute(sel->RouteObjId) != nullptr;
    if (std::fabs(v) > 0.1 && route)
        v *= scaleAt(sel, p[0], p[1]);
    // Shift from the table's start to the object, used to look up the route's scale where the
    // points really come to lie.
    const double ds = p[0] - P.p0[0], dtt = p[1] - P.p0[1];
    double facPrev = 1;
    for (int k = 0; k < P.nParts; k++) {
        tPathSTPart& pt = P.Parts[k];
        const double fac = route && std::fabs(pt.ve) > 0.1 ? scaleAt(sel, pt.p1[0] + ds, pt.p1[1] + dtt) : 1;
        // The scaled speeds go into the profile only. pt.vs and pt.ve keep their values, so a
        // further start does not scale them twice.
        const double ve = pt.ve * fac;
        if (k == 0) {
            profile(pt, v, ve, a, pt.T, 0, pt.S);
        } else {
            pt.u0 = P.Parts[k - 1].u0 + P.Parts[k - 1].L;
            pt.sigma0 = P.Parts[k - 1].sigma0 + P.Parts[k - 1].S;
            // Uses the scale from the end of the previous part, which is the same point, so the
            // speed stays continuous.
            profile(pt, pt.vs * facPrev, ve, 0, pt.T, pt.sigma0, pt.sigma0 + pt.S);
        }
        facPrev = fac;
    }
    return 0;
}
