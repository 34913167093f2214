/* Connected trajectory lists: chaining the track lists of barriers and markings that continue
 * one another, and carrying a marking's changes along its chain. */
#include "road/geometry/roadTrack.h"

#include "road/core/roadSensObj.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLink.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Largest distance per axis at which two end points count as the same point.
constexpr double MeetTol = 1e-5;
// Tolerance along the reference line, for deciding whether an object reaches the line's start or
// end.
constexpr double EndTol = 2.01e-7;

// Barriers and markings share the record type tRoadLineObj. Going through this check is what makes
// the casts of Record below valid; other object types give NULL.
tRoadObj* lineEntry(tRoad* road, int objId)
{
    tRoadObj* e = roadObjEntry(road, objId);
    return e != nullptr && (e->Type == OT_TrfBarrier || e->Type == OT_RoadMarking) ? e : nullptr;
}

tRoadLineObj* lineObj(tRoad* road, int objId)
{
    tRoadObj* e = lineEntry(road, objId);
    return e != nullptr ? static_cast<tRoadLineObj*>(e->Record) : nullptr;
}

tRoadTrackList* trackOf(tRoad* road, int objId)
{
    tRoadLineObj* o = lineObj(road, objId);
    return o != nullptr ? o->Track : nullptr;
}

// Compares axis by axis, height included. A missing point meets nothing, so lists without end
// points fail the test instead of crashing.
bool meet(const double* a, const double* b)
{
    return a != nullptr && b != nullptr && std::fabs(a[0] - b[0]) <= MeetTol &&
           std::fabs(a[1] - b[1]) <= MeetTol && std::fabs(a[2] - b[2]) <= MeetTol;
}

// A member with ctlDir -1 is run through backwards, so the list enters it at its endPos. The
// result points into the track's data; a list's startPos and endPos therefore depend on the member
// they were taken from and must be renewed when it leaves.
double* listStart(const tRoadTrackList* t) { return t->ctlDir == -1 ? t->endPos : t->startPos; }
double* listEnd(const tRoadTrackList* t) { return t->ctlDir == -1 ? t->startPos : t->endPos; }

// The state of a track outside any list: ctlId -1 and no direction. The neighbours are not
// touched, so the caller has to unlink them.
void reset(tRoadTrackList* t)
{
    t->ctlId = -1;
    t->ctlDir = 0;
    t->ctlOffset = 0;
    t->prev = t->next = nullptr;
}

// The type as seen against the direction of travel: 7 and 8 change places, as do 9 and 10, the
// others stay. Applying it twice gives the type back.
int mirrorType(int t) { return t == 7 ? 8 : t == 8 ? 7 : t == 9 ? 10 : t == 10 ? 9 : t; }

// Numbers are compared exactly. Pattern lengths count for types 2, 5, 7 and 8. For 7 to 10 the
// direction matters: a 7 continues in a 7 when both run the same way, but in an 8 when they run
// against each other. Types outside 1 to 10 match nothing.
bool markingsMatch(const tRoadMarkingParam& a, const tRoadMarkingParam& b, bool sameDir)
{
    if (a.width != b.width || a.dim2 != b.dim2 || a.opt3 != b.opt3 || a.lineType > 10)
        return false;
    const bool dash = a.patternLength1 == b.patternLength1 && a.patternLength2 == b.patternLength2;
    switch (a.lineType) {
    case 1: case 3: case 4: case 6: return b.lineType == a.lineType;
    case 2: case 5: return b.lineType == a.lineType && dash;
    case 7: case 8: return dash && b.lineType == (sameDir ? a.lineType : mirrorType(a.lineType));
    case 9: case 10: return b.lineType == (sameDir ? a.lineType : mirrorType(a.lineType));
    default: return false;
    }
}

bool barriersMatch(const tRoadTrfBarrierParam& a, const tRoadTrfBarrierParam& b)
{
    return a.width == b.width && a.height == b.height && a.kind == b.kind &&
           a.postKind == b.postKind && a.spacing == b.spacing;
}

/* Same type and matching parameters of the objects of two tracks. */
bool objsMatch(tRoad* road, int aId, int bId, bool sameDir)
{
    const tRoadObj* a = lineEntry(road, aId);
    const tRoadObj* b = lineEntry(road, bId);
    if (a == nullptr || b == nullptr || a->Type != b->Type)
        return false;
    const auto* oa = static_cast<const tRoadLineObj*>(a->Record);
    const auto* ob = static_cast<const tRoadLineObj*>(b->Record);
    return a->Type == OT_TrfBarrier ? barriersMatch(oa->B, ob->B)
                                    : markingsMatch(oa->M, ob->M, sameDir);
}

int latRefOf(const tRoadObj* e)
{
    const auto* o = static_cast<const tRoadLineObj*>(e->Record);
    return e->Type == OT_TrfBarrier ? o->B.tRef : o->M.tRef;
}

// Objects whose parent is not a reference line have none, and the searches then find nothing for
// them.
tRoadRefLine* refLineOf(const tRoadObj* e)
{
    const tRoadObj* p = e != nullptr ? e->Parent : nullptr;
    return p != nullptr && p->Type == OT_RefLine ? static_cast<tRoadRefLine*>(p->Record) : nullptr;
}

const tRoadObjList* objListOf(const tRoadRefLine* rl, int type)
{
    if (rl == nullptr || rl->ObjLists == nullptr)
        return nullptr;
    return &rl->ObjLists->Lists[type == OT_TrfBarrier ? OLK_TrfBarrier : OLK_RoadMarking];
}

tRoadJunction* junctionOfRefLine(tRoad* road, const tRoadRefLine* rl)
{
    const tRoadObj* e = roadObjEntry(road, rl->ObjId);
    const tRoadObj* p = e != nullptr ? e->Parent : nullptr;
    return p != nullptr && p->Type == OT_Junction ? static_cast<tRoadJunction*>(p->Record)
                                                  : nullptr;
}

// The end's Junc is an index into the junction slots; a negative one means no junction there.
tRoadJunction* junctionAt(tRoad* road, const tRoadLink* link, int end)
{
    const int j = link->End[end].Junc;
    if (j < 0 || j >= road->Junctions.nSlots || road->Junctions.Slots == nullptr)
        return nullptr;
    return road->Junctions.Slots[j];
}

/* Members of a list from the first on, at most the road's object count (rings end). */
template <class Fn>
void forMembers(tRoad* road, tRoadCtl* ctl, Fn fn)
{
    int guard = road->nObjs + 1;
    for (tRoadTrackList* m = ctl->first; m != nullptr && guard-- > 0;) {
        // The successor is read before fn runs, so fn may change the member's links. Stopping at
        // last lets a closed ring be visited once instead of until the guard runs out.
        tRoadTrackList* next = m == ctl->last ? nullptr : m->next;
        fn(m);
        m = next;
    }
}

// A member's offset is the summed length before it: lengths 10, 5 and 7 give offsets 0, 10 and 15
// and a list length of 22.
void recomputeOffsets(tRoad* road, tRoadCtl* ctl)
{
    double len = 0;
    forMembers(road, ctl, [&](tRoadTrackList* m) {
        m->ctlOffset = len;
        len += m->length;
    });
    ctl->length = len;
}

// Cuts the links between last and first, so that walks by next or prev end at NULL. Code that
// relinks or reverses members calls it first.
void openRing(tRoadCtl* ctl)
{
    if (ctl->first != nullptr)
        ctl->first->prev = nullptr;
    if (ctl->last != nullptr)
        ctl->last->next = nullptr;
    ctl->closed = 0;
}

/* A new empty list in the slot table and the registry; NULL without memory or id. */
tRoadCtl* ctlNew(tRoad* road)
{
    auto* ctl = static_cast<tRoadCtl*>(roadCalloc(1, sizeof(tRoadCtl)));
    if (ctl == nullptr)
        return nullptr;
    tRoadTable<tRoadCtl>& t = road->Ctls;
    int slot = -1;
    for (int i = 0; i < t.nSlots && slot < 0; ++i)
        if (t.Slots[i] == nullptr)
            slot = i;
    if (slot < 0) {
        // The table starts with 4 slots and doubles; the first new slot is the old count, so with
        // 4 full slots the list goes to index 4 of 8.
        const int cap = t.nSlots == 0 ? 4 : 2 * t.nSlots;
        void* p = roadReallocZero(t.Slots, t.nSlots, cap, static_cast<int>(sizeof(tRoadCtl*)));
        if (p == nullptr) {
            free(ctl);
            return nullptr;
        }
        t.Slots = static_cast<tRoadCtl**>(p);
        slot = t.nSlots;
        t.nSlots = cap;
    }
    const int id = roadObjAdd(road, -1, OT_ConTrajList, ctl, -1);
    if (id < 0) {
        free(ctl);
        return nullptr;
    }
    ctl->objId = id;
    ctl->slot = slot;
    // The slot is filled after the registry has accepted the list, so the failure paths above can
    // free it without leaving a pointer in the table.
    t.Slots[slot] = ctl;
    ++t.n;
    roadUpdMarkObj(road, id);
    return ctl;
}

// Frees the list itself, not its members, and does not reset them. Callers have to move or reset
// the members first, or they keep the id of a list that is gone.
void ctlRemove(tRoad* road, tRoadCtl* ctl)
{
    roadObjDel(road, ctl->objId);
    tRoadTable<tRoadCtl>& t = road->Ctls;
    if (ctl->slot >= 0 && ctl->slot < t.nSlots && t.Slots[ctl->slot] == ctl) {
        t.Slots[ctl->slot] = nullptr;
        --t.n;
    }
    free(ctl);
}

// Needs a list that already has a last member. The offset is the length before the member is
// added, so the length has to grow last.
void append(tRoadCtl* ctl, tRoadTrackList* o, int dir)
{
    o->ctlDir = dir;
    o->ctlOffset = ctl->length;
    o->ctlId = ctl->objId;
    o->prev = ctl->last;
    o->next = nullptr;
    ctl->last->next = o;
    ctl->last = o;
    ctl->endPos = listEnd(o);
    ctl->length += o->length;
}

// Turns the running direction of the list round without moving any object: order, links and each
// ctlDir are flipped and the offsets counted anew. Lengths 10 and 5 with offsets 0 and 10 become 5
// and 10 with offsets 0 and 5. The list is left open, so callers check again for a ring.
void reverse(tRoad* road, tRoadCtl* ctl)
{
    openRing(ctl);
    double off = 0;
    int guard = road->nObjs + 1;
    for (tRoadTrackList* m = ctl->last; m != nullptr && guard-- > 0;) {
        // Kept before the swap, after which prev holds the old successor.
        tRoadTrackList* before = m->prev;
        m->ctlDir = -m->ctlDir;
        std::swap(m->prev, m->next);
        m->ctlOffset = off;
        off += m->length;
        m = before;
    }
    std::swap(ctl->first, ctl->last);
    ctl->startPos = listStart(ctl->first);
    ctl->endPos = listEnd(ctl->last);
}

int memberCount(tRoad* road, tRoadCtl* ctl)
{
    int n = 0;
    forMembers(road, ctl, [&](tRoadTrackList*) { ++n; });
    return n;
}

/* Continuation search at one end of a track: the object id or -1, with the code. */
int findContinuation(tRoad* road, int objId, int dir, double d, const double* P, int* code)
{
    // Chooses where to look. An end at the limit of its reference line continues across a
    // junction; an end in the middle of the line can only be continued by an object on the same
    // line.
    tRoadObj* e = lineEntry(road, objId);
    tRoadRefLine* rl = refLineOf(e);
    if (rl == nullptr)
        return -1;
    // A reference line without a link may belong to a junction; its objects go on into the links
    // at the arms.
    if (rl->Link == nullptr) {
        if ((dir == 1 && std::fabs(d - rl->Length) <= EndTol) || (dir == -1 && std::fabs(d) <= EndTol)) {
            tRoadJunction* j = junctionOfRefLine(road, rl);
            return j != nullptr ? roadCtlFindAtJunctionPaths(road, j, objId, dir, P, code) : -1;
        }
        return roadCtlFindOnRefLine(road, objId, dir, P, code);
    }
    const int end = dir == 1 ? 1 : 0;
    const double sEnd = dir == 1 ? rl->Length : 0.0;
    if (std::fabs(d - sEnd) <= EndTol) {
        // A link end without a junction has no continuation.
        tRoadJunction* j = junctionAt(road, rl->Link, end);
        return j != nullptr ? roadCtlFindAtJunction(road, j, objId, dir, P, code) : -1;
    }
    return roadCtlFindOnRefLine(road, objId, dir, P, code);
}

/* From the other track's view: the ends of T and O exchanged. */
int swapCode(int c) { return ((c & 1) << 1) | ((c >> 1) & 1); }

} // namespace

tRoadCtl* roadCtlOf(tRoad* road, int ctlId)
{
    tRoadObj* e = road != nullptr ? roadObjEntry(road, ctlId) : nullptr;
    return e != nullptr && e->Type == OT_ConTrajList ? static_cast<tRoadCtl*>(e->Record) : nullptr;
}

// Looks for an object on the same reference line whose opposite end lies at P, which means it runs
// the same way. One with the same lateral reference is preferred; otherwise the first match
// counts.
int roadCtlFindOnRefLine(tRoad* road, int objId, int dir, const double P[3], int* code)
{
    tRoadObj* e = lineEntry(road, objId);
    const tRoadObjList* list = objListOf(refLineOf(e), e != nullptr ? e->Type : 0);
    if (list == nullptr)
        return -1;
    // The code tells which ends touch: bit 1 is set for the end of the searching object, bit 0 for
    // the end of the found one. So 2 is end to start, 1 start to end, 0 start to start, 3 end to
    // end, and 99 stands for no match.
    const int want = dir == 1 ? 2 : 1;
    int first = -1, byRef = -1;
    for (int i = 0; i < list->Count; ++i) {
        const tRoadObjPlace* pl = list->Items[i];
        if (pl == nullptr || pl->ObjId == objId)
            continue;
        const auto* o = lineObj(road, pl->ObjId);
        if (o == nullptr || !meet(dir == 1 ? o->EndXYZ[0] : o->EndXYZ[1], P) ||
            !objsMatch(road, objId, pl->ObjId, true))
            continue;
        if (first < 0)
            first = pl->ObjId;
        if (latRefOf(roadObjEntry(road, pl->ObjId)) == latRefOf(e))
            byRef = pl->ObjId;
    }
    const int found = byRef >= 0 ? byRef : first;
    if (code != nullptr)
        *code = found >= 0 ? want : 99;
    return found;
}

int roadCtlFindAtJunction(tRoad* road, const tRoadJunction* j, int objId, int dir,
                          const double P[3], int* code)
{
    if (code != nullptr)
        *code = 99;
    if (j == nullptr)
        return -1;
    // For these two kinds the search goes straight to the links at the arms; for the others it
    // goes through the objects on the junction's own reference lines.
    if (j->Kind == JK_Straight || j->Kind == JK_Fork)
        return roadCtlFindAtJunctionPaths(road, j, objId, dir, P, code);
    tRoadObj* e = lineEntry(road, objId);
    if (e == nullptr || j->RefLines == nullptr)
        return -1;
    for (int k = 0; k < j->nRefLineSlots; ++k) {
        const tRoadObjList* list = objListOf(j->RefLines[k], e->Type);
        for (int i = 0; list != nullptr && i < list->Count; ++i) {
            const tRoadObjPlace* pl = list->Items[i];
            if (pl == nullptr || pl->ObjId == objId)
                continue;
            const auto* o = lineObj(road, pl->ObjId);
            if (o == nullptr)
                continue;
            int c = -1;
            // Either end of the candidate may touch, the start being tried first, so the found
            // object can also run against the searching one.
            if (meet(o->EndXYZ[0], P))
                c = dir == 1 ? 2 : 0;
            else if (meet(o->EndXYZ[1], P))
                c = dir == 1 ? 3 : 1;
            // Codes 1 and 2 join unlike ends, so both run the same way; with 0 and 3 they run
            // against each other and the types must mirror.
            if (c < 0 || !objsMatch(road, objId, pl->ObjId, c == 1 || c == 2))
                continue;
            if (code != nullptr)
                *code = c;
            return pl->ObjId;
        }
    }
    return -1;
}

int roadCtlFindAtJunctionPaths(tRoad* road, const tRoadJunction* j, int objId, int dir,
                               const double P[3], int* code)
{
    if (code != nullptr)
        *code = 99;
    tRoadObj* e = lineEntry(road, objId);
    if (j == nullptr || e == nullptr)
        return -1;
    const tRoadRefLine* own = refLineOf(e);
    const tRoadLink* ownLink = own != nullptr ? own->Link : nullptr;
    const int ownEnd = dir == 1 ? 1 : 0;
    int found = -1;
    int guard = j->nArmSlots + 1;
    const tRoadJunctionArm* arm = j->FirstArm;
    // The arms form a ring: the walk stops when the next one is the first again, and the guard
    // bounds it if the ring is broken.
    for (; arm != nullptr && found < 0 && guard-- > 0; arm = arm->Next == j->FirstArm ? nullptr : arm->Next) {
        if (arm->LinkId < 0 || arm->LinkId >= road->Links.nSlots)
            continue;
        // Leaves out the arm the object itself arrives by. If its link returns to the junction by
        // another arm, that other end is still searched.
        if (ownLink != nullptr && arm->LinkId == ownLink->LinkId &&
            ownLink->End[ownEnd].Arm == arm->ArmIdx && ownLink->End[ownEnd].Junc == j->JuncId)
            continue;
        const tRoadLink* link = road->Links.Slots[arm->LinkId];
        if (link == nullptr)
            continue;
        // Tells which end of the link lies at this arm, and with it which end of its objects can
        // touch P.
        const bool atStart = link->End[0].Junc == j->JuncId && link->End[0].Arm == arm->ArmIdx;
        const tRoadObjList* list = objListOf(&link->RefLine, e->Type);
        const double sThere = atStart ? 0.0 : link->RefLine.Length;
        for (int i = 0; list != nullptr && i < list->Count; ++i) {
            const tRoadObjPlace* pl = list->Items[i];
            if (pl == nullptr || pl->ObjId == objId)
                continue;
            const auto* o = lineObj(road, pl->ObjId);
            // The object has to reach the link's end along the line as well as meet P in space.
            if (o == nullptr ||
                std::fabs((atStart ? pl->sRange[0] : pl->sRange[1]) - sThere) > EndTol ||
                !meet(atStart ? o->EndXYZ[0] : o->EndXYZ[1], P))
                continue;
            const int c = (dir == 1 ? 2 : 0) | (atStart ? 0 : 1);
            if (!objsMatch(road, objId, pl->ObjId, c == 1 || c == 2))
                continue;
            if (code != nullptr)
                *code = c;
            found = pl->ObjId;
            break;
        }
    }
    return found;
}

// Links last and first into a ring if they meet and match, and opens the list otherwise, so it can
// be repeated after any change. It relies on current startPos and endPos.
int roadCtlCheckClosed(tRoad* road, tRoadCtl* ctl)
{
    tRoadTrackList* f = ctl->first;
    tRoadTrackList* l = ctl->last;
    // A single member is not closed on itself.
    if (f != nullptr && l != nullptr && f != l && meet(ctl->endPos, ctl->startPos) &&
        objsMatch(road, f->objId, l->objId, f->ctlDir == l->ctlDir)) {
        f->prev = l;
        l->next = f;
        ctl->closed = 1;
        return 1;
    }
    openRing(ctl);
    return 0;
}

// Appends B's members to A, which keeps its id; B is freed, so callers must drop pointers to it.
// The lists are first turned so that A's end meets B's start.
int roadCtlMerge(tRoad* road, int aId, int bId)
{
    tRoadCtl* A = roadCtlOf(road, aId);
    tRoadCtl* B = roadCtlOf(road, bId);
    if (A == nullptr || B == nullptr || A == B || A->first == nullptr || B->first == nullptr)
        return -1;
    openRing(A);
    openRing(B);
    // Already in the right order, nothing to turn.
    if (meet(A->endPos, B->startPos)) {
    } else if (meet(A->endPos, B->endPos)) {
        reverse(road, B);
    } else if (meet(A->startPos, B->startPos)) {
        reverse(road, A);
    } else {
        return -1;
    }
    tRoadTrackList* bFirst = B->first;
    tRoadTrackList* bLast = B->last;
    double len = A->length;
    // Offsets go on from A's length: with A 30 long, members of 10 and 5 get 30 and 40, and the
    // list becomes 45. This walk runs before relinking, while B still has its own limits.
    forMembers(road, B, [&](tRoadTrackList* m) {
        m->ctlId = A->objId;
        m->ctlOffset = len;
        len += m->length;
    });
    A->last->next = bFirst;
    bFirst->prev = A->last;
    A->last = bLast;
    // The point belongs to the last member, not to B, and so outlives B.
    A->endPos = B->endPos;
    A->length = len;
    roadCtlCheckClosed(road, A);
    ctlRemove(road, B);
    return 0;
}

// Makes a list of its own from a chain already cut off from its old one. A NULL last stands for a
// single member. A longer chain is checked at once, so it may be shortened, split further or
// dissolved, and the result can be -1 even though memory was there.
int roadCtlSplit(tRoad* road, tRoadTrackList* first, tRoadTrackList* last)
{
    tRoadCtl* ctl = ctlNew(road);
    if (ctl == nullptr) {
        /* No list: the members must not keep pointing into the one they left. */
        int guard = road->nObjs + 1;
        for (tRoadTrackList* m = first; m != nullptr && guard-- > 0;) {
            tRoadTrackList* next = m == last ? nullptr : m->next;
            reset(m);
            m = next;
        }
        return -1;
    }
    first->ctlOffset = 0;
    first->prev = nullptr;
    ctl->first = first;
    ctl->length = first->length;
    if (last == nullptr) {
        first->ctlDir = 1;
        first->ctlId = ctl->objId;
        ctl->last = first;
        ctl->startPos = first->startPos;
        ctl->endPos = first->endPos;
        return ctl->objId;
    }
    ctl->last = last;
    last->next = nullptr;
    // The members still carry the old list's id; they need the new one before the check can reset
    // or split them.
    forMembers(road, ctl, [&](tRoadTrackList* m) { m->ctlId = ctl->objId; });
    return roadCtlCheck(road, ctl);
}

// Tests each pair of neighbours again and keeps the first run of at least two that still fit.
// Single members before it are released, and what follows it gets its own list. With A, B, C, D
// where only B and C still fit, A and D are reset and the list becomes B, C. On -1 the list has
// been freed and must not be used again.
int roadCtlCheck(tRoad* road, tRoadCtl* ctl)
{
    if (ctl->first == nullptr) {
        ctlRemove(road, ctl);
        return -1;
    }
    // The walk below ends at NULL, which a ring does not have.
    openRing(ctl);
    tRoadTrackList* p = ctl->first;
    p->ctlOffset = 0;
    double len = p->length;
    int guard = road->nObjs + 1;
    for (tRoadTrackList* c = p->next; c != nullptr && guard-- > 0;) {
        const bool connected = c->kind == p->kind && meet(listEnd(p), listStart(c)) &&
                               objsMatch(road, p->objId, c->objId, p->ctlDir == c->ctlDir);
        if (connected) {
            c->ctlOffset = len;
            len += c->length;
            p = c;
            c = c->next;
            continue;
        }
        // A run of two or more ends here. The rest is handed to roadCtlSplit, which checks it in
        // turn, so several breaks are handled one after another.
        if (p != ctl->first) {
            tRoadTrackList* oldLast = ctl->last;
            ctl->last = p;
            p->next = nullptr;
            c->prev = nullptr;
            // A lone last member is no list and is simply released.
            if (c->next != nullptr)
                roadCtlSplit(road, c, oldLast);
            else
                reset(c);
            break;
        }
        // Neither of the last two fits: c is released here and p, now alone, is dissolved with the
        // list below.
        if (c->next == nullptr) {
            ctl->last = p;
            p->next = nullptr;
            reset(c);
            break;
        }
        // The first member stands alone, so the list starts anew at c. Length and offset start
        // again from there.
        reset(p);
        c->prev = nullptr;
        ctl->first = c;
        c->ctlOffset = 0;
        len = c->length;
        p = c;
        c = c->next;
    }
    ctl->length = len;
    // The ends may belong to other members than before, so both points are taken again before
    // looking for a ring.
    if (ctl->first != ctl->last) {
        ctl->startPos = listStart(ctl->first);
        ctl->endPos = listEnd(ctl->last);
        roadCtlCheckClosed(road, ctl);
        roadUpdMarkDependants(road, roadObjEntry(road, ctl->objId));
        return ctl->objId;
    }
    // A list needs two members; with one left it is dissolved.
    reset(ctl->first);
    ctlRemove(road, ctl);
    return -1;
}

// Joins O to T, code telling which ends touch as seen from T. Four cases: T listed, with O free or
// listed, O listed alone, or neither. The result is the object from which the chain can be
// followed further, or -1 when there is nothing more to follow.
int roadCtlLink(tRoad* road, int tId, int oId, int code)
{
    tRoadTrackList* T = trackOf(road, tId);
    tRoadTrackList* O = trackOf(road, oId);
    if (T == nullptr || O == nullptr || T == O)
        return -1;
    if (T->ctlId >= 0) {
        tRoadCtl* L = roadCtlOf(road, T->ctlId);
        if (L == nullptr)
            return -1;
        // The chain has come back to its own beginning: it becomes a ring. The -1 ends the search
        // and does not mean that nothing was linked.
        if (O == L->first) {
            L->first->prev = L->last;
            L->last->next = L->first;
            L->closed = 1;
            return -1;
        }
        if (O->ctlId >= 0) {
            if (roadCtlMerge(road, L->objId, O->ctlId) != 0)
                return -1;
            return L->last->objId;
        }
        int r = 0;
        // T must touch with the end at which its list leaves it: its end when run forwards, its
        // start when run backwards. O then runs forwards if its start touches and backwards if its
        // end does. Code 3 with ctlDir 1 is end to end and gives -1.
        if ((code == 2 && T->ctlDir == 1) || (code == 0 && T->ctlDir == -1))
            r = 1;
        else if ((code == 3 && T->ctlDir == 1) || (code == 1 && T->ctlDir == -1))
            r = -1;
        // Appending works behind the last member alone.
        if (r == 0 || T != L->last)
            return -1;
        append(L, O, r);
        return oId;
    }
    if (O->ctlId >= 0) {
        tRoadCtl* M = roadCtlOf(road, O->ctlId);
        if (M == nullptr || O != M->first)
            return -1;
        // T goes in front of O, so the touching point of O must be where the list enters it. T's
        // end touches, hence T runs forwards and the list now begins at T's start.
        if ((code == 2 && O->ctlDir == 1) || (code == 3 && O->ctlDir == -1)) {
            T->ctlDir = 1;
            M->startPos = T->startPos;
        } else if ((code == 0 && O->ctlDir == 1) || (code == 1 && O->ctlDir == -1)) {
            // Here T's start touches O, so T runs backwards and the list begins at T's endPos.
            T->ctlDir = -1;
            M->startPos = T->endPos;
        } else {
            return -1;
        }
        if (M->closed)
            openRing(M);
        T->prev = nullptr;
        T->next = O;
        O->prev = T;
        M->first = T;
        T->ctlId = M->objId;
        // A member in front shifts all offsets by its length.
        recomputeOffsets(road, M);
        return M->last->objId;
    }
    // A new list takes T forwards as first member, which needs T's end to be the touching one.
    if (code != 2 && code != 3)
        return -1;
    tRoadCtl* L = ctlNew(road);
    if (L == nullptr)
        return -1;
    L->length = T->length;
    T->ctlDir = 1;
    T->ctlOffset = 0;
    T->prev = T->next = nullptr;
    T->ctlId = L->objId;
    // T has to be in place as the only member, with its length and end, before append can add O
    // behind it.
    L->first = L->last = T;
    L->startPos = T->startPos;
    L->endPos = T->endPos;
    append(L, O, code == 2 ? 1 : -1);
    return oId;
}

// Follows a chain from the end of objId, linking one object at a time until nothing fits or the
// next one already has a predecessor. Returns the id of the list joined first, -1 if none. The
// guard limits the steps to the road's object count plus one.
int roadCtlExtend(tRoad* road, int objId)
{
    int result = -1;
    int a = objId;
    for (int guard = road->nObjs + 1; guard > 0; --guard) {
        tRoadObj* e = lineEntry(road, a);
        tRoadTrackList* T = e != nullptr ? static_cast<tRoadLineObj*>(e->Record)->Track : nullptr;
        // A track with a successor is no open end; that also covers the members of a ring.
        if (T == nullptr || T->next != nullptr)
            break;
        const auto* o = static_cast<const tRoadLineObj*>(e->Record);
        const double* P;
        double d;
        int dir;
        // A free track is extended forwards from its end.
        if (T->ctlId < 0) {
            P = T->endPos;
            d = o->H.Place.sRange[1];
            dir = 1;
        } else {
            tRoadCtl* L = roadCtlOf(road, T->ctlId);
            if (L == nullptr || L->last != T)
                break;
            P = L->endPos;
            // This compares pointers, not coordinates: the list's end point is that of T itself,
            // so its address tells whether T is left at its end or at its start.
            d = P == T->endPos ? o->H.Place.sRange[1] : o->H.Place.sRange[0];
            dir = T->ctlDir;
        }
        int code = 99;
        const int found = findContinuation(road, a, dir, d, P, &code);
        tRoadTrackList* O = found >= 0 ? trackOf(road, found) : nullptr;
        // An object that already has a predecessor is not taken away from it.
        if (O == nullptr || O->prev != nullptr)
            break;
        const int next = roadCtlLink(road, a, found, code);
        if (result < 0)
            result = T->ctlId;
        if (next < 0)
            break;
        tRoadTrackList* N = trackOf(road, next);
        tRoadCtl* NL = N != nullptr ? roadCtlOf(road, N->ctlId) : nullptr;
        if (N == nullptr || (NL != nullptr && NL->first == N))
            break;
        a = next;
    }
    return result;
}

namespace {

int extendAll(tRoad* road, const tRoadRefLine* rl)
{
    int last = -1;
    // Markings and barriers lie in separate lists and are not joined with each other, so each kind
    // is gone through on its own.
    for (int kind : {OLK_RoadMarking, OLK_TrfBarrier}) {
        if (rl == nullptr || rl->ObjLists == nullptr)
            continue;
        const tRoadObjList& list = rl->ObjLists->Lists[kind];
        for (int i = 0; i < list.Count; ++i) {
            const tRoadObjPlace* pl = list.Items[i];
            tRoadTrackList* t = pl != nullptr ? trackOf(road, pl->ObjId) : nullptr;
            // Members with a successor are skipped; the extension would stop at them anyway.
            if (t != nullptr && t->next == nullptr) {
                const int id = roadCtlExtend(road, pl->ObjId);
                if (id >= 0)
                    last = id;
            }
        }
        if (tRoadCtl* ctl = roadCtlOf(road, last); ctl != nullptr)
            roadCtlCheckClosed(road, ctl);
    }
    return last;
}

/* Joins the objects that start at a link's start with what ends in the junction there. */
void joinAtLinkStart(tRoad* road, tRoadLink* link)
{
    // Free tracks are extended from their ends, so contacts at the start of a link need this
    // search of their own.
    tRoadJunction* j = junctionAt(road, link, 0);
    if (j == nullptr || link->RefLine.ObjLists == nullptr)
        return;
    for (int kind : {OLK_RoadMarking, OLK_TrfBarrier}) {
        const tRoadObjList& list = link->RefLine.ObjLists->Lists[kind];
        for (int i = 0; i < list.Count; ++i) {
            const tRoadObjPlace* pl = list.Items[i];
            if (pl == nullptr || std::fabs(pl->sRange[0]) > EndTol)
                continue;
            tRoadTrackList* t = trackOf(road, pl->ObjId);
            if (t == nullptr)
                continue;
            tRoadCtl* own = roadCtlOf(road, t->ctlId);
            if (own != nullptr && own->closed)
                continue;
            // Looks for a neighbour already attached at the object's start. For a member run
            // backwards this is next, not prev.
            if ((t->ctlDir == -1 ? t->next : t->prev) != nullptr)
                continue;
            int code = 99;
            const int found = roadCtlFindAtJunction(road, j, pl->ObjId, -1, t->startPos, &code);
            tRoadTrackList* f = found >= 0 ? trackOf(road, found) : nullptr;
            if (f == nullptr)
                continue;
            // The free track of the two takes the part of T in roadCtlLink. If that is the found
            // one, the code is turned round: 1, start to end, becomes 2, end to start. Two
            // different lists are merged, and two members of the same list are left alone.
            if (f->ctlId < 0)
                roadCtlLink(road, found, pl->ObjId, swapCode(code));
            else if (t->ctlId < 0)
                roadCtlLink(road, pl->ObjId, found, code);
            else if (f->ctlId != t->ctlId)
                roadCtlMerge(road, f->ctlId, t->ctlId);
        }
    }
}

} // namespace

int roadCtlBuild(tRoad* road)
{
    if (road == nullptr)
        return -1;
    /* Every list is checked, also after one was dissolved: later slots may hold lists that a
     * changed object broke as well. */
    for (int i = 0; i < road->Ctls.nSlots; ++i) {
        // Read from the table in every pass, because a check can free this list, add new ones and
        // enlarge the table.
        tRoadCtl* ctl = road->Ctls.Slots[i];
        if (ctl == nullptr)
            continue;
        const int id = roadCtlCheck(road, ctl);
        // Looked up again by id, as ctl may be freed by now. The remaining list may have a new
        // last member, from which it can grow.
        tRoadCtl* kept = id >= 0 ? roadCtlOf(road, id) : nullptr;
        if (kept != nullptr && !kept->closed && kept->last != nullptr)
            roadCtlExtend(road, kept->last->objId);
    }
    // Existing lists are repaired before new chains are sought, so that free objects can join
    // them. Links come first, then the reference lines of the junctions, then the starts at
    // junctions.
    for (int i = 0; i < road->Links.nSlots; ++i)
        if (tRoadLink* link = road->Links.Slots[i])
            extendAll(road, &link->RefLine);
    for (int i = 0; i < road->Junctions.nSlots; ++i) {
        const tRoadJunction* j = road->Junctions.Slots[i];
        for (int k = 0; j != nullptr && j->RefLines != nullptr && k < j->nRefLineSlots; ++k)
            extendAll(road, j->RefLines[k]);
    }
    for (int i = 0; i < road->Links.nSlots; ++i)
        if (tRoadLink* link = road->Links.Slots[i])
            joinAtLinkStart(road, link);
    for (int i = 0; i < road->Ctls.nSlots; ++i) {
        tRoadCtl* ctl = road->Ctls.Slots[i];
        if (ctl == nullptr || ctl->first == nullptr)
            continue;
        // A list whose first and last members both run backwards is turned, so that it follows its
        // objects. Turning opens a ring, hence the closure check after it.
        if (ctl->first->ctlDir == -1 && ctl->last->ctlDir == -1)
            reverse(road, ctl);
        roadCtlCheckClosed(road, ctl);
    }
    return 0;
}

// Builds when lists are wanted and building is not blocked. The result is 0 either way and does
// not tell whether anything was done.
int roadCtlUpdate(tRoad* road)
{
    if (road != nullptr && (road->StateFlags & ROAD_SF_CTL_WANTED) != 0 &&
        (road->StateFlags & ROAD_SF_CTL_NO_BUILD) == 0)
        roadCtlBuild(road);
    return 0;
}

// Takes a track out of its list and frees it. The list has to be mended first, since the
// neighbours and the list's end points refer to the track's data.
void roadCtlDetach(tRoad* road, tRoadTrackList** ptl)
{
    if (ptl == nullptr || *ptl == nullptr)
        return;
    tRoadTrackList* tl = *ptl;
    free(tl->extra);
    tl->extra = nullptr;
    tRoadCtl* L = tl->ctlId >= 0 ? roadCtlOf(road, tl->ctlId) : nullptr;
    if (L != nullptr) {
        openRing(L);
        if (tl == L->first && tl == L->last) {
            // The list stays registered without members; the next roadCtlCheck removes it.
            L->first = L->last = nullptr;
        } else if (tl == L->first) {
            L->first = tl->next;
            L->first->prev = nullptr;
        } else if (tl == L->last) {
            L->last = tl->prev;
            L->last->next = nullptr;
        } else {
            tRoadTrackList* before = tl->prev;
            tRoadTrackList* after = tl->next;
            tRoadTrackList* oldLast = L->last;
            // Taking out an inner member cuts the list in two: the front keeps this list, and the
            // rest gets a new one or, if it is a single track, is released.
            L->last = before;
            before->next = nullptr;
            after->prev = nullptr;
            if (after != oldLast)
                roadCtlSplit(road, after, oldLast);
            else
                reset(after);
        }
        reset(tl);
        // Counted after the cut, so this is the front part alone.
        const int n = L->first != nullptr ? memberCount(road, L) : 0;
        if (n >= 2) {
            /* The end points lay in the leaving object's record: take them again now. */
            L->startPos = listStart(L->first);
            L->endPos = listEnd(L->last);
            recomputeOffsets(road, L);
            roadUpdMarkObj(road, L->objId);
        } else if (n == 1) {
            // The last one left goes back to being a free track.
            reset(L->first);
            ctlRemove(road, L);
        } else {
            L->startPos = L->endPos = nullptr;
        }
    }
    reset(tl);
    roadTrackListFree(ptl);
}

void roadCtlFree(tRoad* road, tRoadCtl* ctl)
{
    if (road == nullptr || ctl == nullptr)
        return;
    int guard = road->nObjs + 1;
    for (tRoadTrackList* m = ctl->first; m != nullptr && guard-- > 0;) {
        // Taken before the reset clears it. In a ring the walk comes back to the first member,
        // whose next is NULL by then, and ends there.
        tRoadTrackList* next = m->next;
        reset(m);
        m = next;
    }
    ctlRemove(road, ctl);
}

/* ---------------- Change propagation ---------------- */

int RoadSetCtl(tRoad* road, int objId, int flag)
{
    if (roadObjCheck(road, "setting ctl", objId, -1) != 0)
        return -7;
    tRoadObj* e = lineEntry(road, objId);
    if (e == nullptr)
        return -1;
    if (tRoadTrackList* t = static_cast<tRoadLineObj*>(e->Record)->Track) {
        // Flag 1 sets two requests: bit 0 for a change of marking parameters and bit 1 for a
        // change of material. Flag 0 withdraws the first alone. Other values change nothing.
        if (flag == 1)
            t->ctlFlags |= 3;
        else if (flag == 0)
            t->ctlFlags &= ~1;
    }
    return 0;
}

int roadCtlPropagateBarrier(tRoad*, int, const tRoadTrfBarrierParam*)
{
    return -1;
}

// Carries the difference between p and the stored parameters to all markings of the chain, the
// object itself included. It needs the request from RoadSetCtl. 0 means the chain was changed, -1
// that it was left as it was.
int roadCtlPropagateMarking(tRoad* road, int objId, const tRoadMarkingParam* p)
{
    tRoadObj* e = lineEntry(road, objId);
    if (e == nullptr || e->Type != OT_RoadMarking || p == nullptr)
        return -1;
    auto* o = static_cast<tRoadLineObj*>(e->Record);
    tRoadTrackList* T = o->Track;
    if (T == nullptr || T->ctlId < 0 || (T->ctlFlags & 1) == 0)
        return -1;
    // The request holds for one change and is used up even if the tests below refuse it.
    T->ctlFlags &= ~1;
    const tRoadMarkingParam& m = o->M;
    // A new extent or another reference concerns this object alone; width, pattern, type and
    // lateral position are what the chain can share.
    if (p->mode != m.mode || (road->StateFlags & ROAD_SF_READING) != 0 ||
        std::fabs(p->sStart - m.sStart) > 1e-9 || std::fabs(p->sEnd - m.sEnd) > 1e-9 ||
        p->sRefStart != m.sRefStart || p->sRefEnd != m.sRefEnd || p->tRef != m.tRef ||
        p->lineType < 1 || p->lineType > 10)
        return -1;
    tRoadCtl* L = roadCtlOf(road, T->ctlId);
    if (L == nullptr)
        return -1;
    // Difference and direction are taken before the walk, which overwrites this object's own
    // parameters as well.
    const double dt = p->t - m.t;
    const int dir = T->ctlDir;
    forMembers(road, L, [&](tRoadTrackList* mem) {
        tRoadLineObj* x = lineObj(road, mem->objId);
        if (x == nullptr || lineEntry(road, mem->objId)->Type != OT_RoadMarking)
            return;
        tRoadMarkingParam& q = x->M;
        const bool same = mem->ctlDir == dir;
        q.width = p->width;
        q.dim2 = p->dim2;
        q.patternLength1 = p->patternLength1;
        q.patternLength2 = p->patternLength2;
        q.opt1 = p->opt1;
        q.opt2 = p->opt2;
        q.opt3 = p->opt3;
        // Members running the other way have the opposite lateral sense: moving from 1.5 to 2.0
        // takes a member at -1.5 to -2.0, and a type 7 is set there as 8.
        q.t += same ? dt : -dt;
        q.lineType = same ? p->lineType : mirrorType(p->lineType);
        // For these types both pattern lengths follow the width, whatever was passed in.
        if (q.lineType == 3 || q.lineType == 6 || q.lineType == 9 || q.lineType == 10)
            q.patternLength1 = q.patternLength2 = q.width;
        roadUpdMarkObj(road, mem->objId);
    });
    return 0;
}

int roadCtlPropagateMaterial(tRoad* road, int objId, const tRoadMaterialParam* param)
{
    tRoadObj* e = lineEntry(road, objId);
    if (e == nullptr || param == nullptr || (road->StateFlags & ROAD_SF_READING) != 0)
        return -1;
    tRoadTrackList* T = static_cast<tRoadLineObj*>(e->Record)->Track;
    if (T == nullptr || T->ctlId < 0 || (T->ctlFlags & 2) == 0)
        return -1;
    // Used up by one change. The test for reading comes earlier, so a call made while reading
    // leaves the request standing.
    T->ctlFlags &= ~2;
    tRoadCtl* L = roadCtlOf(road, T->ctlId);
    if (L == nullptr)
        return -1;
    const unsigned saved = road->StateFlags & ROAD_SF_EDIT;
    forMembers(road, L, [&](tRoadTrackList* mem) {
        tRoadLineObj* x = lineObj(road, mem->objId);
        if (x == nullptr)
            return;
        // The edit state is switched off for the other members while their material is set; the
        // object that was changed keeps it.
        if (mem != T)
            road->StateFlags &= ~ROAD_SF_EDIT;
        roadMaterialSet(road, param, &x->Mat[0]);
        // Puts back the edit flag alone, so other flags that may change during the call are kept.
        road->StateFlags = (road->StateFlags & ~ROAD_SF_EDIT) | saved;
    });
    return 0;
}
