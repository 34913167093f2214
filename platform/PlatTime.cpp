/*
 * Clocks and sleeping. The monotonic clock is the cycle clock of the whole program.
 */
#include "platform/Platform.h"

#include <cerrno>
#include <ctime>

// Reads the monotonic and the wall clock and sleeps on the former, so setting the system's time
// doesn't disturb a sleep. A relative sleep is turned into an absolute deadline first and shares
// one wait loop with the absolute one.
int64_t Plat_MonoTimeNs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

double Plat_WallTime(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

static void sleepUntil(int64_t deadlineNs)
{
    struct timespec ts;
    ts.tv_sec = (time_t)(deadlineNs / 1000000000LL);
    ts.tv_nsec = (long)(deadlineNs % 1000000000LL);
    // The deadline is absolute, so a restart after a signal adds no time, and one already past
    // returns at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void Plat_SleepNs(int64_t ns)
{
    if (ns <= 0)
        return;
    sleepUntil(Plat_MonoTimeNs() + ns);
}

void Plat_SleepUntilNs(int64_t monoNs)
{
    sleepUntil(monoNs);
}

int Plat_LocalTime(time_t t, struct tm* out)
{
    return localtime_r(&t, out) ? 0 : EINVAL;
}
