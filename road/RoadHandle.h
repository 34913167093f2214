/*
 * Road library: the handle and its registry: error codes, object types, nodes, the library globals
 * and hooks, the handle, user marker types, road settings, the builder finish, object queries and
 * the message list.
 * Part of the public interface of the road library; results, ownership and threads as stated
 * at the top of road/Road.h, which includes this header with the others.
 */
#ifndef KS_ROAD_ROADHANDLE_H
#define KS_ROAD_ROADHANDLE_H

#include <cstdarg>
#include <cstdint>

struct tRoad;
struct tRoadLink;
struct tRoadObj;
struct tInfo;
struct tRoadEvalHandle;   /* an evaluation handle (road/RoadEval.h) */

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

#endif
