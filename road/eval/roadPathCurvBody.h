/*
 * roadPathCurvBody.h: the curvature of the handle's path at its last place inline for the files
 * that give it in every evaluation: the route result (RoadRouteEval.cpp) and the path result
 * (RoadPathEvalApi.cpp). The out-of-line entry point is roadRoute.h's roadEvalPathCurvature.
 */
#ifndef KS_ROAD_EVAL_ROADPATHCURVBODY_H
#define KS_ROAD_EVAL_ROADPATHCURVBODY_H

#include "road/eval/roadEval.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

namespace roadcurv {

inline constexpr double Eps = 1e-9;

/* A lane record's cubics in the handle's border record: width and centre. */
inline bool laneCubicsOf(const tRoadEvalHandle* h, const tRoadLane* lane, const tRoadLanePoly** poly)
{
    const tRoadLaneBorderRec* rec = h->BorderRec;
    if (rec == nullptr || lane->Side < 0 || lane->Side > 1 || lane->Idx < 0 ||
        lane->Idx >= rec->nLanes[lane->Side] || rec->Lanes[lane->Side] == nullptr)
        return false;
    *poly = &rec->Lanes[lane->Side][lane->Idx];
    return true;
}

/* roadEvalPathCurvature's body. */
inline int pathDir(const tRoadPath* p)
{
    return p != nullptr && p->Dir == -1 ? -1 : 1;
}

inline double pathCurvature(tRoadEvalHandle* h)
{
    const tRoadPath* p = h->Path;
    if (p == nullptr)
        return 0;
    if (h->Link != nullptr && h->PieceIdx >= 0) {
        const tRoadRefLinePiece* pc = roadRefLinePieceAt(&h->Link->RefLine, h->PieceIdx);
        const double u = h->s - pc->s;
        if (p->Type == OT_LanePath) {
            /* the lane path's parent record is its lane's: no second look-up by its id, and the
             * registry entry's parent read in place (every traffic object's step asks it) */
            const tRoadObj* e = h->Road != nullptr ? roadObjEntry(h->Road, p->ObjId) : nullptr;
            const tRoadObj* parent = e != nullptr ? e->Parent : nullptr;
            const auto* lane = parent != nullptr && parent->Type == OT_Lane
                                   ? static_cast<const tRoadLane*>(parent->Record)
                                   : nullptr;
            const tRoadLanePoly* poly = nullptr;
            if (lane == nullptr || !laneCubicsOf(h, lane, &poly))
                return 0;
            return roadSegOffsetCurvature(pc, u, poly->c, h->BorderS) * pathDir(p);
        }
        if (p->Type == OT_ConPath) {
            const tRoadConPath* cp = roadConPathOf(const_cast<tRoadPath*>(p));
            if (cp->Cubic == nullptr || h->s > cp->Cubic->s1 + Eps)
                return 0;
            return roadSegOffsetCurvature(pc, u, cp->Cubic->c, h->s - cp->Cubic->s0) * pathDir(p);
        }
        const tRoadUserPath* up = roadUserPathOf(const_cast<tRoadPath*>(p));
        if (up == nullptr || up->Nodes.Count == 0 ||
            h->s > up->Nodes.Items[up->Nodes.Count - 1]->s + Eps)
            return 0;
        const int i = roadNodeListFind(&up->Nodes, h->s, h->PathPieceIdx[0], nullptr);
        const auto* node = static_cast<const tRoadUserPathNode*>(roadNodeListGet(&up->Nodes, i));
        if (node == nullptr)
            return 0;
        const double w[4] = {node->a, node->b, node->c, node->d};
        return roadSegOffsetCurvature(pc, u, w, h->s - node->Head.s) * pathDir(p);
    }
    if (p->Type == OT_ConPath) {
        const tRoadConPath* cp = roadConPathOf(const_cast<tRoadPath*>(p));
        const tRoadRefLine* own = cp->OwnCurve;
        const int k = h->PathPieceIdx[1];
        if (own != nullptr && k >= 0 && k < roadRefLineNPieces(own)) {
            const tRoadRefLinePiece* pc = roadRefLinePieceAt(own, k);
            return roadSegCurvature(pc, h->PathS - pc->s);
        }
    }
    return 0;
}

} // namespace roadcurv

#endif
