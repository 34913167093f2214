/*
 * Lane layouts at the handle's last point, seen along a heading: the lane list of
 * RoadGeoEvalLanes, the lane layout of the extended route and path results and the lane part of
 * the route result. Left and right are those of the heading; `along` says whether the heading
 * runs along increasing s.
 */
#include "road/eval/roadEval.h"
#include "road/eval/roadEvalLanesBody.h"
#include "road/geometry/roadLane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace roadlanes;

int roadEvalFillLanes(tRoadEvalHandle* h, int along, tRoadGeoEvalLanesOut* out)
{
    h->LaneId = -1;
    out->LaneIdx = -1;
    out->LaneId = -1;
    if (h->Link != nullptr)
        out->LinkObjId = h->Link->ObjId;
    if (h->LaneSection == nullptr || h->BorderRec == nullptr || h->Link == nullptr)
        return 0;
    const double tp = fillHeader(h, along, out);
    const double sign = along ? 1 : -1;
    for (int k = 0; k < 2; k++) {   /* k 0: the heading's left, 1: its right */
        const int side = along ? k : 1 - k;
        tRoadGeoEvalLane* e = k == 0 ? out->Left : out->Right;
        const int n = k == 0 ? out->nLeft : out->nRight;
        const bool free = out->LaneIdx < 0;   /* a lane on the left holds it already */
        for (int i = 0; i < n; i++) {
            const LaneAt l = laneAt(h, side, i);
            const double c = sign * l.Centre;
            e[i] = {l.Width, c, l.Lane->Type, i};
            const bool holds = k == 0 ? tp >= c - 0.5 * l.Width - Eps
                                      : tp <= c + 0.5 * l.Width + Eps;
            if (holds && free) {
                out->LaneIdx = i;
                out->LaneSide = k;
                out->LaneId = l.Lane->ObjId;
            }
        }
    }
    if (out->LaneIdx < 0 && std::fabs(tp) < Eps) {
        out->LaneIdx = 0;
        out->LaneId = firstLaneId(h->LaneSection, 1);
    }
    h->LaneId = out->LaneId;
    return 0;
}

int roadEvalFillLaneLayout(tRoadEvalHandle* h, int along, tRoadLaneLayout* out)
{
    return fillLaneLayout(h, along, out);
}

int roadEvalFillLaneInfo(tRoadEvalHandle* h, tRoadLaneInfo* out, int along, double t)
{
    out->nLeft = out->nRight = 0;
    out->LaneIdx = -1;
    if (h->LaneSection == nullptr || h->BorderRec == nullptr) {
        h->LaneId = -1;
        return 0;
    }
    const double sign = along ? 1 : -1;
    const int rightHand = h->Road->DrivingSide < 0;
    int laneId = -1;
    for (int k = 0; k < 2; k++) {
        const int side = along ? k : 1 - k;
        const int n = lanesOf(h, side);
        tRoadLaneInfoEntry* e = k == 0 ? out->Left : out->Right;
        (k == 0 ? out->nLeft : out->nRight) = n;
        const int dir = k == 0 ? (rightHand ? -1 : 1) : (rightHand ? 1 : -1);
        for (int i = 0; i < n; i++) {
            const LaneAt l = laneAt(h, side, i);
            const double c = sign * l.Centre;
            e[i] = {l.Width, c, l.Lane->Type, dir, i};
            const bool holds = k == 0 ? t > c - 0.5 * l.Width : t < c + 0.5 * l.Width;
            if (holds && (k == 0 || out->LaneIdx < 0 || out->LaneSide == 1)) {
                out->LaneIdx = i;
                out->LaneSide = k;
                laneId = l.Lane->ObjId;
            }
        }
    }
    h->LaneId = laneId;
    return 0;
}
