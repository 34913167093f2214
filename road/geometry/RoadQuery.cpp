/*
 * RoadQuery.cpp: questions clients ask about objects by id: numbers and ids of links and
 * junctions, lists of ids (children of an object, lanes, segments, nodes, routes of a link),
 * ranges, directions, positions and summaries. Nothing here changes the road.
 *
 * Routes of both models share the object type; which model a route belongs to is told by the
 * route table that holds its record.
 */
#include "road/geometry/roadQuery.h"

#include "road/core/roadObjOps.h"
#include "road/core/roadRefConv.h"
#include "road/core/roadSensObj.h"
#include "road/eval/roadLegacyRoute.h"
#include "road/eval/roadMarker.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadRoute.h"
#include "road/files/roadBgImage.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadTrack.h"
#include "road/geometry/roadZProfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

/* The entry of a live id, or NULL; reports nothing. */
tRoadObj* entryOf(const tRoad* road, int id)
{
    // The bounds come first because the id is used to look up the entry; 0 and MaxUsedObjId both
    // count as possible ids. An entry that comes back has a Record, so callers cast and read
    // e->Record without testing it again.
    if (road == nullptr || id < 0 || id > road->MaxUsedObjId)
        return nullptr;
    tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Record != nullptr ? e : nullptr;
}

template <class T>
T* recordOf(const tRoad* road, int id, int type)
{
    tRoadObj* e = entryOf(road, id);
    return e != nullptr && e->Type == type ? static_cast<T*>(e->Record) : nullptr;
}

/* The route record of an entry, found in the table of its model; NULL for anything else. */
const tRoadRoute* currentRoute(const tRoad* road, const tRoadObj* e)
{
    if (e->Type != OT_Route || road->Routes.Slots == nullptr)
        return nullptr;
    // The slots are compared with the record by address and the record itself is not read. That
    // matters because OT_Route alone does not tell which of the two structures the Record points
    // to, so a cast before this search could read the wrong layout.
    for (int i = 0; i < road->Routes.nSlots; i++)
        if (road->Routes.Slots[i] == e->Record)
            return road->Routes.Slots[i];
    return nullptr;
}

// The counterpart of currentRoute for the older table, with the same search by address.
// RoadGetObjectNo and RoadGetObjectRange call it after currentRoute has returned NULL.
const tRoadOldRoute* olderRoute(const tRoad* road, const tRoadObj* e)
{
    if (e->Type != OT_Route || road->OldRoutes.Slots == nullptr)
        return nullptr;
    for (int i = 0; i < road->OldRoutes.nSlots; i++)
        if (road->OldRoutes.Slots[i] == e->Record)
            return road->OldRoutes.Slots[i];
    return nullptr;
}

/* The driving path a position or child query follows: a route's (current model), or the
 * driving path itself. */
const tRoadDrvPath* drvPathOf(const tRoad* road, const tRoadObj* e)
{
    if (e->Type == OT_DrvPath)
        return static_cast<const tRoadDrvPath*>(e->Record);
    // A route of the older model is not found here and gives NULL, as does a current route without
    // a driving path; RoadGetObjectPos answers both with -1.
    const tRoadRoute* route = currentRoute(road, e);
    return route != nullptr ? route->DrvPath : nullptr;
}

// These types have an s of their own that roadPathSToRefLineS can turn into an s on a reference
// line. Routes and driving paths are not among them: RoadGetObjectDirVec first reduces a route to
// the path of one element.
bool isPath(int type)
{
    return type == OT_LanePath || type == OT_UserPath || type == OT_ConPath;
}

/* The count, with a new array in *out (NULL when empty). -4 without memory. */
int handOut(const std::vector<int>& ids, int** out)
{
    *out = nullptr;
    // No ids is a success with count 0 and a NULL array, so a caller must look at the count, not
    // at the pointer, to tell an empty answer from a failure.
    if (ids.empty())
        return 0;
    // The array comes from malloc and passes to the caller, so it has to be released with free,
    // not with delete[]. *out is set after the copy, so without memory it stays NULL.
    auto* a = static_cast<int*>(std::malloc(ids.size() * sizeof(int)));
    if (a == nullptr)
        return -4;
    std::memcpy(a, ids.data(), ids.size() * sizeof(int));
    *out = a;
    return int(ids.size());
}

// Works only while the profile types are numbered without a gap from OT_ElevProfile to
// OT_CamberProfile. RoadGetZProfileObjId leans on the same order when it turns a type into a table
// index.
bool isProfile(int type) { return type >= OT_ElevProfile && type <= OT_CamberProfile; }

/* Records that begin with their placement (bumps, markers and scene objects on a line). */
bool isPlaced(int type)
{
    // The four ranges depend on the order of the type numbers. A type added inside one of them is
    // cast to tRoadObjPlace by RoadGetObjectRange and RoadGetObjectPos, so its record must then
    // begin with that structure.
    return (type >= OT_BumpBeam && type <= OT_BumpWave) ||
           (type >= OT_MarkerDrvSpeed && type <= OT_MarkerUser) ||
           (type >= OT_Mount && type <= OT_Tunnel) || (type >= OT_TreeStrip && type <= OT_RoadSurface);
}

/* The link a profile, lane section, lane or lateral offset belongs to (its first link
 * ancestor), or NULL. */
tRoadLink* ownerLink(const tRoadObj* e)
{
    // The walk starts at the object itself, so a link is its own owner.
    for (const tRoadObj* p = e; p != nullptr; p = p->Parent)
        if (p->Type == OT_Link)
            return static_cast<tRoadLink*>(p->Record);
    return nullptr;
}

/* The reference line an object sits on: its own, its link's, or its first such ancestor's. */
const tRoadRefLine* refLineOf(const tRoadObj* e)
{
    // A NULL argument skips the loop and gives NULL. Callers rely on this when they pass e->Parent
    // or the result of entryOf without a test.
    for (const tRoadObj* p = e; p != nullptr; p = p->Parent) {
        // An ancestor without a record ends the search, even if a line or link sits higher up.
        if (p->Record == nullptr)
            return nullptr;
        if (p->Type == OT_RefLine)
            return static_cast<const tRoadRefLine*>(p->Record);
        // The line is a member of the link, not an object allocated on its own, so the pointer is
        // valid only as long as the link is.
        if (p->Type == OT_Link)
            return &static_cast<const tRoadLink*>(p->Record)->RefLine;
    }
    return nullptr;
}

/* The node list of an object that carries 1D nodes, or NULL. */
const tRoadNodeList* node1DList(const tRoadObj* e)
{
    // NULL is accepted because RoadGetObjectNo passes the parent of a node, which may be missing.
    if (e == nullptr || e->Record == nullptr)
        return nullptr;
    if (isProfile(e->Type))
        return &static_cast<const tRoadZProfile*>(e->Record)->Nodes;
    if (e->Type == OT_Lane)
        return &static_cast<const tRoadLane*>(e->Record)->WidthNodes;
    if (e->Type == OT_LatOffset)
        return &static_cast<const tRoadLateralOffset*>(e->Record)->Nodes;
    return nullptr;
}

/* Node ids of a list; automatic nodes (reference object -2) skipped where asked. */
void addNodeIds(const tRoadNodeList* list, bool skipAuto, std::vector<int>& ids)
{
    if (list == nullptr || list->Items == nullptr)
        return;
    for (int i = 0; i < list->Count; i++) {
        const tRoadNodeHead* h = list->Items[i];
        // Empty places and nodes without an object id are left out, so the number of ids can be
        // smaller than list->Count.
        if (h == nullptr || h->Id < 0)
            continue;
        // The list kind is tested before the cast, since only nodes of kind NK_Node1D can be read
        // as tRoadNode1D. The cast also needs the head to be the first member of the node.
        if (skipAuto && list->Kind == NK_Node1D &&
            reinterpret_cast<const tRoadNode1D*>(h)->RefObj == -2)
            continue;
        ids.push_back(h->Id);
    }
}

/* The objects on a reference line attached to object `id`, list by list. */
void addAttached(tRoad* road, const tRoadRefLine* rl, int id, std::vector<int>& ids)
{
    // A missing line or missing lists add nothing, so callers may pass NULL when an object has no
    // link.
    if (rl == nullptr || rl->ObjLists == nullptr)
        return;
    for (int k = 0; k < OLK_N; k++) {
        const tRoadObjList& list = rl->ObjLists->Lists[k];
        for (int i = 0; i < list.Count; i++) {
            const tRoadObjPlace* el = list.Items[i];
            // The lists hold the objects of the whole line, whatever they are attached to. Asking
            // roadObjListAttachId for each one makes a sign on a mount a child of that mount and
            // not of the link too.
            if (el != nullptr && el->ObjId >= 0 && roadObjListAttachId(road, k, el) == id)
                ids.push_back(el->ObjId);
        }
    }
}

/* The paths of a slot table in slot order. */
void addPaths(tRoadPath* const* slots, int nSlots, std::vector<int>& ids)
{
    // The slot table may be NULL and may have gaps; the test for NULL is part of the loop
    // condition, so slots is not indexed in that case.
    for (int i = 0; slots != nullptr && i < nSlots; i++)
        if (slots[i] != nullptr)
            ids.push_back(slots[i]->ObjId);
}

// The ids come out in a fixed order: connection paths, user paths, the reference line, lane
// sections along the link, profiles, attached objects, and the lateral offset last.
void linkChildren(tRoad* road, const tRoadObj* e, std::vector<int>& ids)
{
    const auto* link = static_cast<const tRoadLink*>(e->Record);
    addPaths(link->ConPaths, link->nConPathSlots, ids);
    addPaths(link->UserPaths, link->nUserPathSlots, ids);
    ids.push_back(link->RefLine.ObjId);
    for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next)
        ids.push_back(ls->ObjId);
    // A profile that exists but has no nodes is not reported as a child, although profileObjId
    // still returns its id.
    for (const tRoadZProfile* p : link->ZProfile)
        if (p != nullptr && p->ObjId >= 0 && p->Nodes.Count > 0)
            ids.push_back(p->ObjId);
    // The link's own id is passed, not that of its line. Objects attached to a lane section or a
    // lane of this link sit in the same lists and are picked up when those are asked.
    addAttached(road, &link->RefLine, e->Id, ids);
    if (link->LatOffset != nullptr)
        ids.push_back(link->LatOffset->ObjId);
}

// Appends direct children only and does not descend into them. The entry must have a record of its
// type, which the caller ensures with roadObjCheck; types without a case add nothing.
void collectChildren(tRoad* road, const tRoadObj* e, std::vector<int>& ids)
{
    switch (e->Type) {
    case OT_Junction: {
        const auto* j = static_cast<const tRoadJunction*>(e->Record);
        // Connection paths of a junction are kept as object ids, with a negative value for a free
        // slot, whereas a link keeps pointers to them.
        for (int i = 0; j->ConPaths != nullptr && i < j->nConPathSlots; i++)
            if (j->ConPaths[i] >= 0)
                ids.push_back(j->ConPaths[i]);
        for (int i = 0; i < j->nArmSlots; i++)
            if (j->Arms != nullptr && j->Arms[i] != nullptr)
                ids.push_back(j->Arms[i]->ObjId);
        // A line that another object depends on is left out, so only lines standing on their own
        // count as children of the junction. RoadGetRefLineObjIds lists them without this test.
        for (int i = 0; i < j->nRefLineSlots; i++) {
            const tRoadRefLine* rl = j->RefLines != nullptr ? j->RefLines[i] : nullptr;
            const tRoadObj* re = rl != nullptr ? entryOf(road, rl->ObjId) : nullptr;
            if (re != nullptr && roadObjDependants(re).n == 0)
                ids.push_back(rl->ObjId);
        }
        break;
    }
    case OT_Link:
        linkChildren(road, e, ids);
        break;
    case OT_RefLine: {
        const auto* rl = static_cast<const tRoadRefLine*>(e->Record);
        for (const tRoadSegment* seg = rl->FirstSeg; seg != nullptr; seg = seg->Next)
            ids.push_back(seg->ObjId);
        addAttached(road, rl, e->Id, ids);
        break;
    }
    case OT_Segment: {
        const auto* seg = static_cast<const tRoadSegment*>(e->Record);
        // Only point-list segments have nodes as children; for another kind the Points list is not
        // looked at.
        if (seg->Kind == ST_PointList)
            addNodeIds(&seg->Points, false, ids);
        break;
    }
    case OT_ElevProfile:
    case OT_SlopeProfile:
    case OT_CamberProfile:
        addNodeIds(node1DList(e), false, ids);
        break;
    case OT_LaneSection: {
        const auto* ls = static_cast<const tRoadLaneSection*>(e->Record);
        // Lanes of side 0 come first, then those of side 1, each in index order with empty places
        // skipped.
        for (int side = 0; side < 2; side++)
            for (int i = 0; i < ls->nLanes[side]; i++)
                if (const tRoadLane* lane = ls->Lanes[side][i])
                    ids.push_back(lane->ObjId);
        // Objects attached to the section are stored in the lists of the link's reference line, so
        // the link has to be found first and its lists filtered by the section's id.
        const tRoadLink* link = ownerLink(e);
        addAttached(road, link != nullptr ? &link->RefLine : nullptr, e->Id, ids);
        if (ls->LatOffset != nullptr)
            ids.push_back(ls->LatOffset->ObjId);
        break;
    }
    case OT_Lane: {
        const auto* lane = static_cast<const tRoadLane*>(e->Record);
        // Automatic nodes are skipped here as in RoadGetNodeObjIds, so both give the same nodes
        // for a lane.
        addNodeIds(&lane->WidthNodes, true, ids);
        if (lane->LanePathId >= 0)
            ids.push_back(lane->LanePathId);
        const tRoadLink* link = ownerLink(e);
        addAttached(road, link != nullptr ? &link->RefLine : nullptr, e->Id, ids);
        break;
    }
    case OT_LatOffset:
        addNodeIds(node1DList(e), true, ids);
        break;
    case OT_Mount:
        // A mount has no list of what it carries. Its items are found in the lists of the line it
        // stands on, by their attach id; without a parent refLineOf gives NULL and nothing is
        // added.
        addAttached(road, refLineOf(e->Parent), e->Id, ids);
        break;
    // Lights are listed before stop markers. Each table may be NULL or have empty slots.
    case OT_Control: {
        const auto* c = static_cast<const tRoadTrfLightCtrl*>(e->Record);
        for (int i = 0; c->Lights != nullptr && i < c->nLightSlots; i++)
            if (c->Lights[i] != nullptr)
                ids.push_back(c->Lights[i]->I.Place.ObjId);
        for (int i = 0; c->StopMarkers != nullptr && i < c->nStopMarkerSlots; i++)
            if (c->StopMarkers[i] != nullptr)
                ids.push_back(c->StopMarkers[i]->Place.ObjId);
        break;
    }
    case OT_Route: {
        /* A route of the older model keeps links, not paths: no children. */
        const tRoadRoute* route = currentRoute(road, e);
        const tRoadDrvPath* dp = route != nullptr ? route->DrvPath : nullptr;
        // One id is added per element with no check for duplicates, so a path the route drives
        // twice appears twice, in driving order.
        for (int i = 0; dp != nullptr && dp->Elems != nullptr && i < dp->nElems; i++)
            if (dp->Elems[i].Path != nullptr)
                ids.push_back(dp->Elems[i].Path->ObjId);
        break;
    }
    case OT_UserPath:
        addNodeIds(&static_cast<const tRoadUserPath*>(e->Record)->Nodes, false, ids);
        break;
    case OT_ConPath: {
        /* On a junction the path owns the reference line of its curve. */
        const auto* cp = static_cast<const tRoadConPath*>(e->Record);
        if (!roadConPathOnLink(cp) && cp->OwnCurve != nullptr)
            ids.push_back(cp->OwnCurve->ObjId);
        break;
    }
    default:
        break;
    }
}

/* The extent of an object on its reference line (a profile: its link's); -1 without one. */
int geomOf(const tRoad* road, const tRoadObj* e, tRoadRefGeom* g)
{
    *g = {};
    // A profile takes the extent of its link, so the geometry is asked of the parent. A profile
    // whose parent is not a link fails with -1.
    if (isProfile(e->Type))
        return e->Parent != nullptr && e->Parent->Type == OT_Link
                   ? roadObjOpGeom(road, e->Parent, g)
                   : -1;
    return roadObjOpGeom(road, e, g);
}

/* Lateral offsets of a link and of a lane section place differently. */
const tRoadLaneSection* latOffsetSection(const tRoadObj* e)
{
    // NULL means that the offset does not belong to a lane section; RoadGetObjectPos then measures
    // along the whole link instead of along a section.
    return e->Parent != nullptr && e->Parent->Type == OT_LaneSection
               ? static_cast<const tRoadLaneSection*>(e->Parent->Record)
               : nullptr;
}

/* x, y of a point-list point: relative points are turned by the segment's start heading and
 * moved to its start. */
int node2DPos(const tRoadObj* e, double out[2])
{
    const auto* nd = static_cast<const tRoadNode2D*>(e->Record);
    const tRoadObj* pe = e->Parent;
    if (pe == nullptr || pe->Type != OT_Segment || pe->Record == nullptr) {
        out[0] = nd->x;
        out[1] = nd->y;
        return 0;
    }
    const auto* seg = static_cast<const tRoadSegment*>(pe->Record);
    if (seg->P[2] != 0) {   /* absolute points */
        out[0] = nd->x;
        out[1] = nd->y;
        return 0;
    }
    // StartRot holds the sine first, then the cosine. For relative points roadRefLineUpdPointList
    // stores (0, 1), so after that update the turn changes nothing and only the shift acts: with a
    // start at (100, 50), a node at (10, 5) comes out at (110, 55).
    const double sn = seg->StartRot[0], cs = seg->StartRot[1];
    out[0] = seg->StartPos[0] + cs * nd->x - sn * nd->y;
    out[1] = seg->StartPos[1] + sn * nd->x + cs * nd->y;
    return 0;
}

/* The position on a link's surface at (s, t) with its direction; without link the reference
 * line's point. */
int surfacePoint(tRoad* road, const tRoadRefLine* rl, double s, double t, double pos[3],
                 double dir[3])
{
    // Both calls deliver a direction in the plane, so it is collected here and widened to three
    // values at the end. dir is written only on success; pos may already have been passed to a
    // call that failed.
    double d2[2] = {0, 0};
    if (rl->Link != nullptr) {
        const double st[2] = {s, t};
        if (roadLinkCalcXYZ(rl->Link, st, pos, d2, nullptr) != 0)
            return -1;
    } else {
        // A line without a link has no surface to take a height from, so just x and y are computed
        // and z is set to 0.
        if (roadRefLineCalcXY(road, rl, s, t, pos, d2, 1) != 0)
            return -1;
        pos[2] = 0;
    }
    dir[0] = d2[0];
    dir[1] = d2[1];
    dir[2] = 0;
    return 0;
}

/* The link end that sits at a junction's arm: 0, 1, or -1. */
int armLinkEnd(const tRoad* road, const tRoadJunction* j, const tRoadJunctionArm* arm)
{
    // The arm's link number serves as an index into the slot table, so it is checked against
    // nSlots. A negative number means that no link can be found for the arm.
    if (arm->LinkId < 0 || arm->LinkId >= road->Links.nSlots)
        return -1;
    const tRoadLink* link = road->Links.Slots[arm->LinkId];
    if (link == nullptr)
        return -1;
    // The junction alone is not enough, since a link may start and end at the same junction. With
    // End[0] at junction 5, arm 0 and End[1] at junction 5, arm 2, a query for arm 2 passes over
    // end 0 and returns 1.
    for (int end = 0; end < 2; end++)
        if (link->End[end].Junc == j->JuncId && link->End[end].Arm == arm->ArmIdx)
            return end;
    return -1;
}

// kind indexes ZProfile without a range check, so callers must pass one of the ROAD_ZP values or a
// value derived from a checked type. -1 stands both for an id that is no link and for a profile
// that does not exist.
int profileObjId(tRoad* road, const char* opName, int linkObjId, int kind)
{
    if (roadObjCheck(road, opName, linkObjId, OT_Link) != 0)
        return -1;
    const auto* link = static_cast<const tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
    const tRoadZProfile* p = link->ZProfile[kind];
    return p != nullptr ? p->ObjId : -1;
}

} // namespace

/* ---------------- Object lists of a reference line ---------------- */

tRoadObjList* roadRefLineFindObjList(const tRoadObj* entry, int kind)
{
    // Only a reference line entry is accepted; a link's entry gives NULL although the link
    // contains a line.
    if (entry == nullptr || entry->Type != OT_RefLine || entry->Record == nullptr)
        return nullptr;
    tRoadRefObjLists* lists = static_cast<const tRoadRefLine*>(entry->Record)->ObjLists;
    if (lists == nullptr)
        return nullptr;
    // A kind outside 0 to OLK_N - 1 falls back to list 0 instead of failing. The result points
    // into the line's own lists, so changes made through it act on the road.
    return &lists->Lists[kind >= 0 && kind < OLK_N ? kind : 0];
}

// Tells which object a list element counts as attached to, and so whose child it is in
// addAttached. The rule depends on the kind of list: the parent, the mount, or the object it
// depends on. -1 means the element has no live object or nothing it is attached to.
int roadObjListAttachId(tRoad* road, int kind, const tRoadObjPlace* element)
{
    if (element == nullptr || element->ObjId < 0)
        return -1;
    const tRoadObj* e = entryOf(road, element->ObjId);
    if (e == nullptr)
        return -1;
    const int parent = e->Parent != nullptr ? e->Parent->Id : -1;
    switch (kind) {
    case OLK_Marker:
    case OLK_TreeStrip:
    case OLK_GuidePost:
    case OLK_Bridge:
    case OLK_Tunnel:
        return parent;
    case OLK_TrfSign:
    case OLK_TrfLight: {
        // The entry's type is tested before the cast, because the list kind alone does not prove
        // that the record is a mount item. A negative MountId means not on a mount, and the parent
        // is used.
        const int mount = e->Type == OT_TrfSign || e->Type == OT_TrfLight
                              ? static_cast<const tRoadMountItem*>(e->Record)->MountId
                              : -1;
        return mount >= 0 ? mount : parent;
    }
    default: {
        // In the other lists the object it depends on wins over the parent, and the parent is the
        // answer when there is none.
        const int on = RoadGetObjectDependsOn(road, element->ObjId);
        return on != -1 ? on : parent;
    }
    }
}

/* ---------------- Ids and numbers ---------------- */

int RoadGetLinkId(tRoad* road, int objId)
{
    // -7 marks a failed id check, so it can be told apart from the -1 that the lookups by number
    // use for "none".
    if (roadObjCheck(road, "getting link id", objId, OT_Link) != 0)
        return -7;
    return static_cast<const tRoadLink*>(roadObjEntry(road, objId)->Record)->LinkId;
}

// Takes the link number, which is the slot index, and not an object id. Numbers out of range and
// free slots both give -1.
int RoadGetLinkObjId(const tRoad* road, int linkId)
{
    if (road == nullptr || linkId < 0 || linkId >= road->Links.nSlots)
        return -1;
    const tRoadLink* link = road->Links.Slots[linkId];
    return link != nullptr ? link->ObjId : -1;
}

// Takes a link number. RoadGetLinkRefLineObjId, which differs in the first letter only, takes the
// link's object id, and mixing them up compiles without complaint because both are int.
int roadGetLinkRefLineObjId(const tRoad* road, int linkId)
{
    if (road == nullptr || linkId < 0 || linkId >= road->Links.nSlots)
        return -1;
    const tRoadLink* link = road->Links.Slots[linkId];
    return link != nullptr ? link->RefLine.ObjId : -1;
}

int RoadGetJunctionId(tRoad* road, int objId)
{
    // The way back is roadGetJuncObjId, which turns the junction number into the object id and
    // gives -1, not -7, when there is none.
    if (roadObjCheck(road, "getting junction id", objId, OT_Junction) != 0)
        return -7;
    return static_cast<const tRoadJunction*>(roadObjEntry(road, objId)->Record)->JuncId;
}

int roadGetJuncObjId(const tRoad* road, int junctionNo)
{
    const tRoadJunction* j = roadJunctionGet(road, junctionNo);
    return j != nullptr ? j->ObjId : -1;
}

int RoadGetLinkRefLineObjId(tRoad* road, int linkObjId)
{
    if (roadObjCheck(road, "getting link refline objId", linkObjId, OT_Link) != 0)
        return -1;
    return static_cast<const tRoadLink*>(roadObjEntry(road, linkObjId)->Record)->RefLine.ObjId;
}

int RoadGetLinkLaneSectionObjId(tRoad* road, int linkObjId, double s)
{
    if (roadObjCheck(road, "getting link ls objid", linkObjId, OT_Link) != 0)
        return -1;
    const auto* link = static_cast<const tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
    if (link->FirstLaneSection == nullptr)
        return -1;
    if (std::fabs(s) < 1e-9 || link->nLaneSections == 1)
        return link->FirstLaneSection->ObjId;
    return -1;
}

int RoadGetLinkElevObjId(tRoad* road, int linkObjId)
{
    return profileObjId(road, "getting link elevation objId", linkObjId, ROAD_ZP_ELEV);
}

int RoadGetLinkSlopeObjId(tRoad* road, int linkObjId)
{
    return profileObjId(road, "getting link slope objId", linkObjId, ROAD_ZP_SLOPE);
}

int RoadGetLinkCamberObjId(tRoad* road, int linkObjId)
{
    return profileObjId(road, "getting link camber objId", linkObjId, ROAD_ZP_CAMBER);
}

int RoadGetZProfileObjId(tRoad* road, int linkObjId, int type)
{
    if (!isProfile(type))
        return -1;
    // The distance from OT_ElevProfile gives index 0, 1 or 2 into the link's ZProfile table, so
    // the table must keep the order of the types. The check above keeps other types from indexing
    // outside it.
    return profileObjId(road, "getting zprofile objId", linkObjId, type - OT_ElevProfile);
}

int RoadGetRootObjId(tRoad* road, int id)
{
    // The type -1 lets objects of every type pass the check; the queries below that take several
    // types use it in the same way.
    if (roadObjCheck(road, "getting root objId", id, -1) != 0)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    // An object without a parent is not its own root: the answer is -1, so a caller starting at a
    // link or junction at the top has to handle that itself.
    if (e->Parent == nullptr)
        return -1;
    while (e->Parent != nullptr)
        e = e->Parent;
    return e->Id;
}

int RoadGetNeighbourObjId(tRoad* road, int typeFilter, int direction, int id)
{
    // Only the sign of direction counts: below 0 means the previous object, above 0 the next, and
    // 0 is refused. typeFilter is handed to the check, so an object of another type than asked for
    // ends here.
    if (direction == 0 || roadObjCheck(road, nullptr, id, typeFilter) != 0)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    // Segments and lane sections are chained with Prev and Next, so their neighbours are read
    // directly. At either end of the chain the answer is -1, as it is for types without a chain.
    if (e->Type == OT_Segment) {
        const auto* seg = static_cast<const tRoadSegment*>(e->Record);
        const tRoadSegment* n = direction < 0 ? seg->Prev : seg->Next;
        return n != nullptr ? n->ObjId : -1;
    }
    if (e->Type == OT_LaneSection) {
        const auto* ls = static_cast<const tRoadLaneSection*>(e->Record);
        const tRoadLaneSection* n = direction < 0 ? ls->Prev : ls->Next;
        return n != nullptr ? n->ObjId : -1;
    }
    return -1;
}

// The number is a position in the table or list that holds the object, such as a slot, an index or
// an arm, and not an object id. -1 covers dead ids, types without a number and nodes that are not
// found in their parent's list.
int RoadGetObjectNo(tRoad* road, int id)
{
    if (road == nullptr || road->nObjs == 0)
        return -1;
    const tRoadObj* e = entryOf(road, id);
    if (e == nullptr)
        return -1;
    switch (e->Type) {
    case OT_Junction:
        return static_cast<const tRoadJunction*>(e->Record)->JuncId;
    case OT_JunctionArm:
        return static_cast<const tRoadJunctionArm*>(e->Record)->ArmIdx;
    case OT_Link:
        return static_cast<const tRoadLink*>(e->Record)->LinkId;
    case OT_LaneSection:
        return static_cast<const tRoadLaneSection*>(e->Record)->Idx;
    case OT_RefLine: {
        /* A junction's lines are numbered in its list; a link's line takes the link's. */
        const auto* rl = static_cast<const tRoadRefLine*>(e->Record);
        return rl->Link != nullptr ? rl->Link->LinkId : rl->JuncSlot;
    }
    case OT_Segment:
        return static_cast<const tRoadSegment*>(e->Record)->Idx;
    case OT_ARP:
        return static_cast<const tRoadARP*>(e->Record)->Slot;
    case OT_Lane:
        return static_cast<const tRoadLane*>(e->Record)->Idx;
    case OT_Node1D: {
        // A node does not store its own number, so it is searched by address in the list of its
        // parent. A missing parent gives no list and ends with -1.
        const tRoadNodeList* list = node1DList(e->Parent);
        if (list == nullptr || list->Items == nullptr)
            return -1;
        for (int i = 0; i < list->Count; i++) {
            if (list->Items[i] != e->Record)
                continue;
            // An automatic first node of a lane or lateral offset is not counted. With the list
            // automatic, A, B the numbers are A = 0 and B = 1, and the automatic node itself gets
            // -1. Without such a node A would sit at index 0 and keep it.
            const bool autoFirst =
                (e->Parent->Type == OT_Lane || e->Parent->Type == OT_LatOffset) &&
                list->Count > 0 &&
                reinterpret_cast<const tRoadNode1D*>(list->Items[0])->RefObj == -2;
            return autoFirst ? i - 1 : i;
        }
        return -1;
    }
    case OT_Node2D: {
        const tRoadObj* pe = e->Parent;
        if (pe == nullptr || pe->Type != OT_Segment || pe->Record == nullptr)
            return -1;
        // Nodes of a point list are counted from 0 with no exception for the first one.
        const tRoadNodeList& pts = static_cast<const tRoadSegment*>(pe->Record)->Points;
        for (int i = 0; i < pts.Count; i++)
            if (pts.Items[i] == e->Record)
                return i;
        return -1;
    }
    case OT_Route: {
        // The current table is asked first; both models number a route by the slot in their own
        // table, so the same number can occur in each.
        if (const tRoadRoute* route = currentRoute(road, e))
            return route->Slot;
        const tRoadOldRoute* older = olderRoute(road, e);
        return older != nullptr ? older->Slot : -1;
    }
    case OT_LanePath:
        return static_cast<const tRoadLanePath*>(e->Record)->Slot;
    case OT_UserPath:
        return static_cast<const tRoadUserPath*>(e->Record)->Slot;
    case OT_ConPath:
        return static_cast<const tRoadConPath*>(e->Record)->Slot;
    case OT_BgImage:
        return roadBgImageNo(static_cast<const tRoadBgImage*>(e->Record));
    default:
        return -1;
    }
}

/* ---------------- Id lists ---------------- */

int RoadGetLinkObjIds(tRoad* road, int** out)
{
    // Cleared before any other check, so on every failure below the caller holds NULL and not an
    // old pointer it might free.
    if (out != nullptr)
        *out = nullptr;
    // A road without links is answered with -1 and not with an empty list.
    if (road == nullptr || out == nullptr || road->Links.n == 0)
        return -1;
    std::vector<int> ids;
    ids.reserve(size_t(road->Links.n));
    // The loop runs to nSlots and not to n, because free slots can lie between used ones. The ids
    // therefore follow the link numbers.
    for (int i = 0; i < road->Links.nSlots; i++)
        if (const tRoadLink* link = road->Links.Slots[i])
            ids.push_back(link->ObjId);
    return handOut(ids, out);
}

int RoadGetJunctionObjIds(tRoad* road, int** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (road == nullptr || out == nullptr || road->Junctions.n == 0)
        return -1;
    std::vector<int> ids;
    for (int i = 0; i < road->Junctions.nSlots; i++)
        if (const tRoadJunction* j = road->Junctions.Slots[i])
            ids.push_back(j->ObjId);
    return handOut(ids, out);
}

int RoadGetJunctionArmObjIds(tRoad* road, int junctionObjId, int** out)
{
    if (out != nullptr)
        *out = nullptr;
    // A road without junctions fails here with -1, before the id is checked; with junctions
    // present a wrong id gives -7, and a junction without arms gives 0.
    if (road == nullptr || out == nullptr || road->Junctions.n == 0)
        return -1;
    if (roadObjCheck(road, "getting junction objIds", junctionObjId, OT_Junction) != 0)
        return -7;
    const auto* j = static_cast<const tRoadJunction*>(roadObjEntry(road, junctionObjId)->Record);
    std::vector<int> ids;
    for (int i = 0; i < j->nArmSlots; i++)
        if (j->Arms != nullptr && j->Arms[i] != nullptr)
            ids.push_back(j->Arms[i]->ObjId);
    return handOut(ids, out);
}

int RoadGetRefLineObjIds(tRoad* road, int id, int** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (roadObjCheck(road, "getting refline objIds", id, -1) != 0)
        return -7;
    const tRoadObj* e = roadObjEntry(road, id);
    std::vector<int> ids;
    if (e->Type == OT_Link) {
        ids.push_back(static_cast<const tRoadLink*>(e->Record)->RefLine.ObjId);
    } else if (e->Type == OT_Junction) {
        const auto* j = static_cast<const tRoadJunction*>(e->Record);
        // All lines in the junction's table are listed, also those with dependants that
        // RoadGetChildObjIds leaves out.
        for (int i = 0; i < j->nRefLineSlots; i++)
            if (j->RefLines != nullptr && j->RefLines[i] != nullptr)
                ids.push_back(j->RefLines[i]->ObjId);
    } else {
        return -1;
    }
    return handOut(ids, out);
}

int RoadGetLaneSectionObjIds(tRoad* road, int linkObjId, int** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (roadObjCheck(road, "getting lanesection objIds", linkObjId, OT_Link) != 0)
        return -7;
    const auto* link = static_cast<const tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
    // A link without lane sections is reported as an error and answered with -1, not with an empty
    // list.
    if (link->FirstLaneSection == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Getting lane section object ids - no lane section defined on link %h",
                   linkObjId);
        return -1;
    }
    std::vector<int> ids;
    for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next)
        ids.push_back(ls->ObjId);
    return handOut(ids, out);
}

int RoadGetSegmentObjIds(tRoad* road, int id, int** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (roadObjCheck(road, "getting segment objIds", id, -1) != 0)
        return -7;
    const tRoadObj* e = roadObjEntry(road, id);
    // rl stays NULL for every type other than a link or a reference line, and that is how a wrong
    // parent type is recognised below.
    const tRoadRefLine* rl = nullptr;
    if (e->Type == OT_Link)
        rl = &static_cast<const tRoadLink*>(e->Record)->RefLine;
    else if (e->Type == OT_RefLine)
        rl = static_cast<const tRoadRefLine*>(e->Record);
    if (rl == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Getting segment object ids - invalid parent type '%d'", e->Type);
        return -1;
    }
    if (rl->FirstSeg == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Getting segment object ids - no segments defined on link %h", id);
        return -1;
    }
    std::vector<int> ids;
    for (const tRoadSegment* seg = rl->FirstSeg; seg != nullptr; seg = seg->Next)
        ids.push_back(seg->ObjId);
    return handOut(ids, out);
}

int RoadGetLaneObjIds(tRoad* road, int laneSectionObjId, int side, int** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (roadObjCheck(road, "getting lane objIds", laneSectionObjId, OT_LaneSection) != 0)
        return -7;
    // side is used as an index into nLanes and Lanes, so values other than 0 and 1 must not get
    // past this point.
    if (side != 0 && side != 1) {
        roadMsgAdd(road, -25, ROAD_MSG_ERR,
                   "Getting lane object ids - invalid value for side '%d'", side);
        return -25;
    }
    const auto* ls =
        static_cast<const tRoadLaneSection*>(roadObjEntry(road, laneSectionObjId)->Record);
    std::vector<int> ids;
    for (int i = 0; i < ls->nLanes[side]; i++)
        if (const tRoadLane* lane = ls->Lanes[side][i])
            ids.push_back(lane->ObjId);
    return handOut(ids, out);
}

int RoadGetLinkRouteObjIds(tRoad* road, int linkObjId, int** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (roadObjCheck(road, "getting link object", linkObjId, OT_Link) != 0)
        return -7;
    const auto* link = static_cast<const tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
    std::vector<int> ids;
    // The model flag decides which route table is searched, and only that one. RoadGetChildObjIds
    // with id -1 lists both tables regardless of the flag.
    if ((road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0) {
        // -21 means that the road has no routes at all; routes that do not touch the link give 0.
        if (road->OldRoutes.n <= 0)
            return -21;
        for (int i = 0; road->OldRoutes.Slots != nullptr && i < road->OldRoutes.nSlots; i++) {
            const tRoadOldRoute* route = road->OldRoutes.Slots[i];
            for (int k = 0; route != nullptr && k < route->Elems.Count; k++)
                if (roadLegacyRouteElem(route, k)->Link == link) {
                    ids.push_back(route->ObjId);
                    // Leaving at the first match lists each route once, even if it passes the link
                    // several times.
                    break;
                }
        }
        return handOut(ids, out);
    }
    // The same search and the same codes as for the older model, but over the element array of the
    // current routes.
    if (road->Routes.n <= 0)
        return -21;
    for (int i = 0; road->Routes.Slots != nullptr && i < road->Routes.nSlots; i++) {
        const tRoadRoute* route = road->Routes.Slots[i];
        for (int k = 0; route != nullptr && route->Elems != nullptr && k < route->nElems; k++)
            if (route->Elems[k].Link == link) {
                ids.push_back(route->ObjId);
                break;
            }
    }
    return handOut(ids, out);
}

int RoadGetChildObjIds(tRoad* road, int id, int** out)
{
    // A missing road and a missing output pointer have codes of their own here, and *out is
    // cleared only after both tests.
    if (road == nullptr)
        return -110;
    if (out == nullptr)
        return -23;
    *out = nullptr;
    std::vector<int> ids;
    // Id -1 stands for the road itself. Its children are the junctions, the links and the routes
    // of both tables, in that order, and an empty road gives 0.
    if (id == -1) {
        for (int i = 0; i < road->Junctions.nSlots; i++)
            if (const tRoadJunction* j = road->Junctions.Slots[i])
                ids.push_back(j->ObjId);
        for (int i = 0; i < road->Links.nSlots; i++)
            if (const tRoadLink* link = road->Links.Slots[i])
                ids.push_back(link->ObjId);
        for (int i = 0; road->Routes.Slots != nullptr && i < road->Routes.nSlots; i++)
            if (const tRoadRoute* route = road->Routes.Slots[i])
                ids.push_back(route->ObjId);
        for (int i = 0; road->OldRoutes.Slots != nullptr && i < road->OldRoutes.nSlots; i++)
            if (const tRoadOldRoute* route = road->OldRoutes.Slots[i])
                ids.push_back(route->ObjId);
        return handOut(ids, out);
    }
    if (roadObjCheck(road, "getting all child object ids", id, -1) != 0)
        return -7;
    collectChildren(road, roadObjEntry(road, id), ids);
    return handOut(ids, out);
}

int RoadGetNodeObjIds(tRoad* road, int id, int** out)
{
    if (out == nullptr)
        return -7;
    *out = nullptr;
    if (roadObjCheck(road, "getting all child object ids", id, -1) != 0)
        return -7;
    const tRoadObj* e = roadObjEntry(road, id);
    // Only objects with 1D nodes qualify: profiles, lanes and lateral offsets. For others,
    // point-list segments included, the answer is -1; the nodes of a segment come from
    // RoadGetChildObjIds.
    const tRoadNodeList* list = node1DList(e);
    if (list == nullptr)
        return -1;
    std::vector<int> ids;
    // Lanes and lateral offsets leave out automatic nodes, while profiles list every node that has
    // an id. This keeps the list in step with the numbers from RoadGetObjectNo when only the first
    // node is automatic.
    addNodeIds(list, e->Type == OT_Lane || e->Type == OT_LatOffset, ids);
    return handOut(ids, out);
}

/* ---------------- Ranges, directions, positions ---------------- */

int RoadGetObjectRange(tRoad* road, int id, int kind, double* start, double* end)
{
    // The code of the check is passed on unchanged, unlike the id lists, which turn every failed
    // check into -7.
    if (const int rv = roadObjCheck(road, "getting object range", id, -1); rv != 0)
        return rv;
    if (start == nullptr || end == nullptr)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    // Placed objects are answered from the s range in their record, and kind has no effect on
    // them.
    if (isPlaced(e->Type)) {
        const auto* place = static_cast<const tRoadObjPlace*>(e->Record);
        *start = place->sRange[0];
        *end = place->sRange[1];
        return 0;
    }
    tRoadRefGeom g;
    switch (e->Type) {
    case OT_Link:
    case OT_ElevProfile:
    case OT_SlopeProfile:
    case OT_CamberProfile:
    case OT_RefLine:
        if (geomOf(road, e, &g) != 0)
            return -1;
        // This test comes before the one for kind 2, so a line without a link answers every kind
        // with 0 to its length.
        if (e->Type == OT_RefLine && g.LinkId < 0) {   /* a junction's line: its length */
            *start = 0;
            *end = g.Length;
            return 0;
        }
        // Kind 2 has a meaning for paths only. For links, profiles and a link's line, kind 1 gives
        // J0 to J1 and other kinds give 0 to the full length.
        if (kind == 2)
            return -1;
        *start = kind == 1 ? g.J0 : 0;
        *end = kind == 1 ? g.J1 : g.Length;
        return 0;
    case OT_Segment:
    case OT_LaneSection:
    case OT_Lane:
        if (geomOf(road, e, &g) != 0)
            return -1;
        *start = g.Start;
        *end = g.End;
        // Kind 1 cuts the stretch to J0 and J1, which needs a link. With J0 = 12 and J1 = 90, a
        // segment from 0 to 40 is reported as 12 to 40, and one from 30 to 60 is left unchanged.
        if (kind == 1 && g.LinkId >= 0) {
            *start = std::max(*start, g.J0);
            *end = std::min(*end, g.J1);
        }
        return 0;
    case OT_Route: {
        const tRoadRoute* route = currentRoute(road, e);
        // The older table is searched only if the current one does not hold the record; if neither
        // does, Length cannot be read from a known structure and the query fails.
        const tRoadOldRoute* older = route == nullptr ? olderRoute(road, e) : nullptr;
        if (route == nullptr && older == nullptr)
            return -1;
        *start = 0;
        *end = route != nullptr ? route->Length : older->Length;
        return 0;
    }
    case OT_DrvPath:
        *start = 0;
        *end = static_cast<const tRoadDrvPath*>(e->Record)->Length;
        return 0;
    case OT_LanePath:
    case OT_UserPath:
    case OT_ConPath:
        /* Kind 2 places the path on its reference line: from where it starts to where it ends,
         * so a path against the line's s runs from the larger s to the smaller. */
        if (geomOf(road, e, &g) != 0)
            return -1;
        *start = kind == 2 ? g.Start : 0;
        *end = kind == 2 ? g.End : g.Length;
        return 0;
    default:
        return -1;
    }
}

int RoadGetObjectDirVec(tRoad* road, int id, double s, double out[2])
{
    if (const int rv = roadObjCheck(road, "getting object direction vector", id, -1); rv != 0)
        return rv;
    if (out == nullptr)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    const tRoadRefLine* rl = nullptr;
    int pathId = -1;
    // For a path the given s is already the path's own s; only a route replaces this value below.
    double pathS = s;
    // A link or line sets rl directly and keeps s as given. A path or route sets pathId instead,
    // and the block after this chain turns it into a line and an s on it. Other types leave both
    // unset and end with -1.
    if (e->Type == OT_Link) {
        rl = &static_cast<const tRoadLink*>(e->Record)->RefLine;
    } else if (e->Type == OT_RefLine) {
        rl = static_cast<const tRoadRefLine*>(e->Record);
    } else if (isPath(e->Type)) {
        pathId = id;
    } else if (e->Type == OT_Route) {
        /* Route s counts the reference-line length of each element; the element's path is
         * entered at its own start s and may be longer than that stretch (a junction curve). */
        const tRoadRoute* route = currentRoute(road, e);
        const tRoadDrvPath* dp = route != nullptr ? route->DrvPath : nullptr;
        // A missing driving path and an s for which no element is found both end up as k < 0, so
        // one test covers them before Elems is indexed.
        const int k = dp != nullptr ? roadDrvPathFindElem(dp, s) : -1;
        if (k < 0 || dp->Elems[k].Path == nullptr)
            return -1;
        const tRoadDrvPathElem& el = dp->Elems[k];
        pathS = roadDrvPathElemPathS(el, s);
        pathId = el.Path->ObjId;
    }
    if (pathId >= 0) {
        int rlId = -1;
        // The call overwrites s with the position on the reference line, so from here on s no
        // longer counts along the path. rlId receives the object that position refers to.
        if (roadPathSToRefLineS(road, pathId, pathS, 0, &s, &rlId) != 0)
            return -1;
        // refLineOf accepts the id of a reference line as well as that of a link, and an id
        // without a live entry leads to NULL and the -1 below.
        rl = refLineOf(entryOf(road, rlId));
    }
    if (rl == nullptr)
        return -1;
    // What comes back is the direction of the reference line at s. Which way a path or route runs
    // along the line is not passed on here.
    return roadRefLineGetDir(road, rl, s, out) == 0 ? 0 : -1;
}

int RoadGetObjectPos(tRoad* road, int id, double place, double out[2])
{
    const tRoadObj* e = entryOf(road, id);
    // NaN is refused by hand because std::clamp would let it through: every comparison with it is
    // false. Dead ids give -1 as well.
    if (e == nullptr || out == nullptr || std::isnan(place))
        return -1;
    const double a = std::clamp(place, 0.0, 1.0);
    // place is a fraction from 0 at the start to 1 at the end, and values within 1e-9 of an end
    // count as that end.
    const bool atStart = a <= 1e-9, atEnd = a >= 1 - 1e-9;
    auto onLine = [&](const tRoadRefLine* rl, double s) {
        return rl != nullptr && roadRefLineCalcXY(road, rl, s, 0, out, nullptr, 1) == 0 ? 0 : -1;
    };
    auto alongLine = [&](const tRoadRefLine* rl) {
        // The ends are copied from the stored start and end points instead of being evaluated. In
        // between, the fraction is turned into s: 0.25 on a line of 200 m asks for s = 50.
        if (atStart || atEnd) {
            const double* p = atStart ? rl->StartPos : rl->EndPos;
            out[0] = p[0];
            out[1] = p[1];
            return 0;
        }
        return onLine(rl, a * rl->Length);
    };
    auto copyXY = [&](const double* p) {
        if (p == nullptr)
            return -1;
        out[0] = p[0];
        out[1] = p[1];
        return 0;
    };
    // The fraction covers the section only, so its start is added to get the s on the link: a
    // section from s0 = 120 with length 80 gives 160 for a = 0.5.
    auto alongSection = [&](const tRoadLaneSection* ls) {
        const tRoadLink* link = roadLaneSectionGetLink(road, ls);
        return link != nullptr ? onLine(&link->RefLine, ls->s0 + a * ls->Length) : -1;
    };
    // Placed objects have one stored position, and place is ignored. Barriers and road markings
    // are kept out because the switch below answers them with one of two end points.
    if (isPlaced(e->Type) && e->Type != OT_TrfBarrier && e->Type != OT_RoadMarking) {
        const auto* p = static_cast<const tRoadObjPlace*>(e->Record);
        out[0] = p->Pos[0];
        out[1] = p->Pos[1];
        return 0;
    }
    switch (e->Type) {
    // An arm has no position of its own here and takes that of its junction; place has no effect
    // on either.
    case OT_Junction:
    case OT_JunctionArm: {
        const tRoadObj* je = e->Type == OT_Junction ? e : e->Parent;
        if (je == nullptr || je->Record == nullptr)
            return -1;
        const auto* j = static_cast<const tRoadJunction*>(je->Record);
        out[0] = j->x;
        out[1] = j->y;
        return 0;
    }
    case OT_Link:
        return alongLine(&static_cast<const tRoadLink*>(e->Record)->RefLine);
    case OT_ElevProfile:
    case OT_SlopeProfile:
    case OT_CamberProfile:
    case OT_LatOffset: {
        // An offset of a lane section runs along that section. Profiles and offsets of a link run
        // along the whole link, and without a link as parent the query fails.
        if (const tRoadLaneSection* ls = latOffsetSection(e); ls != nullptr)
            return alongSection(ls);
        const tRoadLink* link = e->Parent != nullptr && e->Parent->Type == OT_Link
                                    ? static_cast<const tRoadLink*>(e->Parent->Record)
                                    : nullptr;
        return link != nullptr ? alongLine(&link->RefLine) : -1;
    }
    case OT_RefLine:
        return alongLine(static_cast<const tRoadRefLine*>(e->Record));
    case OT_Segment: {
        const auto* seg = static_cast<const tRoadSegment*>(e->Record);
        // A segment knows its s0 and length but not its line, so the line comes from the parent;
        // onLine turns a missing one into -1.
        return onLine(refLineOf(e->Parent), seg->s0 + a * seg->Length);
    }
    case OT_LaneSection:
        return alongSection(static_cast<const tRoadLaneSection*>(e->Record));
    case OT_Lane: {
        const auto* lane = static_cast<const tRoadLane*>(e->Record);
        const tRoadLaneSection* ls = roadLaneGetSection(road, lane);
        const tRoadLink* link = roadLaneSectionGetLink(road, ls);
        if (link == nullptr)
            return -1;
        // Lane borders are asked with s counted from the start of the section, whereas the
        // reference line needs the s of the link. Hence local for the first call and ls->s0 +
        // local for the second.
        const double local = a * ls->Length;
        double w = 0, t = 0;
        if (roadLaneGetBordersT(road, lane, local, &w, &t, nullptr) != 0)
            return -1;
        // Half the width moves t from the border to the middle of the lane, upwards on side 0 and
        // downwards on the other: t = 3.5 and w = 3 give 5.0 on side 0, and t = -3.5 gives -5.0 on
        // side 1.
        t += (lane->Side == 0 ? 0.5 : -0.5) * w;
        return roadRefLineCalcXY(road, &link->RefLine, ls->s0 + local, t, out, nullptr, 1) == 0
                   ? 0
                   : -1;
    }
    case OT_Node2D:
        return node2DPos(e, out);
    // Only the start is told apart: every place above 1e-9, 0.5 included, gives the second end
    // point.
    case OT_TrfBarrier:
    case OT_RoadMarking:
        /* The end points the track of the object runs between. */
        return copyXY(static_cast<const tRoadLineObj*>(e->Record)->EndXYZ[atStart ? 0 : 1]);
    case OT_ConTrajList: {
        // Nothing is interpolated between the two points, so any place that is not the start gives
        // the end.
        const auto* ctl = static_cast<const tRoadCtl*>(e->Record);
        return copyXY(atStart ? ctl->startPos : ctl->endPos);
    }
    case OT_Control: {
        const auto* c = static_cast<const tRoadTrfLightCtrl*>(e->Record);
        // A controller is placed at the first light found in slot order. Without lights the answer
        // is (0, 0) with success, so a caller cannot tell that case from a light at the origin.
        out[0] = out[1] = 0;
        for (int i = 0; c->Lights != nullptr && i < c->nLightSlots; i++)
            if (c->Lights[i] != nullptr)
                return copyXY(c->Lights[i]->I.Place.Pos);
        return 0;
    }
    case OT_Route:
    case OT_DrvPath: {
        const tRoadDrvPath* dp = drvPathOf(road, e);
        if (dp == nullptr || dp->nElems <= 0 || dp->Elems == nullptr)
            return -1;
        // The start is that of the first element's path; any other place gives the end of the last
        // element's path. An element without a path gives -1.
        const tRoadPath* p = dp->Elems[atStart ? 0 : dp->nElems - 1].Path;
        return p != nullptr ? copyXY(atStart ? p->StartPoint : p->EndPoint) : -1;
    }
    case OT_LanePath:
    case OT_UserPath:
    case OT_ConPath: {
        const tRoadPath* p = roadPathGetCommon(road, id);
        return p != nullptr ? copyXY(atStart ? p->StartPoint : p->EndPoint) : -1;
    }
    case OT_BgImage:
        roadBgImageAnchor(static_cast<const tRoadBgImage*>(e->Record), out);
        return 0;
    default:
        return -1;
    }
}

int RoadGetObjectCenterPos(tRoad* road, int id, double place, double out[2])
{
    // Works like RoadGetObjectPos in its checks and its clamped fraction, but knows only links,
    // segments and point-list nodes, and gives a point on the centre line instead of the reference
    // line.
    const tRoadObj* e = entryOf(road, id);
    if (e == nullptr || out == nullptr || std::isnan(place))
        return -1;
    const double a = std::clamp(place, 0.0, 1.0);
    const tRoadRefLine* rl = nullptr;
    double s = 0;
    switch (e->Type) {
    case OT_Link:
        rl = &static_cast<const tRoadLink*>(e->Record)->RefLine;
        s = a * rl->Length;
        break;
    case OT_Segment: {
        const auto* seg = static_cast<const tRoadSegment*>(e->Record);
        rl = refLineOf(e->Parent);
        s = seg->s0 + a * seg->Length;
        break;
    }
    case OT_Node2D: {
        const tRoadObj* pe = e->Parent;
        if (pe == nullptr || pe->Type != OT_Segment || pe->Record == nullptr)
            return -1;
        rl = refLineOf(pe->Parent);
        // Head.s counts from the start of the segment, as the point-list update writes it into the
        // nodes, so the segment's s0 is added: s0 = 100 and Head.s = 25 give s = 125. A node has
        // one s, so place is not used for it.
        s = static_cast<const tRoadSegment*>(pe->Record)->s0 +
            static_cast<const tRoadNode2D*>(e->Record)->Head.s;
        break;
    }
    default:
        return -1;
    }
    if (rl == nullptr)
        return -1;
    /* On a link the centre line (lane code 0) may lie off the reference line. */
    double t = 0;
    // A failed conversion falls back to t = 0, the reference line itself, so the query still gives
    // a point. t is set again because the call was handed its address. A line without a link keeps
    // t = 0 from the start.
    if (rl->Link != nullptr && RoadConvertT(road, rl->Link->ObjId, s, 0, 100, &t) != 0)
        t = 0;
    return roadRefLineCalcXY(road, rl, s, t, out, nullptr, 1) == 0 ? 0 : -1;
}

/* ---------------- Summaries ---------------- */

int RoadGetObjectInfo(tRoad* road, int id, tRoadObjInfo* info)
{
    if (info == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Getting object info - received NULL pointer for output handle");
        return -1;
    }
    if (const int rv = roadObjCheck(road, "getting object info", id, -1); rv != 0)
        return rv;
    const tRoadObj* e = roadObjEntry(road, id);
    *info = {};
    info->Type = e->Type;
    // Objects at the top of the tree report -1 as parent. Everything not set below keeps the value
    // from the reset of *info.
    info->ParentId = e->Parent != nullptr ? e->Parent->Id : -1;
    switch (e->Type) {
    case OT_Junction: {
        const auto* j = static_cast<const tRoadJunction*>(e->Record);
        info->Pos[0] = j->x;
        info->Pos[1] = j->y;
        info->Pos[2] = j->z;
        // A junction has no heading, so it reports the x axis.
        info->Dir[0] = 1;
        std::copy(j->BBox, j->BBox + 6, info->Values);
        break;
    }
    case OT_JunctionArm: {
        const auto* arm = static_cast<const tRoadJunctionArm*>(e->Record);
        const tRoadJunction* j = e->Parent != nullptr
                                     ? static_cast<const tRoadJunction*>(e->Parent->Record)
                                     : nullptr;
        // The position is the junction's; without a parent it stays 0, while direction and length
        // are still taken from the arm.
        if (j != nullptr) {
            info->Pos[0] = j->x;
            info->Pos[1] = j->y;
            info->Pos[2] = j->z;
        }
        // Angle is in degrees and is converted for the unit vector: 0 gives (1, 0) and 90 gives
        // (0, 1), apart from rounding.
        info->Dir[0] = std::cos(arm->Angle * M_PI / 180);
        info->Dir[1] = std::sin(arm->Angle * M_PI / 180);
        info->Length = arm->Dist;
        // Dist is the length of an arm without a link. Once a link is attached, the segment at
        // that end replaces it: the first for end 0, the last for end 1.
        const int end = j != nullptr ? armLinkEnd(road, j, arm) : -1;
        if (end >= 0) {
            // The slot can be read without a further test because armLinkEnd returns 0 or 1 only
            // after it has checked the link number and found a link there.
            const tRoadRefLine& rl = road->Links.Slots[arm->LinkId]->RefLine;
            const tRoadSegment* seg = end == 0 ? rl.FirstSeg : rl.LastSeg;
            info->Length = seg != nullptr ? seg->Length : 0;
        }
        break;
    }
    case OT_Link:
    case OT_RefLine: {
        const tRoadRefLine* rl = e->Type == OT_Link
                                     ? &static_cast<const tRoadLink*>(e->Record)->RefLine
                                     : static_cast<const tRoadRefLine*>(e->Record);
        std::copy(rl->StartPos, rl->StartPos + 3, info->Pos);
        info->Dir[0] = rl->StartDir[0];
        info->Dir[1] = rl->StartDir[1];
        info->Length = rl->Length;
        // The box is read through the line's pointer back to its link, which must be set for the
        // line inside a link. A line asked by its own id reports no box.
        if (e->Type == OT_Link)
            std::copy(rl->Link->BBox, rl->Link->BBox + 6, info->Values);
        break;
    }
    case OT_Segment: {
        const auto* seg = static_cast<const tRoadSegment*>(e->Record);
        const tRoadRefLine* rl = refLineOf(e->Parent);
        if (rl != nullptr)
            surfacePoint(road, rl, seg->s0, 0, info->Pos, info->Dir);
        // These values are filled in even if the surface point could not be computed, and the
        // query still returns 0.
        info->s = seg->s0;
        info->Length = seg->Length;
        break;
    }
    case OT_LaneSection: {
        const auto* ls = static_cast<const tRoadLaneSection*>(e->Record);
        if (const tRoadLink* link = roadLaneSectionGetLink(road, ls))
            surfacePoint(road, &link->RefLine, ls->s0, 0, info->Pos, info->Dir);
        info->s = ls->s0;
        info->Length = ls->Length;
        break;
    }
    case OT_Lane: {
        const auto* lane = static_cast<const tRoadLane*>(e->Record);
        const tRoadLaneSection* ls = roadLaneGetSection(road, lane);
        const tRoadLink* link = roadLaneSectionGetLink(road, ls);
        // A lane whose link cannot be found reports type and parent only, still with success.
        if (link == nullptr)
            break;
        double t = 0;
        // The offset is asked at 0 because the lane's s starts with its section; the matching
        // point on the link lies at ls->s0, which the next call uses.
        RoadGetLaneTW(road, id, 0, &t, nullptr);
        surfacePoint(road, &link->RefLine, ls->s0, t, info->Pos, info->Dir);
        info->s = ls->s0;
        info->t = t;
        info->Length = ls->Length;
        break;
    }
    default:
        /* Other types report their type and parent; the rest stays 0. */
        break;
    }
    return 0;
}

// type selects which part of *info is filled, Junc or Link, and must match the type of the object.
// The id is checked before info, so a wrong id gives -7 even when info is NULL.
int RoadGetLinkJuncInfo(tRoad* road, int id, int type, tRoadLinkJuncInfo* info)
{
    if (type == OT_Junction) {
        if (roadObjCheck(road, "getting junction info", id, OT_Junction) != 0)
            return -7;
        if (info == nullptr)
            return -1;
        const auto* j = static_cast<const tRoadJunction*>(roadObjEntry(road, id)->Record);
        tRoadJuncInfo& out = info->Junc;
        out = {};
        out.JuncNo = j->JuncId;
        out.ObjId = j->ObjId;
        out.nArms = j->nArms;
        for (int k = 0; k < 2; k++)
            out.MainArm[k] = j->MainArm[k] != nullptr ? j->MainArm[k]->ObjId : -1;
        out.Pos[0] = j->x;
        out.Pos[1] = j->y;
        out.Pos[2] = j->z;
        const tRoadJunctionArm* arm = j->FirstArm;
        // The chain, the arm count and the size of the output array each end the loop. nArms still
        // reports the full number, so a reader of Arms has to stop at ROAD_JUNC_INFO_MAX_ARMS as
        // well.
        for (int k = 0; arm != nullptr && k < j->nArms && k < ROAD_JUNC_INFO_MAX_ARMS; k++) {
            tRoadJuncArmInfo& a = out.Arms[k];
            a.ObjId = arm->ObjId;
            a.LinkId = arm->LinkId;
            // -1 says that no link end sits at this arm, even if LinkId holds a number.
            a.LinkEnd = armLinkEnd(road, j, arm);
            a.Angle = arm->Angle;
            a.Dist = arm->Dist;
            arm = arm->Next;
        }
        return 0;
    }
    if (type == OT_Link) {
        if (roadObjCheck(road, "getting link info", id, OT_Link) != 0)
            return -7;
        if (info == nullptr)
            return -1;
        const auto* link = static_cast<const tRoadLink*>(roadObjEntry(road, id)->Record);
        tRoadLinkInfo& out = info->Link;
        out = {};
        out.LinkId = link->LinkId;
        out.ObjId = link->ObjId;
        // Index 0 is the start of the link and 1 its end, the same numbering as LinkEnd in the arm
        // data, so both answers can be matched.
        for (int k = 0; k < 2; k++) {
            out.Junc[k] = link->End[k].Junc;
            out.Arm[k] = link->End[k].Arm;
        }
        out.SpeedType = link->SpeedType;
        out.Length = link->RefLine.Length;
        return 0;
    }
    // Any other type is refused without looking at the id.
    return -1;
}
