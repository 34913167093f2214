/*
 * Road markers, laps and stop points: while the vehicle follows the environment's start route,
 * the manoeuvre module tracks the route positions of its front and rear, counts laps on a closed
 * route, and follows the markers the road places along the route for the manoeuvres (command,
 * jump, trigger, stop and driver-speed markers). Stop markers, stops found in a distance-based
 * external-input measurement and traffic lights give DM.StopDist and DM.StopTime; speed regions
 * give DM.SpeedLimit.
 *
 * One follower per marker type walks the route ahead of the vehicle: it holds the route s and
 * lap of its next marker, and moves on once the front has reached it. A follower without a next
 * marker shows Lap -1 and S 1e9.
 *
 * Marker values blocks are read by the layout of their type's format: a stop marker's "d" is its
 * standstill time, a trigger's "ii" its flags and id, a command or jump marker's "s" its text.
 */
#include "maneuver/DrivMan.h"

#include "comm/Yux.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "driver/Driver.h"
#include "maneuver/Env.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/ExtInp.h"
#include "road/Road.h"
#include "traffic/Traffic.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

namespace {

/* Whether a reader takes DM.SpeedLimit, asked again when DDictReadGen changes. Nothing in the
 * cycle reads the limit, and the limit at s depends on s alone: one looked up after skipped
 * cycles equals one looked up every cycle. */
struct tSpeedLimitRead {
    tDDictReadCheck Check;
    bool     Read = true;
};
tSpeedLimitRead speedLimitRead;

using tVSign = std::remove_pointer_t<decltype(drivMan.VStop.Sign)>;

constexpr double NoMarker = 1e9;
constexpr double Ahead = 0.001;          /* m, a search starts this far beyond the last marker */
constexpr double StopReach = 2.0;        /* m, a stop point counts as reached within this */
constexpr double StandingSpeed = 0.5;    /* m/s */
constexpr double StopLookAhead = 200.0;  /* m, stop points further away are not shown */
constexpr int    DbgMan = 1, DbgRoadMarker = 4;
constexpr int    VStopBuilt = 1, VStopPaused = 2;   /* drivMan.VStop.Flags */

bool hasStartRoute()
{
    return Env.Road != nullptr && Env.Route.ObjId >= 0;
}

bool debug(int topic)
{
    return (drivMan.List.DebugMask & static_cast<uint32_t>(topic)) != 0;
}

/* A route s brought onto the route: positions before the loop start or beyond the route's end
 * wrap by one lap when laps are driven, else they are held at the ends. */
double onRoute(double s)
{
    const auto& lap = drivMan.Lap;
    if (s < lap.RouteLoopStart) {
        if (!lap.DriveLaps)
            return lap.RouteLoopStart;
        s += lap.LapLen;
        if (s > lap.RouteLen)
            s -= lap.LapLen;
    } else if (s > lap.RouteLen) {
        s = lap.DriveLaps ? s - lap.LapLen : lap.RouteLen;
    }
    return s;
}

double readDouble(const void* block)
{
    double v = 0;
    if (block != nullptr)
        std::memcpy(&v, block, sizeof v);
    return v;
}

const char* readText(const void* block)
{
    const char* text = nullptr;
    if (block != nullptr)
        std::memcpy(&text, block, sizeof text);
    return text != nullptr ? text : "";
}

void readTrigger(const void* block, int32_t* flags, int32_t* id)
{
    int32_t v[2] = {0, 0};
    if (block != nullptr)
        std::memcpy(v, block, sizeof v);
    *flags = v[0];
    *id = v[1];
}

bool reached(const tDrivManMarker& m)
{
    return m.Lap >= 0 && m.Lap == drivMan.Lap.No && drivMan.Pos.sFront >= m.S;
}

/* ---------------- Virtual stop signs ---------------- */

struct tFreeSamples {
    void operator()(double* p) const { std::free(p); }
};
using tSamples = std::unique_ptr<double, tFreeSamples>;

/* Stops of a distance-based measurement: where the recorded speed fell to the standstill speed
 * and how long it stayed there. 0, or -1 when the array cannot be had. */
int buildVirtualStops()
{
    auto& vs = drivMan.VStop;
    if (!ExtInp_File_Enabled || ExtInp_File_RefCh != EXTINP_CH_DISTREF ||
        !ExtInp_ChannelIsActive(EXTINP_CH_VEL))
        return 0;

    tInfo* tr = SimCore.TestRunInf;
    const double vStand = iGetDoubleDef(tr, "DrivMan.IFFStop.vStand", 2.0) / 3.6;
    const int search2Zero = iGetIntDef(tr, "DrivMan.IFFStop.Search2Zero", 1);

    int nDist = 0, nVel = 0, nTime = 0;
    tSamples dist(ExtInp_GetChannelData(EXTINP_CH_DIST, &nDist));
    tSamples vel(ExtInp_GetChannelData(EXTINP_CH_VEL, &nVel));
    tSamples time(ExtInp_GetChannelData(0, &nTime));
    const int n = dist && vel ? std::max(0, std::min(nDist, nVel)) : 0;
    if (!time)
        nTime = 0;

    vs.Flags = VStopBuilt;
    if (n == 0)
        return 0;
    /* A stop takes at least one sample: n signs at most. */
    vs.Sign = static_cast<tVSign*>(std::calloc(static_cast<size_t>(n), sizeof *vs.Sign));
    if (vs.Sign == nullptr) {
        vs.Flags = 0;
        LogErrF(EC_Init, "DrivMan: Failed to allocate virtual stop sign array");
        return -1;
    }

    const double* d = dist.get();
    const double* v = vel.get();
    const double* t = time.get();
    const double toFront = Vehicle.AxleXFront + Vehicle.OverhangFront;
    bool inStop = false;
    int iStop = 0;
    double sStop = 0, vStop = 0;
    auto close = [&](int i) {
        auto& sign = vs.Sign[vs.n++];
        sign.s = onRoute(sStop + toFront);
        sign.StopTime = i < nTime && iStop < nTime ? t[i] - t[iStop] : 5.0;
        sign.Lap = 0;
        inStop = false;
    };
    for (int i = 0; i < n; ++i) {
        if (!inStop) {
            if (v[i] <= vStand) {
                inStop = true;
                iStop = i;
                sStop = d[i];
                vStop = v[i];
            }
        } else if (v[i] > vStand) {
            close(i);
        } else if (search2Zero && v[i] >= 0 && v[i] < vStop) {
            /* the vehicle stood where the recorded speed came closest to zero */
            iStop = i;
            sStop = d[i];
            vStop = v[i];
        }
    }
    if (inStop)
        close(n - 1);
    return 0;
}

/* The first virtual stop sign beyond s, or NULL. */
const tVSign* nextVirtualStop(double s)
{
    const auto& vs = drivMan.VStop;
    const tVSign* best = nullptr;
    for (int i = 0; i < vs.n; ++i)
        if (vs.Sign[i].s > s && (best == nullptr || vs.Sign[i].s < best->s))
            best = &vs.Sign[i];
    return best;
}

/* ---------------- Followers ---------------- */

void clearFollower(tDrivManMarker& m)
{
    std::free(m.Name);
    RoadDeleteMarkerIter(m.Iter);
    RoadRouteDeleteSpeedIter(m.SpeedIter);
    m = tDrivManMarker{};
    m.Lap = -1;
    m.S = NoMarker;
}

char* copyName(const char* name)
{
    const size_t len = std::strlen(name);
    auto* copy = static_cast<char*>(std::malloc(len + 1));
    if (copy != nullptr)
        std::memcpy(copy, name, len + 1);
    return copy;
}

/* One follower on the start route: 0, or -1 (logged). */
int newFollower(tDrivManMarker& m, int type, int kindMask)
{
    clearFollower(m);
    m.Kind = type;
    tRoad* road = Env.Road;
    const char* name = RoadGetUserMarkerType(road, type) != nullptr
                           ? RoadGetUserMarkerTypeName(road, type)
                           : nullptr;
    if (name == nullptr) {
        LogErrF(EC_General, "DrivMan: Unknown marker type %d", type);
        return -1;
    }
    m.Name = copyName(name);
    if (m.Name == nullptr) {
        LogErrF(EC_Init, "DrivMan: Out of memory.");
        return -1;
    }
    m.Param = type;
    if (kindMask == 0) {
        static constexpr const char* SpeedName = "DrivMan DrvSpeed";
        m.SpeedIter = RoadRouteNewSpeedIter(road, Env.Route.ObjId, 50.0, SpeedName);
        speedLimitRead.Check.Valid = false;
        if (m.SpeedIter == nullptr) {
            LogErrF(EC_Init, "%s: Failed to get road handle for marker 'speed'", SpeedName);
            return -1;
        }
    } else {
        m.Iter = RoadNewMarkerIter(road, Env.Route.ObjId, kindMask);
        if (m.Iter == nullptr) {
            LogErrF(EC_Init, "DrivMan: Failed to get road handle for marker '%s'", m.Name);
            return -1;
        }
    }
    m.Lap = 0;
    m.S = DrivMan.Init.StartS;
    DrivMan_MarkerNext(&m);
    return 0;
}

/* ---------------- Per-cycle handling ---------------- */

/* A command marker's text: a reduced set of the manoeuvre commands, run as a manoeuvre -1. */
void runMarkerCmd(const char* text)
{
    const std::string_view cmd(text);
    char* stored = nullptr;
    if (cmd.starts_with("Log")) {
        if (DrivMan_ParseLogCmd(-1, text, &stored) == 1 &&
            stored != nullptr && stored[0] != '\0') {
            const char* msg = stored + 1;
            switch (stored[0]) {
            case 'W': LogWarnF(EC_General, "%s", msg); break;
            case 'E': LogErrF(EC_General, "%s", msg); break;
            default: Log("%s\n", msg); break;
            }
        }
    } else if (cmd.starts_with("DMjmp") || cmd.starts_with("Jump")) {
        /* the second word is the target */
        const size_t w1 = cmd.find_first_of(" \t");
        const size_t w2 = w1 == cmd.npos ? cmd.npos : cmd.find_first_not_of(" \t", w1);
        if (w2 == cmd.npos) {
            LogErrF(EC_Sim, "Man %d: command syntax error '%s'", -1, text);
            return;
        }
        char target[256];
        const std::string_view word = cmd.substr(w2, cmd.find_first_of(" \t", w2) - w2);
        const size_t len = std::min(word.size(), sizeof target - 1);
        std::memcpy(target, word.data(), len);
        target[len] = '\0';
        if (debug(DbgMan))
            Log("%02d Cmd DMjmp %s\n", -1, target);
        if (DrivMan_Jump(target) < 0)
            LogErrF(EC_Sim, "Man %d: bad jump to %s", -1, target);
    } else if (cmd.starts_with("DVA")) {
        if (DrivMan_ParseDVACmd(-1, text, &stored) == 1 &&
            stored != nullptr)
            DrivMan_ExecDVACmd(stored, -1);
    } else if (cmd.starts_with("DStore")) {
        if (DrivMan_ParseDStoreCmd(-1, text, &stored) == 1 &&
            stored != nullptr)
            DrivMan_ExecDStoreCmd(stored);
    } else if (!cmd.starts_with("FST")) {
        LogErrF(EC_Sim, "Bad road marker: Cmd '%s'", text);
    }
    std::free(stored);
}

void cmdMarker(double front)
{
    tDrivManMarker& m = drivMan.Stop.CmdMarker;
    if (!reached(m))
        return;
    const char* text = readText(m.Data);
    if (debug(DbgRoadMarker))
        Log("%s %.3fm %s\n", m.Name, front, text);
    runMarkerCmd(text);
    DrivMan_MarkerNext(&m);
}

void jumpMarker(double front)
{
    tDrivManMarker& m = drivMan.Stop.JumpMarker;
    if (!reached(m))
        return;
    const char* text = readText(m.Data);
    if (debug(DbgRoadMarker))
        Log("%s %.3fm: %s\n", m.Name, front, text);
    DrivMan_Jump(text);
    DrivMan_MarkerNext(&m);
}

void triggerMarker(double front)
{
    auto& st = drivMan.Stop;
    tDrivManMarker& m = st.TriggerMarker;
    if (!reached(m))
        return;
    int32_t flags = 0, id = 0;
    readTrigger(m.Data, &flags, &id);
    const double now = SimCore.Time;
    st.TriggerPointId = id;
    const bool take = (flags & 2) != 0, reset = (flags & 1) != 0;
    if (take) {
        st.TriggerPointTime = now - st.TriggerStartTime;
        st.TriggerPointDist = Vehicle.Distance - st.TriggerStartDist;
        char idText[16];
        std::snprintf(idText, sizeof idText, "%d", id);
        SimCore_YuxSend_DMMarker(idText, front, st.TriggerPointTime, st.TriggerPointDist);
    }
    if (reset) {
        st.TriggerStartTime = now;
        st.TriggerStartDist = Vehicle.Distance;
    }
    if (debug(DbgRoadMarker))
        Log("%s %.3fm/%.3fs: Id=%d Time=%.3f Dist=%.3f%s%s\n", m.Name, front, now, id,
            st.TriggerPointTime, st.TriggerPointDist, take ? " take" : "", reset ? " reset" : "");
    DrivMan_MarkerNext(&m);
}

/* The stop follower starts again from the front whenever the replay is paused or resumed:
 * the virtual stop signs count only while it is not paused. */
void replayPauseChange(double front)
{
    auto& vs = drivMan.VStop;
    if ((vs.Flags & VStopBuilt) == 0)
        return;
    const bool paused = DrivMan.ExtInpState == 3;
    if (paused == ((vs.Flags & VStopPaused) != 0))
        return;
    vs.Flags = paused ? vs.Flags | VStopPaused : vs.Flags & ~VStopPaused;
    auto& st = drivMan.Stop;
    st.StopMarker.S = front;
    st.StopMarker.Lap = drivMan.Lap.No;
    DrivMan_MarkerNext(&st.StopMarker);
    st.Phase = 0;
    st.tEnd = SimCore.Time;
}

void stopPoint(double front)
{
    auto& st = drivMan.Stop;
    tDrivManMarker& m = st.StopMarker;
    const double now = SimCore.Time;
    /* Each pass either ends or moves the follower on; a road has far fewer markers than this
     * within reach of one position. */
    for (int pass = 0; pass < 64; ++pass) {
        if (m.Lap < 0) {
            DrivMan.StopDist = DrivMan.StopTime = -1;
            return;
        }
        const double s = m.S + (m.Lap != drivMan.Lap.No ? drivMan.Lap.LapLen : 0.0);
        DrivMan.StopDist = s - front;
        DrivMan.StopTime = st.tEnd - now;
        bool next = false;
        if (st.Phase == 0) {
            if (front < s - StopReach)
                break;
            st.Phase = 1;
        }
        if (st.Phase == 1) {
            if (front > s + StopReach) {
                if (debug(DbgRoadMarker))
                    Log("%s StopMarker ignored, look for next\n", m.Name);
                next = true;
            } else if (std::fabs(Vehicle.PoI_v_1[0]) >= StandingSpeed) {
                break;
            } else {
                DrivMan.StopTime = readDouble(m.Data);
                st.tEnd = now + DrivMan.StopTime;
                st.Phase = 2;
                if (debug(DbgRoadMarker))
                    Log("%s Stopped at StopMarker, dist=%g m\n", m.Name, DrivMan.StopDist);
                break;
            }
        } else if (st.Phase == 2) {
            if (DrivMan.StopTime >= -0.002)
                break;
            if (debug(DbgRoadMarker))
                Log("%s Stop time over, look for next marker\n", m.Name);
            next = true;
        }
        if (!next)
            break;
        DrivMan_MarkerNext(&m);
        st.Phase = 0;
    }
    if (DrivMan.StopDist > StopLookAhead)
        DrivMan.StopDist = DrivMan.StopTime = -1;
}

bool speedLimitWanted()
{
    tSpeedLimitRead& r = speedLimitRead;
    if (DDictReadCheckDue(&r.Check)) {
        r.Read = DDictIsRead("DM.SpeedLimit") != 0;
    }
    return r.Read;
}

void speedLimit(double front)
{
    tRoadRouteSpeedIter* it = drivMan.Stop.SpeedMarker.SpeedIter;
    if (it != nullptr && !speedLimitWanted())
        return;
    DrivMan.SpeedLimit = -1;
    if (it == nullptr)
        return;
    tRoadSpeedRegion region[3] = {};
    const int n = RoadRouteGetSpeed(it, front, region);
    for (int i = 0; i < std::min(n, 3); ++i) {
        if (region[i].speed > 0) {
            DrivMan.SpeedLimit = region[i].speed;
            return;
        }
    }
}

/* The next traffic light on the start route from s: its index, distance, state and remaining
 * phase time; -1 without one. */
int lightAhead(double s, double* dist, int* state, double* tRemain)
{
    *dist = -1.0;
    *state = 0;
    *tRemain = 0;
    const int idx = TrfLight_FindNext(Env.Route.ObjId, s, dist);
    if (idx < 0 || idx >= TrfLight.nLights)
        return -1;
    *state = static_cast<int>(TrfLight.Lights[idx].State);
    *tRemain = TrfLight.Lights[idx].tRemain;
    return idx;
}

void trafficLights(double front)
{
    if (DrivMan.ExtInpState == 2 && !ExtInp_File_ConsiderRoadSigns)
        return;
    /* without lights no marker found on the route can name one: the route search would be done
     * every cycle for nothing */
    if (TrfLight.nLights <= 0)
        return;
    const double s0 = std::max(front - 1.0, 0.0);
    double d = -1, tRemain = 0;
    int state = 0;
    if (lightAhead(s0, &d, &state, &tRemain) < 0)
        return;
    if (state == 1 && d < StopLookAhead) {
        /* this light lets traffic pass: the one behind it decides */
        double d2 = -1;
        if (lightAhead(onRoute(s0 + d + 1.0), &d2, &state, &tRemain) < 0)
            return;
        d += d2;
    }
    if (state < 2 || d >= StopLookAhead)
        return;
    d -= 1.0;
    const bool near = std::fabs(d) < StopReach;
    const bool waiting = near && state != 2 && Vehicle.v < 3.0;
    if (DrivMan.StopDist != -1) {
        if (d < DrivMan.StopDist) {
            DrivMan.StopDist = d;
            if (waiting)
                DrivMan.StopTime = tRemain;
        }
    } else {
        DrivMan.StopDist = d;
        if (waiting)
            DrivMan.StopTime = state == 3 ? std::max(tRemain, 0.0) : state == 4 ? 0.0 : -1.0;
    }
}

} // namespace

int DrivMan_MarkerNext(tDrivManMarker* m)
{
    const auto& lap = drivMan.Lap;
    const bool vstop = m == &drivMan.Stop.StopMarker && (drivMan.VStop.Flags & VStopBuilt) != 0 &&
                       DrivMan.ExtInpState != 3;
    int rc = 0;
    /* a second pass in the next lap from the loop start */
    for (int pass = 0; pass < 2; ++pass) {
        const double from = m->S + Ahead;
        tRoadMarkerInfo info{};
        rc = m->Iter != nullptr ? RoadMarkerIterFirst(m->Iter, from, NoMarker, &info) : 0;
        bool found = rc == 1;
        double s = info.s;
        const void* data = info.values;
        if (vstop) {
            const tVSign* sign = nextVirtualStop(from);
            if (sign != nullptr && !(found && ExtInp_File_ConsiderRoadSigns && s <= sign->s)) {
                found = true;
                s = sign->s;
                data = &sign->StopTime;
            }
        }
        if (found) {
            m->S = s;
            m->Data = data;
            if (m->Lap < 0)
                m->Lap = 0;
            return 1;
        }
        if (rc < 0 || !lap.DriveLaps)
            break;
        m->Lap += 1;
        m->S = lap.RouteLoopStart - Ahead;
    }
    m->Lap = -1;
    m->S = NoMarker;
    m->Data = nullptr;
    return 0;
}

int DrivMan_MarkerNew(void)
{
    DrivMan_MarkerDelete();
    if (!hasStartRoute()) {
        Log("DrivMan road markers disabled (works only on route)\n");
        return 0;
    }
    int rc = buildVirtualStops();

    auto& st = drivMan.Stop;
    st.TriggerPointId = -1;
    st.TriggerPointTime = st.TriggerPointDist = 0;
    st.TriggerStartTime = st.TriggerStartDist = 0;
    DrivMan.StopDist = DrivMan.StopTime = -1;

    /* marker kinds as iterator masks: bit k selects kind k; 0 is the speed iterator */
    const struct {
        tDrivManMarker* M;
        int Type, KindMask;
    } followers[] = {
        {&st.CmdMarker, 5, 1 << 5},  {&st.JumpMarker, 6, 1 << 6}, {&st.TriggerMarker, 4, 1 << 4},
        {&st.SpeedMarker, 0, 0},     {&st.StopMarker, 1, 1 << 1},
    };
    for (const auto& f : followers)
        if (newFollower(*f.M, f.Type, f.KindMask) != 0)
            rc = -1;

    st.Phase = 0;
    st.tEnd = SimCore.Time;
    const tDrivManMarker& stop = st.StopMarker;
    if (stop.Lap >= 0) {
        DrivMan.StopTime = 0;
        DrivMan.StopDist = stop.S + (stop.Lap != drivMan.Lap.No ? drivMan.Lap.LapLen : 0.0) -
                           drivMan.Pos.sFront;
    }
    return rc;
}

void DrivMan_MarkerDelete(void)
{
    auto& st = drivMan.Stop;
    for (tDrivManMarker* m :
         {&st.StopMarker, &st.SpeedMarker, &st.CmdMarker, &st.JumpMarker, &st.TriggerMarker})
        clearFollower(*m);
    auto& vs = drivMan.VStop;
    std::free(vs.Sign);
    vs.Sign = nullptr;
    vs.n = 0;
    vs.Flags = 0;
}

void DrivMan_RouteLaps(void)
{
    auto& lap = drivMan.Lap;
    auto& pos = drivMan.Pos;
    pos.sFront = Vehicle.sRoad + std::max(Vehicle.OverhangFront, 0.3);
    pos.sRearPrev = pos.sRear;
    pos.sRear = Vehicle.sRoad - Vehicle.WheelBaseCfg - std::max(Vehicle.OverhangRear, 0.3);
    /* the front jumped back: it crossed the loop's end */
    if (lap.DriveLaps && pos.sFront < lap.sFrontPrev - 0.1) {
        const double now = SimCore.Time;
        lap.Time = now - lap.StartTime;
        lap.Dist = Vehicle.Distance - lap.StartDist;
        if (driver.DrivMaxSpeed)
            Log("Lap %3d: t=%8.3fs\tDist=%.4fm\tsRoad=%.4fm\n", lap.No + 1, lap.Time, lap.Dist,
                pos.sFront);
        /* trigger markers report their own times */
        if (drivMan.Stop.TriggerMarker.S >= NoMarker)
            SimCore_YuxSend_DMMarker("0", pos.sFront, lap.Time, lap.Dist);
        lap.No += 1;
        lap.StartTime = now;
        lap.StartDist = Vehicle.Distance;
    }
    lap.sFrontPrev = pos.sFront;
}

void DrivMan_RoadMarkers(void)
{
    const double front = drivMan.Pos.sFront;
    cmdMarker(front);
    jumpMarker(front);
    triggerMarker(front);
    replayPauseChange(front);
    stopPoint(front);
    speedLimit(front);
    trafficLights(front);
}

int DrivMan_ExtInpSync(void)
{
    double sRef = Vehicle.sRoad - Vehicle.AxleXFront;
    /* the route values exist once the manoeuvres are set up */
    if (hasStartRoute() && drivMan.Lap.RouteLen > 0)
        sRef = onRoute(sRef);
    ExtInp_Step(SimCore.Time, sRef, DrivMan.ExtInpState);
    return 0;
}
