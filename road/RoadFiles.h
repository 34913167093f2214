/*
 * Road library: outside data of a road: geographic coordinate systems and height maps, the data
 * directories, digitized road files and background images.
 * Part of the public interface of the road library; results, ownership and threads as stated
 * at the top of road/Road.h, which includes this header with the others.
 */
#ifndef KS_ROAD_ROADFILES_H
#define KS_ROAD_ROADFILES_H

#include "road/RoadHandle.h"

#include <cstdint>

/* ---------------- Geographic coordinate system and height maps ---------------- */

/* Ties one local point (x0, y0, z0) to one geographic point (lat0, lon0 in radians, alt0 in m).
 * Projection 0: flat earth around the reference point; 1: Gauss-Krueger, 3 degree zones. */
struct tRoadGCS {
    double lat0, lon0;           /* rad; lon0 in (-pi, pi] */
    double alt0;                 /* m */
    double x0, y0, z0;           /* m */
    double geoMin[3], geoMax[3]; /* lat, lon (rad), altitude (m); height maps only */
    double localMin[3], localMax[3]; /* m; height maps only */
    double cosLat0;              /* flat earth */
    double N0;                   /* m, prime-vertical radius at lat0 (flat earth) */
    double M0;                   /* m, meridian radius at lat0 (flat earth) */
    double c;                    /* m, polar radius of curvature (Gauss-Krueger) */
    double ep2;                  /* second eccentricity squared */
    double n;
    double alphaF;               /* m, divisor of the footpoint latitude */
    double northRef, eastRef;    /* m, Gauss-Krueger coordinates of the reference point */
    double alpha, beta, gamma, delta, epsilon, zeta; /* meridian-arc series */
    int    zone;                 /* central meridian zone * 3 degrees */
    int    projection;           /* 0 flat earth, 1 Gauss-Krueger */
};

/* Geographic triples: latitude, longitude (degrees), altitude (m); local triples x, y, z (m). */
int  RoadSetGCS(tRoad* road, int projection, const double localRef[3], const double geoRef[3]);
int  RoadGetGCS(tRoad* road, int* projection, double localRef[3], double geoRef[3]);
int  RoadSetGCSMode(tRoad* road, int kind);
int  RoadGetGCSMode(const tRoad* road);
void RoadDeleteGCS(tRoad* road);
int  RoadGCSToFr0(tRoad* road, const double geo[3], double local[3]);
int  RoadFr0ToGCS(tRoad* road, const double local[3], double geo[3]);

tRoadGCS* RoadGCSNew(const double localRef[3], const double geoRef[3], int projection);
void RoadGCSDelete(tRoadGCS* gcs);
int  RoadGCSGeoToFr0(const tRoadGCS* gcs, const double geo[3], double local[3]);
int  RoadGCSFr0ToGeo(const tRoadGCS* gcs, const double local[3], double geo[3]);

/* A terrain height grid over the local box of its own flat-earth system (gcs->localMin/Max x, y,
 * set by the owner before RoadHMLoad), filled from 5 degree tiles "HM/srtm_lon%d_lat%d.bin". */
struct tRoadHM {
    char*     dir;               /* owned */
    double    dx, dy;            /* m, grid spacing */
    double    cell;              /* rad, tile cell size */
    double    zOffset;           /* m, subtracted from every height returned */
    int       nx, ny;            /* columns west to east, rows south to north */
    float*    grid;              /* owned, row j column i at j * nx + i; m */
    int16_t   voidValue;         /* -9999: stored as 0 */
    tRoadGCS* gcs;               /* owned */
};
#define ROAD_HM_NO_Z 2147483648.0   /* RoadHMGetZ outside the loaded grid */

tRoadHM* RoadHMNew(const char* dir, const double geoRef[3], const double localRef[3]);
int    RoadHMLoad(tRoadHM** hm);
double RoadHMGetZ(const tRoadHM* hm, double x, double y);
void   RoadHMDelete(tRoadHM** hm);

/* ---------------- Data files ---------------- */

/* Replaces RoadDataDirs by copies of the non-empty entries; NULL changes nothing. */
void RoadSetDataDirs(const char* const* dirs);

/* ---------------- Digitized road files ---------------- */

/* Header of a binary digitized road file (RoadDigFileGetInfo). */
struct tRoadDigFileInfo {
    double  GCS_Fr0[3];      /* georeference point, local frame, m */
    double  GCS_WGS84[3];    /* georeference point, WGS84 */
    double  Width[2];        /* left, right, m */
    double  StartDir;        /* deg */
    double  Smooth[3];       /* first -1: not given */
    int32_t GCSMode;         /* 0 FlatEarth, 1 GaussKrueger, -1 none */
    int32_t nPoints;         /* of the first point block */
    char    Name[32];
    char    Version[8];
    char    Text[256];
};
/* Converts the text form into the binary form. Non-empty strings and non-negative numbers
 * replace the file's values. 0; -1 conversion failed (an existing binary stays as it was);
 * -32 a file cannot be opened. */
int  RoadDigFileToBin(const char* textPath, const char* binPath, float startDir,
                      const float widths[2], const char* version, const char* name,
                      const char* text, const char* lic);
/* 0; -32 not openable; -36 not a binary digitized road file (info left zeroed). */
int  RoadDigFileGetInfo(const char* path, tRoadDigFileInfo* info);

/* ---------------- Background images ---------------- */

/* A picture shown with the road network (type 1300); nothing in the geometry depends on it. */
struct tRoadBgImageParam {
    char*   FName;           /* image file; required (get: a new string, the caller frees it) */
    double  Val[2];          /* placement values for the display client */
    int32_t AnchorMode;      /* 0 centre, 1 (0, h), 2 (w, h), 3 (0, 0), 4 (w, 0), 5 given */
    double  Anchor[2];       /* pixels; computed for modes 0..4 */
    double  Val3;
    double  Scale;           /* > 1e-9 */
    double  DspValue;        /* handed to RoadGetBgImageDspList */
    int32_t DspFlag;
};
int  RoadAddBgImage(tRoad* road, const tRoadBgImageParam* param, int wantedId);   /* id or -1 */
int  RoadGetBgImage(tRoad* road, int id, tRoadBgImageParam* out);          /* 0, -7, -6 */
int  RoadSetBgImage(tRoad* road, int id, const tRoadBgImageParam* param);  /* 0, -7, -6 */
void RoadDeleteBgImage(tRoad* road, int id);
/* Ids in slot order into a new array (the caller frees it): the count; 0 and NULL when no slot
 * is occupied; -1 without road or images. */
int  RoadGetBgImageObjIds(tRoad* road, int** out);

#endif
