/*
 * Lateral offsets of the road library's interface: one per link (link s) or lane section
 * (local s). Adding replaces an existing offset; node references counted from the start or the
 * end of another object (2, 3) are not meaningful here and are turned into 0 and 1.
 */
#include "road/geometry/roadLane.h"

#include "road/geometry/roadJunction.h"

#include "road/core/roadNodeList.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>

namespace {

// True when, of bits 0, 1, 16 and 18, bit 1 alone is set; other bits are ignored. Flags 0x2 and
// 0x6 pass, 0x3 and 0x10002 do not.
bool editMode(const tRoad* road)
{
    return (road->StateFlags & 0x50003u) == 2u;
}

/* The parent's offset slot, NULL for a parent that is neither a link nor a lane section. */
tRoadLateralOffset** offsetSlotOf(tRoad* road, int parentId)
{
    const tRoadObj* e = roadObjEntry(road, parentId);
    if (e == nullptr || e->Record == nullptr)
        return nullptr;
    // The result is the address of the field inside the parent's record, so a caller can both read
    // the offset and put another in its place. An empty slot is a non-null result that points to
    // NULL, so callers test both levels.
    if (e->Type == OT_Link)
        return &static_cast<tRoadLink*>(e->Record)->LatOffset;
    if (e->Type == OT_LaneSection)
        return &static_cast<tRoadLaneSection*>(e->Record)->LatOffset;
    return nullptr;
}

// Reaches the slot through the offset's parent object; the pointer found there need not be this
// offset, which is why deletion compares ids.
tRoadLateralOffset** slotOfOffset(tRoad* road, int offsetId)
{
    const tRoadObj* e = roadObjEntry(road, offsetId);
    if (e == nullptr || e->Parent == nullptr)
        return nullptr;
    return offsetSlotOf(road, e->Parent->Id);
}

/* The link to re-run when an offset changes: the parent link or the section's link. */
int linkIdOfParent(tRoad* road, int parentId)
{
    const tRoadObj* e = roadObjEntry(road, parentId);
    if (e == nullptr)
        return -1;
    if (e->Type == OT_Link)
        return parentId;
    if (e->Type == OT_LaneSection) {
        const tRoadLink* link =
            roadLaneSectionGetLink(road, static_cast<tRoadLaneSection*>(e->Record));
        return link != nullptr ? link->ObjId : -1;
    }
    return -1;
}

// Uses the array index as the insertion key, so the keys 0, 1, 2 rise in the caller's order
// whatever the nodes' own s. A null param or null node array inserts nothing.
void insertNodes(tRoad* road, tRoadLateralOffset* off, const tRoadLateralOffsetParam* param)
{
    for (int i = 0; param != nullptr && param->Nodes != nullptr && i < param->nNodes; i++) {
        const tRoadNode1D n = roadNodeFromParam(param->Nodes[i], -1);
        roadNodeListInsert(road, &off->Nodes, i, &n, -1);
    }
}

} // namespace

int RoadAddLateralOffsetWithId(tRoad* road, int parentId, tRoadLateralOffsetParam* param,
                               int wantedId)
{
    // Type -1 is passed because two parent types are possible; offsetSlotOf sorts out the others
    // below.
    if (roadObjCheck(road, "adding lateral offset", parentId, -1) != 0 ||
        roadCheckBusy(road) != 0)
        return -1;
    tRoadLateralOffset** slot = offsetSlotOf(road, parentId);
    if (slot == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Adding lateral offset - invalid parent object type");
        return -1;
    }
    if (*slot != nullptr)
        RoadDeleteLateralOffset(road, (*slot)->ObjId);
    auto* off = static_cast<tRoadLateralOffset*>(roadCalloc(1, sizeof(tRoadLateralOffset)));
    if (off == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding lateral offset - memory allocation failed");
        return -1;
    }
    // The record has no other owner until this succeeds, so the failure branch frees it directly.
    const int id = roadObjAdd(road, parentId, OT_LatOffset, off, wantedId);
    if (id < 0) {
        free(off);
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding lateral offset - failed to add object");
        return -1;
    }
    off->ObjId = id;
    // The list starts empty and carries the offset's object id, so it can be set up once
    // roadObjAdd has given that id, and must be before nodes go in.
    off->Nodes = tRoadNodeList{0, 0, NK_Node1D, id, nullptr};
    *slot = off;
    for (int i = 0; param != nullptr && param->Nodes != nullptr && i < param->nNodes; i++) {
        // A reference into the caller's array: the correction (2 to 0, 3 to 1) is visible to the
        // caller afterwards, and insertNodes below reads the corrected values.
        int& ref = param->Nodes[i].sRefKind;
        if (ref == 2 || ref == 3) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Adding lateral offset - invalid longitudinal reference for node[%d]: "
                       "'%d' changed to '%d'",
                       i, ref, ref - 2);
            ref -= 2;
        }
    }
    insertNodes(road, off, param);
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    return id;
}

int RoadAddLateralOffset(tRoad* road, int parentId, tRoadLateralOffsetParam* param)
{
    return RoadAddLateralOffsetWithId(road, parentId, param, -1);
}

int RoadAddLateralOffsetNode(tRoad* road, int offsetId, const tRoadNodeParam* param, int refObj,
                             int wantedId)
{
    if (roadObjCheck(road, "adding lateral offset node", offsetId, OT_LatOffset) != 0 ||
        param == nullptr)
        return -1;
    tRoadLateralOffset** slot = slotOfOffset(road, offsetId);
    if (slot == nullptr || *slot == nullptr)
        return -1;
    /* The caller's record is const here (the node API shares it); the corrected reference is
     * stored and reported. */
    int ref = param->sRefKind;
    if (ref == 2 || ref == 3) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Adding lateral offset node - invalid longitudinal reference '%d' changed to "
                   "'%d'",
                   ref, ref - 2);
        ref -= 2;
    }
    tRoadNode1D n{};
    n.Head.Id = -1;
    n.sRefKind = ref;
    n.sOffset = param->s;
    n.Value = param->Value;
    n.Slope = param->Slope;
    // The cubic's constant and linear terms repeat Value and Slope, so at the node itself, where
    // the distance is 0, the polynomial gives exactly these two.
    n.a = param->Value;
    n.b = param->Slope;
    n.c = param->c;
    n.d = param->d;
    n.Interp = param->Interp;
    n.RefObj = refObj;
    tRoadNodeList& list = (*slot)->Nodes;
    double key = 0.0;
    // The key lies one past the last node's s, so the new node goes to the end: a last s of 40
    // gives 41. An empty list uses 0. The caller's position is kept in sOffset and plays no part
    // here.
    if (list.Count > 0)
        key = static_cast<const tRoadNodeHead*>(roadNodeListGet(&list, list.Count - 1))->s + 1.0;
    const int idx = roadNodeListInsert(road, &list, key, &n, wantedId);
    if (idx < 0)
        return -1;
    // Insertion returns an index, while callers and the update marking need the node's object id,
    // so it is read back from the stored node.
    const auto* stored = static_cast<const tRoadNodeHead*>(roadNodeListGet(&list, idx));
    if (stored == nullptr || stored->Id < 0)
        return -1;
    roadUpdMarkObj(road, stored->Id);
    return stored->Id;
}

int RoadGetLateralOffset(tRoad* road, int offsetId, tRoadLateralOffsetParam* out)
{
    // Failures are told apart by code: -7 for a wrong object, -1 for a null argument, -6 for a
    // busy road. RoadSetLateralOffset uses the same ones.
    if (roadObjCheck(road, "getting lateral offset", offsetId, OT_LatOffset) != 0)
        return -7;
    if (out == nullptr)
        return -1;
    if (roadCheckBusy(road) != 0)
        return -6;
    const auto* off = static_cast<const tRoadLateralOffset*>(roadObjEntry(road, offsetId)->Record);
    return roadNodeListToParams(&off->Nodes, &out->Nodes, &out->nNodes);
}

int RoadSetLateralOffset(tRoad* road, int offsetId, const tRoadLateralOffsetParam* param)
{
    if (roadObjCheck(road, "setting lateral offset", offsetId, OT_LatOffset) != 0)
        return -7;
    if (param == nullptr)
        return -1;
    tRoadLateralOffset** slot = slotOfOffset(road, offsetId);
    if (slot == nullptr || *slot == nullptr)
        return -1;
    if (roadCheckBusy(road) != 0)
        return -6;
    tRoadLateralOffset* off = *slot;
    // In the state editMode recognises, the nodes stay as they are, yet the offset is still marked
    // and 0 returned.
    if (!editMode(road)) {
        // The range includes its last index, so three nodes give 0 to 2, and an empty list must be
        // skipped. Old nodes go first because insertNodes starts its keys at 0 again. A param
        // without nodes leaves an empty offset in place.
        if (off->Nodes.Count > 0)
            roadNodeListDelRange(road, &off->Nodes, 0, off->Nodes.Count - 1);
        insertNodes(road, off, param);
    }
    roadUpdMarkObj(road, offsetId);
    return 0;
}

void RoadDeleteLateralOffset(tRoad* road, int offsetId)
{
    if (roadObjCheck(road, "deleting lateral offset", offsetId, OT_LatOffset) != 0)
        return;
    const tRoadObj* e = roadObjEntry(road, offsetId);
    // Parent and link are looked up before the free, while the offset's object entry can still be
    // read.
    const int parentId = e->Parent != nullptr ? e->Parent->Id : -1;
    tRoadLateralOffset** slot = offsetSlotOf(road, parentId);
    const int linkId = linkIdOfParent(road, parentId);
    // The link is marked because the offset itself will be gone; for a lane section's offset this
    // is the link that holds the section.
    if (linkId >= 0)
        roadUpdMarkObj(road, linkId);
    if (slot != nullptr && *slot != nullptr && (*slot)->ObjId == offsetId) {
        roadLatOffsetFree(road, slot);
        return;
    }
    /* An offset its parent does not point to: still freed with its nodes. */
    auto* off = static_cast<tRoadLateralOffset*>(e->Record);
    // A local pointer is passed here, so the parent's slot, which may hold another offset, is left
    // alone.
    roadLatOffsetFree(road, &off);
}

int RoadGetLateralOffsetObjId(tRoad* road, int parentId)
{
    // The result -1 covers a bad object, a parent of another type and a parent without an offset
    // alike.
    if (roadObjCheck(road, "getting lateral offset object id", parentId, -1) != 0)
        return -1;
    tRoadLateralOffset** slot = offsetSlotOf(road, parentId);
    return slot != nullptr && *slot != nullptr ? (*slot)->ObjId : -1;
}

namespace {

/* True when the offset holds nothing but the two end nodes the link update makes. */
bool onlyUpdateEndNodes(const tRoadLateralOffset* off)
{
    const tRoadNodeList& l = off->Nodes;
    if (l.Count == 0)
        return true;
    if (l.Count != 2)
        return false;
    // One node with another RefObj is enough to count the offset as given by hand.
    for (int i = 0; i < 2; i++)
        if (static_cast<const tRoadNode1D*>(roadNodeListGet(&l, i))->RefObj != ROAD_NODE_AUTO_REF)
            return false;
    return true;
}

bool hasNodes(const tRoadLateralOffset* off)
{
    return off != nullptr && off->Nodes.Count > 0;
}

} // namespace

void roadLinkAutoLateralOffset(tRoad* road, tRoadLink* link)
{
    if (road == nullptr || link == nullptr)
        return;
    const bool noAuto = (road->Settings & 1) != 0;
    const bool hasSections = link->FirstLaneSection != nullptr;
    // Taken before the flags are cleared, since the last step must still know how this run began.
    const bool reevaluate = link->End[0].ArmOrtho != 0 || link->End[1].ArmOrtho != 0;
    if (reevaluate) {
        link->End[0].ArmOrtho = link->End[1].ArmOrtho = 0;
        // With flags set on entry, a link that already has an offset, or has no line segments,
        // leaves with both flags at 0 and is marked again if it has sections. With flags clear,
        // the same conditions return without a mark.
        if (link->LatOffset != nullptr || link->RefLine.nSegs <= 0 || !hasSections) {
            if (hasSections)
                roadUpdMarkObj(road, link->ObjId);
            return;
        }
        if (noAuto) {
            roadUpdMarkObj(road, link->ObjId);
            return;
        }
    } else if (link->LatOffset != nullptr || link->RefLine.nSegs <= 0 || !hasSections || noAuto) {
        return;
    }
    // A null param makes an empty offset. The add can fail, for instance on a busy road, and on
    // success fills the link's slot, which is therefore read again.
    if (RoadAddLateralOffset(road, link->ObjId, nullptr) < 0 || link->LatOffset == nullptr)
        return;
    /* Offsets given by hand, on the link or on the section that decides, win. */
    const tRoadLaneSection* decides = link->LastLaneSection->LatOffset != nullptr
                                          ? link->LastLaneSection
                                          : link->FirstLaneSection;
    // The last section decides as soon as it has an offset, even an empty one. Otherwise the first
    // does, and its offset may be NULL, which hasNodes takes as no nodes.
    if (!onlyUpdateEndNodes(link->LatOffset) || hasNodes(decides->LatOffset))
        return;
    for (tRoadLinkEnd& end : link->End)
        end.ArmOrtho = roadJunctionGet(road, end.Junc) != nullptr &&
                               roadJunctionIsBranchArm(road, end.Junc, link->LinkId) != 0
                           ? 1
                           : 0;
    // New flags mark the link when the run began with both clear; a re-evaluation sets them
    // without this further mark.
    if (!reevaluate && (link->End[0].ArmOrtho != 0 || link->End[1].ArmOrtho != 0))
        roadUpdMarkObj(road, link->ObjId);
}
