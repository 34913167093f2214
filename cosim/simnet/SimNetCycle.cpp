/*
 * SimNet's two per-cycle steps and their helpers: SimNet_In (receive, synchronise, follow the
 * master) and SimNet_Out (stamp, update the state, send), building and applying the messages
 * of the UDP transport and the elements of the shared-memory transport, the early-message
 * queue, the synchronised start, and the user data and user function.
 *
 * Synchronisation points are the cycles in which the applications wait for each other:
 * StartLastCycle and every Simulate cycle in which "Sim_In" is due (over shared memory also the
 * first Simulate cycle). Over shared memory the barrier orders writers and readers; over UDP the
 * wait loop of a Simulate synchronisation point ends when every partner's data for the cycle
 * are in, or after Sync.Timeout (then the next traffic step reports the missing exchange).
 *
 * Everything runs in the main thread. SimNet_In and SimNet_Out try the record lock and leave
 * the cycle's exchange out while the start, end or helper thread holds it (simnetInt.h). The
 * queue lock guards the early-message queue (its slots are rebuilt by the test-run start
 * thread). Received datagrams are checked (simnet_MsgCheck)
 * before any of their bytes are used: a datagram longer than a queue slot, shorter than its
 * kind's layout, or counting more objects than the fixed arrays hold is dropped.
 */
#include "cosim/simnet/simnetInt.h"
#include "cosim/simnet/simnetShm.h"
#include "cosim/simnet/simnetUdp.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "base/Utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// Gives log lines their prefix. The fixed text stands in while no application name is set, so the
// %s arguments do not get a null pointer from here.
const char* label(void)
{
    return SimNet.AppName ? SimNet.AppName : "SimNet";
}

bool isMaster(void)
{
    return SimNet.AppType == SimNet_AppType_Master;
}

// Returns a reference, so writes such as those in stamp() land in the application's own record.
// The App array must not be empty, which the entry points check before they get here.
tSimNet_Basic& ownBasic(void)
{
    return SimNet.App[(size_t)SimNet.AppID].Basic;
}

// Fills the own record that putShm() and putUdp() copy into what they send, so it has to run
// before simnet_DataPut(), or the partners see the previous cycle's states and time. CycleUse is
// not touched here; SimNet_Out sets it in Simulate.
void stamp(void)
{
    tSimNet_Basic& b = ownBasic();
    b.CycleNo = (int32_t)SimCore.CycleNo;
    b.SCState = simnet_CoreState();
    b.NextSCState = simnet_NextState();
    b.Time = SimCore.Time;
}

bool between(int s, int lo, int hi)
{
    return s >= lo && s <= hi;
}

/* Level 2: the steps of SimNet_In, with the application, core state and SimNet state. */
void traceStep(const char* where)
{
    if (SimNet.Debug != 2)
        return;
    Log("SimNet_In (%s), AppStr = %s, SCState = %s, SimNet State = %s\n", where, label(),
        SimCore_StateName(SimCore.State), SimNet_StateName(SimNet.State));
    simnet_TraceDuration();
}

/* Level 3: changes of the core state and of the error count that a step sees (0 SimNet_In,
 * 1 SimNet_Out); the first look only takes note. */
void traceChanges(int step, int core)
{
    if (SimNet.Debug != 3)
        return;
    const char* fn = step == 0 ? "SimNet_In" : "SimNet_Out";
    // Each step keeps its own remembered values, so one change can be reported once by SimNet_In
    // and once by SimNet_Out. A negative value means nothing has been noted yet.
    int& prevCore = SimNet.TraceCore[step];
    int& prevErr = SimNet.TraceErr[step];
    if (prevCore >= 0 && prevCore != core) {
        Log("%s: %s (Start) -> SCState switched from '%s' to '%s'\n", label(), fn, SimCore_StateName(prevCore),
            SimCore_StateName(core));
        Log("%s: SimCore.TAccel=%0.3f, SimCore.TAccelIdle=%0.3f\n", label(), SimCore.TAccel, SimCore.TAccelIdle);
        simnet_TraceDuration();
    }
    const int nError = Log_nError.load();
    if (prevErr >= 0 && prevErr != nError) {
        Log("%s: %s (Start) -> nError '%d' to '%d'\n", label(), fn, prevErr, nError);
        simnet_TraceDuration();
    }
    prevCore = core;
    prevErr = nError;
}

// The record is stored as raw bytes and copied out, which avoids alignment and aliasing trouble.
// The result is a copy: changes count only once setVd() has written it back.
tSimNet_VhclDataRec vd(int i)
{
    tSimNet_VhclDataRec r;
    memcpy(&r, SimNet.VhclData[(size_t)i].Bytes, sizeof r);
    return r;
}

void setVd(int i, const tSimNet_VhclDataRec& r)
{
    memcpy(SimNet.VhclData[(size_t)i].Bytes, &r, sizeof r);
}

// Keeps a trailer count usable as a loop bound and copy length for the fixed Tr arrays: -1 becomes
// 0, and a count above SIMNET_MAX_TRAILERS becomes that maximum.
int clampTrailers(int32_t n)
{
    return n < 0 ? 0 : n > SIMNET_MAX_TRAILERS ? SIMNET_MAX_TRAILERS : n;
}

void callUser(void)
{
    if (SimNet.UserSyncFunc)
        SimNet.UserSyncFunc(SimNet.UserSyncArg);
}

/* The next due cycle of a job as a Simulate cycle number. */
int64_t nextDue(const tKSCJob* job)
{
    // The step through uint32_t makes a real cycle number non-negative in 64 bits, so -1 can only
    // mean that there is no job.
    return job ? (int64_t)(uint32_t)KSCJob_GetNextCycle(job) : -1;
}

// Tells the input job that the exchange for cycle c is complete. A failure is only logged; the
// caller goes on as before.
void markInDone(int64_t c)
{
    const int rv = KSCJob_PrepSetDone(SimNet.JobIn, (uint32_t)c);
    if (rv < 0)
        LogErrF(EC_General, "%s: Error during synchronization with other applications!", label());
}

/* Every other application with a role has sent its data for this cycle. */
bool allReceived(void)
{
    // The own entry and applications without a role are skipped, so with no partner at all the
    // answer is true at once and the wait loop in dataIn() ends on its first pass.
    const int n = simnet_nApps();
    for (int i = 0; i < n; i++)
        if (i != SimNet.AppID && SimNet.Role[(size_t)i] && !SimNet.Received[(size_t)i])
            return false;
    return true;
}

/* ---------------- UDP: applying one message ---------------- */

void takeVehicle(int b, const tSimNet_VhclElm& el, const tSimNet_TrElm* tr, int nTr, const tSimNet_Msg_Hdr& h)
{
    // Reads the whole record, replaces parts of it and writes it back, so trailers from index nTr
    // upwards keep their earlier values. The caller must have clamped nTr already, since it bounds
    // the copy into r.Tr.
    tSimNet_VhclDataRec r = vd(b);
    r.Vhcl = el;
    r.nTrailer = nTr;
    for (int t = 0; t < nTr; t++)
        r.Tr[t] = tr[t];
    r.CycleUse = h.Basic.CycleUse;
    r.Time = h.Basic.Time;
    setVd(b, r);
}

// Counts a message towards the synchronisation only while this application is itself starting,
// simulating or paused. A partner that is already ending counts too, so the others do not sit out
// the timeout for it; one that still reports StartLastCycle does not.
void markReceived(int b, const tSimNet_Msg_Hdr& h)
{
    const int core = simnet_CoreState();
    const int bs = h.Basic.SCState;
    if ((core == SCState_StartLastCycle || core == SCState_Simulate || core == SCState_Pause) &&
        (bs == SCState_Simulate || between(bs, SCState_End, SCState_EndLastCycle)))
        SimNet.Received[(size_t)b] = 1;
}

// These counts later bound loops, copies and offsets over fixed arrays, so a set that fails is
// refused as a whole. tStart must lie between 1 and dt: with dt = 10, a tStart of 10 is accepted
// and 11 is not.
bool paramsValid(const tSimNet_SimParams& p)
{
    return p.nApps >= 1 && p.nApps <= SimNet.nAlloc && p.nTrfObjs >= 0 && p.nTrfObjs <= SIMNET_MAX_TRFOBJS &&
           p.nTLCtrl >= 0 && p.nTLCtrl <= SIMNET_MAX_TLCTRL && p.NVal.Len <= SIMNET_VALDATA_MAX &&
           p.KVal.Len <= SIMNET_VALDATA_MAX && p.dt >= 1 && p.dt <= 100 && p.tStart >= 1 && p.tStart <= p.dt;
}

// Applies the one message lying in RecvBuf, put there by simnet_UDP_ReadFnc() or takeQueued(). The
// kind returned by the check decides which layout the offsets below belong to, so nothing may be
// read by layout before it.
void dataGetUdp(void)
{
    const unsigned char* m = SimNet.RecvBuf.data();
    const int len = SimNet.RecvLen;
    const int id = simnet_MsgCheck(m, len, SimNet.nAlloc, SimNet.SimParams.nTrfObjs, SimNet.SimParams.nTLCtrl);
    if (id < 0) {
        // Only a datagram with a complete header and the right magic earns a warning about its ID.
        // Foreign traffic on the port is dropped without a word, so it cannot flood the log.
        if (len >= (int)sizeof(tSimNet_Msg_Hdr) && (m[36] == 0 || m[36] > SimNet_Msg_UserData) &&
            memcmp(m + 24, "SimNet\0\0", 8) == 0)
            LogWarnF(EC_Sim, "%s: Received message with unknown ID! ", label());
        return;   /* anything else that fails the check is dropped */
    }
    tSimNet_Msg_Hdr h;
    memcpy(&h, m, sizeof h);
    const int b = (int)h.AppID;
    // A message carrying the own number is ignored, so that it cannot overwrite the own state and
    // vehicle, which are filled locally.
    if (b == SimNet.AppID)
        return;
    tSimNetApp& a = SimNet.App[(size_t)b];
    // A sender not yet known by name gets one made from its number, for example "SimNet03" for
    // number 3, so that log lines can refer to it.
    if (!a.Name[0])
        snprintf(a.Name, sizeof a.Name, "SimNet%02d", b);
    // Taken from every accepted message whatever its kind: syncStart() and otherStates() judge a
    // partner by the SCState stored here.
    a.Basic = h.Basic;
    switch (id) {
    case SimNet_Msg_M2S_Idle: SimNet.State = m[offsetof(tSimNet_Msg_M2S_Idle, State)]; break;
    case SimNet_Msg_M2S_StartSim: {
        SimNet.State = m[offsetof(tSimNet_Msg_M2S_StartSim, State)];
        // A start is taken once and only from Idle. The master repeats this message while a
        // partner still reports Idle, and such a repeat then only refreshes State.
        if (SimCore.State != SCState_Idle || SimNet.StartTaken)
            break;
        tSimNet_SimParams p;
        // Copied to a local first, so that parameters which fail the check leave the current ones
        // untouched.
        memcpy(&p, m + offsetof(tSimNet_Msg_M2S_StartSim, SimParams), sizeof p);
        if (!paramsValid(p))
            break;   /* counts beyond the fixed arrays: the start is not taken */
        SimNet.StartTaken = 1;
        // The roles are stored even when this application has none, because the entry for the own
        // number is what tells it so. The parameters are adopted only with a role.
        memcpy(SimNet.Role.data(), m + offsetof(tSimNet_Msg_M2S_StartSim, Roles), (size_t)SimNet.nAlloc);
        if (SimNet.Role[(size_t)SimNet.AppID])
            SimNet.SimParams = p;
        else if (SimNet.Debug)
            Log("%s: Application has no role in current TestRun and will stay in state 'Idle'.\n", label());
        break;
    }
    case SimNet_Msg_M2S_Simulate: {
        double ta;
        memcpy(&ta, m + offsetof(tSimNet_Msg_M2S_Simulate, TAccel), sizeof ta);
        // Not-a-number, infinity, zero and negative values leave the acceleration as it is; others
        // are limited, so 5000 becomes 1000.
        if (std::isfinite(ta) && ta > 0)
            SimCore.TAccel = std::clamp(ta, 0.001, 1000.0);
        SimNet.State = m[offsetof(tSimNet_Msg_M2S_Simulate, State)];
        tSimNet_VhclElm el;
        memcpy(&el, m + offsetof(tSimNet_Msg_M2S_Simulate, Vhcl), sizeof el);
        // The trailer count is valid on the wire only in StartLastCycle, as putUdp() writes the
        // master's count only then. In all other cycles the count stored at the start goes on
        // being used.
        int32_t nTr = vd(b).nTrailer;
        if (h.Basic.SCState == SCState_StartLastCycle)
            memcpy(&nTr, m + offsetof(tSimNet_Msg_M2S_Simulate, nTrailer), 4);
        tSimNet_TrElm tr[SIMNET_MAX_TRAILERS];
        memcpy(tr, m + offsetof(tSimNet_Msg_M2S_Simulate, Tr), sizeof tr);
        takeVehicle(b, el, tr, clampTrailers(nTr), h);
        const int nTrf = SimNet.SimParams.nTrfObjs, nTL = SimNet.SimParams.nTLCtrl;
        // The elements are packed: the traffic lights follow directly after the nTrf objects in
        // use, not after the full array. With nTrf = 3 they begin three elements behind Trf, so
        // both sides must hold the same counts in SimParams.
        const unsigned char* p = m + offsetof(tSimNet_Msg_M2S_Simulate, Trf);
        for (int j = 0; j < nTrf; j++, p += sizeof(tSimNet_TrfElm)) {
            memcpy(&SimNet.Trf[j].Elm, p, sizeof(tSimNet_TrfElm));
            // The elements on the wire carry no time of their own, so each object gets the cycle
            // of use and the time from the message header.
            SimNet.Trf[j].CycleUse = h.Basic.CycleUse;
            SimNet.Trf[j].Time = h.Basic.Time;
        }
        memcpy(SimNet.TL, p, (size_t)nTL * sizeof(tSimNet_TLCtrlElm));
        markReceived(b, h);
        break;
    }
    case SimNet_Msg_S2MS_Simulate: {
        tSimNet_VhclElm el;
        memcpy(&el, m + offsetof(tSimNet_Msg_S2MS_Simulate, Vhcl), sizeof el);
        int32_t nTr = vd(b).nTrailer;
        // After the start the count comes from the stored record and is cut to the trailers that
        // the received length has room for: a stored 2 with bytes for one trailer gives 1, so the
        // copy below stays within the datagram.
        if (h.Basic.SCState == SCState_StartLastCycle)
            memcpy(&nTr, m + offsetof(tSimNet_Msg_S2MS_Simulate, nTrailer), 4);
        else
            nTr = std::min<int32_t>(clampTrailers(nTr), (len - SimNet_S2MS_SimulateLen(0, 0)) / (int)sizeof(tSimNet_TrElm));
        // Zeroed first, because the copy below fills only the trailers that were counted.
        tSimNet_TrElm tr[SIMNET_MAX_TRAILERS] = {};
        memcpy(tr, m + offsetof(tSimNet_Msg_S2MS_Simulate, Tr), (size_t)clampTrailers(nTr) * sizeof(tSimNet_TrElm));
        takeVehicle(b, el, tr, clampTrailers(nTr), h);
        markReceived(b, h);
        break;
    }
    case SimNet_Msg_M2S_End:
        SimNet.State = m[offsetof(tSimNet_Msg_M2S_End, State)];
        SimNet.DStoreDone[(size_t)b] = m[offsetof(tSimNet_Msg_M2S_End, DStoreDone)];
        break;
    case SimNet_Msg_S2MS_End: SimNet.DStoreDone[(size_t)b] = m[offsetof(tSimNet_Msg_S2MS_End, DStoreDone)]; break;
    case SimNet_Msg_Cleanup:
        if (isMaster())
            a = tSimNetApp{};   /* forgotten; the name comes back with its next message */
        else
            SimNet.LastStartCycle = 0;
        break;
    case SimNet_Msg_UserData: {
        int32_t n;
        // The copy below uses this length as it stands and relies on simnet_MsgCheck() having
        // accepted the message.
        memcpy(&n, m + offsetof(tSimNet_Msg_UserData, Len), 4);
        a.UserData.Len = n;
        // A Max of 0 means the record was never used. It has to be set, because
        // SimNet_UserData_Get() refuses any request longer than Max.
        if (a.UserData.Max == 0)
            a.UserData.Max = SIMNET_USERDATA_MAX;
        memcpy(a.UserData.Data, m + offsetof(tSimNet_Msg_UserData, Data), (size_t)n);
        break;
    }
    default: break;   /* 2 and 4 carry the sender's state only */
    }
}

/* ---------------- shared memory: applying the elements read ---------------- */

void dataGetShm(void)
{
    // The master's state is its own setting. A slave has already taken its state from the shared
    // region in shmIn(), which calls this function last.
    if (!isMaster())
        SimCore.TAccel = 999;   /* paced by the barrier */
    else
        SimNet.State = SimNet.CfgState;
    const int own = SimNet.AppID;
    for (int i = 0; i < SimNet.nAlloc; i++) {
        if (i == own)
            continue;
        tSimNet_SMElm_App& e = SimNet.SMElm[(size_t)i];
        tSimNetApp& a = SimNet.App[(size_t)i];
        // The name is taken once and cut to 15 characters. Elements without a name are passed
        // over, so a partner that has not written yet stays nameless.
        if (!a.Name[0] && e.AppName[0] && SimNet.State != SimNet_State_Init)
            snprintf(a.Name, sizeof a.Name, "%.15s", e.AppName);
        a.Basic = e.Basic;
        const int s = e.Basic.SCState;
        /* the element written just before StartLastCycle already carries the vehicle */
        if (s == SCState_StartLastCycle || s == SCState_Simulate || e.Basic.NextSCState == SCState_StartLastCycle) {
            tSimNet_VhclDataRec src;
            memcpy(&src, e.VhclData, sizeof src);
            // Starts from the stored record, so that the trailer count fixed around the start
            // survives the later cycles, in which it is not read from the element.
            tSimNet_VhclDataRec r = vd(i);
            r.Vhcl = src.Vhcl;
            if (e.Basic.NextSCState == SCState_StartLastCycle || s == SCState_StartLastCycle)
                r.nTrailer = clampTrailers(src.nTrailer);
            for (int t = 0; t < SIMNET_MAX_TRAILERS; t++)
                r.Tr[t] = src.Tr[t];
            // Only the time is taken over; unlike takeVehicle(), the record's CycleUse is left
            // alone.
            r.Time = e.Basic.Time;
            setVd(i, r);
        }
        // The master looks at the partners' flags only after its own is set; until then they keep
        // their present values.
        if (isMaster() && SimNet.DStoreDone[(size_t)own])
            SimNet.DStoreDone[(size_t)i] = e.DStoreDone;
    }
}

/* ---------------- the UDP wait loops ---------------- */

/* A queued message for the next due cycle of "Sim_In" into the receive buffer; false when none. */
bool takeQueued(void)
{
    // Takes at most one message per call and puts it into RecvBuf, so the caller has to apply it
    // before asking again. The match must be exact: with 20 due, a message for 30 stays in its
    // slot.
    const int64_t due = nextDue(SimNet.JobIn);
    bool got = false;
    KSTh_MutexLock(&SimNet.QueueLock);
    for (size_t s = 0; s < SimNet.QueueUse.size(); s++) {
        // The test for a free slot is needed besides the comparison: without a job the due cycle
        // is -1 and would otherwise match a slot marked free with -1.
        if (SimNet.QueueUse[s] < 0 || SimNet.QueueUse[s] != due)
            continue;
        SimNet.RecvLen = SimNet.QueueLen[s];
        memcpy(SimNet.RecvBuf.data(), SimNet.Queue.data() + s * SIMNET_QUEUE_SLOT, (size_t)SimNet.RecvLen);
        // The slot is released only after its bytes are copied out, and still under the lock, so
        // that nobody can refill it in between.
        SimNet.QueueUse[s] = -1;
        SimNet.nQueued--;
        got = true;
        break;
    }
    KSTh_MutexUnlock(&SimNet.QueueLock);
    if (got && SimNet.Debug == 6)
        Log("Time=%.3fms: simnet_DataGet() -> Got Msg from Queue, MsgTime=%.3fms, MsgCycleUse=%d, AppID=%d\n",
            SimCore.Time * 1000, 0.0, (int)due, 0);
    return got;
}

// Waits for the partners' data of the current cycle. Each pass applies a queued message if there
// is one and turns to the socket only when the queue has nothing for this cycle and something is
// still missing.
void dataIn(void)
{
    const double t0 = SysGetTime();
    const double limit = SimNet.SimParams.Timeout;
    for (;;) {
        if (takeQueued()) {
            simnet_DataGet();
        } else if (!allReceived()) {
            /* a blocking receive waits no longer than the exchange may still take */
            const double left = limit - (SysGetTime() - t0);
            if (SimNet.Rx && udp_IsBlocking(SimNet.Rx) && left < (double)SimNet.SimParams.EthTimeout) {
                // The time left is split into seconds and microseconds: 0.25 s becomes 0 and
                // 250000. The lower limit of 1 ms keeps a used-up remainder from turning into a
                // time-out of 0.
                const double l = std::max(left, 0.001);
                udp_SetBlocking(SimNet.Rx, (int)l, (int)((l - std::floor(l)) * 1e6));
            }
            udp_ReceiveAll();
        }
        // The flags are cleared as soon as the exchange is complete. Left set, they would let the
        // next synchronisation point end at once with the old data.
        if (allReceived()) {
            markInDone(SimNet.SimCycle);
            std::fill(SimNet.Received.begin(), SimNet.Received.end(), 0);
            break;
        }
        // Applying a message may have changed State, so this ends the wait when the master has
        // left Simulate and Pause, for example with its End message. A job that is no longer
        // prepared has nothing left to wait for.
        if ((SimNet.State != SimNet_State_Simulate && SimNet.State != SimNet_State_Pause) ||
            SimNet.JobIn->State != KSCJob_Prepared)
            break;
        if (SysGetTime() - t0 > limit) {
            if (SimNet.Debug)
                Log("%s: %s Timeout for KSCJob '%s', Time=%.3f\n", label(), "simnet_DataIn",
                    KSCJob_GetName(SimNet.JobIn), SimCore.Time);
            break;   /* the next traffic step reports the missing exchange */
        }
    }
}

// Used when the start fails. Setting CfgState first matters, because putUdp() picks the message
// kind from it; the partners are thus told of the end right away.
void endStart(void)
{
    SimNet.CfgState = SimNet_State_End;
    SimNet.State = SimNet_State_End;
    simnet_DataPut(1);
}

/* The synchronised start over UDP, in StartLastCycle. */
void syncStart(void)
{
    // The start is a handshake. A slave reports StartLastCycle together with its vehicle at once
    // and then waits; the master answers only when every partner is ready. As a slave also waits
    // for the master, it cannot pass before that answer is in.
    stamp();
    if (!isMaster()) {
        simnet_StateUpdate(nullptr);
        simnet_DataCollect();
        simnet_DataPut(1);
    }
    const double t0 = SysGetTime();
    const int n = simnet_nApps();
    for (;;) {
        // Each pass assumes that all are ready and looks for a partner that disproves it, so with
        // no partner the start succeeds on the first pass. The states looked at are those left by
        // the latest messages.
        bool ready = true, stop = false;
        const double el = SysGetTime() - t0;
        for (int i = 0; i < n && !stop; i++) {
            if (i == SimNet.AppID || !SimNet.Role[(size_t)i])
                continue;
            const int s = SimNet.App[(size_t)i].Basic.SCState;
            // A partner that is already ending stops the wait on every side. Only the master
            // reports it and ends the run for all; a slave just leaves the loop.
            if (between(s, SCState_End, SCState_EndLastCycle)) {
                if (isMaster()) {
                    LogErrF(EC_Sim, "%s: Simulation start aborted by slave application '%s'.\n", label(),
                            SimNet.App[(size_t)i].Name);
                    Log("Please check the application's Session Log for errors during simulation start.\n");
                    endStart();
                }
                stop = true;
            } else if (isMaster() && s == SCState_Idle && el > SimNet.TimeoutIdle) {
                LogErrF(EC_Sim, "%s: Application '%s' did not start the simulation!", label(), SimNet.App[(size_t)i].Name);
                Log("Error during simulation start or messages are not received\n");
                Log("(Host name incorrect? Blocked by firewall? Application terminated? ...).\n");
                endStart();
                stop = true;
            } else if (s < SCState_StartLastCycle || s == SCState_ShutDown) {
                // A partner that is not yet in StartLastCycle, or is in ShutDown, is not an error
                // by itself; the loop goes on until the overall timeout below.
                ready = false;
            }
        }
        if (stop)
            return;
        if (ready) {
            // Only now does the master send its own StartLastCycle data, which is what releases
            // the waiting slaves.
            if (isMaster()) {
                simnet_StateUpdate(nullptr);
                simnet_DataCollect();
                simnet_DataPut(1);
            }
            return;
        }
        // Uses the time taken at the top of this pass, so the partners' states are judged once
        // more before the wait is given up.
        if (el > SimNet.SimParams.Timeout_StartLastCycle) {
            LogErrF(EC_Sim, "%s: Synchronized start of simulation failed!", label());
            Log("Please check the other applications for errors during simulation start.\n");
            if (isMaster())
                endStart();
            return;
        }
        // Receiving comes last in the loop, so the first pass already judges what earlier messages
        // brought.
        udp_ReceiveAll();
    }
}

/* ---------------- the shared-memory input step ---------------- */

void shmIn(bool sync)
{
    // Once the synchronisation is lost the application counts as having no role here: it stays out
    // of the barrier and reads the region under its locks instead.
    const bool role = SimNet.Role[(size_t)SimNet.AppID] && !SimNet.SyncLost;
    const int core = SimCore.State, rs = SimNet.State;
    // The state that this application last stamped for its partners, which can differ from the
    // core's state now.
    const int ownReported = ownBasic().SCState;
    bool enter = false;
    if (role) {
        // The decision rests on values from before this step, as the region is read only after
        // entering. At a synchronisation point just Pause keeps the application out; otherwise the
        // last known SimNet state decides, including a start broken off while this application
        // already reported an end state.
        if (sync)
            enter = core != SCState_Pause;
        else
            enter = rs == SimNet_State_Simulate || rs == SimNet_State_End || rs == SimNet_State_Pause ||
                    (rs == SimNet_State_StartSim && between(ownReported, SCState_End, SCState_EndLastCycle));
    }
    if (enter) {
        const int rv = SM_SyncEnter(SimNet.ShM, 0);
        if (SimNet.Debug == 5) {
            Log("\t%s: SM_SyncEnter (1) pre, rv = %d, SCState = %s, SimNet State = %s\n", label(), rv,
                SimCore_StateName(core), SimNet_StateName(rs));
            simnet_TraceDuration();
        }
        if (rv < 0) {
            LogErrF(EC_HWIO, "%s: Error during synchronization with other applications!", label());
            SimNet.SyncLost = 1;   /* a partner is gone: this run waits for it no more */
            return;
        }
    }
    // Inside the barrier the order of writers and readers is given, so the region locks are not
    // needed; outside it each access has to take them.
    const int lock = enter ? 0 : 1;
    SM_SecGetAllElms(SimNet.ShM, SimNet.SMElm.data(), lock);
    if (!isMaster()) {
        // The first byte of the primary region is the master's state, written by putShm(). It is
        // read before anything else because it decides whether roles and parameters are to be
        // fetched.
        uint8_t b0 = 0;
        SM_PrimaryGet(SimNet.ShM, &b0, 1, 0, lock);
        SimNet.State = b0;
        const int nA = SimNet.nAlloc;
        if (core == SCState_Idle && b0 == SimNet_State_StartSim) {
            // The roles are read once per start. RolesRead is cleared below when the state leaves
            // StartSim, so that the next start reads them afresh.
            if (!SimNet.RolesRead) {
                SM_PrimaryGet(SimNet.ShM, SimNet.Role.data(), nA, SIMNET_SHARE_ROLES, lock);
                SimNet.RolesRead = 1;
                if (!SimNet.Role[(size_t)SimNet.AppID] && SimNet.Debug > 0)
                    Log("%s: Application has no role in current TestRun and will stay in state 'Idle'.\n", label());
            }
            if (SimNet.Role[(size_t)SimNet.AppID]) {
                tSimNet_SimParams p;
                // Read into a local and adopted only if valid, so a refused set leaves the current
                // parameters in force.
                SM_PrimaryGet(SimNet.ShM, &p, (int)sizeof p, SimNet_ShareParamsOffset(nA), lock);
                if (paramsValid(p))
                    SimNet.SimParams = p;
            }
        } else if (b0 != SimNet_State_StartSim) {
            SimNet.RolesRead = 0;
        }
        const tSimNet_Basic& mb = SimNet.SMElm[0].Basic;
        // Traffic and traffic lights are fetched only when the time in element 0 has moved on
        // since the last fetch, so an unchanged region is not copied again.
        if ((mb.SCState == SCState_StartLastCycle || mb.SCState == SCState_Simulate ||
             mb.NextSCState == SCState_StartLastCycle) && mb.Time > SimNet.LastShareTime) {
            SimNet.LastShareTime = mb.Time;
            const int nTL = std::clamp(SimNet.SimParams.nTLCtrl, 0, (int)SIMNET_MAX_TLCTRL);
            const int nTrf = std::clamp(SimNet.SimParams.nTrfObjs, 0, (int)SIMNET_MAX_TRFOBJS);
            // The parameters are followed by the traffic lights and then the traffic objects, the
            // reverse of the UDP message. Here whole tSimNet_TrfData records are copied, so
            // CycleUse and Time come with them. putShm() must compute the same offsets.
            const int ofs = SimNet_ShareParamsOffset(nA) + (int)sizeof(tSimNet_SimParams);
            SM_PrimaryGet(SimNet.ShM, SimNet.TL, nTL * (int)sizeof(tSimNet_TLCtrlElm), ofs, lock);
            SM_PrimaryGet(SimNet.ShM, SimNet.Trf, nTrf * (int)sizeof(tSimNet_TrfData),
                          ofs + nTL * (int)sizeof(tSimNet_TLCtrlElm), lock);
        }
    }
    // When the barrier was entered, the user function runs before it is left, and before
    // simnet_DataGet() applies the elements just read.
    callUser();
    if (enter) {
        const int rv = SM_SyncLeave(SimNet.ShM, 0);
        if (SimNet.Debug == 5) {
            Log("\t%s: SM_SyncLeave (1) post, rv = %d\n", label(), rv);
            simnet_TraceDuration();
        }
        if (rv < 0) {
            LogErrF(EC_HWIO, "%s: Error during synchronization with other applications!", label());
            SimNet.SyncLost = 1;
            return;
        }
        // The first Simulate cycle enters the barrier without SimNet_In having prepared the input
        // job, so there is nothing to mark done for cycle 0.
        if (sync && core == SCState_Simulate && SimNet.SimCycle > 0)
            markInDone(SimNet.SimCycle);
    }
    // Can wait until after the barrier, because it works only on the local copies in SMElm.
    simnet_DataGet();
}

/* ---------------- sending ---------------- */

void sendAll(const void* data, int len)
{
    // An entry without a sender is skipped, so an application not connected yet does not hinder
    // sending to the others.
    for (int i = 0; i < SimNet.nAlloc; i++)
        if (i != SimNet.AppID && SimNet.Sender[(size_t)i])
            udp_Send(SimNet.Sender[(size_t)i], data, len);
}

// OwnElm lives on between calls: its name and number are filled in once, and user data stored
// there by SimNet_UserData_Send() go out with the next call.
void putShm(int lock)
{
    tSimNet_SMElm_App& e = SimNet.OwnElm;
    if (!SimNet.OwnElmNamed) {
        e.AppID = (uint8_t)SimNet.AppID;
        snprintf(e.AppName, sizeof e.AppName, "%.15s", label());
        e.AppType = SimNet.AppType;
        SimNet.OwnElmNamed = 1;
    }
    const int nA = SimNet.nAlloc;
    if (isMaster()) {
        const uint8_t st = SimNet.CfgState;
        SM_PrimarySet(SimNet.ShM, &st, 1, 0, lock);
        // Roles and parameters are published once per start; resetting SimStart keeps later cycles
        // from writing them again.
        if (SimNet.SimStart == 2) {
            SM_PrimarySet(SimNet.ShM, SimNet.Role.data(), nA, SIMNET_SHARE_ROLES, lock);
            SM_PrimarySet(SimNet.ShM, &SimNet.SimParams, (int)sizeof SimNet.SimParams, SimNet_ShareParamsOffset(nA), lock);
            SimNet.SimStart = 0;
        }
    }
    e.Basic = ownBasic();
    const tSimNet_VhclDataRec own = vd(SimNet.AppID);
    tSimNet_VhclDataRec r;
    // Begins with the record sent last, so that the trailer count written around the start remains
    // in the element during Simulate, where only the vehicle and trailer data are renewed.
    memcpy(&r, e.VhclData, sizeof r);
    const int core = simnet_CoreState(), next = simnet_NextState();
    if (next == SCState_StartLastCycle || core == SCState_StartLastCycle)
        r.nTrailer = own.nTrailer;
    // The vehicle is written from the cycle before StartLastCycle on, because dataGetShm() already
    // takes it when NextSCState announces that state. In other states the element keeps the last
    // vehicle.
    if (next == SCState_StartLastCycle || core == SCState_StartLastCycle || core == SCState_Simulate) {
        r.Vhcl = own.Vhcl;
        for (int t = 0; t < SIMNET_MAX_TRAILERS; t++)
            r.Tr[t] = own.Tr[t];
        if (isMaster()) {
            const int nTL = std::clamp(SimNet.SimParams.nTLCtrl, 0, (int)SIMNET_MAX_TLCTRL);
            const int nTrf = std::clamp(SimNet.SimParams.nTrfObjs, 0, (int)SIMNET_MAX_TRFOBJS);
            const int ofs = SimNet_ShareParamsOffset(nA) + (int)sizeof(tSimNet_SimParams);
            SM_PrimarySet(SimNet.ShM, SimNet.TL, nTL * (int)sizeof(tSimNet_TLCtrlElm), ofs, lock);
            SM_PrimarySet(SimNet.ShM, SimNet.Trf, nTrf * (int)sizeof(tSimNet_TrfData),
                          ofs + nTL * (int)sizeof(tSimNet_TLCtrlElm), lock);
        }
    }
    memcpy(e.VhclData, &r, sizeof r);
    e.DStoreDone = SimNet.DStoreDone[(size_t)SimNet.AppID];
    if (SimNet.Debug == 8)
        Log("SM_SecSetElmByID (pre), AppStr = %s, SCState = %s, SimNet State = %s, NextSCState = %s\n", label(),
            SimCore_StateName(core), SimNet_StateName(SimNet.State), SimCore_StateName(next));
    // The element goes in after the traffic data. Slaves fetch traffic when the time in the
    // master's element has advanced, so the new data must already be in place.
    SM_SecSetElmByID(SimNet.ShM, &e, SimNet.AppID, lock);
    if (SimNet.Debug == 8) {
        Log("SM_SecSetElmByID (post), AppStr = %s, SCState = %s, SimNet State = %s, NextSCState = %s\n", label(),
            SimCore_StateName(core), SimNet_StateName(SimNet.State), SimCore_StateName(next));
        simnet_TraceDuration();
    }
}

// Chooses the message by CfgState and by master or slave, writes the body at its offsets straight
// into SendBuf, and puts the header in front at the end, when MsgID is known.
void putUdp(void)
{
    unsigned char* m = SimNet.SendBuf.data();
    tSimNet_Msg_Hdr h{};
    h.Basic = ownBasic();
    memcpy(h.Magic, "SimNet\0\0", 8);
    h.AppID = (uint32_t)SimNet.AppID;
    h.AppType = SimNet.AppType;
    const int core = simnet_CoreState();
    const bool live = core == SCState_StartLastCycle || core == SCState_Simulate;
    const tSimNet_VhclDataRec own = vd(SimNet.AppID);
    const int nTr = clampTrailers(own.nTrailer);
    int len = 0;
    switch (SimNet.CfgState) {
    case SimNet_State_StartSim:
        if (isMaster()) {
            h.MsgID = SimNet_Msg_M2S_StartSim;
            memcpy(m + offsetof(tSimNet_Msg_M2S_StartSim, SimParams), &SimNet.SimParams, sizeof SimNet.SimParams);
            m[offsetof(tSimNet_Msg_M2S_StartSim, State)] = SimNet.CfgState;
            memcpy(m + offsetof(tSimNet_Msg_M2S_StartSim, Roles), SimNet.Role.data(), (size_t)SimNet.nAlloc);
            len = SimNet_M2S_StartSimLen(SimNet.nAlloc);
            break;
        }
        // A slave that is still before StartLastCycle reports its state only. In StartLastCycle it
        // falls through to the Simulate message, because the partners need its vehicle and trailer
        // count for the synchronised start.
        if (core != SCState_StartLastCycle) {
            h.MsgID = SimNet_Msg_S2MS_StartSim;
            len = (int)sizeof(tSimNet_Msg_S2MS_StartSim);
            break;
        }
        [[fallthrough]];
    case SimNet_State_Simulate:
    case SimNet_State_Pause:
        if (isMaster()) {
            h.MsgID = SimNet_Msg_M2S_Simulate;
            const double ta = SimCore.TAccel;
            memcpy(m + offsetof(tSimNet_Msg_M2S_Simulate, TAccel), &ta, sizeof ta);
            if (core == SCState_StartLastCycle)
                memcpy(m + offsetof(tSimNet_Msg_M2S_Simulate, nTrailer), &own.nTrailer, 4);
            m[offsetof(tSimNet_Msg_M2S_Simulate, State)] = SimNet.CfgState;
            if (live) {
                memcpy(m + offsetof(tSimNet_Msg_M2S_Simulate, Vhcl), &own.Vhcl, sizeof own.Vhcl);
                memcpy(m + offsetof(tSimNet_Msg_M2S_Simulate, Tr), own.Tr, sizeof own.Tr);
            }
            const int nTrf = std::clamp(SimNet.SimParams.nTrfObjs, 0, (int)SIMNET_MAX_TRFOBJS);
            const int nTL = std::clamp(SimNet.SimParams.nTLCtrl, 0, (int)SIMNET_MAX_TLCTRL);
            // Packs the elements in use without gaps, as dataGetUdp() unpacks them: the traffic
            // lights start right behind the last traffic object, and the length is computed from
            // the same two counts.
            unsigned char* p = m + offsetof(tSimNet_Msg_M2S_Simulate, Trf);
            for (int j = 0; j < nTrf; j++, p += sizeof(tSimNet_TrfElm))
                memcpy(p, &SimNet.Trf[j].Elm, sizeof(tSimNet_TrfElm));
            memcpy(p, SimNet.TL, (size_t)nTL * sizeof(tSimNet_TLCtrlElm));
            len = SimNet_M2S_SimulateLen(nTrf, nTL);
        } else {
            h.MsgID = SimNet_Msg_S2MS_Simulate;
            if (live) {
                memcpy(m + offsetof(tSimNet_Msg_S2MS_Simulate, Vhcl), &own.Vhcl, sizeof own.Vhcl);
                memcpy(m + offsetof(tSimNet_Msg_S2MS_Simulate, Tr), own.Tr, sizeof own.Tr);
            }
            memcpy(m + offsetof(tSimNet_Msg_S2MS_Simulate, nTrailer), &own.nTrailer, 4);
            // The length follows the number of trailers, so only those present are sent. Outside
            // StartLastCycle the receiver works out from this length how many it may read.
            len = SimNet_S2MS_SimulateLen(nTr, core == SCState_StartLastCycle);
        }
        break;
    case SimNet_State_End:
    case SimNet_State_EndWait:
        if (isMaster()) {
            h.MsgID = SimNet_Msg_M2S_End;
            m[offsetof(tSimNet_Msg_M2S_End, State)] = SimNet.CfgState;
            m[offsetof(tSimNet_Msg_M2S_End, DStoreDone)] = SimNet.DStoreDone[(size_t)SimNet.AppID];
            len = (int)sizeof(tSimNet_Msg_M2S_End);
        } else {
            h.MsgID = SimNet_Msg_S2MS_End;
            m[offsetof(tSimNet_Msg_S2MS_End, DStoreDone)] = SimNet.DStoreDone[(size_t)SimNet.AppID];
            len = (int)sizeof(tSimNet_Msg_S2MS_End);
        }
        break;
    // Reached through simnet_SendFinal(): the master forgets the sender when it gets this message.
    case SimNet_State_Shutdown:
        h.MsgID = SimNet_Msg_Cleanup;
        len = (int)sizeof(tSimNet_Msg_Cleanup);
        break;
    default:
        if (isMaster()) {
            h.MsgID = SimNet_Msg_M2S_Idle;
            m[offsetof(tSimNet_Msg_M2S_Idle, State)] = SimNet.CfgState;
            // SendBuf is reused, so the reserved bytes are cleared to keep content of an earlier
            // message out of this one.
            memset(m + offsetof(tSimNet_Msg_M2S_Idle, Reserved), 0, sizeof(tSimNet_Msg_M2S_Idle) - 41);
            len = (int)sizeof(tSimNet_Msg_M2S_Idle);
        } else {
            h.MsgID = SimNet_Msg_S2MS_Idle;
            len = (int)sizeof(tSimNet_Msg_S2MS_Idle);
        }
        break;
    }
    memcpy(m, &h, sizeof h);
    sendAll(m, len);
    if (SimNet.Debug == 8) {
        Log("Time=%.3fms: Sent Msg with ID=%d, CycleNo =%d, MsgTime=%.3fms, MsgUseCycle=%d,SCState = %s, "
            "SimNet.SimData.State=%s, SimNet.Cfg.State=%s\n",
            SimCore.Time * 1000, h.MsgID, h.Basic.CycleNo, h.Basic.Time * 1000, h.Basic.CycleUse,
            SimCore_StateName(core), SimNet_StateName(SimNet.State), SimNet_StateName(SimNet.CfgState));
        simnet_TraceDuration();
    }
}

/* Whether the writes of this send can go without the region locks (the barrier orders them). */
int shmLock(void)
{
    // Returns 0 for no lock, 1 for lock. No lock needs a role, an intact synchronisation, and
    // either a core that stays within Simulate and Pause or a SimNet state in which shmIn() enters
    // the barrier. Simulate going to an end state while the SimNet state is Idle, for example,
    // gives 1.
    const int core = simnet_CoreState(), next = simnet_NextState(), rs = SimNet.State;
    const bool live = (core == SCState_Simulate || core == SCState_Pause) &&
                      (next == SCState_Simulate || next == SCState_Pause);
    const bool barrier = rs == SimNet_State_Simulate || rs == SimNet_State_End || rs == SimNet_State_Pause;
    return SimNet.Role[(size_t)SimNet.AppID] && !SimNet.SyncLost && (live || barrier) ? 0 : 1;
}

void send(void)
{
    const int core = simnet_CoreState();
    // Notes what is being sent and when. otherStates() compares against these values to decide
    // whether there is news or a repeat is due, so sends that should count there have to go
    // through this function.
    SimNet.LastSendWC = SysGetTime();
    SimNet.LastSendSC = core;
    SimNet.LastSendNextSC = simnet_NextState();
    SimNet.LastSendCfg = SimNet.CfgState;
    SimNet.LastSendDStore = SimNet.DStoreDone[(size_t)SimNet.AppID];
    simnet_DataPut(SimNet.Mode == SimNet_Mode_ShM ? shmLock() : 1);
}

/* Simulate: the exchange with the partners every Sync.dt cycles. */
void exchangeStep(void)
{
    // The state is updated in every cycle, even when the output job is not due and nothing is
    // sent.
    simnet_StateUpdate(nullptr);
    // SimCycle can still be negative before the first Simulate step has counted; the job is then
    // asked for cycle 0.
    const uint32_t c = (uint32_t)(SimNet.SimCycle < 0 ? 0 : SimNet.SimCycle);
    const int rv = SimNet.Debug == 6 ? DoJob(SimNet.JobOut, c, 1, nullptr, nullptr, "SimNet")
                                     : KSCJob_DoJobQuiet(SimNet.JobOut, c, 1, nullptr, nullptr);
    // The two calls report a due cycle differently: DoJob, used at debug level 6, with
    // KSCJob_Success, and the quiet variant with KSCJob_DoSomething. Mixing them up would stop the
    // sending.
    const bool due = SimNet.Debug == 6 ? rv == KSCJob_Success : rv == KSCJob_DoSomething;
    if (!due) {
        if (SimNet.Debug != 6 && rv < 0)
            LogErrF(EC_Sim, "%s: Error during data exchange with other applications!", label());
        return;
    }
    simnet_DataCollect();
    // With a single application no partner's data will ever arrive, so the input job is marked
    // done for this cycle here.
    if (simnet_nApps() == 1) {
        const int drv = KSCJob_PrepSetDone(SimNet.JobIn, c);
        if (SimNet.Debug == 6)
            Log("Time=%.3fms: '%s' JobDone (rv=%s), MsgTime=%.3fms, MsgUseCycle=%d (forced)\n", SimCore.Time * 1000,
                KSCJob_GetName(SimNet.JobIn), KSCJob_ResultName(drv), ownBasic().Time * 1000, ownBasic().CycleUse);
    }
    send();
}

/* The other core states: when to tell the partners. */
void otherStates(void)
{
    const int core = simnet_CoreState();
    const double now = SysGetTime();
    const int own = SimNet.AppID;
    if (!isMaster()) {
        const bool dsChanged = SimNet.DStoreDone[(size_t)own] != SimNet.LastSendDStore;
        if (core == SCState_Idle && SimNet.LastSendSC == SCState_Idle && !dsChanged) {
            // An idle slave repeats its state as a sign of life: every 3 s while SimNet is idle
            // too, every second otherwise. A changed DStoreDone flag goes out at once.
            const double every = SimNet.State == SimNet_State_Idle ? 3.0 : 1.0;
            if (now - SimNet.LastSendWC < every)
                return;
        } else if (core == SimNet.LastSendSC && simnet_NextState() == SimNet.LastSendNextSC && !dsChanged) {
            // Outside Idle a slave speaks only when its state, its next state or its DStoreDone
            // flag differs from what it sent last.
            return;
        }
        simnet_StateUpdate(nullptr);
        stamp();
        send();
        return;
    }
    stamp();
    // The old setting is kept because simnet_StateUpdate() may change CfgState, and a change has
    // to go out without waiting for the repeat interval.
    const int before = SimNet.CfgState;
    simnet_StateUpdate(nullptr);
    const int st = SimNet.CfgState;
    if (core == SCState_Idle && st == SimNet_State_Init)
        return;
    if (st == SimNet_State_StartSim && SimNet.State == SimNet_State_StartSim) {
        // The start message is repeated while any partner with a role still reports Idle, since a
        // UDP datagram can get lost. Once all have left Idle the master is silent in this state.
        bool someIdle = false;
        for (int i = 0; i < simnet_nApps(); i++)
            if (i != own && SimNet.Role[(size_t)i] && SimNet.App[(size_t)i].Basic.SCState == SCState_Idle)
                someIdle = true;
        if (!someIdle)
            return;
    }
    // The comparison with the last sent setting also catches a change made outside this function,
    // which the comparison with the value before the update would miss.
    const bool changed = st != before || st != SimNet.LastSendCfg;
    if ((st == SimNet_State_End || st == SimNet_State_EndWait || st == SimNet_State_Pause) && !changed &&
        SimNet.DStoreDone[(size_t)own] == SimNet.LastSendDStore)
        return;
    // An unchanged idle master repeats its message every 3 s.
    if (st == SimNet_State_Idle && !changed && now - SimNet.LastSendWC < 3.0)
        return;
    send();
}

} // namespace

// The state noted at the start of SimNet_In holds for the rest of the cycle, so both steps agree
// even if the core switches in between. While none is noted (negative), the core's present state
// is used.
int simnet_CoreState(void)
{
    return SimNet.CycleState >= 0 ? SimNet.CycleState : SimCore.State;
}

// If the core has switched since SimNet_In, its present state is what comes next for this cycle.
// Noted StartLastCycle with the core now in Simulate gives Simulate; without a switch the core's
// own NextState is used.
int simnet_NextState(void)
{
    const int now = SimCore.State;
    return SimNet.CycleState >= 0 && now != SimNet.CycleState ? now : SimCore.NextState;
}

// The lock argument matters for shared memory only; the UDP branch ignores it.
void simnet_DataPut(int lock)
{
    if (SimNet.App.empty())
        return;
    if (SimNet.Mode == SimNet_Mode_ShM && SimNet.ShM)
        putShm(lock);
    else if (SimNet.Mode == SimNet_Mode_UDP)
        putUdp();
}

void simnet_DataGet(void)
{
    if (SimNet.App.empty())
        return;
    if (SimNet.Mode == SimNet_Mode_ShM)
        dataGetShm();
    else if (SimNet.Mode == SimNet_Mode_UDP)
        dataGetUdp();
}

// Takes one datagram: it goes either into the early-message queue or, through RecvBuf, straight to
// simnet_DataGet().
void simnet_UDP_ReadFnc(const void* data, int len)
{
    if (SimNet.App.empty() || !data || len <= 0)
        return;
    if (len > (int)sizeof(tSimNet_Union_Msg)) {
        if (SimNet.Debug)
            Log("%s: Buffer overflow (%d -> %d Messages)\n", label(), len, (int)sizeof(tSimNet_Union_Msg));
        return;   /* longer than any message and than a queue slot */
    }
    memcpy(SimNet.RecvBuf.data(), data, (size_t)len);
    SimNet.RecvLen = len;
    if (SimNet.Debug == 7) {
        Log("Receive Msg in CycleNo %d, SimCore.Time =%.3fms\n", (int)SimCore.CycleNo, SimCore.Time * 1000);
        simnet_TraceDuration();
    }
    const int core = SimCore.State;
    if ((core == SCState_Simulate || core == SCState_Pause) && len >= (int)sizeof(tSimNet_Msg_Hdr)) {
        tSimNet_Msg_Hdr h;
        memcpy(&h, data, sizeof h);
        // A message for a later cycle than the one due must wait: applied now, it would replace
        // data still needed and count as received for this cycle. With 20 due, one for 20 is
        // applied at once and one for 30 is queued until takeQueued() finds 30 due.
        if ((h.MsgID == SimNet_Msg_M2S_Simulate || h.MsgID == SimNet_Msg_S2MS_Simulate) &&
            h.Basic.CycleUse > nextDue(SimNet.JobIn) &&
            simnet_MsgCheck(data, len, SimNet.nAlloc, SimNet.SimParams.nTrfObjs, SimNet.SimParams.nTLCtrl) > 0) {
            KSTh_MutexLock(&SimNet.QueueLock);
            for (size_t s = 0; s < SimNet.QueueUse.size(); s++) {
                if (SimNet.QueueUse[s] >= 0)
                    continue;
                memcpy(SimNet.Queue.data() + s * SIMNET_QUEUE_SLOT, data, (size_t)len);
                // The cycle stored is above the due one, which is at least -1, so it is never
                // negative and a used slot cannot look free.
                SimNet.QueueUse[s] = h.Basic.CycleUse;
                SimNet.QueueLen[s] = len;
                SimNet.nQueued++;
                if (SimNet.Debug == 6)
                    Log("Time=%.3fms: Received Msg added to Queue, MsgTime=%.3fms, MsgCycleUse = %d, AppID=%d, MsgID=%d\n",
                        SimCore.Time * 1000, h.Basic.Time * 1000, h.Basic.CycleUse, (int)h.AppID, h.MsgID);
                break;
            }
            KSTh_MutexUnlock(&SimNet.QueueLock);
            return;   /* with no free slot it is dropped */
        }
    }
    simnet_DataGet();
}

// Measures the time since the previous trace point and logs it if it is above 0.1 ms. The point is
// moved on in each call, so the first call only sets it.
void simnet_TraceDuration(void)
{
    const double now = SysGetTime();
    const double ms = (now - SimNet.TracePointWC) * 1e3;
    if (SimNet.Debug > 1 && SimNet.TracePointWC > 0 && ms > 0.1)
        Log("\n%s: Duration(%d) = %.6f%s\n", label(), SimNet.Debug, ms, "ms");
    SimNet.TracePointWC = now;
}

// The shutdown setting makes putUdp() choose the cleanup message; over shared memory a master
// writes it as its state.
void simnet_SendFinal(void)
{
    SimNet.CfgState = SimNet_State_Shutdown;
    simnet_DataPut(1);
}

int SimNet_In(void)
{
    std::unique_lock<std::recursive_mutex> g(simnet_RecordLock(), std::try_to_lock);
    if (!g.owns_lock())
        return 0;
    if (SimNet.AppType == SimNet_AppType_None || SimNet.Mode == SimNet_Mode_Off || SimNet.App.empty())
        return 0;
    // Freezes the state for this cycle; from here on simnet_CoreState() returns it, also in
    // SimNet_Out.
    SimNet.CycleState = SimCore.State;
    const int core = SimCore.State;
    traceChanges(0, core);
    if (core == SCState_Unknown || core == SCState_Init)
        return 0;
    // A master whose test run does not use SimNet takes no part in the states beyond Idle, apart
    // from ShutDown.
    if (isMaster() && !SimNet.RunOn && core > SCState_Idle && core != SCState_ShutDown)
        return 0;
    traceStep("Start");
    bool sync = false;
    if (core == SCState_StartLastCycle) {
        if (SimNet.Debug) {
            char buf[16];
            const time_t t = time(nullptr);
            struct tm tmv;
            localtime_r(&t, &tmv);
            strftime(buf, sizeof buf, "%H:%M:%S", &tmv);
            Log("%s: Entered last cycle before Simulation starts (%s)\n", label(), buf);
        }
        sync = true;
    } else if (core == SCState_Simulate) {
        SimNet.SimCycle++;
        // Over shared memory the first Simulate cycle is a synchronisation point in any case, so
        // the input job is not asked.
        if (SimNet.Mode == SimNet_Mode_ShM && SimNet.SimCycle == 0) {
            sync = true;
        } else {
            const int rv = KSCJob_Prep(SimNet.JobIn, (uint32_t)SimNet.SimCycle, 0, nullptr, nullptr);
            // Between synchronisation points nothing is received and the state is not followed;
            // only the user function gets its call in each cycle.
            if (rv != KSCJob_DoSomething) {
                callUser();
                traceStep("End");
                return 0;
            }
            sync = true;
        }
    }
    if (SimNet.Mode == SimNet_Mode_ShM) {
        if (SimNet.ShM)
            shmIn(sync);
    } else {
        if (SimNet.Rx) {
            if (!udp_IsBlocking(SimNet.Rx) && sync)
                /* a time-out of 0 would make the receive wait for ever */
                udp_SetBlocking(SimNet.Rx, SimNet.SimParams.EthTimeout, SimNet.SimParams.EthTimeout > 0 ? 0 : 1000);
            else if (udp_IsBlocking(SimNet.Rx))
                udp_SetNonBlocking(SimNet.Rx);
        }
        // The master follows its own setting. Over shared memory dataGetShm() does the same.
        if (isMaster())
            SimNet.State = SimNet.CfgState;
        if (core == SCState_StartLastCycle)
            syncStart();
        else if (core == SCState_Simulate && SimNet.RunOn)
            dataIn();
        else
            udp_ReceiveAll();
        callUser();
    }
    // Comes after the exchange, so that the state just received takes effect in this same cycle.
    simnet_FollowState();
    traceStep("End");
    return 0;
}

int SimNet_Out(void)
{
    // When the lock is busy the cycle is left out but 1 is returned, as after a normal step.
    // Further down, -1 stands for no SimNet or a shutdown, and 0 for a transport that is off or a
    // run without SimNet.
    std::unique_lock<std::recursive_mutex> g(simnet_RecordLock(), std::try_to_lock);
    if (!g.owns_lock())
        return 1;
    if (SimNet.AppType == SimNet_AppType_None || SimNet.App.empty())
        return -1;
    const int core = simnet_CoreState();
    traceChanges(1, core);
    if (SimNet.State == SimNet_State_Shutdown || core == SCState_ShutDown)
        return -1;
    if (SimNet.Mode == SimNet_Mode_Off || (core > SCState_Idle && !SimNet.RunOn))
        return 0;
    if (core == SCState_Init)
        return 1;
    const int next = simnet_NextState();
    if (core == SCState_Simulate) {
        stamp();
        // The cycle in which the partners are to use these data: with 20 due and tStart = 10 it is
        // 30. It is computed before exchangeStep() runs the output job, so it refers to the cycle
        // due now. Receivers compare it with the next due cycle of their input job.
        ownBasic().CycleUse = (int32_t)(nextDue(SimNet.JobOut) + (int64_t)SimNet.SimParams.tStart);
        exchangeStep();
        return 1;
    }
    if (SimNet.Mode == SimNet_Mode_UDP && core == SCState_StartLastCycle)
        return 1;   /* the synchronised start sends */
    // The cycle before StartLastCycle sends as well, so that vehicle and trailer count are already
    // in the region when the partners read it in StartLastCycle.
    if (SimNet.Mode == SimNet_Mode_ShM && (core == SCState_StartLastCycle || next == SCState_StartLastCycle)) {
        stamp();
        simnet_StateUpdate(nullptr);
        // With the run already ending no new data are collected; the send still carries the state.
        if (SimNet.CfgState != SimNet_State_End)
            simnet_DataCollect();
        send();
        return 1;
    }
    otherStates();
    return 1;
}

// Only the name "Sync" is handled: 0 means the call was not for SimNet, -1 that the function is
// missing, 1 that it was taken. A later registration replaces the earlier one.
int SimNet_RegisterFunc(const char* name, void (*func)(void* arg), void* arg)
{
    if (SimNet.AppType == SimNet_AppType_None || !name || strcmp(name, "Sync") != 0)
        return 0;
    if (!func)
        return -1;
    SimNet.UserSyncFunc = func;
    SimNet.UserSyncArg = arg;
    return 1;
}

namespace {

// Shared by the three user data calls: -2 while SimNet is not set up or still initialising, -1
// without a transport, 0 when the call may go on.
int userDataCheck(void)
{
    if (SimNet.AppType == SimNet_AppType_None || SimNet.App.empty() || SimNet.State == SimNet_State_Init)
        return -2;
    if (SimNet.Mode != SimNet_Mode_ShM && SimNet.Mode != SimNet_Mode_UDP)
        return -1;
    return 0;
}

} // namespace

int SimNet_UserData_Send(const void* data, int len)
{
    if (const int rv = userDataCheck(); rv < 0)
        return rv;
    if (len < 0 || (!data && len > 0))
        return -3;
    // Over shared memory the data are only stored in the own element and leave with the next
    // putShm(). Data longer than the limit are refused as a whole.
    if (SimNet.Mode == SimNet_Mode_ShM) {
        tSimNet_UserData& u = SimNet.OwnElm.UserData;
        if (u.Max == 0)
            u.Max = SIMNET_USERDATA_MAX;
        if (len > u.Max)
            return -3;
        u.Len = len;
        memcpy(u.Data, data, (size_t)len);
        return len;
    }
    // Over UDP the data go out at once. Longer data are cut to the limit and the shorter count is
    // returned, so a caller has to compare the result with len.
    const int n = std::min(len, (int)SIMNET_USERDATA_MAX);
    tSimNet_Msg_UserData m{};
    m.Hdr.Basic = ownBasic();
    memcpy(m.Hdr.Magic, "SimNet\0\0", 8);
    m.Hdr.AppID = (uint32_t)SimNet.AppID;
    m.Hdr.MsgID = SimNet_Msg_UserData;
    m.Hdr.AppType = SimNet.AppType;
    m.Len = n;
    m.Max = SIMNET_USERDATA_MAX;
    memcpy(m.Data, data, (size_t)n);
    // Only the used part of Data is sent, so the length on the wire follows n.
    sendAll(&m, (int)offsetof(tSimNet_Msg_UserData, Data) + n);
    return n;
}

int SimNet_UserData_Get(int appId, void* buf, int len)
{
    if (const int rv = userDataCheck(); rv < 0)
        return rv;
    if (appId < 0 || appId >= SimNet.nAlloc || len < 0 || (!buf && len > 0))
        return -3;
    const tSimNet_UserData& u = SimNet.Mode == SimNet_Mode_ShM ? SimNet.SMElm[(size_t)appId].UserData
                                                               : SimNet.App[(size_t)appId].UserData;
    // Max and Len come from another application, so both are brought into the range of the fixed
    // array before they are used.
    const int max = std::clamp<int>(u.Max, 0, SIMNET_USERDATA_MAX);
    if (len > max)
        return -3;
    // Returns the number of bytes copied, which may be less than asked for: a request for 100
    // bytes with 40 stored copies 40.
    const int n = std::min(len, std::clamp<int>(u.Len, 0, max));
    memcpy(buf, u.Data, (size_t)n);
    return n;
}

int SimNet_UserData_Clear(void)
{
    if (const int rv = userDataCheck(); rv < 0)
        return rv;
    // Over shared memory this empties the own element, which the partners see after the next
    // putShm(). Over UDP the stored bytes of every application are zeroed but their lengths stay,
    // so a later get returns as many bytes as before, all zero.
    if (SimNet.Mode == SimNet_Mode_ShM) {
        SimNet.OwnElm.UserData.Len = 0;
    } else {
        for (tSimNetApp& a : SimNet.App)
            memset(a.UserData.Data, 0, (size_t)std::clamp<int>(a.UserData.Len, 0, SIMNET_USERDATA_MAX));
    }
    return 1;
}
