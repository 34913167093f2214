/* Speeds, wind and stop markers along driving paths and path chains, read from the per-path
 * attribute and object lists. */
#include "road/eval/roadPathAttr.h"

#include "road/eval/roadMarker.h"
#include "road/eval/roadRoute.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns what is stored per path into the speeds, wind values and stops that hold at or ahead of a
// query point. The driving-path query walks elements in route s and keeps its place in the
// caller's iterator, so that the next call starts near the last one. The chain queries take path
// ids closed by a negative id and measure distance from a start s on the first path. Chain speeds
// come from one call, or from resolving the chain once and walking the result, and both ways share
// walkElem. The point queries go through entryAt and markerOf, which answer missing data with
// NULL.
constexpr double Eps = 1e-9;

// The cast of Record relies on the type test before it; a negative id gives NULL without a lookup.
tRoadMarker* markerOf(const tRoad* road, int id)
{
    const tRoadObj* e = id >= 0 ? roadObjEntry(road, id) : nullptr;
    return e != nullptr && e->Record != nullptr && roadMarkerIsType(e->Type)
               ? static_cast<tRoadMarker*>(e->Record) : nullptr;
}

/* A DrvStop marker's values, NULL for any other object. */
const tRoadMarkerValDrvStop* stopOf(const tRoad* road, int id)
{
    const tRoadMarker* m = markerOf(road, id);
    return m != nullptr && m->type == OT_MarkerDrvStop
               ? static_cast<const tRoadMarkerValDrvStop*>(m->values) : nullptr;
}

// A mask of 5 selects modes 0 and 2. The bound of 31 keeps the shift off the sign bit of an int,
// so a mode outside 0 to 30 counts as not selected.
bool modeSelected(int mask, int mode)
{
    return mode >= 0 && mode < 31 && ((mask >> mode) & 1) != 0;
}

/* Position of `other` in a connection list, -1 when it is not there. */
double connPos(const tRoadPathConnList& l, int other, bool* found)
{
    for (int k = 0; k < l.n; ++k)
        if (l.Items[k].Path != nullptr && l.Items[k].Path->ObjId == other) {
            *found = true;
            return l.Items[k].s;
        }
    *found = false;
    return -1;
}

/* The attribute entry that holds s on a path, with the path checks the point queries share. */
const tRoadPathAttrEntry* entryAt(tRoad* road, int pathId, double s, int kind)
{
    tRoadPath* p = road != nullptr ? roadPathGetCommon(road, pathId) : nullptr;
    // The tolerance still accepts an s that rounding put just past the end. An s below 0 is not
    // tested here; roadPathAttrFind decides on it.
    if (p == nullptr || s > p->Length + Eps)
        return nullptr;
    const tRoadPathAttrList* l = roadPathGetAttrList(road, pathId, kind);
    const int k = roadPathAttrFind(l, s);
    return k >= 0 ? &l->Items[k] : nullptr;
}

/* What of x decided a walk (tRoadSpeedIterKept): the entries region 0 left ahead of x. */
struct WalkTrace {
    bool HasAhead = false;
    double AheadS = 0;
    int nWritten = 1;   /* out[0] is set before the walk */
};

/* Appends a speed pair by the region rules; true when the iterator's region 0 was set. */
bool addRegion(tRoadSpeedRegion* out, int& n, double v, double r, double x, WalkTrace& w)
{
    /* a NaN's test is false whatever x is */
    if (n == 1 && !(r < x - Eps) && !std::isnan(r) && (!w.HasAhead || r < w.AheadS)) {
        // AheadS becomes the smallest route s that failed the "behind x" test while region 0 stood
        // alone. An x more than Eps beyond it would have replaced region 0, so the walk's result
        // holds only up to there.
        w.HasAhead = true;
        w.AheadS = r;
    }
    // Region 0 is the last entry that starts before x. With x = 50 and entries at 0, 30 and 80,
    // the entry at 30 overwrites the one at 0, and the one at 80 becomes region 1.
    if (n == 0 || (n == 1 && r < x - Eps)) {
        out[0] = {v, r};
        n = 1;
        return true;
    }
    /* An entry at the same route s replaces the region before it. */
    if (std::fabs(r - out[n - 1].s) <= Eps && --n == 0) {
        out[0] = {v, r};
        n = 1;
        return true;
    }
    // Only equal negative speeds merge; equal speeds from 0 up stay separate regions. After a
    // replacement above, the comparison is with the region before the replaced one: -1 at 0, 50 at
    // 30, then -1 at 30 leaves the single region -1 at 0.
    if (std::fabs(v - out[n - 1].speed) <= Eps && v < 0)
        return false;   /* the same "road speed" region goes on */
    // n is at most 2 here, because the walk ends as soon as it reaches 3. nWritten keeps its
    // maximum when n falls again, so it covers slots of out that were written but no longer count.
    out[n++] = {v, r};
    w.nWritten = std::max(w.nWritten, n);
    return false;
}

} // namespace

// Returns the number of regions written to out. It is 0 for a missing iterator, route or driving
// path, a non-finite x, or an x at the end of a route without a loop, and -1 for a driving path
// without elements.
int roadDrvPathGetSpeed(tRoadRouteSpeedIter* it, int drvPathId, double x, tRoadSpeedRegion out[3])
{
    tRoad* road = it != nullptr ? it->road : nullptr;
    const tRoadRoute* route = it != nullptr ? it->route : nullptr;
    int type = -1;
    const auto* dp = road != nullptr ? static_cast<const tRoadDrvPath*>(
                                           roadObjGetData(road, drvPathId, &type))
                                     : nullptr;
    if (route == nullptr || dp == nullptr || type != OT_DrvPath)
        return 0;
    const int n = dp->nElems;
    if (n <= 0 || dp->Elems == nullptr)
        return -1;
    if (!std::isfinite(x))
        return 0;

    const double L = route->Length, E = route->LoopLength;
    /* A loop without length would never bring s back into the route. */
    const bool loop = route->LoopElem >= 0 && route->LoopElem < n && E > 0;
    // The walk resumes one entry before the remembered one. An element index out of range, such as
    // the -1 set below, restarts it at the first element.
    int b = it->elem, k = it->entry;
    if (b < 0 || b >= n)
        b = k = 0;
    else
        k = k > 0 ? k - 1 : 0;

    double d = 0;
    if (!loop) {
        // At the end of an open route nothing lies ahead. Otherwise the look-ahead is cut at L, so
        // that no region starts at or past the end.
        if (x >= L - Eps)
            return 0;
        d = std::min(x + it->lookAhead, L);
    } else {
        if (x > L + Eps) {
            /* In one step what subtracting the loop length until s fits would give. */
            const double r = std::fmod(x - L, E);
            // With L = 100 and E = 40, x = 150 gives r = 10 and x = 70, and x = 180 gives r = 0
            // and x = 100, which is the end of the loop and not its start.
            x = r <= Eps ? L + r : L + r - E;
            b = route->LoopElem;
            k = 0;
        }
        // The last x lying about one loop length ahead of this one means that x has wrapped: with
        // E = 40, 99 followed by 60 differs from E by 1. The remembered place is then near the
        // loop's end, so the walk restarts at the loop element.
        if (std::fabs(it->lastS - x - E) < 10) {
            b = route->LoopElem;
            k = 0;
        }
        d = x + it->lookAhead;
    }
    it->lastS = x;

    tRoadSpeedIterKept& kept = it->kept;
    kept.Valid = 0;
    const int elem0 = it->elem, entry0 = it->entry;
    out[0] = {0, 0};
    /* A walk that stepped back to reach x made tests that a larger x can lose: it is not kept. */
    bool keep = !loop;
    // The walk only goes forward, so its first element must not start beyond x. The entry index
    // belongs to the element that was left and is reset with it.
    while (b > 0 && dp->Elems[b].RouteS0 > x + Eps) {
        --b;
        k = 0;
        keep = false;
    }

    WalkTrace w;
    bool stop = false;
    double stopS = 0;
    const int count = [&] {
        const int nLists = road->nPathAttrLists;
        int count = 0;
        double loopOffset = 0;
        bool wrapped = false;
        for (int e = b;; ++e, k = 0) {
            if (e >= n) {
                // The loop is entered once at most, so a look-ahead longer than the loop still
                // ends the walk.
                if (!loop || wrapped)
                    break;
                wrapped = true;
                loopOffset = E;
                e = route->LoopElem;
            }
            const tRoadDrvPathElem& el = dp->Elems[e];
            const tRoadPathAttrList* l = nLists > 0 ? roadPathAttrListAt(el.Path, 0) : nullptr;
            if (l == nullptr)
                break;
            for (int j = k; j < l->n; ++j) {
                // An entry holds up to the next one's s. If that next one also starts before the
                // element does, this entry has no part in the element.
                if (j + 1 < l->n && l->Items[j + 1].s < el.s0 - Eps)
                    continue;
                const tRoadPathAttrEntry& en = l->Items[j];
                if (en.s > el.s1 + Eps)
                    break;
                // An entry that began before the element counts from the element's start. With
                // RouteS0 = 200 and s0 = 10, an entry at 4 gives 200 and one at 25 gives 215.
                const double r = el.RouteS0 + loopOffset + (en.s > el.s0 ? en.s - el.s0 : 0);
                if (r >= d - Eps) {
                    // Stopping at or past the route's end in a loop drops the remembered place;
                    // the next call then starts from element 0 or the loop element.
                    if (loop && r >= L - Eps)
                        it->elem = -1;
                    stop = true;
                    stopS = r;
                    return count;
                }
                // The iterator follows region 0 and not the end of the walk, since the next x
                // still needs the entry in force at its own position.
                if (addRegion(out, count, en.Value, r, x, w)) {
                    it->elem = e;
                    it->entry = j;
                }
                if (count == 3)
                    return 3;
            }
        }
        return count;
    }();
    // The record pairs the iterator's place before and after the walk with the inputs and the
    // limits that decided it. Valid was cleared before the walk and is set last, so a walk that is
    // not kept leaves no usable record.
    if (keep) {
        kept.Stamp = road->IterChanges;
        kept.DrvPath = dp;
        kept.LookAhead = it->lookAhead;
        kept.Length = L;
        kept.Elem0 = elem0;
        kept.Entry0 = entry0;
        kept.Elem1 = it->elem;
        kept.Entry1 = it->entry;
        kept.x = x;
        kept.HasStop = stop ? 1 : 0;
        kept.StopS = stopS;
        kept.HasAhead = w.HasAhead ? 1 : 0;
        kept.AheadS = w.AheadS;
        kept.Count = count;
        kept.nWritten = w.nWritten;
        for (int i = 0; i < w.nWritten; ++i)
            kept.Out[i] = out[i];
        kept.Valid = 1;
    }
    return count;
}

// Returns -1 only where no entry can be found. An entry without a wind marker is a valid answer of
// zero wind and returns 0.
int roadPathGetWindAtS(tRoad* road, int pathId, double s, double out[3])
{
    if (out == nullptr || road == nullptr || road->nPathAttrLists < 2)
        return -1;
    const tRoadPathAttrEntry* e = entryAt(road, pathId, s, MK_EnvWind);
    if (e == nullptr)
        return -1;
    const tRoadMarker* m = markerOf(road, e->MarkerId);
    const auto* w = m != nullptr && m->kind == MK_EnvWind
                        ? static_cast<const tRoadMarkerValEnvWind*>(m->values) : nullptr;
    out[0] = w != nullptr ? w->speed : 0;
    out[1] = w != nullptr ? w->angle : 0;
    out[2] = 0;
    return 0;
}

// values needs room for two numbers for speed and three for wind; other kinds leave it untouched.
// active and values may each be NULL.
int roadPathGetAttrAtS(tRoad* road, int pathId, double s, int kind, int* active, double* values)
{
    const tRoadPathAttrEntry* e = entryAt(road, pathId, s, kind);
    if (e == nullptr)
        return -1;
    // A marker of another kind is treated like no marker, because the casts below depend on the
    // kind.
    const tRoadMarker* m = markerOf(road, e->MarkerId);
    if (m != nullptr && m->kind != kind)
        m = nullptr;
    int on = 0;
    if (kind == MK_DrvSpeed) {
        on = 1;
        if (values != nullptr) {
            // A speed of -1 reports an entry without a speed marker; the attribute still counts as
            // active.
            values[0] = m != nullptr && m->values != nullptr
                            ? static_cast<const tRoadMarkerValDrvSpeed*>(m->values)->speed : -1.0;
            values[1] = 0;
        }
    } else if (kind == MK_EnvWind) {
        const auto* w = m != nullptr ? static_cast<const tRoadMarkerValEnvWind*>(m->values) : nullptr;
        on = w != nullptr && std::fabs(w->speed) > Eps;
        if (values != nullptr) {
            values[0] = w != nullptr ? w->speed : 0;
            values[1] = w != nullptr ? w->angle : 0;
            values[2] = 0;
        }
    } else {
        on = m != nullptr && (m->flags & MF_Active) != 0;
    }
    if (active != nullptr)
        *active = on;
    return 0;
}

namespace {

/* Path i of a chain: its speed list and its entry and exit on the chain (List NULL where the
 * chain breaks there). */
tRoadPathChainSpeedElem chainElem(tRoad* road, const int* chain, int i)
{
    tRoadPath* p = roadPathGetCommon(road, chain[i]);
    if (p == nullptr)
        return {};
    bool found = true;
    const double e = i == 0 ? 0 : connPos(p->Pred, chain[i - 1], &found);
    if (!found)
        return {};
    // Reading chain[i + 1] is allowed because chain[i] is not the closing negative id. The last
    // path has no successor to leave by and runs to its Extent.
    const double f = chain[i + 1] >= 0 ? connPos(p->Succ, chain[i + 1], &found) : p->Extent;
    if (!found)
        return {};
    return {road->nPathAttrLists > 0 ? roadPathAttrListAt(p, 0) : nullptr, e, f};
}

/* The speeds of one path of the chain from e on its exit: true where the walk ends in it (the
 * look-ahead passed or three speeds found). Inline: the walks then keep sum and count in
 * registers. */
inline bool walkElem(const tRoadPathChainSpeedElem& el, double e, double lookAhead, double& sum, int& count,
                     tRoadSpeedRegion out[3])
{
    const tRoadPathAttrList* l = el.List;
    const double f = el.Exit;
    // A path without entries adds its length but no region.
    if (l->n == 0) {
        sum += f - e;
        return sum > lookAhead + Eps;
    }
    int j = 0;
    while (j < l->n && l->Items[j].s <= e + Eps)
        ++j;
    double prev = e;
    // Starts with the entry in force at e, so the first distance can be negative. With e = 30 and
    // entries at 10 and 50, sum goes to -20 and then to 20, which is 50 - 30.
    for (j = j > 0 ? j - 1 : 0; j < l->n && l->Items[j].s <= f + Eps; ++j) {
        sum += l->Items[j].s - prev;
        if (sum > lookAhead + Eps)
            return true;
        out[count++] = {l->Items[j].Value, sum};
        if (count == 3)
            return true;
        prev = l->Items[j].s;
    }
    // Adds the rest from the last entry to the exit, so that sum is the distance to the start of
    // the next path.
    sum += f - prev;
    return false;
}

} // namespace

int RoadGetPathChainSpeeds(tRoad* road, const tRoadPathChainReq* req, tRoadSpeedRegion out[3])
{
    if (road == nullptr || req == nullptr || req->chain == nullptr || out == nullptr)
        return -1;
    double sum = 0;
    int count = 0;
    for (int i = 0; req->chain[i] >= 0; ++i) {
        const tRoadPathChainSpeedElem el = chainElem(road, req->chain, i);
        // A break gives -1 even when speeds were already found, but only if the walk reaches it. A
        // break behind the look-ahead goes unnoticed.
        if (el.List == nullptr)
            return -1;
        if (walkElem(el, i == 0 ? req->s : el.Entry, req->lookAhead, sum, count, out))
            return count;
    }
    return count;
}

int RoadPathChainSpeedsResolve(tRoad* road, const int* chain, tRoadPathChainSpeedElem* el, int max)
{
    if (road == nullptr || chain == nullptr || el == nullptr)
        return -1;
    int n = 0;
    for (; chain[n] >= 0; ++n) {
        if (n == max)
            return -1;
        el[n] = chainElem(road, chain, n);
        // The broken element is stored and counted, so that RoadPathChainSpeedsAlong fails only on
        // reaching it, as the one-call walk does. More than max paths give -1 instead.
        if (el[n].List == nullptr)
            return n + 1;
    }
    return n;
}

int RoadPathChainSpeedsAlong(const tRoadPathChainSpeedElem* el, int n, double s, double lookAhead,
                             tRoadSpeedRegion out[3])
{
    if (el == nullptr || out == nullptr)
        return -1;
    double sum = 0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (el[i].List == nullptr)
            return -1;
        if (walkElem(el[i], i == 0 ? s : el[i].Entry, lookAhead, sum, count, out))
            return count;
    }
    return count;
}

// Fills out with up to three stops whose mode is in the request's mask and returns their number; a
// path that cannot be found ends the walk with the stops so far.
int RoadGetPathChainStops(tRoad* road, const tRoadPathChainReq* req, tRoadPathChainStop out[3])
{
    if (road == nullptr || req == nullptr || req->chain == nullptr || out == nullptr)
        return 0;
    const int* chain = req->chain;
    double sum = 0;
    int count = 0;
    for (int i = 0; chain[i] >= 0 && count < 3; ++i) {
        tRoadPath* p = roadPathGetCommon(road, chain[i]);
        if (p == nullptr)
            return count;
        bool found = true;
        double f = i == 0 ? req->s : connPos(p->Pred, chain[i - 1], &found);
        double h = f;
        if (chain[i + 1] >= 0)
            h = connPos(p->Succ, chain[i + 1], &found);
        /* Connection paths list their objects by reference-line s: the positions follow. */
        const bool con = p->Type == OT_ConPath;
        const int ref = p->Dir == 1 ? 0 : 1;
        auto conv = [&](double s) {
            double r = s;
            return roadPathSToRefS(road, p->ObjId, s, ref, &r) == 0 ? r : s;
        };
        if (con) {
            if (i > 0)
                f = conv(f);
            if (chain[i + 1] >= 0)
                h = conv(h);
            else
                h = f;
        }
        const tRoadPathObjList* objs = roadPathObjListOf(p);
        for (int k = 0; objs != nullptr && k < objs->n; ++k) {
            const tRoadMarkerValDrvStop* st = stopOf(road, objs->Items[k].ObjId);
            if (st == nullptr || !modeSelected(req->modeMask, st->stopMode))
                continue;
            const double dist = sum + (con ? conv(objs->Items[k].s) : objs->Items[k].s) - f;
            // The first selected stop beyond the look-ahead ends the whole walk, which requires
            // the objects of a path to come in ascending distance.
            if (dist > req->lookAhead + Eps)
                return count;
            // Stops behind the start are skipped. From s = 30, a marker at 20 gives -10 and is
            // passed over, and one at 45 gives 15.
            if (dist < -Eps)
                continue;
            out[count++] = {objs->Items[k].ObjId, st->ctrlId, dist};
            if (count == 3)
                return 3;
        }
        sum += h - f;
    }
    return count;
}

// Differs from RoadGetPathChainStops in that it ignores the mode mask, skips stops without a
// controller id and takes each path at its full Extent, without looking at where the paths
// connect.
int roadPathChainGetStopCtrls(tRoad* road, const tRoadPathChainReq* req, tRoadPathChainCtrl out[3])
{
    if (road == nullptr || req == nullptr || req->chain == nullptr || out == nullptr)
        return 0;
    double sum = 0;
    int count = 0;
    for (int i = 0; req->chain[i] >= 0 && count < 3; ++i) {
        tRoadPath* p = roadPathGetCommon(road, req->chain[i]);
        const tRoadPathObjList* objs = roadPathObjListOf(p);
        for (int k = 0; objs != nullptr && k < objs->n; ++k) {
            const tRoadMarkerValDrvStop* st = stopOf(road, objs->Items[k].ObjId);
            if (st == nullptr || st->ctrlId == -1)
                continue;
            // sum counts from the start of the first path, so req->s comes off on every path. With
            // an Extent of 100 and s = 30, a marker at 12 on the second path is 82 ahead.
            const double dist = sum - req->s + objs->Items[k].s;
            if (dist > req->lookAhead + Eps)
                return count;
            if (dist < -Eps)
                continue;
            out[count++] = {st->ctrlId, dist};
            if (count == 3)
                return 3;
        }
        sum += p != nullptr ? p->Extent : -1;
    }
    return count;
}
