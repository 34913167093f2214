/* Path evaluation for traffic objects: a lane, user or connection path evaluated from a path
 * position or a point, going on to the following path beyond the place where it leaves. */
#include "road/eval/roadPathAttr.h"

#include "road/eval/roadEval.h"
#include "road/eval/roadEvalLanesBody.h"
#include "road/eval/roadPathCurvBody.h"
#include "road/eval/roadPathLateral.h"
#include "road/eval/roadProject.h"
#include "road/eval/roadRoute.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr double Eps = 1e-9;

int dirOf(const tRoadPath* p)
{
    return p->Dir == -1 ? -1 : 1;
}

/* Lane and user paths lie on links (their creation takes a link as parent): only a connection
 * path's parent is looked up. */
bool onJunctionParent(const tRoad* road, const tRoadPath* p)
{
    return p->Type == OT_ConPath && RoadGetObjectType(road, p->ParentId) == OT_Junction;
}

/* Point mode: the link tolerance from the step to the last point; a jump longer than the
 * current piece or more than 2 m in height drops the link cache (dropCache). */
void pointPrologue(tRoadEvalHandle* h, const double p[3], bool dropCache)
{
    const double d = 0.5 * std::fabs((p[0] + p[1]) - (h->x + h->y));
    h->Road->LinkEPS = d < 1e-5 ? std::fmax(d, 1e-7) : 1e-5;
    if (!dropCache || h->Link == nullptr || h->PieceIdx < 0 ||
        h->PieceIdx >= h->Link->RefLine.Pieces.Count - 1)
        return;
    const auto* pc =
        reinterpret_cast<const tRoadRefLinePiece*>(h->Link->RefLine.Pieces.Items[h->PieceIdx]);
    const double len = pc->sNext - pc->s;
    const double dx = p[0] - h->x, dy = p[1] - h->y;
    if (dx * dx + dy * dy > len * len + Eps || std::fabs(p[2] - h->z) > 2.000000001)
        roadEvalDropLink(h);
}

int place(tRoadEvalHandle* h, const double part[3], int mode)
{
    return onJunctionParent(h->Road, h->Path) ? roadConPathEvalPoint(h, part, mode)
                                              : roadPathEvalLocate(h, part, mode);
}

/* After a placement on a link path: onto the following path when the point lies beyond the
 * place where that path leaves on the same link. */
void followSuccessor(tRoadEvalHandle* h, int nextId)
{
    tRoadPath* cur = h->Path;
    if (onJunctionParent(h->Road, cur))
        return;
    const tRoadPathConnList& succ = cur->Succ;
    for (int k = 0; k < succ.n; ++k) {
        tRoadPath* next = succ.Items[k].Path;
        if (next == nullptr || next->ObjId != nextId)
            continue;
        double refS = -1;
        const int d = dirOf(cur);
        if (roadPathSToRefSOf(cur, succ.Items[k].s, 0, &refS) != 0 || refS < 0 ||
            !(d * h->s > d * refS) || next->ParentId != cur->ParentId)
            return;
        const int saved[2] = {h->PathPieceIdx[0], h->PathPieceIdx[1]};
        h->Path = next;
        h->PathPieceIdx[0] = h->PathPieceIdx[1] = -1;
        const int rc = onJunctionParent(h->Road, next) ? roadConPathEvalST(h)
                                                        : roadPathEvalLateral(h);
        if (rc != 0) {
            h->Path = cur;
            h->PathPieceIdx[0] = saved[0];
            h->PathPieceIdx[1] = saved[1];
        }
        return;
    }
}

double cross3(const double a[3], const double b[3], int i)
{
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    return a[j] * b[k] - a[k] * b[j];
}

void unit(double v[3])
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double f = l >= Eps ? 1 / l : l;
    for (int i = 0; i < 3; ++i)
        v[i] *= f;
}

/* Widths by the holding lane of the layout. */
void laneRule(const tRoadEvalHandle* h, const tRoadLaneLayout& lay, int delta, double* left,
              double* right)
{
    *left = *right = 0;
    const int n = lay.LaneSide == 1 ? lay.nRight : lay.nLeft;
    if (lay.LaneIdx < 0 || lay.LaneIdx >= n || lay.LaneIdx >= ROAD_EVAL_MAX_LANES)
        return;
    const tRoadLaneLayoutEntry& e = lay.LaneSide == 1 ? lay.Right[lay.LaneIdx] : lay.Left[lay.LaneIdx];
    const double c = e.t - delta * h->t;
    *left = std::fmax(0.5 * e.Width + c, 0.0);
    *right = std::fmax(0.5 * e.Width - c, 0.0);
}

/* The result of the handle's placement, its lane layout into lanes; without allLanes the lane
 * entries past the layout's counts are left as they were (every other byte is written), and a
 * layout of the caller's own (lanes not out's) gets its head and entries, out's stays as it was. */
void fill(tRoadEvalHandle* h, tRoadPathEvalOut* out, bool allLanes, tRoadLaneLayout* lanes)
{
    constexpr size_t head = offsetof(tRoadLaneLayout, Left);
    if (allLanes) {
        std::memset(out, 0, sizeof *out);
    } else {
        constexpr size_t entries = offsetof(tRoadPathEvalOut, lanes) + head;
        constexpr size_t after = offsetof(tRoadPathEvalOut, path);
        static_assert(offsetof(tRoadPathEvalOut, lanes) + sizeof(tRoadLaneLayout) <= after &&
                          offsetof(tRoadLaneLayout, Right) + sizeof out->lanes.Right == sizeof(tRoadLaneLayout),
                      "the lane entries end the layout, which the path pointer follows");
        auto* bytes = reinterpret_cast<unsigned char*>(out);
        const size_t cleared = lanes == &out->lanes ? entries : offsetof(tRoadPathEvalOut, lanes);
        std::memset(bytes, 0, cleared);
        std::memset(bytes + after, 0, sizeof *out - after);
        if (lanes != &out->lanes)
            std::memset(static_cast<void*>(lanes), 0, head);
    }
    const tRoadPath* p = h->Path;
    out->x = h->x;
    out->y = h->y;
    out->z = h->z;
    out->path = h->Path;
    out->pathS = h->PathS;
    out->pathT = h->PathT;
    out->Class = roadEvalGetClass(h);
    out->friction = h->Friction;
    if (h->Link != nullptr)
        h->LastLinkId = h->Link->ObjId;
    out->linkObjId = h->LastLinkId;
    if (h->Junction != nullptr)
        h->LastJuncId = h->Junction->ObjId;
    out->juncObjId = h->LastJuncId;

    const int f = h->OutFlags;
    if (f == 0)
        return;
    const int delta = dirOf(p);
    const bool onJ = h->Junction != nullptr;
    out->baseS = onJ ? (p->Length > Eps ? h->PathS * p->Extent / p->Length : 0) : h->PathS;

    if ((f & 0x5F) != 0) {
        double n[3];
        roadEvalNormal(h, n);
        /* the path's offset slope turns the tangent; a zero slope (of either sign) is its own
         * angle, sine and cosine 1, as the library gives them, without its calls */
        const double slope = h->PathOffset[1];
        const double phi = slope == 0 ? slope : std::atan2(slope, 1.0);
        const double sp = phi == 0 ? phi : std::sin(phi), cp = phi == 0 ? 1.0 : std::cos(phi);
        const double x = h->Tangent[0] * cp - h->Tangent[1] * sp;
        const double y = h->Tangent[0] * sp + h->Tangent[1] * cp;
        h->Tangent[0] = x;
        h->Tangent[1] = y;
        h->TangentZ = 0;
        double c = sp, d = cp;
        if (onJ) {
            const double psi = std::fabs(x) < Eps && std::fabs(y) < Eps ? 0 : std::atan2(y, x);
            c = std::sin(psi - h->PatchHeading);
            d = std::cos(psi - h->PatchHeading);
        }
        const double v[3] = {x, y, 0};
        double l[3], g[3];
        for (int i = 0; i < 3; ++i)
            l[i] = cross3(n, v, i);
        for (int i = 0; i < 3; ++i)
            g[i] = cross3(l, n, i);
        unit(l);
        unit(g);
        std::memcpy(out->normal, n, sizeof n);
        std::memcpy(out->lonDir, g, sizeof g);
        std::memcpy(out->latDir, l, sizeof l);
        if ((f & ROAD_EO_GRADE) != 0)
            if (const double gh = std::hypot(g[0], g[1]); gh > 0)
                out->grade = g[2] / gh;
        if ((f & ROAD_EO_SLOPE) != 0)
            if (const double lh = std::hypot(l[0], l[1]); lh > 0)
                out->slope = l[2] / lh;
        if ((f & ROAD_EO_VCURV) != 0)
            out->vertCurv = d * d * h->VCurv[0] + c * c * h->VCurv[1];
    }
    if ((f & ROAD_EO_CURV) != 0)
        out->curvature = roadcurv::pathCurvature(h);
    out->onJunction = onJ ? 1 : 0;
    if (!onJ && h->Link != nullptr && (f & (ROAD_EO_WIDTH | ROAD_EO_LANES)) != 0)
        roadlanes::fillLaneLayout(h, delta == 1 ? 1 : 0, lanes);
    if ((f & ROAD_EO_WIDTH) != 0) {
        const double w = p->Type == OT_LanePath ? 0 : roadPathGetWidth(h->Road, p->ObjId, h->PathS);
        const bool layoutBorders = p->Type == OT_UserPath ? std::fabs(w - ROAD_CP_NO_WIDTH) <= Eps
                                                          : p->Type == OT_ConPath && w < 0;
        if (layoutBorders) {
            out->widthLeft = lanes->Border[0];
            out->widthRight = lanes->Border[1];
        } else if (p->Type == OT_LanePath ||
                   (p->Type == OT_UserPath && std::fabs(w - ROAD_CP_WIDTH_FROM_PATH) <= Eps)) {
            laneRule(h, *lanes, delta, &out->widthLeft, &out->widthRight);
        } else {
            out->widthLeft = out->widthRight = 0.5 * w;
        }
    }
    out->pathOffset = delta * h->PathOffset[0];
    out->pathOffsetSlope = h->PathOffset[1];
    if (onJ) {
        out->distBack = out->baseS;
        out->distAhead = p->Extent - out->baseS;
        out->nextJuncObjId = -1;
    } else if (const tRoadLink* link = h->Link) {
        const double a = roadEvalLinkS(link, 0), b = roadEvalLinkS(link, 1);
        out->distBack = delta == 1 ? h->s - a : b - h->s;
        out->distAhead = delta == 1 ? b - h->s : h->s - a;
        out->nextJuncObjId = link->End[delta == 1 ? 1 : 0].JuncObjId;
    }
}

/* The same operations in the same order for both entry points below, which are flattened (the
 * point's prologue and the step onto the following path were calls of their own, once for every
 * traffic object's path under it). */
int pathEval(tRoadEvalHandle* h, int pointMode, const tRoadPathEvalIn* in, tRoadPathEvalOut* out,
             bool allLanes, tRoadLaneLayout* lanes)
{
    /* roadEvalCheckHandle without a route passes exactly these; it reports the others */
    if (h == nullptr || h->Road == nullptr || !h->Road->Finished)
        return roadEvalCheckHandle(h, nullptr, 0);
    if (in == nullptr || out == nullptr || lanes == nullptr)
        return -1;
    tRoad* road = h->Road;
    ++h->nEvals;
    const tRoadObj* entry = in->pathId >= 0 ? roadObjEntry(road, in->pathId) : nullptr;
    if (entry == nullptr)
        return -7;
    if (h->Path != nullptr && h->Path->ObjId != in->pathId)
        roadEvalResetPath(h);
    else
        roadEvalClearResult(h);
    if (in->nextPathId >= 0)
        h->State |= ROAD_EH_RESTRICTED;
    h->Path = roadPathCommonOf(entry);
    if (h->Path == nullptr) {
        h->State &= ~ROAD_EH_RESTRICTED;
        return -7;
    }
    double part[3] = {in->s, in->t, 0};
    int mode = 3;
    if (pointMode != 0) {
        part[0] = in->x;
        part[1] = in->y;
        part[2] = in->z;
        mode = 2;
        pointPrologue(h, part, true);
    }
    const bool placed = place(h, part, mode) == 0;
    h->State &= ~ROAD_EH_RESTRICTED;

    if (in->nextPathId >= 0 && roadObjEntry(road, in->nextPathId) != nullptr) {
        if (!placed) {
            h->PathPieceIdx[0] = h->PathPieceIdx[1] = -1;
            h->Path = roadPathGetCommon(road, in->nextPathId);
            if (h->Path == nullptr)
                return -7;
            if (place(h, part, mode) != 0)
                return -1;
        } else {
            followSuccessor(h, in->nextPathId);
        }
    } else if (!placed) {
        return -1;
    }
    fill(h, out, allLanes, lanes);
    return 0;
}

} // namespace

/* The path placement on a link: defined here, with the evaluation that places every traffic
 * object's path under it, which inlines it. */
int roadPathEvalLocate(tRoadEvalHandle* h, const double in[3], int mode)
{
    tRoadPath* p = h != nullptr && in != nullptr ? h->Path : nullptr;
    if (p == nullptr)
        return -1;
    tRoad* road = h->Road;
    const int id = p->ObjId;
    tRoadLink* link = roadPathBaseLinkOf(p);
    if (link == nullptr)
        return -1;
    if (h->Link != link) {
        roadEvalDropLink(h);
        h->Link = link;
    }
    const int dir = dirOf(p);
    double tp = 0, slope = 0, s = 0, offset = 0;
    if (mode == 2) {
        if (roadEvalLocate(h, in) != 0 || h->Junction != nullptr || h->Link == nullptr)
            return -1;
        if ((h->State & ROAD_EH_RESTRICTED) == 0 && h->Link->ObjId != p->ParentId)
            return -1;
        if (roadlat::lateralT(h, id, h->s, &h->PathPieceIdx[0], &tp, &slope) != 0 ||
            roadPathRefSToSOf(p, h->s, 0, &s) != 0)
            return -1;
        offset = dir * (h->t - tp);
    } else {
        s = in[0];
        offset = in[1];
        double s0 = 0;
        /* A path position beyond the path lies on the next path, not on this one. */
        if (s < -Eps || s > p->Length + Eps || roadPathGetRefRange(road, id, &s0, nullptr) < 0)
            return -1;
        const double refS = s0 + dir * s;
        if (roadSegIndexTrack(&link->RefLine, refS, &h->PieceIdx) != 0 ||
            h->PieceIdx >= roadRefLineNPieces(&link->RefLine) ||
            roadlat::lateralT(h, id, refS, &h->PathPieceIdx[0], &tp, &slope) != 0)
            return -1;
        const double t = tp + dir * offset;
        h->s = refS;
        h->t = t;
        if (roadEvalClassifyLateral(h, refS) != 0 || t < h->EdgeT[1] - Eps ||
            t > h->EdgeT[0] + Eps)
            return -1;
        h->Junction = nullptr;
        h->Patch = nullptr;
        h->ArmIdx = -1;
        if (roadEvalSegST(h, &link->RefLine) != 0 || roadEvalLinkHeight(h, link) != 0)
            return -1;
        if (h->Link->ObjId != p->ParentId && (h->State & ROAD_EH_RESTRICTED) == 0)
            return -1;
    }
    h->PathS = s;
    h->PathT = offset;
    h->PathOffset[0] = tp;
    h->PathOffset[1] = slope;
    h->Tangent[0] *= dir;
    h->Tangent[1] *= dir;
    return 0;
}

[[gnu::flatten]] int RoadPathEval(tRoadEvalHandle* h, void*, int pointMode, const tRoadPathEvalIn* in,
                                  tRoadPathEvalOut* out)
{
    return pathEval(h, pointMode, in, out, true, out != nullptr ? &out->lanes : nullptr);
}

[[gnu::flatten]] int roadPathEvalByCounts(tRoadEvalHandle* h, int pointMode, const tRoadPathEvalIn* in,
                                          tRoadPathEvalOut* out, tRoadLaneLayout* lanes)
{
    return pathEval(h, pointMode, in, out, false, lanes);
}

int roadPathEvalCurrentElem(tRoadEvalHandle* h, void*, int pointMode, const tRoadPathEvalIn* in)
{
    if (h == nullptr || h->Road == nullptr || in == nullptr)
        return -1;
    tRoad* road = h->Road;
    roadEvalClearResult(h);
    h->State |= ROAD_EH_RESTRICTED;
    const tRoadRoute* r = roadEvalRoute(h);
    const tRoadDrvPath* dp = r != nullptr ? r->DrvPath : nullptr;
    const int k = h->RouteElemIdx;
    const bool haveElem = dp != nullptr && k >= 0 && k < dp->nElems;
    h->Path = haveElem ? dp->Elems[k].Path : roadPathGetCommon(road, 0);
    if (h->Path == nullptr) {
        h->State &= ~ROAD_EH_RESTRICTED;
        return -7;
    }
    double part[3] = {in->s, in->t, 0};
    int mode = 3;
    if (pointMode != 0) {
        part[0] = in->x;
        part[1] = in->y;
        part[2] = in->z;
        mode = 2;
        pointPrologue(h, part, false);
    }
    bool placed = place(h, part, mode) == 0;
    h->State &= ~ROAD_EH_RESTRICTED;
    if (haveElem && k + 1 < dp->nElems && dp->Elems[k + 1].Path != nullptr) {
        tRoadPath* next = dp->Elems[k + 1].Path;
        if (!placed) {
            h->Path = next;
            placed = place(h, part, mode) == 0;
        } else {
            followSuccessor(h, next->ObjId);
        }
    }
    return placed ? 0 : -1;
}
