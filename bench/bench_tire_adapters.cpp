// Benchmarks of the tire kinds over run-time libraries, against the stand-in libraries of their
// tests (build the tire_standin_* targets; they are built with the tests):
//  - BM_<Kind>Calc: one simulation step of a rolling, slipping wheel through the kind's Calc;
//  - BM_<Kind>StandIn: the same step's calls made straight into the stand-in, i.e. the
//    stand-in's own work. The adapter's cost is the difference (target 1 us).
//  - BM_<Kind>NewFour: New of four tires with the library load (target 50 ms); the four Deletes,
//    which unload the library again, are not timed.
#include "base/Log.h"
#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "tire/adapters/TireFTire.h"
#include "tire/adapters/TireMFSwift.h"
#include "tire/adapters/TireTame.h"
#include "tire/tests/tireModelTestUtil.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

#ifdef KS_STANDIN_TAME

namespace {

// Log hook that drops both arguments and returns 1, so messages logged during a timed step add no
// output of their own.
int quiet(int, const char*)
{
    return 1;
}

/* Simulation parameters, a flat road and the property files, made once for the process. */
struct Setup {
    // Removed no earlier than process exit, because Setup lives in a function static. The property
    // files written below are therefore still there for the New calls of later benchmarks.
    TempDir dir;
    // Owns the road. Env.Road gets a bare pointer to it, which stays valid because this object
    // outlives the benchmarks.
    roadeval::RoadPtr road{RoadNew()};
    Setup()
    {
        Log_SetHook(quiet);
        // The library paths have to be in place before the first New, which loads the library.
        SimCore.SimParam = InfoCreate();
        InfoSetString(SimCore.SimParam, "TameTire.LibPath", KS_STANDIN_TAME);
        InfoSetString(SimCore.SimParam, "TASS_MF.LibPath", KS_STANDIN_MFSWIFT);
        // The last argument 1 replaces a value already set in the environment, so the run does not
        // depend on the user's shell.
        setenv(KS_FTIRE_HOME_ENV, KS_STANDIN_FTIRE_HOME, 1);
        roadeval::LinkSpec s;
        // The 1000 m straight starts at x = -500, which puts a wheel at x = 0 far from both ends.
        s.x0 = -500;
        s.segs = {roadeval::segment(ST_Straight, 1000)};
        s.laneWidth = 20;
        roadeval::addLink(road.get(), s);
        RoadBuilderFinish(road.get());
        Env.Road = road.get();
        Env.Temperature = 293.15;
        dir.write("tyre.tpf", "SolverMode = 1\nCalcFrame = 1\nUNLOADED_RADIUS = 0.31\n");
        dir.write("tyre.tir", "[MDI_HEADER]\nFILE_TYPE ='tir'\nFILE_VERSION = 3.0\n"
                              "FILE_FORMAT ='ASCII'\n[VERTICAL]\nFNOMIN = 4000\n"
                              "VERTICAL_STIFFNESS = 200000\nQ_RE0 = 0.98\nQ_FZ2 = 0\n");
        dir.write("tyre.ftr", "stand-in data\n");
    }
};

// Builds the shared world on the first call and returns the same object afterwards. The benchmarks
// call it ahead of their timed loop, so its cost is not measured.
Setup& setup()
{
    static Setup s;
    return s;
}

// Makes the parameter set New reads, for example FileIdent "Kestrion-Tire-FTire 1". The file names
// must match those Setup writes. A kind that is neither TameTire nor TASS_MF takes the last
// branch. The caller owns the result and frees it with InfoDestroy.
tInfo* tireFile(const char* kind)
{
    tInfo* inf = InfoCreate();
    const std::string k = kind;
    InfoSetString(inf, "FileIdent", ("Kestrion-Tire-" + k + " 1").c_str());
    if (k == "TameTire") {
        InfoSetString(inf, "PropertyFile", "tyre.tpf");
    } else if (k == "TASS_MF") {
        InfoSetString(inf, "AdamsPropertyFile", "tyre.tir");
        InfoSetString(inf, "TyreSide", "auto");
        InfoSetString(inf, "ContactMethod", "smooth_road");
        InfoSetString(inf, "Dynamics", "linear");
        InfoSetString(inf, "SlipForces", "combined");
    } else {
        InfoSetString(inf, "TirePropertyFile", "tyre.ftr");
    }
    return inf;
}

// The entry points of one kind, so that BM_Calc and BM_NewFour can run the same code for all three
// adapters.
struct Kind {
    const char* name;
    void* (*New)(tInfo*, const char*, int, int, int);
    int (*Calc)(void*, void*, double);
    void (*Delete)(void*);
};
const Kind kTame{"TameTire", TireTame_New, TireTame_Calc, TireTame_Delete};
const Kind kMFSwift{"TASS_MF", TireMFSwift_New, TireMFSwift_Calc, TireMFSwift_Delete};
const Kind kFTire{"FTire", TireFTire_New, TireFTire_Calc, TireFTire_Delete};

/* A wheel rolling at 20 m/s with some slip and slip angle, 2 cm into the road. */
tTireIF rollingWheel()
{
    tTireIF IF{};
    IF.C_Tr2Fr0[0] = IF.C_Tr2Fr0[4] = IF.C_Tr2Fr0[8] = 1;
    // The tire's unloaded radius of 0.31 less this height of 0.29 gives the 2 cm.
    IF.WC_t_0[2] = 0.29;
    IF.WC_v_C[0] = 20;
    IF.WC_v_C[1] = 0.4;
    // 20 * 1.02 / 0.3 = 68 rad/s, so at a radius of 0.3 m the tread runs at 20.4 m/s, 2 % faster
    // than the wheel travels. The lateral 0.4 m/s gives a slip angle of about 0.4 / 20 = 0.02 rad.
    IF.Rim_rotv = 20 * 1.02 / 0.3;
    IF.P_v0_W[0] = 20;
    IF.P_v0_W[1] = 0.4;
    IF.Frc_W[2] = 4000;
    IF.muRoad = 1;
    IF.TireCalcMode = TireCalcSim;
    return IF;
}

/* One tire of a kind for the Calc benchmarks. */
struct OneTire {
    const Kind& kind;
    tInfo* inf;
    void* inst;
    explicit OneTire(const Kind& k) : kind(k), inf(tireFile(k.name))
    {
        inst = k.New(inf, setup().dir.path().c_str(), 0, 1, 0);
    }
    // inst is null when New failed. The parameter set is released after the tire, so it is valid
    // for the tire's whole life.
    ~OneTire()
    {
        if (inst != nullptr)
            kind.Delete(inst);
        InfoDestroy(inf);
    }
};

// Looks up a function in a library that is already loaded: RTLD_NOLOAD yields null instead of
// loading it. Call it while a tire of the kind exists. The dlclose gives back just the reference
// taken here, and the tire's own reference keeps the returned pointer valid.
template <class F>
F sym(const char* lib, const char* name)
{
    void* h = dlopen(lib, RTLD_NOW | RTLD_NOLOAD);
    void* p = h != nullptr ? dlsym(h, name) : nullptr;
    if (h != nullptr)
        dlclose(h);
    return reinterpret_cast<F>(p);
}

void BM_Calc(benchmark::State& state, const Kind& k)
{
    setup();
    OneTire t(k);
    if (t.inst == nullptr) {
        state.SkipWithError("New failed");
        return;
    }
    tTireIF IF = rollingWheel();
    SimCore.Time = 1.0;
    for (auto _ : state) {
        // Set again before the call, so that the steps start from the same load whatever Calc
        // leaves in the record.
        IF.Frc_W[2] = 4000;
        benchmark::DoNotOptimize(k.Calc(t.inst, &IF, 0.001));
        benchmark::DoNotOptimize(IF.Frc_W[0]);
    }
}

// BENCHMARK registers functions that take just the state, so these wrappers supply the kind.
void BM_TameCalc(benchmark::State& s) { BM_Calc(s, kTame); }
void BM_MFSwiftCalc(benchmark::State& s) { BM_Calc(s, kMFSwift); }
void BM_FTireCalc(benchmark::State& s) { BM_Calc(s, kFTire); }

// The tire is made through the adapter to obtain a valid handle and output buffer; the loop then
// bypasses Calc.
void BM_TameStandIn(benchmark::State& state)
{
    setup();
    OneTire t(kTame);
    auto* tt = static_cast<tTireTame*>(t.inst);
    tTireIF IF = rollingWheel();
    for (auto _ : state)
        benchmark::DoNotOptimize(p_tametire_use(tt->Handle, 0.001, &IF, IF.Rim_rotv, 20, 4000, 0, 1,
                                                20, 20, 1.0, 0.0, tt->Out));
}

void BM_MFSwiftStandIn(benchmark::State& state)
{
    setup();
    OneTire t(kMFSwift);
    auto* m = static_cast<tTireMFSwift*>(t.inst);
    auto setInput = sym<tMFSTireInputFunc>(KS_STANDIN_MFSWIFT, "mfs_api_tire_set_input");
    auto update = sym<tMFSObjFunc>(KS_STANDIN_MFSWIFT, "mfs_api_tire_update");
    auto getOutput = sym<tMFSTireOutputFunc>(KS_STANDIN_MFSWIFT, "mfs_api_tire_get_output");
    tTireIF IF = rollingWheel();
    // Calc does not run here, so the mode and the inputs are filled in by hand with the values of
    // rollingWheel.
    m->Road.TireCalcMode = TireCalcSim;
    m->Input[1] = 0;
    m->Input[3] = 0.29;
    m->Input[4] = 20;
    m->Input[5] = 0.4;
    // The diagonal of a 3x3 identity matrix stored from index 10 to 18.
    m->Input[10] = m->Input[14] = m->Input[18] = 1;
    m->Input[20] = IF.Rim_rotv;
    for (auto _ : state) {
        // The order matters: the update works on the inputs just set, and the outputs are read
        // after it.
        setInput(m->Tire, m->Input);
        update(m->Tire);
        benchmark::DoNotOptimize(getOutput(m->Tire, m->Frc, m->Trq, m->Out, m->OutLen));
    }
}

void BM_FTireStandIn(benchmark::State& state)
{
    setup();
    OneTire t(kFTire);
    auto compute = sym<tCtiForcesFunc>(KS_STANDIN_FTIRE, "ctiComputeForces");
    auto tydex = sym<tCtiTydexFunc>(KS_STANDIN_FTIRE, "ctiGetTydexSignals");
    auto roadTemp = sym<tCtiTireDblFunc>(KS_STANDIN_FTIRE, "ctiSetRoadTemperature");
    auto ambTemp = sym<tCtiTireDblFunc>(KS_STANDIN_FTIRE, "ctiSetAmbientTemperature");
    TireFTire_RoadCtx(0)->TireCalcMode = TireCalcSim;
    // The same wheel state as rollingWheel, with the spin of 68 rad/s about the y axis.
    const double pos[3] = {0, 0, 0.29}, rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double vel[3] = {20, 0.4, 0}, omega[3] = {0, 20 * 1.02 / 0.3, 0};
    double frc[3], trq[3], sig[FTireNTydex];
    int err = 0;
    for (auto _ : state) {
        // 20 degrees Celsius is the 293.15 K that Setup puts in Env.Temperature.
        roadTemp(0, 20);
        ambTemp(0, 20);
        compute(0, 1.0, pos, rot, vel, omega, 1, frc, trq, &err);
        tydex(0, FTireNTydex, sig);
        benchmark::DoNotOptimize(sig[0]);
    }
}

// The parameter sets are made before the loop, so the time covers the four New calls alone.
void BM_NewFour(benchmark::State& state, const Kind& k)
{
    setup();
    std::vector<tInfo*> files;
    for (int i = 0; i < 4; i++)
        files.push_back(tireFile(k.name));
    void* inst[4] = {};
    for (auto _ : state) {
        for (int i = 0; i < 4; i++)
            inst[i] = k.New(files[size_t(i)], setup().dir.path().c_str(), i, i % 2 ? -1 : 1, 0);
        // All four tires go before the next pass, so that its first New has to load the library
        // again.
        state.PauseTiming();
        for (void*& p : inst) {
            if (p == nullptr)
                state.SkipWithError("New failed");
            else
                k.Delete(p);
            p = nullptr;
        }
        state.ResumeTiming();
    }
    for (tInfo* f : files)
        InfoDestroy(f);
}

void BM_TameNewFour(benchmark::State& s) { BM_NewFour(s, kTame); }
void BM_MFSwiftNewFour(benchmark::State& s) { BM_NewFour(s, kMFSwift); }
void BM_FTireNewFour(benchmark::State& s) { BM_NewFour(s, kFTire); }

} // namespace

// Calc and StandIn of a kind are registered next to each other, as the adapter's cost is read from
// their difference.
BENCHMARK(BM_TameCalc);
BENCHMARK(BM_TameStandIn);
BENCHMARK(BM_MFSwiftCalc);
BENCHMARK(BM_MFSwiftStandIn);
BENCHMARK(BM_FTireCalc);
BENCHMARK(BM_FTireStandIn);
BENCHMARK(BM_TameNewFour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MFSwiftNewFour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FTireNewFour)->Unit(benchmark::kMillisecond);

#endif
