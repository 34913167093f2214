/*
 * Threads and mutexes on pthreads.
 */
#include "platform/Platform.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Starts, joins and detaches pthreads, and sets up recursive mutexes. The Valid flag ties the
// thread calls together: a successful start sets it, and a successful join or a detach clears it,
// after which the handle must not be used. Stack sizes are raised to the system's minimum, asked
// for at run time, with the constant as fallback.
size_t Plat_ThreadStackMin(void)
{
    long v = sysconf(_SC_THREAD_STACK_MIN);
    return v > 0 ? (size_t)v : (size_t)PTHREAD_STACK_MIN;
}

int Plat_ThreadCreate(tPlatThread* th, size_t stackSize, void* (*fn)(void*), void* arg)
{
    pthread_attr_t attr;
    int rv = pthread_attr_init(&attr);
    if (rv != 0)
        return rv;
    size_t minStack = Plat_ThreadStackMin();
    if (stackSize < minStack)
        stackSize = minStack;
    /* Round up to whole pages: some systems refuse other sizes. */
    long page = sysconf(_SC_PAGESIZE);
    // With pages of 4096 bytes, 20000 becomes 20480, five pages.
    if (page > 0)
        stackSize = (stackSize + (size_t)page - 1) / (size_t)page * (size_t)page;
    rv = pthread_attr_setstacksize(&attr, stackSize);
    if (rv == 0)
        rv = pthread_create(&th->Handle, &attr, fn, arg);
    pthread_attr_destroy(&attr);
    th->Valid = rv == 0;
    return rv;
}

int Plat_ThreadJoin(tPlatThread* th, double timeout)
{
    if (!th->Valid)
        return 0;
    int rv;
    if (timeout < 0) {
        rv = pthread_join(th->Handle, nullptr);
    } else {
        // pthread_timedjoin_np takes an absolute time on the real-time clock, so setting that
        // clock during the wait shifts its end.
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        double whole;
        double frac = std::modf(timeout, &whole);
        ts.tv_sec += (time_t)whole;
        ts.tv_nsec += (long)(frac * 1e9);
        if (ts.tv_nsec >= 1000000000L) {
            ts.tv_sec++;
            ts.tv_nsec -= 1000000000L;
        }
        rv = pthread_timedjoin_np(th->Handle, nullptr, &ts);
    }
    // After a timeout Valid stays set, so the thread can be joined again or detached.
    if (rv == 0)
        th->Valid = 0;
    return rv;
}

void Plat_ThreadDetach(tPlatThread* th)
{
    if (th->Valid)
        pthread_detach(th->Handle);
    th->Valid = 0;
}

int Plat_ThreadSetNice(int nice)
{
    /* On Linux the nice value of a thread id applies to that thread only. */
    if (setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), nice) != 0)
        return errno;
    return 0;
}

int Plat_ThreadIdSelf(void)
{
    return (int)syscall(SYS_gettid);
}

int Plat_IsThread(const tPlatThread* th)
{
    return th->Valid && pthread_equal(th->Handle, pthread_self());
}

int Plat_MutexInitRecursive(pthread_mutex_t* m)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive means that the owner may lock again without blocking, and must unlock as many
    // times.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rv = pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
    return rv;
}
