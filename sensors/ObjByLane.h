/*
 * The object-by-lane evaluation: the traffic objects sorted into the lanes left of, on and right
 * of a point of interest (POI) on the road, each lane with a front and a rear list. A handle is
 * configured once (lanes, list sizes, update rate and distance, lane widths, lane types) and then
 * fed with the inputs of each evaluation (POI, path windows ahead and behind, ranges, lane mask).
 *
 * Groups: 0 left, 1 centre, 2 right, seen in the driving direction of the POI's path. s is
 * measured along the lanes from the POI (positive ahead), t is positive to the left.
 *
 * The object lists of a result belong to the caller (nObjMax entries of the group each); the
 * evaluation fills them. Threads: handles are made and freed in the test-run start and end
 * threads and evaluated in the main thread, one caller per handle; the parking variables of
 * ObjByLane_DeclQuants are shared and only ever pointed at.
 */
#ifndef KS_SENSORS_OBJBYLANE_H
#define KS_SENSORS_OBJBYLANE_H

#include <cstdint>

struct tObjByLaneHandle;

enum { ObjByLane_nLaneTypes = 9, ObjByLane_nPathIds = 10, ObjByLane_nLanesMax = 3 };
/* Bounds of the keys that size arrays: sensors of one vehicle or trailer ("Sensor.ObjByLane.N"),
 * objects of one lane scope ("LaneScope.<j>.nObj"). */
enum { ObjByLane_MaxSensors = 64, ObjByLane_MaxObj = 1000 };

/* One object in a lane (the same layout in the handle's work arrays and in the result lists). */
struct tObjByLaneObj {
    int32_t ObjID;
    int32_t Oncoming;        /* 0, 1 */
    double  sMin, sMax;      /* m, distance along the lanes of the mapped boundary points */
    double  tMin, tMax;      /* m, lateral, dir x t on the path */
    double  VelLong;         /* m/s, the object's LongVel */
    double  Long[3];         /* longitudinal unit vector of the path at the nearest point, x dir */
    double  Lat[3];          /* lateral unit vector there, x dir */
};

struct tObjByLaneOutLane {
    int32_t ObjID;           /* lane object id, -1 none */
    int32_t Type;            /* lane-type slot, -1 none */
    int32_t DrvOn;
    double  LengthFront, LengthRear, Width, tPathOff;   /* m */
    int32_t InDrvDir;        /* 1 along the driving direction, -1 against it, 0 none */
    int32_t nObjF, nObjR;
    tObjByLaneObj* ObjF;     /* caller's, nObjMax of the group entries */
    tObjByLaneObj* ObjR;
};

struct tObjByLaneOut {
    int32_t LaneDiff;
    double  tPOI;            /* m */
    double  tPath;           /* m */
    int32_t nLanes[3];
    tObjByLaneOutLane Lane[3][3];
};

/* NULL with *err -2 after "ObjectByLane: Error creating instance!". */
tObjByLaneHandle* ObjByLane_HandleNew(int32_t* err);
void ObjByLane_HandleDelete(tObjByLaneHandle* h);   /* NULL accepted */
/* Configuration, once after ObjByLane_HandleNew: 0, or negative after the logged message; a
 * rejected value frees the handle, which must not be used again. */
int  ObjByLane_HandleSetLanes(tObjByLaneHandle* h, const int32_t nLanes[3]);
int  ObjByLane_SetnObjMax(tObjByLaneHandle* h, const int32_t n[3]);
int  ObjByLane_SetUpdRate(tObjByLaneHandle* h, double rate);   /* 1/s */
int  ObjByLane_SetUpdDist(tObjByLaneHandle* h, double dist);
int  ObjByLane_SetMinLaneWidth(tObjByLaneHandle* h, double width);
int  ObjByLane_SetLaneWidthFac(tObjByLaneHandle* h, double fac);
int  ObjByLane_SetLaneTypes(tObjByLaneHandle* h, const int32_t drvOn[ObjByLane_nLaneTypes],
                            const int32_t drvOver[ObjByLane_nLaneTypes]);
/* The inputs of one evaluation: 0, or -12 for a NULL handle. */
int  ObjByLane_SetPOI(tObjByLaneHandle* h, const double poi[2]);   /* s on the first forward path, t */
int  ObjByLane_SetPathFwd(tObjByLaneHandle* h, const int32_t ids[ObjByLane_nPathIds]);
int  ObjByLane_SetPathBwd(tObjByLaneHandle* h, const int32_t ids[ObjByLane_nPathIds]);
int  ObjByLane_SetRanges(tObjByLaneHandle* h, const double rangeMin[3], const double rangeMax[3]);
int  ObjByLane_SetLaneMask(tObjByLaneHandle* h, const int32_t n[3]);
/* One evaluation into out (may be NULL): 0; -1 invalid handle; -5 no forward path or no lane
 * wanted; -8 a path evaluation failed; -9 a chain path's entry and exit not found; -11 the POI is
 * off the driving path and on no lane (no error for the callers). */
int  ObjByLane_Eval(tObjByLaneHandle* h, tObjByLaneOut* out);
/* toParking 0 declares the result quantities of out under prefix, 1 points them at parking
 * variables (out may then be NULL). */
void ObjByLane_DeclQuants(tObjByLaneOut* out, int toParking, const char* prefix, const int32_t nLanes[3],
                          const int32_t nObj[3]);

/* The object-by-lane sensors of the vehicle and its trailers (module state; ObjByLane_New and
 * _Delete write it in the test-run start and end threads, ObjByLane_Calc in the main thread). */
extern tObjByLaneOut* ObjByLane;
extern int32_t ObjByLaneCount;
extern int32_t ObjByLaneCountMax;

int  ObjByLane_Init(void);
int  ObjByLane_New(void);
int  ObjByLane_Calc(double dt);
void ObjByLane_Delete(void);
int  ObjByLane_Cleanup(void);
/* One evaluation of sensor index into out; 0 or -1 after the logged failure. */
int  ObjByLane_SensorEval(int index, tObjByLaneOut* out, const char* name);
int  ObjByLane_FindByName(const char* name);
tObjByLaneOut* ObjByLane_GetResult(int index);
int  ObjByLane_SensorSetActive(int index, int active);
int  ObjByLane_SensorSetRanges(int index, const double ranges[6]);
int  ObjByLane_SensorSetLanes(int index, const int32_t n[3]);

#endif
