/*
 * Connecting a link end to a junction arm: the checks on both sides, bringing the end to the
 * junction (moved onto the junction point with a connection segment filling the gap, or, at
 * junctions of kind 10 and 20, accepted where it lies on the arm's orthogonal straight), the
 * records on both sides, the elevation at the end, and keeping the link's content in place
 * when a segment grows the link at one end.
 *
 * Invariant kept by every path here: an arm holds at most one link end, a link end names at
 * most one arm, and the two name each other. A refused connect leaves link and arm as they
 * were; a connect refused for its elevation (-92) leaves the connection made, on both sides.
 *
 * Threads: runs while a road is built or edited (test-run start thread) only.
 */
#include "road/geometry/roadLinkConnect.h"

#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadZProfile.h"
#include "road/core/RoadSpline.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstring>

namespace {

// Tolerance for lengths, offsets and elevations that are compared for equality.
constexpr double Eps = 1e-9;
// Cosine of 5 degrees. Compared with the dot product of two unit directions, where a smaller
// product means a wider angle between them.
constexpr double CosFiveDeg = 0.9961946970917456;
// This is 0.015 squared, because it is compared with a squared distance and no root is taken: a
// gap of 0.01 gives 0.0001 and is snapped, a gap of 0.02 gives 0.0004 and gets a segment.
constexpr double SnapDist2 = 0.000225;   /* 0.015 m: an end this close is moved, not joined */

// The masked bits must equal ROAD_SF_EDIT exactly, so another bit of the mask set beside it makes
// this false.
bool editMode(const tRoad* road) { return (road->StateFlags & 0x50003u) == ROAD_SF_EDIT; }

// At these kinds a link end may stay beside the junction point and carries a lateral offset
// instead of being moved.
bool keepsEnds(int kind) { return kind == JK_Straight || kind == JK_Fork; }

// Gives null for a missing junction, a missing arm table, an index out of range and an empty slot
// alike, so callers need a single null check.
tRoadJunctionArm* armAt(const tRoadJunction* j, int armIdx)
{
    if (j == nullptr || j->Arms == nullptr || armIdx < 0 || armIdx >= j->nArmSlots)
        return nullptr;
    return j->Arms[armIdx];
}

// Stores the arm both by index (Junc, Arm), used to look it up again, and by object id, used for
// update marks. Call it together with writeArm, or only one side names the other.
void writeEnd(tRoadLinkEnd& end, const tRoadJunction* j, const tRoadJunctionArm* arm)
{
    end.Junc = j->JuncId;
    end.JuncObjId = j->ObjId;
    end.Arm = arm->ArmIdx;
    end.ArmObjId = arm->ObjId;
}

// A LinkId of 0 or more is what marks the arm as taken in the checks below.
void writeArm(tRoadJunctionArm* arm, const tRoadLink* link)
{
    arm->LinkId = link->LinkId;
    arm->LinkObjId = link->ObjId;
}

/* Everything of a link end that a connect may change, to undo a refused one. */
struct tEndSave {
    // Pos and Dir in the record are pointers, so this copy does not keep the coordinates behind
    // them; the two arrays below do.
    tRoadLinkEnd End;
    double Pos[3];
    double Dir[2];

    explicit tEndSave(const tRoadLinkEnd& e) : End(e)
    {
        std::memcpy(Pos, e.Pos, sizeof Pos);
        std::memcpy(Dir, e.Dir, sizeof Dir);
    }
    void restore(tRoadLinkEnd& e) const
    {
        // The pointers are fetched before the record is overwritten, and the coordinates are
        // written last so that the assignment cannot replace them.
        double* pos = e.Pos;
        double* dir = e.Dir;
        e = End;
        std::memcpy(pos, Pos, sizeof Pos);
        std::memcpy(dir, Dir, sizeof Dir);
    }
};

/* Given 1D nodes referenced to the end move by len along the link. */
bool shiftNodes(tRoadNodeList& nodes, int node, double len)
{
    bool any = false;
    for (int i = 0; i < nodes.Count; ++i) {
        auto* n = static_cast<tRoadNode1D*>(roadNodeListGet(&nodes, i));
        // Nodes referenced to another object or to the other link end are left alone.
        if (n == nullptr || n->RefObj != -1 || n->sRefKind != node)
            continue;
        // Offset and list position move by the same amount. With a segment of length 5 put in
        // front, a start node at offset 2 goes to 7, which is the same spot on the ground as
        // before.
        n->sOffset += len;
        n->Head.s += len;
        any = true;
    }
    return any;
}

void shiftOwnedNodes(tRoad* road, tRoadNodeList& nodes, int node, double len, int ownerId)
{
    // Only some nodes of a list may move, so they can pass others that stayed; the list is sorted
    // again before the owner is marked for update. An untouched list causes no update.
    if (shiftNodes(nodes, node, len)) {
        roadNodeListResort(road, &nodes);
        roadUpdMarkObj(road, ownerId);
    }
}

/* The link's elevation at an end: the profile's value there, else the end record's. */
double linkEndZ(const tRoadLink* link, int node)
{
    const tRoadZProfile* elev = link->ZProfile[ROAD_ZP_ELEV];
    if (elev != nullptr && elev->Pieces.Count > 0) {
        const int i = node == 0 ? 0 : elev->Pieces.Count - 1;
        return static_cast<const tRoadNode1D*>(roadNodeListGet(&elev->Pieces, i))->a;
    }
    return link->End[node].z;
}

} // namespace

/* ---------------- Orthogonal test ---------------- */

int roadLinkEndOnArmOrtho(tRoad* road, double jx, double jy, double armAngleDeg, tRoadLink* link,
                          tRoadLinkEnd* end, int node)
{
    if (link == nullptr || end == nullptr || end->Pos == nullptr || end->Dir == nullptr)
        return -1;
    const double th = armAngleDeg * M_PI / 180;
    double a[2] = {std::cos(th), std::sin(th)};
    // The link leaves the junction at node 0 and arrives at node 1, so the expected direction is
    // reversed there. An arm at 0 degrees expects (1, 0) at node 0 and (-1, 0) at node 1.
    if (node == 1) {
        a[0] = -a[0];
        a[1] = -a[1];
    }
    const double* d = end->Dir;
    // Rejects a heading more than 5 degrees off, including the opposite one, whose product is
    // negative.
    if (d[0] * a[0] + d[1] * a[1] < CosFiveDeg)
        return -1;
    // The first line runs through the link end along its heading, the second through the junction
    // point across the arm. With the junction at (0, 0), an arm at 0 degrees and a node 0 end at
    // (0.01, 2) heading (1, 0), they meet at (0, 2): t1 is -0.01, t2 is 2, and the end gets the
    // offset -2.
    const double n[2] = {-a[1], a[0]};
    const double x1[2] = {end->Pos[0], d[0]}, y1[2] = {end->Pos[1], d[1]};
    const double x2[2] = {jx, n[0]}, y2[2] = {jy, n[1]};
    double X[2], t1 = 0, t2 = 0;
    if (roadIntersectLines(x1, y1, x2, y2, X, &t1, &t2) != 0)
        return -1;
    // t1 is how far the end lies before or behind the orthogonal straight. A distance of 0.015
    // itself is refused too, within the tolerance; 0.0149 passes.
    if (std::fabs(std::fabs(t1) - 0.015) <= Eps || std::fabs(t1) > 0.015000000999999999)
        return -1;
    // A sideways distance this small counts as lying on the junction point, so the end gets no
    // offset at all.
    if (std::fabs(t2) < 0.014999999)
        t2 = 0;
    /* t2 runs along the left normal of the arm direction; the end offset is taken along the
     * right normal of the end direction when the update places the end, so it is -t2 there
     * for either node, and the end stays where it lies. */
    end->LatOffset = t2 == 0 ? 0 : -t2;
    // Must follow the new LatOffset. All refusals return before that write, so a failed test
    // leaves the link unchanged.
    roadLinkBuildEndOffsets(road, link);
    return 0;
}

// Runs the orthogonal test again for ends that are already connected, to refresh their lateral
// offset from the present position of junction and arm.
void roadLinkCheckArmOrtho(tRoad* road, tRoadLink* link)
{
    if (road == nullptr || link == nullptr)
        return;
    for (int node = 0; node < 2; ++node) {
        tRoadLinkEnd& end = link->End[node];
        if (end.ArmObjId == -1 || end.JuncObjId == -1)
            continue;
        const tRoadJunction* j = roadJunctionGet(road, end.Junc);
        const tRoadJunctionArm* arm = armAt(j, end.Arm);
        if (arm == nullptr || !keepsEnds(j->Kind))
            continue;
        // The result is not used: an end that fails the test keeps its connection and its former
        // offset.
        roadLinkEndOnArmOrtho(road, j->x, j->y, arm->Angle, link, &end, node);
    }
}

/* ---------------- Connection segment ---------------- */

int roadRefLineAddConnectSeg(tRoad* road, int refLineId, int beforeSegId, const double target[2],
                             const double dir[2])
{
    int type = -1;
    auto* rl = static_cast<tRoadRefLine*>(roadObjGetData(road, refLineId, &type));
    if (rl == nullptr || type != OT_RefLine)
        return -1;
    // Cleared first, so entries not set here are 0. P[0] and P[1] hold the heading.
    tRoadSegmentParam p = {};
    p.Kind = ST_PointList;
    p.P[0] = dir[0];
    p.P[1] = dir[1];
    p.P[2] = 1;
    p.P[4] = 5;
    // Declared outside the branch because p.Points refers to it until RoadAddSegment returns.
    double pt[3] = {target[0], target[1], -1};
    const bool edit = editMode(road);
    if (!edit) {
        p.nPoints = 1;
        p.Points = pt;
    }
    const int id = RoadAddSegment(road, refLineId, &p, beforeSegId, -1, -1);
    if (id < 0)
        return -1;
    // In edit mode the segment is created without points and the target becomes a node of its own.
    // If that node cannot be added, the segment is deleted again, so the reference line keeps no
    // segment without a target.
    if (edit) {
        const tRoadNode2DParam node = {-1, target[0], target[1]};
        if (roadAddNode2DAuto(road, id, &node) < 0) {
            roadSegDelete(road, id);
            return -1;
        }
    }
    /* Set only now: the mark makes deleting the segment disconnect the link end. */
    static_cast<tRoadSegment*>(roadObjEntry(road, id)->Record)->P[7] = 1;
    // A link's reference line is updated only up to the first phase here; roadLinkConnectArm goes
    // on to PHASE_10 once both connection records are written.
    RoadBuilderUpdate(road, rl->Link != nullptr ? PHASE_1 : PHASE_6);
    return id;
}

/* ---------------- Keeping the content in place ---------------- */

void roadLinkShiftForNewSeg(tRoad* road, int linkObjId, int node, double len)
{
    // A segment without length moves nothing, and an id that is not a link is ignored.
    if (std::fabs(len) < Eps || RoadGetObjectType(road, linkObjId) != OT_Link)
        return;
    auto* link = static_cast<tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
    tRoadLaneSection* endLs = node == 0 ? link->FirstLaneSection : link->LastLaneSection;
    // Growth at the start moves the later sections but not the first, which still begins at the
    // link start and so covers the new segment: starts 0 and 50 become 0 and 55 for a length of 5.
    // Growth at the end changes no section start.
    if (node == 0 && link->FirstLaneSection != nullptr) {
        for (tRoadLaneSection* ls = link->FirstLaneSection->Next; ls != nullptr; ls = ls->Next)
            ls->s0 += len;
    }
    if (endLs != nullptr) {
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < endLs->nLanes[side]; ++i) {
                if (tRoadLane* lane = endLs->Lanes[side][i])
                    shiftOwnedNodes(road, lane->WidthNodes, node, len, lane->ObjId);
            }
        }
        if (tRoadLateralOffset* off = endLs->LatOffset) {
            /* The offset still starts at the link end with its old value. */
            const tRoadNode1D* atZero = nullptr;
            // Copied by value before the shift, which alters the node and may reorder the list.
            // Afterwards atZero serves only as a flag that such a node was found.
            tRoadNode1D first = {};
            for (int i = 0; i < off->Nodes.Count; ++i) {
                const auto* n = static_cast<const tRoadNode1D*>(roadNodeListGet(&off->Nodes, i));
                if (n->RefObj == -1 && n->sRefKind == node && std::fabs(n->sOffset) < Eps) {
                    first = *n;
                    atZero = n;
                    break;
                }
            }
            shiftOwnedNodes(road, off->Nodes, node, len, off->ObjId);
            // The old node has moved on with the content, so a copy of it is put back at offset 0.
            // A value of 1.5 at the start, with a segment of length 5, ends up at both 0 and 5,
            // and the new stretch has the offset too.
            if (atZero != nullptr) {
                const bool poly = first.Interp == NI_Poly;
                const tRoadNode1DParam p = {0, first.Value, first.Slope, poly ? 0.0 : -999.0,
                                            poly ? 0.0 : -999.0, first.sRefKind, first.Interp};
                roadAddNode1DAuto(road, off->ObjId, &p);
            }
        }
    }
    roadUpdMarkObj(road, link->ObjId);
    // Entries may be null, and a profile with a negative object id is shifted and sorted but not
    // marked.
    for (tRoadZProfile* profile : link->ZProfile) {
        if (profile != nullptr && shiftNodes(profile->Nodes, node, len)) {
            roadNodeListResort(road, &profile->Nodes);
            if (profile->ObjId >= 0)
                roadUpdMarkObj(road, profile->ObjId);
        }
    }
    // This is the offset of the link itself, apart from the one of the lane section handled above.
    if (tRoadLateralOffset* off = link->LatOffset)
        shiftOwnedNodes(road, off->Nodes, node, len, off->ObjId);
    roadLinkShiftObjsForEnd(road, link, node, len);
}

/* ---------------- Connecting ---------------- */

int roadLinkConnectArm(tRoad* road, tRoadLink* link, int node, tRoadJunction* j, int armIdx)
{
    // Logs the reason and gives -1. It is used only before anything is written, so those refusals
    // need no undo.
    auto refuse = [road](const char* format, auto... args) {
        roadMsgAdd(road, -100, ROAD_MSG_ERR, format, args...);
        return -1;
    };
    if (link == nullptr || j == nullptr)
        return refuse("Road connect - received NULL pointer");
    tRoadJunctionArm* arm = armAt(j, armIdx);
    if (arm == nullptr)
        return refuse("Road connect - invalid arm id %d for junction %d (object %h)", armIdx,
                      j->JuncId, j->ObjId);
    if (arm->LinkId >= 0)
        return refuse("Road connect - arm %d of junction %d (object %h) is already connected",
                      armIdx, j->JuncId, j->ObjId);
    // Checked before node is used as an index into End.
    if (node != 0 && node != 1)
        return refuse("Road connect - invalid link node id '%d'", node);
    tRoadLinkEnd& end = link->End[node];
    if (end.Junc >= 0)
        return refuse("Road connect - link node %d already connected to junction %d", node,
                      end.Junc);
    tRoadRefLine& rl = link->RefLine;

    // If the orthogonal test fails, control falls through and the end is moved onto the junction
    // point like at other kinds. The function connect below does not allow that and refuses
    // instead.
    if (keepsEnds(j->Kind) &&
        roadLinkEndOnArmOrtho(road, j->x, j->y, arm->Angle, link, &end, node) == 0) {
        writeEnd(end, j, arm);
        writeArm(arm, link);
        roadUpdMarkObj(road, arm->ObjId);
        roadUpdMarkObj(road, rl.ObjId);
        return 0;
    }

    // Taken before the first write. Besides undoing a refusal, it supplies the old start position
    // and heading to the segment at node 0.
    const tEndSave saved(end);
    // The gap has to be measured now, since Pos is set to the junction point further down.
    const double dx = end.Pos[0] - j->x, dy = end.Pos[1] - j->y;
    const double q2 = dx * dx + dy * dy;
    const double th = arm->Angle * M_PI / 180;
    const int firstSegId = rl.FirstSeg != nullptr ? rl.FirstSeg->ObjId : -1;
    if (node == 1) {
        // At node 1 the link runs into the junction, against the arm. The choice keeps the angle
        // within a full turn: 30 becomes 210, 270 becomes 90.
        const double back = arm->Angle < 180 ? arm->Angle + 180 : arm->Angle - 180;
        end.Dir[0] = std::cos(back * M_PI / 180);
        end.Dir[1] = std::sin(back * M_PI / 180);
    } else {
        end.Dir[0] = std::cos(th);
        end.Dir[1] = std::sin(th);
    }
    end.Pos[0] = j->x;
    end.Pos[1] = j->y;
    end.Pos[2] = j->z;
    writeEnd(end, j, arm);
    end.ConState = 1;

    int newSeg = -1;
    if (q2 > SnapDist2) {
        // At node 1 the segment leads from the old end to the junction point: an end at (90, 0)
        // and a junction at (100, 0) give the target (100, 0). At node 0 it goes before the first
        // segment and leads from the junction to the old start, reaching it with the old heading
        // so that the link continues without a kink.
        const double target[2] = {node == 1 ? j->x : saved.Pos[0],
                                  node == 1 ? j->y : saved.Pos[1]};
        const double* dir = node == 1 ? end.Dir : saved.Dir;
        newSeg = roadRefLineAddConnectSeg(road, rl.ObjId, node == 1 ? -1 : firstSegId, target,
                                          dir);
        if (newSeg < 0) {
            /* Nothing of a refused connect stays behind. */
            saved.restore(end);
            // The arm has not been written yet, so restoring the link end is enough.
            roadUpdMarkObj(road, rl.ObjId);
            return -1;
        }
    }

    writeArm(arm, link);
    roadUpdRebuildJunction(road, j->ObjId);
    roadUpdMarkObj(road, j->ObjId);
    roadUpdMarkObj(road, rl.ObjId);
    // The end was close enough to be moved without a segment. The link did not grow, so its
    // content needs no shift; the result is the id of the segment at that end, or 0 if there is
    // none.
    if (newSeg < 0) {
        if (editMode(road))
            roadLinkAutoConPaths(road, link, node, 1);
        const tRoadSegment* seg = node == 0 ? rl.FirstSeg : rl.LastSeg;
        return seg != nullptr ? seg->ObjId : 0;
    }
    // Brings the new segment up to date before its length is read for the shift.
    RoadBuilderUpdate(road, PHASE_10);
    roadLinkShiftForNewSeg(road, link->ObjId, node, RoadGetSegmentLength(road, newSeg));
    roadUpdMarkObj(road, rl.ObjId);
    // The link has changed in length, so the junction at its other end, if there is one, is marked
    // as well.
    for (const tRoadLinkEnd& e : link->End) {
        if (e.JuncObjId >= 0)
            roadUpdMarkObj(road, e.JuncObjId);
    }
    if (editMode(road))
        roadLinkAutoConPaths(road, link, node, 1);
    return newSeg;
}

namespace {

int connect(tRoad* road, tRoadJunctionArm* arm, tRoadLink* link, int node, int options)
{
    const tRoadObj* armEntry = roadObjEntry(road, arm->ObjId);
    // The junction is taken from the arm's parent in the object tree, so arm and junction cannot
    // disagree.
    auto* j = static_cast<tRoadJunction*>(armEntry->Parent->Record);
    if (keepsEnds(j->Kind)) {
        // Here any node other than 0 is taken as 1.
        const tRoadLinkEnd& end = link->End[node == 0 ? 0 : 1];
        const int n = node == 0 ? 0 : 1;
        if (end.Junc >= 0) {
            // Connecting to the same arm again succeeds and changes nothing.
            if (end.ArmObjId == arm->ObjId)
                return 0;
            roadMsgAdd(road, -90, ROAD_MSG_ERR,
                       "Connect link %h to junction arm %h - failed: link node%d is already "
                       "connected to junction arm %d of junction %d",
                       link->ObjId, arm->ObjId, n, end.ArmObjId, end.JuncObjId);
            return -90;
        }
        /* An arm holds one link end: a second one is refused as at the other kinds. */
        if (arm->LinkId >= 0) {
            roadMsgAdd(road, -100, ROAD_MSG_ERR,
                       "Road connect - arm %d of junction %d (object %h) is already connected",
                       arm->ArmIdx, j->JuncId, j->ObjId);
            return -100;
        }
        tRoadLinkEnd& e = link->End[n];
        // Unlike roadLinkConnectArm, this path never moves the end: it must already lie on the
        // orthogonal straight.
        if (roadLinkEndOnArmOrtho(road, j->x, j->y, arm->Angle, link, &e, n) != 0) {
            roadMsgAdd(road, -90, ROAD_MSG_ERR,
                       "Connect link %h to junction arm %h failed - link point not on straight "
                       "orthogonal to junction arm angle",
                       link->ObjId, arm->ObjId);
            return -90;
        }
        writeEnd(e, j, arm);
        writeArm(arm, link);
        roadUpdMarkObj(road, arm->ObjId);
        roadUpdMarkObj(road, link->RefLine.ObjId);
        return 0;
    }

    // Success may be a segment id, so only negative results count as failure. It also refuses a
    // node other than 0 or 1, which makes the use of node as an index below valid.
    if (roadLinkConnectArm(road, link, node, j, arm->ArmIdx) < 0)
        return -1;
    const double zL = linkEndZ(link, node);
    const double zJ = j->z;
    if (std::fabs(zL - zJ) > Eps) {
        // With bit 0 of options set, the link follows the junction: for a link end at 10 and a
        // junction at 12, the profile is adapted by +2 at this end.
        if ((options & 1) != 0) {
            const tRoadZProfile* elev = link->ZProfile[ROAD_ZP_ELEV];
            if (elev != nullptr && elev->Pieces.Count > 0)
                roadZProfileScaleSlope(road, link, zJ - zL, node);
            link->End[node].Pos[2] = zJ;
            // Without that option a difference of up to 1 is accepted as it is: 10 against 10.8
            // connects quietly, 10 against 12 gives -92.
            RoadBuilderUpdate(road, PHASE_3);
        } else if (std::fabs(zJ - zL) > 1) {
            roadMsgAdd(road, -92, ROAD_MSG_ERR,
                       "Connect link %h to junction %h failed - link node%d elevation (%f) does "
                       "not match junction elevation (%f)",
                       link->ObjId, j->ObjId, node, zL, zJ);
            return -92;
        }
    }
    if (editMode(road))
        roadLinkAutoConPaths(road, link, node, 1);
    return 0;
}

} // namespace

// Checks both ids and logs which one is invalid; -7 stands for either. The connecting itself is
// left to roadLinkReconnectArm.
int RoadConnectLinkToJunctionArm(tRoad* road, int armObjId, int linkObjId, int node, int options)
{
    const char* op = "Connect link to junction arm";
    if (roadObjCheck(road, op, armObjId, OT_JunctionArm) != 0) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Connect link to junction arm failed - invalid junction arm object id '%d'",
                   armObjId);
        return -7;
    }
    if (roadObjCheck(road, op, linkObjId, OT_Link) != 0) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Connect link to junction arm failed - invalid link object id '%d'",
                   linkObjId);
        return -7;
    }
    return roadLinkReconnectArm(road, armObjId, linkObjId, node, options);
}

// Same connect for object ids, but an id of the wrong type gives -7 without a message from here.
// The types must be checked before the records are cast.
int roadLinkReconnectArm(tRoad* road, int armObjId, int linkObjId, int node, int options)
{
    if (RoadGetObjectType(road, armObjId) != OT_JunctionArm ||
        RoadGetObjectType(road, linkObjId) != OT_Link)
        return -7;
    auto* arm = static_cast<tRoadJunctionArm*>(roadObjEntry(road, armObjId)->Record);
    auto* link = static_cast<tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
    return connect(road, arm, link, node, options);
}

// Takes the arm by its index in the junction and turns it into the arm's object id. An index
// without an arm gives -13; the link id is checked by the function called last.
int RoadConnectLinkToJunction(tRoad* road, int juncObjId, int armIdx, int linkObjId, int node,
                              int options)
{
    if (roadObjCheck(road, "Connecting link to junction", juncObjId, OT_Junction) != 0)
        return -7;
    const auto* j = static_cast<const tRoadJunction*>(roadObjEntry(road, juncObjId)->Record);
    const tRoadJunctionArm* arm = armAt(j, armIdx);
    if (arm == nullptr)
        return -13;
    return RoadConnectLinkToJunctionArm(road, arm->ObjId, linkObjId, node, options);
}
