/*
 * The ADTF coupling's module frame: the ADTF parameter file and its settings, the phase
 * functions of the application frame, the synchronisation of the cycle with the framework
 * (modes 1 to 4), the status messages to the front end and the front-end command "adtf".
 *
 * Flags: Active (ADTF.active, cleared by ADTF_Disconnect), Initialized (a settings read that
 * succeeded; never cleared), Errors (the last (re)initialisation failed). The cycle phases work
 * only while active, initialised and without errors; the status goes out regardless.
 *
 * Threads: ADTF_TestRun_Start runs in the test-run start thread and binds; the main thread's
 * ADTF_In stays out of the streams meanwhile (adtf_Binding / inUse below) and delivers nothing
 * while a start or an end thread runs. Everything else is main-thread only.
 */
#include "cosim/adtf/adtfInt.h"

#include "comm/Yux.h"
#include "core/Core.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "platform/Platform.h"
#include "quantities/DDict.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

tADTF       adtf;
tADTFTxHook ADTF_TxHookFct = nullptr;
std::atomic<int> adtf_Binding{0};
// The port and status messages of this file go out through this pointer, so replacing it redirects
// both at once.
int (*adtf_SendAppMsg)(int ch, const void* data, int len) = YuxsMtSendAppMsg;

namespace {

bool   firstInit = true;
// -1 equals none of the status codes, so the first sendStatus() of the program goes out without
// waiting for the repeat time.
int    lastStatus = -1;
double nextStatusTime = 0;   /* s, wall clock */
double nextSubscribeTime = 0;
bool   subTimeoutLogged = false;
std::atomic<int> inUse{0};   /* the main thread is inside the streams (ADTF_In) */

double wallNow(void)
{
    return SimCore.TimeWC;
}

// Resolves a host to its first IPv4 address in dotted form; on failure ok is false and the result
// is empty. The text is copied at once because inet_ntoa reuses one static buffer, and isLocalHost
// compares the results of two calls.
std::string firstAddr(const char* host, bool* ok)
{
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    *ok = getaddrinfo(host, nullptr, &hints, &res) == 0 && res;
    if (!*ok)
        return "";
    std::string s = inet_ntoa(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr);
    freeaddrinfo(res);
    return s;
}

// Tries the cheap answers first (the word localhost, the machine's own name) and only then
// compares resolved addresses. A host that can't be resolved gets a warning and counts as remote,
// since an empty address never matches.
bool isLocalHost(const char* host)
{
    if (strcmp(host, "localhost") == 0)
        return true;
    char own[256] = {};
    if (Plat_HostName(own, sizeof own) == 0 && strcmp(host, own) == 0)
        return true;
    bool ok = false, ownOk = false;
    const std::string a = firstAddr(host, &ok);
    if (!ok)
        LogWarnF(EC_Init, "ADTF: Can't find host \"%s\"", host);
    const std::string b = firstAddr(own, &ownOk);
    return a == b && !a.empty();
}

// Fixed 16-byte message: an 8-byte tag, then the port with its low byte first, the rest zero. Port
// 5000 (0x1388) gives m[8] = 0x88 and m[9] = 0x13.
void sendPortMsg(uint16_t port)
{
    unsigned char m[16] = {};
    memcpy(m, "ADTFport", 8);
    m[8] = (unsigned char)(port & 0xFF);
    m[9] = (unsigned char)(port >> 8);
    adtf_SendAppMsg(2, m, sizeof m);
}

// Hands back a tInfo in every case, empty if no file is configured or found; ADTF.active then
// falls to its default 0 and the interface stays off. The caller owns the result. A name given by
// "Reinit" takes precedence over ADTFParam.FName.
tInfo* readParamFile(void)
{
    tInfo* inf = InfoCreate();
    std::string path;
    std::string shown;
    // Looks in the Config directory of the data path first and then for the name as it stands.
    // InfoFindFile's result is released here with free(), so only the copied string leaves the
    // lambda.
    auto findIn = [](const std::string& name) -> std::string {
        std::string cfg = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Config", name.c_str());
        char* p = InfoFindFile(cfg.c_str(), 0);
        if (!p)
            p = InfoFindFile(name.c_str(), 0);
        std::string r = p ? p : "";
        free(p);
        return r;
    };
    if (!adtf.ParamFName.empty()) {
        shown = adtf.ParamFName;
        path = findIn(shown);
    } else {
        const char* fn = SimCore.SimParam ? iGetStringDef(SimCore.SimParam, "ADTFParam.FName", nullptr) : nullptr;
        if (!fn)
            return inf;   /* not configured: stays inactive, nothing said */
        shown = fn;
        // A variant with the configured extension wins over the plain file: with "adtf.par" and
        // the extension "x", Config/adtf.par.x is taken if it exists. This variant is looked for
        // in Config only.
        if (SimCore.Dir.ConfigExt[0]) {
            std::string withExt = std::string(fn) + "." + SimCore.Dir.ConfigExt;
            std::string cfg = EnvUtils_PathJoin(3, SimCore.Dir.Data, "Config", withExt.c_str());
            if (EnvUtils_IsFile(cfg.c_str()))
                path = cfg;
        }
        if (path.empty())
            path = findIn(shown);
    }
    if (path.empty()) {
        LogWarnF(EC_Init, "ADTF: Parameter file doesn't exist, file '%s'", shown.c_str());
        return inf;
    }
    const tInfoMsgList* msgs = nullptr;
    const int r = InfoRead(&msgs, inf, path.c_str());
    // Neither outcome ends the read: inf is returned with whatever InfoRead put into it, and a key
    // that is needed but missing makes ADTF_ReadSettings give up later.
    if (r < 0) {
        LogWarnF(EC_Init, "ADTF: Can't read parameter file '%s'", path.c_str());
    } else if (r > 0) {
        LogErrF(EC_Init, "ADTF: Syntax error in parameter file '%s'", path.c_str());
        iPrintErrors(msgs);
    }
    return inf;
}

/* Receives everything waiting; the waits of the sync modes call it on each pass. */
void drain(void)
{
    while (ADTF_Recv() > 0) {
    }
}

// The condition is tested before the clock, so one that already holds passes even with a timeout
// of 0. drain() is the one step of the loop that can change the counters tested, so without it
// each wait would run into its timeout.
template <class F> bool waitFor(F done)
{
    // SysGetTime is used here and not wallNow(): the latter only reads a SimCore field, which this
    // loop doesn't update.
    const double t0 = SysGetTime();
    while (!done()) {
        if (SysGetTime() - t0 >= adtf.SyncTimeOut)
            return false;
        drain();
    }
    return true;
}

void syncSimulate(void)
{
    switch (adtf.SyncMode) {
    case 1:
        // Slows the simulation when it runs ahead of the received time stamps. With Time = 10.005
        // s and 10001000 us received since the start, the lag is 0.004 s and the sleep is cut to
        // 2000 us; the rest shows up again in the next cycle. A lag below 0.5 ms is ignored.
        // Without a time stamp at the start there is no pacing.
        if (adtf.StartTStamp > 0) {
            adtf.TimeLag = SimCore.Time - (double)(adtf.LastRxTStamp - adtf.StartTStamp) / 1e6;
            if (adtf.TimeLag >= 0.0005)
                SysSleepUs((int64_t)(std::min(adtf.TimeLag, 0.002) * 1e6));
        }
        break;
    case 2:
        // Counts simulation cycles against an allowance. With the defaults 100 and 0, counts 1 to
        // 100 pass at once and count 101 waits until receiving sets the counter back. After a
        // timeout it restarts at 0, so the next wait comes only after another full allowance.
        adtf.SyncCycles++;
        if (!waitFor([] { return adtf.SyncCycles <= (int)adtf.ExpUpdCycles + (int)adtf.MaxPermDev; })) {
            LogWarnF(EC_Sim, "ADTF: TimeOut waiting for '%s'\nCheck if adtf is ready and if expected receive cycles are set correct",
                     adtf.SyncStream.c_str());
            adtf.SyncCycles = 0;
        }
        break;
    case 3: {
        // Both counters are compared in whole steps. With SyncStep 10, 25 sent and 12 received
        // give 2 against 1, so the cycle waits until 20 are received; a MaxPermDev of 8 makes it
        // (12 + 8) / 10 = 2 and lets it pass.
        auto outQ = [] { return adtf.SyncSent / adtf.SyncStep; };
        auto inQ = [] { return (adtf.SyncRecv + adtf.MaxPermDev) / adtf.SyncStep; };
        if (!waitFor([&] { return outQ() <= inQ(); })) {
            LogWarnF(EC_Sim,
                     "ADTF: TimeOut waiting for signal \n(SyncCounter: out = %d, in = %d / Counter: out = %d, in = %d)\nCheck if adtf is running and if the streams for synchronization are set correct.",
                     (int)outQ(), (int)inQ(), (int)adtf.SyncSent, (int)adtf.SyncRecv);
            // Treats the missing receptions as done; otherwise the same gap would cost a full
            // timeout in every following cycle.
            adtf.SyncRecv = adtf.SyncSent;
        }
        break;
    }
    case 4:
        if (!adtf.SyncSigInPtr || !adtf.SyncSigOutPtr)
            break;
        // The simulation may be one count ahead of its partner: from 0 and 0 the first cycle
        // passes and raises the out counter to 1, the second waits until 1 has come back. The out
        // counter also moves on after a timeout.
        if (!waitFor([] { return *adtf.SyncSigInPtr >= *adtf.SyncSigOutPtr; }))
            LogWarnF(EC_Sim, "ADTF: TimeOut waiting for Sync-Counter (out = %d, in = %d)\nCheck if adtf is running and if sync-signals are mapped properly",
                     (int)*adtf.SyncSigOutPtr, (int)*adtf.SyncSigInPtr);
        (*adtf.SyncSigOutPtr)++;
        break;
    default:
        break;
    }
}

bool working(void)
{
    return adtf.Active && adtf.Initialized && !adtf.Errors;
}

// Code 4 stands for inactive or not subscribed; otherwise SubState itself (1 or 2) is sent. A
// changed code goes out at once, an unchanged one only when 5 s have passed since the last
// message, so the call is cheap enough for each cycle.
void sendStatus(void)
{
    const int code = !adtf.Active || adtf.SubState == 0 ? 4 : (int)adtf.SubState;
    if (code == lastStatus && wallNow() <= nextStatusTime)
        return;
    nextStatusTime = wallNow() + 5.0;
    lastStatus = code;
    unsigned char m[16] = {};
    memcpy(m, "ADTFstat", 8);
    m[8] = (unsigned char)code;
    adtf_SendAppMsg(2, m, sizeof m);
}

// An input line needs a name and a DDL name, an output line an update rate as well; shorter lines
// are passed over without a message. The streams are appended to the lists, so these must have
// been cleared before a new read.
int readStreams(tInfo* inf, const char* key, bool in)
{
    const char** lines = iGetTextOpt(inf, key);
    if (!lines)
        return 0;
    for (const char** l = lines; *l; l++) {
        // The field widths in the sscanf formats (127 and 63) are these sizes less the terminating
        // zero, and they match Name and DDLName of tADTFStream. The strcpy calls below rely on
        // this, so change all of them together.
        char name[128], ddl[64];
        unsigned rate = 0;
        const int n = in ? sscanf(*l, "%127s %63s", name, ddl) : sscanf(*l, "%127s %63s %u", name, ddl, &rate);
        if (n < (in ? 2 : 3))
            continue;
        auto s = std::make_unique<tADTFStream>();
        strcpy(s->Name, name);
        strcpy(s->DDLName, ddl);
        s->UpdRate = rate;
        s->Input = in ? 1 : 0;
        char k[200];
        snprintf(k, sizeof k, "ADTF.%s.showDDict", name);
        s->ShowDDict = iGetIntDef(inf, k, 0) != 0;
        (in ? adtf.InStreams : adtf.OutStreams).push_back(std::move(s));
    }
    free(lines);
    return 0;
}

// The sync counters are used through uint32_t pointers, so an element of any other size than 4
// bytes is refused. The size logged is what ADTF_BindPointer returned.
int bindSyncSignal(const std::string& name, uint32_t** ptr)
{
    const int sz = ADTF_BindPointer(name.c_str(), reinterpret_cast<void**>(ptr));
    if (sz != 4) {
        LogErrF(EC_Init, "ADTF: Can't get correct sync-signal '%s', got variable size of '%d' but expected '4'",
                name.c_str(), sz);
        return -1;
    }
    return 0;
}

} // namespace

tInfo* ADTF_ReadParamFile(void)
{
    return readParamFile();
}

tADTFStream* ADTF_FindInStream(const char* name)
{
    for (auto& s : adtf.InStreams)
        if (strcmp(s->Name, name) == 0)
            return s.get();
    return nullptr;
}

// Stops with -1 at the first setting that is missing or unusable and leaves what was set up so far
// to the caller, who disconnects. HostName and DDLFName are pointers obtained from inf, not
// copies, so adtf.Inf has to live as long as they are in use.
int ADTF_ReadSettings(void)
{
    tInfo* inf = adtf.Inf;
    adtf.HostName = iGetString(inf, "ADTF.hostname");
    if (!adtf.HostName)
        return -1;
    const bool local = adtf.HostName[0] && isLocalHost(adtf.HostName);
    const uint16_t adtfPort = (uint16_t)(iGetIntDef(inf, "ADTF.ADTFPort", 0) & 0xFFFF);
    const uint16_t ksPort = (uint16_t)(iGetIntDef(inf, "ADTF.KSPort", 0) & 0xFFFF);
    uint16_t base;
    if (adtfPort && ksPort) {
        base = std::min(adtfPort, ksPort);
    } else {
        // iGetInt's value alone doesn't tell a missing key, so the error counter is compared
        // before and after the call.
        const int e0 = Log_nError;
        const int p = iGetInt(inf, "ADTF.Port");
        if (Log_nError != e0 || p == 0)
            return -1;
        base = (uint16_t)p;
    }
    // The two ends take neighbouring ports. With base 5000 and a framework on this machine, 5001
    // is the local port and 5000 the remote one; with a framework on another host it is the other
    // way round.
    adtf.LocalPort = local ? (uint16_t)(base + 1) : base;
    adtf.RemotePort = local ? base : (uint16_t)(base + 1);
    // Tells the front end the base port when the two configured ports are in the opposite order to
    // the one just assigned, e.g. a local framework with ADTFPort 5001 and KSPort 5000.
    if (adtfPort && ksPort && ((local && ksPort < adtfPort) || (!local && adtfPort < ksPort)))
        sendPortMsg(base);

    adtf.DDLFName = iGetString(inf, "ADTF.DDL_filename");
    if (!adtf.DDLFName)
        return -1;
    adtf.SyncMode = iGetIntDef(inf, "ADTF.Sync.Mode", 0);
    adtf.SyncStream = iGetStringDef(inf, "ADTF.Sync.StreamName", "");
    adtf.SyncStreamOut = iGetStringDef(inf, "ADTF.Sync.StreamNameOut", "");
    adtf.ExpUpdCycles = (uint16_t)(iGetIntDef(inf, "ADTF.Sync.ExpUpdCycleCount", 100) & 0xFFFF);
    adtf.MaxPermDev = (unsigned)iGetIntDef(inf, "ADTF.Sync.MaxPermDev", 0);
    const int step = iGetIntDef(inf, "ADTF.Sync.Step", 1);
    // Mode 3 divides by the step, so 0 is replaced by 1.
    adtf.SyncStep = step == 0 ? 1u : (unsigned)step;
    adtf.SyncTimeOut = iGetDoubleDef(inf, "ADTF.Sync.TimeOut", 1.0);
    adtf.SyncSigIn = iGetStringDef(inf, "ADTF.Sync.SigNameIn", "");
    adtf.SyncSigOut = iGetStringDef(inf, "ADTF.Sync.SigNameOut", "");
    adtf.SubState = 0;
    adtf.UseDVA = SimCore.SimParam ? iGetIntDef(SimCore.SimParam, "ADTF.useDVA", 1) : 1;
    if (!adtf.HostName[0] || !adtf.DDLFName[0])
        return -1;

    // The order matters from here on: the DDL is parsed for the streams in the lists, and the
    // stream maps, the quantities and the sync signals need the elements that the parsing creates.
    readStreams(inf, "ADTF.Stream.In", true);
    readStreams(inf, "ADTF.Stream.Out", false);
    if (ADTF_ReadDDL() < 0)
        return -1;
    if (ADTF_OpenSockets() < 0)
        return -1;
    // Dynamic streams get no stream map: their elements are built anew each time a count changes.
    for (auto* list : {&adtf.InStreams, &adtf.OutStreams})
        for (auto& s : *list)
            if (!s->Dynamic)
                ADTF_ReadStreamMap(inf, s.get());
    ADTF_DeclStreamQuants();

    // Both signals are bound before the result is looked at, so one run reports errors in both. A
    // failure here only switches the synchronisation off; the interface itself still starts.
    if (adtf.SyncMode == 4) {
        if (adtf.SyncSigIn.empty() || adtf.SyncSigOut.empty()) {
            LogErrF(EC_Init, "ADTF: Sync signals are not defined");
            adtf.SyncMode = 0;
        } else {
            const int a = bindSyncSignal(adtf.SyncSigIn, &adtf.SyncSigInPtr);
            const int b = bindSyncSignal(adtf.SyncSigOut, &adtf.SyncSigOutPtr);
            if (a < 0 || b < 0)
                adtf.SyncMode = 0;
        }
    }

    const double dt = SimCore.DeltaT > 0 ? SimCore.DeltaT : 0.001;
    long long load = 0;
    // Sums the elements sent per millisecond, rounded after each stream. 5000 elements every 10
    // cycles are 500 per cycle, hence 500 per ms at a step of 1 ms and 1000 at 0.5 ms. Streams
    // with update rate 0 are never sent and don't count.
    for (auto& s : adtf.OutStreams)
        if (s->UpdRate)
            load = (long long)((double)(s->nElem / s->UpdRate) * 0.001 / dt + 0.5 + (double)load);
    if (load > 10000) {
        LogErrF(EC_Init, "Too many elements to send per ms(%d) (Maximum is 10000)", (int)load);
        return -1;
    }

    Log("ADTF module initialized:\n");
    Log("Input-Streams (%d):\n", (int)adtf.InStreams.size());
    for (auto& s : adtf.InStreams) {
        if (s->Dynamic)
            Log(" * '%s' (dynamic)\n", s->Name);
        else
            Log(" * '%s' (%u elements, serialized size = %u B, deserialized size: %u B)\n", s->Name, s->nElem,
                s->SerSize, s->MemSize);
    }
    Log("Output-Streams (%d):\n", (int)adtf.OutStreams.size());
    for (auto& s : adtf.OutStreams) {
        if (s->Dynamic)
            Log(" * '%s' (dynamic, update rate: %hu)\n", s->Name, (unsigned short)s->UpdRate);
        else
            Log(" * '%s' (%u elements, update rate: %hu, serialized size = %u B, deserialized size: %u B)\n", s->Name,
                s->nElem, (unsigned short)s->UpdRate, s->SerSize, s->MemSize);
    }
    adtf.Initialized = 1;
    return 0;
}

// Serves the program start as well as "Reinit". It returns 0 even when the settings fail; the
// outcome is found in Active and Errors.
int ADTF_Init(void)
{
    if (firstInit) {
        adtf.ParamFName.clear();
        adtf.Inf = nullptr;
        ADTF_TxHookFct = nullptr;
        firstInit = false;
    }
    // The teardown has a fixed order: unsubscribing needs the sockets still open, and the streams
    // and parts are released before the tInfo that HostName and DDLFName come from is destroyed.
    ADTF_Disconnect();
    ADTF_Cleanup();
    /* the clocks restart with the program's wall clock (a program started anew in one process) */
    nextSubscribeTime = 0;
    ADTF_ResetRecvDeadline();
    InfoDestroy(adtf.Inf);
    adtf.Inf = readParamFile();
    adtf.Active = iGetBoolDef(adtf.Inf, "ADTF.active", 0);
    if (adtf.Active) {
        if (ADTF_ReadSettings() < 0) {
            LogWarnF(EC_Init, "ADTF: Errors in initialization - interface is inactive");
            adtf.Errors = 1;
            ADTF_Disconnect();
        } else {
            adtf.Errors = 0;
        }
    }
    /* the settings are read (or given up at a key that is missing): the file's misspelt keys are
     * named once per read */
    iWarnNearMisses(adtf.Inf, SimCore.Dir.Project);
    return 0;
}

int ADTF_In(void)
{
    if (!working())
        return 0;
    // inUse is set before adtf_Binding is tested, while the start thread sets adtf_Binding before
    // it tests inUse. With both atomics in this order at least one side sees the other; testing
    // first would let both into the streams together.
    inUse.store(1);
    if (adtf_Binding.load()) {
        inUse.store(0);
        return 0;
    }
    drain();
    const int st = SimCore.State;
    // Takes the zero point for the synchronisation in the last cycle before the simulation: mode 1
    // measures from this time stamp, modes 3 and 4 start with equal counters.
    if (st == SCState_StartLastCycle) {
        adtf.StartTStamp = adtf.LastRxTStamp;
        if (adtf.SyncMode == 3)
            adtf.SyncSent = adtf.SyncRecv = 0;
        if (adtf.SyncMode == 4 && adtf.SyncSigInPtr && adtf.SyncSigOutPtr)
            *adtf.SyncSigInPtr = *adtf.SyncSigOutPtr = 0;
    } else if (st == SCState_Simulate) {
        // The wait comes before the delivery below, so streams completed during the wait still
        // reach their quantities in this cycle.
        syncSimulate();
    }
    /* while a start or end thread builds or parks the quantities nothing is delivered: the
     * complete streams wait for the next cycle after it */
    if (st != SCState_StartWait && st != SCState_EndWait) {
        for (auto& s : adtf.InStreams) {
            if (s->Status == ADTF_ST_Complete)
                ADTF_DeliverStream(s.get());
            // The state is reset for each input stream, not just for the delivered ones, so a
            // stream found at Filling goes back to Idle too.
            s->Status = ADTF_ST_Idle;
        }
    }
    inUse.store(0);
    return 0;
}

// An inactive interface answers 1 so that it doesn't hold up a start. After the deadline the error
// is logged once per start, and the answer stays 0 until the subscription succeeds.
int ADTF_RampUpReady(void)
{
    if (!adtf.Active)
        return 1;
    if (adtf.Initialized && adtf.SubState == 2)
        return 1;
    if (wallNow() > adtf.SubDeadline && !subTimeoutLogged) {
        subTimeoutLogged = true;
        LogErrF(EC_Init, "ADTF TimeOut: Can't subscribe to ADTF!");
    }
    return 0;
}

int ADTF_Out(void)
{
    if (!working())
        return 0;
    const int st = SimCore.State;
    if (st != SCState_Simulate && st != SCState_Idle && st != SCState_StartWait && st != SCState_StartWaitAnim &&
        st != SCState_EndIdleGet)
        return 0;
    // While unsubscribed, the request is repeated at most once per second in the states let
    // through above; stream data goes out only when subscribed and in Simulate.
    if (adtf.SubState <= 1) {
        adtf.SubState = 1;
        if (wallNow() > nextSubscribeTime) {
            nextSubscribeTime = wallNow() + 1.0;
            ADTF_SendCtrl("subscribe");
        }
    }
    if (adtf.SubState != 2 || st != SCState_Simulate)
        return 0;
    ADTF_CopySendParts();
    const uint32_t cyc = SimCore.CycleNo;
    for (auto& s : adtf.OutStreams) {
        if (s->UpdRate == 0 || s->DueCycle > cyc)
            continue;
        // The planned cycle is kept for the hook, since DueCycle moves on before the hook is
        // asked. A stream that the hook rejects therefore waits a full UpdRate and isn't counted
        // in SyncSent.
        const uint64_t due = s->DueCycle;
        // With rate 10 and due cycle 100, sending in cycle 100 makes 110 due. If the current cycle
        // is already 250, 110 lies in the past and 260 is taken instead.
        s->DueCycle += s->UpdRate;
        /* the cycle number runs on outside Simulate: a due cycle left behind does not make up
         * for the cycles missed with a burst of sends */
        if (s->DueCycle <= cyc)
            s->DueCycle = (uint64_t)cyc + s->UpdRate;
        if (ADTF_TxHookFct && ADTF_TxHookFct(s->Name, cyc, due) < 0)
            continue;
        if (adtf.SyncMode == 3 && adtf.SyncStreamOut == s->Name)
            adtf.SyncSent++;
        s->Status = ADTF_ST_Filling;
        ADTF_FillStream(s.get());
        s->Status = ADTF_ST_Complete;
        ADTF_SendStream(s.get());
    }
    return 0;
}

void ADTF_SendStatus(void)
{
    sendStatus();
}

int ADTF_TestRun_Start(void)
{
    if (!adtf.Active)
        return 0;
    if (!adtf.Initialized) {
        if (adtf.Errors) {
            LogErrF(EC_Init, "ADTF: Errors exist");
            Log("Check for errors and retry\n");
            return 0;
        }
        LogWarnF(EC_Init, "Initilizing ADTF module has not finished, please retry again");
    }
    // From here ADTF_In turns back at its entry; the loop waits for a call already inside. Only
    // then may the element links and parts be changed, and they have to be finished before the
    // flag is cleared.
    adtf_Binding.store(1);
    while (inUse.load())
        std::this_thread::yield();
    ADTF_LinkQuants();
    ADTF_BindParts();
    adtf_Binding.store(0);
    // The 30 s for the subscription start after the binding, so the time spent waiting and linking
    // isn't taken from them. ADTF_RampUpReady checks this deadline.
    adtf.SubDeadline = wallNow() + 30.0;
    subTimeoutLogged = false;
    DDictReady();
    return 0;
}

// Returns -1 for a message that isn't meant for this module or holds an unknown command. The
// message isn't assumed to end with a zero, so each comparison is preceded by a length check.
int ADTF_YuxMsgEval(int channel, char* msg, int len, int)
{
    if (channel != 2 || len < 4 || memcmp(msg, "adtf", 4) != 0)
        return -1;
    const char* cmd = msg + 4;
    const int rest = len - 4;
    if (rest >= 6 && memcmp(cmd, "Reinit", 6) == 0) {
        // The file name starts behind the 10 bytes "adtfReinit", and the last byte of the message
        // is taken as its terminator. "adtfReinitmy.par" with its zero has len 17, so up to 6
        // characters are copied: "my.par". Without a name the previous ParamFName stays in force.
        if (len - 10 >= 2)
            adtf.ParamFName.assign(msg + 10, strnlen(msg + 10, (size_t)(len - 11)));
        ADTF_Init();
        return 0;
    }
    if (rest >= 4 && memcmp(cmd, "Stop", 4) == 0) {
        ADTF_Disconnect();
        return 0;
    }
    return -1;
}

// Can be called repeatedly: the unsubscribe goes out only while SubState isn't 0, and it has to
// precede closing the sockets. The status is sent last, after Active is cleared, so that it
// reports code 4.
void ADTF_Disconnect(void)
{
    if (adtf.SubState != 0) {
        ADTF_SendCtrl("unsubscribe");
        adtf.SubState = 0;
    }
    ADTF_CloseSockets();
    ADTF_UndeclQuants();
    adtf.Active = 0;
    sendStatus();
}

void ADTF_Cleanup(void)
{
    for (auto* list : {&adtf.InStreams, &adtf.OutStreams}) {
        for (auto& s : *list)
            ADTF_FreeStream(s.get());
        list->clear();
    }
    ADTF_ReleaseParts();
    // The sync signals were bound to elements of the streams just freed; the null pointers make
    // mode 4 skip its work until they are bound again.
    adtf.SyncSigInPtr = adtf.SyncSigOutPtr = nullptr;
    // An ordinary reinitialisation keeps the file name from "Reinit" and leaves the tInfo to
    // ADTF_Init. Only the shutdown drops both, together with the two strings that come from the
    // tInfo.
    if (SimCore.State == SCState_ShutDown) {
        adtf.ParamFName.clear();
        InfoDestroy(adtf.Inf);
        adtf.Inf = nullptr;
        adtf.HostName = adtf.DDLFName = nullptr;
    }
}
