/*
 * Course construction from the road points (ZORDrv_SDCInit): near-duplicates out, the junction
 * choice, points that reverse the direction repaired, the lap search, the start point, the lap
 * extension and the road splines; corner cutting follows in ZORDrvSDCOpt.cpp.
 *
 * The construction works on one record (zordrv_sdc::Build): in place on the current course at
 * initialisation, or on the GenSDC job's own copy (ZORDrv_SDCJobPrepare), which the job's release
 * swaps in with the work splines (ZORDrv_SDCJobTake). A rebuild therefore never changes the
 * arrays the cycle reads.
 */
#include "driver/course/sdcInt.h"

#include "driver/lib/ZORDrvCtrl.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace zordrv_sdc {

// The text is cut at 1023 characters. level goes only to the log, while code is what the instance
// is raised with, so the two may differ: the short-course messages log at 201 but raise 100 or
// 200. Only codes from 300 up can make ZORDrv_SDCInit return -1.
void report(tZORDrvInst* inst, int level, int code, const char* func, const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ZORDrv_Log(level, "%s", buf);
    ZORDrv_Log(10, "Function: %s", func);
    ZORDrv_ErrRaise(inst, code);
}

// The count must still be the allocated one when the blocks are freed, so n is cleared last.
// Afterwards the list counts as empty and can be filled again.
void freeList(tZORDrvSList& l)
{
    freeN(l.s, l.n);
    freeN(l.v, l.n);
    l.n = 0;
}

// Each point array is freed with c.n, so n has to match the blocks until the final reset. That
// reset also clears the lap markers and pointers, which lets ZORDrv_SDCJobPrepare refill the
// record from nothing.
void freeRecord(tZORDrvSDC& c)
{
    freeN(c.s, c.n);
    freeN(c.x, c.n);
    freeN(c.y, c.n);
    freeN(c.WidthLeft, c.n);
    freeN(c.WidthRight, c.n);
    freeN(c.Weight, c.n);
    freeN(c.PointFlags, c.n);
    freeN(c.x_new, c.n);
    freeN(c.y_new, c.n);
    for (tZORDrvSList* l : {&c.ZPos, &c.LatInc, &c.SpeedLim, &c.ExtVel})
        freeList(*l);
    c = tZORDrvSDC{};
}

// All or nothing: c.n changes only when all seven arrays have the new size. On false the caller
// still has the old count. When the array grows, the new entries have to be filled by the caller.
bool resizePoints(tZORDrvSDC& c, int n)
{
    const int n0 = c.n;
    float** f[] = {&c.s, &c.x, &c.y, &c.WidthLeft, &c.WidthRight, &c.Weight};
    int done = 0;
    bool ok = true;
    for (float** p : f) {
        if (!resizeN(*p, n0, n)) {
            ok = false;
            break;
        }
        ++done;
    }
    if (ok && resizeN(c.PointFlags, n0, n)) {
        c.n = n;
        return true;
    }
    /* Back to the old size, so that every array matches the count again. */
    for (int k = 0; k < done; ++k)
        resizeN(*f[k], n, n0);
    return false;
}

} // namespace zordrv_sdc

using namespace zordrv_sdc;

namespace {

const char kFn[] = "ZORDrv_SDCInit";

// The coordinates are floats. Widening before the subtraction keeps the difference of two large,
// close values exact.
double dist(const tZORDrvSDC& c, int a, int b)
{
    return std::hypot((double)c.x[a] - c.x[b], (double)c.y[a] - c.y[b]);
}

/* One pass: a point closer than 0.1 m in s to its predecessor goes; the point that moves into
 * its place is not compared again. */
void removeNearDuplicates(Build& b)
{
    tZORDrvSDC& c = b.c;
    const int n = c.n;
    // The first point stays in any case, and w trails r while the kept points are packed in place.
    // With s = 0, 0.05, 0.08, 0.30 the point at 0.05 goes, 0.08 is kept without a test, and 0.30
    // is 0.22 from its predecessor, so 0, 0.08, 0.30 remain.
    int w = 1;
    bool skip = false;
    for (int r = 1; r < n; ++r) {
        const bool dup = !skip && (double)c.s[r] - c.s[r - 1] < 0.1;
        skip = dup;
        if (dup)
            continue;
        c.s[w] = c.s[r];
        c.x[w] = c.x[r];
        c.y[w] = c.y[r];
        c.WidthLeft[w] = c.WidthLeft[r];
        c.WidthRight[w] = c.WidthRight[r];
        c.Weight[w] = c.Weight[r];
        c.PointFlags[w] = c.PointFlags[r];
        ++w;
    }
    /* A refused shrink keeps the larger blocks; only the accounting then counts the old size. */
    if (w < n && !resizePoints(c, w))
        c.n = w;
}

void repairContraryDirections(Build& b)
{
    tZORDrvSDC& c = b.c;
    for (int m = 2; m <= c.n - 2; ++m) {
        const double a = ZORDrv_AngleOf3Points(c.x, c.y, m);
        const double l1 = dist(c, m - 2, m - 1), l2 = dist(c, m - 1, m);
        // The limits are 120 and 150 degrees. A turn above 150 degrees is repaired whatever the
        // spacing, one between 120 and 150 only when one of the two segments is shorter than 10 m,
        // since a sharp corner between long segments can be real road.
        if (!(std::fabs(a) > 2.09439504 && (std::fabs(a) > 2.6179938 || l1 < 10 || l2 < 10)))
            continue;
        ZORDrv_Log(200,
                   "Road points %d %d %d have contrary directions, will be exchanged.   Pi-2=(%f; %f)  Pi-1=(%f; %f)  "
                   "Pi=(%f; %f) alpha=%f",
                   m - 2, m - 1, m, c.x[m - 2], c.y[m - 2], c.x[m - 1], c.y[m - 1], c.x[m], c.y[m], a * 57.29577951);
        ZORDrv_Log(10, " Point %d will be corrected:", m - 1);
        // The middle point moves halfway between its neighbours; its s value stays. The next step
        // of the loop already measures its angle with the corrected point.
        c.x[m - 1] = (float)(((double)c.x[m] + c.x[m - 2]) / 2);
        c.y[m - 1] = (float)(((double)c.y[m] + c.y[m - 2]) / 2);
        ZORDrv_Log(10, "  Pi-1=(%f; %f)", c.x[m - 1], c.y[m - 1]);
        ZORDrv_Log(10, "Function: %s", kFn);
        ZORDrv_ErrRaise(b.inst, 200);
    }
}

/* Per-point weights of the road splines. */
void setWeights(Build& b, bool lapExtended)
{
    // Points get one of two weights, 0.01 or 1e-5, a ratio of 1000. The first 100 m get the larger
    // one in all cases. An open course also gets it over its last 100 m, which is why sLapEnd must
    // be set before this runs.
    tZORDrvSDC& c = b.c;
    const double cc = b.inst->CornerCutCoef;
    for (int m = 0; m < c.n; ++m) {
        const double s = c.s[m];
        bool fine;
        if (lapExtended)
            fine = cc < 0.01 || s < 100;
        else if (b.lap == 1)
            fine = s < 100;
        else if (b.lap == 0)
            fine = cc < 0.01 || s < 100 || s > c.sLapEnd - 100;
        else
            fine = cc < 0.01 || s < 100;
        c.Weight[m] = fine ? 0.01f : 1e-5f;
    }
}

bool roadSplines(Build& b)
{
    tZORDrvInst* inst = b.inst;
    tZORDrvSDC& c = b.c;
    // The earlier work splines go first, because lap extension calls this a second time for the
    // longer point list. On failure one of the two may be left; ZORDrv_SDCJobTake therefore asks
    // for both before it installs anything.
    ZORDrv_SplineDelete(inst->SplXWork);
    ZORDrv_SplineDelete(inst->SplYWork);
    inst->SplXWork = ZORDrv_GenApproxSpline(c.n, c.s, c.x, c.Weight, 0);
    inst->SplYWork = ZORDrv_GenApproxSpline(c.n, c.s, c.y, c.Weight, 0);
    if (inst->SplXWork != nullptr && inst->SplYWork != nullptr)
        return true;
    report(inst, 401, 401, kFn, "Not enough memory for static desired course (xy).");
    return false;
}

/* The start point of the vehicle; false (reported) when no point comes near it. */
bool startPoint(Build& b, double& u)
{
    tZORDrvInst* inst = b.inst;
    const tZORDrvSDC& c = b.c;
    u = inst->Start.s;
    // The given start distance is taken as it is while learning vehicle limits or controller
    // dynamics, or when the GenSDC job is idle and u lies within the lap. Otherwise the start
    // follows from the vehicle position, so iEOLap has to be known by now.
    if (inst->Learn.VehicleLimits || inst->Learn.ControllerDyn
        || (inst->ThState[ZORDrv_Job_GenSDC] == 0 && u <= c.s[c.iEOLap]))
        return true;
    /* The job takes the vehicle position of its start snapshot: the cycle moves the vehicle on. */
    const float xv = (float)(b.job ? inst->Start.x : inst->xVhcl);
    const float yv = (float)(b.job ? inst->Start.y : inst->yVhcl);
    float dmin = 1e10f;
    for (int m = 0; m < c.n; ++m) {
        const float dx = xv - c.x[m], dy = yv - c.y[m];
        const float d = dx * dx + dy * dy;
        // d is a squared distance, so 105 means about 10.2 m. The search stops at the first point
        // that is farther away than a near enough minimum: squared distances 400, 90, 50, 80 stop
        // at index 3, one point past the closest. Stopping early keeps a later passage of the road
        // near the same place from being chosen.
        if (d > dmin && dmin < 105.0f) {
            b.iStart = m;
            u = c.s[m];
            return true;
        }
        dmin = std::min(dmin, d);
    }
    report(inst, 316, 316, kFn,
           "Starting distance of the car (%g) is too big. Bigger than the lenght of the course (%g).", u,
           (double)c.s[c.iEOLap]);
    return false;
}

/* ---- Lap search ---- */

bool cuttingPoint(tZORDrvInst* inst, const tZORDrvSDC& c, int h, int k, int last)
{
    // The tail segment is seen in the frame of the head segment: along runs in its direction from
    // point h, lat is positive to the left. The caller must make sure that h + 1 and k + 1 are
    // valid indices.
    const double Ax = c.x[h], Ay = c.y[h];
    const double ux = (double)c.x[h + 1] - Ax, uy = (double)c.y[h + 1] - Ay;
    const double lA = std::hypot(ux, uy);
    const double lB = dist(c, k + 1, k);
    const double m = std::max(lA, lB);
    if (m < 1e-10) {
        report(inst, 400, 400, "ZORDrv_CheckCuttingPoint", "Identical points.");
        return true;
    }
    /* A zero head segment beside a real tail has no direction: nothing can cut through it. */
    if (lA < 1e-10)
        return false;
    const double ex = ux / lA, ey = uy / lA;
    auto along = [&](int i) { return ((double)c.x[i] - Ax) * ex + ((double)c.y[i] - Ay) * ey; };
    auto lat = [&](int i) { return ex * ((double)c.y[i] - Ay) - ey * ((double)c.x[i] - Ax); };
    const double a0 = along(k), a1 = along(k + 1), t0 = lat(k), t1 = lat(k + 1);
    // The tail has to pass point h lengthwise and either change sides or stay close to it. For a
    // head (0, 0) to (10, 0) and a tail (-4, 0.5) to (6, 0.8), the product 0.4 is below 0.1 * 10,
    // so it counts. With 2 m on both ends the product 4 is too large.
    if (a1 >= 0 && a0 <= 0 && (t0 * t1 <= 0 || std::fabs(t0 * t1) <= 0.1 * m))
        return true;
    // For the first head and the last tail it is enough that the tail ends within m of the head
    // point in both directions. This closes a road that stops a little short of its start.
    return h == 0 && k == last && -m <= a1 && a1 <= m && std::fabs(t1) <= m;
}

// Heads h run forward from the start while tails k run backward from the end, down to the middle.
// For each head the closest tail of the first run of hits is a candidate, and record decides
// between the candidates of successive heads.
int findEOLap(tZORDrvInst* inst, tZORDrvSDC& c)
{
    const int N = c.n;
    int mid = N / 2;
    const int last = N - 2;
    bool recorded = false, finished = false;
    int hb = 0, kb = 0;
    double db = 0;
    auto record = [&](int h, int k, double d) {
        if (!recorded) {
            recorded = true;
            hb = h;
            kb = k;
            db = d;
        } else if (std::abs(kb - k) < 2 && d >= db) {
            finished = true;
        } else if (k > kb) {
            hb = h;
            kb = k;
            db = d;
        }
    };
    for (int h = 0; mid >= 1 && !finished; ) {
        if (mid >= last) {
            if (recorded)
                break;
        } else {
            int state = 0, kc = 0;
            double dc = 0;
            bool ended = false, endTested = false;
            for (int k = last; k >= mid + 1; --k) {
                bool hit = false;
                int kk = k;
                double d = dist(c, h, k);
                if (d < 0.005) {
                    hit = true;
                } else if (k == last && !endTested && dist(c, h, k + 1) < 0.005) {
                    /* the last point closes on the head; the last tail is then tested once more */
                    hit = true;
                    kk = last + 1;
                    d = dist(c, h, k + 1);
                    endTested = true;
                    ++k;
                } else if (cuttingPoint(inst, c, h, k, last)) {
                    hit = true;
                }
                // While the distance keeps shrinking the run goes on. The first miss or larger
                // distance ends it, with kc and dc holding the closest tail. A run that reaches
                // mid + 1 without ending is not recorded.
                if (hit && (state == 0 || d < dc)) {
                    state = state == 0 ? 1 : 2;
                    kc = kk;
                    dc = d;
                    continue;
                }
                if (hit || state > 0) {
                    ended = true;
                    break;
                }
            }
            if (ended)
                record(h, kc, dc);
            else if (state == 0 && recorded)
                break;
        }
        if (finished)
            break;
        ++h;
        // Head and tail must not meet, so the middle moves towards the end once the heads reach
        // it. With N = 100 it goes 50, 75, 87; the next value 93 is not below N - 9 = 91, and the
        // search gives up.
        if (h == mid) {
            mid = (mid + N) / 2;
            if (mid >= N - 9) {
                mid = 0;
                break;
            }
        }
    }
    // The whole point range then serves as the lap. construct goes on in spite of the -1, and
    // lapExtension adds the gap between the last and the first point to the lap length.
    if (!recorded) {
        ZORDrv_Log(400, "Course not closed. Problems in identifying the end of lap.");
        ZORDrv_Log(10, "So the last point of road will be connected with the first point.");
        ZORDrv_Log(10, "Function: ZORDrv_FindEOLap");
        ZORDrv_ErrRaise(inst, 400);
        c.iBOLap = 0;
        c.iEOLap = N - 1;
        return -1;
    }
    c.iBOLap = hb;
    c.iEOLap = kb;
    if (std::abs(hb - mid) < 5 || std::abs(kb - mid) < 5) {
        ZORDrv_Log(200, "Problems in identifying start/end of the lap P=(%f; %f)", c.x[kb], c.y[kb]);
        ZORDrv_Log(10, "\t(x[tail] = %f  x[middle] = %f  x[head] = %f)", c.x[kb], c.x[mid], c.x[hb]);
        ZORDrv_Log(10, "\t(y[tail] = %f  y[middle] = %f  y[head] = %f)", c.y[kb], c.y[mid], c.y[hb]);
        ZORDrv_Log(10, "Function: ZORDrv_FindEOLap");
        ZORDrv_ErrRaise(inst, 200);
    }
    return 0;
}

/* ---- Lap extension ---- */

} // namespace

// k holds absolute curvatures, valid from iB to iE - 1. The result is the start index of the pass,
// the peak and the index where the curvature has fallen off. With k = 0, 0.002, 0.01, 0.02, 0.018,
// iB = 0 and a = 1, the peak is index 3, and index 4 ends the search because 0.018 is below 0.95 *
// 0.02.
JointPair zordrv_sdc::jointSearch(const double* k, int iB, int iE, double kmax, int a, int& nEnd)
{
    /* The lap is joined inside a curve, where the curvature has passed its peak. */
    double r = std::max(0.25 * kmax, k[iB]), cm = k[iB];
    const int step = std::max(1, a) - 1;
    int bs = iB + step;
    for (;;) {
        // p = iE stands for no peak yet, which also keeps the fall-off test false until one is
        // found. r and cm carry over from one pass to the next.
        int p = iE;
        for (int i = bs; i < iE; ++i) {
            if (k[i] > 1.05 * r) {
                p = i;
                r = k[i];
            } else if (k[i] < 0.95 * cm && p < i) {
                return {bs, p, i};
            }
            cm = std::max(cm, k[i]);
        }
        if (p < iE)
            return {bs, p, iE};
        /* A step of 0 would repeat the same pass for ever. */
        bs -= step;
        if (bs < 1 || step == 0)
            return {bs, iE, iE};
        ++nEnd;
    }
}

namespace {

// Entries up to the lap end are kept and those after the lap begin are repeated, L further on each
// time. It reads the lap markers and the last s of c, so c must already have its extended points
// but still its old markers.
void addPoints(tZORDrvInst* inst, const tZORDrvSDC& c, double L, float*& S, float*& V, int32_t& m)
{
    if (m <= 1 || c.n < 1)
        return;
    const double sB = c.s[c.iBOLap], sE = c.s[c.iEOLap], sLast = c.s[c.n - 1];
    int first = 0;
    while (first < m && !(S[first] > sB))
        ++first;
    const int b = first - 1;   /* -1: every entry lies beyond the lap begin */
    if (b >= m - 1)
        return;
    int e = m - 1;
    if (S[m - 1] >= sE) {
        e = -1;
        for (int i = m - 2; i >= b + 1; --i)
            if (S[i] < sE) {
                e = i;
                break;
            }
        if (e < 0)
            return;
    }
    std::vector<float> s2(S, S + e + 1), v2(V, V + e + 1);
    // src also walks over entries appended here, so one loop makes as many laps as fit. With S =
    // 0, 50, 150, lap 0 to 200, L = 200 and a course end of 450, it adds 250, 350 and 450 and
    // stops at 550. Without the test on L a zero length would never reach the end.
    for (int src = b + 1;; ++src) {
        const double sn = (double)s2[src] + L;
        if (sn > sLast || !(L > 0))
            break;
        s2.push_back((float)sn);
        v2.push_back(v2[src]);
    }
    const int n2 = (int)s2.size();
    if (!resizeN(S, m, n2) || !resizeN(V, m, n2)) {
        /* sizes of S and V may now differ from m: keep the count at the smaller, valid for both */
        report(inst, 401, 401, kFn, "Not enough memory for static desired course (xy).");
        return;
    }
    std::copy(s2.begin(), s2.end(), S);
    std::copy(v2.begin(), v2.end(), V);
    m = n2;
    for (int i = 1; i < m; ++i)
        if ((double)S[i] - S[i - 1] < 0.09) {
            ZORDrv_Log(200, "Internal Error: Ds too small at point %d: %f - %f = %f .", i, S[i], S[i - 1],
                       (double)S[i] - S[i - 1]);
            ZORDrv_Log(10, "Function: ZORDrv_AddPoints");
        }
}

/* false when the construction has to end (no splines) */
bool lapExtension(Build& b, double u)
{
    tZORDrvInst* inst = b.inst;
    tZORDrvSDC& c = b.c;
    const int iB = c.iBOLap, iE = c.iEOLap, N = c.n;
    const double sB = c.s[iB], sE = c.s[iE];

    // The speed is capped at 300 km/h. dB and dA are the distances v^2 / (2a) for braking to rest
    // and for accelerating from rest: 30 m/s gives 112.5 m at -4 m/s^2 and 225 m at 2 m/s^2. The
    // larger one, at most 10 km, is added to the start distance.
    const double v = std::min(83.33333333333334, inst->Long.CruisingSpeed);
    const double axMin = inst->Long.axMin, axMax = inst->Long.axMax;
    double dB = 0, dA;
    if (axMin < -0.1)
        dB = std::max(0.0, -0.5 * axMin * (v / axMin) * (v / axMin));
    else
        report(inst, 200, 200, kFn, "Longitudinal decceleration too low, can lead to problems in lap driving");
    if (axMax > 0.01) {
        dA = 0.5 * axMax * (v / axMax) * (v / axMax);
    } else {
        dA = 0.005 * (v / 0.01) * (v / 0.01);
        if (axMax < 0.01)
            report(inst, 200, 200, kFn, "Longitudinal acceleration too low, can lead to problems in lap driving");
    }
    const double D = u + std::min(10000.0, std::max(dB, dA));

    // a becomes the first point beyond the start distance, or N when there is none; jointSearch
    // derives its first search index from it.
    int a = iB;
    if (!(sB > u)) {
        a = N;
        for (int i = iB + 1; i < N; ++i)
            if (c.s[i] > u) {
                a = i;
                break;
            }
    }
    if ((double)c.s[N - 1] + sE <= D)
        report(inst, 201, 100, kFn, "(1) Course is too short, can lead to problems in lap driving. (s=%10.3f)",
               (double)c.s[N - 1]);

    std::vector<double> k(N, 0.0);
    double kmax = 0;
    int hint = 0;
    for (int i = iB; i < iE; ++i) {
        // Variant 2 reads the work splines, so roadSplines must have run on exactly these points.
        k[i] = std::fabs(curv(inst, c, &hint, c.s[i], 2));
        kmax = std::max(kmax, k[i]);
    }
    if (iB >= iE || kmax < 1e-5) {
        ZORDrv_Log(200, "Problems in finding start/end of lap: max. curvature %8.5f 1/m indicates very big curves ",
                   kmax);
        ZORDrv_Log(10, "Lap driving not possible (switched off).");
        ZORDrv_Log(10, "Function: %s", kFn);
        ZORDrv_ErrRaise(inst, 200);
        // Without a usable curve the course is kept as an open one. Returning true lets construct
        // go on to corner cutting with the points unchanged.
        b.lap = 0;
        return true;
    }

    int nEnd = 0;
    const JointPair jp = jointSearch(k.data(), iB, iE, kmax, a, nEnd);
    const int bs = jp.b, p = jp.p, q = jp.q;
    // The joint lies halfway between the peak and the fall-off, as a number of points from the
    // pass start. Peak 3, fall-off 4 and start 0 give j = 3.
    const int j = (int)(0.5 * (p + q) - bs);
    const double sj = c.s[std::clamp(j, 0, N - 1)];

    if (D > sE + sj)
        report(inst, 201, 200, kFn, "(2) Course is too short, can lead to problems in lap driving. (s=%10.3f)",
               (double)c.s[N - 1]);

    const double Ls = sE - sB;
    // R is the length needed past the lap begin, with 250 m in reserve. Whole laps are taken off
    // and counted in nEnd: with Ls = 1000 and R = 2550 two laps are added and 550 m remain, which
    // c2 turns into a point index.
    double R = 250 + std::max(D, sj);
    while (Ls < R) {
        R -= Ls;
        ++nEnd;
    }
    int c2 = N;
    for (int i = iB + 1; i < N; ++i)
        if ((double)c.s[i] - sB > R) {
            c2 = i;
            break;
        }
    const int lapN = iE - iB;
    // Whole laps, one more if the joint lies beyond R, the rest up to c2, and the joint offset.
    // For iB = 0, iE = 100, nEnd = 2, c2 = 55 and j = 10 this is 265, so the course gets 365
    // points.
    const int pAdd = nEnd * lapN + (sj - sB > R ? lapN : 0) + c2 - iB + j;
    const double L = Ls + dist(c, iE, iB);
    const int n = iE + pAdd;
    if (pAdd < 1 || !resizePoints(c, std::max(n, N))) {
        report(inst, 401, 401, kFn, "Not enough memory for static desired course (xy).");
        return false;
    }
    // Point iE stays and stands for iB, so the copy starts at iB + 1. The loop must run upwards:
    // from the second added lap on it reads points it has written itself, and their s already
    // contains the earlier shifts by L.
    for (int kk = 1; kk < pAdd; ++kk) {
        const int d = iE + kk, s = iB + kk;
        c.s[d] = (float)((double)c.s[s] + L);
        c.x[d] = c.x[s];
        c.y[d] = c.y[s];
        c.WidthLeft[d] = c.WidthLeft[s];
        c.WidthRight[d] = c.WidthRight[s];
        c.Weight[d] = c.Weight[s];
        c.PointFlags[d] = c.PointFlags[s];
    }
    if (n < c.n)
        resizePoints(c, n);

    // This has to come after the points are extended and before the lap markers are moved, since
    // addPoints reads both.
    addPoints(inst, c, L, c.ZPos.s, c.ZPos.v, c.ZPos.n);
    addPoints(inst, c, L, c.LatInc.s, c.LatInc.v, c.LatInc.n);
    addPoints(inst, c, L, c.ExtVel.s, c.ExtVel.v, c.ExtVel.n);

    setWeights(b, true);
    if (!roadSplines(b))
        return false;

    // Both markers move by the same offset j, so they name the same place of the road, nEnd + 1
    // laps apart: 10 and 310 for the numbers above.
    c.iBOLap = iB + j;
    c.iEOLap = iE + nEnd * lapN + j;
    c.sLapPeriod = L;
    if (inst->Learn.MaxSpeed) {
        c.sLapBegin = sB;
        c.sLapEnd = c.s[iE + nEnd * lapN];
    } else {
        c.sLapBegin = c.s[c.iBOLap];
        c.sLapEnd = c.s[c.iEOLap];
        if (nEnd >= 3) {
            /* With three or more laps added the markers move inwards by one lap length. */
            c.sLapBegin += L;
            c.sLapEnd -= L;
        }
    }
    c.sMax = c.s[c.n - 1];
    if (c.sMax - c.sLapEnd < 100)
        report(inst, 201, 200, kFn,
               "Lap end to close at course end, can lead to problems in lap driving. (s_lap=%10.3f / smax=%10.3f)",
               c.sLapEnd, c.sMax);
    if (inst->OperatingMode == 1001) {
        ZORDrv_Log(10, "\nLap connection details: \n");
        ZORDrv_Log(10, "  iBOLap = %d iEOLap = %d sLapBegin = %f  sLapEnd = %f\n", c.iBOLap, c.iEOLap, c.sLapBegin,
                   c.sLapEnd);
        ZORDrv_Log(10, "  n_end = %d nCourse = %d sMax = %f\n", nEnd, c.n, c.sMax);
        ZORDrv_Log(10, "  xLapBegin = %f  xLapEnd = %f\n", c.x[c.iBOLap], c.x[c.iEOLap]);
        ZORDrv_Log(10, "  yLapBegin = %f  yLapEnd = %f\n", c.y[c.iBOLap], c.y[c.iEOLap]);
        ZORDrv_Log(10, "Function: %s", kFn);
    }
    return true;
}

// The steps depend on each other. The point list must be final before the lap search, the lap end
// is needed for the weights and the start point, and the road splines supply the curvature for the
// lap extension. Any step that fails ends the construction after reporting.
void construct(Build& b)
{
    tZORDrvInst* inst = b.inst;
    tZORDrvSDC& c = b.c;
    if (!inst->RoadAvail && !inst->LiteCourse) {
        report(inst, 400, 400, kFn, "ZORDrv_SDCInit: No roadstruct available.");
        return;
    }
    if (c.n < 4) {
        ZORDrv_Log(316, "Too few course points (n=%d).", c.n);
        ZORDrv_Log(10, "Function: %s", kFn);
        ZORDrv_ErrRaise(inst, 316);
        return;
    }
    /* A course given without flags (the lite course) gets zero flags: every step keeps them in
     * step with the points. */
    if (c.PointFlags == nullptr)
        c.PointFlags = static_cast<int32_t*>(ZORDrv_calloc(c.n, (int)sizeof(int32_t)));
    if (c.Weight == nullptr)
        c.Weight = allocN<float>(c.n);
    if (c.PointFlags == nullptr || c.Weight == nullptr) {
        report(inst, 401, 401, kFn, "Not enough memory for static desired course (xy).");
        return;
    }
    removeNearDuplicates(b);
    junction(b);
    repairContraryDirections(b);
    c.sLapPeriod = 0;
    if (b.lap == 1) {
        findEOLap(inst, c);
        // The First values keep the lap as found on the road; lapExtension moves the other two
        // later.
        c.sLapBeginFirst = c.sLapBegin = c.s[c.iBOLap];
        c.sLapEndFirst = c.sLapEnd = c.s[c.iEOLap];
    } else {
        c.iEOLap = c.n - 1;
        c.sLapEnd = c.s[c.n - 1];
    }
    c.Equidist = 0;
    c.InvDs = 1;
    c.sStart = c.s[0];
    setWeights(b, false);
    if (!roadSplines(b))
        return;
    double u;
    if (!startPoint(b, u))
        return;
    if (b.lap == 1 && !lapExtension(b, u))
        return;
    // Without corner cutting the road splines themselves are the course.
    if (inst->CornerCutCoef < 0.01) {
        if (inst->OutSdcv)
            ZORDrv_SDCWrite(inst);
        return;
    }
    corner(b, u);
}

} // namespace

int ZORDrv_SDCInit(tZORDrvInst* inst)
{
    tZORDrvSDCJob& J = inst->SDCJob;
    // The Ready flag set by ZORDrv_SDCJobPrepare decides which record is built on. Lap driving and
    // the start index come from the same side, so a job does not touch those of the running
    // course.
    const bool job = J.Ready != 0;
    Build b{inst, job ? J.SDC : inst->SDC, job ? J.LapDriving : inst->LapDriving,
            job ? J.iStart : inst->GenSDC_StartIdx, job};
    const int err0 = inst->ErrState;
    construct(b);
    freeN(b.c.x_new, b.c.n);
    freeN(b.c.y_new, b.c.n);
    // Only an error of 300 or more that differs from the state before the call counts as failure;
    // warnings such as 200 still return 0.
    return inst->ErrState >= 300 && inst->ErrState != err0 ? -1 : 0;
}

void ZORDrv_AddPoints(tZORDrvInst* inst, double L, float** S, float** V, int32_t* m)
{
    addPoints(inst, inst->SDC, L, *S, *V, *m);
}

int ZORDrv_FindEOLap(tZORDrvInst* inst)
{
    return findEOLap(inst, inst->SDC);
}

int ZORDrv_CheckCuttingPoint(tZORDrvInst* inst, int h, int k)
{
    const tZORDrvSDC& c = inst->SDC;
    // The test reads points h + 1 and k + 1, so index pairs without a following point answer 0.
    if (h < 0 || k < 0 || h + 1 >= c.n || k + 1 >= c.n)
        return 0;
    return cuttingPoint(inst, c, h, k, c.n - 2) ? 1 : 0;
}

/* ---- The GenSDC job's own record ---- */

namespace {

bool copyList(tZORDrvSList& d, const tZORDrvSList& s)
{
    // The target is emptied first, so d and s must be different lists. An empty source leaves an
    // empty target and counts as success.
    freeList(d);
    if (s.n < 1)
        return true;
    d.s = allocN<float>(s.n);
    d.v = allocN<float>(s.n);
    d.n = s.n;
    if (d.s == nullptr || d.v == nullptr) {
        freeList(d);
        return false;
    }
    std::copy(s.s, s.s + s.n, d.s);
    std::copy(s.v, s.v + s.n, d.v);
    return true;
}

template <class T> bool copyArr(T*& d, const T* s, int n)
{
    // The old pointer is overwritten without being freed, so the target must be empty beforehand;
    // ZORDrv_SDCJobPrepare sees to that with freeRecord.
    d = allocN<T>(n);
    if (d == nullptr)
        return false;
    std::copy(s, s + n, d);
    return true;
}

} // namespace

int ZORDrv_SDCJobPrepare(tZORDrvInst* inst, int reset)
{
    tZORDrvSDCJob& J = inst->SDCJob;
    freeRecord(J.SDC);
    // Ready stays 0 until everything is copied, so after a failure neither ZORDrv_SDCInit nor
    // ZORDrv_SDCJobTake uses the job's record.
    J.Ready = 0;
    tZORDrvSDC& d = J.SDC;
    const tZORDrvSDC& cur = inst->SDC;
    bool ok = true;
    if (reset) {
        const tZORDrvSDCSaved& s = inst->SDCSaved;
        if (s.n <= 0) {
            report(inst, 489, 489, "ZORDrv_ResetRoad", "Can't copy saved road data: no data available.\n");
            return -1;
        }
        const int n = s.n;
        // The count is set before the arrays are copied, so that freeRecord frees a partly filled
        // record with the right size.
        d.n = n;
        ok = copyArr(d.s, s.s, n) && copyArr(d.x, s.x, n) && copyArr(d.y, s.y, n)
             && copyArr(d.WidthLeft, s.WidthLeft, n) && copyArr(d.WidthRight, s.WidthRight, n)
             && copyArr(d.PointFlags, s.PointFlags, n) && (d.Weight = allocN<float>(n)) != nullptr;
        if (ok)
            std::fill(d.Weight, d.Weight + n, 0.01f);
        /* A profile the stored road lacks stays as the current course has it. */
        ok = ok && copyList(d.ZPos, s.ZPos.n > 0 ? s.ZPos : cur.ZPos)
             && copyList(d.LatInc, s.LatInc.n > 0 ? s.LatInc : cur.LatInc)
             && copyList(d.SpeedLim, s.SpeedLim.n > 0 ? s.SpeedLim : cur.SpeedLim)
             && copyList(d.ExtVel, s.ExtVel.n > 0 ? s.ExtVel : cur.ExtVel);
    } else {
        const int n = cur.n;
        d.n = n;
        if (n > 0)
            ok = copyArr(d.s, cur.s, n) && copyArr(d.x, cur.x, n) && copyArr(d.y, cur.y, n)
                 && copyArr(d.WidthLeft, cur.WidthLeft, n) && copyArr(d.WidthRight, cur.WidthRight, n)
                 && copyArr(d.Weight, cur.Weight, n) && copyArr(d.PointFlags, cur.PointFlags, n);
        ok = ok && copyList(d.ZPos, cur.ZPos) && copyList(d.LatInc, cur.LatInc) && copyList(d.SpeedLim, cur.SpeedLim)
             && copyList(d.ExtVel, cur.ExtVel);
    }
    if (!ok) {
        freeRecord(d);
        report(inst, 401, 401, "ZORDrv_ResetRoad", "Not enough memory for the course. (n=%d)", d.n);
        return -1;
    }
    d.sLapBegin = cur.sLapBegin;
    d.sLapEnd = cur.sLapEnd;
    d.sMax = d.n > 0 ? d.s[d.n - 1] : 0;
    // The job changes these copies only; ZORDrv_SDCJobTake writes them back together with the new
    // course.
    J.LapDriving = inst->LapDriving;
    J.iStart = inst->GenSDC_StartIdx;
    J.Ready = 1;
    return 0;
}

int ZORDrv_SDCJobTake(tZORDrvInst* inst)
{
    tZORDrvSDCJob& J = inst->SDCJob;
    const bool take = J.Ready && inst->SplXWork != nullptr && inst->SplYWork != nullptr;
    if (take) {
        // The swap leaves the previous course in the job's record, where freeRecord below releases
        // it.
        std::swap(inst->SDC, J.SDC);
        inst->LapDriving = J.LapDriving;
        inst->GenSDC_StartIdx = J.iStart;
        ZORDrv_SplineDelete(inst->SplX);
        ZORDrv_SplineDelete(inst->SplY);
        inst->SplX = inst->SplXWork;
        inst->SplY = inst->SplYWork;
    } else {
        /* The points and the splines go in together, or not at all. */
        ZORDrv_SplineDelete(inst->SplXWork);
        ZORDrv_SplineDelete(inst->SplYWork);
    }
    // On success SplX and SplY now own the splines, so the work pointers must be cleared or the
    // next construction would delete the current course.
    inst->SplXWork = inst->SplYWork = nullptr;
    freeRecord(J.SDC);
    J.Ready = 0;
    return take ? 1 : 0;
}

void ZORDrv_SDCJobFree(tZORDrvInst* inst)
{
    freeRecord(inst->SDCJob.SDC);
    inst->SDCJob.Ready = 0;
}
