/* The manoeuvre step in Simulate: a VelControl manoeuvre with automatic shifting holding its
 * speed, and ten time-triggered commands that are not due yet. The loop must not allocate. */
#include "maneuver/DrivMan.h"

#include "allocCounter.h"
#include "core/SimCore.h"
#include "records/VehicleRecord.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <string>
#include <vector>

static void BM_DrivMan_Calc_VelControlTenPending(benchmark::State& state)
{
    const tDrivManPriv privSaved = drivMan;
    const tDrivMan dmSaved = DrivMan;
    const tVehicle vhclSaved = Vehicle;
    const tSCState stateSaved = SimCore.State;

    drivMan = tDrivManPriv{};
    DrivMan = tDrivMan{};
    DrivMan.ManNo = -2;
    auto& ctrl = drivMan.Ctrl;
    ctrl.tClutchRelease = 1;
    ctrl.LongDyn = {1, 1e-5, 0.1, 2e-5, -0.2, 1, 1, 1};
    ctrl.LongDynStart = {1, 5e-6, 0.01, 5e-9, 0, 1, 0, 0};
    drivMan.Shift.dtDontShift = 0.2;
    drivMan.Shift.GasReduction = 0.8;
    drivMan.GearBox.nFGears = 5;
    for (auto& l : drivMan.GearBox.LimitF)
        l = {471.2388975, 157.0796325};
    Vehicle.GBKind = 1;
    Vehicle.OperationState = 4;
    Vehicle.PoI_v_1[0] = 13.9;
    Vehicle.Engine_rotv = 300;
    SimCore.State = SCState_Simulate;
    SimCore.Time = 0;

    tDrivManManeuver man{};
    man.TimeLimit = man.DistLimit = DBL_MAX;
    man.LongKind = 6;
    auto& v = man.Long.VelControl;
    v.Speed = 50 / 3.6;
    v.AutoShift = 1;
    v.StartOffVel = 4.166666666666667;
    v.StartOffGas = 1;
    const double pid[] = {1, 1e-5, 0.1, 2e-5, 0.5 / 3.6, -0.2, 1};
    const double pidStart[] = {1, 5e-6, 0.01, 5e-9, 0, 0, 1};
    std::vector<std::string> text;
    for (int i = 0; i < 10; i++)
        text.push_back("Time=" + std::to_string(100 + i) + " Key=on");
    std::vector<char*> lines;
    for (auto& t : text)
        lines.push_back(t.data());
    lines.push_back(nullptr);
    const bool ok = ControlPID_Init(&v.Pid, 1, 7, pid) == 0 && ControlPID_Init(&v.PidStart, 1, 7, pidStart) == 0 &&
                    DrivMan_CompileCmds(&man, lines.data()) == 0 && man.nCmds == 10;
    drivMan.List.Man = &man;
    drivMan.List.nMan = drivMan.List.nManAlloc = 1;
    drivMan.List.iJump = -1;
    drivMan.List.ManState = 1;

    const double dt = 0.001;
    long allocs = 0;
    if (!ok) {
        state.SkipWithError("the manoeuvre could not be set up");
    } else {
        UserDriver_Calc(dt);   /* the start; the history's first range */
        const long before = nAllocs.load();
        for (auto _ : state) {
            SimCore.Time += dt;
            /* the commands stay ahead of the manoeuvre's time */
            if (man.Time > 50)
                man.Time = 0;
            benchmark::DoNotOptimize(UserDriver_Calc(dt));
            benchmark::DoNotOptimize(DrivMan.Gas);
        }
        allocs = nAllocs.load() - before;
        if (DrivMan.ManNo != 0 || man.State != 1)
            state.SkipWithError("the manoeuvre did not run");
        else if (man.Cmds[0].Done)
            state.SkipWithError("a command ran that was not due");
        else if (allocs != 0)
            state.SkipWithError("the step allocated");
    }
    DrivMan_FreeCmds(&man);
    std::free(drivMan.Hist.Range);
    drivMan = privSaved;
    DrivMan = dmSaved;
    Vehicle = vhclSaved;
    SimCore.State = stateSaved;
}
BENCHMARK(BM_DrivMan_Calc_VelControlTenPending);
