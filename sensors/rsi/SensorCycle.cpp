/* The sensors' update cycle (see sensors/SensorCycle.h). */
#include "sensors/SensorCycle.h"

// Paces a sensor's updates: Init loads the offset into Countdown, then Tick, called once per
// cycle, returns 1 when an update is due. With External set, Tick stays at 0.
int SensorCycle_Init(tSensorCycle* c, int cycleTime, int nCycleOffset, int nCycles, int external,
                     int offsetIgnore)
{
    if (c == nullptr || nCycleOffset < 0 || nCycles < 0 || cycleTime <= 0)
        return -1;
    c->OffsetIgnore = offsetIgnore != 0 ? 1 : 0;
    c->CycleTime = cycleTime;
    c->nCycleOffset = nCycleOffset;
    c->Countdown = c->OffsetIgnore ? 0 : nCycleOffset;
    c->nCycles = nCycles;
    c->External = external;
    return 0;
}

int SensorCycle_Tick(tSensorCycle* c)
{
    if (c->External)
        return 0;
    // Offset 2 and nCycles 4 give updates at ticks 3, 7 and 11.
    if (c->Countdown <= 0) {
        c->Countdown = c->nCycles - 1;
        return 1;
    }
    c->Countdown--;
    return 0;
}
