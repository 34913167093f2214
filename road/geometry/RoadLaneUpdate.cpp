/*
 * The lane-section step of the builder update: lane widths, the section's and the link's
 * lateral offsets and the lane order become the section's border records.
 *
 * One pass walks the breakpoints of all width and offset nodes with forward-only cursors; each
 * breakpoint gets a record whose cubics are the nodes' cubics re-expanded about it. The records
 * are built into a fresh list that replaces the old one only when every record could be stored:
 * lookups never see a list with a gap, and a failed update keeps the previous records.
 */
#include "road/geometry/roadLane.h"

#include "road/core/RoadSpline.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadUpd.h"

#include <algorithm>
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
    std::vector<Cursor> widths[2];
    bool roadside[2];
    for (int side = 0; side < 2; side++) {
        const int n = ls->nLanes[side];
        roadside[side] = n > 0 && ls->Lanes[side][n - 1]->Type == ROAD_LANE_TYPE_ROADSIDE;
        for (int k = 0; k < n; k++) {
            Cursor c;
            c.List = &ls->Lanes[side][k]->WidthNodes;
            c.Idx = c.List->Count > 0 ? 0 : -1;
            widths[side].push_back(c);
        }
    }

    tRoadNodeList fresh{0, 0, NK_Buffers, -1, nullptr};
    auto fail = [&](tRoadLaneBorderRec* r) {
        if (r != nullptr) {
            free(r->Lanes[0]);
            free(r->Lanes[1]);
        }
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
                r.Lanes[side] = static_cast<tRoadLanePoly*>(
                    roadCalloc(r.nLanes[side], static_cast<int>(sizeof(tRoadLanePoly))));
                if (r.Lanes[side] == nullptr)
                    return fail(&r);
            }
        }
        secOff.addCubic(v, r.Line[BL_Centre]);
        linkOff.addCubic(v, r.Line[BL_Centre]);
        for (int side = 0; side < 2; side++)
            for (int k = 0; k < r.nLanes[side]; k++)
                widths[side][static_cast<size_t>(k)].addCubic(v, r.Lanes[side][k].w);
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
        for (const auto& side : widths)
            for (const Cursor& c : side)
                if (c.hasNext())
                    e = std::min(e, c.nextS());
        /* A node at or before v that the cursors did not pass would stop the walk. */
        v = e > v + Eps ? e : len;
        secOff.advance(v);
        linkOff.advance(v);
        for (auto& side : widths)
            for (Cursor& c : side)
                c.advance(v);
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
