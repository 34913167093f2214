/*
 * roadDataFile.h: external data files of a road (point lists, KML line strings, binary
 * digitized roads, OpenCRG surfaces) and the road's list of loaded files.
 *
 * A file is loaded once per road: roadDataFileLoad finds it, recognises its kind, runs the
 * reader of that kind and appends the record to the road's list (tRoad.DataFiles). Records are
 * never moved or removed before RoadDelete, so the index a caller keeps stays valid. Points are
 * (x, y) pairs in metres; channels hold values by point index, the consumer interpolates.
 *
 * Threads: loading writes the road handle and runs while the road is built (test-run start
 * thread); the main thread only reads loaded records.
 */
#ifndef KS_ROAD_FILES_ROADDATAFILE_H
#define KS_ROAD_FILES_ROADDATAFILE_H

#include "road/core/roadInt.h"

#include <cstdio>

/* A data file's surface grid is the grid its mesh bumps evaluate (road/geometry/roadBump.h). */
struct tRoadMeshGrid;
using tRoadMeshData = tRoadMeshGrid;

enum tRoadDataFileKind {
    DF_PointsXY = 0, DF_PointsGeo = 1, DF_DigRoadBin = 2, DF_KML = 3, DF_CRG = 4, DF_RD5 = 5,
    DF_XODR = 6, DF_Unknown = 7,
};

/* Road data flags (tRoad.DataFlags). */
enum : unsigned { ROAD_DF_GEO = 0x1 };   /* a geographic point list or a KML file was read */

struct tRoadDataNode {
    int32_t Idx;      /* point index */
    double  Value;
};

struct tRoadDataChannel {
    int32_t n;
    int32_t nSlots;          /* 16 at first, doubled when n + 1 reaches it */
    tRoadDataNode* Nodes;    /* increasing point index */
    double  Slope[2];        /* start and end slope; -999 not set */
};

struct tRoadDataFile {
    char*   Path;            /* as roadFindDataFile found it; the key of the list */
    int32_t n;               /* points */
    int32_t Kind;            /* tRoadDataFileKind */
    double  Origin[3];       /* m: first point of point lists and digitized roads, else 0 */
    double  (*Points)[2];    /* m: relative to the origin (KML: absolute local) */
    double* s;               /* arc-length parameter of each point, m */
    tRoadDataChannel* Height;
    tRoadDataChannel* Slope;
    tRoadDataChannel* Third;
    tRoadDataChannel* WidthL;
    tRoadDataChannel* WidthR;
    tRoadMeshData* Mesh;     /* OpenCRG surface grid */
};

/* Index in the road's list, or -30 not found, -31 kind refused, -38 not openable, -4 memory,
 * -32 the reader failed (its messages are in the road's list), -11 no arc length. */
int  roadDataFileLoad(tRoad* road, const char* path, int unused);
int  roadDataFileKind(const char* path);
void roadDataFileDelete(tRoad* road, tRoadDataFile** slot);
/* The record at an index of the road's list, or NULL. */
tRoadDataFile* roadDataFileGet(const tRoad* road, int idx);
int  roadDataChannelAdd(tRoad* road, tRoadDataChannel** channel, int idx, double value);
/* One whole line (its end kept) into *buf, allocated and grown by 1024 bytes: 0 read, 1 end of
 * file, -1 no file or no memory. The caller frees *buf. */
int  roadReadLineAlloc(FILE* fp, char** buf);

/* Point lists and KML (RoadDataPoints.cpp). */
/* One line of at most size - 1 characters without its line end ("\n" or "\r\n"); NULL at the
 * end of the file. */
char* roadReadLineN(FILE* fp, char* buf, int size);
char* roadReadLine4k(FILE* fp, char buf[4096]);
/* 1 usable header (both coordinates in different columns), 0 not usable or no ":" line, -37
 * end of file before the header. cols[8]: column index per name slot, -1 unnamed. */
int  roadDataFileColumns(FILE* fp, int cols[8], int* geo, int* nCols);
int  roadDataFileReadPoints(tRoad* road, FILE* fp, tRoadDataFile* df);
int  roadDataFileReadKML(tRoad* road, FILE* fp, tRoadDataFile* df);

/* Column slots of a point-list header. */
enum { DFC_X, DFC_Y, DFC_Z, DFC_Slope, DFC_WL, DFC_WR, DFC_ML, DFC_MR, DFC_N };

/* Binary digitized road files (RoadDigFile.cpp). */
char* roadDigReadLine(FILE* fp, char buf[1024]);
int   roadDigFileReadBin(tRoad* road, FILE* fp, tRoadDataFile* df);
int   roadDigFileRead(FILE* in, FILE* out, float startDir, const float widths[2],
                      const char* version, const char* name, const char* text, const char* lic);

/* Projection code of a GCS name: 0 "FlatEarth", 1 "GaussKrueger", 2 any other or none. */
int   roadGCSProjFromName(const char* name);

/* OpenCRG (RoadCrgMesh.cpp, see roadCrg.h): reference points, centre heights and the surface
 * grid (Mesh); a failure is -11 with its messages in the road's list. */
int   roadDataFileReadCRG(tRoad* road, FILE* fp, tRoadDataFile* df);
/* Frees a data file's grid (road/geometry/RoadBumpDataMesh.cpp) and clears the pointer. */
void  roadMeshDataDelete(tRoad* road, tRoadMeshData** mesh);

#endif
