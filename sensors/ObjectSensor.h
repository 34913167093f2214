/*
 * The object sensors as the driver-assistance kinds read them: per sensor its mounting position
 * and the relevant target it reports.
 *
 * Threads: the sensors write their records in the main thread's cycle (after the vehicle) and
 * at the test-run start; the readers run in the same threads.
 */
#ifndef KS_SENSORS_OBJECTSENSOR_H
#define KS_SENSORS_OBJECTSENSOR_H

#include <cstdint>

struct tObjectSensorTgt {
    int32_t ObjId;             /* object id of the target, -1 none */
    int32_t dtct;              /* 1: detected */
    struct {
        double ds_p;           /* m, distance along the path */
        double dv_p;           /* m/s, relative speed along the path, negative when approaching */
    } NearPnt;
};

struct tObjectSensor {
    const char*      Name;
    double           pos[3];   /* m, mounting position in the vehicle frame Fr1 */
    double           TimeStamp;/* s, simulation time of the last update */
    tObjectSensorTgt relvTgt;  /* the relevant target */
};

/* The object sensors of the test run by index; NULL and 0 without any. */
extern tObjectSensor* ObjectSensor;
extern int            ObjectSensorCount;

/* The index of the sensor of that name, -1 when none. */
int ObjectSensor_FindByName(const char* name);

#endif
