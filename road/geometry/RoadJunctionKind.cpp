/*
 * Junction kinds: what the arrangement of a junction's arms makes of it, and the predicates
 * other parts ask about the arms of the special kinds.
 *
 * Threads: classification writes arm distances (kinds 20 and 31 on older road files) and runs
 * only while a road is built or edited (test-run start thread).
 */
#include "road/geometry/roadJunction.h"

#include <cmath>

namespace {

// Sorts a junction into a kind by its arm count and by the angles of its arms against the two main
// arms: first the fork, then all arms on one line, then a fallback on the count alone.
// roadJunctionClassify returns the kind without storing it, and roadJunctionUpdateKind puts it
// into Kind. The predicates below read that stored Kind, so their answers are only as fresh as the
// last store.
constexpr double Eps = 1e-9;
constexpr double AngleEps = 1e-5;

void clearDistances(tRoadJunction* j)
{
    roadJunctionForEachArm(j, [](tRoadJunctionArm* a) { a->Dist = 0; });
}

/* The arm at a link in the junction's ring, or NULL. */
const tRoadJunctionArm* armOfLink(const tRoadJunction* j, int linkId)
{
    const tRoadJunctionArm* found = nullptr;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        if (found == nullptr && a->LinkId == linkId)
            found = a;
    });
    return found;
}

} // namespace

int roadJunctionClassify(tRoad* road, tRoadJunction* j)
{
    if (j == nullptr)
        return JK_Unclassified;
    // The main arms come from the junction registered under JuncId, not from j. With a negative id
    // or no such junction both stay null, and the arm count alone decides.
    const tRoadJunction* own = j->JuncId >= 0 ? roadJunctionGet(road, j->JuncId) : nullptr;
    const tRoadJunctionArm* m0 = own != nullptr ? own->MainArm[0] : nullptr;
    const tRoadJunctionArm* m1 = own != nullptr ? own->MainArm[1] : nullptr;

    if (m0 != nullptr && m1 != nullptr && m0 != m1 && j->nArms == 3 &&
        std::fabs(m0->Angle - m1->Angle) <= Eps) {
        const tRoadJunctionArm* third = nullptr;
        for (int i = 0; i < j->nArmSlots && third == nullptr; ++i) {
            if (j->Arms[i] != nullptr && j->Arms[i] != m0 && j->Arms[i] != m1)
                third = j->Arms[i];
        }
        // The opposite direction, kept within one turn: main arms at 200 need the third arm at 20,
        // main arms at 30 need it at 210.
        const double opp = m0->Angle >= 180 ? m0->Angle - 180 : m0->Angle + 180;
        if (third != nullptr && std::fabs(third->Angle - opp) <= Eps) {
            clearDistances(j);
            return JK_Fork;
        }
    }
    // An arm of type AD_Segment counts as extent even when its Dist is 0.
    bool extent = false;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        if (std::fabs(a->Dist) >= Eps || a->DistKind == AD_Segment)
            extent = true;
    });
    // Main arms at 10 and 190 differ by 180 and pass. Further arms may share either main angle,
    // but one at 100 makes the junction JK_General.
    if (m0 != nullptr && m1 != nullptr &&
        std::fabs(std::fabs(m0->Angle - m1->Angle) - 180) <= AngleEps) {
        bool onLine = true;
        roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
            if (std::fabs(a->Angle - m0->Angle) > AngleEps &&
                std::fabs(a->Angle - m1->Angle) > AngleEps)
                onLine = false;
        });
        if (onLine) {
            if (!extent)
                return JK_Straight;
            if ((road->ModelFlags & ROAD_MF_OLD_CREATOR) != 0)
                clearDistances(j);
            return JK_StraightExt;
        }
    }
    return j->nArms == 2 ? JK_TwoArm : JK_General;
}

int roadJunctionUpdateKind(tRoad* road, int junctionObjId)
{
    const tRoadObj* e = roadObjEntry(road, junctionObjId);
    if (e == nullptr || e->Type != OT_Junction || e->Record == nullptr)
        return -1;
    auto* j = static_cast<tRoadJunction*>(e->Record);
    j->Kind = roadJunctionClassify(road, j);
    return 0;
}

// Works the kind out afresh and leaves the stored Kind alone, yet the classification may still
// reset arm distances to 0.
int RoadGetJunctionType(tRoad* road, int junctionObjId)
{
    if (roadObjCheck(road, "getting junction type", junctionObjId, OT_Junction) != 0)
        return -7;
    return roadJunctionClassify(road, static_cast<tRoadJunction*>(
                                          roadObjEntry(road, junctionObjId)->Record));
}

// Compares link ids only and does not look linkId up in the ring, so a link that is not at this
// junction also gives 1.
int roadJunctionIsBranchArm(tRoad* road, int junctionId, int linkId)
{
    const tRoadJunction* j = roadJunctionGet(road, junctionId);
    if (j == nullptr || j->Kind != JK_Straight || j->MainArm[0] == nullptr ||
        j->MainArm[1] == nullptr || j->nArms <= 2)
        return 0;
    return j->MainArm[0]->LinkId != linkId && j->MainArm[1]->LinkId != linkId ? 1 : 0;
}

int roadJunctionIsMainArm(tRoad* road, int junctionId, int linkId)
{
    const tRoadJunction* j = roadJunctionGet(road, junctionId);
    if (j == nullptr || j->Kind != JK_Fork)
        return 0;
    // Here the link must belong to an arm of the ring, so a foreign link gives 0.
    const tRoadJunctionArm* a = armOfLink(j, linkId);
    return a != nullptr && (a == j->MainArm[0] || a == j->MainArm[1]) ? 1 : 0;
}

int roadJunctionIsSideArm(tRoad* road, int junctionId, int linkId)
{
    const tRoadJunction* j = roadJunctionGet(road, junctionId);
    if (j == nullptr || j->Kind != JK_Fork || j->MainArm[0] == nullptr ||
        j->MainArm[1] == nullptr)
        return 0;
    return j->MainArm[0]->LinkId != linkId && j->MainArm[1]->LinkId != linkId ? 1 : 0;
}
