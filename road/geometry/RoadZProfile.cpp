/*
 * Height profiles of links: add, get, set and delete of the profiles and their nodes, the
 * builder update that turns the given nodes into the working pieces (with the conditions of the
 * junctions at the link's ends), and the elevation range of links.
 *
 * A profile record lives inside its link (roadZProfile.h); its registry object (type 80..82)
 * is a child of the link, its given nodes are children of the profile object.
 */
#include "road/geometry/roadZProfile.h"
#include "road/geometry/roadFileSeg.h"
#include "road/geometry/roadJunction.h"

#include "road/core/roadRefConv.h"
#include "road/core/roadUpd.h"
#include "road/geometry/roadLane.h"
#include "road/geometry/roadLink.h"
#include "road/roadLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

namespace {

// Tolerance for comparing positions along the link and for recognising ROAD_NODE_UNSET. It absorbs
// rounding only; the much coarser EndSnap is what joins a nearly final node to the link's end.
constexpr double Eps = 1e-9;
constexpr double EndSnap = 0.001;   /* a last node this close to L is the end node */

bool isProfileType(int t) { return t >= OT_ElevProfile && t <= OT_CamberProfile; }
// ROAD_NODE_UNSET marks a value or slope that was not given. Test for it here before doing
// arithmetic, because a shifted or scaled marker would pass as a real number.
bool isSet(double v) { return std::fabs(v - ROAD_NODE_UNSET) > Eps; }
// Leaves the unset marker as it is, so converting between percent and plain grades cannot turn a
// missing value into a given one.
double scaled(double v, double f) { return isSet(v) ? v * f : v; }

// The cast relies on Head being the first part of tRoadNode1D and on the list holding nodes of
// kind NK_Node1D, as both lists of a profile do. The index is not checked.
tRoadNode1D& nodeAt(const tRoadNodeList* list, int i)
{
    return *reinterpret_cast<tRoadNode1D*>(list->Items[i]);
}

/* The link record of a profile object, NULL when its parent is no link. */
tRoadLink* linkOf(const tRoadObj* profile)
{
    const tRoadObj* p = profile != nullptr ? profile->Parent : nullptr;
    return p != nullptr && p->Type == OT_Link ? static_cast<tRoadLink*>(p->Record) : nullptr;
}

// Goes through the registry by ObjId rather than a pointer in the record, so the profile must be
// registered. The profile itself must not be null here.
tRoadLink* linkOf(const tRoad* road, const tRoadZProfile* profile)
{
    return linkOf(roadObjEntry(road, profile->ObjId));
}

const tRoadObj* refLineEntry(const tRoad* road, const tRoadLink* link)
{
    return link != nullptr ? roadObjEntry(road, link->RefLine.ObjId) : nullptr;
}

/* With grades in percent, the factor on a node's value and on its slope for a profile kind. */
void percentFactors(const tRoad* road, int kind, double factor, double* onValue, double* onSlope)
{
    *onValue = *onSlope = 1.0;
    // Only slope and elevation profiles are affected. For a slope profile the node value is itself
    // a grade, while for elevation the value is a height and just its derivative is a grade. With
    // factor 0.01 an elevation slope of 5 is stored as 0.05; reading back uses 100. Camber keeps
    // 1.0 for both.
    if (roadGradeInPercent(road) != 1)
        return;
    if (kind == ROAD_ZP_SLOPE)
        *onValue = factor;
    else if (kind == ROAD_ZP_ELEV)
        *onSlope = factor;
}

tRoadNode1D nodeFromParam(const tRoadNodeParam& p, int refObj, double onValue, double onSlope)
{
    tRoadNode1D n = {};
    // No object id yet: the id comes with the insertion into a list.
    n.Head.Id = -1;
    n.sOffset = p.s;
    n.sRefKind = p.sRefKind;
    // Value and Slope hold what was given, a and b the polynomial coefficients. They start out
    // equal, but the update treats them separately, so code that shifts a node has to look at
    // both.
    n.Value = n.a = scaled(p.Value, onValue);
    n.Slope = n.b = scaled(p.Slope, onSlope);
    n.c = p.c;
    n.d = p.d;
    n.Interp = p.Interp;
    n.RefObj = refObj;
    return n;
}

/* Replaces the given nodes by the record's, in their order along the link; the next update
 * places them exactly. */
void replaceNodes(tRoad* road, tRoadZProfile* profile, const tRoadLink* link,
                  const tRoadZProfileParam* param, double onValue, double onSlope)
{
    roadNodeListDelRange(road, &profile->Nodes, 0, profile->Nodes.Count - 1);
    const double L = link->RefLine.Length;
    for (int i = 0; i < param->nNodes; ++i) {
        const tRoadNodeParam& p = param->Nodes[i];
        const tRoadNode1D n = nodeFromParam(p, -1, onValue, onSlope);
        // Reference kinds 1 and 3 measure back from the link's end. With L = 250 and p.s = 10 the
        // node is sorted in at 240, while its own sOffset stays 10 and its kind is kept, so it can
        // be placed again when the length changes.
        const double s = p.sRefKind == 1 || p.sRefKind == 3 ? L - p.s : p.s;
        roadNodeListInsert(road, &profile->Nodes, s, &n, -1);
    }
}

/* The profile record of an id after the common checks; NULL with the code in *rc. */
tRoadZProfile* checkedProfile(tRoad* road, const char* op, const char* Op, const char* typeWord,
                              int id, int* rc, tRoadLink** link)
{
    // Two ways to fail: an id that does not pass the check gives -7, the later checks give the
    // code of the message they add. The caller's *rc is written only on failure, so the null
    // return is what has to be tested.
    if (int r = roadObjCheck(road, op, id, -1); r != 0) {
        *rc = -7;
        return nullptr;
    }
    tRoadObj* e = roadObjEntry(road, id);
    *link = linkOf(e);
    // The parent is tested before the type, so an object that is neither a profile nor a child of
    // a link is reported for its parent.
    if (*link == nullptr) {
        *rc = roadMsgAdd(road, -16, ROAD_MSG_ERR, "%s - invalid or unknown parent object", Op);
        return nullptr;
    }
    if (!isProfileType(e->Type)) {
        *rc = roadMsgAdd(road, -16, ROAD_MSG_ERR, "%s - invalid %s type '%d'", Op, typeWord,
                         e->Type);
        return nullptr;
    }
    return static_cast<tRoadZProfile*>(e->Record);
}

// Of the masked state bits, exactly those of ROAD_SF_EDIT must be set; another bit of the mask
// being on makes this false.
bool editMode(const tRoad* road) { return (road->StateFlags & 0x50003u) == ROAD_SF_EDIT; }

} // namespace

/* ---------------- Records ---------------- */

int roadZProfileInit(tRoad* road, tRoadZProfile* profile, int linkId, int kind, int type,
                     int wantedId)
{
    // The record belongs to the link and is only registered here. Kind and type must agree (kind =
    // type - OT_ElevProfile), because Kind selects the formulas and type the registry entry. If
    // registration fails, ObjId stays -1, which lets a later add try again.
    if (profile == nullptr)
        return -1;
    profile->Kind = kind;
    // Mode 1 takes node heights as absolute; mode 0 measures them from the height of the link's
    // start point.
    profile->HeightMode = 1;
    profile->Smoothing = 0;
    profile->Nodes = {0, 0, NK_Node1D, -1, nullptr};
    profile->Pieces = {0, 0, NK_Node1D, -1, nullptr};
    profile->ZeroPiece = 0;
    const int id = roadObjAdd(road, linkId, type, profile, wantedId);
    profile->ObjId = id >= 0 ? id : -1;
    if (id < 0)
        return -1;
    // Only the given nodes get an owner. The pieces stay at owner -1 since they are working data,
    // rebuilt by each successful update.
    profile->Nodes.OwnerId = id;
    roadUpdRegister(road, id);
    return 0;
}

// Sets ZeroPiece when the profile is zero over the whole link: exactly two nodes, thus one piece
// from start to end, with all four coefficients of the first being +0. Must run after the pieces
// have been built, and code that changes them has to reset the flag.
void roadZProfileMarkZero(tRoadZProfile* profile)
{
    if (profile == nullptr)
        return;
    profile->ZeroPiece = 0;
    const tRoadNodeList& list = profile->Pieces;
    if (list.Count != 2 || list.Items == nullptr || list.Items[0] == nullptr)
        return;
    /* Bit for bit +0: a -0 coefficient can give a -0 value, which the evaluation keeps. */
    const auto* nd = reinterpret_cast<const tRoadNode1D*>(list.Items[0]);
    const double c[4] = {nd->a, nd->b, nd->c, nd->d};
    const double zero[4] = {0, 0, 0, 0};
    profile->ZeroPiece = std::memcmp(c, zero, sizeof c) == 0 ? 1 : 0;
}

// Takes the profile out of the registry but leaves the record's memory alone. The nodes go first,
// while the list still has its owner id and the profile object still exists.
void roadZProfileClear(tRoad* road, tRoadZProfile* profile)
{
    if (profile == nullptr)
        return;
    roadNodeListClear(road, &profile->Nodes);
    roadNodeListClear(road, &profile->Pieces);
    profile->ZeroPiece = 0;
    const tRoadObj* e = roadObjEntry(road, profile->ObjId);
    // The entry is deleted only if it still points to this record, so an ObjId that now stands for
    // something else does not remove a foreign object.
    if (e != nullptr && e->Record == profile)
        roadObjDel(road, profile->ObjId);
    profile->ObjId = -1;
    profile->Nodes.OwnerId = -1;
}

/* ---------------- Operations ---------------- */

int RoadAddZProfileWithId(tRoad* road, int linkId, int type, const tRoadZProfileParam* param,
                          int wantedId)
{
    if (roadObjCheck(road, "adding z profile", linkId, OT_Link) != 0)
        return -1;
    if (!isProfileType(type)) {
        roadMsgAdd(road, -16, ROAD_MSG_ERR, "Adding z profile - invalid profile type '%d'", type);
        return -1;
    }
    auto* link = static_cast<tRoadLink*>(roadObjEntry(road, linkId)->Record);
    // The three types are consecutive, so the difference is both the kind and the index into the
    // link's ZProfile array.
    const int kind = type - OT_ElevProfile;
    tRoadZProfile* profile = link->ZProfile[kind];
    if (profile == nullptr)
        return -1;   /* the link makes its three records with itself */
    // A profile that is already registered is reused: its id is returned and wantedId has no
    // effect. An add can therefore also serve to change the settings and nodes of an existing
    // profile.
    if (profile->ObjId == -1 &&
        roadZProfileInit(road, profile, linkId, kind, type, wantedId) != 0)
        return -1;
    if (param != nullptr) {
        profile->HeightMode = param->HeightMode;
        profile->Smoothing = param->Smoothing;
        // Without nodes in the parameter the existing ones stay. When they are replaced, the end
        // junctions are touched too, since their heights may depend on this link.
        if (param->Nodes != nullptr && param->nNodes > 0) {
            replaceNodes(road, profile, link, param, 1.0, 1.0);
            roadLinkTouchEndJunctions(road, linkId);
        }
    }
    roadUpdMarkObj(road, profile->ObjId);
    return profile->ObjId;
}

int RoadAddZProfile(tRoad* road, int linkId, int type, const tRoadZProfileParam* param)
{
    return RoadAddZProfileWithId(road, linkId, type, param, -1);
}

// Adds one given node and returns its object id, or -1. The pieces are not changed here; the node
// takes effect with the next update, for which it is marked.
int RoadAddZProfileNode(tRoad* road, int profileId, const tRoadNodeParam* param, int refObj,
                        int wantedId)
{
    if (roadObjCheck(road, "adding node to z profile", profileId, -1) != 0 || param == nullptr)
        return -1;
    const tRoadObj* e = roadObjEntry(road, profileId);
    tRoadLink* link = linkOf(e);
    if (!isProfileType(e->Type) || link == nullptr ||
        (param->sRefKind != 0 && param->sRefKind != 1))
        return -1;
    auto* profile = static_cast<tRoadZProfile*>(e->Record);
    const tRoadObj* rl = refLineEntry(road, link);
    // The stored positions have to fit the present link length before the new node is sorted in
    // among them; otherwise it would be compared with outdated ones.
    roadNodeListRescale(road, rl, &profile->Nodes, link->RefLine.Length);
    const double s =
        roadObjCalcRefS(road, OT_Node1D, rl, refObj, param->s, param->sRefKind, 0, 0);
    // A node before the link's start is refused, just as the update would drop it. Rounding within
    // Eps below zero is let through.
    if (s < -Eps)
        return -1;
    double onValue, onSlope;
    percentFactors(road, profile->Kind, 0.01, &onValue, &onSlope);
    const tRoadNode1D n = nodeFromParam(*param, refObj, onValue, onSlope);
    const int i = roadNodeListInsert(road, &profile->Nodes, s, &n, wantedId);
    if (i < 0)
        return -1;
    const int id = profile->Nodes.Items[i]->Id;
    roadUpdMarkObj(road, id);
    roadLinkTouchEndJunctions(road, e->Parent->Id);
    return id;
}

// Returns the number of nodes copied, 0 for a profile without nodes, or a negative code. The node
// array is allocated here and handed to the caller, who has to release it.
int RoadGetZProfile(tRoad* road, int profileId, tRoadZProfileParam* out)
{
    int rc = 0;
    tRoadLink* link = nullptr;
    const tRoadZProfile* profile =
        checkedProfile(road, "getting z profile", "Getting z profile", "object", profileId, &rc,
                       &link);
    if (profile == nullptr)
        return rc;
    if (out == nullptr)
        return -1;
    out->HeightMode = profile->HeightMode;
    out->Smoothing = profile->Smoothing;
    // Cleared before the early returns below, so an empty profile or a failed allocation leaves a
    // null array with count 0.
    out->Nodes = nullptr;
    out->nNodes = 0;
    const tRoadNodeList& list = profile->Nodes;
    if (list.Count <= 0 || list.Items == nullptr)
        return 0;
    auto* nodes = static_cast<tRoadNodeParam*>(
        calloc(static_cast<size_t>(list.Count), sizeof(tRoadNodeParam)));
    if (nodes == nullptr)
        return -4;
    double onValue, onSlope;
    percentFactors(road, profile->Kind, 100.0, &onValue, &onSlope);
    int n = 0;
    for (int i = 0; i < list.Count; ++i) {
        const tRoadNode1D& nd = nodeAt(&list, i);
        // Nodes with an automatic reference are left out, so n can be smaller than the list's
        // count; the array is sized for the full list and its tail stays unused.
        if (nd.RefObj == ROAD_NODE_AUTO_REF)
            continue;
        nodes[n++] = {nd.sOffset, scaled(nd.Value, onValue), scaled(nd.Slope, onSlope),
                      ROAD_NODE_UNSET, ROAD_NODE_UNSET, nd.sRefKind, nd.Interp};
    }
    out->Nodes = nodes;
    out->nNodes = n;
    return n;
}

// Replaces settings and nodes together, in contrast to RoadAddZProfileNode. A parameter without
// nodes empties the list, and the next update then derives the heights from the link's ends.
int RoadSetZProfile(tRoad* road, int profileId, const tRoadZProfileParam* param)
{
    int rc = 0;
    tRoadLink* link = nullptr;
    tRoadZProfile* profile =
        checkedProfile(road, "setting z profile", "Setting z profile", "profile", profileId, &rc,
                       &link);
    if (profile == nullptr)
        return rc;
    if (param == nullptr)
        return -1;
    profile->HeightMode = param->HeightMode;
    profile->Smoothing = param->Smoothing;
    /* An editor changes nodes one by one through the node operations. */
    if (editMode(road)) {
        roadUpdMarkObj(road, profileId);
        return 0;
    }
    // Works on a shallow copy, so that a missing array or a negative count can be turned into zero
    // nodes without touching the caller's constant parameter.
    tRoadZProfileParam nodes = *param;
    if (nodes.Nodes == nullptr || nodes.nNodes < 0)
        nodes.nNodes = 0;
    double onValue, onSlope;
    percentFactors(road, profile->Kind, 0.01, &onValue, &onSlope);
    replaceNodes(road, profile, link, &nodes, onValue, onSlope);
    roadUpdMarkObj(road, profileId);
    roadLinkTouchEndJunctions(road, link->ObjId);
    return 0;
}

// Empties the profile but keeps its object and record, so the id remains usable and nodes can be
// added again. Removal from the registry is done by roadZProfileClear.
void RoadDeleteZProfile(tRoad* road, int profileId)
{
    if (roadObjCheck(road, "deleting z profile", profileId, -1) != 0)
        return;
    const tRoadObj* e = roadObjEntry(road, profileId);
    if (!isProfileType(e->Type)) {
        roadMsgAdd(road, -16, ROAD_MSG_ERR, "Deleting z profile - invalid profile type '%d'",
                   e->Type);
        return;
    }
    auto* profile = static_cast<tRoadZProfile*>(e->Record);
    // The mark goes on the link's reference line rather than on the emptied profile.
    if (const tRoadLink* link = linkOf(e))
        roadUpdMarkObj(road, link->RefLine.ObjId);
    roadNodeListDelRange(road, &profile->Nodes, 0, profile->Nodes.Count - 1);
    roadNodeListClear(road, &profile->Pieces);
    profile->ZeroPiece = 0;
}

/* ---------------- Update ---------------- */

int roadZProfileEndCond(tRoad* road, tRoadLink* link, int kind, int end, tRoadNodeList* pieces,
                        int* juncFlag, double* value, double* slope)
{
    if (link == nullptr)
        return 0;
    const double L = link->RefLine.Length;
    int endNode = -1;
    if (pieces != nullptr && pieces->Count > 0) {
        const int i = end == 0 ? 0 : pieces->Count - 1;
        const tRoadNode1D& n = nodeAt(pieces, i);
        const double at = end == 0 ? 0.0 : L;
        // A node counts as the end node by its position, or by a zero offset from that very end:
        // sRefKind 0 refers to the start and 1 to the end, matching the values of end.
        if (std::fabs(n.Head.s - at) <= Eps || (std::fabs(n.sOffset) <= Eps && n.sRefKind == end))
            endNode = i;
    }
    tRoadJuncHeight j{};
    if (roadJunctionEndHeight(road, link, end, &j) != 0)
        return 0;
    // Sign between the junction's main direction and the link's. With SameAngleAsMain set it is +1
    // at end 0 and -1 at end 1; without it the signs swap. Rates along the link and the lateral
    // slope change sign with the direction, while height and camber do not.
    const double sigma = (end == 0) == (j.SameAngleAsMain != 0) ? 1.0 : -1.0;
    auto times = [sigma](double rate) { return isSet(rate) ? sigma * rate : ROAD_NODE_UNSET; };
    // Other junction kinds fix just the height. Slope and camber profiles are free there, the
    // gradient is left unset, and the given end node stays in the list.
    if (j.Kind != 10 && j.Kind != 20) {
        if (kind != ROAD_ZP_ELEV)
            return 0;
        *value = j.z;
        *slope = ROAD_NODE_UNSET;
        *juncFlag = 0;
        return 1;
    }
    /* These junctions keep the heights of the link end they were built from. */
    *juncFlag = 1;
    const double a = link->End[end].LatOffset;
    switch (kind) {
    // The height is moved sideways by the link's lateral offset a. With z = 100, LatSlope = 0.02,
    // Camber = 0 and a = 3, sigma = 1 gives 100 - 0.02 * 3 = 99.94, and sigma = -1 gives 100.06.
    case ROAD_ZP_ELEV:
        *value = j.z + (-sigma * j.LatSlope + j.Camber * a) * a;
        *slope = times(j.Slope);
        break;
    case ROAD_ZP_SLOPE:
        *value = sigma * j.LatSlope;
        *slope = times(j.SlopeRate);
        break;
    default:
        *value = j.Camber;
        *slope = times(j.CamberRate);
        break;
    }
    // The junction's values take the place of the given end node, so it is removed from the
    // working copy. The user's node in the profile's own list is not touched.
    if (endNode >= 0)
        roadNodeListDelIdx(road, pieces, endNode);
    return 1;
}

// Rebuilds the pieces from the given nodes: place copies of them, raise relative heights, find the
// conditions at both ends, snap the last node, then complete the list and pass the results to the
// link, the road's box and the dependants. The link's length and start height must be up to date
// before this runs.
int roadZProfileUpdate(tRoad* road, tRoadZProfile* profile)
{
    tRoadLink* link = profile != nullptr ? linkOf(road, profile) : nullptr;
    if (link == nullptr)
        return -1;
    const double L = link->RefLine.Length;
    const tRoadObj* rl = refLineEntry(road, link);
    const int kind = profile->Kind;
    const bool elev = kind == ROAD_ZP_ELEV;
    const double z0 = link->RefLine.StartPos[2];
    tRoadNodeList& nodes = profile->Nodes;
    tRoadNodeList& work = profile->Pieces;

    // The given nodes are rescaled first, since the positions calculated below depend on the
    // link's present length.
    roadNodeListRescale(road, rl, &nodes, L);
    roadNodeListClear(road, &work);
    work = {0, 0, NK_Node1D, -1, nullptr};
    profile->ZeroPiece = 0;
    // Runs backwards because a node may be deleted on the way; the indices still to be visited
    // then stay valid.
    for (int i = nodes.Count - 1; i >= 0; --i) {
        const tRoadNode1D& n = nodeAt(&nodes, i);
        const double s =
            roadObjCalcRefS(road, OT_Node1D, rl, n.RefObj, n.sOffset, n.sRefKind, 0, 0);
        if (s < -Eps) {
            roadNodeListDelIdx(road, &nodes, i);   /* before the link's start: gone for good */
            continue;
        }
        // The pieces get copies without an id, so changes to them, such as the height shift or the
        // end snap, do not reach the given nodes or their objects.
        tRoadNode1D copy = n;
        copy.Head.Id = -1;
        roadNodeListInsert(road, &work, s, &copy, -1);
    }
    const bool relative = elev && profile->HeightMode == 0;
    if (relative) {
        // Relative heights become absolute in the copies only: a value of 1.5 with a start height
        // of 200 becomes 201.5. Shifting the given nodes instead would add the start height again
        // at each update. Polynomial nodes carry their height in a, so that is raised too.
        for (int i = 0; i < work.Count; ++i) {
            tRoadNode1D& n = nodeAt(&work, i);
            if (isSet(n.Value))
                n.Value += z0;
            if (n.Interp == NI_Poly)
                n.a += z0;
        }
    }
    // Reads from the given nodes, not the copies, since the end condition may already have removed
    // a copy, even the sole one. The start height is therefore added here once more; an unset
    // value counts as 0.
    auto givenValue = [&](int i) {
        const double v = nodeAt(&nodes, i).Value;
        return (isSet(v) ? v : 0.0) + (relative ? z0 : 0.0);
    };

    int flag0 = 0, flag1 = 0;
    double v0 = 0, d0 = ROAD_NODE_UNSET, v1 = 0, d1 = ROAD_NODE_UNSET;
    if (roadZProfileEndCond(road, link, kind, 0, &work, &flag0, &v0, &d0) == 0) {
        // An elevation profile without nodes takes the height of the junction at the other end, or
        // else that of the start point. Slope and camber default to 0.
        if (nodes.Count == 0) {
            tRoadJuncHeight j{};
            v0 = !elev ? 0.0 : roadJunctionEndHeight(road, link, 1, &j) == 0 ? j.z : z0;
        } else {
            v0 = givenValue(0);
        }
    }
    // Without a junction condition, an elevation profile ends at the height of the reference
    // line's end point if that line has an end reference. Otherwise the last given node decides,
    // or v0, which makes the profile level when there are no nodes.
    if (roadZProfileEndCond(road, link, kind, 1, &work, &flag1, &v1, &d1) == 0) {
        if (elev && link->RefLine.EndRef != -1)
            v1 = link->RefLine.EndPos[2];
        else
            v1 = nodes.Count > 0 ? givenValue(nodes.Count - 1) : v0;
    }
    if (work.Count > 0) {
        tRoadNodeHead* last = work.Items[work.Count - 1];
        // A last node at 99.9995 on a link of length 100 is moved to 100, so that no sliver piece
        // remains behind it. Its predecessor's sNext and ds must follow, or the two pieces would
        // no longer meet.
        if (std::fabs(last->s - L) <= EndSnap && last->s != L) {
            last->s = L;
            last->sNext = L;
            last->ds = 0;
            if (work.Count > 1) {
                work.Items[work.Count - 2]->sNext = L;
                work.Items[work.Count - 2]->ds = L - work.Items[work.Count - 2]->s;
            }
        }
    }
    roadNodeListComplete(road, &work, NI_Cubic, profile->Smoothing, 0.0, v0, d0, flag0, L, v1, d1,
                         flag1);
    // At a node the local distance is 0, so the polynomial's value is simply a. The first and last
    // node thus give the heights of the link's ends.
    if (elev && work.Count > 0) {
        link->End[0].z = nodeAt(&work, 0).a;
        link->End[1].z = nodeAt(&work, work.Count - 1).a;
    }
    roadZProfileMergeFileSegs(road, profile, link);
    if (elev && work.Count > 0) {
        // The start values are inverted, so if the range call leaves them as they are, neither min
        // nor max changes the box. The limits of -1000 and 10000 keep extreme heights from
        // stretching it.
        double lo = 1e300, hi = -1e300;
        roadNodeListGetRange(road, &work, &lo, &hi);
        if (lo > -1000)
            road->BBox[2] = std::min(road->BBox[2], lo);
        if (hi < 10000)
            road->BBox[5] = std::max(road->BBox[5], hi);
    }
    for (int i = 0; i < nodes.Count; ++i) {
        if (tRoadObj* ne = roadObjEntry(road, nodes.Items[i]->Id))
            roadUpdMarkDependants(road, ne);
    }
    if (tRoadObj* pe = roadObjEntry(road, profile->ObjId))
        roadUpdMarkDependants(road, pe);
    return 0;
}

/* The ramp goes into the given nodes, since the next update rebuilds the pieces from them:
 * dz * s / L towards the end, dz * (L - s) / L towards the start. An end without a given node
 * first gets one with the value the pieces have there, so that after that update the
 * connected end has moved by dz and the far end has not. The pieces lean at once as well. */
int roadZProfileScaleSlope(tRoad* road, tRoadLink* link, double dz, int end)
{
    tRoadZProfile* elev = link != nullptr ? link->ZProfile[ROAD_ZP_ELEV] : nullptr;
    const double L = link != nullptr ? link->RefLine.Length : 0;
    if (elev == nullptr || L <= Eps)
        return 0;
    // A profile with the flag still set would count as zero although the ramp below gives it
    // coefficients.
    elev->ZeroPiece = 0;   /* the pieces lean now; the next finish looks again */
    tRoadNodeList& work = elev->Pieces;
    tRoadNodeList& nodes = elev->Nodes;
    const int nWork = work.Count;
    // Share of dz at position s: 1 at the moved end, 0 at the far end. For L = 200, s = 50 and dz
    // = 4, moving end 1 adds 1 there, moving end 0 adds 3.
    auto weight = [&](double s) { return end == 0 ? (L - s) / L : s / L; };

    /* Where each given node lies on the link, as the update will place it. */
    const tRoadObj* rl = refLineEntry(road, link);
    auto placed = [&](const tRoadNode1D& n) {
        return roadObjCalcRefS(road, OT_Node1D, rl, n.RefObj, n.sOffset, n.sRefKind, 0, 0);
    };
    if (nWork > 0 && elev->ObjId >= 0) {
        bool has[2] = {false, false};
        for (int i = 0; i < nodes.Count; ++i) {
            const double s = placed(nodeAt(&nodes, i));
            // Uses the same tolerance with which the update snaps the last node to the end, so a
            // node that will become the end node is not doubled.
            has[0] = has[0] || std::fabs(s) <= EndSnap;
            has[1] = has[1] || std::fabs(s - L) <= EndSnap;
        }
        /* Relative heights are measured from the start point as it is now. */
        const double base = elev->HeightMode == 0 ? link->RefLine.StartPos[2] : 0;
        for (int k = 0; k < 2; ++k) {
            if (has[k])
                continue;
            const tRoadNode1D& at = nodeAt(&work, k == 0 ? 0 : nWork - 1);
            const tRoadNode1DParam p = {0, at.a - base, ROAD_NODE_UNSET, ROAD_NODE_UNSET,
                                        ROAD_NODE_UNSET, k, NI_Cubic};
            if (RoadAddNode1D(road, elev->ObjId, &p, -1, -1) < 0)
                return -1;
        }
    }
    /* A connect at node 0 has moved the start point already, and relative heights with it. */
    const double z0Shift = elev->HeightMode == 0 && end == 0 ? dz : 0;
    for (int i = 0; i < nodes.Count; ++i) {
        tRoadNode1D& nd = nodeAt(&nodes, i);
        const double w = weight(placed(nd));
        if (isSet(nd.Value))
            nd.Value += dz * w - z0Shift;
        if (nd.Interp == NI_Poly)
            nd.a += dz * w - z0Shift;
        // The ramp is linear, so its derivative is the same everywhere: -dz / L when the start
        // moves, dz / L when the end does. An unset slope stays unset.
        if (isSet(nd.Slope))
            nd.Slope += end == 0 ? -dz / L : dz / L;
        if (nd.Head.Id >= 0)
            roadUpdMarkObj(road, nd.Head.Id);
    }
    // Adding a linear ramp to a cubic changes just a and b; c and d stay valid. Here the absolute
    // heights are shifted, so z0Shift plays no part.
    for (int i = 0; i < nWork; ++i) {
        tRoadNode1D& nd = nodeAt(&work, i);
        nd.a += dz * weight(nd.Head.s);
        nd.b += end == 0 ? -dz / L : dz / L;
    }
    if (elev->ObjId >= 0)
        roadUpdMarkObj(road, elev->ObjId);
    return 0;
}

/* ---------------- Elevation range ---------------- */

int RoadGetElevationBBox(tRoad* road, int id, tRoadElevBBox* out)
{
    if (roadObjCheck(road, "getting elevation bounding box", id, -1) != 0)
        return -7;
    const tRoadObj* e = roadObjEntry(road, id);
    if (e->Type == OT_Link) {
        const auto* link = static_cast<const tRoadLink*>(e->Record);
        if (out != nullptr) {
            out->Min[0] = 0;
            out->Min[1] = link->BBox[2];
            out->Max[0] = link->RefLine.Length;
            out->Max[1] = link->BBox[5];
        }
        return 0;
    }
    if (e->Type == OT_Route) {
        /* The range over the route's parts comes with the route records. */
        if (out != nullptr) {
            // An inverted range, minimum above maximum, stands for an empty one; callers should
            // test for this before using the numbers as heights.
            out->Min[0] = 0, out->Min[1] = 1e9;
            out->Max[0] = 0, out->Max[1] = -1e9;
        }
        return 0;
    }
    return roadMsgAdd(road, -7, ROAD_MSG_ERR,
                      "Getting elevation bounding box - elevation for objects of type '%s' not "
                      "available",
                      roadObjTypeName(e->Type));
}

/* ---------------- Operation table row ---------------- */

int roadZProfileOpAdd(tRoad* road, const tRoadObjAddArgs* a)
{
    return RoadAddZProfileWithId(road, a->ParentId, a->Type,
                                 static_cast<const tRoadZProfileParam*>(a->Param), a->WantedId);
}

int roadZProfileOpGet(tRoad* road, int id, int, void* param)
{
    return RoadGetZProfile(road, id, static_cast<tRoadZProfileParam*>(param));
}

int roadZProfileOpSet(tRoad* road, int id, int, const void* param)
{
    return RoadSetZProfile(road, id, static_cast<const tRoadZProfileParam*>(param));
}

// Returns 0 in every case, since RoadDeleteZProfile has no result; a refused id shows up only
// through the checks made there.
int roadZProfileOpDelete(tRoad* road, int id)
{
    RoadDeleteZProfile(road, id);
    return 0;
}

int roadZProfileOpUpdate(tRoad* road, tRoadObj* entry, int phase)
{
    // The profile does its work in phase 2 alone; other phases count as done.
    if (phase != PHASE_2 || entry == nullptr)
        return 0;
    return roadZProfileUpdate(road, static_cast<tRoadZProfile*>(entry->Record));
}

// Reports what must be updated after the profile: junctions at the link's ends, lane paths of each
// lane section, user paths, and objects on the reference line. Together with
// roadZProfilePredecessors it defines the update order, so a new user of the heights has to be
// added here.
void roadZProfileSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                            void* ctx)
{
    const tRoadLink* link = linkOf(x);
    if (phase != PHASE_2 || link == nullptr)
        return;
    roadLinkVisitEndJunctions(road, link->ObjId, visit, ctx);
    for (const tRoadLaneSection* ls = link->FirstLaneSection; ls != nullptr; ls = ls->Next)
        roadLaneSectionVisitLanePaths(road, ls->ObjId, 0, visit, ctx);
    roadUpdVisitUserPaths(link, visit, ctx);
    /* Everything on the link's reference line follows its heights, but for signs and lights. */
    if (const tRoadRefObjLists* lists = link->RefLine.ObjLists) {
        for (int k = 0; k < OLK_N; ++k) {
            if (k == OLK_TrfSign || k == OLK_TrfLight)
                continue;
            const tRoadObjList& l = lists->Lists[k];
            for (int i = 0; i < l.Count; ++i) {
                // These objects are asked for in phase 7, well after the profile's own phase 2,
                // when the pieces they read have been rebuilt.
                if (l.Items[i] != nullptr)
                    visit(ctx, l.Items[i]->ObjId, PHASE_7);
            }
        }
    }
}

void roadZProfilePredecessors(tRoad*, const tRoadObj* x, int phase, tRoadUpdVisit visit, void* ctx)
{
    if (phase != PHASE_2 || x == nullptr)
        return;
    // The link's phase 1 has to come first because the profile update reads the reference line's
    // length and start height.
    if (x->Parent != nullptr && x->Parent->Type == OT_Link)
        visit(ctx, x->Parent->Id, PHASE_1);
    const auto* profile = static_cast<const tRoadZProfile*>(x->Record);
    // The given nodes are inputs of the profile, so a change to one of them leads to a rebuild of
    // the pieces.
    for (int i = 0; profile != nullptr && i < profile->Nodes.Count; ++i)
        visit(ctx, profile->Nodes.Items[i]->Id, PHASE_VIRTUAL);
}

// Hands out the given nodes, not the pieces. The pointer leads into the profile record, so it is
// valid only as long as that record, and changes through it act on the profile directly.
tRoadNodeList* roadZProfileNodeList(tRoad*, tRoadObj* x)
{
    return x != nullptr && x->Record != nullptr ? &static_cast<tRoadZProfile*>(x->Record)->Nodes
                                                : nullptr;
}
