/*
 * Path records: kind lookups, the slot tables of the road, links and junctions, freeing and
 * deleting, and the operation-table rows of the three path types.
 */
#include "road/eval/roadPath.h"
#include "road/eval/roadPathAttr.h"

#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace {

// One row of the table below; roadLanePathThreshold hands out both fields together.
struct tThreshold {
    double Value;
    int    AtLeast;
};

/* By lane type 0..16. */
constexpr tThreshold Thresholds[] = {
    {2.0, 1},  {-1.0, 1}, {-1.0, 1}, {-1.0, 1}, {0.25, 0}, {-1.0, 0}, {-1.0, 1},
    {-1.0, 1}, {-1.0, 1}, {-1.0, 1}, {2.0, 1},  {2.0, 1},  {0.25, 0}, {2.0, 1},
    {2.0, 1},  {2.0, 1},  {2.0, 1},
};

template <class T>
int tableSlot(int32_t n, int32_t* nSlots, T** slots, T empty, int from = 0)
{
    // Grows while one slot is still spare: with 8 slots and n at 7 the table becomes 16 slots. The
    // caller must fill the returned slot and raise its own count, as neither is done here.
    if (n + 1 >= *nSlots || *slots == nullptr) {
        const int grown = *slots == nullptr || *nSlots <= 0 ? 8 : *nSlots * 2;
        // The result goes into a separate pointer, so if realloc fails the old table and its size
        // remain valid.
        auto* p = static_cast<T*>(realloc(*slots, sizeof(T) * static_cast<size_t>(grown)));
        if (p == nullptr)
            return -1;
        // Without a table the old size counts as 0, whatever *nSlots says, so that all new slots
        // are marked empty.
        const int old = *slots == nullptr ? 0 : *nSlots;
        for (int i = old; i < grown; ++i)
            p[i] = empty;
        *slots = p;
        *nSlots = grown;
    }
    // Slots below `from` are not looked at, so a hint above the lowest free slot merely leaves
    // that slot unused.
    for (int i = from < 0 ? 0 : from; i < *nSlots; ++i)
        if ((*slots)[i] == empty)
            return i;
    return -1;
}

void connListFree(tRoadPathConnList& l)
{
    free(l.Items);
    // Resetting the whole list clears its pointer and counts, so freeing it twice is harmless.
    l = {};
}

void attrFree(tRoad* road, tRoadPathAttrLists& lists, tRoadPathObjList& objs)
{
    roadPathAttrListsRelease(road, &lists);
    roadPathObjListRelease(road, &objs);
}

void commonFree(tRoadPath& p)
{
    // Covers what the three path types have in common; each type's own lists are freed in
    // roadPathOpFree.
    free(p.Toggles);
    p.Toggles = nullptr;
    p.nToggles = 0;
    connListFree(p.Pred);
    connListFree(p.Succ);
}

/* Empties the path's slot in the table that holds it. */
void tableRelease(tRoad* road, tRoadObj* e)
{
    if (e->Type == OT_LanePath) {
        auto* lp = static_cast<tRoadLanePath*>(e->Record);
        auto& t = road->LanePaths;
        // The slot is cleared only if it points to this very path, so a record that was never
        // entered, or whose slot was given away, does not disturb another path or the count.
        if (lp->Slot >= 0 && lp->Slot < t.nSlots && t.Slots[lp->Slot] == &lp->Path) {
            t.Slots[lp->Slot] = nullptr;
            --t.n;
            // Keeps the search hint at or below the lowest free slot: with FirstFree at 9,
            // releasing slot 4 sets it to 4.
            t.FirstFree = std::min(t.FirstFree, lp->Slot);
        }
        return;
    }
    // User and connection paths are held by their parent, which is looked up by id. If it is
    // already gone there is no table left to mend.
    const int parentId = e->Type == OT_UserPath
                             ? static_cast<tRoadUserPath*>(e->Record)->Path.ParentId
                             : static_cast<tRoadConPath*>(e->Record)->Path.ParentId;
    int type = -1;
    void* parent = roadObjGetData(road, parentId, &type);
    if (parent == nullptr)
        return;
    if (type == OT_Link) {
        auto* link = static_cast<tRoadLink*>(parent);
        const bool user = e->Type == OT_UserPath;
        const int slot = user ? static_cast<tRoadUserPath*>(e->Record)->Slot
                              : static_cast<tRoadConPath*>(e->Record)->Slot;
        tRoadPath** slots = user ? link->UserPaths : link->ConPaths;
        const int nSlots = user ? link->nUserPathSlots : link->nConPathSlots;
        // The entry is compared by object id, which reads the path in the slot, so that record
        // must still exist here.
        if (slots != nullptr && slot >= 0 && slot < nSlots && slots[slot] != nullptr &&
            slots[slot]->ObjId == e->Id) {
            slots[slot] = nullptr;
            --(user ? link->nUserPaths : link->nConPaths);
        }
    } else if (type == OT_Junction && e->Type == OT_ConPath) {
        auto* j = static_cast<tRoadJunction*>(parent);
        const int slot = static_cast<tRoadConPath*>(e->Record)->Slot;
        // A junction's table holds ids instead of pointers, with -1 for an empty slot, unlike the
        // link tables with their null pointers.
        if (j->ConPaths != nullptr && slot >= 0 && slot < j->nConPathSlots &&
            j->ConPaths[slot] == e->Id) {
            j->ConPaths[slot] = -1;
            --j->nConPaths;
        }
    }
}

} // namespace

/* ---------------- Records ---------------- */

double roadLanePathThreshold(int laneType, int* atLeast)
{
    // Types outside the table give -1.0 with a flag of 1, while type 4, for example, gives 0.25
    // with a flag of 0.
    const bool known = laneType >= 0 && laneType <= 16;
    if (atLeast != nullptr)
        *atLeast = known ? Thresholds[laneType].AtLeast : 1;
    return known ? Thresholds[laneType].Value : -1.0;
}

tRoadLanePath* roadLanePathOf(const tRoad* road, int id)
{
    tRoadObj* e = roadPathEntry(road, id);
    // An id that belongs to another kind of object gives null too, so the result can serve as a
    // type test.
    return e != nullptr && e->Type == OT_LanePath ? static_cast<tRoadLanePath*>(e->Record)
                                                  : nullptr;
}
tRoadUserPath* roadUserPathOf(const tRoad* road, int id)
{
    tRoadObj* e = roadPathEntry(road, id);
    return e != nullptr && e->Type == OT_UserPath ? static_cast<tRoadUserPath*>(e->Record)
                                                  : nullptr;
}
tRoadConPath* roadConPathOf(const tRoad* road, int id)
{
    tRoadObj* e = roadPathEntry(road, id);
    return e != nullptr && e->Type == OT_ConPath ? static_cast<tRoadConPath*>(e->Record)
                                                 : nullptr;
}

int roadConPathOnLink(const tRoadConPath* cp)
{
    // Returns 0 both for a null path and for a connection path whose reference line belongs to no
    // link.
    return cp != nullptr && cp->RefLine != nullptr && cp->RefLine->Link != nullptr ? 1 : 0;
}

int roadPathGetDir(const tRoad* road, int id, int* dir)
{
    const tRoadPath* p = id == -1 ? nullptr : roadPathGetCommon(road, id);
    if (p == nullptr)
        return -1;
    // Any stored value other than 1 is reported as -1, so the caller gets one of two values.
    if (dir != nullptr)
        *dir = p->Dir == 1 ? 1 : -1;
    return 0;
}

tRoadRefLine* roadPathRefLineOf(tRoadPath* p)
{
    if (tRoadLanePath* lp = roadLanePathOf(p))
        return lp->RefLine;
    if (tRoadUserPath* up = roadUserPathOf(p))
        return up->RefLine;
    // No test here: a path that is neither a lane path nor a user path must be a connection path,
    // and `p` must not be null.
    return roadConPathOf(p)->RefLine;
}

tRoadLink* roadPathBaseLinkOf(tRoadPath* p)
{
    tRoadRefLine* rl = roadPathRefLineOf(p);
    return rl != nullptr ? rl->Link : nullptr;
}

tRoadRefLine* roadPathGetRefLineDir(const tRoad* road, int id, int* along)
{
    tRoadPath* p = roadPathGetCommon(road, id);
    if (p == nullptr)
        return nullptr;
    // Written only when the path exists; for an unknown id the caller's variable keeps its old
    // value.
    if (along != nullptr)
        *along = p->Dir == 1 ? 1 : 0;
    return roadPathRefLineOf(p);
}

tRoadLink* roadPathGetBaseLink(const tRoad* road, int id, int* along)
{
    tRoadRefLine* rl = roadPathGetRefLineDir(road, id, along);
    return rl != nullptr ? rl->Link : nullptr;
}

tRoadPathConnList* roadPathGetConnListByEnd(const tRoad* road, int id, int end)
{
    tRoadPath* p = roadPathGetCommon(road, id);
    if (p == nullptr || (end != 0 && end != 1))
        return nullptr;
    // End 0 is the predecessor list and end 1 the successor list. The pointer leads into the path
    // record and is valid only as long as that record.
    return end == 0 ? &p->Pred : &p->Succ;
}

int roadLanePathGetRange(const tRoad* road, int id, double* start, double* end)
{
    const tRoadLanePath* lp = roadLanePathOf(road, id);
    if (lp == nullptr)
        return -1;
    if (start != nullptr)
        *start = lp->sStart;
    if (end != nullptr)
        *end = lp->sEnd;
    // The range is written before this test, so for a path marked ROAD_LP_OUTSIDE the caller
    // receives its values together with -1.
    return (lp->Flags & ROAD_LP_OUTSIDE) != 0 ? -1 : 0;
}

double roadPathGetLength(const tRoad* road, int id, int which)
{
    const tRoadPath* p = roadPathGetCommon(road, id);
    if (p == nullptr)
        return -1;
    // Selector 0 gives Length and any other value gives Extent; an unknown path gives -1 for both.
    return which == 0 ? p->Length : p->Extent;
}

/* ---------------- Tables ---------------- */

int roadPathTableSlot(int32_t n, int32_t* nSlots, tRoadPath*** slots)
{
    return tableSlot<tRoadPath*>(n, nSlots, slots, nullptr);
}

int roadPathTableSlotFrom(int32_t n, int32_t* nSlots, tRoadPath*** slots, int* firstFree)
{
    // Starting at the hint saves scanning the filled front of the table again on every add.
    // tableRelease lowers the hint when an earlier slot becomes free.
    const int slot = tableSlot<tRoadPath*>(n, nSlots, slots, nullptr, *firstFree);
    if (slot >= 0)
        *firstFree = slot;   /* the caller fills it: then the next one is free at the earliest */
    return slot;
}

int roadPathIdTableSlot(int32_t n, int32_t* nSlots, int32_t** slots)
{
    // Id tables mark an empty slot with -1, so new slots are filled with -1 and not with zero.
    return tableSlot<int32_t>(n, nSlots, slots, -1);
}

/* ---------------- Freeing and deleting ---------------- */

void roadPathOpFree(tRoad* road, tRoadObj* e)
{
    // Frees the record and what it owns but does not touch the table that lists the path;
    // roadPathFreeRecord does that first. The null record left behind makes a second call
    // harmless.
    if (e == nullptr || e->Record == nullptr)
        return;
    switch (e->Type) {
    case OT_LanePath: {
        auto* lp = static_cast<tRoadLanePath*>(e->Record);
        commonFree(lp->Path);
        attrFree(road, lp->AttrLists, lp->Objs);
        // This record goes back to the store and not to free, hence the return in place of the
        // break used by the other two types.
        roadStorePut(roadStoreOf(road), lp, sizeof(tRoadLanePath));   /* made in the store */
        e->Record = nullptr;
        return;
    }
    case OT_UserPath: {
        auto* up = static_cast<tRoadUserPath*>(e->Record);
        commonFree(up->Path);
        // The list is cleared first and its array freed afterwards, because clearing works through
        // the list that holds the array.
        roadNodeListClear(road, &up->Nodes);
        free(up->Nodes.Items);
        roadNodeListClear(road, &up->Widths);
        free(up->Widths.Items);
        attrFree(road, up->AttrLists, up->Objs);
        break;
    }
    case OT_ConPath: {
        auto* cp = static_cast<tRoadConPath*>(e->Record);
        commonFree(cp->Path);
        free(cp->Cubic);
        roadNodeListClear(road, &cp->Widths);
        free(cp->Widths.Items);
        attrFree(road, cp->AttrLists, cp->Objs);
        break;
    }
    default:
        return;
    }
    free(e->Record);
    e->Record = nullptr;
}

void roadPathFreeRecord(tRoad* road, tRoadObj* e)
{
    if (e == nullptr || e->Record == nullptr)
        return;
    // Must come first: the slot number and the parent id are read from the record that the next
    // call frees.
    tableRelease(road, e);
    roadPathOpFree(road, e);
}

void roadPathDelete(tRoad* road, int id)
{
    tRoadObj* e = roadPathEntry(road, id);
    if (e == nullptr)
        return;
    tRoadRefLine* ownCurve = nullptr;
    /* While the whole road goes its lanes follow its paths and find none through the registry:
     * a lane's path id needs no mending. */
    if (e->Type == OT_LanePath && (road->StateFlags & ROAD_SF_DELETING) == 0) {
        int type = -1;
        auto* lane = static_cast<tRoadLane*>(roadObjGetParentData(road, id, &type));
        // The lane is changed only if it still names this path; if another path has taken its
        // place, that id stays.
        if (lane != nullptr && type == OT_Lane && lane->LanePathId == id)
            lane->LanePathId = -1;
    } else if (e->Type == OT_ConPath) {
        // Remembered now, because the record that names the curve is freed before the curve
        // itself.
        ownCurve = static_cast<tRoadConPath*>(e->Record)->OwnCurve;
    }
    /* Out of its predecessors' successor lists while the record still names them. */
    roadUpdUnregister(road, id);
    // The record goes before the registry entry, since tableRelease needs the entry's type and id.
    roadPathFreeRecord(road, e);
    roadObjDel(road, id);
    /* A junction connection path owns its own curve. */
    if (ownCurve != nullptr) {
        const tRoadObj* c = roadObjEntry(road, ownCurve->ObjId);
        if (c != nullptr && c->Record == ownCurve)
            roadRefLineFree(road, ownCurve);
    }
}

void roadLinkDeletePaths(tRoad* road, tRoadLink* link)
{
    if (road == nullptr || link == nullptr)
        return;
    // Table pointer and size are read anew in each pass, as deleting a path changes the link.
    // tableRelease only empties slots and moves none, so going on with the next index skips
    // nothing.
    for (int i = 0; link->ConPaths != nullptr && i < link->nConPathSlots; ++i)
        if (link->ConPaths[i] != nullptr)
            roadConPathDelete(road, link->ConPaths[i]->ObjId, 1);
    for (int i = 0; link->UserPaths != nullptr && i < link->nUserPathSlots; ++i)
        if (link->UserPaths[i] != nullptr)
            roadUserPathDelete(road, link->UserPaths[i]->ObjId, 1);
}

void roadPathsDeleteAll(tRoad* road)
{
    if (road == nullptr)
        return;
    /* The routes went before: the paths are freed without the route handling, so that no
     * model switch can keep one. */
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        // Connection paths in junctions go first, then those on links, then the user paths and
        // finally the lane paths.
        tRoadJunction* j = road->Junctions.Slots != nullptr ? road->Junctions.Slots[i] : nullptr;
        if (j == nullptr || j->ConPaths == nullptr)
            continue;
        for (int k = 0; k < j->nConPathSlots; ++k)
            if (j->ConPaths[k] != -1)
                roadConPathFree(road, j->ConPaths[k]);
        // The table is freed after its paths, because tableRelease writes to it when it releases
        // one of them.
        free(j->ConPaths);
        j->ConPaths = nullptr;
        j->nConPaths = j->nConPathSlots = 0;
    }
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* link = road->Links.Slots != nullptr ? road->Links.Slots[i] : nullptr;
        // This pass frees the connection paths of all links; the user paths and the tables of both
        // kinds wait for the second pass.
        for (int k = 0; link != nullptr && link->ConPaths != nullptr && k < link->nConPathSlots;
             ++k)
            if (link->ConPaths[k] != nullptr)
                roadConPathFree(road, link->ConPaths[k]->ObjId);
    }
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* link = road->Links.Slots != nullptr ? road->Links.Slots[i] : nullptr;
        if (link == nullptr)
            continue;
        for (int k = 0; link->UserPaths != nullptr && k < link->nUserPathSlots; ++k)
            if (link->UserPaths[k] != nullptr)
                roadUserPathFree(road, link->UserPaths[k]->ObjId);
        free(link->ConPaths);
        free(link->UserPaths);
        link->ConPaths = link->UserPaths = nullptr;
        // Pointers and counts are reset together, so later loops over the link find nothing, and
        // tableSlot would start again with 8 slots.
        link->nConPaths = link->nUserPaths = link->nConPathSlots = link->nUserPathSlots = 0;
    }
    auto& t = road->LanePaths;
    for (int i = 0; t.Slots != nullptr && i < t.nSlots; ++i)
        if (t.Slots[i] != nullptr)
            roadDeleteLanePath(road, t.Slots[i]->ObjId);
    free(t.Slots);
    // Resets the search hint along with the table, so a new table is searched from its start.
    t = {};
}

/* ---------------- Operation-table rows ---------------- */

int roadPathOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    // The type decides how Param is cast, without any check, so both must be set to match.
    switch (a->Type) {
    case OT_LanePath:
        return RoadAddLanePathWithId(road, a->ParentId,
                                     static_cast<const tRoadLanePathParam*>(a->Param),
                                     a->WantedId);
    case OT_UserPath:
        return RoadAddUserPathWithId(road, a->ParentId,
                                     static_cast<const tRoadUserPathParam*>(a->Param),
                                     a->WantedId);
    case OT_ConPath:
        /* The generic add gives the reuse flag in Index and an own curve in Extra. */
        return RoadAddConPathWithId(road, a->ParentId, a->Index > 0 ? 1 : 0,
                                    static_cast<const tRoadConPathParam*>(a->Param), a->Extra,
                                    a->WantedId);
    default:
        return -1;
    }
}

int roadPathOpUpdate(tRoad* road, tRoadObj* e, int)
{
    // An entry without a record has nothing to update and counts as success, as does a type that
    // is not a path.
    if (e == nullptr || e->Record == nullptr)
        return 0;
    switch (e->Type) {
    case OT_LanePath: return roadLanePathUpdate(road, static_cast<tRoadLanePath*>(e->Record));
    case OT_UserPath: return roadUserPathUpdate(road, static_cast<tRoadUserPath*>(e->Record));
    case OT_ConPath: return roadConPathUpdate(road, static_cast<tRoadConPath*>(e->Record));
    default: return 0;
    }
}

int roadPathOpGeom(const tRoad* road, const tRoadObj* x, tRoadRefGeom* g)
{
    tRoadPath* p = x != nullptr ? roadPathGetCommon(road, x->Id) : nullptr;
    if (p == nullptr)
        return -1;
    // The reference line may be null; the fields taken from it then fall back to 0 or -1 below.
    const tRoadRefLine* rl = roadPathGetRefLineDir(road, x->Id, nullptr);
    g->Dir = p->Dir == -1 ? -1 : 1;
    g->Length = p->Length;
    // These two stay 0 for lane and connection paths; only a user path has nodes to take them
    // from.
    g->FirstS = g->LastS = 0;
    if (tRoadLanePath* lp = roadLanePathOf(p)) {
        g->Start = lp->sStart;
        g->End = lp->sEnd;
    } else if (tRoadConPath* cp = roadConPathOf(p)) {
        g->Start = cp->sStart;
        g->End = cp->sEnd;
    } else {
        tRoadUserPath* up = roadUserPathOf(p);
        const int n = up->Nodes.Count;
        g->FirstS = n > 0 ? up->Nodes.Items[0]->s : 0;
        g->LastS = n > 0 ? up->Nodes.Items[n - 1]->s : 0;
        // Start and End follow the path's direction, while FirstS and LastS follow the node order:
        // with nodes at 10 and 50 and Dir -1, Start is 50 and End is 10. Without nodes all four
        // are 0.
        g->Start = g->Dir == 1 ? g->FirstS : g->LastS;
        g->End = g->Dir == 1 ? g->LastS : g->FirstS;
    }
    const tRoadLink* link = rl != nullptr ? rl->Link : nullptr;
    g->J0 = link != nullptr ? link->End[0].sJuncEntry[0] : 0;
    // Without a link the whole reference line counts: a line of length 200 gives J0 = 0 and J1 =
    // 200. With a link both values come from its two ends.
    g->J1 = link != nullptr ? link->End[1].sJuncEntry[0] : (rl != nullptr ? rl->Length : 0);
    g->RefLineId = rl != nullptr ? rl->ObjId : -1;
    g->LinkId = link != nullptr ? link->ObjId : -1;
    return 0;
}

tRoadNodeList* roadPathNode1DList(tRoad* road, tRoadObj* x)
{
    // Returns the width list inside the record, so edits act on the path directly and the pointer
    // ends with the record. Lane paths have no such list and give null.
    if (x == nullptr || x->Record == nullptr)
        return nullptr;
    if (x->Type == OT_ConPath)
        return &static_cast<tRoadConPath*>(x->Record)->Widths;
    if (x->Type == OT_UserPath)
        return &static_cast<tRoadUserPath*>(x->Record)->Widths;
    (void)road;
    return nullptr;
}
