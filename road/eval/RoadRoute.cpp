/*
 * The route list of a road: adding and deleting routes and their driving paths, the main route,
 * names, the queries by slot and by id, the straight-line s of routes from older files and the
 * link and junction lists traffic reads. While the road is in the older route model every
 * operation that model has is handed over to it.
 */
#include "road/eval/roadRoute.h"

#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Tolerance for comparing route s values. It lets an s that rounding put just outside an element
// still match it, and it keeps near-zero lengths out of divisions.
constexpr double Eps = 1e-9;

/* Roads may be built in several threads at once. */
std::atomic<uint32_t> nextSerial{1};

// Nearly every public function branches on this first, because the records in Routes serve the
// newer model alone. The road must not be null here, so callers test that before.
bool legacy(const tRoad* road)
{
    return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

/* A route valid for the element queries: updated successfully. */
tRoadRoute* validAtSlot(const tRoad* road, int idx)
{
    // The slot lookup already copes with a null road and an index out of range, so only the state
    // of the record is left to test.
    tRoadRoute* r = roadRouteAtSlot(road, idx);
    return r != nullptr && r->Valid == 1 ? r : nullptr;
}

// Releases the memory of the record and nothing else. The driving path, the object id and the slot
// must be dealt with beforehand, as RoadRouteDelete does. The passes go first because they are
// reached through Elems.
void freeRecord(tRoadRoute* r)
{
    roadRouteFreePasses(r);
    std::free(r->Elems);
    std::free(r->Name);
    std::free(r);
}

/* Chord of a junction passage: the straight distance between the ends of its base line. */
double passChord(const tRoadRouteJuncPass* p, double* baseLength)
{
    // A passage without a connection path or base line yields 0 for both chord and length, which
    // the two s conversions treat as a passage of no extent.
    const tRoadRefLine* rl = p->ConPath != nullptr ? p->ConPath->RefLine : nullptr;
    if (rl == nullptr) {
        *baseLength = 0;
        return 0;
    }
    *baseLength = rl->Length;
    return std::hypot(rl->EndPos[0] - rl->StartPos[0], rl->EndPos[1] - rl->StartPos[1]);
}

// Names are unique among the routes of a road. The route itself is left out of the comparison, so
// giving it the name it already has succeeds. On a clash the result of roadMsgAdd is returned and
// the old name stays.
int setName(tRoad* road, tRoadRoute* r, const char* name)
{
    for (int i = 0; i < road->Routes.nSlots; ++i) {
        const tRoadRoute* o = road->Routes.Slots[i];
        if (o != nullptr && o != r && o->Name != nullptr && std::strcmp(o->Name, name) == 0)
            return roadMsgAdd(road, -1, ROAD_MSG_ERR,
                              "Setting route name failed - '%s' already in use by route %h", name,
                              o->ObjId);
    }
    // Copy before freeing: the name passed in may be the route's own Name pointer, and a failed
    // allocation must leave the old name in place.
    char* copy = roadStrDup(name, nullptr);
    if (copy == nullptr)
        return -4;
    std::free(r->Name);
    r->Name = copy;
    return 0;
}

// Returns 1 for a route with a loop and 0 for one without. In the latter case the outputs are not
// written, so callers must look at the result before using them. Either output pointer may be
// null.
int loopOf(const tRoadRoute* r, double* loopS, double* loopLength)
{
    if (r->LoopElem < 0)
        return 0;
    if (loopS != nullptr)
        *loopS = r->LoopS;
    if (loopLength != nullptr)
        *loopLength = r->LoopLength;
    return 1;
}

} // namespace

/* ---------------- Records ---------------- */

tRoadRoute* roadRouteOf(const tRoad* road, int id)
{
    if (road == nullptr)
        return nullptr;
    int type = -1;
    // The type is checked before the cast because an id may belong to another kind of object.
    // Starting from -1 means a lookup that reports no type is not taken for a route.
    void* rec = roadObjGetData(road, id, &type);
    return type == OT_Route ? static_cast<tRoadRoute*>(rec) : nullptr;
}

// Slots may have gaps after deletions, so null is a normal result for an index within range. A
// failed lookup's -1 can be passed in directly and also gives null.
tRoadRoute* roadRouteAtSlot(const tRoad* road, int slot)
{
    if (road == nullptr || slot < 0 || slot >= road->Routes.nSlots || road->Routes.Slots == nullptr)
        return nullptr;
    return road->Routes.Slots[slot];
}

int roadObjIsRoute(const tRoad* road, int id)
{
    return roadRouteOf(road, id) != nullptr ? 1 : 0;
}

// Frees the junction passages but keeps the element array itself. The pointers are cleared, so
// calling it again on the same record does no harm.
void roadRouteFreePasses(tRoadRoute* r)
{
    for (int i = 0; i < r->nElemSlots && r->Elems != nullptr; ++i) {
        std::free(r->Elems[i].Pass);
        r->Elems[i].Pass = nullptr;
    }
}

/* ---------------- Creation and deletion ---------------- */

int RoadAddRouteWithId(tRoad* road, int wantedId)
{
    if (road == nullptr)
        return -1;
    tRoadTable<tRoadRoute>& list = road->Routes;
    // The slot array doubles when full: 2, 4, 8 and so on. The slot search below needs the added
    // places to be null.
    if (list.n >= list.nSlots) {
        const int cap = list.nSlots > 0 ? 2 * list.nSlots : 2;
        auto* slots = static_cast<tRoadRoute**>(
            roadReallocZero(list.Slots, list.nSlots, cap, sizeof(tRoadRoute*)));
        if (slots == nullptr)
            return -1;
        list.Slots = slots;
        list.nSlots = cap;
    }
    // The lowest free slot is reused. One must exist, since n is below nSlots at this point.
    int slot = 0;
    while (slot < list.nSlots && list.Slots[slot] != nullptr)
        ++slot;
    auto* r = static_cast<tRoadRoute*>(roadCalloc(1, sizeof(tRoadRoute)));
    if (r == nullptr)
        return -1;
    // The id is reserved before the route enters the list, so a refused id only needs the record
    // freed. A list that has just grown simply keeps its spare room.
    const int id = roadObjAdd(road, -1, OT_Route, r, wantedId);
    if (id < 0) {
        std::free(r);
        return -1;
    }
    r->Slot = slot;
    r->ObjId = id;
    // The counter is shared by all roads. Relaxed order is enough because only the uniqueness of
    // the number matters, not its order relative to other memory.
    r->Serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    // The zeroed record would otherwise claim a loop at element 0, since loopOf takes any index
    // from 0 up as a loop.
    r->LoopElem = -1;
    list.Slots[slot] = r;
    // A route added to an empty list becomes the main route. Later ones leave the choice alone,
    // even if the main route was deleted in the meantime and CurRoute is -1.
    if (++list.n == 1)
        road->CurRoute = id;
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    return id;
}

int RoadAddRoute(tRoad* road)
{
    if (road != nullptr && legacy(road))
        return roadLegacyAddRoute(road, -1);
    return RoadAddRouteWithId(road, -1);
}

int RoadRouteAddDrvPath(tRoad* road, int routeId, int wantedId)
{
    if (road == nullptr || roadObjCheck(road, "route add drive path", routeId, OT_Route) != 0)
        return -1;
    tRoadRoute* r = roadRouteOf(road, routeId);
    if (r == nullptr)
        return -1;
    // A route owns at most one driving path, so a second request is refused and the existing path
    // is kept.
    if (r->DrvPath != nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Route add driving path - driving path already exists");
        return -1;
    }
    auto* dp = static_cast<tRoadDrvPath*>(roadCalloc(1, sizeof(tRoadDrvPath)));
    if (dp == nullptr) {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Route add driving path - failed to allocate memory");
        return -1;
    }
    const int id = roadObjAdd(road, routeId, OT_DrvPath, dp, wantedId);
    if (id < 0) {
        std::free(dp);
        return -1;
    }
    dp->ObjId = id;
    r->DrvPath = dp;
    roadUpdRegister(road, id);
    // The route is marked along with its new path, because its data has to be worked out again
    // from that path.
    roadUpdMarkObj(road, routeId);
    roadUpdMarkObj(road, id);
    return id;
}

int RoadRouteAddDrvPathAuto(tRoad* road, int routeId)
{
    return RoadRouteAddDrvPath(road, routeId, -1);
}

void RoadRouteDelete(tRoad* road, int routeId)
{
    if (road == nullptr)
        return;
    if (legacy(road)) {
        roadLegacyRouteDelete(road, routeId);
        return;
    }
    tRoadRoute* r = roadRouteOf(road, routeId);
    if (r == nullptr)
        return;
    ++road->IterChanges;   /* iterators keep the route record */
    // The driving path belongs to the route and goes with it. Its id is taken out of the object
    // table before the memory is freed, so no lookup can reach a dead record.
    if (tRoadDrvPath* dp = r->DrvPath) {
        roadObjDel(road, dp->ObjId);
        std::free(dp->Elems);
        std::free(dp);
        r->DrvPath = nullptr;
    }
    roadObjDel(road, routeId);
    // No other route moves up: the road has no main route until one is set, or until one is added
    // to an empty list.
    if (road->CurRoute == routeId)
        road->CurRoute = -1;
    // The slot is emptied, not closed up, so the indices of the other routes stay valid. With
    // routes in slots 0, 1 and 2, deleting slot 1 leaves the last one at index 2.
    if (r->Slot >= 0 && r->Slot < road->Routes.nSlots && road->Routes.Slots[r->Slot] == r)
        road->Routes.Slots[r->Slot] = nullptr;
    --road->Routes.n;
    freeRecord(r);
}

void roadRoutesDeleteAll(tRoad* road)
{
    if (road == nullptr)
        return;
    for (int i = 0; i < road->Routes.nSlots; ++i)
        if (const tRoadRoute* r = road->Routes.Slots[i])
            RoadRouteDelete(road, r->ObjId);
    // The array is released only after the loop, since each deletion still writes to its slot.
    std::free(road->Routes.Slots);
    road->Routes = {};
    road->CurRoute = -1;
}

// Deletes every route that has the link among its elements. The link pointer is only compared,
// never read through. The result is 0 in all cases and does not tell whether a route was deleted.
int roadDeleteRoutesOfLink(tRoad* road, tRoadLink* link)
{
    if (road == nullptr || link == nullptr)
        return 0;
    for (int i = 0; i < road->Routes.nSlots; ++i) {
        const tRoadRoute* r = road->Routes.Slots[i];
        if (r == nullptr)
            continue;
        for (int k = 0; k < r->nElems; ++k) {
            if (r->Elems[k].Link == link) {
                // The record is gone after this call, so the element loop must be left at once.
                RoadRouteDelete(road, r->ObjId);
                break;
            }
        }
    }
    return 0;
}

// Takes a path out of the driving paths that use it. With act 0 it is only a test: it stops at the
// first use, reports that route and changes nothing. Otherwise all routes are treated, and routeId
// holds the last affected one, or -1 if that one was deleted. Returns 1 if the path was in use.
int roadRoutesDropPath(tRoad* road, int pathId, int* routeId, int act)
{
    if (routeId != nullptr)
        *routeId = -1;
    if (road == nullptr)
        return 0;
    const tRoadPath* p = roadPathGetCommon(road, pathId);
    if (p == nullptr)
        return 0;
    int affected = 0;
    for (int i = 0; i < road->Routes.nSlots; ++i) {
        tRoadRoute* r = road->Routes.Slots[i];
        tRoadDrvPath* dp = r != nullptr ? r->DrvPath : nullptr;
        if (dp == nullptr)
            continue;
        for (int k = 0; k < dp->nElems; ++k) {
            if (dp->Elems[k].Path != p)
                continue;
            affected = 1;
            if (routeId != nullptr)
                *routeId = r->ObjId;
            if (!act)
                return 1;
            ++road->IterChanges;
            // Closes the gap in the array. For the last element the count is 0 and nothing moves.
            std::memmove(&dp->Elems[k], &dp->Elems[k + 1],
                         sizeof(tRoadDrvPathElem) * static_cast<size_t>(dp->nElems - k - 1));
            --dp->nElems;
            // A route that loses its first element, or its only one, is deleted as a whole. Losing
            // a later element leaves it in place with a warning. For example, dropping P from Q,
            // P, P removes index 1 twice and leaves Q, while dropping it from P, Q deletes the
            // route.
            if (dp->nElems == 0 || k == 0) {
                roadMsgAdd(road, -2, ROAD_MSG_WARN,
                           "Deleting %s %h - caused also the deleting of route '%s'",
                           roadPathKindName(p->Type), pathId, r->Name != nullptr ? r->Name : "");
                // The message above has to come first because it reads the name from the record
                // freed here.
                RoadRouteDelete(road, r->ObjId);
                if (routeId != nullptr)
                    *routeId = -1;
                break;
            }
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Deleting %s %h - driving path %h of route '%s' might not work anymore",
                       roadPathKindName(p->Type), pathId, dp->ObjId,
                       r->Name != nullptr ? r->Name : "");
            roadUpdMarkObj(road, dp->ObjId);
            roadUpdMarkObj(road, r->ObjId);
            --k;   /* the next element moved into this place */
        }
    }
    return affected;
}

const char* roadPathKindName(int type)
{
    switch (type) {
    case OT_LanePath: return "lanepath";
    case OT_UserPath: return "userpath";
    case OT_ConPath: return "conpath";
    case OT_DrvPath: return "drvpath";
    default: return "unknown path type";
    }
}

// Building a route link by link exists only in the older model; otherwise the call fails with -1.
int RoadRouteAddLink(tRoad* road, int routeId, int linkId, int direction)
{
    if (road != nullptr && legacy(road))
        return roadLegacyRouteAddLink(road, routeId, linkId, direction);
    return -1;
}

int RoadRouteSetLegacyMode(tRoad* road, int routeId, int mode)
{
    if (road != nullptr && legacy(road))
        return roadLegacyRouteSetMode(road, routeId, mode);
    return -1;
}

/* ---------------- Main route ---------------- */

int RoadGetMainRoute(tRoad* road)
{
    return road != nullptr ? road->CurRoute : -1;
}

int RoadSetMainRoute(tRoad* road, int routeId)
{
    if (road == nullptr)
        return -110;
    // The id must name an existing route, so CurRoute cannot be set to some other object. On
    // failure the previous main route stays.
    if (const int rv = roadObjCheck(road, "getting main route", routeId, OT_Route); rv != 0)
        return rv;
    road->CurRoute = routeId;
    return 0;
}

/* ---------------- Queries ---------------- */

int RoadGetNRoutes(tRoad* road)
{
    if (road == nullptr)
        return -21;
    // This is the number of routes, not the number of slots. With gaps in the list, valid indices
    // can be higher than the count, so a loop from 0 to the count may miss routes.
    const int n = legacy(road) ? roadLegacyGetNRoutes(road) : road->Routes.n;
    return n < 0 ? -21 : n;
}

int RoadGetRouteCount(tRoad* road)
{
    return RoadGetNRoutes(road);
}

int RoadGetRouteObjId(tRoad* road, int idx)
{
    if (road == nullptr)
        return -1;
    if (legacy(road))
        return roadLegacyGetRouteObjId(road, idx);
    const tRoadRoute* r = roadRouteAtSlot(road, idx);
    return r != nullptr ? r->ObjId : -1;
}

int RoadGetRouteIdx(tRoad* road, int routeId)
{
    if (road == nullptr)
        return -110;
    if (legacy(road))
        return roadLegacyGetRouteIdx(road, routeId);
    const tRoadRoute* r = roadRouteOf(road, routeId);
    return r != nullptr ? r->Slot : -7;
}

// On success the caller owns the array and has to free it. With no routes the result is -1 and out
// is not written. The ids come in slot order with the gaps left out.
int RoadGetRouteObjIds(tRoad* road, int** out)
{
    if (road == nullptr)
        return -110;
    if (legacy(road))
        return roadLegacyGetRouteObjIds(road, out);
    if (out == nullptr || road->Routes.n <= 0)
        return -1;
    auto* ids = static_cast<int*>(roadMalloc(road->Routes.n, sizeof(int)));
    if (ids == nullptr)
        return -1;
    int n = 0;
    // Bounded by the route count as well, since the array was allocated for exactly that many ids.
    for (int i = 0; i < road->Routes.nSlots && n < road->Routes.n; ++i)
        if (const tRoadRoute* r = road->Routes.Slots[i])
            ids[n++] = r->ObjId;
    *out = ids;
    return n;
}

int RoadGetRouteIdxByName(tRoad* road, const char* name)
{
    if (road == nullptr)
        return -110;
    if (legacy(road))
        return roadLegacyGetRouteIdxByName(road, name);
    if (name == nullptr)
        return -1;
    for (int i = 0; i < road->Routes.nSlots; ++i) {
        const tRoadRoute* r = road->Routes.Slots[i];
        if (r != nullptr && r->Name != nullptr && std::strcmp(r->Name, name) == 0)
            return i;
    }
    return -1;
}

int RoadGetRouteObjIdByName(tRoad* road, const char* name)
{
    if (road == nullptr)
        return -1;
    if (legacy(road))
        return roadLegacyGetRouteObjIdByName(road, name);
    // An unknown name gives a negative index, which the slot lookup turns into null and so into -1
    // here.
    const tRoadRoute* r = roadRouteAtSlot(road, RoadGetRouteIdxByName(road, name));
    return r != nullptr ? r->ObjId : -1;
}

const char* RoadGetRouteNameByIdx(tRoad* road, int idx)
{
    if (road == nullptr)
        return nullptr;
    if (legacy(road))
        return roadLegacyGetRouteNameByIdx(road, idx);
    const tRoadRoute* r = roadRouteAtSlot(road, idx);
    // This is the stored string, not a copy. It becomes invalid when the route is renamed or
    // deleted. Null also stands for a route that has no name.
    return r != nullptr ? r->Name : nullptr;
}

const char* RoadRouteGetName(tRoad* road, int routeId)
{
    if (road == nullptr)
        return nullptr;
    if (legacy(road))
        return roadLegacyRouteGetName(road, routeId);
    const tRoadRoute* r = roadRouteOf(road, routeId);
    return r != nullptr ? r->Name : nullptr;
}

int RoadRouteSetNameByIdx(tRoad* road, int idx, const char* name)
{
    if (road == nullptr)
        return -110;
    if (legacy(road))
        return roadLegacyRouteSetNameByIdx(road, idx, name);
    tRoadRoute* r = roadRouteAtSlot(road, idx);
    if (r == nullptr || name == nullptr)
        return -1;
    return setName(road, r, name);
}

int RoadRouteSetName(tRoad* road, int routeId, const char* name)
{
    if (road == nullptr)
        return -110;
    if (legacy(road))
        return roadLegacyRouteSetName(road, routeId, name);
    tRoadRoute* r = roadRouteOf(road, routeId);
    /* A NULL name is refused as by the slot form, never compared. */
    if (r == nullptr || name == nullptr)
        return -1;
    return setName(road, r, name);
}

double RoadRouteGetLengthByIdx(tRoad* road, int idx)
{
    if (road != nullptr && legacy(road))
        return roadLegacyRouteGetLengthByIdx(road, idx);
    const tRoadRoute* r = roadRouteAtSlot(road, idx);
    // The length is returned whether or not the route is valid, unlike the link and junction
    // counts. The failure value is -21 as a double, so test for a negative result.
    return r != nullptr ? r->Length : -21;
}

double RoadRouteGetLength(tRoad* road, int routeId)
{
    if (road != nullptr && legacy(road))
        return roadLegacyRouteGetLength(road, routeId);
    const tRoadRoute* r = roadRouteOf(road, routeId);
    return r != nullptr ? r->Length : -21;
}

int RoadRouteGetNLinks(tRoad* road, int idx)
{
    if (road != nullptr && legacy(road))
        return roadLegacyRouteGetNLinks(road, idx);
    const tRoadRoute* r = validAtSlot(road, idx);
    return r != nullptr ? r->nElems : -21;
}

int RoadRouteGetLinkCount(tRoad* road, int idx)
{
    return RoadRouteGetNLinks(road, idx);
}

int RoadRouteGetNLinksById(tRoad* road, int routeId)
{
    if (road != nullptr && legacy(road))
        return roadLegacyRouteGetNLinksById(road, routeId);
    const tRoadRoute* r = roadRouteOf(road, routeId);
    return r != nullptr && r->Valid == 1 ? r->nElems : -21;
}

int RoadRouteGetNJunctions(tRoad* road, int idx)
{
    if (road != nullptr && legacy(road))
        return roadLegacyRouteGetNJunctions(road, idx);
    const tRoadRoute* r = validAtSlot(road, idx);
    // Counts the transitions between successive links: three links give 2. The junction list
    // counts differently, by the passages that have a junction.
    return r != nullptr ? r->nElems - 1 : -21;
}

int RoadRouteGetNJunctionsById(tRoad* road, int routeId)
{
    if (road != nullptr && legacy(road))
        return roadLegacyRouteGetNJunctionsById(road, routeId);
    const tRoadRoute* r = roadRouteOf(road, routeId);
    return r != nullptr && r->Valid == 1 ? r->nElems - 1 : -21;
}

int RoadRouteGetLoopByIdx(tRoad* road, int idx, double* loopS, double* loopLength)
{
    if (road == nullptr)
        return -1;
    if (legacy(road))
        return roadLegacyRouteGetLoop(road, roadLegacyGetRouteObjId(road, idx), loopS,
                                      loopLength);
    // An empty or invalid slot gives -1, while -21 means the id stored in the slot no longer leads
    // to a route.
    if (idx < 0 || idx >= road->Routes.nSlots || road->Routes.Slots[idx] == nullptr)
        return -1;
    const tRoadRoute* r = roadRouteOf(road, road->Routes.Slots[idx]->ObjId);
    return r != nullptr ? loopOf(r, loopS, loopLength) : -21;
}

int RoadRouteGetLoop(tRoad* road, int routeId, double* loopS, double* loopLength)
{
    if (road != nullptr && legacy(road))
        return roadLegacyRouteGetLoop(road, routeId, loopS, loopLength);
    const tRoadRoute* r = roadRouteOf(road, routeId);
    return r != nullptr ? loopOf(r, loopS, loopLength) : -21;
}

int RoadRouteGetDrvPathObjId(tRoad* road, int routeId)
{
    if (road == nullptr ||
        roadObjCheck(road, "route get drive path object ID", routeId, OT_Route) != 0)
        return -1;
    const tRoadRoute* r = roadRouteOf(road, routeId);
    return r != nullptr && r->DrvPath != nullptr ? r->DrvPath->ObjId : -1;
}

/* ---------------- Straight-line route s ---------------- */

int RoadRouteSToChordS(tRoad* road, int routeId, double s, double* out)
{
    if (out == nullptr)
        return -21;
    // An s before the route start is passed through unchanged, without looking up the route, as is
    // any s in the older model.
    if (s < -Eps || (road != nullptr && legacy(road))) {
        *out = s;
        return 0;
    }
    const tRoadRoute* r = roadRouteOf(road, routeId);
    if (r == nullptr || r->nElems <= 0)
        return -21;
    // The first matching element wins, so an s on the border of two elements is converted with the
    // earlier one.
    for (int k = 0; k < r->nElems; ++k) {
        const tRoadRouteLinkElem& e = r->Elems[k];
        if (s < e.s0 - Eps || s > e.s0 + e.Length + Eps)
            continue;
        const double d = s - e.s0;
        double L = 0;
        if (e.Pass != nullptr && d > e.Pass->s) {
            const double c = passChord(e.Pass, &L);
            *out = e.sChord0 + e.Pass->s + (L > Eps ? (d - e.Pass->s) / L * c : 0);
        } else {
            *out = e.sChord0 + d;
        }
        return 0;
    }
    return -21;
}

int RoadRouteChordSToS(tRoad* road, int routeId, double s, double* out)
{
    // Inverse of RoadRouteSToChordS for s within the route. A negative s is refused with -21
    // unless the road is in the older model.
    if (out == nullptr)
        return -21;
    if (road != nullptr && legacy(road)) {
        *out = s;
        return 0;
    }
    const tRoadRoute* r = roadRouteOf(road, routeId);
    if (s < 0 || r == nullptr || r->nElems <= 0)
        return -21;
    for (int k = 0; k < r->nElems; ++k) {
        const tRoadRouteLinkElem& e = r->Elems[k];
        double L = 0, c = 0;
        if (e.Pass != nullptr)
            c = passChord(e.Pass, &L);
        // The element's extent on the chord scale: the link part keeps its length and the passage
        // counts with its chord. Without a passage it equals the plain length.
        const double extent = e.Pass != nullptr ? c + e.Pass->s : e.Length;
        if (s < e.sChord0 - Eps || s > e.sChord0 + extent + Eps)
            continue;
        const double d = s - e.sChord0;
        // Scales back by base line length over chord. With the numbers used for the forward
        // direction, 143 gives d 48 and 100 + 40 + 20 * 8 / 16 = 150. A zero chord maps to the
        // start of the passage.
        if (e.Pass != nullptr && d > e.Pass->s)
            *out = e.s0 + e.Pass->s + (c > Eps ? L * (d - e.Pass->s) / c : 0);
        else
            *out = e.s0 + d;
        return 0;
    }
    return -21;
}

/* ---------------- Link and junction lists ---------------- */

int RoadRouteGetLinkList(tRoad* road, int idx, tRoadRouteLinkInfo** out)
{
    if (road == nullptr)
        return -110;
    if (legacy(road))
        return roadLegacyRouteGetLinkList(road, idx, out);
    // Valid is not tested here, so the list shows whatever elements the record holds at the
    // moment. On success the caller owns the array.
    const tRoadRoute* r = roadRouteAtSlot(road, idx);
    if (r == nullptr || out == nullptr)
        return -21;
    /* One entry at least, so that an empty list is still an allocation the caller frees. */
    auto* a = static_cast<tRoadRouteLinkInfo*>(
        roadCalloc(r->nElems > 0 ? r->nElems : 1, sizeof(tRoadRouteLinkInfo)));
    if (a == nullptr)
        return -21;
    for (int k = 0; k < r->nElems; ++k) {
        const tRoadRouteLinkElem& e = r->Elems[k];
        tRoadRouteLinkInfo& o = a[k];
        const tRoadLink* link = e.Link;
        o.Along = e.Dir == 1 ? 1 : 0;
        o.LinkId = link != nullptr ? link->LinkId : -1;
        o.LinkObjId = link != nullptr ? link->ObjId : -1;
        for (int n = 0; n < 2; ++n) {
            // Any negative junction value is reported as -1, so readers have a single value for an
            // end without a junction.
            o.Junc[n] = link != nullptr && link->End[n].Junc >= 0 ? link->End[n].Junc : -1;
            o.Arm[n] = link != nullptr ? link->End[n].Arm : -1;
        }
        o.SpeedType = link != nullptr ? link->SpeedType : -1;
        o.RefLineLength = link != nullptr ? link->RefLine.Length : 0;
        const double a0 = link != nullptr ? roadEvalLinkS(link, 0) : 0;
        const double b0 = link != nullptr ? roadEvalLinkS(link, 1) : 0;
        // The route may start in the middle of its first link, whose beginning then lies at a
        // negative s. Along a link from 0 to 100 with StartOffset 20 this is 0 - 20 = -20; against
        // it with StartOffset 80 it is 80 - 100 = -20.
        if (k == 0)
            o.s0 = e.Dir == 1 ? a0 - r->StartOffset : r->StartOffset - b0;
        else
            o.s0 = e.s0;
        // The link ends where the junction passage begins, so the passage is not counted as part
        // of the link.
        o.s1 = e.s0 + (e.Pass != nullptr ? e.Pass->s : e.Length);
        if (k == r->nElems - 1 && e.Pass == nullptr && link != nullptr && r->DrvPath != nullptr &&
            e.LastDrvElem >= 0 && e.LastDrvElem < r->DrvPath->nElems) {
            /* The route may end before its link does: the list gives the link's end. */
            const tRoadDrvPathElem& d = r->DrvPath->Elems[e.LastDrvElem];
            // What remains of the link beyond the last path, in the direction of travel. Along a
            // link ending at 100 with the path ending at 70 the rest is 30, and s1 becomes the
            // route length plus 30.
            const double rest = e.Dir == 1 ? b0 - d.RefS1 : d.RefS1 - a0;
            // RefS1 can be set against the link's ends only if the path belongs to this link.
            // Otherwise the value computed above is kept.
            if (d.Path != nullptr && d.Path->ParentId == link->ObjId && rest > Eps)
                o.s1 = r->Length + rest;
        }
    }
    *out = a;
    return r->nElems;
}

int RoadRouteGetLinkListById(tRoad* road, int routeId, tRoadRouteLinkInfo** out)
{
    if (road == nullptr)
        return -110;
    if (legacy(road)) {
        const int idx = roadLegacyGetRouteIdx(road, routeId);
        return idx < 0 ? -21 : roadLegacyRouteGetLinkList(road, idx, out);
    }
    const tRoadRoute* r = roadRouteOf(road, routeId);
    // Reuses the slot form; the Slot kept in the record is the index it expects.
    return r != nullptr ? RoadRouteGetLinkList(road, r->Slot, out) : -21;
}

int RoadRouteGetJunctionList(tRoad* road, int idx, tRoadRouteJuncInfo** out)
{
    if (road == nullptr)
        return -110;
    if (legacy(road))
        return roadLegacyRouteGetJunctionList(road, idx, out);
    const tRoadRoute* r = roadRouteAtSlot(road, idx);
    if (r == nullptr || out == nullptr)
        return -21;
    // No array is made in this case and out is not written, so the caller must not free it. A
    // route with elements but no junctions also returns 0, yet does hand over an array to free.
    if (r->nElems <= 0)
        return 0;
    auto* a = static_cast<tRoadRouteJuncInfo*>(roadCalloc(r->nElems, sizeof(tRoadRouteJuncInfo)));
    if (a == nullptr)
        return -21;
    int n = 0;
    for (int k = 0; k < r->nElems; ++k) {
        const tRoadRouteLinkElem& e = r->Elems[k];
        const tRoadJunction* j = e.Pass != nullptr ? e.Pass->Junction : nullptr;
        // Elements without a junction are skipped, so entries are packed and their index need not
        // match the link index. The array is sized for one junction per element and may be longer
        // than the count returned.
        if (j == nullptr)
            continue;
        tRoadRouteJuncInfo& o = a[n++];
        o.JuncId = j->JuncId;
        o.JuncObjId = j->ObjId;
        o.nArms = 0;
        for (int i = 0; i < ROAD_ROUTE_JUNC_MAX_ARMS; ++i)
            o.ArmLinkId[i] = -1;
        // Arms beyond the fixed size of the entry are dropped. The loop below is also bounded by
        // the arm slots, and entries it does not reach keep link id -1.
        o.nArms = j->nArms < ROAD_ROUTE_JUNC_MAX_ARMS ? j->nArms : ROAD_ROUTE_JUNC_MAX_ARMS;
        for (int i = 0; i < o.nArms && i < j->nArmSlots; ++i) {
            const tRoadJunctionArm* arm = j->Arms[i];
            o.ArmLinkId[i] = arm != nullptr ? arm->LinkId : -1;
            o.ArmAngle[i] = arm != nullptr ? arm->Angle : 0;
        }
        const tRoadLink* link = e.Link;
        // The route enters the junction from the end at which it leaves the link: end 1 when
        // driving along the link, end 0 when driving against it.
        const int node = e.Dir == 1 ? 1 : 0;
        o.EntryArm = link != nullptr ? link->End[node].Arm : -1;
        o.EntryLinkId = link != nullptr ? link->LinkId : -1;
        o.ExitArm = -1;
        // The exit link is the link of the next element; a passage on the last element has none
        // and gets -1.
        o.ExitLinkId = k + 1 < r->nElems && r->Elems[k + 1].Link != nullptr
                           ? r->Elems[k + 1].Link->LinkId
                           : -1;
    }
    *out = a;
    return n;
}

int RoadRouteGetJunctionListById(tRoad* road, int routeId, tRoadRouteJuncInfo** out)
{
    if (road == nullptr)
        return -110;
    if (legacy(road)) {
        // The older model's list function works by index, so the id is translated first and an
        // unknown one gives -21.
        const int idx = roadLegacyGetRouteIdx(road, routeId);
        return idx < 0 ? -21 : roadLegacyRouteGetJunctionList(road, idx, out);
    }
    const tRoadRoute* r = roadRouteOf(road, routeId);
    return r != nullptr ? RoadRouteGetJunctionList(road, r->Slot, out) : -21;
}
