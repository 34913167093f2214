/*
 * Path geometry: conversions between path s and reference-line s, points at a path s, lateral
 * position and width along a path, projection onto a path and the distance classification.
 * Nothing here allocates or prints: the evaluation of paths runs these every cycle.
 */
#include "road/eval/roadPath.h"

#include "road/eval/roadEval.h"
#include "road/eval/roadPathLateral.h"

#include "road/core/roadUpd.h"
#include "road/eval/roadProject.h"
#include "road/eval/roadProjectPiece.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <algorithm>
#include <cmath>

namespace {

// The same slack serves the range checks on s, the zero test on direction components and the
// comparison of a stored width with ROAD_CP_NO_WIDTH, so a change here moves all of them.
constexpr double Eps = 1e-9;

/* The lane of a lane path with its section start. */
const tRoadLane* laneOfPath(const tRoad* road, const tRoadLanePath* lp, double* sectionS0)
{
    const tRoadObj* e = roadLanePathLaneEntry(road, lp);
    const auto* lane = e != nullptr ? static_cast<const tRoadLane*>(e->Record) : nullptr;
    const tRoadLaneSection* ls = lane != nullptr ? roadLaneEntryGetSection(road, e) : nullptr;
    // Without a section there is no start to measure from, so the lane is refused as well.
    // sectionS0 is written on success only, and roadPathProjectPoint relies on that: its guess
    // then keeps the value it had.
    if (ls == nullptr)
        return nullptr;
    *sectionS0 = ls->s0;
    return lane;
}

// Lane borders are functions of the section's own s, so the section start comes off first: with s0
// = 100 and refS = 130 they are read at 30. Each output may be NULL, and none is written when the
// borders can't be had.
int laneCentreOf(tRoad* road, const tRoadLane* lane, double s0, double refS, double* width,
                 double* t, double* slope)
{
    double w = 0, c = 0, m = 0;
    if (roadLaneGetBordersT(road, lane, refS - s0, &w, &c, &m) < 0)
        return -1;
    if (width != nullptr)
        *width = w;
    if (t != nullptr)
        *t = c;
    if (slope != nullptr)
        *slope = m;
    return 0;
}

// Looks up the lane and its section on each call; code that already holds both calls laneCentreOf
// directly, as roadLanePathPointAtOf does.
int laneCentre(tRoad* road, const tRoadLanePath* lp, double refS, double* width, double* t,
               double* slope)
{
    double s0 = 0;
    const tRoadLane* lane = laneOfPath(road, lp, &s0);
    return lane != nullptr ? laneCentreOf(road, lane, s0, refS, width, t, slope) : -1;
}

/* Unit direction at a point of a reference line turned by the lateral slope, then by pi when
 * the path runs against the line. */
void turnedDir(tRoad* road, const tRoadRefLine* rl, double s, double slope, int dir, double out[2])
{
    // The slope is dt/ds, so its angle against the reference line is atan2(slope, 1): a slope of
    // 0.1 turns the direction by about 0.0997 rad.
    double heading = std::atan2(slope, 1.0);
    double d[2] = {0, 0};
    // When the line gives no usable direction its heading counts as 0; out is still a unit vector,
    // but it then holds only the turn by slope and dir.
    if (roadRefLineGetDir(road, rl, s, d) == 0 && (std::fabs(d[0]) > Eps || std::fabs(d[1]) > Eps))
        heading += std::atan2(d[1], d[0]);
    if (dir == -1)
        heading += M_PI;
    out[0] = std::cos(heading);
    out[1] = std::sin(heading);
}

// Value and derivative of c[0] + c[1]u + c[2]u² + c[3]u³, with u counted from the start of the
// cubic and not from the start of the line. For c = {1, 0, 0.5, 0} and u = 2 the value is 3 and
// the slope 2.
double cubicT(const double c[4], double u, double* slope)
{
    if (slope != nullptr)
        *slope = c[1] + u * (2 * c[2] + 3 * c[3] * u);
    return ((c[3] * u + c[2]) * u + c[1]) * u + c[0];
}

} // namespace

/* ---------------- Conversions ---------------- */

int roadPathRefSToS(tRoad* road, int id, double refS, double* s)
{
    return roadPathRefSToSRel(road, id, refS, 0, s);
}

int roadPathRefSToSRel(tRoad* road, int id, double refS, int ref, double* s)
{
    tRoadPath* p = roadPathGetCommon(road, id);
    return p != nullptr ? roadPathRefSToSOf(p, refS, ref, s) : -1;
}

int roadPathSToRefS(tRoad* road, int id, double s, int ref, double* refS)
{
    return roadPathSToRefSOf(roadPathGetCommon(road, id), s, ref, refS);
}

int roadPathSToRefLineS(tRoad* road, int id, double s, int ref, double* refS, int* refLineId)
{
    // Both the line and the conversion must succeed before refLineId is written, so a caller never
    // gets a line id from a failed call.
    const tRoadRefLine* rl = roadPathGetRefLineDir(road, id, nullptr);
    if (rl == nullptr || roadPathSToRefS(road, id, s, ref, refS) != 0)
        return -1;
    if (refLineId != nullptr)
        *refLineId = rl->ObjId;
    return 0;
}

int roadPathDirVecAlong(tRoad* road, int id, double s, int* piece, double dir[2])
{
    return roadPathDirVecAlongOf(roadPathGetCommon(road, id), s, piece, dir);
}

// The direction is that of the reference line in rising s: neither the path's Dir nor its lateral
// slope turns it, unlike the directions that turnedDir makes for the point functions.
int roadPathDirVecAlongOf(tRoadPath* p, double s, int* piece, double dir[2])
{
    const tRoadRefLine* rl = p != nullptr ? roadPathRefLineOf(p) : nullptr;
    double refS = 0;
    if (rl == nullptr || roadPathSToRefSOf(p, s, 0, &refS) != 0)
        return -1;
    /* the piece roadRefLineGetDir finds, looked for from the last one (-1 or one of the list) */
    const int i = roadNodeListFindAlong(&rl->Pieces, refS, piece);
    if (i < 0 || i >= rl->Pieces.Count)
        return -1;
    const auto* pc = reinterpret_cast<const tRoadRefLinePiece*>(rl->Pieces.Items[i]);
    // The piece's functions take the distance from the piece's own start, not the s of the whole
    // line.
    const double u = refS - pc->s;
    // The tangent is the piece's normal turned clockwise by a quarter: (nx, ny) becomes (ny, -nx),
    // so a normal of (0, 1) gives the direction (1, 0).
    dir[0] = roadproj::normalY(pc, u);
    dir[1] = -roadproj::normalX(pc, u);
    return 0;
}

/* ---------------- Points ---------------- */

int roadLanePathPointAt(tRoad* road, int id, double s, int ref, double xy[2], double dir[2],
                        double* t, double* slope)
{
    tRoadLanePath* lp = roadLanePathOf(road, id);
    double s0 = 0;
    const tRoadLane* lane = lp != nullptr ? laneOfPath(road, lp, &s0) : nullptr;
    if (lane == nullptr)
        return -1;
    return roadLanePathPointAtOf(road, lp, lane, s0, s, ref, xy, dir, t, slope);
}

// For callers that have the lane at hand. lane and sectionS0 must be those of lp, since refS is
// made local with sectionS0 before the borders are read; a start from another section would give
// the centre of a different place.
int roadLanePathPointAtOf(tRoad* road, tRoadLanePath* lp, const tRoadLane* lane,
                          double sectionS0, double s, int ref, double xy[2], double dir[2],
                          double* t, double* slope)
{
    double refS = 0, c = 0, m = 0;
    // Each step feeds the next: path s to reference s, that to the lane centre's t and slope, and
    // both to the point. The outputs are written after the last step that can fail, so a failed
    // call leaves them as they were.
    if (lp->RefLine == nullptr || roadPathSToRefSOf(&lp->Path, s, ref, &refS) != 0 ||
        laneCentreOf(road, lane, sectionS0, refS, nullptr, &c, &m) != 0)
        return -1;
    double p[2];
    if (roadRefLineCalcXY(road, lp->RefLine, refS, c, p, nullptr, 1) != 0)
        return -1;
    if (xy != nullptr) {
        xy[0] = p[0];
        xy[1] = p[1];
    }
    if (dir != nullptr)
        turnedDir(road, lp->RefLine, refS, m, lp->Path.Dir, dir);
    if (t != nullptr)
        *t = c;
    if (slope != nullptr)
        *slope = m;
    return 0;
}

int roadUserPathPointAt(tRoad* road, int id, double s, int ref, double xy[2], double dir[2],
                        double* t, double* slope)
{
    const tRoadUserPath* up = roadUserPathOf(road, id);
    if (up == nullptr || up->Nodes.Count == 0 || up->RefLine == nullptr || (ref != 0 && ref != 1))
        return -1;
    // Nodes are ordered by reference s, so a path against the line has its start at the last node.
    // Mirroring s once lets the code below ignore Dir.
    if (up->Path.Dir == -1)
        s = up->Path.Length - s;
    const double first = up->Nodes.Items[0]->s, last = up->Nodes.Items[up->Nodes.Count - 1]->s;
    // With nodes from 10 to 60, Length 50 and s = 5, a path along the line gets 15 from its start
    // and 55 from its end. Against the line s is 45 by now, which gives 55 from the start and 15
    // from the end.
    const double refS = ref == 0 ? first + s : last - s;
    if (refS < 0)
        return -1;
    const int i = roadNodeListFind(&up->Nodes, refS, -1, nullptr);
    const auto* node = static_cast<const tRoadUserPathNode*>(roadNodeListGet(&up->Nodes, i));
    if (node == nullptr)
        return -1;
    const double c[4] = {node->a, node->b, node->c, node->d};
    double m = 0;
    // Each node's cubic starts at that node, so u is the distance from the node's s and not from
    // the path's start.
    const double tt = cubicT(c, refS - node->Head.s, &m);
    double p[2];
    if (roadRefLineCalcXY(road, up->RefLine, refS, tt, p, nullptr, 1) != 0)
        return -1;
    if (xy != nullptr) {
        xy[0] = p[0];
        xy[1] = p[1];
    }
    if (dir != nullptr)
        turnedDir(road, up->RefLine, refS, m, up->Path.Dir, dir);
    if (t != nullptr)
        *t = tt;
    if (slope != nullptr)
        *slope = m;
    return 0;
}

// Lane and user paths have functions of their own; what is left is treated as a connection path. A
// path with a pending update is refused before its data is read.
int roadPathPointAt(tRoad* road, int id, double s, int fromEnd, double xy[2], double dir[2],
                    double* t, double* slope)
{
    tRoadPath* p = roadPathGetCommon(road, id);
    if (p == nullptr || (fromEnd != 0 && fromEnd != 1) || roadUpdIsPending(road, id))
        return -1;
    if (p->Type == OT_LanePath)
        return roadLanePathPointAt(road, id, s, fromEnd, xy, dir, t, slope);
    if (p->Type == OT_UserPath)
        return roadUserPathPointAt(road, id, s, fromEnd, xy, dir, t, slope);
    const tRoadConPath* cp = roadConPathOf(p);
    const bool onLink = roadConPathOnLink(cp) != 0;
    const bool flip = onLink && p->Dir == -1;
    // u rises with the curve it is used on. The own curve on a junction isn't flipped for Dir, but
    // a cubic on a link runs with the reference line, so there a path with Dir -1 counts from the
    // other side. With Length 50 and s = 5, a link path with Dir -1 gets u = 45 from its start and
    // 5 from its end.
    const double u = (fromEnd == 0) != flip ? s : p->Length - s;
    double pt[2], d[2];
    double tt = 0, m = 0;
    // A path on a junction is its own curve, so the point lies at t 0, the direction comes from
    // the curve itself, and the reported t and slope stay 0.
    if (!onLink) {
        if (cp->OwnCurve == nullptr || roadRefLineCalcXY(road, cp->OwnCurve, u, 0, pt, d, 1) != 0)
            return -1;
    } else {
        if (cp->Cubic == nullptr)
            return -1;
        tt = cubicT(cp->Cubic->c, u, &m);
        const double refS = cp->Cubic->s0 + u;
        if (roadRefLineCalcXY(road, cp->RefLine, refS, tt, pt, nullptr, 1) != 0)
            return -1;
        // The direction needs the cubic's slope as well as the line's heading, so it is built here
        // and not taken from roadRefLineCalcXY.
        turnedDir(road, cp->RefLine, refS, m, p->Dir, d);
    }
    if (xy != nullptr) {
        xy[0] = pt[0];
        xy[1] = pt[1];
    }
    if (dir != nullptr) {
        dir[0] = d[0];
        dir[1] = d[1];
    }
    if (t != nullptr)
        *t = tt;
    if (slope != nullptr)
        *slope = m;
    return 0;
}

int roadPathGetEndPoint(tRoad* road, int pathId, int atEnd, double xy[2], int* dirSign)
{
    int dir = 1;
    // s is 0 for both ends because roadPathPointAt measures it from the end that fromEnd names;
    // the path's length isn't needed here.
    if (roadPathGetDir(road, pathId, &dir) != 0 ||
        roadPathPointAt(road, pathId, 0.0, atEnd != 0 ? 1 : 0, xy, nullptr, nullptr, nullptr) != 0)
        return -1;
    if (dirSign != nullptr)
        *dirSign = dir;
    return 0;
}

/* ---------------- Lateral position and width ---------------- */

int roadConPathGetT(tRoad* road, int id, double refS, int* hint, double* t, double* slope)
{
    const tRoadConPath* cp = roadConPathOf(road, id);
    if (cp == nullptr)
        return -1;
    // sStart is larger than sEnd for a path against the line, so the two are ordered before the
    // range test. junctionRange passes NULL for t and slope and uses this function for that test
    // and for the hint.
    const double lo = std::min(cp->sStart, cp->sEnd), hi = std::max(cp->sStart, cp->sEnd);
    if (refS < lo - Eps || refS > hi + Eps)
        return -1;
    if (!roadConPathOnLink(cp)) {
        if (cp->OwnCurve != nullptr && hint != nullptr) {
            const double along = std::fabs(refS - cp->sStart);
            // The own curve may be longer or shorter than the reference range it covers, so the
            // distance is scaled: from sStart = 10 with Extent 20 and Length 30, refS = 15 is 5
            // along and falls on 7.5 of the curve. A range without extent maps to the curve's
            // start.
            const double curveS =
                cp->Path.Extent > Eps ? along * cp->Path.Length / cp->Path.Extent : 0;
            // Only the hint is wanted here. The result isn't tested, since t and slope are 0
            // wherever the point falls on the curve.
            roadSegIndexTrack(cp->OwnCurve, curveS, hint);
        }
        if (t != nullptr)
            *t = 0;
        if (slope != nullptr)
            *slope = 0;
        return 0;
    }
    if (cp->Cubic == nullptr)
        return -1;
    double m = 0;
    const double tt = cubicT(cp->Cubic->c, refS - cp->Cubic->s0, &m);
    if (t != nullptr)
        *t = tt;
    if (slope != nullptr)
        *slope = m;
    return 0;
}

// refS is on the reference line, not a path s. What the hint means depends on the path: a node
// index for a user path, a piece of the own curve for a connection path on a junction, and nothing
// for a lane path. It must therefore go back to -1 when the path changes, as followSuccessor does.
int roadPathGetLateralT(tRoad* road, int id, double refS, int* hint, double* t, double* slope)
{
    tRoadPath* p = roadPathGetCommon(road, id);
    if (p == nullptr)
        return -1;
    if (const tRoadUserPath* up = roadUserPathOf(p)) {
        const int i = roadNodeListFind(&up->Nodes, refS, hint != nullptr ? *hint : -1, nullptr);
        const auto* node = static_cast<const tRoadUserPathNode*>(roadNodeListGet(&up->Nodes, i));
        if (node == nullptr)
            return -1;
        // The hint moves only once a node has been found, so a miss keeps the last good index.
        if (hint != nullptr)
            *hint = i;
        const double c[4] = {node->a, node->b, node->c, node->d};
        double m = 0;
        const double tt = cubicT(c, refS - node->Head.s, &m);
        if (t != nullptr)
            *t = tt;
        if (slope != nullptr)
            *slope = m;
        return 0;
    }
    if (p->Type == OT_ConPath)
        return roadConPathGetT(road, id, refS, hint, t, slope);
    return laneCentre(road, roadLanePathOf(p), refS, nullptr, t, slope);
}

namespace {

/* A kept record range keeps this distance from every s where the lookup's rule changes, so
 * that no rounding of the comparisons can take another record; beyond LatMaxS it would not. */
constexpr double LatMargin = 1e-6;   /* m */
// A double near 1e8 has steps of about 1.5e-8, well below the margin of 1e-6; near 1e10 the steps
// are about 2e-6 and would swallow it.
constexpr double LatMaxS = 1e8;      /* m */

/* The handle's lateral facts for path id after roadPathGetLateralT found its t at refS: kept
 * where a lane path's border record was taken by the interval search of a sorted record list,
 * over the range of section s that this search maps to the same record. */
void keepLateral(tRoadEvalHandle* h, int id, double refS)
{
    tRoadEvalFacts& f = h->Facts;
    // Cleared first and set last, so every early return below leaves the serial at 0, and only a
    // complete set of facts carries the road's FinishSerial.
    f.LatSerial = 0;
    tRoad* road = h->Road;
    tRoadPath* p = roadPathGetCommon(road, id);
    if (p == nullptr || roadUserPathOf(p) != nullptr || p->Type == OT_ConPath)
        return;
    const tRoadLanePath* lp = roadLanePathOf(p);
    if (lp == nullptr)
        return;
    int type = -1;
    const auto* lane =
        static_cast<const tRoadLane*>(roadObjGetParentData(road, lp->Path.ObjId, &type));
    if (lane == nullptr || type != OT_Lane || lane->Side < 0 || lane->Side > 1)
        return;
    const tRoadLaneSection* ls = roadLaneGetSection(road, lane);
    // The negated comparison also refuses a length that is not a number; the tests on the record
    // order and on lo < hi are written the same way.
    if (ls == nullptr || !(ls->Length >= Eps))
        return;
    const tRoadNodeList& list = ls->BorderRecs;
    const int n = list.Count;
    if (n < 2 || list.Items == nullptr)
        return;
    const double local = refS - ls->s0;
    if (std::fabs(local) < Eps || std::fabs(local - ls->Length) <= Eps)
        return;   /* the section's ends have rules of their own */
    // The search runs without a hint, so its answer depends on local alone and not on where the
    // handle was before. The last record is refused because the kept range needs the record after
    // it as its upper end.
    const int i = roadNodeListFind(&list, local, -1, nullptr);
    if (i < 0 || i > n - 2)
        return;
    for (int k = 0; k + 1 < n; k++)
        if (!(list.Items[k]->s <= list.Items[k + 1]->s))
            return;   /* the search's answer is unique on a sorted list only */
    const auto* rec = reinterpret_cast<const tRoadLaneBorderRec*>(list.Items[i]);
    // The lane count is that of this one record, so the lane's index is checked against it before
    // the address of its entry is taken.
    if (lane->Idx < 0 || lane->Idx >= rec->nLanes[lane->Side] || rec->Lanes[lane->Side] == nullptr)
        return;
    // The range is the record's interval cut to the list and to the section, less the margin on
    // both sides. With records at 0, 25 and 60 in a section of length 50, a local s of 30 takes
    // the record at 25 and keeps 25.000001 to 49.999999.
    const double lo = std::max({list.Items[i]->s, list.Items[0]->s, 0.0}) + LatMargin;
    const double hi = std::min({list.Items[i + 1]->s, list.Items[n - 1]->s, ls->Length}) - LatMargin;
    if (!(lo < hi) || std::fabs(lo) > LatMaxS || std::fabs(hi) > LatMaxS)
        return;
    // This is a pointer into the section's border record and not a copy, so it holds only while
    // that record stays in place. LatLo, LatHi and LatNodeS are in section s; LatS0 is what turns
    // a reference s into it.
    f.LatPoly = &rec->Lanes[lane->Side][lane->Idx];
    f.LatPathId = id;
    f.LatS0 = ls->s0;
    f.LatLo = lo;
    f.LatHi = hi;
    f.LatNodeS = list.Items[i]->s;
    f.LatSerial = road->FinishSerial;
}

} // namespace

int roadEvalPathLateralT(tRoadEvalHandle* h, int id, double refS, int* hint, double* t,
                         double* slope)
{
    return roadlat::lateralT(h, id, refS, hint, t, slope);
}

int roadEvalPathLateralTLookup(tRoadEvalHandle* h, int id, double refS, int* hint, double* t,
                               double* slope)
{
    const tRoad* road = h->Road;
    const int rv = roadPathGetLateralT(h->Road, id, refS, hint, t, slope);
    // Facts are renewed only for a t that was found on a finished road; otherwise those in the
    // handle stay untouched. Keeping them doesn't change the t, slope or result of this call.
    if (rv == 0 && road->Finished)
        keepLateral(h, id, refS);
    return rv;
}

/* Markers and objects placed relative to a path take its lateral position there. */
int roadPathGetBordersT(tRoad* road, int pathId, double s, double* t, double* slope)
{
    // s is handed on as reference-line s, with no conversion from a path s. Without a hint, each
    // call searches afresh.
    return roadPathGetLateralT(road, pathId, s, nullptr, t, slope);
}

// s is a path s here. A lane path converts it to the reference line to read the lane's width,
// while user and connection paths read their width records at s directly.
double roadPathGetWidth(tRoad* road, int id, double s)
{
    tRoadPath* p = roadPathGetCommon(road, id);
    if (p == nullptr)
        return -1;
    if (const tRoadLanePath* lp = roadLanePathOf(p)) {
        double refS = 0, w = 0;
        if (roadPathSToRefS(road, id, s, 0, &refS) != 0 ||
            laneCentre(road, lp, refS, &w, nullptr, nullptr) != 0)
            return -1;
        return w;
    }
    const tRoadNodeList* widths = nullptr;
    double start = 0;
    if (const tRoadUserPath* up = roadUserPathOf(p)) {
        // A negative start width goes back unchanged before the records are looked at: fill
        // compares the result with ROAD_CP_NO_WIDTH and ROAD_CP_WIDTH_FROM_PATH to choose how the
        // borders are found. A negative result is therefore not always a failure.
        if (up->StartWidth < 0)
            return up->StartWidth;
        widths = &up->Widths;
        start = up->StartWidth;
    } else {
        const tRoadConPath* cp = roadConPathOf(p);
        if (std::fabs(cp->StartWidth - ROAD_CP_NO_WIDTH) < Eps)
            return ROAD_CP_NO_WIDTH;
        widths = &cp->Widths;
        start = cp->StartWidth;
    }
    double v = 0;
    // Where the records give no value at s, the start width holds.
    return roadNodeListEvalPoly(widths, s, &v, nullptr) < 0 ? start : v;
}

/* ---------------- Projection and distances ---------------- */

int roadPathProjectPoint(tRoad* road, int id, const double xy[2], double st[2], double margin)
{
    tRoadPath* p = roadPathGetCommon(road, id);
    const tRoadRefLine* rl = roadPathGetRefLineDir(road, id, nullptr);
    double s0 = 0, s1 = 0;
    if (p == nullptr || rl == nullptr || !roadPathRefRangeOf(p, &s0, &s1))
        return -1;
    // The range is ordered because s0 is the larger end for a path against the line. The guess is
    // taken before the margin widens the range, so it starts on the path itself; the margin
    // applies to lane and connection paths, not to user paths.
    double lo = std::min(s0, s1), hi = std::max(s0, s1), guess = lo, lat = 0.1;
    if (const tRoadLanePath* lp = roadLanePathOf(p)) {
        lo -= margin;
        hi += margin;
        laneOfPath(road, lp, &guess);
    } else if (p->Type == OT_ConPath) {
        lo -= margin;
        hi += margin;
        lat = -1;
    }
    double s = 0, t = 0;
    int piece = -1;
    if (roadRefLineCalcST(rl, xy, &s, &t, lat, 15, 1e-6, &guess, &lo, &hi, &piece) != 0)
        return -1;
    // The results are s and t on the reference line: s isn't converted to a path s, and the path's
    // own lateral offset isn't taken off t.
    st[0] = s;
    st[1] = t;
    return 0;
}

// Mode 0 gives the distance of x from the end that ref names (0 start, 1 end) and fails outside
// the path. Mode 1 instead clamps to an end and reports through ref which end the distance belongs
// to.
int roadPathDistInfo(double x, double s0, double s1, double length, double margin, int dir,
                     int mode, int* ref, double* s)
{
    if ((dir != 1 && dir != -1) || (mode != 0 && mode != 1) || ref == nullptr || s == nullptr)
        return -1;
    // Multiplying by dir makes both distances positive inside the path for either direction. A
    // path from 60 to 10 with dir -1 and x = 55 has d0 = 5 and d1 = 45.
    const double d0 = (x - s0) * dir, d1 = (s1 - x) * dir;
    const double M = std::max(margin, 0.0);
    const bool snap = margin > Eps;
    // The absolute value lets a point just outside snap as well: with s0 = 10, dir 1 and margin 3,
    // x = 8 counts as the start. A margin of at most Eps switches the snapping off.
    const bool nearStart = snap && std::fabs(d0) < M, nearEnd = snap && std::fabs(d1) < M;
    if (mode == 0) {
        double r;
        if (*ref == 0) {
            // On a path shorter than two margins both ends can be near, and the nearer one wins.
            // The strict comparison gives a tie to the path's end, here and in the other branches.
            if (nearStart && nearEnd)
                r = std::fabs(d0) < std::fabs(d1) ? 0 : length;
            else if (nearStart)
                r = 0;
            else if (nearEnd)
                r = length;
            else
                r = d0;
        } else if (*ref == 1) {
            // The same choices measured from the end, so the values swap: a point snapped to the
            // start lies the whole length away.
            if (nearStart && nearEnd)
                r = std::fabs(d0) < std::fabs(d1) ? length : 0;
            else if (nearStart)
                r = length;
            else if (nearEnd)
                r = 0;
            else
                r = d1;
        } else {
            return -1;
        }
        // Snapped values always pass for a valid length, so this refuses unsnapped points off the
        // path, and s then keeps its old value. A value within Eps outside is returned as it is,
        // not clamped.
        if (r < -Eps || r > length + Eps)
            return -1;
        *s = r;
        return 0;
    }
    double r;
    // With snapping, ref is purely an output and its old value isn't read. Without it, ref chooses
    // the end to measure from, and any value but 1 means the start.
    if (snap) {
        if (nearStart && nearEnd) {
            r = 0;
            *ref = std::fabs(d0) < std::fabs(d1) ? 0 : 1;
        } else if (nearStart) {
            r = 0;
            *ref = 0;
        } else if (nearEnd) {
            r = 0;
            *ref = 1;
        } else {
            r = d0;
            *ref = 0;
        }
    } else {
        r = *ref == 1 ? d1 : d0;
    }
    if (r < 0) {
        r = 0;
        *ref = 0;
    } else if (length <= 0 || r >= length - Eps) {
        // A distance that reaches the length is reported as 0 from the end: with length 50 and no
        // snapping, 50 from the start comes back as s = 0 and ref = 1.
        r = 0;
        *ref = 1;
    }
    *s = r;
    return 0;
}

/* ---------------- Small queries ---------------- */

int roadPathDirection(const tRoad* road, int id)
{
    const tRoadPath* p = roadPathGetCommon(road, id);
    // The 0 marks a missing path.
    return p != nullptr ? p->Dir : 0;
}

// Success returns the parent's id and not 0, so callers test for a negative result, as
// roadPathEvalLocate does. start is the path's own start and can be larger than end; that caller
// goes from it by dir * s.
int roadPathGetRefRange(const tRoad* road, int id, double* start, double* end)
{
    tRoadPath* p = roadPathGetCommon(road, id);
    double s0 = 0, s1 = 0;
    if (p == nullptr)
        return -1;
    // A path without a range still counts as found and reports 0 for both ends.
    if (!roadPathRefRangeOf(p, &s0, &s1))
        s0 = s1 = 0;
    if (start != nullptr)
        *start = s0;
    if (end != nullptr)
        *end = s1;
    return p->ParentId;
}

double roadPathGetHeight(tRoad* road, int id, int atEnd)
{
    tRoadPath* p = roadPathGetCommon(road, id);
    return p != nullptr ? roadPathGetHeightOf(road, p, atEnd) : 0;
}

double roadPathGetHeightOf(tRoad* road, tRoadPath* p, int atEnd)
{
    const tRoadRefLine* rl = roadPathRefLineOf(p);
    // A line without a link has no link height to evaluate, so the height of the parent junction's
    // position stands for both ends of the path.
    if (rl == nullptr || rl->Link == nullptr) {
        double pos[3] = {0, 0, 0};
        roadJunctionGetPos(road, p->ParentId, pos);
        return pos[2];
    }
    double s0 = 0, s1 = 0, z = 0;
    // The height is taken on the reference line at t 0, without the path's lateral offset. A
    // failure also gives 0, which a caller can't tell from a real height of 0.
    if (!roadPathRefRangeOf(p, &s0, &s1) ||
        roadLinkCalcZ(rl->Link, atEnd != 0 ? s1 : s0, 0, &z, nullptr, nullptr) != 0)
        return 0;
    return z;
}
