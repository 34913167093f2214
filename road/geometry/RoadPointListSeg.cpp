/*
 * The point-list step of the reference-line update: a point-list segment becomes cubic pieces
 * that continue the line's piece table from its end piece.
 *
 * A point-list segment keeps its fit in its own frame (the local pieces: start at the origin,
 * heading along x), so that an update refits only when the definition (the segment operations
 * set ROAD_SEG_REFIT), the start frame or the end direction changed; otherwise it turns and
 * shifts the stored local pieces to the current start. Absolute points (P2 != 0) are turned
 * into the start frame; relative points (P2 = 0) are fitted as given, unturned, with the start
 * direction along x and the end direction in the start frame, and the transfer does not turn
 * them either.
 *
 * Threads: runs inside the builder update (test-run start thread) only.
 */
#include "road/geometry/roadJunction.h"
#include "road/core/RoadPSpline.h"
#include "road/core/RoadSpline.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr double Eps = 1e-9;
constexpr double SamePointSq = 2.5e-5;   /* m^2: points within 0.005 m are one point */
constexpr double OwnSTolerance = 1.0;    /* m: own s values further off are fit parameters */
constexpr double Unknown = 1e9;          /* lateral bounds not known yet */

using Pt = std::array<double, 2>;

struct SplineDeleter {
    void operator()(tRoadPSpline* s) const { roadPSplineDelete(&s); }
};


/* Scaled to unit length unless shorter than 1e-9. */
void unitInPlace(double v[2])
{
    const double len = std::hypot(v[0], v[1]);
    if (len >= Eps) {
        v[0] /= len;
        v[1] /= len;
    }
}

tRoadRefLinePiece* lastPiece(tRoadNodeList& list)
{
    return static_cast<tRoadRefLinePiece*>(roadNodeListGet(&list, list.Count - 1));
}

/* The junction position the segment's absolute points are relative to, else (0, 0): the line's
 * parent is a junction, or a connection path on a junction. */
Pt segOrigin(tRoad* road, const tRoadRefLine* rl)
{
    const tRoadObj* e = roadObjEntry(road, rl->ObjId);
    const tRoadObj* parent = e != nullptr ? e->Parent : nullptr;
    if (parent != nullptr && parent->Type == OT_ConPath)
        parent = parent->Parent;
    double pos[3];
    if (parent != nullptr && parent->Type == OT_Junction && roadJunctionGetPos(road, parent->Id, pos) == 0)
        return {pos[0], pos[1]};
    return {0.0, 0.0};
}

/* The fit of the points (local frame, the first at the origin) into the local pieces. */
int fitLocal(tRoad* road, tRoadSegment* seg, const std::vector<Pt>& pts,
             const std::vector<double>& ownS)
{
    tRoadNodeList& lp = seg->LocalPieces;
    const int n = static_cast<int>(pts.size());
    const bool sAsParam = (seg->Flags & ROAD_SEG_S_AS_PARAM) != 0;
    const int mode = static_cast<int>(seg->P[4]);
    double e[2] = {seg->LocalEndDir[0], seg->LocalEndDir[1]};
    double d0[2] = {1.0, 0.0};

    tRoadRefLinePiece first{};
    first.id = -1;
    first.tBound[0] = Unknown;
    first.tBound[1] = -Unknown;
    first.x[1] = 1.0;
    roadPieceSetNormals(&first);
    if (roadNodeListInsert(road, &lp, 0.0, &first, -1) < 0)
        return -1;

    if (n == 2) {
        auto* p = lastPiece(lp);
        const double origin[2] = {0.0, 0.0};
        const double len = roadHermiteCurve2D(origin, pts[1].data(), d0, e, 1, 1, p);
        if (len < 0.0)
            return -1;
        double sEnd = len;
        if (sAsParam && len > Eps) {
            sEnd = ownS[1];
            double x[4], y[4];
            roadPolyScale(3, sEnd / len, 1.0, p->x, x);
            roadPolyScale(3, sEnd / len, 1.0, p->y, y);
            for (int k = 0; k < 4; k++) {
                p->x[k] = x[k];
                p->y[k] = y[k];
            }
            roadPieceSetNormals(p);
        }
        tRoadRefLinePiece last{};
        last.id = -1;
        last.tBound[0] = Unknown;
        last.tBound[1] = -Unknown;
        last.x[0] = pts[1][0];
        last.y[0] = pts[1][1];
        last.x[1] = e[0];
        last.y[1] = e[1];
        roadPieceSetNormals(&last);
        return roadNodeListInsert(road, &lp, sEnd, &last, -1) < 0 ? -1 : 0;
    }

    const auto* p = reinterpret_cast<const double(*)[2]>(pts.data());
    if (sAsParam)
        return roadSplineToNodeList(road, p, ownS.data(), nullptr, ROAD_SPLINE_SLOPES, mode, n,
                                    0, Unknown, -Unknown, d0, e, 0.0, &lp);
    double* w = nullptr;
    int type = ROAD_SPLINE_SLOPES;
    if (seg->P[3] > Eps && n > 4) {
        w = roadSplineWeights(n, seg->P[3]);
        if (w == nullptr)
            return -1;
        type = ROAD_SPLINE_SMOOTH_SLOPES;
    }
    const int rv = roadSplineToNodeList(road, p, nullptr, w, type, mode, n, 0, Unknown, -Unknown,
                                        d0, e, 0.0, &lp);
    std::free(w);
    return rv;
}

/* Decides whether the own s values serve as fit parameters: when they end more than 1 m away
 * from the length of a fit with computed parameters. */
int chooseOwnS(tRoadSegment* seg, const std::vector<Pt>& pts, double lastOwnS)
{
    const int n = static_cast<int>(pts.size());
    double natural;
    double d0[2] = {1.0, 0.0};
    double e[2] = {seg->LocalEndDir[0], seg->LocalEndDir[1]};
    if (n == 2) {
        tRoadRefLinePiece scratch{};
        const double origin[2] = {0.0, 0.0};
        natural = roadHermiteCurve2D(origin, pts[1].data(), d0, e, 1, 1, &scratch);
    } else {
        std::unique_ptr<tRoadPSpline, SplineDeleter> trial(
            roadPSplineNew(n, reinterpret_cast<const double(*)[2]>(pts.data()), nullptr,
                           ROAD_SPLINE_SLOPES, static_cast<int>(seg->P[4]), nullptr, d0, e));
        if (!trial)
            return -1;
        natural = roadPSplineGetLength(trial.get());
    }
    if (natural < 0.0)
        return -1;
    if (std::fabs(natural - lastOwnS) > OwnSTolerance)
        seg->Flags |= ROAD_SEG_S_AS_PARAM;
    else
        seg->Flags &= ~ROAD_SEG_S_AS_PARAM;
    return 0;
}

/* Writes the s of the local piece starting at each fitted point into the point nodes near it
 * (and, when overwriting, their own s values). */
void backAnnotate(tRoadSegment* seg, const std::vector<Pt>& pts, bool absolute, const Pt& origin,
                  bool overwrite)
{
    const double sn = seg->StartRot[0], cs = seg->StartRot[1];
    const tRoadNodeList& list = seg->Points;
    int j = 0;
    for (size_t k = 0; k < pts.size() && j < list.Count; k++) {
        Pt q = pts[k];
        if (absolute)
            q = {cs * q[0] - sn * q[1] + seg->StartPos[0] - origin[0],
                 sn * q[0] + cs * q[1] + seg->StartPos[1] - origin[1]};
        const auto* piece = static_cast<const tRoadRefLinePiece*>(
            roadNodeListGet(&seg->LocalPieces, static_cast<int>(k)));
        if (piece == nullptr)
            break;
        for (; j < list.Count; j++) {
            auto* node = static_cast<tRoadNode2D*>(roadNodeListGet(&list, j));
            const double dx = node->x - q[0], dy = node->y - q[1];
            if (dx * dx + dy * dy > SamePointSq)
                break;
            node->Head.s = piece->s;
            node->Head.sNext = piece->sNext;
            node->Head.ds = piece->sNext - piece->s;
            if (overwrite)
                node->Position = piece->s;
        }
    }
}

/* Copies the local pieces into the line's piece table from its end piece, turned by the start
 * rotation and shifted to the start point. */
int transfer(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg)
{
    tRoadRefLinePiece* end = lastPiece(rl->Pieces);
    if (end == nullptr)
        return -1;
    seg->StartPos[0] = end->x[0];
    seg->StartPos[1] = end->y[0];
    const double s0 = end->s;
    const double sn = seg->StartRot[0], cs = seg->StartRot[1];
    const tRoadNodeList& lp = seg->LocalPieces;
    for (int k = 0; k < lp.Count; k++) {
        const auto* src = static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&lp, k));
        tRoadRefLinePiece p{};
        p.id = -1;
        p.tBound[0] = src->tBound[0];
        p.tBound[1] = src->tBound[1];
        for (int i = 0; i < 4; i++) {
            p.x[i] = cs * src->x[i] - sn * src->y[i];
            p.y[i] = sn * src->x[i] + cs * src->y[i];
        }
        p.x[0] += seg->StartPos[0];
        p.y[0] += seg->StartPos[1];
        roadPieceSetNormals(&p);
        if (roadNodeListInsert(road, &rl->Pieces, s0 + src->s, &p, -1) < 0)
            return -1;
    }
    seg->Flags |= ROAD_SEG_LOCAL_PIECES;
    return 0;
}

} // namespace

int roadRefLineUpdPointList(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg, const double*)
{
    if (rl == nullptr || seg == nullptr)
        return -1;
    if (seg->Points.Count <= 0)
        return 0;
    if (seg->LocalPieces.Kind != NK_RefLinePoint)
        seg->LocalPieces = tRoadNodeList{0, 0, NK_RefLinePoint, -1, nullptr};
    const tRoadRefLinePiece* end = lastPiece(rl->Pieces);
    if (end == nullptr)
        return -1;

    /* Start frame: the end piece's point and heading. */
    const Pt B = {end->x[0], end->y[0]};
    double hc = 1.0, hs = 0.0;
    if (std::fabs(end->x[1]) >= Eps || std::fabs(end->y[1]) >= Eps) {
        const double psi = std::atan2(end->y[1], end->x[1]);
        hc = std::cos(psi);
        hs = std::sin(psi);
    }

    /* End direction: the line's own at an end attached to a junction arm. */
    if (seg == rl->LastSeg && rl->Link != nullptr && rl->Link->End[1].ArmObjId != -1) {
        seg->P[0] = rl->EndDir[0];
        seg->P[1] = rl->EndDir[1];
    }
    unitInPlace(seg->P);
    double e[2] = {hc * seg->P[0] + hs * seg->P[1], -hs * seg->P[0] + hc * seg->P[1]};
    unitInPlace(e);

    const bool absolute = std::fabs(seg->P[2]) >= Eps;
    const double cs = absolute ? hc : 1.0, sn = absolute ? hs : 0.0;
    const bool moved = absolute && (std::fabs(B[0] - seg->StartPos[0]) > Eps ||
                                    std::fabs(B[1] - seg->StartPos[1]) > Eps);
    const bool turned =
        std::fabs(sn - seg->StartRot[0]) > Eps || std::fabs(cs - seg->StartRot[1]) > Eps;
    seg->StartPos[0] = B[0];
    seg->StartPos[1] = B[1];
    seg->StartRot[0] = sn;
    seg->StartRot[1] = cs;
    seg->LocalStartDir[0] = 1.0;
    seg->LocalStartDir[1] = 0.0;
    if (std::fabs(e[0] - seg->LocalEndDir[0]) > Eps ||
        std::fabs(e[1] - seg->LocalEndDir[1]) > Eps || moved || turned) {
        seg->LocalEndDir[0] = e[0];
        seg->LocalEndDir[1] = e[1];
        seg->Flags |= ROAD_SEG_REFIT;
        seg->Flags &= ~ROAD_SEG_LOCAL_PIECES;
    }
    if ((seg->Flags & ROAD_SEG_REFIT) == 0)
        return transfer(road, rl, seg);

    /* Fit input: the segment start, then the points in the start frame. */
    const bool withOwnS = (seg->Flags & ROAD_SEG_OWN_S) != 0;
    double remembered = seg->Length;
    roadNodeListClear(road, &seg->LocalPieces);
    const Pt O = segOrigin(road, rl);
    seg->Origin[0] = O[0];
    seg->Origin[1] = O[1];
    std::vector<Pt> pts{{0.0, 0.0}};
    std::vector<double> ownS{0.0};
    pts.reserve(static_cast<size_t>(seg->Points.Count) + 1);
    for (int j = 0; j < seg->Points.Count; j++) {
        const auto* node = static_cast<const tRoadNode2D*>(roadNodeListGet(&seg->Points, j));
        if (node->Head.Id != -1)
            roadUpdMarkDependants(road, roadObjEntry(road, node->Head.Id));
        Pt q = {node->x, node->y};
        if (absolute) {
            const double dx = q[0] + O[0] - B[0], dy = q[1] + O[1] - B[1];
            q = {cs * dx + sn * dy, -sn * dx + cs * dy};
        }
        if (withOwnS)
            remembered = node->Position;
        const double dx = q[0] - pts.back()[0], dy = q[1] - pts.back()[1];
        if (dx * dx + dy * dy <= SamePointSq)
            continue;
        pts.push_back(q);
        ownS.push_back(node->Position);
    }
    seg->Flags &= ~ROAD_SEG_REFIT;
    if (pts.size() < 2) {
        seg->Length = 0.0;
        return 0;
    }

    if (withOwnS && chooseOwnS(seg, pts, remembered) != 0) {
        seg->Flags |= ROAD_SEG_REFIT;
        return -1;
    }
    if (fitLocal(road, seg, pts, ownS) != 0 ||
        seg->LocalPieces.Count != static_cast<int>(pts.size())) {
        /* A later update tries again (a road being read keeps the failed segment). */
        roadNodeListClear(road, &seg->LocalPieces);
        seg->Flags |= ROAD_SEG_REFIT;
        return -1;
    }

    seg->Length = lastPiece(seg->LocalPieces)->s;
    const bool overwrite = !withOwnS || std::fabs(seg->Length - remembered) > OwnSTolerance;
    if (overwrite)
        seg->Flags &= ~(ROAD_SEG_OWN_S | ROAD_SEG_S_AS_PARAM);
    backAnnotate(seg, pts, absolute, O, overwrite);
    return transfer(road, rl, seg);
}
