/*
 * Inertial and slip-angle sensors. Both keep a heap array of records that grows by doubling at a
 * test-run start and stays allocated after the run, so that their quantities remain valid until
 * the next New parks them on a zeroed placeholder and re-declares them. A sensor whose mounting
 * cannot be read is still counted (the mounting reader has logged why); only running out of
 * memory fails New.
 */
#include "sensors/InertialSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

tBodySensor*   InertialSensor = nullptr;
int            InertialSensorCount = 0;
tSAngleSensor* SAngleSensor = nullptr;
int            SAngleSensorCount = 0;

namespace {

constexpr int InitialCapacity = 5;
/* "Sensor.<Kind>.N" is outside data and sizes the array. */
constexpr int MaxSensors = 4096;

int          inertialCap = 0;
tBodySensor  inertialPlaceholder{};
int          sangleCap = 0;
tSAngleSensor sanglePlaceholder{};

/* Nothing in the cycle reads a slip angle or its mount's kinematics (the mount declares no
 * quantity): a sensor is calculated only while a reader takes its angle (DDictIsRead), asked
 * again when DDictReadGen changes. The angle keeps no state, so one calculated after skipped
 * cycles equals one calculated every cycle. */
struct tSAngleReads {
    std::vector<std::string> Names;    /* per sensor its angle's quantity, from New */
    std::vector<uint8_t>     Wanted;
    tDDictReadCheck Check;
};
tSAngleReads sangleReads;

/* Records are plain data (zeroed means cleared), so calloc/realloc keep the C-style arrays that
 * other modules index directly. */
template <class T>
T* allocZeroed(int n)
{
    return static_cast<T*>(std::calloc(static_cast<size_t>(n), sizeof(T)));
}

void declInertial(const tBodySensor& src, tBodySensor& q)
{
    /* src decides which quantities exist; q is where they point. */
    tDDictPrefix* pfx = DDictPrefixNew("Sensor.Inertial.%s.", src.name);
    DDefVecDouble(pfx, "Pos_0", "m", q.Pos_0, DVA_None);
    DDefVecDouble4(pfx, "Vel_0", "m/s", q.Vel_0, DVA_None);
    DDefVecDouble4(pfx, "Acc_0", "m/s^2", q.Acc_0, DVA_None);
    DDefVecDouble4(pfx, "Omega_0", "rad/s", q.Omega_0, DVA_None);
    DDefVecDouble4(pfx, "Alpha_0", "rad/s^2", q.Alpha_0, DVA_None);
    if (src.CalcFlags & BODYSENSOR_CALC_BODY) {
        DDefVecDouble4(pfx, "Vel_B", "m/s", q.Vel_B, DVA_None);
        DDefVecDouble4(pfx, "Acc_B", "m/s^2", q.Acc_B, DVA_None);
        DDefVecDouble4(pfx, "Omega_B", "rad/s", q.Omega_B, DVA_None);
        DDefVecDouble4(pfx, "Alpha_B", "rad/s^2", q.Alpha_B, DVA_None);
    }
    DDictPrefixDelete(pfx);
}

void declSAngle(const tSAngleSensor& src, tSAngleSensor& q)
{
    tDDictPrefix* pfx = DDictPrefixNew("Sensor.SAngle.%s.", src.Mount.name);
    DDefDouble4(pfx, "Ang", "rad", &q.Ang, DVA_None);
    DDictPrefixDelete(pfx);
}

/* The data sets of the test run: the vehicle's, then the loaded trailers'. */
int infoSets(tInfo* sets[3])
{
    int n = 0;
    sets[n++] = SimCore.VehicleInf;
    if (SimCore.nTrailer != 0)
        for (int k = 0; k < 2; k++)
            if (SimCore.TrailerInf[k])
                sets[n++] = SimCore.TrailerInf[k];
    return n;
}

/* The total "<kind>.N" over the data sets, negative counts taken as 0. */
int countSensors(const char* key)
{
    tInfo* sets[3];
    const int nSets = infoSets(sets);
    long total = 0;
    for (int k = 0; k < nSets; k++)
        if (sets[k])
            total += std::max(0, iGetIntDef(sets[k], key, 0));
    return static_cast<int>(std::min<long>(total, MaxSensors + 1L));
}

/* Grows *arr (capacity *cap) by doubling until it holds n; the new array is zeroed. */
template <class T>
int reserve(T*& arr, int& cap, int n, const char* module)
{
    if (n <= cap && arr)
        return 0;
    int c = cap > 0 ? cap : InitialCapacity;
    while (c < n)
        c *= 2;
    T* p = allocZeroed<T>(c);
    if (!p) {
        LogErrF(EC_Init, "%s: failed to allocate memory", module);
        return -1;
    }
    std::free(arr);
    arr = p;
    cap = c;
    return 0;
}

/* The kind's table at program start: room for InitialCapacity sensors, none counted, the
 * placeholder its quantities point at when no sensor is there cleared; 0 or -1 after the
 * message. */
template <class T>
int initTable(T*& table, int& cap, int& count, T& placeholder, const char* module)
{
    std::free(table);
    table = allocZeroed<T>(InitialCapacity);
    cap = table ? InitialCapacity : 0;
    count = 0;
    placeholder = T{};
    if (!table) {
        LogErrF(EC_Init, "%s: failed to allocate memory", module);
        return -1;
    }
    return 0;
}

/* The sensors "Sensor.<kind>.<i>" of the vehicle's and the trailers' sets, as many as
 * "Sensor.<kind>.N" says in all, into table after count (room made): read(set, key of the
 * sensor, record) for each. Their number, 0 for none, -1 after the message (module's name). */
template <class T, class Read>
int readSensors(const char* kind, const char* module, T*& table, int& cap, int& count, Read read)
{
    char nKey[64];
    std::snprintf(nKey, sizeof nKey, "Sensor.%s.N", kind);
    const int n = countSensors(nKey);
    if (n == 0)
        return 0;
    if (n > MaxSensors) {
        LogErrF(EC_Init, "%s: more than %d sensors", module, MaxSensors);
        return -1;
    }
    if (reserve(table, cap, n, module) < 0)
        return -1;
    tInfo* sets[3];
    const int nSets = infoSets(sets);
    char key[64];
    for (int k = 0; k < nSets; k++) {
        if (!sets[k])
            continue;
        const int nHere = std::max(0, iGetIntDef(sets[k], nKey, 0));
        for (int i = 0; i < nHere && count < n; i++) {
            std::snprintf(key, sizeof key, "Sensor.%s.%d", kind, i);
            read(sets[k], key, table[count++]);
        }
    }
    return n;
}

template <class T>
int findByName(const T* arr, int n, const char* name, const tBodySensor& (*head)(const T&))
{
    if (!arr || !name)
        return -1;
    for (int i = 0; i < n; i++)
        if (std::strcmp(head(arr[i]).name, name) == 0)
            return i;
    return -1;
}

const tBodySensor& headOf(const tBodySensor& s) { return s; }
const tBodySensor& headOfSAngle(const tSAngleSensor& s) { return s.Mount; }

} // namespace

/* ---- inertial sensors ---- */

int InertialSensor_CalcFlagsOf(const char* calcClass)
{
    /* Exact names only: any other spelling, "global" too, gives the default. */
    if (calcClass && std::strcmp(calcClass, "Global") == 0)
        return BODYSENSOR_CALC_FR0;
    if (calcClass && std::strcmp(calcClass, "Global+LocalNoG") == 0)
        return BODYSENSOR_CALC_FR0 | BODYSENSOR_CALC_BODY | BODYSENSOR_CALC_NOG;
    return BODYSENSOR_CALC_FR0 | BODYSENSOR_CALC_BODY;
}

int InertialSensor_Init(void)
{
    return initTable(InertialSensor, inertialCap, InertialSensorCount, inertialPlaceholder, "InertialSensor");
}

namespace {

void inertialPark(void)
{
    for (int i = 0; i < InertialSensorCount; i++)
        declInertial(InertialSensor[i], inertialPlaceholder);
    for (int i = 0; i < inertialCap && InertialSensor; i++)
        BodySensor_Clear(&InertialSensor[i]);
    InertialSensorCount = 0;
}

} // namespace

int InertialSensor_New(void)
{
    inertialPark();
    const int n = readSensors("Inertial", "InertialSensor", InertialSensor, inertialCap, InertialSensorCount,
                              [](tInfo* set, const char* key, tBodySensor& s) {
                                  BodySensor_ReadMountNamed(set, key, &s);
                                  const std::string calc = std::string(key) + ".CalcClass";
                                  BodySensor_SetCalcFlags(
                                      &s, InertialSensor_CalcFlagsOf(iGetStringDef(set, calc.c_str(), "Global+Local")));
                              });
    if (n <= 0)
        return n;
    for (int i = 0; i < InertialSensorCount; i++)
        declInertial(InertialSensor[i], InertialSensor[i]);
    return 0;
}

int InertialSensor_Calc(double)
{
    for (int i = 0; i < InertialSensorCount; i++)
        if (InertialSensor[i].Frame)
            BodySensor_CalcKinSim(&InertialSensor[i]);
    return 0;
}

void InertialSensor_Cleanup(void)
{
    inertialPark();
    std::free(InertialSensor);
    InertialSensor = nullptr;
    inertialCap = 0;
}

int InertialSensor_FindByName(const char* name)
{
    return findByName(InertialSensor, InertialSensorCount, name, headOf);
}

tBodySensor* InertialSensor_GetByIdx(int index)
{
    return index >= 0 && index < InertialSensorCount ? &InertialSensor[index] : nullptr;
}

int InertialSensor_Capacity(void)
{
    return inertialCap;
}

/* ---- slip-angle sensors ---- */

double SAngleSensor_Angle(const double vel[3])
{
    return vel[0] > 1.0 ? std::atan2(vel[1], vel[0]) : 0.0;
}

int SAngleSensor_Init(void)
{
    return initTable(SAngleSensor, sangleCap, SAngleSensorCount, sanglePlaceholder, "SAngleSensor");
}

namespace {

void sanglePark(void)
{
    for (int i = 0; i < SAngleSensorCount; i++)
        declSAngle(SAngleSensor[i], sanglePlaceholder);
    for (int i = 0; i < sangleCap && SAngleSensor; i++) {
        BodySensor_Clear(&SAngleSensor[i].Mount);
        SAngleSensor[i].Ang = 0;
    }
    SAngleSensorCount = 0;
    sangleReads.Names.clear();
    sangleReads.Wanted.clear();
    sangleReads.Check.Valid = false;
}

/* Per sensor New made whether its angle has a reader, asked once a cycle. */
const std::vector<uint8_t>& sangleWanted()
{
    tSAngleReads& r = sangleReads;
    if (DDictReadCheckDue(&r.Check)) {
        for (size_t k = 0; k < r.Names.size(); k++)
            r.Wanted[k] = DDictIsRead(r.Names[k].c_str()) != 0;
    }
    return r.Wanted;
}

} // namespace

int SAngleSensor_New(void)
{
    sanglePark();
    const int n = readSensors("SAngle", "SAngleSensor", SAngleSensor, sangleCap, SAngleSensorCount,
                              [](tInfo* set, const char* key, tSAngleSensor& s) {
                                  BodySensor_ReadMountNamed(set, key, &s.Mount);
                                  BodySensor_SetCalcFlags(&s.Mount, BODYSENSOR_CALC_BODY);
                              });
    if (n <= 0)
        return n;
    for (int i = 0; i < SAngleSensorCount; i++) {
        declSAngle(SAngleSensor[i], SAngleSensor[i]);
        sangleReads.Names.push_back(std::string("Sensor.SAngle.") + SAngleSensor[i].Mount.name + ".Ang");
    }
    sangleReads.Wanted.assign(sangleReads.Names.size(), 1);
    return 0;
}

int SAngleSensor_Calc(double)
{
    if (SimCore.State != SCState_Simulate)
        return 0;
    const std::vector<uint8_t>& wanted = sangleWanted();
    for (int i = 0; i < SAngleSensorCount; i++) {
        tSAngleSensor& s = SAngleSensor[i];
        /* its mounting failed at New, or nobody reads it (sensors New did not name count as read) */
        if (!s.Mount.Frame || ((size_t)i < wanted.size() && !wanted[(size_t)i]))
            continue;
        BodySensor_CalcKinSim(&s.Mount);
        s.Ang = SAngleSensor_Angle(s.Mount.Vel_B);
    }
    return 0;
}

void SAngleSensor_Cleanup(void)
{
    sanglePark();
    std::free(SAngleSensor);
    SAngleSensor = nullptr;
    sangleCap = 0;
}

int SAngleSensor_FindByName(const char* name)
{
    if (SimCore.State >= SCState_Simulate)
        return -1;
    return findByName(SAngleSensor, SAngleSensorCount, name, headOfSAngle);
}

tSAngleSensor* SAngleSensor_GetByIdx(int index)
{
    return index >= 0 && index < SAngleSensorCount ? &SAngleSensor[index] : nullptr;
}
