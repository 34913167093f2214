/*
 * Lane operations of the road library's interface: add, get, set and delete lanes and their
 * width nodes, siblings and counts. They keep the lane rules (at most 30 lanes a side counting
 * the roadside lane, one roadside lane and only outermost), report refusals into the road's
 * message list and leave the section unchanged when they refuse; the border records follow
 * with the next lane-section update.
 */
#include "road/geometry/roadLane.h"

#include "road/core/roadNodeList.h"
#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Tolerance for comparing a slope with ROAD_NODE_UNSET and for letting s lie a rounding error
// outside a section's range.
constexpr double Eps = 1e-9;

bool editMode(const tRoad* road)
{
    // Holds when bit 1 is set and bits 0, 16 and 18 are clear; other bits don't matter, so 0x102
    // passes and 0x3 does not. In this state adding or setting a lane leaves its width nodes
    // alone.
    return (road->StateFlags & 0x50003u) == 2u;
}

bool reading(const tRoad* road)
{
    return (road->StateFlags & ROAD_SF_READING) != 0;
}

tRoadLaneSection* sectionOf(tRoad* road, int id)
{
    // The entry is used without a null test and the record is cast by trust, so the id must
    // already have passed roadObjCheck as an OT_LaneSection.
    return static_cast<tRoadLaneSection*>(roadObjEntry(road, id)->Record);
}

tRoadLane* laneOf(tRoad* road, int id)
{
    // Same precondition as sectionOf: the id has to be known as an OT_Lane before this is called.
    return static_cast<tRoadLane*>(roadObjEntry(road, id)->Record);
}

bool isRoadside(const tRoadLane* lane) { return lane->Type == ROAD_LANE_TYPE_ROADSIDE; }

// Lanes are stored from the inside out, so the last slot is the outermost lane; an empty side
// gives null.
tRoadLane* outermost(const tRoadLaneSection* ls, int side)
{
    const int n = ls->nLanes[side];
    return n > 0 ? ls->Lanes[side][n - 1] : nullptr;
}

// Keeps Idx equal to the lane's slot. Deleting, finding siblings and inserting next to a lane all
// go from Idx straight to the slot, so this has to follow every shift of the array.
void renumber(tRoadLaneSection* ls, int side)
{
    for (int i = 0; i < ls->nLanes[side]; i++)
        ls->Lanes[side][i]->Idx = i;
}

/* A new lane's six points, due for their first placement. */
void addARPs(tRoad* road, tRoadLane* lane)
{
    roadLaneAddARPs(road, lane->ObjId);
    for (const tRoadARP* arp : lane->ARP)
        if (arp != nullptr)
            roadUpdMarkObj(road, arp->ObjId);
}

/* Removes a lane from its side and frees it (the outer lanes move in). */
void deleteLane(tRoad* road, tRoadLaneSection* ls, tRoadLane* lane)
{
    // Side and index are copied first, because the record can't be read once roadLaneFree has run.
    const int side = lane->Side;
    const int idx = lane->Idx;
    /* The objects bound to the lane; while the whole road goes its line frees them with the
     * rest of its objects. */
    if (tRoadLink* link = roadLaneSectionGetLink(road, ls);
        link != nullptr && link->RefLine.ObjLists != nullptr &&
        (road->StateFlags & ROAD_SF_DELETING) == 0)
        roadRefLineDelLaneObjects(road, &link->RefLine, lane->ObjId);
    // The path goes while the lane's record still exists, as its id is kept only there.
    if (lane->LanePathId >= 0)
        roadDeleteLanePath(road, lane->LanePathId);
    roadLaneFree(road, lane);
    // Closes the gap from the freed slot outwards: with four lanes and idx 1, slots 2 and 3 move
    // to 1 and 2 and the count drops to 3. For the outermost lane the loop does nothing. The array
    // keeps its size until the next add reallocates it.
    for (int i = idx; i + 1 < ls->nLanes[side]; i++)
        ls->Lanes[side][i] = ls->Lanes[side][i + 1];
    ls->nLanes[side]--;
    renumber(ls, side);
}

} // namespace

/* A node of a width or offset record as the node list keeps it. */
tRoadNode1D roadNodeFromParam(const tRoadNodeParam& p, int refObj)
{
    tRoadNode1D n{};
    n.Head.Id = -1;
    n.sRefKind = p.sRefKind;
    n.sOffset = p.s;
    n.Value = p.Value;
    n.Slope = p.Slope;
    n.Interp = p.Interp;
    n.RefObj = refObj;
    // The value is the constant coefficient for all kinds of interpolation; the switch only
    // decides b, c and d. Value and Slope are also kept as given, so that roadNodeToParam can hand
    // them back.
    n.a = p.Value;
    switch (p.Interp) {
    case NI_StepStart:
    case NI_StepEnd:
        n.b = n.c = n.d = 0.0;
        break;
    case NI_Poly:
        n.b = p.Slope;
        n.c = p.c;
        n.d = p.d;
        break;
    default:
        // An unset slope counts as flat in the coefficient, while n.Slope still says it was unset.
        // c and d stay marked as unset for these kinds.
        n.b = std::fabs(p.Slope - ROAD_NODE_UNSET) <= Eps ? 0.0 : p.Slope;
        n.c = n.d = ROAD_NODE_UNSET;
        break;
    }
    return n;
}

// Copies the list into a new array that the caller then owns. Nodes with RefObj equal to
// ROAD_NODE_AUTO_REF are left out: five nodes with two such give an array of three. An empty
// result is a success with a null array and count 0; -1 means the allocation failed.
int roadNodeListToParams(const tRoadNodeList* list, tRoadNodeParam** nodes, int* nNodes)
{
    *nodes = nullptr;
    *nNodes = 0;
    int n = 0;
    // This test must match the one in the copying loop below, since the array is sized by this
    // count and filled without a bounds check.
    for (int i = 0; i < list->Count; i++)
        if (static_cast<const tRoadNode1D*>(roadNodeListGet(list, i))->RefObj != ROAD_NODE_AUTO_REF)
            n++;
    if (n == 0)
        return 0;
    *nodes = static_cast<tRoadNodeParam*>(roadCalloc(n, static_cast<int>(sizeof(tRoadNodeParam))));
    if (*nodes == nullptr)
        return -1;
    for (int i = 0; i < list->Count; i++) {
        const auto* nd = static_cast<const tRoadNode1D*>(roadNodeListGet(list, i));
        if (nd->RefObj == ROAD_NODE_AUTO_REF)
            continue;
        (*nodes)[(*nNodes)++] = roadNodeToParam(*nd);
    }
    return 0;
}

tRoadNodeParam roadNodeToParam(const tRoadNode1D& nd)
{
    tRoadNodeParam p{};
    p.s = nd.sOffset;
    p.sRefKind = nd.sRefKind;
    p.Interp = nd.Interp;
    // A polynomial is read back from its coefficients. The other kinds return the entered value
    // and slope, so a slope that came in unset goes out unset and not as the 0.0 held in b.
    if (nd.Interp == NI_Poly) {
        p.Value = nd.a;
        p.Slope = nd.b;
        p.c = nd.c;
        p.d = nd.d;
    } else {
        p.Value = nd.Value;
        p.Slope = nd.Slope;
        p.c = p.d = ROAD_NODE_UNSET;
    }
    return p;
}

// Replaces the whole set of width nodes; a null param or one without nodes just empties the list.
void roadLaneSetWidthNodes(tRoad* road, const tRoadLaneParam* param, tRoadLane* lane)
{
    if (lane->WidthNodes.Count > 0)
        roadNodeListDelRange(road, &lane->WidthNodes, 0, lane->WidthNodes.Count - 1);
    for (int i = 0; param != nullptr && param->Nodes != nullptr && i < param->nNodes; i++) {
        const tRoadNode1D n = roadNodeFromParam(param->Nodes[i], -1);
        // The array position serves as the sort key (0, 1, 2 and so on), which keeps the param's
        // order; the node's real place along the section is in sOffset.
        roadNodeListInsert(road, &lane->WidthNodes, i, &n, -1);
    }
}

// Does the insertion without checking the lane rules: side must be 0 or 1, param must not be null,
// and limits and roadside rules are the caller's to test, as RoadAddLaneWithId does. Returns the
// lane's id, or -1.
int roadLaneSectionAddLane(tRoad* road, tRoadLaneSection* ls, int index, int side,
                           const tRoadLaneParam* param, int wantedId)
{
    /* A lane's record is a block of the road's store: a read section's two default lanes go
     * again at once, and the next lanes take their blocks. */
    auto* lane = static_cast<tRoadLane*>(roadStoreGetZero(roadStoreOf(road), sizeof(tRoadLane)));
    if (lane == nullptr)
        return -1;
    const int id = roadObjAdd(road, ls->ObjId, OT_Lane, lane, wantedId);
    if (id < 0) {
        // The block was taken from the store by size, so it goes back with the same size.
        roadStorePut(roadStoreOf(road), lane, sizeof(tRoadLane));
        return -1;
    }
    /* A lane that finds no slot in its side leaves neither a registry entry nor a change. */
    const int n = ls->nLanes[side];
    // The result is held apart from ls->Lanes until it is known to be good, so a failed
    // reallocation leaves the section's old array and count in place.
    auto* grown = static_cast<tRoadLane**>(
        roadRealloc(ls->Lanes[side], n + 1, static_cast<int>(sizeof(tRoadLane*))));
    if (grown == nullptr) {
        roadObjDel(road, id);
        roadStorePut(roadStoreOf(road), lane, sizeof(tRoadLane));
        return -1;
    }
    ls->Lanes[side] = grown;
    // An index out of range means append.
    index = index < 0 || index > n ? n : index;
    // Shifts the outer lanes one slot out, with overlapping ranges, hence memmove. With n = 3 and
    // index = 1, the pointers in slots 1 and 2 move to 2 and 3 and the new lane takes slot 1.
    memmove(grown + index + 1, grown + index, static_cast<size_t>(n - index) * sizeof(void*));
    grown[index] = lane;
    ls->nLanes[side] = n + 1;
    renumber(ls, side);

    // The list must know its node kind and owning lane before roadLaneSetWidthNodes inserts into
    // it.
    lane->WidthNodes = tRoadNodeList{0, 0, NK_Node1D, id, nullptr};
    lane->ObjId = id;
    lane->LaneSectionId = ls->ObjId;
    lane->Side = side;
    // The block arrives zeroed, and 0 would count as a path id in the LanePathId >= 0 tests, so
    // "no path" has to be written explicitly.
    lane->LanePathId = -1;
    lane->Width[0] = param->Width[0];
    lane->Width[1] = param->Width[1];
    lane->WidthKind = param->WidthKind;
    lane->Type = param->Type;
    for (int k = 0; k < 3; k++)
        lane->Attr[k] = param->Attr[k];
    if (!editMode(road))
        roadLaneSetWidthNodes(road, param, lane);
    // A roadside lane gets no points, and while a road is being read none are added here for other
    // lanes either.
    if (!isRoadside(lane) && !reading(road))
        addARPs(road, lane);
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    // Reading stops here with the lane registered and marked; the path is made only outside
    // reading.
    if (reading(road))
        return id;
    if (roadObjCheck(road, "adding lane", id, OT_Lane) != 0)
        return -1;
    // Comes last, when the lane already has its slot, its widths and its points.
    roadLaneAddLanePath(road, id);
    return id;
}

// Makes its checks before anything is created, so a refusal leaves the section as it was. The
// result is the new lane's id or -1, except that a second roadside lane yields the id of the one
// already there.
int RoadAddLaneWithId(tRoad* road, int laneSectionId, int side, const tRoadLaneParam* param,
                      int posLaneId, int wantedId)
{
    if (roadObjCheck(road, "adding lane", laneSectionId, OT_LaneSection) != 0 ||
        roadCheckBusy(road) != 0 || param == nullptr)
        return -1;
    tRoadLaneSection* ls = sectionOf(road, laneSectionId);
    if (side != 0 && side != 1) {
        roadMsgAdd(road, -25, ROAD_MSG_ERR, "Adding lane failed (object %h) - invalid side '%d'",
                   laneSectionId, side);
        return -1;
    }
    if (ls->nLanes[side] >= ROAD_LANE_MAX) {
        roadMsgAdd(road, -25, ROAD_MSG_ERR,
                   "Adding lane failed (object %h) - max number of %d lanes reached",
                   laneSectionId, static_cast<int>(ROAD_LANE_MAX));
        return -1;
    }
    // All nodes are checked ahead of the insertion, so a bad third node doesn't leave a lane with
    // two. Zero is accepted for both width and s.
    for (int i = 0; param->Nodes != nullptr && i < param->nNodes; i++) {
        if (param->Nodes[i].Value < 0) {
            roadMsgAdd(road, -10, ROAD_MSG_ERR,
                       "Adding lane - negative width definition is not allowed");
            return -1;
        }
        if (param->Nodes[i].s < 0) {
            roadMsgAdd(road, -10, ROAD_MSG_ERR, "Adding lane - negative s definition is not allowed");
            return -1;
        }
    }
    const bool roadside = param->Type == ROAD_LANE_TYPE_ROADSIDE;
    if (const tRoadLane* out = outermost(ls, side); out != nullptr && isRoadside(out) && roadside) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Adding lane - lane of type 'roadside' already exists");
        // Only a warning: the caller gets a usable id, but the existing lane does not take over
        // anything from param.
        return out->ObjId;
    }
    int index = ls->nLanes[side];
    if (posLaneId != -1) {
        if (roadObjCheck(road, "adding lane", posLaneId, OT_Lane) != 0)
            return -1;
        // The new lane takes this lane's slot, and this lane moves one place outwards.
        index = laneOf(road, posLaneId)->Idx;
        if (roadside && index != ls->nLanes[side] - 1) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Adding lane - lane of type 'roadside' can only be added at the outer "
                       "border of the lane section");
            return -1;
        }
    }
    const int id = roadLaneSectionAddLane(road, ls, index, side, param, wantedId);
    if (id < 0) {
        roadMsgAdd(road, -25, ROAD_MSG_ERR, "Adding lane failed (object %h)", laneSectionId);
        return -1;
    }
    const tRoadLane* lane = laneOf(road, id);
    // Needs the path that roadLaneSectionAddLane has made; after a read there is none and nothing
    // is connected.
    if (lane->LanePathId >= 0)
        roadLaneAutoConPaths(road, lane->LanePathId, -1);
    if (const tRoadLink* link = roadLaneSectionGetLink(road, ls); link != nullptr)
        roadUpdMarkObj(road, link->ObjId);
    return id;
}

int RoadAddLane(tRoad* road, int laneSectionId, int side, const tRoadLaneParam* param,
                int posLaneId)
{
    return RoadAddLaneWithId(road, laneSectionId, side, param, posLaneId, -1);
}

int RoadAddRoadsideLane(tRoad* road, int laneSectionId, int side)
{
    if (roadObjCheck(road, "adding lane", laneSectionId, OT_LaneSection) == 0 &&
        (side == 0 || side == 1)) {
        if (const tRoadLane* out = outermost(sectionOf(road, laneSectionId), side);
            out != nullptr && isRoadside(out))
            return out->ObjId;
    }
    tRoadLaneParam p{};
    p.Width[0] = p.Width[1] = 1.0;
    p.Type = ROAD_LANE_TYPE_ROADSIDE;
    return RoadAddLaneWithId(road, laneSectionId, side, &p, -1, -1);
}

// Returns -7 for a bad lane or null out, -6 when the road is busy and -1 when the node array can't
// be allocated; in that last case the plain fields are already filled. out is reset first, so a
// Nodes pointer still in it from an earlier call is lost. On success the new array belongs to the
// caller. side may be null.
int RoadGetLane(tRoad* road, int laneId, tRoadLaneParam* out, int* side)
{
    if (roadObjCheck(road, "getting lane", laneId, OT_Lane) != 0 || out == nullptr)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -6;
    const tRoadLane* lane = laneOf(road, laneId);
    *out = tRoadLaneParam{};
    out->Width[0] = lane->Width[0];
    out->Width[1] = lane->Width[1];
    out->WidthKind = lane->WidthKind;
    out->Type = lane->Type;
    for (int k = 0; k < 3; k++)
        out->Attr[k] = lane->Attr[k];
    if (roadNodeListToParams(&lane->WidthNodes, &out->Nodes, &out->nNodes) != 0)
        return -1;
    if (side != nullptr)
        *side = lane->Side;
    return 0;
}

int RoadSetLane(tRoad* road, int laneId, const tRoadLaneParam* param)
{
    if (roadObjCheck(road, "setting lane", laneId, OT_Lane) != 0 || param == nullptr)
        return -7;
    tRoadLane* lane = laneOf(road, laneId);
    if (int rc = roadObjCheckReady(road, "setting lane", lane->LaneSectionId, OT_LaneSection);
        rc != 0)
        return rc;
    const tRoadLaneSection* ls = sectionOf(road, lane->LaneSectionId);
    // Only the outermost lane may have the roadside type, and once it has it, it keeps it. With
    // lanes 0, 1 and 2 on a side, lane 2 may become roadside, lane 1 may not; both refusals return
    // -25 before a field is written.
    const bool outer = outermost(ls, lane->Side) == lane;
    if (outer && isRoadside(lane) && param->Type != ROAD_LANE_TYPE_ROADSIDE) {
        roadMsgAdd(road, -25, ROAD_MSG_WARN, "Setting lane - type of outer lane can not be changed");
        return -25;
    }
    if (!outer && param->Type == ROAD_LANE_TYPE_ROADSIDE) {
        roadMsgAdd(road, -25, ROAD_MSG_ERR,
                   "Setting lane - type change to 'roadside' not allowed for this lane");
        return -25;
    }
    lane->Type = param->Type;
    for (int k = 0; k < 3; k++)
        lane->Attr[k] = param->Attr[k];
    lane->Width[0] = param->Width[0];
    lane->Width[1] = param->Width[1];
    lane->WidthKind = param->WidthKind;
    // The nodes are replaced as a whole, not merged: a param without nodes removes the lane's
    // existing ones.
    if (!editMode(road))
        roadLaneSetWidthNodes(road, param, lane);
    // The path is queued along with the lane, since its lane's widths or type may have changed.
    if (lane->LanePathId >= 0)
        roadUpdMarkObj(road, lane->LanePathId);
    roadUpdMarkObj(road, laneId);
    return 0;
}

void RoadDeleteLane(tRoad* road, int laneId)
{
    if (roadObjCheck(road, nullptr, laneId, OT_Lane) != 0)
        return;
    tRoadLane* lane = laneOf(road, laneId);
    if (roadObjCheck(road, nullptr, lane->LaneSectionId, OT_LaneSection) != 0)
        return;
    // Only single deletion is barred: roadLaneSectionDeleteLanes removes a roadside lane together
    // with the rest.
    if (isRoadside(lane)) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Deleting lane - roadside lane can not be deleted");
        return;
    }
    // The section is fetched before the deletion because the lane's record, which names it, is
    // gone afterwards; the update is then asked of the section, not of the lane.
    tRoadLaneSection* ls = sectionOf(road, lane->LaneSectionId);
    deleteLane(road, ls, lane);
    roadUpdMarkObj(road, ls->ObjId);
}

void roadLaneSectionDeleteLanes(tRoad* road, tRoadLaneSection* ls)
{
    /* While the whole road goes the lanes keep no paths, objects or order: each frees only its
     * material (roadLaneFree). */
    const bool whole = roadGoesWhole(road);
    for (int side = 0; side < 2; side++) {
        for (int i = 0; whole && i < ls->nLanes[side]; i++)
            roadLaneFree(road, ls->Lanes[side][i]);
        // Working from the outermost lane inwards leaves deleteLane nothing to shift. Each call
        // lowers the count, which ends the loop.
        while (!whole && ls->nLanes[side] > 0)
            deleteLane(road, ls, ls->Lanes[side][ls->nLanes[side] - 1]);
        free(ls->Lanes[side]);
        // Null pointer and zero count together form the empty side, from which the next added lane
        // can grow the array again.
        ls->Lanes[side] = nullptr;
        ls->nLanes[side] = 0;
    }
}

int RoadDeleteLaneSectionLanes(tRoad* road, int laneSectionId)
{
    if (roadObjCheck(road, "deleting all lanesection lanes", laneSectionId, OT_LaneSection) != 0)
        return -7;
    tRoadLaneSection* ls = sectionOf(road, laneSectionId);
    roadLaneSectionDeleteLanes(road, ls);
    // The border records were built from the lanes just removed, so they are cleared with them and
    // not left until the next update.
    roadNodeListClear(road, &ls->BorderRecs);
    if (const tRoadLink* link = roadLaneSectionGetLink(road, ls); link != nullptr)
        roadUpdMarkObj(road, link->ObjId);
    return 0;
}

// Copies the lanes of both sides from the inside out, so that they keep their order. The target
// may hold at most a lone roadside lane on each side. Returns 0 even when single lanes were
// refused.
int RoadCopyLaneSectionLanes(tRoad* road, int srcSectionId, int dstSectionId)
{
    if (roadObjCheck(road, "cpy lanesection lanes", srcSectionId, OT_LaneSection) != 0 ||
        roadObjCheck(road, "cpy lanesection lanes", dstSectionId, OT_LaneSection) != 0)
        return -7;
    const tRoadLaneSection* src = sectionOf(road, srcSectionId);
    tRoadLaneSection* dst = sectionOf(road, dstSectionId);
    const auto onlyRoadside = [dst](int side) {
        return dst->nLanes[side] == 0 ||
               (dst->nLanes[side] == 1 && isRoadside(dst->Lanes[side][0]));
    };
    if (!onlyRoadside(0) || !onlyRoadside(1))
        return roadMsgAdd(road, -1, ROAD_MSG_ERR,
                          "cpy lanesection %d lanes - delete lanes of %d first: %d %d",
                          srcSectionId, dstSectionId, dst->nLanes[1], dst->nLanes[0]);
    // The target's own roadside lanes go first; otherwise the source's roadside lane would be
    // answered with the existing one and its width and attributes would be lost.
    if (dst->nLanes[0] + dst->nLanes[1] > 0) {
        roadLaneSectionDeleteLanes(road, dst);
        roadNodeListClear(road, &dst->BorderRecs);
    }
    /* Lanes copied to a neighbour keep the width they have where they meet it. */
    for (int side = 0; side < 2; side++) {
        for (int i = 0; i < src->nLanes[side]; i++) {
            const tRoadLane* lane = src->Lanes[side][i];
            tRoadLaneParam p{};
            p.Width[0] = lane->Width[0];
            p.Width[1] = lane->Width[1];
            // Width[0] is the end towards the previous section, Width[1] the one towards the next.
            // A lane going from 3.0 to 3.5 becomes 3.0 throughout in the previous section, 3.5
            // throughout in the next, and keeps 3.0 to 3.5 in a section that is neither. Width
            // nodes are not copied, as p.Nodes stays null.
            if (dst == src->Prev)
                p.Width[1] = p.Width[0];
            else if (dst == src->Next)
                p.Width[0] = p.Width[1];
            p.WidthKind = lane->WidthKind;
            p.Type = lane->Type;
            for (int k = 0; k < 3; k++)
                p.Attr[k] = lane->Attr[k];
            RoadAddLaneWithId(road, dstSectionId, side, &p, -1, -1);   /* refusals skip a lane */
        }
    }
    if (const tRoadLink* link = roadLaneSectionGetLink(road, dst); link != nullptr)
        roadUpdMarkObj(road, link->ObjId);
    return 0;
}

// Adds one node to the existing ones and returns its id, or -1 on refusal, with the list untouched
// by the checks.
int RoadAddLaneWidth(tRoad* road, int laneId, const tRoadNodeParam* param, int refObj,
                     int wantedId)
{
    if (roadObjCheck(road, "adding width to lane", laneId, OT_Lane) != 0 || param == nullptr)
        return -1;
    tRoadLane* lane = laneOf(road, laneId);
    if (roadObjCheck(road, "adding lane width", lane->LaneSectionId, OT_LaneSection) != 0 ||
        roadCheckBusy(road) != 0)
        return -1;
    const tRoadLaneSection* ls = sectionOf(road, lane->LaneSectionId);
    // A section still waiting for its update has its link's sections pruned before s is compared
    // with its length.
    if (roadUpdIsPending(road, ls->ObjId))
        roadLinkPruneLaneSections(road, roadLaneSectionGetLink(road, ls));
    if (param->sRefKind > 1) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Adding lane width (object %h) - invalid longitudinal reference '%d'", laneId,
                   param->sRefKind);
        return -1;
    }
    // s is measured within the section, both ends included: at length 50.0, s = 50.0 is accepted
    // and 50.001 refused.
    if (param->s < -Eps || param->s > ls->Length + Eps) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Adding lane width (object %h) -  s=%f not in lane section range [%g %g]",
                   laneId, param->s, 0.0, ls->Length);
        return -1;
    }
    // Leaves room for rounding: -1e-8 passes, -2e-8 is refused. Widths handed over with a new lane
    // get no such margin.
    if (param->Value < -1.1e-8) {
        if (param->Interp == NI_Poly)
            roadMsgAdd(road, -10, ROAD_MSG_ERR,
                       "Adding lane width (object %h) - negative width (%f %f %f %f) is not allowed",
                       laneId, param->Value, param->Slope, param->c, param->d);
        else
            roadMsgAdd(road, -10, ROAD_MSG_ERR,
                       "Adding lane width (object %h) - negative width (%g %g) is not allowed",
                       laneId, param->Value,
                       std::fabs(param->Slope - ROAD_NODE_UNSET) <= Eps ? 0.0 : param->Slope);
        return -1;
    }
    tRoadNode1D n = roadNodeFromParam(*param, refObj);
    // For these two kinds b takes the slope exactly as given, even an unset one, in place of the
    // 0.0 from roadNodeFromParam.
    if (param->Interp == NI_Cubic || param->Interp == NI_Linear)
        n.b = param->Slope;
    const tRoadNodeList& list = lane->WidthNodes;
    // The key lies beyond the last node whatever param->s is: with the last node at 20.0 and s =
    // 5.0 it is 21.0. The requested place is kept in sOffset.
    const double key = list.Count == 0 ? param->s : list.Items[list.Count - 1]->s + 1.0;
    const int idx = roadNodeListInsert(road, &lane->WidthNodes, key, &n, wantedId);
    if (idx < 0)
        return -1;
    // The insertion returns a slot in the list, not an id, so the id is read from the node itself.
    const int id = lane->WidthNodes.Items[idx]->Id;
    roadUpdMarkObj(road, id);
    return id;
}

// Only the sign of direction counts: positive goes outwards, negative inwards. The search stays on
// the lane's side, so going inwards from Idx 0 gives -1 and not the innermost lane opposite.
// Direction 0 also gives -1.
int RoadGetLaneSibling(tRoad* road, int laneId, int direction)
{
    if (roadObjCheck(road, "getting lane sibling", laneId, OT_Lane) != 0 ||
        roadCheckBusy(road) != 0)
        return -1;
    const tRoadLane* lane = laneOf(road, laneId);
    const tRoadLaneSection* ls = roadLaneGetSection(road, lane);
    if (ls == nullptr || direction == 0)
        return -1;
    const int i = lane->Idx + (direction > 0 ? 1 : -1);
    if (i < 0 || i >= ls->nLanes[lane->Side])
        return -1;
    return ls->Lanes[lane->Side][i]->ObjId;
}

// A roadside lane is included in the count. Negative results are errors, so test for them before
// using the value as a loop bound.
int RoadGetLaneCount(tRoad* road, int laneSectionId, int side)
{
    if (int rc = roadObjCheckReady(road, "getting lane count", laneSectionId, OT_LaneSection);
        rc != 0)
        return rc;
    if (side != 0 && side != 1)
        return -1;
    return sectionOf(road, laneSectionId)->nLanes[side];
}

namespace {

/* The lane's section for the start and length queries: -1 bad lane, -7 bad section, -6 busy. */
int laneSectionFor(tRoad* road, int laneId, const char* laneOp, const char* sectionOp,
                   const tRoadLaneSection** ls)
{
    if (roadObjCheck(road, laneOp, laneId, OT_Lane) != 0)
        return -1;
    // The section's own code is passed on unchanged; ls is written only when the result is 0.
    if (int rc = roadObjCheckReady(road, sectionOp, laneOf(road, laneId)->LaneSectionId, OT_LaneSection);
        rc != 0)
        return rc;
    *ls = sectionOf(road, laneOf(road, laneId)->LaneSectionId);
    return 0;
}

} // namespace

// An error code comes back as a negative double, for instance -7.0, in place of the position, so
// callers must test the sign first.
double RoadGetLaneStart(tRoad* road, int laneId)
{
    const tRoadLaneSection* ls = nullptr;
    const int rc = laneSectionFor(road, laneId, "get lane start", "getting lanesection start", &ls);
    return rc != 0 ? rc : ls->s0;
}

// A lane runs the full length of its section, so the section's length is the answer; errors are
// returned as in RoadGetLaneStart.
double RoadGetLaneLength(tRoad* road, int laneId)
{
    const tRoadLaneSection* ls = nullptr;
    const int rc =
        laneSectionFor(road, laneId, "get lane length", "getting lanesection length", &ls);
    return rc != 0 ? rc : ls->Length;
}
