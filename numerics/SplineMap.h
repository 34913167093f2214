/*
 * Natural cubic spline maps y(x) and bicubic spline maps z(x1, x2), each in two precisions
 * (SplineMap / SplineMap2D keep float coefficients, SplineMapDbl / SplineMap2DDbl double ones),
 * scalar or vector-valued, and their binary form.
 *
 * Each axis is equidistant (local coordinate in steps) or listed (local coordinate in axis units,
 * found by a binary search); the interval function stored in the record decides. Evaluation
 * extrapolates with the border pieces, allocates nothing and only reads the map, so any number
 * of threads may evaluate one map. Constructors return NULL without a message on bad input.
 *
 * The record fields from the format word to the last reserved field mirror the header of the
 * binary form; a map that was read keeps the reserved bytes of its file.
 */
#ifndef KS_NUMERICS_SPLINEMAP_H
#define KS_NUMERICS_SPLINEMAP_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "numerics/MData.h"

/* One cubic piece p(t) = ((d t + c) t + b) t + a. */
template <typename T>
struct tSplineCell {
    T d, c, b, a;
};

/* Bicubic cell: row r is R_r(t) = ((P[r][0] t + P[r][1]) t + P[r][2]) t + P[r][3], and
 * z(t, u) = ((R_0 u + R_1) u + R_2) u + R_3 (row 0 carries the u^3 terms). */
template <typename T>
struct tSplineCell2D {
    T P[4][4];
};

/* Piece index of x on one axis (n pieces) and the local coordinate t. */
template <typename T>
using tSplineIntervalFunc = int32_t (*)(double start, double invStep, int32_t n, const T* axis,
                                        double x, double* t);

template <typename T>
struct tSplineMapT {
    int32_t formatWord = 1;
    int32_t intervalCount = 0;       /* pieces per element: points - 1, or 1 for one point */
    int32_t vectorSize = 0;
    int32_t reserved0 = 0;
    double xStart = 0;
    double xEnd = 0;
    double invStep = 0;              /* intervals per x unit on an equidistant axis with length */
    int32_t cellCount = 0;           /* intervalCount * vectorSize */
    int32_t reserved1 = 0;
    uint8_t reserved2[8] = {};
    std::vector<T> xValues;          /* listed axis points; empty when equidistant */
    std::vector<tSplineCell<T>> cells;   /* piece i, element k at i * vectorSize + k */
    tSplineIntervalFunc<T> intervalFn = nullptr;
};

template <typename T>
struct tSplineMap2DT {
    int32_t formatWord = 1;
    int32_t x1IntervalCount = 0;     /* K1 = x1 points - 1 */
    int32_t x2IntervalCount = 0;     /* K2 = x2 points - 1 */
    int32_t vectorSize = 0;
    double x1Start = 0, x1End = 0;
    double x2Start = 0, x2End = 0;
    double x1InvStep = 0, x2InvStep = 0;
    uint8_t reserved0[8] = {};
    int32_t cellCount = 0;           /* K1 * K2 * vectorSize */
    int32_t reserved1 = 0;
    uint8_t reserved2[8] = {};
    std::vector<T> x1Values, x2Values;
    std::vector<tSplineCell2D<T>> cells;  /* element k of cell (i, j) at k + V * (i + K1 * j) */
    tSplineIntervalFunc<T> x1IntervalFn = nullptr, x2IntervalFn = nullptr;
};

struct SplineMap : tSplineMapT<float> {};
struct SplineMapDbl : tSplineMapT<double> {};
struct SplineMap2D : tSplineMap2DT<float> {};
struct SplineMap2DDbl : tSplineMap2DT<double> {};

/* ---------------- Interval functions ---------------- */

int32_t SplineMap_IdxEquidist(double start, double invStep, int32_t n, const float* axis, double x,
                              double* t);
int32_t SplineMap_IdxListed(double start, double invStep, int32_t n, const float* axis, double x,
                            double* t);
int32_t SplineMapDbl_IdxEquidist(double start, double invStep, int32_t n, const double* axis,
                                 double x, double* t);
int32_t SplineMapDbl_IdxListed(double start, double invStep, int32_t n, const double* axis,
                               double x, double* t);

/* ---------------- One-dimensional maps ---------------- */

/* mode 0 listed, 1 equidistant; fewer than 3 points are always equidistant. y of the vector
 * form: vectorSize values per point, the element fastest. */
SplineMap* SplineMap_New(const float* x, const float* y, int32_t n, int mode);
SplineMap* SplineMap_NewVec(const float* x, int32_t n, const float* y, int32_t vectorSize,
                            int mode);
SplineMap* SplineMap_NewFromMData(const MData* md, int mode);
SplineMap* SplineMap_NewResampled(const MData* md, int32_t m);
/* n empty records (format word 1), freed with SplineMap_DeleteArray. */
SplineMap* SplineMap_NewArray(int32_t n);
void       SplineMap_DeleteArray(SplineMap* maps);
void       SplineMap_Delete(SplineMap* map);
double     SplineMap_Eval(const SplineMap* map, double x);
void       SplineMap_EvalVec(const SplineMap* map, double x, double* out);
double     SplineMap_EvalDeriv(const SplineMap* map, double x);
void       SplineMap_EvalDerivVec(const SplineMap* map, double x, double* out);
double     SplineMap_GetXStart(const SplineMap* map);
double     SplineMap_GetXEnd(const SplineMap* map);
int32_t    SplineMap_GetIntervalCount(const SplineMap* map);
int32_t    SplineMap_GetVectorSize(const SplineMap* map);
double     SplineMap_GetXValue(const SplineMap* map, int32_t i);

SplineMapDbl* SplineMapDbl_New(const double* x, const double* y, int32_t n, int mode);
SplineMapDbl* SplineMapDbl_NewVec(const double* x, int32_t n, const double* y, int32_t vectorSize,
                                  int mode);
SplineMapDbl* SplineMapDbl_NewFromMData(const MData* md, int mode);
SplineMapDbl* SplineMapDbl_NewResampled(const MData* md, int32_t m);
SplineMapDbl* SplineMapDbl_NewArray(int32_t n);
void          SplineMapDbl_DeleteArray(SplineMapDbl* maps);
void          SplineMapDbl_Delete(SplineMapDbl* map);
double        SplineMapDbl_Eval(const SplineMapDbl* map, double x);
void          SplineMapDbl_EvalVec(const SplineMapDbl* map, double x, double* out);
double        SplineMapDbl_EvalDeriv(const SplineMapDbl* map, double x);
void          SplineMapDbl_EvalDerivVec(const SplineMapDbl* map, double x, double* out);
double        SplineMapDbl_GetXStart(const SplineMapDbl* map);
double        SplineMapDbl_GetXEnd(const SplineMapDbl* map);
int32_t       SplineMapDbl_GetIntervalCount(const SplineMapDbl* map);
int32_t       SplineMapDbl_GetVectorSize(const SplineMapDbl* map);
double        SplineMapDbl_GetXValue(const SplineMapDbl* map, int32_t i);

/* ---------------- Two-dimensional maps ---------------- */

/* Tables: element k at x1 point i and x2 point j at k + V * (i + n1 * j). */
SplineMap2D* SplineMap2D_New(const float* x1, int32_t n1, const float* x2, int32_t n2,
                             const float* z, int mode1, int mode2);
SplineMap2D* SplineMap2D_NewVec(const float* x1, int32_t n1, const float* x2, int32_t n2,
                                const float* z, int32_t vectorSize, int mode1, int mode2);
SplineMap2D* SplineMap2D_NewFromMData(const MData* md, int mode1, int mode2);
SplineMap2D* SplineMap2D_NewResampled(const MData* md, int32_t m1, int32_t m2);
SplineMap2D* SplineMap2D_NewArray(int32_t n);
void         SplineMap2D_DeleteArray(SplineMap2D* maps);
void         SplineMap2D_Delete(SplineMap2D* map);
double       SplineMap2D_Eval(const SplineMap2D* map, double x1, double x2);
void         SplineMap2D_EvalVec(const SplineMap2D* map, double x1, double x2, double* out);
double       SplineMap2D_EvalDX1(const SplineMap2D* map, double x1, double x2);
double       SplineMap2D_EvalDX2(const SplineMap2D* map, double x1, double x2);
int          SplineMap2D_EvalDX1Vec(const SplineMap2D* map, double x1, double x2, double* out);
int          SplineMap2D_EvalDX2Vec(const SplineMap2D* map, double x1, double x2, double* out);
double       SplineMap2D_GetX1Start(const SplineMap2D* map);
double       SplineMap2D_GetX1End(const SplineMap2D* map);
double       SplineMap2D_GetX2Start(const SplineMap2D* map);
double       SplineMap2D_GetX2End(const SplineMap2D* map);
int32_t      SplineMap2D_GetX1IntervalCount(const SplineMap2D* map);
int32_t      SplineMap2D_GetX2IntervalCount(const SplineMap2D* map);
int32_t      SplineMap2D_GetVectorSize(const SplineMap2D* map);
double       SplineMap2D_GetX1Value(const SplineMap2D* map, int32_t i);
double       SplineMap2D_GetX2Value(const SplineMap2D* map, int32_t i);

SplineMap2DDbl* SplineMap2DDbl_New(const double* x1, int32_t n1, const double* x2, int32_t n2,
                                   const double* z, int mode1, int mode2);
SplineMap2DDbl* SplineMap2DDbl_NewVec(const double* x1, int32_t n1, const double* x2, int32_t n2,
                                      const double* z, int32_t vectorSize, int mode1, int mode2);
SplineMap2DDbl* SplineMap2DDbl_NewFromMData(const MData* md, int mode1, int mode2);
SplineMap2DDbl* SplineMap2DDbl_NewResampled(const MData* md, int32_t m1, int32_t m2);
SplineMap2DDbl* SplineMap2DDbl_NewArray(int32_t n);
void            SplineMap2DDbl_DeleteArray(SplineMap2DDbl* maps);
void            SplineMap2DDbl_Delete(SplineMap2DDbl* map);
double          SplineMap2DDbl_Eval(const SplineMap2DDbl* map, double x1, double x2);
void            SplineMap2DDbl_EvalVec(const SplineMap2DDbl* map, double x1, double x2,
                                       double* out);
double          SplineMap2DDbl_EvalDX1(const SplineMap2DDbl* map, double x1, double x2);
double          SplineMap2DDbl_EvalDX2(const SplineMap2DDbl* map, double x1, double x2);
int             SplineMap2DDbl_EvalDX1Vec(const SplineMap2DDbl* map, double x1, double x2,
                                          double* out);
int             SplineMap2DDbl_EvalDX2Vec(const SplineMap2DDbl* map, double x1, double x2,
                                          double* out);
double          SplineMap2DDbl_GetX1Start(const SplineMap2DDbl* map);
double          SplineMap2DDbl_GetX1End(const SplineMap2DDbl* map);
double          SplineMap2DDbl_GetX2Start(const SplineMap2DDbl* map);
double          SplineMap2DDbl_GetX2End(const SplineMap2DDbl* map);
int32_t         SplineMap2DDbl_GetX1IntervalCount(const SplineMap2DDbl* map);
int32_t         SplineMap2DDbl_GetX2IntervalCount(const SplineMap2DDbl* map);
int32_t         SplineMap2DDbl_GetVectorSize(const SplineMap2DDbl* map);
double          SplineMap2DDbl_GetX1Value(const SplineMap2DDbl* map, int32_t i);
double          SplineMap2DDbl_GetX2Value(const SplineMap2DDbl* map, int32_t i);

/* ---------------- Binary form ---------------- */

/* Read and write one map at the current position of a stream opened in binary mode; the stream
 * stands behind the map afterwards. Readers return NULL for a short, inconsistent or hostile
 * map (negative counts, cell count not matching, non-finite header values). */
void            SplineMap_WriteBin(FILE* fp, const SplineMap* map);
void            SplineMapDbl_WriteBin(FILE* fp, const SplineMapDbl* map);
void            SplineMap2D_WriteBin(FILE* fp, const SplineMap2D* map);
void            SplineMap2DDbl_WriteBin(FILE* fp, const SplineMap2DDbl* map);
SplineMap*      SplineMap_ReadBin(FILE* fp);
SplineMapDbl*   SplineMapDbl_ReadBin(FILE* fp);
SplineMap2D*    SplineMap2D_ReadBin(FILE* fp);
SplineMap2DDbl* SplineMap2DDbl_ReadBin(FILE* fp);

#endif
