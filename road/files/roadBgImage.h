/*
 * roadBgImage.h: background images of a road (type 1300): the builder update's check, the
 * road's table, the operation-table row, and their keys in road files.
 *
 * Threads: written while the road is built or edited only.
 */
#ifndef KS_ROAD_FILES_ROADBGIMAGE_H
#define KS_ROAD_FILES_ROADBGIMAGE_H

#include "road/core/roadObjOps.h"
#include "road/files/roadFiles.h"

void roadBgImagesDeleteAll(tRoad* road);
/* First phase of every builder update: anchor point and scale; 0, or -1 when ignored. */
int  roadBgImageUpdate(tRoad* road, tRoadBgImage* image, int force);
int  roadBgImageObjId(const tRoadBgImage* image);
/* The image's number (its slot) and its anchor point as the last update left it (pixels). */
int  roadBgImageNo(const tRoadBgImage* image);
void roadBgImageAnchor(const tRoadBgImage* image, double xy[2]);

int  roadBgImageOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadBgImageOpGet(tRoad* road, int id, int type, void* param);
int  roadBgImageOpSet(tRoad* road, int id, int type, const void* param);
int  roadBgImageOpDelete(tRoad* road, int id);

/* The image below key ("<P>BgImage.<i>", with ".FName" and ".ID"); the writer's keys. */
int  roadReadBgImage(tRoad* road, tInfo* info, const char* key);
int  roadWriteBgImages(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws);

#endif
