/*
 * SimNet's vehicle and traffic data: collecting and filtering the own data before a send, the
 * per-cycle update of the traffic objects that play the partners' vehicles (and, on a
 * secondary, the master's traffic), and the extrapolation that carries them between two
 * exchanges.
 *
 * Everything here runs in the main thread (the out phase and the traffic step) on the module
 * record's arrays, without locks and without allocation.
 *
 * The extrapolation of one object keeps a state and a snapshot of 18 values (position and
 * angles, their rates, their accelerations). Every traffic step integrates the state; in a
 * cycle with new data the state's accelerations become the received ones plus a correction
 * that pulls the snapshot (our estimate at the moment the partner measured) onto the received
 * values; in a send cycle the snapshot is taken.
 */
#include "cosim/simnet/simnetInt.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "traffic/Traffic.h"
#include "traffic/TrafficInt.h"
#include "traffic/TrfLight.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

tSimNet_VhclDataRec getVD(int i)
{
    tSimNet_VhclDataRec r;
    memcpy(&r, SimNet.VhclData[(size_t)i].Bytes, sizeof r);
    return r;
}

void putVD(int i, const tSimNet_VhclDataRec& r)
{
    memcpy(SimNet.VhclData[(size_t)i].Bytes, &r, sizeof r);
}

void toArr(const tSimNet_MainPos& p, double out[18])
{
    memcpy(out, &p, 18 * sizeof(double));
}

/* y := y + k (x - y) on the six accelerations, the filtered value replacing x. */
void filterAcc(tSimNet_MainPos& x, tSimNet_MainPos& y, double k)
{
    double xv[18], yv[18];
    toArr(x, xv);
    toArr(y, yv);
    for (int j = 12; j < 18; j++) {
        yv[j] += k * (xv[j] - yv[j]);
        xv[j] = yv[j];
    }
    memcpy(&x, xv, sizeof x);
    memcpy(&y, yv, sizeof y);
}

/* The traffic object takes the pose: angles, rotation, and the position plus R * ofs. */
void place(tTrafficObj* o, const double pos[3], const double ang[3], const double ofs[3])
{
    for (int k = 0; k < 3; k++)
        o->r[k] = ang[k];
    Traffic_RotZYX(ang, o->Tr2Fr0);   /* as the traffic turns its own objects */
    const double* R = o->Tr2Fr0;
    for (int k = 0; k < 3; k++)
        o->t[k] = pos[k] + R[3 * k] * ofs[0] + R[3 * k + 1] * ofs[1] + R[3 * k + 2] * ofs[2];
}

/* The own objects' visibility: 0 hides them unless EgoTrf.Visible is 1, which shows them. */
void ownVisibility(tTrafficObj* o, int shownState)
{
    if (!SimNet.EgoTrfVisible) {
        if (o->State != TrfState_Hidden)
            o->State = TrfState_Hidden;
    } else if (o->State == TrfState_Hidden) {
        o->State = shownState;
    }
}

bool isPartnerIdx(int idx)
{
    const int n = simnet_nApps();
    for (int i = 0; i < n; i++) {
        const tSimNet_VhclDataRec r = getVD(i);
        if (r.Vhcl.TrfIdx == idx)
            return true;
        const int nt = r.nTrailer < 0 ? 0 : r.nTrailer > SIMNET_MAX_TRAILERS ? SIMNET_MAX_TRAILERS : r.nTrailer;
        for (int k = 0; k < nt; k++)
            if (r.Tr[k].TrfIdx == idx)
                return true;
    }
    return false;
}

/* The master's list of the traffic objects it drives: every index no application plays. */
void buildTrfList(void)
{
    int n = 0;
    for (int idx = 0; idx < Traffic.nObjs && n < SIMNET_MAX_TRFOBJS; idx++)
        if (!isPartnerIdx(idx))
            SimNet.TrfList[n++] = idx;
    SimNet.TrfList[n] = -1;
    SimNet.TrfCursor = n;
    if (n != SimNet.SimParams.nTrfObjs)
        LogWarnF(EC_Sim, "%s: Inconsistency between SimNet mapping and traffic configuration detected. "
                 "Unexpected simulation behavior may occur!", SimNet.AppName);
}

void masterTraffic(void)
{
    if (simnet_CoreState() == SCState_StartLastCycle && SimNet.TrfCursor == -1)
        buildTrfList();
    const int nTrf = SimNet.SimParams.nTrfObjs;
    const bool filter = SimNet.SimParams.dt > 1;
    const int listed = SimNet.TrfCursor < 0 ? 0 : SimNet.TrfCursor;
    for (int j = 0; j < nTrf && j < SIMNET_MAX_TRFOBJS; j++) {
        tSimNet_TrfData& d = SimNet.Trf[j];
        /* entries the list cannot fill (after the inconsistency warning) carry no object */
        const int idx = j < listed ? SimNet.TrfList[j] : -1;
        const tTrafficObj* o = idx >= 0 ? Traffic_GetByIdx(idx) : nullptr;
        d.Elm.TrfIdx = o ? idx : -1;
        if (!o)
            continue;
        double v[18] = {};
        for (int k = 0; k < 3; k++) {
            v[k] = o->t[k];
            v[3 + k] = o->r[k];
            v[6 + k] = o->v_0[k];
            v[9 + k] = o->rv[k];
            v[12 + k] = o->a_0[k];
        }
        tSimNet_MainPos p;
        memcpy(&p, v, sizeof p);
        if (filter) {
            tSimNet_MainPos y = d.Filter;
            filterAcc(p, y, SimNet.SimParams.K_Filter);
            d.Filter = y;
        }
        d.Elm.Pos = p;
    }
    const int nTL = SimNet.SimParams.nTLCtrl;
    for (int k = 0; k < nTL && k < SIMNET_MAX_TLCTRL && k < TrfLight.nLights; k++) {
        const tTrfLightState& l = TrfLight.Lights[k];
        SimNet.TL[k].Mode = l.Mode;
        SimNet.TL[k].State = l.State;
        SimNet.TL[k].tRemain = l.tRemain;
    }
}

} // namespace

int simnet_nApps(void)
{
    const int n = SimNet.SimParams.nApps;
    return n > 0 && n <= SimNet.nAlloc ? n : SimNet.nAlloc;
}

void simnet_DataCollect(void)
{
    if (SimNet.App.empty())
        return;
    const int own = SimNet.AppID;
    if (SimNet.DataSetHook)
        SimNet.DataSetHook(&SimNet.VhclData[(size_t)own]);
    tSimNet_VhclDataRec r = getVD(own);
    if (r.nTrailer < 0 || r.nTrailer > SIMNET_MAX_TRAILERS)
        r.nTrailer = 0;
    if (SimNet.SimParams.dt > 1) {
        const double k = SimNet.SimParams.K_Filter;
        tSimNet_MainPos x = r.Vhcl.Fr1A, y = r.Filter[0];
        filterAcc(x, y, k);
        r.Vhcl.Fr1A = x;
        r.Filter[0] = y;
        for (int t = 0; t < r.nTrailer; t++) {
            x = r.Tr[t].Pos;
            y = r.Filter[1 + t];
            filterAcc(x, y, k);
            r.Tr[t].Pos = x;
            r.Filter[1 + t] = y;
        }
    }
    if (SimNet.Mode == SimNet_Mode_UDP && simnet_CoreState() == SCState_Simulate)
        r.CycleUse = SimNet.App[(size_t)own].Basic.CycleUse;
    r.Time = SimCore.Time;
    putVD(own, r);
    if (SimNet.AppType == SimNet_AppType_Master)
        masterTraffic();
}

void simnet_Extrapolate(uint8_t* init, int newData, int sendCycle, double state[18], const double recv[18],
                        double snap[18], double prevRates[3])
{
    const bool wasInit = *init != 0;
    if (!wasInit) {
        memcpy(state, recv, 18 * sizeof(double));
        memcpy(snap, recv, 18 * sizeof(double));
        *init = 1;
    }
    const tSimNet_SimParams& sp = SimNet.SimParams;
    const double dtc = SimCore.DeltaT;
    if (newData) {
        double acc[6];
        for (int k = 0; k < 6; k++)
            acc[k] = recv[12 + k];
        if (prevRates) {
            /* elements without angle accelerations: the change of the received rates over one
             * exchange period, 0 before the second reception */
            const double T = (double)sp.dt * dtc;
            for (int k = 0; k < 3; k++) {
                acc[3 + k] = wasInit && T > 0 ? (recv[9 + k] - prevRates[k]) / T : 0.0;
                prevRates[k] = recv[9 + k];
            }
        }
        if (SimNet.SimCycle < (int64_t)sp.dt)
            for (double& a : acc)
                a = 0;
        for (int k = 0; k < 6; k++) {
            double e = recv[k] - snap[k];
            if (k >= 3)   /* an angle error is the short way round */
                e = std::remainder(e, 2 * kPi);
            state[12 + k] = acc[k] + sp.K_pos * e + sp.K_vel * (recv[6 + k] - snap[6 + k]);
        }
    }
    for (int k = 0; k < 6; k++) {
        state[6 + k] += state[12 + k] * dtc;
        state[k] += state[6 + k] * dtc;
    }
    if (sendCycle)
        memcpy(snap, state, 18 * sizeof(double));
}

namespace {
/* Levels 10 to 12: one extrapolation step of an object early in the run (the first 0.1 s or
 * 0.2 s of simulation time; only at these trace levels is anything formatted here). */
void traceExtrapolate(int level, double until, const char* what, int newData, int send, const double st[18],
                      const double recv[18])
{
    if (SimNet.Debug != level || SimCore.Time >= until)
        return;
    Log("%s: Extrapolate %s: Time=%.3f, SimCycle=%lld, NewData=%d, SendCycle=%d, x=(%.4f, %.4f, %.4f), "
        "v=(%.4f, %.4f, %.4f), a=(%.4f, %.4f, %.4f), x_recv=(%.4f, %.4f, %.4f)\n",
        SimNet.AppName, what, SimCore.Time, (long long)SimNet.SimCycle, newData, send, st[0], st[1], st[2], st[6],
        st[7], st[8], st[12], st[13], st[14], recv[0], recv[1], recv[2]);
    simnet_TraceDuration();
}
} // namespace

int SimNet_Trf_Update(void)
{
    if (SimNet.AppType == SimNet_AppType_None || SimNet.Mode == SimNet_Mode_Off || !SimNet.RunOn ||
        SimNet.App.empty() || Traffic.nObjs < 1)
        return 0;
    const uint32_t c = SimNet.SimCycle < 0 ? 0u : (uint32_t)SimNet.SimCycle;
    int rvOut, rvIn;
    if (SimNet.Debug == 6) {
        rvOut = DoJob(SimNet.JobOut, c, 0, nullptr, nullptr, "SimNet");
        rvIn = DoJob(SimNet.JobIn, c, 1, nullptr, nullptr, "SimNet");
        rvOut = rvOut == KSCJob_Success ? KSCJob_DoSomething : KSCJob_DoNothing;
        rvIn = rvIn == KSCJob_Success ? KSCJob_DoSomething : KSCJob_DoNothing;
    } else {
        rvOut = KSCJob_DoJobQuiet(SimNet.JobOut, c, 0, nullptr, nullptr);
        rvIn = KSCJob_DoJobQuiet(SimNet.JobIn, c, 1, nullptr, nullptr);
        if (rvOut < 0 || rvIn < 0) {
            LogErrF(EC_Sim, "%s: Error during data exchange with other applications!", SimNet.AppName);
            return -1;
        }
    }
    const int send = rvOut == KSCJob_DoSomething, newData = rvIn == KSCJob_DoSomething;
    const bool xtra = SimNet.SimParams.dt > 1;
    const int n = simnet_nApps();
    for (int i = 0; i < n; i++) {
        const tSimNet_VhclDataRec r = getVD(i);
        tTrafficObj* o = Traffic_GetByIdx(r.Vhcl.TrfIdx);
        if (!o)
            continue;
        const bool own = i == SimNet.AppID;
        if (own)
            ownVisibility(o, TrfState_Moving);
        tSimNet_Vhcl& x = SimNet.Vhcl[(size_t)i];
        double recv[18];
        toArr(r.Vhcl.Fr1A, recv);
        if (xtra) {
            simnet_Extrapolate(&SimNet.XInitVhcl[(size_t)i], newData, send, x.State, recv, x.Snap, nullptr);
            if (i == 0)
                traceExtrapolate(12, 0.2, "Vhcl 0", newData, send, x.State, recv);
        } else
            memcpy(x.State, recv, 6 * sizeof(double));
        const double ofs[3] = {0, 0, o->Height / 2 + o->zOff};
        place(o, x.State, x.State + 3, ofs);

        const int nt = r.nTrailer < 0 ? 0 : r.nTrailer > SIMNET_MAX_TRAILERS ? SIMNET_MAX_TRAILERS : r.nTrailer;
        for (int t = 0; t < nt; t++) {
            tTrafficObj* ot = Traffic_GetByIdx(r.Tr[t].TrfIdx);
            if (!ot)
                break;
            if (own)
                ownVisibility(ot, TrfState_FreeMotion);
            toArr(r.Tr[t].Pos, recv);
            uint8_t* init = t == 0 ? &SimNet.XInitTr1[(size_t)i] : &SimNet.XInitTr2[(size_t)i];
            if (xtra) {
                simnet_Extrapolate(init, newData, send, x.TrState[t], recv, x.TrSnap[t], x.TrRatePrev[t]);
                if (i == 0 && t == 1)
                    traceExtrapolate(11, 0.2, "Vhcl 0 Trailer 2", newData, send, x.TrState[t], recv);
            } else
                memcpy(x.TrState[t], recv, 6 * sizeof(double));
            const double tofs[3] = {-r.Tr[t].d, 0, ot->Height / 2 + ot->zOff};
            place(ot, x.TrState[t], x.TrState[t] + 3, tofs);
        }
    }
    if (SimNet.AppType == SimNet_AppType_Slave) {
        const int nTrf = SimNet.SimParams.nTrfObjs;
        for (int j = 0; j < nTrf && j < SIMNET_MAX_TRFOBJS; j++) {
            const tSimNet_TrfElm& e = SimNet.Trf[j].Elm;
            tTrafficObj* o = Traffic_GetByIdx(e.TrfIdx);
            if (!o)
                continue;
            double recv[18];
            toArr(e.Pos, recv);
            double* st = SimNet.TrfState[j];
            if (xtra) {
                simnet_Extrapolate(&SimNet.TrfInit[j], newData, send, st, recv, SimNet.TrfSnap[j], SimNet.TrfPrev[j]);
                if (j == 0)
                    traceExtrapolate(10, 0.1, "Trf 0", newData, send, st, recv);
            } else
                memcpy(st, recv, 6 * sizeof(double));
            const double none[3] = {0, 0, 0};
            place(o, st, st + 3, none);
        }
        /* the controllers of the own road: more than it has are not written */
        const int nTL = SimNet.SimParams.nTLCtrl;
        for (int k = 0; k < nTL && k < SIMNET_MAX_TLCTRL && k < TrfLight.nLights; k++) {
            tTrfLightState& l = TrfLight.Lights[k];
            l.Mode = SimNet.TL[k].Mode;
            l.State = SimNet.TL[k].State;
            l.tRemain = SimNet.TL[k].tRemain;
        }
    }
    return newData ? 1 : 0;
}
