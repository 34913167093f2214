/*
 * Benchmarks of the couplings to the outside CRUISE and GT-SUITE programs, against the stand-in
 * libraries of the powertrain tests (their steps only copy the value areas):
 * - PT_Cruise_Calc with the main port and one "KS-DVA" port (20 active signals), target 2 us plus
 *   the stand-in's Operate, which BM_CruiseStubOperate measures alone;
 * - GT_Calc with 30 inputs and 110 outputs, target 1 us plus the stand-in's gtAdvance and
 *   gtUpdate, which BM_GTStubCalls measures alone.
 * Run: build/release/bench/bench_powertrain_couplings --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "base/Model.h"
#include "core/SimCore.h"
#include "base/Utils.h"
#include "params/FileIdent.h"
#include "params/Info.h"
#include "powertrain/PowerTrain.h"
#include "powertrain/couplings/PTCouplings.h"
#include "powertrain/tests/stubs_so/ptStubs.h"
#include "quantities/DDict.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

template <class T>
T* script(void* lib, const char* name)
{
    auto fn = lib ? reinterpret_cast<T* (*)()>(dlsym(lib, name)) : nullptr;
    return fn ? fn() : nullptr;
}

void signal(tCruiseStubSignal& s, int num)
{
    s = tCruiseStubSignal{};
    s.Num = num;
    s.Active = 1;
    std::snprintf(s.Name, sizeof s.Name, "s%d", num);
}

/* The registry with the coupling kinds, the simulation parameters naming the stand-in, the state
 * Simulate. */
struct Setup {
    tInfo* vhcl = InfoCreate();
    void*  lib = nullptr;
    std::string project;
    Setup(const char* stub, const char* libKey)
    {
        DDict_Init();
        Model_Init();
        SimParameters = InfoCreate();
        InfoSetString(SimParameters, libKey, stub);
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Simulate;
        lib = dlopen(stub, RTLD_NOW);
        PowerTrain_AVL_CRUISE_Register();
        PowerTrain_GT_SUITE_Register();
    }
    ~Setup()
    {
        SimCore.State = SCState_Unknown;
        if (lib)
            dlclose(lib);
        InfoDestroy(SimParameters);
        SimParameters = nullptr;
        InfoDestroy(vhcl);
        Model_Cleanup();
        DDict_Cleanup();
        if (!project.empty())
            std::filesystem::remove(project);
    }
    /* The kind's New, its quantities, and the instance (NULL on failure). */
    void* start(const char* kind, tPowerTrainCfgIF* cfg)
    {
        const tModelClassDescr* d = Model_Lookup(ModelClass_PowerTrain, kind);
        auto fnNew = d ? Model_SlotFunc<void*(tInfo*, tPowerTrainCfgIF*, const char*)>(d, MODEL_SLOT_NEW) : nullptr;
        void* inst = fnNew ? fnNew(vhcl, cfg, "PowerTrain.Kind") : nullptr;
        if (inst)
            Model_DeclQuantsFunc(d)(inst);
        descr = d;
        return inst;
    }
    const tModelClassDescr* descr = nullptr;
};

void cruiseScript(tCruiseStubScript* S)
{
    *S = tCruiseStubScript{};
    std::snprintf(S->Version, sizeof S->Version, "2019.2");
    S->RcInitialize = 2;
    S->RcOperate = 1;
    S->nPorts = 2;
    std::snprintf(S->Ports[0].Name, sizeof S->Ports[0].Name, "ZOR_IF_Kestrion");
    std::snprintf(S->Ports[1].Name, sizeof S->Ports[1].Name, "KS-DVA");
    for (int p = 0; p < 2; p++) {
        S->Ports[p].nIn = S->Ports[p].nOut = 10;
        for (int j = 0; j < 10; j++) {
            signal(S->Ports[p].In[j], 2 * j);
            signal(S->Ports[p].Out[j], 2 * j + 1);
        }
    }
    const char* names[] = {"GB_KIND", "PT_KIND", "TRANS_RATIO", "ENG_IDLE_SPEED", "ENG_MAX_SPEED", "SST_START"};
    const double values[] = {1, 0, 3, 83.775804, 837.75804, 0};
    S->nIFValues = 6;
    for (int i = 0; i < 6; i++) {
        std::snprintf(S->IFValues[i].Name, sizeof S->IFValues[i].Name, "%s", names[i]);
        S->IFValues[i].Value = values[i];
    }
    S->nGearRows = 1;
    S->GearRows[0][0] = 1;
    S->GearRows[0][1] = 3.5;
}

/* The coupling kind's New on the set-up, then its Calc of 1 ms in the loop, the gas pedal
 * creeping; steps counts the outside program's steps (none: notStepped). */
void couplingCalc(benchmark::State& state, Setup& s, const char* kind, const int& steps, const char* notStepped)
{
    tPowerTrainCfgIF cfg{};
    void* inst = s.start(kind, &cfg);
    if (!inst) {
        state.SkipWithError((std::string(kind) + " New failed").c_str());
        return;
    }
    auto calc = Model_SlotFunc<int(void*, tPowerTrainIF*, double)>(s.descr, MODEL_SLOT_CALC);
    for (auto _ : state) {
        PowerTrain.IF.Gas += 1e-9;
        benchmark::DoNotOptimize(calc(inst, &PowerTrain.IF, 0.001));
    }
    if (steps < 1)
        state.SkipWithError(notStepped);
    Model_DeleteFunc(s.descr)(inst);
}

void BM_CruiseCalc(benchmark::State& state)
{
    Setup s(KS_STUB_CRUISE, "Cruise.LibraryPath." KS_PLATFORM);
    auto* S = script<tCruiseStubScript>(s.lib, "CruiseStub_Script");
    if (!S) {
        state.SkipWithError("no CRUISE stand-in");
        return;
    }
    cruiseScript(S);
    s.project = (std::filesystem::temp_directory_path() / ("ks_bench_cruise_" + std::to_string(::getpid()))).string();
    std::ofstream(s.project) << "project\n";
    InfoSetString(s.vhcl, "PowerTrain.Kind", "AVL_CRUISE 1");
    InfoSetString(s.vhcl, "PowerTrain.Cruise.Project", s.project.c_str());
    couplingCalc(state, s, "AVL_CRUISE", S->nOperate, "the library was not stepped");
}
BENCHMARK(BM_CruiseCalc);

/* The stand-in's Operate alone, on an interface object of the same two ports. */
void BM_CruiseStubOperate(benchmark::State& state)
{
    void* lib = dlopen(KS_STUB_CRUISE, RTLD_NOW);
    auto* S = script<tCruiseStubScript>(lib, "CruiseStub_Script");
    auto load = lib ? reinterpret_cast<void* (*)(void*, int)>(dlsym(lib, "LoadInterface")) : nullptr;
    if (!S || !load) {
        state.SkipWithError("no CRUISE stand-in");
        if (lib)
            dlclose(lib);
        return;
    }
    cruiseScript(S);
    const char* ifo = static_cast<const char*>(load(nullptr, 4));
    int (*op)(double) = nullptr;
    if (ifo)
        std::memcpy(&op, ifo + 40, sizeof op);
    if (!op) {
        state.SkipWithError("no interface object");
        dlclose(lib);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(op(-1.0));
    dlclose(lib);
}
BENCHMARK(BM_CruiseStubOperate);

void gtScript(tGTStubScript* S)
{
    *S = tGTStubScript{};
    std::snprintf(S->Version, sizeof S->Version, "2020");
    S->RcInitialize = 1;
    S->RcFileCheck = 1;
    S->nIn = 30;
    S->nOut = 110;
    S->BrakeLoc = 2;
    S->DriverLoc = 2;
    S->GBKind = 1;
    S->nFGears = 1;
    S->FGears[0] = 3.5;
    S->RotvMax = 600;
    S->RotvIdle = 80;
    S->VMax = 50;
}

void BM_GTCalc(benchmark::State& state)
{
    Setup s(KS_STUB_GT, "GT.Lib." KS_PLATFORM);
    auto* S = script<tGTStubScript>(s.lib, "GTStub_Script");
    if (!S) {
        state.SkipWithError("no GT stand-in");
        return;
    }
    gtScript(S);
    InfoSetString(s.vhcl, "PowerTrain.Kind", "GT_SUITE");
    InfoSetString(s.vhcl, "PowerTrain.GT.ModelName", "bench.gtm");
    /* the extra inputs 101.. are named after quantities */
    double extra = 1.0;
    for (int i = 0; i < 8; i++)
        std::snprintf(S->InName[i], sizeof S->InName[i], "Bench_%d", i);
    DDefDouble(nullptr, "Bench_0", "", &extra, DVA_None);
    couplingCalc(state, s, "GT_SUITE", S->nAdvance, "the GT model was not advanced");
}
BENCHMARK(BM_GTCalc);

/* The stand-in's gtAdvance and gtUpdate alone, on vectors of the same sizes. */
void BM_GTStubCalls(benchmark::State& state)
{
    void* lib = dlopen(KS_STUB_GT, RTLD_NOW);
    auto* S = script<tGTStubScript>(lib, "GTStub_Script");
    auto adv = lib ? reinterpret_cast<int (*)(int, double, double*, int, int, int*)>(dlsym(lib, "gtAdvance")) : nullptr;
    auto upd = lib ? reinterpret_cast<int (*)(int, double*, int)>(dlsym(lib, "gtUpdate")) : nullptr;
    if (!S || !adv || !upd) {
        state.SkipWithError("no GT stand-in");
        if (lib)
            dlclose(lib);
        return;
    }
    gtScript(S);
    double in[30] = {}, out[110] = {};
    int kept = 0;
    for (auto _ : state) {
        in[0] += 1e-9;
        benchmark::DoNotOptimize(adv(5, 0.001, in, 30, 0, &kept));
        benchmark::DoNotOptimize(upd(5, out, 110));
    }
    dlclose(lib);
}
BENCHMARK(BM_GTStubCalls);

} // namespace
