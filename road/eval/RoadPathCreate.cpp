/*
 * Creating paths: lane paths, user paths with their nodes, width nodes of connection paths,
 * connection paths given explicitly or made when lanes, links and junctions are joined. Creation
 * only builds and registers the records; the builder update computes their geometry.
 */
#include "road/eval/roadPath.h"

#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>

namespace {

// Path creation runs in a fixed order: validate the parent, find a table slot, allocate a zeroed
// record, obtain an object id, fill the record, then store it in the slot, register it and mark it
// for update. The automatic routines go round a junction's arms, pair lane paths that enter with
// lane paths that leave, and send each pair through RoadAddConPathWithId with reuse switched on,
// so repeated runs find the earlier paths. Nodes and widths go into lists owned by an existing
// path, at a resolved s. The last two functions change existing paths when a link is reversed or a
// lane path is replaced.
constexpr double Eps = 1e-9;

bool legacy(const tRoad* road)
{
    // The creating functions give up when this flag is set, so a road with old routes gets no path
    // records from them. ConPathExists does not test it, as it only searches.
    return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

bool autoLaneType(int type)
{
    // Lanes of types 4, 5 and 12 take no part in automatic junction connections. The test is made
    // by the automatic routines and not by RoadAddConPathWithId, so an explicit call can still
    // join paths on such lanes.
    return type != 4 && type != 5 && type != 12;
}

// The cast is made before the type is known, so the pointer may only be used once the type has
// matched. Starting type at -1 means a lookup that sets nothing also ends in null. The link and
// junction lookups below work the same way.
tRoadLane* laneOf(const tRoad* road, int id)
{
    int type = -1;
    auto* lane = static_cast<tRoadLane*>(roadObjGetData(road, id, &type));
    return type == OT_Lane ? lane : nullptr;
}

tRoadLink* linkOfObj(const tRoad* road, int id)
{
    int type = -1;
    auto* link = static_cast<tRoadLink*>(roadObjGetData(road, id, &type));
    return type == OT_Link ? link : nullptr;
}

tRoadJunction* junctionOfObj(const tRoad* road, int id)
{
    int type = -1;
    auto* j = static_cast<tRoadJunction*>(roadObjGetData(road, id, &type));
    return type == OT_Junction ? j : nullptr;
}

tRoadLanePathParam laneDefaults(int laneType)
{
    // Used when the caller gives no parameters. The three path parameters are the same for each
    // lane type; the threshold depends on the type.
    return {{10.0, 0.1, 0.1}, roadLanePathThreshold(laneType, nullptr)};
}

void commonInit(tRoadPath& p, int id, int parentId, int type)
{
    // The records are allocated zeroed, so only fields that need another value are set here. The
    // object id must already exist, which is why callers run this after roadObjAdd.
    p.ObjId = id;
    p.ParentId = parentId;
    p.Type = type;
    p.StartState = -1;
}

/* Every lane of a side of a lane section in index order. */
template <class Fn>
void forLanes(const tRoadLaneSection* ls, int side, Fn fn)
{
    // A null section gives no calls and empty lane places are skipped, so callbacks can use the
    // lane without a test. The count is read again on each turn, which matters because some
    // callbacks run a builder update.
    for (int i = 0; ls != nullptr && i < ls->nLanes[side]; ++i)
        if (ls->Lanes[side][i] != nullptr)
            fn(ls->Lanes[side][i]);
}

} // namespace

/* ---------------- Lane paths ---------------- */

int RoadAddLanePathWithId(tRoad* road, int laneId, const tRoadLanePathParam* param, int wantedId)
{
    // Returns the path's object id, or -1 on failure. A lane holds at most one lane path, so a
    // second call for the same lane changes the existing path's parameters instead of making
    // another. Roadside lanes are refused.
    if (road == nullptr || legacy(road))
        return -1;
    if (roadObjCheck(road, "adding lane path", laneId, OT_Lane) != 0)
        return -1;
    tRoadLane* lane = laneOf(road, laneId);
    if (lane->Type == ROAD_LANE_TYPE_ROADSIDE)
        return -1;
    const tRoadLanePathParam prm = param != nullptr ? *param : laneDefaults(lane->Type);
    // With a path already present, wantedId must be -1 or that path's own id. For a lane whose
    // path is 40, asking for -1 or 40 updates it and returns 40, while asking for 41 fails and
    // leaves the parameters as they were.
    if (lane->LanePathId != -1) {
        tRoadLanePath* lp = roadLanePathOf(road, lane->LanePathId);
        if ((wantedId != -1 && wantedId != lane->LanePathId) || lp == nullptr)
            return -1;
        for (int i = 0; i < 3; ++i)
            lp->Path.Param[i] = prm.Param[i];
        lp->Threshold = prm.Threshold;
        return lane->LanePathId;
    }
    auto& t = road->LanePaths;
    // The slot is only chosen here. It is not filled, nor the count raised, until the object
    // exists, so the failure exits below have no table entry to take back.
    const int slot = roadPathTableSlotFrom(t.n, &t.nSlots, &t.Slots, &t.FirstFree);
    /* A block of the road's store: the road has one a driving lane. */
    tRoadStore* store = roadStoreOf(road);
    auto* lp = slot < 0 ? nullptr
                        : static_cast<tRoadLanePath*>(roadStoreGetZero(store, sizeof(tRoadLanePath)));
    if (lp == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding lane path - memory allocation failed");
        return -1;
    }
    const int id = roadObjAdd(road, laneId, OT_LanePath, lp, wantedId);
    if (id < 0) {
        // The block came from the road's store, so it goes back there with the same size and must
        // not be passed to free.
        roadStorePut(store, lp, sizeof(tRoadLanePath));
        roadMsgAdd(road, id, ROAD_MSG_ERR, "Adding lane path - creating object failed");
        return -1;
    }
    const tRoadLaneSection* ls = roadLaneGetSection(road, lane);
    tRoadLink* link = ls != nullptr ? roadLaneSectionGetLink(road, ls) : nullptr;
    for (int i = 0; i < 3; ++i)
        lp->Path.Param[i] = prm.Param[i];
    lp->Threshold = prm.Threshold;
    // The path's parent id is the link, although the object was added under the lane. Code that
    // compares ParentId therefore sees lane paths of one link as having the same parent. A lane
    // without a section or link gets -1 and no reference line.
    commonInit(lp->Path, id, link != nullptr ? link->ObjId : -1, OT_LanePath);
    lp->RefLine = link != nullptr ? &link->RefLine : nullptr;
    lp->Slot = slot;
    t.Slots[slot] = &lp->Path;
    ++t.n;
    // Moves the search start past the slot just filled: after slot 3 is used, the next search is
    // given 4.
    t.FirstFree = slot + 1;
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    // The lane's back reference is set last, once the path is in the table and registered. It is
    // what makes later calls take the update branch above.
    lane->LanePathId = id;
    return id;
}

int roadLaneAddLanePath(tRoad* road, int laneId)
{
    // Here a road that takes no lane paths counts as nothing to do and gives 0, whereas
    // RoadAddLanePathWithId reports -1 for it.
    if (road == nullptr || legacy(road))
        return 0;
    // Leaving early for a lane that has a path protects its settings: passing null parameters on
    // would overwrite them with the defaults.
    const tRoadLane* lane = laneOf(road, laneId);
    if (lane != nullptr && lane->LanePathId != -1)
        return 0;
    if (RoadAddLanePathWithId(road, laneId, nullptr, -1) < 0)
        return -1;
    /* The new path is marked; it is built with the next builder update. Updating here, while
     * the lane (or the segment that made its section) is still being added, would build the
     * road half-made. */
    return 0;
}

int RoadAddLanePaths(tRoad* road)
{
    // Walks the links, their chain of lane sections and both sides, adding default paths where
    // none exist. A lane that fails is reported and skipped, and the result is still 0, so the
    // return value does not tell whether all lanes got a path.
    if (road == nullptr || legacy(road))
        return 0;
    for (int i = 0; i < road->Links.nSlots; ++i) {
        const tRoadLink* link = road->Links.Slots != nullptr ? road->Links.Slots[i] : nullptr;
        for (const tRoadLaneSection* ls = link != nullptr ? link->FirstLaneSection : nullptr;
             ls != nullptr; ls = ls->Next) {
            for (int side = 0; side < 2; ++side) {
                forLanes(ls, side, [&](const tRoadLane* lane) {
                    if (lane->LanePathId != -1 || lane->Type == ROAD_LANE_TYPE_ROADSIDE)
                        return;
                    if (RoadAddLanePathWithId(road, lane->ObjId, nullptr, -1) < 0) {
                        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                                   "Adding lane paths - failed for lane %h", lane->ObjId);
                        return;
                    }
                    // The update runs after each new path, while the section is still being
                    // walked. Lanes that were skipped or failed do not trigger it.
                    RoadBuilderUpdate(road, PHASE_4);
                });
            }
        }
    }
    return 0;
}

/* ---------------- User paths ---------------- */

int RoadAddUserPathWithId(tRoad* road, int linkId, const tRoadUserPathParam* param, int wantedId)
{
    // Parameters are required here, as user paths have no defaults. A link can hold many user
    // paths, so each successful call makes a new one.
    if (road == nullptr || param == nullptr || legacy(road))
        return -1;
    if (roadObjCheck(road, "adding explicit path", linkId, OT_Link) != 0)
        return -1;
    tRoadLink* link = linkOfObj(road, linkId);
    const int slot = roadPathTableSlot(link->nUserPaths, &link->nUserPathSlots, &link->UserPaths);
    auto* up = slot < 0 ? nullptr
                        : static_cast<tRoadUserPath*>(roadCalloc(1, sizeof(tRoadUserPath)));
    if (up == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding explicit path - memory allocation failed");
        return -1;
    }
    const int id = roadObjAdd(road, linkId, OT_UserPath, up, wantedId);
    if (id < 0) {
        free(up);
        roadMsgAdd(road, id, ROAD_MSG_ERR, "Adding explicit path - creating object failed");
        return -1;
    }
    // Both lists start empty and carry the path's object id as owner, so they can be set up only
    // after roadObjAdd has given that id.
    up->Nodes = {0, 0, NK_UserPathNode, id, nullptr};
    up->Widths = {0, 0, NK_Node1D, id, nullptr};
    up->RefLine = &link->RefLine;
    commonInit(up->Path, id, linkId, OT_UserPath);
    up->Path.Param[0] = param->Param0;
    up->StartWidth = param->StartWidth;
    up->EndWidth = param->EndWidth;
    // Reduces any number to a direction of 1 or -1: 3 becomes 1, while 0 and -2 become -1. Later
    // code compares Dir with exactly these two values.
    up->Path.Dir = param->Dir < 1 ? -1 : 1;
    up->Slot = slot;
    link->UserPaths[slot] = &up->Path;
    ++link->nUserPaths;
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    return id;
}

int RoadAddPathNode(tRoad* road, int userPathId, const tRoadPathNodeParam* param, int wantedId)
{
    // The node is built on the stack, its position is resolved, and the list insertion then makes
    // the stored entry. Returns the object id of the node, or -1.
    if (road == nullptr || param == nullptr || legacy(road))
        return -1;
    if (roadObjCheck(road, "adding path node", userPathId, OT_UserPath) != 0)
        return -1;
    tRoadUserPath* up = roadUserPathOf(road, userPathId);
    tRoadUserPathNode node{};
    node.Head.Id = -1;
    node.sRefKind = param->sRefKind;
    node.sOffset = param->s;
    node.t = param->t;
    node.Slope = param->Slope;
    node.RefObj = param->RefObj;
    double s = 0, t = 0;
    // Resolving s first serves two ends: it rejects parameters that give no position, and it
    // supplies the s at which the node is inserted. The node itself keeps the offset and reference
    // kind as given; t is not used further here.
    if (roadUserPathNodeGetST(road, &node, &s, &t) != 0) {
        roadMsgAdd(road, -23, ROAD_MSG_ERR, "Adding path node - invalid path node parameters");
        return -1;
    }
    /* The insertion gives the node's index in the list; callers get its object id. */
    const int idx = roadNodeListInsert(road, &up->Nodes, s, &node, wantedId);
    if (idx < 0)
        return -1;
    const int id = up->Nodes.Items[idx]->Id;
    roadUpdMarkObj(road, id);
    return id;
}

int RoadAddPathWidth(tRoad* road, int pathId, const tRoadNodeParam* param, int wantedId)
{
    // Adds a width node to a connection path of a junction; paths whose parent is a link are
    // refused with a warning. Returns the node's object id, or -1.
    if (road == nullptr || param == nullptr || legacy(road))
        return -1;
    if (roadObjCheckReady(road, "adding width to path", pathId, OT_ConPath) != 0)
        return -1;
    // The range check below needs the path's length, which the builder computes. The record is
    // therefore fetched after the update, not before.
    RoadBuilderUpdate(road, PHASE_7);
    tRoadConPath* cp = roadConPathOf(road, pathId);
    if (cp == nullptr)
        return -1;
    if (RoadGetObjectType(road, cp->Path.ParentId) != OT_Junction) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Adding path width (object %h) - invalid parent (object %h)",
                   pathId, cp->Path.ParentId);
        return -1;
    }
    if (param->sRefKind != 0 && param->sRefKind != 1) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Adding path width (object %h) - invalid longitudinal reference '%d'", pathId,
                   param->sRefKind);
        return -1;
    }
    const double len = cp->Path.Length;
    // Turns the offset into a distance from the path's start. On a path of length 20, s = 5 with
    // kind 0 stays 5, and with kind 1 becomes 15.
    const double s = param->sRefKind == 0 ? param->s : len - param->s;
    // The range check is left out while either state bit is set. Otherwise s may pass the ends by
    // no more than Eps, which allows for rounding in values meant to lie exactly on an end.
    if ((road->StateFlags & (0x1u | 0x40000u)) == 0 && (s < -Eps || s > len + Eps)) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Adding path width (object %h) -  s=%f not in path range [%g %g]", pathId, s,
                   0.0, len);
        return -1;
    }
    // Tiny negative widths from rounding are accepted: -1e-8 passes, -2e-8 is refused. The message
    // prints an unset slope as 0, so the marker value does not appear as if it were a real slope.
    if (param->Value < -1.1e-8) {
        if (param->Interp == NI_Poly)
            roadMsgAdd(road, -10, ROAD_MSG_ERR,
                       "Adding path width (object %h) - negative width (%f %f %f %f) is not "
                       "allowed",
                       pathId, param->Value, param->Slope, param->c, param->d);
        else
            roadMsgAdd(road, -10, ROAD_MSG_ERR,
                       "Adding path width (object %h) - negative width (%g %g) is not allowed",
                       pathId, param->Value,
                       std::fabs(param->Slope - ROAD_NODE_UNSET) < Eps ? 0.0 : param->Slope);
        return -1;
    }
    tRoadNode1D node{};
    node.Head.Id = -1;
    node.sRefKind = param->sRefKind;
    node.sOffset = param->s;
    node.Value = param->Value;
    // All coefficients start as unset, and then just those that the interpolation kind takes from
    // the caller are filled. Linear and cubic take the slope; polynomial takes slope, c and d.
    // With another kind they all stay unset, even if the caller supplied values.
    node.Slope = node.a = node.b = ROAD_NODE_UNSET;
    node.c = node.d = ROAD_NODE_UNSET;
    node.Interp = param->Interp;
    node.RefObj = -1;
    if (param->Interp == NI_Cubic || param->Interp == NI_Linear) {
        node.Slope = param->Slope;
    } else if (param->Interp == NI_Poly) {
        node.Slope = param->Slope;
        node.c = param->c;
        node.d = param->d;
    }
    // The list is given the computed s for placing the node, while the node keeps the caller's
    // offset and reference kind. A node set from the end thus stays defined from the end.
    const int idx = roadNodeListInsert(road, &cp->Widths, s, &node, wantedId);
    const int id = idx >= 0 ? cp->Widths.Items[idx]->Id : -1;
    if (id < 0) {
        roadMsgAdd(road, -10, ROAD_MSG_ERR, "Adding path width (object %h) - add to list failed",
                   pathId);
        return -1;
    }
    // Both the path and the node are marked, since a new width affects the path as well as the
    // node.
    roadUpdMarkObj(road, pathId);
    roadUpdMarkObj(road, id);
    return id;
}

/* ---------------- Connection paths ---------------- */

int roadConPathCheckParams(tRoad* road, int id, tRoadConPathParam* p, int onLink)
{
    char prefix[64];
    // The id only shapes the message text: -1 means a path being added, anything else an existing
    // one being changed.
    if (id == -1)
        snprintf(prefix, sizeof prefix, "Adding");
    else if ((road->StateFlags & ROAD_SF_REF_IDS) != 0 && roadObjExists(road, id))
        snprintf(prefix, sizeof prefix, "Setting (object <ref=%d>)", id);
    else
        snprintf(prefix, sizeof prefix, "Setting (object %d)", id);
    const char* what[2] = {"start", "end"};
    const int ids[2] = {p->StartPath, p->EndPath};
    // Both ends must name a lane, user or connection path. This applies to junction parents too,
    // which is why it comes before the early return for them.
    for (int k = 0; k < 2; ++k) {
        const int type = RoadGetObjectType(road, ids[k]);
        if (type < 0) {
            roadMsgAdd(road, -23, ROAD_MSG_ERR, "%s connection path - invalid %s path (object %h)",
                       prefix, what[k], ids[k]);
            return -23;
        }
        if (type != OT_LanePath && type != OT_UserPath && type != OT_ConPath) {
            roadMsgAdd(road, -23, ROAD_MSG_ERR, "%s connection path - invalid %s path type '%d'",
                       prefix, what[k], type);
            return -23;
        }
    }
    if (!onLink)
        return 0;
    const tRoadPath* a = roadPathGetCommon(road, p->StartPath);
    const tRoadPath* b = roadPathGetCommon(road, p->EndPath);
    if (a == nullptr || b == nullptr)
        return -23;
    // Directions are compared only when both paths have the same parent. Each link has its own
    // direction of s, so Dir values from different parents say nothing about each other.
    if (a->ParentId == b->ParentId && a->Dir != b->Dir) {
        roadMsgAdd(road, -23, ROAD_MSG_ERR,
                   "%s connection path - paths to be connected must have the same direction",
                   prefix);
        return -23;
    }
    /* Keep the connection point at least 0.5 m inside each joined path. */
    auto adjust = [&](double& off, int ref, double len, const char* which) {
        // The limit lies a little below 0.5 so that a value already set to 0.5 is not reported
        // again because of rounding. With a length of 50, reference 0 and offset 0.2 gives 0.5;
        // reference 1 and offset 49.8 gives 49.5. The change is written to the caller's
        // parameters.
        if ((ref == 0 || ref == 2) && off < 0.499999999) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "%s connection path - %s offset adjusted from '%f' to '%f'", prefix, which,
                       off, 0.5);
            off = 0.5;
        } else if ((ref == 1 || ref == 3) && off > len - 0.499999999) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "%s connection path - %s offset adjusted from '%f' to %f", prefix, which,
                       off, len - 0.5);
            off = len - 0.5;
        }
    };
    adjust(p->StartOffset, p->StartRef, a->Length, "start");
    adjust(p->EndOffset, p->EndRef, b->Length, "end");
    return 0;
}

int RoadAddConPathWithId(tRoad* road, int parentId, int reuse, const tRoadConPathParam* param,
                         int refLineId, int wantedId)
{
    // The parent decides the form of the path: on a link it follows the link's reference line and
    // has a cubic record, in a junction it has a reference line between the two paths and a curve
    // of its own. A negative result means failure and is not always -1.
    if (road == nullptr || param == nullptr || legacy(road))
        return -1;
    tRoadLink* link = linkOfObj(road, parentId);
    tRoadJunction* junc = link == nullptr ? junctionOfObj(road, parentId) : nullptr;
    if (link == nullptr && junc == nullptr)
        return -1;
    // On a link an equal path is always reused; in a junction only when the caller asks for it.
    // The existing path is returned as it stands, so new widths, attributes or Param0 in the call
    // are not applied to it.
    if (link != nullptr || reuse) {
        auto same = [&](const tRoadPath* p) {
            const tRoadConPath* c = roadConPathOf(const_cast<tRoadPath*>(p));
            return c != nullptr && c->StartPathId == param->StartPath &&
                   c->EndPathId == param->EndPath && c->StartRef == param->StartRef &&
                   c->EndRef == param->EndRef &&
                   std::fabs(c->StartOffset - param->StartOffset) <= Eps &&
                   std::fabs(c->EndOffset - param->EndOffset) <= Eps;
        };
        if (link != nullptr) {
            for (int i = 0; link->ConPaths != nullptr && i < link->nConPathSlots; ++i)
                if (link->ConPaths[i] != nullptr && same(link->ConPaths[i]))
                    return link->ConPaths[i]->ObjId;
        } else {
            for (int i = 0; junc->ConPaths != nullptr && i < junc->nConPathSlots; ++i)
                if (junc->ConPaths[i] != -1 && same(roadPathGetCommon(road, junc->ConPaths[i])))
                    return junc->ConPaths[i];
        }
    }
    /* The reuse search above saw the offsets as given; the check may adjust them. */
    tRoadConPathParam prm = *param;
    if (roadConPathCheckParams(road, -1, &prm, link != nullptr) != 0)
        return -1;
    // The two tables differ: a link holds path pointers with null for a free slot, a junction
    // holds object ids with -1. The code that searches or fills them has to keep the two apart.
    const int slot = link != nullptr
                         ? roadPathTableSlot(link->nConPaths, &link->nConPathSlots, &link->ConPaths)
                         : roadPathIdTableSlot(junc->nConPaths, &junc->nConPathSlots,
                                               &junc->ConPaths);
    auto* cp = slot < 0 ? nullptr
                        : static_cast<tRoadConPath*>(roadCalloc(1, sizeof(tRoadConPath)));
    if (cp == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding connection path - memory allocation failed");
        return -1;
    }
    const int id = roadObjAdd(road, parentId, OT_ConPath, cp, wantedId);
    if (id < 0) {
        free(cp);
        roadMsgAdd(road, id, ROAD_MSG_ERR, "Adding connection path - creating object failed");
        return id;
    }
    commonInit(cp->Path, id, parentId, OT_ConPath);
    cp->Slot = slot;
    /* A path that fails from here on is taken out again: no half-built path stays. */
    auto undo = [&] {
        roadObjDel(road, id);
        free(cp);
        return -1;
    };
    if (junc != nullptr) {
        // The junction must already have a reference line joining these two paths; it is not made
        // here. The automatic routines create those lines before they call this function.
        tRoadRefLine* rl = roadJunctionFindConnection(road, parentId, prm.StartPath, prm.EndPath);
        if (rl == nullptr) {
            undo();
            roadMsgAdd(road, -7, ROAD_MSG_ERR,
                       "Adding connection path - missing junction (object %d) reference line "
                       "(%h %h)",
                       parentId, prm.StartPath, prm.EndPath);
            return -1;
        }
        cp->RefLine = rl;
        int ownType = -1;
        auto* own = static_cast<tRoadRefLine*>(roadObjGetData(road, refLineId, &ownType));
        // A given line is accepted as the path's own curve only if it is a reference line, belongs
        // to no link and has a junction as parent. Otherwise, as for the -1 passed by the
        // automatic routines, a new one is created between the same two paths.
        if (own == nullptr || ownType != OT_RefLine || own->Link != nullptr ||
            RoadGetObjectType(road, RoadGetObjectParent(road, refLineId, &ownType)) !=
                OT_Junction) {
            tRoadRefLineParam rp{};
            rp.StartRef = prm.StartPath;
            rp.EndRef = prm.EndPath;
            const int ownId = RoadAddJunctionRefLineWithId(road, parentId, &rp, -1);
            own = static_cast<tRoadRefLine*>(roadObjGetData(road, ownId, &ownType));
            if (ownId < 0 || own == nullptr) {
                undo();
                roadMsgAdd(road, -10, ROAD_MSG_ERR,
                           "Adding connection path - failed to add reference line of xyCurve");
                return -1;
            }
        }
        cp->OwnCurve = own;
        // Records the tie between the curve and the path, which are separate objects.
        roadObjAddDepend(road, own->ObjId, id);
    } else {
        cp->RefLine = &link->RefLine;
        cp->Cubic = static_cast<tRoadConPathCubic*>(roadCalloc(1, sizeof(tRoadConPathCubic)));
        if (cp->Cubic == nullptr) {
            undo();
            roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding connection path - memory allocation failed");
            return -1;
        }
    }
    cp->Widths = {0, 0, NK_Node1D, id, nullptr};
    if (link != nullptr) {
        cp->StartOffset = prm.StartOffset;
        cp->EndOffset = prm.EndOffset;
        cp->StartRef = prm.StartRef;
        cp->EndRef = prm.EndRef;
    } else {
        // Junction paths are stored with these fixed values whatever the caller passed. They equal
        // the references and zero offsets that autoParams gives, and that equality lets the reuse
        // search find a path made by an earlier automatic run.
        cp->StartOffset = cp->EndOffset = 0;
        cp->StartRef = 1;
        cp->EndRef = 0;
    }
    cp->Path.Param[0] = prm.Param0;
    cp->StartWidth = prm.StartWidth;
    cp->EndWidth = prm.EndWidth;
    cp->Path.AttrBits = prm.AttrBits;
    cp->StartPathId = prm.StartPath;
    cp->EndPathId = prm.EndPath;
    // The path enters its parent's table only now, with all fields set. No exit after this point
    // can fail, so undo need not clear a slot.
    if (link != nullptr) {
        link->ConPaths[slot] = &cp->Path;
        ++link->nConPaths;
    } else {
        junc->ConPaths[slot] = id;
        ++junc->nConPaths;
    }
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    return id;
}

int ConPathExists(tRoad* road, int parentId, int startPathId, int endPathId)
{
    // Compares just the two path ids, unlike the reuse search, which also compares references and
    // offsets. Order counts: a path from 7 to 9 is not found when asking for 9 to 7. Returns the
    // first match, or -1.
    if (road == nullptr)
        return -1;
    tRoadLink* link = linkOfObj(road, parentId);
    tRoadJunction* junc = link == nullptr ? junctionOfObj(road, parentId) : nullptr;
    if (link == nullptr && junc == nullptr)
        return -1;
    roadMsgAdd(road, 0, ROAD_MSG_TRACE, "ConPathExists - max=%d",
               link != nullptr ? link->nConPathSlots : junc->nConPathSlots);
    const int n = link != nullptr ? link->nConPathSlots : junc->nConPathSlots;
    for (int i = 0; i < n; ++i) {
        const int id = link != nullptr ? (link->ConPaths[i] != nullptr ? link->ConPaths[i]->ObjId
                                                                       : -1)
                                       : junc->ConPaths[i];
        const tRoadConPath* c = id != -1 ? roadConPathOf(road, id) : nullptr;
        if (c != nullptr && c->StartPathId == startPathId && c->EndPathId == endPathId)
            return id;
    }
    return -1;
}

/* ---------------- Automatic connection paths ---------------- */

namespace {

tRoadConPathParam autoParams(int startPath, int endPath)
{
    // Offsets stay zero from the initializer. Together with references 1 and 0 this is the form in
    // which junction paths are stored, so changing it here would make the reuse search miss and
    // add duplicates.
    tRoadConPathParam p{};
    p.Param0 = 1.0;
    p.StartWidth = p.EndWidth = -1;
    p.StartRef = 1;
    p.EndRef = 0;
    p.StartPath = startPath;
    p.EndPath = endPath;
    p.AttrBits = 31;
    return p;
}

bool autoJunction(const tRoadJunction* j)
{
    // Junctions of the straight and fork kinds get no automatic connection paths. A null junction
    // is refused too, so callers can pass a lookup result directly.
    return j != nullptr && j->Kind != JK_Straight && j->Kind != JK_Fork;
}

} // namespace

int roadArmAutoConPaths(tRoad* road, int lanePathId, int armId, int toward)
{
    // Connects one lane path at an arm with the matching lanes at the junction's other arms. A
    // nonzero toward makes the given path the start of each connection; zero makes it the end. The
    // result is 0 in all cases.
    if (road == nullptr || RoadLibVersionMajor <= 6)
        return 0;
    const tRoadLanePath* lp = roadLanePathOf(road, lanePathId);
    int type = -1;
    const auto* arm = static_cast<tRoadJunctionArm*>(roadObjGetData(road, armId, &type));
    if (lp == nullptr || arm == nullptr || type != OT_JunctionArm)
        return 0;
    const int juncObjId = RoadGetObjectParent(road, armId, &type);
    const tRoadJunction* j = junctionOfObj(road, juncObjId);
    if (!autoJunction(j))
        return 0;
    // With DrivingSide 1 the lanes along the link are on side 0, otherwise on side 1.
    const int forwardSide = road->DrivingSide == 1 ? 0 : 1;
    // Starting at the next arm and stopping on return to this one leaves the arm itself out, so no
    // connection leads back into the same arm. A chain that ends in null is handled as well.
    for (const tRoadJunctionArm* b = arm->Next; b != nullptr && b != arm; b = b->Next) {
        const tRoadLink* link = roadJunctionArmLink(road, b);
        if (link == nullptr)
            continue;
        // The section that touches the junction is the link's first when the link starts at B, and
        // its last when the link ends there.
        const bool startsAtB = link->End[0].ArmObjId == b->ObjId;
        const tRoadLaneSection* ls = startsAtB ? link->FirstLaneSection : link->LastLaneSection;
        if (ls == nullptr)
            continue;
        // These lines have to exist before the loop below, because RoadAddConPathWithId refuses a
        // junction pair that has no reference line.
        roadJunctionAddArmRefLines(road, juncObjId, arm->ObjId, b->ObjId);
        /* Toward: lanes leaving the junction at B; else lanes entering it there. */
        const int need = toward ? (startsAtB ? 1 : -1) : (startsAtB ? -1 : 1);
        for (int side = 0; side < 2; ++side) {
            // Example: the given path runs toward the junction and B's link starts there, so need
            // is 1. With DrivingSide 1, side 0 has direction 1 and is used, and side 1 is skipped.
            const int dir = side == forwardSide ? 1 : -1;
            if (dir != need || ls->nLanes[side] == 0)
                continue;
            forLanes(ls, side, [&](const tRoadLane* lane) {
                if (!autoLaneType(lane->Type) || lane->LanePathId == -1)
                    return;
                const tRoadConPathParam p = toward ? autoParams(lanePathId, lane->LanePathId)
                                                   : autoParams(lane->LanePathId, lanePathId);
                // The result is ignored, so one pair that cannot be joined does not stop the
                // others.
                RoadAddConPathWithId(road, juncObjId, 1, &p, -1, -1);
            });
        }
    }
    return 0;
}

int roadLaneAutoConPaths(tRoad* road, int lanePathId, int end)
{
    // Finds the junctions at the ends of the link that carries this lane path and connects the
    // path there. An end of -1 means both ends, 0 or 1 just that one.
    if (road == nullptr)
        return 0;
    const tRoadLanePath* lp = roadLanePathOf(road, lanePathId);
    int type = -1;
    const auto* lane =
        lp != nullptr ? static_cast<tRoadLane*>(roadObjGetParentData(road, lanePathId, &type))
                      : nullptr;
    if (lane == nullptr || type != OT_Lane || !autoLaneType(lane->Type))
        return 0;
    const tRoadLaneSection* ls = roadLaneGetSection(road, lane);
    const tRoadLink* link = ls != nullptr ? roadLaneSectionGetLink(road, ls) : nullptr;
    if (link == nullptr)
        return 0;
    for (int e = 0; e < 2; ++e) {
        if (end != -1 && end != e)
            continue;
        const double entry = link->End[e].sJuncEntry[0];
        if (link->End[e].Junc < 0 ||
            RoadGetObjectType(road, link->End[e].ArmObjId) != OT_JunctionArm)
            continue;
        RoadBuilderUpdate(road, PHASE_3);
        // Only a section that reaches the point where the link enters the junction is connected.
        // For a section from 40 to 70, an entry at 70 counts and an entry at 75 does not; Eps
        // absorbs rounding at the borders.
        if (entry < ls->s0 - Eps || entry > ls->s0 + ls->Length + Eps)
            continue;
        RoadBuilderUpdate(road, PHASE_6);
        // The path is looked up again because the update may have changed it, and its direction is
        // needed next.
        const tRoadLanePath* now = roadLanePathOf(road, lanePathId);
        if (now == nullptr)
            return 0;
        // At the link's start, a path with direction -1 runs into the junction; at the link's end,
        // one with direction 1 does. Other paths there lead away from it and become the end of the
        // connections.
        const int toward = e == 0 ? now->Path.Dir == -1 : now->Path.Dir == 1;
        roadArmAutoConPaths(road, lanePathId, link->End[e].ArmObjId, toward);
    }
    return 0;
}

int roadLinkAutoConPaths(tRoad* road, tRoadLink* link, int node, int)
{
    // Connects the lane paths of the section at one end of a link. Node 0 is the start and 1 the
    // end; other values do nothing.
    if (road == nullptr || link == nullptr || RoadLibVersionMajor <= 6 || (node != 0 && node != 1))
        return 0;
    RoadBuilderUpdate(road, PHASE_3);
    const tRoadLaneSection* ls = node == 0 ? link->FirstLaneSection : link->LastLaneSection;
    if (ls == nullptr || link->End[node].ArmObjId < 0)
        return 0;
    /* Collect first: the updates below may touch the section's lane tables. */
    int ids[2][64];
    int n[2] = {0, 0};
    for (int side = 0; side < 2; ++side)
        forLanes(ls, side, [&](const tRoadLane* lane) {
            if (lane->LanePathId != -1 && n[side] < 64)
                ids[side][n[side]++] = lane->LanePathId;
        });
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < n[side]; ++i) {
            RoadBuilderUpdate(road, PHASE_3);
            // Passing node on limits the work to this end, even if the link has a junction at
            // both.
            roadLaneAutoConPaths(road, ids[side][i], node);
        }
    return 0;
}

int roadJunctionAutoConPaths(tRoad* road, int junction)
{
    if (road == nullptr || RoadLibVersionMajor <= 6)
        return 0;
    // Creates the junction's reference lines first, since each path added below needs one. The
    // arms are read after that call.
    roadJunctionCreateRefLines(road, junction);
    const tRoadJunction* j = junctionOfObj(road, junction);
    if (road->DrivingSide == 0 || !autoJunction(j) || j->FirstArm == nullptr)
        return 0;
    /* Right-hand traffic drives along the link on side 1, left-hand on side 0. */
    const int alongSide = road->DrivingSide == 1 ? 0 : 1;
    const int againstSide = 1 - alongSide;
    auto lanesAt = [&](const tRoadJunctionArm* arm, bool incoming, const tRoadLaneSection** ls,
                       int* side) {
        const tRoadLink* link = roadJunctionArmLink(road, arm);
        if (link == nullptr)
            return false;
        // Traffic entering the junction from a link that starts here runs against the link; from a
        // link that ends here, along it. For leaving traffic it is the other way round. With
        // DrivingSide 1, incoming lanes at a link's start are therefore on side 1.
        const bool startsHere = link->End[0].ArmObjId == arm->ObjId;
        *ls = startsHere ? link->FirstLaneSection : link->LastLaneSection;
        *side = incoming == startsHere ? againstSide : alongSide;
        return *ls != nullptr;
    };
    // Each ordered pair of different arms is visited once, a giving the entering lanes and b the
    // leaving ones. Three arms in a ring make six pairs, so both directions between two arms are
    // covered.
    for (const tRoadJunctionArm* a = j->FirstArm;;) {
        for (const tRoadJunctionArm* b = a->Next; b != nullptr && b != a; b = b->Next) {
            const tRoadLaneSection *lsIn = nullptr, *lsOut = nullptr;
            int sideIn = 0, sideOut = 0;
            if (!lanesAt(a, true, &lsIn, &sideIn) || !lanesAt(b, false, &lsOut, &sideOut))
                continue;
            RoadBuilderUpdate(road, PHASE_6);
            // Each suitable entering lane is joined with each suitable leaving lane: two in and
            // three out give six paths. Lanes without a lane path are passed over, not given one.
            forLanes(lsIn, sideIn, [&](const tRoadLane* in) {
                if (!autoLaneType(in->Type) || in->LanePathId == -1)
                    return;
                forLanes(lsOut, sideOut, [&](const tRoadLane* out) {
                    if (!autoLaneType(out->Type) || out->LanePathId == -1)
                        return;
                    const tRoadConPathParam p = autoParams(in->LanePathId, out->LanePathId);
                    RoadAddConPathWithId(road, junction, 1, &p, -1, -1);
                });
            });
        }
        a = a->Next;
        // The test stands at the end because the loop starts on the first arm itself; tested at
        // the top, it would stop at once.
        if (a == nullptr || a == j->FirstArm)
            break;
    }
    return 0;
}

/* ---------------- Reversal and lane-section splits ---------------- */

void roadLinkReverseUserPaths(tRoad* road, tRoadLink* link)
{
    // Keeps user paths in place when their link's direction is turned round. The nodes are changed
    // directly and each path is marked for rebuilding.
    if (road == nullptr || link == nullptr || link->UserPaths == nullptr)
        return;
    for (int i = 0; i < link->nUserPathSlots; ++i) {
        tRoadUserPath* up = roadUserPathOf(link->UserPaths[i]);
        if (up == nullptr)
            continue;
        for (int k = 0; k < up->Nodes.Count; ++k) {
            auto* node = reinterpret_cast<tRoadUserPathNode*>(up->Nodes.Items[k]);
            // Turning the link swaps its left and right, so t changes sign. For s the stored
            // offset stays and the reference kind is replaced by its reverse.
            node->t = -node->t;
            node->sRefKind = roadReverseSRef(node->sRefKind);
        }
        up->Path.Dir = -up->Path.Dir;
        roadUpdMarkObj(road, up->Path.ObjId);
    }
}

int roadLanePathMoveConPaths(tRoad* road, int oldId, int newId)
{
    // Hands the junction connection paths at the downstream end of one lane path over to another,
    // then shortens the old path's list. It returns -1 without changes for missing ids, an unknown
    // path or a direction other than 1 or -1.
    if (road == nullptr || oldId == -1 || newId == -1)
        return -1;
    tRoadPath* oldPath = roadPathGetCommon(road, oldId);
    if (oldPath == nullptr || (oldPath->Dir != 1 && oldPath->Dir != -1))
        return -1;
    // A path with direction 1 is the start of its following connections, so its Succ list and
    // their StartPathId are used. With direction -1 the Pred list and EndPathId take that place.
    const bool forward = oldPath->Dir == 1;
    tRoadPathConnList& list = forward ? oldPath->Succ : oldPath->Pred;
    int kept = 0;
    for (int i = 0; i < list.n; ++i) {
        tRoadPath* p = list.Items[i].Path;
        tRoadConPath* cp = p != nullptr && roadObjExists(road, p->ObjId) ? roadConPathOf(p)
                                                                         : nullptr;
        // Connection paths on a link are not redirected. For a junction path, its own curve names
        // the same two paths, so the matching end of the curve has to change along with it. The
        // continue drops the entry from the old list; it is not added to the new path's list here.
        if (cp != nullptr && !roadConPathOnLink(cp)) {
            (forward ? cp->StartPathId : cp->EndPathId) = newId;
            if (cp->OwnCurve != nullptr)
                (forward ? cp->OwnCurve->StartRef : cp->OwnCurve->EndRef) = newId;
            roadUpdMarkObj(road, cp->Path.ObjId);
            continue;
        }
        /* Forward: the remaining connection paths and deleted paths go as well. */
        if (p == nullptr || !roadObjExists(road, p->ObjId) || (forward && cp != nullptr))
            continue;
        // Compacts in place. kept never exceeds i, so no unread entry is overwritten. For a
        // forward path with a junction connection, a link connection and a live lane path, just
        // the lane path is kept, in slot 0.
        list.Items[kept++] = list.Items[i];
    }
    list.n = kept;
    // An empty list is freed explicitly, which avoids calling realloc with size zero. If shrinking
    // fails, realloc leaves the old block valid, so the list goes on using it with the smaller
    // count.
    if (kept == 0) {
        free(list.Items);
        list.Items = nullptr;
    } else if (void* q = realloc(list.Items, sizeof(tRoadPathConn) * static_cast<size_t>(kept))) {
        list.Items = static_cast<tRoadPathConn*>(q);
    }
    return 0;
}
