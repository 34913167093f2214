/*
 * The main of every benchmark program. It runs the benchmarks as the library's own main does, but
 * ends with a failing code when a benchmark reported an error (SkipWithError) or the program's log
 * counted errors while the benchmarks ran: a set-up that fails must fail its test, not report a
 * figure of something else.
 */
#include "base/Log.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace {

/* Passes everything on to the reporter the command line chose and counts what went wrong. */
class CheckingReporter : public benchmark::BenchmarkReporter {
public:
    explicit CheckingReporter(benchmark::BenchmarkReporter* shown) : shown(shown)
    {
        SetOutputStream(&shown->GetOutputStream());
        SetErrorStream(&shown->GetErrorStream());
    }

    bool ReportContext(const Context& context) override
    {
        noteLogErrors("before the first benchmark");
        return shown->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.error_occurred)
                failedRuns++;
        shown->ReportRuns(runs);
        if (!runs.empty())
            noteLogErrors(runs.front().benchmark_name());
    }

    void Finalize() override
    {
        shown->Finalize();
    }

    /* Errors the log counted since the last look, told on the error stream with whom they
     * belong to. A benchmark that resets the log (Log_Reset) sets the counter back to 0. */
    void noteLogErrors(const std::string& where)
    {
        const int n = Log_nError.load();
        if (n > seenLogErrors) {
            /* after what the reporter and the log wrote so far, so that it reads in order */
            shown->GetOutputStream().flush();
            std::fflush(stdout);
            GetErrorStream() << where << ": " << n - seenLogErrors << " error(s) in the log" << std::endl;
            logErrors += n - seenLogErrors;
        }
        seenLogErrors = n;
    }

    int failedRuns = 0;
    int logErrors = 0;

private:
    benchmark::BenchmarkReporter* shown;
    int seenLogErrors = 0;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    /* the reporter of "--benchmark_format"; ours to delete */
    std::unique_ptr<benchmark::BenchmarkReporter> shown(benchmark::CreateDefaultDisplayReporter());
    CheckingReporter reporter(shown.get());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.noteLogErrors("after the last benchmark");
    if (reporter.failedRuns > 0 || reporter.logErrors > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "FAILED: %d benchmark run(s) reported an error, %d error(s) in the log\n",
                     reporter.failedRuns, reporter.logErrors);
        return 1;
    }
    return 0;
}
