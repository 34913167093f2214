/*
 * Path geometry update: what a path derives from the road after a change (extent, direction,
 * length, end points and heights, the width condition of lane paths, the curve of connection
 * paths, the ends of the width nodes). A path is valid only after its last update succeeded.
 */
#include "road/eval/roadPath.h"

#include "road/core/RoadSpline.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Recomputes the derived values of lane, user and connection paths when the road changes. Each
// update clears the path's valid flag first, works out direction and length, then the end points
// and widths, and sets the flag again as its last step, so an early return after the clearing
// leaves the path invalid. The updates return 0 even then, so callers must read the flag and not
// the result. On a road with the old-routes flag they do nothing and leave the flag as it was.
constexpr double Eps = 1e-9;

bool legacy(const tRoad* road)
{
    return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

// The path owns the malloc'd array, and the old one is freed here. With no toggles or a failed
// allocation the path ends up with NULL and a count of 0, which agree with each other.
void setToggles(tRoadPath& p, const std::vector<double>& toggles)
{
    free(p.Toggles);
    p.Toggles = nullptr;
    p.nToggles = 0;
    if (toggles.empty())
        return;
    auto* a = static_cast<double*>(malloc(sizeof(double) * toggles.size()));
    if (a == nullptr)
        return;
    std::memcpy(a, toggles.data(), sizeof(double) * toggles.size());
    p.Toggles = a;
    p.nToggles = static_cast<int32_t>(toggles.size());
}

/* Start state and toggles of the lane's width condition along the path. */
void widthCondition(tRoad* road, tRoadLanePath* lp, const tRoadLane* lane, double sectionS0)
{
    int atLeast = 1;
    roadLanePathThreshold(lane->Type, &atLeast);
    // The flag records which way the threshold works: set, the width must reach it; cleared, the
    // width must not exceed it.
    lp->Flags = atLeast ? lp->Flags | ROAD_LP_AT_LEAST : lp->Flags & ~ROAD_LP_AT_LEAST;
    tRoadPath& p = lp->Path;
    const double T = lp->Threshold;
    const double lo = lane->MinWidth, hi = lane->MaxWidth;
    int constant = -1;
    // The lane's width limits can settle the condition without sampling. For an at-least threshold
    // of 3, widths of 3.2 to 3.8 give 1, 2 to 2.5 give 0, and 2.5 to 3.5 leave -1, which means the
    // lane must be sampled.
    if (atLeast)
        constant = lo >= T - Eps ? 1 : (T > hi + Eps ? 0 : -1);
    else
        constant = T >= hi - Eps ? 1 : (lo > T + Eps ? 0 : -1);
    if (constant >= 0 || p.Length < 0) {
        if (constant >= 0)
            p.StartState = constant;
        setToggles(p, {});
        return;
    }
    // A width equal to the threshold within Eps meets the condition in both directions.
    auto holds = [&](double w) {
        return std::fabs(w - T) <= Eps || (atLeast ? w > T : w < T);
    };
    std::vector<double> toggles;
    int prev = -1;
    for (long k = 0;; ++k) {
        // Samples lie 0.2 apart with the last one on the path's end: a length of 0.5 gives 0, 0.2,
        // 0.4 and 0.5. Multiplying by k avoids the rounding that repeated adding would gather.
        const double h = std::min(0.2 * static_cast<double>(k), p.Length);
        // h runs in the path's direction, while the lane's borders are asked for by s from the
        // section's start, so a path with Dir -1 steps down from sStart.
        const double refS = lp->sStart + (p.Dir == -1 ? -h : h);
        double w = 0;
        if (roadLaneGetBordersT(road, lane, refS - sectionS0, &w, nullptr, nullptr) < 0)
            break;
        const int v = holds(w) ? 1 : 0;
        // The first sample sets the start state. After that, a toggle is the first sample with a
        // changed state, so it can lie up to one step behind the real change, and two changes
        // within one step cancel out.
        if (prev < 0)
            p.StartState = v;
        else if (v != prev)
            toggles.push_back(h);
        prev = v;
        if (h >= p.Length - Eps)
            break;
    }
    setToggles(p, toggles);
}

/* pointAt(ref, xy, dir) is the path's point 0 from its start (ref 0) or end (ref 1). */
template <class PointAt>
int endPoints(tRoad* road, tRoadPath& p, PointAt pointAt)
{
    // pointAt fills x, y and the direction only; the z values follow once both points exist. On
    // failure the path may hold a new start beside an old end, which is why callers leave it
    // invalid.
    if (pointAt(0, p.StartPoint, p.StartDir) != 0 || pointAt(1, p.EndPoint, p.EndDir) != 0)
        return -1;
    p.StartPoint[2] = roadPathGetHeightOf(road, &p, 0);
    p.EndPoint[2] = roadPathGetHeightOf(road, &p, 1);
    return 0;
}

void markDependants(tRoad* road, int id)
{
    if (tRoadObj* e = roadObjEntry(road, id))
        roadUpdMarkDependants(road, e);
}

} // namespace

// Derives the path from its lane, the lane's section and the link. If one of these cannot be
// found, the path stays invalid.
int roadLanePathUpdate(tRoad* road, tRoadLanePath* lp)
{
    if (road == nullptr || lp == nullptr || legacy(road))
        return 0;
    tRoadPath& p = lp->Path;
    roadObjClearValid(road, p.ObjId);
    const tRoadObj* laneEntry = roadLanePathLaneEntry(road, lp);
    const auto* lane =
        laneEntry != nullptr ? static_cast<const tRoadLane*>(laneEntry->Record) : nullptr;
    const tRoadLaneSection* ls =
        lane != nullptr ? roadLaneEntryGetSection(road, laneEntry) : nullptr;
    const tRoadLink* link = ls != nullptr ? roadLaneSectionGetLink(road, ls) : nullptr;
    if (link == nullptr)
        return 0;
    // The side whose lanes run with rising s depends on the driving side: side 0 for a DrivingSide
    // of 1, side 1 for -1 or 0. Any other DrivingSide gives -1 for both sides.
    if (road->DrivingSide == 1)
        p.Dir = lane->Side == 0 ? 1 : -1;
    else if (road->DrivingSide == -1 || road->DrivingSide == 0)
        p.Dir = lane->Side == 1 ? 1 : -1;
    else
        p.Dir = -1;

    double lo = ls->s0, hi = ls->s0 + ls->Length;
    const double a = link->End[0].sJuncEntry[0], b = link->End[1].sJuncEntry[0];
    // The section is cut to the stretch between the link's two junction entries. With a section
    // from 0 to 100 and entries at 12 and 90, 12 to 90 remains. A section wholly outside keeps its
    // full range and is flagged instead.
    if (lo > b || hi < a) {
        lp->Flags |= ROAD_LP_OUTSIDE;
    } else {
        lp->Flags &= ~ROAD_LP_OUTSIDE;
        lo = std::max(lo, a);
        hi = std::min(hi, b);
    }
    // sStart is where the path begins in its own direction, so for Dir -1 the range 12 to 90
    // starts at 90 and ends at 12, with a length of 78.
    lp->sStart = p.Dir == 1 ? lo : hi;
    lp->sEnd = p.Dir == 1 ? hi : lo;
    p.Extent = p.Length = std::fabs(lp->sEnd - lp->sStart);

    // Needs sStart, Dir and Length, so it must follow them.
    widthCondition(road, lp, lane, ls->s0);
    /* A lane on a line without length has no end points: the path stays invalid, and the
     * road's own update is not failed for it. */
    /* The lane and its section are at hand: the points need no lookup of their own. */
    const auto pointAt = [&](int ref, double xy[2], double dir[2]) {
        return roadLanePathPointAtOf(road, lp, lane, ls->s0, 0, ref, xy, dir, nullptr, nullptr);
    };
    if (endPoints(road, p, pointAt) != 0)
        return 0;
    markDependants(road, p.ObjId);
    roadObjSetValid(road, p.ObjId);
    return 0;
}

int roadUserPathUpdate(tRoad* road, tRoadUserPath* up)
{
    if (road == nullptr || up == nullptr || legacy(road))
        return 0;
    tRoadPath& p = up->Path;
    roadObjClearValid(road, p.ObjId);
    // Dependants are marked before the first way out, so they learn of the change even when this
    // update fails.
    markDependants(road, p.ObjId);
    p.Extent = p.Length = 0;
    if (up->Nodes.Count < 2)
        return 0;
    // The conversion gets the node list itself, so the count is tested again before the first and
    // last node are read.
    if (roadUserPathNodesToST(road, &up->Nodes) != 0 || up->Nodes.Count < 2)
        return 0;
    roadNodeListFillUnset(road, &up->Nodes, 0);
    p.Extent = p.Length = up->Nodes.Items[up->Nodes.Count - 1]->s - up->Nodes.Items[0]->s;
    const auto pointAt = [&](int ref, double xy[2], double dir[2]) {
        return roadUserPathPointAt(road, p.ObjId, 0, ref, xy, dir, nullptr, nullptr);
    };
    if (endPoints(road, p, pointAt) != 0)
        return 0;
    // The widths are fitted to the new length before they are completed, because the end node is
    // asked for at p.Length.
    roadNodeListRescale(road, nullptr, &up->Widths, p.Length);
    roadNodeListComplete(road, &up->Widths, NI_Cubic, 0, 0, up->StartWidth, ROAD_NODE_UNSET, 0,
                         p.Length, up->EndWidth, ROAD_NODE_UNSET, 0);
    roadObjSetValid(road, p.ObjId);
    return 0;
}

int roadConPathUpdate(tRoad* road, tRoadConPath* cp)
{
    if (road == nullptr || cp == nullptr || legacy(road))
        return 0;
    tRoadPath& p = cp->Path;
    // Remembered before the flag is cleared, so that fail warns only when a valid path becomes
    // invalid and not again on each later update.
    const bool wasValid = roadObjIsValid(road, p.ObjId) != 0;
    roadObjClearValid(road, p.ObjId);
    markDependants(road, p.ObjId);
    auto fail = [&](const char* why) {
        if (wasValid)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "failed to update connection path %h - set invalid due to %s", p.ObjId,
                       why);
        return 0;
    };
    if (!roadObjExists(road, cp->StartPathId) || !roadObjExists(road, cp->EndPathId) ||
        roadPathGetCommon(road, cp->StartPathId) == nullptr ||
        roadPathGetCommon(road, cp->EndPathId) == nullptr)
        return fail("invalid reference");
    double t0 = 0, m0 = 0, t1 = 0, m1 = 0;
    // Besides the point and direction, each end yields t and its slope, which the cubic of a path
    // on a link is built from.
    if ((cp->StartRef != 0 && cp->StartRef != 1) ||
        roadPathPointAt(road, cp->StartPathId, cp->StartOffset, cp->StartRef, p.StartPoint,
                        p.StartDir, &t0, &m0) != 0)
        return fail("beeing unable to calculate start position");
    if ((cp->EndRef != 0 && cp->EndRef != 1) ||
        roadPathPointAt(road, cp->EndPathId, cp->EndOffset, cp->EndRef, p.EndPoint, p.EndDir,
                        &t1, &m1) != 0)
        return fail("beeing unable to calculate end postion");

    const tRoadRefLine* base = cp->RefLine;
    if (roadConPathOnLink(cp)) {
        double s0 = 0, s1 = 0;
        if (roadPathSToRefS(road, cp->StartPathId, cp->StartOffset, cp->StartRef, &s0) != 0 ||
            roadPathSToRefS(road, cp->EndPathId, cp->EndOffset, cp->EndRef, &s1) != 0)
            return fail("beeing unable to calculate s coordinates on reference line");
        /* Start and end at one s leave no stretch to bend over: the cubic would divide by 0. */
        if (std::fabs(s1 - s0) < Eps)
            return fail("beeing unable to calculate s coordinates on reference line");
        p.Dir = 1;
        // The cubic is stored over rising s. The offsets and slopes must change places together
        // with the s values, and Dir keeps the direction of travel.
        if (s1 < s0) {
            std::swap(s0, s1);
            std::swap(t0, t1);
            std::swap(m0, m1);
            p.Dir = -1;
        }
        const double d = s1 - s0;
        double unit[4];
        // The Hermite form runs over 0 to 1, so slopes per s are multiplied by d, and dividing
        // coefficient i by d to the power i brings the result back to s - s0. With d = 20, a start
        // slope of 0.1 enters as 2 and comes back as 0.1.
        roadHermiteToPoly(t0, t1, m0 * d, m1 * d, unit);
        tRoadConPathCubic& c = *cp->Cubic;
        c.s0 = s0;
        c.s1 = s1;
        c.Length = d;
        for (int i = 0; i < 4; ++i)
            c.c[i] = unit[i] / std::pow(d, i);
        cp->sStart = p.Dir == 1 ? s0 : s1;
        cp->sEnd = p.Dir == 1 ? s1 : s0;
        p.Extent = p.Length = d;
    } else {
        const tRoadRefLine* own = cp->OwnCurve;
        if (own == nullptr || base == nullptr)
            return fail("invalid reference");
        // The path's own curve replaces the end directions taken from the connected paths.
        p.StartDir[0] = own->StartDir[0];
        p.StartDir[1] = own->StartDir[1];
        p.EndDir[0] = own->EndDir[0];
        p.EndDir[1] = own->EndDir[1];
        int along = 1;
        const tRoadLink* linkA = roadPathGetBaseLink(road, cp->StartPathId, &along);
        const int leaveArm = linkA != nullptr ? linkA->End[along ? 1 : 0].ArmObjId : -1;
        // The path runs against the base line when that line does not start at the arm where the
        // start path leaves its link. Without such a link it is taken to run along the line.
        if (linkA != nullptr && base->StartRef != leaveArm) {
            p.Dir = -1;
            cp->sStart = base->Length;
            cp->sEnd = 0;
        } else {
            p.Dir = 1;
            cp->sStart = 0;
            cp->sEnd = base->Length;
        }
        // Extent and Length differ here: the first is measured along the base line, the second
        // along the path's own curve.
        p.Extent = base->Length;
        p.Length = own->Length;
    }
    roadNodeListRescale(road, nullptr, &cp->Widths, p.Length);
    if (base == nullptr || std::fabs(base->Length) < Eps) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "failed to update connection path %h - set invalid due to reference line %h "
                   "has invalid length %g (%d %d)",
                   p.ObjId, base != nullptr ? base->ObjId : -1, base != nullptr ? base->Length : 0.0,
                   base != nullptr ? base->StartRef : -1, base != nullptr ? base->EndRef : -1);
        return 0;
    }
    auto widthAt = [&](double w, int pathId, double off, int ref) {
        // A negative width means that the connected path's width at the joint is used. An offset
        // from the end is first turned into a position: length 80 and offset 5 at ref 1 ask for
        // the width at 75.
        if (w >= -Eps)
            return w;
        const double len = roadPathGetLength(road, pathId, 0);
        return roadPathGetWidth(road, pathId, ref == 0 ? off : len - off);
    };
    const double w0 = widthAt(cp->StartWidth, cp->StartPathId, cp->StartOffset, cp->StartRef);
    const double w1 = widthAt(cp->EndWidth, cp->EndPathId, cp->EndOffset, cp->EndRef);
    roadNodeListComplete(road, &cp->Widths, NI_Cubic, 0, 0, w0, ROAD_NODE_UNSET, 0, p.Length, w1,
                         ROAD_NODE_UNSET, 0);
    // The heights are looked up by the path's id and so come after its direction, s range and
    // lengths have been set.
    p.StartPoint[2] = roadPathGetHeight(road, p.ObjId, 0);
    p.EndPoint[2] = roadPathGetHeight(road, p.ObjId, 1);
    roadObjSetValid(road, p.ObjId);
    return 0;
}
