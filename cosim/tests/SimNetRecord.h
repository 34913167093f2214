// A SimNet module record set up by hand (no parameter file, no transport), and the traffic
// objects it drives, for the tests of the cycle exchange, the vehicle data and the mapping.
#ifndef KS_COSIM_TESTS_SIMNETRECORD_H
#define KS_COSIM_TESTS_SIMNETRECORD_H

#include "cosim/simnet/simnetInt.h"
#include "core/SimCore.h"
#include "traffic/Traffic.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sntest {

inline void handRecord(int nAlloc, int appId, int mode)
{
    KSCJob_Delete(SimNet.JobIn);   /* the record is cleared, the jobs are its own */
    KSCJob_Delete(SimNet.JobOut);
    SimNet_Clear();
    nAlloc = std::min(nAlloc, (int)SIMNET_MAX_APPS);   /* the module's own limit */
    SimNet.nAlloc = nAlloc;
    SimNet.AppID = appId;
    SimNet.AppType = appId == 0 ? SimNet_AppType_Master : SimNet_AppType_Slave;
    SimNet.Mode = (tSimNet_Mode)mode;
    const size_t n = (size_t)nAlloc;
    SimNet.App.assign(n, tSimNetApp{});
    SimNet.VhclData.assign(n, tSimNet_VhclData{});
    SimNet.Vhcl.assign(n, tSimNet_Vhcl{});
    SimNet.SMElm.assign(n, tSimNet_SMElm_App{});
    SimNet.Sender.assign(n, nullptr);
    for (auto* v : {&SimNet.Role, &SimNet.DStoreDone, &SimNet.Received, &SimNet.XInitVhcl, &SimNet.XInitTr1,
                    &SimNet.XInitTr2})
        v->assign(n, 0);
    SimNet.SendBuf.assign(SIMNET_SENDBUF_SIZE, 0);
    SimNet.RecvBuf.assign(SIMNET_RECVBUF_SIZE, 0);
    for (int i = 0; i < nAlloc; i++)
        snprintf(SimNet.App[(size_t)i].Name, sizeof SimNet.App[0].Name, "SimNet%02d", (uint8_t)i);
    SimNet.AppName = SimNet.App[(size_t)appId].Name;
    SimNet.RoleName = SimNet.App[(size_t)appId].RoleName;
    SimNet.OwnVhcl = SimNet.VhclData[(size_t)appId].Bytes + 784;
    SimNet.SimParams.nApps = nAlloc;
    SimNet.TrfCursor = -1;
}

/* Jobs and gains of Sync.dt dt, Sync.tStart ts and the default gains. */
inline void syncParams(int dt, int ts)
{
    tSimNet_SimParams& sp = SimNet.SimParams;
    sp.dt = (uint64_t)dt;
    sp.tStart = (uint64_t)ts;
    const double T = dt * 0.001;
    sp.K_pos = 2 * 0.1 / (T * T);
    sp.K_vel = 0.5 / T;
    sp.K_Filter = 0.01;
    sp.Timeout = 1;
    sp.EthTimeout = 1;
    sp.Timeout_StartLastCycle = 5;
    if (!SimNet.JobIn)
        SimNet.JobIn = KSCJob_New("Sim_In");
    if (!SimNet.JobOut)
        SimNet.JobOut = KSCJob_New("Sim_Out");
    KSCJob_Setup(SimNet.JobIn, (uint32_t)ts, (uint32_t)dt, KSCJob_KindPrep);
    KSCJob_Setup(SimNet.JobOut, 0, (uint32_t)dt, KSCJob_KindPlain);
    SimNet.SimCycle = -1;
    SimNet.RunOn = 1;
}

inline void buildQueue(int n)
{
    SimNet.QueueLength = n;
    SimNet.Queue.assign((size_t)n * SIMNET_QUEUE_SLOT, 0);
    SimNet.QueueUse.assign((size_t)n, -1);
    SimNet.QueueLen.assign((size_t)n, 0);
    SimNet.nQueued = 0;
}

/* A message of the given kind from application appId, len bytes, zero body. */
inline std::vector<unsigned char> message(uint32_t appId, int msgId, int len, int scState, int cycleUse = 0)
{
    std::vector<unsigned char> m((size_t)len, 0);
    tSimNet_Msg_Hdr h{};
    h.Basic.SCState = scState;
    h.Basic.CycleUse = cycleUse;
    h.Basic.CycleNo = 4242;
    memcpy(h.Magic, "SimNet\0\0", 8);
    h.AppID = appId;
    h.MsgID = (uint8_t)msgId;
    h.AppType = appId == 0 ? SimNet_AppType_Master : SimNet_AppType_Slave;
    memcpy(m.data(), &h, sizeof h);
    return m;
}

inline void freeJobs(void)
{
    KSCJob_Delete(SimNet.JobIn);
    KSCJob_Delete(SimNet.JobOut);
    SimNet.JobIn = SimNet.JobOut = nullptr;
}

inline tSimNet_VhclDataRec vd(int i)
{
    tSimNet_VhclDataRec r;
    memcpy(&r, SimNet.VhclData[(size_t)i].Bytes, sizeof r);
    return r;
}

inline void setVd(int i, const tSimNet_VhclDataRec& r)
{
    memcpy(SimNet.VhclData[(size_t)i].Bytes, &r, sizeof r);
}

/* n traffic objects (at most 10, the room of a fresh traffic module), named as given. */
inline void trafficObjs(int n, double height, double zOff)
{
    n = std::min(n, 10);
    Traffic_Init();
    Traffic.nObjs = n;
    for (int i = 0; i < n; i++) {
        tTrafficObj* o = Traffic_GetByIdx(i);
        o->Height = height;
        o->zOff = zOff;
        o->State = TrfState_Moving;
        snprintf(o->Name, sizeof o->Name, "T%d", (uint8_t)i);
    }
}

}  // namespace sntest

#endif
