#include "core/SimCore.h"
#include "quantities/DStore.h"
#include "sensors/Anim.h"

#include <benchmark/benchmark.h>

#include <vector>

/* A 216-byte vehicle message: stored in the main and the vehicle store and recorded in the
 * result file's info. The stores are emptied outside the timing whenever they are full. */
static void BM_Anim_PublishVhclMsg(benchmark::State& state)
{
    DStore_Init();
    SimCore.DStore.File = DStoreCreate();
    std::vector<unsigned char> msg(216, 0x5a);
    msg[0] = 0;
    msg[1] = 11;
    int n = 0;
    for (auto _ : state) {
        if (n == ANIM_MAX_MSGS) {
            state.PauseTiming();
            Anim_InvalidateMsgs();
            Anim_InvalidateMsgsVhcl();
            n = 0;
            state.ResumeTiming();
        }
        Anim_PublishMsg(11, msg.data(), (int)msg.size());
        n++;
    }
    Anim_Cleanup();
    DStore_Cleanup();
    SimCore.DStore.File = nullptr;
}
BENCHMARK(BM_Anim_PublishVhclMsg);
