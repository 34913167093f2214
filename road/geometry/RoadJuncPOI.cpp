/*
 * Junction points of interest: where a front end puts the symbol of each arm of a finished
 * road, and the lanes of the arm's link at the junction (those leading in first, by the road's
 * driving side) with their centre and outer border points.
 *
 * Threads: read-only on a finished road.
 */
#include "road/core/RoadSpline.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double Eps = 1e-9;
constexpr double Deg = M_PI / 180;
constexpr double FanStep = 10.0;       /* deg between arms that share an angle */
constexpr double PlainDistance = 7.0;  /* m, arms of no extent on general junctions */

// The length starts at 0, so if the call leaves it unwritten the symbol lands on the junction
// centre.
double symbolLength(tRoad* road, bool mainArm)
{
    double len = 0;
    roadDrawGetJArmSymWL(road, mainArm ? 1 : 0, nullptr, &len);
    return len;
}

// The angle is in degrees, counted from the x axis towards y, and the height stays that of the
// junction. With an angle of 90 and a length of 7 the point is (x, y + 7, z).
void along(const tRoadJunction* j, double angleDeg, double len, double p[3])
{
    p[0] = j->x + len * std::cos(angleDeg * Deg);
    p[1] = j->y + len * std::sin(angleDeg * Deg);
    p[2] = j->z;
}

void midpoint(const double c[3][4], double p[3])
{
    for (int k = 0; k < 3; ++k)
        p[k] = roadBezierEval(c[k], 0.5);
}

/* Ring steps from `from` to `arm` walking forward (or backward) without passing `stop`; 0 when
 * not reached. */
int stepsTo(const tRoadJunctionArm* from, const tRoadJunctionArm* stop,
            const tRoadJunctionArm* arm, bool forward)
{
    // The neighbour of `from` counts as step 1, which keeps 0 free for "not reached". In a ring
    // m0, a, b, m1 the forward walk from m0 to b gives 2, while the backward walk meets m1 first
    // and gives 0.
    int k = 0;
    for (const tRoadJunctionArm* a = forward ? from->Next : from->Prev; a != from && a != stop;
         a = forward ? a->Next : a->Prev) {
        ++k;
        if (a == arm)
            return k;
    }
    return 0;
}

/* Angle of a branch arm of a straight junction fanned out from the main arm it shares. */
double fanAngle(const tRoadJunction* j, const tRoadJunctionArm* arm)
{
    // Both main arms must be set here; armPoint checks that before calling. The first main arm
    // with the same angle decides.
    for (int m = 0; m < 2; ++m) {
        const tRoadJunctionArm* main = j->MainArm[m];
        const tRoadJunctionArm* other = j->MainArm[1 - m];
        if (std::fabs(arm->Angle - main->Angle) > Eps)
            continue;
        // Arms met walking forward fan out to larger angles and those met walking backward to
        // smaller ones, so the two sides of the main arm never overlap. The second arm forward of
        // a main arm at 0 degrees is drawn at 20.
        if (int k = stepsTo(main, other, arm, true); k > 0)
            return arm->Angle + FanStep * k;
        if (int k = stepsTo(main, other, arm, false); k > 0)
            return arm->Angle - FanStep * k;
        return arm->Angle;
    }
    return arm->Angle;
}

// The cases run from schematic to built geometry. Forks and straight junctions use symbol lengths,
// an arm of zero length uses a fixed distance, and the rest use the middle of the patch boundary
// at the arm's outer end, or else the junction centre.
void armPoint(tRoad* road, const tRoadJunction* j, const tRoadJunctionArm* arm, double p[3])
{
    const tRoadJunctionArm* m0 = j->MainArm[0];
    const tRoadJunctionArm* m1 = j->MainArm[1];
    const bool isMain = arm == m0 || arm == m1;
    if (j->Kind == JK_Fork && m0 != nullptr && m1 != nullptr) {
        double a = arm->Angle;
        // The main arm that directly follows the other one in the ring turns by +10 degrees and
        // the other by -10. Two main arms at angle 0 with a third arm after them therefore end up
        // 20 degrees apart.
        if (isMain)
            a += arm->Prev == (arm == m0 ? m1 : m0) ? FanStep : -FanStep;
        along(j, a, symbolLength(road, isMain), p);
        return;
    }
    if (j->Kind == JK_Straight && m0 != nullptr && m1 != nullptr) {
        along(j, isMain ? arm->Angle : fanAngle(j, arm), symbolLength(road, isMain), p);
        return;
    }
    if (arm->DistKind == AD_Length && std::fabs(arm->Dist) < Eps) {
        along(j, arm->Angle, PlainDistance, p);
        return;
    }
    // V0 of the central patch lies at main arm 0 and V1 at main arm 1. A central patch that is not
    // regular is passed over, and the arm falls back to the junction centre.
    if (isMain && j->CentralPatch.State == 1) {
        midpoint(arm == m0 ? j->CentralPatch.V0 : j->CentralPatch.V1, p);
    } else if (!isMain && arm->Patch != nullptr) {
        midpoint(arm->Patch->V0, p);
    } else {
        p[0] = j->x;
        p[1] = j->y;
        p[2] = j->z;
    }
}

bool surfacePoint(const tRoadLink* link, double s, double t, double p[3])
{
    const double st[2] = {s, t};
    double dir[2];
    return roadLinkCalcXYZ(link, st, p, dir, nullptr) == 0;
}

/* The lanes of one side of the link at s into one group of the record. */
bool fillGroup(const tRoadLink* link, const tRoadLaneSection* ls, double s, int side,
               int32_t* n, int32_t ids[], double centre[][3], double border[][3])
{
    // The record holds fixed arrays, so lanes beyond ROAD_POI_MAX_LANES are dropped.
    const int count = ls->nLanes[side] < ROAD_POI_MAX_LANES ? ls->nLanes[side]
                                                           : ROAD_POI_MAX_LANES;
    // Lateral offsets grow to the left, so the outer border lies half a width further out in the
    // sign of the side. A right lane centred at -1.75 with width 3.5 has its border at -3.5.
    const double away = side == 0 ? 0.5 : -0.5;
    for (int i = 0; i < count; ++i) {
        const tRoadLane* lane = ls->Lanes[side][i];
        double w = 0, c = 0;
        // A failure leaves earlier entries written but the count untouched; armPOI then clears
        // both counts.
        if (lane == nullptr || roadLinkGetLaneWidthCentre(link, s, side, i, &w, &c) != 0 ||
            !surfacePoint(link, s, c, centre[i]) ||
            !surfacePoint(link, s, c + away * w, border[i]))
            return false;
        ids[i] = lane->ObjId;
    }
    *n = count;
    return true;
}

int armPOI(tRoad* road, const tRoadJunction* j, const tRoadJunctionArm* arm,
           tRoadJunctionArmPOI* out)
{
    std::memset(out, 0, sizeof *out);
    out->LinkObjId = -1;
    // This point is the fallback. It stays in place whenever the link or its surface point cannot
    // be had.
    armPoint(road, j, arm, out->Point);
    const tRoadLink* link = arm->LinkObjId != -1 && arm->LinkId >= 0 &&
                                    arm->LinkId < road->Links.nSlots
                                ? road->Links.Slots[arm->LinkId]
                                : nullptr;
    if (link == nullptr)
        return 0;
    const int end = link->End[0].Junc == j->JuncId ? 0 : 1;
    const double s = link->End[end].sJuncEntry[0];
    double p[3];
    // The result goes to a local first, so a failed evaluation cannot damage the fallback point.
    if (!surfacePoint(link, s, 0, p))
        return 0;
    std::memcpy(out->Point, p, sizeof p);
    out->LinkObjId = link->ObjId;
    /* Right-hand traffic: the right lanes arrive at node 1, the left lanes at node 0. */
    const bool rightHand = road->DrivingSide != 1;
    // At node 1 in right-hand traffic both sides of the comparison are true, giving side 1, the
    // right lanes. At node 0, or with the other driving side, it gives side 0; both changes
    // together give side 1 again.
    const int inSide = (end == 1) == rightHand ? 1 : 0;
    double localS = 0;
    const tRoadLaneSection* ls = roadLinkGetLaneSectionAt(link, s, &localS);
    // The lanes are reported for both directions or not at all. The point keeps the position on
    // the link even when the lanes fail.
    if (ls == nullptr ||
        !fillGroup(link, ls, s, inSide, &out->nIn, out->InLaneIds, out->InCentre,
                   out->InBorder) ||
        !fillGroup(link, ls, s, 1 - inSide, &out->nOut, out->OutLaneIds, out->OutCentre,
                   out->OutBorder)) {
        out->LinkObjId = -1;
        out->nIn = out->nOut = 0;
    }
    return 0;
}

} // namespace

int RoadGetJunctionArmPOI(tRoad* road, int armObjId, tRoadJunctionArmPOI* out)
{
    // The record is reset before the checks, so a call that fails still leaves it without link and
    // lanes.
    if (out != nullptr) {
        std::memset(out, 0, sizeof *out);
        out->LinkObjId = -1;
    }
    if (road == nullptr || out == nullptr)
        return -1;
    if (roadCheckBusy(road))
        return -6;
    if (!road->Finished)
        return -1;
    if (roadObjCheck(road, "getting junction arm POI", armObjId, OT_JunctionArm) != 0)
        return -1;
    const tRoadObj* e = roadObjEntry(road, armObjId);
    return armPOI(road, static_cast<const tRoadJunction*>(e->Parent->Record),
                  static_cast<const tRoadJunctionArm*>(e->Record), out);
}

// Unlike the query for one arm, this leaves the record untouched on every error return.
int RoadGetJunctionPOI(tRoad* road, int juncObjId, tRoadJunctionPOI* out)
{
    if (road == nullptr || out == nullptr)
        return -1;
    if (roadCheckBusy(road))
        return -6;
    if (!road->Finished)
        return -1;
    if (roadObjCheck(road, "getting junction", juncObjId, OT_Junction) != 0)
        return -1;
    const auto* j = static_cast<const tRoadJunction*>(roadObjEntry(road, juncObjId)->Record);
    if (j->FirstArm == nullptr) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Getting junction points of interest - no junction arms defined");
        return -13;
    }
    out->Pos[0] = j->x;
    out->Pos[1] = j->y;
    out->Pos[2] = j->z;
    out->nArms = 0;
    const tRoadJunctionArm* a = j->FirstArm;
    // The arms form a ring, so the end is reached on coming back to the first arm. The count is
    // tested as well because Arms has a fixed size.
    do {
        armPOI(road, j, a, &out->Arms[out->nArms++]);
        a = a->Next;
    } while (a != j->FirstArm && out->nArms < ROAD_JUNC_MAX_ARMS);
    return 0;
}
