/*
 * Route utilities: the routes of the environment's road as flat lists that are cheap to walk
 * every cycle, the Route2DynPath handle (a moving window of at most 10 driving-path elements
 * ahead of or behind a position on a route, so that a route can be handled like a dynamic path),
 * the conversions between global and geographic coordinates, and the road's country.
 *
 * The list lives from RouteUtils_Init (the environment's test-run start, after the road is read)
 * to RouteUtils_Cleanup (its test-run end). Handles are made and freed by their users; a handle
 * for a route that is not in the list has no entry and its updates fail until
 * RouteUtils_DynPathSetRoute succeeds.
 *
 * Threads: Init and Cleanup run in the test-run start and end threads while no model cycle
 * runs and write the list; the updates and queries run in the main thread's cycle (and in the
 * start thread while it builds the traffic) and only read it. No locks; the updates neither
 * allocate nor log.
 */
#ifndef KS_MANEUVER_ROUTE_ROUTEUTILS_H
#define KS_MANEUVER_ROUTE_ROUTEUTILS_H

#include <cstdint>

enum { RU_DYNPATH_MAX = 10 };

enum { RU_Country_Other = -1, RU_Country_DEU = 0, RU_Country_FRA, RU_Country_GBR, RU_Country_JPN,
       RU_Country_USA };

/* One path of a route's driving path. */
struct tRU_RouteElem {
    int32_t PathObjId;         /* lane, user or connection path */
    int32_t onJunc;            /* 1: the path's parent is a junction */
    double  LenRef;            /* m, junction paths: length in their own reference coordinate */
    double  Len;               /* m, length along the route */
    double  sStart;            /* m, route s at the element start */
};

struct tRU_RouteLink {
    int32_t LinkId;
    int32_t LinkObjId;
    int32_t Dir;               /* 1 the route runs along the link */
    double  s0, s1;            /* m, as the road's route link list gives them */
};

struct tRU_Route {
    int32_t Idx;               /* route-list index */
    int32_t ObjId;
    int32_t Closed;            /* 1: the route contains a loop */
    int32_t LoopElem;          /* first element starting within 0.01 m of the loop start */
    int32_t nElem;
    int32_t nLinks;
    int32_t nJunc;
    tRU_RouteElem* Elem;       /* nElem, in driving order */
    tRU_RouteLink* Links;      /* nLinks */
    int32_t* JuncIds;          /* nJunc junction object ids */
    double  Length;            /* m */
};

struct tRU_RouteList {
    int32_t    nRoutes;
    int32_t    Country;        /* RU_Country_* */
    tRU_Route* Routes;         /* nRoutes, in route-list order */
};
extern tRU_RouteList RU_RouteList;

/* The handle: a window of element ids on one route. */
struct tRU_Route2DynPath {
    int32_t    RouteObjId;     /* -1 none */
    tRU_Route* Route;          /* its list entry, NULL none */
    int32_t    nMax;           /* capacity, at most 10 */
    int32_t    n;              /* ids in the window */
    int32_t    iFirst;         /* element index of the first id, -1 none */
    int32_t*   Ids;            /* nMax path object ids, first element first */
    double     Covered;        /* m, route distance from s to the end of the window */
    double     s;              /* m, route position of the last update */
};

/* The result of an update; zeroed when no element contains the position. */
struct tRU_DynPathWindow {
    int32_t n;
    int32_t iFirst;
    int32_t Ids[RU_DYNPATH_MAX];
    double  Covered;           /* m */
};

/* Builds the list from the environment's road: 0 (also without routes), -1 after the logged
 * failure. */
int  RouteUtils_Init(void);
void RouteUtils_Cleanup(void);
int  RouteUtils_GetCountry(void);

/* The list entry of a route object id, NULL without list or for a route not in it. */
tRU_Route* RouteUtils_GetRoute(int routeObjId);
double RouteUtils_GetLength(const tRU_Route* r);   /* 0 for NULL */
int    RouteUtils_IsClosed(const tRU_Route* r);
int    RouteUtils_GetNElem(const tRU_Route* r);
/* 1 when id is among the route's junction (link) object ids, 0 when not, -1 for a route not in
 * the list. */
int    RouteUtils_HasElemId(int routeObjId, int id);
int    RouteUtils_HasLinkId(int routeObjId, int id);
/* The position on the element that contains route s (junction elements in their own reference
 * coordinate); -1 when s is negative, the route unknown or no element contains s. */
double RouteUtils_Route2LocalS(int routeObjId, double s);

/* A handle of capacity min(nMax, 10) on the route (route -1 and no entry when it is not in the
 * list), window empty; NULL after the logged failure. */
tRU_Route2DynPath* RouteUtils_DynPathNew(int routeObjId, int nMax);
void RouteUtils_DynPathDelete(tRU_Route2DynPath* h);          /* NULL accepted */
/* -1 for NULL or a negative id; 0 with the window emptied, or -1 (no entry) for an unknown
 * route. */
int  RouteUtils_DynPathSetRoute(tRU_Route2DynPath* h, int routeObjId);
void RouteUtils_DynPathReset(tRU_Route2DynPath* h);           /* no route, window empty */
void RouteUtils_DynPathClear(tRU_Route2DynPath* h);           /* window empty, route kept */
tRU_Route* RouteUtils_DynPathGetRoute(const tRU_Route2DynPath* h);
int  RouteUtils_DynPathGetIds(const tRU_Route2DynPath* h, int32_t* buf);   /* n, -1 for NULL */
int  RouteUtils_DynPathGetWindow(const tRU_Route2DynPath* h, tRU_DynPathWindow* out);
/* The window over the preview (m) ahead of route s at speed v (m/s), resp. over dist (m)
 * behind it: 0, or -1 for bad arguments or a handle without route entry (window emptied, out
 * zeroed). A position on no element gives 0 with an empty window. */
int  RouteUtils_DynPathUpdate(tRU_Route2DynPath* h, double v, double preview, double s,
                              tRU_DynPathWindow* out);
int  RouteUtils_DynPathUpdateBack(tRU_Route2DynPath* h, double v, double dist, double s,
                                  tRU_DynPathWindow* out);
/* The handle's s on the window's first element (m), -1 for NULL or an empty window. */
double RouteUtils_DynPathGetLocalS(const tRU_Route2DynPath* h);

/* Entry and exit position of a path between its neighbours (-1 none) and the length between
 * them (m); outputs may be NULL. 0, or -1 when a path or a connection is not found. */
int RouteUtils_GetElemEntryExit(int pathId, int prevId, int nextId, double* entry, double* exit,
                                double* length);

/* Geographic coordinates of the environment's road: xyz local (m), geo (longitude, latitude in
 * rad, altitude in m). The road library's result (negative without a geographic system); 0
 * without road, with the outputs untouched. */
int RouteUtils_SetGCS(const double xyz[3], const double geo[3], int projection);
int RouteUtils_Fr0ToGeo(const double xyz[3], double out[3]);
int RouteUtils_GeoToFr0(const double geo[3], double xyz[3]);

#endif
