/* Stand-in for the material slots of the object types: the scene objects and the network
 * objects (links, lanes, junctions, arms, file segments) keep theirs here yet. */
#include "road/stubs/roadStubs.h"
#include "road/geometry/roadJunction.h"

tRoadMaterial** roadObjMaterialSlot(tRoad*, tRoadObj* entry, int which)
{
    if (entry == nullptr || entry->Record == nullptr)
        return nullptr;
    /* Network objects have one material only. */
    if (which == 0) {
        switch (entry->Type) {
        case OT_Link: return &static_cast<tRoadLink*>(entry->Record)->Material;
        case OT_Lane: return &static_cast<tRoadLane*>(entry->Record)->Material;
        case OT_Junction: return &static_cast<tRoadJunction*>(entry->Record)->Material;
        case OT_JunctionArm: return &static_cast<tRoadJunctionArm*>(entry->Record)->Material;
        case OT_Segment: {
            /* The texture material of a file segment's data. */
            auto* seg = static_cast<tRoadSegment*>(entry->Record);
            return seg->File != nullptr ? &seg->File->Material : nullptr;
        }
        default: break;
        }
        /* Bumps keep their one material in the bump record. */
        if (roadBumpIsType(entry->Type))
            return &static_cast<tRoadBump*>(entry->Record)->material;
    }
    return roadSensObjMaterialSlot(entry, which);
}
