/*
 * Node operations: add, get, set and delete of 1D nodes (profiles, lane widths, lateral offsets,
 * connection-path widths) and 2D nodes (points of point-list segments) by their parent's type;
 * the conversion of user path nodes into reference-line s/t; the reversal of a point list.
 *
 * The nodes themselves live in their owner's node list (roadNodeList.h); this file only finds the
 * owner and hands the node on. Threads: every function here writes the road and runs while a
 * road is built or edited (test-run start thread), never while the main thread reads it.
 */
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLink.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Tolerance for comparing lengths, positions and the unset marker; ranges are widened by it at
// both ends.
constexpr double Eps = 1e-9;

// A range test on the type numbers: every type numbered from OT_ElevProfile to OT_CamberProfile
// counts as a profile, so a new type numbered in between would count too.
bool isProfile(int t) { return t >= OT_ElevProfile && t <= OT_CamberProfile; }

/* The factor of the percent unit for a node of an owner type: on the value of a slope profile's
 * nodes and the slope of an elevation profile's nodes, when grades are in percent. */
struct PercentRule {
    // A factor of 1 leaves the number as it is, which is the case for all owner types other than
    // slope and elevation profiles.
    double OnValue = 1.0;
    double OnSlope = 1.0;
};

// The caller chooses the direction by the factor: 100 when a node is read out, 0.01 when it is
// written. A stored cross slope of 0.025 is read as 2.5, and 2.5 is written back as 0.025. The two
// factors must stay inverse, or a get followed by a set would change the node.
PercentRule percentRule(const tRoad* road, int ownerType, double factor)
{
    PercentRule r;
    if (roadGradeInPercent(road) != 1)
        return r;
    if (ownerType == OT_SlopeProfile)
        r.OnValue = factor;
    else if (ownerType == OT_ElevProfile)
        r.OnSlope = factor;
    return r;
}

// The unset marker passes through unscaled; multiplied, it would no longer compare equal to
// ROAD_NODE_UNSET and would be taken for a real value.
double scaled(double v, double f)
{
    return std::fabs(v - ROAD_NODE_UNSET) > Eps ? v * f : v;
}

// The -1 for a node without a parent matches no owner type, so percentRule then leaves both
// factors at 1.
int parentType(const tRoadObj* e) { return e->Parent != nullptr ? e->Parent->Type : -1; }

// The owner type's operation table knows where its list is; a type without a Node1DList entry has
// no 1D nodes and gives NULL.
tRoadNodeList* node1DListOf(tRoad* road, tRoadObj* owner)
{
    if (owner == nullptr)
        return nullptr;
    const tRoadObjOps* ops = roadObjOps(owner->Type);
    return ops->Node1DList != nullptr ? ops->Node1DList(road, owner) : nullptr;
}

/* The point-list segment a 2D node belongs to, NULL when its parent is none. */
tRoadSegment* pointListOf(const tRoadObj* node)
{
    const tRoadObj* p = node->Parent;
    if (p == nullptr || p->Type != OT_Segment || p->Record == nullptr)
        return nullptr;
    auto* seg = static_cast<tRoadSegment*>(p->Record);
    return seg->Kind == ST_PointList ? seg : nullptr;
}

/* The link that owns a profile (the profile's parent). */
int profileLinkId(const tRoadObj* profile)
{
    return profile->Parent != nullptr && profile->Parent->Type == OT_Link ? profile->Parent->Id
                                                                          : -1;
}

// Fills g only when the id exists and has the expected type, so the caller reads the fields that
// belong to that type.
bool geomOf(const tRoad* road, int id, int type, tRoadRefGeom* g)
{
    const tRoadObj* e = roadObjEntry(road, id);
    return e != nullptr && e->Type == type && roadObjOpGeom(road, e, g) == 0;
}

} // namespace

/* ---------------- 1D nodes ---------------- */

int RoadAddNode1D(tRoad* road, int parentId, const tRoadNode1DParam* param, int refObj,
                  int wantedId)
{
    if (param == nullptr)
        return roadMsgAdd(road, -1, ROAD_MSG_ERR, "Adding node - invalid node pointer"), -1;
    const int type = RoadGetObjectType(road, parentId);
    switch (type) {
    case OT_ElevProfile:
    case OT_SlopeProfile:
    case OT_CamberProfile:
        return RoadAddZProfileNode(road, parentId, param, refObj, wantedId);
    case OT_Lane:
        return RoadAddLaneWidth(road, parentId, param, refObj, wantedId);
    case OT_LatOffset:
        return RoadAddLateralOffsetNode(road, parentId, param, refObj, wantedId);
    case OT_ConPath:
        // A path width takes no reference object, so refObj is dropped here.
        return RoadAddPathWidth(road, parentId, param, wantedId);
    default:
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Adding node - invalid parent object type '%d'", type);
        return -1;
    }
}

int roadAddNode1DAuto(tRoad* road, int parentId, const tRoadNode1DParam* param)
{
    return RoadAddNode1D(road, parentId, param, -1, -1);
}

// The id is tested before the pointer: a wrong id gives -7 even when param is NULL, and a NULL
// param with a good id gives -1.
int RoadGetNode1D(tRoad* road, int id, tRoadNode1DParam* param)
{
    if (roadObjCheck(road, "getting node", id, OT_Node1D) != 0)
        return -7;
    if (param == nullptr)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    const auto* n = static_cast<const tRoadNode1D*>(e->Record);
    const PercentRule pr = percentRule(road, parentType(e), 100.0);
    param->s = n->sOffset;
    param->Value = scaled(n->Value, pr.OnValue);
    param->Slope = scaled(n->Slope, pr.OnSlope);
    // For the other interpolation kinds c and d are results of the last completion and not input,
    // so the caller gets them as unset.
    const bool poly = n->Interp == NI_Poly;
    param->c = poly ? n->c : ROAD_NODE_UNSET;
    param->d = poly ? n->d : ROAD_NODE_UNSET;
    param->sRefKind = n->sRefKind;
    param->Interp = n->Interp;
    return 0;
}

// Writes the given numbers into the record and marks the node; the position and the computed
// pieces follow in the update. The order of the checks and their return values are those of
// RoadGetNode1D.
int RoadSetNode1D(tRoad* road, int id, const tRoadNode1DParam* param)
{
    if (roadObjCheck(road, "setting node", id, OT_Node1D) != 0)
        return -7;
    if (param == nullptr)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    auto* n = static_cast<tRoadNode1D*>(e->Record);
    const PercentRule pr = percentRule(road, parentType(e), 0.01);
    /* The node's s stays: its owner's next update places it from the given s. */
    n->sOffset = param->s;
    // The piece coefficients a and b are set along with the value and slope. This matters for
    // NI_Poly nodes: roadNodeListComplete leaves their piece alone, so what is stored here is what
    // gets evaluated.
    n->Value = n->a = scaled(param->Value, pr.OnValue);
    n->Slope = n->b = scaled(param->Slope, pr.OnSlope);
    n->c = param->c;
    n->d = param->d;
    n->sRefKind = param->sRefKind;
    n->Interp = param->Interp;
    roadUpdMarkObj(road, id);
    // A changed profile alters the link where it meets its junctions, so those at the link's ends
    // are touched as well. Nodes of lanes and lateral offsets do not need this step.
    if (e->Parent != nullptr && isProfile(e->Parent->Type))
        roadLinkTouchEndJunctions(road, profileLinkId(e->Parent));
    return 0;
}

// Finds the list through the parent and removes the record there. Each return before the last one
// leaves the node list as it was.
int RoadDeleteNode1D(tRoad* road, int id)
{
    if (roadObjCheck(road, "setting node", id, OT_Node1D) != 0)
        return -7;
    tRoadObj* e = roadObjEntry(road, id);
    tRoadObj* parent = e->Parent;
    /* Widths of connection paths are not deleted here: their path owns them. */
    if (parent == nullptr ||
        !(isProfile(parent->Type) || parent->Type == OT_Lane || parent->Type == OT_LatOffset))
        return -1;
    // The parent is marked, not the node, because the node is gone when the update runs. Marking
    // comes first so that a failure here stops the deletion.
    if (roadUpdMarkObj(road, parent->Id) < 0)
        return -1;
    tRoadNodeList* list = node1DListOf(road, parent);
    if (list == nullptr)
        return -1;
    return roadNodeListDel(road, list, e->Record);
}

/* ---------------- 2D nodes ---------------- */

int RoadAddNode2D(tRoad* road, int parentId, const tRoadNode2DParam* param, int, int wantedId)
{
    if (param == nullptr)
        return roadMsgAdd(road, -1, ROAD_MSG_ERR, "Adding node - invalid node pointer"), -1;
    const int type = RoadGetObjectType(road, parentId);
    if (type != OT_Segment) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Adding node - invalid parent object type '%d'", type);
        return -1;
    }
    // The entry can be used without a test because the type check above has already found a
    // segment under this id.
    const auto* seg = static_cast<const tRoadSegment*>(roadObjEntry(road, parentId)->Record);
    // Segments of other kinds have no point list to add to; they are refused without a message.
    if (seg == nullptr || seg->Kind != ST_PointList)
        return -1;
    return RoadAddSegmentNode(road, parentId, param, wantedId);
}

int roadAddNode2DAuto(tRoad* road, int parentId, const tRoadNode2DParam* param)
{
    return RoadAddNode2D(road, parentId, param, -1, -1);
}

int RoadGetNode2D(tRoad* road, int id, tRoadNode2DParam* param)
{
    if (roadObjCheck(road, "getting node", id, OT_Node2D) != 0)
        return -7;
    if (param == nullptr)
        return -1;
    const auto* n = static_cast<const tRoadNode2D*>(roadObjEntry(road, id)->Record);
    param->Position = n->Position;
    param->x = n->x;
    param->y = n->y;
    return 0;
}

int RoadSetNode2D(tRoad* road, int id, const tRoadNode2DParam* param)
{
    if (roadObjCheck(road, "setting node", id, OT_Node2D) != 0)
        return -7;
    if (param == nullptr)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    // A node whose parent is no point-list segment skips the flags but still takes the new
    // coordinates below.
    if (tRoadSegment* seg = pointListOf(e)) {
        /* In edit mode alone the points are edited one by one: own s values cannot be trusted
         * to stay complete. */
        if (param->Position < -Eps || (road->StateFlags & 0x50003u) == ROAD_SF_EDIT)
            seg->Flags &= ~ROAD_SEG_OWN_S;
        // Set on every change, with or without own s values, because moving a point changes the
        // curve fitted through it.
        seg->Flags |= ROAD_SEG_REFIT;
    }
    auto* n = static_cast<tRoadNode2D*>(e->Record);
    n->Position = param->Position;
    n->x = param->x;
    n->y = param->y;
    roadUpdMarkObj(road, id);
    return 0;
}

int RoadDeleteNode2D(tRoad* road, int id)
{
    if (roadObjCheck(road, "setting node", id, OT_Node2D) != 0)
        return -7;
    const tRoadObj* e = roadObjEntry(road, id);
    tRoadSegment* seg = pointListOf(e);
    // The mark must come before the deletion, since it needs the node's id. The test order also
    // means that nothing is marked when the parent is no point list.
    if (seg == nullptr || roadUpdMarkObj(road, id) < 0)
        return -1;
    return roadNodeListDel(road, &seg->Points, e->Record);
}

/* ---------------- Update ---------------- */

int roadNodeOpUpdate(tRoad*, tRoadObj*, int) { return 0; }

// Tells the update order what follows a node: once the node's virtual phase is done, its parent is
// visited in the parent's own main phase. In other phases a node has no successors.
void roadNodeSuccessors(tRoad*, const tRoadObj* x, int phase,
                        void (*visit)(void* ctx, int id, int phase), void* ctx)
{
    if (x == nullptr || x->Parent == nullptr || phase != PHASE_VIRTUAL)
        return;
    const int main = roadUpdObjPhase(x->Parent->Type, x->Parent, nullptr);
    // MAX_PHASES stands for no phase at all, so such a parent is not visited.
    if (main != MAX_PHASES)
        visit(ctx, x->Parent->Id, main);
}

/* ---------------- User path nodes ---------------- */

int roadUserPathNodeGetST(tRoad* road, const tRoadUserPathNode* node, double* s, double* t)
{
    if (road == nullptr || node == nullptr)
        return -1;
    const tRoadObj* ref = roadObjEntry(road, node->RefObj);
    if (ref == nullptr)
        return -1;
    // Kind 0 measures sOffset from the start and kind 1 back from the end; links also know kinds 2
    // and 3.
    const int kind = node->sRefKind;
    tRoadRefGeom g{};
    double ss, tt = node->t, lineLen;
    switch (ref->Type) {
    case OT_RefLine:
        if (!geomOf(road, ref->Id, OT_RefLine, &g) || (kind != 0 && kind != 1))
            return -1;
        lineLen = g.Length;
        // On a line of length 100, an offset of 30 gives s = 30 for kind 0 and s = 70 for kind 1.
        ss = kind == 0 ? node->sOffset : lineLen - node->sOffset;
        break;
    case OT_Lane: {
        if (!geomOf(road, ref->Id, OT_Lane, &g) || (kind != 0 && kind != 1))
            return -1;
        // A lane is measured within its own range, so u is local and g.Start is added at the end.
        // With a range from 50 to 80, kind 1 and offset 5, L is 30, u is 25 and s becomes 75.
        const double L = g.End - g.Start;
        const double u = kind == 0 ? node->sOffset : L - node->sOffset;
        if (u < -Eps || u > L + Eps)
            return -1;
        double width = 0, mid = 0, slope = 0;
        // The borders are taken at the local u. Only mid is used: the node's t is meant from the
        // lane's middle and is shifted by it; width and slope are by-products.
        if (roadLaneGetBordersT(road, ref, u, &width, &mid, &slope) < 0)
            return -1;
        *s = u + g.Start;
        *t = tt + mid;
        return 0;
    }
    case OT_Link:
        if (!geomOf(road, ref->Id, OT_Link, &g))
            return -1;
        lineLen = g.Length;
        switch (kind) {
        case 0: ss = node->sOffset; break;
        case 1: ss = lineLen - node->sOffset; break;
        // Kinds 2 and 3 measure inwards from J0 and J1 and not from the link's ends. With J0 = 12
        // and J1 = 190, an offset of 5 gives 17 or 185.
        case 2: ss = g.J0 + node->sOffset; break;
        case 3: ss = g.J1 - node->sOffset; break;
        default: return -1;
        }
        break;
    default:
        return -1;
    }
    // Shared by reference lines and links; lanes have made their own check above. A value within
    // the tolerance is passed on unclamped, so s can lie a hair outside the line.
    if (ss < -Eps || ss > lineLen + Eps)
        return -1;
    *s = ss;
    *t = tt;
    return 0;
}

// Rebuilds the list ordered by the converted s. Nodes that cannot be converted are dropped, and
// this still counts as success; the one failure is -4 for lack of memory.
int roadUserPathNodesToST(tRoad* road, tRoadNodeList* list)
{
    if (list == nullptr || list->Kind != NK_UserPathNode || list->Count <= 0 ||
        list->Items == nullptr)
        return 0;
    // The pointers are saved because the array that holds them is released below, while the
    // records are still needed.
    std::vector<tRoadNodeHead*> old(list->Items, list->Items + list->Count);
    const int cap = list->Capacity > 0 ? list->Capacity : 2;
    // The new array is allocated before the old one is given up, so a failure leaves the list
    // unchanged.
    tRoadNodeHead** fresh = roadNodeItemsAlloc(road, cap);
    if (fresh == nullptr)
        return -4;
    roadNodeItemsRelease(road, list->Items, list->Capacity);
    list->Items = fresh;
    list->Count = 0;
    list->Capacity = cap;
    for (tRoadNodeHead* h : old) {
        auto* node = reinterpret_cast<tRoadUserPathNode*>(h);
        const int id = node->Head.Id;
        double s = 0, t = 0;
        if (roadUserPathNodeGetST(road, node, &s, &t) == 0) {
            node->a = t;
            roadNodeListInsert(road, list, s, node, id);
        }
        /* Whatever no copy took over (a node that did not convert, or found no place) goes with
         * its object. */
        if (id != -1 && road != nullptr && list->OwnerId != -1) {
            const tRoadObj* e = roadObjEntry(road, id);
            // The object's Record tells who owns it now: if it still points to the old node, no
            // insertion took it over and the object must go. The test has to run before the record
            // itself is released.
            if (e != nullptr && e->Record == node)
                roadObjDel(road, id);
        }
        roadNodeRelease(road, list->Kind, node);
    }
    return 0;
}

/* ---------------- Point lists ---------------- */

void roadPointListReverse(tRoad* road, tRoadNodeList* list, const double start[2])
{
    if (list == nullptr || list->Kind != NK_Node2D || list->Count <= 0 || list->Items == nullptr ||
        start == nullptr)
        return;
    const int n = list->Count;
    const auto* first = reinterpret_cast<const tRoadNode2D*>(list->Items[0]);
    // The start point is appended if the first node does not lie on it, and always for a single
    // node.
    const bool extra = std::fabs(start[0] - first->x) > Eps ||
                       std::fabs(start[1] - first->y) > Eps || n == 1;
    const int cap = extra ? n + 1 : n;
    tRoadNodeHead** fresh = roadNodeItemsAlloc(road, cap);
    if (fresh == nullptr)
        return;
    std::vector<tRoadNodeHead*> old(list->Items, list->Items + n);
    roadNodeItemsRelease(road, list->Items, list->Capacity);
    list->Items = fresh;
    list->Capacity = cap;
    list->Count = 0;
    const double lastPos = reinterpret_cast<const tRoadNode2D*>(old[n - 1])->Position;
    // E is the total length the positions are mirrored on. A negative last position means there is
    // none, and E is then 0.
    const double E = lastPos < 0 ? 0.0 : lastPos;
    for (int k = 0; k < n; ++k) {
        tRoadNode2D p = *reinterpret_cast<const tRoadNode2D*>(old[n - 1 - k]);
        // Negative positions mark points without an s and stay negative, so they keep that
        // meaning.
        if (p.Position >= 0)
            p.Position = E - p.Position;
        // The index k serves as the sort key instead of the position, so the order holds even when
        // points have no positions. Passing the old id lets the node's object follow the copy.
        roadNodeListInsert(road, list, k, &p, p.Head.Id);
    }
    if (extra) {
        tRoadNode2D p{};
        p.Head.Id = -1;
        p.x = start[0];
        p.y = start[1];
        p.Position = E;
        roadNodeListInsert(road, list, n, &p, -1);
    }
    for (tRoadNodeHead* h : old) {
        // Runs after all copies are made, since they read the old records. An object still
        // pointing to its old record was not taken over and is deleted with it.
        const tRoadObj* e = road != nullptr ? roadObjEntry(road, h->Id) : nullptr;
        if (e != nullptr && e->Record == h && list->OwnerId != -1)
            roadObjDel(road, h->Id);
        roadNodeRelease(road, list->Kind, h);
    }
}
