/*
 * Navigation files come from outside: any bytes given to the reader end in 0 or -1 without
 * reading past a line or storing a satellite outside 1 to 32.
 */
#include "base/Log.h"
#include "sensors/gnavInt.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string path = "/tmp/ks_fuzz_rinex_" + std::to_string(::getpid()) + ".n";
    static bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    GNavSensor_Init();
    int rv = GNav_ReadRinexNav(path.c_str(), 1773, 302416, &gnavSensor);
    if (rv != 0 && rv != -1)
        __builtin_trap();
    for (int p = 1; p <= GNAV_NSAT; ++p) {
        int prn = gnavSensor.Slot[p].Eph.PRN;
        if (prn != 0 && prn != p)
            __builtin_trap();
    }
    std::snprintf(GNavSensor.RinexFName, sizeof GNavSensor.RinexFName, "%s", path.c_str());
    GNav_ReadLeapSeconds(&GNavSensor);
    std::remove(path.c_str());   /* no file left in /tmp after the process */
    return 0;
}
