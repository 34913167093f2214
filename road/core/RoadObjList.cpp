/*
 * Object lists of a reference line (sorted by start s), the x/y index, the traffic sign
 * selection fill and the release of entry arrays.
 */
#include "road/core/roadNodeList.h"
#include "road/core/roadStore.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Tolerance for comparing s values and coordinates; starts no further apart than this count as
// equal.
constexpr double Eps = 1e-9;

// The sort key of the object lists. Changing it on a listed object breaks the order the binary
// search relies on until roadObjListSort has run.
double startS(const tRoadObjPlace* r) { return r->sRange[0]; }

/* The i with s_i - eps <= a < s_i+1, or -1. */
int objSearch(tRoadObjPlace* const* items, int n, double a)
{
    // The bound is n - 2 because items[mid + 1] is read, so fewer than two items give -1. With
    // starts 0, 10, 20 and a = 12, mid 0 fails as 12 >= 10, then mid 1 is returned.
    int lo = 0, hi = n - 2;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (a < startS(items[mid]) - Eps)
            hi = mid - 1;
        else if (a >= startS(items[mid + 1]))
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

/* A list's slots are a block of the road's store: `first` of them, doubling. */
bool growSlots(tRoadStore* st, tRoadObjList* list, int need, int first)
{
    constexpr size_t P = sizeof(tRoadObjPlace*);
    if (list->Items == nullptr) {
        auto* p = static_cast<tRoadObjPlace**>(roadStoreGetZero(st, size_t(first) * P));
        if (p == nullptr)
            return false;
        list->Items = p;
        list->Capacity = first;
        return true;
    }
    // Growth comes one slot early, so a spare slot remains: with 2 slots, the second insert
    // already moves the list to 4.
    if (need < list->Capacity)
        return true;
    // Keeps the doubled capacity within int.
    if (list->Capacity > (1 << 29))
        return false;
    const size_t bytes = size_t(list->Capacity) * P;
    auto* p = static_cast<tRoadObjPlace**>(roadStoreMove(st, list->Items, bytes, 2 * bytes, bytes));
    if (p == nullptr)
        return false;
    // Clears the new upper half, so that slots past Count are null as in the first, zeroed block.
    memset(p + list->Capacity, 0, bytes);
    list->Items = p;
    list->Capacity *= 2;
    return true;
}

double keyOf(const double* r, int axis) { return r[axis]; }

int xySearch(double* const* items, int n, double v, int axis)
{
    // Values beyond either end are clamped: with keys 0, 10, 20, the value -3 gives 0, 25 gives 2
    // and 12 gives 1. Only an empty array gives -1 here.
    if (n <= 0)
        return -1;
    if (v <= keyOf(items[0], axis) + Eps)
        return 0;
    if (v >= keyOf(items[n - 1], axis) - Eps)
        return n - 1;
    int lo = 0, hi = n - 2;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (v < keyOf(items[mid], axis) - Eps)
            hi = mid - 1;
        else if (v >= keyOf(items[mid + 1], axis))
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

// The caller must have made room for n + 1 pointers. The key places the new record, while the
// others are compared by their own coordinates, so key and record must hold the same values.
int xyInsertAxis(double** items, int n, const double key[2], double* record, int axis)
{
    const double v = key[axis];
    int pos;
    if (n == 0 || v < keyOf(items[0], axis))
        pos = 0;
    else if (v >= keyOf(items[n - 1], axis))
        pos = n;
    else {
        // The search finds the last key at or below v, so the new record goes behind it, and
        // behind records with an equal key.
        int i = xySearch(items, n, v, axis);
        if (i < 0)
            return -1;
        pos = i + 1;
    }
    memmove(items + pos + 1, items + pos, static_cast<size_t>(n - pos) * sizeof(double*));
    items[pos] = record;
    return 0;
}

} // namespace

// Keeps the list sorted by start and stores only the pointer, so the object must outlive its place
// in the list. Returns -4 when no slots can be had, -1 for null arguments.
int roadObjListInsert(tRoad* road, tRoadObjList* list, tRoadObjPlace* record)
{
    if (list == nullptr || record == nullptr)
        return -1;
    if (!growSlots(roadStoreOf(road), list, list->Count + 1, 2))
        return -4;
    const int n = list->Count;
    tRoadObjPlace** it = list->Items;
    const double a = startS(record);
    int pos;
    // The ends are settled first, since objSearch does not clamp. With starts 0, 10, 20, a new
    // start of 20 goes to slot 3, 12 to slot 2, and 0 to slot 1, right behind the first item.
    if (n == 0)
        pos = 0;
    else if (a < startS(it[0]) - Eps)
        pos = 0;
    else if (a >= startS(it[n - 1]) - Eps)
        pos = n;
    else if (std::fabs(a - startS(it[0])) <= Eps)
        pos = 1;
    else {
        int i = objSearch(it, n, a);
        if (i < 0)
            return -1;
        pos = i + 1;
    }
    memmove(it + pos + 1, it + pos, static_cast<size_t>(n - pos) * sizeof(void*));
    it[pos] = record;
    list->Count = n + 1;
    return 0;
}

void roadObjListRemoveIdx(tRoadObjList* list, int index)
{
    if (list == nullptr || index < 0 || index >= list->Count)
        return;
    // Closes the gap and clears the slot that fell free. The object itself is not released and the
    // capacity stays.
    memmove(list->Items + index, list->Items + index + 1,
            static_cast<size_t>(list->Count - index - 1) * sizeof(void*));
    --list->Count;
    list->Items[list->Count] = nullptr;
}

void roadObjListRemove(tRoadObjList* list, const tRoadObjPlace* record)
{
    if (list == nullptr)
        return;
    // Compares addresses, not starts, and stops at the first match; a record that is not in the
    // list changes nothing.
    for (int i = 0; i < list->Count; ++i) {
        if (list->Items[i] == record) {
            roadObjListRemoveIdx(list, i);
            return;
        }
    }
}

void roadObjListSort(tRoad* road, tRoadObjList* list)
{
    if (list == nullptr || list->Count < 2)
        return;
    tRoadStore* st = roadStoreOf(road);
    tRoadObjPlace** old = list->Items;
    const int n = list->Count;
    const size_t oldBytes = size_t(list->Capacity) * sizeof(tRoadObjPlace*);
    // The block has the old capacity, so the spare slot kept by growSlots is there again and a
    // list built by inserts can be refilled without growing.
    auto* fresh = static_cast<tRoadObjPlace**>(roadStoreGetZero(st, oldBytes));
    if (fresh == nullptr)
        return;   /* the list stays as it was */
    list->Items = fresh;
    list->Count = 0;
    // Sorts by inserting each item anew. Empty slots are dropped, so Count may come out lower. The
    // old block is read throughout and can only be returned after the loop.
    for (int i = 0; i < n; ++i) {
        if (old[i] != nullptr)
            roadObjListInsert(road, list, old[i]);
    }
    roadStorePut(st, old, oldBytes);
}

// Gives the last object starting at or before s, clamped at the ends: with starts 0, 10, 20, s =
// 12 gives 1 and s = -5 gives 0. The object's end is not looked at, so it need not reach as far as
// s.
int roadObjListFind(const tRoadObjList* list, double s)
{
    if (list == nullptr || list->Count <= 0)
        return -1;
    const int n = list->Count;
    if (s <= startS(list->Items[0]) + Eps)
        return 0;
    if (s >= startS(list->Items[n - 1]) - Eps)
        return n - 1;
    return objSearch(list->Items, n, s);
}

void roadObjListFree(tRoad* road, tRoadObjList* list)
{
    if (list == nullptr)
        return;
    // The store takes the block's size back with it, so Capacity must match what was allocated.
    // The objects are left alone, and the emptied list can be filled again.
    roadStorePut(roadStoreOf(road), list->Items, size_t(list->Capacity) * sizeof(tRoadObjPlace*));
    list->Items = nullptr;
    list->Count = list->Capacity = 0;
}

namespace {

// The array may move, so the caller must go on with the returned pointer. On null the caller still
// holds the old array with n entries and has to release it. The slot count must start above 0 for
// doubling to help.
tRoadCover* coverAdd(tRoadCover* arr, int* n, int* slots, double s0, double s1)
{
    if (*n >= *slots) {
        void* p = roadReallocZero(arr, *slots, *slots * 2, static_cast<int>(sizeof(tRoadCover)));
        if (p == nullptr)
            return nullptr;
        arr = static_cast<tRoadCover*>(p);
        *slots *= 2;
    }
    tRoadCover& c = arr[(*n)++];
    c = {};
    c.s0 = s0;
    c.s1 = s1;
    return arr;
}

bool coverAddObj(tRoadCover& c, tRoadObjPlace* obj, int flags)
{
    if (c.nObjs >= c.nObjSlots) {
        // Grows 7, 14, 28 and so on; an interval without objects never allocates.
        int slots = c.nObjSlots > 0 ? c.nObjSlots * 2 : 7;
        void* p = roadReallocZero(c.Objs, c.nObjSlots, slots, static_cast<int>(sizeof(tRoadCoverObj)));
        if (p == nullptr)
            return false;
        c.Objs = static_cast<tRoadCoverObj*>(p);
        c.nObjSlots = slots;
    }
    c.Objs[c.nObjs++] = {obj, flags};
    return true;
}

} // namespace

/* Intervals run between consecutive boundaries (object starts and ends) up to sEnd; an object
 * belongs to every interval it overlaps. */
tRoadCover* roadObjListCover(tRoad* road, const tRoadObjList* list, double sEnd, int* count)
{
    // Set first, so that a null result comes with a count of 0.
    if (count != nullptr)
        *count = 0;
    if (road == nullptr || list == nullptr)
        return nullptr;
    std::vector<tRoadObjPlace*> objs;
    for (int i = 0; i < list->Count; ++i) {
        tRoadObjPlace* o = list->Items[i];
        if (o != nullptr && roadObjIsValid(road, o->ObjId) && o->sRange[0] <= sEnd)
            objs.push_back(o);
    }
    if (objs.empty())
        return nullptr;
    std::vector<double> cuts;
    // The list is sorted, so the front object has the smallest start; the cover begins there if
    // that is negative, otherwise at 0.
    cuts.push_back(std::min(0.0, objs.front()->sRange[0]));
    for (auto* o : objs) {
        cuts.push_back(o->sRange[0]);
        cuts.push_back(std::min(o->sRange[1], sEnd));
    }
    cuts.push_back(sEnd);
    std::sort(cuts.begin(), cuts.end());
    // Merging boundaries within the tolerance avoids intervals of no length. Objects 0 to 50 and
    // 30 to 80 with sEnd 100 leave the cuts 0, 30, 50, 80, 100, so four intervals, the last one
    // without objects.
    cuts.erase(std::unique(cuts.begin(), cuts.end(),
                           [](double a, double b) { return std::fabs(a - b) <= Eps; }),
               cuts.end());
    int n = 0, slots = 7;
    auto* arr = static_cast<tRoadCover*>(calloc(static_cast<size_t>(slots), sizeof(tRoadCover)));
    if (arr == nullptr)
        return nullptr;
    for (size_t k = 0; k + 1 < cuts.size() && cuts[k] < sEnd; ++k) {
        const double s0 = cuts[k], s1 = cuts[k + 1];
        tRoadCover* grown = coverAdd(arr, &n, &slots, s0, s1);
        if (grown == nullptr) {
            roadFreeEntryArray(arr, n);
            return nullptr;
        }
        arr = grown;
        for (auto* o : objs) {
            // Touching is not overlapping: an object ending at 50 is not in the interval that
            // starts at 50, and one without length is in none. Flag 1 marks the interval an object
            // starts in, so 30 to 80 has it on 30 to 50 but not on 50 to 80.
            if (o->sRange[0] <= s1 - Eps && o->sRange[1] >= s0 + Eps) {
                int flags = (o->sRange[0] >= s0 - Eps ? 1 : 0) | (o->sRange[1] < s1 - Eps ? 2 : 0);
                if (!coverAddObj(arr[n - 1], o, flags)) {
                    roadFreeEntryArray(arr, n);
                    return nullptr;
                }
            }
        }
    }
    // The array now belongs to the caller, who needs this count to release it with
    // roadFreeEntryArray.
    if (count != nullptr)
        *count = n;
    return arr;
}

// Both arrays keep the address of the same record, so its coordinates must neither move nor change
// while the index is in use.
int roadXYIndexInsert(tRoadXYIndex* index, const double key[2], double* record)
{
    if (index == nullptr || key == nullptr || record == nullptr)
        return -1;
    // An empty index gets fresh arrays and drops the ones it had. That is why setting Count to 0
    // is enough to start over, as roadTrfSignListFill does.
    if (index->Count == 0) {
        free(index->ByX);
        free(index->ByY);
        index->ByX = static_cast<double**>(calloc(10, sizeof(double*)));
        index->ByY = static_cast<double**>(calloc(10, sizeof(double*)));
        index->Capacity = 10;
        if (index->ByX == nullptr || index->ByY == nullptr) {
            roadXYIndexFree(index);
            return -4;
        }
    } else if (index->Count + 1 >= index->Capacity) {
        const int cap = index->Capacity * 2;
        void* x = roadReallocZero(index->ByX, index->Capacity, cap, static_cast<int>(sizeof(double*)));
        if (x == nullptr)
            return -4;
        // Stored at once, before the y array is tried, because the old x pointer is no longer
        // valid after the reallocation.
        index->ByX = static_cast<double**>(x);
        void* y = roadReallocZero(index->ByY, index->Capacity, cap, static_cast<int>(sizeof(double*)));
        if (y == nullptr)
            return -4;   /* ByX is larger than needed; Capacity stays the smaller size */
        index->ByY = static_cast<double**>(y);
        index->Capacity = cap;
    }
    if (xyInsertAxis(index->ByX, index->Count, key, record, 0) != 0)
        return -1;
    if (xyInsertAxis(index->ByY, index->Count, key, record, 1) != 0) {
        /* Keep both arrays of one size: take the record out of the x array again. */
        for (int i = 0; i <= index->Count; ++i) {
            // The x array holds one entry more than Count at this point, so the loop runs up to
            // Count itself.
            if (index->ByX[i] == record) {
                memmove(index->ByX + i, index->ByX + i + 1,
                        static_cast<size_t>(index->Count - i) * sizeof(double*));
                break;
            }
        }
        return -1;
    }
    ++index->Count;
    return 0;
}

// The result is a position in the array of the given axis only; the same number in the other array
// means another record. It marks the last key at or below the value, clamped at the ends.
int roadXYIndexFind(const tRoadXYIndex* index, const double key[2], int axis)
{
    if (index == nullptr || key == nullptr || axis < 0 || axis > 1)
        return -1;
    return xySearch(axis == 0 ? index->ByX : index->ByY, index->Count, key[axis], axis);
}

void roadXYIndexFree(tRoadXYIndex* index)
{
    if (index == nullptr)
        return;
    free(index->ByX);
    free(index->ByY);
    index->ByX = index->ByY = nullptr;
    index->Count = index->Capacity = 0;
}

// Needs a finished road and refills the index from scratch. After links or signs change it has to
// be called again, since the index points into the sign objects.
int roadTrfSignListFill(tRoadTrfSignSel* sel)
{
    if (sel == nullptr || sel->Road == nullptr || sel->Road->Finished == 0)
        return -1;
    tRoad* road = sel->Road;
    sel->Index.Count = 0;
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* link = road->Links.Slots != nullptr ? road->Links.Slots[i] : nullptr;
        if (link == nullptr)
            continue;
        const tRoadObjList* signs = roadLinkGetObjList(road, link, OLK_TrfSign);
        if (signs == nullptr)
            continue;
        for (int k = 0; k < signs->Count; ++k) {
            tRoadObjPlace* sign = signs->Items[k];
            if (sign == nullptr)
                continue;
            // Without a type filter every sign is taken and its type number is never asked for.
            bool take = sel->nTypes <= 0 || sel->Types == nullptr;
            const int typeNo = take ? 0 : roadTrfSignTypeNo(road, sign);
            for (int t = 0; !take && t < sel->nTypes; ++t)
                take = sel->Types[t] == typeNo;
            // The sign's own position serves as key and as record, which keeps the two equal as
            // the index requires.
            if (take)
                roadXYIndexInsert(&sel->Index, sign->Pos, sign->Pos);
        }
    }
    return 0;
}

// The count must cover all filled intervals, or their object arrays are lost. The objects they
// point to belong to the road and are not freed.
void roadFreeEntryArray(tRoadCover* array, int n)
{
    if (array == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        free(array[i].Objs);
    free(array);
}
