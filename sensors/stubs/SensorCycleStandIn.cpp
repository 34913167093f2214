/*
 * Stand-in for the raw-signal sensors' update cycle until their frame is built: a sensor is due
 * at its offset and then every period.
 */
#include "sensors/SensorCycle.h"

int SensorCycle_Init(tSensorCycle* c, int cycleTime, int nCycleOffset, int nCycles, int, int)
{
    if (c == nullptr)
        return -1;
    *c = tSensorCycle{};
    if (cycleTime < 1 || nCycleOffset < 0 || nCycles < 1)
        return -1;
    c->CycleTime = cycleTime;
    c->nCycleOffset = nCycleOffset;
    c->nCycles = nCycles;
    return 0;
}

int SensorCycle_Tick(tSensorCycle* c)
{
    if (c == nullptr || c->nCycles < 1)
        return 0;
    const int n = c->Count;
    if (c->Count < 2000000000)
        ++c->Count;
    return n >= c->nCycleOffset && (n - c->nCycleOffset) % c->nCycles == 0 ? 1 : 0;
}
