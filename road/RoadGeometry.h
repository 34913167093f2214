/*
 * Road library: the network geometry: height profiles, reference lines and their s/t lookup,
 * links, their connections and segments, junctions, lane sections, lateral offsets, lanes,
 * materials, bumps, track lists and the completion of a network.
 * Part of the public interface of the road library; results, ownership and threads as stated
 * at the top of road/Road.h, which includes this header with the others.
 */
#ifndef KS_ROAD_ROADGEOMETRY_H
#define KS_ROAD_ROADGEOMETRY_H

#include "road/RoadHandle.h"

#include <cstdint>

/* ---------------- Height profiles of links ---------------- */

/* Elevation (80), lateral slope (81) and camber (82) of a link: z(s, t) = E + S*t + C*t^2. */
struct tRoadZProfileParam {
    int32_t nNodes;
    tRoadNodeParam* Nodes;   /* the caller's; after a get malloc'ed, the caller frees it */
    int32_t HeightMode;      /* elevation: 1 absolute, 0 heights above the link's start point */
    double  Smoothing;       /* >= 1e-9: runs of more than four spline nodes are smoothed */
};
/* RoadGetElevationBBox: (start s, lowest z, -) and (end s, highest z, -); m. */
struct tRoadElevBBox {
    double Min[3];
    double Max[3];
};
/* With grades in percent, the node, set and get records give an elevation profile's slopes and
 * a slope profile's values in percent; the add records are stored unchanged. */
int  RoadAddZProfileWithId(tRoad* road, int linkId, int type, const tRoadZProfileParam* param,
                           int wantedId);
int  RoadAddZProfile(tRoad* road, int linkId, int type, const tRoadZProfileParam* param);
int  RoadAddZProfileNode(tRoad* road, int profileId, const tRoadNodeParam* param, int refObj,
                         int wantedId);
int  RoadGetZProfile(tRoad* road, int profileId, tRoadZProfileParam* out);  /* node count */
int  RoadSetZProfile(tRoad* road, int profileId, const tRoadZProfileParam* param);
void RoadDeleteZProfile(tRoad* road, int profileId);   /* empties it; the object stays */
int  RoadGetElevationBBox(tRoad* road, int id, tRoadElevBBox* out);   /* link or route */

/* ---------------- Reference lines ---------------- */

/* Parameters of a reference line (type 50) for add, get and set. A junction line's points are
 * relative to its junction's position at an end whose reference is -1. */
struct tRoadRefLineParam {
    double  StartPos[3];     /* x, y, z (m) */
    double  EndPos[3];
    double  StartHeading;    /* deg, counter-clockwise from x */
    double  EndHeading;
    double  Shape[2];        /* copied unchanged */
    int32_t StartRef;        /* object fixing the start (arm, ARP, lane or user path); -1 none */
    int32_t EndRef;
};

struct tRoadPSpline;

/* wantedId -1: an automatic id and a Connect segment; otherwise the caller adds the segments. */
int    RoadAddJunctionRefLineWithId(tRoad* road, int juncObjId, const tRoadRefLineParam* param,
                                    int wantedId);
int    RoadAddJunctionRefLine(tRoad* road, int juncObjId, const tRoadRefLineParam* param);
int    RoadGetRefLine(tRoad* road, int refLineId, tRoadRefLineParam* out);
int    RoadSetRefLine(tRoad* road, int refLineId, const tRoadRefLineParam* param);
/* A link's line deletes its link; a junction line tied to an arm or with dependants stays. */
void   RoadDeleteRefLine(tRoad* road, int refLineId);
double RoadGetRefLineLength(tRoad* road, int refLineId);
double RoadGetRefLineHeading(tRoad* road, int refLineId, double s);   /* deg, [0, 360] */
double RoadGetSegmentLength(tRoad* road, int segId);
double RoadGetSegmentS(tRoad* road, int segId);
/* The pieces of the segment as a new spline (the caller frees it with roadPSplineDelete): the
 * number of entries; -7 invalid id; -1 otherwise. */
int    RoadGetSegmentSpline(tRoad* road, int segId, tRoadPSpline** out);
int    RoadGetPrevSegment(tRoad* road, int segId);
int    RoadGetNextSegment(tRoad* road, int segId);
int    RoadGetFirstSegment(tRoad* road, int refLineId);
int    RoadGetSegmentFlags(tRoad* road, int segId, unsigned* flags);

/* ---------------- Reference-line s/t lookup ---------------- */

/* search: direction (> 0 forward), side flag, lateral tolerance, start s, target t. Mode 0:
 * closest projection (not found: s = -1, result 0); 1: nearest beyond the start s; 2: first
 * within the lateral band. st: in, the start estimate; out, the result. */
int  RoadGetRefLineST(tRoad* road, int refLineId, int mode, const double search[5],
                      const double xy[2], double st[2]);
/* Snaps s to the line's (mode 1) or link's (mode 2) ends within limit and moves xy onto the line
 * there; refCode: 0 line start, 1 line end, 2 link start, 3 link end (NULL: mode 0). */
int  RoadGetRefLineSTLongRef(tRoad* road, int refLineId, double latTol, int refMode, double limit,
                             double xy[2], double st[2], double* distance, int* refCode);

/* ---------------- Lane queries ---------------- */

/* Border line 0..5 of a lane section at local s (slope optional): 0; -1 bad id or busy; -12
 * (reported) outside [0, length] or without border record. */
int    RoadGetLaneSectionBorderT(tRoad* road, int laneSectionId, double s, int line, double* t,
                                 double* slope);
/* Centre t and width of a lane at local s (each optional): 0; -7 bad id; -1 none. */
int    RoadGetLaneTW(tRoad* road, int laneId, double s, double* t, double* width);
/* The lane borders at (local or link) s in ascending t: right outer borders from the outermost,
 * the centre-line offset, left outer borders from the innermost; a new roadCalloc'ed array the
 * caller frees. The number of values, -1, or -7 for a bad id. */
int    RoadGetLaneSectionBorders(tRoad* road, int laneSectionId, double s, double** out);
int    RoadGetLinkLaneBorders(tRoad* road, int linkId, double s, double** out);
/* Where a global point lies across a lane: -1 inner border, 0 centre, +1 outer border (0 on a
 * lane of width 0), with the lane's width there (optional); 0, or -1 when it cannot be found. */
int    RoadGetLaneRelPosXY(tRoad* road, int laneId, double x, double y, double* width,
                           double* relPos);
/* Link s of a lane section or lane converted: mode 0 from the section start, 1 to its end, 2
 * and 3 from the junction entry at the link's start or end; -1 outside or for bad input. */
double RoadConvertLinkS(tRoad* road, int id, double s, int mode);
/* Local s (limited to the section) to link s: mode 0 from the start, 1 from the end; or -1. */
double RoadConvertLaneS(tRoad* road, int id, double s, int mode);

/* ---------------- Materials ---------------- */

struct tRoadMaterial {
    void*  TexData;          /* owned data a viewer may attach */
    char*  Text;             /* text it was last set from */
    char*  TexFName;         /* NULL for a colour */
    char*  TexUnit;          /* "m" for a texture, NULL for a colour */
    float  Red, Green, Blue, Alpha;   /* (-1, -1, -1, 1) for a texture */
    float  SizeU, SizeV;
    int    MirrorU, MirrorV;
    int    SizeModeU, SizeModeV;      /* 0 whole extent, 1 given size, 2 repeat count */
    int    AlignU, AlignV;            /* 0 centred, 1 and 2 at an edge (see TexCoord) */
    float  OffsetU, OffsetV;
    float  Rotation;                  /* deg */
    char** ParTxtNames;               /* NamedValue names of its 12 text slots, or NULL */
};

struct tRoadMaterialParam {
    char*  Text;             /* colour numbers, a colour name or a texture file */
    int    MirrorU, MirrorV;
    int    SizeModeU, SizeModeV;
    int    AlignU, AlignV;
    float  SizeU, SizeV;
    float  OffsetU, OffsetV;
    float  Rotation;         /* deg */
};

/* ---------------- Junctions ---------------- */

/* Parameters of a junction (type 20) for add, get and set. */
struct tRoadJunctionParam {
    double  x, y, z;         /* junction point (m); z is the junction height */
    double  Friction;
    int32_t SpeedType;       /* index into the road's speed table */
    char*   Material;        /* NULL or empty: none (get: a copy, or NULL from major version 7) */
};

/* Parameters of a junction arm (type 21). */
struct tRoadJunctionArmParam {
    int32_t DistKind;        /* 0 length, 1 radius, 2 end segment of the link */
    double  Dist;            /* m */
    double  Angle;           /* deg */
    int32_t Spare;
    int32_t LinkId;          /* filled by get, ignored by add and set */
    char*   Material;
};

struct tRoadJunctionInfo {
    int32_t JuncId, ObjId, nArms;
    int32_t LinkId[8];       /* in ring order, -1 unconnected; beyond nArms untouched */
    double  Angle[8];        /* deg */
};

int    RoadAddJunction(tRoad* road, const tRoadJunctionParam* param);
int    RoadAddJunctionWithId(tRoad* road, const tRoadJunctionParam* param, int wantedId);
int    RoadGetJunction(tRoad* road, int juncObjId, tRoadJunctionParam* out);
int    RoadSetJunction(tRoad* road, int juncObjId, const tRoadJunctionParam* param);
void   RoadDeleteJunction(tRoad* road, int juncObjId);
/* side 1 places the arm before the neighbour arm, other values after it (neighbour -1: none). */
int    RoadAddJunctionArmWithId(tRoad* road, int juncObjId, int neighbourArmObjId, int side,
                                const tRoadJunctionArmParam* param, int wantedId);
int    RoadAddJunctionArmExt(tRoad* road, int juncObjId, int neighbourArmObjId, int side,
                             const tRoadJunctionArmParam* param);
int    RoadAddJunctionArm(tRoad* road, int juncObjId, const tRoadJunctionArmParam* param);
int    RoadGetJunctionArm(tRoad* road, int armObjId, tRoadJunctionArmParam* out);
int    RoadSetJunctionArm(tRoad* road, int armObjId, const tRoadJunctionArmParam* param);
double RoadGetJunctionArmAngle(tRoad* road, int armObjId);
int    RoadSetJunctionArmAngle(tRoad* road, int armObjId, double angleDeg);
int    RoadSetJunctionArmVBoundary(tRoad* road, int armObjId, int side, int end, double value,
                                   double angleDeg);
int    RoadGetJunctionArmVBoundary(tRoad* road, int armObjId, int side, int end, double* value,
                                   double* angleDeg);
void   RoadDeleteJunctionArm(tRoad* road, int armObjId);
int    RoadSetJunctionMainArms(tRoad* road, int juncObjId, int arm0ObjId, int arm1ObjId);
int    RoadGetJunctionMainArms(tRoad* road, int juncObjId, int* arm0ObjId, int* arm1ObjId);
int    RoadSwitchJunctionArmOrder(tRoad* road, int juncObjId, int armObjIdA, int armObjIdB);
int    RoadGetJunctionConnectedLink(tRoad* road, int juncObjId, int armIdx);
int    RoadGetJunctionInfo(tRoad* road, int juncId, tRoadJunctionInfo* out);
int    RoadGetJunctionCount(const tRoad* road);
int    RoadGetJunctionType(tRoad* road, int juncObjId);
/* The first junction (in junction-id order) strictly inside the tolerances; -1 none. */
int    RoadFindJunction(tRoad* road, double x, double y, double z, double tolXY, double tolZ);
/* Kind 20 only: the side arm's link, the main arm's link that follows the other main arm in
 * the ring (next) or the other one (prev), with the link end at the junction in *end (0 node 0,
 * 1 node 1); NULL otherwise. */
tRoadLink* RoadGetJunctionSideLink(tRoad* road, int juncId, int* end);
tRoadLink* RoadGetJunctionNextMainLink(tRoad* road, int juncId, int* end);
tRoadLink* RoadGetJunctionPrevMainLink(tRoad* road, int juncId, int* end);

/* Surface patches of a junction area. Check: 1 when every patch of the junction (object id of
 * the junction or one arm) is regular, else the first other state; -1 for an arm without patch
 * that is no main arm; -7 for a bad id. */
int    RoadCheckJunctionArea(tRoad* road, int objId);
/* Point and unit normal of an arm's patch (the central patch for a main arm) at (u, v). */
int    RoadEvalJunctionArm(tRoad* road, int armObjId, double u, double v, double xyz[3],
                           double normal[3]);
/* Patches counted by the last builder finish, and how many of them were not regular. */
int    RoadGetJunctionPatchCount(const tRoad* road);
int    RoadGetJunctionBadPatchCount(const tRoad* road);
/* Automatic V boundaries of side patches on or off; the new flag word. */
int    RoadSetJunctionAutoBoundary(tRoad* road, int on);

/* Points of interest of a finished road: where an arm's symbol goes, and the lanes of its link
 * at the junction, those leading in first. */
enum { ROAD_POI_MAX_LANES = 30 };
struct tRoadJunctionArmPOI {
    double  Point[3];
    int32_t LinkObjId;       /* -1 none */
    int32_t nIn, nOut;
    int32_t InLaneIds[ROAD_POI_MAX_LANES];
    int32_t OutLaneIds[ROAD_POI_MAX_LANES];
    double  InCentre[ROAD_POI_MAX_LANES][3];
    double  OutCentre[ROAD_POI_MAX_LANES][3];
    double  InBorder[ROAD_POI_MAX_LANES][3];
    double  OutBorder[ROAD_POI_MAX_LANES][3];
};
struct tRoadJunctionPOI {
    double  Pos[3];
    int32_t nArms;
    tRoadJunctionArmPOI Arms[8];
};
int    RoadGetJunctionArmPOI(tRoad* road, int armObjId, tRoadJunctionArmPOI* out);
int    RoadGetJunctionPOI(tRoad* road, int juncObjId, tRoadJunctionPOI* out);

/* ---------------- Link connections ---------------- */

/* node 0 or 1; options bit 0: bring the link's elevation to the junction's. 0 connected; -7
 * invalid junction, arm or link; -13 no arm at that index; -1 refused; -90 end not on the
 * orthogonal straight of a kind 10 or 20 junction (or connected elsewhere); -92 elevation
 * mismatch above 1 m (the connection stays); -100 arm already holds a link. */
int  RoadConnectLinkToJunction(tRoad* road, int juncObjId, int armIdx, int linkObjId, int node,
                               int options);
int  RoadConnectLinkToJunctionArm(tRoad* road, int armObjId, int linkObjId, int node,
                                  int options);
/* 0 (also after a warning that the link does not sit there); -7 invalid arm or no link. */
int  RoadDisconnectLinkFromJunctionArm(tRoad* road, int armObjId);
int  RoadDisconnectLinkFromJunction(tRoad* road, int juncObjId, int armIdx);
int  RoadGetJunctionArmLink(tRoad* road, int armObjId);   /* link object id, -1 none */
/* Links reachable through the junction at node 0 (in) or node 1 (out): the count, with their
 * object ids and whether each touches the junction with its node 1 in two arrays grown with
 * realloc (pass pointers to NULL or to earlier arrays; the caller frees them). -1 without
 * road, -7 invalid link, 0 for an open end. */
int  RoadGetPossibleInLinks(tRoad* road, int linkObjId, int** linkIds, int** endFlags);
int  RoadGetPossibleOutLinks(tRoad* road, int linkObjId, int** linkIds, int** endFlags);

/* ---------------- Links ---------------- */

/* Parameters of a link (type 40) for add, get and set. */
struct tRoadLinkParam {
    double  Node0[3];        /* start point x, y, z (m); z is the node 0 end elevation */
    double  Node1[3];        /* end point x, y, z (m) */
    double  Heading0;        /* direction at the start, deg */
    double  Heading1;        /* direction at the end, deg */
    double  Friction;        /* friction coefficient of the surface */
    int32_t Junc0, Arm0;     /* junction and arm index of node 0; -1 open (get: -2 named but
                              * not connected) */
    int32_t Junc1, Arm1;
    int32_t SpeedType;       /* index into the road's speed table */
    char*   Material;        /* colour or texture text; the caller's (get: a copy or NULL) */
};

/* Summary of a link by its table slot. */
struct tRoadLinkNodes {
    int32_t LinkId, ObjId;
    int32_t Junc0, Junc1, Arm0, Arm1;
    int32_t SpeedType;
    double  Length;          /* m */
};

int    RoadAddLink(tRoad* road, const tRoadLinkParam* param);
/* refLineId and linkId: wanted object ids of the reference line and the link, -1 automatic. */
int    RoadAddLinkWithId(tRoad* road, const tRoadLinkParam* param, int refLineId, int linkId);
int    RoadGetLink(tRoad* road, int linkObjId, tRoadLinkParam* out);
int    RoadSetLink(tRoad* road, int linkObjId, const tRoadLinkParam* param);
void   RoadDeleteLink(tRoad* road, int linkObjId);
int    RoadReverseLink(tRoad* road, int linkObjId);
/* Shift by x (m) what moving the link's start would shift: the lane sections after the first
 * (starts at or below 1e-9 become 0); the profile nodes measured from the start (side 0) or the
 * end (side 1); the objects of a reference line measured from that side (-1 without link).
 * 0, or -7 for an id of another kind. */
int    RoadAdjustLaneSections(tRoad* road, int linkObjId, double x);
int    RoadAdjustZProfile(tRoad* road, int linkObjId, double x, int side);
int    RoadAdjustRefLineObjects(tRoad* road, int refLineObjId, double x, int side);
/* Cuts a link at s into two links that keep everything in its place: 0; -7 invalid link; -6
 * road busy; -12 refused (s not inside the link by more than 1e-9, a File segment at s). */
int    RoadSplitLink(tRoad* road, int linkObjId, double s);
/* Joins two objects: two junction arms (index: arm index) by a new link (its connection
 * segment's id), a link end (index: node 0 or 1) and an arm (as the link connection), two link
 * ends by merging the second link into the first (the first's id; a link with itself closes
 * into a loop through a new junction of two arms). -1 when refused (code -100 reported). */
int    RoadConnect(tRoad* road, int objIdA, int idxA, int objIdB, int idxB);
/* s/t of a point; st holds the start hint on entry (used when positive). */
int    RoadGetLinkST(tRoad* road, int linkObjId, double latLimit, const double xy[2],
                     double st[2]);
/* As RoadGetLinkST with snapping to the ends (refKind 1), the junction entries (2) or any of
 * them (0) within snapDist; sOffset is s from the reference named by *outRefKind. */
int    RoadGetLinkSTExt(tRoad* road, int linkObjId, double latLimit, int refKind, double snapDist,
                        double xy[2], double st[2], double* sOffset, int* outRefKind);
double RoadGetLinkLength(tRoad* road, int linkObjId);
double RoadGetLinkHeading(tRoad* road, int linkObjId, double s);
double RoadGetLinkJuncEntryS(tRoad* road, int linkObjId, int end);
double RoadGetLinkWidth(tRoad* road, int linkObjId, double s, int side);
int    RoadGetLinkBorderT(tRoad* road, int linkObjId, double s, int side, double* t);
double RoadGetLinkMarginWidth(tRoad* road, int linkObjId, double s, int side);
int    RoadGetLinkNode(tRoad* road, int linkObjId, const double xy[2], int* end, double* dist);
int    RoadGetLinkMovie(tRoad* road, int linkObjId, tRoadMovieParam* out);
int    RoadSetLinkMovie(tRoad* road, int linkObjId, const tRoadMovieParam* in);
int    RoadGetLinkNodes(tRoad* road, int linkId, tRoadLinkNodes* out);
/* Position and heading (deg, [0, 360]) of an aligned reference point, turned round when it is
 * placed against its lane. */
int    RoadGetARP(tRoad* road, int arpObjId, double xy[2], double* heading);
int    RoadGetLinkCount(const tRoad* road);
/* Lane codes: 0 centre line, 1/-1 left/right road edge, 2..31/-2..-31 lanes, 100 none. */
int    RoadGetLaneWidth(tRoad* road, int linkObjId, int laneCode, double s, double* width,
                        double* t);

/* ---------------- Segments ---------------- */

/* Parameters of a segment (type 60). P by kind: Straight P0 length; TurnLeft/-Right P0 radius,
 * P1 angle (deg); ClothLeft/-Right P0 R1, P1 R2, P2 angle (deg), derived P3 A, P4 A^2/R1,
 * P5 A^2/R2; Polynom P0..P3; PointList P0, P1 end direction, P2 absolute, P3 smoothing, P4 fit
 * kind; File P0..P7; Connect P5 automatic flag. Add and set write their corrections back. */
struct tRoadSegmentParam {
    int32_t Kind;            /* tRoadSegKind */
    double  P[8];
    char*   FName;           /* file segments */
    char*   Texture;         /* texture text of a file segment */
    double  TexScale[2];
    double  FileVal[4];      /* non-negative */
    double  tOffset;         /* m */
    double  MeshBumpScale2;
    double  xyScale;
    double  MeshBumpScale1;
    int32_t MeshBumpOn, UseElev, UseSlope, UseCamber;
    int32_t InterpType;      /* 0..3 */
    int32_t Reversed;
    int32_t DataKind, ChannelMask;   /* reported by get */
    int32_t nPoints;
    double* Points;          /* nPoints triples x, y, s (m); s < 0: the point has no own s */
};

/* position: object id of the segment to insert before, -1 append. meshBumpId: -1. */
int  RoadAddSegment(tRoad* road, int refLineId, tRoadSegmentParam* param, int position,
                    int meshBumpId, int wantedId);
int  RoadAddSegmentToObject(tRoad* road, int objId, tRoadSegmentParam* param, int position);
int  RoadGetSegment(tRoad* road, int segId, tRoadSegmentParam* out);
int  RoadSetSegment(tRoad* road, int segId, tRoadSegmentParam* param);
int  RoadDeleteSegment(tRoad* road, int segId);
int  RoadAddSegmentNode(tRoad* road, int segId, const tRoadNode2DParam* node, int wantedId);

/* Replaces every file segment of the segment's reference line by a point-list segment with the
 * file's points (RoadConvertAllFileSegments: of every link). 0; -7; -6; -14; -110 no road. */
int  RoadConvertFileSegment(tRoad* road, int segId);
int  RoadConvertAllFileSegments(tRoad* road);

/* ---------------- Lane sections ---------------- */

struct tRoadLaneSectionParam {
    double s;                /* start, link s (m) */
};
/* Splits the section holding s (one default lane a side outside edit mode); the id of the new
 * section, of an existing one at s, or -1. */
int  RoadAddLaneSectionWithId(tRoad* road, int linkObjId, const tRoadLaneSectionParam* param,
                              int wantedId);
int  RoadAddLaneSection(tRoad* road, int linkObjId, const tRoadLaneSectionParam* param);

/* Lane sections: get, set (-25 refused), delete (the only section stays), the section holding
 * a link s, start and length (-7 bad id, -6 busy), the neighbour (direction > 0 next, < 0
 * previous; -1 none). */
int    RoadGetLaneSection(tRoad* road, int laneSectionId, tRoadLaneSectionParam* out);
int    RoadSetLaneSection(tRoad* road, int laneSectionId, const tRoadLaneSectionParam* param);
void   RoadDeleteLaneSection(tRoad* road, int laneSectionId);
int    RoadGetLaneSectionObjId(tRoad* road, int linkObjId, double s);
double RoadGetLaneSectionStart(tRoad* road, int laneSectionId);
double RoadGetLaneSectionLength(tRoad* road, int laneSectionId);
int    RoadGetLaneSectionSibling(tRoad* road, int laneSectionId, int direction);

/* ---------------- Lateral offsets ---------------- */

/* Nodes in the parent's s (link s, or local s of a lane section); sRefKind 0 from the start,
 * 1 from the end (2 and 3 are turned into 0 and 1 by the add, also in this record). */
struct tRoadLateralOffsetParam {
    int32_t nNodes;
    tRoadNodeParam* Nodes;   /* after a get roadCalloc'ed, the caller frees it */
};
/* Parent: a link or a lane section; an existing offset of the parent is replaced. The offset's
 * id, or -1. */
int  RoadAddLateralOffsetWithId(tRoad* road, int parentId, tRoadLateralOffsetParam* param,
                                int wantedId);
int  RoadAddLateralOffset(tRoad* road, int parentId, tRoadLateralOffsetParam* param);
int  RoadAddLateralOffsetNode(tRoad* road, int offsetId, const tRoadNodeParam* param, int refObj,
                              int wantedId);
int  RoadGetLateralOffset(tRoad* road, int offsetId, tRoadLateralOffsetParam* out);  /* 0, -7, -1, -6 */
int  RoadSetLateralOffset(tRoad* road, int offsetId, const tRoadLateralOffsetParam* param);
void RoadDeleteLateralOffset(tRoad* road, int offsetId);
int  RoadGetLateralOffsetObjId(tRoad* road, int parentId);   /* -1 none */

/* Aligned reference point of a lane's slot (0..5); -1 (reported) for a bad slot or none. */
int  RoadGetLaneARP(tRoad* road, int laneId, int slot);

/* ---------------- Lanes ---------------- */

/* Parameter record of a lane (add, get, set). */
struct tRoadLaneParam {
    double  Width[2];        /* m, at the section's start and end */
    int32_t WidthKind;       /* node kind of the automatic start and end width nodes */
    int32_t Type;            /* 5 roadside */
    int32_t Attr[3];
    int32_t nNodes;
    tRoadNodeParam* Nodes;   /* width nodes; RoadGetLane roadCalloc's them, the caller frees */
};
/* The lanes a new lane section gets outside edit mode: 3.5 m, all else 0. The Default line of a
 * segment-based road description sets both widths (test-run start thread, while no road of the
 * process is being built elsewhere). */
extern tRoadLaneParam LaneDefaultWidthL;
extern tRoadLaneParam LaneDefaultWidthR;

/* Side 0 left, 1 right; position lane id -1: outermost. The lane id, or -1 (reported). */
int  RoadAddLaneWithId(tRoad* road, int laneSectionId, int side, const tRoadLaneParam* param,
                       int posLaneId, int wantedId);
int  RoadAddLane(tRoad* road, int laneSectionId, int side, const tRoadLaneParam* param,
                 int posLaneId);
/* The side's roadside lane (1 m), new or existing; or -1. */
int  RoadAddRoadsideLane(tRoad* road, int laneSectionId, int side);
int  RoadGetLane(tRoad* road, int laneId, tRoadLaneParam* out, int* side);  /* 0, -7, -6 */
int  RoadSetLane(tRoad* road, int laneId, const tRoadLaneParam* param);     /* 0, -7, -6, -25 */
void RoadDeleteLane(tRoad* road, int laneId);
int  RoadAddLaneWidth(tRoad* road, int laneId, const tRoadNodeParam* param, int refObj,
                      int wantedId);
int  RoadDeleteLaneSectionLanes(tRoad* road, int laneSectionId);
/* Copies the lanes of one section into another that holds no lanes but roadside lanes (those
 * are replaced): 0; -7 bad id; -1 when the target holds other lanes. */
int  RoadCopyLaneSectionLanes(tRoad* road, int srcSectionId, int dstSectionId);
/* Direction > 0 the next outer, < 0 the next inner lane's id; -1 none. */
int  RoadGetLaneSibling(tRoad* road, int laneId, int direction);
int  RoadGetLaneCount(tRoad* road, int laneSectionId, int side);
double RoadGetLaneStart(tRoad* road, int laneId);
double RoadGetLaneLength(tRoad* road, int laneId);

/* ---------------- Bumps ----------------
 * Local surface features on a reference line (types 200-205): beams, cones, friction patches,
 * meshes, lateral profiles and waves. Angles in degrees, lengths in metres; a texture length of
 * 0 means no texture scaling. Strings and arrays a get hands out are new copies the caller
 * frees (roadParamClear). */

struct tRoadBeamParam {                    /* 200 beam, 201 cone */
    double  s, t;
    int32_t sRef, tRef;
    double  angle, height;
    double  shape[4];        /* beam: width, rise, top, fall; cone: radii along (2), across (2) */
    double  friction;        /* effective above 0 */
    double  texLenU, texLenV;
    char*   material;
    char*   options;
    int32_t angleMode;       /* 0: in (s, t) along the line; else rigid in x-y */
};
typedef tRoadBeamParam tRoadConeParam;
struct tRoadFrictionParam {                /* 202 */
    double  sStart, sEnd, t;
    int32_t sRefStart, sRefEnd, tRef;
    double  angle, friction, width, texLenU, texLenV;
    char*   material;
    char*   options;
    int32_t angleMode;
};
struct tRoadWaveParam {                    /* 205 */
    double  sStart, sEnd, t;
    int32_t sRefStart, sRefEnd, tRef;
    double  angle, height, width, waveLength, friction;
    double  ramp[2];         /* start, end */
    double  latRamp[2];      /* right, left */
    char*   options;
};
struct tRoadMeshParam {                    /* 203 */
    double  s, t;
    int32_t sRef, tRef;
    double  angle;
    int32_t nU, nV;          /* grid lines along u and v */
    double* du;              /* nU + 1 spacings */
    double* dv;              /* nV + 1 spacings */
    double* z;               /* nU rows of nV elevations */
    char*   fname;           /* data file; NULL or empty: the grid above */
    double  ramp[4];         /* u start, u end, v start, v end (with a file) */
    int32_t mode;            /* 0 not evaluated, 1 mesh; 0x2 a file segment's mesh */
    int32_t useElev, useSlope, useCamber;
    double  zScale, uScale, vScale;
    int32_t interp;          /* 1 bilinear, 2 and 3 steps, else bicubic */
    double  friction, texLenU, texLenV;
    char*   material;
    char*   options;
    int32_t angleMode;
};
struct tRoadLatProfileParam {              /* 204 */
    double  sStart, sEnd, t;
    int32_t sRefStart, sRefEnd;
    int32_t side;            /* 1 left road edge, -1 right road edge */
    int32_t rightSide;       /* filled by get */
    int32_t interp;          /* 0 cubic spline, 1 linear, 2 steps */
    int32_t n;
    double* values;          /* n */
    double* dt;              /* n t increments */
    double  rampLen[2];      /* start, end transition length */
    int32_t rampType[2];     /* 0 smooth, 1 linear, 2 none */
    double  extra;
    double  texLen;
    char*   material;
    char*   options;
};
union tRoadBumpParam {
    tRoadBeamParam       Beam;
    tRoadConeParam       Cone;
    tRoadFrictionParam   Friction;
    tRoadMeshParam       Mesh;
    tRoadLatProfileParam LatProfile;
    tRoadWaveParam       Wave;
};

/* parentId: a link, reference line, segment, lane or path. The new id, or -1. */
int  RoadAddBumpWithId(tRoad* road, int parentId, int type, const tRoadBumpParam* param,
                       int wantedId);
int  RoadAddBump(tRoad* road, int parentId, int type, const tRoadBumpParam* param);
/* 0; -7 bad id, -6 busy, -1 not a bump (or a file segment's mesh). */
int  RoadGetBump(tRoad* road, int id, tRoadBumpParam* out);
int  RoadSetBump(tRoad* road, int id, const tRoadBumpParam* param);
void RoadDeleteBump(tRoad* road, int id);
/* High-resolution visualisation of a mesh bump (or of a file segment's mesh): 0/1; -7, -1. */
int  RoadSetBumpHRV(tRoad* road, int id, int on);
int  RoadGetBumpHRV(tRoad* road, int id);

/* ---------------- Track lists and connected trajectory lists ---------------- */

struct tRoadTrackEvalIn {
    double  pos;             /* length coordinate in the element (refLine 1: s - element s0) */
    double  zHint;
    int32_t objId;
    int32_t elemId;
    int32_t refLine;         /* 1: evaluate on the reference line at the object's t */
};
struct tRoadTrackEvalOut {
    double x, y, z;
    double normal[3], tangent[3], lateral[3];   /* unit vectors */
    double curv;
};

/* Element lengths (refLine 1: reference-line s ranges) in a new array the caller frees. */
int  RoadGetTrackList(tRoad* road, int objId, int refLine, double* total, int* nElem,
                      double** lengths);
int  RoadEvalTrack(tRoadEvalHandle* h, const tRoadTrackEvalIn* in, tRoadTrackEvalOut* out);
/* Arms (1) or disarms (0) carrying this marking's changes along its connected list. */
int  RoadSetCtl(tRoad* road, int objId, int flag);

/* ---------------- Completion ---------------- */

/* Option bits of RoadComplete; any combination. The steps run in a fixed order of their own. */
enum tRoadCompleteOpt {
    RCO_All = 0x1,
    RCO_LateralOffsets = 0x2,
    RCO_BorderLanes = 0x4,
    RCO_JunctionKinds = 0x8,
    RCO_ArmOffsets = 0x10,
    RCO_JunctionLanes = 0x20,
    RCO_Bridges = 0x40,
    RCO_RoadMarkings = 0x80,
    RCO_LinkEndJunctions = 0x100,
    RCO_JunctionHeights = 0x200,
    RCO_RebuildAll = 0x400,
    RCO_DropSplitConPaths = 0x800,
};
/* Adds what an incomplete network lacks, step by step; leaves the road finished with its flag
 * word as before. Nothing for a NULL road or opt <= 0. */
void RoadComplete(tRoad* road, int opt);
/* Remakes the automatic road markings of a junction: the result of RoadBuilderFinish; 0 for
 * other object types, the id check's code for an invalid id. */
int  RoadAutoRoadMarking(tRoad* road, int id);

#endif
