/* Track lists: building the plan-view course of barriers and markings and its queries. */
#include "road/geometry/roadTrack.h"

#include "road/core/RoadPSpline.h"
#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadEval.h"
#include "road/eval/roadPath.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "numerics/Vec3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Shared tolerance: it absorbs rounding when positions are compared, marks vectors too short to
// normalise, and decides when an evaluation position counts as zero.
constexpr double Eps = 1e-9;

// Gives null for an unknown id and for entries of other types, so callers may cast Record to
// tRoadLineObj once the result is not null.
tRoadObj* lineEntry(tRoad* road, int objId)
{
    tRoadObj* e = roadObjEntry(road, objId);
    return e != nullptr && (e->Type == OT_TrfBarrier || e->Type == OT_RoadMarking) ? e : nullptr;
}

bool isBarrier(const tRoadObj* e) { return e->Type == OT_TrfBarrier; }

// Barriers and markings keep their mode in different members, B and M, so the entry type must be
// tested before either is read.
int objMode(const tRoadObj* e, const tRoadLineObj* o) { return isBarrier(e) ? o->B.mode : o->M.mode; }

void widen(tRoadTrackList* tl, double x, double y)
{
    if (x < tl->xMin)
        tl->xMin = x;
    else if (x > tl->xMax)
        tl->xMax = x;
    if (y < tl->yMin)
        tl->yMin = y;
    else if (y > tl->yMax)
        tl->yMax = y;
}

// Pointer and count are reset together, which lets knotsFor reuse the element and makes a second
// call harmless.
void freeKnots(tRoadTrackElem* e)
{
    free(e->knot);
    e->knot = nullptr;
    e->nKnot = 0;
}

/* Element array of at least n entries, new ones zeroed; false without memory. */
bool reserveElems(tRoadTrackList* tl, int n)
{
    if (n <= tl->nElemCap)
        return true;
    // New slots must be zeroed because knotsFor and freeKnots read the knot pointer of slots that
    // were not filled yet. On failure the array and its capacity stay as they were.
    void* p = roadReallocZero(tl->elem, tl->nElemCap, n, static_cast<int>(sizeof(tRoadTrackElem)));
    if (p == nullptr)
        return false;
    tl->elem = static_cast<tRoadTrackElem*>(p);
    tl->nElemCap = n;
    return true;
}

/* Drops the elements beyond n and shrinks the array to n (released at 0). */
void trimElems(tRoadTrackList* tl, int n)
{
    // Runs to the capacity and not to nElem, since slots past nElem can still own knots from an
    // earlier, longer build.
    for (int i = n; i < tl->nElemCap; ++i)
        freeKnots(&tl->elem[i]);
    if (n == 0) {
        free(tl->elem);
        tl->elem = nullptr;
        tl->nElemCap = 0;
        return;
    }
    if (n < tl->nElemCap) {
        void* p = roadRealloc(tl->elem, n, static_cast<int>(sizeof(tRoadTrackElem)));
        // A failed shrink is no error: the larger array stays valid and nElemCap keeps its true
        // size.
        if (p != nullptr) {
            tl->elem = static_cast<tRoadTrackElem*>(p);
            tl->nElemCap = n;
        }
    }
}

// Sizes the knot array to exactly n entries. A buffer with the right count is kept with its old
// contents, so the caller has to write every knot. If memory runs out, the old array stays
// attached to the element.
bool knotsFor(tRoadTrackElem* e, int n)
{
    if (e->knot != nullptr && e->nKnot == n)
        return true;
    void* p = roadRealloc(e->knot, n, static_cast<int>(sizeof(tRoadTrackKnot)));
    if (p == nullptr)
        return false;
    e->knot = static_cast<tRoadTrackKnot*>(p);
    e->nKnot = n;
    return true;
}

// Height on the link at (s, t). Without a link, or when the calculation fails, the caller's
// fallback is returned, so the result is always usable as a start height.
double zAt(const tRoadLink* link, double s, double t, double fallback)
{
    double z = fallback;
    if (link == nullptr || roadLinkCalcZ(link, s, t, &z, nullptr, nullptr) != 0)
        return fallback;
    return z;
}

/* One element from sampled points; -1 fit failure, -4 no memory. */
int appendFitted(tRoadTrackList* tl, const std::vector<double>& pts, double s0, double s1,
                 double zStart, int type, const double* d0, const double* d1)
{
    // pts holds x and y alternately, so two values make one point; the cast below presents the
    // same memory as rows of two.
    const int n = static_cast<int>(pts.size() / 2);
    tRoadPSpline* sp = roadPSplineFit(n, reinterpret_cast<const double(*)[2]>(pts.data()), type, 0,
                                      nullptr, d0, d1);
    if (sp == nullptr)
        return -1;
    // Capacity doubles from a minimum of four: 0 becomes 4, then 8, then 16. The fitted spline is
    // owned here and must be deleted on each way out.
    if (tl->nElem >= tl->nElemCap && !reserveElems(tl, std::max(4, 2 * tl->nElemCap))) {
        roadPSplineDelete(&sp);
        return -4;
    }
    tRoadTrackElem* e = &tl->elem[tl->nElem];
    e->s0 = s0;
    e->s1 = s1;
    // The offset is the track length before this element. The list length may therefore grow only
    // after the element's own length is known.
    e->offset = tl->length;
    e->kind = 1;
    e->zStart = zStart;
    const int rc = roadTrackElemFromSpline(sp, e);
    roadPSplineDelete(&sp);
    // The list has not advanced yet at this point, so a failed element stays outside nElem. Its
    // slot is cleaned up by a later trimElems or by roadTrackListFree.
    if (rc != 0)
        return rc == -4 ? -4 : -1;
    for (int i = 0; i < n; ++i)
        widen(tl, pts[2 * i], pts[2 * i + 1]);
    tl->length += e->length;
    ++tl->nElem;
    return 0;
}

/* LK_Offset on a link: one element per lane-border interval the object covers. */
int buildOffsetLink(tRoad* road, tRoadTrackList* tl, const tRoadRefLine* rl, int objId,
                    const tRoadLineObj* o, double sA, double sB, double step)
{
    const tRoadLink* link = rl->Link;
    if (tl->elem == nullptr && !reserveElems(tl, 4))
        return -4;
    // Only the counters are reset. The old elements and their knot arrays stay allocated so that a
    // rebuild can reuse them.
    tl->nElem = 0;
    tl->length = 0;
    // Height fallback for the first element; afterwards each element falls back on the start
    // height of the one before it.
    double zPrev = o->EndXYZ[0][2];
    bool first = true, done = false;
    std::vector<double> pts;
    int rc = 0;
    for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr && !done && rc == 0;
         ls = ls->Next) {
        const tRoadNodeList& nl = ls->BorderRecs;
        for (int i = 0; i + 1 < nl.Count && !done; ++i) {
            // Border records store s relative to their lane section, so the section start is added
            // to get link coordinates.
            const double a = ls->s0 + nl.Items[i]->s;
            const double b = ls->s0 + nl.Items[i + 1]->s;
            double p0;
            // Until the object's start is reached, intervals ending at or before sA are skipped.
            // With borders at 0, 10 and 30 and a range of 12 to 25, the interval 0 to 10 is passed
            // over and the next one yields a single element from 12 to 25.
            if (first) {
                if (b <= sA + Eps)
                    continue;
                p0 = sA;
            } else {
                // Start and end are moved 1e-7 inside the interval, so that samples at a border
                // are taken from this interval and not from its neighbour.
                p0 = a + 1e-7;
                if (p0 > sB + Eps)
                    break;
            }
            first = false;
            double p1;
            // The object ends inside this interval, so the element stops at sB and done ends both
            // loops.
            if (sB < b - Eps) {
                p1 = sB;
                done = true;
            } else {
                p1 = b - 1e-7;
            }
            const double L = p1 - p0;
            // Pieces of up to about 0.001 in length produce no element. The first flag is already
            // cleared, so the next interval still starts at its own border.
            if (std::fabs(L - 0.001) <= Eps || L < 0.000999999)
                continue;
            // Short pieces get three samples, longer ones at least five. A length of 20 with step
            // 0.5 gives 40 points, which are 20/39 or about 0.513 apart, because n counts points
            // and not gaps.
            const int n = L < 0.5 ? 3 : std::max(5, static_cast<int>(L / step));
            const double ds = L / (n - 1);
            pts.clear();
            double zStart = zPrev;
            for (int k = 0; k < n; ++k) {
                double s = p0 + k * ds;
                // Accumulated rounding must not carry the last sample beyond p1.
                if (k == n - 1 || s > p1 - Eps)
                    s = std::min(s, p1);
                const double t = roadTrackLatPos(road, rl, s, objId, o);
                double xy[2];
                // A sample without coordinates is left out and the fit uses the remaining points.
                if (roadRefLineCalcXY(road, rl, s, t, xy, nullptr, 0) != 0)
                    continue;
                // Only the first sample sets the start height, which RoadEvalTrack later uses as
                // height hint at the beginning of the element.
                if (k == 0)
                    zStart = zAt(link, s, t, zPrev);
                pts.push_back(xy[0]);
                pts.push_back(xy[1]);
            }
            zPrev = zStart;
            rc = appendFitted(tl, pts, p0, p1, zStart, 0, nullptr, nullptr);
        }
    }
    if (rc != 0)
        return rc;
    trimElems(tl, tl->nElem);
    // Success is 1 here and in buildOffsetJunction, but 0 in the polyline and spline builders, so
    // callers should test for a negative result.
    return tl->nElem == 0 ? -4 : 1;
}

/* LK_Offset on a junction's reference line: one element with given end directions. */
int buildOffsetJunction(tRoad* road, tRoadTrackList* tl, const tRoadRefLine* rl, int objId,
                        const tRoadLineObj* o, double sA, double sB, double step)
{
    tl->nElem = 0;
    tl->length = 0;
    if (!reserveElems(tl, 1))
        return -4;
    // Together with the reservation above this leaves exactly one slot, which appendFitted fills
    // without growing the array.
    trimElems(tl, 1);
    const int n = std::max(5, static_cast<int>((sB - sA) / step));
    const double ds = (sB - sA) / (n - 1);
    std::vector<double> pts;
    double d0[2] = {-1, 0}, d1[2] = {1, 0};
    for (int k = 0; k < n; ++k) {
        // The last sample uses sB itself, so rounding in sA + k * ds cannot shift the end of the
        // track.
        const double s = k == n - 1 ? sB : sA + k * ds;
        const double t = roadTrackLatPos(road, rl, s, objId, o);
        double xy[2], dir[2];
        if (roadRefLineCalcXY(road, rl, s, t, xy, dir, 0) != 0)
            continue;
        // The reference line's directions at both ends are handed to the fit as end directions;
        // the presets stay in force only if that end sample fails.
        if (k == 0)
            d0[0] = dir[0], d0[1] = dir[1];
        if (k == n - 1)
            d1[0] = dir[0], d1[1] = dir[1];
        pts.push_back(xy[0]);
        pts.push_back(xy[1]);
    }
    const int rc = appendFitted(tl, pts, sA, sB, o->EndXYZ[0][2], 2, d0, d1);
    return rc != 0 ? rc : 1;
}

// Turns n vertices into n - 1 straight elements. It reads the marking member M, which is valid
// because roadTrackListCreate turns away barriers and markings with fewer than two points in this
// mode.
int buildPolyline(tRoad* road, tRoadTrackList* tl, const tRoadRefLine* rl, const tRoadLineObj* o,
                  double sA, double sB)
{
    const int n = o->M.nPoints;
    std::vector<double> xy(2 * static_cast<size_t>(std::max(n, 0)));
    // All vertices are converted before the list is touched, so a failure here leaves an existing
    // track unchanged.
    for (int i = 0; i < n; ++i)
        if (o->Abs == nullptr || roadRefLineCalcXY(road, rl, o->Abs[i][0], o->Abs[i][1],
                                                   &xy[2 * i], nullptr, 0) != 0)
            return -1;
    tl->nElem = 0;
    tl->length = 0;
    if (!reserveElems(tl, n - 1))
        return -4;
    trimElems(tl, n - 1);
    for (int i = 0; i + 1 < n; ++i) {
        tRoadTrackElem* e = &tl->elem[i];
        const double x0 = xy[2 * i], y0 = xy[2 * i + 1], x1 = xy[2 * i + 2], y1 = xy[2 * i + 3];
        const double L = std::hypot(x1 - x0, y1 - y0);
        if (!knotsFor(e, 2))
            return -4;
        // Each segment carries the object's whole s range, not its own share. Element lengths
        // along the reference line are therefore meaningless here, and the public queries refuse
        // them for this mode.
        e->s0 = sA;
        e->s1 = sB;
        e->zStart = o->EndXYZ[0][2];
        e->offset = tl->length;
        e->length = L;
        e->kind = 1;
        // A unit direction makes the parameter equal to the distance along the segment. Coinciding
        // vertices get a zero direction, which avoids a division by zero.
        const double ux = L > 0 ? (x1 - x0) / L : 0, uy = L > 0 ? (y1 - y0) / L : 0;
        // A segment from (0, 0) to (3, 4) has L = 5 and direction (0.6, 0.8), so u = 5 evaluates
        // to (3, 4). The second knot only closes the interval and holds the end point.
        e->knot[0] = {0, L, {x0, ux, 0, 0}, {y0, uy, 0, 0}};
        e->knot[1] = {L, 0, {x1, 0, 0, 0}, {y1, 0, 0, 0}};
        widen(tl, x0, y0);
        tl->length += L;
        ++tl->nElem;
    }
    return 0;
}

int buildSpline(tRoadTrackList* tl, const tRoadRefLine* rl, const tRoadLineObj* o, double sA,
                double sB, double step)
{
    // Resampling comes before the reset, so a missing curve or a failed resample leaves the
    // previous track intact.
    tRoadPSpline* sp = o->Curve != nullptr ? roadRefLineResamplePoints(rl, o->Curve, step, 0)
                                           : nullptr;
    if (sp == nullptr)
        return -1;
    tl->nElem = 0;
    tl->length = 0;
    if (!reserveElems(tl, 1)) {
        roadPSplineDelete(&sp);
        return -4;
    }
    trimElems(tl, 1);
    tRoadTrackElem* e = &tl->elem[0];
    e->s0 = sA;
    e->s1 = sB;
    e->zStart = o->EndXYZ[0][2];
    e->offset = 0;
    e->kind = 1;
    const int rc = roadTrackElemFromSpline(sp, e);
    roadPSplineDelete(&sp);
    // nElem is still 0 here, so a failed conversion leaves an empty list and not a half-filled
    // element.
    if (rc != 0)
        return rc;
    for (int i = 0; i < e->nKnot; ++i)
        widen(tl, e->knot[i].cx[0], e->knot[i].cy[0]);
    tl->nElem = 1;
    tl->length = e->length;
    return 0;
}

/* Knot interval of u in elem, -1 when none. */
int knotFind(const tRoadTrackElem* e, double u)
{
    // n knots bound n - 1 intervals, so n - 2 is the highest valid result. Positions more than Eps
    // outside the element are rejected.
    const int n = e->nKnot;
    if (e->knot == nullptr || n <= 0 || u < -Eps || u > e->knot[n - 1].u + Eps)
        return -1;
    if (n < 2)
        return -1;
    // Positions this close below a knot belong to the interval that starts there. With knots at 0,
    // 5 and 10, u = 4.9999999 gives interval 1, and the local parameter becomes slightly negative.
    constexpr double Tol = 2.01e-7;
    if (std::fabs(u - e->knot[0].u) <= Tol)
        return 0;
    if (std::fabs(u - e->knot[n - 1].u) <= Tol)
        return n - 2;
    int lo = 0, hi = n - 2;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (u < e->knot[mid].u - Tol)
            hi = mid - 1;
        else if (u >= e->knot[mid + 1].u - Tol)
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

// Succeeds only if the object's direct parent is a reference line with a record; otherwise rl is
// left unwritten.
int refLineOfObj(tRoad* road, const tRoadObj* e, tRoadRefLine** rl)
{
    const tRoadObj* p = e != nullptr ? e->Parent : nullptr;
    if (p == nullptr || p->Type != OT_RefLine || p->Record == nullptr)
        return -1;
    (void)road;
    *rl = static_cast<tRoadRefLine*>(p->Record);
    return 0;
}

// Vectors shorter than Eps are left unchanged, so a degenerate direction does not get blown up by
// the division.
void normalise(double v[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l >= Eps) {
        v[0] /= l;
        v[1] /= l;
        v[2] /= l;
    }
}

using vec3::cross;

} // namespace

tRoadLineObj* roadTrackLineObj(tRoad* road, int objId, int* type)
{
    tRoadObj* e = road != nullptr ? lineEntry(road, objId) : nullptr;
    // The type is written even on failure, as -1, so the caller never reads an old value.
    if (type != nullptr)
        *type = e != nullptr ? e->Type : -1;
    return e != nullptr ? static_cast<tRoadLineObj*>(e->Record) : nullptr;
}

tRoadRefLine* roadTrackRefLine(tRoad* road, int objId)
{
    tRoadRefLine* rl = nullptr;
    return refLineOfObj(road, lineEntry(road, objId), &rl) == 0 ? rl : nullptr;
}

// Lateral position of the object at s, computed as its own offset plus a base taken from a lane,
// an edge, the centre line or a connection path. When obj is passed in, rl must not be null,
// because it is then read without a test.
double roadTrackLatPos(tRoad* road, const tRoadRefLine* rl, double s, int objId,
                       const tRoadLineObj* obj)
{
    if (obj == nullptr) {
        obj = roadTrackLineObj(road, objId, nullptr);
        if (obj == nullptr || rl == nullptr)
            return 0;
    }
    const tRoadObj* e = roadObjEntry(road, objId);
    const bool barrier = e != nullptr ? isBarrier(e) : obj->H.Type == OT_TrfBarrier;
    const double tOff = barrier ? obj->B.t : obj->M.t;
    const int latRef = barrier ? obj->B.tRef : obj->M.tRef;
    const tRoadObj* dep = roadObjEntry(road, obj->H.DependsOn);
    if (rl->Link == nullptr) {
        // Without a link only a connection path supplies a width, and the sign of the reference
        // picks its side. Width 4 and offset 0.5 give -1.5, 0.5 or 2.5 for a negative, zero or
        // positive reference.
        if (dep != nullptr && dep->Type == OT_ConPath) {
            const double w = roadPathGetWidth(road, dep->Id, s);
            return latRef < 0 ? tOff - w / 2 : latRef > 0 ? tOff + w / 2 : tOff;
        }
        return tOff;
    }
    const tRoadLink* link = rl->Link;
    double w = 0, tl = 0;
    int code = latRef;
    // A lane the object depends on replaces the stored reference as the base. Lane index 3 becomes
    // code 5 on side 0 and -5 on the other side; the branches below turn both back into index 3.
    if (dep != nullptr && dep->Type == OT_Lane) {
        const auto* lane = static_cast<const tRoadLane*>(dep->Record);
        code = lane->Side == 0 ? lane->Idx + 2 : -(lane->Idx + 2);
    }
    int rc = 0;
    // This code means no base at all: the width and base stay 0 and the result is the plain
    // offset.
    if (code == 100) {
    } else if (code == 0) {
        rc = roadLinkGetCenterLineOffset(link, s, &tl, nullptr);
    } else if (code == 1 || code == -1) {
        rc = roadLinkGetEdgeT(link, s, code == 1 ? 0 : 1, &tl, nullptr);
    } else if (code >= 2 && code <= 31) {
        rc = roadLinkGetLaneWidthCentre(link, s, 0, code - 2, &w, &tl);
    } else if (code <= -2 && code >= -31) {
        rc = roadLinkGetLaneWidthCentre(link, s, 1, -code - 2, &w, &tl);
    } else {
        rc = -1;
    }
    // A failed lookup or an unknown code yields 0 and drops the object's own offset as well.
    if (rc != 0)
        return 0;
    // With a lane dependency the original reference still chooses within the lane: its lower
    // border, its centre or its upper border.
    if (dep != nullptr && dep->Type == OT_Lane)
        return tOff + tl + (latRef < 0 ? -w / 2 : latRef > 0 ? w / 2 : 0.0);
    // Here w is non-zero only for lane codes, and half of it leads to the lane's outer border.
    // Reference 3, offset 0.2, lane centre 5.25 and width 3.5 give 0.2 + 5.25 + 1.75 = 7.2.
    return latRef < 0 ? tOff + tl - w / 2 : tOff + tl + w / 2;
}

// Copies a spline into the element's knots, one cubic per interval, and sets the length. The
// spline stays the caller's. With fewer than two points the element loses its knots, so later
// evaluation fails cleanly.
int roadTrackElemFromSpline(const tRoadPSpline* sp, tRoadTrackElem* e)
{
    const int n = sp != nullptr ? sp->count : 0;
    if (n < 2) {
        freeKnots(e);
        return -1;
    }
    if (!knotsFor(e, n))
        return -4;
    for (int i = 0; i + 1 < n; ++i) {
        tRoadTrackKnot& k = e->knot[i];
        k.u = sp->s[i];
        k.du = sp->s[i + 1] - sp->s[i];
        std::memcpy(k.cx, sp->x[i], sizeof k.cx);
        std::memcpy(k.cy, sp->y[i], sizeof k.cy);
    }
    // The last knot starts no interval, so its point and first derivative come from evaluating the
    // final cubic at its full width v. The higher coefficients stay zero.
    const double* x = sp->x[n - 2];
    const double* y = sp->y[n - 2];
    const double v = sp->s[n - 1] - sp->s[n - 2];
    tRoadTrackKnot& last = e->knot[n - 1];
    last = {};
    last.u = sp->s[n - 1];
    last.cx[0] = ((x[3] * v + x[2]) * v + x[1]) * v + x[0];
    last.cy[0] = ((y[3] * v + y[2]) * v + y[1]) * v + y[0];
    last.cx[1] = (3 * x[3] * v + 2 * x[2]) * v + x[1];
    last.cy[1] = (3 * y[3] * v + 2 * y[2]) * v + y[1];
    e->length = sp->s[n - 1];
    return 0;
}

int roadTrackElemEvalXY(const tRoadTrackElem* e, double u, double xy[2], double tangent[2],
                        double* curv)
{
    if (e == nullptr)
        return -1;
    const int i = knotFind(e, u);
    if (i < 0)
        return -1;
    const tRoadTrackKnot& k = e->knot[i];
    // The coefficients are relative to the start of their interval, so u must be shifted before
    // the polynomials are evaluated.
    const double v = u - k.u;
    const double* a = k.cx;
    const double* b = k.cy;
    xy[0] = ((a[3] * v + a[2]) * v + a[1]) * v + a[0];
    xy[1] = ((b[3] * v + b[2]) * v + b[1]) * v + b[0];
    const double dx = (3 * a[3] * v + 2 * a[2]) * v + a[1];
    const double dy = (3 * b[3] * v + 2 * b[2]) * v + b[1];
    const double l = std::hypot(dx, dy);
    if (tangent != nullptr) {
        // Where the derivative vanishes there is no direction; tangent and curvature are then
        // reported as zero.
        tangent[0] = l > 0 ? dx / l : 0;
        tangent[1] = l > 0 ? dy / l : 0;
    }
    if (curv != nullptr) {
        // Signed curvature from first and second derivatives, positive where the course bends to
        // the left in the direction of growing u.
        const double ddx = 6 * a[3] * v + 2 * a[2], ddy = 6 * b[3] * v + 2 * b[2];
        *curv = l > 0 ? (dx * ddy - dy * ddx) / (l * l * l) : 0;
    }
    return 0;
}

int roadTrackElemEval(tRoadEvalHandle* h, const tRoadTrackElem* e, double u, double out[3],
                      double normal[3], double tangent[3], double lateral[3], double* curv)
{
    double xy[2], tan[2], c = 0;
    if (roadTrackElemEvalXY(e, u, xy, tan, &c) != 0)
        return -1;
    // On entry out[2] serves as the height hint for the surface query, so the caller must set it
    // beforehand. It is overwritten only after both evaluations succeeded.
    const double p[3] = {xy[0], xy[1], out[2]};
    tRoadGeoEvalOut geo;
    if (RoadGeoEval(h, nullptr, p, &geo) != 0)
        return -1;
    out[0] = geo.x;
    out[1] = geo.y;
    out[2] = geo.z;
    if (curv != nullptr)
        *curv = c;
    // The three vectors are delivered together or not at all.
    if (normal != nullptr && tangent != nullptr && lateral != nullptr) {
        std::memcpy(normal, geo.Normal, 3 * sizeof(double));
        const double t3[3] = {tan[0], tan[1], 0};
        // The plan-view tangent has no slope, so the second cross product tilts it into the
        // surface. With normal (0, 0, 1) and tangent (1, 0, 0), lateral is (0, 1, 0) and the
        // tangent comes back as (1, 0, 0).
        cross(normal, t3, lateral);
        normalise(lateral);
        cross(lateral, normal, tangent);
        normalise(tangent);
    }
    return 0;
}

double roadTrackListGetLengths(const tRoadTrackList* tl, int refLine, int* count,
                               double** lengths)
{
    if (tl == nullptr)
        return 0;
    if (count != nullptr)
        *count = tl->nElem;
    // At least one entry is requested, so an empty list does not depend on how a zero-sized
    // allocation behaves.
    auto* arr = static_cast<double*>(roadCalloc(std::max(tl->nElem, 1), sizeof(double)));
    // Ownership passes to the caller, who must free the array. If the allocation failed the caller
    // receives null and the total is 0.
    if (lengths != nullptr)
        *lengths = arr;
    if (arr == nullptr)
        return 0;
    double total = 0;
    for (int i = 0; i < tl->nElem; ++i) {
        // Along the reference line an element counts with its s range, otherwise with the length
        // of its own curve; in a bend the two differ.
        arr[i] = refLine == 1 ? tl->elem[i].s1 - tl->elem[i].s0 : tl->elem[i].length;
        total += arr[i];
    }
    if (lengths == nullptr)
        free(arr);
    return total;
}

void roadTrackListFree(tRoadTrackList** ptl)
{
    if (ptl == nullptr || *ptl == nullptr)
        return;
    tRoadTrackList* tl = *ptl;
    // Walks the full capacity, because unused slots may own knots too.
    for (int i = 0; i < tl->nElemCap; ++i)
        freeKnots(&tl->elem[i]);
    free(tl->elem);
    free(tl->extra);
    free(tl);
    *ptl = nullptr;
}

// Builds the object's track, or rebuilds it in place. The result is negative on failure, and a
// failure after the allocation can leave an empty or partly filled list attached to the object.
int roadTrackListCreate(tRoad* road, int objId, double step)
{
    tRoadObj* e = road != nullptr ? lineEntry(road, objId) : nullptr;
    // Written as a negation so that a NaN step is rejected along with zero and negative ones.
    if (e == nullptr || !(step > 0))
        return -1;
    auto* o = static_cast<tRoadLineObj*>(e->Record);
    tRoadRefLine* rl = nullptr;
    if (refLineOfObj(road, e, &rl) != 0)
        return -1;
    const int mode = objMode(e, o);
    if (mode != LK_Offset && mode != LK_Polyline && mode != LK_Spline)
        return -1;
    const bool barrier = isBarrier(e);
    const int nPts = barrier ? o->B.nPoints : o->M.nPoints;
    if (mode == LK_Polyline && (barrier || nPts < 2)) {
        /* A dropped track must leave its connected list consistent first. */
        roadCtlDetach(road, &o->Track);
        return -1;
    }
    if (o->Track == nullptr) {
        o->Track = static_cast<tRoadTrackList*>(roadCalloc(1, sizeof(tRoadTrackList)));
        if (o->Track == nullptr)
            return -4;
        // Set only for a new list, as the zeroed memory would otherwise hold id 0. A rebuild keeps
        // the id it already has.
        o->Track->ctlId = -1;
    }
    tRoadTrackList* tl = o->Track;
    tl->kind = barrier ? ROAD_TRACK_BARRIER : ROAD_TRACK_MARKING;
    tl->startPos = o->EndXYZ[0];
    tl->endPos = o->EndXYZ[1];
    tl->objId = objId;
    tl->xMin = tl->endPos[0];
    tl->yMin = tl->endPos[1];
    tl->zMin = tl->endPos[2];
    tl->xMax = tl->startPos[0];
    tl->yMax = tl->startPos[1];
    tl->zMax = tl->startPos[2];
    const double sA = o->H.Place.sRange[0], sB = o->H.Place.sRange[1];
    switch (mode) {
    case LK_Offset:
        return rl->Link != nullptr ? buildOffsetLink(road, tl, rl, objId, o, sA, sB, step)
                                   : buildOffsetJunction(road, tl, rl, objId, o, sA, sB, step);
    case LK_Polyline: return buildPolyline(road, tl, rl, o, sA, sB);
    default: return buildSpline(tl, rl, o, sA, sB, step);
    }
}

namespace {

// Bit 1 of kinds selects markings and bit 2 barriers. A kind whose state flag is already set
// counts as built and is skipped, so the flag has to be cleared before the lists are rebuilt.
void buildListsOf(tRoad* road, tRoadRefLine* rl, int kinds)
{
    if (rl == nullptr || rl->ObjLists == nullptr)
        return;
    const bool marks = (kinds & 1) != 0 && (road->StateFlags & ROAD_SF_MARK_TRACKS) == 0;
    const bool barrs = (kinds & 2) != 0 && (road->StateFlags & ROAD_SF_BARR_TRACKS) == 0;
    const tRoadObjList& ml = rl->ObjLists->Lists[OLK_RoadMarking];
    const tRoadObjList& bl = rl->ObjLists->Lists[OLK_TrfBarrier];
    /* Ids first: a failed build may change nothing of the lists, but stay safe. */
    for (int i = 0; marks && i < ml.Count; ++i)
        if (ml.Items[i] != nullptr)
            roadTrackListCreate(road, ml.Items[i]->ObjId, 0.5);
    // Results are ignored on purpose of continuity: one object that cannot be built does not stop
    // the others.
    for (int i = 0; barrs && i < bl.Count; ++i)
        if (bl.Items[i] != nullptr)
            roadTrackListCreate(road, bl.Items[i]->ObjId, 0.5);
}

} // namespace

int roadTrackListsUpdate(tRoad* road, int kinds)
{
    if (road == nullptr)
        return -1;
    // Slots can be empty, so each pointer is tested before use.
    for (int i = 0; i < road->Links.nSlots; ++i)
        if (tRoadLink* link = road->Links.Slots[i])
            buildListsOf(road, &link->RefLine, kinds);
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        for (int k = 0; j != nullptr && k < j->nRefLineSlots; ++k)
            if (j->RefLines != nullptr)
                buildListsOf(road, j->RefLines[k], kinds);
    }
    // Runs after the loops, so that the tracks requested in this call exist before roadCtlBuild is
    // called.
    if ((road->StateFlags & ROAD_SF_CTL_WANTED) != 0 &&
        (road->StateFlags & ROAD_SF_CTL_NO_BUILD) == 0)
        roadCtlBuild(road);
    // The flags may only be set after the loops; set earlier, they would make buildListsOf skip
    // the very lists requested here.
    if ((kinds & 1) != 0)
        road->StateFlags |= ROAD_SF_MARK_TRACKS;
    if ((kinds & 2) != 0)
        road->StateFlags |= ROAD_SF_BARR_TRACKS;
    road->Finished = 1;
    road->FinishSerial = roadNextFinishSerial();
    return 0;
}

int roadTrackListsUpdateIfNeeded(tRoad* road, int kinds)
{
    if (road == nullptr)
        return -1;
    // A road with none of these flags set is left untouched and still reports success.
    if ((road->StateFlags & (ROAD_SF_CTL_WANTED | ROAD_SF_BARR_TRACKS | ROAD_SF_MARK_TRACKS)) == 0)
        return 0;
    return roadTrackListsUpdate(road, kinds);
}

/* ---------------- Public queries ---------------- */

int RoadGetTrackList(tRoad* road, int objId, int refLine, double* total, int* nElem,
                     double** lengths)
{
    // This check must come first, because the entry is used below without a null test.
    if (roadObjCheck(road, "getting tracklist", objId, -1) != 0)
        return -7;
    tRoadObj* e = roadObjEntry(road, objId);
    if (e->Type != OT_TrfBarrier && e->Type != OT_RoadMarking)
    {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Getting track list - invalid object type '%s' (object %h)",
                   roadObjTypeName(e->Type), objId);
        return -1;
    }
    auto* o = static_cast<tRoadLineObj*>(e->Record);
    if (refLine == 1 && objMode(e, o) != LK_Offset) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Getting track list - respect to reference line only valid for tracks of "
                   "type LK_Offset (object %h)",
                   objId);
        return -1;
    }
    // The track is built on first request with a step of 0.5; an existing one is returned as it
    // stands.
    if (o->Track == nullptr) {
        if (roadTrackListCreate(road, objId, 0.5) < 0)
            roadMsgAdd(road, -1, ROAD_MSG_ERR,
                       "Getting track list - failed to create track list (object %h)", objId);
        // Tested separately from the result above, since a failed build may still have attached a
        // list, which is then reported. Without any list the total is 0 and nElem and lengths are
        // not written.
        if (o->Track == nullptr) {
            if (total != nullptr)
                *total = 0;
            return 0;
        }
    }
    const double sum = roadTrackListGetLengths(o->Track, refLine, nElem, lengths);
    if (total != nullptr)
        *total = sum;
    return 0;
}

int RoadEvalTrack(tRoadEvalHandle* h, const tRoadTrackEvalIn* in, tRoadTrackEvalOut* out)
{
    if (h == nullptr)
        return -111;
    tRoad* road = h->Road;
    if (road == nullptr)
        return -110;
    if (in == nullptr || out == nullptr || roadObjCheck(road, "evaluate track", in->objId, -1) != 0)
        return -7;
    tRoadObj* e = roadObjEntry(road, in->objId);
    if (e->Type != OT_TrfBarrier && e->Type != OT_RoadMarking) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Evaluate track - invalid object type '%s'",
                   roadObjTypeName(e->Type));
        return -1;
    }
    auto* o = static_cast<tRoadLineObj*>(e->Record);
    const tRoadTrackList* tl = o->Track;
    // Unlike RoadGetTrackList, this query does not build a missing track, so it has to exist
    // beforehand.
    if (tl == nullptr)
        return -1;
    if (in->refLine == 1 && objMode(e, o) != LK_Offset) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Evaluate track - respect to reference line only valid for tracks of type "
                   "LK_Offset");
        return -1;
    }
    if (in->elemId < 0 || in->elemId >= tl->nElem) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Evaluate track - invalid value '%d' for parameter 'id'",
                   in->elemId);
        return -1;
    }
    const tRoadTrackElem* el = &tl->elem[in->elemId];
    if (in->refLine != 1) {
        // At the start of an element its stored start height replaces the caller's hint; elsewhere
        // zHint has to be close enough to select the wanted surface.
        double p[3] = {0, 0, std::fabs(in->pos) < Eps ? el->zStart : in->zHint};
        if (roadTrackElemEval(h, el, in->pos, p, out->normal, out->tangent, out->lateral,
                              &out->curv) != 0)
            return -1;
        out->x = p[0];
        out->y = p[1];
        out->z = p[2];
        return 0;
    }
    tRoadRefLine* rl = nullptr;
    if (refLineOfObj(road, e, &rl) != 0)
        return -1;
    // In this mode pos counts along the reference line from the start of the element: with s0 =
    // 12, pos = 3 means s = 15. The point is then computed from the lateral position and not from
    // the fitted curve.
    const double s = in->pos + el->s0;
    const double t = roadTrackLatPos(road, rl, s, in->objId, o);
    double xy[2];
    if (roadRefLineCalcXY(road, rl, s, t, xy, nullptr, 0) != 0)
        return -1;
    const double p[3] = {xy[0], xy[1], in->zHint};
    tRoadGeoEvalOut geo;
    if (RoadGeoEval(h, nullptr, p, &geo) != 0)
        return -1;
    // Only position and normal are filled in this mode, so clearing first makes tangent, lateral
    // and curvature read as zero.
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->x = geo.x;
    out->y = geo.y;
    out->z = geo.z;
    std::memcpy(out->normal, geo.Normal, sizeof out->normal);
    return 0;
}
