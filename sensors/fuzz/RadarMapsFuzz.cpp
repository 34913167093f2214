/*
 * The radar's antenna gain map and radar cross-section maps are files of the user's project: any
 * text (the gain map up to the first NUL, the cross-section map of class Car after it) is read
 * into finite maps or refused with a message, without a crash or an access beyond the tables.
 */
#include "base/Log.h"
#include "platform/fuzz/fuzzTempDir.h"
#include "core/SimCore.h"
#include "numerics/LinMap.h"
#include "params/Info.h"
#include "sensors/radar/RadarSensor.h"
#include "sensors/radar/radarInt.h"


#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        Log_SetHook([](int, const char*) { return 1; });   /* refusals only: bounded output */
        ErrClass_SetWarnLimit(EC_Init, 1 << 30, 1.0);
        const std::string d = ksFuzzTempDir("ks_fuzz_radarmaps");
        std::filesystem::create_directories(d + "/Sensor");
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", d.c_str());
        return d;
    }();
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t n1 = nul ? static_cast<size_t>(nul - data) : size;
    ksFuzzWriteFile(dir + "/Sensor/Gain", data, n1);
    ksFuzzWriteFile(dir + "/Sensor/RCS_" + std::string(RadarClassName[3]), nul ? nul + 1 : data + size,
        nul ? size - n1 - 1 : 0);

    tRadarSensor s{};
    if (Radar_ReadGainMap(&s, "Gain") == 0 && s.GainMap != nullptr) {
        for (double el : {-0.5, 0.0, 0.5})
            for (double az : {-1.0, 0.0, 1.0})
                if (std::isnan(LinMap2D_Eval(s.GainMap, el, az)))
                    std::abort();
    }
    if (s.GainMap)
        LinMap2D_Delete(s.GainMap);
    (void)Radar_ReadRCSMap(3);
    RadarSensor_Delete();   /* frees the cross-section maps */
    return 0;
}
