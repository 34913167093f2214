/*
 * MData: tabulated data on a grid of up to three axes (x1, x2, x3) with a vector of float
 * values at every grid point. The in-memory form of a mapping entry "MData" and the input from
 * which lookup and spline maps are built.
 *
 * Table layout: element k of grid point (i1, i2, i3) lies at
 *   k + vectorSize * (i1 + max(x1Count,1) * (i2 + max(x2Count,1) * i3)),
 * the vector element fastest. An absent axis (count <= 0) counts as one point with index 0.
 * An axis is equidistant when its inverse step is non-zero (its value i is then
 * start + i / invStep, whatever its array holds), listed otherwise. The record owns its arrays.
 */
#ifndef KS_NUMERICS_MDATA_H
#define KS_NUMERICS_MDATA_H

#include <cstdint>
#include <cstdio>
#include <vector>

struct tInfo;

struct MData {
    int32_t x1Count = 0, x2Count = 0, x3Count = 0;   /* <= 0: axis absent (stored unchanged) */
    int32_t vectorSize = 0;                          /* <= 0: no value table */
    double x1Start = 0, x1End = 0;
    double x2Start = 0, x2End = 0;
    double x3Start = 0, x3End = 0;
    double x1InvStep = 0, x2InvStep = 0, x3InvStep = 0;   /* points per axis unit; 0: listed */
    std::vector<double> x1Values, x2Values, x3Values;     /* empty: absent */
    std::vector<float> values;                            /* empty: no table */
};

MData* MData_New(int32_t x1Count, int32_t x2Count, int32_t x3Count, int32_t vectorSize);
/* Fixes start, end and mode (0 listed, 1 equidistant, other: unchanged) of every axis.
 * 1 when an equidistant axis has equal start and end (the later axes stay as they were). */
int    MData_SetAxes(MData* md, int32_t mode1, int32_t mode2, int32_t mode3);
void   MData_Delete(MData* md);
void   MData_SetValue(MData* md, int32_t i1, int32_t i2, int32_t i3, int32_t k, double value);
double MData_GetValue(const MData* md, int32_t i1, int32_t i2, int32_t i3, int32_t k);
void   MData_SetX1Value(MData* md, int32_t i, double value);
void   MData_SetX2Value(MData* md, int32_t i, double value);
void   MData_SetX3Value(MData* md, int32_t i, double value);
double MData_GetX1Value(const MData* md, int32_t i);
double MData_GetX2Value(const MData* md, int32_t i);
double MData_GetX3Value(const MData* md, int32_t i);
int32_t MData_GetX1Count(const MData* md);
int32_t MData_GetX2Count(const MData* md);
int32_t MData_GetX3Count(const MData* md);
int32_t MData_GetVectorSize(const MData* md);
void   MData_Print(FILE* fp, const MData* md);
/* Replaces *pmd by a copy with the counts and the vector size changed by the given amounts.
 * 0 on success; -1 when the new record can't be made (*pmd then stays as it was). */
int    MData_Resize(MData** pmd, int32_t d1, int32_t d2, int32_t d3, int32_t dv);
/* Moves the contents in place along x1, x2, x3 and the vector elements, in this order. */
void   MData_Shift(MData* md, int32_t d1, int32_t d2, int32_t d3, int32_t dv);

/* The mapping entry of type "MData" below the prefix text (NULL or "": none; "." is appended
 * when missing). The reader returns NULL when the type is not "MData", an axis can't be read or
 * the table does not hold exactly one number per value; nothing half-built is handed out. */
MData* MData_ReadParam(tInfo* inf, const char* prefix);
void   MData_WriteParam(tInfo* inf, const MData* md, const char* prefix);

/* A two-axis MData (vector size 1) from text lines of three numbers x y z, grouped by x (lines
 * whose x differ by less than tol), each group resampled onto one evenly spaced grid of
 * min(10 * groups, 1000) by min(10 * largest group, 1000) points. The columns are scaled by sx,
 * sy and sz. Empty, blank and '#' lines are skipped. NULL after an error message (class
 * EC_Init) beginning with msgPrefix. reserved has no effect. */
MData* MData_NewFromXYZLines(const char* const* lines, const char* msgPrefix, const char* xName,
                             const char* yName, int reserved, double sx, double sy, double sz,
                             double tol);

/* The same without the x3 axis (x3 count, index, mode and shift 0). */
MData* MData2D_New(int32_t x1Count, int32_t x2Count, int32_t vectorSize);
int    MData2D_SetAxes(MData* md, int32_t mode1, int32_t mode2);
void   MData2D_Delete(MData* md);
void   MData2D_SetValue(MData* md, int32_t i1, int32_t i2, int32_t k, double value);
double MData2D_GetValue(const MData* md, int32_t i1, int32_t i2, int32_t k);
void   MData2D_SetX1Value(MData* md, int32_t i, double value);
void   MData2D_SetX2Value(MData* md, int32_t i, double value);
double MData2D_GetX1Value(const MData* md, int32_t i);
double MData2D_GetX2Value(const MData* md, int32_t i);
int32_t MData2D_GetX1Count(const MData* md);
int32_t MData2D_GetX2Count(const MData* md);
int32_t MData2D_GetVectorSize(const MData* md);
void   MData2D_Print(FILE* fp, const MData* md);
int    MData2D_Resize(MData** pmd, int32_t d1, int32_t d2, int32_t dv);
void   MData2D_Shift(MData* md, int32_t d1, int32_t d2, int32_t dv);
MData* MData2D_ReadParam(tInfo* inf, const char* prefix);
void   MData2D_WriteParam(tInfo* inf, const MData* md, const char* prefix);

#endif
