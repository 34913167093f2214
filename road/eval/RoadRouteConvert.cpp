/*
 * RoadRouteConvert.cpp: routes of the older model rebuilt as driving-path routes.
 *
 * A route is first mapped onto lane paths (joined by connection paths where the course changes
 * lanes or passes a junction) and user paths where its course leaves the lane centres; when that
 * fails or does not reproduce the old route's link lengths, it is mapped again with one user
 * path per link.
 */
#include "road/eval/roadRouteConvert.h"
#include "road/eval/roadEval.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadRoute.h"
#include "road/geometry/roadJunction.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/core/roadUpd.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Zero tolerance for offsets, positions and directions. checks also compares the summed link
// lengths with it, so there the old and new routes must agree practically exactly.
constexpr double Eps = 1e-9;
constexpr double Snap = 0.024999999;   /* link s this close to a link mark is that mark */
// Wider than Eps because it decides whether a node sits on a link end or on its predecessor, where
// small differences in s must not produce an extra node.
constexpr double NearX = 0.025;
// The three bits are set and cleared together. convertOne holds them during its attempts, and
// checks lifts them briefly for warnings that must get through.
constexpr unsigned MsgMute = ROAD_SF_NO_ERRS | ROAD_SF_NO_WARNS | ROAD_SF_NO_INFOS;
const char* const UserOnlySuffix = "\n   only user-defined paths were used to map the route";

/* What the conversion reads of an older route, taken before the route is freed. */
struct tNode {
    double s;          /* along the element */
    double GivenS;     /* negative: added by the older model */
    double Offset;
    double c[4];       /* route t over x = element s - s */
    int    LaneCode;   /* of the link */
    // The cubic is relative to the node, so c[0] is t at the node itself. With s = 10 and c = {1,
    // 0.1, 0, 0}, t(15) is 1 + 5 * 0.1 = 1.5.
    double t(double at) const
    {
        const double x = at - s;
        return c[0] + x * (c[1] + x * (c[2] + x * c[3]));
    }
    double slope(double at) const
    {
        const double x = at - s;
        return c[1] + x * (2 * c[2] + 3 * x * c[3]);
    }
    // Lane code 0 means there is no lane to follow, so such a node is never on a lane, even with a
    // zero offset.
    bool onLane() const { return LaneCode != 0 && std::fabs(Offset) < Eps; }
    bool hasFileS() const { return GivenS >= 0; }
};
struct tElem {
    tRoadLink* Link;
    bool Fwd;
    tRoadJunction* Junction;   /* passed at the element's end */
    double X;                  /* link part length */
    std::vector<tNode> Nodes;
};
struct tOld {
    int Id;
    // Plain C string owned by this struct without a destructor; roadRouteConvertAll frees it once
    // the conversion is over.
    char* Name;                /* taken over by the new route */
    double Length, LoopS, LoopLength;
    int LoopElem;
    std::vector<tElem> Elems;
    bool Closed;               /* the last element repeats the loop start element */
};

// Rounds towards minus infinity, not towards zero: 1.2345 becomes 1.234, but -1.2345 becomes
// -1.235. Any sign change therefore has to come before the rounding.
double floorMm(double v) { return std::floor(v * 1000.0) / 1000.0; }

bool usableJunction(const tRoadJunction* j)
{
    return j != nullptr && j->Kind != 10 && j->Kind != 20;
}

double linkStartS(const tRoadLink* l) { return roadEvalLinkS(l, 0); }
double linkEndS(const tRoadLink* l) { return roadEvalLinkS(l, 1); }

// Returns the exact mark, so callers may compare with Eps afterwards. The marks are tried in the
// order listed and the first one within reach wins, so s = 0.02 gives 0 even when the link part
// starts at 0.01.
double snapLinkS(const tRoadLink* l, double s)
{
    for (double mark : {0.0, linkStartS(l), linkEndS(l), l->RefLine.Length})
        if (std::fabs(s - mark) < Snap)
            return mark;
    return s;
}

// Element s grows in driving direction, link s does not when the link is driven backwards. For a
// link part from 5 to 95, element s = 20 is link s 25 forwards and 75 backwards.
double nodeLinkS(const tElem& e, double s)
{
    return snapLinkS(e.Link, e.Fwd ? linkStartS(e.Link) + s : linkEndS(e.Link) - s);
}

/* Takes the older route's values and frees it with its registry object. */
tOld takeOld(tRoad* road, tRoadLegacyRoute* r)
{
    tOld o{};
    o.Id = r->ObjId;
    o.Name = r->Name;
    // Ownership of the string moves to the result, so the old route must not keep a pointer to it.
    r->Name = nullptr;
    o.Length = r->Length;
    o.LoopS = r->LoopS;
    o.LoopLength = r->LoopLength;
    o.LoopElem = r->LoopElem;
    for (int k = 0; k < r->Elems.Count; ++k) {
        const tRoadLegacyRouteElem* e = roadLegacyRouteElem(r, k);
        if (e == nullptr || e->Link == nullptr)
            continue;
        tElem el{e->Link, e->Forward != 0, e->Junction, roadLegacyElemLinkLen(e), {}};
        for (int i = 0; i < e->Path.Count; ++i) {
            const tRoadLegacyPathNode* n = roadLegacyPathNode(e, i);
            // Copied by value, as the path nodes go away with the elements further down.
            el.Nodes.push_back(tNode{n->Head.s, n->GivenS, n->Offset,
                                     {n->c[0], n->c[1], n->c[2], n->c[3]}, n->LaneCode});
        }
        o.Elems.push_back(std::move(el));
    }
    const int n = static_cast<int>(o.Elems.size());
    // Needs more than one element, since a single one would trivially repeat itself. A route over
    // links A, B, C, A in equal directions with loop element 0 is closed.
    o.Closed = o.LoopElem >= 0 && o.LoopElem < n && n > 1 &&
               o.Elems.back().Link == o.Elems[static_cast<size_t>(o.LoopElem)].Link &&
               o.Elems.back().Fwd == o.Elems[static_cast<size_t>(o.LoopElem)].Fwd;

    // From here on the old route is taken apart, so everything needed must already be in the
    // result. The id and slot are still read from the route, which is why it is freed last.
    roadLegacyRouteClearElems(road, r);
    roadObjDel(road, r->ObjId);
    if (road->CurRoute == r->ObjId)
        road->CurRoute = -1;
    // The slot is emptied but the table is not compacted, so the index loop in roadRouteConvertAll
    // stays valid while routes disappear.
    road->OldRoutes.Slots[r->Slot] = nullptr;
    --road->OldRoutes.n;
    free(r);
    return o;
}

// Creates a connection path and returns its id, or -1 after a failure. The base links of the two
// paths decide the kind: the same link gives a lane change owned by that link, anything else needs
// a usable junction as owner. Negative offsets ask for a default and matter on a shared link only.
int conPath(tRoad* road, const tRoadJunction* junction, int startPathId, int endPathId,
            double startOffset, double endOffset)
{
    int along = 0;
    const tRoadLink* a = roadPathGetBaseLink(road, startPathId, &along);
    const tRoadLink* b = roadPathGetBaseLink(road, endPathId, &along);
    tRoadConPathParam p{};
    p.Param0 = 1.0;
    p.StartWidth = p.EndWidth = 0.5;
    p.AttrBits = 31;
    p.StartPath = startPathId;
    p.EndPath = endPathId;
    int parent = -1;
    const tRoadPath* sp = roadPathGetCommon(road, startPathId);
    const tRoadPath* ep = roadPathGetCommon(road, endPathId);
    if (sp == nullptr || ep == nullptr)
        return -1;
    if (a != nullptr && a == b) {
        // A lane change joins two paths that run the same way along the link; opposite directions
        // cannot be joined here.
        if (roadPathDirection(road, startPathId) != roadPathDirection(road, endPathId)) {
            roadMsgAdd(road, -1, ROAD_MSG_ERR, "  failed to add create con path - direction error");
            return -1;
        }
        // The default is a quarter of the path, at most 50: an extent of 120 gives 30, an extent
        // of 400 gives 50 instead of 100.
        p.StartOffset = startOffset >= 0 ? startOffset : std::min(50.0, 0.25 * sp->Extent);
        p.EndOffset = endOffset >= 0 ? endOffset : std::min(50.0, 0.25 * ep->Extent);
        p.StartRef = 0;
        p.EndRef = 1;
        parent = a->ObjId;
    } else {
        // The passed offsets are not used in this branch; both stay 0 from the initialisation, so
        // the connection starts and ends right at the paths' ends.
        if (!usableJunction(junction)) {
            roadMsgAdd(road, -1, ROAD_MSG_ERR, "  failed to add create con path - not on same link");
            return -1;
        }
        p.StartRef = 1;
        p.EndRef = 0;
        parent = junction->ObjId;
    }
    const int id = RoadAddConPath(road, parent, &p);
    if (id < 0) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR, "  failed to add create con path - adding failed???");
        return -1;
    }
    // Brings the new path up to date before its id is handed back, because callers append it to
    // the driving path straight away.
    RoadBuilderUpdate(road, PHASE_6);
    return id;
}

// Null for a path that does not belong to a link. newLinkSum relies on this to leave out junction
// connections.
const tRoadLink* baseLink(const tRoad* road, int pathId)
{
    int along = 0;
    return roadPathGetBaseLink(road, pathId, &along);
}

// An unknown path a counts as having no successors, which sends the caller on to try a connection
// path.
bool isSuccessor(tRoad* road, int a, int h)
{
    const tRoadPath* pa = roadPathGetCommon(road, a);
    return pa != nullptr && roadPathConnFind(road, h, &pa->Succ) >= 0;
}

/* One mapping attempt of a route onto a driving path. */
class tMapper {
public:
    tMapper(tRoad* road, const tOld& old, int routeId, int drvPathId)
        : road_(road), old_(old), routeId_(routeId), drv_(drvPathId)
    {
        width_ = (road->ModelFlags & ROAD_MF_CENTER_SIDE) != 0 ? -2.0 : -1.0;
    }

    // One mapping runs first, then finish with the attempt number. After a failure the driving
    // path must be emptied before dropOwnPaths is called.
    bool laneMapping();
    bool userMapping();
    /* Joints of neighbouring user paths, loop closing; false when the builder update fails. */
    bool finish(int attempt);
    /* The user and link connection paths this attempt made, deleted on failure. */
    void dropOwnPaths();
    int nMapped() const { return nMapped_; }

private:
    tRoad* road_;
    // Held by reference, and prevElem_ points into its element vector, so the old route must
    // outlive the mapper and stay unchanged meanwhile.
    const tOld& old_;
    int routeId_;
    int drv_;
    double width_;
    // Id of the path the route has reached, or -1 when the chain is broken or not yet begun. The
    // next path is then appended without a connection.
    int A_ = -1;
    int nMapped_ = 0;
    // Connection paths on junctions are not entered, so dropOwnPaths leaves them in place.
    std::vector<int> own_;        /* user paths and link connection paths made here */
    std::vector<int> appended_;   /* driving-path elements in order */
    // The last completed element. Its junction is the one crossed when the route changes to
    // another link.
    const tElem* prevElem_ = nullptr;

    // The repeated last element of a closed route is not mapped again: links A, B, C, A yield
    // three elements, and finish closes the loop instead.
    int nElems() const
    {
        const int n = static_cast<int>(old_.Elems.size());
        return old_.Closed ? n - 1 : n;
    }
    void append(int pathId)
    {
        // Only accepted paths enter the list that finish works on, while A_ moves on in either
        // case.
        if (RoadAddPathToDrvPath(road_, drv_, pathId) == 0)
            appended_.push_back(pathId);
        A_ = pathId;
    }
    /* Appends H after A, through a connection path when H does not follow A. */
    bool appendAfter(const tElem& e, int h, double startOffset, double endOffset, int code,
                     int nextCode, int nodeIdx)
    {
        // Happens when the lane found at the link's far end is the path already being driven.
        if (h == A_)
            return true;
        if (A_ >= 0 && !isSuccessor(road_, A_, h)) {
            // On the same link the change is a lane change within e. Otherwise the route has just
            // left the previous element, so the junction at that element's end has to carry the
            // connection.
            const bool sameLink = baseLink(road_, A_) == e.Link;
            const tRoadJunction* j = sameLink ? e.Junction
                                              : (prevElem_ != nullptr ? prevElem_->Junction : nullptr);
            /* A junction's own connection path between the two lanes serves as it is. */
            int cp = !sameLink && usableJunction(j) ? ConPathExists(road_, j->ObjId, A_, h) : -1;
            if (cp < 0)
                cp = conPath(road_, j, A_, h, sameLink ? startOffset : 0, sameLink ? endOffset : 0);
            // A missing connection is reported but does not stop the mapping: h is appended all
            // the same, and the later route update and checks judge the result.
            if (cp < 0) {
                roadMsgAdd(road_, -7, ROAD_MSG_ERR,
                           "   route %d failed to add con path %h <-> %h  latR=%d (%d) dir %d  idx=%d",
                           routeId_, A_, h, code, nextCode, e.Fwd ? 1 : -1, nodeIdx);
            } else {
                if (sameLink)
                    own_.push_back(cp);
                append(cp);
            }
        }
        append(h);
        return true;
    }
    bool laneStep(const tElem& e, size_t i);
    // Takes i by reference because one user path may use up several nodes; on return i is the last
    // node consumed.
    bool userStep(const tElem& e, size_t& i);
    int addUserPath(const tElem& e, double param0);
    bool addUserNode(const tElem& e, int up, const tNode& n, bool beyond, const tNode* prev,
                     bool roundSmall);
};

int tMapper::addUserPath(const tElem& e, double param0)
{
    tRoadUserPathParam p{};
    p.Param0 = param0;
    p.StartWidth = p.EndWidth = width_;
    p.Dir = e.Fwd ? 1 : 0;
    const int id = RoadAddUserPath(road_, e.Link->ObjId, &p);
    // Registered at once, so a path that later turns out unusable is still cleaned up with the
    // attempt.
    if (id >= 0)
        own_.push_back(id);
    return id;
}

/* A path node of a user path from a course node; beyond: the node lies past the element's link
 * part (its t and slope at X, from `prev`'s cubic when given). */
bool tMapper::addUserNode(const tElem& e, int up, const tNode& n, bool beyond, const tNode* prev,
                          bool roundSmall)
{
    const tRoadLink* l = e.Link;
    tRoadPathNodeParam p{};
    p.RefObj = l->ObjId;
    double t = 0, slope = 0;
    // The node is placed at the link part's end in driving direction, with s left at 0 relative to
    // it. Its t and slope come from evaluating the cubic at X, since the node's own values belong
    // to a point beyond the link part.
    if (beyond) {
        const tNode& c = prev != nullptr ? *prev : n;
        t = c.t(e.X);
        slope = c.slope(e.X);
        p.sRefKind = e.Fwd ? 3 : 2;
        p.s = 0;
    } else {
        t = n.c[0];
        slope = n.c[1];
        const double ls = nodeLinkS(e, n.s);
        // The start of the element is the link's end when driven backwards, hence the direction
        // tests in the two conditions below.
        const bool atElemStart = n.s < NearX;
        const bool atStart = std::fabs(ls) < NearX || std::fabs(ls - linkStartS(l)) < NearX ||
                             (atElemStart && e.Fwd);
        const bool atEnd = std::fabs(ls - l->RefLine.Length) < NearX ||
                           std::fabs(ls - linkEndS(l)) < NearX || (atElemStart && !e.Fwd);
        if (atStart) {
            p.sRefKind = 2;
        } else if (atEnd) {
            p.sRefKind = 3;
        } else {
            p.sRefKind = 0;
            p.s = floorMm(ls);
        }
        // This tight test works because nodeLinkS has already snapped nearby values exactly onto
        // the marks.
        if (std::fabs(ls) < Eps || std::fabs(ls - l->RefLine.Length) < Eps)
            slope = 0;
    }
    // Course values count in driving direction, path nodes in link direction. The flip comes
    // before rounding: t = 1.2345 backwards becomes -1.2345 and then -1.235.
    if (!e.Fwd) {
        t = -t;
        slope = -slope;
    }
    p.t = floorMm(t);
    p.Slope = floorMm(slope);
    // Applies to the already rounded slope. A slope of 0.0099 is floored to 0.009 and dropped,
    // while -0.0095 is floored to -0.010 and kept. The limit lies just under 0.01 so that 0.01
    // itself survives.
    if (roundSmall && std::fabs(p.Slope) < 0.009999999)
        p.Slope = 0;
    return RoadAddPathNodeAutoId(road_, up, &p) >= 0;
}

// Finds the lane path under node i, joins it to the chain, and follows the same lane through later
// sections while the course allows. It reports trouble through A_ and not through its result.
bool tMapper::laneStep(const tElem& e, size_t i)
{
    const tNode& n = e.Nodes[i];
    const size_t last = e.Nodes.size() - 1;
    const tNode& next = i < last ? e.Nodes[i + 1] : n;
    const double ls = nodeLinkS(e, n.s);
    double local = 0;
    const tRoadLaneSection* sec = roadLinkGetLaneSectionAt(e.Link, ls, &local);
    const int h = sec != nullptr && n.LaneCode != 0 ? roadLaneSectionGetLaneObjId(sec, n.LaneCode)
                                                     : -1;
    // No lane here breaks the chain. laneMapping rejects the element if no later node has restored
    // it by the element's end. Past this point sec is known to be non-null.
    if (h < 0) {
        A_ = -1;
        return true;
    }
    if (h != A_) {
        double startOffset = 0.5;
        // The change leaves the old lane at the previous node's position and reaches the new one
        // at this node, so it spans the stretch between both. Without a previous node the start
        // value of 0.5 remains.
        if (i > 0 && A_ >= 0)
            roadPathRefSToSRel(road_, A_, nodeLinkS(e, e.Nodes[i - 1].s), 0, &startOffset);
        double endOffset = 0;
        roadPathRefSToSRel(road_, h, ls, 1, &endOffset);
        appendAfter(e, h, startOffset, endOffset, n.LaneCode, next.LaneCode,
                    static_cast<int>(i));
    }
    /* The same lane on through the following lane sections, as far as the course keeps it. */
    const bool toEnd = i == last || next.s > e.X + Eps;
    const bool sameCode = !toEnd && next.LaneCode == n.LaneCode;
    // The course changes lanes at the next node, so the join is left to that node's own step.
    if (!toEnd && !sameCode)
        return true;
    const tRoadLaneSection* stop =
        toEnd ? nullptr : roadLinkGetLaneSectionAt(e.Link, nodeLinkS(e, next.s), &local);
    for (const tRoadLaneSection* s = e.Fwd ? sec->Next : sec->Prev; s != nullptr && s != stop;
         s = e.Fwd ? s->Next : s->Prev) {
        /* Only sections inside the element's link part. */
        const double s0 = s->s0, s1 = s->s0 + s->Length;
        // A section that merely touches the boundary is outside too: with a link part ending at
        // 95, a section from 95 to 100 ends the walk.
        if (s1 <= linkStartS(e.Link) + Eps || s0 >= linkEndS(e.Link) - Eps)
            break;
        const int h2 = roadLaneSectionGetLaneObjId(s, n.LaneCode);
        // The walk stops where the lane ends or does not continue directly; no connection path is
        // made for following sections.
        if (h2 < 0 || !isSuccessor(road_, A_, h2))
            break;
        append(h2);
    }
    return true;
}

// Builds one user path from node i up to where the course is back on a lane centre or the link
// part ends. Trouble shows as A_ = -1, as in laneStep.
bool tMapper::userStep(const tElem& e, size_t& i)
{
    const int up = addUserPath(e, 1.0);
    if (up < 0) {
        A_ = -1;
        return true;
    }
    int added = 0;
    size_t j = i;
    const tNode* prev = nullptr;
    for (; j < e.Nodes.size(); ++j) {
        const tNode& m = e.Nodes[j];
        // A node the older model added almost on top of the previous one brings no new shape;
        // nodes given with their own s are kept even that close.
        if (prev != nullptr && std::fabs(m.s - prev->s) < NearX && !m.hasFileS())
            continue;
        // A path needs two nodes before it may end. The on-lane node is not consumed, so the
        // caller maps it next. If nodes 2 and 3 make the path and node 4 is on a lane, i returns
        // as 3 and the caller's increment goes to 4.
        if (added >= 2 && m.onLane())
            break;
        if (m.s > e.X + Eps) {
            if (!m.hasFileS())
                break;
            if (addUserNode(e, up, m, true, prev, false))
                ++added;
            // Counts the far node as consumed, so the caller does not look at it again.
            ++j;
            break;
        }
        if (addUserNode(e, up, m, false, nullptr, false))
            ++added;
        prev = &m;
    }
    // A lone node is extended to the end of the link part along its own cubic.
    if (added == 1 && prev != nullptr) {
        tNode end = *prev;
        if (addUserNode(e, up, end, true, prev, false))
            ++added;
    }
    if (added < 2) {
        RoadDeleteUserPath(road_, up);
        // The path is already deleted, so its id must not remain for dropOwnPaths.
        own_.erase(std::remove(own_.begin(), own_.end(), up), own_.end());
        A_ = -1;
        i = j > i ? j - 1 : i;
        return true;
    }
    // The path has to be evaluated first, because appendAfter looks at its links to other paths
    // and may take a default offset from its extent.
    RoadBuilderUpdate(road_, PHASE_4);
    // Must run before i is moved, as it reports the node where the path starts. The offsets of -1
    // select the defaults in conPath.
    appendAfter(e, up, -1, -1, e.Nodes[i].LaneCode, 0, static_cast<int>(i));
    i = j > i ? j - 1 : i;
    return true;
}

// Walks the nodes of each element and picks a lane or a user path for the stretch to the next
// node. A failure makes convertOne fall back to userMapping.
bool tMapper::laneMapping()
{
    A_ = -1;
    for (int k = 0; k < nElems(); ++k) {
        const tElem& e = old_.Elems[static_cast<size_t>(k)];
        for (size_t i = 0; i < e.Nodes.size(); ++i) {
            const tNode& n = e.Nodes[i];
            if (n.s > e.X + Eps) {
                const tNode& from = i > 0 ? e.Nodes[i - 1] : n;
                // Lane lookup wants t in link direction, at the link end the route drives towards.
                // The last node inside the link part supplies the cubic; driven backwards, a
                // course t of 1.5 is looked up as -1.5.
                const double t = e.Fwd ? from.t(e.X) : -from.t(e.X);
                const double farS = e.Fwd ? linkEndS(e.Link) : linkStartS(e.Link);
                double dt = 0;
                const tRoadLane* lane = roadLinkFindLaneAtST(road_, e.Link, farS, t, &dt);
                if (lane == nullptr || lane->LanePathId < 0)
                    return false;
                appendAfter(e, lane->LanePathId, -1, -1, n.LaneCode, 0, static_cast<int>(i));
                break;
            }
            const tNode& next = i + 1 < e.Nodes.size() ? e.Nodes[i + 1] : n;
            // A user path is needed only if the next node lies clearly before the end, off the
            // lane centre, and has an s of its own. With X = 100, such a node at 60 gives a user
            // path, but at 99.98 it is within 0.025 of the end and the lane is kept.
            const bool lane = next.s >= e.X - NearX || next.onLane() || !next.hasFileS();
            if (lane)
                laneStep(e, i);
            else
                userStep(e, i);
        }
        if (A_ < 0)
            return false;
        // Set after the element is done, so that while the next one is mapped this still names the
        // junction between them.
        prevElem_ = &e;
        ++nMapped_;
    }
    return !appended_.empty();
}

// Makes exactly one user path per link, regardless of lanes. Any link that cannot get a path with
// two nodes fails the whole attempt.
bool tMapper::userMapping()
{
    A_ = -1;
    prevElem_ = nullptr;
    for (int k = 0; k < nElems(); ++k) {
        const tElem& e = old_.Elems[static_cast<size_t>(k)];
        const int up = addUserPath(e, -1.0);
        if (up < 0)
            return false;
        int added = 0;
        bool first = true;
        for (const tNode& n : e.Nodes) {
            const bool beyond = n.s > e.X + Eps;
            if (first && !beyond && std::fabs(n.Offset) < Eps &&
                ((road_->ModelFlags & ROAD_MF_CENTER_SIDE) != 0 ||
                 (n.LaneCode == 0 && n.hasFileS()))) {
                // Read, changed and written back so that the other parameters survive. Only the
                // start width changes; the end keeps the width given by addUserPath.
                tRoadUserPathParam p{};
                RoadGetUserPath(road_, up, &p);
                p.StartWidth = -2;
                RoadSetUserPath(road_, up, &p);
            }
            first = false;
            if (addUserNode(e, up, n, beyond, nullptr, true))
                ++added;
            // One node past the link part is enough to mark its end; later ones would fall on the
            // same place.
            if (beyond)
                break;
        }
        if (added == 1 && !e.Nodes.empty()) {
            const tNode& last = e.Nodes.back();
            if (addUserNode(e, up, last, true, &last, true))
                ++added;
        }
        if (added < 2)
            return false;
        // The end points and directions compared next are results of this update.
        RoadBuilderUpdate(road_, PHASE_4);
        if (A_ >= 0 && prevElem_ != nullptr) {
            const tRoadPath* a = roadPathGetCommon(road_, A_);
            const tRoadPath* b = roadPathGetCommon(road_, up);
            // Meeting in position is not enough: a kink in direction also asks for a connection
            // path. Without a usable junction the paths are appended directly.
            const bool gap = a != nullptr && b != nullptr &&
                             (std::fabs(a->EndPoint[0] - b->StartPoint[0]) > Eps ||
                              std::fabs(a->EndPoint[1] - b->StartPoint[1]) > Eps ||
                              std::fabs(a->EndDir[0] - b->StartDir[0]) > Eps ||
                              std::fabs(a->EndDir[1] - b->StartDir[1]) > Eps);
            if (gap && usableJunction(prevElem_->Junction)) {
                const int cp = conPath(road_, prevElem_->Junction, A_, up, 0, 0);
                if (cp >= 0)
                    append(cp);
            }
        }
        append(up);
        prevElem_ = &e;
        ++nMapped_;
    }
    if (appended_.empty()) {
        roadMsgAdd(road_, 0, ROAD_MSG_TRACE, "   conversion of the route %h '%s': no drv path",
                   old_.Id, old_.Name != nullptr ? old_.Name : "");
        return false;
    }
    return true;
}

bool tMapper::finish(int attempt)
{
    /* Neighbouring user paths meet at the mean of their end positions. */
    for (size_t k = 0; k + 1 < appended_.size(); ++k) {
        tRoadUserPath* a = roadUserPathOf(road_, appended_[k]);
        tRoadUserPath* b = roadUserPathOf(road_, appended_[k + 1]);
        // Pairs with a lane or connection path between or beside them are skipped; their ends stay
        // as they are.
        if (a == nullptr || b == nullptr || a->Nodes.Count == 0 || b->Nodes.Count == 0)
            continue;
        // The node at the joint in driving direction: the last one of a path along its line, the
        // first one of a path against it.
        auto* na = reinterpret_cast<tRoadUserPathNode*>(
            a->Path.Dir > 0 ? a->Nodes.Items[a->Nodes.Count - 1] : a->Nodes.Items[0]);
        auto* nb = reinterpret_cast<tRoadUserPathNode*>(
            b->Path.Dir > 0 ? b->Nodes.Items[0] : b->Nodes.Items[b->Nodes.Count - 1]);
        /* Lateral values of a path against its line count in driving direction. */
        const double ta = a->Path.Dir > 0 ? na->t : -na->t;
        // Both sides are brought to the driving direction before averaging. If a runs forwards
        // with t = 2 and b backwards with t = -3, the mean is 2.5, stored as 2.5 in a and -2.5 in
        // b.
        const double tb = b->Path.Dir > 0 ? nb->t : -nb->t;
        const double sa = a->Path.Dir > 0 ? na->Slope : -na->Slope;
        const double sb = b->Path.Dir > 0 ? nb->Slope : -nb->Slope;
        const double t = floorMm(0.5 * (ta + tb));
        const double slope = floorMm(0.5 * (sa + sb));
        na->t = a->Path.Dir > 0 ? t : -t;
        nb->t = b->Path.Dir > 0 ? t : -t;
        na->Slope = a->Path.Dir > 0 ? slope : -slope;
        nb->Slope = b->Path.Dir > 0 ? slope : -slope;
        // The nodes were changed directly, so both paths must be marked for the builder update
        // below to recompute them.
        roadUpdMarkObj(road_, appended_[k]);
        roadUpdMarkObj(road_, appended_[k + 1]);
    }
    for (int id : appended_) {
        const tRoadConPath* cp = roadConPathOf(road_, id);
        // Connection paths with a curve of their own are recomputed too, since the paths they join
        // may just have moved.
        if (cp != nullptr && cp->OwnCurve != nullptr)
            roadUpdMarkObj(road_, id);
    }
    if (RoadBuilderUpdate(road_, MAX_PHASES) < 0)
        return false;

    /* Closing the loop on the path that starts the older loop. */
    if (old_.LoopElem >= 0 && old_.LoopElem < static_cast<int>(old_.Elems.size())) {
        const tRoadLink* loopLink = old_.Elems[static_cast<size_t>(old_.LoopElem)].Link;
        // With the repeated element left out, this is the last link actually driven, and its
        // junction leads back to the loop start.
        const tElem& lastElem = old_.Elems[static_cast<size_t>(nElems() - 1)];
        int h = -1;
        for (int id : appended_) {
            if (baseLink(road_, id) == loopLink) {
                h = id;
                break;
            }
        }
        // Without a usable junction the loop simply stays open. That does not fail the attempt
        // here; checks compares the loops later.
        if (h >= 0 && A_ >= 0 && usableJunction(lastElem.Junction)) {
            tRoadConPathParam p{};
            p.Param0 = 1.0;
            p.StartWidth = p.EndWidth = 1.0;
            p.AttrBits = 31;
            p.StartRef = 1;
            p.EndRef = 0;
            p.StartPath = A_;
            p.EndPath = h;
            int cp = ConPathExists(road_, lastElem.Junction->ObjId, A_, h);
            if (cp < 0)
                cp = RoadAddConPath(road_, lastElem.Junction->ObjId, &p);
            if (cp >= 0)
                append(cp);
            else
                roadMsgAdd(road_, 0, ROAD_MSG_TRACE,
                           "   conversion of the route %h '%s' - failed to add conPath on junc %h",
                           old_.Id, old_.Name != nullptr ? old_.Name : "",
                           lastElem.Junction->ObjId);
        }
    }
    // Comes after the closing path is appended, so that the loop and lengths read by checks
    // include it.
    const int rc = roadRouteUpdate(road_, routeId_);
    if (rc < 0) {
        roadMsgAdd(road_, 0, ROAD_MSG_TRACE, "   conversion of the route %h '%s' - update failed (%d)",
                   old_.Id, old_.Name != nullptr ? old_.Name : "", attempt);
        return false;
    }
    return true;
}

void tMapper::dropOwnPaths()
{
    // Ids that no longer resolve are passed over, so a path that vanished in the meantime does no
    // harm.
    for (int id : own_)
        if (roadPathGetCommon(road_, id) != nullptr)
            roadPathDeleteForced(road_, id);
    own_.clear();
    appended_.clear();
    A_ = -1;
    prevElem_ = nullptr;
    nMapped_ = 0;
}

/* Empties the route's driving path and frees its junction passages. */
void resetDrvPath(tRoad* road, int routeId)
{
    tRoadRoute* r = roadRouteOf(road, routeId);
    if (r == nullptr)
        return;
    // The driving path object itself stays, because the second attempt fills the same one.
    if (r->DrvPath != nullptr) {
        free(r->DrvPath->Elems);
        r->DrvPath->Elems = nullptr;
        r->DrvPath->nElems = 0;
    }
    roadRouteFreePasses(r);
}

/* Sum of the link lengths the new route covers: its driving-path elements on links. */
double newLinkSum(tRoad* road, int routeId)
{
    const tRoadRoute* r = roadRouteOf(road, routeId);
    if (r == nullptr || r->DrvPath == nullptr)
        return 0;
    double sum = 0;
    for (int i = 0; i < r->DrvPath->nElems; ++i) {
        const tRoadDrvPathElem& e = r->DrvPath->Elems[i];
        if (e.Path != nullptr && baseLink(road, e.Path->ObjId) != nullptr)
            sum += e.RefLength;
    }
    return sum;
}

/* Length and loop checks after a mapping; true when the length agrees. */
bool checks(tRoad* road, const tOld& old, int routeId, int attempt)
{
    double oldSum = 0;
    for (const tElem& e : old.Elems)
        oldSum += e.X;
    // The repeated loop element is not driven twice by the new route. Lengths 100, 50, 80, 100 of
    // a closed route give 330 - 100 = 230.
    if (old.Closed)
        oldSum -= old.Elems.back().X;
    const double newSum = newLinkSum(road, routeId);
    const char* name = old.Name != nullptr ? old.Name : "";
    if (std::fabs(oldSum - newSum) > Eps) {
        // The first failure is only traced, as another attempt follows. The second is final, so
        // the mute is lifted for the warning and set again afterwards.
        if (attempt == 0) {
            roadMsgAdd(road, 0, ROAD_MSG_TRACE,
                       "   conversion of the route %h '%s' failed:\n   length difference %g (%g -> %g)",
                       old.Id, name, newSum - oldSum, oldSum, newSum);
        } else {
            road->StateFlags &= ~MsgMute;
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "conversion of the route %h '%s' failed:\n   length difference %g (%g -> %g)",
                       old.Id, name, newSum - oldSum, oldSum, newSum);
            road->StateFlags |= MsgMute;
        }
        return false;
    }
    const tRoadRoute* r = roadRouteOf(road, routeId);
    const bool oldLoop = old.LoopElem >= 0;
    const bool newLoop = r != nullptr && r->LoopElem >= 0;
    const double newS = r != nullptr ? r->LoopS : 0, newLen = r != nullptr ? r->LoopLength : 0;
    // A differing loop raises a warning but does not reject the route; length alone decides the
    // result.
    if (roadRouteConvLoopDiffers(static_cast<int>(old.Elems.size()), oldLoop, old.LoopS,
                                 old.LoopLength, newLoop, newS, newLen)) {
        road->StateFlags &= ~MsgMute;
        /* The message formatter shows an empty text as "": indent and suffix go in the format. */
        const double os = oldLoop ? old.LoopS : 0.0, ol = oldLoop ? old.LoopLength : 0.0;
        if (attempt == 0)
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "   check route %h '%s' conversion probably failed:\n   old loop start %g "
                       "length %g\n   new loop start %g length %g",
                       old.Id, name, os, ol, newS, newLen);
        else
            roadMsgAdd(road, -2, ROAD_MSG_WARN,
                       "check route %h '%s' conversion probably failed:\n   old loop start %g "
                       "length %g\n   new loop start %g length %g%s",
                       old.Id, name, os, ol, newS, newLen, UserOnlySuffix);
        road->StateFlags |= MsgMute;
    }
    return true;
}

void convertOne(tRoad* road, tOld& old)
{
    const char* name = old.Name != nullptr ? old.Name : "";
    const int routeId = RoadAddRouteWithId(road, old.Id);
    const int drv = routeId == old.Id ? RoadRouteAddDrvPath(road, routeId, -1) : -1;
    // The new route must take over the old id, which takeOld has released. With any other id, or
    // without a driving path, the route is removed again.
    if (routeId != old.Id || drv < 0) {
        if (routeId >= 0)
            RoadRouteDelete(road, routeId);
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Conversion of the route %h '%s' failed\n", old.Id,
                   name);
        return;
    }
    /* A copy: the messages below keep naming the route from the older one's name, whatever
     * becomes of the new route meanwhile. */
    if (tRoadRoute* r = roadRouteOf(road, routeId); r != nullptr && old.Name != nullptr) {
        free(r->Name);
        r->Name = strdup(old.Name);
    }
    // The caller's own mute bits are kept, so that afterwards exactly these are restored while
    // other state flags changed in between survive.
    const unsigned keep = road->StateFlags & MsgMute;
    road->StateFlags |= MsgMute;

    bool ok = false;
    int attempt = 0;
    {
        tMapper lane(road, old, routeId, drv);
        // The order matters: finish works on the paths the mapping appended, and checks reads the
        // route that finish updated.
        ok = lane.laneMapping() && lane.finish(0) && checks(road, old, routeId, 0);
        if (!ok) {
            /* Emptied first: dropping a path deletes every route that still runs over it. */
            resetDrvPath(road, routeId);
            lane.dropOwnPaths();
        }
    }
    if (!ok) {
        attempt = 1;
        resetDrvPath(road, routeId);
        tMapper user(road, old, routeId, drv);
        ok = user.userMapping() && user.finish(1) && checks(road, old, routeId, 1);
        if (!ok) {
            resetDrvPath(road, routeId);
            user.dropOwnPaths();
        }
    }
    // Restored before the closing messages, which are thus subject to the caller's own settings
    // again.
    road->StateFlags = (road->StateFlags & ~MsgMute) | keep;
    if (!ok) {
        roadMsgAdd(road, -2, ROAD_MSG_WARN, "Conversion of the route %h '%s' failed", old.Id,
                   name);
        RoadRouteDelete(road, routeId);
        return;
    }
    const double newLength = RoadRouteGetLength(road, routeId);
    if (attempt == 0)
        roadMsgAdd(road, 0, ROAD_MSG_INFO,
                   "Conversion of the route %h '%s' was successful -\n   old length  \t%f\n   "
                   "new length\t%f",
                   old.Id, name, old.Length, newLength);
    else
        roadMsgAdd(road, 0, ROAD_MSG_INFO,
                   "Conversion of the route %h '%s' was successful -\n   old length  \t%f\n   "
                   "new length\t%f%s",
                   old.Id, name, old.Length, newLength, UserOnlySuffix);
}

} // namespace

// The tolerance grows with the route, by 2 per old element: with 5 elements, loop lengths of 500
// and 508 agree, 500 and 511 differ. Two routes without a loop never differ, whatever their other
// values.
bool roadRouteConvLoopDiffers(int nOldElems, bool oldLoop, double oldS, double oldLength,
                              bool newLoop, double newS, double newLength)
{
    if (oldLoop != newLoop)
        return true;
    const double limit = 2.0 * nOldElems;
    return oldLoop && (std::fabs(oldLength - newLength) > limit || std::fabs(oldS - newS) > limit);
}

// Entry to conPath for code outside this namespace. Without an element there is no junction, so
// only paths on the same link can then be connected.
int roadRouteConvAddConPath(tRoad* road, const tRoadLegacyRouteElem* elem, tRoadLink* link,
                            int startPathId, int endPathId, double startOffset, double endOffset)
{
    (void)link;
    if (road == nullptr)
        return -1;
    return conPath(road, elem != nullptr ? elem->Junction : nullptr, startPathId, endPathId,
                   startOffset, endOffset);
}

// Replaces each old route by a new one with the same id, then drops the old table. A route that
// fails to convert is lost, as takeOld has freed it by then; the result is that of the final
// builder run and does not tell of such failures.
int roadRouteConvertAll(tRoad* road)
{
    if (road == nullptr)
        return -1;
    RoadBuilderUpdate(road, MAX_PHASES);
    for (int i = 0; i < road->OldRoutes.nSlots; ++i) {
        tRoadLegacyRoute* r = road->OldRoutes.Slots[i];
        if (r == nullptr)
            continue;
        /* The older model answers only while the road is in it. */
        const unsigned model = road->ModelFlags;
        // Set just for this update; the whole flag word is put back, so the mapping below runs in
        // the newer model.
        road->ModelFlags |= ROAD_MF_OLD_ROUTES;
        roadLegacyRouteUpdate(road, r->ObjId);
        road->ModelFlags = model;
        r = road->OldRoutes.Slots[i];   /* an empty route is gone after its update */
        if (r == nullptr)
            continue;
        // Frees r, which must not be used after this; all that follows works on the copy.
        tOld old = takeOld(road, r);
        convertOne(road, old);
        // Last use of the name: the messages in convertOne refer to it, and the new route has its
        // own copy.
        free(old.Name);
    }
    free(road->OldRoutes.Slots);
    road->OldRoutes.Slots = nullptr;
    road->OldRoutes.n = road->OldRoutes.nSlots = 0;
    return RoadBuilderFinish(road);
}
