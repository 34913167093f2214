/*
 * Path access: reading and changing lane, user and connection paths and path nodes through
 * their parameter records, the path id lists of links and junctions, deleting paths (refused
 * while a route uses them, forced when their link, lane, junction or the road goes), and the
 * connection paths at one junction arm or on a whole junction.
 */
#include "road/eval/roadPath.h"

#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double Eps = 1e-9;

// Roads with this flag set have their paths managed elsewhere as far as the entry points here go:
// those that call refused return before touching any path.
bool legacy(const tRoad* road)
{
    return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

// The null test has to come first, because legacy reads ModelFlags through the pointer.
// RoadGetPathTrajRefLine and RoadArmDeleteConPaths do not use this gate and test the road for null
// alone.
bool refused(const tRoad* road)
{
    return road == nullptr || legacy(road);
}

// Typed lookup by id: the record is cast only after the registry has reported the wanted type, so
// an id of another kind gives nullptr and not a wrongly typed pointer.
template <class T>
T* recordOf(const tRoad* road, int id, int wanted)
{
    // Starting at -1 makes a lookup that reports no type fail the comparison below.
    int type = -1;
    void* r = roadObjGetData(road, id, &type);
    return type == wanted ? static_cast<T*>(r) : nullptr;
}

/* The route whose driving path uses the path, -1 none. */
int usingRoute(tRoad* road, int pathId)
{
    int routeId = -1;
    // The last argument 0 makes this a query; the forced deletions pass 1 and ignore the result.
    // Only a result of 1 counts as use, and routeId is not trusted otherwise.
    return roadRoutesDropPath(road, pathId, &routeId, 0) == 1 ? routeId : -1;
}

void refuseInRoute(tRoad* road, const char* what, int routeId)
{
    const char* name = RoadRouteGetName(road, routeId);
    // The name falls back to an empty string because a null pointer must not reach the %s
    // conversion.
    roadMsgAdd(road, -1, ROAD_MSG_ERR,
               "Deleting %s ignored - path is part of route '%s': delete route first", what,
               name != nullptr ? name : "");
}

/* Deletes the connection paths of a list one by one; each deletion changes the list, so the
 * search starts again from its front. */
void deleteListedConPaths(tRoad* road, tRoadPathConnList& list)
{
    // The loop ends when no connection path is left in the list or when a deletion fails. Without
    // the second test a path that cannot be deleted would be found again on each pass and the loop
    // would not end.
    for (;;) {
        int id = -1;
        // Entries of other path kinds may share the list and are passed over. The record lookup
        // also skips entries whose id no longer resolves to a connection path.
        for (int i = 0; i < list.n && id == -1; ++i)
            if (list.Items[i].Path != nullptr && list.Items[i].Path->Type == OT_ConPath &&
                roadConPathOf(road, list.Items[i].Path->ObjId) != nullptr)
                id = list.Items[i].Path->ObjId;
        if (id == -1 || roadConPathDelete(road, id, 1) != 0)
            return;
    }
}

/* Neighbours are lane paths of the same section: none may keep pointing at a deleted one. */
void dropAsNeighbour(tRoad* road, const tRoadPath* p)
{
    // The section is reached through the lane that is the path's parent, so this must run while
    // the path is still registered. If the parent is not a lane, ls stays null and the loops do
    // nothing.
    int type = -1;
    const auto* lane = static_cast<tRoadLane*>(roadObjGetParentData(road, p->ObjId, &type));
    const tRoadLaneSection* ls = type == OT_Lane ? roadLaneGetSection(road, lane) : nullptr;
    for (int side = 0; ls != nullptr && side < 2; ++side)
        for (int i = 0; i < ls->nLanes[side]; ++i) {
            tRoadPath* q = ls->Lanes[side][i] != nullptr
                               ? roadPathGetCommon(road, ls->Lanes[side][i]->LanePathId)
                               : nullptr;
            // Left and Right are tested separately because the neighbours on either side of the
            // deleted path refer to it through different pointers.
            if (q != nullptr && q->Left == p)
                q->Left = nullptr;
            if (q != nullptr && q->Right == p)
                q->Right = nullptr;
        }
}

/* What every path kind gives up when it goes: its place in the graph, its attribute lists and
 * the objects placed on it; then the record, registry entry and slot. */
/* The road goes as a whole: its paths go in one sweep, connection paths first, and no list is
 * read again, so none needs mending. */
bool wholeRoadGoes(const tRoad* road)
{
    return (road->StateFlags & ROAD_SF_DELETING) != 0;
}

// Common end of the three path kinds. The order matters: unlinking, freeing the lists and clearing
// neighbours all use the path's id or record, so roadPathDelete comes last. Routes are not looked
// at here; callers settle that question beforehand.
void freePath(tRoad* road, int id)
{
    tRoadPath* p = roadPathGetCommon(road, id);
    if (p == nullptr)
        return;
    if (!wholeRoadGoes(road))
        roadPathUnlinkAll(road, id);
    // The lists sit in the kind-specific record and not in the common part, so the kind is found
    // by trying the three conversions in turn.
    tRoadPathAttrLists* attrs = nullptr;
    tRoadPathObjList* objs = nullptr;
    if (tRoadLanePath* lp = roadLanePathOf(p)) {
        attrs = &lp->AttrLists;
        objs = &lp->Objs;
    } else if (tRoadUserPath* up = roadUserPathOf(p)) {
        attrs = &up->AttrLists;
        objs = &up->Objs;
    } else if (tRoadConPath* cp = roadConPathOf(p)) {
        attrs = &cp->AttrLists;
        objs = &cp->Objs;
    }
    roadPathAttrListsFree(road, id, attrs);
    roadPathObjListDetach(road, id, objs);
    // Only lane paths are cleared from neighbours, and not when the whole road goes, since the
    // neighbours are then deleted as well.
    if (p->Type == OT_LanePath && !wholeRoadGoes(road))
        dropAsNeighbour(road, p);
    roadPathDelete(road, id);
}

} // namespace

/* ---------------- Freeing and deleting ---------------- */

void roadConPathFree(tRoad* road, int id)
{
    // An id that is not a connection path is ignored without a message. Route use is not checked,
    // so callers either ask usingRoute first or drop the path from its routes.
    if (roadConPathOf(road, id) != nullptr)
        freePath(road, id);
}

// Frees the path together with the connection paths attached at both of its ends. Like
// roadConPathFree it leaves the route check to the caller.
void roadUserPathFree(tRoad* road, int id)
{
    tRoadUserPath* up = roadUserPathOf(road, id);
    if (up == nullptr)
        return;
    // The attached connection paths are found through Pred and Succ, so they have to go before
    // freePath unlinks this path. They are deleted with force, even if a route uses them.
    if (!wholeRoadGoes(road)) {
        deleteListedConPaths(road, up->Path.Pred);
        deleteListedConPaths(road, up->Path.Succ);
    }
    freePath(road, id);
}

// Lane paths have no unforced deletion: routes give the path up first, then the attached
// connection paths go, then the path itself. An id that is not a lane path is ignored without a
// message.
void roadDeleteLanePath(tRoad* road, int lanePathId)
{
    if (road == nullptr || road->LanePaths.Slots == nullptr)
        return;
    tRoadLanePath* lp = roadLanePathOf(road, lanePathId);
    if (lp == nullptr)
        return;
    int routeId = -1;
    roadRoutesDropPath(road, lanePathId, &routeId, 1);
    if (!wholeRoadGoes(road)) {
        deleteListedConPaths(road, lp->Path.Pred);
        deleteListedConPaths(road, lp->Path.Succ);
    }
    freePath(road, lanePathId);
}

// Returns 0 when the path is gone and -1 when the id is wrong or a route uses it. In the second
// case nothing has been changed and a message names the route.
int roadUserPathDeleteChecked(tRoad* road, int id)
{
    if (roadObjCheck(road, "deleting user path", id, OT_UserPath) != 0)
        return -1;
    if (const int route = usingRoute(road, id); route != -1) {
        refuseInRoute(road, "user path", route);
        return -1;
    }
    roadUserPathFree(road, id);
    return 0;
}

int roadUserPathDelete(tRoad* road, int id, int force)
{
    if (roadObjCheck(road, "deleting user path", id, OT_UserPath) != 0)
        return -1;
    // With force the path is first dropped from the routes, so usingRoute is not asked. Without it
    // the behaviour is that of roadUserPathDeleteChecked.
    if (force) {
        int routeId = -1;
        roadRoutesDropPath(road, id, &routeId, 1);
    } else if (const int route = usingRoute(road, id); route != -1) {
        refuseInRoute(road, "user path", route);
        return -1;
    }
    roadUserPathFree(road, id);
    return 0;
}

// The zero result is relied on by deleteListedConPaths, which goes on to the next path only after
// a success. A road with the old-routes flag gives -1, which ends that loop.
int roadConPathDelete(tRoad* road, int id, int force)
{
    if (refused(road) || roadObjCheck(road, "deleting connection path", id, OT_ConPath) != 0)
        return -1;
    if (force) {
        int routeId = -1;
        roadRoutesDropPath(road, id, &routeId, 1);
    } else if (const int route = usingRoute(road, id); route != -1) {
        refuseInRoute(road, "connection path", route);
        return -1;
    }
    roadConPathFree(road, id);
    return 0;
}

// Picks the deletion by the registered type of the id. roadDeleteLanePath has no result, so the
// lane case reports 0; an id of any other type gives -1.
int roadPathDeleteForced(tRoad* road, int id)
{
    switch (RoadGetObjectType(road, id)) {
    case OT_UserPath: return roadUserPathDelete(road, id, 1);
    case OT_ConPath: return roadConPathDelete(road, id, 1);
    case OT_LanePath: roadDeleteLanePath(road, id); return 0;
    default: return -1;
    }
}

void RoadDeleteUserPath(tRoad* road, int id)
{
    if (!refused(road))
        roadUserPathDeleteChecked(road, id);
}

// Same steps as roadConPathDelete with force 0, but without a result: a caller learns of a refusal
// only through the message.
void RoadDeleteConPath(tRoad* road, int id)
{
    if (refused(road) || roadObjCheck(road, "deleting connection path", id, OT_ConPath) != 0)
        return;
    if (const int route = usingRoute(road, id); route != -1) {
        refuseInRoute(road, "connection path", route);
        return;
    }
    roadConPathFree(road, id);
}

// Handles two kinds of node: one without a parent, which is unregistered and released directly,
// and one in a user path's node list. A node with any other parent type is left alone.
void RoadDeletePathNode(tRoad* road, int nodeId)
{
    if (refused(road) || roadObjCheck(road, "deleting path node", nodeId, OT_UserPathNode) != 0)
        return;
    tRoadObj* e = roadObjEntry(road, nodeId);
    if (e->Parent == nullptr) {
        // The record pointer is taken before roadObjDel, because the entry must not be read once
        // the object has left the registry.
        void* node = e->Record;
        roadObjDel(road, nodeId);
        roadNodeRelease(road, NK_UserPathNode, node);   /* a node list's record */
        return;
    }
    if (e->Parent->Type != OT_UserPath)
        return;
    // Parent id and record are copied out first, since removing the node may end the entry they
    // are read from.
    const int pathId = e->Parent->Id;
    tRoadUserPath* up = static_cast<tRoadUserPath*>(e->Parent->Record);
    roadNodeListDel(road, &up->Nodes, e->Record);
    // A path needs at least two nodes. Deleting one of three leaves two and the path is marked for
    // update; deleting one of two leaves one, and the path itself is put up for deletion, which is
    // subject to the route check.
    if (up->Nodes.Count > 1)
        roadUpdMarkObj(road, pathId);
    else
        RoadDeleteUserPath(road, pathId);
}

/* ---------------- Reading and changing ---------------- */

tRoadPath* RoadGetPath(tRoad* road, int id)
{
    return refused(road) ? nullptr : roadPathGetCommon(road, id);
}

// Returns -1 for a refused road or missing output record and -7 for an id that is not a path node.
// The output is written only on success.
int RoadGetPathNode(tRoad* road, int id, tRoadPathNodeParam* out)
{
    if (refused(road) || out == nullptr)
        return -1;
    if (roadObjCheck(road, "getting path node", id, OT_UserPathNode) != 0)
        return -7;
    const auto* n = static_cast<const tRoadUserPathNode*>(roadObjEntry(road, id)->Record);
    // s is handed out as stored, an offset to be read together with sRefKind, and not the
    // resulting position on the link. RoadSetPathNode takes the same form back.
    out->s = n->sOffset;
    out->t = n->t;
    out->Slope = n->Slope;
    out->sRefKind = n->sRefKind;
    out->RefObj = n->RefObj;
    return 0;
}

// Changes a node in two passes: the requested position is evaluated and, if need be, moved into
// the permitted range, then the adjusted parameters are evaluated again before anything is stored.
// The adjustments are written back into param, so the caller sees what was really set.
int RoadSetPathNode(tRoad* road, int id, tRoadPathNodeParam* param)
{
    if (refused(road) || param == nullptr)
        return -1;
    if (roadObjCheck(road, "setting path node", id, OT_UserPathNode) != 0)
        return -7;
    tRoadObj* e = roadObjEntry(road, id);
    auto* node = static_cast<tRoadUserPathNode*>(e->Record);
    tRoadUserPath* up = e->Parent != nullptr && e->Parent->Type == OT_UserPath
                            ? static_cast<tRoadUserPath*>(e->Parent->Record)
                            : nullptr;
    // Without a link there is no range to hold the node to, so the adjustments below are skipped
    // and only the final evaluation applies.
    const tRoadLink* link = up != nullptr && up->RefLine != nullptr ? up->RefLine->Link : nullptr;
    // Builds a temporary node with id -1, so a candidate position can be evaluated while the
    // stored node stays untouched.
    auto asNode = [&](const tRoadPathNodeParam& p) {
        tRoadUserPathNode n{};
        n.Head.Id = -1;
        n.sRefKind = p.sRefKind;
        n.sOffset = p.s;
        n.t = p.t;
        n.Slope = p.Slope;
        n.RefObj = p.RefObj;
        return n;
    };
    double s = 0, t = 0;
    tRoadUserPathNode probe = asNode(*param);
    // A failure at this point is not reported: the adjustments are skipped and the second
    // evaluation below decides.
    if (link != nullptr && roadUserPathNodeGetST(road, &probe, &s, &t) == 0) {
        const double entry0 = link->End[0].sJuncEntry[0], entry1 = link->End[1].sJuncEntry[0];
        // With entries at 12 and 88, a node asked for at 5 becomes sRefKind 2 with s 0, one at 95
        // becomes sRefKind 3 with s 0, and one at 50 keeps its parameters.
        if (s < entry0) {
            param->sRefKind = 2;
            param->s = 0;
        } else if (s > entry1) {
            param->sRefKind = 3;
            param->s = 0;
        }
        /* A node that holds a junction-entry end with connections there keeps its place. */
        const int n = up->Nodes.Count;
        const int idx = roadNodeListIndexOf(road, &up->Nodes, node);
        // Pred and Succ follow the direction of the path, while the two entries follow the s of
        // the link. For Dir -1 the connections at the first node are therefore found in Succ and
        // those at the last node in Pred.
        const bool forward = up->Path.Dir != -1;
        const bool first = idx == 0, last = idx == n - 1;
        // The stored s of the node is compared, not the requested one: what counts is where the
        // node is now.
        const bool atStart = first && std::fabs(node->Head.s - entry0) <= Eps;
        const bool atEnd = last && std::fabs(node->Head.s - entry1) <= Eps;
        const tRoadPathConnList& startConns = forward ? up->Path.Pred : up->Path.Succ;
        const tRoadPathConnList& endConns = forward ? up->Path.Succ : up->Path.Pred;
        if ((atStart && startConns.n > 0) || (atEnd && endConns.n > 0)) {
            // Only the position along the link is restored. The new t, Slope and RefObj still take
            // effect on such a node.
            param->s = node->sOffset;
            param->sRefKind = node->sRefKind;
        }
    }
    probe = asNode(*param);
    // The parameters may have been altered above, so they are evaluated afresh. On failure the
    // node still has its old values, although param may already hold adjusted ones.
    if (roadUserPathNodeGetST(road, &probe, &s, &t) != 0) {
        roadMsgAdd(road, -23, ROAD_MSG_ERR, "Setting path node - invalid parameters");
        return -23;
    }
    node->sOffset = param->s;
    node->t = param->t;
    node->Slope = param->Slope;
    node->sRefKind = param->sRefKind;
    node->RefObj = param->RefObj;
    node->a = node->b = node->c = node->d = 0;
    // The node loses its valid state and is queued for update, and so is its path below, whose
    // course depends on the node.
    roadObjClearValid(road, id);
    roadUpdMarkObj(road, id);
    if (up != nullptr)
        roadUpdMarkObj(road, up->Path.ObjId);
    return 0;
}

int RoadAddPathNodeAutoId(tRoad* road, int userPathId, const tRoadPathNodeParam* param)
{
    if (refused(road))
        return -1;
    return RoadAddPathNode(road, userPathId, param, -1);
}

int RoadAddUserPath(tRoad* road, int linkId, const tRoadUserPathParam* param)
{
    if (refused(road))
        return -1;
    return RoadAddUserPathWithId(road, linkId, param, -1);
}

int RoadGetUserPath(tRoad* road, int id, tRoadUserPathParam* out)
{
    if (refused(road) || out == nullptr)
        return -1;
    if (roadObjCheck(road, "getting user path", id, OT_UserPath) != 0)
        return -7;
    const tRoadUserPath* up = roadUserPathOf(road, id);
    out->Param0 = up->Path.Param[0];
    out->StartWidth = up->StartWidth;
    out->EndWidth = up->EndWidth;
    out->Dir = up->Path.Dir;
    return 0;
}

int RoadSetUserPath(tRoad* road, int id, const tRoadUserPathParam* param)
{
    if (refused(road))
        return -151;
    if (param == nullptr)
        return -1;
    if (roadObjCheck(road, "setting user path", id, OT_UserPath) != 0)
        return -7;
    tRoadUserPath* up = roadUserPathOf(road, id);
    up->Path.Param[0] = param->Param0;
    up->StartWidth = param->StartWidth;
    up->EndWidth = param->EndWidth;
    // Any input is reduced to the two directions: 0 and -3 are stored as -1, 5 is stored as 1.
    up->Path.Dir = param->Dir <= 0 ? -1 : 1;
    roadUpdMarkObj(road, id);
    return 0;
}

// Returns -151 for a refused road, -1 for a missing output record and -7 for a wrong id, so
// callers can tell the three apart. RoadSetLanePath uses the same codes.
int RoadGetLanePath(tRoad* road, int id, tRoadLanePathParam* out)
{
    if (refused(road))
        return -151;
    if (out == nullptr)
        return -1;
    if (roadObjCheck(road, "getting lane path", id, OT_LanePath) != 0)
        return -7;
    const tRoadLanePath* lp = roadLanePathOf(road, id);
    for (int i = 0; i < 3; ++i)
        out->Param[i] = lp->Path.Param[i];
    out->Threshold = lp->Threshold;
    return 0;
}

int RoadSetLanePath(tRoad* road, int id, const tRoadLanePathParam* param)
{
    if (refused(road))
        return -151;
    if (param == nullptr)
        return -1;
    if (roadObjCheck(road, "setting lane path", id, OT_LanePath) != 0)
        return -7;
    tRoadLanePath* lp = roadLanePathOf(road, id);
    for (int i = 0; i < 3; ++i)
        lp->Path.Param[i] = param->Param[i];
    lp->Threshold = param->Threshold;
    roadUpdMarkObj(road, id);
    return 0;
}

int RoadGetLanePathObjId(tRoad* road, int laneId)
{
    if (refused(road))
        return -151;
    if (roadObjCheck(road, "getting lane path object ID", laneId, OT_Lane) != 0)
        return -1;
    // The check above has established that the id is a lane, so the record is used without a null
    // test. The result may be -1 for a lane without a path, the same value as for a wrong id.
    return recordOf<tRoadLane>(road, laneId, OT_Lane)->LanePathId;
}

int RoadAddConPath(tRoad* road, int parentId, const tRoadConPathParam* param)
{
    if (refused(road))
        return -1;
    return RoadAddConPathWithId(road, parentId, 0, param, -1, -1);
}

int RoadGetConPath(tRoad* road, int id, tRoadConPathParam* out)
{
    if (refused(road) || out == nullptr)
        return -1;
    if (roadObjCheck(road, "getting connection path", id, OT_ConPath) != 0)
        return -7;
    const tRoadConPath* cp = roadConPathOf(road, id);
    out->StartOffset = cp->StartOffset;
    out->EndOffset = cp->EndOffset;
    out->Param0 = cp->Path.Param[0];
    out->StartWidth = cp->StartWidth;
    out->EndWidth = cp->EndWidth;
    out->StartRef = cp->StartRef;
    out->EndRef = cp->EndRef;
    out->StartPath = cp->StartPathId;
    out->EndPath = cp->EndPathId;
    out->AttrBits = cp->Path.AttrBits;
    return 0;
}

// The parameters are checked as a whole before the first field is written, so a result of -10
// leaves the path as it was.
int RoadSetConPath(tRoad* road, int id, const tRoadConPathParam* param)
{
    if (refused(road) || param == nullptr)
        return -1;
    if (roadObjCheck(road, "setting connection path", id, OT_ConPath) != 0)
        return -7;
    tRoadConPath* cp = roadConPathOf(road, id);
    const bool onJunction = RoadGetObjectType(road, cp->Path.ParentId) == OT_Junction;
    // The check gets a copy it may modify, because the caller's record is const. From here on the
    // values are taken from the copy.
    tRoadConPathParam p = *param;
    if (roadConPathCheckParams(road, id, &p, onJunction ? 0 : 1) != 0)
        return -10;
    if (roadConPathOnLink(cp)) {
        cp->StartOffset = p.StartOffset;
        cp->EndOffset = p.EndOffset;
        cp->StartRef = p.StartRef;
        cp->EndRef = p.EndRef;
    } else {
        // A path that is not on a link gets fixed offsets and references, whatever the caller
        // passed; a later RoadGetConPath returns these and not the caller's values.
        cp->StartOffset = cp->EndOffset = 0;
        cp->StartRef = 1;
        cp->EndRef = 0;
    }
    cp->Path.Param[0] = p.Param0;
    cp->StartWidth = p.StartWidth;
    cp->EndWidth = p.EndWidth;
    cp->StartPathId = p.StartPath;
    cp->EndPathId = p.EndPath;
    cp->Path.AttrBits = p.AttrBits;
    roadUpdMarkObj(road, id);
    return 0;
}

// 0 means that there is no such path, and -151 that the road was refused, so a caller must not
// judge the direction by sign alone.
int RoadGetPathDir(tRoad* road, int id)
{
    if (refused(road))
        return -151;
    const tRoadPath* p = roadPathGetCommon(road, id);
    return p != nullptr ? p->Dir : 0;
}

// Returns the number of ids and hands the caller an array from roadMalloc. Flag bits choose the
// kinds: 4 connection, 2 user and 1 lane paths. On a link, flags 5 gives the connection paths
// followed by the lane paths; on a junction only bit 4 has an effect. With no ids found the result
// is 0 and the output stays null.
int RoadGetPathObjIds(tRoad* road, int id, int flags, int** out)
{
    if (refused(road) || out == nullptr)
        return -1;
    *out = nullptr;
    if (roadObjCheck(road, "getting path objIds", id, -1) != 0)
        return -1;
    std::vector<int> ids;
    const int type = RoadGetObjectType(road, id);
    if (type == OT_Junction) {
        const auto* j = recordOf<tRoadJunction>(road, id, OT_Junction);
        if ((flags & 4) == 0)
            return 0;
        for (int k = 0; j->ConPaths != nullptr && k < j->nConPathSlots; ++k)
            if (j->ConPaths[k] != -1)
                ids.push_back(j->ConPaths[k]);
    } else if (type == OT_Link) {
        const auto* link = recordOf<tRoadLink>(road, id, OT_Link);
        auto table = [&](tRoadPath* const* slots, int n) {
            for (int k = 0; slots != nullptr && k < n; ++k)
                if (slots[k] != nullptr)
                    ids.push_back(slots[k]->ObjId);
        };
        if ((flags & 4) != 0)
            table(link->ConPaths, link->nConPathSlots);
        if ((flags & 2) != 0)
            table(link->UserPaths, link->nUserPathSlots);
        // The side is the outer loop, so the lane paths of side 0 along the whole link come before
        // those of side 1.
        if ((flags & 1) != 0)
            for (int side = 0; side < 2; ++side)
                for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr;
                     ls = ls->Next)
                    for (int i = 0; i < ls->nLanes[side]; ++i)
                        if (ls->Lanes[side][i] != nullptr && ls->Lanes[side][i]->LanePathId != -1)
                            ids.push_back(ls->Lanes[side][i]->LanePathId);
    } else {
        return -1;
    }
    if (ids.empty())
        return 0;
    *out = static_cast<int*>(roadMalloc(static_cast<int>(ids.size()), static_cast<int>(sizeof(int))));
    if (*out == nullptr)
        return -1;
    for (size_t k = 0; k < ids.size(); ++k)
        (*out)[k] = ids[k];
    return static_cast<int>(ids.size());
}

int RoadGetPathTrajRefLine(tRoad* road, int id)
{
    if (road == nullptr || roadObjCheck(road, "getting path trajectory refline", id, OT_ConPath) != 0)
        return -1;
    const tRoadConPath* cp = roadConPathOf(road, id);
    // Only a path off the links with a curve of its own has a reference line to report; otherwise
    // the result is -1, as for a wrong id.
    return !roadConPathOnLink(cp) && cp->OwnCurve != nullptr ? cp->OwnCurve->ObjId : -1;
}

/* ---------------- Junction connector paths ---------------- */

int RoadArmAddConPaths(tRoad* road, int armId)
{
    if (refused(road))
        return -1;
    if (roadObjCheck(road, "Add connector paths on junction arm", armId, OT_JunctionArm) != 0)
        return -7;
    const int linkId = RoadGetJunctionArmLink(road, armId);
    // No link on the arm, or a library major version of 6 or less, counts as nothing to do and not
    // as an error.
    if (linkId == -1 || RoadLibVersionMajor <= 6)
        return 0;
    // The update comes before the records are looked up, so that link and section are read in
    // their updated state.
    RoadBuilderUpdate(road, PHASE_3);
    const tRoadLink* link = recordOf<tRoadLink>(road, linkId, OT_Link);
    int type = -1;
    const auto* j = static_cast<tRoadJunction*>(roadObjGetParentData(road, armId, &type));
    if (link == nullptr || j == nullptr || type != OT_Junction)
        return 0;
    // If the arm is not the one at end 0 it is taken to be at end 1, without a second comparison.
    const int node = link->End[0].ArmObjId == armId ? 0 : 1;
    const tRoadLaneSection* ls = roadLinkGetLaneSection(link, node == 0 ? 2 : 3);
    /* Straight and fork junctions join their arms' lane paths directly. */
    if (ls == nullptr || j->Kind == JK_Straight || j->Kind == JK_Fork)
        return 0;
    /* Collected first: the updates below may rebuild the section's lane tables. */
    std::vector<int> paths;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < ls->nLanes[side]; ++i) {
            const tRoadLane* lane = ls->Lanes[side][i];
            if (lane != nullptr && lane->Type != 4 && lane->Type != 5 && lane->Type != 12 &&
                lane->LanePathId != -1)
                paths.push_back(lane->LanePathId);
        }
    // The section is remembered by id, as its pointer may not outlive the updates in the loop.
    const int sectionId = ls->ObjId;
    for (const int pathId : paths) {
        RoadBuilderUpdate(road, PHASE_3);
        // Section and path are looked up again by id on each pass, because connection paths made
        // for the previous lane path may have caused changes. A path that has gone meanwhile is
        // skipped.
        const auto* now = recordOf<tRoadLaneSection>(road, sectionId, OT_LaneSection);
        const tRoadLanePath* lp = roadLanePathOf(road, pathId);
        if (now == nullptr || lp == nullptr)
            continue;
        const double entry = link->End[node].sJuncEntry[0];
        // The section must still contain the entry. With s0 80 and length 20, an entry at 100 is
        // accepted and one at 60 is not.
        const bool holds = now->s0 - Eps <= entry && entry <= now->s0 + now->Length + Eps;
        if (!holds || link->End[node].ArmObjId == -1)
            continue;
        RoadBuilderUpdate(road, PHASE_6);
        // The second update may replace records too, so the pointer fetched before it is not used
        // any further.
        lp = roadLanePathOf(road, pathId);
        if (lp == nullptr)
            continue;
        // At end 0 a path with Dir -1 runs towards the junction, at end 1 a path with Dir 1 does.
        // The flag is 1 for these and 0 for paths leading away.
        const int toward = node == 0 ? lp->Path.Dir == -1 : lp->Path.Dir == 1;
        roadArmAutoConPaths(road, pathId, link->End[node].ArmObjId, toward);
    }
    return 0;
}

int RoadJunctionAutoConPaths(tRoad* road, int junctionId)
{
    if (refused(road))
        return -1;
    if (roadObjCheck(road, "auto creating connection path on junction", junctionId,
                     OT_Junction) != 0)
        return -7;
    return roadJunctionAutoConPaths(road, junctionId);
}

int RoadJunctionDeleteConPaths(tRoad* road, int junctionId, int force)
{
    if (refused(road))
        return -1;
    if (roadObjCheck(road, "deleting all connection paths on junction", junctionId,
                     OT_Junction) != 0)
        return -7;
    const auto* j = recordOf<tRoadJunction>(road, junctionId, OT_Junction);
    // Slots are visited by index, and the table and its size are read anew on each pass because
    // the deletions may change them. With force 0 a path used by a route stays, with a message,
    // and the function still returns 0.
    for (int k = 0; j->ConPaths != nullptr && k < j->nConPathSlots; ++k)
        if (j->ConPaths[k] != -1)
            roadConPathDelete(road, j->ConPaths[k], force);
    return 0;
}

int RoadArmDeleteConPaths(tRoad* road, int armId, int force)
{
    if (road == nullptr ||
        roadObjCheck(road, "Delete connector paths on junction arm", armId, OT_JunctionArm) != 0)
        return -7;
    const int linkId = RoadGetJunctionArmLink(road, armId);
    int type = -1;
    const auto* j = static_cast<tRoadJunction*>(roadObjGetParentData(road, armId, &type));
    if (linkId == -1 || j == nullptr || type != OT_Junction || j->nConPaths == 0)
        return 0;
    // The ids are gathered before the first deletion, so the table is not changed while it is
    // read, and an unresolved root below returns -1 with nothing deleted.
    std::vector<int> doomed;
    for (int k = 0; j->ConPaths != nullptr && k < j->nConPathSlots; ++k) {
        const tRoadConPath* cp = j->ConPaths[k] != -1 ? roadConPathOf(road, j->ConPaths[k])
                                                      : nullptr;
        if (cp == nullptr)
            continue;
        const int rootA = RoadGetRootObjId(road, cp->StartPathId);
        const int rootB = RoadGetRootObjId(road, cp->EndPathId);
        if (rootA == -1 || rootB == -1)
            return -1;
        // A path belongs to the arm if either end lies on the arm's link. One with both ends there
        // is still listed once.
        if (rootA == linkId || rootB == linkId)
            doomed.push_back(j->ConPaths[k]);
    }
    for (const int id : doomed)
        roadConPathDelete(road, id, force);
    return 0;
}

/* ---------------- Operation-table rows ---------------- */

int roadPathOpGet(tRoad* road, int id, int type, void* param)
{
    switch (type) {
    case OT_LanePath: return RoadGetLanePath(road, id, static_cast<tRoadLanePathParam*>(param));
    case OT_UserPath: return RoadGetUserPath(road, id, static_cast<tRoadUserPathParam*>(param));
    case OT_ConPath: return RoadGetConPath(road, id, static_cast<tRoadConPathParam*>(param));
    default: return -1;
    }
}

int roadPathOpSet(tRoad* road, int id, int type, const void* param)
{
    switch (type) {
    case OT_LanePath:
        return RoadSetLanePath(road, id, static_cast<const tRoadLanePathParam*>(param));
    case OT_UserPath:
        return RoadSetUserPath(road, id, static_cast<const tRoadUserPathParam*>(param));
    case OT_ConPath: return RoadSetConPath(road, id, static_cast<const tRoadConPathParam*>(param));
    default: return -1;
    }
}

// The type comes from the registry here, not from the caller. For user and connection paths 0
// means that the request was passed on: a path in use by a route is still there, and only the
// message tells.
int roadPathOpDelete(tRoad* road, int id)
{
    switch (RoadGetObjectType(road, id)) {
    case OT_LanePath:
        if (refused(road))
            return -1;
        roadDeleteLanePath(road, id);
        return 0;
    case OT_UserPath: RoadDeleteUserPath(road, id); return 0;
    case OT_ConPath: RoadDeleteConPath(road, id); return 0;
    default: return -1;
    }
}

int roadPathNodeOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddPathNode(road, a->ParentId, static_cast<const tRoadPathNodeParam*>(a->Param),
                           a->WantedId);
}

int roadPathNodeOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetPathNode(road, id, static_cast<tRoadPathNodeParam*>(param));
}

int roadPathNodeOpSet(tRoad* road, int id, int, const void* param)
{
    /* The generic interface hands a read-only record: the write-back goes to a copy. */
    if (param == nullptr)
        return -1;
    // RoadSetPathNode may move the node and write that into its parameter record; through this
    // interface the caller does not see the adjustment.
    tRoadPathNodeParam p = *static_cast<const tRoadPathNodeParam*>(param);
    return RoadSetPathNode(road, id, &p);
}

int roadPathNodeOpDelete(tRoad* road, int id)
{
    RoadDeletePathNode(road, id);
    return 0;
}
