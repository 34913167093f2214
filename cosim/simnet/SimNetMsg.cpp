/*
 * The SimNet records' layout checks, the size table, and the state machine: the master's
 * simnet_StateUpdate and how every application follows the state it received.
 *
 * Master states: Init -> Idle (all idle) -> StartSim (start handshake ready) -> Simulate (the
 * master's core in StartLastCycle) <-> Pause (the master's core) ; StartSim/Simulate/Pause ->
 * End (any application ends) -> EndWait (none starting, simulating or pausing) -> Idle.
 * Idle -> Init when one reports Init. Shared memory: any application in ShutDown -> 8, final.
 */
#include "cosim/simnet/simnetInt.h"

#include "base/Log.h"
#include "core/SimCore.h"

#include <cstring>

// Fixes the byte layout of the exchanged records at compile time, vets received datagrams and
// steers the run state of the co-simulation. A datagram passes simnet_MsgCheck before its contents
// are used. On the master, simnet_StateUpdate turns the core states reported in SimNet.App into
// SimNet.CfgState. On a slave it copies the received SimNet.State, and simnet_FollowState turns
// that same state into requests to SimCore. Both work on the global SimNet record and do nothing
// while there is no application type or no application table.
#define SN_SIZE(T, n) static_assert(sizeof(T) == (n), #T)
#define SN_OFF(T, f, n) static_assert(offsetof(T, f) == (n), #T "." #f)

SN_SIZE(tSimNet_Mode, 1);
SN_SIZE(tSimNet_MsgIDs, 1);
SN_SIZE(tSimNet_AppType, 1);
SN_SIZE(tSimNet_State, 1);
SN_SIZE(tSimNet_SimStart, 1);
// Eighteen doubles, 18 * 8 = 144. This block is embedded in the vehicle, trailer and traffic
// records, so a change here moves the offsets checked below it.
SN_SIZE(tSimNet_MainPos, 144);
// 144 + 8 + 4 = 156 holds only under the header's pack(1); natural alignment of the doubles would
// round the record up to 160.
SN_SIZE(tSimNet_TrElm, 156);
SN_OFF(tSimNet_TrElm, d, 144);
SN_OFF(tSimNet_TrElm, TrfIdx, 152);
SN_SIZE(tSimNet_TrfElm, 148);
SN_OFF(tSimNet_TrfElm, Pos, 4);
SN_SIZE(tSimNet_VhclElm, 300);
SN_OFF(tSimNet_VhclElm, omega, 144);
SN_OFF(tSimNet_VhclElm, SteerAng, 192);
SN_OFF(tSimNet_VhclElm, PoI_GCS_Long, 288);
SN_OFF(tSimNet_VhclElm, TrfIdx, 296);
// tSimNet_SMElm_App reserves this record as a plain array of 1088 bytes, so a change of this size
// has to be made there too, with the offsets that follow it.
SN_SIZE(tSimNet_VhclData, 1088);
SN_SIZE(tSimNet_TrfData, 304);
SN_OFF(tSimNet_TrfData, CycleUse, 148);
SN_OFF(tSimNet_TrfData, Time, 152);
SN_OFF(tSimNet_TrfData, Filter, 160);
SN_SIZE(tSimNet_Basic, 24);
SN_OFF(tSimNet_Basic, CycleUse, 12);
SN_OFF(tSimNet_Basic, Time, 16);
SN_SIZE(tSimNet_TestRun, 552);
SN_OFF(tSimNet_TestRun, Name, 32);
SN_OFF(tSimNet_TestRun, FName, 288);
SN_OFF(tSimNet_TestRun, Cfg, 544);
SN_OFF(tSimNet_TestRun, DStoreMode, 548);
SN_SIZE(tSimNet_UserData, 1032);
SN_SIZE(tSimNet_NValData, 4);
SN_SIZE(tSimNet_KValData, 4);
SN_SIZE(tSimNet_SimParams, 3224);
SN_OFF(tSimNet_SimParams, TestRun, 16);
SN_OFF(tSimNet_SimParams, NVal, 568);
SN_OFF(tSimNet_SimParams, KVal, 1600);
SN_OFF(tSimNet_SimParams, ResBasePath, 2632);
SN_OFF(tSimNet_SimParams, K_pos, 3144);
SN_OFF(tSimNet_SimParams, K_vel, 3152);
SN_OFF(tSimNet_SimParams, K_Filter, 3160);
SN_OFF(tSimNet_SimParams, Timeout_StartLastCycle, 3168);
SN_OFF(tSimNet_SimParams, tStart, 3176);
SN_OFF(tSimNet_SimParams, OutOffset, 3184);
SN_OFF(tSimNet_SimParams, dt, 3192);
SN_OFF(tSimNet_SimParams, Timeout, 3200);
SN_OFF(tSimNet_SimParams, ShMTimeout, 3208);
SN_OFF(tSimNet_SimParams, EthTimeout, 3216);
SN_OFF(tSimNet_SimParams, DStoreSlaves, 3220);
SN_OFF(tSimNet_SimParams, Debug, 3221);
SN_SIZE(tSimNet_TLCtrlElm, 16);
SN_OFF(tSimNet_TLCtrlElm, tRemain, 8);
SN_SIZE(tSimNet_Vhcl, 912);
SN_SIZE(tSimNet_SMElm_Share, 96168);
// With a single role flag the parameters begin at 129 + 1 = 130. In an area for nAlloc
// applications they begin at 129 + nAlloc, so the member offset of this struct fits one
// application and SimNet_ShareParamsOffset gives the general one.
SN_OFF(tSimNet_SMElm_Share, SimParams, SIMNET_SHARE_ROLES + 1);
SN_SIZE(tSimNet_SMElm_App, 2164);
SN_OFF(tSimNet_SMElm_App, Basic, 1032);
SN_OFF(tSimNet_SMElm_App, VhclData, 1056);
SN_OFF(tSimNet_SMElm_App, AppID, 2144);
SN_OFF(tSimNet_SMElm_App, AppName, 2145);
SN_OFF(tSimNet_SMElm_App, AppType, 2161);
SN_OFF(tSimNet_SMElm_App, DStoreDone, 2162);
SN_SIZE(tSimNet_Msg_Hdr, 40);
SN_OFF(tSimNet_Msg_Hdr, Magic, 24);
SN_OFF(tSimNet_Msg_Hdr, AppID, 32);
SN_OFF(tSimNet_Msg_Hdr, MsgID, 36);
SN_OFF(tSimNet_Msg_Hdr, AppType, 37);
SN_SIZE(tSimNet_Msg_M2S_Idle, 176);
SN_OFF(tSimNet_Msg_M2S_Idle, Reserved, 41);
SN_SIZE(tSimNet_Msg_S2MS_Idle, 40);
SN_SIZE(tSimNet_Msg_M2S_StartSim, 3368);
SN_OFF(tSimNet_Msg_M2S_StartSim, State, 3264);
// The role flags come last before the padding, so a sender can cut the record after nAlloc of
// them: 3268 + nAlloc bytes, which for 100 applications is the full 3368.
SN_OFF(tSimNet_Msg_M2S_StartSim, Roles, 3265);
SN_SIZE(tSimNet_Msg_S2MS_StartSim, 40);
SN_SIZE(tSimNet_Msg_M2S_Simulate, 46668);
SN_OFF(tSimNet_Msg_M2S_Simulate, TAccel, 40);
SN_OFF(tSimNet_Msg_M2S_Simulate, Vhcl, 48);
SN_OFF(tSimNet_Msg_M2S_Simulate, nTrailer, 348);
SN_OFF(tSimNet_Msg_M2S_Simulate, State, 352);
SN_OFF(tSimNet_Msg_M2S_Simulate, Tr, 354);
// 668 is the fixed part that SimNet_M2S_SimulateLen starts from; the traffic objects and traffic
// lights follow it.
SN_OFF(tSimNet_Msg_M2S_Simulate, Trf, 668);
SN_SIZE(tSimNet_Msg_S2MS_Simulate, 660);
SN_OFF(tSimNet_Msg_S2MS_Simulate, Tr, 340);
SN_OFF(tSimNet_Msg_S2MS_Simulate, nTrailer, 652);
SN_SIZE(tSimNet_Msg_M2S_End, 44);
SN_OFF(tSimNet_Msg_M2S_End, DStoreDone, 41);
SN_SIZE(tSimNet_Msg_S2MS_End, 44);
SN_SIZE(tSimNet_Msg_Cleanup, 44);
SN_SIZE(tSimNet_Msg_UserData, 1072);
SN_OFF(tSimNet_Msg_UserData, Data, 48);
SN_SIZE(tSimNet_Union_Msg, 46668);
// The largest message has to fill a queue slot exactly, so a bigger union means changing the slot
// size with it.
static_assert(sizeof(tSimNet_Union_Msg) == SIMNET_QUEUE_SLOT);
static_assert(SimNet_ShareSize(1) == (int)sizeof(tSimNet_SMElm_Share));

#define SN_ROW(T) {#T, sizeof(T)}
const tSimNet_TypeSize SimNet_TypeSizes[] = {
    SN_ROW(tSimNet_Mode), SN_ROW(tSimNet_MsgIDs), SN_ROW(tSimNet_AppType), SN_ROW(tSimNet_State),
    SN_ROW(tSimNet_SimStart), SN_ROW(tSimNet_MainPos), SN_ROW(tSimNet_TrElm), SN_ROW(tSimNet_TrfElm),
    SN_ROW(tSimNet_VhclElm), SN_ROW(tSimNet_VhclData), SN_ROW(tSimNet_TrfData), SN_ROW(tSimNet_Basic),
    SN_ROW(tSimNet_TestRun), SN_ROW(tSimNet_UserData), SN_ROW(tSimNet_NValData), SN_ROW(tSimNet_KValData),
    SN_ROW(tSimNet_SimParams), SN_ROW(tSimNet_TLCtrlElm), SN_ROW(tSimNet_Vhcl), SN_ROW(tSimNet_SMElm_Share),
    SN_ROW(tSimNet_SMElm_App), SN_ROW(tSimNet_Msg_Hdr), SN_ROW(tSimNet_Msg_M2S_Idle),
    SN_ROW(tSimNet_Msg_S2MS_Idle), SN_ROW(tSimNet_Msg_M2S_StartSim), SN_ROW(tSimNet_Msg_S2MS_StartSim),
    SN_ROW(tSimNet_Msg_M2S_Simulate), SN_ROW(tSimNet_Msg_S2MS_Simulate), SN_ROW(tSimNet_Msg_M2S_End),
    SN_ROW(tSimNet_Msg_S2MS_End), SN_ROW(tSimNet_Msg_Cleanup), SN_ROW(tSimNet_Msg_UserData),
    SN_ROW(tSimNet_Union_Msg),
};
const int SimNet_nTypeSizes = (int)(sizeof SimNet_TypeSizes / sizeof SimNet_TypeSizes[0]);

void simnet_LogTypeSizes(void)
{
    // The width argument pads an empty string so that the equals signs line up in column 26 after
    // the name; the longest names have 25 characters and still get one space.
    for (const tSimNet_TypeSize& t : SimNet_TypeSizes)
        Log("sizeof(%s)%*s= %d\n", t.Name, (int)(26 - strlen(t.Name)), "", (int)t.Size);
}

const char* SimNet_StateName(int state)
{
    switch (state) {
    case SimNet_State_Init: return "Init";
    case SimNet_State_Idle: return "Idle";
    case SimNet_State_StartSim: return "StartSim";
    case SimNet_State_Simulate: return "Simulate";
    case SimNet_State_End: return "End";
    case SimNet_State_EndWait: return "EndWait";
    case SimNet_State_Shutdown: return "Shutdown";
    case SimNet_State_Pause: return "Pause";
    default: return "Unknown";
    }
}

// Works out in need the smallest length that the message kind allows, with -1 for a kind sent in
// the wrong direction, and compares it with len at the end. Longer datagrams pass as long as they
// fit the union. A record type added to the message ids needs a case here, or it is refused.
int simnet_MsgCheck(const void* data, int len, int nAlloc, int nTrf, int nTL)
{
    if (!data || len < (int)sizeof(tSimNet_Msg_Hdr) || len > (int)sizeof(tSimNet_Union_Msg))
        return -1;
    // The header is copied out because the receive buffer need not be aligned for its fields.
    tSimNet_Msg_Hdr h;
    memcpy(&h, data, sizeof h);
    static const char magic[8] = {'S', 'i', 'm', 'N', 'e', 't', 0, 0};
    // nAlloc is tested before the cast, since a negative value would turn into a huge unsigned
    // limit. AppID is unsigned, so the upper bound is enough for using it as an index.
    if (memcmp(h.Magic, magic, sizeof magic) != 0 || nAlloc < 1 || nAlloc > SIMNET_MAX_APPS ||
        h.AppID >= (uint32_t)nAlloc)
        return -1;
    // Id 0 belongs to the master and every other id to a slave; a sender whose type disagrees with
    // its id is refused.
    if (h.AppType != (h.AppID == 0 ? SimNet_AppType_Master : SimNet_AppType_Slave))
        return -1;
    const bool fromMaster = h.AppType == SimNet_AppType_Master;
    const auto* b = static_cast<const unsigned char*>(data);
    int need;
    switch (h.MsgID) {
    case SimNet_Msg_M2S_Idle: need = fromMaster ? (int)sizeof(tSimNet_Msg_M2S_Idle) : -1; break;
    case SimNet_Msg_S2MS_Idle:
    case SimNet_Msg_S2MS_StartSim: need = fromMaster ? -1 : (int)sizeof(tSimNet_Msg_Hdr); break;
    case SimNet_Msg_M2S_StartSim: need = fromMaster ? SimNet_M2S_StartSimLen(nAlloc) : -1; break;
    case SimNet_Msg_M2S_Simulate:
        // The two counts come from the caller, not from the datagram. Bounding them first keeps
        // the length within the union: 300 and 100 give 668 + 44400 + 1600 = 46668.
        if (nTrf < 0 || nTrf > SIMNET_MAX_TRFOBJS || nTL < 0 || nTL > SIMNET_MAX_TLCTRL)
            return -1;
        need = fromMaster ? SimNet_M2S_SimulateLen(nTrf, nTL) : -1;
        // The trailer count at offset 348 lies inside the fixed 668 bytes, so it may be read once
        // len has reached need.
        if (need > 0 && len >= need && h.Basic.SCState == SCState_StartLastCycle) {
            int32_t nTr;   /* the trailer count is read in this state */
            memcpy(&nTr, b + offsetof(tSimNet_Msg_M2S_Simulate, nTrailer), 4);
            if (nTr < 0 || nTr > SIMNET_MAX_TRAILERS)
                return -1;
        }
        break;
    case SimNet_Msg_S2MS_Simulate: {
        if (fromMaster)
            return -1;
        int32_t nTr;
        if (h.Basic.SCState == SCState_StartLastCycle) {
            // 660 - 4 = 656: the count occupies bytes 652 to 655, and the four padding bytes after
            // it may be absent.
            need = SimNet_S2MS_SimulateLen(0, 1) - 4;   /* the count at 652 is read */
            if (len < need)
                return -1;
            memcpy(&nTr, b + offsetof(tSimNet_Msg_S2MS_Simulate, nTrailer), 4);
        } else {
            // Outside StartLastCycle the number of trailers follows from the length: 504 bytes
            // give (504 - 348) / 156 = 1, and 660 give 2. Division truncates toward zero, so 300
            // bytes also yield 0 here and are refused by the final comparison with 348.
            nTr = (len - SimNet_S2MS_SimulateLen(0, 0)) / (int)sizeof(tSimNet_TrElm);
            need = SimNet_S2MS_SimulateLen(0, 0);
        }
        if (nTr < 0 || nTr > SIMNET_MAX_TRAILERS)
            return -1;
        break;
    }
    case SimNet_Msg_M2S_End: need = fromMaster ? (int)sizeof(tSimNet_Msg_M2S_End) : -1; break;
    case SimNet_Msg_S2MS_End: need = fromMaster ? -1 : (int)sizeof(tSimNet_Msg_S2MS_End); break;
    // Cleanup and user data are accepted from the master and from slaves alike.
    case SimNet_Msg_Cleanup: need = (int)sizeof(tSimNet_Msg_Cleanup); break;
    case SimNet_Msg_UserData: {
        // Len sits at offset 40, ahead of Data at 48, so 48 bytes must be there before it is read.
        if (len < (int)offsetof(tSimNet_Msg_UserData, Data))
            return -1;
        int32_t n;
        memcpy(&n, b + offsetof(tSimNet_Msg_UserData, Len), 4);
        // Checked before it is added to the offset, so need stays between 48 and 1072; a Len of
        // 100 demands 148 bytes.
        if (n < 0 || n > SIMNET_USERDATA_MAX)
            return -1;
        need = (int)offsetof(tSimNet_Msg_UserData, Data) + n;
        break;
    }
    default: return -1;
    }
    return need >= 0 && len >= need ? h.MsgID : -1;
}

namespace {

// The number of applications taking part: the configured count when it lies in 1..nAlloc,
// otherwise the allocated count. With 4 allocated, a count of 3 gives 3, while 0 or 7 gives 4.
int nApps(void)
{
    int n = SimNet.SimParams.nApps;
    return n > 0 && n <= SimNet.nAlloc ? n : SimNet.nAlloc;
}

int reported(int i)
{
    return SimNet.App[(size_t)i].Basic.SCState;
}

// The master's own core may already be between Start and StartSim and still count as idle, so its
// own start does not hold back the step to Idle. Other applications must report Idle itself.
bool isIdle(int i)
{
    const int s = reported(i);
    if (i == SimNet.AppID)
        return s == SCState_Idle || (s >= SCState_Start && s <= SCState_StartSim);
    return s == SCState_Idle;
}

// Returns the lowest application index whose reported core state satisfies pred, or -1 if there is
// none.
template <class F> int firstReporting(F pred)
{
    for (int i = 0; i < nApps(); i++)
        if (pred(reported(i)))
            return i;
    return -1;
}

// Leaves early when nothing changes, so the trace gets one line per transition. States numbered
// above EndWait, such as Pause, are set without a trace.
void setState(tSimNet_State s)
{
    if (SimNet.CfgState == s)
        return;
    SimNet.CfgState = s;
    if (SimNet.Debug == 4 && s <= SimNet_State_EndWait) {
        Log("%s: SimNet.State = SimNet_State_%s (%d)\n", SimNet.AppName, SimNet_StateName(s), s);
        simnet_TraceDuration();
    }
}

} // namespace

// One call can make several steps, for instance Init to Idle and on to StartSim when the start is
// ready. outIdx is written just in Init and EndWait, with the first application that is not idle,
// or the application count when all are; callers must set a value beforehand if they read it in
// other states.
void simnet_StateUpdate(int* outIdx)
{
    if (SimNet.AppType == SimNet_AppType_None || SimNet.App.empty())
        return;
    if (SimNet.AppType == SimNet_AppType_Slave) {
        SimNet.CfgState = SimNet.State;
        return;
    }
    /* the master's own record holds its own values */
    tSimNet_Basic& own = SimNet.App[(size_t)SimNet.AppID].Basic;
    // Refreshed first because the scans below read the master through its record like any other
    // application; a stale entry would delay its own transitions.
    own.SCState = simnet_CoreState();
    own.NextSCState = simnet_NextState();
    const bool shm = SimNet.Mode == SimNet_Mode_ShM;

    if (shm) {
        // Returning before any transition is what makes Stopped final.
        if (SimNet.CfgState == SimNet_State_Stopped)
            return;
        int i = firstReporting([](int s) { return s == SCState_ShutDown; });
        if (i >= 0) {
            LogErrF(EC_General, "%s: Application '%s%02d' has been stopped.", "SimNet", "SimNet", i);
            Log("Please check the application's Session Log for errors\n");
            Log("and restart the SimNet applications.\n");
            SimNet.CfgState = SimNet_State_Stopped;
            return;
        }
    }
    const int st = SimNet.CfgState;
    if (st == SimNet_State_Init || st == SimNet_State_EndWait) {
        int n = 0;
        // The loop stops at the first application that is not idle. With three applications and
        // the second still initialising, n ends at 1 and the state stays.
        while (n < nApps() && isIdle(n))
            n++;
        if (outIdx)
            *outIdx = n;
        // Limited to one line per 1000 cycles, since this is reached on each call while waiting.
        if (st == SimNet_State_EndWait && SimNet.Debug == 2 && SimCore.CycleNo % 1000 == 0)
            Log("%s: Waiting for SimNet Idle (%d)!\n", SimNet.AppName, n);
        if (n == nApps())
            setState(SimNet_State_Idle);
    } else if (st == SimNet_State_Idle) {
        // An application that falls back to Unknown or Init takes the whole group out of Idle
        // until isIdle holds for everyone again.
        if (firstReporting([](int s) { return s == SCState_Unknown || s == SCState_Init; }) >= 0)
            setState(SimNet_State_Init);
    }

    // A ready handshake overrides the current state and skips the rest of this pass. Without
    // shared memory the flag is consumed here; with it the flag stays at 2, so later calls come
    // back to this branch until it is changed elsewhere.
    if (SimNet.SimStart == 2) {
        setState(SimNet_State_StartSim);
        if (!shm)
            SimNet.SimStart = 0;
        return;
    }
    const int core = simnet_CoreState();
    if (core == SCState_Pause && SimNet.CfgState == SimNet_State_Simulate)
        setState(SimNet_State_Pause);
    else if (core == SCState_Simulate && SimNet.CfgState == SimNet_State_Pause)
        setState(SimNet_State_Simulate);

    // Read again because the steps above may have changed the state.
    const int s2 = SimNet.CfgState;
    if (s2 == SimNet_State_StartSim || s2 == SimNet_State_Simulate || s2 == SimNet_State_Pause) {
        // An ending application is looked for before the step to Simulate, so an end reported
        // during the start wins. The range test relies on the numeric order of the core states
        // from End to EndLastCycle.
        int i = firstReporting([](int s) { return s >= SCState_End && s <= SCState_EndLastCycle; });
        if (i >= 0) {
            setState(SimNet_State_End);
            if (i != SimNet.AppID) {
                Log("%s: Simulation stopped by slave application '%s'.\n", SimNet.AppName,
                    SimNet.App[(size_t)i].Name);
                if (shm)
                    Log("Right-click to change Session Log.\n");
            }
            return;
        }
        // Without shared memory SimNet.State is moved along at once, together with CfgState.
        if (s2 == SimNet_State_StartSim && core == SCState_StartLastCycle) {
            setState(SimNet_State_Simulate);
            if (!shm)
                SimNet.State = SimNet_State_Simulate;
        }
    } else if (s2 == SimNet_State_End) {
        // Applications already in one of the end states do not count as busy; EndWait then waits
        // until they report Idle.
        auto busy = [](int s) {
            return s == SCState_Init || (s >= SCState_Start && s <= SCState_Simulate) || s == SCState_Pause;
        };
        if (firstReporting(busy) < 0)
            setState(SimNet_State_EndWait);
    }
}

// The first part, which resets the role and StartTaken, runs for the master too; the requests to
// the core are made by slaves. Each request depends on the current core state, so repeated calls
// with an unchanged SimNet.State do not repeat a request the core has already followed.
void simnet_FollowState(void)
{
    if (SimNet.AppType == SimNet_AppType_None || SimNet.App.empty())
        return;
    const int rs = SimNet.State;
    const int core = simnet_CoreState();
    uint8_t& role = SimNet.Role[(size_t)SimNet.AppID];
    // The role is kept until both the group and this core are idle, because the start below needs
    // it.
    if (rs == SimNet_State_Idle && core == SCState_Idle)
        role = 0;
    if (rs != SimNet_State_StartSim)
        SimNet.StartTaken = 0;
    if (SimNet.AppType != SimNet_AppType_Slave)
        return;

    switch (rs) {
    case SimNet_State_Shutdown:
        if (SimNet.Mode == SimNet_Mode_ShM)
            SimCore_SetNextState(SCState_ShutDown);
        break;
    case SimNet_State_End:
        // Once the core has moved to an end state this no longer holds, so the stop is not
        // requested again.
        if ((core >= SCState_Start && core <= SCState_Simulate) || core == SCState_Pause) {
            SimCore_StopTestRun(0);
            if (SimNet.Debug == 4) {
                Log("%s: SimStop! SCState = %s\n", SimNet.AppName, SimCore_StateName(core));
                simnet_TraceDuration();
            }
        }
        break;
    case SimNet_State_Pause:
        if (core == SCState_Simulate)
            SimCore_SetNextState(SCState_Pause);
        break;
    case SimNet_State_Simulate:
        if (core == SCState_Pause)
            SimCore_SetNextState(SCState_Simulate);
        break;
    case SimNet_State_StartSim: {
        const tSimNet_TestRun& tr = SimNet.SimParams.TestRun;
        const int32_t masterCycle = SimNet.App[0].Basic.CycleNo;
        // StartSim can last many cycles. Requiring a master cycle newer than the one noted at the
        // last start keeps the same cycle from starting a second run if this core returns to Idle
        // quickly. A role and a nonzero Cfg are needed as well.
        if (core == SCState_Idle && role && tr.Cfg != 0 && masterCycle > SimNet.LastStartCycle) {
            SimNet.LastStartCycle = masterCycle;
            SimNet.StartTaken = 1;
            // One byte more than each field, zero-filled: a name that uses all 256 bytes of its
            // field has no terminator of its own.
            char user[sizeof tr.User + 1] = {}, name[sizeof tr.Name + 1] = {}, fname[sizeof tr.FName + 1] = {};
            memcpy(user, tr.User, sizeof tr.User);
            memcpy(name, tr.Name, sizeof tr.Name);
            memcpy(fname, tr.FName, sizeof tr.FName);
            if (SimNet.Debug)
                Log("%s: Starting SimNet TestRun '%s'.\n", SimNet.AppName, fname);
            std::string roleF, roleN;
            // A test run found for this application's role replaces the master's; otherwise the
            // names received from the master are started unchanged.
            if (simnet_RoleTestRun(fname, name, &roleF, &roleN))
                SimCore_StartTestRun(nullptr, user, roleN.c_str(), roleF.c_str(), nullptr);
            else
                SimCore_StartTestRun(nullptr, user, name, fname, nullptr);
        }
        break;
    }
    default: break;
    }
}
