/*
 * roadInt.h: the road handle and the helpers every file of the road library shares.
 *
 * `tRoad` is one calloc'ed block (RoadNew) that owns everything of one road network; it stays a
 * plain record so that a zeroed block is a valid empty state of every field. Records of object
 * types that other files define (links, junctions, routes, ...) appear here only as pointers to
 * incomplete types; the type's own file owns their layout.
 *
 * Files that call across the library's folders include road/roadLib.h, which gathers the
 * internal headers of all four.
 */
#ifndef KS_ROAD_CORE_ROADINT_H
#define KS_ROAD_CORE_ROADINT_H

#include "road/Road.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct tRoadLink;
struct tRoadJunction;
struct tRoadRoute;
struct tRoadOldRoute;
struct tRoadPath;
struct tRoadBgImage;
struct tRoadDataFile;
struct tRoadCtl;
struct tRoadTrfLightCtrl;
struct tRoadGCS;
struct tRoadQuadTree;
struct tRoadUpdList;
struct tRoadUserMarkerType;
struct tRoadTrfSignType;
struct tRoadOldSeg;
struct tRoadUpdSucList;
struct tRoadUpdSucEntry;
struct tRoadParTxt;

/* A list of registry entries with holes: removing leaves a NULL slot that the next add fills. */
struct tRoadObjPtrList {
    int32_t    n;        /* live entries */
    int32_t    nSlots;
    tRoadObj** Slots;
    int32_t    Holes;    /* 1 once a removal may have left a free slot below n */
    int32_t    NextRemove;   /* where a removal starts looking: behind the last one removed */
};

enum { ROAD_N_UPD_PHASES = 12, ROAD_SIGN_TYPE_BUCKETS = 257 };
enum : unsigned { ROAD_OBJ_VALID = 0x200 };

/* An entry's dependency lists, made with its first dependency either way (most objects have
 * none, so an entry holds only a pointer): the masters it depends on, the objects depending on
 * it. A block of the road's store. */
struct tRoadObjDeps {
    tRoadObjPtrList DependsOn;
    tRoadObjPtrList Dependants;
};

/* A registry entry: one per object; the registry owns it, the type owns the record. */
struct tRoadObj {
    int32_t  Id;
    uint32_t Flags;           /* ROAD_OBJ_VALID and the scheduler's dirty bits */
    int32_t  Type;
    int16_t  nSucLists;
    uint16_t PendingPhases;   /* bit p: the entry's pair of phase p is in the road's pending list */
    char*    Tag;
    void*    Record;
    tRoadParTxt* ParTxt;      /* kept NamedValue texts */
    tRoadObj* Parent;
    /* NULL: no child yet (roadObjChildren). Made with the first child, a block of the road's
     * store: most entries (nodes, aligned points, segments) have none. */
    tRoadObjPtrList* ChildList;
    tRoadObjDeps*   Deps;     /* NULL: no dependency either way (roadObjDependsOn, ...) */
    /* The successor lists of the update phases that have one, nSucLists of them in the order
     * the update scheduler made them (most entries have one, none more than a few). */
    tRoadUpdSucEntry* SucLists;
};

/* Where the entries live. The table size of the id rules is only a number (tRoad.ObjTableSize):
 * ids up to a few dozen times the object count sit in pages of 64 slots, one made when the
 * first of its ids comes, so a road editor's ids (runs of a link's objects, gaps between the
 * links) cost a page per run and not a slot per id, and a lookup is two reads; ids far above
 * the object count (a wanted id near 2^31 from a road file) sit in a hash index. Memory follows
 * the number of objects. */
enum { ROAD_OBJ_PAGE_BITS = 6, ROAD_OBJ_PAGE_SLOTS = 1 << ROAD_OBJ_PAGE_BITS };
struct tRoadObjPage {
    tRoadObj* Slots[ROAD_OBJ_PAGE_SLOTS];
};
/* An entry that holds something outside the road's store (kept texts, a tag) or whose type
 * frees its record (roadObjNoteOwner), with the id it had when it was listed. */
struct tRoadObjOwner {
    int32_t   Id;
    tRoadObj* Entry;
};

struct tRoadObjTable {
    std::vector<tRoadObjPage*> Pages;   /* Pages[id / 64], NULL: no id yet */
    std::unordered_map<int32_t, tRoadObj*> Far;
    /* The pages and the entries themselves are blocks of the road's store. */
    /* Every id a 1D node was given, some since deleted or given again: a bit per id of the
     * pages' range, the few far ids listed (pruned as they grow). The update scheduler finds
     * the nodes' owners through them without reading every entry. */
    std::vector<uint64_t> NodeIdBits;
    std::vector<int32_t> FarNodeIds;
    /* The entries that may own something the store does not (roadObjNoteOwner): when the whole
     * road goes, only these are read. Deleted ones stay listed until a pruning; an id whose
     * entry is no longer the listed one is passed over. */
    std::vector<tRoadObjOwner> Owners;
    /* What few entries carry, by id, so that an entry holds only what nearly every one needs:
     * the marks a copy leaves (roadObjSetMark; none: -1) and the user types (user's number +
     * 2000; none: 0). An id loses both when its entry is made or deleted. */
    std::unordered_map<int32_t, int32_t> Marks;
    std::unordered_map<int32_t, int32_t> UserTypes;

    /* The ids the pages can hold: those below this. */
    size_t PagedIds() const { return Pages.size() << ROAD_OBJ_PAGE_BITS; }
};

/* A table of records: count of used slots, slot count, owned array of pointers (NULL = empty);
 * FirstFree: the slots below it are used (kept by the tables that fill their first empty slot
 * through it: the links', the junctions' and the lane paths'). */
template <class T>
struct tRoadTable {
    int n;
    int nSlots;
    T** Slots;
    int FirstFree;
};

/* Copies of message texts of one type, kept by the handle until freed (RoadGetMsgTexts). */
struct tRoadTextList {
    int    n;
    char** Texts;
};

/* Text parameters of the visualisation settings, as the file gave them. */
struct tRoadMovieParTxt {
    char* Texts[10];
};

/* Visualisation settings of the road or of a link. */
struct tRoadMovie {
    double Val[8];             /* 0 geometry step (m), 2 largest xy error (m), 3 = Val[2]^2 */
    char*  BgGeoFName;
    char*  BgGeoOptions;
    char*  TerrainFName;
    tRoadMovieParTxt* ParTxt;
};

struct tRoadMovieTexture {
    char* ParTxt;
    char* FName;
};

/* A list of changed top-level objects for drawing and editing clients. */
struct tRoadChangeList {
    int32_t  n;
    int32_t  nSlots;
    int32_t* Ids;
    int32_t* Bits;   /* 1 removed, 2 added, 4 changed below */
    int32_t* Index;  /* nIndex open-addressed entries: position + 1 of an id, 0 empty */
    int32_t  nIndex; /* a power of two, at least twice nSlots; 0 none yet */
};
enum { ROAD_N_CHANGE_LISTS = 5 };   /* links, junctions, controls, routes, background images */

/* An area (type 1100) read from the road file; it owns its points. */
struct tRoadArea {
    int     ObjId;
    int     nPoints;
    double* Points;     /* x, y, z per point, m */
    int     Type;       /* the users' number, stored only */
};

/* State flags. */
enum : unsigned {
    ROAD_SF_READING      = 0x1,
    ROAD_SF_EDIT         = 0x2,
    ROAD_SF_FINISHING    = 0x4,
    ROAD_SF_FINISHED_ONCE= 0x8,
    ROAD_SF_DELETING     = 0x10,
    ROAD_SF_MODIFIED     = 0x20,
    ROAD_SF_NO_ERRS      = 0x40,
    ROAD_SF_NO_WARNS     = 0x80,
    ROAD_SF_NO_INFOS     = 0x100,
    ROAD_SF_NAMES_UPDATED= 0x200,
    ROAD_SF_WRITING      = 0x10000,
    ROAD_SF_COMPLETED    = 0x80000,
    ROAD_SF_REF_IDS      = 0x800000,
    ROAD_SF_READ_FROM_FILE = 1u << 24,
    ROAD_SF_READ_RUNNING = 1u << 25,
    ROAD_SF_NO_UPDATES   = 1u << 27,
    ROAD_SF_EDIT_WORD    = 0x80C002,   /* RoadSetEditMode 1 */
};

/* Model flags. */
enum : unsigned {
    ROAD_MF_SEGDEF       = 0x1,
    ROAD_MF_OLD_CREATOR  = 0x2,
    ROAD_MF_OLD_ROUTES   = 0x10,
    ROAD_MF_CENTER_SIDE  = 0x20,
    ROAD_MF_V9_MINUS1    = 0x40,
    ROAD_MF_PERCENT      = 0x80,
};

struct tRoad {
    int      Verbose;
    int      Finished;
    /* Taken from roadNextFinishSerial each time Finished becomes 1: what an evaluation handle
     * found out about the road's records holds while this number does. */
    uint32_t FinishSerial;
    unsigned StateFlags;
    int      ProgressReports;
    int      FileVersionMajor;
    int      FileVersionMinor;          /* 99: development version */
    int      OutputOptions;
    unsigned ModelFlags;
    char*    DefText;                   /* older segment-based definition */
    char*    Country;
    char*    CountryFB;
    int      GenBridges;
    int      nUpdateRuns;
    int      Settings;
    int      nRenames;                  /* rename tables of older file names (roadRename.h) */
    struct tRoadRenameTable* Renames;
    tRoadOldSeg** OldSegs;              /* older segment list */
    int      nOldSegs;
    int      nOldSegSlots;
    int      nErrCopies;
    tRoadErr* ErrCopies;
    tRoadTextList WarnCopies;
    tRoadTextList InfoCopies;
    tRoadTextList TraceCopies;
    int      nMsgs;
    int      nMsgSlots;
    tRoadMsg* Msgs;
    double   LinkEPS;
    double   JuncEPS;
    int      LinkMaxIter;
    int      JuncMaxIter;
    char*    StartTexts[3];
    double   DigSmooth[2];
    int      OldDefSwitches[4];
    char*    FileCreator;
    char**   Description;               /* NULL-terminated */
    char*    MsgPrefix;
    double   TotalLength;               /* m */
    char*    RSTUnit;                   /* NULL: m/s */
    double   RSTSpeed[8];               /* m/s, -1 none */
    int      GCSKind;
    tRoadGCS* GCS;
    double   MinDist;                   /* m, thinning of digitized points; 0.25 at RoadNew */
    unsigned DataFlags;                 /* ROAD_DF_* (road/files/roadDataFile.h) */
    tRoadMovie* Movie;
    tRoadMovieTexture MovieTex[2];      /* 0 road, 1 terrain */
    double   BBox[6];                   /* min x y z, max x y z */
    double   HeaderBBox[6];
    int      nLookupBoxes;
    tRoadQuadTree* QuadTree;
    /* Registry (object count, table size, highest id, next free id, table). */
    int      nObjs;
    int      ObjTableSize;
    int      MaxUsedObjId;
    int      NextObjId;
    tRoadObjTable* Objs;
    tRoadTable<tRoadDataFile> DataFiles;
    tRoadTable<tRoadCtl> Ctls;
    tRoadTable<tRoadBgImage> BgImages;
    tRoadTable<tRoadJunction> Junctions;
    tRoadTable<tRoadLink> Links;
    int      nPatches;
    int      nPatchesFailed;
    void*    Terrain;                   /* not owned */
    tRoadTable<tRoadArea> Areas;
    int      DrivingSide;               /* -1 right-hand, 1 left-hand traffic */
    int      CurRoute;
    tRoadTable<tRoadRoute> Routes;
    tRoadTable<tRoadOldRoute> OldRoutes;
    tRoadTable<tRoadPath> LanePaths;
    int      nUserMarkerTypes;
    int      nUserMarkerTypeSlots;
    int      nPathChains;
    tRoadUserMarkerType* UserMarkerTypes;
    tRoadTrfSignType* TrfSignTypes[ROAD_SIGN_TYPE_BUCKETS];
    int      nTrfSignTypes;             /* running number */
    tRoadTable<tRoadTrfLightCtrl> TrfLightCtrls;
    intptr_t DrawMode;
    int      FinishBits;
    tRoadChangeList ChangeLists[ROAD_N_CHANGE_LISTS];
    tRoadUpdList* UpdLists[ROAD_N_UPD_PHASES];
    /* Counts that the builder update compares across a phase's updates: the pending bits set
     * per phase (tRoadObj.PendingPhases) and the objects deleted. */
    uint32_t PendingSets[ROAD_N_UPD_PHASES];
    uint32_t ObjDeletions;
    struct tRoadStore* Store;           /* small blocks: nodes, successor lists (roadStore.h) */
    /* Path attribute lists and look-ahead iterators. */
    int      nPathAttrLists;            /* per path: marker kinds that yield a value */
    uint32_t IterChanges;               /* counts rebuilds and deletions that iterators read */
    /* Counts the notes of added, removed and changed objects (but those of routes and
     * background images, which no path reads) and the builder updates' object updates. The
     * path lists built at one count hold while it stays (RoadPathAttr.cpp). */
    uint32_t ObjChanges;
    struct {
        int      Built;                     /* 1 once built */
        uint32_t ObjChanges;                /* the count they were built at */
        int      nUserMarkerTypes;
        double   RSTSpeed[8];
    } PathListsFrom;                    /* what the path lists were built from */
    struct {
        int      Made;                      /* 1 once made by a builder update */
        uint32_t ObjChanges;                /* the count they were made at */
    } PathConnsFrom;                    /* what the paths' connections were made from (RoadUpd.cpp) */
    /* While a road file is read: the keys below which it holds numbered sections (the file
     * reader's, on its stack); NULL: every key may hold some. */
    const class tRoadKeyParents* ReadKeyParents;
};

/* ---------------- Handle (RoadHandle.cpp) ---------------- */

int   roadUpdateRouteModel(tRoad* road, int model);
int   roadIsRouteModel(const tRoad* road, int model);
int   roadCheckBusy(const tRoad* road);
void  roadClearFinished(tRoad* road);
void  roadSetSegDefFlag(tRoad* road, int on);
int   roadGetSegDefFlag(const tRoad* road);
int   roadGradeInPercent(const tRoad* road);
const char* roadGetMsgPrefix(const tRoad* road);
char* roadGetDefinitionText(tRoad* road);
void  roadMarkSaved(tRoad* road);
/* A text the handle owns, handed out as the getters do: itself in edit mode, else a copy. */
char* roadOwnOrCopy(const tRoad* road, char* s);

/* ---------------- Builder finish (road/geometry/RoadFinish.cpp) ---------------- */

void  roadQuadTreeFree(tRoad* road);
int   roadMarkAllForUpdate(tRoad* road);   /* every object pending, finished 0 */

/* ---------------- Settings (RoadSettings.cpp) ---------------- */

double roadGetRSTSpeedInUnit(const tRoad* road, int type);
double roadConvSpeed(double v, const char* from, const char* to);
void   roadMovieCopy(const tRoadMovie* src, tRoadMovieParam* out);
int    roadMovieSet(const tRoadMovieParam* in, tRoadMovie* dst);

/* ---------------- Registry (RoadRegistry.cpp) ---------------- */

enum { ROAD_ID_RESERVED_LO = 14999999, ROAD_ID_RESERVED_HI = 16777214, ROAD_ID_MAX = 2147483641,
       ROAD_TABLE_MAX = 2147483642 };

/* The entry of a far id (tRoadObjTable::Far), or NULL. */
tRoadObj* roadObjFarEntry(const tRoadObjTable& t, int id);
/* The entry of an id inside the table size, or NULL: the lookup every check makes. */
inline tRoadObj* roadObjEntry(const tRoad* road, int id)
{
    /* A negative id is a large unsigned one: one test refuses it and an id past the table.
     * Most lookups end in a page; the far index is asked out of line. */
    const tRoadObjTable* t = road->Objs;
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(road->ObjTableSize) || t == nullptr)
        return nullptr;
    const size_t page = static_cast<uint32_t>(id) >> ROAD_OBJ_PAGE_BITS;
    if (page < t->Pages.size()) [[likely]] {
        const tRoadObjPage* p = t->Pages[page];
        return p != nullptr ? p->Slots[id & (ROAD_OBJ_PAGE_SLOTS - 1)] : nullptr;
    }
    return t->Far.empty() ? nullptr : roadObjFarEntry(*t, id);
}

/* Calls f(entry) for every entry in id order (the far ids are all above the paged ones). f may
 * delete entries (each slot is read when its turn comes), not add them. */
template <class F>
void roadObjForEach(const tRoad* road, F f)
{
    if (road == nullptr || road->Objs == nullptr)
        return;
    const tRoadObjTable& t = *road->Objs;
    for (const tRoadObjPage* page : t.Pages) {
        if (page == nullptr)
            continue;
        for (tRoadObj* e : page->Slots) {
            if (e != nullptr)
                f(e);
        }
    }
    if (t.Far.empty())
        return;
    std::vector<int32_t> far;
    far.reserve(t.Far.size());
    for (const auto& kv : t.Far)
        far.push_back(kv.first);
    std::sort(far.begin(), far.end());
    for (int32_t id : far) {
        if (auto it = t.Far.find(id); it != t.Far.end())
            f(it->second);
    }
}

/* The whole road goes (RoadDelete) and nothing draws it: records that are blocks of the road's
 * store go with it unvisited, and the entries of types that free no record themselves (no Free
 * in their operations: nodes, lanes, sections, offsets, aligned points, scene objects) go with
 * the registry, which frees what they own; only what the allocator gave a record needs a
 * visit. */
inline bool roadGoesWhole(const tRoad* road)
{
    return road != nullptr && (road->StateFlags & ROAD_SF_DELETING) != 0 && road->DrawMode == 0;
}

int   roadObjAdd(tRoad* road, int parentId, int type, void* record, int wantedId);
void  roadObjDel(tRoad* road, int id);
int   roadObjCheck(tRoad* road, const char* opName, int id, int expectedType);
/* The entry check of an operation, then the busy check: 0, -7 (bad id) or -6 (road busy). */
int   roadObjCheckReady(tRoad* road, const char* opName, int id, int expectedType);
void* roadObjGetData(const tRoad* road, int id, int* outType);
void* roadObjGetParentData(const tRoad* road, int id, int* outType);
int   roadObjGetParentType(const tRoad* road, int id);
int   roadGetObjCount(const tRoad* road);
int   roadGetHighestObjId(const tRoad* road);
void  roadSetNextObjId(tRoad* road, int id);
int   roadObjNoObject(void);
void  roadObjSetValid(tRoad* road, int id);
void  roadObjClearValid(tRoad* road, int id);
int   roadObjIsValid(const tRoad* road, int id);
int   roadObjEntryIsValid(const tRoadObj* entry);
void  roadObjEntrySetValid(tRoadObj* entry);
void  roadObjEntryClearValid(tRoadObj* entry);
int   roadObjEntryTestFlags(const tRoadObj* entry, unsigned mask);
int   roadObjEntryClearFlags(tRoadObj* entry, unsigned mask);
int   roadObjSetMark(tRoad* road, int id, int value);
int   roadObjGetMark(const tRoad* road, int id);
void  roadObjResetMarks(tRoad* road);
/* An entry's user type (user's number + 2000; 0 none), and setting it. */
int   roadObjUserType(const tRoad* road, int id);
void  roadObjSetUserType(tRoad* road, int id, int userType);
int   roadObjAddDepend(tRoad* road, int masterId, int dependentId);
int   roadObjMoveDepend(tRoad* road, int side, int id, int oldId, int newId);
/* list: one of the road's entries' lists, whose slots come from its registry. */
/* Lists an entry that now holds something the allocator gave (kept texts, a tag), for the whole
 * road's deletion: it reads only the listed entries. Call it wherever such a field is set. */
void  roadObjNoteOwner(tRoad* road, tRoadObj* entry);
int   roadObjPtrListAdd(tRoad* road, tRoadObj* entry, tRoadObjPtrList* list);
void  roadObjPtrListRemove(tRoad* road, tRoadObj* entry, tRoadObjPtrList* list);
int   roadObjPtrListHas(const tRoad* road, const tRoadObj* entry, const tRoadObjPtrList* list);
/* An entry's children to read: an empty list for an entry without. */
inline const tRoadObjPtrList& roadObjChildren(const tRoadObj* e)
{
    static constexpr tRoadObjPtrList None{};
    return e->ChildList != nullptr ? *e->ChildList : None;
}
/* An entry's dependency lists to read: empty ones for an entry without. */
inline const tRoadObjPtrList& roadObjDependsOn(const tRoadObj* e)
{
    static constexpr tRoadObjPtrList None{};
    return e->Deps != nullptr ? e->Deps->DependsOn : None;
}
inline const tRoadObjPtrList& roadObjDependants(const tRoadObj* e)
{
    static constexpr tRoadObjPtrList None{};
    return e->Deps != nullptr ? e->Deps->Dependants : None;
}
void  roadObjCompactTable(tRoad* road);
void  roadObjTrimHighest(tRoad* road);
void  roadObjResetNextId(tRoad* road);
const char* roadObjTypeName(int type);
void  roadObjReportInvalid(tRoad* road);
int   roadObjNoteChange(tRoad* road, int id, int bits);
int   roadObjNoteEntryChange(tRoad* road, tRoadObj* entry, int bits);   /* the same by entry */
int   roadChangeListNote(tRoadChangeList* list, int id, int bits);
void  roadChangeListGet(tRoad* road, int type, tRoadChangeList* out);
void  roadChangeListClear(tRoad* road, int type);
int   roadObjRegistryNew(tRoad* road);
void  roadObjRegistryFree(tRoad* road);
int   roadObjExists(const tRoad* road, int id);

/* ---------------- User marker types (road/eval/RoadMarkerType.cpp) ---------------- */

int  roadUserMarkerTypesNew(tRoad* road, int nSlots);
void roadUserMarkerTypesFree(tRoad* road);

/* ---------------- Messages (RoadMsg.cpp) ---------------- */

int  roadMsgAdd(tRoad* road, int code, int type, const char* format, ...);
int  roadMsgAddTyped(tRoad* road, int type, const char* format, int code, ...);
int  roadMsgAddFormatted(tRoad* road, int type, int code, const char* format, ...);
int  roadMsgAddV(tRoad* road, int code, int type, const char* format, va_list ap);
int  roadMsgFormat(tRoad* road, char* out, const char* format, va_list ap);
void roadMsgClearTypes(tRoad* road, unsigned typeMask);
void roadMsgFreeAll(tRoad* road);

/* ---------------- Utilities (RoadUtil.cpp) ---------------- */

void* roadMalloc(int n, int size);
void* roadCalloc(int n, int size);
void* roadRealloc(void* p, int n, int size);
void* roadReallocZero(void* p, int oldN, int newN, int size);
void* roadGrowDouble(void** p, int n, int* slots, int size);

enum { ROAD_STR_REPLACE = 1, ROAD_STR_UNQUOTE = 2 };
char*    roadStrDup(const char* s, const char* fallback);
void     roadStrSet(const char* s, char** field, unsigned flags);
unsigned roadStrHash(const char* s);
char*    roadIntToStr(int v);
char*    roadDblToStr(double v);
char*    roadFltToStr(float v);
int      roadInfoGetStr(char** out, tInfo* inf, const char* key);
void     roadStrListFree(char*** list);    /* NULL-terminated list and its strings */

double roadClock(void);
int    roadProgress(tRoad* road, int ignored, const char* message, double percent, double value);
void   roadSwapInt(int* a, int* b);
void   roadSwapDbl(double* a, double* b);
void   roadSwapPointer(void** a, void** b);
int    roadReverseSRef(int kind);
int    roadIsLittleEndian(void);

int    roadCrossLines(const double P1[2], const double D1[2], const double P2[2],
                      const double D2[2], double t[2], double X[2]);
int    roadIntersectSegs(const double P1[2], const double D1[2], const double P2[2],
                         const double D2[2], double t[2]);
double roadSignedAngle(double a[2], double b[2]);
int    roadProjectOnLine(const double P[2], const double Q[2], const double D[2], double* t);

enum { ROAD_PATH_MAX = 1023 };
int  roadFindDataFile(const char* path, char** out);

int  roadParamNew(int type, void** out);
void roadParamClear(tRoad* road, int type, void* record);
void roadParamDelete(tRoad* road, int type, void** record);

/* ---------------- Materials (RoadMaterial.cpp) ---------------- */

tRoadMaterial* roadMaterialNew(void);
void roadMaterialDelete(tRoad* road, tRoadMaterial** material);
int  roadMaterialSet(tRoad* road, const tRoadMaterialParam* param, tRoadMaterial** material);
int  roadMaterialGet(tRoad* road, const tRoadMaterial* material, tRoadMaterialParam* out);
void roadMaterialSetStr(tRoad* road, tRoadMaterial** material, const char* text, double sizeU,
                        double sizeV, int mode);
int  roadMaterialTexCoord(const tRoadMaterial* material, double extentU, double extentV, double u,
                          double v, float* outU, float* outV, int sideU, int sideV);
/* The material slot of an object (which: 0 or 1 for a barrier's rail and post), NULL when its
 * type keeps none there. Segments answer for the material of their file data, road markings
 * share it along their connected list. */
tRoadMaterial** roadObjMaterialSlot(tRoad* road, tRoadObj* entry, int which);

/* A process-wide number, new at each call (never 0), for tRoad FinishSerial: a record found
 * again at the same address in another road, or after the next finish, never passes for one an
 * evaluation handle knew. */
uint32_t roadNextFinishSerial(void);

#endif
