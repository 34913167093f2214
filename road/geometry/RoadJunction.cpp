/*
 * Junction and junction-arm operations: adding, reading, changing and deleting junctions and
 * their arms, the arm ring with its order and main arms, and the small queries other parts of
 * the library make by junction id.
 *
 * A failed add leaves the road as it was: the table count and the arm count are restored and
 * nothing of the new record stays registered. The ring is only changed after every check passed.
 *
 * Threads: everything here that writes runs while a road is built or edited (test-run start
 * thread); the queries only read.
 */
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double Eps = 1e-9;
// The boundary angles are stored in radians; the V boundary functions take and return degrees.
constexpr double DefaultVAngle = 0.17453292519943295;   /* 10 degrees */

// No checks here: the id must already have passed a check against OT_Junction, since the entry is
// dereferenced and its record cast blindly. armOf has the same precondition for arms.
tRoadJunction* juncOf(const tRoad* road, int objId)
{
    return static_cast<tRoadJunction*>(roadObjEntry(road, objId)->Record);
}

tRoadJunctionArm* armOf(const tRoad* road, int objId)
{
    return static_cast<tRoadJunctionArm*>(roadObjEntry(road, objId)->Record);
}

/* The junction that owns an arm object, or NULL. */
tRoadJunction* armJunction(const tRoad* road, int armObjId)
{
    const tRoadObj* e = roadObjEntry(road, armObjId);
    if (e == nullptr || e->Parent == nullptr || e->Parent->Type != OT_Junction)
        return nullptr;
    return static_cast<tRoadJunction*>(e->Parent->Record);
}

// Brings an angle into [0, 360), the range the ring order relies on. 725 becomes 5, and -90 stays
// -90 in fmod and becomes 270.
double normAngle(double deg)
{
    double a = std::fmod(deg, 360.0);
    if (a < 0)
        a += 360;
    /* fmod of a tiny negative value plus 360 rounds to 360 itself. */
    return a >= 360 ? 0 : a;
}

// Subtracts in the upper half so that a value from [0, 360) stays in that range: 90 gives 270 and
// 270 gives 90.
double opposite(double a) { return a < 180 ? a + 180 : a - 180; }

/* Folds an angle onto its line: [0, 180). */
double fold(double a) { return a >= 180 - Eps ? a - 180 : a; }

// The old predecessor is read before at->Prev is overwritten, otherwise it would be lost. FirstArm
// and LastArm are not touched; the caller sets them.
void linkBefore(tRoadJunctionArm* arm, tRoadJunctionArm* at)
{
    arm->Next = at;
    arm->Prev = at->Prev;
    at->Prev->Next = arm;
    at->Prev = arm;
}

void linkAfter(tRoadJunctionArm* arm, tRoadJunctionArm* at)
{
    arm->Prev = at;
    arm->Next = at->Next;
    at->Next->Prev = arm;
    at->Next = arm;
}

/* Places an arm that is in no ring by its angle (the ring is not empty). */
void insertByAngle(tRoadJunction* j, tRoadJunctionArm* arm)
{
    // An angle below the smallest one goes behind the last arm, which in a closed ring is also the
    // place before the first, and then becomes the new first.
    if (j->FirstArm->Angle > arm->Angle) {
        linkAfter(arm, j->LastArm);
        j->FirstArm = arm;
    } else {
        tRoadJunctionArm* at = j->FirstArm;
        bool placed = false;
        do {
            // The arm goes before the first one whose angle is larger by more than Eps, so it
            // lands behind arms of equal angle. In a ring 0, 90, 180 a new arm at 90 is placed
            // before 180, after the existing 90.
            if (at->Angle - arm->Angle > Eps) {
                linkBefore(arm, at);
                placed = true;
                break;
            }
            at = at->Next;
        } while (at != j->FirstArm);
        if (!placed)
            linkAfter(arm, j->LastArm);
    }
    // The ring is closed, so the last arm is by definition the one before the first; deriving it
    // covers each of the branches above.
    j->LastArm = j->FirstArm->Prev;
}

// Leaves the arm with null neighbours, the state that roadJunctionArmSetAngle and insertByAngle
// take as being in no ring. Main arms and side lists are not handled here.
void unlinkArm(tRoadJunction* j, tRoadJunctionArm* arm)
{
    if (arm->Next == arm) {
        j->FirstArm = j->LastArm = nullptr;
    } else {
        arm->Prev->Next = arm->Next;
        arm->Next->Prev = arm->Prev;
        if (j->FirstArm == arm)
            j->FirstArm = arm->Next;
        if (j->LastArm == arm)
            j->LastArm = arm->Prev;
    }
    arm->Next = arm->Prev = nullptr;
}

// Takes one arm out of everything that refers to it and then frees it. mark is false when the
// whole junction is being freed, as there is no point in queueing an update for a record about to
// vanish.
void armFree(tRoad* road, tRoadJunction* j, tRoadJunctionArm* arm, bool mark)
{
    // The link is disconnected while the arm is still registered and in its slot, because the call
    // finds the arm by its object id.
    if (arm->LinkObjId != -1)
        RoadDisconnectLinkFromJunctionArm(road, arm->ObjId);
    roadLegacyDeleteRoutesUsing(road, nullptr, j, arm->ArmIdx);

    // Saved now because unlinkArm clears both pointers, and the choice of a new main arm below
    // needs them.
    tRoadJunctionArm* next = arm->Next;
    tRoadJunctionArm* prev = arm->Prev;
    unlinkArm(j, arm);
    if (j->FirstArm == nullptr) {
        j->MainArm[0] = j->MainArm[1] = nullptr;
    } else {
        // A lost main arm is replaced by its ring successor, unless that is the other main arm;
        // then the predecessor is taken. With ring A, B, C and main arms A and B, deleting A makes
        // C the main arm. If one arm is left, both entries end up pointing at it.
        if (j->MainArm[0] == arm)
            j->MainArm[0] = next != j->MainArm[1] ? next : prev;
        if (j->MainArm[1] == arm)
            j->MainArm[1] = next != j->MainArm[0] ? next : prev;
    }
    /* The side lists are refilled by the next update; none may point at a freed arm, nor may
     * another arm patch's link record. */
    j->nSideArms[0] = j->nSideArms[1] = 0;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        tRoadPatchLink* l = a->Patch != nullptr ? a->Patch->Link : nullptr;
        if (l != nullptr && (l->PrevArm == arm || (l->Neighbour != nullptr &&
                                                    l->Neighbour == arm->Patch))) {
            l->PrevArm = nullptr;
            l->Neighbour = nullptr;
        }
    });

    roadMaterialDelete(road, &arm->Material);
    /* Connection paths along the arm's lines would be left with a freed base line. */
    roadJunctionDeleteArmConPaths(road, j, arm->ObjId);
    roadJunctionFreeRefLines(road, j, arm->ObjId);
    // The object entry goes before the memory it refers to. ObjId and ArmIdx are still read from
    // the arm here and below, so the free has to come last.
    roadObjDel(road, arm->ObjId);
    // The identity test keeps a slot that holds some other arm from being cleared. The emptied
    // slot is reused by the next added arm.
    if (arm->ArmIdx >= 0 && arm->ArmIdx < j->nArmSlots && j->Arms[arm->ArmIdx] == arm)
        j->Arms[arm->ArmIdx] = nullptr;
    --j->nArms;
    roadPatchFree(&arm->Patch);
    free(arm);
    if (mark)
        roadUpdMarkObj(road, j->ObjId);
}

// Reports the specific code in the message but returns -1 in each case, so callers of the add
// functions see one failure value.
int addFail(tRoad* road, int code, const char* text)
{
    roadMsgAdd(road, code, ROAD_MSG_ERR, "%s", text);
    return -1;
}

/* The material text a get hands out: none from major version 7 on. */
char* materialOut(tRoad* road, const tRoadMaterial* m)
{
    if (road->FileVersionMajor > 6 || m == nullptr || m->Text == nullptr)
        return nullptr;
    return roadOwnOrCopy(road, m->Text);
}

} // namespace

/* ---------------- Lookups ---------------- */

tRoadJunction* roadJunctionGet(const tRoad* road, int junctionId)
{
    // Takes the table index of a junction, not its object id. A null road, an index out of range,
    // a missing table and an empty slot all give null, so the callers need just this one test.
    if (road == nullptr || junctionId < 0 || junctionId >= road->Junctions.nSlots ||
        road->Junctions.Slots == nullptr)
        return nullptr;
    return road->Junctions.Slots[junctionId];
}

int roadJunctionIdInvalid(const tRoad* road, int junctionId)
{
    return roadJunctionGet(road, junctionId) == nullptr ? 1 : 0;
}

int roadJunctionArmIdInvalid(const tRoad* road, int junctionId, int armIdx)
{
    const tRoadJunction* j = roadJunctionGet(road, junctionId);
    // The arm index is a slot number that stays fixed for the life of the arm; it is not the place
    // in the ring. Deleting arms leaves holes, so a slot within range may still be empty.
    if (j == nullptr || j->Arms == nullptr || armIdx < 0 || armIdx >= j->nArmSlots)
        return 1;
    return j->Arms[armIdx] == nullptr ? 1 : 0;
}

static tRoadJunctionArm* armAt(const tRoad* road, int junc, int armIdx)
{
    return roadJunctionArmIdInvalid(road, junc, armIdx) ? nullptr
                                                         : roadJunctionGet(road, junc)->Arms[armIdx];
}

int roadObjCheckJunction(const tRoad* road, const tRoadObj* entry, int* number)
{
    // The entry may be the junction itself or a direct child such as an arm; the child's junction
    // is then taken from its parent. The entry pointer must not be null.
    const tRoadJunction* j = entry->Type == OT_Junction
                                 ? static_cast<const tRoadJunction*>(entry->Record)
                                 : (entry->Parent != nullptr && entry->Parent->Type == OT_Junction
                                        ? static_cast<const tRoadJunction*>(entry->Parent->Record)
                                        : nullptr);
    if (j == nullptr) {
        *number = -1;
        return -13;
    }
    *number = j->JuncId;
    // Comparing pointers, not just testing for presence, also catches a record whose number now
    // belongs to a different junction. number is already set at this point, so the caller can name
    // the junction in a message.
    if (roadJunctionGet(road, j->JuncId) != j)
        return -13;
    if (entry->Type == OT_JunctionArm) {
        const auto* arm = static_cast<const tRoadJunctionArm*>(entry->Record);
        if (roadJunctionArmIdInvalid(road, j->JuncId, arm->ArmIdx) ||
            j->Arms[arm->ArmIdx] != arm)
            return -13;
    }
    return 0;
}

// Hands out a pointer into the record, so it is valid for as long as the junction exists.
int* roadJunctionSpeedType(tRoadJunction* junction)
{
    return junction != nullptr ? &junction->SpeedType : nullptr;
}

void roadJunctionVisitArmLinks(tRoad* road, int junctionObjId, tRoadUpdVisit visit, void* ctx)
{
    const tRoadObj* e = roadObjEntry(road, junctionObjId);
    if (e == nullptr || e->Type != OT_Junction || e->Record == nullptr || visit == nullptr)
        return;
    // Arms without a link carry -1 and are passed over. The links are reported by object id for
    // PHASE_1.
    roadJunctionForEachArm(static_cast<const tRoadJunction*>(e->Record), [&](tRoadJunctionArm* a) {
        if (a->LinkObjId != -1)
            visit(ctx, a->LinkObjId, PHASE_1);
    });
}

int roadJunctionArmLookup(tRoad* road, int junc, int arm, int* juncObjId, int* armObjId,
                          int* linkId)
{
    // The three ids are written together or not at all: on -1 the caller's variables keep their
    // values.
    const tRoadJunctionArm* a = armAt(road, junc, arm);
    if (a == nullptr)
        return -1;
    *juncObjId = roadJunctionGet(road, junc)->ObjId;
    *armObjId = a->ObjId;
    *linkId = a->LinkId;
    return 0;
}

// Writes the arm's side of the connection alone. An unknown junction or arm is ignored without a
// message, and no update is marked.
void roadJunctionArmSetLink(tRoad* road, int junc, int arm, int linkId, int linkObjId)
{
    if (tRoadJunctionArm* a = armAt(road, junc, arm)) {
        a->LinkId = linkId;
        a->LinkObjId = linkObjId;
    }
}

int roadJunctionArmCount(const tRoad* road, int junc)
{
    const tRoadJunction* j = roadJunctionGet(road, junc);
    // An unknown junction counts as having no arms, while roadJunctionKind reports it as -1, since
    // 0 could be mistaken for a kind.
    return j != nullptr ? j->nArms : 0;
}

int roadJunctionKind(const tRoad* road, int junc)
{
    const tRoadJunction* j = roadJunctionGet(road, junc);
    return j != nullptr ? j->Kind : -1;
}

int roadJunctionMainArmObjId(const tRoad* road, int junc)
{
    const tRoadJunction* j = roadJunctionGet(road, junc);
    return j != nullptr && j->MainArm[0] != nullptr ? j->MainArm[0]->ObjId : -1;
}

int roadJunctionArmDist(const tRoad* road, int junc, int arm, int* kind, double* value)
{
    const tRoadJunctionArm* a = armAt(road, junc, arm);
    if (a == nullptr)
        return -1;
    *kind = a->DistKind;
    *value = a->Dist;
    return 0;
}

void roadJunctionArmLowerDist(tRoad* road, int junc, int arm, double limit)
{
    tRoadJunctionArm* a = armAt(road, junc, arm);
    // Lowers the distance to the limit but does not raise it: with limit 15, a distance of 20
    // becomes 15 and one of 10 stays. The arm is not marked for update.
    if (a != nullptr && a->Dist > limit)
        a->Dist = limit;
}

int roadJunctionGetPos(tRoad* road, int junctionObjId, double pos[3])
{
    const tRoadObj* e = roadObjEntry(road, junctionObjId);
    if (e == nullptr || e->Type != OT_Junction || e->Record == nullptr)
        return -1;
    const auto* j = static_cast<const tRoadJunction*>(e->Record);
    pos[0] = j->x;
    pos[1] = j->y;
    pos[2] = j->z;
    return 0;
}

int roadJunctionArmGetAngle(tRoad* road, int armObjId, double* angleDeg)
{
    const tRoadObj* e = roadObjEntry(road, armObjId);
    if (e == nullptr || e->Type != OT_JunctionArm || e->Record == nullptr)
        return -1;
    *angleDeg = static_cast<const tRoadJunctionArm*>(e->Record)->Angle;
    return 0;
}

// Gives the outer end of an arm and the plane direction pointing away from the junction, from the
// connected link if there is one and from the arm's own angle and distance otherwise.
int roadJunctionArmGetEnd(tRoad* road, int armObjId, double pos[3], double dir[3])
{
    const tRoadObj* e = roadObjEntry(road, armObjId);
    const tRoadJunction* j = armJunction(road, armObjId);
    if (e == nullptr || e->Type != OT_JunctionArm || e->Record == nullptr || j == nullptr)
        return -1;
    const auto* arm = static_cast<const tRoadJunctionArm*>(e->Record);
    const tRoadLink* link = arm->LinkObjId != -1 ? roadJunctionArmLink(road, arm) : nullptr;
    const int end = link != nullptr ? roadJunctionLinkEnd(link, j->JuncId, arm->ArmIdx) : -1;
    // Also reached when the link does not name this arm at either end. The end then lies on a
    // straight line from the centre: junction (100, 50), angle 90 and distance 20 give (100, 70)
    // with direction (0, 1), at the junction's height.
    if (end < 0) {
        const double a = arm->Angle * M_PI / 180;
        pos[0] = j->x + arm->Dist * std::cos(a);
        pos[1] = j->y + arm->Dist * std::sin(a);
        pos[2] = j->z;
        dir[0] = std::cos(a);
        dir[1] = std::sin(a);
        dir[2] = 0;
        return 0;
    }
    const double st[2] = {link->End[end].sJuncEntry[0], 0};
    double d[2];
    if (roadLinkCalcXYZ(link, st, pos, d, nullptr) != 0)
        return -1;
    // A link that starts at the junction already runs away from it. One that ends there runs
    // towards it, so its direction is reversed to keep the result pointing outwards.
    const double sign = end == 0 ? 1 : -1;
    dir[0] = sign * d[0];
    dir[1] = sign * d[1];
    dir[2] = 0;
    return 0;
}

int roadJunctionAllArmsConnected(tRoad* road, int junctionObjId)
{
    const tRoadObj* e = roadObjEntry(road, junctionObjId);
    if (e == nullptr || e->Type != OT_Junction || e->Record == nullptr)
        return 0;
    const auto* j = static_cast<const tRoadJunction*>(e->Record);
    // A junction without arms counts as not connected. Without this test the loop below would
    // visit nothing and report 1.
    if (j->nArms <= 0)
        return 0;
    int all = 1;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        if (a->LinkObjId == -1)
            all = 0;
    });
    return all;
}

/* ---------------- Junctions ---------------- */

int RoadAddJunctionWithId(tRoad* road, const tRoadJunctionParam* p, int wantedId)
{
    if (road == nullptr) {
        roadMsgAdd(nullptr, -5, ROAD_MSG_ERR, "Adding junction - invalid road handle (%p)",
                   static_cast<void*>(road));
        return -1;
    }
    if (roadCheckBusy(road) || p == nullptr)
        return -1;
    tRoadTable<tRoadJunction>& table = road->Junctions;
    if (table.n >= table.nSlots) {
        // The table grows 2, 4, 8 and so on. The slot search below relies on the added entries
        // being null. A later failure leaves the larger table in place, which is harmless because
        // n is raised only on success.
        const int n = table.nSlots > 0 ? 2 * table.nSlots : 2;
        void* grown = roadReallocZero(table.Slots, table.nSlots, n, sizeof(tRoadJunction*));
        if (grown == nullptr)
            return addFail(road, -4, "Adding junction - memory allocation failed");
        table.Slots = static_cast<tRoadJunction**>(grown);
        table.nSlots = n;
    }
    /* The first empty slot, searched from the lowest one that may be empty. */
    int slot = std::clamp(table.FirstFree, 0, table.nSlots);
    // FirstFree is a lower bound, not a promise: each slot below it is occupied, the slot itself
    // may be as well. Deleted junctions therefore give their numbers back, lowest first.
    while (slot < table.nSlots && table.Slots[slot] != nullptr)
        ++slot;
    if (slot >= table.nSlots)
        return addFail(road, -4, "Adding junction - memory allocation failed");

    auto* j = static_cast<tRoadJunction*>(roadCalloc(1, sizeof(tRoadJunction)));
    auto** refLines = static_cast<tRoadRefLine**>(roadCalloc(5, sizeof(tRoadRefLine*)));
    // Both blocks are obtained before anything is registered, so a failure has nothing but memory
    // to give back; free accepts whichever of the two is null.
    if (j == nullptr || refLines == nullptr) {
        free(j);
        free(refLines);
        return addFail(road, -4, "Adding junction - memory allocation failed");
    }
    // The entry gets the record pointer before the record is filled. wantedId is passed through,
    // with -1 from RoadAddJunction.
    j->ObjId = roadObjAdd(road, -1, OT_Junction, j, wantedId);
    if (j->ObjId < 0) {
        free(j);
        free(refLines);
        return addFail(road, -7, "Adding junction - creating object failed");
    }
    j->x = p->x;
    j->y = p->y;
    j->z = p->z;
    j->Friction = p->Friction;
    j->SpeedType = p->SpeedType;
    roadMaterialSetStr(road, &j->Material, p->Material, 1.0, 1.0, 1);
    j->Kind = JK_Unclassified;
    j->RefLines = refLines;
    j->nRefLineSlots = 5;
    // Keeps the surface queries off the central patch until it has been computed, as they demand a
    // State of at least 1.
    j->CentralPatch.State = -1;
    for (double& v : j->NodeVal)
        v = -999;
    // The junction enters the table after the last step that can fail, so no failure path has to
    // take it out again. JuncId must equal the slot, because deletion finds the slot through it.
    j->JuncId = slot;
    table.Slots[slot] = j;
    ++table.n;
    table.FirstFree = slot + 1;
    roadUpdRegister(road, j->ObjId);
    roadUpdMarkObj(road, j->ObjId);
    // Callers get the object id. The table number is a separate value, available through
    // RoadGetJunctionInfo.
    return j->ObjId;
}

int RoadAddJunction(tRoad* road, const tRoadJunctionParam* param)
{
    return RoadAddJunctionWithId(road, param, -1);
}

int RoadGetJunction(tRoad* road, int juncObjId, tRoadJunctionParam* out)
{
    // The code of the check is returned unchanged, so the caller can tell a bad id or an unready
    // road from the plain -1 for a missing output.
    if (int rc = roadObjCheckReady(road, "getting junction", juncObjId, OT_Junction); rc != 0)
        return rc;
    if (out == nullptr)
        return -1;
    const tRoadJunction* j = juncOf(road, juncObjId);
    out->x = j->x;
    out->y = j->y;
    out->z = j->z;
    out->Friction = j->Friction;
    out->SpeedType = j->SpeedType;
    out->Material = materialOut(road, j->Material);
    return 0;
}

int RoadSetJunction(tRoad* road, int juncObjId, const tRoadJunctionParam* p)
{
    if (int rc = roadObjCheckReady(road, "setting junction", juncObjId, OT_Junction); rc != 0)
        return rc;
    if (p == nullptr)
        return -1;
    tRoadJunction* j = juncOf(road, juncObjId);
    // Compared before the fields are overwritten. Changing just the friction, speed type or
    // material, or moving by no more than Eps, leaves the connected links alone.
    const bool moved = std::fabs(p->x - j->x) > Eps || std::fabs(p->y - j->y) > Eps ||
                       std::fabs(p->z - j->z) > Eps;
    j->x = p->x;
    j->y = p->y;
    j->z = p->z;
    j->Friction = p->Friction;
    j->SpeedType = p->SpeedType;
    roadMaterialSetStr(road, &j->Material, p->Material, 1.0, 1.0, 1);
    if (moved) {
        roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
            tRoadLink* link = roadJunctionArmLink(road, a);
            if (a->LinkObjId == -1 || link == nullptr)
                return;
            // Picks the link end at this junction by its junction number; anything not matching at
            // end 0 is taken as end 1.
            const int e = link->End[0].Junc == j->JuncId ? 0 : 1;
            tRoadLinkEnd& end = link->End[e];
            if (end.Pos != nullptr) {
                end.Pos[0] = j->x;
                end.Pos[1] = j->y;
                end.Pos[2] = j->z;
            }
            end.z = j->z;
            tRoadLinkEnd& other = link->End[1 - e];
            const bool noElev = link->ZProfile[0] == nullptr || link->ZProfile[0]->Nodes.Count == 0;
            // A link without elevation nodes takes its height from its ends, so a free far end
            // follows to keep it level. If the far end sits on a junction, that junction decides
            // its height and it is left alone.
            if (noElev && other.JuncObjId == -1) {
                if (other.Pos != nullptr)
                    other.Pos[2] = j->z;
                other.z = j->z;
            }
        });
    }
    roadUpdMarkObj(road, juncObjId);
    return 0;
}

// Frees the junction with everything it owns and clears the caller's slot. The table's count and
// FirstFree are not adjusted here; RoadDeleteJunction does that.
void roadJunctionFree(tRoad* road, tRoadJunction** slot)
{
    if (slot == nullptr || *slot == nullptr)
        return;
    tRoadJunction* j = *slot;
    // Connection paths go before the reference lines they are built on, and both go before the
    // arms.
    roadJunctionDeleteConPaths(road, j);
    roadJunctionFreeRefLines(road, j, -1);
    for (int i = 0; i < j->nSpare; ++i)
        free(j->Spare[i].Buf);
    free(j->Spare);
    // armFree moves LastArm to the previous arm each time and sets it to null with the last one,
    // which ends the loop.
    while (j->LastArm != nullptr)
        armFree(road, j, j->LastArm, false);
    // Freed after the arms, because armFree still looks up and clears its slot in this array.
    free(j->Arms);
    free(j->RefLines);
    free(j->ConPaths);
    roadMaterialDelete(road, &j->Material);
    free(j->SideArms[0]);
    free(j->SideArms[1]);
    free(j->AreaPoints);
    roadLegacyDeleteRoutesUsing(road, nullptr, j, 8);
    roadObjDel(road, j->ObjId);
    free(j);
    *slot = nullptr;
}

void RoadDeleteJunction(tRoad* road, int juncObjId)
{
    if (roadObjCheck(road, "deleting junction", juncObjId, OT_Junction) != 0)
        return;
    // The number is read first, since the record is gone after the free.
    const int slot = juncOf(road, juncObjId)->JuncId;
    roadJunctionFree(road, &road->Junctions.Slots[slot]);
    --road->Junctions.n;
    // Lowers the bound if needed so the slot is found again: with FirstFree 5, deleting slot 2
    // sets it to 2, while deleting slot 7 leaves 5.
    road->Junctions.FirstFree = std::min(road->Junctions.FirstFree, slot);
}

/* ---------------- Arms ---------------- */

void roadJunctionArmSetParams(tRoad* road, tRoadJunctionArm* arm, const tRoadJunctionArmParam* p)
{
    // Goes through roadJunctionArmSetAngle so that the angle is normalised and arms on the same
    // line turn along. That function finds the arm by object id, so the arm must be registered
    // before this is called.
    roadJunctionArmSetAngle(road, arm->ObjId, p->Angle);
    arm->DistKind = p->DistKind;
    arm->Dist = p->Dist;
    arm->Spare = p->Spare;
    roadMaterialSetStr(road, &arm->Material, p->Material, 1.0, 1.0, 1);
}

// Sets one angle and, where all arms share one line, turns the other arms with it so that they
// stay on that line.
int roadJunctionArmSetAngle(tRoad* road, int armObjId, double angleDeg)
{
    const tRoadObj* e = roadObjEntry(road, armObjId);
    if (e == nullptr || e->Type != OT_JunctionArm || e->Record == nullptr)
        return -1;
    auto* arm = static_cast<tRoadJunctionArm*>(e->Record);
    const double a = normAngle(angleDeg);
    tRoadJunction* j = armJunction(road, armObjId);
    /* An arm that is being added is in no ring yet: it has nothing to turn. */
    if (j != nullptr && arm->Next != nullptr) {
        // Classified afresh instead of reading Kind, so the decision rests on the arms as they
        // stand now. It has to happen before any angle changes.
        const int kind = roadJunctionClassify(road, j);
        if (kind == JK_Straight || kind == JK_Fork || kind == JK_TwoArm ||
            kind == JK_StraightExt) {
            const double old = arm->Angle;
            for (tRoadJunctionArm* o = arm->Next; o != arm; o = o->Next) {
                // Arms on the same side take the new angle and the rest its opposite. With arms at
                // 0 and 180, setting the first to 30 moves the second to 210. The arm's own angle
                // is written after the loop.
                o->Angle = std::fabs(o->Angle - old) <= Eps ? a : opposite(a);
                roadUpdMarkObj(road, o->ObjId);
            }
        }
    }
    arm->Angle = a;
    return roadUpdMarkObj(road, armObjId);
}

// Adds an arm to a junction and returns its object id, or -1. The neighbour is a wish for the
// place in the ring: side 1 puts the new arm before it, any other value after it.
int RoadAddJunctionArmWithId(tRoad* road, int juncObjId, int neighbourObjId, int side,
                             const tRoadJunctionArmParam* p, int wantedId)
{
    const char* op = "adding junction arm junction";
    if (roadObjCheck(road, op, juncObjId, OT_Junction) != 0)
        return -1;
    if (neighbourObjId != -1 && roadObjCheck(road, op, neighbourObjId, OT_JunctionArm) != 0)
        return -1;
    if (roadCheckBusy(road) || p == nullptr)
        return -1;
    tRoadJunction* j = juncOf(road, juncObjId);
    tRoadJunctionArm* neighbour = nullptr;
    if (neighbourObjId != -1) {
        /* An arm of another junction would be linked into the wrong ring. */
        if (armJunction(road, neighbourObjId) != j) {
            roadMsgAdd(road, -13, ROAD_MSG_ERR,
                       "Adding junction arm - failed, neighbour arm %d is not an arm of junction "
                       "%d",
                       neighbourObjId, j->JuncId);
            return -1;
        }
        neighbour = armOf(road, neighbourObjId);
        // The wish counts just where angles cannot decide, that is when each existing arm lies on
        // the new arm's line. A new arm at 180 beside arms at 0 and 180 folds to 0 like them and
        // keeps its neighbour; an arm at 90 drops it, and the angle order applies.
        const double folded = fold(normAngle(p->Angle));
        roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
            if (std::fabs(fold(a->Angle) - folded) > Eps)
                neighbour = nullptr;
        });
    }
    if (j->nArms >= ROAD_JUNC_MAX_ARMS) {
        roadMsgAdd(road, -13, ROAD_MSG_ERR,
                   "Adding junction arm - failed, maximum number of junction arms reached");
        return -1;
    }

    // Raised early so that the size test counts the new arm. Each failure exit from here on has to
    // lower it again.
    ++j->nArms;
    if (j->nArms > j->nArmSlots) {
        // The slot array grows 4, 8 and so on. As with the junction table, the search for an empty
        // slot needs the added entries to be null.
        const int n = j->nArmSlots > 0 ? 2 * j->nArmSlots : 4;
        void* grown = roadReallocZero(j->Arms, j->nArmSlots, n, sizeof(tRoadJunctionArm*));
        if (grown == nullptr) {
            --j->nArms;
            return addFail(road, -4, "Adding junction arm - memory allocation failed");
        }
        j->Arms = static_cast<tRoadJunctionArm**>(grown);
        j->nArmSlots = n;
    }
    int slot = 0;
    while (slot < j->nArmSlots && j->Arms[slot] != nullptr)
        ++slot;
    auto* arm = static_cast<tRoadJunctionArm*>(roadCalloc(1, sizeof(tRoadJunctionArm)));
    if (arm == nullptr || slot >= j->nArmSlots) {
        --j->nArms;
        free(arm);
        return addFail(road, -4, "Adding junction arm - memory allocation failed");
    }
    arm->ObjId = roadObjAdd(road, juncObjId, OT_JunctionArm, arm, wantedId);
    if (arm->ObjId < 0) {
        --j->nArms;
        free(arm);
        return addFail(road, -7, "Adding junction arm - creating object failed");
    }
    // The record starts zeroed, and 0 would read as a real link. The value -1 is what the other
    // functions test for to recognise an unconnected arm.
    arm->LinkObjId = arm->LinkId = -1;
    arm->ArmIdx = slot;
    // Next is still null here, which tells the angle setter that there is no ring to turn. Arms
    // already in the junction keep their angles.
    roadJunctionArmSetParams(road, arm, p);
    for (int i = 0; i < 4; ++i)
        arm->VBoundVal[i] = 0;
    // The index is side * 2 + end, so side 0 gets +10 degrees at end 0 and -10 at end 1, and side
    // 1 the reverse.
    arm->VBoundAngle[0] = arm->VBoundAngle[3] = DefaultVAngle;
    arm->VBoundAngle[1] = arm->VBoundAngle[2] = -DefaultVAngle;

    if (j->FirstArm == nullptr) {
        // A single arm is its own neighbour on both sides. This keeps the ring closed, so the
        // linking and walking code needs no special case for the first arm.
        arm->Next = arm->Prev = arm;
        j->FirstArm = j->LastArm = arm;
        j->MainArm[0] = j->MainArm[1] = arm;
    } else {
        if (neighbour != nullptr) {
            if (side == 1) {
                linkBefore(arm, neighbour);
                // Inserting before the first arm makes the new arm first. Inserting after the last
                // one needs no such test, since LastArm is derived from FirstArm below.
                if (j->FirstArm == neighbour)
                    j->FirstArm = arm;
            } else {
                linkAfter(arm, neighbour);
            }
            j->LastArm = j->FirstArm->Prev;
        } else {
            insertByAngle(j, arm);
        }
        // Until now both main arms were the first arm; the second arm added takes over entry 1 and
        // the first keeps entry 0.
        if (j->nArms == 2) {
            j->MainArm[1] = arm;
            j->LastArm = j->FirstArm->Prev;
        }
    }
    // The arm gets its slot once nothing can fail any more. The classification that follows must
    // come after the ring is linked so that it includes the new arm.
    j->Arms[slot] = arm;
    j->Kind = roadJunctionClassify(road, j);
    roadUpdRegister(road, arm->ObjId);
    roadUpdMarkObj(road, arm->ObjId);
    // Reference lines are created automatically from file version 7 on, joining the new arm to
    // each arm already there: a third arm leads to two calls. Straight and fork junctions get
    // none, nor do roads being read or with the automatic creation switched off.
    if (j->nArms >= 2 && j->Kind != JK_Straight && j->Kind != JK_Fork &&
        (road->StateFlags & (ROAD_SF_READING | ROAD_SF_NO_AUTO_JREFS)) == 0 &&
        road->FileVersionMajor > 6) {
        roadJunctionForEachArm(j, [&](tRoadJunctionArm* other) {
            if (other != arm)
                roadJunctionAddArmRefLines(road, juncObjId, arm->ObjId, other->ObjId);
        });
    }
    return arm->ObjId;
}

int RoadAddJunctionArmExt(tRoad* road, int juncObjId, int neighbourObjId, int side,
                          const tRoadJunctionArmParam* param)
{
    return RoadAddJunctionArmWithId(road, juncObjId, neighbourObjId, side, param, -1);
}

int RoadAddJunctionArm(tRoad* road, int juncObjId, const tRoadJunctionArmParam* param)
{
    return RoadAddJunctionArmWithId(road, juncObjId, -1, 0, param, -1);
}

int RoadGetJunctionArm(tRoad* road, int armObjId, tRoadJunctionArmParam* out)
{
    if (int rc = roadObjCheckReady(road, "getting junction arm junction", armObjId, OT_JunctionArm);
        rc != 0)
        return rc;
    if (out == nullptr)
        return -1;
    const tRoadJunctionArm* a = armOf(road, armObjId);
    out->DistKind = a->DistKind;
    out->Dist = a->Dist;
    out->Angle = a->Angle;
    out->Spare = a->Spare;
    out->LinkId = a->LinkId;
    out->Material = materialOut(road, a->Material);
    return 0;
}

// Changes an arm after checking angle and distance. Both checks come before the first write, so a
// rejected call leaves the arm as it was.
int RoadSetJunctionArm(tRoad* road, int armObjId, const tRoadJunctionArmParam* p)
{
    if (int rc = roadObjCheckReady(road, "setting junction arm junction", armObjId, OT_JunctionArm);
        rc != 0)
        return rc;
    if (p == nullptr)
        return -1;
    tRoadJunctionArm* arm = armOf(road, armObjId);
    tRoadJunction* j = armJunction(road, armObjId);

    // In these kinds an arm must stay strictly between its ring neighbours, more than Eps from
    // either, so that changing it cannot reorder the arms.
    if ((j->Kind == JK_General || j->Kind == JK_TwoArm) && j->nArms > 2) {
        double lo = arm->Prev->Angle, hi = arm->Next->Angle, a = normAngle(p->Angle);
        // The gap crosses 0 degrees, so values on the far side are shifted down by one turn. With
        // neighbours at 350 and 20, an angle of 355 becomes -5 and the range (-10, 20); an angle
        // of 10 stays and also fits. A warning shows these shifted numbers.
        if (lo > hi) {
            if (a > lo && a > hi)
                a -= 360;
            lo -= 360;
        }
        if (!(a - lo > Eps && hi - a > Eps)) {
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Setting junction arm failed - invalid angle %f, allowed range [%f,%f]", a,
                       lo, hi);
            return -13;
        }
    }
    if (tRoadLink* link = arm->LinkObjId != -1 ? roadJunctionArmLink(road, arm) : nullptr) {
        const int e = roadJunctionLinkEnd(link, j->JuncId, arm->ArmIdx);
        if (e >= 0) {
            // Just two distance kinds ask for a definite length: the given one, or that of the
            // segment next to the junction, which is the first at link end 0 and the last at end
            // 1. Other kinds are compared as 0.
            double want = 0;
            if (p->DistKind == AD_Length) {
                want = p->Dist;
            } else if (p->DistKind == AD_Segment) {
                const tRoadSegment* seg = e == 0 ? link->RefLine.FirstSeg : link->RefLine.LastSeg;
                want = seg != nullptr ? seg->Length : 0;
            }
            const double limit = roadLinkJuncEntryLimit(road, link, e);
            if (want > limit) {
                roadMsgAdd(road, -2, ROAD_MSG_WARN,
                           "Setting junction arm failed - resulting distance (%f) greater then "
                           "max. allowed distance (%f)",
                           want, limit);
                return -13;
            }
        }
    }
    const double oldAngle = arm->Angle;
    roadJunctionArmSetParams(road, arm, p);
    // An arm may pass 0 degrees without passing a neighbour, and the ring must still begin with
    // the smallest angle. Moving from 350 to 5 between 270 and 30 makes it the first arm. With an
    // unchanged angle the order of arms of equal angle is kept.
    if (j->nArms > 2 && arm->Angle != oldAngle &&
        (arm->Angle > arm->Next->Angle || arm->Angle < arm->Prev->Angle)) {
        unlinkArm(j, arm);
        insertByAngle(j, arm);
    }
    return roadUpdMarkObj(road, armObjId);
}

double RoadGetJunctionArmAngle(tRoad* road, int armObjId)
{
    // -1 cannot be mistaken for an angle, because stored angles lie in [0, 360).
    if (roadObjCheck(road, "getting junction arm junction", armObjId, OT_JunctionArm) != 0)
        return -1;
    return armOf(road, armObjId)->Angle;
}

int RoadSetJunctionArmAngle(tRoad* road, int armObjId, double angleDeg)
{
    if (int rc = roadObjCheckReady(road, "setting junction arm angle", armObjId, OT_JunctionArm);
        rc != 0)
        return rc;
    return roadJunctionArmSetAngle(road, armObjId, angleDeg);
}

int RoadSetJunctionArmVBoundary(tRoad* road, int armObjId, int side, int end, double value,
                                double angleDeg)
{
    if (roadObjCheck(road, "setting junction arm V boundary parameters", armObjId,
                     OT_JunctionArm) != 0)
        return -7;
    // side and end are each 0 or 1 and form an index from 0 to 3; side 1 with end 0 is entry 2.
    // The check keeps other values from reaching outside the arrays.
    if (roadCheckBusy(road) || side < 0 || side > 1 || end < 0 || end > 1)
        return -1;
    tRoadJunctionArm* a = armOf(road, armObjId);
    a->VBoundVal[side * 2 + end] = value;
    a->VBoundAngle[side * 2 + end] = angleDeg * M_PI / 180;
    return roadUpdMarkObj(road, armObjId);
}

int RoadGetJunctionArmVBoundary(tRoad* road, int armObjId, int side, int end, double* value,
                                double* angleDeg)
{
    if (roadObjCheck(road, "getting junction arm V boundary parameters", armObjId,
                     OT_JunctionArm) != 0)
        return -7;
    if (roadCheckBusy(road) || side < 0 || side > 1 || end < 0 || end > 1)
        return -1;
    const tRoadJunctionArm* a = armOf(road, armObjId);
    // Either output may be null if the caller wants just the other. The angle is turned back from
    // radians into the degrees the setter takes.
    if (value != nullptr)
        *value = a->VBoundVal[side * 2 + end];
    if (angleDeg != nullptr)
        *angleDeg = a->VBoundAngle[side * 2 + end] * 180 / M_PI;
    return 0;
}

// Frees the arm and marks the junction for update. The minimum of two arms is not enforced here
// but in RoadDeleteJunctionArm.
void roadJunctionArmFree(tRoad* road, tRoadJunction* junction, tRoadJunctionArm* arm)
{
    if (junction != nullptr && arm != nullptr)
        armFree(road, junction, arm, true);
}

void RoadDeleteJunctionArm(tRoad* road, int armObjId)
{
    if (roadObjCheck(road, "deleting junction arm junction", armObjId, OT_JunctionArm) != 0)
        return;
    tRoadJunction* j = armJunction(road, armObjId);
    // The test sees the count before deletion: three arms may drop to two, two may not drop to
    // one.
    if (j->nArms < 3) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Deleting junction arm failed - a junction needs at least two junction arms, "
                   "please delete junction instead");
        return;
    }
    roadJunctionArmFree(road, j, armOf(road, armObjId));
}

/* ---------------- Main arms and order ---------------- */

int RoadSetJunctionMainArms(tRoad* road, int juncObjId, int arm0ObjId, int arm1ObjId)
{
    const char* op = "setting junction main arms";
    if (roadObjCheck(road, op, juncObjId, OT_Junction) != 0 ||
        roadObjCheck(road, op, arm0ObjId, OT_JunctionArm) != 0 ||
        roadObjCheck(road, op, arm1ObjId, OT_JunctionArm) != 0)
        return -7;
    tRoadJunction* j = juncOf(road, juncObjId);
    tRoadJunctionArm* a0 = armOf(road, arm0ObjId);
    tRoadJunctionArm* a1 = armOf(road, arm1ObjId);
    if (j->Kind == JK_Straight && std::fabs(a0->Angle - a1->Angle) <= Eps && j->nArms != 3) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Setting junction main arms - failed, invalid configuration");
        return -13;
    }
    // Each id was checked to be some arm, not an arm of this junction. A foreign main arm would
    // leave a pointer that deleting its own junction does not clear.
    if (armJunction(road, arm0ObjId) != j || armJunction(road, arm1ObjId) != j) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Setting junction main arms - failed");
        return -13;
    }
    j->MainArm[0] = a0;
    j->MainArm[1] = a1;
    // In these kinds the junction follows the link of main arm 0, so a new choice of that arm
    // brings in the height of its link end. An unconnected arm leaves the height as it is.
    if (j->Kind == JK_Straight || j->Kind == JK_Fork) {
        if (tRoadLink* link = roadJunctionArmLink(road, a0)) {
            const int e = roadJunctionLinkEnd(link, j->JuncId, a0->ArmIdx);
            if (e >= 0)
                roadJunctionTakeLinkHeight(road, j->JuncId, link, e);
        }
    }
    roadUpdMarkObj(road, juncObjId);
    return 0;
}

int RoadGetJunctionMainArms(tRoad* road, int juncObjId, int* arm0ObjId, int* arm1ObjId)
{
    if (roadObjCheck(road, "getting junction main arms", juncObjId, OT_Junction) != 0)
        return -7;
    const tRoadJunction* j = juncOf(road, juncObjId);
    /* A junction without arms has no main arms: both -1. */
    if (arm0ObjId != nullptr)
        *arm0ObjId = j->MainArm[0] != nullptr ? j->MainArm[0]->ObjId : -1;
    if (arm1ObjId != nullptr)
        *arm1ObjId = j->MainArm[1] != nullptr ? j->MainArm[1]->ObjId : -1;
    return 0;
}

int RoadSwitchJunctionArmOrder(tRoad* road, int juncObjId, int armObjIdA, int armObjIdB)
{
    const char* op = "switching arm order";
    if (roadObjCheck(road, op, juncObjId, OT_Junction) != 0 ||
        roadObjCheck(road, op, armObjIdA, OT_JunctionArm) != 0 ||
        roadObjCheck(road, op, armObjIdB, OT_JunctionArm) != 0)
        return -7;
    tRoadJunction* j = juncOf(road, juncObjId);
    tRoadJunctionArm* a = armOf(road, armObjIdA);
    tRoadJunctionArm* b = armOf(road, armObjIdB);
    /* Arms of another junction would be swapped into this ring. */
    if (armJunction(road, armObjIdA) != j || armJunction(road, armObjIdB) != j) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Switching arm order - operation not allowed, arms of another junction");
        return -13;
    }
    // The ring is sorted by angle, so two arms may trade places only if that leaves the sorting
    // intact.
    if (std::fabs(a->Angle - b->Angle) > Eps) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Switching arm order - operation not allowed, arm angles must be equal");
        return -13;
    }
    if (a != b) {
        /* Rebuild the ring from its order with the two places exchanged; first and last follow
         * the arms that now stand at the ends. */
        tRoadJunctionArm* order[ROAD_JUNC_MAX_ARMS];
        int n = 0;
        roadJunctionForEachArm(j, [&](tRoadJunctionArm* x) {
            // Reads the ring in order and swaps the two arms on the way: P, a, b, Q is stored as
            // P, b, a, Q. Links are rewritten after the walk, because the walk itself follows
            // them.
            if (n < ROAD_JUNC_MAX_ARMS)
                order[n++] = x == a ? b : x == b ? a : x;
        });
        for (int i = 0; i < n; ++i) {
            order[i]->Next = order[(i + 1) % n];
            // Adding n before taking the remainder keeps the index from going negative: for i = 0
            // and n = 4 the predecessor is entry 3.
            order[i]->Prev = order[(i + n - 1) % n];
        }
        j->FirstArm = order[0];
        j->LastArm = order[n - 1];
    }
    roadUpdMarkObj(road, juncObjId);
    return 0;
}

/* ---------------- Queries ---------------- */

int RoadGetJunctionConnectedLink(tRoad* road, int juncObjId, int armIdx)
{
    if (roadObjCheck(road, "getting connected link for junction", juncObjId, OT_Junction) != 0)
        return -1;
    const tRoadJunction* j = juncOf(road, juncObjId);
    if (armIdx < 0 || armIdx >= j->nArmSlots || j->Arms[armIdx] == nullptr) {
        roadMsgAdd(road, -13, ROAD_MSG_ERR,
                   "Getting connected link for junction failed - invalid junction arm id '%d'",
                   armIdx);
        return -1;
    }
    // The result is -1 for an arm without a link too, so just the error message tells that case
    // from a bad arm index.
    return j->Arms[armIdx]->LinkObjId;
}

int RoadGetJunctionInfo(tRoad* road, int juncId, tRoadJunctionInfo* out)
{
    // Expects the table number of the junction, unlike most functions here, which take an object
    // id.
    if (road == nullptr || roadJunctionIdInvalid(road, juncId) || out == nullptr)
        return -13;
    if (roadCheckBusy(road))
        return -6;
    const tRoadJunction* j = roadJunctionGet(road, juncId);
    out->JuncId = j->JuncId;
    out->ObjId = j->ObjId;
    out->nArms = j->nArms;
    int i = 0;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        // The output arrays hold eight entries, filled in ring order, not by slot number. Entries
        // beyond the number of arms are not written.
        if (i < 8) {
            out->LinkId[i] = a->LinkId;
            out->Angle[i] = a->Angle;
            ++i;
        }
    });
    return 0;
}

int RoadGetJunctionCount(const tRoad* road)
{
    return road != nullptr ? road->Junctions.n : -1;
}

int RoadFindJunction(tRoad* road, double x, double y, double z, double tolXY, double tolZ)
{
    if (road == nullptr || roadCheckBusy(road) || road->Junctions.n <= 0)
        return -1;
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        // Returns the first match in slot order, not the nearest one. The comparison is strict and
        // per axis, so a tolerance of 0 finds nothing, not even an exact hit.
        if (j != nullptr && std::fabs(j->x - x) < tolXY && std::fabs(j->y - y) < tolXY &&
            std::fabs(j->z - z) < tolZ)
            return j->ObjId;
    }
    return -1;
}

/* ---------------- Operation table rows ---------------- */

int roadJunctionOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddJunctionWithId(road, static_cast<const tRoadJunctionParam*>(a->Param),
                                 a->WantedId);
}

int roadJunctionOpGet(tRoad* road, int id, int, void* p)
{
    return RoadGetJunction(road, id, static_cast<tRoadJunctionParam*>(p));
}

int roadJunctionOpSet(tRoad* road, int id, int, const void* p)
{
    return RoadSetJunction(road, id, static_cast<const tRoadJunctionParam*>(p));
}

int roadJunctionOpDelete(tRoad* road, int id)
{
    RoadDeleteJunction(road, id);
    // The result is 0 even if the id was rejected; a failure shows up in the messages alone. The
    // arm deletion row behaves the same way.
    return 0;
}

int roadJunctionOpUpdate(tRoad* road, tRoadObj* entry, int)
{
    auto* j = entry != nullptr ? static_cast<tRoadJunction*>(entry->Record) : nullptr;
    if (j == nullptr)
        return -1;
    return roadJunctionUpdate(road, j);
}

void roadJunctionOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                void* ctx)
{
    const auto* j = x != nullptr ? static_cast<const tRoadJunction*>(x->Record) : nullptr;
    // Junctions have dependencies in PHASE_4 alone: each arm, and for connected arms the link's
    // reference line and its elevation profiles, which must be ready before the junction is
    // computed.
    if (phase != PHASE_4 || j == nullptr)
        return;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        visit(ctx, a->ObjId, PHASE_VIRTUAL);
        const tRoadLink* link = a->LinkObjId != -1 ? roadJunctionArmLink(road, a) : nullptr;
        if (link == nullptr)
            return;
        if (link->RefLine.ObjId >= 0)
            visit(ctx, link->RefLine.ObjId, PHASE_3);
        for (const tRoadZProfile* zp : link->ZProfile) {
            if (zp != nullptr && zp->ObjId >= 0)
                visit(ctx, zp->ObjId, PHASE_2);
        }
    });
}

void roadJunctionOpSuccessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                              void* ctx)
{
    const auto* j = x != nullptr ? static_cast<const tRoadJunction*>(x->Record) : nullptr;
    if (phase != PHASE_4 || j == nullptr || j->RefLines == nullptr)
        return;
    // Walks all slots and skips the empty ones, since the array of reference lines may have gaps.
    for (int k = 0; k < j->nRefLineSlots; ++k)
        if (j->RefLines[k] != nullptr)
            visit(ctx, j->RefLines[k]->ObjId, PHASE_5);
}

int roadJunctionOpMarkInstead(tRoad* road, tRoadObj* x)
{
    const auto* j = x != nullptr ? static_cast<const tRoadJunction*>(x->Record) : nullptr;
    if (j == nullptr || j->FirstArm == nullptr)
        return 0;
    // Marking the arms reaches the junction as well, because each arm names it as its successor.
    // Returning 0 for a junction without arms tells the caller that nothing was marked in its
    // place.
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) { roadUpdMarkObj(road, a->ObjId); });
    return 1;
}

int roadJunctionArmOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    // For arms the generic arguments mean: ParentId is the junction, Index the object id of the
    // neighbour arm or -1, and Side the side of that neighbour.
    return RoadAddJunctionArmWithId(road, a->ParentId, a->Index, a->Side,
                                    static_cast<const tRoadJunctionArmParam*>(a->Param),
                                    a->WantedId);
}

int roadJunctionArmOpGet(tRoad* road, int id, int, void* p)
{
    return RoadGetJunctionArm(road, id, static_cast<tRoadJunctionArmParam*>(p));
}

int roadJunctionArmOpSet(tRoad* road, int id, int, const void* p)
{
    return RoadSetJunctionArm(road, id, static_cast<const tRoadJunctionArmParam*>(p));
}

int roadJunctionArmOpDelete(tRoad* road, int id)
{
    RoadDeleteJunctionArm(road, id);
    return 0;
}

void roadJunctionArmOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                                 void* ctx)
{
    if (phase != PHASE_VIRTUAL || x == nullptr || x->Parent == nullptr)
        return;
    // Counterpart of the junction's predecessor list: a changed arm leads on to its junction in
    // PHASE_4 and to the reference line of its link in PHASE_0. Both ends must name the same
    // phases for the update order to hold.
    visit(ctx, x->Parent->Id, PHASE_4);
    const auto* a = static_cast<const tRoadJunctionArm*>(x->Record);
    const tRoadLink* link = a != nullptr && a->LinkObjId != -1 ? roadJunctionArmLink(road, a) : nullptr;
    if (link != nullptr && link->RefLine.ObjId >= 0)
        visit(ctx, link->RefLine.ObjId, PHASE_0);
}
