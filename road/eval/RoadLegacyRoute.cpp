/* The older route model: routes as lists of links, their building, deletion and queries. */
#include "road/eval/roadLegacyRoute.h"

#include "road/core/RoadSpline.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Tolerance for stations, lengths and distances alike; a chord or node spacing below it counts as
// zero and is not divided by.
constexpr double Eps = 1e-9;

// Gate of the older model: roadLegacyRouteGet finds nothing on a road without the flag, so the
// functions that go through it answer with their error value there.
bool legacy(const tRoad* road)
{
    return road != nullptr && (road->ModelFlags & ROAD_MF_OLD_ROUTES) != 0;
}

// Station at which the link meets its junction at the given end. The two stations bound the part
// of the link a route drives on; the rest of the reference line lies outside it.
double borderS(const tRoadLink* link, int end)
{
    return link->End[end].sJuncEntry[0];
}

double linkPartLen(const tRoadLink* link)
{
    return borderS(link, 1) - borderS(link, 0);
}

/* The connection where an element leaves its link, and where it enters it. */
const tRoadLinkEnd& exitConn(const tRoadLegacyRouteElem* e)
{
    // An element driven along increasing s leaves at end 1, one driven against it at end 0;
    // entryConn is the mirror image.
    return e->Link->End[e->Forward ? 1 : 0];
}

const tRoadLinkEnd& entryConn(const tRoadLegacyRouteElem* e)
{
    return e->Link->End[e->Forward ? 0 : 1];
}

int nNodes(const tRoadLegacyRoute* r)
{
    return r->Elems.Count;
}

/* Elements with a link (the end node of a finalized route excluded). */
int nLinkElems(const tRoadLegacyRoute* r)
{
    // Finalising appends a node whose Link is null. Loops that read e->Link must stop before it,
    // so they take their bound from here and not from Elems.Count.
    return r->Finalized ? r->Elems.Count - 1 : r->Elems.Count;
}

// The id may name an object of another type, so the record is cast only after its type has been
// checked; anything else gives null.
tRoadLink* linkOf(tRoad* road, int linkObjId)
{
    int type = -1;
    void* rec = roadObjGetData(road, linkObjId, &type);
    return type == OT_Link ? static_cast<tRoadLink*>(rec) : nullptr;
}

// Takes the junction number of a link end. A negative or too large number gives null, and an empty
// slot does too, so callers test the result.
tRoadJunction* junctionAt(tRoad* road, int juncNo)
{
    if (juncNo < 0 || juncNo >= road->Junctions.nSlots)
        return nullptr;
    return road->Junctions.Slots[juncNo];
}

// A slot stays null after its route is deleted, so a valid index can still give null. Slots do not
// move up, which keeps the index in a route's Slot field valid.
tRoadLegacyRoute* atSlot(tRoad* road, int idx)
{
    if (road == nullptr || idx < 0 || idx >= road->OldRoutes.nSlots)
        return nullptr;
    return road->OldRoutes.Slots[idx];
}

// Clears the passage to the next element but keeps Passage.s, the length of the link part. With
// sNext equal to s the passage has no length and a following element starts right at the end of
// the link part. The inverted tBound pair stands for an empty lateral range.
void resetPassage(tRoadLegacyRouteElem* e)
{
    const double s = e->Passage.s;
    std::memset(&e->Passage, 0, sizeof e->Passage);
    e->Passage.id = -1;
    e->Passage.s = e->Passage.sNext = s;
    e->Passage.tBound[0] = 1e9;
    e->Passage.tBound[1] = -1e9;
    e->Junction = nullptr;
    e->ExitArm = e->EntryArm = -1;
    std::memset(e->Curve, 0, sizeof e->Curve);
    std::memset(e->LeftBorder, 0, sizeof e->LeftBorder);
    std::memset(e->RightBorder, 0, sizeof e->RightBorder);
}

tRoadLegacyRouteElem newElem(tRoadLink* link, int forward)
{
    tRoadLegacyRouteElem e;
    std::memset(&e, 0, sizeof e);
    e.Head.Id = -1;
    e.Path.Kind = ROAD_NK_LEGACY_PATH;
    e.Path.OwnerId = -1;
    e.Link = link;
    e.Forward = forward ? 1 : 0;
    e.ExitScale = e.EntryScale = -1.0;
    // Must be set before resetPassage, which carries this value over into sNext.
    e.Passage.s = linkPartLen(link);
    resetPassage(&e);
    return e;
}

void freeElemPaths(tRoad* road, tRoadLegacyRoute* r)
{
    for (int i = 0; i < r->Elems.Count; ++i)
        roadNodeListClear(road, &roadLegacyRouteElem(r, i)->Path);
}

void clearElems(tRoad* road, tRoadLegacyRoute* r)
{
    // The path lists are reached through the elements, so they have to be emptied before the
    // element list goes.
    freeElemPaths(road, r);
    roadNodeListClear(road, &r->Elems);
    r->Elems.Capacity = 0;
}

/* Removes what finalisation added; true when the route was finalized. */
bool withdraw(tRoad* road, tRoadLegacyRoute* r)
{
    // Functions that change a route call this first: with the end node still there, the last
    // element would have no link and appending or deleting would work on the wrong one. The return
    // value lets the caller finalise again afterwards.
    if (!r->Finalized)
        return false;
    for (int i = 0; i < r->Elems.Count; ++i) {
        tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, i);
        // Runs backwards because deleting a node shifts the ones behind it. A negative GivenS
        // marks the nodes set by addAutoNode; entered nodes carry their own position there and
        // stay.
        for (int k = e->Path.Count - 1; k >= 0; --k)
            if (roadLegacyPathNode(e, k)->GivenS < 0)
                roadNodeListDelIdx(road, &e->Path, k);
    }
    if (r->Elems.Count > 0 && roadLegacyRouteElem(r, r->Elems.Count - 1)->Link == nullptr) {
        roadNodeListClear(road, &roadLegacyRouteElem(r, r->Elems.Count - 1)->Path);
        roadNodeListDelIdx(road, &r->Elems, r->Elems.Count - 1);
    }
    r->Finalized = 0;
    return true;
}

/* Lateral position (route t) and its slope of a path node's lane code and offset at element x. */
void nodeValue(const tRoadLegacyRouteElem* e, double x, int laneCode, double offset, double* t,
               double* slope)
{
    *t = offset;
    *slope = 0;
    // Without a lane code, or beyond the link part where the passage runs, there are no lanes to
    // refer to and the offset itself is the lateral position.
    if (laneCode == 0 || e->Link == nullptr || x > roadLegacyElemLinkLen(e) + Eps)
        return;
    // Element x to link s. With borders at 10 and 110, x = 30 is s = 40 when driven along the link
    // and s = 80 when driven against it.
    const double ls = e->Forward ? borderS(e->Link, 0) + x : borderS(e->Link, 1) - x;
    double c = 0, m = 0;
    // A lane that cannot be evaluated counts as centred on the reference line. Against the link
    // the position changes sign but the slope does not: both t and the running direction are
    // reversed, and the two signs cancel.
    if (roadLinkGetLaneBordersT(e->Link, ls, laneCode, nullptr, &c, &m) != 0)
        c = m = 0;
    *t = (e->Forward ? c : -c) + offset;
    *slope = m;
}

int addAutoNode(tRoad* road, tRoadLegacyRouteElem* e, double x, int laneCode, double offset)
{
    tRoadLegacyPathNode n;
    std::memset(&n, 0, sizeof n);
    n.Head.Id = -1;
    // The mark by which withdraw recognises the node and removes it again.
    n.GivenS = -1.0;
    n.Offset = offset;
    n.LaneCode = laneCode;
    return roadNodeListInsert(road, &e->Path, x, &n, -1);
}

// Completes the entered nodes so that each path covers its element from 0 to Head.ds, passage
// included. It needs the end node in place, since the last link's Head.ds reaches up to it, and it
// stops at the first element without nodes.
void autoNodes(tRoad* road, tRoadLegacyRoute* r)
{
    const int n = nLinkElems(r);
    for (int j = 0; j < n; ++j) {
        tRoadLegacyRouteElem* J = roadLegacyRouteElem(r, j);
        if (J->Path.Count == 0)
            break;
        const tRoadLegacyPathNode first = *roadLegacyPathNode(J, 0);
        if (j > 0) {
            tRoadLegacyRouteElem* I = roadLegacyRouteElem(r, j - 1);
            const tRoadLegacyPathNode* last = roadLegacyPathNode(I, I->Path.Count - 1);
            double b = 0, m = 0;
            // A first node beyond the link part lies on the passage, where no lane gives a
            // position; the previous element's last offset is carried on instead.
            if (first.Head.s > roadLegacyElemLinkLen(J) + Eps)
                b = last->Offset;
            else
                nodeValue(J, first.Head.s, first.LaneCode, first.Offset, &b, &m);
            // The previous path has to reach the end of its element. Over a passage it ends at the
            // lateral position where this element's first node lies, as a plain offset because
            // there are no lanes there; without a passage it ends centred in the lane of its last
            // node.
            if (std::fabs(last->Head.s - I->Head.ds) > Eps) {
                if (I->Passage.ds >= Eps)
                    addAutoNode(road, I, I->Head.ds, 0, b);
                else
                    addAutoNode(road, I, I->Head.ds, last->LaneCode, 0);
            }
        }
        // The path starts centred in the lane of the first node, and a lateral offset entered
        // there is reached by the time that node is.
        if (first.Head.s > Eps)
            addAutoNode(road, J, 0, first.LaneCode, 0);
        if (j == n - 1) {
            // Fetched after the insertion at 0, which may have raised the count and so changed the
            // last index.
            const tRoadLegacyPathNode* last = roadLegacyPathNode(J, J->Path.Count - 1);
            if (r->LoopElem < 0) {
                if (std::fabs(last->Head.s - J->Head.ds) > Eps)
                    addAutoNode(road, J, J->Head.ds, last->LaneCode, 0);
            } else {
                // On a loop the last path ends at the lateral position where the loop element
                // begins, so the path joins up when the route starts over. That element has been
                // completed by now, so its first node lies at its start.
                const tRoadLegacyRouteElem* K = roadLegacyRouteElem(r, r->LoopElem);
                double b = 0, m = 0;
                if (K->Path.Count > 0) {
                    const tRoadLegacyPathNode* kf = roadLegacyPathNode(K, 0);
                    nodeValue(K, 0, kf->LaneCode, kf->Offset, &b, &m);
                }
                addAutoNode(road, J, J->Head.ds, 0, b);
            }
        }
    }
}

// Turns the nodes into one cubic per interval, stored at the node that begins it. Position and
// slope agree at each inner node, so the path has no kink there. autoNodes must have run, or the
// stretches before the first and after the last entered node are not covered.
void lateralCubics(tRoadLegacyRoute* r)
{
    const int n = nLinkElems(r);
    for (int j = 0; j < n; ++j) {
        tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, j);
        const int m = e->Path.Count;
        if (m == 0)
            continue;
        double tA = 0, mA = 0;
        {
            const tRoadLegacyPathNode* a = roadLegacyPathNode(e, 0);
            nodeValue(e, a->Head.s, a->LaneCode, a->Offset, &tA, &mA);
        }
        for (int k = 0; k + 1 < m; ++k) {
            tRoadLegacyPathNode* a = roadLegacyPathNode(e, k);
            const tRoadLegacyPathNode* b = roadLegacyPathNode(e, k + 1);
            double tB = 0, mB = 0;
            nodeValue(e, b->Head.s, b->LaneCode, b->Offset, &tB, &mB);
            // The Hermite form runs over 0 to 1, hence the slopes times l; roadPolyScale then
            // brings the cubic to metres. From t = 0 to 3.5 with zero slopes the unit cubic is
            // 10.5 u^2 - 7 u^3, which gives 1.75 halfway.
            const double l = a->Head.ds;
            double h[4];
            roadHermiteToPoly(tA, tB, mA * l, mB * l, h);
            // Two nodes at the same place leave no length to scale by; the cubic becomes a
            // constant.
            if (l > Eps)
                roadPolyScale(3, l, 1.0, h, a->c);
            else
                a->c[0] = tA, a->c[1] = a->c[2] = a->c[3] = 0;
            tA = tB;
            mA = mB;
        }
        // Nothing follows the last node, so it gets a straight line with the slope found there.
        tRoadLegacyPathNode* last = roadLegacyPathNode(e, m - 1);
        last->c[0] = tA;
        last->c[1] = mA;
        last->c[2] = last->c[3] = 0;
    }
}

/* Appending with a given reverse flag; the route must be valid. 0 or -21. */
int appendLink(tRoad* road, tRoadLegacyRoute* r, tRoadLink* L2, int rev)
{
    // Also settles directions. The first link's direction stays open until a second link shows
    // which junction they share. Links joining junctions (4, 7) and (7, 9) are both driven along
    // s; if the second is (9, 7) it is driven against s, whatever rev says.
    const int n = r->Elems.Count;
    tRoadLegacyRouteElem e = newElem(L2, rev ? 0 : 1);
    if (n == 0) {
        if (roadNodeListInsert(road, &r->Elems, 0, &e, -1) < 0)
            return -21;
        r->Length = roadLegacyElemLinkLen(&e);
        return 0;
    }
    tRoadLegacyRouteElem* P = roadLegacyRouteElem(r, n - 1);
    const tRoadLink* L1 = P->Link;
    auto atL2 = [&](int j) { return j >= 0 && (L2->End[0].Junc == j || L2->End[1].Junc == j); };
    const int a0 = L1->End[0].Junc, a1 = L1->End[1].Junc;
    // Both links join the same two junctions, so the shared junction does not settle the
    // direction; rev then chooses the end at which the new link is entered.
    const bool parallel = n == 1 && a0 != a1 && atL2(a0) && atL2(a1);
    // A first link that begins and ends at the same junction is left out: both of its ends would
    // fit, so the direction it was added with stands.
    if (n == 1 && !(a0 >= 0 && a0 == a1)) {
        if (parallel) {
            // The first link has to leave at the junction where the new one is entered.
            const int entryJ = L2->End[rev ? 1 : 0].Junc;
            P->Forward = a1 == entryJ ? 1 : 0;
        } else if (atL2(a1)) {
            P->Forward = 1;
        } else if (atL2(a0)) {
            P->Forward = 0;
        }
    }
    // From here the exit of the previous element is fixed; a link with neither end at that
    // junction cannot follow and is refused.
    const int J = exitConn(P).Junc;
    const bool s0 = J >= 0 && L2->End[0].Junc == J, s1 = J >= 0 && L2->End[1].Junc == J;
    if (!s0 && !s1)
        return -21;
    // When both ends of the new link qualify, rev decides; otherwise the end at the shared
    // junction is the entry.
    const int fwd = (s0 && s1) || parallel ? (rev ? 0 : 1) : (s0 ? 1 : 0);
    // Comes before the insertion, because the new element starts at the end of this passage:
    // Head.s plus link part plus passage length.
    roadLegacyRouteBuildPassage(road, P, L2, fwd);
    e.Forward = fwd;
    const double s = P->Head.s + P->Passage.sNext;
    if (roadNodeListInsert(road, &r->Elems, s, &e, -1) < 0)
        return -21;
    r->Length = s + roadLegacyElemLinkLen(&e);
    return 0;
}

// Copies ids and directions out of the route, so that it can be emptied and built up again from
// the copy.
void collectLinks(const tRoadLegacyRoute* r, std::vector<std::pair<int, int>>& out)
{
    out.clear();
    for (int i = 0; i < nLinkElems(r); ++i) {
        const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, i);
        out.emplace_back(e->Link->ObjId, e->Forward);
    }
}

/* ---------------- Automatic path ---------------- */

struct LaneCtx {
    tRoad* road;
    int side;                            /* -1 right-hand, 1 left-hand traffic */
    // Neighbours along the route, null at its ends. prev->Junction lies between prev and elem,
    // elem->Junction between elem and next.
    const tRoadLegacyRouteElem* prev;
    const tRoadLegacyRouteElem* elem;
    const tRoadLegacyRouteElem* next;
    int hint;                            /* lane wanted on the next element; |code| >= 100 none */
};

/* Link side (0 left, 1 right) on which the traffic of the element keeps. */
int trafficSide(int side, int forward)
{
    // In right-hand traffic an element along the link keeps to link side 1, one against it to side
    // 0; left-hand traffic swaps the two.
    const int drivingRight = side == -1 ? 1 : 0;
    return forward ? drivingRight : 1 - drivingRight;
}

bool laneNormal(const tRoadLaneSection* sec, int linkSide, int idx)
{
    // Bounds and null are checked here, so callers may pass any index. A lane counts as a driving
    // lane when its Type is 0.
    return idx >= 0 && idx < sec->nLanes[linkSide] && sec->Lanes[linkSide][idx] != nullptr &&
           sec->Lanes[linkSide][idx]->Type == 0;
}

/* Driving-direction code of lane idx on a link side, for an element along (1) or against it. */
int drivingCode(int linkSide, int idx, int forward)
{
    // Lane idx 0 has code 2 on the left and -2 on the right. Right lane 1 is -3 along the link and
    // 3 for an element driven against it.
    const int linkCode = linkSide == 0 ? idx + 2 : -(idx + 2);
    return forward ? linkCode : -linkCode;
}

/* True when the section has the lane of a driving-direction code and it is a driving lane. */
bool hasNormalLane(const tRoadLaneSection* sec, int code, int forward)
{
    // Codes of magnitude 0 and 1 name no lane in this scheme, and those from 100 on stand for no
    // lane wanted.
    if (code == 0 || std::abs(code) < 2 || std::abs(code) >= 100)
        return false;
    // Undoes the sign of drivingCode before side and index are read back from the code.
    const int linkCode = forward ? code : -code;
    return laneNormal(sec, linkCode > 0 ? 0 : 1, std::abs(code) - 2);
}

/* The target moved in to the hint lane when it lies further out on the same side (the nearest
 * driving lane outward from the hint when the hint lane is none here). */
int limitTo(const tRoadLaneSection* sec, int target, int hint, int forward)
{
    // The hint has a say only if it names a lane on the target's side that lies nearer the middle
    // than the target.
    if (std::abs(hint) < 2 || std::abs(hint) >= 100 || (hint > 0) != (target > 0) ||
        std::abs(hint) >= std::abs(target))
        return target;
    const int sgn = target > 0 ? 1 : -1;
    // With target -4 and hint -2, where -2 is no driving lane but -3 is, the result is -3. If
    // nothing fits short of the target, the target stays.
    for (int a = std::abs(hint); a < std::abs(target); ++a)
        if (hasNormalLane(sec, sgn * a, forward))
            return sgn * a;
    return target;
}

bool branchArm(tRoad* road, const tRoadJunction* j, const tRoadLink* link)
{
    return j != nullptr && link != nullptr &&
           roadJunctionIsBranchArm(road, j->JuncId, link->LinkId) != 0;
}

/* The target lane of a section and the lane to keep (driving-direction codes). */
int chooseLane(const LaneCtx& c, const tRoadLaneSection* sec, bool firstSec, bool lastSec,
               int* current, int* keep)
{
    // On entry current holds the lane the route arrives in, on return the section's target. keep
    // is the lane to begin the element in, so a lane change runs from keep to target. Calls have
    // to follow the route's order, since each one builds on the current left by the one before.
    const int fwd = c.elem->Forward;
    const int ts = trafficSide(c.side, fwd);
    // The target starts as the outermost driving lane on the traffic side.
    int outer = -1;
    for (int i = sec->nLanes[ts] - 1; i >= 0 && outer < 0; --i)
        if (laneNormal(sec, ts, i))
            outer = i;
    int target = outer >= 0 ? drivingCode(ts, outer, fwd) : (c.side == -1 ? 2 : -2);
    *keep = target;
    if (*current != 0 && std::abs(*current) < 100) {
        // The arrival lane is kept if it lies on the target's side and no further out. With target
        // -4, current -3 is kept, while current -5 becomes -4.
        const bool between =
            (*current > 0) == (target > 0) && std::abs(*current) <= std::abs(target);
        *keep = between ? *current : target;
        /* A lane to keep that is no driving lane gives way to the next one outward. */
        const int sgn = *keep > 0 ? 1 : -1;
        const int linkSide = (sgn * (fwd ? 1 : -1)) > 0 ? 0 : 1;
        int idx = std::abs(*keep) - 2;
        // The walk ends at the target at the latest, so it stays within the lanes up to there.
        while (idx < std::abs(target) - 2 && !laneNormal(sec, linkSide, idx))
            ++idx;
        *keep = sgn * (idx + 2);
    }
    // When the route comes from or goes to a branch arm, the arrival lane is not carried over and
    // the element begins in the target lane.
    if (firstSec && c.prev != nullptr && branchArm(c.road, c.prev->Junction, c.prev->Link))
        *keep = target;
    if (lastSec && c.next != nullptr && branchArm(c.road, c.elem->Junction, c.next->Link))
        *keep = target;

    /* Straight-through junctions (kind 10) carry the lanes over: right after one the lane the
     * route came in on is kept, and before one the lane is not moved further out than the lane
     * wanted beyond it. */
    const tRoadLink* link = c.elem->Link;
    // Length of the stretch after a junction in which the arrival lane is held: 250 m on a 1000 m
    // link, 180 m on a 400 m one.
    const double D = std::fmin(0.45 * link->RefLine.Length, 250.0);
    // End of the section measured in driving direction from the start of the whole reference line.
    // On a 400 m link a section from 300 to 400 ends at 400 when driven along it and at 100 when
    // driven against it.
    const double secEnd = fwd ? sec->s0 + sec->Length : link->RefLine.Length - sec->s0;
    const tRoadJunction* pj = c.prev != nullptr ? c.prev->Junction : nullptr;
    // Still reads the arrival lane, as current is overwritten only at the end. The lane must exist
    // as a driving lane in this section, otherwise the outermost one remains the target.
    if (pj != nullptr && pj->Kind == JK_Straight && !branchArm(c.road, pj, c.prev->Link) &&
        !branchArm(c.road, pj, link) && secEnd < D && hasNormalLane(sec, *current, fwd))
        target = *current;
    const tRoadJunction* oj = c.elem->Junction;
    // After coming in from a branch arm, the move towards the hint lane waits until the sections
    // that end within the first stretch D are past.
    if (oj != nullptr && oj->Kind == JK_Straight && c.next != nullptr &&
        !branchArm(c.road, oj, c.next->Link) &&
        (c.prev == nullptr || !branchArm(c.road, pj, c.prev->Link) || secEnd >= D))
        target = limitTo(sec, target, c.hint, fwd);
    *current = target;
    return target;
}

void insertPathNode(tRoad* road, tRoadLegacyRouteElem* e, double x, int drvCode)
{
    tRoadLegacyPathNode n;
    std::memset(&n, 0, sizeof n);
    n.Head.Id = -1;
    // A position that is not negative, so the node counts as entered and outlives withdraw.
    n.GivenS = x;
    // Nodes store codes in the link's own orientation, the form nodeValue hands to the link;
    // driving code -2 is stored as 2 on an element driven against its link.
    n.LaneCode = e->Forward ? drvCode : -drvCode;
    roadNodeListInsert(road, &e->Path, x, &n, -1);
}

/* Code of no lane that an element's lane choice starts from. */
int defaultCode(int side, const tRoadLegacyRouteElem* e)
{
    return (side == 1) == (e->Forward != 0) ? 100 : -100;
}

int nNormalLanes(const tRoadLaneSection* sec, int linkSide)
{
    int n = 0;
    for (int i = 0; i < sec->nLanes[linkSide]; ++i)
        n += laneNormal(sec, linkSide, i) ? 1 : 0;
    return n;
}

/* The element's lane sections in driving direction that reach into its link part. */
void elemSections(const tRoadLegacyRouteElem* e, std::vector<const tRoadLaneSection*>& out)
{
    out.clear();
    const tRoadLink* link = e->Link;
    const double b0 = borderS(link, 0), b1 = borderS(link, 1), len = b1 - b0;
    const tRoadLaneSection* first = e->Forward ? link->FirstLaneSection : link->LastLaneSection;
    for (const tRoadLaneSection* s = first; s != nullptr; s = e->Forward ? s->Next : s->Prev) {
        // Start of the section in element coordinates, negative when it begins before the junction
        // entry. With borders 10 and 110, a section from 60 to 110 starts at 50 along the link and
        // at 0 against it. Sections that do not overlap the link part are left out.
        const double x0 = e->Forward ? s->s0 - b0 : b1 - (s->s0 + s->Length);
        if (x0 < len - Eps && x0 + s->Length > Eps)
            out.push_back(s);
    }
}

// Places path nodes on each link: one per lane section and one near the end. The lane chosen last
// is carried from element to element in current, so the order of the loop matters. The caller has
// emptied the paths and made sure the side is not 0.
void buildAutoPath(tRoad* road, tRoadLegacyRoute* r)
{
    // Nodes are set 1 cm inside a section rather than on its boundary, unless the model flag asks
    // for none.
    const double margin = (road->ModelFlags & ROAD_MF_SEGDEF) != 0 ? 0.0 : 0.01;
    const int n = nLinkElems(r);
    int current = 0;
    std::vector<const tRoadLaneSection*> secs, nextSecs;
    for (int i = 0; i < n; ++i) {
        tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, i);
        const tRoadLink* link = e->Link;
        tRoadLegacyRouteElem* next = i + 1 < n ? roadLegacyRouteElem(r, i + 1) : nullptr;
        /* The lane the next element wants first bounds how far out this one may move. */
        int hint = defaultCode(r->Side, e);
        if (next != nullptr) {
            elemSections(next, nextSecs);
            if (!nextSecs.empty()) {
                const LaneCtx nc = {road, r->Side, e, next,
                                    i + 2 < n ? roadLegacyRouteElem(r, i + 2) : nullptr,
                                    defaultCode(r->Side, next)};
                // The look-ahead works on a copy, so the real current lane does not change. Its
                // own hint is a no-lane code, which keeps it to a single element ahead.
                int cur = current, keep = 0;
                hint = chooseLane(nc, nextSecs[0], true, nextSecs.size() == 1, &cur, &keep);
            }
        }
        const LaneCtx c = {road, r->Side, i > 0 ? roadLegacyRouteElem(r, i - 1) : nullptr, e,
                           next, hint};
        const double b0 = borderS(link, 0), b1 = borderS(link, 1);
        const double len = b1 - b0;
        // No two nodes of an element can lie this far apart, so the limit takes effect only in the
        // halved form used for merges.
        const double maxStep = len + 2 * margin;
        const int ts = trafficSide(r->Side, e->Forward);
        elemSections(e, secs);
        double prevX = -1;
        int target = 0;
        for (size_t k = 0; k < secs.size(); ++k) {
            const tRoadLaneSection* s = secs[k];
            const double x0 = e->Forward ? s->s0 - b0 : b1 - (s->s0 + s->Length);
            int keep = 0;
            if (i == 0 && k == 0) {
                const LaneCtx c0 = {road, r->Side, nullptr, e, next, defaultCode(r->Side, e)};
                chooseLane(c0, s, true, secs.size() == 1, &current, &keep);
            }
            target = chooseLane(c, s, k == 0, k + 1 == secs.size(), &current, &keep);
            double x = x0 <= Eps ? 0.0 : x0 + margin;
            /* Where a driving lane ends, the change into the remaining ones is made in half the
             * length, so it is over well before the lane runs out. */
            const bool merge = k > 0 && nNormalLanes(s, ts) < nNormalLanes(secs[k - 1], ts);
            const double step = merge ? 0.5 * maxStep : maxStep;
            // On a 200 m link with the 1 cm margin half a step is 100.01 m: if a section with
            // fewer lanes begins at 150 m and the last node is at 0, the change is over at 100.01
            // and not at 150.01.
            if (prevX >= 0 && x - prevX > step)
                x = prevX + step;
            // The first node holds the arrival lane and later ones the target, which spreads the
            // lane change over the distance between them.
            insertPathNode(road, e, x, prevX < 0 ? keep : target);
            prevX = x;
        }
        // Ends the element in the target lane. With a single section this is the node that brings
        // about the change from keep to target. It is left out when the last node already lies
        // there.
        if (prevX >= 0 && len - margin > prevX + Eps)
            insertPathNode(road, e, std::fmin(len - margin, prevX + maxStep), target);
    }
}

} // namespace

/* ---------------- Route lookup ---------------- */

tRoadLegacyRoute* roadLegacyRouteGet(tRoad* road, int routeId)
{
    // The common way from an id to a route. It returns null on any mismatch, so the functions that
    // take an id need just this one test.
    if (!legacy(road))
        return nullptr;
    int type = -1;
    void* rec = roadObjGetData(road, routeId, &type);
    if (rec == nullptr || type != OT_Route)
        return nullptr;
    auto* r = static_cast<tRoadLegacyRoute*>(rec);
    /* Only records of the older model's list: the id may name a route of the current model. */
    return atSlot(road, r->Slot) == r ? r : nullptr;
}

/* ---------------- Building ---------------- */

int roadLegacyAddRoute(tRoad* road, int wantedId)
{
    if (road == nullptr)
        return -1;
    tRoadTable<tRoadLegacyRoute>& t = road->OldRoutes;
    int slot = -1;
    // Reuses the first free slot; the table grows only when there is none, from 0 to 2 and then by
    // doubling.
    for (int i = 0; i < t.nSlots && slot < 0; ++i)
        if (t.Slots[i] == nullptr)
            slot = i;
    auto* r = static_cast<tRoadLegacyRoute*>(calloc(1, sizeof(tRoadLegacyRoute)));
    if (r == nullptr)
        return -1;
    if (slot < 0) {
        const int cap = t.nSlots > 0 ? t.nSlots * 2 : 2;
        void* p = roadReallocZero(t.Slots, t.nSlots, cap, static_cast<int>(sizeof(void*)));
        if (p == nullptr) {
            free(r);
            return -1;
        }
        t.Slots = static_cast<tRoadLegacyRoute**>(p);
        slot = t.nSlots;
        t.nSlots = cap;
    }
    // Registered before the slot is filled, so a failure here needs just the record freed; the
    // slot still reads as free.
    const int id = roadObjAdd(road, -1, OT_Route, r, wantedId);
    if (id < 0) {
        free(r);
        return -1;
    }
    // calloc left 0 here, which would mean a loop back to element 0.
    r->LoopElem = -1;
    r->Slot = slot;
    r->ObjId = id;
    r->Elems.Kind = ROAD_NK_LEGACY_ELEM;
    r->Elems.OwnerId = id;
    t.Slots[slot] = r;
    // The first route on a road without any becomes the current one.
    if (++t.n == 1)
        road->CurRoute = id;
    roadUpdMarkObj(road, id);
    return id;
}

// dir other than 0 asks for driving against the link, but appendLink follows it only where the
// junctions leave a choice. Returns 0, -12 for an id that names no link, or -21.
int roadLegacyRouteAddLink(tRoad* road, int routeId, int linkId, int dir)
{
    tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr)
        return -21;
    tRoadLink* link = road->Links.n > 0 ? linkOf(road, linkId) : nullptr;
    if (link == nullptr) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Adding link (object %h) to route (object %h) failed",
                   linkId, routeId);
        return -12;
    }
    const bool was = withdraw(road, r);
    if (appendLink(road, r, link, dir) != 0)
        return -21;
    // A route that was finalized before is finalized again, so its end node, loop and cubics match
    // the added link.
    if (was)
        RoadRouteUpdate(road, routeId);
    return 0;
}

void roadLegacyRouteBuildPassage(tRoad* road, tRoadLegacyRouteElem* p, tRoadLink* next,
                                 int nextForward)
{
    // Every early return below therefore leaves a passage without length, which is a valid state:
    // the next element simply follows directly.
    resetPassage(p);
    const tRoadLinkEnd& ex = exitConn(p);
    const tRoadLinkEnd& en = next->End[nextForward ? 0 : 1];
    if (ex.Junc < 0 || ex.Junc != en.Junc)
        return;
    // Junction and arms are recorded before the geometry, so they hold even for links that meet in
    // one point.
    p->Junction = junctionAt(road, ex.Junc);
    p->ExitArm = ex.Arm;
    p->EntryArm = en.Arm;
    const tRoadLink* L1 = p->Link;
    const double s1 = ex.sJuncEntry[0], s2 = en.sJuncEntry[0];
    // Length of reference line between each junction entry and the link's end at the junction. On
    // a 200 m link left at s = 190 this is 10. If both are zero the links touch and no curve is
    // needed.
    const double c = p->Forward ? L1->RefLine.Length - s1 : s1;
    const double d = nextForward ? s2 : next->RefLine.Length - s2;
    if (std::fabs(c) < Eps && std::fabs(d) < Eps)
        return;
    tRoadLinkPoint q1, q2;
    if (roadLinkEvalPoint(road, L1, s1, 0, &q1) != 0 ||
        roadLinkEvalPoint(road, next, s2, 0, &q2) != 0)
        return;
    // Signs that turn the links' directions into the driving direction.
    const double k1 = p->Forward ? 1 : -1, k2 = nextForward ? 1 : -1;
    double e1[2], e2[2];   /* left, right in driving direction */
    roadLinkGetEdgeT(L1, s1, 0, &e1[0], nullptr);
    roadLinkGetEdgeT(L1, s1, 1, &e1[1], nullptr);
    roadLinkGetEdgeT(next, s2, 0, &e2[0], nullptr);
    roadLinkGetEdgeT(next, s2, 1, &e2[1], nullptr);
    // Against the link, left and right change places and signs: edges 4 and -6 become 6 and -4.
    if (!p->Forward)
        std::swap(e1[0], e1[1]), e1[0] = -e1[0], e1[1] = -e1[1];
    if (!nextForward)
        std::swap(e2[0], e2[1]), e2[0] = -e2[0], e2[1] = -e2[1];
    const double P1[2] = {q1.x, q1.y}, P2[2] = {q2.x, q2.y};
    // The straight distance serves as the length of the passage; the arc length is not computed.
    // Coinciding points give up here, before anything is divided by it.
    const double h = std::hypot(P2[0] - P1[0], P2[1] - P1[1]);
    if (h < Eps)
        return;
    // Tangents as long as the chord, to suit a Hermite parameter running from 0 to 1.
    const double T1[2] = {k1 * q1.Dir[0] * h, k1 * q1.Dir[1] * h};
    const double T2[2] = {k2 * q2.Dir[0] * h, k2 * q2.Dir[1] * h};
    // Curve keeps the form over 0 to 1, which roadLegacyRouteSetPassageTangents reads back later;
    // the piece itself gets the same cubic over 0 to h.
    roadHermiteToPoly2D(P1, P2, T1, T2, p->Curve);
    tRoadRefLinePiece& g = p->Passage;
    g.ds = h;
    g.sNext = g.s + h;
    roadPolyScale(3, h, 1.0, p->Curve, g.x);
    roadPolyScale(3, h, 1.0, p->Curve + 4, g.y);
    double b[4];
    // The borders run at 95 % of the edge distance with zero slope at both ends, while tBound
    // below takes the full edges, the wider of the two ends on each side.
    roadHermiteToPoly(0.95 * e1[0], 0.95 * e2[0], 0, 0, b);
    roadPolyScale(3, h, 1.0, b, p->LeftBorder);
    roadHermiteToPoly(0.95 * e1[1], 0.95 * e2[1], 0, 0, b);
    roadPolyScale(3, h, 1.0, b, p->RightBorder);
    g.tBound[0] = std::fmin(e1[1], e2[1]);
    g.tBound[1] = std::fmax(e1[0], e2[0]);
    // Comes last, once the piece has its final coefficients.
    roadPieceSetNormals(&g);
}

// Finalises a route: finds its loop, closes it with a passage, adds the end node, then completes
// the paths. Can be called again, as withdraw first removes what the last call added.
int roadLegacyRouteUpdate(tRoad* road, int routeId)
{
    tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr)
        return -21;
    withdraw(road, r);
    const int n = r->Elems.Count;
    if (n == 0) {
        // An empty route is not kept: it is deleted, and its id and record are gone when this
        // returns.
        roadLegacyRouteDelete(road, routeId);
        return -21;
    }
    tRoadLegacyRouteElem* E = roadLegacyRouteElem(r, n - 1);
    const int X = exitConn(E).Junc;
    r->LoopElem = -1;
    // Searches from the back, so the loop returns to the latest element entered at the route's
    // final junction. For junction pairs 0 to 1, 1 to 2 and 2 to 1 that is element 1; element 0 is
    // a lead-in driven once.
    for (int k = n - 1; k >= 0 && X >= 0; --k) {
        const tRoadLegacyRouteElem* K = roadLegacyRouteElem(r, k);
        // The last link in the opposite direction would be a turn on the spot, which is not taken
        // as a loop.
        if (K->Link == E->Link && K->Forward != E->Forward)
            continue;
        if (entryConn(K).Junc != X)
            continue;
        r->LoopElem = k;
        const tRoadJunction* j = junctionAt(road, X);
        // At straight and fork junctions the loop is recorded but gets no closing passage, so it
        // adds no length.
        if (j == nullptr || (j->Kind != JK_Straight && j->Kind != JK_Fork))
            roadLegacyRouteBuildPassage(road, E, K->Link, K->Forward);
        else
            resetPassage(E);
        break;
    }
    if (r->LoopElem < 0)
        resetPassage(E);   /* a passage left from an earlier successor leads nowhere now */
    // Includes the closing passage. With a length of 400 and the loop element starting at 120,
    // LoopS is 120 and LoopLength 280.
    r->Length = E->Head.s + E->Passage.sNext;
    if (r->LoopElem >= 0) {
        r->LoopS = roadLegacyRouteElem(r, r->LoopElem)->Head.s;
        r->LoopLength = r->Length - r->LoopS;
    }
    // The end node: no link, no path, placed at the route's full length so that the last link
    // element has a successor to measure its extent to.
    tRoadLegacyRouteElem end;
    std::memset(&end, 0, sizeof end);
    end.Head.Id = -1;
    end.Path.Kind = ROAD_NK_LEGACY_PATH;
    end.Path.OwnerId = -1;
    end.ExitArm = end.EntryArm = -1;
    end.Passage.id = -1;
    if (roadNodeListInsert(road, &r->Elems, r->Length, &end, -1) < 0)
        return -21;
    // Must precede autoNodes and lateralCubics: their element count leaves out the end node only
    // when this flag is set, and they would otherwise take it for a link.
    r->Finalized = 1;
    autoNodes(road, r);
    lateralCubics(r);
    if (tRoadObj* entry = roadObjEntry(road, routeId); entry != nullptr)
        roadUpdMarkDependants(road, entry);
    road->StateFlags |= ROAD_SF_FINISHED_ONCE;
    return 0;
}

int roadLegacyUpdateRoutes(tRoad* road)
{
    if (road == nullptr)
        return -21;
    int rv = 0;
    // One failing route does not stop the others; the result tells that at least one failed. The
    // slot is read afresh each time, as an update can delete an empty route.
    for (int i = 0; i < road->OldRoutes.nSlots; ++i)
        if (const tRoadLegacyRoute* r = atSlot(road, i); r != nullptr)
            if (RoadRouteUpdate(road, r->ObjId) != 0)
                rv = -21;
    return rv;
}

// Adds a path node at s metres from the element's start. laneCode is given in driving direction.
// The route is left withdrawn, so it takes an update before paths and cubics fit the new node.
int roadLegacyRouteSetEntry(tRoad* road, int routeId, int elem, double s, int laneCode,
                            double offset)
{
    tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr)
        return -21;
    withdraw(road, r);
    tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, elem);
    if (e == nullptr || !std::isfinite(s) || !std::isfinite(offset))
        return -21;
    tRoadLegacyPathNode n;
    std::memset(&n, 0, sizeof n);
    n.Head.Id = -1;
    n.GivenS = s;
    n.Offset = offset;
    n.LaneCode = e->Forward ? laneCode : -laneCode;
    return roadNodeListInsert(road, &e->Path, s, &n, -1) < 0 ? -21 : 0;
}

int roadLegacyRouteBuild(tRoad* road, int routeId, int drivingSide)
{
    tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr)
        return -21;
    // Side 0 means no automatic path: the links are added again and the paths stay empty.
    r->Side = (road->ModelFlags & ROAD_MF_CENTER_SIDE) != 0 ? 0 : drivingSide;
    const bool was = withdraw(road, r);
    std::vector<std::pair<int, int>> links;
    // Has to happen before clearElems, which removes the elements along with all their path nodes,
    // entered ones too.
    collectLinks(r, links);
    clearElems(road, r);
    r->Length = 0;
    for (const auto& [id, fwd] : links) {
        if (RoadRouteAddLink(road, routeId, id, fwd ? 0 : 1) != 0) {
            // The route is deleted on failure, so the caller must drop the id.
            RoadRouteDelete(road, routeId);
            return -21;
        }
    }
    if (links.size() == 1)
        roadLegacyRouteElem(r, 0)->Forward = links[0].second;
    if (r->Side != 0)
        buildAutoPath(road, r);
    if (was)
        return RoadRouteUpdate(road, routeId) == 0 ? 0 : -21;
    return 0;
}

int roadLegacyRouteReverse(tRoad* road, int routeId)
{
    tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr)
        return -21;
    const bool was = withdraw(road, r);
    // A single link has no neighbour to agree with, so flipping its direction is enough and its
    // path nodes stay.
    if (r->Elems.Count == 1) {
        tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, 0);
        e->Forward = e->Forward ? 0 : 1;
    } else if (r->Elems.Count > 1) {
        std::vector<std::pair<int, int>> links;
        collectLinks(r, links);
        clearElems(road, r);
        r->Length = 0;
        // Links go back in from last to first. The old Forward flag is passed as dir, so a link
        // driven along s before is now asked for against it.
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            if (RoadRouteAddLink(road, routeId, it->first, it->second) != 0)
                return -21;
    }
    return was ? RoadRouteUpdate(road, routeId) : 0;
}

int roadLegacyRouteResolveLinks(tRoad* road, int routeId)
{
    // Does the same as a reversal, path nodes dropped included.
    return roadLegacyRouteReverse(road, routeId);
}

int roadLegacyRouteSetSide(tRoad* road, int routeId, int side)
{
    tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr || side < -1 || side > 1)
        return -21;
    // Changes only the stored side. The route is left withdrawn and its path as it was; new lanes
    // come from roadLegacyRouteBuild, which sets the side from its own argument.
    withdraw(road, r);
    r->Side = side;
    return 0;
}

int roadLegacyRouteSetMode(tRoad* road, int routeId, int mode)
{
    return roadLegacyRouteSetSide(road, routeId, mode);
}

int roadLegacyRouteSetPassageTangents(tRoad* road, int routeId, int elem, double exitScale,
                                      double entryScale)
{
    tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    tRoadLegacyRouteElem* e = r != nullptr ? roadLegacyRouteElem(r, elem) : nullptr;
    if (e == nullptr || e->Link == nullptr)
        return -21;
    // A scale of zero or less leaves the stored one in force; with none stored, 1 applies.
    if (exitScale > 0)
        e->ExitScale = exitScale;
    if (entryScale > 0)
        e->EntryScale = entryScale;
    tRoadRefLinePiece& g = e->Passage;
    const double h = g.ds;
    // Without a passage the scales are stored and nothing is reshaped, which counts as success.
    if (h < Eps)
        return 0;
    const double sc[2] = {e->ExitScale > 0 ? e->ExitScale : 1.0,
                          e->EntryScale > 0 ? e->EntryScale : 1.0};
    const double* cx = e->Curve;
    const double* cy = e->Curve + 4;
    const double P1[2] = {cx[0], cy[0]};
    // End point and end tangent are the cubic and its derivative at parameter 1.
    const double P2[2] = {cx[0] + cx[1] + cx[2] + cx[3], cy[0] + cy[1] + cy[2] + cy[3]};
    double T[2][2] = {{cx[1], cy[1]},
                      {cx[1] + 2 * cx[2] + 3 * cx[3], cy[1] + 2 * cy[2] + 3 * cy[3]}};
    for (int k = 0; k < 2; ++k) {
        // Sets the tangent to scale times chord instead of multiplying it: with chord 20 and scale
        // 1.5 a tangent of 20 becomes 30, and a second call leaves it at 30.
        double f = sc[k] * h;
        if (sc[k] != 1.0) {
            const double l = std::hypot(T[k][0], T[k][1]);
            if (l >= Eps)
                f /= l;
        } else {
            f = 1.0;   /* scale 1 keeps the present tangent */
        }
        T[k][0] *= f;
        T[k][1] *= f;
    }
    // The ends stay where they are and so does the length h, so the stations of later elements
    // remain valid.
    roadHermiteToPoly2D(P1, P2, T[0], T[1], e->Curve);
    roadPolyScale(3, h, 1.0, e->Curve, g.x);
    roadPolyScale(3, h, 1.0, e->Curve + 4, g.y);
    roadPieceSetNormals(&g);
    return 0;
}

int roadLegacyRouteDelLastLink(tRoad* road, int routeId)
{
    tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr)
        return -21;
    const bool was = withdraw(road, r);
    if (r->Elems.Count > 0) {
        roadNodeListClear(road, &roadLegacyRouteElem(r, r->Elems.Count - 1)->Path);
        roadNodeListDelIdx(road, &r->Elems, r->Elems.Count - 1);
    }
    if (r->Elems.Count > 0) {
        tRoadLegacyRouteElem* last = roadLegacyRouteElem(r, r->Elems.Count - 1);
        // The passage led to the link just removed; without this the route's length would still
        // contain it.
        resetPassage(last);
        r->Length = last->Head.s + roadLegacyElemLinkLen(last);
    } else {
        r->Length = 0;
    }
    // An emptied route is not updated, since the update would delete it; the caller keeps an empty
    // route with its id.
    if (was && r->Elems.Count > 0 && roadLegacyRouteUpdate(road, routeId) != 0)
        return -21;
    return r->Elems.Count;
}

/* ---------------- Deleting ---------------- */

namespace {

// registry is false while the whole road is being torn down; the object registry and the current
// route are then left alone.
void freeRoute(tRoad* road, tRoadLegacyRoute* r, bool registry)
{
    clearElems(road, r);
    /* Only while the id still names this record: a converted route may have taken it over. */
    const tRoadObj* entry = registry ? roadObjEntry(road, r->ObjId) : nullptr;
    if (entry != nullptr && entry->Record == r) {
        roadObjDel(road, r->ObjId);
        if (road->CurRoute == r->ObjId)
            road->CurRoute = -1;
    }
    // The slot is cleared only if it still holds this record, so the count drops once per route.
    if (atSlot(road, r->Slot) == r) {
        road->OldRoutes.Slots[r->Slot] = nullptr;
        --road->OldRoutes.n;
    }
    free(r->Name);
    free(r);
}

} // namespace

void roadLegacyRouteDelete(tRoad* road, int routeId)
{
    if (tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId); r != nullptr)
        freeRoute(road, r, true);
}

void roadLegacyRouteClearElems(tRoad* road, tRoadLegacyRoute* route)
{
    if (road != nullptr && route != nullptr)
        clearElems(road, route);
}

// Deletes the routes that drive on the link or enter through the junction. Arm 8 matches any arm;
// other values are compared with the arm by which the route leaves the junction.
int roadLegacyDeleteRoutesUsing(tRoad* road, tRoadLink* link, tRoadJunction* junction, int arm)
{
    if (!legacy(road) || (link == nullptr && junction == nullptr))
        return 0;
    for (int i = 0; i < road->OldRoutes.nSlots; ++i) {
        const tRoadLegacyRoute* r = atSlot(road, i);
        if (r == nullptr)
            continue;
        bool uses = false;
        for (int k = 0; k < nLinkElems(r) && !uses; ++k) {
            const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, k);
            uses = (link != nullptr && e->Link == link) ||
                   (junction != nullptr && e->Junction == junction &&
                    (arm == 8 || e->EntryArm == arm));
        }
        // Called after the search through the elements is done, because the record may not be used
        // any more. The loop goes by slots, which do not shift.
        if (uses)
            RoadRouteDelete(road, r->ObjId);
    }
    return 0;
}

void roadOldRoutesDeleteAll(tRoad* road)
{
    if (road == nullptr)
        return;
    // Read once before the loop and passed on for every route.
    const bool registry = (road->StateFlags & ROAD_SF_DELETING) == 0;
    for (int i = 0; i < road->OldRoutes.nSlots; ++i)
        if (tRoadLegacyRoute* r = atSlot(road, i); r != nullptr)
            freeRoute(road, r, registry);
    free(road->OldRoutes.Slots);
    // Leaves an empty table behind, so a later call finds no slots and a new route can be added
    // again.
    road->OldRoutes.Slots = nullptr;
    road->OldRoutes.nSlots = road->OldRoutes.n = 0;
}

/* ---------------- Queries ---------------- */

int roadLegacyGetNRoutes(tRoad* road)
{
    return road != nullptr ? road->OldRoutes.n : 0;
}

int roadLegacyGetRouteCount(tRoad* road)
{
    return road != nullptr ? road->OldRoutes.n : -21;
}

// idx is a slot, not a running number: after deletions there can be gaps, answered with -1.
int roadLegacyGetRouteObjId(tRoad* road, int idx)
{
    const tRoadLegacyRoute* r = atSlot(road, idx);
    return r != nullptr ? r->ObjId : -1;
}

int roadLegacyGetRouteIdx(tRoad* road, int routeId)
{
    if (road == nullptr)
        return -110;
    const tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    return r != nullptr ? r->Slot : -7;
}

// The array comes from malloc and belongs to the caller. With out null the call just counts. A
// road without a table gives -21, one with a table but no routes 0.
int roadLegacyGetRouteObjIds(tRoad* road, int** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (road == nullptr)
        return -110;
    if (road->OldRoutes.nSlots <= 0 || road->OldRoutes.Slots == nullptr)
        return -21;
    std::vector<int> ids;
    for (int i = 0; i < road->OldRoutes.nSlots; ++i)
        if (const tRoadLegacyRoute* r = atSlot(road, i); r != nullptr)
            ids.push_back(r->ObjId);
    if (ids.empty() || out == nullptr)
        return static_cast<int>(ids.size());
    *out = static_cast<int*>(malloc(ids.size() * sizeof(int)));
    if (*out == nullptr)
        return -1;
    std::memcpy(*out, ids.data(), ids.size() * sizeof(int));
    return static_cast<int>(ids.size());
}

int roadLegacyGetRouteIdxByName(tRoad* road, const char* name)
{
    if (road == nullptr || name == nullptr)
        return -1;
    // Of several routes with the same name the one in the lowest slot is found; unnamed routes are
    // passed over.
    for (int i = 0; i < road->OldRoutes.nSlots; ++i)
        if (const tRoadLegacyRoute* r = atSlot(road, i);
            r != nullptr && r->Name != nullptr && std::strcmp(r->Name, name) == 0)
            return i;
    return -1;
}

int roadLegacyGetRouteObjIdByName(tRoad* road, const char* name)
{
    return roadLegacyGetRouteObjId(road, roadLegacyGetRouteIdxByName(road, name));
}

// The string belongs to the route and lasts until the name is set again or the route is deleted.
// Null means either no route or no name.
const char* roadLegacyGetRouteNameByIdx(tRoad* road, int idx)
{
    const tRoadLegacyRoute* r = legacy(road) ? atSlot(road, idx) : nullptr;
    return r != nullptr ? r->Name : nullptr;
}

const char* roadLegacyRouteGetName(tRoad* road, int routeId)
{
    const tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    return r != nullptr ? r->Name : nullptr;
}

int roadLegacyRouteSetName(tRoad* road, int routeId, const char* name)
{
    tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr || name == nullptr)
        return -1;
    // Copied before the old name is freed, so a failed copy leaves the name unchanged and the
    // route's own name may be passed in.
    char* copy = strdup(name);
    if (copy == nullptr)
        return -1;
    free(r->Name);
    r->Name = copy;
    return 0;
}

int roadLegacyRouteSetNameByIdx(tRoad* road, int idx, const char* name)
{
    return roadLegacyRouteSetName(road, roadLegacyGetRouteObjId(road, idx), name);
}

double roadLegacyRouteGetLength(tRoad* road, int routeId)
{
    const tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    return r != nullptr ? r->Length : -21.0;
}

double roadLegacyRouteGetLengthByIdx(tRoad* road, int idx)
{
    return roadLegacyRouteGetLength(road, roadLegacyGetRouteObjId(road, idx));
}

// Answers only for a finalized route, where the end node is taken off the count. Three links make
// four nodes, which gives 3 here and 2 junctions in the next query.
int roadLegacyRouteGetNLinksById(tRoad* road, int routeId)
{
    const tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    return r != nullptr && r->Finalized ? nNodes(r) - 1 : -21;
}

int roadLegacyRouteGetNJunctionsById(tRoad* road, int routeId)
{
    const tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    return r != nullptr && r->Finalized ? nNodes(r) - 2 : -21;
}

int roadLegacyRouteGetNLinks(tRoad* road, int idx)
{
    return roadLegacyRouteGetNLinksById(road, roadLegacyGetRouteObjId(road, idx));
}

int roadLegacyRouteGetNJunctions(tRoad* road, int idx)
{
    return roadLegacyRouteGetNJunctionsById(road, roadLegacyGetRouteObjId(road, idx));
}

// Returns 1 with a loop and 0 without one, leaving the outputs untouched in that case.
int roadLegacyRouteGetLoop(tRoad* road, int routeId, double* loopS, double* loopLength)
{
    const tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    if (r == nullptr)
        return -21;
    if (r->LoopElem < 0)
        return 0;
    if (loopS != nullptr)
        *loopS = r->LoopS;
    if (loopLength != nullptr)
        *loopLength = r->LoopLength;
    return 1;
}

// One record per link in driving order, in an array the caller has to free. Works on routes that
// are not finalized too.
int roadLegacyRouteGetLinkList(tRoad* road, int idx, tRoadRouteLinkInfo** out)
{
    if (out != nullptr)
        *out = nullptr;
    if (road == nullptr)
        return -110;
    const tRoadLegacyRoute* r = legacy(road) ? atSlot(road, idx) : nullptr;
    if (r == nullptr || out == nullptr)
        return -21;
    const int n = nLinkElems(r);
    if (n <= 0)
        return 0;
    auto* a = static_cast<tRoadRouteLinkInfo*>(
        calloc(static_cast<size_t>(n), sizeof(tRoadRouteLinkInfo)));
    if (a == nullptr)
        return -21;
    for (int i = 0; i < n; ++i) {
        const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, i);
        tRoadRouteLinkInfo& o = a[i];
        o.Along = e->Forward;
        o.s0 = e->Head.s;
        // End of the link part, not of the element: a passage shows as a gap between this value
        // and the next record's s0.
        o.s1 = e->Head.s + roadLegacyElemLinkLen(e);
        o.LinkId = e->Link->LinkId;
        o.LinkObjId = e->Link->ObjId;
        o.Junc[0] = e->Link->End[0].Junc;
        o.Junc[1] = e->Link->End[1].Junc;
        o.Arm[0] = e->Link->End[0].Arm;
        o.Arm[1] = e->Link->End[1].Arm;
        o.SpeedType = e->Link->SpeedType;
        o.RefLineLength = e->Link->RefLine.Length;
    }
    *out = a;
    return n;
}

int roadLegacyRouteGetJunctionList(tRoad* road, int idx, tRoadRouteJuncInfo** out)
{
    if (out != nullptr)
        *out = nullptr;
    const tRoadLegacyRoute* r = legacy(road) ? atSlot(road, idx) : nullptr;
    if (r == nullptr || out == nullptr)
        return -1;
    const int n = nLinkElems(r);
    std::vector<tRoadRouteJuncInfo> list;
    for (int i = 0; i < n; ++i) {
        const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, i);
        const tRoadJunction* j = e->Junction;
        // Elements without a junction give no record, so the list can be shorter than the list of
        // links. The last element adds one when a loop is closed by a passage.
        if (j == nullptr)
            continue;
        tRoadRouteJuncInfo o;
        std::memset(&o, 0, sizeof o);
        o.JuncId = j->JuncId;
        o.JuncObjId = j->ObjId;
        int k = 0;
        roadJunctionForEachArm(j, [&](tRoadJunctionArm* arm) {
            // Arms beyond the size of the record are left out, and nArms tells how many were
            // stored.
            if (k < ROAD_ROUTE_JUNC_MAX_ARMS) {
                o.ArmLinkId[k] = arm->LinkId;
                o.ArmAngle[k] = arm->Angle;
                ++k;
            }
        });
        o.nArms = k;
        o.EntryArm = e->ExitArm;    /* where the route comes into the junction */
        o.ExitArm = e->EntryArm;
        o.EntryLinkId = e->Link->LinkId;
        const tRoadLegacyRouteElem* nx = i + 1 < n ? roadLegacyRouteElem(r, i + 1) : nullptr;
        // The last junction of a loop has no following element, so its exit link is reported as
        // -1.
        o.ExitLinkId = nx != nullptr ? nx->Link->LinkId : -1;
        list.push_back(o);
    }
    if (list.empty())
        return 0;
    *out = static_cast<tRoadRouteJuncInfo*>(malloc(list.size() * sizeof(tRoadRouteJuncInfo)));
    if (*out == nullptr)
        return -1;
    std::memcpy(*out, list.data(), list.size() * sizeof(tRoadRouteJuncInfo));
    return static_cast<int>(list.size());
}

// Lists the links that could be appended next, as object ids in an array the caller frees. Failure
// and an empty result both give 0 with out set to null.
int roadLegacyRouteGetNextLinks(tRoad* road, int routeId, int** out)
{
    if (out != nullptr)
        *out = nullptr;
    const tRoadLegacyRoute* r = roadLegacyRouteGet(road, routeId);
    const int n = r != nullptr ? nLinkElems(r) : 0;
    if (n <= 0 || out == nullptr)
        return 0;
    const tRoadLegacyRouteElem* last = roadLegacyRouteElem(r, n - 1);
    const tRoadLink* L = last->Link;
    std::vector<int> ids;
    // A link that returns to its own junction can follow itself; armsOf leaves it out, so it is
    // entered here.
    if (L->End[0].Junc >= 0 && L->End[0].Junc == L->End[1].Junc)
        ids.push_back(L->ObjId);
    auto armsOf = [&](int juncNo, int ownArm) {
        const tRoadJunction* j = junctionAt(road, juncNo);
        if (j == nullptr)
            return;
        roadJunctionForEachArm(j, [&](tRoadJunctionArm* arm) {
            if (arm->ArmIdx != ownArm && arm->LinkObjId >= 0 && arm->LinkObjId != L->ObjId)
                ids.push_back(arm->LinkObjId);
        });
    };
    // With one link the direction is still open, as appendLink may turn it round, so the arms at
    // both ends are offered. The second end is skipped when it lies at the same junction, which
    // would list the arms twice.
    if (n == 1) {
        armsOf(L->End[0].Junc, L->End[0].Arm);
        if (L->End[1].Junc != L->End[0].Junc)
            armsOf(L->End[1].Junc, L->End[1].Arm);
    } else {
        armsOf(exitConn(last).Junc, exitConn(last).Arm);
    }
    if (ids.empty())
        return 0;
    *out = static_cast<int*>(malloc(ids.size() * sizeof(int)));
    if (*out == nullptr)
        return 0;
    std::memcpy(*out, ids.data(), ids.size() * sizeof(int));
    return static_cast<int>(ids.size());
}
