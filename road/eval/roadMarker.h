/*
 * roadMarker.h: markers, the road objects (types 400-402, 420-422, 440, 460) that carry a speed,
 * a stop, a pylon gate, a wind, a manoeuvre command, jump or trigger, or user values at a place
 * along a reference line; and the per-link region list built from them when a road is finished.
 *
 * A marker's record belongs to its registry entry (parent: the reference line it lies on) and
 * sits in that line's marker list (tRoadRefObjLists, list OLK_Marker), kept in order of its
 * start s on the line. The kind of a marker is its index in the road's user-marker type table;
 * the values block is laid out by the kind's format. The builder update (PHASE_7) places the
 * marker: start and end s on the reference line, surface point and normal.
 *
 * Threads: records, marker lists and region lists are written only while a road is built or
 * edited (test-run start thread) and freed by the test-run end thread; the main thread only
 * reads them (region lists, marker records) meanwhile.
 */
#ifndef KS_ROAD_EVAL_ROADMARKER_H
#define KS_ROAD_EVAL_ROADMARKER_H

#include "road/core/roadNodeList.h"
#include "road/core/roadObjOps.h"

struct tRoadRefLine;
struct tRoadLink;
struct tRoadMarkerInfo;

enum : int32_t { MF_Point = 0x2, MF_Range = 0x4, MF_Active = 0x20 };

/* Built-in kinds: their indices in the user-marker type table are fixed by RoadNew. */
enum tRoadMarkerKind {
    MK_DrvSpeed = 0, MK_DrvStop = 1, MK_DrvPylon = 2, MK_EnvWind = 3, MK_DrivManTrigger = 4,
    MK_DrivManCmd = 5, MK_DrivManJump = 6, MK_FirstUser = 7,
};

struct tRoadMarker {
    /* Begins like every object-list record: Pos is the surface point of the start (xyz),
     * sRange the start and end s on the reference line (sStartRL, sEndRL), ObjId its id. */
    tRoadObjPlace Place;
    /* The 8-byte fields first, then the 4-byte ones: no holes between them (200 bytes). */
    double  s, sEnd;         /* given, relative to the placing object */
    double  t;               /* m, given, from the lateral reference tRef */
    double  sRL, tRL;        /* start on the reference line (update) */
    double  normal[3];       /* unit surface normal at Place.Pos (update) */
    char*   options;         /* free options text of the road file */
    tRoadMaterial* material;
    char**  nvNames;         /* NamedValue name per member of the values, or NULL */
    void*   workBuf;
    void*   values;          /* values block of the kind */
    int32_t sRef, sEndRef;   /* longitudinal reference kinds 0..3 */
    int32_t tRef;            /* lane code; 100 none */
    int32_t refLineId;
    int32_t dependsOnId;     /* the placing object; -1 the reference line (or its link) */
    int32_t kind;            /* index in the user-marker type table */
    int32_t type;            /* object type 400..460, never changes */
    int32_t dirValid;        /* 1 along the reference line, -1 against it */
    int32_t flags;           /* MF_* */
    int32_t dspList;         /* display list of the marker display hook */
    int32_t workN[2];        /* work area, emptied by every update */
};
static_assert(sizeof(tRoadMarker) == sizeof(tRoadObjPlace) + 152, "the marker record has no holes");

inline tRoadMarker* roadMarkerOfPlace(tRoadObjPlace* place)
{
    /* The place is the record's first member. */
    return reinterpret_cast<tRoadMarker*>(place);
}

/* Values blocks of the built-in kinds, as their formats lay them out. */
struct tRoadMarkerValDrvSpeed { double speed; char* unit; };            /* "ds", m/s */
/* linkState: 2 while attached to a traffic-light control, 4 after it was detached, else 0. */
struct tRoadMarkerValDrvStop { double stopTime; int32_t stopMode; int32_t ctrlId; int32_t linkState; }; /* "d" */
struct tRoadMarkerValDrvPylon { double width; };                        /* "d", m */
struct tRoadMarkerValEnvWind { double speed; double angle; char* unit; }; /* "dds", m/s, rad */
struct tRoadMarkerValTrigger { int32_t value0; int32_t value1; };       /* "ii" */
struct tRoadMarkerValCmd { char* cmd; };                                /* "s" */

/* One stretch of a link's reference line with the markers in effect there. */
struct tRoadMarkerRegionEntry {
    int32_t flags;           /* 0x1 starts in this region, 0x2 ends at or before the next */
    tRoadMarker* marker;
};
struct tRoadMarkerRegion {
    double  s0, s1;
    int32_t n, nSlots;
    int32_t kindMask;        /* bit k: a marker of kind k is in the region */
    tRoadMarkerRegionEntry* entries;   /* owned; NULL for a region without entries */
};

int  roadMarkerIsType(int type);
/* Frees a marker with what it owns, out of its list and the registry; clears *marker. 0, or -1
 * without record or registry entry. */
int  roadMarkerFree(tRoad* road, tRoadMarker** marker);
/* All markers of a reference line's marker list, last first; then the list's array. */
void roadRefLineFreeMarkers(tRoad* road, tRoadObjList* list);
/* Mirrors the markers of a reference line whose link was reversed; 0. */
int  roadRefLineReverseMarkers(tRoad* road, tRoadRefLine* rl);
/* Builder update of one marker; 0 (an invalid one is reported and left out). */
int  roadMarkerUpdate(tRoad* road, tRoadMarker* marker);
/* After a lane section was split at `start` (new section `length` long): markers on the old
 * lane path from the new start on follow the new lane path, keeping their place; 0. */
struct tRoadRefObjLists;
int  roadRefLineMovePathObjects(tRoad* road, tRoadRefObjLists* lists, double start,
                                double length, int oldPathId, int newPathId);

/* The fills of add and set (setMode 0 and 1: how an unknown user type is reported). */
int  roadMarkerSetDrvSpeed(tRoad* road, tRoadMarker* m, const tRoadMarkerParamDrvSpeed* p);
int  roadMarkerSetEnvWind(tRoad* road, tRoadMarker* m, const tRoadMarkerParamEnvWind* p);
int  roadMarkerSetDrvStop(tRoad* road, tRoadMarker* m, const tRoadMarkerParamDrvStop* p);
int  roadMarkerSetUser(tRoad* road, tRoadMarker* m, const tRoadMarkerParamUser* p, int setMode);

/* Frees the strings a marker parameter record of the type owns; the record stays. */
void roadMarkerParamClear(tRoad* road, int type, void* record);
void roadUserMarkerParamClear(tRoad* road, void* record);

/* Depends-on id as RoadGetObjectDependsOn reads it; RoadSetObjectDependsOn for a marker after
 * the id and type-pair checks. */
int  roadMarkerGetDependsOn(tRoad* road, const tRoadObj* entry);
int  roadMarkerSetDependsOn(tRoad* road, tRoadObj* entry, int targetId, int keepPosition);

/* 1 when bit `kind` of the kind mask is set (kinds 0 to 30). */
bool roadMarkerKindSelected(int mask, int kind);
/* The iterators' report of a marker met at route s. */
void roadMarkerFillInfo(const tRoadMarker* m, double s, tRoadMarkerInfo* out);

/* Region list of a link (object id) from the valid markers of the kinds in mask; NULL and
 * *count 0 when there is none or memory runs out. */
tRoadMarkerRegion* roadLinkCollectMarkers(tRoad* road, int linkObjId, int mask, int* count);
/* Gives a region list and its entries back to the road's store they came from (the allocator's
 * for a NULL road). */
void roadMarkerRegionsFree(tRoad* road, tRoadMarkerRegion* regions, int count);
/* Rebuilds (or with rebuild 0 only frees) the region list the link keeps. */
void roadLinkUpdateMarkerRegions(tRoad* road, tRoadLink* link, int rebuild);
/* The first entry of region idx with this kind and direction validity (its index in *entry);
 * NULL when none. */
tRoadMarker* roadMarkerRegionFindMarker(const tRoadMarkerRegion* regions, int count, int idx,
                                        int kind, int dirValid, int* entry);

/* Operation-table row of the marker types. */
int  roadMarkerOpAdd(tRoad* road, const tRoadObjAddArgs* args);
int  roadMarkerOpGet(tRoad* road, int id, int type, void* param);
int  roadMarkerOpSet(tRoad* road, int id, int type, const void* param);
int  roadMarkerOpDelete(tRoad* road, int id);
int  roadMarkerOpUpdate(tRoad* road, tRoadObj* entry, int phase);
void roadMarkerOpFree(tRoad* road, tRoadObj* entry);
void roadMarkerOpSuccessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                            void* ctx);
void roadMarkerOpPredecessors(tRoad* road, const tRoadObj* x, int phase, tRoadUpdVisit visit,
                              void* ctx);
int  roadMarkerOpSPlace(tRoad* road, tRoadObj* x, tRoadObjSPlace* out);

#endif
