/*
 * The object registry: every object of a road has an id, and the id leads to its entry with its
 * type, record, parent, children and dependency lists.
 *
 * Id rules: -1 asks for the cursor's id (the next free one); wanted ids 14999999..16777214 and
 * above 2147483641 are refused. The table size is the number the id rules speak of (doubled as
 * ids grow, capped at 2147483642); the entries themselves live in tRoadObjTable, densely for
 * ids near the object count and in a hash index for the few far above it.
 */
#include "road/geometry/roadJunction.h"
#include "road/core/roadInt.h"
#include "road/core/roadObjOps.h"
#include "road/core/roadStore.h"
#include "road/roadLib.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

bool isReserved(long long id)
{
    return id >= ROAD_ID_RESERVED_LO && id <= ROAD_ID_RESERVED_HI;
}

/* The pages' range grows to at most this many pages: eight page slots per object (64 bytes, less
 * than its entry) and a few more, so ids some hundred times the object count are one page away
 * (a road editor's links 1 000 ids apart, read a few objects each before their lanes and
 * scenery come), and a lone id near 2^31 costs one hash node. */
size_t pageLimit(const tRoad* road)
{
    return 8 * static_cast<size_t>(road->nObjs) + 4096;
}

/* The page of a paged id, made (a block of the road's store) when it has none; NULL without
 * memory. */
tRoadObjPage* pageOf(tRoad* road, size_t page)
{
    tRoadObjPage*& p = road->Objs->Pages[page];
    if (p == nullptr)
        p = static_cast<tRoadObjPage*>(roadStoreGetZero(roadStoreOf(road), sizeof(tRoadObjPage)));
    return p;
}

/* The pages' range grown to hold `page` (doubled, within the limit and the table size) with the
 * far entries it now covers moved into their pages; without memory for their pages it stays as
 * it was. */
void growPages(tRoad* road, size_t page)
{
    tRoadObjTable& t = *road->Objs;
    const size_t old = t.Pages.size();
    size_t size = std::max<size_t>(old, 1);
    while (size <= page)
        size *= 2;
    const size_t tablePages =
        (static_cast<size_t>(road->ObjTableSize) + ROAD_OBJ_PAGE_SLOTS - 1) >> ROAD_OBJ_PAGE_BITS;
    t.Pages.resize(std::min(size, tablePages), nullptr);
    const size_t range = t.PagedIds();
    for (const auto& [id, e] : t.Far) {
        if (static_cast<size_t>(id) < range && pageOf(road, static_cast<size_t>(id) >> ROAD_OBJ_PAGE_BITS) == nullptr) {
            for (size_t k = old; k < t.Pages.size(); k++)   /* the new pages hold nothing yet */
                roadStorePut(roadStoreOf(road), t.Pages[k], sizeof(tRoadObjPage));
            t.Pages.resize(old);
            return;
        }
    }
    for (auto it = t.Far.begin(); it != t.Far.end();) {
        const auto uid = static_cast<size_t>(it->first);
        if (uid < range) {
            t.Pages[uid >> ROAD_OBJ_PAGE_BITS]->Slots[uid & (ROAD_OBJ_PAGE_SLOTS - 1)] = it->second;
            it = t.Far.erase(it);
        } else {
            ++it;
        }
    }
}

/* False without memory, nothing stored. */
bool storeEntry(tRoad* road, int id, tRoadObj* entry)
{
    tRoadObjTable& t = *road->Objs;
    const auto page = static_cast<size_t>(id) >> ROAD_OBJ_PAGE_BITS;
    if (page >= t.Pages.size() && page < pageLimit(road))
        growPages(road, page);
    if (page >= t.Pages.size()) {
        t.Far[id] = entry;
        return true;
    }
    tRoadObjPage* p = pageOf(road, page);
    if (p == nullptr)
        return false;
    p->Slots[id & (ROAD_OBJ_PAGE_SLOTS - 1)] = entry;
    return true;
}

void clearEntry(tRoad* road, int id)
{
    tRoadObjTable& t = *road->Objs;
    const auto page = static_cast<size_t>(id) >> ROAD_OBJ_PAGE_BITS;
    if (page < t.Pages.size()) {
        if (t.Pages[page] != nullptr)
            t.Pages[page]->Slots[id & (ROAD_OBJ_PAGE_SLOTS - 1)] = nullptr;
    } else {
        t.Far.erase(id);
    }
}

/* Every entry in id order. */
template <class F>
void forEachEntry(const tRoad* road, F f)
{
    roadObjForEach(road, f);
}

/* The highest id of an entry, -1 without one: an entry sits in the slot of its id, so the last
 * filled slot of the pages names it, or the largest far id (those lie above the paged ones);
 * no entry is read. */
int highestEntryId(const tRoad* road)
{
    if (road->Objs == nullptr)
        return -1;
    const tRoadObjTable& t = *road->Objs;
    if (!t.Far.empty()) {
        int highest = -1;
        for (const auto& kv : t.Far)
            highest = std::max(highest, kv.first);
        return highest;
    }
    for (size_t k = t.Pages.size(); k-- > 0;) {
        const tRoadObjPage* page = t.Pages[k];
        if (page == nullptr)
            continue;
        for (int i = ROAD_OBJ_PAGE_SLOTS; i-- > 0;)
            if (page->Slots[i] != nullptr)
                return static_cast<int>((k << ROAD_OBJ_PAGE_BITS) + static_cast<size_t>(i));
    }
    return -1;
}

/* First empty slot from `from` upward, or the table size. Occupied runs are bounded by the
 * object count. */
int firstEmptyFrom(const tRoad* road, long long from)
{
    for (long long i = from; i < road->ObjTableSize; ++i) {
        if (roadObjEntry(road, static_cast<int>(i)) == nullptr)
            return static_cast<int>(i);
    }
    return road->ObjTableSize;
}

bool reportRefusals(const tRoad* road)
{
    return (road->StateFlags & (ROAD_SF_READING | ROAD_SF_EDIT | 0x40000u)) != 0;
}

constexpr char InvalidTypeName[] = "Invalid";

/* The name of a type, NULL for a type that is none. */
constexpr const char* typeNameOf(int type)
{
    switch (type) {
    case 20: return "Junction";
    case 21: return "Junction Arm";
    case 40: return "Link";
    case 50: return "Reference Line";
    case 60: return "Segment";
    case 80: return "Elevation Profile";
    case 81: return "Slope Profile";
    case 82: return "Camber Profile";
    case 90: return "Node 1D";
    case 91: return "Node 2D";
    case 93: return "UserPath Node";
    case 95: return "Aligned Reference Point";
    case 100: return "Lanesection";
    case 101: return "Lane";
    case 102: return "Lateral Offset";
    case 200: return "Bump Beam";
    case 201: return "Bump Cone";
    case 202: return "Bump Friction";
    case 203: return "Bump Mesh";
    case 204: return "Bump Lateral Profile";
    case 205: return "Bump Wave";
    case 400: return "Marker Driver Speed";
    case 401: return "Marker Driver Stop";
    case 402: return "Marker Driver Pylon";
    case 420: return "Marker Drivman Command";
    case 421: return "Marker Drivman Jump";
    case 422: return "Marker Drivman Trigger";
    case 440: return "Marker Env Wind";
    case 460: return "Marker User Defined";
    case 600: return "Mount";
    case 601: return "Traffic Sign";
    case 602: return "Traffic Light";
    case 603: return "Traffic Barrier";
    case 604: return "Roadmarking";
    case 605: return "Roadpainting";
    case 606: return "Guidepost";
    case 607: return "Bridge";
    case 608: return "Tunnel";
    case 650: return "Connected Trajectory List";
    case 670: return "Control";
    case 700: return "Treestrip";
    case 701: return "Signplate";
    case 702: return "Geometry";
    case 703: return "RoadSurface";
    case 1000: return "Route";
    case 1001: return "DrvPath";
    case 1002: return "LanePath";
    case 1003: return "UserPath";
    case 1004: return "ConPath";
    case 1100: return "Area";
    case 1200: return "Polygon";
    case 1300: return "Background image";
    default: return nullptr;
    }
}

/* Whether a type is one, by type, made when the program is built: every add asks. */
constexpr int MostTypeNamed = OT_BgImage;
constexpr auto KnownTypes = [] {
    std::array<bool, MostTypeNamed + 1> known{};
    for (int type = 0; type <= MostTypeNamed; ++type)
        known[static_cast<size_t>(type)] = typeNameOf(type) != nullptr;
    return known;
}();

bool knownType(int type)
{
    return type >= 0 && type <= MostTypeNamed && KnownTypes[static_cast<size_t>(type)];
}

/* An entry is a block of the road's store: entries lie packed in its chunks beside the records
 * they name, and go with the road's store whole; one given back serves the next entry. */
tRoadObj* entryNew(tRoad* road)
{
    auto* e = static_cast<tRoadObj*>(roadStoreGet(roadStoreOf(road), sizeof(tRoadObj)));
    if (e != nullptr)
        *e = tRoadObj{};
    return e;
}

void entryFree(tRoad* road, tRoadObj* e)
{
    roadStorePut(roadStoreOf(road), e, sizeof(tRoadObj));
}

/* A list's slots are a block of the road's store at every length (a long one, the objects on
 * one long reference line, is the store's larger block), so the whole road's deletion gives
 * back none of them. */
void ptrListFree(tRoad* road, tRoadObjPtrList& list)
{
    roadStorePut(roadStoreOf(road), list.Slots, static_cast<size_t>(list.nSlots) * sizeof(tRoadObj*));
    list = {};
}

/* The slots grown to twice their number (two at first), the new ones empty; false without
 * memory, the list as it was. */
bool ptrListGrow(tRoad* road, tRoadObjPtrList* list)
{
    const int slots = list->nSlots > 0 ? list->nSlots * 2 : 2;
    const size_t bytes = static_cast<size_t>(list->nSlots) * sizeof(tRoadObj*);
    void* grown = roadStoreGetZero(roadStoreOf(road), static_cast<size_t>(slots) * sizeof(tRoadObj*));
    if (grown == nullptr)
        return false;
    if (bytes > 0) {
        memcpy(grown, list->Slots, bytes);
        roadStorePut(roadStoreOf(road), list->Slots, bytes);
    }
    list->Slots = static_cast<tRoadObj**>(grown);
    list->nSlots = slots;
    return true;
}

/* Adds an entry known not to be in the list, into its first free slot. While no removal has
 * left a hole the entries are packed and that slot is the one after the last, so big lists
 * (the objects on one long reference line) are filled without a scan per add. */
int ptrListAppend(tRoad* road, tRoadObj* entry, tRoadObjPtrList* list)
{
    if (list->n >= list->nSlots && !ptrListGrow(road, list))
        return -4;
    if (list->Holes == 0) {
        list->Slots[list->n++] = entry;
        return 0;
    }
    for (int i = 0; i < list->nSlots; ++i) {
        if (list->Slots[i] == nullptr) {
            list->Slots[i] = entry;
            ++list->n;
            return 0;
        }
    }
    return -4;   /* unreachable: the live count was below the slot count */
}

/* While the whole road goes: what the allocator gave an entry (its kept texts, its tag) is
 * freed, and its lists lose their slots. Its successor lists, its lists' slots and its
 * dependency lists' block are blocks of the store and go with it. */
void freeAllocated(tRoadObj* entry)
{
    entry->SucLists = nullptr;
    entry->nSucLists = 0;
    entry->ChildList = nullptr;
    entry->Deps = nullptr;
    if (entry->ParTxt != nullptr) {
        roadParTxtClear(entry->ParTxt, entry->Type);
        free(entry->ParTxt);
        entry->ParTxt = nullptr;
    }
    free(entry->Tag);
    entry->Tag = nullptr;
}

/* The new child `c` of `parent` (not among its children yet) into its list, made with the first;
 * -4 without memory, the list as it was. */
int childAdd(tRoad* road, tRoadObj* parent, tRoadObj* c)
{
    if (parent->ChildList == nullptr) {
        parent->ChildList = static_cast<tRoadObjPtrList*>(
            roadStoreGetZero(roadStoreOf(road), sizeof(tRoadObjPtrList)));
        if (parent->ChildList == nullptr)
            return -4;
    }
    return ptrListAppend(road, c, parent->ChildList);
}

void childRemove(tRoad* road, tRoadObj* parent, tRoadObj* c)
{
    if (parent->ChildList != nullptr)
        roadObjPtrListRemove(road, c, parent->ChildList);
}

void childrenFree(tRoad* road, tRoadObj* e)
{
    if (e->ChildList == nullptr)
        return;
    ptrListFree(road, *e->ChildList);
    roadStorePut(roadStoreOf(road), e->ChildList, sizeof(tRoadObjPtrList));
    e->ChildList = nullptr;
}

/* The children stay registered; they no longer have this parent. */
void orphanChildren(tRoadObj* e)
{
    const tRoadObjPtrList& kids = roadObjChildren(e);
    for (int i = 0; i < kids.nSlots; ++i) {
        if (kids.Slots[i] != nullptr)
            kids.Slots[i]->Parent = nullptr;
    }
}

/* The listed owner still the entry of its id (a deleted one's block may serve another). */
bool ownerLive(const tRoad* road, const tRoadObjOwner& o)
{
    return roadObjEntry(road, o.Id) == o.Entry;
}

/* An entry's dependency lists, made empty when it has none; NULL without memory. */
tRoadObjDeps* depsOf(tRoad* road, tRoadObj* e)
{
    if (e->Deps == nullptr)
        e->Deps = static_cast<tRoadObjDeps*>(
            roadStoreGetZero(roadStoreOf(road), sizeof(tRoadObjDeps)));
    return e->Deps;
}

void depsFree(tRoad* road, tRoadObj* e)
{
    if (e->Deps == nullptr)
        return;
    ptrListFree(road, e->Deps->DependsOn);
    ptrListFree(road, e->Deps->Dependants);
    roadStorePut(roadStoreOf(road), e->Deps, sizeof(tRoadObjDeps));
    e->Deps = nullptr;
}

/* Takes `entry` out of one of x's dependency lists, if x has them. */
void depsRemove(tRoad* road, tRoadObj* entry, tRoadObj* x, tRoadObjPtrList tRoadObjDeps::*list)
{
    if (x->Deps != nullptr)
        roadObjPtrListRemove(road, entry, &(x->Deps->*list));
}

/* Keeps the id of a 1D node whose entry was just stored (tRoadObjTable::NodeIdBits for an id
 * the pages hold, FarNodeIds for the others); past twice the object count the far ids
 * that no longer name a node, and repeated ones, go. */
[[gnu::noinline]] void noteNodeId(tRoad* road, int id)
{
    tRoadObjTable& t = *road->Objs;
    const auto uid = static_cast<size_t>(id);
    if (uid < t.PagedIds()) {
        if (uid / 64 >= t.NodeIdBits.size())
            t.NodeIdBits.resize(uid / 64 + 1, 0);
        t.NodeIdBits[uid / 64] |= uint64_t{1} << (uid % 64);
        return;
    }
    std::vector<int32_t>& far = t.FarNodeIds;
    far.push_back(id);
    if (far.size() <= 2 * static_cast<size_t>(road->nObjs) + 1024)
        return;
    std::erase_if(far, [road](int32_t n) {
        const tRoadObj* e = roadObjEntry(road, n);
        return e == nullptr || e->Type != OT_Node1D;
    });
    std::sort(far.begin(), far.end());
    far.erase(std::unique(far.begin(), far.end()), far.end());
}

/* An id made or deleted has neither mark nor user type. */
void forgetSideFields(tRoad* road, int id)
{
    tRoadObjTable& t = *road->Objs;
    if (!t.Marks.empty())
        t.Marks.erase(id);
    if (!t.UserTypes.empty())
        t.UserTypes.erase(id);
}

tRoadChangeList* changeListOf(tRoad* road, int type)
{
    switch (type) {
    case OT_Link: return &road->ChangeLists[0];
    case OT_Junction: return &road->ChangeLists[1];
    case OT_Control: return &road->ChangeLists[2];
    case OT_Route: return &road->ChangeLists[3];
    case OT_BgImage: return &road->ChangeLists[4];
    default: return nullptr;
    }
}

/* A note of the id noted last, the common case: the objects of a read link are noted under it
 * one after the other. False for any other id. */
inline bool noteLastAgain(tRoadChangeList* list, int id, int bits)
{
    if (list->n > 0 && list->Ids[list->n - 1] == id) {
        list->Bits[list->n - 1] |= bits;
        return true;
    }
    return false;
}

/* roadChangeListNote with its common case inline. */
inline int changeNote(tRoadChangeList* list, int id, int bits)
{
    return noteLastAgain(list, id, bits) ? 1 : roadChangeListNote(list, id, bits);
}

int noteChange(tRoad* road, tRoadObj* e, int bits)
{
    tRoadObj* root = e;
    while (root->Parent != nullptr)
        root = root->Parent;
    if (root->Type != OT_Route && root->Type != OT_BgImage)
        ++road->ObjChanges;
    if (tRoadChangeList* own = changeListOf(road, e->Type); own != nullptr)
        return changeNote(own, e->Id, bits);
    tRoadChangeList* rootList = root->Type != OT_BgImage ? changeListOf(road, root->Type) : nullptr;
    return rootList != nullptr ? changeNote(rootList, root->Id, 4) : -1;
}

} // namespace

tRoadObj* roadObjFarEntry(const tRoadObjTable& t, int id)
{
    auto it = t.Far.find(id);
    return it != t.Far.end() ? it->second : nullptr;
}

/* ---------------- Set-up and teardown ---------------- */

int roadObjRegistryNew(tRoad* road)
{
    auto table = std::make_unique<tRoadObjTable>();
    road->Objs = table.release();
    road->nObjs = 0;
    road->ObjTableSize = 32;
    road->MaxUsedObjId = -1;
    road->NextObjId = 0;
    return 0;
}

void roadObjRegistryFree(tRoad* road)
{
    if (road->Objs == nullptr)
        return;
    std::unique_ptr<tRoadObjTable> table(road->Objs);   /* its pages go with the store */
    if ((road->StateFlags & ROAD_SF_DELETING) != 0) {
        /* The whole road goes: only the listed owners hold anything outside the store (every
         * other entry, and every list of one, is the store's), so the entries are not read. */
        for (const tRoadObjOwner& o : table->Owners) {
            if (!ownerLive(road, o))
                continue;
            roadObjOpFree(road, o.Entry->Type, o.Entry);   /* a type that still has its record frees it */
            freeAllocated(o.Entry);
        }
    } else {
        forEachEntry(road, [road](tRoadObj* e) {
            roadObjOpFree(road, e->Type, e);
            roadUpdFreeSucLists(road, e);
            childrenFree(road, e);
            depsFree(road, e);
            if (e->ParTxt != nullptr) {
                roadParTxtClear(e->ParTxt, e->Type);
                free(e->ParTxt);
            }
            free(e->Tag);
        });
    }
    road->Objs = nullptr;
    road->nObjs = 0;
}

void roadObjNoteOwner(tRoad* road, tRoadObj* entry)
{
    if (road == nullptr || road->Objs == nullptr || entry == nullptr)
        return;
    std::vector<tRoadObjOwner>& owners = road->Objs->Owners;
    if (!owners.empty() && owners.back().Entry == entry)
        return;
    /* Deleted owners and repeats pruned as the list grows past twice the objects. */
    if (owners.size() >= 2 * static_cast<size_t>(road->nObjs) + 1024) {
        std::erase_if(owners, [road](const tRoadObjOwner& o) { return !ownerLive(road, o); });
        std::sort(owners.begin(), owners.end(),
                  [](const tRoadObjOwner& a, const tRoadObjOwner& b) { return a.Id < b.Id; });
        owners.erase(std::unique(owners.begin(), owners.end(),
                                 [](const tRoadObjOwner& a, const tRoadObjOwner& b) {
                                     return a.Id == b.Id;
                                 }),
                     owners.end());
    }
    owners.push_back({entry->Id, entry});
}

/* ---------------- Adding and deleting ---------------- */

int roadObjAdd(tRoad* road, int parentId, int type, void* record, int wantedId)
{
    if (road == nullptr || road->Objs == nullptr || !knownType(type))
        return -1;
    if (road->nObjs + 1 >= ROAD_TABLE_MAX)
        return -1;
    int count = road->nObjs + 1;

    if (wantedId >= 0 && (isReserved(wantedId) || wantedId > ROAD_ID_MAX)) {
        if (reportRefusals(road))
            roadMsgAdd(road, -7, ROAD_MSG_ERR,
                       "Adding object - object id '%d' is in reserved range (%d %d)", wantedId,
                       15000000, ROAD_ID_RESERVED_HI);
        return -1;
    }

    long long need = std::max<long long>(count, std::max(road->MaxUsedObjId, wantedId) + 1LL);
    if (road->NextObjId >= 0)
        need = std::max<long long>(need, road->NextObjId);
    long long size = road->ObjTableSize;
    if (need >= size) {
        while (size <= need && size < ROAD_TABLE_MAX)
            size *= 2;
        if (isReserved(size))
            size = ROAD_ID_RESERVED_HI + 1;
        if (size > ROAD_TABLE_MAX)
            size = ROAD_TABLE_MAX;
    }

    int id = wantedId;
    if (wantedId < 0) {
        /* A cursor outside the table (set beyond every id a table can hold) has no slot. */
        if (road->NextObjId < 0 || road->NextObjId >= size)
            return -1;
        id = road->NextObjId;
    }
    road->ObjTableSize = static_cast<int>(size);
    if (roadObjEntry(road, id) != nullptr) {
        if (reportRefusals(road))
            roadMsgAdd(road, -7, ROAD_MSG_ERR, "Adding object - object id '%d' already in use", id);
        return -1;
    }

    tRoadObj* entry = entryNew(road);
    if (entry == nullptr)
        return -1;
    entry->Id = id;
    entry->Flags = ROAD_OBJ_VALID;
    entry->Type = type;
    entry->Record = record;
    if (parentId >= 0) {
        entry->Parent = roadObjEntry(road, parentId);
        /* a new entry cannot be among the parent's children yet */
        if (entry->Parent != nullptr && childAdd(road, entry->Parent, entry) != 0) {
            entryFree(road, entry);
            return -1;
        }
    }
    forgetSideFields(road, id);
    if (!storeEntry(road, id, entry)) {
        if (entry->Parent != nullptr)
            childRemove(road, entry->Parent, entry);
        entryFree(road, entry);
        return -1;
    }
    if (type == OT_Node1D)
        noteNodeId(road, id);
    if (roadObjOps(type)->Free != nullptr)
        roadObjNoteOwner(road, entry);
    road->nObjs = count;
    road->MaxUsedObjId = std::max(road->MaxUsedObjId, id);

    if (id == road->NextObjId) {
        road->NextObjId = isReserved(id) ? firstEmptyFrom(road, ROAD_ID_RESERVED_HI + 1LL)
                                         : firstEmptyFrom(road, id + 1LL);
    }
    if (road->DrawMode != 0)
        roadDrawAddObject(road, entry);
    if ((road->StateFlags & ROAD_SF_DELETING) == 0)
        noteChange(road, entry, 2);
    return id;
}

namespace {

/* An object's deletion while the whole road goes (RoadDelete): no update, change list or
 * other object reads the registry's links again, so the object frees only what it owns. Its
 * children lose their parent as on any deletion; the lists of other objects that name it are
 * left, and the entry stays where it is (not reused) so that they name readable memory until
 * the road's store goes whole. The update scheduler's lists go with the road. */
void dropWhileRoadGoes(tRoad* road, int id, tRoadObj* entry)
{
    if (road->DrawMode != 0)
        roadDrawDelObject(road, entry);
    orphanChildren(entry);
    freeAllocated(entry);
    entry->Record = nullptr;   /* a list that still names it finds no record of any type */
    entry->Type = -1;
    entry->Flags = 0;
    clearEntry(road, id);
    --road->nObjs;
}

} // namespace

void roadObjDel(tRoad* road, int id)
{
    if (road == nullptr)
        return;
    tRoadObj* entry = roadObjEntry(road, id);
    if (entry == nullptr)
        return;
    ++road->ObjDeletions;
    if ((road->StateFlags & ROAD_SF_DELETING) != 0) {
        dropWhileRoadGoes(road, id, entry);
        return;
    }
    roadUpdUnregister(road, id);
    roadUpdFreeSucLists(road, entry);
    roadObjNoteChange(road, id, 1);
    if (entry->Parent != nullptr)
        childRemove(road, entry->Parent, entry);
    if (road->DrawMode != 0)
        roadDrawDelObject(road, entry);
    orphanChildren(entry);
    childrenFree(road, entry);
    if (const tRoadObjDeps* deps = entry->Deps; deps != nullptr) {
        for (int i = 0; i < deps->DependsOn.nSlots; ++i) {
            if (tRoadObj* master = deps->DependsOn.Slots[i]; master != nullptr)
                depsRemove(road, entry, master, &tRoadObjDeps::Dependants);
        }
        for (int i = 0; i < deps->Dependants.nSlots; ++i) {
            if (tRoadObj* dep = deps->Dependants.Slots[i]; dep != nullptr)
                depsRemove(road, entry, dep, &tRoadObjDeps::DependsOn);
        }
        depsFree(road, entry);
    }
    if (entry->ParTxt != nullptr) {
        roadParTxtClear(entry->ParTxt, entry->Type);
        free(entry->ParTxt);
    }
    free(entry->Tag);
    clearEntry(road, id);
    forgetSideFields(road, id);
    entryFree(road, entry);

    --road->nObjs;
    if ((road->StateFlags & ROAD_SF_READING) == 0 && id < road->NextObjId)
        road->NextObjId = id;
    road->Finished = 0;
    road->StateFlags |= ROAD_SF_MODIFIED;
}

/* ---------------- Entry check ---------------- */

int roadObjCheck(tRoad* road, const char* opName, int id, int expectedType)
{
    auto fail = [&](int code, const char* format, auto... args) {
        if (opName != nullptr)
            roadMsgAdd(road, code, ROAD_MSG_ERR, format, opName, args...);
        return code;
    };
    if (road == nullptr)
        return fail(-110, "%s - invalid road handle (%p)", static_cast<void*>(road));
    tRoadObj* e = id <= road->MaxUsedObjId ? roadObjEntry(road, id) : nullptr;
    if (e == nullptr)
        return fail(-7, "%s - invalid object id '%d'", id);
    if (expectedType != -1 && expectedType != e->Type)
        return fail(-1, "%s - invalid object type (got '%d' expected '%d')", e->Type,
                    expectedType);
    if (e->Record == nullptr)
        return fail(-1, "%s - empty object");
    int n = 0;
    switch (e->Type) {
    case OT_Junction:
    case OT_JunctionArm:
        if (roadObjCheckJunction(road, e, &n) != 0)
            return fail(-13, "%s - junction %d seems not to exist", n);
        return 0;
    case OT_Link:
        if (roadObjCheckLink(road, e, &n) != 0)
            return fail(-12, "%s - link %d seems not to exist", n);
        return 0;
    case OT_Segment:
        switch (roadObjCheckSegment(road, e)) {
        case 0: return 0;
        case -14: return fail(-14, "%s - invalid parent object");
        default: return fail(-14, "%s - parent object error");
        }
    case OT_Area:
    case OT_Polygon:
        return fail(-1, "%s - unknown type '%d' for object %h", e->Type, id);
    default:
        if (!knownType(e->Type))
            return fail(-1, "%s - unknown type '%d' for object %h", e->Type, id);
        return 0;
    }
}

int roadObjCheckReady(tRoad* road, const char* opName, int id, int expectedType)
{
    if (roadObjCheck(road, opName, id, expectedType) != 0)
        return -7;
    return roadCheckBusy(road) != 0 ? -6 : 0;
}

/* ---------------- Plain accessors ---------------- */

int roadObjExists(const tRoad* road, int id)
{
    return road != nullptr && road->nObjs > 0 && roadObjEntry(road, id) != nullptr ? 1 : 0;
}

int RoadGetObjectType(const tRoad* road, int id)
{
    if (road == nullptr || id > road->MaxUsedObjId)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr ? e->Type : -1;
}

void* roadObjGetData(const tRoad* road, int id, int* outType)
{
    const tRoadObj* e = road != nullptr ? roadObjEntry(road, id) : nullptr;
    if (e == nullptr)
        return nullptr;
    if (outType != nullptr)
        *outType = e->Type;
    return e->Record;
}

void* roadObjGetParentData(const tRoad* road, int id, int* outType)
{
    const tRoadObj* e = road != nullptr ? roadObjEntry(road, id) : nullptr;
    if (e == nullptr || e->Parent == nullptr)
        return nullptr;
    if (outType != nullptr)
        *outType = e->Parent->Type;
    return e->Parent->Record;
}

int RoadGetObjectParent(const tRoad* road, int id, int* type)
{
    if (road == nullptr || road->nObjs == 0 || id > road->MaxUsedObjId)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr || e->Parent == nullptr)
        return -1;
    if (type != nullptr)
        *type = e->Parent->Type;
    return e->Parent->Id;
}

int RoadGetObjectParentType(const tRoad* road, int id)
{
    if (road == nullptr || id > road->MaxUsedObjId)
        return -1;
    return roadObjGetParentType(road, id);
}

int roadObjGetParentType(const tRoad* road, int id)
{
    const tRoadObj* e = road != nullptr ? roadObjEntry(road, id) : nullptr;
    return e != nullptr && e->Parent != nullptr ? e->Parent->Type : -1;
}

int roadGetObjCount(const tRoad* road)
{
    return road != nullptr ? road->nObjs : 0;
}

int roadGetHighestObjId(const tRoad* road)
{
    return road != nullptr ? road->MaxUsedObjId : -1;
}

void roadSetNextObjId(tRoad* road, int id)
{
    if (road != nullptr)
        road->NextObjId = id;
}

int roadObjNoObject(void)
{
    return -7;
}

/* ---------------- Flags and marks ---------------- */

void roadObjSetValid(tRoad* road, int id)
{
    roadObjEntrySetValid(road != nullptr ? roadObjEntry(road, id) : nullptr);
}

void roadObjClearValid(tRoad* road, int id)
{
    roadObjEntryClearValid(road != nullptr ? roadObjEntry(road, id) : nullptr);
}

int roadObjIsValid(const tRoad* road, int id)
{
    return roadObjEntryIsValid(road != nullptr ? roadObjEntry(road, id) : nullptr);
}

int roadObjEntryIsValid(const tRoadObj* entry)
{
    return entry != nullptr && (entry->Flags & ROAD_OBJ_VALID) != 0 ? 1 : 0;
}

void roadObjEntrySetValid(tRoadObj* entry)
{
    if (entry != nullptr)
        entry->Flags |= ROAD_OBJ_VALID;
}

void roadObjEntryClearValid(tRoadObj* entry)
{
    if (entry != nullptr)
        entry->Flags &= ~ROAD_OBJ_VALID;
}

int roadObjEntryTestFlags(const tRoadObj* entry, unsigned mask)
{
    return entry != nullptr ? static_cast<int>(entry->Flags & mask) : 0;
}

int roadObjEntryClearFlags(tRoadObj* entry, unsigned mask)
{
    if (entry == nullptr)
        return -1;
    entry->Flags &= ~mask;
    return 0;
}

int roadObjSetMark(tRoad* road, int id, int value)
{
    if (road == nullptr || roadObjEntry(road, id) == nullptr)
        return -1;
    road->Objs->Marks[id] = value;
    return 0;
}

int roadObjGetMark(const tRoad* road, int id)
{
    if (road == nullptr || roadObjEntry(road, id) == nullptr)
        return -1;
    const auto& marks = road->Objs->Marks;
    const auto it = marks.find(id);
    return it != marks.end() ? it->second : -1;
}

void roadObjResetMarks(tRoad* road)
{
    if (road != nullptr && road->Objs != nullptr)
        road->Objs->Marks.clear();
}

int roadObjUserType(const tRoad* road, int id)
{
    if (road == nullptr || roadObjEntry(road, id) == nullptr)
        return 0;
    const auto& types = road->Objs->UserTypes;
    const auto it = types.find(id);
    return it != types.end() ? it->second : 0;
}

void roadObjSetUserType(tRoad* road, int id, int userType)
{
    if (road != nullptr && roadObjEntry(road, id) != nullptr)
        road->Objs->UserTypes[id] = userType;
}

/* ---------------- Dependencies and pointer lists ---------------- */

int roadObjPtrListAdd(tRoad* road, tRoadObj* entry, tRoadObjPtrList* list)
{
    if (roadObjPtrListHas(nullptr, entry, list) != 0)
        return 0;
    return ptrListAppend(road, entry, list);
}

void roadObjPtrListRemove(tRoad*, tRoadObj* entry, tRoadObjPtrList* list)
{
    /* Objects are mostly removed in the order they were added (a whole reference line's
     * segments when its road is deleted): the search begins behind the last one removed and
     * wraps around, so such a run costs no scan over the holes it left. */
    const int n = list->nSlots;
    const int from = list->NextRemove >= 0 && list->NextRemove < n ? list->NextRemove : 0;
    for (int k = 0; k < n; ++k) {
        const int i = from + k < n ? from + k : from + k - n;
        if (list->Slots[i] == entry) {
            list->Slots[i] = nullptr;
            --list->n;
            list->NextRemove = i + 1;
            /* the last of a packed list leaves it packed; an empty list has no holes */
            if (list->n == 0)
                list->Holes = 0;
            else if (list->Holes == 0 && i != list->n)
                list->Holes = 1;
            return;
        }
    }
}

int roadObjPtrListHas(const tRoad*, const tRoadObj* entry, const tRoadObjPtrList* list)
{
    for (int i = 0; i < list->nSlots; ++i) {
        if (list->Slots[i] == entry)
            return 1;
    }
    return 0;
}

int roadObjAddDepend(tRoad* road, int masterId, int dependentId)
{
    if (road == nullptr || masterId < 0 || dependentId < 0)
        return -1;
    tRoadObj* master = roadObjEntry(road, masterId);
    tRoadObj* dep = roadObjEntry(road, dependentId);
    if (master == nullptr || dep == nullptr)
        return -1;
    /* The two lists are kept in pairs: a master in the dependant's (short) list is in the
     * master's (possibly long) list of dependants too, so only the short one is searched. */
    if (roadObjPtrListHas(road, master, &roadObjDependsOn(dep)) != 0)
        return 0;
    tRoadObjDeps* d = depsOf(road, dep);
    tRoadObjDeps* m = depsOf(road, master);
    if (d == nullptr || m == nullptr || ptrListAppend(road, master, &d->DependsOn) != 0)
        return -4;
    if (ptrListAppend(road, dep, &m->Dependants) != 0) {
        roadObjPtrListRemove(road, master, &d->DependsOn);
        return -4;
    }
    return 0;
}

int roadObjMoveDepend(tRoad* road, int side, int id, int oldId, int newId)
{
    if (road == nullptr)
        return -1;
    tRoadObj* obj = roadObjEntry(road, id);
    tRoadObj* oldE = roadObjEntry(road, oldId);
    tRoadObj* newE = roadObjEntry(road, newId);
    if (obj == nullptr || oldE == nullptr || newE == nullptr)
        return -1;
    if (side == 0) {
        depsRemove(road, oldE, obj, &tRoadObjDeps::DependsOn);
        depsRemove(road, obj, oldE, &tRoadObjDeps::Dependants);
        return roadObjAddDepend(road, newId, id) == 0 ? 0 : -1;
    }
    depsRemove(road, oldE, obj, &tRoadObjDeps::Dependants);
    depsRemove(road, obj, oldE, &tRoadObjDeps::DependsOn);
    return roadObjAddDepend(road, id, newId) == 0 ? 0 : -1;
}

/* ---------------- Table maintenance ---------------- */

void roadObjCompactTable(tRoad* road)
{
    if (road == nullptr || road->nObjs == 0 || road->Objs == nullptr)
        return;
    int oldSize = road->ObjTableSize;
    const int highest = std::max(road->nObjs - 1, highestEntryId(road));
    int firstEmpty = firstEmptyFrom(road, 0);
    road->MaxUsedObjId = highest;
    road->NextObjId = firstEmpty;

    long long size = oldSize;
    if (highest <= 1) {
        size = 2;
    } else {
        while (size / 2 > highest)
            size /= 2;
    }
    if (firstEmpty >= oldSize)
        road->NextObjId = static_cast<int>(size);
    road->ObjTableSize = static_cast<int>(size);
    /* the pages past the new size hold no entry (every id is below it) */
    auto& pages = road->Objs->Pages;
    const size_t keep = (static_cast<size_t>(size) + ROAD_OBJ_PAGE_SLOTS - 1) >> ROAD_OBJ_PAGE_BITS;
    if (pages.size() > keep) {
        for (size_t k = keep; k < pages.size(); k++)
            roadStorePut(roadStoreOf(road), pages[k], sizeof(tRoadObjPage));
        pages.resize(keep);
        pages.shrink_to_fit();
    }
    roadObjRebuildJuncDepends(road);
}

void roadObjTrimHighest(tRoad* road)
{
    if (road == nullptr || road->MaxUsedObjId <= 0 ||
        roadObjEntry(road, road->MaxUsedObjId) != nullptr)
        return;
    const int highest = std::max(0, highestEntryId(road));
    road->MaxUsedObjId = highest;
}

void roadObjResetNextId(tRoad* road)
{
    if (road == nullptr)
        return;
    if (roadObjEntry(road, 0) == nullptr) {
        road->NextObjId = 0;
        return;
    }
    long long i = 1;
    while (i < road->ObjTableSize && roadObjEntry(road, static_cast<int>(i)) != nullptr)
        i = isReserved(i) ? ROAD_ID_RESERVED_HI + 1LL : i + 1;
    road->NextObjId = static_cast<int>(std::min<long long>(i, road->ObjTableSize));
}

/* ---------------- Names, reports, change lists ---------------- */

const char* roadObjTypeName(int type)
{
    const char* name = typeNameOf(type);
    return name != nullptr ? name : InvalidTypeName;
}

void roadObjReportInvalid(tRoad* road)
{
    if (road == nullptr || (road->StateFlags & ROAD_SF_EDIT) == 0)
        return;
    forEachEntry(road, [road](tRoadObj* e) {
        if ((e->Flags & ROAD_OBJ_VALID) == 0)
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Invalid '%s' object: %h",
                       roadObjTypeName(e->Type), e->Id);
    });
}

int roadObjNoteChange(tRoad* road, int id, int bits)
{
    if (road == nullptr)
        return -1;
    if ((road->StateFlags & ROAD_SF_DELETING) != 0)
        return 1;
    tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr ? noteChange(road, e, bits) : -1;
}

int roadObjNoteEntryChange(tRoad* road, tRoadObj* entry, int bits)
{
    if (road == nullptr || entry == nullptr)
        return -1;
    if ((road->StateFlags & ROAD_SF_DELETING) != 0)
        return 1;
    return noteChange(road, entry, bits);
}

namespace {

/* The index slot of an id: where it is, or the empty slot where it goes. */
int32_t& changeIndexSlot(tRoadChangeList* list, int id)
{
    const uint32_t mask = static_cast<uint32_t>(list->nIndex) - 1;
    uint32_t h = static_cast<uint32_t>(id) * 2654435761u;
    for (;; h = (h + 1) & mask) {
        int32_t& e = list->Index[h & mask];
        if (e == 0 || list->Ids[e - 1] == id)
            return e;
    }
}

/* A new index of at least twice the list's slots over its entries; false out of memory. */
bool changeIndexGrow(tRoadChangeList* list)
{
    int32_t size = 16;
    while (size < 2 * list->nSlots)
        size *= 2;
    auto* index = static_cast<int32_t*>(calloc(static_cast<size_t>(size), sizeof(int32_t)));
    if (index == nullptr)
        return false;
    free(list->Index);
    list->Index = index;
    list->nIndex = size;
    for (int i = 0; i < list->n; ++i)
        changeIndexSlot(list, list->Ids[i]) = i + 1;
    return true;
}

} // namespace

/* The ids are found through an index, not by a search of the list: a road read notes every
 * object it adds, and the search made reading quadratic in the objects. */
int roadChangeListNote(tRoadChangeList* list, int id, int bits)
{
    if (noteLastAgain(list, id, bits))
        return 1;
    if ((list->nIndex < 2 * list->nSlots || list->Index == nullptr) && !changeIndexGrow(list))
        return -1;
    if (const int32_t at = changeIndexSlot(list, id); at != 0) {
        list->Bits[at - 1] |= bits;
        return 1;
    }
    if (list->n >= list->nSlots) {
        int slots = list->nSlots > 0 ? list->nSlots * 2 : 2;
        void* ids = roadReallocZero(list->Ids, list->nSlots, slots, sizeof(int32_t));
        if (ids == nullptr)
            return -1;
        list->Ids = static_cast<int32_t*>(ids);
        void* b = roadReallocZero(list->Bits, list->nSlots, slots, sizeof(int32_t));
        if (b == nullptr)
            return -1;   /* the ids array grew alone: its extra slots stay unused */
        list->Bits = static_cast<int32_t*>(b);
        list->nSlots = slots;
        if (!changeIndexGrow(list))
            return -1;
    }
    list->Ids[list->n] = id;
    list->Bits[list->n] = bits;
    ++list->n;
    changeIndexSlot(list, id) = list->n;
    return 1;
}

void roadChangeListGet(tRoad* road, int type, tRoadChangeList* out)
{
    if (road == nullptr || out == nullptr)
        return;
    tRoadChangeList* list = changeListOf(road, type);
    *out = list != nullptr ? *list : road->ChangeLists[0];
}

void roadChangeListClear(tRoad* road, int type)
{
    if (road == nullptr)
        return;
    tRoadChangeList* list = changeListOf(road, type);
    if (list == nullptr)
        return;
    free(list->Ids);
    free(list->Bits);
    free(list->Index);
    *list = {};
}
