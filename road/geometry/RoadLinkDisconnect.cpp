/*
 * Disconnecting a link from a junction arm, and the questions asked about connections: the
 * link an arm holds, the links reachable through the junction at a link end, and whether one
 * point lies ahead of another.
 *
 * Disconnecting is also how link free, deleting a link's end segment and arm free let go of an
 * arm: it frees both sides of the connection, so no arm is left naming a link that is gone.
 *
 * Threads: disconnecting runs while a road is built or edited (test-run start thread); the
 * queries only read (the in/out lists grow the caller's arrays).
 */
#include "road/geometry/roadLinkConnect.h"

#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>

namespace {

// The edit bit must be the sole bit set within the mask; with another bit of 0x50003 set as well
// this is false.
bool editMode(const tRoad* road) { return (road->StateFlags & 0x50003u) == ROAD_SF_EDIT; }

// The type is asked before the record is touched, so an id that is not a link's, such as the -1 of
// a free arm, gives nullptr.
tRoadLink* linkByObjId(const tRoad* road, int objId)
{
    if (RoadGetObjectType(road, objId) != OT_Link)
        return nullptr;
    return static_cast<tRoadLink*>(roadObjEntry(road, objId)->Record);
}

// Leaves the end open with ConState 0, which RoadGetLink reports as junction -2. The end's
// position and direction are not touched, so the link stays where it was.
void clearEnd(tRoadLinkEnd& end, double entryS)
{
    end.ConState = 0;
    end.Junc = -2;
    end.JuncObjId = -1;
    end.Arm = -1;
    end.ArmObjId = -1;
    // Without a junction the entry lies at the link's own end, so callers pass 0 for end 0 and the
    // line length for end 1.
    for (double& s : end.sJuncEntry)
        s = entryS;
    end.LatOffset = 0;
    end.LatOffsetCoef[0] = end.LatOffsetCoef[1] = end.LatOffsetCoef[2] = 0;
    end.LatOffsetLen = 0;
}

/* The connection paths that met the lanes of the end's lane section at that end. */
void dropEndConPaths(tRoad* road, tRoadLink* link, int node)
{
    tRoadLaneSection* ls = roadLinkGetLaneSection(link, node == 0 ? 2 : 3);
    if (ls == nullptr)
        return;
    /* Right lanes run from node 0 to node 1 in right-hand traffic, left lanes the other way. */
    const int forwardSide = road->DrivingSide == 1 ? 0 : 1;
    for (int side = 0; side < 2; ++side) {
        const bool forward = side == forwardSide;
        // With DrivingSide 1, side 0 runs forward: at node 0 its lane paths start (path end 0) and
        // those of side 1 finish (path end 1). At node 1 it is the other way round.
        const bool startsHere = forward == (node == 0);
        for (int i = 0; i < ls->nLanes[side]; ++i) {
            const tRoadLane* lane = ls->Lanes[side][i];
            if (lane != nullptr && lane->LanePathId != -1)
                roadDeleteConPathList(
                    road, roadPathGetConnListByEnd(road, lane->LanePathId, startsHere ? 0 : 1), 1);
        }
    }
}

// Counts the links on the other arms of the junction at this end, and lists them if asked. The
// arrays are grown from index 0 with roadRealloc, so each pointer must come in null or
// reallocatable. An end without a junction gives 0, which is not an error.
int possibleLinks(tRoad* road, int linkObjId, int node, const char* op, int** ids, int** flags)
{
    if (road == nullptr)
        return -1;
    if (roadObjCheck(road, op, linkObjId, OT_Link) != 0)
        return -7;
    const tRoadLink* link = linkByObjId(road, linkObjId);
    const tRoadLinkEnd& end = link->End[node];
    if (end.JuncObjId == -1 || RoadGetObjectType(road, end.JuncObjId) != OT_Junction)
        return 0;
    const auto* j = static_cast<const tRoadJunction*>(roadObjEntry(road, end.JuncObjId)->Record);
    double ownAngle = 0;
    roadJunctionArmGetAngle(road, end.ArmObjId, &ownAngle);
    // At these two kinds an arm with the same angle as the own one cannot be reached. At a fork
    // with two arms at one angle, entering by either of them lists the third arm alone.
    const bool sameAngleApart = j->Kind == JK_Straight || j->Kind == JK_Fork;
    int n = 0;
    const tRoadJunctionArm* a = j->FirstArm;
    if (a == nullptr)
        return 0;
    do {
        const bool take = a->ObjId != end.ArmObjId && a->LinkObjId != -1 &&
                          (!sameAngleApart || std::fabs(a->Angle - ownAngle) > 1e-9);
        if (take) {
            const tRoadLink* other = linkByObjId(road, a->LinkObjId);
            // The flag says which end of the other link meets this arm. A link with both ends at
            // the junction can be listed twice, and the flag then tells its entries apart.
            const int viaEnd1 = other != nullptr && other->End[0].ArmObjId != a->ObjId ? 1 : 0;
            if (ids != nullptr) {
                // The grown block is stored in the caller's pointer at once, so that pointer stays
                // valid if a later growth fails and the count so far is returned.
                auto* grown = static_cast<int*>(roadRealloc(*ids, n + 1, sizeof(int)));
                if (grown == nullptr)
                    return n;
                *ids = grown;
                grown[n] = a->LinkObjId;
            }
            if (flags != nullptr) {
                auto* grown = static_cast<int*>(roadRealloc(*flags, n + 1, sizeof(int)));
                if (grown == nullptr)
                    return n;
                *flags = grown;
                grown[n] = viaEnd1;
            }
            ++n;
        }
        a = a->Next;
    } while (a != nullptr && a != j->FirstArm);
    return n;
}

} // namespace

// The arm gives the junction and the link, and the link's ends are then compared with the arm.
// Where neither end names it, a warning is added and neither side is cleared, but the marks below
// are still set and 0 is returned.
int RoadDisconnectLinkFromJunctionArm(tRoad* road, int armObjId)
{
    if (roadObjCheck(road, "Disconnect link from junction arm", armObjId, OT_JunctionArm) != 0)
        return -7;
    const tRoadObj* armEntry = roadObjEntry(road, armObjId);
    auto* arm = static_cast<tRoadJunctionArm*>(armEntry->Record);
    auto* j = static_cast<tRoadJunction*>(armEntry->Parent->Record);
    tRoadLink* link = linkByObjId(road, arm->LinkObjId);
    if (link == nullptr) {
        roadMsgAdd(road, -7, ROAD_MSG_ERR, "Disconnect failed");
        return -7;
    }
    bool atArm[2] = {false, false};
    for (int e = 0; e < 2; ++e)
        atArm[e] = link->End[e].Junc == j->JuncId && link->End[e].Arm == arm->ArmIdx;
    if (!atArm[0] && !atArm[1]) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Disconnect junction arm %d failed - link %h seems not to be connected",
                   armObjId, link->ObjId);
    } else {
        if (editMode(road))
            roadRefLineFreezeConnectSegs(road, link);
        // Both sides are cleared together. An arm with LinkObjId -1 counts as free, and
        // possibleLinks passes over it.
        arm->LinkId = -1;
        arm->LinkObjId = -1;
        roadPatchFree(&arm->Patch);
        const bool hasLine = roadObjEntry(road, link->RefLine.ObjId) != nullptr;
        if (atArm[0])
            clearEnd(link->End[0], 0);
        if (atArm[1])
            clearEnd(link->End[1], hasLine ? link->RefLine.Length : 0);
    }
    // While things are being deleted the junction and link are not rebuilt; the marks below are
    // set in either case.
    if ((road->StateFlags & ROAD_SF_DELETING) == 0) {
        roadUpdRebuildJunction(road, j->ObjId);
        roadUpdRebuildLink(road, link->ObjId);
    }
    roadUpdMarkObj(road, link->RefLine.ObjId);
    roadUpdMarkObj(road, armObjId);
    // The ends no longer say what they were joined to, so atArm, taken before the clearing,
    // decides where connection paths are dropped.
    if (editMode(road) && link->nLaneSections > 0 && (atArm[0] || atArm[1])) {
        RoadBuilderUpdate(road, PHASE_10);
        for (int e = 0; e < 2; ++e) {
            if (atArm[e])
                dropEndConPaths(road, link, e);
        }
    }
    return 0;
}

// Arm slots can be empty, so an index inside the range may still be refused with -13.
int RoadDisconnectLinkFromJunction(tRoad* road, int juncObjId, int armIdx)
{
    if (roadObjCheck(road, "Disconnecting link from junction", juncObjId, OT_Junction) != 0)
        return -7;
    const auto* j = static_cast<const tRoadJunction*>(roadObjEntry(road, juncObjId)->Record);
    if (armIdx < 0 || armIdx >= j->nArmSlots || j->Arms == nullptr || j->Arms[armIdx] == nullptr) {
        roadMsgAdd(road, -13, ROAD_MSG_ERR, "Disconnect failed");
        return -13;
    }
    return RoadDisconnectLinkFromJunctionArm(road, j->Arms[armIdx]->ObjId);
}

// A free arm and an invalid arm id both give -1.
int RoadGetJunctionArmLink(tRoad* road, int armObjId)
{
    if (roadObjCheck(road, "Get connected link to junction arm", armObjId, OT_JunctionArm) != 0)
        return -1;
    return static_cast<const tRoadJunctionArm*>(roadObjEntry(road, armObjId)->Record)->LinkObjId;
}

// In links are looked up at end 0 and out links at end 1; lane directions play no part in the
// choice.
int RoadGetPossibleInLinks(tRoad* road, int linkObjId, int** linkIds, int** endFlags)
{
    return possibleLinks(road, linkObjId, 0, "getting possible in links", linkIds, endFlags);
}

int RoadGetPossibleOutLinks(tRoad* road, int linkObjId, int** linkIds, int** endFlags)
{
    return possibleLinks(road, linkObjId, 1, "getting possible out links", linkIds, endFlags);
}

// Gives 1 for ahead, -1 for not ahead and 0 for too close to tell. The direction d must have unit
// length, or c is no cosine.
int roadCheckPointAhead(const double p0[2], const double p1[2], const double d[2],
                        double* distance, double* cosine)
{
    const double vx = p1[0] - p0[0], vy = p1[1] - p0[1];
    const double dist2 = vx * vx + vy * vy;
    const double dist = std::sqrt(dist2);
    if (distance != nullptr)
        *distance = dist;
    if (dist < 1e-9) {
        if (cosine != nullptr)
            *cosine = 0;
        return 0;
    }
    const double c = (vx * d[0] + vy * d[1]) / dist;
    if (cosine != nullptr)
        *cosine = c;
    // The limit is 0.015 squared. Distance and cosine have been written by now, even when the
    // answer is 0.
    if (dist2 <= 0.000225)
        return 0;
    // From a distance of 10 on, the angle no longer counts. With d = (1, 0), an offset of (4, 3)
    // has cosine 0.8 and gives 1, (3, 4) has 0.6 and gives -1, and (-20, 0) gives 1.
    return dist2 >= 100.0 || c >= 0.7 ? 1 : -1;
}
