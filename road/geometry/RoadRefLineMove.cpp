/*
 * Moving the start of a reference line with everything measured from it, the three adjustment
 * operations that apply the same shifts on request, turning a reference line round, and the
 * objects bound to a lane when the lane is deleted or its section split.
 *
 * A shift x is added to every s measured from the moved end; values measured from the other end
 * stay, since that end did not move. The first lane section always starts at 0 and never moves;
 * automatic profile nodes (reference -2) sit at the ends and follow the update.
 */
#include "road/geometry/roadRefLineMove.h"

#include "road/core/roadRefConv.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadZProfile.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr double Eps = 1e-9;

bool fromStart(int kind) { return (kind & ~2) == 0; }
bool fromEnd(int kind) { return (kind & ~2) == 1; }

/* Types for which an s of 0 at the shifted end means "from that very end of the line": a shift
 * keeps them there instead of moving them off the line. */
bool keepsZeroStart(int type)
{
    return type == OT_BumpWave || type == OT_TrfBarrier || type == OT_RoadMarking ||
           type == OT_GuidePost || type == OT_TreeStrip;
}

void shiftLaneSections(tRoad* road, tRoadLink* link, double x)
{
    tRoadLaneSection* first = link->FirstLaneSection;
    for (tRoadLaneSection* ls = first != nullptr ? first->Next : nullptr; ls; ls = ls->Next) {
        ls->s0 += x;
        if (ls->s0 <= Eps)
            ls->s0 = 0.0;
    }
    roadUpdMarkObj(road, link->ObjId);
}

/* Profile nodes given from the start (side 0) or from the end (side 1); others stay. */
void shiftProfiles(tRoad* road, tRoadLink* link, double x, int side)
{
    for (tRoadZProfile* profile : link->ZProfile) {
        if (profile == nullptr)
            continue;
        tRoadNodeList& nodes = profile->Nodes;
        for (int i = 0; i < nodes.Count; ++i) {
            auto* n = static_cast<tRoadNode1D*>(roadNodeListGet(&nodes, i));
            if (n == nullptr || n->RefObj == ROAD_NODE_AUTO_REF)
                continue;
            if ((side == 0 && fromStart(n->sRefKind)) || (side == 1 && fromEnd(n->sRefKind)))
                n->sOffset += x;
        }
        roadUpdMarkObj(road, profile->ObjId);
    }
}

/* The lane section an object is measured on: the section itself or a lane's section. */
const tRoadLaneSection* sectionOfDepend(const tRoad* road, int dependsOn)
{
    const tRoadObj* d = dependsOn >= 0 ? roadObjEntry(road, dependsOn) : nullptr;
    if (d == nullptr || d->Record == nullptr)
        return nullptr;
    if (d->Type == OT_LaneSection)
        return static_cast<const tRoadLaneSection*>(d->Record);
    if (d->Type == OT_Lane)
        return roadLaneGetSection(road, static_cast<const tRoadLane*>(d->Record));
    return nullptr;
}

/* The lists a move shifts, and whether their objects may be measured on another object. */
struct ShiftedList {
    int Kind;
    bool Depends;
};
constexpr ShiftedList ShiftedLists[] = {
    {OLK_Bump, true},        {OLK_Marker, false},      {OLK_Mount, true},
    {OLK_TrfBarrier, true},  {OLK_RoadMarking, true},  {OLK_TreeStrip, false},
    {OLK_Geometry, true},    {OLK_GuidePost, false},   {OLK_RoadPainting, true},
    {OLK_SignPlate, true},   {OLK_Bridge, false},      {OLK_Tunnel, false},
};

int dependsOnOf(const tRoadObjSPlace& p) { return p.DependsOn != nullptr ? *p.DependsOn : -1; }

/* The object ids of a list in order, an id repeated right after itself once (a connected
 * marking may sit in its list more than once). Taken before the walk, since deleting or adding
 * objects reorders the list. */
std::vector<int> listIds(const tRoadObjList& list)
{
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(list.Count > 0 ? list.Count : 0));
    for (int i = 0; i < list.Count && list.Items != nullptr; ++i) {
        const tRoadObjPlace* o = list.Items[i];
        if (o != nullptr && (ids.empty() || ids.back() != o->ObjId))
            ids.push_back(o->ObjId);
    }
    return ids;
}

/* Adds a copy of an object's parameter record on the new lane, from its start to `end`. */
void addCopyOnLane(tRoad* road, int objId, int type, int laneId, double end, int endKind)
{
    const int size = roadParamSize(type);
    if (size <= 0)
        return;   /* the type keeps no parameter record to copy */
    std::vector<double> buf((static_cast<size_t>(size) + sizeof(double) - 1) / sizeof(double));
    void* rec = buf.data();
    if (roadObjOpGet(road, objId, type, rec) != 0)
        return;
    tRoadObjSPlace place;
    if (roadSensObjParamSPlace(type, rec, &place) != 0) {
        roadParamClearType(road, type, rec);
        return;
    }
    *place.s[0] = 0.0;
    *place.sRef[0] = 0;
    *place.s[1] = end;
    *place.sRef[1] = endKind;
    const tRoadObjAddArgs args = {type, laneId, -1, rec, -1, -1, -1};
    roadObjOpAdd(road, &args);
    roadParamClearType(road, type, rec);
}

tRoadLink* linkOfId(tRoad* road, const char* op, int linkObjId)
{
    if (roadObjCheck(road, op, linkObjId, OT_Link) != 0)
        return nullptr;
    return static_cast<tRoadLink*>(roadObjEntry(road, linkObjId)->Record);
}

} // namespace

/* ---------------- Moving the start ---------------- */

int roadRefLineMoveStart(tRoad* road, tRoadRefLine* rl, int direction)
{
    if (rl == nullptr)
        return -1;
    tRoadLink* link = rl->Link;
    if (link != nullptr && (link->FirstLaneSection == nullptr || link->LastLaneSection == nullptr))
        return 0;
    tRoadSegment* first = rl->FirstSeg;
    if (first == nullptr)
        return -1;
    const bool backward = direction != 0;

    /* A new first segment whose length cannot be had would shift everything by -1: refuse
     * before anything (its form, the start) is changed. */
    double given = 0.0;
    if (backward && (given = roadSegCalcLength(road, first)) < 0.0)
        return -1;
    double pos[2] = {rl->StartPos[0], rl->StartPos[1]};
    double dir[2] = {rl->StartDir[0], rl->StartDir[1]};
    if (roadSegGetEnd(road, first, backward ? 1 : 0, pos, dir) != 0)
        return -1;
    rl->StartPos[0] = pos[0];
    rl->StartPos[1] = pos[1];
    rl->StartDir[0] = dir[0];
    rl->StartDir[1] = dir[1];

    double x;
    if (backward) {
        x = roadSegCalcLength(road, first);   /* of its forward form */
        if (x < 0.0)
            x = given;
    } else {
        x = -first->Length;
        /* Not built yet (added and deleted between updates): the start still moves over its
         * whole course, so must everything measured from it. */
        if (const double len = first->Length < Eps ? roadSegCalcLength(road, first) : 0.0;
            len > 0.0)
            x = -len;
    }
    /* Objects first: one measured on a later lane section takes the part of the shift that
     * pushes that section below 0, from where the section began before it moved. */
    if (rl->ObjLists != nullptr)
        roadRefLineShiftObjects(road, link, rl->ObjLists, x, 0);
    if (link != nullptr) {
        shiftLaneSections(road, link, x);
        shiftProfiles(road, link, x, 0);
    }
    return 0;
}

void roadRefLineShiftObjects(tRoad* road, tRoadLink* link, tRoadRefObjLists* lists, double x,
                             int side)
{
    if (lists == nullptr)
        return;
    for (const ShiftedList& sl : ShiftedLists) {
        const tRoadObjList& list = lists->Lists[sl.Kind];
        for (int i = 0; i < list.Count && list.Items != nullptr; ++i) {
            tRoadObjPlace* o = list.Items[i];
            tRoadObj* e = o != nullptr ? roadObjEntry(road, o->ObjId) : nullptr;
            if (e == nullptr)
                continue;
            tRoadObjSPlace p;
            roadObjOpSPlace(road, e, &p);
            roadRefObjShiftS(road, o->ObjId, x, link, sl.Depends ? dependsOnOf(p) : -1, o, side);
        }
    }
}

void roadRefObjShiftS(tRoad* road, int objId, double x, tRoadLink* link, int dependsOn,
                      tRoadObjPlace* obj, int side)
{
    tRoadObj* e = roadObjEntry(road, objId);
    if (e == nullptr || obj == nullptr || e->Record != obj)
        return;
    tRoadObjSPlace p;
    if (roadObjOpSPlace(road, e, &p) != 0)
        return;   /* its type keeps no placement to shift */
    if (link != nullptr) {
        const tRoadLaneSection* ls = sectionOfDepend(road, dependsOn);
        if (ls != nullptr && ls != link->FirstLaneSection) {
            if (x >= -Eps)
                return;
            x += ls->s0;
            if (x >= -Eps)
                return;
        }
    }
    const bool keepZero = keepsZeroStart(e->Type);
    bool (*const measured)(int) = side == 0 ? fromStart : side == 1 ? fromEnd : nullptr;
    for (int end = 0; end < 2 && measured != nullptr; ++end) {
        if (p.s[end] == nullptr || p.sRef[end] == nullptr || !measured(*p.sRef[end]))
            continue;
        if (keepZero && end == side && std::fabs(*p.s[end]) <= Eps)
            continue;
        *p.s[end] += x;
    }
    roadUpdMarkObj(road, objId);
}

/* ---------------- Adjustment on request ---------------- */

int RoadAdjustLaneSections(tRoad* road, int linkObjId, double x)
{
    tRoadLink* link = linkOfId(road, "adjusting lane sections", linkObjId);
    if (link == nullptr)
        return -7;
    shiftLaneSections(road, link, x);
    return 0;
}

int RoadAdjustZProfile(tRoad* road, int linkObjId, double x, int side)
{
    tRoadLink* link = linkOfId(road, "adjusting zprofile", linkObjId);
    if (link == nullptr)
        return -7;
    shiftProfiles(road, link, x, side);
    return 0;
}

int RoadAdjustRefLineObjects(tRoad* road, int refLineObjId, double x, int side)
{
    if (roadObjCheck(road, "adjusting refline objects", refLineObjId, OT_RefLine) != 0)
        return -7;
    auto* rl = static_cast<tRoadRefLine*>(roadObjEntry(road, refLineObjId)->Record);
    if (rl == nullptr || rl->Link == nullptr)
        return -1;
    if (rl->ObjLists != nullptr)
        roadRefLineShiftObjects(road, rl->Link, rl->ObjLists, x, side);
    return 0;
}

/* ---------------- Reversing ---------------- */

int roadRefLineReverse(tRoad* road, tRoadRefLine* rl)
{
    if (rl == nullptr)
        return -1;
    std::swap(rl->EndFixed[0], rl->EndFixed[1]);
    const double startDir[2] = {rl->StartDir[0], rl->StartDir[1]};
    rl->StartDir[0] = -rl->EndDir[0];
    rl->StartDir[1] = -rl->EndDir[1];
    rl->EndDir[0] = -startDir[0];
    rl->EndDir[1] = -startDir[1];
    for (int i = 0; i < 3; ++i)
        std::swap(rl->StartPos[i], rl->EndPos[i]);
    std::swap(rl->Shape[0], rl->Shape[1]);

    for (int i = 0; i < rl->nSegSlots && rl->Segs != nullptr; ++i) {
        if (tRoadSegment* seg = rl->Segs[i]; seg != nullptr)
            std::swap(seg->Prev, seg->Next);
    }
    std::swap(rl->FirstSeg, rl->LastSeg);

    for (tRoadSegment* seg = rl->FirstSeg; seg != nullptr; seg = seg->Next) {
        roadSegTurnRound(seg);
        switch (seg->Kind) {
        case ST_File:
            if (seg->File != nullptr)
                seg->File->Reversed = !seg->File->Reversed;
            break;
        case ST_PointList: {
            if (seg->Length < Eps) {
                seg->P[0] = -seg->P[0];
                seg->P[1] = -seg->P[1];
                continue;   /* nothing to rebuild */
            }
            /* The old start is the new end: its direction, turned, from the old pieces. */
            int hint = 0;
            const int idx = roadNodeListFind(&rl->Pieces, seg->s0, 0, &hint);
            const auto* piece =
                static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&rl->Pieces, idx));
            if (piece != nullptr) {
                seg->P[0] = -piece->x[1];
                seg->P[1] = -piece->y[1];
                if (seg->P[2] != 0) {
                    const double start[2] = {piece->x[0], piece->y[0]};
                    roadPointListReverse(road, &seg->Points, start);
                }
                /* Relative points stay: their frame has the start direction (1, 0) in road
                 * axes, so no re-expression lays them over the same ground backwards. */
            }
            break;
        }
        default: break;
        }
        roadUpdMarkObj(road, seg->ObjId);
    }
    return RoadBuilderUpdate(road, rl->Link != nullptr ? PHASE_1 : PHASE_6);
}

/* ---------------- Objects bound to a lane ---------------- */

int roadRefLineDelLaneObjects(tRoad* road, tRoadRefLine* rl, int laneId)
{
    /* No lane (-1) would match every unbound object. */
    if (rl == nullptr || rl->ObjLists == nullptr || laneId < 0)
        return 0;
    for (int kind : {OLK_RoadMarking, OLK_TrfBarrier, OLK_Bump}) {
        for (int id : listIds(rl->ObjLists->Lists[kind])) {
            tRoadObj* e = roadObjEntry(road, id);
            tRoadObjSPlace p;
            if (e == nullptr || roadObjOpSPlace(road, e, &p) != 0 || dependsOnOf(p) != laneId)
                continue;
            roadObjOpDelete(road, id, e->Type);
        }
    }
    return 0;
}

int roadRefLineSplitLaneObjects(tRoad* road, tRoadRefLine* rl, double split, double length,
                                int oldLaneId, int newLaneId)
{
    if (rl == nullptr || rl->ObjLists == nullptr || oldLaneId == -1 || newLaneId == -1)
        return 0;
    const double S = split, L = length;
    for (int kind : {OLK_RoadMarking, OLK_TrfBarrier}) {
        for (int id : listIds(rl->ObjLists->Lists[kind])) {
            tRoadObj* e = roadObjEntry(road, id);
            tRoadObjSPlace p;
            if (e == nullptr || e->Record == nullptr || roadObjOpSPlace(road, e, &p) != 0 ||
                dependsOnOf(p) != oldLaneId || p.nPoints > 0)
                continue;
            if (p.s[0] == nullptr || p.s[1] == nullptr || p.sRef[0] == nullptr ||
                p.sRef[1] == nullptr)
                continue;
            const auto* place = static_cast<const tRoadObjPlace*>(e->Record);
            const double start = place->sRange[0], end = place->sRange[1];
            if (end <= S + Eps) {
                /* Before the split: the old section now ends L earlier. */
                for (int k = 0; k < 2; ++k) {
                    if (*p.sRef[k] != 0)
                        *p.s[k] -= L;
                }
            } else if (start >= S - Eps) {
                /* Behind the split: onto the new lane, keeping its own end (measured from the
                 * end it stays, from the start it moves with the start). */
                *p.s[0] = std::max(0.0, start - S);
                *p.sRef[0] = 0;
                if (*p.sRef[1] == 0)
                    *p.s[1] = end - S;
                *p.DependsOn = newLaneId;
                roadObjMoveDepend(road, 0, id, oldLaneId, newLaneId);
            } else {
                /* Across the split: the old part ends at the old section's end, the rest runs
                 * on as a copy on the new lane. */
                const int endKind = *p.sRef[1];
                const double g = endKind != 0 ? *p.s[1] : end - S;
                *p.s[1] = 0.0;
                *p.sRef[1] = 1;
                if (*p.sRef[0] != 0)
                    *p.s[0] -= L;
                addCopyOnLane(road, id, e->Type, newLaneId, g, endKind);
            }
            roadUpdMarkObj(road, id);
        }
    }
    return 0;
}
