/*
 * Road library: what stands beside the road: scene objects, traffic-light controls, the road-side
 * line sensor and the sensors' object and traffic-sign lists.
 * Part of the public interface of the road library; results, ownership and threads as stated
 * at the top of road/Road.h, which includes this header with the others.
 */
#ifndef KS_ROAD_ROADSCENE_H
#define KS_ROAD_ROADSCENE_H

#include "road/RoadHandle.h"

#include <cstdint>

/* ---------------- Scene objects (types 600..608, 700..703) ----------------
 * Mounts with traffic signs and lights, barriers, markings, paintings, guide posts, bridges,
 * tunnels, tree strips, sign plates, geometry objects and road surfaces, placed along a
 * reference line. Angles in the records are degrees; texts and arrays belong to the caller, a
 * get hands out new copies (roadParamClear frees them). Written while a road is built or edited
 * (test-run start thread), read by the main thread only after the builder update. */

/* A (ds, dt) point of a barrier or marking laid along a point list. */
struct tRoadSensPoint {
    double ds, dt;
};

struct tRoadMountParam {                  /* 600 */
    double  s, t;
    double  armLength;
    double  height;                       /* pole top */
    double  roll, pitch;                  /* deg */
    double  heading;                      /* deg, relative; -180..180, kinds 6..9 -45..45 */
    int32_t sRef, tRef;
    int32_t kind;                         /* 0..9 */
};

struct tRoadTrfSignParam {                /* 601 */
    char*   type;
    char*   value;
    char*   style;                        /* NULL: "Default" */
    int32_t flag;
    double  width, height;
    char*   suppl1Type;
    char*   suppl1Value;
    char*   suppl1Style;
    int32_t suppl1Flag;
    double  suppl1Width, suppl1Height;
    char*   suppl2Type;
    char*   suppl2Value;
    char*   suppl2Style;
    int32_t suppl2Flag;
    double  suppl2Width, suppl2Height;
    int32_t direction;                    /* >= 1 faces against the mount frame, else -1 */
    int32_t laneRef;
    int32_t attr;
    double  slotHeight, slotLateral, slotForward;
    double  slotRoll, slotPitch, slotYaw; /* deg */
    double  slotWidth, slotHeight2;
    char*   options;
};

struct tRoadTrfLightParam {               /* 602 */
    int32_t ctrlId;                       /* -1 none */
    int32_t type;                         /* 0..15 */
    int32_t laneRef;
    int32_t direction;
    double  slotHeight, slotLateral, slotForward;
    double  slotRoll, slotPitch, slotYaw; /* deg */
};

struct tRoadTrfBarrierParam {             /* 603 */
    double  sStart, sEnd, t;
    double  width, height, spacing;
    char*   text;
    int32_t sRefStart, sRefEnd, tRef;
    int32_t kind;                         /* 0 none, 1..3 guard rails, 4, 5 jersey, 6, 7 walls */
    int32_t postKind;
    int32_t mode;                         /* 0 along the line, 2 smooth curve through points */
    int32_t opt1, opt2, opt3, opt4, opt5;
    char*   railMaterial;
    double  railScaleU, railScaleV;
    char*   postMaterial;
    double  postScaleU, postScaleV;
    int32_t nPoints;
    tRoadSensPoint* points;
};

struct tRoadMarkingParam {                /* 604 */
    double  sStart, sEnd, t;
    double  width;
    double  dim2;
    double  patternLength1, patternLength2;
    char*   text;
    int32_t sRefStart, sRefEnd, tRef;
    int32_t lineType;                     /* 1..12 */
    int32_t mode;                         /* 0 along the line, 1 polyline, 2 smooth curve */
    int32_t opt1, opt2, opt3;
    char*   material;
    double  scaleU, scaleV;
    int32_t nPoints;
    tRoadSensPoint* points;
};

struct tRoadPaintingParam {               /* 605 */
    double  s, t;
    double  heading;                      /* deg, relative */
    double  length, width;
    int32_t sRef, tRef;
    char*   texture;
    char*   options;
};

struct tRoadGuidePostParam {              /* 606 */
    double  sStart, sEnd, t;
    double  spacing;
    int32_t sRefStart, sRefEnd;
    int32_t laneRef;
    char*   options;
};

struct tRoadBridgeParam {                 /* 607 */
    double  sStart, sEnd;
    double  marginLeft, marginRight;
    double  extra;
    double  skewStart, skewEnd;           /* deg */
    int32_t sRefStart, sRefEnd;
    int32_t opt1, opt2, opt3;
    char*   texture;
};

struct tRoadTunnelParam {                 /* 608 */
    double  sStart, sEnd;
    int32_t sRefStart, sRefEnd;
    double  skewStart, skewEnd;           /* deg */
    int32_t opt1;
    double  marginLeft, marginRight;
    double  extra;
    char*   texture;
};

struct tRoadTreeStripParam {              /* 700 */
    double  sStart, sEnd, t;
    double  spacing;
    double  spread;
    double  width, height;
    double  widthVar, heightVar;
    int32_t sRefStart, sRefEnd;
    int32_t laneRef;
    char*   model;
};

struct tRoadSignPlateParam {              /* 701 */
    double  s, t;
    double  heading;                      /* deg */
    double  dim[4];
    int32_t sRef, tRef;
    char*   texture;
    char*   options;
};

struct tRoadGeoObjParam {                 /* 702 */
    double  sStart, sEnd, t;
    double  spacing;
    double  value5;
    double  scaleX, scaleY, scaleZ;
    double  zOffset;
    double  roll, pitch, heading;         /* deg, heading relative to the road */
    double  value13;
    double  SensorBBox[6];                /* min x y z, max x y z */
    int32_t sRefStart, sRefEnd;
    int32_t laneRef;
    int32_t followTerrain;
    char*   file;
    char*   options;
};

struct tRoadSurfaceParam {                /* 703 */
    double  sStart, sEnd, t;
    int32_t sRefStart, sRefEnd, tRef;
    double  heading;                      /* deg */
    double  width1, width2;
    char*   text;                         /* not read */
    double  reserved;                     /* not read */
    char*   texture;
    int32_t relative;
    int32_t kind;                         /* 4 is refused */
    double  spare[4];                     /* not read */
};

/* parentId: a reference line, link, segment, lane (section), path or mount (signs and lights:
 * their mount). The new id, an existing mount's id (merged mount) or -1. */
int  RoadAddSensorObject(tRoad* road, int parentId, int type, const void* param, int wantedId);
/* 0; -6 busy, -7 bad id, -19 refused record. */
int  RoadSetSensorObject(tRoad* road, int id, const void* param);
int  RoadGetSensorObject(tRoad* road, int id, void* param);
void RoadDeleteSensorObject(tRoad* road, int id);   /* a mount takes its signs and lights */

struct tRoadTrfSignDesc {
    double x, y;
    double height;                        /* above the mount's position */
    double heading;                       /* face, deg 0..360 */
    double refDir;                        /* reference-line direction at the mount, deg */
    int32_t valid;
    char*  type;                          /* new copies */
    char*  style;
    float  width, height2;
    char*  suppl1Type;
    char*  suppl1Style;
    float  suppl1Width, suppl1Height;
    char*  suppl2Type;
    char*  suppl2Style;
    float  suppl2Width, suppl2Height;
};
struct tRoadTrfLightDesc {
    double x, y;
    double height;
    double heading;
    double refDir;
    int32_t type;
    int32_t valid;
};
struct tRoadMountDesc {
    double x, y, z;
    double thickness, armLength, poleHeight;
    double heading;                       /* resulting, deg */
    double refDir;                        /* deg */
    int32_t kind;
    int32_t valid;
};
/* One placed guide post, tree or geometry instance. */
struct tRoadSensObjInstance {
    double x, y, z;
    double roll, pitch, heading;          /* deg */
    double scaleX, scaleY, scaleZ;
    int32_t objId;
    char*  text;                          /* not owned: the object's text */
    char*  file;
};

/* Number of mounts of a link or reference line, new array of their ids in list order. */
int  RoadGetMountIds(tRoad* road, int id, int** ids);
int  RoadGetMountSignIds(tRoad* road, int mountId, int** ids);
int  RoadGetMountLightIds(tRoad* road, int mountId, int** ids);
int  RoadGetTrfSignDesc(tRoad* road, int id, tRoadTrfSignDesc* out);
int  RoadGetTrfLightDesc(tRoad* road, int id, tRoadTrfLightDesc* out);
int  RoadGetTrfLightCtrlId(tRoad* road, int id);   /* -1 none */
int  RoadGetMountDesc(tRoad* road, int id, tRoadMountDesc* out);
/* Placed instances of guide posts, tree strips and geometry objects; *list must be NULL on
 * entry and receives a new array. flag: terrain heights allowed. */
int  RoadGetSensObjInstances(tRoad* road, int id, int flag, tRoadSensObjInstance** list);
/* Id of the mount a mount with this record would be merged into, or -1. */
int  RoadMountExists(tRoad* road, int id, const tRoadMountParam* param);
/* Number of a sign type name in the road's table, -19 when it was never used. */
int  RoadGetTrfSignTypeId(tRoad* road, const char* name);

/* ---------------- Traffic-light controls (type 670) ---------------- */

struct tRoadTrfLightCtrlParam {
    char*   name;                         /* NULL or "": default name on add, kept on set */
    int32_t initState;
    double  phaseTimes[5];                /* s */
    char*   startCond;
};
struct tRoadTrfLightCtrlInfo {
    char*   name;                         /* new copies */
    char*   startCond;
    int32_t id;
    int32_t lightType;                    /* always 16: a whole control */
    int32_t initState;
    double  phaseTimes[5];
};
/* A caller's growing vector: elements and count (the caller frees texts and array). */
struct tRoadTrfLightCtrlInfoVec {
    tRoadTrfLightCtrlInfo* elems;
    int32_t count;
};
struct tRoadTrfLightCtrlLight {
    double  x, y, z;
    double  dx, dy, dz;                   /* facing direction, unit */
    int32_t type;
    int32_t objId;
};
struct tRoadTrfLightCtrlLightList {
    tRoadTrfLightCtrlLight* elems;
    int32_t count;
};
struct tRoadTrfLightCtrlMarkerList {
    int32_t* ids;
    int32_t count;
};

int  RoadAddTrfLightCtrl(tRoad* road, int type, const tRoadTrfLightCtrlParam* param,
                         int wantedId);
int  RoadAddControl(tRoad* road, int type, const tRoadTrfLightCtrlParam* param);
int  RoadGetTrfLightCtrl(tRoad* road, int id, tRoadTrfLightCtrlParam* out);
int  RoadSetTrfLightCtrl(tRoad* road, int id, const tRoadTrfLightCtrlParam* param);
void RoadDeleteTrfLightCtrl(tRoad* road, int id);   /* detaches lights, deletes stop markers */
int  RoadAddTrfLightToCtrl(tRoad* road, int ctrlId, int lightId);
int  RoadDelTrfLightFromCtrl(tRoad* road, int ctrlId, int lightId);
int  RoadAddStopMarkerToCtrl(tRoad* road, int ctrlId, int markerId);
int  RoadDelStopMarkerFromCtrl(tRoad* road, int ctrlId, int markerId);
/* Appends one element per control; the vector's new count, or -4 when it cannot grow (the
 * vector keeps what it had). */
int  RoadGetTrfLightCtrlList(tRoad* road, tRoadTrfLightCtrlInfoVec* vec);
/* New array of all control ids and their number; -1 none, -110 no road, -4 no memory. */
int  RoadGetTrfLightCtrlIds(tRoad* road, int** ids);
int  RoadGetTrfLightCtrlLights(tRoad* road, int ctrlId, tRoadTrfLightCtrlLightList* out);
int  RoadGetTrfLightCtrlStopMarkers(tRoad* road, int ctrlId, tRoadTrfLightCtrlMarkerList* out);

/* ---------------- Line sensor (road side) ----------------
 * The markings and barriers around a moving sensor as polylines of road points, clipped to a
 * field-of-view polygon. One state per road, made at test-run start (it switches the road into
 * keeping track lists and connected trajectory lists current), evaluated by the main thread once
 * a cycle (no allocation), freed at test-run end. The search for lines is redone only after a
 * horizontal move of more than 1 m; in between the lines are only clipped anew. */

enum { ROAD_LS_RING = 404, ROAD_LS_DET_POINTS = 200, ROAD_LS25_LINES = 25, ROAD_LS25_POLY = 10 };

struct tRoadLineSensor;

struct tRoadLineSensorIn {
    const double (*poly)[2];          /* polygon x, y; clockwise in x-y for clipping */
    int32_t nPoly;                    /* 1 (no clipping) or 3..nPolyMax */
    double  x, y, z;                  /* sensor position */
};
/* One delivered line. */
struct tRoadLineSensorDet {
    double  pt[ROAD_LS_DET_POINTS][3];
    int32_t nPt;
    int32_t lineId;                   /* connected list id, or the object id of a lone track */
    float   width, height;            /* m */
    int32_t type;                     /* marking line type; 12 a barrier */
    int32_t colorCode;
    int32_t reserved;
};
struct tRoadLineSensorOut {
    tRoadLineSensorDet* det;          /* the caller's array, room for nLineMax */
    int32_t nDet;
};

/* NULL without road, with nLineMax < 1 or nPolyMax < 1. unused: not read. kinds: 1 markings,
 * 2 barriers, 0 both. */
tRoadLineSensor* RoadNewLineSensor(tRoad* road, int unused, double ptDist, double range,
                                   int kinds, int nLineMax, int nPolyMax);
/* 0; -1 without state or records, or with an invalid polygon size. */
int  RoadLineSensorEval(tRoadLineSensor* ls, const tRoadLineSensorIn* in, tRoadLineSensorOut* out);
void RoadDeleteLineSensor(tRoadLineSensor* ls);

/* Older forms: 25 lines, 10 polygon points inline. */
struct tRoadLineSensorIn25 {
    double  poly[ROAD_LS25_POLY][2];
    int32_t nPoly;
    double  x, y, z;
};
struct tRoadLineSensorOut25 {
    tRoadLineSensorDet det[ROAD_LS25_LINES];
    int32_t nDet;
};
tRoadLineSensor* RoadNewLineSensor25(tRoad* road, int unused, double ptDist, double range,
                                     int kinds);
/* As RoadLineSensorEval; -1 also for a state made with more than 25 lines. */
int  RoadLineSensorEval25(tRoadLineSensor* ls, const tRoadLineSensorIn25* in,
                          tRoadLineSensorOut25* out);

/* The lines as polynomials y'(x') in the sensor frame p' = M^T (p - origin). */
struct tRoadLineSensorPolyIn {
    double  poly[ROAD_LS25_POLY][2];
    int32_t nPoly;
    double  slopeMax;                 /* points beyond the first steeper step are left out */
    double  x, y, z;
    double  origin[3];
    double  M[9];                     /* row by row */
};
struct tRoadLineSensorPolyDet {
    double  c[5];                     /* quartic c0..c4 */
    double  piece1[4], piece2[4];     /* cubics in absolute x' */
    double  xStart, xSplit, xEnd;
    int32_t nPiece;
    int32_t lineId;
    float   width, height;
    int32_t type, colorCode;
    int32_t reserved;
};
struct tRoadLineSensorPolyOut {
    tRoadLineSensorPolyDet det[ROAD_LS25_LINES];
    int32_t nDet;
};
int  RoadLineSensorEvalPoly(tRoadLineSensor* ls, const tRoadLineSensorPolyIn* in,
                            tRoadLineSensorPolyOut* out);

/* ---------------- Sensor object lists and traffic sign lists ---------------- */

enum { ROAD_SENS_AREA_MAX_POINTS = 10, ROAD_TRF_SIGN_HITS = 40 };

/* Flags of RoadSensObjListNew: what becomes boxes. */
enum {
    ROAD_SOL_POLES = 0x1, ROAD_SOL_SIGNS = 0x2, ROAD_SOL_LIGHTS = 0x4, ROAD_SOL_BARRIERS = 0x8,
    ROAD_SOL_TREES = 0x20, ROAD_SOL_GEOMETRY = 0x40, ROAD_SOL_GUIDEPOSTS = 0x80,
    ROAD_SOL_POSTS = 0x400, ROAD_SOL_BANDS = 0x800,
};

/* One box as queries hand it out. */
struct tRoadSensBox {
    double  length, width, height;   /* along the local x, y, z axes */
    double  yAxis[3];                /* unit */
    double  xAxis[3];                /* unit; z = x cross y */
    double  x, y, z;                 /* centre */
    int32_t objId;
    int32_t cls;
};
struct tRoadSensObjList;
struct tRoadTrfSignList;

struct tRoadSensArea {
    int32_t nPoints;                 /* 1..10 */
    double  Points[ROAD_SENS_AREA_MAX_POINTS][2];
    int32_t nMax;                    /* largest number of results wanted */
    double  SensPos[3];              /* traffic sign queries: the sensor position */
};
struct tRoadSensObjResult {
    const tRoadSensBox** Boxes;      /* caller array of nMax pointers */
    int32_t n;
};

struct tRoadTrfSignInfo {
    int32_t ObjId;
    int32_t Dir;                     /* relative to the route: 1, -1, 0 */
    double  RouteDist;
    double  Pos[3];
    double  FaceDir[3];
    double  Height;                  /* above the mount's position */
    double  SensDist2;
    double  SensDiff[3];
    int32_t Attr;
    char    Type[32];
    char    Value[256];
    int32_t TypeNo;
    float   Width, Height2;
    char    Flag;
    struct {
        char    Type[32];
        char    Value[256];
        int32_t TypeNo;
        float   Width, Height;
    } Suppl[2];
};
struct tRoadTrfSignResult {
    tRoadTrfSignInfo Info[ROAD_TRF_SIGN_HITS];
    int32_t n;
};

struct tRoadTrfLightEntry {
    char*   CtrlName;                /* new copies, freed with RoadTrfLightEntriesFree */
    char*   CtrlText;
    int32_t CtrlId;
    int32_t ObjId;                   /* the light, -1 for an entry of a whole control */
    int32_t LightType;               /* 16: a whole control */
    int32_t Dir;
    double  Pos;                     /* route position, or the light's s on its link */
    double  xyz[3];
    int32_t InitState;
    double  PhaseTimes[5];
};

tRoadSensObjList* RoadSensObjListNew(tRoad* road, int flags);
void RoadSensObjListDelete(tRoadSensObjList* list);
int  RoadSensObjListCount(const tRoadSensObjList* list);
int  RoadSensObjListInArea(const tRoadSensObjList* list, const tRoadSensArea* area,
                           tRoadSensObjResult* result);
tRoadTrfSignList* RoadTrfSignListNew(tRoad* road, int routeIndex, int nTypes, const int* types);
void RoadTrfSignListDelete(tRoadTrfSignList* list);
int  RoadTrfSignListInArea(const tRoadTrfSignList* list, const tRoadSensArea* area,
                           tRoadTrfSignResult* result);
int  RoadGetTrfSign(tRoad* road, int id, tRoadTrfSignInfo* info);
int  RoadGetTrfSignList(tRoad* road, int routeIndex, tRoadTrfSignInfo** out);
int  RoadGetTrfLightList(tRoad* road, int routeIndex, tRoadTrfLightEntry** out);
int  RoadGetLinkTrfLights(tRoad* road, int linkIndex, tRoadTrfLightEntry** out);
/* Frees n entries of a light list and the array. */
void RoadTrfLightEntriesFree(tRoadTrfLightEntry* entries, int n);

#endif
