/*
 * The steps that place an evaluation handle on a path: the lateral position relative to the
 * path at the handle's link s, the projection onto a junction connection path's own curve, and
 * the placement from a point or from a path position on a junction (on a link: with the path
 * evaluation in RoadPathEvalApi.cpp, which inlines it).
 *
 * They run every cycle for every traffic object: the handle's link piece, the path's node or
 * curve piece and the junction patch are cached in the handle; nothing allocates or prints.
 */
#include "road/eval/roadEval.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadPathLateral.h"

#include "road/eval/roadProject.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <cmath>

namespace {

constexpr double Eps = 1e-9;

int dirOf(const tRoadPath* p)
{
    return p->Dir == -1 ? -1 : 1;
}

/* The junction connection path of the handle's current path, NULL for any other. */
const tRoadConPath* junctionConPath(const tRoadEvalHandle* h)
{
    const tRoadConPath* cp = h->Path != nullptr ? roadConPathOf(h->Path) : nullptr;
    if (cp == nullptr || roadConPathOnLink(cp) || cp->OwnCurve == nullptr ||
        roadRefLineNPieces(cp->OwnCurve) <= 0)
        return nullptr;
    return cp;
}

/* Projects p onto the own curve of a junction connection path: curve s and t, the piece in
 * the handle's projection cache and the unit tangent there. */
int projectOnOwnCurve(tRoadEvalHandle* h, const tRoadConPath* cp, const double p[2], double* s,
                      double* t, double tangent[2])
{
    const tRoad* road = h->Road;
    const tRoadRefLine* rl = cp->OwnCurve;
    const double lo = 0, hi = rl->Length;
    /* Start where the handle last was on this curve. */
    const double guess = h->PathPieceIdx[1] >= 0 ? h->PathS : 0.0;
    int piece = -1;
    if (roadRefLineCalcST(rl, p, s, t, -1, road->LinkMaxIter, road->LinkEPS, &guess, &lo, &hi,
                          &piece) != 0 ||
        piece < 0)
        return -1;
    h->PathPieceIdx[1] = piece;
    double xy[2];
    const tRoadRefLinePiece* pc = roadRefLinePieceAt(rl, piece);
    return roadSegCalcXY(pc, *s - pc->s, 0, xy, tangent) < 0 ? -1 : 0;
}

/* The base reference-line s of a curve s, tested against the path's range; the own-curve
 * piece follows into the handle's node cache. */
int junctionRange(tRoadEvalHandle* h, const tRoadConPath* cp, double curveS)
{
    const tRoadPath& p = cp->Path;
    const double base = p.Length > Eps ? curveS * p.Extent / p.Length : 0;
    const double refS = cp->sStart + dirOf(&p) * base;
    return roadConPathGetT(h->Road, p.ObjId, refS, &h->PathPieceIdx[0], nullptr, nullptr);
}

void setJunctionResult(tRoadEvalHandle* h, double s, double t, const double tangent[2])
{
    h->PathS = s;
    h->PathT = t;
    h->PathOffset[0] = h->PathOffset[1] = 0;
    h->Tangent[0] = tangent[0];
    h->Tangent[1] = tangent[1];
    h->TangentZ = 0;
}

} // namespace

int roadPathEvalLateral(tRoadEvalHandle* h)
{
    tRoadPath* p = h != nullptr ? h->Path : nullptr;
    if (p == nullptr)
        return -1;
    double tp = 0, slope = 0, s = 0;
    if (roadlat::lateralT(h, p->ObjId, h->s, &h->PathPieceIdx[0], &tp, &slope) != 0 ||
        roadPathRefSToSOf(p, h->s, 0, &s) != 0)
        return -1;
    h->PathS = s;
    h->PathT = dirOf(p) * (h->t - tp);
    h->PathOffset[0] = tp;
    h->PathOffset[1] = slope;
    return 0;
}

int roadConPathEvalST(tRoadEvalHandle* h)
{
    const tRoadConPath* cp = h != nullptr ? junctionConPath(h) : nullptr;
    if (cp == nullptr)
        return -1;
    const double p[2] = {h->x, h->y};
    double s = 0, t = 0, tangent[2];
    if (projectOnOwnCurve(h, cp, p, &s, &t, tangent) != 0 || junctionRange(h, cp, s) != 0)
        return -1;
    setJunctionResult(h, s, t, tangent);
    return 0;
}

int roadConPathEvalPoint(tRoadEvalHandle* h, const double in[3], int mode)
{
    const tRoadConPath* cp = h != nullptr && in != nullptr ? junctionConPath(h) : nullptr;
    if (cp == nullptr)
        return -1;
    tRoad* road = h->Road;
    double s = 0, t = 0, tangent[2], p[3];
    if (mode == 2) {
        if (projectOnOwnCurve(h, cp, in, &s, &t, tangent) != 0)
            return -1;
        p[0] = in[0];
        p[1] = in[1];
        p[2] = in[2];
    } else {
        s = in[0];
        t = in[1];
        const tRoadRefLine* rl = cp->OwnCurve;
        if (s < -Eps || s > rl->Length + Eps ||
            roadSegIndexTrack(rl, s, &h->PathPieceIdx[1]) != 0 ||
            h->PathPieceIdx[1] >= roadRefLineNPieces(rl))
            return -1;
        const tRoadRefLinePiece* pc = roadRefLinePieceAt(rl, h->PathPieceIdx[1]);
        if (roadSegCalcXY(pc, s - pc->s, t, p, tangent) < 0)
            return -1;
        p[2] = h->z;   /* the last height is the hint */
    }
    if (junctionRange(h, cp, s) != 0)
        return -1;
    int type = -1;
    auto* j = static_cast<tRoadJunction*>(roadObjGetData(road, cp->Path.ParentId, &type));
    if (j == nullptr || type != OT_Junction)
        return -1;
    tRoadPatch* cached = h->Junction == j ? h->Patch : nullptr;
    if (roadJunctionProjectPoint(h, j, cached, p, 0, cached == nullptr) != 0)
        return -1;
    setJunctionResult(h, s, t, tangent);
    return 0;
}
