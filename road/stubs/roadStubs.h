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

/* UpdateStub.cpp: update lists and the builder update. */
int  roadUpdListsNew(tRoad* road);
void roadUpdListsFree(tRoad* road);
int  RoadBuilderUpdate(tRoad* road, int maxPhase);
int  roadUpdUnregister(tRoad* road, int id);
void roadUpdFreeSucLists(tRoadObj* entry);

/* ObjApiStub.cpp: the parameter record layouts of the object types. */
int  roadParamSize(int type);                  /* bytes of the type's record; 0 none */
void roadParamClearType(tRoad* road, int type, void* record);

/* LinkStub.cpp */
void roadLinkFree(tRoad* road, tRoadLink** slot);
/* Entry checks of links and segments: 0 when usable, else the failing check's code with the
 * link id in *linkId (-12), or -14 for a missing parent, -15 for a parent error. */
int  roadObjCheckLink(const tRoad* road, const tRoadObj* entry, int* linkId);
int  roadObjCheckSegment(const tRoad* road, const tRoadObj* entry);
int* roadLinkSpeedType(tRoadLink* link);             /* the record's speed type field */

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

/* PathCreateStub.cpp */
int  RoadAddLanePaths(tRoad* road);
int  roadJunctionAutoConPaths(tRoad* road, int junction);

/* PathDeleteStub.cpp: connection paths of junctions and links, user paths, lane paths. */
void roadPathsDeleteAll(tRoad* road);

/* RouteStub.cpp: routes of the current model. */
void roadRoutesDeleteAll(tRoad* road);

/* SceneStub.cpp: traffic-light controls and the traffic-sign type table. */
void roadTrfLightCtrlsFree(tRoad* road);
void roadTrfSignTypesFree(tRoad* road);

/* TrackStub.cpp: connected trajectory lists. */
void roadCtlFree(tRoad* road, tRoadCtl* ctl);

/* ParTxtStub.cpp */
void roadMovieParTxtClear(tRoadMovieParTxt* parTxt);
void roadParTxtClear(tRoadParTxt* parTxt, int type);

/* DataFileStub.cpp: external data files and background images. */
void roadDataFileDelete(tRoad* road, tRoadDataFile** slot);
void roadBgImagesDeleteAll(tRoad* road);

/* OlderFileStub.cpp: renaming of older names, the older route model. */
void roadRenameTablesFree(tRoad* road);
void roadUpdateDataFileName(tRoad* road, char** name, int flag);
void roadOldRoutesDeleteAll(tRoad* road);
int  roadRouteConvertAll(tRoad* road);

#endif
