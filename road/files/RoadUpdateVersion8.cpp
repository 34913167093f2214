/*
 * Later steps of bringing older road files up to date: junction reference lines tied to the ARPs
 * they start and end at (files before 7.1), range markers turned into markers that act from a
 * point on with end markers behind them, and mounts laid out as the current format places them
 * (files up to 8.0).
 *
 * Mounts of those files stored neither arm length nor pole height and relied on automatic
 * spreading of overlapping signs; the update computes both and spreads and separates the members
 * once, so that the written file keeps the layout as values.
 */
#include "road/files/roadUpdate.h"

#include "road/core/roadRefConv.h"
#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadMarker.h"
#include "road/eval/roadProject.h"
#include "road/files/roadParTxtRec.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Slack for comparing s values and factors: ranges that touch within it count as continuous, and a
// range shorter than it counts as a point.
constexpr double Eps = 1e-9;
constexpr double ArpTol = 0.001;     /* m and unit-vector components */
constexpr double Gap = 0.05;         /* m between spread members */

/* ---------------- Junction reference lines ---------------- */

int findArp(tRoad* road, tRoadJunction* j, const double pos[3], const double dir[2],
            unsigned reverseFlag)
{
    int found = -1;
    // The visitor cannot stop the walk, so a match is kept in found and the remaining arms are
    // skipped by testing it. A return in here leaves only the current arm.
    roadJunctionForEachArm(j, [&](tRoadJunctionArm* arm) {
        if (found != -1 || arm->LinkObjId < 0)
            return;
        const tRoadObj* le = roadObjEntry(road, arm->LinkObjId);
        const auto* link = le != nullptr ? static_cast<const tRoadLink*>(le->Record) : nullptr;
        if (link == nullptr)
            return;
        // The arm sits at one end of its link, so the lane section is taken at s = 0 or at the
        // full length.
        const double s = link->End[0].ArmObjId == arm->ObjId ? 0.0 : link->RefLine.Length;
        double local = 0;
        const tRoadLaneSection* ls = roadLinkGetLaneSectionAt(link, s, &local);
        if (ls == nullptr)
            return;
        for (int side = 0; side < 2 && found == -1; ++side) {
            for (int k = 0; k < ls->nLanes[side] && found == -1; ++k) {
                const tRoadLane* lane = ls->Lanes[side][k];
                for (int a = 0; lane != nullptr && a < ROAD_LANE_N_ARPS; ++a) {
                    const tRoadARP* A = lane->ARP[a];
                    if (A == nullptr || A->ObjId == -1)
                        continue;
                    // An ARP carrying the flag is compared with its direction turned round: Dir
                    // (-1, 0) with the flag set matches a line end heading (1, 0).
                    const double sg = (static_cast<unsigned>(A->Flags) & reverseFlag) ? -1 : 1;
                    if (std::fabs(A->Pos[0] - pos[0]) < ArpTol &&
                        std::fabs(A->Pos[1] - pos[1]) < ArpTol &&
                        std::fabs(sg * A->Dir[0] - dir[0]) < ArpTol &&
                        std::fabs(sg * A->Dir[1] - dir[1]) < ArpTol) {
                        found = A->ObjId;
                        break;
                    }
                }
            }
        }
    });
    return found;
}

/* ---------------- Range markers ---------------- */

struct EndSlots {
    int s, sEnd, sRef, sEndRef, value;
    const char* off;
};

// For a type not listed here it returns false, and addEndMarker then adds nothing.
bool endSlots(int type, EndSlots* out)
{
    switch (type) {
    case OT_MarkerDrvSpeed: *out = {0, 1, 3, 4, 7, "-1"}; return true;
    case OT_MarkerEnvWind: *out = {0, 1, 2, 3, 5, "0"}; return true;
    case OT_MarkerUser: *out = {0, 1, 3, 4, 7, "0"}; return true;
    default: return false;
    }
}

/* A new marker of the same type at s (of reference kind ref) that ends the marker's effect: its
 * values are the marker's, with the speed, wind speed or active flag switched off. */
void addEndMarker(tRoad* road, const tRoadMarker* m, double s, int ref)
{
    EndSlots sl = {};
    if (!endSlots(m->type, &sl))
        return;
    tRoadParTxtRec rec(m->type);
    if (!rec || roadGetObjectParTxt(road, m->Place.ObjId, m->type, rec.get()) != 0)
        return;
    char sText[64], refText[16];
    snprintf(sText, sizeof sText, "%.15g", s);
    snprintf(refText, sizeof refText, "%d", ref);
    // Start and end get the same position and reference kind, which makes the new marker a point.
    // The slots not set here keep the values read from the source marker.
    rec.set(sl.s, sText);
    rec.set(sl.sEnd, sText);
    rec.set(sl.sRef, refText);
    rec.set(sl.sEndRef, refText);
    rec.set(sl.value, sl.off);
    // The new marker hangs on the object the source depends on, if there is one, so that s and ref
    // are given in the same terms as the source's own.
    const int parent = m->dependsOnId >= 0 ? m->dependsOnId : m->refLineId;
    roadAddObjectParTxtAuto(road, parent, 0, m->type, rec.get(), -1);
}

/* The markers of a kind on a reference line in s order (by their start on the line). */
std::vector<tRoadMarker*> markersOf(const tRoadRefLine* rl, int kind)
{
    std::vector<tRoadMarker*> out;
    if (rl->ObjLists == nullptr)
        return out;
    const tRoadObjList& list = rl->ObjLists->Lists[OLK_Marker];
    for (int i = 0; i < list.Count; ++i) {
        tRoadMarker* m = roadMarkerOfPlace(list.Items[i]);
        if (m != nullptr && m->kind == kind)
            out.push_back(m);
    }
    std::stable_sort(out.begin(), out.end(), [](const tRoadMarker* a, const tRoadMarker* b) {
        return a->Place.sRange[0] < b->Place.sRange[0];
    });
    return out;
}

// Turns an s given in reference kind "kind" into a position on the line. Two markers may use
// different reference kinds, so their raw s values cannot be compared directly.
double lineS(tRoad* road, const tRoadMarker* m, double s, int kind)
{
    const tRoadObj* rl = roadObjEntry(road, m->refLineId);
    return roadObjCalcRefS(road, m->type, rl, m->dependsOnId, s, kind, 0, 0);
}

// Replaces ranges by points for one marker kind. It must run once per file: after a rebuild, a
// second run would take the distance between two converted points for a gap and add further end
// markers.
void rangeMarkersOfLine(tRoad* road, const tRoadRefLine* rl, int kind)
{
    const std::vector<tRoadMarker*> all = markersOf(rl, kind);
    std::vector<tRoadMarker*> fwd, rev;
    for (tRoadMarker* m : all) {
        // A marker with dirValid 0 goes into both lists and is handled once for each direction.
        if (m->dirValid != -1)
            fwd.push_back(m);
        if (m->dirValid != 1)
            rev.push_back(m);
    }
    /* Along the line: a gap after a range ends it with an end marker; each range acts from its
     * start on. Positions on the line are those of the last build. */
    for (size_t i = 0; i < fwd.size(); ++i) {
        tRoadMarker* m = fwd[i];
        if (i > 0) {
            tRoadMarker* p = fwd[i - 1];
            // Ranges 0-100 and 150-200 give an end marker at 100, and one at 200 from the last
            // step below. With 0-100 and 100-200 there is none at 100, because the second range
            // takes over there. The end marker must be added before p->sEnd is overwritten.
            if (m->Place.sRange[0] > p->Place.sRange[1] + Eps)
                addEndMarker(road, p, p->sEnd, p->sEndRef);
            p->sEnd = p->s;
            p->sEndRef = p->sRef;
        }
        // The last range has no successor to end it, so it gets its own end marker unless it is
        // already a point.
        if (i + 1 == fwd.size() && std::fabs(m->Place.sRange[0] - m->Place.sRange[1]) > Eps) {
            addEndMarker(road, m, m->sEnd, m->sEndRef);
            m->sEnd = m->s;
            m->sEndRef = m->sRef;
        }
    }
    /* Against the line: each range acts from its end on, an end marker sits at its start. */
    for (size_t i = 0; i < rev.size(); ++i) {
        tRoadMarker* m = rev[i];
        // Traffic against the line meets the end of a range first. Ranges 0-100 and 150-200 become
        // markers at 200 and 100, with end markers at 150 and 0; the one at 0 comes from this
        // branch.
        if (i == 0) {
            if (std::fabs(m->Place.sRange[0] - m->Place.sRange[1]) > Eps)
                addEndMarker(road, m, m->s, m->sRef);
        } else {
            tRoadMarker* p = rev[i - 1];
            if (m->Place.sRange[0] > p->Place.sRange[1] + Eps)
                addEndMarker(road, m, m->s, m->sRef);
            // Overlapping wind ranges: the earlier marker is pulled back to where the later range
            // starts. With 0-120 and 100-200 the first would act from 120 and now acts from 100.
            // This needs the original m->s, so it stands before the assignments below.
            if (m->type == OT_MarkerEnvWind &&
                lineS(road, p, p->sEnd, p->sEndRef) > lineS(road, m, m->s, m->sRef) + Eps) {
                p->s = p->sEnd = m->s;
                p->sRef = p->sEndRef = m->sRef;
            }
        }
        m->s = m->sEnd;
        m->sRef = m->sEndRef;
    }
}

/* ---------------- Mounts ---------------- */

struct Member {
    tRoadMountSlot* slot;
    int32_t* laneRef;
    int dir;
    double* recZ;   /* the copies the item's record keeps */
    double* recY;
    double* recF;
};

// Lists signs (Kind 0) and lights (Kind 1) in slot order; empty slots and other kinds are left
// out.
std::vector<Member> membersOf(tRoadMount* m)
{
    std::vector<Member> out;
    for (int i = 0; i < m->nSlots; ++i) {
        tRoadMountSlot& s = m->Slots[i];
        if (s.Item == nullptr)
            continue;
        if (s.Kind == 0) {
            auto* sign = reinterpret_cast<tRoadTrfSign*>(s.Item);
            out.push_back({&s, &sign->LaneRef, sign->Direction, &sign->SlotHeight,
                           &sign->SlotLateral, &sign->SlotForward});
        } else if (s.Kind == 1) {
            auto* light = reinterpret_cast<tRoadTrfLight*>(s.Item);
            out.push_back({&s, &light->LaneRef, light->Direction, &light->SlotHeight,
                           &light->SlotLateral, &light->SlotForward});
        }
    }
    return out;
}

// Copies height and lateral offset from the slots into the items' records. Run it after moving
// slots, or the two copies differ. The forward offset is not covered.
void refresh(std::vector<Member>& ms)
{
    for (Member& x : ms) {
        *x.recZ = x.slot->Height;
        *x.recY = x.slot->Lateral;
    }
}

double lowEdge(const Member& x) { return x.slot->Height - x.slot->FaceHeight / 2; }
double highEdge(const Member& x) { return x.slot->Height + x.slot->FaceHeight / 2; }
bool overlaps(const Member& a, const Member& b)
{
    return lowEdge(a) < highEdge(b) && lowEdge(b) < highEdge(a);
}

/* Raises member n and the members before it on the same side, each just above the next. */
void raiseFrom(std::vector<Member>& ms, size_t n, int side, double by)
{
    for (size_t i = n + 1; i-- > 0;) {
        if (*ms[i].laneRef != side)
            continue;
        ms[i].slot->Height += by;
    }
}

bool isGantry(int kind) { return kind >= 6 && kind <= 9; }

// Lateral position of the left edge (side > 0) or the right edge; 0 without a link or when the
// edges cannot be had.
double edgeT(const tRoadLink* link, double s, int side)
{
    double l = 0, r = 0, ls = 0, rs = 0;
    if (link == nullptr || roadLinkGetEdgesT(link, s, &l, &ls, &r, &rs) != 0)
        return 0;
    return side > 0 ? l : r;
}

/* Members of a gantry that hang over the same lane and face the same way keep 0.05 m apart
 * sideways; the earlier one moves half the missing gap, the later ones the rest. */
void separateSideways(std::vector<Member>& ms)
{
    // Working from the back keeps gaps already made, since everything from b on moves together.
    // Two members 0.6 m wide, both at 0, have a gap of -0.6 and need 0.65: a goes to 0.325 and b
    // to -0.325. Lane references -1, 0 and 1 are passed over; roadMountSpreadMembers has treated
    // -1 and 1 by height.
    for (size_t i = ms.size(); i-- > 1;) {
        Member& a = ms[i - 1];
        Member& b = ms[i];
        const int ref = *a.laneRef;
        if (ref != *b.laneRef || a.dir != b.dir || ref == -1 || ref == 0 || ref == 1)
            continue;
        const double aLo = a.slot->Lateral - a.slot->Width / 2;
        const double bHi = b.slot->Lateral + b.slot->Width / 2;
        const double gap = aLo - bHi;
        if (gap > Gap)
            continue;
        const double need = Gap - gap;
        a.slot->Lateral += need / 2;
        for (size_t k = i; k < ms.size(); ++k)
            ms[k].slot->Lateral -= need / 2;
    }
}

void convertMount(tRoad* road, tRoadObj* e, tRoadMount* m)
{
    roadObjClearValid(road, e->Id);
    for (int i = 0; i < m->nSlots; ++i) {
        if (m->Slots[i].Item != nullptr && (m->Slots[i].Kind == 0 || m->Slots[i].Kind == 1))
            roadObjClearValid(road, m->Slots[i].Item->ObjId);
    }
    // Spreading takes a later slot to be the lower one, so the order must be set before members
    // are collected.
    std::stable_sort(m->Slots, m->Slots + m->nSlots,
                     [](const tRoadMountSlot& x, const tRoadMountSlot& y) {
                         return x.Height > y.Height;
                     });
    for (int i = 0; i < m->nSlots; ++i) {
        // Sorting moved the slots, so each item is told its new index.
        if (m->Slots[i].Item != nullptr)
            reinterpret_cast<tRoadMountItem*>(m->Slots[i].Item)->Slot = i;
    }

    const tRoadPlaceParam place = {m->P.s, m->P.s, m->P.t, m->P.sRef, m->P.sRef, m->P.tRef};
    double st[2] = {0, 0}, end[2] = {0, 0};
    if (roadObjGetSRange(road, e, m->H.DependsOn, &place, 0, 0, st, end) != 0)
        return;
    int kind = m->P.kind;
    int side = m->P.tRef < 0 ? -1 : 1;
    if (kind == 4)
        return;
    tRoadObj* line = e->Parent;
    while (line != nullptr && line->Type != OT_RefLine)
        line = line->Parent;
    if (line == nullptr)
        return;
    auto* rl = static_cast<tRoadRefLine*>(line->Record);
    double xyz[3], dir[2] = {0, 0}, normal[3];
    if (roadRefObjCalcXYZN(road, line, st[0], st[1], xyz, dir, normal) != 0)
        return;

    std::vector<Member> ms = membersOf(m);
    const bool hasLight = std::any_of(ms.begin(), ms.end(),
                                      [](const Member& x) { return x.slot->Kind != 0; });
    // A mount carrying a light changes to the matching kind: 1 and 2 become 5, 6 becomes 8, 7
    // becomes 9. Other kinds stay.
    if (hasLight) {
        if (kind == 1 || kind == 2)
            kind = 5;
        else if (kind == 6)
            kind = 8;
        else if (kind == 7)
            kind = 9;
        m->P.kind = kind;
    }

    if (kind == 1 || kind == 2 || kind == 3 || kind == 5) {
        // Spreading picks members by lane reference equal to side, so it has to come before the
        // references are replaced by 98 below.
        roadMountSpreadMembers(m, side);
        ms = membersOf(m);
        m->P.armLength = 0;
        // The first member is the topmost and sets the pole height. A sign at 2.5 with a 0.6 face
        // gives 2.7, just under its upper edge at 2.8. For kind 5, a member at 3 with a 0.9 face
        // gives 4.
        if (ms.empty())
            m->P.height = 2.5;
        else if (kind == 5)
            m->P.height = ms[0].slot->Height + ms[0].slot->FaceHeight + 0.1;
        else
            m->P.height = ms[0].slot->Height - 0.1 + 0.5 * ms[0].slot->FaceHeight;
        /* Pole members hang at the pole: no forward offset of their own. */
        for (Member& x : ms) {
            *x.laneRef = 98;
            x.slot->Forward = 0;
            *x.recF = 0;
        }
    } else if (isGantry(kind)) {
        const tRoadLink* link = rl->Link;
        const double uL = edgeT(link, st[0], 1), uR = edgeT(link, st[0], -1);
        roadMountSpreadMembers(m, -1);
        roadMountSpreadMembers(m, 1);
        ms = membersOf(m);
        separateSideways(ms);
        refresh(ms);

        const double alpha = m->P.heading * M_PI / 180.0;
        // A beam turned by the heading is longer than the width it spans by this factor: 1 at 0
        // degrees, 2 at 60. With edges at 5 and -5 and no heading the arm length becomes 13, which
        // is the road plus 1.5 m on each side.
        const double F = 1.0 / std::cos(alpha);
        m->P.roll = m->P.pitch = 0;
        m->Roll = m->Pitch = 0;
        m->P.height = 5;
        m->P.armLength = (3 + uL - uR) * F;

        double J = 0;
        for (Member& x : ms) {
            const int Q = *x.laneRef;
            double o = 0;
            if (link != nullptr && Q != 0)
                roadLinkGetLaneBordersT(link, st[0], Q, nullptr, &o, nullptr);
            const double c = x.slot->Lateral;
            const double P = Q == 1    ? (o + 1.5 + c) * F
                             : Q == -1 ? (o - 1.5 + c) * F
                             : Q != 0  ? (o + c) * F
                                       : c * F;
            if (kind == 7 || kind == 9)
                J = side > 0 ? std::min(J, P) : std::max(J, P);
            // References 1 and -1 are rewritten relative to the mount's side: 98 for the same
            // side, 99 for the opposite one. Q keeps the old value, which the offset above needed.
            if (side > 0 && Q == 1)
                *x.laneRef = 98;
            else if (side > 0 && Q == -1)
                *x.laneRef = 99;
            else if (side < 0 && Q == -1)
                *x.laneRef = 98;
            else if (side < 0 && Q == 1)
                *x.laneRef = 99;
        }
        if (J != 0)
            J += J > 0 ? 1 : -1;
        const double H = (uL + 1.5) * F, I = (uR - 1.5) * F;
        const bool leftPole = (kind == 7 || kind == 9) && side > 0;
        const double at = leftPole ? H : I;
        m->P.t = leftPole ? 1.5 : -1.5;
        m->P.tRef = side;
        if (std::fabs(F - 1) > Eps) {
            /* A skewed gantry: the pole stands where the arm's end meets the road edge. */
            const double hd = std::atan2(dir[1], dir[0]) + alpha;
            // The offset runs along the turned beam, positive to the left. With the right edge at
            // -5 and a heading of 30 degrees, at is about -7.51, so on a straight road the pole
            // lands 3.75 m further along and still 6.5 m to the right. If the projection fails, s
            // and the preset t remain.
            const double p[2] = {xyz[0] - std::sin(hd) * at, xyz[1] + std::cos(hd) * at};
            double s = st[0], t = 0;
            const double margin = leftPole ? H - 2 : (side < 0 ? I - 2 : H - 2);
            if (roadRefLineCalcST(rl, p, &s, &t, std::fabs(margin), 10, 0.001, &st[0], nullptr,
                                  nullptr, nullptr) == 0) {
                m->P.s = RoadConvertS(road, line->Id, s, 0, m->P.sRef);
                if (link != nullptr)
                    RoadConvertT(road, link->ObjId, s, 100, side, &t);
                m->P.t = t;
            }
        }
        if (kind == 7 || kind == 9)
            m->P.armLength = J + std::fabs(leftPole ? H : I);
    }
    refresh(ms);
    roadObjSetValid(road, e->Id);
    roadUpdMarkDependants(road, e);
}

} // namespace

// Separates members of one lane reference and direction that overlap in height. The slots must be
// sorted highest first. Mounts other than poles accept only -1 and 1.
void roadMountSpreadMembers(tRoadMount* m, int a)
{
    if (m == nullptr)
        return;
    const int kind = m->P.kind;
    const bool pole = kind == 1 || kind == 2 || kind == 3 || kind == 5;
    if (!pole && a != -1 && a != 1)
        return;
    std::vector<Member> ms = membersOf(m);
    bool moved = false;
    for (size_t n = 0; n < ms.size(); ++n) {
        if (*ms[n].laneRef != a)
            continue;
        size_t r = n + 1;
        // Finds the next lower member with the same lane reference and direction; others in
        // between are ignored.
        while (r < ms.size() && (*ms[r].laneRef != *ms[n].laneRef || ms[r].dir != ms[n].dir))
            ++r;
        if (r >= ms.size())
            continue;
        Member& N = ms[n];
        Member& R = ms[r];
        if (lowEdge(N) > highEdge(R) + Gap)
            continue;
        // The height missing for a full gap. An upper face with its low edge at 2.7 over a lower
        // one reaching 2.9 gives d = 0.25.
        const double d = std::fabs(lowEdge(N) - highEdge(R) - Gap);
        // Below a light, a sign centred within the light's face, or an overlapping light facing
        // within 45 degrees of it, moves sideways. Anything else moves down by d.
        if (N.slot->Kind == 1) {
            if (R.slot->Kind == 0 && R.slot->Height >= lowEdge(N) &&
                R.slot->Height <= highEdge(N)) {
                R.slot->Lateral = N.slot->Lateral -
                                  (R.dir * R.slot->Width + N.dir * N.slot->Width) / 2 - 0.025;
            } else if (R.slot->Kind == 1 && overlaps(N, R) &&
                       std::fabs(N.slot->Yaw - R.slot->Yaw) < M_PI / 4) {
                R.slot->Lateral = N.slot->Lateral - R.dir * (Gap + R.slot->Width);
            } else {
                R.slot->Height -= d;
            }
            moved = true;
        } else if (R.slot->Kind == 0) {
            // Once something has moved, later signs only give way downwards. The first pair shares
            // d: with 0.25 the lower sign drops 0.125, and the upper one rises 0.125 with those
            // above it.
            if (moved) {
                R.slot->Height -= d;
            } else if (std::fabs(R.slot->Lateral) < Eps) {
                /* Both share the overlap. */
                R.slot->Height -= d / 2;
                raiseFrom(ms, n, a, d / 2);
                moved = true;
            }
        } else if (overlaps(N, R)) {
            N.slot->Lateral = 0.025 + R.slot->Lateral +
                              (R.dir * R.slot->Width + N.dir * N.slot->Width) / 2;
            moved = true;
        } else {
            raiseFrom(ms, n, a, d);
            moved = true;
        }
    }
    refresh(ms);
}

void roadUpdateJuncRefLines(tRoad* road)
{
    if (road == nullptr)
        return;
    roadMsgAdd(road, 0, ROAD_MSG_INFO, "Updating File - connect junction reference lines to ARPs\n");
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        tRoadJunction* j = road->Junctions.Slots != nullptr ? road->Junctions.Slots[i] : nullptr;
        if (j == nullptr)
            continue;
        for (int k = 0; k < j->nRefLineSlots; ++k) {
            tRoadRefLine* rl = j->RefLines != nullptr ? j->RefLines[k] : nullptr;
            if (rl == nullptr)
                continue;
            // Ends that already have a reference are kept, and an end without a match stays at -1.
            // The dependency ties the line to its ARP for later updates.
            if (rl->StartRef == -1) {
                const int a = findArp(road, j, rl->StartPos, rl->StartDir, 0x80);
                if (a != -1) {
                    rl->StartRef = a;
                    roadObjAddDepend(road, a, rl->ObjId);
                }
            }
            if (rl->EndRef == -1) {
                const int a = findArp(road, j, rl->EndPos, rl->EndDir, 0x100);
                if (a != -1) {
                    rl->EndRef = a;
                    roadObjAddDepend(road, a, rl->ObjId);
                }
            }
        }
    }
    roadMarkAllForUpdate(road);
    RoadBuilderFinish(road);
    // Routes are updated last, on the rebuilt road.
    for (int r = 0, n = RoadGetRouteCount(road); r < n; ++r)
        RoadRouteUpdate(road, RoadGetRouteObjId(road, r));
}

void roadUpdateRangeMarkers(tRoad* road, int kind)
{
    if (road == nullptr)
        return;
    for (int i = 0; i < road->Links.nSlots; ++i) {
        tRoadLink* link = road->Links.Slots != nullptr ? road->Links.Slots[i] : nullptr;
        if (link != nullptr)
            rangeMarkersOfLine(road, &link->RefLine, kind);
    }
}

void roadUpdateFileVersion8(tRoad* road)
{
    if (road == nullptr)
        return;
    roadUpdateRangeMarkers(road, MK_DrvSpeed);
    roadUpdateRangeMarkers(road, MK_EnvWind);
    for (int k = MK_FirstUser; k < road->nUserMarkerTypes; ++k)
        roadUpdateRangeMarkers(road, k);
    // The end markers and moved starts must be built before the mounts are placed. Nothing is
    // rebuilt after the mounts here; convertMount only marks their dependants.
    roadMarkAllForUpdate(road);
    RoadBuilderFinish(road);

    // Ids are gathered first, so that no mount is changed during the walk over the objects.
    std::vector<int> mounts;
    roadObjForEach(road, [&mounts](const tRoadObj* e) {
        if (e->Type == OT_Mount && e->Record != nullptr)
            mounts.push_back(e->Id);
    });
    for (int id : mounts) {
        tRoadObj* e = roadObjEntry(road, id);
        convertMount(road, e, static_cast<tRoadMount*>(e->Record));
    }
}
