/*
 * roadEvalLanesBody.h: the lane layout at the handle's last point inline for the files that
 * fill it in every evaluation: the lane layouts (RoadEvalLanes.cpp), the extended route result
 * (RoadRouteEval.cpp) and the path result (RoadPathEvalApi.cpp). The out-of-line entry point is
 * roadEval.h's roadEvalFillLaneLayout.
 */
#ifndef KS_ROAD_EVAL_ROADEVALLANESBODY_H
#define KS_ROAD_EVAL_ROADEVALLANESBODY_H

#include "road/eval/roadEval.h"
#include "road/geometry/roadLane.h"

#include <algorithm>
#include <cmath>

namespace roadlanes {

/* Each file that includes this header has its own copy of the steps. */
namespace {

constexpr double Eps = 1e-9;

double cubic(const double c[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

/* One lane of the road's side at the handle's border s. */
struct LaneAt {
    double Width, Centre;
    const tRoadLane* Lane;
};

int lanesOf(const tRoadEvalHandle* h, int side)
{
    const tRoadLaneBorderRec* rec = h->BorderRec;
    const tRoadLaneSection* ls = h->LaneSection;
    if (rec->Lanes[side] == nullptr || ls->Lanes[side] == nullptr)
        return 0;
    const int a = rec->nLanes[side], b = ls->nLanes[side], c = int(ROAD_EVAL_MAX_LANES);
    const int ab = b < a ? b : a;
    return c < ab ? c : ab;
}

LaneAt laneAt(const tRoadEvalHandle* h, int side, int i)
{
    const tRoadLanePoly& p = h->BorderRec->Lanes[side][i];
    return {cubic(p.w, h->BorderS), cubic(p.c, h->BorderS), h->LaneSection->Lanes[side][i]};
}

/* Common header: counts, ids, distances along the section, borders. Returns t in the heading
 * frame. */
template <class Out>
double fillHeader(tRoadEvalHandle* h, int along, Out* out)
{
    const tRoadLaneSection* ls = h->LaneSection;
    const double s = h->s, s0 = ls->s0, s1 = ls->s0 + ls->Length;
    out->LinkObjId = h->Link->ObjId;
    out->LaneSectionId = ls->ObjId;
    out->nLeft = lanesOf(h, along ? 0 : 1);
    out->nRight = lanesOf(h, along ? 1 : 0);
    out->Ahead = along ? s1 - s : s - s0;
    out->Behind = along ? s - s0 : s1 - s;
    const double bl = std::fabs(h->EdgeT[0] - h->t), br = std::fabs(h->EdgeT[1] - h->t);
    out->Border[0] = along ? bl : br;
    out->Border[1] = along ? br : bl;
    return along ? h->t : -h->t;
}

int firstLaneId(const tRoadLaneSection* ls, int side)
{
    return ls->nLanes[side] > 0 && ls->Lanes[side] != nullptr && ls->Lanes[side][0] != nullptr
               ? ls->Lanes[side][0]->ObjId
               : -1;
}


/* roadEvalFillLaneLayout's body: the extended route result fills it every cycle. */
inline int fillLaneLayout(tRoadEvalHandle* h, int along,
                          tRoadLaneLayout* out)
{
    if (h->LaneSection == nullptr || h->BorderRec == nullptr || h->Link == nullptr) {
        out->LaneIdx = -1;
        out->LinkObjId = -1;
        out->LaneId = -1;
        return 0;
    }
    out->LaneIdx = -1;
    out->LaneId = -1;
    const double tp = fillHeader(h, along, out);
    const double sign = along ? 1 : -1;
    for (int k = 0; k < 2; k++) {
        const int side = along ? k : 1 - k;
        tRoadLaneLayoutEntry* e = k == 0 ? out->Left : out->Right;
        const int n = k == 0 ? out->nLeft : out->nRight;
        for (int i = 0; i < n; i++) {
            const LaneAt l = laneAt(h, side, i);
            const double c = sign * l.Centre;
            e[i] = {l.Width, c, l.Lane->Type, l.Lane->ObjId};
            const bool holds = k == 0 ? tp > c - 0.5 * l.Width + Eps
                                      : tp < c + 0.5 * l.Width - Eps;
            if (holds && (k == 0 || out->LaneIdx < 0 || out->LaneSide == 1)) {
                out->LaneIdx = i;
                out->LaneSide = k;
                out->LaneId = l.Lane->ObjId;
            }
        }
    }
    if (out->LaneIdx < 0 && std::fabs(tp) < Eps) {
        const tRoadLaneSection* ls = h->LaneSection;
        const int nl = ls->nLanes[0], nr = ls->nLanes[1];
        int roadSide;
        if (h->Road->DrivingSide < 0 && nr > 1)
            roadSide = 1;
        else if (h->Road->DrivingSide > 0 && nl > 1)
            roadSide = 0;
        else   /* the heading side with more lanes, the left on equal counts */
            roadSide = along ? (nr > nl ? 1 : 0) : (nl > nr ? 0 : 1);
        out->LaneIdx = 0;
        out->LaneSide = along ? roadSide : 1 - roadSide;
        out->LaneId = firstLaneId(ls, roadSide);
    }
    h->LaneId = out->LaneId;
    return 0;
}

} // namespace

} // namespace roadlanes

#endif
