/*
 * Inertial and slip-angle sensors: points mounted on body frames of the vehicle and its
 * trailers. An inertial sensor publishes the kinematics of its point; a slip-angle sensor the
 * angle between the point's velocity and its longitudinal axis.
 *
 * Threads: New and Cleanup (test-run start thread, program end) write the record arrays and the
 * counts; Calc (main thread's cycle) writes the kinematics and Ang; readers run in the main
 * thread. No locks.
 */
#ifndef KS_SENSORS_INERTIALSENSOR_H
#define KS_SENSORS_INERTIALSENSOR_H

#include "vehicle/BodySensor.h"

struct tSAngleSensor {
    tBodySensor Mount;
    double      Ang;           /* rad, slip angle of the point's velocity in sensor axes */
};

extern tBodySensor*   InertialSensor;
extern int            InertialSensorCount;
extern tSAngleSensor* SAngleSensor;
extern int            SAngleSensorCount;

/* Program start: room for 5 sensors. 0, or -1 when memory runs out. */
int  InertialSensor_Init(void);
/* Test-run start: reads "Sensor.Inertial.*" of the vehicle and trailer files. 0 or -1. */
int  InertialSensor_New(void);
int  InertialSensor_Calc(double dt);
void InertialSensor_Cleanup(void);
int  InertialSensor_FindByName(const char* name);
tBodySensor* InertialSensor_GetByIdx(int index);
/* The calculation flags for a ".CalcClass" value: "Global" 1, "Global+LocalNoG" 259, else 3. */
int  InertialSensor_CalcFlagsOf(const char* calcClass);
/* The room of the record array. */
int  InertialSensor_Capacity(void);

int  SAngleSensor_Init(void);
int  SAngleSensor_New(void);
/* In Simulate: Ang = atan2(vy, vx) of the point in sensor axes when vx > 1 m/s, else 0. */
int  SAngleSensor_Calc(double dt);
void SAngleSensor_Cleanup(void);
/* -1 from the state Simulate on: only set-up code looks sensors up. */
int  SAngleSensor_FindByName(const char* name);
tSAngleSensor* SAngleSensor_GetByIdx(int index);
/* The slip angle of a velocity in sensor axes (rad). */
double SAngleSensor_Angle(const double vel[3]);

#endif
