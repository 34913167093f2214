/*
 * Body sensors: the mounting head that begins every sensor record and measuring point, a point
 * with its own axes mounted on a body frame, and its kinematics each cycle.
 *
 * Threads: reading and attaching run in the test-run start thread; the calculations in the
 * simulation thread. No locks; several heads share a frame, derived once per cycle by its stamp.
 */
#ifndef KS_VEHICLE_BODYSENSOR_H
#define KS_VEHICLE_BODYSENSOR_H

#include "core/BodyFrameRecord.h"

#include <cstdint>

struct tInfo;

enum {
    BODYSENSOR_NAME_MAX = 15,        /* characters of a sensor name */
    BODYSENSOR_CALC_FR0 = 1 << 0,    /* compute the Fr0 outputs */
    BODYSENSOR_CALC_BODY = 1 << 1,   /* compute the sensor-axis outputs */
    BODYSENSOR_CALC_NOG = 1 << 8     /* leave gravity out of Acc_B */
};

struct tBodySensor {
    char    name[BODYSENSOR_NAME_MAX + 1];   /* empty when no name was read */
    int32_t CalcFlags;        /* BODYSENSOR_CALC_* bits */
    double  rot[3];           /* rad, mounting angles of the sensor axes about x, y, z */
    double  pos[3];           /* m, mount relative to the frame origin, frame axes (module's copy) */
    double  Pos_0[3];         /* m, sensor point in Fr0 */
    double  Vel_B[3];         /* m/s, sensor axes */
    double  Vel_0[3];         /* m/s, Fr0 axes */
    double  Acc_B[3];         /* m/s^2, sensor axes, with the reaction to gravity unless NOG */
    double  Acc_0[3];         /* m/s^2, Fr0 axes, without gravity */
    double  Omega_B[3];       /* rad/s, sensor axes */
    double  Omega_0[3];       /* rad/s, Fr0 axes */
    double  Alpha_B[3];       /* rad/s^2, sensor axes */
    double  Alpha_0[3];       /* rad/s^2, Fr0 axes */
    double  MountPos[3];      /* m, mount used by the calculation, frame axes */
    double  MountPos_0[3];    /* m, lever arm Tr2Fr0*MountPos, Fr0 axes */
    tBodyFrame* Frame;        /* the frame mounted on (not owned) */
    /* the turn of the sensor axes from rot, made again only when rot's bits change */
    double  RotT[9];
    double  RotOf[3];         /* rad, the angles RotT was made from */
    int32_t RotValid;         /* RotT holds for RotOf */
};

void BodySensor_Clear(tBodySensor* bs);
void BodySensor_ClearKin(tBodySensor* bs);
int  BodySensor_Attach(tBodySensor* bs, const double pos[3], const double rot[3],
                       const char* sensorName, const char* frameName);
/* Mount readers: 0, or -1 with "Can't get parameters for body sensor '<prefix>'" and a cleared
 * head. Keys: <prefix>.pos (three values), .rot (degrees), .Mounting, and .name for the named
 * reader. */
int  BodySensor_ReadMount(tInfo* inf, const char* prefix, tBodySensor* bs);
int  BodySensor_ReadMountNamed(tInfo* inf, const char* prefix, tBodySensor* bs);
int  BodySensor_ReadMountDef(tInfo* inf, const char* prefix, tBodySensor* bs,
                             const char* defFrame);
int  BodySensor_SetCalcFlags(tBodySensor* bs, int flags);
int  BodySensor_CalcKin(tBodySensor* bs);
/* 1 without computing outside StartLastCycle .. EndIdleSet, else as BodySensor_CalcKin. */
int  BodySensor_CalcKinSim(tBodySensor* bs);

#endif
