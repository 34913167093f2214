/*
 * RoadComplete.cpp: completion of an incomplete network in one call, and its junction steps.
 * Every change goes through the ordinary object operations or marks the object for update, so
 * it is validated and rebuilt like an edit by a user.
 */
#include "road/geometry/roadComplete.h"

#include "road/core/roadNodeList.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace {

// Completion runs as a sequence of optional steps over one shared road, chosen by the bits
// RoadComplete receives. Open link ends that meet are first joined by new junctions, then junction
// heights are copied into link elevation profiles, and then junctions with three or four arms are
// classified as straight or fork. Later steps work on what earlier ones built, so the order
// matters. The three junction steps shown here gather their changes and end with one builder
// update; RoadComplete frames the sequence with a full finish before and after.
constexpr int    MaxEndArms = 8;
// Compared per axis, so ends 0.2 apart in both x and y still meet although their distance is about
// 0.28.
constexpr double EndTolXY = 0.25;      /* m, link ends closer than this in x and y meet */
constexpr double EndTolZ = 50.0;       /* m, ends further apart in height pass over each other */
constexpr double NewArmDist = 10.0;    /* m */
constexpr double HeightWindow = 3.0;   /* m from the link end */

// The result lies in 0 to 360 with both limits possible: -30 becomes 330, while -360 and 360 both
// give 360. storedAngle is the variant that turns 360 into 0.
double wrapAngle(double a)
{
    if (a < 0)
        return 360.0 - std::fmod(-a, 360.0);
    if (a > 360)
        return std::fmod(a, 360.0);
    return a;
}

/* Stored arm angles live in [0, 360). */
double storedAngle(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

/* Opposite direction for measuring: an angle a hair above 180 still counts as 180. */
double oppMeasure(double a) { return a > 180.000000001 ? a - 180.0 : a + 180.0; }
// Without the margin, for values that are stored: 200 gives 20 and 90 gives 270. Exactly 180 gives
// 360, which setAngle stores as 0.
double oppSet(double a) { return a > 180.0 ? a - 180.0 : a + 180.0; }

// The second test handles the wrap at 360: 350 and 10 differ by 340 and count as aligned. Opposite
// directions do not.
bool aligned(double a, double b)
{
    const double d = std::fabs(a - b);
    return d < 30.0 || d > 330.0;
}

// A negative junction index means the end is unconnected.
bool endOpen(const tRoadLink* link, int end) { return link->End[end].Junc < 0; }

const double* endPos(const tRoadLink* link, int end)
{
    return end == 0 ? link->RefLine.StartPos : link->RefLine.EndPos;
}

/* Direction from the junction into the link, in degrees. */
double endAngle(const tRoadLink* link, int end)
{
    const double* d = end == 0 ? link->RefLine.StartDir : link->RefLine.EndDir;
    // The line's direction at its end points out of the link, so it is reversed there. An EndDir
    // of (1, 0) gives 180 degrees. A direction of zero length gives 0.
    const double x = end == 0 ? d[0] : -d[0];
    const double y = end == 0 ? d[1] : -d[1];
    if (std::fabs(x) < 1e-9 && std::fabs(y) < 1e-9)
        return 0.0;
    return wrapAngle(std::atan2(y, x) * 180.0 / M_PI);
}

bool endsMeet(const double* a, const double* p)
{
    return std::fabs(a[0] - p[0]) < EndTolXY && std::fabs(a[1] - p[1]) < EndTolXY &&
           std::fabs(a[2] - p[2]) < EndTolZ;
}

// One link end that will become an arm; a link whose two ends meet appears twice, with different
// End values.
struct EndArm {
    tRoadLink* Link;
    int        End;
    double     Angle;
    double     Dist;
};

// Empty slots hold null, so every caller has to test the result.
tRoadLink* linkAt(const tRoad* road, int i)
{
    return i >= 0 && i < road->Links.nSlots ? road->Links.Slots[i] : nullptr;
}

// Changing the field alone rebuilds nothing; marking the arm makes the next builder update pick it
// up.
void setAngle(tRoad* road, tRoadJunctionArm* arm, double a)
{
    arm->Angle = storedAngle(a);
    roadUpdMarkObj(road, arm->ObjId);
}

/* The junction area of a classified junction is set by its main road, not by arm lengths. */
void clearAreaLength(tRoad* road, tRoadJunctionArm* arm)
{
    arm->Dist = 0.0;
    arm->DistKind = AD_Length;
    roadUpdMarkObj(road, arm->ObjId);
}

// Rebuilds the circular arm list from the given order, which must name every arm of the junction.
// It is needed after angles are snapped, because arms with equal angles can no longer be ordered
// by angle.
void relink(tRoadJunction* j, std::initializer_list<tRoadJunctionArm*> order)
{
    tRoadJunctionArm* const* a = order.begin();
    const int n = static_cast<int>(order.size());
    for (int i = 0; i < n; ++i) {
        a[i]->Next = a[(i + 1) % n];
        a[i]->Prev = a[(i + n - 1) % n];
    }
    j->FirstArm = a[0];
    j->LastArm = a[n - 1];
}

void setKind(tRoad* road, tRoadJunction* j, tRoadJunctionArm* main0, tRoadJunctionArm* main1,
             int kind)
{
    RoadSetJunctionMainArms(road, j->ObjId, main0->ObjId, main1->ObjId);
    // The kind is written directly to the record, so the junction has to be marked here.
    j->Kind = kind;
    roadUpdMarkObj(road, j->ObjId);
}

/* Lane count at the junction end of the arm's link; 0 when the arm holds no link end. */
int armLaneCount(const tRoad* road, const tRoadJunctionArm* arm)
{
    const tRoadLink* link = roadJunctionArmLink(road, arm);
    if (link == nullptr)
        return 0;
    // End 0 lies at the first lane section and end 1 at the last. The arm's object id tells which
    // end it holds, and the lanes of both sides are added.
    const tRoadLaneSection* sec = nullptr;
    if (link->End[0].ArmObjId == arm->ObjId)
        sec = link->FirstLaneSection;
    else if (link->End[1].ArmObjId == arm->ObjId)
        sec = link->LastLaneSection;
    return sec != nullptr ? sec->nLanes[0] + sec->nLanes[1] : 0;
}

// An arm without a link yields -1, so two such arms compare as having the same type.
int armSpeedType(const tRoad* road, const tRoadJunctionArm* arm)
{
    const tRoadLink* link = roadJunctionArmLink(road, arm);
    return link != nullptr ? link->SpeedType : -1;
}

// Looks first for a through road with a third arm running nearly along it, then for a fork. A
// plain T with arms at 0, 90 and 180 matches neither and keeps its kind. Both searches use ring
// neighbours through Next.
void classifyThree(tRoad* road, tRoadJunction* j)
{
    tRoadJunctionArm* A = nullptr;
    tRoadJunctionArm* B = nullptr;
    double best = 360.0;
    // Finds the neighbours closest to opposite. With arms at 0, 20 and 180 the pair is A = 180 and
    // B = 0, with a deviation of 0, and C is the arm at 20.
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        const double d = std::fabs(oppMeasure(a->Next->Angle) - a->Angle);
        if (d < best) {
            best = d;
            A = a;
            B = a->Next;
        }
    });
    if (A != nullptr && best <= 30.0) {
        tRoadJunctionArm* C = B->Next;
        // C lies beside A, so both take A's angle and B is set exactly opposite. Which of A and C
        // continues the main road from B is left to roadJunctionPickMainArm.
        if (aligned(A->Angle, C->Angle)) {
            setAngle(road, B, oppSet(A->Angle));
            setAngle(road, C, A->Angle);
            relink(j, {B, C, A});
            // The mirrored case. In the example C at 20 is aligned with B at 0: A is set to 180, C
            // to 0, and the ring becomes A, B, C.
            setKind(road, j, roadJunctionPickMainArm(road, B, A, C), B, JK_Straight);
        } else if (aligned(B->Angle, C->Angle)) {
            setAngle(road, A, oppSet(B->Angle));
            setAngle(road, C, B->Angle);
            relink(j, {A, B, C});
            setKind(road, j, A, roadJunctionPickMainArm(road, A, B, C), JK_Straight);
        }
        // The caller passes only junctions not yet classified, so this kind can only have been set
        // just above. Otherwise the fork test follows.
        if (j->Kind == JK_Straight) {
            for (tRoadJunctionArm* a : {A, B, C})
                clearAreaLength(road, a);
            return;
        }
    }

    /* Fork: the two arms closest in angle leave together, opposite the third. */
    tRoadJunctionArm* E = nullptr;
    double bestGap = 360.0;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        const double g = std::fabs(a->Next->Angle - a->Angle);
        // The small margin lets the earlier arm win when two gaps are equal apart from rounding.
        if (g < bestGap - 1e-9) {
            bestGap = g;
            E = a;
        }
    });
    if (E == nullptr || bestGap > 60.0)
        return;
    tRoadJunctionArm* F = E->Next;
    tRoadJunctionArm* P = E->Prev;
    // Both fork arms must lie within 30 degrees of the direction opposite P, and the test above
    // 330 covers the wrap. Arms at 70, 110 and 270 have deviations of 20 each, so both fork arms
    // are set to 90. The ring needs no relinking, as E and F are neighbours already.
    const double dE = std::fabs(oppMeasure(E->Angle) - P->Angle);
    const double dF = std::fabs(oppMeasure(F->Angle) - P->Angle);
    if ((dE < 30.0 || dE > 330.0) && (dF < 30.0 || dF > 330.0)) {
        const double a = oppMeasure(P->Angle);
        setAngle(road, E, a);
        setAngle(road, F, a);
        setKind(road, j, E, F, JK_Fork);
        for (tRoadJunctionArm* x : {E, F, P})
            clearAreaLength(road, x);
    }
}

// Expects a through road of two opposite arms with side arms running nearly along it. A
// right-angled crossing fails both alignment tests and is left alone.
void classifyFour(tRoad* road, tRoadJunction* j)
{
    tRoadJunctionArm* A = nullptr;
    double best = 360.0;
    // In a ring of four the opposite arm is two steps on. Arms at 0, 10, 180 and 350 give A = 180
    // and C = 0 with a deviation of 0, B = 350 and D = 10.
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        const double d = std::fabs(oppMeasure(a->Next->Next->Angle) - a->Angle);
        if (d < best) {
            best = d;
            A = a;
        }
    });
    if (A == nullptr || best > 15.0)
        return;
    tRoadJunctionArm* B = A->Next;
    tRoadJunctionArm* C = B->Next;
    tRoadJunctionArm* D = C->Next;
    // The side arms take the angle of the main arm that B runs along, and the other main arm goes
    // exactly opposite. In the example B is aligned with C across the wrap, so B and D become 0
    // and A stays at 180.
    if (aligned(A->Angle, B->Angle)) {
        const double a = A->Angle;
        setAngle(road, B, a);
        setAngle(road, D, a);
        setAngle(road, C, oppSet(a));
        relink(j, {C, D, A, B});
    } else if (aligned(C->Angle, B->Angle)) {
        const double c = C->Angle;
        setAngle(road, B, c);
        setAngle(road, D, c);
        setAngle(road, A, oppSet(c));
        relink(j, {A, B, C, D});
    } else {
        return;
    }
    // A and C are the main arms in either case, so no choice by speed type or lane count is
    // needed.
    setKind(road, j, A, C, JK_Straight);
    for (tRoadJunctionArm* x : {A, B, C, D})
        clearAreaLength(road, x);
}

/* The end node's value becomes the junction height, its slope free. */
void takeJunctionHeight(tRoad* road, tRoadZProfile* prof, tRoadNode1D* node, double z)
{
    // The node is read first so that only value and slope change and its other parameters are
    // written back as they were.
    tRoadNode1DParam p{};
    if (node->Head.Id >= 0 && RoadGetNode1D(road, node->Head.Id, &p) == 0) {
        p.Value = z;
        p.Slope = -999.0;
        RoadSetNode1D(road, node->Head.Id, &p);
        return;
    }
    // A node without an id cannot go through the node operations, so its fields are set directly
    // and the whole profile is marked.
    node->Value = z;
    node->Slope = -999.0;
    roadUpdMarkObj(road, prof->ObjId);
}

} // namespace

// Chooses which of y and z continues x. If just one has x's speed type, it wins; otherwise the
// closer lane count decides. With 4 lanes on x, 2 on y and 3 on z the result is z, and a tie goes
// to y.
tRoadJunctionArm* roadJunctionPickMainArm(tRoad* road, tRoadJunctionArm* x, tRoadJunctionArm* y,
                                          tRoadJunctionArm* z)
{
    const int sx = armSpeedType(road, x);
    const bool ySame = armSpeedType(road, y) == sx;
    const bool zSame = armSpeedType(road, z) == sx;
    if (ySame != zSame)
        return ySame ? y : z;
    const int nx = armLaneCount(road, x);
    return std::abs(nx - armLaneCount(road, z)) < std::abs(nx - armLaneCount(road, y)) ? z : y;
}

// Creates one junction for all open ends that meet the given one. The given end must itself be
// open. If it meets no other end, the road is unchanged.
void roadCompleteLinkEndJunction(tRoad* road, tRoadLink* given, int end)
{
    EndArm arms[MaxEndArms];
    int n = 0;
    arms[n++] = {given, end, endAngle(given, end), NewArmDist};
    double P[3];
    for (int k = 0; k < 3; ++k)
        P[k] = endPos(given, end)[k];

    for (int i = 0; i < road->Links.nSlots && n < MaxEndArms; ++i) {
        tRoadLink* L = linkAt(road, i);
        if (L == nullptr)
            continue;
        // The given end is already in the list, so it is skipped here, but the other end of the
        // same link may join, as on a closed loop.
        const bool self = L == given;
        if (endOpen(L, 0) && (!self || end == 1) && endsMeet(endPos(L, 0), P))
            arms[n++] = {L, 0, endAngle(L, 0), NewArmDist};
        if (n < MaxEndArms && endOpen(L, 1) && !(self && end == 1) && endsMeet(endPos(L, 1), P))
            arms[n++] = {L, 1, endAngle(L, 1), NewArmDist};
    }
    if (n < 2)
        return;

    // The sort and the pair search below compare plain numbers, so the angles have to be in one
    // range first.
    for (int i = 0; i < n; ++i)
        arms[i].Angle = wrapAngle(arms[i].Angle);
    for (int i = 1; i < n; ++i) {   /* stable insertion sort by angle */
        const EndArm e = arms[i];
        int k = i;
        for (; k > 0 && arms[k - 1].Angle > e.Angle; --k)
            arms[k] = arms[k - 1];
        arms[k] = e;
    }

    /* Main pair: the two ends closest to opposite. The best deviation is kept in whole degrees,
     * so a later pair must beat it by the fraction too. */
    int m0 = 0, m1 = 1;
    if (n > 2) {
        int best = 180;
        for (int i = 0; i < n; ++i) {
            for (int k = i + 1; k < n; ++k) {
                const double a = arms[i].Angle;
                // For n = 2 the pair 0 and 1 stands without a search. Here, with arms at 0, 90 and
                // 180, the pair of 0 and 180 has deviation 0 and wins.
                const double dev = std::fabs((a < 180.0 ? a + 180.0 : a - 180.0) - arms[k].Angle);
                if (dev < best) {
                    best = static_cast<int>(dev);
                    m0 = i;
                    m1 = k;
                }
            }
        }
    }

    tRoadJunctionParam jp{};
    // After sorting, arms[0] is the end with the smallest angle and not necessarily the given one.
    // The junction's position and speed type come from it.
    const double* p0 = endPos(arms[0].Link, arms[0].End);
    jp.x = p0[0];
    jp.y = p0[1];
    jp.z = p0[2];
    jp.SpeedType = arms[0].Link->SpeedType;
    /* Friction 1 as on a new link: 0 would make the junction frictionless, and the road file
     * leaves 0 out, so a written road would read it back as 1. */
    jp.Friction = 1.0;
    const int junc = RoadAddJunction(road, &jp);
    if (junc < 0)
        return;

    int armIds[MaxEndArms];
    for (int i = 0; i < n; ++i) {
        tRoadJunctionArmParam ap{};
        ap.DistKind = AD_Length;
        ap.Dist = arms[i].Dist;
        ap.Angle = arms[i].Angle;
        // Arms are created without a link. The links are connected only once all arms exist and
        // the main pair is set.
        ap.LinkId = -1;
        armIds[i] = RoadAddJunctionArm(road, junc, &ap);
        if (armIds[i] < 0) {
            // A failed arm removes the new junction, so no partly built one stays behind.
            RoadDeleteJunction(road, junc);
            return;
        }
    }
    // armIds follows the order of the sorted arms, so the indices of the main pair apply to both.
    RoadSetJunctionMainArms(road, junc, armIds[m0], armIds[m1]);

    for (int i = 0; i < n; ++i) {
        const int rc = RoadConnectLinkToJunctionArm(road, armIds[i], arms[i].Link->ObjId,
                                                    arms[i].End, 1);
        /* -92 warns of a height step but keeps the connection. */
        if (rc < 0 && rc != -92) {
            RoadDeleteJunction(road, junc);
            return;
        }
    }
}

// Each call may connect ends of further links, so openness is tested just before each use. A
// closed loop can have its second end joined by the call for its first. The builder update waits
// until all links are done.
void roadCompleteLinkEndJunctions(tRoad* road)
{
    for (int i = 0; i < road->Links.nSlots; ++i) {
        if (tRoadLink* L = linkAt(road, i); L != nullptr && endOpen(L, 0))
            roadCompleteLinkEndJunction(road, L, 0);
        if (tRoadLink* L = linkAt(road, i); L != nullptr && endOpen(L, 1))
            roadCompleteLinkEndJunction(road, L, 1);
    }
    RoadBuilderUpdate(road, MAX_PHASES);
}

// Pulls the elevation of connected links to the height of their junction, at profile nodes close
// to the connected end. Where no node lies that close, the profile stays as it is.
void roadCompleteJunctionHeights(tRoad* road)
{
    for (int ji = 0; ji < road->Junctions.nSlots; ++ji) {
        tRoadJunction* j = road->Junctions.Slots[ji];
        if (j == nullptr)
            continue;
        roadJunctionForEachArm(j, [&](tRoadJunctionArm* arm) {
            tRoadLink* link = roadJunctionArmLink(road, arm);
            if (link == nullptr)
                return;
            tRoadZProfile* prof = link->ZProfile[0];
            if (prof == nullptr || prof->Nodes.Count < 1)
                return;
            auto* first = reinterpret_cast<tRoadNode1D*>(prof->Nodes.Items[0]);
            auto* last = reinterpret_cast<tRoadNode1D*>(prof->Nodes.Items[prof->Nodes.Count - 1]);
            // Both the junction and the arm index must match, because the two ends of a link can
            // be connected to the same junction.
            const auto atArm = [&](int e) {
                return link->End[e].Junc == j->JuncId && link->End[e].Arm == arm->ArmIdx;
            };
            // Nodes are expected in ascending s, so only the first or last can lie at the end. On
            // a link of length 120 the last node must be beyond 117.
            if (atArm(0) && first->Head.s < HeightWindow)
                takeJunctionHeight(road, prof, first, j->z);
            else if (atArm(1) && last->Head.s > link->RefLine.Length - HeightWindow)
                takeJunctionHeight(road, prof, last, j->z);
        });
    }
    RoadBuilderUpdate(road, MAX_PHASES);
}

// Junctions with other than three or four arms are not classified. Running the step again does not
// snap the angles of a classified junction a second time.
void roadCompleteJunctionKinds(tRoad* road)
{
    for (int ji = 0; ji < road->Junctions.nSlots; ++ji) {
        tRoadJunction* j = road->Junctions.Slots[ji];
        if (j == nullptr || j->FirstArm == nullptr)
            continue;
        if (j->Kind == JK_Straight || j->Kind == JK_Fork) {
            /* Classified once; only the arm lengths go back to the main road's area. */
            roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) { clearAreaLength(road, a); });
            continue;
        }
        if (j->nArms == 3)
            classifyThree(road, j);
        else if (j->nArms == 4)
            classifyFour(road, j);
    }
    RoadBuilderUpdate(road, MAX_PHASES);
}

// An option value of 0 or less changes nothing. With any positive value the preparation below and
// the final finish run, even if just one step is selected.
void RoadComplete(tRoad* road, int opt)
{
    if (road == nullptr || opt <= 0)
        return;
    // RCO_All switches on each step tested through this lambda.
    const auto on = [opt](int bit) { return (opt & (bit | RCO_All)) != 0; };
    // The flags are restored at the end, so a flag set for the last rebuild does not outlive the
    // call.
    const unsigned savedFlags = road->StateFlags;
    road->Finished = 0;

    /* Every section side ends in a roadside lane before anything is measured. */
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* L = linkAt(road, i);
        if (L == nullptr)
            continue;
        for (tRoadLaneSection* s = L->FirstLaneSection; s != nullptr; s = s->Next) {
            RoadAddRoadsideLane(road, s->ObjId, 0);
            RoadAddRoadsideLane(road, s->ObjId, 1);
        }
        // Lanes have changed, so the reference line is marked to bring the link up to date in the
        // finish below.
        roadUpdMarkObj(road, L->RefLine.ObjId);
    }
    for (int ji = 0; ji < road->Junctions.nSlots; ++ji)
        if (const tRoadJunction* j = road->Junctions.Slots[ji])
            roadUpdMarkObj(road, j->ObjId);
    RoadBuilderFinish(road);
    // Cleared once more after the finish, because the steps below go on editing the road.
    road->Finished = 0;

    // New junctions come first, so that the height and kind steps also cover them.
    if (on(RCO_LinkEndJunctions))
        roadCompleteLinkEndJunctions(road);
    if (on(RCO_JunctionHeights))
        roadCompleteJunctionHeights(road);
    if (on(RCO_JunctionKinds))
        roadCompleteJunctionKinds(road);
    if (on(RCO_BorderLanes))
        roadCompleteBorderLanes(road);
    if (on(RCO_JunctionLanes))
        roadCompleteJunctionLanes(road);
    if (on(RCO_LateralOffsets))
        roadCompleteLateralOffsets(road);
    if (on(RCO_ArmOffsets)) {
        // This step is followed by an update here so that bridges and markings work on the shifted
        // arms.
        roadCompleteArmOffsets(road);
        RoadBuilderUpdate(road, MAX_PHASES);
    }
    if (on(RCO_Bridges))
        roadCompleteBridges(road);
    if (on(RCO_RoadMarkings))
        roadCompleteRoadMarkings(road);
    if (on(RCO_RebuildAll)) {
        // The flag has to be set before the final finish, which does the rebuilding of everything
        // marked here.
        road->StateFlags |= ROAD_SF_COMPLETED;   /* main-arm boundaries are recomputed */
        roadMarkAllForUpdate(road);
    }
    if (on(RCO_DropSplitConPaths)) {
        roadJunctionsDeleteConPaths(road);
        RoadBuilderUpdate(road, MAX_PHASES);
    }
    RoadBuilderFinish(road);
    road->StateFlags = savedFlags;
}
