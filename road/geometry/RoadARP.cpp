/*
 * Aligned reference points: six poses per lane (not on a roadside lane) on its left border,
 * centre and right border at the start (slots 0..2) and the end (3..5) of its lane section, or
 * at the link's junction-entry points when those lie inside the section. Junction reference
 * lines name them as their start or end point and follow them when lanes change.
 */
#include "road/geometry/roadLane.h"

#include "road/core/roadNodeList.h"
#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>
#include <vector>

static_assert(sizeof(tRoadARP) <= ROAD_STORE_MAX_BYTES, "an ARP's record is a block of the road's store");

namespace {

constexpr double Eps = 1e-9;
constexpr int FlagAtStartEntry = 0x80;
constexpr int FlagAtEndEntry = 0x100;
constexpr double SlotG[ROAD_LANE_N_ARPS] = {0.5, 0.0, -0.5, 0.5, 0.0, -0.5};

double cubic(const double c[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }
double cubicSlope(const double c[4], double x) { return (3.0 * c[3] * x + 2.0 * c[2]) * x + c[1]; }

tRoadLane* laneOf(tRoad* road, int id)
{
    const tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == OT_Lane ? static_cast<tRoadLane*>(e->Record) : nullptr;
}

tRoadRefLine* refLineOf(tRoadObj* e)
{
    return e != nullptr && e->Type == OT_RefLine ? static_cast<tRoadRefLine*>(e->Record) : nullptr;
}

/* Ids of an entry's dependants: the lists change while they are handed over. */
std::vector<int> dependantIds(const tRoadObj* e)
{
    std::vector<int> ids;
    const tRoadObjPtrList& deps = roadObjDependants(e);
    for (int i = 0; i < deps.nSlots && deps.Slots != nullptr; i++)
        if (deps.Slots[i] != nullptr)
            ids.push_back(deps.Slots[i]->Id);
    return ids;
}

} // namespace

int roadLaneAddARP(tRoad* road, int laneId, int slot, int wantedId)
{
    tRoadLane* lane = road != nullptr ? laneOf(road, laneId) : nullptr;
    if (lane == nullptr || slot < 0 || slot >= ROAD_LANE_N_ARPS)
        return -1;
    /* A road has six for every lane: their records come from the road's store. */
    auto* arp = static_cast<tRoadARP*>(roadStoreGetZero(roadStoreOf(road), sizeof(tRoadARP)));
    if (arp == nullptr)
        return -1;
    const int id = roadObjAdd(road, laneId, OT_ARP, arp, wantedId);
    if (id < 0) {
        roadStorePut(roadStoreOf(road), arp, sizeof(tRoadARP));
        return -1;
    }
    arp->ObjId = id;
    arp->LaneId = laneId;
    arp->Slot = slot;
    if (lane->ARP[slot] != nullptr)
        roadARPDelete(road, &lane->ARP[slot]);
    lane->ARP[slot] = arp;
    roadUpdRegister(road, id);
    return id;
}

int roadLaneAddARPs(tRoad* road, int laneId)
{
    for (int k = 0; k < ROAD_LANE_N_ARPS; k++)
        roadLaneAddARP(road, laneId, k, -1);
    return 0;
}

void roadARPDelete(tRoad* road, tRoadARP** slot)
{
    if (slot == nullptr || *slot == nullptr)
        return;
    tRoadARP* arp = *slot;
    *slot = nullptr;
    /* While the whole road goes, the lines that start or end at the point go too and its record
     * goes with the store: only its entry is dropped. */
    if (road != nullptr && (road->StateFlags & ROAD_SF_DELETING) != 0) {
        roadObjDel(road, arp->ObjId);
        return;
    }
    if (tRoadObj* e = road != nullptr ? roadObjEntry(road, arp->ObjId) : nullptr; e != nullptr) {
        for (int depId : dependantIds(e)) {
            if (tRoadRefLine* rl = refLineOf(roadObjEntry(road, depId)); rl != nullptr) {
                if (rl->StartRef == arp->ObjId)
                    rl->StartRef = -1;
                if (rl->EndRef == arp->ObjId)
                    rl->EndRef = -1;
            }
        }
        roadObjDel(road, arp->ObjId);
    }
    roadStorePut(roadStoreOf(road), arp, sizeof(tRoadARP));
}

int roadLaneDeleteARPs(tRoad* road, int laneId)
{
    if (tRoadLane* lane = road != nullptr ? laneOf(road, laneId) : nullptr; lane != nullptr)
        for (tRoadARP*& arp : lane->ARP)
            roadARPDelete(road, &arp);
    return 0;
}

void roadLaneMoveARPDependants(tRoad* road, int mode, tRoadLane* oldLane, tRoadLane* newLane)
{
    if (road == nullptr || oldLane == nullptr || newLane == nullptr)
        return;
    for (int k = 0; k < ROAD_LANE_N_ARPS; k++) {
        const tRoadARP* p = oldLane->ARP[k];
        const tRoadARP* q = newLane->ARP[k];
        if (p == nullptr || q == nullptr)
            continue;
        if ((mode == 0 && (p->Flags & FlagAtEndEntry) != 0) ||
            (mode == 1 && (p->Flags & FlagAtStartEntry) != 0))
            continue;
        const tRoadObj* e = roadObjEntry(road, p->ObjId);
        if (e == nullptr)
            continue;
        for (int depId : dependantIds(e)) {
            if (tRoadRefLine* rl = refLineOf(roadObjEntry(road, depId)); rl != nullptr) {
                if (rl->StartRef == p->ObjId)
                    rl->StartRef = q->ObjId;
                if (rl->EndRef == p->ObjId)
                    rl->EndRef = q->ObjId;
            }
            roadObjMoveDepend(road, 0, depId, p->ObjId, q->ObjId);
        }
    }
}

int RoadGetLaneARP(tRoad* road, int laneId, int slot)
{
    if (roadObjCheck(road, "get lane arp", laneId, OT_Lane) != 0)
        return -1;
    if (slot < 0 || slot >= ROAD_LANE_N_ARPS) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Get lane ARP - invalid ARP position %d", slot);
        return -1;
    }
    const tRoadARP* arp = laneOf(road, laneId)->ARP[slot];
    if (arp == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Get lane ARP - not available");
        return -1;
    }
    return arp->ObjId;
}

namespace {

/* The entry of id, taken from `near` (a registry neighbour the caller holds) when it is that
 * id's: the update pass hands the point's entry over, whose parent is its lane and the lane's
 * parent its section, so the pass finds them without asking the table. */
tRoadObj* entryOf(const tRoad* road, tRoadObj* near, int id)
{
    return near != nullptr && near->Id == id ? near : roadObjEntry(road, id);
}

int arpUpdate(tRoad* road, tRoadARP* arp, tRoadObj* self)
{
    if (road == nullptr || arp == nullptr)
        return -1;
    self = entryOf(road, self, arp->ObjId);
    tRoadObj* laneEntry = entryOf(road, self != nullptr ? self->Parent : nullptr, arp->LaneId);
    const tRoadLane* lane = laneEntry != nullptr && laneEntry->Type == OT_Lane
                                ? static_cast<const tRoadLane*>(laneEntry->Record)
                                : nullptr;
    if (lane == nullptr)
        return -1;
    const tRoadObj* lsEntry = entryOf(road, laneEntry->Parent, lane->LaneSectionId);
    const tRoadLaneSection* ls = lsEntry != nullptr && lsEntry->Type == OT_LaneSection
                                     ? static_cast<const tRoadLaneSection*>(lsEntry->Record)
                                     : nullptr;
    const tRoadLink* link = ls != nullptr ? roadLaneSectionGetLink(road, ls) : nullptr;
    if (link == nullptr || ls->BorderRecs.Count <= 0)
        return -1;
    const tRoadNodeList& recs = ls->BorderRecs;
    const double a = ls->s0, len = ls->Length;
    const double e0 = link->End[0].sJuncEntry[0], e1 = link->End[1].sJuncEntry[0];

    /* Start and end records with the s inside them. */
    const tRoadNodeHead* startRec;
    double x0;
    const bool startInside = a - Eps <= e0 && e0 < a + len - Eps;
    if (startInside) {
        const int i = roadNodeListFind(&recs, e0 - a, -1, nullptr);
        if (i < 0)
            return -1;
        startRec = recs.Items[i];
        x0 = e0 - a - startRec->s;
    } else {
        startRec = recs.Items[0];
        x0 = 0.0;
    }
    const tRoadNodeHead* endRec;
    double x1;
    arp->Flags &= ~(FlagAtStartEntry | FlagAtEndEntry);
    const bool isStartSlot = arp->Slot >= 0 && arp->Slot <= 2;
    if (isStartSlot && startInside)
        arp->Flags |= FlagAtStartEntry;
    if (e1 - a > Eps && e1 <= a + len + Eps) {
        const int i = roadNodeListFind(&recs, e1 - a, -1, nullptr);
        if (i < 0)
            return -1;
        endRec = recs.Items[i];
        x1 = e1 - a - endRec->s;
        if (arp->Slot >= 3 && arp->Slot <= 5)
            arp->Flags |= FlagAtEndEntry;
    } else {
        /* The section's end: the closing record sits there with no length of its own, so
         * the cubics of the record before it are evaluated over their whole length, as the
         * lookups do. */
        endRec = recs.Items[recs.Count >= 2 ? recs.Count - 2 : 0];
        x1 = endRec->ds;
    }
    if (arp->Slot < 0 || arp->Slot >= ROAD_LANE_N_ARPS)
        return -1;

    const auto* rec = reinterpret_cast<const tRoadLaneBorderRec*>(isStartSlot ? startRec : endRec);
    const double x = isStartSlot ? x0 : x1;
    if (lane->Side < 0 || lane->Side > 1 || lane->Idx < 0 || lane->Idx >= rec->nLanes[lane->Side] ||
        rec->Lanes[lane->Side] == nullptr)
        return -1;
    const tRoadLanePoly& p = rec->Lanes[lane->Side][lane->Idx];
    const double g = SlotG[arp->Slot];
    const double s = x + a + rec->Head.s;
    const double t = cubic(p.c, x) + g * cubic(p.w, x);
    double pos[2], dir[2];
    if (roadRefLineCalcXY(road, &link->RefLine, s, t, pos, dir, 0) != 0)
        return -1;
    double angle = std::atan2(cubicSlope(p.c, x) + g * cubicSlope(p.w, x), 1.0);
    if (!(std::fabs(dir[0]) < Eps && std::fabs(dir[1]) < Eps))
        angle += std::atan2(dir[1], dir[0]);
    arp->Pos[0] = pos[0];
    arp->Pos[1] = pos[1];
    arp->Dir[0] = std::cos(angle);
    arp->Dir[1] = std::sin(angle);
    roadUpdMarkDependants(road, self);
    return 0;
}

} // namespace

int roadARPUpdate(tRoad* road, tRoadARP* arp)
{
    return arpUpdate(road, arp, nullptr);
}

int roadARPOpUpdate(tRoad* road, tRoadObj* entry, int)
{
    return entry != nullptr ? arpUpdate(road, static_cast<tRoadARP*>(entry->Record), entry) : -1;
}
