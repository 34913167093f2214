/*
 * The driver's object-by-lane input ("OBLS"): one object-by-lane evaluation that tells the
 * driver library which traffic objects drive ahead of and behind the vehicle on its lane and the
 * lanes beside it. Driver_ObjByLane_New (start thread) configures it, Driver_ObjByLane_Eval is
 * the library's traffic callback (main thread), Driver_ObjByLane_Delete (end thread) ends it.
 * A set-up that fails leaves the driver without traffic: the evaluation then answers -2.
 */
#include "driver/driverInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/FileIdent.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "sensors/ObjByLane.h"
#include "traffic/RouteUtils.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kName = "Driver ObjectByLane";
constexpr int kPathElems = 10;

// State of the one evaluation, kept from set-up to Driver_ObjByLane_Delete, which releases the
// sensor, the road handle and both paths. Arrays of three run left, centre, right.
struct tOBLS {
    int32_t Active = 0;
    int32_t QuantsDeclared = 0;
    int32_t nObjMax = 0;
    int32_t nLanes[3] = {};             /* left, centre, right */
    // Quantities are declared on the addresses inside this copy, because the caller's output
    // buffer is not ours to point at.
    tDriverOBLSOut Out{};               /* published copy */
    tDriverOBLSRange Ranges[3] = {};    /* published copy */
    // Res holds raw pointers into this vector, so it must not be resized once setUp has dealt out
    // the slices.
    std::vector<tObjByLaneObj> Lists;   /* 3 groups x 3 lanes x {front, rear} x nObjMax */
    tObjByLaneOut Res{};
    tObjByLaneHandle* Sensor = nullptr;
    tRoadEvalHandle* Eval = nullptr;
    tRU_Route2DynPath* PathFwd = nullptr;
    tRU_Route2DynPath* PathBwd = nullptr;
    double RangeMin2Back[3] = {};
    // Smoothed front range of the centre group, carried from one evaluation to the next; 0 means
    // that no value has been taken yet.
    double CentreMax = 0;
    // Lower limit of the vehicle's forward speed. The default of -3 km/h gives about -0.83 m/s, so
    // slow reversing is still evaluated.
    double vMin = 0;                    /* m/s */
    // Route position of the last successful road evaluation, handed in as the starting value of
    // the next one.
    double LastS = 0;                   /* m */
};
tOBLS obls;

const char* kGroups[3] = {"L", "C", "R"};

/* A lane-type table of 9 flags; with 1 to 8 values the defaults stay. */
void laneTypes(tInfo* inf, const char* key, int32_t (&dst)[ObjByLane_nLaneTypes], const char* what)
{
    int rows = 0;
    double* t = iGetTableDef(inf, key, nullptr, 1, &rows);
    if (t == nullptr)
        return;
    if (rows >= ObjByLane_nLaneTypes) {
        for (int i = 0; i < ObjByLane_nLaneTypes; ++i)
            dst[i] = (int32_t)t[i];
    } else if (rows > 0) {
        LogWarnF(EC_Init, "%s: not enough values for lane type %s. Default values are used.", kName, what);
    }
    std::free(t);
}

// Declares the ranges and the object speeds as read-only quantities on the addresses inside obls.
// A name reads, for example, Sensor.ObjByLane.Driver.LanesL.0.ObjF.2.dSpeed for the third front
// object on the first left lane.
void declQuants()
{
    tOBLS& o = obls;
    char name[160];
    for (int g = 0; g < 3; ++g) {
        std::snprintf(name, sizeof name, "Sensor.ObjByLane.Driver.Lanes%s.RangeMin", kGroups[g]);
        DDefFlags(DDefDouble4(nullptr, name, "m", &o.Ranges[g].Min, DVA_None), DDICT_FLAG_RDONLY);
        std::snprintf(name, sizeof name, "Sensor.ObjByLane.Driver.Lanes%s.RangeMax", kGroups[g]);
        DDefFlags(DDefDouble4(nullptr, name, "m", &o.Ranges[g].Max, DVA_None), DDICT_FLAG_RDONLY);
        const int nl = g == 1 ? 1 : o.nLanes[g];
        for (int i = 0; i < nl; ++i) {
            tDriverOBLSLane& L = o.Out.Lane[g][i];
            char pfx[96];
            std::snprintf(pfx, sizeof pfx, "Sensor.ObjByLane.Driver.Lanes%s.%d.", kGroups[g], i);
            std::snprintf(name, sizeof name, "%sActive", pfx);
            DDefFlags(DDefStates(DDefInt(nullptr, name, "", &L.Active, DVA_None), 2, 0), DDICT_FLAG_RDONLY);
            for (int j = 0; j < o.nObjMax; ++j) {
                const struct {
                    const char* Side;
                    tDriverOBLSObj* Obj;
                } sides[] = {{"ObjF", &L.Front[j]}, {"ObjR", &L.Rear[j]}};
                for (const auto& sd : sides) {
                    std::snprintf(name, sizeof name, "%s%s.%d.dSpeed", pfx, sd.Side, j);
                    DDefFlags(DDefDouble4(nullptr, name, "m/s", &sd.Obj->dSpeed, DVA_None), DDICT_FLAG_RDONLY);
                    std::snprintf(name, sizeof name, "%s%s.%d.LatVelOnPath", pfx, sd.Side, j);
                    DDefFlags(DDefDouble4(nullptr, name, "m/s", &sd.Obj->LatVelOnPath, DVA_None), DDICT_FLAG_RDONLY);
                }
            }
        }
    }
    const int32_t nObj[3] = {o.nObjMax, o.nObjMax, o.nObjMax};
    // The second argument 0 declares; Driver_ObjByLane_Delete makes the same call with 1 and has
    // to pass the same lane and object counts.
    ObjByLane_DeclQuants(&o.Res, 0, "Sensor.ObjByLane.Driver.", o.nLanes, nObj);
    o.QuantsDeclared = 1;
}

// Builds the evaluation step by step and returns false at the first failure. What was created by
// then stays in obls until the next Driver_ObjByLane_Delete. The quantities come last, so a failed
// set-up has declared none.
bool setUp(tInfo* inf)
{
    tOBLS& o = obls;
    // 0 objects is allowed; the list sizes below then use 1, so each lane still gets valid
    // pointers.
    o.nObjMax = std::clamp(iGetIntDef(inf, "Driver.OBLS.nObjMax", 4), 0, (int)DriverOBLS_nObj);
    const int nLanesMax = std::min(iGetIntDef(inf, "Driver.OBLS.nLanesMax", 3), 3);
    const int updRate = iGetIntDef(inf, "Driver.OBLS.UpdRate", SimCore.CycPerSec / 2);
    const double updDist = iGetDoubleDef(inf, "Driver.OBLS.UpdDist", 0.05);
    const double widthFac = iGetDoubleDef(inf, "Driver.OBLS.LaneWidthFac", 2);
    // The wider side of the outer skin counts. With lateral coordinates of 0.9 and -1.0 m the half
    // width is 1.0 m, and the default minimum lane width becomes 2.8 m.
    const double halfWidth = std::max(std::fabs(Vehicle.OuterSkin[1]), std::fabs(Vehicle.OuterSkin[4]));
    const double minWidth = iGetDoubleDef(inf, "Driver.OBLS.MinLaneWidth", 2 * halfWidth + 0.8);
    int32_t drvOn[ObjByLane_nLaneTypes] = {1, 0, 0, 0, 0, 1, 1, 1, 1};
    int32_t drvOver[ObjByLane_nLaneTypes] = {1, 1, 1, 0, 0, 1, 1, 1, 1};
    laneTypes(inf, "Driver.OBLS.LTDrvOn", drvOn, "driving on");
    laneTypes(inf, "Driver.OBLS.LTDrvOver", drvOver, "driving over");
    // The default of 3 gives 3, 1, 3 lanes. A value of 0 or less gives 0, 0, 0, which switches off
    // the centre lane as well.
    const int side = std::max(nLanesMax, 0);
    o.nLanes[0] = o.nLanes[2] = side;
    o.nLanes[1] = nLanesMax <= 0 ? side : 1;

    /* 3: the lists, owned here, filled by the evaluation */
    o.Lists.assign(3 * 3 * 2 * (size_t)std::max(o.nObjMax, 1), tObjByLaneObj{});
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 3; ++i) {
            // Each lane takes two neighbouring slices, front then rear. With nObjMax = 4, group 1
            // and lane 2 start at (1 * 3 + 2) * 2 * 4 = 40 for the front and 44 for the rear, out
            // of 72 elements.
            tObjByLaneObj* base = o.Lists.data() + ((g * 3 + i) * 2) * (size_t)std::max(o.nObjMax, 1);
            o.Res.Lane[g][i].ObjF = base;
            o.Res.Lane[g][i].ObjR = base + std::max(o.nObjMax, 1);
        }

    /* 4 */
    int32_t err = 0;
    const int32_t nObj[3] = {o.nObjMax, o.nObjMax, o.nObjMax};
    o.Sensor = ObjByLane_HandleNew(&err);
    /* a rejected setter has freed the handle */
    if (o.Sensor == nullptr)
        return false;
    // The chain stops at the first rejected setter, so no later one is called with the freed
    // handle. Clearing the pointer keeps Driver_ObjByLane_Delete from releasing it again.
    if (ObjByLane_HandleSetLanes(o.Sensor, o.nLanes) != 0 || ObjByLane_SetnObjMax(o.Sensor, nObj) != 0
        || ObjByLane_SetUpdRate(o.Sensor, updRate) != 0 || ObjByLane_SetUpdDist(o.Sensor, updDist) != 0
        || ObjByLane_SetMinLaneWidth(o.Sensor, minWidth) != 0 || ObjByLane_SetLaneWidthFac(o.Sensor, widthFac) != 0
        || ObjByLane_SetLaneTypes(o.Sensor, drvOn, drvOver) != 0) {
        o.Sensor = nullptr;
        return false;
    }

    /* 5 */
    const double rear = -std::fabs(Vehicle.OuterSkin[0]) - (Vehicle_nTrailer > 0 ? Vehicle.TrailerLen : 0);
    // The side lanes are searched back at least to the vehicle's rear, trailer included, so that
    // objects alongside are found. A skin value of 4.5 m and a trailer of 8 m give -12.5 m. The
    // centre lane needs no such extension.
    o.RangeMin2Back[0] = o.RangeMin2Back[2] = rear;
    o.RangeMin2Back[1] = 0;
    int rows = 0;
    double* t = iGetTableDef(inf, "Driver.OBLS.RangeMin2Back", nullptr, 1, &rows);
    if (t != nullptr && rows >= 3)
        std::copy(t, t + 3, o.RangeMin2Back);
    else if (t != nullptr && rows > 0)
        LogWarnF(EC_Init, "%s: not enough values for minimum range per lane. Default values are used.", kName);
    std::free(t);

    /* 6 */
    o.vMin = iGetDoubleDef(inf, "Driver.OBLS.vMin", -3) / 3.6;
    o.PathFwd = RouteUtils_DynPathNew(Env.Route.ObjId, kPathElems);
    o.PathBwd = RouteUtils_DynPathNew(Env.Route.ObjId, kPathElems);
    if (o.PathFwd == nullptr || o.PathBwd == nullptr || Env.Road == nullptr)
        return false;
    o.Eval = RoadNewEvalHandle(Env.Road, 0, ROAD_EO_LONG, kName);   /* the direction check needs the route's axis */
    if (o.Eval == nullptr || RoadRouteSelect(o.Eval, Env.Route.ObjId, 1) < 0)
        return false;

    /* 7 */
    if (SimParam_IsAddQuant("Driver-OBLS"))
        declQuants();
    return true;
}

// Speeds are the object's global velocity projected onto the path's long and lateral directions.
// With v_0 = (10, 0, 0), Long = (0.8, 0.6, 0) and a vehicle speed of 20 m/s, dSpeed is 8 - 20 =
// -12, so negative means slower than the vehicle. An object not found in the traffic keeps the
// evaluation's VelLong and gets no lateral speed.
void convertObj(const tObjByLaneObj& s, tDriverOBLSObj& d)
{
    d.ObjId = s.ObjID;
    d.Kind = s.Oncoming;
    d.dsNear = s.sMin;
    d.dsFar = s.sMax;
    d.tNear = s.tMin;
    d.tFar = s.tMax;
    double vLong = s.VelLong, vLat = 0;
    if (const tTrafficObj* t = Traffic_GetByObjId(s.ObjID)) {
        vLong = t->v_0[0] * s.Long[0] + t->v_0[1] * s.Long[1] + t->v_0[2] * s.Long[2];
        vLat = t->v_0[0] * s.Lat[0] + t->v_0[1] * s.Lat[1] + t->v_0[2] * s.Lat[2];
    }
    d.dSpeed = vLong - Vehicle.v;
    d.LatVelOnPath = vLat;
}

/* An object's far distance covers at least its length when its shorter side exceeds the
 * distance between its near and far point. */
void fixFar(tObjByLaneObj& s)
{
    const tTrafficObj* t = Traffic_GetByObjId(s.ObjID);
    // A car 4.5 m long and 1.8 m wide seen from 30 to 31 m gets the far distance 34.5 m; seen from
    // 30 to 32 m it stays unchanged, because 2 exceeds 1.8.
    if (t != nullptr && std::min(t->Length, t->Width) > std::fabs(s.sMax - s.sMin))
        s.sMax = s.sMin + t->Length;
}

} // namespace

// Deleting first means that a repeated call starts from cleared state. Active falls back to 0 on
// failure whether or not the warning is logged.
void Driver_ObjByLane_New(tInfo* testRun)
{
    Driver_ObjByLane_Delete();
    obls.Active = 1;
    if (!setUp(testRun)) {
        if (SimCore.State != SCState_Init)
            LogWarnF(EC_Init, "%s: considering traffic not possible", kName);
        obls.Active = 0;
    }
}

// Returns 0 with a filled result, -2 when inactive, -3 when the vehicle reverses too fast or faces
// against the route, and -1 when a road, path or lane evaluation fails. The output is cleared
// first, so a failure leaves it empty. The ranges in the request are changed in place.
int Driver_ObjByLane_Eval(void* request, void* out)
{
    tOBLS& o = obls;
    auto* req = static_cast<tDriverOBLSRequest*>(request);
    auto* res = static_cast<tDriverOBLSOut*>(out);
    *res = tDriverOBLSOut{};
    if (!o.Active)
        return -2;
    if (o.vMin > Vehicle.PoI_v_1[0])
        return -3;

    /* 2 */
    tRoadRouteEvalIn in{};
    in.s = o.LastS;
    in.x = Vehicle.PoI[0];
    in.y = Vehicle.PoI[1];
    in.z = Vehicle.PoI[2];
    tRoadRouteEvalExtOut ro{};
    if (RoadRouteEvalExt(o.Eval, "Driver ObjectByLane: ", 2, &in, &ro) != 0)
        return -1;
    // Stored before the direction check, so the next search starts here even when this call ends
    // with -3.
    o.LastS = ro.s;
    const double* ex = Vehicle.Fr1.Tr2Fr0;   /* its first column: the vehicle's x axis */
    // The scalar product of route direction and vehicle x axis is negative once they differ by
    // more than 90 degrees.
    if (ro.Long[0] * ex[0] + ro.Long[1] * ex[3] + ro.Long[2] * ex[6] < 0)
        return -3;

    /* 3 */
    tDriverOBLSRange* R = req->Range;
    double ahead = 20;
    for (int g = 0; g < 3; ++g)
        ahead = std::max(ahead, R[g].Max);
    tRU_DynPathWindow wf{};
    if (RouteUtils_DynPathUpdate(o.PathFwd, Vehicle.v, ahead, ro.s, &wf) < 0)
        return -1;
    // Ranges are cut to the length the path really covers: with 80 m covered, 150 becomes 80 and
    // 15 stays. At 20 m or less covered they are left alone.
    if (wf.Covered > 20)
        for (int g = 0; g < 3; ++g)
            if (R[g].Max > 20)
                R[g].Max = std::min(R[g].Max, wf.Covered);
    // Below 20 m the stored value simply follows the request. From there on it moves by a tenth of
    // the difference, so 100 with a new range of 200 gives 110, which damps jumps of the centre
    // range.
    if (o.CentreMax < 20) {
        o.CentreMax = R[1].Max;
    } else {
        o.CentreMax += 0.1 * (R[1].Max - o.CentreMax);
        R[1].Max = o.CentreMax;
    }

    /* 4 */
    double behind = -20;
    for (int g = 0; g < 3; ++g)
        behind = std::min(behind, R[g].Min);
    tRU_DynPathWindow wb{};
    // The path wants a positive length while the ranges behind are negative, hence the change of
    // sign here and at the cut: -100 with 60 m covered becomes -60.
    if (RouteUtils_DynPathUpdateBack(o.PathBwd, Vehicle.v, std::fabs(behind), ro.s, &wb) < 0)
        return -1;
    if (wb.Covered > 20)
        for (int g = 0; g < 3; ++g)
            if (R[g].Min < -20)
                R[g].Min = std::max(R[g].Min, -wb.Covered);

    /* 5 */
    const double localS = RouteUtils_DynPathGetLocalS(o.PathFwd);
    if (localS < 0)
        return -1;
    std::array<int32_t, ObjByLane_nPathIds> fwd, bwd;
    // Slots without a path element hold -1, and the copies below are limited to the array size.
    fwd.fill(-1);
    bwd.fill(-1);
    std::copy(wf.Ids, wf.Ids + std::clamp((int)wf.n, 0, (int)ObjByLane_nPathIds), fwd.begin());
    std::copy(wb.Ids, wb.Ids + std::clamp((int)wb.n, 0, (int)ObjByLane_nPathIds), bwd.begin());
    double rear[3], front[3];
    for (int g = 0; g < 3; ++g) {
        // The longer reach backwards wins: a request of -2 with a minimum of -4.5 gives -4.5. This
        // goes to the sensor only and leaves the request as it is.
        rear[g] = std::min(R[g].Min, o.RangeMin2Back[g]);
        front[g] = R[g].Max;
    }
    // The long position is the one local to the forward path, not the route's s; the lateral
    // offset comes from the route evaluation.
    const double poi[2] = {localS, ro.t};
    ObjByLane_SetPOI(o.Sensor, poi);
    ObjByLane_SetPathFwd(o.Sensor, fwd.data());
    ObjByLane_SetPathBwd(o.Sensor, bwd.data());
    ObjByLane_SetRanges(o.Sensor, rear, front);
    ObjByLane_SetLaneMask(o.Sensor, req->LaneOn);

    /* 6 */
    const int rc = ObjByLane_Eval(o.Sensor, &o.Res);
    if (rc != 0 && rc != -11)   /* -11: the point lies on no lane, nothing to report */
        return -1;
    res->Status = o.Res.LaneDiff;
    res->Values[0] = o.Res.tPOI;
    res->Values[1] = o.Res.tPath;
    // Bounds the counts by both the slices in Lists and the driver's output arrays.
    const int cap = std::min(o.nObjMax, (int)DriverOBLS_nObj);
    for (int g = 0; g < 3; ++g) {
        res->nLanes[g] = std::clamp(o.Res.nLanes[g], 0, 3);
        for (int i = 0; i < res->nLanes[g]; ++i) {
            tObjByLaneOutLane& s = o.Res.Lane[g][i];
            tDriverOBLSLane& d = res->Lane[g][i];
            d.Active = 1;
            d.LaneId = s.ObjID;
            d.tLane = s.tPathOff;
            d.Type = s.Type;
            d.Width = s.Width;
            // Positive offsets lie to the left: a lane at 3.5 m with a width of 3 m reaches from 2
            // m on the right to 5 m on the left.
            d.tLeft = s.tPathOff + 0.5 * s.Width;
            d.tRight = s.tPathOff - 0.5 * s.Width;
            s.nObjF = std::clamp(s.nObjF, 0, cap);
            s.nObjR = std::clamp(s.nObjR, 0, cap);
            d.nFront = s.nObjF;
            d.nRear = s.nObjR;
            for (int j = 0; j < s.nObjF; ++j) {
                // The correction works on the evaluation's own list and has to precede the
                // conversion, which copies sMax.
                fixFar(s.ObjF[j]);
                convertObj(s.ObjF[j], d.Front[j]);
            }
            for (int j = 0; j < s.nObjR; ++j) {
                fixFar(s.ObjR[j]);
                convertObj(s.ObjR[j], d.Rear[j]);
            }
        }
    }

    /* 7 */
    if (o.QuantsDeclared) {
        // The published ranges are the request's after cutting and smoothing, without the minimum
        // reach backwards.
        o.Out = *res;
        std::copy(R, R + 3, o.Ranges);
    }
    return 0;
}

void Driver_ObjByLane_Delete(void)
{
    tOBLS& o = obls;
    ObjByLane_HandleDelete(o.Sensor);
    RoadDeleteEvalHandle(o.Eval);
    RouteUtils_DynPathDelete(o.PathFwd);
    RouteUtils_DynPathDelete(o.PathBwd);
    if (o.Active && o.QuantsDeclared)
    {
        const int32_t nObj[3] = {o.nObjMax, o.nObjMax, o.nObjMax};
        // Has to run before the reset below, which clears the counts and the result it refers to.
        ObjByLane_DeclQuants(&o.Res, 1, "Sensor.ObjByLane.Driver.", o.nLanes, nObj);
    }
    // The fresh state frees the lists and clears all handles, so a second call does not release
    // anything twice.
    o = tOBLS{};
}

int Driver_ObjByLane_IsActive(void)
{
    return obls.Active;
}

// The limit after clamping. A failed set-up clears only Active, so this can be non-zero while no
// evaluation is available.
int Driver_ObjByLane_nObjMax(void)
{
    return obls.nObjMax;
}

// Copies left, centre and right in that order; the caller provides room for three values.
void Driver_ObjByLane_nLanes(int32_t out[3])
{
    std::copy(obls.nLanes, obls.nLanes + 3, out);
}
