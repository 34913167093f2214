/*
 * RoadRefLineST.cpp: global (x, y) to (s, t) on one reference line: the plain lookup of the
 * link operations, the public lookup in three search modes, and the lookup that snaps s to the
 * line's or the link's ends within a limit and moves the point onto the line there.
 *
 * All three read the piece table the update built (every piece projected with at most 15
 * Newton steps, tolerance 1e-6). They write nothing of the road but its messages.
 */
#include "road/core/roadInt.h"
#include "road/core/roadNodeList.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <cmath>

namespace {

constexpr double Eps = 1e-9;

// The cast is unchecked, so the id must already have passed roadObjCheck with OT_RefLine, as both
// public entries and roadRefLineGetST do first.
const tRoadRefLine* lineOf(tRoad* road, int id)
{
    return static_cast<const tRoadRefLine*>(roadObjEntry(road, id)->Record);
}

const tRoadRefLinePiece* piece(const tRoadRefLine* rl, int i)
{
    return static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, i));
}

// The result u is local to the piece: callers add pc->s to get the s of the line. u0 is the local
// start value of the iteration, so it decides which foot point is found on a strongly bent piece.
bool project(const tRoadRefLinePiece* pc, double u0, const double p[2], double* u, double* t)
{
    return roadSegProjectPoint(pc, 15, 1e-6, nullptr, u0, p, u, t) >= 1;
}

/* The lookup shared by roadRefLineGetST and RoadGetRefLineSTLongRef. */
int lookup(tRoad* road, int id, const tRoadRefLine* rl, double latTol, const double p[2],
           double st[2])
{
    double s = st[0], t = st[1];
    // A copy, because s itself is handed over as an output. Only a positive st[0] serves as a
    // start value; zero or a negative one means the caller has no estimate.
    const double s0 = st[0];
    if (roadRefLineCalcST(rl, p, &s, &t, latTol, 15, 1e-6, s0 > 0 ? &s0 : nullptr, nullptr,
                          nullptr, nullptr) == 0) {
        st[0] = s;
        st[1] = t;
        return 0;
    }
    // In the edit state a miss is reported by the return value alone, without a message. On either
    // failure path st keeps what the caller put in.
    if ((road->StateFlags & ROAD_SF_EDIT) != 0)
        return -1;
    return roadMsgAdd(road, -1, ROAD_MSG_ERR,
                      "Getting reference line st - unable to get st for reference line %h at "
                      "xy=(%f,%f)\n",
                      id, p[0], p[1]);
}

int failDetailed(tRoad* road, const double p[2], double u0, double h, int first, int last, int d)
{
    return roadMsgAdd(road, -1, ROAD_MSG_ERR,
                      "RoadGetRefLineST() - failed to calculate st for xy %f %f (sStart %f(%f) "
                      "nStart %d(%d) dir=%d)\n",
                      p[0], p[1], u0, h, first, last, d);
}

/* Modes 1 and 2: the walk from the piece holding h. */
int walk(tRoad* road, const tRoadRefLine* rl, int mode, const double search[5], const double p[2],
         double st[2])
{
    const int n = rl->Pieces.Count;
    if (n <= 0)
        return failDetailed(road, p, 0, search[3], -1, -1, 1);
    const int d = search[0] > 0 ? 1 : -1;
    const double h = search[3];
    // Mode 1 clamps h only to find the starting piece; distances below are still measured from the
    // unclamped h. With h = -5 the walk starts at s = 0, and a hit at s = 2 has distance 7.
    const double hFind = mode == 1 ? std::fmin(std::fmax(h, 0.0), rl->Length) : h;
    int first = roadNodeListFind(&rl->Pieces, hFind, -1, nullptr);
    // When no piece holds hFind, the walk covers the whole line from the end that suits its
    // direction.
    if (first < 0)
        first = d > 0 ? 0 : n - 1;
    const int last = d > 0 ? n - 1 : 0;
    // search[1] only switches the side test on; which side is wanted follows from the walk
    // direction, t > 0 walking up and t < 0 walking down.
    const int side = std::fabs(search[1]) < Eps ? 0 : d;
    const double tol = search[2], target = search[4];

    double best = 1e9, u0 = 0;
    bool haveFirst = false;
    double firstS = 0, firstT = 0;
    for (int i = first;; i += d) {
        const tRoadRefLinePiece* pc = piece(rl, i);
        // The first piece starts from the caller's st[0], so st must be set on entry. Later pieces
        // start just inside the edge the walk enters: for ds = 20 at 1 walking up and at 19
        // walking down.
        u0 = i == first ? st[0] - pc->s : (d > 0 ? 0.05 : 0.95) * pc->ds;
        double u, t;
        if (project(pc, u0, p, &u, &t)) {
            const double s = pc->s + u;
            if (mode == 1) {
                // Distance along the walk, negative for a foot point behind h: walking down from h
                // = 50, s = 48 gives 2 and s = 53 gives -3, which is rejected.
                const double dist = d > 0 ? s - h : h - s;
                if (dist >= -Eps && dist <= best + Eps) {
                    best = dist;
                    st[0] = s;
                    st[1] = t;
                }
            } else {
                const bool onSide = side == 0 || std::fabs(t) <= Eps ||
                                    (side > 0 && t > Eps) || (side < 0 && t < -Eps);
                // The first match in walk order wins, not the best one. The deviation must stay
                // below tol by more than Eps: with target 3 and tol 0.5, t = 3.4 matches and 3.5
                // does not.
                if (onSide && tol - std::fabs(t - target) > Eps) {
                    st[0] = s;
                    st[1] = t;
                    return 0;
                }
                // Remembers the first foot point whatever its side or offset, as the fallback if
                // no piece matches.
                if (!haveFirst) {
                    haveFirst = true;
                    firstS = s;
                    firstT = t;
                }
            }
        }
        // Tested after the body, so a walk of a single piece still projects once.
        if (i == last)
            break;
    }
    if (mode == 1 && std::fabs(best - 1e9) > Eps)
        return 0;
    // The fallback also returns 0, so a caller that needs the tolerance kept must check t itself.
    if (mode == 2 && haveFirst) {
        st[0] = firstS;
        st[1] = firstT;
        return 0;
    }
    return failDetailed(road, p, u0, h, first, last, d);
}

int longRefError(tRoad* road, const char* text)
{
    if ((road->StateFlags & ROAD_SF_EDIT) != 0)
        return -1;
    return roadMsgAdd(road, -1, ROAD_MSG_ERR, "%s", text);
}

} // namespace

int roadRefLineGetST(tRoad* road, int refLineId, double latTol, const double xy[2], double st[2])
{
    const int rv = roadObjCheck(road, "Getting reference line st", refLineId, OT_RefLine);
    if (rv != 0)
        return rv;
    if (roadCheckBusy(road))
        return ROAD_ERR_NOT_FINISHED;
    return lookup(road, refLineId, lineOf(road, refLineId), latTol, xy, st);
}

int RoadGetRefLineST(tRoad* road, int refLineId, int mode, const double search[5],
                     const double xy[2], double st[2])
{
    const int rv = roadObjCheck(road, "getting reference line st", refLineId, OT_RefLine);
    if (rv != 0)
        return rv;
    if (roadCheckBusy(road) || xy == nullptr || st == nullptr)
        return -1;
    const tRoadRefLine* rl = lineOf(road, refLineId);
    if (mode == 1 || mode == 2) {
        if (search == nullptr)
            return -1;
        return walk(road, rl, mode, search, xy, st);
    }
    if (mode != 0)
        return -1;

    bool found = false;
    double bestS = 0, bestT = 0;
    for (int i = 0; i < rl->Pieces.Count; i++) {
        const tRoadRefLinePiece* pc = piece(rl, i);
        double u, t;
        if (!project(pc, 0.5 * pc->ds, xy, &u, &t))
            continue;
        // A later piece must be closer by more than Eps, so on a tie, as at a joint between two
        // pieces, the earlier one stays.
        if (!found || std::fabs(t) < std::fabs(bestT) - Eps) {
            found = true;
            bestS = pc->s + u;
            bestT = t;
        }
    }
    if (found) {
        st[0] = bestS;
        st[1] = bestT;
        return 0;
    }
    /* Not a failure: the caller recognises "not found" by s = -1. */
    roadMsgAdd(road, -1, ROAD_MSG_ERR, "RoadGetRefLineST() - failed to calculate st for xy %f %f\n",
               xy[0], xy[1]);
    st[0] = -1;
    st[1] = 0;
    return 0;
}

int RoadGetRefLineSTLongRef(tRoad* road, int refLineId, double latTol, int refMode, double limit,
                            double xy[2], double st[2], double* distance, int* refCode)
{
    const int rv = roadObjCheck(road, "getting refline st", refLineId, OT_RefLine);
    if (rv != 0)
        return rv;
    if (roadCheckBusy(road))
        return ROAD_ERR_NOT_FINISHED;
    if (xy == nullptr || st == nullptr)
        return -1;
    const tRoadRefLine* rl = lineOf(road, refLineId);
    if (lookup(road, refLineId, rl, latTol, xy, st) != 0)
        return -1;

    // Without refCode the caller could not learn which end s refers to, so refMode is then ignored
    // and mode 0 applies.
    const int mode = refCode != nullptr ? refMode : 0;
    const double L = rl->Length;
    const double S0 = rl->Link != nullptr ? rl->Link->End[0].sJuncEntry[0] : 0.0;
    const double S1 = rl->Link != nullptr ? rl->Link->End[1].sJuncEntry[0] : L;
    double s = st[0];
    const double m = std::fmax(limit, 0.0);
    double dist = 0;
    int code = 0;
    bool move = false;
    const char* const outOfRange = "Getting reference line st - error occurred";

    if (mode == 0) {
        // With no positive limit, s stays as found and xy is not moved; only the range check below
        // applies.
        if (limit > Eps) {
            if (s <= S0 + limit)
                s = std::fabs(s) < std::fabs(s - S0) ? 0.0 : S0;
            else
                s = std::fabs(s - S1) < std::fabs(s - L) ? S1 : L;
            move = true;
        }
        if (s < -Eps || s > L + Eps)
            return longRefError(road, outOfRange);
        dist = s;
    } else if (mode == 1 || mode == 2) {
        const double lo = mode == 1 ? 0.0 : S0, hi = mode == 1 ? L : S1;
        // Mode 1 accepts s only within m on both sides of an end, while mode 2 also takes
        // everything beyond the link's ends. With S0 = 10 and m = 2, both s = 3 and s = 11.5 go to
        // 10, but s = 13 does not.
        const bool nearLo = mode == 1 ? std::fabs(s) <= m + Eps : s <= S0 + m + Eps;
        const bool nearHi = mode == 1 ? std::fabs(s - L) <= m + Eps : s >= S1 - m - Eps;
        // Happens when the range is short against the limit. The nearer end wins and a tie goes to
        // the upper one: for 0 to 4 with m = 3, s = 2 becomes 4.
        if (nearLo && nearHi) {
            const bool toLo = std::fabs(s - lo) < std::fabs(s - hi);
            s = toLo ? lo : hi;
            code = toLo ? 0 : 1;
        } else if (nearLo || nearHi) {
            s = nearLo ? lo : hi;
            // Codes 0 and 1 are the line's start and end, 2 and 3 the link's.
            code = (nearLo ? 0 : 1) + (mode == 2 ? 2 : 0);
            move = true;
        } else {
            if (s < lo - Eps || s > hi + Eps)
                return longRefError(road, outOfRange);
            // Distance counts from the lower end; a snapped s leaves it at 0.
            dist = s - lo;
            code = mode == 2 ? 2 : 0;
            move = true;
        }
    } else {
        return longRefError(road,
                            "Getting reference line st - invalid limit value for longitudinal "
                            "reference");
    }

    // The error returns above come before this, so distance and refCode are written only on
    // success, while st then already holds the plain lookup result.
    st[0] = s;
    if (distance != nullptr)
        *distance = dist;
    if (refCode != nullptr)
        *refCode = code;
    if (!move)
        return 0;
    // Searched anew, since the snapped s may lie on another piece than the foot point.
    const int i = roadNodeListFind(&rl->Pieces, s, -1, nullptr);
    if (i < 0)
        return 0;
    const tRoadRefLinePiece* pc = piece(rl, i);
    /* The unit left normal; roadSegCalcXY leaves a vanishing one unscaled. */
    double tangent[2];
    // Recomputes xy from the final s with the lateral offset kept, so that xy and st describe the
    // same point.
    roadSegCalcXY(pc, s - pc->s, std::fabs(st[1]) >= Eps ? st[1] : 0.0, xy, tangent);
    return 0;
}
