/*
 * Radar sensor configuration: the module's records, the vehicle-file keys, the RCS and antenna
 * gain map files, the quantities, the viewer's sensor description (message 31) and the phases
 * Init, New, Delete and Cleanup.
 *
 * Records live in vectors of this file; the public and private records point into them. The
 * capacity only grows (by doubling), so records of a larger earlier run are freed by Delete and
 * ResetAll, which run over the capacity.
 */
#include "sensors/radar/radarInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "sensors/Anim.h"
#include "sensors/Surrounding.h"
#include "sensors/rsi/RSI.h"
#include "traffic/Traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Entry i here, in RadarTransmission and in RCSMaps belongs to the same class, so the order must
// change in all of them together. The names are also part of the map file names: index 3 makes
// Radar_ReadRCSMap look for RCS_Car.
const char* const RadarClassName[RADAR_NCLASS] = {"Pedestrian", "Bicycle", "Motorcycle", "Car", "Truck",
                                                  "GuardRailPost", "User1", "User2", "User3"};
const double RadarTransmission[RADAR_NCLASS] = {0.95, 0.8, 0.3, 0.15, 0.05, 0.01, 0, 0, 0};
/* inverse complementary error function of twice 10^-idx, as the product has always used it */
const float RadarThreshold[11] = {0.0f, 0.906194f, 1.644976f, 2.185124f, 2.629741f, 3.015733f,
                                  3.361178f, 3.676487f, 3.968284f, 4.241090f, 4.498147f};

// Alias of pubs.data(), as radarSensor is of privs.data(); one index selects both halves of a
// sensor. allocate sets them again, so a record pointer kept across a growing RadarSensor_New is
// no longer valid.
tRadarSensor*     RadarSensor = nullptr;
tRadarSensorPriv* radarSensor = nullptr;
// RadarSensor_New leaves this at 0 until the last sensor has been read, so the quantities,
// Radar_AnimMsg and the lookups do not see half-read records.
int               RadarCount = 0;
tRCSMap           RCSMaps[RADAR_NCLASS];
// One random stream for all sensors, seeded in RadarSensor_New before the first sensor is read.
tRand             radarRand;

namespace {

const char* const Module = "RadarSensor";
constexpr double D2R = M_PI / 180.0;

/* The arrays of one sensor. */
struct Store {
    std::vector<tRadarObj> obj, ghost, fals;
    // The quantities point into this array and into hdr. freeSensor therefore leaves both alone;
    // they go in resetSensor, after the quantities have been moved to the dummies.
    std::vector<tRadarObjOut> out;
    tRadarOut hdr{};
    std::vector<tRadarObj*> list;
    std::vector<tRadarHist> hist;
    std::vector<tRadarHist*> histOf;
    std::vector<int32_t> slot;
    std::vector<double> aspect;
};

std::vector<tRadarSensor> pubs;
std::vector<tRadarSensorPriv> privs;
std::vector<Store> stores;
int capacity = 0;
const tRadarSensor templ{};
// Common targets for the quantities of all sensors and objects while no real record stands behind
// them. Their values carry no meaning, as many quantities share one address.
tRadarOut dummyOut{};
tRadarObjOut dummyObj{};
int32_t dummyCount = 0;
double dummyPower = 0;

/* false when memory runs out: the arrays are then empty */
bool allocate(int cap)
{
    try {
        // This overwrites the old records without deleting the maps and road handles they own. A
        // caller must have freed those first, as RadarSensor_New does through RadarSensor_Delete
        // and RadarSensor_ResetAll.
        pubs.assign(static_cast<size_t>(cap), templ);
        privs.assign(static_cast<size_t>(cap), tRadarSensorPriv{});
        stores.clear();
        stores.resize(static_cast<size_t>(cap));
    } catch (const std::bad_alloc&) {
        pubs = {};
        privs = {};
        stores = {};
        cap = 0;
    }
    // The vectors may have moved their storage, so the public aliases have to follow on success
    // and on failure alike.
    RadarSensor = pubs.data();
    radarSensor = privs.data();
    capacity = cap;
    return cap > 0;
}

tRadarObj freshObj()
{
    tRadarObj o{};
    // Zero is a valid index and object id, so "none" has to be written as -1 after the zero
    // initialisation.
    o.Slot = -1;
    o.ItemIdx = -1;
    o.Meas.ObjId = -1;
    o.Meas.GroupId = -1;
    o.Meas.LeftInGroup = -1;
    return o;
}

/* "a b" to two numbers; false unless exactly two. */
bool twoNumbers(const char* t, double* a, double* b)
{
    char extra;
    // The trailing %c catches leftovers: "10 20" converts two items and passes, "10 20 x" converts
    // three and "10" one, and both fail. The targets may already be changed when the result is
    // false.
    return t != nullptr && std::sscanf(t, "%lf %lf %c", a, b, &extra) == 2;
}

// Releases the object array, the maps and the road handles but keeps the settings and the outputs.
// Each pointer is cleared after its release, so a second call for the same sensor frees nothing
// twice; RadarSensor_Cleanup relies on that, since both of its steps come through here.
void freeSensor(int i)
{
    tRadarSensor& s = pubs[static_cast<size_t>(i)];
    tRadarSensorPriv& p = privs[static_cast<size_t>(i)];
    Store& st = stores[static_cast<size_t>(i)];
    st.obj = {};
    s.Obj = nullptr;
    LinMap2D_Delete(s.GainMap);
    s.GainMap = nullptr;
    RoadDeleteEvalHandle(p.RoadLanes);
    RoadDeleteEvalHandle(p.RoadGhost1);
    RoadDeleteEvalHandle(p.RoadGhost2);
    p.RoadLanes = p.RoadGhost1 = p.RoadGhost2 = nullptr;
    LinMap_Delete(p.ClutterMap);
    p.ClutterMap = nullptr;
}

void resetSensor(int i)
{
    // Must come first: the assignments below erase the only pointers to the maps and handles.
    freeSensor(i);
    Store& st = stores[static_cast<size_t>(i)];
    st = Store{};
    pubs[static_cast<size_t>(i)] = templ;
    privs[static_cast<size_t>(i)] = tRadarSensorPriv{};
}

void bigEndianF(unsigned char* p, double v)
{
    const float f = static_cast<float>(v);
    uint32_t u;
    std::memcpy(&u, &f, 4);
    // Shifting the bit pattern out from the top byte gives the same order on any host: 1.0 becomes
    // 3F 80 00 00.
    for (int b = 0; b < 4; b++)
        p[b] = static_cast<unsigned char>(u >> (24 - 8 * b));
}

/* One sensor's keys, maps and arrays; 0 or -1 (logged). */
int readSensor(tInfo* inf, int i)
{
    tRadarSensor& s = pubs[static_cast<size_t>(i)];
    tRadarSensorPriv& p = privs[static_cast<size_t>(i)];
    Store& st = stores[static_cast<size_t>(i)];
    char pfx[40];
    std::snprintf(pfx, sizeof pfx, "Sensor.Radar.%d", i);
    std::string key;
    const auto k = [&](const char* suffix) -> const char* {
        // All keys share this one string, so the returned pointer is good until the next call of
        // k. Use it at once and do not hold two results.
        key = std::string(pfx) + suffix;
        return key.c_str();
    };
    int e0 = iGetErrorCount();
    const auto missing = [&]() {
        // The getters report a missing or bad key through the global error count, not through
        // their result. Comparing with the last count detects it, and moving e0 on keeps one error
        // from being counted again at the next check.
        const bool bad = iGetErrorCount() != e0;
        e0 = iGetErrorCount();
        return bad;
    };
    p.Idx = i;
    s.Active = iGetIntDef(inf, k(".Active"), 1);
    s.RelvTgt = -1;
    // An inactive sensor has no arrays, output header or colour. RadarSensor_DeclQuants skips it
    // through Active and Radar_AnimMsg through the zero colour, so its null pointers are not
    // followed.
    if (!s.Active)
        return 0;
    s.MaxNumObj = iGetInt(inf, k(".MaxNumObj"));
    if (missing())
        return -1;
    // Checked before use because this number sizes the output and slot arrays. Zero is allowed and
    // gives a sensor without object outputs.
    if (s.MaxNumObj < 0 || s.MaxNumObj > RADAR_MAXOBJ) {
        LogErrF(EC_Init, "%s: MaxNumObj must be in [0, 100]!", Module);
        return -1;
    }
    if (BodySensor_ReadMountNamed(inf, pfx, &s.Mount) != 0)
        return -1;
    BodySensor_SetCalcFlags(&s.Mount, BODYSENSOR_CALC_FR0);
    double rot[3] = {0, 0, 0};
    int rows = 0;
    // The rotation is optional: anything but exactly one row of three angles counts as no
    // rotation, including a table that was partly read.
    if (iGetTableBuf(inf, k(".rot"), rot, 3, 3, &rows) != 0 || rows != 1)
        rot[0] = rot[1] = rot[2] = 0;
    // Takes a new base count, so that an error logged while reading the optional rotation does not
    // make the next required key look missing.
    e0 = iGetErrorCount();
    for (int j = 0; j < 3; j++)
        s.Rot[j] = rot[j] * D2R;
    struct Req {
        const char* key;
        double* dst;
        double scale;
        const char* positive;   /* message when not positive, or NULL */
    };
    // Factors turn the file's units into the internal ones: GHz to Hz, degrees to rad, km/h to
    // m/s. For example, 0.36 km/h is stored as 0.1 m/s. The row without a key keeps the field of
    // view at its place in the reading order.
    const Req req[] = {
        {".Frequency", &s.Frequency, 1e9, "Freqency"},
        {".Range_max", &s.Range_max, 1, nullptr},
        {".Range_min", &s.Range_min, 1, nullptr},
        {nullptr, nullptr, 0, nullptr},   /* FoV */
        {".AccuracyAzimuth", &s.AccuracyAzimuth, D2R, "AccuracyAzimuth"},
        {".AccuracyDistance", &s.AccuracyDistance, 1, nullptr},
        {".AccuracySpeed", &s.AccuracySpeed, 1 / 3.6, nullptr},
        {".ResolutionAzimuth", &s.ResolutionAzimuth, D2R, "ResolutionAzimuth"},
        {".ResolutionDistance", &s.ResolutionDistance, 1, "ResolutionDistance"},
        {".ResolutionSpeed", &s.ResolutionSpeed, 1 / 3.6, nullptr},
        {".Separability", &s.Separability, 1, nullptr},
        {".TransmitPower", &s.TransmitPower, 1, nullptr},
        {".SystemLosses", &s.SystemLosses, 1, nullptr},
        {".NoiseBandWidth", &s.NoiseBandWidth, 1, "NoiseBandWidth "},
        {".NoiseFigure", &s.NoiseFigure, 1, nullptr},
    };
    for (const Req& r : req) {
        if (r.key == nullptr) {
            // An absent or empty key means 180 by 180 degrees; text that is present has to hold
            // exactly two numbers.
            const char* fov = iGetStringDef(inf, k(".FoV"), "");
            double a = 180, b = 180;
            if (fov[0] != 0 && !twoNumbers(fov, &a, &b)) {
                LogErrF(EC_Init, "%s: Invalid FoV parameter", Module);
                return -1;
            }
            // Written as a negated "in range" test so that a NaN, for which every comparison is
            // false, is refused too. The range and latency checks below use the same form.
            if (!(a > 0 && a <= 360 && b > 0 && b <= 360)) {
                LogErrF(EC_Init, "%s: FoV must be in (0, 360] deg (%g %g)!", Module, a, b);
                return -1;
            }
            s.FoVAzim = a * D2R;
            s.FoVElev = b * D2R;
            continue;
        }
        *r.dst = iGetDouble(inf, k(r.key)) * r.scale;
        if (missing())
            return -1;
        /* a zero accuracy or resolution would divide by zero in the aspect and cell counts */
        if (r.positive && !(*r.dst > 0)) {
            LogErrF(EC_Init, "%s: %s must have a positive non-zero value!", Module, r.positive);
            return -1;
        }
    }
    /* the range sizes the signal tables and the surrounding's search */
    if (!(s.Range_max > 0 && s.Range_max <= double(RADAR_RANGE_MAX))) {
        LogErrF(EC_Init, "%s: Range_max must be in (0, %g] m (%g)!", Module, (double)RADAR_RANGE_MAX, s.Range_max);
        return -1;
    }
    if (!(s.Range_min >= 0 && s.Range_min < s.Range_max)) {
        LogErrF(EC_Init, "%s: Range_min must be in [0, Range_max) (%g, Range_max %g)!", Module, s.Range_min,
                s.Range_max);
        return -1;
    }
    const int pfa = iGetInt(inf, k(".ProbFalseAlarmIdx"));
    if (missing())
        return -1;
    // The value indexes the eleven entries of RadarThreshold, so the check has to stand before the
    // lookup.
    if (pfa < 0 || pfa > 10) {
        LogErrF(EC_Init, "%s: ProbFalseAlarmIdx not in valid range [%d, %d]!", Module, 0, 10);
        return -1;
    }
    s.DetectThreshold = RadarThreshold[pfa];
    s.ProbDetectMin = iGetDouble(inf, k(".ProbDetectMin"));
    if (missing())
        return -1;
    // A colour code of 0 keeps the sensor out of the viewer message.
    p.Colour = RSI_ColorCode(iGetStringDef(inf, k(".movietheme"), ""));
    p.DetectRoadObjs = iGetIntDef(inf, k(".DetectRoadObjs"), 1);
    const int cycleTime = iGetInt(inf, k(".CycleTime"));
    if (missing())
        return -1;
    if (cycleTime < 1) {
        LogErrF(EC_Init, "%s: CycleTime must have a positive non-zero value!", Module);
        return -1;
    }
    const int offset = iGetInt(inf, k(".nCycleOffset"));
    if (missing())
        return -1;
    if (offset < 0) {
        LogErrF(EC_Init, "%s: StartOffset must have a positive value!", Module);
        return -1;
    }
    const double lat = iGetDouble(inf, k(".Latency"));
    if (missing())
        return -1;
    if (!(lat >= 0 && lat <= 1)) {
        LogErrF(EC_Init, "%s: LatencyFactor not in valid range [0.0, 1.0]!", Module);
        return -1;
    }
    const char* gain = iGetStringDef(inf, k(".GainFName"), "");
    if (gain == nullptr || gain[0] == 0) {
        LogErrF(EC_Init, "%s: missing file - antenna gain map!", Module);
        return -1;
    }
    // The name is copied into a fixed field, and a longer one is cut to fit; Radar_ReadGainMap
    // below then opens the copied name.
    std::snprintf(s.GainFName, sizeof s.GainFName, "%s", gain);

    /* derived values */
    p.Lambda = 299792458.0 / s.Frequency;
    // Attenuation and noise power are worked out once here from the environment as it is at the
    // start of the run. The attenuation formula takes the frequency in GHz, hence the factor.
    s.Attenuation = Radar_Attenuation(s.Frequency * 1e-9, Env.RainRate, Env.VisRangeInFog);
    s.NoisePower = Radar_NoisePower(Env.Temperature, s.NoiseBandWidth, s.NoiseFigure);
    // Milliseconds become model cycles, with the fraction dropped: at 1000 cycles per second a
    // CycleTime of 50 gives 50 cycles.
    p.Period = static_cast<int>(cycleTime * 0.001 * SimCore.CycPerSec);
    p.Offset = offset + 1;
    // With a period of 50 and nCycleOffset 10, Offset is 11 and the counter starts at 39; with
    // nCycleOffset 0 it starts at 49, one short of a full period.
    p.Counter = p.Period - p.Offset;
    /* a latency of the whole cycle publishes in the cycle before the next detection; with a
     * detection every cycle that is the detection cycle itself, never cycle -1 */
    p.Latency = lat == 1 ? p.Period - 1 : static_cast<int>(lat * p.Period);
    // A latency of 1 with a period of one cycle already gives 0; the clamp covers a period that
    // was truncated to 0, where the line above gives -1.
    if (p.Latency < 0)
        p.Latency = 0;
    s.RolCount = 0;
    p.Ready = 0;
    const double cx = std::cos(s.Rot[0]), sx = std::sin(s.Rot[0]), cy = std::cos(s.Rot[1]), sy = std::sin(s.Rot[1]),
                 cz = std::cos(s.Rot[2]), sz = std::sin(s.Rot[2]);
    // The product Rz * Ry * Rx, so the turn about x is applied first and the one about z last.
    // With 90 degrees about z alone the first column is (0, 1, 0): the sensor's x axis points
    // along y of the mount.
    const double tm[3][3] = {{cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz},
                             {cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz},
                             {-sy, sx * cy, cx * cy}};
    std::memcpy(s.TrMount, tm, sizeof tm);

    if (Radar_ReadGainMap(&s, s.GainFName) != 0) {
        LogErrF(EC_Init, "%s: couldn't read antenna gain map file!", Module);
        return -1;
    }
    // Without a road the three handles stay null from the preceding reset. They are owned by this
    // sensor and deleted in freeSensor.
    if (Env.Road) {
        p.RoadLanes = RoadNewEvalHandle(Env.Road, 0, 0, nullptr);
        p.RoadGhost1 = RoadNewEvalHandle(Env.Road, 0, 0, nullptr);
        p.RoadGhost2 = RoadNewEvalHandle(Env.Road, 0, 0, nullptr);
    }
    // A mount without a frame counts as frame 29, the same id that Radar_AnimMsg sends as 0.
    const int frameId = s.Mount.Frame ? s.Mount.Frame->Id : 29;
    s.Surr = Surrounding_Get(frameId, s.Range_max, &s.SurrIdx);
    if (s.Surr == nullptr) {
        LogErrF(EC_Init, "%s: Failed to allocate memory", Module);
        return -1;
    }
    p.FalsePosActive = iGetIntDef(inf, k(".FalsePosActive"), 0);
    if (p.FalsePosActive != 0 && p.FalsePosActive != 1) {
        LogErrF(EC_Init, "%s: FalsePosActive has to be 0 or 1!", Module);
        return -1;
    }
    p.ClutterObjMean = 0;
    if (p.FalsePosActive) {
        p.ClutterObjMean = iGetDoubleDef(inf, k(".ClutterObjMean"), 5);
        if (!(p.ClutterObjMean >= 0 && p.ClutterObjMean <= 100.0)) {
            LogErrF(EC_Init, "%s: ClutterObjMean must be in [0, %d]!", Module, RADAR_MAXOBJ);
            return -1;
        }
    }
    // The capacity of the surrounding sizes the object and history arrays, so the surrounding has
    // to be fetched before this point.
    const int nSlots = s.Surr->Capacity;
    p.nSlots = nSlots;
    // Twice the mean, after adding one and dropping the fraction: the default of 5 gives 12
    // records, 2.7 gives 6 and 0 still gives 2.
    p.nFalseRec = p.FalsePosActive ? 2 * static_cast<int>(p.ClutterObjMean + 1) : 0;
    // Two ghost records for each traffic object; a count that is not positive gives an empty
    // array.
    p.nGhostRec = 2 * (Traffic.nObjs > 0 ? Traffic.nObjs : 0);
    st.fals.assign(static_cast<size_t>(p.nFalseRec), freshObj());
    st.ghost.assign(static_cast<size_t>(p.nGhostRec), freshObj());
    st.obj.assign(static_cast<size_t>(nSlots), freshObj());
    st.out.assign(static_cast<size_t>(s.MaxNumObj), tRadarObjOut{});
    for (tRadarObjOut& o : st.out)
        o.ObjId = -1;
    st.hdr = tRadarOut{};
    // Long enough to list every ghost, false and real object at the same time. HistOf gets the
    // same length, so both can be used with one index.
    st.list.assign(static_cast<size_t>(p.nGhostRec + p.nFalseRec + nSlots), nullptr);
    tRadarHist h{};
    Radar_ResetHist(&h);
    st.hist.assign(static_cast<size_t>(nSlots), h);
    st.histOf.assign(st.list.size(), nullptr);
    // -1 marks a free output slot; Radar_ReleaseObj writes the same value when an object gives its
    // slot back.
    st.slot.assign(static_cast<size_t>(s.MaxNumObj), -1);
    /* cells of the widest aspect walk (half a turn) */
    st.aspect.assign(static_cast<size_t>(M_PI / s.ResolutionAzimuth) + 3, 0.0);
    // The raw pointers are taken after the last size change, since an assign may move an array.
    // Any later resize of a Store vector has to set its pointer again.
    s.Obj = st.obj.data();
    s.ObjOut = st.out.data();
    s.Out = &st.hdr;
    p.False = st.fals.data();
    p.Ghost = st.ghost.data();
    p.ObjList = st.list.data();
    p.Hist = st.hist.data();
    p.HistOf = st.histOf.data();
    p.Slot = st.slot.data();
    p.AspectBuf = st.aspect.data();
    // The length of the aspect buffer, for bounds checks: a resolution of 7 degrees gives 25 whole
    // cells in half a turn plus 3 spare, so 28.
    p.nAspectBuf = static_cast<int32_t>(st.aspect.size());
    return 0;
}

// The dictionary is given the addresses of these fields, so the record must stay in place until
// the quantities are declared again elsewhere.
void declObj(tDDictPrefix* pfx, tRadarObjOut& o)
{
    DDefInt(pfx, "ObjId", "-", &o.ObjId, DVA_None);
    DDefInt(pfx, "LeftInGroup", "-", &o.LeftInGroup, DVA_None);
    DDefInt(pfx, "MeasStat", "-", &o.MeasStat, DVA_None);
    DDefDouble4(pfx, "Dist", "m", &o.Dist, DVA_None);
    DDefDouble4(pfx, "DistX", "m", &o.DistX, DVA_None);
    DDefDouble4(pfx, "DistY", "m", &o.DistY, DVA_None);
    DDefDouble4(pfx, "DistZ", "m", &o.DistZ, DVA_None);
    DDefDouble4(pfx, "Vrel", "m/s", &o.Vrel, DVA_None);
    DDefDouble4(pfx, "VrelX", "m/s", &o.VrelX, DVA_None);
    DDefDouble4(pfx, "VrelY", "m/s", &o.VrelY, DVA_None);
    DDefDouble4(pfx, "ArelX", "m/s^2", &o.ArelX, DVA_None);
    DDefInt(pfx, "LengthClass", "-", &o.LengthClass, DVA_None);
    DDefInt(pfx, "WidthClass", "-", &o.WidthClass, DVA_None);
    DDefDouble4(pfx, "Length", "m", &o.Length, DVA_None);
    DDefDouble4(pfx, "Width", "m", &o.Width, DVA_None);
    DDefDouble4(pfx, "RCS", "dBm^2", &o.RCS, DVA_None);
    DDefDouble4(pfx, "SignalStrength", "dBW", &o.SignalStrength, DVA_None);
    DDefDouble4(pfx, "SNR", "dB", &o.SNR, DVA_None);
    DDefInt(pfx, "DynProp", "-", &o.DynProp, DVA_None);
    DDefDouble4(pfx, "ProbDetect", "-", &o.ProbDetect, DVA_None);
    DDefInt(pfx, "ProbExist", "-", &o.ProbExist, DVA_None);
    DDefDouble4(pfx, "ProbObst", "-", &o.ProbObst, DVA_None);
    DDefDouble4(pfx, "RelCourseAngle", "rad", &o.RelCourseAngle, DVA_None);
}

} // namespace

// Sums a clear-air, a rain and a fog part, with the frequency in GHz. At 77 GHz the clear-air part
// is about 0.416, and a rain rate of 10 adds about 6.01.
double Radar_Attenuation(double f, double rainRate, double visFog)
{
    double a = 0.00136 * f * f - 0.2325 * f + 10.255;
    if (rainRate >= 1e-9)
        a += (0.013 * f + 0.1319) * std::pow(rainRate, 0.8787 - 0.002 * f);
    // The negative exponent lets the fog part grow as visibility falls: 1000 adds about 0.04. The
    // visibility has to be above zero for a finite result.
    return a + 800.8 * std::pow(visFog, -1.43);
}

double Radar_NoisePower(double tempK, double bandWidth, double noiseFigure)
{
    // Thermal noise k*T*B in dBW plus the noise figure in dB. At 290 K and 1 MHz the first part is
    // about -144. Temperature and bandwidth must be positive for the logarithm; readSensor checks
    // the bandwidth.
    return 10 * std::log10(1.38064852e-23 * tempK * bandWidth) + noiseFigure;
}

// Returns 0 with or without a map, and -1 when a file is there but cannot be used. Code that uses
// RCSMaps has to expect a null Map for a class without a file.
int Radar_ReadRCSMap(int cls)
{
    char name[32];
    std::snprintf(name, sizeof name, "RCS_%s", RadarClassName[cls]);
    // Clears the entry without deleting a map it may hold, so RadarSensor_Delete has to run
    // before; RadarSensor_New does that.
    RCSMaps[cls] = tRCSMap{};
    tInfo* inf = InfoCreate();
    if (inf == nullptr)
        return -1;
    // Destroys the info on every way out, including the early error returns. The tables read from
    // it are separate buffers and are freed by hand.
    struct InfoGuard {
        tInfo* i;
        ~InfoGuard() { InfoDestroy(i); }
    } guard{inf};
    if (RSI_ReadSensorFile(inf, name) != 0)
        return 0;   /* no file: the class has no map */
    if (std::strcmp(iGetStringDef(inf, "FileIdent", ""), "Kestrion-RCS Map") != 0) {
        LogErrF(EC_Init, "%s: %s is no RCS map (FileIdent not \"Kestrion-RCS Map\")", Module, name);
        return -1;
    }
    int nA = 0, nV = 0;
    float* az = iGetTableFloat(inf, "Azim.data", 1, &nA);
    if (az == nullptr || nA < 1) {
        std::free(az);
        LogErrF(EC_Init, "%s: couldn't read Azim.data!", Module);
        return -1;
    }
    float* val = iGetTableFloat(inf, "AzimRCS.data", 1, &nV);
    /* a value column shorter than the angle column would be read past its end */
    if (val == nullptr || nV < nA) {
        std::free(az);
        std::free(val);
        LogErrF(EC_Init, "%s: couldn't read PhiRCS.data!", Module);
        return -1;
    }
    // Angles count as radians unless the file says "deg". The conversion must happen before the
    // map is built from them.
    if (std::strcmp(iGetStringDef(inf, "Azim.type", "rad"), "deg") == 0)
        for (int j = 0; j < nA; j++)
            az[j] = static_cast<float>(az[j] * D2R);
    const char* type = iGetStringDef(inf, "AzimRCS.type", "");
    // 1 and 2 stand for values given as 10 log10 and 20 log10; any other or missing type is stored
    // as 0.
    RCSMaps[cls].Type = std::strcmp(type, "10log10") == 0 ? 1 : std::strcmp(type, "20log10") == 0 ? 2 : 0;
    RCSMaps[cls].Map = LinMap_NewFlt(az, val, nA, 1);
    std::free(az);
    std::free(val);
    if (RCSMaps[cls].Map == nullptr) {
        LogErrF(EC_Init, "%s: couldn't create lin. RCS-map (azimuth)!", Module);
        return -1;
    }
    return 0;
}

int Radar_ReadGainMap(tRadarSensor* s, const char* fname)
{
    tInfo* inf = InfoCreate();
    if (inf == nullptr)
        return -1;
    // The info is bound to a parameter id and marked for deletion, which is why no return below
    // destroys it, unlike in Radar_ReadRCSMap.
    InfoParam_Bind(InfoParamId_Radar_AntGain, inf);
    InfoParam_MarkForDeletion(InfoParamId_Radar_AntGain);
    if (RSI_ReadSensorFile(inf, fname) != 0)
        return -1;
    if (std::strcmp(iGetStringDef(inf, "FileIdent", ""), "Kestrion-AntennaGainMap") != 0) {
        LogErrF(EC_Init, "%s: Wrong file type for antenna gain map", Module);
        return -1;
    }
    double a = 0, b = 0;
    // A missing ScanRange is accepted and leaves both values at 0; text that is present must hold
    // two numbers.
    const char* sr = iGetStringDef(inf, "ScanRange", "");
    if (sr[0] != 0 && !twoNumbers(sr, &a, &b)) {
        LogErrF(EC_Init, "%s: Wrong ScanRange parameters!", Module);
        return -1;
    }
    s->ScanRange[0] = a * D2R;
    s->ScanRange[1] = b * D2R;
    const char* bw = iGetStringDef(inf, "BeamWidth", "");
    // Files without BeamWidth are still read, with a warning: the older AzimuthFoV and
    // ElevationFoV keys take its place, by default 20 and 15 degrees.
    if (bw[0] == 0) {
        LogWarnF(EC_Init, "%s: using outdated antenna gain map!", Module);
        a = iGetDoubleDef(inf, "AzimuthFoV", 20);
        b = iGetDoubleDef(inf, "ElevationFoV", 15);
    } else if (!twoNumbers(bw, &a, &b)) {
        LogErrF(EC_Init, "%s: Wrong BeamWidth parameters!", Module);
        return -1;
    }
    if (a == 0 || b == 0) {
        LogErrF(EC_Init, "%s: BeamWidth must have a positive non-zero value", Module);
        return -1;
    }
    s->BeamWidth[0] = a * D2R;
    s->BeamWidth[1] = b * D2R;
    s->AntennaEff = iGetDoubleDef(inf, "AntennaEff", 1);
    if (s->AntennaEff == 0) {
        LogErrF(EC_Init, "%s: Antenna Efficiency must have a positive non-zero value", Module);
        return -1;
    }
    int nAz = 0, nEl = 0, rows = 0;
    float* az = iGetTableFloat(inf, "Azimuth", 1, &nAz);
    if (az == nullptr || nAz < 1) {
        std::free(az);
        LogErrF(EC_Init, "%s: couldn't read Azimuth", Module);
        return -1;
    }
    float* el = iGetTableFloat(inf, "Elevation", 1, &nEl);
    if (el == nullptr || nEl < 1) {
        std::free(az);
        std::free(el);
        LogErrF(EC_Init, "%s: couldn't read Elevation", Module);
        return -1;
    }
    float* g = iGetTableFloat(inf, "Gain", nEl, &rows);
    int rc = 0;
    // Extra rows are tolerated, but fewer rows than azimuth angles would make the copy below read
    // past a column's end.
    if (g == nullptr || rows < nAz) {
        LogErrF(EC_Init, "%s: AntennaGainMap: Can't get mapping data, %d columns, key '%s'", Module, nEl, "Gain");
        rc = -1;
    } else {
        if (std::strcmp(iGetStringDef(inf, "Type", "rad"), "deg") == 0) {
            for (int j = 0; j < nAz; j++)
                az[j] = static_cast<float>(az[j] * D2R);
            for (int j = 0; j < nEl; j++)
                el[j] = static_cast<float>(el[j] * D2R);
        }
        /* the table comes column by column (one elevation each); the map wants the elevation
         * fastest, one azimuth row after the other */
        std::vector<float> grid(static_cast<size_t>(nAz) * nEl);
        // The source stride is the number of rows read, not nAz, as the table may be longer than
        // the azimuth list. With 2 rows and 3 elevations, azimuth 1 and elevation 2 go from
        // g[2*2+1] = g[5] to grid[1*3+2] = grid[5], while azimuth 0 and elevation 1 go from g[2]
        // to grid[1].
        for (int r = 0; r < nAz; r++)
            for (int c = 0; c < nEl; c++)
                grid[static_cast<size_t>(r) * nEl + c] = g[static_cast<size_t>(c) * rows + r];
        s->GainMap = LinMap2D_NewFlt(el, nEl, az, nAz, grid.data(), 1, 1);
        if (s->GainMap == nullptr) {
            LogErrF(EC_Init, "%s: AntennaGainMap: LM2DInit failed", Module);
            rc = -1;
        }
    }
    // Success and the later errors both end here, so the three tables are released once; the
    // returns above free what they had read by then.
    std::free(az);
    std::free(el);
    std::free(g);
    return rc;
}

// Ends the tracking of an object and unlinks both directions: the table entry that its slot number
// selects, and the number in the object itself. The entry has to be cleared first, while the
// number is still known. An object without a slot just has its state cleared.
void Radar_ReleaseObj(tRadarSensorPriv* p, tRadarObj* o)
{
    o->Meas.DynProp = 0;
    o->Tracked = 0;
    o->Seq = 0;
    if (o->Slot >= 0 && p->Slot)
        p->Slot[o->Slot] = -1;
    o->Slot = -1;
}

// Writes a 4-byte header, a block of 36 bytes for each coloured sensor, then their names with
// closing zeros in the same order. Returns the length, or -1 before anything is written if cap is
// too small. One coloured sensor named "RA00" takes 4 + 36 + 5 = 45 bytes.
int Radar_AnimMsg(unsigned char* buf, int cap)
{
    int n = 0;
    for (int i = 0; i < RadarCount; i++)
        if (radarSensor[i].Colour != 0)
            n++;
    int need = 4 + 36 * n;
    for (int i = 0; i < RadarCount; i++)
        if (radarSensor[i].Colour != 0)
            need += static_cast<int>(std::strlen(RadarSensor[i].Mount.name)) + 1;
    if (need > cap)
        return -1;
    buf[0] = 0;
    buf[1] = 31;
    buf[2] = 0;
    buf[3] = static_cast<unsigned char>(n);
    unsigned char* q = buf + 4;
    for (int i = 0; i < RadarCount; i++) {
        const tRadarSensor& s = RadarSensor[i];
        if (radarSensor[i].Colour == 0)
            continue;
        for (int j = 0; j < 3; j++) {
            bigEndianF(q + 4 * j, s.Mount.pos[j]);
            bigEndianF(q + 12 + 4 * j, s.Rot[j]);
        }
        // The viewer gets the beam width from the antenna gain map, not the field of view of the
        // vehicle file, so the map has to be read before.
        bigEndianF(q + 24, s.BeamWidth[0]);
        bigEndianF(q + 28, s.BeamWidth[1]);
        q[32] = static_cast<unsigned char>(radarSensor[i].Colour);
        const int id = s.Mount.Frame ? s.Mount.Frame->Id : 0;
        q[33] = static_cast<unsigned char>(id == 29 ? 0 : id);
        // The object count goes out as two bytes, high byte first: 100 is sent as 0, 100.
        q[34] = static_cast<unsigned char>(s.MaxNumObj >> 8);
        q[35] = static_cast<unsigned char>(s.MaxNumObj & 0xff);
        q += 36;
    }
    // The names follow in a second pass with the same colour test, as their order is what ties
    // them to the blocks.
    for (int i = 0; i < RadarCount; i++) {
        if (radarSensor[i].Colour == 0)
            continue;
        const size_t len = std::strlen(RadarSensor[i].Mount.name) + 1;
        std::memcpy(q, RadarSensor[i].Mount.name, len);
        q += len;
    }
    return static_cast<int>(q - buf);
}

int Radar_Capacity(void)
{
    return capacity;
}

int RadarSensor_Init(void)
{
    RadarCount = 0;
    if (!allocate(5)) {
        LogErrF(EC_Init, "%s: Init - memory allocation failed.", Module);
        return -1;
    }
    dummyOut = tRadarOut{};
    dummyObj = tRadarObjOut{};
    return 0;
}

// With toDummies set, the names of the current run are declared again on dummy storage, so the
// dictionary lets go of the records before they are reset. This needs RadarCount, the mount names
// and MaxNumObj still in place.
void RadarSensor_DeclQuants(int toDummies)
{
    if (RadarCount <= 0)
        return;
    DDefInt(nullptr, "Sensor.Radar.nSensors", "", toDummies ? &dummyCount : &RadarCount, DVA_None);
    for (int i = 0; i < RadarCount; i++) {
        tRadarSensor& s = RadarSensor[i];
        if (!s.Active)
            continue;
        // An active sensor has its header from readSensor; an inactive one has a null Out and was
        // skipped above.
        tRadarOut& o = toDummies ? dummyOut : *s.Out;
        tDDictPrefix* pfx = DDictPrefixNew("Sensor.Radar.%s.", s.Mount.name);
        DDefUInt(pfx, "RolCount", "-", &o.RolCount, DVA_None);
        DDefInt(pfx, "nObj", "-", &o.nObj, DVA_None);
        DDefInt(pfx, "RelvTgt", "-", &o.RelvTgt, DVA_None);
        DDefInt(pfx, "nLanesL", "-", &o.nLanesL, DVA_None);
        DDefInt(pfx, "nLanesR", "-", &o.nLanesR, DVA_None);
        DDefDouble4(pfx, "DistToLeftBorder", "m", &o.DistToLeftBorder, DVA_None);
        DDefDouble4(pfx, "DistToRightBorder", "m", &o.DistToRightBorder, DVA_None);
        // The quantity is an input bound to the setting itself, so a value written through the
        // dictionary changes the sensor's transmit power during the run.
        DDefDouble4(pfx, "TransmitPower", "dBm", toDummies ? &dummyPower : &s.TransmitPower, DVA_IO_In);
        for (int j = 0; j < s.MaxNumObj; j++) {
            DDictPrefixSet(pfx, "Sensor.Radar.%s.Obj%d.", s.Mount.name, j);
            declObj(pfx, toDummies ? dummyObj : s.ObjOut[j]);
        }
        DDictPrefixDelete(pfx);
    }
}

void RadarSensor_ResetAll(void)
{
    // Has to run before the loop: resetSensor frees the outputs the quantities point at and wipes
    // the names needed to find those quantities again.
    RadarSensor_DeclQuants(1);
    for (int i = 0; i < capacity; i++)
        resetSensor(i);
    RadarCount = 0;
}

// Frees the maps, handles and object arrays after a run, while settings, outputs and RadarCount
// stay. The quantities therefore remain readable until RadarSensor_ResetAll at the next start or
// at cleanup.
int RadarSensor_Delete(void)
{
    for (int i = 0; i < capacity; i++)
        freeSensor(i);
    for (tRCSMap& m : RCSMaps) {
        LinMap_Delete(m.Map);
        m = tRCSMap{};
    }
    return 0;
}

int RadarSensor_Cleanup(void)
{
    RadarSensor_Delete();
    // The quantities must move to the dummies while the vectors still exist, so the vectors are
    // dropped after this call.
    RadarSensor_ResetAll();
    pubs = {};
    privs = {};
    stores = {};
    RadarSensor = nullptr;
    radarSensor = nullptr;
    // A capacity of 0 makes a later RadarSensor_New run RadarSensor_Init again.
    capacity = 0;
    return 0;
}

int RadarSensor_New(void)
{
    if (capacity == 0)
        RadarSensor_Init();
    // Delete and reset come before the vehicle file is looked at, so a run without radars also
    // leaves no records or quantities of the previous run behind.
    RadarSensor_Delete();
    RadarSensor_ResetAll();
    tInfo* inf = SimCore.VehicleInf;
    const int n = inf ? iGetIntDef(inf, "Sensor.Radar.N", 0) : 0;
    if (n <= 0)
        return 0;
    if (n > RADAR_MAX_SENSORS) {
        LogErrF(EC_Init, "%s: Sensor.Radar.N = %d exceeds the limit of %d sensors", Module, n, (int)RADAR_MAX_SENSORS);
        return -1;
    }
    radarRand.seed = static_cast<uint32_t>(SimCore_GetRandomSeed());
    if (n > capacity) {
        // Starts from at least 1, because doubling 0 would never end. From a capacity of 5, a run
        // with 12 sensors goes through 10 to 20.
        int cap = std::max(capacity, 1);
        while (cap < n)
            cap *= 2;
        if (!allocate(cap)) {
            LogErrF(EC_Init, "%s: Init - memory re-allocation failed.", Module);
            LogErrF(EC_Init, "%s: Memory re-allocation failed.", Module);
            return -1;
        }
    }
    for (int c = 0; c < RADAR_NCLASS; c++)
        if (Radar_ReadRCSMap(c) != 0)
            break;   /* the logged error fails the start */
    for (int i = 0; i < n; i++) {
        // One bad sensor discards all those read so far, including its own partly filled record.
        // The quantities are not declared yet, so nothing in the dictionary refers to them.
        if (readSensor(inf, i) != 0) {
            for (int j = i; j >= 0; j--)
                resetSensor(j);
            RadarCount = 0;
            return -1;
        }
    }
    RadarCount = n;
    RadarSensor_DeclQuants(0);
    const int bound = n <= 1 ? 40 + 20 * n : 40 + 20 * n + 36 * (n - 1);
    if (bound > RSI_MAX_MSG)
        LogErrF(EC_Init, "RadarSensor: Maximal MsgSize is greater than allowed (%d > %d)", bound, RSI_MAX_MSG);
    // Sized for the largest case, with every sensor coloured and every name at full length, so the
    // message fits whatever the actual names are.
    std::vector<unsigned char> buf(static_cast<size_t>(4 + n * (36 + BODYSENSOR_NAME_MAX + 1)));
    const int len = Radar_AnimMsg(buf.data(), static_cast<int>(buf.size()));
    // Without a coloured sensor the length is 4, so a message with a count of 0 is still
    // published.
    if (len > 0)
        Anim_PublishMsg(31, buf.data(), len);
    return 0;
}

int RadarSensor_GetIdxByName(const char* name)
{
    // A null name ends the loop at once and gives -1, the same as an unknown name. If two sensors
    // share a name, the lower index is returned.
    for (int i = 0; name && i < RadarCount; i++)
        if (std::strcmp(RadarSensor[i].Mount.name, name) == 0)
            return i;
    return -1;
}

tRadarSensor* RadarSensor_GetByIdx(int i)
{
    // Checked against the sensors of the current run, not the capacity, so an unused spare record
    // is not handed out.
    return i < 0 || i >= RadarCount ? nullptr : &RadarSensor[i];
}
