/*
 * Joining two road objects: two junction arms by a new link, a link end and an arm by the link
 * connection, two link ends by merging the links into one, and a link with itself by a loop
 * through a new junction of two arms.
 */
#include "road/geometry/roadLinkEdit.h"

#include "road/eval/roadPath.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLinkConnect.h"

#include <cmath>

namespace {

// Tolerance for each axis on its own, used both for coordinates and for direction components; a
// gap of 1e-10 in x and y counts as touching.
constexpr double Eps = 1e-9;
constexpr int ErrConnect = -100;

// Reports the reason and yields -1, so a caller can leave with the message and the error result in
// one statement.
template <typename... A>
int refuse(tRoad* road, const char* format, A... args)
{
    roadMsgAdd(road, ErrConnect, ROAD_MSG_ERR, format, args...);
    return -1;
}

// NULL stands for a missing junction, an index outside the slot table and an empty slot alike, so
// callers need one test.
tRoadJunctionArm* armAt(tRoadJunction* j, int idx)
{
    return j != nullptr && idx >= 0 && idx < j->nArmSlots ? j->Arms[idx] : nullptr;
}

// The masked flags must equal ROAD_SF_EDIT exactly: another bit of the mask set beside it makes
// this false.
bool editing(const tRoad* road)
{
    return (road->StateFlags & 0x50003u) == ROAD_SF_EDIT;
}

// Checks both arms before anything is created, then adds a link between the two junction centres
// and gives it its geometry. The result is the id of the connection segment, not that of the link.
int connectArms(tRoad* road, int ja, int ia, int jb, int ib)
{
    auto* A = static_cast<tRoadJunction*>(roadObjEntry(road, ja)->Record);
    auto* B = static_cast<tRoadJunction*>(roadObjEntry(road, jb)->Record);
    if (A == nullptr || B == nullptr)
        return refuse(road, "Road connect - received NULL pointer");
    tRoadJunctionArm* a = armAt(A, ia);
    if (a == nullptr)
        return refuse(road, "Road connect - invalid arm id '%d' for junction %d (object %h)", ia,
                      A->JuncId, A->ObjId);
    tRoadJunctionArm* b = armAt(B, ib);
    if (b == nullptr)
        return refuse(road, "Road connect - invalid arm id '%d' for junction %d (object %h)", ib,
                      B->JuncId, B->ObjId);
    // An arm carries one link; -1 marks it as free.
    if (a->LinkObjId != -1)
        return refuse(road, "Road connect - arm %d of junction %d (object %h) is already connected",
                      ia, A->JuncId, A->ObjId);
    if (b->LinkObjId != -1)
        return refuse(road, "Road connect - arm %d of junction %d (object %h) is already connected",
                      ib, B->JuncId, B->ObjId);
    tRoadLinkParam p = {};
    p.Node0[0] = A->x;
    p.Node0[1] = A->y;
    p.Node0[2] = A->z;
    p.Node1[0] = B->x;
    p.Node1[1] = B->y;
    p.Node1[2] = B->z;
    p.Junc0 = A->JuncId;
    p.Arm0 = ia;
    p.Junc1 = B->JuncId;
    p.Arm1 = ib;
    p.SpeedType = A->SpeedType;
    const int linkId = RoadAddLink(road, &p);
    if (linkId < 0)
        return -1;
    auto* link = static_cast<tRoadLink*>(roadObjEntry(road, linkId)->Record);
    // The segment runs from the present end of the reference line to B's centre and keeps the end
    // direction the line already has.
    const double target[2] = {B->x, B->y};
    const double dir[2] = {link->RefLine.EndDir[0], link->RefLine.EndDir[1]};
    const int seg = roadRefLineAddConnectSeg(road, link->RefLine.ObjId, -1, target, dir);
    if (seg < 0) {
        // Without its segment the link must not stay behind on the two arms, so it is taken out
        // again.
        RoadDeleteLink(road, linkId);
        return -1;
    }
    roadUpdRebuildJunction(road, ja);
    roadUpdRebuildJunction(road, jb);
    roadUpdMarkObj(road, ja);
    roadUpdMarkObj(road, jb);
    roadUpdMarkObj(road, link->RefLine.ObjId);
    // Paths are connected automatically at both link ends, but not while another state of the mask
    // is active.
    if (editing(road)) {
        roadLinkAutoConPaths(road, link, 0, 0);
        roadLinkAutoConPaths(road, link, 1, 0);
    }
    return seg;
}

bool atJunction(const tRoadLinkEnd& end)
{
    return end.ArmObjId != -1;
}

// Lets the callers work with one layout, P's end against Q's start, whichever nodes were asked
// for.
int reverse(tRoad* road, tRoadLink* link)
{
    if (RoadReverseLink(road, link->ObjId) < 0)
        return refuse(road, "Road connect - failed to reverse link %d (object %h)", link->LinkId,
                      link->ObjId);
    return 0;
}

/* A connection segment closes the gap between P's end and Q's start when they do not touch;
 * touching ends with different directions turn Q (a warning). The segment's id, 0 none, -1. */
int joinGeometry(tRoad* road, tRoadLink* P, const double toPos[2], const double toDir[2],
                 int warnObj)
{
    const tRoadRefLine& rl = P->RefLine;
    // One axis out of tolerance is enough to need a segment; height is not compared.
    if (std::fabs(rl.EndPos[0] - toPos[0]) > Eps || std::fabs(rl.EndPos[1] - toPos[1]) > Eps) {
        const int state = P->End[1].ConState;
        P->End[1].ConState = 0;   /* P's end may move with the segment */
        const int seg = roadRefLineAddConnectSeg(road, rl.ObjId, -1, toPos, toDir);
        // Restored before the result is looked at, so a failed segment leaves the state as it was
        // too.
        P->End[1].ConState = state;
        if (seg < 0)
            return refuse(road, "Road connect - failed to add connect segment to link %d (object %h)",
                          P->LinkId, P->ObjId);
        return seg;
    }
    if (std::fabs(rl.EndDir[0] - toDir[0]) > Eps || std::fabs(rl.EndDir[1] - toDir[1]) > Eps)
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Road connect - link %h will be rotated", warnObj);
    return 0;
}

// Closes a link on itself: a junction is placed at the link's start, and the start and the end
// each get one of two opposite arms. On failure the junction and the closing segment are removed
// again.
int loop(tRoad* road, tRoadLink* link, int seg)
{
    tRoadJunctionParam jp = {};
    jp.x = link->RefLine.StartPos[0];
    jp.y = link->RefLine.StartPos[1];
    jp.z = link->End[0].z;
    const int j = RoadAddJunction(road, &jp);
    // atan2 gives -180 to 180 degrees; the steps below bring this to 0 up to, but not including,
    // 360.
    double h = std::atan2(link->RefLine.StartDir[1], link->RefLine.StartDir[0]) * 180 / M_PI;
    if (h < 0)
        h += 360;
    // A tiny negative angle plus 360 can round to exactly 360, which has to become 0.
    if (h >= 360)
        h -= 360;
    tRoadJunctionArmParam ap = {};
    ap.Angle = h;
    const int a0 = j >= 0 ? RoadAddJunctionArm(road, j, &ap) : -1;
    // The opposite heading, kept in the same range: 30 gives 210 and 270 gives 90.
    ap.Angle = h < 180 ? h + 180 : h - 180;
    const int a1 = j >= 0 ? RoadAddJunctionArm(road, j, &ap) : -1;
    int rc = -1;
    if (a0 >= 0 && a1 >= 0) {
        RoadSetJunctionMainArms(road, j, a0, a1);
        const int c0 = RoadConnectLinkToJunctionArm(road, a0, link->ObjId, 0, 0);
        const int c1 = RoadConnectLinkToJunctionArm(road, a1, link->ObjId, 1, 0);
        rc = c0 == 0 && c1 == 0 ? 0 : -1;
    }
    if (rc == 0)
        return link->ObjId;
    // 0 means the ends touched already and no segment was added, so there is nothing to delete.
    if (seg > 0)
        RoadDeleteSegment(road, seg);
    if (j >= 0)
        RoadDeleteJunction(road, j);
    return -1;
}

// P survives and takes over Q's content; Q is deleted. Node 0 is a link's start and node 1 its
// end. The result is P's object id, also for a loop.
int connectLinks(tRoad* road, int pa, int na, int qb, int nb)
{
    auto* P = static_cast<tRoadLink*>(roadObjEntry(road, pa)->Record);
    auto* Q = static_cast<tRoadLink*>(roadObjEntry(road, qb)->Record);
    if (P == nullptr || Q == nullptr)
        return refuse(road, "Road connect - received NULL pointer");
    if (na != 0 && na != 1)
        return refuse(road, "Road connect - invalid link node id '%d'", na);
    if (nb != 0 && nb != 1)
        return refuse(road, "Road connect - invalid link node id '%d'", nb);

    // Here the link's own start is the target of its end, so both ends have to be free, whichever
    // nodes were named.
    if (P == Q) {
        if (atJunction(P->End[0]) || atJunction(P->End[1]))
            return refuse(road, "Road connect - failed to connect link %d (object %h) with itself",
                          P->LinkId, P->ObjId);
        if (na == 0 && reverse(road, P) != 0)
            return -1;
        RoadBuilderUpdate(road, MAX_PHASES);
        // Copies, because the reference line they come from is itself extended by the join.
        const double to[2] = {P->RefLine.StartPos[0], P->RefLine.StartPos[1]};
        const double dir[2] = {P->RefLine.StartDir[0], P->RefLine.StartDir[1]};
        const int seg = joinGeometry(road, P, to, dir, P->ObjId);
        if (seg < 0)
            return -1;
        RoadBuilderUpdate(road, MAX_PHASES);
        return loop(road, P, seg);
    }

    /* The joint ends must be free: a merge cannot keep a junction in the middle of a link. */
    const tRoadLinkEnd& ea = P->End[na];
    if (atJunction(ea))
        return refuse(road, "Road connect - link node %d already connected to junction %d", na,
                      ea.Junc);
    const tRoadLinkEnd& eb = Q->End[nb];
    if (atJunction(eb))
        return refuse(road, "Road connect - link node %d already connected to junction %d", nb,
                      eb.Junc);
    // After these two steps P's end faces Q's start: nodes 0 and 1 reverse both links, nodes 1 and
    // 0 neither.
    if (na == 0 && reverse(road, P) != 0)
        return -1;
    if (nb == 1 && reverse(road, Q) != 0)
        return -1;
    RoadBuilderUpdate(road, MAX_PHASES);

    // Both lengths are taken before the gap is closed. With P 100 long and a segment of 20, L0
    // stays 100 while joinS below becomes 120.
    const double L0 = P->RefLine.Length, Ls = Q->RefLine.Length;
    const double to[2] = {Q->RefLine.StartPos[0], Q->RefLine.StartPos[1]};
    const double dir[2] = {Q->RefLine.StartDir[0], Q->RefLine.StartDir[1]};
    if (joinGeometry(road, P, to, dir, Q->ObjId) < 0)
        return -1;
    RoadBuilderUpdate(road, MAX_PHASES);
    // Q's far end may sit at a junction. Its place is noted now, since Q is gone when P has to
    // take it over.
    const int qJunc = Q->End[1].ArmObjId != -1 ? Q->End[1].JuncObjId : -1;
    const int qArm = Q->End[1].Arm;
    roadObjSetMark(road, Q->ObjId, P->ObjId);
    /* P's end goes where Q's is: the copied segments lead there. */
    const double joinS = P->RefLine.Length;
    for (int i = 0; i < 3; ++i)
        P->RefLine.EndPos[i] = Q->RefLine.EndPos[i];
    P->RefLine.EndDir[0] = Q->RefLine.EndDir[0];
    P->RefLine.EndDir[1] = Q->RefLine.EndDir[1];
    P->End[1].z = Q->End[1].z;
    if (roadLinkContentTransfer(road, Q->ObjId, P->ObjId, L0, Ls, to, joinS,
                                ROAD_TRANSFER_MERGE) != 0)
        return -1;
    // Q goes first, then P's end is connected to the arm that Q held.
    RoadDeleteLink(road, qb);
    if (qJunc >= 0)
        RoadConnectLinkToJunction(road, qJunc, qArm, P->ObjId, 1, 0);
    roadUpdRebuildLink(road, P->ObjId);
    return P->ObjId;
}

} // namespace

// The meaning of an index follows its object: an arm for a junction, a node for a link. The result
// differs by case too: two junctions give a segment id, two links the id of the surviving link.
int RoadConnect(tRoad* road, int objA, int idxA, int objB, int idxB)
{
    if (roadObjCheck(road, "road connect", objA, -1) != 0 ||
        roadObjCheck(road, "road connect", objB, -1) != 0)
        return -1;
    const int ta = RoadGetObjectType(road, objA), tb = RoadGetObjectType(road, objB);
    if (ta == OT_Junction && tb == OT_Junction)
        return connectArms(road, objA, idxA, objB, idxB);
    // Both mixed cases end in the same call with the link first, so the order of the arguments
    // does not matter here.
    if (ta == OT_Junction && tb == OT_Link) {
        auto* j = static_cast<tRoadJunction*>(roadObjEntry(road, objA)->Record);
        return roadLinkConnectArm(road, static_cast<tRoadLink*>(roadObjEntry(road, objB)->Record),
                                  idxB, j, idxA);
    }
    if (ta == OT_Link && tb == OT_Junction) {
        auto* j = static_cast<tRoadJunction*>(roadObjEntry(road, objB)->Record);
        return roadLinkConnectArm(road, static_cast<tRoadLink*>(roadObjEntry(road, objA)->Record),
                                  idxA, j, idxB);
    }
    if (ta == OT_Link && tb == OT_Link)
        return connectLinks(road, objA, idxA, objB, idxB);
    return refuse(road, "Road connect - invalid object types '%d' and '%d'", ta, tb);
}
