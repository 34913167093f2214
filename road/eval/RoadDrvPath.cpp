/*
 * The driving path of a route: which part of each of its paths the route uses (from where the
 * previous path enters to where the next one leaves), the totals, the cut at the first pair of
 * paths that are not connected, and the lookup of the element at a route s.
 */
#include "road/eval/roadRoute.h"

#include "road/core/roadUpd.h"

#include <cmath>
#include <cstdlib>

namespace {

// Tolerance for comparing stations and lengths, so that a value that rounding has pushed just past
// a boundary still counts as on it.
constexpr double Eps = 1e-9;

bool isPathKind(int type)
{
    return type == OT_LanePath || type == OT_UserPath || type == OT_ConPath;
}

// Any direction other than -1, 0 included, counts as forward, so the result can be used as a
// factor on a length.
int dirOf(const tRoadPath* p)
{
    return p->Dir == -1 ? -1 : 1;
}

bool valid(const tRoad* road, const tRoadPath* p)
{
    return p != nullptr && roadObjIsValid(road, p->ObjId);
}

bool listed(const tRoadPath* p, const tRoadPathConnList& list)
{
    for (int i = 0; i < list.n; ++i)
        if (list.Items[i].Path == p)
            return true;
    return false;
}

/* Reference-line s of a user path's end (atEnd 1) or start; false without nodes or length. */
bool userPathRefS(const tRoad* road, const tRoadPath* p, int atEnd, double* s)
{
    const tRoadUserPath* up = roadUserPathOf(const_cast<tRoadPath*>(p));
    if (up == nullptr || up->Nodes.Count == 0 || p->Length < 0)
        return false;
    // The end is not read but derived from the start, the direction and the length: start 100, Dir
    // -1 and Length 30 give an end at 70.
    double s0 = 0;
    roadPathGetRefRange(road, p->ObjId, &s0, nullptr);
    *s = atEnd ? s0 + dirOf(p) * p->Length : s0;
    return true;
}

/* Distance of a reference-line s from a lane path's start along its direction; false when it
 * lies outside the lane path's range. */
bool lanePathDist(const tRoadLanePath* lp, double refS, double* d)
{
    // A lane path may run against the reference line, so sStart can be the larger value and the
    // range is sorted first. With sStart 200, sEnd 50 and refS 180 the distance is 20.
    const double lo = std::fmin(lp->sStart, lp->sEnd), hi = std::fmax(lp->sStart, lp->sEnd);
    if (refS < lo - Eps || refS > hi + Eps)
        return false;
    *d = std::fabs(refS - lp->sStart);
    return true;
}

/* The route that owns the driving path, NULL none. */
tRoadRoute* ownerRoute(const tRoad* road, int drvPathId)
{
    int type = -1;
    void* rec = roadObjGetParentData(road, drvPathId, &type);
    return type == OT_Route ? static_cast<tRoadRoute*>(rec) : nullptr;
}

} // namespace

// Walks the elements in order; each one needs the path before it and the path after it to know its
// used part, and the running totals give it its start. Returns -1 when the id is no driving path
// or an element has no usable kind of path, and 0 otherwise, also after a cut.
int roadDrvPathUpdate(tRoad* road, int drvPathId)
{
    int type = -1;
    auto* dp = static_cast<tRoadDrvPath*>(roadObjGetData(road, drvPathId, &type));
    if (dp == nullptr || type != OT_DrvPath)
        return -1;
    // The valid mark goes first and comes back at the very end, so the early return in the loop
    // leaves the driving path marked as not valid.
    roadObjClearValid(road, drvPathId);
    ++road->IterChanges;   /* iterators hold element indices */
    dp->Length = dp->RefLength = 0;
    for (int i = 0; i < dp->nElems; ++i) {
        tRoadDrvPathElem& e = dp->Elems[i];
        tRoadPath* U = e.Path;
        if (U == nullptr || !isPathKind(U->Type) || U->ParentId < 0)
            return -1;
        const tRoadPath* P = i > 0 ? dp->Elems[i - 1].Path : nullptr;
        const tRoadPath* V = i + 1 < dp->nElems ? dp->Elems[i + 1].Path : nullptr;
        // Both starts are sums over the elements before this one: PathS0 in lengths along the
        // paths, RouteS0 in lengths along the reference lines. Lookups by route s use RouteS0.
        e.PathS0 = dp->Length;
        e.RouteS0 = dp->RefLength;

        // Start and end are equal until the paths prove usable, so an element with an invalid
        // neighbour gets length 0 and stays in the list without causing a cut.
        double w = e.PathS0, x = e.PathS0;
        int cut = 0;   /* 1 before U, 2 after U */
        // The previous path's validity matters here only when this one is a user path; the next
        // path's validity always matters if there is one.
        const bool usable = valid(road, U) && (V == nullptr || valid(road, V)) &&
                            (U->Type != OT_UserPath || P == nullptr || valid(road, P));
        if (usable) {
            w = 0;
            x = U->Length;
            if (P != nullptr) {
                if (!isPathKind(P->Type) || !listed(U, P->Succ)) {
                    cut = 1;
                } else if (P->Type == OT_ConPath) {
                    const tRoadConPath* cp = roadConPathOf(const_cast<tRoadPath*>(P));
                    // EndRef 1 counts the offset back from the end of this path: length 100 and
                    // offset 20 enter at 80. With another EndRef the entry is at 20.
                    w = cp->EndRef == 1 ? U->Length - cp->EndOffset : cp->EndOffset;
                } else if (U->Type == OT_LanePath && P->Type == OT_UserPath) {
                    // A user path has no offset on the lane path it leads to, so its end is taken
                    // as a reference-line s and turned into a distance on the lane path. An end
                    // outside the lane path's range counts as not connected.
                    double refEnd = 0;
                    if (!userPathRefS(road, P, 1, &refEnd) ||
                        !lanePathDist(roadLanePathOf(U), refEnd, &w))
                        cut = 1;
                }
            }
            if (V != nullptr && cut == 0) {
                if (!isPathKind(V->Type) || !listed(U, V->Pred)) {
                    cut = 2;
                } else if (V->Type == OT_ConPath && U->Type != OT_ConPath) {
                    // The exit mirrors the entry, with the start data of the connecting path. If
                    // this path is a connecting path too, it keeps its full length as the end.
                    const tRoadConPath* cp = roadConPathOf(const_cast<tRoadPath*>(V));
                    x = cp->StartRef == 1 ? U->Length - cp->StartOffset : cp->StartOffset;
                } else if (U->Type == OT_LanePath && V->Type == OT_UserPath) {
                    double refStart = 0;
                    if (!userPathRefS(road, V, 0, &refStart) ||
                        !lanePathDist(roadLanePathOf(U), refStart, &x))
                        cut = 2;
                }
            }
        }
        e.s0 = w;
        e.s1 = x;
        e.Length = std::fabs(x - w);
        if (e.Length < Eps) {
            // An element without length takes over the reference s where the previous one ended
            // and adds nothing to the totals, so the next element starts at the same route s.
            e.RefS0 = e.RefS1 = i > 0 ? dp->Elems[i - 1].RefS1 : 0;
            e.RefLength = 0;
            continue;
        }
        double r0 = 0, r1 = 0;
        // The path s is capped at the path's length before the conversion, since an offset can
        // place it beyond the end.
        roadPathSToRefS(road, U->ObjId, std::fmin(w, U->Length), 0, &r0);
        roadPathSToRefS(road, U->ObjId, std::fmin(x, U->Length), 0, &r1);
        e.RefS0 = r0;
        e.RefS1 = r1;
        e.RefLength = std::fabs(r1 - r0);
        dp->Length += e.Length;
        dp->RefLength += e.RefLength;
        if (cut == 0)
            continue;

        // A break before this path drops the path itself as well, a break after it keeps it: at
        // index 2 the list shrinks to 2 or to 3 elements.
        const int keep = cut == 1 ? i : i + 1;
        const tRoadRoute* route = ownerRoute(road, drvPathId);
        if (route != nullptr)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Update route '%s' (%d) - removed all paths after %s %h from driving path "
                       "beginning with %s %h",
                       route->Name != nullptr ? route->Name : "", route->ObjId,
                       roadPathKindName(U->Type), U->ObjId,
                       V != nullptr ? roadPathKindName(V->Type) : "path",
                       V != nullptr ? V->ObjId : -1);
        dp->nElems = keep;
        if (keep == 0) {
            std::free(dp->Elems);
            dp->Elems = nullptr;
        }
        /* The totals count the kept elements only: a cut element's lengths were already in. */
        dp->Length = dp->RefLength = 0;
        for (int k = 0; k < keep; ++k) {
            dp->Length += dp->Elems[k].Length;
            dp->RefLength += dp->Elems[k].RefLength;
        }
        break;
    }
    if (tRoadObj* entry = roadObjEntry(road, drvPathId))
        roadUpdMarkDependants(road, entry);
    roadObjSetValid(road, drvPathId);
    return 0;
}

// Order of a route s against an element for the bisection: -1 before it, 0 inside, 1 behind. The
// end is exclusive: with start 10 and RefLength 5, s = 15 gives 1 and belongs to the next element.
// An element of RefLength 0 has no s inside.
int roadDrvPathElemCmp(double s, const tRoadDrvPathElem* e)
{
    if (e->RouteS0 > s + Eps)
        return -1;
    if (s < e->RouteS0 + e->RefLength - Eps)
        return 0;
    return 1;
}

// Index of the element at a route s, or -1 for an empty path or an s outside 0 to RefLength, give
// or take Eps.
int roadDrvPathFindElem(const tRoadDrvPath* dp, double s)
{
    if (dp == nullptr || dp->nElems <= 0 || dp->Elems == nullptr || s < -Eps ||
        s > dp->RefLength + Eps)
        return -1;
    const int n = dp->nElems;
    const tRoadDrvPathElem* e = dp->Elems;
    if (s < e[0].RouteS0 + e[0].RefLength - Eps)
        return 0;
    // The last element also takes its own end, which roadDrvPathElemCmp would put behind it. With
    // elements from 0 to 10 and 10 to 25, both s = 10 and s = 25 give index 1.
    if (s >= e[n - 1].RouteS0 - Eps)
        return n - 1;
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = roadDrvPathElemCmp(s, &e[mid]);
        if (c == 0) {
            /* Elements of length 0 share their start with the next: take the later one. */
            int k = mid;
            while (k + 1 < n && roadDrvPathElemCmp(s, &e[k + 1]) == 0)
                ++k;
            return k;
        }
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

int roadRouteDirVecAlongOf(const tRoadRoute* r, double s, int* piece, double dir[2])
{
    const tRoadDrvPath* dp = r != nullptr ? r->DrvPath : nullptr;
    const int k = dp != nullptr ? roadDrvPathFindElem(dp, s) : -1;
    if (k < 0 || dp->Elems[k].Path == nullptr)
        return -1;
    const tRoadDrvPathElem& el = dp->Elems[k];
    return roadPathDirVecAlongOf(el.Path, roadDrvPathElemPathS(el, s), piece, dir);
}

// The pointer leads into dp->Elems, so it must not be kept across a change of that array.
tRoadDrvPathElem* roadDrvPathGetElemAt(const tRoadDrvPath* dp, double s)
{
    const int k = roadDrvPathFindElem(dp, s);
    return k >= 0 ? &dp->Elems[k] : nullptr;
}

// Keeps one entry per path: a path already in the list only gets the new PathS0, another one is
// appended. Returns -1 without touching the list when an argument is null or the memory runs out.
int roadDrvPathInsertElem(tRoad* road, int pathId, double value, tRoadDrvPathElem** elems, int* n)
{
    tRoadPath* p = roadPathGetCommon(road, pathId);
    if (elems == nullptr || n == nullptr)
        return -1;
    for (int i = 0; i < *n; ++i) {
        if ((*elems)[i].Path == p) {
            (*elems)[i].PathS0 = value;
            return 0;
        }
    }
    auto* a = static_cast<tRoadDrvPathElem*>(
        roadRealloc(*elems, *n + 1, sizeof(tRoadDrvPathElem)));
    if (a == nullptr)
        return -1;
    // The new slot is cleared as a whole first, so that the fields not set here start at zero.
    a[*n] = tRoadDrvPathElem{};
    a[*n].PathS0 = value;
    a[*n].Path = p;
    *elems = a;
    ++*n;
    return 0;
}
