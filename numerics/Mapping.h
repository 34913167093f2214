/*
 * Mapping entries in parameter files: the text form of a tabulated map as a group of keys below
 * one prefix, with "MappingType" = "ZOR_MAPPING_1.0 <type word>" ("LinMap", "LinMap2D",
 * "LinMap3D" or "MData"), "VectorSize", the axis keys "x1", "x2", "x3" (a count, or count, start
 * and step), the listed axis values "x1Values", ... and the value table under the type word.
 *
 * The readers log nothing themselves: missing required keys are reported and counted by the
 * parameter access layer (iGetErrorCount), every other problem only through the result. The
 * readers and writers of the maps themselves are with the maps (LinMap.h, MData.h).
 */
#ifndef KS_NUMERICS_MAPPING_H
#define KS_NUMERICS_MAPPING_H

struct tInfo;

/* prefix as formed by the map readers ("" or ending in "."). 0 when "MappingType" holds the tag
 * and the wanted type word (any type word for word NULL or ""); 1 no "MappingType"; 2 the first
 * word is not the tag; 3 no type word, or another one. */
int Mapping_CheckType(tInfo* inf, const char* prefix, const char* word);

/* Reads "VectorSize" and the axes whose array output is given (a NULL array output leaves the
 * axis out) below a formed prefix. Each axis array is a new array (free()) of count values,
 * NULL for a count of 0 or a failed axis; an equidistant axis gets start, inverse step and its
 * evenly spaced values, a listed one inverse step 0 and the values of its values key. A missing
 * "x3" means no x3 axis (count 0). 0 when every given axis was read, else 1. Refused before
 * anything is allocated: a negative vector size or count, an equidistant axis of fewer than
 * one point or with a step of 0 or no number, and grids of more than 2^31 - 1 values. */
int Mapping_ReadAxes(tInfo* inf, const char* prefix, int* vectorSize,
                     double** x1, double* x1Start, double* x1InvStep, int* x1Count,
                     double** x2, double* x2Start, double* x2InvStep, int* x2Count,
                     double** x3, double* x3Start, double* x3InvStep, int* x3Count);
int Mapping_ReadAxes2D(tInfo* inf, const char* prefix, int* vectorSize,
                       double** x1, double* x1Start, double* x1InvStep, int* x1Count,
                       double** x2, double* x2Start, double* x2InvStep, int* x2Count);
/* As Mapping_ReadAxes2D, but the axis values go into the caller's arrays x1 and x2, which hold
 * capacity values each: an axis with more points makes the read fail before it is read. */
int Mapping_ReadAxes2DFlt(tInfo* inf, const char* prefix, int* vectorSize,
                          float* x1, float* x1Start, float* x1InvStep, int* x1Count,
                          float* x2, float* x2Start, float* x2InvStep, int* x2Count,
                          int capacity);

/* The numbers of a required string key, split at blanks, tabs, commas and semicolons, into
 * values[0..n-1] (a word that is no number repeats the number before it, 0 first). DblVecKey:
 * 0 for exactly n words; -1 missing key, 1 too few, 2 too many. DblVecKeyUpTo: reads up to n
 * words; 0, -1 missing key, 1 when more words follow. */
int DblVecKey(tInfo* inf, const char* key, double* values, int n);
int DblVecKeyUpTo(tInfo* inf, const char* key, double* values, int n);
/* The first two numbers of every line of a required text key: line i's first number at
 * (*values)[i], its second at (*values)[*count + i]; a new array (free()), NULL and *count 0
 * when the key is missing. */
void DblVecKeyPairs(tInfo* inf, const char* key, double** values, int* count);

#endif
