/*
 * roadRefConv.h: positions along a reference object (link, reference line, segment, lane
 * section, lane, path) to reference-line s and back, and the lateral lane codes.
 *
 * s reference kinds (tRoadSRef): 0 forward from the start, 1 backward from the end, 2 forward
 * from the link's junction-free start j0, 3 backward from its junction-free end j1. Lane codes
 * for t: 0 centre line, 1 / -1 left / right road edge, 2..31 / -2..-31 lanes, 100 none.
 *
 * The extent of each reference object comes from its type's Geom operation (roadObjOps.h).
 * Threads: reads the road only (roadObjGetRefLineEntry clears one model flag).
 */
#ifndef KS_ROAD_CORE_ROADREFCONV_H
#define KS_ROAD_CORE_ROADREFCONV_H

#include "road/core/roadInt.h"

/* Placement fields the records of bumps, markers and scene objects begin with. */
struct tRoadPlaceParam {
    double  sStart, sEnd;
    double  t;
    int32_t sRefStart, sRefEnd;
    int32_t tRef;
};

double roadConvertSRef(tRoad* road, double s, double length, int from, int to);
double RoadConvertS(tRoad* road, int id, double s, int from, int to);
int    RoadConvertT(tRoad* road, int linkId, double s, int fromCode, int toCode, double* t);
double roadObjCalcRefS(tRoad* road, int objType, const tRoadObj* refLine, int refId, double s,
                       int kind, int mode, int margined);
int    roadObjSToRef(tRoad* road, double s, int kind, int id, double* out);
double roadObjOffsetS(tRoad* road, double offset, double s, int kind, int mode, int refLineId,
                      int fallbackId, int refId, int targetId, int sign);
int    roadObjGetSRange(tRoad* road, const tRoadObj* entry, int refId,
                        const tRoadPlaceParam* record, int startMode, int endMode,
                        double outStart[2], double outEnd[2]);
int    roadObjCheckSegLatRef(tRoad* road, int parentId, int type, const tRoadPlaceParam* param);
tRoadObj* roadObjGetRefLineEntry(tRoad* road, int type, tRoadObj* parentEntry, int* outRefId);

#endif
