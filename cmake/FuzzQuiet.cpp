// Linked into every fuzz target. What the code under test prints to standard output (the log's
// lines echoed while no log file is open, a tire library's messages) tells a fuzz run nothing and
// grew to hundreds of megabytes an hour, enough to fill a disk in a long run. libFuzzer and the
// sanitizers report on standard error, which stays.
#include <cstdio>

namespace {

[[maybe_unused]] const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;

} // namespace
