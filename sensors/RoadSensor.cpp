/*
 * Road sensors: each evaluates the road once per cycle at its preview point and publishes the
 * result as quantities and in its public record.
 *
 * - Mode 0 ("AlongRoute", also "AlongRoad"): PreviewDist ahead of the vehicle's route s, on the
 *   route's reference line and on the path the route follows, with the lane layout there.
 * - Mode 1 ("AlongVhcl"): a body sensor whose point lies PreviewDist from its mount towards
 *   rot_z; the road point and surface normal under it.
 * - Mode 2 ("OnlyRoadMarker"): the attributes of the last road marker of one type passed by the
 *   preview point.
 *
 * Lifecycle: Init (room for 5) -> New (records, handles, quantities, viewer message) -> Calc in
 * Simulate -> Delete (quantities parked on a zero record, handles freed, records cleared) ->
 * Cleanup. The record arrays only grow, by doubling, at a test-run start. Threads as in the
 * header; Calc neither allocates nor logs.
 */
#include "sensors/RoadSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
/* The user marker types' member layout (attribute letters and offsets), which the public road
 * interface keeps opaque. */
#include "road/eval/roadEvalInt.h"
#include "sensors/Anim.h"
#include "records/VehicleRecord.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Samples the road ahead of the vehicle for a configurable set of sensors. Two parallel arrays
// share one index: RoadSensor holds what others may read, roadSensor the handles and search state
// behind it. New fills both from the parameters and sets RoadSensorCount only when every sensor
// succeeded; Calc then turns preview distance and vehicle position into an evaluation point and
// branches by mode. The dictionary holds addresses inside RoadSensor, so the quantities must be
// moved to the parking record before the records are cleared or the arrays replaced.
tRoadSensor* RoadSensor = nullptr;
int          RoadSensorCount = 0;

namespace {

constexpr const char* Module = "RoadSensor";
constexpr double RadPerDeg = 0.017453292;
constexpr int MsgMaxSize = 16384;
/* "Sensor.Road.N" is outside data and sizes two arrays. */
constexpr int MaxSensors = 4096;

// Entry i belongs to RoadSensor[i]. A null handle or iterator means that part of the sensor is
// inactive, and Calc tests for it before use. newSensor counts nAttrib up from its present value,
// so an entry must be zeroed before it is set up again.
struct tRoadSensorPriv {
    tRoadEvalHandle* RouteHandle;
    tRoadEvalHandle* PathHandle;
    tRoadEvalHandle* GeoHandle;
    double  rot_z;             /* rad */
    double  PreviewDistApplied;   /* m */
    double  MountPos[3];       /* m, configured mount */
    tRoadMarkerIter* MarkerIter;
    int32_t MarkerKind;
    int32_t nAttrib;           /* at most ROADSENSOR_NATTRIB */
    int32_t AttribType[ROADSENSOR_NATTRIB];   /* 'i', 'f', 'd' */
    int32_t AttribOff[ROADSENSOR_NATTRIB];    /* bytes into the marker's values */
    double  sSearch;           /* m, route s of the last marker search */
};

tRoadSensorPriv* roadSensor = nullptr;
int capacity = 0;
tRoadSensor parking;   /* the quantities' target between test runs */

// -1 marks an attribute for which no value has been read yet, as 0 could be a real one.
void presetAttribs(tRoadSensor& r)
{
    for (double& a : r.RMarkerAttrib)
        a = -1;
}

// Releases the memory alone. Handles still stored in the records would be lost, so clearRecords
// has to run first.
void freeArrays(void)
{
    std::free(RoadSensor);
    std::free(roadSensor);
    RoadSensor = nullptr;
    roadSensor = nullptr;
    capacity = 0;
}

bool allocArrays(int n)
{
    freeArrays();
    RoadSensor = static_cast<tRoadSensor*>(std::calloc(static_cast<size_t>(n), sizeof(tRoadSensor)));
    roadSensor = static_cast<tRoadSensorPriv*>(std::calloc(static_cast<size_t>(n), sizeof(tRoadSensorPriv)));
    // If just one of the two allocations fails, freeArrays releases the other, so the arrays exist
    // either both or not at all.
    if (!RoadSensor || !roadSensor) {
        freeArrays();
        return false;
    }
    capacity = n;
    for (int i = 0; i < n; i++)
        presetAttribs(RoadSensor[i]);
    return true;
}

/* Handles and records of every slot freed and cleared. */
void clearRecords(void)
{
    // The loop covers the capacity and not RoadSensorCount, because the count is still 0 while New
    // is running. When the third sensor fails, the handles of the first two are found only this
    // way.
    for (int i = 0; i < capacity; i++) {
        tRoadSensorPriv& p = roadSensor[i];
        RoadDeleteMarkerIter(p.MarkerIter);
        RoadDeleteEvalHandle(p.GeoHandle);
        RoadDeleteEvalHandle(p.RouteHandle);
        RoadDeleteEvalHandle(p.PathHandle);
        p = tRoadSensorPriv{};
        RoadSensor[i] = tRoadSensor{};
        presetAttribs(RoadSensor[i]);
    }
}

void copy3(const double* a, double* b)
{
    b[0] = a[0];
    b[1] = a[1];
    b[2] = a[2];
}

/* The preview point's block from a route evaluation; DevDist is set by the caller. */
void fillBlock(tRoadSensorBlock& b, const tRoadRouteEvalOut& r)
{
    b.t[0] = r.x;
    b.t[1] = r.y;
    b.t[2] = r.z;
    copy3(r.Long, b.ex);
    copy3(r.Lat, b.ey);
    copy3(r.Normal, b.ez);
    // The three axes become the columns of the row-major matrix Fr, so Fr times a vector in road
    // axes gives the global vector. Fr[0], Fr[3] and Fr[6] are the x, y and z parts of Long.
    for (int k = 0; k < 3; k++) {
        b.Fr[3 * k] = r.Long[k];
        b.Fr[3 * k + 1] = r.Lat[k];
        b.Fr[3 * k + 2] = r.Normal[k];
    }
    // Grade and Slope are ratios, the published slopes are angles: a grade of 0.1 becomes 0.0997
    // rad.
    b.LongSlope = std::atan(r.Grade);
    b.LatSlope = std::atan(r.Slope);
    b.CurveXY = r.Curv;
    double dir[2] = {r.Long[0], r.Long[1]};
    // On a slope the horizontal part of Long is shorter than 1. It is normalised before the
    // comparison with the yaw angle, and a vertical direction is passed on as zeros instead of
    // dividing by 0.
    const double h = std::hypot(dir[0], dir[1]);
    if (h > 0) {
        dir[0] /= h;
        dir[1] /= h;
    }
    b.DevAng = RoadSensor_RelAngle(dir, Vehicle.Yaw);
}

void copyLayout(const tRoadLaneInfo& in, tRoadSensorLaneLayout& out)
{
    out.nLeft = in.nLeft;
    out.nRight = in.nRight;
    out.LaneIdx = in.LaneIdx;
    out.LaneSide = in.LaneSide;
    // All slots are copied, not just the nLeft and nRight used ones, so no lane of an earlier
    // cycle survives in the output.
    for (int k = 0; k < ROADSENSOR_MAX_LANES; k++) {
        const tRoadLaneInfoEntry& l = in.Left[k];
        const tRoadLaneInfoEntry& r = in.Right[k];
        out.Left[k] = {l.Width, l.t, l.Type, {l.TrafficDir, l.Idx}};
        out.Right[k] = {r.Width, r.t, r.Type, {r.TrafficDir, r.Idx}};
    }
}

void declLane(tDDictPrefix* pfx, tLaneInfo& l)
{
    DDefInt(pfx, "LaneId", "", &l.LaneId, DVA_None);
    DDefInt(pfx, "isRight", "", &l.isRight, DVA_None);
    DDefInt(pfx, "Type", "", &l.Type, DVA_None);
    DDefDouble4(pfx, "Width", "m", &l.Width, DVA_None);
    DDefDouble4(pfx, "tMidLane", "m", &l.tMidLane, DVA_None);
}

void declBlock(tDDictPrefix* pfx, tRoadSensorBlock& b)
{
    DDefDouble4(pfx, "DevAng", "rad", &b.DevAng, DVA_None);
    DDefDouble4(pfx, "DevDist", "m", &b.DevDist, DVA_None);
    DDefDouble4(pfx, "LongSlope", "rad", &b.LongSlope, DVA_None);
    DDefDouble4(pfx, "LatSlope", "rad", &b.LatSlope, DVA_None);
    DDefDouble4(pfx, "CurveXY", "1/m", &b.CurveXY, DVA_None);
    DDefVecDouble4NoDot(pfx, "t", "m", b.t, DVA_None);
}

/* Mode 2: the marker type to watch, its iterator and its attributes. 0 or -1. */
int setUpMarkers(tInfo* inf, const std::string& key, const char* mname, tRoadSensor& rs, tRoadSensorPriv& p)
{
    // The first search begins at the preview point of the start position: with StartPos[0]=10 and
    // PreviewDist=50 it begins at 60.
    p.sSearch = DrivMan.Init.StartPos[0] + rs.PreviewDist;
    if (Env.Route.ObjId < 0) {
        Log("%s: searching for road marker disabled (works only on route)\n", mname);
        p.nAttrib = 0;
        return 0;
    }
    const char* want = iGetStringDef(inf, (key + ".SearchMarker").c_str(), "VelSign");
    want = want ? want : "VelSign";
    const tRoadUserMarkerType* type = std::strcmp(want, "VelSign") == 0 || std::strcmp(want, "DrvSpeed") == 0
                                          ? RoadGetUserMarkerType(Env.Road, 0)
                                          : RoadFindUserMarkerType(Env.Road, want);
    // An unknown marker type is no error. nAttrib stays 0 and no iterator exists, so Calc passes
    // over the sensor and the test run still starts.
    if (!type)
        return 0;
    p.MarkerKind = type->idx;
    // The kind becomes a bit of an int mask, hence the limit of 30: a shift by 31 would reach the
    // sign bit. Kind 3 gives the mask 8.
    if (p.MarkerKind < 0 || p.MarkerKind > 30 ||
        !(p.MarkerIter = RoadNewMarkerIter(Env.Road, Env.Route.ObjId, 1 << p.MarkerKind))) {
        LogErrF(EC_Init, "%s: failed to get road handle for marker '%s'", mname, want);
        return -1;
    }
    // Kind 0 is read as one double at the start of the marker's values, without consulting the
    // member table.
    if (p.MarkerKind == 0) {
        p.nAttrib = 1;
        p.AttribType[0] = 'd';
        p.AttribOff[0] = 0;
        return 0;
    }
    for (int k = 0; k < type->nMembers && k < ROAD_UMT_MAX_MEMBERS && p.nAttrib < ROADSENSOR_NATTRIB; k++) {
        const char c = type->members[k].Letter;
        // Members with these letters are left out and the later ones move up. Members i, s, d give
        // attribute 0 from the first and attribute 1 from the third, each keeping its own byte
        // offset.
        if (c == 's' || c == 'S')
            continue;
        p.AttribType[p.nAttrib] = c;
        p.AttribOff[p.nAttrib] = type->members[k].Offset;
        p.nAttrib++;
    }
    return 0;
}

// Sets up one sensor in cleared records. On -1 it leaves handles already created in p, and New
// releases them through clearRecords.
int newSensor(tInfo* inf, int i, tRoadSensor& rs, tRoadSensorPriv& p)
{
    const std::string key = "Sensor.Road." + std::to_string(i);
    char mname[32];
    std::snprintf(mname, sizeof mname, "%s %d", Module, i);
    rs.PreviewDist = iGetDoubleDef(inf, (key + ".PreviewDist").c_str(), 0);
    const char* mode = iGetStringDef(inf, (key + ".PreviewMode").c_str(), "AlongRoute");
    mode = mode ? mode : "AlongRoute";
    if (std::strcmp(mode, "AlongRoute") == 0 || std::strcmp(mode, "AlongRoad") == 0) {
        rs.PreviewMode = RoadSensMode_AlongRoute;
    } else if (std::strcmp(mode, "AlongVhcl") == 0) {
        rs.PreviewMode = RoadSensMode_AlongVhcl;
    } else if (std::strcmp(mode, "OnlyRoadMarker") == 0) {
        rs.PreviewMode = RoadSensMode_OnlyRoadMarker;
    } else {
        LogErrF(EC_Init, "%s: unknown preview mode '%s'", mname, mode);
        return -1;
    }
    if (rs.PreviewMode == RoadSensMode_OnlyRoadMarker && setUpMarkers(inf, key, mname, rs, p) != 0)
        return -1;
    const int bump = iGetIntDef(inf, (key + ".ConsiderBumps").c_str(), 0) != 0 ? 1 : 0;

    if (rs.PreviewMode == RoadSensMode_AlongVhcl) {
        if (BodySensor_ReadMountNamed(inf, key.c_str(), &rs.Mount) != 0)
            return -1;
        rs.Name = rs.Mount.name;
        BodySensor_SetCalcFlags(&rs.Mount, 1);
        copy3(rs.Mount.pos, p.MountPos);
        p.rot_z = iGetDoubleDef(inf, (key + ".rot_z").c_str(), 0) * RadPerDeg;
        // The preview point is treated as the mount itself, so the body sensor's kinematics
        // deliver its global position directly. With the mount at (2, 0), PreviewDist=10 and
        // rot_z=90 degrees, the point is (2, 10). MountPos keeps the configured place for Calc to
        // start from again.
        const double pos[3] = {p.MountPos[0] + std::cos(p.rot_z) * rs.PreviewDist,
                               p.MountPos[1] + std::sin(p.rot_z) * rs.PreviewDist, p.MountPos[2]};
        copy3(pos, rs.Mount.pos);
        copy3(pos, rs.Mount.MountPos);
        p.PreviewDistApplied = rs.PreviewDist;
        if (!(p.GeoHandle = RoadNewEvalHandle(Env.Road, bump, ROAD_EO_NORMAL, mname))) {
            LogErrF(EC_Init, "%s: failed to get road geo handle", mname);
            return -1;
        }
        return 0;
    }
    // Without a route the sensor stays without handles, which is accepted: the test run starts and
    // Calc skips the evaluation.
    if (Env.Route.ObjId < 0) {
        Log("%s: evaluation of route/path disabled (works only on route)\n", mname);
        return 0;
    }
    const char* name = iGetStringDef(inf, (key + ".name").c_str(), "");
    const double zero[3] = {0, 0, 0};
    if (BodySensor_Attach(&rs.Mount, zero, zero, name ? name : "", "Vehicle_Fr1A") != 0)
        return -1;
    rs.Name = rs.Mount.name;
    if (!(p.PathHandle = RoadNewEvalHandle(Env.Road, bump, 0x23f, mname))) {
        LogErrF(EC_Init, "%s: failed to get road path handle", mname);
        return -1;
    }
    const int sel = RoadRouteSelect(p.PathHandle, Env.Route.ObjId, 1);
    if (sel < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", mname, Env.Route.ObjId);
        return -1;
    }
    // The route then has no path of its own to follow. The handle is dropped, and its null value
    // tells routeStep to work with the route alone.
    if (sel == 1) {
        Log("%s: path not specified, only route information is calculated", mname);
        RoadDeleteEvalHandle(p.PathHandle);
        p.PathHandle = nullptr;
    }
    // Without a path handle the route handle gets the mask the path handle was created with,
    // because routeStep then takes the lane layout from the route result.
    if (!(p.RouteHandle = RoadNewEvalHandle(Env.Road, bump, p.PathHandle ? 0x3f : 0x23f, mname))) {
        LogErrF(EC_Init, "%s: failed to get road route handle", mname);
        return -1;
    }
    if (RoadRouteSelect(p.RouteHandle, Env.Route.ObjId, 0) < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", mname, Env.Route.ObjId);
        return -1;
    }
    return 0;
}

void publish(int n)
{
    // Four bytes at the start, then 8 for the mode and up to 20 for the name of each sensor: one
    // sensor needs 32 bytes, two need 60.
    int size = 12 + 20 * n + (n >= 2 ? 8 * (n - 1) : 0);
    if (size > MsgMaxSize)
        LogErrF(EC_Init, "%s: Maximal MsgSize is greater than allowed (%d > %d)", Module, size, MsgMaxSize);
    std::vector<uint8_t> buf(static_cast<size_t>(size), 0);
    buf[1] = 20;
    buf[3] = static_cast<uint8_t>(n);
    size_t at = 4;
    for (int k = 0; k < n; k++, at += 8)
        buf[at] = static_cast<uint8_t>(RoadSensor[k].PreviewMode);
    for (int k = 0; k < n; k++) {
        const char* name = RoadSensor[k].Mount.name;
        const size_t len = strnlen(name, BODYSENSOR_NAME_MAX);
        if (at + len + 1 > buf.size())
            break;   /* cannot happen with names of at most 15 characters */
        std::memcpy(&buf[at], name, len);
        // The buffer was filled with zeros, so stepping one byte past the name leaves its
        // terminator in place. The message is sent with the length actually used, not with the
        // reserved size.
        at += len + 1;
    }
    Anim_PublishMsg(20, buf.data(), static_cast<int>(at));
}

void markerStep(tRoadSensor& rs, tRoadSensorPriv& p, double s)
{
    // Below 0.1 m/s the search span is empty and sSearch stays where it is, so the stretch crept
    // over is not lost. If the point moves from 50 to 50.4 at crawling speed, the next faster
    // cycle searches from 50 on.
    const double sTo = Vehicle.v >= 0.1 ? s : p.sSearch;
    tRoadMarkerInfo mi{};
    // When the span holds no marker the attributes are left alone, so they keep the values of the
    // marker passed last.
    if (RoadMarkerIterFirst(p.MarkerIter, p.sSearch, sTo, &mi) > 0) {
        if (p.MarkerKind == 0) {
            double v = -1;
            if (mi.values)
                std::memcpy(&v, mi.values, sizeof v);
            // Any negative value is reduced to -1, the same mark as for a marker without values.
            rs.RMarkerAttrib[0] = v < 0 ? -1 : v;
        } else {
            for (int j = 0; j < p.nAttrib; j++) {
                const int c = p.AttribType[j];
                // Attributes with another letter have no conversion here and stay at the preset
                // -1, but they keep their index.
                if (c != 'i' && c != 'f' && c != 'd')
                    continue;
                if (!mi.values) {
                    rs.RMarkerAttrib[j] = -1;
                    continue;
                }
                const char* at = static_cast<const char*>(mi.values) + p.AttribOff[j];
                if (c == 'i') {
                    int32_t v;
                    // The values are packed by byte offset, and memcpy reads them without needing
                    // alignment.
                    std::memcpy(&v, at, sizeof v);
                    rs.RMarkerAttrib[j] = v;
                } else if (c == 'f') {
                    float v;
                    std::memcpy(&v, at, sizeof v);
                    rs.RMarkerAttrib[j] = v;
                } else {
                    double v;
                    std::memcpy(&v, at, sizeof v);
                    rs.RMarkerAttrib[j] = v;
                }
            }
        }
    }
    p.sSearch = sTo;
}

void routeStep(tRoadSensor& rs, tRoadSensorPriv& p, double s)
{
    tRoadRouteEvalIn in{};
    in.s = s;
    tRoadRouteEvalOut route{};
    if (RoadRouteEval(p.RouteHandle, nullptr, 0, &in, &route) != 0) {
        // Blocks and lanes keep the results of the last good evaluation, so a reader has to look
        // at onRoad before using them.
        rs.onRoad = 0;
        return;
    }
    fillBlock(rs.Route, route);
    rs.Route.DevDist = Vehicle.tRoad;
    if (!p.PathHandle) {
        copyLayout(route.Lanes, rs.Lane.Layout);
        RoadSensor_FindActLane(&rs.Lane.Layout, &rs.Lane.Act, &rs.Lane.OnLeft, &rs.Lane.OnRight);
        return;
    }
    tRoadRouteEvalOut path{};
    // The route block is already fresh at this point. If the path fails, onRoad becomes 0 although
    // only the path and lane values are old.
    if (RoadRouteEval(p.PathHandle, nullptr, 0, &in, &path) != 0) {
        rs.onRoad = 0;
        return;
    }
    fillBlock(rs.Path, path);
    const double d[3] = {path.x - route.x, path.y - route.y, path.z - route.z};
    // The offset from route to path is projected on the route's lateral axis and taken off the
    // vehicle's own offset. With tRoad=-1.5 and the path 1.75 m to the right (-1.75), the
    // deviation from the path is 0.25 m.
    rs.Path.DevDist = Vehicle.tRoad - (d[0] * route.Lat[0] + d[1] * route.Lat[1] + d[2] * route.Lat[2]);
    copyLayout(path.Lanes, rs.Lane.Layout);
    RoadSensor_FindActLane(&rs.Lane.Layout, &rs.Lane.Act, &rs.Lane.OnLeft, &rs.Lane.OnRight);
}

} // namespace

int RoadSensor_Init(void)
{
    RoadSensorCount = 0;
    parking = tRoadSensor{};
    // allocArrays drops former arrays without releasing handles, so Init must not follow a New
    // unless Cleanup came between.
    if (!allocArrays(5)) {
        LogErrF(EC_Init, "%s: failed to allocate memory", Module);
        return -1;
    }
    return 0;
}

// Registers the same names either on the sensors' records or all on the one parking record. Names,
// modes and attribute counts come from the sensors' own records in both cases, so parking has to
// happen while these and RoadSensorCount are still intact.
void RoadSensor_DeclQuants(int toParking)
{
    for (int i = 0; i < RoadSensorCount; i++) {
        tRoadSensor& own = RoadSensor[i];
        tRoadSensor& q = toParking ? parking : own;
        const char* name = own.Mount.name;
        tDDictPrefix* pfx = DDictPrefixNew("Sensor.Road.%s.", name);
        DDefDouble4(pfx, "PreviewDist", "m", &q.PreviewDist, DVA_IO_Out);
        if (own.PreviewMode != RoadSensMode_OnlyRoadMarker)
            DDefStates(DDefInt(pfx, "onRoad", "", &q.onRoad, DVA_None), 2, 0);
        if (own.PreviewMode == RoadSensMode_AlongVhcl) {
            DDefVecDoubleNoDot(pfx, "t", "m", q.Pnt, DVA_None);
            DDefVecDouble4(pfx, "Z_0", "", q.Normal, DVA_None);
        } else if (own.PreviewMode == RoadSensMode_AlongRoute) {
            DDictPrefixSet(pfx, "Sensor.Road.%s.Route.", name);
            declBlock(pfx, q.Route);
            DDictPrefixSet(pfx, "Sensor.Road.%s.Path.", name);
            declBlock(pfx, q.Path);
            DDictPrefixSet(pfx, "Sensor.Road.%s.Lane.", name);
            DDefInt(pfx, "nLeft", "", &q.Lane.Layout.nLeft, DVA_None);
            DDefInt(pfx, "nRight", "", &q.Lane.Layout.nRight, DVA_None);
            DDictPrefixSet(pfx, "Sensor.Road.%s.Lane.Act.", name);
            declLane(pfx, q.Lane.Act);
            DDictPrefixSet(pfx, "Sensor.Road.%s.Lane.OnLeft.", name);
            declLane(pfx, q.Lane.OnLeft);
            DDictPrefixSet(pfx, "Sensor.Road.%s.Lane.OnRight.", name);
            declLane(pfx, q.Lane.OnRight);
        } else {
            for (int j = 0; j < roadSensor[i].nAttrib; j++) {
                char n[32];
                std::snprintf(n, sizeof n, "RMarker.Attrib.%d", j);
                DDefDouble4(pfx, n, "", &q.RMarkerAttrib[j], DVA_None);
            }
        }
        DDictPrefixDelete(pfx);
    }
}

int RoadSensor_New(tInfo* inf)
{
    // The count stays 0 until all sensors are set up, so after a failure neither Calc nor the
    // look-ups see half-filled records.
    RoadSensorCount = 0;
    const int n = iGetIntDef(inf, "Sensor.Road.N", 0);
    if (n <= 0)
        return 0;   /* a negative count means none */
    if (n > MaxSensors) {
        LogErrF(EC_Init, "%s: %d road sensors exceed the limit of %d", Module, n, MaxSensors);
        return -1;
    }
    if (n > capacity) {
        // Doubling goes on until the request fits: a capacity of 5 and 12 sensors give 10, then
        // 20. The limit on n keeps this far from an overflow.
        int cap = capacity > 0 ? capacity : 5;
        while (cap < n)
            cap *= 2;
        // Handles live in the old array, so they must be released before allocArrays frees it. The
        // quantities do not point there any more once Delete has parked them.
        clearRecords();
        if (!allocArrays(cap)) {
            LogErrF(EC_Init, "%s: failed to allocate memory", Module);
            return -1;
        }
    }
    for (int i = 0; i < n; i++)
        if (newSensor(inf, i, RoadSensor[i], roadSensor[i]) != 0) {
            clearRecords();
            return -1;
        }
    RoadSensorCount = n;
    RoadSensor_DeclQuants(0);
    publish(n);
    return 0;
}

int RoadSensor_Calc(double)
{
    if (SimCore.State != SCState_Simulate || RoadSensorCount <= 0)
        return 0;
    for (int i = 0; i < RoadSensorCount; i++) {
        tRoadSensor& rs = RoadSensor[i];
        tRoadSensorPriv& p = roadSensor[i];
        rs.onRoad = 1;
        if (rs.PreviewMode == RoadSensMode_AlongVhcl) {
            // PreviewDist may change during the run. The mount is moved only then, always from the
            // configured position, so repeated changes do not add up.
            if (std::fabs(rs.PreviewDist - p.PreviewDistApplied) > 1e-6) {
                const double pos[3] = {p.MountPos[0] + std::cos(p.rot_z) * rs.PreviewDist,
                                       p.MountPos[1] + std::sin(p.rot_z) * rs.PreviewDist, p.MountPos[2]};
                copy3(pos, rs.Mount.pos);
                copy3(pos, rs.Mount.MountPos);
                p.PreviewDistApplied = rs.PreviewDist;
            }
            BodySensor_CalcKinSim(&rs.Mount);
            tRoadGeoEvalOut geo{};
            // On a failure the last road point and normal remain, and onRoad=0 marks them as old.
            if (!p.GeoHandle || RoadGeoEval(p.GeoHandle, nullptr, rs.Mount.Pos_0, &geo) != 0) {
                rs.onRoad = 0;
                continue;
            }
            rs.Pnt[0] = geo.x;
            rs.Pnt[1] = geo.y;
            rs.Pnt[2] = geo.z;
            copy3(geo.Normal, rs.Normal);
            continue;
        }
        double s = rs.PreviewDist + Vehicle.sRoad;
        const double L = Env.Route.Length;
        // A closed route wraps, an open one holds the point at its end. With a length of 1000,
        // sRoad=990 and PreviewDist=30, s=1020 becomes 20 or 1000. A negative preview distance is
        // handled in the same way at the start.
        if (s > L)
            s = Env.Route.Closed ? s - L : L;
        if (s < 0)
            s = Env.Route.Closed ? s + L : 0;
        rs.sPreview = s;
        if (rs.PreviewMode == RoadSensMode_OnlyRoadMarker) {
            if (p.nAttrib > 0 && p.MarkerIter)
                markerStep(rs, p, s);
            continue;
        }
        if (p.RouteHandle)
            routeStep(rs, p, s);
    }
    return 0;
}

// The order matters: parking needs the names that clearRecords erases and the count that is reset
// last. A second call finds a count of 0 and cleared records, and so declares nothing.
void RoadSensor_Delete(void)
{
    RoadSensor_DeclQuants(1);
    clearRecords();
    RoadSensorCount = 0;
}

int RoadSensor_Cleanup(void)
{
    // Delete releases the handles while the arrays that hold them still exist; afterwards only
    // Init or a New that has to grow creates arrays again.
    RoadSensor_Delete();
    freeArrays();
    return 0;
}

int RoadSensor_FindByName(const char* name)
{
    if (!RoadSensor || !name)
        return -1;
    // With equal names the lowest index wins. Name is tested because a sensor set up without a
    // route may never have been given one.
    for (int i = 0; i < RoadSensorCount; i++)
        if (RoadSensor[i].Name && std::strcmp(RoadSensor[i].Name, name) == 0)
            return i;
    return -1;
}

tRoadSensor* RoadSensor_GetByIdx(int index)
{
    // Any index outside the active sensors gives a null pointer, even if the array has room there.
    // The pointer must not be kept across test runs, as New can replace the array.
    return index >= 0 && index < RoadSensorCount && RoadSensor ? &RoadSensor[index] : nullptr;
}
