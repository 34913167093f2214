/*
 * roadFiles.h: text parameter records of road objects and the frame of the road file.
 *
 * A text parameter record holds every parameter of one object as a value text (which may carry a
 * NamedValue name), one slot per parameter in a fixed order per object type. Some slots hold a
 * count as decimal text and the slot behind holds a sub-array of that many elements: strings,
 * triples or pairs of strings, 9-string node sub-records, or (the mesh grid) rows of strings.
 * The same layout with names in place of values is the name record a registry entry keeps, so
 * that names survive editing and come back when the road is written.
 *
 * Threads: everything here works on one road handle used by one thread at a time (the test-run
 * start thread while a road is read, or an editing client). Nothing is shared between handles
 * except the parameter library's NamedValue-expansion switch, which reading a road in NamedValue
 * mode turns off for its duration and always puts back. The buffer the readers' records take
 * their texts from is each thread's own.
 */
#ifndef KS_ROAD_FILES_ROADFILES_H
#define KS_ROAD_FILES_ROADFILES_H

#include "road/core/roadInt.h"
#include "road/files/roadFilesInt.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

/* One slot of a record: a value text, or the array a count slot announces. */
struct tRoadParTxt {
    union {
        char*   Text;
        char**  Arr;    /* strings: points x 3, pairs x 2, node sub-records x 9, values */
        char*** Rows;   /* mesh grid: nu rows of nv strings */
    };
};

enum { ROAD_NODE_PARTXT_N = 9 };
/* Slots of the largest record of any type. */
enum { ROAD_PARTXT_MAX_SLOTS = 32 };

/* A node of a 1D node list as the text records exchange it (RoadGetObjectNode1DList). */
using tRoadNode1DList = tRoadNode1DElemList;

/* Road state flags these records look at. */
enum : unsigned { ROAD_SF_KEEP_NAMED = 0x2000 };

/* ---------------- Records (RoadParTxtLayout.cpp) ---------------- */

int  roadParTxtCount(int type);                       /* slots; -1 no record */
int  roadParTxtNew(int type, tRoadParTxt** out);      /* free() the array after a clear */
int  roadParTxtDup(const tRoadParTxt* src, tRoadParTxt* dst, int type);
/* roadParTxtDup for a record its owner is done with: the plain texts move (src's slots are left
 * NULL), the counts and arrays are copied; src is still deleted by its owner. */
int  roadParTxtMove(tRoadParTxt* src, tRoadParTxt* dst, int type);
int  roadParTxtCopy(const tRoadParTxt* src, tRoadParTxt* dst, int type, int deep);
void roadParTxtClear(tRoadParTxt* parTxt, int type);
/* Whether a name record holds a name the writer would give back: a text on a value slot or on
 * an array element (counts and a node's own ids are none). */
bool roadParTxtHasNames(const tRoadParTxt* names, int type);
/* Clears and frees a record made by roadParTxtNew; *parTxt becomes NULL. */
void roadParTxtDelete(tRoadParTxt** parTxt, int type);
void roadStrArrayFree(char** array, int n);
void roadNodeParTxtDup(char* const* src, char** dst);
/* 1 for the types added with an empty parameter record (no text record of their own). */
int  roadParTxtIsEmptyType(int type);
/* The decimal count of a count slot; 0 for an empty or unreadable one. */
int  roadParTxtSlotCount(const tRoadParTxt* parTxt, int slot);

/* The texts of the records a reader fills come from a buffer of the thread instead of one
 * allocation each. A record that is a local of its reader opens a scope of the buffer
 * (tRoadParTxtRec with RoadPooled); the texts made for it while it is the innermost such record
 * lie in the buffer until it is cleared while innermost or goes, and every other text is
 * malloc'ed. One rule for every slot text: roadTextFree releases it, freeing it unless it lies in
 * the buffer; a text kept beyond its record is copied (roadParTxtMove copies such texts). */
struct tRoadPoolScope {
    size_t Mark;
    const tRoadParTxt* Outer;
};
void  roadPoolOpen(tRoadPoolScope* scope, const tRoadParTxt* owner);
/* Back to the mark: on the owner's clear only while it is the innermost; always when it goes. */
void  roadPoolRelease(const tRoadPoolScope* scope, const tRoadParTxt* owner);
void  roadPoolClose(const tRoadPoolScope* scope, const tRoadParTxt* owner);
/* The n characters at text with a terminator: in the buffer for the innermost scope's owner,
 * else malloc'ed (NULL without memory). */
char* roadPoolText(const tRoadParTxt* owner, const char* text, size_t n);
/* roadPoolText of the characters at text up to the first whose class (charClass, by unsigned
 * character) is not 0, read and copied in one pass; *end: that character. */
char* roadPoolTextUntil(const tRoadParTxt* owner, const char* text, const uint8_t* charClass,
                        const char** end);
/* The thread's read buffer of ROAD_POOL_BYTES (NULL before its first pooled record). Inline, as
 * every text a reader makes is freed through it. */
enum : size_t { ROAD_POOL_BYTES = size_t{1} << 16 };
extern thread_local constinit char* roadPoolBuf;
inline bool roadPoolHolds(const char* text)
{
    return reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(roadPoolBuf) <
           ROAD_POOL_BYTES && roadPoolBuf != nullptr;
}
inline void roadTextFree(char* text)
{
    if (text != nullptr && !roadPoolHolds(text))
        free(text);
}

/* Parameter record layouts of the object types (bytes, 0 none) and the release of what a get
 * put into one. */
int  roadParamSize(int type);
void roadParamClearType(tRoad* road, int type, void* record);

/* ---------------- Conversion (RoadParTxtConv.cpp) ---------------- */

int  roadGetObjectParTxt(tRoad* road, int id, int type, tRoadParTxt* parTxt);
int  roadObjToParTxt(tRoad* road, int id, int type, tRoadParTxt* parTxt);
/* The first text of a numeric field of the record (scalars, points, nodes, grids) whose number
 * is not finite; NULL when all are. */
const char* roadParTxtNonFinite(int type, const tRoadParTxt* parTxt);
/* Reader check before an object of a file key is added: false, with an error naming the object
 * type, the key and the value, when a number of the record is not finite. */
bool roadReadFinite(tRoad* road, const char* key, int type, const tRoadParTxt* parTxt);
int  roadParTxtToParam(tRoad* road, char*** umNames, tRoadParTxt* parTxt, void* param,
                       tRoadNode1DList** nodes, int type);
int  roadNodeToParTxt(tRoad* road, char* const* names, const tRoadNode1DElem* node, char** out);
int  roadNodeListFromParTxt(int count, char** nodes, tRoadNode1DList** out);
void roadNode1DListFree(tRoadNode1DList** list);

/* ---------------- Adding and setting (RoadParTxtObj.cpp) ---------------- */

int  roadAddObjectParTxt(tRoad* road, int parentId, int row, int type, const tRoadParTxt* parTxt,
                         int extra1, int extra2, int wantedId);
/* roadAddObjectParTxt for a record its caller is done with: it is converted where it stands and
 * its names move into the object (roadParTxtMove) instead of a copy being made; the caller still
 * deletes the record. */
int  roadAddObjectParTxtGiven(tRoad* road, int parentId, int row, int type, tRoadParTxt* parTxt,
                              int extra1, int extra2, int wantedId);
int  roadAddObjectParTxtAuto(tRoad* road, int parentId, int row, int type,
                             const tRoadParTxt* parTxt, int extra1);
int  roadSetObjectParTxt(tRoad* road, int id, int type, const tRoadParTxt* parTxt);
void roadDeleteObjectParTxt(tRoad* road, int id);
int  roadSetKeepNamedValues(tRoad* road);

/* ---------------- Material, movie and texture texts (RoadParTxtMisc.cpp) ---------------- */

enum { ROAD_MATERIAL_PARTXT_N = 12, ROAD_MOVIE_PARTXT_N = 10 };
struct tRoadMaterialParTxt {
    char* Texts[ROAD_MATERIAL_PARTXT_N];
};
char** roadObjMaterialNames(tRoad* road, int id, int which);
int  roadGetMaterialParTxt(tRoad* road, int id, int which, tRoadMaterialParTxt* parTxt);
int  roadSetMaterialParTxt(tRoad* road, int id, int which, tRoadMaterialParTxt* parTxt);
void roadMaterialParTxtClear(tRoadMaterialParTxt* parTxt);
int  roadGetMovieParTxt(tRoad* road, int linkId, tRoadMovieParTxt* parTxt);
int  roadSetMovieParTxt(tRoad* road, int linkId, tRoadMovieParTxt* parTxt);
void roadMovieParTxtClear(tRoadMovieParTxt* parTxt);
int  roadSetTextureParTxt(tRoad* road, int index, const char* text);
int  roadGetTextureParTxt(tRoad* road, int index, char** out);
/* The visualisation switch of a mesh bump (or of a file segment's mesh) with its retained
 * name; the set takes its value token out of the text. */
int  roadSetHRVParTxt(tRoad* road, int id, char* text);
int  roadGetHRVParTxt(tRoad* road, int id, char** out);

/* ---------------- Road file frame (RoadFile.cpp) ---------------- */

enum { ROAD_FILE_MAJOR = 9, ROAD_FILE_MINOR = 0, ROAD_FILE_DEV_MINOR = 99 };
enum { ROAD_FMT_BUF = 1024 };

int RoadReadFile(tRoad* road, const char* name);
int RoadReadInfo(tRoad* road, tInfo* info);
int RoadWriteInfo(tRoad* road, tInfo* info, const char* prefix);
int RoadWriteFile(tRoad* road, const char* path, const char* prefix);
/* 1 accepted (version set on the handle), 0 refused with the reason in msg (ROAD_FMT_BUF). */
int roadCheckFileIdent(tRoad* road, tInfo* info, const char* prefix, const char* product,
                       char* msg);
/* Whether the file holds object n of a numbered kind ("Link", "Junction", "Route", ...) as the
 * file's version marks one; the count is the first n it does not hold. */
bool roadFileHasObj(int major, tInfo* info, const char* prefix, const char* kind, int n);
int roadFileCountObjs(int major, tInfo* info, const char* prefix, const char* kind);
int roadReadObjTag(tRoad* road, tInfo* info, int id, const char* key);

/* The state of one write: the highest object id it wrote. Kept per write (not per process) so
 * writes of different roads may run side by side. */
struct tRoadWriteState {
    int MaxObjId;
};
void roadWriteNoteId(tRoadWriteState* ws, int id);

/* ---------------- Tokens, writer helpers, file words (RoadFileToken.cpp) ---------------- */

int   roadTokenNext(char** out, const char** cursor);
int   roadTokenNextAfterEq(char** out, const char** cursor);
/* The same with the token made for a record's slots (roadPoolText). */
int   roadTokenNextFor(const tRoadParTxt* owner, char** out, const char** cursor);
int   roadTokenNextAfterEqFor(const tRoadParTxt* owner, char** out, const char** cursor);
void  roadStrCopyN(char* buf, int capacity, const char* text);
/* Formats with the writer's directives into a buffer grown as needed (*buf malloc'ed or NULL,
 * *capacity its size); 0 or -1. */
int   roadValueFormatV(char** buf, int* capacity, const char* format, va_list ap);
int   roadValueFormat(char** buf, int* capacity, const char* format, ...);
char* roadFmtNew(const char* format, ...);
int   roadFmtAppend(char** buf, int* capacity, int replace, const char* format, ...);
int   roadInfoSetFmt(tInfo* info, const char* prefix, const char* name, const char* format, ...);
int   roadInfoSetFmt2(tInfo* info, const char* prefix, const char* name, const char* format, ...);
int   roadWriteObjId(tRoadWriteState* ws, tInfo* info, const char* key, int id, int second);
int   roadWriteOptions(tInfo* info, const char* key, const char* text);

int         roadGCSProjFromStr(const char* s);
const char* roadGCSProjToStr(int v);
int         roadSegTypeFromStr(const char* s);
const char* roadSegTypeToStr(int v);
int         roadSpeedTypeFromStr(const char* s);
const char* roadSpeedTypeToStr(int v);
int         roadNoneStdFromStr(const char* s);
const char* roadNoneStdToStr(int v);
int         roadStdTypeFromStr(const char* s);
const char* roadStdTypeToStr(int v);
int         roadStandardFromStr(const char* s);
const char* roadStandardToStr(int v);

/* ---------------- Materials in road files (RoadFileMaterial.cpp) ----------------
 * "<key>.Material.<n>" of an object (key: the object's full key). A missing key keeps the
 * object's material; an incomplete value is warned and ignored. The writers write nothing for a
 * NULL material; mode (an old texture-key style) has no effect on files of this version. */
void roadReadMaterial(tRoad* road, tInfo* info, int objectId, const char* key, int n);
int  roadWriteMaterial0(tRoad* road, tInfo* info, const char* key, int objectId,
                        const tRoadMaterial* material);
int  roadWriteMaterialN(tRoad* road, tInfo* info, const char* key, int objectId,
                        const tRoadMaterial* material, int mode, int n);

/* ---------------- Road-wide keys, controls, areas (RoadFileHeader.cpp) ----------------
 * prefix: NULL or "Road". Readers give 0. Areas stand without prefix; they are read from Area.0
 * on, after the areas a handle holds already. */
int roadReadTestRunRoadKeys(tRoad* road, tInfo* info);
int roadReadHeader(tRoad* road, tInfo* info, const char* prefix);
int roadWriteHeader(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws);
int roadReadTrfLightCtrls(tRoad* road, tInfo* info, const char* prefix);
int roadWriteTrfLightCtrls(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws);
int roadReadAreas(tRoad* road, tInfo* info);

/* ---------------- Junctions (RoadFileJunction.cpp) ----------------
 * key: "<P>Junction.<n>". A junction that cannot be read gives < 0 (reading then stops). The
 * writer numbers junctions and their arms in slot order over the used slots, the numbers the
 * links' Junctions key gives. */
int roadReadJunction(tRoad* road, tInfo* info, const char* key);
int roadReadJuncRefLines(tRoad* road, tInfo* info, const char* junctionKey, int junctionId);
int roadWriteJunctions(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws);

/* ---------------- Links, segments, lanes (RoadFileLink.cpp, RoadFileLane.cpp) ----------------
 * Keys: the object's key ("Link.3", "Road.Link.3.LaneSection.0" ...). Readers return the new
 * object's id or 0, and a negative value for an object that could not be read. */
struct tRoadSegment;
struct tRoadLane;
struct tRoadLink;
/* The first number of "<objKey>.ID"; -1 when missing or not a number. */
int roadReadObjIdKey(tInfo* info, const char* objKey);
/* knownId: the link's id as its caller read it from "<key>.ID" (roadReadObjIdKey), which the
 * reader then does not ask for again; NULL, the reader reads it. */
int roadReadLink(tRoad* road, tInfo* info, const char* key, const int* knownId = nullptr);
/* 0 added, 1 no Type (end of the list), -14 bad definition, -1 not created. */
int roadReadSegment(tRoad* road, tInfo* info, const char* key, int refLineId);
int roadWriteSegment(tRoad* road, tInfo* info, const char* ownerKey, const tRoadSegment* seg,
                     int number, tRoadWriteState* ws);
int roadWriteLinks(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws);
/* -1 with the key of the lane section that failed in failKey. */
int roadReadLaneSections(tRoad* road, tInfo* info, const char* linkKey, int linkId,
                         char* failKey, int failKeyCap);
int roadReadLanes(tRoad* road, tInfo* info, const char* laneSectionKey, int laneSectionId,
                  int side);
int roadReadLateralOffset(tRoad* road, tInfo* info, const char* key, int parentId);
int roadReadZProfile(tRoad* road, tInfo* info, const char* linkKey, int linkId, int type);
int roadReadNodes9(tRoad* road, tInfo* info, const char* tableKey, int parentId);
int roadReadNodes7(tRoad* road, tInfo* info, const char* tableKey, int parentId);
/* nodes: count node sub-records of 9 texts; the number of rows written. */
int roadWriteNodes9(tRoad* road, tInfo* info, const char* tableKey, int count, char** nodes,
                    tRoadWriteState* ws);
int roadWriteLane(tRoad* road, tInfo* info, const tRoadLane* lane, const char* laneKey,
                  tRoadWriteState* ws);
/* The lateral offset, lane sections and profiles of a link. */
int roadWriteLinkLanes(tRoad* road, tInfo* info, const char* linkKey, tRoadLink* link,
                       tRoadWriteState* ws);

/* ---------------- Paths and routes (RoadFilePath.cpp) ---------------- */

/* Lane, user and connection paths below the prefix (nothing in the older route model); 0. */
int roadReadPaths(tRoad* road, tInfo* info, const char* prefix);
/* The routes (keys without prefix, either model); 0, or -1 when a route ended reading. */
int roadReadRoutes(tRoad* road, tInfo* info, const char* prefix);
/* Paths, then the routes with their driving paths. */
int roadWritePaths(tRoad* road, tInfo* info, const char* prefix, tRoadWriteState* ws);
/* The connection paths of one link or junction, numbered from firstNumber; the next number. */
int roadWriteConPaths(tRoad* road, tInfo* info, const char* prefix, int count,
                      const int* pathIds, int parentId, int firstNumber, tRoadWriteState* ws);

#endif
