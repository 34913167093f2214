/*
 * roadEval.h: the evaluation handle and the point evaluation of the road surface: the search
 * order from the handle's cache (roadEvalLocate), the link surface (projection from the cached
 * piece, lateral classes, height, gradient, curvature, friction), the global search over the
 * road's lookup tree and the lane layouts at a point.
 *
 * A handle caches where its last point was found so that the next point, usually centimetres
 * away, costs one or two Newton steps on the cached reference-line piece; the global search is
 * the fall-back. Nothing here allocates after the handle was made, nothing is stored in the
 * road's message list (failures go to RoadLogErr, only with a message prefix).
 *
 * Threads: a handle belongs to one caller and is used by one thread. Every point evaluation
 * writes the road's LinkEPS, so all evaluations of one road run in one thread (the simulation
 * cycle); everything else of the road is only read, and only once it is finished: the road is
 * built (test-run start thread) before the main thread evaluates it, never at the same time.
 */
#ifndef KS_ROAD_EVAL_ROADEVAL_H
#define KS_ROAD_EVAL_ROADEVAL_H

#include "road/Road.h"
#include "road/core/roadInt.h"
#include "road/eval/roadProject.h"
#include "road/geometry/roadLink.h"

#include <cmath>
#include <cstdint>
#include <cstring>

struct tRoadLink;
struct tRoadRefLine;
struct tRoadRefLinePiece;
struct tRoadJunction;
struct tRoadPatch;
struct tRoadLaneSection;
struct tRoadLaneBorderRec;

enum : int {
    ROAD_EH_RESTRICTED = 0x1,    /* state: evaluation restricted to the current link or path */
    ROAD_EH_GLOBAL = 0x2,        /* state: a global search runs (no closed-loop guard) */
};

enum { ROAD_EVAL_N_ARM_SLOTS = 8 };

/* A junction arm's link position of the handle's point (bumps on junctions). */
struct tRoadEvalArmSlot {
    int32_t PieceIdx;      /* -1 none */
    double  s, t;
};

/* A route result's frame (normal, long and lateral vectors, grade and slope) with what it was
 * formed from: the surface gradient, the turned tangent and the output flags. */
struct tRoadEvalFrame {
    double  Grad[2];
    double  V[3];
    int32_t Flags;
    double  Normal[3], Long[3], Lat[3];
    double  Grade, Slope;
    int32_t Valid;
};

/* What a handle found out about a link's profiles, end transitions and bumps and a border
 * record's lines, for the
 * road's finish it was found in (tRoad FinishSerial; 0 none): only a new finish changes them.
 * Flat: all three profiles are one +0 piece each (tRoadZProfile ZeroPiece) and sLo, sHi are
 * where all three flat shortcuts hold (s from the larger piece start minus the tolerance, to
 * the smaller piece end plus it). PlainLo, PlainHi: where in that range the link's centre line
 * has no end transition (its shift is +0) and no bump of the link holds s, so that the height
 * takes the flat values without either (empty, +inf to -inf, when not Flat). Const: the
 * record's edge, margin and centre lines are constants c0 (other coefficients +0, c0 finite
 * and not -0), which their cubics give at any finite local s, with +0 as the right edge's
 * slope. Lat: a lane path's lane cubics (LatPoly) in the border record whose lookup every
 * section-local s in (LatLo, LatHi) takes by its interval search, LatNodeS that record's start
 * and LatS0 the section's start on the link; LatPathId the path's object id, LatSerial 0 none
 * (roadEvalPathLateralT). Range: the link s interval [RangeLo, RangeHi] in which the lateral
 * class takes the kept lane section and border record (RangeSection, RangeRec of RangeLink)
 * by every one of its tests, narrowed by a margin far above their roundings (empty, +inf to
 * -inf, where no s is); RangeSerial 0 none. RangeConst and the Range lines: the record's Const
 * and constants as above, found with a range that is not empty, so that inside the range the
 * lateral class needs no second look-up. RangeOnLink: the range lies within the link's usable
 * s range widened by the tolerance (roadEvalLinkS minus and plus 1e-9), so that a point inside
 * it passes the link point's tests against that range without them. RangeBand: the lateral
 * class's and the margin test's bounds from the Range lines (right edge minus and left edge plus
 * 1e-9, right margin minus and left margin plus 5e-4), formed as the tests form them.
 * RangePlain: the range lies within the link's plain range (PlainLo, PlainHi) of the link
 * facts found for RangeLink in RangeSerial, which hold while it is set (a new look at the link
 * facts clears it). RangeSmallTe: RangePlain with RangeConst, the Range edges and the margin
 * test's bounds below 1e150 in magnitude. */
struct tRoadEvalFacts {
    const void* Link;
    uint32_t    LinkSerial;
    int32_t     Flat;
    double      sLo, sHi;
    double      PlainLo, PlainHi;
    const void* Rec;
    uint32_t    RecSerial;
    int32_t     Const;
    /* a path step's lateral look-up (Lat) in a cache line of its own */
    const void* LatPoly;
    uint32_t    LatSerial;
    int32_t     LatPathId;
    double      LatS0, LatLo, LatHi, LatNodeS;
    double      EdgeT[2], MarginT[2], Centre;
    /* What every point step on a kept range reads, last: with the handle's LocSerial after it,
     * two cache lines (the flags are 0 or 1). */
    alignas(64) const void* RangeLink;
    const void* RangeSection;
    const void* RangeRec;
    uint32_t    RangeSerial;
    bool        RangeConst;
    bool        RangeOnLink;
    bool        RangePlain;
    bool        RangeSmallTe;
    double      RangeLo, RangeHi;
    double      RangeEdgeT[2], RangeMarginT[2], RangeCentre;
    double      RangeBand[4];
};

/* The fields are ordered by what a point step reads and writes: its place on a link (the place
 * of a traffic object's corner, every driver step) touches the first four cache lines of the
 * location, the own block's last fields with the projection record's first, two lines, and the
 * facts' last two (the handle starts on a cache line). */
struct alignas(64) tRoadEvalHandle {
    tRoad*  Road;
    int32_t BumpMask;
    int32_t GradFlag;          /* any of 0x01..0x20: the surface gradient is computed */
    int32_t State;             /* ROAD_EH_* */
    int32_t Travel;            /* 1: the last step went towards increasing s */
    int32_t Class;             /* 0 off road, 1 lanes, 2 left margin, 3 right margin */
    int32_t PieceIdx;          /* -1 none */
    int32_t ProfileIdx[3];     /* elevation, slope, camber piece; -1 none */
    int32_t ChooseByHeight;
    double  x, y;              /* m, surface point of the last evaluation */
    double  z;                 /* m */
    double  s, t;              /* m, link s and lateral t (left positive) */
    double  Grad[2];           /* dz/dx, dz/dy */
    double  Grade, Slope;      /* dz/ds, dz/dt */
    double  CentreOffset;      /* m, t of the lane centre line */
    double  EdgeT[2];          /* m, left, right road edge t */
    double  MarginT[2];        /* m, left, right outer margin t */
    double  EdgeSlopeR;        /* dt/ds of the right edge, read by right-side lateral profiles */
    double  SectionS;          /* m, s local to the lane section */
    double  BorderS;           /* m, s local to the border record */
    tRoadJunction* Junction;
    tRoadLink* Link;
    tRoadLaneSection* LaneSection;
    tRoadLaneBorderRec* BorderRec;
    double  LatBand[2];        /* m, widening of a piece's lateral bounds; 1e9 */
    double  VCurv[2];          /* 1/m, longitudinal, lateral vertical curvatures */
    double  Friction;
    tRoadPath* Path;           /* current path (its common record), NULL none */
    double  PathT;             /* m, t left of the current path */
    int32_t PathPieceIdx[2];   /* node or own-curve piece of the path; projection piece */
    tRoadPatch* Patch;
    int32_t ArmIdx;
    double  PatchUV[2];
    double  PatchHeading;
    /* Route and path following (road/eval/roadRoute.h). Route is only read once RouteObjId
     * still holds it: the route may have been deleted since the selection. */
    void*   Route;
    int32_t RouteObjId;
    uint32_t RouteSerial;
    int32_t RouteElem;         /* route element, -1 none */
    int32_t RouteElemIdx;      /* driving-path element, -1 none */
    double  RouteS;            /* m, -1 none */
    void*   LegacyRoute;
    int32_t LegacyElem;
    int32_t LegacyElemIdx;
    double  LegacyRouteS;      /* -1 none */
    /* What a handle keeps as its own when it takes another handle's location
     * (RoadRouteEvalExtPath): its identity, mode and counters, what only its result step or
     * its mode writes, and the junction arms' positions, which only a point on a junction
     * reads or writes (a location taken over lies on a link). Name opens this block and the
     * counters below end it, so that comparing or copying a location leaves them out in one
     * piece (PathPieceIdx[1] is the one own field outside it). */
    char*   Name;
    /* what a path result reads and writes here, in one cache line */
    int32_t LaneId;            /* object id, -1 */
    int32_t OutFlags;
    int32_t PathMode;          /* 1: route t from the current path's centre line */
    int32_t PathFlag;
    double  Tangent[2];        /* unit direction of the reference line */
    double  TangentZ;
    double  PathS;             /* m, s along the current path */
    double  PathOffset[2];     /* the path's own t from its base line and its slope */
    double  RouteT;
    int32_t nGlobalSearches;
    int32_t nTaken;            /* locations taken over from another handle's search */
    tRoadEvalArmSlot ArmSlots[ROAD_EVAL_N_ARM_SLOTS];
    /* How the last point was found, for handing the result to a second handle on the same
     * point (RoadRouteEvalExtPath): the first projection of the segment search (piece, -1 when
     * it failed, and its u and t), the route element whose link part took the point at the
     * first try (-1 otherwise) and the lateral offset and slope of the path there. */
    int32_t TraceProjPiece;
    int32_t TraceElem;
    double  TraceProjU, TraceProjT;   /* m */
    double  TraceProjTol;             /* its tolerance */
    double  TraceLatT, TraceLatSlope; /* m, - */
    /* What every point step reads or writes of the own block, in the cache line that the
     * projection record below begins (the block's end, like its start, is given back after a
     * failed route try whether or not the arm slots are). LocSerial: the road's finish the kept
     * link, junction, patch, lane section and border record belong to (tRoad FinishSerial): a
     * new finish may have rebuilt or freed them. */
    alignas(64) int32_t nEvals;
    int32_t LastLinkId;        /* object id, -1 */
    int32_t LastJuncId;        /* object id, -1 */
    uint32_t LocSerial;
    /* The end data of the piece the segment search projected onto last (a cache checked
     * against the piece's bits before use). This and the following member come last, so
     * that comparing or copying a handle's location (RoadRouteEvalExtPath) can leave them
     * out. */
    tRoadSegEnds SegEnds;
    /* RoadRouteEvalExtPath's route frame of the last call (Valid 0: none), taken again where
     * its inputs have the same bits; likewise left out of a location's comparison and copy. */
    tRoadEvalFrame KeptFrame;
    /* The height profiles' and border record's facts (tRoadEvalFacts); likewise left out. */
    tRoadEvalFacts Facts;
};

/* ---------------- Handle (RoadEvalHandle.cpp) ---------------- */

/* A handle built in memory its caller provides (sizeof(tRoadEvalHandle) bytes on a cache line,
 * as alignof asks), with RoadNewEvalHandle's reset values; resets and rebinds (RoadResetEvalHandle,
 * RoadReinitEvalHandle) work on it as on any other. Its caller keeps the memory for the handle's
 * life and ends it with RoadEndEvalHandle, which frees what the handle holds and leaves the
 * memory: never with RoadDeleteEvalHandle. NULL when mem is NULL or the owner's name cannot be
 * copied (reported on the road). */
tRoadEvalHandle* RoadInitEvalHandle(void* mem, tRoad* road, int bumpMask, int outFlags, const char* owner);
void RoadEndEvalHandle(tRoadEvalHandle* h);

/* 0, or -111/-110/-112/-6 with "%s%s..." printed when prefix is given. */
int  roadEvalCheckHandle(tRoadEvalHandle* h, const char* prefix, int routeRequired);
void roadEvalResetPath(tRoadEvalHandle* h);
/* The handle's lateral class, 1 off a link (a junction). Inline: every point result reads it. */
inline int roadEvalGetClass(const tRoadEvalHandle* h)
{
    return h->Link != nullptr ? h->Class : 1;
}
/* The unit surface normal from the handle's gradient. */
inline void roadEvalNormal(const tRoadEvalHandle* h, double n[3])
{
    const double gx = h->Grad[0], gy = h->Grad[1];
    /* A level surface (each gradient +0 or -0, told by the bits but the sign): the root below is
     * sqrt(1) = 1 and its reciprocal 1, so the normal is (-gx, -gy, 1) bit for bit. */
    uint64_t bx = 0, by = 0;
    std::memcpy(&bx, &gx, sizeof bx);
    std::memcpy(&by, &gy, sizeof by);
    if (((bx | by) << 1) == 0) {
        n[0] = -gx;
        n[1] = -gy;
        n[2] = 1.0;
        return;
    }
    const double r = 1.0 / std::sqrt(gx * gx + gy * gy + 1.0);
    n[0] = -gx * r;
    n[1] = -gy * r;
    n[2] = r;
}
inline bool roadEvalNaN3(const double p[3])
{
    return std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]);
}
/* The search order from the handle's cache: its junction (then the arms' links), its link (then
 * a junction at the nearer end), the global search. */
int  roadEvalLocateSearch(tRoadEvalHandle* h, const double p[3]);
/* roadEvalLocateSearch with its common case, a point on the handle's link, inline (RoadEvalLink.cpp,
 * where the link point's steps are): the same steps, without the two calls. */
int  roadEvalLocate(tRoadEvalHandle* h, const double p[3]);
/* roadEvalLocateSearch's steps after the handle's link did not hold p: a junction at the nearer link
 * end, then the global search. */
int  roadEvalLocateOffLink(tRoadEvalHandle* h, const double p[3]);
/* The steps below are inline: every route and path evaluation starts with them. What
 * roadEvalClearResult clears of the handle's location (its record before Name): */
inline void roadEvalClearLocation(tRoadEvalHandle* h)
{
    h->State &= ~ROAD_EH_RESTRICTED;
    h->Grad[0] = h->Grad[1] = 0;
    h->Grade = h->Slope = 0;
    h->VCurv[0] = h->VCurv[1] = 0;
    h->CentreOffset = 0;
}
inline void roadEvalClearResult(tRoadEvalHandle* h)
{
    /* the projection's record counts as checked only within one evaluation */
    h->SegEnds.For = nullptr;
    roadEvalClearLocation(h);
}
/* The LinkEPS roadEvalBegin sets for point p. */
inline double roadEvalStepEps(const tRoadEvalHandle* h, const double p[3])
{
    /* A point that barely moved is solved tighter, one that jumped (or is NaN) coarser. */
    const double d = 0.5 * std::fabs((p[0] + p[1]) - (h->x + h->y));
    /* d clamped to [1e-7, 1e-5], a NaN to 1e-5: a minimum and a maximum without branches (the
     * first takes 1e-5 for a NaN d, neither operand of the second is one) */
    const double hi = d < 1e-5 ? d : 1e-5;
    return hi > 1e-7 ? hi : 1e-7;
}
/* Sets LinkEPS from the step to the last point; counts the evaluation, clears the result. */
inline void roadEvalBegin(tRoadEvalHandle* h, const double p[3])
{
    h->nEvals++;
    h->Road->LinkEPS = roadEvalStepEps(h, p);
    roadEvalClearResult(h);
}
/* The common start of the point evaluations: checks, LinkEPS, roadEvalLocate with the "not
 * found on Road" message, the NaN test of the found point; 0 or the evaluation's code. */
int  roadEvalPoint(tRoadEvalHandle* h, const char* prefix, const double p[3]);
/* Prints through RoadLogErr (class 2) when prefix is not NULL: prefix, a blank when the prefix
 * is not empty, then the message. */
void roadEvalLogErr(const char* prefix, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/* RoadGeoEvalExt (RoadEvalExt.cpp) with output flags of the call's own in place of the
 * handle's, for a caller that reads only some of the fields: the frame vectors (Normal, Long,
 * Lat) are written only where flags ask for one of them and are otherwise left as they were,
 * every other field is what RoadGeoEvalExt gives with these flags; the handle changes as it does
 * there. With the handle's own flags, the frame and the fields equal RoadGeoEvalExt's. */
int  roadGeoEvalExtFor(tRoadEvalHandle* h, const char* prefix, const tRoadGeoEvalExtIn* in,
                       int flags, tRoadGeoEvalExtOut* out);
/* Where a point lies, for a caller that reads only that (no frame, heading sign, lane or height). */
struct tRoadEvalPlace {
    double  s, t;          /* link s and t, 0 on a junction */
    int32_t LinkObjId;     /* the last link the handle was on */
    int32_t JuncObjId;     /* the last junction the handle took from a driving-direction result */
    int32_t OnJunction;
    int32_t Class;
};
/* The place from the located handle h, as RoadGeoEvalExt gives its fields without output flags;
 * like it, it keeps the link as the handle's last one. */
inline void roadEvalPlaceFill(tRoadEvalHandle* h, tRoadEvalPlace* out)
{
    const tRoadLink* link = h->Junction == nullptr ? h->Link : nullptr;
    out->s = link != nullptr ? h->s : 0;
    out->t = link != nullptr ? h->t : 0;
    out->OnJunction = h->Junction != nullptr;
    out->Class = roadEvalGetClass(h);
    if (link != nullptr)
        h->LastLinkId = link->ObjId;
    out->LinkObjId = h->LastLinkId;
    out->JuncObjId = h->LastJuncId;
}
/* roadEvalPoint, then the place (RoadEvalLink.cpp): 0 with out written, or roadEvalPoint's code
 * with out as it was. The handle changes as with roadGeoEvalExtFor without flags, whose s, t,
 * link and junction ids, junction flag and class these are, without its call and its record,
 * but for the tangent and friction, which on a flat link's plain range stay those of the
 * handle's last surface (the gradient is zero there either way, its sign the cleared +0). */
int  roadEvalPlace(tRoadEvalHandle* h, const char* prefix, const double p[3], tRoadEvalPlace* out);

/* ---------------- Link surface (RoadEvalLink.cpp) ---------------- */

int  roadEvalClassifyLateral(tRoadEvalHandle* h, double s);
/* Adds the bumps under the handle's point to its height, gradient and friction. */
void roadEvalBumps(tRoadEvalHandle* h);
int  roadEvalLinkHeight(tRoadEvalHandle* h, const tRoadLink* link);
/* The point of the handle's piece (PieceIdx) of the link's reference line at s ls and the
 * handle's t, with its tangent, lateral class and height; 0 or -1. */
int  roadEvalLinkPlace(tRoadEvalHandle* h, const tRoadLink* link, double ls);
int  roadEvalLinkSegSearch(tRoadEvalHandle* h, double tol, double u0, int neighbours,
                           const double p[3]);
int  roadEvalOnLink(tRoadEvalHandle* h, const double p[3]);
int  roadEvalLinkPoint(tRoadEvalHandle* h, const double p[3]);
int  roadEvalSegST(tRoadEvalHandle* h, const tRoadRefLine* rl);
/* The link's usable s range between its junction entries: end 0 its start s, 1 its end s.
 * Inline: every point evaluation asks it several times. */
inline double roadEvalLinkS(const tRoadLink* link, int end)
{
    return link->End[end].sJuncEntry[0];
}
/* std::fmax and std::fmin of the C library without its call: the larger (smaller) operand, the
 * second of two equal ones (zeros of either sign), the other operand where one is a NaN and the
 * first where both are: the library's bits (a maxsd or minsd of the operands with its NaN
 * rules) for any operands but signalling NaNs. Inline: the route location clamps with them in
 * every evaluation. */
inline double roadEvalFMax(double a, double b)
{
    return a > b ? a : (b == b ? b : a);
}
inline double roadEvalFMin(double a, double b)
{
    return a < b ? a : (b == b ? b : a);
}
/* Unit tangent of the current piece at the handle's s into the handle; -1 without piece. */
int  roadEvalSetTangent(tRoadEvalHandle* h);
/* The plane point at (u, t) of piece pc and its tangent into the handle (no vertical tangent);
 * -1, the handle unchanged, when the piece cannot be evaluated. */
int  roadEvalPlaceOnPiece(tRoadEvalHandle* h, const tRoadRefLinePiece* pc, double u, double t);
/* Drops the current link with its lane section and piece and profile indices. */
void roadEvalDropLink(tRoadEvalHandle* h);
/* Moves the handle from its link onto junction j (arm caches reset when it leaves a link). */
void roadEvalEnterJunction(tRoadEvalHandle* h, tRoadJunction* j);
/* ---------------- Junction surface (RoadEvalJunction.cpp) ---------------- */

/* The patch of the junction under p: `patch` first (from the handle's last (u, v), or the
 * centre with startAtCentre), then the central patch, then the arms' patches other than the
 * handle's current one. 0 with patch, (u, v) and arm index; -1 none. */
int  roadJunctionFindPatch(tRoadEvalHandle* h, const tRoadJunction* junction, tRoadPatch** patch,
                           const double p[3], int startAtCentre, double uv[2], int* armIdx);
/* The junction surface under p becomes the handle's (link dropped, junction, patch, (u, v),
 * arm index set); 0, or -1 with the patch cleared. Mode bit 0 (an s/t point) gives -1. */
int  roadJunctionProjectPoint(tRoadEvalHandle* h, tRoadJunction* junction, tRoadPatch* patch,
                              const double p[3], int mode, int startAtCentre);
/* Height, gradient, vertical curvatures, heading and friction at the handle's patch (u, v). */
int  roadEvalPatchSurface(tRoadEvalHandle* h, int bumps);

/* ---------------- Global search (RoadEvalGlobal.cpp) ---------------- */

int  roadEvalGlobalSearch(tRoadEvalHandle* h, const double* routeS, const double p[3]);

/* ---------------- Lane layouts (RoadEvalLanes.cpp) ---------------- */

int  roadEvalFillLanes(tRoadEvalHandle* h, int along, tRoadGeoEvalLanesOut* out);
int  roadEvalFillLaneLayout(tRoadEvalHandle* h, int along, tRoadLaneLayout* out);
int  roadEvalFillLaneInfo(tRoadEvalHandle* h, tRoadLaneInfo* out, int along, double t);

#endif
