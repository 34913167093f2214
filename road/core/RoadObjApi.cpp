/*
 * The generic object API: add, get, set and delete of any type through the operation table, and
 * the attributes many types share (depends-on object, tag, user type).
 */
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"
#include "road/core/roadRefConv.h"
#include "road/core/roadUpd.h"
#include "road/roadLib.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Added when a user type is set and subtracted when it is read, so user type 5 goes down to the
// object as 2005 and comes back as 5.
constexpr int UserTypeBias = 2000;

/* The entry of an id that names an object: road with objects, id up to the highest, slot used. */
tRoadObj* liveEntry(const tRoad* road, int id)
{
    // MaxUsedObjId is itself a valid id, hence the > test. A missing road, an empty road and an id
    // out of range all give null, so callers only test the pointer.
    if (road == nullptr || road->nObjs == 0 || id < 0 || id > road->MaxUsedObjId)
        return nullptr;
    return roadObjEntry(road, id);
}

bool inRange(int t, int lo, int hi) { return t >= lo && t <= hi; }

// The two ranges rest on the numeric order of the OT_ values. A marker type placed outside them
// has to be named here, or the depends-on calls will not treat it as a marker.
bool isMarker(int t)
{
    return inRange(t, OT_MarkerDrvSpeed, OT_MarkerDrvPylon) ||
           inRange(t, OT_MarkerDrivManCmd, OT_MarkerDrivManTrigger) || t == OT_MarkerEnvWind ||
           t == OT_MarkerUser;
}

bool isProfile(int t) { return inRange(t, OT_ElevProfile, OT_CamberProfile); }
bool isPath(int t) { return t == OT_LanePath || t == OT_UserPath || t == OT_ConPath; }

bool isOneOf(int t, std::initializer_list<int> set)
{
    for (int x : set) {
        if (x == t)
            return true;
    }
    return false;
}

} // namespace

int RoadAddObject(tRoad* road, int parentId, int side, int type, const void* param, int index)
{
    return RoadAddObjectWithId(road, parentId, side, type, param, index, -1, -1);
}

int RoadAddObjectWithId(tRoad* road, int parentId, int side, int type, const void* param,
                        int index, int extra, int wantedId)
{
    // The initialiser goes by position: type comes before parentId here, the reverse of the
    // parameter list. The arguments live on this stack frame, so their address is good only during
    // the call.
    const tRoadObjAddArgs args = {type, parentId, side, param, index, extra, wantedId};
    return roadObjOpAdd(road, &args);
}

// The update runs only for an unfinished road in edit mode with none of the reading, writing and
// 0x40000 flags set. In every other state, and for a null road, the read goes straight to
// roadObjOpGet.
int RoadGetObject(tRoad* road, int id, int type, void* param)
{
    /* In edit mode a client reads what its own changes made, so pending updates run first. */
    if (road != nullptr && (road->StateFlags & ROAD_SF_EDIT) != 0 &&
        (road->StateFlags & (ROAD_SF_READING | ROAD_SF_WRITING | 0x40000u)) == 0 &&
        !road->Finished)
        RoadBuilderUpdate(road, MAX_PHASES);
    return roadObjOpGet(road, id, type, param);
}

int RoadSetObject(tRoad* road, int id, int type, const void* param)
{
    const tRoadObj* e = liveEntry(road, id);
    // A missing object gets type -1, so a set with a real type on an unknown id ends in the
    // mismatch message below. A caller passing -1 as type would compare equal to it, which is why
    // that pair is turned away first.
    const int objType = e != nullptr ? e->Type : -1;
    if (e == nullptr && type == -1)
        return -1;
    if (objType != type) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Setting object - type mismatch: object has type '%d' but got '%d'", objType,
                   type);
        return -1;
    }
    return roadObjOpSet(road, id, type, param);
}

void RoadDeleteObject(tRoad* road, int id)
{
    // An id that names no object is ignored quietly; roadObjCheck is only asked about objects that
    // exist.
    const tRoadObj* e = liveEntry(road, id);
    if (e == nullptr)
        return;
    const int type = e->Type;
    if (roadObjCheck(road, "delete object", id, type) != 0)
        return;
    roadObjOpDelete(road, id, type);
}

// Returns 1 when the pairing is allowed, else 0. The type of the dependent object is tested first,
// then its parent, then the target. A node of a lane may depend on a lane or a segment, for
// example, but not on a reference line.
int roadObjCanDependOn(tRoad*, int type, int parentType, int targetType)
{
    const int t = targetType;
    if (type == OT_Node1D) {
        if (isProfile(parentType))
            return isOneOf(t, {OT_Link, OT_RefLine, OT_Segment});
        if (parentType == OT_Lane)
            return isOneOf(t, {OT_Lane, OT_Segment});
        if (parentType == OT_LatOffset)
            return isOneOf(t, {OT_Link, OT_RefLine, OT_Segment, OT_LaneSection});
        if (isPath(parentType))
            return t == OT_RefLine;
        return 0;
    }
    // Tested before the parent check below, so bridges and tunnels are accepted under any parent.
    if (type == OT_Bridge || type == OT_Tunnel)
        return isOneOf(t, {OT_Link, OT_RefLine, OT_Segment, OT_LaneSection});
    if (parentType != OT_RefLine)
        return 0;
    // The three groups from here on share link, reference line and segment as targets. This first
    // one also takes lane sections, lanes and paths; markers take the paths but no lanes or lane
    // sections; the strip and surface range takes lanes and lane sections but no paths.
    if (inRange(type, OT_BumpBeam, OT_BumpWave) ||
        isOneOf(type, {OT_Mount, OT_TrfBarrier, OT_RoadMarking, OT_RoadPainting, OT_GuidePost}))
        return isOneOf(t, {OT_Link, OT_RefLine, OT_Segment, OT_LaneSection, OT_Lane,
                           OT_LanePath, OT_UserPath, OT_ConPath});
    if (isMarker(type))
        return isOneOf(t, {OT_Link, OT_RefLine, OT_Segment, OT_LanePath, OT_UserPath,
                           OT_ConPath});
    if (inRange(type, OT_TreeStrip, OT_RoadSurface))
        return isOneOf(t, {OT_Link, OT_RefLine, OT_Segment, OT_LaneSection, OT_Lane});
    return 0;
}

namespace {

// Declared early because keepNodePlace needs it. The definition stands in a later unnamed
// namespace block, which in one source file is the same namespace.
const tRoadObj* refLineOf(const tRoadObj* link);

/* The lane section a node's owner measures along (lane widths, offsets of a lane section). */
const tRoadObj* ownerSection(const tRoadObj* owner)
{
    if (owner == nullptr)
        return nullptr;
    // A lateral offset can also hang directly under a link. It then has no section, and
    // keepNodePlace falls back to the link's reference line.
    if (owner->Type == OT_Lane || owner->Type == OT_LatOffset)
        return owner->Parent != nullptr && owner->Parent->Type == OT_LaneSection ? owner->Parent
                                                                                 : nullptr;
    return nullptr;
}

/* The link above an object, NULL when there is none. */
const tRoadObj* linkAbove(const tRoadObj* e)
{
    // The search starts at the object itself, so a link is its own answer.
    for (; e != nullptr; e = e->Parent) {
        if (e->Type == OT_Link)
            return e;
    }
    return nullptr;
}

/* A path that runs against its link. */
bool isReversedPath(const tRoad* road, int id)
{
    const tRoadObj* x = roadObjEntry(road, id);
    tRoadRefGeom g{};
    // Any Dir other than 1 counts as reversed. An object that is no path, or whose geometry fails,
    // counts as not reversed, which leaves the node's kind alone.
    return x != nullptr && isPath(x->Type) && roadObjOpGeom(road, x, &g) == 0 && g.Dir != 1;
}

/* Rewrites a node's given s against a new reference object so that the node stays where it is;
 * a failed conversion keeps the given s. */
void keepNodePlace(tRoad* road, const tRoadObj* e, tRoadNode1D* node, int oldRef, int newRef)
{
    // The kind flips only when exactly one of the two references runs against its link; between
    // two reversed paths nothing changes.
    int kind = node->sRefKind;
    if (isReversedPath(road, oldRef) != isReversedPath(road, newRef))
        kind = roadReverseSRef(kind);
    const tRoadObj* oldObj = roadObjEntry(road, oldRef);
    const tRoadObj* newObj = roadObjEntry(road, newRef);
    // Going from a path to something that is no path lifts kind 0 to 2 and kind 1 to 3. This keeps
    // the end the offset counts from, since RoadSetObjectNode1DList treats both 0 and 2 as from
    // the start. It works on the kind after the flip above.
    if (oldObj != nullptr && isPath(oldObj->Type) && (newObj == nullptr || !isPath(newObj->Type)) &&
        (kind == 0 || kind == 1))
        kind += 2;
    /* Without a new reference object the node measures along its owner's own extent again. */
    const tRoadObj* section = ownerSection(e->Parent);
    const tRoadObj* target = newObj;
    if (target == nullptr)
        target = section != nullptr ? section : refLineOf(linkAbove(e->Parent));
    double s = node->Head.s;   /* the node's s on the reference line */
    // A node under a lane section stores s from the section's start. With a section starting at
    // 100 and a node at 20, the conversion has to begin from 120.
    if (section != nullptr) {
        tRoadRefGeom g{};
        if (roadObjOpGeom(road, section, &g) != 0)
            return;
        s += g.Start;
    }
    double given = 0;
    if (target == nullptr || roadObjSToRef(road, s, kind, target->Id, &given) != 0)
        return;
    // Offset and kind are written together and only after the conversion succeeded, because the
    // number means nothing without its kind. Each early return above leaves both as they were.
    node->sOffset = given;
    node->sRefKind = kind;
}

} // namespace

// The result -1 stands both for a failed check and for a type without a depends-on id. A node's
// RefObj is returned as stored, so it can also be ROAD_NODE_AUTO_REF.
int RoadGetObjectDependsOn(tRoad* road, int id)
{
    if (roadObjCheck(road, "getting depending on", id, -1) != 0)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    /* The records of bumps and scene objects come with their own types. */
    if (e->Type == OT_Node1D)
        return static_cast<const tRoadNode1D*>(e->Record)->RefObj;
    if (isMarker(e->Type))
        return roadMarkerGetDependsOn(road, e);
    return -1;
}

int RoadSetObjectDependsOn(tRoad* road, int id, int targetId, int keepPosition)
{
    const char* op = "setting object depends on";
    // Both ids are checked before either entry is used, so the entries below are read without a
    // null test. A failed check gives -7, a refused pairing -1.
    if (roadObjCheck(road, op, id, -1) != 0 || roadObjCheck(road, op, targetId, -1) != 0)
        return -7;
    tRoadObj* e = roadObjEntry(road, id);
    const tRoadObj* target = roadObjEntry(road, targetId);
    const int parentType = e->Parent != nullptr ? e->Parent->Type : -1;
    if (!roadObjCanDependOn(road, e->Type, parentType, target->Type)) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Setting depending on - object of type '%s' cannot depend on object of type "
                   "'%s'",
                   roadObjTypeName(e->Type), roadObjTypeName(target->Type));
        return -1;
    }
    if (isMarker(e->Type))
        return roadMarkerSetDependsOn(road, e, targetId, keepPosition);
    /* Only 1D nodes and markers carry their depends-on id yet: the records of bumps and scene
     * objects come with their own types. */
    if (e->Type != OT_Node1D)
        return -1;
    auto* node = static_cast<tRoadNode1D*>(e->Record);
    // Setting the same target again ends here, before anything is marked for update.
    if (node->RefObj == targetId)
        return 0;
    const int oldRef = node->RefObj;
    // A negative reference names no object, so there is nothing to mark.
    if (oldRef >= 0)
        roadUpdMarkObj(road, oldRef);
    // Here sOffset and sRefKind keep their numbers and are read against the new target from now
    // on, so the node may end up at another place.
    if (!keepPosition) {
        node->RefObj = targetId;
        return 0;
    }
    // The offset is converted while the old reference is still at hand. Only then does RefObj
    // change, and the node is unregistered and registered again with the new target in place.
    keepNodePlace(road, e, node, oldRef, targetId);
    node->RefObj = targetId;
    roadUpdUnregister(road, id);
    roadUpdRegister(road, id);
    roadUpdMarkObj(road, id);
    roadUpdMarkObj(road, targetId);
    return 0;
}

int RoadSetObjectTag(tRoad* road, int id, const char* tag)
{
    if (int rv = roadObjCheck(road, "setting object tag", id, -1); rv != 0)
        return rv;
    // Null is refused, so a tag cannot be taken away with it; an empty string is accepted and
    // stored as an empty tag.
    if (tag == nullptr)
        return -23;
    // Copied before the old tag is freed. When memory runs out the old tag stays, and a caller may
    // even pass the pointer it got from RoadGetObjectTag for the same object.
    char* copy = strdup(tag);
    if (copy == nullptr)
        return -4;
    tRoadObj* e = roadObjEntry(road, id);
    free(e->Tag);
    e->Tag = copy;
    roadObjNoteOwner(road, e);
    return 0;
}

// Returns the object's own string, not a copy. The next RoadSetObjectTag on this object frees it,
// so a caller that needs it longer must copy it. Null means no such object or no tag.
const char* RoadGetObjectTag(const tRoad* road, int id)
{
    const tRoadObj* e = liveEntry(road, id);
    return e != nullptr ? e->Tag : nullptr;
}

int RoadSetObjectUserType(tRoad* road, int id, int userType)
{
    if (int rv = roadObjCheck(road, "setting object user type", id, -1); rv != 0)
        return rv;
    // The smallest user type is 1, so values passed on from here start at 2001.
    if (userType < 1) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Setting object user type - invalid value for user type '%d'", userType);
        return -1;
    }
    roadObjSetUserType(road, id, userType + UserTypeBias);
    return 0;
}

int RoadGetObjectUserType(const tRoad* road, int id)
{
    const tRoadObj* e = liveEntry(road, id);
    // The value -1 is the answer for a missing object; it cannot be mistaken for a type set
    // through RoadSetObjectUserType, as those are 1 or more.
    return e != nullptr ? roadObjUserType(road, id) - UserTypeBias : -1;
}

int RoadSetObjectMaterial(tRoad* road, int id, int which, const tRoadMaterialParam* material)
{
    if (int rv = roadObjCheck(road, "setting object material", id, -1); rv != 0)
        return rv;
    // This is the address of the object's material pointer, not the material, so roadMaterialSet
    // can change which material the object holds.
    tRoadMaterial** slot = roadObjMaterialSlot(road, roadObjEntry(road, id), which);
    /* Types without a material take the set without effect. */
    return slot != nullptr ? roadMaterialSet(road, material, slot) : 0;
}

int RoadGetObjectMaterial(tRoad* road, int id, int which, tRoadMaterialParam* out)
{
    if (int rv = roadObjCheck(road, "getting object material", id, -1); rv != 0)
        return rv;
    tRoadObj* e = roadObjEntry(road, id);
    tRoadMaterial** slot = roadObjMaterialSlot(road, e, which);
    // Unlike the setter, reading from an object without a slot is an error: -14 for a segment, -1
    // for other types.
    if (slot == nullptr)
        return e->Type == OT_Segment ? -14 : -1;
    return roadMaterialGet(road, *slot, out);
}

namespace {

// Both node list calls accept only these owner types. Paths are left out, although
// roadObjCanDependOn knows nodes under them.
bool servesNode1D(int type) { return isProfile(type) || type == OT_Lane || type == OT_LatOffset; }

// Null when the type has no such list. The reading call treats that as an empty list, the writing
// call as an error.
tRoadNodeList* node1DListOf(tRoad* road, tRoadObj* e)
{
    const tRoadObjOps* ops = roadObjOps(e->Type);
    return ops->Node1DList != nullptr ? ops->Node1DList(road, e) : nullptr;
}

// The flag tells a failed geometry from a true length of 0; both return 0.0.
double geomLength(const tRoad* road, const tRoadObj* x, bool* ok)
{
    tRoadRefGeom g{};
    *ok = x != nullptr && roadObjOpGeom(road, x, &g) == 0;
    return *ok ? g.Length : 0.0;
}

const tRoadObj* refLineOf(const tRoadObj* link)
{
    if (link == nullptr)
        return nullptr;
    // The bound is the number of slots, and a slot may be empty, hence the null test on each
    // child. The first reference line found is taken.
    for (int i = 0; i < roadObjChildren(link).nSlots; ++i) {
        const tRoadObj* c = roadObjChildren(link).Slots[i];
        if (c != nullptr && c->Type == OT_RefLine)
            return c;
    }
    return nullptr;
}

/* The factor of the percent unit on val[k] of an owner type, 1 where none applies. */
double percentFactor(const tRoad* road, int ownerType, int k, double factor)
{
    // Applies to the value of a slope profile and to the slope of an elevation profile. Reading
    // passes 100 and writing 0.01, so a stored 0.05 is given out as 5 and stored as 0.05 again.
    if (roadGradeInPercent(road) != 1)
        return 1.0;
    if ((ownerType == OT_SlopeProfile && k == 0) || (ownerType == OT_ElevProfile && k == 1))
        return factor;
    return 1.0;
}

// The unset marker has to pass through unscaled, or it would turn into an ordinary number that
// nobody recognises as unset.
double scaled(double v, double f) { return std::fabs(v - ROAD_NODE_UNSET) > 1e-9 ? v * f : v; }

} // namespace

// Appends to the caller's list. Elems goes through realloc, so it must be null or come from
// malloc, and the caller frees it. An object without nodes gives 0 and leaves the list untouched.
int RoadGetObjectNode1DList(tRoad* road, int id, tRoadNode1DElemList* out)
{
    if (out == nullptr)
        return -1;
    if (int rv = roadObjCheck(road, "getting object node1D list", id, -1); rv != 0)
        return rv;
    tRoadObj* e = roadObjEntry(road, id);
    if (!servesNode1D(e->Type))
        return -1;
    const tRoadNodeList* list = node1DListOf(road, e);
    if (list == nullptr || list->Items == nullptr || list->Count <= 0)
        return 0;
    /* Grown to hold every node on top of what the caller's list already holds. */
    const int have = out->Count > 0 && out->Elems != nullptr ? out->Count : 0;
    // Room is made for every node although some may be skipped below: 3 held elements and 4 nodes,
    // one of them with an automatic reference, give room for 7 and a Count of 6. If realloc fails,
    // the caller's old array is still valid.
    auto* elems = static_cast<tRoadNode1DElem*>(
        realloc(out->Elems, static_cast<size_t>(have + list->Count) * sizeof(tRoadNode1DElem)));
    if (elems == nullptr)
        return -4;
    out->Elems = elems;
    out->Count = have;
    const bool writingOld = (road->StateFlags & ROAD_SF_WRITING) != 0 &&
                            (road->ModelFlags & ROAD_MF_V9_MINUS1) != 0 && isProfile(e->Type);
    bool lineOk = false;
    const double lineLen = writingOld ? geomLength(road, refLineOf(e->Parent), &lineOk) : 0.0;
    for (int i = 0; i < list->Count; ++i) {
        const auto* n = reinterpret_cast<const tRoadNode1D*>(list->Items[i]);
        if (n->RefObj == ROAD_NODE_AUTO_REF)
            continue;
        tRoadNode1DElem& el = out->Elems[out->Count++];
        el.Id = n->Head.Id;
        el.RefObj = n->RefObj;
        el.sOffset = n->sOffset;
        el.sRefKind = n->sRefKind;
        el.Interp = n->Interp;
        // The Interp value decides which fields count: four coefficients for a polynomial,
        // otherwise value and slope with the last two marked unset.
        if (n->Interp == NI_Poly) {
            el.Val[0] = n->a, el.Val[1] = n->b, el.Val[2] = n->c, el.Val[3] = n->d;
        } else {
            el.Val[0] = n->Value, el.Val[1] = n->Slope;
            el.Val[2] = el.Val[3] = ROAD_NODE_UNSET;
        }
        for (int k = 0; k < 2; ++k)
            el.Val[k] = scaled(el.Val[k], percentFactor(road, e->Type, k, 100.0));
        // Turns the offset into one from the line's start: on a line of length 500, offset 120 of
        // kind 1 becomes 380 of kind 0. If the length could not be found, the node goes out as it
        // is stored.
        if (writingOld && lineOk && el.sRefKind != 0) {
            el.sRefKind = 0;
            el.sOffset = lineLen - el.sOffset;
        }
    }
    return 0;
}

// Replaces the whole list. An empty input is refused, so this call cannot be used to clear the
// nodes.
int RoadSetObjectNode1DList(tRoad* road, int id, const tRoadNode1DElemList* in)
{
    if (in == nullptr || in->Elems == nullptr || in->Count <= 0)
        return -1;
    if (int rv = roadObjCheck(road, "setting object node1D list", id, -1); rv != 0)
        return rv;
    tRoadObj* e = roadObjEntry(road, id);
    if (!servesNode1D(e->Type))
        return -1;
    const int parentType = e->Parent != nullptr ? e->Parent->Type : -1;
    if (e->Type == OT_LatOffset && parentType != OT_Link && parentType != OT_LaneSection)
        return -1;
    tRoadNodeList* list = node1DListOf(road, e);
    if (list == nullptr)
        return -1;
    /* Profiles and offsets of a link are placed on the link's reference line, widths and offsets
     * of a lane section on the lane section. */
    const bool onSection = e->Type == OT_Lane || parentType == OT_LaneSection;
    bool sectionOk = false;
    const double sectionLen = onSection ? geomLength(road, e->Parent, &sectionOk) : 0.0;
    const tRoadObj* refLine = onSection ? nullptr : refLineOf(e->Parent);
    // The old nodes go only after every refusal above, so a rejected call leaves them in place.
    roadNodeListDelRange(road, list, 0, list->Count - 1);
    for (int i = 0; i < in->Count; ++i) {
        const tRoadNode1DElem& el = in->Elems[i];
        tRoadNode1D n{};
        n.Head.Id = -1;
        n.sRefKind = el.sRefKind;
        n.sOffset = el.sOffset;
        n.RefObj = el.RefObj;
        n.Interp = el.Interp;
        double v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = k < 2 ? scaled(el.Val[k], percentFactor(road, e->Type, k, 0.01)) : el.Val[k];
        // The same four numbers fill both forms, whatever Interp says; the reading side later
        // picks the form that fits.
        n.Value = v[0], n.Slope = v[1];
        n.a = v[0], n.b = v[1], n.c = v[2], n.d = v[3];
        const bool fromStart = el.sRefKind == 0 || el.sRefKind == 2;
        double s = el.sOffset;
        // Only the position in the list is worked out here; the node keeps the offset and kind as
        // given. On a section of length 80, offset 30 of kind 1 gives s = 50. Where neither branch
        // applies, the offset itself serves as s.
        if (refLine != nullptr)
            s = roadObjCalcRefS(road, OT_Node1D, refLine, el.RefObj, el.sOffset, el.sRefKind, 0, 0);
        else if (onSection && sectionOk && !fromStart)
            s = sectionLen - el.sOffset;
        roadNodeListInsert(road, list, s, &n, el.Id);
    }
    return 0;
}
