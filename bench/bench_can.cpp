/*
 * CAN interface layer: CAN_If_RxCallback finding its frame among 200 receive frames (target: at
 * most 1 us) and CANIf_Poll of 4 interfaces without messages (at most 100 ns).
 */
#include "bus/can/CANIf.h"
#include "bus/can/RBSCanIf.h"
#include "core/SimCore.h"
#include "params/Params.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void BM_CAN_RxCallback200(benchmark::State& state)
{
    tInfo* par = InfoCreate();
    tInfo* desc = InfoCreate();
    InfoSetString(par, "RBS.0.CAN_If.0", "Bus M7 0 0");
    InfoSetString(desc, "PDUMode", "0");
    for (int i = 0; i < 200; i++) {
        char key[32], line[64];
        snprintf(key, sizeof key, "RxFrame.%d", i);
        snprintf(line, sizeof line, "F%d %d %d 8 0 0 E", i, 0x100 + 3 * i, i & 1);
        InfoSetString(desc, key, line);
    }
    auto* rbs = static_cast<tRBS*>(calloc(1, sizeof(tRBS)));
    rbs->kind = RBS_BUS_CAN;
    rbs->desc = desc;
    if (CAN_If_Config(rbs, par, "RBS.0") != 0 || rbs->nRxFrames != 200) {
        state.SkipWithError("the simulation could not be configured");
    } else {
        /* The last frame of the description: a linear search would visit them all. */
        tCANMsg m{0x100 + 3 * 199, 1 | (8 << 2), {1, 2, 3, 4, 5, 6, 7, 8}};
        int rv = 0;
        for (auto _ : state) {
            rv |= CAN_If_RxCallback(0, 0, &m, &rbs->CCs.can[0]);
            m.data[0]++;
            benchmark::ClobberMemory();
        }
        if (rv != 0 || rbs->RxFrames[199]->xferLen != 8)
            state.SkipWithError("the frame was not taken");
    }
    for (int i = 0; i < rbs->nRxFrames; i++)
        RBS_Frame_Delete(rbs, rbs->RxFrames[i]);
    free(rbs->RxFrames);
    RBS_ECUs_Delete(rbs);
    CAN_If_Cleanup(rbs);
    free(rbs);
    InfoDestroy(par);
    InfoDestroy(desc);
}
BENCHMARK(BM_CAN_RxCallback200)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CANIf_Poll4Empty(benchmark::State& state)
{
    char tmpl[] = "/tmp/ks_bench_can_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    const std::string saved = SimCore.Dir.Project;
    if (dir == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", dir);
    const std::string path = std::string(dir) + "/CANIfParameters";
    std::ofstream(path) << "#QUORVANT1 - Do not remove this line!\nFileIdent = Kestrion-CANIfParameters 1\n"
                           "CAN.M = 0 M5\nCAN.M.Channel.0 = A\nCAN.M.Channel.1 = B\n"
                           "CAN.M.Channel.2 = C\nCAN.M.Channel.2.ConfigFD = 1\n"
                           "CAN.M.Channel.3 = D\nCAN.M.Channel.3.ConfigFD = 1\n";
    int calls = 0;
    auto cb = +[](int, int, tCANMsg*, void* d) {
        ++*static_cast<int*>(d);
        return 0;
    };
    if (CANIf_Param_Get(nullptr, nullptr) != 0 || CANIf_Count != 4) {
        state.SkipWithError("the interface table could not be read");
    } else {
        /* A module that installs nothing: the interfaces keep the refusing defaults. */
        const tCANIfModule none{};
        CANIf_RegisterModule(5, &none);
        CANIf_Init();
        CANIf_RegisterModule(5, nullptr);
        for (int i = 0; i < 4; i++)
            CANIf_AddCallback(i, cb, &calls);
        for (auto _ : state) {
            CANIf_Poll(0);
            benchmark::ClobberMemory();
        }
        if (calls != 0)
            state.SkipWithError("a message arrived on an empty bus");
    }
    CANIf_Cleanup();
    unlink(path.c_str());
    rmdir(dir);
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", saved.c_str());
}
BENCHMARK(BM_CANIf_Poll4Empty)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
