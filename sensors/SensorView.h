/*
 * Sensor view geometry: the field of view of the object, free-space and traffic-sign sensors as
 * a pyramid with its apex at the sensor, cut into nHor columns by vertical planes and into nVer
 * rows by planes through neighbouring vertex rays, with the tests the sensors run per update:
 * sphere outside, face visibility and the per-cell nearest point of a face (which gives
 * occlusion, because a cell only ever takes a nearer point).
 *
 * Sensor axes: x forward, y left, z up; column 0 is leftmost, row 0 the top row. Normals and
 * rays are kept in sensor axes and, after SensorView_UpdateGlobal, in global axes.
 *
 * Threads: each sensor owns its view. Setup and Free run in the test-run start thread; the pose
 * update and the tests in the main thread's cycle, where they neither allocate nor log.
 */
#ifndef KS_SENSORS_SENSORVIEW_H
#define KS_SENSORS_SENSORVIEW_H

#include <cstdint>

struct tContourFace;
struct tBodyFrame;

enum { SENSORVIEW_CELL_MAXPOINTS = 8 };

struct tSensorViewPlane {
    double normal[3];          /* unit, sensor axes */
    double normalGlobal[3];
};

struct tSensorViewVertex {
    double  dir[3];            /* unit ray, sensor axes */
    double  dirGlobal[3];
    double  t;                 /* m, along the ray to the face last tested */
    int32_t hit;               /* 1: the ray meets that face within its bounds */
    int32_t done;              /* 1: tested for that face */
};

struct tSensorViewCell {
    int32_t objId;             /* id of the face owner that gave the nearest point, -1 none */
    int32_t nPoints;           /* 0 .. SENSORVIEW_CELL_MAXPOINTS */
    double  points[SENSORVIEW_CELL_MAXPOINTS][3];   /* global crossings of the current face */
    tSensorViewVertex* corner[4];   /* lower left, lower right, upper right, upper left */
    double  dist2;             /* m^2, smallest squared distance so far */
    double  nearest[3];        /* global point at that distance */
    double  centreAz, centreEl;   /* rad (FSpace Plus only) */
    double  centreDir[3];
};

struct tSensorView {
    int32_t nHor, nVer, nCells;
    int32_t nVertPerRow, nVertRows, nVert;
    int32_t nVPlanes, nHPlanes;
    tSensorViewPlane*  vPlanes;    /* owned; index 0 leftmost */
    tSensorViewPlane*  hPlanes;    /* owned; boundary r of column c at r * nHor + c */
    tSensorViewVertex* vertices;   /* owned; (r, c) at r * (nHor + 1) + c */
    tSensorViewCell*   cells;      /* owned; (r, c) at r * nHor + c */
    double pos[3];             /* m, global sensor origin (set by the owner each update) */
    double mountRot[9];        /* M: sensor to body-frame axes */
    double extRot[9];          /* E: external motion rotation */
    double mountExtRot[9];     /* C = M E */
    double frameRot[9];        /* F: frame to global axes */
    double rot[9];             /* G = F C: sensor to global axes */
};

/* Work record of one face under test; the caller sets id, face and planeDist and clears hidden
 * and clamped. Corner order: CornerEndP, CornerStartP, CornerStartM, CornerEndM. */
struct tSensorViewFace {
    int32_t id;
    const tContourFace* face;
    int32_t hidden;
    int32_t clamped;           /* 1: nearest was moved onto the face border */
    double  nearest[3];        /* global point of the face nearest to the sensor */
    struct {
        double global[3];
        double rel[3];         /* corner - pos, global axes */
        double sensor[3];      /* in sensor axes */
    } corner[4];
    double  planeDist;         /* (P - pos) . n */
};

/* Builds the grid (arrays resized and zeroed); *nHor may grow so that no column is wider than
 * maxSegAngle. Angles in rad. After an allocation failure (logged) the view is empty. */
void SensorView_Setup(tSensorView* view, double halfHorAperture, double maxSegAngle,
                      double halfVerAperture, const double mountRot[3], int* nHor, int* nVer,
                      int warnFlag, const char* sensorName);
void SensorView_Free(tSensorView* view);
/* Rz(rz) Ry(ry) Rx(rx), row-major. */
void SensorView_RotZYX(double R[9], double rx, double ry, double rz);
/* The pose of this update: F from the frame the sensor is mounted on (identity without one), E
 * and the origin pos0 (global) moved in F by the external motion (angles rx, ry, rz, shift tx,
 * ty, tz) when extMotion is set, then C = M E and G = F C. */
void SensorView_SetPose(tSensorView* view, const tBodyFrame* frame, const double pos0[3], int extMotion, double rx,
                        double ry, double rz, double tx, double ty, double tz);
/* rot must be set: rays and normals into global axes. */
void SensorView_UpdateGlobal(tSensorView* view);
/* 1 when the sphere (centre relative to pos, global axes) lies wholly outside. */
int  SensorView_SphereOutside(const tSensorView* view, const double rel[3], double radius);
/* 1 when the face cannot be seen within range, 0 when it may be; fills the face record. */
int  SensorView_FaceCheck(const tSensorView* view, tSensorViewFace* f, double range);
/* After FaceCheck of the same record: 1 when some cell took a nearer point of this face. */
int  SensorView_FaceToCells(tSensorView* view, tSensorViewFace* f);

#endif
