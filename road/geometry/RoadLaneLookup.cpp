/*
 * Lookups on lane sections and their border records: the section at a link s, the record at a
 * local s, border lines and lanes by lane code, the lane at (s, t), and the public queries built
 * on them. They run for every surface evaluation and route step: no allocation (except the two
 * border-array queries), no messages (except where the queries report), Horner cubics.
 *
 * Record lookup rule: s within 1e-9 of 0 takes the first record at 0, s within 1e-9 of the
 * section's length takes the second-to-last record at its own length (the last record only
 * closes the section), else the record whose [s, next s) holds s.
 */
#include "road/geometry/roadLane.h"

#include "road/core/roadNodeList.h"
#include "road/eval/roadProject.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Shared by the tests on link s, local s and widths. A position computed as 49.9999999995 on a
// section 50 long still counts as its end, so rounding does not push a query off the road.
constexpr double Eps = 1e-9;

// Coefficients run from the constant upwards, and x counts from the start of the record or node,
// not of the section: {2, 0.5, 0, 0} at x = 4 gives 4.
double cubic(const double c[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }
// First derivative of the same polynomial: {1, 0, 0.25, 0} at x = 2 gives 1.
double cubicSlope(const double c[4], double x) { return (3.0 * c[3] * x + 2.0 * c[2]) * x + c[1]; }

// Makes an output parameter optional: the queries below pass their results through here, so a
// caller may hand in null for whatever it does not need.
void put(double* out, double v)
{
    if (out != nullptr)
        *out = v;
}

/* The lane entry of a code in a record (side, index), or: 1 no such code, -25 index beyond the
 * side. */
int lanePolyOfCode(const tRoadLaneBorderRec* rec, int code, const tRoadLanePoly** poly)
{
    // Positive codes belong to side 0 and negative ones to side 1, and magnitude 2 is the lane
    // next to the centre: code 3 gives side 0, index 1, and code -2 gives side 1, index 0.
    // Magnitudes below 2 would give a negative index that is not tested here, so the caller has to
    // sort them out first.
    const int side = code > 0 ? 0 : 1;
    const int idx = (code > 0 ? code : -code) - 2;
    if (idx >= rec->nLanes[side] || rec->Lanes[side] == nullptr)
        return -25;
    *poly = &rec->Lanes[side][idx];
    return 0;
}

// Lets the s conversions at the end take the id of a lane section or of a lane. An unknown id, an
// entry without a record or another type gives null.
tRoadLaneSection* sectionOfEntry(tRoad* road, int id)
{
    const tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr || e->Record == nullptr)
        return nullptr;
    if (e->Type == OT_LaneSection)
        return static_cast<tRoadLaneSection*>(e->Record);
    // A lane names its section by id, so this costs a second table lookup.
    if (e->Type == OT_Lane)
        return roadLaneGetSection(road, static_cast<const tRoadLane*>(e->Record));
    return nullptr;
}

} // namespace

// A section holds its link as a slot number in the road's table. A null section gives null, which
// lets callers chain this straight onto roadLaneGetSection and test just the link; the slot itself
// may also be empty.
tRoadLink* roadLaneSectionGetLink(const tRoad* road, const tRoadLaneSection* ls)
{
    if (road == nullptr || ls == nullptr || ls->LinkIdx < 0 || ls->LinkIdx >= road->Links.nSlots ||
        road->Links.Slots == nullptr)
        return nullptr;
    return road->Links.Slots[ls->LinkIdx];
}

namespace {

/* The section of a lane; near, when it is the section's entry, spares the table's lookup (the
 * section's entry page lies past the caches on a large road). */
tRoadLaneSection* sectionOfLane(const tRoad* road, const tRoadLane* lane, const tRoadObj* near)
{
    if (road == nullptr || lane == nullptr)
        return nullptr;
    // The hint is used only if its id is the one the lane names; otherwise the table is asked, so
    // a null or unrelated hint costs time but does not change the answer. The type test below
    // covers both ways.
    const tRoadObj* e = near != nullptr && near->Id == lane->LaneSectionId
                            ? near
                            : roadObjEntry(road, lane->LaneSectionId);
    if (e == nullptr || e->Type != OT_LaneSection)
        return nullptr;
    return static_cast<tRoadLaneSection*>(e->Record);
}

} // namespace

// For callers that hold just the lane record; with its entry at hand, roadLaneEntryGetSection can
// skip the table lookup.
tRoadLaneSection* roadLaneGetSection(const tRoad* road, const tRoadLane* lane)
{
    return sectionOfLane(road, lane, nullptr);
}

// Offers the entry's Parent as the hint, which saves the lookup when the parent is the lane's
// section.
tRoadLaneSection* roadLaneEntryGetSection(const tRoad* road, const tRoadObj* laneEntry)
{
    if (laneEntry == nullptr || laneEntry->Type != OT_Lane)
        return nullptr;
    return sectionOfLane(road, static_cast<const tRoadLane*>(laneEntry->Record),
                         laneEntry->Parent);
}

// Kinds 0 and 1 are the chain's two ends; 2 and 3 pick link end 0 or 1 by its junction entry. The
// link is read without a test, so it must not be null.
tRoadLaneSection* roadLinkGetLaneSection(const tRoadLink* link, int kind)
{
    switch (kind) {
    case 0: return link->FirstLaneSection;
    case 1: return link->LastLaneSection;
    case 2:
    case 3: {
        /* The section holding the junction entry of that end, searched from that end so a
         * section border takes the section on the end's side. */
        const double s = link->End[kind - 2].sJuncEntry[0];
        // Both bounds carry the tolerance, so a position on a border is held by two sections and
        // the search direction decides. With sections 0 to 20 and 20 to 50 and an entry at 20,
        // kind 2 returns the first and kind 3 the second.
        const auto holds = [s](const tRoadLaneSection* ls) {
            return ls->s0 <= s + 1e-9 && s <= ls->s0 + ls->Length + 1e-9;
        };
        if (kind == 2) {
            for (tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next)
                if (holds(ls))
                    return ls;
        } else {
            for (tRoadLaneSection* ls = link->LastLaneSection; ls != nullptr; ls = ls->Prev)
                if (holds(ls))
                    return ls;
        }
        // The entry position lies in no section of the link.
        return nullptr;
    }
    default: return nullptr;
    }
}

// A null section or a side other than 0 and 1 counts as empty, so a loop over the result does not
// run.
int roadLaneSectionLaneCount(const tRoadLaneSection* ls, int side)
{
    return ls != nullptr && (side == 0 || side == 1) ? ls->nLanes[side] : 0;
}

// Turns a link s into a section and the s inside it. It relies on the chain being in ascending
// order of s0 with correct Prev pointers.
tRoadLaneSection* roadLinkGetLaneSectionAt(const tRoadLink* link, double s, double* localS)
{
    // Set first, so that each failing return leaves -1 behind.
    put(localS, -1.0);
    if (link == nullptr || link->FirstLaneSection == nullptr)
        return nullptr;
    tRoadLaneSection* ls = link->FirstLaneSection;
    // A link with a single section returns it for whatever s is given, without a range test, and
    // hands s back unchanged: s = -5 comes back as local -5. Callers that need the range kept must
    // test it themselves.
    if (ls->Next == nullptr || std::fabs(s) < Eps) {
        put(localS, s);
        return ls;
    }
    const double L = link->RefLine.Length;
    // Tested ahead of the range and the walk, so the link's end goes to the last section even when
    // rounding puts s slightly past the length.
    if (std::fabs(L - s) <= Eps) {
        ls = link->LastLaneSection;
    } else if (s < -Eps || s > L + Eps) {
        return nullptr;
    } else {
        tRoadLaneSection* found = nullptr;
        // The first section starting beyond s ends the walk, and the one before it holds s. With
        // starts 0, 20 and 50, s = 20 stops at 50 and yields the section at 20, so a border
        // belongs to the later section.
        for (tRoadLaneSection* p = link->FirstLaneSection; p != nullptr; p = p->Next) {
            if (p->s0 > s + Eps) {
                found = p->Prev;
                break;
            }
        }
        // No section starts beyond s, so it lies in the last one.
        ls = found != nullptr ? found : link->LastLaneSection;
    }
    if (ls == nullptr)
        return nullptr;
    // Can come out slightly below zero: s = 19.9999999995 already counts for the section at 20 and
    // gives about -5e-10, which the record lookup takes as 0.
    put(localS, s - ls->s0);
    return ls;
}

// Here s is local to the section, and recS receives the offset inside the record, which is the x
// its cubics expect. Without a record the result is null and recS keeps its old value.
tRoadLaneBorderRec* roadLaneSectionGetBorderRecAt(const tRoadLaneSection* ls, double s,
                                                  double* recS)
{
    if (ls == nullptr || ls->BorderRecs.Count <= 0 || ls->BorderRecs.Items == nullptr)
        return nullptr;
    const tRoadNodeList& list = ls->BorderRecs;
    tRoadNodeHead* node;
    double x;
    if (std::fabs(s) < Eps) {
        node = list.Items[0];
        x = 0.0;
    } else if (std::fabs(s - ls->Length) <= Eps) {
        // With records at 0, 10 and 30 on a section 30 long, s = 30 reads the record at 10 at x =
        // its ds. A list with one record has no closing one, so that record itself is read at its
        // ds.
        node = list.Items[list.Count >= 2 ? list.Count - 2 : 0];
        x = node->ds;
    } else {
        // Reached only away from both ends, so the search does not have to settle which record
        // owns the section's start or end.
        const int i = roadNodeListFind(&list, s, -1, nullptr);
        if (i < 0)
            return nullptr;
        node = list.Items[i];
        x = s - node->s;
    }
    put(recS, x);
    // The list stores node heads; the cast holds as long as the head stays the first member of the
    // border record.
    return reinterpret_cast<tRoadLaneBorderRec*>(node);
}

// Joins the two lookups: link s to section and local s, then local s to record and recS. The
// outputs may each be null.
int roadLinkGetBorderRecAt(const tRoadLink* link, double s, double* localS, double* recS,
                           tRoadLaneSection** lsOut, tRoadLaneBorderRec** recOut)
{
    double local = -1.0;
    tRoadLaneSection* ls = roadLinkGetLaneSectionAt(link, s, &local);
    tRoadLaneBorderRec* rec = ls != nullptr ? roadLaneSectionGetBorderRecAt(ls, local, recS)
                                            : nullptr;
    put(localS, local);
    if (lsOut != nullptr)
        *lsOut = ls;
    if (recOut != nullptr)
        *recOut = rec;
    // A section without a usable record counts as a complete miss: the section and local s already
    // written are taken back, so a caller does not see a section without its record. recS is left
    // as it was.
    if (rec == nullptr) {
        if (lsOut != nullptr)
            *lsOut = nullptr;
        put(localS, -1.0);
        return -1;
    }
    return 0;
}

// Short form for callers that want the record and its lane counts. The counts are the record's
// own, side 0 as left and side 1 as right, and they stay unwritten on a miss.
tRoadLaneBorderRec* roadLinkGetBorderRec(const tRoadLink* link, double s, double* recS,
                                         int* nLeft, int* nRight)
{
    tRoadLaneBorderRec* rec = nullptr;
    if (roadLinkGetBorderRecAt(link, s, nullptr, recS, nullptr, &rec) != 0)
        return nullptr;
    if (nLeft != nullptr)
        *nLeft = rec->nLanes[0];
    if (nRight != nullptr)
        *nRight = rec->nLanes[1];
    return rec;
}

// Takes s local to the section. Both outputs are zeroed before the lookup, so after a failure they
// read 0 rather than an old value.
int roadLaneSectionGetBorderLineT(const tRoadLaneSection* ls, double s, int line, double* t,
                                  double* slope)
{
    put(t, 0.0);
    put(slope, 0.0);
    double x = 0.0;
    const tRoadLaneBorderRec* rec = roadLaneSectionGetBorderRecAt(ls, s, &x);
    if (rec == nullptr || line < 0 || line >= BL_N)
        return -1;
    // x is already relative to the record; using the section's s here would evaluate the cubic at
    // the wrong place in each record after the first.
    put(t, cubic(rec->Line[line], x));
    put(slope, cubicSlope(rec->Line[line], x));
    return 0;
}

// Here s is a link s, and t is the lateral position of a lane's centre or of the named line.
int roadLinkGetLaneBordersT(const tRoadLink* link, double s, int code, double* width, double* t,
                            double* slope)
{
    // These two codes fail before any output is touched.
    if (code == 98 || code == 99)
        return -1;
    // Succeeds with zeros without looking at the link, so this code works even with a null link or
    // an s off the road.
    if (code == ROAD_LANE_CODE_NONE) {
        put(width, 0.0);
        put(t, 0.0);
        put(slope, 0.0);
        return 0;
    }
    double x = 0.0;
    tRoadLaneBorderRec* rec = nullptr;
    if (roadLinkGetBorderRecAt(link, s, nullptr, &x, nullptr, &rec) != 0)
        return -1;
    if (code > ROAD_LANE_CODE_MAX || code < -ROAD_LANE_CODE_MAX)
        return -1;
    const double* c;
    // The centre and edge codes name lines, not lanes, and so report width 0.
    double w = 0.0;
    if (code == ROAD_LANE_CODE_CENTRE) {
        c = rec->Line[BL_Centre];
    } else if (code == ROAD_LANE_CODE_EDGE_L) {
        c = rec->Line[BL_EdgeL];
    } else if (code == ROAD_LANE_CODE_EDGE_R) {
        c = rec->Line[BL_EdgeR];
    } else {
        const tRoadLanePoly* p = nullptr;
        // The code is handed on as it is, so a caller can tell a lane that does not exist at this
        // record (-25) from a position that has no record (-1).
        if (const int rc = lanePolyOfCode(rec, code, &p); rc != 0)
            return rc;
        w = cubic(p->w, x);
        c = p->c;
    }
    put(width, w);
    put(t, cubic(c, x));
    put(slope, cubicSlope(c, x));
    return 0;
}

// Entry form of the query above; the road is not used and the entry's type is not tested, so the
// caller must pass a link's entry. A null entry fails in the record lookup, except for
// ROAD_LANE_CODE_NONE, which needs no link.
int roadLinkGetLaneBordersT(tRoad*, const tRoadObj* link, double s, int code, double* width,
                            double* t, double* slope)
{
    const auto* rec = link != nullptr ? static_cast<const tRoadLink*>(link->Record) : nullptr;
    return roadLinkGetLaneBordersT(rec, s, code, width, t, slope);
}

namespace {

/* The lane's cubics at local s: its record entry and the s inside the record. */
const tRoadLanePoly* lanePolyAt(tRoad* road, const tRoadLane* lane, double s, double* x)
{
    const tRoadLaneSection* ls = roadLaneGetSection(road, lane);
    // A section shorter than the tolerance is refused, since its start and end could not be told
    // apart.
    if (ls == nullptr || ls->Length < Eps || lane->Side < 0 || lane->Side > 1)
        return nullptr;
    // The lane's index is checked against the record's count and not the section's, because the
    // array read below is the record's.
    const tRoadLaneBorderRec* rec = roadLaneSectionGetBorderRecAt(ls, s, x);
    if (rec == nullptr || lane->Idx < 0 || lane->Idx >= rec->nLanes[lane->Side] ||
        rec->Lanes[lane->Side] == nullptr)
        return nullptr;
    return &rec->Lanes[lane->Side][lane->Idx];
}

} // namespace

// s is local to the lane's section, t is the lane's centre and slope its change along s. On
// failure the outputs keep their old values, unlike in roadLaneSectionGetBorderLineT.
int roadLaneGetBordersT(tRoad* road, const tRoadLane* lane, double s, double* width, double* t,
                        double* slope)
{
    double x = 0.0;
    const tRoadLanePoly* p = lanePolyAt(road, lane, s, &x);
    if (p == nullptr)
        return -1;
    put(width, cubic(p->w, x));
    put(t, cubic(p->c, x));
    put(slope, cubicSlope(p->c, x));
    return 0;
}

int roadLaneGetBordersT(tRoad* road, const tRoadObj* lane, double s, double* width, double* t,
                        double* slope)
{
    if (lane == nullptr || lane->Type != OT_Lane)
        return -1;
    return roadLaneGetBordersT(road, static_cast<const tRoadLane*>(lane->Record), s, width, t,
                               slope);
}

// The slope is that of the width, not of the centre as in roadLaneGetBordersT.
int roadLaneGetWidthAt(tRoad* road, const tRoadLane* lane, double s, double* width,
                       double* slope)
{
    double x = 0.0;
    const tRoadLanePoly* p = lanePolyAt(road, lane, s, &x);
    if (p == nullptr)
        return -1;
    put(width, cubic(p->w, x));
    put(slope, cubicSlope(p->w, x));
    return 0;
}

tRoadLane* roadLinkFindLaneAtST(tRoad*, const tRoadLink* link, double s, double t, double* dt)
{
    double x = 0.0;
    tRoadLaneSection* ls = nullptr;
    tRoadLaneBorderRec* rec = nullptr;
    if (roadLinkGetBorderRecAt(link, s, nullptr, &x, &ls, &rec) != 0)
        return nullptr;
    for (int side = 0; side < 2; side++) {
        // The record supplies the shape and the section the lane at the same index, so the loop
        // stays within the shorter of the two.
        const int n = std::min(rec->nLanes[side], ls->nLanes[side]);
        for (int i = 0; i < n && rec->Lanes[side] != nullptr; i++) {
            const double w = cubic(rec->Lanes[side][i].w, x);
            const double c = cubic(rec->Lanes[side][i].c, x);
            // A border shared by two lanes matches both, and the first in search order wins: side
            // 0 before side 1, low index before high. With centre 2, width 4 and centre 5.5, width
            // 3, t = 4 returns the first lane and dt = 2 - 4 = -2.
            if (c - w / 2 - Eps <= t && t <= c + w / 2 + Eps) {
                put(dt, c - t);
                return ls->Lanes[side][i];
            }
        }
    }
    return nullptr;
}

// Returns the LanePathId stored in the lane, or -1 if the code names no lane of the section. Codes
// -1 to 1 are refused because lanes start at magnitude 2.
int roadLaneSectionGetLaneObjId(const tRoadLaneSection* ls, int code)
{
    if (ls == nullptr || code < -ROAD_LANE_CODE_MAX || code > ROAD_LANE_CODE_MAX ||
        (code > -2 && code < 2))
        return -1;
    const int side = code > 0 ? 0 : 1;
    const int idx = (code > 0 ? code : -code) - 2;
    if (idx >= ls->nLanes[side] || ls->Lanes[side] == nullptr || ls->Lanes[side][idx] == nullptr)
        return -1;
    return ls->Lanes[side][idx]->LanePathId;
}

// Places a point of the lane's centre in the plane; s is local to the section. The three outputs
// are optional and are written only once every lookup has succeeded.
int roadLaneGetCentreXY(tRoad* road, const tRoadLane* lane, double s, double st[2],
                        double pos[2], double dir[2])
{
    const tRoadLaneSection* ls = roadLaneGetSection(road, lane);
    const tRoadLink* link = roadLaneSectionGetLink(road, ls);
    double w = 0.0, t = 0.0, slope = 0.0;
    // A link implies a section, because roadLaneSectionGetLink returns null for a null section; ls
    // can therefore be read below without its own test.
    if (link == nullptr || roadLaneGetBordersT(road, lane, s, &w, &t, &slope) != 0)
        return -1;
    // The reference line's pieces are laid out in link s: local s = 5 in a section starting at 20
    // is looked up at 25.
    const double linkS = s + ls->s0;
    const auto* pc = static_cast<const tRoadRefLinePiece*>(
        roadNodeListGet(&link->RefLine.Pieces, roadNodeListFind(&link->RefLine.Pieces, linkS, -1,
                                                                nullptr)));
    if (pc == nullptr)
        return -1;
    double xy[2], d[2];
    roadSegCalcXY(pc, linkS - pc->s, t, xy, d);
    if (st != nullptr) {
        st[0] = linkS;
        st[1] = t;
    }
    if (pos != nullptr) {
        pos[0] = xy[0];
        pos[1] = xy[1];
    }
    /* The lane's centre turns away from the reference line by its lateral slope. */
    double angle = std::atan2(slope, 1.0);
    // The heading is added only if the piece gave a usable direction; otherwise the lateral slope
    // alone sets the angle. With slope 1 and d = (1, 0) the angle is 45 degrees and dir is about
    // (0.707, 0.707), of unit length in each case.
    if (std::fabs(d[0]) >= Eps || std::fabs(d[1]) >= Eps)
        angle += std::atan2(d[1], d[0]);
    if (dir != nullptr) {
        dir[0] = std::cos(angle);
        dir[1] = std::sin(angle);
    }
    return 0;
}

// Reads the pose stored in the record and computes nothing, so it is as current as the last update
// of that record. An id of another type gives -1 with the outputs untouched.
int roadARPGetPose(tRoad* road, int arpObjId, double xy[2], double dir[2], unsigned* flags)
{
    const tRoadObj* e = road != nullptr ? roadObjEntry(road, arpObjId) : nullptr;
    if (e == nullptr || e->Type != OT_ARP || e->Record == nullptr)
        return -1;
    const auto* arp = static_cast<const tRoadARP*>(e->Record);
    if (xy != nullptr) {
        xy[0] = arp->Pos[0];
        xy[1] = arp->Pos[1];
    }
    if (dir != nullptr) {
        dir[0] = arp->Dir[0];
        dir[1] = arp->Dir[1];
    }
    if (flags != nullptr)
        *flags = static_cast<unsigned>(arp->Flags);
    return 0;
}

// Accepts the entry of a section or of a lane, which stands for its whole section. g is filled
// only after all three pointers have proved valid.
int roadLaneSectionOpGeom(const tRoad* road, const tRoadObj* x, tRoadRefGeom* g)
{
    const tRoadLaneSection* ls = nullptr;
    if (x != nullptr && x->Type == OT_LaneSection)
        ls = static_cast<const tRoadLaneSection*>(x->Record);
    else if (x != nullptr && x->Type == OT_Lane)
        ls = roadLaneGetSection(road, static_cast<const tRoadLane*>(x->Record));
    const tRoadLink* link = roadLaneSectionGetLink(road, ls);
    if (ls == nullptr || link == nullptr || g == nullptr)
        return -1;
    g->Start = ls->s0;
    g->End = ls->s0 + ls->Length;
    g->Dir = 1;
    g->Length = ls->Length;
    // Junction entries of both link ends, in link s like Start and End and not clipped to the
    // section, so they may lie outside its range.
    g->J0 = link->End[0].sJuncEntry[0];
    g->J1 = link->End[1].sJuncEntry[0];
    g->RefLineId = link->RefLine.ObjId;
    g->LinkId = link->ObjId;
    return 0;
}

/* ---------------- Link edges from the border records ---------------- */

namespace {

/* The record of the edge rule: at the link's ends the first record of the first section or the
 * closing record of the last one (read at their start), else the record holding s. */
const tRoadLaneBorderRec* edgeRecord(const tRoadLink* link, double s, double* u,
                                     const tRoadLaneSection** section)
{
    if (link == nullptr)
        return nullptr;
    const double L = link->RefLine.Length;
    const tRoadLaneSection* first = link->FirstLaneSection;
    const tRoadLaneSection* last = link->LastLaneSection;
    *u = 0.0;
    // The ends are settled before the general lookup.
    if (std::fabs(s) < Eps && first != nullptr && first->BorderRecs.Count > 0) {
        *section = first;
        return reinterpret_cast<const tRoadLaneBorderRec*>(first->BorderRecs.Items[0]);
    }
    // With records at 0, 10 and 30 in the last section, the link's end reads the record at 30 at u
    // = 0, where roadLinkGetBorderRecAt would read the one at 10 at its ds. The two can differ if
    // the closing record holds other values.
    if (std::fabs(L - s) <= Eps && last != nullptr && last->BorderRecs.Count > 0) {
        *section = last;
        return reinterpret_cast<const tRoadLaneBorderRec*>(
            last->BorderRecs.Items[last->BorderRecs.Count - 1]);
    }
    tRoadLaneSection* ls = nullptr;
    tRoadLaneBorderRec* rec = nullptr;
    // On a miss the section is left unwritten, so callers must test the returned record before
    // using it.
    if (roadLinkGetBorderRecAt(link, s, nullptr, u, &ls, &rec) != 0)
        return nullptr;
    *section = ls;
    return rec;
}

/* Value and slope of a node list's pieces at s on a parent of length len, added to v and d:
 * the first node's at 0, the last node's value and the slope at the end of the one before at
 * len. 0, or -1 when no node holds s. */
int addNodeValue(const tRoadNodeList* list, double s, double len, double* v, double* d)
{
    // No list or an empty one means no offset: nothing is added and the call succeeds.
    if (list == nullptr || list->Count <= 0 || list->Items == nullptr)
        return 0;
    auto node = [&](int i) -> const tRoadNode1D& {
        return *reinterpret_cast<const tRoadNode1D*>(list->Items[i]);
    };
    // At a node's own start its cubic reduces to a for the value and b for the slope.
    if (std::fabs(s) < Eps) {
        *v += node(0).a;
        *d += node(0).b;
        return 0;
    }
    const int n = list->Count;
    if (std::fabs(s - len) <= Eps) {
        *v += node(n - 1).a;
        // The last node closes the list and has no stretch of its own, so the slope comes from the
        // piece before it. If that piece has a = 1, b = 0.5 and ds = 10 with no higher terms, and
        // the last node has a = 6, the end adds 6 and 0.5.
        if (n >= 2) {
            const tRoadNode1D& p = node(n - 2);
            const double c[4] = {p.a, p.b, p.c, p.d};
            *d += cubicSlope(c, p.Head.ds);
        }
        return 0;
    }
    const int i = roadNodeListFind(list, s, -1, nullptr);
    if (i < 0)
        return -1;
    const tRoadNode1D& p = node(i);
    const double c[4] = {p.a, p.b, p.c, p.d};
    *v += cubic(c, s - p.Head.s);
    *d += cubicSlope(c, s - p.Head.s);
    return 0;
}

} // namespace

namespace {

/* A walk's kept border record, the one edgeRecord finds through the section walk and the record
 * search (never at the link's ends or a section's, where it answers first). It is found again
 * while the tests of those searches come out as they did, on these values:
 *   h[0] the link's length: s not within 1e-9 of 0 or of it;
 *   h[1], h[2] s within [-1e-9, length + 1e-9], and for the section walk's first section that
 *   starts above s + 1e-9 to be the one after the record's section: h[3] the largest start of
 *   the sections up to it not above s + 1e-9, h[4] the next start above (-inf, +inf where there
 *   is none; all four infinite on a link of one section, which the walk does not ask);
 *   h[5] the section's start (0 on a link of one section): local s = s - h[5], not within 1e-9
 *   of 0 or of h[6] the section's length;
 *   h[7], h[8] local s in the record's interval of roadNodeListFind (narrowed to the list's
 *   range), and not within 1e-9 of h[9] the first or h[10] the last record.
 * The walk keeps the span of s on which all of them hold around the s it was found at. */
void keepRecord(const tRoadLink* link, double s, const tRoadLaneSection* ls,
                const tRoadLaneBorderRec* rec, tRoadLinkWalk* w)
{
    constexpr double Inf = std::numeric_limits<double>::infinity();
    // Dropped first, so each early return below leaves the walk without a record and the next
    // query has to search again.
    w->Rec = nullptr;
    const tRoadLaneSection* first = link->FirstLaneSection;
    if (ls == nullptr || first == nullptr)
        return;
    double h[11];
    h[0] = link->RefLine.Length;
    // roadLinkGetLaneSectionAt takes a lone section without testing s, so the bounds are opened to
    // infinity and those tests pass for any s.
    if (first->Next == nullptr) {
        h[1] = h[3] = -Inf;
        h[2] = h[4] = Inf;
        h[5] = 0;
    } else {
        h[1] = -Eps;
        h[2] = h[0] + Eps;
        h[3] = -Inf;
        // Runs up to and including the record's own section. With starts 0, 20 and 50 and the
        // record in the second, h[3] becomes 20 and h[4] becomes 50.
        for (const tRoadLaneSection* p = first; p != nullptr && p != ls->Next; p = p->Next)
            h[3] = std::max(h[3], p->s0);
        h[4] = ls->Next != nullptr ? ls->Next->s0 : Inf;
        h[5] = ls->s0;
    }
    h[6] = ls->Length;
    const tRoadNodeList& recs = ls->BorderRecs;
    const int n = recs.Count;
    const double local = s - h[5];
    const int i = roadNodeListFind(&recs, local, -1, nullptr);
    // Keeps a record only if the plain search finds the very same one and another follows it. A
    // record chosen by one of the end rules can differ from the search's answer, and keeping it
    // would spread an end's value over the interior.
    if (n < 2 || i < 0 || i > n - 2 || recs.Items[i] != &rec->Head)
        return;
    // For records at 0, 10 and 30 and the one at 10, the local interval runs from 10 - 1e-9 up to,
    // but not including, 30 - 1e-9.
    h[7] = std::max(-Eps, recs.Items[i]->s - Eps);
    h[8] = std::min(recs.Items[i + 1]->s - Eps, recs.Items[n - 1]->s + Eps);
    h[9] = recs.Items[0]->s;
    h[10] = recs.Items[n - 1]->s;
    // Each row repeats one comparison of the searches, so a changed tolerance or comparison there
    // has to be changed here too. FAR_EQ goes with the start tests, which are strict (below 1e-9),
    // and FAR with the end tests, which include 1e-9 itself.
    const tRoadWalkTest tests[] = {
        {ROAD_WT_LOCAL, ROAD_WT_GE, h[7]},  {ROAD_WT_LOCAL, ROAD_WT_LT, h[8]},
        {ROAD_WT_S, ROAD_WT_FAR_EQ, 0},     {ROAD_WT_S, ROAD_WT_FAR, h[0]},
        {ROAD_WT_S, ROAD_WT_GE, h[1]},      {ROAD_WT_S, ROAD_WT_LE, h[2]},
        {ROAD_WT_S_UP, ROAD_WT_GE, h[3]},   {ROAD_WT_S_UP, ROAD_WT_LT, h[4]},
        {ROAD_WT_LOCAL, ROAD_WT_FAR_EQ, 0}, {ROAD_WT_LOCAL, ROAD_WT_FAR, h[6]},
        {ROAD_WT_LOCAL, ROAD_WT_FAR, h[9]}, {ROAD_WT_LOCAL, ROAD_WT_FAR, h[10]}};
    // The record is stored only together with a valid span and the base that turns link s into
    // local s; without a span the walk stays empty.
    if (roadWalkSpan(tests, int(std::size(tests)), h[5], s, w->RecSpan)) {
        w->Rec = rec;
        w->RecBase = h[5];
    }
}

} // namespace

// Does the full search and leaves its result in the walk for later queries. Both link and walk
// must be set, as keepRecord reads them without a test.
const tRoadLaneBorderRec* roadLinkFindBorderRec(const tRoadLink* link, double s, double* u,
                                                tRoadLinkWalk* walk)
{
    const tRoadLaneSection* ls = nullptr;
    const tRoadLaneBorderRec* rec = edgeRecord(link, s, u, &ls);
    // A miss passes a null section, which makes keepRecord drop whatever the walk held before.
    keepRecord(link, s, rec != nullptr ? ls : nullptr, rec, walk);
    return rec;
}

int roadLinkBorderValues(const tRoadLink* link, double s, int n, const int* lines, double* values,
                         double* slopes, tRoadLinkWalk* walk)
{
    // All line numbers are checked before anything is evaluated, so one bad number fails the call
    // with values and slopes untouched.
    for (int i = 0; i < n; ++i)
        if (lines[i] < 0 || lines[i] >= BL_N)
            return -1;
    double u = 0.0;
    const tRoadLaneSection* ls = nullptr;
    // With a walk the record may come from its kept span, without one it is searched afresh; the n
    // lines then share this single lookup.
    const tRoadLaneBorderRec* rec =
        walk != nullptr ? roadLinkWalkBorderRec(link, s, &u, walk) : edgeRecord(link, s, &u, &ls);
    if (rec == nullptr)
        return -1;
    for (int i = 0; i < n; ++i) {
        values[i] = roadBorderLineValue(rec, lines[i], u);
        // slopes may be null, whereas values must have room for n entries.
        if (slopes != nullptr)
            slopes[i] = cubicSlope(rec->Line[lines[i]], u);
    }
    return 0;
}

// Evaluates into locals first, so value and slope may be null and stay unchanged on failure.
int roadLinkBorderValue(const tRoadLink* link, double s, int line, double* value, double* slope)
{
    double v = 0, sl = 0;
    if (roadLinkBorderValues(link, s, 1, &line, &v, &sl) != 0)
        return -1;
    put(value, v);
    put(slope, sl);
    return 0;
}

// Addresses the lane by side and index instead of by code: index 0 is the lane of code 2 or -2. It
// follows the edge rule, so at the link's end it reads the closing record.
int roadLinkLaneEntry(const tRoadLink* link, double s, int side, int index, double* width,
                      double* centre)
{
    double u = 0.0;
    const tRoadLaneSection* ls = nullptr;
    const tRoadLaneBorderRec* rec = edgeRecord(link, s, &u, &ls);
    if (rec == nullptr || side < 0 || side > 1 || index < 0 || index >= rec->nLanes[side] ||
        rec->Lanes[side] == nullptr)
        return -1;
    put(width, cubic(rec->Lanes[side][index].w, u));
    put(centre, cubic(rec->Lanes[side][index].c, u));
    return 0;
}

int roadLinkRoadsideEntryWidth(const tRoadLink* link, double s, int side, double* width)
{
    double u = 0.0;
    const tRoadLaneSection* ls = nullptr;
    const tRoadLaneBorderRec* rec = edgeRecord(link, s, &u, &ls);
    if (rec == nullptr || side < 0 || side > 1)
        return -1;
    // The outermost lane is the last index of a side. Its type is stored in the section's lane and
    // its width in the record, so both have to be consulted.
    const int n = ls->nLanes[side];
    // A side without lanes, or with another type outermost, is a valid answer of width 0 and not
    // an error.
    put(width, 0.0);
    if (n > 0 && ls->Lanes[side][n - 1]->Type == ROAD_LANE_TYPE_ROADSIDE &&
        rec->nLanes[side] > 0 && rec->Lanes[side] != nullptr)
        put(width, cubic(rec->Lanes[side][rec->nLanes[side] - 1].w, u));
    return 0;
}

// Adds to t and slope instead of setting them, so the caller must give both a starting value. With
// t = 1, a link offset of 0.5 and a section offset of 0.25, t ends at 1.75.
int roadLinkCenterLineOffsetAdd(const tRoadLink* link, double s, double* t, double* slope)
{
    if (link == nullptr || t == nullptr || slope == nullptr)
        return -1;
    const double L = link->RefLine.Length;
    // The link's own offset runs in link s over its full length; the section's offset further down
    // runs in local s.
    if (link->LatOffset != nullptr && addNodeValue(&link->LatOffset->Nodes, s, L, t, slope) != 0)
        return -1;
    if (link->FirstLaneSection == nullptr)
        return 0;
    const tRoadLaneSection* ls;
    double local;
    // At the link's ends the local s is set exactly, which steers addNodeValue into its end
    // branches instead of the search.
    if (std::fabs(s) < Eps) {
        ls = link->FirstLaneSection;
        local = 0.0;
    } else if (std::fabs(L - s) <= Eps) {
        ls = link->LastLaneSection;
        local = ls->Length;
    } else {
        ls = roadLinkGetLaneSectionAt(link, s, &local);
        if (ls == nullptr)
            return -1;
    }
    // If this part fails, t and slope may already contain the link's share, so the caller must
    // discard them on -1.
    if (ls->LatOffset != nullptr &&
        addNodeValue(&ls->LatOffset->Nodes, local, ls->Length, t, slope) != 0)
        return -1;
    return 0;
}

/* ---------------- Public queries ---------------- */

int RoadGetLaneSectionBorderT(tRoad* road, int laneSectionId, double s, int line, double* t,
                              double* slope)
{
    if (roadObjCheck(road, "getting lane section border t", laneSectionId, OT_LaneSection) != 0 ||
        roadCheckBusy(road) != 0)
        return -1;
    const auto* ls = static_cast<const tRoadLaneSection*>(roadObjEntry(road, laneSectionId)->Record);
    // The range is tested here because the lookup below reports a miss without saying why; s is
    // local to the section, and the message names the range that was allowed.
    if (s < -Eps || s > ls->Length + Eps) {
        put(t, 0.0);
        put(slope, 0.0);
        return roadMsgAdd(road, -12, ROAD_MSG_ERR,
                          "getting border t of ls %h for s=%g failed - out of range [0,%g]",
                          laneSectionId, s, ls->Length);
    }
    if (roadLaneSectionGetBorderLineT(ls, s, line, t, slope) != 0)
        return roadMsgAdd(road, -12, ROAD_MSG_ERR,
                          "getting border t of lane section %h for s=%g failed", laneSectionId, s);
    return 0;
}

// Returns -7 if the id does not pass as a lane, and -1 if the road is busy or the lane has no
// cubics at s. The s is local to the lane's section, and the outputs are written only on success.
int RoadGetLaneTW(tRoad* road, int laneId, double s, double* t, double* width)
{
    if (roadObjCheck(road, "get lane tw", laneId, OT_Lane) != 0)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -1;
    const auto* lane = static_cast<const tRoadLane*>(roadObjEntry(road, laneId)->Record);
    double x = 0.0;
    const tRoadLanePoly* p = lanePolyAt(road, lane, s, &x);
    if (p == nullptr)
        return -1;
    put(t, cubic(p->c, x));
    put(width, cubic(p->w, x));
    return 0;
}

// Returns the number of borders and hands the caller a new array, which the caller then owns. On
// failure the result is negative and out is not written.
int RoadGetLaneSectionBorders(tRoad* road, int laneSectionId, double s, double** out)
{
    if (road == nullptr)
        return -1;
    if (roadObjCheck(road, "getting lane borders", laneSectionId, OT_LaneSection) != 0)
        return -7;
    if (roadCheckBusy(road) != 0 || out == nullptr)
        return -1;
    const auto* ls = static_cast<const tRoadLaneSection*>(roadObjEntry(road, laneSectionId)->Record);
    double x = 0.0;
    const tRoadLaneBorderRec* rec = roadLaneSectionGetBorderRecAt(ls, s, &x);
    // Checked before the allocation, so the loops below can index the lane arrays freely and no
    // failure has to release the array.
    if (rec == nullptr ||
        (rec->nLanes[0] > 0 && rec->Lanes[0] == nullptr) ||
        (rec->nLanes[1] > 0 && rec->Lanes[1] == nullptr)) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Failed to determine part of lane section");
        return -1;
    }
    const int nl = rec->nLanes[0], nr = rec->nLanes[1];
    // One outer border per lane, plus the centre line.
    const int n = nl + nr + 1;
    auto* v = static_cast<double*>(roadCalloc(n, static_cast<int>(sizeof(double))));
    if (v == nullptr)
        return -1;
    int k = 0;
    // Borders run from the outermost of side 1 across the centre to the outermost of side 0. One
    // lane each side, with centres -2 and 2, width 4 and the centre line at 0, gives -4, 0, 4 and
    // a result of 3.
    for (int i = nr - 1; i >= 0; i--)
        v[k++] = cubic(rec->Lanes[1][i].c, x) - cubic(rec->Lanes[1][i].w, x) / 2;
    v[k++] = cubic(rec->Line[BL_Centre], x);
    for (int i = 0; i < nl; i++)
        v[k++] = cubic(rec->Lanes[0][i].c, x) + cubic(rec->Lanes[0][i].w, x) / 2;
    *out = v;
    return n;
}

int RoadGetLinkLaneBorders(tRoad* road, int linkId, double s, double** out)
{
    if (road == nullptr)
        return -1;
    if (roadObjCheck(road, "getting lane borders", linkId, OT_Link) != 0)
        return -7;
    if (roadCheckBusy(road) != 0)
        return -1;
    const auto* link = static_cast<const tRoadLink*>(roadObjEntry(road, linkId)->Record);
    double local = -1.0;
    const tRoadLaneSection* ls = roadLinkGetLaneSectionAt(link, s, &local);
    if (ls == nullptr) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "Failed to determine lane section");
        return -1;
    }
    // Passes the local s on, not the link's; the called query makes its own checks, including the
    // one for a null out.
    return RoadGetLaneSectionBorders(road, ls->ObjId, local, out);
}

// Projects the point onto the reference line and expresses its t relative to the lane: 0 at the
// centre, 1 or -1 on the borders, and beyond that outside the lane.
int RoadGetLaneRelPosXY(tRoad* road, int laneId, double x, double y, double* width,
                        double* relPos)
{
    if (roadObjCheck(road, "getting lane", laneId, OT_Lane) != 0 || roadCheckBusy(road) != 0 ||
        relPos == nullptr)
        return -1;
    const auto* lane = static_cast<const tRoadLane*>(roadObjEntry(road, laneId)->Record);
    const tRoadLaneSection* ls = roadLaneGetSection(road, lane);
    const tRoadLink* link = roadLaneSectionGetLink(road, ls);
    if (link == nullptr || lane->Side < 0 || lane->Side > 1)
        return -1;
    const double p[2] = {x, y};
    // The projection works in link s, so the section's start, end and middle are given in link s
    // too. This ties the result to the lane's own section where the line passes the point more
    // than once.
    const double sMin = ls->s0, sMax = ls->s0 + ls->Length, sMid = ls->s0 + ls->Length / 2;
    double s = 0.0, t = 0.0;
    if (roadRefLineCalcST(&link->RefLine, p, &s, &t, -1.0, 15, 1e-6, &sMid, &sMin, &sMax,
                          nullptr) != 0)
        return -1;
    double local = s - ls->s0;
    // The projection can land just outside the section; s is pulled back to its ends so that the
    // record lookup finds a record. A section shorter than the tolerance is refused in that case.
    if (local < 0.0) {
        if (ls->Length < Eps)
            return -1;
        local = 0.0;
    }
    local = std::min(local, ls->Length);
    double rx = 0.0;
    const tRoadLaneBorderRec* rec = roadLaneSectionGetBorderRecAt(ls, local, &rx);
    if (rec == nullptr || lane->Idx < 0 || lane->Idx >= rec->nLanes[lane->Side] ||
        rec->Lanes[lane->Side] == nullptr)
        return -1;
    const tRoadLanePoly& lp = rec->Lanes[lane->Side][lane->Idx];
    const double w = cubic(lp.w, rx), c = cubic(lp.c, rx);
    put(width, w);
    // A lane of no width would divide by zero, so it reports 0. The sign is mirrored between the
    // sides: side 0 with centre 2, width 4 and t = 3 gives 0.5, and side 1 with centre -2 and t =
    // -3 gives 0.5 as well.
    if (std::fabs(w) < Eps)
        *relPos = 0.0;
    else
        *relPos = lane->Side == 0 ? 2.0 * (t - c) / w : 2.0 * (c - t) / w;
    return 0;
}

// Converts a link s to a distance within the section of id. For a section from 20 to 50 and s =
// 30, mode 0 gives 10 from its start and mode 1 gives 20 to its end; modes 2 and 3 measure from
// the junction entry of link end 0 or 1.
double RoadConvertLinkS(tRoad* road, int id, double s, int mode)
{
    if (roadObjCheck(road, "converting link s", id, -1) != 0)
        return -1;
    const tRoadLaneSection* ls = sectionOfEntry(road, id);
    const tRoadLink* link = roadLaneSectionGetLink(road, ls);
    if (ls == nullptr)
        return -1;
    // A wider tolerance applies while the road is being edited or read.
    const double tol = (road->StateFlags & (ROAD_SF_EDIT | ROAD_SF_READING)) != 0 ? 1.5e-6 : Eps;
    const double a = ls->s0, b = ls->s0 + ls->Length;
    if (s < a - tol || s > b + tol)
        return -1;
    switch (mode) {
    case 0: return s - a;
    case 1: return b - s;
    case 2:
    case 3: {
        if (link == nullptr)
            return -1;
        const double e = link->End[mode - 2].sJuncEntry[0];
        // An entry outside this section cannot serve as the zero point, so the distance counts
        // from the section's start, as in mode 0.
        if (e < a - tol || e > b + tol)
            return s - a;
        // Positions up to the entry count as 0. In a section from 20 to 50 with the entry at 25, s
        // = 30 gives 5 and s = 22 gives 0.
        return s <= e + tol ? 0.0 : s - e;
    }
    default: return -1;
    }
}

// The way back from a section's local s to link s, measured from its start (mode 0) or its end
// (mode 1).
double RoadConvertLaneS(tRoad* road, int id, double s, int mode)
{
    if (roadObjCheck(road, "converting lane s", id, -1) != 0)
        return -1;
    const tRoadLaneSection* ls = sectionOfEntry(road, id);
    if (ls == nullptr)
        return -1;
    // Out-of-range values are clamped to the section here, whereas RoadConvertLinkS refuses them.
    // In a section starting at 20 and 30 long, s = 35 becomes 30, so mode 0 gives 50 and mode 1
    // gives 20.
    if (s < -Eps)
        s = 0.0;
    else if (s > ls->Length + Eps)
        s = ls->Length;
    switch (mode) {
    case 0: return ls->s0 + s;
    case 1: return ls->s0 + ls->Length - s;
    default: return -1;
    }
}
