/*
 * The environment: the test run's road, the ego vehicle's start route or road link and start
 * position, date and time of day, weather and wind at the vehicle and its trailers, an optional
 * environment model (the built-in kind Generic or an FMU), the road hooks and the animation
 * message of the geographic reference.
 */
#include "maneuver/Env.h"

#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "fmu/FMU.h"
#include "numerics/LinMap.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "road/eval/roadMarker.h"
#include "road/eval/roadPath.h"
#include "road/eval/roadPathAttr.h"
#include "road/files/roadFiles.h"
#include "comm/AnimPublish.h"
#include "route/RouteUtils.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Cls = ModelClass_Environment;
constexpr int EgoObjId = ENV_OBJID_EGO;
constexpr int TrafficObjId = ENV_OBJID_TRAFFIC;
constexpr double Deg2Rad = 0.017453292;

/* The wind at one body: the vehicle (0) or a trailer (1, 2). */
struct tEnvWindMarker {
    tRoadMarkerIter* Iter = nullptr;      /* the route's wind markers */
    tRoadEvalHandle* Handle = nullptr;
    bool HasMarkers = false;              /* the route has wind markers, or the start is on a link */
    double Wind[3] = {0, 0, 0};           /* m/s, of the markers */
    double Pos[3] = {0, 0, 0};            /* m, the body's reference point, global */
    double sRoad = -1;                    /* m, route s of the last evaluation, -1 unknown */
};

struct tEnvRoadHookEntry {
    tEnvRoadHook Fn;
    void* Arg;
};

struct tEnvPriv {
    tEnvWindMarker Wind[3];
    double ConstWind[3] = {0, 0, 0};      /* m/s, "Env.Wind.Kind" const */
    /* the environment model */
    tModelClassDescr ModelDescr{};
    void* Model = nullptr;
    bool ModelActive = false;
    /* the geographic reference point: longitude, latitude (deg), elevation (m) */
    double GeoRef[3] = {0, 0, 0};
};

tEnvPriv env;
std::vector<tEnvRoadHookEntry> roadHooks;
bool hooksTold = false;

void roadLogInfo(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    LogV(fmt, ap);
    va_end(ap);
}

/* The road's messages of a failed read, in the order they arose: the first is the cause with
 * its file, key and value (the innermost reader's), the later ones the readers that gave up
 * because of it, so the first error the run reports is the cause. */
void logRoadErrors(tRoad* road)
{
    tRoadErr* errs = nullptr;
    const int n = RoadGetErrors(road, &errs);
    if (n <= 0 || errs == nullptr)
        LogErrF(EC_Init, "No road specified");
    else
        for (int i = 0; i < n; i++)
            LogErrF(EC_Init, "%s", errs[i].Text != nullptr ? errs[i].Text : "");
    RoadFreeErrors(road);
}

/* A notice that the road was converted from an older version; the failures of a conversion
 * read otherwise. */
bool updateNotice(const tRoadMsg& m)
{
    static const char* const Notices[] = {"Updating file - from version ",
                                          "Updating route from version "};
    if (m.Type != ROAD_MSG_WARN || m.Text == nullptr)
        return false;
    for (const char* n : Notices) {
        if (strncmp(m.Text, n, strlen(n)) == 0)
            return true;
    }
    return false;
}

/* The messages the road collected while its read succeeded, each at its level and in the order
 * they arose as after a failed read: a read that went through may still have dropped a link or a segment,
 * or fallen back to a flat road for a data file it could not use. A segment description is
 * always converted from its older format, so its version notices are no news to the user and
 * stay unlogged; those of a road file written in an older version are logged. The number of
 * errors. */
int logRoadMessages(tRoad* road, bool segDef)
{
    tRoadMsgList list{};
    const int n = RoadGetMsgList(road, ROAD_MSG_ERR | ROAD_MSG_WARN, &list);
    int nErr = 0;
    for (int i = 0; i < n && list.Msgs != nullptr; i++) {
        const tRoadMsg& m = list.Msgs[i];
        std::string text = m.Text != nullptr ? m.Text : "";
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (m.Type == ROAD_MSG_ERR) {
            LogErrF(EC_Init, "%s", text.c_str());
            nErr++;
        } else if (!(segDef && updateNotice(m))) {
            LogWarnF(EC_Init, "%s", text.c_str());
        }
    }
    RoadFreeMsgList(road, &list);
    return nErr;
}

/* Road data files named without a folder are found in the project's road folder and beside the
 * road file. */
void setRoadDataDirs(const std::string& roadFile)
{
    const std::string roadDir = EnvUtils_PathJoin(2, SimCore.Dir.Data, "Road");
    const std::string fileDir = roadFile.empty() ? std::string() : EnvUtils_DirName(roadFile.c_str());
    const char* dirs[] = {roadDir.c_str(), fileDir.c_str(), nullptr};
    RoadSetDataDirs(dirs);
}

/* The parameter object the road is read from: a file of its own, or the test run. NULL when the
 * file cannot be read. */
tInfo* roadInfo(tInfo* tr)
{
    const char* fname = iGetStringDef(tr, "Road.FName", nullptr);
    if (fname == nullptr) {
        setRoadDataDirs("");
        InfoParam_Bind(InfoParamId_Road, tr);
        return tr;
    }
    const std::string path = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Road", fname);
    setRoadDataDirs(path);
    tInfo* inf = InfoCreate();
    /* the message names the key and the test run that named the file as well */
    const std::string label = "Road (key 'Road.FName' in '" + std::string(InfoGetFileName(tr)) + "')";
    if (inf == nullptr || iReadFile(nullptr, inf, path.c_str(), label.c_str()) != 0) {
        InfoDestroy(inf);
        return nullptr;
    }
    InfoParam_Bind(InfoParamId_Road, inf);
    InfoParam_MarkForDeletion(InfoParamId_Road);
    return inf;
}


void windMarkerDelete(tEnvWindMarker& w)
{
    if (w.Iter != nullptr)
        RoadDeleteMarkerIter(w.Iter);
    if (w.Handle != nullptr)
        RoadDeleteEvalHandle(w.Handle);
    w = tEnvWindMarker{};
}

/* The wind state of a body: its evaluation handle and, on a route, the route selected and an
 * iterator over the route's wind markers, which tells whether the route has any. 0 or -1. */
int windMarkerNew(tEnvWindMarker& w, const char* name)
{
    windMarkerDelete(w);
    char owner[128];
    std::snprintf(owner, sizeof owner, "Environment Wind Marker for %s", name);
    w.Handle = RoadNewEvalHandle(Env.Road, 0, ROAD_EO_LANES, owner);
    if (w.Handle == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle", owner);
        return -1;
    }
    if (Env.Route.ObjId < 0) {
        w.HasMarkers = true;   /* a link start: the lane under the body decides */
        return 0;
    }
    if (RoadRouteSelect(w.Handle, Env.Route.ObjId, 0) < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", owner, Env.Route.ObjId);
        return -1;
    }
    w.Iter = RoadNewMarkerIter(Env.Road, Env.Route.ObjId, 1 << MK_EnvWind);
    if (w.Iter == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle for marker 'wind' on route %d", owner,
                Env.Route.ObjId);
        return -1;
    }
    /* A route without wind markers has no wind of its own: the cycle need not look for it. */
    tRoadMarkerInfo info{};
    w.HasMarkers = RoadMarkerIterFirst(w.Iter, -1.0, Env.Route.Length + 1.0, &info) != 0;
    return 0;
}

void setMarkerWind(tEnvWindMarker& w, const double sa[3])
{
    w.Wind[0] = sa[0] * std::cos(sa[1]);
    w.Wind[1] = sa[0] * std::sin(sa[1]);
    w.Wind[2] = 0;
}

/* The marker wind at the body's reference point; where the road cannot say, the wind stays. */
void windMarkerEval(tEnvWindMarker& w)
{
    double sa[3];
    if (Env.Route.ObjId >= 0) {
        tRoadRouteEvalIn in{};
        in.s = w.sRoad >= 0 ? w.sRoad : 0;
        in.x = w.Pos[0];
        in.y = w.Pos[1];
        in.z = w.Pos[2];
        tRoadRouteEvalExtOut out{};
        if (RoadRouteEvalExt(w.Handle, nullptr, 1, &in, &out) != 0 || out.Path == nullptr)
            return;
        w.sRoad = out.s;
        const double sLocal = RouteUtils_Route2LocalS(Env.Route.ObjId, out.s);
        if (roadPathGetWindAtS(Env.Road, out.Path->ObjId, sLocal, sa) == 0)
            setMarkerWind(w, sa);
        return;
    }
    tRoadGeoEvalExtIn gin{};
    gin.x = w.Pos[0];
    gin.y = w.Pos[1];
    gin.z = w.Pos[2];
    tRoadGeoEvalExtOut gout{};
    if (RoadGeoEvalExt(w.Handle, nullptr, &gin, &gout) != 0 || gout.OnJunction)
        return;
    tRoadPathEvalIn pin{};
    pin.pathId = RoadGetLanePathObjId(Env.Road, gout.LaneId);
    pin.nextPathId = -1;
    pin.x = w.Pos[0];
    pin.y = w.Pos[1];
    pin.z = w.Pos[2];
    tRoadPathEvalOut pout{};
    if (pin.pathId < 0 || RoadPathEval(w.Handle, nullptr, 1, &pin, &pout) != 0)
        return;
    w.sRoad = -1;
    if (roadPathGetWindAtS(Env.Road, pin.pathId, pout.pathS, sa) == 0)
        setMarkerWind(w, sa);
}

/* Day of the year before the first of a month (index 0 January), Gregorian. */
int daysBeforeMonth(int year, int month)
{
    static const int Normal[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static const int Leap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    const double y = year;
    const bool leap = std::fmod(y, 400) == 0 || (std::fmod(y, 4) == 0 && std::fmod(y, 100) != 0);
    return (leap ? Leap : Normal)[month - 1];
}

/* A whole number key within lo..hi into *v (def when missing): true, or false after the
 * message. The plain integer reading took "1e12" as 1 and "nan" as 0. */
bool wholeIn(tInfo* tr, const char* key, int def, int lo, int hi, int* v)
{
    const char* s = iGetStringDef(tr, key, nullptr);
    if (s == nullptr || s[0] == '\0') {
        *v = def;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(s, &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        end++;
    if (end == s || *end != '\0' || errno != 0 || n < lo || n > hi) {
        LogErrF(EC_Init, "%s = '%s' is not a whole number in %d..%d", key, s, lo, hi);
        return false;
    }
    *v = static_cast<int>(n);
    return true;
}

/* A number key within lo..hi (each bound included or not) into *v: true, or false after the
 * message. Physical bounds: beyond them the air's density or the sensors' attenuation is
 * nonsense (a negative pressure gave a negative density). */
bool numberIn(tInfo* tr, const char* key, double def, double lo, bool loIn, double hi, double* v)
{
    *v = iGetDoubleDef(tr, key, def);
    if (!((loIn ? *v >= lo : *v > lo) && *v <= hi)) {
        LogErrF(EC_Init, "%s = %g is not in %c%g, %g]", key, *v, loIn ? '[' : '(', lo, hi);
        return false;
    }
    return true;
}

/* Start date and time of the test run. 0, or -1 for a month outside 1..12 or another value
 * outside its range. */
int readStartTime(tInfo* tr)
{
    auto& st = Env.StartTime;
    int year = 2014, month = 1, day = 1, hour = 12, min = 0;
    if (!wholeIn(tr, "Env.StartTime.Year", 2014, 1, 9999, &year) || !wholeIn(tr, "Env.StartTime.Day", 1, 1, 31, &day) ||
        !wholeIn(tr, "Env.StartTime.Hour", 12, 0, 23, &hour) || !wholeIn(tr, "Env.StartTime.Min", 0, 0, 59, &min))
        return -1;
    /* the month keeps its own message */
    const char* ms = iGetStringDef(tr, "Env.StartTime.Month", nullptr);
    month = iGetIntDef(tr, "Env.StartTime.Month", 1);
    if (ms != nullptr && ms[0] != '\0' && !wholeIn(tr, "Env.StartTime.Month", 1, INT32_MIN, INT32_MAX, &month))
        return -1;
    double sec = 0;
    if (!numberIn(tr, "Env.StartTime.Sec", 0, 0, true, 60, &sec))
        return -1;
    st.Year = year;
    st.Month = month;
    st.Day = day;
    st.DeltaUTC = iGetDoubleDef(tr, "Env.StartTime.DeltaUTC", 0);
    st.DST = iGetDoubleDef(tr, "Env.StartTime.DST", 0);
    st.SecOfDay = static_cast<int32_t>(std::trunc(hour * 3600.0 + min * 60.0 + sec));
    if (st.Month < 1 || st.Month > 12) {
        LogErrF(EC_Init, "Env.StartTime.Month: month %d is not in 1..12", st.Month);
        return -1;
    }
    st.YearDay = st.Day + daysBeforeMonth(st.Year, st.Month);
    return 0;
}

/* The weather keys: 0, or -1 after the message for a value outside its range. */
int readWeather(tInfo* tr)
{
    double t = 0, rho = 0, p = 0, hum = 0, sol = 0, rain = 0, vis = 0;
    if (!numberIn(tr, "Env.Temperature", 20, -273.15, false, 200, &t) ||
        !numberIn(tr, "Env.AirDensity", 1.205, 0, false, 10, &rho) ||
        !numberIn(tr, "Env.AirPressure", 1.013, 0, false, 10, &p) ||
        !numberIn(tr, "Env.AirHumidity", 60, 0, true, 100, &hum) ||
        !numberIn(tr, "Env.SolarRadiation", 400, 0, true, 1e4, &sol) ||
        !numberIn(tr, "Env.RainRate", 0, 0, true, 1e4, &rain) ||
        !numberIn(tr, "Env.VisRangeInFog", 1000, 0, false, 1e9, &vis))
        return -1;
    Env.Temperature = t + 273.15;   /* degC -> K */
    Env.AirDensity = rho;
    Env.AirPressure = p;
    Env.AirHumidity = hum / 100;   /* percent */
    Env.SolarRadiation = sol;
    Env.RainRate = rain;
    Env.VisRangeInFog = vis;
    Env.GNav.Active = iGetIntDef(tr, "Env.GNav.Active", 0);
    Env.YearDay = Env.StartTime.YearDay;
    Env.Time = Env.StartTime.SecOfDay / 3600.0;
    return 0;
}

/* "Road.VhclStartPos": s, t and yaw (deg), at least s. */
bool readStartPos(tInfo* tr, double& s, double& t)
{
    double v[3] = {0, 0, 0};
    int n = 0;
    if (iGetTableBufOpt(tr, "Road.VhclStartPos", v, 3, 1, &n) != 0 || n < 1)
        return false;
    s = v[0];
    t = v[1];
    Env.StartPos.Yaw = v[2] * Deg2Rad;
    return true;
}

/* The ego route of list index idx and the start position on it. 0 or -3. */
int selectRoute(tInfo* tr, int idx)
{
    tRoad* road = Env.Road;
    Env.Link.ObjId = -1;
    Env.Route.ObjId = RoadGetRouteObjId(road, idx);
    Env.Route.Length = Env.Route.ObjId >= 0 ? RoadRouteGetLength(road, Env.Route.ObjId) : -1;
    if (Env.Route.ObjId < 0 || Env.Route.Length < 0) {
        LogErrF(EC_Init, "Route %d returns error '%g'", idx, Env.Route.Length);
        return -3;
    }
    if (Env.Route.Length < 3.0) {
        LogErrF(EC_Init, "Route %d is too short (%.3f m)", idx, Env.Route.Length);
        return -3;
    }
    double loopS = 0, loopLength = 0;
    const int closed = RoadRouteGetLoop(road, Env.Route.ObjId, &loopS, &loopLength);
    if (closed < 0) {
        LogErrF(EC_Init, "Environment: failed to check for closed route (ObjId=%d)",
                Env.Route.ObjId);
        return -3;
    }
    Env.Route.Closed = closed > 0 ? 1 : 0;

    readStartPos(tr, Env.StartPos.s, Env.StartPos.t);
    if (Env.StartPos.s < 0) {
        LogWarnF(EC_Init, "Vehicle start position corrected from %.3f m to 0.000 m",
                 Env.StartPos.s);
        Env.StartPos.s = 0;
    }
    if (Env.StartPos.s > Env.Route.Length - 0.005) {
        LogErrF(EC_Init, "No route at vehicle start position %gm (max. %.2fm)", Env.StartPos.s,
                Env.Route.Length);
        return -3;
    }
    return 0;
}

/* The start on a road link ("Road.LinkObjId", default link 0). 0 or -3. */
int selectLink(tInfo* tr)
{
    Env.Route.ObjId = -1;
    Env.Link.ObjId = iGetIntDef(tr, "Road.LinkObjId", RoadGetLinkObjId(Env.Road, 0));
    if (Env.Link.ObjId < 0) {
        LogErrF(EC_Init, "No valid road link object Id for start position");
        return -3;
    }
    readStartPos(tr, Env.Link.s, Env.Link.t);
    return 0;
}

/* "Road.VhclRoute" by name, else "Road.RouteId"; a negative index or "NotSpecified" starts on
 * a road link. 0 or -3. */
int selectStart(tInfo* tr)
{
    const char* name = iGetStringDef(tr, "Road.VhclRoute", nullptr);
    if (name != nullptr && name[0] != '\0') {
        if (std::strcmp(name, "NotSpecified") == 0) {
            Log("No route selected for ego vehicle\n");
            return selectLink(tr);
        }
        const int idx = RoadGetRouteIdxByName(Env.Road, name);
        if (idx < 0) {
            LogErrF(EC_Init, "Environment: unknown vehicle route name '%s'", name);
            return -3;
        }
        return selectRoute(tr, idx);
    }
    const int idx = iGetIntDef(tr, "Road.RouteId", 0);
    return idx < 0 ? selectLink(tr) : selectRoute(tr, idx);
}

/* "Env.Wind.Kind". 0, or -1 for an unknown kind (no constant wind). */
int readWind(tInfo* tr)
{
    const char* kind = iGetStringDef(tr, "Env.Wind.Kind", "none");
    if (std::strcmp(kind, "none") == 0)
        return 0;
    if (std::strcmp(kind, "const") == 0) {
        const double v = iGetDouble(tr, "Env.Wind.Velocity") / 3.6;     /* km/h -> m/s */
        const double a = iGetDouble(tr, "Env.Wind.Angle") * Deg2Rad;
        /* where the wind comes from, clockwise from the x axis */
        env.ConstWind[0] = -std::cos(a) * v;
        env.ConstWind[1] = std::sin(a) * v;
        env.ConstWind[2] = 0;
        return 0;
    }
    LogWarnF(EC_Init, "Unknown Env.Wind.Kind: '%s'", kind);
    return -1;
}

/* The environment model of "Env.Kind" (or "Env.FName"); none for "null", an unknown kind (logged)
 * or a kind that declines. */
void modelNew(tInfo* tr)
{
    tIdentifiedParams ip{};
    tInfo* inf = Testrun_IdentifyParams(&ip, tr, Cls, "Env", "null 1");
    if (inf == nullptr)
        return;
    if (ip.KindName == nullptr || std::strcmp(ip.KindName, "null") == 0) {
        if (ip.SeparateFile)
            InfoDestroy(inf);   /* a separate file nobody binds */
        return;
    }
    InfoParam_Bind(InfoParamId_Environment, inf);
    if (ip.SeparateFile)
        InfoParam_MarkForDeletion(InfoParamId_Environment);
    const int version = ip.Version < 0 ? 0 : ip.Version;
    const std::string value = std::string(ip.KindName) + " " + std::to_string(version);
    const tModelClassDescr* d = Model_Lookup(Cls, value.c_str());
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Environment", ip.KindName, version);
        return;
    }
    env.ModelDescr = *d;
    auto newFn = Model_SlotFunc<void*(tInfo*, const char*)>(d, MODEL_SLOT_NEW);
    if (newFn != nullptr)
        env.Model = newFn(inf, ip.SeparateFile ? "FileIdent" : "Env.Kind");
    const bool hasCalc = Model_CalcFunc(d) != nullptr;
    const bool hasDelete = Model_DeleteFunc(d) != nullptr;
    env.ModelActive = hasCalc && (newFn == nullptr || (hasDelete && env.Model != nullptr));
    if (!env.ModelActive) {
        if (env.Model != nullptr && hasDelete)
            Model_DeleteFunc(d)(env.Model);
        env.Model = nullptr;
        return;
    }
    if (auto declFn = Model_DeclQuantsFunc(d))
        declFn(env.Model);
}

void modelDelete(void)
{
    if (env.Model != nullptr)
        if (auto delFn = Model_DeleteFunc(&env.ModelDescr))
            delFn(env.Model);
    env.Model = nullptr;
    env.ModelActive = false;
    env.ModelDescr = tModelClassDescr{};
}

void tellHooks(int deleting)
{
    /* a copy: a hook may add or remove hooks */
    const std::vector<tEnvRoadHookEntry> hooks = roadHooks;
    for (const tEnvRoadHookEntry& h : hooks)
        h.Fn(h.Arg, deleting);
}

void putU16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void putF64(unsigned char* p, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; i++)
        p[i] = static_cast<unsigned char>(u >> (56 - 8 * i));
}

/* Longitude, latitude (rad) and altitude of the ego route at s, zero where the road has no
 * geographic conversion. 0 or -1. */
int routeGeo(double s, double geo[3])
{
    double pos[3];
    if (Env_EvalRoute(Env.Route.ObjId, 1, 0, "Environment: ", s, 0, pos, nullptr, nullptr,
                      nullptr, nullptr, nullptr) != 0)
        return -1;
    geo[0] = geo[1] = geo[2] = 0;
    RouteUtils_Fr0ToGeo(pos, geo);
    return 0;
}

/* ---- Environment kind Generic ---- */

struct tEnvGeneric {
    std::string Name;
    double Gradient = -0.0065;     /* K/m */
    double BaseTemp = 0;           /* K */
    double BasePres = 0;           /* bar */
    LinMap* sOffset = nullptr;     /* route s -> K */
    LinMap* TimeOffset = nullptr;  /* hour of day -> K */

    tEnvGeneric() = default;
    tEnvGeneric(const tEnvGeneric&) = delete;
    tEnvGeneric& operator=(const tEnvGeneric&) = delete;
    ~tEnvGeneric()
    {
        LinMap_Delete(sOffset);
        LinMap_Delete(TimeOffset);
    }
};

/* The two-column curve of a key, offsets scaled by key + ".Amplify". 0 (map NULL when the key is
 * missing) or -1 after the error. */
int readOffsetCurve(tInfo* inf, const tEnvGeneric& g, const char* key, bool timeAxis, LinMap** map)
{
    *map = nullptr;
    const std::string k = std::string("Env.Temp.") + key;
    if (!iKeyExists(inf, k.c_str()))
        return 0;
    int rows = 0;
    double* t = iGetTableDef(inf, k.c_str(), nullptr, 2, &rows);
    if (t == nullptr || rows < 1) {
        std::free(t);
        LogErrF(EC_Init, "%s: can't initialize offset curve '%s'", g.Name.c_str(), k.c_str());
        return -1;
    }
    const double amplify = iGetDoubleDef(inf, (k + ".Amplify").c_str(), 1);
    std::vector<float> x(rows), y(rows);
    for (int i = 0; i < rows; i++) {
        x[i] = static_cast<float>(t[i]);   /* the table comes column after column */
        y[i] = static_cast<float>(t[rows + i] * amplify);
    }
    std::free(t);
    const char* err = nullptr;
    if (!timeAxis) {
        for (float v : x)
            if (v < 0)
                err = "%s: negative sroad value in '%s'";
    } else if (x.front() != 0) {
        err = "%s: first time value in curve '%s' must be zero";
    } else if (x.back() != 24) {
        err = "%s: last time value in curve '%s' must be 24";
    } else if (y.front() != y.back()) {
        err = "%s: start and end offset values in curve '%s' must be the same";
    }
    if (err != nullptr) {
        LogErrF(EC_Init, err, g.Name.c_str(), k.c_str());
        return -1;
    }
    *map = LinMap_NewFlt(x.data(), y.data(), rows, 0);
    if (*map == nullptr) {
        LogErrF(EC_Init, "%s: can't initialize offset curve '%s'", g.Name.c_str(), k.c_str());
        return -1;
    }
    return 0;
}

} // namespace

/* ---- Life cycle ---- */

int Env_Init(void)
{
    env = tEnvPriv{};
    roadHooks.clear();
    hooksTold = false;
    std::memset(ObjId_Offset, 0, sizeof ObjId_Offset);
    EnvironmentOtherIO = nullptr;
    Env = Env_Template;
    GCSOn = 0;

    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, Env_FMU_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, Env_FMU_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, Env_FMU_Delete);
    FMU_Register_Proxy(Cls, &d);
    const struct {
        const char* name;
        const char* unit;
        unsigned type;
        size_t offset;
        bool out;
    } ports[] = {
        {"YearDay", "days", DDT_Int, offsetof(tEnvIF, YearDay), false},
        {"Time", "hours", DDT_Double, offsetof(tEnvIF, Time), false},
        {"PoI_GCS.Long", "rad", DDT_Double, offsetof(tEnvIF, PoI_GCS.Long), false},
        {"PoI_GCS.Lat", "rad", DDT_Double, offsetof(tEnvIF, PoI_GCS.Lat), false},
        {"PoI_GCS.Elev", "m", DDT_Double, offsetof(tEnvIF, PoI_GCS.Elev), false},
        {"sRoad", "m", DDT_Double, offsetof(tEnvIF, sRoad), false},
        {"AeroMarker_0.x", "m", DDT_Double, offsetof(tEnvIF, AeroMarker_0), false},
        {"AeroMarker_0.y", "m", DDT_Double, offsetof(tEnvIF, AeroMarker_0) + sizeof(double), false},
        {"AeroMarker_0.z", "m", DDT_Double, offsetof(tEnvIF, AeroMarker_0) + 2 * sizeof(double), false},
        {"Temperature", "K", DDT_Double, offsetof(tEnvIF, Temperature), true},
        {"AirDensity", "kg/m^3", DDT_Double, offsetof(tEnvIF, AirDensity), true},
        {"AirPressure", "bar", DDT_Double, offsetof(tEnvIF, AirPressure), true},
        {"AirHumidity", "", DDT_Double, offsetof(tEnvIF, AirHumidity), true},
        {"SolarRadiation", "W/m^2", DDT_Double, offsetof(tEnvIF, SolarRadiation), true},
        {"WindVel_0.x", "m/s", DDT_Double, offsetof(tEnvIF, WindVel_0), true},
        {"WindVel_0.y", "m/s", DDT_Double, offsetof(tEnvIF, WindVel_0) + sizeof(double), true},
        {"WindVel_0.z", "m/s", DDT_Double, offsetof(tEnvIF, WindVel_0) + 2 * sizeof(double), true},
    };
    for (const auto& p : ports)
        FMU_AddInput(Cls, p.name, p.unit, p.type, nullptr, static_cast<int>(p.offset));
    for (const auto& p : ports)
        if (p.out)
            FMU_AddOutput(Cls, p.name, p.unit, p.type, nullptr, static_cast<int>(p.offset));
    return 0;
}

int Env_DeclQuants(void)
{
    DDefDouble4(nullptr, "Env.Time", "hours", &Env.Time, DVA_DM);
    DDefInt(nullptr, "Env.YearDay", "days", &Env.YearDay, DVA_DM);
    DDefDouble(nullptr, "Env.Temperature", "K", &Env.Temperature, DVA_DM);
    DDefDouble(nullptr, "Env.AirDensity", "kg/m^3", &Env.AirDensity, DVA_DM);
    DDefDouble(nullptr, "Env.AirPressure", "bar", &Env.AirPressure, DVA_DM);
    DDefDouble(nullptr, "Env.AirHumidity", "", &Env.AirHumidity, DVA_DM);
    DDefDouble(nullptr, "Env.SolarRadiation", "W/m^2", &Env.SolarRadiation, DVA_DM);
    DDefDouble(nullptr, "Env.RainRate", "mm/h", &Env.RainRate, DVA_DM);
    DDefDouble(nullptr, "Env.VisRangeInFog", "m", &Env.VisRangeInFog, DVA_DM);
    DDefVecDouble4(nullptr, "Env.WindVel_ext", "m/s", Env.WindVel_ext, DVA_DM);
    DDefVecDouble4(nullptr, "Env.WindVel_tot", "m/s", Env.WindVel_tot, DVA_None);
    return 0;
}

int Env_New(void)
{
    /* A reconfiguration keeps the road, the start position and the weather of the running test
     * run; the animation and the hooks hear of them again. */
    if (SimCore.Reco.Active) {
        const int rv = Env_SendGeoMsg() < 0 ? -1 : 0;
        tellHooks(0);
        hooksTold = true;
        return rv;
    }
    Env_Delete();
    Env = Env_Template;
    GCSOn = 0;
    env.ConstWind[0] = env.ConstWind[1] = env.ConstWind[2] = 0;
    env.GeoRef[0] = env.GeoRef[1] = env.GeoRef[2] = 0;

    tInfo* tr = SimCore.TestRunInf;
    if (readStartTime(tr) != 0 || readWeather(tr) != 0)
        return -1;

    RoadLogInfo = roadLogInfo;
    RoadLogWarn = LogWarnF;
    RoadLogErr = LogErrF;

    tRoad* road = RoadNew();
    if (road == nullptr) {
        LogErrF(EC_General, "Environment: can't initialize road");
        return -3;
    }
    /* From here on a failure leaves the road in Env for Env_Delete. */
    Env.Road = road;
    tInfo* inf = roadInfo(tr);
    if (inf == nullptr)
        return -3;
    /* The readers' messages name the file they read. */
    const char* fname = iGetStringDef(tr, "Road.FName", nullptr);
    const std::string source = fname != nullptr ? "Road file '" + std::string(fname) + "'"
                                                : std::string("Road of the test run");
    RoadSetMsgPrefix(road, (source + ": ").c_str());
    if (RoadReadInfo(road, inf) != 0) {
        logRoadErrors(road);
        return -3;
    }
    if (logRoadMessages(road, roadGetSegDefFlag(road) == 1) > 0) {
        LogErrF(EC_Init, "%s refused", source.c_str());
        return -3;
    }

    const int routeList = RouteUtils_Init();
    ObjId_Offset[0] = 0;
    ObjId_Offset[1] = EgoObjId;
    ObjId_Offset[2] = EgoObjId + 1;
    ObjId_Offset[3] = TrafficObjId;

    if (selectStart(tr) != 0)
        return -3;
    if (routeList < 0)
        return -1;

    int rv = readWind(tr);

    if (windMarkerNew(env.Wind[0], "vehicle") != 0)
        return -4;
    const int nTr = Vehicle_nTrailer < 0 ? 0 : (Vehicle_nTrailer > 2 ? 2 : Vehicle_nTrailer);
    for (int i = 0; i < nTr; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "trailer %d", i);
        if (windMarkerNew(env.Wind[1 + i], name) != 0)
            return -5;
    }

    int projection = 0;
    double localRef[3] = {0, 0, 0}, geoRef[3] = {0, 0, 0};
    if (RoadGetGCS(road, &projection, localRef, geoRef) == 0) {
        GCSOn = 1;
        env.GeoRef[0] = geoRef[1];   /* the road gives latitude first */
        env.GeoRef[1] = geoRef[0];
        env.GeoRef[2] = geoRef[2];
    }
    modelNew(tr);

    if (Env_SendGeoMsg() < 0)
        rv = -1;
    tellHooks(0);
    hooksTold = true;
    return rv;
}

int Env_Calc(double dt)
{
    if (EnvironmentOtherIO)
        EnvironmentOtherIO(dt);
    if (SimCore.State != SCState_Simulate)
        return 0;

    const double total = Env.StartTime.SecOfDay + SimCore.Time;
    Env.YearDay = Env.StartTime.YearDay + static_cast<int32_t>(total / 86400);
    /* fmod gives its argument itself below 24 h: only the days after the first need it */
    const double hours = total / 3600;
    Env.Time = hours >= 0.0 && hours < 24.0 ? hours : std::fmod(hours, 24);

    const int nTr = Vehicle_nTrailer < 0 ? 0 : (Vehicle_nTrailer > 2 ? 2 : Vehicle_nTrailer);
    for (int b = 0; b <= nTr; b++) {
        tVehicle& V = b == 0 ? Vehicle : VehicleTr[b - 1];
        tEnvWindMarker& w = env.Wind[b];
        for (int k = 0; k < 3; k++)
            w.Pos[k] = V.AeroMarker_0[k];
        /* the road is asked only when it has wind to give or the model needs the route s */
        if (w.Handle != nullptr && (w.HasMarkers || env.ModelActive))
            windMarkerEval(w);
        double wind[3];
        for (int k = 0; k < 3; k++)
            wind[k] = w.Wind[k] + env.ConstWind[k] + Env.WindVel_ext[k];
        if (env.ModelActive) {
            tEnvIF io{};
            io.YearDay = Env.YearDay;
            io.Time = Env.Time;
            io.PoI_GCS.Long = Vehicle.PoI_GCS_Long;
            io.PoI_GCS.Lat = Vehicle.PoI_GCS_Lat;
            io.PoI_GCS.Elev = Vehicle.PoI_GCS_Elev;
            io.sRoad = w.sRoad;
            for (int k = 0; k < 3; k++) {
                io.AeroMarker_0[k] = w.Pos[k];
                io.WindVel_0[k] = wind[k];
            }
            io.Temperature = Env.Temperature;
            io.AirDensity = Env.AirDensity;
            io.AirPressure = Env.AirPressure;
            io.AirHumidity = Env.AirHumidity;
            io.SolarRadiation = Env.SolarRadiation;
            Model_CalcFunc(&env.ModelDescr)(env.Model, &io, dt);
            if (b == 0) {
                Env.Temperature = io.Temperature;
                Env.AirDensity = io.AirDensity;
                Env.AirPressure = io.AirPressure;
                Env.AirHumidity = io.AirHumidity;
                Env.SolarRadiation = io.SolarRadiation;
            }
            for (int k = 0; k < 3; k++)
                wind[k] = io.WindVel_0[k];
        }
        double* tot = b == 0 ? Env.WindVel_tot : Env.WindVel_Tr[b - 1];
        for (int k = 0; k < 3; k++) {
            tot[k] = wind[k];
            V.Wind_v[k] = wind[k];
        }
    }
    return 0;
}

void Env_Delete(void)
{
    if (Env.Road != nullptr) {
        if (hooksTold)
            tellHooks(1);
        hooksTold = false;
        for (tEnvWindMarker& w : env.Wind)
            windMarkerDelete(w);
        tRoad* road = Env.Road;
        Env.Road = nullptr;
        RouteUtils_Cleanup();
        RoadDelete(road);
    }
    modelDelete();
}

void Env_Cleanup(void)
{
    Env_Delete();
    roadHooks.clear();
    roadHooks.shrink_to_fit();
    Env = Env_Template;
}

/* ---- Helpers of the other modules ---- */

void Env_AddRoadHook(tEnvRoadHook fn, void* arg)
{
    if (fn == nullptr)
        return;
    for (const tEnvRoadHookEntry& h : roadHooks)
        if (h.Fn == fn && h.Arg == arg)
            return;
    if (roadHooks.capacity() == 0)
        roadHooks.reserve(13);
    roadHooks.push_back({fn, arg});
}

void Env_DelRoadHook(tEnvRoadHook fn, void* arg)
{
    for (auto it = roadHooks.begin(); it != roadHooks.end(); ++it)
        if (it->Fn == fn && it->Arg == arg) {
            roadHooks.erase(it);
            return;
        }
}

int Env_SendGeoMsg(void)
{
    unsigned char msg[104] = {};
    putU16(msg, 21);
    if (GCSOn) {
        /* the reference point is kept in degrees; the message carries radians */
        putF64(msg + 8, env.GeoRef[0] * M_PI / 180);
        putF64(msg + 16, env.GeoRef[1] * M_PI / 180);
        putF64(msg + 24, env.GeoRef[2]);
        if (Env.Route.ObjId >= 0) {
            double g0[3], g1[3];
            if (routeGeo(0, g0) != 0 || routeGeo(Env.Route.Length, g1) != 0)
                return -1;
            for (int k = 0; k < 3; k++) {
                putF64(msg + 32 + 8 * k, g0[k]);
                putF64(msg + 64 + 8 * k, g1[k]);
            }
        }
    }
    const int idx = Env.Road != nullptr && Env.Route.ObjId >= 0
                        ? RoadGetRouteIdx(Env.Road, Env.Route.ObjId)
                        : -1;
    putU16(msg + 96, static_cast<unsigned>(idx) & 0xffffu);
    Anim_PublishMsg(21, msg, static_cast<int>(sizeof msg));
    return 0;
}

/* ---- Environment kind Generic ---- */

void* EnvGeneric_New(tInfo* inf, const char*)
{
    auto g = std::make_unique<tEnvGeneric>();
    char name[64];
    std::snprintf(name, sizeof name, "%s %s", "Environment", "Generic");
    g->Name = name;
    if (Env.Route.ObjId < 0) {
        Log("%s: model disabled (works only on route)\n", g->Name.c_str());
        return nullptr;
    }
    g->Gradient = iGetDoubleDef(inf, "Env.Temp.Offset_Elev", -0.0065);
    g->BaseTemp = Env.Temperature;
    g->BasePres = Env.AirPressure;
    if (readOffsetCurve(inf, *g, "Offset_sRoad", false, &g->sOffset) != 0
        || readOffsetCurve(inf, *g, "Offset_Time", true, &g->TimeOffset) != 0)
        return nullptr;
    return g.release();   /* the model handle: EnvGeneric_Delete takes it back */
}

int EnvGeneric_Calc(void* model, void* ioRec, double)
{
    const auto* g = static_cast<const tEnvGeneric*>(model);
    auto* io = static_cast<tEnvIF*>(ioRec);
    const double elev = io->PoI_GCS.Elev;
    double T = g->Gradient * elev + g->BaseTemp;
    if (g->sOffset != nullptr && io->sRoad >= 0)
        T += LinMap_Eval(g->sOffset, io->sRoad);
    if (g->TimeOffset != nullptr)
        T += LinMap_Eval(g->TimeOffset, io->Time);
    io->Temperature = T;
    const double p = g->BasePres * std::pow(1 + g->Gradient * elev / g->BaseTemp, 5.255);
    io->AirPressure = p;
    io->AirDensity = p * 100000 / (287.058 * T);
    return 0;
}

void EnvGeneric_Delete(void* model)
{
    std::unique_ptr<tEnvGeneric> g(static_cast<tEnvGeneric*>(model));
}

int Environment_Register_Generic(void)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, EnvGeneric_New);
    Model_SetSlot(&d, MODEL_SLOT_CALC, EnvGeneric_Calc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, EnvGeneric_Delete);
    Model_SetSlot(&d, 8, ParamsChanged_IgnoreCheck);
    return Model_RegisterStd(Cls, "Generic", &d);
}

/* ---- FMU adapters ---- */

void* Env_FMU_New(tInfo* inf, const char* key)
{
    const char* kind = FileIdent_CheckModelclass(inf, Cls, key, -1, -1, nullptr);
    if (kind == nullptr)
        return nullptr;
    tFMU_Descr* entry = FMU_Find(Cls, kind);
    if (entry == nullptr) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", "Env", kind);
        return nullptr;
    }
    return FMU_New(entry, nullptr, "Env", inf, SimCore.DeltaT);
}

int Env_FMU_Calc(void* inst, void* io, double dt)
{
    return FMU_Calc(static_cast<tFMU_Inst*>(inst), dt, io) != 0 ? -1 : 0;
}

void Env_FMU_Delete(void* inst)
{
    FMU_Delete(static_cast<tFMU_Inst*>(inst));
}
