/*
 * Linear lookup maps in one, two and three dimensions, and the operations that derive new
 * one-dimensional maps from curves or other maps.
 *
 * An axis is equidistant when its inverse step (intervals per axis unit) is non-zero and listed
 * when it is exactly 0; that field alone decides, even when listed values are present beside it.
 * Values are stored as floats, axes and all arithmetic are doubles. Maps are immutable after
 * construction (apart from LinMap_Scale and LinMap_ShiftX); evaluation never allocates and
 * writes only the search hint of a listed axis (relaxed atomics, checked before use), so any
 * number of threads may evaluate one map at the same time.
 *
 * Constructors return NULL on bad input or exhausted memory without a message: the calling model
 * reports the failure in its own words. Delete functions accept NULL.
 */
#ifndef KS_NUMERICS_LINMAP_H
#define KS_NUMERICS_LINMAP_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "numerics/MData.h"

struct tInfo;

/* ---------------- One-dimensional map ---------------- */

struct LinMapPair {
    float value;
    float slope;     /* per step on an equidistant axis, per x unit on a listed one */
};

/* The last interval a listed axis was searched to (kept only once the axis is known to be
 * non-decreasing, else -1), and whether it is (0 not known yet, 1 yes, -1 no): a model
 * evaluating a map at slowly changing x finds the interval again without a binary search. A
 * copy starts without either. */
struct LinMapSearchHint {
    mutable std::atomic<int32_t> last{-1};
    mutable std::atomic<int8_t> order{0};
    LinMapSearchHint() = default;
    LinMapSearchHint(const LinMapSearchHint&) {}
    LinMapSearchHint& operator=(const LinMapSearchHint&)
    {
        reset();
        return *this;
    }
    void reset()
    {
        last.store(-1, std::memory_order_relaxed);
        order.store(0, std::memory_order_relaxed);
    }
};

struct LinMap;
/* Interval index of x; *x becomes the local coordinate (steps or x units). */
typedef int (*tLinMapIntervalFunc)(const LinMap* map, double* x);

/*
 * Scalar map of n points: count = n, pairs 0..n-1, the last pair repeating the last slope so
 * that evaluation beyond the end continues the last line. Vector-valued map of n points and
 * vector size m: count = n - 1 intervals, pair (i*m + k) for element k on interval i, and a
 * listed axis keeps only the first n - 1 points (xEnd holds the last).
 */
struct LinMap {
    int32_t version = 3;
    double xStart = 0;
    double xEnd = 0;
    double invStep = 0;                 /* 0: listed axis */
    int32_t count = 0;
    int32_t vectorSize = 0;
    int32_t pairCount = 0;              /* count * vectorSize */
    std::vector<double> xValues;        /* listed axis values (count); empty when equidistant */
    std::vector<LinMapPair> pairs;
    tLinMapIntervalFunc intervalFn = nullptr;
    LinMapSearchHint hint;              /* code changing xValues after evaluation resets it */
};

int LinMap_IdxEquidist(const LinMap* map, double* x);
int LinMap_IdxListed(const LinMap* map, double* x);

/* axisMode 1: equidistant (only the first and last x are used); anything else: listed. */
LinMap* LinMap_NewInt(const double* x, const float* y, int32_t n, int axisMode);
LinMap* LinMap_NewDbl(const double* x, const float* y, int32_t n, int axisMode);
LinMap* LinMap_NewFlt(const float* x, const float* y, int32_t n, int axisMode);
/* values[j*m + k]: value k of point j. */
LinMap* LinMap_NewVecInt(const double* x, int32_t n, const float* values, int32_t m, int axisMode);
LinMap* LinMap_NewVecDbl(const double* x, int32_t n, const float* values, int32_t m, int axisMode);
LinMap* LinMap_NewVecFlt(const float* x, int32_t n, const float* values, int32_t m, int axisMode);
LinMap* LinMap_NewFromMData(const MData* md, int axisMode);
LinMap* LinMap_Resample(const LinMap* map, int32_t n);
LinMap* LinMap_NewFromMDataResampled(const MData* md, int32_t n);
LinMap* LinMap_Copy(const LinMap* map);
void    LinMap_Delete(LinMap* map);

int32_t LinMap_GetCount(const LinMap* map);
int32_t LinMap_GetVectorSize(const LinMap* map);
double  LinMap_GetXValue(const LinMap* map, int32_t i);
double  LinMap_Eval(const LinMap* map, double x);
/* LinMap_Eval of a and of b at the same x, bit for bit; two maps on one equidistant axis (the
 * same start, step and count) share the interval computation. */
void    LinMap_EvalPair(const LinMap* a, const LinMap* b, double x, double* ya, double* yb);
void    LinMap_EvalVec(const LinMap* map, double x, double* out);
/* Bounds *lo <= y <= *hi of every value y = LinMap_Eval(map, x) for x in [xMin, xMax] (either may
 * be infinite), a NaN result aside: -inf or +inf where an end's line leaves a side open within the
 * range, and both for a vector-valued map or a non-finite table. They carry a margin far above
 * the rounding of an evaluation (none where the range meets only flat pieces, whose value is
 * exact), so a model may compare a limit with them instead of with the value (y > limit is false
 * for every such x when *hi <= limit). */
void    LinMap_ValueBounds(const LinMap* map, double xMin, double xMax, double* lo, double* hi);
double  LinMap_EvalSlope(const LinMap* map, double x);
void    LinMap_EvalSlopeVec(const LinMap* map, double x, double* out);
/* Integral of a scalar map from its first axis point to x. */
double  LinMap_EvalIntegral(const LinMap* map, double x);
/* x at which a non-decreasing scalar map reaches y. */
double  LinMap_EvalInverse(const LinMap* map, double y);

/* ---------------- Derived one-dimensional maps ---------------- */

/* Smooth cubic resampling of a measured curve onto *count evenly spaced points, with value,
 * running integral and derivative maps (each output optional). -1 for n < 4, else 0 (a map that
 * can't be built comes back NULL). The input arrays are reversed in place while working when
 * x falls, and restored before returning. */
int LinMap_NewCubicResample(const float* x, float* y, int32_t n, double scale, int32_t* count,
                            int refine, double slopeFactor, LinMap** outV, LinMap** outI,
                            LinMap** outD);
int LinMap_NewCubicResampleDbl(double* x, float* y, int32_t n, double scale, int32_t* count,
                               int refine, double slopeFactor, LinMap** outV, LinMap** outI,
                               LinMap** outD);
LinMap* LinMap_NewSum(const LinMap* a, const LinMap* b);        /* elements in parallel */
LinMap* LinMap_NewSeries(const LinMap* a, const LinMap* b);     /* elements in series */
void    LinMap_Scale(LinMap* map, double factor);
void    LinMap_ShiftX(LinMap** pmap, double dx, int insertOrigin);

/* ---------------- Two- and three-dimensional maps ---------------- */

struct LinMap2D;
struct LinMap3D;
typedef int (*tLinMap2DIntervalFunc)(const LinMap2D* map, double* x);
typedef int (*tLinMap3DIntervalFunc)(const LinMap3D* map, double* x);

/* Grid values without slopes; no extrapolation: outside an axis the nearest grid line is used.
 * Scalar table index i1 + x1Count*i2; vector table: one full grid per element. */
struct LinMap2D {
    int32_t version = 3;
    double x1Start = 0, x1End = 0;
    double x2Start = 0, x2End = 0;
    double x1InvStep = 0, x2InvStep = 0;
    int32_t x1Count = 0, x2Count = 0;
    int32_t vectorSize = 0;
    int32_t pointCount = 0;
    std::vector<double> x1Values, x2Values;     /* listed axes; empty when equidistant */
    std::vector<float> values;                  /* vectorSize 1 */
    std::vector<float> vecValues;               /* vectorSize > 1: element k at k*pointCount */
    tLinMap2DIntervalFunc x1IntervalFn = nullptr, x2IntervalFn = nullptr;
};

struct LinMap3D {
    int32_t version = 3;
    double x1Start = 0, x1End = 0;
    double x2Start = 0, x2End = 0;
    double x3Start = 0, x3End = 0;
    double x1InvStep = 0, x2InvStep = 0, x3InvStep = 0;
    int32_t x1Count = 0, x2Count = 0, x3Count = 0;
    int32_t vectorSize = 0;
    int32_t pointCount = 0;
    std::vector<double> x1Values, x2Values, x3Values;
    std::vector<float> values;
    std::vector<float> vecValues;
    tLinMap3DIntervalFunc x1IntervalFn = nullptr, x2IntervalFn = nullptr, x3IntervalFn = nullptr;
};

int LinMap2D_IdxEquidistX1(const LinMap2D* map, double* x);
int LinMap2D_IdxListedX1(const LinMap2D* map, double* x);
int LinMap2D_IdxEquidistX2(const LinMap2D* map, double* x);
int LinMap2D_IdxListedX2(const LinMap2D* map, double* x);
int LinMap3D_IdxEquidistX1(const LinMap3D* map, double* x);
int LinMap3D_IdxListedX1(const LinMap3D* map, double* x);
int LinMap3D_IdxEquidistX2(const LinMap3D* map, double* x);
int LinMap3D_IdxListedX2(const LinMap3D* map, double* x);
int LinMap3D_IdxEquidistX3(const LinMap3D* map, double* x);
int LinMap3D_IdxListedX3(const LinMap3D* map, double* x);

/* Input tables x1 fastest; vector inputs point-major with the element fastest. */
LinMap2D* LinMap2D_NewInt(const double* x1, int32_t count1, const double* x2, int32_t count2,
                          const float* values, int mode1, int mode2);
LinMap2D* LinMap2D_NewDbl(const double* x1, int32_t count1, const double* x2, int32_t count2,
                          const float* values, int mode1, int mode2);
LinMap2D* LinMap2D_NewFlt(const float* x1, int32_t count1, const float* x2, int32_t count2,
                          const float* values, int mode1, int mode2);
LinMap2D* LinMap2D_NewVecInt(const double* x1, int32_t count1, const double* x2, int32_t count2,
                             const float* values, int32_t m, int mode1, int mode2);
LinMap2D* LinMap2D_NewVecFlt(const float* x1, int32_t count1, const float* x2, int32_t count2,
                             const float* values, int32_t m, int mode1, int mode2);
LinMap2D* LinMap2D_NewFromMData(const MData* md, int mode1, int mode2);
LinMap2D* LinMap2D_NewFromMDataInt(const MData* md, int mode1, int mode2);
LinMap2D* LinMap2D_Resample(const LinMap2D* map, int32_t count1, int32_t count2);
LinMap2D* LinMap2D_NewFromMDataResampled(const MData* md, int32_t count1, int32_t count2);
void      LinMap2D_Delete(LinMap2D* map);

int32_t LinMap2D_GetX1Count(const LinMap2D* map);
int32_t LinMap2D_GetX2Count(const LinMap2D* map);
int32_t LinMap2D_GetVectorSize(const LinMap2D* map);
double  LinMap2D_GetX1Value(const LinMap2D* map, int32_t i);
double  LinMap2D_GetX2Value(const LinMap2D* map, int32_t i);
double  LinMap2D_Eval(const LinMap2D* map, double x1, double x2);
void    LinMap2D_EvalVec(const LinMap2D* map, double x1, double x2, double* out);

LinMap3D* LinMap3D_NewInt(const double* x1, int32_t count1, const double* x2, int32_t count2,
                          const double* x3, int32_t count3, const float* values,
                          int mode1, int mode2, int mode3);
LinMap3D* LinMap3D_NewDbl(const double* x1, int32_t count1, const double* x2, int32_t count2,
                          const double* x3, int32_t count3, const float* values,
                          int mode1, int mode2, int mode3);
LinMap3D* LinMap3D_NewFlt(const float* x1, int32_t count1, const float* x2, int32_t count2,
                          const float* x3, int32_t count3, const float* values,
                          int mode1, int mode2, int mode3);
LinMap3D* LinMap3D_NewVecInt(const double* x1, int32_t count1, const double* x2, int32_t count2,
                             const double* x3, int32_t count3, const float* values, int32_t m,
                             int mode1, int mode2, int mode3);
LinMap3D* LinMap3D_NewVecDbl(const double* x1, int32_t count1, const double* x2, int32_t count2,
                             const double* x3, int32_t count3, const float* values, int32_t m,
                             int mode1, int mode2, int mode3);
LinMap3D* LinMap3D_NewVecFlt(const float* x1, int32_t count1, const float* x2, int32_t count2,
                             const float* x3, int32_t count3, const float* values, int32_t m,
                             int mode1, int mode2, int mode3);
LinMap3D* LinMap3D_NewFromMData(const MData* md, int mode1, int mode2, int mode3);
LinMap3D* LinMap3D_Resample(const LinMap3D* map, int32_t count1, int32_t count2, int32_t count3);
LinMap3D* LinMap3D_NewFromMDataResampled(const MData* md, int32_t count1, int32_t count2,
                                         int32_t count3);
void      LinMap3D_Delete(LinMap3D* map);

int32_t LinMap3D_GetX1Count(const LinMap3D* map);
int32_t LinMap3D_GetX2Count(const LinMap3D* map);
int32_t LinMap3D_GetX3Count(const LinMap3D* map);
int32_t LinMap3D_GetVectorSize(const LinMap3D* map);
double  LinMap3D_GetX1Value(const LinMap3D* map, int32_t i);
double  LinMap3D_GetX2Value(const LinMap3D* map, int32_t i);
double  LinMap3D_GetX3Value(const LinMap3D* map, int32_t i);
double  LinMap3D_Eval(const LinMap3D* map, double x1, double x2, double x3);
void    LinMap3D_EvalVec(const LinMap3D* map, double x1, double x2, double x3, double* out);

/* ---------------- Binary form ---------------- */

/* One map at the stream's position, in the machine's byte order. The writers write version 3,
 * except LinMap2D_WriteBin, which writes the float layout of version 1. The readers accept
 * versions 1 to 3 (1-D), 1 to 3 and byte-reversed 1 and 2 (2-D), 3 (3-D), leave the stream
 * behind the map, and return NULL for any other version, a short stream or a header whose
 * counts or numbers can't describe a map. */
void      LinMap_WriteBin(FILE* fp, const LinMap* map);
LinMap*   LinMap_ReadBin(FILE* fp);
void      LinMap2D_WriteBin(FILE* fp, const LinMap2D* map);
LinMap2D* LinMap2D_ReadBin(FILE* fp);
void      LinMap3D_WriteBin(FILE* fp, const LinMap3D* map);
LinMap3D* LinMap3D_ReadBin(FILE* fp);

/* ---------------- Mapping entries in parameter files ---------------- */

/* The map as a mapping entry below the prefix (NULL or "": none; "." is appended when missing),
 * with its own type word and table ("%g", so 6 significant digits). */
void      LinMap_WriteParam(tInfo* inf, const LinMap* map, const char* prefix);
void      LinMap2D_WriteParam(tInfo* inf, const LinMap2D* map, const char* prefix);
void      LinMap3D_WriteParam(tInfo* inf, const LinMap3D* map, const char* prefix);
/* A map from an entry of its own type word or of type "MData"; NULL without a message of its
 * own (missing keys are reported by the parameter access layer) when the entry can't give it. */
LinMap*   LinMap_ReadParam(tInfo* inf, const char* prefix);
LinMap2D* LinMap2D_ReadParam(tInfo* inf, const char* prefix);
LinMap3D* LinMap3D_ReadParam(tInfo* inf, const char* prefix);

#endif
