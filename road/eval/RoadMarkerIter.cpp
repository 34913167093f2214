/* Marker iterators along routes (both directions) and the marker lists of routes, reference
 * lines, links and the whole road. */
#include "road/eval/roadPathAttr.h"

#include "road/eval/roadMarker.h"
#include "road/eval/roadRoute.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Walks the markers along a route within an s range, in either direction, and gathers markers of
// routes, reference lines and links into arrays for the caller. A search starts with
// RoadMarkerIterFirst, which turns the range into path elements, and goes on with
// RoadMarkerIterNext; both end in scan, which resumes from the position kept in the iterator. The
// whole-route list is built by running such an iterator to its end, while reference line and link
// lists read the line's marker list directly. Roads with the old-routes flag take the roadLegacy
// functions for route work instead.
constexpr double Eps = 1e-9;

bool legacy(const tRoad* road)
{
    return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

tRoadMarker* markerOf(const tRoad* road, int id)
{
    const tRoadObj* e = id >= 0 ? roadObjEntry(road, id) : nullptr;
    return e != nullptr && e->Record != nullptr && roadMarkerIsType(e->Type)
               ? static_cast<tRoadMarker*>(e->Record) : nullptr;
}

/* A marker the route iterator reports: its kind selected, and no stop of mode 2 (those belong
 * to the traffic-light logic alone). */
bool reportable(const tRoadMarker* m, int mask)
{
    if (m == nullptr || !roadMarkerKindSelected(mask, m->kind))
        return false;
    return !(m->type == OT_MarkerDrvStop && m->values != nullptr &&
             static_cast<const tRoadMarkerValDrvStop*>(m->values)->stopMode == 2);
}

// The record comes zeroed from calloc, so route, link, current, searching and routeSerial start
// out empty. Fields for which 0 would be a valid index or id are set to -1 by hand. Since the
// memory is from calloc, it has to go back through std::free.
tRoadMarkerIter* newIter(tRoad* road, int kindMask)
{
    auto* it = static_cast<tRoadMarkerIter*>(std::calloc(1, sizeof(tRoadMarkerIter)));
    if (it == nullptr)
        return nullptr;
    it->road = road;
    it->kindMask = kindMask;
    it->legacyPos = it->legacyPos2[0] = it->legacyPos2[1] = -1;
    it->entryIdx = -1;
    it->firstElem = it->lastElem = it->highElem = -1;
    it->routeId = -1;
    it->stamp = road->IterChanges;
    return it;
}

// Returns NULL when the id is not a route object or memory runs out. The object may be a route and
// still have no route record; the iterator is then created with routeSerial 0, which
// RoadMarkerIterFirst reports as -18.
tRoadMarkerIter* iterForRoute(tRoad* road, int routeId, int kindMask)
{
    const tRoadObj* e = road != nullptr ? roadObjEntry(road, routeId) : nullptr;
    if (e == nullptr || e->Type != OT_Route)
        return nullptr;
    tRoadMarkerIter* it = newIter(road, kindMask);
    if (it == nullptr)
        return nullptr;
    it->routeId = routeId;
    if (legacy(road)) {
        it->legacyRoute = e->Record;
    } else if (tRoadRoute* r = roadRouteOf(road, routeId)) {
        it->route = r;
        // The serial is kept beside the id so that currentRoute can tell this route from another
        // one later found under the same id.
        it->routeSerial = r->Serial;
    }
    return it;
}

/* The iterator's route, looked up again after the road changed; NULL once it is gone. */
tRoadRoute* currentRoute(tRoadMarkerIter* it)
{
    tRoad* road = it->road;
    // As long as the road's change counter equals the stamp, the cached pointer is used without a
    // lookup.
    if (it->route == nullptr || it->stamp == road->IterChanges)
        return it->route;
    tRoadRoute* r = roadRouteOf(road, it->routeId);
    if (r == nullptr || r->Serial != it->routeSerial) {
        it->route = nullptr;
        it->current = nullptr;
        it->searching = 0;
        return nullptr;
    }
    it->route = r;
    // The marker pointer is dropped because it dates from before the change; scan sets it again on
    // the next hit. The element and entry positions are kept, so a running search goes on from
    // where it stood.
    it->current = nullptr;
    it->stamp = road->IterChanges;
    return r;
}

// Returns 0, the result for no further marker. With searching cleared, later calls of
// RoadMarkerIterNext also give 0 until RoadMarkerIterFirst starts a new search.
int endSearch(tRoadMarkerIter* it)
{
    it->firstElem = it->lastElem = -1;
    it->searching = 0;
    return 0;
}

// Finds the next reportable marker from the stored position, fills out and returns 1, or ends the
// search with 0. Ascending searches move firstElem up and descending ones move lastElem down,
// until the two cross. The early breaks rely on the path's object list being sorted by rising s.
int scan(tRoadMarkerIter* it, const tRoadDrvPath* dp, tRoadMarkerInfo* out)
{
    const int n = dp->nElems;
    auto report = [&](const tRoadDrvPathElem& el, int j, tRoadMarker* m, double s) {
        // Converts path s to route s. With RouteS0 = 100 and s0 = 20, a marker at path s 35 is
        // reported at 35 + 100 - 20 = 115.
        const double rs = s + el.RouteS0 - el.s0;
        it->entryIdx = j;
        it->sHit[0] = it->sHit[1] = rs;
        it->current = m;
        roadMarkerFillInfo(m, rs, out);
        return 1;
    };
    // Limits of the search on one element, in path s. With RouteS0 = 100, s0 = 20 and sLow = 110,
    // the lower limit is 30; elements that begin at or after sLow start at their own s0. The upper
    // limit is cut at highElem, not at lastElem, because lastElem moves during a descending
    // search.
    auto bounds = [&](int e, double* lo, double* hi) {
        const tRoadDrvPathElem& el = dp->Elems[e];
        *lo = it->sLow - el.RouteS0 > Eps ? it->sLow - el.RouteS0 + el.s0 : el.s0;
        *hi = e == it->highElem ? it->sHigh - el.RouteS0 + el.s0 : el.s1;
    };
    if (it->ascending) {
        // The test against n also stops the search if the path has fewer elements than when the
        // search began. Resetting entryIdx makes the next element start at its first entry.
        for (; it->firstElem >= 0 && it->firstElem <= it->lastElem && it->firstElem < n;
             ++it->firstElem, it->entryIdx = -1) {
            const tRoadDrvPathElem& el = dp->Elems[it->firstElem];
            const tRoadPathObjList* objs = roadPathObjListOf(el.Path);
            double lo = 0, hi = 0;
            bounds(it->firstElem, &lo, &hi);
            // entryIdx is the entry reported last, so the scan resumes one after it; -1 gives
            // entry 0.
            for (int j = it->entryIdx + 1; objs != nullptr && j < objs->n; ++j) {
                const double s = objs->Items[j].s;
                if (s < lo - Eps)
                    continue;
                if (s > hi + Eps)
                    break;
                tRoadMarker* m = markerOf(it->road, objs->Items[j].ObjId);
                if (reportable(m, it->kindMask))
                    return report(el, j, m, s);
            }
        }
    } else {
        for (; it->lastElem >= 0 && it->lastElem >= it->firstElem && it->lastElem < n;
             --it->lastElem, it->entryIdx = -1) {
            const tRoadDrvPathElem& el = dp->Elems[it->lastElem];
            const tRoadPathObjList* objs = roadPathObjListOf(el.Path);
            if (objs == nullptr)
                continue;
            double lo = 0, hi = 0;
            bounds(it->lastElem, &lo, &hi);
            // Here -1 means a fresh element, started at its last entry. Otherwise the scan resumes
            // one below the last hit: after entry 3 comes entry 2, and after entry 0 the loop is
            // skipped and the previous element follows. The min keeps the index inside a list that
            // has become shorter.
            for (int j = it->entryIdx == -1 ? objs->n - 1 : std::min(it->entryIdx, objs->n) - 1;
                 j >= 0; --j) {
                const double s = objs->Items[j].s;
                if (s > hi + Eps)
                    continue;
                if (s < lo - Eps)
                    break;
                tRoadMarker* m = markerOf(it->road, objs->Items[j].ObjId);
                if (reportable(m, it->kindMask))
                    return report(el, j, m, s);
            }
        }
    }
    return endSearch(it);
}

/* A growing marker array handed to the caller. */
struct InfoList {
    tRoadMarkerInfo* items = nullptr;
    int n = 0, cap = 0;
    int first;
    bool failed = false;

    explicit InfoList(int firstCap) : first(firstCap) {}
    // After a failed growth further markers are ignored, and hand reports the failure once at the
    // end, so callers need not check each add.
    void add(const tRoadMarker* m, double s)
    {
        if (failed)
            return;
        if (n >= cap) {
            // Capacity doubles from the first size: 8, 16, 32 for a list started with 8.
            const int c = cap > 0 ? 2 * cap : first;
            auto* grown = static_cast<tRoadMarkerInfo*>(
                std::realloc(items, sizeof(tRoadMarkerInfo) * static_cast<size_t>(c)));
            // When realloc fails the old block is still owned by items, and hand frees it.
            if (grown == nullptr) {
                failed = true;
                return;
            }
            items = grown;
            cap = c;
        }
        roadMarkerFillInfo(m, s, &items[n++]);
    }
    /* The count, or -1 (array freed) when it could not grow. */
    int hand(tRoadMarkerInfo** out)
    {
        // On failure the caller's pointer is left untouched. On success the array passes to the
        // caller, who has to free it; with no markers the count is 0 and the pointer is NULL.
        if (failed) {
            std::free(items);
            return -1;
        }
        *out = items;
        return n;
    }
};

// Adds markers at the start of their range, in s of the reference line. Selection is by kind
// alone, so stops of mode 2, which the route iterator leaves out, do appear here.
void addRefLineMarkers(const tRoadRefLine* rl, int kindMask, InfoList& list)
{
    const tRoadObjList* l = rl != nullptr && rl->ObjLists != nullptr
                                ? &rl->ObjLists->Lists[OLK_Marker] : nullptr;
    for (int i = 0; l != nullptr && l->Items != nullptr && i < l->Count; ++i) {
        const tRoadMarker* m = roadMarkerOfPlace(l->Items[i]);
        if (roadMarkerKindSelected(kindMask, m->kind))
            list.add(m, m->Place.sRange[0]);
    }
}

int refLineList(const tRoadRefLine* rl, int kindMask, tRoadMarkerInfo** out)
{
    InfoList list(2);
    addRefLineMarkers(rl, kindMask, list);
    return list.hand(out);
}

} // namespace

bool roadMarkerKindSelected(int mask, int kind)
{
    // Bit k of the mask selects kind k: mask 5 selects kinds 0 and 2. Kinds outside 0 to 30 are
    // refused before the shift, which keeps the shift count valid and the sign bit out of use.
    return kind >= 0 && kind < 31 && ((mask >> kind) & 1) != 0;
}

// The position s comes from the caller, since it may be route s or reference line s; the rest is
// taken from the marker. The values pointer is shared with the marker, not a copy of its data.
void roadMarkerFillInfo(const tRoadMarker* m, double s, tRoadMarkerInfo* out)
{
    if (out == nullptr)
        return;
    out->s = s;
    out->t = m->tRL;
    out->x = m->Place.Pos[0];
    out->y = m->Place.Pos[1];
    out->z = m->Place.Pos[2];
    out->tRef = m->tRef;
    out->kind = m->kind;
    out->objId = m->Place.ObjId;
    out->active = (m->flags & MF_Active) != 0 ? 1 : 0;
    out->dirValid = m->dirValid;
    out->values = m->values;
}

tRoadMarkerIter* RoadNewMarkerIter(tRoad* road, int routeId, int kindMask)
{
    return iterForRoute(road, routeId, kindMask);
}

tRoadMarkerIter* RoadNewMarkerIterByIdx(tRoad* road, int idx, int kindMask)
{
    if (road == nullptr)
        return nullptr;
    if (legacy(road))
        return iterForRoute(road, roadLegacyGetRouteObjId(road, idx), kindMask);
    const tRoadRoute* r = roadRouteAtSlot(road, idx);
    return r != nullptr ? iterForRoute(road, r->ObjId, kindMask) : nullptr;
}

void RoadDeleteMarkerIter(tRoadMarkerIter* it)
{
    std::free(it);
}

// Returns 1 with out filled, 0 when nothing is found or the route is gone, and -18 when there is
// no route record or no usable path. It may be called again on the same iterator to start a new
// search.
int RoadMarkerIterFirst(tRoadMarkerIter* it, double sFrom, double sTo, tRoadMarkerInfo* out)
{
    if (it == nullptr || it->road == nullptr)
        return 0;
    if (legacy(it->road))
        return roadLegacyMarkerIterFirst(it, sFrom, sTo, out);
    if (it->routeSerial == 0)
        return -18;   /* made for no route record */
    const tRoadRoute* r = currentRoute(it);
    if (r == nullptr)
        return 0;   /* the route is gone */
    const tRoadDrvPath* dp = r->DrvPath;
    if (dp == nullptr || dp->nElems <= 0 || dp->Elems == nullptr)
        return -18;
    const double L = r->Length;
    auto clamp = [L](double x) { return x < 0 ? 0.0 : std::min(x, L); };
    // The order of the arguments sets the direction, and equal ends count as ascending. On a route
    // of length 200, from 50 to -10 gives a descending search with sLow = 0 and sHigh = 50.
    it->ascending = sTo >= sFrom - Eps ? 1 : 0;
    it->sLow = clamp(it->ascending ? sFrom : sTo);
    it->sHigh = clamp(it->ascending ? sTo : sFrom);
    it->current = nullptr;
    it->firstElem = roadDrvPathFindElem(dp, it->sLow);
    it->lastElem = it->highElem = roadDrvPathFindElem(dp, it->sHigh);
    it->entryIdx = -1;
    // An end that lies on no path element leaves nothing to walk, so the search closes with 0.
    if (it->firstElem < 0 || it->lastElem < 0)
        return endSearch(it);
    it->searching = 1;
    return scan(it, dp, out);
}

int RoadMarkerIterNext(tRoadMarkerIter* it, tRoadMarkerInfo* out)
{
    if (it == nullptr || it->road == nullptr)
        return 0;
    if (legacy(it->road))
        return roadLegacyMarkerIterNext(it, out);
    if (!it->searching)
        return 0;
    // The route is looked up again before its path is read, because the path pointer may be out of
    // date once the road has changed.
    const tRoadRoute* r = currentRoute(it);
    const tRoadDrvPath* dp = r != nullptr ? r->DrvPath : nullptr;
    if (dp == nullptr || dp->Elems == nullptr)
        return endSearch(it);
    return scan(it, dp, out);
}

// Returns the number of markers or a negative code. Route id -1 stands for the whole road and
// gives s on the reference lines, while a route id gives s along the route.
int RoadGetAllMarkers(tRoad* road, int routeId, int kindMask, tRoadMarkerInfo** out)
{
    if (road == nullptr)
        return -110;
    if (out == nullptr)
        return -1;
    if (routeId == -1) {
        InfoList list(8);
        for (int id = 0; id <= road->MaxUsedObjId; ++id) {
            const tRoadObj* e = roadObjEntry(road, id);
            if (e != nullptr && e->Type == OT_RefLine && e->Record != nullptr)
                addRefLineMarkers(static_cast<const tRoadRefLine*>(e->Record), kindMask, list);
        }
        return list.hand(out);
    }
    if (legacy(road))
        return roadLegacyGetAllMarkers(road, routeId, kindMask, out);
    if (road->Routes.n <= 0)
        return -21;
    const tRoadRoute* r = roadRouteOf(road, routeId);
    if (r == nullptr)
        return -7;
    tRoadMarkerIter* it = iterForRoute(road, routeId, kindMask);
    if (it == nullptr)
        return -111;
    InfoList list(8);
    tRoadMarkerInfo info;
    // The loop stops at any result but 1, so a route without a usable path gives an empty list,
    // not an error.
    for (int rc = RoadMarkerIterFirst(it, 0, r->Length, &info); rc == 1;
         rc = RoadMarkerIterNext(it, &info))
        list.add(it->current, info.s);
    RoadDeleteMarkerIter(it);
    return list.hand(out);
}

int RoadGetAllMarkersByRouteIdx(tRoad* road, int idx, int kindMask, tRoadMarkerInfo** out)
{
    if (road == nullptr)
        return -110;
    // A negative index asks for the whole road. An index that leads to no route has to be caught
    // below with -21, as passing its id of -1 on would return the whole road too.
    if (idx < 0)
        return RoadGetAllMarkers(road, -1, kindMask, out);
    const int id = legacy(road) ? roadLegacyGetRouteObjId(road, idx)
                                : (roadRouteAtSlot(road, idx) != nullptr
                                       ? roadRouteAtSlot(road, idx)->ObjId : -1);
    if (id < 0)
        return -21;
    return RoadGetAllMarkers(road, id, kindMask, out);
}

int RoadGetRefLineMarkers(tRoad* road, int refLineId, int kindMask, tRoadMarkerInfo** out)
{
    if (road == nullptr)
        return -110;
    const int rc = roadObjCheckReady(road, "getting all reference line marker", refLineId,
                                     OT_RefLine);
    if (rc != 0)
        return rc;
    if (out == nullptr)
        return -1;
    int type = -1;
    return refLineList(static_cast<const tRoadRefLine*>(roadObjGetData(road, refLineId, &type)),
                       kindMask, out);
}

int RoadGetLinkMarkers(tRoad* road, int linkId, int kindMask, tRoadMarkerInfo** out)
{
    if (road == nullptr)
        return -110;
    const int rc = roadObjCheckReady(road, "getting all link marker", linkId, OT_Link);
    if (rc != 0)
        return rc;
    if (out == nullptr)
        return -1;
    int type = -1;
    const auto* link = static_cast<const tRoadLink*>(roadObjGetData(road, linkId, &type));
    // The link holds its reference line as a member, so its markers are read the same way as those
    // of a separate reference line.
    return link != nullptr ? refLineList(&link->RefLine, kindMask, out) : -7;
}

int RoadGetLinkMarkersByIdx(tRoad* road, int idx, int kindMask, tRoadMarkerInfo** out)
{
    if (road == nullptr || idx < 0 || road->Links.Slots == nullptr || idx >= road->Links.nSlots ||
        road->Links.Slots[idx] == nullptr)
        return -1;
    return RoadGetLinkMarkers(road, road->Links.Slots[idx]->ObjId, kindMask, out);
}

/* ---------------- Link marker iterators ---------------- */

tRoadMarkerIter* RoadNewLinkMarkerIter(tRoad* road, int kindMask)
{
    return RoadNewLinkMarkerIterMode(road, kindMask, 1);
}

// Unlike a route iterator, this one is bound to nothing when created: its link is NULL until
// RoadLinkMarkerIterFirstByIdx stores one.
tRoadMarkerIter* RoadNewLinkMarkerIterMode(tRoad* road, int kindMask, int mode)
{
    if (road == nullptr)
        return nullptr;
    tRoadMarkerIter* it = newIter(road, kindMask);
    if (it != nullptr)
        it->mode = mode;
    return it;
}

void RoadDeleteLinkMarkerIter(tRoadMarkerIter* it)
{
    std::free(it);
}

int RoadLinkMarkerIterFirstByIdx(tRoadMarkerIter* it, int idx, double, double, tRoadMarkerInfo* out)
{
    if (out == nullptr || idx < 0 || it == nullptr || it->road == nullptr)
        return -1;
    tRoad* road = it->road;
    // The index is tested before the slot is read, and a slot within the range may still be empty.
    if (road->Links.Slots == nullptr || idx >= road->Links.nSlots || road->Links.Slots[idx] == nullptr)
        return -1;
    it->link = road->Links.Slots[idx];
    return RoadGetObjectType(road, it->link->ObjId) == OT_Link ? 0 : -1;
}

int RoadLinkMarkerIterFirst(tRoadMarkerIter* it, int linkId, double, double, tRoadMarkerInfo* out)
{
    if (out == nullptr || linkId < 0 || it == nullptr || it->road == nullptr)
        return -1;
    return RoadGetObjectType(it->road, linkId) == OT_Link ? 0 : -1;
}

int RoadLinkMarkerIterNext(tRoadMarkerIter* it, tRoadMarkerInfo* out)
{
    return it != nullptr && it->link != nullptr && out != nullptr ? 0 : -1;
}
