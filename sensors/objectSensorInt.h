/*
 * The object sensor's private record, for the sensor's own files and its tests.
 */
#ifndef KS_SENSORS_OBJECTSENSORINT_H
#define KS_SENSORS_OBJECTSENSORINT_H

#include "sensors/ObjectSensor.h"
#include "sensors/SensorView.h"

struct tObjectSensorPriv {
    int32_t CalcClass;         /* tObjectSensorCalcClass */
    uint8_t ShowDDict;         /* 1: per-object quantities */
    int32_t movietheme;        /* colour of the animation, 0 none */
    uint8_t ExtMotion;         /* 1: external rotation and offset applied */
    int32_t deactivated;
    int32_t nCycleOffset;      /* cycles before the first update */
    int32_t cycleCount;        /* starts at nCycle - 1 */
    int32_t offsetCount;
    int32_t nCycle;            /* cycles between updates */
    tSensorView view;
    tObjectSensorObj* objs;    /* one per traffic object (heap, owned) */
    double  invTanAlpha;
    double  LaneWidth;         /* m */
    double  aLatFilt;          /* m/s^2, filtered |lateral acceleration| */
};

#endif
