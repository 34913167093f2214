/*
 * Internals of the tire library shared by its readers and numerical routines: the TYDEX line
 * reader, section heads, fixed-column fields, units, line lists, channel lists and data tables;
 * the allocation list and the packed symmetric indefinite solver of the smoothing spline; the
 * tridiagonal solver and grid walkers of the grid spline.
 *
 * Threads: as TireLib.h. The grid-spline generation keeps its working state in a record the
 * caller passes, so it is reentrant; everything else here works on the caller's records only.
 */
#ifndef KS_TIRE_LIBRARY_TIRELIBINT_H
#define KS_TIRE_LIBRARY_TIRELIBINT_H

#include "tire/library/TireLib.h"

#include <cstdio>

/* Hands a message to TireErrorHandler when one is installed. */
template <class... A>
inline void tireReport(int level, const char* fmt, A... args)
{
    if (TireErrorHandler != nullptr)
        TireErrorHandler(level, fmt, args...);
}

/* ---- TYDEX text ---- */

enum { TYDEX_LINE_SIZE = 1024 };

enum tTydexSection {
    TYDEX_SEC_UNKNOWN = 0,
    TYDEX_SEC_HEADER = 1,
    TYDEX_SEC_COMMENTS = 2,
    TYDEX_SEC_CONSTANTS = 3,
    TYDEX_SEC_MEASURCHANNELS = 4,
    TYDEX_SEC_CHANNELS = 5,
    TYDEX_SEC_MEASURDATA = 6,
    TYDEX_SEC_DATA = 7,
    TYDEX_SEC_MODELDEFINITION = 8,
    TYDEX_SEC_MODELPARAMETERS = 9,
    TYDEX_SEC_MODELPARAMETERS2D = 10,
    TYDEX_SEC_MODELCOEFFICIENTS = 11,
    TYDEX_SEC_MODELCHANNELS = 12,
    TYDEX_SEC_MODELOUTPUTS = 13,
    TYDEX_SEC_MODELEND = 14,
    TYDEX_SEC_END = 15
};

/* Length of the next significant line, or 0 at the end of the file or after a tab (fatal). */
int tydexReadLine(char* buf, int size, FILE* fp);
/* Section code of the keyword behind "**" (0..15). */
int tydexSectionCode(const char* keyword);
/* Section code of a head line, or -1 when the line is no section head. */
int tydexHeadSection(const char* line);

/* At most n characters of text without blanks around them into dst (n + 1 bytes); returns the
 * position behind the last copied character, 0 for a blank field. */
int strFieldCopy(char* dst, const char* text, int n);
/* The next blank-delimited word of text[0..len) into dst (len + 1 bytes); returns the position
 * behind it, 0 when there is none. */
int strNextWord(char* dst, const char* text, int len);

double unit2si(const char* unit);
double tydexChanUnitFactor(const char* unit);
double tydexParamValue(const char* unit, const char* value, const char* factor);

struct tLineList {
    int    count;
    int    capacity;
    char** lines;
};

tLineList* lineListNew(void);
void lineListAppend(const char* line, tLineList* list);
void lineListFree(tLineList* list);
void lineListPrint(const tLineList* list);
void lineListWrite(const tLineList* list, FILE* fp);

enum { TYDEX_CHAN_NAME = 16 };

struct tTydexChanList {
    int     count;
    int     capacity;
    char  (*names)[TYDEX_CHAN_NAME];
    double* unitFactor;
    double* factor;          /* "Fak" */
    double* offsetBefore;    /* "BO" */
    double* offsetAfter;     /* "CO" */
};

tTydexChanList* chanListNew(void);
void StoreChan(const char* line, int len, tTydexChanList* list);
void chanListFree(tTydexChanList* list);
void chanListPrint(const tTydexChanList* list);
void chanListPrintCols(const tTydexChanList* list);

struct tTydexDataTable {
    int    rows;
    int    columns;     /* -1 until set */
    int    capacity;    /* cells */
    char** cells;       /* row after row */
};

tTydexDataTable* dataTableNew(void);
void StoreData(const char* line, int len, tTydexDataTable* table);
void dataTableFree(tTydexDataTable* table);
void dataTablePrint(const tTydexDataTable* table);

/* ---- Allocation list: blocks of one computation freed together ---- */

enum { ALLOCLIST_MARK = 410, ALLOC_VECTOR = 0, ALLOC_ELEMENTS = 1 };

struct tAllocList;

tAllocList* allocListNew(void);
void* allocListAdd(tAllocList* list, int kind, int count, int elemSize);
int allocListOk(const tAllocList* list);
void allocListFree(tAllocList* list);

/* ---- Packed symmetric indefinite solver (upper triangle by columns, indices from 1) ---- */

int symPackedFactorCond(double* ap, int m, int* kpvt, double* rcond);
int symPackedFactor(double* ap, int m, int* kpvt);
void symPackedSolve(const double* ap, int m, const int* kpvt, double* b);
void symPackedSolveUT(const double* ap, int m, const int* kpvt, double* b);

/* ---- Grid spline helpers ---- */

/* 0 solved, 1 n < 2 or an array missing, 2 numerically singular. rep 1 reuses the stored
 * factorization in lower and diag. */
int trdiag(int n, double* lower, double* diag, double* upper, double* b, int rep);

typedef void (*tGridVisit)(const int* idx, void* ctx);
void gridForEach(int depth, int d, int* counters, const int* bounds, tGridVisit visit, void* ctx);
int gridIndex(int d, const int* strides, const int* idx);
int gridIndexWith(int value, int k, const int* idx, int d, const int* strides);

/* ---- Characteristics ---- */

/* Frees the section line lists the measurement reading keeps until the fits are freed. */
void tireMeasListsFree(void);

#endif
