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

/* MarkerStub.cpp: the parameter record of user-defined markers. */
void roadUserMarkerParamClear(tRoad* road, void* record);   /* frees its "s"/"S" values */

/* Update scheduler (road/core/roadUpd.h): the handle and the registry call into it. */
#include "road/core/roadObjOps.h"
#include "road/core/roadUpd.h"

/* ObjApiStub.cpp: the parameter record layouts of the object types. */
int  roadParamSize(int type);                  /* bytes of the type's record; 0 none */
void roadParamClearType(tRoad* road, int type, void* record);
/* The material slot of an object (which: 0 or 1 for a barrier's rail and post), NULL when its
 * type keeps none there. Segments answer for the material of their file data, road markings
 * share it along their connected list. */
tRoadMaterial** roadObjMaterialSlot(tRoad* road, tRoadObj* entry, int which);

/* LinkStub.cpp */
void roadLinkFree(tRoad* road, tRoadLink** slot);
/* Entry checks of links and segments: 0 when usable, else the failing check's code with the
 * link id in *linkId (-12), or -14 for a missing parent, -15 for a parent error. */
int  roadObjCheckLink(const tRoad* road, const tRoadObj* entry, int* linkId);
int  roadObjCheckSegment(const tRoad* road, const tRoadObj* entry);
int* roadLinkSpeedType(tRoadLink* link);             /* the record's speed type field */
/* The object list of a kind (0..14) of the link's reference line; NULL when it has none. */
struct tRoadObjList;
const tRoadObjList* roadLinkGetObjList(tRoad* road, tRoadLink* link, int kind);
/* Rebuilding update lists: the junctions at the link's ends; the lane paths of a lane
 * section's lanes (and of its neighbour's lanes with `neighbour` 1). */
/* Lateral position at s of a path; < 0 on failure. (Lanes: road/geometry/roadLane.h.) */
int  roadPathGetBordersT(tRoad* road, int pathId, double s, double* t, double* slope);
void roadLinkVisitEndJunctions(tRoad* road, int linkId, tRoadUpdVisit visit, void* ctx);
void roadLaneSectionVisitLanePaths(tRoad* road, int laneSectionId, int neighbour,
                                   tRoadUpdVisit visit, void* ctx);

/* FileSegStub.cpp: the file-segment step of the reference-line update (roadRefLine.h,
 * roadRefLineUpdFile) builds nothing until external data files can be read. */

/* FinishStub.cpp: builder finish, spatial lookup, coordinate system. */
void roadQuadTreeFree(tRoad* road);
void RoadGCSDelete(tRoadGCS* gcs);
int  roadMarkAllForUpdate(tRoad* road);
int  RoadBuilderFinish(tRoad* road);

/* JunctionStub.cpp */
void roadJunctionFree(tRoad* road, tRoadJunction** slot);
/* Entry check of a junction or junction arm: 0 when its junction exists, else -13 with the
 * junction number in *number. */
int  roadObjCheckJunction(const tRoad* road, const tRoadObj* entry, int* number);
void roadObjRebuildJuncDepends(tRoad* road);
int* roadJunctionSpeedType(tRoadJunction* junction);
/* Rebuilding update lists: the links at the junction's arms. */
void roadJunctionVisitArmLinks(tRoad* road, int junctionId, tRoadUpdVisit visit, void* ctx);
/* Geometry of junctions and arms for the reference lines tied to them; -1 when there is none.
 * Position: x, y and height z of the junction. */
int  roadJunctionGetPos(tRoad* road, int junctionObjId, double pos[3]);

/* PathCreateStub.cpp */
int  RoadAddLanePaths(tRoad* road);
int  roadPathsUpdate(tRoad* road);        /* global steps of the builder update */
int  roadLanePathsUpdate(tRoad* road);
int  roadJunctionAutoConPaths(tRoad* road, int junction);

/* PathDeleteStub.cpp: connection paths of junctions and links, user paths, lane paths. */
void roadPathsDeleteAll(tRoad* road);

/* RouteStub.cpp: routes of the current model. */
void roadRoutesDeleteAll(tRoad* road);
int  roadUpdateRoutes(tRoad* road);

/* SceneStub.cpp: traffic-light controls and the traffic-sign type table. */
void roadTrfLightCtrlsFree(tRoad* road);
void roadTrfSignTypesFree(tRoad* road);
struct tRoadObjPlace;
int  roadTrfLightCtrlMarkAll(tRoad* road);
int  roadTrfSignTypeNo(tRoad* road, const tRoadObjPlace* sign);   /* the sign's type number */

/* TrackStub.cpp: connected trajectory lists. */
void roadCtlFree(tRoad* road, tRoadCtl* ctl);
int  roadCtlUpdate(tRoad* road);

/* ParTxtStub.cpp */
void roadMovieParTxtClear(tRoadMovieParTxt* parTxt);
void roadParTxtClear(tRoadParTxt* parTxt, int type);

/* DataFileStub.cpp: external data files and background images. */
void roadDataFileDelete(tRoad* road, tRoadDataFile** slot);
void roadBgImagesDeleteAll(tRoad* road);
int  roadBgImageUpdate(tRoad* road, tRoadBgImage* image, int flag);   /* < 0: failed */
int  roadBgImageObjId(const tRoadBgImage* image);

/* OlderFileStub.cpp: renaming of older names, the older route model. */
void roadRenameTablesFree(tRoad* road);
void roadUpdateDataFileName(tRoad* road, char** name, int flag);
void roadOldRoutesDeleteAll(tRoad* road);
int  roadRouteConvertAll(tRoad* road);

#endif
