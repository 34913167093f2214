/*
 * Reference conversions: relative s and lane-relative t to reference-line positions and back.
 */
#include "road/core/roadRefConv.h"
#include "road/core/roadObjOps.h"
#include "road/roadLib.h"
#include "road/geometry/roadLane.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Tolerance for rounding noise when a position is compared with a line end, a junction limit or
// zero. It has to stay below Margin: a position held 1e-7 inside the line would otherwise be
// snapped back onto the end by placeS.
constexpr double Eps = 1e-9;
constexpr double Margin = 1e-7;

// Objects in this type range are placed without Margin, so they may sit exactly on the border of
// their reference object.
bool isMarker(int type) { return type >= 400 && type <= 460; }
bool kindOk(int kind) { return kind >= 0 && kind <= 3; }

// Tells whether a type can serve as a longitudinal reference. Callers test it before geomOf and
// must have ruled out a null entry, since they read its Type.
bool hasExtent(int type)
{
    switch (type) {
    case OT_Link: case OT_RefLine: case OT_Segment: case OT_LaneSection: case OT_Lane:
    case OT_LanePath: case OT_UserPath: case OT_ConPath:
        return true;
    default:
        return false;
    }
}

// Resets the record before filling it, so a null entry returns false with zero lengths, direction
// 1 and both ids at -1. roadObjOffsetS passes its entry on unchecked because of this.
bool geomOf(const tRoad* road, const tRoadObj* e, tRoadRefGeom* g)
{
    *g = {};
    g->Dir = 1;
    g->RefLineId = g->LinkId = -1;
    return e != nullptr && roadObjOpGeom(road, e, g) == 0;
}

/* Reference-line s of a position relative to the reference object `ref`; steps 3 to 6 of the
 * placement. `line` is the carrying reference line's geometry. */
double placeS(const tRoadRefGeom& line, const tRoadObj* ref, const tRoadRefGeom& g, double s,
              int kind, int mode, double e, bool* bad)
{
    // Start and End follow the object's own direction, so Start is the larger value when Dir is
    // negative. With Start 80, End 20, Dir -1 and s = 10, kind 0 gives 80 - 10 = 70 and kind 1
    // gives 20 + 10 = 30.
    const double d = g.Start, f = g.End;
    const int c = g.Dir >= 0 ? 1 : -1;
    const double gs = c * s;
    const bool onLink = line.LinkId != -1;
    const double lo = std::min(d, f), hi = std::max(d, f);
    double r;
    switch (kind) {
    case 0: r = d + gs; break;
    case 1: r = f - gs; break;
    // J0 is the origin only if it lies strictly inside the object's extent; otherwise kind 2 acts
    // like kind 0. With J0 = 10 and s = 5 in forward direction, an extent of 0..100 gives 15,
    // while an extent of 20..60 gives 25. Kind 3 does the same with J1 and the end.
    case 2: r = onLink && line.J0 > lo && line.J0 < hi ? line.J0 + gs : d + gs; break;
    case 3: r = onLink && line.J1 > lo && line.J1 < hi ? line.J1 - gs : f - gs; break;
    // The flag is needed because -1 is also the ordinary "out of range" result of the last return.
    default: *bad = true; return -1;
    }
    // Positions relative to a segment are neither limited to its extent nor checked against the
    // mode, so the result may lie outside the segment or the line.
    if (ref->Type == OT_Segment)
        return r;
    // Keeps the position inside the object, e away from both borders. The two branches differ only
    // in which of d and f is the lower border.
    if (c > 0)
        r = r < d + e ? d + e : std::min(r, f - e);
    else
        r = r < f + e ? f + e : std::min(r, d - e);
    const double R = line.Length;
    if (mode == 0)
        return r;
    // Limits to the whole line and returns exactly 0 or R near the ends. Mode 2 falls back to this
    // when there is no link and therefore no junction limits to use.
    if (mode == 1 || (mode == 2 && !onLink)) {
        if (r <= Eps)
            return 0;
        if (r >= R - Eps)
            return R;
        return r;
    }
    // On a link, mode 2 keeps the position between the junction limits. With J0 = 10 and J1 = 90,
    // r = 5 becomes 10 + e and r = 95 becomes 90 - e.
    if (mode == 2) {
        if (r <= line.J0 + Eps)
            r = line.J0 + e;
        return r >= line.J1 - Eps ? line.J1 - e : r;
    }
    // The remaining modes reject a position off the line instead of moving it.
    return r > R || r < 0 ? -1 : r;
}

/* The reference object of a placement: refId, or the link of the line (the line itself when
 * it has no link). */
const tRoadObj* refObject(const tRoad* road, const tRoadObj* refLine, const tRoadRefGeom& line,
                          int refId)
{
    if (road->nObjs <= 0)
        return nullptr;
    // The result may be null when the entry lookup finds nothing, so callers test it before
    // reading the type.
    if (refId == -1)
        return line.LinkId != -1 ? roadObjEntry(road, line.LinkId) : refLine;
    return roadObjEntry(road, refId);
}

} // namespace

double roadConvertSRef(tRoad* road, double s, double length, int from, int to)
{
    if (!kindOk(from)) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Converting s - invalid longitudinal source reference '%d'", from);
        return -1;
    }
    if (!kindOk(to)) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Converting s - invalid longitudinal destination reference '%d'", to);
        return -1;
    }
    // The low bit tells the counting direction: even kinds count from the start, odd ones from the
    // end. Junction limits play no part, so 0 to 2 leaves s unchanged, while 0 to 1 with length
    // 100 turns 30 into 70.
    return (from & 1) == (to & 1) ? s : length - s;
}

double RoadConvertS(tRoad* road, int id, double s, int from, int to)
{
    if (roadObjCheck(road, "converting s", id, -1) != 0)
        return -7;
    const tRoadObj* e = roadObjEntry(road, id);
    tRoadRefGeom g;
    if (!hasExtent(e->Type) || !geomOf(road, e, &g))
        return -1;
    // Where junction limits apply, the value goes through s0, measured from the line start. With
    // J0 = 10 and J1 = 90, s = 5 from kind 2 to kind 3 gives s0 = 15 and then 75. Invalid kinds
    // return -10 here without a message, whereas the call at the end reports them and returns -1.
    if (e->Type == OT_Link || (e->Type == OT_RefLine && g.LinkId != -1)) {
        if (!kindOk(from) || !kindOk(to))
            return -10;
        const double L = g.Length;
        double s0 = 0;
        switch (from) {
        case 0: s0 = s; break;
        case 1: s0 = L - s; break;
        case 2: s0 = s + g.J0; break;
        default: s0 = g.J1 - s; break;
        }
        switch (to) {
        case 0: return s0;
        case 1: return L - s0;
        case 2: return s0 - g.J0;
        default: return g.J1 - s0;
        }
    }
    return roadConvertSRef(road, s, g.Length, from, to);
}

int RoadConvertT(tRoad* road, int linkId, double s, int fromCode, int toCode, double* t)
{
    if (roadObjCheck(road, "converting t", linkId, OT_Link) != 0)
        return -7;
    if (t == nullptr)
        return -1;
    const tRoadObj* link = roadObjEntry(road, linkId);
    double w = 0, mFrom = 0, mTo = 0, slope = 0;
    // Both lookups must succeed before t is changed, so a failure leaves the caller's value as it
    // was. With t = 0.5, mFrom = -2 and mTo = -5 the result is 3.5, the same lateral position seen
    // from the other lane code.
    if (roadLinkGetLaneBordersT(road, link, s, fromCode, &w, &mFrom, &slope) < 0 ||
        roadLinkGetLaneBordersT(road, link, s, toCode, &w, &mTo, &slope) < 0)
        return -1;
    *t = *t + mFrom - mTo;
    return 0;
}

double roadObjCalcRefS(tRoad* road, int objType, const tRoadObj* refLine, int refId, double s,
                       int kind, int mode, int margined)
{
    if (road == nullptr || refLine == nullptr)
        return -1;
    // The margin needs both the caller's request and a type that is not a marker; with e = 0 the
    // position may lie on the border.
    const double e = margined != 0 && !isMarker(objType) ? Margin : 0;
    tRoadRefGeom line;
    if (!geomOf(road, refLine, &line))
        return -1;
    const tRoadObj* ref = refObject(road, refLine, line, refId);
    tRoadRefGeom g;
    if (ref == nullptr || !hasExtent(ref->Type) || !geomOf(road, ref, &g))
        return -1;
    bool bad = false;
    const double r = placeS(line, ref, g, s, kind, mode, e, &bad);
    return bad ? -1 : r;
}

// Reverse of the placement: takes a reference-line s and expresses it relative to object id. It
// limits nothing, so a position outside the object gives a negative or overlong value. out may be
// null to test convertibility alone, and is not written on failure.
int roadObjSToRef(tRoad* road, double s, int kind, int id, double* out)
{
    if (road == nullptr || id == -1 || !kindOk(kind))
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    tRoadRefGeom g;
    if (e == nullptr || !hasExtent(e->Type) || !geomOf(road, e, &g))
        return -1;
    const int c = g.Dir >= 0 ? 1 : -1;
    const bool fromEnd = kind == 1 || kind == 3;
    double r;
    switch (e->Type) {
    case OT_Link:
    case OT_RefLine:
        // Without a link there are no junction limits, so kinds 2 and 3 count from the line ends
        // like 0 and 1.
        if (e->Type == OT_RefLine && g.LinkId == -1) {
            r = fromEnd ? g.Length - s : s;
            break;
        }
        switch (kind) {
        case 0: r = s; break;
        case 1: r = g.Length - s; break;
        case 2: r = s - g.J0; break;
        default: r = g.J1 - s; break;
        }
        break;
    // These types are measured along the reference line, without regard to Dir, unlike the paths
    // below.
    case OT_Segment: case OT_LaneSection: case OT_Lane:
        r = fromEnd ? g.End - s : s - g.Start;
        break;
    case OT_ConPath:
        if (g.LinkId == -1) {   /* on a junction's own reference line */
            r = fromEnd ? g.Length - s : s;
            break;
        }
        [[fallthrough]];
    case OT_LanePath:
        // The factor c makes distances grow in the path's direction. With Start 80, End 20, Dir -1
        // and s = 70, the start kinds give (70 - 80) * -1 = 10 and the end kinds give -1 * (20 -
        // 70) = 50.
        r = fromEnd ? c * (g.End - s) : (s - g.Start) * c;
        break;
    case OT_UserPath:
        // FirstS and LastS swap roles for a reversed path: its start distance is counted down from
        // LastS.
        if (c > 0)
            r = fromEnd ? g.LastS - s : s - g.FirstS;
        else
            r = fromEnd ? s - g.FirstS : g.LastS - s;
        break;
    default:
        return -1;
    }
    if (out != nullptr)
        *out = r;
    return 0;
}

double roadObjOffsetS(tRoad* road, double offset, double s, int kind, int mode, int refLineId,
                      int fallbackId, int refId, int targetId, int sign)
{
    if (road == nullptr)
        return -1;
    const tRoadObj* lineEntry = roadObjEntry(road, refLineId);
    tRoadRefGeom line;
    const bool haveLine = geomOf(road, lineEntry, &line);
    const double R = haveLine ? line.Length : 0;
    const bool onLink = haveLine && line.LinkId != -1;
    // Off a link the limits become 0 and R, so kinds 2 and 3 behave like 0 and 1 in the check
    // below.
    const double j0 = onLink ? line.J0 : 0, j1 = onLink ? line.J1 : R;

    // With a reference or target object the shift is done in reference-line s: place, move by the
    // offset, then express the result relative to the target, or to the fallback when no target is
    // given. Sign 1 subtracts, every other value adds.
    if (refId != -1 || targetId != -1) {
        const double a = roadObjCalcRefS(road, -1, lineEntry, refId, s, kind, mode, 0);
        double b = sign == 1 ? a - offset : a + offset;
        if (b < -Eps)
            b = 0;
        double r = 0;
        if (roadObjSToRef(road, b, kind, targetId != -1 ? targetId : fallbackId, &r) != 0)
            return 0;
        return r;
    }
    // Only distances counted from the start change when the offset is added ahead of them; those
    // counted from the end keep their value.
    if (sign == 2) {
        if (kind == 0 || kind == 2)
            return s + offset;
        if (kind == 1 || kind == 3)
            return s;
        return -1;
    }
    // check is the shifted position on the line and decides validity; result is what the caller
    // gets. For R = 100, kind 1, s = 95 and offset 10, check is -5, so the answer is 0 in a
    // non-zero mode and -1 in mode 0.
    double check, result;
    switch (kind) {
    case 0: check = s - offset; result = s - offset; break;
    case 1: check = R - s - offset; result = s; break;
    case 2: check = j0 + s - offset; result = j0 + s; break;
    case 3: check = j1 - s - offset; result = s; break;
    default: return -1;
    }
    if (check >= -Eps)
        return result;
    return mode != 0 ? 0 : -1;
}

namespace {

/* The lateral position at reference-line s of a placed object's lane code or reference. */
int lateralAt(tRoad* road, const tRoadObj* entry, const tRoadObj* ref, const tRoadObj* link,
              const tRoadPlaceParam* rec, double s, double* t)
{
    double w = 0, m = 0, slope = 0;
    int rc;
    // A lane expects s from its own start, hence the subtraction, while the path and link lookups
    // take the reference-line s unchanged. Pylon markers skip the path branch and use their lane
    // code.
    if (ref != nullptr && ref->Type == OT_Lane) {
        tRoadRefGeom g;
        if (!geomOf(road, ref, &g))
            return -1;
        rc = roadLaneGetBordersT(road, ref, s - g.Start, &w, &m, &slope);
    } else if (ref != nullptr && entry->Type != OT_MarkerDrvPylon &&
               (ref->Type == OT_LanePath || ref->Type == OT_UserPath || ref->Type == OT_ConPath)) {
        rc = roadPathGetBordersT(road, ref->Id, s, &m, &slope);
    } else {
        rc = roadLinkGetLaneBordersT(road, link, s, rec->tRef, &w, &m, &slope);
        // Barriers and road markings shift by half the lane width, to the side given by the sign
        // of the code. With w = 3.5, m = -1.75 and code -1 the reference becomes -3.5. Codes 0 and
        // 100 are exempt.
        if (rc >= 0 && (entry->Type == OT_TrfBarrier || entry->Type == OT_RoadMarking) &&
            rec->tRef != 0 && rec->tRef != 100)
            m += rec->tRef > 0 ? w / 2 : -w / 2;
    }
    if (rc < 0)
        return -1;
    *t = rec->t + m;
    return 0;
}

} // namespace

// Fills outStart and outEnd with {s, t} on the reference line that is the entry's parent. The
// start is resolved first, and when it fails on a line with a link, outEnd stays untouched, so the
// outputs count only when 0 is returned.
int roadObjGetSRange(tRoad* road, const tRoadObj* entry, int refId,
                     const tRoadPlaceParam* record, int startMode, int endMode,
                     double outStart[2], double outEnd[2])
{
    if (road == nullptr || entry == nullptr || record == nullptr || outStart == nullptr ||
        outEnd == nullptr)
        return -1;
    const tRoadObj* lineEntry = entry->Parent;
    tRoadRefGeom line;
    if (lineEntry == nullptr || lineEntry->Type != OT_RefLine || !geomOf(road, lineEntry, &line))
        return -1;
    const double R = line.Length;

    // Without a link there are no lanes to look up: refId is ignored and the record's t is used
    // directly at both ends.
    if (line.LinkId == -1) {
        auto fromKind = [R](double s, int kind) {
            return kind == 0 || kind == 2 ? s : kind == 1 || kind == 3 ? R - s : -1.0;
        };
        double a = fromKind(record->sStart, record->sRefStart);
        double b = fromKind(record->sEnd, record->sRefEnd);
        outStart[1] = outEnd[1] = record->t;
        if (startMode == 1 || startMode == 2) {
            if (a < 0)
                a = 0;
        } else if (a < 0 || a > R) {
            outStart[0] = -1;
            return -1;
        }
        outStart[0] = a;
        if (endMode == 1 || endMode == 2) {
            outEnd[0] = std::min(b, R);
            return 0;
        }
        outEnd[0] = b;
        return b < 0 || b > R ? -1 : 0;
    }

    const double e = isMarker(entry->Type) ? 0 : Margin;
    const tRoadObj* ref = refObject(road, lineEntry, line, refId);
    tRoadRefGeom g;
    if (ref == nullptr || !hasExtent(ref->Type) || !geomOf(road, ref, &g)) {
        outStart[0] = -1;
        return -1;
    }
    bool bad = false;
    const double a = placeS(line, ref, g, record->sStart, record->sRefStart, startMode, e, &bad);
    outStart[0] = bad ? -1 : a;
    if (bad || a < 0)
        return -1;
    const double b = placeS(line, ref, g, record->sEnd, record->sRefEnd, endMode, e, &bad);
    outEnd[0] = bad ? -1 : b;
    if (bad || b < 0)
        return -1;
    const tRoadObj* link = roadObjEntry(road, line.LinkId);
    // For a link, segment, lane section or line as reference, latRef stays null and the record's
    // lane code decides the lateral position.
    const tRoadObj* latRef =
        ref->Type == OT_Lane || ref->Type == OT_LanePath || ref->Type == OT_UserPath ||
                ref->Type == OT_ConPath ? ref : nullptr;
    if (lateralAt(road, entry, latRef, link, record, a, &outStart[1]) != 0)
        return -1;
    /* A point object (a mount, a marker) ends where it starts: the same s gives the same t. */
    if (std::bit_cast<uint64_t>(b) == std::bit_cast<uint64_t>(a)) {
        outEnd[1] = outStart[1];
        return 0;
    }
    return lateralAt(road, entry, latRef, link, record, b, &outEnd[1]) != 0 ? -1 : 0;
}

int roadObjCheckSegLatRef(tRoad* road, int parentId, int type, const tRoadPlaceParam* param)
{
    if (road == nullptr || param == nullptr)
        return 0;
    const tRoadObj* parent = roadObjEntry(road, parentId);
    if (parent == nullptr || parent->Type != OT_Segment)
        return 0;
    // Only these types are restricted under a segment, to the codes 0, 1, -1 and 100. Code 2 is
    // therefore refused for type 400, while an unlisted type or another kind of parent passes with
    // 0.
    switch (type) {
    case 202: case 204: case 205: case 400: case 603: case 604: case 606: case 700: case 702:
    case 703:
        break;
    default:
        return 0;
    }
    const int r = param->tRef;
    return r == 0 || r == 1 || r == -1 || r == 100 ? 0 : -1;
}

// Finds the entry that carries a new object and the id its s refers to. A mount is returned as the
// carrier itself, and signs and lights accept nothing else. The id stays -1 for a link parent,
// which refObject reads as the link of the line. Null means the parent cannot take this type.
tRoadObj* roadObjGetRefLineEntry(tRoad* road, int type, tRoadObj* parentEntry, int* outRefId)
{
    int refId = -1;
    tRoadObj* result = nullptr;
    tRoadRefGeom g;
    if (road != nullptr && parentEntry != nullptr) {
        const int pt = parentEntry->Type;
        if (type == OT_TrfSign || type == OT_TrfLight) {
            result = pt == OT_Mount ? parentEntry : nullptr;
        } else if (pt == OT_RefLine || pt == OT_Mount) {
            result = parentEntry;
        } else if ((pt == OT_Link || pt == OT_Segment || pt == OT_UserPath || pt == OT_Lane ||
                    pt == OT_LanePath || pt == OT_ConPath ||
                    (pt == OT_LaneSection && (type == OT_TrfBarrier || type == OT_RoadMarking))) &&
                   geomOf(road, parentEntry, &g)) {
            result = roadObjEntry(road, g.RefLineId);
            if (result != nullptr && pt != OT_Link)
                refId = parentEntry->Id;
        }
    }
    // Written on every path, so the caller gets -1 even when no carrier is found.
    if (outRefId != nullptr)
        *outRefId = refId;
    return result;
}
