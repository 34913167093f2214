/*
 * Segment operations: add, read, change and delete the segments of a reference line, the
 * points of point-list segments, and the segment table of a new reference line.
 *
 * A reference line keeps its segments twice: in a table by slot (freed slots are NULL and the
 * lowest one is reused) and as a doubly linked chain in s order. Every operation here keeps
 * both in step and marks what it changed for the builder update; the geometry (start s, length,
 * pieces) follows only at that update. Parameter records are checked by kind before anything
 * is allocated; the checks write their corrections (clamped radii, clothoid values, file
 * defaults) back into the caller's record.
 *
 * Threads: called while a road is built or edited (test-run start thread) only.
 */
#include "road/geometry/roadFinish.h"
#include "road/geometry/roadJunction.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadStore.h"
#include "road/core/roadUpd.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLink.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Tolerance for comparing doubles throughout these functions: lengths and s values in the road's
// units, but also radii and flags that are kept as doubles. Values that differ by no more than
// this count as equal.
constexpr double Eps = 1e-9;
// Arrives in P[5] of a connect record. It is compared exactly and replaced by 1 when the record is
// copied into a segment, so stored segments are tested against 1.
constexpr double ConnectAutoGiven = -99999;   /* a given automatic flag, stored as 1 */

// Compares a whole group of state bits at once: the edit bit alone is not enough, since another
// bit of the mask being set makes this false. roadSegFromParam relies on it to leave the points of
// a point list untouched.
bool editMode(const tRoad* road) { return (road->StateFlags & 0x50003u) == ROAD_SF_EDIT; }
bool reading(const tRoad* road) { return (road->StateFlags & ROAD_SF_READING) != 0; }

// Follows the registry parent. The result is NULL for a segment whose parent is not a reference
// line, so callers test it before they reach for the link.
tRoadRefLine* refLineOf(const tRoadObj* segEntry)
{
    const tRoadObj* p = segEntry != nullptr ? segEntry->Parent : nullptr;
    return p != nullptr && p->Type == OT_RefLine ? static_cast<tRoadRefLine*>(p->Record) : nullptr;
}

/* The segment that id names on this reference line, or NULL. */
tRoadSegment* segOfLine(const tRoad* road, const tRoadRefLine* rl, int id)
{
    // The id may come straight from a caller, so type, record and parent line are tested before
    // the record is cast to a segment.
    const tRoadObj* e = roadObjEntry(road, id);
    if (e == nullptr || e->Type != OT_Segment || e->Record == nullptr || refLineOf(e) != rl)
        return nullptr;
    auto* seg = static_cast<tRoadSegment*>(e->Record);
    // The slot must lead back to the same record. A segment that is registered but not in the
    // table of this line is thus treated as not belonging to it.
    if (seg->Idx < 0 || seg->Idx >= rl->nSegSlots || rl->Segs[seg->Idx] != seg)
        return nullptr;
    return seg;
}

// Expects the stored P[5], where a given automatic flag has already become 1. The raw
// ConnectAutoGiven value would not match.
bool isAutoConnectParam(double p5) { return std::fabs(p5 - 1) <= Eps; }

/* The opening of a segment's messages, written when the first message needs it: most segments
 * pass their checks and show none. */
class tMsgHead {
public:
    // Selects the wording and also what objId means: the reference line when adding, the segment
    // itself when setting.
    enum tWhat { Adding, Setting };
    tMsgHead(tWhat what, int kind, int objId) : what_(what), kind_(kind), objId_(objId) {}
    // Builds the text on the first call and returns the same buffer afterwards. The pointer stays
    // good as long as the object lives, and overlong text is cut to the buffer size. The members
    // are mutable because the checks receive the head as const.
    const char* text() const
    {
        if (!made_) {
            if (what_ == Adding)
                snprintf(text_, sizeof text_,
                         "Adding segment of type '%s' to reference line <ref=%d> -",
                         roadSegKindWord(kind_), objId_);
            else
                snprintf(text_, sizeof text_, "Setting segment <ref=%d> of type '%s' -", objId_,
                         roadSegKindWord(kind_));
            made_ = true;
        }
        return text_;
    }

private:
    tWhat what_;
    int kind_;
    int objId_;
    mutable bool made_ = false;
    mutable char text_[160] = {};
};

/* ---------------- Checks of a parameter record ---------------- */

int checkCloth(tRoad* road, tRoadSegmentParam* p, const tMsgHead& pre)
{
    // P[0] and P[1] are the start and end radius, P[2] is the angle in degrees. P[3] to P[5] are
    // results written here, whatever the caller put there.
    double* P = p->P;
    // A bad radius does not return at once, so one call can report both radii and the angle. The
    // flag is evaluated after those messages, before any division by a radius.
    bool invalid = false;
    if (P[0] <= 0) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s invalid start radius '%g', valid range [0..%g]",
                   pre.text(), P[0], ROAD_INF_RADIUS);
        invalid = true;
    }
    if (P[1] <= 0) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s invalid end radius '%g', valid range [0..%g]",
                   pre.text(), P[1], ROAD_INF_RADIUS);
        invalid = true;
    }
    if (P[0] > ROAD_INF_RADIUS) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "%s invalid start radius '%g', changed to %g",
                   pre.text(), P[0], ROAD_INF_RADIUS);
        P[0] = ROAD_INF_RADIUS;
    }
    if (P[1] > ROAD_INF_RADIUS) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "%s invalid end radius '%g', changed to %g",
                   pre.text(), P[1], ROAD_INF_RADIUS);
        P[1] = ROAD_INF_RADIUS;
    }
    // Compared after clamping: two different radii that both exceed ROAD_INF_RADIUS become equal
    // here and are refused. Equal radii would also make the divisor in the formula for A zero.
    const bool sameRadius = std::fabs(P[0] - P[1]) <= Eps;
    if (P[2] <= 0) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s invalid angle '%g'", pre.text(), P[2]);
        if (sameRadius)
            roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s same start and end radius is not allowed",
                       pre.text());
        return -1;
    }
    if (sameRadius) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s same start and end radius is not allowed",
                   pre.text());
        return -1;
    }
    if (invalid)
        return -1;
    const double theta = P[2] * M_PI / 180;
    // From theta = L/2 * (1/R0 + 1/R1) and L = |A²/R0 - A²/R1| follows this A. For radii 100 and
    // 200 and 30 degrees, theta is 0.5236 and A = 20000 * sqrt(1.0472 / 30000), about 118.2.
    const double A = P[0] * P[1] * std::sqrt(2 * theta / std::fabs(P[0] * P[0] - P[1] * P[1]));
    const double A2 = A * A;
    // Turns the limit into the terms of the message. The larger length divided by A equals
    // max(R)/A times u, so a ratio above 7 is the same condition as max(R)/A above 7/u.
    const double u = A2 / (P[0] * P[1]);
    if (std::max(A2 / P[0], A2 / P[1]) / A > 7) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR,
                   "%s invalid clothoid definition R/A=%g must be less than %g", pre.text(),
                   std::max(P[0], P[1]) / A, 7 / u);
        return -1;
    }
    // P[4] and P[5] are the distances from the clothoid's straight origin to the two radii; their
    // difference is the segment's length. With radii 100 and 200 and 30 degrees they are about
    // 139.6 and 69.8, so the segment is about 69.8 long.
    P[3] = A;
    P[4] = A2 / P[0];
    P[5] = A2 / P[1];
    return 0;
}

int checkPointList(tRoad* road, tRoadSegmentParam* p, const tMsgHead& pre)
{
    double* P = p->P;
    // Converts records of file versions up to 5 in place. The new P[3] is 0 or 0.2 and matches
    // neither old value, so checking the same record twice does not convert it twice. P[2] must be
    // derived before P[5] is cleared.
    if (road->FileVersionMajor <= 5 && (P[3] == 2 || P[3] == 7)) {
        P[3] = P[3] == 2 ? 0 : 0.2;
        P[2] = std::fabs(P[5]) < Eps ? 1 : 0;
        P[5] = 0;
    }
    // P[0] and P[1] are the end direction; a zero vector has none. Its length does not matter
    // here, and it is not normalised.
    if (std::fabs(P[0]) < Eps && std::fabs(P[1]) < Eps) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s invalid end direction vector %g %g", pre.text(),
                   P[0], P[1]);
        return -1;
    }
    // A point array without a usable count is accepted while the road is being read or edited. A
    // record with no array at all passes in any state and gives a point list without points.
    if (p->Points != nullptr && p->nPoints <= 0 && !reading(road) &&
        (road->StateFlags & ROAD_SF_EDIT) == 0) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s invalid number of points", pre.text(),
                   p->nPoints);
        return -1;
    }
    return 0;
}

int checkFile(tRoad* road, const tRoadRefLine* rl, tRoadSegmentParam* p, const tMsgHead& pre)
{
    // RoadSetSegment may pass a NULL line, and a junction's line has no link; both are refused for
    // file segments.
    if (rl == nullptr || rl->Link == nullptr) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR,
                   "%s file segments can only be used to build up link reference lines",
                   pre.text());
        return -1;
    }
    if (p->FName == nullptr || p->FName[0] == '\0') {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s no file defined", pre.text());
        return -1;
    }
    if (p->InterpType < 0 || p->InterpType > 3) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s invalid interpolation type '%d'", pre.text(),
                   p->InterpType);
        return -1;
    }
    // The file is loaded during the check, so a name that cannot be read is refused before a
    // segment is allocated or changed.
    if (int rv = roadDataFileLoad(road, p->FName, 0); rv < 0) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s failed to read external file '%s' (%d)",
                   pre.text(), p->FName, rv);
        return -1;
    }
    // Written so that negative values, values within the tolerance and NaN all become 0.
    for (double& v : p->FileVal)
        v = v > Eps ? v : 0;
    // The absolute value is tested here, so a negative second scale is kept. For xyScale and the
    // first scale below, negative values fall back to 1 as well.
    if (std::fabs(p->MeshBumpScale2) <= Eps)
        p->MeshBumpScale2 = 1;
    if (p->xyScale <= Eps)
        p->xyScale = 1;
    if (p->MeshBumpScale1 <= Eps)
        p->MeshBumpScale1 = 1;
    return 0;
}

/* 0 when the record may be taken over; -1 refused (messages reported). */
int checkParam(tRoad* road, const tRoadRefLine* rl, tRoadSegmentParam* p, const tMsgHead& pre)
{
    // The meaning of the P entries depends on the kind: P[0] is a length for a straight, a radius
    // for a turn and a start radius for a clothoid. Corrections go into this record, so callers
    // must copy from it after the check, not before.
    double* P = p->P;
    switch (p->Kind) {
    case ST_Straight:
        if (P[0] <= 0) {
            roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s invalid length '%g'", pre.text(), P[0]);
            return -1;
        }
        return 0;
    case ST_TurnLeft:
    case ST_TurnRight: {
        // Radius and angle are both examined before returning, so a record with two errors gets
        // two messages.
        int rv = 0;
        if (P[0] <= 0) {
            roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s invalid radius '%g'", pre.text(), P[0]);
            rv = -1;
        }
        if (P[1] <= 0) {
            roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s invalid angle '%g'", pre.text(), P[1]);
            rv = -1;
        }
        return rv;
    }
    case ST_ClothLeft:
    case ST_ClothRight:
        return checkCloth(road, p, pre);
    case ST_PointList:
        return checkPointList(road, p, pre);
    case ST_File:
        return checkFile(road, rl, p, pre);
    // These kinds are accepted with whatever values they carry.
    case ST_Polynom:
    case ST_Connect:
        return 0;
    // An unknown kind is refused without a message of its own. Later code can therefore switch on
    // the kind without expecting other values.
    default:
        return -1;
    }
}

/* ---------------- Freeing ---------------- */

void segFileFree(tRoad* road, tRoadSegFile*& file)
{
    // Taking the pointer by reference lets it be cleared after freeing, so a second call does
    // nothing. Segments of kinds other than file normally get here with NULL.
    if (file == nullptr)
        return;
    roadMaterialDelete(road, &file->Material);
    free(file->FName);
    free(file);
    file = nullptr;
}

/* Frees a segment that is no longer in any chain: its points and pieces with their registry
 * objects, its own registry object and the record. */
void segFree(tRoad* road, tRoadSegment* seg)
{
    // The file record comes from the heap rather than the road's store, so it is freed before the
    // test that leaves the rest to the store.
    segFileFree(road, seg->File);
    /* While the whole road goes, its points and pieces, the record and the entry are the
     * store's and the registry's: only the file is the allocator's. */
    if (roadGoesWhole(road))
        return;
    roadNodeListClear(road, &seg->Points);
    roadNodeListClear(road, &seg->LocalPieces);
    // A segment that failed before registration has ObjId -1. The record comparison keeps an entry
    // that names some other object from being deleted along with this segment.
    if (seg->ObjId >= 0 && roadObjEntry(road, seg->ObjId) != nullptr &&
        roadObjEntry(road, seg->ObjId)->Record == seg)
        roadObjDel(road, seg->ObjId);
    roadStorePut(roadStoreOf(road), seg, sizeof(tRoadSegment));
}

/* The lowest free slot of the segment table, growing it by doubling; -1 without memory. */
/* A freed slot of the table; the next new segment takes the lowest. */
void segSlotFree(tRoadRefLine* rl, int idx)
{
    // Lowering FreeSegSlot to the freed index makes the next search begin there. If slot 2 is
    // freed while the mark is at 6, the mark becomes 2 and segSlot hands out 2 again.
    rl->Segs[idx] = nullptr;
    rl->FreeSegSlot = std::min(rl->FreeSegSlot, idx);
}

/* The lowest free slot; slots below FreeSegSlot are taken, so a line built segment by segment
 * costs no scan per segment. */
int segSlot(tRoadRefLine* rl)
{
    // Returns an index without storing anything in the slot; the caller enters the segment.
    for (int i = std::max(rl->FreeSegSlot, 0); i < rl->nSegSlots; ++i) {
        if (rl->Segs[i] == nullptr) {
            rl->FreeSegSlot = i + 1;
            return i;
        }
    }
    const int old = rl->nSegSlots;
    const int n = old > 0 ? 2 * old : 4;
    // The added slots are zeroed, which marks them as free. A full table of 4 grows to 8: slot 4
    // is returned and the next search starts at 5. On failure the table and its size stay as they
    // were.
    void* p = roadReallocZero(rl->Segs, old, n, sizeof(tRoadSegment*));
    if (p == nullptr)
        return -1;
    rl->Segs = static_cast<tRoadSegment**>(p);
    rl->nSegSlots = n;
    rl->FreeSegSlot = old + 1;
    return old;
}

// next must already be in the chain of rl. LastSeg needs no change because something always
// follows the inserted segment. The slot table is not touched; callers keep it separately.
void chainInsertBefore(tRoadRefLine* rl, tRoadSegment* seg, tRoadSegment* next)
{
    seg->Next = next;
    seg->Prev = next->Prev;
    if (next->Prev != nullptr)
        next->Prev->Next = seg;
    else
        rl->FirstSeg = seg;
    next->Prev = seg;
}

// On an empty chain the segment becomes both first and last.
void chainAppend(tRoadRefLine* rl, tRoadSegment* seg)
{
    seg->Prev = rl->LastSeg;
    seg->Next = nullptr;
    if (rl->LastSeg != nullptr)
        rl->LastSeg->Next = seg;
    else
        rl->FirstSeg = seg;
    rl->LastSeg = seg;
}

// Clears the links of the removed segment, so a loop that removes segments has to fetch Next
// beforehand. Table slot, count and memory are left to the caller.
void chainUnlink(tRoadRefLine* rl, tRoadSegment* seg)
{
    if (seg->Prev != nullptr)
        seg->Prev->Next = seg->Next;
    else
        rl->FirstSeg = seg->Next;
    if (seg->Next != nullptr)
        seg->Next->Prev = seg->Prev;
    else
        rl->LastSeg = seg->Prev;
    seg->Prev = seg->Next = nullptr;
}

// Walks the chain in s order. RoadAddSegment uses the result to answer a request for a second
// connect segment with the one that exists.
tRoadSegment* firstConnect(const tRoadRefLine* rl)
{
    for (tRoadSegment* s = rl->FirstSeg; s != nullptr; s = s->Next) {
        if (s->Kind == ST_Connect)
            return s;
    }
    return nullptr;
}

// Depends on Kind and ObjId, so it has to run again when either changes and before points are
// inserted. With owner -1 the points are plain list entries without registry objects; under a
// point list's id they become objects of the segment. Pieces never have an owner.
void setPointListOwner(tRoadSegment* seg)
{
    seg->Points.Kind = NK_Node2D;
    seg->Points.OwnerId = seg->Kind == ST_PointList ? seg->ObjId : -1;
    seg->LocalPieces.Kind = NK_RefLinePoint;
    seg->LocalPieces.OwnerId = -1;
}

// Converts between texture scale and texture size in both directions: a scale of 4 is a size of
// 0.25 and back. 0 means not given and stays 0.
double recipOrZero(double v) { return std::fabs(v) <= Eps ? 0 : 1 / v; }

} // namespace

const char* roadSegKindWord(int kind)
{
    // Indexed directly by the kind, so the order must follow the enumeration. Kinds outside the
    // range give an empty string, which the messages can print.
    static const char* const Words[] = {"Straight",  "TurnLeft", "TurnRight",
                                        "ClothLeft", "ClothRight", "Polynom",
                                        "PointList", "File",     "Connect"};
    return kind >= ST_Straight && kind <= ST_Connect ? Words[kind] : "";
}

/* ---------------- Filling a segment ---------------- */

void roadSegFromParam(tRoad* road, const tRoadSegmentParam* p, tRoadSegment* seg)
{
    const double* P = p->P;
    // Each kind fills just some of the entries below. Clearing first keeps values of a former kind
    // from surviving when an existing segment is set anew.
    std::fill(std::begin(seg->P), std::end(seg->P), 0.0);
    seg->Kind = p->Kind;
    switch (p->Kind) {
    case ST_Straight: seg->P[0] = P[0]; break;
    case ST_TurnLeft:
    case ST_TurnRight: std::copy(P, P + 2, seg->P); break;
    case ST_ClothLeft:
    case ST_ClothRight: std::copy(P, P + 6, seg->P); break;
    case ST_Polynom: std::copy(P, P + 4, seg->P); break;
    case ST_PointList:
        std::copy(P, P + 4, seg->P);
        // Values other than 2 and 3 are stored as 5. RoadGetSegment reports 5 as 0, and setting
        // that 0 again leads back to 5.
        seg->P[4] = P[4] == 2 || P[4] == 3 ? P[4] : 5;
        seg->Points.Kind = NK_Node2D;
        seg->LocalPieces.Kind = NK_RefLinePoint;
        // New values make the existing local pieces out of date, so their flag is dropped and a
        // refit is requested.
        seg->Flags = (seg->Flags & ~ROAD_SEG_LOCAL_PIECES) | ROAD_SEG_REFIT;
        break;
    case ST_File: std::copy(P, P + 8, seg->P); break;
    case ST_Connect: seg->P[5] = P[5] == ConnectAutoGiven ? 1 : P[5]; break;
    default: break;
    }

    if (p->Kind == ST_File && p->FName != nullptr) {
        tRoadSegFile*& f = seg->File;
        // Setting a file segment again reuses its file record. A new record gets -1 in both index
        // fields because 0 from the zeroed memory would be a valid index.
        if (f == nullptr) {
            f = static_cast<tRoadSegFile*>(roadCalloc(1, sizeof(tRoadSegFile)));
            if (f != nullptr) {
                f->MeshBumpId = -1;
                f->DataFileIdx = -1;
            }
        }
        if (f != nullptr) {
            if (f->FName == nullptr || strcmp(f->FName, p->FName) != 0) {
                // The new name is copied before the old one is freed, so a failed copy leaves the
                // record with its old name instead of none.
                if (char* name = strdup(p->FName); name != nullptr) {
                    free(f->FName);
                    f->FName = name;
                }
                // A mesh bump object kept for the previous file name is deleted with the name
                // change. Setting the same name again keeps it.
                if (f->MeshBumpId != -1)
                    RoadDeleteObject(road, f->MeshBumpId);
                f->MeshBumpId = -1;
            }
            std::copy(std::begin(p->FileVal), std::end(p->FileVal), f->FileVal);
            f->tOffset = p->tOffset;
            f->xyScale = p->xyScale;
            f->MeshBumpScale[0] = p->MeshBumpScale1;
            f->MeshBumpScale[1] = p->MeshBumpScale2;
            f->MeshBumpOn = p->MeshBumpOn;
            f->UseElev = p->UseElev;
            f->UseSlope = p->UseSlope;
            f->UseCamber = p->UseCamber;
            f->InterpType = p->InterpType;
            f->Reversed = p->Reversed;
            // Without a texture in the record an existing material stays. The last argument says
            // whether either direction has a size.
            if (p->Texture != nullptr) {
                const double su = recipOrZero(p->TexScale[0]), sv = recipOrZero(p->TexScale[1]);
                roadMaterialSetStr(road, &f->Material, p->Texture, su, sv,
                                   su != 0 || sv != 0 ? 1 : 0);
            }
        }
    }

    // In edit mode the points given in the record are ignored and the existing ones stay; there
    // they are added singly through RoadAddSegmentNode.
    if (p->Kind != ST_PointList || editMode(road))
        return;
    roadNodeListClear(road, &seg->Points);
    if (p->Points == nullptr || p->nPoints < 1)
        return;
    // One point with a negative s takes the own s values away from the whole list. This needs a
    // pass of its own, since the insertion key below must be of one sort for all points: either s
    // values or indices.
    seg->Flags |= ROAD_SEG_OWN_S;
    for (int i = 0; i < p->nPoints; ++i) {
        if (p->Points[3 * i + 2] < -Eps)
            seg->Flags &= ~ROAD_SEG_OWN_S;
    }
    const bool ownS = (seg->Flags & ROAD_SEG_OWN_S) != 0;
    const double* last = nullptr;
    for (int i = 0; i < p->nPoints; ++i) {
        const double* pt = p->Points + 3 * i;
        // Drops a point that exactly repeats the one last inserted, as no direction exists between
        // the two. Later returns to the same place are kept: (0,0), (0,0), (5,0), (0,0) gives
        // three nodes. Index keys then run 0, 2, 3, which still sorts correctly.
        if (last != nullptr && pt[0] == last[0] && pt[1] == last[1])
            continue;
        tRoadNode2D node = {};
        node.Head.Id = -1;
        node.x = pt[0];
        node.y = pt[1];
        node.Position = pt[2];
        roadNodeListInsert(road, &seg->Points, ownS ? pt[2] : i, &node, -1);
        last = pt;
    }
}

/* ---------------- Add ---------------- */

int RoadAddSegment(tRoad* road, int refLineId, tRoadSegmentParam* p, int position,
                   int meshBumpId, int wantedId)
{
    // Returns the id of the segment, or a negative value. A negative position means no particular
    // place. p is not const: the checks and the steps below write into it.
    if (roadObjCheck(road, "adding segment", refLineId, OT_RefLine) != 0 || roadCheckBusy(road))
        return -1;
    if (p == nullptr)
        return -1;
    auto* rl = static_cast<tRoadRefLine*>(roadObjEntry(road, refLineId)->Record);

    const tMsgHead pre(tMsgHead::Adding, p->Kind, refLineId);

    /* A position must name a segment of this line: inserting before another line's segment
     * would join the two chains. */
    tRoadSegment* before = nullptr;
    if (position >= 0 && (before = segOfLine(road, rl, position)) == nullptr) {
        roadMsgAdd(road, -14, ROAD_MSG_ERR, "%s invalid position: object %d is no segment of it",
                   pre.text(), position);
        return -1;
    }

    if (checkParam(road, rl, p, pre) != 0)
        return -1;

    // A line holds one connect segment at most through this path. The existing id is returned as
    // if it had been added, and a request without the automatic flag also takes the flag from the
    // existing one. An automatic request does not set it.
    if (p->Kind == ST_Connect) {
        if (tRoadSegment* c = firstConnect(rl)) {
            const double given = p->P[5] == ConnectAutoGiven ? 1 : p->P[5];
            if (c->P[5] == 1 && given != 1)
                c->P[5] = 0;
            return c->ObjId;
        }
    }

    // The slot is sought once the record exists, so running out of memory for the record does not
    // grow the table.
    auto* seg = static_cast<tRoadSegment*>(roadStoreGetZero(roadStoreOf(road), sizeof(tRoadSegment)));
    const int slot = seg != nullptr ? segSlot(rl) : -1;
    if (slot < 0) {
        roadStorePut(roadStoreOf(road), seg, sizeof(tRoadSegment));
        roadMsgAdd(road, -4, ROAD_MSG_ERR, "Adding segment (object %h) - memory allocation failed",
                   refLineId);
        return -1;
    }
    if (p->Kind >= ST_Straight && p->Kind <= ST_ClothRight) {
        for (double& v : p->P)
            v = std::fabs(v);
    }
    // Set before registration, so that the registry entry never names a record without kind and
    // slot. ObjId stays -1 until the registry has given an id.
    seg->Kind = p->Kind;
    seg->Idx = slot;
    seg->ObjId = -1;
    const int id = roadObjAdd(road, refLineId, OT_Segment, seg, wantedId);
    if (id < 0) {
        roadMsgAdd(road, -7, ROAD_MSG_ERR, "Adding segment (object %h) - creating object failed",
                   refLineId);
        roadStorePut(roadStoreOf(road), seg, sizeof(tRoadSegment));
        return id;
    }
    seg->ObjId = id;
    // Table and count change after the registry has accepted the segment, so a refused id needs no
    // undoing of either.
    rl->Segs[slot] = seg;
    ++rl->nSegs;
    // Must come between the assignment of ObjId and the filling: the points inserted by
    // roadSegFromParam are registered under the owner set here.
    setPointListOwner(seg);
    roadSegFromParam(road, p, seg);
    // Follows the filling because a new file record starts with -1 and a new file name resets this
    // field.
    if (seg->File != nullptr)
        seg->File->MeshBumpId = meshBumpId;

    // An automatic connect segment goes to the end even when a position was given.
    const bool autoConnect = p->Kind == ST_Connect && isAutoConnectParam(seg->P[5]);
    if (autoConnect || (before == nullptr && rl->LastSeg == nullptr)) {
        chainAppend(rl, seg);
    } else if (before != nullptr) {
        chainInsertBefore(rl, seg, before);
    } else if (rl->nSegs > 2 && rl->LastSeg->Kind == ST_Connect &&
               isAutoConnectParam(rl->LastSeg->P[5])) {
        /* An automatic connect segment stays at the end of the line. */
        chainInsertBefore(rl, seg, rl->LastSeg);
    } else {
        chainAppend(rl, seg);
    }

    // A link without lane sections gets a default one with its first segment. While reading this
    // is skipped, as the sections come from the file.
    tRoadLink* link = rl->Link;
    if (link != nullptr && link->nLaneSections == 0 && !reading(road)) {
        const tRoadLaneSectionParam ls = {0};
        if (RoadAddLaneSection(road, link->ObjId, &ls) < 0) {
            roadMsgAdd(road, -14, ROAD_MSG_ERR,
                       "Adding segment (object %h) - failed to add lane section", refLineId);
            return -1;
        }
    }
    // The new segment now comes before the former start of the line. The start is moved after
    // chaining, when FirstSeg is already the new segment, and not while a junction arm holds that
    // end of the link or the road is in edit mode.
    if ((road->StateFlags & ROAD_SF_EDIT) == 0 && rl->nSegs > 1 && rl->FirstSeg == seg &&
        link != nullptr && link->End[0].ArmObjId == -1)
        roadRefLineMoveStart(road, rl, 1);

    // The segment needs to be known to the updater before it can be marked. s0 and Length remain 0
    // until the next update.
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    return id;
}

int RoadAddSegmentToObject(tRoad* road, int objId, tRoadSegmentParam* p, int position)
{
    // Type -1 lets objects of other types through this check; links and reference lines are told
    // apart below, and the rest is refused with a message.
    if (roadObjCheck(road, "Adding segment", objId, -1) != 0)
        return -1;
    const tRoadObj* e = roadObjEntry(road, objId);
    int refLineId = -1;
    if (e->Type == OT_Link)
        refLineId = static_cast<tRoadLink*>(e->Record)->RefLine.ObjId;
    else if (e->Type == OT_RefLine)
        refLineId = objId;
    else
        return roadMsgAdd(road, -14, ROAD_MSG_ERR,
                          "Adding segment (object %h) - invalid object type", objId), -1;
    if (refLineId < 0)
        return -1;
    // No mesh bump and no wanted id: this entry serves callers that leave both to the program.
    return RoadAddSegment(road, refLineId, p, position, -1, -1);
}

int RoadAddSegmentNode(tRoad* road, int segId, const tRoadNode2DParam* node, int wantedId)
{
    if (roadObjCheck(road, "adding segment node", segId, OT_Segment) != 0 || node == nullptr)
        return -1;
    auto* seg = static_cast<tRoadSegment*>(roadObjEntry(road, segId)->Record);
    if (seg->Kind != ST_PointList)
        return -1;
    const double s = node->Position;
    // Has to be read before the insertion, which raises the count.
    const bool wasEmpty = seg->Points.Count == 0;
    tRoadNode2D rec = {};
    rec.Head.Id = -1;
    rec.x = node->x;
    rec.y = node->y;
    rec.Position = s;
    // A negative s means no own position, and the current count serves as the key to put the node
    // behind the others. With three nodes present the key is 3. The node itself keeps the negative
    // value.
    const int idx = roadNodeListInsert(road, &seg->Points, s < 0 ? seg->Points.Count : s, &rec,
                                       wantedId);
    if (idx < 0)
        return -1;
    // The first node opens the question of own s values with yes; any node without one, or one
    // added in edit mode, then settles it as no. Later nodes with a valid s do not bring the flag
    // back while the list has nodes.
    if (wasEmpty)
        seg->Flags |= ROAD_SEG_OWN_S;
    if (s < -Eps || editMode(road))
        seg->Flags &= ~ROAD_SEG_OWN_S;
    seg->Flags |= ROAD_SEG_REFIT;
    roadUpdMarkObj(road, segId);
    // The insertion returns an index, whereas callers work with object ids, so the id is read from
    // the stored node.
    const auto* inserted = static_cast<const tRoadNode2D*>(roadNodeListGet(&seg->Points, idx));
    return inserted != nullptr ? inserted->Head.Id : -1;
}

// The line must already be registered when addConnect is set, because RoadAddSegment finds it
// through rl->ObjId. Returns 0, -4 without memory, or -1 when the connect segment cannot be added.
int roadRefLineInitSegments(tRoad* road, tRoadRefLine* rl, int addConnect)
{
    rl->nSegs = 0;
    rl->nSegSlots = 4;
    rl->Segs = static_cast<tRoadSegment**>(roadCalloc(4, sizeof(tRoadSegment*)));
    rl->FirstSeg = rl->LastSeg = nullptr;
    rl->ObjLists = nullptr;
    // A size of 0 matches the missing table, and a later segSlot would then allocate one of 4
    // slots.
    if (rl->Segs == nullptr) {
        rl->nSegSlots = 0;
        return -4;
    }
    if (addConnect) {
        // All values are 0, so this connect segment is not an automatic one and may later have
        // segments behind it.
        tRoadSegmentParam p = {};
        p.Kind = ST_Connect;
        if (RoadAddSegment(road, rl->ObjId, &p, -1, -1, -1) < 0)
            return -1;
    }
    return 0;
}

/* ---------------- Get and set ---------------- */

int RoadGetSegment(tRoad* road, int segId, tRoadSegmentParam* out)
{
    // Fills a record for the caller, who takes over the copied strings and the point array. The
    // return values are 0, the result of the object check, -6 while the road is busy, -1 without a
    // record, and -4 when the points find no memory.
    if (int rv = roadObjCheck(road, "Getting segment", segId, OT_Segment); rv != 0)
        return rv;
    if (roadCheckBusy(road))
        return -6;
    if (out == nullptr)
        return -1;
    const auto* seg = static_cast<const tRoadSegment*>(roadObjEntry(road, segId)->Record);
    *out = {};
    out->Kind = seg->Kind;
    const double* P = seg->P;
    switch (seg->Kind) {
    case ST_Straight: out->P[0] = P[0]; break;
    case ST_TurnLeft:
    case ST_TurnRight: std::copy(P, P + 2, out->P); break;
    case ST_ClothLeft:
    // The derived clothoid values are left out; checkCloth computes them again when the record is
    // set.
    case ST_ClothRight: std::copy(P, P + 3, out->P); break;
    case ST_Polynom: std::copy(P, P + 5, out->P); break;
    case ST_PointList:
        std::copy(P, P + 4, out->P);
        // The stored 5 stands for the default and is reported as 0, which roadSegFromParam turns
        // into 5 again.
        out->P[4] = P[4] == 2 || P[4] == 3 ? P[4] : 0;
        break;
    case ST_File:
    case ST_Connect: std::copy(P, P + 7, out->P); break;
    default: break;
    }
    if (seg->Kind == ST_File && seg->File != nullptr) {
        const tRoadSegFile* f = seg->File;
        out->FName = f->FName != nullptr ? strdup(f->FName) : nullptr;
        // The texture is reported for file versions up to 6. Stored sizes go out as scales, the
        // reverse of what filling does.
        if (road->FileVersionMajor <= 6 && f->Material != nullptr) {
            out->Texture = f->Material->Text != nullptr ? strdup(f->Material->Text) : nullptr;
            out->TexScale[0] = recipOrZero(f->Material->SizeU);
            out->TexScale[1] = recipOrZero(f->Material->SizeV);
        }
        std::copy(std::begin(f->FileVal), std::end(f->FileVal), out->FileVal);
        out->tOffset = f->tOffset;
        out->xyScale = f->xyScale;
        out->MeshBumpScale1 = f->MeshBumpScale[0];
        out->MeshBumpScale2 = f->MeshBumpScale[1];
        out->MeshBumpOn = f->MeshBumpOn;
        out->UseElev = f->UseElev;
        out->UseSlope = f->UseSlope;
        out->UseCamber = f->UseCamber;
        out->InterpType = f->InterpType;
        out->Reversed = f->Reversed;
        out->DataKind = f->DataKind;
        out->ChannelMask = f->ChannelMask;
    }
    const int n = seg->Points.Count;
    if (n > 0) {
        out->Points = static_cast<double*>(roadMalloc(3 * n, sizeof(double)));
        if (out->Points == nullptr)
            return -4;
        out->nPoints = n;
        const bool ownS = (seg->Flags & ROAD_SEG_OWN_S) != 0;
        for (int i = 0; i < n; ++i) {
            const auto* pt = static_cast<const tRoadNode2D*>(roadNodeListGet(&seg->Points, i));
            out->Points[3 * i] = pt->x;
            out->Points[3 * i + 1] = pt->y;
            // Without own s values each point gets -1, so setting the same record again also ends
            // without them rather than with stale positions.
            out->Points[3 * i + 2] = ownS ? pt->Position : -1;
        }
    }
    return 0;
}

// Changes a segment in place: id, slot and position in the chain stay. A refused record leaves the
// segment untouched, though the record itself may hold corrections. Returns 0, -14, or the result
// of the object check.
int RoadSetSegment(tRoad* road, int segId, tRoadSegmentParam* p)
{
    if (int rv = roadObjCheck(road, "Setting segment", segId, OT_Segment); rv != 0)
        return rv;
    if (p == nullptr)
        return -14;
    tRoadObj* e = roadObjEntry(road, segId);
    auto* seg = static_cast<tRoadSegment*>(e->Record);
    tRoadRefLine* rl = refLineOf(e);
    const tMsgHead pre(tMsgHead::Setting, p->Kind, segId);
    if (checkParam(road, rl, p, pre) != 0)
        return -14;
    /* Points of a former point list would stay registered under a segment that has none. */
    if (p->Kind != ST_PointList)
        roadNodeListClear(road, &seg->Points);
    seg->Kind = p->Kind;
    // Owner and kind must be right before the points are filled in, or the points would be
    // registered under the old owner.
    setPointListOwner(seg);
    roadSegFromParam(road, p, seg);
    if (rl != nullptr)
        roadLegacyDeleteRoutesUsing(road, rl->Link, nullptr, 8);
    roadUpdMarkObj(road, segId);
    return 0;
}

/* ---------------- Delete ---------------- */

void roadSegRemove(tRoad* road, int segId)
{
    // Works without messages: an id that does not name a segment present in its line's table is
    // ignored. The link stays even if this was the last segment; RoadDeleteSegment decides about
    // the link.
    tRoadObj* e = roadObjEntry(road, segId);
    if (e == nullptr || e->Type != OT_Segment || e->Record == nullptr)
        return;
    auto* seg = static_cast<tRoadSegment*>(e->Record);
    tRoadRefLine* rl = refLineOf(e);
    if (rl == nullptr || segOfLine(road, rl, segId) != seg)
        return;
    tRoadLink* link = rl->Link;

    /* A segment that ties the line to a junction arm goes with the arm's connection. */
    if ((seg->Kind == ST_PointList || seg->Kind == ST_Connect) && std::fabs(seg->P[7] - 1) <= Eps &&
        link != nullptr) {
        int armObjId = -1;
        // The end of the line is tested first, so a sole segment that is both first and last uses
        // the arm at the end if there is a junction, otherwise the one at the start.
        if (seg == rl->LastSeg && link->End[1].Junc >= 0)
            armObjId = link->End[1].ArmObjId;
        else if (seg == rl->FirstSeg && link->End[0].Junc >= 0)
            armObjId = link->End[0].ArmObjId;
        if (armObjId != -1) {
            RoadDisconnectLinkFromJunctionArm(road, armObjId);
            // Disconnecting can itself remove this segment. The id is looked up again, and if it
            // no longer names the same record there is nothing left to delete; going on would free
            // it twice.
            const tRoadObj* still = roadObjEntry(road, segId);
            if (still == nullptr || still->Record != seg)
                return;
        }
    }

    // With no other segment there is no new start to move to, so table and chain are simply
    // emptied.
    if (rl->nSegs == 1 && rl->FirstSeg == seg) {
        segSlotFree(rl, seg->Idx);
        rl->FirstSeg = rl->LastSeg = nullptr;
        rl->nSegs = 0;
        segFree(road, seg);
        return;
    }
    // Done while the segment is still first in the chain, before unlinking; the adding path does
    // it after chaining, with the other direction.
    if (seg == rl->FirstSeg)
        roadRefLineMoveStart(road, rl, 0);
    chainUnlink(rl, seg);
    segSlotFree(rl, seg->Idx);
    --rl->nSegs;
    segFree(road, seg);
    // The segment's own entry is gone by now, so the line is marked in its place.
    roadUpdMarkObj(road, rl->ObjId);
    roadLegacyDeleteRoutesUsing(road, link, nullptr, 8);
}

// Reports an invalid id and otherwise removes just the segment, without the link handling of
// RoadDeleteSegment.
void roadSegDelete(tRoad* road, int segId)
{
    if (roadObjCheck(road, "Deleting segment", segId, OT_Segment) != 0)
        return;
    roadSegRemove(road, segId);
}

int RoadDeleteSegment(tRoad* road, int segId)
{
    if (int rv = roadObjCheck(road, "Deleting segment", segId, OT_Segment); rv != 0)
        return rv;
    const tRoadObj* e = roadObjEntry(road, segId);
    const auto* seg = static_cast<const tRoadSegment*>(e->Record);
    const tRoadRefLine* rl = refLineOf(e);
    if (rl != nullptr && rl->Link != nullptr) {
        /* A line left with nothing but a zero-length connect segment has no course: the link
         * goes. Deleting that connect segment itself leaves the other segment and the link. */
        auto emptyConnect = [seg](const tRoadSegment* s) {
            return s != nullptr && s != seg && s->Kind == ST_Connect && s->Length < Eps;
        };
        // Example: a straight and a connect segment of length 0. Deleting the straight deletes the
        // link, deleting the connect segment removes just that. Length is the value of the last
        // update, so a connect segment not yet updated counts as zero-length.
        if (rl->nSegs == 1 ||
            (rl->nSegs == 2 && (emptyConnect(rl->FirstSeg) || emptyConnect(rl->LastSeg)))) {
            RoadDeleteLink(road, rl->Link->ObjId);
            return 0;
        }
    }
    roadSegRemove(road, segId);
    return 0;
}

/* ---------------- Laying a segment over a link ---------------- */

namespace {

/* A segment that may fail part way through being laid, freed unless handed to the chain. */
struct tSegHold {
    tRoad*        Road;
    tRoadRefLine* Rl;
    tRoadSegment* Seg = nullptr;
    ~tSegHold()
    {
        if (Seg == nullptr)
            return;
        // A held segment may or may not have reached the table. The slot comparison decides
        // whether slot and count have to be given back; the chain is not touched, since a held
        // segment is not in it.
        if (Seg->Idx >= 0 && Seg->Idx < Rl->nSegSlots && Rl->Segs[Seg->Idx] == Seg) {
            segSlotFree(Rl, Seg->Idx);
            --Rl->nSegs;
        }
        segFree(Road, Seg);
    }
    // Called when the chain takes over; the destructor then does nothing.
    tRoadSegment* release() { return std::exchange(Seg, nullptr); }
};

/* Takes a segment of the road's store into the line's table and the registry (automatic id): 0, -1. */
int segRegister(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg)
{
    // Does not clean up after itself: if the registry refuses, slot and count are already taken.
    // The caller must keep the segment in a tSegHold, whose destructor gives both back.
    const int slot = segSlot(rl);
    if (slot < 0)
        return -1;
    seg->Idx = slot;
    rl->Segs[slot] = seg;
    ++rl->nSegs;
    const int id = roadObjAdd(road, rl->ObjId, OT_Segment, seg, -1);
    if (id < 0)
        return -1;
    seg->ObjId = id;
    return 0;
}

/* Whether trimming d off a segment would be accepted, tried on a copy of its values. */
bool trimOk(const tRoadSegment* seg, double d, bool atStart)
{
    tRoadSegment t = *seg;
    return (atStart ? roadSegTrimStart(&t, d) : roadSegTrimEnd(&t, d)) == 0;
}

/* Takes a segment the new one covers completely out of the chain. The first one goes without
 * moving the line's start: the new segment begins where it began. */
void dropCovered(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg)
{
    // The new segment is already counted but not yet chained, so roadSegRemove does not mistake a
    // covered one for the only segment. Once the first segment has been dropped its successor is
    // first, so a run of covered segments from the start is taken out directly.
    if (seg != rl->FirstSeg) {
        roadSegRemove(road, seg->ObjId);
        return;
    }
    chainUnlink(rl, seg);
    segSlotFree(rl, seg->Idx);
    --rl->nSegs;
    segFree(road, seg);
}

} // namespace

// Lays the segment from s onward over the existing course, cutting or removing what lies beneath.
// It returns 0 rather than an id, -12 for an unusable link and -14 for other refusals.
int roadLinkAddSegment(tRoad* road, int linkIdx, tRoadParTxt* parTxt, double s)
{
    if (roadLinkIdInvalid(road, linkIdx))
        return -12;
    tRoadRefLine* rl = &road->Links.Slots[linkIdx]->RefLine;
    if (rl->ObjId < 0 || rl->Segs == nullptr)
        return -12;
    if (parTxt == nullptr)
        return -14;

    /* The text record stays with the new segment's registry entry for writing it back. */
    tRoadParTxt* names = nullptr;
    tRoadSegmentParam p = {};
    // Holds references, so it cleans up whatever the two variables contain when the function
    // returns. Names is set to NULL once the registry entry has taken the text record.
    struct tFree {
        tRoad* Road;
        tRoadParTxt*& Names;
        tRoadSegmentParam& P;
        ~tFree()
        {
            roadParTxtDelete(&Names, OT_Segment);
            roadParamClearType(Road, OT_Segment, &P);
        }
    } freeLater{road, names, p};
    if (roadParTxtNew(OT_Segment, &names) != 0 || names == nullptr ||
        roadParTxtDup(parTxt, names, OT_Segment) != 0 ||
        roadParTxtToParam(road, nullptr, names, &p, nullptr, OT_Segment) != 0)
        return -14;
    // There must be a course to lay over; this function does not start an empty line.
    if (rl->nSegs == 0 || rl->FirstSeg == nullptr)
        return -14;

    const tMsgHead pre(tMsgHead::Adding, p.Kind, rl->ObjId);
    if (checkParam(road, rl, &p, pre) != 0)
        return -14;

    tSegHold fresh{road, rl};
    fresh.Seg = static_cast<tRoadSegment*>(roadStoreGetZero(roadStoreOf(road), sizeof(tRoadSegment)));
    if (fresh.Seg == nullptr)
        return -14;
    tRoadSegment* seg = fresh.Seg;
    seg->Idx = seg->ObjId = -1;
    // ObjId is still -1, so points filled in now have no registry objects. They are needed here
    // just to compute the length.
    setPointListOwner(seg);
    roadSegFromParam(road, &p, seg);
    seg->s0 = s;
    seg->Length = roadSegCalcLength(road, seg);
    // Written as a negation so that NaN is refused too.
    if (!(seg->Length > 0))
        return -14;

    const double a = s, c = s + seg->Length;
    tRoadSegment* F = rl->FirstSeg;
    // F becomes the first segment that reaches beyond the new start. A segment ending exactly at s
    // is left alone.
    while (F != nullptr && F->s0 + F->Length <= a + Eps)
        F = F->Next;
    if (F == nullptr)
        return -14;   /* nothing to lay over at or beyond the end of the line */
    // A file segment is not laid over one that already has a file record; this looks at the
    // segment at the start of the new one.
    if (p.Kind == ST_File && F->File != nullptr)
        return -14;

    /* L: the segment in which the new one ends, NULL when it reaches the end of the line. The
     * segments between F and L are covered, and so is F when the new one starts with it. */
    tRoadSegment* L = F;
    while (L != nullptr && L->s0 + L->Length <= c + Eps)
        L = L->Next;
    const bool atFStart = a <= F->s0 + Eps;
    // The new segment lies inside F with a piece of F left on both sides. For F from 0 to 100 and
    // a new one from 30 to 50, F keeps 0 to 30 and a second segment takes 50 to 100.
    const bool split = L == F && !atFStart;

    /* Every cut is tried first, so a refused one leaves the line as it was. */
    if (L == F) {
        // Both cuts of a split are tried on the whole F, because the rear piece starts as a full
        // copy. With F from 0 to 100 and the new one from 30 to 50, these are 70 off the end and
        // 50 off the start.
        if (atFStart ? !trimOk(F, c - F->s0, true)
                     : !trimOk(F, F->s0 + F->Length - a, false) || !trimOk(F, c - F->s0, true))
            return -14;
    } else if ((!atFStart && !trimOk(F, F->s0 + F->Length - a, false)) ||
               (L != nullptr && !trimOk(L, c - L->s0, true))) {
        return -14;
    }

    tSegHold copy{road, rl};
    if (split) {
        // The rear piece begins with the same values and extent as F and is cut later. It is
        // registered before the line is changed, so a failure here or with the new segment is
        // undone by the holders.
        copy.Seg = static_cast<tRoadSegment*>(roadStoreGetZero(roadStoreOf(road), sizeof(tRoadSegment)));
        if (copy.Seg == nullptr)
            return -14;
        copy.Seg->Kind = F->Kind;
        std::copy(std::begin(F->P), std::end(F->P), copy.Seg->P);
        copy.Seg->s0 = F->s0;
        copy.Seg->Length = F->Length;
        copy.Seg->Idx = copy.Seg->ObjId = -1;
        if (segRegister(road, rl, copy.Seg) != 0)
            return -14;
        setPointListOwner(copy.Seg);
    }
    if (segRegister(road, rl, seg) != 0)
        return -14;
    setPointListOwner(seg);
    if (seg->Kind == ST_PointList)
        roadSegFromParam(road, &p, seg);   /* the points become objects under the segment */

    tRoadSegment* before = nullptr;   /* the new segment goes before it; NULL at the end */
    if (split) {
        tRoadSegment* tail = copy.release();
        // F loses its end and the copy its start, each measured on the original extent. The
        // results are not tested, as trimOk has accepted the same cuts on the same values.
        roadSegTrimEnd(F, F->s0 + F->Length - a);
        roadSegTrimStart(tail, c - tail->s0);
        // The rear piece goes directly behind F. The new segment is then inserted before it, which
        // gives F, new, rear.
        if (F->Next != nullptr)
            chainInsertBefore(rl, tail, F->Next);
        else
            chainAppend(rl, tail);
        roadUpdRegister(road, tail->ObjId);
        roadUpdMarkObj(road, tail->ObjId);
        before = tail;
    } else if (L == F) {
        roadSegTrimStart(F, c - F->s0);
        before = F;
    } else {
        // Fetched now because F may be freed in the next step.
        tRoadSegment* next = F->Next;
        if (atFStart) {
            dropCovered(road, rl, F);
        } else {
            roadSegTrimEnd(F, F->s0 + F->Length - a);
            roadUpdMarkObj(road, F->ObjId);
        }
        // Example: segments 0 to 100, 100 to 150 and 150 to 300, and a new one from 80 to 180. The
        // first loses 20 at its end, the second is removed here, and the third loses 30 at its
        // start. With L NULL the loop runs to the end of the line.
        while (next != L) {
            tRoadSegment* covered = next;
            next = next->Next;
            dropCovered(road, rl, covered);
        }
        if (L != nullptr)
            roadSegTrimStart(L, c - L->s0);
        before = L;
    }
    if (before != nullptr) {
        chainInsertBefore(rl, seg, before);
        roadUpdMarkObj(road, before->ObjId);
    } else {
        chainAppend(rl, seg);
    }
    if (split)
        roadUpdMarkObj(road, F->ObjId);
    // The segment is in the chain from here on and must no longer be freed on return.
    fresh.release();

    tRoadObj* segEntry = roadObjEntry(road, seg->ObjId);
    // The exchange hands the text record over and clears names, so freeLater does not delete it.
    segEntry->ParTxt = std::exchange(names, nullptr);
    if (segEntry->ParTxt != nullptr)
        roadObjNoteOwner(road, segEntry);
    roadUpdRegister(road, seg->ObjId);
    roadUpdMarkObj(road, seg->ObjId);
    roadUpdMarkObj(road, rl->ObjId);
    // Updates at once, unlike RoadAddSegment, which leaves its marks for a later update.
    RoadBuilderUpdate(road, MAX_PHASES);
    return 0;
}

/* ---------------- Freeing a reference line ---------------- */

void roadRefLineFree(tRoad* road, tRoadRefLine* rl)
{
    if (rl == nullptr)
        return;
    // The lists of the line go first, while its segments and registry entry still exist.
    if (rl->ObjLists != nullptr) {
        roadRefLineFreeMarkers(road, &rl->ObjLists->Lists[OLK_Marker]);
        roadRefLineFreeBumps(road, &rl->ObjLists->Lists[OLK_Bump]);
        roadRefLineFreeObjects(road, rl);
        for (tRoadObjList& list : rl->ObjLists->Lists)
            roadObjListFree(road, &list);
        roadStorePut(roadStoreOf(road), rl->ObjLists, sizeof(tRoadRefObjLists));
        rl->ObjLists = nullptr;
    }
    // The store needs the size of the block, so nBoxes must still hold its value here.
    roadStorePut(roadStoreOf(road), rl->Boxes, size_t(rl->nBoxes) * sizeof(tRoadBox));
    rl->Boxes = nullptr;
    rl->nBoxes = 0;
    // The id has to lead back to this very line. If it does not, segments and line are left alone,
    // because the registry entry belongs to something else or is gone.
    const tRoadObj* e = roadObjEntry(road, rl->ObjId);
    if (e == nullptr || e->Record != rl)
        return;
    // Goes through the table rather than the chain, which also reaches segments that were never
    // chained. Clearing the slot first means the table never points to a freed segment.
    for (int i = 0; i < rl->nSegSlots; ++i) {
        if (tRoadSegment* seg = rl->Segs[i]) {
            rl->Segs[i] = nullptr;
            segFree(road, seg);
        }
    }
    free(rl->Segs);
    rl->Segs = nullptr;
    rl->nSegs = rl->nSegSlots = rl->FreeSegSlot = 0;
    rl->FirstSeg = rl->LastSeg = nullptr;
    roadNodeListClear(road, &rl->Pieces);
    if (rl->Link != nullptr) {
        /* A link's line is part of the link's block: while the whole road goes, the entry
         * may name it until the store goes. */
        if (!roadGoesWhole(road))
            roadObjDel(road, rl->ObjId);
        return;
    }
    /* A junction's line is its own allocation, held in one slot of its junction's table. */
    tRoadJunction* j = e->Parent != nullptr && e->Parent->Type == OT_Junction
                           ? static_cast<tRoadJunction*>(e->Parent->Record)
                           : nullptr;
    // The junction is read from the entry's parent before the entry is deleted, and its table
    // gives up the line before the memory is freed.
    roadJunctionRefLineRelease(road, j, rl);
    roadObjDel(road, rl->ObjId);
    free(rl);
}

/* ---------------- Operation-table row ---------------- */

int roadSegOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    if (a->Param == nullptr)
        return -1;
    /* The generic interface hands a read-only record: corrections go to a copy. */
    tRoadSegmentParam p = *static_cast<const tRoadSegmentParam*>(a->Param);
    // The parent may be a link, in which case its reference line takes the segment. Index is
    // passed on as the position and Extra as the mesh bump id.
    int refLineId = a->ParentId;
    if (RoadGetObjectType(road, refLineId) == OT_Link)
        refLineId = static_cast<tRoadLink*>(roadObjEntry(road, refLineId)->Record)->RefLine.ObjId;
    return RoadAddSegment(road, refLineId, &p, a->Index, a->Extra, a->WantedId);
}

int roadSegOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetSegment(road, id, static_cast<tRoadSegmentParam*>(param));
}

int roadSegOpSet(tRoad* road, int id, int, const void* param)
{
    if (param == nullptr)
        return -14;
    // A shallow copy: corrected numbers stay here, while strings and points are still those of the
    // caller.
    tRoadSegmentParam p = *static_cast<const tRoadSegmentParam*>(param);
    return RoadSetSegment(road, id, &p);
}

int roadSegOpDelete(tRoad* road, int id)
{
    return RoadDeleteSegment(road, id);
}

// Tells the updater what has to follow the segment: its virtual phase comes before the main phase
// of its parent. A parent without a main phase, reported as MAX_PHASES or above, adds nothing.
void roadSegOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                         void* ctx)
{
    if (phase != PHASE_VIRTUAL || x->Parent == nullptr)
        return;
    const int main = roadUpdObjPhase(x->Parent->Type, x->Parent, nullptr);
    if (main < MAX_PHASES)
        visit(ctx, x->Parent->Id, main);
    (void)road;
}

// The points of a point list come before their segment. With OwnerId -1 they have no registry
// objects, so there is nothing to visit.
void roadSegOpPredecessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit, void* ctx)
{
    const auto* seg = static_cast<const tRoadSegment*>(x->Record);
    if (phase != PHASE_VIRTUAL || seg == nullptr || seg->Points.OwnerId == -1)
        return;
    for (int i = 0; i < seg->Points.Count; ++i) {
        const auto* n = static_cast<const tRoadNodeHead*>(roadNodeListGet(&seg->Points, i));
        if (n != nullptr && n->Id != -1)
            visit(ctx, n->Id, PHASE_VIRTUAL);
    }
}

int roadSegOpGeom(const tRoad* road, const tRoadObj* x, tRoadRefGeom* g)
{
    const auto* seg = static_cast<const tRoadSegment*>(x->Record);
    const tRoadRefLine* rl = refLineOf(x);
    if (seg == nullptr || rl == nullptr)
        return -1;
    // Start, end and length are the values of the last builder update. A segment added since then
    // still shows 0.
    g->Start = seg->s0;
    g->End = seg->s0 + seg->Length;
    g->Dir = 1;
    g->Length = seg->Length;
    g->RefLineId = rl->ObjId;
    g->LinkId = rl->Link != nullptr ? rl->Link->ObjId : -1;
    // The range between the two junction entries of the link. A line without a link uses its whole
    // length, from 0 to rl->Length.
    g->J0 = rl->Link != nullptr ? rl->Link->End[0].sJuncEntry[0] : 0;
    g->J1 = rl->Link != nullptr ? rl->Link->End[1].sJuncEntry[0] : rl->Length;
    (void)road;
    return 0;
}
