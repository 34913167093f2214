/*
 * roadRename.h: names that older road files use for signs, assets, data files and one manoeuvre
 * command, replaced by their current names while such a file is read.
 *
 * A road keeps its own rename tables (key: the object type they are for), freed with the road.
 * The other tables are built into the library and apply by the major version of the file the
 * road was read from; a road not read from a file carries the current version, so nothing
 * applies to it.
 *
 * Threads: the built-in tables are filled before any road is read (the library ships them
 * empty; roadRenameBuiltinAdd is for programs and tests that bring assets of their own) and only
 * read while a road is read in the test-run start thread. A road's own tables belong to that
 * road's thread.
 */
#ifndef KS_ROAD_FILES_ROADRENAME_H
#define KS_ROAD_FILES_ROADRENAME_H

#include "road/core/roadInt.h"
#include "road/files/roadFiles.h"

/* A rename table of a road: two NULL-terminated lists of equal length, heap copies. */
struct tRoadRenameTable {
    int    Key;          /* object type, 601 traffic signs */
    char** OldNames;
    char** NewNames;
};

/* Copies both lists into a new table of the road: 0; -1 for a NULL road or list or lists of
 * different lengths; -4 out of memory (nothing added). */
int  roadRenameTableAdd(tRoad* road, int key, const char* const* oldNames,
                        const char* const* newNames);
/* Frees every table of the road; the road then has none. */
void roadRenameTablesFree(tRoad* road);

/* Renames the type names of a sign's text record (main sign, first and second supplementary
 * sign): the first old name equal to a field replaces it by the current name. */
void roadRenameSignNames(tRoadParTxt* record, const char* const* oldNames,
                         const char* const* newNames);
/* Applies the road's sign tables (key 601; the built-in sign table is added first when the road
 * has no tables yet) to a sign's text record. For files of major version 5 or lower and every
 * sign of the segment-based description; returns 0. */
int  roadUpdateSignNames(tRoad* road, tRoadParTxt* record);
/* Applies the built-in second sign table; for files of major version 6 or lower. Returns 0. */
int  roadUpdateSignNames6(tRoad* road, tRoadParTxt* record);

/* Replaces a texture (file major <= 6), 3-D model (<= 7) and 3-D object (<= 8) file name in
 * place, each table seeing the result of the one before. freeOld: free the replaced string.
 * Every replacement sets the road's names-updated flag. */
void roadUpdateDataFileName(tRoad* road, char** name, int freeOld);
/* Replaces an external road-data file name in place: height data then OpenCRG (<= 6), OpenCRG
 * (7 and 8). */
void roadUpdateCrgFileName(tRoad* road, char** name, int freeOld);
/* Files of major version 6 or lower: "DVAwr <name> <n> 0" becomes "DVArel <name>", and a fourth
 * word 1 becomes 0; the text is changed in place. */
void roadUpdateDVACmd(tRoad* road, char** text);

/* The tables built into the library. */
enum tRoadRenameBuiltin {
    RRB_SignNames = 0,   /* files <= 5 and the segment-based description, via key 601 */
    RRB_SignNames6,      /* files <= 6 */
    RRB_Textures,        /* files <= 6 */
    RRB_Models3D,        /* files <= 7 */
    RRB_Objects3D,       /* files <= 8 */
    RRB_HeightData,      /* files <= 6 */
    RRB_Crg,             /* files <= 8 */
    RRB_Count
};
/* Appends a row to a built-in table: 0, -1 for a bad table or a NULL name. */
int  roadRenameBuiltinAdd(int table, const char* oldName, const char* newName);
/* Empties every built-in table again. */
void roadRenameBuiltinClear(void);

#endif
