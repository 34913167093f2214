/*
 * The update scheduler: successor lists per entry, pending lists per phase, the builder update.
 */
#include "road/geometry/roadJunction.h"
#include "road/core/roadUpd.h"
#include "road/core/roadStore.h"
#include "road/eval/roadPath.h"
#include "road/geometry/roadLane.h"
#include "road/core/roadObjOps.h"
#include "road/roadLib.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadTrack.h"
#include "road/geometry/roadZProfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

/* The entries' successor lists, each an array of lists and each list's pairs, are small (most
 * hold a pair or two) and there is a set per entry: their blocks come from the road's store
 * (roadStore.h). */

namespace {

int listAddSearched(int id, int phase, tRoadUpdList* list, tRoadStore* st);

/* Adds (id, phase) to a list whose blocks are the store's (successor lists), or the allocator's
 * without one. Pairs mostly come in ascending order (objects are added with growing ids): the
 * lower bound is then the end, known from the last pair alone, and a pair behind it that fits is
 * appended here; every other add searches and grows the list. */
inline int listAdd(int id, int phase, tRoadUpdList* list, tRoadStore* st)
{
    if (list == nullptr)
        return -1;
    const int n = list->Count;
    if (n < list->Capacity && list->Items != nullptr &&
        (n == 0 || list->Items[n - 1].Id < id ||
         (list->Items[n - 1].Id == id && list->Items[n - 1].Phase < phase))) {
        list->Items[n] = {id, phase};
        list->Count = n + 1;
        return 0;
    }
    return listAddSearched(id, phase, list, st);
}

bool deleting(const tRoad* road) { return (road->StateFlags & ROAD_SF_DELETING) != 0; }

bool nodesUntracked(const tRoad* road)
{
    return (road->StateFlags & (ROAD_SF_READING | ROAD_SF_NODES_UNTRACKED)) != 0;
}

constexpr bool isMarker(int type)
{
    return (type >= 400 && type <= 402) || (type >= 420 && type <= 422) || type == 440 ||
           type == 460;
}

bool refLineHasLink(const tRoadObj* entry)
{
    return entry != nullptr && entry->Parent != nullptr && entry->Parent->Type == OT_Link;
}

/* The phases of a type as bits (a reference line under a link has PHASE_0, PHASE_3 and PHASE_8,
 * one without PHASE_5 and PHASE_8) and its main phase, MAX_PHASES for types that take no part. */
struct tPhases {
    unsigned Mask;
    int      Main;
};

constexpr unsigned bitOf(int phase) { return 1u << phase; }

/* The phases of every type but the reference line's, which depend on its parent. */
constexpr tPhases typePhases(int type)
{
    switch (type) {
    case OT_JunctionArm: case OT_Segment: case OT_Node1D: case OT_Node2D: case OT_UserPathNode:
    case OT_Lane: case OT_LatOffset: case OT_TrfSign: case OT_TrfLight:
        return {bitOf(PHASE_VIRTUAL), PHASE_VIRTUAL};
    case OT_Link:
        return {bitOf(PHASE_1), PHASE_1};
    case OT_ElevProfile: case OT_SlopeProfile: case OT_CamberProfile: case OT_LaneSection:
        return {bitOf(PHASE_2), PHASE_2};
    case OT_ARP:
        return {bitOf(PHASE_3), PHASE_3};
    case OT_Junction: case OT_LanePath: case OT_UserPath:
        return {bitOf(PHASE_4), PHASE_4};
    case OT_ConPath:
        return {bitOf(PHASE_6), PHASE_6};
    default:
        break;
    }
    if ((type >= 200 && type <= 205) || isMarker(type) || type == OT_Mount ||
        (type >= 603 && type <= 608) || (type >= 700 && type <= 703))
        return {bitOf(PHASE_7), PHASE_7};
    return {0, MAX_PHASES};
}

/* By type, made when the program is built: the scheduler asks for an entry's phases for every
 * pair it registers, marks or walks. */
constexpr auto PhaseTable = [] {
    std::array<tPhases, OT_BgImage + 1> t{};
    for (int type = 0; type <= OT_BgImage; ++type)
        t[static_cast<size_t>(type)] = typePhases(type);
    return t;
}();

inline tPhases phasesOf(int type, const tRoadObj* entry)
{
    if (type == OT_RefLine) {
        if (refLineHasLink(entry))
            return {bitOf(PHASE_0) | bitOf(PHASE_3) | bitOf(PHASE_8), PHASE_0};
        return {bitOf(PHASE_5) | bitOf(PHASE_8), PHASE_5};
    }
    if (static_cast<unsigned>(type) > static_cast<unsigned>(OT_BgImage))
        return {0, MAX_PHASES};
    return PhaseTable[static_cast<size_t>(type)];
}

/* Lower bound of (id, phase). */
int lowerBound(const tRoadUpdList* list, int id, int phase)
{
    int lo = 0, hi = list->Count;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        const tRoadUpd& u = list->Items[mid];
        if (u.Id < id || (u.Id == id && u.Phase < phase))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

/* Ids of all entries in id order: walks that may change the registry use a snapshot. */
std::vector<int> allIds(const tRoad* road)
{
    std::vector<int> ids;
    if (road->Objs == nullptr)
        return ids;
    ids.reserve(static_cast<size_t>(road->nObjs));
    roadObjForEach(road, [&ids](const tRoadObj* e) { ids.push_back(e->Id); });
    return ids;
}

void addVisit(void* ctx, int id, int phase)
{
    if (id != -1)
        roadUpdListAdd(id, phase, static_cast<tRoadUpdList*>(ctx));
}

bool takesPart(int phase) { return phase != PHASE_VIRTUAL && phase < MAX_PHASES; }

/* The entry's pending bits say which of its pairs the pending lists hold, so a pair marked again
 * (a line gets a pair from each object added on it) costs no search. */
[[gnu::always_inline]] inline void pendingAdd(tRoad* road, tRoadObj* e, int phase)
{
    if (!takesPart(phase) || road->UpdLists[phase] == nullptr)
        return;
    const auto bit = static_cast<uint16_t>(1u << phase);
    if ((e->PendingPhases & bit) != 0)
        return;
    if (roadUpdListAdd(e->Id, phase, road->UpdLists[phase]) == 0) {
        e->PendingPhases |= bit;
        ++road->PendingSets[phase];
    }
}

/* A path's record goes before its entry, so its unregistration cannot name its predecessors:
 * their lists may keep its pair, and its id may come back with another type. Such a pair is
 * passed over. */
bool liveSuccessor(tRoad* road, const tRoadUpd& u, tRoadObj** out)
{
    tRoadObj* e = roadObjEntry(road, u.Id);
    if (e == nullptr)
        return false;
    if (u.Phase < 0 || u.Phase >= MAX_PHASES || (phasesOf(e->Type, e).Mask & bitOf(u.Phase)) == 0)
        return false;
    *out = e;
    return true;
}

/* An entry's successor list of a phase, made when missing (roadUpdSucList): most entries have
 * one or two, found here without a call. */
tRoadUpdList* sucListOf(tRoad* road, tRoadObj* entry, int phase)
{
    if (tRoadUpdList* list = roadUpdSucListIfAny(entry, phase); list != nullptr)
        return list;
    return roadUpdSucList(road, entry, phase);
}

/* Marks along the successor list of (q, r): each gets its pending entry and passes the mark
 * on (marking reads lists and makes none). The dependency rules are acyclic, so the walk has
 * no visited set. */
void markRec(tRoad* road, tRoadObj* q, int r)
{
    const tRoadUpdList* list = roadUpdSucListIfAny(q, r);
    if (list == nullptr)
        return;
    for (int i = 0; i < list->Count; ++i) {
        const tRoadUpd u = list->Items[i];
        tRoadObj* e = nullptr;
        if (!liveSuccessor(road, u, &e))
            continue;
        pendingAdd(road, e, u.Phase);
        if (e->nSucLists != 0)   /* most successors have no list of their own */
            markRec(road, e, u.Phase);
    }
}

/* The successors of (X, Phase) go to its list, made with the first of them: a third of the
 * phases of a road's entries have none. */
struct tSucSink {
    tRoad*        Road;
    tRoadObj*     X;
    int           Phase;
    tRoadUpdList* List;
};

void addSuccessor(void* ctx, int id, int phase)
{
    auto* s = static_cast<tSucSink*>(ctx);
    if (id == -1)
        return;
    if (s->List == nullptr && (s->List = sucListOf(s->Road, s->X, s->Phase)) == nullptr)
        return;
    listAdd(id, phase, s->List, s->Road->Store);
}

void buildSucLists(tRoad* road, tRoadObj* x, const tRoadObjOps* ops, unsigned phases)
{
    if (ops->Successors == nullptr)
        return;
    for (unsigned m = phases; m != 0; m &= m - 1) {   /* the phases in ascending order */
        const int p = std::countr_zero(m);
        tSucSink sink{road, x, p, nullptr};
        ops->Successors(road, x, p, addSuccessor, &sink);
    }
}

/* A predecessor (q, phase of q) of the entry Id's phase P: the pair (Id, P) joins q's list. */
struct tPredSink {
    tRoad* Road;
    int    Id;
    int    P;
};

void addToPredecessor(void* ctx, int id, int phase)
{
    const auto* s = static_cast<const tPredSink*>(ctx);
    if (id == -1)
        return;
    if (tRoadObj* qe = roadObjEntry(s->Road, id); qe != nullptr)
        if (tRoadUpdList* list = sucListOf(s->Road, qe, phase); list != nullptr)
            listAdd(s->Id, s->P, list, s->Road->Store);   /* the store is there with the list */
}

/* The predecessors (q, phase of q) of an entry's phases p as the types name them, unsorted and
 * possibly repeated (the successor lists they come out of are sets), collected before any list
 * changes: unregistering an entry then makes no list of its own. */
class tPredBuf {
public:
    struct Pred {
        int32_t P, Id, Phase;
    };
    void collect(tRoad* road, const tRoadObj* x, unsigned phases)
    {
        for (unsigned m = phases; m != 0; m &= m - 1) {
            const int p = std::countr_zero(m);
            cur_ = p;
            roadObjOpPredecessors(road, x->Type, x, p, visit, this);
        }
    }
    template <class F> void forEach(F&& f) const
    {
        for (int i = 0; i < n_; ++i)
            f(small_[i]);
        for (const Pred& q : more_)
            f(q);
    }

private:
    static void visit(void* ctx, int id, int phase)
    {
        auto* b = static_cast<tPredBuf*>(ctx);
        if (id == -1)
            return;
        if (b->n_ < int(b->small_.size()))
            b->small_[b->n_++] = {b->cur_, id, phase};
        else
            b->more_.push_back({b->cur_, id, phase});
    }
    std::array<Pred, 32> small_;
    int n_ = 0, cur_ = 0;
    std::vector<Pred> more_;
};

bool registerGuard(const tRoad* road, int id, tRoadObj** out, int* result)
{
    if (road == nullptr || deleting(road)) {
        *result = 0;
        return false;
    }
    tRoadObj* x = id == -1 ? nullptr : roadObjEntry(road, id);
    if (x == nullptr) {
        *result = -1;
        return false;
    }
    if (x->Type == OT_Node1D && nodesUntracked(road)) {
        *result = 0;
        return false;
    }
    *out = x;
    return true;
}

} // namespace

/* ---------------- Phases ---------------- */

int roadUpdObjPhase(int type, const tRoadObj* entry, int phaseFlags[MAX_PHASES])
{
    const tPhases ph = phasesOf(type, entry);
    for (int p = 0; phaseFlags != nullptr && p < MAX_PHASES; ++p)
        phaseFlags[p] = (ph.Mask & bitOf(p)) != 0 ? 1 : 0;
    return ph.Main;
}

const char* roadUpdPhaseName(int phase)
{
    static const char* const Names[] = {
        "PHASE_VIRTUAL", "PHASE_0", "PHASE_1", "PHASE_2", "PHASE_3", "PHASE_4", "PHASE_5",
        "PHASE_6", "PHASE_7", "PHASE_8", "PHASE_9", "PHASE_10", "MAX_PHASES",
    };
    if (phase < 0 || phase > MAX_PHASES)
        return "INVALID_PHASE";
    return Names[phase];
}

/* ---------------- Lists ---------------- */

namespace {

/* listAdd's search and growth: the pair may lie inside the list, or the list be full. */
int listAddSearched(int id, int phase, tRoadUpdList* list, tRoadStore* st)
{
    const int n = list->Count;
    const bool behindLast = n == 0 || list->Items[n - 1].Id < id ||
                            (list->Items[n - 1].Id == id && list->Items[n - 1].Phase < phase);
    const int pos = behindLast ? n : lowerBound(list, id, phase);
    if (pos < list->Count && list->Items[pos].Id == id && list->Items[pos].Phase == phase)
        return 0;
    if (list->Items == nullptr || list->Count >= list->Capacity) {
        const int cap = list->Items == nullptr ? 2 : list->Capacity * 2;
        if (list->Items != nullptr && list->Capacity > (1 << 28))
            return -4;
        const size_t bytes = static_cast<size_t>(cap) * sizeof(tRoadUpd);
        void* p = st == nullptr           ? realloc(list->Items, bytes)
                  : list->Items == nullptr ? roadStoreGet(st, bytes)
                                           : roadStoreMove(st, list->Items,
                                                           static_cast<size_t>(list->Capacity) *
                                                               sizeof(tRoadUpd),
                                                           bytes, static_cast<size_t>(n) *
                                                                      sizeof(tRoadUpd));
        if (p == nullptr)
            return -4;
        list->Items = static_cast<tRoadUpd*>(p);
        list->Capacity = cap;
    }
    std::copy_backward(list->Items + pos, list->Items + list->Count,
                       list->Items + list->Count + 1);
    list->Items[pos] = {id, phase};
    ++list->Count;
    return 0;
}

} // namespace

int roadUpdListAdd(int id, int phase, tRoadUpdList* list)
{
    return listAdd(id, phase, list, nullptr);
}

int roadUpdListFind(int id, int phase, const tRoadUpdList* list)
{
    if (list == nullptr || list->Count <= 0)
        return -1;
    const int pos = lowerBound(list, id, phase);
    if (pos < list->Count && list->Items[pos].Id == id && list->Items[pos].Phase == phase)
        return pos;
    return -1;
}

int roadUpdListRemove(int id, int phase, tRoadUpdList* list)
{
    const int pos = roadUpdListFind(id, phase, list);
    if (pos < 0)
        return -1;
    std::copy(list->Items + pos + 1, list->Items + list->Count, list->Items + pos);
    --list->Count;
    return 0;
}

void roadUpdListFree(tRoadUpdList* list)
{
    if (list == nullptr)
        return;
    free(list->Items);
    list->Items = nullptr;
    list->Count = list->Capacity = 0;
}

int roadUpdListsNew(tRoad* road)
{
    for (auto& list : road->UpdLists) {
        list = static_cast<tRoadUpdList*>(calloc(1, sizeof(tRoadUpdList)));
        if (list == nullptr) {
            roadUpdListsFree(road);
            return -4;
        }
    }
    return 0;
}

void roadUpdListsFree(tRoad* road)
{
    for (auto& list : road->UpdLists) {
        roadUpdListFree(list);
        free(list);
        list = nullptr;
    }
}

tRoadUpdList* roadUpdSucList(tRoad* road, tRoadObj* entry, int phase)
{
    if (road == nullptr || entry == nullptr || phase < 0 || phase >= MAX_PHASES)
        return nullptr;
    if (tRoadUpdList* list = roadUpdSucListIfAny(entry, phase); list != nullptr)
        return list;
    /* One more list: a road of 10 000 links has 350 000 entries, nearly all with one. Without
     * the road's store there is no list, so that every list is the store's. */
    tRoadStore* st = road->Store != nullptr ? road->Store : roadStoreOf(road);
    if (st == nullptr)
        return nullptr;
    const int n = entry->nSucLists;
    const size_t bytes = static_cast<size_t>(n) * sizeof(tRoadUpdSucEntry);
    void* p = n == 0 ? roadStoreGet(st, sizeof(tRoadUpdSucEntry))
                     : roadStoreMove(st, entry->SucLists, bytes, bytes + sizeof(tRoadUpdSucEntry),
                                     bytes);
    if (p == nullptr)
        return nullptr;
    entry->SucLists = static_cast<tRoadUpdSucEntry*>(p);
    entry->SucLists[n] = {phase, {}};
    entry->nSucLists = n + 1;
    return &entry->SucLists[n].List;
}

tRoadUpdList* roadUpdSucListIfAny(tRoadObj* entry, int phase)
{
    for (int k = 0; entry != nullptr && k < entry->nSucLists; ++k)
        if (entry->SucLists[k].Phase == phase)
            return &entry->SucLists[k].List;
    return nullptr;
}

void roadUpdFreeSucLists(tRoad* road, tRoadObj* entry)
{
    if (road == nullptr || entry == nullptr || entry->SucLists == nullptr)
        return;
    for (int k = 0; k < entry->nSucLists; ++k) {
        tRoadUpdList& list = entry->SucLists[k].List;
        roadStorePut(road->Store, list.Items, static_cast<size_t>(list.Capacity) * sizeof(tRoadUpd));
        list = {};
    }
    roadStorePut(road->Store, entry->SucLists,
             static_cast<size_t>(entry->nSucLists) * sizeof(tRoadUpdSucEntry));
    entry->SucLists = nullptr;
    entry->nSucLists = 0;
}

void roadUpdCollectPreds(tRoad* road, const tRoadObj* x, tRoadUpdList lists[MAX_PHASES])
{
    int flags[MAX_PHASES] = {};
    roadUpdObjPhase(x->Type, x, flags);
    for (int p = 0; p < MAX_PHASES; ++p) {
        if (flags[p])
            roadObjOpPredecessors(road, x->Type, x, p, addVisit, &lists[p]);
    }
}

/* ---------------- Registration ---------------- */

int roadUpdRegister(tRoad* road, int id)
{
    tRoadObj* x = nullptr;
    int result = 0;
    if (!registerGuard(road, id, &x, &result))
        return result;
    const unsigned phases = phasesOf(x->Type, x).Mask;
    const tRoadObjOps* ops = roadObjOps(x->Type);   /* the type's rules, for all its phases */
    buildSucLists(road, x, ops, phases);
    /* Each predecessor takes the entry into its list as the rules name it: they read records
     * and children, never the lists. */
    for (unsigned m = phases; ops->Predecessors != nullptr && m != 0; m &= m - 1) {
        tPredSink sink{road, id, std::countr_zero(m)};
        ops->Predecessors(road, x, sink.P, addToPredecessor, &sink);
    }
    return 0;
}

int roadUpdUnregister(tRoad* road, int id)
{
    tRoadObj* x = nullptr;
    int result = 0;
    if (!registerGuard(road, id, &x, &result))
        return result;
    tPredBuf preds;
    preds.collect(road, x, phasesOf(x->Type, x).Mask);
    preds.forEach([&](const tPredBuf::Pred& q) {
        if (tRoadUpdList* list = roadUpdSucListIfAny(roadObjEntry(road, q.Id), q.Phase))
            roadUpdListRemove(id, q.P, list);
    });
    for (tRoadUpdList* list : road->UpdLists) {
        if (list == nullptr)
            continue;
        /* The pairs of one id lie together. */
        int pos = lowerBound(list, id, 0);
        int end = pos;
        while (end < list->Count && list->Items[end].Id == id)
            ++end;
        if (end > pos) {
            std::copy(list->Items + end, list->Items + list->Count, list->Items + pos);
            list->Count -= end - pos;
        }
    }
    x->PendingPhases = 0;
    return 0;
}

/* ---------------- Marking ---------------- */

int roadUpdMarkObj(tRoad* road, int id)
{
    if (road == nullptr || deleting(road))
        return 0;
    tRoadObj* x = roadObjEntry(road, id);
    if (x == nullptr)
        return -1;
    if (const tRoadObjOps* ops = roadObjOps(x->Type);
        ops->MarkInstead != nullptr && ops->MarkInstead(road, x) != 0)
        return 0;
    if (x->Type == OT_BgImage) {
        x->Flags |= 0x1;
        road->Finished = 0;
        return 0;
    }
    roadObjNoteEntryChange(road, x, 4);
    if (x->Type == OT_Node1D && nodesUntracked(road))
        return 0;
    pendingAdd(road, x, phasesOf(x->Type, x).Main);
    /* Every successor list of the entry; the pending lists are sets, so their order is no
     * matter. */
    for (int k = 0; k < x->nSucLists; ++k) {
        const tRoadUpdList* list = &x->SucLists[k].List;
        for (int i = 0; i < list->Count; ++i) {
            const tRoadUpd u = list->Items[i];
            tRoadObj* q = nullptr;
            if (!liveSuccessor(road, u, &q))
                continue;
            pendingAdd(road, q, u.Phase);
            if (q->nSucLists != 0)
                markRec(road, q, u.Phase);
        }
    }
    road->StateFlags |= ROAD_SF_MODIFIED;
    road->Finished = 0;
    return 0;
}

void roadUpdMarkAllPending(tRoad* road)
{
    if (road == nullptr || deleting(road))
        return;
    for (int id : allIds(road)) {
        tRoadObj* e = roadObjEntry(road, id);
        int flags[MAX_PHASES] = {};
        if (!takesPart(roadUpdObjPhase(e->Type, e, flags)))
            continue;
        for (int p = 0; p < MAX_PHASES; ++p) {
            if (flags[p])
                pendingAdd(road, e, p);
        }
    }
    road->Finished = 0;
}

int roadUpdIsPending(const tRoad* road, int id)
{
    if (road == nullptr)
        return 0;
    const tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr)
        return 0;
    const int main = roadUpdObjPhase(e->Type, e, nullptr);
    if (!takesPart(main))
        return 0;
    return roadUpdListFind(id, main, road->UpdLists[main]) >= 0 ? 1 : 0;
}

namespace {

/* A profile, lane section, lane or lateral offset shapes its link's surface: the link (and for a
 * profile, which moves its line in height, the reference line too) must be boxed again. A lane
 * and a lateral offset change the margin edges the link's boxes follow as much as a section
 * does, so they mark the link as well. */
void markOwningLink(tRoad* road, const tRoadObj* entry)
{
    const int type = entry->Type;
    const bool profile = type >= OT_ElevProfile && type <= OT_CamberProfile;
    if (!profile && type != OT_LaneSection && type != OT_Lane && type != OT_LatOffset)
        return;
    tRoadObj* up = entry->Parent;
    while (up != nullptr && up->Type != OT_Link)
        up = up->Parent;
    if (up == nullptr || up->Record == nullptr)
        return;
    up->Flags |= 0x1802u;
    if (profile)
        if (tRoadObj* rl = roadObjEntry(road, static_cast<tRoadLink*>(up->Record)->RefLine.ObjId))
            rl->Flags |= 0x18002u;
}

} // namespace

int roadUpdMarkDependants(tRoad* road, tRoadObj* entry)
{
    if (road == nullptr || entry == nullptr)
        return -1;
    markOwningLink(road, entry);
    unsigned bits = roadObjOpDependantBits(entry->Type);
    if (entry->Type == OT_TreeStrip || entry->Type == OT_Geometry) {
        if ((road->StateFlags & 0x2000000u) == 0)
            bits |= 0x20;
    }
    /* Lists of connected trajectories and controls have no bits of their own. */
    if (bits == 0 && entry->Type != OT_ConTrajList && entry->Type != OT_Control)
        return -1;
    entry->Flags |= bits;
    return 0;
}

/* ---------------- Builder update ---------------- */

int RoadBuilderUpdate(tRoad* road, int lastPhase)
{
    if (road == nullptr)
        return -110;
    if ((road->StateFlags & (ROAD_SF_DELETING | ROAD_SF_NO_UPDATES)) != 0)
        return 0;
    const bool reading = (road->StateFlags & ROAD_SF_READING) != 0;

    for (int i = 0; i < road->BgImages.nSlots && road->BgImages.Slots != nullptr; ++i) {
        tRoadBgImage* image = road->BgImages.Slots[i];
        if (image == nullptr || roadBgImageUpdate(road, image, 0) >= 0)
            continue;
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Builder update - failed to update background image %d (object %h)", i,
                   roadBgImageObjId(image));
        if (!reading)
            return -1;
    }

    int failures = 0;
    const int last = std::min(lastPhase, static_cast<int>(PHASE_10));
    for (int phase = 0; phase <= last; ++phase) {
        tRoadUpdList* list = road->UpdLists[phase];
        if (list == nullptr)
            continue;
        /* Updates may add entries behind the current one: count and items are read anew. */
        const auto bit = static_cast<uint16_t>(1u << phase);
        const uint32_t sets = road->PendingSets[phase];
        const int count = list->Count;
        for (int i = 0; i < list->Count; ++i) {
            const tRoadUpd u = list->Items[i];
            tRoadObj* e = roadObjEntry(road, u.Id);
            /* The next pair's entry is asked for while this update runs (a registry read
             * past the caches on a large road). */
            if (i + 1 < list->Count)
                if (const tRoadObj* next = roadObjEntry(road, list->Items[i + 1].Id))
                    __builtin_prefetch(next);
            if (e == nullptr)
                continue;
            const tRoadObjOps* ops = roadObjOps(e->Type);
            ++road->ObjChanges;
            const uint32_t deletions = road->ObjDeletions;
            const int rc = ops->Update != nullptr ? ops->Update(road, e, u.Phase) : -1;
            if (rc < 0) {
                roadMsgAdd(road, -1, ROAD_MSG_WARN, "Builder update - failed to update %s %h",
                           roadObjTypeName(e->Type), u.Id);
                ++failures;
            }
            /* The pair is done: its bit goes while the entry is at hand (an update that deleted
             * an object may have taken it, so it is asked for again). A pair marked again in
             * this phase is found in the list and sets its bit anew, which the pass below
             * clears, as the bits of pairs the list gained or lost during the phase. */
            if (road->ObjDeletions != deletions)
                e = roadObjEntry(road, u.Id);
            if (e != nullptr)
                e->PendingPhases &= static_cast<uint16_t>(~bit);
        }
        /* Without a bit set or a pair removed in the phase every pair was updated once, its
         * bit cleared above: the entries need no second visit. */
        const bool cleared = road->PendingSets[phase] == sets && list->Count == count;
        for (int i = 0; i < list->Count; ++i) {
            if (!cleared)
                if (tRoadObj* e = roadObjEntry(road, list->Items[i].Id); e != nullptr)
                    e->PendingPhases &= static_cast<uint16_t>(~bit);
            list->Items[i] = {-1, MAX_PHASES};
        }
        list->Count = 0;
    }

    /* The paths' connections follow from the paths, lanes, sections, links and junctions alone:
     * they are made again only when an object was added, removed, changed or updated since
     * they were made, the rule of the path lists (RoadPathAttr.cpp). */
    auto& conns = road->PathConnsFrom;
    if (lastPhase >= PHASE_6 && (conns.Made != 1 || conns.ObjChanges != road->ObjChanges)) {
        roadPathsUpdate(road);
        conns.Made = 1;
        conns.ObjChanges = road->ObjChanges;
    }
    if (lastPhase >= PHASE_8) {
        roadUpdateRoutes(road);
        if ((road->StateFlags & ROAD_SF_NODES_UNTRACKED) == 0)
            roadCtlUpdate(road);
    }
    /* While a file is read the path lists wait for its finish: the markers, signs and mounts
     * read after the paths would have them made again there. */
    if (lastPhase >= PHASE_9 && (!reading || (road->StateFlags & ROAD_SF_FINISHING) != 0))
        roadPathListsUpdate(road);
    if (lastPhase >= PHASE_10)
        roadTrfLightCtrlMarkAll(road);

    ++road->nUpdateRuns;
    return failures == 0 || reading ? 0 : -1;
}

int RoadEnableBuilderUpdate(tRoad* road, int on)
{
    if (road == nullptr)
        return -110;
    if (on == 1)
        road->StateFlags &= ~static_cast<unsigned>(ROAD_SF_NO_UPDATES);
    else if (on == 0)
        road->StateFlags |= ROAD_SF_NO_UPDATES;
    else
        return -1;
    return 0;
}

/* ---------------- Rebuilding ---------------- */

void roadUpdRebuildAll(tRoad* road, int freeFirst)
{
    if (road == nullptr || deleting(road))
        return;
    const std::vector<int> ids = allIds(road);
    if (freeFirst == 1) {
        for (int id : ids)
            roadUpdFreeSucLists(road, roadObjEntry(road, id));
    }
    for (int id : ids)
        roadUpdRegister(road, id);
}

void roadUpdRegisterNodeOwners(tRoad* road)
{
    if (road == nullptr || deleting(road) || road->Objs == nullptr)
        return;
    /* The owners are the parents of the 1D nodes (an entry is among its parent's children
     * exactly while it names that parent). The registry keeps the ids its 1D nodes were given
     * (an entry's type and parent never change), so the nodes are found without reading the
     * other entries; an id that names no node now is passed over, a repeated one marks its
     * owner again. They register in id order, the paged ids first, as the walk over all ids
     * did; registering makes and drops no entry. */
    const tRoadObjTable& t = *road->Objs;
    const size_t nDense = t.PagedIds();
    std::vector<uint64_t> dense((nDense + 63) / 64);   /* a bit per owner id */
    std::vector<int> sparse;
    auto noteParent = [&](int nodeId) {
        const tRoadObj* e = roadObjEntry(road, nodeId);
        if (e == nullptr || e->Type != OT_Node1D || e->Parent == nullptr)
            return;
        const int id = e->Parent->Id;
        if (id >= 0 && static_cast<size_t>(id) < nDense)
            dense[static_cast<size_t>(id) / 64] |= uint64_t{1} << (static_cast<size_t>(id) % 64);
        else
            sparse.push_back(id);
    };
    /* The ids a bit stands for, in ascending order. */
    auto forEachBit = [](const std::vector<uint64_t>& words, auto f) {
        for (size_t w = 0; w < words.size(); ++w)
            for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1)
                f(static_cast<int>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
    };
    forEachBit(t.NodeIdBits, noteParent);
    for (const int32_t nodeId : t.FarNodeIds)
        noteParent(nodeId);
    std::sort(sparse.begin(), sparse.end());
    sparse.erase(std::unique(sparse.begin(), sparse.end()), sparse.end());
    forEachBit(dense, [road](int id) { roadUpdRegister(road, id); });
    for (int id : sparse)
        roadUpdRegister(road, id);
}

namespace {

void rebuildOne(tRoad* road, int id)
{
    tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr)
        return;
    roadUpdFreeSucLists(road, e);
    roadUpdRegister(road, id);
}

void rebuildVisit(void* ctx, int id, int)
{
    roadUpdRebuildObj(static_cast<tRoad*>(ctx), id);
}

void rebuildOneVisit(void* ctx, int id, int)
{
    rebuildOne(static_cast<tRoad*>(ctx), id);
}

} // namespace

void roadUpdRebuildObj(tRoad* road, int id)
{
    if (road == nullptr || deleting(road))
        return;
    tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr)
        return;
    rebuildOne(road, id);
    /* Profiles of a link and the aligned reference points of a lane are its children. */
    std::vector<int> children;
    for (int i = 0; i < roadObjChildren(e).nSlots; ++i) {
        if (roadObjChildren(e).Slots[i] != nullptr)
            children.push_back(roadObjChildren(e).Slots[i]->Id);
    }
    for (int child : children)
        roadUpdRebuildObj(road, child);
}

void roadUpdRebuildJunction(tRoad* road, int junctionId)
{
    if (road == nullptr || deleting(road))
        return;
    roadJunctionVisitArmLinks(road, junctionId, rebuildVisit, road);
    roadUpdRebuildObj(road, junctionId);
}

void roadUpdRebuildLink(tRoad* road, int linkId)
{
    if (road == nullptr || deleting(road))
        return;
    roadUpdRebuildObj(road, linkId);
    roadLinkVisitEndJunctions(road, linkId, rebuildVisit, road);
}

void roadUpdRebuildLaneSection(tRoad* road, int laneSectionId)
{
    if (road == nullptr || deleting(road))
        return;
    roadLaneSectionVisitLanePaths(road, laneSectionId, 1, rebuildOneVisit, road);
}

void roadUpdRebuildLanes(tRoad* road, int laneSectionId)
{
    if (road == nullptr || deleting(road))
        return;
    roadLaneSectionVisitLanePaths(road, laneSectionId, 0, rebuildOneVisit, road);
}

const tRoadObj* roadUpdVisitLinePlace(tRoad* road, const tRoadObj* line, int dependsOnId,
                                      int laneSections, tRoadUpdVisit visit, void* ctx)
{
    const auto* rl = static_cast<const tRoadRefLine*>(line->Record);
    if (line->Parent != nullptr && line->Parent->Type == OT_Link && rl != nullptr &&
        rl->Link != nullptr) {
        visit(ctx, line->Id, PHASE_3);
        for (const tRoadZProfile* zp : rl->Link->ZProfile) {
            if (zp != nullptr && zp->ObjId >= 0)
                visit(ctx, zp->ObjId, PHASE_2);
        }
        if (laneSections)
            for (int i = 0; i < roadObjChildren(line->Parent).nSlots; ++i) {
                const tRoadObj* c = roadObjChildren(line->Parent).Slots[i];
                if (c != nullptr && c->Type == OT_LaneSection)
                    visit(ctx, c->Id, PHASE_2);
            }
    } else {
        visit(ctx, line->Id, PHASE_5);
    }
    const tRoadObj* dep = roadObjEntry(road, dependsOnId);
    if (dep != nullptr) {
        if (dep->Type == OT_LanePath || dep->Type == OT_UserPath)
            visit(ctx, dep->Id, PHASE_4);
        else if (dep->Type == OT_ConPath)
            visit(ctx, dep->Id, PHASE_6);
    }
    return dep;
}

/* ---------------- Update rules of reference lines and paths ----------------
 * The rows of both types in the operation table: the lines and paths join the links, the
 * junctions and their connection curves, so their rules see all of them. */

namespace {

const tRoadLink* linkRecord(const tRoadObj* e)
{
    return e != nullptr && e->Type == OT_Link ? static_cast<const tRoadLink*>(e->Record) : nullptr;
}

const tRoadRefLine* refLineRecord(const tRoadObj* e)
{
    return e != nullptr && e->Type == OT_RefLine ? static_cast<const tRoadRefLine*>(e->Record)
                                                 : nullptr;
}

/* Everything on a line but signs and lights, which their mount carries. */
void visitLineObjects(const tRoadRefLine* rl, tRoadUpdVisit visit, void* ctx)
{
    if (rl == nullptr || rl->ObjLists == nullptr)
        return;
    for (int k = 0; k < OLK_N; ++k) {
        if (k == OLK_TrfSign || k == OLK_TrfLight)
            continue;
        const tRoadObjList& l = rl->ObjLists->Lists[k];
        for (int i = 0; i < l.Count; ++i)
            if (l.Items[i] != nullptr)
                visit(ctx, l.Items[i]->ObjId, PHASE_7);
    }
}

/* The markers on a line that are measured along the path pathId. */
void visitBoundMarkers(tRoad* road, const tRoadRefLine* rl, int pathId, tRoadUpdVisit visit,
                       void* ctx)
{
    if (rl == nullptr || rl->ObjLists == nullptr)
        return;
    const tRoadObjList& l = rl->ObjLists->Lists[OLK_Marker];
    for (int i = 0; i < l.Count; ++i) {
        tRoadObj* m = l.Items[i] != nullptr ? roadObjEntry(road, l.Items[i]->ObjId) : nullptr;
        tRoadObjSPlace place;
        if (m != nullptr && isMarker(m->Type) && roadObjOpSPlace(road, m, &place) == 0 &&
            place.DependsOn != nullptr && *place.DependsOn == pathId)
            visit(ctx, m->Id, PHASE_7);
    }
}

} // namespace

void roadUpdVisitUserPaths(const tRoadLink* link, tRoadUpdVisit visit, void* ctx)
{
    for (int i = 0; link->UserPaths != nullptr && i < link->nUserPathSlots; ++i) {
        tRoadPath* p = link->UserPaths[i];
        const tRoadUserPath* up = p != nullptr ? roadUserPathOf(p) : nullptr;
        if (up != nullptr && up->Nodes.Count > 0)
            visit(ctx, p->ObjId, PHASE_4);
    }
}

namespace {

/* Every lane path and user path of a link with the junctions at its ends (all PHASE_4): what
 * follows the link's line and heights. */
void visitLinkPathsAndJunctions(tRoad* road, const tRoadLink* link, tRoadUpdVisit visit,
                                void* ctx)
{
    for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next)
        roadLaneSectionVisitLanePaths(road, ls->ObjId, 0, visit, ctx);
    roadLinkVisitEndJunctions(road, link->ObjId, visit, ctx);
    roadUpdVisitUserPaths(link, visit, ctx);
}

/* The connection paths of a junction that run along the line (own curve or base line). */
void visitLineConPaths(tRoad* road, const tRoadObj* junction, const tRoadRefLine* rl,
                       tRoadUpdVisit visit, void* ctx)
{
    const auto* j = static_cast<const tRoadJunction*>(junction->Record);
    for (int k = 0; j != nullptr && j->ConPaths != nullptr && k < j->nConPathSlots; ++k) {
        const tRoadConPath* cp = j->ConPaths[k] != -1 ? roadConPathOf(road, j->ConPaths[k])
                                                      : nullptr;
        if (cp != nullptr && (cp->OwnCurve == rl || cp->RefLine == rl))
            visit(ctx, j->ConPaths[k], PHASE_6);
    }
}

} // namespace

void roadUpdRefLineSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                              void* ctx)
{
    const tRoadRefLine* rl = refLineRecord(x);
    if (rl == nullptr || visit == nullptr)
        return;
    if (refLineHasLink(x)) {
        const tRoadLink* link = linkRecord(x->Parent);
        if (phase == PHASE_0) {
            visit(ctx, x->Parent->Id, PHASE_1);
        } else if (phase == PHASE_3 && link != nullptr) {
            visitLinkPathsAndJunctions(road, link, visit, ctx);
            visitLineObjects(rl, visit, ctx);
        }
        return;
    }
    if (phase != PHASE_5)
        return;
    visitLineObjects(rl, visit, ctx);
    if (x->Parent != nullptr && x->Parent->Type == OT_Junction)
        visitLineConPaths(road, x->Parent, rl, visit, ctx);
}

namespace {

/* Registry children of a type as virtual updates: a line's segments, a path's nodes. */
void visitChildren(const tRoadObj* x, int type, tRoadUpdVisit visit, void* ctx)
{
    for (int i = 0; i < roadObjChildren(x).nSlots; ++i) {
        const tRoadObj* c = roadObjChildren(x).Slots[i];
        if (c != nullptr && c->Type == type)
            visit(ctx, c->Id, PHASE_VIRTUAL);
    }
}

} // namespace

void roadUpdRefLinePredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                void* ctx)
{
    const tRoadRefLine* rl = refLineRecord(x);
    if (rl == nullptr)
        return;
    if (refLineHasLink(x)) {
        const tRoadLink* link = linkRecord(x->Parent);
        if (phase == PHASE_0) {
            for (int e = 0; link != nullptr && e < 2; ++e) {
                const tRoadLinkEnd& end = link->End[e];
                if (end.JuncObjId != -1 && end.ArmObjId != -1 &&
                    roadObjEntry(road, end.JuncObjId) != nullptr &&
                    roadObjEntry(road, end.ArmObjId) != nullptr)
                    visit(ctx, end.ArmObjId, PHASE_VIRTUAL);
            }
            visitChildren(x, OT_Segment, visit, ctx);
        } else if (phase == PHASE_3) {
            for (int i = 0; i < roadObjChildren(x->Parent).nSlots; ++i) {
                const tRoadObj* c = roadObjChildren(x->Parent).Slots[i];
                if (c != nullptr && c->Type == OT_LaneSection)
                    visit(ctx, c->Id, PHASE_2);
            }
        }
        return;
    }
    if (phase != PHASE_5)
        return;
    for (const int ref : {rl->StartRef, rl->EndRef}) {
        const tRoadObj* r = ref != -1 ? roadObjEntry(road, ref) : nullptr;
        if (r == nullptr)
            continue;
        if (r->Type == OT_JunctionArm && r->Parent != nullptr)
            visit(ctx, r->Parent->Id, PHASE_4);
        else if (r->Type == OT_ARP)
            visit(ctx, ref, PHASE_3);
        else if (r->Type == OT_LanePath || r->Type == OT_UserPath)
            visit(ctx, ref, PHASE_4);
    }
    if (x->Parent != nullptr && x->Parent->Type == OT_Junction)
        visit(ctx, x->Parent->Id, PHASE_4);
    visitChildren(x, OT_Segment, visit, ctx);
}

namespace {

/* The link a lane or user path runs on. */
const tRoadLink* pathLink(tRoad* road, const tRoadObj* x)
{
    const tRoadPath* p = roadPathGetCommon(road, x->Id);
    return p != nullptr ? linkRecord(roadObjEntry(road, p->ParentId)) : nullptr;
}

} // namespace

void roadUpdPathSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                           void* ctx)
{
    if (x == nullptr || x->Record == nullptr)   /* without its record a path names nothing */
        return;
    if (x->Type == OT_ConPath) {
        const tRoadConPath* cp = static_cast<const tRoadConPath*>(x->Record);
        if (phase != PHASE_6 || cp == nullptr)
            return;
        if (const tRoadLink* link = linkRecord(roadObjEntry(road, cp->Path.ParentId)))
            visitBoundMarkers(road, &link->RefLine, x->Id, visit, ctx);
        else {
            visitBoundMarkers(road, cp->RefLine, x->Id, visit, ctx);
            if (cp->OwnCurve != cp->RefLine)
                visitBoundMarkers(road, cp->OwnCurve, x->Id, visit, ctx);
        }
        return;
    }
    const tRoadLink* link = phase == PHASE_4 ? pathLink(road, x) : nullptr;
    if (link == nullptr)
        return;
    roadJunctionVisitLinesFixedBy(road, link, x->Id, visit, ctx);
    for (int i = 0; link->ConPaths != nullptr && i < link->nConPathSlots; ++i) {
        tRoadPath* p = link->ConPaths[i];
        const tRoadConPath* cp = p != nullptr ? roadConPathOf(p) : nullptr;
        if (cp != nullptr && (cp->StartPathId == x->Id || cp->EndPathId == x->Id))
            visit(ctx, p->ObjId, PHASE_6);
    }
    visitBoundMarkers(road, &link->RefLine, x->Id, visit, ctx);
}

void roadUpdPathPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                             void* ctx)
{
    if (x == nullptr || x->Record == nullptr)   /* without its record a path names nothing */
        return;
    if (x->Type == OT_ConPath) {
        const tRoadConPath* cp = static_cast<const tRoadConPath*>(x->Record);
        if (phase != PHASE_6 || cp == nullptr)
            return;
        if (linkRecord(roadObjEntry(road, cp->Path.ParentId)) != nullptr) {
            for (const int id : {cp->StartPathId, cp->EndPathId}) {
                const int type = id != -1 ? RoadGetObjectType(road, id) : -1;
                if (type == OT_LanePath || type == OT_UserPath)
                    visit(ctx, id, PHASE_4);
            }
        } else {
            for (const tRoadRefLine* rl : {cp->RefLine, cp->OwnCurve})
                if (rl != nullptr && roadObjEntry(road, rl->ObjId) != nullptr)
                    visit(ctx, rl->ObjId, PHASE_5);
        }
        visitChildren(x, OT_Node1D, visit, ctx);   /* width nodes */
        return;
    }
    const tRoadLink* link = phase == PHASE_4 ? pathLink(road, x) : nullptr;
    if (link == nullptr)
        return;
    if (link->RefLine.ObjId >= 0)
        visit(ctx, link->RefLine.ObjId, PHASE_3);
    for (const tRoadZProfile* zp : link->ZProfile)
        if (zp != nullptr && zp->ObjId >= 0)
            visit(ctx, zp->ObjId, PHASE_2);
    if (x->Type == OT_UserPath) {
        visitChildren(x, OT_UserPathNode, visit, ctx);
        visitChildren(x, OT_Node1D, visit, ctx);   /* width nodes */
    }
}
