/*
 * roadPathAttr.h: what every lane, user and connection path carries of the markers: attribute
 * lists (one step function along the path s per marker kind that yields a value: speed, wind and
 * the user-defined kinds) and the object list (the markers on the path with their path s); and
 * the look-ahead queries that read them (speeds, wind and stops along driving paths and path
 * chains).
 *
 * Attribute list i belongs to marker kind 0 ("DrvSpeed") for i = 0, kind 3 ("EnvWind") for i = 1
 * and kind i + 5 for the user-defined kinds; the road keeps their number per path.
 *
 * Threads: the lists are rebuilt only by the builder update (test-run start thread); the main
 * thread reads them meanwhile only on a finished road. The queries allocate nothing.
 */
#ifndef KS_ROAD_EVAL_ROADPATHATTR_H
#define KS_ROAD_EVAL_ROADPATHATTR_H

#include "road/Road.h"
#include "road/eval/roadPath.h"

struct tRoadPathAttrEntry {
    double  Value;
    double  s;               /* on the path */
    int32_t MarkerId;        /* -1 for a default */
    int32_t Set;             /* 1 set explicitly by a marker */
};

struct tRoadPathAttrList {
    int32_t n;
    int32_t nSlots;          /* 1 at first, doubles */
    tRoadPathAttrEntry* Items;   /* ascending s; owned */
};

/* What a marker keeps of the paths it lies on (its work area: workN[0] live count, workN[1]
 * slots, free slots have PathId -1). */
struct tRoadMarkerPathRef {
    int32_t PathId;
    double  s;
};

/* ---------------- Lists (RoadPathAttr.cpp) ---------------- */

/* Rebuilds the attribute and object lists of all paths (a global step of the builder update); 0. */
int  roadPathListsUpdate(tRoad* road);
/* Replaces the entry at s (1e-9) or inserts one in s order, making the list when needed; 0, or
 * -1 out of memory. */
/* A list and its entries are blocks of the road's store (the allocator's for a NULL road): a list
 * goes back by roadPathAttrListFree with the road it was set with. */
int  roadPathAttrListSet(tRoad* road, tRoadPathAttrList** list, double s, double value,
                         int markerId, int set);
int  roadPathAttrListSetStart(tRoad* road, tRoadPathAttrList** list, double value, int markerId,
                              int set);
void roadPathAttrListFree(tRoad* road, tRoadPathAttrList** list);
/* Frees a path's lists and gives their slots back to the road's store. */
void roadPathAttrListsRelease(tRoad* road, tRoadPathAttrLists* lists);
/* The list index of a marker kind, -1 for a kind without list. */
int  roadPathAttrListIdx(const tRoad* road, int kind);
tRoadPathAttrList* roadPathGetAttrList(const tRoad* road, int pathId, int kind);
/* The attribute lists and the object list of a path record. Inline, as the next: the speed
 * look-ahead of every traffic object's horizon reads a path's first list. */
inline tRoadPathAttrLists* roadPathAttrListsOf(tRoadPath* p)
{
    switch (p != nullptr ? p->Type : -1) {
    case OT_LanePath: return &roadLanePathOf(p)->AttrLists;
    case OT_UserPath: return &roadUserPathOf(p)->AttrLists;
    case OT_ConPath: return &roadConPathOf(p)->AttrLists;
    default: return nullptr;
    }
}
/* A path's attribute list i; NULL without one (also for a path made after the last build). */
inline tRoadPathAttrList* roadPathAttrListAt(tRoadPath* p, int i)
{
    const tRoadPathAttrLists* a = roadPathAttrListsOf(p);
    return a != nullptr && i >= 0 && i < a->n ? a->Items[i] : nullptr;
}
tRoadPathObjList* roadPathObjListOf(tRoadPath* p);
/* Gives an object list's entries (a block of the road's store) back and empties it. */
void roadPathObjListRelease(tRoad* road, tRoadPathObjList* objs);
/* The index of the entry holding s: the last one at or before s + 1e-9, else the first; -1 for
 * an empty list. */
int  roadPathAttrFind(const tRoadPathAttrList* list, double s);
int  roadPathObjListUpdate(tRoad* road, int pathId);
tRoadPathObjList* roadPathGetObjList(const tRoad* road, int pathId);
int  roadLanePathAttrPropagate(tRoad* road, int listIdx, const tRoadPathConnList* succ,
                               const tRoadPathAttrList* src);
/* Gives a marker's path list (its work area, a block of the road's store) back and empties it. */
void roadMarkerPathsRelease(tRoad* road, tRoadMarker* m);
/* Takes a path out of a marker's path list (when it is there). */
void roadMarkerDropPath(tRoad* road, int markerId, int pathId);

/* ---------------- Queries (RoadPathSpeed.cpp) ---------------- */

/* Speed regions of a route's driving path for a speed iterator (route s x); 0 to 3, or -1 for a
 * driving path without elements. */
int  roadDrvPathGetSpeed(tRoadRouteSpeedIter* it, int drvPathId, double x, tRoadSpeedRegion out[3]);
/* roadDrvPathGetSpeed's result for a route that is no loop, taken from the iterator's last walk
 * along dp where that walk from the iterator's state would repeat it for x (finite, before the
 * route's end); -1 when it must walk. */
int  roadDrvPathKeptSpeed(tRoadRouteSpeedIter* it, const tRoadDrvPath* dp, double x,
                          tRoadSpeedRegion out[3]);
/* Wind at a path position: {speed m/s, angle rad, 0}; 0 or -1. */
int  roadPathGetWindAtS(tRoad* road, int pathId, double s, double out[3]);
/* The attribute of a marker kind at a path position; 0 or -1. */
int  roadPathGetAttrAtS(tRoad* road, int pathId, double s, int kind, int* active, double* values);

struct tRoadPathChainCtrl {
    int32_t ctrlId;
    double  dist;
};
/* Up to three stop markers with a traffic-light control ahead along the chain (req->modeMask is
 * not read). */
int  roadPathChainGetStopCtrls(tRoad* road, const tRoadPathChainReq* req,
                               tRoadPathChainCtrl out[3]);

#endif
