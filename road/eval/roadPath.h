/*
 * roadPath.h: paths, the drivable lines of the road network: lane paths (type 1002, one per
 * lane), user paths (1003, explicit nodes along a link) and connection paths (1004, from a point
 * on one path to a point on another, through a junction or as a lane change on a link), and the
 * driving path of a route (1001).
 *
 * Every kind record embeds one tRoadPath; code that works on paths in general keeps a pointer to
 * it, which stays valid until the path is deleted. The kind record is the registry entry's
 * record. Tables of paths (the road's lane paths, a link's user and connection paths, a
 * junction's connection paths) keep empty slots: a new path takes the first one, a deleted path
 * empties its own, slots are never compacted.
 *
 * Threads: paths are created, updated and deleted only while a road is built or edited (test-run
 * start thread); the main thread only reads them on a finished road. The queries here allocate
 * nothing and print nothing.
 */
#ifndef KS_ROAD_EVAL_ROADPATH_H
#define KS_ROAD_EVAL_ROADPATH_H

#include "road/core/roadInt.h"
#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"

#include <cstddef>

struct tRoadLink;
struct tRoadLane;
struct tRoadLaneSection;
struct tRoadRefLine;
struct tRoadPathAttrList;
struct tRoadEvalHandle;

/* Paths joined to a path at one end, with the s on the owning path (-1: not given). */
struct tRoadPathConn {
    tRoadPath* Path;
    double     s;
};
struct tRoadPathConnList {
    int32_t n;
    tRoadPathConn* Items;   /* exactly n entries, NULL when empty */
};

/* The common part of every path kind. */
struct tRoadPath {
    double  Extent;          /* m, |end s - start s| on the base reference line */
    double  Length;          /* m; a junction connection path: its own curve's length */
    double  Param[3];        /* kept for the users of paths */
    double  StartPoint[3];   /* x, y, height */
    double  EndPoint[3];
    double  StartDir[2];     /* unit, driving direction */
    double  EndDir[2];
    int32_t ObjId;
    int32_t ParentId;        /* link (lane and user paths), junction or link (connection paths) */
    int32_t Dir;             /* +1 along the base reference line, -1 against it */
    int32_t AttrBits;        /* connection paths only */
    int32_t Type;            /* OT_LanePath, OT_UserPath, OT_ConPath */
    int32_t nToggles;
    int32_t StartState;      /* width condition at the start: -1 not computed, 0, 1 */
    double* Toggles;         /* path s where the width condition changes, ascending; owned */
    tRoadPath* Left;         /* lane paths: the neighbours by driving direction */
    tRoadPath* Right;
    tRoadPathConnList Pred;
    tRoadPathConnList Succ;
};

enum : int32_t {
    ROAD_LP_AT_LEAST = 0x2,     /* the width condition is "width >= threshold" */
    ROAD_LP_OUTSIDE = 0x4,      /* the lane section lies outside the link's junction-free part */
    ROAD_LP_ATTR_MARK = 0x8,
};

struct tRoadPathObjList {
    int32_t n;
    int32_t nSlots;
    struct tItem {
        int32_t ObjId;
        double  s;
    }* Items;
};

/* One list per marker kind that yields a value: at most the kinds of the type table less 5. */
enum { ROAD_PATH_N_ATTR_LISTS = 27 };

/* A path's attribute lists: n slots (the road's list count when the lists were last built, most
 * roads 2) in a block of the road's store; NULL and 0 before the first build. */
struct tRoadPathAttrLists {
    tRoadPathAttrList** Items;
    int32_t n;
};

struct tRoadLanePath {
    double  Threshold;       /* m, width tested by the width condition */
    double  sStart;          /* reference-line s at the path start */
    double  sEnd;            /* smaller than sStart for direction -1 */
    tRoadPath Path;
    tRoadRefLine* RefLine;   /* the link's */
    int32_t Slot;            /* in the road's lane-path table */
    int32_t Flags;           /* ROAD_LP_* */
    tRoadPathAttrLists AttrLists;
    tRoadPathObjList Objs;
};

struct tRoadUserPath {
    double  StartWidth;      /* m; negative: no width */
    double  EndWidth;
    tRoadPath Path;
    int32_t Slot;            /* in the link's user-path table */
    tRoadRefLine* RefLine;
    tRoadNodeList Nodes;     /* kind 8, sorted by s */
    tRoadNodeList Widths;    /* kind 5 */
    tRoadPathAttrLists AttrLists;
    tRoadPathObjList Objs;
};

/* The lateral cubic of a connection path on a link: t(s) = c0 + c1 u + c2 u^2 + c3 u^3 with
 * u = s - s0, for s in [s0, s1]. */
struct tRoadConPathCubic {
    double s0, s1, Length;
    double c[4];
};

constexpr double ROAD_CP_WIDTH_FROM_PATH = -1, ROAD_CP_NO_WIDTH = -2;

struct tRoadConPath {
    double  StartOffset;     /* m, by StartRef on the start path */
    double  EndOffset;
    double  sStart;          /* base reference-line s at the start */
    double  sEnd;
    tRoadPath Path;
    tRoadRefLine* OwnCurve;  /* on a junction: own reference line (type 50); else NULL */
    tRoadConPathCubic* Cubic;/* on a link: owned; else NULL */
    double  StartWidth;      /* m; -1 the start path's width, -2 no width */
    double  EndWidth;
    int32_t StartPathId;
    int32_t EndPathId;
    int32_t StartRef;        /* 0 from the start of the start path, 1 from its end (2, 3 pass) */
    int32_t EndRef;
    int32_t Slot;            /* in the parent's connection-path table */
    tRoadRefLine* RefLine;   /* base: the junction reference line between the arms, or the
                              * link's reference line */
    tRoadNodeList Widths;    /* kind 5 */
    tRoadPathAttrLists AttrLists;
    tRoadPathObjList Objs;
};

struct tRoadDrvPathElem {
    double  PathS0;          /* path s at the element start (sum of the lengths before) */
    double  RouteS0;         /* route s at the element start */
    double  s0, s1;          /* start and end s on the path */
    double  Length;
    double  RefS0, RefS1;
    double  RefLength;
    int32_t RouteElem;
    tRoadPath* Path;
};

struct tRoadDrvPath {
    double  Length;
    double  RefLength;       /* the route length */
    int32_t ObjId;
    int32_t nElems;
    tRoadDrvPathElem* Elems; /* owned */
};

/* ---------------- Records and tables (RoadPath.cpp) ---------------- */

/* Width-condition default of a lane type: the threshold, and 1 for "at least" (else 0). */
double roadLanePathThreshold(int laneType, int* atLeast);

/* The registry entry of a path object (lane, user or connection path), NULL for any other id.
 * Inline with the common record below: every path evaluation looks its path up. */
/* The common record of a registry entry (NULL for an entry of no path), for a caller that has
 * looked the entry up already. */
inline tRoadPath* roadPathCommonOf(const tRoadObj* e)
{
    if (e == nullptr || e->Record == nullptr)
        return nullptr;
    switch (e->Type) {
    case OT_LanePath: return &static_cast<tRoadLanePath*>(e->Record)->Path;
    case OT_UserPath: return &static_cast<tRoadUserPath*>(e->Record)->Path;
    case OT_ConPath: return &static_cast<tRoadConPath*>(e->Record)->Path;
    default: return nullptr;
    }
}
inline tRoadObj* roadPathEntry(const tRoad* road, int id)
{
    tRoadObj* e = road != nullptr && id >= 0 ? roadObjEntry(road, id) : nullptr;
    return roadPathCommonOf(e) != nullptr ? e : nullptr;
}
inline tRoadPath* roadPathGetCommon(const tRoad* road, int id)
{
    return roadPathCommonOf(road != nullptr && id >= 0 ? roadObjEntry(road, id) : nullptr);
}
tRoadLanePath* roadLanePathOf(const tRoad* road, int id);
tRoadUserPath* roadUserPathOf(const tRoad* road, int id);
tRoadConPath*  roadConPathOf(const tRoad* road, int id);
/* The kind record of a common record. Inline: every path evaluation asks its path's kind. */
template <class K>
K* roadPathKindOf(tRoadPath* p)
{
    return p == nullptr ? nullptr
                        : reinterpret_cast<K*>(reinterpret_cast<char*>(p) - offsetof(K, Path));
}
inline tRoadLanePath* roadLanePathOf(tRoadPath* p)
{
    return p != nullptr && p->Type == OT_LanePath ? roadPathKindOf<tRoadLanePath>(p) : nullptr;
}
/* The entry of the lane a lane path runs on (its registry parent), NULL if none. */
inline const tRoadObj* roadLanePathLaneEntry(const tRoad* road, const tRoadLanePath* lp)
{
    const tRoadObj* e = road != nullptr && lp != nullptr ? roadObjEntry(road, lp->Path.ObjId)
                                                         : nullptr;
    return e != nullptr && e->Parent != nullptr && e->Parent->Type == OT_Lane ? e->Parent
                                                                              : nullptr;
}
inline tRoadUserPath* roadUserPathOf(tRoadPath* p)
{
    return p != nullptr && p->Type == OT_UserPath ? roadPathKindOf<tRoadUserPath>(p) : nullptr;
}
inline tRoadConPath* roadConPathOf(tRoadPath* p)
{
    return p != nullptr && p->Type == OT_ConPath ? roadPathKindOf<tRoadConPath>(p) : nullptr;
}

int   roadPathGetDir(const tRoad* road, int id, int* dir);
tRoadRefLine* roadPathGetRefLineDir(const tRoad* road, int id, int* along);
tRoadLink* roadPathGetBaseLink(const tRoad* road, int id, int* along);
/* The two above for a path record in hand (the evaluation's own path), without its lookup. */
tRoadRefLine* roadPathRefLineOf(tRoadPath* p);
tRoadLink* roadPathBaseLinkOf(tRoadPath* p);
tRoadPathConnList* roadPathGetConnListByEnd(const tRoad* road, int id, int end);
int    roadLanePathGetRange(const tRoad* road, int id, double* start, double* end);
double roadPathGetLength(const tRoad* road, int id, int which);
/* 1 when a connection path lies on a link (its base reference line belongs to a link). */
int    roadConPathOnLink(const tRoadConPath* cp);

/* Slot tables: the first empty slot (growing by doubling from 8 when count + 1 reaches the
 * capacity), or -1 without memory. */
int  roadPathTableSlot(int32_t n, int32_t* nSlots, tRoadPath*** slots);
/* The same for a table whose slots below *firstFree are used: the search starts there, so that
 * filling a table costs what its entries cost. */
int  roadPathTableSlotFrom(int32_t n, int32_t* nSlots, tRoadPath*** slots, int* firstFree);
int  roadPathIdTableSlot(int32_t n, int32_t* nSlots, int32_t** slots);

/* Frees a path's kind record with everything it owns and empties its table slot; the registry
 * entry stays to the caller. */
void roadPathFreeRecord(tRoad* road, tRoadObj* entry);
/* Deletes a path object: its record, its registry entry (a junction connection path's own
 * curve with it); a lane's id is cleared. Its neighbours' lists are the caller's (see
 * roadConPathFree and the deletions below). */
void roadPathDelete(tRoad* road, int id);
/* Every path of a link (forced: out of the routes first); every path of the road, when the road
 * goes as a whole. */
void roadLinkDeletePaths(tRoad* road, tRoadLink* link);
void roadPathsDeleteAll(tRoad* road);

/* Operation-table rows (get, set and delete: RoadPathAccess.cpp). */
int  roadPathOpAdd(tRoad* road, const tRoadObjAddArgs* a);
int  roadPathOpGet(tRoad* road, int id, int type, void* param);
int  roadPathOpSet(tRoad* road, int id, int type, const void* param);
int  roadPathOpDelete(tRoad* road, int id);
int  roadPathNodeOpAdd(tRoad* road, const tRoadObjAddArgs* a);
int  roadPathNodeOpGet(tRoad* road, int id, int type, void* param);
int  roadPathNodeOpSet(tRoad* road, int id, int type, const void* param);
int  roadPathNodeOpDelete(tRoad* road, int id);
int  roadPathOpUpdate(tRoad* road, tRoadObj* entry, int phase);
void roadPathOpFree(tRoad* road, tRoadObj* entry);
int  roadPathOpGeom(const tRoad* road, const tRoadObj* x, tRoadRefGeom* out);
tRoadNodeList* roadPathNode1DList(tRoad* road, tRoadObj* x);

/* ---------------- Creation (RoadPathCreate.cpp) ---------------- */

/* The lane path of a new lane with the defaults: 0, or -1 when none could be made. */
int  roadLaneAddLanePath(tRoad* road, int laneId);
/* id -1 for an add; onLink: the parent is a link. 0, or -23; adjusted offsets are written back. */
int  roadConPathCheckParams(tRoad* road, int id, tRoadConPathParam* param, int onLink);
/* Automatic connection paths (end -1 both ends, 0 start, 1 end). */
int  roadLaneAutoConPaths(tRoad* road, int lanePathId, int end);
int  roadLinkAutoConPaths(tRoad* road, tRoadLink* link, int node, int flag);
int  roadArmAutoConPaths(tRoad* road, int lanePathId, int armId, int toward);
int  roadJunctionAutoConPaths(tRoad* road, int junction);
void roadLinkReverseUserPaths(tRoad* road, tRoadLink* link);
int  roadLanePathMoveConPaths(tRoad* road, int oldId, int newId);

/* ---------------- Geometry update (RoadPathUpdate.cpp) ---------------- */

int  roadLanePathUpdate(tRoad* road, tRoadLanePath* lp);
int  roadUserPathUpdate(tRoad* road, tRoadUserPath* up);
int  roadConPathUpdate(tRoad* road, tRoadConPath* cp);

/* ---------------- Geometry queries (RoadPathGeom.cpp) ---------------- */

/* Start and end reference-line s of a path in its direction; false without them. */
inline bool roadPathRefRangeOf(tRoadPath* p, double* s0, double* s1)
{
    if (tRoadLanePath* lp = roadLanePathOf(p)) {
        *s0 = lp->sStart;
        *s1 = lp->sEnd;
        return true;
    }
    if (tRoadConPath* cp = roadConPathOf(p)) {
        *s0 = cp->sStart;
        *s1 = cp->sEnd;
        return true;
    }
    tRoadUserPath* up = roadUserPathOf(p);
    if (up == nullptr || up->Nodes.Count == 0)
        return false;
    const double first = up->Nodes.Items[0]->s, last = up->Nodes.Items[up->Nodes.Count - 1]->s;
    *s0 = p->Dir == -1 ? last : first;
    *s1 = p->Dir == -1 ? first : last;
    return true;
}

int  roadPathRefSToS(tRoad* road, int id, double refS, double* s);
int  roadPathRefSToSRel(tRoad* road, int id, double refS, int ref, double* s);
/* roadPathRefSToSRel for a path record in hand. Inline, as the next: the path evaluation and
 * the direction query of every traffic object's step convert with them. */
inline int roadPathRefSToSOf(tRoadPath* p, double refS, int ref, double* s)
{
    constexpr double Eps = 1e-9;
    double s0 = 0, s1 = 0;
    if (p == nullptr || (ref != 0 && ref != 1) || !roadPathRefRangeOf(p, &s0, &s1))
        return -1;
    const double lo = s1 < s0 ? s1 : s0, hi = s0 < s1 ? s1 : s0;   /* std::min and std::max */
    if (refS < lo - Eps || refS > hi + Eps)
        return -1;
    const double d = p->Dir == -1 ? -1.0 : 1.0;
    if (s != nullptr)
        *s = ref == 0 ? d * (refS - s0) : d * (s1 - refS);
    return 0;
}
int  roadPathSToRefS(tRoad* road, int id, double s, int ref, double* refS);
int  roadPathSToRefLineS(tRoad* road, int id, double s, int ref, double* refS, int* refLineId);
/* roadPathSToRefS for a path record in hand. */
inline int roadPathSToRefSOf(tRoadPath* p, double s, int ref, double* refS)
{
    constexpr double Eps = 1e-9;
    double s0 = 0, s1 = 0;
    if (p == nullptr || (ref != 0 && ref != 1) || !roadPathRefRangeOf(p, &s0, &s1))
        return -1;
    if (s < -Eps || s > p->Length + Eps)
        return -1;
    /* A junction connection path's own curve is longer than its base line's stretch. */
    if (p->Type == OT_ConPath)
        s = p->Length > Eps ? s * p->Extent / p->Length : 0;
    const double d = p->Dir == -1 ? -1.0 : 1.0;
    if (refS != nullptr)
        *refS = ref == 0 ? s0 + d * s : s1 - d * s;
    return 0;
}
/* RoadGetObjectDirVec of a path (its reference line's direction, not of unit length, at path s
 * from its start), the line's piece looked for from *piece, the last one, and kept there; 0 or
 * -1 (no such path, s off it). */
int  roadPathDirVecAlong(tRoad* road, int id, double s, int* piece, double dir[2]);
/* The same for a path record in hand (NULL: -1), without its lookup. */
int  roadPathDirVecAlongOf(tRoadPath* p, double s, int* piece, double dir[2]);
/* Path s on a driving element's path at route s: the element's path is entered at its own start
 * s and may be longer than the route's stretch (a junction curve). */
inline double roadDrvPathElemPathS(const tRoadDrvPathElem& el, double routeS)
{
    const double scale = el.RefLength > 1e-9 ? el.Length / el.RefLength : 0;
    return el.s0 + (el.s1 < el.s0 ? -1 : 1) * (routeS - el.RouteS0) * scale;
}
int  roadLanePathPointAt(tRoad* road, int id, double s, int ref, double xy[2], double dir[2],
                         double* t, double* slope);
/* roadLanePathPointAt on a lane path whose lane and section start are at hand. */
int  roadLanePathPointAtOf(tRoad* road, tRoadLanePath* lp, const tRoadLane* lane,
                           double sectionS0, double s, int ref, double xy[2], double dir[2],
                           double* t, double* slope);
int  roadUserPathPointAt(tRoad* road, int id, double s, int ref, double xy[2], double dir[2],
                         double* t, double* slope);
int  roadPathGetLateralT(tRoad* road, int id, double refS, int* hint, double* t, double* slope);
/* roadPathGetLateralT on the handle's road, the same results to the bit: a lane path's border
 * record lookup is kept in the handle's facts for the road's finish and taken again for an s
 * that the lookup maps to the same record by the same rule. t and slope must not be NULL. */
int  roadEvalPathLateralT(tRoadEvalHandle* h, int id, double refS, int* hint, double* t,
                          double* slope);
/* Its look-up where the kept facts do not hold refS: roadPathGetLateralT, then the facts kept. */
int  roadEvalPathLateralTLookup(tRoadEvalHandle* h, int id, double refS, int* hint, double* t,
                                double* slope);
int  roadConPathGetT(tRoad* road, int id, double refS, int* hint, double* t, double* slope);
double roadPathGetWidth(tRoad* road, int id, double s);
/* The path's lateral t at a reference-line s, for objects placed relative to it. */
int  roadPathGetBordersT(tRoad* road, int pathId, double s, double* t, double* slope);
/* Start (atEnd 0) or end point of a path and its direction sign on its reference line. */
int  roadPathGetEndPoint(tRoad* road, int pathId, int atEnd, double xy[2], int* dirSign);
/* (s, t) of a point on the path's base reference line; 0 or -1. */
int  roadPathProjectPoint(tRoad* road, int id, const double xy[2], double st[2], double margin);
int  roadPathDistInfo(double x, double s0, double s1, double length, double margin, int dir,
                      int mode, int* ref, double* s);

int    roadPathDirection(const tRoad* road, int id);
int    roadPathGetRefRange(const tRoad* road, int id, double* start, double* end);
int    roadPathPointAt(tRoad* road, int id, double s, int fromEnd, double xy[2], double dir[2],
                       double* t, double* slope);
double roadPathGetHeight(tRoad* road, int id, int atEnd);
double roadPathGetHeightOf(tRoad* road, tRoadPath* p, int atEnd);

/* ---------------- Connections (RoadPathConn.cpp) ----------------
 * Lists hold paths that exist: every deletion unlinks the path from its neighbours first. */

/* Appends the path at s (an entry already there only gets the new s); 0, -1 no such path. */
int  roadPathConnAdd(tRoad* road, int pathId, double s, tRoadPathConnList* list);
int  roadPathConnRemove(tRoad* road, int pathId, tRoadPathConnList* list);
/* Drops entries of paths gone and of paths of `type`. */
int  roadPathConnPrune(tRoad* road, int type, tRoadPathConnList* list);
int  roadPathConnPrune2(tRoad* road, int type, tRoadPathConnList* list);
int  roadPathConnFind(tRoad* road, int pathId, const tRoadPathConnList* list);
/* Takes the path out of its neighbours' lists; its own lists stay to the caller. */
int  roadPathUnlinkAll(tRoad* road, int pathId);
int  roadPathUnlink(tRoad* road, int pathId);
/* Successors leaving at or after s / predecessors joining at or before s, as two new arrays
 * (the caller frees them); the count, 0 for an object that is no path, -1 for no object. */
int  roadPathGetOutPathsFrom(tRoad* road, int pathId, double s, int** ids, double** pos);
int  roadPathGetInPathsUpTo(tRoad* road, int pathId, double s, int** ids, double** pos);

/* Rebuilds every connection list (a global step of the builder update); the sum of the per-path
 * results, 0 when all succeed. */
int  roadPathsUpdate(tRoad* road);
int  roadUserPathConnect(tRoad* road, int userPathId);
int  roadLanePathConnect(tRoad* road, int lanePathId);
int  roadConPathConnect(tRoad* road, int conPathId);
int  roadLanePathConnectARP(tRoad* road, tRoadLanePath* lp, double d,
                            const tRoadLaneSection* other, tRoadPathConnList* list, int mode);
int  roadLanePathConnectOpenJunction(tRoad* road, tRoadLanePath* lp, int juncObjId,
                                     int armObjId, tRoadPathConnList* list);

/* The first lane path among a lane path's predecessors in its driving direction; -1 none. */
int  roadLanePathFirstPredecessor(tRoad* road, int lanePathId);

/* Ends of the link's connection paths on the old lane path that lie from the new section's
 * start t on move to the new lane path (u: old section start, o: new section length); 0. */
int  roadLinkConPathsMove(tRoad* road, tRoadLink* link, double u, double t, double o,
                          int oldPathId, int newPathId);

/* What a deleted path owns besides its record. */
void roadPathAttrListsFree(tRoad* road, int pathId, tRoadPathAttrLists* lists);
void roadPathObjListDetach(tRoad* road, int pathId, tRoadPathObjList* objs);
/* Deletes the connection paths named in a list (junctionOnly: only those on a junction). */
void roadDeleteConPathList(tRoad* road, tRoadPathConnList* list, int junctionOnly);

/* ---------------- Deletion (RoadPathAccess.cpp) ----------------
 * The checked forms refuse a path that a route uses ("... ignored - path is part of route");
 * force takes it out of the routes first. 0, or -1 refused or no such path. */

int  roadUserPathDeleteChecked(tRoad* road, int id);
int  roadUserPathDelete(tRoad* road, int id, int force);
int  roadConPathDelete(tRoad* road, int id, int force);
/* A lane path with the connection paths on it (the lane's id becomes -1). */
void roadDeleteLanePath(tRoad* road, int lanePathId);
int  roadPathDeleteForced(tRoad* road, int id);
/* Frees without the route handling. */
void roadUserPathFree(tRoad* road, int id);
void roadConPathFree(tRoad* road, int id);

/* ---------------- Single-path queries (RoadPathQuery.cpp) ---------------- */

/* Point and unit direction of the path's base reference line (lateral 0) at a path s measured
 * from the start (fromEnd 0) or the end (1); 0 or -1. */
int  roadPathBasePointAt(tRoad* road, int id, double s, int fromEnd, double xy[2], double dir[2]);
/* roadPathDistInfo for a reference-line s, or for a point projected onto the path's base line
 * (with the margin); ref is the in/out reference. 0 or -1. */
int  roadPathDistInfoAt(tRoad* road, int id, int mode, double margin, double refS, int* ref,
                        double* s);
int  roadPathDistInfoAtXY(tRoad* road, int id, int mode, double margin, const double xy[2],
                          int* ref, double* s);
/* Distance along the base line of a point from the path's start (which 0) or to its end (1);
 * -1 when the point lies outside the path. */
int  roadPathDistFromEnd(tRoad* road, int id, const double xy[2], int which, double* dist);

/* ---------------- Evaluation-handle steps (RoadPathEval.cpp) ----------------
 * On the handle's current path (h->Path). They keep the path s and t, the path's own lateral
 * position and slope and the piece caches in the handle; 0 or -1. Input: a point (x, y, z) in
 * mode 2, else a path s and t. */

/* At the handle's link s and t: the path s and the offset from the path. */
int  roadPathEvalLateral(tRoadEvalHandle* h);
/* Connection path on a junction: the handle's point projected onto the path's own curve. */
int  roadConPathEvalST(tRoadEvalHandle* h);
/* Connection path on a junction: the handle placed on the junction at a point or at a path
 * position. */
int  roadConPathEvalPoint(tRoadEvalHandle* h, const double in[3], int mode);
/* Lane, user and link connection paths: the handle placed on the path's link. */
int  roadPathEvalLocate(tRoadEvalHandle* h, const double in[3], int mode);

/* RoadPathEval (RoadPathEvalApi.cpp) for a caller that reads the lane layout by its counts and
 * keeps it where it wants it: the layout goes to lanes (&out->lanes, or a record of the caller's,
 * which saves its copy; out->lanes is then left as it was), its entries past nLeft and nRight are
 * left as they were, every other byte of out and of the layout is written (the 1.4 kB of entries
 * are not cleared in every traffic object's evaluation). */
int  roadPathEvalByCounts(tRoadEvalHandle* h, int pointMode, const tRoadPathEvalIn* in,
                          tRoadPathEvalOut* out, tRoadLaneLayout* lanes);
inline int roadPathEvalByCounts(tRoadEvalHandle* h, int pointMode, const tRoadPathEvalIn* in,
                                tRoadPathEvalOut* out)
{
    return roadPathEvalByCounts(h, pointMode, in, out, out != nullptr ? &out->lanes : nullptr);
}

#endif
