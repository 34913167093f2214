/*
 * Segment properties of the segment-based road description: the lane widths, the elevation,
 * slope and camber profiles and the friction patches of each segment line, turned into nodes of
 * the one link with smooth transitions at the segment boundaries.
 */
#include "road/files/roadSegDef.h"

#include "road/files/roadFiles.h"
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Tolerance for comparing lengths, widths and grades that come out of sums and products. An exact
// test would miss segment boundaries that differ only by rounding.
constexpr double Eps = 1e-9;
constexpr double Unset = -999;
constexpr double NotGiven = 5.0;   /* a slope or camber node value of 5 or more: no value */

// The tolerance matters for the default slope of 500, which the plain mode divides by 100 to get
// exactly the limit of 5. A value just below 5 through rounding still counts as not given.
bool notGiven(double v) { return v >= NotGiven - Eps; }

// Finds the link through the id in the shared state on each call instead of holding a pointer. The
// result is null when that object is gone or is no link, so callers test it first.
tRoadLink* link0(tRoad* road)
{
    tRoadObj* e = roadObjEntry(road, roadSegDefState()->LinkObjId);
    return e != nullptr && e->Type == OT_Link ? static_cast<tRoadLink*>(e->Record) : nullptr;
}

// Only position, value and slope are set here; c and d go out as Unset.
tRoadNodeParam node(double s, double value, double slope)
{
    tRoadNodeParam n = {};
    n.s = s;
    n.Value = value;
    n.Slope = slope;
    n.c = n.d = Unset;
    return n;
}

/* The given nodes of a profile (kind 0..2); empty when it has none. */
std::vector<tRoadNodeParam> profileNodes(tRoad* road, int kind, int* objId)
{
    // An empty result with *objId still -1 means that no profile object exists yet, and
    // storeProfile then adds one. The nodes are copied into the vector so that the array from
    // RoadGetZProfile can be freed here.
    std::vector<tRoadNodeParam> out;
    *objId = -1;
    tRoadLink* L = link0(road);
    if (L == nullptr || L->ZProfile[kind] == nullptr || L->ZProfile[kind]->ObjId < 0)
        return out;
    *objId = L->ZProfile[kind]->ObjId;
    tRoadZProfileParam p = {};
    const int n = RoadGetZProfile(road, *objId, &p);
    if (n > 0 && p.Nodes != nullptr)
        out.assign(p.Nodes, p.Nodes + p.nNodes);
    free(p.Nodes);
    return out;
}

/* Sets the nodes on the profile, or adds the profile with them; then the builder update. */
int storeProfile(tRoad* road, int kind, int objId, std::vector<tRoadNodeParam>& nodes)
{
    // p.Nodes only borrows the vector's memory, so it must not be freed here, unlike the node
    // array read into old below.
    tRoadZProfileParam p = {};
    p.nNodes = static_cast<int32_t>(nodes.size());
    p.Nodes = nodes.data();
    p.HeightMode = 0;
    int rc = 0;
    if (objId >= 0 && !nodes.empty() && nodes.size() > 0) {
        // The set call takes a complete parameter block. Height mode and smoothing are therefore
        // read from the existing profile first, otherwise adding a segment would reset them.
        tRoadZProfileParam old = {};
        RoadGetZProfile(road, objId, &old);
        p.HeightMode = old.HeightMode;
        p.Smoothing = old.Smoothing;
        free(old.Nodes);
        rc = RoadSetZProfile(road, objId, &p);
    } else {
        // The object type is computed from the kind, so the elevation, slope and camber types must
        // stay consecutive and in the order of the kinds. roadSegDefZStep relies on the same order
        // when it subtracts OT_ElevProfile.
        rc = RoadAddZProfile(road, roadSegDefState()->LinkObjId, OT_ElevProfile + kind, &p);
    }
    if (rc < 0)
        return -1;
    return roadSegDefUpdate(road);
}

// Adds one width node and runs the builder update at once, so a failed update shows up at the node
// that caused it. Callers pass sRef 0 for a position counted from the start and 1 for the node at
// the end. A lane id below 0 is reported as failure.
int addWidthNode(tRoad* road, int laneId, double s, double w, int sRef)
{
    tRoadNode1DParam n = {};
    n.s = s;
    n.Value = w;
    n.sRefKind = sRef;
    if (laneId < 0 || roadAddNode1DAuto(road, laneId, &n) < 0)
        return -1;
    return roadSegDefUpdate(road);
}

/* Elevation step of a plain-mode segment of grade o. */
int elevation(tRoad* road, double o, double g, double h, bool first, double l)
{
    // Extends the height profile by one segment. Its last node always lies at the end of the
    // previous segment, so the new end height is that node's height plus length times grade. Where
    // the grade changes, the kink is replaced by one node before and one after the boundary.
    int objId = -1;
    std::vector<tRoadNodeParam> nodes = profileNodes(road, ROAD_ZP_ELEV, &objId);
    // A road that has been flat so far needs no profile. Once one exists, a flat segment must
    // still extend it.
    if (nodes.empty() && std::fabs(o) < Eps)
        return 0;
    // Upper limit of the half transition length: a quarter of the shorter neighbour, so that the
    // transitions at both ends of a segment cannot meet. The first segment has no neighbour and
    // uses its own length.
    const double c = 0.25 * (first ? g : std::min(g, h));
    if (!nodes.empty()) {
        const size_t n = nodes.size();
        const tRoadNodeParam last = nodes[n - 1];
        const double E = last.s, D = last.Value, u = last.Slope;
        const double dif = std::fabs(o - u);
        // Small grade changes get a short transition. With lengths 100 and 80 and a change from
        // 0.02 to 0.05, c is 20 but 200 * 0.03 is 6, so w is 6.
        const double w = dif > Eps ? std::min(c, 200 * dif) : c;
        if (dif < Eps) {
            // The grade goes on unchanged, so the old end node stays and one new end node is
            // enough.
            nodes.push_back(node(l, D + g * o, o));
        } else if (n >= 2 && std::fabs(nodes[n - 2].s - (E - w)) < Eps) {
            // A node already stands at E - w and serves as the start of the transition, so the
            // last node moves to its far side.
            nodes[n - 1] = node(E + w, D + w * o, o);
            nodes.push_back(node(l, D + g * o, o));
        } else {
            // Both heights are measured from the boundary point, each along its own grade. With E
            // = 100, D = 2, grades 0.02 and 0.05 and w = 6, the nodes are 1.88 at 94 and 2.3 at
            // 106; a segment of length 80 then ends at 180 with height 6. D must be read before
            // this line overwrites the node.
            nodes[n - 1] = node(E - w, D - w * u, u);
            nodes.push_back(node(E + w, D + w * o, o));
            nodes.push_back(node(l, D + g * o, o));
        }
    } else if (std::fabs(l - g) < Eps) {
        // The segment starts at 0, so a single straight grade from height 0 covers it.
        nodes = {node(0, 0, o), node(l, l * o, o)};
    } else {
        // Earlier segments were flat and left no nodes. They are made up for here by a level
        // stretch at height 0 up to S - t, from where the transition leads into the new grade.
        const double t = std::fabs(o) < Eps ? c : std::min(c, 200 * std::fabs(o));
        const double S = l - g;
        nodes = {node(0, 0, 0), node(S - t, 0, 0), node(S + t, t * o, o), node(l, g * o, o)};
    }
    return storeProfile(road, ROAD_ZP_ELEV, objId, nodes);
}

} // namespace

// Extends the slope or camber profile by the segment that runs from S to end. Values are held
// constant within a segment and change over e on both sides of its start. A node value of 5 or
// more marks a stretch without a value, and the next call recognises it by the last node.
int roadSegDefZStep(tRoad* road, int kind, double x, double prevLength, double length, double end)
{
    const int k = kind - OT_ElevProfile;
    int objId = -1;
    std::vector<tRoadNodeParam> nodes = profileNodes(road, k, &objId);
    const double l = end, g = length, h = prevLength, S = l - g;
    const double e = 0.25 * std::min(g, h);
    auto nd = [](double s, double v) { return node(s, v, Unset); };
    if (nodes.empty()) {
        if (std::fabs(S) < Eps) {
            // At the start of the road there is nothing to change from, so the value holds from 0
            // to the end; a value not given starts as 0.
            const double v = notGiven(x) ? 0 : x;
            nodes = {nd(0, v), nd(l, v)};
        } else if (!notGiven(x)) {
            // Earlier segments had the value 0 and left no nodes, so they are covered by the two
            // zero nodes before the ramp.
            nodes = {nd(0, 0), nd(S - e, 0), nd(S + e, x), nd(l, x)};
        } else {
            // The zero stretch closes at S, and the marker value is stored at the segment's end
            // for the next call to find.
            nodes = {nd(0, 0), nd(S, 0), nd(l, x)};
        }
    } else {
        const size_t n = nodes.size();
        tRoadNodeParam& last = nodes[n - 1];
        const double v = last.Value;
        if (notGiven(x)) {
            // The first segment without a value appends a marker node; further ones only push that
            // marker along to the new end, so a gap holds one marker however many segments it
            // spans.
            if (!notGiven(v)) {
                nodes.push_back(nd(l, x));
            } else {
                last.s = l;
                last.Value = x;
            }
        } else if (notGiven(v)) {
            // The marker stands at the end of the gap, which is this segment's start. It is turned
            // into a real node with x, so no marker value stays in the profile.
            last.Value = x;
            nodes.push_back(nd(l, x));
        } else if (n > 2 && std::fabs(nodes[n - 2].s - (last.s - e)) < Eps) {
            last.s = S + e;
            last.Value = x;
            nodes.push_back(nd(l, x));
        } else {
            // Usually the last node sits at S and is drawn back to S - e, with its partner at S +
            // e. For S = 100, lengths 100 and 60, e is 15 and the nodes lie at 85, 115 and 160. If
            // the last node is no later than the previous segment's start, it stays there and the
            // change ends at S.
            double M = S + e;
            if (last.s <= S - h + Eps)
                M = S;
            else
                last.s = S - e;
            nodes.push_back(nd(M, x));
            nodes.push_back(nd(l, x));
        }
    }
    return storeProfile(road, k, objId, nodes);
}

int roadSegDefLaneWidths(tRoad* road, double wl, double wr, double prevLength, double length,
                         double end)
{
    tRoadSegDefState* st = roadSegDefState();
    const double w[2] = {wl, wr};
    // Both sides are tested together, so a change on one side also writes nodes for the other. A
    // negative width never equals the width remembered after the first segment, so a repeated one
    // counts as a change again.
    const bool changed = std::fabs(wl - st->LastW[0]) > Eps || std::fabs(wr - st->LastW[1]) > Eps;
    if (!changed) {
        if (length == 0 && std::fabs(st->LastW[0] - st->DefNum[0]) > Eps &&
            std::fabs(st->LastW[1] - st->DefNum[1]) > Eps) {
            for (int side = 0; side < 2; ++side)
                if (addWidthNode(road, st->LaneId[side], 0, st->LastW[side], 1) != 0)
                    return -1;
        }
        return 0;
    }
    const double S = end - length;
    if (S < Eps) {
        for (int side = 0; side < 2; ++side) {
            // The first segment has no transition. A negative width adds no node but is still
            // remembered.
            st->LastW[side] = w[side];
            if (w[side] >= 0 && addWidthNode(road, st->LaneId[side], 0, w[side], 0) != 0)
                return -1;
        }
        return 0;
    }
    for (int side = 0; side < 2; ++side) {
        const int lane = st->LaneId[side];
        const double last = st->LastW[side];
        int rc = 0;
        if (w[side] < 0) {
            // A negative width pins the old width at the segment's start. LastW is left alone so
            // that it still holds the last real width, and WidthKept tells the next call that no
            // regular transition applies.
            rc = addWidthNode(road, lane, S, last, 0);
            st->WidthKept[side] = 1;
            if (rc != 0)
                return -1;
            continue;
        }
        if (st->WidthKept[side]) {
            // After a kept stretch one node at the boundary is enough, since the width runs from
            // the node pinned earlier to the new width there.
            rc = addWidthNode(road, lane, S, w[side], 0);
        } else {
            // Half transition length, at most 20 and at most half of the shorter segment. With
            // lengths 30 and 100 it is 15, so the old width ends 15 before the boundary and the
            // new one starts 15 after it.
            const double m = std::min(20.0, 0.5 * std::min(length, prevLength));
            rc = addWidthNode(road, lane, S - m, last, 0);
            if (rc == 0)
                rc = addWidthNode(road, lane, S + m, w[side], 0);
        }
        st->LastW[side] = w[side];
        if (rc == 0)
            rc = addWidthNode(road, lane, 0, w[side], 1);
        st->WidthKept[side] = 0;
        if (rc != 0)
            return -1;
    }
    return 0;
}

void roadSegDefFriction(tRoad* road, double s0, double length, const double v[6])
{
    // The six values are two patches of friction and two lateral bounds. The bounds may come in
    // either order: -1 and -3 give t = -3 and width 2. A patch without positive friction or
    // without width is skipped.
    const tRoadSegDefState* st = roadSegDefState();
    for (int k = 0; k < 2; ++k) {
        const double f = v[3 * k], ta = v[3 * k + 1], tb = v[3 * k + 2];
        if (f <= 0 || std::fabs(ta - tb) <= Eps)
            continue;
        tRoadBumpParam p = {};
        p.Friction.sStart = s0;
        p.Friction.sEnd = s0 + length;
        p.Friction.t = std::min(ta, tb);
        p.Friction.width = std::fabs(ta - tb);
        p.Friction.friction = f;
        RoadAddBump(road, st->RefLineId, OT_BumpFriction, &p);
    }
}

int roadSegDefSegProps(tRoad* road, const tRoadSegDefSeg* seg)
{
    tRoadSegDefState* st = roadSegDefState();
    // The reads below follow the order of the words on the line, and each one moves the reading
    // position, so they must not be reordered or left out.
    double w[4] = {}, grade = 0, slope = 500, camber = 0, rf = 1, mf = 1, patch[6] = {};
    for (int i = 0; i < 4; ++i)
        roadSegDefNumDef(&w[i], st->DefNum[i]);
    roadSegDefNumDef(&grade, 0);
    roadSegDefNumDef(&slope, 500);
    roadSegDefNumDef(&camber, 0);
    roadSegDefNumDef(&rf, 1);
    roadSegDefNumDef(&mf, 1);
    const double zeros[6] = {};
    roadSegDefNum6(patch, zeros);
    // Percent to ratio: a grade of 4 becomes 0.04. The default slope of 500 becomes 5, which is
    // the not-given limit.
    grade /= 100;
    slope /= 100;

    const double g = seg->Length, h = seg->PrevLength, l = seg->End;
    if (elevation(road, grade, g, h, seg->PrevObjId < 0, l) != 0)
        return -1;

    int objId = -1;
    // Without nodes a slope of 0 needs no profile, but an existing profile has to be extended to
    // this segment's end even when the value is 0.
    const bool slopeNodes = !profileNodes(road, ROAD_ZP_SLOPE, &objId).empty();
    if ((slopeNodes || std::fabs(slope) >= Eps) &&
        roadSegDefZStep(road, OT_SlopeProfile, slope, h, g, l) != 0)
        return -1;
    const bool camberNodes = !profileNodes(road, ROAD_ZP_CAMBER, &objId).empty();
    // A segment without slope has no camber either. This has to come before the camber step, so
    // that both profiles get their gap over the same segment.
    if (notGiven(slope))
        camber = NotGiven;
    if ((notGiven(slope) || camberNodes || std::fabs(camber) >= Eps) &&
        roadSegDefZStep(road, OT_CamberProfile, camber, h, g, l) != 0)
        return -1;

    if (!st->DigWidths && roadSegDefLaneWidths(road, w[0], w[1], h, g, l) != 0)
        return -1;
    roadSegDefFriction(road, seg->s0, g, patch);
    return seg->ObjId;
}

/* ---------------- NamedValue mode ---------------- */

namespace {

/* A value text with its name and number. */
struct tNV {
    std::string Text;
    std::string Name;
    double Value = 0;
};

// Splits a value text into name and number while keeping the full text, since later steps compare
// texts. The parser gets a copy because it takes a writable string. A null text gives an empty
// text and 0.
tNV nvOf(const char* text)
{
    tNV v;
    v.Text = text != nullptr ? text : "";
    if (text == nullptr)
        return v;
    char* copy = strdup(text);
    char* name = nullptr;
    if (copy != nullptr)
        roadNamedValueParse(copy, &name, &v.Value, RVK_Double, nullptr);
    if (name != nullptr)
        v.Name = name;
    free(name);
    free(copy);
    return v;
}

/* The text of a node's value (slot 3) or slope (slot 4) with the name it keeps. */
std::string nodeText(tRoad* road, int nodeId, int slot)
{
    tRoadNode1DParam p = {};
    if (RoadGetNode1D(road, nodeId, &p) != 0)
        return "";
    // The number comes from the node itself, the name from the text record that addNode attached
    // in the same slot. An unreadable node gives an empty text.
    const double v = slot == 3 ? p.Value : p.Slope;
    const tRoadObj* e = roadObjEntry(road, nodeId);
    const char* name = e != nullptr && e->ParTxt != nullptr ? e->ParTxt[slot].Text : nullptr;
    char* out = nullptr;
    roadNamedValueFormat(0, name, &v, RVK_Double, &out);
    std::string s = out != nullptr ? out : "";
    free(out);
    return s;
}

/* A node under a lane or profile that depends on a segment: s after its start (ref 0) or
 * before its end (ref 1); value and slope texts keep their names. */
int addNode(tRoad* road, int parentId, int segId, double s, const tNV& value, const tNV& slope,
            int ref)
{
    tRoadNode1DParam p = {};
    p.s = s;
    p.Value = value.Value;
    p.Slope = slope.Value;
    p.c = p.d = Unset;
    p.sRefKind = ref;
    const int id = RoadAddNode1D(road, parentId, &p, segId, -1);
    if (id < 0)
        return -1;
    tRoadObj* e = roadObjEntry(road, id);
    // Only names go into the text record, and only when there is one; plain numbers live in the
    // node alone. If the record cannot be made, the node stays without names and its id is still
    // returned.
    if (e != nullptr && e->ParTxt == nullptr && (!value.Name.empty() || !slope.Name.empty())) {
        tRoadParTxt* names = nullptr;
        if (roadParTxtNew(OT_Node1D, &names) == 0 && names != nullptr) {
            if (!value.Name.empty())
                names[3].Text = strdup(value.Name.c_str());
            if (!slope.Name.empty())
                names[4].Text = strdup(slope.Name.c_str());
            e->ParTxt = names;
            roadObjNoteOwner(road, e);
        }
    }
    return id;
}

/* Moves a node to the end of a segment (0 before it), keeping its texts. */
int moveNodeToEnd(tRoad* road, int parentId, int nodeId, int segId)
{
    // Both texts must be read before the delete, which takes the node with them. The node gets a
    // new id, so ids and node lists fetched earlier no longer match.
    const tNV v = nvOf(nodeText(road, nodeId, 3).c_str());
    const tNV sl = nvOf(nodeText(road, nodeId, 4).c_str());
    RoadDeleteNode1D(road, nodeId);
    return addNode(road, parentId, segId, 0, v, sl, 1);
}

// Changes the distance only; the node keeps its segment and reference. For a node tied to a
// segment's end, a larger s therefore moves it back towards the start.
void setNodeS(tRoad* road, int nodeId, double s)
{
    tRoadNode1DParam p = {};
    if (RoadGetNode1D(road, nodeId, &p) == 0) {
        p.s = s;
        RoadSetNode1D(road, nodeId, &p);
    }
}

// Returns a copy of the list as it is now. It does not follow later adds, moves or deletes, so
// callers fetch it again when they need the new state.
std::vector<tRoadNode1DElem> nodesOf(tRoad* road, int parentId)
{
    tRoadNode1DElemList list = {};
    std::vector<tRoadNode1DElem> out;
    if (RoadGetObjectNode1DList(road, parentId, &list) > 0 && list.Elems != nullptr)
        out.assign(list.Elems, list.Elems + list.Count);
    free(list.Elems);
    return out;
}

void laneWidthNV(tRoad* road, int laneId, const tNV& w, const char* defText,
                 const tRoadSegDefSeg* seg)
{
    if (laneId < 0)
        return;
    const tNV def = nvOf(defText);
    const tNV zero = nvOf("0");
    const double f = std::min(20.0, 0.5 * std::min(seg->Length, seg->PrevLength));
    if (seg->PrevObjId < 0) {
        // A first segment with the default text adds no nodes, and later segments read the missing
        // nodes as the default width.
        if (defText != nullptr && w.Text == defText)
            return;
        addNode(road, laneId, seg->ObjId, 0, w, zero, 0);
        addNode(road, laneId, seg->ObjId, 0, w, zero, 1);
        return;
    }
    const std::vector<tRoadNode1DElem> nodes = nodesOf(road, laneId);
    int found = -1;
    // Searches from the back for the last node tied to the previous segment. Its value tells how
    // that segment ended, and a negative one marks a kept width.
    for (int i = static_cast<int>(nodes.size()) - 1; i >= 0 && found < 0; --i)
        if (nodes[static_cast<size_t>(i)].RefObj == seg->PrevObjId)
            found = i;
    if (found >= 0) {
        const tRoadNode1DElem& n = nodes[static_cast<size_t>(found)];
        const double v = n.Val[0];
        if (v < 0) {
            std::string text = w.Text;
            if (w.Value < 0)
                text = found > 0 ? nodeText(road, nodes[static_cast<size_t>(found - 1)].Id, 3) : def.Text;
            const tNV t = nvOf(text.c_str());
            moveNodeToEnd(road, laneId, n.Id, seg->PrevObjId);   /* the found node keeps its place */
            tRoadNode1DElemList l = {};
            (void)l;
            // Read again because the move replaced the node and its id.
            const std::vector<tRoadNode1DElem> now = nodesOf(road, laneId);
            if (!now.empty()) {
                tRoadNode1DParam p = {};
                if (RoadGetNode1D(road, now.back().Id, &p) == 0) {
                    p.Value = t.Value;
                    RoadSetNode1D(road, now.back().Id, &p);
                }
            }
            addNode(road, laneId, seg->ObjId, 0, w, zero, 1);
        } else if (w.Value < 0) {
            // Only the end node carries the negative mark; the previous end node stays and holds
            // the width up to here.
            addNode(road, laneId, seg->ObjId, 0, w, zero, 1);
        } else if (std::fabs(v - w.Value) < Eps) {
            // An unchanged width just carries the end node on to this segment, so equal segments
            // do not pile up nodes.
            moveNodeToEnd(road, laneId, n.Id, seg->ObjId);
        } else {
            // The old end node moves back to f before the boundary and the new width starts f
            // after it. With lengths 30 and 100, f is 15.
            setNodeS(road, n.Id, f);
            addNode(road, laneId, seg->ObjId, f, w, zero, 0);
            addNode(road, laneId, seg->ObjId, 0, w, zero, 1);
        }
        return;
    }
    if (w.Value < 0) {
        // No node on the previous segment means the default width applied there, so the default
        // takes the place of the old width in the cases below.
        addNode(road, laneId, seg->ObjId, 0, def, zero, 0);
        addNode(road, laneId, seg->ObjId, 0, w, zero, 1);
    } else if (std::fabs(w.Value - def.Value) >= Eps) {
        addNode(road, laneId, seg->PrevObjId, f, def, zero, 1);
        addNode(road, laneId, seg->ObjId, f, w, zero, 0);
        addNode(road, laneId, seg->ObjId, 0, w, zero, 1);
    }
}

int profileObj(tRoad* road, int kind)
{
    tRoadLink* L = link0(road);
    if (L == nullptr || L->ZProfile[kind] == nullptr)
        return -1;
    // Creates the profile only when it is first needed. The id is read again afterwards, and a
    // negative result tells the caller to give up.
    if (L->ZProfile[kind]->ObjId < 0)
        RoadAddZProfile(road, roadSegDefState()->LinkObjId, OT_ElevProfile + kind, nullptr);
    return L->ZProfile[kind]->ObjId;
}

void elevationNV(tRoad* road, const tNV& G, const tRoadSegDefSeg* seg)
{
    const tRoadSegDefState* st = roadSegDefState();
    const tNV H = nvOf(st->Origin[2].Text != nullptr ? st->Origin[2].Text : "0");
    const tNV unset = nvOf("-999");
    const int prof = profileObj(road, ROAD_ZP_ELEV);
    if (prof < 0)
        return;
    if (seg->PrevObjId < 0) {
        if (G.Text == "0")
            return;
        // Only the start node carries a height. The end node gives the grade and leaves its height
        // unset.
        addNode(road, prof, seg->ObjId, 0, H, G, 0);
        addNode(road, prof, seg->ObjId, 0, unset, G, 1);
        return;
    }
    const std::vector<tRoadNode1DElem> nodes = nodesOf(road, prof);
    const double quarter = 0.25 * std::min(seg->Length, seg->PrevLength);
    double m = quarter;
    if (!nodes.empty()) {
        const double d = std::fabs(G.Value - nodes.back().Val[1]);
        if (d >= Eps)
            m = std::min(quarter, 200 * d);
        // Texts are compared, not numbers, so the same number under another name counts as a
        // change. An equal grade only carries the end node on.
        if (nodeText(road, nodes.back().Id, 4) == G.Text) {
            moveNodeToEnd(road, prof, nodes.back().Id, seg->ObjId);
            return;
        }
        setNodeS(road, nodes.back().Id, m);
    } else if (G.Text == "0") {
        return;
    } else {
        addNode(road, prof, seg->PrevObjId, m, H, nvOf("0"), 1);
    }
    // The list was taken before the new nodes were added, so it still tells whether the profile
    // was empty; in that case the base height has to be given here.
    addNode(road, prof, seg->ObjId, m, nodes.empty() ? H : unset, G, 0);
    addNode(road, prof, seg->ObjId, 0, unset, G, 1);
}

void zProfileNV(tRoad* road, int kind, const tNV& X, const tRoadSegDefSeg* seg)
{
    tRoadSegDefState* st = roadSegDefState();
    if (kind == ROAD_ZP_SLOPE && std::fabs(X.Value - 500) < Eps) {
        // The flag is shared by slope and camber. The camber step of the same line runs after this
        // one and sees it too.
        st->SlopeNotGiven = 1;
        return;
    }
    const tNV unset = nvOf("-999");
    const int prof = profileObj(road, kind);
    if (prof < 0)
        return;
    if (seg->PrevObjId < 0) {
        if (X.Text == "0")
            return;
        addNode(road, prof, seg->ObjId, 0, X, unset, 0);
        addNode(road, prof, seg->ObjId, 0, X, unset, 1);
        return;
    }
    const double e = 0.25 * std::min(seg->Length, seg->PrevLength);
    const std::vector<tRoadNode1DElem> nodes = nodesOf(road, prof);
    if (!st->SlopeNotGiven && !nodes.empty()) {
        if (nodeText(road, nodes.back().Id, 3) == X.Text) {
            moveNodeToEnd(road, prof, nodes.back().Id, seg->ObjId);
            return;
        }
        setNodeS(road, nodes.back().Id, e);
        addNode(road, prof, seg->ObjId, e, X, unset, 0);
        addNode(road, prof, seg->ObjId, 0, X, unset, 1);
        st->SlopeNotGiven = 0;
        return;
    }
    if (X.Text == "0")
        return;
    if (!nodes.empty()) {
        // The profile starts again after a gap, so the value applies from the segment's start
        // without a transition from the old one.
        addNode(road, prof, seg->ObjId, 0, X, unset, 0);
    } else {
        addNode(road, prof, seg->PrevObjId, e, nvOf("0"), nvOf("0"), 1);
        addNode(road, prof, seg->ObjId, e, X, unset, 0);
    }
    addNode(road, prof, seg->ObjId, 0, X, unset, 1);
    st->SlopeNotGiven = 0;
}

} // namespace

void roadSegDefFrictionNV(tRoad* road, int parentId, tRoadSegDefValue v[6])
{
    const tRoadSegDefState* st = roadSegDefState();
    // These entries only point into the shared state's texts, so they must not be cleared like
    // values read from a line.
    tRoadSegDefValue defs[6] = {};
    if (v == nullptr) {   /* the Default line's patches */
        for (int i = 0; i < 6; ++i) {
            const tNV d = nvOf(st->DefText[6 + i]);
            defs[i].Text = st->DefText[6 + i];
            defs[i].Name = d.Name.empty() ? nullptr : const_cast<char*>(st->DefText[6 + i]);
            defs[i].Value = st->DefText[6 + i] != nullptr ? d.Value : st->DefNum[6 + i];
        }
        v = defs;
    }
    bool named = false, any = false;
    for (int i = 0; i < 6; ++i)
        named |= v[i].Name != nullptr;
    for (int k = 0; k < 2; ++k)
        any |= v[3 * k].Value > Eps && std::fabs(v[3 * k + 1].Value - v[3 * k + 2].Value) > Eps;
    // A named value keeps the patches in play even when their numbers alone would give no effect.
    if (!named && !any)
        return;
    const tNV wl = nvOf(st->DefText[0] != nullptr ? st->DefText[0] : "3.5");
    const tNV wr = nvOf(st->DefText[1] != nullptr ? st->DefText[1] : "3.5");
    for (int k = 0; k < 2; ++k) {
        const tRoadSegDefValue& f = v[3 * k];
        const tRoadSegDefValue& a = v[3 * k + 1];
        const tRoadSegDefValue& b = v[3 * k + 2];
        if (f.Text == nullptr || (f.Name == nullptr && std::fabs(f.Value) < Eps))
            continue;
        const bool equal = std::fabs(a.Value - b.Value) <= Eps;
        std::string t, width;
        const tRoadSegDefValue* unused = nullptr;
        if (equal) {
            // Equal bounds stand for the whole lane. The first patch starts at a and takes the
            // left default width; the second ends at a, so with a = 0 and a width of 3.5 it starts
            // at -3.5.
            if (k == 0) {
                t = a.Text != nullptr ? a.Text : "0";
                width = wl.Text;
            } else {
                const double tv = a.Value - wr.Value;
                char* out = nullptr;
                const tNV an = nvOf(a.Text);
                roadNamedValueFormat(0, an.Name.empty() ? nullptr : an.Name.c_str(), &tv, RVK_Double,
                                     &out);
                t = out != nullptr ? out : "0";
                free(out);
                width = wr.Text;
            }
            unused = &b;
        } else {
            // The smaller bound becomes t with its text and name, while the width is a computed
            // number. Bounds 1.5 and -0.5 give t = -0.5 and width 2, and a name on the larger
            // bound is lost, hence the warning.
            const tRoadSegDefValue& lo = a.Value < b.Value ? a : b;
            unused = a.Value < b.Value ? &b : &a;
            t = lo.Text != nullptr ? lo.Text : "0";
            char buf[64];
            snprintf(buf, sizeof buf, "%.15g", std::fabs(a.Value - b.Value));
            width = buf;
        }
        if (unused->Name != nullptr)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "Road friction bump - named value '%s' cannot be converted - default value "
                       "'%g' is used",
                       unused->Text, unused->Value);
        tRoadParTxt* rec = nullptr;
        if (roadParTxtNew(OT_BumpFriction, &rec) != 0 || rec == nullptr)
            continue;
        auto set = [&](int slot, const char* text) { rec[slot].Text = strdup(text); };
        set(0, "0");
        set(1, "0");
        set(2, t.c_str());
        set(3, "0");
        set(4, "1");
        set(5, "0");
        set(6, "0");
        set(7, f.Text);
        set(8, width.c_str());
        set(13, "0");
        roadAddObjectParTxtAuto(road, parentId, -1, OT_BumpFriction, rec, -1);
        // The record and its copied texts stay owned by this function and are freed after each
        // patch.
        roadParTxtDelete(&rec, OT_BumpFriction);
    }
}

int roadSegDefSegPropsNV(tRoad* road, const tRoadSegDefSeg* seg)
{
    tRoadSegDefState* st = roadSegDefState();
    /* widths and margins, grade, slope, camber, frictions, six patch values */
    const char* defs[16] = {st->DefText[0], st->DefText[1], st->DefText[2], st->DefText[3],
                            "0", "500", "0", st->DefText[4], st->DefText[5]};
    for (int i = 0; i < 6; ++i)
        defs[9 + i] = st->DefText[6 + i] != nullptr ? st->DefText[6 + i] : "0";
    // Zeroed first, so a value that could not be read has a null text and its step below is
    // skipped.
    tRoadSegDefValue v[15] = {};
    for (int i = 0; i < 15; ++i)
        roadSegDefNamedNum(&v[i], defs[i]);
    auto nv = [&](int i) { return nvOf(v[i].Text); };
    for (int k = 0; k < 4; ++k)
        if (v[k].Text != nullptr)
            laneWidthNV(road, st->LaneId[k], nv(k), st->DefText[k], seg);
    if (v[4].Text != nullptr)
        elevationNV(road, nv(4), seg);
    // Slope has to run before camber because it may set SlopeNotGiven, which the camber step
    // tests.
    if (v[5].Text != nullptr)
        zProfileNV(road, ROAD_ZP_SLOPE, nv(5), seg);
    if (v[6].Text != nullptr)
        zProfileNV(road, ROAD_ZP_CAMBER, nv(6), seg);
    roadSegDefFrictionNV(road, seg->ObjId, &v[9]);
    // The friction step works on these entries directly, so they can be cleared only after it.
    for (tRoadSegDefValue& x : v)
        roadSegDefValueClear(&x);
    // One update after all nodes of the segment, whereas the plain mode updates after each change.
    roadSegDefUpdate(road);
    return seg->ObjId;
}
