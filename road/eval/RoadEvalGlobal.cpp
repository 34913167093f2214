/*
 * The global search: every surface in the lookup-tree leaf under a point is tried on a scratch
 * copy of the handle and one is chosen (nearest in height to the caller's z, real lanes before
 * roadside lanes); and the local evaluation with the nearest lateral road limits.
 */
#include "road/core/roadSensObj.h"
#include "road/geometry/roadTrack.h"
#include "road/eval/roadEval.h"

#include "road/eval/roadProject.h"
#include "road/eval/roadRoute.h"
#include "road/geometry/roadFinish.h"
#include "road/geometry/roadLane.h"

#include <cmath>
#include <cstring>

namespace {

// Tolerance for lengths: ties in height or route s, the ends of a link and the ends of a closed
// line.
constexpr double Eps = 1e-9;

/* A zeroed handle that carries what the search must keep of the caller's. */
void initScratch(tRoadEvalHandle* sc, const tRoadEvalHandle* h)
{
    // The winning scratch copy later replaces the caller's handle as a whole. A field that must
    // survive a search therefore has to be copied below, or the caller finds it zeroed.
    std::memset(static_cast<void*>(sc), 0, sizeof *sc);
    sc->Road = h->Road;
    sc->Name = h->Name;
    sc->BumpMask = h->BumpMask;
    sc->OutFlags = h->OutFlags;
    sc->GradFlag = h->GradFlag;
    sc->ChooseByHeight = h->ChooseByHeight;
    // The counters are copied after the caller has raised them, so the present search is still
    // counted once the copy is written back.
    sc->nEvals = h->nEvals;
    sc->nGlobalSearches = h->nGlobalSearches;
    sc->State = h->State;
    sc->LatBand[0] = h->LatBand[0];
    sc->LatBand[1] = h->LatBand[1];
    sc->LastLinkId = h->LastLinkId;
    sc->LastJuncId = h->LastJuncId;
    sc->LaneId = h->LaneId;
    sc->Route = h->Route;
    sc->RouteObjId = h->RouteObjId;
    sc->RouteSerial = h->RouteSerial;
    sc->PathMode = h->PathMode;
    sc->RouteElem = h->RouteElem;
    sc->RouteElemIdx = h->RouteElemIdx;
    sc->RouteS = h->RouteS;
    sc->RouteT = h->RouteT;
    sc->LegacyRoute = h->LegacyRoute;
    sc->LegacyElem = h->LegacyElem;
    sc->LegacyElemIdx = h->LegacyElemIdx;
    sc->LegacyRouteS = h->LegacyRouteS;
    sc->PathFlag = h->PathFlag;
    sc->Path = h->Path;
    sc->PathS = h->PathS;
    sc->PathT = h->PathT;
    sc->PathOffset[0] = h->PathOffset[0];
    sc->PathOffset[1] = h->PathOffset[1];
    sc->PathPieceIdx[0] = h->PathPieceIdx[0];
    sc->PathPieceIdx[1] = h->PathPieceIdx[1];
    /* what the search finds belongs to the road's present finish */
    sc->LocSerial = h->Road->FinishSerial;
}

void resetCandidate(tRoadEvalHandle* sc)
{
    // One scratch handle serves all candidates in turn, so the traces of the previous one, found
    // or refused, must go first. An index of -1 means that nothing is remembered.
    sc->Travel = 1;
    sc->Link = nullptr;
    sc->Junction = nullptr;
    sc->Patch = nullptr;
    sc->LaneSection = nullptr;
    sc->BorderRec = nullptr;
    sc->ArmIdx = -1;
    sc->PieceIdx = -1;
    sc->ProfileIdx[0] = sc->ProfileIdx[1] = sc->ProfileIdx[2] = -1;
    sc->PatchUV[0] = sc->PatchUV[1] = 0.5;
    sc->s = sc->t = 0;
}

bool boxHolds(const tRoadBox* b, const double p[2])
{
    // The borders belong to the box, so a point on an edge shared by two boxes is tried in both.
    // Height plays no part here.
    return p[0] >= b->Min[0] && p[0] <= b->Max[0] && p[1] >= b->Min[1] && p[1] <= b->Max[1];
}

} // namespace

int roadEvalGlobalSearch(tRoadEvalHandle* h, const double* routeS, const double p[3])
{
    // Searches that find nothing are counted too.
    h->nGlobalSearches++;
    const tRoadQuadNode* leaf = roadQuadTreeFind(h->Road, p);
    if (leaf == nullptr)
        return -1;
    // Set before initScratch so that the scratch copies carry the flag as well; every return below
    // clears it again in the handle.
    h->State |= ROAD_EH_GLOBAL;
    tRoadEvalHandle sc, best, onRoute, probe;
    initScratch(&sc, h);
    // The smallest height gap so far, starting far above any real one.
    double R = 1e9;
    bool found = false, bestRoadside = false, roadside = false;
    /* Route mode: a candidate the followed route passes, nearest in route s to the hint, wins
     * over the height rules. */
    const bool routeMode = routeS != nullptr && roadEvalRoute(h) != nullptr;
    double Q = 1e9;
    bool foundOnRoute = false;
    auto tryRoute = [&](const tRoadEvalHandle& cand) {
        if (!routeMode)
            return;
        // The route is looked up on a copy, so that the candidate itself goes on unchanged to the
        // height rules.
        probe = cand;
        if (roadRouteLocateFound(&probe) != 0)
            return;
        const double q = std::fabs(probe.RouteS - *routeS);
        // With a hint of 500, a candidate at route s 480 gives 20 and a later one at 512 gives 12
        // and replaces it. On a tie the later candidate wins.
        if (q <= Q + Eps) {
            onRoute = probe;
            Q = q;
            foundOnRoute = true;
        }
    };
    for (const tRoadBox* b : leaf->Boxes) {
        if (b == nullptr || !boxHolds(b, p))
            continue;
        resetCandidate(&sc);
        if (b->Kind == 1 && b->Junction != nullptr) {
            if (roadJunctionProjectPoint(&sc, b->Junction, nullptr, p, 0, 1) != 0)
                continue;
            tryRoute(sc);
            const double d = std::fabs(p[2] - sc.z);
            // With z = 10, surfaces at 4 and 9.8 give gaps of 6 and 0.2, and the second wins. The
            // comparison is strict, so on a tie a junction does not displace an earlier find,
            // whereas a link below does.
            if (d < R) {
                best = sc;
                bestRoadside = false;
                R = d;
                found = true;
            }
            continue;
        }
        if (b->Kind != 2 || b->Link == nullptr)
            continue;
        tRoadLink* link = b->Link;
        const tRoadRefLine* rl = &link->RefLine;
        const int n = rl->Pieces.Items != nullptr ? rl->Pieces.Count - 1 : 0;
        // The walk starts at the piece where the box begins and ends with the first piece that
        // starts beyond the box. A negative index skips the loop.
        int i = roadNodeListFind(&rl->Pieces, b->s0, -1, nullptr);
        for (; i >= 0 && i < n; i++) {
            const auto* pc = reinterpret_cast<const tRoadRefLinePiece*>(rl->Pieces.Items[i]);
            if (pc->s > b->s1)
                break;
            resetCandidate(&sc);
            sc.Link = link;
            sc.PieceIdx = i;
            if (roadEvalLinkSegSearch(&sc, h->Road->LinkEPS, 0.5 * pc->ds, 0, p) != 0)
                continue;
            // The line can run on past the junction entries, but the link's surface does not, so
            // hits out there are refused.
            if (sc.s < roadEvalLinkS(link, 0) - Eps || sc.s > roadEvalLinkS(link, 1) + Eps)
                continue;
            // The tangent and the plan position are filled in before the height is asked for, and
            // a candidate without a height is passed over.
            roadEvalSetTangent(&sc);
            sc.x = p[0];
            sc.y = p[1];
            if (roadEvalLinkHeight(&sc, link) != 0)
                continue;
            tryRoute(sc);
            if (const tRoadLane* lane = roadLinkFindLaneAtST(h->Road, link, sc.s, sc.t, nullptr))
                roadside = lane->Type == ROAD_LANE_TYPE_ROADSIDE;
            const double f = std::fabs(p[2] - sc.z);
            if (f <= R + Eps) {
                // A roadside lane becomes the best only as the very first find. Later it merely
                // lowers R, so that the next candidate has to come as close in height.
                if (roadside && found) {
                    R = f;
                } else {
                    best = sc;
                    bestRoadside = roadside;
                    R = f;
                    found = true;
                }
            }
            // Any other lane displaces a roadside best whatever its height: a roadside lane with a
            // gap of 0.1 yields to a lane with a gap of 0.3. R is left as it was.
            if (found && bestRoadside && !roadside) {
                best = sc;
                bestRoadside = false;
            }
        }
    }
    if (foundOnRoute) {
        onRoute.State &= ~ROAD_EH_GLOBAL;
        *h = onRoute;
        return 0;
    }
    // Nothing was found, so apart from the counter the caller's handle is as before.
    if (!found) {
        h->State &= ~ROAD_EH_GLOBAL;
        return -1;
    }
    best.State &= ~ROAD_EH_GLOBAL;
    *h = best;
    // In route mode this point is reached only when no candidate lies on the route. The handle
    // already holds the best surface by height, and the result tells whether the route could be
    // located from there.
    return routeMode ? roadRouteLocateFound(h) : 0;
}

namespace {

/* The nearest barrier left and right of the reference line at the handle's s, then the sides
 * as seen along the heading. */
void barrierLimits(tRoadEvalHandle* h, tRoadGeoEvalLocalOut* out, double hx, double hy)
{
    tRoad* road = h->Road;
    const tRoadRefLine* rl = &h->Link->RefLine;
    // The caller has already set both distances to 0 and both ids to -1, which stands for no
    // barrier.
    if (rl->ObjLists == nullptr)
        return;
    const tRoadObjList& list = rl->ObjLists->Lists[OLK_TrfBarrier];
    double dist[2] = {0, 0};
    int ids[2] = {-1, -1};
    for (int i = 0; i < list.Count; ++i) {
        const tRoadObjPlace* pl = list.Items[i];
        // Both ends of the range are excluded: a barrier that starts exactly at s does not count.
        if (pl == nullptr || !(pl->sRange[0] < h->s && h->s < pl->sRange[1]))
            continue;
        const auto* o = reinterpret_cast<const tRoadLineObj*>(pl);
        const double tb = roadTrackLatPos(road, rl, h->s, pl->ObjId, o);
        // Side 0 is towards larger t. From t = 1.5, a barrier at 5 is 3.5 away on side 0 and one
        // at -4 is 5.5 away on side 1. A barrier exactly at t falls on side 1 with distance 0.
        const int side = tb > h->t ? 0 : 1;
        const double d = side == 0 ? tb - h->t : h->t - tb;
        // The id tells whether a side has a barrier yet, because a distance of 0 can be real.
        if (ids[side] < 0 || d < dist[side]) {
            dist[side] = d;
            ids[side] = pl->ObjId;
        }
    }
    // Driving against the line swaps the two sides through k ^ a. A zero heading is treated like
    // driving against it.
    const int a = hx * out->Dir[0] + hy * out->Dir[1] > 0 ? 0 : 1;
    for (int k = 0; k < 2; ++k) {
        out->Dist[k] = dist[k ^ a];
        out->LimitId[k] = ids[k ^ a];
    }
}

} // namespace

int RoadGeoEvalLocal(tRoadEvalHandle* h, const tRoadGeoEvalLocalIn* in, tRoadGeoEvalLocalOut* out)
{
    if (const int rv = roadEvalCheckHandle(h, nullptr, 0); rv != 0)
        return rv;
    // The place of the last point is the start of the search below, so the link, piece index and s
    // must outlast this call.
    roadEvalClearResult(h);
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->LimitId[0] = out->LimitId[1] = -1;
    const double p[3] = {in->x, in->y, in->z};
    bool done = false;
    if (h->Link != nullptr && h->PieceIdx >= 0) {
        const tRoadRefLine* rl = &h->Link->RefLine;
        const int n = rl->Pieces.Count - 1;
        auto piece = [&](int k) {
            return reinterpret_cast<const tRoadRefLinePiece*>(rl->Pieces.Items[k]);
        };
        // A remembered index past the last piece is pulled back to it.
        const int idx = h->PieceIdx < n ? h->PieceIdx : n - 1;
        const tRoadRefLinePiece* cur = piece(idx);
        const double sOld = h->s;
        // The neighbour nearer to the old place is tried first. At s = 113 on a piece from 100 to
        // 120, 13 is past the middle, so the next piece comes before the previous one.
        const int up = sOld - cur->s >= 0.5 * cur->ds - Eps ? 1 : -1;
        const bool closed = std::fabs(rl->StartPos[0] - rl->EndPos[0]) <= Eps &&
                            std::fabs(rl->StartPos[1] - rl->EndPos[1]) <= Eps;
        const int tries[3] = {idx, idx + up, idx - up};
        for (int k : tries) {
            if (k < 0 || k >= n) {
                // Only a closed line wraps around, from before its first piece to the last one and
                // the other way round; on an open line such an index is skipped.
                if (!closed || n <= 0)
                    continue;
                k = k < 0 ? n - 1 : 0;
            }
            const tRoadRefLinePiece* pc = piece(k);
            double u0 = sOld - pc->s;
            // The start is held within the piece. From s = 113, the next piece at 120 gives -7 and
            // starts at 0, while the previous one, from 80 to 100, gives 33 and starts at its end,
            // 20.
            u0 = u0 < 0 ? 0 : (u0 > pc->ds ? pc->ds : u0);
            double u = 0, t = 0;
            if (roadSegProjectPoint(pc, h->Road->LinkMaxIter, h->Road->LinkEPS, h->LatBand, u0, p,
                                    &u, &t) < 0)
                continue;
            h->PieceIdx = k;
            h->s = pc->s + u;
            h->t = t;
            // The derivative of the piece's cubics at u. It is not scaled to length 1, and Normal,
            // a quarter turn to the left, has the same length.
            const double dx = (3.0 * pc->x[3] * u + 2.0 * pc->x[2]) * u + pc->x[1];
            const double dy = (3.0 * pc->y[3] * u + 2.0 * pc->y[2]) * u + pc->y[1];
            out->Dir[0] = dx;
            out->Dir[1] = dy;
            out->Normal[0] = -dy;
            out->Normal[1] = dx;
            done = true;
            break;
        }
    }
    if (!done) {
        // Neither the remembered piece nor its neighbours took the point, so the whole road is
        // searched, with no route hint. Direction and normal then come from the tangent of the
        // surface found.
        if (roadEvalGlobalSearch(h, nullptr, p) != 0)
            return -1;
        out->Dir[0] = h->Tangent[0];
        out->Dir[1] = h->Tangent[1];
        out->Normal[0] = -h->Tangent[1];
        out->Normal[1] = h->Tangent[0];
    }
    out->s = h->s;
    out->t = h->t;
    // Barriers hang on a link's reference line, so on a junction the limits stay at "none".
    if (h->Junction == nullptr && h->Link != nullptr)
        barrierLimits(h, out, in->hx, in->hy);
    return 0;
}
