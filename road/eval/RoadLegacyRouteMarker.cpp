/* The older route model: markers along a route (iterator and full list) and speed regions.
 * Markers belong to the links' reference lines; an element maps them onto route s. The
 * iterator and speed queries run per cycle: no allocation there. */
#include "road/eval/roadLegacyRoute.h"

#include "road/eval/roadMarker.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Tolerance for comparisons of s, so that positions meant to be equal still match after rounding.
constexpr double Eps = 1e-9;

bool legacy(const tRoad* road)
{
    return road != nullptr && (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

/* A route pointer kept by an iterator, while the road still holds it. */
tRoadLegacyRoute* held(tRoad* road, const void* route)
{
    if (road == nullptr || route == nullptr)
        return nullptr;
    // The stored pointer is compared with the slots and not dereferenced, so a route that has left
    // the table yields NULL without its old memory being read.
    for (int i = 0; i < road->OldRoutes.nSlots; ++i)
        if (road->OldRoutes.Slots[i] == route)
            return road->OldRoutes.Slots[i];
    return nullptr;
}

int nElems(const tRoadLegacyRoute* r)
{
    // The last entry of a finalized list closes the route and is not walked as an element: Count 5
    // gives 4 elements. A route that is not finalized counts as empty.
    return r->Finalized ? r->Elems.Count - 1 : 0;
}

double borderS(const tRoadLink* link, int end)
{
    return link->End[end].sJuncEntry[0];
}

const tRoadObjList* markerList(const tRoadLink* link)
{
    const tRoadRefLine* rl = &link->RefLine;
    const tRoadObjList* l = rl->ObjLists != nullptr ? &rl->ObjLists->Lists[OLK_Marker] : nullptr;
    // An absent list and an empty one both come back as NULL, so callers need a single test before
    // they index it.
    return l != nullptr && l->Items != nullptr && l->Count > 0 ? l : nullptr;
}

const tRoadMarker* markerAt(const tRoadObjList* l, int i)
{
    return roadMarkerOfPlace(l->Items[i]);
}

/* Route s where the marker begins and ends on element e (in increasing route s). */
void markerRange(const tRoadLegacyRouteElem* e, const tRoadMarker* m, double* lo, double* hi)
{
    // An end that lies before the start collapses to the start, which keeps *lo <= *hi for the
    // callers.
    const double s0 = m->Place.sRange[0], s1 = std::max(m->Place.sRange[1], s0);
    // With Head.s 100, border 0 at 5 and border 1 at 95, a marker at link s 20 to 30 lies at route
    // s 115 to 125 on a forward element. On a backward one it lies at 165 to 175: link s falls as
    // route s grows, so the marker's end is met first.
    if (e->Forward) {
        *lo = e->Head.s - borderS(e->Link, 0) + s0;
        *hi = e->Head.s - borderS(e->Link, 0) + s1;
    } else {
        *lo = e->Head.s + borderS(e->Link, 1) - s1;
        *hi = e->Head.s + borderS(e->Link, 1) - s0;
    }
}

int endSearch(tRoadMarkerIter* it)
{
    // With searching cleared, later calls of Next return 0 until First starts a new search.
    it->searching = 0;
    it->firstElem = -1;
    return 0;
}

/* The scan behind First and Next: from element firstElem and position entryIdx (the last
 * marker reported there) towards the far end of the window. */
int scanElems(tRoadMarkerIter* it, const tRoadLegacyRoute* r, tRoadMarkerInfo* out)
{
    const int step = it->ascending ? 1 : -1;
    // A hit returns from inside the loop, so firstElem and entryIdx keep the place where Next
    // resumes. The index goes back to -1 just when the scan steps to another element.
    for (; it->firstElem >= 0 && it->firstElem < nElems(r); it->firstElem += step,
                                                              it->entryIdx = -1) {
        const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, it->firstElem);
        // Elements come in order of route s, so once one lies wholly past the far end of the
        // window no later one can match.
        if (it->ascending ? e->Head.s > it->sHigh + Eps : e->Head.sNext < it->sLow - Eps)
            break;
        const tRoadObjList* l = markerList(e->Link);
        const int n = l != nullptr ? l->Count : 0;
        /* Travel along the link when route and element run the same way. */
        const bool linkUp = (it->ascending != 0) == (e->Forward != 0);
        it->legacyPos2[1] = linkUp ? 1 : 0;
        for (int p = it->entryIdx + 1; p < n; ++p) {
            // p counts markers in the direction of travel, i is the place in the list: against the
            // link with n = 4, p = 0 reads item 3.
            const int i = linkUp ? p : n - 1 - p;
            const tRoadMarker* m = markerAt(l, i);
            // A marker with dirValid 1 or -1 is dropped when travel runs the other way along the
            // link; with 0 it counts both ways.
            if (!roadMarkerKindSelected(it->kindMask, m->kind) || m->dirValid == (linkUp ? -1 : 1))
                continue;
            double lo = 0, hi = 0;
            markerRange(e, m, &lo, &hi);
            /* Met inside the window, left beyond its start in the direction of travel. */
            const bool in = it->ascending ? hi > it->sLow + Eps && lo <= it->sHigh + Eps
                                          : lo < it->sHigh - Eps && hi >= it->sLow - Eps;
            if (!in)
                continue;
            it->entryIdx = p;
            it->current = const_cast<tRoadMarker*>(m);
            it->link = e->Link;
            it->sHit[0] = it->ascending ? lo : hi;
            it->sHit[1] = it->ascending ? hi : lo;
            roadMarkerFillInfo(m, it->sHit[0], out);
            return 1;
        }
        // highElem is the last element in travel order, for a descending search the one with the
        // lowest route s.
        if (it->firstElem == it->highElem)
            break;
    }
    return endSearch(it);
}

} // namespace

/* ---------------- Marker iterator ---------------- */

int roadLegacyMarkerIterFirst(tRoadMarkerIter* it, double sFrom, double sTo, tRoadMarkerInfo* out)
{
    if (it == nullptr || !legacy(it->road))
        return 0;
    const tRoadLegacyRoute* r = held(it->road, it->legacyRoute);
    if (r == nullptr || nElems(r) <= 0)
        return -18;
    const double L = r->Length;
    auto clip = [L](double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, L); };
    // The direction is taken before clipping, since both ends may clip to the same s. Equal ends
    // count as ascending.
    it->ascending = sFrom <= sTo + Eps ? 1 : 0;
    it->sLow = clip(std::min(sFrom, sTo));
    it->sHigh = clip(std::max(sFrom, sTo));
    it->current = nullptr;
    it->link = nullptr;
    it->entryIdx = -1;
    auto elemAt = [&](double s) {
        // The route end belongs to the last real element; a lookup there could land on the closing
        // entry, which is rejected below.
        if (std::fabs(s - L) <= Eps)
            return nElems(r) - 1;
        const int k = roadNodeListFind(&r->Elems, s, -1, nullptr);
        return k < nElems(r) ? k : -1;
    };
    const int lo = elemAt(it->sLow), hi = elemAt(it->sHigh);
    if (lo < 0 || hi < 0) {
        endSearch(it);
        return -18;
    }
    it->firstElem = it->ascending ? lo : hi;
    it->highElem = it->ascending ? hi : lo;
    it->searching = 1;
    return scanElems(it, r, out);
}

int roadLegacyMarkerIterNext(tRoadMarkerIter* it, tRoadMarkerInfo* out)
{
    if (it == nullptr || !legacy(it->road) || !it->searching)
        return 0;
    // The route is looked up again on each call because it may have been removed since First; in
    // that case the search simply ends. Window and direction stay as First set them.
    const tRoadLegacyRoute* r = held(it->road, it->legacyRoute);
    if (r == nullptr)
        return endSearch(it);
    return scanElems(it, r, out);
}

int roadLegacyGetAllMarkers(tRoad* road, int routeId, int kindMask, tRoadMarkerInfo** out)
{
    const tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr || out == nullptr)
        return -21;
    // *out is both input and output: it must be NULL or a block that realloc accepts. Without a
    // match it stays as it was passed in.
    tRoadMarkerInfo* items = *out;
    int n = 0, cap = 0;
    for (int k = 0; k < nElems(r); ++k) {
        const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, k);
        const tRoadObjList* l = markerList(e->Link);
        for (int p = 0; l != nullptr && p < l->Count; ++p) {
            const tRoadMarker* m = markerAt(l, e->Forward ? p : l->Count - 1 - p);
            if (!roadMarkerKindSelected(kindMask, m->kind) || m->dirValid == (e->Forward ? -1 : 1))
                continue;
            if (n >= cap) {
                // Capacity grows 8, 16, 32 and so on. It starts at 0 whatever the caller passed
                // in, so the first match always goes through realloc.
                const int c = cap > 0 ? 2 * cap : 8;
                auto* grown = static_cast<tRoadMarkerInfo*>(
                    std::realloc(items, sizeof(tRoadMarkerInfo) * static_cast<size_t>(c)));
                if (grown == nullptr) {
                    // A failed realloc leaves the old block alive, so it is freed here and the
                    // caller's pointer is cleared.
                    std::free(items);
                    *out = nullptr;
                    return -1;
                }
                items = grown;
                cap = c;
            }
            double lo = 0, hi = 0;
            markerRange(e, m, &lo, &hi);
            roadMarkerFillInfo(m, lo, &items[n++]);
        }
    }
    *out = items;
    return n;
}

/* ---------------- Speed regions ---------------- */

namespace {

/* The iterator of the older model carries its route after the common record. */
struct tLegacySpeedIter {
    // Must stay the first member: the address of base is then also that of the whole record, which
    // the cast in legacyIter relies on.
    tRoadRouteSpeedIter base;
    // Borrowed from the road; speed queries pass it through held() before they use it.
    tRoadLegacyRoute* route;
    int32_t elem;   /* cached element */
};

constexpr double LegacyIterTag = 6.0;   /* base.reserved of an iterator made here */

tLegacySpeedIter* legacyIter(tRoadRouteSpeedIter* it)
{
    return it != nullptr && it->reserved == LegacyIterTag ? reinterpret_cast<tLegacySpeedIter*>(it)
                                                           : nullptr;
}

double tableSpeed(const tRoad* road, int type)
{
    // Types outside 0 to 7 have no table entry and give -1.
    return type >= 0 && type < 8 ? road->RSTSpeed[type] : -1.0;
}

struct Region {
    double speed, s0, s1;
};

/* The speed region that holds route s (s0 <= s < s1); false off the route. */
bool regionAt(const tRoad* road, const tRoadLegacyRoute* r, int kind, double s, int* hint,
              Region* out)
{
    const int n = nElems(r);
    int k = n - 1;
    if (std::fabs(s - r->Length) > Eps) {
        // The hint is the element found last time, so a query close to the previous one need not
        // start its lookup from nothing.
        k = roadNodeListFind(&r->Elems, s, *hint, nullptr);
        if (k < 0 || k >= n)
            return false;
    }
    *hint = k;
    const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, k);
    const double a = e->Head.s, b = a + roadLegacyElemLinkLen(e);
    // An element is its link part followed by the junction passage. With Head.s 100, link length
    // 80 and sNext 195, s from 180 up to 195 takes the junction's speed.
    if (s >= b - Eps && e->Junction != nullptr && e->Passage.ds >= Eps) {
        *out = {tableSpeed(road, e->Junction->SpeedType), b, e->Head.sNext};
        return true;
    }
    /* On the link part: the speed marker that holds s, else the gap between markers. */
    double gap0 = a, gap1 = b;
    const tRoadMarker* inside = nullptr;
    double in0 = 0, in1 = 0;
    const tRoadObjList* l = markerList(e->Link);
    const int want = e->Forward ? 1 : -1;
    for (int i = 0; l != nullptr && i < l->Count; ++i) {
        const tRoadMarker* m = markerAt(l, i);
        // The direction must match exactly here: unlike in the marker scans, a marker with
        // dirValid 0 does not count.
        if (m->kind != kind || m->dirValid != want || m->values == nullptr)
            continue;
        double lo = 0, hi = 0;
        markerRange(e, m, &lo, &hi);
        /* A point marker sets its speed from there on along the element. */
        if (hi - lo < Eps)
            hi = b;
        lo = std::max(lo, a);
        hi = std::min(hi, b);
        if (hi <= lo + Eps)
            continue;
        if (s >= lo - Eps && s < hi - Eps) {
            // Where markers overlap, the one that starts last wins: with 100 to 180 and 130 to
            // 150, s = 140 gets the second.
            if (inside == nullptr || lo > in0) {
                inside = m;
                in0 = lo;
                in1 = hi;
            }
        } else if (hi <= s + Eps) {
            gap0 = std::max(gap0, hi);
        } else {
            gap1 = std::min(gap1, lo);
        }
    }
    // The region also ends where a later marker begins: in the same example s = 110 gives 100 to
    // 130.
    if (inside != nullptr) {
        *out = {static_cast<const tRoadMarkerValDrvSpeed*>(inside->values)->speed, in0,
                std::min(in1, gap1)};
        return true;
    }
    *out = {tableSpeed(road, e->Link->SpeedType), gap0, gap1};
    return true;
}

tRoadRouteSpeedIter* newSpeedIter(tRoad* road, tRoadLegacyRoute* r, double lookAhead,
                                  const char* name)
{
    if (r == nullptr)
        return nullptr;
    auto* it = static_cast<tLegacySpeedIter*>(std::calloc(1, sizeof(tLegacySpeedIter)));
    if (it == nullptr)
        return nullptr;
    // The iterator keeps its own copy of the name, so the caller's string need not outlive this
    // call.
    if (name != nullptr && (it->base.name = strdup(name)) == nullptr) {
        std::free(it);
        return nullptr;
    }
    it->base.road = road;
    it->base.lookAhead = lookAhead;
    it->base.routeId = r->ObjId;
    it->base.reserved = LegacyIterTag;
    it->route = r;
    return &it->base;
}

} // namespace

tRoadRouteSpeedIter* roadLegacyNewSpeedIter(tRoad* road, int routeId, double lookAhead,
                                            const char* name)
{
    return newSpeedIter(road, roadLegacyRouteGet(road, routeId), lookAhead, name);
}

tRoadRouteSpeedIter* roadLegacyNewSpeedIterByIdx(tRoad* road, int idx, double lookAhead,
                                                 const char* name)
{
    return roadLegacyNewSpeedIter(road, roadLegacyGetRouteObjId(road, idx), lookAhead, name);
}

int roadLegacyResetSpeedIter(tRoadRouteSpeedIter* it, int routeId, double lookAhead)
{
    if (it == nullptr || it->road == nullptr)
        return -111;
    tLegacySpeedIter* li = legacyIter(it);
    tRoadLegacyRoute* r = roadLegacyRouteGet(it->road, routeId);
    if (li == nullptr || r == nullptr)
        return -21;
    li->route = r;
    // The cached element belongs to the previous route. Nothing is changed before the checks above
    // have passed, so a failed reset leaves the iterator as it was.
    li->elem = 0;
    it->routeId = routeId;
    it->lookAhead = lookAhead;
    return 0;
}

int roadLegacyRouteGetSpeed(tRoadRouteSpeedIter* it, double s, tRoadSpeedRegion out[3])
{
    tLegacySpeedIter* li = legacyIter(it);
    if (li == nullptr || out == nullptr || !std::isfinite(s))
        return 0;
    const tRoadLegacyRoute* r = held(it->road, li->route);
    if (r == nullptr || nElems(r) <= 0)
        return 0;
    const bool loop = r->LoopElem >= 0 && r->LoopLength > Eps;
    if (s >= r->Length - Eps) {
        if (!loop)
            return 0;
        // Takes off whole loops until s lies before the route end. With Length 1000 and LoopLength
        // 400, s = 1500 takes off two and gives 700; s = 1000 gives 600.
        s -= r->LoopLength * std::ceil((s - r->Length + Eps) / r->LoopLength);
    }
    if (s < 0)
        return 0;
    // The look-ahead stops at the route end, even on a loop.
    const double w = std::min(s + it->lookAhead, r->Length);
    Region reg;
    if (!regionAt(it->road, r, 0, s, &li->elem, &reg))
        return 0;
    int n = 0;
    out[n++] = {reg.speed, reg.s0};
    // Looking ahead uses its own hint, so that the cached element stays at the current position
    // for the next cycle.
    int hint = li->elem;
    for (double at = reg.s1; n < 3 && at <= w + Eps && at < r->Length - Eps;) {
        // A region that does not reach beyond its own start would keep the loop on the spot, so it
        // ends the list.
        if (!regionAt(it->road, r, 0, at, &hint, &reg) || reg.s1 <= at + Eps)
            break;
        out[n++] = {reg.speed, at};
        at = reg.s1;
    }
    it->lastS = s;
    return n;
}
