/*
 * The autonomous driver of traffic objects whose manoeuvre drives "auto": its horizon, the
 * participants it follows, curve, light and speed-limit handling, the follow model it feeds and
 * the longitudinal vehicle dynamics that bound the result; and the detection record all drivers
 * share (one driver at a time fills it from scratch).
 *
 * Internal to traffic/. Threads: New and Delete in the test-run start and end threads (they
 * write the driver records and the detection record); Calc, the target search and the merge
 * logic in the main thread's cycle, which writes the driver records, the detection record and
 * the boundary points' road data. No locks: drivers are stepped one after the other.
 */
#ifndef KS_TRAFFIC_AUTODRV_H
#define KS_TRAFFIC_AUTODRV_H

#include "traffic/EHorizon.h"
#include "traffic/TrafficInt.h"

enum { TRFDETECT_MAX_IDS = 10 };

/* One participant on the current driver's horizon. */
struct tTrfDetectCand {
    tTrafficBoundInfo* Bound;
    double d2;                 /* m^2, to the driver's front point */
    int32_t Idx;               /* its traffic index, nObjs for the ego parts */
};

/* The detection record: the horizon's query and result, the candidates and the ids the horizon
 * covers. */
struct tTrfDetect {
    tEHorizonReq Req;          /* ReqLength = preview end, S = start, the dynamic path; results */
    int32_t nCand;
    tTrfDetectCand* Cand;      /* capacity entries (heap, owned) */
    int32_t Capacity;
    int32_t nLinks, nJuncs;
    int32_t LinkIds[TRFDETECT_MAX_IDS], LinkFirstPoint[TRFDETECT_MAX_IDS];
    int32_t LinkLastPoint[TRFDETECT_MAX_IDS];   /* the last point of the link's first run */
    int32_t JuncIds[TRFDETECT_MAX_IDS], JuncFirstPoint[TRFDETECT_MAX_IDS];
};
extern tTrfDetect* TrfDetect;

/* The traffic objects' reference points in square cells of the ground plane, each object in
 * the cell of its current point (moved by Traffic_BoundInfoUpdate), so that a driver's search
 * for candidates looks at the objects near its front only, not at all objects. Made with the
 * detection record from the boundary records that exist then. The move, TrfDetect_GridMove, is
 * inline in traffic/TrafficInt.h beside the boundary update that takes it every cycle. */
/* The traffic indices of the objects whose reference point lies within reach (m) of P in x and
 * in y, each once and in no particular order (the caller applies its own test and orders what it
 * keeps; each object's boundary record has its index plus one as GridSlot): count. */
int  TrfDetect_GridNear(const double P[3], double reach, const int32_t** idx);
/* Those of them that may have a rectangle corner (boundary points 0 to 3) ahead of P along the
 * unit direction dir (x, y of the ground plane): an object left out has none whose distance
 * ahead along dir is above -1 m. */
int  TrfDetect_GridNearAhead(const double P[3], double reach, const double dir[2], const int32_t** idx);
/* The largest radius of the objects in the grid (m). */
double TrfDetect_GridMaxRadius(void);

/* The candidates of the driver's current evaluation (ego parts first, then the traffic objects in
 * index order) into the detection record: from the grid, or (scan 1) by a scan over all objects,
 * which gives the same list. */
void AutoDrv_FindCandidates(const tTrafficObj* obj, const tAutoDrv* d, int scan);

/* Fills the record's position and dynamic path for the object (preview end = ahead + front). */
void TrfDetect_FillReq(const tTrafficObj* obj, const tTrafficObjPriv* priv, double ahead);

/* ---- targets and merging (AutoDrvTargets.cpp) ---- */
enum { TRAFFIC_MAX_GAPCAND = 64 };
/* A participant of the continuing lane: its distance x to the merge point (positive before it)
 * and x less the zone length h, less its front, and plus its rear distance; its speed and its
 * predicted speed. */
struct tMergeGap {
    int32_t idx;               /* traffic index, nObjs the ego */
    int32_t pathId;            /* its path on the point's link */
    double  x, xh, xf, xhf, xr, xhr;   /* m */
    double  v, e;              /* m/s */
};
/* The first lane-change point along a dynamic path with an entry for its path (key -1 any, 0
 * or 1 that continuation flag), from offset m ahead of the participant: the point, the entry
 * and the distance to it; NULL none. The walk along the path is memo's where it walked the same
 * path on the same road, else it is walked and kept there (memo NULL: not kept). */
const tLaneChangePoint* AutoDrv_FindLaneChangePoint(tDynPathWalk* memo, double s2last, double s2next,
                                                    const int32_t* ids, int n, double offset, int key, int* entry,
                                                    double* dist);
/* Distance along a dynamic path to a link position of the given path's link, -1 when the path
 * lies on a junction or the walk ends first (memo as above). */
double AutoDrv_DistAlongDynPath(tDynPathWalk* memo, double s2last, const int32_t* ids, int n, double pos,
                                int pathId);
/* Moves a gap entry by its predicted travel over T and adds the margins (arrival speed V). */
void   AutoDrv_GapWindow(tAutoDrv* d, tMergeGap* g, const tMergeGap* pred, double T, double V);
double AutoDrv_TargetsAhead(tTrafficObj* obj, tTrafficObjPriv* priv, tAutoDrv* d);
double AutoDrv_Merge(tTrafficObj* obj, tTrafficObjPriv* priv, tAutoDrv* d);
/* 0 go on, 1 brake, 2 ignore. */
int    AutoDrv_CollisionRule(double ownLength, const tAutoDrv* d, const tTrafficBoundInfo* own);
void   AutoDrv_SetFollowTarget(tAutoDrv* d, int idx, double dist);
/* The arrival cap of a merge gap: the speed and time to the zone. Kept apart so the guard on a
 * standing gap target can be checked alone: the cap of step "target behind" at gap speed vGap. */
double AutoDrv_MergeGapCap(double d, double h, double E, double Vd, double vGap, double v, double ab,
                           int* giveUp);

/* ---- single steps of the driver logic (AutoDrv.cpp) ---- */
/* The light to stop at from the horizon's first light (front: distance of the front end ahead
 * of the road position): Follow.TLId and Follow.dDist2TL, -1 none. */
void   AutoDrv_TrafficLight(tAutoDrv* d, const tEHorizonReq* q, double v, double front);
/* The speed limits for the follow model and VelSign_vTrg. */
void   AutoDrv_SpeedLimits(tAutoDrv* d, const tEHorizonReq* q, double front);
/* The object-class limit (m/s) by country (RU_Country_*), class, speed type (1 country road,
 * 2 motorway) and mass (kg); 0 none. */
double AutoDrv_ClassLimit(int country, int cls, int speedType, double m);

/* 1 when the brake lamp shows for AxTgt at speed v. */
int    AutoDrv_BrakeLamp(const tAutoDrv* d, double v);

/* ---- the LVD bounds at speed v (AutoDrv.cpp) ---- */
void   AutoDrv_LVDLimits(tAutoDrv* d, double v, double slope, double mu, double ay, int circle);

#endif
