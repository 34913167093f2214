/*
 * roadSensList.h: sensor object lists and traffic sign lists (records behind the public
 * handles of road/Road.h).
 *
 * Threads: a list is made from a finished road and only read afterwards; area queries neither
 * allocate nor write, so the sensors of the main thread may query it one after another. A list
 * refers to the road's objects and must be deleted before the road is changed or deleted.
 */
#ifndef KS_ROAD_CORE_ROADSENSLIST_H
#define KS_ROAD_CORE_ROADSENSLIST_H

#include "road/core/roadInt.h"
#include "road/core/roadNodeList.h"

struct tRoadSensObjList {
    tRoad* Road;
    tRoadXYIndex Index;       /* owned boxes, keyed by their centre */
};

struct tRoadTrfSignList {
    tRoad* Road;
    int    nTypes;            /* 0: every sign type */
    int*   Types;             /* owned copy */
    tRoadTrfSignSel Sel;      /* the signs (not owned), keyed by position */
};

#endif
