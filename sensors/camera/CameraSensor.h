/*
 * Camera sensor: object-list cameras on the vehicle and its trailers. Each camera renders the
 * objects of its surrounding-object area off-screen as boxes of one colour each (OSMesa, loaded
 * at run time), counts every object's visible pixels, and reports up to nObj objects with type,
 * confidence and a bounding rectangle measured from the depth of the extreme pixels.
 *
 * Sources: CameraSetup.cpp (records, keys, library, quantities, viewer message 54, the phases
 * Init, New, Delete, Cleanup), CameraDetect.cpp (Calc: following, rendering, detection, slots).
 *
 * Threads: New and Delete (test-run start and end threads) write every record, the counts and
 * the library state while no cycle runs; Calc (main thread) writes the tracking records, the
 * pixel buffers and the output records, which the data dictionary reads in the main thread.
 * The rendering context is current in the thread that made it in Calc, and in the end thread
 * while Delete frees the framebuffers. No locks.
 */
#ifndef KS_SENSORS_CAMERA_CAMERASENSOR_H
#define KS_SENSORS_CAMERA_CAMERASENSOR_H

#include <cstdint>

#include "numerics/NumUtil.h"
#include "sensors/SensorCycle.h"
#include "vehicle/BodySensor.h"

struct tInfo;
struct tSurrounding;
struct tSurroundingObj;

enum { CAMERA_NTYPES = 7, CAMERA_NAME_MAX = 15, CAMERA_MSG_MAX = 16384 };
/* Bounds of the keys that size arrays: cameras of one vehicle or trailer ("Sensor.Camera.N"),
 * output objects of one camera ("nObj"), pixels of each side of the image ("Resolution"). */
enum { CAMERA_MAX_SENSORS = 1000, CAMERA_MAX_OBJ = 1000, CAMERA_MAX_RESOLUTION = 16384 };
enum tCameraObjType {
    CameraObj_Car = 0, CameraObj_Truck, CameraObj_Bicycle, CameraObj_Pedestrian, CameraObj_TSign,
    CameraObj_TLight, CameraObj_Unknown
};

/* One reported object. */
struct tCameraObj {
    int32_t ObjID;             /* -1 in an empty entry */
    int32_t Type;              /* tCameraObjType */
    int32_t nVisPixels;
    double  Confidence;        /* 0..1 */
    struct {
        double BL_X, BL_Y, BL_Z;   /* m, camera frame */
        double TR_X, TR_Y, TR_Z;   /* m */
    } MBR;
    int32_t Facing;            /* 1: a light or sign faces the camera */
    int32_t LightState;
    struct {
        double Val0, Val1;
    } SignMain, SignSuppl1, SignSuppl2;
};

/* An entry without an object: its integers -1, its doubles 0 (a result file never holds a
 * not-a-number for a slot that is merely empty; ObjID -1 is what tells it empty). */
constexpr tCameraObj CameraObj_Empty = {-1, -1, -1, 0, {0, 0, 0, 0, 0, 0}, -1, -1, {0, 0}, {0, 0}, {0, 0}};

struct tCameraSensorOut {
    int32_t     nObj;          /* valid entries */
    tCameraObj* Obj;           /* nObj slots of the camera */
};

/* A table of distance (m) and value, read by linear interpolation. */
struct tCameraTable {
    int32_t n;
    double* x;
    double* y;
};

struct tCameraPix {
    int32_t Col, Row;
};

/* Tracking record, one per item slot of the camera's area. */
struct tCameraTrack {
    int32_t Slot;              /* output slot, -1 none */
    int32_t ListIdx;           /* -1 none */
    const tSurroundingObj* Item;
    int32_t Seq;
    int32_t New;               /* 0 not listed, 1 first update as an untracked candidate, 2 listed before */
    int32_t InView;
    int32_t Tracked;
    int32_t Exist;             /* 0..7 */
    double  Dist;              /* m */
    double  DistSq;            /* m^2, of the last detection */
    int32_t BoxMinX, BoxMaxX, BoxMinY, BoxMaxY;   /* window extent of the projected corners */
    tCameraPix PixLeft, PixRight, PixLow, PixHigh;
    int32_t nPixels;
    double  Confidence;
    double  Pts[4][3];         /* m, camera frame: left, right, low, high */
    double  MBR[6];            /* BL_X, BL_Y, BL_Z, TR_X, TR_Y, TR_Z */
    tGaussMarkov Noise;        /* distance error */
};

struct tCameraSensor {
    tBodySensor Mount;
    tSensorCycle Cycle;
    int32_t CycleTime;         /* ms */
    int32_t nCycleOffset;
    double  rot[3];            /* rad */
    double  MountRot[9];       /* row-major, camera axes in the frame: Rz Ry Rx of rot */
    double  VisColor[3];       /* 0..1 */
    int32_t Visualization;
    double  FoV[2];            /* rad, horizontal and vertical */
    double  Range[2];          /* m, min and max */
    int32_t Resolution[2];     /* pixels, after ResolutionFactor */
    double  ResolutionFactor;
    int32_t nObj;
    int32_t Type;              /* 0 Mono, 1 Stereo */
    tCameraTable Threshold;
    tCameraTable AccuracyDistance;   /* Mono */
    double  Baseline;          /* m, Stereo */
    double  DisparityError;    /* Stereo */
    double  FocalLength;       /* m */
    double  VisRangeMax;       /* m */
    double  RainRateMax;       /* mm/h */
    int32_t SurrIdx;
    tSurrounding* Surr;
    tCameraTrack* Track;       /* Surr->Capacity records */
    int32_t nTrack;
    tCameraTrack** List;
    int32_t nList;
    int32_t* Slots;            /* nObj; the track index holding the slot, -1 free */
    unsigned char* Pixels;     /* Resolution h x v x 4 */
    unsigned char* Image;      /* the context's colour buffer, only for the camera that made it */
    int32_t nObjPixels;
    int32_t FBOMade;
    uint32_t FBO, ColorTex, DepthTex;
    int32_t Index;
    double  Ori[9];            /* row-major, camera axes in global coordinates, each update */
};

extern tCameraSensor*    CameraSensor;
extern tCameraSensorOut* CameraSensorOut;
extern int CameraSensorCount;
extern int CameraSensorCountMax;
extern int InitMesaContext;
extern int ContextSensorIdx;
extern int* FBOSensorIdx;
extern int FBOSensorIdxCount;
extern int nSurObjTotal;

int  CameraSensor_Init(void);
/* Test-run start: the cameras of the vehicle and its trailers, the library, the quantities and
 * message 54. 0 (also without cameras) or -1 (class 1, logged). */
int  CameraSensor_New(void);
/* Every cycle, as the last sensor: following in StartLastCycle, updates in Simulate. 0. */
int  CameraSensor_Calc(void);
void CameraSensor_Delete(void);
void CameraSensor_Cleanup(void);
void CameraSensor_FreeAll(void);
int  CameraSensor_ReadParam(tInfo* inf, tCameraSensor* cam, tCameraSensorOut* out, const char* keyPfx,
                            const char* msgPfx);
int  CameraSensor_SendAnimMsg(int n);
int  CameraSensor_FindByName(const char* name);
tCameraSensorOut* CameraSensor_GetOutput(int idx);

/* The linear interpolation of a table; the first or last value beyond its ends. */
double CameraSensor_TableEval(const tCameraTable* t, double x);
/* Facing and values of a sign from its description info (NULL: none) and the camera axes:
 * 0 nothing more, else the values were set. */
struct tRoadTrfSignInfo;
int  CameraSensor_SignValues(tCameraObj* o, const tRoadTrfSignInfo* info, const double ori[9]);

#endif
