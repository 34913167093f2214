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
 * neither allocate nor write.
 */
#ifndef KS_ROAD_GEOMETRY_ROADLINK_H
#define KS_ROAD_GEOMETRY_ROADLINK_H

#include "road/geometry/roadRefLine.h"

struct tRoadZProfile;
struct tRoadLateralOffset;
struct tRoadLaneSection;

/* Box of a stretch along a link, filled when the road is finished. */
struct tRoadLinkBox {
    double Min[3];
    double Max[3];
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
    int32_t nLaneSections;
    tRoadLaneSection** LaneSections;
    tRoadLaneSection* FirstLaneSection;
    tRoadLaneSection* LastLaneSection;
    tRoadLinkFinList BumpIntervals;
    tRoadLinkFinList Markers;
    int32_t nUserPaths;
    tRoadPath** UserPaths;      /* records carry their object ids */
    int32_t nConPaths;
    tRoadPath** ConPaths;
};

/* Result of roadLinkEvalPoint and roadLinkEvalEdgePoint. */
struct tRoadLinkPoint {
    double s, t;
    double dzds, dzdt;
    double x, y, z;
    double Tangent[3];   /* unit 3D tangent */
    double Dir[2];       /* horizontal unit direction */
    double Normal[3];    /* unit surface normal */
};

#endif
