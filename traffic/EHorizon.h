/*
 * The electronic horizon: a road user's preview points ahead of its position along a route or a
 * chain of paths, evenly spaced, with the next traffic lights and speed limits. Traffic objects
 * create one each (EHorizon_New), switch its route when needed (EHorizon_SetRoute), update it
 * every cycle with their position (EHorizon_Update) and free it (EHorizon_Delete).
 *
 * The points of one update are kept in a ring and reused by the next as long as they still lie
 * ahead, so an update evaluates only the points that come into range: at most MaxNewPoints once
 * the simulation runs, up to 999 while the run is prepared (states up to StartSim). The ring
 * stores its points field by field and keeps the valid ones contiguous, so an update hands each
 * field out as one array and the runs of points on one link or junction as a short list.
 *
 * It works on the environment's road (Env.Road), which must outlive the horizon. A horizon made
 * while a traffic run with a region of blocks is prepared (Traffic_New, many objects) lies in that
 * region with its road handle and arrays, and must be deleted before the run's end (Traffic_Free)
 * frees the region.
 *
 * Threads: New and Delete in the test-run start and end threads, SetRoute and Update in the main
 * thread's cycle (and the start thread's preparation); one owner per horizon, no locks.
 */
#ifndef KS_DRIVER_EHORIZON_H
#define KS_DRIVER_EHORIZON_H

#include <cstdint>

struct tRoadEvalHandle;
struct tRoadRouteSpeedIter;

enum {
    EHORIZON_MAX_POINTS = 250,
    EHORIZON_MAX_ELEMS = 10,
    EHORIZON_MAX_LIGHTS = 3,
    EHORIZON_MAX_SPEEDS = 3,
    EHORIZON_CURV_BLOCK = 8
};

/* Modes. */
enum { EHorizon_RouteFollow = 0, EHorizon_Route = 1, EHorizon_Path = 2 };

/* Flag bits of the configuration. */
enum {
    EHORIZON_GRADE = 1 << 3,   /* the grade angle of each point */
    EHORIZON_CURV = 1 << 5,    /* the curvature */
    EHORIZON_FRIC = 1 << 7,    /* the friction value */
    EHORIZON_LANES = 1 << 9,   /* the lane values */
    EHORIZON_TRFLIGHTS = 1 << 15,
    EHORIZON_SPEEDLIMITS = 1 << 16,
    EHORIZON_POINTFLAGS = EHORIZON_GRADE | EHORIZON_CURV | EHORIZON_FRIC | EHORIZON_LANES
};

struct tEHorizonCfg {
    int32_t Mode;              /* 0 route with route following, 1 route without, 2 chain of paths */
    int32_t RouteId;           /* road object id of the route (modes 0 and 1) */
    int32_t Flags;
    int32_t MaxNewPoints;      /* evaluations per update once the simulation runs */
    double  Spacing;           /* m */
    double  Length;            /* m */
};

/* The handed-out points, one array per field (the ring stores them so), nPoints entries each,
 * nearest first: views into the ring, valid until its next update, in a record of the horizon's
 * own (it changes only where the first point does). The optional values are only
 * computed with their flag (0 otherwise). A consumer reads only the fields it needs: the curve
 * speed the curvatures, the target search the links' distances, paths and lateral positions,
 * and no one every point's whole record. */
struct tEHorizonPoints {
    /* first what the consumers read at every update: one line */
    const double*  sChain;     /* m, the route coordinate (route modes), or the position along the
                                * request's chain of paths (path mode): see EHorizon_Ds */
    const double*  Curv;       /* 1/m (EHORIZON_CURV) */
    const double*  CurvMean3;  /* 1/m, 1/4, 1/2 and 1/4 of the curvatures of the point before, the
                                * point and the point after: for all but the first and the last */
    /* A bound of |CurvMean3| over each block of EHORIZON_CURV_BLOCK ring slots (NaN counts as
     * infinite): point k lies in block (CurvBlockFirst + k) / EHORIZON_CURV_BLOCK, and a block
     * whose bound is below a threshold holds no point at or above it. */
    const double*  CurvBlockMax;
    const double*  DistToNextJunc;    /* m, to the end of the current link part */
    const double*  t;          /* m, the lateral position of the followed path, left positive in
                                * the driving direction: route modes the route's t (mode 0 of the
                                * driving path), path mode the path's t on its link */
    const int32_t* Dir;        /* +1 where that path runs along its link's reference line (or its
                                * junction's), -1 against it */
    int32_t        CurvBlockFirst;
    const double*  s;          /* m, route coordinate, or position on its element (path mode) */
    const int32_t* PathId;     /* the path followed there (route modes: of the route's driving
                                * path), -1 none */
    const double*  x;          /* m */
    const double*  y;
    const double*  z;
    const double*  Friction;   /* - (EHORIZON_FRIC) */
    const double*  GradeAng;   /* rad, arc tangent of the grade (EHORIZON_GRADE) */
    const double*  LaneWidth;  /* m, width of the point's lane (EHORIZON_LANES) */
    const double*  DistFromLastJunc;  /* m, from its start */
    const int32_t* ElemId;     /* id of the road element the point lies on (path element, or link
                                * or junction on a route) */
    const int32_t* OnJunction;
    const int32_t* LinkObjId;
    const int32_t* JuncObjId;  /* -1 off junctions */
    const int32_t* LaneIdx;    /* lane of the point in its lane layout, -1 none */
    const int32_t* Elem;       /* path mode: index of its element in the chain it was made for */
};

/* A longest run of consecutive handed-out points on one link (OnJunction 0) or junction. */
struct tEHorizonRun {
    int32_t OnJunction;
    int32_t ObjId;             /* the link or the junction */
    int32_t First;             /* its first point */
};

struct tEHorizon {
    int32_t Mode, MaxNewPoints, Flags;
    int32_t Reselect;          /* the route is (re)selected at the next update */
    double  Spacing, Length;   /* m */
    tRoadEvalHandle*     Eval;
    tRoadRouteSpeedIter* SpeedIter;
    int32_t RouteId, RouteIdx;
    int32_t Loop;              /* the route contains a loop */
    double  RouteLen;          /* m */
    int32_t nValid;            /* points of the ring still valid */
    int32_t Size;              /* points handed out at most: the length over the spacing, at most 250 */
    int32_t Head;              /* slot of the first valid point; the others follow it */
    int32_t nNew;              /* points evaluated in the last update */
};

/* Request and result of an update; the caller owns it. */
struct tEHorizonReq {
    double  ReqLength;         /* m, preview wanted now; 0 or less: all points */
    double  S;                 /* m, position along the route or the first path element */
    int32_t nPath;             /* path mode: 1 to 10 */
    int32_t PathIds[EHORIZON_MAX_ELEMS];  /* the elements, first the one the user is on */
    int32_t nPoints;           /* out */
    const tEHorizonPoints* Pts;   /* out, the points' fields (the horizon's, from the update on) */
    double  sChain0;           /* out, m, S on the scale of Pts->sChain */
    double  Wrap;              /* out, m, a looping route's length (0 otherwise): a point's distance
                                * ahead is the difference of the two, plus this where negative */
    int32_t nRuns;             /* out */
    tEHorizonRun Runs[EHORIZON_MAX_POINTS];   /* out, the points' links and junctions in order */
    int32_t nLights;           /* out, at most 3 */
    struct {
        int32_t Idx;           /* traffic-light index */
        double  ds;            /* m */
    } Lights[EHORIZON_MAX_LIGHTS];
    int32_t nSpeed;            /* out, at most 3 */
    struct {
        double v;              /* m/s */
        double ds;             /* m */
    } SpeedReg[EHORIZON_MAX_SPEEDS];
};

/* m, point k's distance ahead of the request's position, as each update leaves it. A consumer
 * reads the few it needs: the update does not write every kept point's distance anew. */
inline double EHorizon_Ds(const tEHorizonReq* req, int k)
{
    const double a = req->Pts->sChain[k] - req->sChain0;
    return a < 0 ? a + req->Wrap : a;
}

/* Codes of EHorizon_Update. */
enum {
    EHORIZON_ERR_ROUTE = -1,     /* route selection failed */
    EHORIZON_ERR_NPATH = -2,     /* path list of 0 or more than 10 elements */
    EHORIZON_ERR_NOTONPATH = -3, /* position outside the first path element */
    EHORIZON_ERR_ELEMPOS = -4,   /* element positions not found */
    EHORIZON_ERR_PATHEVAL = -5,
    EHORIZON_ERR_NOTONROUTE = -6,
    EHORIZON_ERR_ROUTEEVAL = -7
};

/* A horizon on the environment's road; NULL with "%s: failed to initialize new EHorizon struct". */
tEHorizon* EHorizon_New(const tEHorizonCfg* cfg, const char* name);
/* The switch takes effect at the next update. NULL is ignored. */
void EHorizon_SetRoute(tEHorizon* eh, int mode, int routeId);
/* 0 or a negative code (the ring keeps its points on failure). */
int  EHorizon_Update(tEHorizon* eh, tEHorizonReq* req);
/* Points evaluated in the last update. */
int  EHorizon_GetNPoints(const tEHorizon* eh);
void EHorizon_Delete(tEHorizon* eh);

#endif
