/*
 * The generic object API: add, get, set and delete of any type through the operation table, and
 * the attributes many types share (depends-on object, tag, user type).
 */
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"
#include "road/core/roadUpd.h"
#include "road/stubs/roadStubs.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int UserTypeBias = 2000;

/* The entry of an id that names an object: road with objects, id up to the highest, slot used. */
tRoadObj* liveEntry(const tRoad* road, int id)
{
    if (road == nullptr || road->nObjs == 0 || id < 0 || id > road->MaxUsedObjId)
        return nullptr;
    return roadObjEntry(road, id);
}

bool inRange(int t, int lo, int hi) { return t >= lo && t <= hi; }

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
    const tRoadObjAddArgs args = {type, parentId, side, param, index, extra, wantedId};
    return roadObjOpAdd(road, &args);
}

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
    const tRoadObj* e = liveEntry(road, id);
    if (e == nullptr)
        return;
    const int type = e->Type;
    if (roadObjCheck(road, "delete object", id, type) != 0)
        return;
    roadObjOpDelete(road, id, type);
}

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
    if (type == OT_Bridge || type == OT_Tunnel)
        return isOneOf(t, {OT_Link, OT_RefLine, OT_Segment, OT_LaneSection});
    if (parentType != OT_RefLine)
        return 0;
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

int RoadGetObjectDependsOn(tRoad* road, int id)
{
    if (roadObjCheck(road, "getting depending on", id, -1) != 0)
        return -1;
    const tRoadObj* e = roadObjEntry(road, id);
    /* The records of bumps, markers and scene objects come with their own types. */
    if (e->Type == OT_Node1D)
        return static_cast<const tRoadNode1D*>(e->Record)->RefObj;
    return -1;
}

int RoadSetObjectDependsOn(tRoad* road, int id, int targetId, int keepPosition)
{
    const char* op = "setting object depends on";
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
    /* Only 1D nodes carry their depends-on id yet; keeping the position needs the reference
     * geometry of the targets and comes with it. */
    if (e->Type != OT_Node1D || keepPosition)
        return -1;
    auto* node = static_cast<tRoadNode1D*>(e->Record);
    if (node->RefObj == targetId)
        return 0;
    if (node->RefObj >= 0)
        roadUpdMarkObj(road, node->RefObj);
    node->RefObj = targetId;
    return 0;
}

int RoadSetObjectTag(tRoad* road, int id, const char* tag)
{
    if (int rv = roadObjCheck(road, "setting object tag", id, -1); rv != 0)
        return rv;
    if (tag == nullptr)
        return -23;
    char* copy = strdup(tag);
    if (copy == nullptr)
        return -4;
    tRoadObj* e = roadObjEntry(road, id);
    free(e->Tag);
    e->Tag = copy;
    return 0;
}

const char* RoadGetObjectTag(const tRoad* road, int id)
{
    const tRoadObj* e = liveEntry(road, id);
    return e != nullptr ? e->Tag : nullptr;
}

int RoadSetObjectUserType(tRoad* road, int id, int userType)
{
    if (int rv = roadObjCheck(road, "setting object user type", id, -1); rv != 0)
        return rv;
    if (userType < 1) {
        roadMsgAdd(road, -1, ROAD_MSG_ERR,
                   "Setting object user type - invalid value for user type '%d'", userType);
        return -1;
    }
    roadObjEntry(road, id)->UserType = userType + UserTypeBias;
    return 0;
}

int RoadGetObjectUserType(const tRoad* road, int id)
{
    const tRoadObj* e = liveEntry(road, id);
    return e != nullptr ? e->UserType - UserTypeBias : -1;
}

int RoadSetObjectMaterial(tRoad* road, int id, int which, const tRoadMaterialParam* material)
{
    if (int rv = roadObjCheck(road, "setting object material", id, -1); rv != 0)
        return rv;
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
    if (slot == nullptr)
        return e->Type == OT_Segment ? -14 : -1;
    return roadMaterialGet(road, *slot, out);
}
