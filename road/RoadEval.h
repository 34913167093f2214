/*
 * Road library: evaluation of the surface at points, routes, looking ahead along routes and paths,
 * and the evaluation of paths.
 * Part of the public interface of the road library; results, ownership and threads as stated
 * at the top of road/Road.h, which includes this header with the others.
 */
#ifndef KS_ROAD_ROADEVAL_H
#define KS_ROAD_ROADEVAL_H

#include "road/RoadHandle.h"
#include "road/RoadPaths.h"

#include <cstdint>

/* ---------------- Point evaluation ----------------
 * An evaluation handle caches where its last point lay on one road; each consumer (vehicle,
 * tire, driver, sensor) keeps its own. Every evaluation takes the handle first and a message
 * prefix second: with a prefix a failure is printed through RoadLogErr (class 2) as the
 * prefix, a blank when it is not empty, and the message; with NULL nothing is printed. The
 * road must be finished (-6 otherwise). Threads: all evaluations of one road run in one thread
 * (each rewrites the road's link tolerance); a handle belongs to one caller. */

struct tRoadEvalHandle;

enum : int {
    ROAD_EO_NORMAL = 0x001,      /* unit surface normal */
    ROAD_EO_LONG = 0x002,        /* longitudinal unit vector */
    ROAD_EO_LAT = 0x004,         /* lateral unit vector */
    ROAD_EO_GRADE = 0x008,       /* dz/ds */
    ROAD_EO_SLOPE = 0x010,       /* dz/dt */
    ROAD_EO_CURV = 0x020,        /* curvature of the reference line */
    ROAD_EO_VCURV = 0x040,       /* longitudinal and lateral vertical curvature */
    ROAD_EO_FRICTION = 0x080,    /* friction patches set the friction */
    ROAD_EO_WIDTH = 0x100,       /* road widths */
    ROAD_EO_LANES = 0x200,       /* lane list of the route result */
    ROAD_EO_DRIVING = 0x400,     /* driving-direction results; implies 0x207 */
};

/* Bump mask bits beyond the bump kinds: profiles left out, no junction beyond link ends. */
enum : int {
    ROAD_BM_ALL = 0x0001, ROAD_BM_NO_ELEV = 0x0400, ROAD_BM_NO_SLOPE = 0x0800,
    ROAD_BM_NO_CAMBER = 0x1000, ROAD_BM_NO_JUNC_EXT = 0x2000,
};

struct tRoadGeoEvalOut {
    double  x, y, z;         /* z: road height at x, y */
    double  Normal[3];       /* output flag 0x01, else 0 */
    int32_t Class;           /* 0 off road, 1 lanes (and junctions), 2 left, 3 right margin */
    int32_t OnJunction;
    double  Friction;
};

struct tRoadGeoEvalGlobalOut {
    double  x, y, z;
    double  Normal[3];
    int32_t Class;
    int32_t OnJunction;
    int32_t Id;              /* junction id on a junction, else link id; -1 neither */
};

struct tRoadLinkEvalIn {
    int32_t Obj;             /* link id (RoadLinkEval), reference-line object id (RoadRefLineEval) */
    int32_t Mode;            /* non-zero: at s/t; 0: from x/y */
    double  s, t, x, y, z;
};
struct tRoadLinkEvalOut {
    double  x, y, z;
    double  Normal[3];       /* 0x01 */
    double  Long[3];         /* 0x02 or 0x04 */
    double  Lat[3];          /* 0x04 */
    double  s, t;            /* x/y mode */
    double  Curv;            /* 0x20 */
    double  Width[2];        /* left, right (0x100) */
    int32_t Class;
    double  Grade;           /* 0x08 */
    double  Slope;           /* 0x10 */
};

struct tRoadGeoEvalExtIn {
    double x, y, z;
    double hx, hy;           /* heading vector */
};
struct tRoadGeoEvalExtOut {
    double  x, y, z;
    double  s, t;            /* link s and t, 0 on a junction */
    double  Normal[3];
    double  Long[3];
    double  Lat[3];
    double  Friction;
    int32_t Class;
    int32_t LaneId;          /* -1 none */
    int32_t LinkObjId;
    int32_t JuncObjId;
    double  DistAhead, DistBehind;   /* 0x400 */
    double  tDrv;            /* t in driving direction (0x400) */
    int32_t OnJunction;
    int32_t DirSign;         /* +1 heading along increasing s */
    int32_t JuncAheadObjId;  /* 0x400; -1 on a junction or off links */
};

struct tRoadGeoEvalLanesIn {
    double x, y, z, hx, hy;
};

enum { ROAD_EVAL_MAX_LANES = 30 };

/* The lanes around a point in the heading frame (left and right as seen along the heading). */
struct tRoadGeoEvalLane {
    double  Width;
    double  t;               /* centre, heading frame */
    int32_t Type;
    int32_t Idx;
};
struct tRoadGeoEvalLanesOut {
    int32_t nLeft, nRight;
    int32_t LaneIdx;         /* -1 none */
    int32_t LaneSide;        /* 0 left, 1 right */
    int32_t LinkObjId;
    int32_t LaneSectionId;
    int32_t LaneId;          /* -1 none */
    double  Ahead, Behind;   /* to the lane section's end ahead, its start behind */
    double  Border[2];       /* distance to the road edge on the left, right */
    tRoadGeoEvalLane Left[ROAD_EVAL_MAX_LANES];
    tRoadGeoEvalLane Right[ROAD_EVAL_MAX_LANES];
};

/* The lane layout of the extended route and path results: lane object ids in the entries. */
struct tRoadLaneLayoutEntry {
    double  Width;
    double  t;
    int32_t Type;
    int32_t ObjId;
};
struct tRoadLaneLayout {
    int32_t nLeft, nRight;
    int32_t LaneIdx;
    int32_t LaneSide;
    int32_t LinkObjId;
    int32_t LaneSectionId;
    int32_t LaneId;
    double  Ahead, Behind;
    double  Border[2];
    tRoadLaneLayoutEntry Left[ROAD_EVAL_MAX_LANES];
    tRoadLaneLayoutEntry Right[ROAD_EVAL_MAX_LANES];
};

/* The lane part of the route result. */
struct tRoadLaneInfoEntry {
    double  Width;
    double  t;
    int32_t Type;
    int32_t TrafficDir;      /* +1 traffic on the lane runs along the heading */
    int32_t Idx;
};
struct tRoadLaneInfo {
    int32_t nLeft, nRight;
    int32_t LaneIdx;
    int32_t LaneSide;
    tRoadLaneInfoEntry Left[ROAD_EVAL_MAX_LANES];
    tRoadLaneInfoEntry Right[ROAD_EVAL_MAX_LANES];
};

struct tRoadGeoEvalLocalIn {
    double x, y, z;          /* z is not used */
    double hx, hy;
};
struct tRoadGeoEvalLocalOut {
    double  s, t;
    double  Dist[2];         /* nearest road limit on the left, right of the heading; 0 none */
    double  Dir[2];          /* reference-line direction */
    double  Normal[2];       /* its left normal */
    int32_t LimitId[2];      /* object ids, -1 none */
};

/* Output flags 0x400 are extended by 0x207. NULL when memory runs out (reported on the road). */
tRoadEvalHandle* RoadNewEvalHandle(tRoad* road, int bumpMask, int outFlags, const char* owner);
void RoadDeleteEvalHandle(tRoadEvalHandle* h);
/* Binds the road when one is given, then clears the cache and the counters. */
void RoadResetEvalHandle(tRoadEvalHandle* h, tRoad* road);
void RoadReinitEvalHandle(tRoadEvalHandle* h, tRoad* road, int bumpMask, int outFlags);
/* 0, -111, -110, -6, -120 (not found, NaN input) or -125 (found point NaN). */
int  RoadGeoEval(tRoadEvalHandle* h, const char* prefix, const double p[3], tRoadGeoEvalOut* out);

/* The road at a point given in a bump's own coordinates (u, v in [0, 1]); flat: only the bump
 * on a level road. 0; -111, -110, -7 no object, -1 no bump, -120 evaluation failed. */
struct tRoadBumpEvalIn {
    double  u, v;
    int32_t BumpId;
    int32_t Flat;
};
struct tRoadBumpEvalOut {
    double  x, y, z;
    double  Normal[3];
};
int  RoadEvalBump(tRoadEvalHandle* h, const tRoadBumpEvalIn* in, tRoadBumpEvalOut* out);
int  RoadGeoEvalGlobal(tRoad* road, const double p[3], tRoadGeoEvalGlobalOut* out);
int  RoadEvalGetStats(const tRoadEvalHandle* h, int* nEvals, int* nGlobalSearches);
int  RoadGeoEvalLocal(tRoadEvalHandle* h, const tRoadGeoEvalLocalIn* in, tRoadGeoEvalLocalOut* out);
int  RoadLinkEval(tRoadEvalHandle* h, const char* prefix, const tRoadLinkEvalIn* in,
                  tRoadLinkEvalOut* out);
int  RoadRefLineEval(tRoadEvalHandle* h, const char* prefix, const tRoadLinkEvalIn* in,
                     tRoadLinkEvalOut* out);
int  RoadGeoEvalExt(tRoadEvalHandle* h, const char* prefix, const tRoadGeoEvalExtIn* in,
                    tRoadGeoEvalExtOut* out);
int  RoadGeoEvalLanes(tRoadEvalHandle* h, const char* prefix, const tRoadGeoEvalLanesIn* in,
                      tRoadGeoEvalLanesOut* out);

/* ---------------- Routes ----------------
 * A route is a named way through the network defined by its driving path (lane, user and
 * connection paths in order); the route update derives its link elements, length and loop.
 * Routes are built while the road is built or edited; handles select and evaluate them. By index
 * means by route-list slot, by id by object id. -21: not a (valid) route. */

struct tRoadPath;

/* One link passed by a route (RoadRouteGetLinkList). */
struct tRoadRouteLinkInfo {
    int32_t Along;           /* 1 the route runs along the link's s */
    double  s0, s1;          /* route s where the link begins and ends (s0 <= 0 on the first) */
    int32_t LinkId;
    int32_t LinkObjId;
    int32_t Junc[2];         /* junction index at node 0, 1; -1 unconnected */
    int32_t Arm[2];
    int32_t SpeedType;       /* 0..7, -1 none */
    double  RefLineLength;
};

enum { ROAD_ROUTE_JUNC_MAX_ARMS = 8 };

/* One junction passed by a route (RoadRouteGetJunctionList). */
struct tRoadRouteJuncInfo {
    int32_t JuncId;
    int32_t JuncObjId;
    int32_t nArms;           /* at most 8 */
    int32_t ArmLinkId[ROAD_ROUTE_JUNC_MAX_ARMS];   /* -1 unconnected */
    double  ArmAngle[ROAD_ROUTE_JUNC_MAX_ARMS];
    int32_t EntryArm, ExitArm;                     /* ExitArm -1 */
    int32_t EntryLinkId, ExitLinkId;
};

struct tRoadRouteEvalIn {
    double s, t;             /* modes 1 and 2: s is only a hint, t not read */
    double x, y, z;          /* modes 1 and 2; z a height hint */
};

struct tRoadRouteEvalOut {
    double  x, y, z;
    double  Normal[3];
    double  Long[3];
    double  Lat[3];
    double  s, t;
    double  Curv;
    double  Border[2];       /* left, right border distance (0x100) */
    int32_t Class;
    double  Grade;
    double  Slope;
    double  VCurv;
    double  Friction;
    tRoadLaneInfo Lanes;     /* 0x200, or 0x100 in path mode */
};

struct tRoadRouteEvalExtOut {
    double  x, y, z;
    double  Normal[3];
    double  Long[3];
    double  Lat[3];
    double  s, t;
    double  Curv;
    double  Border[2];
    double  Grade, Slope, VCurv;
    double  Friction;
    double  PathOffset;
    double  DistToLinkEnd;
    double  DistFromLinkStart;
    double  ElemS0;          /* route s where the current element begins */
    double  ElemLinkEndS;    /* route s where its link part ends */
    int32_t Class;
    tRoadLaneLayout Lanes;
    int32_t OnJunction;
    int32_t LinkObjId;
    int32_t JuncObjId;
    int32_t NextJuncObjId;
    tRoadPath* Path;
};

int  RoadAddRouteWithId(tRoad* road, int wantedId);
int  RoadAddRoute(tRoad* road);
int  RoadRouteAddDrvPath(tRoad* road, int routeId, int wantedId);
int  RoadRouteAddDrvPathAuto(tRoad* road, int routeId);
void RoadRouteDelete(tRoad* road, int routeId);
int  RoadRouteAddLink(tRoad* road, int routeId, int linkId, int direction);   /* -1 */
int  RoadRouteSetLegacyMode(tRoad* road, int routeId, int mode);              /* -1 */
int  RoadGetMainRoute(tRoad* road);
int  RoadSetMainRoute(tRoad* road, int routeId);
int  RoadGetNRoutes(tRoad* road);
int  RoadGetRouteCount(tRoad* road);
int  RoadGetRouteObjId(tRoad* road, int idx);
int  RoadGetRouteIdx(tRoad* road, int routeId);
int  RoadGetRouteObjIds(tRoad* road, int** out);          /* new array, the caller frees it */
int  RoadGetRouteIdxByName(tRoad* road, const char* name);
int  RoadGetRouteObjIdByName(tRoad* road, const char* name);
const char* RoadGetRouteNameByIdx(tRoad* road, int idx);  /* the route's own name */
const char* RoadRouteGetName(tRoad* road, int routeId);
int  RoadRouteSetNameByIdx(tRoad* road, int idx, const char* name);
int  RoadRouteSetName(tRoad* road, int routeId, const char* name);
double RoadRouteGetLengthByIdx(tRoad* road, int idx);
double RoadRouteGetLength(tRoad* road, int routeId);
int  RoadRouteGetNLinks(tRoad* road, int idx);
int  RoadRouteGetLinkCount(tRoad* road, int idx);
int  RoadRouteGetNLinksById(tRoad* road, int routeId);
int  RoadRouteGetNJunctions(tRoad* road, int idx);
int  RoadRouteGetNJunctionsById(tRoad* road, int routeId);
int  RoadRouteGetLoopByIdx(tRoad* road, int idx, double* loopS, double* loopLength);
int  RoadRouteGetLoop(tRoad* road, int routeId, double* loopS, double* loopLength);
int  RoadRouteGetDrvPathObjId(tRoad* road, int routeId);
int  RoadRouteSToChordS(tRoad* road, int routeId, double s, double* out);
int  RoadRouteChordSToS(tRoad* road, int routeId, double s, double* out);
/* New arrays, the caller frees them; the count. */
int  RoadRouteGetLinkList(tRoad* road, int idx, tRoadRouteLinkInfo** out);
int  RoadRouteGetLinkListById(tRoad* road, int routeId, tRoadRouteLinkInfo** out);
int  RoadRouteGetJunctionList(tRoad* road, int idx, tRoadRouteJuncInfo** out);
int  RoadRouteGetJunctionListById(tRoad* road, int routeId, tRoadRouteJuncInfo** out);
int  RoadRouteUpdate(tRoad* road, int routeId);
/* entries: NULL-terminated; only the along flag and the link object id are read. The new
 * route's id, or -1. */
int  RoadAddRouteFromLinkList(tRoad* road, int reserved, tRoadRouteLinkInfo* const* entries);

/* Selection: flag 1 measures route t from the current path's centre line (path mode). */
int  RoadRouteSelect(tRoadEvalHandle* h, int routeId, int flag);
int  RoadRouteSelectByIdx(tRoadEvalHandle* h, int idx, int flag);
int  RoadRouteSelectByName(tRoadEvalHandle* h, const char* name, int flag);
int  RoadRouteGetSelectedIdx(const tRoadEvalHandle* h);
int  RoadRouteLocateCurrent(tRoadEvalHandle* h, double s);
double RoadRouteLegacyDistToLinkEnd(const tRoadEvalHandle* h);
/* Modes 1 and 2 locate the point (x, y, z) with s as hint, other modes place (s, t).
 * 0, -111, -110, -112, -6, -120, -125. */
int  RoadRouteEval(tRoadEvalHandle* h, const char* prefix, int mode, const tRoadRouteEvalIn* in,
                   tRoadRouteEvalOut* out);
int  RoadRouteEvalExt(tRoadEvalHandle* h, const char* prefix, int mode,
                      const tRoadRouteEvalIn* in, tRoadRouteEvalExtOut* out);
/* RoadRouteEvalExt of `route`, then (path not NULL, the route found) RoadRouteEval of `path`
 * at the same point with the route's new s as hint, its code in *pathRv (1: not evaluated).
 * Both results as from the two calls into zeroed records, but for the path result's lane list,
 * which is left as it was unless the path handle's flags ask for it (0x200, or 0x100 in path
 * mode), and for the route result's lane entries past its counts nLeft and nRight, which are
 * zero or left as they were (not to be read). Where the path handle would locate the point
 * exactly as the route handle did, it takes over the route handle's location instead of
 * searching again. Without pathOut the path handle is evaluated as by the call (its location
 * and code) but no path result is formed. With ROAD_RE_NO_LANES in mode the route result's
 * lane layout, which the caller does not read, is not formed (its counts zero, the route
 * handle's lane id as it was); every other field of both results is the same. The route's
 * code. */
enum : int { ROAD_RE_NO_LANES = 0x100 };
int  RoadRouteEvalExtPath(tRoadEvalHandle* route, const char* prefix, tRoadEvalHandle* path,
                          const char* pathPrefix, int mode, const tRoadRouteEvalIn* in,
                          tRoadRouteEvalExtOut* out, tRoadRouteEvalOut* pathOut, int* pathRv);
int  RoadRouteGetWidth(tRoadEvalHandle* h, double s, double* left, double* right);
int  RoadRouteGetRoadWidth(tRoadEvalHandle* h, double s, double* left, double* right);

/* ---------------- Looking ahead: speeds, stops and markers along routes and paths ----------------
 * Built from the per-path attribute and object lists of the builder update. Iterators belong to
 * their caller and to the thread that uses them; they keep the route they were made for and
 * answer 0 once it is gone (deleted, or its id taken by another route). */

/* A speed region: the speed that begins at route s `s` (or, along a path chain, after the
 * distance `s`). */
struct tRoadSpeedRegion {
    double speed;            /* m/s */
    double s;
};

/* The iterator's last walk along the driving path and what its result held for: a later query
 * from the same state, not behind it and short of the next entry's effect, gives the same regions
 * (roadDrvPathGetSpeed). Valid 0: none. */
struct tRoadSpeedIterKept {
    int32_t Valid;
    uint32_t Stamp;              /* the road's change count of the walk */
    const void* DrvPath;
    double  LookAhead, Length;   /* m, the iterator's and the route's at the walk */
    int32_t Elem0, Entry0;       /* the state the walk started from */
    int32_t Elem1, Entry1;       /* and left */
    double  x;                   /* m, the route s of the walk */
    int32_t HasStop;             /* the walk ended at an entry beyond the look-ahead ... */
    int32_t HasAhead;            /* ... and kept an entry ahead of x out of region 0 */
    double  StopS, AheadS;       /* m, that entry's route s; the least such route s */
    int32_t Count, nWritten;     /* the result and how many regions the walk wrote */
    tRoadSpeedRegion Out[3];
};

struct tRoadRoute;
struct tRoadRouteSpeedIter {
    tRoad*  road;
    char*   name;            /* owned copy, may be NULL */
    double  lookAhead;       /* m */
    double  lastS;           /* route s of the previous query (after the loop reduction) */
    tRoadRoute* route;
    int32_t elem, entry;     /* driving-path element and speed entry of region 0 */
    int32_t routeId;
    uint32_t routeSerial;    /* tells the route from one that took its id later */
    uint32_t stamp;          /* the road's change count when route was last checked */
    double  reserved;        /* the older route model's iterator state */
    tRoadSpeedRegion cache[3];
    int32_t cacheIdx[3];
    int32_t counters[2];
    tRoadSpeedIterKept kept;
};

tRoadRouteSpeedIter* RoadRouteNewSpeedIter(tRoad* road, int routeId, double lookAhead,
                                           const char* name);
tRoadRouteSpeedIter* RoadRouteNewSpeedIterByIdx(tRoad* road, int idx, double lookAhead,
                                                const char* name);
/* 0; -111 no iterator or road; -21 the id is no route. */
int  RoadRouteResetSpeedIter(tRoadRouteSpeedIter* it, int routeId, double lookAhead);
void RoadRouteDeleteSpeedIter(tRoadRouteSpeedIter* it);
/* Up to three regions ahead of s: their number, -1 for a route without driving-path elements. */
int  RoadRouteGetSpeed(tRoadRouteSpeedIter* it, double s, tRoadSpeedRegion out[3]);

struct tRoadRouteStopQuery {
    int*    routeId;
    int32_t modeMask;        /* bit m: DrvStop markers of stop mode m */
    double  s;               /* route s where the search begins */
    double  dist;            /* m */
};
struct tRoadRouteStopMarker {
    int32_t markerId;
    int32_t ctrlId;          /* traffic-light control, -1 none */
    double  s;               /* distance ahead (find) or route s (get) */
};
/* Every DrvStop marker of the modes along the route into a new array (*out, the caller frees
 * it) and *count; the count, 0 for an id that is no route, -110, -1 out of memory. */
int  RoadRouteGetStopMarkers(tRoad* road, int routeId, int modeMask, tRoadRouteStopMarker** out,
                             int* count);
/* The nearest three DrvStop markers ahead within the distance; the count, -110. */
int  RoadRouteFindStopMarkers(tRoad* road, const tRoadRouteStopQuery* q,
                              tRoadRouteStopMarker out[3]);
double roadRouteLinkGetOffset(const tRoadRoute* route, int flag);

/* One marker as the iterators and lists hand it out. */
struct tRoadMarkerInfo {
    double  s;               /* route s, or the start s on its reference line */
    double  t;
    double  x, y, z;
    int32_t tRef;
    int32_t kind;
    int32_t objId;
    int32_t active;
    int32_t dirValid;
    void*   values;          /* the marker's own values block, valid until it changes */
};

struct tRoadMarker;
struct tRoadLink;
struct tRoadMarkerIter {
    tRoad*  road;
    int32_t legacyPos;
    int32_t entryIdx;
    int32_t kindMask;        /* bit k: marker kind k */
    int32_t mode;
    tRoadMarker* current;
    tRoadLink* link;
    int32_t firstElem, lastElem;
    double  sLow, sHigh;
    double  sHit[2];
    void*   legacyRoute;
    tRoadRoute* route;
    int32_t ascending;
    int32_t legacyPos2[2];
    int32_t routeId;
    uint32_t routeSerial;
    uint32_t stamp;
    int32_t searching;       /* a search runs: First started it and it has not ended */
    int32_t highElem;        /* the element that holds sHigh */
};

tRoadMarkerIter* RoadNewMarkerIter(tRoad* road, int routeId, int kindMask);
tRoadMarkerIter* RoadNewMarkerIterByIdx(tRoad* road, int idx, int kindMask);
void RoadDeleteMarkerIter(tRoadMarkerIter* it);
/* 1 found, 0 none, -18 no route record or driving path. */
int  RoadMarkerIterFirst(tRoadMarkerIter* it, double sFrom, double sTo, tRoadMarkerInfo* out);
int  RoadMarkerIterNext(tRoadMarkerIter* it, tRoadMarkerInfo* out);
/* *out must be NULL: a new array the caller frees. The count or a negative code. */
int  RoadGetAllMarkers(tRoad* road, int routeId, int kindMask, tRoadMarkerInfo** out);
int  RoadGetAllMarkersByRouteIdx(tRoad* road, int idx, int kindMask, tRoadMarkerInfo** out);
int  RoadGetRefLineMarkers(tRoad* road, int refLineId, int kindMask, tRoadMarkerInfo** out);
int  RoadGetLinkMarkers(tRoad* road, int linkId, int kindMask, tRoadMarkerInfo** out);
int  RoadGetLinkMarkersByIdx(tRoad* road, int idx, int kindMask, tRoadMarkerInfo** out);
/* Kept for callers of the older interface: they position on a link but yield no marker. */
tRoadMarkerIter* RoadNewLinkMarkerIter(tRoad* road, int kindMask);
tRoadMarkerIter* RoadNewLinkMarkerIterMode(tRoad* road, int kindMask, int mode);
void RoadDeleteLinkMarkerIter(tRoadMarkerIter* it);
int  RoadLinkMarkerIterFirstByIdx(tRoadMarkerIter* it, int idx, double a, double b,
                                  tRoadMarkerInfo* out);
int  RoadLinkMarkerIterFirst(tRoadMarkerIter* it, int linkId, double a, double b,
                             tRoadMarkerInfo* out);
int  RoadLinkMarkerIterNext(tRoadMarkerIter* it, tRoadMarkerInfo* out);

/* Path chains: path ids in driving order ended by -1; each path must follow the one before. */
struct tRoadPathChainReq {
    const int* chain;
    int32_t modeMask;        /* stops: bit m selects stop mode m */
    double  s;               /* on the first path */
    double  lookAhead;       /* m */
};
struct tRoadPathChainStop {
    int32_t markerId;
    int32_t ctrlId;
    double  dist;
};
/* Up to three speeds met along the chain with their distances (tRoadSpeedRegion.s); -1 for a
 * chain that is broken or names no path. modeMask is not read. */
int  RoadGetPathChainSpeeds(tRoad* road, const tRoadPathChainReq* req, tRoadSpeedRegion out[3]);
/* The same in two steps for a caller that asks along one chain again and again: its paths
 * resolved once (each one's speed list and its entry and exit on the chain; List NULL where the
 * chain breaks, the last element then), which holds while the road's paths and their attribute
 * lists do (tRoad IterChanges and FinishSerial), then the walk from s on the first path (whose
 * Entry is not read). Resolve gives the elements written, -1 for more than max paths. */
struct tRoadPathChainSpeedElem {
    const struct tRoadPathAttrList* List;
    double Entry, Exit;
};
int  RoadPathChainSpeedsResolve(tRoad* road, const int* chain, tRoadPathChainSpeedElem* el, int max);
int  RoadPathChainSpeedsAlong(const tRoadPathChainSpeedElem* el, int n, double s, double lookAhead,
                              tRoadSpeedRegion out[3]);
/* Up to three DrvStop markers of the modes ahead along the chain. */
int  RoadGetPathChainStops(tRoad* road, const tRoadPathChainReq* req, tRoadPathChainStop out[3]);

/* ---------------- Path evaluation ---------------- */

struct tRoadPathEvalIn {
    double  s, t;            /* s/t mode */
    double  x, y, z;         /* point mode; z a height hint */
    int32_t pathId;
    int32_t nextPathId;      /* -1 none */
};
struct tRoadPathEvalOut {
    double  x, y, z;
    double  normal[3];
    double  lonDir[3];
    double  latDir[3];
    double  pathS, pathT;
    double  baseS;
    double  pathOffset;
    double  pathOffsetSlope;
    double  curvature;
    double  widthLeft, widthRight;
    int32_t Class;
    double  grade;
    double  slope;
    double  vertCurv;
    double  friction;
    double  distAhead;
    double  distBack;
    int32_t onJunction;
    int32_t linkObjId;
    int32_t juncObjId;
    int32_t nextJuncObjId;
    tRoadLaneLayout lanes;
    tRoadPath* path;
};
/* 0; -111, -110, -6; -7 no such path (or following path); -1 the point is not on the path. */
int  RoadPathEval(tRoadEvalHandle* h, void* unused, int pointMode, const tRoadPathEvalIn* in,
                  tRoadPathEvalOut* out);

#endif
