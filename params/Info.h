/*
 * Info: one parameter file in memory (`tInfo`), and the library-wide settings of the reader.
 *
 * A `tInfo` holds dotted keys, each a string key ("key = value") or a text key ("key:" followed
 * by tab-indented lines), together with the raw lines of the file it was read from: keys that are
 * not changed in memory are written back byte for byte. The format is described in
 * params/FORMAT.md.
 *
 * Ownership: strings handed out by getters belong to the object and stay valid until that key
 * changes or the object is destroyed. Arrays ("new array") are the caller's, freed with free();
 * string lists (`StrVec`) are freed with StrVec_Free.
 *
 * Threads: an object takes no locks; one thread uses it at a time. The library-wide settings
 * (search directories, named values, key-value overrides, the live list) are locked inside. The
 * getters' bookkeeping of keys read (an atomic flag) and names missed (under a lock of the
 * object's, taken only on a miss) also holds when two threads read one object.
 *
 * Results: 0 on success, -1 on failure unless stated; this layer does not log (the access layer
 * in params/InfoAccess.h does).
 */
#ifndef KS_PARAMS_INFO_H
#define KS_PARAMS_INFO_H

#include <cstddef>
#include <cstdint>

#include "base/Log.h"   /* KS_PRINTF */

struct tInfo;

/* Header line every parameter file begins with. */
#define INFO_HEADER_LINE "#QUORVANT1 - Do not remove this line!"

/* ---------------- Read messages ---------------- */

struct tInfoMsg {
    int         Line;   /* 1-based line in File; 0 when the message concerns the file as a whole */
    const char* File;
    const char* Text;
    const char* Src;    /* the offending line as read, or NULL */
};

/* The messages of the last read into an object; owned by the object. */
struct tInfoMsgList {
    int             Count;
    const tInfoMsg* Msg;
};

/* ---------------- Objects ---------------- */

tInfo* InfoCreate(void);                 /* registered in the live list; NULL when out of memory */
int    InfoDestroy(tInfo* inf);          /* NULL is ignored; 0 */

/* Replaces the object's keys by the file's (the object's tags stay). Returns the number of
 * messages (0: clean), or a negative value when the file cannot be read; *msgs (if given) then
 * points to the object's message list. */
int InfoRead(const tInfoMsgList** msgs, tInfo* inf, const char* path);
/* The same for the first nbytes bytes only (a cut last line is dropped, includes are not
 * followed): enough to look at a file's identity. */
int InfoReadHead(tInfo* inf, const char* path, int nbytes);
/* A whole-number key of a file by a scan of its lines instead of a parse, for a file read only
 * for that key. 1 and *value: the file defines the key once, as the line "key = N" (N 1 to 9
 * digits, no leading zero), has no directive and no override names the key, so InfoRead would
 * give N too. 0: only InfoRead can tell. Negative: the file can't be read (InfoRead's value). */
int InfoScanIntKey(const char* path, const char* key, int* value);
/* Writes the header line and the keys in their order. "stdout" and "stderr" write to the
 * console; a file is written as a temporary file in the same folder and renamed. A directory
 * is refused. */
int InfoWrite(tInfo* inf, const char* path);
/* The same without waiting for the file to reach the disk: for files that describe only the
 * running program and are written anew at every start, and for result descriptions, which a
 * power loss makes as worthless as the run's data beside them. Other processes still see the
 * old file or the new one, never a part of it. */
int InfoWriteNoSync(tInfo* inf, const char* path);

const char* InfoGetFileName(const tInfo* inf);   /* "(no associated file)" when none */

/* ---------------- Search directories ---------------- */

/* Replaces the search directories for relative file names (the list is copied; NULL clears).
 * "$(NAME)" in a directory is taken from the environment; a directory naming an undefined
 * variable is skipped. */
int   InfoSetSearchDirs(const char* const* dirs);
/* A new path (free()) of an existing file: an absolute name as it is, a relative one in the first
 * search directory that holds it (the working directory when none are set). NULL when not found.
 * flag 0: regular files only; INFO_FIND_ANY: any entry (a pipe, a folder), for a reader that
 * opens it with Plat_OpenRegular and names what it is. */
enum { INFO_FIND_ANY = 1 };
char* InfoFindFile(const char* name, int flag);

/* ---------------- Keys ---------------- */

enum { INFO_KEY_NONE = 0, INFO_KEY_STRING = 1, INFO_KEY_TEXT = 2 };
int InfoGetKeyKind(tInfo* inf, const char* key);

/* Keys below prefix ("" or NULL: the top level) as a new string list, NULL when there are none.
 * mode 0: the direct children by full name; mode 1: the direct children by their last name
 * component; mode 3: all keys below, by full name. */
enum { INFO_KEYLIST_CHILDREN = 0, INFO_KEYLIST_CHILDNAMES = 1, INFO_KEYLIST_ALL = 3 };
char** InfoGetKeyList(tInfo* inf, const char* prefix, int mode);

/* Getters: -1 when the key is missing (output untouched). Values are given with named values
 * expanded, unless the expansion is switched off. */
int InfoGetString(const char** out, tInfo* inf, const char* key);      /* -1 also for a text key */
int InfoGetStringDef(const char** out, tInfo* inf, const char* key, const char* def);  /* 1: default */
int InfoGetText(const char*** out, tInfo* inf, const char* key);       /* new array; -1 unless text */
int InfoGetInt(int* out, tInfo* inf, const char* key);                 /* decimal */
int InfoGetIntDef(int* out, tInfo* inf, const char* key, int def);     /* 1: default */
int InfoGetLong(int32_t* out, tInfo* inf, const char* key);            /* decimal */
int InfoGetDouble(double* out, tInfo* inf, const char* key);
int InfoGetDoubleDef(double* out, tInfo* inf, const char* key, double def);   /* 1: default */

/* All whitespace-separated values of a string or text key as a new array of rows*|ncols|
 * doubles; the count must be a positive multiple of |ncols|, and equal *rows*|ncols| when *rows
 * is positive on entry. Column after column for ncols > 0 (row r, column c at c*rows+r), row
 * after row for ncols < 0. NULL otherwise. */
double* InfoGetTable(tInfo* inf, const char* key, int ncols, int* rows);
/* The same as a new string list of the value words. */
char**  InfoGetStringTable(tInfo* inf, const char* key, int ncols, int* rows);
/* The same with exactly rows rows (rows > 0). */
char**  InfoGetFixedStringTable(tInfo* inf, const char* key, int ncols, int rows);

/* Setters create the key when missing (a key of the other kind is replaced) and keep its place
 * in the file. A value or line holding a line break is refused (-1): it would end the key. */
int InfoSetString(tInfo* inf, const char* key, const char* value);
int InfoSetStringF(tInfo* inf, const char* key, const char* fmt, ...) KS_PRINTF(3, 4);
int InfoSetInt(tInfo* inf, const char* key, int value);             /* "%d" */
int InfoSetLong(tInfo* inf, const char* key, int32_t value);        /* "%d" */
int InfoSetDouble(tInfo* inf, const char* key, double value);       /* "%g" */
int InfoSetText(tInfo* inf, const char* key, const char* const* lines);   /* lines copied */
/* Sets each of the n string keys keys[i] = values[i] that the object does not hold yet, in
 * order, as n calls of iSetStringIfAbsent would (a key named twice keeps its first value; a name
 * or value that cannot be written is passed over), with one search per key and the names and
 * values copied into one block. The count of keys set; -1 without object or arrays. */
int InfoSetStringsIfAbsent(tInfo* inf, const char* const* keys, const char* const* values, int n);
/* A binary block as a text key: "#BINARY1 <size> <packed size> <crc32 hex>", then the zlib
 * stream in Base64 lines of 76 characters. size <= 0 gives an empty text key. */
int InfoSetBinary(tInfo* inf, const char* key, const void* data, int size);

int InfoRemoveKey(tInfo* inf, const char* key);
/* Moves key b with its lines in front of key a (NULL: to the top). */
int InfoMoveKeyBefore(tInfo* inf, const char* a, const char* b);
/* Inserts a comment line (text without '#' gets "# " in front; NULL or "": an empty line) after
 * the key and its text lines, or at the end when key is NULL. */
int InfoAddCommentAfter(tInfo* inf, const char* key, const char* text);

/* Adds a tag word (kept sorted, no duplicates); the key-value overrides "tag:key" apply to the
 * object from then on. */
int InfoAddTag(tInfo* inf, const char* tag);

/* Calls fn with the name of every live key (not NUL-terminated: len bytes), in the order of
 * definition, while no one changes the object. */
void InfoForEachKeyName(const tInfo* inf, void (*fn)(void* ctx, const char* name, size_t len), void* ctx);

/* ---------------- Misspelt keys ---------------- */

/* Every getter marks the key it reads and notes a name it asks for in vain (the bookkeeping of
 * a read: nothing is kept for keys read again). This calls fn for each key defined by the file
 * or one of its includes that no getter has read while a name a slip of the keyboard away from
 * it was asked for and not found, or is a key that was read (meant: the nearest such name; file:
 * the file that defines the key), once per key and read of the file. Names that differ in a number (DrivMan.0 and
 * DrivMan.1) are never taken for slips. Returns the number of such keys; fn may be NULL. */
int InfoForEachNearMiss(tInfo* inf, void (*fn)(void* ctx, const char* key, const char* file, const char* meant),
                        void* ctx);
/* Library-wide: with 0 a getter notes no name it asks for in vain (no lock, nothing kept), for
 * the simulation's cycles, where no key is to be read; 1 (the default) notes them again. */
void InfoSetMissNotes(int on);
/* The same for one object: INFO_MISS_NAMES at its creation. INFO_MISS_PATTERNS keeps each name
 * asked for in vain with its numbers left out ("Link.#.Friction"), once per kind of name, for a
 * reader that asks for many absent optional keys of numbered objects (a road file of 10 000
 * links: 1.6 million names, a few hundred kinds); a key is then a slip of such a name with the
 * numbers of the key ("Link.7.Frction" of "Link.7.Friction"), and the keys read are not
 * compared (a reader of numbered objects asks for each name of each). INFO_MISS_OFF keeps
 * nothing.
 * Returns the previous setting, -1 for NULL. */
enum { INFO_MISS_OFF = 0, INFO_MISS_NAMES = 1, INFO_MISS_PATTERNS = 2 };
int InfoSetMissNotesOf(tInfo* inf, int mode);
/* Names (one part each: "Friction") a reader may ask for below any key and leaves out where it
 * knows the file holds none: a key "<any>.<a slip of such a name>" that nothing read is named
 * as one. 0, or -1 for NULL. */
int InfoNoteMissNames(tInfo* inf, const char* const* names, int n);
/* Marks a key set in memory as defined by file, so that the check above names it when nothing
 * reads it: for a reader of another format that puts a file's keys into the object. A key a
 * file of the object defines stays that file's. 0, or -1 when the object has no such key. */
int InfoSetKeySource(tInfo* inf, const char* key, const char* file);
/* The key-value overrides (InfoSetKeyValue) that no object read, while the near-miss check of an
 * object (InfoForEachNearMiss) found the key the override set there beside a name a slip away
 * (meant: the nearest such name of all objects): fn for each, once per override set. Returns
 * their number; fn may be NULL. */
int InfoForEachKeyValueMiss(void (*fn)(void* ctx, const char* key, const char* meant), void* ctx);

/* ---------------- Named values ---------------- */

/* Library-wide: with 0 the getters give values as written, named-value forms included. */
void InfoSetNamedValueExpansion(int on);
/* The present setting (1 on, 0 off), so a caller that switches it can put it back. */
int  InfoGetNamedValueExpansion(void);
/* Global named values; they beat the value written in a "$name=value" form. */
void InfoClearNamedValues(void);
int  InfoSetNamedValue(const char* name, const char* value);     /* value NULL removes */
int  InfoGetNamedValueCount(void);
/* Sorted by name; the strings stay valid until the named values change. */
int  InfoGetNamedValueByIndex(int idx, const char** name, const char** value);

/* ---------------- Key-value overrides ---------------- */

/* "key" applies to every file read later, "Tag:key" to objects with that tag. A value holding
 * line breaks is a text value. */
void InfoClearKeyValues(void);
int  InfoRemoveKeyValue(const char* key);
int  InfoSetKeyValue(const char* key, const char* value);
int  InfoGetKeyValueCount(void);
/* *value is NULL for a text override, whose lines come as a new string list in *lines (NULL for
 * a string override); key and value stay valid until the overrides change. */
int  InfoGetKeyValueByIndex(int idx, const char** key, const char** value, char*** lines);

#endif
