/*
 * The functions the driver library reaches the program through: the road of the test run's
 * start route, its speed limits and markers, the model check of the driver's course, and the
 * log hook. They run in the thread that calls the library (start thread in Driver_New, main
 * thread in the cycles) and use the driver record's RoadEval handle.
 */
#include "driver/driverInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "driver/course/ZORDrvSDC.h"
#include "driver/course/ZORDrvSDV.h"
#include "driver/lib/ZORDrvInst.h"
#include "driver/lib/ZORDrvLog.h"
#include "driver/lib/ZORDrvNum.h"
#include "records/DrivManRecord.h"
#include "records/EnvRecord.h"
#include "params/InfoAccess.h"
#include "quantities/ExtInp.h"
#include "quantities/ModelCheck.h"
#include "quantities/OutQuant.h"
#include "road/Road.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

/* ---------------- Road ---------------- */

int Driver_RoadIsLeftHand(void)
{
    return Env.Road != nullptr && RoadGetDrivingSide(Env.Road) == 1 ? 1 : 0;
}

int Driver_RoadGetWidth(double s, double* out)
{
    return RoadRouteGetWidth(driver.RoadEval, s, &out[0], &out[1]);
}

int Driver_RoadGetLoop(double* sLoop, double* lLoop)
{
    return RoadRouteGetLoop(Env.Road, Env.Route.ObjId, sLoop, lLoop);
}

float Driver_RoadGetLength(void)
{
    return (float)(RoadRouteGetLength(Env.Road, Env.Route.ObjId) - 0.01);
}

int Driver_RoadRouteEvalST(double s, double t, double* out)
{
    tRoadRouteEvalIn in{};
    in.s = s;
    in.t = t;
    tRoadRouteEvalOut o{};
    if (RoadRouteEval(driver.RoadEval, "Driver_RoadRouteEvalST: ", 0, &in, &o) != 0)
        return -1;
    out[0] = o.x;
    out[1] = o.y;
    out[2] = o.z;
    out[3] = o.Grade;
    out[4] = o.Slope;
    out[5] = o.Curv;
    out[6] = o.VCurv;
    out[7] = o.Border[0];
    out[8] = o.Border[1];
    return 0;
}

namespace {

/* The driver's limit list, built from the route's speed regions. The driver interpolates
 * between entries and limits nothing beyond the last, so a region's start alone would limit
 * at one point or ramp across the region: each region's limit also gets an entry where it
 * ends, and the last one at the route's end. The change between two limits takes HoldGap on
 * the faster side, so that no region is driven above its own limit; entries closer than
 * MinGap are merged by the driver's course import. */
class SpeedList {
public:
    static constexpr double None = 999;   /* m/s: no limit */
    static constexpr double HoldGap = 0.5, MinGap = 0.2;

    /* A region beginning at s with limit v (negative: none); equal limits continue the last. */
    void region(double s, double v)
    {
        v = v < 0 ? None : v;
        if (s_.empty()) {
            add(s, v);
            return;
        }
        const double prev = v_.back();
        if (!(std::fabs(v - prev) > 1e-5))
            return;
        if (v < prev) {
            add(s - HoldGap, prev);
            add(s, v);
        } else {
            add(s, prev);
            add(s + HoldGap, v);
        }
    }
    /* The last region holds to the route's end. */
    void close(double len)
    {
        if (!s_.empty())
            add(len, v_.back());
    }
    int size() const { return static_cast<int>(s_.size()); }
    /* The list as the driver takes it over: pairs (s, v) in a malloc'ed block, NULL when empty
     * or out of memory. */
    double* block() const
    {
        if (s_.empty())
            return nullptr;
        auto* p = static_cast<double*>(std::malloc(sizeof(double) * 2 * s_.size()));
        for (size_t i = 0; p != nullptr && i < s_.size(); ++i) {
            p[2 * i] = s_[i];
            p[2 * i + 1] = v_[i];
        }
        return p;
    }

private:
    /* An entry too close to the last one takes its place: the later limit wins. */
    void add(double s, double v)
    {
        if (!s_.empty() && !(s > s_.back() + MinGap)) {
            if (s_.size() > 1 && !(s > s_[s_.size() - 2] + MinGap))
                return;
            s_.back() = std::max(s, s_.back());
            v_.back() = v;
            return;
        }
        s_.push_back(s);
        v_.push_back(v);
    }
    std::vector<double> s_, v_;
};

/* The route's speed limits along its whole length (999 m/s where there is none). */
int speedEntries(tRoadRouteSpeedIter* it, const char* name, tZORDrvRoadEnv* env)
{
    tRoadSpeedRegion r[3]{};
    int cnt = RoadRouteGetSpeed(it, 0, r);
    if (cnt < 0) {
        LogErrF(EC_General, "%s: RoadRouteGetSpeed returned error", name);
        return -1;
    }
    if (cnt == 0) {
        LogErrF(EC_General, "%s: RoadRouteGetSpeed not found any speed regions", name);
        return -1;
    }
    if (cnt == 1 && r[0].speed < 0)
        return 0;
    SpeedList list;
    list.region(r[0].s, r[0].speed);
    const double len = RoadRouteGetLength(Env.Road, Env.Route.ObjId);
    double sQuery = 0;
    while (cnt >= 2) {
        list.region(r[1].s, r[1].speed);
        const double s = r[1].s + 0.001;
        if (s > len || s <= sQuery)   /* a region that does not lie ahead would never end the walk */
            break;
        sQuery = s;
        cnt = RoadRouteGetSpeed(it, s, r);
        if (cnt < 0) {
            LogErrF(EC_General, "%s: RoadRouteGetSpeed returned error (II)", name);
            return -1;
        }
        if (cnt == 0) {
            LogErrF(EC_General, "%s: RoadRouteGetSpeed not found any speed regions (II)", name);
            return -1;
        }
    }
    list.close(len);
    env->Speed = list.block();
    if (env->Speed == nullptr) {
        LogErrF(EC_General, "%s: Failed to allocate velocity sign array", name);
        return -1;
    }
    env->nSpeed = list.size();
    return 0;
}

void extVelProfile(tZORDrvRoadEnv* env)
{
    env->nExtVel = 0;
    env->ExtVel = nullptr;
    if (!ExtInp_File_Enabled || ExtInp_File_RefCh != EXTINP_CH_DISTREF || !ExtInp_ChannelIsActive(EXTINP_CH_VEL))
        return;
    int nx = 0, nv = 0;
    double* xs = ExtInp_GetChannelData(EXTINP_CH_DIST, &nx);
    double* vs = ExtInp_GetChannelData(EXTINP_CH_VEL, &nv);
    const int n = std::min(nx, nv);
    if (xs != nullptr && vs != nullptr && n > 0) {
        env->ExtVel = static_cast<double*>(std::malloc(sizeof(double) * 2 * n));
        if (env->ExtVel != nullptr) {
            for (int i = 0; i < n; ++i) {
                env->ExtVel[2 * i] = xs[i];
                env->ExtVel[2 * i + 1] = vs[i];
            }
            env->nExtVel = n;
            if (!ExtInp_File_ConsiderRoadSigns) {
                std::free(env->Speed);
                env->Speed = nullptr;
                env->nSpeed = 0;
            }
        }
    }
    std::free(xs);
    std::free(vs);
}

void markers(tZORDrvRoadEnv* env)
{
    env->nMarker = 0;
    env->Marker = nullptr;
    tRoadMarkerInfo* m = nullptr;
    const int n = RoadGetAllMarkers(Env.Road, Env.Route.ObjId, 4, &m);
    if (n > 0 && m != nullptr) {
        env->Marker = static_cast<double*>(std::malloc(sizeof(double) * 5 * n));
        if (env->Marker != nullptr) {
            for (int i = 0; i < n; ++i) {
                double* e = env->Marker + 5 * i;
                e[0] = m[i].x;
                e[1] = m[i].y;
                e[2] = m[i].z;
                e[3] = m[i].s;
                e[4] = m[i].values ? static_cast<const double*>(m[i].values)[0] : 0;
            }
            env->nMarker = n;
        }
    }
    std::free(m);
}

} // namespace

int Driver_RoadEnv(double lookAhead, tZORDrvRoadEnv* env)
{
    const char* name = "Driver_RoadEnv";
    env->nSpeed = 0;
    env->Speed = nullptr;
    env->nMarker = 0;
    env->Marker = nullptr;
    env->nExtVel = 0;
    env->ExtVel = nullptr;
    tRoadRouteSpeedIter* it = RoadRouteNewSpeedIter(Env.Road, Env.Route.ObjId, lookAhead, name);
    if (it == nullptr) {
        LogErrF(EC_General, "%s: Failed to get road handle for marker 'speed'", name);
        return -1;
    }
    const int rv = speedEntries(it, name, env);
    RoadRouteDeleteSpeedIter(it);
    if (rv < 0)
        return -1;
    extVelProfile(env);
    markers(env);
    return 0;
}

/* ---------------- Model check of the course ---------------- */

namespace {

/* The columns of one row of "Driver_sdcv.erg". */
struct tSdcvRow {
    int32_t No, onRoad;
    double s, x, y, z, dz, ddz, Weight, Curv;
    double TrackLW, TrackRW, TrackW, Tlx, Tly, Tcx, Tcy, Trx, Try;
    double v, ax, ay, T;
    double RoadS, Width, lWidth, rWidth, lx, ly, cx, cy, rx, ry, Grad, Slope, Side;
};

void defColumns(tSdcvRow& r)
{
    OutQuant_DefInt(nullptr, "No", "", &r.No);
    struct {
        const char* Name;
        const char* Unit;
        double* V;
    } cols[] = {
        {"SDC.s", "m", &r.s}, {"SDC.x", "m", &r.x}, {"SDC.y", "m", &r.y}, {"SDC.z", "m", &r.z},
        {"SDC.dz", "", &r.dz}, {"SDC.ddz", "", &r.ddz}, {"SDC.Weight", "", &r.Weight},
        {"SDC.Curv", "1/m", &r.Curv}, {"SDC.Track.lWidth", "m", &r.TrackLW},
        {"SDC.Track.rWidth", "m", &r.TrackRW}, {"SDC.Track.Width", "m", &r.TrackW},
        {"SDC.Track.l.x", "m", &r.Tlx}, {"SDC.Track.l.y", "m", &r.Tly}, {"SDC.Track.c.x", "m", &r.Tcx},
        {"SDC.Track.c.y", "m", &r.Tcy}, {"SDC.Track.r.x", "m", &r.Trx}, {"SDC.Track.r.y", "m", &r.Try},
        {"SDC.v", "m/s", &r.v}, {"SDC.ax", "m/s^2", &r.ax}, {"SDC.ay", "m/s^2", &r.ay}, {"SDC.T", "s", &r.T},
        {"Road.s", "m", &r.RoadS}, {"Road.Width", "m", &r.Width}, {"Road.l.Width", "m", &r.lWidth},
        {"Road.r.Width", "m", &r.rWidth}, {"Road.l.x", "m", &r.lx}, {"Road.l.y", "m", &r.ly},
        {"Road.c.x", "m", &r.cx}, {"Road.c.y", "m", &r.cy}, {"Road.r.x", "m", &r.rx},
        {"Road.r.y", "m", &r.ry}, {"Road.Grad", "", &r.Grad}, {"Road.Slope", "", &r.Slope},
        {"Road.Side", "m", &r.Side},
    };
    for (auto& c : cols)
        OutQuant_DefDouble4(nullptr, c.Name, c.Unit, c.V);
    OutQuant_DefInt(nullptr, "Road.onRoad", "", &r.onRoad);
}

/* The model check's output folder: its selection's "OutputDir" below the run's output folder. */
std::string modelCheckDir(tInfo* sel)
{
    if (SimCore.Dir.ModelCheck[0])
        return SimCore.Dir.ModelCheck;
    char buf[sizeof SimCore.Dir.ModelCheck];
    return ModelCheck_DirOf(sel, buf, sizeof buf) == 0 ? std::string(buf) : std::string();
}

int evalAt(tRoadEvalHandle* h, double s, double t, double* x, double* y)
{
    tRoadRouteEvalIn in{};
    in.s = s;
    in.t = t;
    tRoadRouteEvalOut o{};
    if (RoadRouteEval(h, "Driver SDCV: ", 0, &in, &o) != 0)
        return -1;
    *x = o.x;
    *y = o.y;
    return 0;
}

/* The rows of the course within [s0, s1]. */
int writeRows(tZORDrvInst* inst, const tZORDrvParam* par, double s0, double s1, tSdcvRow& r)
{
    const tZORDrvSDC& C = inst->SDC;
    const double len = RoadRouteGetLength(Env.Road, Env.Route.ObjId);
    int hPos = 0, hCurv = 0, hZ = 0;
    /* the initialisation may still hold the new course in the work splines */
    const int variant = inst->SplX == nullptr && inst->SplXWork != nullptr ? 2 : 0;
    double sPrev = C.n > 0 ? C.s[0] : 0, roadS = 0, T = 0;
    for (int i = 0; i + 1 < C.n; ++i) {
        const double s = C.s[i];
        if (s < s0 || s > s1) {
            sPrev = s;
            continue;
        }
        r = tSdcvRow{};
        r.No = i;
        r.s = s;
        r.x = C.x[i];
        r.y = C.y[i];
        ZORDrv_GetDevof3Points(inst, C.ZPos.s, C.ZPos.v, C.ZPos.n, &hZ, s, &r.z, &r.dz, &r.ddz);
        r.Curv = ZORDrv_SDCGetCurv(inst, &hCurv, s, variant);
        r.Weight = C.Weight ? C.Weight[i] : 0;
        r.TrackLW = C.WidthLeft ? C.WidthLeft[i] : 0;
        r.TrackRW = C.WidthRight ? C.WidthRight[i] : 0;
        r.TrackW = r.TrackRW;
        double nx = 0, ny = 0;
        ZORDrv_SDCGetPos(inst, s, &hPos, &r.Tcx, &r.Tcy, &nx, &ny, variant);
        r.Tlx = r.Tcx + nx * r.TrackLW;
        r.Tly = r.Tcy + ny * r.TrackLW;
        r.Trx = r.Tcx - nx * r.TrackRW;
        r.Try = r.Tcy - ny * r.TrackRW;
        if (par->Long.Active == 1) {
            ZORDrv_SDVGet(inst, s, &r.v, &r.ax);
            if (r.v != 0)
                T += (s - sPrev) / r.v;
            r.ay = r.v * r.v * r.Curv;
        }
        r.T = T;
        sPrev = s;

        tRoadRouteEvalIn in{};
        in.s = roadS;
        in.x = r.x;
        in.y = r.y;
        in.z = r.z;
        tRoadRouteEvalOut o{};
        if (RoadRouteEval(driver.RoadEval, "Driver SDCV: ", 2, &in, &o) != 0) {
            if (s > len - 1) {
                continue;
            }
            LogErrF(EC_Init, "Driver SDCV: road error at x=%g y=%g z=%g (driver course)", r.x, r.y, r.z);
            return -1;
        }
        roadS = o.s;
        r.RoadS = o.s;
        r.Side = o.t;
        r.onRoad = o.Class;
        r.lWidth = o.Border[0];
        r.rWidth = -o.Border[1];
        r.Width = o.Border[0] + o.Border[1];
        r.Grad = o.Grade;
        r.Slope = o.Slope;
        if (evalAt(driver.RoadEval, r.RoadS, 0, &r.cx, &r.cy) != 0) {
            LogErrF(EC_Init, "Driver SDCV: road error at s=%g (reference line)", r.RoadS);
            return -1;
        }
        if (evalAt(driver.RoadEval, r.RoadS, r.lWidth, &r.lx, &r.ly) != 0) {
            LogErrF(EC_Init, "Driver SDCV: road error at s=%g t=%g (left border)", r.RoadS, r.lWidth);
            return -1;
        }
        if (evalAt(driver.RoadEval, r.RoadS, r.rWidth, &r.rx, &r.ry) != 0) {
            LogErrF(EC_Init, "Driver SDCV: road error at s=%g t=%g (right border)", r.RoadS, r.rWidth);
            return -1;
        }
        OutQuant_WriteSample();
    }
    return 0;
}

} // namespace

int Driver_ModelCheckRange(tInfo* sel, double sStart, double length, double range[2])
{
    range[0] = 0;
    range[1] = 1e100;
    int rows = 0;
    double* t = iGetTableDef(sel, "Driver.sCourse", nullptr, 1, &rows);
    if (t != nullptr && rows == 1) {
        range[0] = t[0];
    } else if (t != nullptr && rows == 2) {
        range[0] = t[0];
        range[1] = t[1];
    }
    std::free(t);
    range[0] = std::max(range[0], sStart);
    if (range[0] > length || !(range[1] > range[0])) {
        LogErrF(EC_Init, "Driver: Wrong course range, %.2f .. %.2f", range[0], range[1]);
        return -1;
    }
    return 0;
}

int Driver_ModelCheckCourseRun(tZORDrvInst* inst, tZORDrvParam* par)
{
    if (!driver.ModelCheckRun)
        return 0;
    /* the driver starts before the vehicle's checks: the selection may not be read yet */
    if (SimCore.ModelCheckInf == nullptr && ModelCheck_ReadSelection() < 0)
        return 0;
    tInfo* sel = SimCore.ModelCheckInf;
    if (sel == nullptr || iGetIntDef(sel, "Driver.DoIt", 0) == 0)
        return 0;
    if (OutQuant_Init(32) < 0)
        return -1;
    static tSdcvRow row;
    defColumns(row);
    auto fail = [] {
        OutQuant_Cleanup();
        return -1;
    };
    OutQuant_AddInfoLine("Kestrion.Version =\t%s", SimCoreInfo.Version);
    OutQuant_AddInfoLine("Driver.Version =\t%s", ZORDrv_LibVersion);

    double range[2];
    if (Driver_ModelCheckRange(sel, DrivMan.Init.StartS, RoadRouteGetLength(Env.Road, Env.Route.ObjId), range) < 0)
        return fail();
    OutQuant_AddInfoLine("Driver.sCourse =\t%g %g", range[0], range[1]);

    const std::string dir = modelCheckDir(sel);
    if (dir.empty())
        return fail();
    EnvUtils_MkDirP(dir.c_str());
    const std::string path = std::string(EnvUtils_PathJoin(2, dir.c_str(), "Driver_sdcv.erg"));
    if (OutQuant_OpenFile(path.c_str(), "erg") != 0)
        return fail();
    if (writeRows(inst, par, range[0], range[1], row) < 0)
        return fail();
    ModelCheck_AddProgress(2);
    OutQuant_Cleanup();
    return 0;
}

void Driver_ModelCheckCourse(tZORDrvInst* inst, tZORDrvParam* par)
{
    /* a failure has logged its error, which fails the driver's start */
    Driver_ModelCheckCourseRun(inst, par);
}

/* ---------------- Log hook ---------------- */

void Driver_LogCallback(int level, const char* fmt, ...)
{
    char buf[ZORDrvLog_MsgLen];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        buf[0] = '\0';
    size_t len = std::strlen(buf);
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r'))
        buf[--len] = '\0';
    const bool dbg = driver.Debug != 0;
    if (level >= 300) {
        LogErrF(EC_General, "ZORDriver: %s (id=%d)", buf, level);
    } else if (level >= 200) {
        if (level == 201) {
            if (dbg)
                Log("\t%s\n", buf);
        } else if (dbg) {
            LogWarnF(EC_General, "%s (id=%d)", buf, level);
        } else {
            LogWarnF(EC_General, "ZORDriver: %s (id=%d)", buf, level);
        }
    } else if (level >= 100) {
        if (!dbg)
            return;
        if (level == 102)
            Log("\t%s\n", buf);
        else
            Log("\tZORDriver: %s (id=%d)\n", buf, level);
    } else if (level == 0 || !dbg) {
        return;
    } else if (level == 2) {
        Log("%s", buf);
    } else {
        Log("\t%s\n", buf);
    }
}
