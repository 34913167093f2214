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

/* ---- Measured tyre points ---- */

/* Variables of a measured point, in the order of the counts, minima and maxima. */
enum { MEAS_SLIP = 0, MEAS_INCL = 1, MEAS_LOAD = 2, MEAS_FORCE = 3, MEAS_MZ = 4, MEAS_MX = 5,
       MEAS_NVAR = 6 };

/* Third variable of a record. */
enum { MEAS_THIRD_NONE = -1, MEAS_THIRD_INCL = 0, MEAS_THIRD_ADDPARAM = 1 };

/* The measured points of one characteristic family: st_XForce holds Fx in force, st_YForce Fy
 * in force, Mz in Ztorque and Mx in Xtorque. Point i has index i in every array; a variable is
 * present for a characteristic when its count equals the characteristic's count. Each array
 * holds nalloc entries, one more than the points. Values are SI: N, Nm, rad. */
struct tMeasForce {
    int     axisSystem;       /* force channel of the last stored block: 0, 1 "C", 2 "H", 3 "W" */
    int     nalloc;
    int     third;            /* MEAS_THIRD_* */
    int     count[MEAS_NVAR];
    double  min[MEAS_NVAR];
    double  max[MEAS_NVAR];
    double* slip;             /* longitudinal slip, or slip angle in rad */
    double* inclangl;         /* inclination angle in rad, or the additional parameter */
    double* load;             /* N */
    double* force;            /* N */
    double* Ztorque;          /* Nm */
    double* Xtorque;          /* Nm */
    int     leftOut[MEAS_NVAR]; /* 1: some blocks lack the variable, so no characteristic uses it */
};

/* The array of variable k (MEAS_*). */
inline double*& measVar(tMeasForce* m, int k)
{
    double** v[MEAS_NVAR] = {&m->slip, &m->inclangl, &m->load, &m->force, &m->Ztorque, &m->Xtorque};
    return *v[k];
}

/* The converted values of one measurement block, row after row. */
struct tMeasData {
    int     rows;
    int     columns;          /* -1 until the data section begins */
    int     capacity;         /* values allocated */
    int     valuesPerLine;
    double* values;
};

tMeasForce* measForceNew(void);
void measForceFree(tMeasForce* m);
tMeasData* measDataNew(void);
void measDataPrint(const tMeasData* d);
void measDataFree(tMeasData* d);

/* Reads every measurement file of a row of the tyre file's table into the two records. */
void TireReadMeasFiles(tTireParams* p, tTydexChanList* chans, int transform, int row,
                       const tTydexDataTable* table, tMeasForce* x, tMeasForce* y);
/* Reads one open measurement file; kind (4 bytes) gets the kind of the last stored block. */
void TireReadMeasFile(tTireParams* p, FILE* fp, char* kind, int transform, tMeasForce* x,
                      tMeasForce* y);
void measReadRow(FILE* fp, const char* line, int len, tMeasData* d, const tTydexChanList* chans);
/* Appends the block's points to x ("FX") or y ("FY" or no channel); 0, or -1 when the block
 * was refused. */
int measStoreBlock(char* kind, const tTydexChanList* chans, const tMeasData* d, tMeasForce* x,
                   tMeasForce* y);
void measToCAxes(const tTireParams* p, tMeasForce* y, int first);
void measForcePrint(const tMeasForce* x, const tMeasForce* y);

/* Preparation before the fits. */
void CurvTrsfCorr(const tTireParams* p, tMeasForce* y);
void measAddSupportPoints(tMeasForce* m);

/* Fit of characteristic idx (1 Fx, 2 Fy, 3 Mz, 4 Mx) over its measured points; null when the
 * index is wrong or the characteristic has no point. */
tSmoothSpline* TireFitChar(int idx, const tTireParams* p, const tMeasForce* m);
/* Largest |spline - value| over the spline's points (coordinates input after input); -1 when
 * the spline has no point. */
double TireFitCheck(const double* coords, const double* values, tSmoothSpline* s);

/* The end of the whole process after a fatal measurement or fitting error (exit code 1, the
 * log flushed first). Tests and fuzz targets may replace it; when it returns, the reading
 * stops as after a fatal reading error (ZORTIRE_ErrInd 101). */
typedef void (*tTireFatalEnd)(int code);
extern tTireFatalEnd TireFatalEnd;
void tireFatalEnd(void);

#endif
