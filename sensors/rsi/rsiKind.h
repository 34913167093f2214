/*
 * What the raw-signal sensor kinds (LidarRSI, RadarRSI, RadarRSILeg, USonicRSI) share, written
 * once: the reading of their sensors from the vehicle's and the trailers' parameter sets at the
 * test-run start, and the cycle and the external trigger over the kind's sensor record S (fields
 * Cycle, Mount and Instance). Included by the kinds' files only.
 *
 * Threads: the main thread, as the kinds' Calc and Trigger.
 */
#ifndef KS_SENSORS_RSI_RSIKIND_H
#define KS_SENSORS_RSI_RSIKIND_H

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "sensors/GPUSensorLink.h"
#include "sensors/SensorCycle.h"
#include "sensors/rsi/RSI.h"
#include "vehicle/BodySensor.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

/* One row of n numbers under key into out; false when the key is missing or not one row. */
inline bool RSI_ReadRow(tInfo* inf, const char* key, int n, double* out)
{
    int rows = 0;
    float* t = iGetTableFloat(inf, key, -n, &rows);
    const bool ok = t != nullptr && rows == 1;
    for (int i = 0; ok && i < n; i++)
        out[i] = t[i];
    std::free(t);
    return ok;
}

/* The radar kinds' ray geometry below pre: ".rot" (deg) into Rot (rad), ".FoV" (deg, at most
 * 180, larger is warned and cut) into HalfFoV (rad), ".Range" (m) into Range and the vertical
 * count of ".nRays" (at least 10) into nRaysVert. 0, -1 after the message naming label, -2 for a
 * missing row. */
template <class S> int RSI_ReadRadarBeams(tInfo* inf, S& x, const char* pre, const char* label)
{
    char key[160];
    const auto k = [&](const char* suffix) {
        std::snprintf(key, sizeof key, "%s%s", pre, suffix);
        return key;
    };
    const auto fail = [&](const char* msg) {
        LogErrF(EC_Init, msg, label);
        return -1;
    };
    double v[3];
    if (!RSI_ReadRow(inf, k(".rot"), 3, v))
        return -2;
    for (int i = 0; i < 3; i++)
        x.Rot[i] = v[i] * 0.017453292;
    if (!RSI_ReadRow(inf, k(".FoV"), 2, v))
        return -2;
    const char* axis[2] = {"horizontal", "vertical"};
    const char* Axis[2] = {"Horizontal", "Vertical"};
    for (int i = 0; i < 2; i++) {
        if (v[i] <= 0) {
            LogErrF(EC_Init, "%s: %s field of view must be positive \t\tnon-zero", label, Axis[i]);
            return -1;
        }
        x.HalfFoV[i] = v[i] * 0.008726646;
        if (v[i] > 180) {
            LogWarnF(EC_Init, "%s: max. %s field of view is 180deg. Value is set to 180deg", label, axis[i]);
            x.HalfFoV[i] = i == 1 ? 1.57079628 : 180 * 0.008726646;
        }
    }
    if (!RSI_ReadRow(inf, k(".Range"), 2, x.Range))
        return -2;
    if (x.Range[0] < 0)
        return fail("%s: min. range must be positive");
    if (!(x.Range[1] > 0))
        return fail("%s: max. range must be positive non-zero");
    if (!(x.Range[0] < x.Range[1]))
        return fail("%s: max. range must be greater than min. range");
    if (!RSI_ReadRow(inf, k(".nRays"), 2, v))
        return -2;
    x.nRaysVert = static_cast<int16_t>(v[1]);
    if (x.nRaysVert < 10)
        return fail("%s: Vertical number of rays must be at least 10");
    return 0;
}

/* The parameter sets that hold the kind's sensors, the vehicle's first, then the trailers', and
 * the count "Sensor.<kind>.N" of each (0 where a set is missing); returns their sum. */
inline int RSI_CountSensors(const char* kind, tInfo* vehicle, tInfo* sets[3], int nPer[3])
{
    sets[0] = vehicle;
    sets[1] = SimCore.nTrailer > 0 ? SimCore.TrailerInf[0] : nullptr;
    sets[2] = SimCore.nTrailer > 1 ? SimCore.TrailerInf[1] : nullptr;
    char key[64];
    std::snprintf(key, sizeof key, "Sensor.%s.N", kind);
    int n = 0;
    for (int s = 0; s < 3; s++) {
        nPer[s] = 0;
        if (sets[s])
            n += nPer[s] = std::max(0, iGetIntDef(sets[s], key, 0));
    }
    return n;
}

/* The kind's receive window "Sensor.<kind>.Latency": one row of two values, neither negative;
 * false after the message naming label. */
inline bool RSI_ReadLatency(tInfo* inf, const char* kind, const char* label, double latency[2])
{
    char key[64];
    std::snprintf(key, sizeof key, "Sensor.%s.Latency", kind);
    int rows = 0;
    float* t = iGetTableFloat(inf, key, -2, &rows);
    const bool ok = t != nullptr && rows == 1 && !(t[0] < 0) && !(t[1] < 0);
    if (ok) {
        latency[0] = t[0];
        latency[1] = t[1];
    }
    std::free(t);
    if (!ok)
        LogErrF(EC_Init, "%s: Latency must have a positive non-zero value", label);
    return ok;
}

/* Each sensor of the sets through read(set, index, prefix, label), sensor i of a set under
 * "Sensor.<kind>.<i>" and labelled "Vehicle|Trailer|Trailer2 <kind> <i>", one index across the
 * sets; the first code other than 0 ends the reading and is returned. label (of labelSize
 * bytes) keeps the last sensor's label for the messages after. */
template <class Read>
int RSI_ReadSensors(const char* kind, tInfo* const sets[3], const int nPer[3], char* label,
                    size_t labelSize, Read read)
{
    static const char* const labels[3] = {"Vehicle %s %d", "Trailer %s %d", "Trailer2 %s %d"};
    int idx = 0;
    for (int s = 0; s < 3; s++)
        for (int i = 0; i < nPer[s]; i++, idx++) {
            char pre[64];
            std::snprintf(pre, sizeof pre, "Sensor.%s.%d", kind, i);
            std::snprintf(label, labelSize, labels[s], kind, i);
            const int rc = read(sets[s], idx, pre, label);
            if (rc != 0)
                return rc;
        }
    return 0;
}

/* Sensors on one process must be triggered alike, all by the cycle or all from outside; false
 * after the message naming the first pair that differs. */
template <class S> bool RSI_SameCycleControl(const S* sens, int n, const char* label)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            if (SimCore_GPUSensor_GetID(sens[i].Instance) == SimCore_GPUSensor_GetID(sens[j].Instance) &&
                sens[i].Cycle.External != sens[j].Cycle.External) {
                LogErrF(EC_Init, "%s: Cycle Control must be equal for sensor %d and %d", label, j, i);
                return false;
            }
    return true;
}

/* Room for each sensor's record of bytes(sensor) bytes in its process's data and result. */
template <class S, class Bytes> void RSI_AddBufferSizes(S* sens, int n, Bytes bytes)
{
    for (int i = 0; i < n; i++) {
        tGPUSensor* g = sens[i].Instance;
        const size_t rs = bytes(sens[i]);
        SimCore_GPUSensor_SetDataSize(g, SimCore_GPUSensor_GetDataSize(g) + rs);
        SimCore_GPUSensor_SetResultSize(g, SimCore_GPUSensor_GetResultSize(g) + rs);
    }
}

/* The index of the sensor named name among the first n, -1 for none (or no name). */
template <class S> int RSI_FindByName(const S* sens, int n, const char* name)
{
    for (int i = 0; name && i < n; i++)
        if (sens[i].Name == name)
            return i;
    return -1;
}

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

/* A sensor's head below pre into the kind's record x (fields Cycle, Mount, Instance, Name):
 * its cycle, mount and process; 0, or -1 after the message. */
template <class S>
int RSI_ReadHead(tInfo* inf, const char* pre, const char* label, int cycleRule, int offsetIgnore, int gpuType, S& x)
{
    tRSISensorHead head{};
    if (RSI_ReadSensorHead(inf, pre, label, cycleRule, &x.Cycle, offsetIgnore, gpuType, &x.Mount, &head) != 0)
        return -1;
    x.Instance = head.Instance;
    x.Name = x.Mount.name;
    return 0;
}

/* The kind's "Sensor.<kind>.Reflections", at least 1, into out; false after the message (also
 * when a reading since the error count e0 failed). */
inline bool RSI_ReadReflections(tInfo* inf, const char* kind, const char* label, int e0, int* out)
{
    char key[64];
    std::snprintf(key, sizeof key, "Sensor.%s.Reflections", kind);
    *out = iGetLong(inf, key);
    if (iGetErrorCount() != e0 || *out < 1) {
        LogErrF(EC_Init, "%s: Reflections must have a positive non-zero value", label);
        return false;
    }
    return true;
}

/* What the start of a kind's New finds: the vehicle's parameter set, the sets that hold the
 * kind's sensors with their counts, the kind's label "Vehicle <kind> 0" (a buffer the sensors'
 * reading reuses) and the error count before the kind's readings. */
struct tRSINewStart {
    tInfo* inf = nullptr;
    tInfo* sets[3] = {};
    int    nPer[3] = {};
    char   label[64] = {};
    int    e0 = 0;
};

/* The start of a kind's New: the sets, room for their n sensors through grow(n), the label and
 * the receive window. n, 0 for no sensor (or a model check), -1 after the message. */
template <class Grow>
int RSI_NewStart(const char* kind, tRSINewStart& st, double latency[2], Grow grow)
{
    st.inf = SimCore.VehicleInf;
    if (st.inf == nullptr || SimCore.ModelCheckReq)
        return 0;
    const int n = RSI_CountSensors(kind, st.inf, st.sets, st.nPer);
    if (n <= 0)
        return 0;
    grow(n);
    std::snprintf(st.label, sizeof st.label, "Vehicle %s %d", kind, 0);
    st.e0 = iGetErrorCount();
    if (!RSI_ReadLatency(st.inf, kind, st.label, latency))
        return -1;
    return n;
}

/* The tests' set-up of n sensors from their set-up records (fields Name and Instance): the
 * kind's sensors ended, room for n, each named (its mount too) and attached, kind(sensor,
 * record, i) for what else the kind keeps; 0, or -1 for a bad count. */
template <class S, class Setup, class Reset, class Grow, class Kind>
int RSI_SetUpKind(std::vector<S>& sens, int& count, const Setup* s, int n, Reset reset, Grow grow, Kind kind)
{
    if (n < 0 || (n > 0 && s == nullptr))
        return -1;
    reset();
    grow(n);
    for (int i = 0; i < n; i++) {
        S& x = sens[i];
        x.Name = s[i].Name ? s[i].Name : "";
        std::snprintf(x.Mount.name, sizeof x.Mount.name, "%s", x.Name.c_str());
        x.Instance = s[i].Instance;
        kind(x, s[i], i);
    }
    count = n;
    return 0;
}

/* The kind's tables at program start (room for eight sensors, none counted) and at its end
 * (the sensors ended, no table, the published pointer cleared). */
template <class S, class P, class Grow>
void RSI_InitTables(std::vector<S>& sens, std::vector<P>& pub, int& count, Grow grow)
{
    sens.clear();
    pub.clear();
    grow(8);
    count = 0;
}
template <class S, class P, class Reset>
void RSI_CleanupTables(std::vector<S>& sens, std::vector<P>& pub, P*& published, int& count, Reset reset)
{
    reset();
    pub.clear();
    sens.clear();
    published = nullptr;
    count = 0;
}

/* The cycle, the trigger and the look-ups of a kind X (its tables sens and pub, its receive
 * window latency, its count XCount): X_Calc, X_Trigger, X_FindByName and X_GetByIdx. */
#define RSI_KIND_ACCESS(X, tPub, sens, pub, latency)                                                   \
    int X##_Calc(double) { return RSI_CalcKind(sens.data(), X##Count, latency); }                       \
    int X##_Trigger(int i, double start, double end, double* resultTime)                                \
    {                                                                                                   \
        return RSI_TriggerKind(sens.data(), X##Count, #X, i, start, end, resultTime);                   \
    }                                                                                                   \
    int   X##_FindByName(const char* name) { return RSI_FindByName(sens.data(), X##Count, name); }       \
    tPub* X##_GetByIdx(int i) { return i >= 0 && i < X##Count ? &pub[i] : nullptr; }

#endif
