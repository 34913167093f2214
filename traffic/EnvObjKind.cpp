/*
 * The kind of a moving object's id (see traffic/EnvObjKind.h).
 */
#include "traffic/EnvObjKind.h"

#include "records/EnvRecord.h"
#include "traffic/Traffic.h"

namespace {
constexpr int EgoObjId = ENV_OBJID_EGO;
constexpr int TrafficObjId = ENV_OBJID_TRAFFIC;
}

// The id ranges are tested in ascending order, so each branch relies on the earlier ones having
// failed.
int Env_GetObjKind(int objId, int* kind)
{
    // A negative id leaves with the road kind and index -1, so the kind alone doesn't show that an
    // id is valid.
    int k = EnvObjKind_Road, idx = -1;
    if (objId < 0) {
        idx = -1;
    } else if (objId < EgoObjId) {
        idx = objId;
    } else if (objId == EgoObjId) {
        k = EnvObjKind_Vehicle;
        idx = 0;
    } else if (objId < TrafficObjId) {
        k = EnvObjKind_Trailer;
        idx = objId - EgoObjId - 1;
        // EgoObjId + 3 gives index 2 and so -1, though the kind stays trailer.
        if (idx > 1)
            idx = -1;
    } else {
        k = EnvObjKind_Traffic;
        idx = objId - TrafficObjId;
        // With 5 traffic objects, index 4 passes and 5 becomes -1.
        if (idx >= Traffic.nObjs)
            idx = -1;
    }
    if (kind != nullptr)
        *kind = k;
    return idx;
}
