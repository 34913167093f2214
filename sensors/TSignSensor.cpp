/*
 * Traffic-sign sensors. Lifecycle: Init (room for 5, scratch records) -> New (road's sign count,
 * sensors with views and sign selections, quantities, viewer message) -> Calc per cycle ->
 * Delete at the test-run end -> Cleanup at program end. Between test runs the quantities point
 * at the scratch records.
 *
 * One update: the road's selection returns the signs within a four-point polygon around the
 * view (nearest 40 first); each is checked against range, the sensor plane, its facing and the
 * view, and the accepted ones are written nearest first. Nothing in Calc allocates.
 */
#include "sensors/TSignSensor.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "numerics/Vec3.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "sensors/Anim.h"
#include "sensors/sensorAnimMsg.h"
#include "sensors/sensorTable.h"
#include "sensors/tsignSensorInt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Holds the traffic-sign sensors in two parallel tables, public results and private settings, that
// share one index and are reused from one test run to the next. A start reads each sensor from the
// configuration, works out its search polygon and sign filter and then declares its quantities.
// Each cycle, cycle counters decide which sensors are due, and an update turns the road's hits
// into a sorted list and, with a type selection, into lists per type. The quantities point
// straight into the tables, so they must be redirected to the scratch records before an entry is
// zeroed or freed.
tTSignSensor* TSignSensor = nullptr;
int           TSignSensorCount = 0;

namespace {

constexpr const char* Module = "TSignSensor";
constexpr double RadPerDeg = 0.017453292;
constexpr int MsgMaxSize = 16384;
constexpr int MaxSensors = 4096;

tTSignSensorPriv* priv = nullptr;
int capacity = 0;
/* Entries [0, dirty) may hold other than zeros: those a start has read into since they were
 * last zeroed; the others are left untouched at the end. */
int dirty = 0;
// The road's sign count, capped at the detection slots of a sensor. It sets how many slots are
// declared as quantities, and with 0 an update only writes the time stamp.
int nRoadSigns = 0;
tTSignSensor scratchPub{};
tTSignSensorPriv scratchPriv{};
tRoadTrfSignResult hits{};     /* the selection's answer, reused by every update */


using vec3::dot;
using vec3::mulMV;
using vec3::mulMtV;
using vec3::mulMM;

void emptyDetection(tTSignDetection& d)
{
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    // Zeroing alone would leave id 0, so the ids are set to -1 to mark the slot as empty.
    d.ObjId = -1;
    d.Main.TypeId = d.Suppl0.TypeId = d.Suppl1.TypeId = -1;
}

void clearResults(tTSignSensor& ts, tTSignSensorPriv& p)
{
    ts.nSign = 0;
    for (auto& d : ts.Sign)
        emptyDetection(d);
    // The lists per type are filled only in selection mode 1, so in mode 0 there is nothing in
    // them to reset.
    if (p.SelMode == 1)
        for (auto& t : p.SelType) {
            t.nSign = 0;
            for (auto& d : t.Sign)
                emptyDetection(d);
        }
}

void copyText(char* dst, size_t n, const char* src)
{
    // Cuts text that is too long, always terminates it and turns a null source into an empty
    // string.
    std::snprintf(dst, n, "%s", src ? src : "");
}

void releaseAll(void)
{
    // Comes first because it needs the names, the selections and the sensor count, all of which
    // are wiped below.
    TSignSensor_DeclQuants(1);
    // Runs to dirty and not to the sensor count: after a failed start, the entry that failed lies
    // beyond the count but may already own a view or a sign list.
    for (int i = 0; i < dirty; i++) {
        SensorView_Free(&priv[i].View);
        RoadTrfSignListDelete(priv[i].SignList);
        std::memset(static_cast<void*>(&TSignSensor[i]), 0, sizeof TSignSensor[i]);
        // readSensor never resets nSelType, NoSigns or OffsetCount and relies on finding zeros, so
        // this zeroing is what lets an entry be used again in the next run.
        std::memset(static_cast<void*>(&priv[i]), 0, sizeof priv[i]);
    }
    dirty = 0;
    TSignSensorCount = 0;
}

void declSlot(tDDictPrefix* pfx, tTSignDetection& d)
{
    DDefInt(pfx, "ObjId", "", &d.ObjId, DVA_None);
    DDefFloat(pfx, "Main.val0", "", &d.Main.val0, DVA_None);
    DDefFloat(pfx, "Main.val1", "", &d.Main.val1, DVA_None);
    // The scalar declared as ds is the distance; the vector call with the same name declares the
    // components.
    DDefDouble4(pfx, "ds", "m", &d.dist, DVA_None);
    DDefVecDouble4(pfx, "ds", "m", d.ds, DVA_None);
}

/* One sensor; 0 or -1 (logged). */
int readSensor(tInfo* inf, int i, tTSignSensor& ts, tTSignSensorPriv& p)
{
    // On failure, whatever was already made stays in the entry, and TSignSensor_New has it freed
    // through releaseAll.
    char prefix[40], mname[40];
    std::snprintf(prefix, sizeof prefix, "Sensor.TSign.%d", i);
    std::snprintf(mname, sizeof mname, "%s %d", Module, i);
    const std::string k(prefix);
    auto key = [&](const char* s) { return k + s; };

    if (BodySensor_ReadMountNamed(inf, prefix, &ts.mount) != 0)
        return -1;
    BodySensor_SetCalcFlags(&ts.mount, 1);
    if (!ts.mount.Frame || (ts.mount.Frame->Id != 0 && ts.mount.Frame->Id != 1)) {
        LogErrF(EC_Init, "%s: supports actually only the vehicle frames Fr1A and Fr1B", mname);
        return -1;
    }
    ts.range = iGetDouble(inf, key(".range").c_str());
    // Written as a negated comparison so that a NaN is rejected too; the aperture test below does
    // the same.
    if (!(ts.range > 0)) {
        LogErrF(EC_Init, "%s: sensor range must have a positive non-zero value", mname);
        return -1;
    }
    // Squared once here, because updates compare it with the squared distance that the road
    // delivers.
    p.Range2 = ts.range * ts.range;
    struct { const char* key; double* out; const char* name; } aps[] = {
        {".alpha", &ts.alpha, "horizontal"}, {".theta", &ts.theta, "vertical"}};
    for (auto& a : aps) {
        const double deg = iGetDouble(inf, key(a.key).c_str());
        if (deg > 90) {
            LogWarnF(EC_Init, "%s: max. %s aperture is %ddeg. Value is limited to %ddeg", mname, a.name, 90, 90);
            *a.out = 0.78539814;
        } else if (!(deg > 0)) {
            LogErrF(EC_Init, "%s: %s aperture must have a positive non-zero value", mname, a.name);
            return -1;
        } else {
            *a.out = deg * 0.008726646;
        }
    }
    const double th2 = ts.theta == 0.78539814 ? 0.6168502383154596 : ts.theta * ts.theta;
    // Combining both half angles gives one wider than either, so the flat polygon also covers the
    // corners of the view. Both are limited to 45 degrees, which keeps phi near 1.11 at most and
    // its tangent finite.
    const double phi = std::sqrt(ts.alpha * ts.alpha + th2);
    const double R = ts.range + 2, wy = R * std::tan(phi) + 2;
    // In sensor axes, with 2 m to spare on each side. For 100 m range and apertures of 60 and 30
    // degrees, phi is 0.585 and the polygon runs from (-2, +-2) to (102, +-69.6).
    const double area[4][2] = {{-2, -2}, {-2, 2}, {R, wy}, {R, -wy}};
    std::memcpy(p.Area, area, sizeof p.Area);

    double rot[3] = {0, 0, 0};
    int rows = 0;
    if (iGetTableBuf(inf, key(".rot").c_str(), rot, 3, 1, &rows) != 0)
        return -1;
    for (int q = 0; q < 3; q++)
        ts.rot[q] = rot[q] * RadPerDeg;
    int nHor = 1, nVer = 1;
    SensorView_Setup(&p.View, ts.alpha, iGetDoubleDef(inf, key(".alpha_sgm").c_str(), 90) * RadPerDeg, ts.theta,
                     ts.rot, &nHor, &nVer, 0, mname);
    if (p.View.nCells <= 0)
        return -1;

    /* the reader hands out a new array of the lines */
    const std::unique_ptr<const char*, void (*)(void*)> selOwn(iGetTextOpt(inf, key(".SignSelection").c_str()), std::free);
    const char** sel = selOwn.get();
    if (!sel || !sel[0]) {
        // Such a sensor has no sign list, so TSignSensor_Calc has to test this flag before it
        // calls update.
        p.NoSigns = 1;
    } else if (std::strcmp(sel[0], "All") == 0) {
        // "All" counts only as the first line; further down it is looked up like any type name.
        p.SelMode = 0;
        if (!(p.SignList = RoadTrfSignListNew(Env.Road, -1, 0, nullptr))) {
            LogErrF(EC_Init, "%s: failed to create road traffic sign handle", mname);
            return -1;
        }
    } else {
        p.SelMode = 1;
        for (int l = 0; sel[l]; l++) {
            const char* line = sel[l];
            if (!line[0] || line[0] == '#')
                continue;
            const int id = RoadGetTrfSignTypeId(Env.Road, line);
            // Names the road does not know and types already chosen are passed over without a
            // message. Duplicates are found by type id, so two names with the same id take one
            // place.
            bool taken = id < 0;
            for (int t = 0; t < p.nSelType && !taken; t++)
                taken = p.SelType[t].TypeId == id;
            if (!taken) {
                tTSignSelType& st = p.SelType[p.nSelType++];
                copyText(st.TypeName, sizeof st.TypeName, line);
                st.TypeId = id;
            }
            // Ending the loop as soon as the list is full is what keeps nSelType within the array.
            // The warning appears if any line follows, even an empty one or a comment.
            if (sel[l + 1] && p.nSelType == TSIGN_MAX_SELTYPES) {
                LogWarnF(EC_Init, "%s: maximum number for sign selection=%d exceeded", mname, TSIGN_MAX_SELTYPES);
                break;
            }
        }
        if (p.nSelType == 0) {
            p.NoSigns = 1;
        } else {
            // The road gets the ids in a temporary array, in the order of SelType.
            int ids[TSIGN_MAX_SELTYPES];
            for (int t = 0; t < p.nSelType; t++)
                ids[t] = p.SelType[t].TypeId;
            if (!(p.SignList = RoadTrfSignListNew(Env.Road, -1, p.nSelType, ids))) {
                LogErrF(EC_Init, "%s: failed to create road traffic sign handle", mname);
                return -1;
            }
        }
    }

    const int C = std::max(SimCore.CycPerSec, 1);
    const double rate = iGetDoubleDef(inf, key(".UpdRate").c_str(), 30);
    // Clamped before the cast, since converting a double outside the int range is undefined; a
    // value that is not finite becomes 1.
    int Rr = std::isfinite(rate) ? static_cast<int>(std::clamp(rate, -1.0, 1e9)) : 1;
    Rr = std::clamp(Rr, 1, C);
    // The division drops the remainder: 1000 cycles per second at a rate of 30 give an update
    // every 33 cycles, slightly more often than the rate reported in UpdRate.
    p.nCycles = C / Rr;
    ts.UpdRate = Rr;
    // One short of the period, so the first cycle after the offset updates at once and does not
    // wait a full period.
    p.CycleCount = p.nCycles - 1;
    p.nCycleOffset = iGetIntDef(inf, key(".nCycleOffset").c_str(), 0);
    p.ExtMotion = iGetIntDef(inf, key(".ExtMotion").c_str(), 0) != 0;
    p.PosInFrB = iGetIntDef(inf, key(".PosInFrB").c_str(), 0);
    if (p.PosInFrB) {
        double ref[3] = {0, 0, 0}, sys[3] = {0, 0, 0};
        iGetTableBufOpt(inf, key(".RefPoint").c_str(), ref, 3, 1, &rows);
        iGetTableBufOpt(inf, "RefPointInputSystem", sys, 3, 1, &rows);
        // The sensor's place relative to the reference point, which update adds to each sign
        // offset. With the mount at 2.0, a reference at 0.5 and a system origin at 0, it is 1.5.
        for (int q = 0; q < 3; q++)
            p.PosRef[q] = ts.mount.pos[q] - (ref[q] - sys[q]);
    }
    clearResults(ts, p);
    return 0;
}

void publishAnim(void)
{
    SensorAnim_PublishCones(28, Module, MsgMaxSize, TSignSensor, TSignSensorCount, [](int i) { return priv[i].ExtMotion; });
}

void fillPlate(tTSignPlate& pl, const char* type, const char* text, int32_t typeNo, float w, float h, bool present)
{
    copyText(pl.TypeName, sizeof pl.TypeName, type);
    copyText(pl.Text, sizeof pl.Text, text);
    // A missing plate is marked by type id -1, whatever number the road delivered.
    pl.TypeId = present ? typeNo : -1;
    pl.val0 = w;
    pl.val1 = h;
}

void update(tTSignSensor& ts, tTSignSensorPriv& p)
{
    // Stamped even if the road has no signs; the results then stay empty as readSensor left them.
    ts.TimeStamp = SimCore.Time;
    if (nRoadSigns == 0)
        return;
    clearResults(ts, p);
    if (ts.mount.Frame)
        BodySensor_CalcKinSim(&ts.mount);
    tSensorView& view = p.View;
    SensorView_SetPose(&view, ts.mount.Frame, ts.mount.Pos_0, p.ExtMotion, ts.rx_ext, ts.ry_ext, ts.rz_ext, ts.tx_ext,
                       ts.ty_ext, ts.tz_ext);
    std::memcpy(ts.pos, view.pos, sizeof ts.pos);
    std::memcpy(ts.rotG, view.rot, sizeof ts.rotG);
    SensorView_UpdateGlobal(&view);
    const double* G = ts.rotG;

    // The ground projections of the sensor's x and y axes, taken from the columns of the rotation.
    // They are scaled to length 1 so that a tilted sensor keeps its full reach: at 60 degrees
    // pitch the x part is only 0.5 long and would halve the polygon. A vertical axis leaves zeros
    // and is not divided.
    double ex[2] = {G[0], G[3]}, ey[2] = {G[1], G[4]};
    const double lx = std::hypot(ex[0], ex[1]), ly = std::hypot(ey[0], ey[1]);
    if (lx > 0)
        ex[0] /= lx, ex[1] /= lx;
    if (ly > 0)
        ey[0] /= ly, ey[1] /= ly;
    tRoadSensArea area{};
    area.nPoints = 4;
    for (int c = 0; c < 4; c++) {
        area.Points[c][0] = ts.pos[0] + p.Area[c][0] * ex[0] + p.Area[c][1] * ey[0];
        area.Points[c][1] = ts.pos[1] + p.Area[c][0] * ex[1] + p.Area[c][1] * ey[1];
    }
    area.nMax = TSIGN_MAX_DETECT;
    std::memcpy(area.SensPos, ts.pos, sizeof area.SensPos);
    // The cap protects the two arrays below; a negative answer simply gives an empty loop.
    const int n = std::min(RoadTrfSignListInArea(p.SignList, &area, &hits), static_cast<int>(TSIGN_MAX_DETECT));

    int order[TSIGN_MAX_DETECT];
    uint8_t faces[TSIGN_MAX_DETECT];
    int k = 0;
    const double fwd[3] = {G[0], G[3], G[6]};
    for (int e = 0; e < n; e++) {
        const tRoadTrfSignInfo& s = hits.Info[e];
        // Drops signs beyond the range, and those behind the sensor or less than 1 mm in front of
        // its plane.
        if (s.SensDist2 > p.Range2 || dot(fwd, s.SensDiff) < 0.001)
            continue;
        // Negative if the sign looks towards the sensor: for a sign 30 m ahead that faces straight
        // back, it is -30. A sign with Flag 0 must face the sensor to count, while one with Flag
        // set is accepted from both sides and only records which one is seen.
        const double dn = dot(s.SensDiff, s.FaceDir);
        uint8_t facing;
        if (!s.Flag) {
            if (dn > -0.001)
                continue;
            facing = 1;
        } else {
            facing = dn <= 0 ? 1 : 0;
        }
        // With radius 0 this tests the sign's position alone and not its size.
        if (SensorView_SphereOutside(&view, s.SensDiff, 0) != 0)
            continue;
        order[k] = e;
        faces[k++] = facing;
    }
    for (int a = 0; a < k; a++)   /* swaps only on a strictly greater distance: ties keep the road's order */
        for (int b = 0; b + 1 < k - a; b++)
            if (hits.Info[order[b]].SensDist2 > hits.Info[order[b + 1]].SensDist2) {
                // Both arrays move together, since faces[b] belongs to the hit named in order[b].
                std::swap(order[b], order[b + 1]);
                std::swap(faces[b], faces[b + 1]);
            }
    const double* F = view.frameRot;
    for (int j = 0; j < k; j++) {
        const tRoadTrfSignInfo& s = hits.Info[order[j]];
        tTSignDetection& d = ts.Sign[j];
        d.FacesSensor = faces[j];
        d.ObjId = s.ObjId;
        std::memcpy(d.Pos, s.Pos, sizeof d.Pos);
        std::memcpy(d.Dir, s.FaceDir, sizeof d.Dir);
        d.Height = s.Height;
        d.Value = s.Attr;
        fillPlate(d.Main, s.Type, s.Value, s.TypeNo, s.Width, s.Height2, true);
        d.Main.TwoSided = static_cast<uint8_t>(s.Flag != 0);
        fillPlate(d.Suppl0, s.Suppl[0].Type, s.Suppl[0].Value, s.Suppl[0].TypeNo, s.Suppl[0].Width,
                  s.Suppl[0].Height, s.Suppl[0].Type[0] != 0);
        fillPlate(d.Suppl1, s.Suppl[1].Type, s.Suppl[1].Value, s.Suppl[1].TypeNo, s.Suppl[1].Width,
                  s.Suppl[1].Height, s.Suppl[1].Type[0] != 0);
        d.dist = std::sqrt(s.SensDist2);
        // Either way the global offset is turned into local axes by the transposed rotation. With
        // PosInFrB, ds uses the view's frame axes and is shifted to the reference point, while
        // dist remains the distance from the sensor itself.
        if (p.PosInFrB) {
            mulMtV(F, s.SensDiff, d.ds);
            for (int q = 0; q < 3; q++)
                d.ds[q] += p.PosRef[q];
        } else {
            mulMtV(G, s.SensDiff, d.ds);
        }
        // Has to follow the filling of d, because the whole record is copied. Signs arrive nearest
        // first, so each type's list is sorted as well, and a full list loses the farthest ones.
        if (p.SelMode == 1)
            for (int t = 0; t < p.nSelType; t++) {
                tTSignSelType& st = p.SelType[t];
                if (st.TypeId == d.Main.TypeId && st.nSign < TSIGN_MAX_PER_TYPE)
                    st.Sign[st.nSign++] = d;
            }
    }
    ts.nSign = k;
}

} // namespace

int TSignSensor_Init(void)
{
    // Both pointers are null before the first call, where free does nothing; a later call replaces
    // the old tables.
    std::free(TSignSensor);
    std::free(priv);
    capacity = 5;
    TSignSensor = static_cast<tTSignSensor*>(std::calloc(capacity, sizeof(tTSignSensor)));
    priv = static_cast<tTSignSensorPriv*>(std::calloc(capacity, sizeof(tTSignSensorPriv)));
    TSignSensorCount = 0;
    dirty = 0;
    std::memset(static_cast<void*>(&scratchPub), 0, sizeof scratchPub);
    std::memset(static_cast<void*>(&scratchPriv), 0, sizeof scratchPriv);
    if (!TSignSensor || !priv) {
        std::free(TSignSensor);
        std::free(priv);
        TSignSensor = nullptr;
        priv = nullptr;
        // Has to match the null tables, so that a later start sees there is no room and asks for
        // new ones.
        capacity = 0;
        LogErrF(EC_Init, "%s: failed to allocate memory", Module);
        return -1;
    }
    return 0;
}

void TSignSensor_DeclQuants(int scratch)
{
    for (int i = 0; i < TSignSensorCount; i++) {
        tTSignSensor& real = TSignSensor[i];
        tTSignSensorPriv& rp = priv[i];
        // Only the target of the pointers changes. Names, selection mode and counts always come
        // from the real entry, so a scratch call covers the same quantities as the real one. All
        // sensors share the one scratch pair.
        tTSignSensor& q = scratch ? scratchPub : real;
        tTSignSensorPriv& qp = scratch ? scratchPriv : rp;
        const char* name = real.mount.name;
        tDDictPrefix* pfx = DDictPrefixNew("Sensor.TSign.%s.", name);
        if (rp.ExtMotion) {
            DDefDouble4(pfx, "tx_ext", "m", &q.tx_ext, DVA_IO_Out);
            DDefDouble4(pfx, "ty_ext", "m", &q.ty_ext, DVA_IO_Out);
            DDefDouble4(pfx, "tz_ext", "m", &q.tz_ext, DVA_IO_Out);
            DDefDouble4(pfx, "rx_ext", "rad", &q.rx_ext, DVA_IO_Out);
            DDefDouble4(pfx, "ry_ext", "rad", &q.ry_ext, DVA_IO_Out);
            DDefDouble4(pfx, "rz_ext", "rad", &q.rz_ext, DVA_IO_Out);
        }
        DDefDouble4(pfx, "TimeStamp", "s", &q.TimeStamp, DVA_None);
        DDefInt(pfx, "nSign", "", &q.nSign, DVA_None);
        if (rp.SelMode == 0) {
            // The count is capped at the detection slots, so j stays inside Sign.
            for (int j = 0; j < nRoadSigns; j++) {
                DDictPrefixSet(pfx, "Sensor.TSign.%s.%d.", name, j);
                declSlot(pfx, q.Sign[j]);
            }
        } else {
            for (int t = 0; t < rp.nSelType; t++) {
                const char* tn = rp.SelType[t].TypeName;
                DDictPrefixSet(pfx, "Sensor.TSign.%s.%s.", name, tn);
                DDefInt(pfx, "nSign", "", &qp.SelType[t].nSign, DVA_None);
                for (int s = 0; s < TSIGN_MAX_PER_TYPE; s++) {
                    DDictPrefixSet(pfx, "Sensor.TSign.%s.%s.%d.", name, tn, s);
                    declSlot(pfx, qp.SelType[t].Sign[s]);
                }
            }
        }
        DDictPrefixDelete(pfx);
    }
}

int TSignSensor_New(tInfo* inf)
{
    const int N = inf ? iGetIntDef(inf, "Sensor.TSign.N", 0) : 0;
    // Having no sensors configured is not an error: the start succeeds and leaves the tables as
    // they are.
    if (N <= 0)
        return 0;
    if (N > MaxSensors) {
        LogErrF(EC_Init, "%s: %d traffic-sign sensors exceed the limit of %d", Module, N, MaxSensors);
        return -1;
    }
    if (N > capacity) {
        const int rc = SensorTable_Grow(TSignSensor, priv, capacity, N, Module);
        dirty = 0;
        if (rc != 0)
            return -1;
    }
    tRoadTrfSignInfo* all = nullptr;
    const int nAll = RoadGetTrfSignList(Env.Road, -1, &all);
    // Only the number of signs is needed, so the list is freed at once, before the error test, and
    // neither path leaks it.
    std::free(all);
    if (nAll < 0) {
        LogErrF(EC_Init, "%s: failed to read traffic signs from the road", Module);
        return -1;
    }
    nRoadSigns = std::min(nAll, static_cast<int>(TSIGN_MAX_DETECT));
    // Raised before the first sensor is read, so that a failure halfway still releases the entries
    // touched so far.
    dirty = std::max(dirty, N);
    for (int i = 0; i < N; i++) {
        if (readSensor(inf, i, TSignSensor[i], priv[i]) != 0) {
            TSignSensorCount = i;   /* the failed slot's quantities were never declared */
            releaseAll();
            return -1;
        }
    }
    TSignSensorCount = N;
    // Declared only after all sensors have been read, since DeclQuants walks the entries up to the
    // count set just above.
    TSignSensor_DeclQuants(0);
    publishAnim();
    return 0;
}

int TSignSensor_Calc(void)
{
    if (SimCore.State != SCState_Simulate)
        return 0;
    for (int i = 0; i < TSignSensorCount; i++) {
        tTSignSensor& ts = TSignSensor[i];
        tTSignSensorPriv& p = priv[i];
        if (p.NoSigns) {
            clearResults(ts, p);
            continue;
        }
        // With an offset of 2 and a period of 33, the first two calls are skipped, the third
        // updates, and then every 33rd does. In between, the last results stay in place.
        if (p.OffsetCount < p.nCycleOffset) {
            p.OffsetCount++;
            continue;
        }
        if (++p.CycleCount < p.nCycles)
            continue;
        p.CycleCount = 0;
        update(ts, p);
    }
    return 0;
}

void TSignSensor_Delete(void)
{
    // The tables are null if Init failed. A repeated call finds dirty and the count at zero and
    // has nothing left to release.
    if (TSignSensor && priv)
        releaseAll();
}

int TSignSensor_Cleanup(void)
{
    // Releases the views and sign lists first, because the pointers to them are lost with the
    // tables.
    TSignSensor_Delete();
    SensorTable_Free(TSignSensor, priv, capacity);
    return 0;
}

int TSignSensor_FindByName(const char* name)
{
    return SensorTable_FindByName(TSignSensor, TSignSensorCount, name);
}

tTSignSensor* TSignSensor_GetByIdx(int i)
{
    // Null outside the sensors of the current run. The pointer refers into the table, so it must
    // not be kept beyond Init or Cleanup, which free it.
    return i >= 0 && i < TSignSensorCount ? &TSignSensor[i] : nullptr;
}

tTSignSensorPriv* TSignSensor_GetPrivByIdx(int i)
{
    return i >= 0 && i < TSignSensorCount ? &priv[i] : nullptr;
}
