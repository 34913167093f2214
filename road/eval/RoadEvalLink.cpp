/*
 * The link surface under a point for an evaluation handle: projection onto the current link
 * from the cached reference-line piece (neighbours before any search), the lateral class from
 * the lane section's border record, and height, gradient, vertical curvatures and friction
 * from the three height profiles. Also the junction surface as far as the handle needs it, and
 * RoadGeoEval, whose common case (a point on the handle's link) runs here without a call.
 *
 * The cached piece, border record and profile pieces are tried first: a wheel moving a few
 * centimetres per cycle costs one or two Newton steps and no search.
 */
#include "road/eval/roadEval.h"

#include "road/eval/roadEvalLinkBody.h"
#include "road/eval/roadProject.h"
#include "road/eval/roadProjectPiece.h"
#include "road/geometry/roadBump.h"
#include "road/geometry/roadFinish.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstddef>
#include <cstring>

using namespace roadlink;

namespace {

/* The body of roadEvalSetTangent. */
inline int setTangent(tRoadEvalHandle* h)
{
    const tRoadRefLine* rl = &h->Link->RefLine;
    if (h->PieceIdx < 0 || h->PieceIdx >= roadRefLineNPieces(rl))
        return -1;
    setTangentOn(h, roadRefLinePieceAt(rl, h->PieceIdx));
    return 0;
}

} // namespace

int roadEvalSetTangent(tRoadEvalHandle* h)
{
    return setTangent(h);
}

void roadEvalDropLink(tRoadEvalHandle* h)
{
    h->Link = nullptr;
    h->LaneSection = nullptr;
    h->BorderRec = nullptr;
    h->PieceIdx = -1;
    h->ProfileIdx[0] = h->ProfileIdx[1] = h->ProfileIdx[2] = -1;
}

int roadEvalPlaceOnPiece(tRoadEvalHandle* h, const tRoadRefLinePiece* pc, double u, double t)
{
    double xy[2], tan[2];
    if (roadSegCalcXY(pc, u, t, xy, tan) < 0)
        return -1;
    h->x = xy[0];
    h->y = xy[1];
    h->Tangent[0] = tan[0];
    h->Tangent[1] = tan[1];
    h->TangentZ = 0;
    return 0;
}

void roadEvalEnterJunction(tRoadEvalHandle* h, tRoadJunction* j)
{
    if (h->Link != nullptr) {
        h->Patch = nullptr;
        for (tRoadEvalArmSlot& a : h->ArmSlots)
            a.PieceIdx = -1;
    }
    roadEvalDropLink(h);
    h->Junction = j;
}

int roadEvalClassifyLateral(tRoadEvalHandle* h, double s)
{
    return classifyLateral(h, s);
}

int roadEvalLinkHeight(tRoadEvalHandle* h, const tRoadLink* link)
{
    return linkHeight(h, link);
}

int roadEvalLinkSegSearch(tRoadEvalHandle* h, double tol, double u0, int neighbours,
                          const double p[3])
{
    return linkSegSearch(h, tol, u0, neighbours, p);
}

namespace {

/* The body of roadEvalOnLink, inline where this file calls it in every evaluation; found, when
 * given, takes the piece found (that of PieceIdx), hit what a kept range holding s tells
 * (RangeHit): on the link's usable range neither end test can hold. */
inline int onLink(tRoadEvalHandle* h, const double p[3],
                  const tRoadRefLinePiece** found = nullptr,
                  RangeHit* hit = nullptr)
{
    const tRoadLink* link = h->Link;
    const tRoadRefLine* rl = &link->RefLine;
    const int n = roadRefLineNPieces(rl);
    if (n <= 0)
        return -1;
    double u0 = 0;
    if (const tRoadJunction* j = h->Junction; j != nullptr) {
        /* Taken over from a junction: start at the link end that lies at it. */
        const double sStart = roadEvalLinkS(link, 0), sEnd = roadEvalLinkS(link, 1);
        if (link->End[0].Junc == j->JuncId) {
            h->Travel = 1;
            int i = 0;
            while (i < n - 1 && !(roadRefLinePieceAt(rl, i)->sNext > sStart + Eps))
                i++;
            h->PieceIdx = i;
            u0 = sStart - roadRefLinePieceAt(rl, i)->s;
        } else {
            h->Travel = 0;
            int i = n - 1;
            while (i > 0 && roadRefLinePieceAt(rl, i)->s > sEnd + Eps)
                i--;
            h->PieceIdx = i;
            u0 = sEnd - roadRefLinePieceAt(rl, i)->s;
        }
        h->s = roadRefLinePieceAt(rl, h->PieceIdx)->s + u0;
    } else if (static_cast<unsigned>(h->PieceIdx) < static_cast<unsigned>(n)) {   /* n > 0 */
        u0 = h->s - roadRefLinePieceAt(rl, h->PieceIdx)->s;
    } else if ((h->State & ROAD_EH_RESTRICTED) != 0) {
        /* Restricted to this link: the lookup boxes of the link that hold the point. */
        const tRoadQuadNode* leaf = roadQuadTreeFind(h->Road, p);
        if (leaf == nullptr)
            return -1;
        double bestT = 1e300;
        int best = -1;
        double bestU = 0;
        for (const tRoadBox* b : leaf->Boxes) {
            if (b == nullptr || b->Kind != 2 || b->Link != link)
                continue;
            int i = roadNodeListFind(&rl->Pieces, b->s0, -1, nullptr);
            for (; i >= 0 && i < n && roadRefLinePieceAt(rl, i)->s <= b->s1; i++) {
                const tRoadRefLinePiece* pc = roadRefLinePieceAt(rl, i);
                double u = 0, t = 0;
                if (roadSegProjectPoint(pc, h->Road->LinkMaxIter, h->Road->LinkEPS, h->LatBand,
                                        0.5 * pc->ds, p, &u, &t) >= 0 &&
                    std::fabs(t) < bestT - Eps) {
                    bestT = std::fabs(t);
                    best = i;
                    bestU = u;
                }
            }
        }
        h->PieceIdx = best;
        if (best < 0)
            return -1;
        u0 = bestU;
    } else {
        return -1;
    }
    RangeHit in;
    if (linkSegSearch(h, h->Road->LinkEPS, u0, 1, p, false, found, &in) != 0)
        return -1;
    if (!in.OnLink && h->s < roadEvalLinkS(link, 0) - Eps) {
        h->Travel = 0;
        return -1;
    }
    if (hit != nullptr)
        *hit = in;
    return 0;
}

} // namespace

int roadEvalOnLink(tRoadEvalHandle* h, const double p[3])
{
    return onLink(h, p);
}

namespace {

/* What a point step finds: the surface (place, tangent, height, gradient, friction) or, for a
 * caller that reads the place alone, the place. Where the place's height is known without its
 * step (+0 on the plain range of a flat link), the place step leaves the tangent and friction of
 * the last surface and the gradient as the evaluation's start cleared it: the place's code and
 * every field a later step reads are those of the surface step (the point itself, s, t, piece,
 * travel, border record, class). */
enum class Find { Surface, Place };

/* The body of roadEvalLinkPoint, inline where RoadGeoEval calls it for every wheel. */
template <Find F = Find::Surface>
inline int linkPoint(tRoadEvalHandle* h, const double p[3])
{
    /* After onLink, s is at or past the link's start entry and PieceIdx (pc) a piece of the
     * link; the junction is the one it started from (onLink leaves it). */
    const tRoadJunction* j = h->Junction;
    const tRoadRefLinePiece* pc = nullptr;
    RangeHit in;
    if (onLink(h, p, &pc, &in) != 0)
        return -1;
    const tRoadLink* link = h->Link;
    if (!in.OnLink && h->s > roadEvalLinkS(link, 1) + Eps) {
        h->Travel = 1;
        return -1;
    }
    /* the height's first shortcut holds: +0, the step cannot fail (the surface takes it with
     * the tangent of pc) */
    const bool flat = in.SmallTe && plainOpen(h, link);
    if (F == Find::Surface || !flat)
        setTangentOn(h, pc);
    h->x = p[0];
    h->y = p[1];
    h->z = p[2];
    if (j != nullptr) {
        h->Travel = link->End[0].Junc == j->JuncId ? 1 : 0;
        h->Junction = nullptr;
        h->Patch = nullptr;
        h->ArmIdx = -1;
    }
    if (F == Find::Place && flat) {
        h->z = 0;
        return 0;
    }
    return linkHeight(h, link, in.Plain, in.SmallTe);
}

} // namespace

/* Flattened as RoadGeoEval below (the path evaluation of every traffic object reaches it); the
 * same operations in the same order. */
[[gnu::flatten]] int roadEvalLinkPoint(tRoadEvalHandle* h, const double p[3])
{
    return linkPoint(h, p);
}

int roadEvalSegST(tRoadEvalHandle* h, const tRoadRefLine* rl)
{
    const int n = roadRefLineNPieces(rl);
    if (n <= 0)
        return -1;
    int idx = h->PieceIdx;
    if (!(idx >= 0 && idx < n && h->s >= roadRefLinePieceAt(rl, idx)->s - Eps &&
          h->s <= roadRefLinePieceAt(rl, idx)->sNext + Eps)) {
        idx = roadNodeListFind(&rl->Pieces, h->s, -1, nullptr);
        if (idx < 0 || idx >= n)
            return -1;
    }
    const tRoadRefLinePiece* pc = roadRefLinePieceAt(rl, idx);
    roadEvalPlaceOnPiece(h, pc, h->s - pc->s, h->t);
    h->PieceIdx = idx;
    return 0;
}

int roadEvalLinkPlace(tRoadEvalHandle* h, const tRoadLink* link, double ls)
{
    const tRoadRefLinePiece* pc = roadRefLinePieceAt(&link->RefLine, h->PieceIdx);
    if (roadEvalPlaceOnPiece(h, pc, ls - pc->s, h->t) != 0)
        return -1;
    if (roadEvalClassifyLateral(h, ls) != 0)
        return -1;
    return roadEvalLinkHeight(h, link) != 0 ? -1 : 0;
}

namespace {

/* roadEvalLocateSearch with its common case inline: a point on the handle's link in the finish
 * the link belongs to, outside a junction (F: what that case finds; the search finds the
 * surface). */
template <Find F = Find::Surface>
inline int locate(tRoadEvalHandle* h, const double p[3], bool& xyOfP)
{
    if (h->Junction == nullptr && h->Link != nullptr && h->LocSerial == h->Road->FinishSerial &&
        !roadEvalNaN3(p)) {
        if (linkPoint<F>(h, p) == 0) {
            xyOfP = true;
            return 0;
        }
        return roadEvalLocateOffLink(h, p);
    }
    return roadEvalLocateSearch(h, p);
}

} // namespace

/* Flattened: the path evaluation of every traffic object locates its point here (the link point
 * was a second call below the search order's own). */
[[gnu::flatten]] int roadEvalLocate(tRoadEvalHandle* h, const double p[3])
{
    bool xyOfP = false;
    return locate(h, p, xyOfP);
}

namespace {

/* The body of roadEvalPoint, inline in RoadGeoEval; xyOfP tells a point found by the link's
 * own path (on the handle's link, off a junction). */
template <Find F = Find::Surface>
inline int point(tRoadEvalHandle* h, const char* prefix, const double p[3],
                 bool& xyOfP)
{
    /* roadEvalCheckHandle without a route passes exactly these; it reports the others */
    if (h == nullptr || h->Road == nullptr || !h->Road->Finished)
        return roadEvalCheckHandle(h, prefix, 0);
    roadEvalBegin(h, p);
    if (locate<F>(h, p, xyOfP) != 0) {
        roadEvalLogErr(prefix, "xyz (%.2f %.2f %.2f) not found on Road", p[0], p[1], p[2]);
        return ROAD_ERR_OFF_ROAD;
    }
    /* The link's own path keeps x and y of p, which it found not NaN: only its height can be. */
    if (std::isnan(h->z) || (!xyOfP && (std::isnan(h->x) || std::isnan(h->y))))
        return ROAD_ERR_NAN;
    return 0;
}

} // namespace

/* Flattened as RoadGeoEval below (the extended point query of the traffic's visible corners
 * calls it); the same operations in the same order. */
[[gnu::flatten]] int roadEvalPoint(tRoadEvalHandle* h, const char* prefix, const double p[3])
{
    bool xyOfP = false;
    return point(h, prefix, p, xyOfP);
}

/* The lines of the handle a place on a link's kept range touches (at 1000 traffic objects each
 * of them is a miss of the core's cache): the location's first four, the counters with the
 * projection record's first part two more and the facts' range the last two. */
static_assert(offsetof(tRoadEvalHandle, Friction) + sizeof(double) <= 4 * 64,
              "the place's location fields lie in four cache lines");
static_assert(offsetof(tRoadEvalHandle, LaneId) / 64 == offsetof(tRoadEvalHandle, PathOffset[1]) / 64,
              "a path result's fields of the own block lie in one cache line");
static_assert(offsetof(tRoadEvalHandle, nEvals) % 64 == 0 &&
                  offsetof(tRoadEvalHandle, LocSerial) + sizeof(uint32_t) == offsetof(tRoadEvalHandle, SegEnds) &&
                  offsetof(tRoadEvalHandle, SegEnds) - offsetof(tRoadEvalHandle, nEvals) +
                          offsetof(tRoadSegEnds, TanSq) + sizeof(double) <= 2 * 64 &&
                  offsetof(tRoadSegEnds, TanSq) >= offsetof(tRoadSegEnds, End) &&
                  offsetof(tRoadSegEnds, Tan) >= offsetof(tRoadSegEnds, End) &&
                  offsetof(tRoadSegEnds, Key) >= offsetof(tRoadSegEnds, End),
              "the counters and what the projection reads of its record lie in two cache lines");
static_assert((offsetof(tRoadEvalHandle, Facts) + offsetof(tRoadEvalFacts, RangeLink)) % 64 == 0 &&
                  sizeof(tRoadEvalFacts) - offsetof(tRoadEvalFacts, RangeLink) <= 2 * 64,
              "the kept range's facts lie in two cache lines");
static_assert((offsetof(tRoadEvalHandle, Facts) + offsetof(tRoadEvalFacts, LatPoly)) / 64 ==
                  (offsetof(tRoadEvalHandle, Facts) + offsetof(tRoadEvalFacts, LatNodeS)) / 64,
              "a path step's lateral facts lie in one cache line");

/* Flattened as roadEvalPoint: the place of the traffic's visible corners, which every autonomous
 * driver step asks for, without the extended query's call, record and output flags, and on a
 * flat link's plain range without the tangent and the flat surface (Find::Place). */
[[gnu::flatten]] int roadEvalPlace(tRoadEvalHandle* h, const char* prefix, const double p[3],
                                   tRoadEvalPlace* out)
{
    bool xyOfP = false;
    if (const int rv = point<Find::Place>(h, prefix, p, xyOfP); rv != 0)
        return rv;
    roadEvalPlaceFill(h, out);
    return 0;
}

/* Flattened: the segment search, the projection (called with its three closures), the lateral
 * class and the height were calls of their own, whose frames, saved registers and closure set-up
 * were a third of a wheel's point on a straight flat link (578 instructions a point in DemoRun,
 * 388 flattened; in DemoDrive 628 and 441). Inlining moves no result: the same operations in the
 * same order. */
[[gnu::flatten]] int RoadGeoEval(tRoadEvalHandle* h, const char* prefix, const double p[3],
                                 tRoadGeoEvalOut* out)
{
    bool onLink = false;
    if (const int rv = point(h, prefix, p, onLink); rv != 0)
        return rv;
    /* Every field is written, the normal as zeros without its flag; the record has no
     * padding to clear. */
    static_assert(sizeof(tRoadGeoEvalOut) == 7 * sizeof(double) + 2 * sizeof(int32_t),
                  "the geo result has no padding");
    out->x = h->x;
    out->y = h->y;
    out->z = h->z;
    if ((h->OutFlags & ROAD_EO_NORMAL) != 0)
        roadEvalNormal(h, out->Normal);
    else
        out->Normal[0] = out->Normal[1] = out->Normal[2] = 0;
    /* a point of the link's own path lies on the handle's link, off a junction (neither its
     * steps nor the bumps change the two) */
    out->OnJunction = onLink ? 0 : h->Junction != nullptr;
    out->Class = onLink ? h->Class : roadEvalGetClass(h);
    out->Friction = h->Friction;
    return 0;
}
