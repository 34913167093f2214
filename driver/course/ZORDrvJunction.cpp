/*
 * Junction direction choice: the road points may pass junctions whose crossing road is part of
 * the same point list. At each junction to be taken the list is cut where the route arrives,
 * joined to the crossing road at the intersection of the two lines and continued along it in the
 * chosen direction. Runs inside the construction, on the record being built.
 *
 * The work lists (new points, their widths, directions and flags, and is_new: input point -> the
 * new point made from it) live only during the call. is_new follows every point the clean-up
 * inserts or removes, so the profile remapping reads indices of the final list.
 */
#include "driver/course/sdcInt.h"

#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zordrv_sdc;

namespace {

// One turn to take: sCross is the position where the route reaches the junction, sDir the position
// of the crossing road in the same list. Both are stations of the input list, even after earlier
// splices have changed the new one. Dir 1 turns to the left of the approach and -1 to the right,
// with y to the left of x.
struct Entry {
    int    Dir;
    double sCross, sDir;
};

/* The new list; capacity n, the number of input points. */
struct Work {
    // m is the number of points in use. The vectors keep their length n, so entries from m on hold
    // leftovers and must not be read as road.
    int n = 0, m = 0;
    std::vector<float> s, x, y, wl, wr;
    // dir is 1 for a point driven in the order of the input list and -1 for one driven against it.
    // isNew is indexed by input point, not by new point.
    std::vector<int32_t> dir, flags, isNew;
    std::vector<char> offsDone;   /* the lane offset of the clean-up was applied */

    void insert(int i, float si, float xi, float yi, float wli, float wri, int di, int fi)
    {
        // With n = 10 and m = 9 the shift ends at index 8, so the old point 8 is overwritten and m
        // stays 9.
        const bool full = m >= n - 1;   /* at capacity the last point is lost */
        const int last = full ? m - 1 : m;
        for (int k = last; k > i; --k) {
            s[k] = s[k - 1]; x[k] = x[k - 1]; y[k] = y[k - 1]; wl[k] = wl[k - 1]; wr[k] = wr[k - 1];
            dir[k] = dir[k - 1]; flags[k] = flags[k - 1]; offsDone[k] = offsDone[k - 1];
        }
        // The new point counts as already offset. cleanUp shifts point i before it inserts in
        // front of it, so the midpoint already takes that shift into account.
        s[i] = si; x[i] = xi; y[i] = yi; wl[i] = wli; wr[i] = wri; dir[i] = di; flags[i] = fi; offsDone[i] = 1;
        if (!full)
            ++m;
        // Indices at or behind i move up with their points. The limit m - 1 catches the index of a
        // point that was pushed off the end.
        for (int32_t& v : isNew)
            if (v >= i)
                v = std::min(v + 1, m - 1);
    }
    void remove(int i)
    {
        for (int k = i; k < m - 1; ++k) {
            s[k] = s[k + 1]; x[k] = x[k + 1]; y[k] = y[k + 1]; wl[k] = wl[k + 1]; wr[k] = wr[k + 1];
            dir[k] = dir[k + 1]; flags[k] = flags[k + 1]; offsDone[k] = offsDone[k + 1];
        }
        --m;
        // m is already reduced here. An index equal to i stays and now names the point that
        // followed; if i was the last point, it falls back to the one before.
        for (int32_t& v : isNew)
            if (v > i || v >= m)
                v = std::max(0, v - 1);
    }
};

double hyp(double dx, double dy)
{
    return std::max(1e-10, std::hypot(dx, dy));
}

/* The joint: v (input list) and j (new list) moved to the nearest points of each other. */
bool junctionPoint(tZORDrvInst* inst, const tZORDrvSDC& c, const Work& w, const Entry& en, int& j, int& v)
{
    auto dPQ = [&](int vi, int ji) { return hyp((double)c.x[vi] - w.x[ji], (double)c.y[vi] - w.y[ji]); };
    // Descends in turn: v walks while it gets closer to point j, then j walks while it gets closer
    // to v. A pass that no longer shortens the distance ends the search with success. Reaching
    // pass 20 is logged and raised as an error. The result is the local minimum next to the start
    // values, so these must already lie near the junction.
    for (int pass = 1; pass <= 20; ++pass) {
        const double d0 = dPQ(v, j);
        if (v + 1 < c.n && dPQ(v + 1, j) < dPQ(v, j)) {
            while (v + 1 < c.n && dPQ(v + 1, j) < dPQ(v, j))
                ++v;
        } else {
            while (v > 0 && dPQ(v - 1, j) < dPQ(v, j))
                --v;
        }
        if (j + 1 < w.m && dPQ(v, j + 1) < dPQ(v, j)) {
            while (j + 1 < w.m && dPQ(v, j + 1) < dPQ(v, j))
                ++j;
        } else {
            while (j > 0 && dPQ(v, j - 1) < dPQ(v, j))
                --j;
        }
        if (!(dPQ(v, j) < d0) && pass < 20)
            return true;
    }
    ZORDrv_Log(401, "Cannot find Junction point (s_Cross = %f, s_Dir = %f .", en.sCross, en.sDir);
    ZORDrv_Log(10, "Function: ZORDrv_JunctionPoint");
    ZORDrv_ErrRaise(inst, 400);
    return false;
}

/* Splices one entry; false when it was skipped. */
bool splice(tZORDrvInst* inst, const tZORDrvSDC& c, Work& w, const Entry& en)
{
    const int n = c.n;
    // The approach is looked up through isNew because an earlier entry may have moved that point;
    // a second turn is thus cut on the road already chosen. v remains an index of the input list,
    // which stays unchanged until all entries are done.
    int j = w.isNew[ZORDrv_BSearch(c.s, n, (float)en.sCross)];
    int v = ZORDrv_BSearch(c.s, n, (float)en.sDir);
    if (!junctionPoint(inst, c, w, en, j, v))
        return false;
    // Point j - 1 becomes the last one of the approach and its station is built on j - 2, while
    // the cut needs the input segment v to v + 1. Returning here leaves the new list untouched.
    if (j <= 2 || j >= w.m || v + 1 >= n)
        return false;
    double cx = 0, cy = 0;
    int g = 0, e = 0;
    ZORDrv_GetCutPoint(inst, w.x.data(), w.y.data(), c.x, c.y, j - 1, v, &cx, &cy, &g, &e);
    // g is 0 while the crossing segment has no sideways change against the approach. Up to ten
    // following segments are tried until one gives a sign.
    for (int t = 1; g == 0 && t <= 10 && v + t + 1 < n; ++t)
        ZORDrv_GetCutPoint(inst, w.x.data(), w.y.data(), c.x, c.y, j - 1, v + t, &cx, &cy, &g, &e);
    // X is the step through the input list: g = 1 means the crossing road leads left with rising
    // index, so Dir = -1 gives X = -1 and the road is followed backwards.
    const int X = g * en.Dir;
    // Picks the first crossing point beyond the cut in the driving direction. If point v lies
    // before the approach line, e is 1: forwards the road starts at v + 1, backwards at v.
    v = X == 1 ? v + e : v - 1 + e;
    v = std::clamp(v, 0, n - 1);

    // The last approach point is moved along its line to one crossing-road width from the cut.
    // With the cut at (0, 0), the point at (-8, 0) and widths 2 + 2 it comes to (-4, 0).
    const double W = (double)c.WidthLeft[v] + c.WidthRight[v];
    double d = hyp(w.x[j - 1] - cx, w.y[j - 1] - cy);
    w.x[j - 1] = (float)(cx + W * (w.x[j - 1] - cx) / d);
    w.y[j - 1] = (float)(cy + W * (w.y[j - 1] - cy) / d);
    w.s[j - 1] = (float)(w.s[j - 2] + std::hypot((double)w.x[j - 1] - w.x[j - 2], (double)w.y[j - 1] - w.y[j - 2]));
    w.wl[j - 1] *= 1.5f;
    w.wr[j - 1] *= 1.5f;
    w.isNew[v] = j - 1;

    // Half the approach width, taken after the widening above: widths 2 + 2 become 3 + 3, so the
    // first point of the crossing road lies 3 from the cut.
    const double h = ((double)w.wl[j - 1] + w.wr[j - 1]) / 2;
    d = hyp(c.x[v] - cx, c.y[v] - cy);
    w.x[j] = (float)(cx + h * (c.x[v] - cx) / d);
    w.y[j] = (float)(cy + h * (c.y[v] - cy) / d);
    w.wl[j] = 1.5f * c.WidthLeft[v];
    w.wr[j] = 1.5f * c.WidthRight[v];
    w.flags[j] = c.PointFlags[v];
    w.s[j] = (float)(w.s[j - 1] + std::hypot((double)w.x[j] - w.x[j - 1], (double)w.y[j] - w.y[j - 1]));
    w.isNew[v] = j;
    w.dir[j] = X;

    int k = j + 1;
    /* Without a direction there is no crossing road to follow: the entry ends at the joint. */
    if (X != 0) {
        // Copies the rest of the crossing road until the input list ends or the capacity is
        // reached; backwards it stops before index 1. The isNew entries written here are what a
        // later entry uses to find its approach.
        for (v += X; 1 < v && v < n && k < n - 1; v += X, ++k) {
            w.x[k] = c.x[v];
            w.y[k] = c.y[v];
            w.wl[k] = c.WidthLeft[v];
            w.wr[k] = c.WidthRight[v];
            w.flags[k] = c.PointFlags[v];
            w.s[k] = (float)(w.s[k - 1] + std::hypot((double)w.x[k] - w.x[k - 1], (double)w.y[k] - w.y[k - 1]));
            w.isNew[v] = k;
            w.dir[k] = X;
        }
    }
    // Whatever followed the junction on the old route is dropped by the shorter length.
    w.m = k;
    return true;
}

void cleanUp(tZORDrvInst* inst, Work& w)
{
    const double coef = inst->JunLaneOffsCoef;
    for (int i = 2; i <= w.m - 2; ++i) {
        if (!w.offsDone[i]) {
            w.offsDone[i] = 1;
            if (w.dir[i] == -1 && std::fabs(coef) - 1 < 0.001) {
                double tx, ty;
                // The tangent points against the drive, that is along the input order. Point i + 1
                // has not been shifted yet, so the difference shows the true road direction. At
                // the end of a reversed stretch the two points before i are used instead, both
                // already past their own shift.
                if (w.dir[i + 1] == -1) {
                    tx = (double)w.x[i] - w.x[i + 1];
                    ty = (double)w.y[i] - w.y[i + 1];
                } else {
                    tx = (double)w.x[i - 2] - w.x[i - 1];
                    ty = (double)w.y[i - 2] - w.y[i - 1];
                }
                const double L = hyp(tx, ty);
                // The shift goes to the left of the input direction for a positive coefficient.
                // For a tangent (10, 0), widths 2 + 2 and coefficient 1, the point (10, 0) moves
                // to (10, 4). Left and right width change places because the road is driven the
                // other way.
                const double o = ((double)w.wl[i] + w.wr[i]) * coef;
                w.x[i] = (float)(w.x[i] - ty / L * o);
                w.y[i] = (float)(w.y[i] + tx / L * o);
                std::swap(w.wl[i], w.wr[i]);
            }
        }
        const double d = std::hypot((double)w.x[i] - w.x[i - 1], (double)w.y[i] - w.y[i - 1]);
        // Long gaps are halved until they fit: 30 gives 15, then 7.5. The offset must come first,
        // since it changes the distance measured here.
        if (d > 11) {
            w.insert(i, (float)(((double)w.s[i - 1] + w.s[i]) / 2), (float)(((double)w.x[i - 1] + w.x[i]) / 2),
                     (float)(((double)w.y[i - 1] + w.y[i]) / 2), (float)(((double)w.wl[i - 1] + w.wl[i]) / 2),
                     (float)(((double)w.wr[i - 1] + w.wr[i]) / 2), w.dir[i - 1], w.flags[i - 1]);
            --i;   /* the inserted point is looked at next */
            continue;
        }
        if (d < 0.5) {
            w.remove(i);
            --i;
            continue;
        }
        // Removes earlier points while the angle exceeds 90 deg. After a removal i names the next
        // point, so the angle is taken on new neighbours and i must be tested against the shrunken
        // list. The count bounds the loop.
        for (int r = 0; r < 100 && i > 2 && i < w.m
                        && std::fabs(ZORDrv_AngleOf3Points(w.x.data(), w.y.data(), i)) > 1.57079628;
             ++r)
            w.remove(i - 1);
    }
}

/* The entries of a request (ReCon.JunDir set). */
void chooseOnRequest(tZORDrvInst* inst, const tZORDrvSDC& c, std::vector<Entry>& out, double& sact, int& sense,
                     double& sAnf)
{
    auto& J = inst->Junction;
    const int req = (int)inst->ReCon.JunDir;
    const float xv = (float)inst->Start.x, yv = (float)inst->Start.y;
    int w = 1;
    float dmin = 1e30f;
    // Starts at 1 so that the segment from w - 1 to w exists for the heading below. Squared
    // distances are enough for finding the minimum.
    for (int i = 1; i < c.n; ++i) {
        const float dx = xv - c.x[i], dy = yv - c.y[i];
        const float d = dx * dx + dy * dy;
        if (d < dmin) {
            dmin = d;
            w = i;
        }
    }
    sact = c.s[w];
    const double psi = std::atan2((double)c.y[w] - c.y[w - 1], (double)c.x[w] - c.x[w - 1]);
    const double yaw = inst->Start.phi;
    // From 170 deg on the magnitudes are compared, because headings near 180 deg may differ in
    // sign alone: yaw 3.1 and psi -3.1 differ by 6.2, yet point almost the same way. Within 45 deg
    // the vehicle drives along the list.
    const bool along = std::fabs(yaw) >= 2.96705964 ? std::fabs(std::fabs(psi) - std::fabs(yaw)) < 0.78539814
                                                     : std::fabs(psi - yaw) < 0.78539814;
    sense = along ? 1 : -1;

    const int nJ = std::min(J.No, (int)ZORDrv_nJunctionMax);
    int imin = 0, imax = 0;
    double smin = 1e30, smax = -1e30;
    for (int k = 0; k < nJ; ++k) {
        if (J.s_in[k] < smin) {
            smin = J.s_in[k];
            imin = k;
        }
        for (double sv : {J.s_in[k], J.s_out[k]})
            if (sv > smax) {
                smax = sv;
                imax = k;
            }
    }
    ZORDrv_Log(100, "ReCon.JunDir: sact %d  %f | s_min %d  %f | s_max %d  %f   \n", sense, sact, imin, smin, imax,
               smax);
    // Mode 1 stands for arriving at s_in and leaving by s_out, mode 2 for the reverse. It is
    // stored with the index so that a later request can rebuild this entry.
    int mode = 0, idx = 0;
    if (sact < smin) {
        out.push_back({req, J.s_in[imin], J.s_out[imin]});
        idx = imin;
        mode = 1;
        sAnf = c.s[0];
    } else if (sact > smax) {
        // Behind the last junction nothing is left to choose. The entry list stays empty, and the
        // caller then leaves the points as they are.
        inst->JunIdx = 0;
        inst->JunMode = 0;
        return;
    } else {
        /* nearest s_in and s_out behind (b) and ahead (a) */
        auto nearest = [&](const double* sv, bool ahead) {
            int best = -1;
            for (int k = 0; k < nJ; ++k) {
                const double dd = sv[k] - sact;
                if ((ahead ? dd > 0 : dd < 0) && (best < 0 || std::fabs(dd) < std::fabs(sv[best] - sact)))
                    best = k;
            }
            return best;
        };
        const int iInB = nearest(J.s_in, false), iOutB = nearest(J.s_out, false);
        const int iInA = nearest(J.s_in, true), iOutA = nearest(J.s_out, true);
        auto sIn = [&](int k) { return k >= 0 ? J.s_in[k] : 0.0; };
        auto sOut = [&](int k) { return k >= 0 ? J.s_out[k] : 0.0; };
        for (int rep = 0; rep < 2; ++rep)
            ZORDrv_Log(100, "ReCon.JunDir %d  %f |  %d  %f |  %d  %f |  %d  %f |  %d  %f  \n", sense, sact, iInB,
                       sIn(iInB), iOutB, sOut(iOutB), iInA, sIn(iInA), iOutA, sOut(iOutA));
        if (sense == 1) {
            // Driving along the list, the nearer of the two stations ahead is the one reached
            // first; reaching s_out first means turning onto the road at s_in.
            const bool outFirst = iOutA >= 0 && (iInA < 0 || J.s_out[iOutA] < J.s_in[iInA]);
            if (outFirst) {
                idx = iOutA;
                mode = 2;
                out.push_back({req, J.s_out[idx], J.s_in[idx]});
            } else if (iInA >= 0) {
                idx = iInA;
                mode = 1;
                out.push_back({req, J.s_in[idx], J.s_out[idx]});
            } else {
                idx = 0;
                mode = 0;
                out.push_back({req, J.s_out[0], J.s_in[0]});
            }
            sAnf = c.s[0];
            // The start is set back to the first point more than 20 behind w - 2. From 150 that is
            // the first one below 130; without such a point it stays at the list's begin.
            const int w2 = std::max(0, w - 2);
            for (int i = w2; i >= 0; --i)
                if ((double)c.s[w2] - c.s[i] > 20) {
                    sAnf = c.s[i];
                    break;
                }
        } else {
            // The stored turn goes in first, so the splices replay the road taken before and apply
            // the new turn to the result.
            if (inst->JunIdx != -99 && inst->JunIdx >= 0 && inst->JunIdx < nJ) {
                const int k = inst->JunIdx;
                if (inst->JunMode == 1)
                    out.push_back({inst->JunDirStored, J.s_in[k], J.s_out[k]});
                else
                    out.push_back({inst->JunDirStored, J.s_out[k], J.s_in[k]});
            }
            // Against the list the next junction is the one with the largest station below sact,
            // hence the comparison is the other way round.
            const bool inBehindFirst = iInB >= 0 && (iOutB < 0 || J.s_in[iInB] > J.s_out[iOutB]);
            if (iInB >= 0 && iInA >= 0 && iInB == iInA + 1) {
                idx = iInB;
                mode = 1;
                out.push_back({req, J.s_in[idx], J.s_out[idx]});
            } else if (inBehindFirst) {
                idx = iInB;
                mode = 1;
                out.push_back({req, J.s_in[idx], J.s_out[idx]});
            } else if (iOutB >= 0) {
                idx = iOutB;
                mode = 2;
                out.push_back({req, J.s_out[idx], J.s_in[idx]});
            } else {
                idx = 0;
                mode = 0;
                out.push_back({req, J.s_out[0], J.s_in[0]});
            }
            // Refers to the first entry, which is the stored turn if one was added. With its
            // sCross at 1500 the start is 1400.
            sAnf = out.front().sCross - 100;
        }
    }
    inst->JunIdx = idx;
    inst->JunMode = mode;
    inst->JunDirStored = sense == -1 ? -req : req;
}

/* The profile's entries at the s of the new points made from their intervals, each kept at its
 * distance from the interval's point. */
void remapProfile(const tZORDrvSDC& c, const Work& w, tZORDrvSList& l)
{
    for (int e = 0; e < l.n; ++e) {
        // If the input point at 500 now lies at 320, an entry at 503 moves to 323. The clamp
        // covers points whose new index lies beyond the final list.
        const int i = ZORDrv_BSearch(c.s, c.n, l.s[e]);
        const int k = std::clamp((int)w.isNew[i], 0, w.m - 1);
        l.s[e] = (float)((double)w.s[k] + std::max(0.0, (double)l.s[e] - c.s[i]));
    }
}

void cutProfile(tZORDrvSList& l, double sigma)
{
    int k = 0;
    for (int e = 0; e < l.n; ++e)
        if ((double)l.s[e] >= sigma) {
            // Packing in place works because k never runs ahead of e. With sigma 1403, an entry at
            // 1410 becomes 7.
            l.s[k] = (float)((double)l.s[e] - sigma);
            l.v[k] = l.v[e];
            ++k;
        }
    if (k == l.n)
        return;
    if (k == 0) {
        freeList(l);
        return;
    }
    // l.n changes after both calls, since each is handed the old length.
    resizeN(l.s, l.n, k);
    resizeN(l.v, l.n, k);
    l.n = k;
}

} // namespace

void zordrv_sdc::junction(Build& b)
{
    tZORDrvInst* inst = b.inst;
    tZORDrvSDC& c = b.c;
    auto& J = inst->Junction;
    if (J.No <= 0 || c.n < 2)
        return;
    std::vector<Entry> entries;
    double sact = 0, sAnf = c.s[0];
    int sense = 1;
    if ((int)inst->ReCon.JunDir == 0) {
        const int nJ = std::min(J.No, (int)ZORDrv_nJunctionMax);
        // Without a request each junction brings its own direction, and 0 leaves that junction
        // unchanged.
        for (int k = 0; k < nJ; ++k)
            if (J.Dir[k] != 0)
                entries.push_back({J.Dir[k], J.s_in[k], J.s_out[k]});
    } else {
        chooseOnRequest(inst, c, entries, sact, sense, sAnf);
    }
    if (entries.empty())
        return;
    for (size_t k = 0; k < entries.size(); ++k)
        ZORDrv_Log(100, "ReCon.JunDir sact=%f lo=%d   dir=%d  Dir=%d s_Cross=%f s_Dir=%f s_anf=%f\n", sact, (int)k,
                   sense, entries[k].Dir, entries[k].sCross, entries[k].sDir, sAnf);
    inst->Start.s = sAnf;
    b.lap = J.LapDriving;

    const int n = c.n;
    Work w;
    w.n = n;
    w.m = n;
    w.s.assign(c.s, c.s + n);
    w.x.assign(c.x, c.x + n);
    w.y.assign(c.y, c.y + n);
    w.wl.assign(c.WidthLeft, c.WidthLeft + n);
    w.wr.assign(c.WidthRight, c.WidthRight + n);
    w.flags.assign(c.PointFlags, c.PointFlags + n);
    w.dir.assign(n, 1);
    w.offsDone.assign(n, 0);
    w.isNew.resize(n);
    for (int i = 0; i < n; ++i)
        w.isNew[i] = i;

    // Stays 0 when no entry could be spliced, so the input points are then kept.
    int m = 0;
    for (const Entry& en : entries)
        if (splice(inst, c, w, en))
            m = w.m;
    if (m < 4)
        return;
    w.m = m;
    cleanUp(inst, w);
    // The clean-up loop ends before the last point, so that one has been neither shifted nor
    // checked and is dropped.
    --w.m;
    if (w.m <= 2)
        return;

    // Must run before the points are resized and overwritten, because the lookup searches the
    // input stations.
    for (tZORDrvSList* l : {&c.ZPos, &c.LatInc, &c.ExtVel})
        remapProfile(c, w, *l);
    int first = 0;
    double sigma = 0;
    // The start of the route is cut off for a start beyond 1000 alone. The first point at or after
    // sAnf becomes station 0, and the profiles are shifted by the same sigma to stay aligned.
    if (sAnf > 1000) {
        while (first < w.m && (double)w.s[first] < sAnf)
            ++first;
        if (first > 0 && first < w.m)
            sigma = w.s[first];
        else
            first = 0;
        for (tZORDrvSList* l : {&c.ZPos, &c.LatInc, &c.ExtVel})
            cutProfile(*l, sigma);
    }
    const int nn = w.m - first;
    if (!resizePoints(c, nn)) {
        report(inst, 401, 401, "ZORDrv_Junction", "Cannot allocate r->s_new (I).");
        return;
    }
    for (int i = 0; i < nn; ++i) {
        const int k = first + i;
        c.s[i] = (float)((double)w.s[k] - sigma);
        c.x[i] = w.x[k];
        c.y[i] = w.y[k];
        c.WidthLeft[i] = w.wl[k];
        c.WidthRight[i] = w.wr[k];
        // The input weights are not carried over; all points get the same value.
        c.Weight[i] = 0.01f;
        c.PointFlags[i] = w.flags[k];
    }
    c.sMax = c.s[nn - 1];
}

void ZORDrv_Junction(tZORDrvInst* inst)
{
    Build b{inst, inst->SDC, inst->LapDriving, inst->GenSDC_StartIdx, false};
    junction(b);
}

// Intersects the two lines, not the segments, so the cut may lie outside both. g tells to which
// side of A the segment of B leads, 1 for left. e is 0 if B's first point is already on that side,
// else 1. If both segments have no length it returns 1 and leaves the outputs untouched.
int ZORDrv_GetCutPoint(tZORDrvInst* inst, const float* ax, const float* ay, const float* bx, const float* by, int ia,
                       int ib, double* cx, double* cy, int* g, int* e)
{
    const double Ax = ax[ia], Ay = ay[ia];
    const double vx = (double)ax[ia + 1] - Ax, vy = (double)ay[ia + 1] - Ay;
    const double la = std::hypot(vx, vy);
    const double lb = std::hypot((double)bx[ib + 1] - bx[ib], (double)by[ib + 1] - by[ib]);
    if (std::max(la, lb) < 1e-10) {
        report(inst, 400, 400, "ZORDrv_GetCutPoint", "Identical points.");
        return 1;
    }
    /* A point for A has no direction; measured along x then, so that the cut stays finite. */
    const double ux = la > 0 ? vx / la : 1.0, uy = la > 0 ? vy / la : 0.0;
    auto along = [&](int i) { return ((double)bx[i] - Ax) * ux + ((double)by[i] - Ay) * uy; };
    auto lat = [&](int i) { return ux * ((double)by[i] - Ay) - uy * ((double)bx[i] - Ax); };
    // B in the frame of A: r and o are the forward and sideways position of its first point, t and
    // u the changes to the second.
    const double r = along(ib), t = along(ib + 1) - r, o = lat(ib), u = lat(ib + 1) - o;
    if (std::fabs(t) < 1e-10) {
        *cx = Ax + r * ux;
        *cy = Ay + r * uy;
    } else if (std::fabs(u / t) < 1e-10) {
        *cx = (Ax + ax[ia + 1]) / 2;
        *cy = (Ay + ay[ia + 1]) / 2;
    } else {
        // For B from (2, -1) to (4, 1) and A along x from the origin, r = 2, o = -1 and u / t = 1,
        // so tau = 3 and the cut is (3, 0). The cases above keep the divisors from being zero.
        const double tau = -(o - r * (u / t)) / (u / t);
        *cx = Ax + tau * ux;
        *cy = Ay + tau * uy;
    }
    *g = u > 0 ? 1 : (u < 0 ? -1 : 0);
    *e = (u > 0 && o > 0) || (u < 0 && o < 0) ? 0 : 1;
    return 0;
}
