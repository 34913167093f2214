/*
 * The reference-line update: the piece table rebuilt from the segment chain, one segment
 * after the other, from the resolved start pose; each segment's start s and length, the line's
 * length and end pose, and the junction entries of the owning link written on the way. It also
 * keeps the automatic Connect segment, which it appends when a fixed end lies ahead of the
 * built end and removes when the end is reached or no longer fixed.
 *
 * Every building step starts at the end piece (the last node: length 0, the point and unit
 * direction reached so far): it rewrites the end piece into the segment's first piece and
 * appends a new end piece, or fits a spline whose first interval replaces the end piece. Curves
 * are sampled by their turning angle (one interval per 10 degrees, at least 2), so a curve is a
 * handful of cubic pieces and evaluation needs no trigonometry.
 *
 * Also here: the lateral extent of the road over each piece (PHASE_3) and the ordering of the
 * objects on the line (PHASE_8), with the operation-table entry of reference lines.
 *
 * Threads: runs inside the builder update (test-run start thread) only.
 */
#include "road/core/roadObjOps.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double Eps = 1e-9;
constexpr double SamePointSq = 0.000225;     /* m^2: points within 0.015 m are one point */
constexpr double IntervalsPerRad = 5.72957795131;   /* 180/pi/10: one per 10 degrees */
constexpr unsigned OptKeepFailed = 0x20000;  /* host option: keep segments that fail */
/* A line beyond 1000 km is no road: the samplings along its lanes would not finish in useful
 * time, and beyond about 1e15 m a 0.2 m step no longer moves a double at all. */
constexpr double MaxLineLength = 1e6;   /* m */
/* Turns and clothoids are sampled per angle: beyond this many samples (some 280 full circles)
 * the angle is no road's, and fitting them would take seconds. */
constexpr double MaxAngleSamples = 1e4;

bool reading(const tRoad* road) { return (road->StateFlags & ROAD_SF_READING) != 0; }
bool keepFailed(const tRoad* road)
{
    return reading(road) || (road->StateFlags & OptKeepFailed) != 0;
}

tRoadRefLinePiece* endPiece(tRoadRefLine* rl)
{
    return static_cast<tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, rl->Pieces.Count - 1));
}


void unit(double v[2])
{
    const double l = std::hypot(v[0], v[1]);
    if (l >= Eps) {
        v[0] /= l;
        v[1] /= l;
    }
}

void rotate(const double in[2], double a, double out[2])
{
    const double c = std::cos(a), s = std::sin(a);
    const double x = in[0], y = in[1];
    out[0] = c * x - s * y;
    out[1] = s * x + c * y;
}

double heading(const double d[2])
{
    return (std::fabs(d[0]) < Eps && std::fabs(d[1]) < Eps) ? 0.0 : std::atan2(d[1], d[0]);
}

/* Appends an end piece at s holding point and unit direction with the given lateral bounds. */
int appendEnd(tRoad* road, tRoadRefLine* rl, double s, const double pos[2], const double dir[2],
              double tLow, double tHigh)
{
    tRoadRefLinePiece pc{};
    pc.id = -1;
    pc.tBound[0] = tLow;
    pc.tBound[1] = tHigh;
    pc.x[0] = pos[0];
    pc.y[0] = pos[1];
    pc.x[1] = dir[0];
    pc.y[1] = dir[1];
    roadPieceSetNormals(&pc);
    return roadNodeListInsert(road, &rl->Pieces, s, &pc, -1) < 0 ? -1 : 0;
}

struct Build {
    tRoad* road;
    tRoadRefLine* rl;
    double lim[2];      /* lateral bounds of new pieces */
    int connects = 0;   /* Connect segments met */
};

void tooLong(tRoad* road, const tRoadRefLine* rl)
{
    roadMsgAdd(road, -71, ROAD_MSG_ERR,
               "Adding segment - reference line %h would be longer than %g km", rl->ObjId,
               MaxLineLength / 1000);
}

/* Refuses, before it is sampled, a turn or clothoid whose angle is beyond any road or a
 * segment that would carry the line beyond its length limit. 0 or -1 with the message. */
int checkExtent(tRoad* road, const tRoadRefLine* rl, const tRoadSegment* seg, double s0)
{
    const double* P = seg->P;
    double len = -1, angle = 0;
    switch (seg->Kind) {
    case ST_Straight: len = P[0]; break;
    case ST_TurnLeft:
    case ST_TurnRight:
        angle = P[1];
        len = P[0] * P[1] * M_PI / 180.0;
        break;
    case ST_ClothLeft:
    case ST_ClothRight:
        angle = P[2];
        len = std::fabs(P[5] - P[4]);
        break;
    default: return 0;   /* measured once built */
    }
    if (!(std::fabs(angle) * M_PI / 180.0 * IntervalsPerRad <= MaxAngleSamples)) {
        roadMsgAdd(road, -71, ROAD_MSG_ERR, "Adding segment - angle '%g' too large", angle);
        return -1;
    }
    if (!(s0 + len <= MaxLineLength)) {
        tooLong(road, rl);
        return -1;
    }
    return 0;
}

int buildStraight(Build& b, const tRoadSegment* seg)
{
    tRoadRefLinePiece* e = endPiece(b.rl);
    const double L = seg->P[0];
    e->x[2] = e->x[3] = e->y[2] = e->y[3] = 0;
    double d[2] = {e->x[1], e->y[1]};
    unit(d);
    e->x[1] = d[0];
    e->y[1] = d[1];
    const double s = e->s;
    const double P[2] = {e->x[0], e->y[0]};
    const double end[2] = {P[0] + L * d[0], P[1] + L * d[1]};
    if (seg->Next == nullptr) {
        /* The last piece as the update of a closing straight builds it: a Hermite piece along
         * the chord. */
        double t0[2] = {d[0], d[1]}, t1[2] = {d[0], d[1]};
        if (roadHermiteCurve2D(P, end, t0, t1, 1, 0, e) < 0)
            return -1;
    } else {
        roadPieceSetNormals(e);
    }
    return appendEnd(b.road, b.rl, s + L, end, d, b.lim[0], -b.lim[1]);
}

/* Fits the sample points Q (relative to the end piece point) with their parameters as the
 * segment's pieces from the end piece on. */
int fitSamples(Build& b, std::vector<double>& pts, const std::vector<double>& params,
               const double d0[2], double d1[2])
{
    const int n = static_cast<int>(params.size());
    return roadSplineToNodeList(b.road, reinterpret_cast<const double(*)[2]>(pts.data()),
                                params.data(), nullptr, 2, 2, n, b.rl->Pieces.Count - 1,
                                b.lim[0], b.lim[1], d0, d1, 0.0, &b.rl->Pieces);
}

int buildTurn(Build& b, const tRoadSegment* seg)
{
    const tRoadRefLinePiece* e = endPiece(b.rl);
    const double R = seg->P[0];
    const double phi = seg->P[1] * M_PI / 180.0;
    const int n = std::max(2, static_cast<int>(IntervalsPerRad * phi) + 1);
    const double sigma = seg->Kind == ST_TurnLeft ? 1.0 : -1.0;
    const double delta = sigma * phi / n;
    const double d0[2] = {e->x[1], e->y[1]};
    double m[2] = {e->nx[0], e->ny[0]};
    unit(m);
    const double C[2] = {sigma * R * m[0], sigma * R * m[1]};
    std::vector<double> pts(2 * static_cast<size_t>(n + 1), 0.0);
    std::vector<double> params(static_cast<size_t>(n + 1), 0.0);
    for (int j = 1; j <= n; ++j) {
        double rc[2];
        rotate(C, j * delta, rc);
        pts[2 * j] = C[0] - rc[0];
        pts[2 * j + 1] = C[1] - rc[1];
        params[j] = params[j - 1] + std::fabs(R * delta);
    }
    double d1[2];
    rotate(d0, sigma * phi, d1);
    unit(d1);
    return fitSamples(b, pts, params, d0, d1);
}

int buildClothoid(Build& b, const tRoadSegment* seg)
{
    const tRoadRefLinePiece* e = endPiece(b.rl);
    const double R0 = seg->P[0], R1 = seg->P[1];
    const double phi = std::fabs(seg->P[2] * M_PI / 180.0);
    const double A = seg->P[3], s0 = seg->P[4], s1 = seg->P[5];
    const double L = std::fabs(s1 - s0);
    const int n = std::max(2, static_cast<int>(IntervalsPerRad * phi));
    const double delta = phi / n;
    const double sigma = seg->Kind == ST_ClothLeft ? 1.0 : -1.0;
    const double theta0 = s0 / (2.0 * R0);
    const bool falling = R1 > R0;   /* runs towards the inflection point */
    const double beta = falling ? -sigma * theta0 : sigma * theta0;
    const double alpha = -beta;
    const double C0 = roadFresnelC(s0, A), S0 = sigma * roadFresnelS(s0, A);
    const double x1 = e->x[1], y1 = e->y[1];
    std::vector<double> pts(2 * static_cast<size_t>(n + 1), 0.0);
    std::vector<double> params(static_cast<size_t>(n + 1), 0.0);
    double sPrev = s0;
    for (int j = 1; j <= n; ++j) {
        const double sj = A * std::sqrt(2.0 * std::fabs(j * sigma * delta + beta));
        double XY[2] = {roadFresnelC(sj, A) - C0, sigma * roadFresnelS(sj, A) - S0};
        if (falling)
            XY[0] = -XY[0];
        double r[2];
        rotate(XY, alpha, r);
        pts[2 * j] = x1 * r[0] - y1 * r[1];
        pts[2 * j + 1] = x1 * r[1] + y1 * r[0];
        params[j] = params[j - 1] + std::fabs(sj - sPrev);
        sPrev = sj;
    }
    params[n] = L;
    if (!std::isfinite(A) || !(L > 0))
        return -1;
    const double d0[2] = {x1, y1};
    double d1[2];
    rotate(d0, sigma * phi, d1);
    unit(d1);
    return fitSamples(b, pts, params, d0, d1);
}

enum class ConnectResult { Built, NothingBuilt, KeepLength, Deleted, Failed };

ConnectResult buildConnect(Build& b, tRoadSegment* seg)
{
    tRoadRefLine* rl = b.rl;
    ++b.connects;
    rl->Flags |= ROAD_RL_HAS_CONNECT;
    if (b.connects > 1 || rl->EndFixed[1] == 0)
        return ConnectResult::KeepLength;

    tRoadRefLinePiece* e = endPiece(rl);
    const double P[2] = {e->x[0], e->y[0]};
    const double dP[2] = {e->x[1], e->y[1]};
    double S[2] = {rl->EndPos[0], rl->EndPos[1]};
    double dS[2] = {rl->EndDir[0], rl->EndDir[1]};
    if (seg->Next != nullptr) {
        /* The segments after it, laid from here and then turned and moved as one, must end at
         * the line's end: the connection ends where they start. */
        double Q[2] = {P[0], P[1]}, dQ[2] = {dP[0], dP[1]};
        unit(dQ);
        for (tRoadSegment* f = seg->Next; f != nullptr && f->Kind != ST_Connect; f = f->Next) {
            tRoadSegment probe = *f;   /* laid forward only: the record stays as it is */
            roadSegGetEnd(b.road, &probe, 0, Q, dQ);
        }
        const double delta = heading(rl->EndDir) - heading(dQ);
        const double rel[2] = {Q[0] - P[0], Q[1] - P[1]};
        double r[2];
        rotate(rel, delta, r);
        S[0] = rl->EndPos[0] - r[0];
        S[1] = rl->EndPos[1] - r[1];
        rotate(dP, delta, dS);
        unit(dS);
    }
    const double dx = S[0] - P[0], dy = S[1] - P[1];
    bool connect = dx * dx + dy * dy > SamePointSq;
    if (connect && rl->Link != nullptr)
        connect = roadCheckPointAhead(P, S, dP, nullptr, nullptr) > 0;
    if (connect) {
        roadPieceSetNormals(e);
        double t0[2] = {dP[0], dP[1]}, t1[2] = {dS[0], dS[1]};
        const double s = e->s;
        const double len = roadHermiteCurve2D(P, S, t0, t1, 1, 1, e);
        if (len < 0)
            return ConnectResult::Failed;
        return appendEnd(b.road, rl, s + len, S, dS, b.lim[0], b.lim[1]) == 0
                   ? ConnectResult::Built
                   : ConnectResult::Failed;
    }
    if (seg->Kind == ST_Connect && seg->P[5] == 1.0 && seg->Prev != nullptr &&
        !keepFailed(b.road)) {
        roadMsgAdd(b.road, 0, ROAD_MSG_INFO, "Deleted connect segment at end of reference line %h",
                   rl->ObjId);
        RoadDeleteSegment(b.road, seg->ObjId);
        rl->Flags &= ~static_cast<uint32_t>(ROAD_RL_HAS_CONNECT);
        return ConnectResult::Deleted;
    }
    return ConnectResult::NothingBuilt;
}

int addConnect(tRoad* road, tRoadRefLine* rl, double automatic)
{
    tRoadSegmentParam param{};
    param.Kind = ST_Connect;
    param.P[5] = automatic;
    return RoadAddSegmentToObject(road, rl->ObjId, &param, -1);
}

void finish(tRoadRefLine* rl)
{
    const tRoadRefLinePiece* e = endPiece(rl);
    rl->Length = e->s;
    if (tRoadLink* link = rl->Link; link != nullptr) {
        if (link->End[0].ArmObjId == -1)
            std::fill(link->End[0].sJuncEntry, link->End[0].sJuncEntry + 3, 0.0);
        if (link->End[1].sJuncEntry[0] < Eps || link->End[1].ArmObjId == -1)
            std::fill(link->End[1].sJuncEntry, link->End[1].sJuncEntry + 3, rl->Length);
    }
    if (rl->EndFixed[1] == 0) {
        rl->EndPos[0] = e->x[0];
        rl->EndPos[1] = e->y[0];
        rl->EndDir[0] = e->x[1];
        rl->EndDir[1] = e->y[1];
        unit(rl->EndDir);
    }
}

} // namespace

/* ---------------- The update ---------------- */

int roadRefLineUpdate(tRoad* road, tRoadRefLine* rl)
{
    if (road == nullptr || rl == nullptr)
        return -1;
    rl->Flags &= ~static_cast<uint32_t>(ROAD_RL_HAS_CONNECT | ROAD_RL_HAS_FILE);
    if (rl->FirstSeg == nullptr) {
        /* A junction line read from a file without segments joins its two ends. */
        if (reading(road) && rl->Link == nullptr && rl->StartRef != -1 && rl->EndRef != -1) {
            if (addConnect(road, rl, 0.0) < 0)
                return -1;
            return roadRefLineUpdate(road, rl);
        }
        return -1;
    }

    Build b{road, rl, {0, 0}};
    double startLim[2];
    if (roadRefLineResolveEnd(road, rl, 0, startLim) != 0 ||
        roadRefLineResolveEnd(road, rl, 1, b.lim) != 0)
        return -1;

    if ((rl->EndFixed[1] == 0 || rl->nSegs == 1) && roadSegIsAutoConnect(rl->LastSeg) &&
        !reading(road)) {
        const bool only = rl->nSegs == 1;
        RoadDeleteSegment(road, rl->LastSeg->ObjId);
        if (only)
            return 0;
    }

    roadNodeListDelRange(road, &rl->Pieces, 0, rl->Pieces.Count - 1);
    rl->Pieces.Kind = NK_RefLinePoint;
    rl->Pieces.OwnerId = -1;
    if (appendEnd(road, rl, 0.0, rl->StartPos, rl->StartDir, 0, 0) != 0)
        return -1;

    for (tRoadSegment *seg = rl->FirstSeg, *next = nullptr; seg != nullptr; seg = next) {
        next = seg->Next;
        seg->s0 = endPiece(rl)->s;
        roadUpdMarkDependants(road, roadObjEntry(road, seg->ObjId));
        bool keepLength = false;
        const int nPieces = rl->Pieces.Count;
        int rc = checkExtent(road, rl, seg, seg->s0);
        if (rc == 0) {
            switch (seg->Kind) {
            case ST_Straight: rc = buildStraight(b, seg); break;
            case ST_TurnLeft:
            case ST_TurnRight: rc = buildTurn(b, seg); break;
            case ST_ClothLeft:
            case ST_ClothRight: rc = buildClothoid(b, seg); break;
            case ST_Polynom: break;
            case ST_PointList: rc = roadRefLineUpdPointList(road, rl, seg, b.lim); break;
            case ST_File:
                rl->Flags |= ROAD_RL_HAS_FILE;
                rc = roadRefLineUpdFile(road, rl, seg, b.lim);
                break;
            case ST_Connect:
                switch (buildConnect(b, seg)) {
                case ConnectResult::KeepLength: keepLength = true; break;
                case ConnectResult::Failed: rc = -1; break;
                case ConnectResult::Deleted: next = nullptr; continue;
                default: break;
                }
                break;
            default:
                roadMsgAdd(road, -14, ROAD_MSG_ERR, "Adding segment - unknown segment type '%d'",
                           seg->Kind);
                rc = -1;
                break;
            }
        }
        if (rc >= 0 && !(endPiece(rl)->s <= MaxLineLength)) {
            tooLong(road, rl);
            if (rl->Pieces.Count > nPieces)
                roadNodeListDelRange(road, &rl->Pieces, nPieces, rl->Pieces.Count - 1);
            rc = -1;
        }
        if (rc < 0 && !keepFailed(road)) {
            const int kind = seg->Kind;
            RoadDeleteSegment(road, seg->ObjId);
            roadMsgAdd(road, -71, ROAD_MSG_ERR,
                       "Adding segment - failed to add segment of type '%s' to reference line",
                       roadSegKindWord(kind));
            return -71;
        }
        if (!keepLength)
            seg->Length = endPiece(rl)->s - seg->s0;
    }

    finish(rl);
    const tRoadRefLinePiece* e = endPiece(rl);
    if (rl->EndFixed[1] != 0 && (rl->Flags & ROAD_RL_AUTO_CONNECT) != 0 && b.connects == 0) {
        const double P[2] = {e->x[0], e->y[0]}, d[2] = {e->x[1], e->y[1]};
        double dist = 0, cosine = 0;
        if (roadCheckPointAhead(P, rl->EndPos, d, &dist, &cosine) > 0) {
            roadMsgAdd(road, 0, ROAD_MSG_INFO,
                       "Added connect segment to end of reference line %h (dist %f, angle %f)",
                       rl->ObjId, dist, std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / M_PI);
            if (addConnect(road, rl, 1.0) < 0)
                return -1;
            return roadRefLineUpdate(road, rl);
        }
    }
    roadUpdMarkDependants(road, roadObjEntry(road, rl->ObjId));
    if (rl->Length < Eps)
        roadMsgAdd(road, 0, ROAD_MSG_TRACE, "RefLine update - reference line (object %h) length is zero",
                   rl->ObjId);
    return 0;
}

int RoadUpdateRefLine(tRoad* road, int refLineId)
{
    const int rc = roadObjCheck(road, "Update reference line", refLineId, OT_RefLine);
    if (rc < 0)
        return rc;
    return roadRefLineUpdate(road, static_cast<tRoadRefLine*>(roadObjEntry(road, refLineId)->Record));
}

int roadRefLineUpdateSegExtents(tRoad*, tRoadRefLine* rl)
{
    if (rl == nullptr || rl->Link == nullptr)
        return -1;
    const tRoadLink* link = rl->Link;
    const tRoadLaneSection* first = roadLinkGetLaneSection(link, 0);
    if (first != nullptr && roadLaneSectionLaneCount(first, 0) == 0 &&
        roadLaneSectionLaneCount(first, 1) == 0)
        return 0;
    const int k = rl->Pieces.Count;
    if (k < 2)
        return 0;
    /* Margin edges (left, right) at every node s, once, by a walk along the nodes: piece i
     * spans nodes i and i + 1, so it is bounded when the walk reaches node i + 1 (a piece is
     * visited once: a line of a long road lies past the caches). As
     * roadLinkGetMarginEdgesT, an edge stays 0 where no border record holds s. */
    const int lines[2] = {ROAD_BORDER_MARGIN_LEFT, ROAD_BORDER_MARGIN_RIGHT};
    tRoadLinkWalk walk{};
    double prev[2] = {0, 0}, bound[2] = {0, 0};
    tRoadRefLinePiece* pc = nullptr;
    for (int i = 0; i < k; ++i) {
        tRoadRefLinePiece* before = pc;
        pc = static_cast<tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, i));
        double e[2] = {0, 0};
        const int rc = roadLinkBorderValues(link, pc->s, 2, lines, e, nullptr, &walk);
        if (rc != 0 && i == 0)
            return -1;
        if (before != nullptr) {
            bound[0] = std::min(prev[1], e[1]);
            bound[1] = std::max(prev[0], e[0]);
            before->tBound[0] = bound[0];
            before->tBound[1] = bound[1];
        }
        prev[0] = e[0];
        prev[1] = e[1];
    }
    /* The last node closes the line: it takes the bounds of the piece before it. */
    pc->tBound[0] = bound[0];
    pc->tBound[1] = bound[1];
    return 0;
}

int roadRefLineClearObjLists(tRoad* road, tRoadRefLine* rl)
{
    if (rl == nullptr || rl->ObjLists == nullptr)
        return 0;
    for (tRoadObjList& list : rl->ObjLists->Lists)
        roadObjListSort(road, &list);
    return 0;
}

int roadRefLineOpUpdate(tRoad* road, tRoadObj* entry, int phase)
{
    auto* rl = static_cast<tRoadRefLine*>(entry->Record);
    switch (phase) {
    case PHASE_0:
    case PHASE_5: return roadRefLineUpdate(road, rl);
    case PHASE_3: return roadRefLineUpdateSegExtents(road, rl);
    case PHASE_8: return roadRefLineClearObjLists(road, rl);
    default: return 0;
    }
}
