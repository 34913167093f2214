/*
 * Road: the public interface of the road library. One road network lives in one handle
 * (`tRoad`), made by `RoadNew`, freed by `RoadDelete`; every road function takes it first.
 *
 * Results: 0, a count or an id on success; a negative code of the table below on failure. A
 * failing operation also stores a message "<operation> - <problem>" with the same code in the
 * handle's message list; the caller fetches the messages (`RoadGetErrors`, ...) and logs them.
 * The library never writes to the program's log except through the hooks below.
 *
 * Ownership: texts and arrays handed out are new heap copies (free()) unless stated; in edit mode
 * text getters hand out the handle's own strings.
 *
 * Threads: the library takes no locks. A handle is used by one thread at a time: the test-run
 * start thread creates and fills it, the main thread evaluates it in the cycle, the test-run end
 * thread deletes it, never at the same time, so the main thread reads nothing of a handle while a
 * start or end thread writes it. The hook table, `RoadDataDirs` and `RoadSuppressWrite` are
 * process-wide: they are set before the first handle is made and not changed while a road is in
 * use (the start and end threads only read them).
 */
#ifndef KS_ROAD_ROAD_H
#define KS_ROAD_ROAD_H

#include <cstdarg>
#include <cstdint>

struct tRoad;
struct tRoadLink;
struct tRoadObj;
struct tInfo;

/* ---------------- Error codes ---------------- */

enum {
    ROAD_FINISH_NOTHING_TO_DO = 2,
    ROAD_ERR = -1,               /* general failure, object does not exist */
    ROAD_WARN = -2,              /* code of warning messages */
    ROAD_ERR_MEM = -4,
    ROAD_ERR_NO_ROAD = -5,       /* no handle (plain accessors), invalid handle for some adds */
    ROAD_ERR_NOT_FINISHED = -6,
    ROAD_ERR_OBJ = -7,           /* invalid object id or type, creating the object failed */
    ROAD_ERR_MSG_FULL = -8,
    ROAD_ERR_EMPTY = -9,
    ROAD_ERR_NEGATIVE = -10,
    ROAD_ERR_CRG = -11,
    ROAD_ERR_LINK = -12,
    ROAD_ERR_JUNCTION = -13,
    ROAD_ERR_PARENT = -14,
    ROAD_ERR_LANESECTION = -15,
    ROAD_ERR_PROFILE = -16,
    ROAD_ERR_PARAM = -17,
    ROAD_ERR_MARKER = -18,
    ROAD_ERR_TYPE = -19,
    ROAD_ERR_ROUTE = -21,
    ROAD_ERR_PATH_S = -22,
    ROAD_ERR_INDEX = -23,
    ROAD_ERR_LANE = -25,
    ROAD_ERR_NOT_FOUND = -30,
    ROAD_ERR_OPEN = -32,
    ROAD_ERR_INFO = -35,
    ROAD_ERR_DIGITIZED = -36,
    ROAD_ERR_POINTS = -37,
    ROAD_ERR_SEGDEF = -39,
    ROAD_ERR_FILE = -40,
    ROAD_ERR_SPLINE = -50,
    ROAD_ERR_NO_GCS = -60,
    ROAD_ERR_ADD_SEGMENT = -71,
    ROAD_ERR_CONNECT_GEO = -90,
    ROAD_ERR_CONNECT_Z = -92,
    ROAD_ERR_ENUM = -99,
    ROAD_ERR_CONNECT = -100,
    ROAD_ERR_HANDLE = -110,      /* invalid road handle (NULL) */
    ROAD_ERR_EVAL_HANDLE = -111,
    ROAD_ERR_NO_ROUTE = -112,
    ROAD_ERR_OFF_ROAD = -120,
    ROAD_ERR_EVAL_LINK = -121,
    ROAD_ERR_EVAL_REFLINE = -122,
    ROAD_ERR_NAN = -125,
    ROAD_ERR_OLD_ROUTE_MODEL = -151,
};

/* ---------------- Object types ---------------- */

enum tRoadObjType {
    OT_Junction = 20, OT_JunctionArm = 21, OT_Link = 40, OT_RefLine = 50, OT_Segment = 60,
    OT_ElevProfile = 80, OT_SlopeProfile = 81, OT_CamberProfile = 82, OT_Node1D = 90,
    OT_Node2D = 91, OT_UserPathNode = 93, OT_ARP = 95, OT_LaneSection = 100, OT_Lane = 101,
    OT_LatOffset = 102, OT_BumpBeam = 200, OT_BumpCone = 201, OT_BumpFriction = 202,
    OT_BumpMesh = 203, OT_BumpLatProfile = 204, OT_BumpWave = 205, OT_MarkerDrvSpeed = 400,
    OT_MarkerDrvStop = 401, OT_MarkerDrvPylon = 402, OT_MarkerDrivManCmd = 420,
    OT_MarkerDrivManJump = 421, OT_MarkerDrivManTrigger = 422, OT_MarkerEnvWind = 440,
    OT_MarkerUser = 460, OT_Mount = 600, OT_TrfSign = 601, OT_TrfLight = 602,
    OT_TrfBarrier = 603, OT_RoadMarking = 604, OT_RoadPainting = 605, OT_GuidePost = 606,
    OT_Bridge = 607, OT_Tunnel = 608, OT_ConTrajList = 650, OT_Control = 670,
    OT_TreeStrip = 700, OT_SignPlate = 701, OT_Geometry = 702, OT_RoadSurface = 703,
    OT_Route = 1000, OT_DrvPath = 1001, OT_LanePath = 1002, OT_UserPath = 1003,
    OT_ConPath = 1004, OT_Area = 1100, OT_Polygon = 1200, OT_BgImage = 1300,
};

int RoadGetObjectType(const tRoad* road, int id);             /* -1 when there is none */
int RoadGetObjectParent(const tRoad* road, int id, int* type);/* parent id or -1 */
int RoadGetObjectParentType(const tRoad* road, int id);

/* Generic object API: any type through its number. Add, get, set and delete answer what the
 * type's function answers, -1 for a type without one. Called while a road is built or edited
 * (test-run start thread), never while the main thread evaluates the road. */
int  RoadAddObject(tRoad* road, int parentId, int side, int type, const void* param, int index);
int  RoadAddObjectWithId(tRoad* road, int parentId, int side, int type, const void* param,
                         int index, int extra, int wantedId);   /* wantedId -1: automatic */
int  RoadGetObject(tRoad* road, int id, int type, void* param);
int  RoadSetObject(tRoad* road, int id, int type, const void* param);
void RoadDeleteObject(tRoad* road, int id);
int  RoadGetObjectDependsOn(tRoad* road, int id);             /* -1 none */
int  RoadSetObjectDependsOn(tRoad* road, int id, int targetId, int keepPosition);
int  RoadSetObjectTag(tRoad* road, int id, const char* tag);  /* copies the tag */
const char* RoadGetObjectTag(const tRoad* road, int id);      /* NULL when none */
int  RoadSetObjectUserType(tRoad* road, int id, int userType);/* userType >= 1 */
int  RoadGetObjectUserType(const tRoad* road, int id);        /* -2000 never set, -1 no object */
/* which: 0 or 1 for a barrier's rail and post material. A type without material: set 0, get -1. */
struct tRoadMaterialParam;
int  RoadSetObjectMaterial(tRoad* road, int id, int which, const tRoadMaterialParam* material);
int  RoadGetObjectMaterial(tRoad* road, int id, int which, tRoadMaterialParam* out);

/* One 1D node as a client exchanges it. For interpolation 4 the values are the node's cubic
 * piece, otherwise val[0] is the value and val[1] the slope (-999: not set). */
struct tRoadNode1DElem {
    int32_t Id;          /* node object id; -1 new */
    int32_t RefObj;      /* reference object; -1 the parent's own extent */
    double  sOffset;
    double  Val[4];
    int32_t sRefKind;
    int32_t Interp;
};
struct tRoadNode1DElemList {
    int32_t Count;
    tRoadNode1DElem* Elems;   /* malloc'ed; a get appends and grows it, the caller frees it */
};
/* Profiles (80..82), lane widths (101) and lateral offsets (102); other types -1. */
int  RoadGetObjectNode1DList(tRoad* road, int id, tRoadNode1DElemList* list);
int  RoadSetObjectNode1DList(tRoad* road, int id, const tRoadNode1DElemList* list);

/* ---------------- Nodes ---------------- */

/* A 1D node of a profile, a lane width, a lateral offset or a connection path's width. s is
 * measured by sRefKind (0 from the start, 1 from the end of the parent or reference object);
 * c and d are the quadratic and cubic coefficients of an interpolation-4 node (-999 otherwise);
 * -999 marks an unset value or slope. */
struct tRoadNode1DParam {
    double  s;
    double  Value;
    double  Slope;
    double  c;
    double  d;
    int32_t sRefKind;
    int32_t Interp;      /* 0 spline, 1 linear, 2 constant, 3 constant to the next, 4 cubic */
};
/* The same record as the lane, offset and profile operations take it. */
using tRoadNodeParam = tRoadNode1DParam;

/* A point of a point-list segment. */
struct tRoadNode2DParam {
    double Position;     /* own s of the point; negative: none */
    double x, y;         /* m */
};

/* Nodes by their parent's type: 1D nodes under profiles (80..82), lanes (101), lateral offsets
 * (102) and connection paths (1004); 2D nodes under point-list segments. Add: the node's id or
 * -1; refObj -1: measured along the parent. Grades in percent apply to a slope profile's values
 * and an elevation profile's slopes. */
int  RoadAddNode1D(tRoad* road, int parentId, const tRoadNode1DParam* param, int refObj,
                   int wantedId);
int  RoadGetNode1D(tRoad* road, int id, tRoadNode1DParam* param);
int  RoadSetNode1D(tRoad* road, int id, const tRoadNode1DParam* param);
int  RoadDeleteNode1D(tRoad* road, int id);
int  RoadAddNode2D(tRoad* road, int parentId, const tRoadNode2DParam* param, int index,
                   int wantedId);
int  RoadGetNode2D(tRoad* road, int id, tRoadNode2DParam* param);
int  RoadSetNode2D(tRoad* road, int id, const tRoadNode2DParam* param);
int  RoadDeleteNode2D(tRoad* road, int id);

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

/* ---------------- Library globals ---------------- */

extern const char* RoadLibVersion;     /* "9.1.1" */
extern char        RoadLibVersionMajor;/* 9; 6 selects the older route model for new handles */
extern char**      RoadDataDirs;       /* NULL-terminated, owned, never an empty entry; or NULL */
extern int         RoadSuppressWrite;  /* non-zero: the road writer writes nothing */

/* ---------------- Hooks (process-wide; replace before creating handles) ---------------- */

extern void (*RoadLogErr)(int errClass, const char* format, ...);
extern void (*RoadLogWarn)(int errClass, const char* format, ...);
extern void (*RoadLogInfo)(const char* format, ...);
extern int  (*RoadGetMarkerDspList)(int markerType, double value);
extern int  (*RoadGetBgImageDspList)(const char* file, double dParam, int iParam, void* dspData,
                                     int* width, int* height);
extern int  (*RoadGetTrfLightDspList)(int lightType, float* width, float* height);
extern int  (*RoadGetTrfSignDspList)(const char* signType, const char* style, double reqWidth,
                                     double reqHeight, float* width, float* height);
extern int  (*RoadGetObjectBB)(const char* geoFile, double min[3], double max[3], int* value);
extern int  (*RoadProgress)(const char* message, double percent, double value);
extern int  (*roadSetArea)(tRoad* road, int id, const void* param);
extern int  (*roadGetArea)(tRoad* road, int id, void* param);
extern int  (*roadGetTerrainZ)(tRoad* road, double x, double y, double* z, double normal[3]);
extern void (*roadDrawGetJArmSymWL)(tRoad* road, int flag, double* width, double* length);
extern void (*roadDrawAddObject)(tRoad* road, tRoadObj* entry);
extern void (*roadDrawDelObject)(tRoad* road, tRoadObj* entry);
extern void (*roadDelNotify1)(tRoad* road);
extern void (*roadDelNotify2)(tRoad* road);
extern void (*roadDelNotify3)(tRoad* road);

/* Puts every hook back to its default (tests and hosts that unbind their log). */
void RoadHooksReset(void);

/* ---------------- Handle ---------------- */

tRoad* RoadNew(void);             /* NULL when memory runs out */
void   RoadDelete(tRoad* road);   /* NULL is ignored */

void  RoadSetVerbose(tRoad* road, int on);
int   RoadIsFinished(const tRoad* road);                 /* -5 without handle */
void  RoadSetEditMode(tRoad* road, int on);              /* 1: edit mode, 0: off, else nothing */
int   RoadGetSettings(const tRoad* road, int id);        /* id -1: settings; else -1; -110 */
void  RoadSetSettings(tRoad* road, int id, const int* value);
void  RoadAddSettings(tRoad* road, int id, const int* value);
void  RoadSetGenBridges(tRoad* road, int on);
int   RoadGetGenBridges(const tRoad* road);              /* -5 without handle */
void  RoadSetCountry(tRoad* road, const char* code);     /* NULL or "" keeps the old one */
void  RoadSetCountryFB(tRoad* road, const char* code);
char* RoadGetCountry(tRoad* road);                       /* copy; own string in edit mode */
char* RoadGetCountryFB(tRoad* road);
void  RoadSetMsgPrefix(tRoad* road, const char* prefix);
int   RoadSetFileCreator(tRoad* road, const char* text); /* -1 for NULL or "" */
int   RoadSetDescription(tRoad* road, const char* const* lines);
int   RoadGetDescription(tRoad* road, char*** out);      /* NULL-terminated copy */
double RoadGetTotalLength(const tRoad* road);
int   RoadSetMovieTexture(tRoad* road, int index, const char* file);  /* 0 road, 1 terrain */
int   RoadGetMovieTexture(tRoad* road, int index, char** out);
int   RoadGetFileState(const tRoad* road);   /* 1 modified, 0 current version, 2 newer version */
void  RoadSetModified(tRoad* road, int on);

/* ---------------- User marker types ---------------- */

struct tRoadUserMarkerType;
/* Registers a marker kind with a values format of the letters d, f, i, s/S, x (each with an
 * optional count); its index, the index of the same name with the same format, or -18. */
int RoadAddUserMarkerType(tRoad* road, const char* name, const char* format);
const tRoadUserMarkerType* RoadGetUserMarkerType(const tRoad* road, int index);
const tRoadUserMarkerType* RoadFindUserMarkerType(const tRoad* road, const char* name);
int RoadFindUserMarkerTypeIdx(const tRoad* road, const char* name);   /* -18 when none */
const char* RoadGetUserMarkerTypeName(const tRoad* road, int index);

/* ---------------- Road settings ---------------- */

void   RoadSetDrivingSide(tRoad* road, int side);     /* -1 right-hand, 1 left-hand traffic */
int    RoadGetDrivingSide(const tRoad* road);          /* -99 without handle */
int    RoadSetRSTUnit(tRoad* road, const char* unit);  /* "ms", "kmh" or "mph" */
char*  RoadGetRSTUnit(tRoad* road);
int    RoadSetRSTSpeed(tRoad* road, int type, double speed);   /* in the table's unit */
double RoadGetRSTSpeed(const tRoad* road, int type);           /* m/s; -1 none */
int    RoadGetObjectSpeedType(tRoad* road, int id);
int    RoadSetObjectSpeedType(tRoad* road, int id, int type);

/* Visualisation settings as the caller reads and sets them. */
struct tRoadMovieParam {
    double Val[7];          /* values 0, 1, 2, 4, 5, 6, 7 of the settings */
    char*  BgGeoFName;
    char*  BgGeoOptions;
    char*  TerrainFName;
};
int RoadGetMovie(tRoad* road, tRoadMovieParam* out);
int RoadSetMovie(tRoad* road, const tRoadMovieParam* in);
int RoadSetTerrainFName(tRoad* road, const char* file);

/* ---------------- Builder finish and bounding box ---------------- */

/* 0 finished; 2 already finished or running; -9 empty road; -110 no handle; the update's code;
 * 1 when the progress hook cancelled the box step. */
int    RoadBuilderFinish(tRoad* road);
int    RoadBuilderUpdateAll(tRoad* road);
/* The header box with a terrain attached, else the computed one; (-100, -100, -1) ..
 * (100, 100, 1) without handle or without links and junctions. */
void   RoadGetBBox(const tRoad* road, double min[3], double max[3]);
int    RoadGetLookupBoxCount(const tRoad* road);
/* A height for a point of the plane: a link end or junction centre at the point, the terrain,
 * else the elevation of the link whose box holds the point or lies nearest; 0 for no road. */
double RoadGetZAtXY(tRoad* road, const double xy[2]);
/* Thins the node list of one profile, lane or lateral offset (id >= 0), or the lists of one
 * kind (80, 81, 82, 101, 102) on every link (id < 0), and marks the owners for update; 0, -1
 * or -7 (id beyond the table). */
int    RoadThinNodeLists(tRoad* road, int id, int kind, double tolerance, int option);

/* ---------------- Object queries ----------------
 * Read-only. List queries return the count and a new malloc'ed array in *out that the caller
 * frees (NULL when the count is 0). Called while a road is built or edited, or on a finished
 * road from one thread at a time. */

int  RoadGetLinkId(tRoad* road, int objId);               /* link table slot; -7 */
int  RoadGetLinkObjId(const tRoad* road, int linkId);     /* -1 slot not in use */
int  roadGetLinkRefLineObjId(const tRoad* road, int linkId);
int  RoadGetJunctionId(tRoad* road, int objId);           /* junction number; -7 */
int  roadGetJuncObjId(const tRoad* road, int junctionNo); /* -1 not in use */
int  RoadGetLinkRefLineObjId(tRoad* road, int linkObjId);
/* The first lane section when |s| < 1e-9 or the link has just one; else -1. */
int  RoadGetLinkLaneSectionObjId(tRoad* road, int linkObjId, double s);
int  RoadGetLinkElevObjId(tRoad* road, int linkObjId);
int  RoadGetLinkSlopeObjId(tRoad* road, int linkObjId);
int  RoadGetLinkCamberObjId(tRoad* road, int linkObjId);
int  RoadGetZProfileObjId(tRoad* road, int linkObjId, int type);   /* type 80..82 */
int  RoadGetRootObjId(tRoad* road, int id);               /* -1 without parent */
/* Previous (direction < 0) or next (>= 1) segment or lane section in its chain; -1 none. */
int  RoadGetNeighbourObjId(tRoad* road, int typeFilter, int direction, int id);
int  RoadGetObjectNo(tRoad* road, int id);                /* number within its kind; -1 */

int  RoadGetLinkObjIds(tRoad* road, int** out);
int  RoadGetJunctionObjIds(tRoad* road, int** out);
int  RoadGetJunctionArmObjIds(tRoad* road, int junctionObjId, int** out);
int  RoadGetRefLineObjIds(tRoad* road, int id, int** out);
int  RoadGetLaneSectionObjIds(tRoad* road, int linkObjId, int** out);
int  RoadGetSegmentObjIds(tRoad* road, int id, int** out);
int  RoadGetLaneObjIds(tRoad* road, int laneSectionObjId, int side, int** out);
int  RoadGetLinkRouteObjIds(tRoad* road, int linkObjId, int** out);   /* -21 no routes */
/* id -1: the road's top-level objects. -110 no road, -23 out NULL, -7 bad id. */
int  RoadGetChildObjIds(tRoad* road, int id, int** out);
int  RoadGetNodeObjIds(tRoad* road, int id, int** out);

/* s range of an object: kind 0 its own, 1 within its link's junction-free part, 2 a path's on
 * its reference line; 0 or -1 (or the check's code). */
int  RoadGetObjectRange(tRoad* road, int id, int kind, double* start, double* end);
/* x', y' of the reference line at s of a link, reference line or path; 0 or -1. */
int  RoadGetObjectDirVec(tRoad* road, int id, double s, double out[2]);
/* x, y at the relative place (0..1) along the object; 0 or -1. */
int  RoadGetObjectPos(tRoad* road, int id, double place, double out[2]);
/* x, y on the centre line of a link, segment or point-list point; 0 or -1. */
int  RoadGetObjectCenterPos(tRoad* road, int id, double place, double out[2]);

struct tRoadObjInfo {
    int32_t Type;
    int32_t ParentId;    /* -1 none */
    double  Pos[3];      /* m */
    double  Dir[3];
    double  Values[6];   /* junctions and links: their box, min x y z, max x y z */
    double  s, t;        /* m */
    double  Length;      /* m */
};
int  RoadGetObjectInfo(tRoad* road, int id, tRoadObjInfo* info);

/* Summary of a link (type 40) or of a junction (type 20) with its arms in angle order. */
struct tRoadJuncArmInfo {
    int32_t ObjId;
    int32_t LinkId;      /* link table slot, -1 none */
    int32_t LinkEnd;     /* the link end at the arm: 0 start, 1 end, -1 none */
    double  Angle;       /* deg */
    double  Dist;        /* m */
};
enum { ROAD_JUNC_INFO_MAX_ARMS = 8 };
struct tRoadLinkInfo {
    int32_t LinkId, ObjId;
    int32_t Junc[2];     /* junction number at node 0 and node 1 */
    int32_t Arm[2];
    int32_t SpeedType;
    double  Length;      /* of its reference line, m */
};
struct tRoadJuncInfo {
    int32_t JuncNo, ObjId;
    int32_t nArms;
    int32_t MainArm[2];  /* object ids, -1 none */
    double  Pos[3];
    tRoadJuncArmInfo Arms[ROAD_JUNC_INFO_MAX_ARMS];
};
struct tRoadLinkJuncInfo {
    union {
        tRoadLinkInfo Link;
        tRoadJuncInfo Junc;
    };
};
int  RoadGetLinkJuncInfo(tRoad* road, int id, int type, tRoadLinkJuncInfo* info);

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

/* ---------------- Geographic coordinate system and height maps ---------------- */

/* Ties one local point (x0, y0, z0) to one geographic point (lat0, lon0 in radians, alt0 in m).
 * Projection 0: flat earth around the reference point; 1: Gauss-Krueger, 3 degree zones. */
struct tRoadGCS {
    double lat0, lon0;           /* rad; lon0 in (-pi, pi] */
    double alt0;                 /* m */
    double x0, y0, z0;           /* m */
    double geoMin[3], geoMax[3]; /* lat, lon (rad), altitude (m); height maps only */
    double localMin[3], localMax[3]; /* m; height maps only */
    double cosLat0;              /* flat earth */
    double N0;                   /* m, prime-vertical radius at lat0 (flat earth) */
    double M0;                   /* m, meridian radius at lat0 (flat earth) */
    double c;                    /* m, polar radius of curvature (Gauss-Krueger) */
    double ep2;                  /* second eccentricity squared */
    double n;
    double alphaF;               /* m, divisor of the footpoint latitude */
    double northRef, eastRef;    /* m, Gauss-Krueger coordinates of the reference point */
    double alpha, beta, gamma, delta, epsilon, zeta; /* meridian-arc series */
    int    zone;                 /* central meridian zone * 3 degrees */
    int    projection;           /* 0 flat earth, 1 Gauss-Krueger */
};

/* Geographic triples: latitude, longitude (degrees), altitude (m); local triples x, y, z (m). */
int  RoadSetGCS(tRoad* road, int projection, const double localRef[3], const double geoRef[3]);
int  RoadGetGCS(tRoad* road, int* projection, double localRef[3], double geoRef[3]);
int  RoadSetGCSMode(tRoad* road, int kind);
int  RoadGetGCSMode(const tRoad* road);
void RoadDeleteGCS(tRoad* road);
int  RoadGCSToFr0(tRoad* road, const double geo[3], double local[3]);
int  RoadFr0ToGCS(tRoad* road, const double local[3], double geo[3]);

tRoadGCS* RoadGCSNew(const double localRef[3], const double geoRef[3], int projection);
void RoadGCSDelete(tRoadGCS* gcs);
int  RoadGCSGeoToFr0(const tRoadGCS* gcs, const double geo[3], double local[3]);
int  RoadGCSFr0ToGeo(const tRoadGCS* gcs, const double local[3], double geo[3]);

/* A terrain height grid over the local box of its own flat-earth system (gcs->localMin/Max x, y,
 * set by the owner before RoadHMLoad), filled from 5 degree tiles "HM/srtm_lon%d_lat%d.bin". */
struct tRoadHM {
    char*     dir;               /* owned */
    double    dx, dy;            /* m, grid spacing */
    double    cell;              /* rad, tile cell size */
    double    zOffset;           /* m, subtracted from every height returned */
    int       nx, ny;            /* columns west to east, rows south to north */
    float*    grid;              /* owned, row j column i at j * nx + i; m */
    int16_t   voidValue;         /* -9999: stored as 0 */
    tRoadGCS* gcs;               /* owned */
};
#define ROAD_HM_NO_Z 2147483648.0   /* RoadHMGetZ outside the loaded grid */

tRoadHM* RoadHMNew(const char* dir, const double geoRef[3], const double localRef[3]);
int    RoadHMLoad(tRoadHM** hm);
double RoadHMGetZ(const tRoadHM* hm, double x, double y);
void   RoadHMDelete(tRoadHM** hm);

/* ---------------- Messages ---------------- */

enum { ROAD_MSG_ERR = 1, ROAD_MSG_WARN = 2, ROAD_MSG_INFO = 4, ROAD_MSG_TRACE = 8,
       ROAD_MSG_OTHER = 16 };
enum { ROAD_MSG_MAX = 200, ROAD_MSG_TEXT_MAX = 1023 };

struct tRoadMsg {
    int   Type;
    int   Code;
    char* Text;   /* owned, at most 1023 characters */
};
struct tRoadErr {
    int   Code;
    char* Text;   /* owned by the list */
};
struct tRoadMsgList {
    tRoadMsg* Msgs;   /* owned by the record */
    int       nMsgs;
};

unsigned RoadSetMsgSuppress(tRoad* road, int mask);  /* 1 errors, 2 warnings, 4 infos */
int  RoadGetErrors(tRoad* road, tRoadErr** out);     /* list kept by the handle */
void RoadFreeErrors(tRoad* road);
int  RoadGetMsgTexts(tRoad* road, int type, char*** out);  /* type 2, 4 or 8 */
void RoadFreeMsgTexts(tRoad* road, int type);
int  RoadGetMsgList(tRoad* road, unsigned typeMask, tRoadMsgList* out);
void RoadFreeMsgList(tRoad* road, tRoadMsgList* list);

/* ---------------- Data files ---------------- */

/* Replaces RoadDataDirs by copies of the non-empty entries; NULL changes nothing. */
void RoadSetDataDirs(const char* const* dirs);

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

/* ---------------- Digitized road files ---------------- */

/* Header of a binary digitized road file (RoadDigFileGetInfo). */
struct tRoadDigFileInfo {
    double  GCS_Fr0[3];      /* georeference point, local frame, m */
    double  GCS_WGS84[3];    /* georeference point, WGS84 */
    double  Width[2];        /* left, right, m */
    double  StartDir;        /* deg */
    double  Smooth[3];       /* first -1: not given */
    int32_t GCSMode;         /* 0 FlatEarth, 1 GaussKrueger, -1 none */
    int32_t nPoints;         /* of the first point block */
    char    Name[32];
    char    Version[8];
    char    Text[256];
};
/* Converts the text form into the binary form. Non-empty strings and non-negative numbers
 * replace the file's values. 0; -1 conversion failed (an existing binary stays as it was);
 * -32 a file cannot be opened. */
int  RoadDigFileToBin(const char* textPath, const char* binPath, float startDir,
                      const float widths[2], const char* version, const char* name,
                      const char* text, const char* lic);
/* 0; -32 not openable; -36 not a binary digitized road file (info left zeroed). */
int  RoadDigFileGetInfo(const char* path, tRoadDigFileInfo* info);

/* ---------------- Background images ---------------- */

/* A picture shown with the road network (type 1300); nothing in the geometry depends on it. */
struct tRoadBgImageParam {
    char*   FName;           /* image file; required (get: a new string, the caller frees it) */
    double  Val[2];          /* placement values for the display client */
    int32_t AnchorMode;      /* 0 centre, 1 (0, h), 2 (w, h), 3 (0, 0), 4 (w, 0), 5 given */
    double  Anchor[2];       /* pixels; computed for modes 0..4 */
    double  Val3;
    double  Scale;           /* > 1e-9 */
    double  DspValue;        /* handed to RoadGetBgImageDspList */
    int32_t DspFlag;
};
int  RoadAddBgImage(tRoad* road, const tRoadBgImageParam* param, int wantedId);   /* id or -1 */
int  RoadGetBgImage(tRoad* road, int id, tRoadBgImageParam* out);          /* 0, -7, -6 */
int  RoadSetBgImage(tRoad* road, int id, const tRoadBgImageParam* param);  /* 0, -7, -6 */
void RoadDeleteBgImage(tRoad* road, int id);
/* Ids in slot order into a new array (the caller frees it): the count; 0 and NULL when no slot
 * is occupied; -1 without road or images. */
int  RoadGetBgImageObjIds(tRoad* road, int** out);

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

/* ---------------- Point evaluation ----------------
 * An evaluation handle caches where its last point lay on one road; each consumer (vehicle,
 * tire, driver, sensor) keeps its own. Every evaluation takes the handle first and a message
 * prefix second: with a prefix a failure is printed through RoadLogErr (class 2) as the
 * prefix, a blank when it is not empty, and the message; with NULL nothing is printed. The
 * road must be finished (-6 otherwise). Threads: all evaluations of one road run in one thread
 * (each rewrites the road's link tolerance); a handle belongs to one caller. */

struct tRoadEvalHandle;

enum : int {
    ROAD_EO_NORMAL = 0x001,      /* unit surface normal */
    ROAD_EO_LONG = 0x002,        /* longitudinal unit vector */
    ROAD_EO_LAT = 0x004,         /* lateral unit vector */
    ROAD_EO_GRADE = 0x008,       /* dz/ds */
    ROAD_EO_SLOPE = 0x010,       /* dz/dt */
    ROAD_EO_CURV = 0x020,        /* curvature of the reference line */
    ROAD_EO_VCURV = 0x040,       /* longitudinal and lateral vertical curvature */
    ROAD_EO_FRICTION = 0x080,    /* friction patches set the friction */
    ROAD_EO_WIDTH = 0x100,       /* road widths */
    ROAD_EO_LANES = 0x200,       /* lane list of the route result */
    ROAD_EO_DRIVING = 0x400,     /* driving-direction results; implies 0x207 */
};

/* Bump mask bits beyond the bump kinds: profiles left out, no junction beyond link ends. */
enum : int {
    ROAD_BM_ALL = 0x0001, ROAD_BM_NO_ELEV = 0x0400, ROAD_BM_NO_SLOPE = 0x0800,
    ROAD_BM_NO_CAMBER = 0x1000, ROAD_BM_NO_JUNC_EXT = 0x2000,
};

struct tRoadGeoEvalOut {
    double  x, y, z;         /* z: road height at x, y */
    double  Normal[3];       /* output flag 0x01, else 0 */
    int32_t Class;           /* 0 off road, 1 lanes (and junctions), 2 left, 3 right margin */
    int32_t OnJunction;
    double  Friction;
};

struct tRoadGeoEvalGlobalOut {
    double  x, y, z;
    double  Normal[3];
    int32_t Class;
    int32_t OnJunction;
    int32_t Id;              /* junction id on a junction, else link id; -1 neither */
};

struct tRoadLinkEvalIn {
    int32_t Obj;             /* link id (RoadLinkEval), reference-line object id (RoadRefLineEval) */
    int32_t Mode;            /* non-zero: at s/t; 0: from x/y */
    double  s, t, x, y, z;
};
struct tRoadLinkEvalOut {
    double  x, y, z;
    double  Normal[3];       /* 0x01 */
    double  Long[3];         /* 0x02 or 0x04 */
    double  Lat[3];          /* 0x04 */
    double  s, t;            /* x/y mode */
    double  Curv;            /* 0x20 */
    double  Width[2];        /* left, right (0x100) */
    int32_t Class;
    double  Grade;           /* 0x08 */
    double  Slope;           /* 0x10 */
};

struct tRoadGeoEvalExtIn {
    double x, y, z;
    double hx, hy;           /* heading vector */
};
struct tRoadGeoEvalExtOut {
    double  x, y, z;
    double  s, t;            /* link s and t, 0 on a junction */
    double  Normal[3];
    double  Long[3];
    double  Lat[3];
    double  Friction;
    int32_t Class;
    int32_t LaneId;          /* -1 none */
    int32_t LinkObjId;
    int32_t JuncObjId;
    double  DistAhead, DistBehind;   /* 0x400 */
    double  tDrv;            /* t in driving direction (0x400) */
    int32_t OnJunction;
    int32_t DirSign;         /* +1 heading along increasing s */
    int32_t JuncAheadObjId;  /* 0x400; -1 on a junction or off links */
};

struct tRoadGeoEvalLanesIn {
    double x, y, z, hx, hy;
};

enum { ROAD_EVAL_MAX_LANES = 30 };

/* The lanes around a point in the heading frame (left and right as seen along the heading). */
struct tRoadGeoEvalLane {
    double  Width;
    double  t;               /* centre, heading frame */
    int32_t Type;
    int32_t Idx;
};
struct tRoadGeoEvalLanesOut {
    int32_t nLeft, nRight;
    int32_t LaneIdx;         /* -1 none */
    int32_t LaneSide;        /* 0 left, 1 right */
    int32_t LinkObjId;
    int32_t LaneSectionId;
    int32_t LaneId;          /* -1 none */
    double  Ahead, Behind;   /* to the lane section's end ahead, its start behind */
    double  Border[2];       /* distance to the road edge on the left, right */
    tRoadGeoEvalLane Left[ROAD_EVAL_MAX_LANES];
    tRoadGeoEvalLane Right[ROAD_EVAL_MAX_LANES];
};

/* The lane layout of the extended route and path results: lane object ids in the entries. */
struct tRoadLaneLayoutEntry {
    double  Width;
    double  t;
    int32_t Type;
    int32_t ObjId;
};
struct tRoadLaneLayout {
    int32_t nLeft, nRight;
    int32_t LaneIdx;
    int32_t LaneSide;
    int32_t LinkObjId;
    int32_t LaneSectionId;
    int32_t LaneId;
    double  Ahead, Behind;
    double  Border[2];
    tRoadLaneLayoutEntry Left[ROAD_EVAL_MAX_LANES];
    tRoadLaneLayoutEntry Right[ROAD_EVAL_MAX_LANES];
};

/* The lane part of the route result. */
struct tRoadLaneInfoEntry {
    double  Width;
    double  t;
    int32_t Type;
    int32_t TrafficDir;      /* +1 traffic on the lane runs along the heading */
    int32_t Idx;
};
struct tRoadLaneInfo {
    int32_t nLeft, nRight;
    int32_t LaneIdx;
    int32_t LaneSide;
    tRoadLaneInfoEntry Left[ROAD_EVAL_MAX_LANES];
    tRoadLaneInfoEntry Right[ROAD_EVAL_MAX_LANES];
};

struct tRoadGeoEvalLocalIn {
    double x, y, z;          /* z is not used */
    double hx, hy;
};
struct tRoadGeoEvalLocalOut {
    double  s, t;
    double  Dist[2];         /* nearest road limit on the left, right of the heading; 0 none */
    double  Dir[2];          /* reference-line direction */
    double  Normal[2];       /* its left normal */
    int32_t LimitId[2];      /* object ids, -1 none */
};

/* Output flags 0x400 are extended by 0x207. NULL when memory runs out (reported on the road). */
tRoadEvalHandle* RoadNewEvalHandle(tRoad* road, int bumpMask, int outFlags, const char* owner);
void RoadDeleteEvalHandle(tRoadEvalHandle* h);
/* Binds the road when one is given, then clears the cache and the counters. */
void RoadResetEvalHandle(tRoadEvalHandle* h, tRoad* road);
void RoadReinitEvalHandle(tRoadEvalHandle* h, tRoad* road, int bumpMask, int outFlags);
/* 0, -111, -110, -6, -120 (not found, NaN input) or -125 (found point NaN). */
int  RoadGeoEval(tRoadEvalHandle* h, const char* prefix, const double p[3], tRoadGeoEvalOut* out);

/* The road at a point given in a bump's own coordinates (u, v in [0, 1]); flat: only the bump
 * on a level road. 0; -111, -110, -7 no object, -1 no bump, -120 evaluation failed. */
struct tRoadBumpEvalIn {
    double  u, v;
    int32_t BumpId;
    int32_t Flat;
};
struct tRoadBumpEvalOut {
    double  x, y, z;
    double  Normal[3];
};
int  RoadEvalBump(tRoadEvalHandle* h, const tRoadBumpEvalIn* in, tRoadBumpEvalOut* out);
int  RoadGeoEvalGlobal(tRoad* road, const double p[3], tRoadGeoEvalGlobalOut* out);
int  RoadEvalGetStats(const tRoadEvalHandle* h, int* nEvals, int* nGlobalSearches);
int  RoadGeoEvalLocal(tRoadEvalHandle* h, const tRoadGeoEvalLocalIn* in, tRoadGeoEvalLocalOut* out);
int  RoadLinkEval(tRoadEvalHandle* h, const char* prefix, const tRoadLinkEvalIn* in,
                  tRoadLinkEvalOut* out);
int  RoadRefLineEval(tRoadEvalHandle* h, const char* prefix, const tRoadLinkEvalIn* in,
                     tRoadLinkEvalOut* out);
int  RoadGeoEvalExt(tRoadEvalHandle* h, const char* prefix, const tRoadGeoEvalExtIn* in,
                    tRoadGeoEvalExtOut* out);
int  RoadGeoEvalLanes(tRoadEvalHandle* h, const char* prefix, const tRoadGeoEvalLanesIn* in,
                      tRoadGeoEvalLanesOut* out);

/* ---------------- Routes ----------------
 * A route is a named way through the network defined by its driving path (lane, user and
 * connection paths in order); the route update derives its link elements, length and loop.
 * Routes are built while the road is built or edited; handles select and evaluate them. By index
 * means by route-list slot, by id by object id. -21: not a (valid) route. */

struct tRoadPath;

/* One link passed by a route (RoadRouteGetLinkList). */
struct tRoadRouteLinkInfo {
    int32_t Along;           /* 1 the route runs along the link's s */
    double  s0, s1;          /* route s where the link begins and ends (s0 <= 0 on the first) */
    int32_t LinkId;
    int32_t LinkObjId;
    int32_t Junc[2];         /* junction index at node 0, 1; -1 unconnected */
    int32_t Arm[2];
    int32_t SpeedType;       /* 0..7, -1 none */
    double  RefLineLength;
};

enum { ROAD_ROUTE_JUNC_MAX_ARMS = 8 };

/* One junction passed by a route (RoadRouteGetJunctionList). */
struct tRoadRouteJuncInfo {
    int32_t JuncId;
    int32_t JuncObjId;
    int32_t nArms;           /* at most 8 */
    int32_t ArmLinkId[ROAD_ROUTE_JUNC_MAX_ARMS];   /* -1 unconnected */
    double  ArmAngle[ROAD_ROUTE_JUNC_MAX_ARMS];
    int32_t EntryArm, ExitArm;                     /* ExitArm -1 */
    int32_t EntryLinkId, ExitLinkId;
};

struct tRoadRouteEvalIn {
    double s, t;             /* modes 1 and 2: s is only a hint, t not read */
    double x, y, z;          /* modes 1 and 2; z a height hint */
};

struct tRoadRouteEvalOut {
    double  x, y, z;
    double  Normal[3];
    double  Long[3];
    double  Lat[3];
    double  s, t;
    double  Curv;
    double  Border[2];       /* left, right border distance (0x100) */
    int32_t Class;
    double  Grade;
    double  Slope;
    double  VCurv;
    double  Friction;
    tRoadLaneInfo Lanes;     /* 0x200, or 0x100 in path mode */
};

struct tRoadRouteEvalExtOut {
    double  x, y, z;
    double  Normal[3];
    double  Long[3];
    double  Lat[3];
    double  s, t;
    double  Curv;
    double  Border[2];
    double  Grade, Slope, VCurv;
    double  Friction;
    double  PathOffset;
    double  DistToLinkEnd;
    double  DistFromLinkStart;
    double  ElemS0;          /* route s where the current element begins */
    double  ElemLinkEndS;    /* route s where its link part ends */
    int32_t Class;
    tRoadLaneLayout Lanes;
    int32_t OnJunction;
    int32_t LinkObjId;
    int32_t JuncObjId;
    int32_t NextJuncObjId;
    tRoadPath* Path;
};

int  RoadAddRouteWithId(tRoad* road, int wantedId);
int  RoadAddRoute(tRoad* road);
int  RoadRouteAddDrvPath(tRoad* road, int routeId, int wantedId);
int  RoadRouteAddDrvPathAuto(tRoad* road, int routeId);
void RoadRouteDelete(tRoad* road, int routeId);
int  RoadRouteAddLink(tRoad* road, int routeId, int linkId, int direction);   /* -1 */
int  RoadRouteSetLegacyMode(tRoad* road, int routeId, int mode);              /* -1 */
int  RoadGetMainRoute(tRoad* road);
int  RoadSetMainRoute(tRoad* road, int routeId);
int  RoadGetNRoutes(tRoad* road);
int  RoadGetRouteCount(tRoad* road);
int  RoadGetRouteObjId(tRoad* road, int idx);
int  RoadGetRouteIdx(tRoad* road, int routeId);
int  RoadGetRouteObjIds(tRoad* road, int** out);          /* new array, the caller frees it */
int  RoadGetRouteIdxByName(tRoad* road, const char* name);
int  RoadGetRouteObjIdByName(tRoad* road, const char* name);
const char* RoadGetRouteNameByIdx(tRoad* road, int idx);  /* the route's own name */
const char* RoadRouteGetName(tRoad* road, int routeId);
int  RoadRouteSetNameByIdx(tRoad* road, int idx, const char* name);
int  RoadRouteSetName(tRoad* road, int routeId, const char* name);
double RoadRouteGetLengthByIdx(tRoad* road, int idx);
double RoadRouteGetLength(tRoad* road, int routeId);
int  RoadRouteGetNLinks(tRoad* road, int idx);
int  RoadRouteGetLinkCount(tRoad* road, int idx);
int  RoadRouteGetNLinksById(tRoad* road, int routeId);
int  RoadRouteGetNJunctions(tRoad* road, int idx);
int  RoadRouteGetNJunctionsById(tRoad* road, int routeId);
int  RoadRouteGetLoopByIdx(tRoad* road, int idx, double* loopS, double* loopLength);
int  RoadRouteGetLoop(tRoad* road, int routeId, double* loopS, double* loopLength);
int  RoadRouteGetDrvPathObjId(tRoad* road, int routeId);
int  RoadRouteSToChordS(tRoad* road, int routeId, double s, double* out);
int  RoadRouteChordSToS(tRoad* road, int routeId, double s, double* out);
/* New arrays, the caller frees them; the count. */
int  RoadRouteGetLinkList(tRoad* road, int idx, tRoadRouteLinkInfo** out);
int  RoadRouteGetLinkListById(tRoad* road, int routeId, tRoadRouteLinkInfo** out);
int  RoadRouteGetJunctionList(tRoad* road, int idx, tRoadRouteJuncInfo** out);
int  RoadRouteGetJunctionListById(tRoad* road, int routeId, tRoadRouteJuncInfo** out);
int  RoadRouteUpdate(tRoad* road, int routeId);
/* entries: NULL-terminated; only the along flag and the link object id are read. The new
 * route's id, or -1. */
int  RoadAddRouteFromLinkList(tRoad* road, int reserved, tRoadRouteLinkInfo* const* entries);

/* Selection: flag 1 measures route t from the current path's centre line (path mode). */
int  RoadRouteSelect(tRoadEvalHandle* h, int routeId, int flag);
int  RoadRouteSelectByIdx(tRoadEvalHandle* h, int idx, int flag);
int  RoadRouteSelectByName(tRoadEvalHandle* h, const char* name, int flag);
int  RoadRouteGetSelectedIdx(const tRoadEvalHandle* h);
int  RoadRouteLocateCurrent(tRoadEvalHandle* h, double s);
double RoadRouteLegacyDistToLinkEnd(const tRoadEvalHandle* h);
/* Modes 1 and 2 locate the point (x, y, z) with s as hint, other modes place (s, t).
 * 0, -111, -110, -112, -6, -120, -125. */
int  RoadRouteEval(tRoadEvalHandle* h, const char* prefix, int mode, const tRoadRouteEvalIn* in,
                   tRoadRouteEvalOut* out);
int  RoadRouteEvalExt(tRoadEvalHandle* h, const char* prefix, int mode,
                      const tRoadRouteEvalIn* in, tRoadRouteEvalExtOut* out);
/* RoadRouteEvalExt of `route`, then (path not NULL, the route found) RoadRouteEval of `path`
 * at the same point with the route's new s as hint, its code in *pathRv (1: not evaluated).
 * Both results as from the two calls into zeroed records, but for the path result's lane list,
 * which is left as it was unless the path handle's flags ask for it (0x200, or 0x100 in path
 * mode), and for the route result's lane entries past its counts nLeft and nRight, which are
 * zero or left as they were (not to be read). Where the path handle would locate the point
 * exactly as the route handle did, it takes
 * over the route handle's location instead of searching again. The route's code. */
int  RoadRouteEvalExtPath(tRoadEvalHandle* route, const char* prefix, tRoadEvalHandle* path,
                          const char* pathPrefix, int mode, const tRoadRouteEvalIn* in,
                          tRoadRouteEvalExtOut* out, tRoadRouteEvalOut* pathOut, int* pathRv);
int  RoadRouteGetWidth(tRoadEvalHandle* h, double s, double* left, double* right);
int  RoadRouteGetRoadWidth(tRoadEvalHandle* h, double s, double* left, double* right);

/* ---------------- Looking ahead: speeds, stops and markers along routes and paths ----------------
 * Built from the per-path attribute and object lists of the builder update. Iterators belong to
 * their caller and to the thread that uses them; they keep the route they were made for and
 * answer 0 once it is gone (deleted, or its id taken by another route). */

/* A speed region: the speed that begins at route s `s` (or, along a path chain, after the
 * distance `s`). */
struct tRoadSpeedRegion {
    double speed;            /* m/s */
    double s;
};

/* The iterator's last walk along the driving path and what its result held for: a later query
 * from the same state, not behind it and short of the next entry's effect, gives the same regions
 * (roadDrvPathGetSpeed). Valid 0: none. */
struct tRoadSpeedIterKept {
    int32_t Valid;
    uint32_t Stamp;              /* the road's change count of the walk */
    const void* DrvPath;
    double  LookAhead, Length;   /* m, the iterator's and the route's at the walk */
    int32_t Elem0, Entry0;       /* the state the walk started from */
    int32_t Elem1, Entry1;       /* and left */
    double  x;                   /* m, the route s of the walk */
    int32_t HasStop;             /* the walk ended at an entry beyond the look-ahead ... */
    int32_t HasAhead;            /* ... and kept an entry ahead of x out of region 0 */
    double  StopS, AheadS;       /* m, that entry's route s; the least such route s */
    int32_t Count, nWritten;     /* the result and how many regions the walk wrote */
    tRoadSpeedRegion Out[3];
};

struct tRoadRoute;
struct tRoadRouteSpeedIter {
    tRoad*  road;
    char*   name;            /* owned copy, may be NULL */
    double  lookAhead;       /* m */
    double  lastS;           /* route s of the previous query (after the loop reduction) */
    tRoadRoute* route;
    int32_t elem, entry;     /* driving-path element and speed entry of region 0 */
    int32_t routeId;
    uint32_t routeSerial;    /* tells the route from one that took its id later */
    uint32_t stamp;          /* the road's change count when route was last checked */
    double  reserved;        /* the older route model's iterator state */
    tRoadSpeedRegion cache[3];
    int32_t cacheIdx[3];
    int32_t counters[2];
    tRoadSpeedIterKept kept;
};

tRoadRouteSpeedIter* RoadRouteNewSpeedIter(tRoad* road, int routeId, double lookAhead,
                                           const char* name);
tRoadRouteSpeedIter* RoadRouteNewSpeedIterByIdx(tRoad* road, int idx, double lookAhead,
                                                const char* name);
/* 0; -111 no iterator or road; -21 the id is no route. */
int  RoadRouteResetSpeedIter(tRoadRouteSpeedIter* it, int routeId, double lookAhead);
void RoadRouteDeleteSpeedIter(tRoadRouteSpeedIter* it);
/* Up to three regions ahead of s: their number, -1 for a route without driving-path elements. */
int  RoadRouteGetSpeed(tRoadRouteSpeedIter* it, double s, tRoadSpeedRegion out[3]);

struct tRoadRouteStopQuery {
    int*    routeId;
    int32_t modeMask;        /* bit m: DrvStop markers of stop mode m */
    double  s;               /* route s where the search begins */
    double  dist;            /* m */
};
struct tRoadRouteStopMarker {
    int32_t markerId;
    int32_t ctrlId;          /* traffic-light control, -1 none */
    double  s;               /* distance ahead (find) or route s (get) */
};
/* Every DrvStop marker of the modes along the route into a new array (*out, the caller frees
 * it) and *count; the count, 0 for an id that is no route, -110, -1 out of memory. */
int  RoadRouteGetStopMarkers(tRoad* road, int routeId, int modeMask, tRoadRouteStopMarker** out,
                             int* count);
/* The nearest three DrvStop markers ahead within the distance; the count, -110. */
int  RoadRouteFindStopMarkers(tRoad* road, const tRoadRouteStopQuery* q,
                              tRoadRouteStopMarker out[3]);
double roadRouteLinkGetOffset(const tRoadRoute* route, int flag);

/* One marker as the iterators and lists hand it out. */
struct tRoadMarkerInfo {
    double  s;               /* route s, or the start s on its reference line */
    double  t;
    double  x, y, z;
    int32_t tRef;
    int32_t kind;
    int32_t objId;
    int32_t active;
    int32_t dirValid;
    void*   values;          /* the marker's own values block, valid until it changes */
};

struct tRoadMarker;
struct tRoadLink;
struct tRoadMarkerIter {
    tRoad*  road;
    int32_t legacyPos;
    int32_t entryIdx;
    int32_t kindMask;        /* bit k: marker kind k */
    int32_t mode;
    tRoadMarker* current;
    tRoadLink* link;
    int32_t firstElem, lastElem;
    double  sLow, sHigh;
    double  sHit[2];
    void*   legacyRoute;
    tRoadRoute* route;
    int32_t ascending;
    int32_t legacyPos2[2];
    int32_t routeId;
    uint32_t routeSerial;
    uint32_t stamp;
    int32_t searching;       /* a search runs: First started it and it has not ended */
    int32_t highElem;        /* the element that holds sHigh */
};

tRoadMarkerIter* RoadNewMarkerIter(tRoad* road, int routeId, int kindMask);
tRoadMarkerIter* RoadNewMarkerIterByIdx(tRoad* road, int idx, int kindMask);
void RoadDeleteMarkerIter(tRoadMarkerIter* it);
/* 1 found, 0 none, -18 no route record or driving path. */
int  RoadMarkerIterFirst(tRoadMarkerIter* it, double sFrom, double sTo, tRoadMarkerInfo* out);
int  RoadMarkerIterNext(tRoadMarkerIter* it, tRoadMarkerInfo* out);
/* *out must be NULL: a new array the caller frees. The count or a negative code. */
int  RoadGetAllMarkers(tRoad* road, int routeId, int kindMask, tRoadMarkerInfo** out);
int  RoadGetAllMarkersByRouteIdx(tRoad* road, int idx, int kindMask, tRoadMarkerInfo** out);
int  RoadGetRefLineMarkers(tRoad* road, int refLineId, int kindMask, tRoadMarkerInfo** out);
int  RoadGetLinkMarkers(tRoad* road, int linkId, int kindMask, tRoadMarkerInfo** out);
int  RoadGetLinkMarkersByIdx(tRoad* road, int idx, int kindMask, tRoadMarkerInfo** out);
/* Kept for callers of the older interface: they position on a link but yield no marker. */
tRoadMarkerIter* RoadNewLinkMarkerIter(tRoad* road, int kindMask);
tRoadMarkerIter* RoadNewLinkMarkerIterMode(tRoad* road, int kindMask, int mode);
void RoadDeleteLinkMarkerIter(tRoadMarkerIter* it);
int  RoadLinkMarkerIterFirstByIdx(tRoadMarkerIter* it, int idx, double a, double b,
                                  tRoadMarkerInfo* out);
int  RoadLinkMarkerIterFirst(tRoadMarkerIter* it, int linkId, double a, double b,
                             tRoadMarkerInfo* out);
int  RoadLinkMarkerIterNext(tRoadMarkerIter* it, tRoadMarkerInfo* out);

/* Path chains: path ids in driving order ended by -1; each path must follow the one before. */
struct tRoadPathChainReq {
    const int* chain;
    int32_t modeMask;        /* stops: bit m selects stop mode m */
    double  s;               /* on the first path */
    double  lookAhead;       /* m */
};
struct tRoadPathChainStop {
    int32_t markerId;
    int32_t ctrlId;
    double  dist;
};
/* Up to three speeds met along the chain with their distances (tRoadSpeedRegion.s); -1 for a
 * chain that is broken or names no path. modeMask is not read. */
int  RoadGetPathChainSpeeds(tRoad* road, const tRoadPathChainReq* req, tRoadSpeedRegion out[3]);
/* Up to three DrvStop markers of the modes ahead along the chain. */
int  RoadGetPathChainStops(tRoad* road, const tRoadPathChainReq* req, tRoadPathChainStop out[3]);

/* ---------------- Path evaluation ---------------- */

struct tRoadPathEvalIn {
    double  s, t;            /* s/t mode */
    double  x, y, z;         /* point mode; z a height hint */
    int32_t pathId;
    int32_t nextPathId;      /* -1 none */
};
struct tRoadPathEvalOut {
    double  x, y, z;
    double  normal[3];
    double  lonDir[3];
    double  latDir[3];
    double  pathS, pathT;
    double  baseS;
    double  pathOffset;
    double  pathOffsetSlope;
    double  curvature;
    double  widthLeft, widthRight;
    int32_t Class;
    double  grade;
    double  slope;
    double  vertCurv;
    double  friction;
    double  distAhead;
    double  distBack;
    int32_t onJunction;
    int32_t linkObjId;
    int32_t juncObjId;
    int32_t nextJuncObjId;
    tRoadLaneLayout lanes;
    tRoadPath* path;
};
/* 0; -111, -110, -6; -7 no such path (or following path); -1 the point is not on the path. */
int  RoadPathEval(tRoadEvalHandle* h, void* unused, int pointMode, const tRoadPathEvalIn* in,
                  tRoadPathEvalOut* out);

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
