// The program's whole batch run of DemoRun for 0.001 s, start-up to exit, as a user starts it
// (a copy of the demo project in a temporary folder): wall time per run. Target: at most 20 ms
// on a quiet machine (start-up, the start cycles the vehicle operator needs, the end and the
// threads' joins). Where it goes (callgrind, 56 M instructions in all): 1 M before App_Main,
// 3.4 M the program's start-up, 13.8 M the test run's start, 36 M the 997 start cycles (36 k
// each, of them the car 29 k and its four tires 12.8 k), 2 M the end; besides, the kernel's
// page faults (about 890) and the mapping of the program's code at its start and end. The run
// is bound by the processor: it waits for no disk at its close and, in batch mode, sleeps at no
// pass of its start or end.
// Run: build/release/bench/bench_app_batchrun --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

/* A copy of the demo project, removed with the object. */
struct DemoCopy {
    fs::path dir;
    DemoCopy()
    {
        char tmpl[] = "/tmp/ks-bench-batch-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            return;
        dir = fs::path(tmpl) / "demo";
        std::error_code ec;
        fs::copy(KS_SOURCE_DIR "/examples/demo", dir, fs::copy_options::recursive, ec);
        fs::remove_all(dir / "SimOutput", ec);
        if (ec)
            dir.clear();
    }
    ~DemoCopy()
    {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir.parent_path(), ec);
    }
};

/* The program's exit code, -1 when it did not run or end normally. */
int runOnce(const std::string& project)
{
    std::string prog = KS_KESTRION;
    std::string a1 = "-projectdir", a3 = "-tstop", a4 = "0.001", a5 = "DemoRun";
    std::string proj = project;
    char* argv[] = {prog.data(), a1.data(), proj.data(), a3.data(), a4.data(), a5.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rv = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rv != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void BM_BatchRun_DemoRun_1ms(benchmark::State& state)
{
    const DemoCopy demo;
    if (demo.dir.empty()) {
        state.SkipWithError("the demo project could not be copied");
        return;
    }
    int failed = 0;
    for (auto _ : state) {
        failed += runOnce(demo.dir.string()) != 0;
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(demo.dir / "SimOutput", ec);
        state.ResumeTiming();
    }
    if (failed)
        state.SkipWithError("a batch run failed");
}
BENCHMARK(BM_BatchRun_DemoRun_1ms)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
