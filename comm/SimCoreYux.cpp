/*
 * The front-end link of the simulation core: the handler of the application messages the front
 * end and the other clients send ("simstart", "Stop", "tacc", "reco", "quit", "restart",
 * "dpools", "startup" on channel 2, the routes of channels 1 and 5), the status messages the
 * program sends back ("ss2", "ss3", "dss", "dsse", "dst", "das"), the front-end watchdog, and the
 * mirror of the data dictionary into the communication dictionary.
 *
 * Threads: SimCore_YuxMsgEval runs inside the message pump, which one lock serialises (the main
 * thread's out phase, or the test-run start thread while it waits for sensor processes).
 * SimCore_YuxSendStatus runs in the main thread. Status texts, "dsse" and the dictionary
 * publication may come from the start, end or storage threads.
 *
 * Refused messages are logged as warnings (YuxLogRefused), never as errors: an error during a
 * run ends it.
 */
#include "comm/Yux.h"
#include "comm/frontEndInt.h"
#include "comm/yuxInt.h"
#include "core/Core.h"
#include "quantities/DDict.h"
#include "quantities/DStore.h"

#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

tSimCoreYuxHooks SimCoreYuxHooks;

namespace {

enum { CH_ANIM = 1, CH_FRONTEND = 2, CH_INSTR = 5 };

constexpr double ss2Interval = 0.128;   /* s of wall time */
constexpr double dssInterval = 0.512;
constexpr double watchdogInterval = 1.23;   /* s the session's front end may be away */
constexpr double watchdogLook = 0.01;

struct FrontEnd {
    /* status texts: any thread */
    std::mutex TextMu;
    std::vector<std::string> PendingTexts;
    std::string CurText;
    std::atomic<bool> TextPending{false};
    /* the rest: main thread */
    int LastState = -1;
    double NextSs2 = 0, NextDss = 0, NextWatchdog = 0;
    int LastErr = -1, LastWarn = -1, LastLog = -1;
    int ClosedSeen = -1;            /* result files closed, as last seen */
    bool RecoStarted = false;       /* the start of a requested reconfiguration has begun */
    bool WdArmed = false, WdFired = false;
    double WdLostAt = -1;           /* wall time the front end was first missed; -1 while connected */
    std::vector<uint8_t> Buf;
};
FrontEnd fe;

/* ---- decoding ---- */

int refuse(const char* what, int len, int who)
{
    YuxLogRefused("Malformed '%s' message refused (len=%d, client %d)", what, len, who);
    return 0;
}

bool inRun(tSCState s)
{
    return (s >= SCState_Start && s <= SCState_Simulate) || s == SCState_Pause;
}

int16_t id16(const char* msg)
{
    return (int16_t)((uint8_t)msg[0] << 8 | (uint8_t)msg[1]);
}

/* ---- channel 2 ---- */

int onSimStart(const char* msg, int len, int who)
{
    tFESimStart m;
    if (feParseSimStart(msg, len, &m) != 0)
        return refuse("simstart", len, who);
    if (SimCore.State != SCState_Idle || SimCore.NextState != SCState_Idle) {
        YuxLogRefused("Cannot start simulation, must be in state 'Idle' (currently '%s')",
                      SimCore_StateName(SimCore.State != SCState_Idle ? SimCore.State : SimCore.NextState));
        return 0;
    }
    if (SimCore_ThreadsBusy()) {
        YuxLogRefused("Cannot start simulation, pre/postprocessing still running");
        return 0;
    }
    if (SimCore_AppStopped()) {
        YuxLogRefused("Cannot start simulation, the application is stopped");
        return 0;
    }
    unsigned char mc = 0, snap = 0;
    switch (m.Mode) {
    case 0: break;
    case 1: mc = 1; break;
    case 5: mc = 2; break;
    case 6: mc = 3; break;
    case 7:
    case 8: snap = 1; break;
    default:
        YuxLogRefused("Unknown mode flag %d in simstart message", m.Mode);
        return 0;
    }
    if (m.StorageMode > 2) {
        YuxLogRefused("Unknown storage mode %d in simstart message", m.StorageMode);
        return 0;
    }
    /* Paths from the network stay inside the project: results below SimOutput, test runs below
     * Data/TestRun. Checked before anything is set, so a refused start changes nothing. */
    char path[ENVUTILS_PATH_SIZE];
    const std::string trDir = std::string(SimCore.Dir.Data) + "/TestRun";
    const struct {
        const char* Field;
        std::string_view Value;
        const char* Base;
        const char* Inside;
    } paths[] = {
        {"output subfolder", m.SubFolder, SimCore.Dir.Host, "SimOutput"},
        {"test run", m.TestRun, trDir.c_str(), "Data/TestRun"},
        {"test-run file", m.TrFile, trDir.c_str(), "Data/TestRun"},
    };
    for (const auto& f : paths) {
        const std::string v(f.Value);
        if (EnvUtils_PathInside(f.Base, v.c_str(), path, sizeof path) != 0) {
            YuxLogRefused("Cannot start simulation, %s '%s' of the simstart message must be a path inside %s",
                          f.Field, v.c_str(), f.Inside);
            return 0;
        }
    }
    AppStartInfo.ModelCheck |= mc;
    AppStartInfo.Snapshot |= snap;
    SimCore.DStore.Mode = m.StorageMode;
    SimCore.DStore.msHistory = m.msHistory;
    SimCore.Reco.Active = 0;
    const std::string sub(m.SubFolder), user(m.User), tr(m.TestRun), trf(m.TrFile), var(m.Variation);
    SimCore.TestRun.GPUSensorAllowed = 1;
    SimCore_StartTestRun(sub.c_str(), user.c_str(), tr.c_str(), trf.empty() ? nullptr : trf.c_str(), var.c_str());
    return 0;
}

int onTAccel(const char* msg, int len, int who)
{
    double v;
    if (feParseTAccel(msg, len, &v) != 0)
        return refuse("tacc", len, who);
    if (SimCore.State != SCState_Simulate && SimCore.State != SCState_Pause) {
        YuxLogRefused("Time acceleration can't be changed in state '%s'", SimCore_StateName(SimCore.State));
        return 0;
    }
    if (!std::isfinite(v))
        return refuse("tacc", len, who);
    /* 0.01 or less pauses, 0 and negative values included; the range is 0.001..1000. The clamp
     * line goes with the client's refusals: a flood of such requests costs a few lines. */
    double c = v < 0.001 ? 0.001 : v > 1000 ? 1000 : v;
    if (c != v)
        YuxLogRefusedInfo("Time acceleration %g clamped to %g", v, c);
    if (SimCore_SetTAccel(c) != 0)
        YuxLogRefused("Time acceleration %g refused", v);
    return 0;
}

int onReco(const char* msg, int len, int who)
{
    tFEReco m;
    if (feParseReco(msg, len, &m) != 0)
        return refuse("reco", len, who);
    if (SimCore.State != SCState_Simulate && SimCore.State != SCState_Pause) {
        YuxLogRefused("Cannot reconfigure, must be in state 'Simulate' or 'Pause' (currently '%s')",
                      SimCore_StateName(SimCore.State));
        return 0;
    }
    if (AppStartInfo.ModelCheck) {
        YuxLogRefused("Cannot reconfigure while a model check is requested");
        return 0;
    }
    if (SimCore_ThreadsBusy()) {
        YuxLogRefused("Cannot reconfigure, pre/postprocessing still running");
        return 0;
    }
    const std::string vhcl(m.Vehicle);
    const std::string vDir = std::string(SimCore.Dir.Data) + "/Vehicle";
    char path[ENVUTILS_PATH_SIZE];
    if (EnvUtils_PathInside(vDir.c_str(), vhcl.c_str(), path, sizeof path) != 0) {
        YuxLogRefused("Cannot reconfigure, vehicle data set '%s' of the reco message must be a path inside Data/Vehicle",
                      vhcl.c_str());
        return 0;
    }
    SimCore_RequestReconfig(m.dx, m.dy, vhcl.c_str());
    return 0;
}

int onRestart(const char* msg, int len, int who)
{
    tFERestart m;
    if (feParseRestart(msg, len, &m) != 0)
        return refuse("restart", len, who);
    /* the working directory, like every path from the network, stays inside: here the
     * program's own working directory ("" is that one) */
    const std::string dirIn(m.WorkDir);
    char dir[ENVUTILS_PATH_SIZE] = "";
    if (!dirIn.empty()) {
        const std::string cwd = EnvUtils_AbsPath("");
        if (cwd.empty() || EnvUtils_PathInside(cwd.c_str(), dirIn.c_str(), dir, sizeof dir) != 0) {
            YuxLogRefused("Restart refused, working directory '%s' of the restart message must be a path inside the "
                          "program's working directory",
                          dirIn.c_str());
            return 0;
        }
    }
    char peer[128];
    YuxsMtClientPeer(who, peer, sizeof peer);
    Log("Restart requested by client %d (%s)\n", who, peer);
    if (!m.Program.empty())
        Log("Restart: program '%.*s' ignored, the program restarts itself\n", (int)m.Program.size(), m.Program.data());
    std::vector<std::string> args(m.Args.begin(), m.Args.end());
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    static const char* const noArgs[1] = {nullptr};
    SimCore_RequestRestart(dir[0] ? dir : nullptr, (int)argv.size(),
                           m.Argc < 0 ? nullptr : argv.empty() ? noArgs : argv.data());
    if (inRun(SimCore.State))
        SimCore_StopTestRun(0);
    return 0;
}

int onChannel2(char* msg, int len, int who)
{
    if (len < FE_TAG_SIZE)
        return -1;
    if (feTagIs(msg, len, "simstart"))
        return onSimStart(msg, len, who);
    if (feTagIs(msg, len, "Stop")) {
        SimCore_StopTestRun(0);
        return 0;
    }
    if (feTagIs(msg, len, "tacc"))
        return onTAccel(msg, len, who);
    if (feTagIs(msg, len, "reco"))
        return onReco(msg, len, who);
    if (feTagIs(msg, len, "quit")) {
        char peer[128];
        Log("Shutdown requested by client %d (%s)\n", who, YuxsMtClientPeer(who, peer, sizeof peer));
        SimCore_RequestShutdown();
        if (inRun(SimCore.State))
            SimCore_StopTestRun(0);
        return 0;
    }
    if (feTagIs(msg, len, "restart"))
        return onRestart(msg, len, who);
    if (feTagIs(msg, len, "dpools")) {
        YuxsMtResendDict(who);
        return 0;
    }
    static const char* const animTags[3] = {"ifnval", "ifkval", "ifkvalt"};
    for (int k = 0; k < 3; k++)
        if (feTagIs(msg, len, animTags[k])) {
            if (!SimCoreYuxHooks.Anim_FrontEndMsg)
                return -1;
            SimCoreYuxHooks.Anim_FrontEndMsg(50 + k, msg + FE_TAG_SIZE, len - FE_TAG_SIZE);
            return 0;
        }
    if (feTagIs(msg, len, "startup")) {
        if (feCheckStartup(msg, len) != 0)
            return refuse("startup", len, who);
        if (SimCoreYuxHooks.GPUSensor_StoreInfo)
            SimCoreYuxHooks.GPUSensor_StoreInfo(who, msg, len);
        return 0;
    }
    return -1;
}

/* ---- channels 1 and 5 ---- */

int onChannel1(char* msg, int len, int who)
{
    if (len < 2)
        return -1;
    const tSimCoreYuxHooks& h = SimCoreYuxHooks;
    switch (id16(msg)) {
    case 1000:
        if (!h.Anim_ViewerRequest)
            return -1;
        if (SimCore.TestRun.Name[0])
            h.Anim_ViewerRequest(who);
        return 0;
    case 1004:
    case 1005:
    case 1007:
    case 1009:
    case 1011:
        if (!h.GPUSensor_RecvResult)
            return -1;
        return h.GPUSensor_RecvResult(who, msg, len) != 0 ? -1 : 0;
    case 1006:
    case 1008:
    case 1010:
    case 1012:
    case 1013:
        if (!h.GPUSensor_RecvLog)
            return -1;
        h.GPUSensor_RecvLog(who, msg, len);
        return 0;
    case 1003: {
        if (!h.GPUSensor_Register)
            return -1;
        tFEGPURegister m;
        if (feParseGPURegister(msg, len, &m) != 0)
            return refuse("sensor registration", len, who);
        const std::string host(m.Host);
        h.GPUSensor_Register(host.c_str(), m.Port, m.Id, who, m.Type);
        return 0;
    }
    case 1001: {
        tFEStartSync m;
        if (feParseStartSync(msg, len, &m) != 0)
            return refuse("start synchronisation", len, who);
        if (SimCore.State < SCState_Start || SimCore.State > SCState_StartSim)
            return 0;
        if (h.GPUSensor_IgnoreMsg && h.GPUSensor_IgnoreMsg(who))
            return 0;
        if (m.Cmd == 0)
            AnmWait_MarkAsReady(who, m.Tenths / 10.0);
        else
            AnmWait_MarkAsBusyRel(who, (float)(m.Tenths / 10.0));
        return 0;
    }
    default:
        return -1;
    }
}

int onChannel5(char* msg, int len, int who)
{
    if (len < 2 || id16(msg) != 1000 || !SimCoreYuxHooks.Anim_SendInstrMsg)
        return -1;
    if (SimCore.TestRun.Name[0])
        SimCoreYuxHooks.Anim_SendInstrMsg(who, msg, len);
    return 0;
}

/* ---- status messages ---- */

/* Result paths go out absolute: the front end runs in a folder of its own. */
const char* absPath(const char* p)
{
    if (!p || !*p)
        return "";
    return EnvUtils_IsAbsPath(p) ? p : EnvUtils_AbsPath(p);
}

void sendFE(const std::vector<uint8_t>& b)
{
    YuxsMtSendAppMsg(CH_FRONTEND, b.data(), (int)b.size());
}

void sendSs2(const std::string& text, int state)
{
    std::vector<uint8_t>& b = fe.Buf;
    b.clear();
    YuxWriter w(b);
    w.tag("ss2");
    w.i32(state);
    w.u32(SimCore.CycleNo);
    w.f64(SimCore.Time);
    w.f64(SimCore.TAccel);
    w.i32((SimCore_AppStopped() ? 1 : 0) | (SimCore_ThreadsBusy() ? 2 : 0));
    w.cstr(std::string_view(text).substr(0, 255));
    w.cstr(SimCore_StateName(state));
    w.cstr(SimCore.TestRun.Name);
    sendFE(b);
}

void sendSs2(const std::string& text)
{
    sendSs2(text, SimCore.State);
}

void sendSs3(void)
{
    std::vector<uint8_t>& b = fe.Buf;
    b.clear();
    YuxWriter w(b);
    w.tag("ss3");
    w.i32(fe.LastErr);
    w.i32(fe.LastWarn);
    w.i32(fe.LastLog);
    sendFE(b);
}

void sendDss(void)
{
    tDStoreStatus st{};
    if (!SimCore.DStore.File || DStoreGetStatus(SimCore.DStore.File, &st) != 0)
        st = tDStoreStatus{};
    std::vector<uint8_t>& b = fe.Buf;
    b.clear();
    YuxWriter w(b);
    w.tag("dss");
    w.i32(SimCore.DStore.Mode);
    w.i32(SimCore.DStore.msHistory);
    w.i32((st.State == DSS_Collect || st.State == DSS_Save ? 1 : 0) | (st.State == DSS_Stopped ? 2 : 0) |
          (st.State == DSS_Save ? 4 : 0));
    w.f64(SimCore.Time);
    w.u64((uint64_t)st.nBytes);
    w.cstr(std::string_view(absPath(st.FName)).substr(0, 4096));
    sendFE(b);
}

/* "dsse" for every result file the storage closed since the last look. The storage closes the
 * main file in the state End (main thread) and keeps the names until its next stop. */
void checkClosedFiles(void)
{
    tDStoreStatus st{};
    if (!SimCore.DStore.File || DStoreGetStatus(SimCore.DStore.File, &st) != 0)
        return;
    if (fe.ClosedSeen < 0 || st.nClosed < fe.ClosedSeen)
        fe.ClosedSeen = st.nClosed;
    int fresh = st.nClosed - fe.ClosedSeen;
    if (fresh <= 0)
        return;
    fe.ClosedSeen = st.nClosed;
    /* copies: the start thread resets the list of a new run */
    char name[4097];
    int n = DStore_CopyResultFile(-1, nullptr, 0);
    for (int i = n - fresh < 0 ? 0 : n - fresh; i < n; i++) {
        DStore_CopyResultFile(i, name, sizeof name);
        if (name[0])
            SimCore_YuxSend_DStoreEnd(name);
    }
}

/* The session's front end: KS_SESSION set, no instance id, no SimNet. */
const char* watchedSession(void)
{
    const char* session = getenv("KS_SESSION");
    if (fe.WdFired || !session || !*session || SimCore_GetInstance()[0] || SimCore.SimNetId >= 0)
        return nullptr;
    return session;
}

/* Armed once the session's front end is connected (looked for with every "ss2"). */
void watchdogArm(void)
{
    const char* session = watchedSession();
    if (session && !fe.WdArmed && YuxsMtFindClient(YUXCK_FrontEnd, session) > 0)
        fe.WdArmed = true;
}

/* Looked at every watchdogLook s: the front end must stay away watchdogInterval s from the
 * first look that missed it (a reconnect within that time keeps the session). */
void watchdog(double now)
{
    if (!fe.WdArmed)
        return;   /* no front end of the session seen: nothing to watch, no environment look-up */
    const char* session = watchedSession();
    if (!session)
        return;
    if (YuxsMtFindClient(YUXCK_FrontEnd, session) > 0) {
        fe.WdLostAt = -1;
        return;
    }
    if (fe.WdLostAt < 0)
        fe.WdLostAt = now;
    if (now - fe.WdLostAt >= watchdogInterval) {
        fe.WdFired = true;
        Log("Connection to GUI lost, initiate shutdown\n");
        SimCore_RequestShutdown();
        if (inRun(SimCore.State))
            SimCore_StopTestRun(0);
    }
}

} // namespace

/* ---------------- decoders ---------------- */

bool feTagIs(const char* msg, int len, const char* t)
{
    if (!msg || len < FE_TAG_SIZE)
        return false;
    char b[FE_TAG_SIZE] = {};
    memcpy(b, t, strnlen(t, FE_TAG_SIZE));
    return memcmp(msg, b, FE_TAG_SIZE) == 0;
}

int feParseSimStart(const char* msg, int len, tFESimStart* out)
{
    if (!msg || len < FE_TAG_SIZE)
        return -1;
    YuxReader r(msg, (size_t)len);
    r.skip(FE_TAG_SIZE);
    r.u8(&out->StorageMode);
    r.u8(&out->Mode);
    r.skip(2);
    r.i32(&out->msHistory);
    r.cstr(&out->SubFolder);
    r.cstr(&out->User);
    r.cstr(&out->TestRun);
    r.cstr(&out->TrFile);
    r.cstr(&out->Variation);
    return r.ok() ? 0 : -1;
}

int feParseTAccel(const char* msg, int len, double* taccel)
{
    if (!msg || len < FE_TAG_SIZE)
        return -1;
    YuxReader r(msg, (size_t)len);
    r.skip(FE_TAG_SIZE);
    return r.f64(taccel) ? 0 : -1;
}

int feParseReco(const char* msg, int len, tFEReco* out)
{
    if (!msg || len < FE_TAG_SIZE)
        return -1;
    YuxReader r(msg, (size_t)len);
    r.skip(FE_TAG_SIZE);
    r.f64(&out->dx);
    r.f64(&out->dy);
    out->Vehicle = {};
    if (r.ok() && r.left() > 0)
        r.cstr(&out->Vehicle);
    return r.ok() && out->dx == out->dx && out->dy == out->dy ? 0 : -1;   /* NaN offsets are refused */
}

int feParseRestart(const char* msg, int len, tFERestart* out)
{
    if (!msg || len < FE_TAG_SIZE)
        return -1;
    YuxReader r(msg, (size_t)len);
    r.skip(FE_TAG_SIZE);
    r.i32(&out->Argc);
    r.cstr(&out->WorkDir);
    r.cstr(&out->Program);
    out->Args.clear();
    /* every argument needs at least its NUL */
    if (!r.ok() || out->Argc < -1 || (out->Argc > 0 && (size_t)out->Argc > r.left()))
        return -1;
    for (int32_t i = 0; i < out->Argc; i++) {
        std::string_view a;
        if (!r.cstr(&a))
            return -1;
        out->Args.push_back(a);
    }
    return 0;
}

int feCheckStartup(const char* msg, int len)
{
    if (!msg || len < FE_TAG_SIZE)
        return -1;
    YuxReader r(msg, (size_t)len);
    r.skip(FE_TAG_SIZE);
    for (;;) {
        std::string_view key, value;
        if (!r.cstr(&key))
            return -1;
        if (key.empty())
            return 0;
        if (!r.cstr(&value))
            return -1;
    }
}

int feParseGPURegister(const char* msg, int len, tFEGPURegister* out)
{
    if (!msg || len < 2)
        return -1;
    YuxReader r(msg, (size_t)len);
    uint16_t port;
    int32_t id, type;
    r.skip(2);
    r.u16(&port);
    r.i32(&id);
    r.i32(&type);
    r.cstr(&out->Host);
    if (!r.ok())
        return -1;
    out->Port = port;
    out->Id = id;
    out->Type = type;
    return 0;
}

int feParseStartSync(const char* msg, int len, tFEStartSync* out)
{
    if (!msg || len < 2)
        return -1;
    YuxReader r(msg, (size_t)len);
    uint16_t cmd, tenths;
    r.skip(2);
    r.u16(&cmd);
    r.u16(&tenths);
    if (!r.ok() || cmd > 1)
        return -1;
    out->Cmd = cmd;
    out->Tenths = tenths;
    return 0;
}

/* ---------------- public ---------------- */

int SimCore_YuxMsgEval(int channel, char* msg, int len, int who)
{
    if (!msg || len < 0)
        return -1;
    switch (channel) {
    case CH_FRONTEND: return onChannel2(msg, len, who);
    case CH_ANIM: return onChannel1(msg, len, who);
    case CH_INSTR: return onChannel5(msg, len, who);
    default: return -1;
    }
}

int SimCore_YuxSend_DMMarker(const char* id, double pos, double t, double dist)
{
    std::vector<uint8_t> b;
    YuxWriter w(b);
    w.tag("dst");
    w.f64(pos);
    w.f64(t);
    w.f64(dist);
    w.cstr(std::string_view(id ? id : "").substr(0, 255));
    return YuxsMtSendAppMsg(CH_FRONTEND, b.data(), (int)b.size());
}

int SimCore_YuxSend_DriverPhase(const char* text)
{
    std::vector<uint8_t> b;
    YuxWriter w(b);
    w.tag("das");
    w.f64(SimCore.Time);
    w.f64(SimCore_GetDist());
    w.i32(SimCoreYuxHooks.DriverState ? SimCoreYuxHooks.DriverState() : 0);
    w.cstr(std::string_view(text ? text : "").substr(0, 63));
    return YuxsMtSendAppMsg(CH_FRONTEND, b.data(), (int)b.size());
}

int SimCore_YuxSend_DStoreEnd(const char* path)
{
    std::vector<uint8_t> b;
    YuxWriter w(b);
    w.tag("dsse");
    w.cstr(std::string_view(absPath(path)).substr(0, 4096));
    return YuxsMtSendAppMsg(CH_FRONTEND, b.data(), (int)b.size());
}

void SimCore_YuxStatusText(const char* text)
{
    std::lock_guard<std::mutex> g(fe.TextMu);
    fe.PendingTexts.emplace_back(text ? text : "");
    fe.CurText = fe.PendingTexts.back();
    fe.TextPending = true;
}

namespace {

/* A reconfiguration lasts from its request through the new start until the run simulates again. */
void recoStep(void)
{
    if (!SimCore.Reco.Active)
        fe.RecoStarted = false;
    else if (SimCore.State >= SCState_Start && SimCore.State <= SCState_StartLastCycle)
        fe.RecoStarted = true;
    else if (fe.RecoStarted && SimCore.State == SCState_Simulate)
        SimCore.Reco.Active = 0;
}

/* The status messages that are due (see SimCore_YuxSendStatus). */
void sendStatusDue(double now)
{
    bool sent = false;
    bool ss2Due = fe.TextPending || (int)SimCore.State != fe.LastState || now >= fe.NextSs2 ||
                  SimCore_TakeStateTrail(nullptr, 0) > 0;
    if (ss2Due) {
        watchdogArm();
        /* not while a start or end thread sets the storage up or takes it down: the files
         * closed are looked at once it is done (the names stay until the next start) */
        if (!SimCore_ThreadsBusy())
            checkClosedFiles();
    }
    /* the states the program ran through since the last look, each in its "ss2" before the
     * current one's (a pass goes from Idle through Start to StartWait, from Simulate through End
     * to EndIdleGet) */
    int trail[16];
    const int nTrail = SimCore_TakeStateTrail(trail, 16);
    bool trailSent = false;
    if (nTrail > 0) {
        std::string text;
        {
            std::lock_guard<std::mutex> g(fe.TextMu);
            text = fe.CurText;
        }
        for (int i = 0; i < nTrail - 1; i++)
            if (trail[i] != fe.LastState) {
                sendSs2(text, trail[i]);
                trailSent = true;
            }
    }
    if (fe.TextPending.exchange(false)) {
        std::vector<std::string> texts;
        {
            std::lock_guard<std::mutex> g(fe.TextMu);
            texts.swap(fe.PendingTexts);
        }
        for (const auto& t : texts)
            sendSs2(t);
        sent = !texts.empty();
    }
    if (!sent && (trailSent || (int)SimCore.State != fe.LastState || now >= fe.NextSs2)) {
        std::string text;
        {
            std::lock_guard<std::mutex> g(fe.TextMu);
            text = fe.CurText;
        }
        sendSs2(text);
        sent = true;
    }
    if (sent) {
        fe.LastState = SimCore.State;
        fe.NextSs2 = now + ss2Interval;
        /* every refusal counts as a warning, also those the log shows only as a count */
        int e = Log_nError, w = Log_nWarn + YuxsRefusedNotWarned(), l = Log_nLog;
        if (e != fe.LastErr || w != fe.LastWarn || l != fe.LastLog) {
            fe.LastErr = e;
            fe.LastWarn = w;
            fe.LastLog = l;
            sendSs3();
        }
    }
    if ((SimCore.State == SCState_Simulate || SimCore.State == SCState_Pause) && now >= fe.NextDss) {
        fe.NextDss = now + dssInterval;
        sendDss();
    }
    recoStep();
    if (now >= fe.NextWatchdog) {
        fe.NextWatchdog = now + watchdogLook;
        watchdog(now);
    }
}

} // namespace

void SimCore_YuxSendStatus(void)
{
    SimCore_YuxSendStatusAt(SysGetTime());
}

void SimCore_YuxSendStatusAt(double now)
{
    if (!YuxsIsInit())
        return;
    /* Nothing due (no text, the state as sent, no interval over, no armed watchdog's look due;
     * an unarmed one's look returns at once): only the reconfiguration's step. A text that comes
     * meanwhile goes with the next pass, as if it had come after this one. */
    const bool running = SimCore.State == SCState_Simulate || SimCore.State == SCState_Pause;
    if (!fe.TextPending.load(std::memory_order_relaxed) && (int)SimCore.State == fe.LastState && now < fe.NextSs2
        && SimCore_TakeStateTrail(nullptr, 0) == 0
        && !(running && now >= fe.NextDss) && (!fe.WdArmed || now < fe.NextWatchdog)) {
        recoStep();
        return;
    }
    sendStatusDue(now);
}

namespace {

/* The mirror refers to an entry by the address of its Addr field: a subscription reads that
 * entry from now on. */
void markSubscribed(void* const* addrRef)
{
    char* field = reinterpret_cast<char*>(const_cast<void**>(addrRef));
    DDictMarkRead(reinterpret_cast<tDDictEntry*>(field - offsetof(tDDictEntry, Addr)));
}

} // namespace

int SimCore_YuxPublishDict(void)
{
    if (!YuxsIsInit())
        return 0;
    /* The dictionary is walked before the communication lock is taken: a definition holds the
     * dictionary's lock when it re-publishes an entry under the communication lock. */
    std::vector<tDDictEntry*> entries;
    entries.reserve((size_t)DDict_Count());
    DDict_Walk(1, [](tDDictEntry* e, void* arg) {
        if (!e->Placeholder && !(e->Flags & DDICT_FLAG_NOSTORE))
            static_cast<std::vector<tDDictEntry*>*>(arg)->push_back(e);
        return 0;
    }, &entries);
    YuxLock g;
    YuxsSetSubscribeHook(markSubscribed);
    YuxsMtDictBegin();
    yuxDictReserve(entries.size());
    for (tDDictEntry* e : entries) {
        int wire = (e->Flags & DDICT_FLAG_DOUBLE4) && e->Type == DDT_Double ? YUXT_Float : e->Type;
        YuxsMtDictAdd(e->Name, e->Unit, e->Type, wire, &e->Addr, e->nStates, e->FirstState);
    }
    return YuxsMtDictPublish();
}

void SimCore_YuxRepublishEntry(tDDictEntry* e)
{
    if (e)
        YuxsMtDictUpdate(e->Name, e->nStates, e->FirstState);
}

/* Back to the state at program start (tests). */
void SimCore_YuxReset(void)
{
    yuxRefusedReset();
    std::lock_guard<std::mutex> g(fe.TextMu);
    fe.PendingTexts.clear();
    fe.CurText.clear();
    fe.TextPending = false;
    fe.LastState = -1;
    fe.NextSs2 = fe.NextDss = fe.NextWatchdog = 0;
    fe.LastErr = fe.LastWarn = fe.LastLog = -1;
    fe.ClosedSeen = -1;
    fe.RecoStarted = false;
    fe.WdArmed = fe.WdFired = false;
    fe.WdLostAt = -1;
}
