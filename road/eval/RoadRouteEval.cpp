/*
 * Following a route with an evaluation handle: selection, the location of a route position
 * (s, t) or of a point, and the results built on it (frame, curvature, border distances, lanes,
 * the element position of the extended result, the widths along the route).
 *
 * A point that moves a little is found again from the handle's cached route element, driving
 * element and reference-line piece in a few steps; the global search is the last resort. Nothing
 * here allocates or stores messages (failures go to RoadLogErr, only with a prefix).
 *
 * A route handle and a path handle that follow the same point (the car's road sensor) are
 * evaluated in one call: the path handle takes the route handle's location where it is shown to
 * be what its own search would find bit for bit (locateFrom), and searches itself otherwise.
 *
 * The handle keeps the selected route's object id beside its record: a route deleted after the
 * selection is noticed there (the record its id holds is another, or none) instead of being
 * read through the stale pointer.
 */
#include "road/eval/roadRoute.h"

#include "road/eval/roadEvalLanesBody.h"
#include "road/eval/roadEvalLinkBody.h"
#include "road/eval/roadPathCurvBody.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"
#include "numerics/DetMath.h"
#include "numerics/Vec3.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr double Eps = 1e-9;

bool legacy(const tRoad* road)
{
    return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

int dirOf(const tRoadPath* p)
{
    return p != nullptr && p->Dir == -1 ? -1 : 1;
}

/* The connection path of the element's junction passage, lying on a junction. */
const tRoadConPath* passPath(const tRoadRouteLinkElem& e)
{
    return e.Pass != nullptr ? e.Pass->ConPath : nullptr;
}

/* Route s of a link s on element k, and back. */
double linkToRouteS(const tRoadRoute* r, int k, double u)
{
    double a = 0, b = 0;
    roadRouteElemLinkRange(r, k, &a, &b);
    const tRoadRouteLinkElem& e = r->Elems[k];
    return e.Dir == -1 ? e.s0 + (b - u) : e.s0 + (u - a);
}

double routeToLinkS(const tRoadRoute* r, int k, double w)
{
    double a = 0, b = 0;
    roadRouteElemLinkRange(r, k, &a, &b);
    return r->Elems[k].Dir == -1 ? b - w : a + w;
}

/* The cached route element, or -1 when it is unset or lies outside this route. */
int cachedElem(const tRoadEvalHandle* h, const tRoadRoute* r)
{
    return h->RouteElem >= 0 && h->RouteElem < r->nElems ? h->RouteElem : -1;
}

/* The driving element holding route s x within the current route element. Inline: the link
 * part of every route evaluation asks it. */
inline int findDrvElem(tRoadEvalHandle* h, const tRoadRoute* r, double x)
{
    const tRoadDrvPath* dp = r->DrvPath;
    if (dp == nullptr || h->RouteElem < 0 || h->RouteElem >= r->nElems)
        return -1;
    const tRoadRouteLinkElem& e = r->Elems[h->RouteElem];
    const int f = e.FirstDrvElem, l = e.LastDrvElem;
    int i = h->RouteElemIdx;
    if (i < f)
        i = f;
    /* A cached index past the element restarts at its first driving element: restarting
     * before it could match a neighbour sharing the element's start and refuse a valid s. */
    if (i > l)
        i = f;
    for (;;) {
        if (i < 0 || i >= dp->nElems)
            return -1;
        const tRoadDrvPathElem& d = dp->Elems[i];
        if (x < d.RouteS0 - Eps) {
            if (--i < f)
                return -1;
        } else if (x > d.RouteS0 + d.RefLength + Eps) {
            if (++i > l)
                return -1;
        } else {
            break;
        }
    }
    if (i < f || i > l)
        return -1;
    h->RouteElemIdx = i;
    h->Path = dp->Elems[i].Path;
    return 0;
}

/* Route t from the link t (linkToRoute 1) or the link t from the route t (0), on a link. */
int setT(tRoadEvalHandle* h, double value, int linkToRoute)
{
    const tRoadPath* p = h->Path;
    if (p == nullptr)
        return -1;
    double op = 0, slope = 0;
    if (roadEvalPathLateralT(h, p->ObjId, h->s, &h->PathPieceIdx[0], &op, &slope) != 0)
        return -1;
    h->TraceLatT = op;
    h->TraceLatSlope = slope;
    const int d = dirOf(p);
    if (h->PathMode) {
        h->PathOffset[0] = d * op;
        h->PathOffset[1] = slope;
        if (linkToRoute) {
            h->RouteT = d * (value - op);
        } else {
            h->t = op + d * value;
            h->RouteT = value;
        }
    } else if (linkToRoute) {
        h->RouteT = d * value;
    } else {
        h->t = d * value;
        h->RouteT = value;
    }
    return 0;
}

/* s/t location. */
int locateST(tRoadEvalHandle* h, const tRoadRoute* r, double s, double t)
{
    const int n = r->nElems;
    if (n <= 0 || s < -Eps || s > r->Length + Eps)
        return -1;
    int k = n - 1;
    if (std::fabs(s - r->Length) > Eps) {
        k = cachedElem(h, r);
        if (k < 0)
            k = 0;
        while (r->Elems[k].s0 > s + Eps)
            if (--k < 0)
                return -1;
        while (s >= r->Elems[k].s0 + r->Elems[k].Length - Eps)
            if (++k >= n)
                return -1;
    }
    const tRoadRouteLinkElem& e = r->Elems[k];
    h->RouteElem = k;
    if (findDrvElem(h, r, s) != 0)
        return -1;
    h->Travel = s >= h->RouteS - Eps ? 1 : 0;
    const double w = s - e.s0;
    const tRoadPath* p = h->Path;
    const int d = dirOf(p);
    const bool onJunction = p->Type == OT_ConPath && e.Pass != nullptr &&
                            p == &e.Pass->ConPath->Path;
    double ls = 0;
    if (!onJunction) {
        ls = routeToLinkS(r, k, w);
        if (h->Junction != nullptr || h->Link != e.Link)
            h->PieceIdx = -1;
        if (h->Link != e.Link) {
            const int piece = h->PieceIdx;
            roadEvalDropLink(h);
            h->PieceIdx = piece;
        }
        h->Link = e.Link;
        h->Junction = nullptr;
    } else {
        roadEvalEnterJunction(h, e.Pass->Junction);
        const double pb = e.Pass->s;
        ls = d == 1 ? w - pb : pb - w + p->Extent;
    }
    if (std::fabs(ls) < Eps)
        ls = 0;
    h->RouteS = s;
    h->RouteT = t;
    h->s = ls;

    if (!onJunction) {
        const tRoadRefLine* rl = &e.Link->RefLine;
        if (roadSegIndexTrack(rl, ls, &h->PieceIdx) != 0 || h->PieceIdx < 0 ||
            h->PieceIdx >= roadRefLineNPieces(rl)) {
            h->Link = nullptr;
            return -1;
        }
        if (setT(h, t, 0) != 0)
            return -1;
        return roadEvalLinkPlace(h, e.Link, ls);
    }

    const tRoadConPath* cp = e.Pass->ConPath;
    h->PathOffset[0] = h->PathOffset[1] = 0;
    h->t = d * t;
    double xy[2], tan[2];
    if (h->PathMode && cp->OwnCurve != nullptr && roadRefLineNPieces(cp->OwnCurve) > 0) {
        const double from = d == 1 ? ls : p->Extent - ls;
        const double cs = p->Extent > Eps ? from * p->Length / p->Extent : 0;
        const tRoadRefLine* own = cp->OwnCurve;
        if (roadSegIndexTrack(own, cs, &h->PathPieceIdx[1]) != 0 || h->PathPieceIdx[1] < 0 ||
            h->PathPieceIdx[1] >= roadRefLineNPieces(own))
            return -1;
        const tRoadRefLinePiece* pc = roadRefLinePieceAt(own, h->PathPieceIdx[1]);
        if (roadSegCalcXY(pc, cs - pc->s, t, xy, tan) < 0)
            return -1;
        tan[0] *= d;
        tan[1] *= d;
        h->PathS = cs;
    } else {
        const tRoadRefLine* base = cp->RefLine;
        if (base == nullptr || roadRefLineNPieces(base) <= 0 ||
            roadSegCalcXY(roadRefLinePieceAt(base, 0), ls, d * t, xy, tan) < 0)
            return -1;
    }
    h->Tangent[0] = tan[0];
    h->Tangent[1] = tan[1];
    h->TangentZ = 0;
    const double pt[3] = {xy[0], xy[1], h->z};
    tRoadPatch* patch = h->Patch;
    if (roadJunctionProjectPoint(h, e.Pass->Junction, patch, pt, 0, patch == nullptr) != 0)
        return -1;
    h->s = ls;
    h->t = d * t;
    return 0;
}

/* Projection of the handle's point onto the passage's connection path (the handle is on the
 * passage's junction). */
int onPassage(tRoadEvalHandle* h, const tRoadRoute* r, int k, const double p[3])
{
    const tRoadRouteLinkElem& e = r->Elems[k];
    const tRoadConPath* cp = passPath(e);
    if (cp == nullptr)
        return -1;
    const tRoadPath* path = &cp->Path;
    const int d = dirOf(path);
    const tRoad* road = h->Road;
    if (h->PathMode && cp->OwnCurve != nullptr && roadRefLineNPieces(cp->OwnCurve) > 0) {
        const tRoadRefLine* own = cp->OwnCurve;
        const double lo = 0, hi = own->Length, guess = 0;
        double s = 0, t = 0;
        int piece = -1;
        if (roadRefLineCalcST(own, p, &s, &t, -1, road->LinkMaxIter, road->LinkEPS, &guess, &lo,
                              &hi, &piece) != 0)
            return -1;
        h->PathPieceIdx[1] = piece;
        const double w = path->Length > Eps ? s * path->Extent / path->Length : 0;
        h->RouteT = t;
        h->RouteS = e.s0 + e.Pass->s + w;
        h->s = d == 1 ? w : path->Extent - w;
        h->t = 0;
        h->PathS = s;
        if ((h->OutFlags & ROAD_EO_WIDTH) != 0)
            h->EdgeT[0] = h->EdgeT[1] = 0.5 * roadPathGetWidth(h->Road, path->ObjId, w);
    } else {
        const tRoadRefLine* base = cp->RefLine;
        if (base == nullptr || roadRefLineNPieces(base) <= 0)
            return -1;
        const tRoadRefLinePiece* pc = roadRefLinePieceAt(base, 0);
        const double L = pc->ds;
        const double starts[4] = {d == -1 ? L : 0, 0.5 * L, 0, L};
        double u = 0, t = 0;
        bool ok = false;
        for (const double u0 : starts) {
            if (roadSegProjectPoint(pc, road->LinkMaxIter, road->LinkEPS, h->LatBand, u0, p, &u,
                                    &t) >= 0) {
                ok = true;
                break;
            }
        }
        if (!ok)
            return -1;
        h->RouteS = e.s0 + e.Pass->s + (d == -1 ? L - u : u);
        h->RouteT = d == 1 ? t : -t;
        h->s = u;
        h->t = t;
        if ((h->OutFlags & ROAD_EO_WIDTH) != 0)
            h->EdgeT[0] = h->EdgeT[1] = 0;
    }
    const double hint = h->RouteS;
    h->RouteElem = k;
    if (findDrvElem(h, r, h->RouteS) != 0)
        return -1;
    h->PathOffset[0] = h->PathOffset[1] = 0;
    h->Travel = h->RouteS >= hint - Eps ? 1 : 0;
    return 0;
}

/* The link part of element k for a point: projection from the cached piece, the link steps
 * inline (the road sensor runs this every cycle); itself inline in the element step. */
inline int onLinkPart(tRoadEvalHandle* h, const tRoadRoute* r, int k,
                      double hint, const double p[3])
{
    const tRoadRouteLinkElem& e = r->Elems[k];
    const double b = roadEvalFMax(0.0, hint - e.s0);
    h->TraceElem = -1;
    if (e.Link != h->Link || k != h->RouteElem) {
        roadEvalDropLink(h);
        h->Link = e.Link;
        h->Junction = nullptr;
    }
    const tRoadRefLine* rl = &e.Link->RefLine;
    /* the element's link range once for both conversions (routeToLinkS, linkToRouteS) */
    double la = 0, lb = 0;
    roadRouteElemLinkRange(r, k, &la, &lb);
    const bool back = e.Dir == -1;
    const double u = back ? lb - b : la + b;
    if (h->PieceIdx < 0 && (roadSegIndexTrack(rl, u, &h->PieceIdx) != 0 || h->PieceIdx < 0))
        return -1;
    if (h->PieceIdx >= roadRefLineNPieces(rl))
        return -1;
    const tRoadRefLinePiece* pc = roadRefLinePieceAt(rl, h->PieceIdx);
    const double u0 = roadEvalFMin(roadEvalFMax(u - pc->s, 0.0), pc->ds);
    roadlink::RangeHit in;
    if (roadlink::linkSegSearch(h, h->Road->LinkEPS, u0, 1, p, true, &pc, &in) != 0)
        return -1;
    const double rs = back ? e.s0 + (lb - h->s) : e.s0 + (h->s - la);
    if (e.Pass != nullptr && rs - e.s0 > e.Pass->s + Eps)
        return 1;   /* passed into the junction passage */
    const double uu = h->s - pc->s;
    if (h->SegEnds.For == pc && h->SegEnds.Straight != 0 && std::isfinite(uu)) {
        /* a straight piece checked in this evaluation: the derivative is (x[1], y[1]) */
        h->Tangent[0] = h->SegEnds.TanR[0];
        h->Tangent[1] = h->SegEnds.TanR[1];
    } else {
        double dx = (3.0 * pc->x[3] * uu + 2.0 * pc->x[2]) * uu + pc->x[1];
        double dy = (3.0 * pc->y[3] * uu + 2.0 * pc->y[2]) * uu + pc->y[1];
        const double len = std::sqrt(dx * dx + dy * dy);
        const double f = len >= Eps ? 1 / len : len;
        h->Tangent[0] = dx * f;
        h->Tangent[1] = dy * f;
    }
    h->TangentZ = 0;
    h->x = p[0];
    h->y = p[1];
    /* h's link is the element's (set above) */
    if (roadlink::linkHeight(h, e.Link, in.Plain, in.SmallTe) != 0)
        return -1;
    h->Junction = nullptr;
    h->RouteS = rs;
    h->RouteElem = k;
    h->Travel = rs >= hint - Eps ? 1 : 0;
    if (findDrvElem(h, r, rs) != 0 || setT(h, h->t, 1) != 0)
        return -1;
    h->TraceElem = k;
    return 0;
}

int onElem(tRoadEvalHandle* h, const tRoadRoute* r, double hint, const double p[3], int k)
{
    const int n = r->nElems;
    if (k == n) {
        if (r->LoopElem < 0 || r->DrvPath == nullptr || r->LoopElem >= r->DrvPath->nElems)
            return -1;
        k = r->DrvPath->Elems[r->LoopElem].RouteElem;
    }
    if (k < 0 || k >= n)
        return -1;
    const tRoadRouteLinkElem& e = r->Elems[k];
    const double b = roadEvalFMax(0.0, hint - e.s0);
    if (e.Pass == nullptr || b < e.Pass->s - Eps) {
        const int rv = onLinkPart(h, r, k, hint, p);
        if (rv == 0)
            return 0;
        if (rv < 0 && e.Pass == nullptr) {
            if (k == h->RouteElem && k < n - 2)
                return onLinkPart(h, r, k + 1, hint, p) == 0 ? 0 : -1;
            return -1;
        }
        if (e.Pass == nullptr)
            return -1;
    }
    tRoadJunction* j = e.Pass->Junction;
    tRoadPatch* patch = h->Junction == j ? h->Patch : nullptr;
    if (roadJunctionProjectPoint(h, j, patch, p, 0, patch == nullptr) != 0 || h->Junction != j)
        return -1;
    return onPassage(h, r, k, p);
}

/* Inline in the point evaluation, which runs it for every route evaluation of a point. twin,
 * when given, is a handle whose record up to its own fields (Name on) was h's before its
 * evaluation began (roadEvalBegin), but for PathPieceIdx[1], and stays so while h is located
 * (RoadRouteEvalExtPath's path handle): a failed try takes that part back from it with the
 * begin step's and this function's writes again, and only the rest is saved. */
inline int locatePoint(tRoadEvalHandle* h, const tRoadRoute* r,
                       double hint, const double p[3],
                       const tRoadEvalHandle* twin = nullptr)
{
    const int n = r->nElems;
    if (n <= 0)
        return -1;
    h->x = p[0];
    h->y = p[1];
    h->z = p[2];
    h->TraceElem = -1;
    const int c = cachedElem(h, r);
    int cand[3] = {-1, -1, -1};
    if (c >= 0) {
        const tRoadRouteLinkElem& e = r->Elems[c];
        if (hint >= e.s0 - Eps && hint < e.s0 + e.Length - Eps) {
            cand[0] = c;
            cand[1] = c + 1;
            cand[2] = c - 1;
        } else {
            cand[0] = c + 1;
            cand[1] = c - 1;
        }
    } else {
        int m = n - 1;
        for (int k = 0; k < n; ++k) {
            if (r->Elems[k].s0 + r->Elems[k].Length >= hint - Eps) {
                m = k;
                break;
            }
        }
        cand[0] = m;
        cand[1] = m + 1;
        cand[2] = m - 1;
    }
    /* A failed try gives back the handle's record but for its kept data, which hold what they
     * were computed from (the segment search's end data, the facts) or are not written here
     * (the route frame): the copies leave them out. */
    constexpr size_t Head = offsetof(tRoadEvalHandle, SegEnds);
    static_assert(offsetof(tRoadEvalHandle, SegEnds) < offsetof(tRoadEvalHandle, KeptFrame) &&
                      offsetof(tRoadEvalHandle, KeptFrame) < offsetof(tRoadEvalHandle, Facts) &&
                      offsetof(tRoadEvalHandle, Facts) + sizeof(tRoadEvalFacts) == sizeof(tRoadEvalHandle),
                  "the kept data lie together and end the handle");
    constexpr size_t Own = offsetof(tRoadEvalHandle, Name);
    /* The junction arms' positions: only the junction step and the bumps of a point on a
     * junction write them. A try on an element without a passage runs the link parts alone,
     * which with no bumps asked leave them as they were; such a try saves the rest only. */
    constexpr size_t Arms = offsetof(tRoadEvalHandle, ArmSlots);
    constexpr size_t ArmsEnd = Arms + sizeof(tRoadEvalHandle::ArmSlots);
    static_assert(Own < Arms && ArmsEnd < Head, "the arm slots lie in the own block");
    /* the location's serial is given back with the own block's end in either case */
    static_assert(offsetof(tRoadEvalHandle, LocSerial) >= ArmsEnd && offsetof(tRoadEvalHandle, LocSerial) < Head,
                  "the location's serial lies after the arm slots");
    alignas(tRoadEvalHandle) unsigned char save[Head];
    auto* bytes = reinterpret_cast<unsigned char*>(h);
    /* Copies the handle's saved part into (toSave) or back from the save; each case with its
     * own fixed extent. */
    const bool withTwin = twin != nullptr;
    auto copyPart = [&](bool toSave, bool arms) {
        unsigned char* dst = toSave ? save : bytes;
        const unsigned char* src = toSave ? bytes : save;
        if (withTwin) {
            if (arms) {
                std::memcpy(dst + Own, src + Own, Head - Own);
                return;
            }
            std::memcpy(dst + Own, src + Own, Arms - Own);
        } else {
            if (arms) {
                std::memcpy(dst, src, Head);
                return;
            }
            std::memcpy(dst, src, Arms);
        }
        std::memcpy(dst + ArmsEnd, src + ArmsEnd, Head - ArmsEnd);
    };
    for (const int k : cand) {
        if (k < 0)
            continue;
        const bool arms = k >= n || r->Elems[k].Pass != nullptr || h->BumpMask > 0;
        copyPart(true, arms);
        const int32_t ownPiece = h->PathPieceIdx[1];
        if (onElem(h, r, hint, p, k) == 0) {
            if ((h->OutFlags & 0x1F) != 0 && h->Junction != nullptr) {
                /* On the passage the frame follows the connection path's base line. */
                const tRoadRouteLinkElem& e = r->Elems[h->RouteElem];
                const tRoadConPath* cp = passPath(e);
                if (cp != nullptr && cp->RefLine != nullptr && roadRefLineNPieces(cp->RefLine) > 0) {
                    const tRoadRefLinePiece* pc = roadRefLinePieceAt(cp->RefLine, 0);
                    double u = h->RouteS - e.s0 - e.Pass->s;
                    if (dirOf(h->Path) == -1)
                        u = cp->RefLine->Length - u;
                    h->Tangent[0] = (3.0 * pc->x[3] * u + 2.0 * pc->x[2]) * u + pc->x[1];
                    h->Tangent[1] = (3.0 * pc->y[3] * u + 2.0 * pc->y[2]) * u + pc->y[1];
                    h->TangentZ = 0;
                }
            }
            return 0;
        }
        if (twin != nullptr) {
            std::memcpy(bytes, twin, Own);
            h->PathPieceIdx[1] = ownPiece;
            roadEvalClearLocation(h);
            h->x = p[0];
            h->y = p[1];
            h->z = p[2];
        }
        copyPart(false, arms);
    }
    h->RouteElem = -1;
    const int rv = roadEvalGlobalSearch(h, &hint, p);
    h->TraceElem = -1;
    return rv;
}

/* Attaches the handle's located position to element k. */
int onElemLocated(tRoadEvalHandle* h, const tRoadRoute* r, int k)
{
    const tRoadRouteLinkElem& e = r->Elems[k];
    if (h->Link != nullptr && h->Link == e.Link && h->Junction == nullptr) {
        const double rs = linkToRouteS(r, k, h->s);
        if (rs < e.s0 - Eps || rs > e.s0 + (e.Pass != nullptr ? e.Pass->s : e.Length) + Eps)
            return -1;
        h->RouteS = rs;
        h->RouteElem = k;
        return findDrvElem(h, r, rs) == 0 && setT(h, h->t, 1) == 0 ? 0 : -1;
    }
    if (h->Junction != nullptr && e.Pass != nullptr && h->Junction == e.Pass->Junction) {
        const double p[3] = {h->x, h->y, h->z};
        return onPassage(h, r, k, p);
    }
    return -1;
}

bool anyNaN(const tRoadEvalHandle* h)
{
    return std::isnan(h->x) || std::isnan(h->y) || std::isnan(h->z) || std::isnan(h->RouteS) ||
           std::isnan(h->RouteT);
}

using vec3::cross;

void unit(double v[3])
{
    const double l = vec3::norm(v);
    const double f = l >= Eps ? 1 / l : l;
    v[0] *= f;
    v[1] *= f;
    v[2] *= f;
}

/* Whether hypot(a, b) > 0: an infinity wins over a NaN, a NaN gives NaN, else not both zero. */
bool hypotPositive(double a, double b)
{
    if (std::isinf(a) || std::isinf(b))
        return true;
    if (std::isnan(a) || std::isnan(b))
        return false;
    return a != 0 || b != 0;
}

/* v[2] over v's horizontal length, 0 for a vertical v. A zero rise (a flat road) is that zero
 * with its sign, as the division gives, without the hypot. */
double riseOver(const double v[3])
{
    if (v[2] == 0)
        return hypotPositive(v[0], v[1]) ? v[2] : 0.0;
    const double hl = std::hypot(v[0], v[1]);
    return hl > 0 ? v[2] / hl : 0.0;
}

/* The frame of one result with what it was formed from (tRoadEvalFrame). A second result of
 * the same gradient and tangent to the bit takes it instead of forming it again. */
using Frame = tRoadEvalFrame;

bool sameBits3(const double* a, const double* b, int n)
{
    return std::memcmp(a, b, sizeof(double) * n) == 0;
}

/* The same for a lane id. */
bool laneCubics(const tRoadEvalHandle* h, int laneId, const tRoadLanePoly** poly)
{
    int type = -1;
    const auto* lane = static_cast<const tRoadLane*>(roadObjGetData(h->Road, laneId, &type));
    return lane != nullptr && type == OT_Lane && roadcurv::laneCubicsOf(h, lane, poly);
}

double cubic(const double c[4], double x)
{
    return c[0] + x * (c[1] + x * (c[2] + x * c[3]));
}

void laneWidths(const tRoadEvalHandle* h, const tRoadRoute* r, int laneId, double out[2])
{
    out[0] = out[1] = 0;
    const tRoadLanePoly* poly = nullptr;
    if (!laneCubics(h, laneId, &poly))
        return;
    const double ds = h->BorderS;
    const int D = r->Elems[h->RouteElem].Dir == -1 ? -1 : 1;
    const double W = cubic(poly->w, ds), C = cubic(poly->c, ds);
    const double q = (C - h->PathOffset[0] * D) * D;
    out[0] = std::fmax(0.5 * W + q, 0.0);
    out[1] = std::fmax(0.5 * W - q, 0.0);
}

void pathBorders(tRoadEvalHandle* h, const tRoadRoute* r, int laneId, double out[2])
{
    out[0] = out[1] = 0;
    const tRoadPath* p = h->Path;
    if (p == nullptr)
        return;
    if (h->Junction != nullptr || h->Link == nullptr) {
        const tRoadConPath* cp = passPath(r->Elems[h->RouteElem]);
        const double w = cp != nullptr ? roadPathGetWidth(h->Road, cp->Path.ObjId, h->PathS) : 0;
        out[0] = out[1] = 0.5 * w;
        return;
    }
    if (p->Type == OT_ConPath || p->Type == OT_UserPath) {
        const double w = roadPathGetWidth(h->Road, p->ObjId, h->PathS);
        const double o = h->PathOffset[0];
        if (std::fabs(w - ROAD_CP_NO_WIDTH) <= Eps) {
            if (roadRouteElemAlong(h)) {
                out[0] = std::fabs(h->EdgeT[0] - o);
                out[1] = std::fabs(h->EdgeT[1] - o);
            } else {
                out[0] = std::fabs(h->EdgeT[1] + o);
                out[1] = std::fabs(h->EdgeT[0] + o);
            }
        } else if (std::fabs(w - ROAD_CP_WIDTH_FROM_PATH) <= Eps) {
            laneWidths(h, r, laneId, out);
        } else {
            out[0] = out[1] = 0.5 * w;
        }
        return;
    }
    laneWidths(h, r, laneId, out);
}

} // namespace

double roadEvalPathCurvature(tRoadEvalHandle* h)
{
    return roadcurv::pathCurvature(h);
}

namespace {

/* The result's direction v with the sines c, d of its turn, and what forming it writes to the
 * handle: the tangent turned to the route's sense and, in path mode off a junction, to the
 * path's own heading. Half of the result step's handle writes (resultPathS the other). */
inline void resultDirection(tRoadEvalHandle* h, int delta, bool onJ, double v[3], double& c,
                            double& d)
{
    h->Tangent[0] *= delta;
    h->Tangent[1] *= delta;
    v[0] = h->Tangent[0];
    v[1] = h->Tangent[1];
    v[2] = h->TangentZ;
    c = 0;
    d = 1;
    if (h->PathMode && !onJ) {
        /* A path parallel to the reference line (slope +-0) turns nothing: atan2, sin and
         * cos of a zero give that zero, the zero and 1 exactly. */
        const double phi =
            h->PathOffset[1] == 0 ? h->PathOffset[1] : detmath::atan2(h->PathOffset[1], 1.0);
        if (phi != 0)
            detmath::sincos(phi, &c, &d);
        else
            c = phi;
        const double x = v[0] * d - v[1] * c, y = v[1] * d + v[0] * c;
        h->Tangent[0] = x;
        h->Tangent[1] = y;
        h->TangentZ = 0;
        v[0] = x;
        v[1] = y;
        v[2] = 0;
    } else if (h->PathMode) {
        const double phi = std::fabs(v[0]) < Eps && std::fabs(v[1]) < Eps
                               ? 0
                               : detmath::atan2(v[1], v[0]);
        detmath::sincos(phi - h->PatchHeading, &c, &d);
    }
}

/* The s along the path that the result step keeps in path mode with curvature or widths. */
inline void resultPathS(tRoadEvalHandle* h)
{
    if (h->PathMode && (h->OutFlags & (ROAD_EO_CURV | ROAD_EO_WIDTH)) != 0 && h->Path != nullptr &&
        h->Link != nullptr) {
        /* the handle's path is its driving element's, the road's record of its id */
        double ps = 0;
        if (roadPathRefSToSOf(h->Path, h->s, 0, &ps) == 0)
            h->PathS = ps;
    }
}

/* The common part of both results (Out, either result record) into its fields: frame
 * vectors, curvature, borders, grade, slope and vertical curvature. Inline in both result
 * steps, which run it every cycle. */
template <class Out>
inline void fillCommon(tRoadEvalHandle* h, const tRoadRoute* r, int laneId,
                       Out& o, Frame* keep = nullptr,
                       const Frame* prior = nullptr)
{
    /* Zeros where no step below writes (the vectors only without their flags): each of these
     * fields of the result is written here. */
    o.Curv = 0;
    o.Border[0] = o.Border[1] = 0;
    o.Grade = o.Slope = o.VCurv = 0;
    const int f = h->OutFlags;
    const int delta = dirOf(h->Path);
    const bool onJ = h->Junction != nullptr;
    if ((f & 0x5F) != 0) {
        double v[3], c, d;
        resultDirection(h, delta, onJ, v, c, d);
        const bool reuse = prior != nullptr && prior->Valid && prior->Flags == (f & 0x5F) &&
                           sameBits3(prior->Grad, h->Grad, 2) && sameBits3(prior->V, v, 3);
        if (reuse) {
            std::memcpy(o.Normal, prior->Normal, sizeof o.Normal);
            std::memcpy(o.Long, prior->Long, sizeof o.Long);
            std::memcpy(o.Lat, prior->Lat, sizeof o.Lat);
            o.Grade = prior->Grade;
            o.Slope = prior->Slope;
        } else {
            double n[3];
            roadEvalNormal(h, n);
            double l[3], g[3];
            cross(n, v, l);
            cross(l, n, g);
            unit(l);
            unit(g);
            if ((f & ROAD_EO_NORMAL) != 0)
                std::memcpy(o.Normal, n, sizeof n);
            else
                o.Normal[0] = o.Normal[1] = o.Normal[2] = 0;
            std::memcpy(o.Long, g, sizeof g);
            std::memcpy(o.Lat, l, sizeof l);
            if ((f & ROAD_EO_GRADE) != 0)
                o.Grade = riseOver(g);
            if ((f & ROAD_EO_SLOPE) != 0)
                o.Slope = riseOver(l);
        }
        /* keep may be prior: it is read above only, and a prior taken holds what keep would */
        if (keep != nullptr && !(reuse && keep == prior)) {
            *keep = {{h->Grad[0], h->Grad[1]}, {v[0], v[1], v[2]}, f & 0x5F, {}, {}, {},
                     o.Grade, o.Slope, true};
            std::memcpy(keep->Normal, o.Normal, sizeof o.Normal);
            std::memcpy(keep->Long, o.Long, sizeof o.Long);
            std::memcpy(keep->Lat, o.Lat, sizeof o.Lat);
        }
        if ((f & ROAD_EO_VCURV) != 0)
            o.VCurv = d * d * h->VCurv[0] + c * c * h->VCurv[1];
    } else {
        for (int i = 0; i < 3; i++)
            o.Normal[i] = o.Long[i] = o.Lat[i] = 0;
        if (keep != nullptr)
            keep->Valid = 0;
    }
    resultPathS(h);
    if ((f & ROAD_EO_CURV) != 0) {
        if (h->PathMode) {
            o.Curv = roadEvalPathCurvature(h);
        } else if (onJ) {
            const tRoadRouteLinkElem& e = r->Elems[h->RouteElem];
            const tRoadConPath* cp = passPath(e);
            if (cp != nullptr && cp->RefLine != nullptr && roadRefLineNPieces(cp->RefLine) > 0) {
                double u = h->RouteS - e.s0 - e.Pass->s;
                if (delta == -1)
                    u = cp->Path.Extent - u;
                o.Curv = roadSegCurvature(roadRefLinePieceAt(cp->RefLine, 0), u) * delta;
            }
        } else if (h->Link != nullptr && h->PieceIdx >= 0) {
            const tRoadRefLinePiece* pc = roadRefLinePieceAt(&h->Link->RefLine, h->PieceIdx);
            o.Curv = roadSegCurvature(pc, h->s - pc->s) * delta;
        }
    }
    if ((f & ROAD_EO_WIDTH) != 0) {
        if (h->PathMode) {
            pathBorders(h, r, laneId, o.Border);
        } else if (!onJ && h->Link != nullptr) {
            const double c0 = h->CentreOffset;
            if (roadRouteElemAlong(h)) {
                o.Border[0] = std::fabs(h->EdgeT[0] - c0);
                o.Border[1] = std::fabs(h->EdgeT[1] - c0);
            } else {
                o.Border[0] = std::fabs(h->EdgeT[1] - c0);
                o.Border[1] = std::fabs(h->EdgeT[0] - c0);
            }
        }
    }
}

/* The body of roadEvalRoute, inline where the route evaluations look their route up. */
inline tRoadRoute* routeOf(const tRoadEvalHandle* h)
{
    if (h == nullptr || h->Route == nullptr || h->Road == nullptr)
        return nullptr;
    /* roadObjGetData's lookup inline: every route evaluation asks this several times */
    const tRoadObj* e = roadObjEntry(h->Road, h->RouteObjId);
    if (e == nullptr || e->Type != OT_Route || e->Record != h->Route)
        return nullptr;
    auto* r = static_cast<tRoadRoute*>(e->Record);
    return r->Serial == h->RouteSerial ? r : nullptr;
}

/* roadEvalCheckHandle's checks with a route required, without a message, and the route: for a
 * road that is not a legacy one the route is looked up once for both. Inline: every route
 * evaluation starts with it. */
inline int checkedRoute(tRoadEvalHandle* h, const tRoadRoute** r)
{
    if (h == nullptr || h->Road == nullptr || legacy(h->Road)) {
        if (const int rv = roadEvalCheckHandle(h, nullptr, 1); rv != 0)
            return rv;
        *r = roadEvalRoute(h);
        return *r != nullptr ? 0 : ROAD_ERR_NO_ROUTE;
    }
    *r = routeOf(h);
    if (*r == nullptr)
        return ROAD_ERR_NO_ROUTE;
    return h->Road->Finished ? 0 : ROAD_ERR_NOT_FINISHED;
}

} // namespace

/* ---------------- Route of a handle ---------------- */

tRoadRoute* roadEvalRoute(const tRoadEvalHandle* h)
{
    return routeOf(h);
}

int roadRouteElemAlong(const tRoadEvalHandle* h)
{
    const tRoadRoute* r = roadEvalRoute(h);
    if (r == nullptr || h->RouteElem < 0 || h->RouteElem >= r->nElems)
        return 1;
    return r->Elems[h->RouteElem].Dir == -1 ? 0 : 1;
}

/* ---------------- Selection ---------------- */

int RoadRouteSelect(tRoadEvalHandle* h, int routeId, int flag)
{
    if (h == nullptr || h->Road == nullptr)
        return -21;
    tRoad* road = h->Road;
    int type = -1;
    void* rec = roadObjGetData(road, routeId, &type);
    if (rec == nullptr || type != OT_Route)
        return -21;
    if (legacy(road)) {
        h->LegacyRoute = rec;
        h->Route = nullptr;
        if (flag) {
            if (!roadLegacyRouteHasElems(h))
                return 1;
            h->PathFlag = 1;
        }
    } else {
        h->Route = rec;
        h->RouteObjId = routeId;
        h->RouteSerial = static_cast<tRoadRoute*>(rec)->Serial;
        h->LegacyRoute = nullptr;
        if (flag)
            h->PathMode = 1;
    }
    if (flag && (h->OutFlags & ROAD_EO_CURV) != 0)
        h->OutFlags |= ROAD_EO_LAT;
    return 0;
}

int RoadRouteSelectByIdx(tRoadEvalHandle* h, int idx, int flag)
{
    if (const int rv = roadEvalCheckHandle(h, nullptr, 0); rv < 0 && rv != ROAD_ERR_NOT_FINISHED)
        return rv;
    if (h->Road == nullptr)
        return -21;
    const int id = legacy(h->Road) ? roadLegacyGetRouteObjId(h->Road, idx)
                                   : RoadGetRouteObjId(h->Road, idx);
    return id < 0 ? -21 : RoadRouteSelect(h, id, flag);
}

int RoadRouteSelectByName(tRoadEvalHandle* h, const char* name, int flag)
{
    if (h == nullptr || h->Road == nullptr)
        return -21;
    const int id = legacy(h->Road) ? roadLegacyGetRouteObjIdByName(h->Road, name)
                                   : RoadGetRouteObjIdByName(h->Road, name);
    return id < 0 ? -21 : RoadRouteSelect(h, id, flag);
}

int RoadRouteGetSelectedIdx(const tRoadEvalHandle* h)
{
    if (h == nullptr)
        return -111;
    if (h->Road != nullptr && legacy(h->Road))
        return -1;   /* the older model's routes keep their own list */
    const tRoadRoute* r = roadEvalRoute(h);
    return r != nullptr ? r->Slot : -112;
}

double RoadRouteLegacyDistToLinkEnd(const tRoadEvalHandle*)
{
    /* The older route model has no road in this program yet. */
    return 0;
}

/* ---------------- Location ---------------- */

namespace {

/* roadRouteEvalCore on the handle's route r (what roadEvalRoute gives, not NULL). */
int evalCoreOn(tRoadEvalHandle* h, const tRoadRoute* r, const char* prefix, int mode,
               const tRoadRouteEvalIn* in, const tRoadEvalHandle* twin = nullptr)
{
    int rv = 0;
    if (mode == 1 || mode == 2) {
        const double p[3] = {in->x, in->y, in->z};
        roadEvalBegin(h, p);
        rv = locatePoint(h, r, in->s, p, twin);
        if (rv != 0) {
            h->RouteElem = -1;
            roadEvalLogErr(prefix, "xyz (%.2f %.2f %.2f) at %.3f not found on Road", in->x, in->y,
                           in->z, in->s);
            return ROAD_ERR_OFF_ROAD;
        }
    } else {
        h->nEvals++;
        roadEvalClearResult(h);
        if (locateST(h, r, in->s, in->t) != 0) {
            roadEvalLogErr(prefix, "st (%.2f %.2f) not found on %s '%s' ", in->s, in->t,
                           h->PathMode ? "Path" : "Route", r->Name != nullptr ? r->Name : "");
            return ROAD_ERR_OFF_ROAD;
        }
    }
    return anyNaN(h) ? ROAD_ERR_NAN : 0;
}

} // namespace

int roadRouteEvalCore(tRoadEvalHandle* h, const char* prefix, int mode, const tRoadRouteEvalIn* in)
{
    const tRoadRoute* r = roadEvalRoute(h);
    if (r == nullptr)
        return ROAD_ERR_NO_ROUTE;
    return evalCoreOn(h, r, prefix, mode, in);
}

int roadRouteLocateFound(tRoadEvalHandle* h)
{
    if (h == nullptr || h->Road == nullptr)
        return -1;
    if (legacy(h->Road))
        return roadLegacyRouteLocate(h);
    const tRoadRoute* r = roadEvalRoute(h);
    if (r == nullptr || r->nElems <= 0)
        return -1;
    const int cur = cachedElem(h, r) >= 0 ? h->RouteElem : 0;
    tRoadEvalHandle work = *h, best = *h;
    bool found = false;
    double bestT = 20.0, bestS = 1e9;
    if (onElemLocated(&work, r, cur) == 0) {
        if ((h->Road->StateFlags & ROAD_SF_EDIT) == 0) {
            *h = work;
            return 0;
        }
        best = work;
        found = true;
        bestT = std::fabs(work.RouteT);
        bestS = std::fabs(work.RouteS);
    }
    for (int k = cur; k < r->nElems; ++k) {
        work = *h;
        if (onElemLocated(&work, r, k) != 0)
            continue;
        const double t = std::fabs(work.RouteT), s = std::fabs(work.RouteS);
        if (t < bestT - Eps || (std::fabs(t - bestT) <= Eps && s < bestS - Eps)) {
            best = work;
            bestT = t;
            bestS = s;
            found = true;
        }
    }
    for (int k = cur - 1; k >= 0; --k) {
        work = *h;
        if (onElemLocated(&work, r, k) == 0 && std::fabs(work.RouteT) < bestT - Eps) {
            best = work;
            bestT = std::fabs(work.RouteT);
            found = true;
        }
    }
    if (!found)
        return -1;
    *h = best;
    return 0;
}

int RoadRouteLocateCurrent(tRoadEvalHandle* h, double x)
{
    if (h == nullptr || h->Road == nullptr)
        return -1;
    if (legacy(h->Road))
        return roadLegacyRouteLocate(h);
    const tRoadRoute* r = roadEvalRoute(h);
    if (r == nullptr || r->nElems <= 0)
        return -1;
    auto holds = [&](int k) {
        const tRoadRouteLinkElem& e = r->Elems[k];
        if (h->Junction != nullptr)
            return e.Pass != nullptr && e.Pass->Junction == h->Junction;
        return h->Link != nullptr && e.Link == h->Link;
    };
    const int c = cachedElem(h, r) >= 0 ? h->RouteElem : 0;
    int k = -1;
    for (int i = c; i < r->nElems && k < 0; ++i)
        if (holds(i))
            k = i;
    for (int i = c - 1; i >= 0 && k < 0; --i)
        if (holds(i))
            k = i;
    if (k < 0) {
        h->RouteElem = -1;
        return -1;
    }
    const tRoadRouteLinkElem& e = r->Elems[k];
    if (x < -Eps) {
        if (h->Junction == nullptr) {
            x = linkToRouteS(r, k, h->s);
        } else {
            const tRoadConPath* cp = passPath(e);
            const double ext = cp != nullptr ? cp->Path.Extent : 0;
            const int d = cp != nullptr ? dirOf(&cp->Path) : 1;
            x = e.s0 + e.Pass->s + (d == 1 ? h->s : ext - h->s);
        }
    }
    h->RouteElem = k;
    if (findDrvElem(h, r, x) != 0)
        return -1;
    h->RouteS = x;
    return 0;
}

/* ---------------- Results ---------------- */

namespace {

/* roadRouteElemAlong of a handle whose route r is at hand (r is what roadEvalRoute gives). */
int elemAlong(const tRoadEvalHandle* h, const tRoadRoute* r)
{
    if (h->RouteElem < 0 || h->RouteElem >= r->nElems)
        return 1;
    return r->Elems[h->RouteElem].Dir == -1 ? 0 : 1;
}

/* The route result of the handle's located position; without allLanes the lane list is left as
 * it was when the handle's flags do not ask for it. */
void routeOut(tRoadEvalHandle* h, const tRoadRoute* r, tRoadRouteEvalOut* out, bool allLanes = true,
              const Frame* prior = nullptr)
{
    const int f = h->OutFlags;
    /* The lane information names the lane whose borders the path mode measures. */
    const bool lanes = (f & ROAD_EO_LANES) != 0 || ((f & ROAD_EO_WIDTH) != 0 && h->PathMode);
    static_assert(offsetof(tRoadRouteEvalOut, Lanes) + sizeof(tRoadLaneInfo) ==
                  sizeof(tRoadRouteEvalOut), "the lane list ends the record");
    if (allLanes || lanes || (f & 0x5F) == 0) {
        std::memset(static_cast<void*>(out), 0,
                    allLanes || lanes ? sizeof *out : offsetof(tRoadRouteEvalOut, Lanes));
    } else {
        /* Every field before the lane list is written below: only the padding after Class
         * needs its zeros. */
        std::memset(static_cast<void*>(&out->Class), 0,
                    offsetof(tRoadRouteEvalOut, Grade) - offsetof(tRoadRouteEvalOut, Class));
    }
    if (lanes)
        roadEvalFillLaneInfo(h, &out->Lanes, elemAlong(h, r),
                             h->PathMode ? h->PathOffset[0] : h->RouteT);
    /* without frame flags the vectors it writes are the zeros already there */
    fillCommon(h, r, h->LaneId, *out, nullptr, prior);
    out->x = h->x;
    out->y = h->y;
    out->z = h->z;
    out->s = h->RouteS;
    out->t = h->RouteT;
    out->Class = roadEvalGetClass(h);
    out->Friction = h->Friction;
}

/* What routeOut writes to the handle, without the result: the direction and the path s. A
 * handle whose flags ask for lanes (their step writes its lane id) takes the whole step into a
 * scratch result. */
void routeOwn(tRoadEvalHandle* h, const tRoadRoute* r, const Frame* prior)
{
    const int f = h->OutFlags;
    if ((f & ROAD_EO_LANES) != 0 || ((f & ROAD_EO_WIDTH) != 0 && h->PathMode)) {
        tRoadRouteEvalOut scratch;
        routeOut(h, r, &scratch, false, prior);
        return;
    }
    if ((f & 0x5F) != 0) {
        double v[3], c, d;
        resultDirection(h, dirOf(h->Path), h->Junction != nullptr, v, c, d);
    }
    resultPathS(h);
}

/* The path's result step of RoadRouteEvalExtPath: without a record the handle's part alone. */
void pathResult(tRoadEvalHandle* h, const tRoadRoute* r, tRoadRouteEvalOut* out,
                const Frame* prior)
{
    if (out != nullptr)
        routeOut(h, r, out, false, prior);
    else
        routeOwn(h, r, prior);
}

/* The extended route result of the handle's located position; without allLanes the lane
 * entries past the lane counts are left as they were, without layout (allLanes false) the
 * lane layout is not formed where only the lane flag asks for it. */
void extOut(tRoadEvalHandle* h, const tRoadRoute* r, tRoadRouteEvalExtOut* out,
            bool allLanes = true, Frame* keep = nullptr, const Frame* prior = nullptr,
            bool layout = true)
{
    const int f = h->OutFlags;
    if (allLanes) {
        std::memset(static_cast<void*>(out), 0, sizeof *out);
    } else if (f != 0) {
        /* With output flags every field outside the lane layout is written below: only the
         * padding after Class and the layout's head (which a handle without lanes leaves
         * partly unwritten) need their zeros. */
        constexpr size_t cls = offsetof(tRoadRouteEvalExtOut, Class);
        constexpr size_t entries =
            offsetof(tRoadRouteEvalExtOut, Lanes) + offsetof(tRoadLaneLayout, Left);
        std::memset(reinterpret_cast<unsigned char*>(out) + cls, 0, entries - cls);
    } else {
        constexpr size_t entries =
            offsetof(tRoadRouteEvalExtOut, Lanes) + offsetof(tRoadLaneLayout, Left);
        constexpr size_t after = offsetof(tRoadRouteEvalExtOut, OnJunction);
        static_assert(offsetof(tRoadRouteEvalExtOut, Lanes) + sizeof(tRoadLaneLayout) <= after &&
                      offsetof(tRoadLaneLayout, Right) + sizeof out->Lanes.Right ==
                          sizeof(tRoadLaneLayout),
                      "the lane entries end the layout, which the junction fields follow");
        auto* bytes = reinterpret_cast<unsigned char*>(out);
        std::memset(bytes, 0, entries);
        std::memset(bytes + after, 0, sizeof *out - after);
    }
    int laneId = h->LaneId;
    if (((f & ROAD_EO_LANES) != 0 && layout) || ((f & ROAD_EO_WIDTH) != 0 && h->PathMode)) {
        roadlanes::fillLaneLayout(h, elemAlong(h, r), &out->Lanes);
        laneId = out->Lanes.LaneId;
    }
    /* without output flags all it writes are zeros, as the record's are already */
    fillCommon(h, r, laneId, *out, keep, prior);
    out->x = h->x;
    out->y = h->y;
    out->z = h->z;
    out->s = h->RouteS;
    out->t = h->RouteT;
    out->Friction = h->Friction;
    out->Class = roadEvalGetClass(h);
    if (h->Link != nullptr)
        h->LastLinkId = h->Link->ObjId;
    if (f == 0)
        return;
    out->PathOffset = h->PathOffset[0];
    out->Path = h->Path;

    const tRoadRouteLinkElem& e = r->Elems[h->RouteElem];
    out->ElemS0 = e.s0;
    out->ElemLinkEndS = e.s0 + (e.Pass != nullptr ? e.Pass->s : e.Length);
    out->OnJunction = h->Junction != nullptr ? 1 : 0;
    if (h->Junction != nullptr) {
        const double pb = e.Pass != nullptr ? e.Pass->s : 0;
        const double ext = h->Path != nullptr ? h->Path->Extent : 0;
        out->NextJuncObjId = -1;
        out->DistFromLinkStart = h->RouteS - (e.s0 + pb);
        out->DistToLinkEnd = e.s0 + pb + ext - h->RouteS;
        h->LastJuncId = h->Junction->ObjId;
    } else if (h->Link != nullptr) {
        const tRoadLink* link = h->Link;
        const double ls0 = roadEvalLinkS(link, 0), ls1 = roadEvalLinkS(link, 1);
        out->DistFromLinkStart = h->RouteS - e.s0;
        out->DistToLinkEnd = e.s0 - h->RouteS + (ls1 - ls0);
        if (h->RouteElem == 0) {
            const double o = r->StartOffset;
            const double k = dirOf(h->Path) == 1 ? o - ls0 : ls1 - o;
            out->DistFromLinkStart += k;
            out->DistToLinkEnd -= k;
        }
        if (e.Pass != nullptr && e.Pass->Junction != nullptr) {
            out->NextJuncObjId = e.Pass->Junction->ObjId;
        } else {
            const int node = dirOf(h->Path) == 1 ? 1 : 0;
            out->NextJuncObjId = link->End[node].Junc >= 0 ? link->End[node].JuncObjId : -1;
        }
        h->LastLinkId = link->ObjId;
    } else {
        out->DistFromLinkStart = 0;
        out->DistToLinkEnd = 0;
        out->NextJuncObjId = -1;
    }
    out->LinkObjId = h->LastLinkId;
    out->JuncObjId = h->LastJuncId;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/* A handle's location: its record up to its own fields (Name to the trace, tRoadEvalHandle)
 * but for PathPieceIdx[1], the one own field before them. */
constexpr size_t LocationEnd = offsetof(tRoadEvalHandle, Name);
static_assert(offsetof(tRoadEvalHandle, TraceLatSlope) + sizeof(double) <=
                  offsetof(tRoadEvalHandle, SegEnds),
              "the own fields end before the kept data");
#define KS_OWN_FIELD(f)                                                                          \
    static_assert(offsetof(tRoadEvalHandle, f) >= LocationEnd &&                                 \
                      offsetof(tRoadEvalHandle, f) < offsetof(tRoadEvalHandle, SegEnds),         \
                  "own field " #f " lies outside the own block")
KS_OWN_FIELD(OutFlags);
KS_OWN_FIELD(nEvals);
KS_OWN_FIELD(nGlobalSearches);
KS_OWN_FIELD(nTaken);
KS_OWN_FIELD(PathMode);
KS_OWN_FIELD(PathFlag);
KS_OWN_FIELD(Tangent);
KS_OWN_FIELD(TangentZ);
KS_OWN_FIELD(RouteT);
KS_OWN_FIELD(PathS);
KS_OWN_FIELD(PathOffset);
KS_OWN_FIELD(LaneId);
KS_OWN_FIELD(LastLinkId);
KS_OWN_FIELD(LastJuncId);
KS_OWN_FIELD(LocSerial);
KS_OWN_FIELD(ArmSlots);
KS_OWN_FIELD(TraceProjPiece);
KS_OWN_FIELD(TraceElem);
#undef KS_OWN_FIELD

/* Whether handle h's state equals src's but for the fields a handle keeps as its own. */
bool sameState(tRoadEvalHandle& h, const tRoadEvalHandle& src)
{
    if (h.Road != src.Road || ((h.OutFlags ^ src.OutFlags) & ROAD_EO_VCURV) != 0)
        return false;
    const int32_t ownPiece = h.PathPieceIdx[1];
    h.PathPieceIdx[1] = src.PathPieceIdx[1];
    const bool same = std::memcmp(&h, &src, LocationEnd) == 0;
    h.PathPieceIdx[1] = ownPiece;
    return same;
}

/* The location handle h would find for point p with route s hint, taken from handle src, which
 * was in the same state as h (sameState) before it located p, and with srcLastLinkId then.
 * h's own search starts from the same cached element and piece; when src took the point on
 * that element's link part at its first projection and h's first projection, started from the
 * hint's u, gives the same u and t bit for bit, every later step of h's search reads the same
 * inputs as src's did. So h's location is src's but for what depends on the hint (Travel) or on
 * h's mode (RouteT and the path offset). 0 with h located, 1 when that cannot be shown (h
 * unchanged). */
int locateFrom(tRoadEvalHandle* h, const tRoadRoute* r, double hint, const double p[3],
               const tRoadEvalHandle& src, int srcLastLinkId)
{
    const int c = cachedElem(h, r);
    if (c < 0 || src.TraceElem != c || src.TraceProjPiece != h->PieceIdx || h->Junction != nullptr)
        return 1;
    const tRoadRouteLinkElem& e = r->Elems[c];
    if (e.Link == nullptr || e.Link != h->Link || !(hint >= e.s0 - Eps && hint < e.s0 + e.Length - Eps))
        return 1;
    const double b = roadEvalFMax(0.0, hint - e.s0);
    if (e.Pass != nullptr && !(b < e.Pass->s - Eps))
        return 1;
    const tRoadRefLine* rl = &e.Link->RefLine;
    if (h->PieceIdx < 0 || h->PieceIdx >= roadRefLineNPieces(rl))
        return 1;
    /* The seam test of a closed loop must not be stricter for h than it was for src. */
    if (h->LastLinkId == e.Link->ObjId && srcLastLinkId != e.Link->ObjId)
        return 1;
    const tRoadRefLinePiece* pc = roadRefLinePieceAt(rl, h->PieceIdx);
    const double u0 = roadEvalFMin(roadEvalFMax(routeToLinkS(r, c, b) - pc->s, 0.0), pc->ds);
    const double eps = roadEvalStepEps(h, p);
    /* Starting where src's projection ended, strictly inside the piece (so its last Newton
     * step stopped there, not at a clamp or an end normal), with the same tolerance, h's
     * projection stops at once at the same u and t. Otherwise it is run. */
    if (!(sameBits(eps, src.TraceProjTol) && sameBits(u0, src.TraceProjU) && u0 > 0 &&
          u0 < pc->ds)) {
        double u = 0, t = 0;
        if (roadSegProjectPoint(pc, h->Road->LinkMaxIter, eps, h->LatBand, u0, p, &u, &t) < 0 ||
            !sameBits(u, src.TraceProjU) || !sameBits(t, src.TraceProjT))
            return 1;
    }

    /* h's own evaluation from here: its begin step, then src's location with h's own fields
     * (the trace and the tangent as h's search would leave them). */
    const int32_t ownPiece = h->PathPieceIdx[1];
    std::memcpy(static_cast<void*>(h), &src, LocationEnd);
    h->PathPieceIdx[1] = ownPiece;
    h->nEvals++;
    h->nTaken++;
    h->TraceProjPiece = src.TraceProjPiece;
    h->TraceProjU = src.TraceProjU;
    h->TraceProjT = src.TraceProjT;
    h->TraceProjTol = src.TraceProjTol;
    h->TraceElem = src.TraceElem;
    h->TraceLatT = src.TraceLatT;
    h->TraceLatSlope = src.TraceLatSlope;
    h->Tangent[0] = src.Tangent[0];
    h->Tangent[1] = src.Tangent[1];
    h->TangentZ = src.TangentZ;
    h->Travel = src.RouteS >= hint - Eps ? 1 : 0;
    /* The lateral part of setT in h's mode, from the offset src's search found. */
    const int d = dirOf(h->Path);
    const double op = src.TraceLatT;
    if (h->PathMode) {
        h->PathOffset[0] = d * op;
        h->PathOffset[1] = src.TraceLatSlope;
        h->RouteT = d * (h->t - op);
    } else {
        h->RouteT = d * h->t;
    }
    h->Road->LinkEPS = eps;
    return 0;
}

} // namespace

int RoadRouteEval(tRoadEvalHandle* h, const char* prefix, int mode, const tRoadRouteEvalIn* in,
                  tRoadRouteEvalOut* out)
{
    if (h != nullptr && h->Road != nullptr && legacy(h->Road)) {
        if (const int rv = roadEvalCheckHandle(h, nullptr, 1); rv != 0)
            return rv;
        return roadLegacyRouteEvalOut(h, prefix, mode, in, out);
    }
    const tRoadRoute* r = nullptr;   /* the handle's checks with its route looked up once */
    if (const int rv = checkedRoute(h, &r); rv != 0)
        return rv;
    if (const int rv = evalCoreOn(h, r, prefix, mode, in); rv != 0)
        return rv;
    routeOut(h, r, out);
    return 0;
}

int RoadRouteEvalExt(tRoadEvalHandle* h, const char* prefix, int mode, const tRoadRouteEvalIn* in,
                     tRoadRouteEvalExtOut* out)
{
    if (h != nullptr && h->Road != nullptr && legacy(h->Road)) {
        if (const int rv = roadEvalCheckHandle(h, nullptr, 1); rv != 0)
            return rv;
        return roadLegacyRouteEvalExtOut(h, prefix, mode, in, out);
    }
    const tRoadRoute* r = nullptr;   /* the handle's checks with its route looked up once */
    if (const int rv = checkedRoute(h, &r); rv != 0)
        return rv;
    if (const int rv = evalCoreOn(h, r, prefix, mode, in); rv != 0)
        return rv;
    extOut(h, r, out);
    return 0;
}

int roadRouteEvalExtByCounts(tRoadEvalHandle* h, int mode, const tRoadRouteEvalIn* in, tRoadRouteEvalExtOut* out)
{
    if (h != nullptr && h->Road != nullptr && legacy(h->Road)) {
        if (const int rv = roadEvalCheckHandle(h, nullptr, 1); rv != 0)
            return rv;
        /* the legacy result writes only its fields into a record it takes zeroed */
        std::memset(static_cast<void*>(out), 0, sizeof *out);
        return roadLegacyRouteEvalExtOut(h, nullptr, mode, in, out);
    }
    const tRoadRoute* r = nullptr;   /* the handle's checks with its route looked up once */
    if (const int rv = checkedRoute(h, &r); rv != 0)
        return rv;
    if (const int rv = evalCoreOn(h, r, nullptr, mode, in); rv != 0)
        return rv;
    extOut(h, r, out, false);
    return 0;
}

int RoadRouteEvalExtPath(tRoadEvalHandle* route, const char* prefix, tRoadEvalHandle* path,
                         const char* pathPrefix, int mode, const tRoadRouteEvalIn* in,
                         tRoadRouteEvalExtOut* out, tRoadRouteEvalOut* pathOut, int* pathRv)
{
    *pathRv = 1;
    const bool layout = (mode & ROAD_RE_NO_LANES) == 0;
    mode &= ~ROAD_RE_NO_LANES;
    const bool point = mode == 1 || mode == 2;
    if (route == nullptr || route->Road == nullptr || legacy(route->Road) || !point) {
        /* The two evaluations one after the other, into zeroed results. */
        std::memset(static_cast<void*>(out), 0, sizeof *out);
        const int rv = RoadRouteEvalExt(route, prefix, mode, in, out);
        if (rv != 0 || path == nullptr)
            return rv;
        tRoadRouteEvalOut scratch;
        tRoadRouteEvalOut* po = pathOut != nullptr ? pathOut : &scratch;
        std::memset(static_cast<void*>(po), 0, sizeof *po);
        tRoadRouteEvalIn pin = *in;
        pin.s = out->s;
        *pathRv = RoadRouteEval(path, pathPrefix, mode, &pin, po);
        return rv;
    }
    /* RoadRouteEvalExt's checks; the road is not a legacy one. */
    const tRoadRoute* r = nullptr;
    if (const int rv = checkedRoute(route, &r); rv != 0)
        return rv;
    /* One handle given twice is evaluated twice, as by the two calls. */
    const bool same = path != nullptr && path != route && sameState(*path, *route);
    const int lastLinkId = route->LastLinkId;
    if (const int rv = evalCoreOn(route, r, prefix, mode, in, same ? path : nullptr); rv != 0)
        return rv;
    /* the path's input: the route's point with the route's s as its hint */
    const double hint = route->RouteS;
    const double p[3] = {in->x, in->y, in->z};
    /* The path handle takes the route handle's location before the route's result step changes
     * the route handle (tangent, lane, last link). Its checks passed with the route handle's:
     * the same state holds the same road, route, route id and serial, and a located point
     * leaves the road's records as they were. */
    bool located = false;
    if (same)
        located = locateFrom(path, r, hint, p, *route, lastLinkId) == 0;
    /* the path's own search takes the input as it was before the route's result is written */
    tRoadRouteEvalIn pin;
    if (!located) {
        pin = *in;
        pin.s = hint;
    }
    /* The route's frame of the last cycle serves where gradient and tangent kept their bits (a
     * flat straight road); this one replaces it for the path's result and the next call. */
    Frame& frame = route->KeptFrame;
    extOut(route, r, out, false, &frame, &frame, layout);
    if (path == nullptr)
        return 0;

    if (!located) {
        if (path->Road == nullptr || legacy(path->Road)) {
            tRoadRouteEvalOut scratch;
            tRoadRouteEvalOut* po = pathOut != nullptr ? pathOut : &scratch;
            std::memset(static_cast<void*>(po), 0, sizeof *po);
            *pathRv = RoadRouteEval(path, pathPrefix, mode, &pin, po);
            return 0;
        }
        if ((*pathRv = roadEvalCheckHandle(path, nullptr, 1)) != 0)
            return 0;
        const tRoadRoute* pr = nullptr;
        if ((*pathRv = checkedRoute(path, &pr)) != 0)
            return 0;
        if ((*pathRv = evalCoreOn(path, pr, pathPrefix, mode, &pin)) != 0)
            return 0;
        pathResult(path, pr, pathOut, &frame);
        *pathRv = 0;
        return 0;
    }
    /* The location taken holds the route handle's point and route s, which its evaluation
     * found not NaN: only the path's own route t can be. */
    if (std::isnan(path->RouteT)) {
        *pathRv = ROAD_ERR_NAN;
        return 0;
    }
    pathResult(path, r, pathOut, &frame);
    *pathRv = 0;
    return 0;
}

int RoadRouteGetWidth(tRoadEvalHandle* h, double s, double* left, double* right)
{
    if (left != nullptr)
        *left = 0;
    if (right != nullptr)
        *right = 0;
    if (h == nullptr || h->Road == nullptr)
        return -111;
    if (legacy(h->Road))
        return roadLegacyRouteGetWidth(h, s, left, right);
    const tRoadRoute* r = roadEvalRoute(h);
    if (r == nullptr)
        return -1;
    if (std::fabs(h->RouteS - s) > Eps && locateST(h, r, s, 0) != 0)
        return -1;
    double out[2] = {0, 0};
    if (h->Junction == nullptr && h->Link != nullptr) {
        if (roadEvalClassifyLateral(h, h->s) != 0)
            return -1;
        if (h->PathMode) {
            tRoadLaneInfo scratch;
            roadEvalFillLaneInfo(h, &scratch, roadRouteElemAlong(h), h->PathOffset[0]);
        }
    }
    if (h->PathMode) {
        pathBorders(h, r, h->LaneId, out);
    } else if (h->Junction == nullptr && h->Link != nullptr) {
        const double c0 = h->CentreOffset;
        const bool along = roadRouteElemAlong(h) != 0;
        out[0] = std::fabs(h->EdgeT[along ? 0 : 1] - c0);
        out[1] = std::fabs(h->EdgeT[along ? 1 : 0] - c0);
    }
    if (left != nullptr)
        *left = out[0];
    if (right != nullptr)
        *right = out[1];
    return 0;
}

int RoadRouteGetRoadWidth(tRoadEvalHandle* h, double s, double* left, double* right)
{
    if (h == nullptr || h->Road == nullptr)
        return -1;
    if (legacy(h->Road))
        return roadLegacyRouteGetRoadWidth(h, s, left, right);
    const tRoadRoute* r = roadEvalRoute(h);
    if (r == nullptr)
        return -1;
    double l = 0, rr = 0;
    if (std::fabs(h->RouteS - s) > Eps) {
        if (s < -Eps || s > r->Length + Eps)
            return -1;
        /* Placed without computing a point: the element, the driving element, the link s. */
        tRoadEvalHandle save = *h;
        int k = r->nElems - 1;
        if (std::fabs(s - r->Length) > Eps) {
            k = cachedElem(h, r) >= 0 ? h->RouteElem : 0;
            while (k >= 0 && r->Elems[k].s0 > s + Eps)
                --k;
            while (k >= 0 && k < r->nElems && s >= r->Elems[k].s0 + r->Elems[k].Length - Eps)
                ++k;
            if (k < 0 || k >= r->nElems)
                return -1;
        }
        h->RouteElem = k;
        if (findDrvElem(h, r, s) != 0) {
            *h = save;
            return -1;
        }
        const tRoadRouteLinkElem& e = r->Elems[k];
        h->Travel = 1;
        h->RouteS = s;
        h->RouteT = 0;
        const double w = s - e.s0;
        if (e.Pass != nullptr && h->Path == &e.Pass->ConPath->Path) {
            roadEvalEnterJunction(h, e.Pass->Junction);
            const int d = dirOf(h->Path);
            h->s = d == 1 ? w - e.Pass->s : e.Pass->s - w + h->Path->Extent;
        } else {
            if (h->Link != e.Link || h->Junction != nullptr) {
                roadEvalDropLink(h);
                h->Link = e.Link;
                h->Junction = nullptr;
            }
            h->s = routeToLinkS(r, k, w);
        }
    }
    if (h->Junction == nullptr && h->Link != nullptr) {
        if (roadEvalClassifyLateral(h, h->s) != 0 || h->BorderRec == nullptr)
            return -1;
        l = cubic(h->BorderRec->Line[BL_EdgeL], h->BorderS);
        rr = cubic(h->BorderRec->Line[BL_EdgeR], h->BorderS);
    }
    if (left != nullptr)
        *left = l;
    if (right != nullptr)
        *right = rr;
    return 0;
}
