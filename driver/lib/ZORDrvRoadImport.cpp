/*
 * The sampling of the route into course points (ZORDrv_RoadGetFromZORROAD): a step of about
 * 0.97 m near the ends, near curves seen 50 m ahead and within 100 m of a speed change, growing
 * towards 10 m on straight road and 0.05/curvature in curves; pylon gates give points of their
 * own; gaps above 10.1 m (behind a pylon point, say) are filled. See ZORDrvCourse.h.
 */
#include "driver/lib/ZORDrvCourse.h"

#include "driver/lib/ZORDrvApi.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvMem.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kOut = 16;   /* doubles handed to RouteEvalST */

// Sizes are in bytes, 4 per float. A null array is allocated fresh, and p is changed only on
// success.
bool growArr(float*& p, int oldCap, int newCap)
{
    void* q = p == nullptr ? ZORDrv_malloc(newCap * 4) : ZORDrv_realloc(oldCap * 4, p, newCap * 4);
    if (q == nullptr)
        return false;
    p = static_cast<float*>(q);
    return true;
}

// cap must be the capacity the array was last allocated with, since the memory accounting is given
// the size again.
void freeArr(float*& p, int cap)
{
    if (p != nullptr)
        ZORDrv_free(cap * 4, p);
    p = nullptr;
}

// The format may use up to four floating-point values; printf ignores those it does not mention.
// Integer counts go through errN instead.
void err(tZORDrvInst* inst, int code, const char* func, const char* fmt, double a = 0, double b = 0, double c = 0,
         double d = 0)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    ZORDrv_Log(code, "%s", buf);
    ZORDrv_Log(10, "Function: %s", func);
    ZORDrv_ErrRaise(inst, code);
}

void errN(tZORDrvInst* inst, int code, const char* func, const char* fmt, int n)
{
    ZORDrv_Log(code, fmt, n);
    ZORDrv_Log(10, "Function: %s", func);
    ZORDrv_ErrRaise(inst, code);
}

/* Keeps the first pair and every pair more than 0.2 m behind the last kept one. */
bool takeList(tZORDrvSList& dst, int n, const double* pairs)
{
    if (dst.n > 0) {
        ZORDrv_free(dst.n * 4, dst.s);
        ZORDrv_free(dst.n * 4, dst.v);
    }
    dst = tZORDrvSList{};
    if (n < 1 || pairs == nullptr)
        return true;
    dst.s = static_cast<float*>(ZORDrv_malloc(n * 4));
    dst.v = static_cast<float*>(ZORDrv_malloc(n * 4));
    if (dst.s == nullptr || dst.v == nullptr) {
        if (dst.s) ZORDrv_free(n * 4, dst.s);
        if (dst.v) ZORDrv_free(n * 4, dst.v);
        dst = tZORDrvSList{};
        return false;
    }
    int k = 0;
    for (int i = 0; i < n; ++i) {
        // Pairs that are too close or run backwards are skipped, which keeps s strictly
        // increasing. Of 0, 0.1 and 0.25, the entries 0 and 0.25 remain.
        if (k > 0 && !(pairs[2 * i] > dst.s[k - 1] + 0.2))
            continue;
        dst.s[k] = (float)pairs[2 * i];
        dst.v[k] = (float)pairs[2 * i + 1];
        ++k;
    }
    // Shrinks the arrays to the kept count, because later frees derive the size from dst.n. The
    // first pair is always kept, so k is at least 1.
    if (k < n) {
        dst.s = static_cast<float*>(ZORDrv_realloc(n * 4, dst.s, k * 4));
        dst.v = static_cast<float*>(ZORDrv_realloc(n * 4, dst.v, k * 4));
    }
    dst.n = k;
    return true;
}

double heading(double x0, double y0, double x1, double y1)
{
    return std::atan2(y1 - y0, x1 - x0);
}

// The remainder brings the difference into -pi to pi, so headings on both sides of the jump
// compare correctly: 3.1 and -3.1 differ by 0.083, not 6.2.
double angDiff(double a, double b)
{
    return std::fabs(std::remainder(a - b, 2 * M_PI));
}

// Collects the course points of one import in w. store takes one sample at a time and either
// appends it or lets checkDist rebuild the last segments; listPoint keeps the height and
// inclination lists beside it.
struct Import {
    tZORDrvInst* inst;
    tZORDrvCourseWork w{};
    double sEnd = 0;
    bool prevPylon = false;
    // Length of the current run of pylon points, counted up to 5. An ordinary sample sets it back
    // to 0, so a value of 5 means that hist holds five gates in a row.
    int pylonCnt = 0;
    // s, x and y of the latest gates, with the newest in the last row.
    double hist[5][3] = {};
    int nHist = 0;

    // Writes without checking the capacity; the caller must have made room with ZORDrv_CourseGrow.
    void push(int i, double s, double x, double y, double wl, double wr)
    {
        w.s[i] = (float)s;
        w.x[i] = (float)x;
        w.y[i] = (float)y;
        w.wl[i] = (float)wl;
        w.wr[i] = (float)wr;
    }

    /* Fills the piece from point a (already stored at w.n - 1) to the end values b; the piece's
     * end point closes it unless skipEndNear and it lies within 0.1 m of the last point. */
    void fillPiece(const double a[5], const double b[5], bool skipEndNear)
    {
        const double len = b[0] - a[0];
        const double sp = ZORDrv_CoursePieceSpacing(len);
        if (sp > 0) {
            // Stops 0.5 m short of the end so that no filler crowds the end point. A 30 m piece
            // has a spacing of 1.5 m and gets fillers from 1.5 to 28.5.
            for (double s = a[0] + sp; s < b[0] - 0.5; s += sp) {
                // Position along the course, coordinates and both widths are interpolated with the
                // same fraction.
                const double f = (s - a[0]) / len;
                double v[5];
                for (int k = 0; k < 5; ++k)
                    v[k] = a[k] + f * (b[k] - a[k]);
                push(w.n++, v[0], v[1], v[2], v[3], v[4]);
            }
        }
        if (skipEndNear && w.n > 0
            && std::hypot(b[1] - w.x[w.n - 1], b[2] - w.y[w.n - 1]) <= 0.1)
            return;
        push(w.n++, b[0], b[1], b[2], b[3], b[4]);
    }

    void pointAt(int i, double out[5]) const
    {
        out[0] = w.s[i];
        out[1] = w.x[i];
        out[2] = w.y[i];
        out[3] = w.wl[i];
        out[4] = w.wr[i];
    }

    /* Rebuilds the segments before a candidate appended as P3. */
    bool checkDist(double x, double y, double wl, double wr, double dist)
    {
        // A piece adds at most 20 points, end point included, and at most three pieces are filled,
        // hence 60.
        if (ZORDrv_CourseGrow(&w, 60) != 0) {
            errN(inst, 401, "ZORDrv_CheckDistOfPoints", "Not enough memory for the course. (n=%d)", w.n);
            return false;
        }
        const int n = w.n;
        // The candidate's s continues from the last point by the planar distance. Three stored
        // points are read below, which store guarantees by appending directly while there are
        // fewer.
        double P0[5], P1[5], P2[5], P3[5] = {w.s[n - 1] + dist, x, y, wl, wr};
        pointAt(n - 3, P0);
        pointAt(n - 2, P1);
        pointAt(n - 1, P2);

        bool corner = false;
        // Looks for a sideways offset between two gate lanes: the first three gates in line within
        // one degree, the last two parallel to them within one degree, and the fourth at least 1 m
        // to the side.
        if (pylonCnt == 5) {
            const double (*h)[3] = hist;
            const double a01 = heading(h[0][1], h[0][2], h[1][1], h[1][2]);
            const double a12 = heading(h[1][1], h[1][2], h[2][1], h[2][2]);
            const double a02 = heading(h[0][1], h[0][2], h[2][1], h[2][2]);
            const double a34 = heading(h[3][1], h[3][2], h[4][1], h[4][2]);
            double along = 0, across = 0;
            ZORDrv_GetDistfrom2P(inst, h[3][1], h[3][2], h[0][1], h[0][2], h[2][1], h[2][2], &along, &across);
            corner = angDiff(a01, a12) <= 0.017453292 && angDiff(a02, a34) <= 0.017453292 && std::fabs(across) >= 1.0;
        }
        if (corner) {
            // P1 is moved on along its incoming direction and P2 back against its outgoing one,
            // each by a share of the length between them. The change of lane thus takes place on a
            // shorter stretch: with L = 20 and a coefficient of 0.1 the shift is 2 m.
            const double L = P2[0] - P1[0];
            // The lower bound prevents a division by zero when two points coincide.
            const double d01 = std::max(1e-9, std::hypot(P1[1] - P0[1], P1[2] - P0[2]));
            const double d23 = std::max(1e-9, std::hypot(P3[1] - P2[1], P3[2] - P2[2]));
            const double fd = inst->PylonShiftFdCoef * L, bk = inst->PylonShiftBkCoef * L;
            P1[1] += fd * (P1[1] - P0[1]) / d01;
            P1[2] += fd * (P1[2] - P0[2]) / d01;
            P2[1] -= bk * (P3[1] - P2[1]) / d23;
            P2[2] -= bk * (P3[2] - P2[2]) / d23;
            /* s of the rebuilt points: cumulative planar distances from P0. */
            P1[0] = P0[0] + std::hypot(P1[1] - P0[1], P1[2] - P0[2]);
            P2[0] = P1[0] + std::hypot(P2[1] - P1[1], P2[2] - P1[2]);
            P3[0] = P2[0] + std::hypot(P3[1] - P2[1], P3[2] - P2[2]);
            // Discards P1 and P2, so that P0 is again the last stored point, as fillPiece expects.
            // Both come back at their shifted places as piece ends.
            w.n = n - 2;
            fillPiece(P0, P1, false);
            fillPiece(P1, P2, true);
            fillPiece(P2, P3, false);
        } else {
            // Only P2 is discarded here. The gap before it is filled now, one sample after it
            // arose, and P2 returns as the end of that piece.
            w.n = n - 1;
            fillPiece(P1, P2, false);
            fillPiece(P2, P3, false);
        }
        return true;
    }

    /* 1 stored, 0 dropped, -1 failure. */
    int store(double sSample, double x, double y, double wl, double wr, bool pylon)
    {
        int rv = 1;
        if (w.n == 0) {
            push(w.n++, sSample, x, y, wl, wr);
        } else {
            const double dist = std::hypot(x - w.x[w.n - 1], y - w.y[w.n - 1]);
            // A point this close to the last one adds no usable direction and is dropped, but
            // prevPylon is still updated below.
            if (dist < 0.1) {
                // Direct appending is for the first points and for normal spacing. After a pylon
                // point, or after a gap above 10.1 m, checkDist has to fill in.
                rv = 0;
            } else if (w.n < 3
                       || (!prevPylon
                           && std::hypot(w.x[w.n - 1] - w.x[w.n - 2], w.y[w.n - 1] - w.y[w.n - 2]) <= 10.1)) {
                // After the first point, s is the sum of planar distances between stored points,
                // so it can differ from the route position that was sampled.
                push(w.n, w.s[w.n - 1] + dist, x, y, wl, wr);
                ++w.n;
            } else if (!checkDist(x, y, wl, wr, dist)) {
                rv = -1;
            }
        }
        prevPylon = pylon;
        return rv;
    }

    /* Appends (s, v) to a height or inclination list, following the list rules. */
    void listPoint(float* ls, float* lv, int& cnt, double sp, double s0, double val, double val0, double ds,
                   bool test, const char* what)
    {
        // The first three samples are stored whatever their value. After that, flat stretches add
        // nothing, and one call adds at most three entries.
        if (cnt < 3) {
            ls[cnt] = (float)sp;
            lv[cnt++] = (float)val;
        } else if (test) {
            // When a value appears after a long flat stretch, two flat points are set just before
            // it, so that interpolation does not ramp up from a distant entry. With s0 = 100, ds =
            // 5 and the last entry at 60, they lie at 97.75 and 100.
            if (ls[cnt - 1] < s0 - 2 * ds && std::fabs(val0) < 1e-6) {
                ls[cnt] = (float)(s0 - 0.45 * ds);
                lv[cnt++] = (float)val0;
                ls[cnt] = (float)s0;
                lv[cnt++] = (float)val0;
            }
            ls[cnt] = (float)sp;
            lv[cnt++] = (float)val;
        } else if (std::fabs(val0) > 1e-6) {
            ls[cnt] = (float)sp;
            lv[cnt++] = (float)val;
            ls[cnt] = (float)(sp + 0.45 * ds);
            lv[cnt++] = (float)val;
        }
        // Two entries at one position would leave an interval of zero length. The newer one is
        // removed and the raised error ends the import in the calling loop.
        if (cnt >= 2 && std::fabs(ls[cnt - 1] - ls[cnt - 2]) < 1e-6) {
            ZORDrv_Log(200, "Problem in getting %s at %s[%d]=%fm %s[%d]=%fm.", what,
                       what[0] == 'Z' ? "sZPos" : "sLatInc", cnt - 1, ls[cnt - 1],
                       what[0] == 'Z' ? "sZPos" : "sLatInc", cnt - 2, ls[cnt - 2]);
            ZORDrv_Log(10, "Function: ZORDrv_RoadGetFromZORROAD");
            ZORDrv_ErrRaise(inst, 200);
            --cnt;
        }
    }
};

} // namespace

double ZORDrv_CoursePieceSpacing(double len)
{
    if (len <= 1.0)
        return 0.0;
    const double sp = len / 20.0;
    return sp >= 1.0 ? sp : len / std::floor(len);
}

// Makes sure that more than reserve entries are free in each of the three array groups. Returns 0,
// or 401 if an allocation failed.
int ZORDrv_CourseGrow(tZORDrvCourseWork* w, int reserve)
{
    auto grow = [reserve](int cnt, int& cap, std::initializer_list<float**> arrs) {
        if (cap <= 0 || cnt + reserve < cap)
            return true;
        // Doubles small arrays but adds no more than 1000 plus the reserve to large ones: with a
        // reserve of 2, 400 becomes 802 and 5000 becomes 6002.
        const int nc = cap + std::min(cap, 1000) + reserve;
        bool ok = true;
        for (float** a : arrs)
            ok = growArr(*a, cap, nc) && ok;
        cap = nc;
        return ok;
    };
    bool ok = grow(w->n, w->cap, {&w->s, &w->x, &w->y, &w->wl, &w->wr});
    ok = grow(w->nZ, w->capZ, {&w->zs, &w->zv}) && ok;
    ok = grow(w->nL, w->capL, {&w->ls, &w->lv}) && ok;
    return ok ? 0 : 401;
}

// Frees each group with its own capacity and then clears the record, so a second call finds null
// pointers and does nothing.
void ZORDrv_CourseFreeWork(tZORDrvCourseWork* w)
{
    for (float** a : {&w->s, &w->x, &w->y, &w->wl, &w->wr})
        freeArr(*a, w->cap);
    for (float** a : {&w->zs, &w->zv})
        freeArr(*a, w->capZ);
    for (float** a : {&w->ls, &w->lv})
        freeArr(*a, w->capL);
    *w = tZORDrvCourseWork{};
}

// Loads the gate at c->idx, moves idx on and returns how far before the gate the import switches
// to it. Each gate takes five doubles, of which 0, 1, 3 and 4 are read as x, y, s and width.
// Returns -1 when there are no gates or none is left.
double ZORDrv_NextPylon(tZORDrvInst* inst, int (*evalST)(double, double, double*), int n, const double* g,
                        tZORDrvPylon* c)
{
    if (n <= 0 || g == nullptr) {
        c->idx = 0;
        c->n = 0;
        c->gap = -1;
        return -1;
    }
    c->n = n;
    int i = c->idx;
    if (i >= n) {
        // Index 0 tells the import loop that no gate is pending, so it does not ask again. A
        // further call would start over at the first gate.
        c->idx = 0;
        c->gap = 1e10;
        return -1;
    }
    c->x = g[5 * i];
    c->y = g[5 * i + 1];
    c->s = g[5 * i + 3];
    c->width = g[5 * i + 4];
    // The first gate gets a negative marker and the last a huge distance; those between get the
    // distance to the next gate.
    c->gap = i < n - 1 ? (i == 0 ? -2.0 : g[5 * (i + 1) + 3] - c->s) : 1e10;
    c->idx = i + 1;

    double out[kOut] = {};
    double D = 0;
    if (evalST(c->s, 0, out) == 0)
        D = std::hypot(c->x - out[0], c->y - out[1]);
    double d;
    bool forward;
    // The first gate, the last one and gates with 50 m or more to the next get a distance that
    // grows with their offset from the route: 2 m off gives 30 m. Closer gates use the gap itself.
    if (c->idx <= 1 || c->idx == n || !(c->gap < 50)) {
        d = 10 + 10 * D;
        forward = true;
    } else {
        d = c->gap;
        forward = false;
    }
    const double sEnd = inst->SDC.sLapEnd;
    double sum = 0;
    int cnt = 0;
    // Averages the curvature magnitude every 5 m over the distance d, ahead of the gate or behind
    // it. Positions are held within the route and failed evaluations are left out of the mean.
    for (double e = d; e >= -0.5; e -= 5) {
        const double s = std::min(sEnd, std::max(0.0, c->s + (forward ? e : -e)));
        if (evalST(s, 0, out) == 0) {
            sum += std::fabs(out[5]);
            ++cnt;
        }
    }
    const double mean = cnt > 0 ? sum / cnt : 0;
    // Curves shorten the distance, by a factor of 10 at most and not below 2 m. A mean of 0.05
    // divides by 5, so 20 m becomes 4 m.
    if (mean > 0.01)
        d = std::max(2.0, d / (mean > 0.1 ? 10.0 : 100.0 * mean));
    if (c->idx == 1 || c->idx == n)
        c->width *= 0.9;
    return d;
}

// Samples the route into working arrays and replaces the course arrays only once the new ones are
// complete. Failures raise an error on the instance and return it.
int ZORDrv_RoadGetFromZORROAD(tZORDrvInst* inst)
{
    const tZORDrvIOFuncs& io = inst->IO;
    if (io.RouteEvalST == nullptr) {
        err(inst, 400, "ZORDrv_RoadGetFromZORROAD", "Can't get any course information.");
        return 400;
    }
    tZORDrvSDC& C = inst->SDC;
    double sStart = 0, sEnd = io.RouteLength != nullptr ? (double)io.RouteLength() : 0.0;
    if (inst->LapDriving && io.RouteLoop != nullptr) {
        double ls = 0, ll = 0;
        const int rv = io.RouteLoop(&ls, &ll);
        if (rv == -1) {
            errN(inst, 400, "ZORDrv_RoadGetFromZORROAD", "Problem with road interface: function ClosedCourse sent %d.", rv);
            return 400;
        }
        // For a closed course the lap's own start and length replace the route's. Any result other
        // than 1 or -1 means an open course and switches LapDriving off.
        if (rv == 1) {
            sStart = ls;
            sEnd = ls + ll;
        }
        inst->LapDriving = rv == 1 ? 1 : 0;
    }
    C.sLapBegin = sStart;
    C.sLapEnd = sEnd;
    /* A short route still needs room for its few points; the plain estimate gives none. */
    const int cap = std::max(8, (int)(sEnd * 1.1 / 0.97));

    tZORDrvRoadEnv env{};
    if (io.RoadEnv != nullptr)
        io.RoadEnv(sEnd, &env);
    // The host's arrays are released with std::free, outside the driver's memory accounting. The
    // destructor covers each return path, and the gates are read until the loop ends, so they must
    // live that long.
    struct HostFree {
        tZORDrvRoadEnv& e;
        ~HostFree()
        {
            std::free(e.Speed);
            std::free(e.Marker);
            std::free(e.ExtVel);
        }
    } hostFree{env};
    // These two lists are replaced at once, so they are already the new ones even if the import
    // fails later.
    if (!takeList(C.SpeedLim, env.nSpeed, env.Speed) || !takeList(C.ExtVel, env.nExtVel, env.ExtVel)) {
        errN(inst, 401, "ZORDrv_RoadGetFromZORROAD", "Not enough memory for the course (n=%d).", cap);
        return inst->ErrState;
    }

    tZORDrvPylon cur{};
    double d = ZORDrv_NextPylon(inst, io.RouteEvalST, env.nMarker, env.Marker, &cur);

    Import im{inst};
    im.sEnd = sEnd;
    tZORDrvCourseWork& w = im.w;
    // The capacities are set before allocating, so that the cleanup after a partial failure passes
    // the right sizes.
    w.cap = w.capZ = w.capL = cap;
    bool ok = true;
    for (float** a : {&w.s, &w.x, &w.y, &w.wl, &w.wr, &w.zs, &w.zv, &w.ls, &w.lv})
        ok = (*a = static_cast<float*>(ZORDrv_malloc(cap * 4))) != nullptr && ok;
    if (!ok) {
        errN(inst, 401, "ZORDrv_RoadGetFromZORROAD", "Not enough memory for the course (n=%d).", cap);
        ZORDrv_CourseFreeWork(&w);
        return inst->ErrState;
    }

    const double k = inst->JunLaneOffsCoef;
    // Starting one step before the beginning puts the first sample at the start. Modes 1 and 2
    // move it 0.1 m inside and take that back at the next one: from 0 the samples are 0.1, 0.97
    // and 1.94.
    double sPrev = sStart - 0.97, ds = 0.97, lastCurvy = -1e10;
    int mode = 1, iLim = 0, iExt = 0;
    double z0 = 0, inc0 = 0;
    bool last = false;
    auto fail = [&]() {
        ZORDrv_CourseFreeWork(&w);
        return inst->ErrState;
    };
    while (!last) {
        // The check demands more than 2 free entries, so at least 3, which is the most listPoint
        // adds for one sample.
        if (ZORDrv_CourseGrow(&w, 2) != 0) {
            errN(inst, 401, "ZORDrv_RoadGetFromZORROAD", "Not enough memory for the course (3, n=%d).", w.n);
            return fail();
        }
        double s = sPrev + ds;
        if (mode == 1) {
            s += 0.1;
            mode = 2;
        } else if (mode == 2) {
            s -= 0.1;
            mode = 3;
        }
        if (s > sEnd - 0.5) {
            s = sEnd;
            last = true;
        }
        double x, y, wl, wr;
        // Within d before the next gate, the gate itself becomes the sample. Positions below 1.2 m
        // stay ordinary samples, and idx 0 means no gate is pending.
        bool pylon = s >= 1.2 && cur.idx >= 1 && s > cur.s - d;
        double out[kOut] = {};
        if (!pylon) {
            double wd[2] = {0, 0};
            double t = 0;
            const int rw = io.RouteWidth != nullptr ? io.RouteWidth(s, wd) : 0;
            // k moves the path sideways into one side of the road, and the widths are then
            // measured from the moved path. With k = 1 and wd[1] = 4, t is -2 and 2 m remain on
            // each side; a negative k does the same with wd[0].
            if (k == 0) {
                wl = wd[0];
                wr = wd[1];
            } else if (k > 0) {
                t = -0.5 * k * wd[1];
                wl = std::fabs(t);
                wr = wd[1] - std::fabs(t);
            } else {
                t = -0.5 * k * wd[0];
                wl = wd[0] - std::fabs(t);
                wr = std::fabs(t);
            }
            if (rw != 0 || io.RouteEvalST(s, t, out) != 0) {
                err(inst, 319, "ZORDrv_RoadGetFromZORROAD", "Calculate road s=%8.3fm (1).", s);
                return fail();
            }
            x = out[0];
            y = out[1];
            /* Step choice */
            double h;
            if (w.n < 3 || s >= sEnd - 10) {
                h = 0.485;
            } else {
                const float sL = (float)(s + (ds + 50));
                double kap;
                // So close to the end there is no room to look ahead, so a curve is assumed, which
                // keeps the step short.
                if (sL >= sEnd - 1.1) {
                    kap = 0.01;
                    lastCurvy = sL;
                } else {
                    double o2[kOut] = {};
                    if (io.RouteEvalST(sL, t, o2) != 0) {
                        err(inst, 319, "ZORDrv_RoadGetFromZORROAD", "Calculate road s=%8.3fm (2).", sL);
                        return fail();
                    }
                    kap = std::max(std::fabs(o2[5]), std::fabs(o2[6]));
                    if (kap > 0.002)
                        lastCurvy = sL;
                }
                // lastCurvy lies ahead of s when it is set, so the short step begins before the
                // curve and lasts until it is about 50 m behind.
                bool near = s - lastCurvy < (double)(float)(ds + 50);
                auto nearSpeed = [&](const tZORDrvSList& l, int& idx) {
                    if (l.n <= 0)
                        return;
                    // s only moves forward, so the index can carry on from its last place. It
                    // stops at the first entry not yet passed, or at the last one, which therefore
                    // also counts for 100 m after it.
                    while (idx < l.n - 1 && l.s[idx] < s)
                        ++idx;
                    if (std::fabs(s - l.s[idx]) < 100)
                        near = true;
                };
                nearSpeed(C.SpeedLim, iLim);
                nearSpeed(C.ExtVel, iExt);
                if (kap < 0.005) {
                    h = near ? 0.485 : 5;
                } else if (kap > 0.2) {
                    h = 0.125;
                } else {
                    // A curvature of 0.01 allows a step of 5 m, cut to 0.97 m while near is set.
                    // At 0.1 the step is 0.5 m, which is already below that and stays.
                    const double q = 0.05 / kap;
                    h = near && q > 0.97 ? 0.485 : q / 2;
                }
            }
            // Half of the old step is kept, so the step settles at 2 h without jumping. With h = 5
            // it goes from 0.97 to 5.49, 7.74 and on towards 10.
            ds = 0.5 * ds + h;
            im.pylonCnt = 0;
            sPrev = s;
        } else {
            x = cur.x;
            y = cur.y;
            wl = wr = cur.width / 2;
            // Has to use d and cur before ZORDrv_NextPylon below replaces them with the next gate.
            // The factor keeps the step from overrunning the end of the route.
            ds = std::min(0.75 * (sEnd - cur.s), d);
            s = cur.s;
            sPrev = s;
            double (*h)[3] = im.hist;
            for (int i = 0; i < 4; ++i)
                std::memcpy(h[i], h[i + 1], sizeof h[i]);
            h[4][0] = cur.s;
            h[4][1] = cur.x;
            h[4][2] = cur.y;
            d = ZORDrv_NextPylon(inst, io.RouteEvalST, env.nMarker, env.Marker, &cur);
            im.pylonCnt = std::min(im.pylonCnt, 4) + 1;
        }
        const int st = im.store(s, x, y, wl, wr, pylon);
        if (st < 0)
            return fail();
        // A dropped sample has no point to attach a height to. sPrev and the gate have already
        // moved on, so the loop still advances.
        if (st == 0)
            continue;

        /* Heights and inclinations at the sample */
        if (io.RouteEvalST(s, 0, out) != 0) {
            err(inst, 319, "ZORDrv_RoadGetFromZORROAD", "Calculating road s=%8.3fm (%8.3f; %8.3f, %8.3f) (2).", s, x, y,
                out[2]);
            return fail();
        }
        const double z = out[2], grade = out[3], inc = out[4];
        // The list positions use the accumulated s of the stored points, so that they match the
        // course and not the route.
        const double sp = w.s[w.n - 1], s0 = w.n >= 2 ? w.s[w.n - 2] : sp;
        const bool zTest = std::fabs(z) > 1e-6 || std::fabs(grade) > 1e-6;
        // If going back along the present grade misses the previous height by more than 1 cm, the
        // slope is changing and the next step is cut. z = 2, a grade of 0.05 and ds = 5 give 1.75;
        // against a z0 of 1.70 the step becomes 3.65.
        if (zTest && !pylon && w.nZ >= 3 && std::fabs(z - grade * ds - z0) > 0.01)
            ds = std::max(0.337, 0.73 * ds);
        im.listPoint(w.zs, w.zv, w.nZ, sp, s0, z, z0, ds, zTest, "Z-coordinate");
        im.listPoint(w.ls, w.lv, w.nL, sp, s0, inc, inc0, ds, std::fabs(inc) > 1e-6, "LatInc");
        z0 = z;
        inc0 = inc;
        // Catches an error raised by listPoint. An error already pending before the import ends it
        // here too.
        if (inst->ErrState != 0)
            return fail();
    }

    // A single height gives no interval to interpolate over.
    if (w.nZ == 1)
        w.nZ = 0;
    /* The lists describe where the course is not flat at height 0: one that holds only the
     * zeros of its first points says nothing and is dropped. */
    auto allZero = [](const float* v, int cnt) {
        for (int i = 0; i < cnt; ++i)
            if (std::fabs(v[i]) > 1e-6f)
                return false;
        return true;
    };
    if (allZero(w.zv, w.nZ))
        w.nZ = 0;
    if (allZero(w.lv, w.nL))
        w.nL = 0;
    /* Exactly sized course arrays */
    const int n = w.n;
    // Built completely beside the old course, so that a failed allocation leaves the old arrays
    // untouched.
    tZORDrvSDC nc{};
    auto dup = [](const float* src, int cnt) {
        // Null stands for both an empty source and a failed allocation, so the check further down
        // looks at the count as well.
        float* p = cnt > 0 ? static_cast<float*>(ZORDrv_malloc(cnt * 4)) : nullptr;
        if (p != nullptr)
            std::memcpy(p, src, 4 * cnt);
        return p;
    };
    nc.s = dup(w.s, n);
    nc.x = dup(w.x, n);
    nc.y = dup(w.y, n);
    nc.WidthLeft = dup(w.wl, n);
    nc.WidthRight = dup(w.wr, n);
    nc.Weight = static_cast<float*>(ZORDrv_malloc(n * 4));
    nc.PointFlags = static_cast<int32_t*>(ZORDrv_calloc(n, 4));
    nc.ZPos = {w.nZ, dup(w.zs, w.nZ), dup(w.zv, w.nZ)};
    nc.LatInc = {w.nL, dup(w.ls, w.nL), dup(w.lv, w.nL)};
    nc.n = n;
    ZORDrv_CourseFreeWork(&w);
    const bool allOk = nc.s && nc.x && nc.y && nc.WidthLeft && nc.WidthRight && nc.Weight && nc.PointFlags
                       && (nc.ZPos.n == 0 || (nc.ZPos.s && nc.ZPos.v)) && (nc.LatInc.n == 0 || (nc.LatInc.s && nc.LatInc.v));
    /* Replace what the course held before (arrays only; the lists and limits stay). */
    auto freeF = [](float*& p, int cnt) { if (p) ZORDrv_free(cnt * 4, p); p = nullptr; };
    if (!allOk) {
        for (float** a : {&nc.s, &nc.x, &nc.y, &nc.WidthLeft, &nc.WidthRight, &nc.Weight})
            freeF(*a, n);
        if (nc.PointFlags) ZORDrv_free(n * 4, nc.PointFlags);
        freeF(nc.ZPos.s, nc.ZPos.n); freeF(nc.ZPos.v, nc.ZPos.n);
        freeF(nc.LatInc.s, nc.LatInc.n); freeF(nc.LatInc.v, nc.LatInc.n);
        errN(inst, 401, "ZORDrv_StoreRoad", "Not enough memory for the course. (n=%d)", n);
        return inst->ErrState;
    }
    for (int i = 0; i < n; ++i)
        nc.Weight[i] = 0.01f;
    // C.n must still be the old count while these are freed, since it gives their sizes; it is
    // overwritten only afterwards.
    for (float** a : {&C.s, &C.x, &C.y, &C.WidthLeft, &C.WidthRight, &C.Weight})
        freeF(*a, C.n);
    if (C.PointFlags) ZORDrv_free(C.n * 4, C.PointFlags);
    freeF(C.ZPos.s, C.ZPos.n); freeF(C.ZPos.v, C.ZPos.n);
    freeF(C.LatInc.s, C.LatInc.n); freeF(C.LatInc.v, C.LatInc.n);
    C.n = n;
    C.s = nc.s; C.x = nc.x; C.y = nc.y; C.WidthLeft = nc.WidthLeft; C.WidthRight = nc.WidthRight;
    C.Weight = nc.Weight; C.PointFlags = nc.PointFlags;
    C.ZPos = nc.ZPos;
    C.LatInc = nc.LatInc;
    C.sMax = n > 0 ? C.s[n - 1] : 0;
    if (inst->ErrState == 0)
        inst->RoadAvail = 1;
    return inst->ErrState;
}
