/*
 * Node lists: pointer arrays of node records sorted by s, with replacement at equal s.
 */
#include "road/core/roadNodeList.h"
#include "road/core/RoadSpline.h"
#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadLegacyRoute.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double Eps = 1e-9;

bool kindOk(int kind) { return kind >= 1 && kind <= 9; }

int objTypeOfKind(int kind)
{
    switch (kind) {
    case NK_Node1D: return OT_Node1D;
    case NK_Node2D: return OT_Node2D;
    case NK_UserPathNode: return OT_UserPathNode;
    default: return -1;
    }
}

bool near(double a, double b) { return std::fabs(a - b) <= Eps; }

/* The whole road is being deleted: its store's blocks go with the store. */
bool roadGoes(const tRoad* road)
{
    return road != nullptr && (road->StateFlags & ROAD_SF_DELETING) != 0;
}

void releaseBuffers(tRoad* road, int kind, tRoadNodeHead* node)
{
    if (kind != NK_Buffers || node == nullptr)
        return;
    auto* n = reinterpret_cast<tRoadNodeBuffers*>(node);
    if (!roadGoes(road))   /* else they go with the road's store */
        for (int k = 0; k < 2; ++k)
            roadNodeBufRelease(road, n->Buf[k], n->Counts[k]);
    n->Buf[0] = n->Buf[1] = nullptr;
}

void freeNode(tRoad* road, const tRoadNodeList* list, tRoadNodeHead* node)
{
    if (node == nullptr)
        return;
    if (list->OwnerId != -1 && road != nullptr && node->Id != -1)
        roadObjDel(road, node->Id);
    releaseBuffers(road, list->Kind, node);
    if (!roadGoes(road))   /* else the record goes with the road's store */
        roadNodeRelease(road, list->Kind, node);
}

/* The i with s_i - eps <= s < s_i+1 - eps over the n-1 intervals, or -1. A binary search that
 * branches: the nodes it reads are blocks of their own, mostly not in the cache, and the
 * predicted branches let the next node's load start before the last one arrived (a search
 * without branches waits for each). */
int intervalSearch(tRoadNodeHead* const* items, int n, double s)
{
    int lo = 0, hi = n - 2;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (s < items[mid]->s - Eps)
            hi = mid - 1;
        else if (s >= items[mid + 1]->s - Eps)
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

int grow(tRoad* road, tRoadNodeList* list)
{
    if (list->Items == nullptr) {
        int cap = list->Capacity > 0 ? list->Capacity : 2;
        tRoadNodeHead** items = roadNodeItemsAlloc(road, cap);
        if (items == nullptr)
            return -4;
        list->Items = items;
        list->Capacity = cap;
        return 0;
    }
    if (list->Count < list->Capacity)
        return 0;
    if (list->Capacity > (1 << 29))
        return -4;
    const int cap = list->Capacity * 2;
    const size_t old = static_cast<size_t>(list->Capacity) * sizeof(void*);
    void* p = roadStoreMove(roadStoreOf(road), list->Items, old,
                            static_cast<size_t>(cap) * sizeof(void*), old);
    if (p == nullptr)
        return -4;
    list->Items = static_cast<tRoadNodeHead**>(p);
    memset(list->Items + list->Capacity, 0, old);   /* the slots from Count on are empty */
    list->Capacity = cap;
    return 0;
}

void repair(tRoadNodeList* list, int i)
{
    if (i < 0 || i >= list->Count)
        return;
    tRoadNodeHead* n = list->Items[i];
    if (i + 1 < list->Count) {
        n->sNext = list->Items[i + 1]->s;
        n->ds = n->sNext - n->s;
    } else {
        n->sNext = n->s;
        n->ds = 0;
    }
}

/* Adds a registry object for the node under the list's owner and registers it. */
void addObject(tRoad* road, const tRoadNodeList* list, int objType, tRoadNodeHead* node,
               int wantedId)
{
    int id = roadObjAdd(road, list->OwnerId, objType, node, wantedId);
    node->Id = id >= 0 ? id : -1;
    if (id >= 0)
        roadUpdRegister(road, id);
}

void pointEntryAt(tRoad* road, int id, tRoadNodeHead* node)
{
    if (tRoadObj* e = roadObjEntry(road, id); e != nullptr)
        e->Record = node;
}

bool isAutomatic(const tRoadNodeList* list, const void* record)
{
    if (list->Kind != NK_Node1D || record == nullptr)
        return false;
    const auto* n = static_cast<const tRoadNode1D*>(record);
    return n->RefObj == ROAD_NODE_AUTO_REF && n->Head.Id == -1;
}

/* Places a copy of the record at s, or replaces the node there; the index, or < 0. */
int insertAt(tRoad* road, tRoadNodeList* list, double s, const void* record, int wantedId)
{
    if (list == nullptr || !kindOk(list->Kind))
        return -1;
    const int n = list->Count;
    int index = -1;
    bool replace = false;
    if (n == 0) {
        index = 0;
    } else if (near(s, list->Items[n - 1]->s)) {
        index = n - 1;
        replace = true;
    } else if (s < list->Items[0]->s - Eps) {
        index = 0;
    } else if (s > list->Items[n - 1]->s) {
        index = n;
    } else {
        if (!(s >= -Eps && s <= list->Items[n - 1]->s + Eps))   /* NaN too: no place */
            return -1;
        int i = near(s, list->Items[0]->s) ? 0 : intervalSearch(list->Items, n, s);
        if (i < 0)
            return -1;
        if (near(s, list->Items[i]->s)) {
            index = i;
            replace = true;
        } else {
            index = i + 1;
        }
    }
    const int objType = objTypeOfKind(list->Kind);
    const int size = roadNodeSize(list->Kind);
    if (replace) {
        if (isAutomatic(list, record))
            return ROAD_NODE_AUTO_EXISTS;
        roadNodeListSetAt(road, list, objType, record, size, index, wantedId);
        list->Items[index]->s = s;
    } else {
        if (grow(road, list) != 0)
            return -4;
        /* A copy overwrites the whole record: only a node without one starts cleared. */
        auto* node = static_cast<tRoadNodeHead*>(roadNodeAlloc(road, list->Kind, record == nullptr));
        if (node == nullptr)
            return -4;
        if (record != nullptr)
            memcpy(node, record, static_cast<size_t>(size));
        else
            node->Id = -1;
        if (list->OwnerId != -1 && objType != -1 && road != nullptr) {
            int id = node->Id;
            if (id == -1) {
                addObject(road, list, objType, node, wantedId);
            } else if (id == wantedId) {
                pointEntryAt(road, id, node);
            } else {
                roadObjDel(road, id);
                addObject(road, list, objType, node, wantedId);
            }
        } else {
            node->Id = -1;
        }
        if (index < n)   /* an append, the common case while a road is read, moves nothing */
            memmove(list->Items + index + 1, list->Items + index,
                    static_cast<size_t>(n - index) * sizeof(void*));
        list->Items[index] = node;
        list->Count = n + 1;
        node->s = s;
    }
    repair(list, index);
    repair(list, index - 1);
    return index;
}

} // namespace

int roadNodeSize(int kind)
{
    switch (kind) {
    case 1: case 2:
        /* Records of the road parts that use these kinds begin with the head; they grow it
         * when they are built. */
        return static_cast<int>(sizeof(tRoadNodeHead));
    case ROAD_NK_LEGACY_ELEM: return static_cast<int>(sizeof(tRoadLegacyRouteElem));
    case ROAD_NK_LEGACY_PATH: return static_cast<int>(sizeof(tRoadLegacyPathNode));
    case NK_Node1D: return static_cast<int>(sizeof(tRoadNode1D));
    case NK_RefLinePoint: return static_cast<int>(sizeof(tRoadRefLinePiece));
    case NK_Node2D: return static_cast<int>(sizeof(tRoadNode2D));
    case NK_UserPathNode: return static_cast<int>(sizeof(tRoadUserPathNode));
    case NK_Buffers: return static_cast<int>(sizeof(tRoadNodeBuffers));
    default: return -1;
    }
}

void* roadNodeAlloc(tRoad* road, int kind, bool zero)
{
    const int size = roadNodeSize(kind);
    if (size <= 0)
        return nullptr;
    tRoadStore* st = roadStoreOf(road);
    return zero ? roadStoreGetZero(st, static_cast<size_t>(size))
                : roadStoreGet(st, static_cast<size_t>(size));
}

void roadNodeRelease(tRoad* road, int kind, void* node)
{
    if (node != nullptr)
        roadStorePut(roadStoreOf(road), node, static_cast<size_t>(roadNodeSize(kind)));
}

tRoadNodeHead** roadNodeItemsAlloc(tRoad* road, int capacity)
{
    if (capacity <= 0)
        return nullptr;
    return static_cast<tRoadNodeHead**>(roadStoreGetZero(
        roadStoreOf(road), static_cast<size_t>(capacity) * sizeof(tRoadNodeHead*)));
}

void roadNodeItemsRelease(tRoad* road, tRoadNodeHead** items, int capacity)
{
    if (items != nullptr)
        roadStorePut(roadStoreOf(road), items,
                     static_cast<size_t>(capacity) * sizeof(tRoadNodeHead*));
}

void* roadNodeBufAlloc(tRoad* road, int count)
{
    if (count <= 0)
        return nullptr;
    return roadStoreGetZero(roadStoreOf(road), static_cast<size_t>(count) * ROAD_NODE_BUF_ITEM);
}

void roadNodeBufRelease(tRoad* road, void* buf, int count)
{
    if (buf != nullptr)
        roadStorePut(roadStoreOf(road), buf, static_cast<size_t>(count) * ROAD_NODE_BUF_ITEM);
}

int roadNodeListInsert(tRoad* road, tRoadNodeList* list, double s, const void* record,
                       int wantedId)
{
    /* insertAt checks the list and grows the array only where a node is added. */
    return insertAt(road, list, s, record, wantedId);
}

void roadNodeListSetAt(tRoad* road, tRoadNodeList* list, int objectType, const void* record,
                       int recordSize, int index, int wantedId)
{
    if (list == nullptr || index < 0 || index >= list->Count || recordSize <= 0)
        return;
    tRoadNodeHead* node = list->Items[index];
    const int p = node->Id;
    const bool owned = list->OwnerId != -1 && road != nullptr && objectType != -1;
    releaseBuffers(road, list->Kind, node);
    if (record != nullptr) {
        if (record != node)
            memcpy(node, record, static_cast<size_t>(recordSize));
        if (!owned)
            return;
        const int c = node->Id;
        if (c != -1) {
            if (c != p && p != -1)
                roadObjDel(road, p);
            if (wantedId == c) {
                pointEntryAt(road, c, node);
                return;
            }
            roadObjDel(road, c);
            node->Id = -1;
        }
    } else {
        memset(node, 0, static_cast<size_t>(recordSize));
        node->Id = -1;
        if (!owned)
            return;
    }
    /* The node has no id now. */
    if (p != -1 && p == wantedId && roadObjEntry(road, p) != nullptr) {
        node->Id = p;
        pointEntryAt(road, p, node);
        return;
    }
    if (p != -1 && roadObjEntry(road, p) != nullptr)
        roadObjDel(road, p);
    addObject(road, list, objectType, node, wantedId);
}

int roadNodeListFind(const tRoadNodeList* list, double s, int hint, int* direction)
{
    if (list == nullptr || list->Count <= 0 || list->Items == nullptr)
        return -1;
    const int n = list->Count;
    tRoadNodeHead* const* it = list->Items;
    if (!(s >= -Eps && s <= it[n - 1]->s + Eps))   /* NaN too: no piece holds it */
        return -1;
    if (near(s, it[0]->s))
        return 0;
    if (near(s, it[n - 1]->s))
        return n - 2;
    if (hint >= 0 && hint < n) {
        const tRoadNodeHead* h = it[hint];
        if (s >= h->s - Eps && s < h->sNext - Eps)
            return hint;
        if (s > h->sNext + Eps && hint < n - 2) {
            const tRoadNodeHead* nx = it[hint + 1];
            if (s >= nx->s - Eps && s < nx->sNext - Eps) {
                if (direction != nullptr)
                    *direction = 1;
                return hint + 1;
            }
        } else if (s < h->s - Eps && hint > 0 && s >= it[hint - 1]->s - Eps) {
            if (direction != nullptr)
                *direction = 0;
            return hint - 1;
        }
    }
    return intervalSearch(it, n, s);
}

int roadNodeListFindAlong(const tRoadNodeList* list, double s, int* last)
{
    /* The checks before the search as roadNodeListFind has them, then the interval test the
     * search applies, on the last piece and its successor: the intervals do not overlap, so a
     * piece that holds s is the one the search finds. */
    int i = -1;
    const int n = list != nullptr && list->Items != nullptr ? list->Count : 0;
    const int k = *last;
    if (n > 1 && k >= 0 && k < n - 1) {
        tRoadNodeHead* const* it = list->Items;
        if (s >= -Eps && s <= it[n - 1]->s + Eps && !near(s, it[0]->s) && !near(s, it[n - 1]->s)) {
            if (s >= it[k]->s - Eps && s < it[k + 1]->s - Eps)
                i = k;
            else if (k + 2 < n && s >= it[k + 1]->s - Eps && s < it[k + 2]->s - Eps)
                i = k + 1;
        }
    }
    if (i < 0)
        i = roadNodeListFind(list, s, -1, nullptr);
    *last = i;
    return i;
}

int roadNodeListIndexOf(const tRoad*, const tRoadNodeList* list, const void* node)
{
    if (list == nullptr || node == nullptr)
        return -1;
    for (int i = 0; i < list->Count; ++i) {
        if (list->Items[i] == node)
            return i;
    }
    return -1;
}

void roadNodeListDelRange(tRoad* road, tRoadNodeList* list, int first, int last)
{
    if (list == nullptr || first < 0 || first >= list->Count || last >= list->Count ||
        last < first)
        return;
    for (int i = first; i <= last; ++i)
        freeNode(road, list, list->Items[i]);
    const int removed = last - first + 1;
    memmove(list->Items + first, list->Items + last + 1,
            static_cast<size_t>(list->Count - last - 1) * sizeof(void*));
    list->Count -= removed;
    for (int i = list->Count; i < list->Count + removed; ++i)
        list->Items[i] = nullptr;
    if (list->Count == 0) {
        roadNodeItemsRelease(road, list->Items, list->Capacity);
        list->Items = nullptr;
        return;
    }
    repair(list, first - 1);
}

int roadNodeListDelIdx(tRoad* road, tRoadNodeList* list, int index)
{
    if (list == nullptr || index < 0 || index >= list->Count)
        return -1;
    freeNode(road, list, list->Items[index]);
    memmove(list->Items + index, list->Items + index + 1,
            static_cast<size_t>(list->Count - index - 1) * sizeof(void*));
    --list->Count;
    list->Items[list->Count] = nullptr;
    repair(list, index - 1);
    return 0;
}

int roadNodeListDel(tRoad* road, tRoadNodeList* list, const void* node)
{
    int i = roadNodeListIndexOf(road, list, node);
    return i < 0 ? -1 : roadNodeListDelIdx(road, list, i);
}

void roadNodeListClear(tRoad* road, tRoadNodeList* list)
{
    /* A list emptied node by node still holds its array. */
    if (list == nullptr || list->Items == nullptr)
        return;
    /* The slots from Count on are empty: the array starts cleared and a removal clears the
     * slot it leaves. While the whole road goes, nodes that are no registry objects go with the
     * store untouched, their buffers too; undrawn, the entries of the others go with the
     * registry. */
    if (!roadGoes(road) || (list->OwnerId != -1 && !roadGoesWhole(road)))
        for (int i = 0; i < list->Count; ++i)
            freeNode(road, list, list->Items[i]);
    if (!roadGoes(road))
        roadNodeItemsRelease(road, list->Items, list->Capacity);
    list->Items = nullptr;
    list->Count = 0;
}

void roadNodeListResort(tRoad* road, tRoadNodeList* list)
{
    if (list == nullptr || list->Count < 2 || !kindOk(list->Kind))
        return;
    tRoadNodeHead** old = list->Items;
    const int n = list->Count;
    const int cap = list->Capacity;
    tRoadNodeHead** fresh = roadNodeItemsAlloc(road, cap);
    if (fresh == nullptr)
        return;
    list->Items = fresh;
    list->Count = 0;
    const int objType = objTypeOfKind(list->Kind);
    for (int i = 0; i < n; ++i) {
        tRoadNodeHead* node = old[i];
        if (node == nullptr)
            continue;
        const int id = node->Id;
        /* The copy keeps the node's id: the registry entry then points at the copy. */
        if (grow(road, list) == 0)
            insertAt(road, list, node->s, node, id);
        /* The copy now carries the id; the old record goes without touching the registry,
         * unless nothing took the id over (the node found no place). */
        if (id != -1 && objType != -1 && road != nullptr) {
            tRoadObj* e = roadObjEntry(road, id);
            if (e != nullptr && e->Record == node)
                roadObjDel(road, id);
        }
        roadNodeRelease(road, list->Kind, node);   /* its buffers (kind 9) went to the copy */
    }
    roadNodeItemsRelease(road, old, cap);
}

int roadNodeListMerge(tRoad* road, tRoadNodeList* list, const tRoadNodeList* other)
{
    if (list == nullptr || other == nullptr || list->Kind != other->Kind)
        return -1;
    for (int i = 0; i < other->Count; ++i) {
        const tRoadNodeHead* node = other->Items[i];
        if (node == nullptr || grow(road, list) != 0)
            continue;
        if (list->Kind == NK_Buffers) {
            /* The buffers stay with the other list: the copy must not free them twice. */
            tRoadNodeBuffers copy = *reinterpret_cast<const tRoadNodeBuffers*>(node);
            copy.Buf[0] = copy.Buf[1] = nullptr;
            insertAt(road, list, node->s, &copy, node->Id);
            continue;
        }
        insertAt(road, list, node->s, node, node->Id);
    }
    return 0;
}
