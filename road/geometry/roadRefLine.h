/*
 * roadRefLine.h: reference lines, their segment chains and piece tables, segment geometry and
 * the projection of points onto a reference line.
 *
 * A reference line is a planar curve in arc length s, described by a chain of segments
 * (straights, turns, clothoids, point lists, file data, connection curves). The builder update
 * turns the chain into a table of cubic pieces (tRoadRefLinePiece in a node list of kind 6);
 * every evaluation reads that table. Headings are counter-clockwise from x, t is positive to
 * the left, curvature positive for a left turn; s, t and parameters compare with 1e-9.
 *
 * Threads: reference lines, segments and piece tables are written only while a road is built
 * or edited (test-run start thread); the main thread only reads them (piece lookup, projection,
 * evaluation) meanwhile. None of the evaluation or projection functions allocates.
 */
#ifndef KS_ROAD_GEOMETRY_ROADREFLINE_H
#define KS_ROAD_GEOMETRY_ROADREFLINE_H

#include "road/core/RoadSpline.h"
#include "road/core/roadNodeList.h"

struct tRoadSegment;
struct tRoadBox;

/* Radius that stands for an infinite radius (zero curvature) of a clothoid end: the largest
 * double below 2^256, also the upper bound of the valid radius range. */
constexpr double ROAD_INF_RADIUS = 1.1579208923731618e77;

/* Kinds of segment; the words are the ones in messages and road files. */
enum tRoadSegKind {
    ST_Straight = 0,   /* "Straight": P0 length */
    ST_TurnLeft = 1,   /* "TurnLeft": P0 radius, P1 angle (deg) */
    ST_TurnRight = 2,  /* "TurnRight" */
    ST_ClothLeft = 3,  /* "ClothLeft": P0 R1, P1 R2, P2 angle (deg); derived P3 A, P4 l1, P5 l2 */
    ST_ClothRight = 4, /* "ClothRight" */
    ST_Polynom = 5,    /* "Polynom": P0..P3 kept; builds no pieces */
    ST_PointList = 6,  /* "PointList": P0,P1 end direction, P2 absolute, P3 smoothing, P4 kind */
    ST_File = 7,       /* "File": P0 isAbs, P1 smoothXY, P2 smoothZ, P3 smoothQ, P5 zScale */
    ST_Connect = 8,    /* "Connect": P5 automatic flag (1) */
    ST_Unknown = 9,    /* an unknown word */
};

/* Reference-line flags. */
enum : unsigned {
    ROAD_RL_AUTO_CONNECT = 0x1,   /* automatic connect segments allowed */
    ROAD_RL_HAS_CONNECT = 0x2,    /* the line holds a connect segment (set by the update) */
    ROAD_RL_HAS_FILE = 0x4,       /* the line holds a file segment (set by the update) */
};

/* Segment flags (point lists). */
enum : unsigned {
    ROAD_SEG_REFIT = 0x1,         /* refit needed */
    ROAD_SEG_LOCAL_PIECES = 0x2,  /* local pieces present */
    ROAD_SEG_OWN_S = 0x4,         /* every point carries its own s value */
    ROAD_SEG_S_AS_PARAM = 0x8,    /* the own s values serve as fit parameters */
};

/* The file record of a file segment. */
struct tRoadSegFile {
    int32_t  DataFileIdx;     /* what roadDataFileLoad returned */
    void*    Data;            /* the loaded data, not owned */
    int32_t  InterpType;      /* 0..3 */
    char*    FName;
    tRoadMaterial* Material;  /* texture material */
    double   FileVal[4];      /* non-negative */
    double   tOffset;
    double   xyScale;
    double   MeshBumpScale[2];
    int32_t  MeshBumpOn;
    int32_t  UseElev;
    int32_t  UseSlope;
    int32_t  UseCamber;
    int32_t  Reversed;        /* toggled by each reversal of the reference line */
    int32_t  DataKind;        /* of the loaded data, written by the update */
    int32_t  ChannelMask;
    int32_t  MeshBumpId;      /* -1 none */
};

struct tRoadSegment {
    int32_t  Kind;            /* tRoadSegKind */
    int32_t  Idx;             /* slot in the reference line's segment table */
    int32_t  ObjId;           /* registry id; its registry parent is the reference line */
    uint32_t Flags;           /* ROAD_SEG_* */
    tRoadSegFile* File;       /* file segments only */
    tRoadNodeList Points;     /* kind 7; owner the segment for point lists, else -1 */
    double   P[8];
    double   s0;              /* start s on the reference line (written by the update) */
    double   StartPos[2];     /* point lists and file segments (written by the update) */
    double   Origin[2];       /* junction position on a junction reference line, else 0 */
    double   StartRot[2];     /* sine and cosine of the start heading (point lists, files) */
    double   Length;          /* written by the update */
    double   LocalStartDir[2];
    double   LocalEndDir[2];
    tRoadNodeList LocalPieces;   /* kind 6: point-list pieces in the segment's own frame */
    tRoadSegment* Prev;
    tRoadSegment* Next;
};

/* Per-kind lists of the objects placed on a reference line (tRoadObjListKind, 15 kinds). */
struct tRoadRefObjLists {
    tRoadObjList Lists[OLK_N];
};

struct tRoadRefLine {
    double   StartPos[3];     /* x, y, z at s = 0 */
    double   EndPos[3];
    double   StartDir[2];     /* unit */
    double   EndDir[2];
    double   Shape[2];        /* of a junction reference line; exchanged by a reversal */
    double   Length;          /* written by the update */
    tRoadNodeList Pieces;     /* kind 6, no owner, first capacity 32 */
    int32_t  JuncSlot;        /* index in its junction's reference-line list */
    int32_t  ObjId;
    int32_t  StartRef;        /* object fixing the start (arm, ARP, lane or user path), -1 */
    int32_t  EndRef;
    tRoadLink* Link;          /* owner; NULL for a junction reference line */
    int32_t  nSegs;
    int32_t  nSegSlots;       /* starts at 4, doubles */
    uint32_t Flags;           /* ROAD_RL_* */
    tRoadSegment** Segs;      /* by table index; freed slots NULL, lowest reused first */
    tRoadSegment* FirstSeg;   /* chain in s order */
    tRoadSegment* LastSeg;
    int32_t  EndFixed[2];     /* start, end: position imposed from outside */
    tRoadRefObjLists* ObjLists;   /* made on first use */
    /* Lookup boxes along the line (builder finish): overall box min x y z, max x y z, and the
     * kind-3 pieces (owned). */
    double   BBox[6];
    int32_t  nBoxes;
    tRoadBox* Boxes;
    int32_t  FreeSegSlot;     /* no free slot of Segs below this index */
};

/* Piece idx of the line's piece table, whose last item closes the table; the number of pieces
 * (the closing item not counted, 0 without a table). */
inline const tRoadRefLinePiece* roadRefLinePieceAt(const tRoadRefLine* rl, int idx)
{
    return reinterpret_cast<const tRoadRefLinePiece*>(rl->Pieces.Items[idx]);
}
inline int roadRefLineNPieces(const tRoadRefLine* rl)
{
    return rl->Pieces.Items != nullptr ? rl->Pieces.Count - 1 : 0;
}

/* ---------------- Segment geometry ---------------- */

double roadFresnelC(double x, double A);
double roadFresnelS(double x, double A);
double roadSegCalcLength(tRoad* road, tRoadSegment* seg);
int    roadSegGetEnd(tRoad* road, tRoadSegment* seg, int reverse, double pos[2], double dir[2]);
/* A turn or clothoid read the other way: side swapped, clothoid radii and their A^2/R swapped. */
void   roadSegTurnRound(tRoadSegment* seg);
int    roadSegTrimStart(tRoadSegment* seg, double d);
int    roadSegTrimEnd(tRoadSegment* seg, double d);
tRoadSegment* roadRefLineFindSeg(const tRoadRefLine* rl, double s);
int    roadSegIsAutoConnect(const tRoadSegment* seg);

/* ---------------- Reference-line records ---------------- */

int  roadRefLineInitPieces(tRoad* road, tRoadRefLine* rl);
int  roadRefLineResolveEnd(tRoad* road, tRoadRefLine* rl, int end, double limits[2]);
tRoadObjList* roadRefLineGetObjList(tRoad* road, const tRoadObj* entry, int kind);
int  roadRefLineSetFlags(tRoad* road, int refLineId, int set, unsigned bits);
/* s and t of xy from the start st[0] when positive; latTol beyond the road edges (< 0: none).
 * 0; -7 invalid id; -6 road not ready; -1 not found (with a message outside edit mode). */
int  roadRefLineGetST(tRoad* road, int refLineId, double latTol, const double xy[2], double st[2]);

/* ---------------- Reference-line operations (RoadRefLineOps.cpp) ---------------- */

struct tRoadJunction;
struct tRoadLink;

/* Empties the junction's table slot that holds the junction line (nothing when it holds none). */
void roadJunctionRefLineRelease(tRoad* road, tRoadJunction* junction, tRoadRefLine* rl);
/* Frees the junction's lines that start or end at the arm (armObjId -1: all of them). */
void roadJunctionFreeRefLines(tRoad* road, tRoadJunction* junction, int armObjId);
/* Turns every Connect segment of the link's line into a one-point point list ending where it
 * ends now, then updates the line: 0; -110 no road; -12 no link or no reference line. */
int  roadRefLineFreezeConnectSegs(tRoad* road, tRoadLink* link);
/* Copies the segments of line src from the point P at s on to the end of line dst (replacing
 * all but dst's first segment; the copy of the segment that holds s is trimmed to start at P)
 * and updates dst. Each copied segment's scratch mark names its copy, src's names dst.
 * 0; -1 no segment holds s or a trim failed; -14 a Connect segment could not be frozen. */
int  roadRefLineCopyTail(tRoad* road, int srcLineId, int dstLineId, const double P[2], double s);

/* Operation-table row of reference lines (type 50). */
struct tRoadObjAddArgs;
int  roadRefLineOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadRefLineOpGet(tRoad* road, int id, int type, void* param);
int  roadRefLineOpSet(tRoad* road, int id, int type, const void* param);
int  roadRefLineOpDelete(tRoad* road, int id);

/* ---------------- The update (builder phases 0, 3, 5 and 8) ---------------- */

/* Rebuilds the piece table from the segments: 0 when built (also for length 0); -1 without
 * segments or when an end cannot be resolved; -71 when a segment cannot be built (it is
 * deleted, unless a road file is read or the keep-failed option is set). */
int  roadRefLineUpdate(tRoad* road, tRoadRefLine* rl);
int  RoadUpdateRefLine(tRoad* road, int refLineId);   /* checks the id first */
/* Lowest and highest t of the link's road over each piece; -1 for a junction line. */
int  roadRefLineUpdateSegExtents(tRoad* road, tRoadRefLine* rl);
/* Sorts the object lists of the line by the s at which each object begins. */
int  roadRefLineClearObjLists(tRoad* road, tRoadRefLine* rl);
/* The operation-table update of reference lines by phase. */
int  roadRefLineOpUpdate(tRoad* road, tRoadObj* entry, int phase);

/* ---------------- Building steps of the update ---------------- */

/* The point-list and file steps of the reference-line update: they continue the piece table
 * from its current end piece with the segment's pieces; 0, or negative when the segment fails. */
int  roadRefLineUpdPointList(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg,
                             const double limits[2]);
int  roadRefLineUpdFile(tRoad* road, tRoadRefLine* rl, tRoadSegment* seg,
                        const double limits[2]);

/* ---------------- Evaluation (no allocation except the resampled spline) ---------------- */

/* Evaluation outside [-1e-9, length + 1e-9] gives -1 and leaves the outputs. The projection of
 * points onto a line and the evaluation with height from the piece table are in
 * road/eval/roadProject.h. */

struct tRoadPSpline;

/* Point at (s, t) and unit direction (or NULL); with clamp, t is first limited to the link's
 * margin edge on its side. */
int  roadRefLineCalcXY(tRoad* road, const tRoadRefLine* rl, double s, double t, double xy[2],
                       double dir[2], int clamp);
int  roadRefLineGetXY(const tRoadRefLine* rl, double s, double xy[2]);
int  roadRefLineGetDir(tRoad* road, const tRoadRefLine* rl, double s, double dir[2]); /* x', y' */
int  roadRefLineGetCurvature(tRoad* road, const tRoadRefLine* rl, double s, double* curvature);
/* Heading in degrees in [0, 360); 0 for no reference line, a failed lookup or no direction. */
double roadRefLineGetHeading(tRoad* road, int objId, double s);
/* The same on a reference line's registry entry: without clamp; with height (link surface or
 * junction patches; left as it was where none gives one), direction, lateral vector and
 * normal on request; with planar direction (the link's own evaluation on link lines). */
int  roadRefObjCalcXY(tRoad* road, const tRoadObj* entry, double s, double t, double xy[2],
                      double dir[2]);
int  roadRefObjCalcXYZ(tRoad* road, const tRoadObj* entry, double s, double t, double xyz[3],
                       double dir[3], double lat[3], double normal[3]);
int  roadRefObjCalcXYZN(tRoad* road, const tRoadObj* entry, double s, double t, double xyz[3],
                        double dir[2], double normal[3]);
/* s/t of a point (st in: the start hint on link lines); with xyz and dir also the surface
 * point, direction and normal (or NULL) there. */
int  roadRefObjCalcST(tRoad* road, const tRoadObj* entry, const double xy[2], double st[2],
                      double xyz[3], double dir[2], double normal[3]);
/* s and t ranges of a point set (points off the line count at its nearer end with the road's
 * borders there); -1 when the s range is shorter than 1e-9. Outputs may be NULL. */
int  roadRefLineProjectPoints(tRoad* road, const tRoadRefLine* rl, double sHint, double latLimit,
                              int n, const double (*pts)[2], double* sMin, double* tMin,
                              double* sMax, double* tMax);
/* A spline in the line's (s, t) plane, moved by offset along its left normal, as a new spline
 * in x/y sampled at about `step`; NULL when a sample lies off the line or the fit fails. */
tRoadPSpline* roadRefLineResamplePoints(const tRoadRefLine* rl, const tRoadPSpline* spline,
                                        double step, double offset);

#endif
