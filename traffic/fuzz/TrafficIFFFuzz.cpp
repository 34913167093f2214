/* The traffic's channel file comes from outside: any text, read as the file of a test run with
 * a time column and two channels of one object, must be read or refused without a crash, an
 * access beyond its data or a hang, and what was read must interpolate to finite values. */
#include "base/Log.h"
#include "params/Info.h"
#include "traffic/Traffic.h"
#include "traffic/TrafficIFF.h"
#include "traffic/TrafficInt.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        Log_SetHook([](int, const char*) { return 1; });
        Traffic_Init();
        return "/tmp/ks_fuzz_iff_" + std::to_string(getpid()) + ".txt";
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    tTrafficMotion motion{};
    Traffic.nObjs = 1;
    traffic.ObjsPriv[0].Motion = &motion;
    tInfo* inf = InfoCreate();
    InfoSetString(inf, "Traffic.IFF.FName", path.c_str());
    InfoSetString(inf, "Traffic.IFF.Time.Name", "t");
    InfoSetString(inf, "Traffic.0.IFF.Vel.Name", "v");
    InfoSetString(inf, "Traffic.0.IFF.sRoad.Name", "s");
    InfoSetString(inf, "Traffic.0.IFF.sRoad.Factor", "3.6");
    if (TrafficIFF_Init(inf) == 0) {
        const double end = TrafficIFF_EndTime();
        for (int c = -1; c <= TrafficIFF_nChannels(); c++)
            for (double x : {-1.0, 0.0, end * 0.37, end, end + 1}) {
                double v = 0;
                const int rv = TrafficIFF_Interp(c, x, &v);
                if (rv >= 0 && !std::isfinite(v) && std::isfinite(x) && std::isfinite(end))
                    std::abort();
            }
    }
    TrafficIFF_Delete();
    traffic.ObjsPriv[0].Motion = nullptr;
    Traffic.nObjs = 0;
    InfoDestroy(inf);
    std::remove(path.c_str());
    return 0;
}
