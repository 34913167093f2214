/*
 * roadSensObj.h: the scene objects (types 600..608, 700..703) the road keeps, the traffic-sign
 * type table and the traffic-light controls (type 670).
 *
 * Every scene object record begins with tRoadObjPlace, sits in one object list of its reference
 * line (by type, sceneListKind) and is owned by its registry entry (parent: the reference line,
 * for signs and lights the mount). Each record keeps a copy of the caller's parameter record
 * (texts and point lists owned) with the values normalised as stored, plus what the builder
 * update (PHASE_7) computes. Signs and lights hang in their mount's slots and are placed when the
 * mount is updated.
 *
 * Threads: records, slots, sign types and controls are written only while a road is built or
 * edited (test-run start thread) and freed by the test-run end thread; the main thread only
 * reads placed positions, validity and control membership meanwhile.
 */
#ifndef KS_ROAD_CORE_ROADSENSOBJ_H
#define KS_ROAD_CORE_ROADSENSOBJ_H

#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"

struct tRoadPSpline;
struct tRoadRefLine;
struct tRoadMarker;
struct tRoadTrackList;

/* One entry of the sign type table: a name and its number (what sensors filter by). */
struct tRoadTrfSignType {
    char*    Name;
    unsigned Hash;
    int32_t  No;
    tRoadTrfSignType* Next;
};

/* Head of every scene object except signs and lights. */
struct tRoadSensObj {
    tRoadObjPlace Place;
    int32_t Type;
    int32_t RefLineId;
    int32_t DependsOn;        /* lane section, lane, path ... measured on; -1 none */
    double  st[2];            /* resolved start (s, t) */
    double  tRange[2];        /* barriers, markings, surfaces */
};

struct tRoadMountSlot {
    int32_t Kind;             /* 0 sign, 1 light */
    double  Height, Lateral, Forward;
    double  Roll, Pitch, Yaw; /* rad, on the mount */
    double  Width, FaceHeight;
    double  WRoll, WPitch, WYaw;   /* in the world, written by the placement */
    tRoadObjPlace* Item;      /* the sign or light */
};

struct tRoadMount {
    tRoadSensObj H;
    tRoadMountParam P;        /* angles in degrees as given (heading normalised) */
    double  Roll, Pitch, Heading;  /* rad, relative */
    double  Thickness, ArmLength, PoleHeight;
    double  HeadingRes;       /* rad */
    double  Normal[3];
    int32_t nSlots, nSlotsAlloc;
    tRoadMountSlot* Slots;
};

/* Sign or light on a mount: what the placement writes. */
struct tRoadMountItem {
    tRoadObjPlace Place;
    int32_t Type;
    int32_t MountId;
    int32_t Slot;             /* index in the mount's slots, -1 none */
    double  s, t;             /* on the mount's reference line */
    double  Dir[3];           /* facing direction, unit */
};

struct tRoadTrfSignSuppl {
    tRoadTrfSignType* Type;
    char*   Value;
    char*   Style;
    int32_t Flag;
    float   Width, Height;
    int32_t DspIdx;
    float   DspWidth, DspHeight;
};

/* The 8-byte fields first, then the 4-byte ones: no holes between them. */
struct tRoadTrfSign {
    tRoadMountItem I;
    tRoadTrfSignType* SignType;
    char*   Value;
    char*   Style;
    tRoadTrfSignSuppl* Suppl[2];
    double  SlotHeight, SlotLateral, SlotForward;
    double  SlotRoll, SlotPitch, SlotYaw;   /* rad */
    double  SlotWidth, SlotHeight2;
    char*   Options;
    int32_t Flag;
    float   Width, Height;
    int32_t Direction;        /* -1 or 1 */
    int32_t LaneRef;
    int32_t Attr;
    int32_t DspIdx;
    float   DspWidth, DspHeight;
};

struct tRoadTrfLight {
    tRoadMountItem I;
    int32_t CtrlId;
    int32_t LightType;
    int32_t LaneRef;
    int32_t Direction;
    double  SlotHeight, SlotLateral, SlotForward;
    double  SlotRoll, SlotPitch, SlotYaw;   /* rad */
    int32_t DspIdx;
    float   DspWidth, DspHeight;
};

/* Barriers and markings: the record, its materials, absolute points and the mode-2 curve. */
struct tRoadLineObj {
    tRoadSensObj H;
    union {
        tRoadTrfBarrierParam B;
        tRoadMarkingParam M;
    };
    tRoadMaterial* Mat[2];    /* rail and post, or the marking's */
    double (*Abs)[2];         /* absolute (s, t) points, nPoints */
    tRoadPSpline* Curve;
    double  EndXYZ[2][3];
    int32_t Mode;
    tRoadTrackList* Track;    /* owned; built on demand (road/geometry/roadTrack.h) */             /* as used by the update (markings with points: 1 or 2) */
};

struct tRoadSimpleObj {       /* paintings, guide posts, bridges, tunnels, trees, sign plates */
    tRoadSensObj H;
    union {
        tRoadPaintingParam Paint;
        tRoadGuidePostParam Post;
        tRoadBridgeParam Bridge;
        tRoadTunnelParam Tunnel;
        tRoadTreeStripParam Tree;
        tRoadSignPlateParam Plate;
    };
    tRoadMaterial* Mat;
    double  Width;            /* bridges, tunnels */
    double  sEdge[4];         /* start edge left, right; end edge left, right */
    int32_t LaneId;           /* tree strips: the lane it stands on, -1 */
};

struct tRoadGeoObj {
    tRoadSensObj H;
    tRoadGeoObjParam P;       /* P.SensorBBox: the scaled box */
    double  RawBox[6];
    int32_t BBValue;
};

struct tRoadSurface {
    tRoadSensObj H;
    tRoadSurfaceParam P;
    tRoadMaterial* Mat;
    double  Length, Width;
};

inline bool roadIsSceneType(int type)
{
    return (type >= OT_Mount && type <= OT_Tunnel) || (type >= OT_TreeStrip &&
                                                       type <= OT_RoadSurface);
}
/* The object list of a type on its reference line (tRoadObjListKind), -1 none. */
int  roadSensObjListKind(int type);

/* ---------------- Records (RoadSensObjParam.cpp) ---------------- */

int  roadSensObjParamSize(int type);
void roadSensObjParamClear(int type, void* record);
/* Pointers to the placement fields of a parameter record (sStart/sEnd, kinds); -1 none. */
int  roadSensObjParamSPlace(int type, void* record, tRoadObjSPlace* out);
int  roadMarkingFromParam(tRoad* road, const tRoadMarkingParam* p, tRoadLineObj* obj);
int  roadBarrierFromParam(tRoad* road, const tRoadTrfBarrierParam* p, tRoadLineObj* obj);
int  roadTrfSignFromParam(tRoad* road, const tRoadTrfSignParam* p, tRoadTrfSign* sign);
int  roadGeoObjFromParam(tRoad* road, const tRoadGeoObjParam* p, tRoadGeoObj* obj);
int  roadBarrierToParam(const tRoadLineObj* obj, tRoadTrfBarrierParam* out);
int  roadMarkingToParam(const tRoadLineObj* obj, tRoadMarkingParam* out);
void roadTrfLightTypeSize(int type, double* width, double* height);
tRoadTrfSignType* roadTrfSignTypeIntern(tRoad* road, const char* name);
void roadTrfSignTypesFree(tRoad* road);
int  roadTrfSignTypeNo(tRoad* road, const tRoadObjPlace* sign);
int  roadGeoObjUpdateBBox(tRoadGeoObj* obj);
double roadMountNormHeading(double deg, int kind);   /* deg */
/* Copies of a record's texts and arrays (both records of the same type). */
int  roadSensObjParamCopy(int type, const void* src, void* dst);

/* ---------------- Operations (RoadSensObjOps.cpp) ---------------- */

int  roadAddSensorObjectAuto(tRoad* road, int parentId, int type, const void* param);
void roadSensObjFree(tRoad* road, int type, void* record);
void roadRefLineFreeObjects(tRoad* road, tRoadRefLine* rl);
/* A mount's slots are a block of the road's store, growing by two. */
int  roadMountAddItem(tRoad* road, tRoadMount* mount, int kind, double height, double lateral,
                      double forward, double roll, double pitch, double yaw, double width,
                      double faceHeight, tRoadObjPlace* item);

int  roadSensObjOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadSensObjOpGet(tRoad* road, int id, int type, void* param);
int  roadSensObjOpSet(tRoad* road, int id, int type, const void* param);
int  roadSensObjOpDelete(tRoad* road, int id);
int  roadSensObjOpUpdate(tRoad* road, tRoadObj* entry, int phase);
void roadSensObjOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                             void* ctx);
void roadSensObjOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                               void* ctx);
int  roadSensObjOpSPlace(tRoad* road, tRoadObj* x, tRoadObjSPlace* out);
/* The material slot of a scene object (which: 0 rail or the object's own, 1 post), NULL none. */
tRoadMaterial** roadSensObjMaterialSlot(tRoadObj* entry, int which);

/* ---------------- Placement (RoadSensObjUpdate.cpp) ---------------- */

int  roadSensObjUpdate(tRoad* road, tRoadObj* entry);
int  roadMountUpdate(tRoad* road, tRoadMount* mount);
int  roadMountFindExisting(tRoad* road, tRoadObj* lineEntry, tRoadMount* trial);
int  roadGuidePostInstances(tRoad* road, int id, tRoadSensObjInstance** out);
int  roadTreeStripInstances(tRoad* road, int id, int terrain, double latLimit,
                            tRoadSensObjInstance** out);
int  roadGeoObjInstances(tRoad* road, int id, int terrain, tRoadSensObjInstance** out);
int  roadRefLineReverseObjects(tRoad* road, tRoadRefLine* rl);

/* ---------------- Traffic-light controls (RoadTrfLightCtrl.cpp) ---------------- */

struct tRoadTrfLightCtrl {
    int32_t Id;
    int32_t Slot;
    int32_t InitState;
    char*   Name;
    char*   StartCond;
    double  PhaseTimes[5];
    int32_t nLights, nLightSlots;
    tRoadTrfLight** Lights;
    int32_t nStopMarkers, nStopMarkerSlots;
    tRoadMarker** StopMarkers;
};

int  roadTrfLightCtrlAddLight(tRoad* road, int ctrlId, int lightId);
int  roadTrfLightCtrlDelLight(tRoad* road, int ctrlId, int lightId);
int  roadTrfLightCtrlAddStopMarker(tRoad* road, int ctrlId, int markerId);
int  roadTrfLightCtrlDelStopMarker(tRoad* road, int ctrlId, int markerId);
void roadTrfLightCtrlFree(tRoad* road, int id);
void roadTrfLightCtrlsFree(tRoad* road);
int  roadTrfLightCtrlMarkAll(tRoad* road);
int  roadTrfLightCtrlOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadTrfLightCtrlOpGet(tRoad* road, int id, int type, void* param);
int  roadTrfLightCtrlOpSet(tRoad* road, int id, int type, const void* param);
int  roadTrfLightCtrlOpDelete(tRoad* road, int id);

#endif
