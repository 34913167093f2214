// The manoeuvre test-run set-up (UserDriver_New, which first frees the previous run's list) of a
// test run with twenty manoeuvres of mixed kinds (Manual with pedal blocks, VelControl, Step,
// Sinus, SinusSweep, each with commands and some with end conditions and labels) on a 1000 m
// straight route built in code, with the vehicle operator, laps and marker followers. Target: at
// most 5 ms per set-up.
// Run: build/release/bench/bench_drivman_setup --benchmark_min_time=1 --benchmark_repetitions=5
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "fmu/FMU.h"
#include "maneuver/DrivMan.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "road/core/roadUpd.h"
#include "road/eval/roadRoute.h"
#include "road/eval/tests/roadEvalTestUtil.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

/* The straight road with a route along it; route -1 when it could not be made. */
struct SetupRoad {
    tRoad* road = RoadNew();
    int route = -1;

    SetupRoad()
    {
        if (road == nullptr)
            return;
        RoadSetDrivingSide(road, -1);
        roadeval::LinkSpec spec;
        spec.segs = {roadeval::segment(ST_Straight, 1000)};
        const roadeval::BuiltLink link = roadeval::addLink(road, spec);
        if (link.ObjId < 0 || RoadBuilderUpdate(road, MAX_PHASES) != 0)
            return;
        tRoadRouteLinkInfo info = {};
        info.Along = 1;
        info.LinkObjId = link.ObjId;
        tRoadRouteLinkInfo* list[] = {&info, nullptr};
        const int id = RoadAddRouteFromLinkList(road, 0, list);
        if (id < 0 || RoadBuilderUpdate(road, MAX_PHASES) != 0 || RoadBuilderFinish(road) != 0)
            return;
        route = id;
    }
    ~SetupRoad() { RoadDelete(road); }
};

void man(tInfo* tr, int n, const char* key, const std::string& value)
{
    InfoSetString(tr, ("DrivMan." + std::to_string(n) + "." + key).c_str(), value.c_str());
}

/* Twenty manoeuvres, four of each kind in turn. */
void fillTestRun(tInfo* tr)
{
    InfoSetInt(tr, "DrivMan.nDMan", 20);
    InfoSetString(tr, "DrivMan.Init.Velocity", "0");
    for (int n = 0; n < 20; n++) {
        const std::string cmds = "Time=0.5 Log \"manoeuvre " + std::to_string(n) +
                                 "\"\nTime=1 DVAwr DM.Gas Abs 100 0.2\nKey=on\nEval DM.ManTime > 2 ? DM.Brake = 0.1 : 0";
        man(tr, n, "Cmds", cmds);
        man(tr, n, "TimeLimit", std::to_string(5 + n));
        switch (n % 5) {
        case 0:
            man(tr, n, "LongDyn", "Manual");
            man(tr, n, "Gas", "0.3 0 1");
            man(tr, n, "Brake", "0 0 0 abs");
            man(tr, n, "Clutch", "1 0 0.5");
            man(tr, n, "Gear", "1 0.5 0.5");
            man(tr, n, "Label", "Start" + std::to_string(n));
            break;
        case 1:
            man(tr, n, "LongDyn", "VelControl 50 1 0.8 1");
            man(tr, n, "Gear", "2");
            man(tr, n, "EndCondition", "DM.ManDist > 200");
            break;
        case 2:
            man(tr, n, "LatDyn", "Step 10 1 0.5 abs 1");
            man(tr, n, "LongDyn", "VelControl 30");
            break;
        case 3:
            man(tr, n, "LatDyn", "Sinus 5 freq 0.5 1 3");
            man(tr, n, "LongDyn", "Manual");
            man(tr, n, "Gas", "0.2 0 2");
            break;
        default:
            man(tr, n, "LatDyn", "SinusSweep 5 10 freq 0.5 2 0 10 offset exp 1");
            man(tr, n, "LongDyn", "VelControl 60 0 1 0 1 0 offset");
            break;
        }
    }
}

void BM_DrivMan_UserDriverNew_TwentyManoeuvres(benchmark::State& state)
{
    Model_Init();
    DDict_Init();
    FMU_Init();
    UserDriver_Init();
    UserDriver_DeclQuants();
    VhclOperator_Register_ZOROperator();

    SetupRoad sr;
    const tEnv envSaved = Env;
    const tVehicle vehicleSaved = Vehicle;
    tInfo* const trSaved = SimCore.TestRunInf;
    tInfo* const spSaved = SimCore.SimParam;
    tInfo* const vhSaved = SimCore.VehicleInf;
    SimCore.TestRunInf = InfoCreate();
    SimCore.SimParam = InfoCreate();
    SimCore.VehicleInf = InfoCreate();
    SimCore.DeltaT = 0.001;
    Env.Road = sr.road;
    Env.Route.ObjId = sr.route;
    Env.Route.Length = 1000;
    Env.StartPos.s = 10;
    Vehicle.CfgValid = 1;
    Vehicle.GBKind = 1;
    Vehicle.nFGears = 5;
    Vehicle.nBGears = 1;
    for (int g = 1; g <= 5; g++)
        Vehicle.iFGear[g] = 4.0 / g;
    Vehicle.iBGear[1] = 3.5;
    Vehicle.OverhangFront = 0.9;
    fillTestRun(SimCore.TestRunInf);

    const int nErr = Log_nError;
    if (sr.route < 0 || UserDriver_New() != 0 || drivMan.List.nMan != 20 || Log_nError != nErr) {
        state.SkipWithError("the test run's manoeuvres could not be set up");
    } else {
        for (auto _ : state) {
            const int rv = UserDriver_New();
            benchmark::DoNotOptimize(rv);
            if (rv != 0) {
                state.SkipWithError("a repeated set-up failed");
                break;
            }
        }
        state.counters["manoeuvres"] = drivMan.List.nMan;
    }

    UserDriver_Cleanup();
    InfoDestroy(SimCore.TestRunInf);
    InfoDestroy(SimCore.SimParam);
    InfoDestroy(SimCore.VehicleInf);
    SimCore.TestRunInf = trSaved;
    SimCore.SimParam = spSaved;
    SimCore.VehicleInf = vhSaved;
    Env = envSaved;
    Vehicle = vehicleSaved;
    FMU_Cleanup();
    DDict_Cleanup();
    Model_Cleanup();
}
BENCHMARK(BM_DrivMan_UserDriverNew_TwentyManoeuvres)->Unit(benchmark::kMicrosecond);

} // namespace
