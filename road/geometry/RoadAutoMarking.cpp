/*
 * RoadAutoMarking.cpp: automatic road markings. Links without markings get a centre line,
 * lane separators and edge lines chosen by their road speed type; junctions get a guide line
 * along the main road and edge lines around their corners, remade every time.
 */
#include "road/geometry/roadComplete.h"

#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadRefLine.h"

#include <cmath>

namespace {

enum { ST_Urban = 0, ST_CountryRoad = 1, ST_Motorway = 2, ST_Roundabout = 3, ST_Ramp = 4,
       ST_DirtTrack = 5, ST_User = 6 };
enum { LT_Driving = 0, LT_Border = 4, LT_Roadside = ROAD_LANE_TYPE_ROADSIDE, LT_Shoulder = 12 };
enum { LK_Solid = 1, LK_Dashed = 2 };

/* Line widths, dash and gap of the markings of one road speed type. */
struct LinkStyle {
    double Dashed, Solid;   /* m */
    bool   Solids;
    double Dash, Gap;       /* m */
};

LinkStyle styleOf(int speedType)
{
    switch (speedType) {
    case ST_Urban: return {0.12, 0.12, false, 2.0, 4.0};
    case ST_Motorway: return {0.15, 0.3, true, 3.0, 6.0};
    case ST_Ramp: return {0.15, 0.15, true, 2.0, 4.0};
    default: return {0.12, 0.12, true, 2.0, 4.0};   /* country roads and not set */
    }
}

bool paintsLinks(int speedType)
{
    return speedType != ST_Roundabout && speedType != ST_DirtTrack && speedType != ST_User;
}

/* A marking record with the values completion does not vary. */
tRoadMarkingParam markingParam(int kind, double t, double width, double dash, double gap,
                               int sideRef, double offset)
{
    tRoadMarkingParam p{};
    p.sStart = p.sEnd = offset;
    p.t = t;
    p.width = width;
    p.patternLength1 = gap;
    p.patternLength2 = dash;
    p.sRefStart = 0;
    p.sRefEnd = 1;   /* the end offset counts from the end */
    p.tRef = sideRef;
    p.lineType = kind;
    p.mode = 0;
    p.opt1 = 1;
    p.scaleU = p.scaleV = 1.0;
    return p;
}

int refLineMarkingCount(const tRoadRefLine* rl)
{
    return rl->ObjLists != nullptr ? rl->ObjLists->Lists[OLK_RoadMarking].Count : 0;
}

bool refLineHoldsObjects(const tRoadRefLine* rl)
{
    if (rl->ObjLists == nullptr)
        return false;
    for (const tRoadObjList& list : rl->ObjLists->Lists)
        if (list.Count > 0)
            return true;
    return false;
}

void addLinkMarking(tRoad* road, int parentId, const LinkStyle& st, int kind, int sideRef)
{
    const double width = kind == LK_Dashed ? st.Dashed : st.Solid;
    const tRoadMarkingParam p = markingParam(kind, 0, width, st.Dash, st.Gap, sideRef, 0);
    roadAddSensorObjectAuto(road, parentId, OT_RoadMarking, &p);
}

void markCentreLine(tRoad* road, const tRoadLaneSection* ls, const LinkStyle& st)
{
    if (ls->nLanes[0] < 1 || ls->nLanes[1] < 1)
        return;
    const int L = ls->Lanes[0][0]->Type;
    const int R = ls->Lanes[1][0]->Type;
    if (L == LT_Driving && R == LT_Driving)
        addLinkMarking(road, ls->ObjId, st, LK_Dashed, 0);
    else if (L == LT_Driving && R != LT_Roadside && st.Solids)
        addLinkMarking(road, ls->ObjId, st, LK_Solid, 0);
    else if (L != LT_Driving && L != LT_Roadside && R == LT_Driving && st.Solids)
        addLinkMarking(road, ls->ObjId, st, LK_Solid, 0);
}

/* Separators and edge lines of one side, each on the inner lane of a pair. */
void markSide(tRoad* road, const tRoadLaneSection* ls, int side, const LinkStyle& st)
{
    const int n = ls->nLanes[side];
    tRoadLane* const* lanes = ls->Lanes[side];
    if (n < 2 || lanes[1]->Type == LT_Roadside)
        return;
    const int sideRef = side == 0 ? 1 : -1;
    for (int k = 1; k < n && lanes[k]->Type != LT_Roadside; ++k) {
        const int inner = lanes[k - 1]->Type;
        const int outer = lanes[k]->Type;
        const int parent = lanes[k - 1]->ObjId;
        if (inner == LT_Driving && outer == LT_Driving) {
            addLinkMarking(road, parent, st, LK_Dashed, sideRef);
        } else if (st.Solids && (outer == LT_Border || outer == LT_Shoulder ||
                                 inner == LT_Border || inner == LT_Shoulder)) {
            addLinkMarking(road, parent, st, LK_Solid, sideRef);
            if (outer == LT_Border)
                break;
        }
        if (!st.Solids && outer == LT_Border)
            break;
    }
}

void markLink(tRoad* road, tRoadLink* link)
{
    if (!paintsLinks(link->SpeedType) || refLineMarkingCount(&link->RefLine) > 0)
        return;
    const LinkStyle st = styleOf(link->SpeedType);
    for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next) {
        markCentreLine(road, ls, st);
        markSide(road, ls, 0, st);
        markSide(road, ls, 1, st);
    }
}

double headingDeg(const double h[2])
{
    if (std::fabs(h[0]) < 1e-9 && std::fabs(h[1]) < 1e-9)
        return 0.0;
    const double a = std::atan2(h[1], h[0]) * 180.0 / M_PI;
    return a < 0 ? a + 360.0 : a;
}

struct EndPoint {
    double Pos[3];
    double Dir[2];
};

/* The end (0 or 1) of the arm's link that is connected to the arm, -1 none. */
int armEnd(const tRoadLink* link, const tRoadJunctionArm* arm)
{
    for (int e = 0; e < 2; ++e)
        if (link->End[e].ArmObjId == arm->ObjId)
            return e;
    return -1;
}

/* Where the link meets the junction: its junction entry, which is its end only when the link
 * stops at the edge of the junction area. Links drawn to the junction centre would otherwise
 * give lines of length 0. */
double endS(const tRoadLink* link, int end)
{
    const double L = link->RefLine.Length;
    const double s = link->End[end].sJuncEntry[0];
    if (!(s >= 0 && s <= L))
        return end == 0 ? 0.0 : L;
    return s;
}

/* The link of an arm and the end of it that is connected there. */
const tRoadLink* armLinkEnd(const tRoad* road, const tRoadJunctionArm* arm, int& end)
{
    const tRoadLink* link = roadJunctionArmLink(road, arm);
    end = link != nullptr ? armEnd(link, arm) : -1;
    return end >= 0 ? link : nullptr;
}

/* Reference-line point of the arm's link end; the heading points along the link, turned round
 * where `reverseAt` names the end. */
bool refEndPoint(const tRoad* road, const tRoadJunctionArm* arm, int reverseAt, EndPoint& out)
{
    int end = -1;
    const tRoadLink* link = armLinkEnd(road, arm, end);
    if (link == nullptr)
        return false;
    const double st[2] = {endS(link, end), 0};
    if (roadLinkCalcXYZ(link, st, out.Pos, out.Dir, nullptr) != 0)
        return false;
    if (end == reverseAt) {
        out.Dir[0] = -out.Dir[0];
        out.Dir[1] = -out.Dir[1];
    }
    return true;
}

/* Edge point of the arm's link end. `leaving`: the side an edge line leaves from (left at
 * node 0, right at node 1), else the side it arrives at. */
bool armEdgePoint(const tRoad* road, const tRoadJunctionArm* arm, bool leaving, EndPoint& out)
{
    int end = -1;
    const tRoadLink* link = armLinkEnd(road, arm, end);
    if (link == nullptr)
        return false;
    const int side = (end == 0) == leaving ? 0 : 1;
    double st[2] = {endS(link, end), 0};
    return roadLinkEdgeLinePoint(link, side, st, out.Pos, out.Dir) == 0;
}

void addMarkingLine(tRoad* road, const tRoadJunction* j, const EndPoint& a, const EndPoint& b,
                    int kind, double t, double width, double dash, double gap)
{
    roadAutoMarkingLine(road, j->ObjId, a.Pos, a.Dir, b.Pos, b.Dir, kind, t, width, dash, gap);
}

/* The lane section at s; at the link's ends its first and last, as the border lookups take. */
const tRoadLaneSection* sectionAt(const tRoadLink* link, double s)
{
    if (std::fabs(s) < 1e-9)
        return link->FirstLaneSection;
    if (std::fabs(link->RefLine.Length - s) <= 1e-9)
        return link->LastLaneSection;
    return roadLinkGetLaneSectionAt(link, s, nullptr);
}

} // namespace

int roadLinkEdgeLinePoint(const tRoadLink* link, int side, double st[2], double xyz[3],
                          double dir[2])
{
    if (link == nullptr || side < 0 || side > 1)
        return -1;
    const double s = st[0];
    const tRoadLaneSection* ls = sectionAt(link, s);
    const int n = ls != nullptr ? ls->nLanes[side] : 0;
    if (n < 1)
        return -1;
    tRoadLane* const* lanes = ls->Lanes[side];
    int chosen = -1;
    if (lanes[n - 1]->Type == LT_Border)
        chosen = n - 1;
    else if (n >= 2 && lanes[n - 1]->Type == LT_Roadside && lanes[n - 2]->Type == LT_Border)
        chosen = n - 2;
    double w = 0, c = 0;
    if (chosen < 0 || roadLinkLaneEntry(link, s, side, chosen, &w, &c) != 0)
        return -1;
    /* The lane's inner border. */
    st[1] = side == 0 ? c - w / 2 : c + w / 2;
    if (roadLinkCalcXYZ(link, st, xyz, dir, nullptr) != 0)
        return -1;
    if (side == 0) {
        dir[0] = -dir[0];
        dir[1] = -dir[1];
    }
    return 0;
}

void roadAutoMarkingLine(tRoad* road, int juncObjId, const double p0[3], const double h0[2],
                         const double p1[3], const double h1[2], int kind, double t,
                         double width, double dash, double gap)
{
    const auto* j = static_cast<const tRoadJunction*>(roadObjGetData(road, juncObjId, nullptr));
    if (j == nullptr)
        return;
    tRoadRefLineParam rp{};
    const double origin[3] = {j->x, j->y, j->z};
    for (int i = 0; i < 3; ++i) {
        rp.StartPos[i] = p0[i] - origin[i];
        rp.EndPos[i] = p1[i] - origin[i];
    }
    rp.StartHeading = headingDeg(h0);
    rp.EndHeading = headingDeg(h1);
    rp.StartRef = rp.EndRef = -1;
    /* The new line comes with its one Connect segment. */
    const int rlId = RoadAddJunctionRefLine(road, juncObjId, &rp);
    if (rlId < 0)
        return;
    const auto* rl = static_cast<const tRoadRefLine*>(roadObjGetData(road, rlId, nullptr));
    if (rl == nullptr)
        return;
    if (rl->nSegs == 0) {
        tRoadSegmentParam sp{};
        sp.Kind = ST_Connect;
        if (RoadAddSegmentToObject(road, rlId, &sp, -1) < 0)
            return;
    }
    /* The line's length is known only once it is built. */
    RoadUpdateRefLine(road, rlId);
    double m = 0;
    if (kind == LK_Dashed) {
        const double period = dash + gap;
        m = period > 0 ? std::fmod(rl->Length - dash, period) / 2 : 0;
        if (period / 2 > m)
            m += period / 2;
    }
    const tRoadMarkingParam p = markingParam(kind, t, width, dash, gap, 0, m);
    roadAddSensorObjectAuto(road, rlId, OT_RoadMarking, &p);
}

void roadJunctionDeleteAutoMarkings(tRoad* road, int nRefLines, tRoadRefLine** refLines)
{
    if (refLines == nullptr)
        return;
    for (int i = 0; i < nRefLines; ++i) {
        tRoadRefLine* rl = refLines[i];
        if (rl == nullptr || refLineMarkingCount(rl) != 1)
            continue;
        const auto* mk = reinterpret_cast<const tRoadLineObj*>(
            rl->ObjLists->Lists[OLK_RoadMarking].Items[0]);
        /* A marking placed from the line's end is the user's, not one of ours. */
        if (mk->M.mode == 0)
            RoadDeleteSensorObject(road, mk->H.Place.ObjId);
        if (!refLineHoldsObjects(rl))
            RoadDeleteRefLine(road, rl->ObjId);
    }
}

void roadJunctionAutoMarkings(tRoad* road, tRoadJunction* j)
{
    tRoadJunctionArm* first = j->MainArm[0];
    tRoadJunctionArm* second = j->MainArm[1];
    EndPoint a, b;
    if (first != nullptr && second != nullptr && refEndPoint(road, first, 0, a) &&
        refEndPoint(road, second, 1, b))
        addMarkingLine(road, j, a, b, LK_Dashed, 0, 0.12, 2.0, 4.0);

    if (j->SpeedType == ST_Urban)
        return;
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* X) {
        tRoadJunctionArm* Y = X->Next;
        if (Y == nullptr || roadJunctionArmLink(road, X) == nullptr ||
            roadJunctionArmLink(road, Y) == nullptr)
            return;
        EndPoint pX, pY;
        const bool hasX = armEdgePoint(road, X, true, pX);
        if (hasX && armEdgePoint(road, Y, false, pY))
            addMarkingLine(road, j, pX, pY, LK_Solid, 0, 0.12, 2.0, 2.0);
        /* Where the main road passes a side arm, a broad dashed line closes it off. */
        tRoadJunctionArm* across = nullptr;
        if (X == second && Y != first)
            across = first;
        else if (X == first && Y != second)
            across = second;
        EndPoint pM;
        if (hasX && across != nullptr && armEdgePoint(road, across, false, pM))
            addMarkingLine(road, j, pX, pM, LK_Dashed, -0.06, 0.24, 1.0, 1.0);
    });
}

void roadCompleteRoadMarkings(tRoad* road)
{
    /* Links joined to a junction earlier in the same run still carry their old junction
     * entries, which the junction lines start from. */
    for (int i = 0; i < road->Links.nSlots; ++i)
        if (const tRoadLink* L = road->Links.Slots[i]; L != nullptr &&
                                                       (L->End[0].Junc >= 0 || L->End[1].Junc >= 0))
            roadUpdMarkObj(road, L->ObjId);
    RoadBuilderUpdate(road, MAX_PHASES);
    for (int i = 0; i < road->Links.nSlots; ++i)
        if (tRoadLink* L = road->Links.Slots[i])
            markLink(road, L);
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        tRoadJunction* j = road->Junctions.Slots[i];
        if (j == nullptr)
            continue;
        if (j->RefLines != nullptr)
            roadJunctionDeleteAutoMarkings(road, j->nRefLineSlots, j->RefLines);
        if (j->SpeedType != ST_Roundabout && j->Kind != JK_Straight)
            roadJunctionAutoMarkings(road, j);
    }
    RoadBuilderUpdate(road, MAX_PHASES);
}

int RoadAutoRoadMarking(tRoad* road, int id)
{
    if (int rc = roadObjCheck(road, "Auto road marking", id, -1); rc != 0)
        return rc;
    const int type = RoadGetObjectType(road, id);
    if (type == OT_Junction) {
        auto* j = static_cast<tRoadJunction*>(roadObjGetData(road, id, nullptr));
        if (j->RefLines != nullptr)
            roadJunctionDeleteAutoMarkings(road, j->nRefLineSlots, j->RefLines);
        if (j->SpeedType != ST_Roundabout && j->Kind != JK_Straight)
            roadJunctionAutoMarkings(road, j);
        return RoadBuilderFinish(road);
    }
    if (type == OT_Lane)
        return RoadBuilderFinish(road);
    roadMsgAdd(road, 0, ROAD_MSG_TRACE, "Auto road marking failed - object type '%d' not supported",
               type);
    return 0;
}
