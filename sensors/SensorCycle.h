/*
 * The update cycle of a sensor: due first after the offset, then every period (in cycles).
 * A record belongs to one sensor; it is set up in the test-run start thread and ticked in the
 * main thread.
 */
#ifndef KS_SENSORS_SENSORCYCLE_H
#define KS_SENSORS_SENSORCYCLE_H

#include <cstdint>

struct tSensorCycle {
    int32_t CycleTime;   /* ms */
    int32_t nCycleOffset;
    int32_t nCycles;     /* period */
    int32_t Count;       /* ticks so far */
};

/* 0, or -1 for a cycle time or period below 1 or a negative offset (the record is cleared). */
int SensorCycle_Init(tSensorCycle* c, int cycleTime, int nCycleOffset, int nCycles, int a, int b);
/* 1 when the sensor is due in this cycle, else 0. */
int SensorCycle_Tick(tSensorCycle* c);

#endif
