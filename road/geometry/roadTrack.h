/*
 * roadTrack.h: track lists of traffic barriers and road markings and the connected trajectory
 * lists that chain them across objects, links and junctions.
 *
 * A track list is the plan-view course of one barrier or marking: elements, each a chain of
 * cubic pieces in a length coordinate u. The object record owns it (tRoadLineObj::Track); a
 * rebuild keeps the header (and with it the list links), renewing elements and bounding box.
 * A connected trajectory list (object type 650) only links track lists of its members; the road
 * keeps the lists in its slot table (tRoad::Ctls) and the registry owns their entries.
 *
 * Threads: track lists and connected lists are built and freed only while a road is built,
 * edited or deleted (test-run start and end threads); the main thread only evaluates them
 * (RoadEvalTrack, roadTrackElemEval*), which neither allocate nor write the lists.
 */
#ifndef KS_ROAD_GEOMETRY_ROADTRACK_H
#define KS_ROAD_GEOMETRY_ROADTRACK_H

#include "road/core/roadInt.h"

struct tRoadRefLine;
struct tRoadPSpline;
struct tRoadEvalHandle;
struct tRoadLineObj;

/* Point-list modes of barriers and markings. */
enum { LK_Offset = 0, LK_Polyline = 1, LK_Spline = 2 };
enum { ROAD_TRACK_BARRIER = 5, ROAD_TRACK_MARKING = 6 };

/* Road state word bits of the track lists (tRoad::StateFlags). */
enum : unsigned {
    ROAD_SF_MARK_TRACKS   = 0x800,
    ROAD_SF_BARR_TRACKS   = 0x1000,
    ROAD_SF_KEEP_TRACKS   = 0x4000,
    ROAD_SF_CTL_WANTED    = 0x8000,
    ROAD_SF_CTL_NO_BUILD  = 0x40000,
};

/* One knot: the piece from this knot to the next in v = u - knot.u; the last knot carries the
 * end point (constant coefficients) and the end derivatives (linear ones). */
struct tRoadTrackKnot {
    double u, du;
    double cx[4], cy[4];
};

struct tRoadTrackElem {
    double  s0, s1;       /* reference-line s at start and end of the piece */
    double  offset;       /* length coordinate of the element start along the track */
    double  length;
    double  zStart;       /* road height at the start: the first evaluation's height hint */
    int32_t kind;         /* 1 */
    int32_t nKnot;
    tRoadTrackKnot* knot;
};

struct tRoadTrackList {
    double* startPos;     /* the object's start and end point (inside the object record) */
    double* endPos;
    double  length;
    double  ctlOffset;    /* position of the first point along the connected list, list direction */
    int32_t ctlId;        /* connected list object id, -1 none */
    int32_t objId;
    tRoadTrackList* prev;
    tRoadTrackList* next;
    int32_t nElem;
    int32_t kind;         /* ROAD_TRACK_BARRIER, ROAD_TRACK_MARKING */
    int32_t ctlDir;       /* +1 along the list, -1 against, 0 unlinked */
    int32_t ctlFlags;     /* armed propagations: 1 line parameters, 2 material */
    tRoadTrackElem* elem;
    double  xMin, yMin, zMin, xMax, yMax, zMax;
    void*   extra;        /* owned buffer of a user of the track */
    int32_t nElemCap;     /* elements allocated */
};

struct tRoadCtl {
    double* startPos;     /* first member's list-start point */
    double* endPos;       /* last member's list-end point */
    double  length;
    int32_t slot;
    int32_t closed;
    int32_t objId;
    tRoadTrackList* first;
    tRoadTrackList* last;
};

/* ---------------- Track lists (RoadTrack*.cpp) ---------------- */

/* The line object of a barrier or marking id, NULL for other ids. */
tRoadLineObj* roadTrackLineObj(tRoad* road, int objId, int* type);
/* The reference line (and its registry entry) a barrier or marking lies on. */
tRoadRefLine* roadTrackRefLine(tRoad* road, int objId);
double roadTrackLatPos(tRoad* road, const tRoadRefLine* rl, double s, int objId,
                       const tRoadLineObj* obj);
/* 1 built (LK_Offset), 0 built (other modes), negative on failure. */
int  roadTrackListCreate(tRoad* road, int objId, double step);
int  roadTrackListsUpdate(tRoad* road, int kinds);
int  roadTrackListsUpdateIfNeeded(tRoad* road, int kinds);
int  roadTrackElemFromSpline(const tRoadPSpline* spline, tRoadTrackElem* elem);
int  roadTrackElemEvalXY(const tRoadTrackElem* elem, double u, double xy[2], double tangent[2],
                         double* curv);
int  roadTrackElemEval(tRoadEvalHandle* h, const tRoadTrackElem* elem, double u, double out[3],
                       double normal[3], double tangent[3], double lateral[3], double* curv);
double roadTrackListGetLengths(const tRoadTrackList* tl, int refLine, int* count,
                               double** lengths);
/* Frees knots, elements, buffer and header (no unlinking: see roadCtlDetach). */
void roadTrackListFree(tRoadTrackList** tl);

/* ---------------- Connected trajectory lists (RoadCtl*.cpp) ---------------- */

int  roadCtlBuild(tRoad* road);
int  roadCtlUpdate(tRoad* road);
int  roadCtlExtend(tRoad* road, int objId);
int  roadCtlLink(tRoad* road, int tId, int oId, int code);
int  roadCtlMerge(tRoad* road, int aId, int bId);
int  roadCtlCheck(tRoad* road, tRoadCtl* ctl);
int  roadCtlSplit(tRoad* road, tRoadTrackList* first, tRoadTrackList* last);
int  roadCtlCheckClosed(tRoad* road, tRoadCtl* ctl);
int  roadCtlFindOnRefLine(tRoad* road, int objId, int dir, const double P[3], int* code);
int  roadCtlFindAtJunction(tRoad* road, const tRoadJunction* j, int objId, int dir,
                           const double P[3], int* code);
int  roadCtlFindAtJunctionPaths(tRoad* road, const tRoadJunction* j, int objId, int dir,
                                const double P[3], int* code);
/* Unlinks a track list from its connected list and frees it; *tl is emptied. */
void roadCtlDetach(tRoad* road, tRoadTrackList** tl);
void roadCtlFree(tRoad* road, tRoadCtl* ctl);
int  roadCtlPropagateBarrier(tRoad* road, int objId, const tRoadTrfBarrierParam* param);
int  roadCtlPropagateMarking(tRoad* road, int objId, const tRoadMarkingParam* param);
int  roadCtlPropagateMaterial(tRoad* road, int objId, const tRoadMaterialParam* param);
tRoadCtl* roadCtlOf(tRoad* road, int ctlId);

#endif
