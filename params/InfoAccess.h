/*
 * The access layer every model reads its parameters through.
 *
 * Required getters log "No entry '%s', file '%s'" (error class EC_Init) for a missing key, add
 * one to iGetErrorCount() and give 0 or NULL. "Missing" means: the key is absent, is a text key
 * where one line is wanted, or its value is empty, blank or begins with '#' after blanks.
 * Getters with a default never log; the string ones take the default only for an absent key,
 * the number ones for any missing value.
 *
 * Readers compare iGetErrorCount() (and Log_nError) before and after a block of reads.
 * Tables come column after column (row r, column c at c*rows+r) for ncols > 0, row after row for
 * ncols < 0. Returned arrays are new and freed by the caller with free(); their strings belong
 * to the object.
 */
#ifndef KS_PARAMS_INFOACCESS_H
#define KS_PARAMS_INFOACCESS_H

#include <cstdint>

#include "params/Info.h"

int iGetErrorCount(void);

const char* iGetString(tInfo* inf, const char* key);
const char* iGetStringDef(tInfo* inf, const char* key, const char* def);   /* def may be NULL */
/* As the above, trying key + "." KS_PLATFORM first. */
const char* iGetStringPlatform(tInfo* inf, const char* key);
const char* iGetStringPlatformDef(tInfo* inf, const char* key, const char* def);

/* strtol with base 0 (decimal, 0x hexadecimal, leading-0 octal), limited to 32 bits. */
int     iGetInt(tInfo* inf, const char* key);
int     iGetIntDef(tInfo* inf, const char* key, int def);
int32_t iGetLong(tInfo* inf, const char* key);
int32_t iGetLongDef(tInfo* inf, const char* key, int32_t def);
/* 1 for "y", "yes", "on" (any case) or a non-zero number, else 0. */
int     iGetBool(tInfo* inf, const char* key);
int     iGetBoolDef(tInfo* inf, const char* key, int def);
/* atof: "1.5x" gives 1.5, "abc" gives 0. A value that is no finite number ("nan", "inf", "1e999")
 * logs "Not a finite number '%s' in '%s', file '%s'" (one counted error) and gives 0 or def. */
double  iGetDouble(tInfo* inf, const char* key);
double  iGetDoubleDef(tInfo* inf, const char* key, double def);

/* The lines of a text key, or the value of a string key as one line, in a new NULL-terminated
 * array (the caller frees the array only). */
const char** iGetText(tInfo* inf, const char* key);
const char** iGetTextOpt(tInfo* inf, const char* key);   /* NULL without message when missing */

/* A table word that is no finite number ("nan", "inf", "1e999") makes every table getter below
 * log "Not a finite number '%s' in '%s', file '%s'", count one error and fail as for a missing
 * table (iGetTableBufOpt -1, the ...Def getters def). */
/* Required tables: NULL, *rows 0 and one counted error "Missing entry '%s', file '%s'" or
 * "Syntax error '%s', file '%s'" when the key is missing or is no table of ncols columns. */
double* iGetTable(tInfo* inf, const char* key, int ncols, int* rows);
float*  iGetTableFloat(tInfo* inf, const char* key, int ncols, int* rows);
/* Optional tables: def without message when missing; when present but unreadable
 * "Wrong number of elements or syntax error in '%s', file '%s'", one counted error, and def. */
double* iGetTableDef(tInfo* inf, const char* key, double* def, int ncols, int* rows);
float*  iGetTableFloatDef(tInfo* inf, const char* key, float* def, int ncols, int* rows);
/* Into the caller's buffer of cap values; the rest of it is left untouched. 0, or -1 with *rows
 * 0: "Too many points for table '%s', file '%s'" (+1); missing or unreadable: the messages of
 * iGetTable (+2); no values (+1, no message). */
int iGetTableBuf(tInfo* inf, const char* key, double* buf, int cap, int ncols, int* rows);
/* 0 read; 1 missing (no message); 1 unreadable, with the "Wrong number..." message (not
 * counted); -1 (+1, no message) with too many values or none. *rows 0 unless read. */
int iGetTableBufOpt(tInfo* inf, const char* key, double* buf, int cap, int ncols, int* rows);

int iKeyExists(tInfo* inf, const char* key);     /* a string or text key, even an empty one */
int iKeyHasValue(tInfo* inf, const char* key);   /* a non-empty string key or a text key with lines */

/* Reads a file into the object: 0; 1 with syntax messages (the object holds what could be read);
 * negative when the file cannot be read ("%s%sCan't read file '%s': %s" with the label). The
 * messages go into *msgs when given, else they are logged under the label. */
int  iReadFile(const tInfoMsgList** msgs, tInfo* inf, const char* path, const char* label);
/* Reads a file and copies all its keys into the object; a missing file is skipped (0). */
int  iMergeFile(const tInfoMsgList** msgs, tInfo* inf, const char* path, const char* label);
void iPrintErrors(const tInfoMsgList* msgs);
int  iWriteFile(tInfo* inf, const char* path);    /* logs its failure */

int iSetStringF(tInfo* inf, const char* key, const char* fmt, ...) KS_PRINTF(3, 4);  /* 2048 bytes */
int iSetStringIfAbsent(tInfo* inf, const char* key, const char* value);    /* 1: it existed */
int iSetTextIfAbsent(tInfo* inf, const char* key, const char* const* lines);
/* Gives the old key's value the new name, at the old key's place (a key of the new name is
 * replaced). */
int iRenameKey(tInfo* inf, const char* oldKey, const char* newKey);

/* Warns about each probable misspelling InfoForEachNearMiss finds: "Key '%s' in '%s' is not
 * used; did you mean '%s'?" (EC_Init, notes no warning limit counts), the file named relative to
 * base (a folder; NULL: as read). The number of warnings. */
int iWarnNearMisses(tInfo* inf, const char* base);
/* The same over a list of objects (NULL entries and repeats skipped), a key of one file named
 * once however many objects read that file (the wheels' tire data set). */
int iWarnNearMissesOf(tInfo* const* list, int n, const char* base);
/* Warns (EC_Init) about each key-value override InfoForEachKeyValueMiss finds: "Key '%s' given
 * by -kv is not used; did you mean '%s'?". Once all objects of a start had their check. */
int iWarnKeyValueMisses(void);

/* Over a NULL-terminated list of objects: the first whose key has a value, else fallback (the
 * last of the list when fallback is NULL). */
tInfo*      iListFindKey(tInfo* const* list, const char* key, tInfo* fallback);
/* The string value of the first object that has the key, else def. */
const char* iListGetStringDef(tInfo* const* list, const char* key, const char* def);

#endif
