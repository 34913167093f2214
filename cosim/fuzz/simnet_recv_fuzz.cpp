// Received SimNet datagrams through the whole receive path (the callback of the UDP receiver):
// the checks, the early-message queue and the application of every message kind to the module
// record, whatever the bytes. The first bytes choose the receiver: master or secondary, its core
// state, and the traffic objects and lights it expects.
#include "base/Log.h"
#include "cosim/tests/SimNetRecord.h"
#include "params/Info.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    /* every refusal is logged: swallowed, so that the output stays bounded */
    static const bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;
    static bool ready = false;
    if (!ready) {
        KSTh_MutexInit(&SimNet.QueueLock);
        ready = true;
    }
    if (size < 4)
        return 0;
    const int id = data[0] % 3;   /* 0 master, 1 and 2 secondaries of three */
    static const tSCState states[] = {SCState_Idle, SCState_StartLastCycle, SCState_Simulate, SCState_Pause};
    sntest::handRecord(3, id, SimNet_Mode_UDP);
    SimNet.QueueLockInit = 1;
    sntest::syncParams(10, 1);
    sntest::buildQueue(2);
    SimCore.State = states[data[1] % 4];
    SimNet.SimParams.nTrfObjs = data[2] % 301;
    SimNet.SimParams.nTLCtrl = data[3] % 101;
    /* an exact copy, so that a read past the datagram is a sanitizer report */
    std::vector<uint8_t> msg(data + 4, data + size);
    simnet_UDP_ReadFnc(msg.empty() ? nullptr : msg.data(), (int)msg.size());
    /* queued messages are applied like received ones */
    for (int c = 1; c < 3 && SimNet.nQueued > 0; c++) {
        for (size_t s = 0; s < SimNet.QueueUse.size(); s++)
            if (SimNet.QueueUse[s] >= 0) {
                SimNet.RecvLen = SimNet.QueueLen[s];
                memcpy(SimNet.RecvBuf.data(), SimNet.Queue.data() + s * SIMNET_QUEUE_SLOT, (size_t)SimNet.RecvLen);
                SimNet.QueueUse[s] = -1;
                SimNet.nQueued--;
                simnet_DataGet();
            }
    }
    if (SimNet.SimParams.nTrfObjs < 0 || SimNet.SimParams.nTrfObjs > SIMNET_MAX_TRFOBJS ||
        SimNet.SimParams.nTLCtrl < 0 || SimNet.SimParams.nTLCtrl > SIMNET_MAX_TLCTRL ||
        sntest::vd(1).nTrailer < 0 || sntest::vd(1).nTrailer > SIMNET_MAX_TRAILERS ||
        SimNet.App[1].UserData.Len < 0 || SimNet.App[1].UserData.Len > SIMNET_USERDATA_MAX)
        abort();   /* a count beyond the fixed arrays was taken */
    /* what was taken is used as it would be: the key values and named values of the master */
    if (id != 0) {
        simnet_KeyValues();
        simnet_NamedValues();
        InfoClearKeyValues();
        InfoClearNamedValues();
    }
    sntest::freeJobs();
    return 0;
}
