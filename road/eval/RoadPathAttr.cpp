/* Path attribute lists (speed, wind, user kinds) carried along the path graph, and the per-path
 * object lists of markers. */
#include "road/eval/roadPathAttr.h"

#include "road/core/roadStore.h"
#include "road/eval/roadMarker.h"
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

// Positions closer than this count as the same s, both when entries are replaced and when they are
// looked up.
constexpr double Eps = 1e-9;
// Set on the registry entry of a path once roadPathListsUpdate has gone over it.
constexpr unsigned PathListsBuilt = 0x10000000u;
// Set on the registry entry of a marker when roadMarkerDropPath takes a path out of its
// references.
constexpr unsigned MarkerPathsChanged = 0x100000u;

// Tables may be missing and may have gaps, so both the table and each slot are tested. The
// visitors can rely on a non-null path.
template <class F> void forSlots(tRoadPath** slots, int n, F&& f)
{
    for (int i = 0; slots != nullptr && i < n; ++i)
        if (slots[i] != nullptr)
            f(slots[i]);
}

template <class F> void forLinks(tRoad* road, F&& f)
{
    for (int i = 0; road->Links.Slots != nullptr && i < road->Links.nSlots; ++i)
        if (tRoadLink* l = road->Links.Slots[i])
            f(l);
}

template <class F> void forJunctions(tRoad* road, F&& f)
{
    for (int i = 0; road->Junctions.Slots != nullptr && i < road->Junctions.nSlots; ++i)
        if (tRoadJunction* j = road->Junctions.Slots[i])
            f(j);
}

/* Every lane, user and connection path: lane paths first, then per link, then per junction. */
template <class F> void forAllPaths(tRoad* road, F&& f)
{
    forSlots(road->LanePaths.Slots, road->LanePaths.nSlots, f);
    forLinks(road, [&](tRoadLink* l) {
        forSlots(l->UserPaths, l->nUserPathSlots, f);
        forSlots(l->ConPaths, l->nConPathSlots, f);
    });
    forJunctions(road, [&](tRoadJunction* j) {
        // Junctions hold path ids where links hold pointers, so each id is resolved first; -1
        // marks an empty slot.
        for (int k = 0; j->ConPaths != nullptr && k < j->nConPathSlots; ++k)
            if (tRoadPath* p = j->ConPaths[k] != -1 ? roadPathGetCommon(road, j->ConPaths[k])
                                                     : nullptr)
                f(p);
    });
}

tRoadObjList* markerList(const tRoadRefLine* rl)
{
    return rl != nullptr && rl->ObjLists != nullptr ? &rl->ObjLists->Lists[OLK_Marker] : nullptr;
}

/* Marker kind of list i. */
int kindOfList(int i)
{
    // Inverse of roadPathAttrListIdx: list 2 belongs to kind 7, and kind 7 leads back to list 2.
    return i == 0 ? MK_DrvSpeed : i == 1 ? MK_EnvWind : i + 5;
}

bool onJunction(const tRoadPath* p)
{
    return p->Type == OT_ConPath && !roadConPathOnLink(roadConPathOf(const_cast<tRoadPath*>(p)));
}

/* Speed of the speed type of the path's link or junction. */
double parentSpeed(tRoad* road, const tRoadPath* p)
{
    int type = -1;
    void* rec = roadObjGetData(road, p->ParentId, &type);
    // If the parent is neither a link nor a junction, st stays -1 and RoadGetRSTSpeed is asked
    // with that.
    int st = -1;
    if (rec != nullptr && type == OT_Link)
        st = static_cast<tRoadLink*>(rec)->SpeedType;
    else if (rec != nullptr && type == OT_Junction)
        st = static_cast<tRoadJunction*>(rec)->SpeedType;
    return RoadGetRSTSpeed(road, st);
}

// set is 1 for a value a marker really states and 0 for a fallback. The difference decides what is
// carried on: only entries with 1 are propagated along lane paths.
struct Value {
    double v;
    int set;
};

// Translates a marker into a list value by kind. A speed of 30 gives {30, 1}, a negative speed the
// speed type's value with set 0, wind 0 gives {0, 0}, and a user kind gives 1 or 0 by its active
// flag.
Value markerValue(tRoad* road, const tRoadMarker* m, int kind, const tRoadPath* p)
{
    if (kind == MK_DrvSpeed) {
        const double v = m->values != nullptr
                             ? static_cast<const tRoadMarkerValDrvSpeed*>(m->values)->speed : 0;
        /* A negative speed asks for the road speed type's. */
        if (v < -Eps)
            return {parentSpeed(road, p), 0};
        // A speed of exactly 0 is an explicit value, unlike a wind of 0 below.
        return {v, 1};
    }
    if (kind == MK_EnvWind) {
        const double v = m->values != nullptr
                             ? static_cast<const tRoadMarkerValEnvWind*>(m->values)->speed : 0;
        return std::fabs(v) <= Eps ? Value{0, 0} : Value{v, 1};
    }
    return (m->flags & MF_Active) != 0 ? Value{1.0, 1} : Value{0.0, 0};
}

void setEntry(tRoad* road, tRoadPath* p, int i, double s, const tRoadMarker* m, int kind)
{
    tRoadPathAttrLists* a = roadPathAttrListsOf(p);
    if (i >= a->n)
        return;   /* its slots could not be made */
    const Value v = markerValue(road, m, kind, p);
    roadPathAttrListSet(road, &a->Items[i], s, v.v, m->Place.ObjId, v.set);
}

int typeOf(const tRoad* road, int id)
{
    return id >= 0 ? RoadGetObjectType(road, id) : -1;
}

bool isPathType(int t)
{
    return t == OT_LanePath || t == OT_UserPath || t == OT_ConPath;
}

/* Valid markers of a kind on a reference line, in list order. */
template <class F> void forMarkers(tRoad* road, const tRoadRefLine* rl, int kind, F&& f)
{
    const tRoadObjList* l = markerList(rl);
    for (int i = 0; l != nullptr && l->Items != nullptr && i < l->Count; ++i) {
        tRoadMarker* m = roadMarkerOfPlace(l->Items[i]);
        if (m->kind == kind && roadObjIsValid(road, m->Place.ObjId))
            f(m);
    }
}

/* A marker placed on a path: the entry at its s converted to the path. */
void setOnOwnPath(tRoad* road, int i, const tRoadMarker* m, int kind)
{
    // If the marker's s cannot be converted to the path it depends on, the marker leaves no entry.
    double s = 0;
    if (roadPathRefSToS(road, m->dependsOnId, m->Place.sRange[0], &s) == 0)
        setEntry(road, roadPathGetCommon(road, m->dependsOnId), i, s, m, kind);
}

// Enters the markers of one kind into the lane paths of a link. Besides its own section, a marker
// also serves lanes that begin further on in its direction and have no predecessor, as propagation
// along the path graph cannot reach those.
void laneMarkers(tRoad* road, tRoadLink* link, int i, int kind)
{
    double prevS = 0;
    forMarkers(road, &link->RefLine, kind, [&](tRoadMarker* m) {
        const double sM = m->Place.sRange[0];
        const int vt = typeOf(road, m->dependsOnId);
        if (vt == OT_LanePath) {
            setOnOwnPath(road, i, m, kind);
        } else if (vt != OT_UserPath && vt != OT_ConPath) {
            const bool along = m->dirValid == 1;
            // Along the link the side is 1 for DrivingSide -1 and 0 otherwise; against the link it
            // is the other way round.
            const int side = along == (road->DrivingSide == -1) ? 1 : 0;
            bool own = true, haveS = false;
            double sOwn = 0;
            for (tRoadLaneSection* ls = roadLinkGetLaneSectionAt(link, sM, nullptr); ls != nullptr;) {
                for (int k = 0; ls->Lanes[side] != nullptr && k < ls->nLanes[side]; ++k) {
                    const tRoadLane* lane = ls->Lanes[side][k];
                    tRoadPath* p = lane != nullptr && lane->LanePathId != -1
                                       ? roadPathGetCommon(road, lane->LanePathId) : nullptr;
                    if (p == nullptr)
                        continue;
                    // In the marker's own section the entry goes to its converted s. In later
                    // sections a lane path gets it at 0, and only if it has no predecessor; the
                    // others are left to roadLanePathAttrPropagate.
                    if (own) {
                        /* One conversion serves every lane of the section. */
                        if (!haveS && roadPathRefSToS(road, p->ObjId, sM, &sOwn) != 0)
                            break;
                        haveS = true;
                        setEntry(road, p, i, sOwn, m, kind);
                    } else if (roadLanePathFirstPredecessor(road, p->ObjId) == -1) {
                        setEntry(road, p, i, 0, m, kind);
                    }
                }
                // A marker that depends on some object is confined to the section it stands in.
                if (m->dependsOnId != -1)
                    break;
                if (along) {
                    // Walking along the link goes on to its end. A marker visited later replaces
                    // an earlier one's entry at s 0, because roadPathAttrListSet overwrites an
                    // entry at the same s.
                    ls = ls->Next;
                } else {
                    // Against the link the walk stops where the previous marker takes over. With
                    // sections from 0, 30 and 60, the previous marker at 40 and this one at 90,
                    // the sections from 60 and 30 are served and the one from 0 is not.
                    if (ls->s0 <= prevS + Eps)
                        break;
                    ls = ls->Prev;
                }
                own = false;
            }
        }
        // Taken from every valid marker of this kind, whatever it depends on or which way it
        // applies.
        prevS = sM;
    });
}

void userPathMarkers(tRoad* road, tRoadLink* link, int i, int kind)
{
    if (link->nUserPaths == 0)
        return;
    forMarkers(road, &link->RefLine, kind, [&](tRoadMarker* m) {
        const int vt = typeOf(road, m->dependsOnId);
        if (vt == OT_UserPath) {
            setOnOwnPath(road, i, m, kind);
        } else if (!isPathType(vt)) {
            // A marker not tied to a path serves the user paths of the link that run in its
            // direction, are valid and can convert its s. Markers tied to a lane or connection
            // path are passed over.
            forSlots(link->UserPaths, link->nUserPathSlots, [&](tRoadPath* p) {
                double s = 0;
                if (p->Dir == m->dirValid && roadObjIsValid(road, p->ObjId) &&
                    roadPathRefSToS(road, p->ObjId, m->Place.sRange[0], &s) == 0)
                    setEntry(road, p, i, s, m, kind);
            });
        }
    });
}

void linkConPathMarkers(tRoad* road, tRoadLink* link, int i, int kind)
{
    if (link->nConPaths == 0)
        return;
    forMarkers(road, &link->RefLine, kind, [&](tRoadMarker* m) {
        const int vt = typeOf(road, m->dependsOnId);
        if (vt == OT_ConPath) {
            setOnOwnPath(road, i, m, kind);
        } else if (!isPathType(vt)) {
            const double sM = m->Place.sRange[0];
            forSlots(link->ConPaths, link->nConPathSlots, [&](tRoadPath* p) {
                double a = 0, b = 0;
                if (!roadObjIsValid(road, p->ObjId) || roadPathGetRefRange(road, p->ObjId, &a, &b) < 0)
                    return;
                // a and b are the reference-line positions of the path's start and end, so a is
                // the larger for a path running against the line. The two tests reject markers
                // outside the range and also those whose direction does not match the path's.
                if (m->dirValid == 1 && (sM < a - Eps || sM > b + Eps))
                    return;
                if (m->dirValid == -1 && (sM < b - Eps || sM > a + Eps))
                    return;
                // Distance from the path's start: with a 80, b 50, a marker at 70 and direction
                // -1, (70 - 80) * -1 gives 10.
                setEntry(road, p, i, (sM - a) * m->dirValid, m, kind);
            });
        }
    });
}

void juncConPathMarkers(tRoad* road, int i, int kind)
{
    forJunctions(road, [&](tRoadJunction* j) {
        for (int r = 0; j->RefLines != nullptr && r < j->nRefLineSlots; ++r)
            forMarkers(road, j->RefLines[r], kind, [&](tRoadMarker* m) {
                // On junction reference lines only markers tied to a connection path count, and
                // their s is used for the path without conversion.
                if (typeOf(road, m->dependsOnId) == OT_ConPath)
                    setEntry(road, roadPathGetCommon(road, m->dependsOnId), i, m->Place.sRange[0],
                             m, kind);
            });
    });
}

bool endsExplicit(const tRoadPathAttrList* l)
{
    // Only the last entry matters, since its value is the one in force where the path ends and the
    // next begins.
    return l != nullptr && l->n > 0 && l->Items[l->n - 1].Set == 1;
}

/* A start entry from the first fitting predecessor: explicitOnly 1 takes only an explicit entry
 * and goes on looking, 0 takes the first predecessor's entry whatever it is. */
void startFromPredecessor(tRoad* road, tRoadPath* p, int i, bool explicitOnly)
{
    tRoadPathAttrLists* a = roadPathAttrListsOf(p);
    if (i >= a->n)
        return;
    tRoadPathAttrList** lists = a->Items;
    const tRoadPathAttrList* own = lists[i];
    // An explicit entry of the path's own at s 0 takes precedence over whatever a predecessor
    // offers.
    if (own != nullptr && own->n > 0 && std::fabs(own->Items[0].s) <= Eps && own->Items[0].Set == 1)
        return;
    for (int k = 0; k < p->Pred.n; ++k) {
        tRoadPath* q = p->Pred.Items[k].Path;
        if (q == nullptr || (q->Type != OT_LanePath && q->Type != OT_UserPath))
            continue;
        // t is the position on the predecessor where p branches off, read from the matching Succ
        // item. A predecessor without such an item keeps t at -1 and is skipped.
        double t = -1;
        for (int n = 0; n < q->Succ.n; ++n)
            if (q->Succ.Items[n].Path == p) {
                t = q->Succ.Items[n].s;
                break;
            }
        const tRoadPathAttrList* ql = roadPathAttrListAt(q, i);
        if (t < 0 || ql == nullptr || ql->n == 0)
            continue;
        // Takes the entry in force at the branching point: with 50 from s 0 and 80 from s 30, a
        // path leaving at 40 starts with 80.
        const tRoadPathAttrEntry e = ql->Items[roadPathAttrFind(ql, t)];
        if (!explicitOnly || e.Set == 1) {
            roadPathAttrListSetStart(road, &lists[i], e.Value, e.MarkerId, e.Set);
            return;
        }
    }
}

// Records in the marker which paths list it, the counterpart of the path's object list. workN[0]
// counts the references in use and workN[1] the slots; a slot with PathId -1 is free. False means
// that memory ran out, and the marker is then unchanged.
bool markerKeepsPath(tRoad* road, tRoadMarker* m, int pathId, double s)
{
    auto* refs = static_cast<tRoadMarkerPathRef*>(m->workBuf);
    int freeSlot = -1;
    for (int k = 0; refs != nullptr && k < m->workN[1]; ++k) {
        if (refs[k].PathId == pathId)
            return true;
        if (refs[k].PathId == -1 && freeSlot < 0)
            freeSlot = k;
    }
    // The array grows by two slots when none is free: with 2 of 2 in use it becomes 4, the new
    // reference goes to slot 2 and slot 3 stays free.
    if (freeSlot < 0) {
        const int n = m->workN[1] + 2;
        constexpr size_t R = sizeof(tRoadMarkerPathRef);
        auto* grown = static_cast<tRoadMarkerPathRef*>(roadStoreMove(
            roadStoreOf(road), refs, size_t(m->workN[1]) * R, size_t(n) * R, size_t(m->workN[1]) * R));
        if (grown == nullptr)
            return false;
        // New slots must be marked free, as the search above takes any other PathId for a
        // reference in use.
        for (int k = m->workN[1]; k < n; ++k)
            grown[k] = {-1, 0};
        freeSlot = m->workN[1];
        m->workBuf = grown;
        m->workN[1] = n;
        refs = grown;
    }
    refs[freeSlot] = {pathId, s};
    ++m->workN[0];
    return true;
}

} // namespace

/* ---------------- Lists ---------------- */

int roadPathAttrListSet(tRoad* road, tRoadPathAttrList** list, double s, double value,
                        int markerId, int set)
{
    // Inserts or replaces an entry so that the list stays in ascending s without two entries at
    // the same s, which roadPathAttrFind needs for its search. The list itself is created on first
    // use. Returns -1 if list is null or memory runs out.
    if (list == nullptr)
        return -1;
    tRoadStore* st = roadStoreOf(road);
    if (*list == nullptr) {
        *list = static_cast<tRoadPathAttrList*>(roadStoreGetZero(st, sizeof(tRoadPathAttrList)));
        if (*list == nullptr)
            return -1;
    }
    tRoadPathAttrList& l = **list;
    int k = 0;
    while (k < l.n && l.Items[k].s < s - Eps)
        ++k;
    const tRoadPathAttrEntry e = {value, s, markerId, set};
    // With entries at 0, 20 and 40, setting s 20 overwrites the second; setting s 30 falls through
    // and is inserted before 40.
    if (k < l.n && std::fabs(l.Items[k].s - s) <= Eps) {
        l.Items[k] = e;
        return 0;
    }
    if (l.n >= l.nSlots || l.Items == nullptr) {
        // Capacity goes 1, 2, 4 and so on. If growing fails, the list keeps its old entries and
        // size.
        const int n = l.nSlots > 0 ? 2 * l.nSlots : 1;
        auto* grown = static_cast<tRoadPathAttrEntry*>(
            roadStoreMove(st, l.Items, sizeof(tRoadPathAttrEntry) * size_t(l.nSlots),
                          sizeof(tRoadPathAttrEntry) * size_t(n), sizeof(tRoadPathAttrEntry) * size_t(l.n)));
        if (grown == nullptr)
            return -1;
        l.Items = grown;
        l.nSlots = n;
    }
    std::memmove(&l.Items[k + 1], &l.Items[k], sizeof(tRoadPathAttrEntry) * static_cast<size_t>(l.n - k));
    l.Items[k] = e;
    ++l.n;
    return 0;
}

int roadPathAttrListSetStart(tRoad* road, tRoadPathAttrList** list, double value, int markerId,
                             int set)
{
    return roadPathAttrListSet(road, list, 0, value, markerId, set);
}

void roadPathAttrListFree(tRoad* road, tRoadPathAttrList** list)
{
    if (list == nullptr || *list == nullptr)
        return;
    tRoadStore* st = roadStoreOf(road);
    // The store is told the size of each block it takes back, so nSlots must be the allocated
    // capacity and not the number of entries in use.
    roadStorePut(st, (*list)->Items, sizeof(tRoadPathAttrEntry) * size_t((*list)->nSlots));
    roadStorePut(st, *list, sizeof(tRoadPathAttrList));
    *list = nullptr;
}

// Gives -1 for a kind without a list. User kinds must lie below the number of registered types,
// and the index below nPathAttrLists, which roadPathListsUpdate sets; before that has run with the
// new types, a new kind may have no list yet.
int roadPathAttrListIdx(const tRoad* road, int kind)
{
    int i = -1;
    if (kind == MK_DrvSpeed)
        i = 0;
    else if (kind == MK_EnvWind)
        i = 1;
    else if (kind >= MK_FirstUser && kind < road->nUserMarkerTypes)
        i = kind - 5;
    return i >= 0 && i < road->nPathAttrLists ? i : -1;
}

void roadPathAttrListsRelease(tRoad* road, tRoadPathAttrLists* a)
{
    if (a == nullptr)
        return;
    for (int i = 0; i < a->n; ++i)
        roadPathAttrListFree(road, &a->Items[i]);
    // The table of pointers goes after the lists it points to, and its size is taken from n before
    // that is cleared.
    roadStorePut(roadStoreOf(road), a->Items, size_t(a->n) * sizeof(tRoadPathAttrList*));
    a->Items = nullptr;
    a->n = 0;
}

tRoadPathObjList* roadPathObjListOf(tRoadPath* p)
{
    switch (p != nullptr ? p->Type : -1) {
    case OT_LanePath: return &roadLanePathOf(p)->Objs;
    case OT_UserPath: return &roadUserPathOf(p)->Objs;
    case OT_ConPath: return &roadConPathOf(p)->Objs;
    default: return nullptr;
    }
}

// Only the list's memory is given back. References that markers hold to the path in workBuf stay
// as they are.
void roadPathObjListRelease(tRoad* road, tRoadPathObjList* objs)
{
    if (objs == nullptr)
        return;
    roadStorePut(roadStoreOf(road), objs->Items, sizeof(tRoadPathObjList::tItem) * size_t(objs->nSlots));
    *objs = {};
}

tRoadPathAttrList* roadPathGetAttrList(const tRoad* road, int pathId, int kind)
{
    if (road == nullptr)
        return nullptr;
    const int i = roadPathAttrListIdx(road, kind);
    return i >= 0 ? roadPathAttrListAt(roadPathGetCommon(road, pathId), i) : nullptr;
}

// Finds the entry in force at s, that is the last one at or before it, and -1 for a missing or
// empty list. A position before the first entry gives 0.
int roadPathAttrFind(const tRoadPathAttrList* list, double s)
{
    if (list == nullptr || list->n <= 0)
        return -1;
    /* Binary search: the lists of long paths carry many speed changes. */
    int lo = 0, hi = list->n;
    // lo ends as the number of entries at or before s. For entries at 0, 30 and 60 and s 45, mid 1
    // moves lo to 2, mid 2 moves hi to 2, and the result is index 1.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (list->Items[mid].s <= s + Eps)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo > 0 ? lo - 1 : 0;
}

tRoadPathObjList* roadPathGetObjList(const tRoad* road, int pathId)
{
    return road != nullptr ? roadPathObjListOf(roadPathGetCommon(road, pathId)) : nullptr;
}

// Carries the last value of a lane path into the lane paths that follow. The mark lets each be
// visited once per list, which also ends the walk on closed rings; roadPathListsUpdate clears the
// marks before it starts another list.
int roadLanePathAttrPropagate(tRoad* road, int listIdx, const tRoadPathConnList* succ,
                              const tRoadPathAttrList* src)
{
    if (road == nullptr || succ == nullptr || !endsExplicit(src))
        return 0;
    /* Depth first with an explicit stack: a long chain of sections must not deepen the C stack. */
    struct Item {
        const tRoadPathConnList* succ;
        tRoadPathAttrEntry e;
    };
    std::vector<Item> stack{{succ, src->Items[src->n - 1]}};
    while (!stack.empty()) {
        // The item is copied before it is popped, because the push_back below may reuse or move
        // its storage.
        const Item it = stack.back();
        stack.pop_back();
        for (int k = 0; k < it.succ->n; ++k) {
            tRoadPath* q = it.succ->Items[k].Path;
            if (q == nullptr || q->Type != OT_LanePath)
                continue;
            tRoadLanePath* lp = roadLanePathOf(q);
            if ((lp->Flags & ROAD_LP_ATTR_MARK) != 0 || listIdx >= lp->AttrLists.n)
                continue;
            // A reference to the slot is needed, since setting the start may create the list and
            // store its pointer there.
            tRoadPathAttrList*& l = lp->AttrLists.Items[listIdx];
            // An explicit start of the path's own is kept; otherwise the incoming value is written
            // at s 0.
            if (l == nullptr || l->n == 0 || l->Items[0].Set != 1)
                roadPathAttrListSetStart(road, &l, it.e.Value, it.e.MarkerId, it.e.Set);
            lp->Flags |= ROAD_LP_ATTR_MARK;
            // What is passed on is this path's own last value. If 80 arrives and the path has an
            // explicit 50 at s 30, it starts with 80 and its successors receive 50.
            if (endsExplicit(l))
                stack.push_back({&q->Succ, l->Items[l->n - 1]});
        }
    }
    return 0;
}

void roadMarkerPathsRelease(tRoad* road, tRoadMarker* m)
{
    roadStorePut(roadStoreOf(road), m->workBuf, size_t(m->workN[1]) * sizeof(tRoadMarkerPathRef));
    m->workBuf = nullptr;
    m->workN[0] = m->workN[1] = 0;
}

// Frees the path's slot in the marker without shrinking the array, so markerKeepsPath can use it
// again. Ids that do not resolve to a marker are ignored.
void roadMarkerDropPath(tRoad* road, int markerId, int pathId)
{
    const tRoadObj* e = road != nullptr ? roadObjEntry(road, markerId) : nullptr;
    if (e == nullptr || e->Record == nullptr || !roadMarkerIsType(e->Type))
        return;
    auto* m = static_cast<tRoadMarker*>(e->Record);
    auto* refs = static_cast<tRoadMarkerPathRef*>(m->workBuf);
    for (int k = 0; refs != nullptr && k < m->workN[1]; ++k)
        if (refs[k].PathId == pathId) {
            refs[k] = {-1, 0};
            --m->workN[0];
            roadObjEntry(road, markerId)->Flags |= MarkerPathsChanged;
        }
}

// Rebuilds the list of markers on one path from its reference line, ordered by s along the path,
// and returns their number. Markers accepted here also get a reference back to the path.
int roadPathObjListUpdate(tRoad* road, int pathId)
{
    tRoadPath* p = road != nullptr ? roadPathGetCommon(road, pathId) : nullptr;
    tRoadPathObjList* objs = roadPathObjListOf(p);
    if (objs == nullptr)
        return 0;
    ++road->IterChanges;
    roadPathObjListRelease(road, objs);

    const tRoadRefLine* rl = nullptr;
    double a = 0, b = 0;
    int dir = 1;
    const bool junction = onJunction(p);
    // Off the links the path has its own curve, so the range is 0 to its length, the direction is
    // 1 and marker positions need no conversion.
    if (junction) {
        rl = roadConPathOf(p)->OwnCurve;
        b = rl != nullptr ? rl->Length : 0;
    } else {
        rl = roadPathGetRefLineDir(road, pathId, nullptr);
        dir = p->Dir == -1 ? -1 : 1;
        // The path's two ends are converted to the reference line; for a path running against it,
        // a comes out larger than b, hence the ordering into lo and hi below.
        if (roadPathSToRefS(road, pathId, 0, 0, &a) != 0 ||
            roadPathSToRefS(road, pathId, p->Length, 0, &b) != 0)
            return 0;
    }
    const tRoadObjList* list = markerList(rl);
    const double lo = std::min(a, b), hi = std::max(a, b);
    // -2 stands for no link, so that it cannot be confused with the -1 of a marker that depends on
    // nothing.
    const int owner = rl != nullptr && rl->Link != nullptr ? rl->Link->ObjId : -2;
    for (int i = 0; list != nullptr && list->Items != nullptr && i < list->Count; ++i) {
        tRoadMarker* m = roadMarkerOfPlace(list->Items[i]);
        if (m->dependsOnId != -1 && m->dependsOnId != owner && m->dependsOnId != pathId)
            continue;
        // The marker's whole range must lie on the path. With lo 50 and hi 80, a range of 60 to 70
        // is accepted and one of 75 to 85 is not.
        if (m->dirValid != dir || m->Place.sRange[0] < lo - Eps || m->Place.sRange[1] > hi + Eps)
            continue;
        double s = m->Place.sRange[0];
        if (!junction && roadPathRefSToS(road, pathId, m->Place.sRange[0], &s) != 0)
            continue;
        if (objs->n >= objs->nSlots) {
            const int n = objs->nSlots > 0 ? 2 * objs->nSlots : 2;
            auto* grown = static_cast<tRoadPathObjList::tItem*>(roadStoreMove(
                roadStoreOf(road), objs->Items, sizeof(tRoadPathObjList::tItem) * size_t(objs->nSlots),
                sizeof(tRoadPathObjList::tItem) * size_t(n), sizeof(tRoadPathObjList::tItem) * size_t(objs->n)));
            // Without memory the list keeps the markers entered so far.
            if (grown == nullptr)
                break;
            objs->Items = grown;
            objs->nSlots = n;
        }
        int k = 0;
        // Insertion keeps the list sorted; a marker at the same s as an earlier one is placed
        // before it.
        while (k < objs->n && objs->Items[k].s < s)
            ++k;
        std::memmove(&objs->Items[k + 1], &objs->Items[k],
                     sizeof(tRoadPathObjList::tItem) * static_cast<size_t>(objs->n - k));
        objs->Items[k] = {m->Place.ObjId, s};
        ++objs->n;
        markerKeepsPath(road, m, pathId, s);
    }
    if (objs->n == 0)
        roadPathObjListRelease(road, objs);
    return objs->n;
}

namespace {

/* Whether the path lists were built from what the road holds now: no object was added, removed,
 * changed or updated since, and the marker types and speeds of the speed types are the same. */
bool pathListsCurrent(const tRoad* road)
{
    const auto& from = road->PathListsFrom;
    return from.Built == 1 && from.ObjChanges == road->ObjChanges &&
           from.nUserMarkerTypes == road->nUserMarkerTypes &&
           std::memcmp(from.RSTSpeed, road->RSTSpeed, sizeof from.RSTSpeed) == 0;
}

/* Sizes a path's slots to n lists, keeping those below n and freeing the rest; false without
 * memory (the path keeps its slots). */
bool sizeLists(tRoad* road, tRoadPathAttrLists* a, int n)
{
    if (a == nullptr)
        return false;
    if (a->n == n)
        return true;
    if (n == 0) {
        roadPathAttrListsRelease(road, a);
        return true;
    }
    // The new table is zeroed, so slots beyond the kept ones start without a list.
    tRoadStore* st = roadStoreOf(road);
    auto** items = static_cast<tRoadPathAttrList**>(
        roadStoreGetZero(st, size_t(n) * sizeof(tRoadPathAttrList*)));
    if (items == nullptr)
        return false;
    const int keep = std::min(a->n, n);
    // Kept lists change tables by pointer only. Going from 4 lists to 2 moves lists 0 and 1 and
    // frees 2 and 3, after which the old table can be released.
    for (int i = 0; i < keep; ++i)
        items[i] = a->Items[i];
    for (int i = keep; i < a->n; ++i)
        roadPathAttrListFree(road, &a->Items[i]);
    roadStorePut(st, a->Items, size_t(a->n) * sizeof(tRoadPathAttrList*));
    a->Items = items;
    a->n = n;
    return true;
}

} // namespace

// Rebuilds the lists of the whole road when they are out of date. Defaults come first, then for
// each kind the markers, the propagation along lane paths and the starts taken from predecessors;
// the object lists follow at the end. Each stage reads what the one before has written, so the
// order must stay.
int roadPathListsUpdate(tRoad* road)
{
    if (road == nullptr || pathListsCurrent(road))
        return 0;
    ++road->IterChanges;
    // With nUserMarkerTypes 9 there are 4 lists: speed, wind and the kinds 7 and 8. The number is
    // capped at the limit and does not go below 0.
    const int n = std::max(0, std::min(road->nUserMarkerTypes - 5, int{ROAD_PATH_N_ATTR_LISTS}));
    road->nPathAttrLists = n;

    forAllPaths(road, [&](tRoadPath* p) {
        tRoadPathAttrLists* a = roadPathAttrListsOf(p);
        if (!sizeLists(road, a, n))
            return;
        for (int i = 0; i < n; ++i) {
            // Setting n to 0 empties the list but keeps its memory for the refill.
            if (a->Items[i] != nullptr)
                a->Items[i]->n = 0;
            // A default with set 0 and no marker is placed at s 0, so a lookup finds a value even
            // on a path without markers. An explicit entry at 0 overwrites it later.
            roadPathAttrListSetStart(road, &a->Items[i], i == 0 ? parentSpeed(road, p) : 0, -1, 0);
        }
    });

    for (int i = 0; i < n; ++i) {
        const int kind = kindOfList(i);
        // The marks belong to one list at a time; left over from the previous kind they would keep
        // lane paths from receiving this one.
        forSlots(road->LanePaths.Slots, road->LanePaths.nSlots,
                 [](tRoadPath* p) { roadLanePathOf(p)->Flags &= ~ROAD_LP_ATTR_MARK; });
        forLinks(road, [&](tRoadLink* l) { laneMarkers(road, l, i, kind); });
        forLinks(road, [&](tRoadLink* l) { userPathMarkers(road, l, i, kind); });
        forLinks(road, [&](tRoadLink* l) { linkConPathMarkers(road, l, i, kind); });
        juncConPathMarkers(road, i, kind);

        forSlots(road->LanePaths.Slots, road->LanePaths.nSlots, [&](tRoadPath* p) {
            tRoadLanePath* lp = roadLanePathOf(p);
            const tRoadPathAttrList* l = roadPathAttrListAt(p, i);
            // A marked path was reached by an earlier propagation, which has already carried its
            // end value on.
            if ((lp->Flags & ROAD_LP_ATTR_MARK) == 0 && endsExplicit(l))
                roadLanePathAttrPropagate(road, i, &p->Succ, l);
        });
        // Runs after the lane paths are finished, because a user path reads its start value from
        // them.
        forLinks(road, [&](tRoadLink* l) {
            forSlots(l->UserPaths, l->nUserPathSlots,
                     [&](tRoadPath* p) { startFromPredecessor(road, p, i, true); });
        });
        forLinks(road, [&](tRoadLink* l) {
            // On a link the first usable predecessor's entry is taken even if it is a default,
            // whereas on a junction below only an explicit one is, so that the speed of the
            // junction's own speed type otherwise remains.
            forSlots(l->ConPaths, l->nConPathSlots,
                     [&](tRoadPath* p) { startFromPredecessor(road, p, i, false); });
        });
        forJunctions(road, [&](tRoadJunction* j) {
            for (int k = 0; j->ConPaths != nullptr && k < j->nConPathSlots; ++k)
                if (tRoadPath* p = j->ConPaths[k] != -1 ? roadPathGetCommon(road, j->ConPaths[k])
                                                         : nullptr)
                    startFromPredecessor(road, p, i, true);
        });
    }

    forAllPaths(road, [&](tRoadPath* p) {
        // Lane paths are updated whether valid or not; user and connection paths only if valid.
        if (p->Type == OT_LanePath || roadObjIsValid(road, p->ObjId))
            roadPathObjListUpdate(road, p->ObjId);
        if (tRoadObj* e = roadObjEntry(road, p->ObjId))
            e->Flags |= PathListsBuilt;
    });
    // The state is recorded after the work is done, so that changes counted during the rebuild do
    // not make the new lists look outdated on the next call.
    auto& from = road->PathListsFrom;
    from.Built = 1;
    from.ObjChanges = road->ObjChanges;
    from.nUserMarkerTypes = road->nUserMarkerTypes;
    std::memcpy(from.RSTSpeed, road->RSTSpeed, sizeof from.RSTSpeed);
    return 0;
}
