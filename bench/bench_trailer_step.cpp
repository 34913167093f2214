/*
 * Benchmarks of the trailer's cycle and start: one Trailer_Step of the demo's DemoTrailer in
 * Simulate, standing behind a fixed hitch after its own start (the step must not allocate); and
 * Trailer_StartCond plus CarTrailer_StartCond of DemoCarTow with DemoTrailer, each time from the
 * state the car's own start and the trailer's New left, on a straight road with a route built in
 * code.
 * Run: build/release/bench/bench_trailer_step --benchmark_min_time=1 --benchmark_repetitions=5
 */
#include "bench/allocCounter.h"
#include "brake_steer/Steering.h"
#include "core/Core.h"
#include "records/DrivManRecord.h"
#include "params/FileIdent.h"
#include "quantities/DDict.h"
#include "sensors/Anim.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/CarSetup.h"
#include "vehicle/Trailer.h"
#include "vehicle/tests/carBuild.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

const std::string DemoData = KS_SOURCE_DIR "/examples/demo/Data";

/* The modules, the road with its route and the demo's data sets the benchmarks share. */
struct tSetup {
    tInfo* trailerInf = InfoCreate();
    tInfo* carInf = InfoCreate();
    tInfo* testRun = InfoCreate();
    cartest::HelperRoad road;
    bool ok = false;

    tSetup()
    {
        Model_Init();
        SuspKnC_RegisterAll();
        Tire_RegisterAll();
        Steering_GenAngle_Register();
        Aero_Dummy_Register();
        Aero_Coeff6x1_Register();
        DDict_Init();
        Vehicle_Init();
        BodyFrame_Init();
        Trailer_Init();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", DemoData.c_str());
        SimCore.TestRunInf = testRun;
        SimCore.VhclReloaded = 1;
        SteeringDisabled = 0;
        Vehicle_nTrailer = SimCore.nTrailer = 1;
        SimCore.TrailerInf[0] = trailerInf;
        DrivMan.Init = tDrivManInit{};
        DrivMan.Init.StartS = 10;
        if (InfoRead(nullptr, trailerInf, (DemoData + "/Trailer/DemoTrailer").c_str()) != 0
            || InfoRead(nullptr, carInf, (DemoData + "/Vehicle/DemoCarTow").c_str()) != 0 || road.build(true) != 0)
            return;
        Env = Env_Template;
        Env.Road = road.road.get();
        Env.Route.ObjId = road.route;
        Env.StartPos.s = 10;
        ok = true;
    }
    ~tSetup()
    {
        Trailer_DeleteRoadHandles();
        Trailer_Delete();
        BodyFrame_DeleteAll();
        Anim_Cleanup();
        SimCore.State = SCState_Idle;
        Env = Env_Template;
        Vehicle_nTrailer = SimCore.nTrailer = 0;
        SimCore.TrailerInf[0] = nullptr;
        SimCore.TestRunInf = nullptr;
        SimCore.VhclReloaded = 0;
        InfoDestroy(testRun);
        InfoDestroy(carInf);
        InfoDestroy(trailerInf);
        BodyFrame_Cleanup();
        DDict_Cleanup();
        Trailer_Init();
        Vehicle_Init();
        Model_Cleanup();
    }
    int newTrailer()
    {
        Vehicle.BodyMassCopy = 1160;   /* DemoCarTow, for the hitch's default stiffness */
        if (Trailer_NewOne(trailerInf, &Trailer, &trailer, 0) != 0)
            return -1;
        return Trailer_GetRoadHandles();
    }
};

void BM_Trailer_Step_DemoTrailer(benchmark::State& state)
{
    tSetup S;
    if (!S.ok || S.newTrailer() != 0) {
        state.SkipWithError("DemoTrailer or the road not made");
        return;
    }
    /* the car's hitch 10 m along the route, standing */
    Vehicle.Hitch[0] = 10;
    Vehicle.Hitch[2] = 0.43;
    for (int i = 0; i < 9; i++)
        Vehicle.Fr1.Tr2Fr0[i] = i % 4 == 0 ? 1.0 : 0.0;
    SimCore.State = SCState_StartSim;
    const int err0 = Log_nError;
    if (Trailer_StartCond() != 0 || Log_nError != err0) {
        state.SkipWithError("Trailer_StartCond failed");
        return;
    }
    SimCore.State = SCState_Simulate;
    const long before = nAllocs.load();
    for (auto _ : state) {
        SimCore.CycleNo++;
        if (Trailer_Step(&Trailer, &trailer, 0.001) != 0) {
            state.SkipWithError("Trailer_Step failed");
            break;
        }
        benchmark::DoNotOptimize(Trailer.Hitch.Frc2Tr[2]);
    }
    if (nAllocs.load() != before)
        state.SkipWithError("Trailer_Step allocated");
}
BENCHMARK(BM_Trailer_Step_DemoTrailer)->Unit(benchmark::kMicrosecond);

void BM_TrailerStartCond_DemoCarTow(benchmark::State& state)
{
    tSetup S;
    if (!S.ok) {
        state.SkipWithError("the data sets or the road not made");
        return;
    }
    if (Car_New(S.carInf) != 0) {
        state.SkipWithError("Car_New failed");
        return;
    }
    SimCore.State = SCState_StartSim;
    const int err0 = Log_nError;
    if (Car_StartCond() != 0 || S.newTrailer() != 0 || Log_nError != err0) {
        state.SkipWithError("the car's start or the trailer's New failed");
        Car_Delete();
        return;
    }
    /* each round starts where the car's start and the trailer's New left them */
    auto carCopy = std::make_unique<tCar>(Car);
    auto carModel = std::make_unique<tCarPriv>(car);
    auto vhcl = std::make_unique<tVehicle>(Vehicle);
    auto pub = std::make_unique<tTrailer>(Trailer);
    auto model = std::make_unique<tTrailerModel>(trailer);
    for (auto _ : state) {
        state.PauseTiming();
        Car = *carCopy;
        car = *carModel;
        Vehicle = *vhcl;
        Trailer = *pub;
        trailer = *model;
        state.ResumeTiming();
        if (Trailer_StartCond() != 0 || CarTrailer_StartCond() != 0 || Log_nError != err0) {
            state.SkipWithError("the trailer's start failed");
            break;
        }
    }
    Car_Delete();
}
BENCHMARK(BM_TrailerStartCond_DemoCarTow)->Unit(benchmark::kMillisecond);

} // namespace
