/*
 * The route update: from the driving path (which paths, which part of each) to the link
 * elements with their junction passages, the route length and the loop of a closed route; and
 * routes made from a list of links, with the driving-side lanes, lane changes and junction
 * crossings chosen here.
 */
#include "road/eval/roadRoute.h"

#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a route's driving path into link elements with lengths, junction passages and loop data,
// and assembles driving paths from lists of links. An update bumps the road's iterator stamp,
// refreshes the driving path, looks for a loop and then rebuilds the elements, in that order. The
// link list code appends lane paths, lane changes and junction crossings one after another through
// LinkListBuilder, where each choice depends on the last path appended, and finishes with the same
// update. Roads with the old route model are passed to the roadLegacy functions, or refused when a
// route is to be made from links.
constexpr double Eps = 1e-9;

bool legacy(const tRoad* road)
{
    return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

// Reports the first entry for p and its s; on a miss, at keeps the value the caller gave it.
bool inList(const tRoadPath* p, const tRoadPathConnList& list, double* at = nullptr)
{
    for (int i = 0; i < list.n; ++i) {
        if (list.Items[i].Path == p) {
            if (at != nullptr)
                *at = list.Items[i].s;
            return true;
        }
    }
    return false;
}

/* Case 1: the last path leads back into an earlier one at its end; case 2: the first path starts
 * where the last one ends. */
void detectLoop(tRoad* road, tRoadRoute* r)
{
    // Needs at least one element, since the last one is read without a check.
    const tRoadDrvPath* dp = r->DrvPath;
    r->LoopElem = -1;
    r->LoopS = r->LoopLength = 0;
    const int n = dp->nElems;
    const tRoadPath* B = dp->Elems[n - 1].Path;
    if (B == nullptr || roadPathGetConnListByEnd(road, B->ObjId, 1) == nullptr)
        return;
    const double lenB = roadPathGetLength(road, B->ObjId, 0);
    // Searches backwards, so the closest earlier path wins. The link must be recorded on both
    // sides: G follows B at B's very end, and B precedes G. A route of one element skips this loop
    // and can only close by position.
    for (int i = n - 2; i >= 0; --i) {
        const tRoadPath* G = dp->Elems[i].Path;
        double at = -1;
        if (G == nullptr || !inList(G, B->Succ, &at) || std::fabs(at - lenB) > Eps ||
            !inList(B, G->Pred))
            continue;
        r->LoopElem = i;
        // Splits the length at the loop entry: elements of 100, 50 and 30 with i = 1 give LoopS
        // 100 and LoopLength 80.
        for (int k = 0; k < n; ++k)
            (k < i ? r->LoopS : r->LoopLength) += dp->Elems[k].RefLength;
        return;
    }
    const tRoadPath* A = dp->Elems[0].Path;
    double p0[2], p1[2];
    // Compares x and y only, within Eps; heading is not looked at. The whole route is then the
    // loop.
    if (A != nullptr &&
        roadPathPointAt(road, A->ObjId, 0, 0, p0, nullptr, nullptr, nullptr) == 0 &&
        roadPathPointAt(road, B->ObjId, 0, 1, p1, nullptr, nullptr, nullptr) == 0 &&
        std::fabs(p0[0] - p1[0]) <= Eps && std::fabs(p0[1] - p1[1]) <= Eps) {
        r->LoopElem = 0;
        r->LoopS = 0;
        r->LoopLength = dp->RefLength;
    }
}

/* Opens element r->nElems (growing the array) and returns it cleared. */
tRoadRouteLinkElem* newElem(tRoadRoute* r)
{
    // Grows while one slot is still free, so 2 slots become 4 when the second element is opened.
    // The array may move, so references to elements taken before this call must not be used after
    // it.
    if (r->nElems + 1 >= r->nElemSlots) {
        const int cap = r->nElemSlots > 0 ? 2 * r->nElemSlots : 2;
        auto* a = static_cast<tRoadRouteLinkElem*>(
            roadReallocZero(r->Elems, r->nElemSlots, cap, sizeof(tRoadRouteLinkElem)));
        if (a == nullptr)
            return nullptr;
        r->Elems = a;
        r->nElemSlots = cap;
    }
    tRoadRouteLinkElem* e = &r->Elems[r->nElems++];
    // A reused slot may still own a passage, which the clear below would leak.
    std::free(e->Pass);
    *e = tRoadRouteLinkElem{};
    e->Dir = 1;
    e->EntryArm = -1;
    return e;
}

int armObjIdAt(const tRoadLink* link, int node)
{
    return link != nullptr ? link->End[node].ArmObjId : -1;
}

// Straight distance between the ends of the reference line, 0 without one. It stands in for the
// curved junction path in sChord0.
double chordOf(const tRoadConPath* cp)
{
    const tRoadRefLine* rl = cp != nullptr ? cp->RefLine : nullptr;
    if (rl == nullptr)
        return 0;
    return std::hypot(rl->EndPos[0] - rl->StartPos[0], rl->EndPos[1] - rl->StartPos[1]);
}

// Any object that is not a link gives NULL, so the cast is made only on a matching type.
tRoadLink* linkOf(const tRoad* road, int objId)
{
    int type = -1;
    void* rec = roadObjGetData(road, objId, &type);
    return type == OT_Link ? static_cast<tRoadLink*>(rec) : nullptr;
}

int rebuild(tRoad* road, tRoadRoute* r)
{
    tRoadDrvPath* dp = r->DrvPath;
    if (r->Elems == nullptr) {
        r->Elems = static_cast<tRoadRouteLinkElem*>(roadCalloc(2, sizeof(tRoadRouteLinkElem)));
        if (r->Elems == nullptr)
            return -21;
        r->nElemSlots = 2;
    } else {
        // The element array is reused, so the passages it owns are released before the elements
        // are cleared.
        roadRouteFreePasses(r);
    }
    r->nElems = 0;
    r->Length = 0;
    r->StartOffset = 0;
    {
        const tRoadPath* p0 = dp->Elems[0].Path;
        // The offset is taken only when the route begins on a link; a start on a junction sets it
        // further down.
        if (p0 != nullptr && RoadGetObjectType(road, p0->ParentId) == OT_Link)
            r->StartOffset = dp->Elems[0].RefS0;
    }
    // Element 0 is prepared although nElems is 0, because a route that starts on a junction writes
    // to it before newElem is ever called.
    r->Elems[0] = tRoadRouteLinkElem{};
    r->Elems[0].Dir = 1;
    r->Elems[0].EntryArm = -1;

    const tRoadLink* prevParent = nullptr;
    double prevEnd = 0, chord = 0;
    for (int i = 0; i < dp->nElems; ++i) {
        tRoadDrvPathElem& de = dp->Elems[i];
        tRoadPath* P = de.Path;
        if (P == nullptr)
            return -1;
        if (P->Type != OT_LanePath && P->Type != OT_UserPath && P->Type != OT_ConPath)
            return -1;
        double rs0 = 0, rs1 = 0;
        roadPathGetRefRange(road, P->ObjId, &rs0, &rs1);
        /* The path names its link or junction (a lane path's registry parent is its lane). */
        int parentType = -1;
        void* parent = roadObjGetData(road, P->ParentId, &parentType);
        tRoadLink* startLink = nullptr;
        if (P->Type == OT_ConPath) {
            // For a connecting path, find the link its start path lies on; it is needed when the
            // route has no link before the junction.
            const tRoadConPath* cp = roadConPathOf(P);
            int spType = -1;
            if (roadPathGetCommon(road, cp->StartPathId) != nullptr) {
                const int spParent = roadPathGetRefRange(road, cp->StartPathId, nullptr, nullptr);
                roadObjGetData(road, spParent, &spType);
                if (spType == OT_Link)
                    startLink = linkOf(road, spParent);
            }
        }
        // Junction paths belong to the element of the link driven before them.
        const int cur = r->nElems > 0 ? r->nElems - 1 : 0;
        if (parentType == OT_Junction) {
            tRoadRouteLinkElem& e = r->Elems[cur];
            // The first path on the junction creates the passage; further ones before the next
            // link only add length and replace the chord. Pass->s is the element length so far,
            // which is where the junction begins.
            if (e.Pass == nullptr) {
                e.Pass = static_cast<tRoadRouteJuncPass*>(roadCalloc(1, sizeof(tRoadRouteJuncPass)));
                if (e.Pass == nullptr)
                    return -21;
                e.Pass->s = e.Length;
                e.Pass->Junction = static_cast<tRoadJunction*>(parent);
                e.Pass->ConPath = roadConPathOf(P);
            }
            chord = chordOf(roadConPathOf(P));
            if (i == 0 && e.Link == nullptr && startLink != nullptr) {
                /* The route starts on the junction at the end of that link. */
                e.Link = startLink;
                r->nElems = 1;
                // The offset is the full s range of the link, placing the route start at its end.
                r->StartOffset = roadEvalLinkS(startLink, 1) - roadEvalLinkS(startLink, 0);
            }
            if (e.Link == nullptr)
                return -1;
        } else if (parentType == OT_Link) {
            auto* L = static_cast<tRoadLink*>(parent);
            const int d = P->Dir == -1 ? -1 : 1;
            const double a = roadEvalLinkS(L, 0), b = roadEvalLinkS(L, 1);
            // True when the same link is driven afresh: on a link from 0 to 200 driven forwards,
            // the previous path ended at 200 and this one starts at 0. Without this test the two
            // laps would merge into one element.
            const bool again = d == 1 ? std::fabs(rs0 - a) <= Eps && std::fabs(prevEnd - b) <= Eps
                                      : std::fabs(rs0 - b) <= Eps && std::fabs(prevEnd - a) <= Eps;
            if (i == 0 || L != prevParent || again) {
                const int k = r->nElems;
                tRoadRouteLinkElem* e = newElem(r);
                if (e == nullptr)
                    return -21;
                if (k > 0) {
                    // Fetched after newElem, which may have moved the array.
                    const tRoadRouteLinkElem& pe = r->Elems[k - 1];
                    e->s0 = pe.s0 + pe.Length;
                    // s0 follows the driven length, while sChord0 counts the junction as a
                    // straight line. If the previous element is 130 long with the junction at 100
                    // and a chord of 25, s0 grows by 130 and sChord0 by 125.
                    e->sChord0 = pe.sChord0 + (pe.Pass != nullptr ? pe.Pass->s + chord : pe.Length);
                    // The arm at the end through which the previous link was left: its end node
                    // when driven forwards, its start node otherwise.
                    e->EntryArm = armObjIdAt(pe.Link, pe.Dir == 1 ? 1 : 0);
                }
                e->Link = L;
                e->Dir = d;
                e->FirstDrvElem = i;
            }
        }
        // Read again, because a link path may just have opened a new element.
        const int k = r->nElems > 0 ? r->nElems - 1 : 0;
        tRoadRouteLinkElem& e = r->Elems[k];
        de.RouteElem = k;
        e.LastDrvElem = i;
        e.Length += de.RefLength;
        r->Length += de.RefLength;
        // NULL after a junction path, so the next link path opens a new element even on the same
        // link.
        prevParent = parentType == OT_Link ? static_cast<tRoadLink*>(parent) : nullptr;
        // A path as long as the whole link completes it, so another path on that link starts a new
        // element.
        if (e.Link != nullptr && std::fabs(de.Length - e.Link->RefLine.Length) <= Eps)
            prevParent = nullptr;
        prevEnd = rs1;
    }
    if (r->nElems <= 0) {
        roadRouteFreePasses(r);
        std::free(r->Elems);
        r->Elems = nullptr;
        r->nElems = r->nElemSlots = 0;
        return -21;
    }
    // A NaN length in any driving path element ends up in the sum, so one test here covers them
    // all.
    if (std::isnan(r->Length)) {
        r->Length = 0;
        return -1;
    }
    r->Valid = 1;
    return 0;
}

} // namespace

int roadRouteUpdate(tRoad* road, int routeId)
{
    tRoadRoute* r = roadRouteOf(road, routeId);
    if (r == nullptr)
        return -21;
    ++road->IterChanges;   /* iterators hold element indices */
    tRoadDrvPath* dp = r->DrvPath;
    if (dp == nullptr || dp->Elems == nullptr || dp->nElems == 0)
        return -21;
    // The elements are derived from the driving path, so it must be current before the loop search
    // and the rebuild read it.
    if (roadDrvPathUpdate(road, dp->ObjId) != 0) {
        if ((road->StateFlags & 0x50003) == 2)
            roadMsgAdd(road, -2, ROAD_MSG_WARN, "Update route '%s' (%d) - faield to update route paths",
                       r->Name != nullptr ? r->Name : "", r->ObjId);
        return -21;
    }
    if (dp->nElems > 0 && roadObjIsValid(road, dp->ObjId))
        detectLoop(road, r);
    // Tested again, as the update of the driving path may have left it empty.
    if (dp->nElems == 0)
        return -21;
    return rebuild(road, r);
}

int RoadRouteUpdate(tRoad* road, int routeId)
{
    if (road == nullptr)
        return -21;
    if (legacy(road))
        return roadLegacyRouteUpdate(road, routeId);
    tRoadRoute* r = roadRouteOf(road, routeId);
    if (r == nullptr)
        return -21;
    // Cleared first so that a failing update leaves the route invalid; rebuild sets it to 1 at its
    // very end.
    r->Valid = 0;
    RoadBuilderUpdate(road, MAX_PHASES);
    return roadRouteUpdate(road, routeId) == 0 ? 0 : -21;
}

int roadUpdateAllRoutes(tRoad* road)
{
    // One failing route does not stop the others; the result is -21 if at least one failed. Empty
    // slots and routes without a driving path are passed over.
    int rv = 0;
    for (int i = 0; i < road->Routes.nSlots; ++i) {
        const tRoadRoute* r = road->Routes.Slots[i];
        if (r != nullptr && r->DrvPath != nullptr && roadRouteUpdate(road, r->ObjId) != 0)
            rv = -21;
    }
    return rv;
}

int roadUpdateRoutes(tRoad* road)
{
    if (road == nullptr)
        return -110;
    if (legacy(road))
        return roadLegacyUpdateRoutes(road);
    return roadUpdateAllRoutes(road);
}

/* ---------------- Routes from link lists ---------------- */

namespace {

/* The state of one route being assembled from links. */
struct LinkListBuilder {
    tRoad* road;
    int drvPath;
    int last = -1;   /* last appended path */

    // last moves only when the path was really added, so after a failure the choice still starts
    // from the true end of the route.
    bool append(int pathId)
    {
        if (RoadAddPathToDrvPath(road, drvPath, pathId) != 0)
            return false;
        last = pathId;
        return true;
    }
    const tRoadPath* lastPath() const { return roadPathGetCommon(road, last); }
    bool followsLast(int pathId) const
    {
        const tRoadPath* l = lastPath();
        const tRoadPath* p = roadPathGetCommon(road, pathId);
        // With nothing appended yet every path fits, which lets the first lane be chosen freely.
        return l == nullptr || (p != nullptr && inList(p, l->Succ));
    }
};

/* Usable lane paths of a section's side, outermost first: lanes of type 0 with a lane path. */
int usableLanes(const tRoadLaneSection* ls, int side, int out[], int max)
{
    int n = 0;
    // Counts down from the highest index. With three lanes of which the middle one is of another
    // type, out holds lane 2 and then lane 0. If max is reached, the inner lanes are the ones left
    // out.
    for (int k = ls->nLanes[side] - 1; k >= 0 && n < max; --k) {
        const tRoadLane* lane = ls->Lanes[side][k];
        if (lane != nullptr && lane->Type == 0 && lane->LanePathId >= 0)
            out[n++] = lane->LanePathId;
    }
    return n;
}

enum { MaxLanes = 64 };

int addLaneChange(tRoad* road, int linkObjId, const tRoadLaneSection* ls, int from, int to)
{
    tRoadConPathParam cp = {};
    // The offsets scale with the section: a length of 80 gives 20 at either end.
    cp.StartOffset = cp.EndOffset = 0.25 * ls->Length;
    cp.Param0 = 1.0;
    cp.StartWidth = cp.EndWidth = -1;
    cp.StartRef = 0;
    cp.EndRef = 1;
    cp.StartPath = from;
    cp.EndPath = to;
    cp.AttrBits = 31;
    return RoadAddConPathWithId(road, linkObjId, 0, &cp, -1, -1);
}

/* When the last lane path leads nowhere, change to an inner lane of the same section. */
void laneChange(LinkListBuilder& b, int linkObjId, const tRoadLaneSection* ls, int side)
{
    const tRoadPath* l = b.lastPath();
    if (l == nullptr || l->Succ.n > 0)
        return;
    int lanes[MaxLanes];
    const int n = usableLanes(ls, side, lanes, MaxLanes);
    // Find the last path among this section's lanes. If it is not one of them, there is no lane
    // here to change from.
    int at = -1;
    for (int k = 0; k < n; ++k)
        if (lanes[k] == b.last)
            at = k;
    if (at < 0)
        return;
    for (int k = at + 1; k < n; ++k) {
        const int cp = addLaneChange(b.road, linkObjId, ls, b.last, lanes[k]);
        if (cp >= 0 && b.append(cp) && b.append(lanes[k]))
            return;
    }
}

// Index into the lane arrays for driving direction d. With DrivingSide 1, d = 1 uses side 0 and d
// = -1 side 1; DrivingSide -1 swaps them.
int sideFor(const tRoad* road, int d)
{
    const bool right = (d == 1 && road->DrivingSide == -1) || (d == -1 && road->DrivingSide == 1);
    return right ? 1 : 0;
}

/* Joins this link's exit section to the next link's entry section through the junction at the
 * exit end; false when the crossing fails. */
bool cross(LinkListBuilder& b, const tRoadLink* L, int d, const tRoadLaneSection* exitLs,
           const tRoadLink* N, int dn)
{
    tRoad* road = b.road;
    const int node = d == 1 ? 1 : 0;
    const tRoadJunction* j = L->End[node].Junc >= 0 ? roadJunctionGet(road, L->End[node].Junc)
                                                    : nullptr;
    if (j == nullptr)
        return false;
    int mine[MaxLanes], next[MaxLanes];
    const int nm = usableLanes(exitLs, sideFor(road, d), mine, MaxLanes);
    // The section met first when N is driven in direction dn, so its last one when driven
    // backwards.
    const tRoadLaneSection* entry = dn == 1 ? N->FirstLaneSection : N->LastLaneSection;
    const int nn = entry != nullptr ? usableLanes(entry, sideFor(road, dn), next, MaxLanes) : 0;
    if (nm == 0)
        return false;
    // For these kinds the lanes of both links follow each other directly, so the Pred lists decide
    // and no connecting path is appended. The other kinds need an existing connecting path on the
    // junction.
    if (j->Kind == 10 || j->Kind == 20) {
        for (int a = 0; a < nm; ++a) {
            if (!b.followsLast(mine[a]) && mine[a] != b.last)
                continue;
            const tRoadPath* pa = roadPathGetCommon(road, mine[a]);
            // The next lane is only tested here; the caller appends it when it reads the next link
            // and looks for a lane that follows the last path.
            for (int c = 0; c < nn; ++c)
                if (pa != nullptr && inList(pa, roadPathGetCommon(road, next[c])->Pred))
                    return mine[a] == b.last || b.append(mine[a]);
        }
        // No reachable lane leads on, so take the first reachable one as m and change from it to a
        // lane that does.
        int m = -1;
        for (int a = 0; a < nm && m < 0; ++a)
            if (mine[a] == b.last || b.followsLast(mine[a]))
                m = mine[a];
        if (m < 0 || (m != b.last && !b.append(m)))
            return false;
        for (int a = 0; a < nm; ++a) {
            const tRoadPath* pa = roadPathGetCommon(road, mine[a]);
            for (int c = 0; c < nn; ++c) {
                if (mine[a] == m || !inList(pa, roadPathGetCommon(road, next[c])->Pred))
                    continue;
                const int cp = addLaneChange(road, L->ObjId, exitLs, m, mine[a]);
                return cp >= 0 && b.append(cp) && b.append(mine[a]);
            }
        }
        return false;
    }
    // First choice is a lane that can be reached without a lane change and has a connecting path
    // to the next link; lanes are tried from the outside in.
    for (int a = 0; a < nm; ++a) {
        if (mine[a] != b.last && !b.followsLast(mine[a]))
            continue;
        for (int c = 0; c < nn; ++c) {
            const int cp = ConPathExists(road, j->ObjId, mine[a], next[c]);
            if (cp >= 0)
                return (mine[a] == b.last || b.append(mine[a])) && b.append(cp);
        }
    }
    int m = -1;
    for (int a = 0; a < nm && m < 0; ++a)
        if (mine[a] == b.last || b.followsLast(mine[a]))
            m = mine[a];
    // When no lane follows the last path, the outermost one is tried and append decides whether it
    // can be added.
    if (m < 0)
        m = mine[0];
    if (m != b.last && !b.append(m))
        return false;
    for (int a = 0; a < nm; ++a) {
        for (int c = 0; c < nn; ++c) {
            const int jp = ConPathExists(road, j->ObjId, mine[a], next[c]);
            if (jp < 0 || mine[a] == m)
                continue;
            // Order matters: lane change, target lane, then the junction path that starts on that
            // lane. Each append must succeed before the next is tried.
            const int cp = addLaneChange(road, L->ObjId, exitLs, m, mine[a]);
            return cp >= 0 && b.append(cp) && b.append(mine[a]) && b.append(jp);
        }
    }
    return false;
}

} // namespace

// entries ends with a NULL pointer. An entry that is not a link discards the route and gives -1,
// whereas a link that cannot be reached ends the reading and keeps what was assembled so far.
int RoadAddRouteFromLinkList(tRoad* road, int /*reserved*/, tRoadRouteLinkInfo* const* entries)
{
    if (road == nullptr || entries == nullptr || entries[0] == nullptr || legacy(road))
        return -1;
    const int route = RoadAddRouteWithId(road, -1);
    if (route < 0)
        return -1;
    const int drv = RoadRouteAddDrvPath(road, route, -1);
    if (drv < 0) {
        // From here on each failure return deletes the route, so no half-made one stays on the
        // road.
        RoadRouteDelete(road, route);
        return -1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "Route_%d", route);
    RoadRouteSetName(road, route, name);

    LinkListBuilder b{road, drv};
    bool reading = true;
    for (int n = 0; entries[n] != nullptr && reading; ++n) {
        const tRoadLink* L = linkOf(road, entries[n]->LinkObjId);
        if (L == nullptr) {
            RoadRouteDelete(road, route);
            return -1;
        }
        const int d = entries[n]->Along ? 1 : -1;
        // May be the closing NULL, which marks this link as the last one.
        const tRoadRouteLinkInfo* nextInfo = entries[n + 1];
        const tRoadLink* N = nextInfo != nullptr ? linkOf(road, nextInfo->LinkObjId) : nullptr;
        if (nextInfo != nullptr && N == nullptr) {
            RoadRouteDelete(road, route);
            return -1;
        }
        const int dn = nextInfo == nullptr || nextInfo->Along ? 1 : -1;
        const int side = sideFor(road, d);
        // Driving against the link swaps the two: its last section is entered first and its first
        // one is the exit.
        const tRoadLaneSection* entry = d == 1 ? L->FirstLaneSection : L->LastLaneSection;
        const tRoadLaneSection* exit = d == 1 ? L->LastLaneSection : L->FirstLaneSection;
        const tRoadLaneSection* ls = entry;
        if (ls == nullptr)
            break;
        // The first lane of the route has nothing to follow, so the outermost is taken. A section
        // that is also the exit towards another link is left to cross, which picks a lane that
        // leads on.
        if (b.last < 0 && !(ls == exit && N != nullptr)) {
            int lanes[MaxLanes];
            if (usableLanes(ls, side, lanes, MaxLanes) == 0 || !b.append(lanes[0]))
                break;
            laneChange(b, L->ObjId, ls, side);
            if (ls == exit && N == nullptr)
                break;
            ls = d == 1 ? ls->Next : ls->Prev;
        }
        for (; ls != nullptr; ls = d == 1 ? ls->Next : ls->Prev) {
            // The exit section is handled by cross, since the lane taken there depends on the next
            // link.
            if (ls == exit && N != nullptr) {
                reading = cross(b, L, d, ls, N, dn);
                break;
            }
            int lanes[MaxLanes];
            const int nl = usableLanes(ls, side, lanes, MaxLanes);
            int pick = -1;
            // Runs from the innermost lane outwards and takes the first that follows the last
            // path.
            for (int k = nl - 1; k >= 0 && pick < 0; --k)
                if (b.followsLast(lanes[k]))
                    pick = lanes[k];
            if (pick < 0 || !b.append(pick)) {
                reading = false;
                break;
            }
            laneChange(b, L->ObjId, ls, side);
            if (ls == exit)
                break;
        }
    }
    const tRoadRoute* r = roadRouteOf(road, route);
    // Nothing could be appended, for instance when the first section has no usable lane; an empty
    // route is not kept.
    if (r == nullptr || r->DrvPath == nullptr || r->DrvPath->nElems == 0) {
        RoadRouteDelete(road, route);
        return -1;
    }
    roadRouteOf(road, route)->Valid = 0;
    RoadBuilderUpdate(road, MAX_PHASES);
    // The id is returned whatever this update reports; Valid on the route tells whether its
    // elements were built.
    roadRouteUpdate(road, route);
    return route;
}
