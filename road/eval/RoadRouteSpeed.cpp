/* Speed iterators along routes and the stop markers ahead on a route. */
#include "road/eval/roadPathAttr.h"

#include "road/eval/roadEval.h"
#include "road/eval/roadMarker.h"
#include "road/eval/roadRoute.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Creates, rebinds and queries iterators that walk the speed along a route, and collects the stop
// markers on a route. A speed query first checks that the iterator's route still exists, then
// tries the result kept from the last walk, and walks the driving path again when that does not
// fit. Road, route id, serial and change stamp held in the iterator tie these steps together.
// Roads flagged ROAD_MF_OLD_ROUTES have creation, reset and speed queries passed to the roadLegacy
// functions. Both stop marker searches run through forElemStops, which turns path positions into
// route positions.
constexpr double Eps = 1e-9;

/* The kept walk's result for x where the walk from the iterator's state would repeat it: every
 * test of x it made comes out the same. x not behind the walk's keeps the tests it passed (each
 * is monotonic in x); the two it could lose are made again. Inline in the speed query, which
 * asks it every cycle. */
inline bool keptResult(tRoadRouteSpeedIter* it, const void* dp, double L,
                       double x, double d, tRoadSpeedRegion out[3],
                       int* count)
{
    const tRoadSpeedIterKept& k = it->kept;
    // Written as !(x >= k.x) so that a NaN fails too. The two doubles are compared bit for bit, so
    // any change of look-ahead or route length drops the result.
    if (k.Valid == 0 || k.Stamp != it->road->IterChanges || k.DrvPath != dp ||
        k.Elem0 != it->elem || k.Entry0 != it->entry || !(x >= k.x) ||
        std::memcmp(&k.LookAhead, &it->lookAhead, sizeof(double)) != 0 ||
        std::memcmp(&k.Length, &L, sizeof(double)) != 0)
        return false;
    // The stop must still lie at or past the window end d, and the point ahead must not have
    // fallen behind x. With a look-ahead of 50 and StopS 70, x = 20 still hits (d = 70) while x =
    // 21 misses.
    if ((k.HasStop != 0 && !(k.StopS >= d - Eps)) || (k.HasAhead != 0 && k.AheadS < x - Eps))
        return false;
    for (int i = 0; i < k.nWritten; ++i)
        out[i] = k.Out[i];
    // Leaves the iterator at the place where the kept walk ended, as a repeated walk would.
    it->elem = k.Elem1;
    it->entry = k.Entry1;
    *count = k.Count;
    return true;
}

/* The body of roadDrvPathKeptSpeed. */
inline int keptSpeed(tRoadRouteSpeedIter* it, const tRoadDrvPath* dp,
                     double x, tRoadSpeedRegion out[3])
{
    const double L = it->route->Length;
    // The window is cut at the route end: x = 80 with look-ahead 50 on a route of 100 gives d =
    // 100.
    const double d = std::min(x + it->lookAhead, L);
    int count = 0;
    // -1 means no kept result applies and the caller has to walk; 0 or more is a region count.
    if (!keptResult(it, dp, L, x, d, out, &count))
        return -1;
    it->lastS = x;
    return count;
}

bool legacy(const tRoad* road)
{
    return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

void bind(tRoadRouteSpeedIter* it, tRoadRoute* r, double lookAhead)
{
    // Road and name are saved because the clear below wipes the whole iterator, the kept walk
    // included. Without this a reset would lose the road and leak the name.
    tRoad* road = it->road;
    char* name = it->name;
    *it = {};
    it->road = road;
    it->name = name;
    it->lookAhead = lookAhead;
    it->route = r;
    it->routeId = r->ObjId;
    it->routeSerial = r->Serial;
    it->stamp = road->IterChanges;
    for (int& i : it->cacheIdx)
        i = -1;
}

tRoadRouteSpeedIter* newIter(tRoad* road, tRoadRoute* r, double lookAhead, const char* name)
{
    if (r == nullptr)
        return nullptr;
    auto* it = static_cast<tRoadRouteSpeedIter*>(std::calloc(1, sizeof(tRoadRouteSpeedIter)));
    if (it == nullptr)
        return nullptr;
    // Road and name must be set before bind, which carries over just these two from the old
    // contents.
    it->road = road;
    if (name != nullptr && (it->name = roadStrDup(name, nullptr)) == nullptr) {
        std::free(it);
        return nullptr;
    }
    bind(it, r, lookAhead);
    return it;
}

/* The iterator's route, looked up again after the road changed; NULL once it is gone. */
tRoadRoute* currentRoute(tRoadRouteSpeedIter* it)
{
    tRoad* road = it->road;
    // With no change on the road since the last lookup, the stored pointer is still good and no
    // lookup is needed.
    if (it->stamp == road->IterChanges)
        return it->route;
    tRoadRoute* r = roadRouteOf(road, it->routeId);
    // The id alone is not enough: a route found under it with another Serial counts as gone. The
    // stamp then stays old, so later queries look again and keep returning NULL.
    if (r == nullptr || r->Serial != it->routeSerial) {
        it->route = nullptr;
        return nullptr;
    }
    it->route = r;
    it->stamp = road->IterChanges;
    return r;
}

// NULL for a negative id, an unknown object or one that is not a driving stop marker, so callers
// can pass any id from a path's object list.
const tRoadMarkerValDrvStop* stopOf(const tRoad* road, int id)
{
    const tRoadObj* e = id >= 0 ? roadObjEntry(road, id) : nullptr;
    const auto* m = e != nullptr && e->Type == OT_MarkerDrvStop
                        ? static_cast<const tRoadMarker*>(e->Record) : nullptr;
    return m != nullptr ? static_cast<const tRoadMarkerValDrvStop*>(m->values) : nullptr;
}

bool modeSelected(int mask, int mode)
{
    // Mask 5 selects modes 0 and 2. The range test keeps the shift defined for modes outside 0 to
    // 30.
    return mode >= 0 && mode < 31 && ((mask >> mode) & 1) != 0;
}

/* Calls f(marker id, stop values, route s) for the selected stop markers of element e, in the
 * order of its path's object list; f returns false to stop. False when stopped. */
template <class F>
bool forElemStops(const tRoad* road, const tRoadDrvPathElem& el, int mask, F&& f)
{
    const tRoadPathObjList* objs = roadPathObjListOf(el.Path);
    for (int k = 0; objs != nullptr && k < objs->n; ++k) {
        const tRoadMarkerValDrvStop* st = stopOf(road, objs->Items[k].ObjId);
        const double h = objs->Items[k].s;
        if (st == nullptr || !modeSelected(mask, st->stopMode) || h < el.s0 - Eps ||
            h > el.s1 + Eps)
            continue;
        // Path position to route position: with s0 = 20 and RouteS0 = 100, a marker at h = 25 is
        // at route s 105.
        if (!f(objs->Items[k].ObjId, st, el.RouteS0 + (h - el.s0)))
            return false;
    }
    return true;
}

} // namespace

tRoadRouteSpeedIter* RoadRouteNewSpeedIter(tRoad* road, int routeId, double lookAhead,
                                           const char* name)
{
    if (road == nullptr)
        return nullptr;
    if (legacy(road))
        return roadLegacyNewSpeedIter(road, routeId, lookAhead, name);
    return newIter(road, roadRouteOf(road, routeId), lookAhead, name);
}

// Takes a slot index instead of an object id; an empty slot yields no iterator.
tRoadRouteSpeedIter* RoadRouteNewSpeedIterByIdx(tRoad* road, int idx, double lookAhead,
                                                const char* name)
{
    if (road == nullptr)
        return nullptr;
    if (legacy(road))
        return roadLegacyNewSpeedIterByIdx(road, idx, lookAhead, name);
    return newIter(road, roadRouteAtSlot(road, idx), lookAhead, name);
}

int RoadRouteResetSpeedIter(tRoadRouteSpeedIter* it, int routeId, double lookAhead)
{
    if (it == nullptr || it->road == nullptr)
        return -111;
    if (legacy(it->road))
        return roadLegacyResetSpeedIter(it, routeId, lookAhead);
    tRoadRoute* r = roadRouteOf(it->road, routeId);
    // The lookup comes before bind, so an unknown route leaves the iterator as it was.
    if (r == nullptr)
        return -21;
    bind(it, r, lookAhead);
    return 0;
}

// Frees the iterator and its own copy of the name; the route is only referenced and stays.
void RoadRouteDeleteSpeedIter(tRoadRouteSpeedIter* it)
{
    if (it == nullptr)
        return;
    std::free(it->name);
    std::free(it);
}

int roadDrvPathKeptSpeed(tRoadRouteSpeedIter* it, const tRoadDrvPath* dp, double x,
                         tRoadSpeedRegion out[3])
{
    return keptSpeed(it, dp, x, out);
}

int RoadRouteGetSpeed(tRoadRouteSpeedIter* it, double s, tRoadSpeedRegion out[3])
{
    if (it == nullptr || it->road == nullptr || out == nullptr)
        return 0;
    if (legacy(it->road))
        return roadLegacyRouteGetSpeed(it, s, out);
    const tRoadRoute* r = currentRoute(it);
    if (r == nullptr)
        return 0;
    const tRoadDrvPath* dp = r->DrvPath;
    if (dp == nullptr || dp->nElems <= 0)
        return -1;
    if (!std::isfinite(s))
        return 0;
    const bool loop = r->LoopElem >= 0 && r->LoopLength > 0;
    // An open route has no speed at or past its end. A closed one goes on to the walk below with s
    // unchanged.
    if (!loop && s >= r->Length - Eps)
        return 0;
    // The kept result is used for open routes only, since its window is cut at the route length
    // and cannot run on into the loop.
    if (!loop) {
        if (const int n = keptSpeed(it, dp, s, out); n >= 0)
            return n;
    }
    return roadDrvPathGetSpeed(it, dp->ObjId, s, out);
}

int RoadRouteGetStopMarkers(tRoad* road, int routeId, int modeMask, tRoadRouteStopMarker** out,
                            int* count)
{
    if (road == nullptr)
        return -110;
    // Outputs are cleared before the route is looked up, so an early return leaves an empty list.
    // On success the caller owns the array, which comes from realloc; it stays NULL when no marker
    // matches.
    if (count != nullptr)
        *count = 0;
    if (out != nullptr)
        *out = nullptr;
    const tRoadRoute* r = roadRouteOf(road, routeId);
    const tRoadDrvPath* dp = r != nullptr ? r->DrvPath : nullptr;
    if (dp == nullptr || out == nullptr)
        return 0;
    tRoadRouteStopMarker* list = nullptr;
    int n = 0;
    bool failed = false;
    for (int e = 0; e < dp->nElems && !failed; ++e)
        forElemStops(road, dp->Elems[e], modeMask, [&](int id, const tRoadMarkerValDrvStop* st,
                                                       double rs) {
            auto* grown = static_cast<tRoadRouteStopMarker*>(
                std::realloc(list, sizeof(tRoadRouteStopMarker) * static_cast<size_t>(n + 1)));
            if (grown == nullptr) {
                // Returning false ends only the current element; the flag ends the outer loop as
                // well.
                failed = true;
                return false;
            }
            list = grown;
            list[n++] = {id, st->ctrlId, rs};
            return true;
        });
    if (failed) {
        std::free(list);
        return -1;
    }
    *out = list;
    if (count != nullptr)
        *count = n;
    return n;
}

int RoadRouteFindStopMarkers(tRoad* road, const tRoadRouteStopQuery* q, tRoadRouteStopMarker out[3])
{
    if (road == nullptr)
        return -110;
    const tRoadRoute* r = q != nullptr && q->routeId != nullptr ? roadRouteOf(road, *q->routeId)
                                                                 : nullptr;
    // Unlike the full list above, this search needs a route whose last update succeeded.
    const tRoadDrvPath* dp = r != nullptr && r->Valid == 1 ? r->DrvPath : nullptr;
    if (dp == nullptr || out == nullptr || !std::isfinite(q->s) || !std::isfinite(q->dist))
        return 0;
    const double L = r->Length;
    // The distance is capped at one route length, and a start past the end is moved back by one
    // length: on a route of 100, s = 130 becomes 30.
    const double D = std::min(q->dist, L);
    double s0 = q->s > L + Eps ? q->s - L : q->s;
    const double e = s0 + D;
    const bool closed = r->LoopElem >= 0 && r->LoopElem < dp->nElems;
    const bool wrap = e > L + Eps && closed;
    double end = e > L + Eps ? L : e;
    double g = 0;
    int count = 0;
    int first = 0;
    // The second pass continues at the loop start. With L = 100, s = 90, dist = 30 and LoopS = 40,
    // the first pass covers 90 to 100 and the second 40 to 60 with g = 10, so a marker at 45 is
    // reported at distance 15.
    for (int pass = 0; pass < (wrap ? 2 : 1); ++pass) {
        if (pass == 1) {
            g = L - s0;
            first = r->LoopElem;
            s0 = r->LoopS;
            end = r->LoopS + (e - L);
        }
        bool done = false;
        for (int k = first; k < dp->nElems && !done; ++k) {
            const tRoadDrvPathElem& el = dp->Elems[k];
            if (el.RouteS0 + el.RefLength < s0 - Eps)
                continue;
            done = !forElemStops(road, el, q->modeMask, [&](int id, const tRoadMarkerValDrvStop* st,
                                                            double rs) {
                if (rs < s0 - Eps)
                    return true;
                if (rs > end + Eps) {
                    pass = 2;   /* beyond the window: the search is over */
                    return false;
                }
                // Stores the distance from the query position, not the route s that
                // RoadRouteGetStopMarkers gives.
                out[count++] = {id, st->ctrlId, g + (rs - s0)};
                if (count == 3)
                    pass = 2;
                return count < 3;
            });
        }
    }
    return count;
}

double roadRouteLinkGetOffset(const tRoadRoute* route, int flag)
{
    if (flag != 0 || route == nullptr || route->nElems <= 0 || route->Elems == nullptr ||
        route->Elems[0].Link == nullptr)
        return 0;
    const tRoadRouteLinkElem& e = route->Elems[0];
    // Distance from where the link is entered to where the route starts, measured in driving
    // direction. On a link from s 10 to 110 with StartOffset 35 it is 25 forwards and 75
    // backwards.
    const double d = e.Dir == -1 ? roadEvalLinkS(e.Link, 1) - route->StartOffset
                                 : route->StartOffset - roadEvalLinkS(e.Link, 0);
    return d < -Eps ? 0 : d;
}
