/*
 * Keeping the objects of a link's reference line where they are on the ground when a connection
 * segment grows the link at one end: every s measured from the grown end grows by the segment's
 * length, the other s stay.
 *
 * Only objects measured on the link as a whole (no reference object, the link, its reference
 * line) or on the lane section at the grown end (or one of its lanes) are measured from that
 * end. Objects on other lane sections follow their section, which the caller moves. Signs and
 * lights have no s of their own: they hang on a mount and are placed from it.
 *
 * Threads: runs while a road is built or edited (test-run start thread) only.
 */
#include "road/geometry/roadLinkConnect.h"

#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLane.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double Eps = 1e-9;

/* Whether an object measured on refObjId takes its s from the link end `node`. */
bool measuredFromEnd(tRoad* road, int linkObjId, int refLineId, int endLsId, int refObjId)
{
    if (refObjId == -1 || refObjId == linkObjId || refObjId == refLineId)
        return true;
    if (endLsId < 0)
        return false;
    if (refObjId == endLsId)
        return true;
    /* A lane is measured like its section. */
    const tRoadObj* ref = roadObjEntry(road, refObjId);
    if (ref == nullptr || ref->Type != OT_Lane || ref->Record == nullptr)
        return false;
    const tRoadLaneSection* ls = roadLaneGetSection(road, static_cast<const tRoadLane*>(ref->Record));
    return ls != nullptr && ls->ObjId == endLsId;
}

/* Barriers and markings laid along the line that start at the link start (end 0) or end at the
 * link end (end 1) keep doing so: a 0 there means "from that very end". */
bool keepsZeroAt(const tRoadObj* obj, const tRoadObjSPlace& p, int end)
{
    if ((obj->Type != OT_TrfBarrier && obj->Type != OT_RoadMarking) || p.nPoints > 0)
        return false;
    const auto* o = static_cast<const tRoadLineObj*>(obj->Record);
    const int mode = obj->Type == OT_TrfBarrier ? o->B.mode : o->M.mode;
    return mode == 0 && *p.sRef[end] == end && std::fabs(*p.s[end]) < Eps;
}

} // namespace

int roadObjShiftForEnd(tRoad* road, double len, int linkObjId, int node, int refLineId,
                       int endLsId, int refObjId, tRoadObj* obj)
{
    if (road == nullptr || obj == nullptr || obj->Record == nullptr ||
        !measuredFromEnd(road, linkObjId, refLineId, endLsId, refObjId))
        return 0;
    tRoadObjSPlace p;
    if (roadObjOpSPlace(road, obj, &p) != 0)
        return 0;   /* signs, lights: placed by their mount */
    bool moved = false;
    for (int end = 0; end < 2; ++end) {
        if (p.s[end] == nullptr || p.sRef[end] == nullptr)
            continue;
        const int ref = *p.sRef[end];
        if (ref < 0 || ref > 3 || (ref & 1) != node || keepsZeroAt(obj, p, end))
            continue;
        *p.s[end] += len;
        moved = true;
    }
    if (moved)
        roadUpdMarkObj(road, obj->Id);
    return moved ? 1 : 0;
}

void roadLinkShiftObjsForEnd(tRoad* road, tRoadLink* link, int node, double len)
{
    if (road == nullptr || link == nullptr || std::fabs(len) < Eps ||
        link->RefLine.ObjLists == nullptr)
        return;
    const tRoadLaneSection* endLs = node == 0 ? link->FirstLaneSection : link->LastLaneSection;
    const int endLsId = endLs != nullptr ? endLs->ObjId : -1;

    /* Each object once: a connected marking may sit in its list more than once. */
    std::vector<int> ids;
    for (const tRoadObjList& list : link->RefLine.ObjLists->Lists) {
        for (int i = 0; i < list.Count && list.Items != nullptr; ++i) {
            if (const tRoadObjPlace* o = list.Items[i])
                ids.push_back(o->ObjId);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    for (const int id : ids) {
        tRoadObj* e = roadObjEntry(road, id);
        tRoadObjSPlace p;
        if (e == nullptr || roadObjOpSPlace(road, e, &p) != 0)
            continue;
        const int refObj = p.DependsOn != nullptr ? *p.DependsOn : -1;
        roadObjShiftForEnd(road, len, link->ObjId, node, link->RefLine.ObjId, endLsId, refObj, e);
    }
}
