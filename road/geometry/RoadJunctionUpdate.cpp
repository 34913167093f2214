/*
 * Junction arm geometry and the junction update: the edges of each arm at its link end and the
 * gaps between neighbours, the height data that junctions of kinds 10 and 20 copy from the link
 * at main arm 0, the side and main link queries of forks, the junction reference lines between
 * arms, and roadJunctionUpdate, which the scheduler runs in PHASE_4 and which ties it together
 * with the surface patches.
 *
 * Threads: all writes run while a road is built or edited (test-run start thread); the queries
 * only read.
 */
#include "road/core/roadRefConv.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <cmath>

namespace {

// Keeps the geometry and heights stored in a junction in step with its links. roadJunctionUpdate
// classifies first, and the kind then picks the path: JK_Straight and JK_Fork drop their patches,
// while other kinds get edges, then gaps measured between those edges, then patches and reference
// lines. Heights travel separately: they are copied from a link into z, LatSlope, Camber and
// NodeVal, and roadJunctionEndHeight hands them out again for a link end. The height copy and the
// fork queries test the stored Kind, so it has to be set before they run.
constexpr double Eps = 1e-9;

tRoadJunction* junctionOf(tRoad* road, int objId)
{
    const tRoadObj* e = roadObjEntry(road, objId);
    if (e == nullptr || e->Type != OT_Junction)
        return nullptr;
    return static_cast<tRoadJunction*>(e->Record);
}

// The index is not checked. The caller tests Count > 0 first and then passes 0 or Count - 1.
const tRoadNode1D& node(const tRoadNodeList& l, int i)
{
    return *reinterpret_cast<const tRoadNode1D*>(l.Items[i]);
}

/* A fork's link of one of its arms, with the end at the junction; NULL as the queries say. */
tRoadLink* forkLink(tRoad* road, int juncId, const tRoadJunctionArm* arm, int* end)
{
    const tRoadJunction* j = roadJunctionGet(road, juncId);
    if (j == nullptr || j->Kind != JK_Fork || arm == nullptr)
        return nullptr;
    tRoadLink* link = roadJunctionArmLink(road, arm);
    if (link == nullptr)
        return nullptr;
    // End 0 is tried first, so a link with both ends at this junction reports end 0. When NULL is
    // returned, *end is left untouched.
    for (int e = 0; e < 2; ++e)
        if (link->End[e].Junc == j->JuncId) {
            if (end != nullptr)
                *end = e;
            return link;
        }
    return nullptr;
}

void markDependants(tRoad* road, int objId)
{
    if (tRoadObj* e = roadObjEntry(road, objId))
        roadUpdMarkDependants(road, e);
}

} // namespace

/* ---------------- Edges ---------------- */

int roadJunctionArmCalcEdges(tRoad* road, int juncId, tRoadJunctionArm* arm)
{
    const tRoadLink* link = roadJunctionArmLink(road, arm);
    if (link == nullptr)
        return -1;
    // A link with no end at this arm is no error: the result is 0 and the arm keeps the edges it
    // had.
    const int end = roadJunctionLinkEnd(link, juncId, arm->ArmIdx);
    if (end < 0)
        return 0;
    tRoadArmEdge e[3];
    const double s = link->End[end].sJuncEntry[0];
    /* A is on the link's left at node 0, on its right at node 1. */
    const int rc = end == 0 ? roadLinkGetCrossEdges(link, s, &e[0], &e[1], &e[2])
                            : roadLinkGetCrossEdges(link, s, &e[2], &e[1], &e[0]);
    if (rc != 0)
        return -1;
    // Goes with the swapped e[0] and e[2] above: seen from the junction, a link that ends here
    // runs the other way, so its directions are turned round as well as its sides.
    if (end == 1)
        for (tRoadArmEdge& x : e)
            for (double& d : x.Dir)
                d = -d;
    // Copied only after the cross edges were found, so a failure leaves the previous edges whole.
    for (int i = 0; i < 3; ++i)
        arm->Edges[i] = e[i];
    return 0;
}

/* ---------------- Heights of kinds 10 and 20 ---------------- */

void roadJunctionTakeLinkHeight(tRoad* road, int juncId, tRoadLink* link, int end)
{
    tRoadJunction* j = roadJunctionGet(road, juncId);
    if (j == nullptr || link == nullptr || (j->Kind != JK_Straight && j->Kind != JK_Fork))
        return;
    // What remains when the link has no usable node: z keeps the junction's present height, while
    // both slopes fall back to 0 and the node values to unset.
    double z = j->z, lat = 0, camber = 0;
    double nv[3] = {ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET};
    const tRoadObj* rl = roadObjEntry(road, link->RefLine.ObjId);
    const double at = end == 0 ? 0.0 : link->RefLine.Length;
    for (int k = 0; k < 3; ++k) {
        const tRoadZProfile* zp = link->ZProfile[k];
        if (zp == nullptr || zp->Nodes.Count <= 0)
            continue;
        // The node nearest the junction: the first one for end 0, the last one for end 1.
        const tRoadNode1D& n = node(zp->Nodes, end == 0 ? 0 : zp->Nodes.Count - 1);
        // Taken over as it stands, without a change of sign at end 1, and even if the elevation
        // node fails the position test below.
        nv[k] = n.Slope;
        if (k == ROAD_ZP_ELEV) {
            const double s =
                roadObjCalcRefS(road, OT_Node1D, rl, n.RefObj, n.sOffset, n.sRefKind, 0, 0);
            // The elevation counts only if its node lies exactly at the link end. On a link of
            // length 50, a last node at 40 leaves z unchanged. In HeightMode 0 the value is
            // relative to the start of the reference line: 2.5 above a start height of 100 gives
            // 102.5, while in other modes it stays 2.5.
            if (std::fabs(s - at) <= Eps && n.Value != ROAD_NODE_UNSET)
                z = n.Value + (zp->HeightMode == 0 ? link->RefLine.StartPos[2] : 0.0);
        } else if (n.Value != ROAD_NODE_UNSET) {
            /* t changes sign with the direction; the camber's t^2 does not */
            (k == ROAD_ZP_SLOPE ? lat : camber) =
                k == ROAD_ZP_SLOPE && end == 1 ? -n.Value : n.Value;
        }
    }
    j->z = z;
    // At end 1 a slope of 0.02 arrives here as -0.02, whereas a camber of 0.02 stays 0.02.
    j->LatSlope = lat;
    j->Camber = camber;
    for (int k = 0; k < 3; ++k)
        j->NodeVal[k] = nv[k];
}

// Returns 0 in every case, also when the object is not an arm or its link does not reach the
// junction; the heights then stay as they were.
int roadJunctionTakeLinkHeightArm(tRoad* road, int armObjId)
{
    const tRoadObj* e = roadObjEntry(road, armObjId);
    if (e == nullptr || e->Type != OT_JunctionArm || e->Parent == nullptr)
        return 0;
    const auto* arm = static_cast<const tRoadJunctionArm*>(e->Record);
    const auto* j = static_cast<const tRoadJunction*>(e->Parent->Record);
    tRoadLink* link = roadJunctionArmLink(road, arm);
    const int end = link != nullptr ? roadJunctionLinkEnd(link, j->JuncId, arm->ArmIdx) : -1;
    if (end >= 0)
        roadJunctionTakeLinkHeight(road, j->JuncId, link, end);
    return 0;
}

// Refreshes the heights of the straight and fork junctions from main arm 0. It relies on the
// stored Kind, so junctions must be classified beforehand.
int roadJunctionsAlignArms(tRoad* road)
{
    for (int i = 0; road != nullptr && i < road->Junctions.nSlots; ++i) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        if (j != nullptr && j->MainArm[0] != nullptr &&
            (j->Kind == JK_Straight || j->Kind == JK_Fork))
            roadJunctionTakeLinkHeightArm(road, j->MainArm[0]->ObjId);
    }
    return 0;
}

// Sets the heights directly, for a junction of any kind. nodeVal must hold three values, in the
// order roadJunctionEndHeight reads them: slope, slope rate, camber rate. An id that is no
// junction is ignored and still gives 0.
int roadJunctionSetHeight(tRoad* road, int junctionObjId, double z, double latSlope,
                          double camber, const double nodeVal[3])
{
    tRoadJunction* j = junctionOf(road, junctionObjId);
    if (j == nullptr)
        return 0;
    j->z = z;
    j->LatSlope = latSlope;
    j->Camber = camber;
    for (int k = 0; k < 3; ++k)
        j->NodeVal[k] = nodeVal[k];
    return 0;
}

// Fills *out only when it returns 0; on -1 the caller's structure is untouched.
int roadJunctionEndHeight(tRoad* road, const tRoadLink* link, int end, tRoadJuncHeight* out)
{
    if (link == nullptr || end < 0 || end > 1)
        return -1;
    const tRoadJunction* j = roadJunctionGet(road, link->End[end].Junc);
    if (j == nullptr)
        return -1;
    out->Kind = j->Kind;
    out->z = j->z;
    out->LatSlope = j->LatSlope;
    out->Camber = j->Camber;
    out->Slope = j->NodeVal[0];
    out->SlopeRate = j->NodeVal[1];
    out->CamberRate = j->NodeVal[2];
    const int armIdx = link->End[end].Arm;
    const tRoadJunctionArm* arm =
        armIdx >= 0 && armIdx < j->nArmSlots ? j->Arms[armIdx] : nullptr;
    // In a fork with main arms at 30 and the third arm at 210, this is 1 for both main links and 0
    // for the third. An arm index outside the slots also gives 0.
    out->SameAngleAsMain = arm != nullptr && j->MainArm[0] != nullptr &&
                                   std::fabs(arm->Angle - j->MainArm[0]->Angle) <= Eps
                               ? 1
                               : 0;
    return 0;
}

/* ---------------- Fork links ---------------- */

tRoadLink* RoadGetJunctionSideLink(tRoad* road, int juncId, int* end)
{
    const tRoadJunction* j = roadJunctionGet(road, juncId);
    if (j == nullptr || j->Kind != JK_Fork || j->MainArm[0] == nullptr ||
        j->MainArm[1] == nullptr)
        return nullptr;
    const tRoadJunctionArm* side = nullptr;
    // The side arm is the first in the ring whose link is neither main link. If there is none,
    // forkLink receives null and returns NULL.
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        if (side == nullptr && a->LinkId != j->MainArm[0]->LinkId &&
            a->LinkId != j->MainArm[1]->LinkId)
            side = a;
    });
    return forkLink(road, juncId, side, end);
}

tRoadLink* RoadGetJunctionNextMainLink(tRoad* road, int juncId, int* end)
{
    const tRoadJunction* j = roadJunctionGet(road, juncId);
    if (j == nullptr || j->MainArm[0] == nullptr || j->MainArm[1] == nullptr)
        return nullptr;
    // Picks the main arm that directly follows the other in the ring. For the ring m0, m1, side
    // that is m1; for m0, side, m1 the ring closes from m1 to m0, so it is m0. forkLink then turns
    // away junctions that are not forks.
    const tRoadJunctionArm* a =
        j->MainArm[0]->Next == j->MainArm[1] ? j->MainArm[1] : j->MainArm[0];
    return forkLink(road, juncId, a, end);
}

tRoadLink* RoadGetJunctionPrevMainLink(tRoad* road, int juncId, int* end)
{
    const tRoadJunction* j = roadJunctionGet(road, juncId);
    if (j == nullptr || j->MainArm[0] == nullptr || j->MainArm[1] == nullptr)
        return nullptr;
    // The mirror of the choice above, so the two queries return the links of different main arms.
    const tRoadJunctionArm* a =
        j->MainArm[0]->Next == j->MainArm[1] ? j->MainArm[0] : j->MainArm[1];
    return forkLink(road, juncId, a, end);
}

/* ---------------- Junction reference lines ---------------- */

int roadJunctionGetRefLine(tRoad* road, int junctionObjId, int objIdA, int objIdB)
{
    const tRoadJunction* j = junctionOf(road, junctionObjId);
    if (j == nullptr)
        return -1;
    // The order of the two ids does not matter: a line stored from 12 to 7 is also found for 7 and
    // 12.
    for (int i = 0; i < j->nRefLineSlots; ++i) {   /* freed slots stay NULL */
        const tRoadRefLine* rl = j->RefLines[i];
        if (rl != nullptr && ((rl->StartRef == objIdA && rl->EndRef == objIdB) ||
                              (rl->StartRef == objIdB && rl->EndRef == objIdA)))
            return rl->ObjId;
    }
    return -1;
}

// An existing line between the two arms, in either direction, counts as success. Creation can
// therefore be repeated on each update without making duplicates; a new line starts at armA.
int roadJunctionAddArmRefLines(tRoad* road, int junctionObjId, int armA, int armB)
{
    if (roadJunctionGetRefLine(road, junctionObjId, armA, armB) >= 0)
        return 0;
    tRoadRefLineParam p{};
    p.StartRef = armA;
    p.EndRef = armB;
    return RoadAddJunctionRefLineWithId(road, junctionObjId, &p, -1) >= 0 ? 0 : -1;
}

int roadJunctionCreateRefLines(tRoad* road, int junctionObjId)
{
    const tRoadJunction* j = junctionOf(road, junctionObjId);
    if (j == nullptr || j->Kind == JK_Straight || j->Kind == JK_Fork ||
        road->FileVersionMajor <= 6 || (road->StateFlags & ROAD_SF_NO_AUTO_JREFS) != 0)
        return 0;
    /* Each unordered pair once, directed from the arm met first in ring order. */
    for (const tRoadJunctionArm* a = j->FirstArm; a != nullptr; a = a->Next) {
        // Stopping at FirstArm keeps pairs from coming back reversed: a ring A, B, C gives A-B,
        // A-C and B-C, and C adds nothing.
        for (const tRoadJunctionArm* b = a->Next; b != j->FirstArm; b = b->Next)
            roadJunctionAddArmRefLines(road, junctionObjId, a->ObjId, b->ObjId);
        // The arms form a closed ring, so Next does not become null after the last arm; this test
        // ends the walk.
        if (a == j->LastArm)
            break;
    }
    return 0;
}

/* ---------------- Update ---------------- */

int roadJunctionUpdate(tRoad* road, tRoadJunction* j)
{
    // A junction with no arms or a single arm is left entirely as it is, including its stored
    // Kind.
    if (j == nullptr || j->FirstArm == nullptr || j->nArms == 1)
        return 0;
    // Has to come first: the branch below and roadJunctionCreateRefLines both depend on the new
    // Kind.
    j->Kind = roadJunctionClassify(road, j);

    // These kinds have no surface of their own here: arm patches, side arm counts and the central
    // patch are emptied, and no edges, gaps or reference lines are computed.
    if (j->Kind == JK_Straight || j->Kind == JK_Fork) {
        roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
            roadPatchFree(&a->Patch);
            a->DistKind = AD_Length;
        });
        j->nSideArms[0] = j->nSideArms[1] = 0;
        j->CentralPatch.Link = nullptr;
        roadPatchClear(&j->CentralPatch);
        roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) { markDependants(road, a->ObjId); });
        markDependants(road, j->ObjId);
        return 0;
    }

    /* Every linked arm gets fresh edges, also one whose previous arm has no link: a gap is
     * never measured to the edges of an earlier layout. */
    auto valid = [&](const tRoadJunctionArm* a) { return roadJunctionArmLink(road, a) != nullptr; };
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        if (valid(a))
            roadJunctionArmCalcEdges(road, j->JuncId, a);
    });
    // Needs a pass of its own, because each gap uses the edges of the next arm, which the pass
    // above may not have reached while handling this one.
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        tRoadJunctionArm* n = a->Next;
        if (!valid(a) || !valid(n))
            return;
        // Distance in plan, from edge 0 of this arm to edge 2 of the next, with height ignored:
        // points (3, 0) and (0, 4) give 5. Both neighbours store the same value.
        const double g = std::hypot(a->Edges[0].Pos[0] - n->Edges[2].Pos[0],
                                    a->Edges[0].Pos[1] - n->Edges[2].Pos[1]);
        a->GapNext = g;
        n->GapPrev = g;
    });

    tRoadJunctionArm* m0 = j->MainArm[0];
    tRoadJunctionArm* m1 = j->MainArm[1];
    // Without two different main arms the update stops here, with edges and gaps refreshed but no
    // patch built.
    if (m0 == nullptr || m1 == nullptr || m0 == m1)
        return 0;
    /* A main arm's area belongs to the central patch. */
    roadPatchFree(&m0->Patch);
    roadPatchFree(&m1->Patch);
    // Two arms that both have zero length enclose no area, so the central patch is emptied. A
    // length of 2 on either arm, or a DistKind other than AD_Length, leads to a built patch
    // instead.
    if (j->nArms == 2 && m0->DistKind == AD_Length && m1->DistKind == AD_Length &&
        std::fabs(m0->Dist) < Eps && std::fabs(m1->Dist) < Eps) {
        j->CentralPatch.Link = nullptr;
        roadPatchClear(&j->CentralPatch);
    } else {
        roadJunctionBuildPatch(road, j);
        // With two arms both are main arms, so side patches can arise only from the third arm on.
        if (j->nArms > 2) {
            roadJunctionCollectSideArms(j, 1);
            roadJunctionCollectSideArms(j, 0);
            roadJunctionBuildSidePatches(road, j, 1);
            roadJunctionBuildSidePatches(road, j, 0);
        }
    }
    if (road->FileVersionMajor > 6)
        roadJunctionCreateRefLines(road, j->ObjId);
    // Dependants are marked last, once the patches and reference lines are in place.
    markDependants(road, j->ObjId);
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) { markDependants(road, a->ObjId); });
    return 0;
}
