/*
 * roadGCS.h: internal forms of the geographic coordinate system (RoadGCS.cpp) and the tile
 * header reader of the height maps (RoadHeightMap.cpp). Angles here are radians.
 */
#ifndef KS_ROAD_CORE_ROADGCS_H
#define KS_ROAD_CORE_ROADGCS_H

#include "road/Road.h"

#include <cstdio>

/* Flat earth: also writes the longitude, reduced into (-pi, pi], back into geo[1]. */
int  roadGCSGeoToLocal(const tRoadGCS* gcs, double geo[3], double local[3]);
int  roadGCSLocalToGeo(const tRoadGCS* gcs, const double local[3], double geo[3]);
/* Gauss-Krueger forward projection; setRef: store easting/northing as the reference instead. */
void roadGCSGeoToGK(tRoadGCS* gcs, const double geo[3], double local[3], int setRef);
/* Flat-earth radii of curvature at lat0. */
void roadGCSFlatEarthInit(tRoadGCS* gcs);

/* 0 and the header of a height tile (n, rows, origin lon/lat and cell in radians), or -1. */
int  roadHMReadTileHeader(FILE* file, int* n, int* rows, double* originLon, double* originLat,
                          double* cell);

#endif
