/*
 * roadLink.h: links (one road between two junctions or open ends) and their surface.
 *
 * A link owns its reference line (course in the plane), three height profiles (elevation,
 * slope, camber) and a chain of lane sections whose border records give the lateral extent of
 * lanes, edges and margins. s runs along the reference line from 0 to the link length L, t is
 * lateral, positive to the left. Side index: 0 left, 1 right.
 *
 * Threads: link records are written only while a road is built or edited (test-run start
 * thread); the main thread only reads them through the evaluation functions meanwhile, which
 * neither allocate nor write (but for the caller's own tRoadLinkWalk).
 */
#ifndef KS_ROAD_GEOMETRY_ROADLINK_H
#define KS_ROAD_GEOMETRY_ROADLINK_H

#include "road/core/roadObjOps.h"
#include "road/geometry/roadRefLine.h"

#include <bit>
#include <cstdint>
#include <limits>

struct tRoadZProfile;
struct tRoadLateralOffset;
struct tRoadNode1D;
struct tRoadLaneSection;

/* The double next below x, as std::nextafter(x, -inf) gives it, without its library call: the
 * walks' kept spans end below an s bound (s < c as s <= roadNextBelow(c)) once a box piece. */
inline double roadNextBelow(double x)
{
    if (!(x > -std::numeric_limits<double>::infinity()))   /* -inf and NaN stay */
        return x;
    if (x == 0)
        return -std::numeric_limits<double>::denorm_min();
    const uint64_t b = std::bit_cast<uint64_t>(x);
    return std::bit_cast<double>(x > 0 ? b - 1 : b + 1);
}

/* Box of a stretch along a link (s0 to s1), filled when the road is finished; a later finish
 * hands it to the lookup tree again while the link is unchanged. */
struct tRoadLinkBox {
    double Min[3];
    double Max[3];
    double s0, s1;   /* m */
};

/* A counted list built when the road is finished (bump intervals, markers by kind). */
struct tRoadLinkFinList {
    int32_t n;
    int32_t n2;
    void*   Entries;   /* owned */
};

/* End record of a link: node 0 (s = 0) and node 1 (s = L). */
struct tRoadLinkEnd {
    int32_t Junc;          /* junction index; -1 open, -2 disconnected from its arm */
    int32_t JuncObjId;     /* -1 */
    int32_t Arm;           /* arm index, -1 */
    int32_t ArmObjId;      /* -1 */
    int32_t ArmOrtho;      /* the arm at this end is a branch arm */
    int32_t ConState;      /* connected to an arm, or declared open */
    double  sJuncEntry[3]; /* link s where the link enters the junction area */
    double* Pos;           /* x, y, z: inside the reference line */
    double* Dir;           /* unit direction: inside the reference line */
    double  z;             /* elevation given for the node */
    double  LatOffset;     /* constant coefficient of the end transition cubic */
    double  LatOffsetCoef[3];
    double  LatOffsetLen;  /* transition length */
};

struct tRoadLink {
    int32_t LinkId;             /* slot in the road's link table */
    int32_t ObjId;
    tRoadMovie* Movie;          /* owned; NULL: the road's settings */
    double  BBox[6];            /* min x y z, max x y z */
    int32_t nBoxes;
    tRoadLinkBox* Boxes;        /* owned */
    double  Friction;           /* 1.0 by default */
    tRoadLinkEnd End[2];
    tRoadRefLine RefLine;       /* its Link points back here */
    tRoadLateralOffset* LatOffset;  /* NULL: none */
    tRoadZProfile* ZProfile[3]; /* elevation, slope, camber */
    int32_t SpeedType;          /* 0..7 into the road's speed table; 7 by default */
    tRoadMaterial* Material;
    int32_t nLaneSections;      /* sections held */
    int32_t nLaneSectionSlots;  /* table capacity: 2 at first, doubles; freed slots NULL */
    tRoadLaneSection** LaneSections;
    tRoadLaneSection* FirstLaneSection;
    tRoadLaneSection* LastLaneSection;
    tRoadLinkFinList BumpIntervals;
    tRoadLinkFinList Markers;
    int32_t nUserPaths;
    int32_t nUserPathSlots;
    tRoadPath** UserPaths;      /* slot table of common records, NULL slots empty */
    int32_t nConPaths;
    int32_t nConPathSlots;
    tRoadPath** ConPaths;       /* lane-change connection paths on the link, likewise */
};

/* What a box walk (roadLinkMarginBox) takes as constants of a walk's kept pieces, found once for
 * the pieces named in it and kept with the walk from box to box; written and read by the box
 * walk alone (RoadLink.cpp). */
struct tRoadLinkBoxForm {
    const tRoadRefLinePiece* Line;    /* NULL: none found */
    int32_t ConstNormal;              /* Nx, Ny and K hold */
    double  Nx, Ny, K;
    int32_t Surface;                  /* 1: Rec to V hold for Rec, RecBase and Prof */
    const void* Rec;                  /* tRoadLaneBorderRec */
    double  RecS, RecBase;
    int32_t ConstT;                   /* T holds */
    double  T[2];
    const tRoadNode1D* Prof[3];
    int32_t ConstV;                   /* V holds */
    double  V[3];
    int32_t ConstOff;                 /* ConstNormal and ConstT: the edges' offsets Off hold */
    double  Off[2][2];
    int32_t ConstZ;                   /* ConstT and ConstV: the edges' heights Z hold */
    double  Z[2];
};

/* A walk along one link's s (s rising, or stepping back a little): the reference line's piece,
 * each height profile's piece and the border record that its last point used, each kept with
 * the bounds of the s for which a search from scratch finds it again, so that the next point
 * takes them without a search and with the same result. Start it as {}; it starts again by
 * itself on another link, and holds only while the link is unchanged. */
struct tRoadLinkWalk {
    const tRoadLink* Link;
    const tRoadRefLinePiece* Piece;   /* NULL: none kept */
    double PieceSpan[2];              /* kept for s in [0, 1] (tRoadWalkTest) */
    int32_t ProfKept;                 /* 1: the three profiles' pieces below are kept */
    const tRoadNode1D* ProfPiece[3];  /* NULL: the profile has no pieces (its default) */
    double ProfHolds[3];              /* all three hold: s >= [0], s <= [1], s < [2] */
    const void* Rec;                  /* the border record kept (tRoadLaneBorderRec), NULL none */
    double RecSpan[2];                /* kept for s in [0, 1] (tRoadWalkTest) */
    double RecBase;                   /* its section's start: local s = s - RecBase */
    tRoadLinkBoxForm BoxForm;         /* the box walk's */
    int32_t PieceIdx = -1;            /* the line's piece found last, -1 none */
};

/* One test of a search that a walk repeats without searching: a comparison of s itself, of
 * s + 1e-9 or of s - a base with a bound c. Each is a monotone condition on s once the side of
 * c is known (rounding keeps the order of sums), so a test that holds at s0 holds from a bound
 * on or up to one, and all of a search's tests hold on the span between those bounds. */
enum { ROAD_WT_S = 0, ROAD_WT_S_UP = 1, ROAD_WT_LOCAL = 2 };   /* what is tested */
enum { ROAD_WT_GE, ROAD_WT_LE, ROAD_WT_LT,
       ROAD_WT_FAR,        /* |v - c| > 1e-9 */
       ROAD_WT_FAR_EQ };   /* |v - c| >= 1e-9 */
struct tRoadWalkTest {
    int32_t On, Rel;
    double  c;
};
/* Whether all n tests hold at s0 (base: the base of ROAD_WT_LOCAL); then span: an interval of s
 * around s0 on which they all hold. */
bool roadWalkSpan(const tRoadWalkTest* tests, int n, double base, double s0, double span[2]);
/* The span for piece i of a node list (not the last) that roadNodeListFind found at s0: its tests
 * (s within [-1e-9, last + 1e-9], then the end nodes, then [s_i - 1e-9, s_i+1 - 1e-9)); false
 * where they do not describe how it was found. */
bool roadWalkPieceSpan(const tRoadNodeList* list, int i, double s0, double span[2]);

/* The walk's kept pieces are dropped when it comes to another link. */
inline void roadLinkWalkOn(const tRoadLink* link, tRoadLinkWalk* walk)
{
    if (walk->Link != link) {
        *walk = tRoadLinkWalk{};
        walk->Link = link;
    }
}

/* Result of roadLinkEvalPoint and roadLinkEvalEdgePoint. */
struct tRoadLinkPoint {
    double s, t;
    double dzds, dzdt;
    double x, y, z;
    double Tangent[3];   /* unit 3D tangent */
    double Dir[2];       /* horizontal unit direction */
    double Normal[3];    /* unit surface normal */
};

/* Point and unit direction of an edge across a link end (junction arms). */
struct tRoadArmEdge {
    double Pos[3];       /* m */
    double Dir[3];
};

/* Border cubics of a lane section's border record, as the edge rule reads them. */
enum { ROAD_BORDER_EDGE_LEFT = 0, ROAD_BORDER_EDGE_RIGHT = 1, ROAD_BORDER_MARGIN_LEFT = 2,
       ROAD_BORDER_MARGIN_RIGHT = 3, ROAD_BORDER_CENTRE_OFFSET = 5 };

/* ---------------- Surface evaluation (RoadLink.cpp) ----------------
 * 0 on success, -1 when s lies outside the reference line's pieces or a profile or border
 * lookup fails. No allocation, no messages. */

int  roadLinkCalcZ(const tRoadLink* link, double s, double t, double* z, double* dzds,
                   double* dzdt);
int  roadLinkCalcXY(const tRoadLink* link, double s, double t, double xy[2], double dir[2]);
/* The surface points (x, y, z) at s and each of the n lateral positions t[i], as roadLinkCalcXY
 * and roadLinkCalcZ give them, with the line's piece and the profiles found once for all; 0, or
 * -1 when s lies off the line or off a profile. A walk along s passes its `walk`: the same
 * points, the pieces kept from the last point where they still hold. */
int  roadLinkCalcXYZAtS(const tRoadLink* link, double s, int n, const double* t, double (*xyz)[3],
                        tRoadLinkWalk* walk = nullptr);
int  roadLinkCalcXYZ(const tRoadLink* link, const double st[2], double xyz[3], double dir[2],
                     double normal[3]);
/* linkId: the slot in the road's link table; -1 also for a NaN s or t. */
int  roadLinkCalcXYZById(tRoad* road, int linkId, double s, double t, double xyz[3],
                         double normal[3]);
/* st[0] on entry: the start hint. With xyz or dir NULL only s/t is computed. */
int  roadLinkCalcXYZAtXY(tRoad* road, const tRoadLink* link, const double xy[2], double st[2],
                         double xyz[3], double dir[2], double normal[3]);
int  roadLinkEvalPoint(tRoad* road, const tRoadLink* link, double s, double t,
                       tRoadLinkPoint* out);
int  roadLinkEvalEdgePoint(tRoad* road, const tRoadLink* link, double s, int side,
                           tRoadLinkPoint* out);
/* Edge and margin queries zero their outputs first, so a failed call leaves 0. */
int  roadLinkGetEdgeT(const tRoadLink* link, double s, int side, double* t, double* slope);
int  roadLinkGetEdgesT(const tRoadLink* link, double s, double* left, double* leftSlope,
                       double* right, double* rightSlope);
int  roadLinkGetMarginEdgeT(const tRoadLink* link, double s, int side, double* t, double* slope);
int  roadLinkGetMarginEdgesT(const tRoadLink* link, double s, double* left, double* leftSlope,
                             double* right, double* rightSlope);
/* For a walk along s: both margin edges' t at s and the surface points there (left, right), as
 * roadLinkGetMarginEdgesT (t 0 where it fails) and roadLinkCalcXYZAtS give them; 0, or -1 when
 * s lies off the line or off a profile. */
int  roadLinkMarginPointsAt(const tRoadLink* link, double s, double t[2], double (*xyz)[3],
                            tRoadLinkWalk* walk);
/* When a walk of margin points closes its box (the builder finish's link pieces): s steps by
 * Step (the last step ends at the end); the box closes at the end, or where s - start exceeds
 * MaxSpan, or exceeds RiseSpan with the box's height extent above Rise. */
struct tRoadLinkBoxRule {
    double Step, MaxSpan, RiseSpan, Rise;   /* m */
};
/* Widens box (min x y z, max x y z) by the points of roadLinkMarginPointsAt at s = start,
 * start + Step, ... (where they evaluate) up to the s at which the rule closes it, and returns
 * that s (end when the box closed at the end). */
double roadLinkMarginBox(const tRoadLink* link, double start, double end,
                         const tRoadLinkBoxRule& rule, double box[6], tRoadLinkWalk* walk);
int  roadLinkGetRoadsideWidth(const tRoadLink* link, double s, int side, double* width);
int  roadLinkGetLaneWidthCentre(const tRoadLink* link, double s, int side, int index,
                                double* width, double* centre);
int  roadLinkGetCenterLineOffset(const tRoadLink* link, double s, double* t, double* slope);
int  roadLinkGetLaneNormal(tRoad* road, const tRoadLink* link, double s, int laneCode,
                           double normal[2]);
int  roadLinkGetRefPoint(const tRoadLink* link, double s, double xyz[3], double dir[3]);
int  roadLinkGetEdgePoint(const tRoadLink* link, double s, int side, double xyz[3],
                          double dir[3]);
int  roadLinkGetCrossPoints(const tRoadLink* link, double s, double left[3], double leftDir[3],
                            double ref[3], double refDir[3], double right[3],
                            double rightDir[3]);
int  roadLinkGetCrossEdges(const tRoadLink* link, double s, tRoadArmEdge* left,
                           tRoadArmEdge* ref, tRoadArmEdge* right);
/* Where the line through P at `angle` (rad, from the left normal) meets the road edge of a
 * side; st holds the start s/t and receives the crossing; tol: in/out (may be NULL). */
int  roadLinkIntersectEdge(tRoad* road, const tRoadLink* link, int side, const double P[2],
                           double angle, double st[2], double* tol);

double roadLinkJuncEntryShare(tRoad* road, const tRoadLink* link, double share);
double roadLinkJuncEntryLimit(tRoad* road, tRoadLink* link, int end);
int  roadLinkBuildEndOffsets(tRoad* road, tRoadLink* link);
int  roadLinkIdInvalid(const tRoad* road, int linkId);
int  roadLinkEndArmInvalid(const tRoad* road, const tRoadLinkEnd* end);
/* After a profile of the link changed: the junctions at its ends take its heights again. */
int  roadLinkTouchEndJunctions(tRoad* road, int linkObjId);
void roadLinkMarkEndJunctions(tRoad* road, const tRoadLink* link);

/* ---------------- Link operations (RoadLinkOps.cpp) ---------------- */

/* Frees a link with everything that hangs on it and empties its table slot. */
void roadLinkFree(tRoad* road, tRoadLink** slot);
/* Registry checks: 0 when usable; a link whose slot does not hold it gives -12 with its link id
 * in *linkId; a segment without reference-line parent -14, one whose parent has no record -15. */
int  roadObjCheckLink(const tRoad* road, const tRoadObj* entry, int* linkId);
int  roadObjCheckSegment(const tRoad* road, const tRoadObj* entry);
int* roadLinkSpeedType(tRoadLink* link);
/* The object list of a kind (0..14) of the link's reference line; NULL when it has none. */
const tRoadObjList* roadLinkGetObjList(tRoad* road, tRoadLink* link, int kind);
/* Rebuilding update lists: the junctions at the link's ends. */
void roadLinkVisitEndJunctions(tRoad* road, int linkId, tRoadUpdVisit visit, void* ctx);

int  roadLinkOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadLinkOpGet(tRoad* road, int id, int type, void* param);
int  roadLinkOpSet(tRoad* road, int id, int type, const void* param);
int  roadLinkOpDelete(tRoad* road, int id);
int  roadLinkOpUpdate(tRoad* road, tRoadObj* entry, int phase);
void roadLinkOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                          void* ctx);
void roadLinkOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                            void* ctx);
int  roadLinkOpGeom(const tRoad* road, const tRoadObj* x, tRoadRefGeom* out);

/* ---------------- Segment operations (RoadSeg.cpp) ---------------- */

/* The word of a segment kind in messages and road files; "" for an unknown kind. */
const char* roadSegKindWord(int kind);
/* Makes the segment table of a new reference line empty; with addConnect 1 also appends a
 * connect segment. 0; -4 without memory; -1 when the connect segment cannot be added. */
int  roadRefLineInitSegments(tRoad* road, tRoadRefLine* rl, int addConnect);
/* Takes a checked parameter record into a segment (kind, parameters, file record, points). */
void roadSegFromParam(tRoad* road, const tRoadSegmentParam* param, tRoadSegment* seg);
/* Unlinks and frees a segment; roadSegDelete checks the id first. */
void roadSegRemove(tRoad* road, int segId);
void roadSegDelete(tRoad* road, int segId);
/* Lays the segment of a text record (type 60) into the reference line of link index linkIdx
 * from s on, cutting the segments it overlaps, and runs the builder update: 0; -12 no such
 * link or reference line; -14 refused (record, length, a file segment over one with a file
 * record, or a segment that cannot be cut). Used by the reader of the older description. */
int  roadLinkAddSegment(tRoad* road, int linkIdx, tRoadParTxt* parTxt, double s);
/* Frees a reference line: its object lists, segments and pieces and its registry entry. A
 * link's line stays inside its link record; a junction line leaves its junction's table and its
 * record is freed. */
void roadRefLineFree(tRoad* road, tRoadRefLine* rl);

/* Operation-table rows of segments and links. */
int  roadSegOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadSegOpGet(tRoad* road, int id, int type, void* param);
int  roadSegOpSet(tRoad* road, int id, int type, const void* param);
int  roadSegOpDelete(tRoad* road, int id);
void roadSegOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                         void* ctx);
void roadSegOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                           void* ctx);
int  roadSegOpGeom(const tRoad* road, const tRoadObj* x, tRoadRefGeom* out);

#endif
