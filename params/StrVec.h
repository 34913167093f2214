/*
 * String lists and text objects.
 *
 * A string list is a NULL-terminated array of heap strings; the list and its strings are freed
 * together with StrVec_Free. A text object is a growable string list, for building the lines of
 * a text key (its Lines can be handed to InfoSetText as they are).
 */
#ifndef KS_PARAMS_STRVEC_H
#define KS_PARAMS_STRVEC_H

#include <cstring>   /* strtok_r: the libc one */

/* Splits s at sep (0: at line ends, "\r\n" included) into a new list. Empty pieces are kept,
 * except after a final separator. NULL for s NULL. */
char** StrVec_Split(const char* s, char sep);
int    StrVec_Count(const char* const* list);   /* 0 for NULL */
char** StrVec_Dup(const char* const* list);     /* deep copy; NULL for NULL */
void   StrVec_Free(char** list);                /* NULL is ignored */

struct tTxtObj {
    int    Count;
    int    Capacity;   /* lines that fit before the array grows */
    char** Lines;      /* Count heap lines, then NULL */
};

tTxtObj* TxtObj_New(int n);                               /* room for n lines (16 when n <= 0) */
tTxtObj* TxtObj_NewFromList(const char* const* lines);    /* copies of the lines */
int      TxtObj_AppendList(tTxtObj* t, const char* const* lines);
int      TxtObj_Insert(tTxtObj* t, int idx, const char* line);   /* idx -1: append; 0 or -1 */
void     TxtObj_Clear(tTxtObj* t);
void     TxtObj_Delete(tTxtObj* t);                       /* NULL is ignored */

#endif
