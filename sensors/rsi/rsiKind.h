/*
 * The cycle and the external trigger that the raw-signal sensor kinds (LidarRSI, RadarRSI,
 * USonicRSI) share, written once over the kind's sensor record S (fields Cycle, Mount and
 * Instance). Included by the kinds' files only.
 *
 * Threads: the main thread, as the kinds' Calc and Trigger.
 */
#ifndef KS_SENSORS_RSI_RSIKIND_H
#define KS_SENSORS_RSI_RSIKIND_H

#include "core/base/Log.h"
#include "core/SimCore.h"
#include "sensors/SensorCycle.h"
#include "sensors/rsi/RSI.h"
#include "vehicle/BodySensor.h"

/* One cycle: each sensor whose cycle ticks moves its mount and, with a sensor process attached,
 * sends its data vector, the kind's latency (in cycles of the sensor) as the receive window. */
template <class S> int RSI_CalcKind(S* sens, int n, const double latency[2])
{
    if (SimCore.State != SCState_Simulate)
        return 0;
    for (int i = 0; i < n; i++) {
        S& x = sens[i];
        if (SensorCycle_Tick(&x.Cycle) == 0)
            continue;
        BodySensor_CalcKinSim(&x.Mount);
        if (x.Instance) {
            double t = 0;
            RSI_SendDataVector(x.Instance, &t, static_cast<int>(x.Cycle.nCycles * latency[0]),
                               static_cast<int>(x.Cycle.nCycles * latency[1]));
        }
    }
    return 0;
}

/* An external trigger of sensor i with its receive window in ms: 5 for a bad index or window
 * (named with the kind), 6 for a sensor not triggered from outside, 2 without a process. */
template <class S>
int RSI_TriggerKind(S* sens, int n, const char* kind, int i, double start, double end,
                    double* resultTime)
{
    if (i < 0 || i >= n)
        return 5;
    S& x = sens[i];
    if (x.Cycle.External != 1)
        return 6;
    if (end < start) {
        LogWarnF(EC_Sim, "Invalid %s Trigger (Receive End <= Receive Start)", kind);
        return 5;
    }
    if (start < 0) {
        LogWarnF(EC_Sim, "Invalid %s Trigger (Receive Start < 0)", kind);
        return 5;
    }
    BodySensor_CalcKinSim(&x.Mount);
    if (x.Instance == nullptr)
        return 2;
    return RSI_SendDataVector(x.Instance, resultTime, static_cast<int>(start * 0.001 * SimCore.CycPerSec),
                              static_cast<int>(end * 0.001 * SimCore.CycPerSec));
}

#endif
