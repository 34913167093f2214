/*
 * roadLegacyRoute.h: the older route model, in which a route is a list of links.
 *
 * Roads of older files (and older route keys) are read in this model while bit 0x10 of the
 * road's model flags is set; the public route functions hand their calls over to the functions
 * below meanwhile. After reading, the route-model update converts every route into a driving
 * path and frees the elements (roadLegacyRouteClearElems).
 *
 * A route is a node list of elements (node kind 3; the list names the route as its owner, but
 * node lists register only kinds that have an object type, so elements are not registry
 * objects and route ids are not spent on them). Each element runs over the usable part of one link (between its
 * junction borders), along or against it, and continues on a passage curve through the junction
 * into the next element's link. Each element carries its lateral path: nodes (kind 4, not
 * registered) that name a lane code and an offset from an element s on. A finalized route ends
 * in an extra end node (no link) at s = length.
 *
 * Threads: routes are built and deleted only by the test-run start and end threads (reading and
 * converting a road); the main thread only evaluates finalized routes (roadLegacyRouteEval*,
 * path t, widths, markers, speed iterators), which write nothing but the handle and iterator
 * caches they are given, and the road's LinkEPS.
 */
#ifndef KS_ROAD_EVAL_ROADLEGACYROUTE_H
#define KS_ROAD_EVAL_ROADLEGACYROUTE_H

#include "road/Road.h"
#include "road/core/roadInt.h"
#include "road/core/RoadSpline.h"
#include "road/core/roadNodeList.h"

struct tRoadLink;
struct tRoadJunction;
struct tRoadEvalHandle;

enum { ROAD_NK_LEGACY_ELEM = 3, ROAD_NK_LEGACY_PATH = 4 };
enum { ROAD_OT_LEGACY_ROUTE = 1000 };

/* A node of an element's lateral path (node kind 4). Head.s is relative to the element start. */
struct tRoadLegacyPathNode {
    tRoadNodeHead Head;     /* Id always -1 */
    double  GivenS;         /* s as given (0 or more); -1 for a node that finalisation added */
    double  Offset;         /* m, added to the lane centre */
    double  c[4];           /* t(x) = c0 + c1 x + c2 x^2 + c3 x^3, x from Head.s; by finalisation */
    int32_t LaneCode;       /* in link direction (negated for an element against its link);
                             * 0: no lane, the offset alone */
};

/* The passage through a junction is a reference-line piece along the element, so the piece
 * routines (point, projection, curvature) work on it: id -1; s = element s where it starts (the
 * link part length); sNext = where it ends; ds = chord length (below 1e-9: no passage); tBound =
 * lateral bounds (1e9 / -1e9 none); x, y over sigma in [0, ds]; nx, ny = -y', x'. */
using tRoadLegacyPassage = tRoadRefLinePiece;

/* A route element (node kind 3). Head.s is the element's start on the route. */
struct tRoadLegacyRouteElem {
    tRoadNodeHead Head;
    tRoadNodeList Path;     /* kind 4, owner -1: tRoadLegacyPathNode */
    tRoadLink* Link;        /* NULL for the end node */
    int32_t Forward;        /* 1 along the link, 0 against it */
    tRoadJunction* Junction;/* passed after the link part, NULL none */
    int32_t ExitArm;        /* arm at which the route leaves Link, -1 */
    int32_t EntryArm;       /* arm at which it enters the next element's link, -1 */
    double  Curve[8];       /* x(u) c0..c3, y(u) c0..c3 of the passage, u in 0..1 */
    double  LeftBorder[4];  /* over sigma: lateral extent of the passage */
    double  RightBorder[4];
    double  ExitScale;      /* tangent scales, -1 not set (used as 1) */
    double  EntryScale;
    tRoadLegacyPassage Passage;   /* Passage.s is the link part length */
};

/* The route record (object type 1000). The road's route table of the older model holds it. */
struct tRoadOldRoute {
    int32_t Side;           /* -1, 0, 1: side an automatic path keeps its lane on */
    char*   Name;           /* owned, NULL unnamed */
    double  Length;         /* m */
    double  LoopS;          /* m, valid while LoopElem >= 0 */
    double  LoopLength;     /* m */
    int32_t LoopElem;       /* element where the route closes on itself, -1 none */
    int32_t Slot;           /* index in road->OldRoutes */
    int32_t ObjId;
    int32_t Finalized;      /* 1: ends in the end node, automatic path nodes present */
    tRoadNodeList Elems;    /* kind 3, owner ObjId: tRoadLegacyRouteElem */
};
using tRoadLegacyRoute = tRoadOldRoute;

/* Length of the element's link part (m). */
inline double roadLegacyElemLinkLen(const tRoadLegacyRouteElem* e) { return e->Passage.s; }
/* Element i of a route, NULL outside; on a finalized route the last node is the end node. */
inline tRoadLegacyRouteElem* roadLegacyRouteElem(const tRoadLegacyRoute* r, int i)
{
    return i >= 0 && i < r->Elems.Count ? reinterpret_cast<tRoadLegacyRouteElem*>(r->Elems.Items[i])
                                        : nullptr;
}
/* Path node i of an element, NULL outside. */
inline tRoadLegacyPathNode* roadLegacyPathNode(const tRoadLegacyRouteElem* e, int i)
{
    return i >= 0 && i < e->Path.Count ? reinterpret_cast<tRoadLegacyPathNode*>(e->Path.Items[i])
                                       : nullptr;
}
/* The route of the older model with that object id, NULL for an invalid route (road not in the
 * older model, bad id, not a route). */
tRoadLegacyRoute* roadLegacyRouteGet(tRoad* road, int routeId);

/* ---------------- Building and changing (RoadLegacyRoute.cpp) ---------------- */

/* Adds an empty route; its object id, or -1. */
int  roadLegacyAddRoute(tRoad* road, int wantedId);
/* Appends a link: 0; -21 invalid route or not connectable; -12 (with a warning) not a link. */
int  roadLegacyRouteAddLink(tRoad* road, int routeId, int linkId, int dir);
/* Finalizes: loop, end node, automatic path nodes, lateral cubics; 0 or -21 (an empty route is
 * deleted). */
int  roadLegacyRouteUpdate(tRoad* road, int routeId);
int  roadLegacyUpdateRoutes(tRoad* road);
/* Adds a path node to element `elem` at element s `s` (lane code `laneCode`, offset). */
int  roadLegacyRouteSetEntry(tRoad* road, int routeId, int elem, double s, int laneCode,
                             double offset);
/* Rebuilds from the link list with an automatic path for the driving side. */
int  roadLegacyRouteBuild(tRoad* road, int routeId, int drivingSide);
/* Reverses the route (order and directions). */
int  roadLegacyRouteReverse(tRoad* road, int routeId);
/* The reader's name for the reversal of a one-link route. */
int  roadLegacyRouteResolveLinks(tRoad* road, int routeId);
int  roadLegacyRouteSetSide(tRoad* road, int routeId, int side);
/* RoadRouteSetLegacyMode: the side, as roadLegacyRouteSetSide. */
int  roadLegacyRouteSetMode(tRoad* road, int routeId, int mode);
int  roadLegacyRouteSetPassageTangents(tRoad* road, int routeId, int elem, double exitScale,
                                       double entryScale);
int  roadLegacyRouteDelLastLink(tRoad* road, int routeId);
/* Builds element p's passage into the next link entered at its start (forward 1) or end. */
void roadLegacyRouteBuildPassage(tRoad* road, tRoadLegacyRouteElem* p, tRoadLink* next,
                                 int nextForward);

/* ---------------- Deleting ---------------- */

void roadLegacyRouteDelete(tRoad* road, int routeId);
/* Frees every element's path and the element list (the conversion has taken the route over). */
void roadLegacyRouteClearElems(tRoad* road, tRoadLegacyRoute* route);
int  roadLegacyDeleteRoutesUsing(tRoad* road, tRoadLink* link, tRoadJunction* junction, int arm);
/* Frees every route of the older model (road deletion). */
void roadOldRoutesDeleteAll(tRoad* road);

/* ---------------- Queries ---------------- */

int  roadLegacyGetNRoutes(tRoad* road);
int  roadLegacyGetRouteCount(tRoad* road);
int  roadLegacyGetRouteObjId(tRoad* road, int idx);
int  roadLegacyGetRouteIdx(tRoad* road, int routeId);
int  roadLegacyGetRouteObjIds(tRoad* road, int** out);
int  roadLegacyGetRouteIdxByName(tRoad* road, const char* name);
int  roadLegacyGetRouteObjIdByName(tRoad* road, const char* name);
const char* roadLegacyGetRouteNameByIdx(tRoad* road, int idx);
const char* roadLegacyRouteGetName(tRoad* road, int routeId);
int  roadLegacyRouteSetNameByIdx(tRoad* road, int idx, const char* name);
int  roadLegacyRouteSetName(tRoad* road, int routeId, const char* name);
double roadLegacyRouteGetLengthByIdx(tRoad* road, int idx);
double roadLegacyRouteGetLength(tRoad* road, int routeId);
/* By index (the public by-index forms) and by id: elements / joints of a finalized route. */
int  roadLegacyRouteGetNLinks(tRoad* road, int idx);
int  roadLegacyRouteGetNJunctions(tRoad* road, int idx);
int  roadLegacyRouteGetNLinksById(tRoad* road, int routeId);
int  roadLegacyRouteGetNJunctionsById(tRoad* road, int routeId);
int  roadLegacyRouteGetLoop(tRoad* road, int routeId, double* loopS, double* loopLength);
int  roadLegacyRouteGetLinkList(tRoad* road, int idx, tRoadRouteLinkInfo** out);
int  roadLegacyRouteGetJunctionList(tRoad* road, int idx, tRoadRouteJuncInfo** out);
int  roadLegacyRouteGetNextLinks(tRoad* road, int routeId, int** out);

/* ---------------- Evaluation (RoadLegacyRouteEval.cpp) ---------------- */

/* Mode 1 or 2: at in->x, y, z with in->s as hint; else at (s, t). 0, -120, -125. */
int  roadLegacyRouteEval(tRoadEvalHandle* h, const char* prefix, int mode,
                         const tRoadRouteEvalIn* in);
int  roadLegacyRouteEvalOut(tRoadEvalHandle* h, const char* prefix, int mode,
                            const tRoadRouteEvalIn* in, tRoadRouteEvalOut* out);
int  roadLegacyRouteEvalExtOut(tRoadEvalHandle* h, const char* prefix, int mode,
                               const tRoadRouteEvalIn* in, tRoadRouteEvalExtOut* out);
int  roadLegacyRouteEvalXYZOnElem(tRoadEvalHandle* h, double sHint, const double p[3], int elem);
/* Route s and t of the handle's current link or junction position; 0 or -1. */
int  roadLegacyRouteLocate(tRoadEvalHandle* h);
/* Lateral path position at route s; elem and node are in/out cache hints. 0, -21, -22. */
int  roadLegacyPathGetT(tRoad* road, int slot, double s, int* elem, int* node, double* t,
                        double* slope);
int  roadLegacyRouteGetPathT(tRoad* road, int routeId, double s, double* t);
int  roadLegacyRouteBorderDist(tRoadEvalHandle* h, double* left, double* right);
int  roadLegacyPathBorderDist(tRoadEvalHandle* h, double* left, double* right);
int  roadLegacyPathCurvature(tRoadEvalHandle* h, double* curvature);
int  roadLegacyRouteGetWidth(tRoadEvalHandle* h, double s, double* left, double* right);
/* Link t of the left and right road edge at route s; (0, 0) on a passage. */
int  roadLegacyRouteGetEdgesT(tRoadEvalHandle* h, double s, double* left, double* right);
/* RoadRouteGetRoadWidth: the road's extent left and right of the route at s. */
int  roadLegacyRouteGetRoadWidth(tRoadEvalHandle* h, double s, double* left, double* right);
/* 1 when the handle's legacy route has link elements. */
int  roadLegacyRouteHasElems(const tRoadEvalHandle* h);
/* 1 when the handle's current route element runs along its link. */
int  roadRouteElemIsForward(const tRoadEvalHandle* h);

/* ---------------- Markers and speed regions (RoadLegacyRouteMarker.cpp) ---------------- */

int  roadLegacyMarkerIterFirst(tRoadMarkerIter* it, double sFrom, double sTo, tRoadMarkerInfo* out);
int  roadLegacyMarkerIterNext(tRoadMarkerIter* it, tRoadMarkerInfo* out);
int  roadLegacyGetAllMarkers(tRoad* road, int routeId, int kindMask, tRoadMarkerInfo** out);
tRoadRouteSpeedIter* roadLegacyNewSpeedIter(tRoad* road, int routeId, double lookAhead,
                                            const char* name);
tRoadRouteSpeedIter* roadLegacyNewSpeedIterByIdx(tRoad* road, int idx, double lookAhead,
                                                 const char* name);
int  roadLegacyResetSpeedIter(tRoadRouteSpeedIter* it, int routeId, double lookAhead);
int  roadLegacyRouteGetSpeed(tRoadRouteSpeedIter* it, double s, tRoadSpeedRegion out[3]);

#endif
