/*
 * The object-by-lane sensors: ideal sensors on the vehicle or a trailer that report, at their
 * own update cycle, the traffic objects sorted into a left, a centre and a right lane scope.
 * Each sensor owns one evaluation handle and feeds it with its own position on the route.
 *
 * Threads: ObjByLane_New and ObjByLane_Delete (test-run start and end threads) write the module
 * state, the result records and the handles; ObjByLane_Calc (main thread) writes the results.
 */
#include "sensors/ObjByLane.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "sensors/Anim.h"
#include "sensors/SensorCycle.h"
#include "vehicle/BodySensor.h"
#include "records/VehicleRecord.h"
#include "route/RouteUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Places each mounted sensor on the route and has its evaluation handle sort the traffic around it
// into lane lists. The start reads the module keys once, copies them to the other sensors in use,
// reads the keys of the single sensors, declares the quantities and sets up the handles. In the
// cycle a sensor that is due gets fresh kinematics and a cleared result, then goes through the
// route evaluator and path window that the sensors share. The result records do not own their
// object lists, which are slices of an array in the sensor record of the same index.
tObjByLaneOut* ObjByLane = nullptr;
int32_t ObjByLaneCount = 0;
int32_t ObjByLaneCountMax = 0;

namespace {

constexpr const char* kSensor = "ObjectByLane Sensor";
// Indexed by scope, so the quantity names contain LanesL, LanesC and LanesR.
constexpr const char* kLetter[3] = {"L", "C", "R"};
constexpr int kMsgSize = 16384;
// Longest sensor name without its terminator. With the terminator it takes 16 bytes, the amount
// publishMsg reserves per sensor, so the two must change together.
constexpr int kNameMax = 15;

// Settings and running state of one sensor. ObjByLane_New copies the first record over the others
// while Handle is still null and Lists is empty. A copy made later would leave two records with
// the same handle, and ObjByLane_Delete would free it twice.
struct tObjByLaneSensor {
    uint8_t Visualization = 0;
    int32_t LaneTypeDrvOn[ObjByLane_nLaneTypes] = {};
    int32_t LaneTypeDrvOver[ObjByLane_nLaneTypes] = {};
    double  LaneColor[3][3][3] = {};
    double  LaneWidthMin = 2, LaneWidthFactor = 1.5;
    tBodySensor Mount{};
    tSensorCycle Cycle{};
    int32_t nObj[3] = {};
    int32_t Active = 0;
    double  Range[3][2] = {};   /* RangeMin, RangeMax per scope */
    int32_t nLanes[3] = {};
    // Upper limit for nLanes from the data set. It fixes the size of Lists, the lanes of the
    // handle and the lane quantities, while nLanes may change during the run.
    int32_t nLanesMax[3] = {};
    double  UpdDist = 0.3;
    double  Preview = 0;
    // Route s found by the last evaluation, passed in with the sensor position at the next one.
    double  LastS = 0;
    // Ids of the first paths of past windows, the current one in front and older ones behind it,
    // -1 for an unused slot. The handle gets it as its backward path list.
    int32_t BwdHist[ObjByLane_nPathIds] = {};
    tObjByLaneHandle* Handle = nullptr;
    // The result records hold raw pointers into this array, so it must not be resized while they
    // are in use.
    std::vector<tObjByLaneObj> Lists;   /* the result's front and rear lists */
    char MsgName[64] = {};              /* "ObjectByLane Sensor <i>", formatted at the start */
};

std::vector<tObjByLaneSensor> sensors;
// ObjByLane points at the first element, so code that resizes this vector has to set ObjByLane
// again, as allocate and ObjByLane_Cleanup do.
std::vector<tObjByLaneOut> results;
tRoadEvalHandle* routeEval = nullptr;
// RouteUtils_DynPathGetLocalS gets nothing but this shared handle, so it has to follow the update
// made for the same sensor.
tRU_Route2DynPath* dynPath = nullptr;

// Targets of the sensors' input quantities after a test run. The sensors share them, and a value
// written here reaches no sensor.
struct {
    int32_t Active = 0, nLanesMax = 0;
    double  Range = 0;
} parkSensor;

// Brings a result back to no lanes and no objects and leaves the list pointers in place. Ids and
// types become -1 because 0 is a usable type slot.
void clearResult(const tObjByLaneSensor& s, tObjByLaneOut& o)
{
    for (int g = 0; g < 3; ++g) {
        for (int j = 0; j < s.nLanesMax[g]; ++j) {
            tObjByLaneOutLane& l = o.Lane[g][j];
            if (l.ObjF != nullptr)
                std::fill(l.ObjF, l.ObjF + s.nObj[g], tObjByLaneObj{});
            if (l.ObjR != nullptr)
                std::fill(l.ObjR, l.ObjR + s.nObj[g], tObjByLaneObj{});
            l.nObjF = l.nObjR = 0;
            l.DrvOn = 0;
            l.ObjID = -1;
            l.Type = -1;
            l.LengthFront = l.LengthRear = l.Width = l.tPathOff = 0;
            l.InDrvDir = 0;
        }
        o.nLanes[g] = 0;
    }
    o.tPOI = o.tPath = 0;
    o.LaneDiff = 0;
}

// Both passes build the names from Mount.name, so the sensor records must still be intact when the
// quantities are parked.
void declSensorQuants(int toParking, int n)
{
    for (int i = 0; i < n; ++i) {
        tObjByLaneSensor& s = sensors[i];
        tDDictPrefix* pfx = DDictPrefixNew("Sensor.ObjByLane.%s.", s.Mount.name);
        DDefInt(pfx, "Active", "", toParking ? &parkSensor.Active : &s.Active, DVA_IO_In);
        for (int g = 0; g < 3; ++g) {
            DDictPrefixSet(pfx, "Sensor.ObjByLane.%s.Lanes%s.", s.Mount.name, kLetter[g]);
            DDefInt(pfx, "nLanesMax", "", toParking ? &parkSensor.nLanesMax : &s.nLanes[g], DVA_IO_In);
            DDefDouble(pfx, "RangeMin", "m", toParking ? &parkSensor.Range : &s.Range[g][0], DVA_IO_In);
            DDefDouble(pfx, "RangeMax", "m", toParking ? &parkSensor.Range : &s.Range[g][1], DVA_IO_In);
        }
        DDictPrefixDelete(pfx);
    }
}

// The limits are passed in both passes, so that parking covers the same lanes and objects as the
// first declaration.
void declResultQuants(int toParking, int n)
{
    for (int i = 0; i < n; ++i) {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "Sensor.ObjByLane.%s.", sensors[i].Mount.name);
        ObjByLane_DeclQuants(toParking ? nullptr : &results[i], toParking, prefix, sensors[i].nLanesMax, sensors[i].nObj);
    }
}

/* The module keys of the vehicle data set; -1 after the message. */
int readModule(tInfo* inf, tObjByLaneSensor& s, const char* msgName)
{
    s.Visualization = static_cast<uint8_t>(iGetBool(inf, "Sensor.ObjByLane.Visualization") != 0);
    const double defOn[9] = {1, 0, 0, 0, 0, 1, 0, 0, 0}, defOver[9] = {1, 1, 1, 1, 0, 1, 1, 1, 0};
    double buf[ObjByLane_nLaneTypes];
    int rows = 0;
    for (int k = 0; k < 2; ++k) {
        const char* key = k == 0 ? "Sensor.ObjByLane.LaneTypeDrvOn" : "Sensor.ObjByLane.LaneTypeDrvOver";
        int32_t* dst = k == 0 ? s.LaneTypeDrvOn : s.LaneTypeDrvOver;
        const double* def = k == 0 ? defOn : defOver;
        // A table counts when it was read with exactly nine rows. Otherwise the defaults replace
        // it as a whole and are not mixed with values from the data set.
        const bool got = iGetTableBufOpt(inf, key, buf, ObjByLane_nLaneTypes, 1, &rows) == 0 && rows == ObjByLane_nLaneTypes;
        for (int i = 0; i < ObjByLane_nLaneTypes; ++i)
            dst[i] = static_cast<int32_t>(got ? buf[i] : def[i]);
    }
    for (int k = 0; k < 3; ++k) {
        char key[64];
        std::snprintf(key, sizeof key, "%sLaneScope.%d.VisColor", "Sensor.ObjByLane.", k);
        if (!iKeyExists(inf, key))
            return -1;
        double col[9] = {};
        rows = 0;
        // One row holds the three colour components of one lane. The side scopes take up to three
        // rows, the centre scope one, and lanes without a row stay at 0.
        if (iGetTableBufOpt(inf, key, col, 9, 3, &rows) != 0 || rows < 0 || rows > 3 || (k == 1 && rows > 1)) {
            LogErrF(EC_Init, "%s: LaneColor - invalid parametrization", msgName);
            return -1;
        }
        for (int j = 0; j < rows; ++j)
            for (int c = 0; c < 3; ++c)
                s.LaneColor[k][j][c] = col[3 * j + c];
    }
    s.LaneWidthMin = iGetDoubleDef(inf, "Sensor.ObjByLane.LaneWidthMin", 2);
    // The negated comparison also rejects NaN, which would pass a plain test for a negative value.
    if (!(s.LaneWidthMin >= 0)) {
        LogErrF(EC_Init, "%s: LaneWidthMin must have a positive value", msgName);
        return -1;
    }
    s.LaneWidthFactor = iGetDoubleDef(inf, "Sensor.ObjByLane.LaneWidthFactor", 1.5);
    if (!(s.LaneWidthFactor > 0)) {
        LogErrF(EC_Init, "%s: LaneWidthFac must have a positive non-zero value", msgName);
        return -1;
    }
    return 0;
}

int sensorRead(tInfo* inf, tObjByLaneSensor& s, tObjByLaneOut& out, const char* pre, const char* msgName)
{
    char key[128];
    const auto k = [&](const char* suffix) {
        std::snprintf(key, sizeof key, "%s%s", pre, suffix);
        return key;
    };
    // A failed read of a mandatory key shows as a change of the error count, so the count is taken
    // first and compared after the reads.
    const int e0 = iGetErrorCount();
    s.Active = iGetInt(inf, k(".Active"));
    if (iGetErrorCount() != e0)
        return -1;
    if (s.Active != 0 && s.Active != 1) {
        LogErrF(EC_Init, "%s: Active must have value 0 or 1", msgName);
        return -1;
    }
    const int cycleTime = iGetInt(inf, k(".CycleTime"));
    if (iGetErrorCount() != e0)
        return -1;
    if (cycleTime <= 0) {
        LogErrF(EC_Init, "%s: cycle time must have a positive non-zero value", msgName);
        return -1;
    }
    const int offset = iGetInt(inf, k(".nCycleOffset"));
    if (iGetErrorCount() != e0)
        return -1;
    if (offset < 0) {
        LogErrF(EC_Init, "%s: Cycle offset must have a non-negative value", msgName);
        return -1;
    }
    // Converts ms to simulation cycles: 100 ms at 1000 cycles per second give 100 * 0.001 * 1000 =
    // 100.
    const int period = static_cast<int>(cycleTime * 0.001 * SimCore.CycPerSec);
    if (SensorCycle_Init(&s.Cycle, cycleTime, offset, period, 0, 0) != 0) {
        LogErrF(EC_Init, "%s: Cycle parameters are invalid invalid", msgName);
        return -1;
    }
    if (BodySensor_ReadMountNamed(inf, pre, &s.Mount) != 0)
        return -1;
    // The name is part of the quantity names and the search key of ObjByLane_FindByName, so an
    // empty one is refused.
    if (std::strlen(s.Mount.name) == 0)
        return -1;
    BodySensor_SetCalcFlags(&s.Mount, 1);
    for (int g = 0; g < 3; ++g) {
        char scope[sizeof key - 16];   /* the key adds a suffix of up to 15 characters */
        std::snprintf(scope, sizeof scope, "%s.LaneScope.%d", pre, g);
        const auto sk = [&](const char* suffix) {
            std::snprintf(key, sizeof key, "%s%s", scope, suffix);
            return key;
        };
        const int e1 = iGetErrorCount();
        s.nObj[g] = iGetInt(inf, sk(".nObj"));
        if (iGetErrorCount() != e1)
            return -1;
        if (s.nObj[g] < 0) {
            LogErrF(EC_Init, "%s: nObj must have a positive value", msgName);
            return -1;
        }
        // Bounded before the list size is computed. With 1000 objects and 3, 1 and 3 lanes a
        // sensor needs at most 2 * 7 * 1000 = 14000 entries.
        if (s.nObj[g] > ObjByLane_MaxObj) {
            LogErrF(EC_Init, "%s: LaneScope.%d.nObj = %d exceeds the limit of %d objects", msgName, g, s.nObj[g],
                    (int)ObjByLane_MaxObj);
            return -1;
        }
        double r[4] = {};
        int rows = 0;
        if (iGetTableBufOpt(inf, sk(".Range"), r, 4, 1, &rows) != 0 || rows != 2) {
            LogErrF(EC_Init, "%s: LaneScope.Range must have %d values", msgName, 2);
            return -1;
        }
        // The range has to include the sensor's own position: -50 to 100 passes, 10 to 100 does
        // not, and neither does 0 to 0.
        if (r[0] > 0 || r[1] < 0 || (std::fabs(r[0]) < 1e-9 && std::fabs(r[1]) < 1e-9)) {
            LogErrF(EC_Init, "%s: Range min must be less or equal to 0.0, Range max greater or equal to 0.0 and not both equal to 0.0",
                    msgName);
            return -1;
        }
        s.Range[g][0] = r[0];
        s.Range[g][1] = r[1];
        s.nLanesMax[g] = iGetIntDef(inf, sk(".nLanesMax"), 3);
        if (s.nLanesMax[g] < 0 || s.nLanesMax[g] > 3) {
            LogErrF(EC_Init, "%s: nLanesMax must be between 0 and %d", msgName, 3);
            return -1;
        }
        // The centre scope is cut to one lane without a message, so the default of 3 becomes 1 and
        // nLanes is then checked against 1.
        if (g == 1)
            s.nLanesMax[g] = std::min(s.nLanesMax[g], 1);
        s.nLanes[g] = iGetInt(inf, sk(".nLanes"));
        if (iGetErrorCount() != e1)
            return -1;
        if (s.nLanes[g] < 0 || s.nLanes[g] > s.nLanesMax[g]) {
            LogErrF(EC_Init, "%s: nLanes must have a positive value less or equal to %d", msgName, 3);
            return -1;
        }
    }
    s.UpdDist = iGetDoubleDef(inf, k(".UpdDist"), 0.3);
    size_t n = 0;
    // A front and a rear list per lane. With nLanesMax 3, 1, 3 and nObj 10, 20, 10 the sum is 60 +
    // 40 + 60 = 160 entries.
    for (int g = 0; g < 3; ++g)
        n += 2 * (size_t)s.nLanesMax[g] * (size_t)s.nObj[g];
    try {
        s.Lists.assign(n, tObjByLaneObj{});
    } catch (const std::bad_alloc&) {
        LogErrF(EC_Init, "%s: Init - memory allocation failed.", msgName);
        return -1;
    }
    // Cuts Lists into consecutive slices, the front list of a lane followed by its rear list. The
    // steps must add up to the sum above, or the last slices would run past the end.
    size_t at = 0;
    out = tObjByLaneOut{};
    for (int g = 0; g < 3; ++g)
        for (int j = 0; j < s.nLanesMax[g]; ++j) {
            out.Lane[g][j].ObjF = s.Lists.data() + at;
            out.Lane[g][j].ObjR = s.Lists.data() + at + s.nObj[g];
            at += 2 * (size_t)s.nObj[g];
        }
    clearResult(s, out);
    return 0;
}

/* The visualisation message 53: ids big-endian, counts little-endian. */
int publishMsg(int n)
{
    // The message is a 16-byte header, one 140-byte record per sensor and then the zero-terminated
    // names without gaps.
    std::vector<uint8_t> buf(kMsgSize, 0);
    // This is 16 + 140 * n bytes plus 16 per name. Three sensors need 156 + 280 + 48 = 484 bytes;
    // 104 sensors need 16240 and fit, 105 need 16396 and do not.
    const int need = (n < 2 ? 156 : 156 + 140 * (n - 1)) + 16 * n;
    if (need > kMsgSize) {
        LogErrF(EC_Init, "%s: maximal message size is greater than allowed \t\t(%d > %d)", kSensor, need, kMsgSize);
        return -1;
    }
    const auto le32 = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            buf[at + b] = static_cast<uint8_t>(v >> (8 * b));
    };
    buf[0] = 0x00;
    buf[1] = 53;
    buf[2] = 0x00;
    buf[3] = 53;
    le32(4, static_cast<uint32_t>(n));
    // The start copied this flag from the first sensor to the others, so one value stands for the
    // whole message.
    le32(8, n > 0 ? sensors[0].Visualization : 0);
    for (int i = 0; i < n; ++i) {
        const tObjByLaneSensor& s = sensors[i];
        // The six counts and 27 floats fill 12 + 12 + 108 = 132 bytes of a record. The other 8
        // stay zero from the initial fill.
        size_t at = 16 + 140 * (size_t)i;
        for (int g = 0; g < 3; ++g, at += 4)
            le32(at, static_cast<uint32_t>(s.nLanesMax[g]));
        for (int g = 0; g < 3; ++g, at += 4)
            le32(at, static_cast<uint32_t>(s.nObj[g]));
        for (int g = 0; g < 3; ++g)
            for (int j = 0; j < 3; ++j)
                for (int c = 0; c < 3; ++c, at += 4) {
                    const float f = static_cast<float>(s.LaneColor[g][j][c]);
                    uint32_t u;
                    std::memcpy(&u, &f, 4);
                    le32(at, u);
                }
    }
    size_t at = 16 + 140 * (size_t)n;
    for (int i = 0; i < n; ++i) {
        const size_t len = std::strlen(sensors[i].Mount.name);
        if (len > kNameMax) {
            LogErrF(EC_Init, "%s: sensor name string too long \t\t(%d > %d) characters", kSensor, (int)len, kNameMax);
            return -1;
        }
        std::memcpy(&buf[at], sensors[i].Mount.name, len + 1);
        at += len + 1;
    }
    Anim_PublishMsg(53, buf.data(), static_cast<int>(at));
    return 0;
}

bool modelCheck()
{
    return AppStartInfo.ModelCheck != 0 || SimCore.ModelCheckReq != 0;
}

/* The tables for ObjByLaneCountMax sensors; false, with everything empty, when they cannot be
 * had (the caller logs which allocation it was). */
bool allocate()
{
    try {
        sensors.assign(ObjByLaneCountMax, tObjByLaneSensor{});
        results.assign(ObjByLaneCountMax, tObjByLaneOut{});
    } catch (const std::bad_alloc&) {
        sensors = {};
        results = {};
        ObjByLaneCountMax = 0;
        ObjByLane = nullptr;
        return false;
    }
    ObjByLane = results.data();
    return true;
}

} // namespace

int ObjByLane_Init(void)
{
    ObjByLaneCountMax = 8;
    ObjByLaneCount = 0;
    if (!allocate()) {
        LogErrF(EC_Init, "%s: Init - memory allocation failed.", kSensor);
        return -1;
    }
    return 0;
}

// Deletes first, so that a start without an end before it leaves no handles behind. A model check,
// a missing vehicle data set or no configured sensor is a success with ObjByLaneCount 0. On
// success the count is set last, so the cycle and the access functions do not see a table that is
// half set up.
int ObjByLane_New(void)
{
    ObjByLane_Delete();
    if (modelCheck())
        return 0;
    tInfo* sets[3] = {SimCore.VehicleInf, Vehicle_nTrailer > 0 ? SimCore.TrailerInf[0] : nullptr,
                      Vehicle_nTrailer > 1 ? SimCore.TrailerInf[1] : nullptr};
    if (sets[0] == nullptr)
        return 0;
    int nPer[3] = {};
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        nPer[k] = sets[k] != nullptr ? std::max(iGetIntDef(sets[k], "Sensor.ObjByLane.N", 0), 0) : 0;
        if (nPer[k] > ObjByLane_MaxSensors) {
            LogErrF(EC_Init, "%s: Sensor.ObjByLane.N = %d exceeds the limit of %d sensors", kSensor, nPer[k],
                    (int)ObjByLane_MaxSensors);
            return -1;
        }
        n += nPer[k];
    }
    if (n == 0)
        return 0;
    if (n > ObjByLaneCountMax || sensors.size() < (size_t)ObjByLaneCountMax) {
        // Doubling takes 8 to 32 for 20 sensors. The lower bound of 1 matters after
        // ObjByLane_Cleanup, which leaves 0: doubling 0 would never end.
        ObjByLaneCountMax = std::max(ObjByLaneCountMax, 1);
        while (ObjByLaneCountMax < n)
            ObjByLaneCountMax *= 2;
        if (!allocate()) {
            LogErrF(EC_Init, "%s: Init - memory re-allocation failed.", kSensor);
            LogErrF(EC_Init, "%s: Memory re-allocation failed.", kSensor);
            return -1;
        }
    }
    // Drops what the last run left, such as LastS and the path history, so that a run does not
    // depend on the one before.
    for (auto& s : sensors)
        s = tObjByLaneSensor{};
    char msgName[64];
    std::snprintf(msgName, sizeof msgName, "Vehicle %s %d", kSensor, 0);
    if (readModule(sets[0], sensors[0], msgName) != 0)
        return -1;
    // The module keys come from the vehicle data set alone and hold for trailer sensors too. The
    // copy has to come before sensorRead fills in what differs between the sensors.
    for (int i = 1; i < n; ++i)
        sensors[i] = sensors[0];
    static const char* kFmt[3] = {"Vehicle %s %d", "Trailer %s %d", "Trailer2 %s %d"};
    // idx runs on over the data sets while j restarts at 0, as the keys are numbered per data set.
    // With two vehicle sensors, the trailer's sensor 0 gets index 2.
    int idx = 0;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < nPer[k]; ++j, ++idx) {
            char pre[64];
            std::snprintf(pre, sizeof pre, "%s%d", "Sensor.ObjByLane.", j);
            std::snprintf(msgName, sizeof msgName, kFmt[k], kSensor, j);
            if (sensorRead(sets[k], sensors[idx], results[idx], pre, msgName) != 0)
                return -1;
        }
    declSensorQuants(0, n);
    declResultQuants(0, n);
    /* from here on a failure must park what was declared */
    const auto fail = [n]() {
        // ObjByLane_Delete works on ObjByLaneCount sensors, so without this nothing would be
        // parked. Handles not made yet are null, which ObjByLane_HandleDelete accepts.
        ObjByLaneCount = n;
        ObjByLane_Delete();
        return -1;
    };
    dynPath = RouteUtils_DynPathNew(Env.Route.ObjId, ObjByLane_nPathIds);
    if (dynPath == nullptr) {
        LogErrF(EC_Init, "%s: Creating route-path-list handle failed", kSensor);
        return fail();
    }
    routeEval = Env.Road != nullptr ? RoadNewEvalHandle(Env.Road, 0, 2, nullptr) : nullptr;
    if (routeEval == nullptr) {
        LogErrF(EC_Init, "%s: Initializing road-eval-handle failed", kSensor);
        return fail();
    }
    if (RoadRouteSelect(routeEval, Env.Route.ObjId, 1) < 0) {
        LogErrF(EC_Init, "%s: Setting route for road-eval-handle failed", kSensor);
        return fail();
    }
    // The division is done in integers before the conversion: 1000 cycles per second give 500.
    const double updRate = static_cast<double>(SimCore.CycPerSec / 2);
    for (int j = 0; j < n; ++j) {
        tObjByLaneSensor& s = sensors[j];
        std::snprintf(msgName, sizeof msgName, "%s %d", kSensor, j);
        std::snprintf(s.MsgName, sizeof s.MsgName, "%s", msgName);
        std::fill(s.BwdHist, s.BwdHist + ObjByLane_nPathIds, -1);
        int32_t err = 0;
        s.Handle = ObjByLane_HandleNew(&err);
        if (s.Handle == nullptr) {
            LogErrF(EC_Init, "%s: Initializing ObjByLane-eval-handle failed", msgName);
            return fail();
        }
        // The chain stops at the first rejected value. It has to, because that setter has freed
        // the handle and a further call would use freed memory.
        if (ObjByLane_HandleSetLanes(s.Handle, s.nLanesMax) != 0 || ObjByLane_SetnObjMax(s.Handle, s.nObj) != 0
            || ObjByLane_SetUpdRate(s.Handle, updRate) != 0 || ObjByLane_SetUpdDist(s.Handle, s.UpdDist) != 0
            || ObjByLane_SetMinLaneWidth(s.Handle, s.LaneWidthMin) != 0
            || ObjByLane_SetLaneWidthFac(s.Handle, s.LaneWidthFactor) != 0
            || ObjByLane_SetLaneTypes(s.Handle, s.LaneTypeDrvOn, s.LaneTypeDrvOver) != 0) {
            s.Handle = nullptr;   /* the rejecting setter freed it */
            LogErrF(EC_Init, "%s: Config. failed", msgName);
            return fail();
        }
    }
    if (publishMsg(n) != 0) {
        LogErrF(EC_Init, "%s: Sending animation msg. failed", kSensor);
        return fail();
    }
    ObjByLaneCount = n;
    return 0;
}

// Expects a valid index, current mount kinematics and a cleared result. ObjByLane_Calc sees to
// these before the call; another caller has to do it itself.
int ObjByLane_SensorEval(int index, tObjByLaneOut* out, const char* name)
{
    tObjByLaneSensor& s = sensors[index];
    tRoadRouteEvalIn in{};
    in.s = s.LastS;
    in.t = 0;
    in.x = s.Mount.Pos_0[0];
    in.y = s.Mount.Pos_0[1];
    in.z = s.Mount.Pos_0[2];
    tRoadRouteEvalExtOut ro{};
    if (RoadRouteEvalExt(routeEval, nullptr, 2, &in, &ro) != 0 || ro.Class == 0) {
        LogErrF(EC_Sim, "%s: Route-eval failed", name);
        return -1;
    }
    s.LastS = ro.s;
    const double* ex = Vehicle.Fr1.Tr2Fr0;   /* its first column: the body x axis */
    // A negative dot product means more than 90 degrees between the path direction and the body x
    // axis.
    if (ro.Long[0] * ex[0] + ro.Long[1] * ex[3] + ro.Long[2] * ex[6] < 0) {
        LogErrF(EC_Sim, "%s: Vehicle direction against path direction", name);
        return -1;
    }
    // The path window has to cover the farthest range limit of the scopes: -50 to 100, -80 to 150
    // and -50 to 100 give 150. It is recomputed because the ranges can change during the run.
    s.Preview = 0;
    for (int g = 0; g < 3; ++g)
        s.Preview = std::max({s.Preview, std::fabs(s.Range[g][0]), s.Range[g][1]});
    tRU_DynPathWindow w{};
    if (RouteUtils_DynPathUpdate(dynPath, Vehicle.v, s.Preview, ro.s, &w) < 0 || w.n < 1 || w.Ids[0] < 0) {
        LogErrF(EC_Sim, "%s: Creating input-path-list failed", name);
        return -1;
    }
    // A new first path pushes the history back by one and drops the oldest entry: 7, 4, -1 becomes
    // 9, 7, 4 when path 9 is reached. Source and target overlap, hence the copy from the back.
    if (w.Ids[0] != s.BwdHist[0]) {
        std::copy_backward(s.BwdHist, s.BwdHist + ObjByLane_nPathIds - 1, s.BwdHist + ObjByLane_nPathIds);
        s.BwdHist[0] = w.Ids[0];
    }
    const double localS = RouteUtils_DynPathGetLocalS(dynPath);
    if (localS < 0)
        return -1;
    int32_t fwd[ObjByLane_nPathIds];
    // Slots past the end of the window must read -1, and the clamp keeps a larger count from
    // writing past the array.
    std::fill(fwd, fwd + ObjByLane_nPathIds, -1);
    std::copy(w.Ids, w.Ids + std::clamp((int)w.n, 0, (int)ObjByLane_nPathIds), fwd);
    const double poi[2] = {localS, ro.t};
    const double rmin[3] = {s.Range[0][0], s.Range[1][0], s.Range[2][0]};
    const double rmax[3] = {s.Range[0][1], s.Range[1][1], s.Range[2][1]};
    ObjByLane_SetPOI(s.Handle, poi);
    ObjByLane_SetPathFwd(s.Handle, fwd);
    ObjByLane_SetPathBwd(s.Handle, s.BwdHist);
    ObjByLane_SetRanges(s.Handle, rmin, rmax);
    ObjByLane_SetLaneMask(s.Handle, s.nLanes);
    const int rc = ObjByLane_Eval(s.Handle, out);
    if (rc != 0 && rc != -11) {
        LogErrF(EC_Sim, "%s: ObjByLane Eval failed", name);
        return -1;
    }
    return 0;
}

// An active sensor keeps its last result until it is due again. An inactive one is cleared in each
// cycle and its cycle counter stands still. The first failure ends the loop, so the sensors after
// it are not handled in that cycle.
int ObjByLane_Calc(double)
{
    if (SimCore.State != SCState_Simulate || ObjByLaneCount <= 0)
        return 0;
    for (int i = 0; i < ObjByLaneCount; ++i) {
        tObjByLaneSensor& s = sensors[i];
        if (s.Active != 1) {
            clearResult(s, results[i]);
            continue;
        }
        if (SensorCycle_Tick(&s.Cycle) == 0)
            continue;
        // Has to come before the evaluation, which reads the position Pos_0 from the mount.
        BodySensor_CalcKinSim(&s.Mount);
        clearResult(s, results[i]);
        if (ObjByLane_SensorEval(i, &results[i], s.MsgName) != 0)
            return -1;
    }
    return 0;
}

// Parks the quantities first, while the names, limits and lists still exist; otherwise they would
// point into released lists.
void ObjByLane_Delete(void)
{
    const int n = ObjByLaneCount;
    if (n > 0) {
        declSensorQuants(1, n);
        declResultQuants(1, n);
    }
    RoadDeleteEvalHandle(routeEval);
    routeEval = nullptr;
    RouteUtils_DynPathDelete(dynPath);
    dynPath = nullptr;
    for (int i = 0; i < n && i < (int)sensors.size(); ++i) {
        tObjByLaneSensor& s = sensors[i];
        for (int g = 0; g < 3; ++g)
            for (int j = 0; j < 3; ++j) {
                // ObjByLane still points at these records after the run, so a reader must find
                // null lists with a count of 0.
                results[i].Lane[g][j].ObjF = results[i].Lane[g][j].ObjR = nullptr;
                results[i].Lane[g][j].nObjF = results[i].Lane[g][j].nObjR = 0;
            }
        s.Lists.clear();
        s.Lists.shrink_to_fit();
        results[i].LaneDiff = 0;
        results[i].tPOI = results[i].tPath = 0;
        ObjByLane_HandleDelete(s.Handle);
        s.Handle = nullptr;
    }
    ObjByLaneCount = 0;
}

int ObjByLane_Cleanup(void)
{
    ObjByLane_Delete();
    sensors.clear();
    sensors.shrink_to_fit();
    results.clear();
    results.shrink_to_fit();
    ObjByLane = nullptr;
    ObjByLaneCountMax = 0;
    return 0;
}

// If two sensors share a name, the lower index wins, which puts vehicle sensors before trailer
// sensors.
int ObjByLane_FindByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < ObjByLaneCount; ++i)
        if (std::strcmp(sensors[i].Mount.name, name) == 0)
            return i;
    return -1;
}

// The pointer leads into the results vector. It holds until ObjByLane_New enlarges the table or
// ObjByLane_Cleanup releases it.
tObjByLaneOut* ObjByLane_GetResult(int index)
{
    return index >= 0 && index < ObjByLaneCount ? &results[index] : nullptr;
}

int ObjByLane_SensorSetActive(int index, int active)
{
    if (index < 0 || index >= ObjByLaneCount || (active != 0 && active != 1))
        return -1;
    sensors[index].Active = active;
    return 0;
}

// Takes min and max in turn for the left, centre and right scope. The six values are checked
// before the first is stored, so a rejected call changes nothing, and the negated tests refuse NaN
// as well.
int ObjByLane_SensorSetRanges(int index, const double ranges[6])
{
    if (index < 0 || index >= ObjByLaneCount || ranges == nullptr)
        return -1;
    for (int g = 0; g < 3; ++g)
        if (!(ranges[2 * g] <= 0) || !(ranges[2 * g + 1] >= 0))
            return -1;
    for (int g = 0; g < 3; ++g) {
        sensors[index].Range[g][0] = ranges[2 * g];
        sensors[index].Range[g][1] = ranges[2 * g + 1];
    }
    return 0;
}

// Takes effect at the sensor's next evaluation, which passes nLanes to the handle as the lane
// mask.
int ObjByLane_SensorSetLanes(int index, const int32_t n[3])
{
    if (index < 0 || index >= ObjByLaneCount || n == nullptr)
        return -1;
    for (int g = 0; g < 3; ++g)
        if (n[g] < 0 || n[g] > 3)
            return -1;
    std::copy(n, n + 3, sensors[index].nLanes);
    return 0;
}
