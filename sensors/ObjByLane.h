/*
 * The object-by-lane evaluation: the traffic objects sorted into the lanes left of, on and right
 * of a path, each lane with a front and a rear list. A handle is configured once (lanes, list
 * size, update rate and distance, lane widths, lane types) and then evaluated with the inputs of
 * each evaluation (point of interest, path element ids, ranges, lane switches).
 *
 * The object lists of the result belong to the caller (nObjMax entries each), the evaluation
 * fills them. Threads: one handle in one thread at a time.
 */
#ifndef KS_SENSORS_OBJBYLANE_H
#define KS_SENSORS_OBJBYLANE_H

#include <cstdint>

struct tObjByLaneHandle;

enum { ObjByLane_nLaneTypes = 9, ObjByLane_nPathIds = 10 };

struct tObjByLaneObj {
    int32_t ObjId;
    int32_t Kind;
    double  dsNear, dsFar;   /* m, along the path */
    double  tNear, tFar;     /* m, lateral */
    double  vLong;           /* m/s, velocity along the path direction */
    double  vLat;            /* m/s, along the path's lateral direction */
};

struct tObjByLaneLane {
    int32_t LaneId;
    double  tLane;           /* m, lane centre */
    int32_t Type;
    double  Width, tLeft, tRight;   /* m */
    int32_t nFront, nRear;
    tObjByLaneObj* Front;    /* caller's, nObjMax entries */
    tObjByLaneObj* Rear;
};

struct tObjByLaneResult {
    int32_t Status;
    double  Values[2];       /* point of interest on the path: s, t */
    int32_t nLanes[3];       /* left, centre, right */
    tObjByLaneLane Lane[3][3];
};

/* NULL after the logged failure. */
tObjByLaneHandle* ObjByLane_New(const char* name);
void ObjByLane_Delete(tObjByLaneHandle* h);   /* NULL accepted */
/* Configuration: 0, or non-zero after "%s: Invalid ...!". */
int  ObjByLane_HandleSetLanes(tObjByLaneHandle* h, const int32_t nLanes[3]);
int  ObjByLane_SetnObjMax(tObjByLaneHandle* h, int n);
int  ObjByLane_SetUpdRate(tObjByLaneHandle* h, int rate);
int  ObjByLane_SetUpdDist(tObjByLaneHandle* h, double dist);
int  ObjByLane_SetMinLaneWidth(tObjByLaneHandle* h, double width);
int  ObjByLane_SetLaneWidthFac(tObjByLaneHandle* h, double fac);
int  ObjByLane_SetLaneTypes(tObjByLaneHandle* h, const int32_t drvOn[ObjByLane_nLaneTypes],
                            const int32_t drvOver[ObjByLane_nLaneTypes]);
/* The inputs of one evaluation. */
int  ObjByLane_SetPOI(tObjByLaneHandle* h, double s, double t);
int  ObjByLane_SetPathFwd(tObjByLaneHandle* h, const int32_t ids[ObjByLane_nPathIds]);
int  ObjByLane_SetPathBwd(tObjByLaneHandle* h, const int32_t ids[ObjByLane_nPathIds]);
int  ObjByLane_SetRanges(tObjByLaneHandle* h, const double rear[3], const double front[3]);
int  ObjByLane_SetLaneMask(tObjByLaneHandle* h, const int32_t mask[3]);
/* 0, or non-zero on failure. */
int  ObjByLane_Eval(tObjByLaneHandle* h, tObjByLaneResult* res);
/* mode 0 declares the result's quantities under prefix, 1 takes them back. */
void ObjByLane_DeclQuants(tObjByLaneResult* res, int mode, const char* prefix, const int32_t nLanes[3], int nObjMax);

#endif
