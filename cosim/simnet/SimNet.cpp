/*
 * SimNet: several instances of this program ("applications") simulating one scene in
 * lock-step. The master (application id 0) starts the partners (shared memory) or meets them
 * (UDP); this file holds the module record, the parameters, the partner start, the quantities,
 * the emergency thread and the clean-up. The message formats and the state machine are in
 * SimNetMsg.cpp, the transports in SimNetShm.cpp and SimNetUdp.cpp.
 *
 * Threads: see simnetInt.h. Everything here runs in the main thread at start-up and clean-up,
 * except the emergency loop of "SimNet_helper"; each holds the record lock.
 */
#include "cosim/simnet/simnetInt.h"
#include "cosim/simnet/simnetShm.h"
#include "cosim/simnet/simnetUdp.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/Params.h"
#include "platform/Platform.h"
#include "quantities/DDict.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The one module record, shared by the main thread, the helper thread and the transports.
// SimNet_Clear rebuilds it in place, so its address stays the same.
tSimNet SimNet;

// Kept outside the record because SimNet_Cleanup still holds it while SimNet_Clear destroys and
// rebuilds the record. It is recursive because simnet_Stop takes it again under callers that
// already hold it.
std::recursive_mutex& simnet_RecordLock(void)
{
    static std::recursive_mutex lock;
    return lock;
}

namespace {

// Both flags are atomic and lie outside the record: helperStop is polled without the lock, and
// stopped lets simnet_Stop do its work once until SimNet_Clear resets it.
std::atomic<int> helperStop{0};
std::atomic<int> stopped{0};

// Gives messages a name also before SimNet_Init has set one and after freeAll has cleared it.
const char* appLabel(void)
{
    return SimNet.AppName ? SimNet.AppName : "SimNet";
}

/* "KS_SimNet-<user>": the user name, or the uid without one; a '/' would end the name. */
std::string regionBaseName(void)
{
    const char* u = getenv("USER");
    std::string user = u && *u ? u : std::to_string(Plat_GetUid());
    for (char& c : user)
        if (c == '/')
            c = '_';
    return "KS_SimNet-" + user;
}

// Tells the partners when the application has stopped without the normal clean-up, then asks the
// core to shut down. It acts once and ends.
void helperLoop(void*)
{
    while (!helperStop.load()) {
        // About one second between two looks at the core, cut into 50 ms pieces so that the join
        // in SimNet_Cleanup need not wait for the whole second.
        for (int i = 0; i < 20 && !helperStop.load(); i++)
            Plat_SleepNs(50000000);
        if (helperStop.load())
            break;
        /* the flag first: the core's state is only looked at once the application stopped */
        if (!SimCore_AppStopped() || SimCore.State == SCState_ShutDown)
            continue;
        {
            // The lock is held for the messages and the stop only; it is released before the long
            // sleep below, so the main thread is not blocked for that second.
            std::lock_guard<std::recursive_mutex> g(simnet_RecordLock());
            if (SimNet.Debug) {
                Log("%s: Finalizing Kestrion Emergency Loop ...\n", appLabel());
                printf("%s: Finalizing Kestrion Emergency Loop ...\n", appLabel());
            }
            Log_Flush();
            fflush(stdout);
            if (SimNet.AppType != SimNet_AppType_None)
                simnet_Stop();
        }
        Plat_SleepNs(1000000000);
        SimCore_SetNextState(SCState_ShutDown);
        break;
    }
}

// Registers addresses inside the record and its per-application arrays, not values. The arrays
// must therefore keep their size and place for as long as the quantities are in use.
void declQuants(void)
{
    DDefChar(nullptr, "SimNet.Mode", "-", reinterpret_cast<signed char*>(&SimNet.Mode), DVA_None);
    DDefInt(nullptr, "SimNet.nEgoVhcls", "-", &SimNet.nAlloc, DVA_None);
    // The quantity needs an unsigned variable of its own, so the id is mirrored into AppIDu first.
    SimNet.AppIDu = (uint32_t)SimNet.AppID;
    DDefUInt(nullptr, "SimNet.AppID", "-", &SimNet.AppIDu, DVA_None);
    static const struct {
        const char* Name;
        const char* Unit;
    } elm[] = {
        {"Fr1A.tx_0", "m"},          {"Fr1A.ty_0", "m"},          {"Fr1A.tz_0", "m"},
        {"Fr1A.rx_zyx", "rad"},      {"Fr1A.ry_zyx", "rad"},      {"Fr1A.rz_zyx", "rad"},
        {"Fr1A.vx_0", "m/s"},        {"Fr1A.vy_0", "m/s"},        {"Fr1A.vz_0", "m/s"},
        {"Fr1A.ax_0", "m/s^2"},      {"Fr1A.ay_0", "m/s^2"},      {"Fr1A.az_0", "m/s^2"},
        {"Fr1A.omegax_0", "rad/s"},  {"Fr1A.omegay_0", "rad/s"},  {"Fr1A.omegaz_0", "rad/s"},
        {"Fr1A.alphax_0", "rad/s^2"}, {"Fr1A.alphay_0", "rad/s^2"}, {"Fr1A.alphaz_0", "rad/s^2"},
        {"Steering.Ang", "rad"},     {"Steering.Trq", "Nm"},      {"v", "m/s"},
        {"Yaw", "rad"},              {"YawRate", "rad/s"},        {"YawAcc", "rad/s^2"},
        {"Roll", "rad"},             {"Pitch", "rad"},            {"sRoad", "m"},
        {"tRoad", "m"},              {"PoI_GCS_Elev", "m"},       {"PoI_GCS_Lat", "rad"},
        {"PoI_GCS_Long", "rad"},
    };
    /* offsets of these doubles in the vehicle element: the motion part (its angle
     * accelerations skipped), then body rates, steering and the rest in order */
    static const int ofs[] = {0,   8,   16,  24,  32,  40,  48,  56,  64,  96,  104, 112, 144, 152, 160, 168,
                              176, 184, 192, 200, 208, 216, 224, 232, 240, 248, 256, 264, 272, 280, 288};
    // The two tables are paired by index, so an entry added to one needs its partner at the same
    // place in the other. This check catches a missing entry, not a swapped one.
    static_assert(sizeof ofs / sizeof ofs[0] == sizeof elm / sizeof elm[0]);
    tDDictPrefix* pfx = DDictPrefixNew(nullptr);
    for (int c = 0; c < SimNet.nAlloc; c++) {
        DDictPrefixSet(pfx, "SimNet.Vhcl.SimNet%02d.", c);
        // The vehicle element begins 784 bytes into the application's block, the same place
        // OwnVhcl points to. Entry 9, "Fr1A.ax_0", has offset 96 and so lies at byte 880.
        unsigned char* el = SimNet.VhclData[(size_t)c].Bytes + 784;
        for (size_t k = 0; k < sizeof ofs / sizeof ofs[0]; k++)
            DDefDouble(pfx, elm[k].Name, elm[k].Unit, reinterpret_cast<double*>(el + ofs[k]), DVA_None);
        tSimNet_Basic* b = &SimNet.App[(size_t)c].Basic;
        unsigned char* bb = reinterpret_cast<unsigned char*>(b);
        DDefUInt(pfx, "CycleNo", "-", reinterpret_cast<uint32_t*>(bb + offsetof(tSimNet_Basic, CycleNo)), DVA_None);
        DDefDouble(pfx, "Time", "s", reinterpret_cast<double*>(bb + offsetof(tSimNet_Basic, Time)), DVA_None);
    }
    DDictPrefixDelete(pfx);
}

/* The executable of partner id: the configured value as it is, below the installation, then
 * below the folder bin of both. "" when none is executable. */
std::string findExecutable(const std::string& value)
{
    std::vector<std::string> cands = {value};
    cands.reserve(4);
    const std::string inBin = EnvUtils_PathJoin(2, "bin", value.c_str());
    // Without an installation folder only the value itself and its bin variant remain. With Home
    // "/opt/x" and value "app" the order is app, /opt/x/app, bin/app, /opt/x/bin/app.
    if (SimCore.Dir.Home[0])
        cands.push_back(EnvUtils_PathJoin(2, SimCore.Dir.Home, value.c_str()));
    cands.push_back(inBin);
    if (SimCore.Dir.Home[0])
        cands.push_back(EnvUtils_PathJoin(2, SimCore.Dir.Home, inBin.c_str()));
    for (const std::string& c : cands)
        if (Plat_IsExecutable(c.c_str()))
            return c;
    return "";
}

// Master only. Returns 0, -3 when an executable is not found or its path is too long, or -1 when a
// start fails.
int startPartners(void)
{
    char own[SC_PATH_SIZE] = "";
    if (Plat_ExePath(own, sizeof own) != 0)
        own[0] = '\0';
    const char* appPath = iGetStringDef(SimNet.Inf, "AppPath", "");
    // Without a configured path the partners run this program's own executable. A partner's own
    // "SimNetNN.AppPath" goes before the common "AppPath".
    if (!appPath || !*appPath)
        appPath = own;
    // All paths are resolved before the first start, so a missing executable for partner 3 does
    // not leave partners 1 and 2 running.
    for (int i = 1; i < SimNet.nAlloc; i++) {
        char key[64];
        snprintf(key, sizeof key, "SimNet%02d.AppPath", i);
        const char* v = iGetStringDef(SimNet.Inf, key, "");
        std::string value = v && *v ? v : appPath;
        std::string found = findExecutable(value);
        // A path that does not fit is refused here, because the snprintf below would cut it and a
        // different file could be started.
        if (found.empty() || found.size() >= sizeof SimNet.App[0].Path) {
            LogErrF(EC_Init, "%s: '%s' is not executable!", appLabel(), value.c_str());
            return -3;
        }
        snprintf(SimNet.App[(size_t)i].Path, sizeof SimNet.App[0].Path, "%s", found.c_str());
    }

    /* the partners log beside this program's log, named after it */
    std::string logDir = EnvUtils_AbsPath(SimCore.Dir.Log[0] ? SimCore.Dir.Log : ".");
    const char* logBase = EnvUtils_BaseName(SimCore.Dir.LogFile);
    // The name is cut at its first ".log": "run.log" gives "run_SimNet01.log" for partner 1. A log
    // name without ".log" sends the partner the folder but no file name.
    const char* dotLog = strstr(logBase, ".log");
    for (int i = 1; i < SimNet.nAlloc; i++) {
        tSimNetApp& a = SimNet.App[(size_t)i];
        std::string arg0 = std::string(a.Path) + "(" + a.Name + ")";
        char id[16];
        snprintf(id, sizeof id, "%02d", i);
        // Declared outside the branch that fills it: av holds bare pointers into arg0, id, logDir
        // and logFile, which must all live until the spawn.
        std::string logFile;
        std::vector<const char*> av = {arg0.c_str(), "-SimNet", id};
        if (AppStartInfo.Screen) {
            av.push_back("-screen");
        } else {
            av.push_back("-logdir");
            av.push_back(logDir.c_str());
            if (dotLog) {
                logFile = std::string(logBase, (size_t)(dotLog - logBase)) + "_" + a.Name + ".log";
                av.push_back("-logfile");
                av.push_back(logFile.c_str());
            }
            if (SimNet.Debug)
                Log("%s: Log Slave '%s' dir=%s, fpath=%s\n", appLabel(), a.Name, logDir.c_str(), logFile.c_str());
        }
        // The argument list ends with a null pointer, as a process start expects it.
        av.push_back(nullptr);
        if (SimNet.Debug)
            Log("%s: Starting Slave '%s'\n", appLabel(), a.Name);
        pid_t pid = -1;
        /* the partner's front-end server takes any free port: this program holds its own */
        const char* yp = getenv("YUXPORT");
        // Copied, because changing the variable may invalidate the text that getenv returned.
        // After the change yp only tells whether the variable was set.
        const std::string yuxPort = yp ? yp : "";
        EnvUtils_SetEnv("YUXPORT", "0");
        int err = Plat_SpawnPath(a.Path, av.data(), &pid);
        // Put back before the result is looked at, so a failed start leaves this program's
        // environment as it was.
        EnvUtils_SetEnv("YUXPORT", yp ? yuxPort.c_str() : nullptr);
        if (err != 0) {
            LogErrF(EC_Init, "%s: Can't start slave '%s' from '%s': %s", appLabel(), a.Name, a.Path, strerror(err));
            return -1;
        }
        // Kept so that SimNet_Cleanup can reap the process.
        SimNet.PartnerPid.push_back((int)pid);
    }
    return 0;
}

// One receiver for the own id, one sender for each other application. Without the receiver the
// mode is switched off and -1 returned; without a sender that partner merely gets no data.
int openUdp(void)
{
    if (SimNet.Debug)
        Log("%s: Initialize Ethernet connection\n", appLabel());
    int ql = iGetIntDef(SimNet.Inf, "Eth.QueueLength", 16);
    // Clamped to 1..256: 0 becomes 1 and 1000 becomes 256.
    SimNet.QueueLength = ql < 1 ? 1 : ql > 256 ? 256 : ql;   /* 46668 bytes a slot */
    SimNet.Queue.assign((size_t)SimNet.QueueLength * SIMNET_QUEUE_SLOT, 0);
    // -1 marks a free slot. The queue stands ready before the receiver is opened, since messages
    // may arrive from then on.
    SimNet.QueueUse.assign((size_t)SimNet.QueueLength, -1);
    for (int i = 0; i < SimNet.nAlloc; i++) {
        char key[64];
        snprintf(key, sizeof key, "SimNet%02d.Port", i);
        // Default ports are ten apart: 16670 for the master, 16690 for application 2. All machines
        // must agree on them, as each opens its own port and sends to those of the others.
        const int port = iGetIntDef(SimNet.Inf, key, 16670 + 10 * i);
        snprintf(key, sizeof key, "SimNet%02d.Address", i);
        const char* addr = iGetStringDef(SimNet.Inf, key, "localhost");
        if (!addr || !*addr)
            addr = "localhost";
        if (i == SimNet.AppID) {
            SimNet.Rx = udp_OpenReceiver(addr, port, simnet_UDP_ReadFnc, 0);
            if (!SimNet.Rx) {
                LogErrF(EC_Init, "%s: Can't receive on UDP port %d!", appLabel(), port);
                SimNet.Mode = SimNet_Mode_Off;
                return -1;
            }
        } else {
            // Sender is indexed by application id; the entry of the own id stays null.
            SimNet.Sender[(size_t)i] = udp_OpenSender(addr, port);
            if (!SimNet.Sender[(size_t)i])
                LogWarnF(EC_Init, "%s: Can't send to '%s' port %d: no data goes to '%s'", appLabel(), addr, port,
                         SimNet.App[(size_t)i].Name);
        }
    }
    return 0;
}

// Drops the jobs and the arrays. Transports must be closed before, as they work on these buffers,
// and the name and vehicle pointers are reset because they point into the arrays.
void freeAll(void)
{
    KSCJob_Delete(SimNet.JobIn);
    KSCJob_Delete(SimNet.JobOut);
    SimNet.JobIn = SimNet.JobOut = nullptr;
    for (auto* v : {&SimNet.Role, &SimNet.DStoreDone, &SimNet.Received, &SimNet.XInitVhcl, &SimNet.XInitTr1,
                    &SimNet.XInitTr2}) {
        v->clear();
        v->shrink_to_fit();
    }
    SimNet.App = {};
    SimNet.VhclData = {};
    SimNet.Vhcl = {};
    SimNet.SMElm = {};
    SimNet.Sender = {};
    SimNet.SendBuf = {};
    SimNet.RecvBuf = {};
    SimNet.Queue = {};
    SimNet.QueueUse = {};
    SimNet.nQueued = 0;
    SimNet.AppName = SimNet.RoleName = nullptr;
    SimNet.OwnVhcl = nullptr;
}

} // namespace

// Destroys the record and constructs it again in the same storage, which returns every field to
// its initial value, the data set hook included. What the record points to must be released
// before, or the pointers are lost.
void SimNet_Clear(void)
{
    SimNet.~tSimNet();
    new (&SimNet) tSimNet{};
    helperStop = 0;
    stopped = 0;
}

void SimNet_SetDataSetHook(tSimNet_DataSetHook hook)
{
    // A null hook is ignored, so a hook once set can be replaced but not removed this way.
    if (hook)
        SimNet.DataSetHook = hook;
}

tSimNet_DataSetHook SimNet_GetDataSetHook(void)
{
    return SimNet.DataSetHook;
}

// Has no return value: callers learn the outcome from Mode, which is off after a failure, while
// AppType keeps its role. A run without a SimNet id leaves at once.
void SimNet_Init(void)
{
    std::lock_guard<std::recursive_mutex> g(simnet_RecordLock());
    if (SimCore.SimNetId < 0) {
        SimNet.AppType = SimNet_AppType_None;
        return;
    }
    SimNet.AppID = SimCore.SimNetId;
    SimNet.AppType = SimNet.AppID == 0 ? SimNet_AppType_Master : SimNet_AppType_Slave;
    // Static because AppName goes on pointing to it when one of the early returns below is taken.
    static char nameBuf[24];   /* until the own record exists */
    snprintf(nameBuf, sizeof nameBuf, "SimNet%02d", SimNet.AppID);
    SimNet.AppName = nameBuf;
    if (!SimNet.QueueLockInit && KSTh_MutexInit(&SimNet.QueueLock) == 0)
        SimNet.QueueLockInit = 1;
    // The helper starts before the parameters are read. Should it have to act meanwhile, it waits
    // for the record lock held here.
    SimNet.HelperKind = KSTh_AddKind("SimNet_helper");
    if (SimNet.HelperKind < 0) {
        LogErrF(EC_General, "%s: Can't define thread '%s' (rv=%d)", appLabel(), "SimNet_helper", SimNet.HelperKind);
    } else if (KSTh_GetAttr(SimNet.HelperKind, KSTH_ATTR_THREADED)) {
        /* not as inline work: the loop only ends with the program */
        helperStop = 0;
        KSTh_Create(SimNet.HelperKind, helperLoop);
    }

    SimNet.Inf = InfoCreate();
    const tInfoMsgList* msgs = nullptr;
    const char* path = SimCore_FindConfigFile("SimNetParameters");
    // Negative means nothing usable, positive means errors with the readable part kept. A failed
    // InfoCreate is treated as a failed read; msgs is then still null, which the loop below allows
    // for.
    const int rrv = SimNet.Inf ? iReadFile(&msgs, SimNet.Inf, path, "SimNet Init") : -1;
    if (rrv > 0)
        iPrintErrors(msgs);   /* what could be read is used */
    if (rrv < 0) {
        LogErrF(EC_Init, "%s: Cannot read SimNetParameters file!", appLabel());
        Log("SimNet will be disabled.\n");
        for (int i = 0; msgs && i < msgs->Count; i++)
            Log("%s, Line %d: '%s'\n", msgs->Msg[i].File ? msgs->Msg[i].File : path, msgs->Msg[i].Line,
                msgs->Msg[i].Text ? msgs->Msg[i].Text : "");
        SimNet.Mode = SimNet_Mode_Off;
        InfoDestroy(SimNet.Inf);
        SimNet.Inf = nullptr;
        return;
    }
    SimNet.Debug = iGetIntDef(SimNet.Inf, "Debug", 0);
    if (SimNet.Debug) {
        Log("%s: Init (PID=%d, KS Version=%s)\n", appLabel(), Plat_GetPid(), SimCoreInfo.Version);
        if (SimNet.HelperKind >= 0)
            Log("Created thread '%s' with ThreadID=%d\n", "SimNet_helper",
                (int)KSTh_GetAttr(SimNet.HelperKind, KSTH_ATTR_TID));
    }
    char key[64];
    snprintf(key, sizeof key, "SimNet%02d.EnvVar", SimNet.AppID);
    SimNet.EnvVar = iGetTextOpt(SimNet.Inf, key);
    for (int i = 0; SimNet.EnvVar && SimNet.EnvVar[i]; i++) {
        const char* line = SimNet.EnvVar[i];
        const char* tab = strchr(line, '\t');
        // A line holds name, tab, value: "MY_VAR", a tab and "4" sets MY_VAR to 4. Only the first
        // tab separates, so the value may contain more; a line without one is skipped.
        if (!tab)
            continue;
        std::string name(line, (size_t)(tab - line));
        EnvUtils_SetEnv(name.c_str(), tab + 1);
        if (SimNet.Debug) {
            const char* v = getenv(name.c_str());
            Log("%s: EnvVar - %s=%s\n", appLabel(), name.c_str(), v ? v : "");
        }
    }
    SimNet.EgoTrfVisible = (uint8_t)iGetIntDef(SimNet.Inf, "EgoTrf.Visible", 0);
    // The default 0 is not a valid mode, so the file has to name one.
    const int mode = iGetIntDef(SimNet.Inf, "Mode", 0);
    if (mode != SimNet_Mode_ShM && mode != SimNet_Mode_UDP) {
        LogErrF(EC_Init, "%s: Value '%d' is not valid for parameter '%s'!", "SimNet", mode, "Mode");
        Log("-> Possible values are:\n");
        Log("   - '1' for Shared Memory mode (simulation on a single system)\n");
        Log("   - '2' for Ethernet UDP mode (simulation on multiple systems)\n\n");
        SimNet.Mode = SimNet_Mode_Off;
        return;
    }
    SimNet.Mode = (tSimNet_Mode)mode;
    if (SimNet.Debug)
        Log("%s: Start Initialization (PID=%d)\n", appLabel(), Plat_GetPid());
    int n = iGetIntDef(SimNet.Inf, "nEgoVhcls", 1);
    if (n > SIMNET_MAX_APPS) {
        n = SIMNET_MAX_APPS;
        if (SimNet.AppType == SimNet_AppType_Master)
            LogWarnF(EC_Init, "%s: Parameter '%s' is limited to %d!", appLabel(), "nEgoVhcls", SIMNET_MAX_APPS);
    }
    // Ids count from 0, so two vehicles allow the ids 0 and 1. As AppID is not negative here, this
    // also refuses a count of 0 or less, and nAlloc is at least 1 from here on.
    if (SimNet.AppID >= n) {
        LogErrF(EC_Init, "%s: Committed AppID exceeds number of ego vehicles set in 'SimNetParameters'!\n", appLabel());
        SimNet.Mode = SimNet_Mode_Off;
        free(SimNet.EnvVar);
        SimNet.EnvVar = nullptr;
        iWarnNearMisses(SimNet.Inf, SimCore.Dir.Project);   /* "nEgoVhcl = 2" */
        InfoDestroy(SimNet.Inf);
        SimNet.Inf = nullptr;
        return;
    }
    SimNet.nAlloc = n;
    const size_t N = (size_t)n;
    // Every array indexed by application id gets its final size here. Names, OwnVhcl and the
    // quantities point into them, so a later resize would leave those pointers dangling.
    SimNet.App.assign(N, tSimNetApp{});
    SimNet.VhclData.assign(N, tSimNet_VhclData{});
    SimNet.Vhcl.assign(N, tSimNet_Vhcl{});
    SimNet.SMElm.assign(N, tSimNet_SMElm_App{});
    SimNet.Sender.assign(N, nullptr);
    for (auto* v : {&SimNet.Role, &SimNet.DStoreDone, &SimNet.Received, &SimNet.XInitVhcl, &SimNet.XInitTr1,
                    &SimNet.XInitTr2})
        v->assign(N, 0);
    SimNet.SendBuf.assign(SIMNET_SENDBUF_SIZE, 0);
    SimNet.RecvBuf.assign(SIMNET_RECVBUF_SIZE, 0);
    for (int i = 0; i < n; i++)
        snprintf(SimNet.App[(size_t)i].Name, sizeof SimNet.App[0].Name, "SimNet%02d", i);
    tSimNetApp& own = SimNet.App[(size_t)SimNet.AppID];
    // From here AppName points into the application record instead of nameBuf, and freeAll has to
    // reset it.
    SimNet.AppName = own.Name;
    SimNet.RoleName = own.RoleName;
    SimNet.OwnVhcl = SimNet.VhclData[(size_t)SimNet.AppID].Bytes + 784;
    SimNet.SimParams.nApps = n;
    if (SimNet.AppType == SimNet_AppType_Slave)
        SimCore_SetInstance(own.Name);
    // Last, because it registers addresses in the arrays allocated above.
    declQuants();
}

// Connects the applications once SimNet_Init has filled the record. Returns a negative value on
// failure, and 0 without doing anything when SimNet is not in use or off.
int SimNet_StartApps(void)
{
    std::lock_guard<std::recursive_mutex> g(simnet_RecordLock());
    /* what the program's start reads of the file ends here, on every way out: its misspelt keys
     * are named once (the synchronisation keys at each test run's start) */
    struct StartKeysNamed {
        // Declared after the lock guard, so it is destroyed first and still reads the record under
        // the lock.
        ~StartKeysNamed() { iWarnNearMisses(SimNet.Inf, SimCore.Dir.Project); }
    } named;
    if (SimNet.AppType == SimNet_AppType_None || SimNet.Mode == SimNet_Mode_Off)
        return 0;
    if (!SimNet.DataSetHook)
        LogErrF(EC_Init, "%s: Vehicle function pointer not set!", "SimNet");
    int rv = 0;
    if (SimNet.Mode == SimNet_Mode_ShM) {
        const std::string base = regionBaseName();
        char id[16];
        snprintf(id, sizeof id, "AppID%d", SimNet.AppID);
        int share = SimNet_ShareSize(SimNet.nAlloc), area = 0, elm = (int)sizeof(tSimNet_SMElm_App),
            nElm = SimNet.nAlloc, first = -1;
        if (SimNet.AppType == SimNet_AppType_Master) {
            if (SimNet.Debug)
                Log("%s: Initialize Shared Memory connection for Master\n", appLabel());
            // The region is created before startPartners, because a partner can only open one that
            // already exists.
            rv = SM_Open(&SimNet.ShM, base.c_str(), id, SM_PRIMARY, &share, &area, &elm, &nElm, 1, &first);
            if (rv < 0) {
                LogErrF(EC_Init, "%s: Error creating Shared Memory! (rv=%d)\n", appLabel(), rv);
                SimNet.Mode = SimNet_Mode_Off;
                return rv;
            }
            SM_SetTimeout(SimNet.ShM, iGetDoubleDef(SimNet.Inf, "ShM.Timeout", 999));
            // A failure here leaves the region open and the started partners recorded;
            // SimNet_Cleanup closes and reaps them.
            int prv = startPartners();
            if (prv < 0)
                return prv;
        } else {
            if (SimNet.Debug)
                Log("%s: Initialize Shared Memory connection for Slave\n", appLabel());
            rv = SM_Open(&SimNet.ShM, base.c_str(), id, SM_SECONDARY, &share, &area, &elm, &nElm, 1, &first);
            if (rv < 0) {
                LogErrF(EC_Init, "%s: Error opening Shared Memory! Must be created by master application first. (rv=%d)\n",
                        appLabel(), rv);
                SimNet.Mode = SimNet_Mode_Off;
                return rv;
            }
            SM_SetTimeout(SimNet.ShM, iGetDoubleDef(SimNet.Inf, "ShM.Timeout", 999));
        }
    } else {
        int urv = openUdp();
        if (urv < 0)
            return urv;
    }
    // The jobs only have names so far. Until KSCJob_Setup gives them a period, the due test
    // answers ErrInvalid.
    SimNet.JobIn = KSCJob_New("Sim_In");
    SimNet.JobOut = KSCJob_New("Sim_Out");
    if (SimNet.Debug == 9)
        simnet_LogTypeSizes();
    return rv;
}

// Sends the final message and closes both transports. The helper thread and SimNet_Cleanup can
// both get here; the exchange below lets the first one through and turns the other away.
void simnet_Stop(void)
{
    std::lock_guard<std::recursive_mutex> g(simnet_RecordLock());
    if (stopped.exchange(1))
        return;
    // Noted before anything is closed: without a connection there is nobody to tell and no reason
    // to wait.
    const bool open = SimNet.ShM || SimNet.Rx;
    if (!SimNet.App.empty()) {
        SimNet.State = SimNet_State_Shutdown;
        // The own state is brought up to the core's current cycle and time, so the last message
        // does not carry those of an earlier cycle.
        tSimNet_Basic& b = SimNet.App[(size_t)SimNet.AppID].Basic;
        b.CycleNo = (int32_t)SimCore.CycleNo;
        b.Time = SimCore.Time;
        if (open)
            simnet_SendFinal();
    }
    if (open && SimNet.nAlloc > 1)
        Plat_SleepNs(500000000);   /* the partners read the last message before the region goes */
    // Both transports are closed whatever the mode was, and the pointers cleared so that no later
    // call uses a closed one.
    SM_Cleanup();
    SimNet.ShM = nullptr;
    udp_Cleanup();
    udp_CloseAll();
    SimNet.Rx = nullptr;
    /* The per-application arrays stay until the clean-up: the quantities point into them, and
     * after an emergency stop the main loop (and its front end) still reads them. */
}

// Undoes SimNet_Init and SimNet_StartApps, also after either gave up halfway, and leaves a fresh
// record for another SimNet_Init.
void SimNet_Cleanup(void)
{
    if (SimNet.AppType == SimNet_AppType_None && !SimNet.Inf && SimNet.HelperKind < 0)
        return;
    helperStop = 1;
    // Joined before the record lock is taken: the helper may be waiting for that lock in its
    // emergency stop, and could not end while this thread held it.
    if (SimNet.HelperKind >= 0)
        KSTh_Join(SimNet.HelperKind, 5);
    std::lock_guard<std::recursive_mutex> g(simnet_RecordLock());
    // Before freeAll, because the final message is built from the application records.
    if (SimNet.AppType != SimNet_AppType_None)
        simnet_Stop();
    freeAll();
    for (int pid : SimNet.PartnerPid) {
        int code;
        Plat_WaitProcess((pid_t)pid, 0, &code);   /* reaps a partner that already ended */
    }
    free(SimNet.EnvVar);
    SimNet.EnvVar = nullptr;
    InfoDestroy(SimNet.Inf);
    SimNet.Inf = nullptr;
    // After the stop, which has closed the UDP receiver that uses this lock.
    if (SimNet.QueueLockInit)
        KSTh_MutexDelete(&SimNet.QueueLock);
    SimNet_Clear();
}

// Registers the quantities again after SimNet_Init did so. App is empty when the initialisation
// gave up early; there is then nothing to point to.
void SimNet_DeclQuants(void)
{
    if (SimNet.AppType != SimNet_AppType_None && !SimNet.App.empty())
        declQuants();
}

// Any output pointer may be null, and texts are cut to the given size. Outside SimNet nothing is
// written, so the caller must preset its variables.
void SimNet_GetAppInfo(char* name, int nameSize, int* role, int* appId, int* nApps, char* roleName, int roleSize)
{
    if (SimNet.AppType == SimNet_AppType_None)
        return;
    if (name && nameSize > 0)
        snprintf(name, (size_t)nameSize, "%s", appLabel());
    if (roleName && roleSize > 0)
        snprintf(roleName, (size_t)roleSize, "%s", SimNet.RoleName ? SimNet.RoleName : "");
    if (role)
        *role = SimNet.AppType;
    if (appId)
        *appId = SimNet.AppID;
    if (nApps)
        *nApps = SimNet.SimParams.nApps;
}

// Goes by Mode, not AppType: after a failed initialisation the application keeps its role but
// counts as inactive.
int SimNet_IsActive(void)
{
    return SimNet.Mode != SimNet_Mode_Off ? 1 : 0;
}
