/*
 * Road library: markers along links and paths (lane, user and connected paths) through the
 * network.
 * Part of the public interface of the road library; results, ownership and threads as stated
 * at the top of road/Road.h, which includes this header with the others.
 */
#ifndef KS_ROAD_ROADPATHS_H
#define KS_ROAD_ROADPATHS_H

#include "road/RoadHandle.h"

#include <cstdint>

/* ---------------- Markers ----------------
 * Information for the driver, the manoeuvre sequencer, the environment and user code at a place
 * along a reference line (types 400-402, 420-422, 440, 460). Positions s and sEnd are given
 * relative to the placing object by their reference kinds (0 from its start, 1 from its end,
 * 2 and 3 from the junction entries); t is lateral (m, positive to the left) from the lane code
 * tRef. dirValid: 1 valid when travelling along the reference line, -1 against it. Speeds are
 * in `unit` ("ms", "kmh", "mph"). Strings of a record filled by RoadGetMarker are new copies the
 * caller frees (roadParamClear); add and set copy what they keep. */
struct tRoadMarkerParamDrvSpeed {          /* 400 */
    double  s, sEnd, t;
    int32_t sRef, sEndRef, tRef;
    int32_t dirValid;
    double  speed;
    char*   unit;
    char*   options;
};
struct tRoadMarkerParamDrvStop {           /* 401 */
    double  s, t;
    int32_t sRef, tRef;
    int32_t dirValid;
    int32_t stopMode;
    int32_t ctrlId;          /* traffic-light control object id, -1 none */
    double  stopTime;        /* s the driver stands */
    char*   options;
};
struct tRoadMarkerParamDrvPylon {          /* 402 */
    double  s, t;
    int32_t sRef, tRef;
    int32_t dirValid;
    double  width;           /* m between the two pylons of the gate */
    char*   options;
};
struct tRoadMarkerParamDrivManCmd {        /* 420 command, 421 jump */
    double  s;
    int32_t sRef;
    int32_t dirValid;
    char*   cmd;
    char*   options;
};
struct tRoadMarkerParamDrivManTrigger {    /* 422 */
    double  s;
    int32_t sRef;
    int32_t dirValid;
    int32_t value1, value0;
    char*   options;
};
struct tRoadMarkerParamEnvWind {           /* 440 */
    double  s, sEnd;
    int32_t sRef, sEndRef;
    int32_t dirValid;
    double  speed;
    double  angle;           /* deg */
    char*   unit;
    char*   options;
};
struct tRoadMarkerParamUser {              /* 460 */
    double  s, sEnd, t;
    int32_t sRef, sEndRef, tRef;
    int32_t dirValid;
    int32_t active;
    char*   typeName;        /* a registered user-marker type */
    void*   values;          /* values block laid out by the type's format, or NULL */
};
union tRoadMarkerParam {
    tRoadMarkerParamDrvSpeed       DrvSpeed;
    tRoadMarkerParamDrvStop        DrvStop;
    tRoadMarkerParamDrvPylon       DrvPylon;
    tRoadMarkerParamDrivManCmd     DrivManCmd;
    tRoadMarkerParamDrivManTrigger DrivManTrigger;
    tRoadMarkerParamEnvWind        EnvWind;
    tRoadMarkerParamUser           User;
};

/* parentId: the link, reference line, segment or path the position is relative to. The new id,
 * or -1 (reported with code -18). */
int RoadAddMarker(tRoad* road, int parentId, int type, const tRoadMarkerParam* param,
                  int wantedId);
int RoadAddMarkerAuto(tRoad* road, int parentId, int type, const tRoadMarkerParam* param);
/* 0; -7 bad id, -6 busy, -18 user kind outside the type table, -1 not a marker. */
int RoadGetMarker(tRoad* road, int id, tRoadMarkerParam* out);
int RoadSetMarker(tRoad* road, int id, const tRoadMarkerParam* param);
int RoadDeleteMarker(tRoad* road, int id);

/* ---------------- Paths ----------------
 * Lane paths (one per lane), user paths (explicit nodes along a link) and connection paths
 * (from a point on one path to a point on another, through a junction or as a lane change on a
 * link). Add operations return the path's id or -1; wantedId -1 asks for the next free id. */

struct tRoadLanePathParam {
    double Param[3];         /* kept for the users of paths; 10.0, 0.1, 0.1 by default */
    double Threshold;        /* m, of the width condition */
};
struct tRoadUserPathParam {
    double  Param0;
    double  StartWidth;      /* m; negative: the path has no width */
    double  EndWidth;
    int32_t Dir;             /* below 1: against the link's reference line */
    int32_t Spare;           /* not read */
};
struct tRoadPathNodeParam {
    double  s, t;            /* m */
    double  Slope;           /* dt/ds, -999 not given */
    int32_t sRefKind;        /* 0 from the start, 1 from the end of the reference object */
    int32_t RefObj;          /* reference line, lane or link */
};
struct tRoadConPathParam {
    double  StartOffset;     /* m, on the start path by StartRef */
    double  EndOffset;       /* m, on the end path by EndRef */
    double  Param0;
    double  StartWidth;      /* m; -1 the joined path's width, -2 no width */
    double  EndWidth;
    int32_t StartRef;        /* 0 from the start of the path, 1 from its end */
    int32_t EndRef;
    int32_t StartPath;       /* lane, user or connection path */
    int32_t EndPath;
    int32_t AttrBits;
};
/* Lane paths of every lane that may have one (always 0); a lane's lane path: adding it again
 * returns its id and only sets its parameters (param NULL: the lane type's defaults). */
int  RoadAddLanePaths(tRoad* road);
int  RoadAddLanePathWithId(tRoad* road, int laneId, const tRoadLanePathParam* param,
                           int wantedId);
int  RoadAddUserPathWithId(tRoad* road, int linkId, const tRoadUserPathParam* param,
                           int wantedId);
int  RoadAddPathNode(tRoad* road, int userPathId, const tRoadPathNodeParam* param,
                     int wantedId);
/* Width node of a connection path on a junction. */
int  RoadAddPathWidth(tRoad* road, int pathId, const tRoadNodeParam* param, int wantedId);
/* parentId: junction or link; reuse: an equal path of a junction is returned (a link always
 * reuses); refLineId: the path's own junction reference line, -1 makes one. */
int  RoadAddConPathWithId(tRoad* road, int parentId, int reuse, const tRoadConPathParam* param,
                          int refLineId, int wantedId);
/* Id of a connection path of the junction or link between the two paths, or -1. */
int  ConPathExists(tRoad* road, int parentId, int startPathId, int endPathId);

/* Reading, changing and deleting paths. Get and set check the id (-7 and a message under the
 * operation's name); changes mark the path for update. In the older route model every path
 * operation refuses (-1, or -151 where given). A path that a route uses is not deleted: the
 * delete reports the route. */
struct tRoadPath;
tRoadPath* RoadGetPath(tRoad* road, int id);          /* the common record, NULL none */
int  RoadGetPathNode(tRoad* road, int nodeId, tRoadPathNodeParam* out);
/* A node before (after) the link's junction-free part is set as 0 from its start (end) entry;
 * a first (last) node at that entry with connections there keeps its place. The record as
 * applied is written back. 0, or -23 "invalid parameters". */
int  RoadSetPathNode(tRoad* road, int nodeId, tRoadPathNodeParam* param);
int  RoadAddPathNodeAutoId(tRoad* road, int userPathId, const tRoadPathNodeParam* param);
/* Deleting the second-last node deletes the whole path. */
void RoadDeletePathNode(tRoad* road, int nodeId);
int  RoadAddUserPath(tRoad* road, int linkId, const tRoadUserPathParam* param);
int  RoadGetUserPath(tRoad* road, int id, tRoadUserPathParam* out);
int  RoadSetUserPath(tRoad* road, int id, const tRoadUserPathParam* param);   /* -151 */
void RoadDeleteUserPath(tRoad* road, int id);
int  RoadGetLanePath(tRoad* road, int id, tRoadLanePathParam* out);          /* -151 */
int  RoadSetLanePath(tRoad* road, int id, const tRoadLanePathParam* param);  /* -151 */
int  RoadGetLanePathObjId(tRoad* road, int laneId);   /* -1 none; -151 */
int  RoadAddConPath(tRoad* road, int parentId, const tRoadConPathParam* param);
int  RoadGetConPath(tRoad* road, int id, tRoadConPathParam* out);
/* On a junction the offsets and reference kinds stay 0/0 and 1/0; -10 refused parameters. */
int  RoadSetConPath(tRoad* road, int id, const tRoadConPathParam* param);
void RoadDeleteConPath(tRoad* road, int id);
int  RoadGetPathDir(tRoad* road, int id);             /* +1, -1; 0 no path; -151 */
/* Path ids of a junction or link into a new array (the caller frees it): flags 4 connection
 * paths, 2 user paths (links), 1 lane paths of the link's lanes, in this order; the count. */
int  RoadGetPathObjIds(tRoad* road, int id, int flags, int** out);
/* The own reference line of a connection path on a junction; -1 otherwise. */
int  RoadGetPathTrajRefLine(tRoad* road, int id);
/* Connection paths at one arm (with its link's lane paths) or on a whole junction. */
int  RoadArmAddConPaths(tRoad* road, int armId);
int  RoadJunctionAutoConPaths(tRoad* road, int junctionId);
int  RoadJunctionDeleteConPaths(tRoad* road, int junctionId, int force);
int  RoadArmDeleteConPaths(tRoad* road, int armId, int force);

/* Path queries: -1 for a NULL road or a road in the older route model, -7 for a bad id.
 * Arrays handed out are the caller's to free (NULL when the count is 0). */
/* Appends a lane, user or connection path to a driving path (1001); -1 for another type, -4
 * when the element array cannot grow (the elements kept). */
int  RoadAddPathToDrvPath(tRoad* road, int drvPathId, int pathId);
/* Per element: the path id, its start and end s on that path; the count. */
int  RoadGetDrvPathList(tRoad* road, int drvPathId, int** ids, double** s0, double** s1);
/* Successors with the s where each leaves the path (given positions only), predecessors with
 * the s where each joins it; of a driving path: of its last, resp. first element's path. */
int  RoadGetPathOutPaths(tRoad* road, int pathId, int** ids, double** s);
int  RoadGetPathInPaths(tRoad* road, int pathId, int** ids, double** s);
int  RoadGetDrvPathOutPaths(tRoad* road, int drvPathId, int** ids, double** s);
int  RoadGetDrvPathInPaths(tRoad* road, int drvPathId, int** ids, double** s);
/* Path s of a point from the path's start (which 0) or end (1); the point, direction and
 * lateral slope become the path's there. -22 when the point lies beside the path. */
double RoadGetPathS(tRoad* road, int pathId, int which, double xy[2], double dir[2],
                    double* slope);
/* The same with snapping to the ends within margin: state in/out is the end the path s is
 * measured from (which 1 lets the query choose it); 0, -1 or -22. */
int  RoadGetPathSExt(tRoad* road, int pathId, int which, double margin, double xy[2],
                     double dir[2], double* slope, double* s, int* state);
/* Distances from a path s back to and ahead to the link's junction entries (a junction
 * connection path: to its own ends); 0, -22 for an s outside the path. */
int  RoadGetPathDistances(tRoad* road, int pathId, double s, double* back, double* ahead);

#endif
