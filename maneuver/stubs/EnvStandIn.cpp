/*
 * Stand-in for the environment's phases until the environment module is built: the weather of
 * the test run, its road (the file of "Road.FName" below <data>/Road, or the road keys of the
 * test run itself), the ego route with its length and the start position on it. Start time,
 * wind, the route list, the geographic reference and the environment model follow with it.
 *
 * Threads: Env_New fills Env in the test-run start thread, Env_Delete frees the road in the end
 * thread, neither while a cycle runs; Env_GetStartPos runs in the start thread.
 */
#include "maneuver/Env.h"

#include "core/Log.h"
#include "core/SimCore.h"
#include "core/Utils.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

void roadLogInfo(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    LogV(fmt, ap);
    va_end(ap);
}

/* The road's messages of a failed read, newest first as the road keeps them. */
void logRoadErrors(tRoad* road)
{
    tRoadErr* errs = nullptr;
    const int n = RoadGetErrors(road, &errs);
    if (n <= 0 || errs == nullptr)
        LogErrF(EC_Init, "No road specified");
    else
        for (int i = n - 1; i >= 0; i--)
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

/* The messages the road collected while its read succeeded, each at its level and last first
 * as after a failed read: a read that went through may still have dropped a link or a segment,
 * or fallen back to a flat road for a data file it could not use. A segment description is
 * always converted from its older format, so its version notices are no news to the user and
 * stay unlogged; those of a road file written in an older version are logged. The number of
 * errors. */
int logRoadMessages(tRoad* road, bool segDef)
{
    tRoadMsgList list{};
    const int n = RoadGetMsgList(road, ROAD_MSG_ERR | ROAD_MSG_WARN, &list);
    int nErr = 0;
    for (int i = n - 1; i >= 0 && list.Msgs != nullptr; i--) {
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
    if (inf == nullptr || iReadFile(nullptr, inf, path.c_str(), "Road") != 0) {
        InfoDestroy(inf);
        return nullptr;
    }
    InfoParam_Bind(InfoParamId_Road, inf);
    InfoParam_MarkForDeletion(InfoParamId_Road);
    return inf;
}

/* The ego route of "Road.RouteId" and the start position on it. 0 or -3. */
int selectRoute(tInfo* tr)
{
    tRoad* road = Env.Road;
    const int idx = iGetIntDef(tr, "Road.RouteId", 0);
    if (idx < 0)
        return 0;   /* a start on a road link follows with the environment module */
    Env.Link.ObjId = -1;
    Env.Route.ObjId = RoadGetRouteObjId(road, idx);
    Env.Route.Length = RoadRouteGetLength(road, Env.Route.ObjId);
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

    double v[3] = {0, 0, 0};
    int n = 0;
    if (iGetTableBufOpt(tr, "Road.VhclStartPos", v, 3, 1, &n) == 0 && n >= 1) {
        Env.StartPos.s = v[0];
        Env.StartPos.t = v[1];
        Env.StartPos.Yaw = v[2] * 0.017453292;
    }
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

} // namespace

int Env_Init(void)
{
    Env = Env_Template;
    GCSOn = 0;
    return 0;
}

int Env_New(void)
{
    /* A reconfiguration keeps the road and the start position of the running test run. */
    if (SimCore.Reco.Active)
        return 0;
    Env_Delete();
    Env = Env_Template;
    GCSOn = 0;

    tInfo* tr = SimCore.TestRunInf;
    Env.Temperature = iGetDoubleDef(tr, "Env.Temperature", 20) + 273.15;   /* degC -> K */
    Env.AirDensity = iGetDoubleDef(tr, "Env.AirDensity", 1.205);
    Env.AirPressure = iGetDoubleDef(tr, "Env.AirPressure", 1.013);
    Env.AirHumidity = iGetDoubleDef(tr, "Env.AirHumidity", 60) / 100;     /* percent */
    Env.SolarRadiation = iGetDoubleDef(tr, "Env.SolarRadiation", 400);
    Env.RainRate = iGetDoubleDef(tr, "Env.RainRate", 0);
    Env.VisRangeInFog = iGetDoubleDef(tr, "Env.VisRangeInFog", 1000);
    Env.GNav.Active = iGetIntDef(tr, "Env.GNav.Active", 0);
    Env.YearDay = Env.StartTime.YearDay;
    Env.Time = Env.StartTime.SecOfDay / 3600.0;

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
    /* A test run with neither a road file nor road keys of its own (a road of the current
     * format or an older road description) runs without a road, on the flat ground the tires
     * fall back to, as before roads were read. */
    if (inf == tr && InfoGetKeyKind(tr, "Road.Definition") == INFO_KEY_NONE &&
        InfoGetKeyKind(tr, "Road.FileIdent") == INFO_KEY_NONE) {
        Env_Delete();
        return 0;
    }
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
    /* A test run without a road file whose own keys give no road runs without one, on the flat
     * ground the tires fall back to, as before roads were read. */
    if (inf == tr && RoadGetLinkCount(road) <= 0) {
        Env_Delete();
        return 0;
    }
    return selectRoute(tr);
}

int Env_GetStartPos(const char* prefix, double ds, double dt, double pos[3], double heading[3],
                    double lateral[3], double up[3])
{
    const char* p = prefix != nullptr ? prefix : "";
    const double s = Env.StartPos.s + ds;
    if (Env.Road == nullptr || Env.Route.ObjId < 0) {
        LogErrF(EC_Init, "%sfailed to get start position on road link %d", p, Env.Link.ObjId);
        return -1;
    }
    tRoadEvalHandle* h =
        RoadNewEvalHandle(Env.Road, 0, ROAD_EO_NORMAL | ROAD_EO_LONG | ROAD_EO_LAT | ROAD_EO_WIDTH,
                          "Environment start position");
    if (h == nullptr) {
        LogErrF(EC_Init, "%sfailed to get road handle", p);
        LogErrF(EC_Init, "%sfailed to get start position on route (ObjId=%d, s=%gm)", p,
                Env.Route.ObjId, s);
        return -1;
    }
    int rv = RoadRouteSelect(h, Env.Route.ObjId, 1);
    if (rv < 0) {
        LogErrF(EC_Init, "%sfailed to select route (ObjId=%d)", p, Env.Route.ObjId);
    } else {
        if (rv > 0)
            Log("%spath not specified, route is used instead\n", p);
        tRoadRouteEvalIn in{};
        in.s = s;
        in.t = Env.StartPos.t + dt;
        tRoadRouteEvalOut out{};
        rv = RoadRouteEval(h, prefix, 0, &in, &out);
        if (rv == 0) {
            const double c = std::cos(Env.StartPos.Yaw), sn = std::sin(Env.StartPos.Yaw);
            const double P[3] = {out.x, out.y, out.z};
            for (int k = 0; k < 3; k++) {
                if (pos != nullptr)
                    pos[k] = P[k];
                if (heading != nullptr)
                    heading[k] = c * out.Long[k] + sn * out.Lat[k];
                if (lateral != nullptr)
                    lateral[k] = -sn * out.Long[k] + c * out.Lat[k];
                if (up != nullptr)
                    up[k] = out.Normal[k];
            }
        }
    }
    RoadDeleteEvalHandle(h);
    if (rv < 0) {
        LogErrF(EC_Init, "%sfailed to get start position on route (ObjId=%d, s=%gm)", p,
                Env.Route.ObjId, s);
        return -1;
    }
    return 0;
}

void Env_Delete(void)
{
    if (Env.Road == nullptr)
        return;
    tRoad* road = Env.Road;
    Env.Road = nullptr;
    RoadDelete(road);
}

int Env_DeclQuants(void)
{
    DDefDouble(nullptr, "Env.Temperature", "K", &Env.Temperature, DVA_None);
    return 0;
}
