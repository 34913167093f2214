/*
 * RoadCompleteLanes.cpp: the lane steps of road completion. Border lanes at the outer edge of
 * every lane section, matching lanes where a link splits (junction kind 10) or forks (kind 20),
 * lateral offsets that centre the driving lanes on the reference line, and lateral offsets that
 * make the road edges of split and fork links meet. Every change goes through the lane, lane
 * section and lateral-offset operations, so it is checked and rebuilt like a user's edit.
 */
#include "road/core/roadNodeList.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadComplete.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

enum {
    LT_Driving = 0,
    LT_Border = 4,
    LT_Roadside = ROAD_LANE_TYPE_ROADSIDE,
    LT_Restricted = 12,   /* the gore between two roads */
};

constexpr double Tiny = 1e-9;
constexpr double WidthNodeDist = 20.0;    /* m from the section end away from the junction */
constexpr double ShortSection = 40.0;     /* m: up to this the node sits in the middle */
constexpr double GoreFraction = 0.2;      /* of the section, where a gore has closed */
constexpr double NewSectionMax = 150.0;   /* m: longer end sections get the split at 100 m */
constexpr double NewSectionDist = 100.0;
constexpr double NewSectionFraction = 0.666;
constexpr double OneThird = 0.333;

tRoadLink* linkAt(const tRoad* road, int i)
{
    return i >= 0 && i < road->Links.nSlots ? road->Links.Slots[i] : nullptr;
}

double borderWidth(int speedType)
{
    switch (speedType) {
    case 0: return 0.1;    /* urban */
    case 1: return 0.25;   /* countryroad */
    case 2: return 0.5;    /* motorway */
    default: return 0.2;
    }
}

tRoadLaneParam laneParam(double w0, double w1, int type)
{
    tRoadLaneParam p{};
    p.Width[0] = w0;
    p.Width[1] = w1;
    p.Type = type;
    return p;
}

/* A lane's widths with w at the junction end of `e` and `other` at the far end. */
tRoadLaneParam endLaneParam(const tRoadCompleteEnd& e, double w, double other, int type)
{
    return e.AtEnd != 0 ? laneParam(other, w, type) : laneParam(w, other, type);
}

double junctionWidth(const tRoadCompleteEnd& e, const tRoadLane* lane)
{
    return lane->Width[e.AtEnd != 0 ? 1 : 0];
}

bool isMainArm(const tRoadJunction* j, int armObjId)
{
    return (j->MainArm[0] != nullptr && j->MainArm[0]->ObjId == armObjId) ||
           (j->MainArm[1] != nullptr && j->MainArm[1]->ObjId == armObjId);
}

/* A width node of value w and gradient 0 at s from the section's start (ref 0) or end (ref 1). */
void addWidthNode(tRoad* road, int laneId, double s, int ref, double w)
{
    const tRoadNodeParam n{s, w, 0.0, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ref, NI_Cubic};
    roadAddNode1DAuto(road, laneId, &n);
}

/* Where a lane from the continuing road or the neighbour reaches its own width: 20 m from the
 * section end away from the junction (the middle of short sections). */
void addFarWidthNode(tRoad* road, const tRoadCompleteEnd& T, int laneId, double w)
{
    const double len = T.Sec->Length;
    const double s = len <= ShortSection ? len / 2 : WidthNodeDist;
    addWidthNode(road, laneId, s, T.AtEnd != 0 ? 0 : 1, w);
}

void setThreshold(tRoad* road, const tRoadLane* lane)
{
    if (lane->LanePathId < 0)
        return;
    double thr;
    if (lane->Type == LT_Driving)
        thr = 2.0;
    else if (lane->Type == LT_Border || lane->Type == LT_Restricted)
        thr = 0.25;
    else
        return;
    tRoadLanePathParam p{};
    if (RoadGetLanePath(road, lane->LanePathId, &p) != 0)
        return;
    p.Threshold = thr;
    RoadSetLanePath(road, lane->LanePathId, &p);
}

/* Type and junction-end width of a lane; the far width stays only while the type does. */
void changeLane(tRoad* road, const tRoadCompleteEnd& T, int laneId, int type, double w)
{
    tRoadLaneParam p{};
    if (RoadGetLane(road, laneId, &p, nullptr) != 0) {
        std::free(p.Nodes);
        return;
    }
    const int je = T.AtEnd != 0 ? 1 : 0;
    if (p.Type != type)
        p.Width[1 - je] = 0.0;
    p.Width[je] = w;
    p.Type = type;
    RoadSetLane(road, laneId, &p);
    std::free(p.Nodes);
}

void setJunctionWidth(tRoad* road, const tRoadCompleteEnd& T, int laneId, double w)
{
    tRoadLaneParam p{};
    if (RoadGetLane(road, laneId, &p, nullptr) == 0) {
        p.Width[T.AtEnd != 0 ? 1 : 0] = w;
        RoadSetLane(road, laneId, &p);
    }
    std::free(p.Nodes);
}

/* Lanes of a side up to, not including, its outermost lane when that is the roadside lane. */
int lanesInsideRoadside(const tRoadLaneSection* ls, int side)
{
    const int n = ls->nLanes[side];
    return n > 0 && ls->Lanes[side][n - 1]->Type == LT_Roadside ? n - 1 : n;
}

/* Offset of the centre line at s (the link's and its section's); 0 where none is found. */
double centreOffset(const tRoadLink* link, double s)
{
    double t = 0.0, slope = 0.0;
    return roadLinkCenterLineOffsetAdd(link, s, &t, &slope) == 0 ? t : 0.0;
}

/* Empties the link's lateral offset (made when missing); its id, or -1. */
int clearLatOffset(tRoad* road, tRoadLink* link)
{
    tRoadLateralOffsetParam empty{0, nullptr};
    if (link->LatOffset != nullptr) {
        const int id = link->LatOffset->ObjId;
        return RoadSetLateralOffset(road, id, &empty) == 0 ? id : -1;
    }
    return RoadAddLateralOffset(road, link->ObjId, &empty);
}

void addOffsetNode(tRoad* road, int offId, double s, int ref, double v)
{
    const tRoadNodeParam n{s, v, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ROAD_NODE_UNSET, ref, NI_Cubic};
    RoadAddLateralOffsetNode(road, offId, &n, -1, -1);
}

tRoadNode1D* offsetNode(const tRoadLink* link, int idx)
{
    return static_cast<tRoadNode1D*>(roadNodeListGet(&link->LatOffset->Nodes, idx));
}

void setOffsetNodeValue(tRoad* road, tRoadNode1D* node, double v)
{
    tRoadNodeParam p{};
    if (node->Head.Id >= 0 && RoadGetNode1D(road, node->Head.Id, &p) == 0) {
        p.Value = v;
        RoadSetNode1D(road, node->Head.Id, &p);
    }
}

/* What the other main arm's link M holds at the split junction of this link's end e: its
 * offset value there, turned into this link's direction; false when there is no such M. */
bool mainNeighbourOffset(tRoad* road, const tRoadLink* link, int e, double* v)
{
    const tRoadLinkEnd& end = link->End[e];
    const tRoadJunction* j = end.Junc >= 0 ? roadJunctionGet(road, end.Junc) : nullptr;
    if (j == nullptr || j->Kind != JK_Straight || j->MainArm[0] == nullptr ||
        j->MainArm[1] == nullptr || !isMainArm(j, end.ArmObjId))
        return false;
    const tRoadJunctionArm* other =
        j->MainArm[0]->ObjId == end.ArmObjId ? j->MainArm[1] : j->MainArm[0];
    const tRoadLink* M = roadJunctionArmLink(road, other);
    if (M == nullptr)
        return false;
    const int m = roadJunctionLinkEnd(M, j->JuncId, other->ArmIdx);
    if (m < 0)
        return false;
    if (M->LatOffset == nullptr || M->LatOffset->Nodes.Count <= 0) {
        *v = 0.0;
        return true;
    }
    const double first = offsetNode(M, 0)->Value;
    const double last = offsetNode(M, M->LatOffset->Nodes.Count - 1)->Value;
    /* Two links leaving the junction point opposite ways: t changes sign between them. */
    if (e == 0)
        *v = m == 0 ? -first : last;
    else
        *v = m == 0 ? first : -last;
    return true;
}

enum EndRole { ER_None, ER_SplitBranch, ER_ForkMain, ER_ForkThird };

EndRole endRole(tRoad* road, const tRoadLink* link, int e)
{
    const tRoadLinkEnd& end = link->End[e];
    const tRoadJunction* j = end.Junc >= 0 ? roadJunctionGet(road, end.Junc) : nullptr;
    if (j == nullptr)
        return ER_None;
    const bool main = isMainArm(j, end.ArmObjId);
    if (j->Kind == JK_Straight) {
        const bool hasMains = j->MainArm[0] != nullptr && j->MainArm[1] != nullptr;
        return hasMains && j->nArms > 2 && !main ? ER_SplitBranch : ER_None;
    }
    if (j->Kind == JK_Fork)
        return main ? ER_ForkMain : ER_ForkThird;
    return ER_None;
}

const tRoadJunctionArm* armByIndex(const tRoadJunction* j, int idx)
{
    return idx >= 0 && idx < j->nArmSlots && j->Arms != nullptr ? j->Arms[idx] : nullptr;
}

/* ---------------- Lanes at split and fork junctions ---------------- */

struct SrcLane {
    double w;
    int    Type;
    int    Stage;   /* 0 the main arm, 1 and 2 the neighbour's two sides, 3 a gore */
};

enum { SS_Main = 0, SS_First = 1, SS_Second = 2, SS_Gore = 3 };

void splitJunctionLanes(tRoad* road, tRoadJunction* j)
{
    tRoadJunctionArm* T = nullptr;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        if (T == nullptr && isMainArm(j, a->ObjId) && std::fabs(a->Angle - a->Next->Angle) > Tiny)
            T = a;
    });
    tRoadJunctionArm* N = nullptr;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        if (N == nullptr && isMainArm(j, a->ObjId) && a != T)
            N = a;
    });
    if (T == nullptr || N == nullptr)
        return;
    const tRoadJunctionArm* O1 = N->Next != T ? N->Next : nullptr;
    const tRoadJunctionArm* O2 = T->Next != N ? T->Next : nullptr;
    tRoadCompleteEnd t = roadCompleteArmEnd(road, T);
    const tRoadCompleteEnd n = roadCompleteArmEnd(road, N);
    const tRoadCompleteEnd o1 = O1 != nullptr ? roadCompleteArmEnd(road, O1) : tRoadCompleteEnd{};
    const tRoadCompleteEnd o2 = O2 != nullptr ? roadCompleteArmEnd(road, O2) : tRoadCompleteEnd{};
    if (t.Sec == nullptr || n.Sec == nullptr || (o1.Sec == nullptr && o2.Sec == nullptr))
        return;

    /* The trunk's end section needs room for what continues and what branches off: split it
     * so the new lanes only fill the part next to the junction. */
    const auto count = [](const tRoadCompleteEnd& e, int side) { return e.Sec->nLanes[side]; };
    int u = count(n, n.SideB) - 1;
    if (o1.Sec != nullptr)
        u += count(o1, 0) + count(o1, 1) - 2;
    int v = count(n, n.SideA) - 1;
    if (o2.Sec != nullptr)
        v += count(o2, 0) + count(o2, 1) - 2;
    tRoadLink* tl = t.Link;
    const double L = tl->RefLine.Length;
    const double endLen = t.Sec->Length;
    const bool room = tl->nLaneSections <= 1 ||
                      (tl->nLaneSections == 2 && endLen >= OneThird * L);
    if (room && (count(t, t.SideA) <= u || count(t, t.SideB) <= v)) {
        const double c = endLen > NewSectionMax ? NewSectionDist : NewSectionFraction * endLen;
        const tRoadLaneSectionParam sp{t.AtEnd != 0 ? L - c : c};
        /* Copy-lanes mode for this call only: the new section continues the split one's lanes. */
        const unsigned saved = road->StateFlags;
        road->StateFlags |= ROAD_SF_EDIT;
        RoadAddLaneSection(road, tl->ObjId, &sp);
        road->StateFlags = (road->StateFlags & ~static_cast<unsigned>(ROAD_SF_EDIT)) |
                           (saved & ROAD_SF_EDIT);
        if (t.AtEnd != 0)
            t.Sec = tl->LastLaneSection;
    }
    roadCompleteSplitLanes(road, 1, t, n, o1);
    roadCompleteSplitLanes(road, 0, t, n, o2);
}

void forkJunctionLanes(tRoad* road, tRoadJunction* j)
{
    tRoadJunctionArm* E = nullptr;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* a) {
        if (E == nullptr && std::fabs(a->Angle - a->Next->Angle) <= Tiny)
            E = a;
    });
    if (E == nullptr)
        return;
    const tRoadCompleteEnd p = roadCompleteArmEnd(road, E->Prev);
    const tRoadCompleteEnd e = roadCompleteArmEnd(road, E);
    const tRoadCompleteEnd f = roadCompleteArmEnd(road, E->Next);
    if (p.Sec == nullptr || e.Sec == nullptr || f.Sec == nullptr)
        return;
    roadCompleteForkLanes(road, 1, p, f);
    roadCompleteForkLanes(road, 0, p, e);
}

} // namespace

tRoadCompleteEnd roadCompleteArmEnd(tRoad* road, const tRoadJunctionArm* arm)
{
    tRoadCompleteEnd r{};
    tRoadLink* link = roadJunctionArmLink(road, arm);
    if (link == nullptr)
        return r;
    if (link->End[0].ArmObjId == arm->ObjId)
        r.AtEnd = 0;
    else if (link->End[1].ArmObjId == arm->ObjId)
        r.AtEnd = 1;
    else
        return r;
    r.Link = link;
    r.Sec = r.AtEnd != 0 ? link->LastLaneSection : link->FirstLaneSection;
    r.SideA = r.AtEnd != 0 ? 0 : 1;
    r.SideB = 1 - r.SideA;
    return r;
}

/* ---------------- Border lanes ---------------- */

void roadCompleteBorderLanes(tRoad* road)
{
    for (int i = 0; i < road->Links.nSlots; ++i) {
        const tRoadLink* link = linkAt(road, i);
        if (link == nullptr)
            continue;
        const double w = borderWidth(link->SpeedType);
        const tRoadLaneParam border = laneParam(w, w, LT_Border);
        for (tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next) {
            for (int side = 0; side < 2; ++side) {
                const int n = ls->nLanes[side];
                if (n == 0) {
                    RoadAddLane(road, ls->ObjId, side, &border, -1);
                    continue;
                }
                const tRoadLane* outer = ls->Lanes[side][n - 1];
                if (outer->Type == LT_Roadside) {
                    if (n < 2 || ls->Lanes[side][n - 2]->Type != LT_Border)
                        RoadAddLane(road, ls->ObjId, side, &border, outer->ObjId);
                } else if (outer->Type != LT_Border) {
                    RoadAddLane(road, ls->ObjId, side, &border, -1);
                }
            }
            roadUpdMarkObj(road, ls->ObjId);
        }
        RoadBuilderUpdate(road, MAX_PHASES);
    }
    RoadBuilderUpdate(road, MAX_PHASES);
}

/* ---------------- Lanes at split and fork junctions ---------------- */

void roadCompleteForkLanes(tRoad* road, int flag, const tRoadCompleteEnd& T,
                           const tRoadCompleteEnd& B)
{
    const int t = flag != 0 ? T.SideA : T.SideB;
    const int s1 = flag != 0 ? B.SideA : B.SideB;
    const int s2 = 1 - s1;
    tRoadLaneSection* ts = T.Sec;
    const int before = ts->nLanes[t] > 0 ? ts->Lanes[t][0]->ObjId : -1;

    int added = 0;
    const int n1 = lanesInsideRoadside(B.Sec, s1);
    for (int i = 0; i < n1; ++i) {
        const tRoadLane* src = B.Sec->Lanes[s1][i];
        const int type = src->Type == LT_Border ? LT_Restricted : src->Type;
        const tRoadLaneParam p = endLaneParam(T, junctionWidth(B, src), 0.0, type);
        if (RoadAddLane(road, ts->ObjId, t, &p, before) >= 0)
            ++added;
    }
    const int n2 = lanesInsideRoadside(B.Sec, s2);
    for (int k = 0; k < n2 && ts->nLanes[t] > 0; ++k) {
        const int idx = std::min(added + k, ts->nLanes[t] - 1);
        setJunctionWidth(road, T, ts->Lanes[t][idx]->ObjId, junctionWidth(B, B.Sec->Lanes[s2][k]));
    }
}

void roadCompleteSplitLanes(tRoad* road, int flag, const tRoadCompleteEnd& T,
                            const tRoadCompleteEnd& N, const tRoadCompleteEnd& O)
{
    const int t = flag != 0 ? T.SideA : T.SideB;
    const int n = flag != 0 ? N.SideB : N.SideA;
    const bool hasO = O.Sec != nullptr;
    const int o1 = hasO ? (flag != 0 ? O.SideA : O.SideB) : 0;
    const int o2 = 1 - o1;

    /* The lanes the trunk side takes, from the inside out. */
    std::vector<SrcLane> seq;
    const int nn = N.Sec->nLanes[n];
    if (nn - 1 > 0) {
        for (int i = 0; i < nn - 1; ++i) {
            const tRoadLane* l = N.Sec->Lanes[n][i];
            seq.push_back({junctionWidth(N, l), l->Type, SS_Main});
        }
        const int no = hasO ? O.Sec->nLanes[o1] : 0;
        if (hasO && no >= 2) {
            const tRoadLane* inner = O.Sec->Lanes[o1][no - 2];
            int from = no - 2;
            if (inner->Type == LT_Border && seq.back().Type == LT_Border) {
                /* Two border lanes meet where the roads part: one gore lane covers both. */
                seq.back() = {seq.back().w + junctionWidth(O, inner), LT_Restricted, SS_Gore};
                from = no - 3;
            }
            for (int i = from; i >= 0; --i) {
                const tRoadLane* l = O.Sec->Lanes[o1][i];
                seq.push_back({junctionWidth(O, l), l->Type, SS_First});
            }
        }
    }
    if (hasO) {   /* the neighbour's other side follows, from the inside out */
        const int no2 = O.Sec->nLanes[o2];
        for (int i = 0; no2 >= 2 && i < no2 - 1; ++i) {
            const tRoadLane* l = O.Sec->Lanes[o2][i];
            seq.push_back({junctionWidth(O, l), l->Type, SS_Second});
        }
    }

    tRoadLaneSection* ts = T.Sec;
    const int je = T.AtEnd != 0 ? 1 : 0;
    int prevType = LT_Driving;
    for (size_t i = 0; i < seq.size(); ++i) {
        const int idx = static_cast<int>(i);
        if (idx >= ts->nLanes[t])
            break;
        const SrcLane& src = seq[i];
        const tRoadLane* cur = ts->Lanes[t][idx];
        if (src.Stage == SS_Gore) {
            const tRoadLaneParam p = endLaneParam(T, src.w, 0.0, LT_Restricted);
            const int id = RoadAddLane(road, ts->ObjId, t, &p, cur->ObjId);
            if (id >= 0)
                addWidthNode(road, id, GoreFraction * ts->Length, je, 0.0);
        } else if (idx < ts->nLanes[t] - 1) {
            const int id = cur->ObjId;
            const bool changed = cur->Type != src.Type;
            changeLane(road, T, id, src.Type, src.w);
            if (changed && src.Stage != SS_Main)
                addFarWidthNode(road, T, id, src.w);
            if (const tRoadObj* e = roadObjEntry(road, id); e != nullptr && e->Record != nullptr)
                setThreshold(road, static_cast<const tRoadLane*>(e->Record));
        } else {
            const double far =
                src.Stage == SS_Main || src.Type != LT_Border ? 0.0 : src.w;
            const tRoadLaneParam p = endLaneParam(T, src.w, far, src.Type);
            const int id = RoadAddLane(road, ts->ObjId, t, &p, cur->ObjId);
            if (id >= 0 && src.Stage != SS_Main && src.Type != prevType)
                addFarWidthNode(road, T, id, src.w);
        }
        prevType = src.Type;
        RoadBuilderUpdate(road, MAX_PHASES);
    }
}

void roadCompleteJunctionLanes(tRoad* road)
{
    for (int ji = 0; ji < road->Junctions.nSlots; ++ji) {
        tRoadJunction* j = road->Junctions.Slots[ji];
        if (j == nullptr || j->FirstArm == nullptr)
            continue;
        if (j->Kind == JK_Straight && (j->nArms == 3 || j->nArms == 4))
            splitJunctionLanes(road, j);
        else if (j->Kind == JK_Fork && j->nArms == 3)
            forkJunctionLanes(road, j);
    }
    RoadBuilderUpdate(road, MAX_PHASES);
}

/* ---------------- Centring lateral offsets ---------------- */

void roadCompleteLateralOffsets(tRoad* road)
{
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* link = linkAt(road, i);
        if (link == nullptr)
            continue;
        const int offId = clearLatOffset(road, link);
        if (offId < 0)
            continue;
        /* Per side: the fewest driving lanes over the sections (counted up to the outermost
         * one) and the innermost lane's width where that fewest was first found. */
        int K[2] = {0, 0};
        double W[2] = {0.0, 0.0};
        for (int side = 0; side < 2; ++side) {
            bool first = true;
            for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr;
                 ls = ls->Next) {
                int k = 0;
                for (int l = 0; l < ls->nLanes[side]; ++l)
                    if (ls->Lanes[side][l]->Type == LT_Driving)
                        k = l + 1;
                if (first || k < K[side]) {
                    K[side] = k;
                    W[side] = ls->nLanes[side] > 0 ? ls->Lanes[side][0]->Width[0] : 0.0;
                    first = false;
                }
            }
        }
        if (K[0] == K[1])
            continue;
        const double off = K[0] > K[1] ? -(K[0] - K[1]) / 2.0 * W[0]
                                       : (K[1] - K[0]) / 2.0 * W[1];
        addOffsetNode(road, offId, 0.0, 0, off);
        addOffsetNode(road, offId, 0.0, 1, off);
    }

    /* A main road through a split junction keeps the smaller of the two offsets at its ends,
     * so its lanes do not jump there. */
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* link = linkAt(road, i);
        if (link == nullptr || link->LatOffset == nullptr || link->LatOffset->Nodes.Count <= 0)
            continue;
        double v = 0.0;
        tRoadNode1D* first = offsetNode(link, 0);
        if (mainNeighbourOffset(road, link, 0, &v) && std::fabs(first->Value) > std::fabs(v))
            setOffsetNodeValue(road, first, v);
        tRoadNode1D* last = offsetNode(link, link->LatOffset->Nodes.Count - 1);
        if (mainNeighbourOffset(road, link, 1, &v) && std::fabs(last->Value) > std::fabs(v))
            setOffsetNodeValue(road, last, v);
        roadUpdMarkObj(road, link->ObjId);
        RoadBuilderUpdate(road, MAX_PHASES);
    }
    RoadBuilderUpdate(road, MAX_PHASES);
}

/* ---------------- Lateral offsets at split and fork junctions ---------------- */

double roadLatOffsetAlignBranch(tRoad* road, const tRoadLink* link, const tRoadLinkEnd* end,
                                double v)
{
    const tRoadJunction* j = end->Junc >= 0 ? roadJunctionGet(road, end->Junc) : nullptr;
    const int n = j != nullptr ? j->nArms : 0;
    const int i = end->Arm;
    const tRoadJunctionArm* self = j != nullptr ? armByIndex(j, i) : nullptr;
    if (self == nullptr || n <= 0)
        return v;
    const int prev = i == 0 ? n - 1 : i - 1;
    const int next = i >= n - 1 ? 0 : i + 1;
    const tRoadJunctionArm* prevArm = armByIndex(j, prev);
    const bool usePrev =
        prevArm != nullptr && std::fabs(self->Angle - prevArm->Angle) <= Tiny;
    const tRoadJunctionArm* nb = usePrev ? prevArm : armByIndex(j, next);
    const tRoadLink* M = roadJunctionArmLink(road, nb);
    if (M == nullptr)
        return 0.0;
    const int m = roadJunctionLinkEnd(M, j->JuncId, nb->ArmIdx);
    if (m < 0)
        return v;
    const int e = end == &link->End[1] ? 1 : 0;
    int side, mSide;
    if (usePrev) {
        side = e == 0 ? 1 : 0;
        mSide = m == 1 ? 1 : 0;
    } else {
        side = e == 1 ? 1 : 0;
        mSide = m == 0 ? 1 : 0;
    }
    double t1 = 0.0, t2 = 0.0;
    if (roadLinkGetEdgeT(link, end->sJuncEntry[0], side, &t1, nullptr) != 0 ||
        roadLinkGetEdgeT(M, M->End[m].sJuncEntry[0], mSide, &t2, nullptr) != 0)
        return v;
    if ((e == 1) != (m == 1))
        t2 = -t2;
    return v - t1 + t2;
}

double roadLatOffsetAlignFork(tRoad* road, const tRoadLink* link, const tRoadLinkEnd* end,
                              double v)
{
    const tRoadJunction* j = end->Junc >= 0 ? roadJunctionGet(road, end->Junc) : nullptr;
    if (j == nullptr || j->MainArm[0] == nullptr || j->MainArm[1] == nullptr)
        return v;
    const bool first = j->MainArm[0]->ObjId == end->ArmObjId;
    const int a = end->Arm;
    const int b = (first ? j->MainArm[1] : j->MainArm[0])->ArmIdx;
    const int e = end == &link->End[1] ? 1 : 0;
    /* The other main arm follows this one in the arm order: this road keeps to its side. */
    const bool follows = (a == 0 && b == 1) || (a == 1 && b == 2) || (a == 2 && b == 0);
    const int side = follows ? e : 1 - e;
    double t = 0.0;
    if (roadLinkGetEdgeT(link, end->sJuncEntry[0], side, &t, nullptr) != 0)
        return v;
    return v - t;
}

void roadCompleteArmOffsets(tRoad* road)
{
    struct Inner {
        double s;
        int    Ref;
        double v;
    };
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* link = linkAt(road, i);
        if (link == nullptr)
            continue;
        const EndRole role[2] = {endRole(road, link, 0), endRole(road, link, 1)};
        if (role[0] == ER_None && role[1] == ER_None)
            continue;
        const double L = link->RefLine.Length;
        double vS = centreOffset(link, 0.0);
        double vL = centreOffset(link, L);

        /* Interior nodes keep the present course away from the junction ends. */
        Inner inner[2];
        int nInner = 0;
        const bool zS = std::fabs(vS) < Tiny, zL = std::fabs(vL) < Tiny;
        if (L > 241.0) {
            inner[nInner++] = {120.0, 0, centreOffset(link, 120.0)};
            inner[nInner++] = {120.0, 1, centreOffset(link, L - 120.0)};
        } else if (L > 65.0) {
            if (zS == zL)
                inner[nInner++] = {L / 2, 0, centreOffset(link, L / 2)};
            else if (!zS && L > 130.0)
                inner[nInner++] = {120.0, 0, centreOffset(link, 120.0)};
            else if (!zL && L > 130.0)
                inner[nInner++] = {120.0, 1, centreOffset(link, L - 120.0)};
        }

        const int offId = clearLatOffset(road, link);
        if (offId < 0)
            continue;
        if (role[0] == ER_SplitBranch)
            vS = roadLatOffsetAlignBranch(road, link, &link->End[0], vS);
        else if (role[0] == ER_ForkMain)
            vS = roadLatOffsetAlignFork(road, link, &link->End[0], vS);
        if (role[1] == ER_SplitBranch)
            vL = roadLatOffsetAlignBranch(road, link, &link->End[1], vL);
        else if (role[1] == ER_ForkMain)
            vL = roadLatOffsetAlignFork(road, link, &link->End[1], vL);
        if (std::fabs(vS) < Tiny && std::fabs(vL) < Tiny)
            continue;
        addOffsetNode(road, offId, 0.0, 0, vS);
        for (int k = 0; k < nInner; ++k)
            addOffsetNode(road, offId, inner[k].s, inner[k].Ref, inner[k].v);
        addOffsetNode(road, offId, 0.0, 1, vL);
        roadUpdMarkObj(road, link->RefLine.ObjId);
        RoadBuilderUpdate(road, MAX_PHASES);
    }
}
