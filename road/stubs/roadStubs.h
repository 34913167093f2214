/*
 * roadStubs.h: what the road handle calls in parts of the road library that are not built yet.
 *
 * One section per stub file. Each stub answers its "none" result: nothing to free, nothing
 * found, nothing done. The code that provides one of these functions moves its declarations to
 * its own header and deletes the stub file with its section here.
 */
#ifndef KS_ROAD_STUBS_ROADSTUBS_H
#define KS_ROAD_STUBS_ROADSTUBS_H

#include "road/core/roadInt.h"

struct tRoadLinkFinList;

struct tRoadRefLine;

/* Update scheduler (road/core/roadUpd.h): the handle and the registry call into it. */
#include "road/core/roadObjOps.h"
#include "road/core/roadUpd.h"

/* Parameter record layouts of the object types and the text records (road/files/roadFiles.h). */
#include "road/files/roadFiles.h"

/* ObjApiStub.cpp: the material slot of an object (which: 0 or 1 for a barrier's rail and post), NULL when its
 * type keeps none there. Segments answer for the material of their file data, road markings
 * share it along their connected list. */
tRoadMaterial** roadObjMaterialSlot(tRoad* road, tRoadObj* entry, int which);

/* Links, segments and profiles (road/geometry/): the handle and the registry free and check
 * links, evaluation reads the profiles. */
#include "road/geometry/roadLink.h"
#include "road/geometry/roadZProfile.h"

/* Lane sections and lanes (road/geometry/roadLane.h); moving and reversing reference lines. */
#include "road/geometry/roadLane.h"
#include "road/geometry/roadRefLineMove.h"

/* LaneStub.cpp: what the lanes still need from later work. Rebuilding update lists: the lane paths of a lane section's lanes (and of its neighbour's
 * lanes with `neighbour` 1). */
void roadLaneSectionVisitLanePaths(tRoad* road, int laneSectionId, int neighbour,
                                   tRoadUpdVisit visit, void* ctx);
/* Lane section by kind: 0 first, 1 last, 2 and 3 those holding the junction entries. */
tRoadLaneSection* roadLinkGetLaneSection(const tRoadLink* link, int kind);

/* File segments and their mesh bumps (road/geometry/roadFileSeg.h). */
#include "road/geometry/roadFileSeg.h"


/* JunctionStub.cpp */
void roadObjRebuildJuncDepends(tRoad* road);
/* Link connections (road/geometry/roadLinkConnect.h). */
#include "road/geometry/roadLinkConnect.h"

/* Paths (road/eval/roadPath.h): the lanes, links and junctions make and free them. */
#include "road/eval/roadPath.h"
/* Markers (road/eval/roadMarker.h): reference lines free and reverse them, links keep their
 * region lists. */
#include "road/eval/roadMarker.h"

/* Path attribute and object lists (road/eval/roadPathAttr.h): the builder update rebuilds them. */
#include "road/eval/roadPathAttr.h"


/* Routes of the current model (road/eval/roadRoute.h). */
#include "road/eval/roadRoute.h"

/* Scene objects, sign types and traffic-light controls (road/core/roadSensObj.h). */
#include "road/core/roadSensObj.h"
/* SceneStub.cpp: keeps the objects on a link's reference line in place after its line grew by
 * len before its start (node 0) or after its end (node 1): their given s from that end grows by
 * len. */
void roadLinkShiftObjsForEnd(tRoad* road, tRoadLink* link, int node, double len);

/* Bumps (road/geometry/roadBump.h): lines free and reverse them, the finish builds their
 * intervals, the evaluation adds them. */
#include "road/geometry/roadBump.h"
/* Frees the link's bump intervals. */
inline void roadLinkFreeBumpIntervals(tRoadLink* link)
{
    auto* iv = static_cast<tRoadBumpInterval*>(link->BumpIntervals.Entries);
    roadBumpIntervalsFree(&iv, &link->BumpIntervals.n);
    link->BumpIntervals = {};
}
/* Adds the bumps under the handle's point to its height, gradient and friction. */
void roadEvalBumps(tRoadEvalHandle* h);



/* The steps of RoadComplete (road/geometry/roadComplete.h). */
#include "road/geometry/roadComplete.h"

/* Updates of road files of older versions, run after reading (road/files/roadUpdate.h). */
#include "road/files/roadUpdate.h"

/* The segment-based road description of a test run (road/files/roadSegDef.h). */
#include "road/files/roadSegDef.h"

/* External data files (road/files/roadDataFile.h). */
#include "road/files/roadDataFile.h"

/* Background images (road/files/roadBgImage.h). */
#include "road/files/roadBgImage.h"

/* Renaming of names from older road files (road/files/roadRename.h). */
#include "road/files/roadRename.h"

/* Conversion of the older model's routes into driving-path routes (road/eval/roadRouteConvert.h). */
#include "road/eval/roadRouteConvert.h"

/* The older route model (road/eval/roadLegacyRoute.h). */
#include "road/eval/roadLegacyRoute.h"


/* LaneStub.cpp: the number of lanes on a side (0 left, 1 right) of a lane section. */
int  roadLaneSectionLaneCount(const tRoadLaneSection* section, int side);

#endif
