/*
 * Reference-line evaluation: point and direction at (s, t) from the piece table, with the clamp
 * to the link's margin edge; the raw direction, curvature and heading; the point with height,
 * normal and lateral vector on link surfaces and junction patches; the projection of point
 * sets; the resampling of a lateral spline along a line.
 *
 * Only reads: one binary search over the pieces and a few nested polynomials, no allocation
 * (except the resampled spline) and no messages. The road evaluation calls these every cycle
 * from the main thread; the update (test-run start thread) never runs meanwhile.
 */
#include "road/core/RoadPSpline.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double Eps = 1e-9;

// Returns the piece whose polynomials cover s, or null when the table yields none. The polynomials
// run in the local parameter u = s - pc->s, so callers subtract the piece's own start before
// evaluating.
const tRoadRefLinePiece* pieceAt(const tRoadRefLine* rl, double s)
{
    return static_cast<const tRoadRefLinePiece*>(
        roadNodeListGet(&rl->Pieces, roadNodeListFind(&rl->Pieces, s, -1, nullptr)));
}

/* Point at local u moved by t along the unit left normal, and the unit direction; the normal
 * of a degenerate piece is not divided by its length (the direction comes out almost 0). */
void pointAt(const tRoadRefLinePiece* pc, double u, double t, double xy[2], double dir[2])
{
    const double nx = pc->nx[0] + u * (pc->nx[1] + u * pc->nx[2]);
    const double ny = pc->ny[0] + u * (pc->ny[1] + u * pc->ny[2]);
    const double l = std::sqrt(nx * nx + ny * ny);
    const double k = l < Eps ? l : 1.0 / l;
    // The direction is the left normal turned right by 90 degrees: normal (0, 1) gives (1, 0). It
    // must be computed before the point, because the lateral shift below uses it.
    dir[0] = ny * k;
    dir[1] = -nx * k;
    xy[0] = pc->x[0] + u * (pc->x[1] + u * (pc->x[2] + u * pc->x[3]));
    xy[1] = pc->y[0] + u * (pc->y[1] + u * (pc->y[2] + u * pc->y[3]));
    // (-dir[1], dir[0]) is the unit left normal, so positive t lies to the left: with dir (1, 0)
    // and t = 2 the point moves up by 2 in y.
    if (std::fabs(t) >= Eps) {
        xy[0] -= t * dir[1];
        xy[1] += t * dir[0];
    }
}

// A vector shorter than Eps is multiplied by its length instead of divided by it, so it shrinks
// towards zero and no division by zero occurs.
void normalise3(double v[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double k = l < Eps ? l : 1.0 / l;
    v[0] *= k;
    v[1] *= k;
    v[2] *= k;
}

// Returns null for a missing entry and for any other object type, so one null check in the caller
// covers both.
const tRoadRefLine* lineOf(const tRoadObj* entry)
{
    if (entry == nullptr || entry->Type != OT_RefLine)
        return nullptr;
    return static_cast<const tRoadRefLine*>(entry->Record);
}

bool underJunction(const tRoadObj* entry)
{
    return entry->Parent != nullptr && entry->Parent->Type == OT_Junction;
}

/* Height and normal from the junction's patches at (s, t), retried on the line itself. */
bool junctionSurface(tRoad* road, int juncObjId, const tRoadRefLinePiece* pc, double u,
                     double t, const double xy[2], double* z, double normal[3])
{
    if (roadJunctionSurfaceZ(road, juncObjId, xy, z, normal) == 0)
        return true;
    // At t = 0 the retry would query the same point again. When the retry succeeds, z and normal
    // belong to the point on the line while xy stays at the offset point.
    if (std::fabs(t) < Eps)
        return false;
    double onLine[2], d[2];
    pointAt(pc, u, 0, onLine, d);
    return roadJunctionSurfaceZ(road, juncObjId, onLine, z, normal) == 0;
}

} // namespace

int roadRefLineCalcXY(tRoad*, const tRoadRefLine* rl, double s, double t, double xy[2],
                      double dir[2], int clamp)
{
    if (rl == nullptr)
        return -1;
    const tRoadRefLinePiece* pc = pieceAt(rl, s);
    if (pc == nullptr)
        return -1;
    // Only a link has margin edges, so on other lines clamp has no effect. The sign of t selects
    // the side: t = 6 with a left edge at 4.5 becomes 4.5. A margin left at its initial 0 pulls
    // the point back onto the line.
    if (clamp != 0 && std::fabs(t) >= Eps && rl->Link != nullptr) {
        double margin = 0;
        if (t > 0) {
            roadLinkGetMarginEdgeT(rl->Link, s, 0, &margin, nullptr);
            t = std::min(t, margin);
        } else {
            roadLinkGetMarginEdgeT(rl->Link, s, 1, &margin, nullptr);
            t = std::max(t, margin);
        }
    }
    double d[2];
    pointAt(pc, s - pc->s, t, xy, d);
    if (dir != nullptr) {
        dir[0] = d[0];
        dir[1] = d[1];
    }
    return 0;
}

int roadRefLineGetXY(const tRoadRefLine* rl, double s, double xy[2])
{
    if (rl == nullptr)
        return -1;
    const tRoadRefLinePiece* pc = pieceAt(rl, s);
    if (pc == nullptr)
        return -1;
    double d[2];
    pointAt(pc, s - pc->s, 0, xy, d);
    return 0;
}

// The vector is not normalised, unlike the one from roadRefLineCalcXY; its length follows the
// stored normal polynomials.
int roadRefLineGetDir(tRoad*, const tRoadRefLine* rl, double s, double dir[2])
{
    if (rl == nullptr)
        return -1;
    const tRoadRefLinePiece* pc = pieceAt(rl, s);
    if (pc == nullptr)
        return -1;
    const double u = s - pc->s;
    dir[0] = pc->ny[0] + u * (pc->ny[1] + u * pc->ny[2]);
    dir[1] = -(pc->nx[0] + u * (pc->nx[1] + u * pc->nx[2]));
    return 0;
}

int roadRefLineGetCurvature(tRoad*, const tRoadRefLine* rl, double s, double* curvature)
{
    if (rl == nullptr)
        return -1;
    const tRoadRefLinePiece* pc = pieceAt(rl, s);
    if (pc == nullptr)
        return -1;
    *curvature = roadSegCurvature(pc, s - pc->s);
    return 0;
}

// Result in degrees. A missing line, an empty piece table and a vanishing direction all give 0,
// which a caller cannot tell from a true heading of 0.
double roadRefLineGetHeading(tRoad* road, int objId, double s)
{
    /* Only a reference line's record is read as one. */
    const tRoadRefLine* rl = road != nullptr ? lineOf(roadObjEntry(road, objId)) : nullptr;
    if (rl == nullptr || rl->Pieces.Count <= 0)
        return 0;
    double d[2];
    const auto* first = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, 0));
    const auto* last = static_cast<const tRoadRefLinePiece*>(
        roadNodeListGet(&rl->Pieces, rl->Pieces.Count - 1));
    // At the two ends the linear coefficients are used, which are the tangent at u = 0 of the
    // first and the last piece.
    if (std::fabs(s) < Eps) {
        d[0] = first->x[1];
        d[1] = first->y[1];
    } else if (std::fabs(s - rl->Length) <= Eps) {
        d[0] = last->x[1];
        d[1] = last->y[1];
    } else if (roadRefLineGetDir(road, rl, s, d) != 0) {
        return 0;
    }
    if (std::fabs(d[0]) < Eps && std::fabs(d[1]) < Eps)
        return 0;
    const double h = std::atan2(d[1], d[0]) * 180.0 / M_PI;
    if (h >= 0 && h <= 360)
        return h;
    if (h > 360)
        return std::fmod(h, 360.0);
    // atan2 gives negative angles for directions with negative y; they are moved into the upper
    // half of the circle: (0, -1) gives -90 and returns 270.
    return 360.0 - std::fmod(-h, 360.0);
}

int roadRefObjCalcXY(tRoad* road, const tRoadObj* entry, double s, double t, double xy[2],
                     double dir[2])
{
    return roadRefLineCalcXY(road, lineOf(entry), s, t, xy, dir, 0);
}

// Returns 0 even if no surface is found; xyz[2] and normal then keep what the caller put in, so
// preset them where that can happen. dir, lat and normal may each be null.
int roadRefObjCalcXYZ(tRoad* road, const tRoadObj* entry, double s, double t, double xyz[3],
                      double dir[3], double lat[3], double normal[3])
{
    const tRoadRefLine* rl = lineOf(entry);
    if (rl == nullptr)
        return -1;
    const tRoadRefLinePiece* pc = pieceAt(rl, s);
    if (pc == nullptr)
        return -1;
    const double u = s - pc->s;
    double d[2];
    pointAt(pc, u, t, xyz, d);
    double dir3[3] = {d[0], d[1], 0};
    double n[3];
    bool haveNormal = false;
    if (const tRoadLink* link = rl->Link; link != nullptr) {
        bool done = false;
        for (int end = 0; end < 2 && !done; ++end) {
            const tRoadLinkEnd& e = link->End[end];
            // The junction area lies before the entry station at the start and beyond it at the
            // end. A junction patch found there takes precedence over the link's own height.
            const bool inArea = end == 0 ? s < e.sJuncEntry[0] : s > e.sJuncEntry[0];
            if (inArea && e.JuncObjId >= 0 &&
                junctionSurface(road, e.JuncObjId, pc, u, t, xyz, &xyz[2], n)) {
                normalise3(n);
                haveNormal = done = true;
            }
        }
        double z = 0, zs = 0, zt = 0;
        if (!done && roadLinkCalcZ(link, s, t, &z, &zs, &zt) == 0) {
            xyz[2] = z;
            // With slopes zs along the line and zt to its left, this is the upward normal (-dz/dx,
            // -dz/dy, 1). Direction (1, 0), zs = 0.1 and zt = 0.02 give (-0.1, -0.02, 1) before
            // scaling.
            n[0] = d[1] * zt - d[0] * zs;
            n[1] = -(d[0] * zt + d[1] * zs);
            n[2] = 1;
            normalise3(n);
            haveNormal = true;
            // Only the link surface tilts the direction; on junction patches it stays horizontal.
            dir3[2] = zs;
            normalise3(dir3);
        }
    } else if (underJunction(entry)) {
        if (junctionSurface(road, entry->Parent->Id, pc, u, t, xyz, &xyz[2], n)) {
            normalise3(n);
            haveNormal = true;
        }
    }
    if (dir != nullptr)
        std::copy(dir3, dir3 + 3, dir);
    if (normal != nullptr && haveNormal)
        std::copy(n, n + 3, normal);
    // lat is normal x dir, which points left: normal (0, 0, 1) and dir (1, 0, 0) give (0, 1, 0).
    // It reads the caller's arrays, so it needs both dir and normal.
    if (dir != nullptr && lat != nullptr && normal != nullptr) {
        lat[0] = normal[1] * dir[2] - normal[2] * dir[1];
        lat[1] = normal[2] * dir[0] - normal[0] * dir[2];
        lat[2] = normal[0] * dir[1] - normal[1] * dir[0];
    }
    return 0;
}

int roadRefObjCalcXYZN(tRoad* road, const tRoadObj* entry, double s, double t, double xyz[3],
                       double dir[2], double normal[3])
{
    const tRoadRefLine* rl = lineOf(entry);
    if (rl == nullptr)
        return -1;
    if (rl->Link != nullptr) {
        const double st[2] = {s, t};
        return roadLinkCalcXYZ(rl->Link, st, xyz, dir, normal);
    }
    const tRoadRefLinePiece* pc = pieceAt(rl, s);
    if (pc == nullptr)
        return -1;
    const double u = s - pc->s;
    double d[2];
    pointAt(pc, u, t, xyz, d);
    double n[3];
    // junctionSurface has to stand before the null test on normal: it also writes the height,
    // which a caller without a normal still needs.
    if (underJunction(entry) && junctionSurface(road, entry->Parent->Id, pc, u, t, xyz, &xyz[2], n) &&
        normal != nullptr) {
        normalise3(n);
        std::copy(n, n + 3, normal);
    }
    dir[0] = d[0];
    dir[1] = d[1];
    return 0;
}

int roadRefObjCalcST(tRoad* road, const tRoadObj* entry, const double xy[2], double st[2],
                     double xyz[3], double dir[2], double normal[3])
{
    const tRoadRefLine* rl = lineOf(entry);
    if (rl == nullptr)
        return -1;
    if (rl->Link != nullptr)
        return roadLinkCalcXYZAtXY(road, rl->Link, xy, st, xyz, dir, normal);
    double s = 0, t = 0;
    if (roadRefLineCalcST(rl, xy, &s, &t, -1, 15, 1e-6, nullptr, nullptr, nullptr, nullptr) != 0)
        return -1;
    st[0] = s;
    st[1] = t;
    // Position and direction are filled only if both are requested; with either one null just st
    // is written.
    if (xyz != nullptr && dir != nullptr)
        return roadRefObjCalcXYZN(road, entry, s, t, xyz, dir, normal);
    return 0;
}

int roadRefLineProjectPoints(tRoad* road, const tRoadRefLine* rl, double sHint, double latLimit,
                             int n, const double (*pts)[2], double* sMinOut, double* tMinOut,
                             double* sMaxOut, double* tMaxOut)
{
    // The extremes start inverted, so the first point replaces them. With n = 0 they are returned
    // as they are.
    double sMin = 1e9, tMin = 1e9, sMax = -1e9, tMax = -1e9;
    double hint = sHint;
    for (int i = 0; rl != nullptr && i < n; ++i) {
        double s = 0, t = 0;
        if (roadRefLineCalcST(rl, pts[i], &s, &t, latLimit, 15, 1e-6, &hint, nullptr, nullptr,
                              nullptr) == 0) {
            // The station found becomes the hint for the next point, so points are best passed in
            // order along the line.
            hint = s;
            tMin = std::min(tMin, t);
            tMax = std::max(tMax, t);
        } else {
            /* Off the line: counted at the nearer end, with the road's borders there. */
            const double ds = std::hypot(pts[i][0] - rl->StartPos[0], pts[i][1] - rl->StartPos[1]);
            const double de = std::hypot(pts[i][0] - rl->EndPos[0], pts[i][1] - rl->EndPos[1]);
            s = ds < de ? 0 : rl->Length;
            double b[2];
            if (roadRefLineGetBordersT(road, rl, s, b) == 0) {
                tMax = std::max(tMax, b[0]);
                tMin = std::min(tMin, b[1]);
            }
        }
        sMin = std::min(sMin, s);
        sMax = std::max(sMax, s);
    }
    if (sMinOut != nullptr)
        *sMinOut = sMin;
    if (tMinOut != nullptr)
        *tMinOut = tMin;
    if (sMaxOut != nullptr)
        *sMaxOut = sMax;
    if (tMaxOut != nullptr)
        *tMaxOut = tMax;
    // Points that all fall on one station count as a failure, as a single point does: at s = 40
    // both extremes are 40 and the result is -1, though the outputs are already written.
    return n > 0 && std::fabs(sMax - sMin) <= Eps ? -1 : 0;
}

// The spline's points are (s, t) pairs on the line; the result is fitted through x, y points. One
// sample that cannot be evaluated discards the whole curve.
tRoadPSpline* roadRefLineResamplePoints(const tRoadRefLine* rl, const tRoadPSpline* spline,
                                        double step, double offset)
{
    const int n = roadPSplineGetCount(spline);
    if (rl == nullptr || n < 2 || !(step > 0))
        return nullptr;
    std::vector<double> xy;
    xy.reserve(10 * static_cast<size_t>(n));
    auto sample = [&](double at) {
        double p[2], tan[2];
        if (roadPSplineEval(spline, at, p, tan) < 0)
            return false;
        // The offset is applied in the (s, t) plane, to the left of the spline's tangent: tangent
        // (1, 0) and offset 1.5 add 1.5 to t.
        const double s = p[0] - offset * tan[1], t = p[1] + offset * tan[0];
        const tRoadRefLinePiece* pc = pieceAt(rl, s);
        if (pc == nullptr)
            return false;
        double out[2], d[2];
        pointAt(pc, s - pc->s, t, out, d);
        xy.push_back(out[0]);
        xy.push_back(out[1]);
        return true;
    };
    for (int i = 0; i + 1 < n; ++i) {
        const double s0 = spline->s[i], delta = spline->s[i + 1] - s0;
        // At least five samples per interval: with step 1, a delta of 3 gives 5 samples 0.6 apart
        // and a delta of 12 gives 12.
        const int m = 5.0 * step > delta ? 5 : static_cast<int>(delta / step);
        // The interval's end is left out because the next interval starts there; the last knot is
        // added after the loops, so no knot is sampled twice.
        for (int k = 0; k < m; ++k) {
            if (!sample(s0 + k * delta / m))
                return nullptr;
        }
    }
    if (!sample(spline->s[n - 1]))
        return nullptr;
    return roadPSplineFit(static_cast<int>(xy.size() / 2),
                          reinterpret_cast<const double(*)[2]>(xy.data()), 0, 1, nullptr, nullptr,
                          nullptr);
}
