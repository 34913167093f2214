/* The older route model: route positions (s, t) to points and back, the route results, path
 * positions, border distances, widths and road edges. Per-cycle path: no allocation. */
#include "road/eval/roadLegacyRoute.h"

#include "road/eval/roadEval.h"
#include "road/eval/roadProject.h"
#include "road/eval/roadRoute.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "numerics/Vec3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One tolerance serves for route distances, cubic parameters and vector lengths alike, so a change
// here moves the range tests, the choice between link and passage, and the guards against dividing
// by a tiny norm.
constexpr double Eps = 1e-9;

bool legacy(const tRoad* road)
{
    return road != nullptr && (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

/* The handle's route while the road still holds it (a deleted route leaves a stale pointer). */
tRoadLegacyRoute* routeOf(const tRoadEvalHandle* h)
{
    // The stored pointer is compared with the slots and not followed, which is what lets a stale
    // one be recognised. Functions that need the route therefore ask here again instead of using
    // h->LegacyRoute directly.
    if (h == nullptr || h->Road == nullptr || h->LegacyRoute == nullptr)
        return nullptr;
    const tRoadTable<tRoadLegacyRoute>& t = h->Road->OldRoutes;
    for (int i = 0; i < t.nSlots; ++i)
        if (t.Slots[i] == h->LegacyRoute)
            return t.Slots[i];
    return nullptr;
}

// The link s at which a route enters or leaves the link part. A forward element counts up from end
// 0, a backward one counts down from end 1.
double borderS(const tRoadLink* link, int end)
{
    return link->End[end].sJuncEntry[0];
}

// Horner form. With c = {1, 2, 0, 1} and x = 2 this gives 1 + 2 * (2 + 2 * (0 + 2 * 1)) = 13, and
// cubicSlope gives 14 at the same place.
double cubic(const double c[4], double x)
{
    return c[0] + x * (c[1] + x * (c[2] + x * c[3]));
}

double cubicSlope(const double c[4], double x)
{
    return c[1] + x * (2 * c[2] + x * 3 * c[3]);
}

// A finalized list carries one closing entry that is not an element, so Count 5 means elements 0
// to 3. A route not yet finalized reports 0, which makes the searches below fail instead of
// reading half-built elements.
int nElems(const tRoadLegacyRoute* r)
{
    return r->Finalized ? r->Elems.Count - 1 : 0;
}

bool following(const tRoadEvalHandle* h)
{
    return h->PathFlag != 0;
}

// Null when the remembered index does not fit the route, for instance the -1 that evalXYZ stores
// before its global search. Callers have to test for it.
const tRoadLegacyRouteElem* curElem(const tRoadEvalHandle* h, const tRoadLegacyRoute* r)
{
    return h->LegacyElem >= 0 && h->LegacyElem < nElems(r) ? roadLegacyRouteElem(r, h->LegacyElem)
                                                          : nullptr;
}

/* Element search by route s: the element index with x = s - element s and whether x lies on
 * the link part; -1 off the route. */
int findElem(tRoadEvalHandle* h, const tRoadLegacyRoute* r, double s, double* x, bool* onLink)
{
    const int n = nElems(r);
    if (n <= 0 || s < -Eps || s > r->Length + Eps)
        return -1;
    // Elements cover half-open ranges, start included and sNext excluded, so the very end of the
    // route would fall into none. Within Eps of the length the last element is taken without a
    // search.
    int k = n - 1;
    if (std::fabs(s - r->Length) > Eps) {
        const tRoadLegacyRouteElem* c = curElem(h, r);
        if (c != nullptr && s >= c->Head.s && s < c->Head.sNext) {
            k = h->LegacyElem;
        } else {
            // The last travel direction goes into the search and is stored again only when the
            // search succeeds.
            int dir = h->Travel;
            k = roadNodeListFind(&r->Elems, s, h->LegacyElem, &dir);
            if (k < 0 || k >= n)
                return -1;
            h->Travel = dir;
        }
    }
    h->LegacyElem = k;
    // With an element at s = 100 and a link part of 40, s = 130 gives x = 30 on the link, and s =
    // 150 gives x = 50, which is 10 into the passage. The last element has a usable passage only
    // on a looped route; otherwise the rest of it counts as link.
    const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, k);
    *x = s - e->Head.s;
    *onLink = *x <= roadLegacyElemLinkLen(e) + Eps ||
              (k == n - 1 && (r->LoopElem < 0 || e->Passage.ds < Eps));
    return k;
}

void enterLink(tRoadEvalHandle* h, tRoadLink* link)
{
    // PieceIdx counts pieces of one link's reference line, so it means nothing after a change of
    // link or a stay on a junction. The old link is dropped while the handle still names it,
    // before Link is overwritten.
    if (h->Junction != nullptr || h->Link != link)
        h->PieceIdx = -1;
    if (h->Link != link) {
        roadEvalDropLink(h);
        h->PieceIdx = -1;
    }
    h->Link = link;
    h->Junction = nullptr;
}

/* Places the handle at route s with lateral route t (link s/t or passage); with point, also
 * x, y, tangent and height. 0 or -1. */
int placeST(tRoadEvalHandle* h, const tRoadLegacyRoute* r, double s, double t, bool point)
{
    double x = 0;
    bool onLink = false;
    const int k = findElem(h, r, s, &x, &onLink);
    if (k < 0)
        return -1;
    const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, k);
    h->RouteS = s;
    h->RouteT = t;
    if (onLink) {
        // With borders at 5 and 45 and x = 10, a forward element gives link s = 15 and a backward
        // one 35. The lateral sign turns as well, because left of the route is then right of the
        // link.
        const double ls = e->Forward ? borderS(e->Link, 0) + x : borderS(e->Link, 1) - x;
        enterLink(h, e->Link);
        h->s = ls;
        h->t = e->Forward ? t : -t;
        const tRoadRefLine* rl = &e->Link->RefLine;
        if (roadSegIndexTrack(rl, ls, &h->PieceIdx) != 0 || h->PieceIdx < 0 ||
            h->PieceIdx >= roadRefLineNPieces(rl)) {
            // With Link and Junction both null, placeForQuery cannot mistake the handle for one
            // that is already placed.
            h->Link = nullptr;
            return -1;
        }
        // The width and edge queries stop here: they have link, s, t and piece, and need no
        // coordinates.
        if (!point)
            return 0;
        return roadEvalLinkPlace(h, e->Link, ls);
    }
    if (e->Junction == nullptr || e->Passage.ds < Eps)
        return -1;
    roadEvalEnterJunction(h, e->Junction);
    // The route position is written again after the junction has been entered, so it holds
    // whatever that call did to the handle.
    h->RouteS = s;
    h->RouteT = t;
    if (!point)
        return 0;
    if (roadEvalPlaceOnPiece(h, &e->Passage, x - roadLegacyElemLinkLen(e), t) != 0)
        return -1;
    // The passage decides x and y. They are copied before the point is projected onto the junction
    // and put back afterwards, so the projection cannot shift the position that s and t asked for.
    const double xy[2] = {h->x, h->y};
    const double pt[3] = {xy[0], xy[1], h->z};
    tRoadPatch* patch = h->Patch;
    if (roadJunctionProjectPoint(h, e->Junction, patch, pt, 0, patch == nullptr) != 0)
        return -1;
    h->x = xy[0];
    h->y = xy[1];
    return 0;
}

/* The point on element k's passage. */
int onPassage(tRoadEvalHandle* h, const tRoadLegacyRouteElem* e, double x, double hint,
              const double p[3])
{
    if (e->Junction == nullptr || e->Passage.ds < Eps)
        return -1;
    // The handle's patch is a usable starting point only if it belongs to this same junction;
    // otherwise the projection starts without one.
    tRoadPatch* patch = h->Junction == e->Junction ? h->Patch : nullptr;
    if (roadJunctionProjectPoint(h, e->Junction, patch, p, 0, patch == nullptr) != 0)
        return -1;
    const tRoad* road = h->Road;
    const double L = roadLegacyElemLinkLen(e);
    double u = 0, t = 0;
    /* Newton from the hint; on a strongly bent passage from its middle and its end as well. */
    const double G = e->Passage.ds;
    // For a link part of 40, a passage of 30 and a hint x = 50, the starts are 10, 15 and 30. A
    // hint still on the link part starts at 0.
    const double starts[3] = {std::fmin(std::fmax(0.0, x - L), G), 0.5 * G, G};
    bool ok = false;
    for (const double u0 : starts) {
        // Convergence alone is not enough: the solution must also lie within the passage, since
        // the curve's polynomial continues beyond both ends. The first start that meets both
        // conditions wins.
        if (roadSegProjectPoint(&e->Passage, road->LinkMaxIter, road->LinkEPS, h->LatBand, u0, p,
                                &u, &t) >= 0 &&
            u >= -Eps && u <= G + Eps) {
            ok = true;
            break;
        }
    }
    if (!ok)
        return -1;
    h->Junction = e->Junction;
    h->RouteT = t;
    h->RouteS = e->Head.s + L + u;
    if ((h->OutFlags & ROAD_EO_WIDTH) != 0) {
        // On a passage EdgeT holds unsigned distances from its line, while on a link it holds
        // lateral positions that still have t subtracted from them.
        h->EdgeT[0] = std::fabs(cubic(e->LeftBorder, u));
        h->EdgeT[1] = std::fabs(cubic(e->RightBorder, u));
    }
    h->Travel = h->RouteS >= hint - Eps ? 1 : 0;
    return 0;
}

int pathT(tRoadEvalHandle* h, const tRoadLegacyRoute* r, double s)
{
    // The search works on copies. The path node is kept for the next call and for
    // roadLegacyPathCurvature, but the element index found here is not written back, so the
    // handle's element stays the one chosen by the placement. On failure the former offset and
    // slope remain.
    int elem = h->LegacyElem, node = h->LegacyElemIdx;
    double tp = 0, slope = 0;
    if (roadLegacyPathGetT(h->Road, r->Slot, s, &elem, &node, &tp, &slope) != 0)
        return -1;
    h->LegacyElemIdx = node;
    h->PathOffset[0] = tp;
    h->PathOffset[1] = slope;
    return 0;
}

bool anyNaN(const tRoadEvalHandle* h)
{
    return std::isnan(h->x) || std::isnan(h->y) || std::isnan(h->z) || std::isnan(h->RouteS) ||
           std::isnan(h->RouteT);
}

int evalXYZ(tRoadEvalHandle* h, const tRoadLegacyRoute* r, double hint, const double p[3])
{
    const int n = nElems(r);
    if (n <= 0)
        return -1;
    // The search widens step by step: the current element if it covers the hint, then the element
    // at the hint with its neighbours, then the whole road. In steady driving the first step
    // normally settles it.
    const tRoadLegacyRouteElem* c = curElem(h, r);
    int found = -1;
    if (c != nullptr && hint >= c->Head.s && hint < c->Head.sNext) {
        const int rv = roadLegacyRouteEvalXYZOnElem(h, hint, p, h->LegacyElem);
        if (rv == 1)
            return -1;
        if (rv == 0)
            found = 0;
    }
    if (found < 0) {
        const int k = roadNodeListFind(&r->Elems, hint, h->LegacyElem, nullptr);
        if (k >= 0 && k < n) {
            for (const int cand : {k, k + 1, k - 1}) {
                if (cand < 0 || cand >= n)
                    continue;
                // An attempt changes link, piece and element in the handle even when it fails, so
                // each candidate starts from the same saved state. For k = 3 the order is 3, 4, 2,
                // and the first hit ends the search.
                tRoadEvalHandle save = *h;
                if (roadLegacyRouteEvalXYZOnElem(h, hint, p, cand) == 0) {
                    found = 0;
                    break;
                }
                *h = save;
            }
        }
        if (found < 0) {
            // The remembered element has led nowhere. roadLegacyRouteLocate reads -1 as a start
            // from element 0.
            h->LegacyElem = -1;
            /* The global search keeps to routes of the current model only: the position it
             * finds is put on this route here. */
            if (roadEvalGlobalSearch(h, &hint, p) < 0 || roadLegacyRouteLocate(h) != 0)
                return -1;
        }
    }
    const tRoadLegacyRouteElem* e = curElem(h, r);
    if (e != nullptr && h->Junction != nullptr && (h->OutFlags & 0x1F) != 0) {
        // On a passage the direction comes from the derivative of its x and y cubics at the
        // distance u into it. The vector is not normalised here, and the height part is set to 0.
        const double u = h->RouteS - e->Head.s - roadLegacyElemLinkLen(e);
        h->Tangent[0] = cubicSlope(e->Passage.x, u);
        h->Tangent[1] = cubicSlope(e->Passage.y, u);
        h->TangentZ = 0;
    }
    // The path offset depends on the route s just found, so it can be looked up only after the
    // search.
    if (following(h) && pathT(h, r, h->RouteS) != 0)
        return -1;
    return 0;
}

/* Unit vector, or the vector times its norm when that is tiny. */
void unit(double v[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double f = l >= Eps ? 1 / l : l;
    v[0] *= f;
    v[1] *= f;
    v[2] *= f;
}

using vec3::cross;

// Carries what fillCommon works out to fillSurface, which copies it into either result record. It
// is cleared first, so a quantity whose output flag is not set reads 0.
struct Common {
    double Normal[3], Long[3], Lat[3];
    double Curv, Border[2], Grade, Slope, VCurv;
};

void fillCommon(tRoadEvalHandle* h, const tRoadLegacyRoute* r, Common& o)
{
    std::memset(&o, 0, sizeof o);
    const int f = h->OutFlags;
    const tRoadLegacyRouteElem* e = curElem(h, r);
    const bool onJ = h->Junction != nullptr;
    // A link's tangent follows the link, so on a backward element it points against the route.
    // Passages are stored in route direction and need no turning.
    const bool against = !onJ && e != nullptr && !e->Forward;
    if ((f & 0x5F) != 0) {
        double n[3];
        roadEvalNormal(h, n);
        if (against) {
            // The handle's own tangent is turned, not a copy. Running fillCommon twice on one
            // evaluation would turn it back, so it belongs once after each placement.
            h->Tangent[0] = -h->Tangent[0];
            h->Tangent[1] = -h->Tangent[1];
            h->TangentZ = -h->TangentZ;
        }
        double v[3] = {h->Tangent[0], h->Tangent[1], h->TangentZ};
        double b = 0;
        if (following(h)) {
            // The path's slope dt/ds is the angle between path and route, and the tangent is
            // rotated by it: slope 1 turns (1, 0) by 45 degrees to about (0.707, 0.707). The angle
            // b is kept for the vertical curvature, on a junction measured against the patch
            // heading.
            const double a = std::atan2(h->PathOffset[1], 1.0);
            const double ca = std::cos(a), sa = std::sin(a);
            const double x = ca * v[0] - sa * v[1], y = sa * v[0] + ca * v[1];
            h->Tangent[0] = v[0] = x;
            h->Tangent[1] = v[1] = y;
            h->TangentZ = v[2] = 0;
            b = a;
            if (onJ)
                b = (std::fabs(v[0]) < Eps && std::fabs(v[1]) < Eps ? 0 : std::atan2(v[1], v[0])) -
                    h->PatchHeading;
        }
        double l[3], g[3];
        // The lateral axis is built from normal and tangent, then the long axis from lateral and
        // normal. This makes the long axis lie in the surface even where the tangent's height part
        // was set to 0, as it is for a followed path.
        cross(n, v, l);
        unit(l);
        cross(l, n, g);
        unit(g);
        std::memcpy(o.Normal, n, sizeof n);
        std::memcpy(o.Long, g, sizeof g);
        std::memcpy(o.Lat, l, sizeof l);
        // Grade and slope are rise over horizontal length, so a long axis of (0.995, 0, 0.0995)
        // gives 0.1. An axis without horizontal length leaves the 0 in place.
        const double gh = std::hypot(g[0], g[1]), lh = std::hypot(l[0], l[1]);
        if ((f & ROAD_EO_GRADE) != 0 && gh > 0)
            o.Grade = g[2] / gh;
        if ((f & ROAD_EO_SLOPE) != 0 && lh > 0)
            o.Slope = l[2] / lh;
        if ((f & ROAD_EO_VCURV) != 0) {
            const double c = std::cos(b), s = std::sin(b);
            // Euler's formula for the curvature in a direction between the two main ones: b = 0
            // gives VCurv[0] alone, 45 degrees the mean of both.
            o.VCurv = c * c * h->VCurv[0] + s * s * h->VCurv[1];
        }
    }
    if ((f & ROAD_EO_CURV) != 0 && e != nullptr) {
        if (following(h)) {
            roadLegacyPathCurvature(h, &o.Curv);
        } else if (onJ) {
            const double u = h->RouteS - e->Head.s - roadLegacyElemLinkLen(e);
            o.Curv = roadSegCurvature(&e->Passage, u);
        } else if (h->Link != nullptr && h->PieceIdx >= 0) {
            const tRoadRefLinePiece* pc = roadRefLinePieceAt(&h->Link->RefLine, h->PieceIdx);
            // A bend to the left becomes one to the right when the link is driven backward, so
            // 0.01 turns into -0.01.
            o.Curv = roadSegCurvature(pc, h->s - pc->s) * (e->Forward ? 1 : -1);
        }
    }
    if ((f & ROAD_EO_WIDTH) != 0) {
        if (following(h))
            roadLegacyPathBorderDist(h, &o.Border[0], &o.Border[1]);
        else
            roadLegacyRouteBorderDist(h, &o.Border[0], &o.Border[1]);
    }
}

/* Checked handle and route of the result functions. */
tRoadLegacyRoute* checked(tRoadEvalHandle* h)
{
    // A missing handle, a road without the old-route flag and a deleted route all end as null,
    // which the result functions report as ROAD_ERR_NO_ROUTE.
    return h != nullptr && legacy(h->Road) ? routeOf(h) : nullptr;
}

} // namespace

/* ---------------- Location ---------------- */

int roadLegacyRouteEval(tRoadEvalHandle* h, const char* prefix, int mode,
                        const tRoadRouteEvalIn* in)
{
    const tRoadLegacyRoute* r = checked(h);
    if (r == nullptr || in == nullptr)
        return ROAD_ERR_NO_ROUTE;
    // Modes 1 and 2 take a point and use in->s only as the hint where to search. Other modes take
    // s and t as the position itself.
    if (mode == 1 || mode == 2) {
        const double p[3] = {in->x, in->y, in->z};
        roadEvalBegin(h, p);
        h->x = p[0];
        h->y = p[1];
        h->z = p[2];
        if (evalXYZ(h, r, in->s, p) != 0) {
            roadEvalLogErr(prefix, "xyz (%.2f %.2f %.2f) at %.3f not found on Road", in->x, in->y,
                           in->z, in->s);
            return ROAD_ERR_OFF_ROAD;
        }
        return anyNaN(h) ? ROAD_ERR_NAN : 0;
    }
    h->nEvals++;
    roadEvalClearResult(h);
    double t = in->t;
    if (following(h)) {
        if (pathT(h, r, in->s) != 0) {
            roadEvalLogErr(prefix, "path st (%.2f %.2f, %.2f %.2f) not found on Road", in->s,
                           in->t, in->s, in->t);
            return ROAD_ERR_OFF_ROAD;
        }
        // With a followed path, the caller's t counts from the path: offset 1.5 and t = 0.25 place
        // the handle at route t = 1.75. fillPosition subtracts the offset again for the result.
        t += h->PathOffset[0];
    }
    // Read before placeST, which overwrites RouteS; the travel direction is the comparison of the
    // two.
    const double prevS = h->RouteS;
    if (placeST(h, r, in->s, t, true) != 0) {
        roadEvalLogErr(prefix, "st (%.2f %.2f, %.2f %.2f) not found on Road", in->s, t, in->s,
                       in->t);
        return ROAD_ERR_OFF_ROAD;
    }
    h->Travel = in->s >= prevS ? 1 : 0;
    // Comparisons with NaN are false, so the range test in findElem does not reject a NaN s. This
    // last test reports it.
    return anyNaN(h) ? ROAD_ERR_NAN : 0;
}

int roadLegacyRouteEvalXYZOnElem(tRoadEvalHandle* h, double sHint, const double p[3], int elem)
{
    const tRoadLegacyRoute* r = routeOf(h);
    if (r == nullptr || elem < 0 || elem >= nElems(r))
        return -1;
    const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, elem);
    const double x = std::fmax(0.0, sHint - e->Head.s);
    const double L = roadLegacyElemLinkLen(e);
    // From here on the handle is changed whatever the outcome, so a caller who wants to try
    // another element must keep a copy, as evalXYZ does.
    h->LegacyElem = elem;
    // The element's link is attached even if the point turns out to lie on the passage. Code that
    // reads the handle therefore tests Junction first and treats Link as the place only when
    // Junction is null.
    if (h->Link != e->Link) {
        roadEvalDropLink(h);
        h->PieceIdx = -1;
        h->Link = e->Link;
    }
    if (x <= L) {
        const double b0 = borderS(e->Link, 0), b1 = borderS(e->Link, 1);
        const double ls = e->Forward ? b0 + x : b1 - x;
        const tRoadRefLine* rl = &e->Link->RefLine;
        if (h->Junction != nullptr)
            h->PieceIdx = -1;
        bool ok = true;
        if (h->PieceIdx < 0 && (roadSegIndexTrack(rl, ls, &h->PieceIdx) != 0 || h->PieceIdx < 0))
            ok = false;
        if (ok && h->PieceIdx >= roadRefLineNPieces(rl))
            ok = false;
        if (ok) {
            const tRoadRefLinePiece* pc = roadRefLinePieceAt(rl, h->PieceIdx);
            // The link search runs with no junction set. If it fails, the junction is put back,
            // because onPassage compares it with the element's to decide whether the patch can be
            // reused.
            const tRoadJunction* wasJ = h->Junction;
            h->Junction = nullptr;
            ok = roadEvalLinkSegSearch(h, h->Road->LinkEPS,
                                       std::fmin(std::fmax(ls - pc->s, 0.0), pc->ds), 1, p) == 0;
            if (!ok)
                h->Junction = const_cast<tRoadJunction*>(wasJ);
        }
        if (ok) {
            // Distance along the element in route direction: with borders 5 and 45 and link s = 35
            // it is 30 forward and 10 backward. A result beyond the link part is left to the
            // passage, except on a last element without one.
            const double xf = e->Forward ? h->s - b0 : b1 - h->s;
            /* Before the element's start the point lies in a junction: on a passage. */
            if (xf >= -Eps && (xf <= L + Eps || (elem == nElems(r) - 1 && e->Passage.ds < Eps))) {
                h->RouteS = e->Head.s + xf;
                h->RouteT = e->Forward ? h->t : -h->t;
                h->x = p[0];
                h->y = p[1];
                if (roadEvalSetTangent(h) != 0 || roadEvalLinkHeight(h, e->Link) != 0)
                    return -1;
                h->Junction = nullptr;
                h->Travel = h->RouteS >= sHint - Eps ? 1 : 0;
                return 0;
            }
        }
    }
    // Reached when the hint lies past the link part, or when the link gave no position within it.
    return onPassage(h, e, x, sHint, p);
}

int roadLegacyRouteLocate(tRoadEvalHandle* h)
{
    const tRoadLegacyRoute* r = routeOf(h);
    if (r == nullptr)
        return -1;
    const int n = nElems(r);
    // A route may use the same link or junction more than once. The scan runs from the current
    // element to the end and then backward from the one before it, so later occurrences come
    // first: with c = 2 of 5 the order is 2, 3, 4, 1, 0.
    const int c = h->LegacyElem >= 0 && h->LegacyElem < n ? h->LegacyElem : 0;
    auto tryElem = [&](int k) {
        const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, k);
        if (h->Junction == nullptr && h->Link != nullptr && e->Link == h->Link) {
            if (e->Forward) {
                h->RouteS = e->Head.s + h->s - borderS(e->Link, 0);
                h->RouteT = h->t;
            } else {
                h->RouteS = e->Head.s + borderS(e->Link, 1) - h->s;
                h->RouteT = -h->t;
            }
            h->LegacyElem = k;
            return true;
        }
        // Sharing the junction is not enough, as different elements may cross it on different
        // passages. The point must also project onto this element's passage, otherwise the scan
        // goes on.
        if (h->Junction != nullptr && e->Junction == h->Junction && e->Passage.ds >= Eps) {
            const tRoad* road = h->Road;
            const double p[2] = {h->x, h->y};
            double u = 0, t = 0;
            if (roadSegProjectPoint(&e->Passage, road->LinkMaxIter, road->LinkEPS, h->LatBand, 0,
                                    p, &u, &t) < 0)
                return false;
            h->RouteS = e->Head.s + roadLegacyElemLinkLen(e) + u;
            h->RouteT = t;
            if ((h->OutFlags & ROAD_EO_WIDTH) != 0) {
                h->EdgeT[0] = std::fabs(cubic(e->LeftBorder, u));
                h->EdgeT[1] = std::fabs(cubic(e->RightBorder, u));
            }
            h->LegacyElem = k;
            return true;
        }
        return false;
    };
    for (int k = c; k < n; ++k)
        if (tryElem(k))
            return 0;
    for (int k = c - 1; k >= 0; --k)
        if (tryElem(k))
            return 0;
    return -1;
}

/* ---------------- Path positions ---------------- */

int roadLegacyPathGetT(tRoad* road, int slot, double s, int* elem, int* node, double* t,
                       double* slope)
{
    if (road == nullptr || slot < 0 || slot >= road->OldRoutes.nSlots)
        return -21;
    const tRoadLegacyRoute* r = road->OldRoutes.Slots[slot];
    if (r == nullptr || nElems(r) <= 0)
        return -21;
    // elem and node are both start values and results; either may be null, and a negative start
    // counts as 0. Failures to find the route or element give -21, a missing path node gives -22.
    const int k = roadNodeListFind(&r->Elems, s, elem != nullptr ? std::max(*elem, 0) : 0, nullptr);
    if (k < 0 || k >= nElems(r))
        return -21;
    // Stored before the path node is looked up, so elem is updated even when the call ends with
    // -22.
    if (elem != nullptr)
        *elem = k;
    const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, k);
    // Path nodes count from the element's start, and each cubic from its own node. For an element
    // at 100, a node at 20 and s = 125, x is 25 and the cubic is evaluated at u = 5.
    const double x = s - e->Head.s;
    const int i = roadNodeListFind(&e->Path, x, node != nullptr ? std::max(*node, 0) : 0, nullptr);
    const tRoadLegacyPathNode* pn = roadLegacyPathNode(e, i);
    if (pn == nullptr)
        return -22;
    if (node != nullptr)
        *node = i;
    const double u = x - pn->Head.s;
    if (t != nullptr)
        *t = cubic(pn->c, u);
    if (slope != nullptr)
        *slope = cubicSlope(pn->c, u);
    return 0;
}

int roadLegacyRouteGetPathT(tRoad* road, int routeId, double s, double* t)
{
    const tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr)
        return -21;
    // Searches from the first element and node and uses no handle, so a query here does not
    // disturb an evaluation in progress.
    int elem = 0, node = 0;
    return roadLegacyPathGetT(road, r->Slot, s, &elem, &node, t, nullptr);
}

/* ---------------- Borders, curvature ---------------- */

int roadLegacyRouteBorderDist(tRoadEvalHandle* h, double* left, double* right)
{
    const tRoadLegacyRoute* r = routeOf(h);
    const tRoadLegacyRouteElem* e = r != nullptr ? curElem(h, r) : nullptr;
    if (e == nullptr)
        return -1;
    if (h->Junction != nullptr) {
        const double u = h->RouteS - e->Head.s - roadLegacyElemLinkLen(e);
        *left = std::fabs(cubic(e->LeftBorder, u));
        *right = std::fabs(cubic(e->RightBorder, u));
        return 0;
    }
    if (h->Link == nullptr)
        return -1;
    // EdgeT and t are in link direction, so a backward element swaps the sides. Edges 4 and -3
    // with t = 1 give left 3 and right 4 forward, left 4 and right 3 backward.
    const double t = h->t;
    if (e->Forward) {
        *left = std::fabs(h->EdgeT[0] - t);
        *right = std::fabs(h->EdgeT[1] - t);
    } else {
        *left = std::fabs(h->EdgeT[1] - t);
        *right = std::fabs(h->EdgeT[0] - t);
    }
    return 0;
}

int roadLegacyPathBorderDist(tRoadEvalHandle* h, double* left, double* right)
{
    const tRoadLegacyRoute* r = routeOf(h);
    const tRoadLegacyRouteElem* e = r != nullptr ? curElem(h, r) : nullptr;
    // Off a link there are no lane borders to measure from, so a fixed half is given to each side.
    // The function returns 0 on each way out, so its result code does not tell this case apart.
    if (e == nullptr || h->Junction != nullptr || h->Link == nullptr) {
        *left = *right = 0.5;
        return 0;
    }
    const double tp = h->PathOffset[0];
    // For driving side 0 the distances run to the road's edges. The path offset is in route
    // direction, hence the plus signs backward: edges 4 and -3 with offset 1 give left 2 and right
    // 5.
    if (h->Road->DrivingSide == 0) {
        if (e->Forward) {
            *left = std::fabs(h->EdgeT[0] - tp);
            *right = std::fabs(h->EdgeT[1] - tp);
        } else {
            *left = std::fabs(tp + h->EdgeT[1]);
            *right = std::fabs(h->EdgeT[0] + tp);
        }
        return 0;
    }
    *left = *right = 0;
    // For the other driving side the distances run to the borders of the handle's lane, so LaneId,
    // BorderRec and BorderS must be current. If the lane cannot be resolved, both distances stay
    // 0.
    int type = -1;
    const auto* lane = static_cast<const tRoadLane*>(roadObjGetData(h->Road, h->LaneId, &type));
    const tRoadLaneBorderRec* rec = h->BorderRec;
    if (lane == nullptr || type != OT_Lane || rec == nullptr || lane->Side < 0 || lane->Side > 1 ||
        lane->Idx < 0 || lane->Idx >= rec->nLanes[lane->Side] || rec->Lanes[lane->Side] == nullptr)
        return 0;
    const tRoadLanePoly& poly = rec->Lanes[lane->Side][lane->Idx];
    const double w2 = 0.5 * cubic(poly.w, h->BorderS), c = cubic(poly.c, h->BorderS);
    const double k = e->Forward ? 1 : -1;
    // d is the lane centre, turned into route direction, minus the path offset. Width 3.5, centre
    // -2 and offset -1.75 on a forward element give d = -0.25, so left 1.5 and right 2.0. A path
    // outside the lane gets 0 on that side, not a negative distance.
    const double d = k * (c - k * tp);
    *left = std::fmax(w2 + d, 0.0);
    *right = std::fmax(w2 - d, 0.0);
    return 0;
}

int roadLegacyPathCurvature(tRoadEvalHandle* h, double* curvature)
{
    const tRoadLegacyRoute* r = routeOf(h);
    const tRoadLegacyRouteElem* e = r != nullptr ? curElem(h, r) : nullptr;
    if (e == nullptr)
        return -1;
    // Uses the node stored by pathT, which must have run for the present position. On failure the
    // output is left untouched, so fillCommon keeps its 0.
    const tRoadLegacyPathNode* pn = roadLegacyPathNode(e, h->LegacyElemIdx);
    if (pn == nullptr)
        return -1;
    const double b = h->RouteS - e->Head.s - pn->Head.s;
    if (h->Junction != nullptr) {
        *curvature = roadSegOffsetCurvature(&e->Passage,
                                            h->RouteS - e->Head.s - roadLegacyElemLinkLen(e),
                                            pn->c, b);
        return 0;
    }
    if (h->Link == nullptr || h->PieceIdx < 0)
        return -1;
    const tRoadRefLinePiece* pc = roadRefLinePieceAt(&h->Link->RefLine, h->PieceIdx);
    if (e->Forward) {
        *curvature = roadSegOffsetCurvature(pc, h->s - pc->s, pn->c, b);
    } else {
        // Link t runs opposite to route t here, so the path's cubic goes in negated, and the
        // resulting curvature is negated to give the route's sense.
        const double w[4] = {-pn->c[0], -pn->c[1], -pn->c[2], -pn->c[3]};
        *curvature = -roadSegOffsetCurvature(pc, h->s - pc->s, w, b);
    }
    return 0;
}

/* ---------------- Widths and edges ---------------- */

namespace {

/* Places the handle at route s for the width and edge queries; 0 or -1. */
int placeForQuery(tRoadEvalHandle* h, const tRoadLegacyRoute* r, double s, double t)
{
    // A handle already at this s is reused with its present lateral position; the t passed in
    // counts only when it has to be placed anew.
    const bool placed = std::fabs(s - h->RouteS) <= Eps && curElem(h, r) != nullptr &&
                        (h->Junction != nullptr || h->Link != nullptr);
    if (!placed && placeST(h, r, s, t, false) != 0)
        return -1;
    // placeST without the point skips the full link evaluation, so the lateral classification is
    // done here before the callers read the edges.
    if (h->Junction == nullptr && h->Link != nullptr && roadEvalClassifyLateral(h, h->s) != 0)
        return -1;
    return 0;
}

} // namespace

int roadLegacyRouteGetWidth(tRoadEvalHandle* h, double s, double* left, double* right)
{
    // The outputs are cleared before the first check, so a caller who ignores the return code
    // reads 0 and not an old value.
    double out[2] = {0, 0};
    if (left != nullptr)
        *left = 0;
    if (right != nullptr)
        *right = 0;
    if (h == nullptr || h->Road == nullptr)
        return -111;
    const tRoadLegacyRoute* r = routeOf(h);
    if (r == nullptr)
        return -1;
    double tp = 0;
    if (following(h)) {
        if (pathT(h, r, s) != 0)
            return -1;
        tp = h->PathOffset[0];
    }
    if (placeForQuery(h, r, s, tp) != 0)
        return -1;
    if (following(h)) {
        if (h->Junction == nullptr && h->Link != nullptr) {
            // Called for what it leaves in the handle, which roadLegacyPathBorderDist reads next;
            // the lane record itself is thrown away.
            tRoadLaneInfo scratch;
            roadEvalFillLaneInfo(h, &scratch, roadRouteElemIsForward(h), tp);
        }
        roadLegacyPathBorderDist(h, &out[0], &out[1]);
    } else {
        roadLegacyRouteBorderDist(h, &out[0], &out[1]);
    }
    if (left != nullptr)
        *left = out[0];
    if (right != nullptr)
        *right = out[1];
    return 0;
}

int roadLegacyRouteGetEdgesT(tRoadEvalHandle* h, double s, double* left, double* right)
{
    const tRoadLegacyRoute* r = routeOf(h);
    if (r == nullptr || placeForQuery(h, r, s, 0) != 0)
        return -1;
    double l = 0, rr = 0;
    // The edges are given as lateral positions in link direction and are not turned for a backward
    // element. On a junction both are 0. Unlike the width query, a failure leaves the outputs
    // unwritten.
    if (h->Junction == nullptr && h->Link != nullptr) {
        l = h->EdgeT[0];
        rr = h->EdgeT[1];
    }
    if (left != nullptr)
        *left = l;
    if (right != nullptr)
        *right = rr;
    return 0;
}

int roadLegacyRouteGetRoadWidth(tRoadEvalHandle* h, double s, double* left, double* right)
{
    return roadLegacyRouteGetEdgesT(h, s, left, right);
}

int roadLegacyRouteHasElems(const tRoadEvalHandle* h)
{
    const tRoadLegacyRoute* r = routeOf(h);
    // Also answers for a route still being built, where nElems would say 0: before finalizing one
    // entry is enough, afterwards the closing entry has to be discounted.
    return r != nullptr && r->Elems.Count > (r->Finalized ? 1 : 0) ? 1 : 0;
}

int roadRouteElemIsForward(const tRoadEvalHandle* h)
{
    if (h != nullptr && legacy(h->Road)) {
        const tRoadLegacyRoute* r = routeOf(h);
        const tRoadLegacyRouteElem* e = r != nullptr ? curElem(h, r) : nullptr;
        // Without a current element the direction counts as forward.
        return e == nullptr || e->Forward ? 1 : 0;
    }
    return roadRouteElemAlong(h);
}

/* ---------------- Results ---------------- */

namespace {

/* Position and route coordinates of both result records; the handle's output flags. */
template <class Out>
int fillPosition(const tRoadEvalHandle* h, Out* out)
{
    // Clears the whole record, lanes included, so this has to come before anything else is filled
    // in.
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->x = h->x;
    out->y = h->y;
    out->z = h->z;
    out->s = h->RouteS;
    out->t = following(h) ? h->RouteT - h->PathOffset[0] : h->RouteT;
    return h->OutFlags;
}

/* Directions, curvature, borders, grade, slope, friction and class of both result records. */
template <class Out>
void fillSurface(tRoadEvalHandle* h, const tRoadLegacyRoute* r, Out* out)
{
    Common c;
    fillCommon(h, r, c);
    std::memcpy(out->Normal, c.Normal, sizeof c.Normal);
    std::memcpy(out->Long, c.Long, sizeof c.Long);
    std::memcpy(out->Lat, c.Lat, sizeof c.Lat);
    out->Curv = c.Curv;
    out->Border[0] = c.Border[0];
    out->Border[1] = c.Border[1];
    out->Grade = c.Grade;
    out->Slope = c.Slope;
    out->VCurv = c.VCurv;
    out->Friction = h->Friction;
    out->Class = roadEvalGetClass(h);
}

/* The evaluation and the fields both result records share; the lanes, asked for or needed for
 * the width of a followed path, by the record's own form. 0 or the evaluation's error. */
template <class Out, class FillLanes>
int evalInto(tRoadEvalHandle* h, const char* prefix, int mode, const tRoadRouteEvalIn* in,
             Out* out, FillLanes fillLanes)
{
    const tRoadLegacyRoute* r = checked(h);
    if (r == nullptr)
        return ROAD_ERR_NO_ROUTE;
    // An error returns before the record is touched, so the caller's earlier contents remain.
    if (const int rv = roadLegacyRouteEval(h, prefix, mode, in); rv != 0)
        return rv;
    const int f = fillPosition(h, out);
    // Lanes come before fillSurface, because the border distances of a followed path may rest on
    // the lane found here.
    if ((f & ROAD_EO_LANES) != 0 || ((f & ROAD_EO_WIDTH) != 0 && following(h)))
        fillLanes();
    fillSurface(h, r, out);
    return 0;
}

} // namespace

int roadLegacyRouteEvalOut(tRoadEvalHandle* h, const char* prefix, int mode,
                           const tRoadRouteEvalIn* in, tRoadRouteEvalOut* out)
{
    return evalInto(h, prefix, mode, in, out, [&] {
        roadEvalFillLaneInfo(h, &out->Lanes, roadRouteElemIsForward(h),
                             following(h) ? h->PathOffset[0] : h->RouteT);
    });
}

int roadLegacyRouteEvalExtOut(tRoadEvalHandle* h, const char* prefix, int mode,
                              const tRoadRouteEvalIn* in, tRoadRouteEvalExtOut* out)
{
    if (const int rv = evalInto(h, prefix, mode, in, out, [&] {
            roadEvalFillLaneLayout(h, roadRouteElemIsForward(h), &out->Lanes);
        });
        rv != 0)
        return rv;
    const tRoadLegacyRoute* r = checked(h);
    out->PathOffset = h->PathOffset[0];

    const int k = h->LegacyElem;
    const tRoadLegacyRouteElem* e = curElem(h, r);
    // Without a current element, the fields below keep the 0 from the clearing in fillPosition.
    if (e == nullptr)
        return 0;
    const double L = roadLegacyElemLinkLen(e);
    int consider = k;
    if (h->Junction != nullptr) {
        h->LastJuncId = h->Junction->ObjId;
        out->OnJunction = 1;
        // On a passage the element's own junction is the one being crossed, so the next one is
        // looked up at the following element. On the last element it stays with the current one.
        if (k + 1 < nElems(r))
            consider = k + 1;
        out->DistFromLinkStart = 0;
    } else {
        if (h->Link != nullptr)
            h->LastLinkId = h->Link->ObjId;
        out->OnJunction = 0;
        out->DistFromLinkStart = h->RouteS - e->Head.s;
    }
    // The last link and junction are remembered in the handle, so on a junction the link reported
    // is the one last recorded, and on a link likewise the junction.
    out->LinkObjId = h->LastLinkId;
    out->JuncObjId = h->LastJuncId;
    out->ElemS0 = e->Head.s;
    out->ElemLinkEndS = e->Head.s + L;
    // Becomes negative on the passage: element start 100, link part 40 and route s 150 give -10.
    out->DistToLinkEnd = e->Head.s + L - h->RouteS;
    const tRoadLegacyRouteElem* ce = roadLegacyRouteElem(r, consider);
    out->NextJuncObjId = ce != nullptr && ce->Junction != nullptr ? ce->Junction->ObjId : -1;
    return 0;
}
