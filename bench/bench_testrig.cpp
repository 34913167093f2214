/*
 * Benchmarks of the model check's test rig on the demo car: one rig step (the car model with the
 * rig's equations and the pads), and the rig's run without test families (settling, the two
 * equilibria, the head of the results file and the clean-up's tire relaxation).
 * Run: build/release/bench/bench_testrig --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "brake_steer/Steering.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "tire/TireMF.h"
#include "vehicle/Car.h"
#include "vehicle/CarSetup.h"
#include "vehicle/testrig/testrigInt.h"
#include "vehicle/tests/carBuild.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string DemoData = KS_SOURCE_DIR "/examples/demo/Data";

/* DemoCar made as a test run makes it, on the straight helper road, inside the test-run start. */
class DemoRig {
public:
    explicit DemoRig(benchmark::State& state)
    {
        Model_Init();
        SuspKnC_RegisterAll();
        Tire_RegisterAll();
        Tire_MF52_Register();
        Steering_GenAngle_Register();
        Vehicle_Init();
        BodyFrame_Init();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", DemoData.c_str());
        out_ = fs::temp_directory_path() / ("ks_bench_rig_" + std::to_string(getpid()));
        fs::create_directories(out_);
        std::snprintf(SimCore.Dir.ModelCheck, sizeof SimCore.Dir.ModelCheck, "%s", out_.c_str());
        InfoSetString(sel, "SPMM.DoIt", "1");
        SimCore.TestRunInf = testRun;
        SimCore.VhclReloaded = 1;
        SteeringDisabled = 0;
        Env = Env_Template;
        if (InfoRead(nullptr, vhcl, (DemoData + "/Vehicle/DemoCar").c_str()) != 0
            || road_.build(true) != 0) {
            state.SkipWithError("DemoCar or the road not made");
            return;
        }
        Env.Road = road_.road.get();
        Env.Route.ObjId = road_.route;
        if (Car_New(vhcl) != 0 || Steering_New(vhcl) != 0) {
            state.SkipWithError("Car_New or Steering_New failed");
            return;
        }
        SimCore.State = SCState_StartSim;
        Car_SetSimPhase(SP_PrepModelKO);
        copy_ = std::make_unique<tCarPriv>();
        std::memcpy(copy_.get(), &car, sizeof car);
        ok = true;
    }
    ~DemoRig()
    {
        SimCore.State = SCState_Idle;
        Steering_Delete();
        Car_Delete();
        Env = Env_Template;
        SimCore.TestRunInf = nullptr;
        SimCore.Dir.ModelCheck[0] = '\0';
        InfoDestroy(sel);
        InfoDestroy(testRun);
        InfoDestroy(vhcl);
        BodyFrame_Cleanup();
        Model_Cleanup();
        std::error_code ec;
        fs::remove_all(out_, ec);
    }
    void restore() const { std::memcpy(&car, copy_.get(), sizeof car); }

    tInfo* vhcl = InfoCreate();
    tInfo* testRun = InfoCreate();
    tInfo* sel = InfoCreate();
    bool ok = false;

private:
    cartest::HelperRoad road_;
    fs::path out_;
    std::unique_ptr<tCarPriv> copy_;
};

void BM_RigStep(benchmark::State& state)
{
    DemoRig rig(state);
    if (rig.ok) {
        /* the car in the rig's equilibrium, then the steps of a variation */
        if (SPMM_ModelCheck(rig.sel) != 0 || Log_nError != 0) {
            state.SkipWithError("the rig's run failed");
        } else {
            Car_SetSimPhase(SP_Sim);
            tSPMMPads pads;
            SPMM_DefaultPads(&pads);
            for (auto _ : state) {
                SPMM_Step(&pads);
                benchmark::DoNotOptimize(car.Corner[0]->q[0]);
            }
        }
    }
}
BENCHMARK(BM_RigStep)->Unit(benchmark::kMicrosecond);

void BM_RigRunWithoutFamilies(benchmark::State& state)
{
    DemoRig rig(state);
    if (rig.ok) {
        for (auto _ : state) {
            rig.restore();
            Car_SetSimPhase(SP_PrepModelKO);
            if (SPMM_ModelCheck(rig.sel) != 0 || Log_nError != 0) {
                state.SkipWithError("the rig's run failed");
                break;
            }
        }
    }
}
BENCHMARK(BM_RigRunWithoutFamilies)->Unit(benchmark::kMillisecond);

} // namespace
