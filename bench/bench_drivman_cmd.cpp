/* The manoeuvre commands in the step: ten time-triggered commands that are not due yet, checked
 * once per cycle. */
#include "maneuver/DrivMan.h"

#include "core/SimCore.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

static void BM_DrivMan_CmdsCalc_TenPending(benchmark::State& state)
{
    tDrivManManeuver man{};
    man.No = 0;
    std::vector<std::string> text;
    for (int i = 0; i < 10; i++)
        text.push_back("Time=" + std::to_string(100 + i) + " Key=on");
    std::vector<char*> lines;
    for (auto& t : text)
        lines.push_back(t.data());
    lines.push_back(nullptr);
    if (DrivMan_CompileCmds(&man, lines.data()) != 0 || man.nCmds != 10) {
        state.SkipWithError("the ten commands did not compile");
        DrivMan_FreeCmds(&man);
        return;
    }
    for (auto _ : state) {
        man.Time += 0.001;
        if (man.Time > 50)
            man.Time = 0;
        DrivMan_CmdsCalc(&man);
        benchmark::DoNotOptimize(man.Cmds[9].Done);
    }
    if (man.Cmds[0].Done)
        state.SkipWithError("a command ran that was not due");
    DrivMan_FreeCmds(&man);
}
BENCHMARK(BM_DrivMan_CmdsCalc_TenPending);
