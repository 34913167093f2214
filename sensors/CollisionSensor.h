/*
 * Collision sensor: contact between the ego vehicle's body envelope (and optionally its
 * wheels) and the envelopes of the traffic objects, once per cycle, published per body and
 * wheel as the touching object's id and a count of contact events (a new partner counts, a
 * lasting contact does not).
 *
 * Threads: New (test-run start thread) and Delete/Init (program start and end) write the record;
 * Calc (main thread's cycle) writes the global faces, ids and counts. No locks.
 */
#ifndef KS_SENSORS_COLLISIONSENSOR_H
#define KS_SENSORS_COLLISIONSENSOR_H

#include <cstdint>

#include "traffic/Contour.h"

struct tInfo;

struct tCollisionWheel {
    int32_t Count;             /* contact events */
    int32_t ObjId;             /* touching object, -1 none */
    double  Radius;            /* m */
    double  HalfWidth;         /* m */
};

struct tCollisionSensor {
    int32_t Active;            /* 0: off */
    int32_t WithWheels;
    int32_t AboveBelowOn;      /* top and bottom faces of cuboids tested too */
    int32_t Count;             /* contact events of the body */
    int32_t ObjId;             /* object touching the body, -1 none */
    double  Width, Height, Length;   /* m, body envelope */
    double  xOff;              /* m, rear end in Fr1 */
    double  zOff;              /* m, lower face in Fr1 */
    double  zMid;              /* m, envelope origin height in Fr1 */
    tContour Contour;          /* body envelope, own frame (owned) */
    tContourFace* EnvInertial; /* its faces in the global frame (owned) */
    tCollisionWheel Whl[8];
};

extern tCollisionSensor CollisionSensor;

void CollisionSensor_Init(void);
/* Test-run start with the vehicle data set: 0 (also when inactive) or -1, record cleared. */
int  CollisionSensor_New(tInfo* inf);
int  CollisionSensor_Calc(void);
void CollisionSensor_Delete(void);
tCollisionSensor* CollisionSensor_GetData(void);
/* 1 when the object face (corners c[4], offsets c - P, signed distances s) cuts the vehicle
 * face vf. */
int  CollisionSensor_FaceCrossTest(const tContourFace* vf, const tContourFace* of, const double off[4][3],
                                   const double s[4]);
void CollisionSensor_PublishContour(void);

#endif
