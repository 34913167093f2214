/*
 * Processes and signals.
 *
 * Signal handlers only touch atomics and call async-signal-safe functions (write, _exit): the
 * log and every other lock may be held by the interrupted thread.
 */
#include "platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int Plat_Spawn(const char* const argv[], pid_t* pid)
{
    if (!argv || !argv[0])
        return EINVAL;
    pid_t p;
    int rv = posix_spawnp(&p, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (rv == 0 && pid)
        *pid = p;
    return rv;
}

int Plat_SpawnPath(const char* path, const char* const argv[], pid_t* pid)
{
    if (!path || !*path || !argv || !argv[0])
        return EINVAL;
    /* A partner process must not hold this one's sockets, log or shared-memory descriptors:
     * they would outlive this process in it. */
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_t* pfa = nullptr;
#ifdef __USE_MISC
    if (posix_spawn_file_actions_init(&fa) == 0) {
        if (posix_spawn_file_actions_addclosefrom_np(&fa, 3) == 0)
            pfa = &fa;
        else
            posix_spawn_file_actions_destroy(&fa);
    }
#endif
    pid_t p;
    int rv = posix_spawn(&p, path, pfa, nullptr, const_cast<char* const*>(argv), environ);
    if (pfa)
        posix_spawn_file_actions_destroy(pfa);
    if (rv == 0 && pid)
        *pid = p;
    return rv;
}

int Plat_WaitProcess(pid_t pid, double timeout, int* exitCode)
{
    int64_t deadline = timeout < 0 ? 0 : Plat_MonoTimeNs() + (int64_t)(timeout * 1e9);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, timeout < 0 ? 0 : WNOHANG);
        if (r == pid) {
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status)
                                              : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            return 0;
        }
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (Plat_MonoTimeNs() >= deadline)
            return ETIMEDOUT;
        Plat_SleepNs(2000000);
    }
}

int Plat_ExecSelf(const char* path, const char* const argv[])
{
    /* Descriptors of the old process (sockets, the log) must not leak into the new one. */
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
#endif
    {
        long maxFd = sysconf(_SC_OPEN_MAX);
        for (long fd = 3; fd < (maxFd > 0 ? maxFd : 1024); fd++)
            close((int)fd);
    }
    execv(path, const_cast<char* const*>(argv));
    return errno;
}

/* ---------------- Signals ---------------- */

static std::atomic<int> sigCount{0};
static std::atomic<int> lastSig{0};
static std::atomic<int> shutdownPending{0};
static std::atomic<int> sigLogFd{-1};

static void writeAll(int fd, const char* s)
{
    if (fd < 0)
        return;
    size_t n = strlen(s);
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= (size_t)w;
    }
}

static void sayAndExit(const char* line)
{
    writeAll(2, line);
    writeAll(sigLogFd.load(), line);
    _exit(1);
}

static void onTerm(int sig)
{
    lastSig.store(sig);
    /* The first signal asks for an orderly shut-down; one more while that is pending ends now. */
    if (sigCount.fetch_add(1) > 0 || shutdownPending.load())
        sayAndExit("\t\tSimulation program terminates\n");
}

static void onSegv(int sig)
{
    /* The number is fixed per signal: format it without snprintf (not signal-safe). */
    char line[64] = "ERROR\t\tCaught signal SIGSEGV (";
    size_t n = strlen(line);
    if (sig >= 10)
        line[n++] = (char)('0' + sig / 10 % 10);
    line[n++] = (char)('0' + sig % 10);
    line[n++] = ')';
    line[n++] = '\n';
    line[n] = '\0';
    sayAndExit(line);
}

void Plat_InstallSignalHandlers(int withSegv)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onTerm;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    if (withSegv) {
        sa.sa_handler = onSegv;
        sa.sa_flags = SA_RESETHAND;
        sigaction(SIGSEGV, &sa, nullptr);
    }
    Plat_IgnoreSigPipe();
}

void Plat_IgnoreSigPipe(void)
{
    signal(SIGPIPE, SIG_IGN);
}

int Plat_SignalCount(void)
{
    return sigCount.load();
}

const char* Plat_LastSignalName(void)
{
    switch (lastSig.load()) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "";
    }
}

void Plat_SetShutdownPending(int on)
{
    shutdownPending.store(on);
}

void Plat_SetSignalLogFd(int fd)
{
    sigLogFd.store(fd);
}
