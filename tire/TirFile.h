/*
 * Reader of Magic Formula property files (".tir"): sections in square brackets, subsections in
 * parentheses, "key = value" lines with comments, and tables under column headers in braces.
 * Everything lands in the tire's parameter object under short dotted names ("Long.PCX1",
 * "Dim.UNLOADED_RADIUS") and only where the object has no such key yet, so a tire data set can
 * override single coefficients of its property file.
 *
 * Threads: called from the formula kinds' New in the test-run start thread. The only module
 * state is the set of shared parses (TirFile_ShareReads), filled and cleared by that thread
 * under a lock.
 */
#ifndef KS_TIRE_TIRFILE_H
#define KS_TIRE_TIRFILE_H

#include <cstdio>

struct tInfo;
struct tTxtObj;

/* Reads the property file at path into inf and checks its header (type "tir", version 2 or 3,
 * format "ASCII"). 0, or -1 after the message "Tire MagicFormula: ...". */
int   TirFile_Read(tInfo* inf, const char* path);
/* While on (per thread), TirFile_Read parses a file once and plays the recorded parse into
 * every later object reading the same file (same path, device, inode, size and modification
 * time), with the same keys, comments and warnings in the same order. The tire creation turns
 * it on for the wheels of a test run. */
void  TirFile_ShareReads(int on);
/* Drops the shared parses: the next read of each file parses it again. */
void  TirFile_ForgetShared(void);
/* Parses an open property file into inf (path for messages) and sets "FileIdent" to the
 * property file's identity. 0. */
int   TirFile_Parse(tInfo* inf, FILE* fp, const char* path);
/* The name in a section, subsection, table header or key line: the first word of text before
 * term ("}": all words before it, joined by ","), without "<...>" units and "$" comments; cut
 * to size - 1 characters. */
void  TirFile_Token(char* out, int size, const char* text, char term);
/* "prefix[.subsection][.key]" with the section's short prefix; a heap string (free()). */
char* TirFile_KeyName(const char* section, const char* subsection, const char* key);
/* Stores the rows of a table as a text key, unless inf already has the key. The comment table
 * of the header becomes "Description" with its quotes removed. 0, or -1 when not stored. */
int   TirFile_StoreTable(tInfo* inf, const char* section, const char* subsection,
                         const char* table, const tTxtObj* rows);

#endif
