/*
 * Surrounding-object areas: one per vehicle unit (the vehicle, its first and second trailer, and
 * a group for sensors on other frames), centred on that unit's Fr1A origin. An area holds in 800
 * slots the traffic objects and the sensor-relevant road objects near its centre; it follows the
 * unit, refreshing the traffic each cycle and searching the road only in the strips the motion
 * uncovers. The radar and camera sensors share them.
 *
 * Threads: Surrounding_Get (sensor start, test-run start thread) makes and fills areas,
 * Surrounding_Delete (test-run end thread) frees them; Surrounding_Update (main thread) writes an
 * area's slots and counts, which the sensors read in the main thread after it.
 */
#ifndef KS_SENSORS_SURROUNDING_H
#define KS_SENSORS_SURROUNDING_H

#include <cstdint>

struct tRoadSensObjList;
struct tRoadSensBox;
struct tTrafficObj;

enum { Surrounding_nSlots = 800 };

struct tSurroundingObj {
    int32_t Slot;
    int32_t ObjId;           /* -1 empty */
    int32_t Serial;          /* changes with each new occupant; 0 emptied */
    int32_t Kind;            /* 3 traffic object, 0 road object, -1 empty */
    int32_t RoadObjType;     /* -1 for a traffic object */
    int32_t Valid;
    int32_t RCSClass;
    double  Width, Height, Length;   /* m */
    double  zOff;            /* m, traffic objects only */
    double  Pos[3];          /* m */
    double  Vel[3];          /* m/s, traffic objects only */
    double  Omega[3];        /* rad/s, traffic objects only */
    double  Rot[9];          /* row-major, object to global */
};

struct tSurrounding {
    int32_t Index;
    int32_t Group;           /* 0 vehicle, 1 trailer, 2 second trailer, 3 other frames */
    double  Pos[3];          /* m, reference origin at the last update */
    int32_t Capacity;
    int32_t nRoadObj;
    int32_t nTrafficObj;
    tSurroundingObj* Objs;   /* Capacity slots, owned by the area */
};

struct tSurroundingPriv {
    double  LastPos[3];
    double  dxSum, dySum;
    double  Range;
    int32_t Dir;             /* 0 none, 1 +x, 2 +y, 3 -x, 4 -y */
    int32_t nFree;
    int32_t Backoff;
    tTrafficObj** TrfCand;
    struct {
        int32_t n;
        const tRoadSensBox** Boxes;
    } RoadResult;
    int32_t* TrfState;       /* 0 not held, 1 held, 2 candidate, 3 removed in this update */
    int32_t NextSerial;
    double  OuterExt[4];     /* -x, +x, +y, -y */
    double  TrfExt[4], TrfBox[4];    /* box: xmin, ymin, xmax, ymax */
    double  RoadExt[4], RoadBox[4];
    tRoadSensObjList* RoadList;
    uint32_t LastCycle;
    int32_t Group;
    int32_t Capacity;
    int32_t nTraffic;        /* traffic objects the arrays were made for */
};

extern tSurrounding* Surrounding;
extern tSurroundingPriv* surrounding;
extern int SurroundingCount;

int  Surrounding_Init(void);
/* The area of the frame's group, made or widened to at least range; NULL on failure. */
tSurrounding* Surrounding_Get(int frameId, double range, int* index);
void Surrounding_Update(int index);
int  Surrounding_Delete(void);
/* The eight corners of an object's box in global coordinates, for every sensor that draws or
 * tests it: the lower face (0 to 3) and then the upper face (4 to 7), each ring rear right, rear
 * left, front left, front right. Along the object's axes (rot row-major, object to global) the
 * box spans x 0 .. L from the reference point, y -W/2 .. W/2 and z -H/2 .. H/2 about pos: a
 * traffic object's position lies at the rear end, mid width and mid height of its body box; a
 * road object's (kind 0) is the box centre, so its reference point lies L/2 behind it. */
void Surrounding_BoxCorners(const double pos[3], const double rot[9], int kind, double L, double W, double H,
                            double c[8][3]);
/* The shrink factor for n held, F free, C capacity and B = n + wanted. */
double Surrounding_ShrinkFactor(int n, int F, int C, int B);

#endif
