/*
 * The lane-section step of the builder update: lane widths, the section's and the link's
 * lateral offsets and the lane order become the section's border records.
 *
 * One pass walks the breakpoints of all width and offset nodes with forward-only cursors; each
 * breakpoint gets a record whose cubics are the nodes' cubics re-expanded about it. The records
 * are built into a fresh list that replaces the old one only when every record could be stored:
 * lookups never see a list with a gap, and a failed update keeps the previous records.
 */
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"

#include "road/core/RoadSpline.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double Eps = 1e-9;

/* A node list walked forwards: the node whose interval holds the current breakpoint. */
struct Cursor {
    const tRoadNodeList* List = nullptr;
    int Idx = -1;          /* -1: no nodes, contributes nothing */
    double Shift = 0.0;    /* node s minus Shift is the section's local s */

    bool active() const { return List != nullptr && Idx >= 0 && Idx < List->Count; }
    const tRoadNode1D& node(int i) const
    {
        return *static_cast<const tRoadNode1D*>(roadNodeListGet(List, i));
    }
    bool hasNext() const { return active() && Idx + 1 < List->Count; }
    double nextS() const { return node(Idx + 1).Head.s - Shift; }
    /* The current node's cubic expanded about local s v, added to out. */
    void addCubic(double v, double out[4]) const
    {
        if (!active())
            return;
        const tRoadNode1D& n = node(Idx);
        const double p[4] = {n.a, n.b, n.c, n.d};
        double q[4];
        roadPolyShift(3, n.Head.s - Shift - v, 0.0, p, q);
        for (int k = 0; k < 4; k++)
            out[k] += q[k];
    }
    void advance(double v)
    {
        while (hasNext() && nextS() <= v + Eps)
            Idx++;
    }
};

void axpy(double a, const double x[4], double y[4])
{
    for (int k = 0; k < 4; k++)
        y[k] += a * x[k];
}

/* Centres from the centre-line offset outwards, road edges and outer borders. */
void fillCentres(tRoadLaneBorderRec& r, const bool roadside[2])
{
    for (int side = 0; side < 2; side++) {
        const double sgn = side == 0 ? 1.0 : -1.0;
        tRoadLanePoly* lanes = r.Lanes[side];
        const int n = r.nLanes[side];
        for (int k = 0; k < n; k++) {
            double* c = lanes[k].c;
            if (k == 0) {
                for (int q = 0; q < 4; q++)
                    c[q] = r.Line[BL_Centre][q];
                axpy(sgn * 0.5, lanes[0].w, c);
            } else {
                for (int q = 0; q < 4; q++)
                    c[q] = lanes[k - 1].c[q];
                axpy(sgn * 0.5, lanes[k - 1].w, c);
                axpy(sgn * 0.5, lanes[k].w, c);
            }
        }
        const int lastNormal = roadside[side] ? n - 2 : n - 1;
        double* edge = r.Line[side == 0 ? BL_EdgeL : BL_EdgeR];
        double* outer = r.Line[side == 0 ? BL_MarginL : BL_MarginR];
        for (int q = 0; q < 4; q++)
            edge[q] = lastNormal >= 0 ? lanes[lastNormal].c[q] : r.Line[BL_Centre][q];
        if (lastNormal >= 0)
            axpy(sgn * 0.5, lanes[lastNormal].w, edge);
        for (int q = 0; q < 4; q++)
            outer[q] = edge[q];
        if (roadside[side] && n > 0)
            axpy(sgn, lanes[n - 1].w, outer);
    }
}

} // namespace

int roadLaneSectionUpdate(tRoad* road, tRoadLaneSection* ls)
{
    if (road == nullptr || ls == nullptr)
        return -1;
    tRoadLink* link = roadLaneSectionGetLink(road, ls);
    if (link == nullptr || roadLinkIdInvalid(road, ls->LinkIdx))
        return -72;
    tRoadObj* entry = roadObjEntry(road, ls->ObjId);
    const double L = link->RefLine.Length;
    if (link->RefLine.Pieces.Count > 1 && ls->s0 >= L - Eps) {
        if (entry != nullptr)
            roadObjEntryClearValid(entry);
        roadMsgAdd(road, -15, ROAD_MSG_ERR, "Lane section update - s (%g) must be in the range [0.0 %g]",
                   ls->s0, L);
        return -1;
    }
    const double len = ls->Length;
    const tRoadObj* refLine = roadObjEntry(road, link->RefLine.ObjId);

    /* Widths: the width nodes completed over the section. */
    for (int side = 0; side < 2; side++) {
        for (int k = 0; k < ls->nLanes[side]; k++) {
            tRoadLane* lane = ls->Lanes[side][k];
            roadNodeListRescale(road, refLine, &lane->WidthNodes, len);
            roadNodeListComplete(road, &lane->WidthNodes, lane->WidthKind, 0.0, 0.0,
                                 lane->Width[0], ROAD_NODE_UNSET, 0, len, lane->Width[1],
                                 ROAD_NODE_UNSET, 0);
            roadUpdMarkDependants(road, roadObjEntry(road, lane->ObjId));
        }
    }
    if (ls->nLanes[0] == 0 && ls->nLanes[1] == 0) {
        roadNodeListClear(road, &ls->BorderRecs);
        if (entry != nullptr)
            roadObjEntrySetValid(entry);
        return 0;
    }

    /* Offsets: the link's node interval holding the section start, the section's own nodes. */
    Cursor linkOff, secOff;
    if (link->LatOffset != nullptr && link->LatOffset->Nodes.Count > 0) {
        linkOff.List = &link->LatOffset->Nodes;
        linkOff.Idx = roadNodeListFind(linkOff.List, ls->s0, -1, nullptr);
        linkOff.Shift = ls->s0;
    }
    if (ls->LatOffset != nullptr && ls->LatOffset->Nodes.Count > 0) {
        tRoadNodeList* nodes = &ls->LatOffset->Nodes;
        roadNodeListRescale(road, refLine, nodes, len);
        roadNodeListComplete(road, nodes, NI_Cubic, 0.0, 0.0, 0.0, ROAD_NODE_UNSET, 0, len, 0.0,
                             ROAD_NODE_UNSET, 0);
        roadUpdMarkDependants(road, roadObjEntry(road, ls->LatOffset->ObjId));
        secOff.List = nodes;
        secOff.Idx = 0;
    }
    /* The lanes' cursors, left then right: on the stack up to the lane limit of both sides. */
    const int nWidths = ls->nLanes[0] + ls->nLanes[1];
    std::array<Cursor, 2 * ROAD_LANE_MAX> onStack;
    std::vector<Cursor> beyond;
    Cursor* widths = onStack.data();
    if (nWidths > static_cast<int>(onStack.size())) {
        beyond.resize(static_cast<size_t>(nWidths));
        widths = beyond.data();
    }
    Cursor* sideWidths[2] = {widths, widths + ls->nLanes[0]};
    bool roadside[2];
    for (int side = 0; side < 2; side++) {
        const int n = ls->nLanes[side];
        roadside[side] = n > 0 && ls->Lanes[side][n - 1]->Type == ROAD_LANE_TYPE_ROADSIDE;
        for (int k = 0; k < n; k++) {
            Cursor& c = sideWidths[side][k];
            c = Cursor{};
            c.List = &ls->Lanes[side][k]->WidthNodes;
            c.Idx = c.List->Count > 0 ? 0 : -1;
        }
    }

    tRoadNodeList fresh{0, 0, NK_Buffers, -1, nullptr};
    auto fail = [&](tRoadLaneBorderRec* r) {
        if (r != nullptr)
            for (int side = 0; side < 2; side++)
                roadNodeBufRelease(road, r->Lanes[side], r->nLanes[side]);
        roadNodeListClear(road, &fresh);
        return -4;
    };
    double v = 0.0;
    for (;;) {
        tRoadLaneBorderRec r{};
        r.Head.Id = -1;
        for (int side = 0; side < 2; side++) {
            r.nLanes[side] = ls->nLanes[side];
            if (r.nLanes[side] > 0) {
                r.Lanes[side] =
                    static_cast<tRoadLanePoly*>(roadNodeBufAlloc(road, r.nLanes[side]));
                if (r.Lanes[side] == nullptr)
                    return fail(&r);
            }
        }
        secOff.addCubic(v, r.Line[BL_Centre]);
        linkOff.addCubic(v, r.Line[BL_Centre]);
        for (int side = 0; side < 2; side++)
            for (int k = 0; k < r.nLanes[side]; k++)
                sideWidths[side][k].addCubic(v, r.Lanes[side][k].w);
        fillCentres(r, roadside);
        if (roadNodeListInsert(road, &fresh, v, &r, -1) < 0)
            return fail(&r);
        if (v >= len - Eps)
            break;
        double e = len;
        if (secOff.hasNext())
            e = std::min(e, secOff.nextS());
        if (linkOff.hasNext())
            e = std::min(e, linkOff.nextS());
        for (int k = 0; k < nWidths; k++)
            if (widths[k].hasNext())
                e = std::min(e, widths[k].nextS());
        /* A node at or before v that the cursors did not pass would stop the walk. */
        v = e > v + Eps ? e : len;
        secOff.advance(v);
        linkOff.advance(v);
        for (int k = 0; k < nWidths; k++)
            widths[k].advance(v);
    }

    roadNodeListClear(road, &ls->BorderRecs);
    ls->BorderRecs = fresh;

    /* Width ranges over the section. */
    for (int side = 0; side < 2; side++) {
        for (int k = 0; k < ls->nLanes[side]; k++) {
            tRoadLane* lane = ls->Lanes[side][k];
            lane->MinWidth = std::min(lane->Width[0], lane->Width[1]);
            lane->MaxWidth = std::max(lane->Width[0], lane->Width[1]);
            if (lane->WidthNodes.Count <= 0)
                continue;
            for (int i = 0; i < ls->BorderRecs.Count; i++) {
                const auto* r =
                    static_cast<const tRoadLaneBorderRec*>(roadNodeListGet(&ls->BorderRecs, i));
                double lo, hi;
                roadPolyGetRange(r->Head.ds, r->Lanes[side][k].w, &lo, &hi);
                if (lo < lane->MinWidth - Eps)
                    lane->MinWidth = lo;
                if (hi > lane->MaxWidth + Eps)
                    lane->MaxWidth = hi;
            }
        }
    }
    if (entry != nullptr) {
        roadObjEntrySetValid(entry);
        roadUpdMarkDependants(road, entry);
    }
    return 0;
}

int roadLaneSectionOpUpdate(tRoad* road, tRoadObj* entry, int)
{
    if (entry == nullptr || entry->Record == nullptr)
        return -1;
    return roadLaneSectionUpdate(road, static_cast<tRoadLaneSection*>(entry->Record));
}

/* ---------------- Link update ---------------- */

namespace {

tRoadLateralOffset* latOffsetNew(tRoad* road, int parentId)
{
    auto* off = static_cast<tRoadLateralOffset*>(roadCalloc(1, sizeof(tRoadLateralOffset)));
    if (off == nullptr)
        return nullptr;
    const int id = roadObjAdd(road, parentId, OT_LatOffset, off, -1);
    if (id < 0) {
        free(off);
        return nullptr;
    }
    off->ObjId = id;
    off->Nodes = tRoadNodeList{0, 0, NK_Node1D, id, nullptr};
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    return off;
}

/* An update-made end node of a lateral offset: reference 0 from the start, 1 from the end. */
tRoadNode1D endNode(int ref, double value)
{
    tRoadNode1D n{};
    n.Head.Id = -1;
    n.sRefKind = ref;
    n.sOffset = 0.0;
    n.Value = value;
    n.Slope = ROAD_NODE_UNSET;
    n.Interp = NI_Cubic;
    n.RefObj = ROAD_NODE_AUTO_REF;
    return n;
}

const tRoadLink* linkAt(const tRoad* road, int linkId)
{
    return roadLinkIdInvalid(road, linkId) ? nullptr : road->Links.Slots[linkId];
}

} // namespace

void roadLatOffsetFree(tRoad* road, tRoadLateralOffset** offset)
{
    if (offset == nullptr || *offset == nullptr)
        return;
    tRoadLateralOffset* off = *offset;
    roadNodeListClear(road, &off->Nodes);
    if (road != nullptr && off->ObjId >= 0 && !roadGoesWhole(road) &&
        roadObjEntry(road, off->ObjId) != nullptr)
        roadObjDel(road, off->ObjId);
    free(off);
    *offset = nullptr;
}

void roadLinkDeleteLatOffset(tRoad* road, tRoadLink* link)
{
    if (link != nullptr)
        roadLatOffsetFree(road, &link->LatOffset);
}

void roadLinkReverseLatOffset(tRoad* road, tRoadLink* link, double length)
{
    if (link != nullptr && link->LatOffset != nullptr)
        roadNodeListReverse(road, &link->LatOffset->Nodes, length);
}

double roadLinkGetEndAlignOffset(tRoad* road, const tRoadLink* link, const tRoadLinkEnd* end)
{
    if (road == nullptr || link == nullptr || end == nullptr || !end->ArmOrtho || end->Junc < 0)
        return 0.0;
    const int n = roadJunctionArmCount(road, end->Junc);
    const int i = end->Arm;
    if (n <= 0 || i < 0 || i >= n)
        return 0.0;
    const int prev = i <= 0 ? n - 1 : i - 1;
    const int next = i >= n - 1 ? 0 : i + 1;
    auto armAngle = [&](int arm, double* deg) {
        int juncObj, armObj, linkId;
        return roadJunctionArmLookup(road, end->Junc, arm, &juncObj, &armObj, &linkId) == 0 &&
               roadJunctionArmGetAngle(road, armObj, deg) == 0;
    };
    double aPrev = 0.0, aThis = 0.0;
    const bool useNext = armAngle(prev, &aPrev) && armAngle(i, &aThis) &&
                         std::fabs(aPrev - aThis) <= Eps;
    const int nb = useNext ? next : prev;
    int juncObj, armObj, nbLinkId = -1;
    if (roadJunctionArmLookup(road, end->Junc, nb, &juncObj, &armObj, &nbLinkId) != 0)
        return 0.0;
    const tRoadLink* other = linkAt(road, nbLinkId);
    if (other == nullptr)
        return 0.0;
    const int thisEnd = end == &link->End[0] ? 0 : 1;
    const int otherEnd = other->End[0].Junc == end->Junc ? 0 : 1;
    /* With the next arm as neighbour this link's end 0 uses its left edge, end 1 its right; the
     * neighbour the other way round; with the previous arm everything swaps. */
    int thisSide = thisEnd == 0 ? 0 : 1;
    int otherSide = otherEnd == 0 ? 1 : 0;
    if (!useNext) {
        thisSide = 1 - thisSide;
        otherSide = 1 - otherSide;
    }
    double t1 = 0.0, t2 = 0.0;
    if (roadLinkGetEdgeT(link, end->sJuncEntry[0], thisSide, &t1, nullptr) != 0 ||
        roadLinkGetEdgeT(other, other->End[otherEnd].sJuncEntry[0], otherSide, &t2, nullptr) != 0)
        return 0.0;
    return thisEnd == otherEnd ? -t2 - t1 : t2 - t1;
}

void roadLinkPruneLaneSections(tRoad* road, tRoadLink* link)
{
    if (link == nullptr || link->FirstLaneSection == nullptr)
        return;
    const double L = link->RefLine.Length;
    tRoadLaneSection* first = link->FirstLaneSection;
    if (first->s0 <= Eps) {
        while (first->Next != nullptr && first->Next->s0 <= Eps) {
            roadLaneSectionFree(road, first);
            first = link->FirstLaneSection;
        }
        first->s0 = 0.0;
        first->Length = first->Next != nullptr ? first->Next->s0 : L;
    }
    for (tRoadLaneSection* ls = link->LastLaneSection; ls != nullptr;) {
        tRoadLaneSection* prev = ls->Prev;
        if (ls->s0 >= L - Eps && ls != link->FirstLaneSection)
            roadLaneSectionFree(road, ls);
        else
            ls->Length = (ls->Next != nullptr ? ls->Next->s0 : L) - ls->s0;
        ls = prev;
    }
}

int roadLinkUpdate(tRoad* road, tRoadLink* link)
{
    if (road == nullptr || link == nullptr)
        return -71;
    if (link->LaneSections == nullptr || link->RefLine.Pieces.Count <= 0) {
        roadMsgAdd(road, -71, ROAD_MSG_TRACE,
                   "Link update - no reference line or lane section defined");
        return -71;
    }
    if (roadLinkIdInvalid(road, link->LinkId) || road->Links.Slots[link->LinkId] != link)
        return 0;
    if (road->FileVersionMajor <= 5)
        roadLinkAutoLateralOffset(road, link);
    roadLinkPruneLaneSections(road, link);
    const double L = link->RefLine.Length;

    bool completeOffset = false;
    if (link->End[0].ArmOrtho || link->End[1].ArmOrtho) {
        tRoadNode1D a = endNode(0, 0.0), b = endNode(1, 0.0);
        tRoadLateralOffset* off = link->LatOffset;
        if (off != nullptr && off->Nodes.Count == 2) {
            a.Value = static_cast<const tRoadNode1D*>(roadNodeListGet(&off->Nodes, 0))->Value;
            b.Value = static_cast<const tRoadNode1D*>(roadNodeListGet(&off->Nodes, 1))->Value;
            roadNodeListDelRange(road, &off->Nodes, 0, 1);
        }
        /* What is still missing with the current geometry: repeated updates converge. */
        a.Value += roadLinkGetEndAlignOffset(road, link, &link->End[0]);
        b.Value += roadLinkGetEndAlignOffset(road, link, &link->End[1]);
        if (a.Value != 0.0 || b.Value != 0.0) {
            if (off == nullptr) {
                off = link->LatOffset = latOffsetNew(road, link->ObjId);
                if (off == nullptr)
                    return -4;
            }
            a.a = a.Value;
            b.a = b.Value;
            if (roadNodeListInsert(road, &off->Nodes, 0.0, &a, -1) == -4 ||
                roadNodeListInsert(road, &off->Nodes, L, &b, -1) == -4)
                return -4;
            completeOffset = true;
        }
    } else if (link->LatOffset != nullptr && link->LatOffset->Nodes.Count > 0) {
        roadNodeListRescale(road, roadObjEntry(road, link->RefLine.ObjId), &link->LatOffset->Nodes,
                            L);
        completeOffset = true;
    }
    if (completeOffset) {
        roadNodeListComplete(road, &link->LatOffset->Nodes, NI_Cubic, 0.0, 0.0, 0.0,
                             ROAD_NODE_UNSET, 0, L, 0.0, ROAD_NODE_UNSET, 0);
        roadUpdMarkDependants(road, roadObjEntry(road, link->LatOffset->ObjId));
    }

    roadLinkBuildEndOffsets(road, link);

    /* Where the link enters the junction area at each end. */
    for (int e = 0; e < 2; e++) {
        tRoadLinkEnd& end = link->End[e];
        if (roadLinkEndArmInvalid(road, &end))
            continue;
        const int kind = roadJunctionKind(road, end.Junc);
        double entry;
        if (kind == 10 || kind == 20) {
            entry = e == 0 ? 0.0 : L;
        } else {
            int distKind = -1;
            double a = 0.0;
            if (roadJunctionArmDist(road, end.Junc, end.Arm, &distKind, &a) != 0)
                continue;
            if (distKind == 0) {
                const double limit = roadLinkJuncEntryLimit(road, link, e);
                const double d = limit - a > Eps ? a : limit;
                entry = e == 0 ? d : L - d;
            } else if (distKind == 2) {
                const tRoadSegment* seg = e == 0 ? link->RefLine.FirstSeg : link->RefLine.LastSeg;
                if (seg == nullptr)
                    continue;
                entry = e == 0 ? seg->Length : L - seg->Length;
            } else {
                continue;
            }
        }
        end.sJuncEntry[0] = end.sJuncEntry[1] = end.sJuncEntry[2] = entry;
    }
    roadUpdMarkDependants(road, roadObjEntry(road, link->ObjId));
    return 0;
}
