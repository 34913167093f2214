/*
 * The update cycle of a sensor: due first after the cycle offset (or in the first cycle with
 * OffsetIgnore), then every nCycles cycles; an externally triggered sensor never falls due here.
 * A record belongs to one sensor; it is set up in the test-run start thread and ticked in the
 * main thread.
 */
#ifndef KS_SENSORS_SENSORCYCLE_H
#define KS_SENSORS_SENSORCYCLE_H

#include <cstdint>

struct tSensorCycle {
    int8_t  OffsetIgnore; /* first update in the first cycle */
    int32_t CycleTime;    /* ms */
    int32_t nCycleOffset;
    int32_t Countdown;    /* cycles left until the next update */
    int32_t nCycles;      /* period in cycles; 0: every cycle */
    int32_t External;     /* triggered from outside: the countdown never fires */
};

/* 0, or -1 for no record, a cycle time below 1 or a negative offset or period. */
int SensorCycle_Init(tSensorCycle* c, int cycleTime, int nCycleOffset, int nCycles, int external,
                     int offsetIgnore);
/* 1 when the sensor is due in this cycle, else 0. */
int SensorCycle_Tick(tSensorCycle* c);

#endif
