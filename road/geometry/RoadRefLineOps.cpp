/*
 * Reference lines as objects of the road (type 50): adding a junction's reference line,
 * reading and changing a line's ends, deleting it, the queries on lines and their segments,
 * and two edits of a line's segment chain (copying the tail of one line onto another, freezing
 * the Connect segments of a link's line).
 *
 * A link's line lives inside its link record and goes with the link; a junction line is its
 * own allocation, held in one slot of its junction's reference-line table from its add until
 * roadRefLineFree. The geometry follows at the next builder update: everything here only marks.
 *
 * Threads: add, set, delete, copy and freeze run while a road is built or edited (test-run
 * start thread); the queries only read.
 */
#include "road/geometry/roadJunction.h"
#include "road/core/RoadPSpline.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadLink.h"
#include "road/files/roadFiles.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double Eps = 1e-9;

// While this holds, RoadAddJunctionRefLineWithId takes the two references as given: it neither
// checks their types nor registers the line as their dependant.
bool fileOrUnchecked(const tRoad* road)
{
    return (road->StateFlags & (ROAD_SF_READING | 0x40000u)) != 0;
}

// True only when ROAD_SF_EDIT is the sole bit set within the mask; bits outside 0x50003 play no
// part.
bool editMode(const tRoad* road) { return (road->StateFlags & 0x50003u) == ROAD_SF_EDIT; }

bool validRefType(int type)
{
    return type == OT_JunctionArm || type == OT_ARP || type == OT_LanePath ||
           type == OT_UserPath;
}

// Turns a direction into degrees counted counter-clockwise from the x axis, negative angles lifted
// by a full turn: (0, -1) gives -90 from atan2 and returns 270. The length of the vector does not
// matter, but one shorter than Eps in both parts has no direction and gives 0.
double headingOf(double dx, double dy)
{
    if (std::fabs(dx) < Eps && std::fabs(dy) < Eps)
        return 0;
    const double h = std::atan2(dy, dx) * 180 / M_PI;
    if (h > 360)
        return std::fmod(h, 360);
    if (h < 0)
        return 360 - std::fmod(-h, 360);
    return h;
}

// The way back from headingOf: degrees in, unit vector out, so 90 gives (0, 1) up to rounding.
void dirOf(double headingDeg, double out[2])
{
    out[0] = std::cos(headingDeg * M_PI / 180);
    out[1] = std::sin(headingDeg * M_PI / 180);
}

// Follows the registry entry without any test, so the caller must first have made sure that the id
// exists and is a reference line.
tRoadRefLine* lineOf(const tRoad* road, int id)
{
    return static_cast<tRoadRefLine*>(roadObjEntry(road, id)->Record);
}

tRoadSegment* segOf(const tRoad* road, int id)
{
    return static_cast<tRoadSegment*>(roadObjEntry(road, id)->Record);
}

/* The junction that holds a junction line, from the line's registry parent. */
tRoadJunction* junctionOfLine(const tRoad* road, const tRoadRefLine* rl)
{
    const tRoadObj* e = roadObjEntry(road, rl->ObjId);
    // Callers take null to mean that there is no junction origin and keep their offset at (0, 0,
    // 0), which makes the positions plain road coordinates.
    if (e == nullptr || e->Parent == nullptr || e->Parent->Type != OT_Junction)
        return nullptr;
    return static_cast<tRoadJunction*>(e->Parent->Record);
}

const tRoadRefLinePiece* pieceAt(const tRoadNodeList& pieces, int i)
{
    return static_cast<const tRoadRefLinePiece*>(roadNodeListGet(&pieces, i));
}

// The builder phase from which an update must run to cover this line: a link's line enters at
// phase 0, a junction line at phase 5.
int lineUpdatePhase(const tRoadRefLine* rl)
{
    return rl->Link != nullptr ? PHASE_0 : PHASE_5;
}

/* Copies a segment's parameter record to the end of another line; its new id or -1. */
/* Through the text record, so that the NamedValue names the source keeps go with the copy. */
int copySegment(tRoad* road, int srcSegId, int dstLineId)
{
    tRoadParTxt* txt = nullptr;
    if (roadParTxtNew(OT_Segment, &txt) != 0 || txt == nullptr)
        return -1;
    int id = -1;
    // A failed read leaves id at -1 and still reaches the delete below, so the text record is
    // released on both outcomes.
    if (roadObjToParTxt(road, srcSegId, OT_Segment, txt) == 0)
        id = roadAddObjectParTxtAuto(road, dstLineId, -1, OT_Segment, txt, -1);
    roadParTxtDelete(&txt, OT_Segment);
    return id;
}

/* The kept names of a point-list segment: the count slot and the rows of x, y, s behind it. */
constexpr int SegPointCountSlot = 29;
// The rows lie flat, three to a point: the names of point i are rows 3i, 3i + 1 and 3i + 2.
constexpr int SegPointSlot = 30;
constexpr int SegPointPer = 3;

int setKeptPointCount(tRoadParTxt* names, int n)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%d", n);
    char* text = strdup(buf);
    if (text == nullptr)
        return -1;
    // The old text goes only once its replacement exists, so a failed strdup leaves the former
    // count readable.
    free(names[SegPointCountSlot].Text);
    names[SegPointCountSlot].Text = text;
    return 0;
}

/* The first drop points left the segment: their names leave with them. */
void dropKeptPoints(tRoadObj* entry, int drop)
{
    tRoadParTxt* names = entry != nullptr ? entry->ParTxt : nullptr;
    if (names == nullptr || names[SegPointSlot].Arr == nullptr || drop <= 0)
        return;
    // The count comes from the kept text, not from the segment's node list, so it does not matter
    // whether the points themselves were removed before this call. With 5 named points and drop =
    // 2, rows 0 to 5 are freed, the nine pointers from row 6 move to row 0, rows 9 to 14 become
    // null and the count reads 3.
    const int n = roadParTxtSlotCount(names, SegPointCountSlot);
    const int gone = std::min(drop, n);
    char** rows = names[SegPointSlot].Arr;
    for (int i = 0; i < gone * SegPointPer; ++i)
        free(rows[i]);
    // Source and target overlap whenever more points stay than go, hence memmove and not memcpy.
    std::memmove(rows, rows + gone * SegPointPer,
                 static_cast<size_t>((n - gone) * SegPointPer) * sizeof(char*));
    // The moved pointers still stand in their old rows; clearing those keeps each string owned by
    // one row, so that it is not freed twice.
    for (int i = (n - gone) * SegPointPer; i < n * SegPointPer; ++i)
        rows[i] = nullptr;
    setKeptPointCount(names, n - gone);
}

/* A segment frozen into a point list keeps a point table of its own: one unnamed row per
 * point, so that names of the former kind's values never land on the new points. */
void keepFrozenPoints(tRoadObj* entry, int nPoints)
{
    tRoadParTxt* names = entry != nullptr ? entry->ParTxt : nullptr;
    if (names == nullptr)
        return;
    // The old count has to be read before anything is replaced, since it tells how many strings
    // the old array owns.
    const int old = roadParTxtSlotCount(names, SegPointCountSlot);
    roadStrArrayFree(names[SegPointSlot].Arr, old * SegPointPer);
    free(names[SegPointSlot].Arr);
    // Zeroed rows are null pointers, which here means unnamed. At least one point's worth is
    // requested, because calloc of size 0 may return null and would look like a failed allocation.
    // If the allocation does fail, the count below becomes 0 to match the absent array.
    names[SegPointSlot].Arr = static_cast<char**>(
        calloc(static_cast<size_t>(std::max(nPoints, 1) * SegPointPer), sizeof(char*)));
    setKeptPointCount(names, names[SegPointSlot].Arr != nullptr ? nPoints : 0);
}

} // namespace

/* ---------------- Add ---------------- */

int RoadAddJunctionRefLineWithId(tRoad* road, int juncObjId, const tRoadRefLineParam* p,
                                 int wantedId)
{
    if (road == nullptr || p == nullptr || RoadGetObjectType(road, juncObjId) != OT_Junction)
        return -1;
    if (roadObjCheck(road, "Adding junction reference line", juncObjId, OT_Junction) != 0)
        return -1;
    tRoadJunction* j = static_cast<tRoadJunction*>(roadObjEntry(road, juncObjId)->Record);
    if (!fileOrUnchecked(road)) {
        // An end may have no reference, given as -1; other values must name one of the types in
        // validRefType.
        for (int ref : {p->StartRef, p->EndRef}) {
            if (ref != -1 && !validRefType(RoadGetObjectType(road, ref))) {
                roadMsgAdd(road, -2, ROAD_MSG_WARN,
                           "Adding reference line to junction %h - invalid reference line %h",
                           juncObjId, ref);
                return -1;
            }
        }
    }
    auto memFail = [road] {
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding reference line - memory allocation failed");
        return -1;
    };
    // Growing first guarantees a free slot for the search further down, which relies on added
    // slots being null. The capacity runs 5, 10, 20 and so on. A later failure leaves only a
    // larger table behind, with its count unchanged.
    if (j->nRefLines >= j->nRefLineSlots) {
        const int n = j->nRefLineSlots > 0 ? 2 * j->nRefLineSlots : 5;
        void* grown = roadReallocZero(j->RefLines, j->nRefLineSlots, n, sizeof(tRoadRefLine*));
        if (grown == nullptr)
            return memFail();
        j->RefLines = static_cast<tRoadRefLine**>(grown);
        j->nRefLineSlots = n;
    }

    auto* rl = static_cast<tRoadRefLine*>(roadCalloc(1, sizeof(tRoadRefLine)));
    if (rl == nullptr)
        return memFail();
    rl->ObjId = roadObjAdd(road, juncObjId, OT_RefLine, rl, wantedId);
    if (rl->ObjId < 0) {
        // The registry did not take the line, so the bare record is freed here; after this point
        // roadRefLineFree has to do it.
        free(rl);
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding reference line - creating object failed ");
        return -1;
    }
    rl->StartRef = p->StartRef;
    rl->EndRef = p->EndRef;
    rl->Link = nullptr;
    // Zero would name a real slot. With -1, roadJunctionRefLineRelease leaves the table and its
    // count alone for a line that has not been entered yet.
    rl->JuncSlot = -1;
    rl->Flags = ROAD_RL_AUTO_CONNECT;
    rl->EndFixed[0] = 1;
    // The end counts as fixed only if it differs from the start in plan; a difference in z alone
    // does not fix it. Equal x and y in the parameters thus mean that no end position was given.
    rl->EndFixed[1] = std::fabs(p->StartPos[0] - p->EndPos[0]) > Eps ||
                      std::fabs(p->StartPos[1] - p->EndPos[1]) > Eps;
    // Parameters are relative to the junction, the line stores road coordinates: a junction at x =
    // 100 and a parameter of 5 give 105. The junction adds no rotation, so the headings are taken
    // as they are.
    const double ref[3] = {j->x, j->y, j->z};
    for (int i = 0; i < 3; ++i) {
        rl->StartPos[i] = p->StartPos[i] + ref[i];
        rl->EndPos[i] = p->EndPos[i] + ref[i];
    }
    dirOf(p->StartHeading, rl->StartDir);
    dirOf(p->EndHeading, rl->EndDir);
    rl->Shape[0] = p->Shape[0];
    rl->Shape[1] = p->Shape[1];
    // Makes both referenced objects know that this line depends on them.
    if (!fileOrUnchecked(road)) {
        if (rl->StartRef != -1)
            roadObjAddDepend(road, rl->StartRef, rl->ObjId);
        if (rl->EndRef != -1)
            roadObjAddDepend(road, rl->EndRef, rl->ObjId);
    }

    /* From here on a failure frees the line again: a registered line outside its junction's
     * table would be freed from a slot that is not its own later. */
    if (roadRefLineInitPieces(road, rl) != 0 ||
        roadRefLineInitSegments(road, rl, wantedId == -1 ? 1 : 0) != 0) {
        roadRefLineFree(road, rl);
        return memFail();
    }

    // The lowest empty slot is taken, so places left by deleted lines are used again. The search
    // ends inside the table as long as nRefLines equals the number of filled slots, which is why
    // slot and count change together here and in roadJunctionRefLineRelease.
    int slot = 0;
    while (slot < j->nRefLineSlots && j->RefLines[slot] != nullptr)
        ++slot;
    j->RefLines[slot] = rl;
    rl->JuncSlot = slot;
    ++j->nRefLines;
    roadUpdRegister(road, rl->ObjId);
    roadUpdMarkObj(road, rl->ObjId);
    return rl->ObjId;
}

int RoadAddJunctionRefLine(tRoad* road, int juncObjId, const tRoadRefLineParam* param)
{
    return RoadAddJunctionRefLineWithId(road, juncObjId, param, -1);
}

/* ---------------- Get and set ---------------- */

int RoadGetRefLine(tRoad* road, int refLineId, tRoadRefLineParam* out)
{
    if (int rc = roadObjCheckReady(road, "getting reference line", refLineId, OT_RefLine);
        rc != 0)
        return rc;
    if (out == nullptr)
        return -7;
    const tRoadRefLine* rl = lineOf(road, refLineId);
    double ref[3] = {0, 0, 0};
    if (rl->Link == nullptr) {
        if (const tRoadJunction* j = junctionOfLine(road, rl)) {
            ref[0] = j->x;
            ref[1] = j->y;
            ref[2] = j->z;
        }
    }
    // Only an end of a junction line without a reference is given relative to the junction,
    // undoing the offset from the add: a stored 105 with the junction at 100 returns 5. An end
    // with a reference, and both ends of a link's line, come out in road coordinates.
    const bool startRel = rl->Link == nullptr && rl->StartRef == -1;
    const bool endRel = rl->Link == nullptr && rl->EndRef == -1;
    for (int i = 0; i < 3; ++i) {
        out->StartPos[i] = rl->StartPos[i] - (startRel ? ref[i] : 0);
        out->EndPos[i] = rl->EndPos[i] - (endRel ? ref[i] : 0);
    }
    out->StartHeading = headingOf(rl->StartDir[0], rl->StartDir[1]);
    out->EndHeading = headingOf(rl->EndDir[0], rl->EndDir[1]);
    out->Shape[0] = rl->Shape[0];
    out->Shape[1] = rl->Shape[1];
    out->StartRef = rl->StartRef;
    out->EndRef = rl->EndRef;
    return 0;
}

// Overwrites the whole parameter set, so a caller who wants to change one value should read the
// rest with RoadGetRefLine first. The geometry itself is not recomputed here.
int RoadSetRefLine(tRoad* road, int refLineId, const tRoadRefLineParam* p)
{
    if (int rc = roadObjCheckReady(road, "setting reference line", refLineId, OT_RefLine);
        rc != 0)
        return rc;
    if (p == nullptr)
        return -7;
    tRoadRefLine* rl = lineOf(road, refLineId);
    dirOf(p->StartHeading, rl->StartDir);
    dirOf(p->EndHeading, rl->EndDir);
    double ref[3] = {0, 0, 0};
    if (rl->Link == nullptr) {
        if (const tRoadJunction* j = junctionOfLine(road, rl)) {
            ref[0] = j->x;
            ref[1] = j->y;
            ref[2] = j->z;
        }
    }
    for (int i = 0; i < 3; ++i) {
        // The new reference decides, not the one the line had: an end that is given a reference
        // keeps its present position and the position in the parameters is ignored. Its direction
        // has already been replaced above in either case.
        if (p->StartRef == -1)
            rl->StartPos[i] = p->StartPos[i] + ref[i];
        if (p->EndRef == -1)
            rl->EndPos[i] = p->EndPos[i] + ref[i];
    }
    rl->StartRef = p->StartRef;
    rl->EndRef = p->EndRef;
    rl->Shape[0] = p->Shape[0];
    rl->Shape[1] = p->Shape[1];
    roadUpdMarkObj(road, refLineId);
    return 0;
}

/* ---------------- Delete and free ---------------- */

void RoadDeleteRefLine(tRoad* road, int refLineId)
{
    if (roadObjCheck(road, "deleting reference line", refLineId, OT_RefLine) != 0)
        return;
    tRoadRefLine* rl = lineOf(road, refLineId);
    // This line is part of the link's record and cannot be freed alone, so deleting it deletes the
    // whole link.
    if (rl->Link != nullptr) {
        RoadDeleteLink(road, rl->Link->ObjId);
        return;
    }
    const tRoadObj* e = roadObjEntry(road, refLineId);
    // A line that other objects depend on, or that starts or ends at a junction arm, is refused.
    // roadJunctionFreeRefLines calls roadRefLineFree directly and is not bound by this test.
    if (roadObjDependants(e).n > 0 || RoadGetObjectType(road, rl->StartRef) == OT_JunctionArm ||
        RoadGetObjectType(road, rl->EndRef) == OT_JunctionArm) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN,
                   "Deleting reference line - it is not allowed to delete this reference line");
        return;
    }
    roadRefLineFree(road, rl);
}

void roadJunctionRefLineRelease(tRoad* road, tRoadJunction* j, tRoadRefLine* rl)
{
    // The slot must really hold this line before it is cleared; a stale or foreign slot number
    // would otherwise remove another line and spoil the count. A second call finds JuncSlot at -1
    // and changes nothing. The line itself is not freed here.
    if (j != nullptr && rl->JuncSlot >= 0 && rl->JuncSlot < j->nRefLineSlots &&
        j->RefLines[rl->JuncSlot] == rl) {
        j->RefLines[rl->JuncSlot] = nullptr;
        --j->nRefLines;
    }
    rl->JuncSlot = -1;
    (void)road;
}

// With armObjId = -1 it frees the lines in all slots, otherwise just those that start or end at
// that arm.
void roadJunctionFreeRefLines(tRoad* road, tRoadJunction* j, int armObjId)
{
    if (j == nullptr || j->RefLines == nullptr)
        return;
    // The walk covers slots, not nRefLines, because deleted lines leave gaps between filled ones.
    for (int i = 0; i < j->nRefLineSlots; ++i) {
        tRoadRefLine* rl = j->RefLines[i];
        if (rl != nullptr &&
            (armObjId == -1 || rl->StartRef == armObjId || rl->EndRef == armObjId))
            roadRefLineFree(road, rl);
    }
}

/* ---------------- Queries ---------------- */

double RoadGetRefLineLength(tRoad* road, int refLineId)
{
    if (roadObjCheckReady(road, "getting refline length", refLineId, OT_RefLine) != 0)
        return -1;
    return lineOf(road, refLineId)->Length;
}

// A failed check gives -1, which no heading can be; a line without pieces gives 0, the same as a
// real heading along the x axis.
double RoadGetRefLineHeading(tRoad* road, int refLineId, double s)
{
    if (roadObjCheckReady(road, "getting refline heading", refLineId, OT_RefLine) != 0)
        return -1;
    const tRoadRefLine* rl = lineOf(road, refLineId);
    const tRoadNodeList& pieces = rl->Pieces;
    if (pieces.Count == 0)
        return 0;
    const tRoadRefLinePiece* p = nullptr;
    // Both ends are picked by index, so rounding in s cannot make the interval search miss them.
    if (std::fabs(s) < Eps)
        p = pieceAt(pieces, 0);
    else if (std::fabs(s - rl->Length) < Eps)
        p = pieceAt(pieces, pieces.Count - 1);
    if (p != nullptr)
        return headingOf(p->x[1], p->y[1]);
    const int i = roadNodeListFind(&pieces, s, -1, nullptr);
    if (i < 0)
        return 0;
    p = pieceAt(pieces, i);
    // The coefficients of a piece count from its own start, so s = 62 on a piece beginning at 50
    // is evaluated at 12.
    const double u = s - p->s;
    // nx and ny are quadratics in u. Turning that vector clockwise by 90 degrees, (nx, ny) to (ny,
    // -nx), gives the direction of the line: (0, 1) becomes (1, 0), heading 0.
    return headingOf(p->ny[0] + u * (p->ny[1] + u * p->ny[2]),
                     -(p->nx[0] + u * (p->nx[1] + u * p->nx[2])));
}

double RoadGetSegmentLength(tRoad* road, int segId)
{
    if (roadObjCheckReady(road, "getting segment length", segId, OT_Segment) != 0)
        return -1;
    return segOf(road, segId)->Length;
}

double RoadGetSegmentS(tRoad* road, int segId)
{
    if (roadObjCheckReady(road, "getting segment s on refline", segId, OT_Segment) != 0)
        return -1;
    return segOf(road, segId)->s0;
}

// Returns the number of pieces put into the spline, or a negative value on failure, in which case
// out is not written. On success the caller receives the newly created spline.
int RoadGetSegmentSpline(tRoad* road, int segId, tRoadPSpline** out)
{
    if (int rc = roadObjCheckReady(road, "convert segment to spline", segId, OT_Segment);
        rc != 0)
        return rc == -7 ? -7 : -1;
    if (out == nullptr)
        return -1;
    const tRoadSegment* seg = segOf(road, segId);
    const tRoadRefLine* rl =
        static_cast<const tRoadRefLine*>(roadObjEntry(road, segId)->Parent->Record);
    const tRoadNodeList& pieces = rl->Pieces;
    // The start and end of the line bypass the search, as in RoadGetRefLineHeading, so an s off by
    // rounding still lands on the first or last piece.
    const int first = seg->s0 < Eps ? 0 : roadNodeListFind(&pieces, seg->s0, -1, nullptr);
    const double sEnd = seg->s0 + seg->Length;
    const int last = std::fabs(sEnd - rl->Length) < Eps
                         ? pieces.Count - 1
                         : roadNodeListFind(&pieces, sEnd, -1, nullptr);
    // Also catches a line without pieces: first is 0 while last is -1 when the segment reaches the
    // line's end.
    if (first < 0 || last < first || pieceAt(pieces, first) == nullptr)
        return -1;
    const int n = last - first + 1;
    tRoadPSpline* spline = roadPSplineNew(n, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
    if (spline == nullptr)
        return -1;
    // The spline's own s begins at 0, so the first piece's s is taken off each one. The x and y
    // coefficients need no change, because they are relative to the start of their piece.
    const double s0 = pieceAt(pieces, first)->s;
    for (int i = 0; i < n; ++i) {
        const tRoadRefLinePiece* pc = pieceAt(pieces, first + i);
        roadPSplineSetSeg(spline, i, pc->s - s0, pc->x, pc->y);
    }
    *out = spline;
    return n;
}

int RoadGetPrevSegment(tRoad* road, int segId)
{
    if (roadObjCheckReady(road, "getting previous segment", segId, OT_Segment) != 0)
        return -1;
    const tRoadSegment* seg = segOf(road, segId);
    // -1 stands both for the first segment of the line and for an id that failed the check.
    return seg->Prev != nullptr ? seg->Prev->ObjId : -1;
}

int RoadGetNextSegment(tRoad* road, int segId)
{
    if (roadObjCheckReady(road, "getting succesive segment", segId, OT_Segment) != 0)
        return -1;
    const tRoadSegment* seg = segOf(road, segId);
    return seg->Next != nullptr ? seg->Next->ObjId : -1;
}

int RoadGetFirstSegment(tRoad* road, int refLineId)
{
    if (roadObjCheckReady(road, "getting first refline segment", refLineId, OT_RefLine) != 0)
        return -1;
    const tRoadRefLine* rl = lineOf(road, refLineId);
    return rl->FirstSeg != nullptr ? rl->FirstSeg->ObjId : -1;
}

// Needs only roadObjCheck, not the readiness test of the other segment queries, and fails with -7
// instead of -1. A null flags turns the call into a plain test of the id.
int RoadGetSegmentFlags(tRoad* road, int segId, unsigned* flags)
{
    if (roadObjCheck(road, "getting segment flags", segId, OT_Segment) != 0)
        return -7;
    if (flags != nullptr)
        *flags = segOf(road, segId)->Flags;
    return 0;
}

/* ---------------- Freezing Connect segments ---------------- */

namespace {

/* A Connect segment becomes a point list through the point where it now ends, arriving in the
 * direction it now has there: the line keeps its course when its end is no longer held. */
int freezeConnect(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg)
{
    // The segment's end is where its successor begins, or the end of the line for the last one.
    const double s = seg->Next != nullptr ? seg->Next->s0 : rl->Length;
    double xyz[3] = {0, 0, 0}, dir[3] = {0, 0, 0};
    // Point and direction must be read while the segment is still a Connect; once its parameters
    // are replaced, the course they come from is gone.
    if (roadRefLineCalcXYZ(road, rl, s, 0, xyz, nullptr, dir) != 0)
        return -14;
    tRoadSegmentParam p = {};
    p.Kind = ST_PointList;
    p.P[0] = dir[0];
    p.P[1] = dir[1];
    // The point is given in road coordinates, matching xyz; with P[2] = 0 it would be read
    // relative to the segment's start.
    p.P[2] = 1;
    p.P[4] = 5;
    double pt[3] = {xyz[0], xyz[1], -1};
    p.nPoints = 1;
    p.Points = pt;
    // These pieces describe the course of the former kind and must not outlive it; the matching
    // flag is cleared below.
    roadNodeListClear(road, &seg->LocalPieces);
    if (RoadSetSegment(road, seg->ObjId, &p) != 0)
        return -14;
    // Adds the point by hand only if setting the segment left the list empty, so it cannot end up
    // in the list twice.
    if (editMode(road) && seg->Points.Count == 0) {
        const tRoadNode2DParam node = {-1, xyz[0], xyz[1]};
        roadAddNode2DAuto(road, seg->ObjId, &node);
    }
    seg->Flags = (seg->Flags | ROAD_SEG_REFIT) & ~(ROAD_SEG_LOCAL_PIECES | ROAD_SEG_OWN_S);
    keepFrozenPoints(roadObjEntry(road, seg->ObjId), seg->Points.Count > 0 ? seg->Points.Count : 1);
    return 0;
}

} // namespace

int roadRefLineFreezeConnectSegs(tRoad* road, tRoadLink* link)
{
    if (road == nullptr)
        return -110;
    if (link == nullptr || roadObjEntry(road, link->RefLine.ObjId) == nullptr)
        return -12;
    tRoadRefLine* rl = &link->RefLine;
    // Segment slots may be empty, and the order of the slots is of no importance here.
    for (int i = 0; i < rl->nSegSlots; ++i) {
        if (tRoadSegment* seg = rl->Segs[i]; seg != nullptr && seg->Kind == ST_Connect)
            freezeConnect(road, rl, seg);
    }
    roadUpdMarkObj(road, rl->ObjId);
    // The line is recomputed at once instead of waiting for the next builder update, so the caller
    // gets it in its frozen form.
    roadRefLineUpdate(road, rl);
    return 0;
}

/* ---------------- Copying the tail of a line ---------------- */

int roadRefLineCopyTail(tRoad* road, int srcLineId, int dstLineId, const double P[2], double s)
{
    if (RoadGetObjectType(road, srcLineId) != OT_RefLine ||
        RoadGetObjectType(road, dstLineId) != OT_RefLine)
        return -1;
    tRoadRefLine* a = lineOf(road, srcLineId);
    tRoadRefLine* b = lineOf(road, dstLineId);
    roadObjSetMark(road, srcLineId, dstLineId);
    const int phase = lineUpdatePhase(b);

    // From the very start nothing has to be cut or frozen, and the segments the destination
    // already has stay.
    if (std::fabs(s) < Eps) {
        for (tRoadSegment* seg = a->FirstSeg; seg != nullptr; seg = seg->Next)
            roadObjSetMark(road, seg->ObjId, copySegment(road, seg->ObjId, dstLineId));
        RoadBuilderUpdate(road, phase);
        return 0;
    }

    // A segment holds its start but not its end. With segments 0 to 50 and 50 to 80, s = 50 finds
    // the second, so no copy of zero length arises, and s = 80 finds none.
    const auto holding = [&]() -> tRoadSegment* {
        for (tRoadSegment* seg = a->FirstSeg; seg != nullptr; seg = seg->Next) {
            if (seg->s0 <= s + Eps && seg->s0 + seg->Length - s > Eps)
                return seg;
        }
        return nullptr;
    };
    /* Refuse before the source changes: freezing turns its Connect segment into a point list
     * for good, which a refused copy must not leave behind. */
    if (holding() == nullptr)
        return -1;
    if ((a->Flags & ROAD_RL_HAS_CONNECT) != 0) {
        // A Connect segment depends on its line's end being held, which the copy's line does not
        // share; as a point list it carries its course along. The search stops at the first one.
        for (tRoadSegment* seg = a->FirstSeg; seg != nullptr; seg = seg->Next) {
            if (seg->Kind == ST_Connect) {
                if (freezeConnect(road, a, seg) != 0)
                    return -14;
                break;
            }
        }
        roadRefLineUpdate(road, a);
    }
    // Asked again because the update after freezing may have changed starts and lengths.
    tRoadSegment* from = holding();
    if (from == nullptr)
        return -1;
    const double d = s - from->s0;
    int interval = 0;
    double start[2] = {0, 0};
    double heading = 0;
    if (from->Kind == ST_PointList) {
        // The local pieces count from the segment's start, hence the search with d and not s.
        interval = roadNodeListFind(&from->LocalPieces, d, -1, nullptr);
        if (interval < 0)
            interval = 0;
        start[0] = from->StartPos[0];
        start[1] = from->StartPos[1];
        // StartRot holds sine before cosine, so this is the start heading in radians, unlike the
        // degrees of headingOf.
        heading = std::atan2(from->StartRot[0], from->StartRot[1]);
    }

    // LastSeg is read anew in each round because every deletion moves it. One segment is left.
    while (b->FirstSeg != nullptr && b->FirstSeg->Next != nullptr)
        roadSegDelete(road, b->LastSeg->ObjId);
    for (tRoadSegment* seg = from; seg != nullptr; seg = seg->Next)
        roadObjSetMark(road, seg->ObjId, copySegment(road, seg->ObjId, dstLineId));
    // The copies have to be built before the first of them can be shortened.
    RoadBuilderUpdate(road, phase);

    /* The copy of the found segment starts before P: it loses what lies before. */
    const int copyId = roadObjGetMark(road, from->ObjId);
    // A failed copy was marked with -1 and is caught here.
    if (RoadGetObjectType(road, copyId) != OT_Segment)
        return -1;
    tRoadSegment* first = segOf(road, copyId);
    if (first->Kind == ST_PointList) {
        /* The pieces begin at the segment's own start, which is no point of the list: the
         * points before P are those that open pieces 1 .. interval. */
        const int drop = std::min(interval, first->Points.Count - 1);
        if (drop > 0) {
            roadNodeListDelRange(road, &first->Points, 0, drop - 1);
            // The names must shrink by the same number as the points, or the remaining names would
            // belong to the wrong ones.
            dropKeptPoints(roadObjEntry(road, first->ObjId), drop);
        }
        if (first->P[2] == 0) {
            // Relative points live in a frame turned by the start heading, so the road offset from
            // the old start to P is turned back by it before it is subtracted. With heading 90
            // degrees, start (10, 0) and P (10, 5), the offset (0, 5) becomes (5, 0), and a point
            // at (20, 0) moves to (15, 0).
            const double c = std::cos(-heading), sn = std::sin(-heading);
            const double dx = P[0] - start[0], dy = P[1] - start[1];
            for (int i = 0; i < first->Points.Count; ++i) {
                auto* pt = static_cast<tRoadNode2D*>(roadNodeListGet(&first->Points, i));
                pt->x -= c * dx - sn * dy;
                pt->y -= sn * dx + c * dy;
                pt->Position = -1;
            }
            first->Flags &= ~ROAD_SEG_OWN_S;
        }
        first->Flags |= ROAD_SEG_REFIT;
    } else if (roadSegTrimStart(first, d) != 0) {
        return -1;
    }
    // The cut came after the first update, so the shortened segment is marked and the same phase
    // run once more.
    roadUpdMarkObj(road, first->ObjId);
    RoadBuilderUpdate(road, phase);
    return 0;
}

/* ---------------- Operation-table row ---------------- */

int roadRefLineOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    // Only the parent, the parameters and the wanted id matter for a reference line; the other add
    // arguments are ignored.
    return RoadAddJunctionRefLineWithId(road, a->ParentId,
                                        static_cast<const tRoadRefLineParam*>(a->Param),
                                        a->WantedId);
}

int roadRefLineOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetRefLine(road, id, static_cast<tRoadRefLineParam*>(param));
}

int roadRefLineOpSet(tRoad* road, int id, int, const void* param)
{
    return RoadSetRefLine(road, id, static_cast<const tRoadRefLineParam*>(param));
}

int roadRefLineOpDelete(tRoad* road, int id)
{
    RoadDeleteRefLine(road, id);
    // The result is 0 even when RoadDeleteRefLine refuses, so it does not tell whether the line is
    // gone.
    return 0;
}
