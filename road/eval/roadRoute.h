/*
 * roadRoute.h: routes of the current model. A route is a registry object (type 1000) defined by
 * its driving path (type 1001, an ordered list of lane, user and connection paths); the route
 * update turns that list into link elements (one per passage along a link, with the junction
 * passage that follows it), the route length and the loop of a closed route. Callers follow a
 * route through their evaluation handle: select it, then locate (s, t) or a point on it every
 * cycle.
 *
 * Route s runs along reference lines: the link part of an element by its link s, a junction
 * passage by the s along its connection path's base reference line.
 *
 * Threads: routes are added, updated and deleted only while a road is built or edited (test-run
 * start thread). The main thread only selects and evaluates them on a finished road through its
 * own handles; selection and evaluation write nothing of the road but its LinkEPS (as every
 * point evaluation does) and allocate nothing.
 */
#ifndef KS_ROAD_EVAL_ROADROUTE_H
#define KS_ROAD_EVAL_ROADROUTE_H

#include "road/Road.h"
#include "road/core/roadInt.h"
#include "road/eval/roadEval.h"
#include "road/eval/roadPath.h"

struct tRoadLink;
struct tRoadJunction;
struct tRoadEvalHandle;

/* The junction passage that ends a link element. */
struct tRoadRouteJuncPass {
    double         s;          /* inside the element: where the passage begins (= link part) */
    tRoadJunction* Junction;
    tRoadConPath*  ConPath;
};

struct tRoadRouteLinkElem {
    double     s0;             /* route s at the element start */
    double     sChord0;        /* the same with junction passages counted by their chord */
    double     Length;         /* route s, passage included */
    tRoadLink* Link;
    int32_t    Dir;            /* +1 along the link's s, -1 against it */
    int32_t    FirstDrvElem, LastDrvElem;
    int32_t    EntryArm;       /* arm object id at which the previous link joins; -1 first */
    tRoadRouteJuncPass* Pass;  /* owned; NULL none */
};

struct tRoadRoute {
    double  Length;
    double  LoopS;             /* route s where the loop begins, 0 none */
    double  LoopLength;        /* 0 none */
    double  StartOffset;       /* s on the first link's reference line where the route begins */
    int32_t Valid;
    int32_t LoopElem;          /* driving-path element where the route goes on; -1 no loop */
    int32_t Slot;              /* index in the road's route list */
    int32_t ObjId;
    int32_t nElems, nElemSlots;
    tRoadRouteLinkElem* Elems; /* owned */
    tRoadDrvPath* DrvPath;     /* owned through its registry entry; NULL none */
    char*   Name;              /* owned; NULL none */
    uint32_t Serial;           /* unique per route made in this process: tells a route that
                                * took a deleted one's id and memory from that one */
};

/* ---------------- Route list (RoadRoute.cpp) ---------------- */

/* The route record of an id, NULL when the id is no route of the current model. */
tRoadRoute* roadRouteOf(const tRoad* road, int id);
tRoadRoute* roadRouteAtSlot(const tRoad* road, int slot);
int  roadObjIsRoute(const tRoad* road, int id);
void roadRoutesDeleteAll(tRoad* road);
int  roadDeleteRoutesOfLink(tRoad* road, tRoadLink* link);
/* Takes a path out of the routes' driving paths (act 0: only looks); 1 when a route uses it
 * (its id in *routeId), else 0. */
int  roadRoutesDropPath(tRoad* road, int pathId, int* routeId, int act);
/* "lanepath", "userpath", "conpath", "drvpath", else "unknown path type". */
const char* roadPathKindName(int type);
/* The element's link s range (the route-s rule): start and end s on its link. Inline: every
 * route location converts between route and link s with it. */
inline void roadRouteElemLinkRange(const tRoadRoute* r, int k, double* a, double* b)
{
    const tRoadLink* link = r->Elems[k].Link;
    *a = link != nullptr ? roadEvalLinkS(link, 0) : 0;
    *b = link != nullptr ? roadEvalLinkS(link, 1) : 0;
    if (k == 0) {
        if (r->Elems[0].Dir == -1)
            *b = r->StartOffset;
        else
            *a = r->StartOffset;
    }
}
/* Frees the junction passages of the elements. */
void roadRouteFreePasses(tRoadRoute* route);

/* ---------------- Driving path (RoadDrvPath.cpp) ---------------- */

int  roadDrvPathUpdate(tRoad* road, int drvPathId);
int  roadDrvPathFindElem(const tRoadDrvPath* dp, double s);
tRoadDrvPathElem* roadDrvPathGetElemAt(const tRoadDrvPath* dp, double s);
int  roadDrvPathElemCmp(double s, const tRoadDrvPathElem* e);
/* RoadGetObjectDirVec of a route record in hand (NULL: -1) at route s: its driving element's
 * path direction there (roadPathDirVecAlongOf, the line's piece looked for from *piece). */
int  roadRouteDirVecAlongOf(const tRoadRoute* r, double s, int* piece, double dir[2]);
/* Replaces the value of the path's element, or appends one (growing *elems); 0, -1 memory. */
int  roadDrvPathInsertElem(tRoad* road, int pathId, double value, tRoadDrvPathElem** elems,
                           int* n);

/* ---------------- Route update (RoadRouteUpdate.cpp) ---------------- */

int  roadRouteUpdate(tRoad* road, int routeId);
int  roadUpdateRoutes(tRoad* road);
int  roadUpdateAllRoutes(tRoad* road);

/* ---------------- Route location and results (RoadRouteEval.cpp) ---------------- */

int  roadRouteEvalCore(tRoadEvalHandle* h, const char* prefix, int mode,
                       const tRoadRouteEvalIn* in);
int  roadRouteLocateFound(tRoadEvalHandle* h);
/* 1 when the handle's current route element runs along its link. */
int  roadRouteElemAlong(const tRoadEvalHandle* h);
/* The handle's route when it still is the record its id holds, else NULL (a deleted route). */
tRoadRoute* roadEvalRoute(const tRoadEvalHandle* h);
/* RoadRouteEvalExt without a prefix for a caller that reads the lane layout by its counts:
 * where it succeeds the entries past nLeft and nRight are left as they were, every other field
 * is written. */
int  roadRouteEvalExtByCounts(tRoadEvalHandle* h, int mode, const tRoadRouteEvalIn* in,
                              tRoadRouteEvalExtOut* out);
/* Curvature of the handle's current path at its position (0 for a lane or user path off a
 * link). */
double roadEvalPathCurvature(tRoadEvalHandle* h);
/* Places the handle on the path of its current driving-path element (going on to the next
 * element's path as RoadPathEval does); fills no result. 0, -1 not found, -7 no path. */
int  roadPathEvalCurrentElem(tRoadEvalHandle* h, void* unused, int pointMode,
                             const tRoadPathEvalIn* in);

#endif
