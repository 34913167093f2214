/*
 * Time helpers: the monotonic cycle clock, wall time and sleeping.
 */
#include "base/Utils.h"
#include "platform/Platform.h"

#include <ctime>

double SysGetTime(void)
{
    return (double)Plat_MonoTimeNs() * 1e-9;
}

int64_t SysGetTimeUs(void)
{
    return Plat_MonoTimeNs() / 1000;
}

double SysGetTime1970(void)
{
    return Plat_WallTime();
}

void SysSleep(double s)
{
    if (!(s > 0))
        return;
    int64_t ms = (int64_t)(s * 1000.0);
    Plat_SleepNs(ms * 1000000LL);
}

void SysSleepUs(int64_t us)
{
    Plat_SleepNs(us / 1000 * 1000000LL);
}

char* SysStrFTime(char* buf, size_t size, const char* fmt, const time_t* t)
{
    if (!buf || size == 0)
        return buf;
    time_t when = t ? *t : (time_t)Plat_WallTime();
    struct tm tmv;
    if (Plat_LocalTime(when, &tmv) != 0 || strftime(buf, size, fmt, &tmv) == 0)
        buf[0] = '\0';
    return buf;
}
