// Linked into every fuzz target. What the code under test prints (the log's lines echoed while no
// log file is open, a reader's messages on standard error, a tire library's texts) tells a fuzz
// run nothing and grew to hundreds of megabytes an hour, enough to fill a disk in a long run.
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// the corpus driver of builds without libFuzzer
[[maybe_unused]] const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;

} // namespace

// libFuzzer reads its flags after this call: unless the command line says otherwise,
// -close_fd_mask=3 silences the target's standard output and error while libFuzzer's own lines and
// the sanitizers' reports still reach standard error. -close_fd_mask=0 shows everything again,
// e.g. to reproduce one input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; i++)
        if (std::strncmp((*argv)[i], "-close_fd_mask=", 15) == 0)
            return 0;
    static char mask[] = "-close_fd_mask=3";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, mask);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}
