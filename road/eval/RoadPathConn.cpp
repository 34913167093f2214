/*
 * Path connections: the predecessor and successor lists that make the paths a directed graph,
 * their rebuild as one global step of the builder update, and the bookkeeping when a path goes
 * away (unlinking, dropping it from routes, the lists it owns, deleting listed connection paths).
 */
#include "road/eval/roadPath.h"
#include "road/eval/roadPathAttr.h"

#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadLinkConnect.h"
#include "road/geometry/roadRefLine.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Absolute tolerance shared by positions along a path, arm angles and the components of points and
// directions. It is not scaled by the size of the values compared.
constexpr double Eps = 1e-9;
/* Road flag: lanes of types 4 and 12 take part in lane-path connections. */
constexpr unsigned AllLaneTypes = 0x4000000;
/* Squared distance below which two lanes' centre points meet. */
constexpr double MeetSq = 0.01;

bool legacy(const tRoad* road)
{
    // With this flag set, roadPathsUpdate returns before it clears a list and
    // roadDeleteConPathList leaves its list as it is.
    return (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

bool isPath(const tRoadPath* p)
{
    return p != nullptr &&
           (p->Type == OT_LanePath || p->Type == OT_UserPath || p->Type == OT_ConPath);
}

/* The common record of a path that is still registered under its id. */
bool alive(const tRoad* road, const tRoadPath* p)
{
    // The lookup reads p->ObjId, so p has to point to memory that is still allocated. What the
    // comparison detects is a record whose id now yields nothing or another record.
    return p != nullptr && roadPathGetCommon(road, p->ObjId) == p;
}

// Expects the entries to keep already packed into the first n places. Zero is handled by free
// because realloc with size 0 has no portable result. If realloc fails, the old larger block stays
// valid and only n is smaller.
void listShrink(tRoadPathConnList& l, int n)
{
    l.n = n;
    if (n == 0) {
        free(l.Items);
        l.Items = nullptr;
    } else if (void* q = realloc(l.Items, sizeof(tRoadPathConn) * static_cast<size_t>(n))) {
        l.Items = static_cast<tRoadPathConn*>(q);
    }
}

void listClear(tRoadPathConnList& l)
{
    free(l.Items);
    l = {};
}

// Accepts null so that callers can pass lane slots unchecked. Type 5 is excluded whatever the road
// flags say.
bool laneTakesPart(const tRoad* road, const tRoadLane* lane)
{
    if (lane == nullptr || lane->Type == 5)
        return false;
    return (lane->Type != 4 && lane->Type != 12) || (road->StateFlags & AllLaneTypes) != 0;
}

bool sectionHolds(const tRoadLaneSection* ls, double s)
{
    // Both ends count as inside, so a position on a border belongs to both neighbours: with
    // sections 0 to 50 and 50 to 80, s = 50 is held by each of them.
    return ls->s0 - Eps <= s && s <= ls->s0 + ls->Length + Eps;
}

/* Centre point of a lane at its section start (slot 1) or end (slot 4). */
const double* centre(const tRoadLane* lane, int slot)
{
    const tRoadARP* a = lane != nullptr ? lane->ARP[slot] : nullptr;
    return a != nullptr ? a->Pos : nullptr;
}

// Only x and y are compared, and since the distance is squared the limit 0.01 means closer than
// 0.1. A missing point meets nothing, which lets callers pass the result of centre() unchecked.
bool meet(const double* a, const double* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy < MeetSq;
}

template <class Fn>
void forLinkPaths(tRoadPath** slots, int nSlots, Fn fn)
{
    // Empty slots are skipped, so fn receives a non-null path. The array address and slot count
    // are taken once at the call, so fn must not make the slot array move.
    for (int i = 0; slots != nullptr && i < nSlots; ++i)
        if (slots[i] != nullptr)
            fn(slots[i]);
}

/* Every path of the road: user and connection paths of the links, connection paths of the
 * junctions, lane paths. */
template <class Fn>
void forAllPaths(tRoad* road, Fn fn)
{
    // Links and the lane path table hold pointers, whereas junctions hold ids with -1 for an empty
    // slot. Junction paths therefore go through a lookup, and ids that no longer resolve are
    // passed over.
    for (int i = 0; road->Links.Slots != nullptr && i < road->Links.nSlots; ++i)
        if (tRoadLink* link = road->Links.Slots[i]) {
            forLinkPaths(link->UserPaths, link->nUserPathSlots, fn);
            forLinkPaths(link->ConPaths, link->nConPathSlots, fn);
        }
    for (int i = 0; road->Junctions.Slots != nullptr && i < road->Junctions.nSlots; ++i)
        if (const tRoadJunction* j = road->Junctions.Slots[i])
            for (int k = 0; j->ConPaths != nullptr && k < j->nConPathSlots; ++k)
                if (tRoadPath* p = j->ConPaths[k] != -1 ? roadPathGetCommon(road, j->ConPaths[k])
                                                         : nullptr)
                    fn(p);
    forLinkPaths(road->LanePaths.Slots, road->LanePaths.nSlots, fn);
}

// Turns an offset into a position from the path's start. With offset 5 on a path of length 40, ref
// 0 gives 5, ref 1 gives 35, and any other ref gives -1.
double joinPos(int ref, double offset, double length)
{
    return ref == 0 ? offset : ref == 1 ? length - offset : -1;
}

/* A lane path with its lane N and the lane's section S, looked up once for all its steps. */
struct tLanePathAt {
    tRoadLanePath*          Lp;
    const tRoadLane*        N;
    const tRoadLaneSection* S;
};

tLanePathAt lanePathAt(const tRoad* road, tRoadLanePath* lp)
{
    const tRoadObj* lane = roadLanePathLaneEntry(road, lp);
    // A path whose lane is not found gets null for both N and S. Users of the result test S before
    // they read N.
    if (lane == nullptr)
        return {lp, nullptr, nullptr};
    return {lp, static_cast<const tRoadLane*>(lane->Record), roadLaneEntryGetSection(road, lane)};
}

/* `roadLanePathConnectARP` on the lanes of the compared side of section T. */
void connectARP(tRoad* road, const tLanePathAt& here, double d, const tRoadLaneSection* T,
                tRoadPathConnList* list, int mode)
{
    tRoadLanePath* lp = here.Lp;
    const tRoadLane* N = here.N;
    const tRoadLaneSection* S = here.S;
    if (S == nullptr || T == nullptr)
        return;
    tRoadPath& L = lp->Path;
    // The role of the list is recognised by its address, so it has to be the lane path's own Pred
    // or Succ. Anything else would be handled as the successor list.
    const bool predList = list == &L.Pred;
    const bool forward = L.Dir == 1;
    // Picks the end of the lane at which this list applies. A forward path starts at the section
    // start and a backward path ends there, so forward with Pred and backward with Succ both give
    // slot 1, the other two cases slot 4.
    const int ownSlot = predList == forward ? 1 : 4;
    const double at = predList ? 0 : L.Length;
    const double f = (predList ? lp->sStart : lp->sEnd) - S->s0;
    // d is the position inside T where the lanes are compared: 0 selects the start points of its
    // lanes, anything else their end points.
    int otherSlot = std::fabs(d) < Eps ? 1 : 4;
    int side = N->Side;
    // Mode 0 replaces the lane path entries, so it prunes before adding. In the other mode the
    // caller has pruned once and calls repeatedly, and pruning here would drop what the previous
    // call added.
    if (mode == 0) {
        roadPathConnPrune(road, OT_LanePath, list);
    } else {
        // When start meets start or end meets end, the two links run against each other and the
        // same driving direction has the other side index. With d = 0 and f = 0 a lane of side 0
        // is compared with side 1; with d = 0 and f = 50 the side stays.
        const bool bothStart = std::fabs(d) < Eps && std::fabs(f) < Eps;
        const bool bothEnd = std::fabs(d) >= Eps && std::fabs(f) >= Eps;
        if (bothStart || bothEnd)
            side = 1 - side;
    }
    const double* own = centre(N, ownSlot);
    for (int i = 0; i < T->nLanes[side]; ++i) {
        const tRoadLane* other = T->Lanes[side][i];
        if (!laneTakesPart(road, other) || other->LanePathId == -1)
            continue;
        // Lanes are paired by where their centre points lie, not by index, so one lane can get
        // several continuations or none.
        if (meet(own, centre(other, otherSlot)))
            roadPathConnAdd(road, other->LanePathId, at, list);
    }
}

/* `roadLanePathConnectOpenJunction`: the lanes of the other arms of a straight or fork
 * junction continue the lane path directly. */
void connectOpenJunction(tRoad* road, const tLanePathAt& lp, int juncObjId, int armObjId,
                         tRoadPathConnList* list)
{
    int type = -1;
    const auto* j = static_cast<const tRoadJunction*>(roadObjGetData(road, juncObjId, &type));
    const auto* arm =
        static_cast<const tRoadJunctionArm*>(roadObjGetData(road, armObjId, &type));
    if (j == nullptr || arm == nullptr || type != OT_JunctionArm ||
        (j->Kind != JK_Straight && j->Kind != JK_Fork))
        return;
    // Done once before the loop, so that the lanes of several arms can gather in the list. A
    // junction of another kind returned above and leaves the list untouched.
    roadPathConnPrune(road, OT_LanePath, list);
    // The arms may form a ring or a chain that ends in null; both end the loop.
    for (const tRoadJunctionArm* a = arm->Next; a != nullptr && a != arm; a = a->Next) {
        const tRoadLink* link = a->LinkObjId != -1 ? roadJunctionArmLink(road, a) : nullptr;
        // An arm with the same angle as the own arm is no continuation and is skipped.
        if (link == nullptr || std::fabs(a->Angle - arm->Angle) <= Eps)
            continue;
        // The arm touches either the start of its link, compared at d = 0 of the first section, or
        // the end, compared at the full length of the last one. The last section is tested for
        // null here because its Length is read before connectARP can check it.
        if (link->End[0].ArmObjId == a->ObjId)
            connectARP(road, lp, 0, link->FirstLaneSection, list, 1);
        else if (link->LastLaneSection != nullptr)
            connectARP(road, lp, link->LastLaneSection->Length, link->LastLaneSection, list, 1);
    }
}

/* Step 5 of the lane-path connection: user paths that start or end on the lane path. */
void connectUserPaths(tRoad* road, tRoadLanePath* lp, const tRoadLink* K)
{
    tRoadPath& L = lp->Path;
    // Projects the point on the lane path, converts the result to a position on the path and
    // evaluates the path there. The point counts as lying on it if x and y each agree within 5e-4
    // and the cross product of the directions is nearly zero, which also holds for opposite
    // directions. *s is meaningful only when the result is true.
    auto onL = [&](const double* point, const double* dir, double* s) {
        double st[2], xy[2], d[2];
        if (roadPathProjectPoint(road, L.ObjId, point, st, 0) != 0 ||
            roadPathRefSToSRel(road, L.ObjId, st[0], 0, s) != 0 ||
            roadPathPointAt(road, L.ObjId, *s, 0, xy, d, nullptr, nullptr) != 0)
            return false;
        return std::fabs(xy[0] - point[0]) <= 5e-4 && std::fabs(xy[1] - point[1]) <= 5e-4 &&
               std::fabs(dir[0] * d[1] - dir[1] * d[0]) < 0.001;
    };
    forLinkPaths(K->UserPaths, K->nUserPathSlots, [&](tRoadPath* U) {
        if (U->Dir != L.Dir)
            return;
        double t = 0;
        // A user path that starts inside the lane path is a way out of it. If it starts at 30 of a
        // lane path of length 100, L.Succ gets it at 30 and its Pred gets L at 0. A start at
        // position 0 is left out, as nothing of L would precede it.
        if (onL(U->StartPoint, U->StartDir, &t) && t > Eps) {
            roadPathConnAdd(road, U->ObjId, t, &L.Succ);
            roadPathConnAdd(road, L.ObjId, 0, &U->Pred);
        }
        // The mirrored case: a user path that ends on the lane path before its end is a way in at
        // t, and for the user path L follows at its full length.
        if (onL(U->EndPoint, U->EndDir, &t) && t < L.Length - Eps) {
            roadPathConnAdd(road, U->ObjId, t, &L.Pred);
            roadPathConnAdd(road, L.ObjId, U->Length, &U->Succ);
        }
    });
}

} // namespace

/* ---------------- List primitives ---------------- */

int roadPathConnAdd(tRoad* road, int pathId, double s, tRoadPathConnList* list)
{
    tRoadPath* p = roadPathGetCommon(road, pathId);
    if (p == nullptr || list == nullptr)
        return -1;
    // A path has at most one entry per list. Adding it again just overwrites the position, so a
    // repeated connection is harmless but the last position wins.
    for (int i = 0; i < list->n; ++i)
        if (list->Items[i].Path == p) {
            list->Items[i].s = s;
            return 0;
        }
    auto* q = static_cast<tRoadPathConn*>(
        roadRealloc(list->Items, list->n + 1, static_cast<int>(sizeof(tRoadPathConn))));
    if (q == nullptr)
        return -1;
    // The list fields change only after the allocation succeeded, so a failure leaves the count as
    // it was. The opposite entry in the other path's list is left to the caller.
    q[list->n] = {p, s};
    list->Items = q;
    ++list->n;
    return 0;
}

int roadPathConnRemove(tRoad* road, int pathId, tRoadPathConnList* list)
{
    // Entries are matched by record, which is found through the id, so the path must still be
    // registered when it is removed from lists. The result is 0 even if the list did not contain
    // it, but -1 for an empty list.
    const tRoadPath* p = roadPathGetCommon(road, pathId);
    if (p == nullptr || list == nullptr || list->n == 0)
        return -1;
    int kept = 0;
    for (int i = 0; i < list->n; ++i)
        if (list->Items[i].Path != p)
            list->Items[kept++] = list->Items[i];
    if (kept != list->n)
        listShrink(*list, kept);
    return 0;
}

// Drops the entries of the given type together with those whose path is no longer registered, and
// keeps the others in their order. Pruning OT_LanePath thus leaves user and connection paths in
// place.
int roadPathConnPrune(tRoad* road, int type, tRoadPathConnList* list)
{
    if (list == nullptr)
        return -1;
    int kept = 0;
    for (int i = 0; i < list->n; ++i) {
        const tRoadPath* p = list->Items[i].Path;
        if (alive(road, p) && p->Type != type)
            list->Items[kept++] = list->Items[i];
    }
    if (kept != list->n)
        listShrink(*list, kept);
    return 0;
}

int roadPathConnPrune2(tRoad* road, int type, tRoadPathConnList* list)
{
    return roadPathConnPrune(road, type, list);
}

// An unknown path and a path not in the list both give -1. The index holds only until the list
// changes, since removal and pruning shift later entries forward.
int roadPathConnFind(tRoad* road, int pathId, const tRoadPathConnList* list)
{
    const tRoadPath* p = roadPathGetCommon(road, pathId);
    if (p == nullptr || list == nullptr)
        return -1;
    for (int i = 0; i < list->n; ++i)
        if (list->Items[i].Path == p)
            return i;
    return -1;
}

int roadPathUnlinkAll(tRoad* road, int pathId)
{
    tRoadPath* p = roadPathGetCommon(road, pathId);
    if (p == nullptr)
        return -1;
    // A predecessor holds this path in its Succ and a successor in its Pred, hence the crossed
    // lists. The path itself is skipped, so the lists being walked do not change and keep their
    // entries afterwards.
    for (int i = 0; i < p->Pred.n; ++i)
        if (tRoadPath* q = p->Pred.Items[i].Path; q != p && alive(road, q))
            roadPathConnRemove(road, pathId, &q->Succ);
    for (int i = 0; i < p->Succ.n; ++i)
        if (tRoadPath* q = p->Succ.Items[i].Path; q != p && alive(road, q))
            roadPathConnRemove(road, pathId, &q->Pred);
    /* Lane paths join the lanes of neighbouring sections and open junctions by their own
     * comparison, which need not be mutual: no other lane path may keep this one either. */
    if (p->Type == OT_LanePath) {
        forLinkPaths(road->LanePaths.Slots, road->LanePaths.nSlots, [&](tRoadPath* q) {
            if (q == p)
                return;
            for (tRoadPathConnList* l : {&q->Pred, &q->Succ})
                for (int i = 0; i < l->n; ++i)
                    if (l->Items[i].Path == p) {
                        // The call removes the entry and may free or move the array, so the walk
                        // over this list has to stop here.
                        roadPathConnRemove(road, pathId, l);
                        break;
                    }
        });
    }
    return 0;
}

int roadPathUnlink(tRoad* road, int pathId)
{
    return roadObjExists(road, pathId) ? roadPathUnlinkAll(road, pathId) : -1;
}

namespace {

// Selects successors at or beyond s, or predecessors at or before s. With entries at 10, 40 and 90
// and s = 40, the out case gives 40 and 90, the in case 10 and 40. The result is the count, 0 for
// an object without a path record and -1 for an unknown object or failed allocation.
int pathsFrom(tRoad* road, int pathId, double s, int** ids, double** pos, bool out)
{
    // Cleared before any check, so a caller finds null on each return that delivers no arrays.
    if (ids != nullptr)
        *ids = nullptr;
    if (pos != nullptr)
        *pos = nullptr;
    if (road == nullptr || !roadObjExists(road, pathId))
        return -1;
    const tRoadPath* p = roadPathGetCommon(road, pathId);
    if (p == nullptr)
        return 0;
    const tRoadPathConnList& l = out ? p->Succ : p->Pred;
    auto takes = [&](const tRoadPathConn& c) { return out ? c.s >= s - Eps : c.s <= s + Eps; };
    int n = 0;
    for (int i = 0; i < l.n; ++i)
        n += takes(l.Items[i]) ? 1 : 0;
    // Passing null for either array is a way to ask for the count alone. Otherwise both arrays are
    // filled in parallel and belong to the caller.
    if (n == 0 || ids == nullptr || pos == nullptr)
        return n;
    *ids = static_cast<int*>(roadMalloc(n, static_cast<int>(sizeof(int))));
    *pos = static_cast<double*>(roadMalloc(n, static_cast<int>(sizeof(double))));
    if (*ids == nullptr || *pos == nullptr) {
        // One of the two allocations may have succeeded; free accepts null, so both can be
        // released without a test.
        free(*ids);
        free(*pos);
        *ids = nullptr;
        *pos = nullptr;
        return -1;
    }
    int k = 0;
    for (int i = 0; i < l.n; ++i)
        if (takes(l.Items[i])) {
            (*ids)[k] = l.Items[i].Path->ObjId;
            (*pos)[k++] = l.Items[i].s;
        }
    return n;
}

} // namespace

int roadPathGetOutPathsFrom(tRoad* road, int pathId, double s, int** ids, double** pos)
{
    return pathsFrom(road, pathId, s, ids, pos, true);
}

int roadPathGetInPathsUpTo(tRoad* road, int pathId, double s, int** ids, double** pos)
{
    return pathsFrom(road, pathId, s, ids, pos, false);
}

/* ---------------- Graph update ---------------- */

int roadUserPathConnect(tRoad* road, int userPathId)
{
    tRoadUserPath* up = roadUserPathOf(road, userPathId);
    if (up == nullptr)
        return -1;
    tRoadPath& U = up->Path;
    const tRoadLink* ownLink = up->RefLine != nullptr ? up->RefLine->Link : nullptr;
    // Used for points as well as directions: both components must agree within Eps.
    auto sameDir = [](const double* a, const double* b) {
        return std::fabs(a[0] - b[0]) <= Eps && std::fabs(a[1] - b[1]) <= Eps;
    };
    for (int i = 0; road->Links.Slots != nullptr && i < road->Links.nSlots; ++i) {
        const tRoadLink* link = road->Links.Slots[i];
        if (link == nullptr)
            continue;
        const bool sameLink = link == ownLink;
        forLinkPaths(link->UserPaths, link->nUserPathSlots, [&](tRoadPath* V) {
            bool startTouches = false, endTouches = false;
            // Within one link, end points must coincide and the paths must run the same way. A
            // path is compared with itself too, so a closed one whose start and end directions
            // agree becomes its own predecessor and successor.
            if (sameLink) {
                if (V->Dir != U.Dir)
                    return;
                startTouches = sameDir(U.StartPoint, V->EndPoint);
                endTouches = sameDir(U.EndPoint, V->StartPoint);
            } else {
                startTouches = roadCheckPointAhead(U.StartPoint, V->EndPoint, U.StartDir,
                                                   nullptr, nullptr) == 0;
                endTouches = roadCheckPointAhead(U.EndPoint, V->StartPoint, U.EndDir, nullptr,
                                                 nullptr) == 0;
            }
            // Touching is not enough: the directions must be equal as well, so paths that meet
            // head-on or at an angle are not linked.
            if (startTouches && sameDir(U.StartDir, V->EndDir))
                roadPathConnAdd(road, V->ObjId, 0, &U.Pred);
            if (endTouches && sameDir(U.EndDir, V->StartDir))
                roadPathConnAdd(road, V->ObjId, U.Length, &U.Succ);
        });
    }
    return 0;
}

// Writes both sides of both joins, four entries in total, so the joined paths need no pass of
// their own for them. The start is handled first; if the end path is missing, the start entries
// remain and the result is -1.
int roadConPathConnect(tRoad* road, int conPathId)
{
    tRoadConPath* cp = roadConPathOf(road, conPathId);
    if (cp == nullptr)
        return -1;
    tRoadPath* A = roadPathGetCommon(road, cp->StartPathId);
    if (!isPath(A))
        return -1;
    roadPathConnAdd(road, A->ObjId, 0, &cp->Path.Pred);
    // On path A the connection leaves at the join position, while inside the connection path A
    // lies at 0. For StartRef 1, offset 5 and a length of 40 it is entered in A->Succ at 35.
    roadPathConnAdd(road, conPathId, joinPos(cp->StartRef, cp->StartOffset, A->Length), &A->Succ);
    tRoadPath* B = roadPathGetCommon(road, cp->EndPathId);
    if (!isPath(B))
        return -1;
    roadPathConnAdd(road, conPathId, joinPos(cp->EndRef, cp->EndOffset, B->Length), &B->Pred);
    roadPathConnAdd(road, B->ObjId, cp->Path.Length, &cp->Path.Succ);
    return 0;
}

// The list has to be the Pred or Succ of lp itself, as its address decides which end is compared.
// A result of 0 says that the arguments were usable, not that something was connected.
int roadLanePathConnectARP(tRoad* road, tRoadLanePath* lp, double d,
                           const tRoadLaneSection* other, tRoadPathConnList* list, int mode)
{
    if (road == nullptr || lp == nullptr || list == nullptr)
        return -1;
    connectARP(road, lanePathAt(road, lp), d, other, list, mode);
    return 0;
}

int roadLanePathConnectOpenJunction(tRoad* road, tRoadLanePath* lp, int juncObjId, int armObjId,
                                    tRoadPathConnList* list)
{
    if (road == nullptr || lp == nullptr || list == nullptr)
        return -1;
    connectOpenJunction(road, lanePathAt(road, lp), juncObjId, armObjId, list);
    return 0;
}

int roadLanePathConnect(tRoad* road, int lanePathId)
{
    const tLanePathAt here = lanePathAt(road, roadLanePathOf(road, lanePathId));
    tRoadLanePath* lp = here.Lp;
    const tRoadLane* N = here.N;
    const tRoadLaneSection* S = here.S;
    const tRoadLink* K = S != nullptr ? roadLaneSectionGetLink(road, S) : nullptr;
    // Covers a path without lane, section or link. A lane that takes no part is no error and
    // returns 0 below, with its lists and neighbours left as they are.
    if (K == nullptr)
        return -1;
    if (!laneTakesPart(road, N))
        return 0;
    tRoadPath& L = lp->Path;
    const bool forward = L.Dir == 1;
    // From here on the lists are named by section end instead of driving direction: predSide
    // belongs to the section start and succSide to its end. For a backward path these are Succ and
    // Pred.
    tRoadPathConnList* predSide = forward ? &L.Pred : &L.Succ;
    tRoadPathConnList* succSide = forward ? &L.Succ : &L.Pred;
    const double entry0 = K->End[0].sJuncEntry[0], entry1 = K->End[1].sJuncEntry[0];

    if (sectionHolds(S, entry0)) {
        connectOpenJunction(road, here, K->End[0].JuncObjId, K->End[0].ArmObjId, predSide);
        if (const tRoadLaneSection* T = S->Next) {
            roadPathConnPrune(road, OT_LanePath, succSide);
            // The end of the section is the end of a forward path and the start of a backward one,
            // so the entry goes to Succ at L.Length or to Pred at 0.
            const double at = forward ? L.Length : 0;
            const double* own = centre(N, 4);
            for (int i = 0; i < T->nLanes[N->Side]; ++i) {
                const tRoadLane* o = T->Lanes[N->Side][i];
                if (laneTakesPart(road, o) && o->LanePathId != -1 && meet(own, centre(o, 1)))
                    roadPathConnAdd(road, o->LanePathId, at, succSide);
            }
        }
    } else if (S != K->LastLaneSection && entry1 >= S->s0 + S->Length - Eps &&
               S->Next != nullptr) {
        connectARP(road, here, 0, S->Next, succSide, 0);
    }
    // For a straight or fork junction this prunes succSide first, so the lanes of the junction's
    // arms replace those of the next section entered above.
    if (sectionHolds(S, entry1))
        connectOpenJunction(road, here, K->End[1].JuncObjId, K->End[1].ArmObjId, succSide);
    // Mode 0 prunes predSide first. If there is a previous section, its lanes therefore replace
    // lane paths that an open junction put there.
    if (const tRoadLaneSection* P = S->Prev)
        connectARP(road, here, P->Length, P, predSide, 0);

    connectUserPaths(road, lp, K);

    /* Neighbours by driving direction, never across the centre line. */
    L.Left = L.Right = nullptr;
    const int side = N->Side;
    // Neighbours come from the same side of the section only, and an index beyond either border
    // gives null. They are not filtered by laneTakesPart, so a lane left out of the connections
    // can still be a neighbour.
    auto pathAt = [&](int idx) -> tRoadPath* {
        if (idx < 0 || idx >= S->nLanes[side] || S->Lanes[side][idx] == nullptr)
            return nullptr;
        return roadPathGetCommon(road, S->Lanes[side][idx]->LanePathId);
    };
    tRoadPath* inner = pathAt(N->Idx - 1);
    tRoadPath* outer = pathAt(N->Idx + 1);
    // On side 0 the outer lane is to the left when driving with Dir 1 and to the right with Dir
    // -1; on side 1 it is the reverse.
    const bool outerLeft = (side == 0 && L.Dir == 1) || (side == 1 && L.Dir == -1);
    L.Left = outerLeft ? outer : inner;
    L.Right = outerLeft ? inner : outer;
    return 0;
}

int roadPathsUpdate(tRoad* road)
{
    if (road == nullptr || legacy(road))
        return 0;
    // Lists are emptied for the whole road before the first connection, because connecting one
    // path also writes into the lists of others. Clearing path by path during the passes would
    // lose such entries.
    forAllPaths(road, [](tRoadPath* p) {
        listClear(p->Pred);
        listClear(p->Succ);
    });
    int sum = 0;
    for (int i = 0; road->Links.Slots != nullptr && i < road->Links.nSlots; ++i)
        if (const tRoadLink* link = road->Links.Slots[i])
            forLinkPaths(link->UserPaths, link->nUserPathSlots,
                         [&](tRoadPath* p) { sum += roadUserPathConnect(road, p->ObjId); });
    forLinkPaths(road->LanePaths.Slots, road->LanePaths.nSlots,
                 [&](tRoadPath* p) { sum += roadLanePathConnect(road, p->ObjId); });
    for (int i = 0; road->Links.Slots != nullptr && i < road->Links.nSlots; ++i)
        if (const tRoadLink* link = road->Links.Slots[i])
            forLinkPaths(link->ConPaths, link->nConPathSlots,
                         [&](tRoadPath* p) { sum += roadConPathConnect(road, p->ObjId); });
    for (int i = 0; road->Junctions.Slots != nullptr && i < road->Junctions.nSlots; ++i)
        if (const tRoadJunction* j = road->Junctions.Slots[i])
            for (int k = 0; j->ConPaths != nullptr && k < j->nConPathSlots; ++k)
                if (j->ConPaths[k] != -1)
                    sum += roadConPathConnect(road, j->ConPaths[k]);
    // Each connection returns 0 or -1, so the sum is minus the number of failures: -3 means that
    // three paths could not be connected fully. A failure does not stop the remaining paths.
    return sum;
}

/* ---------------- Deletion support ---------------- */

void roadPathAttrListsFree(tRoad* road, int pathId, tRoadPathAttrLists* lists)
{
    if (lists == nullptr)
        return;
    // Limits the marker search to the lists that the road and the record both count. Without a
    // road no markers are collected, but the loop below still goes over the full count of lists.
    const int n = road != nullptr ? std::min(road->nPathAttrLists, int{lists->n}) : 0;
    /* Markers placed on the path go with it; the ids are collected first since a deletion may
     * take others along. */
    std::vector<int> gone;
    for (int i = 0; i < n; ++i) {
        const tRoadPathAttrList* l = lists->Items[i];
        for (int k = 0; l != nullptr && k < l->n; ++k)
            if (l->Items[k].MarkerId != -1)
                gone.push_back(l->Items[k].MarkerId);
    }
    for (int i = 0; i < lists->n; ++i)
        roadPathAttrListFree(road, &lists->Items[i]);
    // An id may be listed twice or be gone through an earlier deletion, so existence is tested
    // again each time. Markers that depend on another object stay.
    for (int id : gone)
        if (roadObjExists(road, id) && RoadGetObjectDependsOn(road, id) == pathId)
            RoadDeleteObject(road, id);
}

void roadPathObjListDetach(tRoad* road, int pathId, tRoadPathObjList* objs)
{
    if (objs == nullptr)
        return;
    /* The whole road goes: the markers listed go with their reference line's lists, none needs
     * to forget the path first. */
    if ((road->StateFlags & ROAD_SF_DELETING) != 0) {
        roadPathObjListRelease(road, objs);
        return;
    }
    /* Collected first: a deleted object may take others along. */
    const int n = objs->n;
    // The array is moved to a local copy and the caller's list emptied before any deletion, so
    // code that reaches the list meanwhile finds it empty and the array walked here stays in
    // place. The copy is released at the end.
    tRoadPathObjList taken = *objs;
    tRoadPathObjList::tItem* items = taken.Items;
    *objs = {};
    ++road->IterChanges;
    // First each listed marker forgets the path, then those that depend on it are deleted. Markers
    // that merely refer to the path survive without it.
    for (int i = 0; items != nullptr && i < n; ++i)
        roadMarkerDropPath(road, items[i].ObjId, pathId);
    for (int i = 0; items != nullptr && i < n; ++i) {
        const int id = items[i].ObjId;
        if (id != -1 && roadObjExists(road, id) && RoadGetObjectDependsOn(road, id) == pathId)
            RoadDeleteObject(road, id);
    }
    roadPathObjListRelease(road, &taken);
}

void roadDeleteConPathList(tRoad* road, tRoadPathConnList* list, int junctionOnly)
{
    if (road == nullptr || list == nullptr || legacy(road))
        return;
    for (int i = 0; i < list->n;) {
        tRoadConPath* cp = roadConPathOf(list->Items[i].Path);
        const int id = cp != nullptr ? cp->Path.ObjId : -1;
        // Entries that stay are stepped over: paths of other types, connection paths on a link
        // when junctionOnly is set, and paths that the object check rejects.
        if (cp == nullptr || (junctionOnly && roadConPathOnLink(cp)) ||
            roadObjCheck(road, "deleting connection path", id, OT_ConPath) != 0) {
            ++i;
            continue;
        }
        // Kept to see whether the deletion shortened the list. With three entries and i = 1, a
        // drop to two puts the former third at index 1, so i stays; without a drop i must advance
        // or the loop would not end.
        const int before = list->n;
        int routeId = -1;
        // Routes are handled before the free, while the id still belongs to the path. After the
        // free cp must not be used.
        roadRoutesDropPath(road, id, &routeId, 1);
        roadConPathFree(road, id);
        /* Unlinking took the entry out of this list: the next one moved to index i. */
        if (list->n >= before)
            ++i;
    }
}

int roadLanePathFirstPredecessor(tRoad* road, int lanePathId)
{
    const tRoadLanePath* lp = roadLanePathOf(road, lanePathId);
    if (lp == nullptr)
        return -1;
    /* The list at the end of the path that lies at its section's start. */
    const tRoadPathConnList& l = lp->Path.Dir == -1 ? lp->Path.Succ : lp->Path.Pred;
    // Takes the first lane path in list order and passes over user and connection paths. For a
    // path with Dir -1 the result lies ahead in driving direction, since the section start is its
    // end.
    for (int i = 0; i < l.n; ++i)
        if (l.Items[i].Path != nullptr && l.Items[i].Path->Type == OT_LanePath)
            return l.Items[i].Path->ObjId;
    return -1;
}

// Used when a path is divided at t: joins before t stay on the old path, those from t on go to the
// new one, where the old position t corresponds to u. Offsets are adjusted so that the joins keep
// their place.
int roadLinkConPathsMove(tRoad* road, tRoadLink* link, double u, double t, double o, int oldPathId,
                         int newPathId)
{
    if (road == nullptr || link == nullptr || oldPathId == -1 || newPathId == -1 ||
        link->nConPaths == 0)
        return 0;
    const tRoadPath* old = roadPathGetCommon(road, oldPathId);
    if (old == nullptr)
        return 0;
    const int dir = old->Dir == -1 ? -1 : 1;
    forLinkPaths(link->ConPaths, link->nConPathSlots, [&](tRoadPath* p) {
        tRoadConPath* cp = roadConPathOf(p);
        if (cp == nullptr)
            return;
        // The id and offset are pointers into the connection path, so changes reach it directly.
        // sStart and sEnd are only read here.
        struct End {
            int32_t* PathId;
            double*  Offset;
            int32_t  Ref;
            double   s;
        };
        const End ends[2] = {{&cp->StartPathId, &cp->StartOffset, cp->StartRef, cp->sStart},
                             {&cp->EndPathId, &cp->EndOffset, cp->EndRef, cp->sEnd}};
        bool changed = false;
        for (const End& e : ends) {
            if (*e.PathId != oldPathId)
                continue;
            // References 2 and 3 are treated like 0 and 1. The offset counts from the low end of
            // the reference positions if it is taken from the start of a forward path or from the
            // end of a backward one.
            const int r = e.Ref == 2 ? 0 : e.Ref == 3 ? 1 : e.Ref;
            const bool fromStart = (r == 0) == (dir == 1);
            if (e.s < t - Eps) {
                /* Stays: the old path now ends at t. */
                if (!fromStart)
                    *e.Offset -= o;
            } else {
                *e.PathId = newPathId;
                // Only offsets counted from the near end change. With t = 60 and u = 0, a join at
                // offset 75 becomes 15 on the new path, while one counted from the far end keeps
                // its value.
                if (fromStart)
                    *e.Offset += u - t;
            }
            changed = true;
        }
        // Both ends can refer to the old path, so marking waits until both are handled and happens
        // once.
        if (changed)
            roadUpdMarkObj(road, p->ObjId);
    });
    return 0;
}
